/*
 * Edits a recorder's weekly hour masks in memory and sends them back to the device. initPage()
 * fills the lists for the device, load() fetches the records, and showChannelDay() and showDay()
 * copy one day of one record into the widgets. storeShownDay() goes the other way, and runs before
 * the view moves, before a copy and before sending, so that edits on screen reach m_records.
 * m_shownMode, m_shownChannel and m_shownDay tell which part of the records the widgets stand for,
 * so they may change only after the old day is stored.
 */
#include "schedulepage.h"

#include "common/uitexttable.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kSchedulePageTextPage = 677;
constexpr int kTextMode = 678;
constexpr int kTextGroup = 679;
constexpr int kTextWeekday = 680;
constexpr int kTextAll = 682;
// In strip order. Number 682, absent from the run, is the text of the button that the strips label
// with kTextAll.
constexpr int kTextCaptions[] = {681, 683, 684};
constexpr int kTextValueA = 685;
constexpr int kTextValueB = 686;
constexpr int kTextModes[] = {687, 688};
constexpr int kTextValueAItems[] = {689, 690};
// Text 689 serves both boxes: it is the first entry of value A and the second of value B.
constexpr int kTextValueBItems[] = {691, 689};
constexpr int kSchedulePageTextChannelLabel = 1489;
constexpr int kSchedulePageTextFirstDay = 1532;
// This and the next constant are byte offsets in the device information, not text numbers.
constexpr int kAnalogNibble = 244;
constexpr int kAnalogChannels = 245;
// Indexed by strip number, like kStripSheets and kMaskOffsets, so the three arrays must keep the
// same order.
const QColor kSwatchColours[] = {QColor(0, 170, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
const char *const kStripSheets[] = {":checked {background-color: green;}", ":checked {background-color:  rgb(255, 255, 0);}",
                                    ":checked {background-color: rgb(255, 0, 0);}"};
constexpr char kNarrowButtons[] = " QPushButton {padding: 0px;}";
// Start of each strip's masks in the first mode: strip 1 on weekday 3 uses the integer at 40 + 4 *
// 3 = 52.
constexpr int kMaskOffsets[] = {SchedulePage::kFirstMasks, SchedulePage::kSecondMasks, SchedulePage::kThirdMasks};

// The fixed height of 23 equals that of the boxes and buttons set beside these labels, which keeps
// the rows even.
QLabel *scheduleLabel(const QString &text, QWidget *parent, int w = 100)
{
    auto *l = new QLabel(text, parent);
    l->setFixedSize(w, 23);
    return l;
}

uint32_t maskAt(const QByteArray &r, int offset)
{
    return uint32_t(ChannelParams::intAt(r, offset));
}

} // namespace

// Builds the widgets once. The channel, mode and value boxes stay empty until initPage(), because
// their use depends on the device.
SchedulePage::SchedulePage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kSchedulePageTextPage));

    m_modeLabel = scheduleLabel(uiText(kTextMode), this);
    m_modeBox = new ComboBox(this);
    m_modeBox->setObjectName(QStringLiteral("modeBox"));
    m_modeBox->setFixedSize(140, 23);
    auto *channelLabel = scheduleLabel(uiText(kSchedulePageTextChannelLabel), this);
    m_channelBox = new ZkComboBox(this);
    m_channelBox->setObjectName(QStringLiteral("channelBox"));
    m_channelBox->setFixedSize(140, 23);
    m_copyButton = new QPushButton(uiText(ChannelParams::kCopyText), this);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setFixedSize(180, 23);

    m_group = new QGroupBox(uiText(kTextGroup), this);
    auto *weekdayLabel = scheduleLabel(uiText(kTextWeekday), m_group);
    m_weekdayBox = new ZkComboBox(m_group);
    m_weekdayBox->setObjectName(QStringLiteral("weekdayBox"));
    m_weekdayBox->setFixedSize(140, 23);
    // Weekday texts are consecutive, 1532 to 1538. The item index doubles as the day number in the
    // record offsets, so the order of the items must not change.
    for (int d = 0; d < kDays; ++d)
        m_weekdayBox->addItem(uiText(kSchedulePageTextFirstDay + d));
    m_weekCopyButton = new QPushButton(uiText(ChannelParams::kCopyText), m_group);
    m_weekCopyButton->setObjectName(QStringLiteral("weekCopyButton"));
    m_weekCopyButton->setFixedSize(180, 23);

    auto *groupLayout = new QVBoxLayout(m_group);
    groupLayout->setSpacing(0);
    groupLayout->addSpacing(20);
    auto *weekdayRow = new QHBoxLayout;
    weekdayRow->setSpacing(0);
    weekdayRow->addSpacing(45);
    weekdayRow->addWidget(weekdayLabel);
    weekdayRow->addWidget(m_weekdayBox);
    weekdayRow->addSpacing(40);
    weekdayRow->addWidget(m_weekCopyButton);
    weekdayRow->addStretch();
    groupLayout->addLayout(weekdayRow);
    // Swatch, caption and strip share the index i, which lets switchWidgets() and initPage() show
    // or hide the three together.
    for (int i = 0; i < 3; ++i) {
        auto *swatch = new QLabel(m_group);
        swatch->setFixedSize(35, 20);
        swatch->setAutoFillBackground(true);
        QPalette palette = swatch->palette();
        palette.setColor(QPalette::All, QPalette::Window, kSwatchColours[i]);
        swatch->setPalette(palette);
        // The skin's sheet paints labels over their palette.
        swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(kSwatchColours[i].name()));
        m_swatches[size_t(i)] = swatch;
        m_captions[size_t(i)] = new QLabel(uiText(kTextCaptions[i]), m_group);
        auto *captionRow = new QHBoxLayout;
        captionRow->setSpacing(0);
        captionRow->addSpacing(8);
        captionRow->addWidget(swatch);
        captionRow->addSpacing(4);
        captionRow->addWidget(m_captions[size_t(i)]);
        captionRow->addStretch();
        auto *strip = new RecScheduleBox(m_group, kHours, false);
        strip->setObjectName(QStringLiteral("strip%1").arg(i));
        strip->setButtonSize(24, 23);
        strip->setStartNumber(0);
        strip->layoutButtons(kHours);
        strip->setAllButtonWidth(35);
        strip->setAllButtonText(uiText(kTextAll));
        // The skin pads push buttons wider than an hour button: the numbers need the room.
        strip->setButtonStyleSheet(QString::fromLatin1(kStripSheets[i]) + QLatin1String(kNarrowButtons)
                                   + QLatin1String(i == 1 ? RecScheduleBox::kDarkCheckedText : ""));
        m_strips[size_t(i)] = strip;
        groupLayout->addSpacing(20);
        groupLayout->addLayout(captionRow);
        groupLayout->addSpacing(3);
        groupLayout->addWidget(strip);
    }
    m_valueALabel = new QLabel(uiText(kTextValueA), m_group);
    m_valueA = new ComboBox(m_group);
    m_valueA->setObjectName(QStringLiteral("modeValueA"));
    m_valueA->setFixedSize(140, 23);
    m_valueBLabel = new QLabel(uiText(kTextValueB), m_group);
    m_valueB = new ComboBox(m_group);
    m_valueB->setObjectName(QStringLiteral("modeValueB"));
    m_valueB->setFixedSize(140, 23);
    auto *valueGrid = new QGridLayout;
    valueGrid->setVerticalSpacing(10);
    valueGrid->setHorizontalSpacing(30);
    valueGrid->addWidget(m_valueALabel, 0, 0);
    valueGrid->addWidget(m_valueA, 0, 1);
    valueGrid->addWidget(m_valueBLabel, 1, 0);
    valueGrid->addWidget(m_valueB, 1, 1);
    auto *valueRow = new QHBoxLayout;
    valueRow->addSpacing(10);
    valueRow->addLayout(valueGrid);
    valueRow->addStretch();
    groupLayout->addSpacing(10);
    groupLayout->addLayout(valueRow);
    groupLayout->addSpacing(8);
    groupLayout->addStretch();

    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    modeRow->addSpacing(48);
    modeRow->addWidget(m_modeLabel);
    modeRow->addWidget(m_modeBox);
    modeRow->addStretch();
    auto *channelRow = new QHBoxLayout;
    channelRow->setSpacing(0);
    channelRow->addSpacing(48);
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(m_channelBox);
    channelRow->addSpacing(40);
    channelRow->addWidget(m_copyButton);
    channelRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(infoLabel());
    layout->addSpacing(30);
    layout->addLayout(modeRow);
    layout->addSpacing(10);
    layout->addLayout(channelRow);
    layout->addSpacing(10);
    layout->addWidget(m_group);
    layout->addStretch();

    // The second mode is offered by a record, and none has been read yet, so its widgets start
    // hidden.
    m_modeLabel->hide();
    m_modeBox->hide();
    m_valueALabel->hide();
    m_valueA->hide();
    m_valueBLabel->hide();
    m_valueB->hide();

    // Connected last: adding the first weekday above moves that box from index -1 to 0, which
    // would otherwise run doWeekComboBoxChanged() during construction.
    connect(m_channelBox, &QComboBox::currentIndexChanged, this, &SchedulePage::doChannelComboBoxChanged);
    connect(m_modeBox, &QComboBox::currentIndexChanged, this, &SchedulePage::doModeComboBoxChanged);
    connect(m_weekdayBox, &QComboBox::currentIndexChanged, this, &SchedulePage::doWeekComboBoxChanged);
    connect(m_copyButton, &QPushButton::clicked, this, &SchedulePage::copyWindows);
    connect(m_weekCopyButton, &QPushButton::clicked, this, &SchedulePage::weekCpoyWindows);
}

