/*
 * Keeps one raw settings record per channel and edits them one at a time in a shared form.
 * readParam fills m_records and shows the chosen channel; showChannel moves a record into the
 * widgets, storeChannel moves the widgets back, and writeParam sends the records. m_shown names
 * the channel whose values the form holds, which differs from the channel box during a change, so
 * the form is stored before another record is shown. Mouse events on the picture area reach the
 * page's handlers through eventFilter, and the preview calls back into drawOverlay to paint the
 * rules.
 */
#include "olderrulepage.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/session/zksubsystemhooks.h"
#include "remoteconfig/alarm/alarmfields.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/channelmask.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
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

namespace OlderGeometry {
// Scales a device coordinate to the picture area and cuts the fraction: 355 of 704 on an area 370
// wide is 186.58 and gives 186. kUnset is passed through unscaled, so an unset point stays unset.
int toArea(int device, int areaExtent, int deviceExtent)
{
    return device == kUnset ? kUnset : int(double(device) * areaExtent / deviceExtent);
}

// Cuts the fraction as well, so a round trip may end lower than it began: 355 of 704 becomes 186
// of 370 and comes back as 353.
int toDevice(int area, int areaExtent, int deviceExtent)
{
    return area == kUnset ? kUnset : int(double(area) * deviceExtent / areaExtent);
}

// Adding 0.5 before the cut rounds values of 0 and above to the nearest whole number: 186.58 gives
// 187 here. Use it together with toDeviceRounded, not with the cutting pair.
int toAreaRounded(int device, int areaExtent, int deviceExtent)
{
    return device == kUnset ? kUnset : int(double(device) * areaExtent / deviceExtent + 0.5);
}

int toDeviceRounded(int area, int areaExtent, int deviceExtent)
{
    return area == kUnset ? kUnset : int(double(area) * deviceExtent / areaExtent + 0.5);
}
} // namespace OlderGeometry

namespace {
constexpr int kGroupText = 1494;
constexpr int kChannelText = 1489;
constexpr int kCopyText = 1490;
constexpr int kAlarmText = 1480;
constexpr int kOlderRulePageRulesText = 1481;
constexpr int kOlderRulePageClearText = 427;
constexpr int kOlderRulePageOutputsText = 1473;
// In the order of the record's bytes: box i is stored at kFlags + i. The grid shows the boxes in
// another order.
constexpr int kFlagTexts[4] = {1469, 1475, 1476, 1472};
constexpr int kOlderRulePageOffText = 1493;
constexpr int kOlderRulePageOnText = 1494;
constexpr int kOlderRulePageAlarmOutputsByte = 169;
const char kOlderRulePageStripSheet[] = ":checked {background-color: rgb(0, 147, 220);}";

ComboBox *sizedBox(QWidget *parent)
{
    auto *b = new ComboBox(parent);
    b->setFixedSize(128, 23);
    return b;
}

uint8_t ruleByte(const QByteArray &r, int offset)
{
    return ChannelParams::byteAt(r, offset);
}

// Gives 0 when the four bytes don't lie wholly within the record. The copy avoids an unaligned
// read.
uint32_t ruleWord(const QByteArray &r, int offset)
{
    uint32_t v = 0;
    if (offset >= 0 && offset + 4 <= r.size())
        std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

// A write that would run past the record is dropped; the record never grows.
void setRuleWord(QByteArray &r, int offset, uint32_t v)
{
    if (offset >= 0 && offset + 4 <= r.size())
        std::memcpy(r.data() + offset, &v, 4);
}
} // namespace

OlderRulePage::OlderRulePage(QWidget *parent, int channelTotal, const Setup &setup)
    : ParamDlg(parent), m_setup(setup), m_channelTotal(channelTotal)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(setup.titleText));
    // All kMaxChannels records exist at full size from the start, so a channel index below that
    // limit and the fixed field offsets are valid even before a read.
    for (int i = 0; i < kMaxChannels; ++i)
        m_records << QByteArray(kItemSize, '\0');
    buildForm();
}

