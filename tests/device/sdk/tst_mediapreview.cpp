// Live preview through the device-access layer, the network SDK and the play SDK against the
// device emulator: decoded pictures arrive as frame events on the GUI thread, and a stopped
// preview leaves nothing behind.
#include "emulatorlogin.h"
#include "testwait.h"

#include "device/sdk/qzkadapter.h"
#include "device/sdk/framedelivery.h"
#include "device/sdk/qzkwin.h"
#include "emulator.h"

#include <algorithm>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <thread>

using orvadex::emu::Emulator;

namespace {

struct SeenFrame
{
    QSize size;
    int flags = 0;
    qintptr userValue = 0;
    bool onGuiThread = false;
    QRgb centre = 0;
    QSize deferred;
};

// Receiver of frame events (1009) and preview status events (1019, 1020).
class PreviewSink : public QObject
{
public:
    QList<SeenFrame> frames;
    QList<int> statuses;
    QList<int> playMessages;

protected:
    void customEvent(QEvent *event) override
    {
        const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (int(event->type()) == ZKEvent::Frame) {
            auto *e = static_cast<QRGBImageEvent *>(event);
            const QImage image = e->image();
            frames << SeenFrame{image.size(), e->flags(), e->userValue(), gui,
                                image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2),
                                e->deferredSize()};
        } else if (int(event->type()) == ZKEvent::PreviewStatus) {
            statuses << static_cast<QPreviewStatus *>(event)->status();
        } else if (int(event->type()) == ZKEvent::PreviewPlayMessage) {
            playMessages << static_cast<QPreviewStatus *>(event)->status();
        }
    }
};

// A pane that converts its pictures when it paints them: each announced picture is converted
// from the player's last one (as a paint would), and then the next one is taken.
class PaintingSink : public QObject
{
public:
    QZKFactory *handle = nullptr;
    int instance = 0;
    int painted = 0;
    int taken = 0;
    int withPixels = 0;
    QSize size;

protected:
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) != ZKEvent::Frame)
            return;
        auto *e = static_cast<QRGBImageEvent *>(event);
        if (!e->isDeferred()) {
            ++withPixels;
            return;
        }
        size = e->deferredSize();
        QImage image(size, QImage::Format_RGB32);
        if (QZKAdapterConvertPicture(handle, instance, image.bits(), int(image.bytesPerLine()), size.width(),
                                     size.height()) == 0)
            ++painted;
        ++taken;
        FrameTargets::pictureTaken(this);
    }
};

using Login = EmulatorLogin;

// A frame target that goes with the scope, pooled pictures and all.
struct ScopedTarget
{
    ScopedTarget(QObject *r, QSize size, bool keepAspect, bool deferred = false) : receiver(r)
    {
        FrameTargets::set(receiver, size, keepAspect, deferred);
    }
    ~ScopedTarget() { FrameTargets::remove(receiver); }
    ScopedTarget(const ScopedTarget &) = delete;
    ScopedTarget &operator=(const ScopedTarget &) = delete;
    QObject *receiver;
};

// Starts a preview of the channel's stream into frames, reported to status, drawn on surface.
PlayContext *startPreview(const Login &login, int channel, int stream, QObject *frames, QObject *status,
                          QWidget *surface)
{
    PreviewRequest request;
    request.channel = channel;
    request.stream = uint8_t(stream);
    request.frameReceiver = frames;
    request.statusReceiver = status;
    request.buffering = 3;
    PlayWindow window;
    window.widget = surface;
    return QZKAdapterStartPreview(login.handle, &request, &window);
}

// Request time-out: generous, as a busy machine with sanitizers answers slowly.
constexpr int kRequestMs = 10000;

} // namespace

class TestMediaPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bufferingCodes_data();
    void bufferingCodes();
    void frameEventSize_data();
    void frameEventSize();
    void frameWithoutReceiverIsDropped();
    void framesForATargetComeAtItsSize_data();
    void framesForATargetComeAtItsSize();
    void targetFramesReuseTheirPool();
    void picturesFromPlayersArriveTogetherOnTheGuiThread();
    void deferredTargetIsToldOfOnePictureAtATime();
    void deferredPreviewCountsOnlyPaintedPictures();
    void previewDeliversDecodedFrames_data();
    void previewDeliversDecodedFrames();
    void previewWithoutWidgetStartsStreamOnly();
    void unknownChannelLeavesNothing();
    void lostConnectionReportsStatus();
    void damagedStreamIsReportedAndStops();
    void deviceFallingSilentEndsThePreview();

private:
    std::unique_ptr<Emulator> m_emu;
};

void TestMediaPreview::initTestCase()
{
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKNetSetTimeout(kRequestMs);
    orvadex::emu::Options o;
    o.devices = 2;
    m_emu = std::make_unique<Emulator>(o);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
}

void TestMediaPreview::cleanupTestCase()
{
    m_emu->stop();
    QZKAdapterRelease();
}

void TestMediaPreview::bufferingCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("0 off") << 0 << true << 0 << 0;
    QTest::newRow("1") << 1 << true << 1 << 300;
    QTest::newRow("2") << 2 << true << 1 << 400;
    QTest::newRow("3 default") << 3 << true << 1 << 500;
    QTest::newRow("4") << 4 << true << 1 << 1000;
    QTest::newRow("5") << 5 << true << 1 << 2000;
    QTest::newRow("6") << 6 << true << 1 << 5000;
    QTest::newRow("7 own abilities, main") << 7 << true << 1 << 100;
    QTest::newRow("8 own abilities, sub") << 8 << true << 1 << 200;
    QTest::newRow("9 leaves the default") << 9 << false << -1 << -1;
    QTest::newRow("negative leaves the default") << -1 << false << -1 << -1;
}

void TestMediaPreview::bufferingCodes()
{
    QFETCH(int, code);
    QFETCH(bool, applied);
    QFETCH(int, enabled);
    QFETCH(int, milliseconds);
    int e = -1, ms = -1;
    QCOMPARE(QZKWin::cushionForCode(code, &e, &ms), applied);
    QCOMPARE(e, enabled);
    QCOMPARE(ms, milliseconds);
}

void TestMediaPreview::frameEventSize_data()
{
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<QSize>("delivered");
    QTest::newRow("field picture doubled") << QSize(704, 288) << QSize(704, 576);
    QTest::newRow("narrow keeps") << QSize(700, 288) << QSize(700, 288);
    QTest::newRow("300 high keeps") << QSize(704, 300) << QSize(704, 300);
    QTest::newRow("wide and low doubled to 576") << QSize(1920, 240) << QSize(1920, 576);
    QTest::newRow("full picture keeps") << QSize(704, 576) << QSize(704, 576);
}

void TestMediaPreview::frameEventSize()
{
    QFETCH(QSize, decoded);
    QFETCH(QSize, delivered);
    PreviewSink sink;
    ZKPlayFrameBuffer buffer{};
    QCOMPARE(QZKWin::frameAllocCallback(decoded.width(), decoded.height(), &sink, &buffer), 0);
    QVERIFY(buffer.pixels && buffer.token);
    // The library writes rows of RGB32 words straight into the event's picture.
    QVERIFY(buffer.stride == 0 || buffer.stride >= decoded.width() * 4);
    const qsizetype stride = buffer.stride ? buffer.stride : decoded.width() * 4;
    for (int y = 0; y < decoded.height(); ++y) {
        auto *words = reinterpret_cast<quint32 *>(buffer.pixels + y * stride);
        std::fill(words, words + decoded.width(), 0xff123456);
    }
    int statusReceiver = 0;
    QZKWin::frameDoneCallback(buffer.token, ZKPLAY_FLAG_SNAPSHOT, 0, &statusReceiver);
    FrameDelivery::deliverPending();
    QCOMPARE(sink.frames.size(), 1);
    QCOMPARE(sink.frames[0].size, delivered);
    QCOMPARE(sink.frames[0].flags, ZKPLAY_FLAG_SNAPSHOT);
    QCOMPARE(sink.frames[0].userValue, reinterpret_cast<qintptr>(&statusReceiver));
    QCOMPARE(sink.frames[0].centre, QRgb(0xff123456));
}

