/*
 * Tests a log writer that queues entries and stores them in passes, with an in-memory store,
 * g_store, in place of a database. Up to the last two tests, each one builds a writer of its own,
 * queues entries and drives the passes, then compares the names that reached g_store with the
 * count still queued. The store's flags decide whether an attempt is stored, refused as busy or
 * failed, and init() resets them before each test. The executable also serves as its own child
 * process: with kChildVariable set, main() logs some entries and exits instead of running the
 * tests.
 */
#include "log/zklog.h"
#include "log/zklogstruct.h"
#include "log/zklogwriter.h"

#include <QCoreApplication>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cstdio>
#include "testthread.h"
#include "testwait.h"

namespace {

// Stands in for the database: busy, failing, and what was stored in which order.
struct FakeStore {
    // Needed where entries are stored on one thread while another reads or changes the store.
    // FakeRecord::write() holds it for a whole attempt, so a change of busy falls between two
    // attempts and not inside one.
    QMutex mutex;
    // Looked at before failing, so a name listed there is still refused as Busy while this is set.
    bool busy = false;
    // Names, compared with an entry's Comment, whose write ends as Failed until they are taken off
    // the list.
    QStringList failing;
    QStringList written;
    // The thread of the latest attempt, recorded even when that attempt ends as Busy or Failed.
    // init() leaves it as it is.
    QThread *lastThread = nullptr;

    // Copies the list and leaves it in place, so a polling check can call it repeatedly without
    // losing names between two looks.
    QStringList snapshot()
    {
        QMutexLocker lock(&mutex);
        return written;
    }
    // Returns the names and empties the list under one lock, so the next check sees just what was
    // stored after this one.
    QStringList takeWritten()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(written, {});
    }
};

FakeStore g_store;

class FakeRecord : public ZKLogStruct
{
public:
    // With flush set, handing the entry to writeLogs() makes the writer run through its queue at
    // once and then emit wrLogComplete.
    explicit FakeRecord(const QString &name, bool flush = false)
    {
        Comment = name;
        flushNow = flush;
    }
    // Busy and Failed both return false, so the status is what tells them apart: a busy store
    // holds back the entries behind, a failed entry lets them pass. The name is appended only on
    // success, which makes written the true storing order.
    bool write() override
    {
        QMutexLocker lock(&g_store.mutex);
        g_store.lastThread = QThread::currentThread();
        if (g_store.busy) {
            setWriteStatus(WriteStatus::Busy);
            return false;
        }
        if (g_store.failing.contains(Comment)) {
            setWriteStatus(WriteStatus::Failed);
            return false;
        }
        g_store.written.append(Comment);
        setWriteStatus(WriteStatus::Written);
        return true;
    }
};

// In the child process: an entry that tells on standard output when it is stored.
class PrintedRecord : public ZKLogStruct
{
public:
    explicit PrintedRecord(int n) { Comment = QString::number(n); }
    bool write() override
    {
        std::printf("stored %s\n", qPrintable(Comment));
        std::fflush(stdout);
        setWriteStatus(WriteStatus::Written);
        return true;
    }
};

// Only its presence is checked in main(), so the value given to it does not matter.
constexpr char kChildVariable[] = "ORVADEX_LOGWRITER_CHILD";
// Used by the child to log and by the parent to build the expected output, so the two stay in
// step.
constexpr int kChildEntries = 160;

// A process that logs without ever starting the writer's thread, like a tool or benchmark.
int runUnstartedWriterChild(int argc, char **argv)
{
    {
        // Lives in an inner block so that it is destroyed before "process ends" is printed. The
        // parent expects the stored lines between the two messages, which places the storing in
        // the application's destruction.
        QCoreApplication app(argc, argv);
        for (int i = 0; i < kChildEntries; ++i)
            emit ZKLog::instance()->writeLog(new PrintedRecord(i));
        std::printf("application ends\n");
        std::fflush(stdout);
    }
    std::printf("process ends\n");
    return 0;
}

