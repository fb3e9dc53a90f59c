// bench_livegrid [--seconds S] [--panes 1,16,64] [--streams sub,main] [--switches N] [--test-pattern] [--threads]
//                [--one-reference-thread] [--repeat N] [--reconnect S] [--stall-detail]
//
// Emulated devices of four channels each stream camera-like pictures (sub-streams 352x288 at
// about 512 kbit/s, main streams 704x576 at about 2 Mbit/s, 25 fps) into real live panes of a
// shown 1280x960 grid: the panes start the previews through the device-access functions, the
// frame events reach them on the GUI thread and they paint their newest picture.
//
// Per row (stream kind x pane count) it prints the console's CPU per displayed frame (the
// process's CPU minus that of the emulator's "emu-" threads), the emulator's own, and next to
// them the reference on the emulator's very packets: a single-threaded decode alone, and decode
// plus conversion to the pane's size, in a tight loop after the row, and paced at 25 pictures a
// second per stream during the row on a thread per stream, as the players run, so that both
// meet the same load (those threads' whole CPU, their wake-ups included, as the console's
// threads are counted; --one-reference-thread takes the streams in turn on one). The ratio
// is the console's cost over the paced reference's (the tight loop's is printed too); the goal is
// 1.3 or less with no dropped frame. Each row runs --repeat times (3), and its figure is the
// median of its ratios.
// It also prints latency (picture time stamp to arrival at the pane), the share of 25 fps
// reached and the resident memory added per open channel. With 64 sub-stream panes open it
// switches layouts and prints the longest time the GUI thread spent in one switch. The last
// line is "worst ratio: X.XX", the highest of the rows' medians.
//
// --reconnect S (0 leaves it out; default 30): a 64-pane grid of sub-streams loses all its
// devices for S seconds (the emulator switches them off), and the row prints how long the GUI
// thread stood still at most while the devices came back and every pane played again, and how
// long that took; --stall-detail adds its slowest event deliveries on the GUI thread (wall time,
// the GUI thread's own CPU time in it, the receiver) and, for the slowest, the GUI thread's stack
// sampled while it was in that event.

#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "emulator.h"
#include "emumedia.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "log/zklog.h"

#include <play/zkplay.h>

#include <QApplication>
#include <QProcess>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "../common/eventloop.h"
#include "../common/referencedecode.h"
#include "../common/threadcpu.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

using bench::percentile;
using bench::processCpuSeconds;
using bench::runEventLoopFor;
using bench::waitFor;

namespace {

constexpr int kChannelsPerDevice = 4;
constexpr int kFps = 25;

struct Row
{
    bool mainStream = false;
    int panes = 0;
};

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