void TestMediaPreview::frameWithoutReceiverIsDropped()
{
    ZKPlayFrameBuffer buffer{};
    QCOMPARE(QZKWin::frameAllocCallback(16, 16, nullptr, &buffer), 0);
    QZKWin::frameDoneCallback(buffer.token, 0, 0, nullptr); // freed, not posted (ASan checks)
    QCOMPARE(QZKWin::frameAllocCallback(0, 16, nullptr, &buffer), 1);
    QCOMPARE(QZKWin::frameAllocCallback(16, 16, nullptr, nullptr), 1);
}

void TestMediaPreview::framesForATargetComeAtItsSize_data()
{
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<QSize>("delivered");
    QTest::newRow("stretched to the pane") << QSize(704, 576) << QSize(320, 240) << false << QSize(320, 240);
    QTest::newRow("fitted into the pane") << QSize(704, 576) << QSize(320, 320) << true << QSize(320, 261);
    QTest::newRow("enlarged for one pane") << QSize(352, 288) << QSize(1278, 958) << false << QSize(1278, 958);
    // An odd width would take the scaler's slow full-chroma path.
    QTest::newRow("odd pane width") << QSize(352, 288) << QSize(319, 239) << false << QSize(318, 239);
    QTest::newRow("odd fitted width") << QSize(352, 288) << QSize(300, 240) << true << QSize(292, 240);
    QTest::newRow("narrowest pane") << QSize(352, 288) << QSize(3, 2) << false << QSize(2, 2);
    // The pane's size already is the shown size: no doubling of field pictures on top.
    QTest::newRow("field picture at the target") << QSize(704, 288) << QSize(400, 300) << false << QSize(400, 300);
}

void TestMediaPreview::framesForATargetComeAtItsSize()
{
    QFETCH(QSize, decoded);
    QFETCH(QSize, target);
    QFETCH(bool, keepAspect);
    QFETCH(QSize, delivered);
    PreviewSink sink;
    FrameTargets::set(&sink, target, keepAspect);
    QCOMPARE(FrameTargets::outputSize(&sink, decoded.width(), decoded.height()), delivered);
    ZKPlayFrameBuffer buffer{};
    QCOMPARE(QZKWin::frameAllocCallback(decoded.width(), decoded.height(), &sink, &buffer), 0);
    QVERIFY(buffer.pixels && buffer.token);
    // The library is told the size to convert to, and the buffer holds exactly that, in rows of
    // whole groups of 8 pixels that the scaler writes in one pass.
    QCOMPARE(QSize(buffer.width, buffer.height), delivered);
    QCOMPARE(buffer.stride, ((delivered.width() + 7) & ~7) * 4);
    for (int y = 0; y < delivered.height(); ++y) {
        auto *words = reinterpret_cast<quint32 *>(buffer.pixels + qsizetype(y) * buffer.stride);
        std::fill(words, words + buffer.stride / 4, 0xff654321);
    }
    QZKWin::frameDoneCallback(buffer.token, 0, 0, nullptr);
    FrameDelivery::deliverPending();
    FrameTargets::remove(&sink);
    QCOMPARE(sink.frames.size(), 1);
    QCOMPARE(sink.frames[0].size, delivered);
    QCOMPARE(sink.frames[0].centre, QRgb(0xff654321));

    // Without a target the picture keeps its own size again.
    ZKPlayFrameBuffer plain{};
    QCOMPARE(QZKWin::frameAllocCallback(decoded.width(), decoded.height(), &sink, &plain), 0);
    QCOMPARE(QSize(plain.width, plain.height), QSize(0, 0));
    QZKWin::frameDoneCallback(plain.token, 0, 0, nullptr);
    FrameDelivery::deliverPending();
}

