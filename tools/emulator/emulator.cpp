/*
 * Runs emulated recorders and cameras that speak the console's protocol over TLS, answer HTTP on
 * the same port and can be found over UDP. start() opens the sockets and then starts an
 * acceptLoop() per device; an accepted socket gets a serve() thread, which tries HTTP first and
 * otherwise runs a Connection until the client leaves, a send fails or the device drops its
 * sessions. Sessions, the search thread and the test-facing Emulator methods meet in Device,
 * guarded by its mutex; the web state has a second mutex, taken after the device's when both are
 * held. Parameters, verifiers and log are kept in stateDir when one is set.
 */
#include "emulator.h"

#include "analyticsparams.h"
#include "olderrulerecords.h"
#include "emucommands.h"
#include "cloudservice.h"
#include "devicelog.h"

#include "ddnsftpemu.h"
#include "demofleet.h"
#include "deviceweb.h"
#include "emumedia.h"
#include "ipcameras.h"
#include "jsondevice.h"
#include "keptports.h"
#include "paramtypes.h"
#include "periphrecords.h"
#include "pirdevices.h"
#include "servingthreads.h"

#include "protocol/bytes.h"
#include "protocol/cloudparams.h"
#include "protocol/ddnsftpparams.h"
#include "protocol/deviceparams.h"
#include "protocol/imageparams.h"
#include "protocol/devlogparams.h"
#include "protocol/login.h"
#include "protocol/netparams.h"
#include "protocol/netsettings.h"
#include "protocol/olderrules.h"
#include "protocol/periphparams.h"
#include "protocol/systemparams.h"
#include "protocol/socketio.h"
#include "protocol/tlslink.h"
#include "protocol/wire.h"

#include <QtCore/QDataStream>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QSaveFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <set>
#include <deque>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <future>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace orvadex::emu {

using namespace orvadex::proto;
namespace di = orvadex::rec::devinfo;
namespace sr = orvadex::rec::search;
namespace nm = orvadex::rec::netmodify;

namespace {

// The first word of a state file tells load() how to read the rest. save() writes kStateMagic, so
// a file with the old word is converted the next time its device is saved.
constexpr quint32 kStateMagic = 0x4F564432;    // verifier and parameter records
constexpr quint32 kOldStateMagic = 0x4F564431; // password and parameter records
constexpr int kStatusReportSize = 896;
// One byte a channel from here to the end of the report: 768 + 128 = 896, which is
// kStatusReportSize.
constexpr int kAnalyticsReportOffset = 768;
constexpr int kAnalyticsReportChannels = 128;
constexpr int kCameraAnalyticsOffset = 340;
constexpr int kChannelStatusSize = 56;
// A channel item is this 8-byte head followed by the 56-byte status record, 64 bytes together.
constexpr int kChannelItemHeader = 8;
// What a connected IP channel reports unless its profile says otherwise.
constexpr uint32_t kChannelAbilities = kIpChannelAbilities;
// Device-information word whose bit n lets channel n play inside the configuration pages.
constexpr int kPreviewGateWord = 124;
constexpr int kRecordReportSize = 32;
constexpr int kHddBlockSize = 44;
// Disk states (byte 0 of message 213), as the console reads them: 0 a disk error, 1 all well.
constexpr uint8_t kHddStateError = 0;
constexpr uint8_t kHddStateOk = 1;
// The status report's disk states, one byte a disk in the same states.
constexpr int kStatusDiskStates = 36;
// channelAlarm() leaves 16 of these bytes out, so its block has 88. Channel 255 writes its last
// word at 56 + 4 * 7 = 84, which ends exactly at 88; a smaller block or a higher channel would
// write outside it.
constexpr int kAlarmMaskSize = 104;
// Sent as the entry size in a log answer, so it has to equal the length of what cameraLogEntry()
// returns (devlog::kEntrySize, also 128).
constexpr int kLogEntrySize = 128;
// Byte of the device information that says the device answers log queries.
constexpr int kLogQuerySupportedByte = 286;
constexpr int kSpeedControlByte = 282;
constexpr int kSubBitrateLastByte = 180;
constexpr uint8_t kSubBitrateLast = 16;
constexpr int kParamNetwork = orvadex::rec::network::kType;
constexpr int kParamUsers = 505, kParamUsersHeader = 48, kParamUsersItem = 272;
constexpr int kParamColour = 508, kParamColourSize = 16;
constexpr int kParamTime = 524, kParamTimeSize = 160, kParamTimeOldSize = 72;
// Live display of classic recorders: byte 4 of its header is the device-wide "show time".
constexpr int kLiveDisplayType = 501, kLiveShowTime = 4;
// The upper limit for one record of a parameter write and for the data of a remote command.
constexpr int kMaxStoredRecord = 1024 * 1024;
constexpr int kRebootCommand = 303;
// The e-mail tests: the device answers once its mail went out (or failed), a while after it
// took the command, so the console's waiting state can be seen.
constexpr uint16_t kMailTestCommand = 301;
constexpr uint16_t kMailTestExtendedCommand = 413;
constexpr int kMailTestDelayMs = 800;
// Used when no script gives a delay of its own; a scripted delay above 0 takes its place.
constexpr int kNetServiceDelayMs = 300;   // a DDNS or FTP answer comes after this at the earliest
constexpr int kDeferredPollMs = 50;       // how often a running FTP login is looked at
constexpr int kFtpUpgradeCommand = 320;
constexpr int kFtpUpgradeMessage = 203;
// FTP-upgrade support in the device information: bit 6 of byte 231 together with byte 173.
constexpr int kFtpUpgradeCapByte = 231, kFtpUpgradeLockByte = 173;
constexpr uint8_t kFtpUpgradeCapBit = 0x40;
constexpr int kStatusFtpResultByte = 332;
// What a device keeps of the calls it saw (PTZ, simple commands, play controls) for tests to
// read: the newest ones, so that a device serving for days keeps no more than a test looks at.
constexpr int kMaxCallHistory = 1000;
constexpr size_t kMaxPushedMessages = 1000;

// Makes room before it adds: at 1000 entries one is removed and one appended, so the list stays at
// 1000. The caller holds the device's mutex, since tests read these lists from their own threads.
template<typename T>
void keepNewest(QList<T> &list, const T &value)
{
    if (list.size() >= kMaxCallHistory)
        list.remove(0, list.size() - kMaxCallHistory + 1);
    list << value;
}

// The records of one parameter type. Types with a single record keep it in header, list types use
// items, and some use both. Both empty means the device has nothing to say for the type, which a
// query answers with StatusUnsupported unless the type's table entry allows an empty list.
struct ParamValue
{
    QByteArray header;
    QList<QByteArray> items;
};

// Channels 0 to 31 are named by a bit and higher ones by a number below 2^32: channel 5 gives
// 0x20, channel 40 gives 40 - 0x10000, which wraps to 0xFFFF0028. Default records, queries and
// writes go by the same selector, so a change here would leave stored records that nothing
// matches.
uint32_t colourSelector(int channel)
{
    return channel < 32 ? 1u << channel : uint32_t(channel) - 0x10000u;
}

// An account's name: the long field when it holds one, else the short field.
QByteArray accountName(const QByteArray &item)
{
    namespace u = orvadex::rec::DeviceUserParam;
    // strnlen() bounds the read to the field, because a name that fills it has no terminating
    // zero.
    const char *lng = item.constData() + u::LongUserName;
    const QByteArray longName(lng, qsizetype(strnlen(lng, size_t(u::LongUserNameWidth))));
    if (!longName.isEmpty())
        return longName;
    const char *shrt = item.constData() + u::ShortUserName;
    return QByteArray(shrt, qsizetype(strnlen(shrt, size_t(u::ShortUserNameWidth))));
}

// The password a written account carries: the long field, else the short one (8 bytes, no
// terminator when full). Empty: unchanged.
QByteArray accountPassword(const QByteArray &item, bool longPasswords)
{
    namespace u = orvadex::rec::DeviceUserParam;
    const char *lng = item.constData() + u::LongPassword;
    // Same bounded read as for names. The result also decides whether the account's password
    // changes at all, so an empty field must come out empty and not as a run of zero bytes.
    const QByteArray longPw(lng, qsizetype(strnlen(lng, size_t(u::LongPasswordWidth))));
    // A device with long passwords (byte 228 bit 3) checks the long field only.
    if (!longPw.isEmpty() || longPasswords)
        return longPw;
    const char *shrt = item.constData() + u::ShortPassword;
    return QByteArray(shrt, qsizetype(strnlen(shrt, size_t(u::ShortPasswordWidth))));
}

// Passwords are kept as verifiers only: the stored records never hold them.
void blankPasswords(QByteArray &item)
{
    namespace u = orvadex::rec::DeviceUserParam;
    // Clears the password and its confirmation in one run, which relies on the confirmation field
    // following the password field directly.
    std::memset(item.data() + u::ShortPassword, 0, size_t(u::ShortPasswordWidth + u::ShortConfirmWidth));
    // The long field is a password only when it starts with one; otherwise its bytes stay.
    if (item.at(u::LongPassword))
        std::memset(item.data() + u::LongPassword, 0, size_t(u::LongPasswordWidth));
}

// Records begin with their own length as a 32-bit word. The rest is zero, so callers set just the
// fields that differ from zero.
QByteArray sizedRecord(int size)
{
    QByteArray r(size, '\0');
    putU32(reinterpret_cast<uint8_t *>(r.data()), uint32_t(size));
    return r;
}

// A channel's own picture settings, which the default flag of a written record restores.
QByteArray defaultColour(uint32_t selector)
{
    // Bytes from 12 on stay zero. Byte 12 is the flag by which a written record asks for these
    // defaults, so a stored record does not carry the request with it.
    QByteArray r = sizedRecord(kParamColourSize);
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    putU32(b + 4, selector);
    b[8] = b[9] = b[10] = b[11] = 32;
    return r;
}

// The device time: the date-time block at bytes 4 to 47 holds the year - 2000 (16-bit) at
// bytes 8-9, then month, day, hour, minute and second. Settings hold values a device keeps
// (24-hour time, DST by week from the last Sunday of March to the last Sunday of October, a
// by-date period of the same year, time zone 14, an NTP name); bytes no setting names carry a
// recognisable pattern the console must hand back unchanged.
QByteArray timeRecord(int size, const QDateTime &now)
{
    namespace t = orvadex::rec::GeneralParam;
    QByteArray r = sizedRecord(size);
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    // Must run before the fields are filled in, since it writes over the whole record after the
    // length word. The byte at position i gets 0xA0 + i % 32, so values run from 0xA0 to 0xBF and
    // start again: position 33 holds 0xA1.
    for (int i = 4; i < size; ++i)
        b[i] = uint8_t(0xA0 + i % 32);
    // The year goes low byte first: 2026 gives 26, stored as 26 and 0.
    const int year = now.date().year() - 2000;
    b[8] = uint8_t(year & 0xFF);
    b[9] = uint8_t(year >> 8);
    b[10] = uint8_t(now.date().month());
    b[11] = uint8_t(now.date().day());
    b[12] = uint8_t(now.time().hour());
    b[13] = uint8_t(now.time().minute());
    b[14] = uint8_t(now.time().second());
    const uint8_t settings[] = {0, 1, 0, 0, 0, 2, 4, 0, 9, 4, 0}; // bytes 16 to 26
    std::memcpy(b + t::TimeFormat, settings, sizeof settings);
    const uint8_t period[] = {uint8_t(year), 3, 29, 0xB3, 2, 0, 0, 0xB7, uint8_t(year), 10, 25, 0xBB, 3, 0, 0, 0xBF};
    // The block is copied whole, so its unnamed bytes are written too: 0xB3, 0xB7, 0xBB and 0xBF
    // are values of the pattern above (0xA0 plus 19, 23, 27 and 31). Start and end carry the same
    // year, that of the given time.
    std::memcpy(b + t::DstStartYear, period, sizeof period);
    b[t::NtpServer] = 0;
    b[t::NtpEnable] = 0;
    b[t::TimeZone] = 14;
    // The two forms keep these settings at different offsets, and the old form is just 72 bytes
    // long, so the size picks the set to write.
    if (size == t::kSize) {
        b[t::Info133] = 3;
        b[t::Info134] = 1;
        b[t::Choice135] = 1;
        b[t::AltDateFormat] = 1;
        b[t::AltTimeFormat] = 0;
        b[t::Choice154] = 0;
        b[t::Choice1823] = 0;
        b[t::ChangedByOperator] = 0;
        orvadex::rec::setTextAt(b, t::NtpName, t::NtpNameWidth, "time.example.net");
    } else {
        b[t::OldInfo133] = 3;
        b[t::OldInfo134] = 1;
        b[t::OldChoice135] = 1;
        b[t::OldChoice154] = 0;
    }
    return r;
}

// The clock fields of a time record.
void stampClock(QByteArray *record, const QDateTime &when)
{
    auto *b = reinterpret_cast<uint8_t *>(record->data());
    // The second at byte 14 is the last field written, so 15 bytes are the least a record needs. A
    // shorter record or an invalid time leaves the record as it is.
    if (record->size() < 15 || !when.isValid())
        return;
    const int year = when.date().year() - 2000;
    b[8] = uint8_t(year & 0xFF);
    b[9] = uint8_t(year >> 8);
    b[10] = uint8_t(when.date().month());
    b[11] = uint8_t(when.date().day());
    b[12] = uint8_t(when.time().hour());
    b[13] = uint8_t(when.time().minute());
    b[14] = uint8_t(when.time().second());
}

// The clock fields of a time record as wall time labelled UTC: a time the PC's zone skips is the
// device's time all the same.
QDateTime clockOfRecord(const QByteArray &record)
{
    // Covers the last clock byte, 14. A shorter record gives an invalid QDateTime.
    if (record.size() < 15)
        return {};
    const auto s = orvadex::rec::GeneralParam::clockOf(reinterpret_cast<const uint8_t *>(record.constData()));
    return QDateTime(QDate(s.year, s.month, s.day), QTime(s.hour, s.minute, s.second), Qt::UTC);
}

} // namespace

// One emulated device and what its sessions share. mutex guards the parameters, accounts, log,
// counters and message queue once threads run; the atomics, commands and the nonces in web protect
// themselves. Private::devices holds it by unique_ptr, so the bare pointers and references that
// threads, sessions and a running upgrade keep stay valid as long as the emulator lives.
struct Device
{
    int index = 0;
    DeviceSpec spec;
    uint16_t port = 0;
    int listenFd = -1;
    mutable std::mutex mutex;
    QByteArray user;
    QByteArray password; // as configured, until the verifier is made from it
    Verifier verifier;   // what the device keeps of its password
    DeviceIdentity identity;
    QMap<int, ParamValue> params;
    Fault fault = Fault::None;
    QMap<int, ParamFault> paramFaults;
    QMap<int, int> paramWrites; // writes of table types and of the clock that reached the device, taken or refused
    QList<PtzCall> ptz;
    QList<int> simpleCmds;
    QList<int> playControls;
    DevSearchRecord search{};
    QByteArray firmware;
    int sessions = 0;
    // A session notes the value before its login and ends when it differs. Raising it by one
    // therefore drops the sessions open now and leaves later ones alone.
    std::atomic<int> dropGeneration{0};
    // Messages for every session, the newest kMaxPushedMessages; pushedBase counts those dropped.
    std::deque<QByteArray> pushed;
    // Message number n sits at pushed[n - pushedBase]. With pushedBase 40 and three messages
    // queued, the numbers are 40 to 42, and a session that logs in now starts at 43.
    int64_t pushedBase = 0;
    // Until this time accepted sockets are closed at once. The default time point means that no
    // reboot is going on.
    std::chrono::steady_clock::time_point rebootUntil{};
    // The one open challenge of a network-settings change and until when it may be answered.
    QByteArray netChallenge;
    std::chrono::steady_clock::time_point netChallengeUntil{};
    DeviceWebState web; // HTTP actions and the FTP firmware upgrade
    CommandScript commands; // scripted remote-command answers
    cloud::UpgradeService cloudUpgrade; // the cloud service's upgrade (command 337)
    QMap<int, QByteArray> commandData; // the data of the last remote command of each number
    QPair<int, uint32_t> lastUpgrade{-1, 0}; // kind and camera mask of the last upgrade started
    // Verifiers of the accounts other than the login account, by user name.
    QMap<QByteArray, Verifier> accounts;
    QList<QByteArray> foundCameras = defaultFoundCameras(); // answers of the camera search (310)
    // The device clock, set by a time written to the device; its live streams follow it.
    DeviceClock clock;
    DeviceLog log;              // what happened to the device, kept with its state
    // Written by a SetParam of the search type and read by a later QueryParam of the block type.
    // It belongs to the device and not to the session, so a newer search replaces the result of an
    // earlier one.
    QByteArray recorderLogFound; // the block of the last recorder-form search (324)
    // Limits how often entries that are no operations cause a write of the log file; see
    // logEvent().
    std::chrono::steady_clock::time_point logSavedAt{};
    // Later answers of remote commands held back until released, and how many went out.
    std::atomic<bool> answersHeld{false};
    std::atomic<int> answersSent{0};
};

namespace {
// The device's clock now, as the fields of its time record read it: the time last written, run
// on since; the host's clock before.
QDateTime deviceNow(const Device &dev)
{
    // The clock counts the device's wall time as if it were UTC. Date and time are read in UTC and
    // put into a new QDateTime without a zone shift, so 14:30 on the device reads 14:30 here
    // whatever the host's zone is.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(dev.clock.nowUs() / 1000, Qt::UTC);
    return QDateTime(wall.date(), wall.time());
}
} // namespace

struct Emulator::Private
{
    Options options;
    std::vector<std::unique_ptr<Device>> devices;
    // Set by stop(). The accept and search loops see it after at most one poll timeout of 100 ms,
    // and a session sees it between two turns of its loop.
    std::atomic<bool> stopping{false};
    ServingThreads threads;
    int udpFd = -1;
    uint16_t udpPort = 0;
    std::atomic<uint32_t> nextUpgrade{1};
    std::unique_ptr<JsonDevices> json;
    std::chrono::steady_clock::time_point started; // where paced alarms count from
    std::atomic<int> faultHoldMs{kLateParamAnswerMs};

