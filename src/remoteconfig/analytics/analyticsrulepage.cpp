/*
 * Common form of the rule pages: m_records holds one device record per channel, and the widgets
 * and m_overlay show one of them at a time. After initPage has filled the boxes, readParam fetches
 * the records and loadRecordToUi shows one; saveUiToRecord is the way back, on a channel change
 * and before writeParam sends. Rule points live in m_overlay in video-area pixels: m_editor works
 * on them from the mouse events, and the preview's draw callback paints them. m_shownChannel names
 * the record the form belongs to, so the form must be stored before it moves on. The Layout
 * supplies the offsets, texts and indexes that differ between pages.
 */
#include "analyticsrulepage.h"

#include "analyticsgeometry.h"

#include "remoteconfig/analyticsfunctions.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/fieldcheck.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/recschedulebox.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevicemessages.h"
#include "device/session/zksubsystemhooks.h"
#include "net/zknet.h"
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

#include <cstring>

namespace {
using namespace AnalyticsGeometry;

// The k...Text values are entry numbers for uiText, not offsets into a record.
constexpr int kAnalyticsRulePageChannelText = 1489;
constexpr int kSwitchText = 1428;
constexpr int kLinkageText = 1480;
constexpr int kRulesText = 1481;
constexpr int kClearText = 427;
constexpr int kDeleteText = 1272;
constexpr int kOutputOptionText = 1478;
constexpr int kLinkChoice1Text = 1477;
constexpr int kLinkChoice2Text = 1470;
constexpr int kOutputsText = 1473;
constexpr int kRecordText = 1469;
constexpr int kMailText = 1475;
constexpr int kUploadText = 1476;
constexpr int kPopupText = 1472;
constexpr int kSensitivityText = 348;
constexpr int kRuleOptionText = 1424;
constexpr int kRuleNumberText = 1429;
constexpr int kRuleSwitchText = 1430;
constexpr int kCodeText = 1431;
constexpr int kOffText = 1493;
constexpr int kOnText = 1494;
// Unlike its neighbours, this is a byte offset in the device information record; initPage reads
// the number of alarm outputs from it.
constexpr int kAlarmOutputsByte = 169;
constexpr int kSwitchedOffText = 4400;
constexpr int kOutsideText = 4401;
const char kStripSheet[] = ":checked {background-color: rgb(0, 147, 220);}";

// These messages are literals and do not go through uiText. kBadShape serves both the drawing
// toast and the refused save.
const QString kBadShape = QStringLiteral("Error position! Couldn't save!");
const QString kQueryFailed = QStringLiteral("Query Intelligence Param Failed !");
const QString kDetectionConflict = QStringLiteral("Save Failed Please Close PD/FD/CC Intelligence !");
const QString kRuleConflict = QStringLiteral("Save Failed Please Close PID/LCD/SOD Intelligence !");

QLabel *ruleLabel(int text, QWidget *parent)
{
    auto *label = new QLabel(uiText(text), parent);
    label->setFixedSize(115, 23);
    return label;
}

ComboBox *box(QWidget *parent, int width = 128)
{
    auto *b = new ComboBox(parent);
    b->setFixedSize(width, 23);
    return b;
}

// Signals are blocked because clearing and filling would otherwise run the page's slots, which
// change rule state or store the form. An empty list leaves the box without a selection.
void fillTexts(QComboBox *b, const QList<int> &texts)
{
    const QSignalBlocker blocker(b);
    b->clear();
    for (int t : texts)
        b->addItem(uiText(t));
    b->setCurrentIndex(0);
}

void fillWords(QComboBox *b, const QStringList &words)
{
    const QSignalBlocker blocker(b);
    b->clear();
    b->addItems(words);
    b->setCurrentIndex(0);
}

// Copies four bytes in host byte order, which needs no alignment of the offset. A range that does
// not fit the record gives 0.
uint32_t u32(const QByteArray &r, int at)
{
    uint32_t v = 0;
    if (at >= 0 && at + 4 <= r.size())
        std::memcpy(&v, r.constData() + at, 4);
    return v;
}

// Counterpart of u32: a range that does not fit is skipped, so the record never grows.
void setU32(QByteArray &r, int at, uint32_t v)
{
    if (at >= 0 && at + 4 <= r.size())
        std::memcpy(r.data() + at, &v, 4);
}

// The last index is included, so callers pass the end minus one. Copying stops at the end of the
// shorter record.
void copyRange(QByteArray &to, const QByteArray &from, int first, int last)
{
    for (int i = first; i <= last && i < to.size() && i < from.size(); ++i)
        to[i] = from.at(i);
}
} // namespace

AnalyticsRulePage::AnalyticsRulePage(QWidget *parent, int channelCount, const Layout &layout, RuleOverlay::Style style)
    : ParamDlg(parent), m_layout(layout), m_overlay(style), m_editor(m_overlay, QSize(kAreaWidth, kAreaHeight)),
      m_channelCountHint(channelCount)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(layout.titleText));
    // Full-size zero records exist from the start, so indexing by channel and offset works before
    // the first read.
    for (int i = 0; i < kMaxChannels; ++i)
        m_records << QByteArray(layout.itemSize, '\0');
    buildForm();
}

AnalyticsRulePage::~AnalyticsRulePage()
{
    // The dialog stops the previews before its pages go; this keeps the draw callback from
    // outliving the page whatever the order.
    if (m_preview && m_preview->isPreviewing())
        m_preview->stop(handle);
}

