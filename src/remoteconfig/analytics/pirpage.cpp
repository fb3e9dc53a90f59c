/*
 * Edits the PIR settings of up to 64 channels, one at a time, on fixed-size records read from the
 * device. load fills m_records and shows one of them through OnSelectChange, which moves the form
 * into the record of m_current and the record of the new entry into the form. writeParam stores
 * the open form and sends as many records as the device delivered. The drawn area lives in m_area,
 * which the mouse events change and the preview's draw callback paints. initPage has to run before
 * load, because it fills the lists in which the records are shown.
 */
#include "pirpage.h"

#include "remoteconfig/alarm/alarmfields.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/fieldcheck.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/session/zkdevicemessages.h"
#include "device/session/zksubsystemhooks.h"
#include "protocol/records.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace rp = orvadex::rec::PirParam;

namespace {
constexpr int kPirPageTitleText = 2286;
constexpr int kPirPageOutsideText = 4401;
constexpr int kPirPageSensitivityText = 348;
constexpr int kPirPageSelectAllText = 349;
constexpr int kPirPageClearText = 350;
constexpr int kPirPageRecordGroupText = 1469;
constexpr int kPirPageRecordTimeText = 1470;
constexpr int kPirPageAllText = 1471;
constexpr int kPirPageText1472 = 1472;
constexpr int kPirPageOutputText = 1473;
constexpr int kPirPageOutputTimeText = 1474;
constexpr int kPirPageText1475 = 1475;
constexpr int kPirPageText1476 = 1476;
constexpr int kPirPageText1477 = 1477;
constexpr int kPirPageOutputTimeWithOutputsText = 1478;
constexpr int kPirPageChannelRowText = 1489;
constexpr int kPirPageCopyText = 1490;
constexpr int kPirPageOffText = 1493;
constexpr int kPirPageOnText = 1494;
constexpr int kPirPageNoPirText = 2290;
// Values of deviceKind that the page treats apart. Kind 0 has no constant here and is tested by
// its number.
constexpr int kPirPageIpRecorderKind = 3;
constexpr int kPirPageCameraKind = 4;
// Numbers handed to AppConfig::editionFlag, not bit masks. 21 and 9 choose list texts and the
// shifted coding of the output time, and 59 replaces the checkable detection group by a plain
// container.
constexpr int kShiftedEdition = 21;
constexpr int kVariantEdition = 9;
constexpr int kPirPagePushEdition = 18;
constexpr int kPirPageLongRecordEdition = 27;
constexpr int kPlainEdition = 59;
constexpr uint8_t kPirPagePushSupport = 0x80;
const char kPirPageStripSheet[] = ":checked {background-color: rgb(0, 147, 220);}";
constexpr int kPirPageHowToDrawText = 8340;
constexpr int kPirPageAreaText = 8341;
constexpr int kPirPageHalfDrawnText = 8342;
constexpr int kPirPageNoSurfaceText = 8343;
constexpr int kPirPageOutsideAreaText = 8344;
constexpr int kPirPageOthersSavedText = 8345;
constexpr int kPirPageThinDragText = 8346;

template <class... W>
void setAll(bool on, W *...widgets)
{
    (widgets->setEnabled(on), ...);
}

void fillPirTexts(QComboBox *box, std::initializer_list<int> texts)
{
    AlarmFields::fillTexts(box, texts);
}
} // namespace

// The model byte is tested first, so a display model gets the linkage page even when its polygon
// byte is 1. The result -1 means that neither byte asks for one of these pages, and it must not be
// passed on as a variant.
int PirPage::alarmVariant(uint8_t modelByte, uint8_t polygonByte)
{
    if (modelByte == kDisplayModel)
        return LinkageVariant;
    if (polygonByte == 1)
        return PolygonVariant;
    return -1;
}

