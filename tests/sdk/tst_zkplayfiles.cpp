/*
 * Tests recording, playback, conversion and picture output by running generated camera streams
 * through the library's C functions and checking what comes back. The usual path is: makeStream
 * builds frames, recordStream feeds them to a live instance that writes a file, and FilePlayer
 * opens that file and counts pictures and messages. The fixture shares one temporary folder and
 * one prepared stream between the tests, so file names must not clash unless a test means to reuse
 * a file. The library is initialised before the first test and shut down after the last. Library
 * callbacks may arrive on other threads, so results are polled with waitFor and counters touched
 * from callbacks are atomic.
 */
#include "playtesthelpers.h"
#include "smalldisk.h"

#include <media/recordfile.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace playtest;
using orvadex::media::Codec;

namespace {

// Records a stream through a windowless live instance (as the recording worker does) and
// returns the record's first and last times.
struct Recorded
{
    // Stays -1 unless the stop call is reached, so a failed open, seek, start or playback can't be
    // taken for success, which is 0.
    int result = -1;
    uint64_t start = 0, end = 0;
};

// Starts recording before the first frame is fed, so the file begins at the stream's opening key
// frame. Playback is never started: recording works from the fed frames alone. The result is that
// of the stop call, or -1 if the recording could not start.
Recorded recordStream(const std::vector<Bytes> &frames, const QString &path, int kind,
                      const QString &picture = QString(), uint32_t options = 0)
{
    const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
    InstanceGuard liveGuard(live);
    // The record structure holds raw char pointers, so these byte arrays must be named locals that
    // outlive the start call. A temporary from toUtf8() would be gone before the call is made.
    const QByteArray p = path.toUtf8(), pic = picture.toUtf8();
    ZKPlayLocalRecord record{};
    record.path = p.constData();
    // A null path asks for no picture; an empty QString would otherwise become a pointer to an
    // empty string.
    record.picturePath = picture.isEmpty() ? nullptr : pic.constData();
    record.kind = uint32_t(kind);
    record.options = options;
    Recorded r;
    if (ZKPlayStartlocalrecordFile(live, &record) != 0) {
        ZKPlayDestroyPlayInstance(live);
        return r;
    }
    for (const auto &f : frames)
        feed(live, f);
    // Both conditions are needed. An empty queue alone could be seen before the frames have been
    // counted in, and the received count alone could be reached while frames still wait to be
    // written. Stopping too early would cut the end off the recording.
    waitFor([&] { return stats(live).queuedFrames == 0 && stats(live).framesReceived == frames.size(); });
    r.result = ZKPlayStoplocalrecord(live, &r.start, &r.end);
    ZKPlayDestroyPlayInstance(live);
    return r;
}

// Bundles a file instance with the sink and message log that listen to it. It owns the instance it
// opens itself and leaves one passed to the constructor to the caller.
struct FilePlayer
{
    int instance = 0;
    bool owned = true;
    // The library is given pointers into this object, to the sink and to the message log. That is
    // why copying is deleted below and why the destructor destroys an owned instance while both
    // members still exist.
    ZKPlayFrameSink sink;
    Messages messages;

    FilePlayer() = default;
    // Hears the pictures and messages of an instance opened elsewhere (a list); it stays the
    // caller's.
    explicit FilePlayer(int opened)
        : instance(opened), owned(false)
    {
        watch();
    }
    FilePlayer(const FilePlayer &) = delete;
    FilePlayer &operator=(const FilePlayer &) = delete;

    // Returns the open call's code unchanged, so a test can also check for a refusal. Callbacks
    // are registered even when opening failed; the instance stays valid and is destroyed with this
    // object.
    int open(const QString &path)
    {
        instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        const QByteArray p = path.toUtf8();
        const int rc = ZKPlayOpenPlayFile(instance, p.constData());
        watch();
        return rc;
    }
    // Must run before playback starts, or the first pictures and perhaps the end message would go
    // unseen and exact picture counts would fail.
    void watch()
    {
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(instance, &cbs, 1);
        ZKPlaySetCallbackMessageEx(instance, &Messages::callback, &messages);
    }
    // Plays at the fastest speed until the end is reported; false when it never is.
    bool playToEnd()
    {
        // The fast mode is set before the start so that playback runs quickly from its first
        // picture. Tests still expect the full number of pictures at this speed, for example 101
        // for files of 76 and 25 frames.
        ZKPlaySetPlayMode(instance, ZKPLAY_MODE_FAST_32, 0);
        ZKPlayStartPlay(instance);
        // The count must be exactly one, so this works once for a given player: the log keeps its
        // messages, and a second run would bring the count to two.
        return waitFor([this] { return messages.count(ZKPLAY_MSG_END) == 1; });
    }
    ~FilePlayer()
    {
        // An instance of 0 means open() was never called, so there is nothing to destroy.
        if (instance && owned)
            ZKPlayDestroyPlayInstance(instance);
    }
};

// Plays two files as one list, the second moved an hour on (a repeated hour's second pass), from
// fromUs to the end while a clip of it is recorded into clipPath; the clip's span.
Recorded clipOfTwoPasses(const QString &first, const QString &second, uint64_t fromUs, const QString &clipPath)
{
    // In microseconds: 3600 s times 1,000,000 is 3,600,000,000. The LL suffix matters because that
    // product does not fit in a 32-bit int.
    constexpr int64_t kHourUs = 3600LL * 1000000;
    const QByteArray a = first.toUtf8(), b = second.toUtf8(), clip = clipPath.toUtf8();
    const char *list[] = {a.constData(), b.constData()};
    // Shifts pair with the list by index: the first file stays where it is and the second is moved
    // on by an hour.
    const int64_t shifts[] = {0, kHourUs};
    const int file = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    InstanceGuard fileGuard(file);
    Recorded r;
    if (ZKPlayOpenPlayFileListShifted(file, list, shifts, 2) != 0)
        return r;
    FilePlayer player(file);
    // The short-circuit order is the working order: seek, then start the clip, then play. Starting
    // the clip before the seek could take in pictures from the old position, and starting it after
    // playback would miss the first ones. A failure at any step leaves the result at -1.
    if (ZKPlaySetCurPlayedTime(file, fromUs) != 0 || ZKPlayStartlocalrecord(file, clip.constData(), ZKPLAY_RECORD_OWN, 0) != 0
        || !player.playToEnd())
        return r;
    r.result = ZKPlayStoplocalrecord(file, &r.start, &r.end);
    return r;
}

// A receiver that takes pictures unconverted: each one is announced through its token, and the
// receiver converts the last picture itself when it shows it.
struct DeferredReceiver
{
    // Atomic because the library's callbacks may change or read these while the test thread does
    // the opposite.
    std::atomic<int> announced{0};
    std::atomic<bool> takes{true};
    std::atomic<bool> withToken{true};
    // Its value is never used; its address serves as a unique token that done() can recognise.
    int token = 0;

    // Has three outcomes. Returning 1 refuses the picture, returning 0 with a token takes it
    // unconverted, and returning 0 with neither pixels nor a token gives the library nothing to
    // deliver to. The last two both leave pixels null, which is what stops the library converting.
    static int alloc(int, int, void *receiver, ZKPlayFrameBuffer *buffer)
    {
        auto *self = static_cast<DeferredReceiver *>(receiver);
        if (!self->takes)
            return 1;
        buffer->pixels = nullptr;
        buffer->token = self->withToken ? &self->token : nullptr;
        return 0;
    }
    static void done(void *token, unsigned int, int, void *user)
    {
        auto *self = static_cast<DeferredReceiver *>(user);
        // A foreign or null token is not counted, so the total stands for pictures that came
        // through this receiver's own alloc().
        if (token == &self->token)
            ++self->announced;
    }
    ZKPlayFrameCallbacks callbacks()
    {
        ZKPlayFrameCallbacks c{};
        c.alloc = &alloc;
        c.done = &done;
        // Both receivers are this object, as alloc() and done() each cast their user pointer back
        // to DeferredReceiver. The object must outlive the registration.
        c.frameReceiver = this;
        c.statusReceiver = this;
        return c;
    }
};

// A canvas larger than the picture, filled with a marker, with the picture's rectangle inside it.
struct Canvas
{
    static constexpr uint8_t kMarker = 0xAB;
    QRect rect;
    // Declared before bytes because members are initialised in declaration order and the buffer's
    // size is computed from the stride.
    int stride;
    std::vector<uint8_t> bytes;

