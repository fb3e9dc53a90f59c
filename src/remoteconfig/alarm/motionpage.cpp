/*
 * Turns a channel's raw motion record into a form and back, for devices whose grids, lists and
 * outputs differ. The constructor builds every widget, and initPage then reads the device
 * information and settles the grid size, the list contents and which rows show. After that
 * showForm fills the widgets from a record and storeForm writes them back into its bytes; both
 * depend on the grid and split state that initPage set. The area is held twice, in the grid editor
 * m_zone and in m_area for the overlay, and showForm brings the two in line. The preview flag is
 * shared by all instances.
 */
#include "motionpage.h"

#include "alarmfields.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/rubberwidget.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/session/zkdevicemessages.h"
#include "protocol/records.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>


namespace mo = orvadex::rec::MotionParam;

namespace {
// The numbers named ...Text are keys handed to uiText, so changing one changes the caption shown.
constexpr int kTitleText = 347;
constexpr int kSensitivityText = 348;
constexpr int kSelectAllText = 349;
constexpr int kClearText = 350;
constexpr int kDeleteText = 1629;
constexpr int kChannelRowText = 1489;
constexpr int kEnableText = 1494;
constexpr int kRecordGroupText = 1469;
constexpr int kRecordTimeText = 1470;
constexpr int kAllText = 1471;
constexpr int kText1472 = 1472;
constexpr int kOutputText = 1473;
constexpr int kOutputTimeText = 1474;
constexpr int kOutputTimeWithOutputsText = 1478;
constexpr int kText1475 = 1475;
constexpr int kText1476 = 1476;
constexpr int kText1477 = 1477;
constexpr int kDayNightEdition = 18;
// Either flag is enough, but initPage heeds them for device kind 0 only.
constexpr int kVariantEditions[] = {9, 21};
constexpr int kLongRecordEdition = 27;
// Tested as a single bit: 0x93 & 0x80 is non-zero, 0x13 & 0x80 is 0.
constexpr uint8_t kPushSupport = 0x80;
constexpr int kMaxOutputs = mo::OutputsWidth;
constexpr int kCameraGridSubtype = 1;
} // namespace

// Static, so it stands for the class and not for one page: whichever instance stops its preview
// clears it.
std::atomic<bool> MotionPage::s_previewing{false};

// Either condition is enough. The model byte is compared with the character '2', which is 0x32,
// not with the number 2.
bool MotionPage::splitVariant(uint8_t modelByte)
{
    return modelByte == '2' || (AppConfig::editionFlag(kSplitEdition));
}

