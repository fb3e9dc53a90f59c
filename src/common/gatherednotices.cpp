#include "gatherednotices.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QTimer>

struct GatheredNotices::State
{
    struct Cause
    {
        QString key;
        QString single;
        QString shared;
        QList<const void *> sources; // in the order they came; compared only
        QStringList names;           // beside sources
        QSet<const void *> over;     // raised, and over before the notice showed
        bool told = false;
        bool orphaned = false; // every source over before the notice showed
    };

    int gatherMs = 0;
    Retention retention = ForgetWhenTold;
    Compose compose;
    Show show;
    QMutex mutex;
    QList<Cause> causes; // in the order they were first raised

    void drop(Cause &cause, const void *source)
    {
        const qsizetype at = cause.sources.indexOf(source);
        if (at < 0)
            return;
        cause.sources.removeAt(at);
        cause.names.removeAt(at);
    }

    // On the application's thread, after the gathering time.
    static void tell(const std::shared_ptr<State> &state)
    {
        QStringList texts;
        {
            QMutexLocker lock(&state->mutex);
            for (auto it = state->causes.begin(); it != state->causes.end();) {
                Cause &cause = *it;
                if (cause.told || cause.sources.isEmpty()) {
                    ++it;
                    continue;
                }
                cause.told = true;
                texts << (cause.sources.size() == 1 ? cause.single
                                                    : state->compose(int(cause.sources.size()), cause.shared, cause.names));
                for (const void *source : std::as_const(cause.over))
                    state->drop(cause, source);
                cause.over.clear();
                const bool done = state->retention == ForgetWhenTold || cause.sources.isEmpty() || cause.orphaned;
                it = done ? state->causes.erase(it) : std::next(it);
            }
        }
        for (const QString &text : std::as_const(texts))
            state->show(text);
    }
};

GatheredNotices::GatheredNotices(int gatherMs, Retention retention, Compose compose, Show show)
    : d(std::make_shared<State>())
{
    d->gatherMs = gatherMs;
    d->retention = retention;
    d->compose = std::move(compose);
    d->show = std::move(show);
}

GatheredNotices::~GatheredNotices() = default;

int GatheredNotices::gatherMs() const
{
    return d->gatherMs;
}

bool GatheredNotices::raise(const QString &key, const void *source, const QString &name, const QString &single,
                            const QString &shared)
{
    {
        QMutexLocker lock(&d->mutex);
        auto it = std::find_if(d->causes.begin(), d->causes.end(), [&](const State::Cause &c) { return c.key == key; });
        if (it != d->causes.end()) {
            if (!it->sources.contains(source)) {
                it->sources.append(source);
                it->names.append(name);
            }
            it->over.remove(source);
            return false;
        }
        State::Cause cause;
        cause.key = key;
        cause.single = single;
        cause.shared = shared;
        cause.sources.append(source);
        cause.names.append(name);
        d->causes.append(cause);
    }
    // The timer, and the notice it shows, live on the application's thread; the state outlives
    // its owner until then.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return true;
    const auto start = [state = d] {
        QTimer::singleShot(state->gatherMs, QCoreApplication::instance(), [state] { State::tell(state); });
    };
    if (QThread::currentThread() == app->thread())
        start();
    else
        QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
    return true;
}

void GatheredNotices::forget(const void *source)
{
    QMutexLocker lock(&d->mutex);
    for (auto it = d->causes.begin(); it != d->causes.end();) {
        if (!it->told) {
            if (it->sources.contains(source))
                it->over.insert(source);
            ++it;
            continue;
        }
        d->drop(*it, source);
        it = it->sources.isEmpty() ? d->causes.erase(it) : std::next(it);
    }
}

void GatheredNotices::forgetAll()
{
    QMutexLocker lock(&d->mutex);
    for (auto it = d->causes.begin(); it != d->causes.end();) {
        it->orphaned = true;
        it = it->told ? d->causes.erase(it) : std::next(it);
    }
}

void GatheredNotices::clear()
{
    QMutexLocker lock(&d->mutex);
    d->causes.clear();
}
