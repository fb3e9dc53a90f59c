/*
 * Runs one connection to a device on a thread of its own: connect, TLS handshake, certificate
 * check, login, device information, then a loop that hands each frame to a waiting request, a
 * stream or a callback. start() only queues the session; a single launcher thread then creates the
 * session thread, and stop() ends and joins it. Other threads send through sendFrame(), while
 * replies come in on the session thread and are matched by request id. Separate mutexes guard the
 * thread state, the socket and link, the pending requests and callbacks, the streams, and the
 * fingerprint with the login's device information. Callbacks and handlers run with none of these
 * held, so they may call back into the session.
 */
#include "netsession.h"

#include "protocol/login.h"
#include "protocol/replies.h"
#include "protocol/socketio.h"
#include <media/streamthread.h>

#include <QtCore/QDebug>
#include <algorithm>
#include <chrono>
#include <deque>
#include <pthread.h>
#include <set>
#include <string>
#include <system_error>

namespace orvadex::net {

using namespace orvadex::proto;

namespace {

// Endpoints whose foreign bytes were warned of: the console logs in again and again, and each
// attempt would meet the same bytes. Warned again once a frame of this protocol came from there.
std::mutex g_warnedMutex;
std::set<std::string> g_warnedForeign;

// True only for the call that adds the endpoint: a second session meeting the same host and port
// gets false until foreignBytesGone() erases the key. The set is shared by all sessions of the
// process, hence the lock.
bool firstForeignWarning(const QByteArray &host, unsigned port)
{
    std::lock_guard lock(g_warnedMutex);
    return g_warnedForeign.insert(host.toStdString() + ':' + std::to_string(port)).second;
}

void foreignBytesGone(const QByteArray &host, unsigned port)
{
    std::lock_guard lock(g_warnedMutex);
    g_warnedForeign.erase(host.toStdString() + ':' + std::to_string(port));
}

} // namespace

// Starts the session threads one after the other on a thread of its own, so that logging in
// a few hundred devices costs the caller (the GUI thread at start-up) a queue entry each.
class SessionLauncher
{
public:
    static SessionLauncher &instance()
    {
        static SessionLauncher launcher;
        return launcher;
    }

    // The thread is created with the first session. It blocks on m_mutex until the push below is
    // done, so it finds the queue filled.
    void queue(std::shared_ptr<NetSession> session)
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_queue.push_back(std::move(session));
        m_cond.notify_one();
    }

