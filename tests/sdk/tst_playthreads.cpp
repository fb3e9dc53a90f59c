// The player's own threads where the system gives none: a thread that cannot be made (the
// system's limit of threads, or of memory for stacks) takes the failed path of whoever asked for
// it, and the next request tries again.
#include "play/backgroundworker.h"
#include "play/heaptrim.h"
#include "play/threadstarter.h"
#include "testwait.h"

#include <QStringList>
#include <QTest>

#include <atomic>
#include <mutex>
#include <system_error>
#include <vector>

using namespace orvadex::play;

namespace {

// Refuses the threads of the names given, as std::thread does where the system has none to give.
class RefusedThreads
{
public:
    explicit RefusedThreads(const QStringList &names)
    {
        setThreadMaker([names](const char *name, std::function<void()> run) {
            if (names.contains(QLatin1String(name)))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return systemThread(name, std::move(run));
        });
    }
    ~RefusedThreads() { setThreadMaker({}); }
    RefusedThreads(const RefusedThreads &) = delete;
    RefusedThreads &operator=(const RefusedThreads &) = delete;
};

} // namespace

class TestPlayThreads : public QObject
{
    Q_OBJECT
private slots:
    void workerWithoutAThreadRefusesJobsAndTriesAgain();
    void threadThatCannotBeMadeTakesTheFailedPath_data();
    void threadThatCannotBeMadeTakesTheFailedPath();
    void heapTrimWithoutAThreadIsSkippedAndTriedAgain();
};

void TestPlayThreads::workerWithoutAThreadRefusesJobsAndTriesAgain()
{
    BackgroundWorker worker("tst-worker");
    std::mutex mutex;
    std::vector<int> ran;
    const auto job = [&](int n) {
        return [&, n] {
            std::lock_guard lock(mutex);
            ran.push_back(n);
        };
    };
    {
        RefusedThreads refused({QStringLiteral("tst-worker")});
        QVERIFY(!worker.post(job(0)));
    }
    QVERIFY(worker.post(job(1)));
    QVERIFY(worker.post(job(2)));
    QVERIFY(worker.post(job(3)));
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return ran.size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(count(), size_t(3), kEventWaitMs);
    std::lock_guard lock(mutex);
    QCOMPARE(ran, (std::vector<int>{1, 2, 3})); // in order, and the refused one never
}

void TestPlayThreads::threadThatCannotBeMadeTakesTheFailedPath_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("made");
    QTest::newRow("no starter thread") << QStringList{QStringLiteral("tst-start")} << false;
    QTest::newRow("no player thread") << QStringList{QStringLiteral("zkplay")} << false;
    QTest::newRow("neither") << QStringList{QStringLiteral("tst-start"), QStringLiteral("zkplay")} << false;
    QTest::newRow("both made") << QStringList{} << true;
}

void TestPlayThreads::threadThatCannotBeMadeTakesTheFailedPath()
{
    QFETCH(QStringList, refused);
    QFETCH(bool, made);
    RefusedThreads refusal(refused);
    BackgroundWorker starter("tst-start");
    StartedThread thread(&starter);
    std::atomic<int> bodies{0};
    std::atomic<int> failures{0};
    thread.start([&] { ++bodies; }, [&] { ++failures; });
    if (made)
        QTRY_COMPARE_WITH_TIMEOUT(bodies.load(), 1, kEventWaitMs);
    else
        QTRY_COMPARE_WITH_TIMEOUT(failures.load(), 1, kEventWaitMs);
    std::thread taken;
    QCOMPARE(thread.take(&taken), made ? StartedThread::Made : StartedThread::Nothing);
    if (taken.joinable())
        taken.join();
    QCOMPARE(bodies.load(), made ? 1 : 0);
    QCOMPARE(failures.load(), made ? 0 : 1);
    // Taken once: nothing more to take.
    QCOMPARE(thread.take(&taken), StartedThread::Nothing);
}

void TestPlayThreads::heapTrimWithoutAThreadIsSkippedAndTriedAgain()
{
    const int before = heapTrims();
    {
        RefusedThreads refused({QStringLiteral("zkplay-trim")});
        requestHeapTrim(); // no thread: only not trimmed
    }
    requestHeapTrim();
    QTRY_VERIFY_WITH_TIMEOUT(heapTrims() > before, kEventWaitMs);
}

QTEST_GUILESS_MAIN(TestPlayThreads)
#include "tst_playthreads.moc"
