#pragma once
// Shared by the benchmarks: the plain single-threaded decode that pipeline costs are compared with.

#include <media/mediaframe.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>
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

// The scaler writes rows in whole groups of 8 pixels: room for the last row's overrun.
constexpr size_t kScalerSlack = 64;

// One stream's wire frames decoded on the calling thread, each picture optionally converted to
// outW x outH RGB32 with the flags the player uses (full chroma at an odd width, so the context
// is built once).
class ReferenceDecoder
{
public:
    ReferenceDecoder(const std::vector<Bytes> &frames, int outW, int outH)
        : m_frames(frames), m_outW(outW), m_outH(outH), m_rgb(size_t(outW) * outH * 4 + kScalerSlack)
    {
        orvadex::media::FrameHeader h;
        orvadex::media::parseHeader(frames[0].data(), frames[0].size(), h);
        const AVCodec *codec =
            avcodec_find_decoder(h.codec == orvadex::media::Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
        m_ctx = avcodec_alloc_context3(codec);
        m_ctx->thread_count = 1;
        avcodec_open2(m_ctx, codec, nullptr);
        m_pkt = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~ReferenceDecoder()
    {
        sws_freeContext(m_sws);
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
        avcodec_free_context(&m_ctx);
    }
    ReferenceDecoder(const ReferenceDecoder &) = delete;
    ReferenceDecoder &operator=(const ReferenceDecoder &) = delete;

    // Feeds wire frames (looping over the stream) until a picture comes out; returns the pictures.
    int nextPicture(bool convert)
    {
        for (int tries = 0; tries < int(m_frames.size()); ++tries) {
            const Bytes &b = m_frames[m_next];
            m_next = (m_next + 1) % m_frames.size();
            m_pkt->data = const_cast<uint8_t *>(b.data()) + orvadex::media::kFrameHeaderSize;
            m_pkt->size = int(b.size() - orvadex::media::kFrameHeaderSize);
            avcodec_send_packet(m_ctx, m_pkt);
            int pictures = 0;
            while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
                if (convert) {
                    m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height,
                                                 AVPixelFormat(m_frame->format), m_outW, m_outH, AV_PIX_FMT_BGRA,
                                                 SWS_FAST_BILINEAR | ((m_outW & 1) ? SWS_FULL_CHR_H_INT : 0),
                                                 nullptr, nullptr, nullptr);
                    uint8_t *dst[4] = {m_rgb.data()};
                    int stride[4] = {m_outW * 4};
                    sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, stride);
                }
                ++pictures;
            }
            if (pictures)
                return pictures;
        }
        return 0;
    }

private:
    const std::vector<Bytes> &m_frames;
    size_t m_next = 0;
    int m_outW, m_outH;
    std::vector<uint8_t> m_rgb;
    AVCodecContext *m_ctx = nullptr;
    AVPacket *m_pkt = nullptr;
    AVFrame *m_frame = nullptr;
    SwsContext *m_sws = nullptr;
};

// Single-threaded decode of the given streams' wire frames (one decoder each, taken in turn, as
// the panes of a row receive them), timed over the same packets: decoding alone and decoding
// plus the conversion to outW x outH RGB32 that showing the picture at that size needs, each in
// a tight loop for minSeconds of CPU. The tight loop keeps caches and the core's clock warm, which
// a player showing 25 pictures a second per stream never has: see PacedReference.
inline ReferenceCost referenceCost(const std::vector<std::vector<Bytes>> &streams, int outW, int outH,
                                   double minSeconds = 0.5)
{
    ReferenceCost result;
    std::vector<const std::vector<Bytes> *> usable;
    for (const std::vector<Bytes> &frames : streams)
        if (!frames.empty())
            usable.push_back(&frames);
    if (usable.empty())
        return result;
    const auto decoders = [&] {
        std::vector<std::unique_ptr<ReferenceDecoder>> all;
        for (const std::vector<Bytes> *frames : usable)
            all.push_back(std::make_unique<ReferenceDecoder>(*frames, outW, outH));
        return all;
    };
    for (int pass = 0; pass < 2; ++pass) {
        const bool convert = pass == 1;
        auto all = decoders();
        int decoded = 0;
        const double start = threadCpuSeconds();
        for (size_t k = 0; threadCpuSeconds() - start < minSeconds; ++k) {
            const int n = all[k % all.size()]->nextPicture(convert);
            if (n == 0)
                break;
            decoded += n;
        }
        const double cpu = threadCpuSeconds() - start;
        (convert ? result.withConvert : result.decodeOnly) = decoded ? cpu / decoded : 0;
        result.frames = decoded;
    }
    return result;
}

