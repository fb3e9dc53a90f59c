/*
 * Emulates recorders that speak JSON commands over framed TLS links, for a console or a test to
 * talk to. JsonDevices::start opens a listening socket per device and, if wanted, one shared
 * discovery socket; each accepted connection gets its own thread and Session. A session shakes
 * hands, logs the client in, then alternates between reading one frame (handle, commandAnswer) and
 * sending what is due (pump). Sessions and test calls meet in the JsonDevice, whose mutex guards
 * what they share. Stopping sets a flag that the loops look at and joins the threads before the
 * sockets are closed.
 */
#include "jsondevice.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "emumedia.h"
#include "keptports.h"
#include "servingthreads.h"

#include "json/jsonwire.h"
#include "media/mediaframe.h"
#include "protocol/bytes.h"
#include "protocol/login.h"
#include "protocol/socketio.h"
#include "protocol/tlslink.h"
#include "protocol/wire.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvadex::emu {

using namespace orvadex::proto;
using Clock = std::chrono::steady_clock;

namespace {

// A client names a base stream id, a multiple of 64, and channel c streams on base + c: base 128
// and channel 3 give id 131.
constexpr uint32_t kStreamIdStep = 64;
// Channel sets travel as 32-bit masks, so 32 channels are the most that bits and shifts can name.
constexpr int kMaxChannels = 32;
constexpr int kDownloadBatch = 50;
constexpr int kMaxSearchEntries = 1500;
// The firmware version the devices give in their discovery answer.
constexpr char kJsonDeviceVersion[] = "RM2.4.0 build 20260101";
// Kept for tests to read, the newest only.
constexpr size_t kMaxJsonPushed = 1000;
constexpr int kMaxJsonCommands = 1000;

struct Colour
{
    // Picture values of one channel. SETVIDEOPARAM clamps what it stores to 0-255.
    uint32_t chroma = 30, bright = 33, contrast = 30, satura = 29;
};

} // namespace

// One emulated device, shared by its accept thread, its sessions, the discovery thread and test
// calls. Index, channels and name are settled in the constructor and read without the mutex; the
// message lists, colours, counters, switches and verifier are used under it.
struct JsonDevice
{
    int index = 0;
    uint16_t port = 0;
    int listenFd = -1;
    int channels = 4;
    QByteArray name;
    mutable std::mutex mutex;
    QByteArray announced;
    QList<QByteArray> commands;
    std::vector<Colour> colours;
    // Messages for every session, the newest kMaxJsonPushed; pushedBase counts those dropped.
    std::deque<std::string> pushed;
    // Messages are numbered from the first one pushed: pushed[i] has number pushedBase + i, so a
    // session's position stays right when old ones are dropped.
    size_t pushedBase = 0;
    int sessions = 0;
    // Counts connections that got through the TLS handshake, whether or not the login then
    // succeeds.
    int loginAttempts = 0;
    bool malformed = false;
    bool silent = false;
    DeviceIdentity identity;
    Verifier verifier; // made from the configured password at the first login
    // No command of this family sets it: the streams' clock, which its live streams follow.
    DeviceClock clock;
};

// The threads hold plain pointers to this object and to its devices, so both must outlive joinAll,
// and the device list must not change while threads run.
struct JsonDevices::Private
{
    JsonDeviceOptions options;
    std::vector<std::unique_ptr<JsonDevice>> devices;
    std::atomic<bool> stopping{false};
    ServingThreads threads;
    int udpFd = -1;
    uint16_t udpPort = 0;

    void acceptLoop(JsonDevice *dev);
    void serve(JsonDevice *dev, int fd);
    void discoveryLoop();
};

// With a state directory the certificate and key are tied to files there. Without one they are
// kept per stem for the life of the process, so devices with the same stem share an identity and a
// restarted emulator shows the same certificate.
DeviceIdentity emulatorIdentity(const QString &stateDir, const QString &stem, const QByteArray &name, QString *error)
{
    if (!stateDir.isEmpty()) {
        const QDir dir(stateDir);
        return loadOrMakeDeviceIdentity(dir.filePath(stem + QStringLiteral(".crt")), dir.filePath(stem + QStringLiteral(".key")),
                                        name, error);
    }
    static std::mutex mutex;
    static std::map<QString, DeviceIdentity> made;
    std::lock_guard lock(mutex);
    DeviceIdentity &id = made[stem];
    if (id.isNull())
        id = makeDeviceIdentity(name);
    return id;
}