// Builds the widgets for all device kinds and modes, since neither the device's grid nor its
// outputs are looked at here. What depends on them is hidden, left empty or not yet placed until
// initPage runs.
MotionPage::MotionPage(QWidget *parent, int mode)
    : ZoneGridPage(parent, {.type = kParamType,
                            .size = kItemSize,
                            .gridRows = mo::GridRows,
                            .gridColumns = mo::GridColumns,
                            .smallCells = mo::SmallCells,
                            .smallCellsWidth = mo::SmallCellsWidth,
                            .area = mo::Area,
                            .areaWidth = mo::AreaWidth,
                            .listAbility = kMotionAbility,
                            .previewAbility = kMotionPreviewAbility}),
      m_mode(mode)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTitleText));

    auto label = [this](int text, int width = 115) { return RemoteConfig::formLabel(uiText(text), this, width); };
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

    auto *channelLabel = label(kChannelRowText);
    m_channels = new ZkComboBox(this);
    m_channels->setFixedSize(135, 23);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    m_copy->setFixedSize(180, 23);

    m_enableGroup = new GroupBox(this);
    m_enableGroup->setTitle(uiText(kEnableText));
    m_enableGroup->setCheckable(true);

    m_sensitivityLabel = label(kSensitivityText);
    m_dayNight = new ComboBox(this);
    m_dayNight->setFixedSize(80, 23);
    m_dayNight->addItem(QStringLiteral("Day"));
    m_dayNight->addItem(QStringLiteral("Night"));
    m_dayNight->hide();
    m_day = combo();
    m_night = combo(50);
    m_night->hide();
    auto *sensitivityRow = new QHBoxLayout;
    sensitivityRow->setSpacing(0);
    sensitivityRow->addWidget(m_sensitivityLabel);
    sensitivityRow->addWidget(m_dayNight);
    sensitivityRow->addWidget(m_day);
    sensitivityRow->addWidget(m_night);
    sensitivityRow->addStretch();
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addLayout(sensitivityRow);
    // One row per rectangle, hidden until showRectangleRows swaps them for the single sensitivity
    // row.
    for (int i = 0; i < 4; ++i) {
        m_rectLabels[size_t(i)] = new QLabel(uiText(kSensitivityText) + QString::number(i + 1), this);
        m_rectLabels[size_t(i)]->setFixedSize(115, 23);
        m_rectSensitivity[size_t(i)] = combo();
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(m_rectLabels[size_t(i)]);
        row->addWidget(m_rectSensitivity[size_t(i)]);
        row->addStretch();
        left->addLayout(row);
        m_rectLabels[size_t(i)]->hide();
        m_rectSensitivity[size_t(i)]->hide();
    }

    m_recordGroup = new GroupBox(this);
    m_recordGroup->setTitle(uiText(kRecordGroupText));
    m_recordGroup->setCheckable(true);
    m_recordTimeLabel = label(kRecordTimeText);
    m_recordTime = combo(128);
    m_allBox = check(uiText(kAllText));
    m_channelGroup = new QWidget(m_recordGroup);
    buildChannelBoxes();
    auto *recordTimeRow = new QHBoxLayout;
    recordTimeRow->addWidget(m_recordTimeLabel);
    recordTimeRow->addWidget(m_recordTime);
    recordTimeRow->addStretch();
    auto *recordColumn = new QVBoxLayout(m_recordGroup);
    recordColumn->addLayout(recordTimeRow);
    recordColumn->addWidget(m_allBox);
    recordColumn->addWidget(m_channelGroup);
    left->addWidget(m_recordGroup);

    // Only rows 0 to 3 are filled here. Rows 4 and 5 depend on the device kind, so m_label1472,
    // m_list1472, m_box1472 and m_push are created below but placed in initPage.
    m_linkage = new QGridLayout;
    m_linkage->setHorizontalSpacing(0);
    m_linkage->setVerticalSpacing(5);
    m_outputLabel = label(kOutputText);
    m_outputList = combo();
    m_outputTimeLabel = label(kOutputTimeText);
    m_outputTime = combo();
    m_label1477 = label(kText1477);
    m_list1477 = combo();
    m_box1475 = check(uiText(kText1475));
    m_box1476 = check(uiText(kText1476));
    m_label1472 = label(kText1472);
    m_list1472 = combo();
    m_box1472 = check(uiText(kText1472));
    m_push = check(QStringLiteral("Push"));
    m_push->hide();
    m_linkage->addWidget(m_outputLabel, 0, 0);
    m_linkage->addWidget(m_outputList, 0, 1);
    m_linkage->addWidget(m_outputTimeLabel, 1, 0);
    m_linkage->addWidget(m_outputTime, 1, 1);
    m_linkage->addWidget(m_label1477, 2, 0);
    m_linkage->addWidget(m_list1477, 2, 1);
    m_linkage->addWidget(m_box1475, 3, 0);
    m_linkage->addWidget(m_box1476, 3, 1);
    left->addLayout(m_linkage);
    left->addStretch();

    buildZoneColumn("motionVideo");
    m_selectAll = new QPushButton(uiText(kSelectAllText), m_rightColumn);
    m_selectAll->setFixedSize(150, 23);
    m_clear = new QPushButton(uiText(kClearText), m_rightColumn);
    m_clear->setFixedSize(150, 23);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_selectAll);
    buttons->addWidget(m_clear);
    buttons->addStretch();
    auto *right = new QVBoxLayout(m_rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(m_zone);
    right->addLayout(buttons);
    right->addStretch();

    // Installing this layout makes m_enableGroup the parent of the widgets in it, although many
    // were created with the page as parent. The group's check mark therefore enables and disables
    // them as its children.
    auto *inside = new QHBoxLayout(m_enableGroup);
    inside->setContentsMargins(5, 5, 5, 5);
    inside->setSpacing(6);
    inside->addLayout(left);
    inside->addWidget(m_rightColumn, 0, Qt::AlignTop);

    // Laid out on the page itself and not inside m_enableGroup, so the channel list and the copy
    // button stay usable while the group is unchecked.
    auto *channelRow = new QHBoxLayout;
    channelRow->setSpacing(0);
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(m_channels);
    channelRow->addSpacing(20);
    channelRow->addWidget(m_copy);
    channelRow->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 6, 12, 6);
    page->setSpacing(6);
    page->addWidget(infoLabel());
    page->addLayout(channelRow);
    page->addWidget(m_enableGroup);
    page->addStretch();

    // Connected last on purpose: the first addItem on m_dayNight moves its index from -1 to 0, and
    // that signal would run the slot before m_day and m_night exist.
    connect(m_dayNight, &QComboBox::currentIndexChanged, this, &MotionPage::OnDayOrNightCbChange);
}

