// Alarms from emulated devices through their sessions and the distributor: a scripted alarm
// round of two devices reaches the alarm list only for the device whose group device is
// subscribed, split per channel, after the 500 ms drain.
#include "distributortestsupport.h"
#include "sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "emulator.h"

#include <QSet>
#include <QtTest>

#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;
using orvadex::emu::ScriptedAlarm;

class TestDistributorEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void alarmScriptReachesTheAlarmListForSubscribedDevicesOnly();
};

// The adapter has to be up before a session logs in; a failure here ends the run. The 300 ms
// interval lets a login missed on a busy machine be retried soon.
void TestDistributorEmulator::initTestCase()
{
    loadEnglishTexts();
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKDevice::setReconnectInterval(300);
}

void TestDistributorEmulator::cleanupTestCase()
{
    QZKAdapterRelease();
}

void TestDistributorEmulator::alarmScriptReachesTheAlarmListForSubscribedDevicesOnly()
{
    TestDatabase db;
    auto *user = new ZKUser;
    user->ID = 1;
    user->Type = ZKUser::SuperUser;
    storeTestUserRow(user->ID, QStringLiteral("admin"));
    Model_ServiceLocator::setCurUser(user);

    orvadex::emu::Options options;
    options.devices = 2;
    options.alarmIntervalMs = 200;
    Emulator emu(options);
    // Both devices send the same round: motion on channel 2, alarm input on channel 5 (mask
    // form) and the end of a video loss on channel 1.
    const QList<ScriptedAlarm> round{{191, 2, 1}, {192, 5, 1}, {189, 1, 0}};
    // Apart from their names the two differ in the alarm form: device 0, the one to be subscribed,
    // sends masks, so the entries checked below must be split out of them. Specs are set before
    // the emulator starts.
    for (int i = 0; i < 2; ++i) {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = QByteArray("Alarm ") + QByteArray::number(i);
        spec.channels = 8;
        spec.analogChannels = 8;
        spec.maskAlarms = i == 0;
        spec.alarms = round;
        emu.setSpec(i, spec);
    }
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    {
        // The rows must be stored before ZKDevicesModel is built below, because it loads them from
        // the table.
        ZKDeviceTable table;
        for (int i = 0; i < 2; ++i) {
            ZKDevice d;
            d.Name = QStringLiteral("Alarm %1").arg(i);
            d.Address = QStringLiteral("127.0.0.1");
            d.Port = emu.port(i);
            d.User = QStringLiteral("admin");
            d.Password = QStringLiteral("admin123");
            d.ChannelNum = 8;
            QCOMPARE(table.addDevice(&d), 0);
        }
    }

    {
        // The scope destroys the recorder, groups, devices and distributor, in that order, while
        // the emulator and the current user still exist.
        DevMsgDistributor distributor;
        ZKDevicesModel devices;
        ZKGroupsModel groups;
        PageRecorder alarmList;
        alarmList.install();
        ZKGroup *lobby = groups.addGroup(QStringLiteral("Lobby"));
        QVERIFY(lobby);
        QCOMPARE(groups.addDeviceToGroup(devices.deviceAt(0), groups.indexOfGroup(lobby)), 1);
        QCOMPARE(groups.addDeviceToGroup(devices.deviceAt(1), groups.indexOfGroup(lobby)), 1);
        ZKGroupDevice *subscribed = lobby->devices().at(0);
        ZKGroupDevice *unsubscribed = lobby->devices().at(1);
        // Both sessions ask for alarms further down, so it is this flag, not silence on its side,
        // that keeps device 1 out of the list.
        subscribed->setActive(true);
        unsubscribed->setActive(false);

        devices.loginAll();
        QTRY_VERIFY_WITH_TIMEOUT(devices.deviceAt(0)->status() == ZKDevice::Online
                                     && devices.deviceAt(1)->status() == ZKDevice::Online,
                                 kEventWaitMs);
        for (ZKDevice *d : devices.devices())
            QZKAdapterAlarmSubscribe(d->session(), 1);

        // Two rounds at least, from both devices.
        QTRY_VERIFY_WITH_TIMEOUT(alarmList.alarms.size() >= 6, kEventWaitMs);
        // Device 1 should leave no trace in the list, so its activity is read from the emulator's
        // own record of commands.
        QTRY_VERIFY_WITH_TIMEOUT(emu.simpleCommands(1).count(610) >= 3, kEventWaitMs);
        // 700 ms outlasts the 500 ms drain, so an entry wrongly queued for device 1 would arrive
        // before the targets are compared.
        QTest::qWait(700); // one more drain
        for (ZKGroupDevice *target : std::as_const(alarmList.alarmTargets))
            QCOMPARE(target, subscribed);
        // The set folds repeated rounds together. Pairs are channel and kind: 191 on channel 2
        // gives {2, 0}, 192 on channel 5 gives {5, 1}, 189 on channel 1 gives {1, 2}.
        const QSet<QPair<int, int>> kinds(alarmList.alarms.begin(), alarmList.alarms.end());
        QCOMPARE(kinds, (QSet<QPair<int, int>>{{2, 0}, {5, 1}, {1, 2}}));
        // The split blocks carry the state of their channel.
        for (int i = 0; i < alarmList.alarms.size(); ++i) {
            const QByteArray &block = alarmList.alarmBlocks.at(i);
            QCOMPARE(block.size(), 104);
            // Block i belongs to alarm i and holds its state as a little-endian 32-bit value at
            // offset 4. Kind 2 comes from the script entry {189, 1, 0}, sent with state 0; the
            // other two were sent with 1.
            const uint32_t state = qFromLittleEndian<uint32_t>(block.constData() + 4);
            QCOMPARE(state, alarmList.alarms.at(i).second == 2 ? 0u : 1u);
        }
        devices.logoutAll();
    }
    Model_ServiceLocator::setCurUser(nullptr);
}

QTEST_MAIN(TestDistributorEmulator)
#include "tst_distributoremulator.moc"
