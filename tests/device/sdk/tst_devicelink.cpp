// The device link on TLS 1.3: handshakes that go wrong, what crosses loopback, pinned device
// certificates, a man in the middle with a certificate of his own, and passwords at the edges.
#include "emulator.h"
#include "jsondevice.h"
#include "json/napi.h"
#include "net/zknet.h"
#include "protocol/bytes.h"
#include "protocol/login.h"
#include "protocol/socketio.h"
#include "protocol/tlslink.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "testwait.h"

using namespace orvadex::proto;
using orvadex::emu::Emulator;

namespace {

constexpr int kTimeoutMs = 8000;
constexpr int kEventMs = kEventWaitMs;

// The status codes a login reports, in order.
struct StatusLog
{
    std::mutex mutex;
    QList<int> codes;
    static int callback(int code, void *context)
    {
        auto *self = static_cast<StatusLog *>(context);
        std::lock_guard lock(self->mutex);
        self->codes << code;
        return 0;
    }
    int first()
    {
        std::lock_guard lock(mutex);
        return codes.isEmpty() ? 0 : codes.first();
    }
};

// Starts a login of the network SDK and waits for its first status code.
int loginCode(uint16_t port, const QByteArray &password, const QByteArray &pin = {}, int *loginOut = nullptr,
              const QByteArray &user = "admin")
{
    auto *log = new StatusLog; // outlives a session thread that reports late
    ZKNetConnectRecordEx rec{};
    rec.basic.address = "127.0.0.1";
    rec.basic.port = port;
    rec.basic.user = user.constData();
    rec.basic.password = password.constData();
    rec.basic.context = log;
    rec.basic.statusCallback = &StatusLog::callback;
    int login = ZKNetConnectionStartPinned(&rec, pin.isEmpty() ? nullptr : pin.constData());
    QElapsedTimer t;
    t.start();
    while (log->first() == 0 && t.elapsed() < kEventMs)
        QTest::qWait(20);
    const int code = log->first();
    if (loginOut)
        *loginOut = login;
    else
        ZKNetConnectionStop(&login);
    return code;
}

QByteArray peerCertificate(int login)
{
    char buffer[128] = {};
    return ZKNetGetPeerCertificate(login, buffer, sizeof buffer) > 0 ? QByteArray(buffer) : QByteArray();
}

// A TCP relay on loopback between a client and a device. It records every byte in both
// directions; with an identity of its own it ends the client's TLS itself and opens a second
// TLS session to the device, passing the frames on (a man in the middle).
class Relay
{
public:
    Relay(uint16_t target, DeviceIdentity ownIdentity = {}) : m_target(target), m_identity(std::move(ownIdentity))
    {
        QString error;
        m_listen = listenTcp("127.0.0.1", 0, &m_port, &error);
        m_thread = std::thread([this] { run(); });
    }
    ~Relay()
    {
        m_stop = true;
        m_thread.join();
        closeSocket(m_listen);
    }
    uint16_t port() const { return m_port; }
    QByteArray captured()
    {
        std::lock_guard lock(m_mutex);
        return m_captured;
    }
    int relayedFrames() const { return m_frames; }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                continue;
            QString error;
            int device = connectTcp("127.0.0.1", m_target, 2000, &error);
            if (device >= 0) {
                if (m_identity.isNull())
                    copyBytes(client, device);
                else
                    relayFrames(client, device);
            }
            closeSocket(device);
            closeSocket(client);
        }
    }
    void copyBytes(int a, int b)
    {
        while (!m_stop) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buf[65536];
                const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0)
                    return;
                {
                    std::lock_guard lock(m_mutex);
                    m_captured.append(buf, qsizetype(n));
                }
                if (!sendAll(i == 0 ? b : a, QByteArray(buf, qsizetype(n)), 2000))
                    return;
            }
        }
    }
    void relayFrames(int clientFd, int deviceFd)
    {
        QString error;
        auto toClient = TlsLink::server(clientFd, m_identity, &error);
        auto toDevice = TlsLink::client(deviceFd, &error);
        if (!toClient || !toDevice || !toClient->handshake(3000, &error) || !toDevice->handshake(3000, &error))
            return;
        FrameReader fromClient, fromDevice;
        while (!m_stop) {
            Frame f;
            auto rc = fromClient.read(*toClient, 20, &f);
            if (rc == FrameReader::Result::Frame) {
                ++m_frames;
                if (!toDevice->send(encodeFrame(f.header, f.payload), 2000))
                    return;
            } else if (rc != FrameReader::Result::Timeout) {
                return;
            }
            rc = fromDevice.read(*toDevice, 20, &f);
            if (rc == FrameReader::Result::Frame) {
                ++m_frames;
                if (!toClient->send(encodeFrame(f.header, f.payload), 2000))
                    return;
            } else if (rc != FrameReader::Result::Timeout) {
                return;
            }
        }
    }

    uint16_t m_target;
    DeviceIdentity m_identity;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_frames{0};
    std::mutex m_mutex;
    QByteArray m_captured;
    std::thread m_thread;
};

