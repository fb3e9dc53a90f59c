// Return conventions and checks of the device-access functions, the device-information
// helpers, custom event payload rules, the remote-command receiver map and the search context.
#include "eventsink.h"

#include "device/sdk/devsearch.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/qzkwin.h"
#include "device/sdk/zkevents.h"
#include "protocol/records.h"

#include <QtTest/QtTest>
#include <functional>

namespace {

// An adapter that counts the calls that reach it and answers with a chosen value.
class CountingAdapter : public QZKWin
{
public:
    // Goes up by one in every override, whatever that override returns. Comparing it with 0 proves
    // that a function gave up before it reached the adapter, which the return value alone could
    // not show.
    int calls = 0;
    // Returned by the int overrides only. The bool, pointer and void ones ignore it, so changing
    // it has no effect on a preview, a talk or a receiver call.
    int answer = 1;

    int GetDevInfo(int, void *, int) override { ++calls; return answer; }
    int PTZControl(int, int, void *) override { ++calls; return answer; }
    int QueryParam(int, void *) override { ++calls; return answer; }
    int QueryParamEx(int, void *) override { ++calls; return answer; }
    int QueryDefaultParam(int, void *) override { ++calls; return answer; }
    int QueryDefaultParamEx(int, void *) override { ++calls; return answer; }
    int QueryTemporaryParam(int, void *) override { ++calls; return answer; }
    int SetParam(int, void *) override { ++calls; return answer; }
    int SetParamEx(int, void *) override { ++calls; return answer; }
    int RemoteTest(int, const RemoteTestRequest *) override { ++calls; return answer; }
    bool SetRemoteTestReceiver(int, qintptr, QObject *, int) override { ++calls; return true; }
    void ClearRemoteTestReceiver(int, int) override { ++calls; }
    int StartRemoteUpgradeEx(int, const UpgradeRequest *) override { ++calls; return answer; }
    int QueryRecordEx(int, const RecordQueryRequest *) override { ++calls; return answer; }
    int Capture(int, const CaptureRequest *) override { ++calls; return answer; }
    PlayContext *StartPreview(int, const PreviewRequest *, const PlayWindow *) override { ++calls; return nullptr; }
    TalkContext *StartDualtalk(int, const TalkRequest *) override { ++calls; return nullptr; }
    void AlarmSubscribe(int, int) override { ++calls; }
    void SimpleCmd(int, int, int, qintptr, qintptr) override { ++calls; }
    // Writes 0 through the pointer without checking it, so callers must pass the address of a real
    // login variable.
    void ConnectionStop(int *login) override { ++calls; *login = 0; }
};

class CountingFactory : public QZKFactory
{
public:
    QZKosAdapter *createAdapter() override { return new CountingAdapter; }
    // The cast is unchecked. It holds only while adapter was made by createAdapter() above, and it
    // must not be used on a handle whose adapter is still unset.
    CountingAdapter *counting() const { return static_cast<CountingAdapter *>(adapter); }
};

// Builds a handle without connecting: the adapter and the login number are put in by hand. A login
// of 0 stands for no session, and a nonzero one such as 7 is enough to get past the login check.
std::unique_ptr<CountingFactory> makeHandle(int login, int answer = 1)
{
    auto h = std::make_unique<CountingFactory>();
    h->adapter = h->createAdapter();
    h->login = login;
    h->counting()->answer = answer;
    return h;
}

using Call = std::function<qint64(QZKFactory *)>;

// Builds the smallest device record the helpers can work on. The kind takes four bits starting at
// bit 40 of the 64-bit value at offset 0, so kind 3 is stored as 3 << 40. The mask keeps a larger
// kind from spilling into the neighbouring bits.
ZKDeviceInfo info(int kind, int total, int analog, int nibble)
{
    // Zeroing the whole record matters, since only three bytes and one 64-bit value are set
    // afterwards and the helpers must not see leftover stack data.
    ZKDeviceInfo r{};
    orvadex::rec::setU64At(r.bytes, 0, uint64_t(kind & 0xF) << 40);
    r.bytes[166] = uint8_t(total);
    r.bytes[245] = uint8_t(analog);
    r.bytes[244] = uint8_t(nibble);
    return r;
}

} // namespace

// Lets Call be a column type for addColumn and QFETCH. The macro has to stand at global scope,
// outside the unnamed namespace, and before the first use of the type as a column.
Q_DECLARE_METATYPE(Call)