    ~SessionLauncher()
    {
        {
            // Set under the lock, or run() could test the flag, miss the notification and sleep
            // on. The join comes after the unlock because run() needs the mutex to wake up.
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_cond.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    SessionLauncher() = default;

    void run()
    {
        // The session threads started here take this name too.
        pthread_setname_np(pthread_self(), "zknet");
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cond.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit) {
                // The process is ending: sessions not started yet are dropped unstarted.
                std::deque<std::shared_ptr<NetSession>> left;
                // Dropping the last reference runs a session's destructor and with it stop(), so
                // the queue is emptied into a local and released after the unlock.
                left.swap(m_queue);
                lock.unlock();
                return;
            }
            // Taken out of the queue before the unlock, so queue() may push while launch() is
            // creating a thread.
            std::shared_ptr<NetSession> next = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            next->launch();
            next.reset(); // a session stopped meanwhile may end here
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::shared_ptr<NetSession>> m_queue;
    bool m_quit = false;
    std::thread m_thread;
};

NetSession::NetSession(SessionParams params) : m_params(std::move(params)) {}

// The session thread holds a shared_ptr to the session, so while it runs the destructor cannot
// start elsewhere. If that thread drops the last reference itself, stop() detaches it instead of
// joining.
NetSession::~NetSession()
{
    stop();
}

// The session must already be owned by a shared_ptr, or shared_from_this() throws. The outcome of
// the connection arrives later through the status callback.
void NetSession::start()
{
    SessionLauncher::instance().queue(shared_from_this());
}

void NetSession::launch()
{
    bool failed = false;
    {
        // Held while the thread is created, so stop() and onSessionThread() see either no thread
        // yet or Running with m_thread already assigned.
        std::lock_guard lock(m_threadMutex);
        if (m_launch != Launch::Queued)
            return;
        // abort() may have set the flag while stop() has not yet reached its own change from
        // Queued to Cancelled.
        if (m_stopping) {
            m_launch = Launch::Cancelled;
            return;
        }
        try {
            m_thread = std::thread([self = shared_from_this()] {
                // It receives the device's streams: its wake-ups leave the GUI thread its core.
                media::scheduleAsStreamThread();
                self->run();
            });
            m_launch = Launch::Running;
        } catch (const std::system_error &e) {
            qWarning("ZKNet: %s:%u: no thread for the connection: %s", m_params.host.constData(), m_params.port, e.what());
            m_launch = Launch::Cancelled;
            failed = true;
        }
    }
    // Reported after m_threadMutex is released: a status callback that calls stop() would
    // otherwise lock it a second time. The password is wiped here because run() will not happen.
    if (failed) {
        m_params.password.fill(0);
        reportStatus(ZKNET_CONNECT_FAILED);
    }
}

bool NetSession::onSessionThread() const
{
    std::lock_guard lock(m_threadMutex);
    return m_launch == Launch::Running && m_thread.get_id() == std::this_thread::get_id();
}

void NetSession::abort()
{
    // The flag goes first, so that when the shutdown wakes a blocked read or connect, the session
    // thread already sees a wanted stop and reports nothing. The socket is only shut down here;
    // run() closes it, under the same mutex.
    m_stopping = true;
    std::lock_guard lock(m_writeMutex);
    shutdownSocket(m_fd);
}

// Wakes everything with abort(), then waits for the workers and the session thread, and last fails
// what is still pending. A later call finds the worker list empty and the thread no longer
// joinable, so it has nothing to wait for.
void NetSession::stop()
{
    abort();
    std::vector<std::thread> workers;
    {
        // Swapped out so that the joins run without m_mutex, which a worker needs to finish a
        // request().
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto &w : workers) {
        if (w.get_id() == std::this_thread::get_id())
            w.detach();
        else if (w.joinable())
            w.join();
    }
    // Only the state is read under the lock. The join is outside it, since the session thread
    // takes m_threadMutex in onSessionThread() and could otherwise never end.
    bool running;
    {
        // A session still waiting for its thread never gets one.
        std::lock_guard lock(m_threadMutex);
        if (m_launch == Launch::Queued)
            m_launch = Launch::Cancelled;
        running = m_launch == Launch::Running;
    }
    if (running && m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // stopped from one of its own callbacks
        else
            m_thread.join();
    }
    // run() fails the pending requests itself when a logged-in connection ends; this wakes callers
    // that registered after that.
    failPending(QStringLiteral("connection stopped"));
}

// The session takes the thread over and stop() joins it, so a worker has to end once the session
// is stopping.
void NetSession::addWorker(std::thread t)
{
    std::lock_guard lock(m_mutex);
    m_workers.push_back(std::move(t));
}

// Calls back on the thread it is called from: the session thread for run(), the launcher thread
// when no session thread could be made. Nothing is reported once a stop has begun.
void NetSession::reportStatus(int code)
{
    if (m_params.statusCallback && !m_stopping)
        m_params.statusCallback(code, m_params.context);
}

bool NetSession::sendFrame(Msg type, uint8_t flags, uint32_t requestId, const QByteArray &payload, uint32_t stream)
{
    if (payload.size() > qsizetype(kMaxPayload))
        return false;
    FrameHeader h;
    h.type = uint16_t(type);
    h.flags = flags;
    h.requestId = requestId;
    h.stream = stream;
    // Held over the whole send, so that frames from different threads do not mix their bytes on
    // the link. m_link is null until the handshake and the certificate check are through, and
    // again after run() has cleaned up; sending then fails.
    std::lock_guard lock(m_writeMutex);
    if (!m_link)
        return false;
    return m_link->send(encodeFrame(h, payload), m_params.timeoutMs);
}

QByteArray NetSession::peerFingerprint() const
{
    std::lock_guard lock(m_fingerprintMutex);
    return m_peerFingerprint;
}

// Each way out closes the socket under m_writeMutex, because abort() may be shutting it down from
// another thread.
void NetSession::run()
{
    QString error;
    // The socket is known to stop() before the connect begins: a stop (the exit) ends the wait
    // at once instead of after the device's time-out.
    const int fd = newTcpSocket();
    {
        std::lock_guard lock(m_writeMutex);
        m_fd = fd;
    }
    if (fd < 0 || !connectSocket(fd, m_params.host, m_params.port, m_params.timeoutMs, &error,
                                 [this] { return m_stopping.load(); })) {
        reportStatus(ZKNET_CONNECT_FAILED);
        std::lock_guard lock(m_writeMutex);
        closeSocket(m_fd);
        return;
    }
    auto link = TlsLink::client(fd, &error);
    if (!link || !link->handshake(m_params.timeoutMs, &error)) {
        if (!m_stopping) // a stop drops the handshake: nothing to report
            qWarning("ZKNet: %s:%u: %s", m_params.host.constData(), m_params.port, qPrintable(error));
        m_params.password.fill(0);
        reportStatus(ZKNET_CONNECT_FAILED);
        std::lock_guard lock(m_writeMutex);
        closeSocket(m_fd);
        return;
    }
    // Kept before the comparison, so peerFingerprint() can show the new certificate even when the
    // login is refused. Without a pinned fingerprint the comparison is skipped; upper and lower
    // case count as equal, so AB12 matches ab12.
    const QByteArray seen = link->peerFingerprint();
    {
        std::lock_guard lock(m_fingerprintMutex);
        m_peerFingerprint = seen;
    }
    // A device that shows another certificate than the pinned one gets no login proof: it may
    // be a stranger in the middle. The operator has to confirm the new certificate first.
    if (!m_params.pinnedFingerprint.isEmpty() && m_params.pinnedFingerprint.toLower() != seen.toLower()) {
        qWarning("ZKNet: %s:%u shows another certificate (%s) than the pinned one (%s); login refused",
                 m_params.host.constData(), m_params.port, seen.constData(), m_params.pinnedFingerprint.constData());
        m_params.password.fill(0);
        reportStatus(ZKNET_CERTIFICATE_CHANGED);
        std::lock_guard lock(m_writeMutex);
        closeSocket(m_fd);
        return;
    }
    {
        // Must come before login(), which works on m_link. From here on sendFrame() can send.
        std::lock_guard lock(m_writeMutex);
        m_link = std::move(link);
    }
    // The same reader serves the login, the device information and the loop, so its state carries
    // over from one to the next.
    FrameReader reader;
    if (login(reader)) {
        // The console reads the device information first thing after a login: it is read here,
        // so the login is reported with it at hand and no other thread waits for the round trip.
        readDeviceInfo(reader);
        // Set before the report, so a status callback can already use post() and requestAsync().
        m_loggedIn = true;
        reportStatus(ZKNET_LOGGED_IN);
        readLoop(reader);
        // Cleared first: new requests are refused before the pending ones are failed. The streams
        // hear of the loss next, and the status callback last.
        m_loggedIn = false;
        takeLoginDeviceInfo(); // what was read with this login is no answer for the next
        failPending(QStringLiteral("connection lost"));
        streamsLost();
        reportStatus(ZKNET_CONNECTION_LOST);
    }
    std::lock_guard lock(m_writeMutex);
    // The link works on the socket, so it goes before the socket is closed.
    m_link.reset();
    closeSocket(m_fd);
}

// Hands the stored information out once; a second call gets an empty LoginInfo.
NetSession::LoginInfo NetSession::takeLoginDeviceInfo()
{
    std::lock_guard lock(m_fingerprintMutex);
    return std::exchange(m_loginDeviceInfo, {});
}

// Reads the reply itself, as request() refuses before m_loggedIn is set and no read loop is
// running yet to deliver an answer. True means that an answer or a time-out was stored; run() goes
// on to the loop either way.
bool NetSession::readDeviceInfo(FrameReader &reader)
{
    uint32_t id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextRequest++;
    }
    if (!sendFrame(Msg::GetDevInfo, 0, id, {}))
        return false;
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole wait, so other frames arriving in between do not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_params.timeoutMs);
    // No answer in time: the first ask after the login is told so at once; asking the device
    // again there would hold the console's GUI thread for another time-out.
    const auto late = [this] {
        std::lock_guard lock(m_fingerprintMutex);
        m_loginDeviceInfo = LoginInfo{true, false, {}, true};
        return true;
    };
    while (!m_stopping) {
        // Rounded up: with 0.4 ms left the read still gets 1 ms, and only a deadline really
        // reached counts as late.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return late();
        Frame f;
        const auto rc = reader.read(*m_link, int(left), &f);
        if (rc == FrameReader::Result::Timeout)
            return late();
        if (rc == FrameReader::Result::Malformed) {
            m_loginInfoFailure = ZKNET_FAILURE_FOREIGN_BYTES;
            if (firstForeignWarning(m_params.host, m_params.port))
                qWarning("ZKNet: %s:%u answered with bytes of another protocol", m_params.host.constData(), m_params.port);
            return false;
        }
        if (rc != FrameReader::Result::Frame) {
            // A device that stops half-way through its answer and then drops the connection has
            // not sent it in time, as one that keeps the connection open past the time-out.
            if (reader.midFrame())
                m_loginInfoFailure = ZKNET_FAILURE_TIMED_OUT;
            return false;
        }
        if ((f.header.flags & FlagReply) && f.header.requestId == id) {
            // A reply carrying our own request id shows that this endpoint speaks the protocol, so
            // foreign bytes seen later are worth a new warning.
            foreignBytesGone(m_params.host, m_params.port);
            Reply r;
            r.ok = parseReplyStatus(f.payload, &r.status, &r.payload);
            std::lock_guard lock(m_fingerprintMutex);
            // A reply with any other status is stored as read but not answered, with an empty
            // payload.
            const bool answered = r.ok && r.status == StatusOk;
            m_loginDeviceInfo = LoginInfo{true, answered, answered ? r.payload : QByteArray(), false};
            return true;
        }
        // Anything else that comes before the answer, such as a device message, is delivered as
        // usual instead of being lost.
        dispatch(f);
    }
    return false;
}

