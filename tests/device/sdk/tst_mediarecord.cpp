// Record search, remote playback and download through the device-access layer against the
// device emulator's recording schedule.
#include "emulatorlogin.h"
#include "recordquery.h"

#include "device/sdk/framedelivery.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/qzkwin.h"
#include "emulator.h"
#include "protocol/bytes.h"

#include <QtCore/QDate>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <cstring>
#include <functional>
#include <tuple>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

using Login = EmulatorLogin;

// Receiver of record-search results (1003, 1004), which arrive by a synchronous send.
class RecordSink : public QObject
{
public:
    // Every custom event lands here, also those of other types, which are kept with their type
    // alone. An empty list therefore proves that nothing at all was delivered, not merely that no
    // search result was.
    QList<SeenEvent> events;
    QList<SeenEvent> ofType(int type) const
    {
        QList<SeenEvent> out;
        for (const auto &e : events)
            if (e.type == type)
                out << e;
        return out;
    }

protected:
    // The type number decides the cast: only the two search result types are read as
    // QDevDataEvent. Payload and user value are taken out here because the event belongs to its
    // sender and cannot be kept past this call.
    void customEvent(QEvent *event) override
    {
        SeenEvent s;
        s.type = int(event->type());
        if (s.type == ZKEvent::RecordEntry || s.type == ZKEvent::RecordSummary) {
            auto *e = static_cast<QDevDataEvent *>(event);
            s.payload = e->payload();
            s.userValue = e->userValue();
        }
        events << s;
    }
};

// Receiver of playback pictures (1009) and play messages (1005).
class PlaySink : public QObject
{
public:
    // Only the size of each picture is kept. Tests use the count as proof that playback runs or
    // has stopped, and the size to check the resolution.
    QList<QSize> frames;
    QList<int> messages;

protected:
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) == ZKEvent::Frame)
            frames << static_cast<QRGBImageEvent *>(event)->image().size();
        else if (int(event->type()) == ZKEvent::PlayMessage)
            messages << static_cast<QConnectEvent *>(event)->code();
    }
};

// Copies the calendar fields as they stand in the QDateTime's own time zone, with no conversion,
// and drops the milliseconds. A UTC 10:00 is sent as hour 10 on a machine in any zone.
RecordTime recordTime(const QDateTime &t)
{
    RecordTime r;
    r.year = uint16_t(t.date().year());
    r.month = uint8_t(t.date().month());
    r.day = uint8_t(t.date().day());
    r.hour = uint8_t(t.time().hour());
    r.minute = uint8_t(t.time().minute());
    r.second = uint8_t(t.time().second());
    return r;
}

// Microseconds since the epoch, the unit in which the player reports its position; three seconds
// of recording are 3,000,000. The epoch value depends on the zone of t, so times compared with a
// playback position have to be made in UTC, as kDayTen is.
qint64 usOf(const QDateTime &t)
{
    return t.toMSecsSinceEpoch() * 1000;
}

// The parts of a search result that the tests compare. The dates are left out, so start and end
// can only be compared within one day.
struct Entry
{
    QTime start, end;
    int type = 0;
    quint32 size = 0;
};

// Reads fixed offsets up to byte 27 without a length check, so the caller must know that b holds
// 28 bytes. The start time sits at offset 4 and the end time at 12, each with its hour four bytes
// in: a recording from 10:00 to 10:20 has 10, 0, 0 in bytes 8 to 10 and 10, 20, 0 in bytes 16 to
// 18. fileEntry writes the same layout.
Entry readEntry(const QByteArray &b)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData());
    Entry e;
    e.start = QTime(p[8], p[9], p[10]);
    e.end = QTime(p[16], p[17], p[18]);
    e.type = int32_t(orvadex::proto::getU32(p + 20));
    e.size = orvadex::proto::getU32(p + 24);
    return e;
}

} // namespace

