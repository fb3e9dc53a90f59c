// bench_livepipeline [--seconds S] [--channels 1,4,16,64] [--buffering 0,3]
//
// For each channel count: that many sub-streams (352x288, 25 fps) of emulated devices on
// loopback, each previewed through the device-access functions into an offscreen widget surface.
// Prints CPU time per decoded frame and its ratio to a plain single-threaded libavcodec decode of
// the same stream, frames dropped, median and 99th-percentile latency from the device's time stamp
// to the frame event on the GUI thread, and peak memory per channel. The emulator runs in the same
// process, so its (small) cost is included in the CPU figure.

#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "emulator.h"

#include <media/mediaframe.h>
#include <media/testpatterngenerator.h>
#include <play/zkplay.h>

#include "../common/eventloop.h"
#include "../common/referencedecode.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

using bench::percentile;
using bench::processCpuSeconds;
using bench::runEventLoopFor;
using bench::waitFor;

namespace {

// Splits a flat channel number: channel 5 becomes channel 1 of device 1. runCount gives each
// device spec the same count, so the remainder stays within the device's channels.
constexpr int kChannelsPerDevice = 4;
constexpr int kSubStream = 1;
// Used for the reference stream and for the expected frame count in runCount; it is not passed to
// the emulator, so it has to agree with the sub-stream's real rate.
constexpr int kFps = 25;

// Reads the process's peak resident size in kB, or 0 if the entry can't be read. The peak does not
// fall when memory is freed, so runCount works with the growth between two readings.
long peakRssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The emulator's kind of stream, decoded plainly on one thread.
double referenceCpuPerFrame()
{
    auto gen = orvadex::media::TestPatternGenerator::create(352, 288, kFps, "reference");
    std::vector<bench::Bytes> frames;
    for (int i = 0; i < kFps * 4; ++i)
        frames.push_back(gen->nextFrame());
    return bench::referenceCpuPerFrame(frames, 5);
}

// Catches the answer to one login. The answer comes as a Qt event, so code changes only while
// events are being delivered.
class LoginSink : public QObject
{
public:
    // Stays 0 until the connect event arrives; runCount takes a nonzero value as the sign that
    // this device has answered.
    int code = 0;

protected:
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) == ZKEvent::Connect)
            code = static_cast<QConnectEvent *>(event)->code();
    }
};

// Frame receiver of one pane: latency from the picture's time stamp to its arrival here.
class PaneSink : public QObject
{
public:
    int instance = 0;
    // Off during warm-up, so the slow first pictures do not enter the percentiles.
    bool measuring = false;
    std::vector<int64_t> latenciesUs;

protected:
    void customEvent(QEvent *event) override
    {
        // The instance number is filled in only after the preview has started, so a frame event
        // that comes earlier has nothing to be asked about and is skipped.
        if (int(event->type()) != ZKEvent::Frame || !measuring || instance <= 0)
            return;
        // A time stamp in microseconds since the epoch. It can be compared with the local clock
        // because device and receiver share one machine; the local side has millisecond
        // resolution.
        const qint64 shown = qint64(ZKPlayGetCurPlayedTime(instance));
        if (shown > 0)
            latenciesUs.push_back(QDateTime::currentMSecsSinceEpoch() * 1000 - shown);
    }
};

// The objects live on the heap because the preview request is given their raw addresses, which
// must hold even if the Pane itself is moved.
struct Pane {
    std::unique_ptr<PaneSink> sink = std::make_unique<PaneSink>();
    std::unique_ptr<QObject> status = std::make_unique<QObject>();
    std::unique_ptr<QWidget> surface = std::make_unique<QWidget>();
    QZKFactory *handle = nullptr;
    PlayContext *context = nullptr;
};

