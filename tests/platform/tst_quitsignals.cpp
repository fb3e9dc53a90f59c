#include "platform/quitsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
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
    // object while one lives takes nothing over.
    void endPutsBackTheEarlierHandling()
    {
        const auto termBefore = dispositionOf(SIGTERM);
        const auto previous = ::signal(SIGHUP, SIG_IGN);
        {
            QuitSignals quit;
            QVERIFY(quit.isActive());
            QVERIFY(dispositionOf(SIGHUP) != SIG_IGN);
            QuitSignals second;
            QVERIFY(!second.isActive());
        }
        QVERIFY(dispositionOf(SIGHUP) == SIG_IGN);
        QVERIFY(dispositionOf(SIGTERM) == termBefore);
        ::signal(SIGHUP, previous);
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
