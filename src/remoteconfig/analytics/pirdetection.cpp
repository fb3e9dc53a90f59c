/*
 * Builds and runs the settings page for PIR detection: sensitivity, zones over the live picture
 * and what an alarm sets off. The constructor creates and lays out the widgets; initPage then fits
 * lists, grid and visible rows to the connected device, before a record is shown. showForm spreads
 * a channel's record over the widgets and storeForm gathers it back, both guided by the grid size,
 * which decides between cells, rectangles and neither. m_form and m_rectRowsShown carry that
 * decision from showing to storing. Channel exchange, linkage and preview rest on the base
 * ZoneGridPage.
 */
#include "pirdetection.h"

#include "remoteconfig/alarm/alarmfields.h"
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
#include "protocol/pirparams.h"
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
#include <QSignalBlocker>
#include <QVBoxLayout>


namespace pr = orvadex::rec::PirParam;
namespace mo = orvadex::rec::MotionParam;

// The base writes what an alarm sets off at the motion record's bytes: the PIR record keeps them there.
static_assert(pr::OutputTime == mo::OutputTime && pr::List1477 == mo::List1477 && pr::Action1472 == mo::Action1472
              && pr::RecordEnable == mo::RecordEnable && pr::RecordTime == mo::RecordTime
              && pr::Switch1475 == mo::Switch1475 && pr::Switch1476 == mo::Switch1476 && pr::Push == mo::Push
              && pr::SingleOutput == mo::SingleOutput && pr::Outputs == mo::Outputs && pr::RecordMask == mo::RecordMask
              && pr::RecordMaskHigh == mo::RecordMaskHigh);

namespace {
constexpr int kTitleText = 2286;
constexpr int kNoPirText = 2290;
constexpr int kPirDetectionSensitivityText = 348;
constexpr int kSelectAllText = 349;
constexpr int kPirDetectionClearText = 350;
constexpr int kPirDetectionDeleteText = 1629;
constexpr int kChannelRowText = 1489;
constexpr int kDetectionText = 1494;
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
constexpr int kPushEdition = 18;
constexpr int kVariantEditions[] = {9, 21};
constexpr int kLongRecordEdition = 27;
constexpr int kPlainContainerEdition = 59;
constexpr uint8_t kPushSupport = 0x80;
constexpr int kCameraGridSubtype = 1;
constexpr uint8_t kDisplayModel = '2';
// Sensitivity lists: "8" down to "1" for the channel, "11" down to "1" for each rectangle.
constexpr int kSensitivitySteps = 8;
constexpr int kRectSensitivitySteps = 11;
} // namespace

// Format 0 has its cells in the SmallCells bytes, other formats in Area. Rows and columns come
// from mo::gridSize, the rule of the motion record.
PirDetetion::ZoneLayout PirDetetion::zoneLayout(int areaFormat, int kind, int videoStandard)
{
    const mo::GridSize grid = mo::gridSize(areaFormat, kind, videoStandard);
    if (areaFormat == 0)
        return {grid.rows, grid.columns, pr::SmallCells, pr::SmallCellsWidth};
    return {grid.rows, grid.columns, pr::Area, pr::AreaWidth};
}

// The order counts: a full rectangle pair is accepted first, then a size with a rectangle value in
// a single dimension is refused before the cell test could accept it.
PirDetetion::AreaForm PirDetetion::areaForm(int rows, int columns)
{
    if (mo::isRectangleGrid(rows, columns))
        return AreaForm::Rectangles;
    // A size that names rectangles in one dimension only holds neither cells nor rectangles.
    if (rows == mo::kRectGrid || rows == mo::kRectGridShared || columns == mo::kRectGrid)
        return AreaForm::Refused;
    return mo::isCellGrid(rows, columns) ? AreaForm::Cells : AreaForm::Refused;
}

