// Device lists of the emulator read from JSON files, the clock of its live streams and of each
// device, and the ports a restarted emulator takes back.
#include "emulator.h"
#include "emumedia.h"
#include "pirdevices.h"

#include "media/mediaframe.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

using orvadex::emu::DeviceSpec;
Q_DECLARE_METATYPE(DeviceSpec)

namespace {
// A stream of one tiny video frame, 25 a second.
std::shared_ptr<orvadex::emu::MediaLoop> oneFrameLoop()
{
    orvadex::media::FrameHeader h;
    h.kind = orvadex::media::StreamKind::Video;
    h.codec = orvadex::media::Codec::H264;
    h.width = 16;
    h.height = 16;
    const uint8_t payload[4] = {0, 0, 1, 9};
    auto loop = std::make_shared<orvadex::emu::MediaLoop>();
    loop->frames.push_back(orvadex::media::encodeFrame(h, payload, sizeof payload));
    loop->frameDurationUs = 40000;
    return loop;
}
} // namespace

class TestEmulatorConfig : public QObject
{
    Q_OBJECT

private slots:
    void readsDevicesAndFillsGaps();
    void namedProfiles_data();
    void namedProfiles();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void streamClockNeverPollsBeforeAFrameIsDue();
    void streamSkippingAheadKeepsTheDeviceTime();
    void aClockSetOnADeviceMovesOnlyItsPictures_data();
    void aClockSetOnADeviceMovesOnlyItsPictures();
    void givenPortStillHeldIsTakenOnceLetGo_data();
    void givenPortStillHeldIsTakenOnceLetGo();

private:
    QString write(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("devices-%1.json").arg(++m_count));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QTemporaryDir m_dir;
    int m_count = 0;
};

void TestEmulatorConfig::readsDevicesAndFillsGaps()
{
    const QString path = write(R"({"devices": [
        {"name": "Gate", "type": "NVR", "kind": 3, "channels": 32, "analogChannels": 0,
         "zeroChannel": true, "factoryPassword": true, "password": "274615",
         "alarms": [{"code": 192, "channel": 40, "state": 1}, {"code": 213, "state": 3}]},
        {}
    ]})");
    QList<DeviceSpec> specs;
    QString error;
    QVERIFY2(orvadex::emu::loadDeviceSpecs(path, &specs, &error), qPrintable(error));
    QCOMPARE(specs.size(), 2);
    QCOMPARE(specs[0].name, QByteArray("Gate"));
    QCOMPARE(specs[0].kind, 3);
    QCOMPARE(specs[0].channels, 32);
    QVERIFY(specs[0].zeroChannel);
    QVERIFY(specs[0].factoryPassword);
    QCOMPARE(specs[0].password, QByteArray("274615"));
    QVERIFY(specs[0].user.isEmpty());
    QCOMPARE(specs[0].alarms.size(), 2);
    QCOMPARE(specs[0].alarms[0].code, 192);
    QCOMPARE(specs[0].alarms[0].channel, 40);
    QCOMPARE(specs[0].alarms[1].state, 3);
    const DeviceSpec demo = orvadex::emu::Emulator::demoSpec(1);
    QCOMPARE(specs[1].kind, demo.kind);
    QCOMPARE(specs[1].channels, demo.channels);
}

void TestEmulatorConfig::namedProfiles_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<DeviceSpec>("expected");
    QTest::newRow("display") << QByteArray("pir-display") << orvadex::emu::pir::displayDevice();
    QTest::newRow("polygon") << QByteArray("pir-polygon") << orvadex::emu::pir::polygonDevice();
    QTest::newRow("zones") << QByteArray("pir-zones") << orvadex::emu::pir::zonesDevice(0);
    QTest::newRow("fine zones") << QByteArray("pir-fine-zones") << orvadex::emu::pir::zonesDevice(1);
    QTest::newRow("rectangles") << QByteArray("pir-rectangles") << orvadex::emu::pir::rectangleRecorder();
    // A hybrid recorder, four analog channels ahead of four IP channels.
    DeviceSpec older = orvadex::emu::Emulator::demoSpec(0);
    older.channels = 8;
    older.analogChannels = 4;
    older.profile.bytes << QPair<int, uint8_t>{416, 0x08};
    older.analytics = QList<uint8_t>(8, 0x3F);
    QTest::newRow("older analytics") << QByteArray("older-analytics") << older;
}