    Canvas(QSize picture, QPoint at, int spareColumns)
        : rect(at, picture), stride((at.x() + picture.width() + spareColumns) * 4),
          bytes(size_t(stride) * size_t(at.y() + picture.height() + 3), kMarker)
    {
    }
    // The address to hand to the library together with stride. For a rectangle at (5, 3) with a
    // stride of 1456 it lies 3 * 1456 + 5 * 4 = 4388 bytes into the buffer.
    uint8_t *origin() { return bytes.data() + rect.y() * stride + rect.x() * 4; }
    // Bytes outside the rectangle that no longer hold the marker.
    int touchedOutside() const
    {
        int touched = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Turns a byte index back into a pixel position; dividing the column by 4 maps the
            // four bytes of a pixel to the same x. With a stride of 1456, byte 4388 gives y = 3
            // and x = 20 / 4 = 5, the rectangle's first pixel.
            const int y = int(i / size_t(stride)), x = int(i % size_t(stride)) / 4;
            // Counts bytes, not pixels. A stray write of the marker value itself would go
            // unnoticed, so zero means no visible change outside the rectangle.
            touched += !rect.contains(x, y) && bytes[i] != kMarker;
        }
        return touched;
    }
    QImage picture() const
    {
        // This QImage constructor only wraps the canvas memory, using the canvas stride to step
        // over the margins. The copy makes the result independent, so it stays valid after the
        // canvas is gone.
        return QImage(bytes.data() + rect.y() * stride + rect.x() * 4, rect.width(), rect.height(), stride,
                      QImage::Format_RGB32).copy();
    }
};

// A green "H" at (100, 100) of the picture.
ZKPlayOsdText greenLetterAt100()
{
    // Value-initialised, so fields that are not set below are zero rather than leftover memory.
    ZKPlayOsdText text{};
    text.x = 100;
    text.y = 100;
    // Green keeps the same value whether the colour is read as RGB or BGR, so checks based on it
    // say nothing about channel order.
    text.color = 0x00FF00;
    std::strcpy(text.text, "H");
    return text;
}

} // namespace

