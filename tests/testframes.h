#pragma once

// Parsed frames of the generated test stream, for tests that write record files.

#include <media/mediaframe.h>
#include <media/testpatterngenerator.h>

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <vector>

// A 176x144 stream labelled CH01 from startUs on, a key frame every keyFrameInterval frames;
// empty when the generator or the parse fails.
inline std::vector<orvadex::media::Frame> makeTestFrames(int count, int64_t startUs, int fps, int keyFrameInterval)
{
    orvadex::media::GeneratorOptions o;
    o.width = 176;
    o.height = 144;
    o.fps = fps;
    o.label = "CH01";
    o.startTimeUs = startUs;
    o.keyFrameInterval = keyFrameInterval;
    std::string error;
    auto generator = orvadex::media::TestPatternGenerator::create(o, &error);
    std::vector<orvadex::media::Frame> frames;
    if (!generator) {
        qWarning("generator: %s", error.c_str());
        return frames;
    }
    orvadex::media::FrameReader reader;
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> bytes = generator->nextFrame();
        orvadex::media::Frame frame;
        if (!reader.push(bytes.data(), bytes.size()) || !reader.next(frame))
            return {};
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The stream the record writer tests write: from 2026-03-04 10:00:00 UTC at 25 frames a second,
// a key frame every second.
namespace recordstream {
constexpr int64_t kBaseUs = 1772618400LL * 1000000;
constexpr int kFps = 25;
constexpr int64_t kFrameUs = 1000000 / kFps;
constexpr int kGop = 25;

inline std::vector<orvadex::media::Frame> makeFrames(int count)
{
    return makeTestFrames(count, kBaseUs, kFps, kGop);
}
} // namespace recordstream
