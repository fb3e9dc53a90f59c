#include "videodecoder.h"

#include "heaptrim.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace orvadex::play {

namespace {
std::string avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}
} // namespace

std::atomic<int> VideoDecoder::s_open{0};

VideoDecoder::VideoDecoder() = default;

VideoDecoder::~VideoDecoder()
{
    release();
}

void VideoDecoder::closeContext()
{
    if (!m_ctx)
        return;
    s_open.fetch_sub(1, std::memory_order_relaxed);
    avcodec_free_context(&m_ctx);
    requestHeapTrim();
}

void VideoDecoder::release()
{
    av_packet_free(&m_packet);
    av_buffer_unref(&m_packetBuffer);
    av_frame_free(&m_work);
    av_frame_free(&m_picture);
    closeContext();
    m_codec = media::Codec::None;
    m_hasPicture = false;
    m_awaitKeyFrame = true;
}

bool VideoDecoder::open(media::Codec codec)
{
    closeContext();
    m_hasPicture = false;
    m_awaitKeyFrame = true;
    const AVCodec *decoder = avcodec_find_decoder(codec == media::Codec::H264 ? AV_CODEC_ID_H264
                                                                              : AV_CODEC_ID_MPEG4);
    if (!decoder) {
        m_error = "no decoder for the stream's codec";
        return false;
    }
    m_ctx = avcodec_alloc_context3(decoder);
    if (m_ctx)
        s_open.fetch_add(1, std::memory_order_relaxed);
    if (!m_picture)
        m_picture = av_frame_alloc();
    if (!m_work)
        m_work = av_frame_alloc();
    if (!m_packet)
        m_packet = av_packet_alloc();
    if (!m_ctx || !m_picture || !m_work || !m_packet) {
        m_error = "out of memory";
        return false;
    }
    // Streams run in parallel on their own threads; one decoding thread each keeps the cost
    // per frame lowest.
    m_ctx->thread_count = 1;
    const int rc = avcodec_open2(m_ctx, decoder, nullptr);
    if (rc < 0) {
        m_error = "cannot open the decoder: " + avError(rc);
        closeContext();
        return false;
    }
    m_codec = codec;
    return true;
}

bool VideoDecoder::decode(const media::Frame &frame)
{
    if (frame.header.kind != media::StreamKind::Video)
        return false;
    if ((!m_ctx || frame.header.codec != m_codec) && !open(frame.header.codec))
        return false;
    if (frame.payload.empty())
        return false;
    if (m_awaitKeyFrame) {
        if (!frame.header.isKeyFrame())
            return false;
        m_awaitKeyFrame = false;
    }
    av_packet_unref(m_packet);
    if (!fillPacket(frame.payload)) {
        m_error = "out of memory";
        return false;
    }
    m_packet->pts = frame.header.timestampUs;
    if (frame.header.isKeyFrame())
        m_packet->flags |= AV_PKT_FLAG_KEY;
    int rc = avcodec_send_packet(m_ctx, m_packet);
    av_packet_unref(m_packet);
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        m_error = "the stream does not decode: " + avError(rc);
        return false;
    }
    bool got = false;
    for (;;) {
        rc = avcodec_receive_frame(m_ctx, m_work);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            m_error = "the stream does not decode: " + avError(rc);
            break;
        }
        if (m_work->width <= 0 || m_work->height <= 0 || m_work->width > media::kMaxPictureSide
            || m_work->height > media::kMaxPictureSide) {
            m_error = "decoded picture size out of range";
            av_frame_unref(m_work);
            continue;
        }
        av_frame_unref(m_picture);
        av_frame_move_ref(m_picture, m_work);
        got = true;
    }
    if (got)
        m_hasPicture = true;
    return got;
}