class TestMediaRecord : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests and cleanupTestCase once after them, so the tests
    // share one emulator and one login. A function ending in _data fills the table for the test of
    // the same name, which then runs once per row.
    void initTestCase();
    void cleanupTestCase();
    void daySearch_data();
    void daySearch();
    void monthSearchMarksDays();
    void todaysListEndsAtTheDeviceClock();
    void searchWithoutReceiverRunsSilently();
    void playbackRepositionsAndPauses();
    void playFlags_data();
    void playFlags();
    void twoChannelsPlayInStep();
    void playbackReportsTheEnd();
    void playbackOfMissingChannelLeavesNothing();
    void downloadByTimeMatchesTheRecord();
    void downloadByFilesWritesEachPiece();
    void downloadToUnwritableFolderFails();
    void stoppedDownloadIsQuiet();

private:
    // Members are destroyed in reverse order, so the login still goes before the emulator it is
    // connected to if it has not been reset by then.
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<Login> m_login;
};

void TestMediaRecord::initTestCase()
{
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKNetSetTimeout(10000); // generous: a busy machine with sanitizers answers slowly
    orvadex::emu::Options o;
    // One device is enough; it is index 0 in port() and deviceClock().
    o.devices = 1;
    m_emu = std::make_unique<Emulator>(o);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    m_login = std::make_unique<Login>();
    QVERIFY(m_login->start(m_emu->port(0)));
}

// Takes things down in the reverse order of initTestCase: the login goes while the emulator still
// runs, and the adapter is released last because the login's handle comes from it.
void TestMediaRecord::cleanupTestCase()
{
    m_login.reset();
    m_emu->stop();
    QZKAdapterRelease();
}

void TestMediaRecord::daySearch_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    QTest::addColumn<int>("count");
    QTest::addColumn<QTime>("firstStart");
    QTest::addColumn<int>("firstType");
    // A mask of -1 has all bits set and so lets each type through. The schedule has one recording
    // at the start of each hour, which gives 24 for a full day.
    QTest::newRow("whole day, all types") << 0 << -1 << QTime(0, 0) << QTime(23, 59, 59) << 24 << QTime(0, 0) << 1;
    // Type 4 is found in every second hour from 01:00 on, hence 12 of the 24.
    QTest::newRow("whole day, type 4 only") << 3 << 4 << QTime(0, 0) << QTime(23, 59, 59) << 12 << QTime(1, 0) << 4;
    // Recordings last 20 minutes, so the one from 12:00 to 12:20 overlaps a search from 12:10.
    // With those of 13:00, 14:00 and 15:00 that makes four.
    QTest::newRow("afternoon; a recording running at the start counts") << 1 << -1 << QTime(12, 10) << QTime(15, 30) << 4
                                                                        << QTime(12, 0) << 1;
    // An unknown channel is not an error: the query still returns 0 and simply yields no entries.
    // The last two columns are not looked at when the count is 0.
    QTest::newRow("channel the device lacks") << 99 << -1 << QTime(0, 0) << QTime(23, 59, 59) << 0 << QTime() << 0;
}

void TestMediaRecord::daySearch()
{
    QFETCH(int, channel);
    QFETCH(int, mask);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(int, count);
    QFETCH(QTime, firstStart);
    QFETCH(int, firstType);
    RecordSink page;
    const QDate day(2026, 3, 14);
    const auto request = recordQuery(101, uint32_t(channel), QDateTime(day, from), QDateTime(day, to), mask, &page, 0x1234);
    QCOMPARE(QZKAdapterQueryRecordEx(m_login->handle, &request, 0), 0);
    // Delivered synchronously: everything is there when the call returns.
    const auto entries = page.ofType(ZKEvent::RecordEntry);
    QCOMPARE(entries.size(), count);
    QVERIFY(page.ofType(ZKEvent::RecordSummary).isEmpty());
    for (const auto &e : entries) {
        // A failed QCOMPARE leaves the function, so this check also keeps readEntry from reading
        // past a short payload.
        QCOMPARE(e.payload.size(), 28);
        QCOMPARE(e.userValue, qintptr(0x1234));
        const Entry entry = readEntry(e.payload);
        QCOMPARE(entry.start.secsTo(entry.end), 20 * 60);
        // The size of the file a download writes: header and whole seconds of recording.
        QVERIFY(entry.size > 16 + 20 * 60);
        // Each second of a recording takes the same whole number of bytes, so what follows the
        // 16-byte header divides evenly by 1200. bytesPerSecond relies on this. The subtraction is
        // unsigned and would wrap for a size under 16, which the check before it rules out.
        QCOMPARE((entry.size - 16) % (20 * 60), 0u);
        QVERIFY(mask == -1 || (entry.type & mask));
    }
    // first() must not be called on an empty list, which is what the row without results gives.
    if (count) {
        const Entry first = readEntry(entries.first().payload);
        QCOMPARE(first.start, firstStart);
        QCOMPARE(first.type, firstType);
    }
}

