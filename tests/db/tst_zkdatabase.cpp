/*
 * Exercises the reader and writer turns of ZKDatabase, its connection per thread, its transactions
 * and its check of foreign files. The reader count and the writer's state are static, so threads
 * see each other's turns, and the tests steer the second thread through atomics. A writer's turn
 * outlasts the object that took it and ends with writerDone(). Each test gets a fresh fixture,
 * which has to be gone before the next one is built.
 */
#include "dbtestsupport.h"
#include "testthread.h"
#include "testwait.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <functional>

namespace {

// An unreadable file gives an empty array, while an empty file gives the 32 bytes of its hash, so
// the two cannot be mixed up.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestZKDatabase : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture.reset(new DbFixture); }
    // Dropping the fixture here keeps two from overlapping: the reset() in init() builds the new
    // one before it would delete an old one.
    void cleanup() { m_fixture.reset(); }

    void writerIsRefusedWhileReaderLivesOnAnotherThread();
    void readerWaitsForWriterUntilRecordDestroyed();
    void eachThreadHasItsOwnConnection();
    void transactionRollsBackUnlessCommitted();
    void openFileSwitchKeepsReaderCount();
    void badDatabaseFilesAreReportedAndLeftAlone_data();
    void badDatabaseFilesAreReportedAndLeftAlone();
    void lockedDatabaseIsReported();
    void foreignKeysAreEnforced();

private:
    std::unique_ptr<DbFixture> m_fixture;
};

void TestZKDatabase::writerIsRefusedWhileReaderLivesOnAnotherThread()
{
    std::atomic<bool> opened{false}, release{false};
    // The reader keeps its object alive until release is set. The second callable sets it too, for
    // the case that a failed check leaves the test before the line below does.
    JoinedThread reader([&] {
        ZKDatabase db;
        opened = true;
        while (!release)
            QThread::msleep(5);
    }, [&] { release = true; });
    QTRY_VERIFY_WITH_TIMEOUT(opened, kEventWaitMs);
    QCOMPARE(ZKDatabase::readerCount(), 1);
    {
        // The refused writer learns of it through isBusy() and has no connection. It must not
        // count as active either, so no writerDone() is owed for it.
        ZKDatabase writer(true);
        QVERIFY(ZKDatabase::isBusy());
        QVERIFY(!writer.isConnected());
        QVERIFY(!ZKDatabase::writerActive());
    }
    release = true;
    reader.join();
    QCOMPARE(ZKDatabase::readerCount(), 0);
    {
        ZKDatabase writer(true);
        QVERIFY(!ZKDatabase::isBusy());
        QVERIFY(writer.isConnected());
        QVERIFY(ZKDatabase::writerActive());
    }
    // The successful writer's object is already gone, but its turn is not; without this call later
    // readers would go on waiting.
    ZKDatabase::writerDone();
    QVERIFY(!ZKDatabase::writerActive());
}

