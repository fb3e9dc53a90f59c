// An emulator left serving for days keeps only what its open connections need: a connection's
// thread goes with it, and what devices record of the calls they saw stays bounded.
#include "emulator.h"
#include "jsondevice.h"
#include "net/zknet.h"
#include "protocol/socketio.h"
#include "protocol/tlslink.h"

#include <QtTest/QtTest>
#include "testwait.h"

#include <atomic>
#include <functional>

using orvadex::emu::Emulator;

namespace {

// If every ended connection left its thread running, the count would finish at idle + 24 instead
// of idle, which is too far off to pass.
constexpr int kConnections = 24;
// Has to equal the emulator's own cap on recorded calls, because the history test compares the
// list size exactly.
constexpr int kHistoryLimit = 1000;

// The counters are atomic so that onStatus() may count on another thread while login() polls them.
// They run on across logins and are not reset, so login() compares them with earlier values and
// not with zero.
std::atomic<int> g_loggedIn{0};
std::atomic<int> g_failed{0};

// Any code other than ZKNET_LOGGED_IN counts as a failure, whatever its cause.
int onStatus(int code, void *)
{
    if (code == ZKNET_LOGGED_IN)
        ++g_loggedIn;
    else
        ++g_failed;
    return 0;
}

// Logs in through the network SDK and waits for the answer; 0 when refused.
int login(uint16_t port)
{
    const int before = g_loggedIn + g_failed;
    ZKNetConnectRecordEx rec{};
    rec.basic.address = "127.0.0.1";
    rec.basic.port = port;
    rec.basic.user = "admin";
    rec.basic.password = "admin123";
    rec.basic.statusCallback = &onStatus;
    int handle = ZKNetConnectionStartEx(&rec);
    const int loggedIn = g_loggedIn;
    // Either outcome ends the wait, so a refusal is answered at once instead of after the full
    // timeout.
    if (!QTest::qWaitFor([&] { return g_loggedIn + g_failed > before; }, kEventWaitMs) || g_loggedIn == loggedIn) {
        // A refused or unanswered attempt is stopped too, so that it does not run on into the next
        // login.
        ZKNetConnectionStop(&handle);
        return 0;
    }
    return handle;
}

// Connects, shakes hands and goes without a word: the device has served the connection on a
// thread of its own, and its session ends.
bool handshakeOnly(uint16_t port)
{
    QString error;
    int fd = orvadex::proto::connectTcp("127.0.0.1", port, kEventWaitMs, &error);
    if (fd < 0)
        return false;
    auto link = orvadex::proto::TlsLink::client(fd, &error);
    const bool ok = link && link->handshake(kEventWaitMs, &error);
    // The link goes first, while its descriptor is still open. After closeSocket() the system may
    // give the same number to another socket.
    link.reset();
    orvadex::proto::closeSocket(fd);
    return ok;
}

} // namespace

class TestEmulatorSessions : public QObject
{
    Q_OBJECT

private slots:
    // The SDK is set up once for the whole run. Encryption and timeout are set here, before the
    // first login, and cleanupTestCase() releases the SDK after the last test.
    void initTestCase()
    {
        QCOMPARE(ZKNetInit(), 1);
        ZKNetSetEncription(1);
        ZKNetSetTimeout(kEventWaitMs);
    }
    void cleanupTestCase() { ZKNetRelease(); }

    void endedConnectionsLeaveNoThreadBehind_data();
    void endedConnectionsLeaveNoThreadBehind();
    void callHistoriesKeepTheNewest();
};

void TestEmulatorSessions::endedConnectionsLeaveNoThreadBehind_data()
{
    // "json" takes the same handshake path as "handshake", but aims at the JSON devices' port and
    // reads their thread count.
    QTest::addColumn<QString>("kind");
    QTest::newRow("logins and logouts") << QStringLiteral("login");
    QTest::newRow("connections without a login") << QStringLiteral("handshake");
    QTest::newRow("JSON family, connections without a login") << QStringLiteral("json");
}

void TestEmulatorSessions::endedConnectionsLeaveNoThreadBehind()
{
    QFETCH(QString, kind);
    orvadex::emu::Options options;
    options.devices = 1;
    options.jsonDevices = kind == QLatin1String("json") ? 1 : 0;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    // Picks the counter of the device family under test. The lambdas hold emu by reference and
    // read the count afresh at every call, so they must not outlive emu.
    const std::function<int()> threads = kind == QLatin1String("json") ? std::function<int()>([&] { return emu.jsonDevices()->threadCount(); })
                                                                      : std::function<int()>([&] { return emu.threadCount(); });
    // The baseline is taken after start() and before the first connection.
    const int idle = threads();
    QVERIFY(idle > 0); // the listeners
    for (int i = 0; i < kConnections; ++i) {
        if (kind == QLatin1String("login")) {
            int handle = login(emu.port(0));
            QVERIFY(handle);
            // The emulator may register the session a little after the client has its answer, so
            // the count is polled.
            QTRY_COMPARE_WITH_TIMEOUT(emu.sessionCount(0), 1, kEventWaitMs);
            // This also checks the earlier rounds: one thread left over from a previous login
            // would make it idle + 2.
            QCOMPARE(threads(), idle + 1); // the open session's
            ZKNetConnectionStop(&handle);
            // Waiting for 0 here makes sure that the 1 seen in the next round belongs to the new
            // session.
            QTRY_COMPARE_WITH_TIMEOUT(emu.sessionCount(0), 0, kEventWaitMs);
        } else {
            QVERIFY(handshakeOnly(kind == QLatin1String("json") ? emu.jsonDevices()->port(0) : emu.port(0)));
        }
    }
    // Each connection's thread ends with it; none is kept until the emulator stops.
    QTRY_COMPARE_WITH_TIMEOUT(threads(), idle, kEventWaitMs);
    emu.stop();
    // After stop() the listeners' threads must be gone as well, so the expected count is 0 and not
    // idle.
    QCOMPARE(threads(), 0);
}

void TestEmulatorSessions::callHistoriesKeepTheNewest()
{
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    int handle = login(emu.port(0));
    QVERIFY(handle);
    // Codes rise by one per call, so a code tells which call it came from: 1200 calls give 5000 to
    // 6199.
    constexpr int kFirstCode = 5000;
    const int calls = kHistoryLimit + 200;
    for (int i = 0; i < calls; ++i) {
        ZKNetSimpleCmdRecord cmd{};
        cmd.command = 1;
        cmd.messageCode = kFirstCode + i;
        ZKNetSimpleCmd(handle, &cmd);
    }
    const int last = kFirstCode + calls - 1;
    // The calls may still be arriving after the loop, so the test waits for the newest code. The
    // isEmpty() check comes first because last() needs a non-empty list.
    QTRY_VERIFY_WITH_TIMEOUT(!emu.simpleCommands(0).isEmpty() && emu.simpleCommands(0).last() == last, kEventWaitMs);
    const QList<int> seen = emu.simpleCommands(0);
    QCOMPARE(seen.size(), kHistoryLimit);
    // 6199 - 1000 + 1 = 5200: the oldest 200 calls, 5000 to 5199, have been dropped.
    QCOMPARE(seen.first(), last - kHistoryLimit + 1);
    ZKNetConnectionStop(&handle);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestEmulatorSessions)
#include "tst_emulatorsessions.moc"