// A 102 search answers with one summary per day in place of entries: February 2026 gives 28. The
// channel goes in as 1u << 2 here, while the 101 searches pass a plain number.
void TestMediaRecord::monthSearchMarksDays()
{
    RecordSink page;
    const auto request = recordQuery(102, 1u << 2, QDateTime(QDate(2026, 2, 1), QTime(0, 0)),
                               QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)), -1, &page, 7);
    QCOMPARE(QZKAdapterQueryRecordEx(m_login->handle, &request, 0), 0);
    const auto days = page.ofType(ZKEvent::RecordSummary);
    QCOMPARE(days.size(), 28);
    QVERIFY(page.ofType(ZKEvent::RecordEntry).isEmpty());
    const auto *p = reinterpret_cast<const uint8_t *>(days.last().payload.constData());
    QCOMPARE(days.last().payload.size(), 12);
    // The year is stored low byte first: 2026 arrives as 234 and 7, and 234 + 7 * 256 = 2026.
    QCOMPARE(int(p[4] | p[5] << 8), 2026);
    QCOMPARE(int(p[6]), 2);
    QCOMPARE(int(p[7]), 28);
}

void TestMediaRecord::todaysListEndsAtTheDeviceClock()
{
    RecordSink page;
    // The clock is read before and after the search, because the device answers at some moment in
    // between. The lower bound on the count comes from the first reading and the upper bounds from
    // the second. The day is the device's own, which need not be that of the test machine.
    const QDateTime before = m_emu->deviceClock(0);
    const QDate day = before.date();
    const auto request = recordQuery(101, 0, QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59)), -1, &page, 9);
    QCOMPARE(QZKAdapterQueryRecordEx(m_login->handle, &request, 0), 0);
    const QDateTime after = m_emu->deviceClock(0);
    const auto entries = page.ofType(ZKEvent::RecordEntry);
    // A recording begins every hour, so today lists one per hour begun (the clock may have
    // crossed an hour meanwhile). The device counts whole seconds: in an hour's first second
    // that hour's recording is still empty and not listed.
    const QTime t = before.time();
    // Milliseconds are cut off before the comparison: at 14:00:00.500 the result is 14, at
    // 14:00:01 it is 15.
    const int begun = t.hour() + (QTime(t.hour(), t.minute(), t.second()) > QTime(t.hour(), 0) ? 1 : 0);
    QVERIFY2(entries.size() >= begun, qPrintable(before.toString(Qt::ISODateWithMs)));
    // If midnight passed during the search, the second reading belongs to another day and its hour
    // says nothing about this list, so the check is waived. The same holds for the end times
    // below.
    QVERIFY(entries.size() <= after.time().hour() + 1 || after.date() != day);
    for (const auto &e : entries) {
        const Entry entry = readEntry(e.payload);
        // The recording still running is listed only up to the present: at 14:05 the last entry
        // may not end at 14:20.
        QVERIFY2(after.date() != day || entry.end <= after.time(),
                 qPrintable(entry.end.toString() + QStringLiteral(" after ") + after.time().toString()));
        QVERIFY(entry.start < entry.end);
    }
}

