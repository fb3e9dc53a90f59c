/*
 * Runs the session of one device: it starts the SDK connection and turns the events that come back
 * into status, channel records and analytics rules, passed on through hooks and signals. A login
 * call only starts the attempt; the outcome arrives in customEvent, and a successful one first
 * fills devInfo, which the capability setup and several message handlers read. A lost connection
 * leaves the status Offline, from which a timer retries, while a plain logout leaves NotConnected,
 * from which it does not. Virtual devices open no session and own a list of channels that point at
 * real devices.
 */
#include "zkdevice.h"
#include "sessionhelpers.h"
#include "zkloginstore.h"
#include "common/zklogcategories.h"

#include "zkrecordview.h"
#include "zksubsystemhooks.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "db/zkdevicetable.h"
#include "db/zkvirtualchannel.h"
#include "db/zkvirtualchanneltable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "protocol/netparams.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <bit>

const char *const ZKDevice::kFactoryDevicePassword = "274615";

namespace {

// Connection codes of the network SDK's connection-status callback.
enum ConnectionCode {
    kConnLost = 2,
    kLoggedIn = 101,
    kWrongPassword = 103,
    kWrongUser = 104,
    kLostLink = 105,
    kKicked = 106,
    kNetworkMessage = 108,
    kLockedOut = 109,
    kNoSuchUser = 110,
    kCertificateChanged = 111,
    kRelayLogin = 122,
};

// Device message codes.
enum MessageCode {
    kVideoLossAlarm = 189,
    kChannelState = 190,
    kMotionAlarm = 191,
    kAlarmInput = 192,
    kFtpUpgrade = 203,
    kPeaRules = 205,
    kOscRules = 206,
    kHddAlarm = 213,
    kStatusReport = 610,
    kRemoteChannelStatus = 611,
    kStatusReport612 = 612,
    kStatusReport613 = 613,
    kChannelStatus614 = 614,
    kRecordReport = 616,
};

constexpr int kStatusCommand = 890;
constexpr int kPeaNotice = 566;
constexpr int kOscNotice = 568;
constexpr int kPlayLiveStopped = 306;
constexpr int kPlayPlaybackStopped = 307;
constexpr int kNetworkParamType = orvadex::rec::network::kType;
constexpr int kNetworkParamSize = orvadex::rec::network::kSize;
constexpr int kNetworkParamHttpPort = orvadex::rec::network::WebPort;

constexpr int kTextWrongPassword = 439;
constexpr int kTextWrongUser = 440;
constexpr int kTextKicked = 441;
constexpr int kTextNetwork = 442;
constexpr int kTextLockedOut = 443;
constexpr int kTextNoDeviceInfo = 7721;
constexpr int kTextDeviceInfoLate = 7722;
constexpr int kTextDeviceInfoShort = 8423;
constexpr int kTextDeviceInfoLong = 8424;
constexpr int kTextDeviceInfoForeign = 8425;
constexpr int kTextStatusUnreadable = 8426;
constexpr int kTextRemoteRefused = 8427;

// Each way the device information could not be read: the text the operator reads and the trace's note.
struct InfoFailureWords
{
    int failure;
    int text;
    const char *trace;
};
constexpr InfoFailureWords kInfoFailureWords[] = {
    {ZKDevice::kInfoTimedOut, kTextDeviceInfoLate, "(no answer in time)"},
    {ZKDevice::kInfoShort, kTextDeviceInfoShort, "(the answer was cut short)"},
    {ZKDevice::kInfoLong, kTextDeviceInfoLong, "(the answer was longer than a record)"},
    {ZKDevice::kInfoForeign, kTextDeviceInfoForeign, "(the answer was of another protocol)"},
};
constexpr InfoFailureWords kInfoUnreadableWords{ZKDevice::kInfoUnreadable, kTextNoDeviceInfo,
                                                "(the answer is not a readable record)"};

// A failure that is not in the table, kInfoUnreadable among them, gets the unreadable words, so
// there is a text for any value. The reference points at static data and outlives the call.
const InfoFailureWords &infoFailureWords(int failure)
{
    for (const InfoFailureWords &w : kInfoFailureWords)
        if (w.failure == failure)
            return w;
    return kInfoUnreadableWords;
}

constexpr int kTextCertificateChanged = 3870;
constexpr int kTextCertificate = 3871;
constexpr int kTextCertificatePending = 3872;
constexpr int kTextLoginResult = 165;

constexpr int kConnectEventType = 1000;
constexpr int kDeviceMessageEventType = 1006;
constexpr int kPlayEventType = 1016;

// One delay for all devices. A timer that is already running keeps the delay it was started with.
int g_reconnectMs = ZKDevice::kDefaultReconnectMs;

ZKSubsystemHooks *hooks()
{
    return subsystemHooks();
}

} // namespace

ZKDevice::ZKDevice(QObject *parent)
    : ZKModel_Base(DeviceObject, parent), m_loginTimer(new QTimer(this)), m_reconnectTimer(new QTimer(this))
{
    // Set to repeat, but LoginTimeOut stops it on its first tick, so it fires once per start.
    m_loginTimer->setSingleShot(false);
    connect(m_loginTimer, &QTimer::timeout, this, &ZKDevice::LoginTimeOut);
    // Fires once per start, so each failed attempt has to schedule the next one. Starting it while
    // it runs begins the wait again.
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &ZKDevice::reconnect);
}

void ZKDevice::setReconnectInterval(int milliseconds)
{
    // Zero and negative values become 10 ms, which keeps a device that refuses at once from being
    // retried in a tight loop.
    g_reconnectMs = qMax(10, milliseconds);
}

int ZKDevice::reconnectInterval()
{
    return g_reconnectMs;
}

// The network SDK gives up on a lost or refused connection, so the session tries again while
// the device is meant to be online.
void ZKDevice::scheduleReconnect()
{
    // Only Offline leads to a retry. Since logout ends in NotConnected, code that logs out and
    // wants a retry must call setOffline before this.
    if (!IsVirtualDevice && m_status == Offline)
        m_reconnectTimer->start(g_reconnectMs);
}

void ZKDevice::reconnect()
{
    // Checked again because the status may have changed while the timer ran.
    if (IsVirtualDevice || m_status != Offline)
        return;
    if (m_session)
        QZKAdapterConnectionStop(m_session);
    m_session = loginParams(qintptr(this), this);
    // Lets the kicked case tell an automatic attempt from the operator's own; a successful login
    // and logout clear it.
    m_retrying = true;
}

// Delegates first so that the copy has timers of its own. The copy gets no parent, so its creator
// has to delete it.
ZKDevice::ZKDevice(const ZKDevice &other)
    : ZKDevice(static_cast<QObject *>(nullptr))
{
    copyFrom(other);
}