// With a two-digit channel and 14-digit times the name has 37 characters: 5 for "ch03_", 14, 1, 14
// and 3 for ".rf". DOWNLOADVIDEO checks for that length.
std::string jsonRecordingName(int channel, int64_t startUtc, int64_t endUtc)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "ch%02d_%s_%s.rf", channel, json::timeText(startUtc).c_str(),
                  json::timeText(endUtc).c_str());
    return buf;
}

namespace {

// The recordings of one channel that overlap [from, to], as (start, end, type).
struct Recording
{
    int64_t start, end;
    int type;
};

// Recordings are not stored but computed: each hour has two, back to back from the full hour, of
// types 0 and 1. The same range therefore gives the same list, and a download can check a name
// without a lookup.
std::vector<Recording> recordings(int64_t from, int64_t to)
{
    std::vector<Recording> out;
    if (to < from)
        return out;
    // Starts at the full hour at or before the range, so a recording already running at its start
    // is found. The cap ends the walk on long ranges.
    for (int64_t hour = from - from % 3600; hour <= to && int(out.size()) < kMaxSearchEntries; hour += 3600) {
        for (int k = 0; k < 2; ++k) {
            const int64_t s = hour + k * JsonDevices::kRecordingSeconds;
            const int64_t e = s + JsonDevices::kRecordingSeconds;
            // Both ends count: a recording that ends exactly at the start of the range is still
            // listed.
            if (e >= from && s <= to)
                out.push_back({s, e, k});
        }
    }
    return out;
}

// One session of a device: JSON commands in, answers, device messages and media out.
class Session
{
public:
    Session(int fd, JsonDevice *dev, const JsonDeviceOptions &options) : m_fd(fd), m_dev(dev), m_options(options), m_live(&dev->clock) {}
    bool accept(int timeoutMs)
    {
        DeviceIdentity id;
        {
            // The identity is copied under the lock, so replaceCertificate affects later
            // handshakes and not one that has already begun.
            std::lock_guard lock(m_dev->mutex);
            id = m_dev->identity;
        }
        QString error;
        m_link = TlsLink::server(m_fd, id, &error);
        return m_link && m_link->handshake(timeoutMs, &error);
    }
    void run(const std::atomic<bool> &stopping);

private:
    bool login(FrameReader &reader);
    bool send(Msg type, uint8_t flags, uint32_t requestId, uint32_t stream, const QByteArray &payload)
    {
        FrameHeader h;
        h.type = uint16_t(type);
        h.flags = flags;
        h.requestId = requestId;
        h.stream = stream;
        return m_link->send(encodeFrame(h, payload), 5000);
    }
    // The request id goes back unchanged so that the client can match the answer. Without a
    // response argument, RESPONSE is an empty object.
    bool answer(uint32_t requestId, int result, const Json::Value &response = Json::Value(Json::objectValue))
    {
        Json::Value v(Json::objectValue);
        v["RESULT"] = result;
        v["RESPONSE"] = response;
        return send(Msg::JsonCommand, FlagReply, requestId, 0, QByteArray::fromStdString(json::write(v)));
    }
    bool handle(const Frame &f);
    Json::Value commandAnswer(const std::string &key, const Json::Value &p, int *result);
    void stopStreams(uint32_t base);
    bool pump();