// A query with no user value or no receiver still succeeds, but delivers nothing. Each half is
// tried with the other one set.
void TestMediaRecord::searchWithoutReceiverRunsSilently()
{
    RecordSink page;
    const QDate day(2026, 3, 14);
    auto request = recordQuery(101, 0, QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59)), -1, &page, 0);
    QCOMPARE(QZKAdapterQueryRecordEx(m_login->handle, &request, 0), 0); // no owner value
    request.userValue = 5;
    request.receiver = nullptr;
    QCOMPARE(QZKAdapterQueryRecordEx(m_login->handle, &request, 0), 0); // no receiver
    // Results normally come during the call; the wait would also catch events that were posted for
    // later.
    QTest::qWait(50);
    QVERIFY(page.events.isEmpty());
    // A reversed time range is refused by the device: the search fails.
    auto reversed = recordQuery(101, 0, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(11, 0)), -1, &page, 5);
    QCOMPARE(QZKAdapterQueryRecordEx(m_login->handle, &reversed, 0), 1);
}

namespace {

// One playback with its sink and window. The destructor stops it if a failed check left the test
// early, and its body runs before the members are destroyed, so sink and surface still exist
// during the stop. A test that stops playback itself must set context to null, or it would be
// stopped a second time.
struct Playback
{
    PlaySink sink;
    QWidget surface;
    PlayContext *context = nullptr;
    QZKFactory *handle = nullptr;
    ~Playback()
    {
        if (context)
            QZKAdapterStopRecordPlay(handle, context, 0);
    }
    // Returns false if the adapter gives no context; the destructor then has nothing to stop. The
    // master instance matters for the flag that joins one, and is 0 otherwise.
    bool start(QZKFactory *h, int channel, const QDateTime &from, const QDateTime &to, int flags, int master = 0)
    {
        handle = h;
        RecordPlayRequest r;
        r.channel = channel;
        r.start = recordTime(from);
        r.end = recordTime(to);
        r.userValue = reinterpret_cast<qintptr>(&sink);
        r.statusReceiver = &sink;
        PlayWindow w;
        w.widget = &surface;
        w.flags = flags;
        w.master = master;
        context = QZKAdapterStartRecordPlayEx(h, &r, &w);
        return context != nullptr;
    }
    // Needs a successful start, since it reads the instance from context. The result is on the
    // same scale as usOf.
    qint64 played() const { return QZKAdapterGetCurPlayedTime(handle, context->instance, 0, 0); }
};

// In UTC on purpose: recordTime sends the calendar fields and usOf the epoch value, and the two
// name the same moment to the player only if no local offset comes in.
const QDateTime kDayTen(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);

// Waits, handling events, until a value stops changing for quietMs: after a pause a picture
// already on its way may still be shown, later on a busy machine. False if it never settles.
bool settles(const std::function<qint64()> &value, int quietMs = 300, int timeoutMs = kEventWaitMs)
{
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    qint64 last = value();
    while (quiet.elapsed() < quietMs) {
        // Bounds the whole wait, as a value that keeps changing would restart the quiet timer
        // forever.
        if (total.elapsed() > timeoutMs)
            return false;
        // qWait runs the event loop, so pictures still on their way are delivered while the value
        // is watched.
        QTest::qWait(10);
        const qint64 now = value();
        if (now != last) {
            last = now;
            quiet.restart();
        }
    }
    return true;
}

} // namespace

