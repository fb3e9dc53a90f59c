// The second family through the device-access functions, against emulated devices: discovery,
// login, device information, PTZ, colours, searches, live pictures, downloads with their
// progress, the local file player, and the rules of the adapter as tables.
#include "eventsink.h"

#include "device/sdk/qrmwin.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/rmsearch.h"
#include "device/sdk/zkevents.h"
#include "jsondevice.h"
#include "json/jsonwire.h"
#include "json/napi.h"
#include "net/zknet.h"
#include "media/recordfile.h"
#include "media/testpatterngenerator.h"
#include "protocol/records.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtTest/QtTest>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QUdpSocket>
#include <QtWidgets/QWidget>

#include <cstring>
#include "testwait.h"
#include "testzone.h"
#include "emumedia.h"

using namespace orvadex;

namespace {

// Longest wait for something that must happen; long because a busy machine with sanitizers can
// be many times slower. Only a failing test waits this long.
constexpr int kEventMs = kEventWaitMs;
// The JSON SDK's time-out for a device's answer, as it starts, and a long one for the tests that
// show nobody waits for it.
constexpr int kUsualAnswerMs = 5000;
// The login test allows a call half of this, 15 seconds. That is far more than a call that does
// not wait should need, and still clearly less than waiting out the time-out.
constexpr int kLongAnswerMs = 30000;

// Also keeps download progress and the kinds of every event seen.
class Sink : public EventSink
{
public:
    // Filled in order of arrival. For a running download, second holds the percentage and
    // userValue the total size.
    QList<SeenEvent> progress;
    int frames = 0;
    int playEnds = 0;

protected:
    // Picks out the event types that need more than the base class is asked to keep. The casts are
    // static, so the type number is the only guard: a new branch must cast to the class that is
    // really posted under that number.
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) == ZKEvent::DownloadProgress) {
            auto *e = static_cast<QFileEvent *>(event);
            SeenEvent s;
            s.type = ZKEvent::DownloadProgress;
            s.code = e->code();
            s.second = e->second();
            s.userValue = e->userValue();
            progress << s;
        } else if (int(event->type()) == ZKEvent::Frame) {
            // Only counted, since the tests need to know that pictures arrive and not what they
            // show. The event still goes on to the base class below.
            ++frames;
        } else if (int(event->type()) == ZKEvent::PlayMessage) {
            ++playEnds;
        } else if (int(event->type()) == ZKEvent::PreviewStatus) {
            SeenEvent s;
            s.type = ZKEvent::PreviewStatus;
            s.code = static_cast<QPreviewStatus *>(event)->status();
            events << s;
            // The entry is already in events, so the base class does not get this event. The
            // record events below end the same way.
            return;
        } else if (int(event->type()) == ZKEvent::RecordEntry || int(event->type()) == ZKEvent::RecordSummary) {
            auto *e = static_cast<QDevDataEvent *>(event);
            SeenEvent s;
            s.type = int(event->type());
            s.payload = e->payload();
            s.userValue = e->userValue();
            events << s;
            return;
        }
        EventSink::customEvent(event);
    }
};

// Searches the log of device 0 from the newest command back and returns an empty array when
// nothing matches. The closing quote is part of the pattern, so "REMOTEPLAY" does not find
// "REMOTEPLAYSEEK". The match needs the text exactly so, without a space after the colon.
QByteArray lastCommand(emu::JsonDevices &devices, const char *key)
{
    // Held in a local so that both reverse iterators belong to the same list.
    const QList<QByteArray> all = devices.commands(0);
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->contains(QByteArray("\"KEY\":\"") + key + '"'))
            return *it;
    return {};
}

// Writes the seven time bytes of the binary records, the year with its low byte first: 2026 is
// 0x07EA and becomes EA 07. An eighth byte, where the record has one, is left as it was, so the
// caller clears the buffer when that matters.
void putTime(uint8_t *p, int y, int mo, int d, int h, int mi, int s)
{
    p[0] = uint8_t(y & 0xFF);
    p[1] = uint8_t(y >> 8);
    p[2] = uint8_t(mo);
    p[3] = uint8_t(d);
    p[4] = uint8_t(h);
    p[5] = uint8_t(mi);
    p[6] = uint8_t(s);
}

// The query takes a plain function pointer, which carries no object, so the items land in a static
// list. The list outlives a test, and each query has to be preceded by a clear.
struct ColourItems
{
    static inline QList<QByteArray> items;
    // Copies the bytes, so the list does not depend on the buffer the callback was handed.
    static void item(const char *data, int length, intptr_t) { items << QByteArray(data, length); }
};

} // namespace

