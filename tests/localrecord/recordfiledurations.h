#pragma once
// A recorded file's length as the console's own file player reads it and as libavformat reads it,
// in microseconds, or -1 when the file does not open.
#include "play/zkplay.h"

#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

inline qint64 playerDurationUs(const QString &path)
{
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    uint64_t start = 0, end = 0;
    qint64 result = -1;
    if (ZKPlayOpenPlayFile(instance, path.toUtf8().constData()) == ZKPLAY_OK
        && ZKPlayGetPlayFileTimeRange(instance, &start, &end) == ZKPLAY_OK)
        result = qint64(end - start);
    ZKPlayClosePlayFile(instance);
    ZKPlayDestroyPlayInstance(instance);
    return result;
}

inline qint64 libavDurationUs(const QString &path)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) != 0)
        return -1;
    qint64 result = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration > 0)
        result = format->duration;
    avformat_close_input(&format);
    return result;
}
