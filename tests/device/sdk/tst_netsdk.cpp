// The device-access layer and the network SDK against the device emulator on loopback ports
// that the test picks.
#include "eventsink.h"

#include "device/sdk/qzkadapter.h"
#include "device/sdk/qzkwin.h"
#include "emulator.h"
#include "protocol/bytes.h"
#include "protocol/netparams.h"
#include "protocol/records.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;
using orvadex::emu::Fault;
using orvadex::emu::ParamFault;

namespace {

// Requests get a generous time-out: a busy machine with sanitizers answers slowly, and a
// request that times out by accident fails a test that is about something else. The tests of
// the time-out itself set the short one.
constexpr int kTimeoutMs = 8000;
constexpr int kShortTimeoutMs = 1500;
constexpr int kEventMs = kEventWaitMs; // longest wait for an event that must come

// A stalled or late device holds this long in the tests of waiting for it: far beyond what a
// loaded machine adds to an answer that does not wait.
constexpr int kLongFaultMs = 20000;

// Sets how long the emulator's stalled and late answers hold for one test, also on a failed check.
struct FaultHold
{
    // Borrowed, not owned: the emulator must outlive this object. The destructor puts back the
    // constant kLateParamAnswerMs and not the value found at construction, so a hold nested in
    // another one ends both.
    Emulator *emu;
    FaultHold(Emulator *e, int ms) : emu(e) { emu->setFaultHoldMs(ms); }
    ~FaultHold() { emu->setFaultHoldMs(orvadex::emu::kLateParamAnswerMs); }
};

// Sets the short request time-out for one test and restores the usual one, also on a failed check.
struct ShortTimeout
{
    // The time-out is set without a handle, so it applies to the SDK and not to one session. The
    // tests declare this object before their Session. Locals are destroyed in reverse order, so
    // the session is stopped while the short time-out still holds, and only then does kTimeoutMs
    // come back for the next test.
    ShortTimeout() { ZKNetSetTimeout(kShortTimeoutMs); }
    ~ShortTimeout() { ZKNetSetTimeout(kTimeoutMs); }
};

// One logged-in (or trying) device session: the handle and the receiver of its events.
struct Session
{
    // The destructor body stops the connection before the members are destroyed, so the receiver
    // still exists while the session is being ended.
    EventSink sink;
    QZKFactory *handle = nullptr;
    // The login block holds bare pointers into these two arrays. They are members so that the
    // characters live as long as the session and not just as long as the arguments of start().
    QByteArray user, password;

    // Whoever stops the connection by hand must set handle to null afterwards, as
    // parameterQueryWithoutWaiting does, or the same handle would be stopped a second time here.
    ~Session() { QZKAdapterConnectionStop(handle); }

    // Only begins the login and returns with the handle; the outcome comes later as a Connect
    // event in sink, so call firstConnectCode() or loggedIn() before using the session. The user
    // value 0x5150 is what the tests expect to find again in every event they compare it with.
    // Call this once per object, since a second call would overwrite the first handle without
    // stopping it.
    void start(uint16_t port, const QByteArray &u = "admin", const QByteArray &p = "admin123")
    {
        user = u;
        password = p;
        ZKLoginParam block;
        block.address = "127.0.0.1";
        block.port = port;
        block.user = user.constData();
        block.password = password.constData();
        block.userValue = 0x5150;
        block.receiver = &sink;
        handle = QZKAdapterConnectionStartEx(0, &block);
    }
    // Runs the event loop until a Connect event is there, which is also what lets queued events
    // reach the sink. Returns -1 if none comes within kEventMs. Later Connect events do not change
    // the result: after a login and a loss it still gives the login's code, so tests of a loss
    // look at index 1 instead.
    int firstConnectCode()
    {
        if (!QTest::qWaitFor([&] { return !sink.ofType(ZKEvent::Connect).isEmpty(); }, kEventMs))
            return -1;
        return sink.ofType(ZKEvent::Connect).first().code;
    }
    // 101 is the code that loginOutcomes expects for the right password. This says how the login
    // went and not whether the connection is still up, because it reads the first event.
    bool loggedIn() { return firstConnectCode() == 101; }
};

// Builds the condition with -1 in every value, which the tests use to read or write the records of
// all channels in one call. A slot left at 0 would be a different condition, so the loop has to
// cover the whole array.
ParamCondition allItems()
{
    ParamCondition c;
    c.size = 36;
    for (int &v : c.values)
        v = -1;
    return c;
}

// Makes a record whose first four bytes hold its own length and whose other bytes are the fill
// character: record(64, 'w') is the length 64 followed by 60 times 'w'. The length overwrites the
// fill, so size must be at least 4. A different fill for each channel lets a test see which record
// came back.
QByteArray record(int size, char fill)
{
    QByteArray r(size, fill);
    orvadex::proto::putU32(reinterpret_cast<uint8_t *>(r.data()), uint32_t(size));
    return r;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase first and
// cleanupTestCase last, and calls a slot once per row of its _data function. Most tests share the
// emulator in m_emu, so a test that sets a fault or changes a device has to undo it. Tests that
// need other options, a restart or a reboot start an emulator of their own.
class TestNetSdk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginOutcomes_data();
    void loginOutcomes();
    void lostConnectionIsReported();
    void deviceInformationRecord_data();
    void deviceInformationRecord();
    void parametersRoundTripAndSurviveARestart();
    void encryptionModeZeroStillSealsParameters();
    void ptzCommandReachesTheDevice();
    void remoteTestAnswersItsReceiver();
    void longRemoteTestDeliversEveryStep();
    void refusedRemoteTestReportsRefusal();
    void simpleCommandsProduceDeviceMessages_data();
    void simpleCommandsProduceDeviceMessages();
    void alarmsArriveFromLoginAndFollowTheSubscription();
    void deviceLogQueryAnswersTheReceiver();
    void upgradeReportsProgressToTheEnd();
    void upgradeOfABadFileReportsTheFileError();
    void lanSearchFindsTheEmulatedDevices();
    void newNetworkSettingsAreApplied_data();
    void newNetworkSettingsAreApplied();
    void stalledReplyFailsWithinTheTimeout();
    void informationReadWithTheLoginNeedsNoRoundTrip();
    void parameterQueryWithoutWaiting_data();
    void parameterQueryWithoutWaiting();
    void loginsCreateNoThreadOnTheCallingThread();
    void sessionThreadsRunAsBatchThreads();
    void badDeviceInformationRepliesFail_data();
    void badDeviceInformationRepliesFail();
    void shortStatusMessagesArriveWithoutHarm();
    void silentDeviceIsReportedLost();
    void rebootDropsTheDeviceUntilItIsBack();
    void specialDevicesShowInTheirInformation();
    void scriptedAlarmsArriveAsWritten();

private:
    std::unique_ptr<Emulator> m_emu;
    // Holds what the shared emulator stores. The directory is new for each run and removed with
    // this object, so no run finds the records of an earlier one.
    QTemporaryDir m_state;
};

void TestNetSdk::initTestCase()
{
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // State 0 is expected once the two init calls have succeeded; cleanupTestCase expects 1 after
    // the release.
    QCOMPARE(QZKAdapterNetLoadState(), 0);
    ZKNetSetTimeout(kTimeoutMs);
    orvadex::emu::Options o;
    // The tests address these devices by index: 0 is the 8-channel DVR, 1 the 16-channel NVR and 2
    // the IPC with one channel. Tests that loop use deviceCount(), but many name an index
    // directly, so fewer than three would break them.
    o.devices = 3;
    // The number really used is read back with searchPort() after the start, which is why the
    // search target is set last in this function.
    o.searchPort = 0;
    // Quiet unless a test asks: alarms would mix with the messages the tests wait for.
    o.alarmIntervalMs = 3600 * 1000;
    o.stateDir = m_state.path();
    m_emu = std::make_unique<Emulator>(o);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    // Answers to a search may come late on a busy machine: listen long enough for all.
    ZKNetSetSearchTarget("127.0.0.1", m_emu->searchPort(), 2500);
}

void TestNetSdk::cleanupTestCase()
{
    m_emu->stop();
    QZKAdapterRelease();
    QCOMPARE(QZKAdapterNetLoadState(), 1);
}

void TestNetSdk::loginOutcomes_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("code");
    // A wrong and an empty password give the same code, while an unknown user has its own. Later
    // tests rely on these values too: 103 after a password change and 106 for a device that is
    // away during its reboot.
    QTest::newRow("right password") << QByteArray("admin") << QByteArray("admin123") << false << 101;
    QTest::newRow("wrong password") << QByteArray("admin") << QByteArray("admin124") << false << 103;
    QTest::newRow("empty password") << QByteArray("admin") << QByteArray("") << false << 103;
    QTest::newRow("unknown user") << QByteArray("guest") << QByteArray("admin123") << false << 110;
    QTest::newRow("nobody listening") << QByteArray("admin") << QByteArray("admin123") << true << 106;
}

