#pragma once
// Shared by the benchmarks: the plain single-threaded decode that pipeline costs are compared with.

#include <media/mediaframe.h>

#include <cstdint>
#include <vector>

#include <time.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace bench {

using Bytes = std::vector<uint8_t>;

inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct ReferenceCost
{
    double decodeOnly = 0;    // CPU seconds per picture: decoding alone
    double withConvert = 0;   // decoding and converting to the target size in RGB32
    int frames = 0;
};

// Single-threaded decode of the given wire frames, timed twice over the same packets: decoding
// alone, and decoding plus the conversion to outW x outH RGB32 that showing the picture at that
// size needs. Loops over the frames until minSeconds of CPU each.
inline ReferenceCost referenceCost(const std::vector<Bytes> &frames, int outW, int outH, double minSeconds = 0.5)
{
    ReferenceCost result;
    if (frames.empty())
        return result;
    orvadex::media::FrameHeader h;
    orvadex::media::parseHeader(frames[0].data(), frames[0].size(), h);
    const AVCodec *codec = avcodec_find_decoder(h.codec == orvadex::media::Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
    std::vector<uint8_t> rgb(size_t(outW) * outH * 4);
    for (int pass = 0; pass < 2; ++pass) {
        const bool convert = pass == 1;
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        SwsContext *sws = nullptr;
        int decoded = 0;
        const double start = threadCpuSeconds();
        while (threadCpuSeconds() - start < minSeconds) {
            for (const Bytes &b : frames) {
                pkt->data = const_cast<uint8_t *>(b.data()) + orvadex::media::kFrameHeaderSize;
                pkt->size = int(b.size() - orvadex::media::kFrameHeaderSize);
                avcodec_send_packet(ctx, pkt);
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    if (convert) {
                        // Flags as the player asks them (full chroma at an odd width), so the
                        // context is built once.
                        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), outW,
                                                   outH, AV_PIX_FMT_BGRA,
                                                   SWS_FAST_BILINEAR | ((outW & 1) ? SWS_FULL_CHR_H_INT : 0), nullptr,
                                                   nullptr, nullptr);
                        uint8_t *dst[4] = {rgb.data()};
                        int stride[4] = {outW * 4};
                        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                    }
                    ++decoded;
                }
            }
        }
        const double cpu = threadCpuSeconds() - start;
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        (convert ? result.withConvert : result.decodeOnly) = decoded ? cpu / decoded : 0;
        result.frames = decoded;
    }
    return result;
}

// Plain decode and RGB32 conversion on one thread: the cost the pipeline is compared with.
inline double referenceCpuPerFrame(const std::vector<Bytes> &gop, int loops)
{
    orvadex::media::FrameHeader h;
    orvadex::media::parseHeader(gop[0].data(), gop[0].size(), h);
    const AVCodec *codec = avcodec_find_decoder(h.codec == orvadex::media::Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    std::vector<uint8_t> rgb(size_t(h.width) * h.height * 4);
    SwsContext *sws = nullptr;
    int frames = 0;
    const double start = threadCpuSeconds();
    for (int l = 0; l < loops; ++l)
        for (const Bytes &b : gop) {
            pkt->data = const_cast<uint8_t *>(b.data()) + orvadex::media::kFrameHeaderSize;
            pkt->size = int(b.size() - orvadex::media::kFrameHeaderSize);
            avcodec_send_packet(ctx, pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR,
                                           nullptr, nullptr, nullptr);
                uint8_t *dst[4] = {rgb.data()};
                int stride[4] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                ++frames;
            }
        }
    const double cpu = threadCpuSeconds() - start;
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return frames ? cpu / frames : 0;
}

} // namespace bench