// The weekday copy window is created without a parent, so Qt's object tree does not delete it. A
// QPointer turns null once its widget is gone, and deleting null does nothing.
SchedulePage::~SchedulePage()
{
    delete m_copy;
    delete m_weekCopy;
}

// Resets the view to channel 0, day 0 and the first mode, and sets the boxes to match. It reads no
// records; load() does that and then shows the day selected here.
void SchedulePage::initPage()
{
    m_shownMode = 0;
    m_shownChannel = 0;
    m_shownDay = 0;
    const RemoteDeviceBlock *block = deviceBlock();
    const int local = block ? block->info.byte(kAnalogChannels) : 0;
    const bool mixed = block && (block->info.byte(kAnalogNibble) & 0x0F) != 0;
    {
        // Clearing and filling the list changes its index. Unblocked, that would run
        // doChannelComboBoxChanged() and store the widgets into a record halfway through the
        // reset.
        const QSignalBlocker blocker(m_channelBox);
        m_channelBox->clear();
        // With byte 245 at 4, a non-zero low half of byte 244 and six channels, the entries
        // numbered 5 and 6 get the suffix. If that half is zero, or there is no device block, none
        // does.
        for (int i = 0; i < listChannelCount(); ++i) {
            QString text = uiText(ParamDlg::kChannelText) + QString::number(i + 1);
            if (i >= local && mixed)
                text += QStringLiteral("-IP");
            m_channelBox->addItem(text, i);
        }
        m_channelBox->setCurrentIndex(m_channelBox->count() > 0 ? 0 : -1);
    }
    // Blocks signals for the same reason: a change of m_modeBox would run doModeComboBoxChanged(),
    // which stores the shown day.
    auto fill = [](QComboBox *box, const auto &texts) {
        const QSignalBlocker blocker(box);
        box->clear();
        for (int text : texts)
            box->addItem(uiText(text));
        box->setCurrentIndex(0);
    };
    fill(m_modeBox, kTextModes);
    fill(m_valueA, kTextValueAItems);
    fill(m_valueB, kTextValueBItems);
    m_modeLabel->hide();
    m_modeBox->hide();
    switchWidgets(0);
    {
        const QSignalBlocker blocker(m_weekdayBox);
        m_weekdayBox->setCurrentIndex(0);
    }
    // The third strip depends on the device alone, not on the mode. Hiding it leaves its masks in
    // the records, and they are still sent.
    const bool alarms = block && block->info.byte(kAlarmInputs) != 0;
    m_swatches[2]->setVisible(alarms);
    m_captions[2]->setVisible(alarms);
    m_strips[2]->setVisible(alarms);
}

