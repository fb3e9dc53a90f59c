// The JSON-command SDK: command messages from the console are checked, partly answered here
// (handles, decoders, progress, local recording) and partly forwarded to the device over the
// project's device protocol (TLS 1.3, pinned device certificate, login by challenge and response).
#include "napi.h"

#include "jsonwire.h"
#include "media/mediaframe.h"
#include "media/recordfile.h"
#include "nav/nav.h"
#include "protocol/bytes.h"
#include "protocol/login.h"
#include "protocol/socketio.h"
#include "protocol/tlslink.h"
#include "protocol/wire.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace orvadex;
using proto::Msg;

constexpr uint32_t kStreamIdStep = 64; // a stream's channels use ids base + channel
// Channels are also bits of a 32-bit mask, so this cannot go above 32. It must not exceed
// kStreamIdStep either, or base + channel would run into the ids of the next stream.
constexpr int kMaxChannels = 32;

// Atomic because NAPI_SetTimeout() may change it while other threads are talking to a device.
std::atomic<int> g_timeoutMs{5000};

struct Login;

// One preview, playback or download. Commands find it by handle in Sdk::streams, incoming frames
// by base id in Login::streams, and releaseStream() takes it out of both. The login's reader
// thread feeds it through handleStreamFrame() while commands change it from the caller's thread,
// which is why the recorder, the file and the progress values are used under the mutex.
struct Stream
{
    enum Kind { Live, Playback, Download };
    uint32_t handle = 0;
    uint32_t baseId = 0;
    Kind kind = Live;
    // Keeps the login alive as long as the stream uses it. The login's map points back at the
    // stream, so releaseStream() has to cut these links for both to be freed.
    std::shared_ptr<Login> login;
    // Bit c stands for channel c; it stays 0 for a download.
    uint32_t channelMask = 0;
    // Position in the window list given to NAV_OpenStream(), not the window's own number. It has a
    // meaning only for channels set in channelMask.
    int windowOfChannel[kMaxChannels] = {};
    // Stays 0 for a download, which has nothing to show.
    uint32_t nav = 0;
    NAPI_Callback callback = nullptr;
    void *context = nullptr;

    std::mutex mutex; // held while a callback of the stream runs and around the files
    // Set once by releaseStream() and never cleared. A frame that had already found the stream
    // sees it under the mutex and is dropped.
    bool stopped = false;
    std::unique_ptr<media::RecordFileWriter> recorder;
    // -1 differs from the second of the first playback frame, so that frame is announced at once.
    int64_t lastSecond = -1;
    bool propertySent = false;
    // The end of a playback can arrive as a status frame and as an end frame; this lets only the
    // first one through until a seek clears it.
    bool endSent = false;
    // Downloads.
    media::RecordFileWriter file;
    uint64_t totalSize = 0;
    // Counts what was written to the file, so it includes the media frame headers.
    uint64_t gotSize = 0;
    int state = 1; // 1 running, 2 failed, 3 finished

    // The lowest channel of the mask: 0b1100 gives 2. An empty mask gives 0.
    int firstChannel() const
    {
        for (int c = 0; c < kMaxChannels; ++c)
            if (channelMask & (1u << c))
                return c;
        return 0;
    }
};

// One connection to a device. The reader thread owns all reading: it hands answers to waiting
// requests through pending, and media frames to the streams. Callers on other threads only write
// frames and wait. Three locks divide the state: writeMutex for the socket's sending side, mutex
// for requests and the stream map, callbackMutex for the connection's callback.
struct Login : std::enable_shared_from_this<Login>
{
    uint32_t handle = 0;
    int fd = -1;
    std::unique_ptr<proto::TlsLink> link;
    std::thread reader;
    // Keeps the frames of several threads from mixing on the connection.
    std::mutex writeMutex;
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable replied;
    uint32_t nextRequest = 1;
    // Requests still waiting, by request id: whether the answer came, and its payload. An answer
    // whose id is not listed is dropped.
    std::map<uint32_t, std::pair<bool, QByteArray>> pending;
    // Set once when the reader ends; from then on requests fail at once instead of waiting for
    // their time-out.
    bool lost = false;
    std::map<uint32_t, std::shared_ptr<Stream>> streams; // by base id
    uint32_t nextStream = 1;

    // Held while a connection callback runs. Logout sets loggedOut under it, so it waits for a
    // running callback and none starts afterwards.
    std::mutex callbackMutex;
    bool loggedOut = false;
    NAPI_Callback callback = nullptr;
    void *context = nullptr;

    // Writes one frame as a whole. False means there is no link or the send failed; the
    // connection's end itself is noticed by the reader thread.
    bool send(Msg type, uint32_t requestId, const QByteArray &payload)
    {
        proto::FrameHeader h;
        h.type = uint16_t(type);
        h.requestId = requestId;
        std::lock_guard lock(writeMutex);
        if (fd < 0 || !link)
            return false;
        return link->send(proto::encodeFrame(h, payload), g_timeoutMs);
    }

    // Sends a device command whose answer nobody waits for (it is dropped when it comes).
    void post(const std::string &text)
    {
        uint32_t id;
        {
            std::lock_guard lock(mutex);
            if (lost)
                return;
            id = nextRequest++;
            // 0 is the id the keepalive frames carry, so numbering goes from 4294967295 to 1.
            if (id == 0)
                id = nextRequest++;
        }
        send(Msg::JsonCommand, id, QByteArray::fromStdString(text));
    }