class TestQZKAdapter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared here. A slot whose name ends
    // in _data is not a test itself: it fills the table for the slot of the same name, which then
    // runs once for each row.
    void frameEventsWaitingForOneReceiverAreBounded();
    void createGivesHandlesOnlyForKnownFamilies_data();
    void createGivesHandlesOnlyForKnownFamilies();
    void connectionStartRefusesBothFamiliesAndNullBlocks();
    void checkedFunctionsFailWithoutTouchingTheAdapter_data();
    void checkedFunctionsFailWithoutTouchingTheAdapter();
    void parameterFunctionsInvertTheAdapterResult_data();
    void parameterFunctionsInvertTheAdapterResult();
    void queryRecordRefusesReservedValue();
    void connectionStopWithoutLoginSkipsTheSdk();
    void deviceInformationHelpers_data();
    void deviceInformationHelpers();
    void connectionCodesBecomeEvents_data();
    void connectionCodesBecomeEvents();
    void messagePayloadBound_data();
    void messagePayloadBound();
    void analysisMessagesHaveTheirOwnType();
    void fileEventReadsTheUpgradeRecord();
    void searchHitPayloadBound();
    void refusedRemoteTestLeavesNoEntry();
    void longTestKeepsItsEntryWhileIntermediate();
    void clearedEntryDropsRepliesAndCanBeRebound();
    void setReceiverWithoutEntryFails();
    void logoutForgetsReceivers();
    void searchStoppedBeforeEndFreesOnEndWithoutPosting();
    void searchEndingBeforeStopPostsAnEmptyHit();
    void textFieldsStopAtTheirWidth();
    void jsonFamilySearchNeedsItsDiscovery();
};

void TestQZKAdapter::createGivesHandlesOnlyForKnownFamilies_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("handle");
    QTest::newRow("both") << -1 << false;
    QTest::newRow("network") << 0 << true;
    QTest::newRow("unknown") << 2 << false;
}

void TestQZKAdapter::createGivesHandlesOnlyForKnownFamilies()
{
    QFETCH(int, type);
    QFETCH(bool, handle);
    QZKFactory *h = QZKAdapterCreate(type);
    QCOMPARE(h != nullptr, handle);
    if (h)
        QVERIFY(dynamic_cast<QZKWin *>(h->adapter));
    // Rows that expect no handle arrive here with a null pointer, for which delete does nothing.
    delete h;
}

void TestQZKAdapter::connectionStartRefusesBothFamiliesAndNullBlocks()
{
    ZKLoginParam block;
    // The block gets an address so that the refusals of family -1 come from the family and not
    // from an incomplete block. The call with family 0 turns this round: a known family with no
    // block.
    block.address = "127.0.0.1";
    QVERIFY(!QZKAdapterConnectionStartEx(-1, &block));
    QVERIFY(!QZKAdapterConnectionStartEx(0, nullptr));
    QVERIFY(!QZKAdapterConnectionStart(-1, &block));
}

void TestQZKAdapter::checkedFunctionsFailWithoutTouchingTheAdapter_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<qint64>("failure");
    // These are static for two reasons: the lambdas below capture nothing and can still name them,
    // and the rows are run after this function has returned, when ordinary locals would be gone.
    static char buffer[1232];
    static int request[16];
    static RemoteTestRequest rt;
    static UpgradeRequest up;
    static PlayWindow window;
    static PreviewRequest preview;
    static QObject receiver;
    // The failure column differs by function. Most of those returning a status fail with 1, while
    // StartRemoteUpgradeEx, the receiver setter and the functions returning a pointer fail with 0
    // or null. Everything is widened to qint64 so that one table can hold them.
    QTest::newRow("GetDevInfo") << Call([](QZKFactory *h) { return qint64(QZKAdapterGetDevInfo(h, buffer, sizeof buffer)); }) << qint64(1);
    QTest::newRow("PTZControl") << Call([](QZKFactory *h) { return qint64(QZKAdapterPTZControl(h, 1, request)); }) << qint64(1);
    QTest::newRow("QueryParam") << Call([](QZKFactory *h) { return qint64(QZKAdapterQueryParam(h, request)); }) << qint64(1);
    QTest::newRow("QueryParamEx") << Call([](QZKFactory *h) { return qint64(QZKAdapterQueryParamEx(h, request)); }) << qint64(1);
    QTest::newRow("QueryTemporaryParam") << Call([](QZKFactory *h) { return qint64(QZKAdapterQueryTemporaryParam(h, request)); }) << qint64(1);
    QTest::newRow("QueryDefaultParam") << Call([](QZKFactory *h) { return qint64(QZKAdapterQueryDefaultParam(h, request)); }) << qint64(1);
    QTest::newRow("QueryDefaultParamEx") << Call([](QZKFactory *h) { return qint64(QZKAdapterQueryDefaultParamEx(h, request)); }) << qint64(1);
    QTest::newRow("SetParam") << Call([](QZKFactory *h) { return qint64(QZKAdapterSetParam(h, request)); }) << qint64(1);
    QTest::newRow("SetParamEx") << Call([](QZKFactory *h) { return qint64(QZKAdapterSetParamEx(h, request)); }) << qint64(1);
    QTest::newRow("RemoteTest") << Call([](QZKFactory *h) { return qint64(QZKAdapterRemoteTest(h, &rt)); }) << qint64(1);
    QTest::newRow("SetRemoteTestReceiver") << Call([](QZKFactory *h) { return qint64(QZKAdapterSetRemoteTestReceiver(h, 1, &receiver, 7)); }) << qint64(0);
    // There is no result to look at here, so the lambda supplies a fixed 0 and the row rests on
    // the call counter alone.
    QTest::newRow("ClearRemoteTestReceiver") << Call([](QZKFactory *h) { QZKAdapterClearRemoteTestReceiver(h, 7); return qint64(0); }) << qint64(0);
    QTest::newRow("StartRemoteUpgradeEx") << Call([](QZKFactory *h) { return qint64(QZKAdapterStartRemoteUpgradeEx(h, &up)); }) << qint64(0);
    QTest::newRow("QueryRecordEx") << Call([](QZKFactory *h) { return qint64(QZKAdapterQueryRecordEx(h, nullptr, 0)); }) << qint64(1);
    // The pointer is reduced to 0 or 1 because the table compares integers. A null context becomes
    // the expected 0.
    QTest::newRow("StartPreview") << Call([](QZKFactory *h) { return qint64(QZKAdapterStartPreview(h, &preview, &window) != nullptr); }) << qint64(0);
    QTest::newRow("StartDualtalk") << Call([](QZKFactory *h) { return qint64(QZKAdapterStartDualtalk(h, nullptr) != nullptr); }) << qint64(0);
    QTest::newRow("Capture kind 0") << Call([](QZKFactory *h) { return qint64(QZKAdapterCapture(h, nullptr, 0, nullptr)); }) << qint64(1);
}