// A steady stream allocates no pictures: a picture nobody holds any more is written again,
// one still shown is not.
void TestMediaPreview::targetFramesReuseTheirPool()
{
    PreviewSink sink;
    FrameTargets::set(&sink, QSize(160, 120), false);
    const auto deliver = [&] {
        ZKPlayFrameBuffer buffer{};
        if (QZKWin::frameAllocCallback(352, 288, &sink, &buffer) != 0)
            return static_cast<uint8_t *>(nullptr);
        uint8_t *pixels = buffer.pixels;
        QZKWin::frameDoneCallback(buffer.token, 0, 0, nullptr);
        return pixels;
    };
    uint8_t *first = deliver();
    QVERIFY(first);
    FrameDelivery::deliverPending(); // delivered and dropped: back in the pool
    QCOMPARE(deliver(), first);
    FrameDelivery::deliverPending();

    // A picture still held (as the pane holds the one it shows) is not written over.
    ZKPlayFrameBuffer held{};
    QCOMPARE(QZKWin::frameAllocCallback(352, 288, &sink, &held), 0);
    auto *heldEvent = static_cast<QRGBImageEvent *>(held.token);
    const QImage shown = heldEvent->image();
    QZKWin::frameDoneCallback(held.token, 0, 0, nullptr);
    FrameDelivery::deliverPending();
    uint8_t *next = deliver();
    QVERIFY(next);
    QVERIFY(next != shown.constBits());
    FrameDelivery::deliverPending();
    // A new pane size gives pictures of the new size.
    FrameTargets::set(&sink, QSize(200, 100), false);
    ZKPlayFrameBuffer resized{};
    QCOMPARE(QZKWin::frameAllocCallback(352, 288, &sink, &resized), 0);
    QCOMPARE(QSize(resized.width, resized.height), QSize(200, 100));
    QZKWin::frameDoneCallback(resized.token, 0, 0, nullptr);
    FrameDelivery::deliverPending();
    FrameTargets::remove(&sink);
}

// Pictures handed over on other threads reach their receivers on the GUI thread, in order and
// together, without anyone asking; one for a receiver gone meanwhile is dropped.
void TestMediaPreview::picturesFromPlayersArriveTogetherOnTheGuiThread()
{
    PreviewSink first, second;
    auto gone = std::make_unique<PreviewSink>();
    const auto handOver = [](QObject *receiver, int width) {
        ZKPlayFrameBuffer buffer{};
        if (QZKWin::frameAllocCallback(width, 16, receiver, &buffer) == 0)
            QZKWin::frameDoneCallback(buffer.token, 0, 0, nullptr);
    };
    std::thread player([&] {
        handOver(&first, 16);
        handOver(gone.get(), 16);
        handOver(&second, 24);
        handOver(&first, 32);
    });
    player.join();
    gone.reset();
    QVERIFY(first.frames.isEmpty()); // not sent from the player's thread
    QVERIFY(QTest::qWaitFor([&] { return first.frames.size() == 2 && second.frames.size() == 1; }, kEventWaitMs));
    QCOMPARE(first.frames[0].size, QSize(16, 16));
    QCOMPARE(first.frames[1].size, QSize(32, 16));
    QVERIFY(first.frames[0].onGuiThread && second.frames[0].onGuiThread);
    QCOMPARE(FrameDelivery::deliverPending(), 0);
}