void TestNetSdk::loginOutcomes()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(bool, closedPort);
    QFETCH(int, code);
    uint16_t port = m_emu->port(0);
    if (closedPort) {
        // A short-lived second emulator supplies a port number that was usable a moment ago. A
        // number written into the test could belong to some other program on the machine, and the
        // connection would then not be refused.
        Emulator gone(orvadex::emu::Options{});
        QString e;
        QVERIFY(gone.start(&e));
        port = gone.port(0);
        gone.stop(); // the port is free again: nothing answers there
    }
    Session s;
    s.start(port, user, password);
    QVERIFY(s.handle);
    QVERIFY(s.handle->login != 0); // the handle is kept; the outcome comes as an event
    QCOMPARE(s.firstConnectCode(), code);
    const SeenEvent e = s.sink.ofType(ZKEvent::Connect).first();
    QVERIFY(e.onGuiThread);
    QCOMPARE(e.userValue, qintptr(0x5150));
    // 1232 bytes is the full size of the device information record. The call returns 0 for success
    // and 1 for failure, so a failed login must give 1 here even though the handle itself is
    // valid.
    char info[1232];
    QCOMPARE(QZKAdapterGetDevInfo(s.handle, info, sizeof info), code == 101 ? 0 : 1);
}

void TestNetSdk::lostConnectionIsReported()
{
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    m_emu->dropConnections(0);
    // The first Connect event is the login, so the loss is the second one, at index 1. Waiting for
    // at least two keeps the test from reading that index too early.
    QTRY_VERIFY_WITH_TIMEOUT(s.sink.ofType(ZKEvent::Connect).size() >= 2, kEventMs);
    QCOMPARE(s.sink.ofType(ZKEvent::Connect).at(1).code, 105);
    char info[1232];
    // No information was read before the drop, so the record that came with the login has not been
    // used yet. The call must fail all the same once the connection is lost.
    QCOMPARE(QZKAdapterGetDevInfo(s.handle, info, sizeof info), 1);
}

void TestNetSdk::deviceInformationRecord_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("hasIp");
    QTest::newRow("DVR") << 0 << 0 << 8 << 0;
    QTest::newRow("NVR") << 1 << 3 << 16 << 1;
    QTest::newRow("IPC") << 2 << 4 << 1 << 1;
}

void TestNetSdk::deviceInformationRecord()
{
    QFETCH(int, device);
    QFETCH(int, kind);
    QFETCH(int, channels);
    QFETCH(int, hasIp);
    Session s;
    s.start(m_emu->port(device));
    QVERIFY(s.loggedIn());
    ZKDeviceInfo info{};
    QCOMPARE(QZKAdapterGetDevInfo(s.handle, info.bytes, sizeof info.bytes), 0);
    QCOMPARE(orvadex::rec::deviceKind(info), kind);
    int total = 0, analog = 0;
    QZKAdapterGetChannelCount(&info, &total, &analog);
    QCOMPARE(total, channels);
    QCOMPARE(QZKAdapterHasIpChannels(&info), hasIp);
    QCOMPARE(QByteArray::fromStdString(orvadex::rec::textAt(info.bytes, 80, 40)), m_emu->spec(device).name);
    QVERIFY(info.bytes[285] != 0);
    const ZKDeviceInfo expected = m_emu->deviceInfo(device);
    // Compares all 1232 bytes with what the emulator holds, so a shifted or cut field shows even
    // where the single checks above do not look.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(info.bytes), 1232), QByteArray(reinterpret_cast<const char *>(expected.bytes), 1232));
    // A buffer smaller than the record is refused instead of overrun.
    char small[100];
    QCOMPARE(QZKAdapterGetDevInfo(s.handle, small, sizeof small), 1);
}