// The decoder keeps its own reference to each packet it is given. A packet without a buffer is
// copied into a new allocation every time, and allocations of that size also make the allocator
// sweep up the small blocks freed since the last one; a buffer of the decoder's own is reused as
// soon as the codec has let go of it.
bool VideoDecoder::fillPacket(const std::vector<uint8_t> &payload)
{
    const size_t needed = payload.size() + AV_INPUT_BUFFER_PADDING_SIZE;
    if (payload.size() > size_t(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return false;
    if (!m_packetBuffer || !av_buffer_is_writable(m_packetBuffer) || size_t(m_packetBuffer->size) < needed) {
        const size_t grown = m_packetBuffer ? std::max(needed, size_t(m_packetBuffer->size)) : needed;
        av_buffer_unref(&m_packetBuffer);
        m_packetBuffer = av_buffer_alloc(std::min(std::max(grown, kMinPacketBuffer), size_t(INT_MAX)));
        if (!m_packetBuffer)
            return false;
    }
    std::memcpy(m_packetBuffer->data, payload.data(), payload.size());
    std::memset(m_packetBuffer->data + payload.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->buf = av_buffer_ref(m_packetBuffer);
    if (!m_packet->buf)
        return false;
    m_packet->data = m_packet->buf->data;
    m_packet->size = int(payload.size());
    return true;
}

void VideoDecoder::flush()
{
    m_awaitKeyFrame = true;
    if (m_ctx)
        avcodec_flush_buffers(m_ctx);
}

bool VideoDecoder::hasPicture() const { return m_hasPicture; }
int VideoDecoder::width() const { return m_hasPicture ? m_picture->width : 0; }
int VideoDecoder::height() const { return m_hasPicture ? m_picture->height : 0; }

AVFrame *VideoDecoder::pictureRef() const
{
    return m_hasPicture ? av_frame_clone(m_picture) : nullptr;
}

bool frameToRgb32(const AVFrame *p, uint8_t *pixels, int stride, const ViewArea &area,
                  SwsContext **cache, int outWidth, int outHeight, bool rowEndsFree)
{
    if (!p || p->width <= 0 || p->height <= 0)
        return false;
    const auto format = AVPixelFormat(p->format);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (!desc)
        return false;
    ViewArea a = area;
    // Chroma planes are subsampled: keep the crop on whole chroma samples. Packed formats are
    // not cropped.
    const bool planar = desc->flags & AV_PIX_FMT_FLAG_PLANAR;
    if (!planar)
        a = ViewArea{};
    const int xAlign = 1 << desc->log2_chroma_w, yAlign = 1 << desc->log2_chroma_h;
    a.left -= a.left % xAlign;
    a.top -= a.top % yAlign;
    int srcW = p->width - a.left - a.right;
    int srcH = p->height - a.top - a.bottom;
    if (srcW < 2 || srcH < 2) {
        a = ViewArea{};
        srcW = p->width;
        srcH = p->height;
    }
    SwsContext *local = nullptr;
    SwsContext **ctx = cache ? cache : &local;
    if (outWidth <= 0 || outHeight <= 0) {
        outWidth = p->width;
        outHeight = p->height;
    }
    // swscale turns on full horizontal chroma for RGB of an odd width and keeps that in the
    // context's flags: asked without it, the cached context would never match and be built
    // again for every picture.
    int flags = SWS_FAST_BILINEAR | ((outWidth & 1) ? SWS_FULL_CHR_H_INT : 0);
    // The unscaled fast path writes whole groups of 8 pixels: at a width that is no multiple of 8
    // it writes past the end of the last line, out of the picture's buffer. The exact path writes
    // only the picture.
    if (srcW == outWidth && srcH == outHeight && (outWidth & 7))
        flags |= SWS_ACCURATE_RND;
    *ctx = sws_getCachedContext(*ctx, srcW, srcH, format, outWidth, outHeight, AV_PIX_FMT_BGRA, flags, nullptr,
                                nullptr, nullptr);
    if (!*ctx)
        return false;
    const uint8_t *src[4] = {};
    int srcStride[4] = {};
    for (int i = 0; i < 4 && p->data[i]; ++i) {
        const bool chroma = (i == 1 || i == 2);
        const int x = chroma ? a.left >> desc->log2_chroma_w : a.left;
        const int y = chroma ? a.top >> desc->log2_chroma_h : a.top;
        src[i] = p->data[i] + y * p->linesize[i] + x;
        srcStride[i] = p->linesize[i];
    }
    const auto scale = [&](uint8_t *out, int outStride) {
        uint8_t *dst[4] = {out, nullptr, nullptr, nullptr};
        int dstStride[4] = {outStride, 0, 0, 0};
        return sws_scale(*ctx, src, srcStride, 0, srcH, dst, dstStride) > 0;
    };
    // The scaler's SIMD output writes whole groups of 8 pixels a row: at another width it writes
    // past each row's end, over the caller's pixels beside the picture and, on the last row, past
    // the buffer. Rows with room for that get those bytes put back; tight rows go through a
    // buffer of whole groups.
    const int paddedWidth = (outWidth + 7) & ~7;
    const size_t rowBytes = size_t(outWidth) * 4;
    bool ok = false;
    if (paddedWidth == outWidth || (rowEndsFree && stride >= paddedWidth * 4)) {
        ok = scale(pixels, stride);
    } else if (stride >= paddedWidth * 4) {
        // At most 7 pixels a row: copies of a fixed size are made in line, where a library call
        // per row would cost more than the copy.
        const int spill = paddedWidth - outWidth;
        const auto copyPixels = [spill](uint8_t *to, const uint8_t *from) {
            switch (spill) {
            case 1: std::memcpy(to, from, 4); break;
            case 2: std::memcpy(to, from, 8); break;
            case 3: std::memcpy(to, from, 12); break;
            case 4: std::memcpy(to, from, 16); break;
            case 5: std::memcpy(to, from, 20); break;
            case 6: std::memcpy(to, from, 24); break;
            default: std::memcpy(to, from, 28); break;
            }
        };
        thread_local std::vector<uint8_t> kept;
        kept.resize(size_t(spill) * 4 * size_t(outHeight));
        for (int y = 0; y < outHeight; ++y)
            copyPixels(kept.data() + size_t(y) * spill * 4, pixels + ptrdiff_t(y) * stride + rowBytes);
        ok = scale(pixels, stride);
        for (int y = 0; y < outHeight; ++y)
            copyPixels(pixels + ptrdiff_t(y) * stride + rowBytes, kept.data() + size_t(y) * spill * 4);
    } else {
        const int scratchStride = paddedWidth * 4;
        thread_local std::vector<uint8_t> scratch;
        scratch.resize(size_t(scratchStride) * size_t(outHeight));
        ok = scale(scratch.data(), scratchStride);
        for (int y = 0; ok && y < outHeight; ++y)
            std::memcpy(pixels + ptrdiff_t(y) * stride, scratch.data() + size_t(y) * scratchStride, rowBytes);
    }
    if (!cache)
        sws_freeContext(local);
    return ok;
}

void freeConversion(SwsContext **cache)
{
    sws_freeContext(*cache);
    *cache = nullptr;
}

} // namespace orvadex::play
