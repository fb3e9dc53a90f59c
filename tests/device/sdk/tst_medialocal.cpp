// Pictures, local recording, sound, digital zoom and file playback through the device-access
// layer, on live streams of the device emulator.
#include "device/sdk/qzkadapter.h"
#include "device/sdk/qzkwin.h"
#include "device/sdk/zkevents.h"
#include "emulator.h"
#include "testwait.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>
#include <cstring>

using orvadex::emu::Emulator;

namespace {

// Notes what the layer reports, in order of arrival, so that the tests can wait on the lists and
// compare them. The event's type number decides which class it is cast to, and other types are
// ignored. Events are delivered only while the event loop runs, which is why the tests wait with
// qWaitFor and qWait.
class Sink : public QObject
{
public:
    QList<QSize> frames;
    QList<int> messages;
    QList<int> talk;

protected:
    void customEvent(QEvent *event) override
    {
        switch (int(event->type())) {
        case ZKEvent::Frame:
            frames << static_cast<QRGBImageEvent *>(event)->image().size();
            break;
        case ZKEvent::PlayMessage:
            messages << static_cast<QConnectEvent *>(event)->code();
            break;
        case ZKEvent::TalkNoData:
            talk << static_cast<QConnectEvent *>(event)->code();
            break;
        default:
            break;
        }
    }
};

struct Login
{
    QObject receiver;
    QZKFactory *handle = nullptr;
    // Runs before the members are destroyed, so the receiver still exists while the connection is
    // being stopped.
    ~Login() { QZKAdapterConnectionStop(handle); }
    bool start(uint16_t port)
    {
        ZKLoginParam block;
        block.address = "127.0.0.1";
        block.port = port;
        block.user = "admin";
        block.password = "admin123";
        block.receiver = &receiver;
        handle = QZKAdapterConnectionStartEx(0, &block);
        // Takes the first successful request as the sign that the login is complete, instead of
        // waiting for a connect event. The probe is repeated until it succeeds or the time is up,
        // which gives false.
        return QTest::qWaitFor([&] { return probe(); }, kEventWaitMs);
    }
    bool probe()
    {
        QByteArray info(1232, '\0');
        return QZKAdapterGetDevInfo(handle, info.data(), int(info.size())) == 0;
    }
};

// Keeps a preview running for the length of a test. The destructor stops it while sink and surface
// are still there to be used by it. The handle is only borrowed, so the login it belongs to has to
// outlive this object.
struct Live
{
    Sink sink;
    QWidget surface;
    PlayContext *context = nullptr;
    QZKFactory *handle = nullptr;
    ~Live()
    {
        if (context)
            QZKAdapterStopPreview(handle, context);
    }
    bool start(QZKFactory *h, int stream, int frames = 5)
    {
        handle = h;
        PreviewRequest r;
        r.stream = uint8_t(stream);
        r.frameReceiver = &sink;
        r.statusReceiver = &sink;
        PlayWindow w;
        w.widget = &surface;
        context = QZKAdapterStartPreview(h, &r, &w);
        // False either when the preview was refused or when too few pictures came in time; in the
        // second case context is set and the destructor still stops the preview.
        return context && QTest::qWaitFor([&] { return sink.frames.size() >= frames; }, kEventWaitMs);
    }
};

// The order of the fields is part of the call, as QZKAdapterAdjustViewArea is handed only a
// pointer to them: left and top first, then right and bottom.
struct Rect
{
    int32_t left, top, right, bottom;
};

} // namespace

class TestMediaLocal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void capturePictureFromPlayer();
    void localRecordingPlaysBack_data();
    void localRecordingPlaysBack();
    void soundAndVolume();
    void adjustViewArea();
    void fileThatIsNoVideoLeavesNothing();
    void deviceCapture_data();
    void deviceCapture();
    void talkEchoesAudio();
    void talkEndIsReportedOnce();

private:
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<Login> m_login;
    QTemporaryDir m_dir;
};