ZKDevice &ZKDevice::operator=(const ZKDevice &other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

// The session is not stopped here: a copy holds the same handle as its source, and deleting the
// copy must not end the source's connection.
ZKDevice::~ZKDevice()
{
    clearAnalytics();
    qDeleteAll(m_virtualChannels);
    m_virtualChannels.clear();
}

// Copies settings, capabilities and the bare session and talk handles, so both objects then name
// the same connection. The device record, the analytics rules, the timers and the last message are
// not copied.
void ZKDevice::copyFrom(const ZKDevice &o)
{
    ID = o.ID;
    Name = o.Name;
    Address = o.Address;
    DeviceID = o.DeviceID;
    IDType = o.IDType;
    Port = o.Port;
    User = o.User;
    Password = o.Password;
    certificate = o.certificate;
    pendingCertificate = o.pendingCertificate;
    ChannelNum = o.ChannelNum;
    m_status = o.m_status.load();
    m_session = o.m_session;
    hasZeroChannel = o.hasZeroChannel;
    searchText = o.searchText;
    FactoryType = o.FactoryType;
    m_channelAbilities = o.m_channelAbilities;
    talk = o.talk;
    infoFlag185 = o.infoFlag185;
    // The next line overwrites kind, but the channel-status condition further down needs the value
    // from before the copy.
    const int targetKind = kind;
    kind = o.kind;
    capA = o.capA;
    capB = o.capB;
    capReports = o.capReports;
    capFtpUpgrade = o.capFtpUpgrade;
    IsVirtualDevice = o.IsVirtualDevice;
    pendingDelete = o.pendingDelete;
    pendingRename = o.pendingRename;
    maxVirtualChannels = o.maxVirtualChannels;
    pendingName = o.pendingName;
    serverName = o.serverName;
    encode = o.encode;
    ftpUpgradeState = -1;

    // Only a target that already holds channel records takes them over; an empty one stays empty.
    // The copy is cut to the source's channel count: with 32 records and ChannelNum 16, the first
    // 16 are taken.
    if ((o.kind == 3 || targetKind == 0 || targetKind == 6) && !m_channelStatus.isEmpty()) {
        if (o.m_channelStatus.isEmpty())
            m_channelStatus.clear();
        else
            m_channelStatus = o.m_channelStatus.mid(0, qMin<qsizetype>(o.ChannelNum, o.m_channelStatus.size()));
    }

    // With equal counts the existing objects are kept and only overwritten, so pointers to them
    // stay valid. With different counts they are all deleted and made anew.
    if (m_virtualChannels.size() != o.m_virtualChannels.size()) {
        qDeleteAll(m_virtualChannels);
        m_virtualChannels.clear();
        for (qsizetype i = 0; i < o.m_virtualChannels.size(); ++i)
            m_virtualChannels.append(new ZKVirtualChannel);
    }
    for (qsizetype i = 0; i < m_virtualChannels.size(); ++i)
        *m_virtualChannels[i] = *o.m_virtualChannels.at(i);
}

// ---------------------------------------------------------------------------------------------
// Session

void ZKDevice::login()
{
    if (m_status == Online || IsVirtualDevice)
        return;
    // A handle left from a lost connection is replaced, never leaked beside the new one.
    if (m_session)
        QZKAdapterConnectionStop(m_session);
    m_reconnectTimer->stop();
    m_session = loginParams(qintptr(this), this);
    // Offline rather than NotConnected while the attempt runs, because scheduleReconnect acts on
    // Offline alone.
    m_status = Offline;
    // Makes connectionLost announce a refusal of this attempt; it resets the mark after the
    // notice.
    loginPending = 1;
    hooks()->updateDeviceViews(this, false);
}

QZKFactory *ZKDevice::loginParams(qintptr userValue, QObject *receiver)
{
    // The parameter block holds only pointers into these byte arrays, so they must be named locals
    // that live until the start call returns.
    const QByteArray address = Address.toLocal8Bit();
    const QByteArray user = User.toLocal8Bit();
    const QByteArray password = Password.toLocal8Bit();
    QByteArray server;

    ZKLoginParam block;
    block.address = address.constData();
    block.port = Port;
    block.user = user.constData();
    block.password = password.constData();
    block.flag16 = 1;
    block.flag20 = 1;
    block.userValue = userValue;
    block.receiver = receiver;
    block.idType = IDType;
    // A server name already on the device wins over the setting. Once read, the name is kept in
    // the object, so a later change of the setting does not reach it.
    if (IDType == 1) {
        // The relay server is a deployment setting; no host is built in.
        if (serverName.isEmpty() && AppConfig::settings())
            serverName = AppConfig::settings()->value(QStringLiteral("device/relayserver")).toString();
        server = serverName.toLatin1();
        block.serverName = server.isEmpty() ? nullptr : server.constData();
    }
    // The certificate pinned at the first login: a device showing another one gets no login.
    const QByteArray pin = certificate.toLatin1();
    // Without a pin a null pointer is passed, and handleConnectionCode then stores the certificate
    // that the login showed.
    block.certificate = pin.isEmpty() ? nullptr : pin.constData();
    block.relay = edition(44) ? 1 : 0;
    // The first matching edition wins, in the order 41, 44, 59, 66. With both 41 and 44 set, relay
    // is 1 but the mode is 3.
    block.loginMode = edition(41) ? 3 : edition(44) ? 2 : edition(59) ? 4 : edition(66) ? 6 : 0;
    return QZKAdapterConnectionStartEx(FactoryType, &block);
}

void ZKDevice::setStatus(int s)
{
    // Repeating the current status does nothing, so the password check below runs once per change
    // to Online. It reads devInfo, which must be filled before Online is set.
    if (s == m_status)
        return;
    m_status = s;
    // The record the login read tells it: asking the device again here would hold the GUI
    // thread on the network.
    if (s == Online && Password == QLatin1String(kFactoryDevicePassword) && (edition(10) || edition(11))
        && devInfo.byte(ZKDevInfoRecord::kDefaultPasswordInUse) != 0)
        needsPasswordChange = 1;
}

// Returns 0 on success, otherwise one of the kInfo codes that infoFailureWords turns into text.
int ZKDevice::queryDeviceInfo(QZKFactory *handle, ZKDevInfoRecord &record)
{
    // Read into a local buffer first, so a failed or partial answer leaves the caller's record as
    // it was.
    ZKDevInfoRecord buffer;
    if (QZKAdapterGetDevInfo(handle, buffer.data(), ZKDevInfoRecord::kSize) != 0) {
        switch (QZKAdapterLastCallFailure(handle)) {
        case CallFailure::TimedOut:
            return kInfoTimedOut;
        case CallFailure::ShortAnswer:
            return kInfoShort;
        case CallFailure::LongAnswer:
            return kInfoLong;
        case CallFailure::ForeignBytes:
            return kInfoForeign;
        case CallFailure::Other:
            break;
        }
        return kInfoUnreadable;
    }
    record = buffer;
    // This flag and the channel abilities go into the device itself, whichever record the caller
    // asked to have filled.
    infoFlag185 = buffer.byte(ZKDevInfoRecord::kInfoFlag185) != 0;
    std::copy_n(buffer.data() + ZKDevInfoRecord::kChannelAbilities, m_channelAbilities.size(),
                m_channelAbilities.begin());
    return 0;
}

bool ZKDevice::hasIpChannels() const
{
    // The SDK call gets the raw record bytes as its own struct, so devInfo must keep exactly that
    // layout.
    return QZKAdapterHasIpChannels(reinterpret_cast<const ZKDeviceInfo *>(devInfo.data())) != 0;
}

bool ZKDevice::isIpChannel(int channel) const
{
    return QZKAdapterIsIpChannel(reinterpret_cast<const ZKDeviceInfo *>(devInfo.data()), channel) != 0;
}

void ZKDevice::requestStatusReport()
{
    QZKAdapterSimpleCmd(m_session, kStatusReport, kStatusCommand, 0, 0);
}

void ZKDevice::requestChannelStatus()
{
    if (!m_session)
        return;
    // Bit 1 of the flags picks the message code. In handleDeviceMessage, 614 goes to
    // handleStatusReport and 611 to handleRemoteChannelStatus.
    const int message = devInfo.bit(ZKDevInfoRecord::kChannelStatusFlags, 1) ? kChannelStatus614
                                                                           : kRemoteChannelStatus;
    // IP channels or edition 52 or 45 are enough by themselves; flag bit 0 counts only in editions
    // 10, 11 and 14. Devices with IP channels depend on this request, since loginSuccessful(true)
    // is emitted for them only when a remote channel status arrives.
    const bool ask = hasIpChannels()
        || (devInfo.bit(ZKDevInfoRecord::kChannelStatusFlags, 0) && (edition(10) || edition(11) || edition(14)))
        || edition(52) || edition(45);
    if (ask)
        QZKAdapterSimpleCmd(m_session, message, kStatusCommand, 0, 0);
}

void ZKDevice::initAfterLogin()
{
    // Works from devInfo alone, so a successful queryDeviceInfo must come first.
    kind = devInfo.kind();
    capA = devInfo.bit(ZKDevInfoRecord::kCapFlags229, 4);
    capB = devInfo.bit(ZKDevInfoRecord::kCapFlags230, 5);
    capReports = devInfo.bit(ZKDevInfoRecord::kCapFlags230, 6);
    capFtpUpgrade = devInfo.bit(ZKDevInfoRecord::kCapFlags231, 6)
                    && devInfo.byte(ZKDevInfoRecord::kDefaultPasswordInUse) != 0;
    hasZeroChannel = devInfo.bit(ZKDevInfoRecord::kChannelFlags247, 1);
    // The count is raised in the record itself, so later readers of devInfo see it too: 16 becomes
    // 17. Calling this twice on the same record would add a second channel, so each call needs a
    // freshly read one.
    if (hasZeroChannel)
        devInfo.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(devInfo.byte(ZKDevInfoRecord::kTotalChannels) + 1));

    // A record with 255 channels and a zero channel wraps to 0 in its byte: count 256 then.
    unsigned reported = devInfo.byte(ZKDevInfoRecord::kTotalChannels);
    if (hasZeroChannel && reported == 0)
        reported = kMaxChannels;
    // A reported 0 means no usable count and the stored number stays. Otherwise the signal carries
    // the new count when it shrank and -2 when it grew: 32 to 16 emits 16, 16 to 32 emits -2.
    if (reported != 0 && reported != ChannelNum) {
        const unsigned old = ChannelNum;
        ChannelNum = reported;
        // Stored with the other login results of this burst, in one transaction.
        ZKLoginStore::storeChannelCount(ID, ChannelNum);
        emit updataChannelNum(reported < old ? int(reported) : -2);
    }
    // Sized for the final channel count and zeroed, so reports of the previous session are gone.
    // The record-report handler copies no more than this many bytes.
    recordReports = QByteArray(int(qMin<unsigned>(ChannelNum, kMaxChannels)) * kRecordReportSize, '\0');

    requestChannelStatus();
    QZKAdapterSimpleCmd(m_session, kStatusReport, kStatusCommand, 0, 0);
    if (capReports) {
        QZKAdapterSimpleCmd(m_session, kStatusReport612, kStatusCommand, 0, 0);
        QZKAdapterSimpleCmd(m_session, kStatusReport613, kStatusCommand, 0, 0);
    }
}

