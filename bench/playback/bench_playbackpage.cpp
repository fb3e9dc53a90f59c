// bench_playbackpage [--seconds S]
//
// One emulated recorder of sixteen channels; the remote playback page puts each channel's
// recorded day into one of its sixteen cells (the drop search) and plays them, first each cell on
// its own, then all in step under the shared player, each at normal speed and at x16. For every
// run it prints the frames decoded per second, CPU time per decoded frame against the live
// benchmarks' reference (a plain single-threaded decode of the same kind of stream) and, in step,
// the largest drift between the cells' played times (one frame is 40 ms).

#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "playback/widget_playback.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_video.h"
#include "widgets/zkcalendar.h"

#include <media/testpatterngenerator.h>
#include <play/zkplay.h>

#include "../common/eventloop.h"
#include "../common/referencedecode.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using bench::processCpuSeconds;
using bench::runEventLoopFor;
using bench::waitFor;

namespace {

// The recorder's channels, the playback limit and the cells filled all follow this number, so the
// layout chosen in main must offer at least as many cells: they are indexed up to kCells - 1.
constexpr int kCells = 16;
constexpr int kFps = 25;

// All 100 frames (4 s at 25 per second) are generated before the decode is called, so making them
// is no part of the figure.
double referenceCpuPerFrame()
{
    auto gen = orvadex::media::TestPatternGenerator::create(352, 288, kFps, "reference");
    std::vector<bench::Bytes> frames;
    for (int i = 0; i < kFps * 4; ++i)
        frames.push_back(gen->nextFrame());
    return bench::referenceCpuPerFrame(frames, 5);
}

// A running total over the cells; one without a record, or whose statistics can't be read, adds
// nothing. The caller subtracts two readings, so the same records must stay open between them.
uint64_t decodedFrames(Widget_Playback &page)
{
    uint64_t n = 0;
    for (Widget_Playback_Video *cell : page.videos()) {
        ZKPlayStatistics s{};
        if (cell->playRecord() && ZKPlayGetStatistics(cell->playRecord()->instance, &s) == ZKPLAY_OK)
            n += s.framesDecoded;
    }
    return n;
}

// Spread between the cell furthest ahead and the one furthest behind, in microseconds: 5000000 and
// 5040000 give 40000, printed as 40.0 ms. It is -1 as soon as one cell has no record or no played
// time yet, since a zero would pass for a huge lag.
int64_t drift(Widget_Playback &page)
{
    int64_t low = INT64_MAX, high = 0;
    for (Widget_Playback_Video *cell : page.videos()) {
        if (!cell->playRecord())
            return -1;
        const int64_t t = int64_t(ZKPlayGetCurPlayedTime(cell->playRecord()->instance));
        if (t == 0)
            return -1;
        low = std::min(low, t);
        high = std::max(high, t);
    }
    return high - low;
}

// A record alone isn't enough: a cell counts once its played time has left zero. One idle cell
// makes the whole result false.
bool allPlaying(Widget_Playback &page)
{
    return std::all_of(page.videos().begin(), page.videos().end(), [](Widget_Playback_Video *c) {
        return c->playRecord() && ZKPlayGetCurPlayedTime(c->playRecord()->instance) != 0;
    });
}

void measure(Widget_Playback &page, const char *how, const char *speed, double seconds, double reference, bool inStep)
{
    runEventLoopFor(1500); // the cushions fill at the new speed
    // Both counters are read after the settling time, so frames decoded while the speed changed
    // stay out of the result.
    const uint64_t before = decodedFrames(page);
    const double cpuBefore = processCpuSeconds();
    int64_t worst = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < qint64(seconds * 1000)) {
        // Waiting has to run the event loop, as the page lives on this thread; it also sets how
        // often the drift is sampled.
        runEventLoopFor(100);
        // The -1 of an unready cell loses against the starting 0, so such a sample is skipped.
        if (inStep)
            worst = std::max(worst, drift(page));
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    const uint64_t decoded = decodedFrames(page) - before;
    // With 2400 frames decoded for 4.8 s of CPU this is 0.002 s, printed as 2.000 ms; against a
    // reference of 0.001 s the ratio is 2.00. No frames gives 0 instead of a division by zero.
    const double perFrame = decoded ? cpu / double(decoded) : 0;
    std::printf("%-12s %-5s %8.1f  %9.3f  %6.2f  %s\n", how, speed, double(decoded) / seconds, perFrame * 1000,
                reference > 0 ? perFrame / reference : 0.0,
                inStep ? qPrintable(QStringLiteral("%1 ms").arg(double(worst) / 1000, 0, 'f', 1)) : "-");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin then. A
    // value given by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QApplication app(argc, argv);
    double seconds = 6;
    const QStringList args = app.arguments();
    // The bound leaves out a last argument with no value after it, so args[i + 1] always exists.
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
    if (QZKAdapterPreInit() != 0 || QZKAdapterInit(0, 1) != 0) {
        std::fprintf(stderr, "the device SDKs did not start\n");
        return 1;
    }
    orvadex::emu::Options options;
    options.devices = 1;
    orvadex::emu::Emulator emulator(options);
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.name = "bench-playback";
    spec.channels = spec.analogChannels = kCells;
    spec.zeroChannel = false;
    emulator.setSpec(0, spec);
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return 1;
    }
    auto *user = new ZKUser;
    user->ID = 1;
    user->Type = ZKUser::SuperUser;
    Model_ServiceLocator::setCurUser(user);
    ZKDevice device;
    device.ID = 700;
    device.Name = QStringLiteral("Bench recorder");
    device.Address = QStringLiteral("127.0.0.1");
    // Asked for only after the emulator has started.
    device.Port = emulator.port(0);
    device.User = QStringLiteral("admin");
    device.Password = QStringLiteral("admin123");
    device.ChannelNum = kCells;
    ZKGroupDevice groupDevice(&device, 0, nullptr);
    groupDevice.ID = 7000;
    QList<ZKGroupChannel *> channels;
    for (int c = 0; c < kCells; ++c) {
        // Names count from 1 but channel numbers from 0: CH1 is channel 0, with ID 7001.
        auto *ch = new ZKGroupChannel(QStringLiteral("CH%1").arg(c + 1), ushort(c), groupDevice.ID, ushort(c), &groupDevice);
        ch->ID = groupDevice.ID + c + 1;
        ch->setDevice(&device);
        groupDevice.channels().append(ch);
        channels << ch;
    }
    device.login();
    waitFor([&] { return device.status() == ZKDevice::Online; }, 30000);
    // The wait also ends on its timeout, so the status decides.
    if (device.status() != ZKDevice::Online) {
        std::fprintf(stderr, "the emulated recorder did not log in\n");
        return 1;
    }