OlderRulePage::~OlderRulePage()
{
    // The draw callback must not outlive the page.
    if (m_preview && m_preview->isPreviewing())
        m_preview->stop(handle);
    // Deleting a null pointer does nothing, so a page whose copy window was never opened needs no
    // check.
    delete m_copy;
}

void OlderRulePage::buildForm()
{
    m_group = new GroupBox(this);
    m_group->setTitle(uiText(kGroupText));
    // A checkable group box disables its children while unchecked, so the channel's switch also
    // locks the form below it.
    m_group->setCheckable(true);

    m_channelLabel = new QLabel(uiText(kChannelText), m_group);
    m_channelLabel->setFixedSize(115, 23);
    m_channelBox = new ZkComboBox(m_group);
    m_channelBox->setFixedSize(135, 23);
    m_copyButton = new QPushButton(uiText(kCopyText), m_group);
    m_copyButton->setFixedSize(180, 23);
    auto *channelRow = new QHBoxLayout;
    channelRow->addSpacing(8);
    channelRow->addWidget(m_channelLabel);
    channelRow->addWidget(m_channelBox);
    channelRow->addSpacing(50);
    channelRow->addWidget(m_copyButton);
    channelRow->addStretch();

    m_alarmButton = new QPushButton(uiText(kAlarmText), m_group);
    m_alarmButton->setFixedSize(100, 23);
    m_ruleButton = new QPushButton(uiText(kOlderRulePageRulesText), m_group);
    m_ruleButton->setFixedSize(100, 23);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addSpacing(5);
    buttonRow->addWidget(m_alarmButton);
    buttonRow->addStretch();
    buttonRow->addWidget(m_ruleButton);
    buttonRow->addSpacing(5);

    m_alarmPanel = new QGroupBox(uiText(kAlarmText), m_group);
    auto *alarm = new QVBoxLayout(m_alarmPanel);
    alarm->setContentsMargins(5, 5, 5, 5);
    alarm->setSpacing(2);
    m_choice1478 = sizedBox(m_alarmPanel);
    auto *row1478 = new QHBoxLayout;
    row1478->addWidget(new QLabel(uiText(1478), m_alarmPanel));
    row1478->addWidget(m_choice1478);
    alarm->addLayout(row1478);
    m_alarmGrid = new QGridLayout;
    m_alarmGrid->setContentsMargins(2, 2, 2, 2);
    m_alarmGrid->setHorizontalSpacing(0);
    m_alarmGrid->setVerticalSpacing(5);
    m_label1477 = new QLabel(uiText(1477), m_alarmPanel);
    m_choice1477 = sizedBox(m_alarmPanel);
    m_alarmGrid->addWidget(m_label1477, 0, 0);
    m_alarmGrid->addWidget(m_choice1477, 0, 1);
    m_choice1470 = sizedBox(m_alarmPanel);
    m_alarmGrid->addWidget(new QLabel(uiText(1470), m_alarmPanel), 1, 0);
    m_alarmGrid->addWidget(m_choice1470, 1, 1);
    m_outputBox = sizedBox(m_alarmPanel);
    m_outputStrip = new RecScheduleBox(m_alarmPanel, 1, false);
    auto *outputRow = new QHBoxLayout;
    outputRow->setContentsMargins(0, 0, 0, 0);
    outputRow->addWidget(m_outputBox);
    outputRow->addWidget(m_outputStrip);
    outputRow->addStretch();
    m_alarmGrid->addWidget(new QLabel(uiText(kOlderRulePageOutputsText), m_alarmPanel), 2, 0);
    m_alarmGrid->addLayout(outputRow, 2, 1);
    for (int i = 0; i < 4; ++i) {
        m_flags[i] = new CheckBox(m_alarmPanel);
        m_flags[i]->setText(uiText(kFlagTexts[i]));
        m_flags[i]->setFixedSize(128, 23);
    }
    m_alarmGrid->addWidget(m_flags[1], 3, 0);
    m_alarmGrid->addWidget(m_flags[2], 3, 1);
    m_alarmGrid->addWidget(m_flags[3], 4, 0);
    // Flag 0 comes last on the form although its byte is first in the record.
    m_alarmGrid->addWidget(m_flags[0], 5, 0);
    alarm->addLayout(m_alarmGrid);
    m_recordStrip = new RecScheduleBox(m_alarmPanel, 1, m_channelTotal > 8);
    alarm->addWidget(m_recordStrip);
    alarm->addStretch();
    for (RecScheduleBox *strip : {m_outputStrip, m_recordStrip}) {
        strip->setStartNumber(1);
        strip->setButtonSize(24, 20);
        strip->hideAllButton();
        strip->setButtonStyleSheet(QString::fromLatin1(kOlderRulePageStripSheet));
    }
    // Whether the strip is hidden is more than looks: showChannel and storeChannel use it to
    // choose between the strip and m_outputBox. initPage settles it.
    m_outputStrip->hide();

    m_rulePanel = new QGroupBox(uiText(kOlderRulePageRulesText), m_group);
    auto *rules = new QVBoxLayout(m_rulePanel);
    rules->setContentsMargins(5, 5, 5, 5);
    rules->setSpacing(0);
    m_ruleGrid = new QGridLayout;
    m_ruleGrid->setContentsMargins(0, 0, 0, 0);
    m_ruleGrid->setHorizontalSpacing(0);
    m_ruleGrid->setVerticalSpacing(10);
    rules->addLayout(m_ruleGrid);
    rules->addStretch();
    // The two panels share one place in the left column; the alarm panel is the one shown first.
    m_rulePanel->hide();

    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    left->addSpacing(2);
    left->addLayout(buttonRow);
    left->addSpacing(5);
    left->addWidget(m_alarmPanel);
    left->addWidget(m_rulePanel);

    m_area = new QWidget(m_group);
    m_area->setFixedSize(kAreaWidth, kAreaHeight);
    m_area->setAutoFillBackground(true);
    QPalette palette = m_area->palette();
    palette.setColor(QPalette::Window, QColor(100, 100, 100));
    palette.setColor(QPalette::WindowText, Qt::black);
    m_area->setPalette(palette);
    // Without tracking, move events arrive just while a button is held, so mouseMoved needs no
    // button state.
    m_area->setMouseTracking(false);
    // The area is a plain widget, so its mouse events are picked up in this page's eventFilter.
    m_area->installEventFilter(this);
    m_preview = std::make_unique<PagePreview>(m_area);
    m_clearButton = new QPushButton(uiText(kOlderRulePageClearText), m_group);
    m_clearButton->setFixedSize(128, 23);
    auto *clearRow = new QHBoxLayout;
    clearRow->addStretch();
    clearRow->addWidget(m_clearButton);
    clearRow->addStretch();
    auto *video = new QVBoxLayout;
    video->setContentsMargins(0, 0, 0, 0);
    video->setSpacing(5);
    video->addSpacing(2);
    video->addWidget(m_area);
    video->addLayout(clearRow);
    video->addStretch();

    auto *body = new QHBoxLayout;
    body->setContentsMargins(5, 5, 5, 5);
    body->setSpacing(15);
    body->addLayout(left);
    body->addLayout(video);
    body->addSpacing(15);

    auto *main = new QVBoxLayout(m_group);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(3);
    main->addSpacing(1);
    main->addLayout(channelRow);
    main->addLayout(body);
    main->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(15);
    page->addWidget(m_group);
    page->addStretch();

    // The channel row sits in the switch's group but does not follow it: a channel whose function
    // is off can be left for another one, and copied.
    connect(m_group, &QGroupBox::toggled, this, [this] {
        // The group box has already set its children's state when it emits toggled, so enabling
        // these three here has the last word.
        for (QWidget *w : {static_cast<QWidget *>(m_channelLabel), static_cast<QWidget *>(m_channelBox),
                           static_cast<QWidget *>(m_copyButton)})
            w->setEnabled(true);
    });
    connect(m_channelBox, &QComboBox::currentIndexChanged, this, &OlderRulePage::OnComboChannelChanged);
    connect(m_copyButton, &QPushButton::clicked, this, &OlderRulePage::OnClickBtnCopy);
    connect(m_alarmButton, &QPushButton::clicked, this, &OlderRulePage::OnClickBtnAlarmSet);
    connect(m_ruleButton, &QPushButton::clicked, this, &OlderRulePage::OnClickBtnRuleSet);
    connect(m_clearButton, &QPushButton::clicked, this, &OlderRulePage::OnClickBtnClear);
    // clicked comes from the user's own action; the setChecked calls in showChannel don't raise
    // it.
    connect(m_flags[0], &QCheckBox::clicked, this, &OlderRulePage::OnChkRecordStatusChange);
}

