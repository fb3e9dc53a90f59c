/*
 * Checks how long logs are kept, where the purge cut-off falls and how long the timer waits for
 * the next purge. The cut-off and interval functions take the time as an argument, while the timer
 * reads it from a replaceable log clock. That clock outlives the test that sets it, so cleanup()
 * has to restore the default.
 */
#include "log/zklogclock.h"
#include "log/zklogtimer.h"

#include <QTest>

namespace {
// The text must include milliseconds, as in 2024-03-20 14:00:00.000; otherwise it doesn't match
// the format and the QDateTime is invalid. The result is in local time.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}
} // namespace

class tst_LogTimer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and data row, even a failed one, so a fixed
    // clock can't leak into the next test.
    void cleanup() { setLogClock({}); }

    void retentionDays_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("days");
        QTest::newRow("0 keeps a week") << 0 << 7;
        QTest::newRow("1 keeps 15 days") << 1 << 15;
        QTest::newRow("2 keeps 30 days") << 2 << 30;
        // A setting outside 0 to 2, such as 5 or -1, falls back to 7 days.
        QTest::newRow("5 keeps a week") << 5 << 7;
        QTest::newRow("-1 keeps a week") << -1 << 7;
    }
    void retentionDays()
    {
        QFETCH(int, setting);
        QFETCH(int, days);
        QCOMPARE(logRetentionDays(setting), days);
    }

    void purgeCutoff_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("cutoff");
        // Today counts as one of the kept days, so the cut-off is midnight days - 1 back: 20 March
        // minus 14 is 6 March.
        QTest::newRow("15 days on 20 March 14:00") << at("2024-03-20 14:00:00.000") << 15 << "2024-03-06 00:00:00";
        QTest::newRow("7 days on 10 December") << at("2023-12-10 09:30:00.000") << 7 << "2023-12-04 00:00:00";
        QTest::newRow("30 days across a year") << at("2024-01-10 23:59:59.999") << 30 << "2023-12-12 00:00:00";
        QTest::newRow("7 days just after midnight") << at("2024-03-01 00:00:00.001") << 7 << "2024-02-24 00:00:00";
        QTest::newRow("15 days over a leap day") << at("2024-03-10 12:00:00.000") << 15 << "2024-02-25 00:00:00";
    }
    void purgeCutoff()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QFETCH(QString, cutoff);
        QCOMPARE(logTimeText(logPurgeCutoff(now, days)), cutoff);
    }

    void cutoffTextOrdersRowsOnTheBoundary()
    {
        // Rows are compared as texts: the cut-off itself goes, one second later stays.
        const QString cutoff = logTimeText(logPurgeCutoff(at("2024-03-20 14:00:00.000"), 15));
        // Comparing strings works because the texts are zero-padded and run from year down to
        // second, so text order is time order.
        QVERIFY(QStringLiteral("2024-03-06 00:00:00") <= cutoff);
        QVERIFY(!(QStringLiteral("2024-03-06 00:00:01") <= cutoff));
        QVERIFY(QStringLiteral("2024-03-05 23:59:59") <= cutoff);
    }

    void intervalToMidnight_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("msecs");
        QTest::newRow("23:00 waits an hour") << at("2024-03-20 23:00:00.000") << 3600000;
        // The remaining 3599.3 seconds are cut to 3599.
        QTest::newRow("fractions of a second are dropped") << at("2024-03-20 23:00:00.700") << 3599000;
        QTest::newRow("just after midnight waits a day") << at("2024-03-20 00:00:00.000") << 86400000;
        // Cutting 0.5 seconds would give 0, so one second is the minimum wait.
        QTest::newRow("last half second waits a second") << at("2024-03-20 23:59:59.500") << 1000;
        QTest::newRow("noon") << at("2024-12-31 12:00:00.000") << 43200000;
    }
    void intervalToMidnight()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, msecs);
        QCOMPARE(msecsToNextPurge(now), msecs);
    }

    void timerAimsAtTheComingMidnightByTheLogClock()
    {
        setLogClock([] { return at("2024-03-20 23:00:00.000"); });
        ZKLogTimer timer;
        QVERIFY(!timer.isActive());
        timer.armForNextMidnight();
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 3600000);

        // Re-arming replaces the pending interval.
        setLogClock([] { return at("2024-03-21 18:00:00.000"); });
        timer.armForNextMidnight();
        QCOMPARE(timer.interval(), 6 * 3600000);
    }

    void logClockFallsBackToTheSystemClock()
    {
        setLogClock([] { return at("2001-01-01 00:00:00.000"); });
        QCOMPARE(logNow().date().year(), 2001);
        setLogClock({});
        // The two clock reads happen at slightly different moments, hence the tolerance.
        QVERIFY(qAbs(logNow().secsTo(QDateTime::currentDateTime())) < 5);
    }
};

QTEST_GUILESS_MAIN(tst_LogTimer)
#include "tst_logtimer.moc"
