#include "playtesthelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace playtest;

// What the play library holds in memory for a stream: its decoder (with its picture pools) and
// the last picture it decoded. A console runs for a shift: whatever stops a stream, these go back.

namespace {

ZKPlayResources held()
{
    ZKPlayResources r{};
    ZKPlayGetResources(&r);
    return r;
}

bool nothingHeld()
{
    const ZKPlayResources r = held();
    return r.instances == 0 && r.retired == 0 && r.decoders == 0 && r.pictures == 0;
}

QByteArray describe(const ZKPlayResources &r)
{
    return QByteArray("instances ") + QByteArray::number(r.instances) + ", retired " + QByteArray::number(r.retired)
           + ", decoders " + QByteArray::number(r.decoders) + ", pictures " + QByteArray::number(r.pictures);
}

enum class Stop { Destroy, StopThenDestroy, DestroyFromPictureCallback, DestroyFromMessageCallback };

} // namespace

Q_DECLARE_METATYPE(Stop)

class TestZKPlayResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(ZKPlayInitPlayLib(0, 0, 0), 0); }
    void cleanupTestCase() { ZKPlayDeinitPlayLib(); }
    void init() { QVERIFY2(waitFor(nothingHeld), describe(held()).constData()); }

    void aStoppedStreamGivesBackItsDecoderAndPicture_data()
    {
        QTest::addColumn<Stop>("stop");
        QTest::newRow("destroyed") << Stop::Destroy;
        QTest::newRow("stopped, then destroyed") << Stop::StopThenDestroy;
        // A receiver that closes its stream when told of a picture or of the stream's end does
        // so on the player's own thread: the instance waits for that thread to end.
        QTest::newRow("destroyed from its picture callback") << Stop::DestroyFromPictureCallback;
        QTest::newRow("destroyed from its message callback") << Stop::DestroyFromMessageCallback;
    }

    void aStoppedStreamGivesBackItsDecoderAndPicture()
    {
        QFETCH(Stop, stop);
        const auto frames = makeStream(352, 288, 10, kBaseUs);
        ZKPlayFrameSink sink;
        const int kind = stop == Stop::DestroyFromMessageCallback ? ZKPLAY_KIND_PLAYBACK : ZKPLAY_KIND_LIVE;
        const int instance = ZKPlayCreatePlayInstance(kind);
        QVERIFY(instance > 0);
        // Claimed before the call, told done after it: the test must not race the callback's own
        // destroy and take the handle first.
        std::atomic<bool> claimed{false};
        std::atomic<bool> destroyed{false};
        std::atomic<int> destroyResult{-1};
        const auto destroyOnce = [&] {
            if (!claimed.exchange(true)) {
                destroyResult = ZKPlayDestroyPlayInstance(instance);
                destroyed = true;
            }
        };
        if (stop == Stop::DestroyFromPictureCallback)
            sink.setOnPicture([&](const ZKPlayFrameSink::Picture &) { destroyOnce(); });
        struct MessageHook
        {
            std::function<void(int)> onMessage;
            static int callback(int code, void *context)
            {
                static_cast<MessageHook *>(context)->onMessage(code);
                return 0;
            }
        } hook{[&](int code) {
            if (code == ZKPLAY_MSG_END)
                destroyOnce();
        }};
        if (stop == Stop::DestroyFromMessageCallback)
            QCOMPARE(ZKPlaySetCallbackMessageEx(instance, &MessageHook::callback, &hook), 0);
        const ZKPlayFrameCallbacks cbs = sink.callbacks();
        QCOMPARE(ZKPlayImageCallback(instance, &cbs, 1), 0);
        QCOMPARE(ZKPlaySetCushionRange(instance, 0, 0), 0);
        QCOMPARE(ZKPlayStartPlay(instance), 0);
        for (const auto &f : frames)
            QCOMPARE(feed(instance, f), 0);
        if (kind == ZKPLAY_KIND_PLAYBACK)
            QCOMPARE(ZKPlayInputNetFrame(instance, nullptr, 0), 0); // the end of the records
        QVERIFY(waitFor([&] { return sink.count() >= 1 || destroyed; }));
        switch (stop) {
        case Stop::Destroy:
            QVERIFY(held().decoders >= 1 && held().pictures >= 1);
            QCOMPARE(ZKPlayDestroyPlayInstance(instance), 0);
            break;
        case Stop::StopThenDestroy:
            QCOMPARE(ZKPlayStopPlay(instance), 0);
            QCOMPARE(ZKPlayDestroyPlayInstance(instance), 0);
            break;
        case Stop::DestroyFromPictureCallback:
        case Stop::DestroyFromMessageCallback:
            QVERIFY(waitFor([&] { return destroyed.load(); }));
            QCOMPARE(destroyResult.load(), 0);
            QCOMPARE(ZKPlayDestroyPlayInstance(instance), ZKPLAY_E_HANDLE);
            break;
        }
        QVERIFY2(waitFor(nothingHeld), describe(held()).constData());
    }

    // A stream that is only recorded decodes one picture per file, for the file's picture; the
    // decoder, its picture pools and the picture are not kept for the hours until the next file.
    void aRecordedStreamKeepsNoDecoderBetweenItsFilePictures()
    {
        QTemporaryDir dir;
        // Key frames every 10 pictures: the file's picture comes with the first one.
        orvadex::media::GeneratorOptions o;
        o.width = 352;
        o.height = 288;
        o.keyFrameInterval = 10;
        o.startTimeUs = kBaseUs;
        std::string error;
        auto generator = orvadex::media::TestPatternGenerator::create(o, &error);
        QVERIFY2(generator, error.c_str());
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard guard(live);
        // As the recording engine starts its streams: shown nowhere, never started.
        const auto recordFile = [&](int n) {
            const QByteArray path = dir.filePath(QStringLiteral("rec%1.rf").arg(n)).toUtf8();
            const QByteArray picture = dir.filePath(QStringLiteral("rec%1.jpg").arg(n)).toUtf8();
            ZKPlayLocalRecord record{};
            record.path = path.constData();
            record.picturePath = picture.constData();
            record.kind = ZKPLAY_RECORD_OWN;
            if (ZKPlayStartlocalrecordFile(live, &record) != ZKPLAY_OK)
                return false;
            // Two key frames' worth: the picture, then pictures that are only written.
            for (int i = 0; i < 25; ++i) {
                const Bytes frame = generator->nextFrame();
                if (feed(live, frame) != ZKPLAY_OK)
                    return false;
            }
            return waitFor([&] { return stats(live).queuedFrames == 0; }) && QFile::exists(QString::fromUtf8(picture));
        };
        for (int file = 1; file <= 3; ++file) {
            QVERIFY(recordFile(file));
            QVERIFY2(waitFor([] { return held().decoders == 0 && held().pictures == 0; }), describe(held()).constData());
            uint64_t start = 0, end = 0;
            // A file switch of the recording engine: the file closed, the next one started.
            QCOMPARE(ZKPlayStoplocalrecord(live, &start, &end), ZKPLAY_OK);
            QVERIFY(end > start);
        }
        QCOMPARE(held().instances, 1u);
        QCOMPARE(ZKPlayDestroyPlayInstance(live), 0);
        QVERIFY2(waitFor(nothingHeld), describe(held()).constData());
    }
};

QTEST_GUILESS_MAIN(TestZKPlayResources)
#include "tst_zkplayresources.moc"
