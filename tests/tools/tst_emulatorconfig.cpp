// Device lists of the emulator read from JSON files, the clock of its live streams and of each
// device, the time it draws on its pictures as a channel's live display settings say, and the
// ports a restarted emulator takes back.
#include "emulator.h"
#include "emumedia.h"
#include "pirdevices.h"

#include "media/mediaframe.h"
#include "play/videodecoder.h"
#include "protocol/imageparams.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QtCore/QRect>
#include <QtCore/QScopeGuard>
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
// The luma plane of a loop's first picture (its key frame), decoded as the console's player does.
struct Luma
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y;
    int at(int x, int row) const { return y[size_t(row * width + x)]; }
};

Luma keyPicture(const orvadex::emu::MediaLoop &loop)
{
    Luma luma;
    const std::vector<uint8_t> &wire = loop.frames.front();
    orvadex::media::Frame frame;
    if (orvadex::media::parseHeader(wire.data(), wire.size(), frame.header) != orvadex::media::ParseStatus::Ok)
        return luma;
    frame.payload.assign(wire.begin() + long(orvadex::media::kFrameHeaderSize), wire.end());
    orvadex::play::VideoDecoder decoder;
    if (!decoder.decode(frame))
        return luma;
    AVFrame *picture = decoder.pictureRef();
    luma.width = picture->width;
    luma.height = picture->height;
    for (int row = 0; row < luma.height; ++row)
        luma.y.insert(luma.y.end(), picture->data[0] + row * picture->linesize[0],
                      picture->data[0] + row * picture->linesize[0] + luma.width);
    av_frame_free(&picture);
    return luma;
}

// Pixels of the rectangle whose brightness differs clearly between two pictures.
int changedPixels(const Luma &a, const Luma &b, const QRect &area)
{
    int changed = 0;
    for (int row = area.top(); row <= area.bottom(); ++row)
        for (int x = area.left(); x <= area.right(); ++x)
            changed += std::abs(a.at(x, row) - b.at(x, row)) > 60 ? 1 : 0;
    return changed;
}

// Wall time labelled UTC, as the device stamps its pictures.
int64_t wallUs(const QDateTime &wall)
{
    return QDateTime(wall.date(), wall.time(), Qt::UTC).toMSecsSinceEpoch() * 1000;
}

int64_t stampOf(const QByteArray &frame)
{
    orvadex::media::FrameHeader header;
    const auto status = orvadex::media::parseHeader(reinterpret_cast<const uint8_t *>(frame.constData()),
                                                    size_t(frame.size()), header);
    return status == orvadex::media::ParseStatus::Ok ? header.timestampUs : -1;
}

QByteArray payloadOf(const QByteArray &frame)
{
    return frame.mid(qsizetype(orvadex::media::kFrameHeaderSize));
}