    // How long a stalled reply or a late answer keeps the device silent; ends early on stop.
    void holdForFault() const
    {
        // Sleeps in steps of 20 ms so that stop() need not wait for the whole hold. Call it
        // without the device's mutex, or the device's other sessions stand still as long.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(faultHoldMs.load());
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    int64_t elapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    }
    void acceptLoop(Device *dev);
    void serve(Device *dev, int fd);
    void searchLoop();
    ZKDeviceInfo makeDeviceInfo(const Device &dev) const;
    ParamValue defaultParam(const Device &dev, int type) const;
    // What the device draws over a channel's pictures, from its live display settings (takes
    // the device's mutex).
    TimeOverlay timeOverlay(Device &dev, int channel) const;
    // The device's camera records now (takes the device's mutex).
    QList<QByteArray> ipcCameras(Device &dev) const
    {
        // The lock is taken here, so code that already holds the device's mutex has to read params
        // itself, as the SetParam branch does: one thread cannot lock a std::mutex twice.
        std::lock_guard lock(dev.mutex);
        return dev.params.contains(kIpcChannelType) ? dev.params.value(kIpcChannelType).items
                                                    : defaultParam(dev, kIpcChannelType).items;
    }
    void load(Device &dev);
    void save(const Device &dev);
    // Adds to the device's log (at the device's clock) and keeps it; the caller holds the mutex.
    void logEvent(Device &dev, uint8_t mainType, uint16_t subType, uint16_t code, uint32_t channel,
                  const QByteArray &user = {});
    void saveLog(const Device &dev);
    QString logPath(const Device &dev) const
    {
        // Named by the device's index, as the state file is. The same devices in another order
        // would therefore find each other's files.
        return QDir(options.stateDir).filePath(QStringLiteral("device-%1.log").arg(dev.index));
    }
    bool loadIdentity(Device &dev, QString *error);
    // The account's verifier, made from the configured password at the first login.
    std::optional<Verifier> verifierOf(Device &dev, const QByteArray &user);
    // Makes the verifier from the configured password once; the caller holds the device's mutex.
    void ensureVerifier(Device &dev);
    // Starts the offered FTP upgrade on a thread of its own; false when none is offered (one
    // that runs already goes on and counts as started).
    bool startFtpUpgrade(Device &dev);
    void pushMessage(Device &dev, int code, const QByteArray &data);
    QByteArray answerDeviceInfo(Device &dev, const QByteArray &request);
    QString statePath(const Device &dev) const
    {
        return QDir(options.stateDir).filePath(QStringLiteral("device-%1.state").arg(dev.index));
    }
};

// Hands out three device types in turn by index % 3. Index 4 gives 4 % 3 = 1, an NVR with 16 IP
// channels named "Demo NVR 5". loadDeviceSpecs() starts from the same values, so a key missing in
// its file depends on the device's place in the list.
DeviceSpec Emulator::demoSpec(int index)
{
    DeviceSpec s;
    switch (index % 3) {
    case 0:
        s.typeText = "DVR";
        s.kind = 0;
        s.channels = 8;
        s.analogChannels = 8;
        break;
    case 1:
        s.typeText = "NVR";
        s.kind = 3;
        s.channels = 16;
        s.analogChannels = 0;
        s.maskAlarms = true;
        break;
    default:
        s.typeText = "IPC";
        s.kind = 4;
        s.channels = 1;
        s.analogChannels = 0;
        break;
    }
    s.name = "Demo " + s.typeText + " " + QByteArray::number(index + 1);
    return s;
}

Emulator::Emulator(Options options) : d(std::make_unique<Private>())
{
    d->options = std::move(options);
    // Brings the wish into 1 to 256, so deviceCount() can differ from the option: 0 gives one
    // device and 1000 gives 256.
    const int n = std::clamp(d->options.devices, 1, 256);
    for (int i = 0; i < n; ++i) {
        auto dev = std::make_unique<Device>();
        dev->index = i;
        dev->spec = demoSpec(i);
        dev->user = d->options.user;
        dev->password = d->options.password;
        d->devices.push_back(std::move(dev));
    }
}

Emulator::~Emulator()
{
    // Joins the threads before Private and its devices are destroyed, since the threads hold bare
    // pointers to both.
    stop();
}

void Emulator::setSpec(int device, const DeviceSpec &spec)
{
    // An index out of range is ignored here, while the getters use at(), which throws.
    if (device < 0 || device >= deviceCount())
        return;
    Device &dev = *d->devices[size_t(device)];
    dev.spec = spec;
    dev.spec.channels = std::clamp(spec.channels, 1, 255);
    // Uses the channel count clamped one line earlier, so 8 analog channels on a device of 4
    // become 4. The order of the two lines matters, as IP channels are counted as the difference.
    dev.spec.analogChannels = std::clamp(spec.analogChannels, 0, dev.spec.channels);
    dev.user = spec.user.isEmpty() ? d->options.user : spec.user;
    dev.password = spec.password.isEmpty() ? d->options.password : spec.password;
    // The old verifier and web secret belong to the old account. Once they are empty,
    // ensureVerifier() makes both from the password set above.
    dev.verifier = {};
    std::lock_guard webLock(dev.web.mutex);
    dev.web.secret = {};
}

bool Emulator::rebooting(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return std::chrono::steady_clock::now() < dev.rebootUntil;
}

// Lays three sources over one another: demoSpec(), then a named profile, then the keys in the
// file, so a key beats the profile. specs is appended to device by device; after a failure it can
// already hold the devices before the bad one. Both pointers are written through without a test,
// so they must not be null.
bool loadDeviceSpecs(const QString &path, QList<DeviceSpec> *specs, QString *error)
{
    QFile f(path);
    // The size test keeps readAll() below from loading a file of more than 4 MiB.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * 1024 * 1024) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QLatin1String("devices")).isArray()) {
        *error = QStringLiteral("%1: expected {\"devices\": [...]} (%2)").arg(path, pe.errorString());
        return false;
    }
    const QJsonArray list = doc.object().value(QLatin1String("devices")).toArray();
    if (list.isEmpty() || list.size() > 256) {
        *error = QStringLiteral("%1: 1 to 256 devices").arg(path);
        return false;
    }
    for (int i = 0; i < list.size(); ++i) {
        if (!list[i].isObject()) {
            *error = QStringLiteral("%1: device %2 is not an object").arg(path).arg(i);
            return false;
        }
        const QJsonObject o = list[i].toObject();
        DeviceSpec s = Emulator::demoSpec(i);
        const QString profile = o.value(QLatin1String("profile")).toString();
        // An unknown profile name fails the whole file instead of falling back to the demo values,
        // so a misspelt name is noticed.
        if (!profile.isEmpty() && !namedProfile(profile, &s)) {
            *error = QStringLiteral("%1: device %2 has an unknown profile \"%3\"").arg(path).arg(i).arg(profile);
            return false;
        }
        // The limits 27 and 35 count bytes after the conversion to UTF-8, not letters.
        s.name = o.value(QLatin1String("name")).toString(QString::fromUtf8(s.name)).toUtf8().left(27);
        s.typeText = o.value(QLatin1String("type")).toString(QString::fromUtf8(s.typeText)).toUtf8().left(35);
        s.model = o.value(QLatin1String("model")).toString(QString::fromUtf8(s.model)).toUtf8().left(35);
        s.kind = o.value(QLatin1String("kind")).toInt(s.kind);
        s.channels = o.value(QLatin1String("channels")).toInt(s.channels);
        // The default is lowered to the channel count just read: a DVR given just "channels": 4
        // gets 4 analog channels instead of its usual 8, which would fail the check below. A count
        // written in the file is not lowered; it has to fit or the file is refused.
        s.analogChannels = o.value(QLatin1String("analogChannels")).toInt(std::min(s.analogChannels, s.channels));
        s.maskAlarms = o.value(QLatin1String("maskAlarms")).toBool(s.maskAlarms);
        s.zeroChannel = o.value(QLatin1String("zeroChannel")).toBool(s.zeroChannel);
        s.factoryPassword = o.value(QLatin1String("factoryPassword")).toBool(false);
        s.oldTimeRecord = o.value(QLatin1String("oldTimeRecord")).toBool(false);
        s.user = o.value(QLatin1String("user")).toString().toUtf8().left(63);
        s.password = o.value(QLatin1String("password")).toString().toUtf8();
        for (const QJsonValue &v : o.value(QLatin1String("alarms")).toArray()) {
            // Missing keys fall back to code 191, channel 0 and state 1. A value that is no object
            // gives an empty object here and so the same defaults, which is why the condition
            // below also tests v.isObject().
            const QJsonObject a = v.toObject();
            ScriptedAlarm alarm;
            alarm.code = a.value(QLatin1String("code")).toInt(191);
            alarm.channel = a.value(QLatin1String("channel")).toInt(0);
            alarm.state = a.value(QLatin1String("state")).toInt(1);
            if (!v.isObject() || alarm.channel < 0 || alarm.channel > 255 || alarm.code < 0 || alarm.code > 0xFFFF) {
                *error = QStringLiteral("%1: device %2 has an impossible alarm").arg(path).arg(i);
                return false;
            }
            s.alarms << alarm;
        }
        // Checks the values after all sources are merged, so a profile's counts are held to the
        // same ranges as the file's. Kind must fit four bits, since makeDeviceInfo() keeps just
        // those.
        if (s.kind < 0 || s.kind > 15 || s.channels < 1 || s.channels > 255 || s.analogChannels < 0 || s.analogChannels > s.channels) {
            *error = QStringLiteral("%1: device %2 has impossible kind or channel counts").arg(path).arg(i);
            return false;
        }
        *specs << s;
    }
    return true;
}

// Opens the sockets and loads the state of the devices first and starts the threads last, so no
// thread meets a device that is half set up, and the setup itself needs no locks. A failure on the
// way calls stop(), which closes what was opened so far.
bool Emulator::start(QString *error)
{
    d->stopping = false;
    d->started = std::chrono::steady_clock::now();
    setCameraLikeStreams(!d->options.testPattern);
    for (auto &dev : d->devices) {
        // With options.port 9000, device 2 asks for port 9002. With 0 no port is asked for, and
        // the one actually used comes back in dev->port.
        const uint16_t want = d->options.port ? uint16_t(d->options.port + dev->index) : 0;
        dev->listenFd = listenTcpKeepingPort(d->options.host, want, &dev->port, error);
        if (dev->listenFd < 0) {
            stop();
            return false;
        }
        // The stored state comes before the identity and the search record, and it replaces the
        // configured password when the file holds a password or a verifier.
        d->load(*dev);
        if (!d->loadIdentity(*dev, error)) {
            stop();
            return false;
        }
        namespace r = orvadex::rec;
        auto &b = dev->search.bytes;
        const QByteArray host = d->options.host == "0.0.0.0" ? QByteArray("127.0.0.1") : d->options.host;
        r::setTextAt(b, sr::Address, sr::AddressWidth, host.toStdString());
        r::setTextAt(b, sr::Netmask, sr::NetmaskWidth, "255.255.255.0");
        r::setTextAt(b, sr::Gateway, sr::GatewayWidth, "127.0.0.254");
        r::setU32At(b, sr::MediaPort, dev->port);
        r::setU32At(b, sr::WebPort, dev->port); // its web actions answer on the same port
        r::setTextAt(b, sr::Name, sr::NameWidth, dev->spec.name.toStdString());
        r::setTextAt(b, sr::Version, sr::VersionWidth, "V1.0.0 build 20260101");
        r::setTextAt(b, sr::DeviceType, sr::DeviceTypeWidth, dev->spec.typeText.toStdString());
        char mac[32];
        // The last two bytes are the device's index: device 10 ends in 00:0A. The text has to
        // differ between devices, because a network-settings change finds its device by it.
        std::snprintf(mac, sizeof mac, "02:4F:56:44:%02X:%02X", (dev->index >> 8) & 0xFF, dev->index & 0xFF);
        r::setTextAt(b, sr::Mac, sr::MacWidth, mac);
        r::setU32At(b, sr::ChannelCount, uint32_t(dev->spec.channels));
        r::setTextAt(b, sr::DeviceId, sr::DeviceIdWidth, "ORVX" + std::to_string(100000 + dev->index));
    }
    // A negative search port leaves the emulator without a UDP socket and without a search thread.
    if (d->options.searchPort >= 0) {
        d->udpFd = bindUdpKeepingPort(d->options.host, uint16_t(d->options.searchPort), &d->udpPort, error);
        if (d->udpFd < 0) {
            stop();
            return false;
        }
    }
    if (d->options.jsonDevices > 0) {
        JsonDeviceOptions jo;
        jo.host = d->options.host;
        // The JSON devices take the port after the last device's: with port 9000 and three devices
        // (9000 to 9002) it is 9003.
        jo.port = d->options.port ? uint16_t(d->options.port + d->devices.size()) : 0;
        jo.devices = d->options.jsonDevices;
        jo.discoveryPort = d->options.jsonDiscoveryPort;
        jo.user = d->options.user;
        jo.password = d->options.password;
        jo.stateDir = d->options.stateDir;
        jo.kdfIterations = d->options.kdfIterations;
        d->json = std::make_unique<JsonDevices>(jo);
        if (!d->json->start(error)) {
            stop();
            return false;
        }
    }
    // Threads get bare pointers to Private and to the device. This holds because stop() joins them
    // before either goes away.
    for (auto &dev : d->devices)
        d->threads.start([p = d.get(), dev = dev.get()] { p->acceptLoop(dev); });
    if (d->udpFd >= 0)
        d->threads.start([p = d.get()] { p->searchLoop(); });
    return true;
}

void Emulator::stop()
{
    // The flag comes first so that the loops end, and the sockets close after the threads are
    // joined, so no loop polls a descriptor number that has meanwhile been given to something
    // else. A start() that failed early comes here too, with descriptors still at -1.
    d->stopping = true;
    if (d->json)
        d->json->stop();
    d->threads.joinAll();
    for (auto &dev : d->devices)
        closeSocket(dev->listenFd);
    closeSocket(d->udpFd);
}

JsonDevices *Emulator::jsonDevices() const { return d->json.get(); }
int Emulator::deviceCount() const { return int(d->devices.size()); }
uint16_t Emulator::port(int device) const { return d->devices.at(size_t(device))->port; }
uint16_t Emulator::searchPort() const { return d->udpPort; }
DeviceSpec Emulator::spec(int device) const { return d->devices.at(size_t(device))->spec; }

void Emulator::setParamRecords(int device, int type, const QByteArray &header, const QList<QByteArray> &items)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    // Stores the records without the checks a SetParam gets and without saving, so a test can give
    // the device contents a console could not write. They reach the state file with the next
    // save() of the device.
    dev.params[type] = ParamValue{header, items};
}

void Emulator::setFoundCameras(int device, const QList<QByteArray> &cameras)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    dev.foundCameras = cameras;
}

void Emulator::setFaultHoldMs(int ms)
{
    d->faultHoldMs = ms;
}

void Emulator::setParamFault(int device, int type, ParamFault fault)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    dev.paramFaults[type] = fault;
}

void Emulator::setCommandReply(int device, int command, int code, const QByteArray &text, int delayMs)
{
    d->devices.at(size_t(device))->commands.set(command, ScriptedReply{code, text, delayMs});
}

void Emulator::holdLaterAnswers(int device, bool hold)
{
    d->devices.at(size_t(device))->answersHeld = hold;
}

int Emulator::laterAnswersSent(int device) const
{
    return d->devices.at(size_t(device))->answersSent;
}

void Emulator::setCloudUpgrade(int device, int checkStatus, int upgradeStatus, int delayMs)
{
    d->devices.at(size_t(device))->cloudUpgrade.configure(checkStatus, upgradeStatus, delayMs);
}

void Emulator::clearCommandReply(int device, int command)
{
    d->devices.at(size_t(device))->commands.clear(command);
}

void Emulator::setFault(int device, Fault fault)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    dev.fault = fault;
}

void Emulator::dropConnections(int device)
{
    d->devices.at(size_t(device))->dropGeneration++;
}

void Emulator::setAway(int device, bool away)
{
    auto &dev = *d->devices.at(size_t(device));
    {
        std::lock_guard lock(dev.mutex);
        // Being away is a reboot with an end a day ahead, and coming back sets the time point that
        // means no reboot. The time is set before the sessions are dropped, so a client that
        // reconnects at once is already turned away.
        dev.rebootUntil = away ? std::chrono::steady_clock::now() + std::chrono::hours(24)
                               : std::chrono::steady_clock::time_point{};
    }
    if (away)
        dev.dropGeneration++;
}

void Emulator::pushMessage(int device, int code, const QByteArray &data)
{
    d->pushMessage(*d->devices.at(size_t(device)), code, data);
}

// Queues one message for the sessions open now; their loops fetch it under the mutex and send it.
// Takes the device's mutex itself, so the caller must not hold it, nor web.mutex, which comes
// second in the lock order.
void Emulator::Private::pushMessage(Device &dev, int code, const QByteArray &data)
{
    ByteWriter w;
    w.u32(uint32_t(code)).blob(data);
    std::lock_guard lock(dev.mutex);
    // A session takes what was pushed before its next read; one logging in later starts after
    // it. So without sessions nothing waits for it, and with sessions only the newest may.
    const size_t keep = dev.sessions > 0 ? kMaxPushedMessages - 1 : 0;
    // With sessions the queue is cut to 999 and the push makes it 1000. Without sessions it is
    // emptied, and the new message is counted in pushedBase without being kept, so the message
    // numbers go on rising and a later session does not mistake old messages for new ones.
    while (dev.pushed.size() > keep) {
        dev.pushed.pop_front();
        ++dev.pushedBase;
    }
    if (dev.sessions > 0)
        dev.pushed.push_back(w.take());
    else
        ++dev.pushedBase;
}

void Emulator::setFtpUpgrade(int device, const FtpUpgradeOffer &offer)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.web.mutex);
    dev.web.offer = offer;
}

int Emulator::ftpUpgradeStarts(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.web.mutex);
    return dev.web.upgradeStarts;
}

bool Emulator::ftpUpgrading(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.web.mutex);
    return dev.web.upgrading;
}

QByteArray Emulator::ftpFirmwareInstalled(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.web.mutex);
    return dev.web.installed;
}

void Emulator::setDeviceInfoAnswer(int device, int status, const QByteArray &body)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.web.mutex);
    // Goes over the device's own answer from the next request on, but just for clients that pass
    // the Digest check. A status of 0 gives the device its own answer back.
    dev.web.override = WebAnswerOverride{status, body};
}

int Emulator::deviceInfoRequests(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.web.mutex);
    return dev.web.requests;
}

