#pragma once

#include <media/mediaframe.h>
#include <media/testpatterngenerator.h>
#include <play/zkplay.h>
#include <play/zkplayframesink.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include "testwait.h"

namespace playtest {

using Bytes = std::vector<uint8_t>;

// Frames of a test stream, made once per test.
inline std::vector<Bytes> makeStream(int width, int height, int count, int64_t startUs,
                                     orvadex::media::Codec codec = orvadex::media::Codec::None,
                                     int fps = 25)
{
    orvadex::media::GeneratorOptions o;
    o.width = width;
    o.height = height;
    o.fps = fps;
    o.label = "CH01";
    o.codec = codec;
    o.startTimeUs = startUs;
    std::string error;
    auto gen = orvadex::media::TestPatternGenerator::create(o, &error);
    std::vector<Bytes> frames;
    if (!gen) {
        qWarning("generator: %s", error.c_str());
        return frames;
    }
    for (int i = 0; i < count; ++i)
        frames.push_back(gen->nextFrame());
    return frames;
}

inline int feed(int instance, const Bytes &frame)
{
    return ZKPlayInputNetFrame(instance, frame.data(), int(frame.size()));
}

// A fixed day: 2026-03-04 10:00:00 UTC.
constexpr int64_t kBaseUs = 1772618400LL * 1000000;

// Waits for a condition the test can name. The time-out only ends a wait that would never
// come true; it is long because a loaded machine with sanitizers can be many times slower.
constexpr int kWaitMs = kEventWaitMs;

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Waits until a value stops changing for quietMs: after a pause a picture already on its way
// may still arrive, and how soon depends on the machine. False if it never settles.
inline bool settles(const std::function<uint64_t()> &value, int quietMs = 300, int timeoutMs = kWaitMs)
{
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    uint64_t last = value();
    while (quiet.elapsed() < quietMs) {
        if (total.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
        const uint64_t now = value();
        if (now != last) {
            last = now;
            quiet.restart();
        }
    }
    return true;
}

// Collects play messages.
struct Messages
{
    std::mutex mutex;
    std::vector<int> codes;

    static int callback(int code, void *context)
    {
        auto *self = static_cast<Messages *>(context);
        std::lock_guard lock(self->mutex);
        self->codes.push_back(code);
        return 0;
    }
    int count(int code)
    {
        std::lock_guard lock(mutex);
        return int(std::count(codes.begin(), codes.end(), code));
    }
    size_t size()
    {
        std::lock_guard lock(mutex);
        return codes.size();
    }
};

// Destroys a play instance when the test leaves its scope, also on a failed check, so no
// instance outlives the sink it delivers to.
struct InstanceGuard
{
    int id;
    explicit InstanceGuard(int instance) : id(instance) {}
    ~InstanceGuard() { ZKPlayDestroyPlayInstance(id); }
};

inline ZKPlayStatistics stats(int instance)
{
    ZKPlayStatistics s{};
    ZKPlayGetStatistics(instance, &s);
    return s;
}

} // namespace playtest
