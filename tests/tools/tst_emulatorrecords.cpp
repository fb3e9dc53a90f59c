// The emulated recorder lists only what it has recorded by its own clock: a day's list ends at
// the clock (a recording under way ends there, with the size of what is recorded so far), the
// list grows as the clock runs, and a month lists no day still to come.
#include "emumedia.h"
#include "media/recordfile.h"
#include "protocol/bytes.h"

#include <QtCore/QDateTime>
#include <QtTest/QtTest>

#include <ctime>

using namespace orvadex;

namespace {

// Bytes per recorded second, handed to the emulator's size callback and used again to work out the
// expected file sizes.
constexpr uint32_t kPerSecond = 1000;

// Writes seven bytes from offset at, the year low byte first: 2026 is 0x07EA, stored as EA 07. The
// caller must have made the buffer large enough.
void putTime(QByteArray &q, int at, const QDateTime &t)
{
    auto *p = reinterpret_cast<uint8_t *>(q.data() + at);
    p[0] = uint8_t(t.date().year() & 0xFF);
    p[1] = uint8_t(t.date().year() >> 8);
    p[2] = uint8_t(t.date().month());
    p[3] = uint8_t(t.date().day());
    p[4] = uint8_t(t.time().hour());
    p[5] = uint8_t(t.time().minute());
    p[6] = uint8_t(t.time().second());
}

// Builds a 64-byte query: channel word at 0, start time at 4, end time at 12 and a word of all
// ones at 20. Each time fills seven of its eight bytes; the last stays zero.
QByteArray query(uint32_t channelWord, const QDateTime &from, const QDateTime &to)
{
    QByteArray q(64, '\0');
    proto::putU32(reinterpret_cast<uint8_t *>(q.data()), channelWord);
    putTime(q, 4, from);
    putTime(q, 12, to);
    proto::putU32(reinterpret_cast<uint8_t *>(q.data() + 20), 0xFFFFFFFFu);
    return q;
}

// Reads back the layout putTime writes. The result is labelled UTC so that comparisons and secsTo
// are plain arithmetic, untouched by the PC's zone or summer time.
QDateTime timeAt(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData() + at);
    return QDateTime(QDate(p[0] | p[1] << 8, p[2], p[3]), QTime(p[4], p[5], p[6]), Qt::UTC);
}

struct Entry
{
    QDateTime start, end;
    uint32_t size = 0;
};

// Asks for the whole day on channel word 0 and decodes the answer: a count, then entries of 28
// bytes each. An answer under 8 bytes gives an empty list, the same as a day without recordings.
QList<Entry> dayList(const QDate &day, const QDateTime &clock)
{
    const QByteArray answer = emu::answerRecordQuery(
        4, 101, query(0, QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59))),
        [](int) { return kPerSecond; }, clock);
    QList<Entry> out;
    if (answer.size() < 8)
        return out;
    const uint32_t count = proto::getU32(reinterpret_cast<const uint8_t *>(answer.constData()));
    // The count is not relied on alone: an entry is read only if it fits entirely. A 60-byte
    // answer holds two (4 + 2 * 28), so a count of 3 would still stop after the second.
    for (uint32_t i = 0; i < count && 4 + (i + 1) * 28 <= uint32_t(answer.size()); ++i) {
        const QByteArray e = answer.mid(4 + i * 28, 28);
        out << Entry{timeAt(e, 4), timeAt(e, 12), proto::getU32(reinterpret_cast<const uint8_t *>(e.constData() + 24))};
    }
    return out;
}

} // namespace

class TestEmulatorRecords : public QObject
{
    Q_OBJECT
private slots:
    void dayListEndsAtTheDeviceClock_data();
    void dayListEndsAtTheDeviceClock();
    void dayListGrowsAsTheClockRuns();
    void monthListsNoDayToCome();
    void theDevicesClockReadsThePCsWallTime_data();
    void theDevicesClockReadsThePCsWallTime();
};

// A fixed date, passed in as the clock, keeps the list tests independent of the day they run on.
const QDate kToday(2026, 3, 14);

void TestEmulatorRecords::dayListEndsAtTheDeviceClock_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("clock");
    QTest::addColumn<int>("count");
    QTest::addColumn<QTime>("lastEnd");

    // The rows fit one recording an hour, from the hour to twenty past: by 8:49 hours 0 to 8 have
    // given nine, the last ending at 8:20.
    QTest::newRow("morning, between recordings") << kToday << QTime(8, 49) << 9 << QTime(8, 20);
    QTest::newRow("a recording under way ends at the clock") << kToday << QTime(12, 10, 30) << 13 << QTime(12, 10, 30);
    QTest::newRow("just after midnight") << kToday << QTime(0, 0, 1) << 1 << QTime(0, 0, 1);
    // The first recording would have no length yet, so it is not listed. The invalid QTime is
    // never compared, as the count is 0.
    QTest::newRow("at midnight nothing yet") << kToday << QTime(0, 0) << 0 << QTime();
    QTest::newRow("yesterday is whole") << kToday.addDays(-1) << QTime(8, 49) << 24 << QTime(23, 20);
    QTest::newRow("tomorrow is empty") << kToday.addDays(1) << QTime(23, 59, 59) << 0 << QTime();
}