bool Emulator::Private::startFtpUpgrade(Device &dev)
{
    FtpUpgradeOffer offer;
    {
        std::lock_guard lock(dev.web.mutex);
        // Counted before the checks, so commands that are refused or come during a running upgrade
        // count as well.
        dev.web.upgradeStarts++;
        if (dev.web.upgrading)
            return true;
        if (dev.web.offer.isNull())
            return false;
        // Set under the same lock as the test above, so two sessions cannot both start a download.
        // The thread works on a copy of the offer, so an offer replaced meanwhile does not change
        // the running upgrade.
        dev.web.upgrading = true;
        offer = dev.web.offer;
    }
    threads.start([this, &dev, offer] {
        // A client sees 0 percent running, then the percentages fetchFirmware() reports through
        // the callback, then one closing message. dev is captured by reference, which holds
        // because stop() joins this thread before the devices go.
        pushMessage(dev, kFtpUpgradeMessage, ftpUpgradeMessage(0, FtpUpgradeRunning));
        QByteArray image;
        QString error;
        const bool ok = fetchFirmware(
            offer, [this, &dev](int percent) { pushMessage(dev, kFtpUpgradeMessage, ftpUpgradeMessage(percent, FtpUpgradeRunning)); },
            stopping, &image, &error);
        if (!ok)
            qWarning("emulator: device %d firmware upgrade failed: %s", dev.index, qPrintable(error));
        {
            // This lock ends before the closing pushMessage(), which takes the device's mutex.
            // Elsewhere the device's mutex is taken first and web.mutex second; holding them the
            // other way round could deadlock.
            std::lock_guard webLock(dev.web.mutex);
            dev.web.upgrading = false;
            if (ok) {
                dev.web.installed = image;
                dev.web.offer = {}; // nothing more to offer once installed
            }
        }
        // Sent after upgrading was cleared, so a client that reacts to the closing message by
        // starting again finds the device free.
        pushMessage(dev, kFtpUpgradeMessage, ftpUpgradeMessage(ok ? 100 : 0, ok ? FtpUpgradeDone : FtpUpgradeFailed));
    });
    return true;
}

QByteArray Emulator::Private::answerDeviceInfo(Device &dev, const QByteArray &request)
{
    DeviceWebFacts facts;
    {
        std::lock_guard lock(dev.mutex);
        // Without this, a device that nobody has logged in to yet would have no web secret and
        // refuse a right password.
        ensureVerifier(dev); // the web account is made with the verifier
        facts.name = dev.spec.name;
        facts.channels = dev.spec.channels;
        facts.analogChannels = dev.spec.analogChannels;
    }
    facts.ip = options.host == "0.0.0.0" ? QByteArray("127.0.0.1") : options.host;
    facts.httpPort = dev.port;
    facts.p2pId = "ORVX" + QByteArray::number(100000 + dev.index);
    DigestSecret secret;
    WebAnswerOverride override;
    {
        std::lock_guard lock(dev.web.mutex);
        dev.web.requests++;
        secret = dev.web.secret;
        override = dev.web.override;
    }
    // Works on copies taken under the two locks above, so hashing and JSON do not hold up
    // sessions. The nonces are passed without web.mutex because DigestNonces locks itself.
    return answerDeviceInfoRequest(request, secret, dev.web.nonces, facts, override);
}

ParamRecords Emulator::paramRecords(int device, int type) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    // A type nobody has written or set is answered with defaults made on the spot; nothing is
    // stored by reading it.
    const ParamValue v = dev.params.contains(type) ? dev.params.value(type) : d->defaultParam(dev, type);
    return {v.header, v.items};
}

int Emulator::paramWrites(int device, int type) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.paramWrites.value(type);
}

QDateTime Emulator::deviceClock(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return deviceNow(dev);
}

QByteArray Emulator::paramRecord(int device, int type) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    const ParamValue v = dev.params.contains(type) ? dev.params.value(type) : d->defaultParam(dev, type);
    // A type kept as a list has an empty header, so its first item stands for the record. Types
    // with both give the header.
    return v.header.isEmpty() && !v.items.isEmpty() ? v.items.first() : v.header;
}

QByteArray Emulator::certificateFingerprint(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return proto::certificateFingerprint(dev.identity.certificatePem);
}

void Emulator::replaceCertificate(int device)
{
    auto &dev = *d->devices.at(size_t(device));
    DeviceIdentity id;
    const QByteArray name = dev.spec.name.isEmpty() ? QByteArray("orvadex device") : dev.spec.name;
    if (d->options.stateDir.isEmpty()) {
        id = makeDeviceIdentity(name);
    } else {
        const QDir dir(d->options.stateDir);
        const QString cert = dir.filePath(QStringLiteral("device-%1.crt").arg(dev.index));
        const QString key = dir.filePath(QStringLiteral("device-%1.key").arg(dev.index));
        // The old files are removed so that the call below makes a new pair instead of loading the
        // one on disk.
        QFile::remove(cert);
        QFile::remove(key);
        id = loadOrMakeDeviceIdentity(cert, key, name, nullptr);
    }
    std::lock_guard lock(dev.mutex);
    // When no new identity could be made, the device keeps the one it has. Open sessions are not
    // touched: accept() copied the identity for their handshake, so the new certificate shows from
    // the next connection on.
    if (!id.isNull())
        dev.identity = id;
}

QList<DeviceLogEntry> Emulator::deviceLog(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.log.entries();
}

void Emulator::setDeviceLog(int device, const QList<DeviceLogEntry> &entries)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    dev.log.setEntries(entries);
    // Saved at once and with the mutex held, as saveLog() reads the log without locking.
    d->saveLog(dev);
}

QList<PtzCall> Emulator::ptzCalls(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.ptz;
}

int Emulator::threadCount() const
{
    return d->threads.count();
}

int Emulator::sessionCount(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.sessions;
}

QList<int> Emulator::simpleCommands(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.simpleCmds;
}

QList<int> Emulator::playControls(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.playControls;
}

DevSearchRecord Emulator::searchRecord(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.search;
}

ZKDeviceInfo Emulator::deviceInfo(int device) const
{
    return d->makeDeviceInfo(*d->devices.at(size_t(device)));
}

QPair<int, uint32_t> Emulator::lastUpgradeStart(int device) const
{
    const Device &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.lastUpgrade;
}

QByteArray Emulator::commandData(int device, int command) const
{
    const Device &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.commandData.value(command);
}

QByteArray Emulator::firmwareReceived(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.firmware;
}

// Fills the record in layers, and the order counts: base values, applyDeviceProfile(), then the
// values that go over that step, and at the end applyChannelProfile() and applyProfileBytes(),
// which have the last word. It takes web.mutex and not the device's, so it may be called with the
// device's mutex held, as SetParam's defaults do, but not with web.mutex held.
ZKDeviceInfo Emulator::Private::makeDeviceInfo(const Device &dev) const
{
    namespace r = orvadex::rec;
    ZKDeviceInfo info{};
    auto *b = info.bytes;
    // Kind 3 and index 5 give 0x00020305. The code fills the upper half of the 64-bit type word,
    // and 0x00010000 the lower half.
    const uint32_t typeCode = 0x00020000u | (uint32_t(dev.spec.kind & 0xF) << 8) | uint32_t(dev.index & 0xFF);
    r::setU64At(b, di::TypeWord, uint64_t(typeCode) << 32 | 0x00010000u);
    r::setTextAt(b, di::Label, di::LabelWidth, dev.spec.name.toStdString());
    r::setU32At(b, di::ChannelAbilities, 0x3);
    // Every channel's picture may be played inside the configuration pages.
    r::setU32At(b, kPreviewGateWord, 0xFFFFFFFFu);
    b[di::ChannelCount] = uint8_t(dev.spec.channels);
    b[di::AnalogChannels] = uint8_t(dev.spec.analogChannels);
    // Set when at least one channel is no analog one: 8 analog of 16 channels gives 1, 8 of 8
    // gives 0.
    b[di::IpNibble] = dev.spec.analogChannels < dev.spec.channels ? 0x01 : 0x00;
    // Two flags in one byte: a zero channel adds 2 and mask alarms add 4, so a device with both
    // reports 6. The second one has to agree with the form channelAlarm() sends.
    b[di::AlarmForm] = uint8_t((dev.spec.zeroChannel ? 0x02 : 0) | (dev.spec.maskAlarms ? 0x04 : 0));
    b[di::CapFlags230] = 0x40; // answers the further status reports
    b[di::Flag185] = 1;
    b[di::PasswordChange] = dev.spec.factoryPassword ? 1 : 0;
    b[di::LoginAccepted] = 1;
    b[kLogQuerySupportedByte] = 1;
    applyDeviceProfile(dev.spec.profile, b, int(sizeof info.bytes));
    b[di::VisibleChannels] = 1;
    b[kSpeedControlByte] = uint8_t(dev.spec.speedControl);
    r::setU32At(b, di::Word416, 1u << 11);
    {
        std::lock_guard webLock(dev.web.mutex);
        // The upgrade is announced while an offer stands. Once an image is installed the offer is
        // emptied, so the next information record no longer shows it. The capability bit is added
        // to what the profile put into that byte.
        if (!dev.web.offer.isNull()) {
            b[kFtpUpgradeLockByte] = 1;
            b[kFtpUpgradeCapByte] |= kFtpUpgradeCapBit;
        }
    }
    // Sub-stream bitrates offered: table indexes 0 (8 Kbps) to 16 (512 Kbps).
    b[kSubBitrateLastByte] = kSubBitrateLast;
    // Main-stream frame budgets large enough for every channel at full rate and resolution.
    const uint16_t fullBudget = uint16_t(qMin(0xFFFF, dev.spec.channels * 30 * 4));
    // The budget goes in low byte first at two places. 16 channels give 16 * 30 * 4 = 1920, which
    // is 0x0780 and is stored as 80 07; 255 channels give 30600, still below the 16-bit limit.
    for (int at : {mainstream::kFrameBudget, mainstream::kFrameBudget960}) {
        b[at] = uint8_t(fullBudget & 0xFF);
        b[at + 1] = uint8_t(fullBudget >> 8);
    }
    applyChannelProfile(dev.spec.profile, b, int(sizeof info.bytes));
    applyProfileBytes(dev.spec.profile, b, int(sizeof info.bytes));
    return info;
}

// What a parameter type holds before anyone wrote it. Types that depend on this device's address,
// account or cameras are built here, the others come from the parameter table, and a type found in
// neither place gives an empty value. It does not lock the device's mutex, because callers hold
// it, but the table path takes web.mutex through makeDeviceInfo().
ParamValue Emulator::Private::defaultParam(const Device &dev, int type) const
{
    namespace r = orvadex::rec;
    ParamValue v;
    switch (type) {
    case kParamNetwork: {
        namespace nw = r::network;
        v.header = sizedRecord(nw::kSize);
        auto *b = reinterpret_cast<uint8_t *>(v.header.data());
        // The device serves media and its HTTP actions on its control port, on loopback.
        in_addr a{};
        const QByteArray host = options.host == "0.0.0.0" ? QByteArray("127.0.0.1") : options.host;
        // inet_pton() takes a dotted address and no host name, so a host given by name is reported
        // as loopback.
        if (::inet_pton(AF_INET, host.constData(), &a) != 1)
            ::inet_pton(AF_INET, "127.0.0.1", &a);
        std::memcpy(b + nw::IpAddress, &a.s_addr, 4);
        const uint8_t netmask[4] = {255, 0, 0, 0}, gateway[4] = {127, 0, 0, 254}, dns[4] = {127, 0, 0, 53};
        std::memcpy(b + nw::Netmask, netmask, 4);
        std::memcpy(b + nw::Gateway, gateway, 4);
        std::memcpy(b + nw::Dns1, dns, 4);
        r::setU32At(b, nw::MediaPort, dev.port);
        r::setU32At(b, nw::WebPort, dev.port);
        // The data port (u16) is that port too.
        b[nw::ExtraNumber] = uint8_t(dev.port);
        b[nw::ExtraNumber + 1] = uint8_t(dev.port >> 8);
        b[nw::NetMode] = nw::ModeStatic;
        break;
    }
    case r::DeviceInfoParam::kType: {
        // The table's demo record, with what this device is: its name and model, and the address
        // and port it really serves media and its web actions on.
        namespace dp = r::DeviceInfoParam;
        v.header = paramFactory(*paramTypeInfo(type), ParamDims{}).header;
        auto *b = reinterpret_cast<uint8_t *>(v.header.data());
        const QByteArray host = options.host == "0.0.0.0" ? QByteArray("127.0.0.1") : options.host;
        // A device without a model gets one made of its type and channel count, such as EMU-NVR16.
        const QByteArray model = dev.spec.model.isEmpty() ? "EMU-" + dev.spec.typeText + QByteArray::number(dev.spec.channels)
                                                          : dev.spec.model;
        r::setTextAt(b, dp::Text4, dp::TextWidth, dev.spec.name.toStdString());
        r::setTextAt(b, dp::Text45, dp::TextWidth, model.toStdString());
        r::setTextAt(b, dp::Address, dp::AddressWidth, host.toStdString());
        r::setU32At(b, dp::Port248, dev.port);
        r::setU32At(b, dp::Port252, dev.port);
        break;
    }
    case kParamUsers: {
        v.header = sizedRecord(kParamUsersHeader);
        putU32(reinterpret_cast<uint8_t *>(v.header.data()) + 4, 1);
        QByteArray admin = sizedRecord(kParamUsersItem);
        admin[34] = 1;
        admin[orvadex::rec::DeviceUserParam::AccountOn] = 1;
        // The record names the login account and carries no password. What a login is checked
        // against is the verifier, not this table.
        orvadex::rec::setTextAt(reinterpret_cast<uint8_t *>(admin.data()), orvadex::rec::DeviceUserParam::ShortUserName,
                                orvadex::rec::DeviceUserParam::ShortUserNameWidth, dev.user.toStdString());
        v.items << admin;
        break;
    }
    case orvadex::rec::MaintainParam::kType: {
        namespace m = orvadex::rec::MaintainParam;
        v.header = sizedRecord(m::kSize);
        auto *b = reinterpret_cast<uint8_t *>(v.header.data());
        b[m::Hour] = 2;
        b[m::Period] = 1;
        b[m::OptionMask] = 0x03;
        b[m::OptionRow] = 1;
        break;
    }
    case orvadex::rec::AutoUpgradeParam::kType:
        v.header = sizedRecord(orvadex::rec::AutoUpgradeParam::kSize);
        break;
    case orvadex::rec::HddParam::kType: {
        // Two disks: one in use, one unformatted; sizes in kilobytes.
        namespace h = orvadex::rec::HddParam;
        v.header = sizedRecord(h::kHeaderSize);
        for (int disk = 0; disk < 2; ++disk) {
            QByteArray item = sizedRecord(h::kItemSize);
            auto *b = reinterpret_cast<uint8_t *>(item.data());
            // Disk 0 has mask 1 and disk 1 has mask 2. The format command picks its disks by these
            // bits, so they have to stay distinct.
            orvadex::rec::setU32At(b, h::DiskMask, 1u << disk);
            orvadex::rec::setU64At(b, h::State, disk == 0 ? 1 : 3);
            // 1048576 KB are 1 GB, so the disks have 1000 and 2000 GB. The larger product,
            // 2,097,152,000, still fits the 32-bit multiplication done before the value is
            // widened.
            orvadex::rec::setU64At(b, h::SizeKb1, disk == 0 ? 1048576u * 1000 : 1048576u * 2000);
            orvadex::rec::setU64At(b, h::SizeKb2, disk == 0 ? 1048576u * 400 : 1048576u * 2000);
            orvadex::rec::setU64At(b, h::CountValue, disk == 0 ? 1200 : 0);
            v.items << item;
        }
        break;
    }
    case kParamColour:
        // One record per channel, picked by its selector: mid-range picture settings.
        for (int i = 0; i < dev.spec.channels; ++i)
            v.items << defaultColour(colourSelector(i));
        break;
    case kIpcChannelType:
        v.items = ipcChannelDefaults(dev.spec.channels, dev.spec.analogChannels,
                                     dev.spec.profile.boundCameras.value_or(dev.spec.channels));
        break;
    case kParamTime:
        // The spec picks the form, 72 or 160 bytes, and SetParam accepts just the same size. The
        // clock in this record is the host's; a query of the current record stamps the device's
        // own over it.
        v.header = timeRecord(dev.spec.oldTimeRecord ? kParamTimeOldSize : kParamTimeSize, QDateTime::currentDateTime());
        break;
    default:
        // The table shapes its records by the device's channel counts, kind and information
        // record, so changing a spec changes the defaults of types that were not written yet.
        if (const ParamTypeInfo *t = paramTypeInfo(type)) {
            const ZKDeviceInfo info = makeDeviceInfo(dev);
            ParamDims dims;
            dims.channels = dev.spec.channels;
            dims.analogChannels = dev.spec.analogChannels;
            dims.kind = dev.spec.kind;
            dims.info = QByteArray(reinterpret_cast<const char *>(info.bytes), int(sizeof info.bytes));
            dims.motionGrid = dev.spec.profile.motionGrid;
            const ParamRecords r = paramFactory(*t, dims);
            v.header = r.header;
            v.items = r.items;
        }
        break;
    }
    return v;
}

TimeOverlay Emulator::Private::timeOverlay(Device &dev, int channel) const
{
    namespace lp = orvadex::rec::NvrLiveParam;
    std::lock_guard lock(dev.mutex);
    TimeOverlay overlay;
    // Classic recorders keep one device-wide "show time" switch in their live display header
    // (501), without a place or form; newer and hybrid ones a label record per channel (573).
    const bool hybrid = dev.spec.analogChannels < dev.spec.channels;
    // Kinds 3 and 4 count as newer, and so does a hybrid of another kind except kind 1. A kind 0
    // device with 8 analog of 16 channels therefore reads record 573, and with 8 of 8 it reads
    // record 501.
    const bool newer = dev.spec.kind == 3 || dev.spec.kind == 4 || (hybrid && dev.spec.kind != 1);
    const int type = newer ? lp::kType : kLiveDisplayType;
    const ParamValue v = dev.params.contains(type) ? dev.params.value(type) : defaultParam(dev, type);
    if (!newer) {
        overlay.shown = v.header.size() > kLiveShowTime && v.header.at(kLiveShowTime) != 0;
        return overlay;
    }
    // A channel without a record, or with one too short for the offsets below, gets the default
    // overlay, so the at() calls that follow stay inside the record.
    if (channel < 0 || channel >= v.items.size() || v.items.at(channel).size() < lp::kSize)
        return overlay;
    const QByteArray &r = v.items.at(channel);
    const auto u16 = [&r](int offset) { return int(uint8_t(r.at(offset))) | int(uint8_t(r.at(offset + 1))) << 8; };
    overlay.shown = r.at(lp::Switch1436) != 0;
    overlay.x = u16(lp::TimeX);
    overlay.y = u16(lp::TimeY);
    // The date drawn with the separator of the form the operator chose (slashes with the month or the day first).
    const int formats = uint8_t(r.at(lp::DateTimeFormat));
    // The upper four bits pick the date pattern and the lower four the time pattern: 0x21 is date
    // form 2 with time form 1. A number outside the pattern tables leaves the overlay's default
    // format.
    const int date = formats >> 4, time = formats & 0x0F;
    if (date < lp::kDateFormCount && time < lp::kTimeFormCount)
        overlay.format = QString::fromLatin1(lp::kDatePatterns[date]) + QLatin1Char(' ')
                         + QString::fromLatin1(lp::kTimePatterns[time]);
    return overlay;
}

TimeOverlay Emulator::timeOverlay(int device, int channel) const
{
    return d->timeOverlay(*d->devices.at(size_t(device)), channel);
}