bool ZKDevice::confirmCertificate()
{
    // Takes over the certificate that a refused login left pending. No login is started here; that
    // is up to the caller.
    if (pendingCertificate.isEmpty())
        return false;
    // The row is written before the members change, so a failed write leaves the old pin in force
    // and the new one pending. A device with a negative ID skips the write and is changed in
    // memory only.
    if (ID >= 0 && !ZKDeviceTable().pinCertificate(ID, pendingCertificate))
        return false;
    certificate = pendingCertificate;
    pendingCertificate.clear();
    lastMessage.clear();
    qInfo().noquote() << "device" << Name << "now trusted with certificate" << certificate;
    return true;
}

QString ZKDevice::certificateText() const
{
    // A pending certificate is shown in place of the pinned one, as it is the one awaiting a
    // decision.
    if (!pendingCertificate.isEmpty())
        return uiText(kTextCertificatePending).arg(pendingCertificate);
    return certificate.isEmpty() ? QString() : uiText(kTextCertificate).arg(certificate);
}

QString ZKDevice::loginResultText() const
{
    if (m_status == Online)
        return {};
    // The texts start with ": " to follow the device name; after a label that would double up.
    qsizetype start = 0;
    while (start < lastMessage.size() && (lastMessage.at(start) == QLatin1Char(':') || lastMessage.at(start).isSpace()))
        ++start;
    return lastMessage.mid(start);
}

QString ZKDevice::toolTipText(const QString &name) const
{
    QStringList lines{name};
    const QString result = loginResultText();
    if (!result.isEmpty())
        lines << uiText(kTextLoginResult) + result;
    const QString certificate = certificateText();
    if (!certificate.isEmpty())
        lines << certificate;
    lines << troubleTexts();
    return lines.join(QLatin1Char('\n'));
}

QStringList ZKDevice::troubleTexts() const
{
    QStringList texts;
    // The counterpart of loginResultText, which is empty while Online: a tooltip shows either the
    // refusal reason or these texts, not both.
    if (m_status != Online)
        return texts;
    if (m_statusUnreadable)
        texts << uiText(kTextStatusUnreadable);
    if (m_session && QZKAdapterRemoteTestRefused(m_session))
        texts << uiText(kTextRemoteRefused);
    return texts;
}

QString ZKDevice::toastName() const
{
    if (Name.size() <= kToastNameLength)
        return Name;
    // Cut between words: a word cut short names no device. Only a first word longer than the
    // room is cut inside, as the toast must stay short.
    qsizetype keep = Name.lastIndexOf(QLatin1Char(' '), kToastNameLength - 1);
    // Covers both no space at all (-1) and a space at the very start (0), which would leave an
    // empty name. For a limit of 10, "North Gate Camera" has spaces at 5 and 10; the search starts
    // at 9, finds 5 and gives "North" plus the ellipsis.
    if (keep <= 0) {
        keep = kToastNameLength - 1;
        // If the last kept unit is the first half of a surrogate pair, its second half lies beyond
        // the cut, so both are dropped.
        if (Name.at(keep - 1).isHighSurrogate())
            --keep; // never half a character
    }
    return Name.left(keep).trimmed() + QChar(0x2026);
}

