// Random and hostile traffic: a device that logs in properly and then answers every request
// with random bytes must never crash the SDK or the adapter (run under ASan and UBSan), and
// random frames must never take the emulator down.
#include "eventsink.h"

#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "emulator.h"
#include "protocol/bytes.h"
#include "protocol/login.h"
#include "protocol/tlslink.h"
#include "protocol/socketio.h"
#include "protocol/wire.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>
#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include "testwait.h"

using namespace orvadex::proto;

namespace {

// Ties both ends of the first test together: HostileDevice makes its login verifier from this
// password and the test logs in with it, so a proper session exists before the random answers
// begin. The second test turns the roles round, sends random bytes to the emulator and then checks
// with an ordinary login that it still serves.
const QByteArray kPassword = "hostile-pass";

// A random payload that often looks plausible: a status word of 0 and length words that
// are sometimes right, sometimes huge, sometimes negative.
QByteArray randomPayload(QRandomGenerator &rng)
{
    ByteWriter w;
    if (rng.bounded(10) < 7)
        w.u32(0);
    const int parts = int(rng.bounded(4));
    for (int i = 0; i < parts; ++i) {
        // The length word and the number of bytes after it are drawn independently: 1232 may be
        // followed by 50 bytes, and 0xFFFFFFFF, which is -1 as a signed integer, by none.
        switch (rng.bounded(4)) {
        case 0: w.u32(rng.generate()); break;
        case 1: w.u32(uint32_t(rng.bounded(2000))); break;
        case 2: w.u32(1232); break;
        default: w.u32(0xFFFFFFFFu); break;
        }
        const int n = int(rng.bounded(rng.bounded(10) == 0 ? 3000 : 300));
        QByteArray junk(n, Qt::Uninitialized);
        for (auto &c : junk)
            c = char(rng.bounded(256));
        w.bytes(junk);
    }
    return w.take();
}

QByteArray junk(QRandomGenerator &rng, int n)
{
    QByteArray out(n, Qt::Uninitialized);
    for (auto &c : out)
        c = char(rng.bounded(256));
    return out;
}

// An answer shaped like the real one for the request type, with random sizes and contents.
QByteArray shapedPayload(Msg type, QRandomGenerator &rng)
{
    ByteWriter w;
    w.u32(0);
    switch (type) {
    case Msg::GetDevInfo: {
        // One byte short, exact, one byte over and empty, against the 1232 bytes the test asks
        // for. The exact size stands twice, so it comes up in two draws of five.
        static const int sizes[] = {1231, 1232, 1232, 1233, 0};
        w.blob(junk(rng, sizes[rng.bounded(5)]));
        break;
    }
    case Msg::QueryParam: {
        w.blob(junk(rng, int(rng.bounded(600))));
        // One count in five is any 32-bit number, while the loop below writes at most 12 items: a
        // count of 3000000000 is followed by 12. A count of 9 to 11 is honest, yet more than the 8
        // items the test has room for.
        const uint32_t count = rng.bounded(5) == 0 ? rng.generate() : rng.bounded(12);
        w.u32(count);
        for (uint32_t i = 0; i < std::min<uint32_t>(count, 12); ++i)
            w.blob(junk(rng, rng.bounded(2) ? 440 : int(rng.bounded(900))));
        break;
    }
    case Msg::QueryLog: {
        ByteWriter log;
        log.i32(int32_t(rng.generate())).u32(rng.bounded(200)).bytes(junk(rng, int(rng.bounded(500))));
        w.blob(log.data());
        break;
    }
    default:
        break;
    }
    // One answer in four is cut. The + 1 lets the draw reach the full size: a payload of 4 bytes
    // keeps 0 to 4 of them, so even the status word may be incomplete.
    if (rng.bounded(4) == 0)
        return w.data().left(int(rng.bounded(uint32_t(w.data().size()) + 1))); // cut short
    return w.take();
}

// Serves one connection at a time on its own thread, from construction to destruction, so a
// repeated login waits until serve() has left the one before. The connections share the generator
// made in run(), and a later one continues its sequence.
class HostileDevice
{
public:
    HostileDevice()
    {
        QString error;
        m_listen = listenTcp("127.0.0.1", 0, &m_port, &error);
        m_thread = std::thread([this] { run(); });
    }
    ~HostileDevice()
    {
        // The order matters: the flag ends the loops, the join waits until the thread has left
        // them, and only then is the listening socket closed, so the thread never polls a closed
        // descriptor.
        m_stop = true;
        m_thread.join();
        closeSocket(m_listen);
    }
    uint16_t port() const { return m_port; }

private:
    void run()
    {
        // The fixed seed repeats the same sequence of draws in each run, but which request meets
        // which draw depends on timing, since serve() also draws in rounds without a request.
        QRandomGenerator rng(20261212);
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // Waiting at most 100 ms at a time lets the thread notice m_stop when no client comes;
            // a bare accept() would hold up the join.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd >= 0)
                serve(fd, rng);
            closeSocket(fd);
        }
    }
    void serve(int fd, QRandomGenerator &rng)
    {
        // A proper TLS session and login; the hostility starts after it.
        static const DeviceIdentity identity = makeDeviceIdentity("hostile device");
        static const Verifier verifier = makeVerifier(kPassword, kMinKdfIterations);
        QString error;
        auto link = TlsLink::server(fd, identity, &error);
        if (!link || !link->handshake(3000, &error))
            return;
        FrameReader reader;
        Frame f;
        Hello hello;
        if (deviceLogin(*link, reader, 3000, [](const QByteArray &) { return std::optional<Verifier>(verifier); }, {}, &hello)
            != LoginOk)
            return;
        // Puts a payload into a properly encoded frame, so that only the contents are random. A
        // false result makes the callers end the session.
        auto push = [&](Msg type, uint8_t flags, uint32_t id, const QByteArray &payload) {
            FrameHeader out;
            out.type = uint16_t(type);
            out.flags = flags;
            out.requestId = id;
            return link->send(encodeFrame(out, payload), 1000);
        };
        while (!m_stop) {
            // The 20 ms wait sets the pace: when it runs out without a frame, the round still goes
            // on to the unsolicited messages below.
            const auto rc = reader.read(*link, 20, &f);
            if (rc == FrameReader::Result::Closed || rc == FrameReader::Result::Malformed)
                return;
            if (rc == FrameReader::Result::Frame) {
                const QByteArray answer = rng.bounded(2) ? shapedPayload(f.type(), rng) : randomPayload(rng);
                if (f.header.requestId && !push(f.type(), FlagReply, f.header.requestId, answer))
                    return;
            }
            static const Msg unsolicited[] = {Msg::DeviceMessage, Msg::RemoteTestReply, Msg::UpgradeProgress, Msg::SearchHit, Msg::LoginResult};
            if (rng.bounded(3) == 0 && !push(unsolicited[rng.bounded(5)], 0, 0, randomPayload(rng)))
                return;
            // The id of 0 to 49 is not taken from a request, so this reply may match none, or one
            // that is waiting for something else.
            if (rng.bounded(4) == 0 && !push(Msg::GetDevInfo, FlagReply, rng.bounded(50), randomPayload(rng)))
                return;
        }
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestHostileDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        ZKNetSetTimeout(3000); // generous: the machine may be busy with other builds
    }
    void cleanupTestCase() { QZKAdapterRelease(); }
    void randomRepliesNeverCrashTheSdk();
    void randomFramesNeverTakeTheEmulatorDown();
};

