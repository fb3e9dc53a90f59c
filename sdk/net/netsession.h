#pragma once
// One logged-in device connection of the network SDK: a thread of its own connects, runs the
// TLS handshake, checks the device's certificate against its pin, logs in by challenge and
// response, then reads frames, answers waiting requests and hands unsolicited device messages
// to the callbacks.
#include "protocol/socketio.h"
#include "protocol/tlslink.h"
#include "protocol/wire.h"
#include "zknet.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvadex::net {

class SessionLauncher;

struct Reply
{
    bool ok = false;
    QByteArray payload; // after the status word
    uint32_t status = proto::StatusFailed;
    QString error;
    bool timedOut = false; // no answer within the time-out, as against a broken or lost one
};

struct SessionParams
{
    QByteArray host;
    uint16_t port = 0;
    QByteArray user;
    QByteArray password;            // wiped once the login is over
    QByteArray pinnedFingerprint;   // empty: no certificate pinned yet
    void *context = nullptr;
    ZKNetMessageCallback messageCallback = nullptr;
    ZKNetStatusCallback statusCallback = nullptr;
    uint8_t encryptionMode = 1;
    uint8_t loginMode = 0;
    int32_t idType = 0;
    QByteArray serverName;
    int timeoutMs = 5000;
};

class NetSession : public std::enable_shared_from_this<NetSession>
{
public:
    using Handler = std::function<void(const Reply &)>;

    explicit NetSession(SessionParams params);
    ~NetSession();

    // Queues the session for its thread, which the SDK's launcher thread starts: a caller
    // logging in many devices at once creates no thread itself. Callbacks may come before
    // start() returns.
    void start();
    // Ends every wait of the session at once (the connect, the handshake, a read) without
    // waiting for its thread; stop() still follows. No status is reported after it.
    void abort();
    void stop();
    bool loggedIn() const { return m_loggedIn.load(); }
    int timeoutMs() const { return m_params.timeoutMs; }
    // The fingerprint of the certificate the device showed (empty before the handshake).
    QByteArray peerFingerprint() const;
    // What became of the device-information request sent right after the login, before the
    // login was reported: handed out once, to the first ask after the login, which then never
    // waits on the device itself (that ask is made on the console's GUI thread).
    struct LoginInfo
    {
        bool asked = false;    // the request was sent and its wait is over
        bool answered = false; // the device answered it with its record (answer)
        QByteArray answer;
        bool timedOut = false; // no whole answer came within the time-out
    };
    LoginInfo takeLoginDeviceInfo();
    // Why reading that answer ended the connection (a ZKNET_FAILURE_ kind): the device stopped
    // half-way through it, or sent bytes of another protocol. ZKNET_FAILURE_OTHER when it came,
    // or simply not in time (then the first ask is told so, once).
    int loginInfoFailure() const { return m_loginInfoFailure.load(); }
    // The device refused the last remote command it answered (awaited or posted).
    bool remoteCommandRefused() const { return m_remoteRefused.load(); }

    // Sends a request and waits for its reply; the reply's first word is its status.
    Reply request(proto::Msg type, const QByteArray &payload, int timeoutMs = -1);
    // Sends a request whose reply is handed to handler on the session thread.
    bool requestAsync(proto::Msg type, const QByteArray &payload, Handler handler);
    bool post(proto::Msg type, const QByteArray &payload);

    void setRemoteTestCallback(uint16_t id, ZKNetRemoteTestCallback cb, void *context);
    void setUpgradeCallback(uint32_t deviceUpgradeId, ZKNetUpgradeCallback cb, void *context, int handle);
    void addWorker(std::thread t);

    // Media streams: frames of type StreamData and StreamStatus carrying the stream id reach
    // the stream's handlers on the session thread. removeStream waits for a handler that is
    // running, so once it returns no handler of that stream runs any more.
    using StreamDataHandler = std::function<void(const QByteArray &)>;
    using StreamStatusHandler = std::function<void(int)>;
    uint32_t newStreamId();
    void addStream(uint32_t id, StreamDataHandler onData, StreamStatusHandler onStatus);
    void removeStream(uint32_t id);
    bool hasStream(uint32_t id) const;
    // Hands the stream's status handler a status of the session's own (a start the device
    // refused), as one the device sent; on the session thread.
    void reportStreamStatus(uint32_t id, int status);
    bool sendStreamFrame(proto::Msg type, uint32_t streamId, const QByteArray &payload);

private:
    friend class SessionLauncher;
    enum class Launch { Queued, Running, Cancelled };

    struct Pending
    {
        bool done = false;
        Reply reply;
        Handler handler;
    };
    struct Upgrade
    {
        ZKNetUpgradeCallback callback;
        void *context;
        int handle;
    };

    struct Stream
    {
        StreamDataHandler onData;
        StreamStatusHandler onStatus;
        int busy = 0;
    };

    // Called by the launcher: starts the session thread unless the session was stopped first.
    void launch();
    bool onSessionThread() const;
    void run();
    void dispatchStream(proto::Frame &frame);
    void streamsLost();
    bool login(proto::FrameReader &reader);
    // Asks for the device information on the session thread and keeps the answer; frames
    // arriving meanwhile are dispatched as usual. False when the connection failed.
    bool readDeviceInfo(proto::FrameReader &reader);
    void readLoop(proto::FrameReader &reader);
    void dispatch(proto::Frame &frame);
    void failPending(const QString &why);
    void reportStatus(int code);
    bool sendFrame(proto::Msg type, uint8_t flags, uint32_t requestId, const QByteArray &payload, uint32_t stream = 0);

    SessionParams m_params;
    int m_fd = -1;
    std::unique_ptr<proto::TlsLink> m_link; // set and cleared by the session thread under m_writeMutex
    mutable std::mutex m_fingerprintMutex;
    QByteArray m_peerFingerprint;
    LoginInfo m_loginDeviceInfo; // guarded by m_fingerprintMutex
    std::atomic<int> m_loginInfoFailure{0};
    std::atomic<bool> m_remoteRefused{false};
    mutable std::mutex m_threadMutex;
    Launch m_launch = Launch::Queued; // guarded by m_threadMutex
    std::thread m_thread;             // set once under m_threadMutex, as m_launch turns Running
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_loggedIn{false};
    std::mutex m_writeMutex;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint32_t m_nextRequest = 1;
    std::map<uint32_t, std::shared_ptr<Pending>> m_pending;
    std::map<uint16_t, std::pair<ZKNetRemoteTestCallback, void *>> m_remoteTests;
    std::map<uint32_t, Upgrade> m_upgrades;
    std::vector<std::thread> m_workers;
    mutable std::mutex m_streamMutex;
    std::condition_variable m_streamIdle;
    std::map<uint32_t, std::shared_ptr<Stream>> m_streams;
    uint32_t m_nextStream = 1;
};

// The session of a login handle (null when unknown), for the SDK's media functions.
std::shared_ptr<NetSession> sessionForLogin(int login);

} // namespace orvadex::net
