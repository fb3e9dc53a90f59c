// Every channel of every demo device plays live, end to end against the emulator's demo fleet:
// each device is added from its LAN-search answer into the channel tree, logged in by the
// devices model, and opened whole into the live grid, where each channel must show pictures.
// The channels' states are the console's own reading of the devices (their channel status
// where they report one), never set by the test.
#include "livetestsupport.h"

#include "device/session/sessiontestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupsmodel.h"
#include "db/zkonlinedevicesmodel.h"
#include "demofleet.h"
#include "device/sdk/qzkadapter.h"
#include "emulator.h"
#include "jsondevice.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "net/zknet.h"

#include <QtTest>
#include "testwait.h"

namespace emu = orvadex::emu;

namespace {

constexpr int kLoginWaitMs = 120000;
// Every channel of a recorder decodes at once under the sanitizers, beside other tests.
constexpr int kPictureWaitMs = 120000;
constexpr int kSecondFamily = 1;         // FactoryType of the JSON-command family
constexpr int kSecondFamilyEdition = 43; // the edition that lists and adds that family
const QString kJsonRow = QStringLiteral("json-recorder");

ZKVideoScreenLayout &layoutAt(int index)
{
    return *ZKVideoScreenLayoutManager::instance()->layout(index);
}

QString channelStates(const ZKGroupDevice *gd)
{
    QStringList out;
    const ZKDevice *device = gd->device();
    for (const ZKGroupChannel *c : gd->channels())
        out << QStringLiteral("%1: live %2, status %3")
                   .arg(c->Name)
                   .arg(c->liveState())
                   .arg(device ? device->channelStatusState(c->NO) : -2);
    return out.join(QStringLiteral("; "));
}

} // namespace

class TestDemoFleetLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyChannelOfTheDevicePlays_data();
    void everyChannelOfTheDevicePlays();

private:
    ZKGroupDevice *groupDeviceNamed(const QString &name) const;

    std::unique_ptr<emu::Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    ZKGroup *m_group = nullptr;
};

void TestDemoFleetLive::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);

    // The fleet as --demo-fleet starts it, on ports the devices pick; the cheap test pattern
    // keeps the decoding of every channel at once affordable.
    const QList<emu::DeviceSpec> specs = emu::demoFleetSpecs();
    emu::Options options;
    options.devices = int(specs.size());
    options.jsonDevices = emu::kDemoFleetJsonDevices;
    options.alarmPace = emu::kDemoFleetAlarmPace;
    options.testPattern = true;
    m_emu = std::make_unique<emu::Emulator>(options);
    for (int i = 0; i < specs.size(); ++i)
        m_emu->setSpec(i, specs[i]);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    QVERIFY(m_emu->jsonDevices());

    m_db = std::make_unique<TestDatabase>();
    m_locator = startModelsAsSuperUser();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    m_group = groups->addGroup(QStringLiteral("Demo fleet"));
    QVERIFY(m_group);

    // Each device as the search page adds it: a copy of its search answer, with the login.
    const QList<emu::FleetDevice> fleet = emu::demoFleet();
    ZKOnlineDevicesModel found;
    for (int i = 0; i < fleet.size(); ++i) {
        const DevSearchRecord record = m_emu->searchRecord(i);
        QVERIFY(found.addFoundDevice(QByteArray(reinterpret_cast<const char *>(record.bytes), sizeof record.bytes)));
        auto *device = new ZKDevice;
        QCOMPARE(found.copyDeviceAt(found.index(i, 0), device), 1);
        device->Name = fleet.at(i).profile;
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        QCOMPARE(devices->addDevice(device), 0);
        QCOMPARE(groups->addDeviceToGroup(device, groups->indexOfGroup(m_group)), 1);
    }
    // The JSON-command recorder as its own edition adds it: its family, its channels.
    AppConfig::instance()->setFlag(kSecondFamilyEdition, true);
    emu::JsonDevices *json = m_emu->jsonDevices();
    auto *recorder = new ZKDevice;
    recorder->Name = kJsonRow;
    recorder->Address = QStringLiteral("127.0.0.1");
    recorder->Port = json->port(0);
    recorder->FactoryType = kSecondFamily;
    recorder->ChannelNum = unsigned(json->channels(0));
    recorder->User = QStringLiteral("admin");
    recorder->Password = QStringLiteral("admin123");
    QCOMPARE(devices->addDevice(recorder), 0);
    QCOMPARE(groups->addDeviceToGroup(recorder, groups->indexOfGroup(m_group)), 1);
    QCOMPARE(m_group->devices().size(), fleet.size() + 1);

    // The sessions take the time-out at their login.
    setNetTimeouts(kLoadedNetTimeoutMs);
    devices->loginAll();
    for (ZKGroupDevice *gd : m_group->devices())
        QVERIFY2(QTest::qWaitFor([&] { return gd->deviceStatus() == ZKDevice::Online; }, kLoginWaitMs),
                 qPrintable(gd->Name));
}

