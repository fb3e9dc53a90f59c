// Alarm records: what they say about each alarm, the alarm log entry each one writes, the row the
// alarm table shows, and the sequence numbers.
#include "alarmtestsupport.h"

#include "common/uitexttable.h"
#include "device/session/zkalarmrecord.h"

#include <QStandardItem>

namespace {
// Alarm log entries handed to the log writer while the spy lives: (log type, channel ID, group
// device ID).
class LogSpy
{
public:
    // The spy records only signals emitted after it is built, so a test must create it before the
    // alarms whose entries it wants to see.
    LogSpy() : m_spy(ZKLog::instance(), &ZKLog::writeLog) {}
    // Converts the captured signals into plain tuples in the order they were emitted, so a test
    // can compare the whole list at once. The spy holds pointers, not copies, so the log records
    // must still exist when this is called.
    QList<std::tuple<int, qint64, qint64>> alarms() const
    {
        QList<std::tuple<int, qint64, qint64>> out;
        for (const QList<QVariant> &args : m_spy) {
            // The signal carries the base type ZKLogStruct. For an entry that is not a ZKAlarmLog
            // the cast gives null and the entry is skipped, so other kinds of log do not disturb
            // the counts.
            auto *record = qobject_cast<ZKAlarmLog *>(args.at(0).value<ZKLogStruct *>());
            if (record)
                out.append({record->logType, record->groupChannelId, record->groupDeviceId});
        }
        return out;
    }

private:
    QSignalSpy m_spy;
};
} // namespace

// Building a Model_Alarm is the action under test: the constructor reads the block, takes a
// sequence number and writes the log entry. Qt Test runs init() and cleanup() around each test,
// and around each row of a data-driven one, so no row sees the disk state remembered for an
// earlier row's device.
class TestAlarmRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void channelAlarmTexts_data();
    void channelAlarmTexts();
    void motionStartAndEndEachWriteALogEntry();
    void unknownChannelIsNotValidAndTakesNoNumber();
    void shortBlockIsRefusedWithoutACrash();
    void diskStates_data();
    void diskStates();
    void diskStateIsLoggedWhenItChanges_data();
    void diskStateIsLoggedWhenItChanges();
    void diskStateIsForgottenWhenTheDeviceGoes();
    void diskAlarmNeedsChannelZero();
    void rowShowsTheRecordAndItsFiles();
    void sequenceCountsUpAndRestarts();
    void timeIsThePcsArrivalTime();

private:
    std::unique_ptr<AlarmFixture> m_f;
};

void TestAlarmRecord::initTestCase()
{
    loadEnglishTexts();
    // LogSpy reads the signal's argument back from a QVariant as ZKLogStruct *, so the type is
    // registered before the first spy is built.
    qRegisterMetaType<ZKLogStruct *>();
}

void TestAlarmRecord::init()
{
    m_f = std::make_unique<AlarmFixture>();
    // The tests use channels 0 to 3 of this device and count on channel 9 not existing.
    m_f->addDevice(QStringLiteral("Door"), 4);
    // The counter is static and outlives the fixture. Without this reset, checks such as
    // sequence() == 1 would depend on which tests ran before.
    Model_Alarm::resetSequence();
}

void TestAlarmRecord::cleanup()
{
    // Destroys the old fixture before init() builds the next one. Assigning over it in init()
    // alone would have both alive for a moment.
    m_f.reset();
}

void TestAlarmRecord::channelAlarmTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("resultState");
    QTest::addColumn<int>("description"); // UI text, -1 for none
    QTest::addColumn<int>("typeText");
    QTest::newRow("motion on") << 0 << 1 << 1 << 324 << 330;
    QTest::newRow("motion off") << 0 << 0 << 0 << 325 << 330;
    QTest::newRow("alarm input on") << 1 << 1 << 1 << 326 << 331;
    QTest::newRow("alarm input off") << 1 << 0 << 0 << 327 << 331;
    // Video loss uses text 328 both as its type name and as its "on" description, so only the
    // "off" row tells the two apart.
    QTest::newRow("video loss on") << 2 << 1 << 1 << 328 << 328;
    QTest::newRow("video loss off") << 2 << 0 << 0 << 329 << 328;
    // A state other than 0 or 1 still gives a valid record: state 5 is reported as 0, with an
    // empty description but the normal type text.
    QTest::newRow("odd state") << 0 << 5 << 0 << -1 << 330;
}