// What a peer does when the other side starts a TLS handshake with it.
enum class Peer { Silent, ClosesAtOnce, Garbage, OldProtocolFrame, CutOffMidway, Http };

// Keeps the connection open, reading and dropping what comes, until the other side hangs up (at
// most a minute): a handshake that fails in time does so by its own limit, not because the peer
// gave up first.
void holdUntilHangUp(int fd)
{
    QElapsedTimer held;
    held.start();
    char buf[4096];
    while (held.elapsed() < 60000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0)
            return;
    }
}

void actAsPeer(int fd, Peer how, const QByteArray &garbage)
{
    switch (how) {
    case Peer::Silent:
        holdUntilHangUp(fd);
        break;
    case Peer::ClosesAtOnce:
        break;
    case Peer::Garbage:
        sendAll(fd, garbage, 1000);
        holdUntilHangUp(fd);
        break;
    case Peer::OldProtocolFrame: {
        FrameHeader h;
        h.type = uint16_t(Msg::Challenge);
        sendAll(fd, encodeFrame(h, QByteArray(16, 'n')), 1000);
        holdUntilHangUp(fd);
        break;
    }
    case Peer::CutOffMidway: {
        // The start of a real answer, then nothing.
        static const DeviceIdentity id = makeDeviceIdentity("cut off");
        QString error;
        auto link = TlsLink::server(fd, id, &error);
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        Q_UNUSED(n);
        sendAll(fd, QByteArray("\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03", 11), 1000);
        holdUntilHangUp(fd);
        break;
    }
    case Peer::Http:
        sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", 1000);
        break;
    }
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace

Q_DECLARE_METATYPE(Peer)

class TestDeviceLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void linkCarriesLargeFramesBothWays();
    void brokenHandshakesFailInTime_data();
    void brokenHandshakesFailInTime();
    void deviceSurvivesBrokenClientHandshakes();
    void abortedLoginsEndTogetherBeforeTheirTimeOut();
    void captureHoldsNoSecrets_data();
    void captureHoldsNoSecrets();
    void changedCertificateRefusedUntilConfirmed();
    void jsonFamilyPinsTheCertificateToo();
    void relayedLoginIsRefused();
    void passwords_data();
    void passwords();
    void deviceKeepsItsKeyAndOnlyAVerifier();
};

void TestDeviceLink::initTestCase()
{
    QCOMPARE(ZKNetInit(), 1);
    ZKNetSetEncription(1);
    ZKNetSetTimeout(kTimeoutMs);
}

void TestDeviceLink::cleanupTestCase()
{
    ZKNetRelease();
}

// Devices that take the connection and never answer, as an emulator under SIGSTOP: the logins
// wait in their handshakes. Aborted one after the other, every connection ends at once, long
// before the SDK's time-out, without a status reported; the stops that follow wait for none.
void TestDeviceLink::abortedLoginsEndTogetherBeforeTheirTimeOut()
{
    constexpr int kLogins = 4;
    // Longer than the test waits: a connection that ends only at its time-out fails the test.
    ZKNetSetTimeout(2 * kEventWaitMs);
    const auto restore = qScopeGuard([] { ZKNetSetTimeout(kTimeoutMs); });
    QList<int> listeners;
    QList<int> accepted;
    QList<int> logins;
    StatusLog log;
    const auto cleanUp = qScopeGuard([&] {
        for (int &login : logins)
            ZKNetConnectionStop(&login);
        for (int fd : accepted + listeners)
            closeSocket(fd);
    });
    for (int i = 0; i < kLogins; ++i) {
        QString error;
        uint16_t port = 0;
        const int listener = listenTcp("127.0.0.1", 0, &port, &error);
        QVERIFY2(listener >= 0, qPrintable(error));
        listeners << listener;
        ZKNetConnectRecordEx rec{};
        rec.basic.address = "127.0.0.1";
        rec.basic.port = port;
        rec.basic.user = "admin";
        rec.basic.password = "admin123";
        rec.basic.context = &log;
        rec.basic.statusCallback = &StatusLog::callback;
        const int login = ZKNetConnectionStartPinned(&rec, nullptr);
        QVERIFY(login != 0);
        logins << login;
        // The connection arrives and is never answered.
        pollfd p{listener, POLLIN, 0};
        QCOMPARE(::poll(&p, 1, kEventWaitMs), 1);
        const int fd = ::accept(listener, nullptr, nullptr);
        QVERIFY(fd >= 0);
        accepted << fd;
    }
    for (int login : logins)
        ZKNetConnectionAbort(login);
    // Each connection is closed from the console's side: its bytes end.
    for (int fd : accepted) {
        QElapsedTimer waited;
        waited.start();
        bool ended = false;
        while (!ended && waited.elapsed() < kEventWaitMs) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(kEventWaitMs - waited.elapsed())) != 1)
                break;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
        }
        QVERIFY(ended);
    }
    for (int &login : logins)
        ZKNetConnectionStop(&login);
    QCOMPARE(log.first(), 0);
}

