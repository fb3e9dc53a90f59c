/*
 * Installs a callback that turns FFmpeg's log lines into Qt messages. Each line is filtered by
 * level and category before it is formatted, then loses its line end and goes out at the matching
 * Qt severity.
 */
#include "ffmpeglog.h"

#include <QLoggingCategory>

#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace orvadex::play {

namespace {

const QLoggingCategory &lcFfmpeg()
{
    static const QLoggingCategory category("orvadex.ffmpeg", QtCriticalMsg);
    return category;
}

// FFmpeg's levels grow as importance falls, so the first bound that fits decides. AV_LOG_WARNING
// lies between ERROR and INFO and so becomes QtInfoMsg.
QtMsgType typeOf(int level)
{
    if (level <= AV_LOG_FATAL)
        return QtCriticalMsg;
    if (level <= AV_LOG_ERROR)
        return QtWarningMsg;
    if (level <= AV_LOG_INFO)
        return QtInfoMsg;
    return QtDebugMsg;
}

void ffmpegLine(void *avcl, int level, const char *format, va_list args)
{
    if (level > AV_LOG_DEBUG)
        return; // trace lines: too many to be of use
    const QtMsgType type = typeOf(level);
    if (!lcFfmpeg().isEnabled(type))
        return;
    // A line may come in parts; the "[h264 @ 0x...]" prefix belongs to its first.
    thread_local int printPrefix = 1;
    char line[1024];
    // Cuts text that does not fit the buffer, and updates printPrefix so that the thread's next
    // call knows whether a new line begins.
    av_log_format_line2(avcl, level, format, args, line, int(sizeof line), &printPrefix);
    size_t length = strnlen(line, sizeof line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    if (length == 0)
        return;
    switch (type) {
    case QtCriticalMsg: qCCritical(lcFfmpeg, "%s", line); break;
    case QtWarningMsg: qCWarning(lcFfmpeg, "%s", line); break;
    case QtInfoMsg: qCInfo(lcFfmpeg, "%s", line); break;
    default: qCDebug(lcFfmpeg, "%s", line); break;
    }
}

} // namespace

void routeFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&ffmpegLine); });
}

} // namespace orvadex::play