    bool start(int channelCount, bool mainStream)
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
                ch->StreamType = mainStream ? 0 : 1;
                gd->channels().append(ch);
                channels.append(ch);
            }
            store(*device, *gd);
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

    // The device, its group device and channels as stored rows, so that what the console logs
    // about them is stored like in the console.
    static void store(const ZKDevice &device, ZKGroupDevice &gd)
    {
        ZKDatabase db;
        db.exec(QStringLiteral("INSERT OR REPLACE INTO TDevice(ID, Address, Port, User, Password, ChannelNum, Name, "
                               "DeviceID, IDType, IsVirtualDevice, FactoryType, encode) "
                               "VALUES(?, '127.0.0.1', ?, 'admin', '', ?, ?, '', 0, 0, 0, 0)"),
                {device.ID, uint(device.Port), device.ChannelNum, device.Name}, "bench device");
        db.exec(QStringLiteral("INSERT OR REPLACE INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) "
                               "VALUES(?, ?, ?, NULL, 0)"),
                {gd.ID, device.Name, device.ID}, "bench group device");
        for (ZKGroupChannel *ch : gd.channels())
            db.exec(QStringLiteral("INSERT OR REPLACE INTO TGroupChannel(ID, Name, GroupDeviceID, NO, StreamType, "
                                   "StreamContent, StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, ?, ?, 0, 0, 0, 0)"),
                    {ch->ID, ch->Name, gd.ID, int(ch->NO), int(ch->StreamType)}, "bench channel");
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

// The emulator's own wire frames of a channel's stream (the loop every session sends).
std::vector<bench::Bytes> emulatorPackets(const Fleet &fleet, int channel, bool mainStream)
{
    const int device = channel / kChannelsPerDevice;
    QString error;
    auto loop = orvadex::emu::mediaLoop(fleet.emulator->spec(device).name, channel % kChannelsPerDevice,
                                        mainStream ? orvadex::emu::StreamMain : orvadex::emu::StreamSub, &error);
    if (!loop)
        return {};
    return loop->frames;
}

// The size of one pane's picture area in the layout, from a grid shown for that alone.
QSize paneSizeOf(ZKVideoScreenLayout &layout)
{
    ZKVideoScreen grid;
    grid.resize(1280, 960);
    grid.setLayout(layout);
    grid.show();
    runEventLoopFor(50);
    PreviewVideoFrame *pane = grid.panes().value(0);
    return pane ? pane->previewVideo()->videoScreen()->size() : QSize();
}

// Printed after the table.
QString g_switchLine;
// --threads: each row followed by its CPU per picture split by kind of thread.
bool g_threadSplit = false;
// --stall-detail: the reconnect row lists its slowest event deliveries.
bool g_stallDetail = false;
// --one-reference-thread: the paced reference takes the streams in turn on one thread.
bool g_oneReferenceThread = false;
constexpr int kMaxReferenceStreams = 16;

struct RowResult
{
    bool ok = false;
    double ratio = 0;
    double tightRatio = 0;
    bool dropped = false;
};

// repetition: 0 for a row's first run; later runs reuse memory the first one left, so their
// memory figure means nothing and is printed as -.
RowResult runRow(const Row &row, double seconds, int switches, int repetition)
{
    RowResult result;
    const int layoutIndex = ZKVideoScreenLayoutManager::instance()->layoutIndexForPanes(row.panes);
    ZKVideoScreenLayout *layout = ZKVideoScreenLayoutManager::instance()->layout(layoutIndex);
    const int panes = layout->videoCount();
    Fleet fleet;
    if (!fleet.start(panes, row.mainStream))
        return result;
    const QSize paneSize = paneSizeOf(*layout);
    // The reference on the packets the emulator sends the panes (one decoder per pane), at the
    // panes' size, paced at 25 pictures a second per stream while the row runs. Made, and warmed
    // up, before the baseline, so the memory figure is the console's alone.
    std::vector<std::vector<bench::Bytes>> sent;
    for (int i = 0; i < panes; ++i)
        sent.push_back(emulatorPackets(fleet, i, row.mainStream));
    // At most sixteen of the streams, evenly taken: the reference's own threads would otherwise
    // need as many cores as the players, and on a busy machine make the console drop pictures.
    std::vector<std::vector<bench::Bytes>> sampled;
    const int every = g_oneReferenceThread ? 1 : (panes + kMaxReferenceStreams - 1) / kMaxReferenceStreams;
    for (int i = 0; i < panes; i += every)
        sampled.push_back(sent[size_t(i)]);
    bench::PacedReference paced(sampled, paneSize.width(), paneSize.height(), double(sampled.size()) * kFps,
                                g_oneReferenceThread ? 1 : 0);
    const int64_t rssBefore = bench::residentBytes();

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
            return result;
        }
    }
    runEventLoopFor(2500); // warm-up: decoders open, cushions fill

    watch.measuring = true;
    const ZKPlayStatistics before = totals(grid);
    const auto threadsBefore = bench::threadCpuByTid();
    const double cpuBefore = processCpuSeconds();
    paced.setMeasuring(true);
    runEventLoopFor(int(seconds * 1000));
    paced.setMeasuring(false);
    const double cpu = processCpuSeconds() - cpuBefore;
    const auto threadsAfter = bench::threadCpuByTid();
    const ZKPlayStatistics after = totals(grid);
    watch.measuring = false;
    const int64_t rssAfter = bench::residentBytes();
    paced.stop();

    const double emulatorCpu = bench::threadsCpuSeconds(threadsBefore, threadsAfter, "emu-");
    const double referenceCpu = bench::threadsCpuSeconds(threadsBefore, threadsAfter, "ref-");
    const double consoleCpu = std::max(0.0, cpu - emulatorCpu - referenceCpu);
    const uint64_t shown = after.framesShown - before.framesShown;
    const uint64_t dropped = (after.framesDropped - before.framesDropped) + (after.framesRefused - before.framesRefused);
    const double expected = double(panes) * kFps * seconds;

    if (switches > 0 && panes >= 64 && !row.mainStream) {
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
        g_switchLine = QStringLiteral("layout switches with %1 open panes: %2, longest %3 ms, mean %4 ms (target < 100 ms)")
                           .arg(grid.getOpenedVideoCount())
                           .arg(switches)
                           .arg(longest)
                           .arg(double(total) / switches, 0, 'f', 1);
    }
    grid.stopAllPreview();
    QCoreApplication::sendPostedEvents();

    // The same reference in a tight loop, for comparison.
    const bench::ReferenceCost reference = bench::referenceCost(sent, paneSize.width(), paneSize.height(), 0.5);
    // The reference thread's whole CPU, its wake-ups included, as the console's threads count.
    const double pacedCost = paced.pictures() ? referenceCpu / paced.pictures() : 0.0;
    fleet.stop();

    const double perFrame = shown ? consoleCpu / double(shown) : 0.0;
    result.ratio = pacedCost > 0 ? perFrame / pacedCost : 0.0;
    result.tightRatio = reference.withConvert > 0 ? perFrame / reference.withConvert : 0.0;
    result.dropped = dropped != 0;
    result.ok = shown > 0;
    std::printf("%-4s %5d %9s  %6.1f  %7.3f  %7.3f  %7.3f  %7.3f  %5.2f  %7.3f  %5.2f  %7llu  %6.1f  %6.1f  %5.1f  %6s\n",
                row.mainStream ? "main" : "sub", panes,
                qPrintable(QStringLiteral("%1x%2").arg(paneSize.width()).arg(paneSize.height())),
                double(shown) / seconds, perFrame * 1000, shown ? emulatorCpu / double(shown) * 1000 : 0.0,
                reference.decodeOnly * 1000, reference.withConvert * 1000, result.tightRatio, pacedCost * 1000,
                result.ratio,
                static_cast<unsigned long long>(dropped), double(percentile(watch.latenciesUs, 0.5)) / 1000,
                double(percentile(watch.latenciesUs, 0.99)) / 1000,
                expected > 0 ? 100.0 * double(shown) / expected : 0,
                repetition == 0
                    ? qPrintable(QString::number(double(rssAfter - rssBefore) / panes / (1024.0 * 1024.0), 'f', 2))
                    : "-");
    if (g_threadSplit && shown) {
        std::printf("    ms per picture by thread:");
        for (const auto &[kind, cpuSeconds] : bench::cpuSecondsByKind(threadsBefore, threadsAfter))
            if (!kind.startsWith("ref-") && cpuSeconds * 1000 / double(shown) >= 0.001)
                std::printf(" %s %.3f", kind.constData(), cpuSeconds * 1000 / double(shown));
        std::printf("\n");
    }
    std::fflush(stdout);
    return result;
}