// A large pane converts pictures itself when it paints them: it is told of one without pixels,
// and of no further one until it has painted that.
void TestMediaPreview::deferredTargetIsToldOfOnePictureAtATime()
{
    PreviewSink sink;
    const ScopedTarget target(&sink, QSize(1276, 956), true, true);
    ZKPlayFrameBuffer buffer{};
    QCOMPARE(QZKWin::frameAllocCallback(704, 576, &sink, &buffer), 0);
    QVERIFY(!buffer.pixels);
    QVERIFY(buffer.token);
    QCOMPARE(QSize(buffer.width, buffer.height), QSize(0, 0));
    ZKPlayFrameBuffer skipped{};
    QCOMPARE(QZKWin::frameAllocCallback(704, 576, &sink, &skipped), 1);
    QZKWin::frameDoneCallback(buffer.token, 0, 0, nullptr);
    FrameDelivery::deliverPending();
    QCOMPARE(sink.frames.size(), 1);
    QVERIFY(sink.frames[0].size.isEmpty());
    // The size it is painted at is the one a converted picture would have had.
    QCOMPARE(sink.frames[0].deferred, FrameTargets::outputSize(&sink, 704, 576));
    QCOMPARE(sink.frames[0].deferred, QSize(1168, 956));
    QCOMPARE(QZKWin::frameAllocCallback(704, 576, &sink, &skipped), 1); // delivered, not yet painted
    FrameTargets::pictureTaken(&sink);
    ZKPlayFrameBuffer next{};
    QCOMPARE(QZKWin::frameAllocCallback(704, 576, &sink, &next), 0);
    QVERIFY(!next.pixels);
    // Shrunk below the size that pays: pictures come converted again, also while one is told of.
    FrameTargets::set(&sink, QSize(318, 238), true, false);
    ZKPlayFrameBuffer converted{};
    QCOMPARE(QZKWin::frameAllocCallback(704, 576, &sink, &converted), 0);
    QVERIFY(converted.pixels);
    QZKWin::frameDoneCallback(next.token, 0, 0, nullptr);
    QZKWin::frameDoneCallback(converted.token, 0, 0, nullptr);
    FrameDelivery::deliverPending();
    QCOMPARE(sink.frames.size(), 3);
    QCOMPARE(sink.frames[2].size, QSize(290, 238));
}

// The player counts as shown only the pictures the pane painted (one may be on its way, either
// way round: the count goes up just after the picture is announced).
void TestMediaPreview::deferredPreviewCountsOnlyPaintedPictures()
{
    Login login;
    QVERIFY(login.start(m_emu->port(0)));
    PaintingSink frames;
    PreviewSink status;
    frames.handle = login.handle;
    const ScopedTarget target(&frames, QSize(1276, 956), false, true);
    QWidget surface;
    PlayContext *context = startPreview(login, 0, 0, &frames, &status, &surface);
    QVERIFY(context);
    frames.instance = context->instance;
    QVERIFY2(QTest::qWaitFor([&] { return frames.painted >= 10; }, kEventWaitMs),
             qPrintable(QStringLiteral("%1 painted").arg(frames.painted)));
    ZKPlayStatistics stats{};
    QCOMPARE(ZKPlayGetStatistics(context->instance, &stats), ZKPLAY_OK);
    const int taken = frames.taken;
    QZKAdapterStopPreview(login.handle, context);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(frames.withPixels, 0);
    QCOMPARE(frames.size, QSize(1276, 956));
    QVERIFY2(stats.framesShown + 1 >= uint64_t(taken) && stats.framesShown <= uint64_t(taken) + 1,
             qPrintable(QStringLiteral("%1 shown, %2 painted").arg(stats.framesShown).arg(taken)));
}

void TestMediaPreview::previewDeliversDecodedFrames_data()
{
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("target");
    QTest::newRow("sub stream") << 1 << 0 << QSize(352, 288) << QSize();
    QTest::newRow("mobile stream, last channel") << 2 << 7 << QSize(176, 144) << QSize();
    QTest::newRow("main stream") << 0 << 2 << QSize(704, 576) << QSize();
    QTest::newRow("main stream at a pane's size") << 0 << 1 << QSize(704, 576) << QSize(318, 238);
}