void TestZKDatabase::readerWaitsForWriterUntilRecordDestroyed()
{
    {
        ZKDatabase writer(true);
        QVERIFY(writer.exec(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, ?)"), {QStringLiteral("g"), 0}, "test"));
    }
    QVERIFY(ZKDatabase::writerActive());
    std::atomic<bool> read{false};
    // The reader is expected to block in the constructor. The second callable ends the writer's
    // turn, so the thread can finish even if a check below fails.
    JoinedThread reader([&] {
        ZKDatabase db;
        read = db.isConnected();
    }, [] { ZKDatabase::writerDone(); });
    // Gives the reader 200 ms to get through wrongly before the flag is checked.
    QTest::qWait(200);
    QVERIFY(!read); // still waiting for the writer's record
    ZKDatabase::writerDone();
    QTRY_VERIFY_WITH_TIMEOUT(read, kEventWaitMs);
    reader.join();
}

void TestZKDatabase::eachThreadHasItsOwnConnection()
{
    ZKDatabase here;
    QString mine = here.connectionName();
    QString theirs;
    JoinedThread t([&] {
        ZKDatabase there;
        theirs = there.connectionName();
        QSqlQuery q(there);
        // A failure here returns from the lambda and not from the test, which still joins the
        // thread.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM TUser")));
    });
    t.join();
    QVERIFY(!theirs.isEmpty());
    QVERIFY(mine != theirs);
    // A second object on the same thread has to share the first one's connection, not open
    // another.
    ZKDatabase again;
    QCOMPARE(again.connectionName(), mine);
}

void TestZKDatabase::transactionRollsBackUnlessCommitted()
{
    {
        // The insert goes through the fixture, not through tx, so it is undone only because both
        // work on this thread's connection. Leaving the scope without commit() is what rolls it
        // back.
        ZKDbTransaction tx;
        QVERIFY(tx.begun());
        DbFixture::sql(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('lost', 0)"));
    }
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TGroup WHERE Name = 'lost'")).toInt(), 0);
    {
        ZKDbTransaction tx;
        DbFixture::sql(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('kept', 0)"));
        QVERIFY(tx.commit());
    }
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TGroup WHERE Name = 'kept'")).toInt(), 1);
}

void TestZKDatabase::openFileSwitchKeepsReaderCount()
{
    QTemporaryDir other;
    const QString otherPath = other.filePath(QStringLiteral("import.db"));
    QFile::copy(m_fixture->path(), otherPath);
    {
        ZKDatabase db;
        // Taken while db is alive, so db itself is counted; two switches of file must neither add
        // to the number nor lose from it.
        const int readers = ZKDatabase::readerCount();
        db.openFile(otherPath);
        QCOMPARE(db.databaseName(), otherPath);
        // Goes back to the fixture's file before the temporary folder with the copy is deleted.
        db.openFile(m_fixture->path());
        QCOMPARE(ZKDatabase::readerCount(), readers);
    }
    QCOMPARE(ZKDatabase::readerCount(), 0);
}

void TestZKDatabase::badDatabaseFilesAreReportedAndLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expect");
    QTest::newRow("text file") << QByteArray("this is not a database at all, just some words\n").repeated(100)
                               << QStringLiteral("not a usable database");
    // SQLite takes a file of zero bytes for a valid database without tables, so the complaint is
    // about the tables and not about the format.
    QTest::newRow("empty database") << QByteArray() << QStringLiteral("lacks the tables");
}

void TestZKDatabase::badDatabaseFilesAreReportedAndLeftAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expect);
    const QString path = m_fixture->folder() + QStringLiteral("/bad.db");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QByteArray before = fileHash(path);
    QString error;
    QVERIFY(!ZKDatabase::checkDatabaseFile(path, {QStringLiteral("TUser")}, &error));
    QVERIFY2(error.contains(expect), qPrintable(error));
    QCOMPARE(fileHash(path), before);
    QVERIFY(ZKDatabase::checkDatabaseFile(m_fixture->path(), {QStringLiteral("TUser"), QStringLiteral("TChannelRight")}, &error));
    // A file that does not exist is refused even when no table is asked for.
    QVERIFY(!ZKDatabase::checkDatabaseFile(path + QStringLiteral(".missing"), {}, &error));
}

void TestZKDatabase::lockedDatabaseIsReported()
{
    {
        // A second connection under its own name plays another program that holds the file.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(m_fixture->path());
        QVERIFY(holder.open());
        QSqlQuery q(holder);
        // In this mode SQLite keeps its lock even after the transaction ends, so it takes the
        // close below, and not just the rollback, to free the file.
        QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('x', 0)")));
        QString error;
        QVERIFY(!ZKDatabase::checkDatabaseFile(m_fixture->path(), {QStringLiteral("TUser")}, &error));
        QVERIFY2(error.contains(QStringLiteral("locked"), Qt::CaseInsensitive), qPrintable(error));
        q.exec(QStringLiteral("ROLLBACK"));
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

void TestZKDatabase::foreignKeysAreEnforced()
{
    ZKDatabase db;
    // Neither ID exists. SQLite usually leaves foreign keys unchecked unless the connection turns
    // them on, so the refusal shows that ZKDatabase's connection does.
    QVERIFY(!db.exec(QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID) VALUES(999, 999)"), {}, "test"));
}

QTEST_MAIN(TestZKDatabase)
#include "tst_zkdatabase.moc"