// What the device message distributor does in the console: a device's status reaches its group
// device, so the panes of a device that came back see it online.
class DeviceStatusHooks : public ZKChainedHooks
{
public:
    explicit DeviceStatusHooks(const Fleet &fleet) : m_fleet(fleet) { install(); }
    void updateDeviceStatus(ZKDevice *device) override
    {
        for (const auto &gd : m_fleet.groupDevices)
            if (gd->device() == device)
                gd->applyDeviceStatus();
        next()->updateDeviceStatus(device);
    }

private:
    const Fleet &m_fleet;
};

qint64 clockNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// --stall-detail: where the GUI thread is while one event delivery takes long, or while the
// stall watch's timer is late. A watch thread signals it every kSampleMs once either has gone on
// for kSampleAfterMs, and the handler notes the GUI thread's stack.
namespace stacks {
constexpr int kDepth = 48;
constexpr int kMaxSamples = 1024;
constexpr int kSampleAfterMs = 40;
constexpr int kSampleMs = 20;
struct Sample
{
    quint64 delivery;
    quint64 tick;
    qint64 atMs; // since the stall watch's last tick
    int depth;
    void *frames[kDepth];
};
Sample g_samples[kMaxSamples];
std::atomic<int> g_count{0};
std::atomic<qint64> g_deliverySince{0}; // steady ns; 0 while the GUI thread is between deliveries
std::atomic<quint64> g_delivery{0};
// The watch thread's own late wake-ups (steady ns: from, to), to tell a GUI thread that waited
// for a core from one that was busy: while the process gets no core, neither runs.
constexpr int kMaxLateWakes = 4096;
qint64 g_lateWakes[kMaxLateWakes][2];
std::atomic<int> g_lateWakeCount{0};
std::atomic<quint64> g_tick{0};     // the stall watch's ticks so far
std::atomic<qint64> g_tickAt{0};    // steady ns of its last tick; 0 while it does not run
std::atomic<bool> g_watching{false};
pthread_t g_gui;
std::thread g_watch;

void onSignal(int)
{
    const int i = g_count.fetch_add(1);
    if (i >= kMaxSamples)
        return;
    Sample &s = g_samples[i];
    s.delivery = g_delivery.load();
    s.tick = g_tick.load();
    const qint64 since = g_tickAt.load();
    s.atMs = since ? (clockNs(CLOCK_MONOTONIC) - since) / 1000000 : -1;
    s.depth = backtrace(s.frames, kDepth);
}

void start()
{
    void *prime[4];
    backtrace(prime, 4); // loads the unwinder outside the handler
    g_gui = pthread_self();
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR2, &sa, nullptr);
    g_watching = true;
    g_watch = std::thread([] {
        qint64 lastSample = 0;
        qint64 awake = clockNs(CLOCK_MONOTONIC);
        while (g_watching) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 since = g_deliverySince.load();
            const qint64 tickAt = g_tickAt.load();
            const qint64 now = clockNs(CLOCK_MONOTONIC);
            if (now - awake > 25 * 1000000LL) {
                const int i = g_lateWakeCount.fetch_add(1);
                if (i < kMaxLateWakes) {
                    g_lateWakes[i][0] = awake;
                    g_lateWakes[i][1] = now;
                }
            }
            awake = now;
            const qint64 after = qint64(kSampleAfterMs) * 1000000;
            const bool late = (since && now - since >= after) || (tickAt && now - tickAt >= after);
            if (late && now - lastSample >= qint64(kSampleMs) * 1000000) {
                lastSample = now;
                pthread_kill(g_gui, SIGUSR2);
            }
        }
    });
}

