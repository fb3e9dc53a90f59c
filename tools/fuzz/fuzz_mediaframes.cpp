// Fuzz target: media frames as they arrive from a device, in pieces of any size, through the
// reader the play SDK and the record writer use.
#include "media/mediaframe.h"

#include <cstddef>
#include <cstdint>

using namespace orvadex::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the piece size, so one input also tries a split stream.
    const size_t piece = size ? 1 + data[0] % 64 : 1;
    FrameReader reader;
    Frame frame;
    for (size_t at = size ? 1 : 0; at < size; at += piece) {
        if (!reader.push(data + at, std::min(piece, size - at)))
            break;
        while (reader.next(frame)) {
            std::vector<uint8_t> copy = encodeFrame(frame.header, frame.payload.data(), frame.payload.size());
            // Wrapped, as a device's clock may stand at the end of its range.
            restampFrame(copy, int64_t(uint64_t(frame.header.timestampUs) + 1), frame.header.sequence + 1);
        }
    }
    FrameHeader header;
    parseHeader(data, size, header);
    std::vector<uint8_t> whole(data, data + size);
    restampFrame(whole, 0, 0);
    return 0;
}
