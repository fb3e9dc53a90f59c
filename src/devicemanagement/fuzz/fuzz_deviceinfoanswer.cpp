// Fuzz target: a device's answer to the device-information request, as the panel reads it.
#include "devicemanagement/deviceinfoanswer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    DeviceInfoAnswer answer;
    // Rejected input is a normal outcome; the limits bind only answers that parse accepts. A trap
    // ends the run, so the fuzzer reports the input.
    if (DeviceInfoAnswer::parse(input, &answer)) {
        if (answer.disks.size() > DeviceInfoAnswer::kMaxDisks || answer.channels.size() > DeviceInfoAnswer::kMaxChannels)
            __builtin_trap();
        // Rows have a fixed width, 5 texts per disk and 8 per channel, however short the input.
        for (const QStringList &disk : answer.disks)
            if (disk.size() != 5)
                __builtin_trap();
        for (const QStringList &channel : answer.channels)
            if (channel.size() != 8)
                __builtin_trap();
    }
    return 0;
}