// Runs the device-access functions end to end against one emulator that the slots share; a test
// that takes its device away starts an emulator of its own. Most tests log in, act, compare the
// returned code with the events in a Sink or with the command log of device 0, and disconnect.
// Changes to the shared emulator, such as malformed replies or an announced address, have to be
// undone in the same test. A failing QVERIFY or QCOMPARE returns from the slot at once, which
// skips the clean-up calls below it.
class TestQRMWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emu::JsonDeviceOptions o;
        o.devices = 2;
        o.channels = 4;
        // Zero leaves the choice of a port open, so the tests ask discoveryPort() for the real one
        // instead of assuming a number.
        o.discoveryPort = 0;
        m_devices = std::make_unique<emu::JsonDevices>(o);
        QString error;
        QVERIFY2(m_devices->start(&error), qPrintable(error));
        // Comes after the emulator has started, so a failure there ends the set-up before the
        // adapter is initialised.
        QCOMPARE(QZKAdapterInit(ZKSdkJson, 1), 0);
    }
    void cleanupTestCase()
    {
        // The reverse of the set-up: the adapter is released while the emulated devices still
        // exist.
        QZKAdapterRelease();
        m_devices.reset();
    }

    // --- tables ------------------------------------------------------------------------------

    void ptzCodes_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("ptzcmd");
        // Each pair is a command and the code expected for it. The second half of the last two
        // rows, where the code is 0, holds commands this family does not have;
        // ptzCommandsReachTheDevice shows that 9 and 10 are refused without being sent.
        const int table[][2] = {{1, 1},  {2, 2},  {3, 3},  {4, 4},  {5, 22},  {6, 23},  {7, 24},  {8, 25},  {11, 7},  {12, 8},
                                {13, 9}, {14, 10}, {15, 5}, {16, 6}, {21, 11}, {51, 16}, {91, 14}, {92, 17}, {93, 15},
                                {9, 0},  {10, 0}, {0, 0}, {17, 0}, {94, 0}, {-1, 0}};
        for (const auto &row : table)
            QTest::newRow(qPrintable(QString::number(row[0]))) << row[0] << row[1];
    }
    void ptzCodes()
    {
        QFETCH(int, command);
        QFETCH(int, ptzcmd);
        QCOMPARE(QRMWin::ptzCode(command), ptzcmd);
    }

    void channelMaskSaturates_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<uint>("mask");
        QTest::newRow("none") << 0 << 0u;
        QTest::newRow("one") << 1 << 1u;
        QTest::newRow("four") << 4 << 0xFu;
        QTest::newRow("31") << 31 << 0x7FFFFFFFu;
        // Shifting a 32-bit one by 32 places is undefined in C++, so a mask built as (1 << count)
        // - 1 works up to 31 only. Counts from 32 up have to give the full mask by another way.
        QTest::newRow("32") << 32 << 0xFFFFFFFFu;
        QTest::newRow("200") << 200 << 0xFFFFFFFFu;
    }
    void channelMaskSaturates()
    {
        QFETCH(int, count);
        QFETCH(uint, mask);
        QCOMPARE(QRMWin::channelMask(count), uint32_t(mask));
    }

    void progressStatesToEvents_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<uint>("total");
        QTest::addColumn<uint>("got");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("data");
        // The percentage is cut, not rounded: 999 * 100 / 1000 is 99.9 and becomes 99, so 100
        // appears only when everything has arrived.
        QTest::newRow("running 99.9%") << 1 << 1000u << 999u << true << 295 << 99;
        QTest::newRow("running done") << 1 << 1000u << 1000u << true << 295 << 100;
        // 3000000000 * 100 does not fit in 32 bits. The product has to be formed in a wider type
        // to give 300000000000 / 4000000000 = 75.
        QTest::newRow("running big") << 1 << 4000000000u << 3000000000u << true << 295 << 75;
        // With a total of zero there is no percentage to compute, and a division would fail, so no
        // event is posted.
        QTest::newRow("no size yet") << 1 << 0u << 0u << false << 0 << 0;
        QTest::newRow("failed") << 2 << 1000u << 10u << true << 293 << 0;
        // The end has a code of its own, 290. A receiver waits for that and not for 295 with 100,
        // which can come while the state is still running.
        QTest::newRow("finished") << 3 << 1000u << 1000u << true << 290 << 0;
        QTest::newRow("other") << 4 << 1000u << 10u << false << 0 << 0;
    }
    void progressStatesToEvents()
    {
        QFETCH(int, state);
        QFETCH(uint, total);
        QFETCH(uint, got);
        QFETCH(bool, posted);
        int code = 0;
        qintptr data = 0;
        QCOMPARE(QRMWin::progressEvent(state, total, got, &code, &data), posted);
        // When nothing is posted the outputs carry no meaning, so the zeros in those rows are not
        // compared.
        if (posted) {
            QTEST(code, "code");
            QTEST(int(data), "data");
        }
    }

    void discoveryAnswersBecomeRecords_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("taken");
        const QByteArray good = "{\"RESPONSE\":{\"DEVICENAME\":\"Yard DVR\",\"ETHERNET\":{\"ADDRESS\":\"127.0.0.1\","
                                "\"GATEWAY\":\"127.0.0.254\",\"MAC\":\"02:52:4D:00:00:01\",\"NETMASK\":\"255.255.255.0\"},"
                                "\"MEDIAPORT\":9000,\"SOFTWAREVERSION\":\"V2.1 build 20260310\",\"VIDEOCHANEL\":8,\"WEBPORT\":80}}";
        QTest::newRow("good") << good << true;
        QTest::newRow("other address") << QByteArray(good).replace("127.0.0.1", "10.0.0.9") << false;
        QTest::newRow("no address") << QByteArray("{\"RESPONSE\":{\"MEDIAPORT\":9000}}") << false;
        QTest::newRow("not json") << QByteArray("RM-DVR 127.0.0.1") << false;
        QTest::newRow("cut") << good.left(60) << false;
        // The padding keeps the text valid JSON with the right address, so only its size can be
        // the reason for dropping it.
        QTest::newRow("oversized") << QByteArray(good).replace("\"WEBPORT\":80", "\"WEBPORT\":80,\"PAD\":\"" + QByteArray(5000, 'x') + "\"") << false;
    }
    void discoveryAnswersBecomeRecords()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, taken);
        DevSearchRecord record{};
        QCOMPARE(QThreadWorker::searchRecordFromDatagram(datagram, QHostAddress(QStringLiteral("127.0.0.1")), &record), taken);
        // A refused datagram leaves no record to look into.
        if (!taken)
            return;
        namespace sr = rec::search;
        QCOMPARE(rec::textAt(record.bytes, sr::Address, sr::AddressWidth), std::string("127.0.0.1"));
        QCOMPARE(rec::u32At(record.bytes, sr::MediaPort), 9000u);
        QCOMPARE(rec::u32At(record.bytes, sr::WebPort), 80u);
        QCOMPARE(rec::u32At(record.bytes, sr::ChannelCount), 8u);
        // This text does not occur in the datagram. The adapter supplies the device type itself.
        QCOMPARE(rec::textAt(record.bytes, sr::DeviceType, sr::DeviceTypeWidth), std::string("RM-DVR"));
        QCOMPARE(rec::textAt(record.bytes, sr::Mac, sr::MacWidth), std::string("02:52:4D:00:00:01"));
        QCOMPARE(rec::textAt(record.bytes, sr::Netmask, sr::NetmaskWidth), std::string("255.255.255.0"));
        QCOMPARE(rec::textAt(record.bytes, sr::Name, sr::NameWidth), std::string("Yard DVR"));
        QCOMPARE(rec::textAt(record.bytes, sr::Version, sr::VersionWidth), std::string("V2.1 build 20260310"));
    }

    void longTextsFillTheirFieldWithoutTerminator()
    {
        Json::Value v;
        v["RESPONSE"]["ETHERNET"]["ADDRESS"] = "1234567890123456789";
        // Left uninitialised, so the zeros found below must have been written by fillSearchRecord.
        uint8_t record[448];
        json::fillSearchRecord(v, record);
        // Nineteen characters meet a field of sixteen. The text is cut after the sixteenth, and
        // byte 16, the first behind the field, is still zero: no character and no length spilled
        // over.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(record), 17), QByteArray("1234567890123456") + '\0');
        // The reply names no channel count, which reads as zero and not as a failure.
        QCOMPARE(rec::u32At(record, rec::search::ChannelCount), 0u);
    }

    // --- against the emulator ----------------------------------------------------------------

    void discoveryFindsTheDevicesThatAnswerFromTheirOwnAddress()
    {
        m_devices->setAnnouncedAddress(1, "10.11.12.13"); // a stranger's claim: dropped
        // Set before the search starts, because the probe goes to this target as soon as the
        // search listens.
        QThreadWorker::setDiscoveryTarget(QHostAddress::LocalHost, m_devices->discoveryPort(), 0);
        Sink sink;
        SearchRequest req;
        req.receiver = &sink;
        QCOMPARE(QZKAdapterSearchDev(ZKSdkJson, &req), 0);
        QVERIFY(QTest::qWaitFor([&] { return !sink.ofType(ZKEvent::SearchHit).isEmpty(); }, kEventMs));
        // The wait above ends with the first hit. The extra time gives a wrong second hit the
        // chance to arrive, without which the count of one would prove little.
        QTest::qWait(300);
        QCOMPARE(QZKAdapterStopSearchDev(ZKSdkJson), 0);
        const auto hits = sink.ofType(ZKEvent::SearchHit);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().payload.size(), 448);
        const auto *b = reinterpret_cast<const uint8_t *>(hits.first().payload.constData());
        // The emulator's port is only known at run time, so it is compared with what device 0
        // really listens on.
        QCOMPARE(rec::u32At(b, rec::search::MediaPort), uint32_t(m_devices->port(0)));
        QCOMPARE(rec::u32At(b, rec::search::ChannelCount), 4u);
        QCOMPARE(rec::textAt(b, rec::search::DeviceType, 36), std::string("RM-DVR"));
        QCOMPARE(rec::textAt(b, rec::search::Name, rec::search::NameWidth), std::string("RM-DVR-1"));
        QVERIFY(!rec::textAt(b, rec::search::Version, rec::search::VersionWidth).empty());
        // A receiver may touch widgets directly, so the hit has to be delivered on the GUI thread.
        QVERIFY(hits.first().onGuiThread);
        m_devices->setAnnouncedAddress(1, "127.0.0.1");
        // Each start sends one probe again.
        QCOMPARE(QZKAdapterSearchDev(ZKSdkJson, &req), 0);
        // The hit from the first search is still in the sink. Now that device 1 announces its true
        // address both devices count: one old hit and two new ones make three.
        QVERIFY(QTest::qWaitFor([&] { return sink.ofType(ZKEvent::SearchHit).size() >= 3; }, kEventMs));
        QCOMPARE(QZKAdapterStopSearchDev(ZKSdkJson), 0);
    }

    void brokenAnswersFailCleanly()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        QVERIFY(h && h->login);
        // Switched on after the login was started and its handle checked, so the broken replies
        // are met by the calls below.
        m_devices->setMalformedReplies(0, true);
        ZKDeviceInfo info{};
        QCOMPARE(QZKAdapterGetDevInfo(h, &info, int(sizeof info)), 1);
        RecordQueryRequest q;
        q.word0 = 101;
        // Start and end lie on the same day, and the record type 1 is valid, so the request itself
        // gives no reason to refuse it.
        putTime(q.query + 4, 2026, 12, 12, 0, 0, 0);
        putTime(q.query + 12, 2026, 12, 12, 0, 0, 0);
        rec::setU32At(q.query, 20, 1);
        q.receiver = &sink;
        QCOMPARE(QZKAdapterQueryRecordEx(h, &q, 0), 1);
        QVERIFY(sink.ofType(ZKEvent::RecordEntry).isEmpty());
        // This call has no separate error code: a failure shows as position zero.
        QCOMPARE(QZKAdapterGetCurPlayedTime(h, 1, 0, 0), qint64(0));
        m_devices->setMalformedReplies(0, false);
        // The same handle works again without a new login, so a reply that cannot be read does not
        // cost the connection.
        QCOMPARE(QZKAdapterGetDevInfo(h, &info, int(sizeof info)), 0);
        QZKAdapterConnectionStop(h);
    }

    void discoveryDropsOversizedAndForeignDatagrams()
    {
        // The test plays the devices itself. The probe is sent once the search listens, so the
        // answers go out after it has arrived, to the port it came from.
        QUdpSocket devicePort;
        QVERIFY(devicePort.bind(QHostAddress::LocalHost, 0));
        // The search probes this socket in place of the emulator, which leaves the test to decide
        // what is answered.
        QThreadWorker::setDiscoveryTarget(QHostAddress::LocalHost, devicePort.localPort(), 0);
        Sink sink;
        SearchRequest req;
        req.receiver = &sink;
        QCOMPARE(QZKAdapterSearchDev(ZKSdkJson, &req), 0);
        QVERIFY(QTest::qWaitFor([&] { return devicePort.hasPendingDatagrams(); }, kEventMs));
        // The probe's source port is where the search listens, and it is known only from the
        // datagram received.
        const quint16 port = quint16(devicePort.receiveDatagram().senderPort());
        QVERIFY(port != 0);
        const QByteArray good = "{\"RESPONSE\":{\"ETHERNET\":{\"ADDRESS\":\"127.0.0.1\",\"MAC\":\"02:00:00:00:00:09\"},"
                                "\"MEDIAPORT\":9000,\"VIDEOCHANEL\":8}}";
        QUdpSocket device;
        device.writeDatagram(QByteArray(good).replace("}}", ",\"PAD\":\"" + QByteArray(6000, 'x') + "\"}}"),
                             QHostAddress::LocalHost, port);
        // Cut off inside the object, so it does not parse.
        device.writeDatagram("{\"RESPONSE\":", QHostAddress::LocalHost, port);
        device.writeDatagram(QByteArray(good).replace("127.0.0.1", "192.168.7.7"), QHostAddress::LocalHost, port);
        // The good answer goes last, behind the three that must be dropped. Its single hit shows
        // that bad datagrams do not end the search.
        device.writeDatagram(good, QHostAddress::LocalHost, port);
        QVERIFY(QTest::qWaitFor([&] { return !sink.ofType(ZKEvent::SearchHit).isEmpty(); }, kEventMs));
        QTest::qWait(300);
        QCOMPARE(sink.ofType(ZKEvent::SearchHit).size(), 1);
        const auto *b = reinterpret_cast<const uint8_t *>(sink.ofType(ZKEvent::SearchHit).first().payload.constData());
        // The hit count alone would not say which datagram was taken; these values tie it to the
        // good one.
        QCOMPARE(rec::u32At(b, rec::search::MediaPort), 9000u);
        QCOMPARE(rec::u32At(b, rec::search::ChannelCount), 8u);
        QCOMPARE(QZKAdapterStopSearchDev(ZKSdkJson), 0);
        // After the stop nothing more is posted.
        device.writeDatagram(good, QHostAddress::LocalHost, port);
        QTest::qWait(300);
        QCOMPARE(sink.ofType(ZKEvent::SearchHit).size(), 1);
    }

    void loginFailureLeavesNoHandle()
    {
        Sink sink;
        ZKLoginParam block = loginBlock(&sink, "wrong");
        // A handle comes back even for a wrong password, because the login is still under way when
        // this returns. The refusal only shows in later calls and in the Connect event.
        QZKFactory *h = QZKAdapterConnectionStartEx(ZKSdkJson, &block);
        QVERIFY(h);
        auto *adapter = dynamic_cast<QRMWin *>(h->adapter);
        QVERIFY(adapter);
        QCOMPARE(adapter->hdev(h->login), 0u); // waits for the refusal
        ZKDeviceInfo info{};
        // With the login refused there is no device behind the handle, so the call fails instead
        // of filling info.
        QCOMPARE(QZKAdapterGetDevInfo(h, &info, int(sizeof info)), 1);
        // The session hears why, in the code the network family gives a wrong password.
        QVERIFY(QTest::qWaitFor([&] { return !sink.ofType(ZKEvent::Connect).isEmpty(); }, kEventMs));
        QCOMPARE(sink.ofType(ZKEvent::Connect).size(), 1);
        QCOMPARE(sink.ofType(ZKEvent::Connect).first().code, int(ZKNET_WRONG_PASSWORD));
        // The handle still has to be given back although its login failed.
        QZKAdapterConnectionStop(h);
    }

    // The console goes on while a device is reached: a device that takes the connection and
    // never answers holds nobody, and a login stopped meanwhile tells nobody.
    void loginRunsOffTheCallersThread()
    {
        // The system completes the connection for a listening socket. Nothing here reads or
        // writes, so to the client this is a device that never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Sink sink;
        ZKLoginParam block = loginBlock(&sink, "admin123");
        block.port = silent.serverPort();
        // Reaching the device on this thread would wait out the SDK's time-out for its answer:
        // a long one stands out however slow the machine.
        NAPI_SetTimeout(kLongAnswerMs);
        // A guard, because a failing check leaves the slot early and would otherwise pass the long
        // time-out on to the tests that follow.
        const auto usualTimeout = qScopeGuard([] { NAPI_SetTimeout(kUsualAnswerMs); });
        QElapsedTimer clock;
        clock.start();
        QZKFactory *h = QZKAdapterConnectionStartEx(ZKSdkJson, &block);
        QVERIFY(h && h->login);
        QVERIFY2(clock.elapsed() < kLongAnswerMs / 2, qPrintable(QString::number(clock.elapsed())));
        // The device is reached meanwhile, and a stop does not wait for its answer.
        QVERIFY(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, kEventMs));
        clock.restart();
        QZKAdapterConnectionStop(h);
        QVERIFY2(clock.elapsed() < kLongAnswerMs / 2, qPrintable(QString::number(clock.elapsed())));

        // A login stopped before a device that answers has answered: nothing reaches its
        // receiver, and the next login is served as usual.
        Sink late;
        ZKLoginParam good = loginBlock(&late, "admin123");
        QZKFactory *stopped = QZKAdapterConnectionStartEx(ZKSdkJson, &good);
        QVERIFY(stopped && stopped->login);
        // Follows the start at once, without returning to the event loop, so the login's outcome
        // cannot have been delivered to the receiver yet.
        QZKAdapterConnectionStop(stopped);
        Sink sink2;
        QZKFactory *h2 = login(&sink2);
        QVERIFY(QTest::qWaitFor([&] { return !sink2.ofType(ZKEvent::Connect).isEmpty(); }, kEventMs));
        QCOMPARE(sink2.ofType(ZKEvent::Connect).first().code, 101);
        // The second login has already been reported. A late report of the stopped one gets this
        // much longer to show up before its absence is checked.
        QTest::qWait(200);
        QVERIFY(late.ofType(ZKEvent::Connect).isEmpty());
        QZKAdapterConnectionStop(h2);
    }

    void deviceInformationAfterLogin()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        QVERIFY(h && h->login);
        ZKDeviceInfo info{};
        // Filled with a pattern, so that each zero found below was written by the call and is not
        // left over from the initialisation.
        std::memset(info.bytes, 0xEE, sizeof info.bytes);
        QCOMPARE(QZKAdapterGetDevInfo(h, &info, int(sizeof info)), 0);
        QCOMPARE(int(info.bytes[166]), 4);
        // Four channels give the mask 0xF, by the same rule that the table for channelMask checks.
        QCOMPARE(rec::u32At(info.bytes, 124), 0xFu);
        QCOMPARE(rec::u32At(info.bytes, 128), 0xFu);
        QCOMPARE(int(info.bytes[140]), 1);
        QCOMPARE(int(info.bytes[141]), 1);
        QCOMPARE(int(info.bytes[144]) & 7, 7);
        QCOMPARE(int(info.bytes[0]), 0);   // device kind 0
        QCOMPARE(int(info.bytes[1000]), 0); // everything else zeroed
        // A buffer of 100 bytes is refused; the full size of the structure was accepted above.
        QCOMPARE(QZKAdapterGetDevInfo(h, &info, 100), 1);
        QZKAdapterConnectionStop(h);
    }

    void ptzCommandsReachTheDevice()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        ZKNetPTZRequest r{};
        r.channel = 2;
        r.values[0] = 7; // the preset number
        // Command 91 goes out as PTZCMD 14, the pair listed in the table for ptzCodes. The channel
        // and the preset number pass through unchanged.
        QCOMPARE(QZKAdapterPTZControl(h, 91, &r), 0);
        Json::Value sent;
        QVERIFY(json::parse(lastCommand(*m_devices, "CONTROLPTZ").toStdString(), &sent));
        QCOMPARE(json::uintOf(sent["PARAM"], "PTZCMD"), 14u);
        QCOMPARE(json::uintOf(sent["PARAM"], "CHANNEL"), 2u);
        QCOMPARE(sent["PARAM"]["VALUES"][0].asInt(), 7);
        // The log only grows, so an equal count afterwards proves that a refusal was made on this
        // side and the device never saw the command.
        const int before = m_devices->commands(0).size();
        QCOMPARE(QZKAdapterPTZControl(h, 9, &r), 1);
        QCOMPARE(QZKAdapterPTZControl(h, 10, &r), 1);
        QCOMPARE(m_devices->commands(0).size(), before); // nothing sent
        // The emulated device was given four channels.
        r.channel = 9;
        QCOMPARE(QZKAdapterPTZControl(h, 1, &r), 1); // the device has no channel 9
        QZKAdapterConnectionStop(h);
    }

    void colourRecordsPerChannelMask()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        // Channel 2 gets its own colours first.
        uint8_t set[16] = {};
        rec::setU32At(set, 0, 16);
        // Channels are bits here, not numbers: 1 << 2 selects channel 2 alone.
        rec::setU32At(set, 4, 1u << 2);
        // Four different values, so that a swapped pair would show when they are read back.
        set[8] = 11;
        set[9] = 12;
        set[10] = 13;
        set[11] = 14;
        // The request only points at set, so the later edits of the block take effect in the next
        // call without building a new request. The query below refers to cond in the same way.
        ParamSetRequest sr{508, nullptr, set, 1, 0};
        QCOMPARE(QZKAdapterSetParam(h, &sr), 0);

        // Bits 2 and 5 are asked for, but the device has only four channels. One item still comes
        // back, with the colours of channel 2 and the mask as it was asked, bit 5 included.
        ParamCondition cond{36, {int32_t((1u << 2) | (1u << 5)), -1, -1, -1, -1, -1, -1, -1}};
        ParamQueryRequest qr{508, &cond, 0, nullptr, 16, &ColourItems::item, 0x55, 0};
        ColourItems::items.clear();
        QCOMPARE(QZKAdapterQueryParam(h, &qr), 0);
        QCOMPARE(ColourItems::items.size(), 1);
        const auto *b = reinterpret_cast<const uint8_t *>(ColourItems::items.first().constData());
        QCOMPARE(rec::u32At(b, 0), 16u);
        QCOMPARE(rec::u32At(b, 4), (1u << 2) | (1u << 5));
        QCOMPARE(int(b[8]), 11);
        QCOMPARE(int(b[9]), 12);
        QCOMPARE(int(b[10]), 13);
        QCOMPARE(int(b[11]), 14);
        QCOMPARE(int(b[14]) & 3, 0);
        // A mask with no channel of the device delivers nothing and fails.
        cond.values[0] = 1 << 9;
        // Without this the item of the query before would still be there and hide that nothing was
        // delivered.
        ColourItems::items.clear();
        QCOMPARE(QZKAdapterQueryParam(h, &qr), 1);
        QVERIFY(ColourItems::items.isEmpty());
        // Other parameter types are not this family's.
        qr.type = 511;
        QCOMPARE(QZKAdapterQueryParam(h, &qr), 1);

        // Restoring the defaults writes 33, 30, 30, 29.
        set[12] = 1;
        QCOMPARE(QZKAdapterSetParam(h, &sr), 0);
        Json::Value sent;
        QVERIFY(json::parse(lastCommand(*m_devices, "SETVIDEOPARAM").toStdString(), &sent));
        // The arrays are indexed by channel, so the value for channel 2 stands at index 2.
        // Channels outside the mask are null, which the check on index 0 shows.
        QCOMPARE(sent["PARAM"]["BRIGHT"][2].asInt(), 33);
        QCOMPARE(sent["PARAM"]["CHORMA"][2].asInt(), 30);
        QCOMPARE(sent["PARAM"]["CONTRAST"][2].asInt(), 30);
        QCOMPARE(sent["PARAM"]["SATURA"][2].asInt(), 29);
        QVERIFY(sent["PARAM"]["BRIGHT"][0].isNull());
        // Mask 0 sends no arrays (and the device refuses it).
        rec::setU32At(set, 4, 0);
        QCOMPARE(QZKAdapterSetParam(h, &sr), 1);
        QVERIFY(json::parse(lastCommand(*m_devices, "SETVIDEOPARAM").toStdString(), &sent));
        QVERIFY(!sent["PARAM"].isMember("BRIGHT"));
        // Channel 31 is an unsigned bit like any other: its element is sent.
        rec::setU32At(set, 4, 1u << 31);
        // The result is not looked at, since the device has no channel 31. What counts is the
        // command that was sent.
        QZKAdapterSetParam(h, &sr);
        QVERIFY(json::parse(lastCommand(*m_devices, "SETVIDEOPARAM").toStdString(), &sent));
        // An array reaches up to the highest channel in the mask, so bit 31 gives 32 elements.
        QCOMPARE(sent["PARAM"]["BRIGHT"].size(), 32u);
        QCOMPARE(sent["PARAM"]["BRIGHT"][31].asInt(), 33);
        QZKAdapterConnectionStop(h);
    }

    void daySearchGivesRecordEntries()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        RecordQueryRequest q;
        // 101 asks for the recordings of a day, 102 in the next test for the days of a month.
        q.word0 = 101;
        rec::setU32At(q.query, 0, 1); // channel 1
        // Only the date counts: the half hour from 8:30 to 9:00 still brings the recordings of the
        // whole day, 08:01 among them.
        putTime(q.query + 4, 2026, 12, 12, 8, 30, 0);
        putTime(q.query + 12, 2026, 12, 12, 9, 0, 0);
        // Minus one asks for every type. Both kinds turn up below, ordinary in entry 16 and alarm
        // in entry 17.
        rec::setU32At(q.query, 20, uint32_t(-1));
        q.receiver = &sink;
        q.userValue = 0x42;
        QCOMPARE(QZKAdapterQueryRecordEx(h, &q, 0), 0);
        // Read straight after the call, with no wait in between: the entries are delivered before
        // the query returns.
        const auto entries = sink.ofType(ZKEvent::RecordEntry);
        QCOMPARE(entries.size(), 48); // the whole day
        const auto *b = reinterpret_cast<const uint8_t *>(entries[17].payload.constData());
        QCOMPARE(entries[17].payload.size(), 28);
        QCOMPARE(rec::u32At(b, 0), 28u);
        QCOMPARE(int(b[4] | b[5] << 8), 2026);
        QCOMPARE(int(b[8]), 8);  // 08:01:00 ..
        QCOMPARE(int(b[9]), 1);
        QCOMPARE(int(b[16]), 8); // .. 08:02:00
        QCOMPARE(int(b[17]), 2);
        QCOMPARE(rec::u32At(b, 20), 2u); // an alarm recording ("TYPE" 1)
        QCOMPARE(rec::u32At(reinterpret_cast<const uint8_t *>(entries[16].payload.constData()), 20), 1u);
        // The caller's value comes back with each entry, so one receiver can tell several queries
        // apart.
        QCOMPARE(entries[0].userValue, qintptr(0x42));
        // Record types other than 1, 2 and -1 are refused without a search.
        rec::setU32At(q.query, 20, 4);
        QCOMPARE(QZKAdapterQueryRecordEx(h, &q, 0), 1);
        QZKAdapterConnectionStop(h);
    }

    void monthSearch()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        RecordQueryRequest q;
        q.word0 = 102;
        // The month search takes a channel mask, where the day search takes a channel number.
        rec::setU32At(q.query, 0, 1u << 1);
        // Only the year and the month matter here; the result covers days 1 to 30 of November.
        putTime(q.query + 4, 2026, 11, 1, 0, 0, 0);
        rec::setU32At(q.query, 20, 1);
        q.receiver = &sink;
        q.userValue = 1;
        QCOMPARE(QZKAdapterQueryRecordEx(h, &q, 0), 0);
        const auto days = sink.ofType(ZKEvent::RecordSummary);
        // One event per day with recordings, and the emulator has some on each of November's
        // thirty days.
        QCOMPARE(days.size(), 30);
        const auto *b = reinterpret_cast<const uint8_t *>(days.last().payload.constData());
        QCOMPARE(days.last().payload.size(), 12);
        QCOMPARE(int(b[4] | b[5] << 8), 2026);
        QCOMPARE(int(b[6]), 11);
        QCOMPARE(int(b[7]), 30);
        // No channel of the device: no event, and still a success.
        sink.events.clear();
        rec::setU32At(q.query, 0, 1u << 20);
        QCOMPARE(QZKAdapterQueryRecordEx(h, &q, 0), 0);
        QVERIFY(sink.ofType(ZKEvent::RecordSummary).isEmpty());
        QZKAdapterConnectionStop(h);
    }

    void livePicturesArriveAsFrameEvents()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        QWidget pane;
        PreviewRequest req;
        req.channel = 3;
        req.stream = 2;
        req.frameReceiver = &sink;
        // The same sink takes pictures and status, which the Sink class keeps apart as a counter
        // and as events.
        req.statusReceiver = &sink;
        PlayWindow w;
        w.widget = &pane;
        PlayContext *play = QZKAdapterStartPreview(h, &req, &w);
        QVERIFY(play);
        QVERIFY(play->stream != 0);
        // Waiting for pictures first makes sure that the stream is decoding before its decoder is
        // asked for.
        QVERIFY(QTest::qWaitFor([&] { return sink.frames >= 3; }, kEventMs));
        auto *adapter = static_cast<QRMWin *>(h->adapter);
        QVERIFY(adapter->decoderHandle(uint32_t(play->stream)) != 0);
        // Volume ends at 100, so 101 is refused although the stream is fine.
        QCOMPARE(QZKAdapterSetPlayVolume(h, int(play->stream), 101, 0, 0), 1);
        QCOMPARE(QZKAdapterSetPlayVolume(h, int(play->stream), 100, 0, 0), 0);
        // Zoom needs a registered overlay hook; switching it off does not.
        const int32_t rect[4] = {0, 0, 100, 100};
        QCOMPARE(QZKAdapterAdjustViewArea(h, int(play->stream), rect, 200, 200), 1);
        // A view size of zero by zero is the request to switch zoom off.
        QCOMPARE(QZKAdapterAdjustViewArea(h, int(play->stream), rect, 0, 0), 0);
        QCOMPARE(QZKAdapterRegisterDrawFun(h, int(play->stream), reinterpret_cast<void *>(&ColourItems::item),
                                           reinterpret_cast<qintptr>(&sink), &pane), 0);
        const int32_t beyond[4] = {0, 0, 250, 100};
        // The hook is registered by now, so the refusal is due to the rectangle: 250 lies outside
        // a view 200 wide.
        QCOMPARE(QZKAdapterAdjustViewArea(h, int(play->stream), beyond, 200, 200), 1);
        // The overlay hook asks the pane to draw after each picture; the caller's function is
        // not called for this family.
        QVERIFY(QTest::qWaitFor([&] { return !sink.ofType(ZKEvent::DrawRect).isEmpty(); }, kEventMs));
        const int32_t half[4] = {50, 50, 100, 100};
        QCOMPARE(QZKAdapterAdjustViewArea(h, int(play->stream), half, 200, 200), 0);
        QCOMPARE(QZKAdapterRegisterDrawFun(h, int(play->stream), nullptr, 0, &pane), 0);
        // A picture already on its way may still ask; pictures keep coming (25 a second), so
        // 300 ms without a request means the hook is gone.
        QVERIFY(QTest::qWaitFor([&] {
            // Each attempt begins with an empty list and then listens for 300 ms. A late request
            // only costs one more attempt.
            sink.events.clear();
            QTest::qWait(300);
            return sink.ofType(ZKEvent::DrawRect).isEmpty();
        }, kEventMs));
        QCOMPARE(QZKAdapterAdjustViewArea(h, int(play->stream), half, 200, 200), 1); // no hook any more
        QZKAdapterStopPreview(h, play);
        // Asked before the connection is stopped, because the adapter belongs to that connection.
        QVERIFY(!adapter->decoderHandle(1));
        QZKAdapterConnectionStop(h);
    }

    void downloadWithinOneRecordingAndItsFilePlayback()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        QTemporaryDir dir;
        // The request keeps only a pointer to these bytes, so they live in a variable of their own
        // and not in a temporary.
        const QByteArray path = dir.filePath(QStringLiteral("down.rf")).toLocal8Bit();
        uint8_t entry[28] = {};
        entry[0] = 28;
        // Both times lie within the recording from 10:00 to 10:01. A span that touches two
        // recordings is refused, as downloadAcrossTwoRecordingsIsRefused shows.
        putTime(entry + 4, 2026, 12, 12, 10, 0, 0);
        putTime(entry + 12, 2026, 12, 12, 10, 0, 50);
        DownloadRequest req;
        req.channel = 0;
        req.entry = entry;
        req.path = path.constData();
        req.receiver = &sink;
        req.userValue = 5;
        DownloadContext *d = QZKAdapterStartDownloadRecord(h, &req);
        QVERIFY(d);
        // The events arrive through the event loop, which the wait keeps running. The list is
        // searched from its start on each round.
        QVERIFY(QTest::qWaitFor([&] {
            for (const auto &p : sink.progress)
                if (p.code == 290)
                    return true;
            return false;
        }, 90000)); // fifty seconds of recording; slow on a busy machine with sanitizers
        for (const auto &p : sink.progress) {
            // A failure report, code 293, anywhere in the run would be caught here even if the
            // download ended well.
            QVERIFY(p.code == 295 || p.code == 290);
            if (p.code == 295) {
                QVERIFY(p.second >= 0 && p.second <= 100);
                QVERIFY(p.userValue > 0); // the total size
            }
        }
        QZKAdapterStopDownloadRecord(h, d);
        QCoreApplication::sendPostedEvents(); // reports of polls made before the stop
        // Taken after the queued reports are delivered, or those would look like polls made after
        // the stop. Polls come once a second, so 1300 ms would show one.
        const int seen = sink.progress.size();
        QTest::qWait(1300);
        QCOMPARE(sink.progress.size(), seen); // no polls after the stop
        QVERIFY(QFileInfo(QString::fromLocal8Bit(path)).size() > 1000);

        // The downloaded file plays in the family's file player.
        Sink fileSink;
        QWidget pane;
        PlayWindow w;
        w.widget = &pane;
        FilePlayRequest fr;
        fr.statusReceiver = &fileSink;
        // The pictures go to the object passed here, while statusReceiver gets the status. The
        // remote playback tests pass their receivers in the same two places.
        fr.userValue = reinterpret_cast<qintptr>(&fileSink);
        fr.path = path.constData();
        QZKFactory *file = QZKAdapterOpenPlayFile(ZKSdkJson, &w, &fr);
        QVERIFY(file);
        QVERIFY(fr.instance != 0);
        QVERIFY(QTest::qWaitFor([&] { return fileSink.frames >= 2; }, kEventMs));
        // Start begins at one, so the zero expected below must have been written by the call.
        uint64_t start = 1, end = 0;
        // The length is not known at once after opening, so the call is repeated until it gives an
        // end above zero.
        QVERIFY(QTest::qWaitFor([&] {
            return QZKAdapterGetPlayFileTimeRange(file, fr.instance, &start, &end) == 0 && end > 0;
        }, kEventMs));
        QCOMPARE(start, uint64_t(0));
        // The range is in seconds, while positions are in microseconds. The file turns out longer
        // than the fifty seconds asked for.
        QCOMPARE(end, uint64_t(59));
        // Seeking beyond the length is refused; to the very end is not.
        const uint64_t beyond = 60ull * 1000000;
        // A position travels as two 32-bit halves, the low one first. Here 60000000 fits in the
        // low half, and the high half is zero.
        QCOMPARE(QZKAdapterSetCurPlayedTime(file, fr.instance, int(uint32_t(beyond)), int(uint32_t(beyond >> 32))), 1);
        const uint64_t to = 30ull * 1000000;
        QCOMPARE(QZKAdapterSetCurPlayedTime(file, fr.instance, int(uint32_t(to)), int(uint32_t(to >> 32))), 0);
        // At or beyond the target, not equal to it, since playback goes on while the test looks.
        QVERIFY(QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(file, fr.instance, 256, 0) >= qint64(30) * 1000000; }, kEventMs));
        // Calls on a file pass 256 where those on remote playback pass 1. Mode 3 is accepted for a
        // file, 2 and 8 are not.
        QCOMPARE(QZKAdapterSetPlayMode(file, fr.instance, 3, 256, 0, 0), 0);
        QCOMPARE(QZKAdapterSetPlayMode(file, fr.instance, 2, 256, 0, 0), 1);
        QCOMPARE(QZKAdapterSetPlayMode(file, fr.instance, 8, 256, 0, 0), 1);
        QZKAdapterClosePlayFile(file);
        QZKAdapterConnectionStop(h);
    }

    void remotePlaybackSeekSpeedAndRecording()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        QWidget pane;
        RecordPlayRequest req;
        req.channel = 1;
        // RecordTime has the same byte layout as the times in the records, so putTime fills it in
        // place.
        putTime(reinterpret_cast<uint8_t *>(&req.start), 2026, 12, 12, 10, 0, 0);
        req.statusReceiver = &sink;
        req.userValue = reinterpret_cast<qintptr>(&sink);
        PlayWindow w;
        w.widget = &pane;
        // 64 stands for playback of one channel on its own; the members of a synchronised playback
        // below pass 128.
        w.flags = 64;
        PlayContext *play = QZKAdapterStartRecordPlayEx(h, &req, &w);
        QVERIFY(play);
        const int stream = int(play->stream);
        QVERIFY(QTest::qWaitFor([&] { return sink.frames >= 3; }, kEventMs));
        // The position stays at zero until the stream has told its time, so it is awaited
        // separately from the pictures.
        QVERIFY(QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(h, stream, 1, 0) > 0; }, kEventMs));
        // Positions are microseconds since the epoch, with the device's wall clock read as if it
        // were UTC.
        const qint64 at = QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0), QTimeZone::utc()).toSecsSinceEpoch() * 1000000;
        QVERIFY(std::llabs(QZKAdapterGetCurPlayedTime(h, stream, 1, 0) - at) <= 3 * 1000000LL);
        // The client records the played-back stream itself; a second start keeps the first file.
        QTemporaryDir dir;
        LocalRecordRequest lr{};
        lr.word8 = 1;
        std::strcpy(lr.path, dir.filePath(QStringLiteral("a.rf")).toLocal8Bit().constData());
        QCOMPARE(QZKAdapterStartlocalrecordFile(h, stream, &lr), 0);
        // A copy with another path, so the two requests differ only in the file they name.
        LocalRecordRequest second = lr;
        std::strcpy(second.path, dir.filePath(QStringLiteral("b.rf")).toLocal8Bit().constData());
        QCOMPARE(QZKAdapterStartlocalrecordFile(h, stream, &second), 0);
        // Pictures shown after the start came from stream data that went to the file.
        const int atStart = sink.frames;
        QVERIFY(QTest::qWaitFor([&] { return sink.frames >= atStart + 10; }, kEventMs));
        QCOMPARE(QZKAdapterStoplocalrecord(h, stream, nullptr, nullptr, 1, 0), 0);
        // Stopping twice is harmless: the second call finds no open file and still succeeds.
        QCOMPARE(QZKAdapterStoplocalrecord(h, stream, nullptr, nullptr, 1, 0), 0); // nothing left to close
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("a.rf"))).size() > 0);
        // The second start returned success too, so only the missing file shows that it changed
        // nothing.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b.rf"))));
        // Seek and speed.
        RecordTime to;
        putTime(reinterpret_cast<uint8_t *>(&to), 2026, 12, 12, 15, 30, 0);
        qint64 packed = 0;
        // The seek takes the time as one 64-bit value that carries the bytes of RecordTime
        // unchanged. It is not a count of seconds or microseconds.
        std::memcpy(&packed, &to, sizeof to);
        QZKAdapterReposRecordData(h, play, packed);
        const qint64 later = QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0), QTimeZone::utc()).toSecsSinceEpoch() * 1000000;
        // Playback started at 10:00, so only a seek that worked can bring the position to 15:30
        // within the wait.
        QVERIFY(QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(h, stream, 1, 0) >= later; }, kEventMs));
        QVERIFY(lastCommand(*m_devices, "REMOTEPLAYSEEK").contains("20261212153000"));
        // Remote playback accepts modes 17 and 1 and refuses 2.
        QCOMPARE(QZKAdapterSetPlayMode(h, stream, 17, 1, 0, 0), 0);
        QCOMPARE(QZKAdapterSetPlayMode(h, stream, 1, 1, 0, 0), 0);
        QCOMPARE(QZKAdapterSetPlayMode(h, stream, 2, 1, 0, 0), 1);
        QZKAdapterStopRecordPlay(h, play, 0);
        // The stop is sent, not waited for: it reaches the device a moment later.
        QVERIFY(QTest::qWaitFor([&] { return !lastCommand(*m_devices, "REMOTEPLAYSTOP").isEmpty(); }, kEventMs));
        QZKAdapterConnectionStop(h);
    }

    void synchronisedPlaybackOfTwoChannels()
    {
        Sink sink, first, second;
        QZKFactory *h = login(&sink);
        MasterRequest mr{&sink, 0x31};
        QVERIFY(!h->adapter->CreatePlayInstance(&mr, 1)); // a master handle of its own is not available
        PlayContext *master = QZKAdapterCreatePlayInstance(ZKSdkJson, &h, &mr, 0);
        QVERIFY(master);
        QCOMPARE(int(master->stream), 1);
        QWidget a, b;
        // Starts one channel as a member. Status goes to the common sink, pictures to the receiver
        // given, so each channel's pictures can be counted apart.
        auto member = [&](int channel, Sink *receiver, QWidget *widget) {
            RecordPlayRequest req;
            req.channel = channel;
            putTime(reinterpret_cast<uint8_t *>(&req.start), 2026, 12, 12, 11, 0, 0);
            req.statusReceiver = &sink;
            req.userValue = reinterpret_cast<qintptr>(receiver);
            PlayWindow w;
            w.widget = widget;
            w.flags = 128;
            return QZKAdapterStartRecordPlayEx(h, &req, &w);
        };
        PlayContext *m0 = member(0, &first, &a);
        PlayContext *m2 = member(2, &second, &b);
        QVERIFY(m0 && m2);
        // A member is numbered by its channel and has no stream of its own yet: channel 2 gives 3.
        // The calls below use that number.
        QCOMPARE(int(m2->stream), 3);
        // The members have to be in place before this call, since it sends a single request that
        // covers them together.
        QCOMPARE(QZKAdapterStartPlay(h, master, 0), 0);
        QVERIFY(master->stream > 1);
        Json::Value sent;
        QVERIFY(json::parse(lastCommand(*m_devices, "REMOTEPLAY").toStdString(), &sent));
        // The channels travel as a mask: channel 0 gives 1 and channel 2 gives 4, together 5.
        QCOMPARE(json::uintOf(sent["PARAM"], "CHANNEL"), 5u);
        // One stream carries both channels, so both receivers must get pictures for the split to
        // be right.
        QVERIFY(QTest::qWaitFor([&] { return first.frames >= 2 && second.frames >= 2; }, kEventMs));
        QVERIFY(QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(h, 3, 1, 0) > 0; }, kEventMs));
        // Members act on the master's stream while the mode is on.
        QCOMPARE(QZKAdapterSetPlayMode(h, 3, 3, 1, 0, 0), 0);
        QZKAdapterStopRecordPlay(h, m0, 0); // nothing while in step
        QZKAdapterStopPlay(h, master, 0);
        // This also leaves the synchronised mode, and only then do the calls that stop the members
        // take effect.
        QCOMPARE(QZKAdapterDestroyPlayInstance(&h, master, 0), 0);
        QVERIFY(!static_cast<QRMWin *>(h->adapter)->syncMode());
        // The second stop of the same member, and the one that counts: the first came while the
        // mode was on and left the context in place.
        QZKAdapterStopRecordPlay(h, m0, 0);
        QZKAdapterStopRecordPlay(h, m2, 0);
        // A member outside the mode is refused.
        QVERIFY(!member(1, &first, &a));
        QZKAdapterConnectionStop(h);
    }

    void pictureOnTheDeviceAndTalk()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        QWidget pane;
        PreviewRequest req;
        req.channel = 0;
        req.stream = 2;
        req.frameReceiver = &sink;
        PlayWindow w;
        w.widget = &pane;
        PlayContext *play = QZKAdapterStartPreview(h, &req, &w);
        QVERIFY(play);
        QTemporaryDir dir;
        CaptureRequest c{};
        std::strcpy(c.path, dir.filePath(QStringLiteral("p.jpg")).toLocal8Bit().constData());
        QCOMPARE(QZKAdapterCapture(h, &c, 1, play), 0);
        QFile jpeg(dir.filePath(QStringLiteral("p.jpg")));
        QVERIFY(jpeg.open(QIODevice::ReadOnly));
        // Each JPEG file begins with the bytes FF D8, so this proves that a picture was written
        // and not an error text.
        QVERIFY(jpeg.readAll().startsWith("\xFF\xD8"));
        TalkRequest tr;
        TalkContext *talk = QZKAdapterStartDualtalk(h, &tr);
        QVERIFY(talk);
        QZKAdapterStopDualtalk(h, talk);
        // Looked up without waiting, so the command has reached the device by the time the stop
        // returns.
        QVERIFY(!lastCommand(*m_devices, "TALKSTOP").isEmpty());
        // Local recording of live preview is done by the SDK from the device's stream.
        LocalRecordRequest lr{};
        std::strcpy(lr.path, dir.filePath(QStringLiteral("live.rf")).toLocal8Bit().constData());
        QCOMPARE(QZKAdapterStartlocalrecordFile(h, int(play->stream), &lr), 0);
        const int atStart = sink.frames;
        // Ten more pictures after the start mean that stream data came in while the file was open.
        QVERIFY(QTest::qWaitFor([&] { return sink.frames >= atStart + 10; }, kEventMs));
        QCOMPARE(QZKAdapterStoplocalrecord(h, int(play->stream), nullptr, nullptr, 0, 0), 0);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("live.rf"))).size() > 16);
        QZKAdapterStopPreview(h, play);
        QZKAdapterConnectionStop(h);
    }

    void twoDownloadsReportSeparately()
    {
        Sink sink, one, two;
        QZKFactory *h = login(&sink);
        QTemporaryDir dir;
        const QByteArray p1 = dir.filePath(QStringLiteral("1.rf")).toLocal8Bit();
        const QByteArray p2 = dir.filePath(QStringLiteral("2.rf")).toLocal8Bit();
        uint8_t entry[28] = {};
        // Half a minute inside the recording from 12:01 to 12:02, used for both channels.
        putTime(entry + 4, 2026, 12, 12, 12, 1, 0);
        putTime(entry + 12, 2026, 12, 12, 12, 1, 30);
        DownloadRequest r1;
        r1.channel = 0;
        r1.entry = entry;
        r1.path = p1.constData();
        r1.receiver = &one;
        // Takes over everything from the first request, the pointer to the same entry included.
        // Channel, path and receiver are then replaced.
        DownloadRequest r2 = r1;
        r2.channel = 1;
        r2.path = p2.constData();
        r2.receiver = &two;
        DownloadContext *d1 = QZKAdapterStartDownloadRecord(h, &r1);
        DownloadContext *d2 = QZKAdapterStartDownloadRecord(h, &r2);
        QVERIFY(d1 && d2);
        // Stopping the first leaves the second polled to its end.
        QZKAdapterStopDownloadRecord(h, d1);
        auto ended = [](const Sink &s) {
            for (const auto &p : s.progress)
                if (p.code == 290)
                    return true;
            return false;
        };
        QVERIFY(QTest::qWaitFor([&] { return ended(two); }, kEventWaitMs));
        // Looked at only after the second has finished, which leaves the first plenty of time to
        // report if it were still polled.
        QVERIFY(!ended(one));
        QZKAdapterStopDownloadRecord(h, d2);
        QZKAdapterConnectionStop(h);
    }

    void aDownloadCutOffReportsFailure()
    {
        // An emulator of this test's own, because stopping the shared one would take the device
        // from the tests that follow.
        emu::JsonDevices devices(oneDevice());
        QString error;
        QVERIFY(devices.start(&error));
        Sink sink;
        QZKFactory *h = loginToOwn(devices, &sink);
        QVERIFY(h && h->login);
        QTemporaryDir dir;
        const QByteArray path = dir.filePath(QStringLiteral("cut.rf")).toLocal8Bit();
        uint8_t entry[28] = {};
        putTime(entry + 4, 2026, 12, 12, 13, 0, 0);
        putTime(entry + 12, 2026, 12, 12, 13, 1, 0);
        DownloadRequest r;
        r.entry = entry;
        r.path = path.constData();
        r.receiver = &sink;
        DownloadContext *d = QZKAdapterStartDownloadRecord(h, &r);
        QVERIFY(d);
        devices.stop(); // the device goes away mid-download
        QVERIFY(QTest::qWaitFor([&] {
            // Counted afresh on each round from the whole list. The second report shows that the
            // failure is repeated and not told just once.
            int failed = 0;
            for (const auto &p : sink.progress)
                failed += p.code == 293;
            return failed >= 2; // once a second until stopped
        }, kEventMs));
        // The login's receiver heard it come up and then the lost connection.
        QVERIFY(QTest::qWaitFor([&] { return sink.ofType(ZKEvent::Connect).size() >= 2; }, kEventMs));
        QCOMPARE(sink.ofType(ZKEvent::Connect).first().code, 101);
        // The last event and not the second, as more than two may have come in by now.
        QCOMPARE(sink.ofType(ZKEvent::Connect).last().code, 105);
        // A failed download is still polled, so it needs its stop like a running one.
        QZKAdapterStopDownloadRecord(h, d);
        QZKAdapterConnectionStop(h);
    }

    // Live streams share the login's connection: when it goes, each pane hears that its stream
    // was lost while the handle it holds still stands, and a pane stopped before hears nothing.
    void liveStreamsHearTheirConnectionGo()
    {
        emu::JsonDevices devices(oneDevice());
        QString error;
        QVERIFY(devices.start(&error));
        Sink sink;
        QZKFactory *h = loginToOwn(devices, &sink);
        QVERIFY(h && h->login);
        QWidget window;
        Sink first, second, stopped;
        QList<PlayContext *> plays;
        for (Sink *pane : {&first, &second, &stopped}) {
            PreviewRequest req;
            // The list grows by one each round, so the panes get channels 1, 2 and 3.
            req.channel = 1 + int(plays.size());
            req.stream = 2;
            req.frameReceiver = pane;
            req.statusReceiver = pane;
            PlayWindow w;
            w.widget = &window;
            PlayContext *play = QZKAdapterStartPreview(h, &req, &w);
            QVERIFY(play);
            plays << play;
        }
        QVERIFY(QTest::qWaitFor([&] { return first.frames > 0 && second.frames > 0; }, kEventMs));
        // The last context belongs to the pane named stopped. Taking it out of the list also keeps
        // the loop at the end from stopping it a second time.
        QZKAdapterStopPreview(h, plays.takeLast());
        devices.stop();
        // The list is tested for being empty first, because last() may not be called on an empty
        // list.
        QVERIFY(QTest::qWaitFor([&] { return !sink.ofType(ZKEvent::Connect).isEmpty()
                                             && sink.ofType(ZKEvent::Connect).last().code == 105; }, kEventMs));
        for (Sink *pane : {&first, &second}) {
            QVERIFY(QTest::qWaitFor([pane] { return !pane->ofType(ZKEvent::PreviewStatus).isEmpty(); }, kEventMs));
            // Exactly one report per pane, however many ways the loss might be noticed.
            QCOMPARE(pane->ofType(ZKEvent::PreviewStatus).size(), 1);
            QCOMPARE(pane->ofType(ZKEvent::PreviewStatus).first().code, int(ZKNET_STREAM_LOST));
        }
        QVERIFY(stopped.ofType(ZKEvent::PreviewStatus).isEmpty());
        // The lost streams keep their contexts until they are stopped here, which must come before
        // the connection is stopped.
        for (PlayContext *play : plays)
            QZKAdapterStopPreview(h, play);
        QZKAdapterConnectionStop(h);
    }

    void longLocalFilePositionsDoNotWrap()
    {
        // A file of 5000 seconds: a key frame at its start and one at its end.
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("long.rf")).toStdString();
        {
            // Lives in a block of its own, so the file is complete and closed before the player
            // opens it.
            media::RecordFileWriter writer;
            QVERIFY(writer.open(path));
            // 10:00:00 on 12 December 2026, in seconds since the epoch and turned into
            // microseconds.
            const int64_t t0 = int64_t(1797069600) * 1000000;
            for (int64_t at : {t0, t0 + int64_t(5000) * 1000000}) {
                media::GeneratorOptions o;
                o.width = 176;
                o.height = 144;
                o.label = "LONG";
                o.startTimeUs = at;
                std::string error;
                // A new generator for each picture, so that both are the first of their sequence
                // and can be decoded alone.
                auto gen = media::TestPatternGenerator::create(o, &error);
                QVERIFY2(gen, error.c_str());
                const auto frame = gen->nextFrame();
                QVERIFY(writer.write(frame.data(), frame.size()));
            }
            QVERIFY(writer.close());
        }
        Sink sink;
        QWidget pane;
        PlayWindow w;
        w.widget = &pane;
        FilePlayRequest fr;
        fr.statusReceiver = &sink;
        fr.userValue = reinterpret_cast<qintptr>(&sink);
        const QByteArray local = QByteArray::fromStdString(path);
        fr.path = local.constData();
        QZKFactory *file = QZKAdapterOpenPlayFile(ZKSdkJson, &w, &fr);
        QVERIFY(file);
        uint64_t start = 0, end = 0;
        QVERIFY(QTest::qWaitFor([&] {
            return QZKAdapterGetPlayFileTimeRange(file, fr.instance, &start, &end) == 0 && end > 0;
        }, kEventMs));
        QCOMPARE(end, uint64_t(5000));
        // 5000000000 is more than 32 bits hold: it splits into a high half of 1 and a low half of
        // 705032704. If the high half were lost, the position would come out near 705 seconds.
        const uint64_t to = 5000ull * 1000000;
        QCOMPARE(QZKAdapterSetCurPlayedTime(file, fr.instance, int(uint32_t(to)), int(uint32_t(to >> 32))), 0);
        // Equality is possible here because the last picture lies exactly at this time and nothing
        // follows it.
        QVERIFY(QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(file, fr.instance, 256, 0) == qint64(5000000000LL); }, kEventMs));
        QZKAdapterClosePlayFile(file);
    }

    void downloadAcrossTwoRecordingsIsRefused()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        QTemporaryDir dir;
        const QByteArray path = dir.filePath(QStringLiteral("x.rf")).toLocal8Bit();
        uint8_t entry[28] = {};
        putTime(entry + 4, 2026, 12, 12, 10, 0, 30);
        putTime(entry + 12, 2026, 12, 12, 10, 1, 30); // 10:00-10:01 and 10:01-10:02 together
        DownloadRequest req;
        req.entry = entry;
        req.path = path.constData();
        req.receiver = &sink;
        QVERIFY(!QZKAdapterStartDownloadRecord(h, &req));
        QVERIFY(!lastCommand(*m_devices, "SEARCHDAY").isEmpty());
        // The refusal comes before the target file is created, so no empty file is left behind.
        QVERIFY(!QFile::exists(QString::fromLocal8Bit(path)));
        QZKAdapterConnectionStop(h);
    }

    void timesCarryNoZoneShift()
    {
        // An adapter without a connection is enough, since the callback is static and finds what
        // it needs in the context.
        QRMWin adapter;
        JsonStreamContext context;
        context.kind = 2;
        context.adapter = &adapter;
        const QByteArray frameInfo = "{\"KEY\":\"FRAMEINFO\",\"PARAM\":{\"TIME\":\"20261212100000\"}}";
        QRMWin::jsonSdkCallback(2, &context, frameInfo.constData(), int(frameInfo.size()), 0);
        // 10:00:00 is taken as it stands, with no shift by the zone of the machine that runs the
        // test.
        QCOMPARE(context.playTimeUs, qint64(1797069600) * 1000000);

        // The device's clock is its wall clock, as its pictures' times: a live recording or a
        // picture named by it is named in the device's zone, not in UTC.
        Sink sink;
        QZKFactory *h = login(&sink);
        // In this notation the sign is reversed: XST-13 is thirteen hours ahead of UTC. The guard
        // puts the old zone back when the test ends.
        const ScopedTimeZone zone("XST-13");
        // The clock is read before and after the call, because a second may pass meanwhile. The
        // device's time has to lie between the two.
        const qint64 before = orvadex::emu::deviceWallClockUs() / 1000000;
        const qint64 device = QZKAdapterGetCurPlayedTime(h, 1, 0, 0) / 1000000;
        const qint64 after = orvadex::emu::deviceWallClockUs() / 1000000;
        QVERIFY2(device >= before && device <= after, qPrintable(QStringLiteral("%1 not in %2 .. %3").arg(device).arg(before).arg(after)));
        // Makes sure that the zone is in effect. If the wall clock equalled UTC, the comparison
        // above could not tell a shifted time from a right one.
        QVERIFY(before - QDateTime::currentSecsSinceEpoch() > 12 * 3600);
        QZKAdapterConnectionStop(h);
    }

    void alarmsOfEveryChannelBit()
    {
        QRMWin adapter;
        Sink sink;
        JsonStreamContext context;
        context.adapter = &adapter;
        context.receiver = &sink;
        context.userValue = 0x99;
        // Built as local time, because the alarm carries seconds since the epoch and the adapter
        // turns them back into local time. The bytes 10, 20 and 30 below therefore hold in any
        // zone.
        const qint64 t = QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30)).toSecsSinceEpoch();
        const QByteArray alarm = "{\"KEY\":\"ALARMINFO\",\"PARAM\":{\"ALARMTYPE\":1,\"CHANNEL\":11,\"CHANNELMASK\":10,"
                                 "\"CMPTYPE\":3,\"CURRENTTIME\":" + QByteArray::number(t) + "}}";
        // Called directly, in place of the SDK, with the length given explicitly.
        QRMWin::jsonSdkCallback(2, &context, alarm.constData(), int(alarm.size()), 0);
        // The callback only posts its events, so they have to be delivered before the sink can be
        // read.
        QCoreApplication::sendPostedEvents(&sink);
        const auto events = sink.ofType(ZKEvent::DeviceMessage);
        // The mask 10 is binary 1010, which is bits 1 and 3. The CHANNEL value 11 plays no part in
        // which events are made.
        QCOMPARE(events.size(), 2); // channels 1 and 3; the gap at bit 2 hides nothing
        QCOMPARE(events[0].code, 192);
        QCOMPARE(events[0].userValue, qintptr(0x99));
        const auto *b = reinterpret_cast<const uint8_t *>(events[1].payload.constData());
        QCOMPARE(events[1].payload.size(), 20);
        QCOMPARE(rec::u32At(b, 0), 3u);
        QCOMPARE(rec::u32At(b, 4), 3u);
        QCOMPARE(int(b[8] | b[9] << 8), 2026);
        QCOMPARE(int(b[12]), 10);
        QCOMPARE(int(b[13]), 20);
        QCOMPARE(int(b[14]), 30);
        // Type 3 and text that is not JSON post nothing; other callback types are ignored.
        sink.events.clear();
        const QByteArray disk = "{\"KEY\":\"ALARMINFO\",\"PARAM\":{\"ALARMTYPE\":3,\"CHANNEL\":1,\"CHANNELMASK\":1}}";
        QRMWin::jsonSdkCallback(2, &context, disk.constData(), int(disk.size()), 0);
        QRMWin::jsonSdkCallback(2, &context, "{{{", 3, 0);
        // These types come with a null message and length zero, so the callback must pass over
        // them without reading the text.
        for (int type : {4, 5, 6, 9, 11, 12, 13, 14})
            QRMWin::jsonSdkCallback(type, &context, nullptr, 0, 0);
        QCoreApplication::sendPostedEvents(&sink);
        QVERIFY(sink.events.isEmpty());
        // A lost connection reaches the login's receiver as code 105.
        QRMWin::jsonSdkCallback(3, &context, nullptr, 0, 0);
        QCoreApplication::sendPostedEvents(&sink);
        QCOMPARE(sink.ofType(ZKEvent::Connect).size(), 1);
        QCOMPARE(sink.ofType(ZKEvent::Connect).first().code, 105);
    }

    void emptyCapturePathIsRefused()
    {
        Sink sink;
        QZKFactory *h = login(&sink);
        const int before = m_devices->commands(0).size();
        CaptureRequest c{};
        // The block is zeroed, so its path is empty, and that alone is refused.
        QCOMPARE(h->adapter->CapturePicture(5, &c), 1);
        // With a path set, the empty-path check can no longer be what refuses the next call.
        std::strcpy(c.path, "/nonexistent-dir/x.jpg");
        c.reserved276[1] = 256;
        QCOMPARE(h->adapter->CapturePicture(5, &c), 1); // no such player: nothing to the device
        QCOMPARE(m_devices->commands(0).size(), before);
        // The picture function of the device-access layer for this family reports failure.
        QCOMPARE(QZKAdapterCapture(h, &c, 0, nullptr), 1);
        QZKAdapterConnectionStop(h);
    }