void TestMediaLocal::initTestCase()
{
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // Sessions take it at their login. The emulator makes a stream's pictures when it is first
    // asked for (the main stream's are large), answering nothing on that connection meanwhile:
    // on a loaded machine longer than the usual time-out, and the stream would not start.
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options o;
    // Device 0 carries the login the tests share. Device 1 is there for the test that drops
    // connections, so that the shared login survives it.
    o.devices = 2;
    m_emu = std::make_unique<Emulator>(o);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    m_login = std::make_unique<Login>();
    QVERIFY(m_login->start(m_emu->port(0)));
}

void TestMediaLocal::cleanupTestCase()
{
    // The login goes first, while the emulator still answers and the adapter is still initialised,
    // since its destructor calls the adapter.
    m_login.reset();
    m_emu->stop();
    QZKAdapterRelease();
}

void TestMediaLocal::capturePictureFromPlayer()
{
    Live live;
    QVERIFY(live.start(m_login->handle, 1));
    CaptureRequest r;
    const QByteArray path = m_dir.filePath("snap.jpg").toUtf8();
    std::memcpy(r.path, path.constData(), size_t(path.size()));
    // The third argument chooses the source: 1 takes the picture from the player in the context,
    // 0, as in deviceCapture(), from the device.
    QCOMPARE(QZKAdapterCapture(m_login->handle, &r, 1, live.context), 0);
    QImageReader reader(QString::fromUtf8(path));
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(352, 288));
    // Without a context there is no player to take the picture from.
    QCOMPARE(QZKAdapterCapture(m_login->handle, &r, 1, nullptr), 1);
}

void TestMediaLocal::localRecordingPlaysBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("own record file") << "live.rf" << 1;
    QTest::newRow("MP4") << "live.mp4" << 4;
}

void TestMediaLocal::localRecordingPlaysBack()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    Live live;
    QVERIFY(live.start(m_login->handle, 1));
    LocalRecordRequest r;
    r.word0 = kind;
    const QByteArray path = m_dir.filePath(name).toUtf8();
    std::memcpy(r.path, path.constData(), size_t(path.size()));
    QCOMPARE(QZKAdapterStartlocalrecordFile(m_login->handle, live.context->instance, &r), 0);
    // Every picture taken in is written, shown or skipped, and the played time follows it:
    // 2.5 s of stream holds a key frame (one every two seconds), however slowly it arrives.
    const uint64_t atStart = ZKPlayGetCurPlayedTime(live.context->instance);
    // Played time counts in microseconds, so 2500000 is the 2.5 s wanted. Waiting on it instead of
    // the clock keeps a slow machine from recording too little.
    QVERIFY(QTest::qWaitFor([&] { return ZKPlayGetCurPlayedTime(live.context->instance) >= atStart + 2500000; }, kEventWaitMs));
    uint64_t start = 0, end = 0;
    QCOMPARE(QZKAdapterStoplocalrecord(m_login->handle, live.context->instance, &start, &end, 0, 0), 0);
    QVERIFY(end > start);
    QVERIFY(QFileInfo(QString::fromUtf8(path)).size() > 0);

    // The file player opens the file, and it holds the recorded span.
    Sink player;
    QWidget surface;
    FilePlayRequest fr;
    fr.statusReceiver = &player;
    // The request names no separate receiver for pictures: both the frames and the messages
    // awaited below arrive at player, which is given here and as statusReceiver.
    fr.userValue = reinterpret_cast<qintptr>(&player);
    fr.path = path.constData();
    PlayWindow w;
    w.widget = &surface;
    w.flags = ZKPLAY_FLAG_START_AT_ONCE;
    QZKFactory *file = QZKAdapterOpenPlayFile(0, &w, &fr);
    QVERIFY(file);
    QVERIFY(fr.instance > 0);
    uint64_t fileStart = 0, fileEnd = 0;
    QCOMPARE(QZKAdapterGetPlayFileTimeRange(file, fr.instance, &fileStart, &fileEnd), 0);
    // Signed, because the file may hold more than was recorded: 2600000 against 2650000 gives
    // -50000, which passes the 200000 (0.2 s) allowed, where an unsigned difference would wrap to
    // a huge number.
    const qint64 recorded = qint64(end - start), held = qint64(fileEnd - fileStart);
    QVERIFY2(qAbs(recorded - held) <= 200000, qPrintable(QStringLiteral("%1 %2").arg(recorded).arg(held)));
    QVERIFY(QTest::qWaitFor([&] { return player.frames.size() >= 5; }, kEventWaitMs));
    QCOMPARE(player.frames.first(), QSize(352, 288));
    QVERIFY(QTest::qWaitFor([&] { return player.messages.contains(ZKPLAY_MSG_END); }, kEventWaitMs));
    QZKAdapterClosePlayFile(file);
}