void TestMediaPreview::previewDeliversDecodedFrames()
{
    QFETCH(int, stream);
    QFETCH(int, channel);
    QFETCH(QSize, size);
    QFETCH(QSize, target);
    Login login;
    QVERIFY(login.start(m_emu->port(0)));
    PreviewSink frames, status;
    std::optional<ScopedTarget> scoped;
    if (target.isValid()) {
        scoped.emplace(&frames, target, false);
        size = target;
    }
    QWidget surface;
    surface.resize(size);
    PlayContext *context = startPreview(login, channel, stream, &frames, &status, &surface);
    QVERIFY(context);
    QVERIFY(context->stream != 0);
    QVERIFY(context->instance > 0);
    QCOMPARE(context->userValue, reinterpret_cast<qintptr>(&frames));
    const int instance = context->instance;

    QVERIFY2(QTest::qWaitFor([&] { return frames.frames.size() >= 10; }, kEventWaitMs),
             qPrintable(QStringLiteral("%1 frames").arg(frames.frames.size())));
    for (const auto &f : std::as_const(frames.frames)) {
        QCOMPARE(f.size, size);
        QVERIFY(f.onGuiThread);
        QCOMPARE(f.userValue, reinterpret_cast<qintptr>(&status));
    }
    QVERIFY(status.statuses.contains(ZKNET_STREAM_RUNNING));
    ZKPlayStatistics stats{};
    QCOMPARE(ZKPlayGetStatistics(instance, &stats), ZKPLAY_OK);
    QVERIFY(stats.framesDecoded >= 10);

    QZKAdapterStopPreview(login.handle, context);
    // Whatever was handed over before the stop returned is delivered now; nothing may follow.
    QCoreApplication::sendPostedEvents();
    FrameDelivery::deliverPending();
    const int seen = frames.frames.size();
    const int statusSeen = status.statuses.size();
    QTest::qWait(400);
    QCOMPARE(frames.frames.size(), seen);
    QCOMPARE(status.statuses.size(), statusSeen);
    QVERIFY(ZKPlayGetStatistics(instance, &stats) != ZKPLAY_OK); // the play instance is gone
}

void TestMediaPreview::previewWithoutWidgetStartsStreamOnly()
{
    Login login;
    QVERIFY(login.start(m_emu->port(0)));
    PreviewSink frames, status;
    PreviewRequest request;
    request.stream = 1;
    request.frameReceiver = &frames;
    request.statusReceiver = &status;
    request.buffering = 9;
    PlayWindow window;
    PlayContext *context = QZKAdapterStartPreview(login.handle, &request, &window);
    QVERIFY(context);
    const int instance = context->instance;
    QVERIFY(QTest::qWaitFor([&] {
        ZKPlayStatistics s{};
        return ZKPlayGetStatistics(instance, &s) == ZKPLAY_OK && s.framesReceived >= 5;
    }, kEventWaitMs));
    QTest::qWait(100);
    QVERIFY(frames.frames.isEmpty()); // no surface: no frame callbacks
    QZKAdapterStopPreview(login.handle, context);
}

void TestMediaPreview::unknownChannelLeavesNothing()
{
    Login login;
    QVERIFY(login.start(m_emu->port(0)));
    PreviewSink sink;
    QWidget surface;
    PreviewRequest request;
    request.channel = 99;
    request.frameReceiver = &sink;
    request.statusReceiver = &sink;
    PlayWindow window;
    window.widget = &surface;
    // The instance the failed preview made is destroyed again: the next one gets a fresh
    // number and the failed one no longer answers.
    const int before = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
    QVERIFY(before > 0);
    QVERIFY(!QZKAdapterStartPreview(login.handle, &request, &window));
    ZKPlayStatistics stats{};
    QVERIFY(ZKPlayGetStatistics(before + 1, &stats) != ZKPLAY_OK);
    ZKPlayDestroyPlayInstance(before);
    QTest::qWait(100);
    QVERIFY(sink.frames.isEmpty());
}

