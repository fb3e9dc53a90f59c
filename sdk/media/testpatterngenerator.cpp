/*
 * Paints synthetic pictures, encodes them with libavcodec and wraps the packets as wire frames.
 * create() checks the options, fills in the defaulted ones, opens the encoder and allocates one
 * YUV 4:2:0 picture that is painted over again and again. nextFrame() asks the encoder for a
 * packet first and paints and sends another picture only when it has none. The picture number
 * drives everything: it moves the contents, serves as pts and, through timestampOf(), gives both
 * the burnt-in clock and the header's timestamp. Nothing here locks, so calls on one generator
 * must not overlap.
 */
#include "testpatterngenerator.h"

#include "bitmapfont.h"
#include "g711.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace orvadex::media {

namespace {

// Draws white text with a dark box behind it into the luma plane.
void drawText(AVFrame *f, int x, int y, int scale, const std::string &text)
{
    // A character cell is 6 by 9 units. At scale 4 that is 24 by 36 pixels, and 22 characters need
    // a box of 22 * 24 + 8 = 536 pixels.
    const int cellW = 6 * scale, cellH = 9 * scale;
    const int boxW = int(text.size()) * cellW + 2 * scale;
    // Clipped to the picture, so a text may start off its edge or run past it. Only luma is
    // written: the box keeps the tint of the chroma beneath.
    for (int yy = std::max(0, y); yy < y + cellH && yy < f->height; ++yy) {
        uint8_t *row = f->data[0] + yy * f->linesize[0];
        for (int xx = std::max(0, x); xx < x + boxW && xx < f->width; ++xx)
            row[xx] = 16;
    }
    forEachTextPixel(text, x + scale, y + scale, scale, [f](int px, int py) {
        if (px >= 0 && py >= 0 && px < f->width && py < f->height)
            f->data[0][py * f->linesize[0] + px] = 235;
    });
}

std::string clockText(int64_t timestampUs)
{
    // The clock shows UTC whatever the machine's time zone. Dividing by 10000 below leaves
    // hundredths: 1230000 microseconds reads as second 1 and .23.
    const time_t secs = time_t(timestampUs / 1000000);
    struct tm parts {};
    gmtime_r(&secs, &parts);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  int((timestampUs / 10000) % 100));
    return buf;
}