void stop()
{
    g_watching = false;
    if (g_watch.joinable())
        g_watch.join();
    signal(SIGUSR2, SIG_IGN);
}

// "function (file:line)" lines of a stack, through llvm-symbolizer where it is found.
QStringList symbolize(const Sample &sample)
{
    QStringList lines;
    QByteArray input;
    for (int f = 2; f < sample.depth; ++f) { // past the handler and the signal frame
        Dl_info info{};
        if (!dladdr(sample.frames[f], &info) || !info.dli_fname) {
            input += "?? 0x0\n";
            continue;
        }
        // A position-independent object is read at the offset from where it was loaded.
        quintptr address = quintptr(sample.frames[f]) - 1;
        QFile object(QString::fromLocal8Bit(info.dli_fname));
        if (object.open(QIODevice::ReadOnly)) {
            const QByteArray header = object.read(sizeof(Elf64_Ehdr));
            if (header.size() == int(sizeof(Elf64_Ehdr))
                && reinterpret_cast<const Elf64_Ehdr *>(header.constData())->e_type == ET_DYN)
                address -= quintptr(info.dli_fbase);
        }
        input += QByteArray(info.dli_fname) + " 0x" + QByteArray::number(qulonglong(address), 16) + '\n';
    }
    QProcess tool;
    tool.start(QStringLiteral("llvm-symbolizer"), {QStringLiteral("--no-inlines"), QStringLiteral("--demangle")});
    if (!tool.waitForStarted(5000))
        return QString::fromLatin1(input).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(60000);
    // Two lines a frame (function, place), a blank line after each.
    const QStringList out = QString::fromLocal8Bit(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (int i = 0; i + 1 < out.size(); ++i) {
        if (out[i].isEmpty())
            continue;
        QString place = out[i + 1];
        place = place.mid(place.lastIndexOf(QLatin1Char('/')) + 1);
        lines << out[i] + QStringLiteral("  (") + place + QLatin1Char(')');
        i += 1;
    }
    return lines;
}
} // namespace stacks

