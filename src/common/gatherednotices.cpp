#include "gatherednotices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {
// A cause is looked at again at least this often, so a new gathering time takes effect.
constexpr int kLookAgainMs = 1000;
}

struct GatheredNotices::State
{
    struct Cause
    {
        QString key;
        QString single;
        QString shared;
        QSet<const void *> raised;   // whose cause it still is; compared only
        QList<const void *> untold;  // raised since the cause's last notice, in the order they came
        QStringList names;           // beside untold
        qint64 firstAt = 0;          // of the untold, on the steady clock (ms)
        qint64 lastAt = 0;
    };

    std::atomic<int> gatherMs{0};
    std::atomic<int> longestMs{0};
    Retention retention = ForgetWhenTold;
    Compose compose;
    Show show;
    QMutex mutex;
    QList<Cause> causes; // in the order they were first raised
    QElapsedTimer clock;

    bool finished(const Cause &cause) const
    {
        return cause.untold.isEmpty() && (retention == ForgetWhenTold || cause.raised.isEmpty());
    }

    // On the application's thread: the causes due become notices; another turn is set for the
    // causes still gathering.
    static void tell(const std::shared_ptr<State> &state)
    {
        QStringList texts;
        qint64 wait = 0;
        {
            QMutexLocker lock(&state->mutex);
            const qint64 now = state->clock.elapsed();
            const int quiet = state->gatherMs;
            const int longest = std::max(state->longestMs.load(), quiet);
            for (auto it = state->causes.begin(); it != state->causes.end();) {
                Cause &cause = *it;
                if (cause.untold.isEmpty()) {
                    ++it;
                    continue;
                }
                const qint64 dueIn = std::min(cause.lastAt + quiet, cause.firstAt + longest) - now;
                if (dueIn > 0) {
                    wait = wait == 0 ? dueIn : std::min(wait, dueIn);
                    ++it;
                    continue;
                }
                texts << (cause.untold.size() == 1
                              ? cause.single
                              : state->compose(int(cause.untold.size()), cause.shared, cause.names));
                cause.untold.clear();
                cause.names.clear();
                it = state->finished(cause) ? state->causes.erase(it) : std::next(it);
            }
        }
        if (wait > 0)
            QTimer::singleShot(int(std::min<qint64>(wait, kLookAgainMs)), QCoreApplication::instance(),
                               [state] { tell(state); });
        for (const QString &text : std::as_const(texts))
            state->show(text);
    }
};

GatheredNotices::GatheredNotices(int gatherMs, Retention retention, Compose compose, Show show, int longestMs)
    : d(std::make_shared<State>())
{
    d->gatherMs = gatherMs;
    d->longestMs = longestMs;
    d->retention = retention;
    d->compose = std::move(compose);
    d->show = std::move(show);
    d->clock.start();
}

GatheredNotices::~GatheredNotices() = default;

int GatheredNotices::gatherMs() const
{
    return d->gatherMs;
}

void GatheredNotices::setTiming(int gatherMs, int longestMs)
{
    d->gatherMs = gatherMs;
    d->longestMs = longestMs;
}

QString GatheredNotices::nameSome(const QStringList &names, int shown, const QString &more, const QString &oneMore,
                                  int room)
{
    // A name cut inside a word names no device: whole names, and the rest counted.
    const QString separator = QStringLiteral(", ");
    QStringList named;
    qsizetype length = 0;
    for (const QString &name : names) {
        const qsizetype longer = length + (named.isEmpty() ? 0 : separator.size()) + name.size();
        // Counting one more name would take as much room as naming it.
        const bool last = named.size() + 1 == names.size();
        if (!named.isEmpty() && (longer > room || (named.size() >= shown && !last)))
            break;
        named << name;
        length = longer;
    }
    if (named.size() == names.size())
        return named.join(separator);
    const qsizetype left = names.size() - named.size();
    return left == 1 ? oneMore.arg(named.join(separator)) : more.arg(named.join(separator)).arg(left);
}

bool GatheredNotices::raise(const QString &key, const void *source, const QString &name, const QString &single,
                            const QString &shared)
{
    {
        QMutexLocker lock(&d->mutex);
        const qint64 now = d->clock.elapsed();
        auto it = std::find_if(d->causes.begin(), d->causes.end(), [&](const State::Cause &c) { return c.key == key; });
        if (it == d->causes.end()) {
            State::Cause cause;
            cause.key = key;
            it = d->causes.insert(d->causes.end(), cause);
        }
        State::Cause &cause = *it;
        if (cause.raised.contains(source))
            return false; // told already, or about to be
        cause.raised.insert(source);
        const bool first = cause.untold.isEmpty();
        if (first) {
            cause.single = single;
            cause.shared = shared;
            cause.firstAt = now;
        }
        cause.untold.append(source);
        cause.names.append(name);
        cause.lastAt = now;
        if (!first)
            return false;
    }
    // The timer, and the notice it shows, live on the application's thread; the state outlives
    // its owner until then.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return true;
    const auto start = [state = d] {
        QTimer::singleShot(std::min(state->gatherMs.load(), kLookAgainMs), QCoreApplication::instance(),
                           [state] { State::tell(state); });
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
        it->raised.remove(source);
        it = d->finished(*it) ? d->causes.erase(it) : std::next(it);
    }
}

void GatheredNotices::forgetAll()
{
    QMutexLocker lock(&d->mutex);
    for (auto it = d->causes.begin(); it != d->causes.end();) {
        it->raised.clear();
        it = d->finished(*it) ? d->causes.erase(it) : std::next(it);
    }
}

void GatheredNotices::clear()
{
    QMutexLocker lock(&d->mutex);
    d->causes.clear();
}
