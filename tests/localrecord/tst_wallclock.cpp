#include "localrecord/filesearch.h"
#include "localrecord/wallclock.h"

#include <QDateTime>
#include <QTest>

#include "testzone.h"

using FileSearch::asDeviceTime;
using namespace WallClock;

// The local clock's changes: time between its readings, the day as it passes, and where a
// recording of an hour the clock repeats lies.
class tst_WallClock : public QObject
{
    Q_OBJECT

private slots:
    // The most time that can have passed between two readings of the local clock, its changes
    // counted; the rule that tells a save path keeps too little relies on it.
    void timeBetweenWallClockReadingsCountsTheClockChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("earlier"); // wall-clock fields, marked UTC to be zoneless
        QTest::addColumn<QDateTime>("later");
        QTest::addColumn<qint64>("seconds");
        const QDate summer(2026, 6, 1);
        const QDate setBack(2026, 11, 1);   // 02:00 EDT becomes 01:00 EST
        const QDate setForward(2026, 3, 8); // 02:00 EST becomes 03:00 EDT
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 half an hour").arg(QLatin1String(zone))))
                << QByteArray(zone) << QDateTime(summer, QTime(10, 0), Qt::UTC) << QDateTime(summer, QTime(10, 30), Qt::UTC) << qint64(1800);
            QTest::newRow(qPrintable(QStringLiteral("%1 later before earlier").arg(QLatin1String(zone))))
                << QByteArray(zone) << QDateTime(summer, QTime(10, 30), Qt::UTC) << QDateTime(summer, QTime(10, 10), Qt::UTC) << qint64(-1200);
        }
        const QByteArray ny("America/New_York");
        QTest::newRow("over the set back") << ny << QDateTime(setBack, QTime(0, 30), Qt::UTC) << QDateTime(setBack, QTime(2, 30), Qt::UTC)
                                           << qint64(3 * 3600);
        QTest::newRow("into the repeated hour") << ny << QDateTime(setBack, QTime(0, 30), Qt::UTC)
                                                << QDateTime(setBack, QTime(1, 30), Qt::UTC) << qint64(2 * 3600);
        QTest::newRow("one reading of the repeated hour") << ny << QDateTime(setBack, QTime(1, 30), Qt::UTC)
                                                          << QDateTime(setBack, QTime(1, 30), Qt::UTC) << qint64(3600);
        QTest::newRow("repeated hour, earlier reading ahead")
            << ny << QDateTime(setBack, QTime(1, 50), Qt::UTC) << QDateTime(setBack, QTime(1, 10), Qt::UTC) << qint64(1200);
        QTest::newRow("over the set forward") << ny << QDateTime(setForward, QTime(1, 30), Qt::UTC)
                                              << QDateTime(setForward, QTime(3, 30), Qt::UTC) << qint64(3600);
        // A POSIX rule: the same changes without the zone database.
        QTest::newRow("rule, over the set back") << QByteArray("EST5EDT,M3.2.0,M11.1.0") << QDateTime(setBack, QTime(0, 30), Qt::UTC)
                                                 << QDateTime(setBack, QTime(2, 30), Qt::UTC) << qint64(3 * 3600);
    }
    void timeBetweenWallClockReadingsCountsTheClockChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, earlier);
        QFETCH(QDateTime, later);
        QFETCH(qint64, seconds);
        const ScopedTimeZone inZone(zone);
        QCOMPARE(secondsBetweenWallTimes(asDeviceTime(earlier), asDeviceTime(later)), seconds);
    }

    // The day Local Playback shows runs from one local midnight to the next: 25 hours the day the
    // clock is set back (its hour 01 read twice), 23 the day it goes forward (its hour 02 never
    // read). The player's time line is the day's midnight plus the position.
    void localDayLastsAsTheClockRuns_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QStringList>("hourly"); // the wall clock at each whole hour of the day
        auto clock = [](std::initializer_list<int> hours) {
            QStringList texts;
            for (int h : hours)
                texts << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
            return texts;
        };
        const QStringList plain = clock({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
        const QDate setBack(2026, 11, 1);
        const QDate setForward(2026, 3, 8);
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York", "EST5EDT,M3.2.0,M11.1.0"})
            QTest::newRow(qPrintable(QStringLiteral("%1 plain day").arg(QLatin1String(zone))))
                << QByteArray(zone) << QDate(2026, 6, 1) << 24 << plain;
        for (const char *zone : {"America/New_York", "EST5EDT,M3.2.0,M11.1.0"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 set back").arg(QLatin1String(zone))))
                << QByteArray(zone) << setBack << 25
                << clock({0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
            QTest::newRow(qPrintable(QStringLiteral("%1 set forward").arg(QLatin1String(zone))))
                << QByteArray(zone) << setForward << 23
                << clock({0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
        }
        // A quarter-hour rule: 02:00 KDT goes back to 01:00 KST on the third Thursday of December.
        QTest::newRow("quarter-hour rule set back") << QByteArray("KST+15:15KDT+14:15,M12.1.4/0,M12.3.4/2")
            << QDate(2026, 12, 17) << 25
            << clock({0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
        // A rule changing at the very hour this test chooses, far from any real zone's.
        QTest::newRow("rule set back at 03:00 on 20 May") << QByteArray("XST-2XDT-3,M4.1.0/3,J140/3") << QDate(2026, 5, 20) << 25
            << clock({0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
    }
    void localDayLastsAsTheClockRuns()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(int, hours);
        QFETCH(QStringList, hourly);
        const ScopedTimeZone inZone(zone);
        const LocalDay day(date);
        QVERIFY(day.isValid());
        QCOMPARE(day.length(), hours * 3600);
        QCOMPARE(day.startSecs(), date.startOfDay(Qt::LocalTime).toSecsSinceEpoch());
        QStringList read;
        for (int h = 0; h < hours; ++h)
            read << day.wallTimeAt(h * 3600).toString(QStringLiteral("hh:mm"));
        QCOMPARE(read, hourly);
        QCOMPARE(day.wallTimeAt(day.length()), QDateTime(date.addDays(1), QTime(0, 0), Qt::UTC));
        // One mapping both ways between positions and the player's times.
        const QDateTime midnight(date, QTime(0, 0), Qt::UTC);
        for (qint64 position : {qint64(0), qint64(5400), qint64(day.length() - 1)}) {
            QCOMPARE(day.playTimeAt(position), midnight.addSecs(position));
            QCOMPARE(day.positionOfPlayTime(day.playTimeAt(position)), position);
        }
    }

    // A recording of an hour the clock repeated is placed in its pass: by the modification time
    // that fits the end of only one, else after the recording written before it when it starts
    // before that one's end, else in the first. Outside the hour the wall time says it all.
    void recordingIsPlacedInItsPassOfARepeatedHour_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("start");    // wall clock, marked UTC
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("modified"); // an instant; null: unknown
        QTest::addColumn<QDateTime>("previousEnd"); // an instant; null: none written before
        QTest::addColumn<QDateTime>("placedStart"); // instants
        QTest::addColumn<QDateTime>("placedEnd");
        const QDate day(2026, 11, 1); // 02:00 EDT (06:00 UTC) becomes 01:00 EST
        auto wall = [day](int h, int m) { return QDateTime(day, QTime(h, m), Qt::UTC); };
        auto utc = [day](int h, int m, int s = 0) { return QDateTime(day, QTime(h, m, s), Qt::UTC); };
        const QDateTime none;
        const QDateTime copiedLater(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC); // fits no pass
        for (const char *zone : {"America/New_York", "EST5EDT,M3.2.0,M11.1.0"}) {
            const QByteArray z(zone);
            auto row = [&](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(zone), QLatin1String(name))));
            };
            *row("before the hour") << z << wall(0, 10) << wall(0, 40) << none << none << utc(4, 10) << utc(4, 40);
            *row("after the hour") << z << wall(3, 0) << wall(3, 30) << none << none << utc(8, 0) << utc(8, 30);
            *row("modified at the first end") << z << wall(1, 10) << wall(1, 40) << utc(5, 40, 5) << none << utc(5, 10) << utc(5, 40);
            *row("modified at the second end") << z << wall(1, 10) << wall(1, 40) << utc(6, 40, 30) << none << utc(6, 10) << utc(6, 40);
            *row("modified time before the order") << z << wall(1, 10) << wall(1, 40) << utc(5, 40) << utc(5, 50) << utc(5, 10) << utc(5, 40);
            *row("no fit, written after a later end") << z << wall(1, 10) << wall(1, 40) << copiedLater << utc(5, 50) << utc(6, 10) << utc(6, 40);
            *row("no fit, written after an earlier end") << z << wall(1, 10) << wall(1, 40) << copiedLater << utc(5, 5) << utc(5, 10) << utc(5, 40);
            *row("unknown, after a second-pass recording") << z << wall(1, 10) << wall(1, 40) << none << utc(6, 5) << utc(6, 10) << utc(6, 40);
            *row("no fit, nothing before: first pass") << z << wall(1, 10) << wall(1, 40) << copiedLater << none << utc(5, 10) << utc(5, 40);
            *row("ends after the hour: second pass") << z << wall(1, 40) << wall(2, 10) << none << none << utc(6, 40) << utc(7, 10);
            *row("begins before the hour: first pass") << z << wall(0, 50) << wall(1, 20) << utc(6, 20) << none << utc(4, 50) << utc(5, 20);
            *row("day the clock goes forward") << z << QDateTime(QDate(2026, 3, 8), QTime(1, 30), Qt::UTC)
                << QDateTime(QDate(2026, 3, 8), QTime(3, 30), Qt::UTC) << none << none
                << QDateTime(QDate(2026, 3, 8), QTime(6, 30), Qt::UTC) << QDateTime(QDate(2026, 3, 8), QTime(7, 30), Qt::UTC);
        }
        // The recording engine closes every file at the set back, with the wall time of the change
        // for its end (02:00, which the first pass never reads): such a file lies in the first
        // pass, and one of the second pass ending at 02:00 stays there. On the hour in New York; at
        // a quarter past in a rule whose clock goes back from 02:00 KDT (16:15 UTC) to 01:00 KST.
        struct SetBackDay {
            const char *zone;
            QDate day;
            int firstOffset; // seconds east of UTC in the first pass
        };
        for (const SetBackDay &z : {SetBackDay{"America/New_York", day, -4 * 3600},
                                    SetBackDay{"EST5EDT,M3.2.0,M11.1.0", day, -4 * 3600},
                                    SetBackDay{"KST+15:15KDT+14:15,M12.1.4/0,M12.3.4/2", QDate(2026, 12, 17), -(14 * 3600 + 900)}}) {
            const QByteArray zone(z.zone);
            auto row = [&](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(z.zone), QLatin1String(name))));
            };
            auto at = [&](int h, int m, int s = 0) { return QDateTime(z.day, QTime(h, m, s), Qt::UTC); };
            auto firstPass = [&](int h, int m, int s = 0) { return at(h, m, s).addSecs(-z.firstOffset); };
            auto secondPass = [&](int h, int m, int s = 0) { return firstPass(h, m, s).addSecs(3600); };
            const QDateTime change = firstPass(2, 0);
            *row("closed at the set back") << zone << at(1, 45, 26) << at(2, 0) << change.addSecs(1) << none
                                           << firstPass(1, 45, 26) << change;
            *row("closed at the set back, time unknown") << zone << at(1, 45, 26) << at(2, 0) << none << none
                                                         << firstPass(1, 45, 26) << change;
            *row("closed at the set back, copied") << zone << at(1, 45, 26) << at(2, 0) << copiedLater << none
                                                   << firstPass(1, 45, 26) << change;
            *row("closed at the set back, begun before the hour") << zone << at(0, 30) << at(2, 0) << none << none
                                                                  << firstPass(0, 30) << change;
            *row("closed a second before the set back") << zone << at(1, 45, 26) << at(1, 59, 59) << change << none
                                                        << firstPass(1, 45, 26) << firstPass(1, 59, 59);
            *row("next, begun at the set back") << zone << at(1, 0) << at(1, 1) << secondPass(1, 1, 2) << change
                                                << change << secondPass(1, 1);
            *row("next, time unknown") << zone << at(1, 0) << at(1, 1) << none << change << change << secondPass(1, 1);
            *row("second pass to 02:00, modified there") << zone << at(1, 30) << at(2, 0) << secondPass(2, 0, 3) << none
                                                         << secondPass(1, 30) << secondPass(2, 0);
            *row("second pass to 02:00, after a second-pass recording")
                << zone << at(1, 30) << at(2, 0) << copiedLater << secondPass(1, 30) << secondPass(1, 30) << secondPass(2, 0);
        }
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11"}) {
            const int offset = QByteArray(zone) == "UTC" ? 0 : QByteArray(zone) == "Etc/GMT-13" ? 13 : -11;
            QTest::newRow(qPrintable(QStringLiteral("%1 no change").arg(QLatin1String(zone))))
                << QByteArray(zone) << wall(1, 10) << wall(1, 40) << none << utc(5, 50)
                << wall(1, 10).addSecs(-offset * 3600) << wall(1, 40).addSecs(-offset * 3600);
        }
    }
    void recordingIsPlacedInItsPassOfARepeatedHour()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDateTime, modified);
        QFETCH(QDateTime, previousEnd);
        QFETCH(QDateTime, placedStart);
        QFETCH(QDateTime, placedEnd);
        const ScopedTimeZone inZone(zone);
        const RealSpan span = placeRecording(start, end, modified, previousEnd.isValid() ? previousEnd.toSecsSinceEpoch() : 0);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(span.start, Qt::UTC), placedStart);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(span.end, Qt::UTC), placedEnd);
    }
};

QTEST_MAIN(tst_WallClock)
#include "tst_wallclock.moc"