void TestMediaRecord::playbackRepositionsAndPauses()
{
    Playback p;
    QVERIFY(p.start(m_login->handle, 0, kDayTen, kDayTen.addSecs(20 * 60), ZKPLAY_FLAG_START_AT_ONCE));
    QVERIFY(QTest::qWaitFor([&] { return p.sink.frames.size() >= 10; }, kEventWaitMs));
    QCOMPARE(p.sink.frames.first(), QSize(352, 288));
    QVERIFY(p.played() >= usOf(kDayTen));
    // Ten pictures at 40 ms are less than half a second, so ten seconds leaves ample room for a
    // slow machine while still showing that playback began at the requested start.
    QVERIFY(p.played() < usOf(kDayTen.addSecs(10)));

    // Pictures keep coming past the first batches: the player asks the device for more.
    QVERIFY(QTest::qWaitFor([&] { return p.played() >= usOf(kDayTen.addSecs(3)); }, kEventWaitMs));

    const QDateTime target = kDayTen.addSecs(10 * 60 + 30);
    p.context->clearOnReposition = 1;
    QZKAdapterReposRecordData(p.handle, p.context, usOf(target));
    // Stream data the device sent before the reposition is still played first: at most the
    // one answer that was on its way.
    QVERIFY2(QTest::qWaitFor([&] { return p.played() >= usOf(target); }, kEventWaitMs),
             qPrintable(QString::number((p.played() - usOf(target)) / 1000)));
    // Together with the wait above this places the position between 10:10:30 and 10:10:35, so the
    // jump neither fell short nor ran far past the target.
    QVERIFY(p.played() < usOf(target.addSecs(5)));

    QCOMPARE(QZKAdapterSetPlayMode(p.handle, p.context->instance, ZKPLAY_MODE_PAUSE, 0, 0, 0), 0);
    QCOMPARE(QZKAdapterGetPlayMode(p.handle, p.context->instance, 0, 0), ZKPLAY_MODE_PAUSE);
    // Playing, the time moves every 40 ms and never stays still this long.
    QVERIFY(settles([&] { return p.played(); }));
    const qint64 paused = p.played();
    QTest::qWait(400);
    QCOMPARE(p.played(), paused);
    QCOMPARE(QZKAdapterSetPlayMode(p.handle, p.context->instance, ZKPLAY_MODE_FAST_2, 0, 0, 0), 0);
    // Setting a speed ends the pause directly, with no step through normal play. Half a second of
    // recording must pass beyond the paused position.
    QVERIFY(QTest::qWaitFor([&] { return p.played() > paused + 500000; }, kEventWaitMs));

    QZKAdapterStopRecordPlay(p.handle, p.context, 0);
    // Keeps the destructor from stopping the same context again.
    p.context = nullptr;
    // Pictures handed over before the stop returned are delivered now; nothing may follow.
    QCoreApplication::sendPostedEvents();
    FrameDelivery::deliverPending();
    // Counted only after the pending pictures are flushed; counted earlier, they would look like
    // pictures sent after the stop.
    const int seen = p.sink.frames.size();
    QTest::qWait(300);
    QCOMPARE(p.sink.frames.size(), seen);
}

void TestMediaRecord::playFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("plays");
    QTest::newRow("0x40 starts at once") << 0x40 << true;
    // 0xC0 contains the 0x40 bit and still must not start, so the start flag cannot be tested as a
    // bit on its own.
    QTest::newRow("0xC0 neither starts nor joins") << 0xC0 << false;
    QTest::newRow("0 waits for StartPlay") << 0 << false;
}

void TestMediaRecord::playFlags()
{
    QFETCH(int, flags);
    QFETCH(bool, plays);
    Playback p;
    QVERIFY(p.start(m_login->handle, 1, kDayTen, kDayTen.addSecs(60), flags));
    if (plays) {
        QVERIFY(QTest::qWaitFor([&] { return !p.sink.frames.isEmpty(); }, kEventWaitMs));
        return;
    }
    // At 40 ms a picture, a playback that had wrongly started would have shown about 20 by now.
    QTest::qWait(800);
    QVERIFY(p.sink.frames.isEmpty());
    QCOMPARE(QZKAdapterStartPlay(p.handle, p.context, 0), 0);
    QVERIFY(QTest::qWaitFor([&] { return !p.sink.frames.isEmpty(); }, kEventWaitMs));
}