    // Sends a device command and waits for its answer: NAPI_OK with the answer's RESPONSE, or
    // an error code.
    int request(const std::string &text, Json::Value *response)
    {
        uint32_t id;
        {
            std::lock_guard lock(mutex);
            if (lost)
                return NAPI_E_CONNECT;
            id = nextRequest++;
            if (id == 0)
                id = nextRequest++;
            // Listed before the command is sent, since the reader thread could otherwise receive a
            // quick answer, find no entry and drop it.
            pending[id] = {false, {}};
        }
        if (!send(Msg::JsonCommand, id, QByteArray::fromStdString(text))) {
            std::lock_guard lock(mutex);
            pending.erase(id);
            return NAPI_E_CONNECT;
        }
        QByteArray answer;
        {
            std::unique_lock lock(mutex);
            // The reader wakes all waiters for each answer, so every one checks its own entry. The
            // lock is released during the wait, which lets the reader fill it in.
            const bool got = replied.wait_for(lock, std::chrono::milliseconds(g_timeoutMs.load()),
                                              [&] { return pending[id].first || lost; });
            const bool done = pending[id].first;
            answer = pending[id].second;
            // Removed on a time-out as well, so that an answer coming later finds no entry and is
            // dropped.
            pending.erase(id);
            // An answer that came just before the connection broke still counts, because done is
            // tested before lost.
            if (!got || !done)
                return lost ? NAPI_E_CONNECT : NAPI_E_TIMEOUT;
        }
        int result = 0;
        Json::Value resp;
        // Unreadable answers and answers with a non-zero RESULT look the same to the caller; the
        // device's own code is not passed on.
        if (!json::parseDeviceReply(answer.constData(), size_t(answer.size()), &result, &resp))
            return NAPI_E_DEVICE;
        if (result != 0)
            return NAPI_E_DEVICE;
        if (response)
            *response = std::move(resp);
        return NAPI_OK;
    }

    // Ids come in blocks of 64: the first stream gets 64 to 127, the second 128 to 191. No stream
    // gets base 0.
    uint32_t newStreamId()
    {
        std::lock_guard lock(mutex);
        const uint32_t id = nextStream++ * kStreamIdStep;
        return id;
    }

    void readLoop(proto::FrameReader &rd);
    void handleStreamFrame(const proto::Frame &f);
    // Ends the connection in three steps: wake the reader, wait for it, then close the socket.
    // Closing first could let the reader go on with a number the system has given to another
    // socket. It also serves logins that failed before their reader was started, where there is
    // nothing to join.
    void shutdown()
    {
        stopping = true;
        {
            std::lock_guard lock(writeMutex);
            proto::shutdownSocket(fd);
        }
        if (reader.joinable()) {
            // A thread cannot join itself, so when the call comes from the reader it is detached
            // and runs out on its own.
            if (reader.get_id() == std::this_thread::get_id())
                reader.detach();
            else
                reader.join();
        }
        std::lock_guard lock(writeMutex);
        proto::closeSocket(fd);
    }
};

// The state of the whole SDK, guarded by its mutex. The code here does not wait for a device while
// holding that mutex, so one slow device does not stop commands to the others.
struct Sdk
{
    std::mutex mutex;
    bool initialised = false;
    // Logins and streams draw from the same numbering, so a login's handle does not turn up as a
    // stream's until the counter wraps.
    uint32_t nextHandle = 1;
    std::map<uint32_t, std::shared_ptr<Login>> logins;
    std::map<uint32_t, std::shared_ptr<Stream>> streams; // preview, playback and download handles
    // The sockets of logins still opening (connect, handshake, login exchange), and how many
    // times UNINIT ran: UNINIT shuts them down, so a device that takes the connection and never
    // answers holds nobody past the release.
    std::set<int> opening;
    std::atomic<uint64_t> releases{0};

    // Needs the mutex held by the caller. 0 is skipped after a wrap because it means no handle.
    uint32_t newHandle()
    {
        if (nextHandle == 0)
            nextHandle = 1;
        return nextHandle++;
    }
};

Sdk &sdk()
{
    static Sdk s;
    return s;
}

// A login's socket while the login opens: listed for UNINIT from before the connect begins until
// the login is listed or given up (left before the socket is closed, so UNINIT never shuts down
// a number the system has handed out again).
class OpeningSocket
{
public:
    // Only remembers the socket; closing it stays with doLogin().
    explicit OpeningSocket(int fd) : m_fd(fd) {}
    ~OpeningSocket() { leave(); }
    OpeningSocket(const OpeningSocket &) = delete;
    OpeningSocket &operator=(const OpeningSocket &) = delete;

    // False once the SDK is released: the login gives up at once.
    bool enter()
    {
        Sdk &s = sdk();
        std::lock_guard lock(s.mutex);
        if (!s.initialised)
            return false;
        // Read under the same lock that UNINIT holds when it raises the count, so a release falls
        // clearly before or after this point.
        m_releasesAtStart = s.releases.load();
        s.opening.insert(m_fd);
        m_listed = true;
        return true;
    }
    void leave()
    {
        // Makes a second call harmless: doLogin() leaves by hand on its paths, and the destructor
        // calls this again.
        if (!m_listed)
            return;
        Sdk &s = sdk();
        std::lock_guard lock(s.mutex);
        s.opening.erase(m_fd);
        m_listed = false;
    }
    // A release came since enter(): its shutdown may have come before the connect began.
    bool released() const { return sdk().releases.load() != m_releasesAtStart; }

private:
    int m_fd;
    bool m_listed = false;
    uint64_t m_releasesAtStart = 0;
};

// The caller holds the stream's mutex, so a callback must not issue a command that takes the same
// mutex, such as RECORDSTART on its own stream.
void callStream(Stream &s, int type, const char *data, int length, int index)
{
    if (!s.stopped && s.callback)
        s.callback(type, s.context, data, length, index);
}

