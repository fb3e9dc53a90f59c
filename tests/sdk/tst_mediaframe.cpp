/*
 * Tests the framing that carries media through a stream or a file, and the parts that fill it.
 * Frames are built by hand or by the test pattern generator, then parsed back by parseHeader, by
 * FrameReader from arbitrary chunks, or by RecordFileReader from disk. The damaged-input tests
 * start from a valid frame or file and spoil one thing, so that the expected status has a single
 * cause. The tests share no state, and the G.711 conversion is checked on bare samples.
 */
#include <media/g711.h>
#include <media/mediaframe.h>
#include <media/recordfile.h>
#include <media/testpatterngenerator.h>

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace orvadex::media;

namespace {

// A video frame whose header passes each check, the starting point for the damage rows. The
// payload is filler and not real H.264, so it serves tests of the framing but cannot be decoded.
std::vector<uint8_t> validVideoFrame(size_t payload = 16)
{
    FrameHeader h;
    h.kind = StreamKind::Video;
    h.codec = Codec::H264;
    h.flags = KeyFrame;
    h.width = 352;
    h.height = 288;
    h.timestampUs = 123456789;
    std::vector<uint8_t> data(payload, 0xAB);
    return encodeFrame(h, data.data(), data.size());
}

// Writes v with its lowest byte first, the header's byte order: 0x01020304 at 24 gives 04 03 02 01
// in bytes 24 to 27. The buffer must already reach at + 4.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

class TestMediaFrame : public QObject
{
    Q_OBJECT

private slots:
    void headerRoundTripsEveryField()
    {
        FrameHeader h;
        h.kind = StreamKind::Audio;
        h.codec = Codec::G711U;
        h.flags = KeyFrame;
        h.sampleRate = 8000;
        // This value needs 51 bits, so a timestamp cut to 32 bits on the way would show.
        h.timestampUs = 1772618400123456LL;
        h.sequence = 77;
        const uint8_t payload[3] = {1, 2, 3};
        const auto bytes = encodeFrame(h, payload, 3);
        QCOMPARE(bytes.size(), kFrameHeaderSize + 3);
        FrameHeader back;
        QCOMPARE(int(parseHeader(bytes.data(), bytes.size(), back)), int(ParseStatus::Ok));
        QCOMPARE(int(back.kind), int(StreamKind::Audio));
        QCOMPARE(int(back.codec), int(Codec::G711U));
        QCOMPARE(back.sampleRate, 8000u);
        QCOMPARE(back.timestampUs, h.timestampUs);
        // payloadSize was never set in h; encodeFrame fills it from the length it is given.
        QCOMPARE(back.payloadSize, 3u);
        QCOMPARE(back.sequence, 77u);
        QVERIFY(back.isKeyFrame());
    }

    void readerJoinsFramesSplitAnywhere_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("7 bytes") << 7;
        QTest::newRow("1 byte") << 1;
        // Whole frames and a part of the next in one push: the whole ones skip the buffer.
        QTest::newRow("frame and a half") << int(kFrameHeaderSize + 150);
        QTest::newRow("all at once") << 100000;
    }

    // Five frames with payloads of 100, 137, 174, 211 and 248 bytes are joined and pushed in
    // chunks of the row's size. In the "frame and a half" row the first chunk holds the whole
    // first frame and 50 bytes of the second. The third frame out, for example, must have 174
    // bytes and end in 3, which shows a lost, doubled or misplaced frame.
    void readerJoinsFramesSplitAnywhere()
    {
        QFETCH(int, chunk);
        std::vector<uint8_t> stream;
        for (int i = 0; i < 5; ++i) {
            auto f = validVideoFrame(100 + size_t(i) * 37);
            f.back() = uint8_t(i + 1); // the last payload byte tells the frames apart
            stream.insert(stream.end(), f.begin(), f.end());
        }
        FrameReader reader;
        int frames = 0;
        for (size_t pos = 0; pos < stream.size(); pos += size_t(chunk)) {
            QVERIFY(reader.push(stream.data() + pos, std::min<size_t>(size_t(chunk), stream.size() - pos)));
            Frame f;
            // One push can complete several frames, so the reader is drained before the next push.
            while (reader.next(f)) {
                QCOMPARE(f.payload.size(), size_t(100 + frames * 37));
                QCOMPARE(int(f.payload.back()), frames + 1);
                ++frames;
            }
            // After draining, at most one unfinished frame may be left. The largest is a header
            // plus 100 + 4 * 37 = 248 bytes, so a reader that keeps consumed bytes fails here.
            QVERIFY(reader.pendingBytes() <= kFrameHeaderSize + 100 + 4 * 37);
        }
        QCOMPARE(frames, 5);
    }