void TestMediaRecord::twoChannelsPlayInStep()
{
    QZKFactory *masterHandle = nullptr;
    PlaySink masterSink;
    MasterRequest mr;
    mr.statusReceiver = &masterSink;
    mr.userValue = 1;
    PlayContext *master = QZKAdapterCreatePlayInstance(0, &masterHandle, &mr, 1);
    QVERIFY(master);
    Playback a, b;
    // Both channels take their clock from the master instance, so neither shows a picture until
    // the master is started.
    QVERIFY(a.start(m_login->handle, 0, kDayTen, kDayTen.addSecs(600), ZKPLAY_FLAG_JOIN_MASTER, master->instance));
    QVERIFY(b.start(m_login->handle, 2, kDayTen, kDayTen.addSecs(600), ZKPLAY_FLAG_JOIN_MASTER, master->instance));
    QTest::qWait(500);
    QVERIFY(a.sink.frames.isEmpty() && b.sink.frames.isEmpty()); // the master has not started
    QCOMPARE(QZKAdapterStartPlay(masterHandle, master, 0), 0);
    QVERIFY(QTest::qWaitFor([&] { return a.sink.frames.size() >= 10 && b.sink.frames.size() >= 10; }, kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return a.played() >= usOf(kDayTen.addSecs(2)); }, kEventWaitMs));
    // One clock for both: a channel held up by a busy machine (its thread, or its data from the
    // device) shows its late pictures at once and so comes back to the other.
    qint64 apart = 0;
    // apart is assigned inside the condition so that a failure prints the last difference
    // measured. The limit of 200,000 microseconds is five pictures at 40 ms.
    QVERIFY2(QTest::qWaitFor([&] { return qAbs(apart = a.played() - b.played()) <= 200000; }, kEventWaitMs),
             qPrintable(QString::number(apart)));
    // The joined channels are stopped before the master whose instance they were started with, and
    // their contexts are cleared so that the destructors do nothing.
    QZKAdapterStopRecordPlay(a.handle, a.context, 0);
    QZKAdapterStopRecordPlay(b.handle, b.context, 0);
    a.context = b.context = nullptr;
    QZKAdapterStopPlay(masterHandle, master, 0);
    QCOMPARE(QZKAdapterDestroyPlayInstance(&masterHandle, master, 1), 0);
}

void TestMediaRecord::playbackReportsTheEnd()
{
    Playback p;
    QVERIFY(p.start(m_login->handle, 0, kDayTen, kDayTen.addSecs(2), ZKPLAY_FLAG_START_AT_ONCE));
    QVERIFY(QTest::qWaitFor([&] { return p.sink.messages.contains(ZKPLAY_MSG_END); }, kEventWaitMs));
    // Two seconds at 40 ms are about 50 pictures; 20 allows for some not being shown on a busy
    // machine.
    QVERIFY(p.sink.frames.size() >= 20);
    QVERIFY(!p.sink.messages.contains(ZKPLAY_MSG_NEED_DATA)); // asked of the device, not posted
}

void TestMediaRecord::playbackOfMissingChannelLeavesNothing()
{
    Playback p;
    QVERIFY(!p.start(m_login->handle, 40, kDayTen, kDayTen.addSecs(60), ZKPLAY_FLAG_START_AT_ONCE));
    // The end lies a minute before the start. The same object can be used again because the failed
    // start left its context null.
    QVERIFY(!p.start(m_login->handle, 0, kDayTen, kDayTen.addSecs(-60), ZKPLAY_FLAG_START_AT_ONCE));
}

namespace {

// Builds the request form of a search result: its own length, 28, at offset 0, start at 4, end at
// 12 and type 1 at 20. The size at offset 24 stays zero.
QByteArray fileEntry(const QDateTime &from, const QDateTime &to)
{
    QByteArray e(28, '\0');
    auto *p = reinterpret_cast<uint8_t *>(e.data());
    orvadex::proto::putU32(p, 28);
    putRecordTime(p + 4, from);
    putRecordTime(p + 12, to);
    orvadex::proto::putU32(p + 20, 1);
    return e;
}

ZKNetDownloadTarget target(const QString &path)
{
    ZKNetDownloadTarget t{};
    const QByteArray b = path.toUtf8();
    // The struct was zeroed above, so a shorter path is already ended by a zero byte. Anything
    // past 259 bytes is cut off.
    std::memcpy(t.path, b.constData(), size_t(qMin<qsizetype>(b.size(), 259)));
    t.format = 1;
    return t;
}

struct DownloadSink : public QObject
{
    // Each element holds the code, the percentage and the index of the piece, in the order of
    // arrival.
    QList<std::tuple<int, qintptr, int>> seen;
    // True for success and failure alike, so that a wait ends early in both cases; callers must
    // then check which of the two came.
    bool finished() const
    {
        for (const auto &e : seen)
            if (std::get<0>(e) == ZKNET_DOWNLOAD_DONE || std::get<0>(e) == ZKNET_DOWNLOAD_FAILED)
                return true;
        return false;
    }

protected:
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) == ZKEvent::DownloadProgress) {
            auto *e = static_cast<QFileEvent *>(event);
            seen << std::make_tuple(e->code(), e->second(), e->extra());
        }
    }
};