void TestHostileDevice::randomRepliesNeverCrashTheSdk()
{
    HostileDevice device;
    EventSink sink;
    ZKLoginParam block;
    block.address = "127.0.0.1";
    block.port = device.port();
    block.user = "admin";
    block.password = kPassword.constData();
    block.userValue = 1;
    block.receiver = &sink;
    // The device's end of the handshake runs in this process too: on a loaded machine it may
    // outlast the SDK's time-out, and the login is tried again.
    QZKFactory *h = nullptr;
    for (int attempt = 0; attempt < 3; ++attempt) {
        sink.events.clear();
        h = QZKAdapterConnectionStartEx(0, &block);
        QTRY_VERIFY_WITH_TIMEOUT(!sink.ofType(ZKEvent::Connect).isEmpty(), kEventWaitMs);
        // Only a failed connection is tried again; another code leaves the loop and is judged
        // below. After a third failure h has been stopped, but the event is still in the sink, so
        // the comparison ends the test before h is used again.
        if (sink.ofType(ZKEvent::Connect).first().code != ZKNET_CONNECT_FAILED)
            break;
        QZKAdapterConnectionStop(h);
        QCoreApplication::processEvents(); // what the stopped login posted
    }
    QCOMPARE(sink.ofType(ZKEvent::Connect).first().code, 101);
    ParamCondition all{36, {-1, -1, -1, -1, -1, -1, -1, -1}};
    QByteArray buffer(4096, '\0');
    QByteArray list(8 * 440, '\0');
    int answered = 0;
    for (int i = 0; i < 60 && h->login; ++i) {
        const int r1 = QZKAdapterGetDevInfo(h, buffer.data(), 1232);
        ParamQueryExRequest q{};
        q.type = 516;
        q.condition = &all;
        q.listBuffer = list.data();
        q.itemSize = 440;
        q.itemCount = 8;
        const int r2 = QZKAdapterQueryParamEx(h, &q);
        // itemCount goes in as the room in the list and is read back here: a device that claims
        // billions of items must not push it past 8.
        QVERIFY(q.itemCount >= 0 && q.itemCount <= 8);
        ParamQueryExRequest wide{};
        wide.type = 511;
        wide.buffer = buffer.data();
        wide.size = 280;
        const int r3 = QZKAdapterQueryParamEx(h, &wide);
        ParamQueryRequest cb{};
        cb.type = 505;
        cb.headerCallback = [](const char *, int, intptr_t) {};
        cb.itemCallback = [](const char *, int, intptr_t) {};
        const int r4 = QZKAdapterQueryParam(h, &cb);
        RemoteTestRequest rt;
        rt.commandId = 55;
        rt.userValue = 1;
        rt.receiver = &sink;
        const int r5 = QZKAdapterRemoteTest(h, &rt);
        LogQueryCondition cond{};
        LogQueryRequest lq;
        lq.query = &cond;
        lq.receiver = &sink;
        QZKAdapterQueryLog(h, &lq);
        ZKNetPTZRequest ptz{};
        const int r6 = QZKAdapterPTZControl(h, 1, &ptz);
        // Whatever arrived, these calls may only report 0 for success or 1 for failure.
        for (int r : {r1, r2, r3, r4, r5, r6})
            QVERIFY(r == 0 || r == 1);
        answered += (r1 == 0) + (r2 == 0) + (r3 == 0) + (r4 == 0);
        QCoreApplication::processEvents();
    }
    // Valid frames with nonsense inside never cost the connection, and some answers that
    // happened to have the right shape were taken.
    QCOMPARE(sink.ofType(ZKEvent::Connect).size(), 1);
    QVERIFY(answered > 0);
    QZKAdapterConnectionStop(h);
    QCoreApplication::processEvents();
}

