/*
 * Hands out SQLite connections, one per thread, behind a process-wide gate that counts readers and
 * marks the one writer. The ZKDatabase constructor passes the gate first and then picks up or
 * opens the thread's connection; copying, assignment and destruction keep the reader count in
 * step. The gate also holds the chosen file name and the hook that runs before it changes. Its
 * mutex is not recursive, so code that holds it must not create a ZKDatabase or call a function
 * that locks it again.
 */
#include "zkdatabase.h"
#include "common/zklogcategories.h"
#include "zkdatabasefile.h"

#include "common/appconfig.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSqlError>
#include <QThread>
#include <QThreadStorage>
#include <QWaitCondition>

#include <atomic>

namespace {

// State shared by the threads of the process; read or change it with the mutex held.
struct Gate {
    QMutex mutex;
    QWaitCondition writerFinished;
    int readers = 0;
    // Outcome of the latest exclusive open: set when readers refused it, cleared when one gets
    // through.
    bool busy = false;
    bool writer = false;
    // Tells writerDone() that somebody sleeps on the condition and needs waking.
    bool readerWaiting = false;
    QString fileName;
    std::function<void()> beforeFileChange;
};

// A local static is built at first use and its initialisation is thread-safe, so table objects may
// be created early from different threads.
Gate &gate()
{
    static Gate g;
    return g;
}

// Waits for the writer's release with the gate's mutex held. QWaitCondition lets go of the mutex
// and takes it again inside Qt, where the thread sanitizer does not see it (QMutex tells it of
// its own locks): told here, what the writer changed under the mutex is ordered before what the
// reader checks after the wait. Outside a sanitized build the calls are empty.
bool waitForWriter(Gate &g, QDeadlineTimer deadline)
{
    QtTsan::mutexPreUnlock(&g.mutex, 0u);
    QtTsan::mutexPostUnlock(&g.mutex, 0u);
    const bool woken = g.writerFinished.wait(&g.mutex, deadline);
    QtTsan::mutexPreLock(&g.mutex, 0u);
    QtTsan::mutexPostLock(&g.mutex, 0u, 0);
    return woken;
}

// Qt keeps connections in one registry by name, so names must differ across threads. The counter
// is raised before use: the first connection ends in 1, and the check connections draw from the
// same numbers.
std::atomic<int> g_connectionSerial{0};

// The thread's own connection: its name is removed when the thread ends.
struct ThreadConnection {
    QString name;
    ~ThreadConnection()
    {
        {
            // The handle must be gone before removeDatabase(), or Qt warns that the connection is
            // still in use; hence the inner block. The false argument keeps the lookup from
            // opening a closed connection.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// QThreadStorage owns the pointer: setLocalData() deletes the previous value and the thread's end
// deletes the last one, and that destructor closes the connection.
QThreadStorage<ThreadConnection *> &threadConnection()
{
    static QThreadStorage<ThreadConnection *> storage;
    return storage;
}

// Call with the gate mutex held; it reads the gate without locking. An explicit name wins over the
// derived one, and the result is empty when no AppConfig exists.
QString derivedFileName()
{
    if (!gate().fileName.isEmpty())
        return gate().fileName;
    if (!AppConfig::instance())
        return {};
    return AppConfig::databaseFileName();
}

// Opens (or re-opens) the thread's connection on a file; called with the gate mutex held.
QSqlDatabase openThreadConnection(const QString &path)
{
    if (threadConnection().hasLocalData())
        threadConnection().setLocalData(nullptr); // closes and removes the old one
    auto *tc = new ThreadConnection;
    tc->name = QStringLiteral("orvadex-db-%1").arg(++g_connectionSerial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), tc->name);
    db.setDatabaseName(path);
    // Lets SQLite keep trying for up to 5000 ms when another connection holds the lock, instead of
    // failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(ZKDatabase::kBusyTimeoutMs));
    if (db.open()) {
        qCDebug(lcDatabase, "open data suc: %s", qPrintable(path));
        // SQLite keeps this setting per connection, so it has to be made again after each open.
        QSqlQuery pragma(db);
        if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
            qWarning("ZKDatabase: foreign keys cannot be enforced: %s", qPrintable(pragma.lastError().text()));
    } else {
        qWarning("open data errno: %s %s", qPrintable(path), qPrintable(db.lastError().text()));
    }
    threadConnection().setLocalData(tc);
    return db;
}

} // namespace

// A refused exclusive open returns before the connection is set, which leaves isConnected() false
// and makes exec() fail; the caller sees the reason in isBusy(). The mutex is held to the end, so
// the file name cannot change while the connection is opened.
ZKDatabase::ZKDatabase(bool exclusive)
    : m_exclusive(exclusive)
{
    Gate &g = gate();
    QMutexLocker lock(&g.mutex);
    if (exclusive) {
        if (g.readers != 0) {
            g.busy = true;
            return;
        }
        g.busy = false;
        g.writer = true;
    } else {
        if (g.writer) {
            g.readerWaiting = true;
            // One deadline serves the whole loop: a wake-up that finds a writer active again goes
            // on with the time left rather than a new 10000 ms.
            QDeadlineTimer deadline(kReaderWaitMs);
            while (g.writer) {
                if (!waitForWriter(g, deadline)) {
                    qWarning("ZKDatabase: the log writer did not finish within %d ms; reading anyway", kReaderWaitMs);
                    break;
                }
            }
            g.readerWaiting = false;
        }
        // Counted before the connection is known to work; m_counted makes the destructor take back
        // exactly this one, even for an object left unconnected.
        ++g.readers;
        m_counted = true;
    }

    QSqlDatabase db;
    if (threadConnection().hasLocalData() && threadConnection().localData()) {
        db = QSqlDatabase::database(threadConnection().localData()->name, false);
    } else {
        const QString path = derivedFileName();
        if (path.isEmpty())
            return; // the process is ending: stay unconnected
        db = openThreadConnection(path);
    }
    // Replaces the connection part alone; the flags and the reader count set above stay.
    QSqlDatabase::operator=(db);
    query = QSqlQuery(db);
    m_connected = db.isOpen();
}

ZKDatabase::ZKDatabase(const ZKDatabase &other)
    : QSqlDatabase(other)
    , query(other.query)
    , m_exclusive(other.m_exclusive)
    , m_connected(other.m_connected)
{
    // A copy counts as a reader of its own, so the count always equals the live shared objects.
    if (!m_exclusive && other.m_counted) {
        QMutexLocker lock(&gate().mutex);
        ++gate().readers;
        m_counted = true;
    }
}

ZKDatabase &ZKDatabase::operator=(const ZKDatabase &other)
{
    if (this == &other)
        return *this;
    // Giving up the old count and taking the new one happen under one lock, so a writer cannot
    // slip in between: with two shared objects the count goes 2, 1, 2 unseen.
    QMutexLocker lock(&gate().mutex);
    if (m_counted)
        --gate().readers;
    QSqlDatabase::operator=(other);
    query = other.query;
    m_exclusive = other.m_exclusive;
    m_connected = other.m_connected;
    m_counted = !m_exclusive && other.m_counted;
    if (m_counted)
        ++gate().readers;
    return *this;
}

// Releases a reader's count only. Destroying an exclusive object leaves the writer mark in place;
// writerDone() clears it.
ZKDatabase::~ZKDatabase()
{
    if (m_counted) {
        QMutexLocker lock(&gate().mutex);
        --gate().readers;
    }
}

bool ZKDatabase::isBusy()
{
    QMutexLocker lock(&gate().mutex);
    return gate().busy;
}

void ZKDatabase::writerDone()
{
    Gate &g = gate();
    QMutexLocker lock(&g.mutex);
    g.writer = false;
    if (g.readerWaiting)
        g.writerFinished.wakeAll();
}

int ZKDatabase::readerCount()
{
    QMutexLocker lock(&gate().mutex);
    return gate().readers;
}

bool ZKDatabase::writerActive()
{
    QMutexLocker lock(&gate().mutex);
    return gate().writer;
}

void ZKDatabaseFile::setBeforeChange(std::function<void()> hook)
{
    QMutexLocker lock(&gate().mutex);
    gate().beforeFileChange = std::move(hook);
}

void ZKDatabaseFile::closeThreadConnection()
{
    QMutexLocker lock(&gate().mutex);
    if (threadConnection().hasLocalData())
        threadConnection().setLocalData(nullptr);
}

// The hook is copied under the lock and called without it, and the name is stored after it
// returns, so its table objects still reach the old file. Setting the same name again skips the
// hook but still drops this thread's connection. Connections of other threads are left as they
// are.
void ZKDatabase::setDatabaseFileName(const QString &path)
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&gate().mutex);
        if (gate().fileName != path)
            hook = gate().beforeFileChange;
    }
    // Outside the gate: the hook opens table objects of its own.
    if (hook)
        hook();
    QMutexLocker lock(&gate().mutex);
    gate().fileName = path;
    // This thread's next object opens the new file.
    if (threadConnection().hasLocalData())
        threadConnection().setLocalData(nullptr);
}