// Creates the controls and the fixed layout; whatever depends on the device block waits for
// initPage. m_plainContainer reads m_displayModel, and members are initialised in the order the
// class declares them, not in the order of this list, so m_displayModel has to stay declared
// before it.
PirPage::PirPage(QWidget *parent, int variant, const ZKDevInfoRecord &info)
    : ParamDlg(parent), m_variant(variant), m_displayModel(info.byte(ZKDevInfoRecord::kModelCode) == kDisplayModel),
      m_plainContainer(AppConfig::editionFlag(kPlainEdition) || m_displayModel),
      m_area(QSize(kAreaWidth, kAreaHeight))
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    // The display menu's page says what it sets, apart from the alarm menu's PIR page.
    infoLabel()->setText(uiText(kPirPageTitleText));
    // All 64 slots exist from the start with the full record length, so a channel index below 64
    // can be used on the list at any time. How many slots hold device data is told by m_delivered,
    // not by the size of the list.
    for (int i = 0; i < kMaxChannels; ++i)
        m_records << QByteArray(kItemSize, '\0');

    auto label = [this](int text) { return RemoteConfig::formLabel(uiText(text), this, 115); };
    auto combo = [this](int width = 135) {
        auto *c = new ComboBox(this);
        c->setObjectName(QStringLiteral("specialCombox"));
        c->setFixedSize(width, 23);
        return c;
    };
    auto check = [this](const QString &text) {
        auto *c = new CheckBox(this);
        c->setText(text);
        return c;
    };

    // Top row: the channel and the copy.
    auto *channelLabel = label(kPirPageChannelRowText);
    m_channels = new ZkComboBox(this);
    m_channels->setObjectName(QStringLiteral("specialCombox"));
    m_channels->setFixedSize(135, 23);
    m_copy = new QPushButton(uiText(kPirPageCopyText), this);
    m_copy->setFixedSize(180, 23);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addSpacing(8);
    top->addWidget(channelLabel);
    top->addWidget(m_channels);
    top->addSpacing(50);
    top->addWidget(m_copy);
    top->addStretch();

    // The detection container: the switch group, or a plain widget.
    if (m_plainContainer) {
        // m_detectionGroup stays null on this path. Later code tests that pointer to learn whether
        // the page has a checkable group, while m_container points at the holder of the layout in
        // both cases.
        m_container = new QWidget(this);
    } else {
        m_detectionGroup = new GroupBox(this);
        m_detectionGroup->setTitle(uiText(kPirPageOnText));
        m_detectionGroup->setCheckable(true);
        m_container = m_detectionGroup;
    }

    m_switchLabel = label(kPirPageOnText);
    m_switchBox = combo();
    auto *switchRow = new QHBoxLayout;
    switchRow->setSpacing(0);
    switchRow->addSpacing(2);
    switchRow->addWidget(m_switchLabel);
    switchRow->addWidget(m_switchBox);
    switchRow->addStretch();
    m_sensitivityLabel = label(kPirPageSensitivityText);
    m_sensitivity = combo();
    auto *sensitivityRow = new QHBoxLayout;
    sensitivityRow->setSpacing(0);
    sensitivityRow->addSpacing(2);
    sensitivityRow->addWidget(m_sensitivityLabel);
    sensitivityRow->addSpacing(2);
    sensitivityRow->addWidget(m_sensitivity);
    sensitivityRow->addStretch();
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("info"));
    m_info->setWordWrap(true);
    m_info->setFixedSize(290, 30);
    m_info->hide();

    // The recording group: mode and the channels recorded.
    m_recordGroup = new GroupBox(this);
    m_recordGroup->setCheckable(true);
    m_recordTimeLabel = label(kPirPageRecordTimeText);
    m_recordTime = combo(128);
    auto *recordTimeRow = new QHBoxLayout;
    recordTimeRow->addSpacing(5);
    recordTimeRow->addWidget(m_recordTimeLabel);
    recordTimeRow->addSpacing(10);
    recordTimeRow->addWidget(m_recordTime);
    recordTimeRow->addStretch();
    m_allBox = check(uiText(kPirPageAllText));
    auto *allRow = new QHBoxLayout;
    allRow->addSpacing(8);
    allRow->addWidget(m_allBox);
    allRow->addStretch();
    m_channelGroup = new QGroupBox(m_recordGroup);
    m_channelGroup->setFixedHeight(120);
    auto *boxes = new QGridLayout(m_channelGroup);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(3);
    // Eight boxes to a row: channel 10 has index 9 and lands in row 1, column 1. The boxes of
    // channels the device lacks are created too and hidden by initPage, so the array has no null
    // entry.
    for (int i = 0; i < kMaxChannels; ++i) {
        m_channelBoxes[size_t(i)] = new CheckBox(m_channelGroup);
        m_channelBoxes[size_t(i)]->setText(QString::number(i + 1));
        boxes->addWidget(m_channelBoxes[size_t(i)], i / 8, i % 8);
    }
    auto *channelColumn = new QVBoxLayout;
    channelColumn->setContentsMargins(0, 0, 0, 0);
    channelColumn->setSpacing(0);
    channelColumn->addLayout(allRow);
    channelColumn->addWidget(m_channelGroup);
    auto *recordLayout = new QVBoxLayout(m_recordGroup);
    recordLayout->setContentsMargins(5, 5, 5, 5);
    recordLayout->setSpacing(4);
    recordLayout->addLayout(recordTimeRow);
    recordLayout->addLayout(channelColumn);

    // The linkage grid, laid out by initPage.
    m_linkage = new QGridLayout;
    m_linkage->setContentsMargins(0, 0, 0, 0);
    m_linkage->setHorizontalSpacing(0);
    m_linkage->setVerticalSpacing(5);
    m_label1472 = label(kPirPageText1472);
    m_list1472 = combo();
    m_box1472 = check(uiText(kPirPageText1472));
    m_box1472->hide();
    m_outputLabel = label(kPirPageOutputText);
    m_outputList = combo();
    m_outputTimeLabel = label(kPirPageOutputTimeText);
    m_outputTime = combo();
    fillPirTexts(m_outputTime, {1507, 1508, 1510, 1511});
    m_box1475 = check(uiText(kPirPageText1475));
    m_box1476 = check(uiText(kPirPageText1476));
    m_label1477 = label(kPirPageText1477);
    m_list1477 = combo();
    m_push = check(QStringLiteral("Push"));
    m_push->hide();

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addSpacing(2);
    left->addLayout(switchRow);
    left->addLayout(sensitivityRow);
    left->addWidget(m_info);
    left->addWidget(m_recordGroup);
    left->addLayout(m_linkage);
    left->addStretch();

    // The video column: the live picture and the two area buttons.
    m_rightColumn = new QWidget(this);
    m_video = new QWidget(m_rightColumn);
    m_video->setFixedSize(kAreaWidth, kAreaHeight);
    // With tracking on, Qt delivers moves while no button is held as well, so m_area.move is
    // called for plain hovering and not only during a drag.
    m_video->setMouseTracking(true);
    m_video->setAutoFillBackground(true);
    QPalette palette = m_video->palette();
    palette.setColor(QPalette::Window, QColor(100, 100, 100));
    palette.setColor(QPalette::WindowText, Qt::black);
    m_video->setPalette(palette);
    // The picture is a plain widget without mouse handlers of its own; its events reach m_area
    // through eventFilter of this page.
    m_video->installEventFilter(this);
    m_preview = std::make_unique<PagePreview>(m_video);
    m_selectAll = new PushButton(m_rightColumn);
    m_selectAll->setText(uiText(kPirPageSelectAllText));
    m_selectAll->setFixedSize(150, 23);
    m_clear = new PushButton(m_rightColumn);
    m_clear->setText(uiText(kPirPageClearText));
    m_clear->setFixedSize(150, 23);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addSpacing(20);
    buttons->addWidget(m_selectAll);
    buttons->addSpacing(16);
    buttons->addWidget(m_clear);
    buttons->addSpacing(20);
    // How an area is drawn, or why the last drag drew none.
    m_hint = new QLabel(uiText(kPirPageHowToDrawText), m_rightColumn);
    m_hint->setObjectName(QStringLiteral("areaHint"));
    m_hint->setWordWrap(true);
    m_hint->setFixedWidth(kAreaWidth);
    auto *right = new QVBoxLayout(m_rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(3);
    right->addSpacing(1);
    right->addWidget(m_video);
    right->addLayout(buttons);
    right->addWidget(m_hint);
    right->addStretch();

    m_containerLayout = new QHBoxLayout(m_container);
    m_containerLayout->setContentsMargins(5, 5, 5, 5);
    m_containerLayout->setSpacing(6);
    m_containerLayout->addLayout(left, 1);
    m_containerLayout->addStretch(1);
    m_containerLayout->addWidget(m_rightColumn, 1, Qt::AlignTop);
    m_containerLayout->addStretch(1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(15);
    page->addLayout(top);
    page->addSpacing(5);
    page->addWidget(m_container);
    page->addStretch();

    connect(this, &PirPage::previewRequest, this, &PirPage::doPreview);
}

PirPage::~PirPage()
{
    // The dialog stops previews before its pages go; this keeps the draw callback off a page
    // being destroyed whatever the order.
    stopPreview();
    // Deleting a null pointer does nothing, so a page whose copy window was never opened needs no
    // test here.
    delete m_copyWidget;
}

// The three variants share this class but are separate pages to the dialog; customEvent reports
// edits under this index. A variant other than the two named ones counts as the polygon page.
int PirPage::pageIndex() const
{
    switch (m_variant) {
    case LinkageVariant:
        return kLinkagePageIndex;
    case DetectionVariant:
        return kDetectionPageIndex;
    default:
        return kPolygonPageIndex;
    }
}

bool PirPage::hybrid() const
{
    const RemoteDeviceBlock *block = deviceBlock();
    return ChannelParams::hybridRecorder(block);
}

int PirPage::localChannels() const
{
    const RemoteDeviceBlock *block = deviceBlock();
    return ChannelParams::localChannels(block);
}

// Shows or hides controls by the variant alone. initPage calls it first and then corrects single
// rows by device kind and output count; a later call on its own would bring back rows those steps
// had hidden, for example m_box1472 on kind 0.
void PirPage::applyMode(int variant)
{
    // PolygonVariant passes both tests and so shows the detection half and the linkage half on one
    // page. Each of the other two variants fails one test and loses that half.
    const bool linkage = variant != DetectionVariant;
    const bool detection = variant != LinkageVariant;
    // On the display model the alarm page carries the switch as well: its linkage follows it.
    const bool switchShown = variant == DetectionVariant || (variant == LinkageVariant && m_displayModel);
    m_switchLabel->setVisible(switchShown);
    m_switchBox->setVisible(switchShown);
    m_sensitivityLabel->setVisible(detection);
    m_sensitivity->setVisible(detection);
    m_selectAll->setVisible(detection);
    m_clear->setVisible(detection);
    m_video->setVisible(detection);
    m_rightColumn->setVisible(detection);
    m_recordGroup->setVisible(linkage);
    m_box1475->setVisible(linkage);
    m_box1476->setVisible(linkage);
    m_label1477->setVisible(linkage);
    m_list1477->setVisible(linkage);
    if (variant == LinkageVariant) {
        m_box1472->show();
        for (QWidget *w : {static_cast<QWidget *>(m_outputLabel), static_cast<QWidget *>(m_outputList),
                           static_cast<QWidget *>(m_outputTimeLabel), static_cast<QWidget *>(m_outputTime)})
            w->show();
    } else if (variant == DetectionVariant) {
        m_info->hide();
        for (QWidget *w : {static_cast<QWidget *>(m_outputLabel), static_cast<QWidget *>(m_outputList),
                           static_cast<QWidget *>(m_outputTimeLabel), static_cast<QWidget *>(m_outputTime)})
            w->hide();
    }
}

// Fits the page to the device in numbered steps whose order matters: applyMode sets the visibility
// by variant, the later steps override it by device kind and number of outputs, and the camera
// step comes last of these because it shows again what they hid. Without a device block the page
// keeps the state the constructor gave it.
void PirPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    const ZKDevInfoRecord &info = block->info;
    const bool flag9 = AppConfig::editionFlag(kVariantEdition);
    const bool flag21 = AppConfig::editionFlag(kShiftedEdition);

    // 1. Area state and the variant's controls.
    m_area.release();
    applyMode(m_variant);

    // 2. The detection switch.
    if (m_detectionGroup) {
        const QSignalBlocker blocker(m_detectionGroup);
        // Qt disables the children of an unchecked checkable group box, so the controls stay
        // closed until showForm sets the check from a record.
        m_detectionGroup->setChecked(false);
    } else {
        const QSignalBlocker blocker(m_container);
        m_container->setEnabled(true);
        // With a plain container that is not the display model's, showForm does not call
        // setAllEnable, so this call is what settles the state of the controls there.
        setAllEnable(true);
    }

    // 3. The recording group.
    if (m_displayModel) {
        // The display model has no check on this group, so the recording controls are enabled here
        // for good. The flag m_recordEnable is taken from each record in showForm and goes back
        // unchanged, since no control on that model alters it.
        setRecordEnable(true);
        m_recordGroup->setCheckable(false);
    } else {
        m_recordGroup->setTitle(uiText(kPirPageRecordGroupText));
        {
            const QSignalBlocker blocker(m_recordGroup);
            m_recordGroup->setChecked(false);
        }
        setRecordEnable(false);
    }

    // 4. Channels: at most the 64 the page holds records for.
    const int count = listChannelCount();
    const int local = localChannels();
    // The low nibble tells whether IP channels stand beside the local ones. With 16 local channels
    // out of 20 and a nonzero nibble, entries 0 to 15 carry a plain number and entry 16 becomes 17
    // with the IP suffix.
    const bool mixed = (info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) != 0;
    {
        // Clearing and refilling a combo box changes its current index; unblocked, that would run
        // the channel-change handler on a half-filled list if it were already connected.
        const QSignalBlocker blocker(m_channels);
        m_channels->clear();
        for (int n = 0; n < count; ++n) {
            QString text = uiText(ParamDlg::kChannelText) + QString::number(n + 1);
            if (mixed && n >= local)
                text += QStringLiteral("-IP");
            // The item data holds the channel index. recordOfEntry reads it from there, so an
            // entry's position in the list need not equal its channel.
            m_channels->addItem(text, n);
        }
        m_channels->setCurrentIndex(count > 0 ? 0 : -1);
    }

    // 5. Switch box and channel boxes.
    {
        const QSignalBlocker blocker(m_switchBox);
        m_switchBox->clear();
        m_switchBox->addItem(uiText(kPirPageOffText), 0);
        m_switchBox->addItem(uiText(kPirPageOnText), 1);
        m_switchBox->setCurrentIndex(0);
    }
    for (int i = 0; i < kMaxChannels; ++i)
        m_channelBoxes[size_t(i)]->setVisible(i < count);

    // 6., 7. Lists.
    {
        const QSignalBlocker blocker(m_sensitivity);
        m_sensitivity->clear();
        // The list runs downwards, so its first entry is 8 and its last is 1.
        for (int v = 8; v >= 1; --v)
            m_sensitivity->addItem(QString::number(v));
        m_sensitivity->setCurrentIndex(0);
    }
    if (flag9 || flag21)
        fillPirTexts(m_list1472, {1492, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509});
    else
        fillPirTexts(m_list1472, {1492, 1491});
    fillPirTexts(m_list1477, {1492, 1507, 1508, 1510, 1511});

    // 8. Recording mode.
    const bool longRecord = AppConfig::editionFlag(kPirPageLongRecordEdition);
    // The first matching case wins: editions 9 and 21 matter on kind 0 only, and a device of kind
    // 4 gets its own four entries even in the long-record edition. The long-record list therefore
    // appears only where neither earlier case applies.
    if (deviceKind == 0 && (flag9 || flag21))
        fillPirTexts(m_recordTime, {1507, 1509, 1512, 1513, 1515});
    else if (deviceKind == kPirPageCameraKind)
        fillPirTexts(m_recordTime, {1505, 1507, 1508, 1509});
    else if (longRecord)
        fillPirTexts(m_recordTime, {1505, 1507, 2192, 1508, 1509, 1512, 1513, 1515});
    else
        fillPirTexts(m_recordTime, {1509, 1512, 1513, 1515});

    // 9. Linkage grid by kind.
    m_linkage->addWidget(m_outputLabel, 0, 0);
    m_linkage->addWidget(m_outputList, 0, 1);
    m_linkage->addWidget(m_outputTimeLabel, 1, 0);
    m_linkage->addWidget(m_outputTime, 1, 1);
    m_linkage->addWidget(m_label1477, 2, 0);
    m_linkage->addWidget(m_list1477, 2, 1);
    m_linkage->addWidget(m_box1475, 3, 0);
    m_linkage->addWidget(m_box1476, 3, 1);
    m_linkage->addWidget(m_push, 5, 0);
    // The same record byte is edited by a list on kind 0 and by a check box on the other kinds.
    // storeForm and showForm make the same distinction on deviceKind, so a change of the rule here
    // has to be made in both of them as well.
    if (deviceKind == 0) {
        m_linkage->addWidget(m_label1472, 4, 0);
        m_linkage->addWidget(m_list1472, 4, 1);
        m_box1472->hide();
        m_label1472->setVisible(m_variant != DetectionVariant);
        m_list1472->setVisible(m_variant != DetectionVariant);
    } else if (deviceKind == kPirPageCameraKind) {
        m_linkage->addWidget(m_label1472, 4, 0);
        m_linkage->addWidget(m_list1472, 4, 1);
        for (QWidget *w : {static_cast<QWidget *>(m_box1472), static_cast<QWidget *>(m_label1472),
                           static_cast<QWidget *>(m_list1472), static_cast<QWidget *>(m_label1477),
                           static_cast<QWidget *>(m_list1477), static_cast<QWidget *>(m_box1475)})
            w->hide();
    } else {
        m_linkage->addWidget(m_box1472, 4, 0);
        m_label1472->hide();
        m_list1472->hide();
        m_box1472->setVisible(m_variant != DetectionVariant);
    }

    // 10. Alarm outputs: never more than the 16 bytes the record has for them.
    const int announced = info.byte(kAlarmOutputsByte);
    // A device that announces 20 outputs for 16 bytes must not make the page write past the field.
    // The reduced count in m_outputs is the one used for the controls, for storing and for
    // showing.
    m_outputs = AlarmFields::outputCount(announced, rp::OutputsWidth);
    if (announced != m_outputs)
        qCDebug(lcRemoteConfig) << "alarm outputs" << announced << "kept to" << m_outputs;
    const bool linkage = m_variant != DetectionVariant;
    if (m_outputs <= 1) {
        fillPirTexts(m_outputList, {1492, 1491});
        m_outputList->setVisible(linkage);
    } else {
        // With several outputs the strip takes the list's cell at row 0, column 1. The list is
        // taken out of the grid first, so the two do not share the cell.
        m_outputStrip = AlarmFields::makeOutputStrip(this, m_outputs);
        m_outputStrip->setButtonStyleSheet(QString::fromLatin1(kPirPageStripSheet));
        m_linkage->removeWidget(m_outputList);
        m_outputList->clear();
        m_outputList->hide();
        m_linkage->addWidget(m_outputStrip, 0, 1);
        m_outputStrip->setVisible(linkage);
    }
    AlarmFields::showOutputRows({m_outputLabel, m_outputList, m_outputTimeLabel, m_outputTime}, m_outputs,
                                deviceKind == kPirPageCameraKind, uiText(kPirPageOutputTimeWithOutputsText));
    if (m_outputs != 0 && deviceKind == kPirPageCameraKind && m_outputStrip)
        m_outputStrip->hide();
    if (m_outputs != 0 && deviceKind != kPirPageCameraKind) {
        if (deviceKind == 0 && (flag21 || flag9))
            fillPirTexts(m_outputTime, {1507, 1509, 1512, 1513});
        else
            fillPirTexts(m_outputTime, {1507, 1508, 1510, 1511});
    }
    // Edition 21 uses the shifted coding on every kind, edition 9 on every kind but 3. The flag is
    // kept as a member because outputTimeStored and outputTimeIndex must be given the same value,
    // or a time would come back as another entry after a save.
    m_shifted = flag21 || (flag9 && deviceKind != kPirPageIpRecorderKind);

    // 11. Push.
    const bool push = info.byte(ZKDevInfoRecord::kAnalogNibble) & kPirPagePushSupport;
    if (AppConfig::editionFlag(kPirPagePushEdition) && push)
        m_push->show();

    // 12. Cameras.
    // The strip, when there is one, stands where box 1473 would.
    QWidget *outputChoice = m_outputStrip ? static_cast<QWidget *>(m_outputStrip) : m_outputList;
    // This has to follow the output steps above. They hide the strip on kind 4, and the branches
    // here show it again, with its label, when sdCardPageShow or subtypeOption asks for it.
    if (deviceKind == kPirPageCameraKind) {
        if (sdCardPageShow == 0 || sdCardPageShow == 1) {
            m_outputLabel->show();
            outputChoice->show();
            m_recordGroup->hide();
            fillPirTexts(m_outputTime, {1505, 1507, 1508, 1509});
        }
        if (subtypeOption) {
            m_outputLabel->show();
            outputChoice->show();
            m_outputTimeLabel->setText(uiText(kPirPageOutputTimeWithOutputsText));
            m_outputTimeLabel->show();
            m_outputTime->show();
        }
    }

    // 13. Connections.
    if (m_detectionGroup)
        connect(m_detectionGroup, &QGroupBox::clicked, this, &PirPage::setAllEnable, Qt::UniqueConnection);
    else if (m_displayModel)
        connect(m_switchBox, &QComboBox::currentIndexChanged, this, [this] { setAllEnable(detectionOn()); });
    connect(m_recordGroup, &QGroupBox::clicked, this, &PirPage::setRecordEnable, Qt::UniqueConnection);
    connect(m_copy, &QPushButton::clicked, this, &PirPage::copyWindows, Qt::UniqueConnection);
    connect(m_allBox, &QCheckBox::clicked, this, &PirPage::OnBnClickedCheckAll, Qt::UniqueConnection);
    // Only the boxes of listed channels are connected; the hidden ones cannot be clicked.
    for (int i = 0; i < count; ++i)
        connect(m_channelBoxes[size_t(i)], &QCheckBox::clicked, this, &PirPage::OnBnClickedCheckCh01,
                Qt::UniqueConnection);
    connect(m_channels, &QComboBox::currentIndexChanged, this, &PirPage::OnCbnSelchangeComboCh, Qt::UniqueConnection);
    connect(m_clear, &QPushButton::clicked, this, &PirPage::clearMaskZone, Qt::UniqueConnection);
    connect(m_selectAll, &QPushButton::clicked, this, &PirPage::selectAllZone, Qt::UniqueConnection);
}