// Creates the widgets with empty boxes. Their entries, and the choice of what is hidden for a
// given device, follow in initPage.
void AnalyticsRulePage::buildForm()
{
    m_mainGroup = new GroupBox(this);
    m_mainGroup->setCheckable(false);

    m_channelLabel = ruleLabel(kAnalyticsRulePageChannelText, m_mainGroup);
    m_channelBox = new ZkComboBox(m_mainGroup);
    m_channelBox->setFixedSize(135, 23);
    auto *channelRow = new QHBoxLayout;
    channelRow->addSpacing(8);
    channelRow->addWidget(m_channelLabel);
    channelRow->addWidget(m_channelBox);
    channelRow->addStretch();

    auto *switchLabel = ruleLabel(kSwitchText, m_mainGroup);
    m_switchBox = box(m_mainGroup, 135);
    auto *switchRow = new QHBoxLayout;
    switchRow->addSpacing(8);
    switchRow->addWidget(switchLabel);
    switchRow->addWidget(m_switchBox);
    switchRow->addStretch();

    // Left column: the two panel buttons and the panel shown.
    m_linkageButton = new QPushButton(uiText(kLinkageText), m_mainGroup);
    m_linkageButton->setFixedSize(100, 23);
    m_ruleButton = new QPushButton(uiText(kRulesText), m_mainGroup);
    m_ruleButton->setFixedSize(100, 23);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addSpacing(5);
    buttonRow->addWidget(m_linkageButton);
    buttonRow->addStretch();
    buttonRow->addWidget(m_ruleButton);
    buttonRow->addSpacing(5);

    m_linkagePanel = new QGroupBox(uiText(kLinkageText), m_mainGroup);
    auto *linkage = new QVBoxLayout(m_linkagePanel);
    linkage->setContentsMargins(5, 5, 5, 5);
    linkage->setSpacing(2);
    auto *optionGrid = new QGridLayout;
    m_outputOptionLabel = new QLabel(uiText(kOutputOptionText), m_linkagePanel);
    m_outputOption = box(m_linkagePanel);
    optionGrid->addWidget(m_outputOptionLabel, 0, 0);
    optionGrid->addWidget(m_outputOption, 0, 1);
    linkage->addLayout(optionGrid);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(5);
    m_linkChoice1Label = new QLabel(uiText(kLinkChoice1Text), m_linkagePanel);
    m_linkChoice1 = box(m_linkagePanel);
    grid->addWidget(m_linkChoice1Label, 0, 0);
    grid->addWidget(m_linkChoice1, 0, 1);
    m_linkChoice2 = box(m_linkagePanel);
    grid->addWidget(new QLabel(uiText(kLinkChoice2Text), m_linkagePanel), 1, 0);
    grid->addWidget(m_linkChoice2, 1, 1);
    m_outputsLabel = new QLabel(uiText(kOutputsText), m_linkagePanel);
    m_singleOutput = box(m_linkagePanel);
    m_outputStrip = new RecScheduleBox(m_linkagePanel, 1, false);
    // The on/off box and the button strip share this cell; initPage shows one of them according to
    // the number of outputs.
    m_outputRow = new QHBoxLayout;
    m_outputRow->setContentsMargins(0, 0, 0, 0);
    m_outputRow->addWidget(m_singleOutput);
    m_outputRow->addWidget(m_outputStrip);
    m_outputRow->addStretch();
    grid->addWidget(m_outputsLabel, 2, 0);
    grid->addLayout(m_outputRow, 2, 1);
    // The array order is the byte order from kLinkFlags in the record: record, mail, upload,
    // popup. The grid places them differently, so an index here must not be changed to suit the
    // layout.
    const int flagTexts[4] = {kRecordText, kMailText, kUploadText, kPopupText};
    for (int i = 0; i < 4; ++i) {
        m_linkFlags[i] = new CheckBox(m_linkagePanel);
        m_linkFlags[i]->setText(uiText(flagTexts[i]));
    }
    grid->addWidget(m_linkFlags[1], 3, 0);
    grid->addWidget(m_linkFlags[2], 3, 1);
    grid->addWidget(m_linkFlags[3], 4, 0);
    grid->addWidget(m_linkFlags[0], 5, 0);
    m_sensitivity = box(m_linkagePanel);
    grid->addWidget(new QLabel(uiText(kSensitivityText), m_linkagePanel), 6, 0);
    grid->addWidget(m_sensitivity, 6, 1);
    m_ruleOption = box(m_linkagePanel);
    grid->addWidget(new QLabel(uiText(kRuleOptionText), m_linkagePanel), 7, 0);
    grid->addWidget(m_ruleOption, 7, 1);
    linkage->addLayout(grid);
    // The device's channel list is not consulted yet, so the constructor's hint is used; initPage
    // lays out the real number of buttons.
    m_channelStrip = new RecScheduleBox(m_linkagePanel, 1, m_channelCountHint > 8);
    linkage->addWidget(m_channelStrip);
    linkage->addStretch();
    for (RecScheduleBox *strip : {m_outputStrip, m_channelStrip}) {
        strip->setStartNumber(1);
        strip->setButtonSize(24, 20);
        strip->hideAllButton();
        strip->setButtonStyleSheet(QString::fromLatin1(kStripSheet));
    }
    m_outputStrip->hide();

    m_rulePanel = new QGroupBox(uiText(kRulesText), m_mainGroup);
    auto *rules = new QVBoxLayout(m_rulePanel);
    rules->setContentsMargins(5, 5, 5, 5);
    rules->setSpacing(0);
    auto *ruleGrid = new QGridLayout;
    ruleGrid->setHorizontalSpacing(0);
    ruleGrid->setVerticalSpacing(10);
    m_ruleNumber = box(m_rulePanel);
    m_ruleSwitch = box(m_rulePanel);
    m_codeBox = box(m_rulePanel);
    ruleGrid->addWidget(new QLabel(uiText(kRuleNumberText), m_rulePanel), 0, 0);
    ruleGrid->addWidget(m_ruleNumber, 0, 1);
    ruleGrid->addWidget(new QLabel(uiText(kRuleSwitchText), m_rulePanel), 1, 0);
    ruleGrid->addWidget(m_ruleSwitch, 1, 1);
    ruleGrid->addWidget(new QLabel(uiText(kCodeText), m_rulePanel), 2, 0);
    ruleGrid->addWidget(m_codeBox, 2, 1);
    rules->addLayout(ruleGrid);
    rules->addStretch();
    m_rulePanel->hide();

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addSpacing(2);
    left->addLayout(buttonRow);
    left->addSpacing(5);
    left->addWidget(m_linkagePanel);
    left->addWidget(m_rulePanel);

    // Video column: the live picture and the two rule buttons under it.
    m_area = new QWidget(m_mainGroup);
    m_area->setFixedSize(kAreaWidth, kAreaHeight);
    // Without tracking, move events arrive only while a button is held; with it, the editor also
    // sees the pointer between clicks.
    m_area->setMouseTracking(true);
    m_area->installEventFilter(this);
    m_preview = std::make_unique<PagePreview>(m_area);
    m_clearButton = new QPushButton(uiText(kClearText), m_mainGroup);
    m_clearButton->setFixedSize(128, 23);
    m_deleteButton = new QPushButton(uiText(kDeleteText), m_mainGroup);
    m_deleteButton->setFixedSize(128, 23);
    auto *underRow = new QHBoxLayout;
    underRow->addStretch();
    underRow->addWidget(m_clearButton);
    underRow->addSpacing(50);
    underRow->addWidget(m_deleteButton);
    underRow->addStretch();
    auto *video = new QVBoxLayout;
    video->setSpacing(5);
    video->addSpacing(2);
    video->addWidget(m_area);
    video->addLayout(underRow);
    video->addStretch();

    auto *body = new QHBoxLayout;
    body->setContentsMargins(5, 5, 5, 5);
    body->setSpacing(15);
    body->addLayout(left);
    body->addLayout(video);
    body->addSpacing(15);

    auto *main = new QVBoxLayout(m_mainGroup);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(3);
    main->addSpacing(1);
    main->addLayout(channelRow);
    main->addLayout(switchRow);
    main->addLayout(body);
    main->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(15);
    page->addWidget(m_mainGroup);
    page->addStretch();

    // The connections come last, when the widgets used by the slots exist. currentIndexChanged
    // also fires for changes made by code, hence the signal blockers elsewhere.
    connect(m_channelBox, &QComboBox::currentIndexChanged, this, &AnalyticsRulePage::OnComboChannelChanged);
    connect(m_ruleNumber, &QComboBox::currentIndexChanged, this, &AnalyticsRulePage::OnComboRuleNumberChanged);
    connect(m_ruleSwitch, &QComboBox::currentIndexChanged, this, &AnalyticsRulePage::OnComboRuleSwitchChanged);
    connect(m_codeBox, &QComboBox::currentIndexChanged, this, &AnalyticsRulePage::OnComboRuleTypeChanged);
    connect(m_switchBox, &QComboBox::currentIndexChanged, this, &AnalyticsRulePage::OnGroupEnableStatuseChange);
    // The page's own signal shares the switch box's slot, so loadRecordToUi can set the editing
    // state even when the box keeps its index.
    connect(this, &AnalyticsRulePage::SetChannelEnableStatuse, this, &AnalyticsRulePage::OnGroupEnableStatuseChange);
    connect(m_clearButton, &QPushButton::clicked, this, &AnalyticsRulePage::OnClickBtnClear);
    connect(m_deleteButton, &QPushButton::clicked, this, &AnalyticsRulePage::OnClickBtnDelete);
    connect(m_linkageButton, &QPushButton::clicked, this, &AnalyticsRulePage::OnClickBtnAlarmSet);
    connect(m_ruleButton, &QPushButton::clicked, this, &AnalyticsRulePage::OnClickBtnRuleSet);
    connect(m_linkFlags[0], &QCheckBox::clicked, this, &AnalyticsRulePage::OnChkRecordStatusChange);
}