void TestQZKAdapter::checkedFunctionsFailWithoutTouchingTheAdapter()
{
    QFETCH(Call, call);
    QFETCH(qint64, failure);
    // Login handle 0: the adapter must not be reached.
    auto h = makeHandle(0, 1);
    // The adapter is set to answer 1, which the parameter functions would turn into 0. An expected
    // failure of 1 therefore cannot come from an adapter that was reached by mistake.
    QCOMPARE(call(h.get()), failure);
    QCOMPARE(h->counting()->calls, 0);
    // No handle at all.
    QCOMPARE(call(nullptr), failure);
}

void TestQZKAdapter::parameterFunctionsInvertTheAdapterResult_data()
{
    QTest::addColumn<int>("adapterResult");
    QTest::addColumn<int>("result");
    QTest::newRow("adapter success 1") << 1 << 0;
    // Any nonzero answer counts as success. The 5 rules out plain arithmetic such as 1 - answer,
    // which would give -4 instead of 0.
    QTest::newRow("adapter success 5") << 5 << 0;
    QTest::newRow("adapter failure 0") << 0 << 1;
}

void TestQZKAdapter::parameterFunctionsInvertTheAdapterResult()
{
    QFETCH(int, adapterResult);
    QFETCH(int, result);
    int request[8] = {};
    auto h = makeHandle(7, adapterResult);
    QCOMPARE(QZKAdapterQueryParamEx(h.get(), request), result);
    QCOMPARE(QZKAdapterSetParam(h.get(), request), result);
    QCOMPARE(QZKAdapterQueryDefaultParamEx(h.get(), request), result);
    QCOMPARE(QZKAdapterQueryRecordEx(h.get(), nullptr, 0), result);
    QCOMPARE(QZKAdapterCapture(h.get(), nullptr, 0, nullptr), result);
    // One call for each of the five functions above, so none of them answered on its own and none
    // asked the adapter twice. Adding a function to this list means raising the number.
    QCOMPARE(h->counting()->calls, 5);
}

void TestQZKAdapter::queryRecordRefusesReservedValue()
{
    auto h = makeHandle(7, 1);
    // With a valid login and an adapter answering 1, a query that went through would return 0. The
    // result 1 together with no calls shows that the value 3 is turned down before the adapter.
    QCOMPARE(QZKAdapterQueryRecordEx(h.get(), nullptr, 3), 1);
    QCOMPARE(h->counting()->calls, 0);
}

void TestQZKAdapter::connectionStopWithoutLoginSkipsTheSdk()
{
    auto h = makeHandle(0);
    // Ownership has to leave the unique_ptr first, because the stop function destroys the handle
    // and the unique_ptr would otherwise delete it again at the end of the test.
    auto *raw = h.release();
    // Destroys the handle; a stop call on the adapter would be visible only through a crash
    // in ASan builds if the handle were freed twice.
    QZKAdapterConnectionStop(raw);
    QZKAdapterConnectionStop(nullptr);
}