// Range of times a record file holds, by the play library's file player.
qint64 fileDurationUs(const QString &path)
{
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    uint64_t start = 0, end = 0;
    // Stays -1 if the file cannot be opened or has no time range, which no duration check accepts.
    // The instance is closed and destroyed on those paths too.
    qint64 result = -1;
    if (ZKPlayOpenPlayFile(instance, path.toUtf8().constData()) == ZKPLAY_OK
        && ZKPlayGetPlayFileTimeRange(instance, &start, &end) == ZKPLAY_OK)
        result = qint64(end - start);
    ZKPlayClosePlayFile(instance);
    ZKPlayDestroyPlayInstance(instance);
    return result;
}

} // namespace

// Bytes per second of channel 0's recording, from the sizes record search gives.
static quint32 bytesPerSecond(QZKFactory *handle)
{
    RecordSink page;
    const QDate day(2026, 3, 14);
    // A search over five minutes still returns the full 10:00 to 10:20 recording with its full
    // size, hence the division by 20 minutes and not by five.
    const auto request = recordQuery(101, 0, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(10, 5)), -1, &page, 1);
    // 0 stands for a failed or empty search, so callers that depend on the rate check for it.
    if (QZKAdapterQueryRecordEx(handle, &request, 0) != 0 || page.events.isEmpty())
        return 0;
    return (readEntry(page.events.first().payload).size - 16) / (20 * 60);
}

void TestMediaRecord::downloadByTimeMatchesTheRecord()
{
    const quint32 perSecond = bytesPerSecond(m_login->handle);
    QVERIFY(perSecond > 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("span.rf"));
    // The request holds plain pointers to the entry and the target, so both are locals that
    // outlive the download.
    const QByteArray entry = fileEntry(kDayTen, kDayTen.addSecs(10));
    const ZKNetDownloadTarget t = target(path);
    DownloadSink sink;
    DownloadRequestEx r;
    r.channel = 0;
    r.entries = reinterpret_cast<const uint8_t *>(entry.constData());
    r.targets = &t;
    r.count = 1;
    r.flag = 1;
    r.userValue = 0x99;
    r.receiver = &sink;
    DownloadContext *download = QZKAdapterStartDownloadRecordEx(m_login->handle, &r);
    QVERIFY(download);
    QVERIFY(QTest::qWaitFor([&] { return sink.finished(); }, kEventWaitMs));
    QCOMPARE(std::get<0>(sink.seen.last()), int(ZKNET_DOWNLOAD_DONE));
    // Starting at -1 lets a first report of 0 percent pass, and makes the final comparison with
    // 100 fail if no progress was reported at all.
    int last = -1;
    for (const auto &[code, percent, piece] : std::as_const(sink.seen)) {
        if (code != ZKNET_DOWNLOAD_PROGRESS)
            continue;
        QVERIFY(percent >= last);
        QCOMPARE(piece, 0);
        last = int(percent);
    }
    QCOMPARE(last, 100);
    QCOMPARE(QFileInfo(path).size(), qint64(16) + 10 * qint64(perSecond));
    // The file player reads it, and it spans the ten seconds asked for (less one frame).
    const qint64 duration = fileDurationUs(path);
    // The range runs from the first picture's time to the last one's: 250 pictures at 40 ms span
    // 249 steps, or 9.96 seconds.
    QVERIFY2(duration >= 9'900'000 && duration <= 10'000'000, qPrintable(QString::number(duration)));
    QZKAdapterStopDownloadRecord(m_login->handle, download);
}

