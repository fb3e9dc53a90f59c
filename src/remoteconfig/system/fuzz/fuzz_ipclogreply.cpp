// Fuzz target: a device's answer to the IP-camera log query, through the reader, the details
// of every entry on both device kinds, the tooltips and the report lines.
#include "remoteconfig/system/ipclogreply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QStringList texts = [] {
        QStringList t;
        for (int i = 0; i < IpcLog::kLogCodeCount; ++i)
            t << QStringLiteral("text %1").arg(i);
        return t;
    }();
    for (int kind : {0, IpcLog::kCameraKind}) {
        const IpcLog::LogQueryReply reply = IpcLog::parseReply(input, kind);
        for (const IpcLog::Entry &e : reply.entries) {
            (void)IpcLog::tooltipHtml(e.details);
            (void)IpcLog::reportLine(e, texts);
        }
    }
    return 0;
}
