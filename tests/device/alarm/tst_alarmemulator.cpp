// End to end against the device emulator: a motion alarm of a logged-in device becomes a row of
// the alarm list, an alarm log entry in the database and a local recording file on the PC.
//
// The device message distributor is not part of this test: a small stand-in below hands the
// session's channel alarm to the group devices that show the device, as the distributor's drain
// does, so that the alarm list sees exactly what it gets in the console.
#include "alarmtestsupport.h"

#include "common/appconfig.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkalarmrecord.h"
#include "emulator.h"
#include "log/zkloguser.h"
#include "log/zklogwriter.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>

using orvadex::emu::Emulator;

namespace {
// Reads through a connection of its own, seeing only what the log writer committed.
QVariant committed(const QString &sql, const QVariantList &values = {})
{
    const QString name = QStringLiteral("observer");
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(ZKDatabase::databaseFileName());
        if (!db.isOpen() && !db.open())
            return {};
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (q.exec() && q.next())
            result = q.value(0);
        db.close();
    }
    return result;
}

// Stand-in for the distributor's split and drain: one alarm per channel alarm message, to every
// group device that shows the device.
class ForwardAlarms : public ZKChainedHooks
{
public:
    ForwardAlarms(Model_Alarms *alarms, ZKGroupsModel *model) : m_alarms(alarms), m_model(model) { install(); }
    void handleChannelAlarm(ZKDevice *device, int code, const QByteArray &data) override
    {
        const int type = code == 191 ? AlarmMotion : code == 192 ? AlarmInput : AlarmVideoLoss;
        for (ZKGroup *group : m_model->groups())
            for (ZKGroupDevice *gd : group->devices())
                if (gd->device() == device)
                    m_alarms->addAlarm(gd, data, type);
        next()->handleChannelAlarm(device, code, data);
    }
    void stopDeviceAlarmActions(ZKDevice *device) override
    {
        m_alarms->stopDeviceAlarmActions(device);
        next()->stopDeviceAlarmActions(device);
    }

private:
    Model_Alarms *m_alarms;
    ZKGroupsModel *m_model;
};
} // namespace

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
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));

    AlarmFixture f;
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

    // Motion on channel 2 records for one "minute" of three seconds.
    Model_Alarms::setMinuteMs(3000);
    Model_Alarms alarms;
    ForwardAlarms forward(&alarms, f.model.get());
    ZKAlarmConfigStrategy *strategy = ZKAlarmConfigModelMng::instance()->addStrategy(QStringLiteral("Yard"));
    QVERIFY(strategy);
    ZKAlarmConfig *motion = ZKAlarmConfigModelMng::instance()->configsOfStrategyAt(0).at(0);
    motion->TriggerRecord = true;
    motion->TriggerRecordTime = 1;
    QVERIFY(ZKAlarmConfigModelMng::instance()->updateConfig(motion));
    f.model->setCurrentAlarmStrategy(strategy->ID);
    QVERIFY(f.model->setData(f.model->indexOfChannel(channel), 2, ZKGroupsModel::AlarmConfigRole));

    device->login();
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), 10000);

    f.hooks->toasts.clear();
    emu.pushMessage(0, 191, channelBlock(1, 1));
    QTRY_COMPARE_WITH_TIMEOUT(alarms.alarms().size(), 1, 5000);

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
    QTRY_COMPARE_WITH_TIMEOUT(committed(QStringLiteral("SELECT COUNT(*) FROM TAlarmLog WHERE LogType = 4 AND "
                                                       "GroupChannelID = ?"),
                                        {channel->ID})
                                  .toInt(),
                              1, 5000);

    // The recording ends by itself a "minute" later and leaves a file with pictures in it.
    QTRY_VERIFY_WITH_TIMEOUT(!alarms.actionOf(channel)->recordTimer, 8000);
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