bool NetSession::login(FrameReader &reader)
{
    Hello hello;
    hello.encryptionMode = m_params.encryptionMode;
    hello.loginMode = m_params.loginMode;
    hello.user = m_params.user;
    hello.idType = m_params.idType;
    hello.serverName = m_params.serverName;
    QString error;
    const LoginOutcome outcome = clientLogin(*m_link, reader, hello, m_params.password, m_params.timeoutMs, &error);
    // Wiped whatever the outcome. A session logs in once, since launch() leaves the Queued state
    // for good; another attempt needs a new session with the password given again.
    m_params.password.fill(0);
    switch (outcome) {
    case LoginOutcome::Ok:
        return true;
    case LoginOutcome::WrongPassword:
        reportStatus(ZKNET_WRONG_PASSWORD);
        return false;
    case LoginOutcome::NoSuchUser:
        reportStatus(ZKNET_NO_SUCH_USER);
        return false;
    case LoginOutcome::TooManyUsers:
        reportStatus(ZKNET_TOO_MANY_USERS);
        return false;
    case LoginOutcome::Refused:
        qWarning("ZKNet: %s:%u: login refused: %s", m_params.host.constData(), m_params.port, qPrintable(error));
        reportStatus(ZKNET_LOGIN_REFUSED);
        return false;
    // Leaves the switch for the shared warning and the connect failure below it.
    case LoginOutcome::NoConnection:
        break;
    }
    qWarning("ZKNet: %s:%u: %s", m_params.host.constData(), m_params.port, qPrintable(error));
    reportStatus(ZKNET_CONNECT_FAILED);
    return false;
}