// Refills the selector by the ability bits in channelStates, which can leave channels unchoosable,
// and returns to the channel that was selected before.
void PirPage::rebuildChannelList(bool hybridRule)
{
    // The remembered value is the channel from the item data, not the row, because the refilled
    // list may place that channel elsewhere. No selection, or a negative value in the data, falls
    // back to channel 0.
    const int remembered = m_channels->currentIndex() >= 0 ? qMax(0, m_channels->currentData().toInt()) : 0;
    const ChannelParams::ChannelListRule rule{
        .channels = listChannelCount(),
        .local = localChannels(),
        .mixed = hybridRule,
        .states = channelStates,
        .ability = kPirAbility,
        .ipNames = isIpChannel(listChannelCount() - 1)};
    // The choosable channels become copyTargetMask. That mask limits the targets of the copy
    // window and, on kind 3, the channels OnCbnSelchangeComboCh accepts.
    copyTargetMask = ChannelParams::fillChannelList(m_channels, rule, remembered).choosable;
}

// Reads current or default records, rebuilds the channel list where the device needs it, shows the
// selected channel and asks for its preview. The answer goes into a local list first, so a failed
// query leaves m_records and the form as they were and only disables the page. The query's code is
// returned, or 0.
int PirPage::load(bool defaults)
{
    // Records go to the device as they came, but never more than the page holds.
    QList<QByteArray> records;
    const int rc = ChannelParams::queryList(handle, kParamType, kItemSize, listChannelCount(), defaults, &records);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    // Only records of the expected length are taken over, so each slot keeps the kItemSize bytes
    // that the copy step and sendRecords count on.
    for (int n = 0; n < records.size() && n < kMaxChannels; ++n)
        if (records.at(n).size() == kItemSize)
            m_records[n] = records.at(n);
    // Later steps take this count as the limit for valid channels: recordOfEntry, the copy and
    // sendRecords do not go beyond it. If 70 records came, the count would be 64.
    m_delivered = int(qMin(records.size(), qsizetype(kMaxChannels)));

    // Defaults rebuild the list of an IP recorder only, always by its own rule.
    if (!defaults && hybrid()) {
        rebuildChannelList(true);
    } else if (deviceKind == kPirPageIpRecorderKind) {
        rebuildChannelList(false);
    } else {
        copyTargetMask = ChannelParams::chooseAnyChannel(m_channels);
    }
    // With an empty selector OnSelectChange returns at once and m_current stays -1. recordOfEntry
    // then yields null for it, so a later save cannot write the form into the record of an earlier
    // selection.
    m_current = -1;
    {
        RemoteConfig::FormFill fill;
        // Loading without storing matters here: the form still shows the values from before the
        // query, and storing them would overwrite the records just read.
        OnSelectChange(m_channels->currentIndex(), false, true);
        fill.done();
    }
    if (deviceKind == kPirPageIpRecorderKind) {
        // With no channel to show, channel 0 decides whether the video column stays.
        const int channel = qMax(0, ChannelParams::entryChannel(m_channels));
        if (previewable(channel)) {
            setVideoColumn(true);
            emit previewRequest();
        } else {
            setVideoColumn(false);
        }
    } else {
        emit previewRequest();
    }
    setEnabled(true);
    // Defaults have reached the page but not the device, so the page counts as changed until it is
    // saved.
    if (defaults)
        RemoteConfig::markModified(this);
    return 0;
}