void TestDemoFleetLive::cleanupTestCase()
{
    if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
        devices->logoutAll();
    AppConfig::instance()->setFlag(kSecondFamilyEdition, false);
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    setNetTimeouts(kUsualNetTimeoutMs);
    QZKAdapterRelease();
}

ZKGroupDevice *TestDemoFleetLive::groupDeviceNamed(const QString &name) const
{
    for (ZKGroupDevice *gd : m_group->devices())
        if (gd->device() && gd->device()->Name == name)
            return gd;
    return nullptr;
}

void TestDemoFleetLive::everyChannelOfTheDevicePlays_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("channels");
    for (const emu::FleetDevice &device : emu::demoFleet()) {
        emu::DeviceSpec spec;
        QVERIFY(emu::namedProfile(device.profile, &spec));
        QTest::newRow(qPrintable(device.profile)) << device.profile << spec.channels + (spec.zeroChannel ? 1 : 0);
    }
    QTest::newRow(qPrintable(kJsonRow)) << kJsonRow << emu::JsonDeviceOptions().channels;
}

void TestDemoFleetLive::everyChannelOfTheDevicePlays()
{
    QFETCH(QString, device);
    QFETCH(int, channels);
    ZKGroupDevice *gd = groupDeviceNamed(device);
    QVERIFY(gd);
    ZKDevice *session = gd->device();
    QCOMPARE(gd->deviceStatus(), int(ZKDevice::Online));
    QCOMPARE(int(gd->channels().size()), channels);
    // A device with IP channels reports each channel's state after the login; the tree follows it.
    if (session->hasIpChannels())
        QVERIFY2(QTest::qWaitFor([&] { return session->hasChannelStatus(); }, kLoginWaitMs), qPrintable(channelStates(gd)));

    NoticeCatcher notices;
    ZKVideoScreen grid;
    grid.resize(1280, 960);
    grid.setLayout(layoutAt(10));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    grid.openDeviceRequest(gd, QModelIndex());
    QVERIFY2(notices.texts().isEmpty(), qPrintable(notices.texts().join(QLatin1Char('\n')) + QLatin1Char('\n') + channelStates(gd)));
    QCOMPARE(grid.getOpenedVideoCount(), channels);

    auto withoutPicture = [&] {
        QStringList out;
        for (PreviewVideoFrame *pane : grid.panes())
            if (pane->channel() && !hasPicture(pane->previewVideo()->videoScreen()->picture()))
                out << pane->channel()->Name;
        return out;
    };
    QVERIFY2(QTest::qWaitFor([&] { return withoutPicture().isEmpty(); }, kPictureWaitMs),
             qPrintable(withoutPicture().join(QStringLiteral(", "))));
    for (PreviewVideoFrame *pane : grid.panes()) {
        if (!pane->channel())
            continue;
        QVERIFY2(pane->previewVideo()->playRecord(), qPrintable(pane->channel()->Name));
        QCOMPARE(pane->channel()->liveState(), int(ZKGroupChannel::StateStreaming));
    }
    grid.stopAllPreview();
    QCOMPARE(grid.getOpenedVideoCount(), 0);
}

QTEST_MAIN(TestDemoFleetLive)
#include "tst_demofleetlive.moc"
