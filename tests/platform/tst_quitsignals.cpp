#include "platform/quitsignals.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <iterator>
#include <signal.h>

#include "testwait.h"

using namespace Platform;

namespace {

// What the process does with a signal now.
void (*dispositionOf(int signalNumber))(int)
{
    struct sigaction current{};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

// The process's own handling before a QuitSignals object: the last signal it saw.
volatile sig_atomic_t g_earlierHandled = 0;
void earlierHandler(int signalNumber) { g_earlierHandled = signalNumber; }

} // namespace

class tst_QuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalsAreToldAndNoneEndsTheProcess_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    // A second signal while the first is still being handled is told too, and ends nothing.
    void signalsAreToldAndNoneEndsTheProcess()
    {
        QFETCH(int, signalNumber);
        QuitSignals quit;
        QVERIFY(quit.isActive());
        QSignalSpy received(&quit, &QuitSignals::received);
        QCOMPARE(::raise(signalNumber), 0);
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, kEventWaitMs);
        QCOMPARE(received.at(0).at(0).toInt(), signalNumber);
        QCOMPARE(received.at(1).at(0).toInt(), signalNumber);
    }

    // Without a request to end, the object's end puts back what the process did before; a second
    // object while one lives takes nothing over. The earlier handling is a handler of the test's
    // own, so that "put back" cannot pass for "ignored" (what an end after a request leaves, and
    // what the tests before this one may have left).
    void endPutsBackTheEarlierHandling()
    {
        const int quitSignals[] = {SIGTERM, SIGHUP, SIGINT};
        struct sigaction before[std::size(quitSignals)] = {};
        struct sigaction own{};
        own.sa_handler = earlierHandler;
        sigemptyset(&own.sa_mask);
        const auto restore = qScopeGuard([&] {
            for (size_t i = 0; i < std::size(quitSignals); ++i)
                ::sigaction(quitSignals[i], &before[i], nullptr);
        });
        for (size_t i = 0; i < std::size(quitSignals); ++i)
            QCOMPARE(::sigaction(quitSignals[i], &own, &before[i]), 0);
        {
            QuitSignals quit;
            QVERIFY(quit.isActive());
            for (int signalNumber : quitSignals) {
                QVERIFY(dispositionOf(signalNumber) != earlierHandler);
                QVERIFY(dispositionOf(signalNumber) != SIG_IGN);
            }
            QuitSignals second;
            QVERIFY(!second.isActive());
        }
        for (int signalNumber : quitSignals)
            QVERIFY(dispositionOf(signalNumber) == earlierHandler);
        // The handler put back is the one that runs.
        g_earlierHandled = 0;
        QCOMPARE(::raise(SIGHUP), 0);
        QCOMPARE(int(g_earlierHandled), SIGHUP);
    }

    // Once the process was asked to end, the object's end leaves every such signal ignored: a
    // second one during the last steps of the exit would otherwise end the process by the signal.
    void afterARequestTheEndIgnoresTheSignals()
    {
        {
            QuitSignals quit;
            QVERIFY(quit.isActive());
            QSignalSpy received(&quit, &QuitSignals::received);
            QCOMPARE(::raise(SIGHUP), 0);
            QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kEventWaitMs);
        }
        for (int signalNumber : {SIGTERM, SIGHUP, SIGINT})
            QVERIFY(dispositionOf(signalNumber) == SIG_IGN);
        QCOMPARE(::raise(SIGTERM), 0); // ignored: the test goes on
        for (int signalNumber : {SIGTERM, SIGHUP, SIGINT})
            ::signal(signalNumber, SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(tst_QuitSignals)
#include "tst_quitsignals.moc"
