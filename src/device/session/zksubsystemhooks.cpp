#include "zksubsystemhooks.h"

#include "zkstoreddevices.h"

#include <QDebug>
#include <QMutex>

namespace {
ZKSubsystemHooks *g_hooks = nullptr;
std::function<void(const QString &)> g_toast;

ZKSubsystemHooks &defaults()
{
    static ZKSubsystemHooks hooks;
    return hooks;
}
}

ZKDevice *ZKSubsystemHooks::deviceById(qint64 id)
{
    return ZKStoredDevices::instance() ? ZKStoredDevices::instance()->deviceById(id) : nullptr;
}

QMutex *ZKSubsystemHooks::recordRegistryMutex()
{
    static QMutex mutex;
    return &mutex;
}

QMutex *ZKSubsystemHooks::recordEngineMutex()
{
    static QMutex mutex;
    return &mutex;
}

void ZKSubsystemHooks::toast(const QString &text)
{
    if (g_toast)
        g_toast(text);
    else
        qInfo().noquote() << text;
}

void setToastHandler(std::function<void(const QString &)> handler)
{
    g_toast = std::move(handler);
}

ZKSubsystemHooks *subsystemHooks()
{
    return g_hooks ? g_hooks : &defaults();
}

void setSubsystemHooks(ZKSubsystemHooks *hooks)
{
    g_hooks = hooks;
}