int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Mixes the bits so that neighbouring inputs give unrelated values. It keeps no state, so asking
// again for the same grid point or window gives the same answer.
uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Smooth noise in 0..1 with features about `cell` pixels apart.
float valueNoise(int x, int y, int cell, uint32_t seed)
{
    // Coordinates must not be negative and cell must be at least 1. With cell 24, x = 30 lies in
    // grid column 1, a quarter of the way to column 2.
    const int cx = x / cell, cy = y / cell;
    const float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    auto at = [seed](int gx, int gy) {
        return float(hash32(uint32_t(gx) * 73856093U ^ uint32_t(gy) * 19349663U ^ seed) & 0xffff) / 65535.0f;
    };
    // Smoothstep flattens the blend at both ends, so the grid lines don't show as creases: 0.25
    // becomes 0.0625 * 2.5 = 0.156.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * sx;
    const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// A plain cast would wrap 260 round to 4 and put dark specks into bright areas wherever noise is
// added.
uint8_t clampByte(int v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

std::string avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

} // namespace

struct TestPatternGenerator::Private
{
    GeneratorOptions options;
    AVCodecContext *ctx = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int64_t pictureIndex = 0;
    uint32_t sequence = 0;
    std::string error;
    // The camera scene's still background, made once; the noise generator's state.
    std::vector<uint8_t> sceneY, sceneU, sceneV;
    uint32_t noiseState = 0x9e3779b9U;

    // create() may give up before all three exist. The free functions accept a null pointer, so a
    // half-built Private is released here too.
    ~Private()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }

    // Computed from the index rather than by adding up durations, so rounding never accumulates:
    // at 30 fps picture 1 is 33333 and picture 3 exactly 100000 microseconds after the start.
    int64_t timestampOf(int64_t index) const
    {
        return options.startTimeUs + index * 1000000 / options.fps;
    }

    // A xorshift step. The state must start non-zero, because zero would stay zero for good.
    uint32_t nextNoise()
    {
        uint32_t x = noiseState;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return noiseState = x;
    }

    // A street-like view: large soft shapes, finer texture and a few sharp-edged blocks with
    // "windows", in muted colours.
    void makeScene()
    {
        // The minimum of 16 pixels a side that create() demands keeps the divisors below above
        // zero: w / 6 and h / 8 are then both 2.
        const int w = options.width, h = options.height;
        // The label picks the view, so channels with different labels normally look different
        // while one label keeps its scene during a run.
        const uint32_t seed = hash32(uint32_t(std::hash<std::string>{}(options.label)));
        sceneY.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The weights add up to 1, so v stays within 0..1 and the luma within 30..220.
                float v = 0.45f * valueNoise(x, y, std::max(8, w / 6), seed) + 0.3f * valueNoise(x, y, 24, seed + 1)
                          + 0.15f * valueNoise(x, y, 6, seed + 2) + 0.1f * valueNoise(x, y, 2, seed + 3);
                sceneY[size_t(y) * w + x] = clampByte(int(30 + v * 190));
            }
        // Buildings in the upper half, their windows a regular grid of darker or lit cells.
        for (int b = 0; b < 6; ++b) {
            const uint32_t r = hash32(seed + 100 + uint32_t(b));
            // One hash supplies size, place and shade through different shifts. At 704 by 576 a
            // building is 70 to 186 pixels wide and 115 to 258 high.
            const int bw = w / 10 + int(r % uint32_t(w / 6)), bh = h / 5 + int((r >> 8) % uint32_t(h / 4));
            const int bx = int((r >> 16) % uint32_t(w - bw)), by = h / 10 + int((r >> 4) % uint32_t(h / 8));
            const int base = 70 + int((r >> 24) % 100);
            for (int y = by; y < by + bh && y < h; ++y)
                for (int x = bx; x < bx + bw && x < w; ++x) {
                    // In a cell of 12 by 14 pixels, columns 4 to 11 and rows 6 to 13 form the
                    // window, 8 by 8; the rest is wall.
                    const bool window = ((x - bx) % 12 > 3) && ((y - by) % 14 > 5);
                    // Hashing the cell's numbers, not the pixel's, gives a window one level
                    // throughout. About one in four is lit.
                    const int lit = (hash32(uint32_t((x - bx) / 12) * 31 + uint32_t((y - by) / 14) + r) & 3) == 0 ? 90 : -35;
                    sceneY[size_t(y) * w + x] = clampByte(base + (window ? lit : 0) + int(sceneY[size_t(y) * w + x] / 8));
                }
        }
        const int cw = w / 2, ch = h / 2;
        sceneU.resize(size_t(cw) * ch);
        sceneV.resize(size_t(cw) * ch);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                // 128 is neutral chroma, so a range of 112 to 144 tints the view only slightly.
                sceneU[size_t(y) * cw + x] = clampByte(int(112 + 32 * valueNoise(x, y, std::max(4, cw / 5), seed + 7)));
                sceneV[size_t(y) * cw + x] = clampByte(int(112 + 32 * valueNoise(x, y, std::max(4, cw / 5), seed + 9)));
            }
    }

    // Scene column or row shown at each picture column or row for the view of the options.
    std::vector<int> viewMap(int size, double pan, bool wrap) const
    {
        const double zoom = std::max(1.0, options.zoom);
        std::vector<int> map(size_t(std::max(0, size)));
        for (int i = 0; i < size; ++i) {
            // Distances from the centre shrink by the zoom, then the pan is added. For size 704
            // and zoom 2, picture column 0 shows scene column 352 - 176 = 176; a pan of 0.25 moves
            // that to 352.
            int s = int(std::floor(size / 2.0 + (i - size / 2.0) / zoom + pan * size));
            // In C++ -10 % 704 is -10, hence the added size and second modulo, which give column
            // 694.
            s = wrap ? ((s % size) + size) % size : std::clamp(s, 0, size - 1);
            map[size_t(i)] = s;
        }
        return map;
    }

    void paintCamera(int64_t index)
    {
        const int w = options.width, h = options.height;
        if (sceneY.empty())
            makeScene();
        const std::vector<int> cols = viewMap(w, options.panX, true), rows = viewMap(h, options.panY, false);
        for (int y = 0; y < h; ++y) {
            uint8_t *row = frame->data[0] + y * frame->linesize[0];
            const uint8_t *src = sceneY.data() + size_t(rows[size_t(y)]) * w;
            // Sensor noise: a few levels up or down on every pixel, new in every picture.
            for (int x = 0; x < w; x += 4) {
                // One random number serves four pixels, a byte each. The low three bits less 3
                // give an offset of -3 to +4.
                const uint32_t n = nextNoise();
                for (int k = 0; k < 4 && x + k < w; ++k)
                    row[x + k] = clampByte(int(src[cols[size_t(x + k)]]) + int((n >> (8 * k)) & 7) - 3);
            }
        }
        for (int y = 0; y < h / 2; ++y) {
            uint8_t *u = frame->data[1] + y * frame->linesize[1];
            uint8_t *v = frame->data[2] + y * frame->linesize[2];
            // Chroma planes are half size, so the mapped luma row is halved. Using the same maps
            // keeps colour and brightness together under pan and zoom.
            const size_t sy = size_t(rows[size_t(2 * y)] / 2);
            const uint8_t *su = sceneU.data() + sy * (w / 2), *sv = sceneV.data() + sy * (w / 2);
            for (int x = 0; x < w / 2; ++x) {
                const uint32_t n = nextNoise();
                const int sx = cols[size_t(2 * x)] / 2;
                u[x] = clampByte(int(su[sx]) + int(n & 3) - 1);
                v[x] = clampByte(int(sv[sx]) + int((n >> 8) & 3) - 1);
            }
        }
        // People and cars: textured blocks crossing the lower half at their own speeds.
        for (int o = 0; o < 4; ++o) {
            const int ow = w / (6 + 2 * o), oh = h / (5 + o);
            const int span = w + ow;
            // Objects enter from beyond the left edge and start over once past the right one. At
            // width 704 object 0 is 117 wide, so ox runs from -117 to 703, 3 pixels a picture.
            const int ox = int((index * (3 + 2 * o) + o * w / 3) % span) - ow;
            const int oy = h / 2 + (o * h / 9) % std::max(1, h / 2 - oh);
            const int shade = 40 + 45 * o;
            for (int y = std::max(0, oy); y < oy + oh && y < h; ++y) {
                uint8_t *row = frame->data[0] + y * frame->linesize[0];
                // The texture is hashed from the position inside the object, so it travels with
                // the object instead of flickering in place.
                for (int x = std::max(0, ox); x < ox + ow && x < w; ++x)
                    row[x] = clampByte(shade + int(hash32(uint32_t((x - ox) / 3) * 977U + uint32_t((y - oy) / 3) + uint32_t(o)) & 31));
            }
            for (int y = std::max(0, oy / 2); y < (oy + oh) / 2 && y < h / 2; ++y) {
                uint8_t *u = frame->data[1] + y * frame->linesize[1];
                uint8_t *v = frame->data[2] + y * frame->linesize[2];
                for (int x = std::max(0, ox / 2); x < (ox + ow) / 2 && x < w / 2; ++x) {
                    u[x] = uint8_t(90 + 30 * o);
                    v[x] = uint8_t(170 - 25 * o);
                }
            }
        }
        // Drawn last so that neither noise nor objects cover the text.
        drawLabels(index);
    }

    // The channel label, then the stream's clock or the caller's text.
    void drawLabels(int64_t index)
    {
        // Text grows with the picture: scale 4 at 576 lines, 2 at 288, and never below 1. The
        // second line starts 10 units down, one unit clear of the 9-unit box above.
        const int scale = std::max(1, options.height / 144);
        drawText(frame, 8, 8, scale, options.label);
        if (options.burnClock)
            drawText(frame, 8, 8 + 10 * scale, scale, clockText(timestampOf(index)));
        if (!options.stampText.empty())
            drawText(frame, options.stampX, options.stampY < 0 ? 8 + 10 * scale : options.stampY, scale,
                     options.stampText);
    }

    void paint(int64_t index)
    {
        if (options.content == PictureContent::Camera) {
            paintCamera(index);
            return;
        }
        const int w = options.width, h = options.height;
        static const uint8_t bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16},
                                           {145, 54, 34},   {106, 202, 222}, {81, 90, 240},
                                           {41, 240, 110},  {16, 128, 128}};
        // The bars slide left by 4 pixels a picture; at width 704 they are back in place after 176
        // pictures.
        const int shift = int(index * 4 % w);
        for (int y = 0; y < h; ++y) {
            uint8_t *row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < w; ++x)
                row[x] = bars[((x + shift) % w) * 8 / w][0];
        }
        for (int y = 0; y < h / 2; ++y) {
            uint8_t *u = frame->data[1] + y * frame->linesize[1];
            uint8_t *v = frame->data[2] + y * frame->linesize[2];
            for (int x = 0; x < w / 2; ++x) {
                // Looks up luma column 2 * x, so colour and brightness change at the same bar
                // edge.
                const int bar = ((2 * x + shift) % w) * 8 / w;
                u[x] = bars[bar][1];
                v[x] = bars[bar][2];
            }
        }
        // A block bouncing across the lower half shows motion at a glance.
        const int side = std::max(8, h / 8);
        // The block moves on a back-and-forth path of 2 * span pixels. At 704 by 576 side is 72
        // and span 632: picture 100 gives 800, which folds back to 1264 - 800 = 464. In tall,
        // narrow pictures side can exceed w, so span is held at 1 and the memset width is cut at
        // the right edge.
        const int span = std::max(1, w - side);
        int bx = int(index * 8 % (2 * span));
        if (bx > span)
            bx = 2 * span - bx;
        const int by = h / 2 + int((h / 2 - side) * (0.5 + 0.5 * std::sin(double(index) / 10.0)));
        for (int y = by; y < by + side && y < h; ++y)
            std::memset(frame->data[0] + y * frame->linesize[0] + bx, 235, size_t(std::min(side, w - bx)));
        drawLabels(index);
    }
};

