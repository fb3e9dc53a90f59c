// The player's decoding and picture conversion: each stream keeps one conversion context, built
// once for its sizes and reused for every picture after that, whatever the size it is shown at.
#include "play/heaptrim.h"
#include "play/videodecoder.h"
#include "testwait.h"

#include <media/testpatterngenerator.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

using orvadex::play::ViewArea;

namespace {

// swscale reports every context it builds; a context kept from one picture to the next says
// nothing.
std::atomic<int> g_scalerMessages{0};
// Errors of the other parts of FFmpeg (a decoder's "non-existing PPS 0 referenced").
std::atomic<int> g_otherErrors{0};

void countScalerMessages(void *object, int level, const char *, va_list)
{
    const AVClass *cls = object ? *static_cast<AVClass **>(object) : nullptr;
    if (cls && cls->class_name && std::strcmp(cls->class_name, "SWScaler") == 0)
        ++g_scalerMessages;
    else if (level <= AV_LOG_ERROR)
        ++g_otherErrors;
}

orvadex::media::Frame frameOf(const std::vector<uint8_t> &wire)
{
    orvadex::media::Frame frame;
    if (orvadex::media::parseHeader(wire.data(), wire.size(), frame.header) == orvadex::media::ParseStatus::Ok)
        frame.payload.assign(wire.begin() + long(orvadex::media::kFrameHeaderSize), wire.end());
    return frame;
}

AVFrame *greyPicture(int width, int height)
{
    AVFrame *f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < rows; ++y)
            std::memset(f->data[plane] + y * f->linesize[plane], 128, size_t(f->linesize[plane]));
    }
    return f;
}

bool samePlanes(const AVFrame *a, const AVFrame *b)
{
    if (!a || !b || a->width != b->width || a->height != b->height || a->format != b->format)
        return false;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? a->height : (a->height + 1) / 2;
        const int bytes = plane == 0 ? a->width : (a->width + 1) / 2;
        for (int y = 0; y < rows; ++y)
            if (std::memcmp(a->data[plane] + y * a->linesize[plane], b->data[plane] + y * b->linesize[plane],
                            size_t(bytes)) != 0)
                return false;
    }
    return true;
}

} // namespace

class TestVideoConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_DEBUG);
        av_log_set_callback(countScalerMessages);
    }

    void cleanupTestCase() { av_log_set_callback(av_log_default_callback); }

    // What closed decoders give back (contexts, picture pools, pictures) lies in pieces between
    // blocks still in use; the heap is trimmed once a batch of them has closed, so that it goes
    // back to the system. First: no decoder of another test closes before it.
    void closedDecodersHaveTheHeapTrimmed()
    {
        orvadex::media::GeneratorOptions o;
        o.width = 352;
        o.height = 288;
        auto gen = orvadex::media::TestPatternGenerator::create(o);
        QVERIFY(gen);
        const orvadex::media::Frame key = frameOf(gen->nextFrame());
        QVERIFY(key.header.isKeyFrame());

        const int before = orvadex::play::heapTrims();
        {
            std::vector<std::unique_ptr<orvadex::play::VideoDecoder>> batch;
            for (int i = 0; i < 4; ++i) {
                batch.push_back(std::make_unique<orvadex::play::VideoDecoder>());
                batch.back()->decode(key);
                QVERIFY(batch.back()->isOpen());
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(orvadex::play::heapTrims() > before, kEventWaitMs);
    }

    // A stream taken up in its middle (a record file's first picture, a pane opened late) is
    // decoded from its next key frame: the frames before it refer to pictures the decoder never
    // saw, and FFmpeg complains of each of them. The same after frames were left out.
    void decodingStartsAtTheNextKeyFrame()
    {
        orvadex::media::GeneratorOptions o;
        o.width = 352;
        o.height = 288;
        o.keyFrameInterval = 10;
        o.startTimeUs = 1772618400LL * 1000000;
        auto gen = orvadex::media::TestPatternGenerator::create(o);
        QVERIFY(gen);
        std::vector<orvadex::media::Frame> frames;
        for (int i = 0; i < 30; ++i)
            frames.push_back(frameOf(gen->nextFrame()));
        QVERIFY(frames.at(0).header.isKeyFrame() && frames.at(10).header.isKeyFrame());
        QVERIFY(!frames.at(3).header.isKeyFrame());

        orvadex::play::VideoDecoder decoder;
        g_otherErrors = 0;
        for (int i = 3; i < 10; ++i)
            QVERIFY2(!decoder.decode(frames.at(size_t(i))), qPrintable(QString::number(i)));
        QVERIFY(!decoder.hasPicture());
        for (int i = 10; i < 12; ++i)
            decoder.decode(frames.at(size_t(i)));
        QVERIFY(decoder.hasPicture());
        decoder.skipUntilKeyFrame(); // frames 12 to 14 left out
        for (int i = 15; i < 20; ++i)
            QVERIFY2(!decoder.decode(frames.at(size_t(i))), qPrintable(QString::number(i)));
        for (int i = 20; i < 30; ++i)
            decoder.decode(frames.at(size_t(i)));
        QCOMPARE(g_otherErrors.load(), 0);
        QVERIFY(decoder.error().empty());
    }

    void contextIsBuiltOncePerSize_data()
    {
        QTest::addColumn<int>("outWidth");
        QTest::addColumn<int>("outHeight");
        QTest::addColumn<int>("cropLeft");
        QTest::newRow("picture size") << 0 << 0 << 0;
        QTest::newRow("even pane") << 318 << 238 << 0;
        QTest::newRow("odd width") << 317 << 238 << 0;
        QTest::newRow("odd height") << 318 << 237 << 0;
        QTest::newRow("odd both, larger") << 1275 << 955 << 0;
        QTest::newRow("zoomed in, odd width") << 317 << 238 << 3;
    }

    void contextIsBuiltOncePerSize()
    {
        QFETCH(int, outWidth);
        QFETCH(int, outHeight);
        QFETCH(int, cropLeft);
        AVFrame *picture = greyPicture(352, 288);
        QVERIFY(picture);
        const int w = outWidth > 0 ? outWidth : 352;
        const int h = outHeight > 0 ? outHeight : 288;
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
        ViewArea area;
        area.left = cropLeft;
        SwsContext *cache = nullptr;
        QVERIFY(orvadex::play::frameToRgb32(picture, reinterpret_cast<uint8_t *>(pixels.data()), w * 4, area, &cache,
                                            outWidth, outHeight));
        QVERIFY(cache);
        g_scalerMessages = 0;
        for (int i = 0; i < 5; ++i) {
            std::fill(pixels.begin(), pixels.end(), 0u);
            QVERIFY(orvadex::play::frameToRgb32(picture, reinterpret_cast<uint8_t *>(pixels.data()), w * 4, area,
                                                &cache, outWidth, outHeight));
        }
        QCOMPARE(g_scalerMessages.load(), 0);
        // Every pixel written, the last column too: mid grey.
        for (size_t i = 0; i < pixels.size(); ++i) {
            const int g = int((pixels[i] >> 8) & 0xFF);
            if (g < 110 || g > 150)
                QFAIL(qPrintable(QStringLiteral("pixel %1 of %2x%3 is %4").arg(i).arg(w).arg(h).arg(pixels[i], 8, 16)));
        }
        orvadex::play::freeConversion(&cache);
        av_frame_free(&picture);
    }

    // A picture converted into a buffer of exactly its output size: nothing is written past the
    // buffer's end (a heap overrun the sanitizers cannot see in the scaler's assembly).
    void writesNothingPastThePicture_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("out");
        QTest::newRow("700x288, kept before stretching") << 700 << 288 << QSize(700, 288);
        QTest::newRow("1276x956, a full pane") << 1276 << 956 << QSize(1276, 956);
        QTest::newRow("704x576") << 704 << 576 << QSize(704, 576);
        QTest::newRow("odd width") << 703 << 288 << QSize(703, 288);
        QTest::newRow("reduced to a small pane") << 352 << 288 << QSize(318, 238);
        QTest::newRow("enlarged to one pane") << 704 << 576 << QSize(1276, 956);
    }

    void writesNothingPastThePicture()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, out);
        AVFrame *picture = greyPicture(width, height);
        QVERIFY(picture);
        const size_t size = size_t(out.width()) * size_t(out.height()) * 4;
        std::vector<uint8_t> buffer(size + 64, 0xAB);
        SwsContext *cache = nullptr;
        QVERIFY(orvadex::play::frameToRgb32(picture, buffer.data(), out.width() * 4, ViewArea{}, &cache, out.width(),
                                            out.height()));
        for (size_t i = size; i < buffer.size(); ++i)
            QVERIFY2(buffer[i] == 0xAB, qPrintable(QStringLiteral("byte %1 past the picture written").arg(i - size)));
        orvadex::play::freeConversion(&cache);
        av_frame_free(&picture);
    }

    // The decoder copies each frame into a packet buffer of its own and reuses it: its pictures
    // are those a plain decode of the same frames gives, across key frames larger than the buffer
    // first made, and with the caller's frame gone as soon as decode() returns.
    void decodesAsAPlainDecoderDoes()
    {
        using namespace orvadex::media;
        GeneratorOptions options;
        options.width = 704;
        options.height = 576;
        options.content = PictureContent::Camera;
        options.bitRate = 20'000'000;
        options.keyFrameInterval = 4;
        options.burnClock = false;
        std::string error;
        const auto generator = TestPatternGenerator::create(options, &error);
        QVERIFY2(generator, error.c_str());
        FrameReader reader;
        std::vector<Frame> frames;
        for (int i = 0; i < 10; ++i) {
            const std::vector<uint8_t> wire = generator->nextFrame();
            QVERIFY(!wire.empty());
            QVERIFY(reader.push(wire.data(), wire.size()));
            Frame frame;
            QVERIFY(reader.next(frame));
            frames.push_back(std::move(frame));
        }
        size_t largest = 0, smallest = SIZE_MAX;
        for (const Frame &f : frames) {
            largest = std::max(largest, f.payload.size());
            smallest = std::min(smallest, f.payload.size());
        }
        QVERIFY2(largest > 64 * 1024 && smallest < largest / 2, "the stream must have key frames larger than the rest");

        const AVCodec *codec = avcodec_find_decoder(frames[0].header.codec == Codec::H264 ? AV_CODEC_ID_H264
                                                                                         : AV_CODEC_ID_MPEG4);
        AVCodecContext *plain = avcodec_alloc_context3(codec);
        plain->thread_count = 1;
        QCOMPARE(avcodec_open2(plain, codec, nullptr), 0);
        AVPacket *packet = av_packet_alloc();
        AVFrame *expected = av_frame_alloc();
        orvadex::play::VideoDecoder decoder;
        int compared = 0;
        for (const Frame &f : frames) {
            std::vector<uint8_t> padded(f.payload);
            padded.resize(f.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = padded.data();
            packet->size = int(f.payload.size());
            QCOMPARE(avcodec_send_packet(plain, packet), 0);
            const bool plainGot = avcodec_receive_frame(plain, expected) == 0;

            auto given = std::make_unique<Frame>(f);
            const bool got = decoder.decode(*given);
            given.reset();
            QCOMPARE(got, plainGot);
            if (!got)
                continue;
            AVFrame *picture = decoder.pictureRef();
            QVERIFY2(samePlanes(picture, expected), qPrintable(QStringLiteral("picture %1 differs").arg(compared)));
            av_frame_free(&picture);
            ++compared;
        }
        QVERIFY(compared >= 8);
        av_frame_free(&expected);
        av_packet_free(&packet);
        avcodec_free_context(&plain);
    }

    // Converted straight into a wider image (the window's, at the pane's place), the scaler's
    // overrun past each row is put back: the pixels right of the picture keep their values, for
    // every width short of a whole group of 8.
    void pixelsBesideThePictureStay_data()
    {
        QTest::addColumn<int>("outWidth");
        for (int w = 313; w <= 320; ++w)
            QTest::newRow(qPrintable(QStringLiteral("width %1").arg(w))) << w;
        QTest::newRow("a full pane") << 1276;
    }

    void pixelsBesideThePictureStay()
    {
        QFETCH(int, outWidth);
        AVFrame *picture = greyPicture(352, 288);
        QVERIFY(picture);
        const int outHeight = 200, left = 3, stride = (left + outWidth + 16) * 4;
        std::vector<uint8_t> image(size_t(stride) * outHeight, 0x5A);
        SwsContext *cache = nullptr;
        QVERIFY(orvadex::play::frameToRgb32(picture, image.data() + left * 4, stride, ViewArea{}, &cache, outWidth,
                                            outHeight));
        for (int y = 0; y < outHeight; ++y) {
            const uint8_t *row = image.data() + size_t(y) * stride;
            for (int x = 0; x < stride / 4; ++x) {
                const bool inside = x >= left && x < left + outWidth;
                if (!inside)
                    QVERIFY2(row[x * 4] == 0x5A && row[x * 4 + 3] == 0x5A,
                             qPrintable(QStringLiteral("pixel %1 of row %2 beside the picture changed").arg(x).arg(y)));
                else if (x == left + outWidth - 1)
                    QVERIFY2(row[x * 4] != 0x5A, qPrintable(QStringLiteral("row %1 not written to its end").arg(y)));
            }
        }
        orvadex::play::freeConversion(&cache);
        av_frame_free(&picture);
    }

    // Rows padded to whole groups of 8 pixels, handed over as free, are written in one pass: the
    // picture is the same as in packed rows, and nothing past the last row's padding is touched.
    void paddedRowsHoldTheSamePicture_data()
    {
        QTest::addColumn<QSize>("out");
        QTest::newRow("reduced to a small pane") << QSize(318, 238);
        QTest::newRow("odd width unscaled") << QSize(703, 288);
        QTest::newRow("whole groups already") << QSize(320, 240);
    }

    void paddedRowsHoldTheSamePicture()
    {
        QFETCH(QSize, out);
        AVFrame *picture = greyPicture(out.width() == 703 ? 703 : 352, 288);
        QVERIFY(picture);
        // A horizontal ramp, so a row shifted or cut short shows.
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x)
                picture->data[0][y * picture->linesize[0] + x] = uint8_t(16 + (x * 200) / picture->width);
        const int w = out.width(), h = out.height();
        std::vector<uint8_t> packed(size_t(w) * h * 4 + 64);
        SwsContext *cache = nullptr;
        QVERIFY(orvadex::play::frameToRgb32(picture, packed.data(), w * 4, ViewArea{}, &cache, w, h));
        const int stride = ((w + 7) & ~7) * 4;
        std::vector<uint8_t> padded(size_t(stride) * h + 64, 0xAB);
        QVERIFY(orvadex::play::frameToRgb32(picture, padded.data(), stride, ViewArea{}, &cache, w, h, true));
        for (int y = 0; y < h; ++y)
            QVERIFY2(std::memcmp(packed.data() + size_t(y) * w * 4, padded.data() + size_t(y) * stride, size_t(w) * 4) == 0,
                     qPrintable(QStringLiteral("row %1 differs").arg(y)));
        for (size_t i = size_t(stride) * h; i < padded.size(); ++i)
            QVERIFY2(padded[i] == 0xAB, qPrintable(QStringLiteral("byte %1 past the rows written").arg(i)));
        orvadex::play::freeConversion(&cache);
        av_frame_free(&picture);
    }
};

QTEST_APPLESS_MAIN(TestVideoConvert)
#include "tst_videoconvert.moc"