void OlderRulePage::initPage()
{
    const RemoteDeviceBlock *b = deviceBlock();
    const int announced = b ? b->info.byte(kOlderRulePageAlarmOutputsByte) : 0;
    // The record has four output bytes; a device with more outputs offers those four.
    m_outputs = AlarmFields::outputCount(announced, kOutputRoom);
    // With 0 or 1 announced outputs an off/on box is enough; from 2 on there is one button per
    // output.
    if (announced > 1) {
        m_outputStrip->layoutButtons(m_outputs);
        m_outputBox->hide();
        m_outputStrip->show();
    } else {
        AlarmFields::fillTexts(m_outputBox, {kOlderRulePageOffText, kOlderRulePageOnText});
        m_outputBox->setCurrentIndex(0);
        m_outputBox->show();
        m_outputStrip->hide();
    }
    const int channels = listChannelCount();
    // The record keeps its channels in one 32-bit word, so no more than 32 buttons can be stored;
    // at least one is laid out.
    m_recordStrip->layoutButtons(qMax(1, qMin(channels, 32)));
    m_areaSize = m_area->size();
    const int divisorByte = b ? b->info.byte(ParamDlg::kChannelDivisor) : 0;
    // A divisor of 0 counts as 1, which also avoids a division by zero below. With 16 channels and
    // a divisor of 2 the list offers 1 to 8.
    const int divisor = divisorByte == 0 ? 1 : divisorByte;
    {
        // Filling the box would otherwise run OnComboChannelChanged, which stores and shows
        // records and starts a preview.
        const QSignalBlocker quiet(m_channelBox);
        m_channelBox->clear();
        for (int n = 1; n <= channels / divisor; ++n)
            m_channelBox->addItem(uiText(ParamDlg::kChannelText) + QString::number(n));
        m_channelBox->setCurrentIndex(m_channelBox->count() > 0 ? 0 : -1);
    }
    AlarmFields::fillTexts(m_choice1477, {1492, 1507, 1508, 1510, 1511});
    const bool camera = deviceKind == 4;
    // The record's byte is used as a position in the list, so its meaning depends on the list
    // chosen here: a 1 for choice 1478 is text 1507 in the reduced list and 1508 in the full one.
    const bool reduced = camera && m_setup.paramType == 568;
    if (reduced) {
        AlarmFields::fillTexts(m_choice1478, {1505, 1507, 1508, 1509});
        AlarmFields::fillTexts(m_choice1470, {1505, 1507, 1508, 1509});
    } else {
        AlarmFields::fillTexts(m_choice1478, {1507, 1508, 1510, 1511});
        AlarmFields::fillTexts(m_choice1470, {1509, 1512, 1513, 1515});
    }
    for (ComboBox *box : {m_choice1477, m_choice1478, m_choice1470})
        box->setCurrentIndex(0);
    // Runs after the channel list, the area size and the choices are in place, so the rule setup
    // can build on them.
    initRules();
    m_rulePanel->hide();
    m_alarmPanel->show();
}