MotionPage::~MotionPage()
{
    // Ours, not the base's: the class-wide preview flag must go down with the page.
    stopPreview();
}

// LinkageMode gives detection false and linkage true, DetectionMode the reverse, and WholeMode
// makes both true. It must run before the steps of initPage that depend on device kind and
// outputs, because those refine the visibility set here.
void MotionPage::applyPageMode()
{
    const bool detection = m_mode != LinkageMode;
    const bool linkage = m_mode != DetectionMode;
    m_sensitivityLabel->setVisible(detection);
    m_day->setVisible(detection);
    m_recordGroup->setVisible(linkage);
    // In WholeMode the output rows are left alone, as the number of outputs and the device kind
    // decide about them later in initPage.
    if (m_mode != WholeMode) {
        for (QWidget *w : {static_cast<QWidget *>(m_outputLabel), static_cast<QWidget *>(m_outputList),
                           static_cast<QWidget *>(m_outputTimeLabel), static_cast<QWidget *>(m_outputTime)})
            w->setVisible(linkage);
    }
    m_label1477->setVisible(linkage);
    m_list1477->setVisible(linkage);
    m_box1475->setVisible(linkage);
    m_box1476->setVisible(linkage);
    m_rightColumn->setVisible(detection);
}

// Shapes the page for the connected device. Without a device block it returns at once, leaving the
// lists unfilled and the zone controls unconnected. The numbered steps build on each other: the
// split state, grid and output count come first, and the later show and hide calls override
// earlier ones.
void MotionPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    const ZKDevInfoRecord &info = block->info;
    m_split = splitVariant(info.byte(ZKDevInfoRecord::kModelCode));
    const auto flag = &AppConfig::editionFlag;

    // 1. Enable switch.
    if (m_split) {
        // The split variant loses the group's check mark, so the group can't switch its children
        // off; showForm and storeForm then leave the check state alone and detectionOn falls back
        // to m_enable.
        m_enableGroup->setCheckable(false);
        m_enableGroup->setTitle(QString());
        m_enableGroup->setEnabled(true);
        setAllEnable(true);
    } else {
        const QSignalBlocker blocker(m_enableGroup);
        m_enableGroup->setChecked(false);
        // setChecked does not emit clicked, the signal setAllEnable is connected to, so the
        // controls have to be switched by hand here.
        setAllEnable(false);
    }
    // 2. Page mode, 3. record group.
    applyPageMode();
    {
        const QSignalBlocker blocker(m_recordGroup);
        m_recordGroup->setChecked(false);
    }
    setRecordEnable(false);

    // 4. Grid type and size.
    m_gridType = info.byte(kGridTypeByte);
    // Has to come before mo::gridSize, which picks rows and columns from the grid type; a camera
    // of this subtype gets type 1 whatever its information byte says.
    if (deviceKind == kCameraKind && subtypeOption == kCameraGridSubtype)
        m_gridType = 1;
    const mo::GridSize size = mo::gridSize(m_gridType, deviceKind, info.byte(kVideoStandardByte));
    m_rows = size.rows;
    m_columns = size.columns;
    // Hands the overlay the same size the page uses, so draw and the form agree on cells or
    // rectangles.
    m_area.setGrid(m_rows, m_columns);

    // 5. Channel list.
    const int count = fillChannelEntries(info);

    // 7. Lists.
    fillSteps(m_day, 8);
    fillSteps(m_night, 8);
    for (ComboBox *box : m_rectSensitivity)
        fillSteps(box, 11);
    // The order of the tests for the record times matters: a kind 0 device with the flags of
    // editions 9 and 27 both set takes the variant's five entries, not the eight of the long list.
    const bool variant = deviceKind == 0 && (flag(kVariantEditions[0]) || flag(kVariantEditions[1]));
    if (deviceKind == 0 && variant)
        AlarmFields::fillTexts(m_list1472, {1492, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509});
    else
        AlarmFields::fillTexts(m_list1472, {1492, 1491});
    AlarmFields::fillTexts(m_list1477, {1492, 1507, 1508, 1510, 1511});
    if (variant)
        AlarmFields::fillTexts(m_recordTime, {1507, 1509, 1512, 1513, 1515});
    else if (flag(kLongRecordEdition) && deviceKind != kCameraKind)
        AlarmFields::fillTexts(m_recordTime, {1505, 1507, 2192, 1508, 1509, 1512, 1513, 1515});
    else if (deviceKind == kCameraKind)
        AlarmFields::fillTexts(m_recordTime, {1505, 1507, 1508, 1509});
    else
        AlarmFields::fillTexts(m_recordTime, {1509, 1512, 1513, 1515});

    // 8. Rows 4 and 5 of the linkage grid by kind.
    if (deviceKind == 0) {
        m_linkage->addWidget(m_label1472, 4, 0);
        m_linkage->addWidget(m_list1472, 4, 1);
        m_linkage->addWidget(m_push, 5, 0);
        m_box1472->hide();
        m_label1472->setVisible(m_mode != DetectionMode);
        m_list1472->setVisible(m_mode != DetectionMode);
    } else if (deviceKind == kCameraKind) {
        for (QWidget *w : {static_cast<QWidget *>(m_label1472), static_cast<QWidget *>(m_list1472),
                           static_cast<QWidget *>(m_box1472), static_cast<QWidget *>(m_label1477),
                           static_cast<QWidget *>(m_list1477), static_cast<QWidget *>(m_box1475)})
            w->hide();
    } else {
        m_linkage->addWidget(m_box1472, 4, 0);
        m_linkage->addWidget(m_push, 5, 0);
        m_label1472->hide();
        m_list1472->hide();
        m_box1472->setVisible(m_mode != DetectionMode);
    }

    // 9. Alarm outputs: never more than the record has bytes for.
    const int announced = info.byte(kAlarmOutputsByte);
    m_outputs = AlarmFields::outputCount(announced, kMaxOutputs);
    if (announced != m_outputs)
        qCDebug(lcRemoteConfig) << "alarm outputs" << announced << "kept to" << m_outputs;
    AlarmFields::fillTexts(m_outputList, {1492, 1491});
    // The strip goes into the same grid cell as m_outputList, so no more than one of the two may
    // show. With two or more outputs that is the strip, with one or none the list.
    if (m_outputs > 1) {
        m_outputStrip = AlarmFields::makeOutputStrip(this, m_outputs);
        m_linkage->addWidget(m_outputStrip, 0, 1);
        m_outputList->hide();
        m_outputStrip->setVisible(m_mode != DetectionMode);
    } else {
        m_outputList->setVisible(m_mode != DetectionMode);
    }
    // The camera test comes first and needs sdCardPageShow to be 0 or 1; otherwise the variant
    // decides. The choice is kept in m_timeList as an int and cast back for the call below.
    m_timeList = int(deviceKind == kCameraKind && (sdCardPageShow == 0 || sdCardPageShow == 1)
                         ? AlarmFields::TimeList::Camera
                         : variant ? AlarmFields::TimeList::Variant : AlarmFields::TimeList::Standard);
    AlarmFields::fillOutputTimes(m_outputTime, AlarmFields::TimeList(m_timeList));
    AlarmFields::showOutputRows({m_outputLabel, m_outputList, m_outputTimeLabel, m_outputTime}, m_outputs,
                                deviceKind == kCameraKind, uiText(kOutputTimeWithOutputsText));
    if (m_outputStrip && m_outputs == 0)
        m_outputStrip->hide();

    // 10. Push.
    const bool push = info.byte(ZKDevInfoRecord::kAnalogNibble) & kPushSupport;
    // Needs both the edition flag and the device's own bit; with either missing the box stays
    // hidden as the constructor left it.
    if (flag(kDayNightEdition) && push)
        m_push->show();

    // 11. Cameras.
    if (deviceKind == kCameraKind) {
        if (sdCardPageShow == 0 || sdCardPageShow == 1) {
            m_outputLabel->show();
            m_outputList->show();
            m_recordGroup->hide();
        }
        if (subtypeOption == kCameraGridSubtype) {
            m_outputLabel->show();
            m_outputList->show();
            m_outputTimeLabel->setText(uiText(kOutputTimeWithOutputsText));
            m_outputTimeLabel->show();
            m_outputTime->show();
        }
    }

    // 12. Connections.
    connectZoneControls(m_clear, m_selectAll, count);
    // setAllEnable follows only the user's clicks. The unique connection keeps a second run of
    // initPage from connecting it twice.
    if (!m_split)
        connect(m_enableGroup, &QGroupBox::clicked, this, &MotionPage::setAllEnable, Qt::UniqueConnection);
}




