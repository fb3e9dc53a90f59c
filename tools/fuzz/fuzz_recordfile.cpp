// Fuzz target: a local record file as the file player and the download reader open it: index,
// every frame, seeking.
#include "media/recordfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

using namespace orvadex::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/orvadex-fuzz-record-" + std::to_string(::getpid()) + ".ovr";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    isRecordFile(path);
    RecordFileReader reader;
    if (reader.open(path)) {
        Frame frame;
        for (size_t i = 0; i < reader.index().size() && i < 4096; ++i)
            reader.read(i, frame);
        reader.seekIndex(reader.firstTimestampUs());
        reader.seekIndex(int64_t(uint64_t(reader.lastTimestampUs()) + 1)); // wraps at the range's end
        reader.read(reader.index().size(), frame);
    }
    std::remove(path.c_str());
    return 0;
}