// Takes one frame from the reader thread to its stream. Status frames can only end a playback,
// downloads go to their file, and the rest goes to the decoder, then to a running recording, then
// to the client's callback. Frames for an unknown or stopped stream are dropped, which is normal
// for a short time after a stop.
void Login::handleStreamFrame(const proto::Frame &f)
{
    const uint32_t id = f.header.stream;
    // Splits the id into stream and channel: 130 gives base 128 and channel 2.
    const uint32_t base = id - id % kStreamIdStep;
    const int channel = int(id % kStreamIdStep);
    std::shared_ptr<Stream> s;
    {
        // Held for the lookup only. The shared pointer keeps the stream alive afterwards, and the
        // login's mutex is free again while a callback runs.
        std::lock_guard lock(mutex);
        auto it = streams.find(base);
        if (it == streams.end())
            return;
        s = it->second;
    }
    std::lock_guard lock(s->mutex);
    if (s->stopped)
        return;
    if (f.type() == Msg::StreamStatus) {
        proto::ByteReader r(f.payload);
        const uint32_t code = r.u32();
        if (r.ok() && code == 308 && s->kind == Stream::Playback && !s->endSent) {
            s->endSent = true;
            callStream(*s, NAPI_CB_PLAY_END, nullptr, 0, channel);
        }
        return;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(f.payload.constData());
    const size_t size = size_t(f.payload.size());
    media::FrameHeader header;
    if (media::parseHeader(bytes, size, header) != media::ParseStatus::Ok
        || size != media::kFrameHeaderSize + header.payloadSize)
        return; // not one whole media frame: dropped
    if (s->kind == Stream::Download) {
        // Once failed or finished, a download ignores further frames, so its state does not change
        // again.
        if (s->state != 1)
            return;
        if (header.kind == media::StreamKind::End) {
            // Closing can fail as well, and only a file that closed properly counts as finished.
            s->state = s->file.close() ? 3 : 2;
            return;
        }
        if (!s->file.write(bytes, size)) {
            s->file.close();
            s->state = 2;
            return;
        }
        s->gotSize += size;
        return;
    }
    if (header.kind == media::StreamKind::End) {
        if (s->kind == Stream::Playback && !s->endSent) {
            s->endSent = true;
            callStream(*s, NAPI_CB_PLAY_END, nullptr, 0, channel);
        }
        return;
    }
    // The range test has to come first, since a shift by 32 or more is undefined. It matters
    // because an id can name channels up to 63.
    if (channel >= kMaxChannels || !(s->channelMask & (1u << channel)))
        return;
    NAV_InputData(s->nav, s->windowOfChannel[channel], bytes, int(size));
    if (s->recorder) {
        // Cleared first, so that a value found after a failed write does not stem from an earlier
        // call.
        errno = 0;
        if (!s->recorder->write(bytes, size)) {
            // A record file the disk refuses ends at once, and the client hears why: a recording
            // that only stops growing looks alive for ever.
            const int systemError = errno;
            s->recorder->close();
            s->recorder.reset();
            std::string reason = "write error";
            if (systemError)
                reason += std::string(": ") + std::strerror(systemError);
            // The length here includes the terminating NUL, unlike that of the JSON messages
            // below.
            callStream(*s, NAPI_CB_RECORD_ERROR, reason.c_str(), int(reason.size()) + 1, systemError);
        }
    }
    callStream(*s, NAPI_CB_STREAM_DATA, f.payload.constData(), int(size), channel);
    if (header.kind != media::StreamKind::Video)
        return;
    // Size is announced once per stream, from its first video frame; a later change of size is not
    // reported.
    if (!s->propertySent) {
        s->propertySent = true;
        Json::Value p(Json::objectValue);
        p["WIDTH"] = Json::UInt(header.width);
        p["HEIGHT"] = Json::UInt(header.height);
        const std::string text = json::command("VIDEOPROPERTY", p);
        callStream(*s, NAPI_CB_MESSAGE, text.c_str(), int(text.size()), channel);
    }
    if (s->kind == Stream::Playback) {
        // Microseconds are cut to whole seconds, so FRAMEINFO is sent when the second changes and
        // not for every frame: 1700000000999999 gives 1700000000, sent as "20231114221320".
        const int64_t second = header.timestampUs / 1000000;
        if (second != s->lastSecond) {
            s->lastSecond = second;
            Json::Value p(Json::objectValue);
            p["TIME"] = json::timeText(second);
            const std::string text = json::command("FRAMEINFO", p);
            callStream(*s, NAPI_CB_MESSAGE, text.c_str(), int(text.size()), channel);
        }
    }
}

// Body of the reader thread, started by doLogin() once the login is listed. It runs until the
// connection fails, the device falls silent or shutdown() stops it, then wakes all waiting
// requests and fails the downloads still running. Other streams stay in place until they are
// stopped or the login is logged out.
void Login::readLoop(proto::FrameReader &rd)
{
    // Sessions wait for this before they read the device's information, as with the first family.
    {
        std::lock_guard cb(callbackMutex);
        if (!loggedOut && callback)
            callback(NAPI_CB_CONNECTED, context, nullptr, 0, 0);
    }
    // A device that stops answering on an open connection is found by probing it after a quiet
    // spell; no answer within the request timeout is a lost connection.
    using Clock = std::chrono::steady_clock;
    // Twice the request time-out, kept between 1 and 30 s. With the default of 5000 ms the probe
    // goes out after 10 s of silence, and the connection counts as lost about 5 s later.
    const auto quiet = std::chrono::milliseconds(std::clamp(2 * g_timeoutMs.load(), 1000, 30000));
    auto lastHeard = Clock::now();
    auto probeSent = lastHeard;
    bool probing = false;
    while (!stopping) {
        proto::Frame f;
        // The short wait lets the loop look at stopping and at the silence four times a second
        // even when nothing arrives.
        const auto rc = rd.read(*link, 250, &f);
        if (rc == proto::FrameReader::Result::Timeout) {
            const auto now = Clock::now();
            if (!probing && now - lastHeard >= quiet) {
                probing = true;
                probeSent = now;
                if (!send(Msg::Keepalive, 0, {}))
                    break;
            } else if (probing && now - probeSent >= std::chrono::milliseconds(g_timeoutMs.load())) {
                qWarning("NAPI: device %u stopped answering", handle);
                break;
            }
            continue;
        }
        if (rc != proto::FrameReader::Result::Frame)
            break;
        lastHeard = Clock::now();
        // Whatever frame arrives proves the device alive, so the probe needs no answer of a
        // particular kind.
        probing = false;
        switch (f.type()) {
        case Msg::JsonCommand:
            if (f.header.flags & proto::FlagReply) {
                std::lock_guard lock(mutex);
                auto it = pending.find(f.header.requestId);
                if (it != pending.end()) {
                    // The waiter removes the entry itself; here it is only filled in.
                    it->second = {true, f.payload};
                    replied.notify_all();
                }
            } else if (size_t(f.payload.size()) <= json::kMaxMessage) {
                // A device message (ALARMINFO): passed on when it is a JSON object.
                Json::Value v;
                if (json::parse(f.payload.constData(), size_t(f.payload.size()), &v)) {
                    const std::string text = json::write(v);
                    std::lock_guard cb(callbackMutex);
                    if (!loggedOut && callback)
                        callback(NAPI_CB_MESSAGE, context, text.c_str(), int(text.size()), 0);
                }
            }
            break;
        case Msg::StreamData:
        case Msg::StreamStatus:
            handleStreamFrame(f);
            break;
        default:
            break;
        }
    }
    // The streams are copied out first, so that their mutexes are taken without holding the
    // login's.
    std::vector<std::shared_ptr<Stream>> open;
    {
        std::lock_guard lock(mutex);
        lost = true;
        replied.notify_all();
        for (auto &[id, s] : streams)
            open.push_back(s);
    }
    for (auto &s : open) {
        std::lock_guard lock(s->mutex);
        if (s->kind == Stream::Download && s->state == 1) {
            s->file.close();
            s->state = 2;
        }
    }
    // An end the client asked for by logging out is not reported as a disconnection.
    if (!stopping) {
        std::lock_guard cb(callbackMutex);
        if (!loggedOut && callback)
            callback(NAPI_CB_DISCONNECTED, context, nullptr, 0, 0);
    }
}

// --- commands -------------------------------------------------------------------------------

struct Call
{
    // One command as the functions below receive it. The output pointers belong to the caller of
    // NAPI_JsonCommand() and may be null.
    std::string key;
    Json::Value param;
    uint32_t *handleOut;
    char *reply;
    int replySize;
    // Written by LOGIN only: 0 on success, otherwise the reason for the refusal.
    int *statusOut;
};

// Copies a reply with its terminating NUL. A caller without a buffer wants no reply and gets
// NAPI_OK. Text that does not fit is not cut: 10 characters need a replySize of 11, and with 10
// the result is NAPI_E_BUFFER.
int putReply(const Call &c, const std::string &text)
{
    if (!c.reply || c.replySize <= 0)
        return NAPI_OK;
    if (text.size() + 1 > size_t(c.replySize))
        return NAPI_E_BUFFER;
    std::memcpy(c.reply, text.data(), text.size());
    c.reply[text.size()] = '\0';
    return NAPI_OK;
}

int putResponse(const Call &c, const Json::Value &response)
{
    Json::Value v(Json::objectValue);
    v["RESPONSE"] = response;
    return putReply(c, json::write(v));
}

// Null for an unknown handle. The shared pointer lets a command finish even if the login is logged
// out meanwhile.
std::shared_ptr<Login> loginOf(const Json::Value &param)
{
    Sdk &s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.logins.find(json::uintOf(param, "HDEV"));
    return it == s.logins.end() ? nullptr : it->second;
}

std::shared_ptr<Stream> streamOf(const Json::Value &param, const char *member)
{
    Sdk &s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.streams.find(json::uintOf(param, member));
    return it == s.streams.end() ? nullptr : it->second;
}

// Members that only mean something inside the process never reach the device.
Json::Value deviceParam(const Json::Value &param)
{
    // Handles, pointers, local paths and credentials. startStream() adds STREAMID afterwards, so
    // the device learns its own name for the stream in place of a handle.
    static const char *const local[] = {"HDEV", "HPLAY", "HCOM", "CALLBACK", "USERDATA", "HWND", "PASSWORD",
                                        "SAVEFILENAME", "FILENAME", "FINGERPRINT"};
    Json::Value out(Json::objectValue);
    if (!param.isObject())
        return out;
    for (const auto &name : param.getMemberNames()) {
        bool skip = false;
        for (const char *l : local)
            skip = skip || name == l;
        if (!skip)
            out[name] = param[name];
    }
    return out;
}

// The client passes its pointers as numbers within the same process. A missing member, or one that
// is not an unsigned number, gives null, which means no callback or no context.
template <typename T> T *pointerOf(const Json::Value &param, const char *name)
{
    return reinterpret_cast<T *>(uintptr_t(json::uint64Of(param, name)));
}

// Opens a connection in fixed steps: socket, connect, TLS handshake, certificate check, login
// exchange, reply, listing, reader thread. A refusal by the device or a certificate mismatch
// returns NAPI_OK when the reply fits, with handle 0 and a non-zero status, so callers have to
// look at the status too.
int doLogin(const Call &c)
{
    const std::string host = json::stringOf(c.param, "DEVIP");
    const uint32_t port = json::uintOf(c.param, "DEVPORT");
    const QByteArray user = QByteArray::fromStdString(json::stringOf(c.param, "USERNAME"));
    QByteArray password = QByteArray::fromStdString(json::stringOf(c.param, "PASSWORD"));
    const QByteArray pinned = QByteArray::fromStdString(json::stringOf(c.param, "FINGERPRINT")).trimmed().toLower();
    if (host.empty() || port == 0 || port > 65535 || user.size() > proto::kMaxUserName)
        return NAPI_E_COMMAND;
    QString error;
    int fd = proto::newTcpSocket();
    if (fd < 0)
        return NAPI_E_CONNECT;
    OpeningSocket opening(fd);
    if (!opening.enter()) {
        proto::closeSocket(fd);
        return NAPI_E_NOTINIT;
    }
    // The last argument lets the connect give up when a release came, even if the shutdown hit the
    // socket before the connect began.
    if (!proto::connectSocket(fd, QByteArray::fromStdString(host), uint16_t(port), g_timeoutMs, &error,
                              [&opening] { return opening.released(); })) {
        opening.leave();
        proto::closeSocket(fd);
        return NAPI_E_CONNECT;
    }
    auto login = std::make_shared<Login>();
    login->fd = fd;
    login->callback = pointerOf<std::remove_pointer_t<NAPI_Callback>>(c.param, "CALLBACK");
    login->context = pointerOf<void>(c.param, "USERDATA");
    // The common way out once the login object owns the socket. It leaves the opening list before
    // shutdown() closes the number.
    auto fail = [&](int code) {
        password.fill(0);
        opening.leave();
        login->shutdown();
        return code;
    };
    // The session opening (TLS handshake, key derivation on both sides) gets at least 5 s, also
    // when the request timeout is set short for quick probes.
    const int openingMs = std::max(g_timeoutMs.load(), 5000);
    login->link = proto::TlsLink::client(fd, &error);
    if (!login->link || !login->link->handshake(openingMs, &error)) {
        if (!opening.released()) // dropped by the release: nothing to report
            qWarning("NAPI: %s:%u: %s", host.c_str(), port, qPrintable(error));
        return fail(NAPI_E_CONNECT);
    }
    // The certificate the device showed; with one pinned, another gets no login proof.
    const QByteArray seen = login->link->peerFingerprint();
    Json::Value response(Json::objectValue);
    response["FINGERPRINT"] = seen.toStdString();
    // An empty FINGERPRINT pins nothing, and the reply then tells the client which certificate was
    // seen. Both sides are compared in lower case.
    if (!pinned.isEmpty() && pinned != seen.toLower()) {
        qWarning("NAPI: %s:%u shows another certificate (%s) than the pinned one (%s); login refused", host.c_str(), port,
                 seen.constData(), pinned.constData());
        if (c.statusOut)
            *c.statusOut = 5;
        const int rc = putResponse(c, response);
        return fail(rc);
    }
    proto::Hello hello;
    hello.user = user;
    proto::FrameReader rd;
    const proto::LoginOutcome outcome = proto::clientLogin(*login->link, rd, hello, password, openingMs, &error);
    password.fill(0);
    switch (outcome) {
    case proto::LoginOutcome::Ok:
        break;
    case proto::LoginOutcome::NoConnection:
        if (!opening.released())
            qWarning("NAPI: %s:%u: %s", host.c_str(), port, qPrintable(error));
        return fail(NAPI_E_CONNECT);
    default:
        if (c.statusOut)
            *c.statusOut = outcome == proto::LoginOutcome::WrongPassword ? 1
                : outcome == proto::LoginOutcome::NoSuchUser             ? 2
                : outcome == proto::LoginOutcome::TooManyUsers           ? 3
                                                                         : 4;
        return fail(putResponse(c, response));
    }
    // Done before the login is listed: a reply buffer that is too small fails the login while no
    // handle exists that would need a logout.
    const int rc = putResponse(c, response);
    if (rc != NAPI_OK)
        return fail(rc);
    // From here the login is UNINIT's to log out, as any other listed one.
    opening.leave();
    bool listed = false;
    {
        // UNINIT logs out the logins it finds: one it cannot find would keep its thread.
        Sdk &s = sdk();
        std::lock_guard lock(s.mutex);
        if (s.initialised) {
            login->handle = s.newHandle();
            s.logins[login->handle] = login;
            listed = true;
        }
    }
    if (!listed)
        return fail(NAPI_E_NOTINIT);
    // The thread holds its own reference to the login, and takes over the frame reader used for
    // the login exchange together with its state.
    login->reader = std::thread([login, rd]() mutable { login->readLoop(rd); });
    if (c.statusOut)
        *c.statusOut = 0;
    if (c.handleOut)
        *c.handleOut = login->handle;
    return NAPI_OK;
}

// Ends a stream of whatever kind. It is first made unreachable for commands and for new frames,
// then marked stopped under its mutex, which waits for a frame being handled; only after that is
// the decoder closed, as handleStreamFrame() feeds it under that mutex. tellDevice is false at
// logout, where the whole connection ends anyway.
void releaseStream(const std::shared_ptr<Stream> &s, bool tellDevice)
{
    {
        Sdk &sd = sdk();
        std::lock_guard lock(sd.mutex);
        sd.streams.erase(s->handle);
    }
    if (tellDevice && s->login) {
        Json::Value p(Json::objectValue);
        p["STREAMID"] = Json::UInt(s->baseId);
        const char *key = s->kind == Stream::Live ? "REALPLAYSTOP" : s->kind == Stream::Playback ? "REMOTEPLAYSTOP" : "STOPCOMMAND";
        // Sent, not waited for: the stream ends here whatever the device answers, and a device
        // that stopped answering would hold the caller (the exit closing every pane) each time.
        s->login->post(json::command(key, p));
    }
    if (s->login) {
        std::lock_guard lock(s->login->mutex);
        s->login->streams.erase(s->baseId);
    }
    {
        std::lock_guard lock(s->mutex);
        s->stopped = true;
        if (s->recorder)
            s->recorder->close();
        s->recorder.reset();
        if (s->file.isOpen())
            s->file.close();
    }
    if (s->nav)
        NAV_Close(s->nav);
    s->login.reset();
}

// Takes the login out of the table first, so a second LOGOUT with the same handle gets
// NAPI_E_HANDLE. Callbacks are silenced before the streams are released and the connection is shut
// down.
int doLogout(const Call &c)
{
    std::shared_ptr<Login> login;
    std::vector<std::shared_ptr<Stream>> streams;
    {
        Sdk &s = sdk();
        std::lock_guard lock(s.mutex);
        auto it = s.logins.find(json::uintOf(c.param, "HDEV"));
        if (it == s.logins.end())
            return NAPI_E_HANDLE;
        login = it->second;
        s.logins.erase(it);
        // Only collected here, because releaseStream() takes the same mutex itself.
        for (auto &[h, st] : s.streams)
            if (st->login == login)
                streams.push_back(st);
    }
    {
        std::lock_guard cb(login->callbackMutex);
        login->loggedOut = true;
    }
    for (auto &st : streams)
        releaseStream(st, false);
    login->shutdown();
    return NAPI_OK;
}

// Passes a command to the device under its own key, without the local members. With copyReply
// false the device's RESPONSE is ignored and only success or failure is returned.
int forward(const Call &c, bool copyReply)
{
    auto login = loginOf(c.param);
    if (!login)
        return NAPI_E_HANDLE;
    Json::Value response;
    const int rc = login->request(json::command(c.key.c_str(), deviceParam(c.param)), &response);
    if (rc != NAPI_OK)
        return rc;
    return copyReply ? putResponse(c, response) : NAPI_OK;
}

int doGetDevTime(const Call &c)
{
    auto login = loginOf(c.param);
    if (!login)
        return NAPI_E_HANDLE;
    Json::Value response;
    const int rc = login->request(json::command("GETDEVTIME"), &response);
    if (rc != NAPI_OK)
        return rc;
    int64_t t = 0;
    const std::string text = json::stringOf(response, "TIME");
    if (!json::parseTimeText(text, &t))
        return NAPI_E_DEVICE;
    // The reply is the bare 14-digit text and not a JSON object; it is checked first, so the
    // client gets a readable time or an error.
    return putReply(c, text);
}

// Starts a preview or a playback stream: the stream is known before the device is asked, so
// that frames overtaking the answer are not lost.
int startStream(const Call &c, Stream::Kind kind)
{
    auto login = loginOf(c.param);
    if (!login)
        return NAPI_E_HANDLE;
    auto s = std::make_shared<Stream>();
    s->kind = kind;
    s->login = login;
    s->callback = pointerOf<std::remove_pointer_t<NAPI_Callback>>(c.param, "CALLBACK");
    s->context = pointerOf<void>(c.param, "USERDATA");
    std::vector<uint32_t> windows;
    // One window may be given as a plain number, several as an array. Array entries that are not
    // unsigned numbers become 0 and keep their place, so the windows after them do not shift.
    const Json::Value &hwnd = c.param["HWND"];
    if (hwnd.isArray()) {
        for (const auto &w : hwnd)
            windows.push_back(w.isUInt() ? w.asUInt() : 0);
    } else {
        windows.push_back(json::uintOf(c.param, "HWND"));
    }
    // A channel number for a preview, but a mask of channels for a playback.
    const uint32_t channelWord = json::uintOf(c.param, "CHANNEL");
    if (kind == Stream::Live) {
        if (channelWord >= uint32_t(kMaxChannels) || windows.size() != 1)
            return NAPI_E_COMMAND;
        s->channelMask = 1u << channelWord;
        s->windowOfChannel[channelWord] = 0;
    } else {
        // The windows follow the channels of the mask in ascending order.
        s->channelMask = channelWord;
        size_t j = 0;
        // CHANNEL 10 (0b1010) puts channel 1 in window 0 and channel 3 in window 1, so exactly two
        // windows must be given.
        for (int ch = 0; ch < kMaxChannels; ++ch)
            if (channelWord & (1u << ch))
                s->windowOfChannel[ch] = int(j++);
        if (j == 0 || j != windows.size() || j > NAV_MAX_WINDOWS)
            return NAPI_E_COMMAND;
    }
    s->nav = NAV_OpenStream(kind == Stream::Live ? 0 : 1, windows.data(), int(windows.size()));
    if (!s->nav)
        return NAPI_E_COMMAND;
    s->baseId = login->newStreamId();
    {
        std::lock_guard lock(login->mutex);
        login->streams[s->baseId] = s;
    }
    Json::Value p = deviceParam(c.param);
    p["STREAMID"] = Json::UInt(s->baseId);
    const int rc = login->request(json::command(c.key.c_str(), p), nullptr);
    if (rc != NAPI_OK) {
        {
            std::lock_guard lock(login->mutex);
            login->streams.erase(s->baseId);
        }
        NAV_Close(s->nav);
        return rc;
    }
    {
        Sdk &sd = sdk();
        std::lock_guard lock(sd.mutex);
        // The handle is given only after the device agreed, so a refused stream never shows up in
        // the table.
        s->handle = sd.newHandle();
        sd.streams[s->handle] = s;
    }
    if (c.handleOut)
        *c.handleOut = s->handle;
    return NAPI_OK;
}

// A handle of another kind is refused, so REALPLAYSTOP cannot end a playback or a download.
int stopStream(const Call &c, Stream::Kind kind, const char *member)
{
    auto s = streamOf(c.param, member);
    if (!s || s->kind != kind)
        return NAPI_E_HANDLE;
    releaseStream(s, true);
    return NAPI_OK;
}

int doSeek(const Call &c)
{
    auto s = streamOf(c.param, "HPLAY");
    if (!s || s->kind != Stream::Playback || !s->login)
        return NAPI_E_HANDLE;
    int64_t t = 0;
    // Parsed only to check it; the device gets the client's text unchanged.
    if (!json::parseTimeText(json::stringOf(c.param, "STARTTIME"), &t))
        return NAPI_E_COMMAND;
    Json::Value p(Json::objectValue);
    p["STREAMID"] = Json::UInt(s->baseId);
    p["STARTTIME"] = json::stringOf(c.param, "STARTTIME");
    NAV_Reposition(s->nav);
    {
        std::lock_guard lock(s->mutex);
        // Lets the end be reported again, since a playback that had finished may run to its end
        // once more after the seek.
        s->endSent = false;
    }
    return s->login->request(json::command("REMOTEPLAYSEEK", p), nullptr);
}

// Saves a recording of the device to a local file. The command returns as soon as the device
// agrees; the data then arrives on the reader thread, and the client follows it with GETPROGRESS
// and ends it with STOPCOMMAND.
int doDownload(const Call &c)
{
    auto login = loginOf(c.param);
    if (!login)
        return NAPI_E_HANDLE;
    const std::string name = json::stringOf(c.param, "DEVFILENAME");
    const std::string path = json::stringOf(c.param, "SAVEFILENAME");
    if (name.empty() || path.empty())
        return NAPI_E_COMMAND;
    auto s = std::make_shared<Stream>();
    s->kind = Stream::Download;
    s->login = login;
    // Opened before the device is asked, so that a path that cannot be written costs no request
    // and the first frames have a file to go to.
    if (!s->file.open(path))
        return NAPI_E_FILE;
    s->baseId = login->newStreamId();
    {
        std::lock_guard lock(login->mutex);
        login->streams[s->baseId] = s;
    }
    Json::Value p(Json::objectValue);
    p["DEVFILENAME"] = name;
    p["STREAMID"] = Json::UInt(s->baseId);
    Json::Value response;
    const int rc = login->request(json::command("DOWNLOADVIDEO", p), &response);
    if (rc != NAPI_OK) {
        {
            std::lock_guard lock(login->mutex);
            login->streams.erase(s->baseId);
        }
        s->file.close();
        QFile::remove(QString::fromStdString(path));
        return rc;
    }
    {
        // Frames may already be arriving at this point, so the size is set under the stream's
        // mutex.
        std::lock_guard lock(s->mutex);
        s->totalSize = json::uint64Of(response, "TOTALSIZE");
    }
    {
        Sdk &sd = sdk();
        std::lock_guard lock(sd.mutex);
        s->handle = sd.newHandle();
        sd.streams[s->handle] = s;
    }
    if (c.handleOut)
        *c.handleOut = s->handle;
    return NAPI_OK;
}

int doProgress(const Call &c)
{
    auto s = streamOf(c.param, "HCOM");
    if (!s || s->kind != Stream::Download)
        return NAPI_E_HANDLE;
    Json::Value r(Json::objectValue);
    {
        std::lock_guard lock(s->mutex);
        r["STATE"] = s->state;
        // Sizes are reported in 32 bits and stop at 4294967295, so they do not wrap to a small
        // number for larger files.
        r["TOTALSIZE"] = Json::UInt(std::min<uint64_t>(s->totalSize, UINT32_MAX));
        r["GETSIZE"] = Json::UInt(std::min<uint64_t>(s->gotSize, UINT32_MAX));
    }
    return putResponse(c, r);
}

// Has the device take the picture, so nothing is read from the decoder. For a playback of several
// channels the lowest one is used.
int doCapture(const Call &c)
{
    auto s = streamOf(c.param, "HPLAY");
    if (!s || s->kind == Stream::Download || !s->login)
        return NAPI_E_HANDLE;
    const std::string path = json::stringOf(c.param, "FILENAME");
    if (path.empty())
        return NAPI_E_COMMAND;
    Json::Value p(Json::objectValue);
    p["CHANNEL"] = s->firstChannel();
    Json::Value response;
    const int rc = s->login->request(json::command("CAPTUREPIC", p), &response);
    if (rc != NAPI_OK)
        return rc;
    const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(json::stringOf(response, "PICTURE")));
    // A JPEG begins with the bytes FF D8. A missing PICTURE decodes to nothing and fails the
    // length test, so no file is created for it.
    if (jpeg.size() < 4 || uint8_t(jpeg[0]) != 0xFF || uint8_t(jpeg[1]) != 0xD8)
        return NAPI_E_DEVICE;
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(jpeg) != jpeg.size())
        return NAPI_E_FILE;
    return NAPI_OK;
}