    int m_fd;
    JsonDevice *m_dev;
    const JsonDeviceOptions &m_options;
    std::unique_ptr<TlsLink> m_link;
    size_t m_pushedSeen = 0;
    LiveStreams m_live;
    // Pacing of one playback stream. An ended entry stays in the map, so that a seek can start it
    // again.
    struct Play
    {
        Clock::time_point due;
        bool ended = false;
    };
    PlaybackStreams m_playback;
    std::map<uint32_t, Play> m_plays;
    // Frames of one recording still to be sent, prepared in full before the command is answered.
    struct Download
    {
        std::deque<QByteArray> frames;
    };
    std::map<uint32_t, Download> m_downloads;
};

bool Session::login(FrameReader &reader)
{
    Hello hello;
    auto lookup = [this](const QByteArray &user) -> std::optional<Verifier> {
        if (user != m_options.user)
            return std::nullopt;
        std::lock_guard lock(m_dev->mutex);
        // The verifier is made once per device and then reused, so the key derivation with its
        // iterations is not repeated at each login. The lock keeps two first logins from making it
        // twice.
        if (m_dev->verifier.key.isEmpty())
            m_dev->verifier = makeVerifier(m_options.password, m_options.kdfIterations);
        return m_dev->verifier;
    };
    return deviceLogin(*m_link, reader, 5000, lookup, {}, &hello, m_options.kdfIterations) == LoginOk;
}

// Clears the whole block of 64 ids in all four places, as the stop commands name a base and not
// what kind of stream runs there.
void Session::stopStreams(uint32_t base)
{
    for (uint32_t id = base; id < base + kStreamIdStep; ++id) {
        m_live.stop(id);
        m_playback.stop(id);
        m_plays.erase(id);
        m_downloads.erase(id);
    }
}

// Runs one command and returns its RESPONSE part, with *result as RESULT. The codes used here are
// 0 for done, 1 when media can't be started, 2 for an unknown command, 3 for bad parameters and 4
// for a recording that does not exist.
Json::Value Session::commandAnswer(const std::string &key, const Json::Value &p, int *result)
{
    Json::Value r(Json::objectValue);
    *result = 0;
    const int channels = m_dev->channels;
    // 4 channels give 0xF. The case of 32 stands apart because shifting a 32-bit value by 32 is
    // undefined.
    const uint32_t allChannels = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
    auto refuse = [&](int code) {
        *result = code;
        return Json::Value(Json::objectValue);
    };
    if (key == "GETCHANNELINFO") {
        r["COUNT"] = channels;
    } else if (key == "GETVIDEOPARAM") {
        std::lock_guard lock(m_dev->mutex);
        r["COUNT"] = Json::UInt(channels);
        for (int c = 0; c < channels; ++c) {
            r["CHORMA"][c] = m_dev->colours[size_t(c)].chroma;
            r["BRIGHT"][c] = m_dev->colours[size_t(c)].bright;
            r["CONTRAST"][c] = m_dev->colours[size_t(c)].contrast;
            r["SATURA"][c] = m_dev->colours[size_t(c)].satura;
        }
    } else if (key == "SETVIDEOPARAM") {
        const uint32_t mask = json::uintOf(p, "CHANNEL");
        // A mask that names a channel the device lacks is refused before anything changes: with 4
        // channels, 0x11 fails because of bit 4.
        if (mask == 0 || (mask & ~allChannels))
            return refuse(3);
        std::lock_guard lock(m_dev->mutex);
        for (int c = 0; c < channels; ++c) {
            if (!(mask & (1u << c)))
                continue;
            // The arrays are indexed by channel number, not by position in the mask: mask 0x5
            // takes entries 0 and 2. A missing or non-integer entry keeps the old value, and 300
            // is stored as 255.
            auto take = [&](const char *name, uint32_t &field) {
                const Json::Value &a = p[name];
                if (a.isArray() && a.size() > Json::ArrayIndex(c) && a[c].isInt())
                    field = uint32_t(std::clamp(a[c].asInt(), 0, 255));
            };
            take("CHORMA", m_dev->colours[size_t(c)].chroma);
            take("BRIGHT", m_dev->colours[size_t(c)].bright);
            take("CONTRAST", m_dev->colours[size_t(c)].contrast);
            take("SATURA", m_dev->colours[size_t(c)].satura);
        }
    } else if (key == "CONTROLPTZ") {
        // CHANNEL is a plain number here, not a mask. The movement itself is just acknowledged.
        if (json::uintOf(p, "CHANNEL") >= uint32_t(channels))
            return refuse(3);
    } else if (key == "SEARCHMONTH") {
        const uint32_t year = json::uintOf(p, "YEAR"), month = json::uintOf(p, "MONTH");
        if (year < 1970 || year > 2100 || month < 1 || month > 12)
            return refuse(3);
        r["COUNT"] = 0;
        // Set up front so that a search matching no channel answers an empty array.
        r["CALENDER"] = Json::Value(Json::arrayValue);
        if (json::uintOf(p, "CHANNEL") & allChannels) {
            static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            int n = days[month - 1];
            // Gregorian leap years: 2000 and 2024 have 29 days in February, 2100 has 28.
            if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
                n = 29;
            for (int d = 1; d <= n; ++d) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%04u%02u%02d", year, month, d);
                r["CALENDER"].append(buf);
            }
            r["COUNT"] = n;
        }
    } else if (key == "SEARCHDAY") {
        int64_t from = 0, to = 0;
        if (!json::parseTimeText(json::stringOf(p, "STARTTIME"), &from)
            || !json::parseTimeText(json::stringOf(p, "ENDTIME"), &to) || to < from || to - from > 62 * 86400)
            return refuse(3);
        const uint32_t mask = json::uintOf(p, "CHANNEL");
        r["COUNT"] = 0;
        int n = 0;
        for (int c = 0; c < channels; ++c) {
            if (!(mask & (1u << c)))
                continue;
            for (const Recording &rec : recordings(from, to)) {
                // The cap holds for the whole answer, not per channel, so with a long range the
                // first channels can use it up and later ones list nothing.
                if (n >= kMaxSearchEntries)
                    break;
                r["STARTTIME"][n] = json::timeText(rec.start);
                r["ENDTIME"][n] = json::timeText(rec.end);
                r["TYPE"][n] = rec.type;
                r["FILENAME"][n] = jsonRecordingName(c, rec.start, rec.end);
                ++n;
            }
        }
        r["COUNT"] = n;
    } else if (key == "GETDEVTIME") {
        // The device's own clock, as its pictures are stamped.
        r["TIME"] = json::timeText(m_dev->clock.nowUs() / 1000000);
    } else if (key == "CAPTUREPIC") {
        const uint32_t c = json::uintOf(p, "CHANNEL");
        if (c >= uint32_t(channels))
            return refuse(3);
        r["PICTURE"] = capturePicture(m_dev->name, int(c)).toBase64().toStdString();
    } else if (key == "TALKSTART" || key == "TALKSTOP") {
        // The device has no loudspeaker of its own in the emulator; it only acknowledges.
    } else if (key == "REALPLAY") {
        const uint32_t base = json::uintOf(p, "STREAMID");
        const uint32_t c = json::uintOf(p, "CHANNEL");
        const int code = json::intOf(p, "STREAMTYPE");
        // Base 0 and bases off the 64 grid are refused, since channel ids of two bases would
        // otherwise overlap. CHANNEL is a single number here.
        if (base == 0 || base % kStreamIdStep || c >= uint32_t(channels))
            return refuse(3);
        QString error;
        auto loop = mediaLoop(m_dev->name, int(c), code, &error);
        if (!loop)
            return refuse(3);
        m_live.start(base + c, std::move(loop));
    } else if (key == "REMOTEPLAY") {
        const uint32_t base = json::uintOf(p, "STREAMID");
        const uint32_t mask = json::uintOf(p, "CHANNEL");
        int64_t from = 0;
        if (base == 0 || base % kStreamIdStep || mask == 0 || (mask & ~allChannels)
            || !json::parseTimeText(json::stringOf(p, "STARTTIME"), &from))
            return refuse(3);
        // Playback runs to the next midnight UTC: a start at second 90000 (day 2, 01:00) ends at
        // 172800. The streams take microseconds, hence the factor below.
        const int64_t endOfDay = from - from % 86400 + 86400;
        for (int c = 0; c < channels; ++c) {
            if (!(mask & (1u << c)))
                continue;
            QString error;
            auto loop = mediaLoop(m_dev->name, c, StreamSub, &error);
            if (!loop || !m_playback.start(base + uint32_t(c), loop, from * 1000000, endOfDay * 1000000))
                return refuse(1);
            // Due at once; pump moves the time on with each frame.
            m_plays[base + uint32_t(c)] = Play{Clock::now()};
        }
    } else if (key == "REMOTEPLAYSEEK") {
        const uint32_t base = json::uintOf(p, "STREAMID");
        int64_t t = 0;
        if (!json::parseTimeText(json::stringOf(p, "STARTTIME"), &t))
            return refuse(3);
        // A seek moves all playing channels of the base to the same time. The fresh Play entry
        // drops the old due time and the ended mark.
        for (uint32_t id = base; id < base + kStreamIdStep; ++id) {
            if (!m_playback.has(id))
                continue;
            m_playback.reposition(id, t * 1000000);
            m_playback.replay(id);
            m_plays[id] = Play{Clock::now()};
        }
    } else if (key == "REALPLAYSTOP" || key == "REMOTEPLAYSTOP" || key == "STOPCOMMAND") {
        stopStreams(json::uintOf(p, "STREAMID"));
    } else if (key == "DOWNLOADVIDEO") {
        const uint32_t base = json::uintOf(p, "STREAMID");
        const std::string name = json::stringOf(p, "DEVFILENAME");
        int c = -1;
        // Room for 14 digits and the closing zero, which matches the width given to sscanf.
        char s[15] = {}, e[15] = {};
        int64_t from = 0, to = 0;
        // sscanf counts three fields even when the text after the last one differs from ".rf", so
        // the name is built again from the parsed values and compared. The remaining tests accept
        // just the start times and the length that recordings() produces.
        if (base == 0 || base % kStreamIdStep || name.size() != 37
            || std::sscanf(name.c_str(), "ch%2d_%14[0-9]_%14[0-9].rf", &c, s, e) != 3 || c < 0 || c >= channels
            || !json::parseTimeText(s, &from) || !json::parseTimeText(e, &to) || jsonRecordingName(c, from, to) != name
            || from % 3600 % JsonDevices::kRecordingSeconds != 0 || from % 3600 >= 2 * JsonDevices::kRecordingSeconds
            || to - from != JsonDevices::kRecordingSeconds)
            return refuse(4); // no such file
        QString error;
        auto loop = mediaLoop(m_dev->name, c, StreamSub, &error);
        PlaybackStreams all;
        if (!loop || !all.start(1, loop, from * 1000000, to * 1000000))
            return refuse(1);
        Download d;
        uint64_t total = 0;
        // Reads the recording out of a local playback object, up to 500 frames at a time, so that
        // the total size is known before the answer goes out.
        for (;;) {
            auto frames = all.batch(1, 500);
            if (frames.empty())
                break;
            for (auto &f : frames) {
                media::FrameHeader h;
                // An end frame or one whose header does not parse is sent all the same but left
                // out of TOTALSIZE.
                if (media::parseHeader(reinterpret_cast<const uint8_t *>(f.constData()), size_t(f.size()), h)
                        == media::ParseStatus::Ok
                    && h.kind != media::StreamKind::End)
                    total += uint64_t(f.size());
                d.frames.push_back(std::move(f));
            }
            if (all.ended(1))
                break;
        }
        // Kept under the base id itself, without adding the channel. A new download on the same
        // base replaces what was left of the old one.
        m_downloads[base] = std::move(d);
        r["TOTALSIZE"] = Json::UInt64(total);
    } else {
        return refuse(2); // not a command of this device
    }
    return r;
}