int OlderRulePage::readParam()
{
    if (!handle)
        return 1;
    // Lets the first edit after this read be reported again.
    m_changePosted = false;
    // A shorter answer than last time would otherwise leave old settings in the records behind it.
    for (QByteArray &r : m_records)
        r.fill('\0');
    const int total = deviceBlock() ? deviceBlock()->info.totalChannels() : channelCount;
    m_count = RemoteConfig::clampCount(total, kMaxChannels);
    if (total > kMaxChannels)
        qCDebug(lcRemoteConfig) << metaObject()->className() << "device announces" << total << "channels; the page holds" << kMaxChannels;
    QList<QByteArray> list;
    const int rc = ChannelParams::queryList(handle, m_setup.paramType, kItemSize, m_count, false, &list);
    if (rc != 0) {
        // The records are all zero at this point, so the form is locked instead of being filled
        // from them.
        setEnabled(false);
        return rc;
    }
    // A short answer: only the records delivered are held and written back.
    m_count = qMin(m_count, int(list.size()));
    for (int i = 0; i < m_count; ++i)
        m_records[i] = list.at(i);
    // Applies until a channel has been shown; later reads keep the user's choice. The signal is
    // blocked because showChannel is called just below.
    if (m_shown < 0 && m_channelBox->count() > 0) {
        const QSignalBlocker quiet(m_channelBox);
        m_channelBox->setCurrentIndex(0);
    }
    RemoteConfig::FormFill fill;
    showChannel();
    fill.done();
    startPreview();
    setEnabled(true);
    return 0;
}

