// The emulator's paced alarms, as the demo fleet raises them: the schedule as a function of the
// device and the time, the demo pace over an hour of the fleet, a session that hears it, how
// the console reads each alarm's start and end, and the disk state the status report gives.
#include "device/sdk/eventsink.h"

#include "demofleet.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkalarmrecord.h"
#include "emulator.h"
#include "protocol/bytes.h"

#include <QtTest/QtTest>
#include <algorithm>
#include <map>
#include "testwait.h"

using orvadex::emu::AlarmPace;
using orvadex::emu::PacedAlarm;
using orvadex::emu::PacedAlarmKind;

namespace {

constexpr int kEventMs = kEventWaitMs; // longest wait for an alarm that must come
constexpr AlarmPace kSecondPace{1000, 100};

// The alarm code a paced kind arrives as.
int codeOf(PacedAlarmKind kind)
{
    switch (kind) {
    case PacedAlarmKind::Motion:
        return 191;
    case PacedAlarmKind::VideoLoss:
        return 189;
    case PacedAlarmKind::AlarmInput:
        return 192;
    case PacedAlarmKind::Disk:
        return 213;
    }
    return 0;
}

// What the console shows of an alarm message: the disk state's text (its first byte), or for a
// channel alarm "on" or "off" by the word at 4 (its state, or in the mask form the mask of
// channels on).
QString consoleReading(int code, const QByteArray &payload)
{
    if (code == 213)
        return payload.isEmpty() ? QString() : Model_Alarm::hddStateText(quint8(payload.at(0)));
    if (payload.size() < 8)
        return QString();
    return orvadex::proto::getU32(reinterpret_cast<const uint8_t *>(payload.constData()) + 4) != 0 ? QStringLiteral("on")
                                                                                                  : QStringLiteral("off");
}

// A session logged in to the device on port, its events going to sink; null when it did not log
// in. The caller stops it.
QZKFactory *loggedInSession(uint16_t port, EventSink *sink)
{
    ZKLoginParam block;
    block.address = "127.0.0.1";
    block.port = port;
    block.user = "admin";
    block.password = "admin123";
    block.receiver = sink;
    QZKFactory *session = QZKAdapterConnectionStartEx(0, &block);
    if (QTest::qWaitFor([&] { return !sink->ofType(ZKEvent::Connect).isEmpty(); }, kEventMs)
        && sink->ofType(ZKEvent::Connect).first().code == 101)
        return session;
    QZKAdapterConnectionStop(session);
    return nullptr;
}

// Whether an alarm message says "on": a disk in any state but OK, a channel alarm that is on.
bool saysOn(int code, const QByteArray &payload)
{
    const QString reading = consoleReading(code, payload);
    return code == 213 ? !reading.isEmpty() && reading != QStringLiteral("OK") : reading == QStringLiteral("on");
}

} // namespace

Q_DECLARE_METATYPE(PacedAlarmKind)

class TestEmulatorAlarmPace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QZKAdapterInit(0, 1), 0); }
    void cleanupTestCase() { QZKAdapterRelease(); }
    void nextAlarmFollowsThePace_data();
    void nextAlarmFollowsThePace();
    void demoFleetAlarmsAtAnOperatorsPace();
    void pacedDeviceSendsOneAlarmAtATime();
    void pacedAlarmStartsAndEndsAsTheConsoleReadsThem_data();
    void pacedAlarmStartsAndEndsAsTheConsoleReadsThem();
    void statusReportShowsNoDiskFault();
};

void TestEmulatorAlarmPace::nextAlarmFollowsThePace_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<bool>("onOnly");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<bool>("on");
    QTest::addColumn<PacedAlarmKind>("kind");
    // Four devices, one alarm a second each, on for 100 ms: device i starts at i * 250 ms.
    QTest::newRow("first device, first alarm") << 0 << qint64(-1) << false << qint64(0) << true << PacedAlarmKind::Motion;
    QTest::newRow("first device, its end") << 0 << qint64(0) << false << qint64(100) << false << PacedAlarmKind::Motion;
    QTest::newRow("first device, next kind") << 0 << qint64(100) << false << qint64(1000) << true << PacedAlarmKind::VideoLoss;
    QTest::newRow("second device starts later") << 1 << qint64(0) << false << qint64(250) << true << PacedAlarmKind::VideoLoss;
    QTest::newRow("last device, fifth round") << 3 << qint64(5000) << false << qint64(5750) << true << PacedAlarmKind::Motion;
    QTest::newRow("last device, mid alarm") << 3 << qint64(4800) << false << qint64(4850) << false << PacedAlarmKind::Disk;
    // A session that logs in while an alarm is on waits for the next one.
    QTest::newRow("login mid alarm") << 0 << qint64(50) << true << qint64(1000) << true << PacedAlarmKind::VideoLoss;
    QTest::newRow("login between alarms") << 2 << qint64(600) << true << qint64(1500) << true << PacedAlarmKind::Disk;
    QTest::newRow("after many rounds") << 1 << qint64(3600 * 1000) << false << qint64(3600 * 1000 + 250) << true
                                       << PacedAlarmKind::VideoLoss;
}