void TestMediaPreview::lostConnectionReportsStatus()
{
    Login login;
    QVERIFY(login.start(m_emu->port(1)));
    PreviewSink frames, status;
    QWidget surface;
    PreviewRequest request;
    request.stream = 2;
    request.frameReceiver = &frames;
    request.statusReceiver = &status;
    PlayWindow window;
    window.widget = &surface;
    PlayContext *context = QZKAdapterStartPreview(login.handle, &request, &window);
    QVERIFY(context);
    QVERIFY(QTest::qWaitFor([&] { return !frames.frames.isEmpty(); }, kEventWaitMs));
    m_emu->dropConnections(1);
    QVERIFY(QTest::qWaitFor([&] { return status.statuses.contains(ZKNET_STREAM_LOST); }, kEventWaitMs));
    QZKAdapterStopPreview(login.handle, context);
}

void TestMediaPreview::damagedStreamIsReportedAndStops()
{
    m_emu->setFault(1, orvadex::emu::Fault::CorruptStream);
    Login login;
    QVERIFY(login.start(m_emu->port(1)));
    PreviewSink frames, status;
    QWidget surface;
    PreviewRequest request;
    request.stream = 2;
    request.frameReceiver = &frames;
    request.statusReceiver = &status;
    PlayWindow window;
    window.widget = &surface;
    PlayContext *context = QZKAdapterStartPreview(login.handle, &request, &window);
    QVERIFY(context);
    QVERIFY(QTest::qWaitFor([&] { return status.playMessages.contains(ZKPLAY_MSG_STREAM_ERROR); }, kEventWaitMs));
    QVERIFY(!frames.frames.isEmpty()); // the first second was sound
    // Pictures queued before the damage are still shown, later on a busy machine. Taking the
    // stream (25 pictures a second) never leaves a quiet spell of half a second.
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    qsizetype shown = frames.frames.size();
    while (quiet.elapsed() < 500) {
        QVERIFY2(total.elapsed() < 20000, "pictures keep coming from the damaged stream");
        QTest::qWait(20);
        if (frames.frames.size() != shown) {
            shown = frames.frames.size();
            quiet.restart();
        }
    }
    QTest::qWait(500);
    QCOMPARE(frames.frames.size(), shown); // nothing more is taken from the damaged stream
    QCOMPARE(status.playMessages.count(ZKPLAY_MSG_STREAM_ERROR), 1);
    QZKAdapterStopPreview(login.handle, context);
    m_emu->setFault(1, orvadex::emu::Fault::None);
}

void TestMediaPreview::deviceFallingSilentEndsThePreview()
{
    // A session keeps the time-out it logged in with; silence is noticed after twice that and
    // the probe's own wait. Short, but not so short that a busy machine misses the login.
    struct ShortTimeout
    {
        ShortTimeout() { ZKNetSetTimeout(1500); }
        ~ShortTimeout() { ZKNetSetTimeout(kRequestMs); }
    } shortTimeout;
    Login login;
    QVERIFY(login.start(m_emu->port(1)));
    PreviewSink frames, status;
    QWidget surface;
    PreviewRequest request;
    request.stream = 2;
    request.frameReceiver = &frames;
    request.statusReceiver = &status;
    PlayWindow window;
    window.widget = &surface;
    PlayContext *context = QZKAdapterStartPreview(login.handle, &request, &window);
    QVERIFY(context);
    QVERIFY(QTest::qWaitFor([&] { return !frames.frames.isEmpty(); }, kEventWaitMs));
    m_emu->setFault(1, orvadex::emu::Fault::Silent); // connection kept, nothing more sent
    QVERIFY(QTest::qWaitFor([&] { return status.statuses.contains(ZKNET_STREAM_LOST); }, kEventWaitMs));
    QZKAdapterStopPreview(login.handle, context);
    m_emu->setFault(1, orvadex::emu::Fault::None);
}

QTEST_MAIN(TestMediaPreview)
#include "tst_mediapreview.moc"
