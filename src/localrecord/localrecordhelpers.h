#pragma once
// Helpers the local-record models share.
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/session/zksubsystemhooks.h"
#include <QCoreApplication>
#include <QMetaObject>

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

// Keys and look-ups by ID use the low 32 bits as a signed int.
inline int key32(qint64 id)
{
    return int(qint32(quint32(quint64(id))));
}
