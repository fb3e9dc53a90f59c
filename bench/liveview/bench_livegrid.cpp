// bench_livegrid [--seconds S] [--layouts 10,16] [--switches N]
//
// Emulated devices of four channels each stream their sub-streams (352x288, 25 fps) into real
// live panes of a shown grid: the panes start the previews through the device-access functions,
// the frame events reach them on the GUI thread and they paint their newest picture. For a 4 x 4
// and an 8 x 8 layout it prints CPU time per decoded frame, frames dropped, the median and 99th
// percentile latency from the picture's time stamp to its arrival at the pane, and the share of
// 25 fps reached. With 64 panes open it then switches layouts and prints the longest time the
// GUI thread spent in one switch (target: below 100 ms).

#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"

#include <play/zkplay.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "../common/eventloop.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>

using bench::percentile;
using bench::processCpuSeconds;
using bench::runEventLoopFor;
using bench::waitFor;

namespace {

constexpr int kChannelsPerDevice = 4;
constexpr int kFps = 25;

// Watches the frame events a pane receives: latency from the shown picture's time stamp.
class FrameWatch : public QObject
{
public:
    bool measuring = false;
    std::vector<int64_t> latenciesUs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (measuring && int(event->type()) == ZKEvent::Frame) {
            auto *video = static_cast<PreviewVideo *>(watched);
            const int instance = video->playInstance();
            const qint64 shown = instance > 0 ? qint64(ZKPlayGetCurPlayedTime(instance)) : 0;
            if (shown > 0)
                latenciesUs.push_back(QDateTime::currentMSecsSinceEpoch() * 1000 - shown);
        }
        return false;
    }
};

struct Fleet
{
    std::unique_ptr<orvadex::emu::Emulator> emulator;
    std::vector<std::unique_ptr<ZKDevice>> devices;
    std::vector<std::unique_ptr<ZKGroupDevice>> groupDevices;
    QList<ZKGroupChannel *> channels;

    bool start(int channelCount)
    {
        orvadex::emu::Options options;
        options.devices = (channelCount + kChannelsPerDevice - 1) / kChannelsPerDevice;
        emulator = std::make_unique<orvadex::emu::Emulator>(options);
        for (int d = 0; d < options.devices; ++d) {
            orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
            spec.name = "bench-" + QByteArray::number(d);
            spec.channels = spec.analogChannels = kChannelsPerDevice;
            spec.zeroChannel = false;
            emulator->setSpec(d, spec);
        }
        QString error;
        if (!emulator->start(&error)) {
            std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
            return false;
        }
        for (int d = 0; d < options.devices; ++d) {
            auto device = std::make_unique<ZKDevice>();
            device->ID = 500 + d;
            device->Name = QStringLiteral("Bench %1").arg(d);
            device->Address = QStringLiteral("127.0.0.1");
            device->Port = emulator->port(d);
            device->User = QStringLiteral("admin");
            device->Password = QStringLiteral("admin123");
            device->ChannelNum = kChannelsPerDevice;
            auto gd = std::make_unique<ZKGroupDevice>(device.get(), 0, nullptr);
            gd->ID = device->ID * 10;
            for (int c = 0; c < kChannelsPerDevice && channels.size() < channelCount; ++c) {
                auto *ch = new ZKGroupChannel(QStringLiteral("CH%1").arg(c + 1), ushort(c), gd->ID, ushort(c), gd.get());
                ch->ID = gd->ID + c + 1;
                ch->setDevice(device.get());
                ch->StreamType = 1;
                gd->channels().append(ch);
                channels.append(ch);
            }
            device->login();
            devices.push_back(std::move(device));
            groupDevices.push_back(std::move(gd));
        }
        waitFor([&] {
            return std::all_of(devices.begin(), devices.end(), [](const auto &d) { return d->status() == ZKDevice::Online; });
        }, 30000);
        for (ZKGroupChannel *c : channels)
            c->setLiveState(ZKGroupChannel::StateOnline, false);
        return std::all_of(devices.begin(), devices.end(), [](const auto &d) { return d->status() == ZKDevice::Online; });
    }

    void stop()
    {
        for (auto &d : devices)
            d->logout(0);
        groupDevices.clear();
        devices.clear();
        emulator.reset();
    }
};