// Pictures, local recording, file playback and conversion.
class TestZKPlayFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::vector<Bytes> m_stream; // three seconds, key frames every two seconds
    // Filled by the first MPEG-4 row that needs it and then reused, since building a stream means
    // encoding it.
    std::vector<Bytes> m_mpeg4Stream;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Returns an instance that has shown at least one picture and has no frames waiting, so later
    // changes in the sink come from the test's own calls. The caller destroys the instance and
    // keeps the sink alive until then. At most 76 frames can be asked for, as the stream is
    // indexed without a check.
    int playingLive(ZKPlayFrameSink &sink, int frames = 5)
    {
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        // A cushion of zero lets the few frames fed here be shown without waiting for a reserve to
        // build up.
        ZKPlaySetCushionRange(live, 0, 0);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        for (int i = 0; i < frames; ++i)
            feed(live, m_stream[size_t(i)]);
        // The result is not checked here; if no picture arrived, the caller's own comparisons
        // fail.
        waitFor([&] { return sink.count() >= 1 && stats(live).queuedFrames == 0; });
        return live;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ZKPlayInitPlayLib(0, 0, 0);
        // 76 frames, 40 ms apart, put the last one at 75 * 40000 = 3,000,000 us. With key frames
        // every two seconds, frames 0 and 50 are key frames, and many expected values below rest
        // on these numbers.
        m_stream = makeStream(352, 288, 76, kBaseUs);
        QCOMPARE(m_stream.size(), size_t(76));
    }
    void cleanupTestCase() { ZKPlayDeinitPlayLib(); }

    void captureWritesAPictureThatLoadsBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpeg") << "shot.jpg" << QByteArray("JPEG");
        // The longer, upper-case suffix must choose JPEG just as .jpg does.
        QTest::newRow("jpeg long suffix") << "shot2.JPEG" << QByteArray("JPEG");
        QTest::newRow("png") << "shot.png" << QByteArray("PNG");
        QTest::newRow("bmp") << "shot.bmp" << QByteArray("BMP");
    }

    void captureWritesAPictureThatLoadsBack()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        const QByteArray p = path(name).toUtf8();
        // The file is read back right after this call, so it must be complete when the call
        // returns.
        QCOMPARE(ZKPlayCapturePicture(live, p.constData()), 0);
        QImage back;
        QVERIFY(back.load(path(name), format.constData()));
        QCOMPARE(back.size(), QSize(352, 288));
        // The colours survive the round trip (JPEG within its loss).
        const QImage shown = sink.latest().image;
        // One pixel well inside the picture is compared. A difference below 40 per channel allows
        // for JPEG loss yet still catches a picture that is blank or strongly off in colour.
        const QRgb a = back.pixel(200, 150), b = shown.pixel(200, 150);
        QVERIFY(std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40);
        ZKPlayDestroyPlayInstance(live);
    }

    // The three kinds of refusal are kept apart: nothing to capture yet is a state error, an
    // unknown suffix or a null path is an invalid argument, and a folder that can't be written is
    // a file error.
    void captureRefusesBadRequests()
    {
        const int idle = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard idleGuard(idle);
        QCOMPARE(ZKPlayCapturePicture(idle, path("none.jpg").toUtf8().constData()), ZKPLAY_E_STATE);
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        QCOMPARE(ZKPlayCapturePicture(live, path("shot.gif").toUtf8().constData()), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayCapturePicture(live, nullptr), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayCapturePicture(live, "/nonexistent-folder/x/shot.jpg"), ZKPLAY_E_FILE);
        ZKPlayDestroyPlayInstance(live);
        ZKPlayDestroyPlayInstance(idle);
    }

    void localRecordingPlaysBackWithItsTimes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("mpeg4");
        QTest::newRow("own format") << "rec.rf" << ZKPLAY_RECORD_OWN << false;
        QTest::newRow("avi") << "rec.avi" << ZKPLAY_RECORD_AVI << false;
        QTest::newRow("mp4") << "rec.mp4" << ZKPLAY_RECORD_MP4 << false;
        // Here the container must be worked out from the .mp4 suffix instead of being named by the
        // caller.
        QTest::newRow("mp4 by name") << "byname.mp4" << ZKPLAY_RECORD_BY_NAME << false;
        QTest::newRow("mpeg-4 video in own format") << "m4v.rf" << ZKPLAY_RECORD_OWN << true;
        QTest::newRow("mpeg-4 video in mp4") << "m4v.mp4" << ZKPLAY_RECORD_MP4 << true;
        QTest::newRow("mpeg-4 video in avi") << "m4v.avi" << ZKPLAY_RECORD_AVI << true;
    }

    void localRecordingPlaysBackWithItsTimes()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(bool, mpeg4);
        if (mpeg4 && m_mpeg4Stream.empty())
            m_mpeg4Stream = makeStream(352, 288, 76, kBaseUs, Codec::Mpeg4);
        // A picture is requested with the recording, so every row also checks that one of the
        // stream's size is written beside it.
        const QString picture = path(name + ".jpg");
        const Recorded r = recordStream(mpeg4 ? m_mpeg4Stream : m_stream, path(name), kind, picture);
        QCOMPARE(r.result, 0);
        QCOMPARE(r.start, uint64_t(kBaseUs));
        QCOMPARE(r.end, uint64_t(kBaseUs + 75 * 40000));
        QVERIFY(QImage(picture).size() == QSize(352, 288));

        FilePlayer player;
        QCOMPARE(player.open(path(name)), 0);
        uint64_t start = 0, end = 0;
        QCOMPARE(ZKPlayGetPlayFileTimeRange(player.instance, &start, &end), 0);
        QCOMPARE(start, r.start);
        // The start must match exactly, but the end may be off by one frame interval of 40 ms,
        // since containers differ in how they store the last frame's time.
        QVERIFY2(std::llabs(int64_t(end) - int64_t(r.end)) <= 40000,
                 qPrintable(QString("%1 vs %2").arg(end).arg(r.end)));

        // Seek into the second GOP and play to the end.
        const uint64_t target = r.start + 2400000;
        QCOMPARE(ZKPlaySetCurPlayedTime(player.instance, target), 0);
        // The position must report the target at once, before playback has started or a picture
        // has been decoded.
        QCOMPARE(ZKPlayGetCurPlayedTime(player.instance), target);
        // The time of the first picture, read as it is shown: later reads race with playing.
        std::atomic<uint64_t> firstShown{0};
        player.sink.setOnPicture([&](const ZKPlayFrameSink::Picture &) {
            uint64_t none = 0;
            // Stores a value only while firstShown is still 0, so later pictures leave the first
            // time untouched.
            firstShown.compare_exchange_strong(none, ZKPlayGetCurPlayedTime(player.instance));
        });
        QCOMPARE(ZKPlayStartPlay(player.instance), 0);
        QVERIFY(waitFor([&] { return firstShown.load() != 0; }));
        const uint64_t first = firstShown;
        // Allows the target frame itself or the one after it: 80,000 us is two frame intervals. A
        // start at key frame 50 would give 2.0 s and fail the lower bound.
        QVERIFY2(first >= target && first < target + 80000, qPrintable(QString::number(int64_t(first - target))));
        // The speed is raised in mid-playback, only after the first picture was checked at normal
        // speed; the remaining pictures must all still arrive.
        QCOMPARE(ZKPlaySetPlayMode(player.instance, ZKPLAY_MODE_FAST_32, 0), 0);
        QVERIFY(waitFor([&] { return player.messages.count(ZKPLAY_MSG_END) == 1; }));
        QCOMPARE(ZKPlayGetCurPlayedTime(player.instance), r.end);
        // 2.4 s to 3.0 s: 16 pictures.
        QCOMPARE(player.sink.count(), quint64(16));
        QCOMPARE(player.sink.latest().image.size(), QSize(352, 288));
    }

    // A picture decoded before a seek and still waiting for its turn is dropped, so the
    // played time never falls back to where the file was before.
    void seeksWhilePlayingNeverShowTheOldPosition()
    {
        QVERIFY(recordStream(m_stream, path("seek.rf"), ZKPLAY_RECORD_OWN).result == 0);
        FilePlayer player;
        QCOMPARE(player.open(path("seek.rf")), 0);
        QCOMPARE(ZKPlayStartPlay(player.instance), 0);
        // Waits until playback is really running, so that decoded pictures may be in the pipeline
        // when the first seek comes.
        QVERIFY(waitFor([&] { return player.sink.count() >= 2; }));
        for (int i = 0; i < 12; ++i) {
            // Jumps between 2.0 s and 0.4 s so that the old position always falls outside the
            // allowed window. After a forward seek an old time near 0.5 s is below the target;
            // after a backward seek an old time near 2.1 s is above 0.4 + 0.6 s plus the 0.12 s
            // watched.
            const uint64_t target = kBaseUs + (i % 2 ? 400000 : 2000000);
            QCOMPARE(ZKPlaySetCurPlayedTime(player.instance, target), 0);
            QElapsedTimer t;
            t.start();
            // Samples the position about every 2 ms for 120 ms, as a stale picture would disturb
            // it only briefly.
            while (t.elapsed() < 120) {
                const uint64_t now = ZKPlayGetCurPlayedTime(player.instance);
                // Read after the position: the player has run at most this long since the seek,
                // however late this thread was scheduled.
                const uint64_t sinceSeekUs = uint64_t(t.elapsed()) * 1000;
                QVERIFY2(now >= target && now < target + 600000 + sinceSeekUs,
                         qPrintable(QStringLiteral("seek %1: %2").arg(i).arg(int64_t(now - target))));
                QThread::msleep(2);
            }
        }
    }

    void seekFromTheStartCountsFromTheFirstFrame()
    {
        QVERIFY(recordStream(m_stream, path("ex.rf"), ZKPLAY_RECORD_OWN).result == 0);
        FilePlayer player;
        QCOMPARE(player.open(path("ex.rf")), 0);
        // This variant takes an offset from the file's first frame, while ZKPlaySetCurPlayedTime
        // takes a time on the recording's own clock. Hence 1,000,000 here must read back as
        // kBaseUs + 1,000,000.
        QCOMPARE(ZKPlaySetCurPlayedTimeEX(player.instance, 1000000), 0);
        QCOMPARE(ZKPlayGetCurPlayedTime(player.instance), uint64_t(kBaseUs + 1000000));
        QCOMPARE(ZKPlaySetCurPlayedTime(player.instance, 1), 0); // before the start: clamped
        QCOMPARE(ZKPlayGetCurPlayedTime(player.instance), uint64_t(kBaseUs));
    }

    void switchingStartsTheNextFileAtAKeyFrame()
    {
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        const QByteArray a = path("part1.rf").toUtf8(), b = path("part2.mp4").toUtf8();
        // There is no recording to switch away from yet, so this is a state error. The second
        // start below is refused for the opposite reason: one is already running.
        QCOMPARE(ZKPlaySwitchRecordFile(live, b.constData(), 0, 0), ZKPLAY_E_STATE);
        QCOMPARE(ZKPlayStartlocalrecord(live, a.constData(), ZKPLAY_RECORD_OWN, 0), 0);
        QCOMPARE(ZKPlayStartlocalrecord(live, a.constData(), ZKPLAY_RECORD_OWN, 0), ZKPLAY_E_STATE);
        for (size_t i = 0; i < 30; ++i)
            feed(live, m_stream[i]);
        // Frames 0 to 29 must have reached the recorder before the switch is requested, so that
        // the switch falls in the middle of a group of pictures.
        QVERIFY(waitFor([&] { return stats(live).queuedFrames == 0; }));
        QCOMPARE(ZKPlaySwitchRecordFile(live, b.constData(), ZKPLAY_RECORD_BY_NAME, 0), 0);
        // Frames 30 to 49 follow the switch request but still belong to the first file, because a
        // file that began with them could not be decoded. Frame 50 is the next key frame and opens
        // the second file.
        for (size_t i = 30; i < m_stream.size(); ++i)
            feed(live, m_stream[i]);
        QVERIFY(waitFor([&] { return stats(live).queuedFrames == 0; }));
        uint64_t s = 0, e = 0;
        QCOMPARE(ZKPlayStoplocalrecord(live, &s, &e), 0);
        // The second file starts at the key frame of second 2.
        QCOMPARE(s, uint64_t(kBaseUs + 2000000));
        QCOMPARE(e, uint64_t(kBaseUs + 75 * 40000));
        ZKPlayDestroyPlayInstance(live);
        for (const QString &name : {QStringLiteral("part1.rf"), QStringLiteral("part2.mp4")}) {
            FilePlayer p;
            QCOMPARE(p.open(path(name)), 0);
            uint64_t fs = 0, fe = 0;
            ZKPlayGetPlayFileTimeRange(p.instance, &fs, &fe);
            if (name == "part1.rf")
                QCOMPARE(fe, uint64_t(kBaseUs + 2000000 - 40000));
            else
                QCOMPARE(fs, uint64_t(kBaseUs + 2000000));
        }
    }

    void stoppingARecordWithoutAKeyFrameFails()
    {
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        // Null output pointers are accepted, and without a recording the answer is a state error.
        QCOMPARE(ZKPlayStoplocalrecord(live, nullptr, nullptr), ZKPLAY_E_STATE);
        QCOMPARE(ZKPlayStartlocalrecord(live, path("empty.mp4").toUtf8().constData(), ZKPLAY_RECORD_MP4, 0), 0);
        feed(live, m_stream[1]); // not a key frame
        QVERIFY(waitFor([&] { return stats(live).framesReceived == 1 && stats(live).queuedFrames == 0; }));
        // Seeded with 7 so that the zeros expected below prove that the failing stop cleared them.
        uint64_t s = 7, e = 7;
        QCOMPARE(ZKPlayStoplocalrecord(live, &s, &e), ZKPLAY_E_STATE);
        QCOMPARE(s, uint64_t(0));
        QCOMPARE(e, uint64_t(0));
        // The failed stop has still ended the recording: these new starts are judged by their own
        // path and kind instead of being refused because one is running.
        QCOMPARE(ZKPlayStartlocalrecord(live, "/nonexistent-folder/a.rf", ZKPLAY_RECORD_OWN, 0), ZKPLAY_E_FILE);
        QCOMPARE(ZKPlayStartlocalrecord(live, path("k.rf").toUtf8().constData(), 3, 0), ZKPLAY_E_INVALIDARG);
        ZKPlayDestroyPlayInstance(live);
    }

    // A disk that refuses the record file or its picture (/dev/full, which refuses root too)
    // ends the file: the instance says so once with the system's reason, writes nothing more
    // into it, and its stop fails with that reason and no span, as nothing of it plays. A refused
    // picture leaves no picture behind, and the video written until then stays.
    void aRecordFileTheDiskRefusesIsToldAndEnded_data()
    {
        QTest::addColumn<bool>("pictureRefused");
        QTest::addColumn<int>("kind");
        QTest::newRow("record file, own format") << false << int(ZKPLAY_RECORD_OWN);
        QTest::newRow("record file, MP4") << false << int(ZKPLAY_RECORD_MP4);
        QTest::newRow("picture of the file") << true << int(ZKPLAY_RECORD_OWN);
    }

    void aRecordFileTheDiskRefusesIsToldAndEnded()
    {
        QFETCH(bool, pictureRefused);
        QFETCH(int, kind);
        if (!QFileInfo(QStringLiteral("/dev/full")).exists())
            QSKIP("this system has no /dev/full");
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString video = path(tag + QStringLiteral(".rec")), picture = path(tag + QStringLiteral(".png"));
        // The library opens an ordinary name in the test folder, but the link leads to a device
        // that answers writes with ENOSPC. Either the video or the picture is redirected; the
        // other one is written normally.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), pictureRefused ? picture : video));

        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        // The callback is a C function pointer, so its lambda can't capture and needs a static
        // counter. A static also survives from one data row to the next, which is why it is reset
        // before use.
        static std::atomic<int> recordErrors;
        recordErrors = 0;
        ZKPlaySetCallbackMessageEx(live, [](int code, void *) {
            if (code == ZKPLAY_MSG_RECORD_ERROR)
                ++recordErrors;
            return 0;
        }, nullptr);
        const QByteArray videoPath = video.toUtf8(), picturePath = picture.toUtf8();
        ZKPlayLocalRecord record{};
        record.path = videoPath.constData();
        record.picturePath = picturePath.constData();
        record.kind = uint32_t(kind);
        // The start itself succeeds in every row; the refusal has to surface later, through the
        // message and ZKPlayGetRecordError.
        QCOMPARE(ZKPlayStartlocalrecordFile(live, &record), 0);
        QCOMPARE(QString::fromUtf8(ZKPlayGetRecordError(live, nullptr)), QString());
        for (const Bytes &frame : m_stream)
            feed(live, frame);
        // Waiting for an empty queue as well gives a repeated error message the chance to arrive
        // before the count is compared with exactly one.
        QVERIFY(waitFor([&] { return stats(live).queuedFrames == 0 && recordErrors > 0; }));
        QCOMPARE(recordErrors.load(), 1);
        int systemError = 0;
        const QString why = QString::fromUtf8(ZKPlayGetRecordError(live, &systemError));
        // The system's error number is passed on unchanged, so a caller can tell a full disk from
        // other failures without parsing the text.
        QCOMPARE(systemError, ENOSPC);
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QVERIFY2(why.contains(noSpace), qPrintable(why));
        uint64_t s = 7, e = 7;
        // The stop reports the earlier write failure even though it was already announced by
        // message. The span tells the cases apart: zeros if the video was refused, a real span if
        // just the picture was.
        QCOMPARE(ZKPlayStoplocalrecord(live, &s, &e), ZKPLAY_E_FILE);
        QVERIFY2(QString::fromUtf8(ZKPlayGetLastError(live)).contains(noSpace), ZKPlayGetLastError(live));
        if (pictureRefused) {
            // The video itself was written well: it plays, and stays.
            QCOMPARE(s, uint64_t(kBaseUs));
            QVERIFY(e >= s);
        } else {
            QCOMPARE(s, uint64_t(0));
            QCOMPARE(e, uint64_t(0));
        }
        // The stop clears the record error, while the reason remains available through
        // ZKPlayGetLastError.
        QCOMPARE(QString::fromUtf8(ZKPlayGetRecordError(live, nullptr)), QString());
        if (pictureRefused)
            QVERIFY(!QFileInfo(picture).isSymLink() && !QFileInfo::exists(picture));
        ZKPlayDestroyPlayInstance(live);
    }

    // A disk that really fills while the file grows, in every record type: the instance says so
    // once with the system's reason, takes nothing more into the file, and its stop fails with
    // that reason. What the file took is closed so that it plays: the stop gives its span, and the
    // file player finds the same.
    void aRecordFileThatFillsTheDiskIsToldAndEnded_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("own format") << int(ZKPLAY_RECORD_OWN);
        QTest::newRow("AVI") << int(ZKPLAY_RECORD_AVI);
        QTest::newRow("MP4") << int(ZKPLAY_RECORD_MP4);
    }

    void aRecordFileThatFillsTheDiskIsToldAndEnded()
    {
        QFETCH(int, kind);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Declared after the folder, so it is destroyed first, while the folder it is mounted on
        // still exists. At 96 KB it fills after a few rounds of the stream at most.
        SmallDisk disk(folder.path(), "96k");
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here (%1); aRecordFileTheDiskRefusesIsToldAndEnded "
                                            "covers a refused write with /dev/full").arg(disk.error())));
        const QByteArray video = QFile::encodeName(folder.filePath(QStringLiteral("fills.rec")));
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        static std::atomic<int> recordErrors;
        recordErrors = 0;
        ZKPlaySetCallbackMessageEx(live, [](int code, void *) {
            if (code == ZKPLAY_MSG_RECORD_ERROR)
                ++recordErrors;
            return 0;
        }, nullptr);
        ZKPlayLocalRecord record{};
        record.path = video.constData();
        record.kind = uint32_t(kind);
        QCOMPARE(ZKPlayStartlocalrecordFile(live, &record), 0);
        // The stream again and again on one time line, until the disk is full and one more.
        const int64_t span = int64_t(m_stream.size()) * 40000;
        // The limit of 40 rounds keeps the test finite if no error is ever reported. The error is
        // looked at between rounds, so the round in which the disk fills is still fed to its end.
        for (int round = 0; round < 40 && recordErrors == 0; ++round) {
            for (size_t i = 0; i < m_stream.size(); ++i) {
                // Restamping changes the frame in place, so it works on a copy; m_stream is shared
                // with the other tests.
                Bytes frame = m_stream[i];
                QVERIFY(orvadex::media::restampFrame(frame, kBaseUs + round * span + int64_t(i) * 40000,
                                                     uint32_t(round * m_stream.size() + i)));
                // The same frame is offered again until it is taken, so a full buffer slows the
                // feeding down instead of leaving holes in the time line.
                while (feed(live, frame) == ZKPLAY_E_OUTOFMEMORY)
                    QThread::msleep(5);
            }
            // Empties the queue before the loop condition is checked again, so an error caused by
            // this round is seen before another begins.
            QVERIFY(waitFor([&] { return stats(live).queuedFrames == 0; }));
        }
        QVERIFY(waitFor([&] { return recordErrors > 0; }));
        const qint64 size = QFileInfo(QFile::decodeName(video)).size();
        QVERIFY(size > 0);
        int systemError = 0;
        const QString why = QString::fromUtf8(ZKPlayGetRecordError(live, &systemError));
        QCOMPARE(systemError, ENOSPC);
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QVERIFY2(why.contains(noSpace), qPrintable(why));
        // Nothing more goes into the file, and the error is told once.
        for (size_t i = 0; i < m_stream.size(); ++i) {
            Bytes frame = m_stream[i];
            // Rounds 0 to 39 end before 40 * span, so a start at 41 * span is later than
            // everything fed before. These frames can't be turned away for going back in time;
            // they must be ignored because the recording has ended.
            QVERIFY(orvadex::media::restampFrame(frame, kBaseUs + 41 * span + int64_t(i) * 40000, uint32_t(i)));
            feed(live, frame);
        }
        QVERIFY(waitFor([&] { return stats(live).queuedFrames == 0; }));
        // An unchanged size shows that neither the frames nor a late write went into the file
        // after the error.
        QCOMPARE(QFileInfo(QFile::decodeName(video)).size(), size);
        QCOMPARE(recordErrors.load(), 1);
        uint64_t s = 0, e = 0;
        // Unlike a file that was refused from the start, this one holds playable video, so the
        // stop fails and still reports a span.
        QCOMPARE(ZKPlayStoplocalrecord(live, &s, &e), ZKPLAY_E_FILE);
        QVERIFY2(QString::fromUtf8(ZKPlayGetLastError(live)).contains(noSpace), ZKPlayGetLastError(live));
        QCOMPARE(s, uint64_t(kBaseUs));
        QVERIFY(e > s);
        const int file = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        InstanceGuard fileGuard(file);
        QCOMPARE(ZKPlayOpenPlayFile(file, video.constData()), 0);
        uint64_t fileStart = 0, fileEnd = 0;
        QCOMPARE(ZKPlayGetPlayFileTimeRange(file, &fileStart, &fileEnd), 0);
        QCOMPARE(fileStart, s);
        // Here the end must match exactly: the stop may report only what really reached the disk
        // and can be read back.
        QCOMPARE(fileEnd, e);
        ZKPlayDestroyPlayInstance(file);
        ZKPlayDestroyPlayInstance(live);
    }

    void filesThatAreNotVideoAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << "notes.mp4" << QByteArray("just some words\n");
        QTest::newRow("empty") << "empty.avi" << QByteArray();
        // The explicit length of 16 is needed because the data contains zero bytes; without it
        // QByteArray would stop at the first one.
        QTest::newRow("own header only") << "hdr.rf" << QByteArray("OVRF\x01\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
        // 4096 bytes of one repeated value, so there is no header to recognise.
        QTest::newRow("random") << "noise.rf" << QByteArray(4096, '\x17');
        // A marker, not content: the test writes no file for this row, so opening meets a path
        // that doesn't exist.
        QTest::newRow("missing") << "missing.mp4" << QByteArray("<missing>");
    }

    void filesThatAreNotVideoAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // The QFile lives in this block alone, so it is closed and its data written out before the
        // library opens the path.
        if (content != "<missing>") {
            QFile f(path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const int file = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        InstanceGuard fileGuard(file);
        QCOMPARE(ZKPlayOpenPlayFile(file, path(name).toUtf8().constData()), ZKPLAY_E_FILE);
        QVERIFY(!QString(ZKPlayGetLastError(file)).isEmpty());
        // A refused open leaves the instance usable but empty, so starting or asking for a time
        // range is a state error and not a handle error.
        QCOMPARE(ZKPlayStartPlay(file), ZKPLAY_E_STATE);
        uint64_t s, e;
        QCOMPARE(ZKPlayGetPlayFileTimeRange(file, &s, &e), ZKPLAY_E_STATE);
        ZKPlayDestroyPlayInstance(file);
    }

    void truncatedMp4IsRefusedOrPlaysWhatItHas()
    {
        QVERIFY(recordStream(m_stream, path("whole.mp4"), ZKPLAY_RECORD_MP4).result == 0);
        QFile::copy(path("whole.mp4"), path("cut.mp4"));
        QFile cut(path("cut.mp4"));
        // Half of the file is cut away, which may take the index needed for opening with it. Both
        // outcomes are accepted, but a file that opens must reach its end message and not hang.
        QVERIFY(cut.resize(cut.size() / 2));
        FilePlayer player;
        const int rc = player.open(path("cut.mp4"));
        if (rc == 0) {
            ZKPlayStartPlay(player.instance);
            QVERIFY(waitFor([&] { return player.messages.count(ZKPLAY_MSG_END) == 1; }));
        } else {
            QCOMPARE(rc, ZKPLAY_E_FILE);
        }
    }

    void aFileListPlaysAsOneTimeLine()
    {
        const auto later = makeStream(352, 288, 25, kBaseUs + 10000000);
        QVERIFY(recordStream(m_stream, path("l1.rf"), ZKPLAY_RECORD_OWN).result == 0);
        QVERIFY(recordStream(later, path("l2.mp4"), ZKPLAY_RECORD_MP4).result == 0);
        // The later file is listed first on purpose: the range must still begin with the earlier
        // one, so the order of the list does not decide the time line.
        const QByteArray a = path("l2.mp4").toUtf8(), b = path("l1.rf").toUtf8();
        const char *list[] = {a.constData(), b.constData()};
        const int file = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        InstanceGuard fileGuard(file);
        QCOMPARE(ZKPlayOpenPlayFileListEx(file, list, 0), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayOpenPlayFileListEx(file, list, 2), 0);
        uint64_t s = 0, e = 0;
        QCOMPARE(ZKPlayGetPlayFileTimeRange(file, &s, &e), 0);
        QCOMPARE(s, uint64_t(kBaseUs));
        // The later file starts at 10 s and has 25 frames, so it ends at 10,000,000 + 24 * 40,000
        // = 10,960,000 us after kBaseUs. The gap from 3 s to 10 s stays part of the range.
        QCOMPARE(e, uint64_t(kBaseUs + 10000000 + 24 * 40000));
        FilePlayer player(file);
        QVERIFY(player.playToEnd());
        QCOMPARE(player.sink.count(), quint64(76 + 25));
        // Closing releases the list but not the instance, which is still destroyed separately.
        QCOMPARE(ZKPlayClosePlayFile(file), 0);
        ZKPlayDestroyPlayInstance(file);
    }

    // Two files whose own times overlap, as the two passes of an hour the clock repeated: each is
    // moved onto the list's time line and plays, seeks and reports its times there, in that order.
    void aShiftedListPlaysEachFileAtItsPlaceOnTheTimeLine()
    {
        constexpr int64_t kHourUs = 3600LL * 1000000;
        // Its own times run from 1 s before kBaseUs to 40 ms before it. Shifted by an hour they
        // become 3599.00 s to 3599.96 s after kBaseUs, behind the first pass.
        const auto secondPass = makeStream(352, 288, 25, kBaseUs - 1000000); // starts before the first ends
        QVERIFY(recordStream(m_stream, path("pass1.rf"), ZKPLAY_RECORD_OWN).result == 0);
        QVERIFY(recordStream(secondPass, path("pass2.mp4"), ZKPLAY_RECORD_MP4).result == 0);
        const QByteArray a = path("pass2.mp4").toUtf8(), b = path("pass1.rf").toUtf8();
        const char *list[] = {a.constData(), b.constData()};
        // Follows the order of the list, in which the second pass comes first, so it is entry 0
        // that is moved.
        const int64_t shifts[] = {kHourUs, 0};
        const int file = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        InstanceGuard fileGuard(file);
        QCOMPARE(ZKPlayOpenPlayFileListShifted(file, list, nullptr, 2), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayOpenPlayFileListShifted(file, list, shifts, 0), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayOpenPlayFileListShifted(file, list, shifts, 2), 0);
        uint64_t s = 0, e = 0;
        QCOMPARE(ZKPlayGetPlayFileTimeRange(file, &s, &e), 0);
        QCOMPARE(s, uint64_t(kBaseUs));
        QCOMPARE(e, uint64_t(kBaseUs - 1000000 + kHourUs + 24 * 40000));
        // A seek into the second pass lands there, not in the first file at the same wall time.
        const uint64_t intoSecond = uint64_t(kBaseUs - 1000000 + kHourUs + 400000);
        QCOMPARE(ZKPlaySetCurPlayedTime(file, intoSecond), 0);
        QCOMPARE(ZKPlayGetCurPlayedTime(file), intoSecond);
        // Goes back to the beginning, as playback starts from the last position sought and the
        // picture count below needs both files whole.
        QCOMPARE(ZKPlaySetCurPlayedTime(file, uint64_t(kBaseUs)), 0);
        FilePlayer player(file);
        QVERIFY(player.playToEnd());
        // The first pass whole, then the second: the time line ends in the second file.
        QCOMPARE(player.sink.count(), quint64(76 + 25));
        // The position at the end equals the list's end, so it is reported on the shifted time
        // line and not in the second file's own times.
        QCOMPARE(ZKPlayGetCurPlayedTime(file), e);
        QCOMPARE(ZKPlayClosePlayFile(file), 0);
        ZKPlayDestroyPlayInstance(file);
    }

    // A clip taken while a moved file plays keeps that recording's own times.
    void aClipOfAShiftedListKeepsTheRecordingsOwnTimes()
    {
        constexpr int64_t kHourUs = 3600LL * 1000000;
        // Reuses the files of the previous test if they exist and records them otherwise, so this
        // test can also run alone.
        if (!QFile::exists(path("pass1.rf")))
            QVERIFY(recordStream(m_stream, path("pass1.rf"), ZKPLAY_RECORD_OWN).result == 0);
        if (!QFile::exists(path("pass2.mp4")))
            QVERIFY(recordStream(makeStream(352, 288, 25, kBaseUs - 1000000), path("pass2.mp4"), ZKPLAY_RECORD_MP4).result == 0);
        const Recorded clip = clipOfTwoPasses(path("pass1.rf"), path("pass2.mp4"),
                                              uint64_t(kBaseUs - 1000000 + kHourUs), path("clip-of-pass2.rf"));
        QCOMPARE(clip.result, 0);
        // The clip was requested at 3599 s on the list's time line, and the hour is taken off
        // again: 3599 - 3600 gives 1 s before kBaseUs, the time the recording itself carries.
        QCOMPARE(clip.start, uint64_t(kBaseUs - 1000000));
        QCOMPARE(clip.end, uint64_t(kBaseUs - 1000000 + 24 * 40000));
        FilePlayer p;
        QCOMPARE(p.open(path("clip-of-pass2.rf")), 0);
        uint64_t fs = 0, fe = 0;
        ZKPlayGetPlayFileTimeRange(p.instance, &fs, &fe);
        QCOMPARE(fs, uint64_t(kBaseUs - 1000000));
        QCOMPARE(fe, uint64_t(kBaseUs - 1000000 + 24 * 40000));
    }

    // A clip that runs from one pass of a repeated hour into the next keeps the first file's
    // offset: its times run on instead of going back at the join.
    void aClipAcrossTwoPassesRunsOnFromTheFirstFilesTimes()
    {
        constexpr int64_t kHourUs = 3600LL * 1000000;
        const QString first = QStringLiteral("join1.rf"), second = QStringLiteral("join2.rf");
        QVERIFY(recordStream(m_stream, path(first), ZKPLAY_RECORD_OWN).result == 0);
        QVERIFY(recordStream(makeStream(352, 288, 25, kBaseUs - 1000000), path(second), ZKPLAY_RECORD_OWN).result == 0);
        // Starts at 2.0 s, which is key frame 50 of the first file, so the clip can begin exactly
        // there.
        const Recorded clip = clipOfTwoPasses(path(first), path(second), uint64_t(kBaseUs + 2000000), path("clip-across.rf"));
        // The first file's shift is 0 and is kept for the whole clip, so the second file's frames
        // stay at their shifted times and end at 3599.96 s. With their own times they would fall
        // before the clip's start.
        const uint64_t end = uint64_t(kBaseUs - 1000000 + kHourUs + 24 * 40000);
        QCOMPARE(clip.result, 0);
        QCOMPARE(clip.start, uint64_t(kBaseUs + 2000000));
        QCOMPARE(clip.end, end);
        // Reads the index directly, because the file player's time range would not reveal a step
        // back in the middle.
        orvadex::media::RecordFileReader reader;
        QVERIFY(reader.open(path("clip-across.rf").toStdString()));
        // Frames 50 to 75 of the first file are 26, and the second adds 25, which makes 51.
        QCOMPARE(reader.index().size(), size_t(76 - 50 + 25));
        for (size_t i = 1; i < reader.index().size(); ++i)
            QVERIFY2(reader.index()[i].header.timestampUs > reader.index()[i - 1].header.timestampUs, qPrintable(QString::number(i)));
        QCOMPARE(uint64_t(reader.index().back().header.timestampUs), end);
    }

    // The recording worker's files take nothing after the device's clock was set or its day
    // changed: the worker, told, ends the file there and starts the next. Other recordings (a
    // manual one) run on.
    void aFileHeldAtDayChangeEndsBeforeTheChange_data()
    {
        constexpr qint64 kHourUs = 3600LL * 1000000;
        // Qt counts in milliseconds, so the value is multiplied by 1000 to reach the stream's
        // microseconds.
        const int64_t midnight = QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
        QTest::addColumn<qint64>("firstUs");
        QTest::addColumn<qint64>("stepUs"); // from frame 40 on the times move by this
        QTest::addColumn<bool>("held");
        QTest::addColumn<qint64>("endUs");
        // The casts give each value exactly the column's type, which QTest requires; int64_t may
        // be a different type from qint64. Frame 39 is the last one before the jump, at 39 *
        // 40,000 = 1,560,000 us.
        QTest::newRow("clock set forward") << qint64(kBaseUs) << kHourUs << true << qint64(kBaseUs + 39 * 40000);
        QTest::newRow("clock set back") << qint64(kBaseUs) << -kHourUs << true << qint64(kBaseUs + 39 * 40000);
        // The stream begins 1 s before midnight and has no jump. Frame 24 lies 40 ms before
        // midnight and is the last one kept; frame 25 falls exactly on midnight and already
        // belongs to the new day.
        QTest::newRow("the device's midnight") << qint64(midnight - 1000000) << qint64(0) << true << qint64(midnight - 40000);
        // Without the hold option the same jump is recorded through, so the end is the shifted
        // time of frame 75.
        QTest::newRow("clock set forward, a manual recording") << qint64(kBaseUs) << kHourUs << false
                                                                << qint64(kBaseUs + kHourUs + 75 * 40000);
    }
    void aFileHeldAtDayChangeEndsBeforeTheChange()
    {
        QFETCH(qint64, firstUs);
        QFETCH(qint64, stepUs);
        QFETCH(bool, held);
        QFETCH(qint64, endUs);
        auto frames = makeStream(352, 288, 76, firstUs);
        // A step of 0 skips the loop and leaves the generated times alone. Otherwise frames 40 to
        // 75 get their regular time plus the step, while their sequence numbers run on, so only
        // the clock appears to jump.
        for (size_t i = 40; i < frames.size() && stepUs != 0; ++i)
            QVERIFY(orvadex::media::restampFrame(frames[i], firstUs + int64_t(i) * 40000 + stepUs, uint32_t(i)));
        const QString name = QStringLiteral("held-%1.rf").arg(QTest::currentDataTag()).replace(' ', '-');
        const Recorded r = recordStream(frames, path(name), ZKPLAY_RECORD_OWN, QString(),
                                        held ? ZKPLAY_RECORD_HOLD_AT_DAY_CHANGE : 0u);
        QCOMPARE(r.result, 0);
        QCOMPARE(r.start, uint64_t(firstUs));
        // All 76 frames are fed in every row, so an earlier end shows that the recorder held the
        // file by itself and not that the stream ran out.
        QCOMPARE(r.end, uint64_t(endUs));
        FilePlayer p;
        QCOMPARE(p.open(path(name)), 0);
        uint64_t fs = 0, fe = 0;
        ZKPlayGetPlayFileTimeRange(p.instance, &fs, &fe);
        QCOMPARE(fs, uint64_t(firstUs));
        QCOMPARE(fe, uint64_t(endUs));
    }

    void conversionKeepsTheRecording_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The two rows that start from c.rf share one recording; the test creates a source file
        // only if it doesn't exist yet.
        QTest::newRow("own to mp4") << "c.rf" << "c-from-rf.mp4";
        QTest::newRow("own to avi") << "c.rf" << "c-from-rf.avi";
        QTest::newRow("mp4 to own") << "c.mp4" << "c-from-mp4.rf";
        QTest::newRow("avi to mp4") << "c.avi" << "c-from-avi.mp4";
    }

    void conversionKeepsTheRecording()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        if (!QFile::exists(path(from)))
            QVERIFY(recordStream(m_stream, path(from), ZKPLAY_RECORD_BY_NAME).result == 0);
        // Guards the list of percentages, which the converter's callback may extend from another
        // thread while the test reads it.
        struct Progress { std::mutex m; std::vector<int> values; } progress;
        const int conv = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        InstanceGuard convGuard(conv);
        QCOMPARE(ZKPlayConvertFileStart(conv, path(from).toUtf8().constData(), path(to).toUtf8().constData(),
                                        &progress, [](int percent, void *user) {
                                            auto *p = static_cast<Progress *>(user);
                                            std::lock_guard lock(p->m);
                                            p->values.push_back(percent);
                                            return 0;
                                        }), 0);
        QVERIFY(waitFor([&] {
            std::lock_guard lock(progress.m);
            // A negative value means failure and ends the wait as well, so a failed conversion
            // shows up at the comparison with 100 instead of by running into the timeout.
            return !progress.values.empty() && (progress.values.back() == 100 || progress.values.back() < 0);
        }));
        // Stopped before progress goes out of scope, because the callback holds a pointer to it.
        QCOMPARE(ZKPlayConvertFileStop(conv), 0);
        ZKPlayDestroyPlayInstance(conv);
        {
            std::lock_guard lock(progress.m);
            QCOMPARE(progress.values.back(), 100);
            // Percentages may repeat but must never go back.
            QVERIFY(std::is_sorted(progress.values.begin(), progress.values.end()));
        }
        FilePlayer player;
        QCOMPARE(player.open(path(to)), 0);
        uint64_t s = 0, e = 0;
        ZKPlayGetPlayFileTimeRange(player.instance, &s, &e);
        QCOMPARE(s, uint64_t(kBaseUs));
        QVERIFY(std::llabs(int64_t(e) - (kBaseUs + 75 * 40000)) <= 40000);
    }

    void conversionOfANonVideoFileFailsAtOnce()
    {
        QFile f(path("bogus.avi"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF nonsense");
        // The QFile stays in scope to the end of the test, so it has to be closed here for the
        // bytes to be on disk when the converter opens the path.
        f.close();
        const int conv = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        InstanceGuard convGuard(conv);
        // The error comes from the start call itself. No callback is given, so there is no other
        // way the failure could be reported.
        QCOMPARE(ZKPlayConvertFileStart(conv, path("bogus.avi").toUtf8().constData(),
                                        path("out.mp4").toUtf8().constData(), nullptr, nullptr), ZKPLAY_E_FILE);
        QCOMPARE(ZKPlayConvertFileStart(conv, nullptr, "x.mp4", nullptr, nullptr), ZKPLAY_E_INVALIDARG);
        ZKPlayDestroyPlayInstance(conv);
    }

    void pictureOfALocalFile()
    {
        QVERIFY(recordStream(m_stream, path("pic.avi"), ZKPLAY_RECORD_AVI).result == 0);
        const int tmp = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        InstanceGuard tmpGuard(tmp);
        const QByteArray src = path("pic.avi").toUtf8(), dst = path("pic.png").toUtf8();
        ZKPlayPicRequest request{src.constData(), dst.constData()};
        // Works on an instance that has opened no file, and the picture must be complete when the
        // call returns, as it is loaded right afterwards.
        QCOMPARE(ZKPlayCreatePicbylocalFile(tmp, &request), 0);
        QCOMPARE(QImage(path("pic.png")).size(), QSize(352, 288));
        ZKPlayPicRequest bad{"/nonexistent.mp4", dst.constData()};
        QCOMPARE(ZKPlayCreatePicbylocalFile(tmp, &bad), ZKPLAY_E_FILE);
        QCOMPARE(ZKPlayCreatePicbylocalFile(tmp, nullptr), ZKPLAY_E_INVALIDARG);
        ZKPlayDestroyPlayInstance(tmp);
    }

    void viewAreaZoomsIntoThePicture()
    {
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        const QImage whole = sink.latest().image;
        // Margins that leave nothing are refused; so are negative ones.
        QCOMPARE(ZKPlayAdjustViewArea(live, 200, 200, 0, 0), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayAdjustViewArea(live, -1, 0, 0, 0), ZKPLAY_E_INVALIDARG);
        // Show the top-left quarter.
        QCOMPARE(ZKPlayAdjustViewArea(live, 0, 176, 0, 144), 0);
        // Produces a new picture from the last decoded frame, so no further frame has to be fed
        // for the change to show.
        QCOMPARE(ZKPlayRePaint(live), 0);
        QVERIFY(waitFor([&] { return sink.count() >= 2; }));
        const QImage zoomed = sink.latest().image;
        QCOMPARE(zoomed.size(), QSize(352, 288)); // same size, enlarged content
        // The label box at the top-left doubles in size: a pixel inside the zoomed box at
        // twice the position matches the original.
        int same = 0;
        // Samples every twelfth pixel of the quarter, 15 columns by 12 rows, 180 points in all.
        // More than 150 must agree, which leaves room for points on sharp edges that scaling
        // blurs.
        for (int y = 0; y < 144; y += 12)
            for (int x = 0; x < 176; x += 12) {
                const QRgb a = whole.pixel(x, y), b = zoomed.pixel(2 * x + 1, 2 * y + 1);
                same += std::abs(qGray(a) - qGray(b)) < 40;
            }
        QVERIFY2(same > 150, qPrintable(QString::number(same)));
        ZKPlayPosImage pos{352, 0, 0, 288, 0};
        QCOMPARE(ZKPlayGetPosImage(live, 176, 144, &pos), 0);
        // The middle of the view, (176, 144), lies in the middle of the visible quarter, so it
        // maps to (88, 72) in the full picture. With the margins removed it maps to 176 again.
        QCOMPARE(pos.pictureX, 88);
        QCOMPARE(pos.pictureY, 72);
        QCOMPARE(ZKPlayAdjustViewArea(live, 0, 0, 0, 0), 0);
        QCOMPARE(ZKPlayGetPosImage(live, 176, 144, &pos), 0);
        QCOMPARE(pos.pictureX, 176);
        ZKPlayDestroyPlayInstance(live);
    }

    void osdTextIsBurntIn()
    {
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        const ZKPlayOsdText text = greenLetterAt100();
        QCOMPARE(ZKPlaySetOsdString(live, 0, &text), 0);
        // Slot 16 is out of range, while slot 0 above is accepted.
        QCOMPARE(ZKPlaySetOsdString(live, 16, &text), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlaySetOsdString(live, 0, nullptr), ZKPLAY_E_INVALIDARG);
        ZKPlayRePaint(live);
        QVERIFY(waitFor([&] { return sink.count() >= 2; }));
        // "H": its left column is set, the gap in the middle of its top row is not.
        QCOMPARE(sink.latest().image.pixel(100, 100), qRgb(0, 255, 0));
        QVERIFY(sink.latest().image.pixel(102, 100) != qRgb(0, 255, 0));
        QCOMPARE(ZKPlayRemoveOsdstring(live, 0), 0);
        // The slot is already empty, so removing it a second time is refused rather than ignored.
        QCOMPARE(ZKPlayRemoveOsdstring(live, 0), ZKPLAY_E_INVALIDARG);
        ZKPlayRePaint(live);
        QVERIFY(waitFor([&] { return sink.count() >= 3; }));
        QVERIFY(sink.latest().image.pixel(100, 100) != qRgb(0, 255, 0));
        ZKPlayDestroyPlayInstance(live);
    }

    void drawCallbackPaintsOverEachPicture()
    {
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        struct Seen { std::atomic<int> calls{0}; QSize size; } seen;
        QCOMPARE(ZKPlayRegisterDrawFun_s(live, [](void *painter, int w, int h, void *user, int, int) {
                     auto *s = static_cast<Seen *>(user);
                     // The size is written before the atomic counter is raised, so a thread that
                     // sees the new count also sees the size that belongs to it.
                     s->size = QSize(w, h);
                     ++s->calls;
                     static_cast<QPainter *>(painter)->fillRect(0, 0, 10, 10, Qt::red);
                 }, &seen, 1), 0);
        QCOMPARE(ZKPlayRePaint(live), 0);
        QVERIFY(waitFor([&] { return seen.calls.load() >= 1; }));
        QCOMPARE(seen.size, QSize(352, 288));
        QCOMPARE(sink.latest().image.pixel(5, 5), qRgb(255, 0, 0));
        // A null function removes the callback; the repaint below must then leave the count
        // unchanged.
        QCOMPARE(ZKPlayRegisterDrawFun_s(live, nullptr, nullptr, 1), 0);
        const int calls = seen.calls;
        ZKPlayRePaint(live);
        QCOMPARE(seen.calls.load(), calls);
        ZKPlayDestroyPlayInstance(live);
    }

    void unconvertedPicturesAreAnnouncedAndCounted()
    {
        DeferredReceiver receiver;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlaySetCushionRange(live, 0, 0);
        const auto cbs = receiver.callbacks();
        QCOMPARE(ZKPlayImageCallback(live, &cbs, 1), 0);
        ZKPlayStartPlay(live);
        for (int i = 0; i < 5; ++i)
            feed(live, m_stream[size_t(i)]);
        QVERIFY(waitFor([&] { return receiver.announced >= 1 && stats(live).queuedFrames == 0; }));
        QVERIFY(settles([&] { return stats(live).framesShown; }));
        // A picture counts as shown once it has been announced through its token, even though the
        // library converted nothing.
        QCOMPARE(stats(live).framesShown, uint64_t(receiver.announced.load()));
        // The receiver converts the announced picture itself.
        QImage image(352, 288, QImage::Format_RGB32);
        // The library keeps the last decoded picture, so it can still be converted after the
        // announcement.
        QCOMPARE(ZKPlayConvertPicture(live, image.bits(), int(image.bytesPerLine()), 352, 288), 0);

        // Neither pixels nor a token, or a refusal: the picture is dropped, not shown.
        const auto before = stats(live);
        // Causes one drop for the missing token, then one for the refusal. The token is restored
        // in between so that the second drop has a single cause, and together they make the + 2
        // below.
        receiver.withToken = false;
        QCOMPARE(ZKPlayRePaint(live), 0);
        receiver.withToken = true;
        receiver.takes = false;
        QCOMPARE(ZKPlayRePaint(live), 0);
        // Read without waiting, so a repaint must have settled its counters by the time it
        // returns.
        QCOMPARE(stats(live).framesShown, before.framesShown);
        QCOMPARE(stats(live).framesDropped, before.framesDropped + 2);
        receiver.takes = true;
        QCOMPARE(ZKPlayRePaint(live), 0);
        QCOMPARE(stats(live).framesShown, before.framesShown + 1);
    }

    void convertedPictureStaysInItsRectangle_data()
    {
        QTest::addColumn<QSize>("size");
        // The QRect is just a carrier for four numbers: its width and height hold the right and
        // bottom margins. A default QRect gives zeros, which means the whole picture.
        QTest::addColumn<QRect>("view"); // margins: left, top, right, bottom
        QTest::newRow("own size") << QSize(352, 288) << QRect();
        QTest::newRow("one large pane, width no multiple of 8") << QSize(1276, 956) << QRect();
        QTest::newRow("reduced") << QSize(318, 238) << QRect();
        // A right margin of 6 leaves 352 - 6 = 346 columns, so the target has exactly the size of
        // the visible part.
        QTest::newRow("zoomed, unscaled at 346 wide") << QSize(346, 288) << QRect(0, 0, 6, 0);
        // The margins leave 176x144 visible, which is enlarged almost four times in each
        // direction.
        QTest::newRow("zoomed and enlarged") << QSize(700, 574) << QRect(88, 72, 88, 72);
    }

    void convertedPictureStaysInItsRectangle()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, view);
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        QCOMPARE(ZKPlayAdjustViewArea(live, view.x(), view.width(), view.y(), view.height()), 0);
        // The offset and the spare columns make a row longer than the picture and start it away
        // from the buffer's beginning. A conversion that ignores the stride, or rounds the width
        // up, then hits marker bytes.
        Canvas canvas(size, QPoint(5, 3), 7);
        QCOMPARE(ZKPlayConvertPicture(live, canvas.origin(), canvas.stride, size.width(), size.height()), 0);
        QCOMPARE(canvas.touchedOutside(), 0);
        // The same pixels as converted into a picture of its own.
        QImage own(size, QImage::Format_RGB32);
        // Converts again with a stride that belongs to the image itself, so the comparison shows
        // that the position and the stride have no influence on the pixels.
        QCOMPARE(ZKPlayConvertPicture(live, own.bits(), int(own.bytesPerLine()), size.width(), size.height()), 0);
        QCOMPARE(canvas.picture(), own);

        // At the picture's size: what a frame receiver gets.
        const quint64 seen = sink.count();
        // The sink's last picture was made before the view margins changed; repainting gives it
        // one with the current margins to compare with.
        QCOMPARE(ZKPlayRePaint(live), 0);
        QVERIFY(waitFor([&] { return sink.count() > seen; }));
        Canvas full(QSize(352, 288), QPoint(1, 1), 1);
        QCOMPARE(ZKPlayConvertPicture(live, full.origin(), full.stride, 352, 288), 0);
        QCOMPARE(full.picture(), sink.latest().image);
        QCOMPARE(full.touchedOutside(), 0);
    }

    void convertedPictureCarriesOsdAndDrawing()
    {
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        const ZKPlayOsdText text = greenLetterAt100();
        QCOMPARE(ZKPlaySetOsdString(live, 0, &text), 0);
        struct Seen { std::atomic<int> calls{0}; QSize size; } seen;
        QCOMPARE(ZKPlayRegisterDrawFun_s(live, [](void *painter, int w, int h, void *user, int, int) {
                     auto *s = static_cast<Seen *>(user);
                     s->size = QSize(w, h);
                     ++s->calls;
                     auto *p = static_cast<QPainter *>(painter);
                     p->fillRect(0, 0, 10, 10, Qt::red);
                     // Drawing past the picture stays inside it.
                     p->fillRect(-50, 300, 2000, 20, Qt::blue);
                 }, &seen, 1), 0);
        Canvas canvas(QSize(352, 288), QPoint(9, 4), 12);
        QCOMPARE(ZKPlayConvertPicture(live, canvas.origin(), canvas.stride, 352, 288), 0);
        // The callback ran within the conversion: no repaint was requested, and the count is read
        // straight after the call.
        QCOMPARE(seen.calls.load(), 1);
        QCOMPARE(seen.size, QSize(352, 288));
        // At 352x288 the blue bar, at y = 300, lies wholly below the picture, so no part of it may
        // reach the spare rows.
        QCOMPARE(canvas.touchedOutside(), 0);
        const QImage picture = canvas.picture();
        QCOMPARE(picture.pixel(5, 5), qRgb(255, 0, 0));
        QCOMPARE(picture.pixel(100, 100), qRgb(0, 255, 0));
        QVERIFY(picture.pixel(102, 100) != qRgb(0, 255, 0));
        // Scaled with the picture, as for a frame receiver.
        Canvas large(QSize(704, 576), QPoint(2, 2), 2);
        QCOMPARE(ZKPlayConvertPicture(live, large.origin(), large.stride, 704, 576), 0);
        // At double size the letter's left column moves from (100, 100) to (200, 200).
        QCOMPARE(large.picture().pixel(200, 200), qRgb(0, 255, 0));
        QCOMPARE(seen.size, QSize(704, 576));
        // Now the blue bar crosses the picture, from x = -50 to far beyond its 704 columns, so
        // this checks clipping at the left and right edges.
        QCOMPARE(large.touchedOutside(), 0);
    }

    void convertPictureRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<bool>("pixels");
        QTest::addColumn<int>("stride");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no pixels") << false << 1408 << QSize(352, 288);
        QTest::newRow("no width") << true << 1408 << QSize(0, 288);
        QTest::newRow("negative height") << true << 1408 << QSize(352, -1);
        // A row of 352 pixels needs 352 * 4 = 1408 bytes; 1404 is one pixel short, so each row
        // would overwrite the end of the one before.
        QTest::newRow("rows overlapping") << true << 1404 << QSize(352, 288);
        QTest::newRow("negative stride") << true << -1408 << QSize(352, 288);
        // At four bytes a pixel this would take 2^42 bytes, more than 32-bit arithmetic can hold,
        // so a size check that overflowed could let it through.
        QTest::newRow("absurd size") << true << 1 << QSize(1 << 20, 1 << 20);
    }

    void convertPictureRefusesWhatItCannotDo()
    {
        QFETCH(bool, pixels);
        QFETCH(int, stride);
        QFETCH(QSize, size);
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        // Large enough for a full 352x288 picture and filled with the marker, so a refused call
        // that had already written something would be noticed.
        std::vector<uint8_t> buffer(1408 * 288, Canvas::kMarker);
        QCOMPARE(ZKPlayConvertPicture(live, pixels ? buffer.data() : nullptr, stride, size.width(), size.height()),
                 ZKPLAY_E_INVALIDARG);
        QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == Canvas::kMarker; }));
    }

    void convertPictureNeedsAPlayingInstanceWithAPicture()
    {
        std::vector<uint8_t> buffer(352 * 288 * 4);
        // Separates two errors: a handle that names no instance, such as 0 or a destroyed one, and
        // a valid instance that has no picture to give.
        QCOMPARE(ZKPlayConvertPicture(0, buffer.data(), 352 * 4, 352, 288), ZKPLAY_E_HANDLE);
        const int empty = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard emptyGuard(empty);
        QCOMPARE(ZKPlayConvertPicture(empty, buffer.data(), 352 * 4, 352, 288), ZKPLAY_E_STATE);
        ZKPlayFrameSink sink;
        const int live = playingLive(sink);
        InstanceGuard liveGuard(live);
        QCOMPARE(ZKPlayConvertPicture(live, buffer.data(), 352 * 4, 352, 288), 0);
        QCOMPARE(ZKPlayStopPlay(live), 0);
        // Stopping ends access to the last picture, though it could be converted just before.
        QCOMPARE(ZKPlayConvertPicture(live, buffer.data(), 352 * 4, 352, 288), ZKPLAY_E_STATE);
        QCOMPARE(ZKPlayDestroyPlayInstance(live), 0);
        QCOMPARE(ZKPlayConvertPicture(live, buffer.data(), 352 * 4, 352, 288), ZKPLAY_E_HANDLE);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in
// the same translation unit.
QTEST_GUILESS_MAIN(TestZKPlayFiles)
#include "tst_zkplayfiles.moc"
