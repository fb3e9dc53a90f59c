#pragma once
// Helpers the local-record models share.
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/session/zksubsystemhooks.h"
#include <QChar>
#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QString>

// Folder text with "/" separators ending in one "/", for telling whether a file lies below it.
inline QString folderPrefix(const QString &path)
{
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

inline const ZKGroupDevice *groupDeviceOf(const ZKGroupChannel *channel)
{
    return channel ? channel->groupDevice() : nullptr;
}

// Also called on the recording thread; the toast belongs to the GUI thread.
inline void notify(const QString &text)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [text] { subsystemHooks()->toast(text); }, Qt::AutoConnection);
}

// A notice that stays in view until the same key comes with an empty text (the condition is
// over) or the operator closes it; also called on the recording thread.
inline void notifyStanding(const QString &key, const QString &text)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [key, text] {
            if (text.isEmpty())
                subsystemHooks()->endStandingNotice(key);
            else
                subsystemHooks()->standingNotice(key, text);
        }, Qt::AutoConnection);
}

// A folder or file as a notice shows it: whole when it is not very long, else its start (the disk)
// and its end (the folders below) around an ellipsis. The pop-up wraps only at spaces, so a
// zero-width break follows every separator and "_" of the record file names: a path longer than
// a line wraps instead of being cut.
inline QString noticePath(const QString &path)
{
    constexpr int kHead = 24;
    constexpr int kTail = 40;
    QString shown = path.size() <= kHead + kTail + 1 ? path : path.left(kHead) + QChar(0x2026) + path.right(kTail);
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    shown.replace(QLatin1Char('_'), QStringLiteral("_\u200b"));
    return shown;
}

// Keys and look-ups by ID use the low 32 bits as a signed int.
inline int key32(qint64 id)
{
    return int(qint32(quint32(quint64(id))));
}