void TestAlarmRecord::channelAlarmTexts()
{
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(int, resultState);
    QFETCH(int, description);
    QFETCH(int, typeText);
    Model_Alarm alarm(m_f->groupDevice(), channelBlock(2, state), type);
    QVERIFY(alarm.isValid());
    QCOMPARE(alarm.state(), resultState);
    QCOMPARE(alarm.description(), description < 0 ? QString() : uiText(description));
    QCOMPARE(alarm.alarmTypeText(), uiText(typeText));
    QCOMPARE(alarm.channelName(), m_f->channel(2)->Name);
    QCOMPARE(alarm.channel(), m_f->channel(2));
    QCOMPARE(alarm.groupName(), QStringLiteral("Lobby"));
    QCOMPARE(alarm.deviceName(), m_f->groupDevice()->Name);
    QCOMPARE(alarm.type(), type);
    QCOMPARE(alarm.typeColumnText(), uiText(typeText));
}

void TestAlarmRecord::motionStartAndEndEachWriteALogEntry()
{
    LogSpy spy;
    Model_Alarm on(m_f->groupDevice(), channelBlock(2, 1), 0);
    Model_Alarm off(m_f->groupDevice(), channelBlock(2, 0), 0);
    Model_Alarm input(m_f->groupDevice(), channelBlock(1, 1), 1);
    Model_Alarm loss(m_f->groupDevice(), channelBlock(3, 1), 2);
    const qint64 ch2 = m_f->channel(2)->ID;
    // Entries are expected in construction order. Start and end of motion share log type 4, so the
    // entry's type does not tell them apart; alarm input gives 12 and video loss gives 3.
    const QList<std::tuple<int, qint64, qint64>> expected{
        {4, ch2, m_f->groupDevice()->ID},
        {4, ch2, m_f->groupDevice()->ID},
        {12, m_f->channel(1)->ID, m_f->groupDevice()->ID},
        {3, m_f->channel(3)->ID, m_f->groupDevice()->ID}};
    QCOMPARE(spy.alarms(), expected);
}

void TestAlarmRecord::unknownChannelIsNotValidAndTakesNoNumber()
{
    LogSpy spy;
    Model_Alarm first(m_f->groupDevice(), channelBlock(0, 1), 0);
    QCOMPARE(first.sequence(), 1);
    Model_Alarm missing(m_f->groupDevice(), channelBlock(9, 1), 0);
    QVERIFY(!missing.isValid());
    // The refused record must not use up a number: the first alarm has 1, channel 9 leaves the
    // counter there, and the next valid alarm gets 2 with no gap.
    QCOMPARE(Model_Alarm::lastSequence(), 1);
    Model_Alarm next(m_f->groupDevice(), channelBlock(1, 1), 0);
    QCOMPARE(next.sequence(), 2);
    QCOMPARE(spy.alarms().size(), 2); // nothing logged for the channel that does not exist
}

void TestAlarmRecord::shortBlockIsRefusedWithoutACrash()
{
    LogSpy spy;
    // Three ways to be refused: a block too short for a channel alarm, an empty block for a disk
    // alarm, and a good block without a group device. Each must leave the counter at 0 and the log
    // empty.
    Model_Alarm tiny(m_f->groupDevice(), QByteArray(5, '\0'), 0);
    QVERIFY(!tiny.isValid());
    Model_Alarm empty(m_f->groupDevice(), QByteArray(), 3);
    QVERIFY(!empty.isValid());
    Model_Alarm orphan(nullptr, channelBlock(0, 1), 1);
    QVERIFY(!orphan.isValid());
    QCOMPARE(Model_Alarm::lastSequence(), 0);
    QVERIFY(spy.alarms().isEmpty());
}

void TestAlarmRecord::diskStates_data()
{
    QTest::addColumn<int>("disk");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("logType"); // -1: no entry
    // Every state but "OK" is a disk fault that the alarm log keeps; the states without an entry
    // of their own are logged as a disk error (6), as "BAD" is.
    QTest::newRow("0 error") << 0 << "HDD ERROR" << 6;
    QTest::newRow("1 ok") << 1 << "OK" << -1;
    QTest::newRow("2 unformatted") << 2 << "HDD UNFORMAT" << 5;
    QTest::newRow("3 error") << 3 << "ERROR" << 6;
    QTest::newRow("4 full") << 4 << "FULL" << 2;
    QTest::newRow("5 bad") << 5 << "BAD" << 6;
    QTest::newRow("6 unknown") << 6 << "Error!" << 6;
    QTest::newRow("7 unknown") << 7 << "Error!" << 6;
    QTest::newRow("255 unknown") << 255 << "Error!" << 6;
}