void TestMediaLocal::soundAndVolume()
{
    Live live;
    QVERIFY(live.start(m_login->handle, 2, 1));
    const int instance = live.context->instance;
    QCOMPARE(QZKAdapterOpenSound(m_login->handle, instance, 0, 0), 0);
    // The player's volume, 40, and the microphone's, 70, differ so that a mix-up of the two would
    // show.
    QCOMPARE(QZKAdapterSetPlayVolume(m_login->handle, instance, 40, 0, 0), 0);
    QCOMPARE(QZKAdapterGetPlayVolume(m_login->handle, instance, 0, 0), 40);
    QCOMPARE(QZKAdapterSetMute(m_login->handle, instance, 1, 0, 0), 0);
    QCOMPARE(QZKAdapterGetMute(m_login->handle, instance, 0, 0), 1);
    QCOMPARE(QZKAdapterCloseSound(m_login->handle, instance, 0, 0), 0);
    QCOMPARE(QZKAdapterSetMicPlayVolume(m_login->handle, 70), 0);
    QCOMPARE(QZKAdapterGetMicPlayVolume(m_login->handle), 70);
}

void TestMediaLocal::adjustViewArea()
{
    Live live;
    QVERIFY(live.start(m_login->handle, 0, 1)); // 704 x 576
    const int instance = live.context->instance;
    int w = 0, h = 0, bpp = 0;
    QCOMPARE(QZKAdapterGetPlayPicSize(m_login->handle, instance, &w, &h, &bpp), 0);
    QCOMPARE(QSize(w, h), QSize(704, 576));
    QCOMPARE(bpp, ZKPlayGetImageiBpp(instance));

    // Asks the player which picture point lies under a point of a 400 x 400 widget. A failed call
    // gives (-1, -1), which matches none of the expected corners.
    auto cornerOf = [&](int x, int y) {
        ZKPlayPosImage pos{400, 0, 0, 400, 0};
        return ZKPlayGetPosImage(instance, x, y, &pos) == ZKPLAY_OK ? QPoint(pos.pictureX, pos.pictureY) : QPoint(-1, -1);
    };
    // Half the widget in each direction, centred. The left margin is 100 / 400 of 704, which is
    // 176, and the top one 100 / 400 of 576, which is 144. Right and bottom leave 400 - 300 = 100
    // as well and come out the same.
    const Rect zoom{100, 100, 300, 300};
    QCOMPARE(QZKAdapterAdjustViewArea(m_login->handle, instance, &zoom, 400, 400), 0);
    // Passed as left 176, right 176, top 144, bottom 144 (margins to the picture's edges).
    QCOMPARE(cornerOf(0, 0), QPoint(176, 144));
    QCOMPARE(cornerOf(400, 400), QPoint(704 - 176, 576 - 144));

    // Without a widget size the rectangle goes as it is: left, right, top, bottom.
    const Rect raw{10, 20, 30, 40};
    QCOMPARE(QZKAdapterAdjustViewArea(m_login->handle, instance, &raw, 0, 400), 0);
    QCOMPARE(cornerOf(0, 0), QPoint(10, 20));
    // The last two values count inwards from the far edges: 704 - 30 = 674 and 576 - 40 = 536.
    // Four different values make swapped edges visible.
    QCOMPARE(cornerOf(400, 400), QPoint(704 - 30, 576 - 40));

    // No picture yet: nothing to convert to.
    const int fresh = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
    QCOMPARE(QZKAdapterAdjustViewArea(m_login->handle, fresh, &zoom, 400, 400), 1);
    ZKPlayDestroyPlayInstance(fresh);
}