// Writes records in one session, ends it, restarts the emulator on the same state directory and
// reads them in a second session. It has its own emulator and directory, because restarting the
// shared one would disturb the other tests.
void TestNetSdk::parametersRoundTripAndSurviveARestart()
{
    QTemporaryDir state;
    orvadex::emu::Options o;
    o.devices = 1;
    o.stateDir = state.path();
    auto emu = std::make_unique<Emulator>(o);
    QString error;
    QVERIFY(emu->start(&error));
    const int channels = emu->spec(0).channels;
    const ParamCondition all = allItems();
    {
        Session s;
        s.start(emu->port(0));
        QVERIFY(s.loggedIn());
        // A device-wide record written and read back.
        QByteArray written = record(64, 'w');
        // A single record travels through buffer and size. The lists further down use listBuffer,
        // itemSize and itemCount together with a condition instead.
        ParamQueryExRequest set{};
        set.type = 600;
        set.buffer = written.data();
        set.size = int(written.size());
        QCOMPARE(QZKAdapterSetParamEx(s.handle, &set), 0);
        QByteArray read(64, '\0');
        ParamQueryExRequest query{};
        query.type = 600;
        query.buffer = read.data();
        query.size = int(read.size());
        QCOMPARE(QZKAdapterQueryParamEx(s.handle, &query), 0);
        QCOMPARE(read, written);
        // A per-channel list written with the all-items condition.
        QByteArray list;
        for (int i = 0; i < channels; ++i) {
            // The device keeps its grid size (bytes 52, 53) and takes listed output times (55).
            QByteArray r = record(440, char('a' + i));
            r[52] = r[53] = r[55] = 0;
            list += r;
        }
        // The fourth value counts records, not bytes. Each record carries its own length in its
        // first four bytes, so for 8 channels the list is 8 * 440 = 3520 bytes and the count is 8.
        ParamSetRequest write{516, &all, list.constData(), channels, 0};
        QCOMPARE(QZKAdapterSetParam(s.handle, &write), 0);
        // Defaults stay defaults.
        QByteArray defaults(440 * channels, '\x7F');
        ParamQueryExRequest dq{};
        dq.type = 516;
        dq.condition = &all;
        dq.listBuffer = defaults.data();
        dq.itemSize = 440;
        dq.itemCount = channels;
        QCOMPARE(QZKAdapterQueryDefaultParamEx(s.handle, &dq), 0);
        // Looks at the second channel, which was just overwritten with 'b'. The default must still
        // be zeros after the length, and since the buffer was filled with 0x7F beforehand, those
        // zeros can only have been written by the call.
        QCOMPARE(defaults.mid(440, 440), record(440, '\0'));
        // An unknown type that was never written is a failure.
        ParamQueryExRequest unknown{};
        unknown.type = 9999;
        unknown.buffer = read.data();
        unknown.size = int(read.size());
        QCOMPARE(QZKAdapterQueryParamEx(s.handle, &unknown), 1);
        // A buffer too small for the record is refused.
        ParamQueryExRequest tooSmall{};
        tooSmall.type = 600;
        tooSmall.buffer = read.data();
        // Only the stated size is too small: the array behind it still has 64 bytes, while the
        // stored record of type 600 needs 64.
        tooSmall.size = 10;
        QCOMPARE(QZKAdapterQueryParamEx(s.handle, &tooSmall), 1);
    }
    // The session above has ended with its block, so the stop does not hit an open login. The
    // explicit stop also matters for the next statement, which constructs the new emulator before
    // the assignment destroys the old one; without it both would be running on one state
    // directory.
    emu->stop();
    emu = std::make_unique<Emulator>(o);
    QVERIFY(emu->start(&error));
    Session s;
    s.start(emu->port(0));
    QVERIFY(s.loggedIn());
    QByteArray back(440 * channels, '\0');
    ParamQueryExRequest q{};
    q.type = 516;
    q.condition = &all;
    q.listBuffer = back.data();
    q.itemSize = 440;
    q.itemCount = channels;
    QCOMPARE(QZKAdapterQueryParamEx(s.handle, &q), 0);
    QCOMPARE(q.itemCount, channels);
    // Rebuilds what the loop above wrote for the last channel, including the three bytes set to
    // zero. With 8 channels the fill is 'a' + 7 = 'h' and the record starts at byte 440 * 7 =
    // 3080.
    QByteArray last = record(440, char('a' + channels - 1));
    last[52] = last[53] = last[55] = 0;
    QCOMPARE(back.mid(440 * (channels - 1), 440), last);
    QByteArray wide(64, '\0');
    ParamQueryExRequest wq{};
    wq.type = 600;
    wq.buffer = wide.data();
    wq.size = int(wide.size());
    QCOMPARE(QZKAdapterQueryParamEx(s.handle, &wq), 0);
    QCOMPARE(wide, record(64, 'w'));
    // The callback form hands each item to the item callback.
    static int items;
    // The callback captures nothing and so counts in a static variable. A static keeps its value
    // between calls, hence the reset.
    items = 0;
    ParamQueryRequest cb{};
    cb.type = 516;
    cb.condition = &all;
    cb.itemSize = 440;
    // Counts an item only if it has the full length and carries the user value of the request, so
    // a wrong length or a lost user value shows up as too low a count in the check below.
    cb.itemCallback = [](const char *, int length, intptr_t user) {
        if (length == 440 && user == 77)
            ++items;
    };
    cb.userValue = 77;
    QCOMPARE(QZKAdapterQueryParam(s.handle, &cb), 0);
    QCOMPARE(items, channels);
}

void TestNetSdk::encryptionModeZeroStillSealsParameters()
{
    // The mode is set without a handle and so concerns every later login. It is switched back to 1
    // right after the login and before the first check, because a failing check leaves the
    // function at once and would pass mode 0 on to the tests that follow.
    ZKNetSetEncription(0);
    Session s;
    s.start(m_emu->port(0));
    const bool ok = s.loggedIn();
    ZKNetSetEncription(1);
    QVERIFY(ok);
    QByteArray read(280, '\0');
    ParamQueryExRequest q{};
    q.type = 511;
    q.buffer = read.data();
    q.size = int(read.size());
    QCOMPARE(QZKAdapterQueryParamEx(s.handle, &q), 0);
    // The record must still arrive readable. The web port is a good witness because the emulator
    // gives its own port there, a number the test knows from another source.
    QCOMPARE(orvadex::proto::getU32(reinterpret_cast<const uint8_t *>(read.constData()) + orvadex::rec::network::WebPort),
             uint32_t(m_emu->port(0)));
}

void TestNetSdk::ptzCommandReachesTheDevice()
{
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    // The emulator keeps a list of the commands it received, so the test compares with the count
    // from before. The list is read right after the call without waiting: a result of 0 therefore
    // has to mean that the device has already taken the command.
    const int before = m_emu->ptzCalls(0).size();
    ZKNetPTZRequest req{};
    req.channel = 2;
    req.values[0] = 5;
    QCOMPARE(QZKAdapterPTZControl(s.handle, 21, &req), 0);
    const auto calls = m_emu->ptzCalls(0);
    QCOMPARE(calls.size(), before + 1);
    QCOMPARE(calls.last().command, 21);
    QCOMPARE(calls.last().channel, 2);
    QCOMPARE(calls.last().values.value(0), 5);
    // Device 0 has 8 channels, so 99 is out of range and the call must report failure.
    req.channel = 99;
    QCOMPARE(QZKAdapterPTZControl(s.handle, 21, &req), 1);
}

void TestNetSdk::remoteTestAnswersItsReceiver()
{
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    // The reply belongs to the receiver named in the request. The session has its own sink, and
    // the last check makes sure that nothing of the reply ended up there.
    EventSink page;
    RemoteTestRequest r;
    r.commandId = 55;
    r.data = "ping";
    r.length = 4;
    r.userValue = 0x77;
    r.receiver = &page;
    QCOMPARE(QZKAdapterRemoteTest(s.handle, &r), 0);
    QTRY_COMPARE_WITH_TIMEOUT(page.ofType(ZKEvent::RemoteReply).size(), 1, kEventMs);
    const SeenEvent e = page.ofType(ZKEvent::RemoteReply).first();
    QVERIFY(e.onGuiThread);
    QCOMPARE(e.code, 55);
    QCOMPARE(e.userValue, qintptr(0x77));
    // The answer is four zero bytes followed by the data that was sent, 8 bytes for "ping".
    QCOMPARE(e.payload, QByteArray(4, '\0') + "ping");
    QVERIFY(s.sink.ofType(ZKEvent::RemoteReply).isEmpty());
}

void TestNetSdk::longRemoteTestDeliversEveryStep()
{
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    EventSink page;
    RemoteTestRequest r;
    r.commandId = 309;
    r.userValue = 1;
    r.receiver = &page;
    QCOMPARE(QZKAdapterRemoteTest(s.handle, &r), 0);
    // One request brings three replies. Byte 2 of the payload is 1 in the first and 0 in the last.
    QTRY_COMPARE_WITH_TIMEOUT(page.ofType(ZKEvent::RemoteReply).size(), 3, kEventMs);
    QCOMPARE(page.events[0].payload.at(2), char(1));
    QCOMPARE(page.events[2].payload.at(2), char(0));
    // The adapter keeps an entry for a command while its replies come in. It must be gone after
    // the last one, or the entry would outlive the finished command.
    QVERIFY(!static_cast<QZKWin *>(s.handle->adapter)->hasCommandEntry(309));
}

void TestNetSdk::refusedRemoteTestReportsRefusal()
{
    m_emu->setFault(2, Fault::RefuseRemoteTest);
    Session s;
    s.start(m_emu->port(2));
    QVERIFY(s.loggedIn());
    RemoteTestRequest r;
    r.commandId = 56;
    r.userValue = 1;
    r.receiver = &s.sink;
    // The result is kept in a variable and the fault cleared before anything is checked. QCOMPARE
    // returns from the function on a mismatch, and device 2 would then refuse remote tests in
    // later slots as well. Other tests with faults follow the same order.
    const int result = QZKAdapterRemoteTest(s.handle, &r);
    m_emu->setFault(2, Fault::None);
    QCOMPARE(result, 1);
    // A refusal is reported by the return value, and the entry made for the command must not stay
    // behind.
    QVERIFY(!static_cast<QZKWin *>(s.handle->adapter)->hasCommandEntry(56));
}