    // Measured before any cell plays, so no playback competes with it.
    const double reference = referenceCpuPerFrame();
    std::printf("reference decode: %.3f ms CPU per 352x288 frame\n", reference * 1000);
    // Raised before the page is built.
    maxPlaybackChannels() = kCells;
    int result = 0;
    {
        // The inner block destroys the page before the device logs out and the adapter is
        // released.
        Widget_Playback page(nullptr);
        page.resize(1600, 1000);
        page.show();
        page.calendar()->setSelectedDate(QDate::currentDate().addDays(-1));
        page.setVideoLayout(10);
        std::printf("cells %d      speed  frames/s  CPU ms/fr  ratio   largest drift\n", kCells);
        // Each cell searched and started by a drop of its channel.
        for (int i = 0; i < kCells; ++i)
            page.searchResponse(channels[i], page.videos().at(i)->videoSurface());
        waitFor([&] { return allPlaying(page); }, 30000);
        if (!allPlaying(page)) {
            std::fprintf(stderr, "not every cell plays on its own\n");
            // Noted, not returned: the in-step half still runs.
            result = 1;
        } else {
            measure(page, "independent", "x1", seconds, reference, false);
            // Four steps lead from x1 to x16, as doubling does: 2, 4, 8, 16.
            for (int i = 0; i < 4; ++i)
                page.fast();
            measure(page, "independent", "x16", seconds, reference, false);
        }
        page.stopAllPlayback();
        runEventLoopFor(500);
        // Ticked before play(), so that the cells start under the shared player.
        page.synchronousCheck()->setChecked(true);
        page.play();
        waitFor([&] { return allPlaying(page); }, 30000);
        // Playing cells alone don't prove they are in step, so the shared player is checked too.
        if (!page.isSyncRunning() || !allPlaying(page)) {
            std::fprintf(stderr, "the cells did not start in step\n");
            result = 1;
        } else {
            measure(page, "in step", "x1", seconds, reference, true);
            for (int i = 0; i < 4; ++i)
                page.fast();
            measure(page, "in step", "x16", seconds, reference, true);
        }
        page.stopAllPlayback();
        runEventLoopFor(500);
    }
    device.logout(0);
    QZKAdapterRelease();
    return result;
}