void NetSession::readLoop(FrameReader &reader)
{
    // A device that vanishes without closing the connection is found by probing it after a
    // quiet spell; no answer within the request timeout counts as a lost connection.
    using Clock = std::chrono::steady_clock;
    // Twice the request time-out, kept within 1 to 30 seconds: 300 ms gives 1 s, 5000 ms gives 10
    // s, 20000 ms gives 30 s. With 5000 ms a silent device is given up after about 15 s, 10 s of
    // quiet and 5 s of patience.
    const auto quiet = std::chrono::milliseconds(std::clamp(2 * m_params.timeoutMs, 1000, 30000));
    const auto patience = std::chrono::milliseconds(m_params.timeoutMs);
    auto lastHeard = Clock::now();
    auto probeSent = lastHeard;
    bool probing = false;
    while (!m_stopping) {
        Frame f;
        // Short waits, so that a stop and the probe times are looked at even when nothing arrives.
        const auto rc = reader.read(*m_link, 250, &f);
        if (rc == FrameReader::Result::Timeout) {
            const auto now = Clock::now();
            if (!probing && now - lastHeard >= quiet) {
                probing = true;
                probeSent = now;
                if (!sendFrame(Msg::Keepalive, 0, 0, {}))
                    return;
            } else if (probing && now - probeSent >= patience) {
                qWarning("ZKNet: %s:%u stopped answering", m_params.host.constData(), m_params.port);
                return;
            }
            continue;
        }
        if (rc != FrameReader::Result::Frame) {
            if (rc == FrameReader::Result::Malformed && firstForeignWarning(m_params.host, m_params.port))
                qWarning("ZKNet: malformed frame from %s:%u", m_params.host.constData(), m_params.port);
            return;
        }
        // Any frame proves the device alive, not just an answer to the probe.
        lastHeard = Clock::now();
        probing = false;
        dispatch(f);
    }
}