// Runs one table row: start devices, log in, open previews, warm up, measure between two
// snapshots, print, tear down. Returns false if the emulator or a preview does not start; main
// then still goes on to the next row.
bool runCount(int channels, double seconds, double referenceCpu, int buffering)
{
    orvadex::emu::Options options;
    // Rounds up, so a partly used device still counts: 6 channels give (6 + 3) / 4 = 2 devices.
    options.devices = (channels + kChannelsPerDevice - 1) / kChannelsPerDevice;
    orvadex::emu::Emulator emulator(options);
    for (int d = 0; d < options.devices; ++d) {
        orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0); // a DVR of four channels
        spec.name = "bench-" + QByteArray::number(d);
        spec.channels = spec.analogChannels = kChannelsPerDevice;
        emulator.setSpec(d, spec);
    }
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return false;
    }
    // Each sink has its own allocation, since its address is handed out as receiver before the
    // vector grows again.
    std::vector<std::unique_ptr<LoginSink>> logins;
    std::vector<QZKFactory *> handles;
    for (int d = 0; d < options.devices; ++d) {
        auto sink = std::make_unique<LoginSink>();
        ZKLoginParam block;
        block.address = "127.0.0.1";
        block.port = emulator.port(d);
        block.user = "admin";
        block.password = "admin123";
        block.receiver = sink.get();
        handles.push_back(QZKAdapterConnectionStartEx(0, &block));
        logins.push_back(std::move(sink));
    }
    // Gives all logins together up to 15 seconds. The wait must keep delivering events, or no sink
    // would ever see its code.
    waitFor([&] { return std::all_of(logins.begin(), logins.end(), [](const auto &s) { return s->code != 0; }); }, 15000);

    // Taken after the logins and before the panes exist, so the cost of devices and connections is
    // left out of the per-channel memory.
    const long rssBefore = peakRssKb();
    std::vector<Pane> panes;
    panes.resize(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        Pane &p = panes[size_t(c)];
        p.handle = handles[size_t(c / kChannelsPerDevice)];
        p.surface->resize(352, 288);
        PreviewRequest request;
        request.channel = c % kChannelsPerDevice;
        request.stream = kSubStream;
        request.frameReceiver = p.sink.get();
        request.statusReceiver = p.status.get();
        request.buffering = buffering;
        PlayWindow window;
        window.widget = p.surface.get();
        p.context = QZKAdapterStartPreview(p.handle, &request, &window);
        if (!p.context) {
            std::fprintf(stderr, "preview of channel %d did not start\n", c);
            return false;
        }
        p.sink->instance = p.context->instance;
    }
    runEventLoopFor(1500); // warm-up: decoders open, cushions fill

    // Adds up the counters of all panes. They keep counting from before the measurement, so only
    // the difference of two calls is meaningful; an instance whose query fails adds nothing.
    auto totals = [&] {
        ZKPlayStatistics sum{};
        for (const Pane &p : panes) {
            ZKPlayStatistics s{};
            if (ZKPlayGetStatistics(p.context->instance, &s) == ZKPLAY_OK) {
                sum.framesDecoded += s.framesDecoded;
                sum.framesDropped += s.framesDropped;
                sum.framesRefused += s.framesRefused;
            }
        }
        return sum;
    };
    for (Pane &p : panes)
        p.sink->measuring = true;
    const ZKPlayStatistics before = totals();
    const double cpuBefore = processCpuSeconds();
    // Spins the event loop rather than sleeping, because the frame events and their latency
    // samples are handled on this thread.
    runEventLoopFor(int(seconds * 1000));
    const double cpu = processCpuSeconds() - cpuBefore;
    const ZKPlayStatistics after = totals();
    for (Pane &p : panes)
        p.sink->measuring = false;

    // Samples are pooled before taking percentiles, so the 99th percentile is that of all frames
    // and not an average over panes.
    std::vector<int64_t> latencies;
    for (const Pane &p : panes)
        latencies.insert(latencies.end(), p.sink->latenciesUs.begin(), p.sink->latenciesUs.end());
    const uint64_t decoded = after.framesDecoded - before.framesDecoded;
    const uint64_t dropped = (after.framesDropped - before.framesDropped) + (after.framesRefused - before.framesRefused);
    // CPU seconds over frames, in milliseconds: 0.9 s for 600 frames gives 1.5. Stays 0 when
    // nothing was decoded.
    const double perFrameMs = decoded ? cpu / double(decoded) * 1000 : 0;
    // 4 channels over 6 seconds should give 4 * 25 * 6 = 600 frames; 588 decoded ones then print
    // as 98.0 in the last column.
    const double expected = double(channels) * kFps * seconds;
    std::printf("%8d  %9d  %8.1f  %9.3f  %6.2f  %7llu  %8.1f  %8.1f  %9.1f  %8.1f\n", channels, buffering,
                double(decoded) / seconds, perFrameMs, referenceCpu > 0 ? perFrameMs / (referenceCpu * 1000) : 0,
                static_cast<unsigned long long>(dropped), double(percentile(latencies, 0.5)) / 1000,
                double(percentile(latencies, 0.99)) / 1000, double(peakRssKb() - rssBefore) / 1024 / channels,
                expected > 0 ? 100.0 * double(decoded) / expected : 0);
    std::fflush(stdout);

    // Previews end before their connections, and both before the sinks and widgets, which are
    // destroyed on return.
    for (Pane &p : panes)
        QZKAdapterStopPreview(p.handle, p.context);
    for (QZKFactory *h : handles)
        QZKAdapterConnectionStop(h);
    // Delivers events still queued for this thread while their receivers exist.
    QCoreApplication::sendPostedEvents();
    emulator.stop();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin. A platform chosen by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QApplication app(argc, argv);
    double seconds = 6;
    std::vector<int> bufferings{0, 3};
    std::vector<int> counts{1, 4, 16, 64};
    const QStringList args = app.arguments();
    // Stops one short of the end because each option reads the argument after it; an option
    // without a value is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--buffering")) {
            bufferings.clear();
            for (const QString &n : args[i + 1].split(QLatin1Char(',')))
                bufferings.push_back(n.toInt());
        } else if (args[i] == QLatin1String("--channels")) {
            counts.clear();
            for (const QString &n : args[i + 1].split(QLatin1Char(',')))
                counts.push_back(n.toInt());
        }
    }
    if (QZKAdapterPreInit() != 0 || QZKAdapterInit(0, 1) != 0) {
        std::fprintf(stderr, "the device SDKs did not start\n");
        return 1;
    }
    const double reference = referenceCpuPerFrame();
    std::printf("reference decode: %.3f ms CPU per 352x288 frame\n", reference * 1000);
    std::printf("channels  buffering  frames/s  CPU ms/fr  ratio  dropped  p50 ms    p99 ms    MB/channel  %% of 25fps\n");
    bool ok = true;
    // One row per pair, eight by default. runCount stands left of the && so that an earlier
    // failure does not short-circuit the remaining runs.
    for (int b : bufferings)
        for (int n : counts)
            ok = runCount(n, seconds, reference, b) && ok;
    QZKAdapterRelease();
    return ok ? 0 : 1;
}
