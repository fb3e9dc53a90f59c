/*
 * Runs a page that shows one fixed-size maintenance record as form controls, writes it back and
 * sends two reboot commands. The shared state is m_record: load() fills it from the device and
 * sets the controls from it, and writeParam() puts their values over the same bytes, so what the
 * form does not show goes back as read. initPage() must come before the first load, because it
 * fills the lists that load() selects from. Commands leave through sendReboot() and their replies
 * arrive in customEvent(), with bound and pending tracking them in between.
 */
#include "maintainpage.h"

#include "commandgate.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevicemessages.h"
#include "net/zknet.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/pageconventions.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace m = orvadex::rec::MaintainParam;
namespace cmd = orvadex::rec::devcmd;

namespace {

// The list position is the day byte of a weekly schedule, so the order matters: byte 0 shows text
// 1533 and byte 6 shows text 1532.
constexpr int kWeekdayTexts[] = {1533, 1534, 1535, 1536, 1537, 1538, 1532};
constexpr int kNewerNibbleByte = 244;

// data() detaches a shared QByteArray. Take the pointer anew after copying the array, or a write
// through the old one changes both copies.
uint8_t *bytes(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }

struct HeaderTarget
{
    QByteArray *record;
};

// Header callback of the query in load(); user carries the address of the target record. The copy
// stops at the shorter of the two lengths, so a long reply cannot run past the record and a short
// one leaves the tail as load() prepared it.
void takeRecord(const char *data, int length, intptr_t user)
{
    auto *record = reinterpret_cast<QByteArray *>(user);
    if (record && data && length > 0)
        std::memcpy(record->data(), data, size_t(qMin(length, int(record->size()))));
}

// The text may fill its field without an end mark, so the length is bounded by width. The caller
// must keep offset + width inside the record.
QString fieldText(const QByteArray &r, int offset, int width)
{
    const char *p = r.constData() + offset;
    return QString::fromUtf8(p, qsizetype(strnlen(p, size_t(width))));
}
} // namespace

MaintainPage::MaintainPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(m::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(295));

    auto *group = new QGroupBox(this);
    group->setFixedHeight(160);
    // Hands the widget back as a plain QWidget, which is why the option label below is cast back
    // to QLabel.
    auto sized = [](QWidget *w, int width) {
        w->setFixedSize(width, 23);
        return w;
    };
    auto label = [&](int text) { return sized(new QLabel(uiText(text), group), 150); };
    m_onOff = new ComboBox(group);
    m_period = new ComboBox(group);
    // Showing or hiding this holder takes the day list in and out of the row.
    m_dayHolder = new QWidget(group);
    m_dayHolder->setFixedSize(130, 23);
    m_day = new ComboBox(m_dayHolder);
    m_day->setFixedSize(130, 23);
    m_time = new TimeEdit(group);
    // The format shows no seconds, yet writeParam() stores the seconds and milliseconds of the
    // edit's time as well.
    m_time->setDisplayFormat(QStringLiteral("hh:mm"));
    m_time->setTime(QTime(23, 59));
    m_meridiem = new ComboBox(group);
    m_meridiem->hide();
    m_optionLabel = qobject_cast<QLabel *>(label(299));
    m_option = new ComboBox(group);
    m_optionLabel->hide();
    m_option->hide();
    sized(m_onOff, 150);
    sized(m_period, 150);
    sized(m_time, 100);
    sized(m_meridiem, 50);
    sized(m_option, 150);

    auto *grid = new QGridLayout(group);
    grid->addWidget(label(296), 0, 0);
    grid->addWidget(m_onOff, 0, 1);
    grid->addWidget(label(298), 1, 0);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(5);
    timeRow->addWidget(m_period);
    timeRow->addWidget(m_dayHolder);
    timeRow->addWidget(m_time);
    timeRow->addWidget(m_meridiem);
    timeRow->addStretch();
    grid->addLayout(timeRow, 1, 1);
    grid->addWidget(m_optionLabel, 2, 0);
    grid->addWidget(m_option, 2, 1);

    m_reboot = new PushButton(this);
    m_reboot->setText(uiText(297));
    m_reboot->setFixedSize(124, 23);
    m_reboot->setVisible(AppConfig::editionFlag(9) || AppConfig::editionFlag(20) || AppConfig::editionFlag(24) || AppConfig::editionFlag(31) || AppConfig::editionFlag(54) || AppConfig::editionFlag(60));

    m_ipGroup = new QGroupBox(this);
    m_ipGroup->setFixedHeight(120);
    auto *ipGrid = new QGridLayout(m_ipGroup);
    // Nine boxes to a row: i = 9, which is channel 10, starts the second row. A box stays disabled
    // until initPage() finds its channel online.
    for (int i = 0; i < kIpChannels; ++i) {
        auto *box = new CheckBox(m_ipGroup);
        box->setText(uiText(kChannelText) + QString::number(i + 1));
        box->setEnabled(false);
        ipGrid->addWidget(box, i / 9, i % 9);
        m_ipBoxes[size_t(i)] = box;
    }
    m_ipGroup->hide();
    m_rebootIpc = new PushButton(this);
    m_rebootIpc->setText(uiText(297));
    m_rebootIpc->setFixedSize(124, 23);
    m_rebootIpc->hide();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 0, 12, 0);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(10);
    page->addWidget(group);
    page->addSpacing(10);
    page->addWidget(m_reboot);
    page->addSpacing(10);
    page->addWidget(m_ipGroup);
    page->addSpacing(10);
    page->addWidget(m_rebootIpc);
    page->addStretch();
}