// Runs on the session thread, so a slow handler or callback holds up all further frames of this
// session. A reply goes to the request with its id; other frames are sorted by type.
void NetSession::dispatch(Frame &f)
{
    if (f.header.flags & FlagReply) {
        // Noted before the lookup below, so the refusal is kept even if no request is waiting for
        // this reply.
        if (f.type() == Msg::RemoteTest) {
            uint32_t status = StatusFailed;
            QByteArray rest;
            if (parseReplyStatus(f.payload, &status, &rest))
                m_remoteRefused = status != StatusOk;
        }
        std::shared_ptr<Pending> p;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pending.find(f.header.requestId);
            if (it == m_pending.end())
                return; // late reply of a request that timed out
            p = it->second;
            // An entry with a handler is taken out here, so failPending() cannot call the handler
            // a second time. An entry without one belongs to a blocked request(), which removes it
            // itself.
            if (p->handler)
                m_pending.erase(it);
        }
        Reply r;
        r.ok = parseReplyStatus(f.payload, &r.status, &r.payload);
        if (!r.ok)
            r.error = QStringLiteral("reply without status");
        // Called without m_mutex, so the handler may send the next request.
        if (p->handler) {
            p->handler(r);
            return;
        }
        // request() tests done and copies the reply under this mutex, so both are written under
        // it.
        std::lock_guard lock(m_mutex);
        p->reply = r;
        p->done = true;
        m_cond.notify_all();
        return;
    }
    switch (f.type()) {
    case Msg::StreamData:
    case Msg::StreamStatus:
        dispatchStream(f);
        break;
    case Msg::DeviceMessage: {
        DeviceMessage m;
        if (parseDeviceMessage(f.payload, &m) && m_params.messageCallback && !m_stopping)
            m_params.messageCallback(int(m.code), m.data.isEmpty() ? nullptr : m.data.constData(), int(m.data.size()), m_params.context);
        break;
    }
    case Msg::RemoteTestReply: {
        RemoteTestReply m;
        if (!parseRemoteTestReply(f.payload, &m))
            break;
        // The callback is copied under the lock and called after it, so it may register callbacks
        // itself.
        std::pair<ZKNetRemoteTestCallback, void *> cb{nullptr, nullptr};
        {
            std::lock_guard lock(m_mutex);
            auto it = m_remoteTests.find(m.commandId);
            if (it != m_remoteTests.end())
                cb = it->second;
        }
        if (cb.first && !m_stopping)
            cb.first(m.commandId, m.data.isEmpty() ? nullptr : m.data.constData(), int(m.data.size()), cb.second);
        break;
    }
    case Msg::UpgradeProgress: {
        UpgradeProgress m;
        if (!parseUpgradeProgress(f.payload, &m))
            break;
        Upgrade up{nullptr, nullptr, 0};
        {
            std::lock_guard lock(m_mutex);
            auto it = m_upgrades.find(m.upgradeId);
            if (it != m_upgrades.end())
                up = it->second;
        }
        if (!up.callback || m_stopping)
            break;
        // For a record the value argument carries a pointer to a local struct, valid only during
        // the call: the callback has to copy what it wants to keep. Other codes pass the plain
        // value in the same argument.
        if (m.code == ZKNET_UPGRADE_RECORD) {
            ZKNetUpgradeProgress rec{up.handle, m.value, m.state, int8_t(m.percent), {0, 0}};
            up.callback(m.code, reinterpret_cast<intptr_t>(&rec), up.context);
        } else {
            up.callback(m.code, m.value, up.context);
        }
        break;
    }
    default:
        break;
    }
}