QString ZKDatabase::databaseFileName()
{
    QMutexLocker lock(&gate().mutex);
    return derivedFileName();
}

// Works on a private read-only connection under a name of its own, so neither the gate nor the
// thread's connection is involved.
bool ZKDatabase::checkDatabaseFile(const QString &path, const QStringList &tables, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("The database \"%1\" does not exist.").arg(path));
    const QString name = QStringLiteral("orvadex-check-%1").arg(++g_connectionSerial);
    bool ok = true;
    QString message;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open()) {
            ok = false;
            message = QStringLiteral("The database \"%1\" cannot be opened: %2").arg(path, db.lastError().text());
        } else {
            QSqlQuery q(db);
            QStringList present;
            // SQLite reads the file lazily: open() can succeed on a file that is no database, and
            // this first query is what brings the error out.
            if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
                ok = false;
                message = QStringLiteral("The file \"%1\" is not a usable database: %2").arg(path, q.lastError().text());
            } else {
                while (q.next())
                    present << q.value(0).toString();
                QStringList missing;
                for (const QString &t : tables)
                    if (!present.contains(t))
                        missing << t;
                if (!missing.isEmpty()) {
                    ok = false;
                    message = QStringLiteral("The database \"%1\" lacks the tables %2.").arg(path, missing.join(QStringLiteral(", ")));
                }
            }
            // The query and the handle are finished and destroyed before removeDatabase() below,
            // which needs the connection unused.
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        return fail(message);
    return true;
}

