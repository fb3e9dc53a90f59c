#pragma once
// Device emulator: plays several devices of the first family on loopback ports so that the
// console and its tests can be tried end to end without hardware. Each device listens on its
// own TCP port; one UDP port answers LAN search for all of them.
#include "alarmpace.h"
#include "devicelog.h"
#include "emumedia.h"
#include "ftpupgrade.h"
#include "paramtypes.h"
#include "protocol/records.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <cstdint>
#include <memory>

namespace orvadex::emu {

enum class Fault {
    None,
    ShortDevInfo,     // the device-information answer is cut short
    OversizedDevInfo, // the device-information answer is longer than the record
    StallMidReply,    // the device stops answering in the middle of a reply
    MalformedFrame,   // the device answers with a frame of a foreign protocol
    RefuseRemoteTest, // remote commands are refused
    BadMessages,      // status messages with impossible item sizes and short payloads
    Silent,           // the device stops answering but keeps its connections open
    CorruptStream,    // live streams turn to damaged media frames after their first second
    LogCutShort,      // the log answer's header counts more entries than it carries
    LogOversized,     // the log answer is larger than an event may carry (over 1 MiB)
    LogLate,          // the log answer comes kLateLogAnswerMs after the query
    // The next download stops half-way through its first piece with status 208 (the device
    // cannot serve it any more); the fault is then used up and later downloads run.
    DownloadFailsMidFile,
};

constexpr int kLateLogAnswerMs = 1500;

// One alarm of a device's alarm round: a channel alarm (189, 191, 192) on or off, or an HDD
// state (213, with the state in place of "on").
struct ScriptedAlarm
{
    int code = 191;
    int channel = 0;
    int state = 1;
};

// What the status report says of one IP channel beyond its connection: the camera type (byte
// 38), the protocol (word at 40) and the function bits (word at 44; unset keeps the emulator's).
struct IpChannelStatus
{
    uint8_t devType = 0;
    uint32_t protocol = 0;
    std::optional<uint32_t> functions;
};

struct DeviceSpec
{
    QByteArray name;
    QByteArray typeText; // "DVR", "NVR", "IPC"
    QByteArray model;    // the model text it reports; empty: made of its type and channel count
    int kind = 0;        // bits 40..43 of the type word
    int channels = 4;
    int analogChannels = 4;
    bool maskAlarms = false;
    bool zeroChannel = false;
    bool factoryPassword = false; // the device asks for a password change (byte 173)
    bool oldTimeRecord = false;   // the device time (parameter 524) in the older 72-byte form
    int speedControl = 0;         // playback speed control (byte 282): 0 none, 1 one level, 2 levels 1 to 4
    QByteArray user;              // empty: the emulator's user
    QByteArray password;          // empty: the emulator's password
    QList<ScriptedAlarm> alarms;  // empty: motion, video loss, alarm input and HDD, on and off in turn
    DeviceProfile profile;        // device-information bytes set on top of the demo values
    QList<IpChannelStatus> ipStatus; // by IP channel, the first IP channel first
    // Analytics functions each channel offers (bit n = function n: perimeter, line crossing,
    // stationary object, pedestrian, face, crossing count), reported one byte per channel in the
    // status report (from byte 768; a camera's in the word at 340). Channels past the list offer
    // none, and the device refuses to switch a function on where it is not offered.
    QList<uint8_t> analytics;
};

struct PtzCall
{
    int command;
    int channel;
    QList<int> values;
};

struct Options
{
    QByteArray host = "127.0.0.1";
    // 0: every device picks a free port; else devices use port, port+1, ..., waiting a while for
    // one still taken (keptports.h), as a restart that keeps its ports does.
    uint16_t port = 0;
    int devices = 3;
    int searchPort = -1;     // -1: no LAN search; 0: a free port
    QByteArray user = "admin";
    QByteArray password = "admin123";
    QString stateDir;        // parameter records, password verifiers and device keys kept across restarts when set
    int alarmIntervalMs = 5000;
    // Paced: each device one alarm a period, spread over the devices, in place of the rounds
    // every alarmIntervalMs (which tests of alarm handling need).
    AlarmPace alarmPace;
    int maxSessions = 16;
    int rebootMs = 1500;     // how long a rebooting device stays away
    int jsonDevices = 0;         // devices of the second (JSON-command) family, after the others
    int jsonDiscoveryPort = -1;  // -1: no discovery answers; 0: a free port; else that port (7971)
    // PBKDF2 iterations of the password verifiers: the least count the SDK accepts, so that test
    // runs under sanitizers stay quick (a real device states its own count).
    uint32_t kdfIterations = 10000;
    // Streams show the cheap test pattern instead of camera-like pictures (texture, motion,
    // sensor noise at a camera's bit rate).
    bool testPattern = false;
};

// Device list from a JSON file: {"devices": [{"profile", "name", "type", "model", "kind", "channels",
// "analogChannels", "maskAlarms", "zeroChannel", "factoryPassword", "oldTimeRecord", "user",
// "password",
// "alarms": [{"code", "channel", "state"}]}]}.
// Missing fields take the values of the named profile, else the demo values of that position.
// False with a message on bad input.
bool loadDeviceSpecs(const QString &path, QList<DeviceSpec> *specs, QString *error);

class JsonDevices;

class Emulator
{
public:
    explicit Emulator(Options options);
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    bool start(QString *error);
    void stop();