// The device's mutex must be held, since both the log and logSavedAt change here. Entries carry
// the device's own clock and not the host's, so a search by the times the console shows finds
// them.
void Emulator::Private::logEvent(Device &dev, uint8_t mainType, uint16_t subType, uint16_t code, uint32_t channel,
                                 const QByteArray &user)
{
    DeviceLogEntry e;
    e.time = deviceNow(dev);
    // Drops the milliseconds: 12:00:05.730 is kept as 12:00:05.
    e.time = e.time.addMSecs(-e.time.time().msec());
    e.mainType = mainType;
    e.subType = subType;
    e.code = code;
    e.channel = channel;
    e.user = user;
    e.address = "127.0.0.1";
    dev.log.add(e);
    // Alarm rounds may come every few milliseconds: their entries are kept at most once a second.
    const auto now = std::chrono::steady_clock::now();
    // An operation is written out at once. Another entry is written when the last save is a second
    // or more ago; otherwise it waits in memory and goes out with the next save, since saveLog()
    // writes the whole log.
    if (mainType == devlog::Operation || now - dev.logSavedAt >= std::chrono::seconds(1)) {
        dev.logSavedAt = now;
        saveLog(dev);
    }
}

void Emulator::Private::saveLog(const Device &dev)
{
    if (options.stateDir.isEmpty())
        return;
    QDir().mkpath(options.stateDir);
    // QSaveFile writes beside the old file and replaces it at commit(), so a write that breaks off
    // leaves the previous log whole. Without a state directory the log lives in memory alone.
    QSaveFile f(logPath(dev));
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(dev.log.serialize());
    f.commit();
}

void Emulator::Private::load(Device &dev)
{
    // Runs in start() before any thread of the device exists, so it takes no device mutex. Log and
    // state are separate files: damage in one leaves the other in use.
    if (options.stateDir.isEmpty())
        return;
    {
        QFile logFile(logPath(dev));
        // The bytes are read up to 4 MiB. deserialize() changes nothing when it fails, so entries
        // already in memory stay as they are.
        if (logFile.open(QIODevice::ReadOnly) && !dev.log.deserialize(logFile.read(4 * 1024 * 1024)))
            qWarning("emulator: log file %s is damaged; the log starts empty", qPrintable(logFile.fileName()));
    }
    QFile f(statePath(dev));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&f);
    quint32 magic = 0;
    QByteArray password;
    Verifier verifier;
    QMap<int, QPair<QByteArray, QList<QByteArray>>> stored;
    QByteArray webUser, webHa1;
    QMap<QByteArray, QPair<QByteArray, QPair<quint32, QByteArray>>> accounts;
    in >> magic;
    if (magic == kStateMagic) {
        in >> verifier.salt >> verifier.iterations >> verifier.key >> stored;
        // The file may end after the parameter records or after the web account. atEnd() accepts
        // such a file and leaves the later parts empty instead of taking it for damaged.
        if (in.status() == QDataStream::Ok && !in.atEnd())
            in >> webUser >> webHa1;
        if (in.status() == QDataStream::Ok && !in.atEnd())
            in >> accounts;
    } else if (magic == kOldStateMagic) // a password in the clear: turned into a verifier when next saved
        in >> password >> stored;
    // Nothing has been put into the device up to here, so a damaged file leaves it entirely on its
    // configured values. A stored verifier must have a key of the proof's size, a salt from 8
    // bytes to the maximum and an iteration count in range; an empty key passes and means that the
    // file holds no verifier.
    if (in.status() != QDataStream::Ok || (magic != kStateMagic && magic != kOldStateMagic)
        || (magic == kStateMagic && !verifier.key.isEmpty()
            && (verifier.key.size() != kProofSize || verifier.salt.size() < 8 || verifier.salt.size() > kMaxSaltSize
                || verifier.iterations < kMinKdfIterations || verifier.iterations > kMaxKdfIterations))) {
        qWarning("emulator: state file %s is damaged; starting from defaults", qPrintable(f.fileName()));
        return;
    }
    // What the file holds goes over the configured password, so a password changed over the
    // protocol outlives a restart.
    if (!password.isEmpty()) {
        dev.password = password;
        dev.verifier = {};
    } else if (!verifier.key.isEmpty()) {
        // The configured password no longer counts once a verifier is loaded. With it gone, a web
        // secret whose hash is not 32 characters long cannot be made again, and HTTP requests are
        // answered with 401 until a password is written.
        dev.password.clear();
        dev.verifier = verifier;
        std::lock_guard webLock(dev.web.mutex);
        dev.web.secret = webHa1.size() == 32 ? DigestSecret{webUser, webHa1} : DigestSecret{};
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        dev.params[it.key()] = ParamValue{it.value().first, it.value().second};
    // The spec's flag is a copy of what this record says, and streams go by the flag, so it has to
    // follow the record after loading just as it does after a write.
    if (dev.params.contains(orvadex::rec::ZeroChannelParam::kType))
        dev.spec.zeroChannel = periph::zeroChannelOn(dev.params.value(orvadex::rec::ZeroChannelParam::kType).header);
    dev.accounts.clear();
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
        // Stored as salt, then iterations, then key, the same order in which save() nests them.
        // The pairs exist because QDataStream can write them without an operator for Verifier.
        const Verifier a{it.value().first, it.value().second.first, it.value().second.second};
        // A damaged entry is dropped: that account logs in no more.
        if (a.key.size() == kProofSize && a.salt.size() >= 8 && a.salt.size() <= kMaxSaltSize
            && a.iterations >= kMinKdfIterations && a.iterations <= kMaxKdfIterations)
            dev.accounts[it.key()] = a;
    }
}

// Callers hold the device's mutex, because params, accounts and the verifier are read without
// locking. web.mutex is taken here for the web secret, so it must be free.
void Emulator::Private::save(const Device &dev)
{
    if (options.stateDir.isEmpty())
        return;
    QDir().mkpath(options.stateDir);
    QSaveFile f(statePath(dev));
    if (!f.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&f);
    QMap<int, QPair<QByteArray, QList<QByteArray>>> stored;
    for (auto it = dev.params.cbegin(); it != dev.params.cend(); ++it)
        stored[it.key()] = {it.value().header, it.value().items};
    // When nobody has logged in yet, the verifier and web secret are made for the file alone. The
    // device itself keeps its password and makes its own at the first login.
    Verifier v = dev.verifier;
    if (v.key.isEmpty() && !dev.password.isEmpty())
        v = makeVerifier(dev.password, options.kdfIterations);
    DigestSecret web;
    {
        std::lock_guard webLock(dev.web.mutex);
        web = dev.web.secret;
    }
    if (web.isNull() && !dev.password.isEmpty())
        web = makeDigestSecret(dev.user, dev.password);
    QMap<QByteArray, QPair<QByteArray, QPair<quint32, QByteArray>>> accounts;
    for (auto it = dev.accounts.cbegin(); it != dev.accounts.cend(); ++it)
        accounts[it.key()] = {it.value().salt, {it.value().iterations, it.value().key}};
    // load() reads in this order. A new part belongs at the end, where atEnd() can tell whether a
    // file has it; one put in between would make existing files unreadable.
    out << kStateMagic << v.salt << v.iterations << v.key << stored << web.user << web.ha1 << accounts;
    // Narrowed to the owner before commit() puts the file in place, since a password can be tested
    // against what it holds.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.commit();
}

bool Emulator::Private::loadIdentity(Device &dev, QString *error)
{
    // An identity that is already there stays, so stop() followed by start() keeps the certificate
    // that clients may have noted.
    if (!dev.identity.isNull())
        return true;
    const QByteArray name = dev.spec.name.isEmpty() ? QByteArray("orvadex device") : dev.spec.name;
    dev.identity = emulatorIdentity(options.stateDir, QStringLiteral("device-%1").arg(dev.index), name, error);
    // Fills in a message just when the step below left none, so a more exact reason is not written
    // over.
    if (dev.identity.isNull() && error && error->isEmpty())
        *error = QStringLiteral("cannot make the key of device %1").arg(dev.index);
    return !dev.identity.isNull();
}

void Emulator::Private::ensureVerifier(Device &dev)
{
    // An empty key marks a password that was not turned into a verifier yet. The web secret is
    // made in the same step because the password is dropped afterwards; from then on both change
    // together, when a new password is written.
    if (dev.verifier.key.isEmpty()) {
        dev.verifier = makeVerifier(dev.password, options.kdfIterations);
        {
            std::lock_guard webLock(dev.web.mutex);
            dev.web.secret = makeDigestSecret(dev.user, dev.password);
        }
        dev.password.fill(0);
        dev.password.clear();
    }
}

std::optional<Verifier> Emulator::Private::verifierOf(Device &dev, const QByteArray &user)
{
    std::lock_guard lock(dev.mutex);
    if (user != dev.user) {
        // Another account logs in while it is enabled and has a password of its own.
        if (user.isEmpty() || !dev.accounts.contains(user))
            return std::nullopt;
        // A verifier alone is not enough: the account must also be listed in the stored user
        // records and switched on there. A missing or switched-off account gives nothing.
        for (const QByteArray &item : dev.params.value(kParamUsers).items)
            if (item.size() >= orvadex::rec::DeviceUserParam::kItemSize && accountName(item) == user)
                return item.at(orvadex::rec::DeviceUserParam::AccountOn) ? std::optional<Verifier>(dev.accounts.value(user)) : std::nullopt;
        return std::nullopt;
    }
    ensureVerifier(dev);
    return dev.verifier;
}

void Emulator::Private::acceptLoop(Device *dev)
{
    nameEmulatorThread("emu-accept");
    while (!stopping) {
        // Runs once a turn, so threads of ended sessions are collected while the device waits for
        // clients and not just at stop().
        threads.reap();
        pollfd p{dev->listenFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        int fd = ::accept4(dev->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // The client can be gone between poll() and accept4(), so a failure here is no reason to
        // end the loop.
        if (fd < 0)
            continue;
        bool away;
        {
            std::lock_guard lock(dev->mutex);
            away = std::chrono::steady_clock::now() < dev->rebootUntil;
        }
        if (away) {
            closeSocket(fd); // still starting up
            continue;
        }
        int one = 1;
        // Sends small frames at once instead of letting TCP gather them, which would delay short
        // replies and alarms.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        threads.start([this, dev, fd] { serve(dev, fd); });
    }
}

namespace {

// One connected session of an emulated device.
class Connection
{
public:
    // A session runs on one thread, so its own members need no lock; shared state goes through
    // dev->mutex. The overlay function takes that mutex when pictures ask for it, so frames must
    // not be fetched from m_live or m_playback while it is held.
    Connection(int fd, Device *dev, Emulator::Private *emu) : m_fd(fd), m_dev(dev), m_emu(emu), m_live(&dev->clock)
    {
        // The device draws its clock's time on its pictures, live and recorded, as its live
        // display settings say.
        const TimeOverlayOf overlay = [dev, emu](int channel) { return emu->timeOverlay(*dev, channel); };
        m_live.setTimeOverlay(overlay);
        m_playback.setTimeOverlay(overlay);
    }
    // The TLS handshake with the device's own certificate.
    bool accept(int timeoutMs)
    {
        // The identity is copied so that replaceCertificate() can run while this handshake is
        // under way.
        DeviceIdentity id;
        {
            std::lock_guard lock(m_dev->mutex);
            id = m_dev->identity;
        }
        QString error;
        m_link = TlsLink::server(m_fd, id, &error);
        return m_link && m_link->handshake(timeoutMs, &error);
    }
    void run(const std::atomic<bool> &stopping, const Options &options);
    bool handle(Frame &f);
    int m_rebootMs = 1500;

private:
    bool send(Msg type, uint8_t flags, uint32_t requestId, const QByteArray &payload)
    {
        FrameHeader h;
        h.type = uint16_t(type);
        h.flags = flags;
        h.requestId = requestId;
        return m_link->send(encodeFrame(h, payload), 5000);
    }
    bool sendStream(Msg type, uint32_t stream, const QByteArray &payload)
    {
        FrameHeader h;
        h.type = uint16_t(type);
        h.stream = stream;
        return m_link->send(encodeFrame(h, payload), 5000);
    }
    bool streamStatus(uint32_t stream, int code)
    {
        ByteWriter w;
        w.u32(uint32_t(code));
        return sendStream(Msg::StreamStatus, stream, w.data());
    }
    bool startStream(const Frame &f);
    bool startPlayback(const Frame &f, uint32_t id, int channel);
    void notePlayControl(int level);
    // Notes the status for SetParam's log entry. The result says whether the answer could be sent
    // and not whether the request was granted, so "return reply(f, StatusFailed)" keeps the
    // session alive when the send works.
    bool reply(const Frame &req, uint32_t status, const QByteArray &body = {})
    {
        m_lastStatus = status;
        ByteWriter w;
        w.u32(status).bytes(body);
        return send(req.type(), FlagReply, req.header.requestId, w.data());
    }
    bool message(int code, const QByteArray &data)
    {
        ByteWriter w;
        w.u32(uint32_t(code)).blob(data);
        return send(Msg::DeviceMessage, 0, 0, w.data());
    }
    bool login(FrameReader &reader, const Options &options);
    bool sendAlarms();
    bool sendAlarm(int code, int channel, bool on);
    bool sendPacedAlarm(const PacedAlarm &alarm);
    QByteArray channelAlarm(int channel, bool on) const;
    bool answerSimpleCmd(int command, int code);
    Fault fault() const
    {
        std::lock_guard lock(m_dev->mutex);
        return m_dev->fault;
    }

    int m_fd;
    std::unique_ptr<TlsLink> m_link;
    Device *m_dev;
    Emulator::Private *m_emu;
    // Every login gets its device's alarms; AlarmSubscribe 0 stops them for this session.
    bool m_subscribed = true;
    uint32_t m_lastStatus = 0; // of the last answer sent
    bool m_alarmOn = true;
    void logAlarm(int code, int channel, bool on);
    std::chrono::steady_clock::time_point m_nextAlarm;
    PacedAlarm m_nextPaced; // with a paced emulator, in place of m_nextAlarm
    // One firmware upload. received is the offset the next chunk must carry, so chunks come in
    // order and without gaps. active turns false when the upload is complete, fails or is stopped;
    // the entry stays, and further chunks for it are refused.
    struct Upgrade
    {
        uint64_t size = 0;
        uint64_t received = 0;
        int kind = 0;
        bool bad = false;
        bool active = false;
    };
    std::map<uint32_t, Upgrade> m_upgrades;
    // The number of the first pushed message this session has not taken yet, on the count that
    // pushedBase keeps for the device.
    size_t m_pushedSeen = 0;
    LiveStreams m_live;
    // Command answers held back until their time, sent by the session loop meanwhile serving
    // other requests.
    struct DeferredAnswer
    {
        // The earliest time to send. For running work it is moved on until the work is done.
        std::chrono::steady_clock::time_point due;
        QByteArray payload;
        // Work still running (an FTP login): the payload once it is done.
        std::shared_future<QByteArray> work = {};
    };
    std::vector<DeferredAnswer> m_deferred;
    // Shortens the wait for the next frame so the loop wakes in time: with limit 50 and answers
    // due in 30 and 200 ms it gives 30, and an overdue one gives 0. While answers are held it
    // looks again after at most 50 ms, to notice the release.
    int msUntilDeferred(int limit) const
    {
        if (m_dev->answersHeld)
            return std::min(limit, kDeferredPollMs);
        const auto now = std::chrono::steady_clock::now();
        for (const DeferredAnswer &a : m_deferred) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(a.due - now).count();
            limit = int(std::clamp<long long>(ms, 0, limit));
        }
        return limit;
    }
    bool sendDeferred()
    {
        // Holding back is no error, so the session goes on and the answers stay queued.
        if (m_dev->answersHeld)
            return true;
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_deferred.begin(); it != m_deferred.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            // wait_for() with zero tests without waiting. Work that is not done gets a new due
            // time 50 ms ahead, so the session keeps serving instead of blocking in get().
            if (it->work.valid() && it->work.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                it->due = now + std::chrono::milliseconds(kDeferredPollMs);
                ++it;
                continue;
            }
            // The payload is taken out before erase() destroys the entry, and the entry is gone
            // before the send, so an answer whose send fails is not sent twice.
            const QByteArray payload = it->work.valid() ? it->work.get() : it->payload;
            it = m_deferred.erase(it);
            if (!send(Msg::RemoteTestReply, 0, 0, payload))
                return false;
            ++m_dev->answersSent;
        }
        return true;
    }
    PlaybackStreams m_playback;
    // A download plays its pieces one after another through m_playback under the stream's own id.
    // loop is kept here because a later piece starts from it again.
    struct Download
    {
        std::shared_ptr<const MediaLoop> loop;
        std::deque<std::pair<int64_t, int64_t>> pieces; // still to send after the current one
        int64_t failAfterFrames = -1; // a download fault: frames sent before the device gives up
        int64_t sent = 0;
    };
    std::map<uint32_t, Download> m_downloads;
    std::set<uint32_t> m_talks; // talk streams: their audio is echoed back
    int m_liveSent = 0;
    static constexpr int kDownloadBatch = 50;
    bool startDownload(const Frame &f, uint32_t id, int channel);
    // Runs once a turn of the session loop. A download gets up to 50 frames a turn, so parallel
    // downloads take turns and requests are read between batches. When a piece has ended the next
    // one starts under the same id, and with none left the download is removed.
    bool sendDownloads()
    {
        for (auto it = m_downloads.begin(); it != m_downloads.end();) {
            int64_t batch = kDownloadBatch;
            // With failAfterFrames 125 and 100 frames sent, a batch of 50 would pass the mark, so
            // 25 go out, then status 208, and the stream is dropped without its end.
            if (it->second.failAfterFrames >= 0 && it->second.sent + batch >= it->second.failAfterFrames) {
                batch = std::max<int64_t>(0, it->second.failAfterFrames - it->second.sent);
                if (!sendBatch(it->first, int(batch)) || !streamStatus(it->first, 208))
                    return false;
                m_playback.stop(it->first);
                it = m_downloads.erase(it);
                continue;
            }
            if (!sendBatch(it->first, int(batch)))
                return false;
            it->second.sent += batch;
            if (m_playback.ended(it->first)) {
                m_playback.stop(it->first);
                if (it->second.pieces.empty()) {
                    it = m_downloads.erase(it);
                    continue;
                }
                const auto [from, to] = it->second.pieces.front();
                it->second.pieces.pop_front();
                m_playback.start(it->first, it->second.loop, from, to);
            }
            ++it;
        }
        return true;
    }
    bool sendBatch(uint32_t id, int frames)
    {
        for (const auto &f : m_playback.batch(id, frames))
            if (!sendStream(Msg::StreamData, id, f))
                return false;
        return true;
    }
};

bool Connection::login(FrameReader &reader, const Options &options)
{
    // deviceLogin() gets two questions it can ask: the verifier for a user name, and whether one
    // more session fits under maxSessions. The count it is compared with rises in run(), after the
    // login has passed.
    Hello hello;
    const int outcome = deviceLogin(
        *m_link, reader, 5000, [this](const QByteArray &user) { return m_emu->verifierOf(*m_dev, user); },
        [this, &options] {
            std::lock_guard lock(m_dev->mutex);
            return m_dev->sessions < options.maxSessions;
        },
        &hello, options.kdfIterations);
    return outcome == LoginOk;
}

// A turn of the loop reads a frame, handles it and then sends what has become due: pushed
// messages, live frames, deferred answers, downloads, alarms. The wait for a frame is kept short
// so that none of these runs late. A failed send or a broken frame ends the session, and the
// session count raised after the login is lowered at the end.
void Connection::run(const std::atomic<bool> &stopping, const Options &options)
{
    // Taken before the login answer goes out: a drop asked for once the client sees itself
    // logged in must reach this session.
    const int generation = m_dev->dropGeneration;
    FrameReader reader;
    if (!login(reader, options))
        return;
    {
        std::lock_guard lock(m_dev->mutex);
        m_dev->sessions++;
        // Messages pushed before this login count as seen. The number is taken under the same lock
        // that raises the session count, so a message pushed from here on is kept and reaches this
        // session.
        m_pushedSeen = size_t(m_dev->pushedBase) + m_dev->pushed.size();
        m_emu->logEvent(*m_dev, devlog::Operation, devlog::SubRemoteLogin, devlog::CodeRemoteLogin, 0, m_dev->user);
    }
    // The first alarm round one interval after the login, not in the middle of it.
    m_nextAlarm = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.alarmIntervalMs);
    const AlarmPace &pace = options.alarmPace;
    const int fleetSize = int(m_emu->devices.size());
    if (pace.isPaced())
        m_nextPaced = nextPacedAlarmOn(pace, m_dev->index, fleetSize, m_emu->elapsedMs());
    while (!stopping && m_dev->dropGeneration == generation) {
        // The connection stays open, but nothing is read or sent while the fault is set. The loop
        // condition is still tested every 50 ms, so stopping and dropping work.
        if (fault() == Fault::Silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        Frame f;
        // With a download running the read does not wait, so the batches follow each other at
        // once. Otherwise it waits up to 50 ms, or less when a live frame or a deferred answer is
        // due sooner.
        const auto rc = reader.read(*m_link, m_downloads.empty() ? msUntilDeferred(m_live.msUntilDue(50)) : 0, &f);
        if (rc == FrameReader::Result::Closed || rc == FrameReader::Result::Malformed)
            break;
        if (rc == FrameReader::Result::Frame) {
            if (!handle(f))
                break;
        }
        // Messages are copied under the lock and sent after it is released, since a send can wait
        // for a slow client.
        std::vector<QByteArray> pending;
        {
            std::lock_guard lock(m_dev->mutex);
            const size_t total = size_t(m_dev->pushedBase) + m_dev->pushed.size();
            // Starts at the later of the two numbers: a session that has seen up to 10 while the
            // queue now begins at 15 goes on at 15, as 10 to 14 were dropped.
            for (size_t i = std::max(m_pushedSeen, size_t(m_dev->pushedBase)); i < total; ++i)
                pending.push_back(m_dev->pushed[i - size_t(m_dev->pushedBase)]);
            m_pushedSeen = total;
        }
        bool ok = true;
        for (const auto &p : pending)
            ok = ok && send(Msg::DeviceMessage, 0, 0, p);
        if (!m_live.empty()) {
            const bool corrupt = fault() == Fault::CorruptStream;
            for (auto &due : m_live.takeDue()) {
                // The counter rises while the fault is set: the first 25 live frames go out whole,
                // and from the 26th on the first byte is changed.
                if (corrupt && ++m_liveSent > 25 && due.frame.size() > 8)
                    due.frame[0] = 'X'; // no longer a media frame
                ok = ok && sendStream(Msg::StreamData, due.id, due.frame);
            }
        }
        if (ok && !m_deferred.empty())
            ok = sendDeferred();
        if (ok && !m_downloads.empty())
            ok = sendDownloads();
        if (!ok)
            break;
        if (m_subscribed && pace.isPaced()) {
            // Late (a busy machine) sends the changes missed in turn: every "on" gets its "off".
            if (m_emu->elapsedMs() >= m_nextPaced.atMs) {
                if (!sendPacedAlarm(m_nextPaced))
                    break;
                m_nextPaced = nextPacedAlarm(pace, m_dev->index, fleetSize, m_nextPaced.atMs);
            }
        } else if (m_subscribed && std::chrono::steady_clock::now() >= m_nextAlarm) {
            if (!sendAlarms())
                break;
            m_nextAlarm = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.alarmIntervalMs);
        }
    }
    std::lock_guard lock(m_dev->mutex);
    m_dev->sessions--;
}