// Returns false when the link can no longer send, which ends the session. A refused command or
// unreadable JSON still gets an answer and the session goes on.
bool Session::handle(const Frame &f)
{
    if (f.type() == Msg::Keepalive)
        return send(Msg::Keepalive, FlagReply, f.header.requestId, 0, {});
    if (f.type() != Msg::JsonCommand)
        return true; // nothing else is spoken by this family
    {
        std::lock_guard lock(m_dev->mutex);
        // The newest only: a device serving for days keeps no more than a test looks at.
        if (m_dev->commands.size() >= kMaxJsonCommands)
            m_dev->commands.removeFirst();
        m_dev->commands << f.payload;
    }
    Json::Value message;
    if (!json::parse(f.payload.constData(), size_t(f.payload.size()), &message))
        return answer(f.header.requestId, 3);
    int result = 0;
    const Json::Value response = commandAnswer(json::stringOf(message, "KEY"), message["PARAM"], &result);
    bool malformed;
    {
        std::lock_guard lock(m_dev->mutex);
        malformed = m_dev->malformed;
    }
    // The command has already taken effect at this point; just its answer is replaced by JSON that
    // breaks off in the middle.
    if (malformed)
        return send(Msg::JsonCommand, FlagReply, f.header.requestId, 0, "{\"RESULT\":0,\"RESPONSE\":{\"COUNT\":");
    return answer(f.header.requestId, result, response);
}