// Changes visibility only; the strips keep their masks, so a caller may still store the old mode
// afterwards. Index 2 is left out because initPage() decides on it.
void SchedulePage::switchWidgets(int mode)
{
    const bool second = mode == 1;
    m_swatches[1]->setVisible(!second);
    m_captions[1]->setVisible(!second);
    m_strips[1]->setVisible(!second);
    m_valueALabel->setVisible(second);
    m_valueA->setVisible(second);
    m_valueBLabel->setVisible(second);
    m_valueB->setVisible(second);
}

// The strip's first word holds its hours. Bits above the 24 hour buttons are cut off here and in
// setStripMask(), so a stored 0xFF000001 is shown, and written back, as 0x00000001.
uint32_t SchedulePage::stripMask(int i)
{
    return m_strips[size_t(i)]->checkedBits()[0] & kHourBits;
}

void SchedulePage::setStripMask(int i, uint32_t mask)
{
    m_strips[size_t(i)]->setCheckedMask(mask & kHourBits);
}

// Copies the widgets into one day of a record, using the layout of m_shownMode. That must still be
// the mode the widgets were filled in, or the masks land in the other mode's bytes. An index
// without a record, or a weekday outside 0 to 6, changes nothing.
void SchedulePage::storeShownDay(int channel, int weekday)
{
    if (!hasRecord(channel) || weekday < 0 || weekday >= kDays)
        return;
    QByteArray &r = m_records[channel];
    ChannelParams::setByte(r, kMode, m_shownMode);
    if (m_shownMode == 0) {
        // A hidden strip stores its mask all the same: it shows what was loaded.
        for (int i = 0; i < 3; ++i)
            ChannelParams::setInt(r, kMaskOffsets[i] + 4 * weekday, int32_t(stripMask(i)));
    } else {
        // Value A is stored from 1 upwards: index 0 becomes 1 and index 1 becomes 2. With no entry
        // selected the byte in the record stays as it was.
        if (m_valueA->currentIndex() >= 0)
            ChannelParams::setByte(r, kModeValueA + weekday, m_valueA->currentIndex() + 1);
        ChannelParams::setEntry(r, kModeValueB + weekday, m_valueB);
        ChannelParams::setInt(r, kModeFirstMasks + 4 * weekday, int32_t(stripMask(0)));
        ChannelParams::setInt(r, kModeThirdMasks + 4 * weekday, int32_t(stripMask(2)));
    }
}