void TestDeviceLink::linkCarriesLargeFramesBothWays()
{
    int sv[2];
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0);
    const DeviceIdentity id = makeDeviceIdentity("link test");
    QByteArray serverExporter, echoed;
    std::thread server([&] {
        QString error;
        auto link = TlsLink::server(sv[0], id, &error);
        if (!link || !link->handshake(kEventWaitMs, &error))
            return;
        serverExporter = link->exporter();
        FrameReader reader;
        Frame f;
        // Echo two frames while the client may be sending.
        for (int i = 0; i < 2 && reader.read(*link, kEventWaitMs, &f) == FrameReader::Result::Frame; ++i)
            link->send(encodeFrame(f.header, f.payload), kEventWaitMs);
    });
    std::thread sender;
    // Hanging up ends both threads' reads and writes, also when a check below fails.
    const auto hangUp = qScopeGuard([&] {
        ::shutdown(sv[0], SHUT_RDWR);
        ::shutdown(sv[1], SHUT_RDWR);
        if (sender.joinable())
            sender.join();
        if (server.joinable())
            server.join();
        ::close(sv[0]);
        ::close(sv[1]);
    });
    QString error;
    auto client = TlsLink::client(sv[1], &error);
    QVERIFY(client);
    QVERIFY2(client->handshake(kEventWaitMs, &error), qPrintable(error));
    QCOMPARE(client->peerFingerprint(), certificateFingerprint(id.certificatePem));
    QVERIFY(client->peerFingerprint().startsWith("SHA256:"));
    QByteArray big(int(kMaxPayload), Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    FrameHeader h;
    h.type = uint16_t(Msg::StreamData);
    // Sent from another thread while this one reads the echo: one link, two threads.
    sender = std::thread([&] {
        client->send(encodeFrame(h, big), kEventWaitMs);
        client->send(encodeFrame(h, "small"), kEventWaitMs);
    });
    FrameReader reader;
    Frame a, b;
    QCOMPARE(reader.read(*client, kEventWaitMs, &a), FrameReader::Result::Frame);
    QCOMPARE(reader.read(*client, kEventWaitMs, &b), FrameReader::Result::Frame);
    sender.join();
    server.join();
    QCOMPARE(a.payload.size(), big.size());
    QVERIFY(a.payload == big);
    QCOMPARE(b.payload, QByteArray("small"));
    QCOMPARE(serverExporter.size(), TlsLink::kExporterSize);
    QCOMPARE(client->exporter(), serverExporter);
}

void TestDeviceLink::brokenHandshakesFailInTime_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<QByteArray>("garbage");
    QTest::newRow("silent") << Peer::Silent << QByteArray();
    QTest::newRow("closes at once") << Peer::ClosesAtOnce << QByteArray();
    QTest::newRow("random bytes") << Peer::Garbage << QByteArray::fromHex("8f3a11c0de00ff7e5512aa");
    QTest::newRow("TLS-looking garbage") << Peer::Garbage << QByteArray::fromHex("160303ffff") + QByteArray(300, '\x42');
    QTest::newRow("alert") << Peer::Garbage << QByteArray::fromHex("15030300020228");
    QTest::newRow("old plain protocol") << Peer::OldProtocolFrame << QByteArray();
    QTest::newRow("cut off mid-way") << Peer::CutOffMidway << QByteArray();
    QTest::newRow("web server") << Peer::Http << QByteArray();
}