// Starts or stops writing the stream's frames to a local file. The mutex is held throughout, so
// the reader thread sees either no recorder or one with its file open.
int doRecord(const Call &c, bool start)
{
    auto s = streamOf(c.param, "HPLAY");
    if (!s || s->kind == Stream::Download)
        return NAPI_E_HANDLE;
    std::lock_guard lock(s->mutex);
    if (!start) {
        // Also the case after a write error, where handleStreamFrame() has already closed and
        // removed the recorder.
        if (!s->recorder)
            return NAPI_E_COMMAND;
        const bool ok = s->recorder->close();
        s->recorder.reset();
        return ok ? NAPI_OK : NAPI_E_FILE;
    }
    const std::string path = json::stringOf(c.param, "FILENAME");
    if (path.empty() || s->recorder)
        return NAPI_E_COMMAND;
    auto w = std::make_unique<media::RecordFileWriter>();
    if (!w->open(path))
        return NAPI_E_FILE;
    s->recorder = std::move(w);
    return NAPI_OK;
}

// Releases the SDK. Clearing initialised under the lock keeps a login that is just finishing from
// being listed, so the handles collected here are all there are. The logouts follow without the
// lock, because doLogout() takes it again; a handle logged out in the meantime only gives an error
// that is ignored.
void uninitialise()
{
    std::vector<uint32_t> logins;
    {
        Sdk &s = sdk();
        std::lock_guard lock(s.mutex);
        for (auto &[h, l] : s.logins)
            logins.push_back(h);
        s.initialised = false;
        // Logins still opening end now, whatever their time-out: the release waits for none.
        ++s.releases;
        for (int fd : s.opening)
            proto::shutdownSocket(fd);
    }
    for (uint32_t h : logins) {
        Call c{"LOGOUT", Json::Value(Json::objectValue), nullptr, nullptr, 0, nullptr};
        c.param["HDEV"] = h;
        doLogout(c);
    }
}

} // namespace

