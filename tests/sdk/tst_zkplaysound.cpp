/*
 * Exercises the play library's sound side: volume and mute, playing of fed audio, and two-way
 * talk. Tests create an instance of the kind they need, feed it generated tone frames or receive
 * the microphone's frames through a callback, then compare return codes, getters and the
 * instance's counters. Feeding and playing are not in step, so playback checks wait on those
 * counters first. The library is set up once for the whole class, and microphone volume and mute
 * belong to no instance, so tests that change them put them back.
 */
#include "playtesthelpers.h"

#include <QTest>

using namespace playtest;
using namespace orvadex::media;

namespace {

// Gathers the frames the talk callback delivers. The callback and the test may touch the list at
// the same time, so every access takes the mutex.
struct TalkCapture
{
    std::mutex mutex;
    std::vector<Bytes> frames;

    static int callback(int length, const char *data, void *context)
    {
        auto *self = static_cast<TalkCapture *>(context);
        std::lock_guard lock(self->mutex);
        // The bytes are copied, so a frame can still be parsed after the callback has returned.
        self->frames.emplace_back(reinterpret_cast<const uint8_t *>(data),
                                  reinterpret_cast<const uint8_t *>(data) + length);
        return 0;
    }
    size_t size()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

} // namespace

// Sound, volume and two-way talk. The machines the tests run on have no audio device, so the
// silent output stands in and keeps the same state.
class TestZKPlaySound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ZKPlayInitPlayLib(0, 0, 0);
        if (ZKPlayHasAudioDevice())
            qInfo("an audio device is present: sound reaches it");
    }
    void cleanupTestCase() { ZKPlayDeinitPlayLib(); }

    // Volume and mute belong to the instance, not to the open sound: 35 set before opening
    // survives both the open and the close. Once the instance is destroyed its handle is refused.
    void volumeAndMuteKeepTheirState()
    {
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        QCOMPARE(ZKPlayGetPlayVolume_s(live), 100);
        QCOMPARE(ZKPlayGetMute_s(live), 0);
        QCOMPARE(ZKPlaySetPlayVolume_s(live, 35), 0);
        QCOMPARE(ZKPlayOpenSound(live), 0);
        QCOMPARE(ZKPlayGetPlayVolume_s(live), 35);
        QCOMPARE(ZKPlaySetMute_s(live, 1), 0);
        QCOMPARE(ZKPlayGetMute_s(live), 1);
        QCOMPARE(ZKPlayCloseSound(live), 0);
        QCOMPARE(ZKPlayGetPlayVolume_s(live), 35);
        QCOMPARE(ZKPlayGetMute_s(live), 1);
        ZKPlayDestroyPlayInstance(live);
        QCOMPARE(ZKPlayGetPlayVolume_s(live), ZKPLAY_E_HANDLE);
    }

    // Both ends of the range, 0 and 100, are accepted; the values just outside them are not.
    void volumeOutOfRangeIsRefused_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("result");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("100") << 100 << 0;
        QTest::newRow("-1") << -1 << ZKPLAY_E_INVALIDARG;
        QTest::newRow("101") << 101 << ZKPLAY_E_INVALIDARG;
        QTest::newRow("65535") << 65535 << ZKPLAY_E_INVALIDARG;
    }

    void volumeOutOfRangeIsRefused()
    {
        QFETCH(int, volume);
        QFETCH(int, result);
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        QCOMPARE(ZKPlaySetPlayVolume_s(live, volume), result);
        QCOMPARE(ZKPlaySetMicPlayVolume(volume), result);
        ZKPlayDestroyPlayInstance(live);
        // The microphone volume outlives the instance, so an accepted 0 from one row would
        // otherwise carry over into later tests.
        ZKPlaySetMicPlayVolume(100);
    }

    void audioPlaysOnlyWhileSoundIsOpen_data()
    {
        QTest::addColumn<int>("codec");
        QTest::newRow("G.711 mu-law") << int(Codec::G711U);
        QTest::newRow("G.711 A-law") << int(Codec::G711A);
        QTest::newRow("PCM") << int(Codec::PcmS16);
    }

    void audioPlaysOnlyWhileSoundIsOpen()
    {
        QFETCH(int, codec);
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        // 320 samples at 8000 Hz last 40 ms, so each start time moves on by 40000 us: tone(3)
        // starts 120000 us after kBaseUs.
        auto tone = [&](int i) { return makeToneFrame(Codec(codec), 8000, kBaseUs + i * 40000, 320, 440.0, uint32_t(i)); };
        // Nothing queued means each frame given has been through the player, so every wait
        // below ends on what was fed, not on a guess at how long the worker takes.
        QCOMPARE(feed(live, tone(0)), 0);
        QVERIFY(waitFor([&] { return stats(live).framesReceived == 1 && stats(live).queuedFrames == 0; }));
        QCOMPARE(stats(live).audioSamplesPlayed, uint64_t(0));
        QCOMPARE(ZKPlayOpenSound(live), 0);
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(feed(live, tone(i)), 0);
        QVERIFY(waitFor([&] { return stats(live).framesReceived == 6 && stats(live).queuedFrames == 0; }));
        // Five frames of 320 make 1600 samples. A total of 1920 would mean that tone(0), fed
        // before the sound was opened, had been kept and played late.
        QCOMPARE(stats(live).audioSamplesPlayed, uint64_t(5 * 320));
        QCOMPARE(ZKPlayCloseSound(live), 0);
        QCOMPARE(feed(live, tone(6)), 0);
        QVERIFY(waitFor([&] { return stats(live).framesReceived == 7 && stats(live).queuedFrames == 0; }));
        // The seventh frame was taken in, yet the total stays at 1600: closed sound consumes audio
        // without playing it.
        QCOMPARE(stats(live).audioSamplesPlayed, uint64_t(5 * 320));
        ZKPlayDestroyPlayInstance(live);
    }

    void talkFormatIsChecked_data()
    {
        QTest::addColumn<uint>("rate");
        QTest::addColumn<uint>("bits");
        QTest::addColumn<uint>("encoding");
        QTest::addColumn<int>("result");
        QTest::newRow("8 kHz 16 bit mu-law") << 8000u << 16u << 3u << 0;
        QTest::newRow("16 kHz PCM") << 16000u << 16u << 1u << 0;
        // Each refused row differs from the first accepted one in a single field, so the refusal
        // can only come from that field.
        QTest::newRow("44.1 kHz") << 44100u << 16u << 3u << ZKPLAY_E_INVALIDARG;
        QTest::newRow("8 bit") << 8000u << 8u << 3u << ZKPLAY_E_INVALIDARG;
        QTest::newRow("unknown encoding") << 8000u << 16u << 9u << ZKPLAY_E_INVALIDARG;
    }

    void talkFormatIsChecked()
    {
        QFETCH(uint, rate);
        QFETCH(uint, bits);
        QFETCH(uint, encoding);
        QFETCH(int, result);
        const int talk = ZKPlayCreatePlayInstance(ZKPLAY_KIND_TALK);
        InstanceGuard talkGuard(talk);
        ZKPlayAudioFormat format{rate, bits, encoding, 0, 0};
        QCOMPARE(ZKPlayStartDualTalk(talk, &format), result);
        // Stopping succeeds also after a refused start, when no talk is running.
        QCOMPARE(ZKPlayStopDualTalk(talk), 0);
        ZKPlayDestroyPlayInstance(talk);
    }

    void talkNeedsATalkInstance()
    {
        const int live = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        InstanceGuard liveGuard(live);
        ZKPlayAudioFormat format{8000, 16, 3, 0, 0};
        QCOMPARE(ZKPlayStartDualTalk(live, &format), ZKPLAY_E_STATE);
        // The instance's kind is reported ahead of the missing format: the result is the state
        // error, not the invalid argument.
        QCOMPARE(ZKPlayStartDualTalk(live, nullptr), ZKPLAY_E_STATE);
        ZKPlayDestroyPlayInstance(live);
    }

    void microphoneDeliversTalkFramesUntilStopped()
    {
        // Declared before the guard and so destroyed after it, because the library is given its
        // address as the callback context.
        TalkCapture capture;
        const int talk = ZKPlayCreatePlayInstance(ZKPLAY_KIND_TALK);
        InstanceGuard talkGuard(talk);
        QCOMPARE(ZKPlayRegisterSetDualCallback(talk, &TalkCapture::callback, &capture), 0);
        ZKPlayAudioFormat format{8000, 16, 3, 0, 0};
        QCOMPARE(ZKPlayStartDualTalk(talk, &format), 0);
        // A second start while talk is running is refused, and the running talk goes on delivering
        // frames.
        QCOMPARE(ZKPlayStartDualTalk(talk, &format), ZKPLAY_E_STATE);
        QVERIFY(waitFor([&] { return capture.size() >= 3; }));
        {
            // Held for the whole loop, since a new frame could make the vector reallocate under
            // the iteration.
            std::lock_guard lock(capture.mutex);
            for (const Bytes &f : capture.frames) {
                // A new reader for each delivery proves that every callback carries a complete
                // frame, with nothing left over from the one before.
                FrameReader reader;
                QVERIFY(reader.push(f.data(), f.size()));
                Frame frame;
                QVERIFY(reader.next(frame));
                QCOMPARE(int(frame.header.kind), int(StreamKind::Audio));
                QCOMPARE(int(frame.header.codec), int(Codec::G711U));
                QCOMPARE(frame.header.sampleRate, 8000u);
                QCOMPARE(frame.payload.size(), size_t(320)); // 40 ms of 8 kHz, one byte each
            }
        }
        QCOMPARE(ZKPlayStopDualTalk(talk), 0);
        const size_t atStop = capture.size();
        // At 40 ms a frame, 200 ms leaves room for about five more, so a microphone still
        // delivering would change the count.
        QThread::msleep(200);
        QCOMPARE(capture.size(), atStop);
        ZKPlayDestroyPlayInstance(talk);
    }

    void talkPlaysTheDevicesAudio()
    {
        const int talk = ZKPlayCreatePlayInstance(ZKPLAY_KIND_TALK);
        InstanceGuard talkGuard(talk);
        ZKPlayAudioFormat format{8000, 16, 3, 0, 0};
        QCOMPARE(ZKPlayStartDualTalk(talk, &format), 0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(feed(talk, makeToneFrame(Codec::G711U, 8000, kBaseUs + i * 40000, 320, 1000.0)), 0);
        // Four frames of 320 give 1280 samples. Talk plays them without ZKPlayOpenSound, unlike
        // the live instance above.
        QVERIFY(waitFor([&] { return stats(talk).audioSamplesPlayed == 4 * 320; }));
        ZKPlayStopDualTalk(talk);
        ZKPlayDestroyPlayInstance(talk);
    }

    // These calls take no instance. The first check relies on the microphone being unmuted when
    // the test begins.
    void microphoneMuteAndVolume()
    {
        QCOMPARE(ZKPlayGetMicMute(), 0);
        QCOMPARE(ZKPlaySetMicMute(1), 0);
        QCOMPARE(ZKPlayGetMicMute(), 1);
        QCOMPARE(ZKPlaySetMicMute(0), 0);
        QCOMPARE(ZKPlaySetMicPlayVolume(60), 0);
        QCOMPARE(ZKPlayGetMicPlayVolume(), 60);
        ZKPlaySetMicPlayVolume(100);
    }
};

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestZKPlaySound)
#include "tst_zkplaysound.moc"