void TestNetSdk::simpleCommandsProduceDeviceMessages_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("length");
    // The lengths depend on the device with 16 channels used in the test: (8 + 56) * 16 = 1024
    // bytes for the channel status forms and 32 * 16 = 512 for the record reports. For the rows of
    // command 890 the message number equals the code that was asked for; the FTP row asks with
    // code 0 and is answered with message 203.
    QTest::newRow("status report") << 890 << 610 << 610 << 896;
    QTest::newRow("remote channel status") << 890 << 611 << 611 << (8 + 56) * 16;
    QTest::newRow("remote channel status, other form") << 890 << 614 << 614 << (8 + 56) * 16;
    QTest::newRow("record reports") << 890 << 616 << 616 << 32 * 16;
    QTest::newRow("FTP upgrade start") << 320 << 0 << 203 << 4;
}

void TestNetSdk::simpleCommandsProduceDeviceMessages()
{
    QFETCH(int, command);
    QFETCH(int, code);
    QFETCH(int, message);
    QFETCH(int, length);
    Session s;
    s.start(m_emu->port(1)); // the 16-channel recorder
    QVERIFY(s.loggedIn());
    // The code comes before the command in this call, the reverse of the order of the columns.
    QCOMPARE(QZKAdapterSimpleCmd(s.handle, code, command, 0, 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!s.sink.ofType(ZKEvent::DeviceMessage).isEmpty(), kEventMs);
    const SeenEvent e = s.sink.ofType(ZKEvent::DeviceMessage).first();
    QCOMPARE(e.code, message);
    QCOMPARE(e.payload.size(), length);
    QCOMPARE(e.userValue, qintptr(0x5150));
    QVERIFY(e.onGuiThread);
}

// Needs its own emulator because the shared one has an alarm interval of an hour. The test goes
// through three stages on one session: alarms without any request, silence after unsubscribing,
// and alarms again after subscribing.
void TestNetSdk::alarmsArriveFromLoginAndFollowTheSubscription()
{
    orvadex::emu::Options o;
    o.devices = 2;
    o.alarmIntervalMs = 300;
    Emulator emu(o);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    Session s;
    s.start(emu.port(1));
    QVERIFY(s.loggedIn());
    // Nothing asked: the device sends its alarms to the login.
    QTRY_VERIFY_WITH_TIMEOUT(s.sink.ofType(ZKEvent::DeviceMessage).size() >= 4, kEventMs);
    QList<int> codes;
    for (const auto &e : s.sink.ofType(ZKEvent::DeviceMessage))
        codes << e.code;
    // Compares only the first four, since more may have arrived by the time the list is built.
    // Their order must match too, so the sequence has to begin at its start for this login.
    QCOMPARE(codes.mid(0, 4), (QList<int>{191, 189, 192, 213}));
    // The recorder sends channel alarms in their mask form: channel 0 set in both masks.
    const QByteArray motion = s.sink.ofType(ZKEvent::DeviceMessage).first().payload;
    // The size is checked before the raw read, so a short payload fails here and is not read past
    // its end.
    QVERIFY(motion.size() >= 88);
    QCOMPARE(orvadex::proto::getU32(reinterpret_cast<const uint8_t *>(motion.constData())), 1u);

    QZKAdapterAlarmSubscribe(s.handle, 0);
    // Alarms already on their way may still arrive; subscribed, one comes every 300 ms, so a
    // quiet spell of 900 ms means they stopped.
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    // The count that the loop compares with. Each new message updates it and restarts the quiet
    // timer: an alarm after 850 ms means another full 900 ms, or three intervals, without one. The
    // other timer limits the whole wait. The final value is used again below, where four more
    // messages prove that the alarms are back.
    qsizetype seen = s.sink.ofType(ZKEvent::DeviceMessage).size();
    while (quiet.elapsed() < 900) {
        QVERIFY2(total.elapsed() < kEventMs, "alarms keep coming after the subscription ended");
        QTest::qWait(20);
        const qsizetype now = s.sink.ofType(ZKEvent::DeviceMessage).size();
        if (now != seen) {
            seen = now;
            quiet.restart();
        }
    }
    // Subscribing again brings them back.
    QZKAdapterAlarmSubscribe(s.handle, 1);
    QTRY_VERIFY_WITH_TIMEOUT(s.sink.ofType(ZKEvent::DeviceMessage).size() >= seen + 4, kEventMs);
}

void TestNetSdk::deviceLogQueryAnswersTheReceiver()
{
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    EventSink page;
    // Six entries of 1 June 2000, main types 0, 1, 2 in turn, in the device's log.
    QList<orvadex::emu::DeviceLogEntry> log;
    for (int i = 0; i < 6; ++i) {
        orvadex::emu::DeviceLogEntry e;
        e.time = QDateTime(QDate(2000, 6, 1), QTime(0, i, 0));
        // Gives the types 0, 1, 2, 0, 1, 2, so exactly two entries, those with i = 1 and i = 4,
        // have type 1. The second query below relies on that number.
        e.mainType = uint8_t(i % 3);
        e.code = uint16_t(i * 3);
        log << e;
    }
    m_emu->setDeviceLog(0, log);
    LogQueryCondition cond{};
    // 2000-06-01 00:00:00 to 23:59:59.
    const uint8_t range[16] = {0, 0, 0, 0, 1, 6, 0xD0, 0x07, 0, 59, 59, 23, 1, 6, 0xD0, 0x07};
    // Each half is 8 bytes with the seconds, minutes, hours, day and month in bytes 1 to 5 and the
    // year in the last two, low byte first: 0xD0, 0x07 is 0x07D0 = 2000. The entries lie between
    // 00:00 and 00:05 of that day, so all of them are inside the range.
    std::memcpy(cond.bytes, range, sizeof range);
    // With 255 here entries of all three main types come back; the second query puts a single type
    // in the same place.
    orvadex::rec::setU32At(cond.bytes, 16, 255);
    LogQueryRequest req;
    req.query = &cond;
    req.receiver = &page;
    // This call returns 1 when the query was accepted, unlike the parameter calls, where 1 is a
    // failure.
    QCOMPARE(QZKAdapterQueryLog(s.handle, &req), 1);
    QTRY_COMPARE_WITH_TIMEOUT(page.ofType(ZKEvent::QueryLog).size(), 1, kEventMs);
    const SeenEvent e = page.ofType(ZKEvent::QueryLog).first();
    QVERIFY(e.onGuiThread);
    orvadex::proto::ByteReader r(e.payload);
    const int32_t count = r.i32();
    const uint32_t entrySize = r.u32();
    QCOMPARE(count, 6);
    QCOMPARE(entrySize, 128u);
    // The payload is a count and an entry size of four bytes each, then the entries: 8 + 6 * 128 =
    // 776 bytes.
    QCOMPARE(e.payload.size(), qsizetype(8 + count * entrySize));
    // One main type only.
    orvadex::rec::setU32At(cond.bytes, 16, 1);
    QCOMPARE(QZKAdapterQueryLog(s.handle, &req), 1);
    QTRY_COMPARE_WITH_TIMEOUT(page.ofType(ZKEvent::QueryLog).size(), 2, kEventMs);
    orvadex::proto::ByteReader r2(page.ofType(ZKEvent::QueryLog).at(1).payload);
    QCOMPARE(r2.i32(), 2);
    // A page closed before its answer arrives gets nothing, and nothing breaks.
    auto *gone = new EventSink;
    req.receiver = gone;
    QCOMPARE(QZKAdapterQueryLog(s.handle, &req), 1);
    // The receiver goes away directly after the query was accepted, with no event loop run in
    // between, so an answer could not have been delivered to it yet. From here on req holds a
    // pointer to a deleted object and must not be used for another query.
    delete gone;
    QTest::qWait(300);
    QCOMPARE(page.ofType(ZKEvent::QueryLog).size(), 2);
}

void TestNetSdk::upgradeReportsProgressToTheEnd()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("firmware.sw"));
    // The bytes i * 7 repeat only every 256 positions and neighbours differ, so a lost, doubled or
    // swapped piece of the transfer would most likely show when the whole image is compared below.
    QByteArray image;
    for (int i = 0; i < 300000; ++i)
        image.append(char(i * 7));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    EventSink page;
    // The request stores only a pointer to the path, so the UTF-8 copy needs a name and a life
    // longer than the call.
    const QByteArray p = path.toUtf8();
    UpgradeRequest req;
    req.path = p.constData();
    req.kind = 1;
    req.userValue = 0x99;
    req.receiver = &page;
    const int handle = QZKAdapterStartRemoteUpgradeEx(s.handle, &req);
    QVERIFY(handle != 0);
    // Code 390 marks the end of the transfer. Waiting until it is the last event makes the list
    // complete before it is examined.
    QTRY_VERIFY_WITH_TIMEOUT(!page.ofType(ZKEvent::UpgradeProgress).isEmpty()
                                 && page.ofType(ZKEvent::UpgradeProgress).last().code == 390, kEventMs);
    const auto events = page.ofType(ZKEvent::UpgradeProgress);
    // Events with code 394 carry the percentage in second. Starting from -1 accepts a first value
    // of 0; after that the value may repeat but not fall, and it must finish at 100.
    int lastPercent = -1;
    for (const auto &e : events) {
        QCOMPARE(e.userValue, qintptr(0x99));
        if (e.code == 394) {
            QVERIFY(e.second >= lastPercent);
            lastPercent = int(e.second);
        }
    }
    QCOMPARE(lastPercent, 100);
    QCOMPARE(m_emu->firmwareReceived(0), image);
    QZKAdapterStopRemoteUpgrade(s.handle, handle);
    // A missing file starts nothing.
    req.path = "/nonexistent/firmware.sw";
    // 0 means that no upgrade was started, so there is no handle to stop and no event to wait for.
    QCOMPARE(QZKAdapterStartRemoteUpgradeEx(s.handle, &req), 0);
}