void TestDeviceLink::brokenHandshakesFailInTime()
{
    QFETCH(Peer, peer);
    QFETCH(QByteArray, garbage);
    int sv[2];
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0);
    std::thread device([&] { actAsPeer(sv[0], peer, garbage); });
    // Hanging up ends the peer, also when a check below fails.
    const auto hangUp = qScopeGuard([&] {
        ::shutdown(sv[1], SHUT_RDWR);
        device.join();
        ::close(sv[0]);
        ::close(sv[1]);
    });
    QString error;
    auto client = TlsLink::client(sv[1], &error);
    QVERIFY(client);
    QElapsedTimer t;
    t.start();
    QVERIFY(!client->handshake(800, &error));
    // The peer holds on for a minute: a handshake that waits past its limit shows here, however
    // slow the machine.
    QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!error.isEmpty());
    QVERIFY(client->exporter().isEmpty());
}

void TestDeviceLink::deviceSurvivesBrokenClientHandshakes()
{
    Emulator emu(orvadex::emu::Options{});
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    const QList<QByteArray> openings{QByteArray(), QByteArray("\x16\x03\x01\x02\x00", 5) + QByteArray(20, '\x01'),
                                     QByteArray(500, '\xEE'), encodeFrame(FrameHeader{}, QByteArray(40, 'h'))};
    for (const QByteArray &bytes : openings) {
        const int fd = connectTcp("127.0.0.1", emu.port(0), 2000, &error);
        QVERIFY(fd >= 0);
        if (!bytes.isEmpty())
            sendAll(fd, bytes, 1000);
        int copy = fd;
        closeSocket(copy);
    }
    // A stalled client (connected, silent) does not keep the device from others.
    const int stalled = connectTcp("127.0.0.1", emu.port(0), 2000, &error);
    QCOMPARE(loginCode(emu.port(0), "admin123"), int(ZKNET_LOGGED_IN));
    int copy = stalled;
    closeSocket(copy);
}

void TestDeviceLink::captureHoldsNoSecrets_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("encryption mode 0") << 0;
    QTest::newRow("encryption mode 1") << 1;
}

void TestDeviceLink::captureHoldsNoSecrets()
{
    QFETCH(int, mode);
    ZKNetSetEncription(uint8_t(mode));
    orvadex::emu::Options options;
    options.password = "Capture-Secret-9";
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    Relay relay(emu.port(2)); // the IPC: one channel
    int login = 0;
    QCOMPARE(loginCode(relay.port(), "Capture-Secret-9", {}, &login), int(ZKNET_LOGGED_IN));

    // A parameter record that carries a new device password.
    QByteArray users(48 + 272, '\0');
    auto *b = reinterpret_cast<uint8_t *>(users.data());
    putU32(b, 48);
    putU32(b + 4, 1);
    putU32(b + 48, 272);
    std::memcpy(users.data() + 48 + 8, "Pw7x5q!", 7);
    std::memcpy(users.data() + 48 + 16, "Pw7x5q!", 7);
    std::memcpy(users.data() + 48 + 100, "RECORD-MARKER-505", 17);
    ParamSetRequest set{};
    set.type = 505;
    set.records = users.constData();
    set.count = 2;
    QCOMPARE(ZKNetSetParam(login, &set), 1);
    char network[280] = {};
    ParamQueryExRequest q{};
    q.type = 511;
    q.buffer = network;
    q.size = sizeof network;
    QCOMPARE(ZKNetQueryParamEx(login, &q), 1);
    QTemporaryDir dir;
    ZKNetCaptureRecord cap{};
    const QByteArray path = dir.filePath(QStringLiteral("picture.jpg")).toLocal8Bit();
    std::memcpy(cap.path, path.constData(), size_t(path.size()));
    QCOMPARE(ZKNetCapture(login, &cap), 1);
    QFile picture(QString::fromLocal8Bit(path));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QByteArray jpeg = picture.readAll();
    QVERIFY(jpeg.size() > 1000);
    ZKNetConnectionStop(&login);
    ZKNetSetEncription(1);

    const QByteArray wire = relay.captured();
    QVERIFY(wire.size() > jpeg.size()); // the picture crossed the relay
    QVERIFY(wire.startsWith("\x16\x03")); // a TLS record from the first byte
    QVERIFY(!wire.contains("Capture-Secret-9"));
    QVERIFY(!wire.contains("Pw7x5q!"));
    QVERIFY(!wire.contains("RECORD-MARKER-505"));
    QVERIFY(!wire.contains("admin"));
    QVERIFY(!wire.contains(encodeHeader(FrameHeader{}).left(5))); // no frame header in the clear
    for (qsizetype at : {qsizetype(600), jpeg.size() / 2, jpeg.size() - 200})
        QVERIFY2(!wire.contains(jpeg.mid(at, 32)), "a piece of the picture crossed in the clear");
}