// For tests in which another thread may be storing or changing the flag. Tests that stay on one
// thread set g_store.busy directly.
void setBusy(bool busy)
{
    QMutexLocker lock(&g_store.mutex);
    g_store.busy = busy;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, so a new test that needs the
// process-wide writer alive has to stand above the last one.
class tst_LogWriter : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_store.busy = false;
        g_store.failing.clear();
        g_store.written.clear();
    }

    void entriesWaitWhileBusyAndGoInOrderAtTheNextPass()
    {
        ZKLogWriter writer;
        g_store.busy = true;
        for (const char *name : {"a", "b", "c"})
            writer.writeLogs(new FakeRecord(QString::fromLatin1(name)));
        writer.writePass();
        QCOMPARE(writer.queuedCount(), 3);
        QVERIFY(g_store.takeWritten().isEmpty());

        // Joins the queue behind the three that were refused, so the free pass must give a, b, c,
        // d.
        writer.writeLogs(new FakeRecord(QStringLiteral("d")));
        g_store.busy = false;
        writer.writePass();
        QCOMPARE(g_store.takeWritten(), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(writer.queuedCount(), 0);
    }

    void aWaitingEntryIsNotOvertaken()
    {
        // The database turns busy in the middle of a pass: the entries after the one that
        // had to wait must wait as well.
        class BusyAfterWrite : public FakeRecord
        {
        public:
            using FakeRecord::FakeRecord;
            // Stores its own name first and turns the store busy afterwards, so this entry
            // succeeds and the next one is refused.
            bool write() override
            {
                const bool ok = FakeRecord::write();
                g_store.busy = true;
                return ok;
            }
        };
        // Frees the store right after its own attempt. "second" is refused because "first" made
        // the store busy, and from then on the store would accept "third". A pass that went on
        // after the refusal would therefore store "third" ahead of "second"; two entries left in
        // the queue show that it stopped.
        class FreeAfterTry : public FakeRecord
        {
        public:
            using FakeRecord::FakeRecord;
            bool write() override
            {
                const bool ok = FakeRecord::write();
                g_store.busy = false;
                return ok;
            }
        };
        ZKLogWriter writer;
        writer.writeLogs(new BusyAfterWrite(QStringLiteral("first")));
        writer.writeLogs(new FreeAfterTry(QStringLiteral("second")));
        writer.writeLogs(new FakeRecord(QStringLiteral("third")));
        writer.writePass();
        QCOMPARE(g_store.takeWritten(), QStringList{"first"});
        QCOMPARE(writer.queuedCount(), 2);
        writer.writePass();
        QCOMPARE(g_store.takeWritten(), (QStringList{"second", "third"}));
    }

    void flushWritesTheQueueAndThenReportsCompletion()
    {
        ZKLogWriter writer;
        QStringList writtenWhenReported;
        // Copies the list at the moment of the signal. If the writer reported before storing, the
        // copy would lack names that the final list has.
        connect(&writer, &ZKLogWriter::wrLogComplete, this, [&] { writtenWhenReported = g_store.written; });
        writer.writeLogs(new FakeRecord(QStringLiteral("login")));
        writer.writeLogs(new FakeRecord(QStringLiteral("device")));
        QVERIFY(writtenWhenReported.isEmpty());
        // The flushing entry takes its place at the end of the queue, so the two before it are
        // stored first within this same call.
        writer.writeLogs(new FakeRecord(QStringLiteral("search"), true));
        QCOMPARE(writtenWhenReported, (QStringList{"login", "device", "search"}));
        QCOMPARE(writer.queuedCount(), 0);
    }

    void flushWhileBusyStillReportsAndKeepsTheEntries()
    {
        ZKLogWriter writer;
        QSignalSpy complete(&writer, &ZKLogWriter::wrLogComplete);
        g_store.busy = true;
        writer.writeLogs(new FakeRecord(QStringLiteral("a")));
        writer.writeLogs(new FakeRecord(QStringLiteral("search"), true));
        // The report comes although nothing could be stored: it marks the end of the attempt, not
        // success. The flushing entry stays queued like the other.
        QCOMPARE(complete.count(), 1);
        QCOMPARE(writer.queuedCount(), 2);
        g_store.busy = false;
        writer.writePass();
        QCOMPARE(g_store.takeWritten(), (QStringList{"a", "search"}));
    }

    void aFailingEntryIsRetriedThenGivenUpWithoutBlockingOthers()
    {
        ZKLogWriter writer;
        g_store.failing = {QStringLiteral("bad")};
        writer.writeLogs(new FakeRecord(QStringLiteral("bad")));
        writer.writeLogs(new FakeRecord(QStringLiteral("good")));
        writer.writePass();
        QCOMPARE(g_store.takeWritten(), QStringList{"good"});
        // Unlike a busy store, a failure holds back just its own entry: "good" was stored in the
        // same pass, and "bad" waits for the next one.
        QCOMPARE(writer.queuedCount(), 1);
        // A failure that clears before the limit still gets its entry stored.
        g_store.failing.clear();
        writer.writePass();
        QCOMPARE(g_store.takeWritten(), QStringList{"bad"});

        g_store.failing = {QStringLiteral("bad")};
        writer.writeLogs(new FakeRecord(QStringLiteral("bad")));
        // Runs one pass fewer than the limit. If the limit were 5, passes 1 to 4 would fail and
        // keep the entry, and the fifth, after the loop, would drop it.
        for (int pass = 1; pass < ZKLogWriter::kMaxFailedWrites; ++pass) {
            writer.writePass();
            QCOMPARE(writer.queuedCount(), 1);
        }
        // Has to be set before the pass that warns. Qt Test also fails the test if the message
        // never comes, so this checks the warning as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("giving up an entry")));
        writer.writePass();
        QCOMPARE(writer.queuedCount(), 0);
    }

    void anEntryOfNoTableIsGivenUp()
    {
        ZKLogWriter writer;
        // A plain ZKLogStruct, without a subclass's write(), runs into the same limit on failed
        // writes.
        writer.writeLogs(new ZKLogStruct);
        for (int pass = 1; pass < ZKLogWriter::kMaxFailedWrites; ++pass)
            writer.writePass();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("giving up an entry")));
        writer.writePass();
        QCOMPARE(writer.queuedCount(), 0);
    }

    void aBusyDatabaseDropsNothing()
    {
        ZKLogWriter writer;
        g_store.busy = true;
        for (int i = 0; i < 5000; ++i)
            writer.writeLogs(new FakeRecord(QString::number(i)));
        // Twenty refused passes must leave all 5000 entries queued, and then a single free pass
        // stores them all.
        for (int pass = 0; pass < 20; ++pass)
            writer.writePass();
        QCOMPARE(writer.queuedCount(), 5000);
        g_store.busy = false;
        writer.writePass();
        const QStringList written = g_store.takeWritten();
        QCOMPARE(written.size(), 5000);
        QCOMPARE(written.first(), QStringLiteral("0"));
        QCOMPARE(written.last(), QStringLiteral("4999"));
    }

    void aBatchCountsOnlyOnceCommitted()
    {
        // Stands in for a transaction around a group of writes. The counter is a pointer because
        // the factory makes a new object on each call, so the total has to live outside.
        struct FakeBatch : ZKLogWriteBatch {
            bool canBegin = true;
            bool commitOk = true;
            int *commits = nullptr;
            bool begun() const override { return canBegin; }
            bool commit() override
            {
                ++*commits;
                return commitOk;
            }
        };
        int commits = 0;
        bool canBegin = false;
        bool commitOk = false;
        ZKLogWriter writer;
        // The factory captures the flags by reference and reads them on each call, so the test
        // changes the behaviour of later batches just by assigning to canBegin and commitOk.
        writer.setWriteBatch([&] {
            auto batch = std::make_unique<FakeBatch>();
            batch->canBegin = canBegin;
            batch->commitOk = commitOk;
            batch->commits = &commits;
            return batch;
        });
        // Two full batches and a remainder. With a batch size of 100 this would be 207 entries,
        // stored as 100, 100 and 7, hence the three commits expected at the end.
        const int entries = ZKLogWriter::kBatchSize * 2 + 7;
        for (int i = 0; i < entries; ++i)
            writer.writeLogs(new FakeRecord(QString::number(i)));

        // A batch that cannot begin writes nothing.
        writer.writePass();
        QCOMPARE(commits, 0);
        QVERIFY(g_store.takeWritten().isEmpty());
        QCOMPARE(writer.queuedCount(), entries);

        // A failed commit keeps every entry of the batch, in order.
        canBegin = true;
        writer.writePass();
        QCOMPARE(commits, 1);
        // The fake store has no rollback, so the names of the uncommitted batch do show up here,
        // while the queue still holds every entry. A single commit shows that the pass ended at
        // the failure. Taking the names also clears them before the retry.
        QCOMPARE(g_store.takeWritten().size(), ZKLogWriter::kBatchSize);
        QCOMPARE(writer.queuedCount(), entries);

        commitOk = true;
        commits = 0;
        writer.writePass();
        QCOMPARE(commits, 3);
        const QStringList written = g_store.takeWritten();
        QCOMPARE(written.size(), entries);
        QCOMPARE(written.first(), QStringLiteral("0"));
        QCOMPARE(written.last(), QString::number(entries - 1));
        QCOMPARE(writer.queuedCount(), 0);
    }

    void quitWritesTheQueueAndStopsTheTimer()
    {
        ZKLogWriter writer;
        writer.doWork();
        QVERIFY(writer.timerId() != 0);
        writer.writeLogs(new FakeRecord(QStringLiteral("last")));
        // Stores what is queued within the call, with no timer tick needed, and leaves the timer
        // id at 0.
        writer.wmQuit();
        QCOMPARE(writer.timerId(), 0);
        QCOMPARE(g_store.takeWritten(), QStringList{"last"});
    }

    void timerPassRunsAboutEverySecond()
    {
        ZKLogWriter writer;
        writer.writeLogs(new FakeRecord(QStringLiteral("x")));
        writer.doWork();
        // Nothing here calls writePass(): the wait runs the event loop, and the timer started by
        // doWork() has to empty the queue.
        QTRY_COMPARE_WITH_TIMEOUT(writer.queuedCount(), 0, kEventWaitMs);
        QCOMPARE(g_store.takeWritten(), QStringList{"x"});
    }

    void entriesPostedFromOtherThreadsAreStoredInOrderAndClosingDropsLaterOnes()
    {
        ZKLogWriter writer;
        // Joined before the count is read, so all 2000 posts are done. The count then shows that
        // post() only queues.
        JoinedThread([&writer] {
            for (int i = 0; i < 2000; ++i)
                writer.post(new FakeRecord(QString::number(i)));
        }).join();
        QCOMPARE(writer.queuedCount(), 2000);
        // Returns how many entries could not be stored, so 0 means that the queue was emptied.
        QCOMPARE(writer.storeAllAndClose(), 0);
        const QStringList written = g_store.takeWritten();
        QCOMPARE(written.size(), 2000);
        QCOMPARE(written.first(), QStringLiteral("0"));
        QCOMPARE(written.last(), QStringLiteral("1999"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("after the writer closed")));
        QVERIFY(!writer.post(new FakeRecord(QStringLiteral("late"))));
        QCOMPARE(writer.queuedCount(), 0);
    }

    void closingWaitsOutABusyDatabaseWithinItsLimit()
    {
        ZKLogWriter writer;
        setBusy(true);
        writer.post(new FakeRecord(QStringLiteral("a")));
        writer.post(new FakeRecord(QStringLiteral("b")));
        // Frees the store about 300 ms into the closing call below, which has to keep trying until
        // then instead of giving up at the first refusal.
        JoinedThread freer([] {
            QThread::msleep(300);
            setBusy(false);
        });
        QCOMPARE(writer.storeAllAndClose(kEventWaitMs), 0);
        freer.join();
        QCOMPARE(g_store.takeWritten(), (QStringList{"a", "b"}));

        // A database that stays busy: the writer gives up at its limit and says so.
        ZKLogWriter stuck;
        setBusy(true);
        stuck.post(new FakeRecord(QStringLiteral("c")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("1 entries could not be stored")));
        QCOMPARE(stuck.storeAllAndClose(100), 1);
        // Expected when stuck goes out of scope with its entry still queued. The store is free
        // again by then, but a closed writer makes no further attempt.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("1 entries were never stored")));
        setBusy(false);
    }

    void anUnstartedWriterStoresEveryEntryWhenTheApplicationEnds()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Starts this same executable; the variable set above sends it into the child's branch of
        // main().
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(2 * kEventWaitMs));
        QCOMPARE(child.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(!err.contains(QLatin1String("never stored")), qPrintable(err));
        // The order matters as much as the content: the entries must come after the application's
        // last message and before the process's own.
        QStringList expected{QStringLiteral("application ends")};
        for (int i = 0; i < kChildEntries; ++i)
            expected.append(QStringLiteral("stored %1").arg(i));
        expected.append(QStringLiteral("process ends"));
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    // Runs last: stopping destroys the process-wide writer.
    void processWriterStoresOnItsOwnThreadAndLastEntriesAtStop()
    {
        ZKLogWriter *writer = ZKLogWriter::instance();
        QVERIFY(writer);
        QCOMPARE(ZKLogWriter::instance(), writer);
        // Queued before the thread exists: stays queued on the calling thread.
        emit ZKLog::instance()->writeLog(new FakeRecord(QStringLiteral("before start")));
        QCOMPARE(writer->queuedCount(), 1);
        QVERIFY(g_store.takeWritten().isEmpty());

        startLogWriter();
        startLogWriter(); // a second start changes nothing
        QVERIFY(writer->thread() != QThread::currentThread());
        // Polls with snapshot(), since takeWritten() would empty the list at each look.
        QTRY_COMPARE_WITH_TIMEOUT(g_store.snapshot(), QStringList{"before start"}, kEventWaitMs);
        QVERIFY(g_store.lastThread == writer->thread());
        g_store.takeWritten();

        // Just before the stop, from another thread, while the database is busy (a reader still
        // open): the stop waits it out and stores everything, in order.
        QSignalSpy destroyed(writer, &QObject::destroyed);
        setBusy(true);
        JoinedThread([] {
            for (int i = 0; i < 500; ++i)
                emit ZKLog::instance()->writeLog(new FakeRecord(QStringLiteral("late %1").arg(i)));
        }).join();
        // Emitted after the other thread was joined, so it has to be the last of the 501 entries,
        // at index 500.
        emit ZKLog::instance()->writeLog(new FakeRecord(QStringLiteral("logoff")));
        JoinedThread freer([] {
            QThread::msleep(300);
            setBusy(false);
        });
        stopLogWriter();
        freer.join();
        const QStringList stored = g_store.takeWritten();
        QCOMPARE(stored.size(), 501);
        QCOMPARE(stored.first(), QStringLiteral("late 0"));
        QCOMPARE(stored.at(499), QStringLiteral("late 499"));
        QCOMPARE(stored.last(), QStringLiteral("logoff"));
        QCOMPARE(destroyed.count(), 1);
        // Asking for the instance after the stop gives null and does not create a new writer.
        QCOMPARE(ZKLogWriter::instance(), nullptr);

        // After the end, entries are dropped rather than leaked or crashing.
        logLogin();
        // Stopping again with no writer left must simply return.
        stopLogWriter();
    }
};

int main(int argc, char **argv)
{
    // Comes before the application object, because the child creates its own and a process may
    // hold just one. Without this branch the child would run the tests and start further children.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runUnstartedWriterChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_LogWriter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logwriter.moc"