int PirPage::readParam()
{
    return load(false);
}

// The defaults replace m_records and the form only. The device receives them when writeParam runs.
int PirPage::loadDefaultParam()
{
    return load(true);
}

// Saves in one of two ways, depending on whether m_area can be stored. It returns 1 without a
// device block or without records, -1 when the settings were sent but the area was held back, and
// otherwise the code of sendRecords, where 0 means success.
int PirPage::writeParam()
{
    if (!deviceBlock())
        return 1;
    // Nothing was read: there is no record to send back.
    if (m_delivered == 0)
        return 1;
    const PirArea::Problem problem = m_area.problem();
    if (problem == PirArea::Problem::None) {
        // After storing, the record is shown again, so the form displays what is about to be sent.
        OnSelectChange(m_current, true, true);
        return sendRecords();
    }
    // An area the device cannot take is not sent: the device keeps its own, the drawing stays
    // on the page to be mended, and the other settings are saved all the same.
    OnSelectChange(m_current, true, false);
    // The call before this one stores without loading. Loading would put the record's old area in
    // place of the unfinished drawing the user still has to mend.
    const int rc = sendRecords();
    QString text = areaProblemText(problem);
    if (rc == 0)
        text += QLatin1Char(' ') + uiText(kPirPageOthersSavedText);
    RemoteConfig::refuseSave(this, infoLabel()->text().section(QLatin1Char(':'), 0, 0),
                             RemoteConfig::namedMessage(uiText(kPirPageAreaText), text), m_video);
    // Even a successful send must not be reported as 0 here, or the caller would take the page as
    // fully saved. A real send error takes precedence over -1.
    return rc == 0 ? -1 : rc;
}