// Only hands out a number; frames for it are dropped until addStream() has registered its
// handlers.
uint32_t NetSession::newStreamId()
{
    std::lock_guard lock(m_streamMutex);
    return m_nextStream++;
}

// To be called before the device is asked to send, because dispatchStream() drops frames of an
// unknown id. An id already present gets the new handlers.
void NetSession::addStream(uint32_t id, StreamDataHandler onData, StreamStatusHandler onStatus)
{
    auto s = std::make_shared<Stream>();
    s->onData = std::move(onData);
    s->onStatus = std::move(onStatus);
    std::lock_guard lock(m_streamMutex);
    m_streams[id] = std::move(s);
}

// After it returns on another thread, no handler of the stream is running, so what the handlers
// use can be released. Erasing first keeps new calls from starting while busy runs down to 0. Only
// the session thread skips the wait: a handler run by reportStreamStatus() on another thread must
// not remove its own stream.
void NetSession::removeStream(uint32_t id)
{
    const bool ownThread = onSessionThread();
    std::unique_lock lock(m_streamMutex);
    auto it = m_streams.find(id);
    if (it == m_streams.end())
        return;
    std::shared_ptr<Stream> s = it->second;
    m_streams.erase(it);
    // From a handler of this session (its own thread) waiting would never end.
    if (!ownThread)
        m_streamIdle.wait(lock, [&] { return s->busy == 0; });
}

bool NetSession::hasStream(uint32_t id) const
{
    std::lock_guard lock(m_streamMutex);
    return m_streams.count(id) != 0;
}

bool NetSession::sendStreamFrame(Msg type, uint32_t streamId, const QByteArray &payload)
{
    return sendFrame(type, 0, 0, payload, streamId);
}

// Gives a stream a status from this side of the connection, on the caller's thread. It counts as
// busy like a frame's handler, so removeStream() waits for it too.
void NetSession::reportStreamStatus(uint32_t id, int status)
{
    std::shared_ptr<Stream> s;
    {
        std::lock_guard lock(m_streamMutex);
        auto it = m_streams.find(id);
        if (it == m_streams.end() || m_stopping || !it->second->onStatus)
            return;
        s = it->second;
        ++s->busy;
    }
    s->onStatus(status);
    std::lock_guard lock(m_streamMutex);
    --s->busy;
    m_streamIdle.notify_all();
}

void NetSession::dispatchStream(Frame &f)
{
    std::shared_ptr<Stream> s;
    {
        std::lock_guard lock(m_streamMutex);
        auto it = m_streams.find(f.header.stream);
        if (it == m_streams.end() || m_stopping)
            return; // a stream already stopped: its late frames are dropped
        s = it->second;
        // Raised under the lock and lowered after the handler, so the handler runs unlocked while
        // removeStream() still knows of it.
        ++s->busy;
    }
    if (f.type() == Msg::StreamData) {
        if (s->onData)
            s->onData(f.payload);
    } else if (f.payload.size() >= 4 && s->onStatus) {
        // The status is the first four bytes of the payload; a shorter payload is ignored.
        ByteReader rd(f.payload);
        s->onStatus(int(rd.u32()));
    }
    std::lock_guard lock(m_streamMutex);
    --s->busy;
    m_streamIdle.notify_all();
}

