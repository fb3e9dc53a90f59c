#pragma once
// The one recorder the emulator-backed rights walks act on: served by the emulator, added to the
// fixture's group with the device's demo login, with the play library and the folder the walks'
// pictures and clips would land in.
#include "accounttestsupport.h"
#include "common/appconfig.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "emulator.h"
#include "net/zknet.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include "testwait.h"

inline std::unique_ptr<orvadex::emu::Emulator> startWalkEmulator(const char *specName, int channels, QString *error)
{
    orvadex::emu::Options options;
    options.devices = 1;
    auto emu = std::make_unique<orvadex::emu::Emulator>(options);
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.name = specName;
    spec.channels = spec.analogChannels = channels;
    spec.zeroChannel = false;
    emu->setSpec(0, spec);
    if (!emu->start(error))
        return nullptr;
    return emu;
}

// The device added, or null when the model refused it.
inline ZKDevice *addWalkRecorder(AccountRightsFixture &fixture, const QString &name, quint16 port, int channels)
{
    auto *device = new ZKDevice;
    device->Name = name;
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = port;
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = channels;
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, channels);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (Model_ServiceLocator::devicesModel()->addDevice(device) != 0)
        return nullptr;
    groups->addDeviceToGroup(device, groups->indexOfGroup(fixture.group));
    return device;
}

// Every file below the folder, as one comparable list.
inline QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// What a walk against the emulator stands on: the play library, the recorder served and added to
// the fixture's group, and a fresh folder the console writes its pictures and clips to.
struct WalkBench
{
    std::unique_ptr<orvadex::emu::Emulator> emu;
    std::unique_ptr<AccountRightsFixture> fixture;
    std::unique_ptr<QTemporaryDir> media;
    ZKDevice *device = nullptr;

    void start(const char *specName, const QString &name, int channels)
    {
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // A stream request waits for the emulator's first pictures: a loaded machine's time.
        ZKNetSetTimeout(kEventWaitMs);
        QString error;
        emu = startWalkEmulator(specName, channels, &error);
        QVERIFY2(emu, qPrintable(error));
        fixture = std::make_unique<AccountRightsFixture>(0, 0);
        device = addWalkRecorder(*fixture, name, emu->port(0), channels);
        QVERIFY(device);
        QCOMPARE(fixture->channels().size(), channels);
        media = std::make_unique<QTemporaryDir>();
        QVERIFY(media->isValid());
        AppConfig::instance()->picturePath.setValue(media->filePath(QStringLiteral("pictures")));
        AppConfig::instance()->videoPath.setValue(media->filePath(QStringLiteral("videos")));
    }
    // The play library goes last, once nothing plays through it.
    void stop()
    {
        fixture.reset();
        emu.reset();
        media.reset();
        QZKAdapterRelease();
    }
};