void TestQZKAdapter::deviceInformationHelpers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("analogByte");
    QTest::addColumn<int>("nibble");
    // Follows hasIp in each row below: 1 when the device has IP channels, 0 when its channels are
    // all analog.
    QTest::addColumn<int>("countResult");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("hasIp");
    QTest::addColumn<int>("channel0Ip");
    QTest::addColumn<int>("channel9Ip");
    QTest::newRow("all analog DVR") << 0 << 16 << 16 << 0 << 0 << 16 << 0 << 0 << 0;
    // An analog byte of 0 is ambiguous. With the low four bits of the other byte set, it is taken
    // literally: no analog channels, so channels 0 and 9 are both IP.
    QTest::newRow("hybrid, analog 0, nibble 1") << 0 << 16 << 0 << 0x01 << 1 << 0 << 1 << 1 << 1;
    // The value 0x10 has only its high four bits set, so the low four read as 0. The analog byte
    // of 0 is then not believed and all 16 channels count as analog.
    QTest::newRow("analog 0, nibble 0 counts analog") << 0 << 16 << 0 << 0x10 << 0 << 16 << 0 << 0 << 0;
    // Channel numbers start at 0 and the analog ones come first. With 8 analog channels, channel 0
    // is below 8 and analog, while channel 9 is not below 8 and is IP.
    QTest::newRow("hybrid 8 of 16") << 0 << 16 << 8 << 0 << 1 << 8 << 1 << 0 << 1;
    // For this kind the analog byte is ignored: it says 16, yet 0 is expected. The per-channel
    // query answers 0 here even though the device as a whole reports IP channels.
    QTest::newRow("kind 3 NVR") << 3 << 16 << 16 << 0 << 1 << 0 << 1 << 0 << 0;
    // Channel 9 is reported as IP although the total is 1, so the channel number is not checked
    // against the total. Callers have to keep it in range themselves.
    QTest::newRow("kind 4 camera") << 4 << 1 << 0 << 0 << 1 << 0 << 1 << 1 << 1;
}

void TestQZKAdapter::deviceInformationHelpers()
{
    QFETCH(int, kind);
    QFETCH(int, total);
    QFETCH(int, analogByte);
    QFETCH(int, nibble);
    QFETCH(int, countResult);
    QFETCH(int, analog);
    QFETCH(int, hasIp);
    QFETCH(int, channel0Ip);
    QFETCH(int, channel9Ip);
    const ZKDeviceInfo r = info(kind, total, analogByte, nibble);
    // Starting from -1, which no row expects, makes an output that was never written fail the
    // comparison.
    int t = -1, a = -1;
    QCOMPARE(QZKAdapterGetChannelCount(&r, &t, &a), countResult);
    QCOMPARE(t, total);
    QCOMPARE(a, analog);
    QCOMPARE(QZKAdapterHasIpChannels(&r), hasIp);
    QCOMPARE(QZKAdapterIsIpChannel(&r, 0), channel0Ip);
    QCOMPARE(QZKAdapterIsIpChannel(&r, 9), channel9Ip);
}

void TestQZKAdapter::connectionCodesBecomeEvents_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<qintptr>("userValue");
    QTest::addColumn<int>("eventType"); // 0: nothing
    QTest::newRow("0") << 0 << qintptr(9) << 1000;
    QTest::newRow("101 logged in") << 101 << qintptr(9) << 1000;
    QTest::newRow("122") << 122 << qintptr(9) << 1000;
    // A user value of 0 does not hold back an event of type 1000, in contrast to the 207 row
    // further down.
    QTest::newRow("122 without user value") << 122 << qintptr(0) << 1000;
    QTest::newRow("123") << 123 << qintptr(9) << 0;
    QTest::newRow("199") << 199 << qintptr(9) << 0;
    QTest::newRow("200") << 200 << qintptr(9) << 1002;
    QTest::newRow("207") << 207 << qintptr(9) << 1002;
    // Events of type 1002 need a nonzero user value. The same code 207 that posts with 9 posts
    // nothing with 0.
    QTest::newRow("207 without user value") << 207 << qintptr(0) << 0;
    QTest::newRow("208") << 208 << qintptr(9) << 0;
    QTest::newRow("303") << 303 << qintptr(9) << 1016;
    // The code 305 lies between 303 and 306, which both post type 1016, yet it posts nothing.
    // These codes cannot be handled as one unbroken range.
    QTest::newRow("305") << 305 << qintptr(9) << 0;
    QTest::newRow("306") << 306 << qintptr(9) << 1016;
    QTest::newRow("307") << 307 << qintptr(9) << 1016;
}