// Marks all streams busy before the first handler is called, so removing one that is still to be
// told waits until the whole round is over. The streams stay registered until removeStream().
void NetSession::streamsLost()
{
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(m_streamMutex);
        for (auto &[id, s] : m_streams) {
            ++s->busy;
            streams.push_back(s);
        }
    }
    for (auto &s : streams)
        if (s->onStatus && !m_stopping)
            s->onStatus(ZKNET_STREAM_LOST);
    std::lock_guard lock(m_streamMutex);
    for (auto &s : streams)
        --s->busy;
    m_streamIdle.notify_all();
}

// Ends both kinds of pending request. Handlers are collected and called after the unlock; blocked
// callers are marked done and keep their entries, which request() erases.
void NetSession::failPending(const QString &why)
{
    std::vector<std::shared_ptr<Pending>> handlers;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->second->handler) {
                handlers.push_back(it->second);
                it = m_pending.erase(it);
            } else {
                if (!it->second->done) { // an answer already in hand stays
                    it->second->done = true;
                    it->second->reply = Reply{false, {}, StatusFailed, why};
                }
                ++it;
            }
        }
        m_cond.notify_all();
    }
    for (auto &h : handlers)
        h->handler(Reply{false, {}, StatusFailed, why});
}

// Blocks until the reply, the time-out or the loss of the connection; a negative time-out means
// the session's own. Not for the session thread, which would be waiting for a reply that only it
// can deliver.
Reply NetSession::request(Msg type, const QByteArray &payload, int timeoutMs)
{
    if (!m_loggedIn)
        return Reply{false, {}, StatusFailed, QStringLiteral("not logged in")};
    if (timeoutMs < 0)
        timeoutMs = m_params.timeoutMs;
    auto p = std::make_shared<Pending>();
    uint32_t id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextRequest++;
        // Registered before sending, because the reply can arrive before sendFrame() returns.
        m_pending[id] = p;
    }
    if (!sendFrame(type, 0, id, payload)) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(id);
        return Reply{false, {}, StatusFailed, QStringLiteral("send failed")};
    }
    std::unique_lock lock(m_mutex);
    const bool done = m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return p->done; });
    // From here a late reply finds no entry and is dropped. The last field of the result, true,
    // tells a time-out from a lost connection.
    m_pending.erase(id);
    if (!done)
        return Reply{false, {}, StatusFailed, QStringLiteral("device did not answer in time"), true};
    return p->reply;
}

// There is no time-out here: the handler waits for the reply or for failPending(). It runs on the
// session thread, or on the thread that calls stop().
bool NetSession::requestAsync(Msg type, const QByteArray &payload, Handler handler)
{
    if (!m_loggedIn)
        return false;
    auto p = std::make_shared<Pending>();
    p->handler = std::move(handler);
    uint32_t id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextRequest++;
        m_pending[id] = p;
    }
    if (!sendFrame(type, 0, id, payload)) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(id);
        return false;
    }
    return true;
}

// Sends with request id 0 and registers nothing, so true says only that the frame was sent, not
// that the device accepted it.
bool NetSession::post(Msg type, const QByteArray &payload)
{
    return m_loggedIn && sendFrame(type, 0, 0, payload);
}

// The entry stays after a reply, so several replies to one command reach the same callback.
// Setting the id again replaces it.
void NetSession::setRemoteTestCallback(uint16_t id, ZKNetRemoteTestCallback cb, void *context)
{
    std::lock_guard lock(m_mutex);
    m_remoteTests[id] = {cb, context};
}

// Keyed by the device's own upgrade id, while the handle is the number passed on in progress
// records: with device id 7 and handle 3, a record for 7 reaches the callback with 3.
void NetSession::setUpgradeCallback(uint32_t deviceUpgradeId, ZKNetUpgradeCallback cb, void *context, int handle)
{
    std::lock_guard lock(m_mutex);
    m_upgrades[deviceUpgradeId] = Upgrade{cb, context, handle};
}

} // namespace orvadex::net