void TestMediaRecord::downloadByFilesWritesEachPiece()
{
    const quint32 perSecond = bytesPerSecond(m_login->handle);
    QTemporaryDir dir;
    // The entries lie back to back, 28 bytes each, and the n-th one is written to the n-th target.
    // The second piece runs from 11:00:00 to 11:00:03.
    const QByteArray entries = fileEntry(kDayTen, kDayTen.addSecs(2)) + fileEntry(kDayTen.addSecs(3600), kDayTen.addSecs(3603));
    const ZKNetDownloadTarget targets[2] = {target(dir.filePath("a.rf")), target(dir.filePath("b.rf"))};
    DownloadSink sink;
    DownloadRequestEx r;
    r.entries = reinterpret_cast<const uint8_t *>(entries.constData());
    r.targets = targets;
    r.count = 2;
    r.userValue = 1;
    r.receiver = &sink;
    DownloadContext *download = QZKAdapterStartDownloadRecordEx(m_login->handle, &r);
    QVERIFY(download);
    QVERIFY(QTest::qWaitFor([&] { return sink.finished(); }, kEventWaitMs));
    QCOMPARE(std::get<0>(sink.seen.last()), int(ZKNET_DOWNLOAD_DONE));
    int done = 0;
    bool secondPiece = false;
    for (const auto &[code, percent, piece] : std::as_const(sink.seen)) {
        // Counts the done messages: the request as a whole gets one, not each piece.
        done += code == ZKNET_DOWNLOAD_DONE;
        secondPiece |= code == ZKNET_DOWNLOAD_PROGRESS && piece == 1;
    }
    QCOMPARE(done, 1);
    QVERIFY(secondPiece);
    // Each file has a 16-byte header of its own, followed by two and three seconds of data.
    QCOMPARE(QFileInfo(dir.filePath("a.rf")).size(), qint64(16) + 2 * qint64(perSecond));
    QCOMPARE(QFileInfo(dir.filePath("b.rf")).size(), qint64(16) + 3 * qint64(perSecond));
    QZKAdapterStopDownloadRecord(m_login->handle, download);
}

void TestMediaRecord::downloadToUnwritableFolderFails()
{
    const QByteArray entry = fileEntry(kDayTen, kDayTen.addSecs(2));
    const ZKNetDownloadTarget t = target(QStringLiteral("/nonexistent-folder/x/y.rf"));
    DownloadSink sink;
    DownloadRequestEx r;
    r.entries = reinterpret_cast<const uint8_t *>(entry.constData());
    r.targets = &t;
    r.count = 1;
    r.receiver = &sink;
    // A target that cannot be created shows at once as a null result, so there is no download to
    // stop.
    QVERIFY(!QZKAdapterStartDownloadRecordEx(m_login->handle, &r));
    r.count = 0;
    QVERIFY(!QZKAdapterStartDownloadRecordEx(m_login->handle, &r));
}

void TestMediaRecord::stoppedDownloadIsQuiet()
{
    QTemporaryDir dir;
    // Twenty minutes of recording, long enough that the download should still be running when it
    // is stopped.
    const QByteArray entry = fileEntry(kDayTen, kDayTen.addSecs(20 * 60));
    const ZKNetDownloadTarget t = target(dir.filePath("long.rf"));
    DownloadSink sink;
    DownloadRequestEx r;
    r.entries = reinterpret_cast<const uint8_t *>(entry.constData());
    r.targets = &t;
    r.count = 1;
    r.receiver = &sink;
    DownloadContext *download = QZKAdapterStartDownloadRecordEx(m_login->handle, &r);
    QVERIFY(download);
    QVERIFY(QTest::qWaitFor([&] { return !sink.seen.isEmpty(); }, kEventWaitMs));
    QZKAdapterStopDownloadRecord(m_login->handle, download);
    // Delivers what was posted before the stop returned, so that the count below is final.
    QCoreApplication::sendPostedEvents();
    const int seen = sink.seen.size();
    QTest::qWait(300);
    QCOMPARE(sink.seen.size(), seen);
    // A stop by the caller is reported neither as done nor as failed.
    QVERIFY(!sink.finished());
    // The connection still serves requests after the stopped stream.
    QVERIFY(bytesPerSecond(m_login->handle) > 0);
}

// The playback tests create a QWidget, which needs the QApplication this macro sets up when Qt
// Widgets is in use. The moc file is included below because the Q_OBJECT class is declared in a
// source file.
QTEST_MAIN(TestMediaRecord)
#include "tst_mediarecord.moc"