// Fills the widgets from one day of a record, the reverse of storeShownDay(). It relies on
// m_shownMode being set already, and leaves the widgets alone if there is no such record or day.
void SchedulePage::showDay(int channel, int weekday)
{
    if (!hasRecord(channel) || weekday < 0 || weekday >= kDays)
        return;
    const QByteArray &r = m_records.at(channel);
    // Off while the widgets are filled by code. The former value is put back rather than true, so
    // a call made before load() arms editing leaves it off.
    const bool armed = editArmed;
    editArmed = false;
    if (m_shownMode == 0) {
        for (int i = 0; i < 3; ++i)
            setStripMask(i, maskAt(r, kMaskOffsets[i] + 4 * weekday));
    } else {
        setStripMask(0, maskAt(r, kModeFirstMasks + 4 * weekday));
        setStripMask(2, maskAt(r, kModeThirdMasks + 4 * weekday));
        // Undoes the 1 added on storing, so byte 2 selects index 1. Value B is passed on without
        // such a shift.
        ChannelParams::showEntry(m_valueA, ChannelParams::byteAt(r, kModeValueA + weekday) - 1);
        ChannelParams::showEntry(m_valueB, ChannelParams::byteAt(r, kModeValueB + weekday));
    }
    editArmed = armed;
}