// Builds the payload in the form the device announces. The plain form is the channel and 1 or 0.
// The mask form names the channel in one word and gives its state in another: channel 5 on sets
// 0x20 at bytes 0 and 4, and off leaves the second word 0. Channel 40 is bit 8 of word 1, so 0x100
// goes to bytes 24 + 4 = 28 and 56 + 4 = 60.
QByteArray Connection::channelAlarm(int channel, bool on) const
{
    if (!m_dev->spec.maskAlarms) {
        ByteWriter w;
        w.u32(uint32_t(channel)).u32(on ? 1 : 0);
        return w.take();
    }
    QByteArray block(kAlarmMaskSize - 16, '\0');
    auto *b = reinterpret_cast<uint8_t *>(block.data());
    if (channel < 32) {
        putU32(b, 1u << channel);
        putU32(b + 4, on ? 1u << channel : 0);
    } else {
        putU32(b + 24 + 4 * (channel / 32), 1u << (channel % 32));
        putU32(b + 56 + 4 * (channel / 32), on ? 1u << (channel % 32) : 0);
    }
    return block;
}

void Connection::logAlarm(int code, int channel, bool on)
{
    if (!on)
        return; // the start of an alarm is what the log keeps
    std::lock_guard lock(m_dev->mutex);
    // A negative channel is logged as channel 0, because the entry's channel is unsigned.
    const uint32_t ch = uint32_t(std::max(0, channel));
    switch (code) {
    case 189:
        m_emu->logEvent(*m_dev, devlog::Alarm, devlog::SubVideoLoss, devlog::CodeVideoLoss, ch);
        break;
    case 191:
        m_emu->logEvent(*m_dev, devlog::Alarm, devlog::SubMotion, devlog::CodeMotion, ch);
        break;
    case 192:
        m_emu->logEvent(*m_dev, devlog::Alarm, devlog::SubIoAlarm, devlog::CodeIoAlarm, ch);
        break;
    case 213:
        m_emu->logEvent(*m_dev, devlog::Exception, devlog::SubHddError, devlog::CodeHddError, 0);
        break;
    // Other codes are sent to the client but leave no entry in the log.
    default:
        break;
    }
}

bool Connection::sendAlarms()
{
    // Scripted alarms go out in the same state round after round. Without a script the four
    // built-in alarms switch between on in one round and off in the next.
    if (!m_dev->spec.alarms.isEmpty()) {
        for (const ScriptedAlarm &a : m_dev->spec.alarms) {
            // A disk alarm is any state but OK.
            logAlarm(a.code, a.channel, a.code == 213 ? a.state != kHddStateOk : a.state != 0);
            QByteArray payload;
            if (a.code == 213) {
                payload = QByteArray(kHddBlockSize, '\0');
                payload[0] = char(a.state);
            } else {
                // The clamp keeps the shifts and word offsets of channelAlarm() inside its block.
                payload = channelAlarm(std::clamp(a.channel, 0, 255), a.state != 0);
            }
            if (!message(a.code, payload))
                return false;
        }
        return true;
    }
    const bool on = m_alarmOn;
    m_alarmOn = !m_alarmOn;
    // A device with one channel has no channel 1, so its video loss falls on channel 0.
    const int videoLossChannel = m_dev->spec.channels > 1 ? 1 : 0;
    return sendAlarm(191, 0, on) && sendAlarm(189, videoLossChannel, on) && sendAlarm(192, 0, on) && sendAlarm(213, 0, on);
}

// One alarm on or off: a channel alarm (189, 191, 192) or the disk state (213), whose alarm
// is a disk error and whose end is the disk back to OK.
bool Connection::sendAlarm(int code, int channel, bool on)
{
    logAlarm(code, channel, on);
    if (code != 213)
        return message(code, channelAlarm(channel, on));
    QByteArray hdd(kHddBlockSize, '\0');
    hdd[0] = char(on ? kHddStateError : kHddStateOk);
    return message(213, hdd);
}

bool Connection::sendPacedAlarm(const PacedAlarm &alarm)
{
    // A device with alarms of its own sends them as they are written, once a period.
    if (!m_dev->spec.alarms.isEmpty())
        return !alarm.on || sendAlarms();
    switch (alarm.kind) {
    case PacedAlarmKind::Motion:
        return sendAlarm(191, 0, alarm.on);
    case PacedAlarmKind::VideoLoss:
        return sendAlarm(189, m_dev->spec.channels > 1 ? 1 : 0, alarm.on);
    case PacedAlarmKind::AlarmInput:
        return sendAlarm(192, 0, alarm.on);
    case PacedAlarmKind::Disk:
        return sendAlarm(213, 0, alarm.on);
    }
    return true;
}

// A simple command gets no reply frame of its own. What it asks for comes back as a device message
// that carries the asked code, and the result just says whether the session goes on. Codes are
// noted before they are looked at, so tests see unknown ones too.
bool Connection::answerSimpleCmd(int command, int code)
{
    {
        std::lock_guard lock(m_dev->mutex);
        keepNewest(m_dev->simpleCmds, code);
    }
    const Fault f = fault();
    const int channels = m_dev->spec.channels;
    if (command == kFtpUpgradeCommand) {
        // A running or newly started upgrade reports through pushed messages. Without an offer
        // there is nothing to run, so the failure is reported here, to this session alone.
        if (!m_emu->startFtpUpgrade(*m_dev))
            return message(kFtpUpgradeMessage, ftpUpgradeMessage(0, FtpUpgradeFailed));
        return true;
    }
    if (command != 890)
        return true;
    switch (code) {
    case 610:
    case 612:
    case 613: {
        // Fields not set below stay zero, which a console reads as nothing to report. The disk
        // states start at byte 36, where 0 would mean a disk error, so the disk in use is set
        // explicitly.
        QByteArray report(kStatusReportSize, '\0');
        report[0] = char(channels);
        // The disk in use is well; any other state shows as a disk fault on the first channel.
        report[kStatusDiskStates] = char(kHddStateOk);
        // The analytics functions of each channel, for consoles that ask the report for them.
        for (int c = 0; c < m_dev->spec.analytics.size() && c < kAnalyticsReportChannels; ++c)
            report[kAnalyticsReportOffset + c] = char(m_dev->spec.analytics.at(c));
        // A camera (kind 4) also gives its functions at a place of its own, besides the
        // per-channel bytes.
        if (m_dev->spec.kind == 4 && !m_dev->spec.analytics.isEmpty())
            report[kCameraAnalyticsOffset] = char(m_dev->spec.analytics.first());
        {
            std::lock_guard webLock(m_dev->web.mutex);
            if (!m_dev->web.offer.isNull() && !m_dev->web.upgrading)
                report[kStatusFtpResultByte] = char(m_dev->web.offer.startAtOnce ? FtpStartAtOnce : FtpOffered);
        }
        // 17 bytes end before the disk states at 36, so the report is too short for its own
        // fields.
        if (f == Fault::BadMessages)
            report.truncate(17);
        return message(code, report);
    }
    case 611:
    case 614: {
        QByteArray items;
        const QList<QByteArray> cameras = m_emu->ipcCameras(*m_dev);
        // Each item: its size, a reserved word, then the channel's 56-byte status record
        // (connection state at 28: an analog channel is always connected, since its video is
        // served, and an IP channel while it holds a camera; stream and control abilities at 44).
        for (int i = 0; i < channels; ++i) {
            QByteArray item(kChannelItemHeader + kChannelStatusSize, '\0');
            auto *b = reinterpret_cast<uint8_t *>(item.data());
            // The size word lets a reader step from item to item. With the BadMessages fault it is
            // 0 where a whole item says 64.
            putU32(b, f == Fault::BadMessages ? 0u : uint32_t(item.size()));
            uint8_t *record = b + kChannelItemHeader;
            record[28] = i < m_dev->spec.analogChannels || ipcChannelBound(cameras, i) ? 2 : 0;
            uint32_t abilities = kChannelAbilities;
            // ipStatus counts from the first IP channel: with 8 analog channels, channel 10 uses
            // entry 2. Analog channels give a negative number and skip the entry.
            const int ip = i - m_dev->spec.analogChannels;
            if (ip >= 0 && ip < m_dev->spec.ipStatus.size()) {
                const IpChannelStatus &s = m_dev->spec.ipStatus.at(ip);
                record[38] = s.devType;
                putU32(record + 40, s.protocol);
                if (s.functions)
                    abilities = *s.functions;
            }
            // The analytics functions of the channel, which devices without the per-channel
            // function report announce here.
            if (i < m_dev->spec.analytics.size())
                abilities |= m_dev->spec.analytics.at(i);
            putU32(record + 44, abilities);
            items += item;
        }
        return message(code, items);
    }
    case 616:
        return message(code, QByteArray(kRecordReportSize * channels, '\0'));
    default:
        return true;
    }
}

