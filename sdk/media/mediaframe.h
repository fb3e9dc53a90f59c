#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The media frame carried on the wire between a device (or the emulator) and the play SDK, and
// stored back to back in ".rf" record files. Layout and rules: FORMAT.md.
namespace orvadex::media {

constexpr uint32_t kFrameMagic = 0x464D564FU; // "OVMF" read as a little-endian word
constexpr uint8_t kFrameVersion = 1;
constexpr size_t kFrameHeaderSize = 32;
constexpr uint32_t kMaxPayloadSize = 4U * 1024U * 1024U;
constexpr uint16_t kMaxPictureSide = 4096;

enum class StreamKind : uint8_t { Video = 1, Audio = 2, End = 3 };

enum class Codec : uint8_t {
    None = 0,
    H264 = 1,      // Annex-B byte stream
    Mpeg4 = 2,     // MPEG-4 Part 2 elementary stream
    G711A = 16,
    G711U = 17,
    PcmS16 = 18,   // signed 16-bit little-endian
};

enum FrameFlag : uint8_t { KeyFrame = 0x01 };

struct FrameHeader
{
    StreamKind kind = StreamKind::Video;
    Codec codec = Codec::None;
    uint8_t flags = 0;
    uint16_t width = 0;        // video only
    uint16_t height = 0;       // video only
    uint32_t sampleRate = 0;   // audio only; frame rate x 1000 for video (0 when unknown)
    int64_t timestampUs = 0;   // microseconds since 1970, UTC
    uint32_t payloadSize = 0;
    uint32_t sequence = 0;

    bool isKeyFrame() const { return flags & KeyFrame; }
};

enum class ParseStatus {
    Ok,
    NeedMore,
    BadMagic,
    BadVersion,
    UnknownKind,
    UnknownCodec,
    BadPictureSize,
    Oversized,
};

const char *parseStatusText(ParseStatus status);
bool isVideoCodec(Codec codec);
bool isAudioCodec(Codec codec);

// Reads and checks one header from the start of the buffer.
ParseStatus parseHeader(const uint8_t *data, size_t size, FrameHeader &header);
void writeHeader(const FrameHeader &header, uint8_t *out);

// Header plus payload; the header's payload size is taken from the payload.
std::vector<uint8_t> encodeFrame(FrameHeader header, const uint8_t *payload, size_t payloadSize);

// Rewrites the timestamp and sequence of an encoded frame in place (a looped stream keeps
// running times). False when the bytes are not a frame.
bool restampFrame(std::vector<uint8_t> &frame, int64_t timestampUs, uint32_t sequence);

struct Frame
{
    FrameHeader header;
    std::vector<uint8_t> payload;
    // What a play list added to the file's own time (the header's time less this is the file's).
    int64_t timeShiftUs = 0;
    // Set by a live player on the first picture after the device's clock was set (its callback
    // code), 0 on all others.
    int clockStep = 0;
};

// Splits a byte stream that arrives in arbitrary pieces into frames. The buffer never holds more
// than one frame; a damaged header stops the reader with an error until reset(), so a corrupt
// stream is reported instead of being guessed at.
class FrameReader
{
public:
    // Appends bytes; false (and error()) when the stream is damaged.
    bool push(const uint8_t *data, size_t size);
    // Takes the next complete frame.
    bool next(Frame &frame);
    bool failed() const { return m_status != ParseStatus::Ok && m_status != ParseStatus::NeedMore; }
    ParseStatus status() const { return m_status; }
    std::string error() const { return m_error; }
    size_t pendingBytes() const { return m_buffer.size(); }
    void reset();

private:
    bool parseBuffered();

    std::vector<uint8_t> m_buffer;
    std::vector<Frame> m_ready;
    size_t m_readyPos = 0;
    ParseStatus m_status = ParseStatus::NeedMore;
    std::string m_error;
};

} // namespace orvadex::media