// Sends what is due: device messages, live frames, paced playback frames, download batches.
bool Session::pump()
{
    // Messages are copied out under the lock and sent after it is released, as a send may wait up
    // to 5 seconds and would hold up other sessions and test calls.
    std::vector<std::string> pending;
    {
        std::lock_guard lock(m_dev->mutex);
        const size_t total = m_dev->pushedBase + m_dev->pushed.size();
        // With 5 messages dropped and 1000 kept, total is 1005; a session that has seen 1003 sends
        // entries 998 and 999. One that fell behind the dropped ones starts at the oldest still
        // kept.
        for (size_t i = std::max(m_pushedSeen, m_dev->pushedBase); i < total; ++i)
            pending.push_back(m_dev->pushed[i - m_dev->pushedBase]);
        m_pushedSeen = total;
    }
    for (const auto &p : pending)
        if (!send(Msg::JsonCommand, 0, 0, 0, QByteArray::fromStdString(p)))
            return false;
    for (auto &due : m_live.takeDue())
        if (!send(Msg::StreamData, 0, 0, due.id, due.frame))
            return false;
    const auto now = Clock::now();
    for (auto it = m_plays.begin(); it != m_plays.end();) {
        if (it->second.ended || now < it->second.due) {
            ++it;
            continue;
        }
        for (const auto &frame : m_playback.batch(it->first, 1))
            if (!send(Msg::StreamData, 0, 0, it->first, frame))
                return false;
        // 25 frames a second. Counting from the due time and not from now lets a late stream catch
        // up, one frame per pass.
        it->second.due += std::chrono::milliseconds(40);
        if (m_playback.ended(it->first))
            it->second.ended = true;
        ++it;
    }
    for (auto it = m_downloads.begin(); it != m_downloads.end();) {
        // At most 50 frames per download and pass, so that commands, live pictures and messages
        // get their turn during a long download.
        for (int i = 0; i < kDownloadBatch && !it->second.frames.empty(); ++i) {
            if (!send(Msg::StreamData, 0, 0, it->first, it->second.frames.front()))
                return false;
            it->second.frames.pop_front();
        }
        if (it->second.frames.empty())
            it = m_downloads.erase(it);
        else
            ++it;
    }
    return true;
}