// Sends the first m_delivered records: a device that answered with 16 gets 16 back. The size field
// at offset 0 is written into detached copies, so m_records keeps the bytes as they were read.
int PirPage::sendRecords()
{
    QList<QByteArray> out = m_records.mid(0, m_delivered);
    for (QByteArray &r : out)
        orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, kItemSize);
    return ChannelParams::send(handle, kParamType, ChannelParams::Records{QByteArray(), out});
}

QString PirPage::areaProblemText(PirArea::Problem problem) const
{
    switch (problem) {
    case PirArea::Problem::HalfDrawn:
        return uiText(kPirPageHalfDrawnText).arg(m_area.placedCount());
    case PirArea::Problem::NoSurface:
        return uiText(kPirPageNoSurfaceText);
    case PirArea::Problem::OutsidePicture:
        return uiText(kPirPageOutsideAreaText);
    case PirArea::Problem::None:
        break;
    }
    return {};
}

// Used where the page moves on despite a bad area, on a channel change and on a copy. writeParam
// reports the same problem through refuseSave instead, because there the user stays with the
// drawing.
void PirPage::tellAreaKept(PirArea::Problem problem)
{
    subsystemHooks()->toast(RemoteConfig::namedMessage(uiText(kPirPageAreaText), areaProblemText(problem)));
}

