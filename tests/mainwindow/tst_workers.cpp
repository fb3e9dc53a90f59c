/*
 * Runs the worker threads of the main window and the slots they host, with fake workers and with
 * two real ones, the disk guard and the record operator. The order under test is start, quitAll,
 * joinAll: start puts a worker on a thread and runs its work slot there, quitAll blocks until the
 * quit slots have run, and joinAll ends the threads and hands the workers back to the calling
 * thread. The fakes record threads and completion in atomics, because the test thread reads what
 * the worker threads write. The disk guard is also called directly, without a thread.
 */
#include "localrecord/zklocaldiskinfo.h"
#include "testwait.h"
#include "localrecord/zklocalrecordschedule.h"
#include "mainwindow/mainwindow_workers.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

// Records on which thread its slots ran; its quit slot is slow, so a quit signal that returned
// early would be caught.
class FakeWorker : public QObject
{
    Q_OBJECT
public:
    // Stays null until doWork has run, so the tests poll it to learn that a worker is up before
    // they quit it.
    QAtomicPointer<QThread> workThread;
    QAtomicPointer<QThread> quitThread;
    QAtomicInt quitDone;
    // A plain int read on the worker's thread, so it is set before start() hands the object over.
    int quitDelayMs = 0;

public slots:
    void doWork() { workThread = QThread::currentThread(); }
    void wmQuit()
    {
        QThread::msleep(quitDelayMs);
        quitThread = QThread::currentThread();
        // Set last: a 1 here means that the delay is over and quitThread is already written.
        quitDone = 1;
    }
};

class FakeDiskInfo : public ZKLocalDiskInfo
{
public:
    quint64 freeMB = 0;

private:
    // 0 stands for a volume that cannot be measured.
    std::optional<quint64> measureFreeMB(const QString &) const override
    {
        // A full volume cannot be expressed with this fake, since 0 becomes "no value"; the lowest
        // measurable amount is 1 MB.
        return freeMB == 0 ? std::nullopt : std::optional<quint64>(freeMB);
    }
};

} // namespace

class TestWorkers : public QObject
{
    Q_OBJECT
private slots:
    void eachWorkerRunsDoWorkOnItsOwnThread();
    void quitReturnsOnlyAfterEveryQuitSlotRan();
    void joinEndsTheThreadsAndKeepsTheWorkers();
    void adoptedWorkerOnTheCallersThreadIsCalledDirectly();
    void quitRunsOnce();
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row, so the two names must change together.
    void diskGuardWarnsBelowTheThreshold_data();
    void diskGuardWarnsBelowTheThreshold();
    void diskGuardTimerStartsAndStops();
    void recordOperatorTimerStopsUnderTheRegistryMutex();
};

void TestWorkers::eachWorkerRunsDoWorkOnItsOwnThread()
{
    MainWindowWorkers workers;
    FakeWorker a, b, c;
    workers.start(&a, &FakeWorker::doWork, &FakeWorker::wmQuit, QStringLiteral("a"));
    workers.start(&b, &FakeWorker::doWork, &FakeWorker::wmQuit, QStringLiteral("b"));
    workers.start(&c, &FakeWorker::doWork, &FakeWorker::wmQuit, QStringLiteral("c"));
    QTRY_VERIFY_WITH_TIMEOUT(a.workThread && b.workThread && c.workThread, kEventWaitMs);
    QThread *gui = QThread::currentThread();
    QVERIFY(a.workThread != gui && b.workThread != gui && c.workThread != gui);
    // Three pairs are compared because inequality does not carry over: a differs from b and b from
    // c would still allow a and c to share a thread.
    QVERIFY(a.workThread != b.workThread && b.workThread != c.workThread && a.workThread != c.workThread);
    QCOMPARE(workers.threads().size(), 3);
    workers.quitAll();
    // The fakes are declared after workers and so are destroyed before it; joining here ends their
    // threads while the objects still exist.
    workers.joinAll();
}

void TestWorkers::quitReturnsOnlyAfterEveryQuitSlotRan()
{
    MainWindowWorkers workers;
    FakeWorker a, b, c;
    a.quitDelayMs = 150;
    b.quitDelayMs = 50;
    // The last one started is the slowest: a quitAll that waited for the first worker alone would
    // return after about 150 ms, with c still 100 ms from done.
    c.quitDelayMs = 250;
    workers.start(&a, &FakeWorker::doWork, &FakeWorker::wmQuit, QStringLiteral("a"));
    workers.start(&b, &FakeWorker::doWork, &FakeWorker::wmQuit, QStringLiteral("b"));
    workers.start(&c, &FakeWorker::doWork, &FakeWorker::wmQuit, QStringLiteral("c"));
    QTRY_VERIFY_WITH_TIMEOUT(a.workThread && b.workThread && c.workThread, kEventWaitMs);

    workers.quitAll();
    // No event processing in between: the blocking calls must have completed already.
    QCOMPARE(a.quitDone.loadRelaxed(), 1);
    QCOMPARE(b.quitDone.loadRelaxed(), 1);
    QCOMPARE(c.quitDone.loadRelaxed(), 1);
    // The quit slot has to run on the worker's own thread, not on the caller's, because a worker's
    // timers can only be stopped there.
    QCOMPARE(a.quitThread.loadRelaxed(), a.workThread.loadRelaxed());
    QCOMPARE(c.quitThread.loadRelaxed(), c.workThread.loadRelaxed());
    workers.joinAll();
}