void TestDeviceLink::changedCertificateRefusedUntilConfirmed()
{
    QTemporaryDir state;
    orvadex::emu::Options options;
    options.stateDir = state.path();
    options.devices = 1;
    auto emu = std::make_unique<Emulator>(options);
    QString error;
    QVERIFY2(emu->start(&error), qPrintable(error));
    const uint16_t port = emu->port(0);
    const QByteArray pin = emu->certificateFingerprint(0);
    QVERIFY(pin.startsWith("SHA256:"));

    // First login: nothing pinned; the SDK reports what it saw.
    int login = 0;
    QCOMPARE(loginCode(port, "admin123", {}, &login), int(ZKNET_LOGGED_IN));
    QCOMPARE(peerCertificate(login), pin);
    ZKNetConnectionStop(&login);
    QCOMPARE(loginCode(port, "admin123", pin), int(ZKNET_LOGGED_IN));

    // The device keeps its key across a restart.
    emu.reset();
    options.port = port;
    emu = std::make_unique<Emulator>(options);
    QVERIFY2(emu->start(&error), qPrintable(error));
    QCOMPARE(emu->certificateFingerprint(0), pin);
    QCOMPARE(loginCode(port, "admin123", pin), int(ZKNET_LOGGED_IN));

    // A new key: refused without a login attempt, and the new fingerprint is known.
    emu->replaceCertificate(0);
    const QByteArray renewed = emu->certificateFingerprint(0);
    QVERIFY(renewed != pin);
    QCOMPARE(loginCode(port, "admin123", pin, &login), int(ZKNET_CERTIFICATE_CHANGED));
    QCOMPARE(peerCertificate(login), renewed);
    ZKNetConnectionStop(&login);
    QCOMPARE(emu->sessionCount(0), 0);
    // Confirmed by the operator: the new fingerprint is the pin now.
    QCOMPARE(loginCode(port, "admin123", renewed), int(ZKNET_LOGGED_IN));
}

void TestDeviceLink::jsonFamilyPinsTheCertificateToo()
{
    orvadex::emu::JsonDeviceOptions options;
    orvadex::emu::JsonDevices devices(options);
    QString error;
    QVERIFY2(devices.start(&error), qPrintable(error));
    QVERIFY(NAPI_JsonCommand("{\"KEY\":\"INIT\"}", nullptr, nullptr, 0, nullptr) == NAPI_OK);
    auto login = [&](const QByteArray &pin, QByteArray *seen) {
        const QByteArray text = "{\"KEY\":\"LOGIN\",\"PARAM\":{\"DEVIP\":\"127.0.0.1\",\"DEVPORT\":"
            + QByteArray::number(devices.port(0)) + ",\"USERNAME\":\"admin\",\"PASSWORD\":\"admin123\",\"FINGERPRINT\":\"" + pin
            + "\"}}";
        uint32_t handle = 0;
        int status = -1;
        char reply[512] = {};
        const int rc = NAPI_JsonCommand(text.constData(), &handle, reply, sizeof reply, &status);
        const QJsonObject r = QJsonDocument::fromJson(reply).object().value(QLatin1String("RESPONSE")).toObject();
        *seen = r.value(QLatin1String("FINGERPRINT")).toString().toLatin1();
        if (handle)
            NAPI_JsonCommand(("{\"KEY\":\"LOGOUT\",\"PARAM\":{\"HDEV\":" + QByteArray::number(handle) + "}}").constData(),
                             nullptr, nullptr, 0, nullptr);
        return rc == NAPI_OK ? status : rc;
    };
    const QByteArray pin = devices.certificateFingerprint(0);
    QByteArray seen;
    QCOMPARE(login({}, &seen), 0);
    QCOMPARE(seen, pin);
    QCOMPARE(login(pin, &seen), 0);
    devices.replaceCertificate(0);
    QCOMPARE(login(pin, &seen), 5);
    QCOMPARE(seen, devices.certificateFingerprint(0));
    QCOMPARE(login(seen, &seen), 0);
    NAPI_JsonCommand("{\"KEY\":\"UNINIT\"}", nullptr, nullptr, 0, nullptr);
}