TestPatternGenerator::TestPatternGenerator(std::unique_ptr<Private> p) : d(std::move(p)) {}
TestPatternGenerator::~TestPatternGenerator() = default;

int cameraBitRate(int width, int height)
{
    // 2 Mbit/s at 704 x 576, 512 kbit/s at 352 x 288: proportional to the area, rounded.
    const int64_t area = int64_t(width) * height;
    // The product needs 64 bits: 405504 * 2000000 is far beyond an int. The result is cut to whole
    // thousands and kept at 128000 or more; 1280 x 720 gives 4545000.
    return int(std::max<int64_t>(128000, area * 2000000 / (704 * 576) / 1000 * 1000));
}

// Asked at run time, because libavcodec can be built without libx264.
Codec TestPatternGenerator::preferredCodec()
{
    return avcodec_find_encoder_by_name("libx264") ? Codec::H264 : Codec::Mpeg4;
}

std::unique_ptr<TestPatternGenerator> TestPatternGenerator::create(int width, int height, int fps,
                                                                   const std::string &label,
                                                                   std::string *error)
{
    GeneratorOptions options;
    options.width = width;
    options.height = height;
    options.fps = fps;
    options.label = label;
    return create(options, error);
}

std::unique_ptr<TestPatternGenerator> TestPatternGenerator::create(const GeneratorOptions &in,
                                                                   std::string *error)
{
    auto fail = [error](const std::string &text) -> std::unique_ptr<TestPatternGenerator> {
        if (error)
            *error = text;
        return nullptr;
    };
    // 4:2:0 chroma planes have half the width and height, so an odd side would leave a column or
    // row without colour.
    if (in.width < 16 || in.height < 16 || in.width > kMaxPictureSide || in.height > kMaxPictureSide
        || (in.width & 1) || (in.height & 1))
        return fail("picture size must be even and between 16 and 4096");
    if (in.fps < 1 || in.fps > 120)
        return fail("frame rate must be between 1 and 120");

    auto d = std::make_unique<Private>();
    // Defaults are resolved in this copy, so the accessors report the values in use. The caller's
    // options stay as they were.
    d->options = in;
    if (d->options.codec == Codec::None)
        d->options.codec = preferredCodec();
    if (d->options.startTimeUs == 0)
        d->options.startTimeUs = nowUs();
    if (d->options.keyFrameInterval <= 0)
        d->options.keyFrameInterval = 2 * in.fps;

    const AVCodec *codec = nullptr;
    if (d->options.codec == Codec::H264)
        codec = avcodec_find_encoder_by_name("libx264");
    else if (d->options.codec == Codec::Mpeg4)
        codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return fail("no encoder for the requested video codec");

    d->ctx = avcodec_alloc_context3(codec);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    // Returning null drops d, whose destructor frees whatever was allocated up to here.
    if (!d->ctx || !d->frame || !d->packet)
        return fail("out of memory");
    AVCodecContext *c = d->ctx;
    c->width = in.width;
    c->height = in.height;
    // With one tick per picture, pts is simply the picture number, which nextFrame() turns back
    // into a timestamp.
    c->time_base = AVRational{1, in.fps};
    c->framerate = AVRational{in.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = d->options.keyFrameInterval;
    // B-pictures would delay packets and deliver them out of display order; frame threading would
    // add delay as well.
    c->max_b_frames = 0;
    c->thread_count = 1;
    // The encoder's progress and summary lines would flood the log of an emulator with many
    // channels; its errors still show.
    c->log_level_offset = AV_LOG_DEBUG - AV_LOG_INFO;
    const bool camera = d->options.content == PictureContent::Camera;
    // An explicit rate wins. Otherwise a camera picture goes by cameraBitRate() and the pattern
    // gets 3 bits a second per pixel: 1216512 at 704 by 576.
    c->bit_rate = d->options.bitRate > 0 ? d->options.bitRate
                  : camera               ? cameraBitRate(in.width, in.height)
                                         : std::max<int64_t>(200000, int64_t(in.width) * in.height * 3);
    if (camera) {
        // As cameras stream: a capped rate with a one-second buffer.
        c->rc_max_rate = c->bit_rate;
        c->rc_buffer_size = int(c->bit_rate);
    }
    if (d->options.codec == Codec::H264) {
        // Cameras send Main profile with CABAC and the deblocking filter, no B-pictures; the
        // cheap pattern keeps the fastest settings.
        av_opt_set(c->priv_data, "preset", camera ? "veryfast" : "ultrafast", 0);
        // Turns off the lookahead, which would otherwise hold pictures back before the first
        // packet came out.
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        if (camera)
            av_opt_set(c->priv_data, "profile", "main", 0);
        av_opt_set(c->priv_data, "repeat-headers", "1", 0);
    }
    // The settings above must be in place before this call, which fixes them for the encoder's
    // life.
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0)
        return fail("cannot open the encoder: " + avError(rc));

    d->frame->format = c->pix_fmt;
    d->frame->width = c->width;
    d->frame->height = c->height;
    // Needs format, width and height set first. Rows may be padded, so the painting code steps by
    // linesize and not by width.
    rc = av_frame_get_buffer(d->frame, 0);
    if (rc < 0)
        return fail("cannot allocate the picture: " + avError(rc));
    // The constructor is private, out of reach of std::make_unique, hence the plain new.
    return std::unique_ptr<TestPatternGenerator>(new TestPatternGenerator(std::move(d)));
}