MaintainPage::~MaintainPage()
{
    // A reply that comes after the dialog has gone must find no page.
    if (bound[RebootIpc])
        QZKAdapterClearRemoteTestReceiver(handle, cmd::kRebootIpc);
    // customEvent() resets bound when a reply arrives, so a command already answered is not
    // cleared here.
    if (bound[Reboot])
        QZKAdapterClearRemoteTestReceiver(handle, cmd::kReboot);
}

// Decides how the day of a monthly schedule is stored; if false, load() and writeParam() shift it
// by kClassicDayOffset. Kinds 3 and 4 and subtype option 1 settle it without the info block.
// Otherwise the low four bits count: 0x21 gives true, 0x12 false. Without a device block the
// answer is false.
bool MaintainPage::newerDevice() const
{
    if (deviceKind == 3 || deviceKind == 4 || subtypeOption == 1)
        return true;
    return deviceBlock() && (deviceBlock()->info.byte(kNewerNibbleByte) & 0x0F) == 1;
}

void MaintainPage::initPage()
{
    {
        // The first item added to an empty list changes its index; the blockers keep that from
        // looking like a choice by the user.
        const QSignalBlocker a(m_onOff), b(m_meridiem), c(m_period);
        m_onOff->addItem(uiText(1493));
        m_onOff->addItem(uiText(1494));
        m_onOff->setCurrentIndex(0);
        m_meridiem->addItem(uiText(1485));
        m_meridiem->addItem(uiText(1486));
        m_meridiem->setCurrentIndex(0);
        m_meridiem->hide();
        for (int t : {300, 301, 302})
            m_period->addItem(uiText(t));
        m_period->setCurrentIndex(0);
    }
    // Kind 4 gets the button even if none of the edition flags tested in the constructor is set.
    if (deviceKind == 4)
        m_reboot->show();
    m_dayHolder->hide();
    connect(m_onOff, &QComboBox::currentIndexChanged, this, &MaintainPage::disableChose, Qt::UniqueConnection);
    connect(m_period, &QComboBox::currentIndexChanged, this, &MaintainPage::timeChose, Qt::UniqueConnection);
    // The list starts on "off" without a change signal: its rows start disabled as well.
    disableChose(m_onOff->currentIndex());
    // Boxes past channelCount are hidden. A box can be ticked only if channelStates exists,
    // reaches that far and reports the channel online.
    if (deviceKind == 3) {
        for (int i = 0; i < kIpChannels; ++i) {
            m_ipBoxes[size_t(i)]->setVisible(i < channelCount);
            const bool online = channelStates && i < channelStates->size() && channelStates->at(i).state() == ZKChannelStatus::kOnline;
            m_ipBoxes[size_t(i)]->setEnabled(online);
        }
        const bool show = AppConfig::editionFlag(9) || AppConfig::editionFlag(31);
        m_ipGroup->setVisible(show);
        m_rebootIpc->setVisible(show);
    } else {
        m_ipGroup->hide();
        m_rebootIpc->hide();
    }
}

// Slot of the on/off list, also called directly where its signal is blocked or did not fire. Index
// 0 greys the schedule's inputs, index 1 frees them, and other values change nothing.
void MaintainPage::disableChose(int index)
{
    if (index == 0) {
        if (m_period->currentIndex() == 0 && m_dayHolder->isVisible())
            m_dayHolder->hide();
        m_period->setEnabled(false);
        m_day->setEnabled(false);
        m_time->setEnabled(false);
        m_option->setEnabled(false); // the mode of a maintenance that does not run
    } else if (index == 1) {
        m_period->setEnabled(true);
        m_day->setEnabled(true);
        m_time->setEnabled(true);
        m_option->setEnabled(true);
    }
}