// Moves the view to a channel and day and takes the mode from that channel's record. With store
// set, the day being left is saved first, while the m_shown members still describe it.
void SchedulePage::showChannelDay(int channel, int weekday, bool store)
{
    if (store)
        storeShownDay(m_shownChannel, m_shownDay);
    m_shownChannel = channel;
    m_shownDay = weekday;
    // A channel the device sent no record for shows nothing to edit.
    m_group->setEnabled(hasRecord(channel));
    if (!hasRecord(channel))
        return;
    // The mode byte is limited to 0 or 1, so 5 counts as 1. If byte 136 is not 1, the mode byte is
    // ignored and the first mode is used.
    const QByteArray &r = m_records.at(channel);
    // Only a record that offers the second mode may be shown or stored in it.
    const int mode = ChannelParams::byteAt(r, kModeOffered) == 1 ? qBound(0, int(ChannelParams::byteAt(r, kMode)), 1) : 0;
    m_modeLabel->setVisible(ChannelParams::byteAt(r, kModeOffered) == 1);
    m_modeBox->setVisible(ChannelParams::byteAt(r, kModeOffered) == 1);
    {
        // The index is set by code here; the signal would make doModeComboBoxChanged() store the
        // widgets, still holding the previous channel's hours, into the new channel.
        const QSignalBlocker blocker(m_modeBox);
        m_modeBox->setCurrentIndex(mode);
    }
    if (mode != m_shownMode)
        switchWidgets(mode);
    // Must come before showDay(), which picks the record layout by this member.
    m_shownMode = mode;
    showDay(channel, weekday);
}

// Stores the day under the old mode, then shows the same day from the new mode's bytes. Each mode
// has its own masks, so switching back brings the earlier hours up again.
void SchedulePage::doModeComboBoxChanged()
{
    update();
    const int mode = m_modeBox->currentIndex();
    if (mode < 0)
        return;
    // m_shownMode is still the old mode here, so going from 0 to 1 writes 0 to byte 137. The 1
    // gets there with the next storeShownDay(), at the latest in writeParam().
    if (mode != m_shownMode) {
        switchWidgets(mode);
        storeShownDay(m_shownChannel, m_shownDay);
    }
    m_shownMode = mode;
    showDay(m_shownChannel, m_shownDay);
}

// The mode belongs to the whole record, not to a day, so a change of weekday swaps masks and
// values but no widgets.
void SchedulePage::doWeekComboBoxChanged()
{
    update();
    const int day = m_weekdayBox->currentIndex();
    if (day != m_shownDay)
        storeShownDay(m_shownChannel, m_shownDay);
    m_shownDay = day;
    showDay(m_channelBox->currentIndex(), day);
}

// Both boxes already hold the new position; showChannelDay() finds the one to store in
// m_shownChannel and m_shownDay.
void SchedulePage::doChannelComboBoxChanged()
{
    showChannelDay(m_channelBox->currentIndex(), m_weekdayBox->currentIndex(), true);
}

// Shared by readParam() and loadDefaultParam(); the flag selects the device's defaults. Returns 0
// on success, otherwise the code from queryList().
int SchedulePage::load(bool defaults)
{
    const int rc = ChannelParams::queryList(handle, kParamType, kRecordSize, listChannelCount(), defaults, &m_records);
    if (rc != 0) {
        // With no records hasRecord() is false for every channel, so later stores do nothing and
        // writeParam() returns 1.
        m_records.clear();
        setEnabled(false);
        return rc;
    }
    // Passes false because the widgets still hold values from before the query, and storing them
    // would overwrite the records just fetched.
    showChannelDay(m_channelBox->currentIndex(), m_weekdayBox->currentIndex(), false);
    editArmed = true;
    setEnabled(true);
    return 0;
}

int SchedulePage::readParam()
{
    return load(false);
}

int SchedulePage::loadDefaultParam()
{
    const int rc = load(true);
    // Loaded defaults are an edit the operator saves.
    if (rc == 0)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return rc;
}

// Returns 1 without sending if no records are loaded. The visible day is stored first, since edits
// to it reach m_records only through storeShownDay().
int SchedulePage::writeParam()
{
    if (m_records.isEmpty())
        return 1;
    storeShownDay(m_channelBox->currentIndex(), m_weekdayBox->currentIndex());
    // Exactly the records the device delivered.
    return ChannelParams::send(handle, kParamType, {{}, m_records});
}

