#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// The one way to the per-user database. Each thread has its own SQLite connection, opened by its
// first connection object and shared by all later ones. A process-wide gate keeps the single log
// writer apart from readers: ordinary table objects open shared (readers); the log tables open
// exclusive (the writer). A writer never waits: while any reader object lives it is refused
// (isBusy) and tries again later. A reader waits while a writer is between its open and the
// destruction of the log record it wrote (writerDone).
class ZKDatabase : public QSqlDatabase
{
public:
    // How long a reader waits for the writer before it goes on anyway (SQLite itself still
    // serialises the writes); a writer that never reports completion must not hang the console.
    static constexpr int kReaderWaitMs = 10000;
    static constexpr int kBusyTimeoutMs = 5000;

    explicit ZKDatabase(bool exclusive = false);
    ZKDatabase(const ZKDatabase &other);
    ZKDatabase &operator=(const ZKDatabase &other);
    virtual ~ZKDatabase();

    // The last exclusive open found readers and was refused.
    static bool isBusy();
    // A log record written by the writer was destroyed: readers may go on.
    static void writerDone();
    // Gate state, for diagnostics and tests.
    static int readerCount();
    static bool writerActive();

    // The database file: set explicitly (tests, imports), else the per-user settings file with
    // ".ini" replaced by ".db". An empty path goes back to the derived one. Takes effect for
    // connections opened afterwards.
    static void setDatabaseFileName(const QString &path);
    static QString databaseFileName();

    // Checks that a file is an SQLite database holding the given tables, without changing it.
    // False with a message for the operator otherwise (not a database, locked, tables missing).
    static bool checkDatabaseFile(const QString &path, const QStringList &tables, QString *error);

    bool isConnected() const { return m_connected; }
    bool isExclusive() const { return m_exclusive; }

    QString nameById(const QString &table, qint64 id);
    // Switches this thread's connection to another file (and back with databaseFileName()).
    void openFile(const QString &path);

    bool beginTransaction();
    // Commits; on failure rolls back so the connection is never left inside a transaction.
    bool endTransaction();
    void rollbackTransaction();

    // Runs one statement with bound values on the object's query; false (with a diagnostic
    // naming `where`) on failure.
    bool exec(const QString &sql, const QVariantList &values, const char *where);
    // A fresh query on this object's connection.
    QSqlQuery freshQuery() const;

    QSqlQuery query;

protected:
    bool m_exclusive = false;
    bool m_connected = false;
    bool m_counted = false;
};

// A transaction over the statements of other table objects of this thread. It commits only when
// the work was marked done (commit()); otherwise its end rolls everything back.
class ZKDbTransaction : public ZKDatabase
{
public:
    ZKDbTransaction();
    ~ZKDbTransaction() override;

    bool begun() const { return m_begun; }
    // Commits now; false when the commit failed (everything was rolled back then).
    bool commit();

private:
    bool m_begun = false;
    bool m_finished = false;
};