void TestEmulatorAlarmPace::nextAlarmFollowsThePace()
{
    QFETCH(int, index);
    QFETCH(qint64, after);
    QFETCH(bool, onOnly);
    QFETCH(qint64, at);
    QFETCH(bool, on);
    QFETCH(PacedAlarmKind, kind);
    const PacedAlarm next = onOnly ? orvadex::emu::nextPacedAlarmOn(kSecondPace, index, 4, after)
                                   : orvadex::emu::nextPacedAlarm(kSecondPace, index, 4, after);
    QCOMPARE(qint64(next.atMs), at);
    QCOMPARE(next.on, on);
    QCOMPARE(next.kind, kind);
}

// An hour of the whole demo fleet, as a newcomer who added every device sees it: one alarm at a
// time, spread evenly, every device now and then with every kind.
void TestEmulatorAlarmPace::demoFleetAlarmsAtAnOperatorsPace()
{
    const AlarmPace &pace = orvadex::emu::kDemoFleetAlarmPace;
    const int devices = int(orvadex::emu::demoFleetSpecs().size());
    constexpr int64_t kHourMs = 3600 * 1000;
    std::multimap<int64_t, std::pair<int, PacedAlarm>> changes; // by time: device and change
    for (int device = 0; device < devices; ++device) {
        QSet<int> kinds;
        int64_t t = 0;
        for (PacedAlarm a = orvadex::emu::nextPacedAlarmOn(pace, device, devices, t); a.atMs <= kHourMs;
             a = orvadex::emu::nextPacedAlarm(pace, device, devices, t)) {
            changes.emplace(a.atMs, std::pair{device, a});
            kinds << int(a.kind);
            t = a.atMs;
        }
        QVERIFY2(kinds.size() == orvadex::emu::kPacedAlarmKinds, qPrintable(QStringLiteral("device %1").arg(device)));
    }
    int onNow = -1; // the device whose alarm is on
    int64_t lastOn = -1;
    int raised = 0;
    QList<int64_t> gaps;
    for (const auto &[at, change] : changes) {
        const auto &[device, alarm] = change;
        if (alarm.on) {
            QVERIFY2(onNow < 0, qPrintable(QStringLiteral("devices %1 and %2 both alarm at %3 ms").arg(onNow).arg(device).arg(at)));
            onNow = device;
            if (lastOn >= 0)
                gaps << at - lastOn;
            lastOn = at;
            ++raised;
        } else if (onNow == device) {
            onNow = -1;
        }
    }
    // One alarm about every half a minute from the fleet, never a burst, never a long silence.
    QVERIFY2(raised >= 60 && raised <= 120, qPrintable(QString::number(raised)));
    QVERIFY(!gaps.isEmpty());
    QVERIFY2(*std::min_element(gaps.begin(), gaps.end()) >= 30 * 1000, qPrintable(QString::number(*std::min_element(gaps.begin(), gaps.end()))));
    QVERIFY2(*std::max_element(gaps.begin(), gaps.end()) <= 60 * 1000, qPrintable(QString::number(*std::max_element(gaps.begin(), gaps.end()))));
}