// Serves one request on the session's thread. The result says whether the session goes on, not
// whether the request was granted. Fields are read in wire order and rd.ok() is tested after them,
// so a payload that ends too early is refused before its values are used.
bool Connection::handle(Frame &f)
{
    ByteReader rd(f.payload);
    switch (f.type()) {
    case Msg::GetDevInfo: {
        const ZKDeviceInfo info = m_emu->makeDeviceInfo(*m_dev);
        QByteArray body(reinterpret_cast<const char *>(info.bytes), sizeof info.bytes);
        const Fault fl = fault();
        if (fl == Fault::ShortDevInfo)
            body.truncate(1000);
        else if (fl == Fault::OversizedDevInfo)
            body.append(QByteArray(68, '\x55'));
        if (fl == Fault::MalformedFrame)
            return m_link->send(QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") + QByteArray(64, 'x'), 1000);
        if (fl == Fault::StallMidReply) {
            ByteWriter w;
            w.u32(StatusOk).blob(body);
            const QByteArray frame = encodeFrame(FrameHeader{kMagic, kVersion, FlagReply, f.header.type, f.header.requestId, 0, 0, 0}, w.data());
            // Half of a proper frame, then silence for the hold time, then the session ends: the
            // client waits for a rest that does not come.
            m_link->send(frame.left(frame.size() / 2), 1000);
            m_emu->holdForFault();
            return false;
        }
        ByteWriter w;
        w.blob(body);
        return reply(f, StatusOk, w.data());
    }
    case Msg::PtzControl: {
        PtzCall call;
        call.command = rd.i32();
        call.channel = rd.i32();
        for (int i = 0; i < 7; ++i)
            call.values << rd.i32();
        if (!rd.ok())
            return reply(f, StatusBadRequest);
        QByteArray name;
        bool known;
        {
            std::lock_guard lock(m_dev->mutex);
            // Noted before the channel is judged, so tests also see calls that are refused.
            keepNewest(m_dev->ptz, call);
            name = m_dev->spec.name;
            known = call.channel >= 0 && call.channel < m_dev->spec.channels;
        }
        if (known) // the live pictures of the channel pan and zoom with it
            applyPtzCommand(name, call.channel, call.command, call.values.value(0));
        return reply(f, known ? StatusOk : StatusBadRequest);
    }
    // Picks the stored or default records, lets the parameter table shape the answer and then
    // applies the rules of single types. The log block and the found cameras are answered early,
    // because their data does not live in params.
    case Msg::QueryParam: {
        const int type = rd.i32();
        const uint32_t kind = rd.u32();
        const bool hasCond = rd.u8() != 0;
        // The 36 condition bytes are on the wire just when the flag before them is set, so reading
        // them without the flag would shift what follows.
        const QByteArray condition = hasCond ? rd.bytes(36) : QByteArray();
        rd.i32();
        if (!rd.ok())
            return reply(f, StatusBadRequest);
        if (type == rec::DevLogBlock::kType) {
            QByteArray block;
            {
                std::lock_guard lock(m_dev->mutex);
                block = m_dev->recorderLogFound;
            }
            // Before the first search the device answers with a block of no entries, so the client
            // still gets a record of the right form.
            if (block.isEmpty())
                block = recorderLogBlock({});
            ByteWriter w;
            w.blob(block).u32(0);
            return reply(f, StatusOk, w.data());
        }
        if (kind == ParamTemporary && type == kFoundCamerasType) {
            QList<QByteArray> found;
            {
                std::lock_guard lock(m_dev->mutex);
                if (m_dev->paramFaults.value(type, ParamFault::None) == ParamFault::Fail)
                    return reply(f, StatusFailed);
                found = m_dev->foundCameras;
            }
            ByteWriter w;
            w.blob(QByteArray()).u32(uint32_t(found.size()));
            for (const auto &camera : std::as_const(found))
                w.blob(camera);
            return reply(f, StatusOk, w.data());
        }
        bool late;
        {
            std::lock_guard lock(m_dev->mutex);
            late = m_dev->paramFaults.value(type, ParamFault::None) == ParamFault::Late;
        }
        // Record and channel information follow the channels as they are now.
        const bool channelReport = type == orvadex::rec::ChannelInfoParam::kType || type == orvadex::rec::RecordInfoParam::kType;
        QList<periph::ChannelFacts> facts;
        if (channelReport && kind == ParamCurrent) {
            // Fetched before the lock below, because ipcCameras() takes the same mutex.
            const QList<QByteArray> cameras = m_emu->ipcCameras(*m_dev);
            std::lock_guard lock(m_dev->mutex);
            for (int i = 0; i < m_dev->spec.channels; ++i)
                facts << periph::ChannelFacts{i < m_dev->spec.analogChannels || ipcChannelBound(cameras, i),
                                              m_dev->spec.name + " CH" + QByteArray::number(i + 1)};
        }
        // Waits with no lock held, so other sessions go on. The stored records are read after the
        // hold, so the late answer has what the device holds by then.
        if (late)
            m_emu->holdForFault();
        ParamValue v;
        {
            std::lock_guard lock(m_dev->mutex);
            // Stored records answer a query for the current values alone; another kind gets the
            // defaults, even for a type that was written.
            if (kind == ParamCurrent && m_dev->params.contains(type))
                v = m_dev->params.value(type);
            else
                v = m_emu->defaultParam(*m_dev, type);
            // The stored record keeps the settings, but its clock bytes are from when it was
            // written. They are replaced in the copy that goes out, not in the store.
            if (type == kParamTime && kind == ParamCurrent)
                stampClock(&v.header, deviceNow(*m_dev));
            // Records a test put on the device as its firmware would are answered as they are.
            if (channelReport && kind == ParamCurrent && !m_dev->params.contains(type))
                v.items = type == orvadex::rec::ChannelInfoParam::kType ? periph::channelInfoRecords(facts)
                                                                   : periph::recordInfoRecords(facts);
        }
        if (const ParamTypeInfo *t = paramTypeInfo(type)) {
            ParamFault pf;
            {
                std::lock_guard lock(m_dev->mutex);
                pf = m_dev->paramFaults.value(type, ParamFault::None);
            }
            if (pf == ParamFault::Fail)
                return reply(f, StatusFailed);
            const ParamRecords stored{v.header, v.items};
            ParamDims dims{m_dev->spec.channels, m_dev->spec.analogChannels, 0, privacyZoneMax(m_dev->spec.profile),
                           m_dev->spec.kind};
            const ZKDeviceInfo deviceInfo = m_emu->makeDeviceInfo(*m_dev);
            dims.info = QByteArray(reinterpret_cast<const char *>(deviceInfo.bytes), int(sizeof deviceInfo.bytes));
            // Whether a type is offered follows the device's information record and dims, so a
            // type can be refused although records for it are stored.
            if (!paramTypeOffered(*t, dims))
                return reply(f, StatusUnsupported);
            // The fault is handed on, so kinds other than Fail and Late can change the shape of
            // the answer here.
            const ParamRecords r = paramAnswer(stored, condition, paramAnswerCount(*t, dims, stored), pf);
            v.header = r.header;
            v.items = r.items;
        }
        if (type == kParamColour && hasCond) {
            // Only the channels the condition names: bit n of word n / 32 after its size.
            const auto *c = reinterpret_cast<const uint8_t *>(condition.constData());
            QList<QByteArray> chosen;
            // After the size word the condition has room for eight mask words, 36 bytes in all and
            // enough for 256 channels, hence the second limit. Channel 40 is bit 8 of the word at
            // byte 4 + 4 = 8.
            for (int i = 0; i < m_dev->spec.channels && i < 256; ++i)
                if (getU32(c + 4 + 4 * (i / 32)) & (1u << (i % 32)))
                    for (const auto &item : std::as_const(v.items))
                        if (item.size() >= kParamColourSize
                            && getU32(reinterpret_cast<const uint8_t *>(item.constData()) + 4) == colourSelector(i))
                            chosen << item;
            v.items = chosen;
        }
        if (type == kIpcChannelType) {
            std::lock_guard lock(m_dev->mutex);
            v.items = ipcChannelAnswer(v.items, m_dev->spec.profile.poeLocked);
        }
        if (type == kParamUsers) {
            // Device passwords are never read back.
            for (auto &item : v.items)
                if (item.size() >= 23)
                    item.replace(8, 15, QByteArray(15, '\0'));
        }
        // No header and no items counts as a type the device does not have, unless the table marks
        // it as a list that may be empty, where zero items is a proper answer.
        const ParamTypeInfo *listInfo = paramTypeInfo(type);
        if (v.header.isEmpty() && v.items.isEmpty() && !(listInfo && listInfo->emptyList))
            return reply(f, StatusUnsupported);
        ByteWriter w;
        w.blob(v.header).u32(uint32_t(v.items.size()));
        for (const auto &item : v.items)
            w.blob(item);
        return reply(f, StatusOk, w.data());
    }
    case Msg::SetParam: {
        const int type = rd.i32();
        const bool hasCond = rd.u8() != 0;
        const QByteArray condition = hasCond ? rd.bytes(36) : QByteArray();
        const uint32_t count = rd.u32();
        QList<QByteArray> records;
        // At most 4096 records are read. A longer list leaves bytes over, so atEnd() fails below
        // and the whole write is refused, not cut off.
        for (uint32_t i = 0; i < count && i < 4096 && rd.ok(); ++i)
            records << rd.blob(kMaxStoredRecord);
        if (!rd.ok() || !rd.atEnd() || records.isEmpty())
            return reply(f, StatusBadRequest);
        if (type == rec::DevLogSearchParam::kType) {
            // A recorder-form log search: the block to read next holds what it found.
            const std::optional<LogCondition> asked = parseRecorderCondition(records.first());
            if (hasCond || records.size() != 1 || !asked)
                return reply(f, StatusBadRequest);
            std::lock_guard lock(m_dev->mutex);
            // The condition has no sub type of its own, so the search matches all of them within
            // the main type.
            m_dev->recorderLogFound =
                recorderLogBlock(m_dev->log.find(asked->from, asked->to, asked->mainType, devlog::kAllTypes));
            return reply(f, StatusOk);
        }
        // Every record the device takes is an entry of its log.
        m_lastStatus = StatusFailed;
        // Runs on leaving this branch by whichever return and adds a log entry if the last answer
        // was OK. It is declared before the lock below and so destroyed after it; the other way
        // round it would lock a mutex this thread still holds. m_lastStatus was set to failed
        // first, so the OK of an earlier request cannot count.
        const auto logWrite = qScopeGuard([this] {
            if (m_lastStatus != StatusOk)
                return;
            std::lock_guard lock(m_dev->mutex);
            m_emu->logEvent(*m_dev, devlog::Operation, devlog::SubConfiguration, devlog::CodeRemoteConfig, 0,
                            m_dev->user);
        });
        // The schedule types a write may carry follow the device's information record.
        const ZKDeviceInfo info = m_emu->makeDeviceInfo(*m_dev);
        std::lock_guard lock(m_dev->mutex);
        if (type == kParamTime) {
            ++m_dev->paramWrites[type];
            // A device takes its time only in its own form, with a date it can keep.
            const QByteArray &r = records.first();
            const int size = m_dev->spec.oldTimeRecord ? kParamTimeOldSize : kParamTimeSize;
            const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
            // Checked before the clock is touched, so a refused record changes neither the time
            // nor the store.
            if (hasCond || records.size() != 1 || !orvadex::rec::GeneralParam::acceptableTimeRecord(b, int(r.size()), size))
                return reply(f, StatusBadRequest);
            // The written wall time is counted as UTC, the same reading deviceNow() uses, so the
            // device shows exactly the time it was given. There is no return here: the record
            // itself is stored further down.
            m_dev->clock.setNowUs(clockOfRecord(r).toMSecsSinceEpoch() * 1000);
        }
        if (type == kIpcChannelType) {
            // Camera records go to the channels their selectors name, checked as a whole.
            ++m_dev->paramWrites[type];
            if (m_dev->paramFaults.value(type, ParamFault::None) == ParamFault::Fail)
                return reply(f, StatusFailed);
            // The write is tried on a copy, so a refused one leaves the stored cameras as they
            // were.
            QList<QByteArray> cameras = m_dev->params.contains(type) ? m_dev->params.value(type).items
                                                                     : m_emu->defaultParam(*m_dev, type).items;
            if (!applyIpcChannelWrite(records, m_dev->spec.channels, m_dev->spec.analogChannels, &cameras))
                return reply(f, StatusBadRequest);
            m_dev->params[type] = ParamValue{QByteArray(), cameras};
            m_emu->save(*m_dev);
            return reply(f, StatusOk);
        }
        if (type == orvadex::rec::LoadDefaultParam::kType) {
            // Factory sections: the records each covers go back to the device's defaults.
            const QByteArray &r = records.first();
            if (hasCond || records.size() != 1 || r.size() != orvadex::rec::LoadDefaultParam::kSize)
                return reply(f, StatusBadRequest);
            // The place in this list is the section's number: the byte at Sections + 2 resets the
            // network record and the one at Sections + 5 the user table. The list needs an entry
            // for each of the kSections sections. Removing a record is enough, because a type
            // without one is answered from defaultParam().
            static const QList<int> kSectionTypes[] = {{501}, {519, 520}, {orvadex::rec::network::kType}, {518, 517},
                                                      {orvadex::rec::MaintainParam::kType, orvadex::rec::HddParam::kType},
                                                      {kParamUsers}, {510}, {kParamColour}};
            for (int k = 0; k < orvadex::rec::LoadDefaultParam::kSections; ++k)
                if (r.at(orvadex::rec::LoadDefaultParam::Sections + k))
                    for (int covered : kSectionTypes[k])
                        m_dev->params.remove(covered);
            // The verifiers of the further accounts go together with the user records. The login
            // account's verifier stays, so the client that asked for the reset can still log in.
            if (r.at(orvadex::rec::LoadDefaultParam::Sections + 5))
                m_dev->accounts.clear();
            m_dev->paramWrites[type]++;
            m_emu->save(*m_dev);
            return reply(f, StatusOk);
        }
        if (type == orvadex::rec::HddParam::kType) {
            // Only the overwrite mode is the operator's; the disks and byte 6 are the device's.
            const QByteArray &r = records.first();
            if (hasCond || records.size() != 1 || r.size() != orvadex::rec::HddParam::kHeaderSize)
                return reply(f, StatusBadRequest);
            // Just one byte of the record is taken from the write, so the rest must exist first.
            if (!m_dev->params.contains(type))
                m_dev->params.insert(type, m_emu->defaultParam(*m_dev, type));
            m_dev->params[type].header[orvadex::rec::HddParam::OverwriteMode] = r.at(orvadex::rec::HddParam::OverwriteMode);
            m_emu->save(*m_dev);
            return reply(f, StatusOk);
        }
        if (type == kParamUsers) {
            namespace u = orvadex::rec::DeviceUserParam;
            // The accounts as a whole. A writer may send the header first. An enabled account
            // needs a name, and a name is used once; a password written replaces the account's
            // (the first account is the login account), an empty one leaves it.
            QByteArray header;
            // A header is known by its size alone. Taking it off the list leaves the accounts, so
            // that index 0 below is the login account.
            if (records.first().size() == u::kHeaderSize)
                header = records.takeFirst();
            if (hasCond || records.isEmpty() || records.size() > u::kMaxAccounts)
                return reply(f, StatusBadRequest);
            QSet<QByteArray> names;
            // This pass just checks. Verifiers are made in a second pass, after the whole list has
            // been accepted, so a refused write changes no account.
            for (const QByteArray &item : std::as_const(records)) {
                if (item.size() != u::kItemSize)
                    return reply(f, StatusBadRequest);
                const QByteArray name = accountName(item);
                // Unused slots, without a name and switched off, may appear more than once; a name
                // may not, because accounts are kept by name.
                if ((name.isEmpty() && item.at(u::AccountOn)) || (!name.isEmpty() && names.contains(name)))
                    return reply(f, StatusBadRequest);
                if (!name.isEmpty())
                    names.insert(name);
            }
            if (!m_dev->params.contains(type))
                m_dev->params.insert(type, m_emu->defaultParam(*m_dev, type));
            QList<QByteArray> kept;
            for (int i = 0; i < records.size(); ++i) {
                QByteArray item = records.at(i);
                const QByteArray name = accountName(item);
                // Read before blankPasswords() clears the fields. Bit 3 of byte 228 in the
                // device's information decides whether the short field counts.
                const QByteArray pw = accountPassword(item, info.bytes[228] & 0x08);
                if (!pw.isEmpty()) {
                    // Account 0 counts as the login account whatever name its record carries. The
                    // login name itself stays m_dev->user, and the web secret is made for that
                    // name in the same step, so TLS login and HTTP keep the same password.
                    if (i == 0 || name == m_dev->user) {
                        m_dev->verifier = makeVerifier(pw, m_emu->options.kdfIterations);
                        std::lock_guard webLock(m_dev->web.mutex);
                        m_dev->web.secret = makeDigestSecret(m_dev->user, pw);
                    } else if (!name.isEmpty()) {
                        m_dev->accounts[name] = makeVerifier(pw, m_emu->options.kdfIterations);
                    }
                }
                blankPasswords(item);
                kept << item;
            }
            // An account that is no longer listed loses its verifier, so adding the same name
            // again later does not bring back its old password.
            for (auto it = m_dev->accounts.begin(); it != m_dev->accounts.end();)
                it = names.contains(it.key()) ? std::next(it) : m_dev->accounts.erase(it);
            if (!header.isEmpty())
                m_dev->params[type].header = header;
            m_dev->params[type].items = kept;
            m_emu->save(*m_dev);
            return reply(f, StatusOk);
        }
        if (const ParamTypeInfo *t = paramTypeInfo(type)) {
            // Table types: the whole write fits the type's shape or nothing changes.
            ++m_dev->paramWrites[type];
            if (m_dev->paramFaults.value(type, ParamFault::None) == ParamFault::Fail)
                return reply(f, StatusFailed);
            // next starts as what the device has now, so a write for some channels keeps the
            // others. It replaces the stored value after the last check has passed.
            const ParamValue current = m_dev->params.contains(type) ? m_dev->params.value(type) : m_emu->defaultParam(*m_dev, type);
            ParamRecords next{current.header, current.items};
            ParamDims dims{m_dev->spec.channels, m_dev->spec.analogChannels,
                           m_dev->spec.profile.frameBudget ? kSubStreamFramesPerChannel * m_dev->spec.channels : 0,
                           privacyZoneMax(m_dev->spec.profile), m_dev->spec.kind};
            // The bits a schedule cell may use come from the device's information record, so the
            // same write can pass on one device and fail on another.
            dims.recordCellBits = recordScheduleBits(info.bytes, int(sizeof info.bytes));
            dims.emailCellBits = emailScheduleBits(info.bytes, int(sizeof info.bytes));
            dims.info = QByteArray(reinterpret_cast<const char *>(info.bytes), int(sizeof info.bytes));
            const bool analyticsType = analytics::functionOfType(type) >= 0;
            ParamValue functions;
            // The analytics types share one list of the functions their channels run. A write is
            // admitted against that list before it is applied, and the list is brought in line
            // with the result afterwards. Both are stored under the one lock, so no reader sees
            // them apart.
            if (analyticsType) {
                functions = m_dev->params.contains(analytics::kChannelFunctionType)
                                ? m_dev->params.value(analytics::kChannelFunctionType)
                                : m_emu->defaultParam(*m_dev, analytics::kChannelFunctionType);
                const QList<int> chosen = paramChosenItems(condition, qMin(paramItemCount(*t, dims), int(next.items.size())));
                if (!analytics::admitWrite(type, chosen, records, m_dev->spec.analytics, functions.items))
                    return reply(f, StatusBadRequest);
            }
            if (!paramApplyWrite(*t, dims, condition, records, &next))
                return reply(f, StatusBadRequest);
            if (analyticsType) {
                // Older-generation records have no analysed-channel byte.
                if (!olderrules::olderGeneration(dims))
                    analytics::syncAnalysisChannel(type, m_dev->spec.analogChannels, &next.items);
                analytics::syncChannelFunctions(type, next.items, &functions.items);
                m_dev->params[analytics::kChannelFunctionType] = functions;
            }
            m_dev->params[type] = ParamValue{next.header, next.items};
            // The zero channel and its stream follow the record.
            if (type == orvadex::rec::ZeroChannelParam::kType)
                m_dev->spec.zeroChannel = periph::zeroChannelOn(next.header);
            m_emu->save(*m_dev);
            return reply(f, StatusOk);
        }
        // A type that has no branch of its own and no table entry is stored without a check of its
        // shape. The defaults are put in first, so a write of just a header or just items leaves
        // the other part filled.
        if (!m_dev->params.contains(type))
            m_dev->params.insert(type, m_emu->defaultParam(*m_dev, type));
        ParamValue &v = m_dev->params[type];
        if (type == kParamColour) {
            // Each record replaces the stored one of the channel its selector names.
            for (const auto &r : std::as_const(records)) {
                if (r.size() < kParamColourSize)
                    return reply(f, StatusBadRequest);
                const uint32_t selector = getU32(reinterpret_cast<const uint8_t *>(r.constData()) + 4);
                // Byte 12 of the written record asks for the defaults; without it the first 16
                // bytes are stored as they came. Longer records are cut, so the stored size stays
                // the same.
                for (auto &item : v.items)
                    if (item.size() >= kParamColourSize
                        && getU32(reinterpret_cast<const uint8_t *>(item.constData()) + 4) == selector)
                        item = r.at(12) ? defaultColour(selector) : r.left(kParamColourSize);
            }
            m_emu->save(*m_dev);
            return reply(f, StatusOk);
        }
        // With a condition the records are the item list; without, the first is the header
        // and any further ones are the items.
        if (hasCond) {
            v.items = records;
        } else {
            // A header on its own leaves the stored items untouched; further records replace the
            // whole list.
            v.header = records.first();
            if (records.size() > 1)
                v.items = records.mid(1);
        }
        if (type == kParamUsers) {
            // A new password for account 0 (the login account) takes effect for later logins.
            for (const auto &item : records) {
                if (item.size() >= kParamUsersItem && item.size() >= 23) {
                    const QByteArray pw = QByteArray(item.constData() + 8, 7);
                    const QByteArray confirm = QByteArray(item.constData() + 16, 7);
                    const QByteArray text = QByteArray(pw.constData(), qsizetype(strnlen(pw.constData(), 7)));
                    if (!text.isEmpty() && pw == confirm) {
                        m_dev->verifier = makeVerifier(text, m_emu->options.kdfIterations);
                        std::lock_guard webLock(m_dev->web.mutex);
                        m_dev->web.secret = makeDigestSecret(m_dev->user, text);
                    }
                    break;
                }
            }
            for (auto &item : v.items)
                if (item.size() >= 23)
                    item.replace(8, 15, QByteArray(15, '\0'));
        }
        m_emu->save(*m_dev);
        return reply(f, StatusOk);
    }
    // A command that is taken is answered twice: at once with a reply that it was received, and
    // later with a RemoteTestReply that carries the command number and the result. The branches
    // run from special commands over scripted ones to the built-in answers, and a command none of
    // them knows gets its data back.
    case Msg::RemoteTest: {
        const uint16_t id = rd.u16();
        rd.i32();
        const QByteArray data = rd.blob(kMaxStoredRecord);
        if (!rd.ok())
            return reply(f, StatusBadRequest);
        if (fault() == Fault::RefuseRemoteTest)
            return reply(f, StatusFailed);
        {
            std::lock_guard lock(m_dev->mutex);
            // Kept before the data is checked, so a test can read what was sent even when the
            // command is refused below.
            m_dev->commandData[id] = data;
        }
        std::optional<QByteArray> statistics;
        if (id == devlog::kStatisticsCommand) {
            // Impossible dates, periods and channels are refused.
            statistics = statisticsReply(data, m_dev->spec.channels);
            if (!statistics)
                return reply(f, StatusBadRequest);
        }
        // The DDNS and FTP tests carry records of their fixed size, the ID command none.
        if ((id == orvadex::rec::ddnstest::kCommand && data.size() != orvadex::rec::ddnstest::kSize)
            || (id == orvadex::rec::ftptest::kCommand && data.size() != orvadex::rec::ftptest::kSize))
            return reply(f, StatusBadRequest);
        // The cloud service takes only its own upgrade requests.
        if (id == orvadex::rec::cloudupgrade::kCommand && !cloud::UpgradeService::acceptable(data))
            return reply(f, StatusBadRequest);
        // From here on the client counts the command as taken, so what can be refused with a
        // status has been tested above. Later failures travel in the second answer.
        if (!reply(f, StatusOk))
            return false;
        auto answer = [&](const QByteArray &body) {
            ByteWriter w;
            w.u16(id).blob(body);
            return send(Msg::RemoteTestReply, 0, 0, w.data());
        };
        if (id == kMailTestCommand || id == kMailTestExtendedCommand) {
            const std::optional<ScriptedReply> scripted = m_dev->commands.find(id);
            const ScriptedReply mail = scripted ? *scripted : ScriptedReply{0, QByteArray("Test mail sent"), 0};
            ByteWriter w;
            w.u16(id).blob(CommandScript::body(mail));
            // A scripted delay of 0 means the usual 800 ms and not an immediate answer.
            const int delay = mail.delayMs > 0 ? mail.delayMs : kMailTestDelayMs;
            // Queued and not slept for, so the session loop goes on reading requests;
            // sendDeferred() sends it when due.
            m_deferred.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), w.data()});
            return true;
        }
        // An FTP test with a script gets the scripted text in the same form as a DDNS test.
        // Without one it falls through to the branch below, which really logs in.
        const bool scriptedFtp = id == orvadex::rec::ftptest::kCommand && m_dev->commands.find(id);
        if (id == orvadex::rec::ddnstest::kCommand || id == orvadex::rec::ddnsid::kCommand || scriptedFtp) {
            // Answered later, as a device that asks its DDNS service; the session serves meanwhile.
            const std::optional<ScriptedReply> scripted = m_dev->commands.find(id);
            QByteArray body;
            if (id != orvadex::rec::ddnsid::kCommand)
                body = scripted ? ddnsftp::ddnsTestReply(scripted->code, scripted->text)
                                : ddnsftp::ddnsTestReply(0, "DDNS update succeeded");
            else if (scripted && scripted->code == orvadex::rec::ddnsid::kFailed)
                body = ddnsftp::ddnsIdReply(QByteArray(), orvadex::rec::ddnsid::kFailed);
            else
                body = ddnsftp::ddnsIdReply(scripted && !scripted->text.isEmpty() ? scripted->text
                                                                                  : QByteArray(ddnsftp::kDefaultDeviceId), 0);
            ByteWriter w;
            w.u16(id).blob(body);
            const int delay = scripted && scripted->delayMs > 0 ? scripted->delayMs : kNetServiceDelayMs;
            m_deferred.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), w.data()});
            return true;
        }
        if (id == orvadex::rec::ftptest::kCommand && !m_dev->commands.find(id)) {
            // The device logs in to the named server; the answer follows when the login ends.
            DeferredAnswer later;
            later.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetServiceDelayMs);
            // id and data are captured by value because handle() returns before the login ends.
            // The last future of an async task waits for it when destroyed, so a session that ends
            // during a test stays until the login attempt is over.
            later.work = std::async(std::launch::async, [id, data] {
                ByteWriter w;
                w.u16(id).blob(ddnsftp::runFtpTest(data));
                return w.data();
            }).share();
            m_deferred.push_back(std::move(later));
            return true;
        }
        if (id == orvadex::rec::cloudactivate::kCommand || id == orvadex::rec::cloudupgrade::kCommand) {
            // The cloud answers a while later; the session serves other requests meanwhile.
            const std::optional<ScriptedReply> scripted = m_dev->commands.find(id);
            QByteArray body;
            int delay = scripted && scripted->delayMs > 0 ? scripted->delayMs : cloud::kAnswerDelayMs;
            if (id == orvadex::rec::cloudactivate::kCommand) {
                body = cloud::activationReply(scripted, m_dev->port);
            } else {
                // No value means that this upgrade request gets no second answer, and the session
                // simply goes on.
                const std::optional<QByteArray> upgrade = m_dev->cloudUpgrade.answer(data);
                if (!upgrade)
                    return true;
                body = *upgrade;
                if (m_dev->cloudUpgrade.delayMs() > 0)
                    delay = m_dev->cloudUpgrade.delayMs();
            }
            ByteWriter w;
            w.u16(id).blob(body);
            m_deferred.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), w.data()});
            return true;
        }
        if (id == orvadex::rec::devcmd::kDetectUpgrade) {
            // Whether newer firmware exists: the scripted code is the status (0: the latest).
            const std::optional<ScriptedReply> scripted = m_dev->commands.find(id);
            // Sleeps on the session's own thread: unlike the deferred answers, nothing else of
            // this session is served meanwhile.
            if (scripted && scripted->delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(scripted->delayMs));
            ByteWriter body;
            body.u32(0).i32(scripted ? scripted->code : 0);
            return answer(body.data());
        }
        if (id == orvadex::rec::devcmd::kFormat && data.size() >= 4 && !m_dev->commands.find(id)) {
            // Progress per chosen disk, then the disks are empty.
            const uint32_t mask = getU32(reinterpret_cast<const uint8_t *>(data.constData()));
            if (mask == 0) {
                // No disk chosen is reported in the second answer with state 2 in byte 2, since
                // the command itself was already taken.
                QByteArray failed(8, '\0');
                failed[2] = 2;
                return answer(failed);
            }
            // For mask 0x5 the client gets 30 and 70 percent for disk 0, then 30 and 70 for disk
            // 2, and at the end one answer with 100 for disk 0, the lowest bit set. Byte 2 is 1
            // while it runs and 0 in the closing answer.
            for (int disk = 0; disk < 32; ++disk) {
                if (!(mask & (1u << disk)))
                    continue;
                for (int percent : {30, 70}) {
                    QByteArray step(8, '\0');
                    step[0] = char(disk);
                    step[1] = char(percent);
                    step[2] = 1;
                    if (!answer(step))
                        return false;
                }
            }
            {
                std::lock_guard lock(m_dev->mutex);
                namespace h = orvadex::rec::HddParam;
                if (!m_dev->params.contains(h::kType))
                    m_dev->params.insert(h::kType, m_emu->defaultParam(*m_dev, h::kType));
                for (QByteArray &item : m_dev->params[h::kType].items) {
                    auto *b = reinterpret_cast<uint8_t *>(item.data());
                    if (item.size() < h::kItemSize || !(orvadex::rec::u32At(b, h::DiskMask) & mask))
                        continue;
                    orvadex::rec::setU64At(b, h::State, 1);
                    // An empty disk has its whole size free, so the second size becomes equal to
                    // the first.
                    orvadex::rec::setU64At(b, h::SizeKb2, orvadex::rec::u64At(b, h::SizeKb1));
                    orvadex::rec::setU64At(b, h::CountValue, 0);
                }
                // Saved before the closing answer goes out, so a client that reads the disk
                // records on seeing it finds the new state.
                m_emu->save(*m_dev);
            }
            QByteArray last(8, '\0');
            last[0] = char(std::countr_zero(mask));
            last[1] = 100;
            return answer(last);
        }
        if (const std::optional<ScriptedReply> scripted = m_dev->commands.find(id)) {
            if (scripted->delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(scripted->delayMs));
            // This command runs long, so even a scripted result is preceded by one intermediate
            // answer (byte 2 = 1).
            if (id == 309) {
                QByteArray step(8, '\0');
                step[2] = 1;
                if (!answer(step))
                    return false;
            }
            if (!answer(CommandScript::body(*scripted)))
                return false;
            // A scripted code other than 0 stands for a refused reboot, so the device stays up.
            if (id != kRebootCommand || scripted->code != 0)
                return true;
            std::lock_guard lock(m_dev->mutex);
            m_emu->logEvent(*m_dev, devlog::Operation, devlog::SubReboot, devlog::CodeReboot, 0, m_dev->user);
            // The time is set before the sessions are dropped, so a client that reconnects at once
            // is turned away until m_rebootMs have passed. The drop reaches this session too: its
            // loop ends at the next turn, after the answer above has gone out.
            m_dev->rebootUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_rebootMs);
            m_dev->dropGeneration++;
            return true;
        }
        if (id == kRebootCommand) {
            // Answer, then go away for a while: every session drops and logins are refused.
            ByteWriter body;
            body.u32(0);
            // The result is not needed: the device goes away whether or not the client still heard
            // the answer.
            answer(body.data());
            std::lock_guard lock(m_dev->mutex);
            m_emu->logEvent(*m_dev, devlog::Operation, devlog::SubReboot, devlog::CodeReboot, 0, m_dev->user);
            m_dev->rebootUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_rebootMs);
            m_dev->dropGeneration++;
            return true;
        }
        if (id == 309) {
            {
                std::lock_guard lock(m_dev->mutex);
                m_emu->logEvent(*m_dev, devlog::Operation, devlog::SubFormat, devlog::CodeFormat, 0, m_dev->user);
            }
            // A long-running test: two intermediate answers (byte 2 = 1), then the final one.
            QByteArray step(8, '\0');
            step[2] = 1;
            QByteArray last(8, '\0');
            last[2] = 0;
            return answer(step) && answer(step) && answer(last);
        }
        if (statistics)
            return answer(*statistics);
        // An unscripted command without a branch of its own succeeds with code 0 and gets its own
        // data back.
        ByteWriter body;
        body.u32(0).bytes(data);
        return answer(body.data());
    }
    case Msg::SimpleCmd: {
        const int command = rd.i32();
        const int code = rd.i32();
        rd.i32();
        rd.i32();
        rd.blob(1024);
        // A simple command carries no reply, so a malformed one is passed over without a word and
        // the session goes on.
        if (!rd.ok())
            return true;
        return answerSimpleCmd(command, code);
    }
    case Msg::AlarmSubscribe: {
        const bool on = rd.u32() != 0;
        if (!rd.ok())
            return true;
        // Subscribing (again) asks for the current round at once; a paced device goes on with
        // its pace, from its next alarm.
        if (on)
            m_nextAlarm = std::chrono::steady_clock::now();
        // After a pause m_nextPaced lies in the past, and the loop would send the missed alarms
        // one after another. The next alarm is therefore looked up again from now, but just when
        // the session had really been unsubscribed.
        if (on && !m_subscribed && m_emu->options.alarmPace.isPaced())
            m_nextPaced = nextPacedAlarmOn(m_emu->options.alarmPace, m_dev->index, int(m_emu->devices.size()), m_emu->elapsedMs());
        m_subscribed = on;
        return true;
    }
    case Msg::QueryLog: {
        const QByteArray cond = rd.bytes(sizeof(LogQueryCondition));
        if (!rd.ok())
            return reply(f, StatusBadRequest);
        // Reversed or impossible ranges are refused.
        const std::optional<LogCondition> asked = parseCameraCondition(cond);
        if (!asked)
            return reply(f, StatusBadRequest);
        QList<DeviceLogEntry> found;
        {
            std::lock_guard lock(m_dev->mutex);
            found = m_dev->log.find(asked->from, asked->to, asked->mainType, asked->subType);
        }
        QByteArray entries;
        int count = 0;
        // Converts with the mutex already released: find() returned a list of its own.
        for (const DeviceLogEntry &e : std::as_const(found)) {
            entries += cameraLogEntry(e);
            ++count;
        }
        const Fault logFault = fault();
        if (logFault == Fault::LogOversized) {
            // Entries enough to pass 1 MiB, all inside the asked range.
            DeviceLogEntry filler;
            filler.time = asked->from;
            const QByteArray first = count > 0 ? entries.left(kLogEntrySize) : cameraLogEntry(filler);
            // Entries are 128 bytes, so 8192 of them make exactly 1 MiB and the loop stops at
            // 8193. The device's first entry is repeated, or the filler when the search found
            // nothing.
            while (entries.size() <= 1024 * 1024) {
                entries += first;
                ++count;
            }
        }
        if (logFault == Fault::LogLate)
            std::this_thread::sleep_for(std::chrono::milliseconds(kLateLogAnswerMs));
        ByteWriter log;
        // With the LogCutShort fault the count promises one entry more than the bytes hold.
        log.i32(logFault == Fault::LogCutShort ? count + 1 : count).u32(kLogEntrySize).bytes(entries);
        ByteWriter w;
        w.blob(log.data());
        return reply(f, StatusOk, w.data());
    }
    case Msg::UpgradeStart: {
        Upgrade up;
        up.kind = rd.i32();
        rd.i32();
        const uint32_t cameras = rd.u32();
        up.size = rd.u64();
        const QByteArray name = rd.str(255);
        if (!rd.ok() || up.size == 0)
            return reply(f, StatusBadRequest);
        // Device images (kinds 0, 1, 3) or camera images (4, 5) for the IP cameras named.
        const bool camera = up.kind == 4 || up.kind == 5;
        // A camera image needs at least one camera in its mask; a device image needs none. Kinds
        // other than these five are refused.
        if (!(camera || up.kind == 0 || up.kind == 1 || up.kind == 3) || (camera && cameras == 0))
            return reply(f, StatusBadRequest);
        {
            std::lock_guard lock(m_dev->mutex);
            m_dev->lastUpgrade = {up.kind, cameras};
        }
        // An image with "bad" in its name is accepted here and fails at its first chunk, so tests
        // can reach the failure in the middle of an upgrade.
        up.bad = name.toLower().contains("bad");
        up.active = true;
        // The counter belongs to the emulator and not to the session, so two uploads do not share
        // an id, even on different devices.
        const uint32_t id = m_emu->nextUpgrade++;
        m_upgrades[id] = up;
        {
            std::lock_guard lock(m_dev->mutex);
            // A new upload discards the image received before it, since the chunks are appended to
            // one buffer per device.
            m_dev->firmware.clear();
        }
        ByteWriter w;
        w.u32(id);
        return reply(f, StatusOk, w.data());
    }
    case Msg::UpgradeData: {
        const uint32_t id = rd.u32();
        const uint64_t offset = rd.u64();
        const QByteArray chunk = rd.blob(1024 * 1024);
        auto it = m_upgrades.find(id);
        // A chunk must start where the last one ended. With 4096 bytes received, offset 0 or 8192
        // is refused and the upload stays open at 4096.
        if (!rd.ok() || it == m_upgrades.end() || !it->second.active || offset != it->second.received)
            return reply(f, StatusFailed);
        Upgrade &up = it->second;
        auto progress = [&](int code, int value, uint8_t percent, int8_t state) {
            ByteWriter w;
            w.u32(id).i32(code).i32(value).u8(percent).u8(uint8_t(state));
            return send(Msg::UpgradeProgress, 0, 0, w.data());
        };
        // Refuses the chunk, then reports code 392 with state -1. The upload is closed first, so
        // further chunks are refused as well.
        if (up.bad) {
            up.active = false;
            reply(f, StatusFailed);
            return progress(392, 0, 0, -1);
        }
        up.received += uint64_t(chunk.size());
        {
            std::lock_guard lock(m_dev->mutex);
            m_dev->firmware += chunk;
        }
        if (!reply(f, StatusOk))
            return false;
        // One third of an image gives 33. Computed in 64 bits, and capped because a client may
        // send more than it announced.
        const int percent = int(std::min<uint64_t>(100, up.received * 100 / up.size));
        const bool camera = up.kind == 4 || up.kind == 5;
        // A camera upload reports the bytes received with code 402, a device upload the percentage
        // with code 394.
        if (camera ? !progress(402, int(up.received), uint8_t(percent), 1) : !progress(394, percent, uint8_t(percent), 0))
            return false;
        // Code 390 follows the last progress message, so the client sees 100 percent before the
        // end.
        if (up.received >= up.size) {
            up.active = false;
            return progress(390, 0, 100, 0);
        }
        return true;
    }
    case Msg::UpgradeStop: {
        const uint32_t id = rd.u32();
        auto it = m_upgrades.find(id);
        // Stopping an upload that is unknown or already over does nothing, since the stop can
        // cross the last progress on its way.
        if (rd.ok() && it != m_upgrades.end() && it->second.active) {
            it->second.active = false;
            ByteWriter w;
            w.u32(id).i32(395).i32(0).u8(0).u8(0);
            return send(Msg::UpgradeProgress, 0, 0, w.data());
        }
        return true;
    }
    case Msg::Keepalive:
        return reply(f, StatusOk);
    case Msg::StreamStart:
        return startStream(f);
    case Msg::QueryRecord: {
        const int32_t type = rd.i32();
        const QByteArray query = rd.bytes(64);
        if (!rd.ok())
            return reply(f, StatusBadRequest);
        int channels;
        {
            std::lock_guard lock(m_dev->mutex);
            channels = m_dev->spec.channels;
        }
        QByteArray name;
        QDateTime clock;
        {
            std::lock_guard lock(m_dev->mutex);
            name = m_dev->spec.name;
            clock = deviceNow(*m_dev);
        }
        // Entry sizes are those of the files a download writes: the recording is the
        // channel's sub stream, one looped second after another.
        const QByteArray answer = answerRecordQuery(channels, type, query, [&](int channel) -> uint32_t {
            QString error;
            auto loop = mediaLoop(name, channel, StreamSub, &error);
            uint32_t bytes = 0;
            if (loop)
                for (const auto &fr : loop->frames)
                    bytes += uint32_t(fr.size());
            return bytes;
        }, clock);
        // An empty answer means the query could not be understood or names what the device does
        // not have, which the client sees as a bad request.
        return answer.isEmpty() ? reply(f, StatusBadRequest) : reply(f, StatusOk, answer);
    }
    case Msg::StreamStop: {
        const uint32_t id = rd.u32();
        // Ids are shared by live, playback, download and talk streams. When it is no live stream,
        // it is taken out of the other three, where a missing id does no harm.
        if (rd.ok() && !m_live.stop(id)) {
            m_playback.stop(id);
            m_downloads.erase(id);
            m_talks.erase(id);
        }
        return true;
    }
    case Msg::StreamData:
        // Talk audio comes straight back, as a device's speaker and microphone in one room.
        if (m_talks.count(f.header.stream))
            return sendStream(Msg::StreamData, f.header.stream, f.payload);
        return true;
    case Msg::Capture: {
        const int32_t channel = rd.i32();
        int channels;
        QByteArray name;
        {
            std::lock_guard lock(m_dev->mutex);
            channels = m_dev->spec.channels;
            name = m_dev->spec.name;
        }
        if (!rd.ok())
            return reply(f, StatusBadRequest);
        // A wrong channel is StatusFailed and a short payload StatusBadRequest, so a client can
        // tell a missing channel from a broken request.
        if (channel < 0 || channel >= channels)
            return reply(f, StatusFailed);
        ByteWriter w;
        w.blob(capturePicture(name, channel));
        return reply(f, StatusOk, w.data());
    }
    case Msg::StreamControl: {
        const uint32_t id = rd.u32();
        const uint32_t op = rd.u32();
        const int64_t value = int64_t(rd.u64());
        // A control for a stream that has ended is dropped quietly, because it can cross the end
        // on its way.
        if (!rd.ok() || !m_playback.has(id))
            return true;
        // The client sets the pace of a playback: op 1 asks for the next batch, op 2 moves to a
        // time without sending, op 3 starts over and sends the first batch right away.
        switch (op) {
        case 1:
            return sendBatch(id, PlaybackStreams::kBatch);
        case 2:
            m_playback.reposition(id, value);
            return true;
        case 3:
            m_playback.replay(id);
            return sendBatch(id, PlaybackStreams::kFirstBatch);
        case 4:
            notePlayControl(int(value));
            return true; // the player keeps its own pace; the device only notes the level
        default:
            return true; // speed and pause are the player's; the device keeps sending on request
        }
    }
    default:
        // A frame without a request id expects no answer, so an unknown one is passed over.
        if (f.header.requestId)
            return reply(f, StatusUnsupported);
        return true;
    }
}

} // namespace

