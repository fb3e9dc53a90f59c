#pragma once
// One emulated recorder for the end-to-end recording tests, stored in group "Gate" of the
// console's models as the console stores a device.
#include "recordconsoletestsupport.h"

#include "emulator.h"
#include "localrecord/zklocalrecordoperator.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zklocalrecordschedule.h"
#include "localrecord/zkrecordschemodelmanager.h"

#include <QtTest>
#include "testwait.h"

struct EmulatedRecorder
{
    std::unique_ptr<orvadex::emu::Emulator> emu;
    ZKDevice *device = nullptr;
    int channels = 0;

    // An emulator of one recorder with the given analog channels (no zero channel) on a loopback
    // port of its own.
    bool start(int channelCount, QString *error)
    {
        channels = channelCount;
        orvadex::emu::Options options;
        options.devices = 1;
        emu = std::make_unique<orvadex::emu::Emulator>(options);
        orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
        spec.name = "recorder";
        spec.channels = spec.analogChannels = channels;
        spec.zeroChannel = false;
        emu->setSpec(0, spec);
        return emu->start(error);
    }

    // Stores the recorder and places it in a new group "Gate"; the console's session logs in on
    // its own. Returns the group device, or nullptr when it could not be stored.
    ZKGroupDevice *addToConsole()
    {
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroup *group = groups->addGroup(QStringLiteral("Gate"));
        device = new ZKDevice;
        device->Name = QStringLiteral("Recorder");
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = emu->port(0);
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = channels;
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, channels);
        if (Model_ServiceLocator::devicesModel()->addDevice(device) != 0)
            return nullptr;
        groups->addDeviceToGroup(device, groups->indexOfGroup(group));
        return group->devices().isEmpty() ? nullptr : group->devices().first();
    }
};

// Binds the channels to a new all-week strategy "Always" and checks them in the running
// information, as the operator starts scheduled recording; the console's engine records them
// once it runs. The running information follows the engine as the main window wires it.
inline void armAlwaysRecording(const QList<ZKGroupChannel *> &channels)
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
    ZKRecordScheModelManager *registry = engine->registry();
    ZKLocalRecordRunningInfoModel *info = ZKLocalRecordRunningInfoModel::getInstance();
    QObject::connect(engine, &ZKLocalRecordOperator::localRecordStatusChanegeReq, info,
                     &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
    ZKLocalRecordStrategy *strategy = registry->newStrategy(QStringLiteral("Always"));
    QVERIFY(strategy);
    auto *week = new ZKLocalRecordStrategyTime;
    week->StrategyID = strategy->ID;
    week->NomalRecord.fill(true);
    QVERIFY(registry->addTime(week));
    groups->setCurrentRecordStrategy(strategy);
    for (ZKGroupChannel *channel : channels)
        QVERIFY(groups->setData(groups->indexOfChannel(channel), 2, ZKGroupsModel::RecordScheduleRole));
    QTRY_COMPARE_WITH_TIMEOUT(info->rowCount(), int(channels.size()), kEventWaitMs);
    for (int row = 0; row < channels.size(); ++row)
        QVERIFY(info->setData(info->index(row, 0), true, Qt::CheckStateRole));
    info->setHeaderCheckState(info->computeHeaderCheckState());
    info->startCheckedChannels();
}
