// Fuzz target: a device's answer to a log query, through the parser and on to the log rows
// the log page shows.
#include "log/zkdevicelogreply.h"
#include "log/zklogstruct.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<DeviceLogItem> items;
    if (parseDeviceLogReply(input, &items) == DeviceLogReplyError::None) {
        static const QStringList texts = [] {
            QStringList t;
            for (int i = 0; i < kDeviceLogContentCount; ++i)
                t << QStringLiteral("text %1").arg(i);
            return t;
        }();
        const QList<ZKLogStruct *> rows = deviceLogRows(items, QStringLiteral("device"), texts);
        qDeleteAll(rows);
    }
    return 0;
}