// Turns a selector entry into its record by way of the channel in the item data. Null means no
// such entry or a channel the device sent no record for, and callers have to test for it. The
// pointer leads into m_records, so it must not be kept across a change of that list.
QByteArray *PirPage::recordOfEntry(int entry)
{
    if (entry < 0 || entry >= m_channels->count())
        return nullptr;
    const int channel = m_channels->itemData(entry).toInt();
    if (channel < 0 || channel >= m_delivered)
        return nullptr;
    return &m_records[channel];
}

// Moves data between form and records: first the form into the record of m_current, then the
// record of entry into the form, and only then does m_current change. A false result means
// storeForm held the area back; nothing was loaded and m_current still names the old entry, so the
// caller must decide how to go on. A negative entry does nothing and counts as success.
bool PirPage::OnSelectChange(int entry, bool store, bool load)
{
    if (entry < 0)
        return true;
    if (store) {
        if (QByteArray *r = recordOfEntry(m_current)) {
            // The other values are in the record; the area the device cannot take is not.
            if (!storeForm(*r))
                return false;
        }
    }
    if (load) {
        if (QByteArray *r = recordOfEntry(entry))
            showForm(*r);
    }
    // This must stay after the store above. If m_current changed earlier, the edits of the old
    // channel would land in the record of the new one.
    m_current = entry;
    // showForm may already have applied the rule, but with the previous m_current. The rule
    // compares that entry with the local channel count, so it is applied again for the new entry.
    applySensitivityRule(detectionOn());
    return true;
}

// Reads the switch from whichever control the page has. A plain container without the display
// model has no switch, and detection then counts as on, so its controls are not disabled by it.
bool PirPage::detectionOn() const
{
    if (m_detectionGroup)
        return m_detectionGroup->isChecked();
    // Only the display model's switch box carries the switch.
    if (m_displayModel)
        return m_switchBox->currentData().toInt() != 0;
    return true;
}

void PirPage::applySensitivityRule(bool switchOn)
{
    // On a hybrid recorder of kind 0 the entries from localChannels() upwards get no sensitivity
    // choice. With 16 local channels, entry 15 can be set and entry 16 cannot.
    const bool localAnalog = hybrid() && m_current >= localChannels() && deviceKind == 0;
    m_sensitivity->setEnabled(switchOn && !localAnalog && m_available);
}

// Writes the form into a record, the area last. When the area has a problem the result is false,
// but by then every other value has been stored, and writeParam relies on that to send the
// remaining settings.
bool PirPage::storeForm(QByteArray &r)
{
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    // A drag still in progress is ended first, so the area is judged and stored in a settled
    // state.
    m_area.release();
    // Here and below, listByte is given the byte now in the record, so a stored value that has no
    // entry in the list is not replaced by a save.
    b[rp::List1477] = RemoteConfig::listByte(m_list1477, b[rp::List1477]);
    AlarmFields::storeOutputs(r, m_outputs, m_outputList, m_outputStrip);
    b[rp::RecordTime] = RemoteConfig::listByte(m_recordTime, b[rp::RecordTime]);
    b[rp::Switch1476] = AlarmFields::boolByte(m_box1476->isChecked());
    b[rp::Sensitivity] = RemoteConfig::listByte(m_sensitivity, b[rp::Sensitivity]);
    b[rp::Switch1475] = AlarmFields::boolByte(m_box1475->isChecked());
    b[rp::Push] = AlarmFields::boolByte(m_push->isChecked());
    b[rp::RecordEnable] = AlarmFields::boolByte(m_recordEnable);
    // showForm leaves the list without a selection when the stored time has no entry. The byte is
    // then skipped here and returns to the device as it was read.
    if (m_outputs > 0 && m_outputTime->currentIndex() >= 0)
        b[rp::OutputTime] = uint8_t(rp::outputTimeStored(m_outputTime->currentIndex(), m_shifted));
    // Mirrors detectionOn: the group, else the display model's switch box. A page with neither
    // leaves the enable byte as it is in the record.
    if (m_detectionGroup)
        b[rp::Enable] = AlarmFields::boolByte(m_detectionGroup->isChecked());
    else if (m_displayModel && m_switchBox->currentIndex() >= 0)
        b[rp::Enable] = uint8_t(m_switchBox->currentData().toInt());
    b[rp::Action1472] = deviceKind == 0 ? RemoteConfig::listByte(m_list1472, b[rp::Action1472])
                                        : AlarmFields::boolByte(m_box1472->isChecked());
    AlarmFields::storeRecordChannels(r, m_channelBoxes, listChannelCount());
    // The test precedes m_area.store, so the record keeps its previous area whenever the drawn one
    // cannot be taken.
    if (m_area.problem() != PirArea::Problem::None)
        return false;
    m_area.store(r);
    return true;
}