void TestNetSdk::upgradeOfABadFileReportsTheFileError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad-image.sw"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'b'));
    f.close();
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    EventSink page;
    const QByteArray p = path.toUtf8();
    UpgradeRequest req;
    req.path = p.constData();
    req.userValue = 1;
    req.receiver = &page;
    // Starting succeeds although the file is bad. The complaint comes afterwards as one progress
    // event with code 392, in contrast to a missing file, which makes the start itself fail.
    QVERIFY(QZKAdapterStartRemoteUpgradeEx(s.handle, &req) != 0);
    QTRY_COMPARE_WITH_TIMEOUT(page.ofType(ZKEvent::UpgradeProgress).size(), 1, kEventMs);
    QCOMPARE(page.ofType(ZKEvent::UpgradeProgress).first().code, 392);
}

void TestNetSdk::lanSearchFindsTheEmulatedDevices()
{
    EventSink page;
    SearchRequest req;
    req.receiver = &page;
    req.userValue = 11;
    QCOMPARE(QZKAdapterSearchDev(0, &req), 0);
    QCOMPARE(QZKAdapterSearchDev(0, &req), 1); // one network search at a time
    // A hit carries a record as payload, while an event with an empty payload marks the end of the
    // search. The loop below leaves that end event out, because it has the same type as the hits.
    QTRY_VERIFY_WITH_TIMEOUT(!page.events.isEmpty() && page.events.last().payload.isEmpty(), kEventMs);
    QCOMPARE(QZKAdapterStopSearchDev(0), 0);
    QList<SeenEvent> hits;
    for (const auto &e : page.ofType(ZKEvent::SearchHit))
        if (!e.payload.isEmpty())
            hits << e;
    QCOMPARE(hits.size(), m_emu->deviceCount());
    QSet<uint32_t> ports;
    for (const auto &h : hits) {
        QCOMPARE(h.payload.size(), 448);
        QCOMPARE(h.userValue, qintptr(11));
        const auto *b = reinterpret_cast<const uint8_t *>(h.payload.constData());
        QCOMPARE(orvadex::rec::textAt(b, 0, 16), std::string("127.0.0.1"));
        QVERIFY(orvadex::rec::u32At(b, 276) > 0);
        ports << (orvadex::rec::u32At(b, 116) & 0xFFFF);
    }
    for (int i = 0; i < m_emu->deviceCount(); ++i)
        QVERIFY(ports.contains(m_emu->port(i)));
    // After the stop a new search may start.
    QCOMPARE(QZKAdapterSearchDev(0, &req), 0);
    QCOMPARE(QZKAdapterStopSearchDev(0), 0);
}

namespace {

// A settings change for emulated device 2 (now at 127.0.0.1) to a new address and mask.
DevNetModifyRequest netChange(const DevSearchRecord &found, const char *user, const char *password, const char *newAddress)
{
    namespace nm = orvadex::rec::netmodify;
    // Zeroed first, because the copies below write no terminator: a user or password shorter than
    // its field is then followed by zeros, and a longer one is cut at the width of the field.
    DevNetModifyRequest r{};
    orvadex::rec::setTextAt(r.bytes, nm::Tag, nm::TagWidth, nm::kTag);
    std::memcpy(r.bytes + nm::User, user, std::min<size_t>(std::strlen(user), nm::UserWidth));
    std::memcpy(r.bytes + nm::Password, password, std::min<size_t>(std::strlen(password), nm::PasswordWidth));
    const uint8_t previous[4] = {127, 0, 0, 1};
    std::memcpy(r.bytes + nm::PreviousAddress, previous, 4);
    inet_pton(AF_INET, newAddress, r.bytes + nm::Address);
    inet_pton(AF_INET, "255.255.0.0", r.bytes + nm::Netmask);
    inet_pton(AF_INET, "127.0.0.254", r.bytes + nm::Gateway);
    // The port is stored low byte first: 0x1F90 = 8080.
    r.bytes[nm::WebPort] = 0x90; // 8080
    r.bytes[nm::WebPort + 1] = 0x1F;
    // The MAC text is taken from the record of the device to be changed, so the request names that
    // very device and not just its old address.
    orvadex::rec::setTextAt(r.bytes, nm::Mac, nm::MacWidth, orvadex::rec::textAt(found.bytes, 240, 36));
    return r;
}

} // namespace

void TestNetSdk::newNetworkSettingsAreApplied_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("result");
    // In this call 1 means that the settings were taken and 0 that they were refused. The other
    // rows each spoil one thing, the password, the user or the address, and keep the rest valid.
    QTest::newRow("the device's own account") << QByteArray("admin") << QByteArray("admin123") << QByteArray("127.0.0.9") << 1;
    QTest::newRow("wrong password") << QByteArray("admin") << QByteArray("admin124") << QByteArray("127.0.0.9") << 0;
    QTest::newRow("empty password") << QByteArray("admin") << QByteArray("") << QByteArray("127.0.0.9") << 0;
    QTest::newRow("another user") << QByteArray("guest") << QByteArray("admin123") << QByteArray("127.0.0.9") << 0;
    QTest::newRow("no address") << QByteArray("admin") << QByteArray("admin123") << QByteArray("0.0.0.0") << 0;
}