void OlderRulePage::showChannel()
{
    // With no usable channel the form and m_shown stay as they were.
    const int c = m_channelBox->currentIndex();
    if (c < 0 || c >= m_count)
        return;
    const QByteArray &r = m_records.at(c);
    // The channel's own switch: the shown channel's byte, so a save keeps the function where it is.
    m_group->setChecked(ruleByte(r, kSwitchByte) != 0);
    RemoteConfig::setListIndex(m_choice1477, ruleByte(r, kChoice1477));
    RemoteConfig::setListIndex(m_choice1478, ruleByte(r, kChoice1478));
    RemoteConfig::setListIndex(m_choice1470, ruleByte(r, kChoice1470));
    // isHidden reports the strip's own hide state. Visibility would not do, since it is also false
    // while the page or the alarm panel is not shown.
    if (m_outputStrip->isHidden())
        RemoteConfig::setListIndex(m_outputBox, ruleByte(r, kOutputs));
    else
        m_outputStrip->setCheckedMask(AlarmFields::outputMask(r, kOutputs, m_outputs));
    m_flags[0]->setChecked(ruleByte(r, kFlags) != 0);
    // The strip takes a wide channel mask, but the record has room for its first 32 bits; the rest
    // stay zero.
    ZKChannelMask mask{};
    mask[0] = ruleWord(r, kRecordMask);
    m_recordStrip->setCheckedBits(mask.data());
    for (int i = 1; i < 4; ++i)
        m_flags[i]->setChecked(ruleByte(r, kFlags + i) != 0);
    showRules(r);
    // Set last, once the form really holds this channel. storeChannel writes to m_shown and not to
    // the box's channel.
    m_shown = c;
}