void TestHostileDevice::randomFramesNeverTakeTheEmulatorDown()
{
    orvadex::emu::Options o;
    o.devices = 1;
    orvadex::emu::Emulator emu(o);
    QString error;
    QVERIFY(emu.start(&error));
    QRandomGenerator rng(7);
    for (int i = 0; i < 40; ++i) {
        int fd = connectTcp("127.0.0.1", emu.port(0), 1000, &error);
        QVERIFY(fd >= 0);
        FrameHeader h;
        h.type = uint16_t(rng.bounded(i % 2 ? 0x80 : 0x10));
        h.requestId = rng.generate();
        // One round in three sends the bytes with no frame around them. Either way they go
        // straight over TCP, with no TLS handshake or login first.
        QByteArray bytes = rng.bounded(3) == 0 ? randomPayload(rng) : encodeFrame(h, randomPayload(rng));
        sendAll(fd, bytes, 1000);
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        // Reads until the emulator closes or resets the connection, so that each round is over
        // before the next one connects.
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        closeSocket(fd);
    }
    // Still serving. The login is what is checked, not how fast a busy machine makes it.
    ZKNetSetTimeout(30000);
    EventSink s;
    ZKLoginParam block;
    block.address = "127.0.0.1";
    block.port = emu.port(0);
    block.user = "admin";
    block.password = "admin123";
    block.receiver = &s;
    QZKFactory *h = QZKAdapterConnectionStartEx(0, &block);
    QTRY_VERIFY_WITH_TIMEOUT(!s.ofType(ZKEvent::Connect).isEmpty(), kEventWaitMs);
    // Stopping and restoring the time-out come before the comparison, because a failed QCOMPARE
    // returns at once and would skip them.
    QZKAdapterConnectionStop(h);
    ZKNetSetTimeout(3000);
    QCOMPARE(s.ofType(ZKEvent::Connect).first().code, 101);
}

QTEST_GUILESS_MAIN(TestHostileDevice)
#include "tst_hostiledevice.moc"