PirDetetion::PirDetetion(QWidget *parent, int mode, const ZKDevInfoRecord *info)
    : ZoneGridPage(parent, {.type = pr::kType,
                            .size = pr::kSize,
                            .gridRows = pr::GridRows,
                            .gridColumns = pr::GridColumns,
                            .smallCells = pr::SmallCells,
                            .smallCellsWidth = pr::SmallCellsWidth,
                            .area = pr::Area,
                            .areaWidth = pr::AreaWidth,
                            .listAbility = kPirAbility,
                            .previewAbility = kPirPreviewAbility}),
      m_mode(mode)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTitleText));
    // Without a device record the model is 0, so only the edition flag can take the group away.
    const uint8_t model = info ? info->byte(ZKDevInfoRecord::kModelCode) : 0;
    // The checkable group is frame and detection switch in one. Where it is left out, the other
    // methods test m_detectionGroup for null and do without the switch.
    m_hasGroup = !(AppConfig::editionFlag(kPlainContainerEdition) || model == kDisplayModel);

    auto label = [this](const QString &text) { return RemoteConfig::formLabel(text, this, 115); };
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
    // Each pair is a gap and the widget after it; a null widget leaves just the gap. The closing
    // stretch keeps the row to the left.
    auto row = [](std::initializer_list<std::pair<int, QWidget *>> items) {
        auto *l = new QHBoxLayout;
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        for (const auto &[space, widget] : items) {
            if (space > 0)
                l->addSpacing(space);
            if (widget)
                l->addWidget(widget);
        }
        l->addStretch();
        return l;
    };

    auto *channelLabel = label(uiText(kChannelRowText));
    m_channels = new ZkComboBox(this);
    m_channels->setObjectName(QStringLiteral("specialCombox"));
    m_channels->setFixedSize(135, 23);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    m_copy->setFixedSize(180, 23);

    if (m_hasGroup) {
        m_detectionGroup = new GroupBox(this);
        m_detectionGroup->setTitle(uiText(kDetectionText));
        m_detectionGroup->setCheckable(true);
        m_container = m_detectionGroup;
    } else {
        m_container = new QWidget(this);
    }

    // Left column: the sensitivity row (or the four rectangle rows), the PIR notice, the
    // recording group and the linkage grid.
    auto *left = new QVBoxLayout;
    // The column has no parent yet; inside->addLayout takes it over once its rows are in.
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addSpacing(2);
    // A widget around the row, not a bare layout, so that label and list can be hidden as one.
    m_sensitivityRow = new QWidget(this);
    m_sensitivityLabel = label(uiText(kPirDetectionSensitivityText));
    m_sensitivity = combo();
    auto *sensitivityLayout = row({{2, m_sensitivityLabel}, {2, m_sensitivity}});
    m_sensitivityRow->setLayout(sensitivityLayout);
    left->addWidget(m_sensitivityRow);
    // One row for each rectangle, labelled 1 to 4 and hidden until showRectangleRows brings them
    // up.
    for (int i = 0; i < 4; ++i) {
        auto *holder = new QWidget(this);
        m_rectSensitivity[size_t(i)] = combo();
        holder->setLayout(row({{12, label(uiText(kPirDetectionSensitivityText) + QString::number(i + 1))},
                               {13, m_rectSensitivity[size_t(i)]}}));
        holder->hide();
        m_rectRows[size_t(i)] = holder;
        left->addWidget(holder);
    }
    m_pirInfo = new QLabel(this);
    m_pirInfo->setObjectName(QStringLiteral("info"));
    m_pirInfo->setWordWrap(true);
    m_pirInfo->setFixedSize(290, 30);
    m_pirInfo->hide();
    left->addWidget(m_pirInfo);
    left->addSpacing(1);

    m_recordGroup = new GroupBox(this);
    m_recordGroup->setCheckable(true);
    m_recordGroup->setTitle(uiText(kRecordGroupText));
    m_recordTimeLabel = label(uiText(kRecordTimeText));
    m_recordTime = combo(128);
    m_allBox = check(uiText(kAllText));
    m_channelGroup = new QGroupBox(m_recordGroup);
    buildChannelBoxes();
    auto *recordColumn = new QVBoxLayout(m_recordGroup);
    recordColumn->setContentsMargins(5, 5, 5, 5);
    recordColumn->setSpacing(4);
    recordColumn->addLayout(row({{5, m_recordTimeLabel}, {10, m_recordTime}}));
    recordColumn->addLayout(row({{8, m_allBox}}));
    recordColumn->addWidget(m_channelGroup);
    left->addWidget(m_recordGroup);

    // Stays empty here, because what goes into its rows depends on the device kind and output
    // count that initPage reads.
    m_linkage = new QGridLayout;
    m_linkage->setContentsMargins(0, 0, 0, 0);
    m_linkage->setHorizontalSpacing(0);
    m_linkage->setVerticalSpacing(5);
    m_label1472 = label(uiText(kText1472));
    m_list1472 = combo();
    m_box1472 = check(uiText(kText1472));
    m_box1472->hide();
    m_outputLabel = label(uiText(kOutputText));
    m_outputList = combo();
    m_outputTimeLabel = label(uiText(kOutputTimeText));
    m_outputTime = combo();
    // A first filling only; initPage refills the list with the times that suit the device.
    AlarmFields::fillOutputTimes(m_outputTime, AlarmFields::TimeList::Standard);
    m_box1475 = check(uiText(kText1475));
    m_box1476 = check(uiText(kText1476));
    m_label1477 = label(uiText(kText1477));
    m_list1477 = combo();
    m_push = check(QStringLiteral("Push"));
    m_push->hide();
    left->addLayout(m_linkage);
    left->addStretch();

    // Right column: the zones over the live picture and the two buttons under it.
    buildZoneColumn("PirVideo");
    // buildZoneColumn has to come first, since both buttons take m_rightColumn as their parent.
    m_selectAll = new PushButton(m_rightColumn);
    m_selectAll->setText(uiText(kSelectAllText));
    m_selectAll->setFixedSize(150, 23);
    m_clear = new PushButton(m_rightColumn);
    m_clear->setText(uiText(kPirDetectionClearText));
    m_clear->setFixedSize(150, 23);
    auto *right = new QVBoxLayout(m_rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(3);
    right->addSpacing(1);
    right->addWidget(m_zone);
    auto *buttons = row({{20, m_selectAll}, {16, m_clear}});
    // Goes in front of the stretch that row put last: the layout has five items by now, so the gap
    // lands at index 4.
    buttons->insertSpacing(buttons->count() - 1, 20);
    right->addLayout(buttons);
    right->addStretch();

    // Laid out here, the widgets become children of m_container, so disabling the container
    // disables them as well.
    auto *inside = new QHBoxLayout(m_container);
    inside->setContentsMargins(5, 5, 5, 5);
    inside->setSpacing(6);
    inside->addLayout(left, 1);
    inside->addStretch(1);
    inside->addWidget(m_rightColumn, 1, Qt::AlignTop);
    inside->addStretch(1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(15);
    page->addLayout(row({{8, channelLabel}, {0, m_channels}, {50, m_copy}}));
    page->addSpacing(5);
    page->addWidget(m_container);
    page->addStretch();

}



// LinkageMode leaves only what an alarm sets off; the other modes also show the zones and the
// sensitivity.
void PirDetetion::applyMode(int mode)
{
    const bool zones = mode != LinkageMode;
    m_sensitivityLabel->setVisible(zones);
    m_sensitivity->setVisible(zones);
    // The single row and the four rectangle rows take each other's place, so this one stays hidden
    // while those are up.
    m_sensitivityRow->setVisible(zones && !m_rectRowsShown);
    m_selectAll->setVisible(zones);
    m_clear->setVisible(zones);
    m_zone->setVisible(zones);
    // m_videoOut keeps the column away whatever the mode, so applying a mode cannot bring it back.
    m_rightColumn->setVisible(zones && !m_videoOut);
    m_recordGroup->show();
    m_label1477->show();
    m_list1477->show();
    m_box1475->show();
    m_box1476->show();
}

void PirDetetion::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    // With no device nothing is filled or connected, and the page stays as constructed.
    if (!block)
        return;
    const ZKDevInfoRecord &info = block->info;
    auto flag = [](int n) { return AppConfig::editionFlag(n); };

    // 1. Detection switch and recording group start off.
    if (m_detectionGroup) {
        {
            const QSignalBlocker blocker(m_detectionGroup);
            m_detectionGroup->setChecked(false);
        }
        // The blocked switch sends no signal, so the controls have to be told by hand.
        setAllEnable(false);
    } else {
        {
            const QSignalBlocker blocker(m_container);
            m_container->setEnabled(true);
        }
        // This container has no switch, so the form starts enabled; showForm later goes by the
        // record's Enable byte.
        setAllEnable(true);
    }
    {
        const QSignalBlocker blocker(m_recordGroup);
        m_recordGroup->setChecked(false);
    }
    setRecordEnable(false);

    // 2. Area format and grid.
    m_videoStandard = info.byte(kVideoStandardByte);
    m_gridType = info.byte(kAreaFormatByte);
    // Such a camera uses format 1 whatever its information byte says, and this must be settled
    // before zoneLayout is asked.
    if (deviceKind == kCameraKind && subtypeOption == kCameraGridSubtype)
        m_gridType = 1;
    const ZoneLayout layout = zoneLayout(m_gridType, deviceKind, m_videoStandard);
    setGrid(layout.rows, layout.columns);

    // 3. Channel list.
    const int count = fillChannelEntries(info);

    // 4. Sensitivities.
    fillSteps(m_sensitivity, kSensitivitySteps);
    for (ComboBox *box : m_rectSensitivity)
        fillSteps(box, kRectSensitivitySteps);

    // 5. and 6. Lists.
    const bool variantEdition = flag(kVariantEditions[0]) || flag(kVariantEditions[1]);
    // An index has meaning only with the list it was chosen from: entry 1 is text 1502 in the
    // first list and text 1491 in the second.
    if (variantEdition)
        AlarmFields::fillTexts(m_list1472, {1492, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509});
    else
        AlarmFields::fillTexts(m_list1472, {1492, 1491});
    AlarmFields::fillTexts(m_list1477, {1492, 1507, 1508, 1510, 1511});
    // The first match wins. In edition 27 a camera keeps its own four entries, while a device of
    // kind 0 gets the long list unless a variant edition applies too.
    if (deviceKind == 0 && variantEdition)
        AlarmFields::fillTexts(m_recordTime, {1507, 1509, 1512, 1513, 1515});
    else if (deviceKind == kCameraKind)
        AlarmFields::fillTexts(m_recordTime, {1505, 1507, 1508, 1509});
    else if (flag(kLongRecordEdition))
        AlarmFields::fillTexts(m_recordTime, {1505, 1507, 2192, 1508, 1509, 1512, 1513, 1515});
    else
        AlarmFields::fillTexts(m_recordTime, {1509, 1512, 1513, 1515});

    // 7. Linkage grid.
    m_linkage->addWidget(m_outputLabel, 0, 0);
    m_linkage->addWidget(m_outputList, 0, 1);
    m_linkage->addWidget(m_outputTimeLabel, 1, 0);
    m_linkage->addWidget(m_outputTime, 1, 1);
    m_linkage->addWidget(m_label1477, 2, 0);
    m_linkage->addWidget(m_list1477, 2, 1);
    m_linkage->addWidget(m_box1475, 3, 0);
    m_linkage->addWidget(m_box1476, 3, 1);
    // Row 4 holds text 1472 either as a label with a list or as a check box. The form left out of
    // the grid must be hidden, or it would show unplaced in a corner of the page. A camera has the
    // pair placed but hidden.
    if (deviceKind == 0 || deviceKind == kCameraKind) {
        m_linkage->addWidget(m_label1472, 4, 0);
        m_linkage->addWidget(m_list1472, 4, 1);
        m_box1472->hide();
        if (deviceKind == kCameraKind) {
            m_label1472->hide();
            m_list1472->hide();
        }
    } else {
        m_linkage->addWidget(m_box1472, 4, 0);
        m_box1472->show();
        m_label1472->hide();
        m_list1472->hide();
    }
    m_linkage->addWidget(m_push, 5, 0);
    // Follows the choice of row 4 so that it also undoes the show above: LinkageMode has this row
    // in neither form.
    if (m_mode == LinkageMode) {
        m_label1472->hide();
        m_list1472->hide();
        m_box1472->hide();
    }

    // 8. Alarm outputs, never more than the record has bytes for.
    const int announced = info.byte(kAlarmOutputsByte);
    m_outputs = AlarmFields::outputCount(announced, pr::OutputsWidth);
    if (announced != m_outputs)
        qCDebug(lcRemoteConfig) << "alarm outputs" << announced << "kept to" << m_outputs;
    AlarmFields::fillTexts(m_outputList, {1492, 1491});
    // The strip goes into the cell that the list already occupies, so one of the two has to be
    // hidden. With one output or none, no strip is made and m_outputStrip is tested for null
    // further down.
    if (m_outputs > 1) {
        m_outputStrip = AlarmFields::makeOutputStrip(this, m_outputs);
        m_linkage->addWidget(m_outputStrip, 0, 1);
        m_outputList->hide();
        m_outputStrip->show();
    }
    // One rule decides both the list shown and how its entry is stored.
    m_timeList = int(AlarmFields::outputTimeList(deviceKind, {kVariantEditions[0], kVariantEditions[1]}));
    AlarmFields::showOutputRows({m_outputLabel, m_outputList, m_outputTimeLabel, m_outputTime}, m_outputs,
                                deviceKind == kCameraKind, uiText(kOutputTimeWithOutputsText));
    // For a camera this is not final: step 10 may show the strip again.
    if (m_outputStrip && (m_outputs == 0 || deviceKind == kCameraKind))
        m_outputStrip->hide();
    AlarmFields::fillOutputTimes(m_outputTime, AlarmFields::TimeList(m_timeList));

    // 9. Push.
    const bool push = info.byte(ZKDevInfoRecord::kAnalogNibble) & kPushSupport;
    // Both are needed, the edition and the device's support bit; otherwise the box stays hidden as
    // constructed.
    if (flag(kPushEdition) && push)
        m_push->show();

    // 10. Cameras. With several outputs the strip stands where box 1473 would: the box holds
    // nothing that is stored then.
    QWidget *outputChoice = m_outputStrip ? static_cast<QWidget *>(m_outputStrip) : m_outputList;
    if (deviceKind == kCameraKind) {
        // Has to follow step 8, whose choice of visible rows and times it overrides. m_timeList
        // changes together with the entries, or a stored index would be read against the wrong
        // list.
        if (sdCardPageShow == 0 || sdCardPageShow == 1) {
            m_outputLabel->show();
            outputChoice->show();
            m_timeList = int(AlarmFields::TimeList::Camera);
            AlarmFields::fillOutputTimes(m_outputTime, AlarmFields::TimeList::Camera);
        }
        // Independent of the test above. When both apply, the outputs keep the Camera times and
        // the time row gets text 1478.
        if (subtypeOption == kCameraGridSubtype) {
            m_outputLabel->show();
            outputChoice->show();
            m_outputTimeLabel->setText(uiText(kOutputTimeWithOutputsText));
            m_outputTimeLabel->show();
            m_outputTime->show();
        }
    }

    // 11. Connections, then the mode.
    connectZoneControls(m_clear, m_selectAll, count);
    // clicked comes from the user and not from setChecked, so code that sets the switch calls
    // setAllEnable itself. UniqueConnection keeps a second initPage from doubling the call.
    if (m_detectionGroup)
        connect(m_detectionGroup, &QGroupBox::clicked, this, &PirDetetion::setAllEnable, Qt::UniqueConnection);
    // Comes last so that the mode has the final say over the visibility set in the steps before.
    applyMode(m_mode);
}