void TestQZKAdapter::connectionCodesBecomeEvents()
{
    QFETCH(int, code);
    QFETCH(qintptr, userValue);
    QFETCH(int, eventType);
    EventSink sink;
    QZKWin win;
    // Only the fields are wanted: the SDK is not asked to connect to anything real.
    ZKLoginParam block;
    block.userValue = userValue;
    block.receiver = &sink;
    block.address = nullptr; // the SDK refuses an incomplete record, so no session starts
    // The result is ignored on purpose. What the test needs is that the receiver and user value
    // are remembered even when no session starts, because the callback below takes both from the
    // adapter.
    win.ConnectionStartEx(&block);
    QZKWin::connectionStatusCallback(code, &win);
    // The events are posted, not sent, and no event loop is running, so without this call the sink
    // would stay empty and the rows expecting nothing would pass for the wrong reason.
    QCoreApplication::sendPostedEvents(&sink);
    if (eventType == 0) {
        QVERIFY(sink.events.isEmpty());
        return;
    }
    QCOMPARE(sink.events.size(), 1);
    QCOMPARE(sink.events[0].type, eventType);
    QCOMPARE(sink.events[0].code, code);
    QCOMPARE(sink.events[0].userValue, userValue);
}

void TestQZKAdapter::messagePayloadBound_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("copied");
    QTest::newRow("small") << 16 << true;
    QTest::newRow("just under 1 MiB") << 1048575 << true;
    // The bound is strict: a payload must be shorter than 1048576 bytes, so 1048575 is the longest
    // that is kept.
    QTest::newRow("exactly 1 MiB") << 1048576 << false;
}

void TestQZKAdapter::messagePayloadBound()
{
    QFETCH(int, length);
    QFETCH(bool, copied);
    QByteArray data(length, '\x5A');
    QAlaramEvent e(ZKEvent::DeviceMessage, 191, 42, data.constData(), length);
    // An oversized payload is not cut down. The whole event becomes empty, so code 191 and user
    // value 42 read back as 0 along with the length.
    QCOMPARE(e.length(), copied ? length : 0);
    QCOMPARE(e.code(), copied ? 191 : 0);
    QCOMPARE(e.userValue(), copied ? qintptr(42) : qintptr(0));
    if (copied)
        QCOMPARE(e.payload(), data);
    // The address 0x10 is no real object. It serves only as a value that is not null, and must
    // never be followed or have an event posted to it.
    QQueryLogEvent log(reinterpret_cast<QObject *>(0x10), data.constData(), length);
    QCOMPARE(log.length(), copied ? length : 0);
    QCOMPARE(log.receiver() != nullptr, copied);
}

void TestQZKAdapter::analysisMessagesHaveTheirOwnType()
{
    EventSink sink;
    QZKWin win;
    ZKLoginParam block;
    block.userValue = 5;
    block.receiver = &sink;
    win.ConnectionStartEx(&block);
    const char data[4] = {1, 2, 3, 4};
    QZKWin::deviceMessageCallback(566, data, 4, &win);
    // The bit above the low 16 must not change how the message is sorted: 0x10000 | 568 is 66104,
    // but it still becomes type 1015 as a message of 568 would.
    QZKWin::deviceMessageCallback(0x10000 | 568, data, 4, &win);
    QZKWin::deviceMessageCallback(191, data, 4, &win);
    QZKWin::deviceMessageCallback(213, nullptr, 0, &win);
    QCoreApplication::sendPostedEvents(&sink);
    QCOMPARE(sink.events.size(), 4);
    QCOMPARE(sink.events[0].type, 1015);
    QCOMPARE(sink.events[1].type, 1015);
    QCOMPARE(sink.events[2].type, 1006);
    QCOMPARE(sink.events[2].payload, QByteArray(data, 4));
    QCOMPARE(sink.events[2].userValue, qintptr(5));
    QCOMPARE(sink.events[3].type, 1006);
    QCOMPARE(sink.events[3].code, 0); // no data: an empty event
}