extern "C" {

void NAPI_SetTimeout(int milliseconds)
{
    // Zero and negative values are ignored and leave the time-out as it was.
    if (milliseconds > 0)
        g_timeoutMs = milliseconds;
}

// The one entry point for commands. Outputs are cleared first, so that a failed command leaves no
// old handle or reply behind; statusOut is left alone here. The result code tells whether the
// command was carried out.
int NAPI_JsonCommand(const char *command, uint32_t *handleOut, char *reply, int replySize, int *statusOut)
{
    if (handleOut)
        *handleOut = 0;
    if (reply && replySize > 0)
        reply[0] = '\0';
    Json::Value message;
    // One byte more than the limit, so that an overlong command is seen as too long instead of
    // being cut at the limit.
    if (!command || !json::parse(command, json::kMaxMessage + 1, &message))
        return NAPI_E_COMMAND;
    Call c{json::stringOf(message, "KEY"), message["PARAM"], handleOut, reply, replySize, statusOut};
    // Commands without PARAM get an empty object, and the member readers then give 0 or empty
    // text.
    if (!c.param.isObject())
        c.param = Json::Value(Json::objectValue);
    const std::string &k = c.key;
    if (k == "INIT") {
        Sdk &s = sdk();
        std::lock_guard lock(s.mutex);
        s.initialised = true;
        return NAPI_OK;
    }
    // Handled before the check below, so UNINIT succeeds even without an INIT.
    if (k == "UNINIT") {
        uninitialise();
        return NAPI_OK;
    }
    {
        Sdk &s = sdk();
        std::lock_guard lock(s.mutex);
        if (!s.initialised)
            return NAPI_E_NOTINIT;
    }
    if (k == "LOGIN")
        return doLogin(c);
    if (k == "LOGOUT")
        return doLogout(c);
    // These need the device's data back; for the next group only the outcome matters.
    if (k == "GETCHANNELINFO" || k == "GETVIDEOPARAM" || k == "SEARCHMONTH" || k == "SEARCHDAY")
        return forward(c, true);
    if (k == "SETVIDEOPARAM" || k == "CONTROLPTZ" || k == "TALKSTART" || k == "TALKSTOP")
        return forward(c, false);
    if (k == "GETDEVTIME")
        return doGetDevTime(c);
    if (k == "REALPLAY")
        return startStream(c, Stream::Live);
    if (k == "REALPLAYSTOP")
        return stopStream(c, Stream::Live, "HPLAY");
    if (k == "REMOTEPLAY")
        return startStream(c, Stream::Playback);
    if (k == "REMOTEPLAYSTOP")
        return stopStream(c, Stream::Playback, "HPLAY");
    if (k == "REMOTEPLAYSEEK")
        return doSeek(c);
    if (k == "GETDECODER") {
        auto s = streamOf(c.param, "HPLAY");
        // A download has no decoder and is refused like an unknown handle.
        if (!s || !s->nav)
            return NAPI_E_HANDLE;
        if (handleOut)
            *handleOut = s->nav;
        return NAPI_OK;
    }
    if (k == "DOWNLOADVIDEO")
        return doDownload(c);
    if (k == "GETPROGRESS")
        return doProgress(c);
    if (k == "STOPCOMMAND")
        return stopStream(c, Stream::Download, "HCOM");
    if (k == "CAPTUREPIC")
        return doCapture(c);
    if (k == "RECORDSTART")
        return doRecord(c, true);
    if (k == "RECORDSTOP")
        return doRecord(c, false);
    return NAPI_E_COMMAND;
}

} // extern "C"