QString ZKDevice::refusalText(const QString &refusal, const QString &channelName) const
{
    // While Online there is no login reason, so the channel name takes its place after the device
    // name. With neither, the refusal text stands alone.
    QString reason = loginResultText();
    if (reason.isEmpty())
        reason = channelName;
    return reason.isEmpty() ? refusal : refusal + QLatin1Char(' ') + toastName() + QStringLiteral(": ") + reason;
}

void ZKDevice::setOffline()
{
    // For kind 3 the state in each channel record is reset to 0; for other kinds the records keep
    // their last state.
    if (kind == 3) {
        for (ZKChannelStatus &record : m_channelStatus)
            record.setState(0);
    }
    const bool changed = m_status != Offline;
    if (changed)
        m_status = Offline;
    // Emitted even if the device was Offline already; only the view refresh depends on a real
    // change.
    emit loginSuccessful(false);
    if (changed)
        hooks()->updateDeviceViews(this, false);
}

void ZKDevice::abortSession()
{
    // The handle stays in m_session after the abort, so logout or the next login still stops it.
    if (!IsVirtualDevice && m_session)
        QZKAdapterConnectionAbort(m_session);
}

void ZKDevice::logout(int refreshHint)
{
    if (m_status == NotConnected)
        return;
    // The device's channels are closed first, while the session handle still exists.
    hooks()->closeDeviceChannels(this);
    if (!IsVirtualDevice && m_session) {
        // The talk is stopped through the session handle, so it has to end before the connection
        // does.
        if (talk) {
            QZKAdapterStopDualtalk(m_session, talk);
            talk = nullptr;
        }
        QZKAdapterConnectionStop(m_session);
        kind = 0;
        capA = 0;
        capB = 0;
        m_channelStatus.clear();
        m_session = nullptr;
    }
    m_loginTimer->stop();
    m_reconnectTimer->stop();
    // Cleared for any logout, so a caller that needs the old value must save it beforehand, as the
    // kicked case does.
    m_retrying = false;
    m_status = NotConnected;
    hooks()->updateDeviceStatus(this);
    hooks()->updateDeviceViews(this, refreshHint != 0);
    hooks()->updateFtpUpgrade(this, 0, 0, true);
    clearAnalytics();
}

bool ZKDevice::saveChannelNum()
{
    ZKDeviceTable table;
    if (table.updateDevice(this) != 0)
        return false;
    // Announced only after the row was stored. With a zero channel the signal carries -2 instead
    // of the count.
    emit updataChannelNum(hasZeroChannel ? -2 : int(ChannelNum));
    return true;
}

bool ZKDevice::applyDeviceName()
{
    if (pendingName == Name)
        return true;
    {
        ZKDeviceTable table;
        // The new name goes to the database first; on failure neither the groups nor Name change.
        // Name is assigned last, so the rename hook can still read the old name from the device.
        if (table.renameDevice(this, pendingName) != 0)
            return false;
    }
    hooks()->renameDeviceInGroups(this, pendingName);
    Name = pendingName;
    return true;
}

void ZKDevice::setChannelVideoLoss(int channel, uint8_t value)
{
    // The cast turns a negative channel into a huge number, so -1 fails the range check too.
    // Before any channel records exist the value is dropped.
    if (m_channelStatus.isEmpty() || unsigned(channel) >= ChannelNum || channel >= m_channelStatus.size())
        return;
    m_channelStatus[channel].bytes[ZKChannelStatus::kVideoLossOffset] = value;
}

void ZKDevice::closeChannelViews(qint64 virtualChannelId)
{
    if (m_status != NotConnected)
        hooks()->closeChannelViews(this, virtualChannelId);
}

void ZKDevice::resetSession()
{
    // Only forgets the handles; neither the talk nor the connection behind them is stopped.
    talk = nullptr;
    m_session = nullptr;
}

void ZKDevice::LoginTimeOut()
{
    hooks()->refreshChannelStates(this);
    m_loginTimer->stop();
}

// ---------------------------------------------------------------------------------------------
// Events

void ZKDevice::customEvent(QEvent *event)
{
    // The casts below rest on the type number alone, so these numbers must not be used for other
    // event classes sent to a device.
    switch (int(event->type())) {
    case kConnectEventType:
        handleConnectionCode(static_cast<QConnectEvent *>(event)->code());
        break;
    case kDeviceMessageEventType: {
        auto *e = static_cast<QAlaramEvent *>(event);
        if (e->userValue() == 0)
            return;
        // Only the low 16 bits are the message code: 0x100BF gives 0xBF, which is 191, a motion
        // alarm.
        handleDeviceMessage(e->code() & 0xFFFF, e->payload());
        break;
    }
    case kPlayEventType:
        handlePlayEvent(static_cast<QPlayEvent *>(event)->code());
        break;
    default:
        ZKModel_Base::customEvent(event);
    }
}

void ZKDevice::connectionLost(int failureText, bool onlyWhilePending)
{
    hooks()->stopDeviceAlarmActions(this);
    {
        // Under the schedule mutex the recording pass reads the status under: a pass between the
        // stop and the new status would start the records again on the session that ends.
        QMutexLocker registryLock(hooks()->recordRegistryMutex());
        hooks()->stopSessionRecords(this);
        m_status = NotConnected;
    }
    // The first refusal after a login is announced and later ones stay silent, because the notice
    // resets loginPending. Callers that pass false are announced each time.
    const bool announce = !onlyWhilePending || loginPending;
    // The reason is in place before the views refresh their rows for the new status.
    if (announce)
        lastMessage = uiText(failureText);
    // Moves the status on from NotConnected to Offline, which also counts as a change and
    // refreshes the views. No retry is scheduled here, so a wrong password or user name is not
    // sent again and again.
    setOffline();
    if (announce) {
        hooks()->deviceNotice(this, uiText(failureText));
        loginPending = 0;
    }
}