void TestQZKAdapter::fileEventReadsTheUpgradeRecord()
{
    ZKNetUpgradeProgress rec{3, 123456, -2, 77, {0, 0}};
    // For code 402 the next argument is the address of a record, not a number. The event then
    // takes its code, second and third values from the record (-2, 77 and 123456), and 402 itself
    // is no longer visible in code().
    QFileEvent e(ZKEvent::UpgradeProgress, 402, reinterpret_cast<qintptr>(&rec), 8, 0);
    QCOMPARE(e.code(), -2);
    QCOMPARE(e.second(), qintptr(77));
    QCOMPARE(e.third(), 123456);
    QCOMPARE(e.userValue(), qintptr(8));
    // With another code the same argument is a plain number: 55 comes back unchanged as second(),
    // the code stays 394, and third() is -1 because there is no record to fill it.
    QFileEvent plain(ZKEvent::UpgradeProgress, 394, 55, 8, 0);
    QCOMPARE(plain.code(), 394);
    QCOMPARE(plain.second(), qintptr(55));
    QCOMPARE(plain.third(), -1);
    // A null address with code 402 must not be followed. The third value falls back to -1, just as
    // for an event without a record.
    QFileEvent noRecord(ZKEvent::UpgradeProgress, 402, 0, 8, 0);
    QCOMPARE(noRecord.third(), -1);
}

void TestQZKAdapter::searchHitPayloadBound()
{
    QByteArray hit(448, 'a');
    QDevDataEvent ok(ZKEvent::SearchHit, hit.constData(), 448, 3);
    QCOMPARE(ok.length(), 448);
    QCOMPARE(ok.userValue(), qintptr(3));
    QByteArray big(1024, 'a');
    // Search hits have a much smaller bound than device messages, again strict: 1023 bytes are
    // kept, while 1024 leave an event with no length and no user value.
    QDevDataEvent tooBig(ZKEvent::SearchHit, big.constData(), 1024, 3);
    QCOMPARE(tooBig.length(), 0);
    QCOMPARE(tooBig.userValue(), qintptr(0));
    QDevDataEvent justUnder(ZKEvent::SearchHit, big.constData(), 1023, 3);
    QCOMPARE(justUnder.length(), 1023);
}

// The remote-command map is driven as the SDK drives it: RemoteTest registers (the SDK
// call itself fails at once, as there is no session), then replies arrive by callback.
void TestQZKAdapter::refusedRemoteTestLeavesNoEntry()
{
    EventSink first, second;
    QZKWin win;
    RemoteTestRequest r;
    r.commandId = 77;
    r.userValue = 1;
    r.receiver = &first;
    QCOMPARE(win.RemoteTest(12345, &r), 1); // refused by the SDK (no such login): result 1
    r.userValue = 2;
    r.receiver = &second;
    QCOMPARE(win.RemoteTest(12345, &r), 1);
    // Nothing waits for a command the device never took: no later page attaches to it.
    QVERIFY(!win.hasCommandEntry(77));
    QVERIFY(!win.SetRemoteTestReceiver(12345, 3, &second, 77));
    const char reply[4] = {0, 0, 0, 0};
    QZKWin::remoteTestCallback(77, reply, 4, &win);
    // Called without a receiver so that it delivers to both sinks. Naming only one would leave an
    // event for the other unnoticed in the queue.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(first.events.size(), 0);
    QCOMPARE(second.events.size(), 0);
}

void TestQZKAdapter::longTestKeepsItsEntryWhileIntermediate()
{
    EventSink sink;
    QZKWin win;
    RemoteTestRequest r;
    r.commandId = 309;
    r.userValue = 4;
    r.receiver = &sink;
    win.addCommandEntry(r.commandId, r.receiver, r.userValue); // as a command the device took
    // The two replies differ only in their third byte. Nonzero marks an intermediate step that
    // keeps the entry for command 309, and zero marks the final reply that removes it.
    const char step[4] = {0, 0, 1, 0};
    const char done[4] = {0, 0, 0, 0};
    QZKWin::remoteTestCallback(309, step, 4, &win);
    QZKWin::remoteTestCallback(309, step, 4, &win);
    QVERIFY(win.hasCommandEntry(309));
    QZKWin::remoteTestCallback(309, done, 4, &win);
    QVERIFY(!win.hasCommandEntry(309));
    // The entry is already gone, so this reply is dropped. Two steps and one final reply make the
    // three events counted below.
    QZKWin::remoteTestCallback(309, done, 4, &win);
    QCoreApplication::sendPostedEvents(&sink);
    QCOMPARE(sink.events.size(), 3);
}