void Connection::notePlayControl(int level)
{
    std::lock_guard lock(m_dev->mutex);
    keepNewest(m_dev->playControls, level);
}

// Remote playback: after the common part, the start and end time records and a flag byte.
// The recording plays the channel's sub stream over the asked range.
bool Connection::startPlayback(const Frame &f, uint32_t id, int channel)
{
    ByteReader rd(f.payload);
    // Passes over 13 bytes that startStream() has read already. The two further words it read are
    // the start time in this form of the request.
    rd.bytes(4 + 1 + 4 + 4); // id, kind, channel, second word
    const int64_t startUs = recordTimeUs(rd.bytes(8));
    const int64_t endUs = recordTimeUs(rd.bytes(8));
    rd.u8();
    int channels;
    QByteArray name;
    {
        std::lock_guard lock(m_dev->mutex);
        channels = m_dev->spec.channels;
        name = m_dev->spec.name;
    }
    // A start of 0 and an end not after the start are refused before a loop is looked up.
    if (!rd.ok() || startUs == 0 || endUs <= startUs)
        return reply(f, StatusBadRequest);
    if (channel < 0 || channel >= channels)
        return reply(f, StatusFailed);
    QString error;
    auto loop = mediaLoop(name, channel, StreamSub, &error);
    if (!loop || !m_playback.start(id, std::move(loop), startUs, endUs))
        return reply(f, StatusFailed);
    // The acceptance goes out before the first frames, so data does not reach the client for a
    // stream it does not know yet. Later batches wait for its requests.
    return reply(f, StatusOk) && sendBatch(id, PlaybackStreams::kFirstBatch);
}