// Rebuilds the day list for the period: 0 hides it, 1 lists weekdays, 2 lists 1 to 31. It ends on
// the first entry, so load() has to call it before selecting the stored day.
void MaintainPage::timeChose(int index)
{
    if (index == 0) {
        m_dayHolder->hide();
        return;
    }
    if (index != 1 && index != 2)
        return;
    m_dayHolder->show();
    const QSignalBlocker b(m_day);
    m_day->clear();
    if (index == 1) {
        for (int t : kWeekdayTexts)
            m_day->addItem(uiText(t));
    } else {
        // The day goes along as item data because index and day differ by one: day 15 is at index
        // 14.
        for (int d = 1; d <= 31; ++d)
            m_day->addItem(QString::number(d), d);
    }
    m_day->setCurrentIndex(0);
}

// Item data holds the byte to store, not the position: 0 for the first entry, i + 1 for the name
// whose mask bit i is set. If kOptions is at least 3, a mask of 5 gives the data 0, 1 and 3, and a
// stored 3 is found at index 2.
void MaintainPage::fillOptionRow()
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    if (b[m::OptionRow] == 0)
        return;
    m_optionLabel->show();
    m_option->show();
    const QSignalBlocker blocker(m_option);
    m_option->clear();
    m_option->addItem(uiText(1492), 0);
    // These editions have two fixed entries instead of the record's names. Flags 21 and 9 show a
    // stored value above 1 as 1; with flag 17 alone the choice stays at 0 until load() sets it.
    if (AppConfig::editionFlag(21) || AppConfig::editionFlag(9) || AppConfig::editionFlag(17)) {
        m_option->addItem(uiText(1500), 1);
        m_option->setCurrentIndex((AppConfig::editionFlag(21) || AppConfig::editionFlag(9)) ? qMin<int>(b[m::Option], 1) : 0);
        return;
    }
    for (int i = 0; i < m::kOptions; ++i) {
        if (!(b[m::OptionMask] & (1u << i)))
            continue;
        // A set bit with an empty name still gets an entry: text 1500 for bit 0, text 1501 and the
        // bit number for the others.
        QString name = fieldText(m_record, m::OptionNames + m::OptionNameWidth * i, m::OptionNameWidth);
        if (name.isEmpty())
            name = i == 0 ? uiText(1500) : uiText(1501) + QString::number(i);
        m_option->addItem(name, i + 1);
    }
    const int found = m_option->findData(int(b[m::Option]));
    m_option->setCurrentIndex(found < 0 ? 0 : found);
}