void ZKDevice::handleConnectionCode(int code)
{
    switch (code) {
    case kLoggedIn: {
        if (const int failure = queryDeviceInfo(m_session, devInfo); failure != 0) {
            // A slow or broken answer is no login, but no reason to give the device up: the
            // session tries again as after a lost connection.
            // Each cause has its own reason: no answer in time (busy, or of the other family, which
            // ignores this family's requests), an answer cut short or too long, foreign bytes.
            const QString reason = uiText(infoFailureWords(failure).text);
            // Warned once per failure, not at every retry: again only after a successful read.
            if (!m_infoUnreadableWarned)
                qCWarning(lcDevice) << "device" << Name << "logged in but its information could not be read"
                                    << infoFailureWords(failure).trace;
            m_infoUnreadableWarned = true;
            // Told once, not at every retry, so that a device of the other family (which logs
            // in but answers none of this family's requests) is not left grey without a word.
            const bool tell = lastMessage != reason;
            // As after a wrong password: the reason is in place before the views refresh, and
            // the toast comes once the session is stopped; raised before the stop, it spent its
            // time on screen while the stop held the GUI thread.
            lastMessage = reason;
            // The flag is up only while logout runs, which marks this logout as one that a new
            // attempt will follow.
            m_logoutToRetry = true;
            logout(0);
            m_logoutToRetry = false;
            // logout left NotConnected; without this step scheduleReconnect below would do
            // nothing.
            setOffline();
            if (tell)
                hooks()->deviceNotice(this, lastMessage);
            scheduleReconnect();
            return;
        }
        m_infoUnreadableWarned = false;
        // In edition 44 the record itself says whether the login was accepted, so this can be
        // tested only after the read. The plain logout leaves NotConnected and no retry follows.
        if (edition(44) && devInfo.byte(ZKDevInfoRecord::kLoginAccepted) == 0) {
            qWarning() << "device" << Name << "did not accept the login";
            logout(0);
            return;
        }
        // The flag belongs to the whole application: one device with bit 11 sets it, and a device
        // without the bit does not clear it here.
        if (devInfo.word(ZKDevInfoRecord::kFeatureWord416) & (1u << 11)) {
            if (AppConfig *config = AppConfig::instance())
                config->setFlag(68, true);
            hooks()->updatePlaybackStreamTypeControls();
        }
        if (certificate.isEmpty()) {
            // First login since the device was added (or added before pinning existed).
            const QString seen = QString::fromLatin1(QZKAdapterPeerCertificate(m_session));
            // If no certificate is available nothing is pinned, and the next login tries again.
            if (!seen.isEmpty()) {
                certificate = seen;
                ZKLoginStore::pinCertificate(ID, seen);
            }
        }
        pendingCertificate.clear();
        m_reconnectTimer->stop();
        m_retrying = false;
        // Comes after the device record was read, because setStatus looks into it, and before the
        // media-port query, whose answer counts only while Online.
        setStatus(Online);
        loginPending = 1;
        initAfterLogin();
        // With IP channels the signal waits for the first remote channel status, when the channel
        // records exist.
        if (!hasIpChannels())
            emit loginSuccessful(true);
        hooks()->updateDeviceViews(this, false);
        hooks()->reportDeviceRecordsStopped(this);
        m_loginTimer->start(kLoginRefreshMs);
        // kind was set from the new record by initAfterLogin just above.
        if (kind == 4)
            queryMediaPort();
        // A lost connection sets no reason of its own, so an old refusal left here would show up
        // again after the next loss.
        lastMessage.clear();
        break;
    }
    case kConnLost:
    case kLostLink:
        // The handle of the lost connection stays in m_session; reconnect stops it before it opens
        // the next one.
        setOffline();
        hooks()->stopDeviceRecordsOffline(this);
        hooks()->updateFtpUpgrade(this, 0, 0, true);
        scheduleReconnect();
        break;
    case kWrongPassword:
        connectionLost(kTextWrongPassword, true);
        break;
    case kWrongUser:
        // While a password change is due, one such code is swallowed and the mark is taken back;
        // the next one counts as a real refusal.
        if (needsPasswordChange) {
            needsPasswordChange = 0;
            break;
        }
        connectionLost(kTextWrongUser, true);
        break;
    case kKicked: {
        // Saved now because logout resets m_retrying, and the toast decision below needs it.
        const bool retrying = m_retrying;
        hooks()->stopDeviceAlarmActions(this);
        {
            // Stopped and logged out in one hold of the schedule mutex, so no recording pass sees
            // the device online between the two and starts its records again.
            QMutexLocker registryLock(hooks()->recordRegistryMutex());
            hooks()->stopSessionRecords(this);
            m_logoutToRetry = true;
            logout(0);
            m_logoutToRetry = false;
        }
        setOffline();
        m_session = nullptr;
        // Automatic retries do not repeat a toast the operator has already seen.
        if (!retrying || lastMessage != uiText(kTextKicked))
            hooks()->deviceNotice(this, uiText(kTextKicked));
        lastMessage = uiText(kTextKicked);
        scheduleReconnect();
        break;
    }
    case kNetworkMessage: {
        lastMessage = uiText(kTextNetwork);
        // 0x1E covers bits 1 to 4. The device asks for the notice if one of them is set together
        // with bit 7 of flags 229, or if bit 5 of flags 228 is set: 0x10 passes the mask, 0x20
        // does not.
        const bool deviceAsks = ((devInfo.byte(ZKDevInfoRecord::kCapFlags230) & 0x1E) != 0
                                 && devInfo.bit(ZKDevInfoRecord::kCapFlags229, 7))
                                || devInfo.bit(ZKDevInfoRecord::kMessageFlags228, 5);
        // The reason is kept in lastMessage, but this return skips both the toast and the status
        // update at the end of the method.
        if (edition(17) && !deviceAsks)
            return;
        hooks()->deviceNotice(this, uiText(kTextNetwork));
        break;
    }
    case kLockedOut:
        hooks()->deviceNotice(this, uiText(kTextLockedOut));
        lastMessage = uiText(kTextLockedOut);
        break;
    case kNoSuchUser:
        hooks()->deviceNotice(this, QStringLiteral("User Does Not Exist!"));
        break;
    case kCertificateChanged: {
        // No retries: the same certificate would be refused again until the operator decides.
        const QString seen = QString::fromLatin1(QZKAdapterPeerCertificate(m_session));
        // Held until confirmCertificate adopts it or a successful login clears it. It is read
        // before connectionLost, while the session that saw it is still current.
        pendingCertificate = seen;
        qWarning().noquote() << "device" << Name << "at" << Address << "shows certificate" << seen
                             << "instead of the pinned" << certificate << "- login refused until the device is confirmed";
        // False makes the refusal known even if no login is pending, since the operator has to act
        // on it.
        connectionLost(kTextCertificateChanged, false);
        m_reconnectTimer->stop();
        break;
    }
    case kRelayLogin:
        relayMode = 1;
        hooks()->toast(QStringLiteral("P2P Relay Model Login Success !"));
        break;
    default:
        break;
    }
    hooks()->updateDeviceStatus(this);
}

void ZKDevice::handlePlayEvent(int code)
{
    if (code == kPlayLiveStopped)
        hooks()->onLiveStreamStopped(this);
    else if (code == kPlayPlaybackStopped)
        hooks()->onPlaybackStopped();
}

void ZKDevice::handleDeviceMessage(int code, const QByteArray &data)
{
    switch (code) {
    case kVideoLossAlarm:
    case kMotionAlarm:
    case kAlarmInput:
        // Each of these alarms also asks for a fresh status report, so the displayed state does
        // not rest on the alarm message alone.
        requestStatusReport();
        hooks()->handleChannelAlarm(this, code, data);
        break;
    case kChannelState:
        handleChannelState(data);
        break;
    case kFtpUpgrade:
        handleFtpUpgrade(data);
        break;
    case kPeaRules:
        parsePeaRules(data);
        hooks()->notifyInAnalysis(this, kPeaNotice);
        break;
    case kOscRules:
        parseOscRules(data);
        hooks()->notifyInAnalysis(this, kOscNotice);
        break;
    case kHddAlarm:
        hooks()->cacheHddAlarm(this, data);
        break;
    case kStatusReport:
    case kChannelStatus614:
        handleStatusReport(data);
        break;
    case kRemoteChannelStatus:
        handleRemoteChannelStatus(data);
        break;
    case kRecordReport: {
        // A short message overwrites only the front of the buffer and the rest keeps its old
        // values; a long one is cut at the buffer's end.
        const qsizetype n = qMin<qsizetype>(data.size(), recordReports.size());
        std::copy_n(data.constData(), n, recordReports.data());
        hooks()->countLastRecordReport();
        break;
    }
    default:
        break;
    }
}

