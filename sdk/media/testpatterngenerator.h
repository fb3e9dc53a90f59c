#pragma once

#include "mediaframe.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Encodes a moving test picture into wire frames: either the cheap pattern (colour bars, a
// sliding block) or a camera-like scene (a textured view, moving objects, sensor noise, encoded
// the way cameras do), each with the channel label and the stream's clock. Used by the device emulator for live, playback and download
// streams, and by tests and benchmarks of the play SDK.
namespace orvadex::media {

enum class PictureContent
{
    Pattern, // flat bars and a block: very cheap to encode and to decode
    Camera,  // texture, motion and sensor noise at a camera's bit rate: costs what a camera's does
};

struct GeneratorOptions
{
    int width = 704;
    int height = 576;
    int fps = 25;
    std::string label;
    Codec codec = Codec::None;   // None: H.264 when the encoder exists, else MPEG-4 Part 2
    int64_t startTimeUs = 0;     // 0: the current time
    int keyFrameInterval = 0;    // frames between key frames; 0: two seconds
    int bitRate = 0;             // bits per second; 0: chosen by picture size
    bool burnClock = true;       // the pictures' time under the label; off for looped pictures
    // A fixed text on every picture (a device's time overlay of one looped second), its top left
    // corner in picture pixels; a negative stampY puts it under the label.
    std::string stampText;
    int stampX = 8;
    int stampY = -1;
    PictureContent content = PictureContent::Pattern;
    // Where a camera picture looks: the scene's centre moved by these fractions of the picture
    // (pan wraps around, tilt stops at the scene's edge) and magnified by zoom (1: none).
    double panX = 0;
    double panY = 0;
    double zoom = 1;
};

// Bit rate a camera uses for a picture of that size: about 2 Mbit/s for D1 main streams,
// 512 kbit/s for CIF sub-streams.
int cameraBitRate(int width, int height);

class TestPatternGenerator
{
public:
    static std::unique_ptr<TestPatternGenerator> create(int width, int height, int fps,
                                                        const std::string &label,
                                                        std::string *error = nullptr);
    static std::unique_ptr<TestPatternGenerator> create(const GeneratorOptions &options,
                                                        std::string *error = nullptr);
    // Best video codec the installed encoders offer.
    static Codec preferredCodec();

    ~TestPatternGenerator();
    TestPatternGenerator(const TestPatternGenerator &) = delete;
    TestPatternGenerator &operator=(const TestPatternGenerator &) = delete;

    // Encodes the next picture and returns it as a wire frame (header and payload); empty when
    // the encoder failed (see error()).
    std::vector<uint8_t> nextFrame();

    Codec codec() const;
    int width() const;
    int height() const;
    int fps() const;
    int64_t frameDurationUs() const;
    int64_t nextTimestampUs() const;
    std::string error() const;

private:
    struct Private;
    explicit TestPatternGenerator(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// A wire frame of audio: a sine tone of the given frequency, companded when asked.
std::vector<uint8_t> makeToneFrame(Codec codec, uint32_t sampleRate, int64_t timestampUs,
                                   size_t samples, double frequency, uint32_t sequence = 0);

} // namespace orvadex::media