ZKPlayStatistics totals(const ZKVideoScreen &grid)
{
    ZKPlayStatistics sum{};
    for (PreviewVideoFrame *p : grid.panes()) {
        ZKPlayStatistics s{};
        const int instance = p->previewVideo()->playInstance();
        if (instance > 0 && ZKPlayGetStatistics(instance, &s) == ZKPLAY_OK) {
            sum.framesDecoded += s.framesDecoded;
            sum.framesShown += s.framesShown;
            sum.framesDropped += s.framesDropped;
            sum.framesRefused += s.framesRefused;
        }
    }
    return sum;
}

bool runLayout(int layoutIndex, double seconds, int switches)
{
    ZKVideoScreenLayout *layout = ZKVideoScreenLayoutManager::instance()->layout(layoutIndex);
    const int panes = layout->videoCount();
    Fleet fleet;
    if (!fleet.start(panes))
        return false;
    ZKVideoScreen grid;
    grid.resize(1280, 960);
    grid.setLayout(*layout);
    grid.show();
    FrameWatch watch;
    for (int i = 0; i < fleet.channels.size(); ++i) {
        PreviewVideoFrame *cell = grid.showChannelInPane(i, fleet.channels[i]);
        cell->previewVideo()->installEventFilter(&watch);
        if (!cell->previewVideo()->playRecord()) {
            std::fprintf(stderr, "pane %d did not start\n", i);
            return false;
        }
    }
    runEventLoopFor(1500); // warm-up: decoders open, cushions fill

    watch.measuring = true;
    const ZKPlayStatistics before = totals(grid);
    const double cpuBefore = processCpuSeconds();
    runEventLoopFor(int(seconds * 1000));
    const double cpu = processCpuSeconds() - cpuBefore;
    const ZKPlayStatistics after = totals(grid);
    watch.measuring = false;

    const uint64_t decoded = after.framesDecoded - before.framesDecoded;
    const uint64_t dropped = (after.framesDropped - before.framesDropped) + (after.framesRefused - before.framesRefused);
    const double expected = double(panes) * kFps * seconds;
    std::printf("%6dx%-3d %6d  %8.1f  %9.3f  %7llu  %8.1f  %8.1f  %9.1f\n", layout->rows(), layout->columns(), panes,
                double(decoded) / seconds, decoded ? cpu / double(decoded) * 1000 : 0.0,
                static_cast<unsigned long long>(dropped), double(percentile(watch.latenciesUs, 0.5)) / 1000,
                double(percentile(watch.latenciesUs, 0.99)) / 1000, expected > 0 ? 100.0 * double(decoded) / expected : 0);
    std::fflush(stdout);

    if (switches > 0 && panes >= 64) {
        const int order[] = {10, 16, 14, 17, 1, 16, 4, 15};
        qint64 longest = 0, total = 0;
        for (int s = 0; s < switches; ++s) {
            QElapsedTimer t;
            t.start();
            grid.setLayout(*ZKVideoScreenLayoutManager::instance()->layout(order[s % 8]));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            grid.repaint();
            const qint64 ms = t.elapsed();
            longest = std::max(longest, ms);
            total += ms;
            runEventLoopFor(200);
        }
        std::printf("layout switches with %d open panes: %d, longest %lld ms, mean %.1f ms (target < 100 ms)\n",
                    grid.getOpenedVideoCount(), switches, static_cast<long long>(longest), double(total) / switches);
    }
    grid.stopAllPreview();
    QCoreApplication::sendPostedEvents();
    fleet.stop();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QApplication app(argc, argv);
    double seconds = 6;
    int switches = 16;
    std::vector<int> layouts{10, 16};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--switches"))
            switches = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--layouts")) {
            layouts.clear();
            for (const QString &n : args[i + 1].split(QLatin1Char(',')))
                layouts.push_back(n.toInt());
        }
    }
    if (QZKAdapterPreInit() != 0 || QZKAdapterInit(0, 1) != 0) {
        std::fprintf(stderr, "the device SDKs did not start\n");
        return 1;
    }
    std::printf("layout      panes  frames/s  CPU ms/fr  dropped  p50 ms    p99 ms    %% of 25fps\n");
    bool ok = true;
    for (int l : layouts)
        ok = runLayout(l, seconds, switches) && ok;
    QZKAdapterRelease();
    return ok ? 0 : 1;
}
