// End to end against the device emulator: a motion alarm of a logged-in, subscribed device goes
// through its session and the device message distributor into the alarm list, and becomes a row,
// an alarm log entry in the database and a local recording file on the PC.
#include "alarmtestsupport.h"
#include "testwait.h"

#include "common/appconfig.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkalarmrecord.h"
#include "emulator.h"
#include "log/zkloguser.h"
#include "log/zklogwriter.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>

using orvadex::emu::Emulator;


class TestAlarmEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void motionAlarmGivesARowALogEntryAndARecording();
};

void TestAlarmEmulator::initTestCase()
{
    loadEnglishTexts();
    AppConfig::instance();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // The device's session takes it at its login. The recording's main stream is made by the
    // emulator when it is first asked for, answering nothing meanwhile: on a loaded machine
    // longer than the usual time-out, and the alarm would record nothing.
    ZKNetSetTimeout(kEventWaitMs);
    ZKLogWriter::startThread();
}

void TestAlarmEmulator::cleanupTestCase()
{
    ZKLogWriter::stopThread();
    QZKAdapterRelease();
}

void TestAlarmEmulator::motionAlarmGivesARowALogEntryAndARecording()
{
    orvadex::emu::Options options;
    options.devices = 1;
    options.alarmIntervalMs = 3600 * 1000; // only the alarm this test pushes
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));

    AlarmFixture f;
    DevMsgDistributor distributor; // installs its hooks above the fixture's
    {
        ZKDatabase db;
        QVERIFY(db.exec(QStringLiteral("INSERT OR IGNORE INTO TUser(ID, Name, Type) VALUES (1, 'admin', 0)"), {}, "test"));
    }
    setLogUserSource([] { return LogUser{1, true}; });

    auto *device = new ZKDevice;
    device->Name = QStringLiteral("Gate");
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = emu.port(0);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = unsigned(emu.spec(0).channels);
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(emu.spec(0).analogChannels));
    {
        ZKDeviceTable table;
        QCOMPARE(table.addDevice(device), 0);
    }
    f.hooks->devices.insert(device->ID, device);
    f.devices.append(device);
    ZKGroup *group = f.model->addGroup(QStringLiteral("Yard"));
    QVERIFY(group);
    QCOMPARE(f.model->addDeviceToGroup(device, f.model->indexOfGroup(group)), 1);
    ZKGroupChannel *channel = f.channel(1);
    QVERIFY(channel);
    group->devices().first()->setActive(true); // the alarm subscription of the group device

    // Motion on channel 2 records for one "minute" of three seconds.
    Model_Alarms::setMinuteMs(3000);
    Model_Alarms alarms;
    ZKAlarmConfigStrategy *strategy = ZKAlarmConfigModelMng::instance()->addStrategy(QStringLiteral("Yard"));
    QVERIFY(strategy);
    ZKAlarmConfig *motion = ZKAlarmConfigModelMng::instance()->configsOfStrategyAt(0).at(0);
    motion->TriggerRecord = true;
    motion->TriggerRecordTime = 1;
    QVERIFY(ZKAlarmConfigModelMng::instance()->updateConfig(motion));
    f.model->setCurrentAlarmStrategy(strategy->ID);
    QVERIFY(f.model->setData(f.model->indexOfChannel(channel), 2, ZKGroupsModel::AlarmConfigRole));

    device->login();
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kEventWaitMs);

    f.hooks->toasts.clear();
    emu.pushMessage(0, 191, channelBlock(1, 1));
    QTRY_COMPARE_WITH_TIMEOUT(alarms.alarms().size(), 1, kEventWaitMs); // after the distributor's drain

    // The row.
    Model_Alarm *alarm = alarms.alarms().first();
    QCOMPARE(alarms.rows()->rowCount(), 1);
    QCOMPARE(alarms.rows()->item(0, 1)->text(), QStringLiteral("Yard"));
    QCOMPARE(alarms.rows()->item(0, 3)->text(), channel->Name);
    QCOMPARE(alarms.rows()->item(0, 4)->text(), uiText(330));
    QCOMPARE(alarms.rows()->item(0, 5)->text(), uiText(324));
    const QString file = alarm->recordPath();
    QVERIFY2(!file.isEmpty(), qPrintable(f.hooks->toasts.join(QLatin1Char('|'))));
    QCOMPARE(alarms.rows()->item(0, 7)->text(), QFileInfo(file).fileName());

    // The alarm log entry, stored by the log writer.
    QTRY_COMPARE_WITH_TIMEOUT(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TAlarmLog WHERE LogType = 4 AND "
                                                       "GroupChannelID = ?"),
                                        {channel->ID})
                                  .toInt(),
                              1, kEventWaitMs);

    // The recording ends by itself a "minute" later and leaves a file with pictures in it.
    QTRY_VERIFY_WITH_TIMEOUT(!alarms.actionOf(channel)->recordTimer, kEventWaitMs);
    QVERIFY2(f.hooks->toasts.isEmpty(), qPrintable(f.hooks->toasts.join(QLatin1Char('|'))));
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(QFileInfo(file).size() > 1000);
    QVERIFY(file.startsWith(AppConfig::instance()->videoPath.value()));

    alarms.stopAllAlarmActions();
    device->logout(0);
    Model_Alarms::setMinuteMs(60000);
    setLogUserSource({});
    emu.stop();
}

QTEST_MAIN(TestAlarmEmulator)
#include "tst_alarmemulator.moc"