// A named profile gives its device; the file's own fields still win.
void TestEmulatorConfig::namedProfiles()
{
    QFETCH(QByteArray, profile);
    QFETCH(DeviceSpec, expected);
    QList<DeviceSpec> specs;
    QString error;
    const QByteArray text = R"({"devices": [{"profile": ")" + profile + R"("}, {"profile": ")" + profile
                            + R"(", "name": "Porch"}]})";
    QVERIFY2(orvadex::emu::loadDeviceSpecs(write(text), &specs, &error), qPrintable(error));
    QCOMPARE(specs.size(), 2);
    for (const DeviceSpec &s : specs) {
        QCOMPARE(s.kind, expected.kind);
        QCOMPARE(s.channels, expected.channels);
        QCOMPARE(s.profile.model, expected.profile.model);
        QCOMPARE(s.profile.bytes, expected.profile.bytes);
        QCOMPARE(s.analytics, expected.analytics);
        // The network recorder's cameras all offer PIR with its preview.
        for (const orvadex::emu::IpChannelStatus &camera : s.ipStatus)
            QVERIFY(camera.functions && (*camera.functions & 0x180) == 0x180);
        QCOMPARE(s.analogChannels, expected.analogChannels);
        const bool ipCameras = profile == "pir-rectangles" || profile == "older-analytics";
        QCOMPARE(s.ipStatus.size(), ipCameras ? s.channels - s.analogChannels : 0);
    }
    QCOMPARE(specs[1].name, QByteArray("Porch"));
}

void TestEmulatorConfig::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("not JSON") << QByteArray("devices: 3");
    QTest::newRow("no list") << QByteArray(R"({"devices": 3})");
    QTest::newRow("empty list") << QByteArray(R"({"devices": []})");
    QTest::newRow("not an object") << QByteArray(R"({"devices": [5]})");
    QTest::newRow("no channels") << QByteArray(R"({"devices": [{"channels": 0}]})");
    QTest::newRow("too many channels") << QByteArray(R"({"devices": [{"channels": 256}]})");
    QTest::newRow("more analog than channels") << QByteArray(R"({"devices": [{"channels": 4, "analogChannels": 5}]})");
    QTest::newRow("kind out of range") << QByteArray(R"({"devices": [{"kind": 16}]})");
    QTest::newRow("unknown profile") << QByteArray(R"({"devices": [{"profile": "pir-everything"}]})");
    QTest::newRow("alarm on channel 300") << QByteArray(R"({"devices": [{"alarms": [{"channel": 300}]}]})");
}

void TestEmulatorConfig::refusesBadFiles()
{
    QFETCH(QByteArray, text);
    QList<DeviceSpec> specs;
    QString error;
    QVERIFY(!orvadex::emu::loadDeviceSpecs(write(text), &specs, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!orvadex::emu::loadDeviceSpecs(m_dir.filePath(QStringLiteral("missing.json")), &specs, &error));
}

// The session waits as long as the stream clock says: a wait cut to whole milliseconds would
// end just before the frame is due and make the session poll without waiting until it is.
void TestEmulatorConfig::streamClockNeverPollsBeforeAFrameIsDue()
{
    const auto loop = oneFrameLoop();
    orvadex::emu::LiveStreams live;
    QCOMPARE(live.msUntilDue(50), 50); // nothing runs
    live.start(1, loop);
    int frames = 0;
    for (int i = 0; i < 40; ++i) {
        const int ms = live.msUntilDue(50);
        QVERIFY(ms >= 0 && ms <= 40);
        if (ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            continue;
        }
        const auto due = live.takeDue();
        QVERIFY2(!due.empty(), "a wait of 0 ms with no frame due");
        frames += int(due.size());
    }
    QVERIFY(frames >= 2);
}

// A stream's sender that was held up for seconds (a busy machine) skips the pictures it missed:
// the next one is stamped on the stream's cadence at the time it goes out, as a camera's clock
// runs on, so that a recording of the stream spans the time it took.
void TestEmulatorConfig::streamSkippingAheadKeepsTheDeviceTime()
{
    const auto loop = oneFrameLoop();
    const auto stampOf = [](const QByteArray &frame) {
        orvadex::media::FrameHeader header;
        const auto status = orvadex::media::parseHeader(reinterpret_cast<const uint8_t *>(frame.constData()),
                                                        size_t(frame.size()), header);
        return status == orvadex::media::ParseStatus::Ok ? header.timestampUs : int64_t(-1);
    };
    orvadex::emu::LiveStreams live;
    live.start(1, loop);
    const auto first = live.takeDue();
    QCOMPARE(first.size(), size_t(1));
    const int64_t before = stampOf(first.back().frame);
    QVERIFY(before > 0);
    constexpr auto held = std::chrono::milliseconds(1500);
    const auto heldFrom = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(held);
    const auto due = live.takeDue();
    const int64_t heldUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - heldFrom).count();
    QVERIFY(!due.empty());
    // However long the hold really was, the pictures skipped leave at least its time out (less
    // the picture that was still due), in whole frames.
    const int64_t after = stampOf(due.back().frame);
    const QString shown = QStringLiteral("%1 us later after a hold of %2 us").arg(after - before).arg(heldUs);
    QVERIFY2(after - before >= std::chrono::duration_cast<std::chrono::microseconds>(held).count() - loop->frameDurationUs,
             qPrintable(shown));
    QVERIFY2((after - before) % loop->frameDurationUs == 0, qPrintable(shown));
}