// Does more than show or hide: storeForm writes the four sensitivities back only while
// m_rectRowsShown is set, so the flag passed here also decides what is saved.
void PirDetetion::showRectangleRows(bool on)
{
    m_rectRowsShown = on;
    const bool zones = m_mode != LinkageMode;
    m_sensitivityRow->setVisible(zones && !on);
    for (QWidget *w : m_rectRows)
        w->setVisible(zones && on);
}







// Writes at fixed offsets without a length check of its own, so r must hold a full record of
// pr::kSize bytes. Fields that the form does not cover keep what the device sent.
void PirDetetion::storeForm(QByteArray &r)
{
    // data() gives r a buffer of its own before the first write. The pointer is good only while r
    // is neither resized nor detached again, so the helpers called below must do neither.
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    // 1. to 3. Alarm outputs, actions, switches and recorded channels.
    storeLinkage(r, m_outputs > 0);
    // Without the group there is no switch to read, and the Enable byte stays as it was.
    if (m_detectionGroup)
        b[pr::Enable] = AlarmFields::boolByte(m_detectionGroup->isChecked());
    // 4. The area, as the record's own grid size says. Rectangles are in the record already;
    // a refused grid keeps the area as the device sent it.
    const int recordRows = b[pr::GridRows];
    const int recordColumns = b[pr::GridColumns];
    // Exactly this pair holds a sensitivity for each rectangle. The shared size and the mixed ones
    // fall into the empty branch below, which keeps them from reaching storeCells.
    if (recordRows == mo::kRectGrid && recordColumns == mo::kRectGrid) {
        // Only the sensitivities the rows showed go back; others stay as read.
        if (m_rectRowsShown)
            for (int i = 0; i < 4; ++i)
                b[pr::RectSensitivity + i] =
                    RemoteConfig::listByte(m_rectSensitivity[size_t(i)], b[pr::RectSensitivity + i]);
    } else if (recordRows == mo::kRectGrid || recordRows == mo::kRectGridShared || recordColumns == mo::kRectGrid) {
        // Rectangle sizes: nothing of the area comes from the form.
    } else if (m_form == AreaForm::Cells) {
        // m_form dates from the last showForm, so cells are written only if the shown grid was
        // accepted as cells.
        storeCells(r);
    }
    // 5. The rest of the form.
    b[pr::Sensitivity] = RemoteConfig::listByte(m_sensitivity, b[pr::Sensitivity]);
}