void ZKDevice::handleChannelState(const QByteArray &data)
{
    // A bit in the device record decides which of two message layouts the parser has to expect.
    const bool longForm = devInfo.bit(ZKDevInfoRecord::kChannelFlags247, 2);
    const ZKChannelStateMessage m = parseChannelStateMessage(data, longForm);
    // Both limits are needed: the record list stays empty until the first remote channel status
    // fills it, and its size can differ from ChannelNum. Until then these messages are dropped.
    if (!m.valid || m.channel >= ChannelNum || m.channel >= uint32_t(m_channelStatus.size()))
        return;
    ZKChannelStatus &record = m_channelStatus[int(m.channel)];
    record.setState(m.state);
    record.setWord(ZKChannelStatus::kWord40Offset, m.word40);
    record.setWord(ZKChannelStatus::kAbilityOffset, m.word44);
    record.bytes[ZKChannelStatus::kByte38Offset] = m.byte38;
    qCDebug(lcDevice) << "MsgDevStatReport: " << m.channel << "ab:" << m.word44;
    qCDebug(lcDevice) << "ch:" << m.channel << " state:" << m.state;
    hooks()->updateChannelState(this, int(m.channel), m.state);
    hooks()->updateDeviceViews(this, false);
}

void ZKDevice::handleFtpUpgrade(const QByteArray &data)
{
    if (!capFtpUpgrade)
        return;
    const ZKFtpUpgradeMessage m = parseFtpUpgradeMessage(data);
    if (!m.valid)
        return;
    if (m.state == 1 && m.progress != ftpUpgradeState) {
        hooks()->updateFtpUpgrade(this, 1, m.progress, false);
        ftpUpgradeState = 1;
    } else if (m.state == 0 || m.state == 2 || m.state == 3) {
        hooks()->updateFtpUpgrade(this, m.state, m.progress, false);
    }
}

void ZKDevice::handleStatusReport(const QByteArray &data)
{
    const ZKStatusReport report = ZKStatusReport::from(data);
    const uint32_t w416 = devInfo.word(ZKDevInfoRecord::kFeatureWord416);
    // Function words are read only if the device announces them (bit 20, or model code 50 in
    // edition 14) and bit 3 or bit 5 is set as well.
    const bool functionReport = ((w416 & (1u << 20))
                                 || (edition(14) && devInfo.byte(ZKDevInfoRecord::kModelCode) == 50))
                                && (w416 & ((1u << 3) | (1u << 5)));
    if (functionReport) {
        // For kind 4 the report is this one word, so the upgrade result and the icons below are
        // skipped.
        if (kind == 4) {
            kind4Functions = int(report.word(ZKStatusReport::kKind4FunctionsOffset));
            return;
        }
        // One 32-bit word per channel, 4 bytes apart: channel 3 is read 12 bytes after the start.
        for (int i = 0; i < int(channelFunctions.size()); ++i)
            channelFunctions[size_t(i)] = report.word(ZKStatusReport::kChannelFunctionsOffset + 4 * i);
    }
    if (capFtpUpgrade) {
        const int result = report.byte(ZKStatusReport::kFtpResultOffset);
        // Edition 18 shows the result, and only while its upgrade page is set. Elsewhere result 1
        // offers an upgrade and 5 starts one; the state goes back to -1 before either hook runs.
        if (edition(18)) {
            if (autoUpgradePage)
                hooks()->showAutoUpgradeResult(this, result);
        } else if (result == 1) {
            ftpUpgradeState = -1;
            hooks()->offerFtpUpgrade(this);
        } else if (result == 5) {
            ftpUpgradeState = -1;
            hooks()->startFtpUpgrade(this);
        }
    }
    // Hooks get at most one report's length, so trailing bytes of a longer message do not reach
    // them. A shorter message is passed on as short as it came.
    const QByteArray kept = data.left(ZKStatusReport::kSize);
    if (!edition(18) && !edition(13))
        hooks()->updateLiveCellIcons(kept, this);
    if (edition(31) || edition(26))
        hooks()->cacheStatusReport(kept, this);
}

void ZKDevice::ensureChannelStatus()
{
    // An existing list is left as it is, whatever ChannelNum has become; logout empties it, so the
    // next session sizes it anew.
    if (m_channelStatus.isEmpty())
        m_channelStatus.resize(qsizetype(qMin<unsigned>(ChannelNum, kMaxChannels)));
}

void ZKDevice::handleRemoteChannelStatus(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    ensureChannelStatus();
    // Emitted for each such message and not just the first, so receivers must cope with repeats.
    if (hasIpChannels())
        emit loginSuccessful(true);
    qCDebug(lcDevice) << "device name:" << Name << "chnum:" << ChannelNum;

    const ZKRemoteStatusResult result = applyRemoteChannelStatus(data, kind, m_channelStatus);
    if (result.unreadable) {
        // Sent again at every refresh: warned once, until a good one comes.
        if (!m_statusUnreadable)
            qCWarning(lcDevice).noquote() << "device" << Name << "sends channel status messages that cannot be read (item size"
                                          << (data.size() >= 4 ? qFromLittleEndian<quint32>(data.constData()) : 0u)
                                          << "in" << data.size() << "bytes)";
        m_statusUnreadable = true;
        return;
    }
    // An accepted message resets the mark, so the next unreadable one is logged again and the
    // operator's trouble text disappears.
    if (result.accepted)
        m_statusUnreadable = false;
    // Messages that were not accepted, and the kind-4 shortcut, end here without touching the
    // online display.
    if (!result.accepted || result.kind4Shortcut)
        return;
    for (const auto &change : result.videoLossChanges)
        emit devVideolossState(change.first, change.second);
    hooks()->updateChannelOnline(this, result.onlineMask.data());
    hooks()->updateDeviceViews(this, false);
}

int ZKDevice::channelStatusState(int channel) const
{
    // -1 means there is no record, which differs from 0, the state that setOffline writes.
    if (channel < 0 || channel >= m_channelStatus.size())
        return -1;
    return m_channelStatus.at(channel).state();
}

bool ZKDevice::channelPermission(int kind, int channel) const
{
    // Whatever the device has not reported counts as not permitted: an unknown kind, a missing
    // report or a channel beyond the words received.
    if (kind < 0 || kind >= int(channelPermissions.size()) || channel < 0)
        return false;
    const ZKChannelPermission &p = channelPermissions[size_t(kind)];
    if (!p.reported)
        return false;
    if (channel < 32)
        return (p.mask >> channel) & 1;
    // Channels from 32 up are looked up by word and bit: channel 37 is bit 5 of word 1. Word 0 is
    // not read, as the first 32 channels come from mask.
    const int word = channel / 32;
    return word < p.words.size() && ((p.words.at(word) >> (channel % 32)) & 1);
}

uint32_t ZKDevice::alarmSoundBits(int channelNo) const
{
    // Out-of-range channels read as 0, and the setter ignores them.
    return channelNo >= 0 && channelNo < kAlarmSoundWords ? m_alarmSoundMask[size_t(channelNo)] : 0;
}