// Returns 0 on success, the query's code if the query failed, and 1 if a command is pending or the
// size word is wrong. A pending command leaves record and form untouched; the other failures
// disable the page.
int MaintainPage::load(bool defaults)
{
    if (rebootPending())
        return 1;
    // Wiped first, so that bytes a short reply does not cover are zero and not left over from an
    // earlier read.
    m_record.fill('\0');
    orvadex::rec::setU32At(bytes(m_record), 0, m::kSize);
    // The query reads its condition from this copy while takeRecord() writes to m_record; the
    // data() call there detaches the two.
    QByteArray condition = m_record;
    ParamQueryRequest request{};
    request.type = m::kType;
    request.condition = reinterpret_cast<const ParamCondition *>(condition.constData());
    request.headerSize = m::kSize;
    request.headerCallback = &takeRecord;
    request.userValue = reinterpret_cast<intptr_t>(&m_record);
    const int rc = defaults ? QZKAdapterQueryDefaultParam(handle, &request) : QZKAdapterQueryParam(handle, &request);
    if (rc != 0 || orvadex::rec::u32At(reinterpret_cast<const uint8_t *>(m_record.constData()), 0) != uint32_t(m::kSize)) {
        setEnabled(false);
        return rc != 0 ? rc : 1;
    }
    RemoteConfig::FormFill fill;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    fillOptionRow();
    {
        // With both signals blocked the slots do not run by themselves. timeChose() is called by
        // hand to build the day list before a day is selected, and disableChose() once the fields
        // are set.
        const QSignalBlocker p(m_period), o(m_onOff);
        RemoteConfig::setListIndex(m_period, b[m::Period]);
        timeChose(b[m::Period]);
        m_onOff->setCurrentIndex(b[m::Enabled] & 1);
    }
    if (b[m::Period] == 1) {
        RemoteConfig::setListIndex(m_day, b[m::Day]);
    } else if (b[m::Period] == 2) {
        // Day 15 is stored as 15 on a newer device and as 15 + kClassicDayOffset on others. A day
        // that is not in the list selects the first entry.
        const int day = newerDevice() ? int(b[m::Day]) : int(b[m::Day]) - m::kClassicDayOffset;
        const int found = m_day->findData(day);
        m_day->setCurrentIndex(found < 0 ? 0 : found);
    }
    int hour = b[m::Hour];
    const bool twelve = b[m::TwelveHour] == 1;
    bool pm = false;
    // The record counts hours from 0 to 23 even for a twelve-hour display: 0 becomes 12 with index
    // 0 of the half-day list, 12 stays 12 with index 1, and 23 becomes 11 with index 1.
    if (twelve) {
        pm = hour >= 12;
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }
    // A QTime with a part out of range is invalid, so odd bytes are clamped: minute 75 becomes 59.
    m_time->setTime(QTime(qBound(0, hour, 23), qBound(0, int(b[m::Minute]), 59), qBound(0, int(b[m::Second]), 59),
                          qBound(0, int(b[m::SubSecond]), 999)));
    if (AppConfig::editionFlag(17))
        RemoteConfig::setListIndex(m_option, b[m::Option]);
    if (twelve) {
        m_meridiem->show();
        m_meridiem->setCurrentIndex(pm ? 1 : 0);
    } else {
        m_meridiem->hide();
    }
    // Flag 18 hides the half-day list, but its index stays set and writeParam() still uses it.
    if (AppConfig::editionFlag(18))
        m_meridiem->hide();
    disableChose(m_onOff->currentIndex());
    // A reboot sent by an earlier dialog may still be waiting: this page takes its reply.
    if (QZKAdapterSetRemoteTestReceiver(handle, qintptr(Reboot) + 1, this, cmd::kReboot)) {
        bound[Reboot] = true;
        pending[Reboot] = true;
        setEnabled(false);
    } else {
        setEnabled(true);
    }
    fill.done();
    return 0;
}

int MaintainPage::loadDefaultParam()
{
    const int rc = load(true);
    // The defaults are in the form but not yet written to the device, so they count as an edit.
    if (rc == 0)
        RemoteConfig::markModified(this);
    return rc;
}