void AnalyticsRulePage::fillCodeBox()
{
    // The position is the two-bit code kept per rule: 0, 1 and 2. Code 3 has no entry here.
    fillWords(m_codeBox, {QStringLiteral("A->B"), QStringLiteral("B->A"), QStringLiteral("A<-->B")});
}

void AnalyticsRulePage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    m_outputs = block ? block->info.byte(kAlarmOutputsByte) : 0;
    // Two or more outputs use the strip. With one or none the on/off box is prepared, and with
    // none it is hidden again further down.
    if (m_outputs > 1) {
        // The record has a byte for the first four outputs only: more are not offered.
        m_outputStrip->layoutButtons(qMin(m_outputs, kMaxAlarmOutputs));
        m_singleOutput->hide();
        m_outputStrip->show();
    } else {
        fillTexts(m_singleOutput, {kOffText, kOnText});
        m_singleOutput->show();
        m_outputStrip->hide();
    }
    // At least one button is laid out, even when the list reports no channel.
    m_channelStrip->layoutButtons(qMax(1, listChannelCount()));
    m_areaSize = m_area->size();
    {
        // Unblocked, the selection would run OnComboChannelChanged, which stores the form and
        // starts a preview before a record has been read.
        const QSignalBlocker blocker(m_channelBox);
        m_channelBox->clear();
        fillFunctionChannelComboBox(m_channelBox, m_layout.function);
        // This count is the page's test for support: at 0, readParam disables the form and loads
        // nothing into it.
        m_supported = m_channelBox->count();
        m_channelBox->setCurrentIndex(m_supported > 0 ? 0 : -1);
    }
    // The slot that normally updates this flag was blocked above, so it is set by hand.
    m_hasChannel.store(m_channelBox->currentIndex() >= 0);
    fillTexts(m_switchBox, {kOffText, kOnText});
    fillTexts(m_linkChoice1, {1492, 1507, 1508, 1510, 1511});
    // A camera offers different entries in these boxes from a recorder, so the same position can
    // stand for another text.
    const bool camera = deviceKind == kCameraKind;
    fillTexts(m_outputOption, camera ? QList<int>{1505, 1507, 1508, 1509} : QList<int>{1507, 1508, 1510, 1511});
    if (m_outputs == 0) {
        m_outputOptionLabel->hide();
        m_outputOption->hide();
        m_outputsLabel->hide();
        m_singleOutput->hide();
    }
    fillTexts(m_linkChoice2, camera ? QList<int>{1505, 1507, 1508, 1509} : QList<int>{1509, 1512, 1513, 1515});
    fillWords(m_sensitivity, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    fillTexts(m_ruleOption, {1819, 1426});
    {
        const QSignalBlocker blocker(m_ruleNumber);
        m_ruleNumber->clear();
        m_ruleNumber->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    }
    // Index 1 first, so the first read's switch to rule 1 runs the rule slot.
    m_ruleNumber->setCurrentIndex(1);
    fillTexts(m_ruleSwitch, {kOffText, kOnText});
    fillCodeBox();
    m_rulePanel->hide();
    m_linkagePanel->show();
    // The hidden channel box still holds the selection that loading and the preview use.
    if (camera) {
        m_channelLabel->hide();
        m_channelBox->hide();
        m_linkChoice1Label->hide();
        m_linkChoice1->hide();
        m_linkFlags[3]->hide();
        m_linkFlags[1]->hide();
        m_channelStrip->hide();
    }
}