void TestMediaLocal::fileThatIsNoVideoLeavesNothing()
{
    const QString path = m_dir.filePath("notes.mp4");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QByteArray p = path.toUtf8();
    FilePlayRequest fr;
    fr.path = p.constData();
    PlayWindow w;
    // Marks the current instance number. Numbers go up by one, so if this is 12, the failed open
    // would have used 13, and asking for the statistics of 13 must fail once that player is
    // destroyed.
    const int before = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    QVERIFY(!QZKAdapterOpenPlayFile(0, &w, &fr));
    QCOMPARE(fr.instance, 0);
    ZKPlayStatistics stats{};
    QVERIFY(ZKPlayGetStatistics(before + 1, &stats) != ZKPLAY_OK);
    ZKPlayDestroyPlayInstance(before);
}

void TestMediaLocal::deviceCapture_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::newRow("first channel") << 0 << "device.jpg" << 0;
    // Channels count from 0, so 7 is the last of eight and 8 the first that does not exist.
    QTest::newRow("last channel") << 7 << "device8.jpg" << 0;
    QTest::newRow("channel the device lacks") << 8 << "none.jpg" << 1;
    QTest::newRow("no path") << 0 << "" << 1;
}

void TestMediaLocal::deviceCapture()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(int, result);
    CaptureRequest r;
    r.channel = channel;
    // An empty name has to stay an empty path, as filePath() would turn it into the path of the
    // directory itself.
    const QByteArray path = name.isEmpty() ? QByteArray() : m_dir.filePath(name).toUtf8();
    std::memcpy(r.path, path.constData(), size_t(path.size()));
    QCOMPARE(QZKAdapterCapture(m_login->handle, &r, 0, nullptr), result);
    if (result == 0) {
        QImageReader reader(QString::fromUtf8(path));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(704, 576));
    } else if (!path.isEmpty()) {
        // A refused capture must not leave an empty or partial file. The row without a path has no
        // file to look for.
        QVERIFY(!QFileInfo::exists(QString::fromUtf8(path)));
    }
}

void TestMediaLocal::talkEchoesAudio()
{
    Sink sink;
    TalkRequest r;
    r.receiver = &sink;
    r.userValue = 0x55;
    TalkContext *talk = QZKAdapterStartDualtalk(m_login->handle, &r);
    QVERIFY(talk);
    QVERIFY(talk->handle != 0 && talk->instance > 0);
    // The microphone (or silence at its pace where there is none) goes to the device, which
    // sends it back to be played.
    QVERIFY(QTest::qWaitFor([&] {
        ZKPlayStatistics s{};
        return ZKPlayGetStatistics(talk->instance, &s) == ZKPLAY_OK && s.framesReceived >= 5;
    }, kEventWaitMs));
    // Copied before the stop, as talk is handed back there and must not be read afterwards.
    const int instance = talk->instance;
    QZKAdapterStopDualtalk(m_login->handle, talk);
    ZKPlayStatistics s{};
    QVERIFY(ZKPlayGetStatistics(instance, &s) != ZKPLAY_OK);
    // Gives a late event time to arrive: a talk the caller ends is not reported as ended by the
    // device.
    QTest::qWait(200);
    QVERIFY(sink.talk.isEmpty());
}

void TestMediaLocal::talkEndIsReportedOnce()
{
    Login other;
    QVERIFY(other.start(m_emu->port(1)));
    Sink sink;
    TalkRequest r;
    r.receiver = &sink;
    r.userValue = 0x56;
    TalkContext *talk = QZKAdapterStartDualtalk(other.handle, &r);
    QVERIFY(talk);
    m_emu->dropConnections(1);
    QVERIFY(QTest::qWaitFor([&] { return !sink.talk.isEmpty(); }, kEventWaitMs));
    // The end has been seen once; the extra wait would let a second report in, and comparing the
    // whole list then checks both the code and that it came once.
    QTest::qWait(200);
    QCOMPARE(sink.talk, QList<int>{350});
    QZKAdapterStopDualtalk(other.handle, talk);
}

// The previews and the file player draw on a QWidget, which needs the full application object this
// macro creates.
QTEST_MAIN(TestMediaLocal)
#include "tst_medialocal.moc"
