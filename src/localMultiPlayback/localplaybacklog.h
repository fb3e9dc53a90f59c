#pragma once

#include <QLoggingCategory>

// Trace lines of local playback; off unless asked for (QT_LOGGING_RULES="orvadex.*.debug=true").
inline const QLoggingCategory &lcLocalPlayback()
{
    static const QLoggingCategory category("orvadex.localplayback", QtInfoMsg);
    return category;
}