void TestQZKAdapter::clearedEntryDropsRepliesAndCanBeRebound()
{
    EventSink sink, later;
    QZKWin win;
    RemoteTestRequest r;
    r.commandId = 12;
    r.userValue = 4;
    r.receiver = &sink;
    const char reply[2] = {1, 2};
    // Cleared: the reply is dropped.
    win.addCommandEntry(r.commandId, r.receiver, r.userValue); // as a command the device took
    win.ClearRemoteTestReceiver(12345, 12);
    QZKWin::remoteTestCallback(12, reply, 2, &win);
    // Cleared, then bound again: the reply reaches the new receiver only.
    win.addCommandEntry(r.commandId, r.receiver, r.userValue);
    // Clearing takes the receiver away but leaves the entry in the map. That is why command 12 can
    // be bound again below, while 99, which never had an entry, cannot.
    win.ClearRemoteTestReceiver(12345, 12);
    QVERIFY(!win.SetRemoteTestReceiver(12345, 5, &later, 99)); // no entry for 99
    QVERIFY(win.SetRemoteTestReceiver(12345, 6, &later, 12));
    QVERIFY(!win.SetRemoteTestReceiver(12345, 7, &later, 12)); // taken now
    QZKWin::remoteTestCallback(12, reply, 2, &win);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sink.events.size(), 0);
    QCOMPARE(later.events.size(), 1);
    // The value 6 belongs to the one bind that succeeded. A 4 would mean the cleared receiver's
    // data was still in use, and a 7 that the refused second bind had overwritten the entry.
    QCOMPARE(later.events[0].userValue, qintptr(6));
    QCOMPARE(later.events[0].payload, QByteArray(reply, 2));
}

void TestQZKAdapter::setReceiverWithoutEntryFails()
{
    QZKWin win;
    QObject o;
    QVERIFY(!win.SetRemoteTestReceiver(1, 1, &o, 5));
    auto h = makeHandle(3);
    // The handle has login 3, so the login check passes and the refusal can only come from the
    // missing receiver.
    QVERIFY(!QZKAdapterSetRemoteTestReceiver(h.get(), 1, nullptr, 5)); // no receiver
    QCOMPARE(h->counting()->calls, 0);
}

void TestQZKAdapter::logoutForgetsReceivers()
{
    EventSink sink;
    QZKWin win;
    ZKLoginParam block;
    block.userValue = 5;
    block.receiver = &sink;
    win.ConnectionStartEx(&block);
    RemoteTestRequest r;
    r.commandId = 3;
    r.userValue = 4;
    r.receiver = &sink;
    win.addCommandEntry(r.commandId, r.receiver, r.userValue); // as a command the device took
    int login = 0;
    // The login is 0 here, so there is no session to end, but the receivers must be dropped all
    // the same.
    win.ConnectionStop(&login);
    QVERIFY(!win.hasCommandEntry(3));
    // A callback can still arrive after the stop with the adapter as its context. The adapter must
    // stay alive for it, and with the receiver forgotten nothing may be posted to an object that
    // could be gone by then.
    QZKWin::connectionStatusCallback(105, &win);
    QZKWin::deviceMessageCallback(191, "abcd", 4, &win);
    QCoreApplication::sendPostedEvents(&sink);
    QVERIFY(sink.events.isEmpty());
}

void TestQZKAdapter::searchStoppedBeforeEndFreesOnEndWithoutPosting()
{
    EventSink sink;
    // Held by two sides, the owner and the search callback. Whichever finishes last frees it, so
    // the test never deletes it and must not touch it after the second side is done.
    auto *ctx = new DevSearchContext;
    ctx->receiver = &sink;
    ctx->userValue = 8;
    DevSearchRecord rec{};
    QCOMPARE(netSearchHit(&rec, ctx), 1);
    releaseNetSearch(ctx); // owner lets go first
    // The context is still valid at this point, because the callback side has not ended. The
    // return value changes from 1 to 0 and the hit is not posted, which leaves the single event
    // checked below.
    QCOMPARE(netSearchHit(&rec, ctx), 0);
    QCOMPARE(netSearchHit(nullptr, ctx), 0); // the SDK's end frees it (ASan would see a leak)
    QCoreApplication::sendPostedEvents(&sink);
    QCOMPARE(sink.events.size(), 1);
    QCOMPARE(sink.events[0].payload.size(), 448);
    QCOMPARE(sink.events[0].userValue, qintptr(8));
}

void TestQZKAdapter::searchEndingBeforeStopPostsAnEmptyHit()
{
    EventSink sink;
    auto *ctx = new DevSearchContext;
    ctx->receiver = &sink;
    ctx->userValue = 8;
    // A null record means the search has ended. As the owner has not let go yet, the end is
    // reported as an event with no payload and the context lives on until the release below.
    QCOMPARE(netSearchHit(nullptr, ctx), 1);
    releaseNetSearch(ctx); // frees it
    QCoreApplication::sendPostedEvents(&sink);
    QCOMPARE(sink.events.size(), 1);
    QCOMPARE(sink.events[0].type, 1001);
    QVERIFY(sink.events[0].payload.isEmpty());
}