void TestEmulatorConfig::aClockSetOnADeviceMovesOnlyItsPictures_data()
{
    QTest::addColumn<qint64>("stepS");
    QTest::newRow("set forward an hour") << qint64(3600);
    QTest::newRow("set back an hour") << qint64(-3600);
    QTest::newRow("set forward a day") << qint64(86400);
}

// A time written to one device moves the pictures of that device's running streams with the
// clock it answers, and leaves another device's alone: a recording of the device is cut where
// its clock was set, as a camera's would be.
void TestEmulatorConfig::aClockSetOnADeviceMovesOnlyItsPictures()
{
    QFETCH(qint64, stepS);
    const auto loop = oneFrameLoop();
    const auto newestStamp = [](orvadex::emu::LiveStreams &live) {
        // The next picture, however long the machine keeps it from being due.
        std::vector<orvadex::emu::LiveStreams::Due> due;
        while ((due = live.takeDue()).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(live.msUntilDue(50)));
        orvadex::media::FrameHeader header;
        const auto &frame = due.back().frame;
        const auto status = orvadex::media::parseHeader(reinterpret_cast<const uint8_t *>(frame.constData()),
                                                        size_t(frame.size()), header);
        return status == orvadex::media::ParseStatus::Ok ? header.timestampUs : int64_t(-1);
    };
    orvadex::emu::DeviceClock setClock, otherClock;
    orvadex::emu::LiveStreams set(&setClock), other(&otherClock);
    const auto from = std::chrono::steady_clock::now();
    set.start(1, loop);
    other.start(1, loop);
    const int64_t setBefore = newestStamp(set);
    const int64_t otherBefore = newestStamp(other);
    const int64_t stepUs = stepS * 1000000;
    setClock.setNowUs(setClock.nowUs() + stepUs);
    // The device answers the clock it was given; the other one the clock it had.
    const int64_t answered = setClock.nowUs() - otherClock.nowUs();
    const int64_t setAfter = newestStamp(set);
    const int64_t otherAfter = newestStamp(other);
    // Both streams ran on meanwhile by no more than the time the test took.
    const int64_t tookUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - from).count()
        + loop->frameDurationUs;
    const QString shown = QStringLiteral("set device %1 us on, other %2 us on, answered %3 us apart, in %4 us")
                              .arg(setAfter - setBefore).arg(otherAfter - otherBefore).arg(answered).arg(tookUs);
    QVERIFY2(qAbs(answered - stepUs) <= tookUs, qPrintable(shown));
    QVERIFY2(qAbs(setAfter - setBefore - stepUs) <= tookUs, qPrintable(shown));
    QVERIFY2(otherAfter > otherBefore && otherAfter - otherBefore <= tookUs, qPrintable(shown));
}

QTEST_GUILESS_MAIN(TestEmulatorConfig)
// A restarted emulator is given the ports it had. One still held for a moment (by a closing
// connection, or by another program that was handed it) is waited for, not refused.
void TestEmulatorConfig::givenPortStillHeldIsTakenOnceLetGo_data()
{
    QTest::addColumn<bool>("search");
    QTest::newRow("device port (TCP)") << false;
    QTest::newRow("LAN search port (UDP)") << true;
}

void TestEmulatorConfig::givenPortStillHeldIsTakenOnceLetGo()
{
    QFETCH(bool, search);
    // The holder binds a port the system hands out, without sharing it, and lets go half a
    // second after the emulator has started trying.
    const int holder = ::socket(AF_INET, (search ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    QVERIFY(holder >= 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    QVERIFY(::bind(holder, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0);
    QVERIFY(search || ::listen(holder, 1) == 0);
    QVERIFY(::getsockname(holder, reinterpret_cast<sockaddr *>(&sa), &len) == 0);
    const uint16_t port = ntohs(sa.sin_port);

    orvadex::emu::Options options;
    options.devices = 1;
    options.port = search ? 0 : port;
    options.searchPort = search ? port : -1;
    orvadex::emu::Emulator emu(options);
    std::thread letGo([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::close(holder);
    });
    QString error;
    const bool started = emu.start(&error);
    letGo.join();
    QVERIFY2(started, qPrintable(error));
    QCOMPARE(search ? emu.searchPort() : emu.port(0), port);
}

#include "tst_emulatorconfig.moc"
