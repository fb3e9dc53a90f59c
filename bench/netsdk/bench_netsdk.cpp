// Logs in to many emulated devices at once through the network SDK and measures the login
// rate and the round trip of a parameter query.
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

namespace {

// Atomic because main only sleeps and polls while it waits, so the callback has to arrive on other
// threads.
std::atomic<int> g_loggedIn{0};
std::atomic<int> g_failed{0};

// Each call moves exactly one counter: any code other than logged in counts as a failure. Their
// sum therefore tells main when all devices have answered.
int onStatus(int code, void *)
{
    if (code == ZKNET_LOGGED_IN)
        ++g_loggedIn;
    else
        ++g_failed;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1 by the clamp.
    const int devices = argc > 1 ? std::clamp(atoi(argv[1]), 1, 256) : 64;
    const int rounds = argc > 2 ? std::clamp(atoi(argv[2]), 1, 10000) : 50;

    orvadex::emu::Options options;
    options.devices = devices;
    options.maxSessions = 4;
    orvadex::emu::Emulator emu(options);
    QString error;
    if (!emu.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return 1;
    }
    ZKNetInit();
    // Encryption and timeout are set ahead of the first login so that they are in place for all of
    // them.
    ZKNetSetEncription(1);
    ZKNetSetTimeout(10000);

    // Slot i belongs to device i; the query threads find their login by the same index.
    std::vector<int> logins(static_cast<size_t>(devices), 0);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < devices; ++i) {
        ZKNetConnectRecordEx rec{};
        rec.basic.address = "127.0.0.1";
        rec.basic.port = emu.port(i);
        rec.basic.user = "admin";
        rec.basic.password = "admin123";
        rec.basic.statusCallback = &onStatus;
        logins[size_t(i)] = ZKNetConnectionStartEx(&rec);
    }
    // Ends once every device has answered or after 30 seconds. The 1 ms poll bounds how finely the
    // login time is resolved.
    while (g_loggedIn + g_failed < devices && t.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double loginSeconds = double(t.nsecsElapsed()) / 1e9;
    std::printf("logins: %d of %d in %.3f s (%.1f logins/s), %d failed\n", g_loggedIn.load(), devices, loginSeconds,
                g_loggedIn / loginSeconds, g_failed.load());

    // Parameter round trips: every device queried from its own thread at the same time.
    std::vector<std::vector<double>> perDevice(static_cast<size_t>(devices));
    std::vector<std::thread> workers;
    for (int i = 0; i < devices; ++i) {
        // i is captured by value because the loop goes on changing it. Each thread appends only to
        // its own vector, so no lock is needed.
        workers.emplace_back([&, i] {
            char buffer[280];
            for (int r = 0; r < rounds; ++r) {
                ParamQueryExRequest q{};
                q.type = 511;
                q.buffer = buffer;
                q.size = sizeof buffer;
                const auto start = std::chrono::steady_clock::now();
                // Only a return of 1 is a success; a failed query leaves no sample, so the printed
                // count can be below devices times rounds.
                if (ZKNetQueryParamEx(logins[size_t(i)], &q) != 1)
                    continue;
                perDevice[size_t(i)].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        });
    }
    // The sample vectors may be read only after this join.
    for (auto &w : workers)
        w.join();
    std::vector<double> all;
    for (const auto &v : perDevice)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    if (all.empty()) {
        std::printf("round trips: none succeeded\n");
    } else {
        // Needs the sorted, non-empty list. With 200 samples the median is index 100 and p99 index
        // 198; the min keeps q = 1 in range.
        const auto at = [&](double q) { return all[std::min(all.size() - 1, size_t(q * double(all.size())))]; };
        std::printf("parameter round trips: %zu, median %.3f ms, p99 %.3f ms\n", all.size(), at(0.5), at(0.99));
    }
    // Connections close before the SDK is released, and the emulator stops last so the devices are
    // still there to be logged out from.
    for (int &login : logins)
        ZKNetConnectionStop(&login);
    ZKNetRelease();
    emu.stop();
    return all.empty() ? 1 : 0;
}