// The form of the grid is settled before the area, the button text and the rows that depend on it,
// and the enabling follows near the end, when the values are in. Like storeForm it needs a full
// record.
void PirDetetion::showForm(const QByteArray &r)
{
    const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
    // 1. Recorded channels cleared, 2. linkage.
    showLinkage(r);
    // 3. Switches and the PIR notice.
    if (m_detectionGroup) {
        m_pirInfo->show();
        // Read only where there is a group; the plain container leaves m_pirAvailable as it was.
        m_pirAvailable = b[pr::Available] != 0;
        const QSignalBlocker blocker(m_detectionGroup);
        m_detectionGroup->setChecked(b[pr::Enable] != 0);
        // Disabling the group takes the controls inside it along, so a channel without PIR can be
        // looked at but not edited.
        m_detectionGroup->setEnabled(m_pirAvailable);
    }
    // Kept apart from the widget because detectionOn falls back on it where there is no group.
    m_detection = b[pr::Enable] != 0;
    m_recordEnable = b[pr::RecordEnable] != 0;
    {
        const QSignalBlocker blocker(m_recordGroup);
        m_recordGroup->setChecked(m_recordEnable);
    }
    if (m_pirAvailable) {
        m_pirInfo->hide();
    } else {
        m_pirInfo->setText(uiText(kNoPirText));
        m_pirInfo->show();
    }
    // Called by hand, as the blocked group sent no signal.
    setRecordEnable(m_recordEnable);
    // 4. Recorded channels.
    AlarmFields::showRecordChannels(r, m_channelBoxes, listChannelCount());
    // 5. The cells into the zone widget, a grid that does not fit refused; 6. rectangles.
    ZoneBits bits = recordCells(r);
    m_form = areaForm(m_rows, m_columns);
    // A refused grid gives the widget and the overlay a size of 0 x 0, so the zones of the channel
    // shown before do not linger.
    if (m_form == AreaForm::Refused) {
        qCDebug(lcRemoteConfig) << "PIR zone grid refused" << m_rows << "x" << m_columns;
        m_zone->setAreaBits(nullptr, 0, 0);
        // Nothing is drawn over the picture either.
        m_area.setGrid(0, 0);
    } else {
        m_zone->setAreaBits(bits.data(), m_rows, m_columns);
        m_area.setGrid(m_rows, m_columns);
    }
    // Both loads run for every form, with null or an empty array where one does not apply, so that
    // nothing of the previous channel is passed on. The cells come from the zone widget, which
    // therefore had to be filled first.
    m_area.setCells(m_form == AreaForm::Cells ? m_zone->areaBits() : nullptr);
    m_area.loadRects(m_form == AreaForm::Rectangles ? r : QByteArray());
    if (m_form == AreaForm::Rectangles) {
        m_selectAll->setText(uiText(kPirDetectionDeleteText));
        // With kRectGrid rows each rectangle has its own sensitivity. The shared size uses the
        // single list, so its four rows stay hidden.
        const bool own = m_rows == mo::kRectGrid;
        if (own)
            for (int i = 0; i < 4; ++i)
                RemoteConfig::setListIndex(m_rectSensitivity[size_t(i)], b[pr::RectSensitivity + i]);
        // Passing false in LinkageMode also keeps storeForm from writing back lists that were not
        // on view.
        showRectangleRows(own && m_mode != LinkageMode);
    } else {
        m_selectAll->setText(uiText(kSelectAllText));
        showRectangleRows(false);
    }
    // The area editor of a refused grid is not offered: the picture stays, nothing to edit.
    m_selectAll->setVisible(m_form != AreaForm::Refused && m_mode != LinkageMode);
    m_clear->setVisible(m_form != AreaForm::Refused && m_mode != LinkageMode);
    // 7. The rest of the form.
    showLinkageRest(r);
    RemoteConfig::setListIndex(m_sensitivity, b[pr::Sensitivity]);
    // Goes by the record's switch and not by the group, so the plain container follows the record
    // too.
    setAllEnable(m_detection);
    OnBnClickedCheckCh01();
}