// Returns 0 on success, 1 without a handle, the query's own code when it fails, and the layout's
// noSupportResult when no channel offers the function.
int AnalyticsRulePage::readParam()
{
    if (!handle)
        return 1;
    m_changeReported = false;
    m_editedChannels = 0;
    // Clearing first means a failed query does not leave the settings of an earlier read behind.
    for (QByteArray &r : m_records)
        r.fill('\0');
    const int total = deviceBlock() ? deviceBlock()->info.totalChannels() : 0;
    m_count = RemoteConfig::clampCount(total, kMaxChannels);
    if (total > kMaxChannels)
        qCDebug(lcRemoteConfig) << metaObject()->className() << "device announces" << total << "channels; the page holds" << kMaxChannels;
    QList<QByteArray> list;
    const int rc = ChannelParams::queryList(handle, m_layout.paramType, m_layout.itemSize, m_count, false, &list);
    // On failure the page is disabled and the form is not loaded.
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    // A short answer: the page holds and writes back only the channels delivered.
    m_count = qMin(m_count, int(list.size()));
    for (int i = 0; i < m_count; ++i)
        m_records[i] = list.at(i);
    if (m_shownChannel == -1)
        m_shownChannel = 0;
    // Mouse edits and the change reports of the clear and delete buttons wait for this flag.
    editArmed = true;
    setEnabled(true);
    // The page itself stays enabled and only the main group is greyed; no record is shown and no
    // preview starts.
    if (m_supported == 0) {
        toast(m_layout.noSupportText);
        m_mainGroup->setEnabled(false);
        return m_layout.noSupportResult;
    }
    m_mainGroup->setEnabled(true);
    // The rules are loaded before the preview starts, so its first draw call finds this channel's
    // rules in the overlay.
    loadRecordToUi();
    startPreview();
    return 0;
}

// Copies settings of the channel that holds the analysis over those of the given channel. This
// changes the record itself and not just the display, so a later save sends the copied values.
// Both indexes must be valid.
void AnalyticsRulePage::adoptAnalysisChannelSettings(int channel, int analysis)
{
    QByteArray &to = m_records[channel];
    const QByteArray &from = m_records.at(analysis);
    // The range ends one byte before the channel mask, since copyRange includes its last index.
    copyRange(to, from, kLinkChoice1, kChannelMask - 1);
    copyRange(to, from, kLinkFlags, 28);
    // The tail is cut at the record's end: an offset plus size past itemSize stops at the last
    // byte. A tail size of 0 means there is none.
    if (m_layout.tailSize > 0)
        copyRange(to, from, m_layout.tailOffset, qMin(m_layout.tailOffset + m_layout.tailSize, m_layout.itemSize) - 1);
    toast(QStringLiteral("CH") + QString::number(analysis + 1) + QStringLiteral(" already used  Intelligent Analysis !"));
}

void AnalyticsRulePage::showAlarmOutputs(const QByteArray &r)
{
    if (m_outputs <= 1) {
        ChannelParams::showEntry(m_singleOutput, ChannelParams::byteAt(r, kAlarmOutputs));
        return;
    }
    // The record has one byte per output and the strip wants one bit: bytes 1, 0, 1, 0 become mask
    // 5. Any value but 0 counts as on.
    uint32_t mask = 0;
    for (int i = 0; i < qMin(m_outputs, kMaxAlarmOutputs); ++i)
        if (ChannelParams::byteAt(r, kAlarmOutputs + i))
            mask |= 1u << i;
    m_outputStrip->setCheckedMask(mask);
}

// Reverse of showAlarmOutputs: mask 5 is written as 1, 0, 1, 0. Bytes of outputs the device lacks
// keep what was read.
void AnalyticsRulePage::storeAlarmOutputs(QByteArray &r) const
{
    if (m_outputs <= 1) {
        ChannelParams::setEntry(r, kAlarmOutputs, m_singleOutput);
        return;
    }
    const uint32_t bits = m_outputStrip->checkedBits()[0];
    // Only the first four outputs have a byte; the channel mask follows them.
    for (int i = 0; i < qMin(m_outputs, kMaxAlarmOutputs); ++i)
        r[kAlarmOutputs + i] = char((bits >> i) & 1u);
}