// The paced reference measured while the pipeline runs, on threads of their own named
// "ref-paced" (so their CPU can be left out of the process's): the given streams' pictures
// decoded and converted one at a time at the given rate. Measured in the same seconds as the
// pipeline, both meet the same machine; on a shared one the load changes from one second to the
// next, and a reference taken before or after the row meets another machine.
// threads: 1 takes the streams' decoders in turn on one thread; 0 gives each stream a thread of
// its own, as the players have, all paced from the same instant.
// The streams must outlive it.
class PacedReference
{
public:
    PacedReference(const std::vector<std::vector<Bytes>> &streams, int outW, int outH, double picturesPerSecond,
                   int threads = 1)
    {
        std::vector<const std::vector<Bytes> *> usable;
        for (const std::vector<Bytes> &frames : streams)
            if (!frames.empty())
                usable.push_back(&frames);
        if (usable.empty() || picturesPerSecond <= 0)
            return;
        const size_t count = threads <= 0 ? usable.size() : std::min(usable.size(), size_t(threads));
        std::shared_future<timespec> start = m_start.get_future().share();
        std::vector<std::future<void>> warmed;
        for (size_t t = 0; t < count; ++t) {
            std::vector<const std::vector<Bytes> *> mine;
            for (size_t k = t; k < usable.size(); k += count)
                mine.push_back(usable[k]);
            const long periodNs = long(1e9 / (picturesPerSecond * double(mine.size()) / double(usable.size())));
            std::promise<void> warm;
            warmed.push_back(warm.get_future());
            m_threads.emplace_back([this, mine, outW, outH, periodNs, start, warm = std::move(warm)]() mutable {
                pthread_setname_np(pthread_self(), "ref-paced");
                std::vector<std::unique_ptr<ReferenceDecoder>> all;
                for (const std::vector<Bytes> *frames : mine)
                    all.push_back(std::make_unique<ReferenceDecoder>(*frames, outW, outH));
                // The first pictures warm the decoders up, as the live rows' warm-up does.
                for (size_t k = 0; k < 25 * all.size(); ++k)
                    all[k % all.size()]->nextPicture(true);
                warm.set_value();
                run(all, periodNs, start.get());
            });
        }
        for (std::future<void> &w : warmed)
            w.wait();
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        m_start.set_value(now);
    }
    ~PacedReference() { stop(); }
    PacedReference(const PacedReference &) = delete;
    PacedReference &operator=(const PacedReference &) = delete;

    // Pictures and CPU count only while measuring.
    void setMeasuring(bool on) { m_measuring.store(on); }
    void stop()
    {
        m_stop.store(true);
        for (std::thread &t : m_threads)
            if (t.joinable())
                t.join();
    }
    // Pictures made while measuring; after stop(). The threads' whole CPU over them, their
    // wake-ups included, is what compares with the player threads'.
    int pictures() const { return m_decoded.load(); }

private:
    void run(std::vector<std::unique_ptr<ReferenceDecoder>> &all, long periodNs, timespec due)
    {
        for (size_t i = 0; !m_stop.load(); ++i) {
            due.tv_nsec += periodNs;
            while (due.tv_nsec >= 1000000000L) {
                due.tv_nsec -= 1000000000L;
                ++due.tv_sec;
            }
            // Kept from the CPU for longer than a picture, it goes on from now instead of
            // decoding the missed pictures back to back: that would be a tight loop again.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long lateNs = (now.tv_sec - due.tv_sec) * 1000000000LL + (now.tv_nsec - due.tv_nsec);
            if (lateNs > periodNs)
                due = now;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            const bool measuring = m_measuring.load();
            const int n = all[i % all.size()]->nextPicture(true);
            if (measuring)
                m_decoded += n;
        }
    }

    std::promise<timespec> m_start;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_measuring{false};
    std::atomic<int> m_decoded{0};
    std::vector<std::thread> m_threads;
};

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
    std::vector<uint8_t> rgb(size_t(h.width) * h.height * 4 + kScalerSlack);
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