void ZKDevice::setAlarmSoundBits(int channelNo, uint32_t bits)
{
    if (channelNo >= 0 && channelNo < kAlarmSoundWords)
        m_alarmSoundMask[size_t(channelNo)] = bits;
}

// ---------------------------------------------------------------------------------------------
// Media-port query of kind-4 devices

void ZKDevice::queryMediaPort()
{
    ParamCondition condition;
    condition.size = sizeof condition;
    std::fill(std::begin(condition.values), std::end(condition.values), -1);
    // Asked at every login of such a device: the answer is awaited on the session's side, never
    // here on the GUI thread.
    const quint64 query = ++m_mediaPortQuery;
    const bool sent = QZKAdapterQueryParamAsync(m_session, kNetworkParamType, &condition, this,
                                                [this, query](bool ok, const QByteArray &answer) {
                                                    // Each query has its own number, so an answer from
                                                    // an earlier login is ignored: after a second query
                                                    // the counter is 2 and an answer that carries 1 is
                                                    // dropped.
                                                    if (query == m_mediaPortQuery)
                                                        mediaPortAnswered(ok, answer);
                                                });
    if (!sent)
        qCDebug(lcDevice) << "media-port query of" << Name << "could not be sent";
}

void ZKDevice::mediaPortAnswered(bool ok, const QByteArray &answer)
{
    // The device may have gone offline while the answer was on its way. An answer longer than the
    // record is refused because the copy below would run past its end.
    if (!ok || answer.size() > kNetworkParamSize || m_status != Online) {
        qCDebug(lcDevice) << "no network parameters from" << Name;
        return;
    }
    // A shorter answer is padded with zeros to the full record, so the port field can be read at
    // its fixed offset.
    QByteArray record(kNetworkParamSize, '\0');
    std::copy(answer.cbegin(), answer.cend(), record.begin());
    const uint32_t httpPort = ZKRecordView(record).u32(kNetworkParamHttpPort);
    if (!orvadex::rec::servicePort(httpPort))
        return;
    // One network manager for every device: each manager keeps a thread of its own.
    static QPointer<QNetworkAccessManager> shared;
    // The application object owns the manager; QPointer becomes null when it is destroyed, so no
    // stale pointer is reused.
    if (!shared)
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    m_network = shared;
    QNetworkReply *reply = m_network->get(QNetworkRequest(
        QUrl(QStringLiteral("http://%1:%2/cgi-bin/mediaport.cgi").arg(Address, QString::number(httpPort)))));
    // The device is the context object, so the handler is not called once the device has been
    // deleted.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void ZKDevice::replyFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    // Runs inside the reply's own signal, so the reply may be deleted only after control is back
    // in the event loop. Its data can still be read below.
    reply->deleteLater();
    // Stays -1 if the element is missing or holds no number.
    int sdcard = -1;
    QString lang;
    QXmlStreamReader xml(reply->readAll());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("sdcardpageshow")) {
            bool ok = false;
            const int v = xml.readElementText().trimmed().toInt(&ok);
            sdcard = ok ? v : -1;
        } else if (xml.name() == QLatin1String("langstrs")) {
            lang = xml.readElementText();
        }
    }
    // An empty body ends here too, since an empty document is not well-formed XML. chineseUi then
    // keeps its earlier value.
    if (xml.hasError()) {
        qWarning() << "media-port reply of" << Name << "is not XML:" << xml.errorString();
        sdcardPageShow = -1;
        return;
    }
    sdcardPageShow = sdcard;
    chineseUi = lang.contains(QLatin1String("CHS"), Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// Analytics rules

void ZKDevice::parsePeaRules(const QByteArray &data)
{
    using namespace ZKAnalyticsMessages;
    // Block c belongs to channel c. Channels beyond the last complete block keep the rules they
    // had.
    const int blocks = completeBlocks(data, kPeaBlockSize, ChannelNum);
    if (blocks < int(qMin<unsigned>(ChannelNum, INT_MAX)))
        qWarning() << "perimeter rules of" << Name << "cover" << blocks << "of" << ChannelNum << "channels";
    for (int c = 0; c < blocks; ++c) {
        const ZKPeaBlock block = parsePeaBlock(data.constData() + qsizetype(c) * kPeaBlockSize);
        // Taken per channel and after the parsing, so readers wait only for the swap. Between two
        // channels a reader can see new rules for one and old rules for the next.
        QMutexLocker lock(&m_analyticsMutex);
        ZKInAnalysis *holder = m_analytics.value(c);
        if (holder) {
            // One holder carries both kinds of rules. An empty block clears the perimeter rules,
            // but the holder goes only if it has no object rules either; otherwise those would be
            // lost with it.
            if (block.found || holder->hasOscRules()) {
                holder->setPeaRules(block.lines, block.areas);
            } else {
                m_analytics.remove(c);
                delete holder;
            }
        } else if (block.found) {
            holder = new ZKInAnalysis;
            holder->setPeaRules(block.lines, block.areas);
            m_analytics.insert(c, holder);
        }
    }
}

void ZKDevice::parseOscRules(const QByteArray &data)
{
    using namespace ZKAnalyticsMessages;
    const int blocks = completeBlocks(data, kOscBlockSize, ChannelNum);
    if (blocks < int(qMin<unsigned>(ChannelNum, INT_MAX)))
        qWarning() << "object rules of" << Name << "cover" << blocks << "of" << ChannelNum << "channels";
    for (int c = 0; c < blocks; ++c) {
        const ZKOscBlock block = parseOscBlock(data.constData() + qsizetype(c) * kOscBlockSize);
        QMutexLocker lock(&m_analyticsMutex);
        ZKInAnalysis *holder = m_analytics.value(c);
        if (holder) {
            // The same rule the other way round: the holder outlives an empty object block as long
            // as it has perimeter rules.
            if (block.found || holder->hasPeaRules()) {
                holder->setOscRules(block.regions);
            } else {
                m_analytics.remove(c);
                delete holder;
            }
        } else if (block.found) {
            holder = new ZKInAnalysis;
            holder->setOscRules(block.regions);
            m_analytics.insert(c, holder);
        }
    }
}

bool ZKDevice::peaRules(int channel, QVector<ZKLineRule> &lines, QVector<ZKAreaRule> &areas) const
{
    if (unsigned(channel) >= ChannelNum)
        return false;
    // An out-of-range channel returns before this and leaves the caller's lists alone; a channel
    // without a holder returns false with both lists emptied.
    lines.clear();
    areas.clear();
    QMutexLocker lock(&m_analyticsMutex);
    const ZKInAnalysis *holder = m_analytics.value(channel);
    if (!holder)
        return false;
    // Read while the lock is held, because a new rules message or a logout may delete the holder
    // as soon as it is released.
    holder->peaRules(lines, areas);
    return true;
}

bool ZKDevice::oscRules(int channel, QVector<ZKObjectRegion> &regions) const
{
    if (unsigned(channel) >= ChannelNum)
        return false;
    regions.clear();
    QMutexLocker lock(&m_analyticsMutex);
    const ZKInAnalysis *holder = m_analytics.value(channel);
    if (!holder)
        return false;
    holder->oscRules(regions);
    return true;
}

bool ZKDevice::hasAnalyticsHolder(int channel) const
{
    QMutexLocker lock(&m_analyticsMutex);
    return m_analytics.contains(channel);
}

void ZKDevice::clearAnalytics()
{
    QMutexLocker lock(&m_analyticsMutex);
    qDeleteAll(m_analytics);
    m_analytics.clear();
}

// ---------------------------------------------------------------------------------------------
// Virtual channels

void ZKDevice::loadVirtualChannels()
{
    if (!IsVirtualDevice)
        return;
    // Frees all channels before the reload, so pointers obtained from virtualChannelAt or
    // virtualChannelById must not be kept across this call.
    qDeleteAll(m_virtualChannels);
    {
        ZKVirtualChannelTable table;
        m_virtualChannels = table.selectByDevice(this);
    }
    // The rows carry only the real device's ID, so the pointer is looked up after each load.
    for (ZKVirtualChannel *vc : std::as_const(m_virtualChannels))
        vc->realDevice = hooks()->deviceById(vc->RealDeviceID);
    ChannelNum = unsigned(m_virtualChannels.size());
}

ZKVirtualChannel *ZKDevice::virtualChannelAt(int index) const
{
    return index >= 0 && index < m_virtualChannels.size() ? m_virtualChannels.at(index) : nullptr;
}

ZKVirtualChannel *ZKDevice::virtualChannelById(qint64 id) const
{
    for (ZKVirtualChannel *vc : m_virtualChannels) {
        if (vc->ID == id)
            return vc;
    }
    return nullptr;
}

int ZKDevice::addVirtualChannels(ZKDevice *realDevice, int channel, quint64 &mask)
{
    // Results below zero name the refusal: -1 no device or a channel out of range, -2 the list is
    // full, -3 all channels of the device are taken, -4 this channel is taken. Otherwise the
    // result is the number added.
    if (!realDevice)
        return -1;
    if (m_virtualChannels.size() >= maxVirtualChannels)
        return -2;
    // Matches by pointer or by ID, so an entry whose device pointer does not match is still found
    // through its stored ID.
    auto taken = [&](int no) {
        return std::any_of(m_virtualChannels.cbegin(), m_virtualChannels.cend(), [&](const ZKVirtualChannel *vc) {
            return vc->ChannelNo == no && (vc->realDevice == realDevice || vc->RealDeviceID == realDevice->ID);
        });
    };
    // Channel numbers run 0 to 63: the mask of one real device has 64 bits.
    const int realChannels = int(qMin<unsigned>(realDevice->ChannelNum, kMaxVirtualChannels));
    int free = 0;
    for (int no = 0; no < realChannels; ++no)
        free += taken(no) ? 0 : 1;
    if (free == 0)
        return -3;
    auto append = [&](int no) {
        auto *vc = new ZKVirtualChannel;
        vc->VirtualDeviceID = ID;
        vc->RealDeviceID = realDevice->ID;
        vc->realDevice = realDevice;
        vc->ChannelNo = no;
        m_virtualChannels.append(vc);
        ++ChannelNum;
        mask |= quint64(1) << no;
    };
    // -1 stands for all free channels, added in order until the list is full.
    if (channel == -1) {
        for (int no = 0; no < realChannels && m_virtualChannels.size() < maxVirtualChannels; ++no) {
            if (!taken(no))
                append(no);
        }
        // Counts the bits in the caller's mask, so mask must come in as 0 for the result to be the
        // number added: channels 0, 1 and 3 give binary 1011 and the result 3.
        return std::popcount(mask);
    }
    if (channel < 0 || channel >= realChannels)
        return -1;
    if (taken(channel))
        return -4;
    append(channel);
    return 1;
}

ZKVirtualChannel *ZKDevice::removeVirtualChannelAt(int index)
{
    if (index < 0 || index >= m_virtualChannels.size())
        return nullptr;
    // Taken out but not deleted: the caller owns the returned channel.
    ZKVirtualChannel *vc = m_virtualChannels.takeAt(index);
    if (ChannelNum > 0)
        --ChannelNum;
    return vc;
}

void ZKDevice::markVirtualChannel(int index, bool flag)
{
    if (ZKVirtualChannel *vc = virtualChannelAt(index))
        vc->markedForRemoval = flag;
}

void ZKDevice::removeMarkedVirtualChannels()
{
    // The index moves on only past a kept channel; after a removal the next one has slid into the
    // same place.
    for (qsizetype i = 0; i < m_virtualChannels.size();) {
        ZKVirtualChannel *vc = m_virtualChannels.at(i);
        if (!vc->markedForRemoval) {
            ++i;
            continue;
        }
        // The hook runs while the channel is still alive and in the list; it is removed and freed
        // only afterwards.
        hooks()->removeVirtualChannel(this, vc);
        m_virtualChannels.removeAt(i);
        delete vc;
        if (ChannelNum > 0)
            --ChannelNum;
    }
}

void ZKDevice::renumberVirtualChannels()
{
    for (qsizetype i = 0; i < m_virtualChannels.size(); ++i) {
        m_virtualChannels[i]->RowNo = int(i);
        m_virtualChannels[i]->VirtualDeviceID = ID;
    }
}

// Brings the edited copy's new channels and its order into this device and the table. Channels
// missing from the copy are not removed here. The copy must be a different object, since the loop
// inserts into this device's list while it walks the other.
bool ZKDevice::saveVirtualChannels(ZKDevice *edited)
{
    if (!edited)
        return false;
    bool allStored = true;
    ZKVirtualChannelTable table;
    QList<ZKVirtualChannel *> &list = edited->m_virtualChannels;
    for (qsizetype i = 0; i < list.size(); ++i) {
        ZKVirtualChannel *vc = list.at(i);
        // An ID of -1 marks a channel without a row. If its insert fails, it stays in the edited
        // list and belongs to that device.
        if (vc->ID == -1) {
            vc->RowNo = int(i);
            vc->VirtualDeviceID = ID;
            if (!table.insert(vc)) {
                allStored = false;
                continue;
            }
            vc->isNew = true;
            // From here both lists hold the same pointer until removeIf below takes it out of the
            // edited one. The position is capped at the end, as this list may be shorter.
            m_virtualChannels.insert(qMin<qsizetype>(i, m_virtualChannels.size()), vc);
            ++ChannelNum;
        } else if (ZKVirtualChannel *stored = virtualChannelById(vc->ID)) {
            if (stored->RowNo != int(i)) {
                stored->RowNo = int(i);
                vc->RowNo = int(i);
                // The update stands before the && so that it still runs after an earlier failure;
                // the other way round, one failed row would keep the rest from being stored.
                allStored = table.updateRow(stored) && allStored;
            }
        }
    }
    // Drops the moved channels from the copy without deleting them; otherwise both destructors
    // would free the same objects.
    list.removeIf([](const ZKVirtualChannel *vc) { return vc->isNew; });
    // Restores the edited order from the row numbers; channels with equal numbers keep their
    // present order.
    std::stable_sort(m_virtualChannels.begin(), m_virtualChannels.end(),
                     [](const ZKVirtualChannel *a, const ZKVirtualChannel *b) { return a->RowNo < b->RowNo; });
    return allStored;
}