void AnalyticsRulePage::loadRecordToUi()
{
    const int ch = ChannelParams::entryChannel(m_channelBox);
    // With no selection, or a channel the device did not deliver, the form stays as it is.
    if (ch < 0 || ch >= m_count)
        return;
    RemoteConfig::FormFill fill;
    // The byte is read as signed, so 255 becomes -1, meaning no analysis channel. A negative
    // offset in the layout says the page's record has no such byte, with the same result.
    m_analysisChannel = m_layout.aiChannelOffset >= 0 ? int(int8_t(ChannelParams::byteAt(m_records.at(ch), m_layout.aiChannelOffset))) : -1;
    // The analysis belongs to another channel, and this one is not an IP channel. The form then
    // shows that channel's settings and is locked below.
    const bool foreignAnalysis = m_analysisChannel != -1 && m_analysisChannel != ch && !isIpChannel(ch);
    if (foreignAnalysis && m_analysisChannel >= 0 && m_analysisChannel < m_count)
        adoptAnalysisChannelSettings(ch, m_analysisChannel);
    // Fetched after the adoption above, which rewrites this record; the form has to show the
    // result.
    const QByteArray &r = m_records.at(ch);
    m_switchBox->setEnabled(true);
    ChannelParams::showEntry(m_linkChoice1, ChannelParams::byteAt(r, kLinkChoice1));
    ChannelParams::showEntry(m_outputOption, ChannelParams::byteAt(r, kOutputOption));
    ChannelParams::showEntry(m_linkChoice2, ChannelParams::byteAt(r, kLinkChoice2));
    ChannelParams::showEntry(m_sensitivity, ChannelParams::byteAt(r, m_layout.sensitivityOffset));
    ChannelParams::showEntry(m_ruleOption, ChannelParams::byteAt(r, m_layout.ruleOptionOffset));
    for (int i = 0; i < 4; ++i)
        m_linkFlags[i]->setChecked(ChannelParams::byteAt(r, kLinkFlags + i) != 0);
    m_channelStrip->setCheckedMask(u32(r, kChannelMask));
    // One bit per rule: bit 0 is the switch of the first rule. The rule slots edit this copy, and
    // saveUiToRecord puts it back into the record.
    m_ruleSwitches = ChannelParams::byteAt(r, kRuleSwitches);
    const int on = ChannelParams::byteAt(r, kSwitchByte) ? 1 : 0;
    m_switchBox->setCurrentIndex(on);
    if (foreignAnalysis) {
        // Sent after the box has been set, because setting it may already have run the same slot
        // with the record's own state. Here the function counts as off whatever the record says.
        emit SetChannelEnableStatuse(0);
        m_switchBox->setEnabled(false);
    } else {
        emit SetChannelEnableStatuse(on);
    }
    showAlarmOutputs(r);
    const uint8_t codes = m_layout.codesOffset >= 0 ? ChannelParams::byteAt(r, m_layout.codesOffset) : 0;
    // showRules only adds bits to complete, so those of the previous channel must be cleared
    // first.
    m_overlay.withPoints([&](RuleOverlay::State &s) {
        s.complete = 0;
        s.codes = codes;
    });
    // The flag spans the whole record, so several moved corners still give one message.
    m_outsidePointsSeen = false;
    showRules(r);
    if (m_outsidePointsSeen)
        toast(uiText(kOutsideText));
    // From here on the form belongs to ch. Until now the old value told saveUiToRecord where to
    // store the previous form.
    m_shownChannel = ch;
    // Selecting the index already selected emits no signal, so the slot is called directly; the
    // rule's switch, code and editor state need refreshing for the new record either way.
    if (m_ruleNumber->currentIndex() != 0)
        m_ruleNumber->setCurrentIndex(0);
    else
        OnComboRuleNumberChanged(0);
    {
        // Showing the first rule's code must not run the slot that writes it back into the
        // overlay.
        const QSignalBlocker blocker(m_codeBox);
        ChannelParams::showEntry(m_codeBox, m_overlay.snapshot().codes & 3); // as showRules left them; no entry: kept
    }
    m_ruleSwitch->setCurrentIndex(m_ruleSwitches & 1);
    // Clicks start a new rule unless the chosen rule was loaded whole.
    m_editor.recordShown(drawingRule());
    fill.done();
}

void AnalyticsRulePage::showRules(const QByteArray &r)
{
    m_overlay.withPoints([&](RuleOverlay::State &s) {
        for (int rule = 0; rule < RuleOverlay::kRules; ++rule) {
            // A rule takes 16 bytes: four corners of two 16-bit values, x before y. The third
            // corner of the second rule starts at pointsOffset + 16 + 8.
            const int at = m_layout.pointsOffset + 16 * rule;
            QPoint corner[4];
            for (int k = 0; k < 4; ++k) {
                corner[k] = QPoint(ChannelParams::shortAt(r, at + 4 * k), ChannelParams::shortAt(r, at + 4 * k + 2));
                // An unset corner is left alone. A set one such as (720, 100) becomes (703, 100).
                if (isSet(corner[k]) && !inDeviceSpace(corner[k])) {
                    // A device value past the picture is moved onto its edge and said so.
                    corner[k] = clampToDeviceSpace(corner[k]);
                    noteOutsidePoint();
                }
            }
            RuleOverlay::Rule &target = s.points[size_t(rule)];
            target = {};
            // The first two corners decide whether the rule exists; the other two are then taken
            // as they are. Otherwise the slot stays empty and its complete bit stays clear.
            if (isSet(corner[0]) && isSet(corner[1])) {
                for (int k = 0; k < 4; ++k)
                    target[size_t(k)] = toArea(corner[k], m_areaSize);
                s.complete |= uint8_t(1u << rule);
            }
        }
    });
}