// Judges the size initPage worked out, not the grid bytes of a record.
bool MotionPage::gridHasCells() const
{
    return mo::isCellGrid(m_rows, m_columns);
}

// Swaps the single sensitivity row for the four rows of the rectangles, never both. In LinkageMode
// neither shows, whatever on says.
void MotionPage::showRectangleRows(bool on)
{
    const bool detection = m_mode != LinkageMode;
    m_sensitivityLabel->setVisible(detection && !on);
    m_day->setVisible(detection && !on);
    for (int i = 0; i < 4; ++i) {
        m_rectLabels[size_t(i)]->setVisible(detection && on);
        m_rectSensitivity[size_t(i)]->setVisible(detection && on);
    }
}







// Writes the form over a record that already holds the device's bytes, so whatever is not written
// here keeps its value. The record must reach at least as far as the offsets used, because b is a
// bare pointer with no bounds check.
void MotionPage::storeForm(QByteArray &r)
{
    update();
    // data() detaches r from other copies first, so b points into r's own buffer. Nothing below
    // may resize r, or b would dangle.
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    storeLinkage(r, m_outputs > 0 || (deviceKind == kCameraKind && subtypeOption == kCameraGridSubtype));
    // Without a check mark the group has no state to store, so the split variant keeps the
    // record's own enable byte.
    if (!m_split)
        b[mo::Enable] = AlarmFields::boolByte(m_enableGroup->isChecked());
    // The record's grid bytes or the page's grid may each call for rectangles. Only the kRectGrid
    // size carries a sensitivity per rectangle, so with the other rectangle size those four bytes
    // are left alone, just as showForm leaves their lists.
    if (mo::isRectangleGrid(b[mo::GridRows], b[mo::GridColumns]) || m_area.rectangleMode()) {
        if (b[mo::GridRows] == mo::kRectGrid && b[mo::GridColumns] == mo::kRectGrid)
            for (int i = 0; i < 4; ++i)
                b[mo::RectSensitivity + i] = RemoteConfig::listByte(m_rectSensitivity[size_t(i)], b[mo::RectSensitivity + i]);
        m_area.storeRects(r);
    } else if (gridHasCells()) {
        storeCells(r);
    }
    // A refused grid keeps the area as the device sent it.
    b[mo::DaySensitivity] = RemoteConfig::listByte(m_day, b[mo::DaySensitivity]);
    b[mo::NightSensitivity] = RemoteConfig::listByte(m_night, b[mo::NightSensitivity]);
}