// Sized by the number of records, which may be smaller than the channel list.
void SchedulePage::copyWindows()
{
    if (m_records.isEmpty())
        return;
    m_copy = ChannelParams::openCopy(m_copy, m_copyButton, m_records.size(), ~uint64_t(0), m_channelBox->currentIndex());
    connect(m_copy->okButton, &QPushButton::clicked, this, &SchedulePage::clickCopyButtonOk);
}

// Copies the source channel's whole week to the chosen channels. The shown day is stored first, so
// the copy includes edits still on screen.
void SchedulePage::clickCopyButtonOk()
{
    if (!m_copy)
        return;
    const QList<int> chosen = ChannelParams::takeCopyChoice(this, m_copy);
    storeShownDay(m_shownChannel, m_shownDay);
    const int source = m_channelBox->currentIndex();
    if (hasRecord(source)) {
        for (int target : chosen) {
            if (target == source || !hasRecord(target))
                continue;
            // Replaces bytes 8 to 2267, 2260 in all, which covers every weekday and both modes.
            // The target's first 8 bytes stay its own.
            m_records[target].replace(kCopyFrom, kRecordSize - kCopyFrom, m_records.at(source).mid(kCopyFrom));
        }
    }
    m_copy->close();
}

// Opens the weekday chooser just below its button. A window left from an earlier click is deleted
// first, so at most one exists and its OK button is connected once.
void SchedulePage::weekCpoyWindows()
{
    if (m_records.isEmpty())
        return;
    delete m_weekCopy;
    m_weekCopy = new CopyWidget(nullptr, 0, 1, ~uint64_t(0));
    m_weekCopy->move(m_weekCopyButton->mapToGlobal(QPoint(0, m_weekCopyButton->height())));
    m_weekCopy->show();
    connect(m_weekCopy->okButton, &QPushButton::clicked, this, &SchedulePage::clickWeekCopyButtonOk);
}

// Copies the shown day to the ticked weekdays of the same channel, in the shown mode only; the
// other mode's bytes stay as they are.
void SchedulePage::clickWeekCopyButtonOk()
{
    if (!m_weekCopy)
        return;
    m_weekCopy->resultMask.fill(0);
    QList<int> days;
    for (int k = 0; k < kDays; ++k) {
        QCheckBox *box = m_weekCopy->weekdayBoxes[size_t(k)];
        if (!box || !box->isChecked())
            continue;
        // Posted, not sent, so customEvent() runs after this method has returned to the event
        // loop. Qt takes ownership of the event.
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
        RemoteConfig::maskSet(m_weekCopy->resultMask, k);
        days.append(k);
    }
    const int channel = m_channelBox->currentIndex();
    const int day = m_weekdayBox->currentIndex();
    // Must precede the loop, which reads the source masks from the record and not from the strips.
    storeShownDay(channel, day);
    if (hasRecord(channel) && day >= 0) {
        QByteArray &r = m_records[channel];
        for (int k : std::as_const(days)) {
            if (k == day)
                continue;
            // Each mask is a 4-byte integer: copying day 2 to day 5 for the first strip moves the
            // value at 8 + 8 = 16 to 8 + 20 = 28.
            if (m_shownMode == 0) {
                for (int offset : kMaskOffsets)
                    ChannelParams::setInt(r, offset + 4 * k, ChannelParams::intAt(r, offset + 4 * day));
            } else {
                for (int offset : {kModeFirstMasks, kModeThirdMasks})
                    ChannelParams::setInt(r, offset + 4 * k, ChannelParams::intAt(r, offset + 4 * day));
                // The values come from the boxes, which still show the source day. Without a
                // selection in value A the target day keeps its own byte.
                if (m_valueA->currentIndex() >= 0)
                    ChannelParams::setByte(r, kModeValueA + k, m_valueA->currentIndex() + 1);
                ChannelParams::setEntry(r, kModeValueB + k, m_valueB);
            }
        }
    }
    m_weekCopy->close();
}

// Turns the posted event into a call of pageEdited() under this page's index. Default loading and
// the weekday copy both report their changes this way.
void SchedulePage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