void TestWorkers::joinEndsTheThreadsAndKeepsTheWorkers()
{
    auto workers = std::make_unique<MainWindowWorkers>();
    FakeWorker a;
    // QPointer turns null when the thread object is destroyed, which lets the check below see the
    // deletion without touching a dangling pointer.
    QPointer<QThread> thread = workers->start(&a, &FakeWorker::doWork, &FakeWorker::wmQuit, QStringLiteral("a"));
    QTRY_VERIFY_WITH_TIMEOUT(a.workThread, kEventWaitMs);
    workers->quitAll();
    workers->joinAll();
    QVERIFY(thread.isNull());                   // ended and deleted
    QCOMPARE(a.thread(), QThread::currentThread()); // the worker is back, alive
    // The manager goes first here, while the worker is still alive on the stack and is destroyed
    // after it.
    workers.reset();
}

void TestWorkers::adoptedWorkerOnTheCallersThreadIsCalledDirectly()
{
    MainWindowWorkers workers;
    FakeWorker local;
    workers.adopt(&local, &FakeWorker::wmQuit);
    workers.quitAll(); // a blocking queued call here would dead-lock
    QCOMPARE(local.quitDone.loadRelaxed(), 1);
}

void TestWorkers::quitRunsOnce()
{
    MainWindowWorkers workers;
    // The signal is emitted even with no worker registered, so counting it shows that the second
    // quitAll does nothing.
    QSignalSpy spy(&workers, &MainWindowWorkers::quitSig);
    workers.quitAll();
    workers.quitAll();
    QCOMPARE(spy.count(), 1);
    QVERIFY(workers.hasQuit());
}

void TestWorkers::diskGuardWarnsBelowTheThreshold_data()
{
    QTest::addColumn<quint64>("threshold");
    QTest::addColumn<quint64>("freeMB");
    QTest::addColumn<bool>("warns");
    QTest::addColumn<bool>("stops");
    QTest::newRow("599 of 600 warns") << quint64(600) << quint64(599) << true << false;
    QTest::newRow("600 of 600 is enough") << quint64(600) << quint64(600) << false << false;
    QTest::newRow("299 warns and stops") << quint64(600) << quint64(299) << true << true;
    QTest::newRow("300 only warns") << quint64(600) << quint64(300) << true << false;
    // 250 MB is below the 300 at which recording stops, yet nothing is sent: the stop comes only
    // together with a warning, and 250 is not below the threshold of 200.
    QTest::newRow("threshold below 300") << quint64(200) << quint64(250) << false << false;
    QTest::newRow("unmeasurable never warns") << quint64(600) << quint64(0) << false << false;
}

void TestWorkers::diskGuardWarnsBelowTheThreshold()
{
    QFETCH(quint64, threshold);
    QFETCH(quint64, freeMB);
    QFETCH(bool, warns);
    QFETCH(bool, stops);
    FakeDiskInfo guard;
    guard.freeMB = freeMB;
    QSignalSpy warned(&guard, &ZKLocalDiskInfo::showMessageRequest);
    QSignalSpy stopped(&guard, &ZKLocalDiskInfo::stopRecordRequest);
    // The return value and the signals must agree. The counts are read right after the call, so
    // both signals have to be emitted before it returns.
    QCOMPARE(guard.checkDiskSpace(QStringLiteral("/data/video"), threshold), warns);
    QCOMPARE(warned.count(), warns ? 1 : 0);
    QCOMPARE(stopped.count(), stops ? 1 : 0);
    if (warns)
        QCOMPARE(warned.first().first().toString(), QStringLiteral("/data/video"));
}

void TestWorkers::diskGuardTimerStartsAndStops()
{
    ZKLocalDiskInfo guard;
    guard.doWork();
    // A timer id of 0 means no timer; Qt gives running timers ids other than 0.
    QVERIFY(guard.timerId() != 0);
    guard.wmQuit();
    QCOMPARE(guard.timerId(), 0);
}

void TestWorkers::recordOperatorTimerStopsUnderTheRegistryMutex()
{
    ZKLocalRecordOperator *op = ZKLocalRecordOperator::getInstance();
    MainWindowWorkers workers;
    workers.start(op, &ZKLocalRecordOperator::doWork, &ZKLocalRecordOperator::quitWork,
                  QStringLiteral("recorder"));
    QTRY_VERIFY_WITH_TIMEOUT(op->timerId() != 0, kEventWaitMs);
    // While the GUI side holds the registry, the quit cannot finish.
    QMutex *registry = ZKRecordScheModelManager::getInstance()->mutex();
    registry->lock();
    QAtomicInt quitReturned;
    // quitAll blocks, so it runs on a second thread while this one keeps the mutex; called from
    // here it would wait for a lock that its own caller holds.
    std::thread closer([&] {
        workers.quitAll();
        quitReturned = 1;
    });
    // The registry is let go and the closer joined on every way out: a failed check returns early.
    bool locked = true;
    // Declared after closer and locked, so it runs before they are destroyed. It unlocks before it
    // joins, since the closer cannot finish while the registry is held, and destroying a joinable
    // std::thread would terminate the program.
    const auto letGo = qScopeGuard([&] {
        if (locked)
            registry->unlock();
        if (closer.joinable())
            closer.join();
    });
    // Gives the closer 100 ms to reach the lock; a quit that ignored the mutex would have returned
    // by then and set the flag.
    QTest::qWait(100);
    QCOMPARE(quitReturned.loadRelaxed(), 0);
    registry->unlock();
    locked = false;
    closer.join();
    QCOMPARE(quitReturned.loadRelaxed(), 1);
    QCOMPARE(op->timerId(), 0);
    workers.joinAll();
    QCOMPARE(op->thread(), QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