// Fills the form from one record. The check boxes are set with signals blocked, so loading does
// not pass for an edit, and the dependent controls are then switched by direct calls. The enable
// step stands near the end because it must override the single setEnabled calls before it.
void MotionPage::showForm(const QByteArray &r)
{
    const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
    showLinkage(r);
    // Kept even when the group has no check mark, since detectionOn then answers from it.
    m_enable = b[mo::Enable] != 0;
    if (!m_split) {
        const QSignalBlocker blocker(m_enableGroup);
        m_enableGroup->setChecked(m_enable);
    }
    m_recordEnable = b[mo::RecordEnable] != 0;
    {
        const QSignalBlocker blocker(m_recordGroup);
        m_recordGroup->setChecked(m_recordEnable);
    }
    setRecordEnable(m_recordEnable);
    AlarmFields::showRecordChannels(r, m_channelBoxes, listChannelCount());

    // The area: cells into the grid editor, or the rectangles.
    const int rows = m_rows, columns = m_columns;
    ZoneBits bits = recordCells(r);
    const bool rectangles = mo::isRectangleGrid(rows, columns);
    // A size that is neither a rectangle grid nor a cell grid is refused: the editor gets no
    // cells, and both area buttons end up disabled.
    m_areaRefused = !rectangles && !mo::isCellGrid(rows, columns);
    if (m_areaRefused) {
        qCDebug(lcRemoteConfig) << "motion grid refused" << rows << "x" << columns;
        m_zone->setAreaBits(nullptr, 0, 0);
    } else {
        m_zone->setAreaBits(bits.data(), rows, columns);
    }
    // Taken from the editor after it was filled and not from the record, so the overlay paints the
    // very cells the editor holds.
    m_area.setCells(m_zone->areaBits());
    m_area.loadRects(r);
    if (rectangles) {
        // With rectangles there are no cells to select all of, so the same button carries the
        // delete caption. The other branch must set the old text again, as the page is reused from
        // channel to channel.
        m_selectAll->setText(uiText(kDeleteText));
        const bool own = rows == mo::kRectGrid;
        if (own)
            for (int i = 0; i < 4; ++i)
                RemoteConfig::setListIndex(m_rectSensitivity[size_t(i)], b[mo::RectSensitivity + i]);
        showRectangleRows(own);
    } else {
        m_selectAll->setText(uiText(kSelectAllText));
        showRectangleRows(false);
    }
    m_selectAll->setEnabled(!m_areaRefused);
    m_clear->setEnabled(!m_areaRefused);

    showLinkageRest(r);
    RemoteConfig::setListIndex(m_day, b[mo::DaySensitivity]);
    RemoteConfig::setListIndex(m_night, b[mo::NightSensitivity]);
    // Must follow the line that sets m_areaRefused, which setAllEnable reads to keep the two area
    // buttons off.
    setAllEnable(m_enable);
    OnBnClickedCheckCh01();
}