// Moves the form into the record of the channel it was filled from. With exclusive set, the switch
// of all other held channels is cleared, so at most one channel has the function on.
void OlderRulePage::storeChannel(bool exclusive)
{
    if (m_shown < 0 || m_shown >= m_count)
        return;
    // With channels 0 and 1 on and channel 1 shown, channel 0 is turned off and channel 1 takes
    // the state of the group's check box.
    if (exclusive)
        for (int c = 0; c < m_count; ++c)
            if (c != m_shown)
                m_records[c][kSwitchByte] = 0;
    QByteArray &r = m_records[m_shown];
    r[kSwitchByte] = char(m_group->isChecked() ? 1 : 0);
    ChannelParams::setByte(r, kChoice1477, RemoteConfig::listByte(m_choice1477, ruleByte(r, kChoice1477)));
    ChannelParams::setByte(r, kChoice1478, RemoteConfig::listByte(m_choice1478, ruleByte(r, kChoice1478)));
    ChannelParams::setByte(r, kChoice1470, RemoteConfig::listByte(m_choice1470, ruleByte(r, kChoice1470)));
    if (m_outputStrip->isHidden())
        ChannelParams::setByte(r, kOutputs, RemoteConfig::listByte(m_outputBox, ruleByte(r, kOutputs)));
    else
        AlarmFields::setOutputBytes(r, kOutputs, m_outputs, m_outputStrip->checkedBits()[0]);
    // Channels beyond the 32nd have no place in the record; just the first word of the mask is
    // written.
    setRuleWord(r, kRecordMask, m_recordStrip->checkedBits()[0]);
    for (int i = 0; i < 4; ++i)
        r[kFlags + i] = char(m_flags[i]->isChecked() ? 1 : 0);
    // The rules go into the same record, so one store covers the whole form.
    storeRules(r);
}

int OlderRulePage::writeParam()
{
    // Nothing read: nothing of the device's to send back.
    if (!handle || m_count == 0)
        return 1;
    // Asked before the form is stored, so a refused save leaves the records as they were.
    const QString refusal = saveRefusal();
    // The message heading is the page title up to its first colon.
    if (!refusal.isEmpty())
        return RemoteConfig::refuseSave(this, infoLabel()->text().split(QLatin1Char(':')).value(0), refusal, nullptr);
    // A save is exclusive, unlike a channel change or a copy: it is here that the other channels'
    // switches are cleared.
    storeChannel(true);
    ChannelParams::Records out;
    // Sends the records the device delivered and leaves out the zeroed ones behind them.
    out.items = m_records.mid(0, m_count);
    const int rc = ChannelParams::send(handle, m_setup.paramType, out);
    // Cleared whether or not the send worked, so the next edit is reported again.
    m_changePosted = false;
    return rc;
}

void OlderRulePage::startPreview()
{
    // A running preview is kept, even if the box has moved on; changing the channel therefore
    // needs stopPreview first.
    if (!handle || m_preview->isPreviewing())
        return;
    const int channel = m_channelBox->currentIndex();
    if (channel < 0)
        return;
    // The page is handed over as user data and comes back in drawCallback. The flag is set just
    // when the preview really started.
    if (m_preview->start(handle, this, channel, previewStream(channel), &OlderRulePage::drawCallback, this))
        classPreviewFlag().store(true);
}

void OlderRulePage::stopPreview()
{
    if (!handle || !m_preview->isPreviewing())
        return;
    m_preview->stop(handle);
    classPreviewFlag().store(false);
}

// A static function, as the preview takes a plain function pointer; user is the page given in
// startPreview. A call without painter or page draws nothing.
void OlderRulePage::drawCallback(void *painter, int, int, void *user, int, int)
{
    if (painter && user)
        static_cast<OlderRulePage *>(user)->drawOverlay(*static_cast<QPainter *>(painter));
}

void OlderRulePage::drawOverlay(QPainter &painter)
{
    if (m_preview->isPreviewing())
        paintRules(painter);
}

// Posts one event for a run of edits: dragging a rule calls this many times, but m_changePosted
// holds further events back until the next read or save. Posting also lets the mouse handler
// finish before the edit is handled.
void OlderRulePage::reportChange()
{
    if (m_changePosted)
        return;
    m_changePosted = true;
    QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
}

void OlderRulePage::repaint()
{
    if (m_preview->isPreviewing())
        m_preview->repaint(handle);
}