// --stall-detail: the longest event deliveries on the GUI thread while the watch runs, so that a
// stall can be told from the machine's own scheduling (little CPU time of its own in a long
// delivery: the thread waited, or was not given a core).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool timing = false;
    struct Slow
    {
        double ms;
        double cpuMs;
        int type;
        QByteArray receiver;
        quint64 delivery; // the outermost delivery it was part of
    };
    std::vector<Slow> slowest;
    // Outermost deliveries since the stall watch's last tick: "type receiver": count, wall ms.
    QHash<QByteArray, QPair<int, double>> sinceTick;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const int type = int(event->type());
        const QByteArray name = describe(receiver, event);
        const bool outermost = m_depth++ == 0;
        const qint64 wall = clockNs(CLOCK_MONOTONIC);
        const qint64 cpu = clockNs(CLOCK_THREAD_CPUTIME_ID);
        if (outermost) {
            ++stacks::g_delivery;
            stacks::g_deliverySince = wall;
        }
        const quint64 delivery = stacks::g_delivery;
        const bool done = QApplication::notify(receiver, event);
        if (outermost)
            stacks::g_deliverySince = 0;
        --m_depth;
        const double ms = double(clockNs(CLOCK_MONOTONIC) - wall) / 1e6;
        if (outermost) {
            auto &[count, total] = sinceTick[QByteArray::number(type) + ' ' + name];
            ++count;
            total += ms;
        }
        if (ms >= 20)
            slowest.push_back(Slow{ms, double(clockNs(CLOCK_THREAD_CPUTIME_ID) - cpu) / 1e6, type, name, delivery});
        return done;
    }

private:
    // The receiver's class, and for a timer the object it belongs to and its interval.
    static QByteArray describe(QObject *receiver, QEvent *event)
    {
        if (!receiver)
            return QByteArray();
        QByteArray name(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            name += " \"" + receiver->objectName().toUtf8() + '"';
        if (event->type() == QEvent::Timer) {
            if (auto *timer = qobject_cast<QTimer *>(receiver))
                name += " every " + QByteArray::number(timer->interval()) + " ms";
            if (QObject *parent = receiver->parent())
                name += QByteArray(" of ") + parent->metaObject()->className();
        }
        return name;
    }
    int m_depth = 0;
};

// The GUI thread's stalls: a timer due every few milliseconds, and the longest it came late.
// With --stall-detail it also keeps what the GUI thread delivered in the longest stall.
class StallWatch : public QObject
{
public:
    static constexpr int kTickMs = 5;
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            auto *app = dynamic_cast<TimedApplication *>(QCoreApplication::instance());
            if (m_last >= 0 && now - m_last - qint64(kTickMs) * 1000000 > m_longestNs) {
                m_longestNs = now - m_last - qint64(kTickMs) * 1000000;
                m_longestTick = stacks::g_tick.load();
                m_longestFrom = stacks::g_tickAt.load();
                m_longestTo = clockNs(CLOCK_MONOTONIC);
                if (app)
                    m_longestDeliveries = app->sinceTick;
            }
            if (app)
                app->sinceTick.clear();
            m_last = now;
            ++stacks::g_tick;
            stacks::g_tickAt = clockNs(CLOCK_MONOTONIC);
        });
    }
    void start()
    {
        m_longestNs = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start(kTickMs);
    }
    void stop()
    {
        m_timer.stop();
        stacks::g_tickAt = 0;
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    // The tick the longest stall followed, and the deliveries in it: type and receiver, how
    // many, their wall time in ms.
    quint64 longestTick() const { return m_longestTick; }
    // Its steady-clock span (ns).
    qint64 longestFrom() const { return m_longestFrom; }
    qint64 longestTo() const { return m_longestTo; }
    const QHash<QByteArray, QPair<int, double>> &longestDeliveries() const { return m_longestDeliveries; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longestNs = 0;
    quint64 m_longestTick = 0;
    qint64 m_longestFrom = 0;
    qint64 m_longestTo = 0;
    QHash<QByteArray, QPair<int, double>> m_longestDeliveries;
};

// Counts the pictures each pane receives.
class PaneFrames : public QObject
{
public:
    QHash<QObject *, int> frames;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (int(event->type()) == ZKEvent::Frame)
            ++frames[watched];
        return false;
    }
};