// Runs from the user's click on the group as well as from initPage and showForm, so it must give
// the right state from its argument and the members alone.
void MotionPage::setAllEnable(bool on)
{
    enableLinkageAndZone(on);
    for (QWidget *w : {static_cast<QWidget *>(m_sensitivityLabel), static_cast<QWidget *>(m_night),
                       static_cast<QWidget *>(m_selectAll), static_cast<QWidget *>(m_clear)})
        w->setEnabled(on);
    applySensitivityRule(on);
    // The loop above has just enabled both buttons, so a refused grid has to switch them off
    // again. With on false they are already off.
    if (on && m_areaRefused) {
        m_selectAll->setEnabled(false);
        m_clear->setEnabled(false);
    }
}

bool MotionPage::detectionOn() const
{
    // The split variant has no switch of its own: the record's switch decides.
    return m_enableGroup->isCheckable() ? m_enableGroup->isChecked() : m_enable;
}




// Index 1 is Night, because the constructor adds Day first. Only one of the two lists shows at a
// time, as they share a row.
void MotionPage::OnDayOrNightCbChange()
{
    const bool night = m_dayNight->currentIndex() == 1;
    m_day->setVisible(!night);
    m_night->setVisible(night);
}

void MotionPage::dayNightStep()
{
    if (!AppConfig::editionFlag(kDayNightEdition))
        return;
    {
        // Going back to Day must not depend on the signal: if the index is already 0, none is
        // sent. It is blocked here, and the slot is called once at the end, after the widths are
        // set.
        const QSignalBlocker blocker(m_dayNight);
        m_dayNight->setCurrentIndex(0);
    }
    const bool ip = isIpChannel(m_channels->currentIndex());
    m_dayNight->setVisible(ip);
    // The day list shrinks to make room: 80 for m_dayNight and 50 for the list make 130, within
    // the 135 the list fills alone.
    m_day->setFixedWidth(ip ? 50 : 135);
    OnDayOrNightCbChange();
}