void TestNetSdk::newNetworkSettingsAreApplied()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, address);
    QFETCH(int, result);
    // The record from before the change serves twice: as the source of the MAC text and, for a
    // refused request, as the state that must still be there byte for byte.
    const DevSearchRecord before = m_emu->searchRecord(2);
    const DevNetModifyRequest request = netChange(before, user.constData(), password.constData(), address.constData());
    QCOMPARE(QZKAdapterSetNewDevInfo(&request), result);
    const DevSearchRecord now = m_emu->searchRecord(2);
    if (result) {
        QCOMPARE(orvadex::rec::textAt(now.bytes, 0, 16), std::string("127.0.0.9"));
        QCOMPARE(orvadex::rec::textAt(now.bytes, 52, 16), std::string("255.255.0.0"));
        QCOMPARE(orvadex::rec::u32At(now.bytes, 120), 8080u);
        // Back to where the other tests find it.
        DevNetModifyRequest back = netChange(before, "admin", "admin123", "127.0.0.1");
        inet_pton(AF_INET, "255.255.255.0", back.bytes + orvadex::rec::netmodify::Netmask);
        QCOMPARE(QZKAdapterSetNewDevInfo(&back), 1);
        QCOMPARE(orvadex::rec::textAt(m_emu->searchRecord(2).bytes, 0, 16), std::string("127.0.0.1"));
    } else {
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(now.bytes), 448),
                 QByteArray(reinterpret_cast<const char *>(before.bytes), 448));
    }
    QCOMPARE(QZKAdapterSetNewDevInfo(nullptr), 0);
}

void TestNetSdk::stalledReplyFailsWithinTheTimeout()
{
    ShortTimeout shortTimeout;
    // The two times have to stay far apart for the check at the end: the request gives up after
    // 1500 ms, the device holds for 20000 ms, and the limit between them is half of that, 10000
    // ms.
    FaultHold hold(m_emu.get(), kLongFaultMs);
    // Set before the login, because the device information is fetched along with it. A fault set
    // later would come after the record had already been received.
    m_emu->setFault(0, Fault::StallMidReply);
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    char info[1232];
    QElapsedTimer t;
    t.start();
    const int result = QZKAdapterGetDevInfo(s.handle, info, sizeof info);
    const qint64 took = t.elapsed();
    // Read directly after the call and before any other one, since it describes the last call on
    // this handle.
    const bool timedOut = QZKAdapterLastCallTimedOut(s.handle);
    m_emu->setFault(0, Fault::None);
    QCOMPARE(result, 1);
    QVERIFY(timedOut); // told apart from an answer that cannot be read
    // The device stalls for 20 s after the request arrives, then closes: an answer long before
    // that can only be the time-out.
    QVERIFY2(took < kLongFaultMs / 2, qPrintable(QString::number(took)));
}

// The device information comes with the login: the first call after the login answers at
// once, even from a device that has stopped answering since; later calls ask the device.
void TestNetSdk::informationReadWithTheLoginNeedsNoRoundTrip()
{
    ShortTimeout shortTimeout;
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    m_emu->setFault(0, Fault::Silent);
    QTest::qWait(300); // the device's session has seen the fault: it reads nothing any more
    ZKDeviceInfo info{};
    // Asking the silent device would wait out a long time-out.
    ZKNetSetTimeout(kLongFaultMs);
    QElapsedTimer t;
    t.start();
    QCOMPARE(QZKAdapterGetDevInfo(s.handle, info.bytes, sizeof info.bytes), 0);
    QVERIFY2(t.elapsed() < kLongFaultMs / 2, qPrintable(QString::number(t.elapsed())));
    const ZKDeviceInfo expected = m_emu->deviceInfo(0);
    QVERIFY(std::memcmp(info.bytes, expected.bytes, sizeof info.bytes) == 0);
    // The first call has used up the record from the login, so this one has to ask the silent
    // device. The short time-out makes it fail after 1500 ms and not after 20 s.
    ZKNetSetTimeout(kShortTimeoutMs);
    QCOMPARE(QZKAdapterGetDevInfo(s.handle, info.bytes, sizeof info.bytes), 1);
    m_emu->setFault(0, Fault::None);
}

void TestNetSdk::parameterQueryWithoutWaiting_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("stopFirst");
    QTest::addColumn<bool>("answered");
    // The fault concerns type 511 only, so the row with type 4242 meets a device without a fault
    // and fails because the type is unknown. The last row uses the late answer so that the
    // connection is certainly stopped before it arrives.
    QTest::newRow("answered") << 511 << int(ParamFault::None) << false << true;
    QTest::newRow("answered late") << 511 << int(ParamFault::Late) << false << true;
    QTest::newRow("refused: a type the device does not know") << 4242 << int(ParamFault::None) << false << false;
    QTest::newRow("connection stopped before the answer") << 511 << int(ParamFault::Late) << true << false;
}