// 64 sub-stream panes lose their devices for `outageSeconds`; the GUI thread's longest stall
// while they come back, until every pane has shown pictures again.
bool runReconnectRow(int outageSeconds)
{
    constexpr int kPanes = 64;
    const int layoutIndex = ZKVideoScreenLayoutManager::instance()->layoutIndexForPanes(kPanes);
    ZKVideoScreenLayout *layout = ZKVideoScreenLayoutManager::instance()->layout(layoutIndex);
    Fleet fleet;
    if (!fleet.start(layout->videoCount(), false))
        return false;
    DeviceStatusHooks statuses(fleet);
    ZKVideoScreen grid;
    grid.resize(1280, 960);
    grid.setLayout(*layout);
    grid.show();
    PaneFrames frames;
    QList<PreviewVideo *> panes;
    for (int i = 0; i < fleet.channels.size(); ++i) {
        PreviewVideoFrame *cell = grid.showChannelInPane(i, fleet.channels[i]);
        cell->previewVideo()->installEventFilter(&frames);
        panes << cell->previewVideo();
    }
    runEventLoopFor(2500);
    const auto allShowPictures = [&] {
        return std::all_of(panes.begin(), panes.end(), [&](PreviewVideo *p) {
            return p->isPlaying() && !p->isWaitingForDevice() && frames.frames.value(p) > 0;
        });
    };
    // The panes' players and sessions end before the fleet does, on every way out.
    const auto stopAll = [&] {
        grid.stopAllPreview();
        QCoreApplication::sendPostedEvents();
        fleet.stop();
    };
    // A busy machine takes longer to start 64 streams: every pane has to play before the outage.
    frames.frames.clear();
    waitFor(allShowPictures, 60000);
    if (!allShowPictures()) {
        std::fprintf(stderr, "reconnect: not every pane played before the outage\n");
        stopAll();
        return false;
    }
    // The outage: every device switched off, its sessions dropped.
    for (size_t d = 0; d < fleet.devices.size(); ++d)
        fleet.emulator->setAway(int(d), true);
    waitFor([&] {
        return std::all_of(panes.begin(), panes.end(), [](PreviewVideo *p) { return p->isWaitingForDevice(); });
    }, 30000);
    runEventLoopFor(outageSeconds * 1000);

    // They come back: measured from here until every pane shows pictures again.
    StallWatch stalls;
    stalls.start();
    if (auto *app = dynamic_cast<TimedApplication *>(QCoreApplication::instance()); app && g_stallDetail) {
        app->timing = true;
        stacks::start();
    }
    QElapsedTimer back;
    back.start();
    frames.frames.clear();
    for (size_t d = 0; d < fleet.devices.size(); ++d)
        fleet.emulator->setAway(int(d), false);
    waitFor(allShowPictures, 120000);
    const qint64 allBackMs = back.elapsed();
    const bool ok = allShowPictures();
    runEventLoopFor(1000); // the pictures of a full grid after it
    stalls.stop();
    if (auto *app = dynamic_cast<TimedApplication *>(QCoreApplication::instance()); app && app->timing) {
        app->timing = false;
        stacks::stop();
        std::sort(app->slowest.begin(), app->slowest.end(), [](const auto &a, const auto &b) { return a.ms > b.ms; });
        for (size_t i = 0; i < std::min<size_t>(10, app->slowest.size()); ++i)
            std::printf("    event %d to %s: %.0f ms (GUI thread CPU %.0f ms)\n", app->slowest[i].type,
                        app->slowest[i].receiver.constData(), app->slowest[i].ms, app->slowest[i].cpuMs);
        const int count = std::min(stacks::g_count.load(), stacks::kMaxSamples);
        // The longest stall: what was delivered in it, and the stacks sampled in it.
        // How long the watch thread itself got no core within the longest stall.
        qint64 watchLateNs = 0;
        for (int i = 0; i < std::min(stacks::g_lateWakeCount.load(), stacks::kMaxLateWakes); ++i) {
            const qint64 from = std::max(stacks::g_lateWakes[i][0], stalls.longestFrom());
            const qint64 to = std::min(stacks::g_lateWakes[i][1], stalls.longestTo());
            if (to > from)
                watchLateNs = std::max(watchLateNs, to - from);
        }
        std::printf("    the longest stall (%.0f ms): the watch thread, due every 5 ms, woke up to %.0f ms late in it\n",
                    stalls.longestMs(), double(watchLateNs) / 1e6);
        std::printf("    the longest stall delivered:\n");
        const auto &delivered = stalls.longestDeliveries();
        QList<QByteArray> kinds = delivered.keys();
        std::sort(kinds.begin(), kinds.end(),
                  [&](const QByteArray &a, const QByteArray &b) { return delivered[a].second > delivered[b].second; });
        for (const QByteArray &kind : kinds.first(std::min<qsizetype>(kinds.size(), 8)))
            std::printf("      %d x event %s: %.0f ms\n", delivered[kind].first, kind.constData(), delivered[kind].second);
        {
            QStringList seen;
            for (int k = 0; k < count; ++k) {
                if (stacks::g_samples[k].tick != stalls.longestTick())
                    continue;
                const QStringList lines = stacks::symbolize(stacks::g_samples[k]);
                const QString key = lines.join(QLatin1Char('\n'));
                if (seen.contains(key))
                    continue;
                seen << key;
                std::printf("    stack at %lld ms of the longest stall:\n", stacks::g_samples[k].atMs);
                for (const QString &line : lines.first(std::min<qsizetype>(lines.size(), 30)))
                    std::printf("      %s\n", qPrintable(line));
            }
        }
        // The stacks sampled in the slowest deliveries, each distinct stack once.
        QList<quint64> shown;
        for (size_t i = 0; i < app->slowest.size() && shown.size() < 3; ++i) {
            const quint64 delivery = app->slowest[i].delivery;
            if (shown.contains(delivery))
                continue;
            shown << delivery;
            QStringList seen;
            for (int k = 0; k < count; ++k) {
                if (stacks::g_samples[k].delivery != delivery)
                    continue;
                const QStringList lines = stacks::symbolize(stacks::g_samples[k]);
                const QString key = lines.join(QLatin1Char('\n'));
                if (seen.contains(key))
                    continue;
                seen << key;
                std::printf("    stack in the delivery of %.0f ms:\n", app->slowest[i].ms);
                for (const QString &line : lines.first(std::min<qsizetype>(lines.size(), 30)))
                    std::printf("      %s\n", qPrintable(line));
            }
        }
    }
    std::printf("reconnect of %d panes after a %d s outage: %s after %lld ms, longest GUI stall %.0f ms "
                "(target < 100 ms)\n",
                kPanes, outageSeconds, ok ? "every pane played again" : "NOT every pane played again",
                static_cast<long long>(allBackMs), stalls.longestMs());
    std::fflush(stdout);
    stopAll();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    TimedApplication app(argc, argv);
    double seconds = 6;
    int switches = 16;
    int repeats = 3;
    int outageSeconds = 30;
    std::vector<int> paneCounts{1, 16, 64};
    std::vector<bool> streams{false, true};
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--threads")) {
            g_threadSplit = true;
        } else if (args[i] == QLatin1String("--one-reference-thread")) {
            g_oneReferenceThread = true;
        } else if (args[i] == QLatin1String("--test-pattern")) {
            orvadex::emu::setCameraLikeStreams(false);
        } else if (args[i] == QLatin1String("--seconds") && hasValue) {
            seconds = args[++i].toDouble();
        } else if (args[i] == QLatin1String("--stall-detail")) {
            g_stallDetail = true;
        } else if (args[i] == QLatin1String("--reconnect") && hasValue) {
            outageSeconds = args[++i].toInt();
        } else if (args[i] == QLatin1String("--repeat") && hasValue) {
            repeats = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--switches") && hasValue) {
            switches = args[++i].toInt();
        } else if (args[i] == QLatin1String("--panes") && hasValue) {
            paneCounts.clear();
            for (const QString &n : args[++i].split(QLatin1Char(',')))
                paneCounts.push_back(n.toInt());
        } else if (args[i] == QLatin1String("--streams") && hasValue) {
            streams.clear();
            for (const QString &n : args[++i].split(QLatin1Char(',')))
                streams.push_back(n == QLatin1String("main"));
        }
    }
    // As in the console: the UI texts, a database of its own and the log writer's thread, so
    // the panes and the devices' log entries take their usual paths.
    loadUiTextTable(QStringLiteral(ORVADEX_PROGRAM_DIR "/Language/ENU.xml"));
    QTemporaryDir dataDir;
    const QString database = dataDir.filePath(QStringLiteral("bench.db"));
    QFile::copy(QStringLiteral(ORVADEX_PROGRAM_DIR "/default.db"), database);
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    PasswordCipher::setSecretKeyFile(dataDir.filePath(QStringLiteral("secret.key")));
    ZKDatabase::setDatabaseFileName(database);
    startLogWriter();

    const bool cameraLike = orvadex::emu::cameraLikeStreams();
    if (QZKAdapterPreInit() != 0 || QZKAdapterInit(0, 1) != 0) {
        std::fprintf(stderr, "the device SDKs did not start\n");
        return 1;
    }
    std::printf("pictures: %s\n", cameraLike ? "camera-like" : "test pattern");
    std::printf("kind panes      pane   fps/s  con ms   emu ms  ref dec  ref d+c  tight  ref pcd  ratio  dropped  p50 ms  p99 ms  %%25fps  MB/ch\n");
    bool ok = true;
    double worst = 0, worstTight = 0;
    bool anyDropped = false;
    for (bool mainStream : streams)
        for (int panes : paneCounts) {
            if (panes <= 0)
                continue; // --panes 0: no table, e.g. the reconnect row alone
            // Each repetition starts new players, whose threads land on other cores: on a busy
            // machine one placement can cost a fifth more than another, most in the rows of few
            // threads. The row's figure is the median of its repetitions.
            std::vector<double> ratios, tightRatios;
            for (int rep = 0; rep < repeats; ++rep) {
                const RowResult r = runRow(Row{mainStream, panes}, seconds, rep == 0 ? switches : 0, rep);
                ok = r.ok && ok;
                ratios.push_back(r.ratio);
                tightRatios.push_back(r.tightRatio);
                anyDropped = anyDropped || r.dropped;
            }
            std::sort(ratios.begin(), ratios.end());
            std::sort(tightRatios.begin(), tightRatios.end());
            const double ratio = ratios[ratios.size() / 2], tight = tightRatios[tightRatios.size() / 2];
            if (repeats > 1)
                std::printf("%-4s %5d  median of %d: ratio %.2f, tight %.2f\n", mainStream ? "main" : "sub", panes,
                            repeats, ratio, tight);
            worst = std::max(worst, ratio);
            worstTight = std::max(worstTight, tight);
        }
    if (outageSeconds > 0)
        ok = runReconnectRow(outageSeconds) && ok;
    QZKAdapterRelease();
    stopLogWriter();
    if (!g_switchLine.isEmpty())
        std::printf("%s\n", qPrintable(g_switchLine));
    std::printf("dropped frames: %s\n", anyDropped ? "yes" : "none");
    std::printf("worst ratio against the tight loop: %.2f\n", worstTight);
    std::printf("worst ratio: %.2f\n", worst);
    return ok ? 0 : 1;
}