std::vector<uint8_t> TestPatternGenerator::nextFrame()
{
    // The encoders are set up without delay, so one picture in gives one packet out; the loop
    // only guards against an encoder that buffers a picture anyway.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // On the first call the encoder has nothing and answers EAGAIN, so picture 0 is painted
        // and sent; the second pass then collects its packet.
        int rc = avcodec_receive_packet(d->ctx, d->packet);
        if (rc == 0) {
            FrameHeader h;
            h.kind = StreamKind::Video;
            h.codec = d->options.codec;
            h.flags = (d->packet->flags & AV_PKT_FLAG_KEY) ? KeyFrame : 0;
            h.width = uint16_t(d->options.width);
            h.height = uint16_t(d->options.height);
            h.sampleRate = uint32_t(d->options.fps * 1000);
            // Taken from the packet, because pictureIndex has already moved on: it is 1 when the
            // packet of picture 0 arrives.
            h.timestampUs = d->timestampOf(d->packet->pts);
            h.sequence = d->sequence++;
            std::vector<uint8_t> out = encodeFrame(h, d->packet->data, size_t(d->packet->size));
            av_packet_unref(d->packet);
            return out;
        }
        if (rc != AVERROR(EAGAIN)) {
            d->error = "encoder failed: " + avError(rc);
            return {};
        }
        // The encoder may still hold a reference to the last picture's buffer. Painting into a
        // shared buffer would change that picture, so this call makes a private copy when needed.
        rc = av_frame_make_writable(d->frame);
        if (rc < 0) {
            d->error = "picture not writable: " + avError(rc);
            return {};
        }
        d->paint(d->pictureIndex);
        d->frame->pts = d->pictureIndex;
        // Leaves the picture type to the encoder, which places key frames by gop_size.
        d->frame->pict_type = AV_PICTURE_TYPE_NONE;
        // Advanced before sending, so a refused picture leaves a gap in time, while the sequence
        // number counts only packets handed out.
        ++d->pictureIndex;
        rc = avcodec_send_frame(d->ctx, d->frame);
        if (rc < 0) {
            d->error = "encoder refused the picture: " + avError(rc);
            return {};
        }
    }
    d->error = "encoder produced no output";
    return {};
}

