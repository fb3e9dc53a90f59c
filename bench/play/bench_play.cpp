// Decode benchmark of the play library: N parallel test streams through live play instances
// into frame sinks, against a plain single-threaded libavcodec decode of the same stream.
//
//   bench_play [--size WxH] [--seconds S] [--channels 1,4,16] [--codec h264|mpeg4]
//              [--mode both|realtime]
//
// Per channel count it prints two runs:
//   real time  - every channel sent at 25 frames per second with its send time as time stamp:
//                CPU time per shown frame and its ratio to the reference, frames dropped,
//                median and 99th-percentile latency from send to the finished picture, peak memory.
//   throughput - every channel fed as fast as the library takes it: frames per second.

#include <media/mediaframe.h>
#include <media/testpatterngenerator.h>
#include <play/zkplay.h>
#include <play/zkplayframesink.h>

#include "../common/referencedecode.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

using namespace std::chrono;
using Bytes = std::vector<uint8_t>;

using bench::referenceCpuPerFrame;
using bench::threadCpuSeconds;

namespace {

// User plus system time of all threads, so the library's decoder threads are included.
double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}


// The key must include its colon, as in "VmRSS:", because the number is parsed right behind it.
// Returns kB, or 0 if the key is not found.
long statusKb(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Wall-clock microseconds, used both to stamp a frame and to read its arrival, so the two can be
// subtracted directly.
int64_t nowUs()
{
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}


// Kept behind a unique_ptr in run: the mutex can't be moved, and the picture callback holds the
// raw address.
struct Channel
{
    int instance = 0;
    ZKPlayFrameSink sink;
    // Held by the picture callback while it appends to latencies.
    std::mutex mutex;
    std::vector<int64_t> latencies;
};

// The zero defaults matter: main uses an empty result for a skipped throughput run, and its wall
// of 0 makes the last column print 0.
struct RunResult
{
    uint64_t sent = 0, shown = 0, dropped = 0, refused = 0;
    double cpu = 0, wall = 0, feederCpu = 0;
    std::vector<int64_t> latencies;
};

// Sets up one live instance per channel, feeds all of them for the given time in one of two ways,
// then gathers statistics and latencies. The frames in gop are replayed in a circle and never
// altered.
RunResult run(const std::vector<Bytes> &gop, int channels, double seconds, bool realTime)
{
    std::vector<std::unique_ptr<Channel>> list;
    for (int i = 0; i < channels; ++i) {
        auto c = std::make_unique<Channel>();
        c->instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
        ZKPlaySetCushionRange(c->instance, 0, 0);
        // Latency is recorded only here, because in the throughput run the stamps are made up and
        // say nothing about the send time.
        if (realTime) {
            Channel *raw = c.get();
            c->sink.setOnPicture([raw](const ZKPlayFrameSink::Picture &) {
                // The time stamp of the picture is its send time.
                const int64_t sentAt = int64_t(ZKPlayGetCurPlayedTime(raw->instance));
                std::lock_guard lock(raw->mutex);
                raw->latencies.push_back(nowUs() - sentAt);
            });
        }
        const ZKPlayFrameCallbacks cbs = c->sink.callbacks();
        // The window is just a nonzero number, different for each channel; pictures go to the
        // sink's callbacks, which are in place before play starts.
        ZKPlayImageCallback(c->instance, &cbs, ZKPlayWindow(i + 1));
        ZKPlayStartPlay(c->instance);
        list.push_back(std::move(c));
    }
    RunResult r;
    // The clocks start after the instances are set up, so creating them is not charged to the
    // frames.
    const double cpu0 = processCpuSeconds();
    const double feeder0 = threadCpuSeconds();
    const auto t0 = steady_clock::now();
    const auto end = t0 + duration<double>(seconds);
    uint32_t seq = 0;
    size_t index = 0;
    Bytes frame;
    if (realTime) {
        auto next = t0;
        while (steady_clock::now() < end) {
            // Works on a copy, since restamping writes into the frame and the stored one is needed
            // again on the next lap.
            frame = gop[index++ % gop.size()];
            // All channels get the same stamp, so the latency of a later channel includes the time
            // spent feeding the ones before it.
            orvadex::media::restampFrame(frame, nowUs(), seq++);
            for (auto &c : list) {
                if (ZKPlayInputNetFrame(c->instance, frame.data(), int(frame.size())) == 0)
                    ++r.sent;
                else
                    ++r.refused;
            }
            // Advances a fixed schedule by 1/25 s instead of sleeping 40 ms after the work.
            // Lateness does not add up: after a delay, sleep_until returns at once until the
            // feeder has caught up.
            next += microseconds(40000);
            std::this_thread::sleep_until(next);
        }
        // Gives frames still under way time to be shown before the counters are read.
        std::this_thread::sleep_for(milliseconds(300));
        // Valid because this thread does the feeding itself; main subtracts it from the process
        // total.
        r.feederCpu = threadCpuSeconds() - feeder0;
    } else {
        // One feeder per channel, so a channel whose queue is full does not hold up the others.
        std::vector<std::thread> feeders;
        std::atomic<uint64_t> sent{0};
        for (auto &c : list)
            feeders.emplace_back([&, inst = c->instance] {
                size_t i = 0;
                uint32_t s = 0;
                // Starts at the present and then moves 40 ms per accepted frame, however fast the
                // frames really go in.
                int64_t ts = nowUs();
                Bytes f;
                while (steady_clock::now() < end) {
                    f = gop[i % gop.size()];
                    orvadex::media::restampFrame(f, ts, s);
                    if (ZKPlayInputNetFrame(inst, f.data(), int(f.size())) == 0) {
                        // Index, sequence number and stamp move on only after acceptance. A
                        // refused frame is offered again unchanged, so the library sees no gap in
                        // the stream.
                        ++i;
                        ++s;
                        ts += 40000;
                        ++sent;
                    } else {
                        // Yields briefly instead of spinning, which would take CPU from the
                        // decoders being measured.
                        std::this_thread::sleep_for(milliseconds(2));
                    }
                }
            });
        for (auto &t : feeders)
            t.join();
        r.sent = sent;
    }
    r.wall = duration<double>(steady_clock::now() - t0).count();
    for (auto &c : list) {
        // Read while the instances still exist.
        ZKPlayStatistics s{};
        ZKPlayGetStatistics(c->instance, &s);
        r.shown += s.framesShown;
        r.dropped += s.framesDropped;
        r.refused += s.framesRefused;
    }
    // Taken before the instances are destroyed, so tearing them down is not counted.
    r.cpu = processCpuSeconds() - cpu0;
    for (auto &c : list) {
        // Destroying comes first because latencies is then read without its mutex; this relies on
        // no picture callback coming afterwards.
        ZKPlayDestroyPlayInstance(c->instance);
        r.latencies.insert(r.latencies.end(), c->latencies.begin(), c->latencies.end());
    }
    return r;
}

// Takes a copy because it sorts. With 101 samples, 0.5 picks index 50 and 0.99 index 99; an empty
// list gives 0.
int64_t percentile(std::vector<int64_t> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1)))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int width = 704, height = 576;
    double seconds = 5;
    std::vector<int> counts = {1, 4, 16};
    // Without --codec the generator is left to settle the codec; the heading prints what
    // gen->codec() reports.
    orvadex::media::Codec codec = orvadex::media::Codec::None;
    std::string mode = "both";
    // Options come strictly in pairs; an unknown key is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--size")
            std::sscanf(value.c_str(), "%dx%d", &width, &height);
        else if (key == "--seconds")
            seconds = std::atof(value.c_str());
        else if (key == "--mode")
            mode = value;
        else if (key == "--codec")
            codec = value == "mpeg4" ? orvadex::media::Codec::Mpeg4 : orvadex::media::Codec::H264;
        else if (key == "--channels") {
            counts.clear();
            // For "1,4,16" atoi stops at each comma and pos goes 0, 2, 4; with no comma left it
            // jumps to the end and the loop finishes.
            for (size_t pos = 0; pos < value.size();) {
                counts.push_back(std::atoi(value.c_str() + pos));
                const size_t comma = value.find(',', pos);
                pos = comma == std::string::npos ? value.size() : comma + 1;
            }
        }
    }
    av_log_set_level(AV_LOG_ERROR);
    orvadex::media::GeneratorOptions o;
    o.width = width;
    o.height = height;
    o.fps = 25;
    o.label = "BENCH";
    o.codec = codec;
    std::string error;
    auto gen = orvadex::media::TestPatternGenerator::create(o, &error);
    if (!gen) {
        std::fprintf(stderr, "generator: %s\n", error.c_str());
        return 1;
    }
    std::vector<Bytes> gop;
    // 50 frames at 25 fps are two seconds of stream, which is why the bit rate below divides by 2.
    // The two numbers must change together.
    for (int i = 0; i < 50; ++i)
        gop.push_back(gen->nextFrame());
    size_t bytes = 0;
    for (const Bytes &b : gop)
        bytes += b.size();
    ZKPlayInitPlayLib(0, 0, 0);
    const double ref = referenceCpuPerFrame(gop, 6);
    std::printf("stream %dx%d %s, 25 fps, %.0f kbit/s; reference decode+RGB32: %.3f ms CPU per frame (%.0f fps on one core); %u cores\n",
                width, height, gen->codec() == orvadex::media::Codec::H264 ? "H.264" : "MPEG-4",
                double(bytes) * 8 / 2 / 1000, ref * 1000, 1 / ref, std::thread::hardware_concurrency());
    // Measured after the library and the reference decode have run, so what they leave resident is
    // not charged to the channels.
    const long baseKb = statusKb("VmRSS:");
    std::printf("%8s | %12s %8s %8s %8s %9s %9s %10s | %12s\n", "channels", "cpu/frame ms", "ratio", "shown",
                "dropped", "p50 ms", "p99 ms", "MB/channel", "max fps");
    for (int n : counts) {
        const RunResult rt = run(gop, n, seconds, true);
        // Read between the two runs, so the throughput run of this count cannot raise the figure.
        const long peakKb = statusKb("VmHWM:");
        const RunResult tp = mode == "realtime" ? RunResult{} : run(gop, n, seconds, false);
        // The sender's own work (copying and stamping frames) stands for the network and is
        // not the library's cost.
        const double perFrame = rt.shown ? (rt.cpu - rt.feederCpu) / double(rt.shown) : 0;
        // perFrame and ref are both in seconds, so their ratio needs no scaling; latencies go from
        // microseconds to milliseconds and memory from kB to MB per channel.
        std::printf("%8d | %12.3f %8.2f %8llu %8llu %9.1f %9.1f %10.1f | %12.0f\n", n, perFrame * 1000,
                    ref > 0 ? perFrame / ref : 0, (unsigned long long)rt.shown,
                    (unsigned long long)(rt.dropped + rt.refused + (rt.sent - std::min(rt.sent, rt.shown + rt.dropped))),
                    double(percentile(rt.latencies, 0.5)) / 1000, double(percentile(rt.latencies, 0.99)) / 1000,
                    double(peakKb - baseKb) / 1024 / n, tp.wall > 0 ? double(tp.shown) / tp.wall : 0.0);
        std::fflush(stdout);
    }
    ZKPlayDeinitPlayLib();
    return 0;
}