int MaintainPage::writeParam()
{
    if (!deviceBlock())
        return 1;
    uint8_t *b = bytes(m_record);
    orvadex::rec::setU32At(b, 0, m::kSize);
    b[m::Enabled] = RemoteConfig::listByte(m_onOff, b[m::Enabled]);
    b[m::Period] = RemoteConfig::listByte(m_period, b[m::Period]);
    // For period 0, or with nothing selected, the day byte keeps its loaded value.
    if (b[m::Period] == 1 && m_day->currentIndex() >= 0) {
        b[m::Day] = uint8_t(m_day->currentIndex());
    } else if (b[m::Period] == 2 && m_day->currentIndex() >= 0) {
        const int day = m_day->currentData().toInt();
        b[m::Day] = uint8_t(newerDevice() ? day : day + m::kClassicDayOffset);
    }
    if (b[m::OptionRow] && m_option->currentIndex() >= 0)
        b[m::Option] = uint8_t(m_option->currentData().toInt());
    const QTime t = m_time->time();
    int hour = t.hour();
    // Undoes the conversion in load(): 12 with index 0 gives 0, 12 with index 1 gives 12, and 11
    // with index 1 gives 23.
    if (b[m::TwelveHour] == 1) {
        const bool pm = m_meridiem->currentIndex() == 1;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    b[m::Hour] = uint8_t(hour);
    b[m::Minute] = uint8_t(t.minute());
    b[m::Second] = uint8_t(t.second());
    b[m::SubSecond] = uint8_t(t.msec());
    ParamSetRequest request{};
    request.type = m::kType;
    request.records = m_record.constData();
    request.count = 1;
    return QZKAdapterSetParam(handle, &request);
}

// Both reboot commands pass through here. If the confirmation is not given, kCancelled goes back
// before the old reply or a flag is touched.
int MaintainPage::sendReboot(Command command, const QByteArray &block)
{
    const QString stored = deviceBlock() ? deviceBlock()->password : QString();
    if (!CommandGate::confirm(this, stored, uiText(304)))
        return kCancelled;
    m_replies[size_t(command == Reboot ? 0 : 1)] = RemoteCommandReply{};
    // From here on rebootPending() is true and load() leaves the form alone.
    pending[size_t(command)] = true;
    RemoteTestRequest request;
    request.commandId = uint16_t(command == Reboot ? cmd::kReboot : cmd::kRebootIpc);
    request.data = block.isEmpty() ? nullptr : block.constData();
    request.length = int32_t(block.size());
    request.timeoutMs = command == Reboot ? 0 : 10000;
    request.userValue = qintptr(command) + 1;
    request.receiver = this;
    const int rc = QZKAdapterRemoteTest(handle, &request);
    // Set whatever rc says, so the destructor clears the receiver after a failed send too.
    bound[size_t(command)] = true;
    if (rc != 0)
        setEnabled(false);
    return rc;
}

int MaintainPage::OnBtnInstantReboot()
{
    return sendReboot(Reboot, QByteArray());
}

// Packs the ticked boxes into a mask with channel 1 in bit 0: channels 1 and 3 give 1 + 4 = 5.
// With no box ticked it returns kNotSent before asking for confirmation.
int MaintainPage::OnBtnInstantRebootIPC()
{
    // The limit keeps the index inside the box array and the shift below 32.
    const int count = qMin(channelCount, int(kIpChannels));
    uint32_t mask = 0;
    for (int i = 0; i < count; ++i)
        if (m_ipBoxes[size_t(i)]->isChecked())
            mask |= 1u << i;
    if (mask == 0)
        return kNotSent;
    QByteArray block(cmd::kIpcBlockSize, '\0');
    orvadex::rec::setU32At(bytes(block), cmd::IpcMask, mask);
    return sendReboot(RebootIpc, block);
}

int MaintainPage::startCommand(Command command)
{
    if (command == Reboot)
        return OnBtnInstantReboot();
    if (command == RebootIpc)
        return OnBtnInstantRebootIPC();
    return kNotSent;
}

QAbstractButton *MaintainPage::commandButton(Command command) const
{
    return command == Reboot ? m_reboot : command == RebootIpc ? m_rebootIpc : nullptr;
}

// Holds what customEvent() stored last; sendReboot() resets it before a new send, so an old answer
// is not taken for the new one.
RemoteCommandReply MaintainPage::reply(Command command) const
{
    if (command == Reboot)
        return m_replies[0];
    if (command == RebootIpc)
        return m_replies[1];
    return {};
}

// Leaves the bound flag as it is; unbindRebootReceiver() also resets it for the plain reboot.
void MaintainPage::unbindCommand(Command command)
{
    if (command == Reboot)
        QZKAdapterClearRemoteTestReceiver(handle, cmd::kReboot);
    else if (command == RebootIpc)
        QZKAdapterClearRemoteTestReceiver(handle, cmd::kRebootIpc);
}

void MaintainPage::unbindRebootReceiver()
{
    if (bound[Reboot]) {
        unbindCommand(Reboot);
        bound[Reboot] = false;
    }
}

void MaintainPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT) {
        RemoteConfig::pageEdited(this, kPageIndex);
        return;
    }
    if (int(event->type()) != int(ZKEvent::RemoteReply))
        return;
    const auto *e = static_cast<QAlaramEvent *>(event);
    const QByteArray payload = e->payload();
    // An empty payload carries no answer: bound and the stored reply stay as they were.
    if (payload.isEmpty())
        return;
    const uint16_t code = uint16_t(e->code() & 0xFFFF);
    // A code other than kRebootIpc is taken as the plain reboot.
    const Command command = code == cmd::kRebootIpc ? RebootIpc : Reboot;
    RemoteCommandReply r;
    r.command = code;
    r.length = int(payload.size());
    // Four bytes of status come first, and the text at ReplyText may lack an end mark. A shorter
    // payload has no status and leads to the failure notice below.
    if (payload.size() >= 4) {
        int32_t status = 0;
        std::memcpy(&status, payload.constData(), 4);
        r.code = status;
        const char *text = payload.constData() + cmd::ReplyText;
        r.text = QString::fromUtf8(text, qsizetype(strnlen(text, size_t(payload.size() - cmd::ReplyText))));
    }
    m_replies[command == Reboot ? 0 : 1] = r;
    bound[size_t(command)] = false;
    qCDebug(lcRemoteConfig) << "maintenance command reply" << r.text << r.length << r.code;
    // The device's own answer decides: a refused reboot is not shown as a restart.
    if (payload.size() < 4 || r.code != 0)
        CommandGate::notice(uiText(4325));
    // Comes last, so that reply() already returns the new answer when the shell asks for it.
    RemoteConfig::notifyShell(this);
}