// Counterpart of showRules, turning area pixels back into device units. A rule at (0, 0) is
// written as zeros, which the next load reads as no rule.
void AnalyticsRulePage::storeRules(QByteArray &r)
{
    const RuleOverlay::State s = m_overlay.snapshot();
    for (int rule = 0; rule < RuleOverlay::kRules; ++rule) {
        const RuleOverlay::Rule &p = s.points[size_t(rule)];
        // A negative fourth corner keeps the rule from being written, so the record retains its
        // earlier points.
        if (p[3].x() < 0 || p[3].y() < 0)
            continue;
        const int at = m_layout.pointsOffset + 16 * rule;
        for (int k = 0; k < 4; ++k) {
            const QPoint d = toDevice(p[size_t(k)], m_areaSize);
            ChannelParams::setShort(r, at + 4 * k, d.x());
            ChannelParams::setShort(r, at + 4 * k + 2, d.y());
        }
    }
}

// Moves the form into the record of m_shownChannel, without sending it. With exclusive set, the
// switches of the other channels are cleared, so at most this channel is on; a change of channel
// passes false and leaves them alone.
void AnalyticsRulePage::saveUiToRecord(bool exclusive)
{
    if (m_shownChannel < 0 || m_shownChannel >= m_count)
        return;
    if (exclusive)
        for (int c = 0; c < m_count; ++c)
            if (c != m_shownChannel)
                m_records[c][kSwitchByte] = 0;
    QByteArray &r = m_records[m_shownChannel];
    // A device's own "on" value (2 .. 255) stays as read until the operator switches.
    const bool on = m_switchBox->currentIndex() > 0;
    if (on != (ChannelParams::byteAt(r, kSwitchByte) != 0))
        r[kSwitchByte] = char(on ? 1 : 0);
    ChannelParams::setEntry(r, kLinkChoice1, m_linkChoice1);
    ChannelParams::setEntry(r, kOutputOption, m_outputOption);
    ChannelParams::setEntry(r, kLinkChoice2, m_linkChoice2);
    ChannelParams::setEntry(r, m_layout.ruleOptionOffset, m_ruleOption);
    ChannelParams::setEntry(r, m_layout.sensitivityOffset, m_sensitivity);
    storeAlarmOutputs(r);
    setU32(r, kChannelMask, m_channelStrip->checkedBits()[0]);
    for (int i = 0; i < 4; ++i)
        r[kLinkFlags + i] = char(m_linkFlags[i]->isChecked() ? 1 : 0);
    // With no rule selected this is -1, and the switches and codes are stored as last held.
    const int rule = drawingRule();
    uint8_t codes = m_overlay.withPoints([](RuleOverlay::State &s) { return s.codes; });
    if (rule >= 0) {
        // An index of -1 matches neither branch, so a box without a selection leaves the bit
        // unchanged.
        if (m_ruleSwitch->currentIndex() > 0)
            m_ruleSwitches |= uint8_t(1u << rule);
        else if (m_ruleSwitch->currentIndex() == 0)
            m_ruleSwitches &= uint8_t(~(1u << rule));
        if (m_codeBox->currentIndex() >= 0) {
            // Each rule owns two bits. Setting code 2 for rule 1 when codes is 1 clears mask 12
            // and adds 8, giving 9; rule 0 keeps its code 1.
            codes = uint8_t((codes & ~(3u << (2 * rule))) | (uint32_t(m_codeBox->currentIndex() & 3) << (2 * rule)));
            m_overlay.withPoints([codes](RuleOverlay::State &s) { s.codes = codes; });
        }
    }
    r[kRuleSwitches] = char(m_ruleSwitches);
    // Layouts without a code byte carry a negative offset and skip this write.
    if (m_layout.codesOffset >= 0)
        r[m_layout.codesOffset] = char(codes);
    storeRules(r);
    // One bit per channel; the 64-bit one keeps the shift valid for channels above 31.
    m_editedChannels |= uint64_t(1) << m_shownChannel;
}

// Checks the shown channel from the overlay, where its latest edits are. A rule not marked
// complete is passed over, so one still being drawn does not block saving.
bool AnalyticsRulePage::rulesValid() const
{
    const RuleOverlay::State s = m_overlay.snapshot();
    for (int rule = 0; rule < RuleOverlay::kRules; ++rule) {
        const RuleOverlay::Rule &p = s.points[size_t(rule)];
        if ((s.complete & (1u << rule)) && !isRuleShapeValid(p[0], p[1], p[2], p[3]))
            return false;
    }
    return true;
}

// Returns the zero-based index of the first channel not shown whose stored rules fail the shape
// test, or -1.
int AnalyticsRulePage::channelWithBadRule() const
{
    for (int c = 0; c < m_count; ++c) {
        // The shown channel's record may be older than the form; rulesValid tests the form
        // instead.
        if (c == m_shownChannel)
            continue;
        const QByteArray &r = m_records.at(c);
        for (int rule = 0; rule < RuleOverlay::kRules; ++rule) {
            const int at = m_layout.pointsOffset + 16 * rule;
            QPoint corner[4];
            // Corners are clamped as showRules does, so the verdict matches the shape the operator
            // would see. The record is not changed.
            for (int k = 0; k < 4; ++k)
                corner[k] = clampToDeviceSpace(QPoint(ChannelParams::shortAt(r, at + 4 * k), ChannelParams::shortAt(r, at + 4 * k + 2)));
            // A rule counts once its first two corners are set, as the form shows it.
            if (isSet(corner[0]) && isSet(corner[1]) && !isRuleShapeValid(corner[0], corner[1], corner[2], corner[3]))
                return c;
        }
    }
    return -1;
}