    int deviceCount() const;
    uint16_t port(int device) const;
    uint16_t searchPort() const;
    DeviceSpec spec(int device) const;
    // The demo kinds: device i gets a DVR, NVR or IPC in turn.
    static DeviceSpec demoSpec(int index);
    void setSpec(int device, const DeviceSpec &spec); // before start
    bool rebooting(int device) const;

    void setFault(int device, Fault fault);
    // A fault of one parameter type: queries and writes fail, or queries deliver fewer records.
    void setParamFault(int device, int type, ParamFault fault);
    // How long a stalled reply (StallMidReply) or a late parameter answer (ParamFault::Late)
    // holds, kLateParamAnswerMs unless set: a test makes it long so a wait for it stands out.
    void setFaultHoldMs(int ms);
    // What a device holds of a parameter type, as if its firmware had put it there (no check).
    void setParamRecords(int device, int type, const QByteArray &header, const QList<QByteArray> &items);
    // The cameras a recorder finds on its network (336-byte records answering query 310).
    void setFoundCameras(int device, const QList<QByteArray> &cameras);
    // The answer of a remote command (its number): a result code and a text. Commands without
    // one keep their usual answers. A delay holds the answer back (the session waits too).
    void setCommandReply(int device, int command, int code, const QByteArray &text, int delayMs = 0);
    void clearCommandReply(int device, int command);
    // Answers that come later (cloud, e-mail, DDNS and FTP tests) wait while held, whatever
    // their delay, and go out once released; laterAnswersSent counts those sent.
    void holdLaterAnswers(int device, bool hold);
    int laterAnswersSent(int device) const;
    // The cloud service's upgrade (command 337): the status a check answers (2 an upgrade is
    // offered, 3 none, 4 the check failed; by default 2 until an upgrade was done, then 3) and
    // the status an upgrade answers (6 done, the default, or 7 failed), after the delay.
    void setCloudUpgrade(int device, int checkStatus, int upgradeStatus, int delayMs = 0);
    void dropConnections(int device);             // the network goes away under the sessions
    // Switched off: sessions drop and new connections close at once until it is back. The
    // ports stay bound, so nothing else can take them meanwhile.
    void setAway(int device, bool away);
    void pushMessage(int device, int code, const QByteArray &data); // to every logged-in session
    // What a device saw, oldest first: the newest 1000 of each kind.
    QList<PtzCall> ptzCalls(int device) const;
    int sessionCount(int device) const;
    // Threads the emulator holds: its listeners' and one for each connection still open (a
    // connection's ends with it). The JSON family's devices count their own.
    int threadCount() const;
    // The fingerprint of the device's TLS certificate; replaceCertificate gives the device a
    // new key pair, as after a factory reset (kept in the state folder when there is one).
    QByteArray certificateFingerprint(int device) const;
    void replaceCertificate(int device);
    QList<int> simpleCommands(int device) const;  // message codes of the simple commands seen
    QList<int> playControls(int device) const;    // speed-control levels asked of playback streams
    // The device's own log, oldest first, as its log queries answer from it; setDeviceLog
    // replaces it (kept in the state folder when there is one).
    QList<DeviceLogEntry> deviceLog(int device) const;
    void setDeviceLog(int device, const QList<DeviceLogEntry> &entries);
    DevSearchRecord searchRecord(int device) const;
    ZKDeviceInfo deviceInfo(int device) const;
    QByteArray firmwareReceived(int device) const;
    // The data of the last remote command of that number (format, IP-channel reboot, ...).
    QByteArray commandData(int device, int command) const;
    // Kind and IP-camera mask of the last firmware upgrade started (-1: none).
    QPair<int, uint32_t> lastUpgradeStart(int device) const;
    // The FTP firmware upgrade a device offers (a null offer: none). The device information
    // tells the support at login, so set it before the console logs in.
    void setFtpUpgrade(int device, const FtpUpgradeOffer &offer);
    int ftpUpgradeStarts(int device) const;          // command 320 received
    bool ftpUpgrading(int device) const;
    QByteArray ftpFirmwareInstalled(int device) const; // empty until an upgrade succeeded
    // The HTTP device-information action (Digest with the device's credentials): replaces the
    // answer to an authenticated request (status 0 restores the device's own answer), and
    // counts the requests seen.
    void setDeviceInfoAnswer(int device, int status, const QByteArray &body);
    int deviceInfoRequests(int device) const;
    // The parameter record a device answers now (its first record): what was written, or its
    // default.
    QByteArray paramRecord(int device, int type) const;
    // The device clock (parameter 524): runs on from the time last written, else the host's.
    QDateTime deviceClock(int device) const;
    // Every record of a type as the device holds it now, and how many writes of a table type
    // (or of the clock) reached the device since it started.
    ParamRecords paramRecords(int device, int type) const;
    // What the device draws over a channel's pictures besides the name, from its settings now.
    TimeOverlay timeOverlay(int device, int channel) const;
    int paramWrites(int device, int type) const;

    // Feeds raw client bytes to one emulated device, inside a TLS session, and throws the
    // answers away: with a first byte below 128 the bytes go through the login path of a fresh
    // session, otherwise the rest is read as frames of a logged-in session. For robustness
    // tests and fuzzing.
    static void serveBytes(const QByteArray &input);

    // The devices of the second family (null when none were asked for).
    JsonDevices *jsonDevices() const;

    struct Private; // opaque; public so that the connection handlers can reach it

private:
    std::unique_ptr<Private> d;
};

} // namespace orvadex::emu