void TestAlarmRecord::diskStates()
{
    QFETCH(int, disk);
    QFETCH(QString, description);
    QFETCH(int, logType);
    LogSpy spy;
    Model_Alarm alarm(m_f->groupDevice(), diskBlock(disk), 3);
    QVERIFY(alarm.isValid());
    QCOMPARE(alarm.description(), description);
    // A disk record reports state 1 for every disk state, "OK" included; only the description
    // tells them apart.
    QCOMPARE(alarm.state(), 1);
    // The record borrows the name of channel 0, although its log entry carries channel ID 0,
    // meaning none.
    QCOMPARE(alarm.channelName(), m_f->channel(0)->Name);
    QCOMPARE(alarm.alarmTypeText(), QStringLiteral("HDD Error"));
    // For disk alarms the column text differs from the type text by the exclamation mark; for
    // channel alarms the two are equal.
    QCOMPARE(alarm.typeColumnText(), QStringLiteral("HDD Error!"));
    if (logType < 0) {
        QVERIFY(spy.alarms().isEmpty());
    } else {
        // A disk entry names the group device, no channel.
        const QList<std::tuple<int, qint64, qint64>> expected{{logType, 0, m_f->groupDevice()->ID}};
        QCOMPARE(spy.alarms(), expected);
    }
}

void TestAlarmRecord::diskStateIsLoggedWhenItChanges_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QList<int>>("logged"); // the log type each report writes, -1: none
    // The change from 0 to 3 is logged although both map to log type 6, so the comparison is on
    // the disk state, not on the log type. The OK report writes nothing but is remembered, so the
    // final 0 counts as a change.
    QTest::newRow("error repeated, another error, ok, error again")
        << QList<int>{0, 0, 3, 3, 1, 0} << QList<int>{6, -1, 6, -1, -1, 6};
    QTest::newRow("full repeated, then unformatted") << QList<int>{4, 4, 2, 2} << QList<int>{2, -1, 5, -1};
    QTest::newRow("ok from the start") << QList<int>{1, 1, 5} << QList<int>{-1, -1, 6};
}

// A recorder repeats its disk state in every report: each report is listed, and the alarm log
// gets a row when the state changes.
void TestAlarmRecord::diskStateIsLoggedWhenItChanges()
{
    QFETCH(QList<int>, reports);
    QFETCH(QList<int>, logged);
    const qint64 device = m_f->groupDevice()->ID;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        // A new spy for each report, so the comparison covers that report's entry alone. The alarm
        // also dies with each pass, so the remembered state cannot live in the record itself.
        LogSpy spy;
        Model_Alarm alarm(m_f->groupDevice(), diskBlock(reports.at(i)), 3);
        QVERIFY(alarm.isValid());
        QCOMPARE(alarm.description(), Model_Alarm::hddStateText(reports.at(i)));
        QList<std::tuple<int, qint64, qint64>> expected;
        if (logged.at(i) >= 0)
            expected.append({logged.at(i), 0, device});
        QVERIFY2(spy.alarms() == expected, qPrintable(QStringLiteral("report %1").arg(i)));
    }
    // Repeated reports that write no log entry still take a sequence number.
    QCOMPARE(Model_Alarm::lastSequence(), qint64(reports.size()));
}

// Once the device is offline or logged out its disk may be anything when it returns: the first
// report after that is logged again, whatever state it repeats.
void TestAlarmRecord::diskStateIsForgottenWhenTheDeviceGoes()
{
    ZKDevice *device = m_f->devices.first();
    ZKGroupDevice *groupDevice = m_f->groupDevice();
    // Sends disk state 3 and returns how many alarm log entries that one report wrote: 1 if the
    // state counted as new, 0 if it was remembered.
    auto report = [&] {
        LogSpy spy;
        Model_Alarm alarm(groupDevice, diskBlock(3), 3);
        return spy.alarms().size();
    };
    device->setStatus(ZKDevice::Online);
    groupDevice->applyDeviceStatus();
    QCOMPARE(report(), 1);
    groupDevice->applyDeviceStatus(); // still online: the state stays
    QCOMPARE(report(), 0);
    // Either status must clear the remembered state. After the return to Online the same state 3
    // is logged once, then remembered again, which gives 1 and then 0.
    for (int status : {int(ZKDevice::NotConnected), int(ZKDevice::Offline)}) {
        device->setStatus(status);
        groupDevice->applyDeviceStatus();
        device->setStatus(ZKDevice::Online);
        groupDevice->applyDeviceStatus();
        QCOMPARE(report(), 1);
        QCOMPARE(report(), 0);
    }
}