// Checks the shapes first, then stores the form, looks for conflicting functions and sends. A
// refusal returns before anything is sent.
int AnalyticsRulePage::writeParam()
{
    if (!handle)
        return 1;
    if (!rulesValid()) {
        m_lastRefusal = kBadShape;
        return refuseSave(m_lastRefusal);
    }
    // A channel left with a crossed or concave rule would be sent all the same.
    const int bad = channelWithBadRule();
    if (bad >= 0) {
        m_lastRefusal = RemoteConfig::namedMessage(QStringLiteral("CH") + QString::number(bad + 1), kBadShape);
        return refuseSave(m_lastRefusal);
    }
    // Collected before saveUiToRecord(true), which clears these switches; afterwards the names
    // could not be found.
    QStringList switchedOff;
    for (int c = 0; c < m_count; ++c)
        if (c != m_shownChannel && ChannelParams::byteAt(m_records.at(c), kSwitchByte))
            switchedOff << QStringLiteral("CH") + QString::number(c + 1);
    // Has to come before the conflict check, which reads the switch bytes from the records.
    saveUiToRecord(true);
    const RemoteDeviceBlock *block = deviceBlock();
    const auto *info = block ? reinterpret_cast<const ZKDeviceInfo *>(block->info.data()) : nullptr;
    if (info && QZKAdapterHasIpChannels(info)) {
        // The conflict check compares against channelFunctions, so they are queried again just
        // before it. If that fails, nothing is sent.
        if (!queryChannelFunctionInfo()) {
            toast(kQueryFailed);
            return 1;
        }
        const int analog = block->info.byte(ZKDevInfoRecord::kAnalogChannels);
        const int c = Analytics::conflictingChannel(m_layout.function, m_records, kSwitchByte, channelFunctions, analog,
                                                    m_count);
        if (c >= 0) {
            // The message names the opposing group: a page of the rule group is stopped by a
            // detection function, and the other way round.
            m_lastRefusal = Analytics::groupOf(m_layout.function) == Analytics::kRuleGroup ? kDetectionConflict : kRuleConflict;
            return refuseSave(m_lastRefusal);
        }
    }
    ChannelParams::Records out;
    // Records beyond m_count are empty placeholders and are not sent.
    out.items = m_records.mid(0, m_count);
    const int rc = ChannelParams::send(handle, m_layout.paramType, out);
    // Lets the next edit post a new change event.
    m_changeReported = false;
    // The operator is told which other channels lost their switch, for example "CH2, CH3", once
    // the device has accepted the records.
    if (rc == 0 && !switchedOff.isEmpty())
        toast(uiText(kSwitchedOffText).arg(switchedOff.join(QStringLiteral(", "))));
    return rc;
}

// Goes by the switch box rather than the record, so a switch not yet saved counts. Returns -1 when
// the function is off or no channel supports it.
int AnalyticsRulePage::pendingSwitchChannel() const
{
    if (m_shownChannel < 0 || m_supported == 0 || m_switchBox->currentIndex() <= 0)
        return -1;
    return m_shownChannel;
}

// Returns 0 on each path: a preview that cannot start is not reported as an error.
int AnalyticsRulePage::startPreview()
{
    if (!handle || m_preview->isPreviewing())
        return 0;
    // No preview without a channel the page handles.
    const int channel = ChannelParams::entryChannel(m_channelBox);
    if (channel < 0)
        return 0;
    const RemoteDeviceBlock *block = deviceBlock();
    const uint8_t byte244 = block ? block->info.byte(ZKDevInfoRecord::kAnalogNibble) : 0;
    const PagePreview::StreamChoice choice = PagePreview::channelStream(deviceKind, byte244, channelStates, channel);
    // The page passes itself as the user pointer that drawCallback casts back, so the preview must
    // end before the page does. The class flag is raised only on a successful start.
    if (m_preview->start(handle, this, channel, choice, &AnalyticsRulePage::drawCallback, this))
        classPreviewFlag().store(true);
    return 0;
}

void AnalyticsRulePage::stopPreview()
{
    // A page whose preview is not running leaves the class flag untouched.
    if (!handle || !m_preview->isPreviewing())
        return;
    m_preview->stop(handle);
    classPreviewFlag().store(false);
}

bool AnalyticsRulePage::isPreviewing() const
{
    return m_preview->isPreviewing();
}

// Static entry point that finds its page through the user pointer; the sizes passed along are not
// needed.
void AnalyticsRulePage::drawCallback(void *painter, int, int, void *user, int, int)
{
    if (painter && user)
        static_cast<AnalyticsRulePage *>(user)->drawOverlay(*static_cast<QPainter *>(painter));
}

void AnalyticsRulePage::drawOverlay(QPainter &painter)
{
    // A draw call arriving after the stop paints nothing.
    if (!m_preview->isPreviewing())
        return;
    m_overlay.paint(painter);
    paintExtras(painter);
}

// Zero-based number of the chosen rule, or -1. Callers that use it as a shift count must test for
// -1 first.
int AnalyticsRulePage::drawingRule() const
{
    const int r = m_ruleNumber->currentIndex();
    return r >= 0 && r < RuleOverlay::kRules ? r : -1;
}

void AnalyticsRulePage::toast(const QString &text) const
{
    subsystemHooks()->toast(text);
}

int AnalyticsRulePage::refuseSave(const QString &text)
{
    // The caption is the title up to its first colon, or the whole title when it has none.
    return RemoteConfig::refuseSave(this, infoLabel()->text().split(QLatin1Char(':')).value(0), text, nullptr);
}

// Posts one event for a run of edits; readParam and writeParam rearm it. Posting lets the current
// mouse or button handler finish before customEvent runs, and the event queue takes ownership of
// the event.
void AnalyticsRulePage::reportChange()
{
    if (m_changeReported)
        return;
    m_changeReported = true;
    QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
}

// Goes to the preview because the rules are painted in its draw callback, not in this widget's
// paint event.
void AnalyticsRulePage::repaint()
{
    m_preview->repaint(handle);
}

// Common end of a press and a move: the editor reports what happened, and the page redraws, flags
// the change or shows the message.
void AnalyticsRulePage::apply(const QuadRuleEditor::Outcome &outcome)
{
    if (outcome.repaint)
        repaint();
    if (outcome.changed)
        reportChange();
    if (outcome.badShape)
        toast(kBadShape);
}