void Session::run(const std::atomic<bool> &stopping)
{
    // Taken before the login answer goes out: a message pushed once the client sees itself
    // logged in must reach this session.
    {
        std::lock_guard lock(m_dev->mutex);
        m_pushedSeen = m_dev->pushedBase + m_dev->pushed.size();
    }
    {
        std::lock_guard lock(m_dev->mutex);
        if (m_dev->silent)
            return; // answers nobody, not even a login
    }
    // A client that does not finish the TLS handshake within 5 seconds is dropped and not counted
    // as a login attempt.
    if (!accept(5000))
        return;
    {
        std::lock_guard lock(m_dev->mutex);
        m_dev->loginAttempts++;
    }
    FrameReader reader;
    if (!login(reader))
        return;
    {
        std::lock_guard lock(m_dev->mutex);
        // Counted after a successful login. Every way out of the loop below leads to the decrement
        // at the end, so the count must not be bypassed by a return inside it.
        m_dev->sessions++;
    }
    while (!stopping) {
        // The read timeout sets the pace of the loop: 20 ms at most, 10 while a playback is known,
        // and none while download frames wait.
        int wait = m_live.msUntilDue(20);
        if (!m_plays.empty())
            wait = std::min(wait, 10);
        if (!m_downloads.empty())
            wait = 0;
        Frame f;
        const auto rc = reader.read(*m_link, wait, &f);
        if (rc == FrameReader::Result::Closed || rc == FrameReader::Result::Malformed)
            break;
        bool silent;
        {
            std::lock_guard lock(m_dev->mutex);
            silent = m_dev->silent;
        }
        if (rc == FrameReader::Result::Frame) {
            if (!silent && !handle(f))
                break;
        }
        // A device silenced during a session keeps the link open and still reads, so it notices a
        // closed connection, but it drops the frames and sends nothing.
        if (silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (!pump())
            break;
    }
    std::lock_guard lock(m_dev->mutex);
    m_dev->sessions--;
}

} // namespace