// Download: after the common part a kind byte, u32 count and count record-file entries; the
// pieces go out one after the other, each closed by an end-of-stream frame.
bool Connection::startDownload(const Frame &f, uint32_t id, int channel)
{
    ByteReader rd(f.payload);
    rd.bytes(4 + 1 + 4 + 4);
    rd.u8();
    const uint32_t count = rd.u32();
    // Between 1 and 64 pieces, checked before the list is read.
    if (!rd.ok() || count == 0 || count > 64)
        return reply(f, StatusBadRequest);
    Download d;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry has 28 bytes: the start at 4 to 11 and the end at 12 to 19 are used, the rest
        // is passed over. One bad entry refuses the whole download.
        const QByteArray entry = rd.bytes(28);
        if (!rd.ok())
            return reply(f, StatusBadRequest);
        const int64_t from = recordTimeUs(entry.mid(4, 8)), to = recordTimeUs(entry.mid(12, 8));
        if (from == 0 || to <= from)
            return reply(f, StatusBadRequest);
        d.pieces.emplace_back(from, to);
    }
    int channels;
    QByteArray name;
    {
        std::lock_guard lock(m_dev->mutex);
        channels = m_dev->spec.channels;
        name = m_dev->spec.name;
    }
    if (channel < 0 || channel >= channels)
        return reply(f, StatusFailed);
    QString error;
    d.loop = mediaLoop(name, channel, StreamSub, &error);
    if (!d.loop)
        return reply(f, StatusFailed);
    const auto [from, to] = d.pieces.front();
    // The first piece starts right away, so the queue keeps those still to come.
    d.pieces.pop_front();
    {
        std::lock_guard lock(m_dev->mutex);
        // The fault works once: it is cleared here, so a second try at the same download goes
        // through.
        if (m_dev->fault == Fault::DownloadFailsMidFile) {
            m_dev->fault = Fault::None;
            // Half of the first piece's frames: 10 seconds give 10 * 25 / 2 = 125, and one second
            // gives 12. Less than a second would give 0 and is raised to 1, so at least one frame
            // goes out before the failure.
            d.failAfterFrames = std::max<int64_t>(1, (to - from) / 1000000 * 25 / 2); // 25 frames a second
        }
    }
    m_playback.start(id, d.loop, from, to);
    // Registered after the playback has started; the frames themselves are sent by the session
    // loop, which reads without waiting while this map has entries.
    m_downloads[id] = std::move(d);
    return reply(f, StatusOk);
}

// Live preview: u32 stream id, u8 kind (0 live), i32 channel, i32 stream word, two words.
bool Connection::startStream(const Frame &f)
{
    ByteReader rd(f.payload);
    const uint32_t id = rd.u32();
    const uint8_t kind = rd.u8();
    const int32_t channel = rd.i32();
    const int32_t streamWord = rd.i32();
    rd.i32();
    rd.i32();
    if (!rd.ok() || id == 0)
        return reply(f, StatusBadRequest);
    // The kinds part ways before the channel is checked, because the later forms of the request
    // carry other fields and make checks of their own.
    if (kind == 1)
        return startPlayback(f, id, channel);
    if (kind == 2)
        return startDownload(f, id, channel);
    if (kind == 3) {
        // A talk stream just needs its id noted: StreamData that arrives under it is sent back.
        m_talks.insert(id);
        return reply(f, StatusOk);
    }
    if (kind != 0)
        return reply(f, StatusUnsupported);
    // The stream code is the low byte of the word; the rest of it is not used here.
    const int streamCode = streamWord & 0xFF;
    DeviceSpec spec;
    {
        std::lock_guard lock(m_dev->mutex);
        spec = m_dev->spec;
    }
    const bool zero = streamCode == StreamZero;
    // The zero channel is no numbered channel: its request passes whatever channel number it
    // carries, but needs the device's flag.
    if ((zero && !spec.zeroChannel) || (!zero && (channel < 0 || channel >= spec.channels)))
        return reply(f, StatusFailed);
    // An IP channel without a camera has no picture.
    if (!zero && channel >= spec.analogChannels && !ipcChannelBound(m_emu->ipcCameras(*m_dev), channel))
        return reply(f, StatusFailed);
    QString error;
    auto loop = mediaLoop(spec.name, zero ? 0 : channel, streamCode, &error);
    if (!loop) {
        qWarning("emulator: no stream for channel %d: %s", channel, qPrintable(error));
        return reply(f, StatusFailed);
    }
    // The client gets the acceptance, then status 202, then frames, which the session loop takes
    // from m_live as they fall due.
    if (!reply(f, StatusOk) || !streamStatus(id, 202))
        return false;
    m_live.start(id, std::move(loop));
    return true;
}

// The web side of a device on its control port: the media-port page that the console asks
// camera devices for after login, and the device-information action behind HTTP Digest.
// Anything else over HTTP gets 404.
static bool serveHttp(int fd, Device &dev, Emulator::Private &emu)
{
    char peek[4] = {};
    pollfd p{fd, POLLIN, 0};
    // MSG_PEEK leaves the bytes in the socket, so when this is no HTTP request the TLS handshake
    // still reads its first message whole. A TLS client does not begin with "GET ", and one that
    // sends nothing within 2 seconds goes on to the handshake as well.
    if (::poll(&p, 1, 2000) <= 0 || ::recv(fd, peek, sizeof peek, MSG_PEEK) != 4 || std::memcmp(peek, "GET ", 4) != 0)
        return false;
    QByteArray request;
    // Reads to the blank line that ends the head. A head that grows past 8192 bytes or pauses for
    // 2 seconds is answered with what has arrived.
    while (!request.contains("\r\n\r\n") && request.size() < 8192) {
        if (::poll(&p, 1, 2000) <= 0)
            break;
        char buf[1024];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        request.append(buf, qsizetype(n));
    }
    const QByteArray line = request.left(request.indexOf("\r\n"));
    if (isDeviceInfoRequest(line)) {
        sendAll(fd, emu.answerDeviceInfo(dev, request), 2000);
        return true;
    }
    QByteArray body, status = "404 Not Found";
    if (line.startsWith("GET /cgi-bin/mediaport.cgi ") || line.startsWith("GET /cgi-bin/mediaport.cgi?")) {
        status = "200 OK";
        // The language text comes from the device's profile and is escaped, as a '<' or '&' in it
        // would break the XML.
        body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mediaport><port>" + QByteArray::number(dev.port)
            + "</port><sdcardpageshow>" + QByteArray::number(dev.spec.profile.sdcardPageShow)
            + "</sdcardpageshow><langstrs>" + QString::fromLatin1(dev.spec.profile.languages).toHtmlEscaped().toLatin1() + "</langstrs></mediaport>\n";
    }
    sendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nConnection: close\r\n\r\n" + body, 2000);
    return true;
}

// The thread of one accepted socket, which it closes on both ways out. HTTP is tried first because
// it is told from TLS by its first bytes; reversing the two would let the handshake eat the
// request.
void Emulator::Private::serve(Device *dev, int fd)
{
    nameEmulatorThread("emu-serve");
    if (serveHttp(fd, *dev, *this)) {
        closeSocket(fd);
        return;
    }
    Connection c(fd, dev, this);
    c.m_rebootMs = options.rebootMs;
    if (c.accept(5000))
        c.run(stopping, options);
    int copy = fd;
    closeSocket(copy);
}

// Runs a session on given bytes over a socket pair, without ports or a started emulator. The first
// byte picks the way and is not fed in itself: below 128 the rest goes through TLS into a whole
// session with login, from 128 on it is decoded into frames and given to handle() directly, as if
// the login had passed.
void Emulator::serveBytes(const QByteArray &input)
{
    Options o;
    o.devices = 2;
    o.alarmIntervalMs = 100;
    o.kdfIterations = kMinKdfIterations;
    Emulator emu(o);
    static const DeviceIdentity identity = makeDeviceIdentity("fuzz device");
    // start() is not called here, so no identity is loaded. It is made once and used again by
    // later calls.
    emu.d->devices[0]->identity = identity;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return;
    const bool loginPath = input.isEmpty() || uint8_t(input[0]) < 128;
    const QByteArray rest = input.mid(1);
    // The client side: the TLS handshake, then the bytes (login path only) inside TLS; then it
    // reads and drops every answer.
    std::thread client([fd = sv[1], rest, loginPath] {
        QString error;
        auto link = TlsLink::client(fd, &error);
        if (!link || !link->handshake(5000, &error))
            return;
        if (loginPath) {
            link->send(rest, 2000);
            ::shutdown(fd, SHUT_WR); // nothing more than the bytes: the session ends there
        }
        QByteArray sink;
        // Takes in the answers until the link ends. Without a reader the socket's buffer could
        // fill and the session's sends would wait.
        while (link->read(5000, &sink) == TlsLink::Result::Data)
            sink.clear();
    });
    {
        Connection c(sv[0], emu.d->devices[0].get(), emu.d.get());
        if (c.accept(5000)) {
            if (loginPath) {
                // Its own flag, which stays false: this session ends when the client's bytes do.
                std::atomic<bool> stopping{false};
                c.run(stopping, o);
            } else {
                FrameDecoder decoder(kMaxPayload);
                decoder.feed(rest);
                while (auto f = decoder.next())
                    if (!c.handle(*f))
                        break;
            }
        }
    }
    ::shutdown(sv[0], SHUT_RDWR);
    // The shutdown above ends the client's read, so the join returns. The descriptors close after
    // that, while the client thread can no longer use them.
    client.join();
    ::close(sv[0]);
    ::close(sv[1]);
}

// Answers datagrams on one socket for all devices. The nonce from the request is sent back so a
// client can match answers to its question. Changing network settings takes two datagrams: one
// that asks for a challenge, and one that carries the change with a proof made from the account's
// key and that challenge.
void Emulator::Private::searchLoop()
{
    nameEmulatorThread("emu-search");
    while (!stopping) {
        pollfd p{udpFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[2048];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        // A datagram too short for header and nonce gets no answer, and neither does one whose
        // stated length differs from what arrived.
        if (n < kHeaderSize + kNonceSize)
            continue;
        const QByteArray dgram(buf, qsizetype(n));
        const auto h = decodeHeader(dgram.left(kHeaderSize), 1024);
        if (!h || h->length != uint32_t(n - kHeaderSize))
            continue;
        const QByteArray nonce = dgram.mid(kHeaderSize, kNonceSize);
        if (h->type == uint16_t(Msg::SearchProbe)) {
            // A probe is answered with one datagram per device, all from the same socket. The
            // record is copied under the lock and sent without it.
            for (auto &dev : devices) {
                DevSearchRecord rec;
                {
                    std::lock_guard lock(dev->mutex);
                    rec = dev->search;
                }
                FrameHeader out;
                out.type = uint16_t(Msg::SearchHit);
                const QByteArray frame = encodeFrame(out, nonce + QByteArray(reinterpret_cast<const char *>(rec.bytes), sizeof rec.bytes));
                ::sendto(udpFd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<sockaddr *>(&from), fromLen);
            }
        } else if (h->type == uint16_t(Msg::SetNetworkChallenge) && n == kHeaderSize + kNonceSize + nm::MacWidth) {
            const std::string mac = orvadex::rec::textAt(reinterpret_cast<const uint8_t *>(buf + kHeaderSize + kNonceSize), 0, nm::MacWidth);
            for (auto &dev : devices) {
                std::lock_guard lock(dev->mutex);
                if (orvadex::rec::textAt(dev->search.bytes, sr::Mac, sr::MacWidth) != mac)
                    continue;
                // Replaces a challenge that is still open, so just the newest one can be answered,
                // for 10 seconds.
                dev->netChallenge = randomBytes(nm::kChallengeSize);
                dev->netChallengeUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                // The answer carries the salt and iteration count, from which the client derives
                // the same key out of its password, so the verifier must exist by now even if
                // nobody has logged in.
                ensureVerifier(*dev);
                QByteArray iterations(4, '\0');
                putU32(reinterpret_cast<uint8_t *>(iterations.data()), dev->verifier.iterations);
                FrameHeader out;
                out.type = uint16_t(Msg::SetNetworkChallengeReply);
                // The salt is padded with zeros or cut to kSaltSize, so the reply has one length
                // and its parts sit at fixed places.
                const QByteArray frame = encodeFrame(out, nonce + dev->netChallenge + iterations
                                                              + dev->verifier.salt.leftJustified(kSaltSize, '\0', true));
                ::sendto(udpFd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<sockaddr *>(&from), fromLen);
                break;
            }
        } else if (h->type == uint16_t(Msg::SetNetwork)
                   && n == kHeaderSize + kNonceSize + qsizetype(sizeof(DevNetModifyRequest)) + nm::kProofSize) {
            DevNetModifyRequest rec;
            std::memcpy(rec.bytes, buf + kHeaderSize + kNonceSize, sizeof rec.bytes);
            const QByteArray body(reinterpret_cast<const char *>(rec.bytes), sizeof rec.bytes);
            const QByteArray proof(buf + kHeaderSize + kNonceSize + sizeof rec.bytes, nm::kProofSize);
            const std::string mac = orvadex::rec::textAt(rec.bytes, nm::Mac, nm::MacWidth);
            // Stands when no device has the MAC or when the proof does not hold: the client gets
            // the same answer in both cases.
            uint32_t status = StatusFailed;
            for (auto &dev : devices) {
                std::lock_guard lock(dev->mutex);
                if (orvadex::rec::textAt(dev->search.bytes, sr::Mac, sr::MacWidth) != mac)
                    continue;
                // One answer per challenge, in time, from someone who knows the account.
                const QByteArray challenge = dev->netChallenge;
                const bool fresh = !challenge.isEmpty() && std::chrono::steady_clock::now() < dev->netChallengeUntil;
                // Cleared before the proof is looked at, so a wrong answer uses the challenge up
                // as well and another try needs a new one.
                dev->netChallenge.clear();
                const QByteArray user = QByteArray::fromStdString(orvadex::rec::textAt(rec.bytes, nm::User, nm::UserWidth));
                const bool passwordOnWire = orvadex::rec::textAt(rec.bytes, nm::Password, nm::PasswordWidth).size() > 0;
                // The password must not be in the request, even if it is the right one: the proof
                // takes its place. It covers the whole body, so changed settings no longer fit it.
                if (!fresh || passwordOnWire || user != dev->user
                    || dev->verifier.key.isEmpty()
                    || !orvadex::proto::sameBytes(proof, orvadex::proto::netSettingsProof(dev->verifier.key, challenge, body)))
                    break;
                auto address = [&](int off) {
                    char text[INET_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET, rec.bytes + off, text, sizeof text);
                    return std::string(text);
                };
                // An address or netmask of 0 is refused after the proof has passed, which is why
                // the client learns this more exact reason.
                if (orvadex::rec::u32At(rec.bytes, nm::Address) == 0 || orvadex::rec::u32At(rec.bytes, nm::Netmask) == 0) {
                    status = StatusBadRequest;
                    break;
                }
                // The request has the addresses as four bytes, the search record as text, so they
                // are converted on the way. The change stays in memory: start() fills the address,
                // netmask and gateway anew.
                for (auto [off, width, field] : {std::tuple{sr::Address, sr::AddressWidth, nm::Address},
                                                {sr::Netmask, sr::NetmaskWidth, nm::Netmask},
                                                {sr::Gateway, sr::GatewayWidth, nm::Gateway},
                                                {sr::Address84, sr::Address84Width, nm::Address1},
                                                {sr::Address100, sr::Address100Width, nm::Address2}})
                    orvadex::rec::setTextAt(dev->search.bytes, off, width, address(field));
                // The media port stays: the emulated device keeps listening where it listens.
                const uint16_t webPort = uint16_t(rec.bytes[nm::WebPort] | (rec.bytes[nm::WebPort + 1] << 8));
                // The web port is read low byte first. Just what searches report changes; the
                // device goes on answering HTTP on its listening port.
                orvadex::rec::setU32At(dev->search.bytes, sr::WebPort, webPort);
                orvadex::rec::setU32At(dev->search.bytes, sr::Word156, orvadex::rec::u32At(rec.bytes, nm::ValueA));
                orvadex::rec::setU32At(dev->search.bytes, sr::Word160, orvadex::rec::u32At(rec.bytes, nm::ValueB));
                status = StatusOk;
                break;
            }
            FrameHeader out;
            out.type = uint16_t(Msg::SetNetworkResult);
            ByteWriter w;
            // The answer goes out even when no device was found, so the client does not have to
            // wait for a timeout.
            w.bytes(nonce).u32(status);
            const QByteArray frame = encodeFrame(out, w.data());
            ::sendto(udpFd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<sockaddr *>(&from), fromLen);
        }
    }
}

} // namespace orvadex::emu