// Runs on the user's click on the group and directly from initPage and showForm.
// applySensitivityRule is called last so that its decision on the sensitivity is the one that
// stands.
void PirDetetion::setAllEnable(bool on)
{
    enableLinkageAndZone(on);
    for (QWidget *w : {static_cast<QWidget *>(m_sensitivityLabel), static_cast<QWidget *>(m_selectAll),
                       static_cast<QWidget *>(m_clear)})
        w->setEnabled(on);
    applySensitivityRule(on);
}

bool PirDetetion::detectionOn() const
{
    // The plain container has no switch: the record's switch decides.
    return m_detectionGroup ? m_detectionGroup->isChecked() : m_detection;
}







// Copies the shown channel's settings within m_records to the channels ticked in the copy dialog;
// fields that belong to the target are put back after each copy.
void PirDetetion::clickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    const QList<int> chosen = ChannelParams::takeCopyChoice(this, m_copyWidget);
    // Stores the form into its record first, without loading, so that edits just made are part of
    // the copy.
    OnSelectChange(m_current, true, false);
    const int current = ChannelParams::entryChannel(m_channels);
    if (current >= 0 && current < m_records.size()) {
        // Held by value, so writing to other entries of m_records below cannot disturb the source.
        const QByteArray source = m_records.at(current);
        constexpr int from = pr::Sensitivity;
        for (int j : chosen) {
            // Skips the source itself, numbers outside the list and records too short for the
            // offsets used below.
            if (j == current || j < 0 || j >= m_records.size() || m_records.at(j).size() < pr::kSize)
                continue;
            QByteArray &to = m_records[j];
            // Taken before the replace, since the target's own bytes are needed again right after
            // it.
            const QByteArray own = to;
            // Takes over everything from the sensitivity byte to the end of the record; the bytes
            // in front of it stay the target's.
            to.replace(from, pr::kSize - from, source.mid(from, pr::kSize - from));
            // Each channel keeps its own recording channels, its grid size and whether it has
            // PIR at all.
            to.replace(pr::RecordMask, 4, own.mid(pr::RecordMask, 4));
            to.replace(pr::RecordMaskHigh, 4, own.mid(pr::RecordMaskHigh, 4));
            to[pr::GridRows] = own.at(pr::GridRows);
            to[pr::GridColumns] = own.at(pr::GridColumns);
            to[pr::Available] = own.at(pr::Available);
            // A channel whose grid differs in both dimensions keeps its own area and
            // sensitivity: the source's cells mean nothing on it.
            if (deviceKind == kIpRecorderKind && uint8_t(own.at(pr::GridRows)) != m_rows
                && uint8_t(own.at(pr::GridColumns)) != m_columns) {
                // The shown channel's m_rows and m_columns stand for the source's grid in this
                // test. Device kinds other than this recorder take the area over without it.
                to.replace(pr::Area, pr::AreaWidth, own.mid(pr::Area, pr::AreaWidth));
                to[pr::Sensitivity] = own.at(pr::Sensitivity);
            }
        }
    }
    // Also reached when the shown entry has no record, so the dialog closes either way.
    m_copyWidget->close();
}