void JsonDevices::Private::acceptLoop(JsonDevice *dev)
{
    nameEmulatorThread("emu-accept");
    while (!stopping) {
        threads.reap();
        // Waits 100 ms at most, so the loop soon sees stopping and clears away finished session
        // threads even when nobody connects.
        pollfd p{dev->listenFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(dev->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Small answers go out at once and do not wait to be joined with later data.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        threads.start([this, dev, fd] { serve(dev, fd); });
    }
}

void JsonDevices::Private::serve(JsonDevice *dev, int fd)
{
    nameEmulatorThread("emu-serve");
    Session s(fd, dev, options);
    s.run(stopping);
    closeSocket(fd);
}

void JsonDevices::Private::discoveryLoop()
{
    nameEmulatorThread("emu-discovery");
    const std::string &probe = json::discoveryProbe();
    while (!stopping) {
        pollfd p{udpFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        // Only the exact probe is answered.
        if (n != ssize_t(probe.size()) || std::memcmp(buf, probe.data(), probe.size()) != 0)
            continue;
        // One probe brings one datagram per device, all from the shared socket; clients tell the
        // devices apart by address, port and MAC.
        for (auto &dev : devices) {
            Json::Value v(Json::objectValue);
            v["MAGIC"] = "RM_475A4AA5";
            v["MODULE"] = "DISCOVERY";
            v["OPERATION"]["NAME"] = "PROBE";
            v["OPERATION"]["TYPE"] = "RESPONSE";
            Json::Value &r = v["RESPONSE"];
            {
                std::lock_guard lock(dev->mutex);
                r["ETHERNET"]["ADDRESS"] = dev->announced.toStdString();
            }
            r["ETHERNET"]["NETMASK"] = "255.255.255.0";
            r["ETHERNET"]["GATEWAY"] = "127.0.0.254";
            char mac[32];
            // The index fills the last two bytes: device 258 gets 02:52:4D:00:01:02.
            std::snprintf(mac, sizeof mac, "02:52:4D:00:%02X:%02X", (dev->index >> 8) & 0xFF, dev->index & 0xFF);
            r["ETHERNET"]["MAC"] = mac;
            r["MEDIAPORT"] = dev->port;
            r["WEBPORT"] = 80;
            r["DEVICENAME"] = dev->name.toStdString();
            r["SOFTWAREVERSION"] = kJsonDeviceVersion;
            r["VIDEOCHANEL"] = dev->channels;
            const std::string text = json::write(v);
            ::sendto(udpFd, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    }
}

// Makes the devices without opening anything; the accessors for count and channels work before
// start. The list stays as built here.
JsonDevices::JsonDevices(JsonDeviceOptions options) : d(std::make_unique<Private>())
{
    d->options = std::move(options);
    for (int i = 0; i < std::max(0, d->options.devices); ++i) {
        auto dev = std::make_unique<JsonDevice>();
        dev->index = i;
        dev->channels = std::clamp(d->options.channels, 1, kMaxChannels);
        dev->name = "RM-DVR-" + QByteArray::number(i + 1);
        dev->colours.resize(size_t(dev->channels));
        d->devices.push_back(std::move(dev));
    }
}

JsonDevices::~JsonDevices()
{
    stop();
}

bool JsonDevices::start(QString *error)
{
    d->stopping = false;
    // The wildcard address is no use to a client, so the loopback address is announced in its
    // place.
    const QByteArray host = d->options.host == "0.0.0.0" ? QByteArray("127.0.0.1") : d->options.host;
    for (auto &dev : d->devices) {
        // A configured port is that of the first device and the others follow it: 9000 gives 9002
        // for index 2. With 0 no particular port is asked for.
        const uint16_t want = d->options.port ? uint16_t(d->options.port + dev->index) : 0;
        dev->listenFd = listenTcpKeepingPort(d->options.host, want, &dev->port, error);
        if (dev->listenFd < 0) {
            stop();
            return false;
        }
        // Identity and announced address are set once and survive stop and start, so a restarted
        // device looks the same to its clients.
        if (dev->identity.isNull()) {
            dev->identity = emulatorIdentity(d->options.stateDir, QStringLiteral("json-device-%1").arg(dev->index), dev->name, error);
            if (dev->identity.isNull()) {
                stop();
                return false;
            }
        }
        std::lock_guard lock(dev->mutex);
        if (dev->announced.isEmpty())
            dev->announced = host;
    }
    // A negative port turns discovery off.
    if (d->options.discoveryPort >= 0) {
        d->udpFd = bindUdpKeepingPort(d->options.host, uint16_t(d->options.discoveryPort), &d->udpPort, error);
        if (d->udpFd < 0) {
            stop();
            return false;
        }
    }
    // Threads start after all sockets are open, so a failure above has no running thread to wait
    // for.
    for (auto &dev : d->devices)
        d->threads.start([p = d.get(), dev = dev.get()] { p->acceptLoop(dev); });
    if (d->udpFd >= 0)
        d->threads.start([p = d.get()] { p->discoveryLoop(); });
    return true;
}

void JsonDevices::stop()
{
    // The order matters: the loops use the descriptors until they see the flag, so these are
    // closed after the join. Otherwise a thread could poll a number already given to another file.
    d->stopping = true;
    d->threads.joinAll();
    for (auto &dev : d->devices)
        closeSocket(dev->listenFd);
    closeSocket(d->udpFd);
}

int JsonDevices::threadCount() const { return d->threads.count(); }
int JsonDevices::deviceCount() const { return int(d->devices.size()); }
// at() throws for an index out of range; a negative one turns into a huge size_t and is caught as
// well.
uint16_t JsonDevices::port(int device) const { return d->devices.at(size_t(device))->port; }
uint16_t JsonDevices::discoveryPort() const { return d->udpPort; }
int JsonDevices::channels(int device) const { return d->devices.at(size_t(device))->channels; }

// Queues the text for the sessions, which pick it up in pump, each at its own position. It goes
// out as given, without a check that it is JSON.
void JsonDevices::pushMessage(int device, const std::string &jsonText)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    // Dropping the oldest must go together with raising pushedBase, or sessions would skip or
    // repeat messages.
    if (dev.pushed.size() >= kMaxJsonPushed) {
        dev.pushed.pop_front();
        ++dev.pushedBase;
    }
    dev.pushed.push_back(jsonText);
}

QList<QByteArray> JsonDevices::commands(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.commands;
}

void JsonDevices::setAnnouncedAddress(int device, const QByteArray &address)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    dev.announced = address;
}

void JsonDevices::setMalformedReplies(int device, bool on)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    dev.malformed = on;
}

// Works on running sessions at their next pass and on new connections, which are closed before the
// handshake.
void JsonDevices::setSilent(int device, bool on)
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    dev.silent = on;
}

QByteArray JsonDevices::certificateFingerprint(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return proto::certificateFingerprint(dev.identity.certificatePem);
}

// The old files must go first, as loading would otherwise find the old pair again. The new
// identity is made without the lock and put in place under it.
void JsonDevices::replaceCertificate(int device)
{
    auto &dev = *d->devices.at(size_t(device));
    DeviceIdentity id;
    if (d->options.stateDir.isEmpty()) {
        id = makeDeviceIdentity(dev.name);
    } else {
        const QDir dir(d->options.stateDir);
        const QString cert = dir.filePath(QStringLiteral("json-device-%1.crt").arg(dev.index));
        const QString key = dir.filePath(QStringLiteral("json-device-%1.key").arg(dev.index));
        QFile::remove(cert);
        QFile::remove(key);
        id = loadOrMakeDeviceIdentity(cert, key, dev.name, nullptr);
    }
    std::lock_guard lock(dev.mutex);
    // If no new identity could be made, the device keeps its present one.
    if (!id.isNull())
        dev.identity = id;
}

int JsonDevices::sessionCount(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.sessions;
}

int JsonDevices::loginAttempts(int device) const
{
    auto &dev = *d->devices.at(size_t(device));
    std::lock_guard lock(dev.mutex);
    return dev.loginAttempts;
}

} // namespace orvadex::emu