// Fills the form from one record. Availability is read first because the area, the switch and the
// sensitivity rule depend on it, and the enabled states are set last, once the switch shows this
// record's value.
void PirPage::showForm(const QByteArray &r)
{
    const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
    m_available = b[rp::Available] != 0;
    m_area.setAvailable(m_available);
    m_recordEnable = b[rp::RecordEnable] != 0;
    m_box1476->setChecked(b[rp::Switch1476] != 0);
    m_push->setChecked(b[rp::Push] != 0);
    m_box1475->setChecked(b[rp::Switch1475] != 0);
    RemoteConfig::setListIndex(m_list1477, b[rp::List1477]);
    RemoteConfig::setListIndex(m_sensitivity, b[rp::Sensitivity]);
    RemoteConfig::setListIndex(m_recordTime, b[rp::RecordTime]);

    OnBnClickedCheckCh01();
    // All 64 boxes are cleared, while showRecordChannels further down is given only the listed
    // channels. No check from an earlier record can remain on the others.
    ChannelParams::checkBoxes(m_channelBoxes, kMaxChannels, false);
    {
        const QSignalBlocker blocker(m_allBox);
        m_allBox->setChecked(false);
    }

    AlarmFields::showOutputs(r, m_outputs, deviceKind == kPirPageIpRecorderKind, m_outputList, m_outputStrip);
    // Box 1474: a stored value with no entry shows none and goes back as read.
    const int time = rp::outputTimeIndex(b[rp::OutputTime], m_shifted);
    // Index -1 stands for a time the list cannot show. The last condition covers the shifted
    // coding: a nonzero byte that maps to index 0 would otherwise look like the first entry and be
    // saved as that entry.
    m_outputTime->setCurrentIndex(time >= 0 && time < m_outputTime->count() && !(m_shifted && b[rp::OutputTime] > 0 && time < 1)
                                      ? time
                                      : -1);
    if (deviceKind == 0)
        RemoteConfig::setListIndex(m_list1472, b[rp::Action1472]);
    else
        m_box1472->setChecked(b[rp::Action1472] != 0);

    if (m_displayModel) {
        // Any nonzero enable byte selects the second entry. A changed index also runs setAllEnable
        // through the connection made in initPage, while an unchanged one does not, so the call at
        // the end of this method is needed for both cases.
        m_switchBox->setCurrentIndex(b[rp::Enable] != 0 ? 1 : 0);
        if (m_variant == DetectionVariant)
            m_info->show();
        if (m_available) {
            m_info->hide();
        } else {
            m_info->setText(uiText(kPirPageNoPirText));
            m_info->show();
        }
        m_switchBox->setEnabled(m_available);
    } else {
        {
            const QSignalBlocker blocker(m_recordGroup);
            m_recordGroup->setChecked(m_recordEnable);
        }
        if (m_detectionGroup) {
            const QSignalBlocker blocker(m_detectionGroup);
            m_detectionGroup->setChecked(b[rp::Enable] != 0);
            m_detectionGroup->setEnabled(m_available);
        }
        if (m_available) {
            m_info->hide();
        } else {
            m_info->setText(uiText(kPirPageNoPirText));
            m_info->show();
        }
        // setChecked on the group does not emit clicked, so the controls inside are switched here
        // by hand to match the record.
        setRecordEnable(m_recordEnable);
    }

    const bool all = AlarmFields::showRecordChannels(r, m_channelBoxes, listChannelCount());
    {
        const QSignalBlocker blocker(m_allBox);
        m_allBox->setChecked(all);
    }
    m_area.load(r);
    // Loading can move points that lie outside the picture. The user is told, because the area
    // shown then differs from the one the device holds until the page is saved.
    if (m_area.clampedOnLoad())
        subsystemHooks()->toast(uiText(kPirPageOutsideText));
    if (m_detectionGroup || m_displayModel)
        setAllEnable(detectionOn());
}

// Follows the detection switch. The switch box itself is not in the list, since disabling it would
// leave no way to turn detection on again.
void PirPage::setAllEnable(bool on)
{
    setAll(on, m_sensitivityLabel, m_sensitivity, m_recordGroup, m_label1472, m_list1472, m_outputLabel,
           m_outputList, m_outputTimeLabel, m_outputTime, m_label1477, m_list1477, m_box1475, m_box1476,
           m_selectAll, m_clear, m_video);
    // This has to come after setAll, which enables the sensitivity list by the switch alone. The
    // rule then closes it again where the channel or its availability does not allow a choice.
    applySensitivityRule(on);
}

// Besides the enabled state it keeps the flag that storeForm writes to the record, so a call made
// only to grey out the controls would also change what is saved. Turning detection off goes
// through setAllEnable, which leaves this flag alone.
void PirPage::setRecordEnable(bool on)
{
    setAll(on, m_recordTimeLabel, m_recordTime, m_allBox, m_channelGroup);
    m_recordEnable = on;
}

void PirPage::OnBnClickedCheckAll()
{
    // Only the listed channels are changed; the hidden boxes keep their state.
    ChannelParams::checkBoxes(m_channelBoxes, listChannelCount(), m_allBox->isChecked());
}

// Derives the box for all channels from the single ones after a click, with signals blocked so
// that the update does not count as an action on that box.
void PirPage::OnBnClickedCheckCh01()
{
    const QSignalBlocker blocker(m_allBox);
    m_allBox->setChecked(ChannelParams::allChecked(m_channelBoxes, listChannelCount()));
}

bool PirPage::previewable(int channel) const
{
    return ChannelParams::previewable(channelStates, deviceKind == kPirPageIpRecorderKind, channel, kPirPreviewAbility);
}

// Takes the video column out of the layout or puts it back. m_videoOut remembers which, so
// repeated calls with the same value neither add nor remove the widget a second time and only set
// the visibility. The linkage page has no picture and ignores the call.
void PirPage::setVideoColumn(bool on)
{
    if (m_variant == LinkageVariant)
        return;
    if (on && m_videoOut) {
        m_containerLayout->addWidget(m_rightColumn, 1, Qt::AlignTop);
        m_videoOut = false;
    } else if (!on && !m_videoOut) {
        m_containerLayout->removeWidget(m_rightColumn);
        m_videoOut = true;
    }
    m_rightColumn->setVisible(on);
    m_video->setVisible(on);
    m_selectAll->setVisible(on);
    m_clear->setVisible(on);
}

void PirPage::refuseChannel(int channel)
{
    subsystemHooks()->toast(ChannelParams::refusedChannelText(channel));
}

// Switches the page to the channel just chosen: the preview first, then the exchange of form and
// record. On kind 3 a channel outside copyTargetMask is refused before anything is stored, so the
// form still belongs to m_current.
void PirPage::OnCbnSelchangeComboCh()
{
    const int entry = m_channels->currentIndex();
    const int channel = ChannelParams::entryChannel(m_channels);
    m_channelChange = true;
    if (deviceKind == kPirPageIpRecorderKind) {
        // The range is tested before the shift, since shifting by a negative amount is undefined.
        // With a mask of binary 1011, channel 2 is refused because 1011 >> 2 is 10, whose lowest
        // bit is 0, while channel 3 passes.
        if (channel < 0 || channel >= kMaxChannels || !((copyTargetMask >> channel) & 1u)) {
            {
                const QSignalBlocker blocker(m_channels);
                // The selector goes back to the entry the form belongs to. Unblocked, this would
                // call the handler again in the middle of the refusal.
                m_channels->setCurrentIndex(m_current);
            }
            refuseChannel(channel);
            m_channelChange = false;
            return;
        }
        // The running preview has to stop first: doPreview returns at once while one is active,
        // and the old channel's picture would remain.
        stopPreview();
        if (previewable(channel)) {
            setVideoColumn(true);
            doPreview();
        } else {
            // A choosable channel can still lack the preview ability. Only the picture is withheld
            // then; its record is shown below like any other.
            refuseChannel(channel);
            setVideoColumn(false);
        }
    } else {
        stopPreview();
        doPreview();
    }
    RemoteConfig::FormFill fill;
    const PirArea::Problem problem = m_area.problem();
    if (!OnSelectChange(entry, true, true)) {
        // The area stays off the record it was drawn on; the next channel shows its own.
        tellAreaKept(problem);
        // A channel without a record does not reach showForm, so the drawing is removed here and
        // cannot remain on screen as if it belonged to the new channel.
        m_area.clear();
        OnSelectChange(entry, false, true);
    }
    fill.done();
    m_channelChange = false;
}