// The query returns at once; the answer (or the failure) reaches the receiver exactly once, on
// the GUI thread.
void TestNetSdk::parameterQueryWithoutWaiting()
{
    QFETCH(int, type);
    QFETCH(int, fault);
    QFETCH(bool, stopFirst);
    QFETCH(bool, answered);
    constexpr int kDevice = 1;
    m_emu->setParamFault(kDevice, 511, ParamFault(fault));
    struct Restore
    {
        Emulator *emu;
        ~Restore() { emu->setParamFault(kDevice, 511, ParamFault::None); }
    } restore{m_emu.get()};
    // The late answer comes after a long hold, still within the request time-out.
    FaultHold hold(m_emu.get(), kLongFaultMs);
    // 40 s against a hold of 20 s: the late answer must count as an answer and not run into the
    // time-out. The guard in the next line brings the usual value back however the test ends.
    ZKNetSetTimeout(2 * kLongFaultMs);
    const auto usualTimeout = qScopeGuard([] { ZKNetSetTimeout(kTimeoutMs); });
    Session s;
    s.start(m_emu->port(kDevice));
    QVERIFY(s.loggedIn());

    struct Answer
    {
        bool ok;
        QByteArray record;
        bool onGuiThread;
    };
    // Declared before the receiver and so destroyed after it. The handler writes into this list by
    // reference and is tied to the receiver, so the list must be the one that lives longer.
    QList<Answer> answers;
    QObject receiver;
    const ParamCondition all = allItems();
    QElapsedTimer t;
    t.start();
    QVERIFY(QZKAdapterQueryParamAsync(s.handle, type, &all, &receiver, [&](bool ok, const QByteArray &record) {
        answers.append({ok, record, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }));
    // Waiting for the late answer would take its whole hold.
    QVERIFY2(t.elapsed() < kLongFaultMs / 2, qPrintable(QString::number(t.elapsed())));
    if (stopFirst) {
        QZKAdapterConnectionStop(s.handle);
        // Keeps the destructor of Session from stopping the same connection again.
        s.handle = nullptr;
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kLongFaultMs + kEventMs);
    // Gives a second, unwanted answer time to show up; the first wait ends as soon as one is
    // there.
    QTest::qWait(300);
    QCOMPARE(answers.size(), 1);
    QVERIFY(answers.first().onGuiThread);
    QCOMPARE(answers.first().ok, answered);
    if (answered) {
        QCOMPARE(answers.first().record.size(), 280);
        QCOMPARE(orvadex::proto::getU32(reinterpret_cast<const uint8_t *>(answers.first().record.constData())
                                                + orvadex::rec::network::WebPort),
                 uint32_t(m_emu->port(kDevice)));
    } else {
        QVERIFY(answers.first().record.isEmpty());
    }
    // A receiver that is gone gets nothing, and the handler is not run.
    if (!stopFirst) {
        // Shortens the hold for the second query, which would otherwise keep the late row waiting
        // for another 20 s. The wait below is 500 ms longer than this hold, so the answer has come
        // before the flag is checked.
        m_emu->setFaultHoldMs(orvadex::emu::kLateParamAnswerMs);
        bool ran = false;
        {
            QObject gone;
            QVERIFY(QZKAdapterQueryParamAsync(s.handle, type, &all, &gone, [&](bool, const QByteArray &) { ran = true; }));
        }
        QTest::qWait(fault == int(ParamFault::Late) ? orvadex::emu::kLateParamAnswerMs + 500 : 500);
        QVERIFY(!ran);
    }
}

// The sessions' threads are started elsewhere: the thread that logs devices in (the GUI
// thread at start-up) creates none. A new thread takes the name of the thread that made it, so
// none of them may carry this thread's name.
void TestNetSdk::loginsCreateNoThreadOnTheCallingThread()
{
    // Thread names on Linux have at most 15 characters plus the terminating zero. The test's own
    // name, tst-login-calls, uses exactly 15; a longer one would be rejected by
    // pthread_setname_np.
    char saved[16] = {};
    pthread_getname_np(pthread_self(), saved, sizeof saved);
    struct Restore
    {
        const char *name;
        ~Restore() { pthread_setname_np(pthread_self(), name); }
    } restore{saved};
    const QByteArray caller = "tst-login-calls";
    pthread_setname_np(pthread_self(), caller.constData());
    // Counts the threads of this process that bear the caller's name, as /proc shows them. The
    // name there ends with a newline, hence the trim. A thread that ends between the listing and
    // the opening of its file is skipped.
    const auto namedLikeCaller = [&] {
        int n = 0;
        const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &tid : tids) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == caller)
                ++n;
        }
        return n;
    };
    // Exactly this thread. The threads that existed before were made under the old name, so any
    // increase after the logins comes from a thread made here.
    QCOMPARE(namedLikeCaller(), 1);
    std::vector<std::unique_ptr<Session>> sessions;
    // Six logins spread over the devices, with three of them 0, 1, 2, 0, 1, 2. All are started
    // before the first wait, so they overlap as they would at start-up.
    for (int i = 0; i < 6; ++i) {
        sessions.push_back(std::make_unique<Session>());
        sessions.back()->start(m_emu->port(i % m_emu->deviceCount()));
    }
    for (auto &s : sessions)
        QVERIFY(s->loggedIn());
    QCOMPARE(namedLikeCaller(), 1);
}

// A session thread receives its device's streams: it runs as a batch thread, so its wake-ups do
// not take the core from the thread that logs in (the GUI thread). It keeps that thread's nice
// value; the caller and the thread that starts the sessions stay as they were.
void TestNetSdk::sessionThreadsRunAsBatchThreads()
{
    // Returns the policy and the nice value, or -1 and 0 if either cannot be read. errno is
    // cleared first because -1 is also a valid nice value, so the result alone does not show a
    // failure. The reset-on-fork flag can be mixed into the policy and is removed so that it
    // compares equal to SCHED_BATCH.
    const auto schedulingOf = [](pid_t tid) {
        errno = 0;
        const int policy = sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK;
        const int nice = getpriority(PRIO_PROCESS, tid);
        return errno ? qMakePair(-1, 0) : qMakePair(policy, nice);
    };
    const QPair<int, int> caller = schedulingOf(gettid());
    QVERIFY(caller.first >= 0);
    // Whether this system lets a thread take the batch policy at all (a container's seccomp
    // filter or a real-time-only scheduler may refuse it): tried on a thread of its own.
    int refused = 0;
    std::thread([&refused] {
        const sched_param none{};
        // The function returns the error number and does not set errno, so the value is kept and
        // later turned into the text of the skip message. The thread is joined at once, which
        // makes the captured variable ready to read.
        refused = pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
    }).join();
    if (refused != 0)
        QSKIP(qPrintable(QStringLiteral("the system refuses the batch policy: %1").arg(QString::fromLocal8Bit(strerror(refused)))));
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    int batch = 0, asCaller = 0;
    const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        // Picks the SDK's threads by their name. Everything else in the process, such as the
        // emulator's threads and this one, is left out of the counts.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "zknet")
            continue;
        const QPair<int, int> seen = schedulingOf(tid.toInt());
        // The nice value must be the caller's for every one of these threads, whichever policy it
        // has. The policy then decides: batch for a session, the caller's own for the starter, and
        // anything else fails the test.
        QCOMPARE(seen.second, caller.second);
        if (seen.first == SCHED_BATCH)
            ++batch;
        else if (seen == caller)
            ++asCaller;
        else
            QFAIL(qPrintable(QStringLiteral("thread %1: policy %2").arg(tid).arg(seen.first)));
    }
    QVERIFY(batch >= 1);
    QCOMPARE(asCaller, 1); // the starter
    QCOMPARE(schedulingOf(gettid()), caller);
}

void TestNetSdk::badDeviceInformationRepliesFail_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("failure");
    // Each damaged reply must lead to its own failure value, so that the caller can tell the cases
    // apart. The enums are passed as int because the columns are declared that way.
    QTest::newRow("short") << int(Fault::ShortDevInfo) << int(CallFailure::ShortAnswer);
    QTest::newRow("oversized") << int(Fault::OversizedDevInfo) << int(CallFailure::LongAnswer);
    QTest::newRow("foreign bytes") << int(Fault::MalformedFrame) << int(CallFailure::ForeignBytes);
}

void TestNetSdk::badDeviceInformationRepliesFail()
{
    QFETCH(int, fault);
    QFETCH(int, failure);
    m_emu->setFault(0, Fault(fault));
    Session s;
    s.start(m_emu->port(0));
    QVERIFY(s.loggedIn());
    ZKDeviceInfo info{};
    // A pattern that shows writing: the first byte must still be 0xEE after the failed call, so
    // the caller's buffer is not touched by a reply that was rejected.
    std::memset(info.bytes, 0xEE, sizeof info.bytes);
    const int result = QZKAdapterGetDevInfo(s.handle, info.bytes, sizeof info.bytes);
    const bool timedOut = QZKAdapterLastCallTimedOut(s.handle);
    const CallFailure told = QZKAdapterLastCallFailure(s.handle);
    m_emu->setFault(0, Fault::None);
    QCOMPARE(result, 1);
    QVERIFY(!timedOut); // the answer came, it cannot be read
    QCOMPARE(int(told), failure); // and says what is wrong with it
    QCOMPARE(info.bytes[0], uint8_t(0xEE)); // nothing half-written
    // After foreign bytes the connection itself is given up too, which shows as a second Connect
    // event. For the short and the oversized reply no such event is expected here.
    if (Fault(fault) == Fault::MalformedFrame)
        QTRY_VERIFY_WITH_TIMEOUT(s.sink.ofType(ZKEvent::Connect).size() >= 2, kEventMs);
}

