#pragma once

#include <media/mediaframe.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace orvadex::play {

// Picture margins in picture pixels (digital zoom): the part shown is the picture without them.
struct ViewArea
{
    int left = 0, right = 0, top = 0, bottom = 0;
    bool isFull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
};

// One decoder per stream: compressed wire frames in, YUV pictures out, converted on request to
// RGB32 (the memory layout of QImage::Format_RGB32) into a caller's buffer.
class VideoDecoder
{
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    // Decodes one frame; true when a new picture is ready (picture()). Errors leave error().
    // Until a key frame arrives (at the start, after flush() and after skipUntilKeyFrame()) other
    // frames are passed over: they reference pictures the decoder never saw.
    bool decode(const media::Frame &frame);
    void flush();
    // Frames of the stream were left out: decoding resumes at the next key frame.
    void skipUntilKeyFrame() { m_awaitKeyFrame = true; }
    bool hasPicture() const;
    int width() const;
    int height() const;
    // Copy of the current picture as a frame reference (for capture after the fact).
    AVFrame *pictureRef() const;
    std::string error() const { return m_error; }
    // Gives back the codec context with its picture pools, the picture and the packet buffer; the
    // next decode() opens a new one, which starts at a key frame.
    void release();
    bool isOpen() const { return m_ctx != nullptr; }

    // Decoders of the process with an open codec context.
    static int openCount() { return s_open.load(std::memory_order_relaxed); }

private:
    bool open(media::Codec codec);
    void closeContext();

    static std::atomic<int> s_open;
    bool fillPacket(const std::vector<uint8_t> &payload);

    // Most frames of a stream fit; a larger key frame grows the buffer once.
    static constexpr size_t kMinPacketBuffer = 64 * 1024;

    media::Codec m_codec = media::Codec::None;
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_picture = nullptr;
    AVFrame *m_work = nullptr;
    AVPacket *m_packet = nullptr;
    AVBufferRef *m_packetBuffer = nullptr;
    bool m_hasPicture = false;
    bool m_awaitKeyFrame = true;
    std::string m_error;
};

// RGB32 of a decoded picture: the view area of it, scaled to outWidth x outHeight (0: the full
// picture size) in one step. The conversion context is kept in *cache between calls (free it
// with freeConversion). pixels holds outHeight rows of stride bytes; only the picture's
// outWidth x outHeight pixels of it are written, unless rowEndsFree says the bytes past each
// row's pixels are the caller's padding (then rows with room for whole groups of 8 pixels are
// written in one pass).
bool frameToRgb32(const AVFrame *frame, uint8_t *pixels, int stride, const ViewArea &area = {},
                  SwsContext **cache = nullptr, int outWidth = 0, int outHeight = 0, bool rowEndsFree = false);
void freeConversion(SwsContext **cache);

} // namespace orvadex::play