// Copies the current channel's record to the chosen ones, then puts back what belongs to each
// target. It works on m_records in memory. The current channel, indexes out of range and records
// shorter than kItemSize are skipped.
void MotionPage::clickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    const QList<int> chosen = ChannelParams::takeCopyChoice(this, m_copyWidget);
    // Has to come before source is taken: source is a copy of the record at that moment, and later
    // changes to the record would not reach the other channels.
    exchangeChannel(m_current, true, false);
    const int current = ChannelParams::entryChannel(m_channels);
    if (current >= 0 && current < m_records.size()) {
        const QByteArray source = m_records.at(current);
        for (int j : chosen) {
            if (j == current || j < 0 || j >= m_records.size() || m_records.at(j).size() < kItemSize)
                continue;
            QByteArray &to = m_records[j];
            // Taken before the overwrite, as the lines below restore the target's own fields from
            // it.
            const QByteArray own = to;
            // Starts at byte 8, so the first eight bytes stay the target's own; the first four of
            // them are where stampRecords puts the size.
            to.replace(8, kItemSize - 8, source.mid(8, kItemSize - 8));
            // Each channel keeps its own recording channels and its own grid size.
            to.replace(mo::RecordMask, 4, own.mid(mo::RecordMask, 4));
            to.replace(mo::RecordMaskHigh, 4, own.mid(mo::RecordMaskHigh, 4));
            to[mo::GridRows] = own.at(mo::GridRows);
            to[mo::GridColumns] = own.at(mo::GridColumns);
            // A channel with another grid keeps its own area and sensitivities: the source's
            // cells mean nothing on it.
            if (deviceKind == kIpRecorderKind && (uint8_t(own.at(mo::GridRows)) != m_rows || uint8_t(own.at(mo::GridColumns)) != m_columns)) {
                to.replace(mo::Area, mo::AreaWidth, own.mid(mo::Area, mo::AreaWidth));
                to[mo::DaySensitivity] = own.at(mo::DaySensitivity);
                to[mo::NightSensitivity] = own.at(mo::NightSensitivity);
            }
        }
    }
    m_copyWidget->close();
}

QWidget *MotionPage::channelSensitivity() const
{
    return m_day;
}

// Loading defaults skips the step, so it does not throw the day or night choice back to Day.
void MotionPage::recordsLoaded(bool defaults)
{
    if (!defaults)
        dayNightStep();
}

// Writes kItemSize into the first four bytes of each record, in place. A record must have at least
// those four bytes, as no size is checked.
void MotionPage::stampRecords(QList<QByteArray> &records)
{
    for (QByteArray &r : records)
        orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, kItemSize);
}

// In LinkageMode the column with the picture is hidden, so the page only marks itself as
// previewing and starts nothing. In the other modes the flag goes up only once startZonePreview
// reports success.
void MotionPage::doPreview()
{
    if (m_mode == LinkageMode) {
        s_previewing.store(true);
        return;
    }
    if (startZonePreview())
        s_previewing.store(true);
}

// The base stops first and the flag falls after it, so the flag is not cleared while the base is
// still stopping. It is cleared in every mode, LinkageMode included.
void MotionPage::stopPreview()
{
    ZoneGridPage::stopPreview();
    s_previewing.store(false);
}

// The argument is ignored: either button counts as an edit.
void MotionPage::zoneButtonEdited(bool)
{
    reportEdit();
}