void TestNetSdk::shortStatusMessagesArriveWithoutHarm()
{
    m_emu->setFault(1, Fault::BadMessages);
    Session s;
    s.start(m_emu->port(1));
    QVERIFY(s.loggedIn());
    QZKAdapterSimpleCmd(s.handle, 610, 890, 0, 0);
    QZKAdapterSimpleCmd(s.handle, 611, 890, 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(s.sink.ofType(ZKEvent::DeviceMessage).size(), 2, kEventMs);
    m_emu->setFault(1, Fault::None);
    QCOMPARE(s.sink.ofType(ZKEvent::DeviceMessage).at(0).payload.size(), 17);
    // The first message has 17 bytes where a regular status report has 896. The second starts with
    // a zero word, and both must still be handed to the receiver as they are.
    const QByteArray items = s.sink.ofType(ZKEvent::DeviceMessage).at(1).payload;
    QCOMPARE(orvadex::proto::getU32(reinterpret_cast<const uint8_t *>(items.constData())), 0u);
}

void TestNetSdk::silentDeviceIsReportedLost()
{
    ShortTimeout shortTimeout;
    Session s;
    s.start(m_emu->port(2));
    QVERIFY(s.loggedIn());
    // Nothing is asked of the device after this, so the SDK has to notice the silence by itself.
    // With the short time-out that takes about 2 * 1500 + 1500 = 4500 ms, which the wait below
    // covers with 6000 ms plus the usual event time.
    m_emu->setFault(2, Fault::Silent);
    // Quiet spell (twice the request timeout) plus the timeout for the probe's answer.
    QTRY_VERIFY_WITH_TIMEOUT(s.sink.ofType(ZKEvent::Connect).size() >= 2, 4 * kShortTimeoutMs + kEventMs);
    m_emu->setFault(2, Fault::None);
    QCOMPARE(s.sink.ofType(ZKEvent::Connect).at(1).code, 105);
}

void TestNetSdk::rebootDropsTheDeviceUntilItIsBack()
{
    orvadex::emu::Options o;
    o.devices = 1;
    // It must also stay below kEventMs, the longest wait further down for the device to come back.
    o.rebootMs = 5000; // long enough that the checks below run while it is away, however slowly
    Emulator emu(o);
    QString error;
    QVERIFY(emu.start(&error));
    Session s;
    s.start(emu.port(0));
    QVERIFY(s.loggedIn());
    EventSink page;
    RemoteTestRequest r;
    r.commandId = 303;
    r.userValue = 3;
    r.receiver = &page;
    QCOMPARE(QZKAdapterRemoteTest(s.handle, &r), 0);
    QTRY_COMPARE_WITH_TIMEOUT(page.ofType(ZKEvent::RemoteReply).size(), 1, kEventMs);
    QTRY_VERIFY_WITH_TIMEOUT(s.sink.ofType(ZKEvent::Connect).size() >= 2, kEventMs);
    QCOMPARE(s.sink.ofType(ZKEvent::Connect).at(1).code, 105);
    QVERIFY(emu.rebooting(0));
    {
        Session early;
        early.start(emu.port(0));
        // The same code as for a port where nobody listens: while the device is away its
        // connections are refused.
        QCOMPARE(early.firstConnectCode(), 106);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!emu.rebooting(0), kEventMs);
    Session again;
    again.start(emu.port(0));
    QVERIFY(again.loggedIn());
}

void TestNetSdk::specialDevicesShowInTheirInformation()
{
    orvadex::emu::Options o;
    o.devices = 1;
    Emulator emu(o);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.zeroChannel = true;
    spec.factoryPassword = true;
    spec.password = "274615";
    // The specification has to be in place before the emulator starts, as the login below already
    // uses the password given in it.
    emu.setSpec(0, spec);
    QString error;
    QVERIFY(emu.start(&error));
    Session s;
    s.start(emu.port(0), "admin", "274615");
    QVERIFY(s.loggedIn());
    ZKDeviceInfo info{};
    QCOMPARE(QZKAdapterGetDevInfo(s.handle, info.bytes, sizeof info.bytes), 0);
    QVERIFY(info.bytes[173] != 0);
    QVERIFY(info.bytes[247] & 0x02);
    // A new password written through the accounts record is the one that logs in next.
    QByteArray accounts = record(48, '\0');
    QByteArray admin = record(272, '\0');
    // The new password goes into the record twice, at bytes 8 and 16. It has 7 characters, so the
    // zero fill leaves one zero byte after each copy.
    std::memcpy(admin.data() + 8, "n3wPass", 7);
    std::memcpy(admin.data() + 16, "n3wPass", 7);
    accounts += admin;
    // The two records differ in size, 48 and 272 bytes, so the count of 2 is understood through
    // the length at the start of each. No condition is needed for this type.
    ParamSetRequest write{505, nullptr, accounts.constData(), 2, 0};
    QCOMPARE(QZKAdapterSetParam(s.handle, &write), 0);
    Session old;
    old.start(emu.port(0), "admin", "274615");
    QCOMPARE(old.firstConnectCode(), 103);
    Session fresh;
    fresh.start(emu.port(0), "admin", "n3wPass");
    QVERIFY(fresh.loggedIn());
    // The accounts record never gives a password back.
    QByteArray back(48 + 272, '\x7F');
    ParamQueryExRequest q{};
    q.type = 505;
    q.buffer = back.data();
    q.size = int(back.size());
    QCOMPARE(QZKAdapterQueryParamEx(fresh.handle, &q), 0);
    // Searches the whole answer of 48 + 272 = 320 bytes, not only the two places where the
    // password was written.
    QVERIFY(!back.contains("n3wPass"));
}

void TestNetSdk::scriptedAlarmsArriveAsWritten()
{
    orvadex::emu::Options o;
    o.devices = 2;
    o.alarmIntervalMs = 60000;
    Emulator emu(o);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(1); // mask-form alarms
    // Channel 40 in the script below needs a device with more than the 16 channels of the
    // recorder.
    spec.channels = 64;
    // Two entries with codes 192 and 213. The 40 of the first must come back as a bit in the
    // masks, and the 3 of the second as the first byte of its payload.
    spec.alarms = {{192, 40, 1}, {213, 0, 3}};
    emu.setSpec(1, spec);
    QString error;
    QVERIFY(emu.start(&error));
    Session s;
    s.start(emu.port(1));
    QVERIFY(s.loggedIn());
    QZKAdapterAlarmSubscribe(s.handle, 1);
    QTRY_COMPARE_WITH_TIMEOUT(s.sink.ofType(ZKEvent::DeviceMessage).size(), 2, kEventMs);
    const SeenEvent input = s.sink.ofType(ZKEvent::DeviceMessage).at(0);
    QCOMPARE(input.code, 192);
    const auto *b = reinterpret_cast<const uint8_t *>(input.payload.constData());
    // The masks start at bytes 24 and 56 and consist of four-byte words with 32 channels each: 40
    // / 32 = 1 selects the word 4 bytes further on, and 40 % 32 = 8 the bit in it.
    QCOMPARE(orvadex::proto::getU32(b + 24 + 4), 1u << 8); // channel 40: word 1, bit 8
    QCOMPARE(orvadex::proto::getU32(b + 56 + 4), 1u << 8);
    const SeenEvent hdd = s.sink.ofType(ZKEvent::DeviceMessage).at(1);
    QCOMPARE(hdd.code, 213);
    QCOMPARE(hdd.payload.size(), 44);
    QCOMPARE(int(hdd.payload.at(0)), 3);
}

// Creates a QCoreApplication and no GUI, so the tests run without a display. The thread that the
// checks call the GUI thread is the main thread of this application.
QTEST_GUILESS_MAIN(TestNetSdk)
#include "tst_netsdk.moc"