void OlderRulePage::toast(const QString &text) const
{
    subsystemHooks()->toast(text);
}

bool OlderRulePage::editingOn() const
{
    return editArmed && m_group->isChecked();
}

bool OlderRulePage::eventFilter(QObject *watched, QEvent *event)
{
    // While editing is off, mouse events on the area go the base class's way and change no rule.
    if (watched != m_area || !editingOn())
        return ParamDlg::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePressed(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::MouseMove:
        mouseMoved(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        mouseReleased(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    default:
        break;
    }
    // The event is not consumed, so the area still gets it after the page's handler.
    return false;
}

void OlderRulePage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, m_setup.pageIndex);
}

// The box already shows the new channel while the form still holds the old one, so the old one is
// stored through m_shown before showChannel replaces it.
void OlderRulePage::OnComboChannelChanged(int index)
{
    if (index < 0)
        return;
    // Must come first, since startPreview does nothing while a preview runs and the old channel's
    // picture would stay.
    stopPreview();
    RemoteConfig::FormFill fill;
    // Not exclusive: moving between channels must not turn the function off on the others.
    storeChannel(false);
    showChannel();
    fill.done();
    startPreview();
}

void OlderRulePage::OnClickBtnCopy()
{
    const int channels = m_count;
    if (channels == 0)
        return;
    m_copy = ChannelParams::openCopy(m_copy, m_copyButton, channels, ~uint64_t(0), m_channelBox->currentIndex());
    // Opens the window with its top left corner at the button's top right corner.
    m_copy->move(m_copyButton->mapToGlobal(QPoint(m_copyButton->width(), 0)));
    connect(m_copy->okButton, &QPushButton::clicked, this, &OlderRulePage::OnClickCopyButtonOk);
}

void OlderRulePage::OnClickCopyButtonOk()
{
    if (!m_copy)
        return;
    QList<int> targets;
    // Bounded by the window's channels, the records held and the size of the box array, whichever
    // is smallest.
    for (int i = 0; i < qMin(qMin(m_copy->channelCount, m_count), int(CopyWidget::kMaxBoxes)); ++i) {
        QCheckBox *box = m_copy->channelBoxes[size_t(i)];
        // The shown channel is the source and is never its own target.
        if (box && box->isChecked() && i != m_shown)
            targets << i;
    }
    // Posted directly, so a copy is announced even when reportChange has already posted an earlier
    // edit.
    if (!targets.isEmpty())
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    // Brings the record up to date first, so the copy includes edits that so far exist just in the
    // form.
    storeChannel(false);
    if (m_shown >= 0 && m_shown < m_count) {
        const QByteArray &source = m_records.at(m_shown);
        for (int t : std::as_const(targets)) {
            // Everything from the switch on, except the target's own record channels.
            QByteArray &target = m_records[t];
            // The block copied next covers these four bytes too, so the target's own value is
            // saved here and put back afterwards.
            const QByteArray ownMask = target.mid(kRecordMask, 4);
            // Bytes below kCopyFirst stay the target's own. Old and new parts have the same
            // length, so the record keeps its size.
            target.replace(kCopyFirst, kItemSize - kCopyFirst, source.mid(kCopyFirst, kItemSize - kCopyFirst));
            target.replace(kRecordMask, 4, ownMask);
        }
    }
    m_copy->close();
}

void OlderRulePage::OnClickBtnAlarmSet()
{
    m_rulePanel->hide();
    m_alarmPanel->show();
}

void OlderRulePage::OnClickBtnRuleSet()
{
    m_alarmPanel->hide();
    m_rulePanel->show();
}

void OlderRulePage::OnChkRecordStatusChange()
{
    // Affects the strip's use, not its content: its checked outputs stay, and storeChannel still
    // writes them while it is disabled.
    m_outputStrip->setEnabled(m_flags[0]->isChecked());
}