void TestEmulatorRecords::dayListEndsAtTheDeviceClock()
{
    QFETCH(QDate, day);
    QFETCH(QTime, clock);
    QFETCH(int, count);
    QFETCH(QTime, lastEnd);
    const QDateTime now(kToday, clock);
    const QList<Entry> entries = dayList(day, now);
    QCOMPARE(entries.size(), count);
    // The same wall time as now, but labelled UTC like the times from timeAt; comparing with now
    // itself would shift the limit by the PC's zone offset.
    const QDateTime nowLabel(kToday, clock, Qt::UTC);
    for (const Entry &e : entries) {
        QVERIFY2(e.end <= nowLabel, qPrintable(e.end.toString(Qt::ISODate)));
        QVERIFY(e.start < e.end);
        // The size of the file a download of the recorded part writes.
        QCOMPARE(e.size, uint32_t(media::kRecordFileHeaderSize) + uint32_t(e.start.secsTo(e.end)) * kPerSecond);
    }
    // last() must not be called on an empty list.
    if (count)
        QCOMPARE(entries.last().end.time(), lastEnd);
}

// Going from 12:10 to 13:05 changes two things: the recording under way at 12:10 now has its full
// end, 12:20, and a new one is under way, ending at the clock.
void TestEmulatorRecords::dayListGrowsAsTheClockRuns()
{
    const QList<Entry> before = dayList(kToday, QDateTime(kToday, QTime(12, 10)));
    const QList<Entry> after = dayList(kToday, QDateTime(kToday, QTime(13, 5)));
    QCOMPARE(after.size(), before.size() + 1);
    QCOMPARE(after.at(before.size() - 1).end.time(), QTime(12, 20));
    QCOMPARE(after.last().end.time(), QTime(13, 5));
}

void TestEmulatorRecords::monthListsNoDayToCome()
{
    const QByteArray answer = emu::answerRecordQuery(
        4, 102, query(1u, QDateTime(QDate(2026, 3, 1), QTime(0, 0)), QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59))),
        {}, QDateTime(kToday, QTime(9, 0)));
    QVERIFY(answer.size() >= 8);
    const auto *p = reinterpret_cast<const uint8_t *>(answer.constData());
    QCOMPARE(proto::getU32(p), 0u);
    const uint32_t days = proto::getU32(p + 4);
    QCOMPARE(days, 14u);
    // An 8-byte head and 12 bytes a day: 14 days make 176 bytes.
    QCOMPARE(answer.size(), int(8 + days * 12));
    QCOMPARE(int(p[8 + (days - 1) * 12 + 7]), 14); // the last day listed is the clock's
}

void TestEmulatorRecords::theDevicesClockReadsThePCsWallTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("offsetS"); // what the zone adds to UTC now
    QTest::newRow("UTC") << QByteArray("UTC0") << 0;
    // POSIX zone strings count westward, so XST-13 is 13 hours ahead of UTC and XST11:30 is 41400
    // seconds behind.
    QTest::newRow("far east") << QByteArray("XST-13") << 13 * 3600;
    QTest::newRow("far west, half hours") << QByteArray("XST11:30") << -(11 * 3600 + 1800);
    // Summer time all year but the last minutes of it, of ten minutes only.
    QTest::newRow("ten-minute summer time") << QByteArray("XST0XDT-0:10,J1/0:20,J365/23:40") << 600;
}

void TestEmulatorRecords::theDevicesClockReadsThePCsWallTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, offsetS);
    const QByteArray before = qgetenv("TZ");
    // Tells an unset TZ from an empty one, which qgetenv returns alike, so that the guard can
    // restore either.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    tzset();
    // Runs on every way out, including the early returns of QSKIP and a failed check, so later
    // code does not inherit the test zone.
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    });
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // Leaves out the first hour of 1 January and the last of 31 December, where this zone's
    // changes at 0:20 and 23:40 lie and the offset is not 600.
    if (offsetS == 600 && ((utc.date().month() == 1 && utc.date().day() == 1 && utc.time().hour() < 1)
                           || (utc.date().month() == 12 && utc.date().day() == 31 && utc.time().hour() == 23)))
        QSKIP("the summer time of this zone is changing now");
    // Both clocks are compared in microseconds. The allowed minute is well under the smallest
    // nonzero offset, 600 seconds, so a clock that ignored summer time would fail.
    const qint64 wallUs = emu::deviceWallClockUs();
    const qint64 utcUs = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
    // Read one after the other: the two clocks are a moment apart, not a zone offset.
    QVERIFY2(qAbs(wallUs - utcUs - qint64(offsetS) * 1000000) < 60 * 1000000LL,
             qPrintable(QStringLiteral("%1 s ahead of UTC").arg((wallUs - utcUs) / 1000000)));
}

QTEST_GUILESS_MAIN(TestEmulatorRecords)
#include "tst_emulatorrecords.moc"