private:
    // Fills in a login to device 0 of the shared emulator; tests that use another device change
    // the port afterwards. The receiver is a plain pointer, so the tests stop the connection
    // before the sink goes out of scope.
    ZKLoginParam loginBlock(QObject *receiver, const char *password)
    {
        ZKLoginParam block;
        block.address = "127.0.0.1";
        block.port = m_devices->port(0);
        block.user = "admin";
        block.password = password;
        block.userValue = 0x77;
        block.receiver = receiver;
        return block;
    }
    // Returns without waiting for the login to finish. The calls that need the device wait for it,
    // so tests can go on at once. The block ends with this function, so nothing may use it after
    // the start has returned.
    QZKFactory *login(QObject *receiver)
    {
        ZKLoginParam block = loginBlock(receiver, "admin123");
        return QZKAdapterConnectionStartEx(ZKSdkJson, &block);
    }
    // A device of the test's own, for tests that take it away.
    static emu::JsonDeviceOptions oneDevice()
    {
        emu::JsonDeviceOptions o;
        o.devices = 1;
        return o;
    }
    // Differs from login() only in the port, which comes from the emulator given. That emulator
    // has to be started already, or it has no port to give.
    QZKFactory *loginToOwn(const emu::JsonDevices &devices, QObject *receiver)
    {
        ZKLoginParam block = loginBlock(receiver, "admin123");
        block.port = devices.port(0);
        return QZKAdapterConnectionStartEx(ZKSdkJson, &block);
    }

    // Created in initTestCase and gone after cleanupTestCase. The tables at the top do not use it.
    std::unique_ptr<emu::JsonDevices> m_devices;
};

// The tests create widgets as panes, which need a full QApplication; the protocol tests do without
// one.
QTEST_MAIN(TestQRMWin)
#include "tst_qrmwin.moc"