void TestQZKAdapter::textFieldsStopAtTheirWidth()
{
    DevSearchRecord rec{};
    std::memset(rec.bytes + 240, 'F', 36); // MAC without terminator, then the channel count
    // Fills the four bytes right behind the field with the letter A. Reading past the 36 bytes
    // would therefore show up as a longer text ending in A.
    orvadex::rec::setU32At(rec.bytes, 276, 0x41414141);
    const std::string mac = orvadex::rec::textAt(rec.bytes, 240, 36);
    QCOMPARE(mac.size(), size_t(36));
    QCOMPARE(QByteArray::fromStdString(mac), QByteArray(36, 'F'));
    // The writer keeps room for a terminator: of 50 characters, 35 are stored in the 36 bytes. The
    // field ends at offset 240, where the F bytes begin, so without that terminator the reader
    // would return 36 characters.
    orvadex::rec::setTextAt(rec.bytes, 204, 36, std::string(50, 'x'));
    QCOMPARE(orvadex::rec::textAt(rec.bytes, 204, 36).size(), size_t(35));
}

namespace {
// The hooks are free functions with no place for state of their own, so the counts live here. They
// are never reset, which works because a single test uses them.
int g_jsonStarts = 0;
int g_jsonStops = 0;
bool startJson(const SearchRequest *) { ++g_jsonStarts; return true; }
void stopJson() { ++g_jsonStops; }
} // namespace

void TestQZKAdapter::jsonFamilySearchNeedsItsDiscovery()
{
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    SearchRequest req;
    const ZKJsonDiscoveryHooks none;
    // Hooks left at their defaults offer nothing to start, so the search that follows has to
    // report failure with 1.
    QZKAdapterSetJsonDiscovery(&none);
    QCOMPARE(QZKAdapterSearchDev(1, &req), 1); // nothing can search for that family without a discovery
    ZKJsonDiscoveryHooks hooks;
    hooks.start = &startJson;
    hooks.stop = &stopJson;
    QZKAdapterSetJsonDiscovery(&hooks);
    QCOMPARE(QZKAdapterSearchDev(1, &req), 0);
    QCOMPARE(QZKAdapterSearchDev(1, &req), 1); // already running
    // The refused second search must not have called the start hook again.
    QCOMPARE(g_jsonStarts, 1);
    QCOMPARE(QZKAdapterStopSearchDev(1), 0);
    QCOMPARE(g_jsonStops, 1);
    QCOMPARE(QZKAdapterStopSearchDev(1), 0); // nothing left to stop
    // A stop with no search running succeeds but does not call the hook, so stopping twice is
    // harmless to the discovery.
    QCOMPARE(g_jsonStops, 1);
    // Takes the test's hooks out again before the local variable goes out of scope, and before the
    // release that balances the init at the top.
    QZKAdapterSetJsonDiscovery(nullptr);
    QZKAdapterRelease();
}

// A GUI thread that falls behind must not collect an ever-growing queue of pictures.
void TestQZKAdapter::frameEventsWaitingForOneReceiverAreBounded()
{
    // Declared before the events so that they are destroyed after the unique_ptrs below, which
    // hold events made for these receivers.
    QObject slow, other;
    QList<QRGBImageEvent *> held;
    // Each living event takes one of its receiver's places, whether or not it has been posted.
    // After this loop all places of the slow receiver are taken, and the next create returns null.
    for (int i = 0; i < QRGBImageEvent::kMaxPendingFrames; ++i) {
        held << QRGBImageEvent::create(&slow, 4, 4);
        QVERIFY(held.last());
    }
    QVERIFY(!QRGBImageEvent::create(&slow, 4, 4));
    // The places are counted for each receiver separately, so a full queue for one does not stop
    // pictures for another.
    std::unique_ptr<QRGBImageEvent> elsewhere(QRGBImageEvent::create(&other, 4, 4));
    QVERIFY(elsewhere);
    // Destroying the event is what gives the place back. One deletion makes room for exactly the
    // one event created next.
    delete held.takeFirst(); // delivered
    held << QRGBImageEvent::create(&slow, 4, 4);
    QVERIFY(held.last());
    // Posted and discarded with their receiver, they free their places too.
    for (QRGBImageEvent *e : std::as_const(held))
        QCoreApplication::postEvent(&slow, e);
    // Posting handed the events over to Qt, and removing them deletes them. The pointers left in
    // the list are dangling from here on and must not be deleted or used.
    QCoreApplication::removePostedEvents(&slow);
    std::unique_ptr<QRGBImageEvent> again(QRGBImageEvent::create(&slow, 4, 4));
    QVERIFY(again);
}

// Supplies a main function with a QCoreApplication but no GUI, which is enough for posting and
// delivering events. The moc file is included below because the class with Q_OBJECT is defined in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestQZKAdapter)
#include "tst_qzkadapter.moc"
