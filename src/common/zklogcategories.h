/*
 * Defines one accessor function per log category, in the form qCDebug() and its relatives take as
 * their first argument. Being inline with a static inside, each function yields the same category
 * object in every source file that includes it, built at the first call.
 */
#pragma once

#include <QLoggingCategory>

// The console's trace lines, one category per subsystem. They are off unless asked for, e.g.
// QT_LOGGING_RULES="orvadex.*.debug=true"; warnings still show.
#define ORVADEX_LOG_CATEGORY(function, name)                                                       \
    inline const QLoggingCategory &function()                                                      \
    {                                                                                              \
        static const QLoggingCategory category(name, QtInfoMsg);                                   \
        return category;                                                                           \
    }

// The QtInfoMsg threshold leaves debug lines off by default: qCDebug(lcDatabase) prints nothing
// until a rule enables it, while qCInfo(lcDatabase) does print.
ORVADEX_LOG_CATEGORY(lcDatabase, "orvadex.db")
ORVADEX_LOG_CATEGORY(lcDevice, "orvadex.device")
ORVADEX_LOG_CATEGORY(lcLiveView, "orvadex.liveview")
ORVADEX_LOG_CATEGORY(lcLocalRecord, "orvadex.localrecord")
ORVADEX_LOG_CATEGORY(lcLog, "orvadex.log")
ORVADEX_LOG_CATEGORY(lcMainWindow, "orvadex.mainwindow")
ORVADEX_LOG_CATEGORY(lcPlayback, "orvadex.playback")
ORVADEX_LOG_CATEGORY(lcRemoteConfig, "orvadex.remoteconfig")
ORVADEX_LOG_CATEGORY(lcStartup, "orvadex.startup")
ORVADEX_LOG_CATEGORY(lcUpdate, "orvadex.update")
ORVADEX_LOG_CATEGORY(lcWidgets, "orvadex.widgets")

#undef ORVADEX_LOG_CATEGORY