void TestDeviceLink::relayedLoginIsRefused()
{
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    Relay mitm(emu.port(0), makeDeviceIdentity("man in the middle"));
    // Nothing pinned yet: the relay passes the real device's challenge on, but the proof is
    // bound to the relay's own TLS session and fails at the device.
    int login = 0;
    const int code = loginCode(mitm.port(), "admin123", {}, &login);
    QVERIFY2(code == ZKNET_WRONG_PASSWORD || code == ZKNET_LOGIN_REFUSED, qPrintable(QString::number(code)));
    QVERIFY(mitm.relayedFrames() >= 3); // hello, challenge, proof went through
    QVERIFY(peerCertificate(login) != emu.certificateFingerprint(0));
    ZKNetConnectionStop(&login);
    QCOMPARE(emu.sessionCount(0), 0);
    // With the device pinned, the relay's certificate gets no proof at all.
    const int before = mitm.relayedFrames();
    QCOMPARE(loginCode(mitm.port(), "admin123", emu.certificateFingerprint(0)), int(ZKNET_CERTIFICATE_CHANGED));
    QCOMPARE(mitm.relayedFrames(), before);
}

void TestDeviceLink::passwords_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("code");
    QTest::newRow("right") << QByteArray("admin") << QByteArray("admin123") << int(ZKNET_LOGGED_IN);
    QTest::newRow("wrong") << QByteArray("admin") << QByteArray("admin124") << int(ZKNET_WRONG_PASSWORD);
    QTest::newRow("empty") << QByteArray("admin") << QByteArray() << int(ZKNET_WRONG_PASSWORD);
    QTest::newRow("prefix") << QByteArray("admin") << QByteArray("admin12") << int(ZKNET_WRONG_PASSWORD);
    QTest::newRow("over-long") << QByteArray("admin") << QByteArray(100000, 'p') << int(ZKNET_WRONG_PASSWORD);
    QTest::newRow("right one with more after it") << QByteArray("admin") << QByteArray("admin123") + QByteArray(500, 'x')
                                                  << int(ZKNET_WRONG_PASSWORD);
    QTest::newRow("unknown user") << QByteArray("nobody") << QByteArray("admin123") << int(ZKNET_NO_SUCH_USER);
}

void TestDeviceLink::passwords()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(int, code);
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    QCOMPARE(loginCode(emu.port(0), password, {}, nullptr, user), code);
}

void TestDeviceLink::deviceKeepsItsKeyAndOnlyAVerifier()
{
    QTemporaryDir state;
    orvadex::emu::Options options;
    options.stateDir = state.path();
    options.devices = 1;
    options.password = "Kept-Secret-42";
    {
        Emulator emu(options);
        QString error;
        QVERIFY2(emu.start(&error), qPrintable(error));
        // A parameter write makes the device save its state.
        int login = 0;
        QCOMPARE(loginCode(emu.port(0), "Kept-Secret-42", {}, &login), int(ZKNET_LOGGED_IN));
        // A type the device keeps as written (motion records are checked per channel).
        QByteArray kept(440, '\0');
        putU32(reinterpret_cast<uint8_t *>(kept.data()), 440);
        ParamSetRequest set{};
        set.type = 600;
        set.records = kept.constData();
        set.count = 1;
        QCOMPARE(ZKNetSetParam(login, &set), 1);
        ZKNetConnectionStop(&login);
    }
    QFile key(QDir(state.path()).filePath(QStringLiteral("device-0.key")));
    QVERIFY(key.exists());
    QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QFile saved(QDir(state.path()).filePath(QStringLiteral("device-0.state")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(!saved.readAll().contains("Kept-Secret-42"));
    // Restarted from its state, the device still knows the password.
    Emulator again(options);
    QString error;
    QVERIFY2(again.start(&error), qPrintable(error));
    QCOMPARE(loginCode(again.port(0), "Kept-Secret-42"), int(ZKNET_LOGGED_IN));
    QCOMPARE(loginCode(again.port(0), "admin123"), int(ZKNET_WRONG_PASSWORD));
    // A damaged key is an error, not a silent new identity.
    again.stop();
    QFile damaged(QDir(state.path()).filePath(QStringLiteral("device-0.crt")));
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a certificate");
    damaged.close();
    Emulator broken(options);
    QVERIFY(!broken.start(&error));
    QVERIFY(error.contains(QLatin1String("device-0.crt")));
}

QTEST_GUILESS_MAIN(TestDeviceLink)
#include "tst_devicelink.moc"