void AnalyticsRulePage::mousePressed(QPoint at)
{
    apply(m_editor.press(at, drawingRule()));
}

void AnalyticsRulePage::mouseMoved(QPoint at, Qt::MouseButtons)
{
    apply(m_editor.move(at, drawingRule()));
}

void AnalyticsRulePage::mouseReleased(QPoint)
{
    m_editor.release();
}

void AnalyticsRulePage::clearRules()
{
    m_editor.clearAll();
}

void AnalyticsRulePage::deleteSelectedRule()
{
    m_editor.deleteSelected(drawingRule());
}

bool AnalyticsRulePage::eventFilter(QObject *watched, QEvent *event)
{
    // The rules of a channel whose function is off are shown but not edited.
    if (watched != m_area || !editArmed || !m_functionOn)
        return ParamDlg::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Positions are relative to m_area, the same pixels the overlay's points use, so they need
        // no conversion.
        mousePressed(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        mouseMoved(mouse->position().toPoint(), mouse->buttons());
        break;
    }
    case QEvent::MouseButtonRelease:
        mouseReleased(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    default:
        break;
    }
    // The event is watched but not consumed; the video area still receives it.
    return false;
}

void AnalyticsRulePage::customEvent(QEvent *event)
{
    // Repaint requests of devices that do not call the draw function are not acted on.
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, m_layout.pageIndex);
}

void AnalyticsRulePage::OnComboChannelChanged(int index)
{
    m_hasChannel.store(index >= 0);
    if (index < 0)
        return;
    // The order matters: startPreview does nothing while a preview runs, so the old one is stopped
    // first, and the form must be stored while m_shownChannel still names the old channel.
    stopPreview();
    saveUiToRecord(false);
    loadRecordToUi();
    startPreview();
}

void AnalyticsRulePage::OnComboRuleNumberChanged(int rule)
{
    if (rule < 0)
        return;
    {
        // Blocked because the value is only being shown. The slot would also have set the code
        // box's enabled state, which is therefore done below.
        const QSignalBlocker blocker(m_ruleSwitch);
        m_ruleSwitch->setCurrentIndex((m_ruleSwitches >> rule) & 1);
    }
    m_codeBox->setEnabled(m_ruleSwitch->currentIndex() != 0);
    const uint8_t codes = m_overlay.withPoints([](RuleOverlay::State &s) { return s.codes; });
    {
        const QSignalBlocker blocker(m_codeBox);
        // With codes 9 and rule 1, the shift gives 2 and the third entry is shown.
        ChannelParams::showEntry(m_codeBox, (codes >> (2 * rule)) & 3);
    }
    m_editor.ruleChosen(rule);
}

// Updates m_ruleSwitches at once, so choosing another rule number does not lose the setting. It
// reaches the record in saveUiToRecord.
void AnalyticsRulePage::OnComboRuleSwitchChanged(int index)
{
    if (index < 0)
        return;
    m_codeBox->setEnabled(index != 0);
    const int rule = drawingRule();
    if (rule < 0)
        return;
    const uint8_t next = index ? uint8_t(m_ruleSwitches | (1u << rule)) : uint8_t(m_ruleSwitches & ~(1u << rule));
    m_ruleSwitches = next;
}

void AnalyticsRulePage::OnComboRuleTypeChanged(int code)
{
    const int rule = drawingRule();
    if (code < 0 || rule < 0)
        return;
    m_overlay.withPoints([&](RuleOverlay::State &s) {
        // Clears the rule's two bits before setting them; masking the code with 3 protects the
        // neighbouring rules. The fourth rule uses bits 6 and 7, the top of the byte.
        s.codes = uint8_t((s.codes & ~(3u << (2 * rule))) | (uint32_t(code & 3) << (2 * rule)));
    });
}

void AnalyticsRulePage::OnClickBtnClear()
{
    // Empties the rules in the overlay; the record follows when the form is next stored.
    clearRules();
    if (editArmed)
        reportChange();
}

void AnalyticsRulePage::OnClickBtnDelete()
{
    // Read before the deletion, which can change the selection, so that a click with nothing
    // selected is not reported as a change.
    const bool had = m_overlay.selected() >= 0;
    deleteSelectedRule();
    if (had && editArmed)
        reportChange();
}

// The two panels take turns in the left column, so showing one goes with hiding the other.
void AnalyticsRulePage::OnClickBtnAlarmSet()
{
    m_rulePanel->hide();
    m_linkagePanel->show();
}

void AnalyticsRulePage::OnClickBtnRuleSet()
{
    m_linkagePanel->hide();
    m_rulePanel->show();
}

void AnalyticsRulePage::OnChkRecordStatusChange()
{
    // Entry 0 is the record flag: the output strip can be used only while it is ticked.
    m_outputStrip->setEnabled(m_linkFlags[0]->isChecked());
}

// Reached from the switch box and from SetChannelEnableStatuse, often with the same state twice;
// the repeat returns early.
void AnalyticsRulePage::OnGroupEnableStatuseChange(int state)
{
    const bool on = state != 0;
    if (m_functionOn == on)
        return;
    // eventFilter reads this flag too, so drawing with the mouse is locked together with the
    // buttons and panels.
    m_functionOn = on;
    // The channel box stays usable: the operator picks another channel whatever this one does.
    for (QWidget *w : {static_cast<QWidget *>(m_linkageButton), static_cast<QWidget *>(m_ruleButton),
                       static_cast<QWidget *>(m_linkagePanel), static_cast<QWidget *>(m_rulePanel),
                       static_cast<QWidget *>(m_clearButton), static_cast<QWidget *>(m_deleteButton)})
        w->setEnabled(on);
}