// A table name cannot be bound as a parameter, so it is pasted into the statement and must come
// from this fixed list; the ID is bound. An unlisted table, a failed query and a missing row all
// give an empty string.
QString ZKDatabase::nameById(const QString &table, qint64 id)
{
    static const QStringList allowed = {QStringLiteral("TUser"), QStringLiteral("TGroup"), QStringLiteral("TGroupDevice"),
                                        QStringLiteral("TGroupChannel"), QStringLiteral("TDevice")};
    if (!allowed.contains(table))
        return {};
    QSqlQuery q = freshQuery();
    q.prepare(QStringLiteral("SELECT Name FROM \"%1\" WHERE ID = ?").arg(table));
    q.addBindValue(id);
    if (!q.exec()) {
        qWarning("ZKDatabase::nameById: %s", qPrintable(q.lastError().text()));
        return {};
    }
    return q.next() ? q.value(0).toString() : QString();
}

// Later objects of this thread follow to the new file, because they pick up the thread's
// connection. The name in the gate is untouched, so databaseFileName() still gives the way back.
void ZKDatabase::openFile(const QString &path)
{
    QMutexLocker lock(&gate().mutex);
    QSqlDatabase db = openThreadConnection(path);
    QSqlDatabase::operator=(db);
    query = QSqlQuery(db);
    m_connected = db.isOpen();
}

// IMMEDIATE takes the write lock now, so a busy database shows here and not halfway through the
// work. SQLite refuses a BEGIN inside an open transaction, so these do not nest.
bool ZKDatabase::beginTransaction()
{
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qWarning("ZKDatabase::beginTransaction: %s", qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

bool ZKDatabase::endTransaction()
{
    if (!query.exec(QStringLiteral("END"))) {
        qWarning("ZKDatabase::endTransaction: %s", qPrintable(query.lastError().text()));
        rollbackTransaction();
        return false;
    }
    return true;
}

// The result is ignored on purpose: after some errors SQLite has already rolled back by itself,
// and ROLLBACK then fails with nothing left to undo.
void ZKDatabase::rollbackTransaction()
{
    (void)query.exec(QStringLiteral("ROLLBACK"));
}

// Values are bound by position, in list order. Rows of a SELECT are read from the query member
// afterwards, and the next call on this object replaces them.
bool ZKDatabase::exec(const QString &sql, const QVariantList &values, const char *where)
{
    if (!m_connected) {
        qWarning("%s: no database connection", where);
        return false;
    }
    // A connection that has not read the schema yet needs the database to prepare: a busy one
    // fails here, and running the unprepared statement would only report its parameter count.
    if (!query.prepare(sql)) {
        qWarning("%s: %s", where, qPrintable(query.lastError().text()));
        return false;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        qWarning("%s: %s", where, qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

// Use it to run a statement while the rows of the query member are still being read.
QSqlQuery ZKDatabase::freshQuery() const
{
    return QSqlQuery(*static_cast<const QSqlDatabase *>(this));
}

// The transaction belongs to the thread's connection, which is why statements of other table
// objects on this thread fall into it. Check begun(): without a connection or with the lock
// refused, nothing is open.
ZKDbTransaction::ZKDbTransaction()
    : ZKDatabase(false)
{
    m_begun = isConnected() && beginTransaction();
}

ZKDbTransaction::~ZKDbTransaction()
{
    if (m_begun && !m_finished)
        rollbackTransaction();
}

// Marked finished before the outcome is known: endTransaction() rolls back by itself on failure,
// so the destructor must not do it again. A second call returns false.
bool ZKDbTransaction::commit()
{
    if (!m_begun || m_finished)
        return false;
    m_finished = true;
    return endTransaction();
}
