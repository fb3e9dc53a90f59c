// Fuzz target: a device-list file as an operator might pick it, through the reader and the
// checks every accepted entry then goes through.
#include "devicemanagement/devicelistfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    DeviceListFile::Contents contents;
    if (DeviceListFile::parse(input, &contents) == DeviceListFile::Error::None) {
        for (const DeviceListFile::GroupEntry &group : contents.groups)
            if (group.memberChannels.size() != group.members.size())
                __builtin_trap();
        for (DeviceListFile::DeviceEntry &entry : contents.devices) {
            if (entry.info.size() != DeviceListFile::kInfoRecordSize && !entry.info.isEmpty())
                __builtin_trap();
            DeviceListFile::applyChannelNum(entry.info, entry);
            for (const QString &text : entry.channels) {
                QString name;
                int channel = 0;
                if (DeviceListFile::splitChannelText(text, &name, &channel) && channel < 1)
                    __builtin_trap();
            }
        }
    }
    return 0;
}
