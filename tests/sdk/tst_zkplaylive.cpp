#include "playtesthelpers.h"
#include "testzone.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
#include "testwait.h"
}

using namespace playtest;
using orvadex::media::Codec;

// Live preview and remote playback through the play library: stream data in, pictures out.

// A synchronised-playback master and two playback instances whose pictures go to two sinks; the
// instances still have to be added to the master.
struct SyncPair
{
    ZKPlayFrameSink sinkA, sinkB;
    InstanceGuard master{ZKPlayCreatePlayInstance(ZKPLAY_KIND_SYNC_MASTER)};
    InstanceGuard a{ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK)};
    InstanceGuard b{ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK)};
    const ZKPlayFrameCallbacks cbsA = sinkA.callbacks(ZKPLAY_FLAG_JOIN_MASTER);
    const ZKPlayFrameCallbacks cbsB = sinkB.callbacks(ZKPLAY_FLAG_JOIN_MASTER);
    SyncPair()
    {
        ZKPlayImageCallback(a.id, &cbsA, 1);
        ZKPlayImageCallback(b.id, &cbsB, 2);
    }
};

// When each picture reached a sink, taken on the library's thread as it arrives.
struct ShownTimes
{
    explicit ShownTimes(ZKPlayFrameSink &sink)
    {
        sink.setOnPicture([this](const ZKPlayFrameSink::Picture &p) {
            std::lock_guard lock(mutex);
            times.push_back(p.arrived);
        });
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return times.size();
    }
    // The median gap between pictures shown one after the other: a late wake on a busy machine
    // moves a few gaps, not the typical one.
    qint64 medianIntervalMs()
    {
        std::lock_guard lock(mutex);
        std::vector<qint64> gaps;
        for (size_t i = 1; i < times.size(); ++i)
            gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count());
        if (gaps.empty())
            return -1;
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        return gaps[gaps.size() / 2];
    }
    // From `from` to the last picture.
    qint64 sinceMs(std::chrono::steady_clock::time_point from)
    {
        std::lock_guard lock(mutex);
        return times.empty() ? -1 : std::chrono::duration_cast<std::chrono::milliseconds>(times.back() - from).count();
    }
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
};

class TestZKPlayLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(ZKPlayInitPlayLib(0, 0, 0), 0); }
    void cleanupTestCase() { ZKPlayDeinitPlayLib(); }

    // FFmpeg's own lines (a decoder's complaints) go through the logging category
    // "orvadex.ffmpeg" like the console's traces: off unless asked for, never on standard error.
    void ffmpegLinesGoThroughTheirLoggingCategory()
    {
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &text) {
                if (context.category && std::strcmp(context.category, "orvadex.ffmpeg") == 0)
                    lines << text;
            });
        av_log(nullptr, AV_LOG_ERROR, "quiet unless asked for\n");
        QLoggingCategory::setFilterRules(QStringLiteral("orvadex.ffmpeg.warning=true"));
        av_log(nullptr, AV_LOG_ERROR, "an error of %d\n", 42);
        av_log(nullptr, AV_LOG_VERBOSE, "a note nobody asked for\n");
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        QCOMPARE(lines, QStringList{QStringLiteral("an error of 42")});
    }

    void unknownInstancesAndKindsAreRefused()
    {
        QCOMPARE(ZKPlayCreatePlayInstance(5), 0);
        QCOMPARE(ZKPlayCreatePlayInstance(-1), 0);
        QCOMPARE(ZKPlayStartPlay(0), ZKPLAY_E_HANDLE);
        QCOMPARE(ZKPlayDestroyPlayInstance(987654), ZKPLAY_E_HANDLE);
        QCOMPARE(ZKPlayInputNetFrame(987654, "x", 1), ZKPLAY_E_HANDLE);
        QCOMPARE(ZKPlayGetCurPlayedTime(987654), uint64_t(0));
        const int file = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
        InstanceGuard fileGuard(file);
        QVERIFY(file > 0);
        QCOMPARE(ZKPlayInputNetFrame(file, "x", 1), ZKPLAY_E_STATE);
        QCOMPARE(ZKPlayDestroyPlayInstance(file), 0);
        QCOMPARE(ZKPlayDestroyPlayInstance(file), ZKPLAY_E_HANDLE);
    }

    void liveDeliversPicturesOfTheStreamSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("codec");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("D1 main stream") << 704 << 576 << int(Codec::None) << QSize(704, 576);
        QTest::newRow("CIF sub-stream") << 352 << 288 << int(Codec::None) << QSize(352, 288);
        QTest::newRow("CIF mpeg4") << 352 << 288 << int(Codec::Mpeg4) << QSize(352, 288);
        QTest::newRow("half D1 stretched") << 704 << 288 << int(Codec::None) << QSize(704, 576);
        QTest::newRow("700 wide kept") << 700 << 288 << int(Codec::None) << QSize(700, 288);
        QTest::newRow("300 high kept") << 704 << 300 << int(Codec::None) << QSize(704, 300);
    }

    void liveDeliversPicturesOfTheStreamSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, codec);
        QFETCH(QSize, shown);
        const auto frames = makeStream(width, height, 10, kBaseUs, Codec(codec));
        QCOMPARE(frames.size(), size_t(10));
        ZKPlayFrameSink sink;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        QVERIFY(live > 0);
        const ZKPlayFrameCallbacks cbs = sink.callbacks(0, &sink);
        QCOMPARE(ZKPlaySetPlayWnd(live, 0x1234), 0);
        QCOMPARE(ZKPlayStartPlay(live), 0);
        QCOMPARE(ZKPlaySetCushionRange(live, 0, 0), 0);
        QCOMPARE(ZKPlayImageCallback(live, &cbs, 0x1234), 0);
        for (const auto &f : frames)
            QCOMPARE(feed(live, f), 0);
        QVERIFY(waitFor([&] { return sink.count() >= 1; }));
        QCOMPARE(sink.decodedSize(), QSize(width, height));
        const auto picture = sink.latest();
        QCOMPARE(picture.image.size(), shown);
        QCOMPARE(picture.image.format(), QImage::Format_RGB32);
        // The test picture has a light label box in the top-left corner and colour elsewhere:
        // a decoded picture is not uniform.
        QVERIFY(picture.image.pixel(width / 2, height / 2) != picture.image.pixel(2, 2)
                || picture.image.pixel(width / 4, height - 4) != picture.image.pixel(3 * width / 4, height - 4));
        int w = 0, h = 0;
        QCOMPARE(ZKPlayGetPlayPicSize(live, &w, &h), 0);
        QCOMPARE(QSize(w, h), QSize(width, height));
        QCOMPARE(ZKPlayGetImageiBpp(live), 32);
        QVERIFY(waitFor([&] { return ZKPlayGetCurPlayedTime(live) >= uint64_t(kBaseUs); }));
        QCOMPARE(ZKPlayDestroyPlayInstance(live), 0);
    }

    void picturesCarryThePlayFlagsAndUserValue()
    {
        const auto frames = makeStream(352, 288, 3, kBaseUs);
        ZKPlayFrameSink sink;
        int statusReceiver = 0;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlaySetCushionRange(live, 0, 0);
        const ZKPlayFrameCallbacks cbs = sink.callbacks(ZKPLAY_FLAG_SNAPSHOT | ZKPLAY_FLAG_START_AT_ONCE, &statusReceiver);
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        for (const auto &f : frames)
            feed(live, f);
        QVERIFY(waitFor([&] { return sink.count() >= 1; }));
        const auto p = sink.latest();
        QVERIFY(p.flags & ZKPLAY_FLAG_SNAPSHOT);
        QCOMPARE(p.flags, unsigned(ZKPLAY_FLAG_SNAPSHOT | ZKPLAY_FLAG_START_AT_ONCE));
        QCOMPARE(p.userValue, static_cast<void *>(&statusReceiver));
        ZKPlayDestroyPlayInstance(live);
    }

    void imageCallbackNeedsBothFunctions()
    {
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlayFrameCallbacks half{};
        half.alloc = [](int, int, void *, ZKPlayFrameBuffer *) { return -1; };
        QCOMPARE(ZKPlayImageCallback(live, &half, 0), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayImageCallback(live, nullptr, 0), 0);
        ZKPlayDestroyPlayInstance(live);
    }

    void cushionRangeIsChecked_data()
    {
        QTest::addColumn<int>("enabled");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("result");
        QTest::newRow("off") << 0 << 0 << 0;
        QTest::newRow("300") << 1 << 300 << 0;
        QTest::newRow("5000") << 1 << 5000 << 0;
        QTest::newRow("100") << 1 << 100 << 0;
        QTest::newRow("negative") << 1 << -5 << ZKPLAY_E_INVALIDARG;
        QTest::newRow("a minute and more") << 1 << 60001 << ZKPLAY_E_INVALIDARG;
        QTest::newRow("off ignores ms") << 0 << -5 << 0;
    }

    void cushionRangeIsChecked()
    {
        QFETCH(int, enabled);
        QFETCH(int, ms);
        QFETCH(int, result);
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        QCOMPARE(ZKPlaySetCushionRange(live, enabled, ms), result);
        ZKPlayDestroyPlayInstance(live);
    }

    void cushionDelaysTheFirstPicture_data()
    {
        QTest::addColumn<int>("cushionMs");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::addColumn<int>("stepsAhead");
        // Off, pictures each 2 s ahead of the one before are shown as soon as they arrive. Paced,
        // fifteen of them would take 30 s (each step stays below the 3 s the player takes for a
        // reposition), so a generous bound still tells the two apart on a loaded machine. With a
        // cushion the first picture waits for it (never early); the bound there only ends a hang.
        QTest::newRow("off: at once") << 0 << 0 << 15000 << 15;
        QTest::newRow("500 ms") << 500 << 490 << 15000 << 0;
    }

    void cushionDelaysTheFirstPicture()
    {
        QFETCH(int, cushionMs);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        QFETCH(int, stepsAhead);
        constexpr int64_t kStepUs = 2000000;
        std::vector<Bytes> frames{makeStream(352, 288, 1, kBaseUs)[0]};
        for (int i = 1; i <= stepsAhead; ++i)
            frames.push_back(makeStream(352, 288, 1, kBaseUs + i * kStepUs)[0]);
        ZKPlayFrameSink sink;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlaySetCushionRange(live, cushionMs > 0, cushionMs);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        QElapsedTimer t;
        t.start();
        for (const auto &f : frames)
            QCOMPARE(feed(live, f), 0);
        QVERIFY(waitFor([&] { return sink.count() >= frames.size(); }, kEventWaitMs));
        const qint64 elapsed = t.elapsed();
        QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed)));
        ZKPlayDestroyPlayInstance(live);
    }

    void liveSkipsStalePicturesAfterAStall()
    {
        const auto frames = makeStream(176, 144, 26, kBaseUs);
        ZKPlayFrameSink sink;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlaySetCushionRange(live, 1, 100);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        QCOMPARE(feed(live, frames[0]), 0);
        QVERIFY(waitFor([&] { return sink.count() == 1; }));
        // The first picture is shown no earlier than the clock's start, so time measured from
        // here on is at most how far the clock has run.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        // The network stalls for a second, then a second of pictures arrives in one piece (one
        // input, so the player finds them all waiting, however slowly this thread runs).
        QThread::msleep(1000);
        Bytes burst;
        for (size_t i = 1; i < frames.size(); ++i)
            burst.insert(burst.end(), frames[i].begin(), frames[i].end());
        const qint64 stallMs = sinceFirst.elapsed();
        QCOMPARE(feed(live, burst), 0);
        QVERIFY(waitFor([&] { return stats(live).framesReceived == 26 && stats(live).queuedFrames == 0; }));
        QCOMPARE(ZKPlayGetCurPlayedTime(live), uint64_t(kBaseUs + 25 * 40000));
        const auto s = stats(live);
        QCOMPARE(s.framesShown + s.framesDropped, uint64_t(26));
        QCOMPARE(quint64(s.framesShown), sink.count());
        // Picture i is due 40 ms * i after the first and is at least stallMs - 40 ms * i late
        // when taken. One more than 80 ms late (two frame intervals) with newer pictures behind
        // it is skipped; the newest is always shown.
        uint64_t mustDrop = 0;
        for (int i = 1; i < 25; ++i)
            mustDrop += stallMs - 40 * i > 80;
        QVERIFY2(mustDrop >= 22, qPrintable(QString::number(stallMs)));
        QVERIFY2(s.framesDropped >= mustDrop && s.framesDropped <= 24,
                 qPrintable(QString("%1 dropped, stall %2 ms").arg(s.framesDropped).arg(stallMs)));
        ZKPlayDestroyPlayInstance(live);
    }

    void floodingAStoppedPlaybackReturnsOutOfMemory()
    {
        const auto frames = makeStream(176, 144, 25, kBaseUs);
        const int pb = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard pbGuard(pb);
        int accepted = 0, result = 0;
        for (int i = 0; i < 2000; ++i) {
            result = feed(pb, frames[size_t(i) % frames.size()]);
            if (result != 0)
                break;
            ++accepted;
        }
        QCOMPARE(result, ZKPLAY_E_OUTOFMEMORY);
        QVERIFY(accepted > 0 && accepted <= 300);
        QVERIFY(QString(ZKPlayGetLastError(pb)).contains("full"));
        auto s = stats(pb);
        QCOMPARE(s.queuedFrames, uint32_t(accepted));
        QCOMPARE(s.framesRefused, uint64_t(1));
        // Clearing the buffer takes data again.
        QCOMPARE(ZKPlayClearFrameBuffer(pb), 0);
        QCOMPARE(feed(pb, frames[0]), 0);
        ZKPlayDestroyPlayInstance(pb);
    }

    void oneHugeInputIsRefused()
    {
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        std::vector<uint8_t> huge(9 * 1024 * 1024, 0);
        QCOMPARE(ZKPlayInputNetFrame(live, huge.data(), int(huge.size())), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayInputNetFrame(live, nullptr, 5), ZKPLAY_E_INVALIDARG);
        QCOMPARE(ZKPlayInputNetFrame(live, huge.data(), -1), ZKPLAY_E_INVALIDARG);
        ZKPlayDestroyPlayInstance(live);
    }

    void damagedStreamIsReportedAndRefusedUntilCleared_data()
    {
        QTest::addColumn<QByteArray>("bad");
        auto header = [](uint8_t kind, uint8_t codec, uint32_t length) {
            orvadex::media::FrameHeader h;
            h.kind = orvadex::media::StreamKind::Video;
            h.codec = Codec::H264;
            h.width = 352;
            h.height = 288;
            h.payloadSize = length;
            uint8_t raw[orvadex::media::kFrameHeaderSize];
            orvadex::media::writeHeader(h, raw);
            raw[5] = kind;
            raw[6] = codec;
            return QByteArray(reinterpret_cast<const char *>(raw), sizeof raw);
        };
        QTest::newRow("garbage") << QByteArray(200, '\x5a');
        QTest::newRow("oversized length") << header(1, 1, 0x7FFFFFFF);
        QTest::newRow("unknown codec") << header(1, 42, 10) + QByteArray(10, 0);
        QTest::newRow("unknown kind") << header(9, 1, 10) + QByteArray(10, 0);
        QTest::newRow("truncated header then garbage") << header(1, 1, 10).left(12) + QByteArray(40, '\xff');
    }

    void damagedStreamIsReportedAndRefusedUntilCleared()
    {
        QFETCH(QByteArray, bad);
        const auto frames = makeStream(352, 288, 5, kBaseUs);
        Messages messages;
        ZKPlayFrameSink sink;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlaySetCallbackMessageEx(live, &Messages::callback, &messages);
        ZKPlaySetCushionRange(live, 0, 0);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        QCOMPARE(feed(live, frames[0]), 0);
        QCOMPARE(ZKPlayInputNetFrame(live, bad.constData(), int(bad.size())), ZKPLAY_E_BADDATA);
        QCOMPARE(messages.count(ZKPLAY_MSG_STREAM_ERROR), 1);
        QVERIFY(!QString(ZKPlayGetLastError(live)).isEmpty());
        QCOMPARE(feed(live, frames[1]), ZKPLAY_E_BADDATA);
        QCOMPARE(messages.count(ZKPLAY_MSG_STREAM_ERROR), 1);
        QCOMPARE(ZKPlayClearFrameBuffer(live), 0);
        for (const auto &f : frames)
            QCOMPARE(feed(live, f), 0);
        QVERIFY(waitFor([&] { return sink.count() >= 1; }));
        ZKPlayDestroyPlayInstance(live);
    }

    void corruptPayloadDoesNotStopTheStream()
    {
        auto frames = makeStream(352, 288, 30, kBaseUs);
        // Scribble over the coded data of the frames after the first key frame.
        for (size_t i = 1; i < 10; ++i)
            for (size_t j = orvadex::media::kFrameHeaderSize; j < frames[i].size(); j += 3)
                frames[i][j] = uint8_t(j * 31);
        ZKPlayFrameSink sink;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlaySetCushionRange(live, 0, 0);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        for (const auto &f : frames)
            QCOMPARE(feed(live, f), 0);
        QVERIFY(waitFor([&] { return stats(live).queuedFrames == 0; }));
        QVERIFY(waitFor([&] { return sink.count() >= 1; }));
        QCOMPARE(sink.latest().image.size(), QSize(352, 288));
        ZKPlayDestroyPlayInstance(live);
    }

    void stopPlayEndsEveryCallback()
    {
        const auto frames = makeStream(352, 288, 50, kBaseUs);
        Messages messages;
        ZKPlayFrameSink sink;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlaySetCallbackMessageEx(live, &Messages::callback, &messages);
        ZKPlaySetCushionRange(live, 1, 100);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        std::atomic<bool> run{true};
        std::thread network([&] {
            for (size_t i = 0; run && i < frames.size(); ++i) {
                feed(live, frames[i]);
                QThread::msleep(20);
            }
        });
        // Stopped and joined on every way out: a failed check returns early.
        const auto stopNetwork = qScopeGuard([&] {
            run = false;
            if (network.joinable())
                network.join();
        });
        QVERIFY(waitFor([&] { return sink.count() >= 3; }));
        QCOMPARE(ZKPlayStopPlay(live), 0);
        const quint64 atStop = sink.count();
        const size_t messagesAtStop = messages.size();
        QThread::msleep(300);
        run = false;
        network.join();
        static const uint8_t junk[64] = {1, 2, 3};
        ZKPlayInputNetFrame(live, junk, sizeof junk); // would report a stream error when running
        QThread::msleep(100);
        QCOMPARE(sink.count(), atStop);
        QCOMPARE(messages.size(), messagesAtStop);
        QCOMPARE(ZKPlayDestroyPlayInstance(live), 0);
    }

    void playbackAsksForDataAndReportsTheEnd()
    {
        const auto frames = makeStream(176, 144, 10, kBaseUs);
        Messages messages;
        ZKPlayFrameSink sink;
        const int pb = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard pbGuard(pb);
        ZKPlaySetCallbackMessageEx(pb, &Messages::callback, &messages);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(pb, &cbs, 1);
        ZKPlayStartPlay(pb);
        QVERIFY(waitFor([&] { return messages.count(ZKPLAY_MSG_NEED_DATA) >= 1; }));
        for (const auto &f : frames)
            QCOMPARE(feed(pb, f), 0);
        QCOMPARE(ZKPlayInputNetFrame(pb, nullptr, 0), 0); // end of the records
        QVERIFY(waitFor([&] { return messages.count(ZKPLAY_MSG_END) == 1; }));
        QCOMPARE(sink.count(), quint64(10));
        QCOMPARE(ZKPlayGetCurPlayedTime(pb), uint64_t(kBaseUs + 9 * 40000));
        QThread::msleep(150);
        QCOMPARE(messages.count(ZKPLAY_MSG_END), 1);
        ZKPlayDestroyPlayInstance(pb);
    }

    // One request for more is out at a time: pieces of an answer ask for nothing, a whole
    // answer lets the next request go, and a lost one is asked again about once a second.
    void playbackKeepsOneRequestOut()
    {
        const auto frames = makeStream(176, 144, 50, kBaseUs);
        Messages messages;
        const int pb = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard pbGuard(pb);
        ZKPlaySetCallbackMessageEx(pb, &Messages::callback, &messages);
        ZKPlayStartPlay(pb);
        QVERIFY(waitFor([&] { return messages.count(ZKPLAY_MSG_NEED_DATA) >= 1; }));
        QElapsedTimer sinceAsk;
        sinceAsk.start();
        const auto reasksAllowed = [&] { return 1 + int(sinceAsk.elapsed() / 1000); };
        // The first pictures of the answer, one piece at a time.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(feed(pb, frames[size_t(i)]), 0);
            QThread::msleep(20);
        }
        QThread::msleep(100);
        QVERIFY2(messages.count(ZKPLAY_MSG_NEED_DATA) <= reasksAllowed(),
                 qPrintable(QString::number(messages.count(ZKPLAY_MSG_NEED_DATA))));
        // The rest of a second's answer: the buffer runs low again and the next request goes.
        const int before = messages.count(ZKPLAY_MSG_NEED_DATA);
        for (int i = 5; i < 25; ++i)
            QCOMPARE(feed(pb, frames[size_t(i)]), 0);
        QVERIFY(waitFor([&] { return messages.count(ZKPLAY_MSG_NEED_DATA) > before; }));
        // Nothing comes: asked again, but not for every picture played.
        sinceAsk.restart();
        const int afterAnswer = messages.count(ZKPLAY_MSG_NEED_DATA);
        QVERIFY(waitFor([&] { return messages.count(ZKPLAY_MSG_NEED_DATA) >= afterAnswer + 2; }, kEventWaitMs));
        QVERIFY(messages.count(ZKPLAY_MSG_NEED_DATA) - afterAnswer <= reasksAllowed() + 1);
    }

    void playbackPacesPicturesByTheirTimes()
    {
        const auto frames = makeStream(176, 144, 26, kBaseUs);
        ZKPlayFrameSink sink;
        const int pb = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard pbGuard(pb);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(pb, &cbs, 1);
        ShownTimes shown(sink);
        for (const auto &f : frames)
            feed(pb, f);
        QElapsedTimer t;
        ZKPlayStartPlay(pb);
        t.start();
        QVERIFY(waitFor([&] { return shown.count() >= 26; }));
        // 25 intervals of 40 ms: never shown early, so the whole takes at least about a second.
        QVERIFY2(t.elapsed() >= 900, qPrintable(QString::number(t.elapsed())));
        // Not slower either. Pictures are due by the clock, so one shown late on a busy machine
        // lets the next follow sooner: the typical interval stays 40 ms, while a player that
        // waits a full interval after each picture it shows late drifts above it.
        const qint64 median = shown.medianIntervalMs();
        QVERIFY2(median < 80, qPrintable(QString::number(median)));
        ZKPlayDestroyPlayInstance(pb);
    }

    void fastModePlaysQuicker()
    {
        // The same pictures at normal speed and at four times, played side by side so a busy
        // machine slows both alike.
        const auto frames = makeStream(176, 144, 26, kBaseUs);
        ZKPlayFrameSink normalSink, fastSink;
        const int normal = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard normalGuard(normal);
        const int fast = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard fastGuard(fast);
        const auto normalCbs = normalSink.callbacks();
        const auto fastCbs = fastSink.callbacks();
        ZKPlayImageCallback(normal, &normalCbs, 1);
        ZKPlayImageCallback(fast, &fastCbs, 2);
        ShownTimes normalShown(normalSink), fastShown(fastSink);
        for (const auto &f : frames) {
            feed(normal, f);
            feed(fast, f);
        }
        QCOMPARE(ZKPlaySetPlayMode(fast, ZKPLAY_MODE_FAST_2 + 1, 0), 0); // four times
        QCOMPARE(ZKPlayGetPlayMode(fast), ZKPLAY_MODE_FAST_2 + 1);
        const auto started = std::chrono::steady_clock::now();
        ZKPlayStartPlay(fast);
        ZKPlayStartPlay(normal);
        QVERIFY(waitFor([&] { return fastShown.count() >= 26 && normalShown.count() >= 26; }));
        // Still paced at four times: 25 intervals of 10 ms, never early.
        const qint64 fastSpanMs = fastShown.sinceMs(started);
        QVERIFY2(fastSpanMs >= 250, qPrintable(QString::number(fastSpanMs)));
        // Quicker: the typical gap is 10 ms against 40 ms; half of the normal one leaves room
        // for a busy machine and still fails a speed that was not taken.
        const qint64 fastGap = fastShown.medianIntervalMs();
        const qint64 normalGap = normalShown.medianIntervalMs();
        QVERIFY2(fastGap * 2 < normalGap, qPrintable(QString("%1 ms against %2 ms").arg(fastGap).arg(normalGap)));
        ZKPlayDestroyPlayInstance(fast);
        ZKPlayDestroyPlayInstance(normal);
    }

    void playModesAreChecked_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("valid");
        for (int m : {1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 48})
            QTest::addRow("mode %d", m) << m << true;
        for (int m : {0, 8, 15, 21, 47, 49, -1})
            QTest::addRow("bad mode %d", m) << m << false;
    }

    void playModesAreChecked()
    {
        QFETCH(int, mode);
        QFETCH(bool, valid);
        const int pb = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard pbGuard(pb);
        QCOMPARE(ZKPlaySetPlayMode(pb, mode, 0), valid ? 0 : ZKPLAY_E_INVALIDARG);
        if (valid && mode != ZKPLAY_MODE_REPOSITION)
            QCOMPARE(ZKPlayGetPlayMode(pb), mode);
        if (mode == ZKPLAY_MODE_REPOSITION)
            QCOMPARE(ZKPlayGetPlayMode(pb), ZKPLAY_MODE_NORMAL);
        ZKPlayDestroyPlayInstance(pb);
    }

    void pauseHoldsAndStepShowsOnePicture()
    {
        const auto frames = makeStream(176, 144, 30, kBaseUs);
        ZKPlayFrameSink sink;
        const int pb = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard pbGuard(pb);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(pb, &cbs, 1);
        for (const auto &f : frames)
            feed(pb, f);
        ZKPlayStartPlay(pb);
        QVERIFY(waitFor([&] { return sink.count() >= 2; }));
        QCOMPARE(ZKPlaySetPlayMode(pb, ZKPLAY_MODE_PAUSE, 0), 0);
        // Playing at 25 pictures a second never stays still this long.
        QVERIFY(settles([&] { return sink.count(); }));
        const quint64 paused = sink.count();
        QThread::msleep(300);
        QCOMPARE(sink.count(), paused);
        QCOMPARE(ZKPlaySetPlayMode(pb, ZKPLAY_MODE_STEP, 0), 0);
        QVERIFY(waitFor([&] { return sink.count() == paused + 1; }));
        QThread::msleep(200);
        QCOMPARE(sink.count(), paused + 1);
        QCOMPARE(ZKPlaySetPlayMode(pb, ZKPLAY_MODE_NORMAL, 0), 0);
        QVERIFY(waitFor([&] { return sink.count() >= paused + 5; }));
        ZKPlayDestroyPlayInstance(pb);
    }

    void repositionedPlaybackReportsTheNewTime()
    {
        const int64_t later = kBaseUs + 3600LL * 1000000; // an hour on
        const auto before = makeStream(176, 144, 20, kBaseUs);
        const auto after = makeStream(176, 144, 20, later);
        ZKPlayFrameSink sink;
        const int pb = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard pbGuard(pb);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(pb, &cbs, 1);
        ZKPlayStartPlay(pb);
        for (const auto &f : before)
            feed(pb, f);
        QVERIFY(waitFor([&] { return sink.count() >= 3; }));
        // As the adapter repositions: mode 2, clear the buffer, then data of the new time.
        QCOMPARE(ZKPlaySetPlayMode(pb, ZKPLAY_MODE_REPOSITION, 0), 0);
        QCOMPARE(ZKPlayClearFrameBuffer(pb), 0);
        for (const auto &f : after)
            QCOMPARE(feed(pb, f), 0);
        QVERIFY(waitFor([&] { return ZKPlayGetCurPlayedTime(pb) >= uint64_t(later); }));
        QVERIFY(ZKPlayGetCurPlayedTime(pb) < uint64_t(later + 1000000));
        ZKPlayDestroyPlayInstance(pb);
    }

    void membersOfAMasterPlayInStep()
    {
        const auto frames = makeStream(176, 144, 50, kBaseUs);
        SyncPair group;
        const int master = group.master.id;
        const int a = group.a.id;
        const int b = group.b.id;
        ZKPlayFrameSink &sinkA = group.sinkA;
        ZKPlayFrameSink &sinkB = group.sinkB;
        QVERIFY(master > 0);
        QCOMPARE(ZKPlayAddSyncPlayInstance(master, a), 0);
        QCOMPARE(ZKPlayAddSyncPlayInstance(master, b), 0);
        QCOMPARE(ZKPlayAddSyncPlayInstance(master, a), ZKPLAY_E_STATE);
        QCOMPARE(ZKPlayAddSyncPlayInstance(a, b), ZKPLAY_E_INVALIDARG);
        for (const auto &f : frames) {
            feed(a, f);
            feed(b, f);
        }
        QThread::msleep(200);
        QCOMPARE(sinkA.count(), quint64(0)); // joined, not started
        QCOMPARE(ZKPlayStartPlay(master), 0);
        QVERIFY(waitFor([&] { return sinkA.count() >= 5 && sinkB.count() >= 5; }));
        // Both follow one clock. A member whose thread was held up by a busy machine catches up
        // at once (playback shows late pictures without waiting), so each sample may wait for
        // the two to come together.
        for (int i = 0; i < 10; ++i) {
            int64_t ta = 0, tb = 0;
            QVERIFY2(waitFor([&] {
                         ta = int64_t(ZKPlayGetCurPlayedTime(a));
                         tb = int64_t(ZKPlayGetCurPlayedTime(b));
                         return std::abs(ta - tb) <= 80000;
                     }),
                     qPrintable(QString("%1 vs %2").arg(ta).arg(tb)));
            QThread::msleep(50);
        }
        // Pausing the master holds both.
        QCOMPARE(ZKPlaySetPlayMode(master, ZKPLAY_MODE_PAUSE, 0), 0);
        QVERIFY(settles([&] { return sinkA.count() + sinkB.count(); }));
        const quint64 ca = sinkA.count(), cb = sinkB.count();
        QThread::msleep(250);
        QCOMPARE(sinkA.count(), ca);
        QCOMPARE(sinkB.count(), cb);
        ZKPlayDestroyPlayInstance(a);
        ZKPlayDestroyPlayInstance(b);
        QCOMPARE(ZKPlayDestroyPlayInstance(master), 0);
    }

    // A member that shows its pictures slower than real time holds its group back: the other
    // member waits for it instead of running ahead, so at any instant the two show pictures
    // within one frame interval of each other.
    void aSlowMemberHoldsItsGroupBack()
    {
        // 25 pictures a second: one interval is 40 ms of the stream's own time.
        constexpr int64_t kIntervalUs = 40000;
        using Clock = std::chrono::steady_clock;
        // Each member's pictures as they are shown, by the stream's own times: the quick
        // member's with the time of the slow one's picture at that moment; the slow member's
        // with when it showed them, for the one escape the group has (below). Kept before the
        // group, so that they outlive its callbacks.
        struct Shown
        {
            int64_t quickUs;
            int64_t slowUs;
            Clock::time_point at;
        };
        std::mutex mutex;
        std::vector<Shown> quickShown;
        std::vector<Clock::time_point> slowShownAt;
        std::atomic<bool> watching{true};
        const auto frames = makeStream(176, 144, 75, kBaseUs);
        SyncPair group;
        const int master = group.master.id;
        const int slow = group.a.id;
        const int quick = group.b.id;
        group.sinkA.setOnPicture([&](const ZKPlayFrameSink::Picture &) {
            if (watching) {
                std::lock_guard lock(mutex);
                slowShownAt.push_back(Clock::now());
            }
            QThread::msleep(100);
        });
        group.sinkB.setOnPicture([&](const ZKPlayFrameSink::Picture &) {
            if (!watching)
                return;
            const auto q = int64_t(ZKPlayGetCurPlayedTime(quick));
            const auto s = int64_t(ZKPlayGetCurPlayedTime(slow));
            std::lock_guard lock(mutex);
            quickShown.push_back({q, s, Clock::now()});
        });
        QCOMPARE(ZKPlayAddSyncPlayInstance(master, slow), 0);
        QCOMPARE(ZKPlayAddSyncPlayInstance(master, quick), 0);
        for (const auto &f : frames) {
            feed(slow, f);
            feed(quick, f);
        }
        QCOMPARE(ZKPlayStartPlay(master), 0);
        QVERIFY(waitFor([&] { return group.sinkA.count() >= 20; }));
        watching = false;
        std::vector<Shown> quickPictures;
        std::vector<Clock::time_point> slowPictures;
        {
            std::lock_guard lock(mutex);
            quickPictures = quickShown;
            slowPictures = slowShownAt;
        }
        ZKPlayDestroyPlayInstance(slow);
        ZKPlayDestroyPlayInstance(quick);
        QCOMPARE(ZKPlayDestroyPlayInstance(master), 0);

        // Every picture the quick member shows is at most one interval newer than the slow
        // member's, once the slow one shows any. The one escape: a member that showed no sign
        // of work for a second is not waited for (a stalled device). Only a machine too busy to
        // run the slow member stalls it so; a picture shown while the slow member showed at
        // most one picture in a second is not held to the rule.
        const auto stalledAround = [&](Clock::time_point at) {
            std::vector<Clock::time_point> seen;
            for (const auto &t : slowPictures)
                if (t > at - std::chrono::seconds(3) && t <= at)
                    seen.push_back(t);
            seen.push_back(at);
            for (size_t i = 2; i < seen.size(); ++i)
                if (seen[i] - seen[i - 2] >= std::chrono::seconds(1))
                    return true;
            return seen.size() < 3;
        };
        int held = 0;
        bool stalled = false;
        for (const Shown &p : quickPictures) {
            if (p.slowUs == 0)
                continue; // before the slow member's first picture
            if (p.quickUs - p.slowUs <= kIntervalUs) {
                ++held;
                continue;
            }
            stalled = true;
            QVERIFY2(stalledAround(p.at), qPrintable(QString("the quick member showed %1 us while the slow one showed %2 us")
                                                         .arg(p.quickUs - kBaseUs)
                                                         .arg(p.slowUs - kBaseUs)));
        }
        QVERIFY(held > 0);
        // So the quick member shows about as many pictures as the slow one, about ten a second
        // (a few more at the start, before the slow one showed its first).
        if (!stalled)
            QVERIFY2(quickPictures.size() <= slowPictures.size() + 5,
                     qPrintable(QString("%1 against %2").arg(quickPictures.size()).arg(slowPictures.size())));
    }

    // A device's times are its wall clock labelled UTC: the stream passes into the next day at
    // the device's midnight whatever zone the console is in, and its clock set back or forward
    // (daylight saving) is told too, so that a record file ends there.
    void crossingMidnightAndClockChangesAreReported_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("firstUs");  // time of the first frame
        QTest::addColumn<qint64>("stepAtUs"); // from the sixth frame on the times are moved by this (0 none)
        QTest::addColumn<int>("pauseAt"); // the frame before which the stream waits pauseMs
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("dayCrossings");
        QTest::addColumn<int>("setBacks");
        QTest::addColumn<int>("setForwards");
        const qint64 midnight = QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
        const qint64 oneAm = QDateTime(QDate(2026, 11, 1), QTime(1, 59, 59), Qt::UTC).toMSecsSinceEpoch() * 1000;
        const qint64 noon = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
        const qint64 hour = 3600LL * 1000000;
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York"}) {
            const QString z = QLatin1String(zone);
            QTest::newRow(qPrintable(z + QStringLiteral(": the device's midnight")))
                << QByteArray(zone) << midnight - 200000 << qint64(0) << 5 << 0 << 1 << 0 << 0;
            QTest::newRow(qPrintable(z + QStringLiteral(": a day without change")))
                << QByteArray(zone) << noon << qint64(0) << 5 << 0 << 0 << 0 << 0;
            QTest::newRow(qPrintable(z + QStringLiteral(": clock set back an hour")))
                << QByteArray(zone) << oneAm << -hour << 5 << 0 << 0 << 1 << 0;
            QTest::newRow(qPrintable(z + QStringLiteral(": clock set forward an hour")))
                << QByteArray(zone) << oneAm << hour << 5 << 0 << 0 << 0 << 1;
        }
        // Times that move on as far as the time that passed are no clock change.
        QTest::newRow("a break of the stream's own") << QByteArray("UTC") << noon << qint64(2500000) << 5 << 2500 << 0 << 0 << 0;
        // A picture that reached us late, then the device's next one after pictures it skipped
        // meanwhile: its times leap ahead of that late arrival, not of the stream's.
        QTest::newRow("a late picture, then skipped ones") << QByteArray("UTC") << noon << qint64(2500000) << 4 << 2500 << 0 << 0 << 0;
    }
    void crossingMidnightAndClockChangesAreReported()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, firstUs);
        QFETCH(qint64, stepAtUs);
        QFETCH(int, pauseAt);
        QFETCH(int, pauseMs);
        QFETCH(int, dayCrossings);
        QFETCH(int, setBacks);
        QFETCH(int, setForwards);
        const ScopedTimeZone inZone(zone);
        auto frames = makeStream(176, 144, 10, firstUs);
        for (size_t i = 5; i < frames.size() && stepAtUs != 0; ++i)
            QVERIFY(orvadex::media::restampFrame(frames[i], firstUs + int64_t(i) * 40000 + stepAtUs, uint32_t(i)));
        Messages crossings;
        ZKPlayFrameSink sink;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlaySetCushionRange(live, 0, 0);
        ZKPlaySetCrossDayCallbackMessageEx(live, &Messages::callback, &crossings);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        for (size_t i = 0; i < frames.size(); ++i) {
            if (int(i) == pauseAt && pauseMs > 0)
                QThread::msleep(pauseMs);
            feed(live, frames[i]);
            QThread::msleep(10);
        }
        QVERIFY(waitFor([&] { return stats(live).queuedFrames == 0 && sink.count() >= 6; }));
        QCOMPARE(crossings.count(ZKPLAY_CROSS_DAY), dayCrossings);
        QCOMPARE(crossings.count(ZKPLAY_CLOCK_SET_BACK), setBacks);
        QCOMPARE(crossings.count(ZKPLAY_CLOCK_SET_FORWARD), setForwards);
        QCOMPARE(int(crossings.size()), dayCrossings + setBacks + setForwards);
        ZKPlayDestroyPlayInstance(live);
    }

    void shortageIsReportedOnceUntilCleared()
    {
        // A live instance whose pictures are never taken out keeps up; a flood against the
        // buffer bound is what a too slow machine looks like. Fill a live buffer faster than it
        // drains by holding the worker in a callback.
        // The callback waits on this thread, which feeds the frames and is told of the shortage:
        // the instance must not hold a lock of its own while the callback runs. The wait is
        // bounded so that a regression fails instead of hanging.
        const auto frames = makeStream(176, 144, 5, kBaseUs);
        Messages messages;
        std::atomic<bool> hold{true};
        std::atomic<bool> held{false};
        std::atomic<bool> heldTooLong{false};
        struct Blocker {
            std::atomic<bool> *hold;
            std::atomic<bool> *held;
            std::atomic<bool> *heldTooLong;
        } blocker{&hold, &held, &heldTooLong};
        ZKPlayFrameCallbacks cbs{};
        cbs.alloc = [](int, int, void *r, ZKPlayFrameBuffer *) {
            auto *b = static_cast<Blocker *>(r);
            *b->held = true;
            QElapsedTimer waited;
            waited.start();
            while (*b->hold) {
                if (waited.elapsed() > 60000) {
                    *b->heldTooLong = true;
                    break;
                }
                QThread::msleep(5);
            }
            return -1;
        };
        cbs.done = [](void *, unsigned, int, void *) {};
        cbs.frameReceiver = &blocker;
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        struct Release {
            std::atomic<bool> *hold;
            ~Release() { *hold = false; } // also when a check below fails
        } release{&hold};
        ZKPlaySetCushionRange(live, 0, 0);
        ZKPlaySetCallbackMessageEx(live, &Messages::callback, &messages);
        ZKPlayImageCallback(live, &cbs, 1);
        ZKPlayStartPlay(live);
        // The worker is held with its first picture before the flood: from then on the buffer
        // only fills, however the threads are scheduled.
        QCOMPARE(feed(live, frames[0]), 0);
        QVERIFY(waitFor([&] { return held.load(); }));
        int result = 0;
        for (int i = 1; i < 1000 && result == 0; ++i)
            result = feed(live, frames[size_t(i) % frames.size()]);
        QCOMPARE(result, ZKPLAY_E_OUTOFMEMORY);
        QCOMPARE(feed(live, frames[0]), ZKPLAY_E_OUTOFMEMORY);
        QCOMPARE(messages.count(ZKPLAY_MSG_RESOURCE_SHORTAGE), 1);
        QCOMPARE(ZKPlayClearFlag(1), 0);
        QCOMPARE(feed(live, frames[0]), ZKPLAY_E_OUTOFMEMORY);
        QCOMPARE(messages.count(ZKPLAY_MSG_RESOURCE_SHORTAGE), 2);
        QVERIFY2(!heldTooLong, "the feeding thread was held up by the callback it waits on");
        hold = false;
        ZKPlayStopPlay(live);
        ZKPlayDestroyPlayInstance(live);
        ZKPlayClearFlag(1);
    }

    void aStreamThatStopsMidwayStopsCleanly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::newRow("live") << ZKPLAY_KIND_LIVE << ZKPLAY_MODE_NORMAL;
        QTest::newRow("playback") << ZKPLAY_KIND_PLAYBACK << ZKPLAY_MODE_NORMAL;
        QTest::newRow("paused playback") << ZKPLAY_KIND_PLAYBACK << ZKPLAY_MODE_PAUSE;
        QTest::newRow("slow playback") << ZKPLAY_KIND_PLAYBACK << ZKPLAY_MODE_SLOW_16;
    }

    void aStreamThatStopsMidwayStopsCleanly()
    {
        QFETCH(int, kind);
        QFETCH(int, mode);
        auto frames = makeStream(352, 288, 12, kBaseUs);
        frames[11].resize(frames[11].size() / 2); // cut off in the middle of a frame
        Messages messages;
        ZKPlayFrameSink sink;
        const int inst = ZKPlayCreatePlayInstance(kind);
        InstanceGuard instGuard(inst);
        ZKPlaySetCallbackMessageEx(inst, &Messages::callback, &messages);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(inst, &cbs, 1);
        ZKPlayStartPlay(inst);
        for (const auto &f : frames)
            QCOMPARE(feed(inst, f), 0);
        QThread::msleep(150);
        ZKPlaySetPlayMode(inst, mode, 0);
        QThread::msleep(150);
        if (kind == ZKPLAY_KIND_PLAYBACK && mode == ZKPLAY_MODE_NORMAL)
            QVERIFY(waitFor([&] { return messages.count(ZKPLAY_MSG_NEED_DATA) >= 1; }));
        QElapsedTimer t;
        t.start();
        QCOMPARE(ZKPlayStopPlay(inst), 0);
        QCOMPARE(ZKPlayDestroyPlayInstance(inst), 0);
        // A player thread left waiting for the rest of the cut picture never ends; one that stops
        // does within its next wake (100 ms), much later on a loaded machine.
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
    }

    // A fleet back after an outage starts many panes at once on the GUI thread: a new player
    // does not make its thread there (making one can hold the caller for long on a busy
    // machine). One destroyed before its thread was made plays nothing and holds nothing.
    void playerThreadsAreNotMadeOnTheCallersThread()
    {
        {
            InstanceGuard first(ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE)); // what the library makes once
        }
        // A thread made by this one starts with its blocked signals: block one nobody else does.
        const int marker = SIGRTMIN + 3;
        sigset_t marked, old;
        sigemptyset(&marked);
        sigaddset(&marked, marker);
        QCOMPARE(pthread_sigmask(SIG_BLOCK, &marked, &old), 0);
        auto restore = qScopeGuard([&] { pthread_sigmask(SIG_SETMASK, &old, nullptr); });
        const auto players = [] {
            QHash<QString, quint64> blocked; // thread id: its blocked signals
            const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &tid : tids) {
                QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
                QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
                if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "zkplay"
                    || !status.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray &line : status.readAll().split('\n')) {
                    if (line.startsWith("SigBlk:"))
                        blocked.insert(tid, line.mid(7).trimmed().toULongLong(nullptr, 16));
                }
            }
            return blocked;
        };
        const QSet<QString> before = QSet<QString>(players().keyBegin(), players().keyEnd());
        constexpr int kPlayers = 8;
        std::vector<int> made;
        auto destroyed = qScopeGuard([&] {
            for (int id : made)
                ZKPlayDestroyPlayInstance(id);
        });
        for (int i = 0; i < kPlayers; ++i) {
            made.push_back(ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE));
            QVERIFY(made.back() > 0);
        }
        QHash<QString, quint64> fresh;
        QVERIFY(waitFor([&] {
            fresh = players();
            for (const QString &tid : before)
                fresh.remove(tid);
            return fresh.size() >= kPlayers;
        }));
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
            QVERIFY2(!(it.value() & (quint64(1) << (marker - 1))), qPrintable(QStringLiteral("thread %1").arg(it.key())));
        restore.dismiss();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);

        // Given up at once, before their threads were made, many times over.
        for (int i = 0; i < 64; ++i)
            QCOMPARE(ZKPlayDestroyPlayInstance(ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE)), 0);
        for (int id : made)
            QCOMPARE(ZKPlayDestroyPlayInstance(id), 0);
        made.clear();
        QVERIFY(waitFor([] {
            ZKPlayResources r{};
            ZKPlayGetResources(&r);
            return r.instances == 0 && r.retired == 0;
        }));
    }

    // A grid's players run as batch threads: their wake-ups do not take the core from the thread
    // that plays them (the GUI thread). They keep its nice value, as it waits for them at times,
    // and it stays as it was.
    void playersRunAsBatchThreads_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("live") << int(ZKPLAY_KIND_LIVE);
        QTest::newRow("remote playback") << int(ZKPLAY_KIND_PLAYBACK);
    }

    void playersRunAsBatchThreads()
    {
        QFETCH(int, kind);
        struct Scheduling
        {
            int policy = -1;
            int nice = 0;
            bool operator==(const Scheduling &) const = default;
        };
        const auto scheduling = [] {
            errno = 0;
            Scheduling s;
            s.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
            s.nice = getpriority(PRIO_PROCESS, gettid());
            return errno ? Scheduling{} : s;
        };
        const Scheduling caller = scheduling();
        QVERIFY(caller.policy >= 0);
        const auto frames = makeStream(176, 144, 3, kBaseUs);
        ZKPlayFrameSink sink;
        std::mutex mutex;
        std::vector<Scheduling> seen; // on the player's thread, at each picture
        sink.setOnPicture([&](const ZKPlayFrameSink::Picture &) {
            const Scheduling s = scheduling();
            std::lock_guard lock(mutex);
            seen.push_back(s);
        });
        const int player = ZKPlayCreatePlayInstance(kind);
        InstanceGuard guard(player);
        QVERIFY(player > 0);
        ZKPlaySetCushionRange(player, 0, 0);
        const auto cbs = sink.callbacks();
        ZKPlayImageCallback(player, &cbs, 1);
        ZKPlayStartPlay(player);
        for (const auto &f : frames)
            QCOMPARE(feed(player, f), 0);
        QVERIFY(waitFor([&] { return sink.count() >= 1; }));
        ZKPlayDestroyPlayInstance(player);
        std::lock_guard lock(mutex);
        QVERIFY(!seen.empty());
        for (const Scheduling &s : seen) {
            QCOMPARE(s.policy, SCHED_BATCH);
            QCOMPARE(s.nice, caller.nice);
        }
        QVERIFY(scheduling() == caller);
    }

    void destroyFromOwnCallbackIsSafe()
    {
        const auto frames = makeStream(176, 144, 5, kBaseUs);
        struct Ctx { int instance = 0; std::atomic<int> calls{0}; } ctx;
        const int pb = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
        InstanceGuard pbGuard(pb);
        ctx.instance = pb;
        ZKPlaySetCallbackMessageEx(pb, [](int code, void *c) {
            auto *x = static_cast<Ctx *>(c);
            if (code == ZKPLAY_MSG_END && x->calls++ == 0)
                ZKPlayDestroyPlayInstance(x->instance);
            return 0;
        }, &ctx);
        for (const auto &f : frames)
            feed(pb, f);
        ZKPlayInputNetFrame(pb, nullptr, 0);
        ZKPlayStartPlay(pb);
        QVERIFY(waitFor([&] { return ctx.calls.load() == 1; }));
        QVERIFY(waitFor([&] { return ZKPlayStartPlay(pb) == ZKPLAY_E_HANDLE; }));
    }
};

QTEST_GUILESS_MAIN(TestZKPlayLive)
#include "tst_zkplaylive.moc"