void TestAlarmRecord::diskAlarmNeedsChannelZero()
{
    // A disk alarm takes its channel from channel 0, so with that channel removed the record is
    // refused and takes no number, even though the group device still exists.
    m_f->model->deleteItem(m_f->model->indexOfChannel(m_f->channel(0)));
    QVERIFY(!m_f->channel(0));
    Model_Alarm alarm(m_f->groupDevice(), diskBlock(4), 3);
    QVERIFY(!alarm.isValid());
    QCOMPARE(Model_Alarm::lastSequence(), 0);
}

void TestAlarmRecord::rowShowsTheRecordAndItsFiles()
{
    Model_Alarm alarm(m_f->groupDevice(), channelBlock(1, 1), 1);
    QList<QStandardItem *> row = alarm.toRow();
    QCOMPARE(row.size(), 8);
    // The first cell stores the address of the record, not a copy, so the alarm must outlive any
    // use of the row's data.
    QCOMPARE(row[0]->data(Model_Alarm::kRecordRole).value<Model_Alarm *>(), &alarm);
    QCOMPARE(Model_Alarm::kRecordRole, Qt::UserRole + 1);
    QCOMPARE(row[0]->text(), alarm.time().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    QCOMPARE(row[1]->text(), QStringLiteral("Lobby"));
    QCOMPARE(row[2]->text(), alarm.deviceName());
    QCOMPARE(row[3]->text(), m_f->channel(1)->Name);
    QCOMPARE(row[4]->text(), uiText(331));
    QCOMPARE(row[5]->text(), uiText(326));
    // With no capture or recording path set, the two file columns show fixed texts in the default
    // colour.
    QCOMPARE(row[6]->text(), uiText(333));
    QCOMPARE(row[7]->text(), uiText(334));
    QCOMPARE(row[6]->foreground().color(), QStandardItem().foreground().color());
    // toRow() hands over newly made items that no model has taken, so the caller deletes them.
    qDeleteAll(row);

    alarm.setCapturePath(QStringLiteral("/data/pictures/20260101/door_02.jpg"));
    alarm.setRecordPath(QStringLiteral("/data/video/20260101/door_02.rf"));
    // The row is built again to pick up the paths. The cells then show only the file name, without
    // the directory, and turn blue.
    row = alarm.toRow();
    QCOMPARE(row[6]->text(), QStringLiteral("door_02.jpg"));
    QCOMPARE(row[7]->text(), QStringLiteral("door_02.rf"));
    QCOMPARE(row[6]->foreground().color(), QColor(Qt::blue));
    QCOMPARE(row[7]->foreground().color(), QColor(Qt::blue));
    qDeleteAll(row);
}

void TestAlarmRecord::sequenceCountsUpAndRestarts()
{
    {
        Model_Alarm a(m_f->groupDevice(), channelBlock(0, 1), 0);
        Model_Alarm b(m_f->groupDevice(), channelBlock(0, 0), 0);
        QCOMPARE(a.sequence(), 1);
        QCOMPARE(b.sequence(), 2);
    }
    Model_Alarm::resetSequence();
    // An "OK" disk report writes no log entry but is numbered like any other valid record, here
    // from 1 again after the reset.
    Model_Alarm c(m_f->groupDevice(), diskBlock(1), 3);
    QCOMPARE(c.sequence(), 1);
}

void TestAlarmRecord::timeIsThePcsArrivalTime()
{
    // The block carries a device time (far in the past); the record keeps the PC's time.
    QByteArray block = channelBlock(0, 1);
    block[8] = char(0x01);
    block[9] = char(0x07);
    // The lower bound lies one second early, so a record time slightly before the exact moment of
    // this call still passes.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Model_Alarm alarm(m_f->groupDevice(), block, 0);
    QVERIFY(alarm.time() >= before);
    QVERIFY(alarm.time() <= QDateTime::currentDateTime());
}

// The Q_OBJECT class is defined in this .cpp rather than in a header, so the moc output has to be
// included after it.
QTEST_MAIN(TestAlarmRecord)
#include "tst_alarmrecord.moc"
