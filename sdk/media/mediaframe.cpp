/*
 * Encodes media frames as a 32-byte little-endian header followed by the payload, and splits a
 * byte stream back into such frames. FrameReader accepts a frame only after parseHeader has
 * returned Ok for its header. Bytes go in through push, which completes frames straight from the
 * input or through a one-frame buffer and queues them; next hands them out in arrival order. A
 * damaged header leaves the reader failed until reset, though frames queued before it can still be
 * taken.
 */
#include "mediaframe.h"

#include <cstring>

namespace orvadex::media {

namespace {

uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
// The casts come before the shifts because a byte promotes to int, and 0x80 or more shifted by 24
// would not fit one.
uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t get64(const uint8_t *p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }
void put16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void put64(uint8_t *p, uint64_t v) { put32(p, uint32_t(v)); put32(p + 4, uint32_t(v >> 32)); }

} // namespace

const char *parseStatusText(ParseStatus status)
{
    switch (status) {
    case ParseStatus::Ok: return "ok";
    case ParseStatus::NeedMore: return "frame header incomplete";
    case ParseStatus::BadMagic: return "not a media frame (bad magic)";
    case ParseStatus::BadVersion: return "unsupported media frame version";
    case ParseStatus::UnknownKind: return "unknown stream kind";
    case ParseStatus::UnknownCodec: return "unknown codec for the stream kind";
    case ParseStatus::BadPictureSize: return "picture size out of range";
    case ParseStatus::Oversized: return "payload length exceeds the limit";
    }
    return "unknown error";
}

bool isVideoCodec(Codec codec) { return codec == Codec::H264 || codec == Codec::Mpeg4; }
bool isAudioCodec(Codec codec) { return codec == Codec::G711A || codec == Codec::G711U || codec == Codec::PcmS16; }

ParseStatus parseHeader(const uint8_t *data, size_t size, FrameHeader &header)
{
    // The magic is checked as soon as four bytes are there, so a wrong stream is rejected without
    // waiting for the full header.
    if (size >= 4 && get32(data) != kFrameMagic)
        return ParseStatus::BadMagic;
    if (size < kFrameHeaderSize)
        return ParseStatus::NeedMore;
    if (data[4] != kFrameVersion)
        return ParseStatus::BadVersion;
    // Fields go into a local copy, so the caller's header stays unchanged unless the result is Ok.
    FrameHeader h;
    const uint8_t kind = data[5];
    if (kind < uint8_t(StreamKind::Video) || kind > uint8_t(StreamKind::End))
        return ParseStatus::UnknownKind;
    h.kind = StreamKind(kind);
    h.codec = Codec(data[6]);
    h.flags = data[7];
    h.width = get16(data + 8);
    h.height = get16(data + 10);
    h.sampleRate = get32(data + 12);
    h.timestampUs = int64_t(get64(data + 16));
    h.payloadSize = get32(data + 24);
    h.sequence = get32(data + 28);
    switch (h.kind) {
    case StreamKind::Video:
        if (!isVideoCodec(h.codec))
            return ParseStatus::UnknownCodec;
        // Sides must be even and from 2 to 4096: 1920x1080 passes, 1920x1081 does not.
        if (h.width == 0 || h.height == 0 || h.width > kMaxPictureSide || h.height > kMaxPictureSide
            || (h.width & 1) || (h.height & 1))
            return ParseStatus::BadPictureSize;
        break;
    case StreamKind::Audio:
        if (!isAudioCodec(h.codec))
            return ParseStatus::UnknownCodec;
        break;
    case StreamKind::End:
        // An end marker carries no payload; even one byte is reported as Oversized.
        if (h.payloadSize != 0)
            return ParseStatus::Oversized;
        break;
    }
    if (h.payloadSize > kMaxPayloadSize)
        return ParseStatus::Oversized;
    header = h;
    return ParseStatus::Ok;
}

void writeHeader(const FrameHeader &h, uint8_t *out)
{
    put32(out, kFrameMagic);
    out[4] = kFrameVersion;
    out[5] = uint8_t(h.kind);
    out[6] = uint8_t(h.codec);
    out[7] = h.flags;
    put16(out + 8, h.width);
    put16(out + 10, h.height);
    put32(out + 12, h.sampleRate);
    put64(out + 16, uint64_t(h.timestampUs));
    put32(out + 24, h.payloadSize);
    put32(out + 28, h.sequence);
}

std::vector<uint8_t> encodeFrame(FrameHeader header, const uint8_t *payload, size_t payloadSize)
{
    header.payloadSize = uint32_t(payloadSize);
    std::vector<uint8_t> out(kFrameHeaderSize + payloadSize);
    writeHeader(header, out.data());
    if (payloadSize)
        std::memcpy(out.data() + kFrameHeaderSize, payload, payloadSize);
    return out;
}

bool restampFrame(std::vector<uint8_t> &frame, int64_t timestampUs, uint32_t sequence)
{
    // Only length and magic are checked here. Offsets 16 and 28 must stay in step with
    // writeHeader.
    if (frame.size() < kFrameHeaderSize || get32(frame.data()) != kFrameMagic)
        return false;
    put64(frame.data() + 16, uint64_t(timestampUs));
    put32(frame.data() + 28, sequence);
    return true;
}

bool FrameReader::push(const uint8_t *data, size_t size)
{
    if (failed())
        return false;
    while (size > 0) {
        // A whole frame at the start of the input (the usual case: one frame per network
        // message) goes from the input to its payload in one copy, not through the buffer.
        if (m_buffer.empty() && size >= kFrameHeaderSize) {
            FrameHeader header;
            // A header that is bad, or whose payload is incomplete, falls through to the buffer,
            // where parseBuffered records the error or waits for more.
            if (parseHeader(data, size, header) == ParseStatus::Ok && size - kFrameHeaderSize >= header.payloadSize) {
                Frame frame;
                frame.header = header;
                frame.payload.assign(data + kFrameHeaderSize, data + kFrameHeaderSize + header.payloadSize);
                m_ready.push_back(std::move(frame));
                m_status = ParseStatus::Ok;
                data += kFrameHeaderSize + header.payloadSize;
                size -= kFrameHeaderSize + header.payloadSize;
                continue;
            }
        }
        // Take only what the current frame still needs, so the buffer stays one frame long.
        size_t want = kFrameHeaderSize;
        FrameHeader header;
        if (m_buffer.size() >= kFrameHeaderSize) {
            // The result needs no check: these 32 bytes passed parseBuffered when they were
            // completed, otherwise push would have returned. With a payload of 100 and 40 bytes
            // buffered, want is 132 and at most 92 more are taken.
            parseHeader(m_buffer.data(), m_buffer.size(), header);
            want = kFrameHeaderSize + header.payloadSize;
        }
        const size_t take = std::min(size, want - m_buffer.size());
        m_buffer.insert(m_buffer.end(), data, data + take);
        data += take;
        size -= take;
        if (!parseBuffered())
            return false;
    }
    return true;
}

// Judges the buffer after each piece push adds. True means a frame was queued or more bytes are
// needed; false means the stream is damaged.
bool FrameReader::parseBuffered()
{
    FrameHeader header;
    const ParseStatus status = parseHeader(m_buffer.data(), m_buffer.size(), header);
    if (status == ParseStatus::NeedMore) {
        m_status = status;
        return true;
    }
    if (status != ParseStatus::Ok) {
        m_status = status;
        m_error = parseStatusText(status);
        m_buffer.clear();
        return false;
    }
    if (m_buffer.size() < kFrameHeaderSize + header.payloadSize) {
        m_status = ParseStatus::NeedMore;
        return true;
    }
    Frame frame;
    frame.header = header;
    // The payload runs to the end of the buffer because push never buffers bytes beyond the
    // current frame.
    frame.payload.assign(m_buffer.begin() + kFrameHeaderSize, m_buffer.end());
    m_ready.push_back(std::move(frame));
    m_buffer.clear();
    m_status = ParseStatus::Ok;
    return true;
}

bool FrameReader::next(Frame &frame)
{
    // Taken entries stay in the vector, moved from, until a call finds nothing left or reset runs,
    // so callers should drain until false.
    if (m_readyPos >= m_ready.size()) {
        m_ready.clear();
        m_readyPos = 0;
        return false;
    }
    frame = std::move(m_ready[m_readyPos++]);
    return true;
}

void FrameReader::reset()
{
    m_buffer.clear();
    m_ready.clear();
    m_readyPos = 0;
    m_status = ParseStatus::NeedMore;
    m_error.clear();
}

} // namespace orvadex::media
