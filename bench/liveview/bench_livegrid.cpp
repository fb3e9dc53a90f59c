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
// long that took; --stall-detail adds its slowest event deliveries on the GUI thread.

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

#include <sys/resource.h>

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

// The GUI thread's stalls: a timer due every few milliseconds, and the longest it came late.
class StallWatch : public QObject
{
public:
    static constexpr int kTickMs = 5;
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_longestNs = std::max(m_longestNs, now - m_last - qint64(kTickMs) * 1000000);
            m_last = now;
        });
    }
    void start()
    {
        m_longestNs = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start(kTickMs);
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return double(m_longestNs) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longestNs = 0;
};

// --stall-detail: the longest event deliveries on the GUI thread while the watch runs, so that a
// stall can be told from the machine's own scheduling.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool timing = false;
    struct Slow
    {
        double ms;
        int type;
        QByteArray receiver;
    };
    std::vector<Slow> slowest;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const int type = int(event->type());
        const QByteArray name = receiver ? QByteArray(receiver->metaObject()->className()) : QByteArray();
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(receiver, event);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (ms >= 20)
            slowest.push_back(Slow{ms, type, name});
        return done;
    }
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
    frames.frames.clear();
    runEventLoopFor(500);
    if (!allShowPictures()) {
        std::fprintf(stderr, "reconnect: not every pane played before the outage\n");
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
    if (auto *app = dynamic_cast<TimedApplication *>(QCoreApplication::instance()); app && g_stallDetail)
        app->timing = true;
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
        std::sort(app->slowest.begin(), app->slowest.end(), [](const auto &a, const auto &b) { return a.ms > b.ms; });
        for (size_t i = 0; i < std::min<size_t>(10, app->slowest.size()); ++i)
            std::printf("    event %d to %s: %.0f ms\n", app->slowest[i].type, app->slowest[i].receiver.constData(),
                        app->slowest[i].ms);
    }
    std::printf("reconnect of %d panes after a %d s outage: %s after %lld ms, longest GUI stall %.0f ms "
                "(target < 100 ms)\n",
                kPanes, outageSeconds, ok ? "every pane played again" : "NOT every pane played again",
                static_cast<long long>(allBackMs), stalls.longestMs());
    std::fflush(stdout);
    grid.stopAllPreview();
    QCoreApplication::sendPostedEvents();
    fleet.stop();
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
