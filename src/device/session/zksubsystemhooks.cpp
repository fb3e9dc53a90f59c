/*
 * Directs device lookup, shared mutexes and user notices to the current hooks object, and lets
 * chained hooks objects stack on top of each other. The head of the chain answers first, and a
 * default object stands at the end. The default notice methods pass text to handlers set at run
 * time, or to the log when there is none. The head pointer, the chain and the handlers have no
 * lock of their own.
 */
#include "zksubsystemhooks.h"
#include "zkdevice.h"

#include <QDebug>
#include <QList>
#include <QMutex>

namespace {
ZKSubsystemHooks *g_hooks = nullptr;
std::function<void(const QString &)> g_toast;
std::function<void(const QString &, int, int)> g_notice;
std::function<void(const QString &, const QString &)> g_standing;
std::function<void(const QString &)> g_standingEnd;

// Both live until the process ends: hooks held in other statics unlink themselves at exit, in
// whatever order the exit handlers run.
ZKSubsystemHooks &defaults()
{
    static auto *hooks = new ZKSubsystemHooks;
    return *hooks;
}

// Every chained hooks object now in the chain, so one can be unlinked wherever it sits.
QList<ZKChainedHooks *> &chained()
{
    static auto *list = new QList<ZKChainedHooks *>;
    return *list;
}
}

ZKDevice *ZKSubsystemHooks::deviceById(qint64)
{
    return nullptr; // the devices model answers once it exists
}

QMutex *ZKSubsystemHooks::recordRegistryMutex()
{
    // A function-local static, so each call returns the same mutex, and the engine mutex below is
    // a separate one.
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

void ZKSubsystemHooks::notice(const QString &text, int kind, int milliseconds)
{
    // Falling back to the toast handler or the log drops the kind and the duration; only the text
    // gets through.
    if (g_notice)
        g_notice(text, kind, milliseconds);
    else if (g_toast)
        g_toast(text);
    else
        qInfo().noquote() << text;
}

void ZKSubsystemHooks::standingNotice(const QString &key, const QString &text)
{
    // Without a handler the text becomes an ordinary toast and the key is dropped, so ending the
    // notice later needs no counterpart.
    if (g_standing)
        g_standing(key, text);
    else
        toast(text);
}

void ZKSubsystemHooks::endStandingNotice(const QString &key)
{
    if (g_standingEnd)
        g_standingEnd(key);
}

void setStandingNoticeHandlers(std::function<void(const QString &, const QString &)> show,
                               std::function<void(const QString &)> end)
{
    g_standing = std::move(show);
    g_standingEnd = std::move(end);
}

void ZKSubsystemHooks::deviceNotice(ZKDevice *device, const QString &reason)
{
    // Goes through the head of the chain, not this object, so the toast starts at the installed
    // hooks.
    subsystemHooks()->toast(device ? device->toastName() + reason : reason);
}

void setNoticeHandler(std::function<void(const QString &, int, int)> handler)
{
    g_notice = std::move(handler);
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
    // Replaces only the head and takes no ownership; null brings back the default object.
    g_hooks = hooks;
}

ZKChainedHooks::~ZKChainedHooks()
{
    uninstall();
}

ZKSubsystemHooks *ZKChainedHooks::next() const
{
    // Falls back to the default object, so the result is never null and can be called directly.
    return m_next ? m_next : &defaults();
}

void ZKChainedHooks::install()
{
    // A second install of the head would make m_next point to the object itself, and forwarding
    // would never end.
    if (m_installed)
        return;
    m_next = g_hooks;
    g_hooks = this;
    m_installed = true;
    chained().append(this);
}

void ZKChainedHooks::uninstall()
{
    if (!m_installed)
        return;
    // With A installed before B, B is the head and its next is A. Removing B makes A the head;
    // removing A instead leaves B in front with A's former next.
    if (g_hooks == this)
        g_hooks = m_next;
    // Relinking has to come before m_next is cleared below, or the objects further down would be
    // cut off.
    for (ZKChainedHooks *other : std::as_const(chained()))
        if (other->m_next == this)
            other->m_next = m_next;
    chained().removeOne(this);
    m_next = nullptr;
    m_installed = false;
}
