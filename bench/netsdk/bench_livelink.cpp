// bench_livelink [channels] [seconds]
//
// The device link alone under live load: main streams (704 x 576, 25 fps) of emulated devices
// reach the network SDK's preview callback, which only counts the bytes. Device and SDK run in
// this process, so the CPU time per frame is what both ends of the link spend on it (framing,
// sealing and opening, socket calls); no picture is decoded.
#include "emulator.h"
#include "net/zknet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../common/eventloop.h"

namespace {

std::atomic<int> g_loggedIn{0};
std::atomic<int> g_failed{0};
std::atomic<long long> g_frames{0};
std::atomic<long long> g_bytes{0};

int onStatus(int code, void *)
{
    if (code == ZKNET_LOGGED_IN)
        ++g_loggedIn;
    else
        ++g_failed;
    return 0;
}

void onData(const char *, int length, void *)
{
    ++g_frames;
    g_bytes += length;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int channels = argc > 1 ? std::clamp(atoi(argv[1]), 1, 64) : 16;
    const double seconds = argc > 2 ? std::clamp(atof(argv[2]), 1.0, 600.0) : 10.0;
    const int devices = (channels + 7) / 8; // DVRs of 8 channels

    orvadex::emu::Options options;
    options.devices = devices;
    orvadex::emu::Emulator emu(options);
    for (int i = 0; i < devices; ++i) {
        auto spec = orvadex::emu::Emulator::demoSpec(0);
        spec.name = "Link bench " + QByteArray::number(i);
        emu.setSpec(i, spec);
    }
    QString error;
    if (!emu.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return 1;
    }
    ZKNetInit();
    ZKNetSetEncription(1);
    ZKNetSetTimeout(10000);
    std::vector<int> logins;
    for (int i = 0; i < devices; ++i) {
        ZKNetConnectRecordEx rec{};
        rec.basic.address = "127.0.0.1";
        rec.basic.port = emu.port(i);
        rec.basic.user = "admin";
        rec.basic.password = "admin123";
        rec.basic.statusCallback = &onStatus;
        logins.push_back(ZKNetConnectionStartEx(&rec));
    }
    QElapsedTimer t;
    t.start();
    while (g_loggedIn + g_failed < devices && t.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (g_loggedIn != devices) {
        std::fprintf(stderr, "only %d of %d devices logged in\n", g_loggedIn.load(), devices);
        return 1;
    }
    std::vector<std::pair<int, int>> previews;
    for (int c = 0; c < channels; ++c) {
        ZKNetPreviewRecord rec{};
        rec.channel = c % 8;
        rec.streamWord = 0; // main stream
        rec.dataCallback = &onData;
        rec.context = reinterpret_cast<void *>(intptr_t(c + 1));
        const int login = logins[size_t(c / 8)];
        if (ZKNetStartPreview(login, &rec) == 0) {
            std::fprintf(stderr, "preview of channel %d refused\n", c);
            return 1;
        }
        previews.emplace_back(login, c + 1);
    }
    // The emulator encodes each stream once; wait until every stream runs before measuring.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long frames0 = g_frames, bytes0 = g_bytes;
    const double cpu0 = bench::processCpuSeconds();
    t.restart();
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
    const double wall = double(t.nsecsElapsed()) / 1e9;
    const double cpu = bench::processCpuSeconds() - cpu0;
    const long long frames = g_frames - frames0, bytes = g_bytes - bytes0;
    std::printf("channels %d, %.1f s: %lld main-stream frames (%.1f/s), %.2f MB/s, %.1f kB/frame\n", channels, wall,
                frames, double(frames) / wall, double(bytes) / wall / 1e6, frames ? double(bytes) / double(frames) / 1e3 : 0.0);
    std::printf("link CPU (device and SDK sides): %.3f ms per frame, %.1f%% of one core\n",
                frames ? cpu / double(frames) * 1000 : 0.0, cpu / wall * 100);
    for (auto &[login, context] : previews)
        ZKNetStopPreview(login, reinterpret_cast<void *>(intptr_t(context)));
    for (int &login : logins)
        ZKNetConnectionStop(&login);
    ZKNetRelease();
    emu.stop();
    return frames > 0 ? 0 : 1;
}