QByteArray payloadOf(const std::vector<uint8_t> &frame)
{
    return payloadOf(QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
}

// Newer recorders' time label of every channel: shown, in these forms, at this place.
void setNewerTimeLabel(orvadex::emu::Emulator &emu, int device, int formats, const QPoint &place)
{
    namespace lp = orvadex::rec::NvrLiveParam;
    orvadex::emu::ParamRecords r = emu.paramRecords(device, lp::kType);
    for (QByteArray &item : r.items) {
        item[lp::Switch1436] = 1;
        item[lp::DateTimeFormat] = char(formats);
        item[lp::TimeX] = char(place.x() & 0xFF);
        item[lp::TimeX + 1] = char(place.x() >> 8);
        item[lp::TimeY] = char(place.y() & 0xFF);
        item[lp::TimeY + 1] = char(place.y() >> 8);
    }
    emu.setParamRecords(device, lp::kType, r.header, r.items);
}

// Classic recorders keep "show time" in byte 4 of their live display header (501).
void setClassicShowTime(orvadex::emu::Emulator &emu, int device, bool on)
{
    orvadex::emu::ParamRecords r = emu.paramRecords(device, 501);
    r.header[4] = char(on ? 1 : 0);
    emu.setParamRecords(device, 501, r.header, r.items);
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
    void timeOverlayFollowsTheLiveDisplaySettings_data();
    void timeOverlayFollowsTheLiveDisplaySettings();
    void theTimeNeverCoversTheName_data();
    void theTimeNeverCoversTheName();
    void picturesCarryTheTimeOnlyWhenShown();
    void liveAndRecordedPicturesCarryTheTimeOfTheirSecond();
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

void TestEmulatorConfig::timeOverlayFollowsTheLiveDisplaySettings_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("analogChannels"); // of 4
    QTest::addColumn<int>("showTime");       // the setting written; -1: the device's own
    QTest::addColumn<int>("formats");        // newer recorders' date and time forms; -1: their own
    QTest::addColumn<QPoint>("place");       // newer recorders' time label; (-1, -1): their own
    QTest::addColumn<QString>("text");       // at 2026-03-14 15:04:05; empty: not shown
    QTest::addColumn<QPoint>("drawnAt");     // device space; y -1: under the name
    const QPoint own(-1, -1);
    QTest::newRow("classic, as delivered") << 1 << 4 << -1 << -1 << own << "" << QPoint(0, -1);
    QTest::newRow("classic, show time on")
        << 1 << 4 << 1 << -1 << own << "2026-03-14 15:04:05" << QPoint(0, -1);
    QTest::newRow("classic kind 0, show time on")
        << 0 << 4 << 1 << -1 << own << "2026-03-14 15:04:05" << QPoint(0, -1);
    QTest::newRow("newer, as delivered") << 3 << 4 << -1 << -1 << own << "" << QPoint(400, 32);
    QTest::newRow("newer, time switched on") << 3 << 4 << 1 << -1 << own << "2026-03-14 15:04:05" << QPoint(400, 32);
    QTest::newRow("newer, month first, 12-hour clock, moved")
        << 4 << 4 << 1 << 0x01 << QPoint(100, 500) << "03/14/2026 03:04:05 PM" << QPoint(100, 500);
    // The date's separator is the chosen form's: slashes for the month or the day first.
    QTest::newRow("newer, day first") << 3 << 4 << 1 << 0x20 << own << "14/03/2026 15:04:05" << QPoint(400, 32);
    QTest::newRow("newer, day first, 12-hour clock")
        << 3 << 4 << 1 << 0x21 << own << "14/03/2026 03:04:05 PM" << QPoint(400, 32);
    QTest::newRow("hybrid kind 0 reads the newer labels")
        << 0 << 2 << 1 << 0x10 << QPoint(8, 8) << "2026-03-14 15:04:05" << QPoint(8, 8);
}

// What a channel's pictures carry besides the name: the device's time when its live display
// settings show it, in their form and place.
void TestEmulatorConfig::timeOverlayFollowsTheLiveDisplaySettings()
{
    namespace lp = orvadex::rec::NvrLiveParam;
    QFETCH(int, kind);
    QFETCH(int, analogChannels);
    QFETCH(int, showTime);
    QFETCH(int, formats);
    QFETCH(QPoint, place);
    QFETCH(QString, text);
    QFETCH(QPoint, drawnAt);
    orvadex::emu::Options options;
    options.devices = 1;
    orvadex::emu::Emulator emu(options);
    DeviceSpec spec = emu.spec(0);
    spec.kind = kind;
    spec.channels = 4;
    spec.analogChannels = analogChannels;
    emu.setSpec(0, spec);
    const bool newer = kind == 3 || kind == 4 || analogChannels < 4;
    if (!newer && showTime >= 0)
        setClassicShowTime(emu, 0, showTime != 0);
    if (newer) {
        orvadex::emu::ParamRecords r = emu.paramRecords(0, lp::kType);
        QCOMPARE(r.items.size(), 4);
        for (QByteArray &item : r.items) {
            if (showTime >= 0)
                item[lp::Switch1436] = char(showTime);
            if (formats >= 0)
                item[lp::DateTimeFormat] = char(formats);
            if (place != QPoint(-1, -1)) {
                item[lp::TimeX] = char(place.x() & 0xFF);
                item[lp::TimeX + 1] = char(place.x() >> 8);
                item[lp::TimeY] = char(place.y() & 0xFF);
                item[lp::TimeY + 1] = char(place.y() >> 8);
            }
        }
        emu.setParamRecords(0, lp::kType, r.header, r.items);
    }
    for (int channel : {0, 3}) {
        const orvadex::emu::TimeOverlay overlay = emu.timeOverlay(0, channel);
        QCOMPARE(overlay.shown, !text.isEmpty());
        QCOMPARE(QPoint(overlay.x, overlay.y), drawnAt);
        if (overlay.shown)
            QCOMPARE(orvadex::emu::timeOverlayText(overlay, wallUs(QDateTime(QDate(2026, 3, 14), QTime(15, 4, 5)))), text);
    }
}

void TestEmulatorConfig::theTimeNeverCoversTheName_data()
{
    QTest::addColumn<int>("formats");
    QTest::addColumn<QPoint>("place");   // device space
    QTest::addColumn<QPoint>("drawnAt"); // the time's top left in the 352 x 288 picture
    // The name "DEMO CH2" takes x 8 to 104 and y 8 to 22 there; a 12-hour time (22 characters,
    // 268 pixels) held in from the right edge would start at x 84, over the name's end.
    QTest::newRow("24-hour at the factory place, clear of the name")
        << 0x10 << QPoint(400, 32) << QPoint(120, 16);
    QTest::newRow("12-hour at the factory place takes the line under the name")
        << 0x01 << QPoint(400, 32) << QPoint(84, 28);
    QTest::newRow("12-hour, day first, under the name")
        << 0x21 << QPoint(400, 32) << QPoint(84, 28);
    QTest::newRow("placed on the name") << 0x10 << QPoint(16, 16) << QPoint(8, 28);
    QTest::newRow("12-hour placed low, where it was put") << 0x01 << QPoint(100, 500) << QPoint(50, 250);
}

// Each label reads on its own: the name's pixels are those of the plain picture, and the time is
// drawn whole at its own place.
void TestEmulatorConfig::theTimeNeverCoversTheName()
{
    QFETCH(int, formats);
    QFETCH(QPoint, place);
    QFETCH(QPoint, drawnAt);
    orvadex::emu::setCameraLikeStreams(false); // the plain pattern: even under the labels
    const auto restore = qScopeGuard([] { orvadex::emu::setCameraLikeStreams(true); });
    orvadex::emu::Options options;
    options.devices = 1;
    orvadex::emu::Emulator emu(options);
    DeviceSpec spec = emu.spec(0);
    spec.name = "DEMO";
    spec.kind = 3;
    spec.channels = spec.analogChannels = 4;
    emu.setSpec(0, spec);
    setNewerTimeLabel(emu, 0, formats, place);
    QString error;
    const auto plain = orvadex::emu::mediaLoop(spec.name, 1, orvadex::emu::StreamSub, &error);
    QVERIFY2(plain, qPrintable(error));
    const int64_t at = wallUs(QDateTime(QDate(2026, 12, 18), QTime(7, 59, 20)));
    const orvadex::emu::TimeOverlay overlay = emu.timeOverlay(0, 1);
    QVERIFY(overlay.shown);
    const auto stamped = orvadex::emu::timedLoop(plain, overlay, at);
    QVERIFY(stamped && stamped != plain);
    const Luma a = keyPicture(*plain), b = keyPicture(*stamped);
    QCOMPARE(b.width, 352);
    const int chars = int(orvadex::emu::timeOverlayText(overlay, at).size());
    const QRect nameBox(8, 8, 8 * 12, 14);
    const QRect timeBox(drawnAt.x(), drawnAt.y(), chars * 12 + 4, 18);
    QVERIFY2(!nameBox.intersects(timeBox), "the expected places themselves overlap");
    QVERIFY2(changedPixels(a, b, nameBox) == 0, qPrintable(QString::number(changedPixels(a, b, nameBox))));
    QVERIFY2(changedPixels(a, b, timeBox) > timeBox.width() * timeBox.height() / 4,
             qPrintable(QString::number(changedPixels(a, b, timeBox))));
}

// The time is drawn where the settings place it and nowhere else: the picture of a second with
// the time differs from the channel's plain picture in the time's box only, and two seconds
// differ in the digits that changed.
void TestEmulatorConfig::picturesCarryTheTimeOnlyWhenShown()
{
    orvadex::emu::setCameraLikeStreams(false); // the plain pattern: cheap, and even under the label
    const auto restore = qScopeGuard([] { orvadex::emu::setCameraLikeStreams(true); });
    orvadex::emu::Options options;
    options.devices = 1;
    orvadex::emu::Emulator emu(options);
    DeviceSpec spec = emu.spec(0);
    spec.kind = 1;
    spec.channels = spec.analogChannels = 4;
    emu.setSpec(0, spec);
    QString error;
    const auto plain = orvadex::emu::mediaLoop(spec.name, 1, orvadex::emu::StreamSub, &error);
    QVERIFY2(plain, qPrintable(error));
    const int64_t at = wallUs(QDateTime(QDate(2026, 3, 14), QTime(15, 4, 5)));

    // Off: the pictures are the channel's own.
    QVERIFY(!emu.timeOverlay(0, 1).shown);
    QCOMPARE(orvadex::emu::timedLoop(plain, emu.timeOverlay(0, 1), at), plain);

    setClassicShowTime(emu, 0, true);
    const orvadex::emu::TimeOverlay overlay = emu.timeOverlay(0, 1);
    QVERIFY(overlay.shown);
    const auto first = orvadex::emu::timedLoop(plain, overlay, at);
    const auto next = orvadex::emu::timedLoop(plain, overlay, at + 1000000);
    QVERIFY(first && next && first != plain && next != first);
    QCOMPARE(first->frames.size(), plain->frames.size());
    QCOMPARE(orvadex::emu::timedLoop(plain, overlay, at + 999999), first); // the same second, shared

    const Luma a = keyPicture(*plain), b = keyPicture(*first), c = keyPicture(*next);
    QCOMPARE(a.width, 352);
    QCOMPARE(b.width, 352);
    QCOMPARE(c.width, 352);
    // At 352 x 288 the font is drawn twice its size: the name's box from y 8, the time's box
    // under it from y 28, 18 rows high and 6 x 2 pixels a character.
    const int chars = int(orvadex::emu::timeOverlayText(overlay, at).size());
    const QRect timeBox(8, 28, chars * 12 + 4, 18);
    const QRect lastDigit(8 + 2 + (chars - 1) * 12, 28, 12, 18);
    const QRect elsewhere(0, 60, 352, 228);
    QVERIFY2(changedPixels(a, b, timeBox) > timeBox.width() * timeBox.height() / 4,
             qPrintable(QString::number(changedPixels(a, b, timeBox))));
    QVERIFY2(changedPixels(a, b, elsewhere) == 0, qPrintable(QString::number(changedPixels(a, b, elsewhere))));
    QVERIFY2(changedPixels(b, c, lastDigit) >= 8, qPrintable(QString::number(changedPixels(b, c, lastDigit))));
    // "...:05" to "...:06": the digits before stay (the cell next to the last one left out, for
    // the coding's blocks that straddle both).
    const QRect unchanged(8, 28, (chars - 2) * 12, 18);
    QVERIFY2(changedPixels(b, c, unchanged) == 0, qPrintable(QString::number(changedPixels(b, c, unchanged))));
}

// Live pictures carry the device clock's second each looped second starts in; recorded ones the
// second they were recorded at. Switched off, both are the channel's plain pictures again.
void TestEmulatorConfig::liveAndRecordedPicturesCarryTheTimeOfTheirSecond()
{
    orvadex::emu::setCameraLikeStreams(false);
    const auto restore = qScopeGuard([] { orvadex::emu::setCameraLikeStreams(true); });
    orvadex::emu::Options options;
    options.devices = 1;
    orvadex::emu::Emulator emu(options);
    DeviceSpec spec = emu.spec(0);
    spec.kind = 1;
    spec.channels = spec.analogChannels = 4;
    emu.setSpec(0, spec);
    QString error;
    const auto plain = orvadex::emu::mediaLoop(spec.name, 2, orvadex::emu::StreamSub, &error);
    QVERIFY2(plain, qPrintable(error));
    const orvadex::emu::TimeOverlayOf overlayOf = [&emu](int channel) { return emu.timeOverlay(0, channel); };
    for (bool shown : {true, false}) {
        setClassicShowTime(emu, 0, shown);
        const QByteArray label = shown ? "time shown" : "time off";
        // Live: the first picture is due at once, whatever the machine's load.
        orvadex::emu::DeviceClock clock;
        orvadex::emu::LiveStreams live(&clock);
        live.setTimeOverlay(overlayOf);
        live.start(7, plain);
        const std::vector<orvadex::emu::LiveStreams::Due> due = live.takeDue();
        QVERIFY2(!due.empty(), label.constData());
        const int64_t stamp = stampOf(due.front().frame);
        QVERIFY2(stamp > 0, label.constData());
        const auto expected = orvadex::emu::timedLoop(plain, overlayOf(2), stamp);
        QCOMPARE(expected != plain, shown);
        QVERIFY2(payloadOf(due.front().frame) == payloadOf(expected->frames.front()), label.constData());

        // Recorded: two seconds of a recording, each with its own time.
        const int64_t from = wallUs(QDateTime(QDate(2026, 3, 14), QTime(15, 4, 5)));
        orvadex::emu::PlaybackStreams playback;
        playback.setTimeOverlay(overlayOf);
        QVERIFY(playback.start(9, plain, from, from + 10 * 1000000));
        const std::vector<QByteArray> frames = playback.batch(9, orvadex::emu::PlaybackStreams::kFirstBatch);
        const qsizetype loopFrames = qsizetype(plain->frames.size());
        QVERIFY2(qsizetype(frames.size()) > loopFrames, label.constData());
        const auto firstSecond = orvadex::emu::timedLoop(plain, overlayOf(2), from);
        const auto secondSecond = orvadex::emu::timedLoop(plain, overlayOf(2), from + 1000000);
        QCOMPARE(firstSecond != secondSecond, shown);
        QVERIFY2(payloadOf(frames.at(0)) == payloadOf(firstSecond->frames.front()), label.constData());
        QVERIFY2(payloadOf(frames.at(size_t(loopFrames))) == payloadOf(secondSecond->frames.front()), label.constData());
        QVERIFY2(payloadOf(frames.at(1)) == payloadOf(firstSecond->frames.at(1)), label.constData());
    }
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