bool PirDetetion::rectanglesEditable() const
{
    // Rectangles are drawn with the mouse only where the record holds rectangles (in a grid
    // they would be written over the cells), and in the shared-sensitivity size only on
    // recorders.
    if (!m_zone->isEnabled() || m_form != AreaForm::Rectangles)
        return false;
    // A row count of kRectGrid is the size with a sensitivity for each rectangle; what remains at
    // this point is the shared size.
    return deviceKind == kIpRecorderKind || m_rows == mo::kRectGrid;
}

// store and load are separate so that a caller such as the copy can save the form without showing
// anything anew.
void PirDetetion::OnSelectChange(int entry, bool store, bool load)
{
    exchangeChannel(entry, store, load);
}

QWidget *PirDetetion::channelSensitivity() const
{
    // Gives the base the single list, not one of the four rectangle lists.
    return m_sensitivity;
}

int PirDetetion::previewDecidingChannel(int channel) const
{
    // With no channel to show, channel 0 decides whether the video column stays.
    return qMax(0, channel);
}

void PirDetetion::doPreview()
{
    // QuietMode leaves before a preview is started.
    if (m_mode == QuietMode) {
        return;
    }
    startZonePreview();
}

// storeForm does not write rectangles, so a deletion has to reach the record here or saving would
// bring them back. An entry without a record yields null and is skipped.
void PirDetetion::zoneButtonEdited(bool rectanglesDeleted)
{
    // Rectangles live in the record as they change; the buttons report no edit of their own.
    if (rectanglesDeleted)
        if (QByteArray *r = recordOfEntry(m_current))
            m_area.storeRects(*r);
}