// A session of a paced device hears one alarm go on and then off, kind after kind, never the
// rounds of every alarm at once.
void TestEmulatorAlarmPace::pacedDeviceSendsOneAlarmAtATime()
{
    orvadex::emu::Options options;
    options.devices = 2;
    options.alarmPace = AlarmPace{1600, 400};
    orvadex::emu::Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    EventSink sink;
    QZKFactory *session = loggedInSession(emu.port(1), &sink);
    QVERIFY(session);
    QTRY_VERIFY_WITH_TIMEOUT(sink.ofType(ZKEvent::DeviceMessage).size() >= 8, kEventMs);
    QZKAdapterConnectionStop(session);
    emu.stop();

    const QList<SeenEvent> messages = sink.ofType(ZKEvent::DeviceMessage);
    const QList<int> turn{codeOf(PacedAlarmKind::Motion), codeOf(PacedAlarmKind::VideoLoss),
                          codeOf(PacedAlarmKind::AlarmInput), codeOf(PacedAlarmKind::Disk)};
    for (int i = 0; i + 1 < messages.size(); i += 2) {
        const SeenEvent &on = messages.at(i);
        const SeenEvent &off = messages.at(i + 1);
        QVERIFY2(saysOn(on.code, on.payload), qPrintable(QStringLiteral("message %1, code %2").arg(i).arg(on.code)));
        QCOMPARE(off.code, on.code);
        QVERIFY2(!saysOn(off.code, off.payload), qPrintable(QStringLiteral("message %1, code %2").arg(i + 1).arg(off.code)));
        if (i > 0) {
            const int previous = turn.indexOf(messages.at(i - 2).code);
            QVERIFY(previous >= 0);
            QCOMPARE(on.code, turn.at((previous + 1) % turn.size()));
        }
    }
}

void TestEmulatorAlarmPace::pacedAlarmStartsAndEndsAsTheConsoleReadsThem_data()
{
    QTest::addColumn<PacedAlarmKind>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("motion") << PacedAlarmKind::Motion << "on" << "off";
    QTest::newRow("video loss") << PacedAlarmKind::VideoLoss << "on" << "off";
    QTest::newRow("alarm input") << PacedAlarmKind::AlarmInput << "on" << "off";
    // The disk alarm is a disk error; its end is the disk back to OK.
    QTest::newRow("disk") << PacedAlarmKind::Disk << "HDD ERROR" << "OK";
}

// A session hears the alarm's start and then its end, as the console's alarm list words them.
void TestEmulatorAlarmPace::pacedAlarmStartsAndEndsAsTheConsoleReadsThem()
{
    QFETCH(PacedAlarmKind, kind);
    QFETCH(QString, start);
    QFETCH(QString, end);
    orvadex::emu::Options options;
    options.devices = 1;
    options.alarmPace = AlarmPace{1600, 400};
    orvadex::emu::Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    EventSink sink;
    QZKFactory *session = loggedInSession(emu.port(0), &sink);
    QVERIFY(session);
    const int code = codeOf(kind);
    auto ofKind = [&] {
        QList<SeenEvent> out;
        for (const SeenEvent &e : sink.ofType(ZKEvent::DeviceMessage))
            if (e.code == code)
                out << e;
        return out;
    };
    // A whole round of the four kinds, and more, on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(ofKind().size() >= 2, 3 * kEventMs);
    QZKAdapterConnectionStop(session);
    emu.stop();

    const QList<SeenEvent> seen = ofKind();
    QCOMPARE(consoleReading(code, seen.at(0).payload), start);
    QCOMPARE(consoleReading(code, seen.at(1).payload), end);
}

// Between disk alarms the status report gives the disk in use as OK: the first channel's live
// cell shows no disk fault.
void TestEmulatorAlarmPace::statusReportShowsNoDiskFault()
{
    orvadex::emu::Options options;
    options.devices = 1;
    options.alarmIntervalMs = 3600 * 1000; // no alarm round meanwhile
    orvadex::emu::Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    EventSink sink;
    QZKFactory *session = loggedInSession(emu.port(0), &sink);
    QVERIFY(session);
    QCOMPARE(QZKAdapterSimpleCmd(session, 610, 890, 0, 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!sink.ofType(ZKEvent::DeviceMessage).isEmpty(), kEventMs);
    QZKAdapterConnectionStop(session);
    emu.stop();

    const SeenEvent report = sink.ofType(ZKEvent::DeviceMessage).first();
    QCOMPARE(report.code, 610);
    const QList<ZKCellMarker> markers = DevMsgDistributor::cellMarkers(report.payload, int(report.payload.size()), 0, 0);
    QVERIFY(markers.contains((ZKCellMarker{213, 0, 1, false})));
    QVERIFY(!markers.contains((ZKCellMarker{213, 0, 1, true})));
}

QTEST_GUILESS_MAIN(TestEmulatorAlarmPace)
#include "tst_emulatoralarmpace.moc"