    // 20 bytes end before the payload length at offset 24. An incomplete header is no error: next
    // gives nothing, failed stays false, and the rest of the bytes complete the frame.
    void truncatedHeaderWaitsForMore()
    {
        const auto f = validVideoFrame();
        FrameReader reader;
        QVERIFY(reader.push(f.data(), 20));
        Frame out;
        QVERIFY(!reader.next(out));
        QVERIFY(!reader.failed());
        QVERIFY(reader.push(f.data() + 20, f.size() - 20));
        QVERIFY(reader.next(out));
    }

    void readerRejectsDamagedHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        // Applies one change to a fresh valid frame. The offsets used in the rows are 4 for the
        // version, 5 kind, 6 codec, 8 width, 10 height and 24 payload length; a change of the
        // header layout has to be followed here.
        auto make = [](const std::function<void(std::vector<uint8_t> &)> &damage) {
            auto f = validVideoFrame();
            damage(f);
            return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
        };
        QTest::newRow("garbage") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n0123456789") << int(ParseStatus::BadMagic);
        QTest::newRow("version") << make([](auto &f) { f[4] = 9; }) << int(ParseStatus::BadVersion);
        QTest::newRow("kind") << make([](auto &f) { f[5] = 7; }) << int(ParseStatus::UnknownKind);
        QTest::newRow("unknown codec") << make([](auto &f) { f[6] = 99; }) << int(ParseStatus::UnknownCodec);
        QTest::newRow("audio codec on video") << make([](auto &f) { f[6] = uint8_t(Codec::G711A); }) << int(ParseStatus::UnknownCodec);
        QTest::newRow("zero width") << make([](auto &f) { f[8] = 0; f[9] = 0; }) << int(ParseStatus::BadPictureSize);
        // 33 + 1 * 256 = 289, an odd height that is otherwise of ordinary size.
        QTest::newRow("odd height") << make([](auto &f) { f[10] = 33; f[11] = 1; }) << int(ParseStatus::BadPictureSize);
        QTest::newRow("huge width") << make([](auto &f) { f[8] = 0xFF; f[9] = 0xFF; }) << int(ParseStatus::BadPictureSize);
        // One above the limit, the smallest length that must be refused.
        QTest::newRow("oversized length") << make([](auto &f) { put32(f, 24, kMaxPayloadSize + 1); }) << int(ParseStatus::Oversized);
        // Adding the header size to this length in 32 bits would wrap to a small number, so the
        // length has to be checked before any such sum.
        QTest::newRow("length 4 GiB") << make([](auto &f) { put32(f, 24, 0xFFFFFFFFu); }) << int(ParseStatus::Oversized);
        // The 16 payload bytes of the valid frame remain. An end frame may carry none, so even
        // this small length counts as oversized.
        QTest::newRow("end frame with payload") << make([](auto &f) { f[5] = uint8_t(StreamKind::End); f[6] = 0; }) << int(ParseStatus::Oversized);
    }

    void readerRejectsDamagedHeaders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        FrameReader reader;
        // push itself reports the damage, before next is called. With a header it cannot believe,
        // the reader has no way to tell where the next frame starts, which is why it refuses good
        // bytes too until reset.
        QVERIFY(!reader.push(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
        QVERIFY(reader.failed());
        QCOMPARE(int(reader.status()), status);
        QVERIFY(!reader.error().empty());
        Frame f;
        QVERIFY(!reader.next(f));
        // A failed reader stays failed until reset.
        const auto good = validVideoFrame();
        QVERIFY(!reader.push(good.data(), good.size()));
        reader.reset();
        QVERIFY(reader.push(good.data(), good.size()));
        QVERIFY(reader.next(f));
    }

    void generatorMakesTimestampedDecodableStream_data()
    {
        QTest::addColumn<int>("codec");
        QTest::newRow("preferred") << int(Codec::None);
        QTest::newRow("mpeg4") << int(Codec::Mpeg4);
    }

    // At 25 frames a second each picture is 40000 us after the one before, so frame 20 is stamped
    // 800000 us after the start. The codec is compared with gen->codec() and not with the option,
    // because Codec::None leaves the choice to the generator.
    void generatorMakesTimestampedDecodableStream()
    {
        QFETCH(int, codec);
        GeneratorOptions o;
        o.width = 352;
        o.height = 288;
        o.fps = 25;
        o.label = "Front door";
        o.codec = Codec(codec);
        o.startTimeUs = 1772618400000000LL;
        o.keyFrameInterval = 10;
        std::string error;
        auto gen = TestPatternGenerator::create(o, &error);
        QVERIFY2(gen, error.c_str());
        int keys = 0;
        for (int i = 0; i < 21; ++i) {
            const auto bytes = gen->nextFrame();
            QVERIFY2(!bytes.empty(), gen->error().c_str());
            FrameHeader h;
            QCOMPARE(int(parseHeader(bytes.data(), bytes.size(), h)), int(ParseStatus::Ok));
            QCOMPARE(bytes.size(), kFrameHeaderSize + h.payloadSize);
            QCOMPARE(int(h.kind), int(StreamKind::Video));
            QCOMPARE(int(h.codec), int(gen->codec()));
            QCOMPARE(int(h.width), 352);
            QCOMPARE(int(h.height), 288);
            QCOMPARE(h.timestampUs, o.startTimeUs + int64_t(i) * 40000);
            QCOMPARE(h.sequence, uint32_t(i));
            if (i == 0)
                QVERIFY(h.isKeyFrame());
            keys += h.isKeyFrame();
        }
        // With an interval of 10, the key frames among 0 to 20 are 0, 10 and 20.
        QCOMPARE(keys, 3);
    }

    // Camera-like pictures must cost what a camera's do: about the camera's bit rate (the
    // cheap pattern is a fraction of it) in H.264 Main profile.
    void cameraPicturesComeAtACamerasBitRate_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bitRate");
        QTest::newRow("sub-stream") << 352 << 288 << 500000;
        QTest::newRow("main stream") << 704 << 576 << 2000000;
    }

    void cameraPicturesComeAtACamerasBitRate()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bitRate);
        // Checked before the skip, so the bit rate table is tested on machines without an H.264
        // encoder too.
        QCOMPARE(cameraBitRate(width, height), bitRate);
        if (TestPatternGenerator::preferredCodec() != Codec::H264)
            QSKIP("no H.264 encoder installed");
        // Adds up the payload of 25 frames at 25 a second, which makes one second and gives bits
        // per second when multiplied by 8. The key frame interval of 25 puts one key frame in the
        // sum, as in each second of a longer stream. A failed frame returns 0, which the range
        // check below then refuses.
        const auto secondOf = [&](PictureContent content, std::vector<uint8_t> *first) {
            GeneratorOptions o;
            o.width = width;
            o.height = height;
            o.fps = 25;
            o.label = "Gate CH1";
            o.keyFrameInterval = 25;
            o.startTimeUs = 1;
            o.burnClock = false;
            o.content = content;
            auto gen = TestPatternGenerator::create(o);
            size_t bytes = 0;
            for (int i = 0; i < 25; ++i) {
                auto f = gen->nextFrame();
                if (f.empty())
                    return size_t(0);
                bytes += f.size() - kFrameHeaderSize;
                if (i == 0 && first)
                    *first = std::move(f);
            }
            return bytes;
        };
        std::vector<uint8_t> keyFrame;
        const size_t camera = secondOf(PictureContent::Camera, &keyFrame);
        const size_t pattern = secondOf(PictureContent::Pattern, nullptr);
        const double bits = double(camera) * 8;
        // For the sub-stream's 500000 this allows 300000 to 700000 bits, or 37500 to 87500 bytes
        // in the second.
        QVERIFY2(bits > 0.6 * bitRate && bits < 1.4 * bitRate, qPrintable(QString::number(bits)));
        QVERIFY2(camera > 2 * pattern, qPrintable(QStringLiteral("%1 / %2").arg(camera).arg(pattern)));
        // The sequence parameter set (NAL type 7) names the profile: 77 is Main.
        int profile = -1;
        // Looks for the start code 00 00 01 and a NAL header whose low five bits are 7, as in
        // 0x67; the byte after it is the profile. A four-byte start code is found too, one byte
        // later. The bound i + 4 keeps that last read inside the frame, and profile stays -1 if no
        // parameter set is found.
        for (size_t i = kFrameHeaderSize; i + 4 < keyFrame.size(); ++i)
            if (keyFrame[i] == 0 && keyFrame[i + 1] == 0 && keyFrame[i + 2] == 1 && (keyFrame[i + 3] & 0x1f) == 7) {
                profile = keyFrame[i + 4];
                break;
            }
        QCOMPARE(profile, 77);
    }

    // Each row breaks one limit and keeps the other values ordinary, except "tiny", which is small
    // both ways.
    void generatorRefusesBadParameters_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("fps");
        QTest::newRow("odd width") << 353 << 288 << 25;
        QTest::newRow("tiny") << 8 << 8 << 25;
        QTest::newRow("too wide") << 8192 << 288 << 25;
        QTest::newRow("zero fps") << 352 << 288 << 0;
    }

    void generatorRefusesBadParameters()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, fps);
        std::string error;
        QVERIFY(!TestPatternGenerator::create(w, h, fps, "x", &error));
        QVERIFY(!error.empty());
    }

    // restampFrame changes the header in place, so a recorded frame can get a new time and number
    // without encoding again. Ten zero bytes are no frame and must be refused.
    void restampKeepsPayload()
    {
        auto f = validVideoFrame();
        const auto before = f;
        QVERIFY(restampFrame(f, 42, 7));
        FrameHeader h;
        QCOMPARE(int(parseHeader(f.data(), f.size(), h)), int(ParseStatus::Ok));
        QCOMPARE(h.timestampUs, int64_t(42));
        QCOMPARE(h.sequence, 7u);
        QVERIFY(std::equal(f.begin() + kFrameHeaderSize, f.end(), before.begin() + kFrameHeaderSize));
        std::vector<uint8_t> junk(10, 0);
        QVERIFY(!restampFrame(junk, 1, 1));
    }

    // G.711 steps grow with the level, so the allowed error does too: 16 for a sample of -96, but
    // 1988 for 31808. The step of 997 never lands on 0, so silence is checked apart below the
    // loop.
    void g711RoundTripsWithinQuantisation()
    {
        for (int s = -32000; s <= 32000; s += 997) {
            const int u = ulawToLinear(linearToUlaw(int16_t(s)));
            const int a = alawToLinear(linearToAlaw(int16_t(s)));
            const int tolerance = std::max(16, std::abs(s) / 16);
            QVERIFY2(std::abs(u - s) <= tolerance, qPrintable(QString("mu %1 -> %2").arg(s).arg(u)));
            QVERIFY2(std::abs(a - s) <= tolerance, qPrintable(QString("A %1 -> %2").arg(s).arg(a)));
        }
        QCOMPARE(int(linearToUlaw(0)), 0xFF);
    }

    void recordFileIndexStopsAtTruncatedFrame()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("cut.rf").toStdString();
        auto gen = TestPatternGenerator::create(176, 144, 25, "cut");
        QVERIFY(gen);
        RecordFileWriter w;
        QVERIFY(w.open(path));
        for (int i = 0; i < 10; ++i) {
            const auto f = gen->nextFrame();
            QVERIFY(w.write(f.data(), f.size()));
        }
        QVERIFY(w.close());
        QFile file(QString::fromStdString(path));
        const qint64 full = file.size();
        // Five bytes are missing from the tenth frame, as when a recording is interrupted. The
        // file must still open, with entries 0 to 8; reading entry 9 fails.
        QVERIFY(file.resize(full - 5));
        RecordFileReader r;
        std::string error;
        QVERIFY2(r.open(path, &error), error.c_str());
        QCOMPARE(r.index().size(), size_t(9));
        Frame f;
        QVERIFY(r.read(8, f));
        QVERIFY(!r.read(9, f));
    }

    // Both a file with other contents and a missing one make open return false. The text file is
    // closed first, so that its bytes are on disk when the reader looks.
    void recordFileRejectsOtherFiles()
    {
        QTemporaryDir dir;
        const QString text = dir.filePath("notes.rf");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a recording at all");
        f.close();
        RecordFileReader r;
        std::string error;
        QVERIFY(!r.open(text.toStdString(), &error));
        QVERIFY(!error.empty());
        QVERIFY(!r.open(dir.filePath("missing.rf").toStdString(), &error));
    }
};

QTEST_GUILESS_MAIN(TestMediaFrame)
#include "tst_mediaframe.moc"