Codec TestPatternGenerator::codec() const { return d->options.codec; }
int TestPatternGenerator::width() const { return d->options.width; }
int TestPatternGenerator::height() const { return d->options.height; }
int TestPatternGenerator::fps() const { return d->options.fps; }
// Rounded down: 33333 at 30 fps. Adding it up drifts by 10 microseconds a second, which
// nextTimestampUs() does not.
int64_t TestPatternGenerator::frameDurationUs() const { return 1000000 / d->options.fps; }
int64_t TestPatternGenerator::nextTimestampUs() const { return d->timestampOf(d->pictureIndex); }
// Holds the text of the latest failure; a later successful nextFrame() does not clear it.
std::string TestPatternGenerator::error() const { return d->error; }

std::vector<uint8_t> makeToneFrame(Codec codec, uint32_t sampleRate, int64_t timestampUs,
                                   size_t samples, double frequency, uint32_t sequence)
{
    std::vector<uint8_t> payload;
    const double step = 2.0 * M_PI * frequency / double(sampleRate ? sampleRate : 8000);
    // The phase follows from the timestamp, so consecutive frames join without a click. At 8000 Hz
    // a frame at 20000 microseconds starts at step * 160, just where 160 samples from time 0
    // ended.
    const double phase0 = step * double(timestampUs) * double(sampleRate) / 1e6;
    for (size_t i = 0; i < samples; ++i) {
        // A peak of 8000 is about a quarter of the 16-bit range. G.711 takes one byte a sample;
        // any other codec value gets 16-bit samples, low byte first.
        const auto s = int16_t(8000.0 * std::sin(phase0 + step * double(i)));
        if (codec == Codec::G711U) {
            payload.push_back(linearToUlaw(s));
        } else if (codec == Codec::G711A) {
            payload.push_back(linearToAlaw(s));
        } else {
            payload.push_back(uint8_t(s & 0xFF));
            payload.push_back(uint8_t((s >> 8) & 0xFF));
        }
    }
    FrameHeader h;
    h.kind = StreamKind::Audio;
    h.codec = codec;
    h.flags = KeyFrame;
    h.sampleRate = sampleRate;
    h.timestampUs = timestampUs;
    h.sequence = sequence;
    return encodeFrame(h, payload.data(), payload.size());
}

} // namespace orvadex::media