// Opens the copy window at the right edge of the copy button, offering the channels in
// copyTargetMask. Nothing is copied until its button runs clickCopyButtonOk.
void PirPage::copyWindows()
{
    if (listChannelCount() == 0)
        return;
    const int current = ChannelParams::entryChannel(m_channels);
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, listChannelCount(), copyTargetMask, current);
    m_copyWidget->move(m_copy->mapToGlobal(QPoint(m_copy->width(), 0)));
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &PirPage::clickCopyButtonOk);
}

// Copies the current channel's settings to the chosen ones within m_records; the device gets them
// with the next writeParam.
void PirPage::clickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    const QList<int> chosen = ChannelParams::takeCopyChoice(this, m_copyWidget);
    const PirArea::Problem problem = m_area.problem();
    // The open form is stored first, since the copy is taken from the record and would otherwise
    // lack the latest edits.
    if (!OnSelectChange(m_current, true, false))
        tellAreaKept(problem); // the copies take the area the record holds
    const int current = ChannelParams::entryChannel(m_channels);
    if (current >= 0 && current < m_delivered) {
        const QByteArray source = m_records.at(current);
        for (int n : chosen) {
            // The source itself and channels the device delivered no record for are passed over,
            // because sendRecords would not send the latter.
            if (n == current || n < 0 || n >= m_delivered)
                continue;
            QByteArray &to = m_records[n];
            // The target's old bytes are kept aside before they are overwritten, as the channel's
            // own fields are put back from them below.
            const QByteArray own = to;
            // The first 8 bytes stay the target's own. The replaced and the inserted part are
            // equally long, so the record keeps its size and all offsets remain valid.
            to.replace(8, kItemSize - 8, source.mid(8, kItemSize - 8));
            // Each channel keeps its own recording channels, its grid size and whether the
            // device offers PIR on it.
            to.replace(rp::RecordMask, 4, own.mid(rp::RecordMask, 4));
            to.replace(rp::RecordMaskHigh, 4, own.mid(rp::RecordMaskHigh, 4));
            to[rp::GridRows] = own.at(rp::GridRows);
            to[rp::GridColumns] = own.at(rp::GridColumns);
            to[rp::Available] = own.at(rp::Available);
            // Another grid: the zone bytes would mean other cells there.
            if (deviceKind == kPirPageIpRecorderKind
                && (own.at(rp::GridRows) != source.at(rp::GridRows) || own.at(rp::GridColumns) != source.at(rp::GridColumns))) {
                // Both area fields go back together. With a grid of other dimensions the same bit
                // would fall on another row and column, so the target keeps its old area although
                // it takes the other settings.
                to.replace(rp::SmallCells, rp::SmallCellsWidth, own.mid(rp::SmallCells, rp::SmallCellsWidth));
                to.replace(rp::Area, rp::AreaWidth, own.mid(rp::Area, rp::AreaWidth));
            }
        }
    }
    m_copyWidget->close();
}

// Starts the picture for the selected channel. It does nothing on the linkage page, without a
// connection handle, without an entry, or while a preview is running, so callers that change the
// channel have to call stopPreview first.
void PirPage::doPreview()
{
    if (m_variant == LinkageVariant) {
        return;
    }
    if (m_preview->isPreviewing() || !handle)
        return;
    // No preview without a channel entry: channel 0 may be one the page does not handle.
    const int channel = ChannelParams::entryChannel(m_channels);
    if (channel < 0)
        return;
    const RemoteDeviceBlock *block = deviceBlock();
    const uint8_t byte244 = block ? block->info.byte(ZKDevInfoRecord::kAnalogNibble) : 0;
    const PagePreview::StreamChoice choice = PagePreview::channelStream(deviceKind, byte244, channelStates, channel);
    // The page passes itself as user data, and drawCallback gets it back as a raw pointer. The
    // preview must therefore end before the page does, which the destructor sees to.
    m_preview->start(handle, this, channel, choice, &PirPage::drawCallback, this);
}

void PirPage::startPreviewIfIdle()
{
    if (!m_preview->isPreviewing())
        doPreview();
}

// Does nothing when no preview runs, so the destructor and the channel change can call it without
// asking first.
void PirPage::stopPreview()
{
    if (m_preview->isPreviewing())
        m_preview->stop(handle);
}

bool PirPage::isPreviewing() const
{
    return m_preview->isPreviewing();
}

// The area is painted only on top of the running picture, so without a preview there is nothing to
// redraw and a change shows up with the next one.
void PirPage::repaintPreview()
{
    if (m_preview->isPreviewing())
        m_preview->repaint(handle);
}

// Static because the preview takes a plain function; the page arrives through user. The test for a
// running preview drops calls that come when none is active. The page is only read here, and all
// changes to the area are left to the mouse handling.
void PirPage::drawCallback(void *painter, int, int, void *user, int, int)
{
    if (!painter || !user)
        return;
    const auto *page = static_cast<const PirPage *>(user);
    if (!page->m_preview->isPreviewing())
        return;
    page->m_area.paint(*static_cast<QPainter *>(painter));
}

void PirPage::clearMaskZone()
{
    repaintPreview();
    m_area.clear();
    repaintPreview();
}

void PirPage::selectAllZone()
{
    // The area is changed first and repainted afterwards, because the picture draws whatever
    // m_area holds at that moment.
    m_area.selectAll();
    repaintPreview();
}

// Turns mouse events on the picture into calls on m_area. It returns false for them, so the widget
// still handles each event itself, and a channel without PIR ignores the mouse altogether.
bool PirPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_video)
        return ParamDlg::eventFilter(watched, event);
    if (!m_available)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Every press counts as an edit, whether or not it changes the area.
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
        // Other buttons are passed on as well, marked by a false flag, so m_area decides what they
        // do.
        m_area.press(mouse->position().toPoint(), mouse->button() == Qt::LeftButton);
        // A new press puts back the drawing instructions, which the last release may have replaced
        // by the note on a thin drag.
        m_hint->setText(uiText(kPirPageHowToDrawText));
        repaintPreview();
        break;
    }
    case QEvent::MouseMove:
        // Moves arrive in large numbers, so the picture is redrawn only when the area reports a
        // change.
        if (m_area.move(static_cast<QMouseEvent *>(event)->position().toPoint()))
            repaintPreview();
        break;
    case QEvent::MouseButtonRelease:
        if (m_area.release())
            repaintPreview();
        if (m_area.droppedThin())
            m_hint->setText(uiText(kPirPageThinDragText));
        break;
    default:
        break;
    }
    return false;
}

// Receives the event posted by a press on the picture. Being posted, it arrives after the press
// has been handled, so the page is reported as edited only once m_area has taken the point.
void PirPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, pageIndex());
}
