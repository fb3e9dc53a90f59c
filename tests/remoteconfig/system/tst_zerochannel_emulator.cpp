// End to end: the zero-channel page switches a recorder's zero channel on; the console counts it
// as one more channel of the device (once, in the device table too), and its picture plays live.
// When the device table does not take the count, the device object keeps what the table holds.
#include "../remoteconfigtestsupport.h"
#include "net/zknet.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkdatabase.h"
#include "db/zkdevicesmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "play/zkplay.h"
#include "remoteconfig/system/zerochannelpage.h"

#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {
constexpr int kDevices = 2;
constexpr int kZeroStream = 4;
} // namespace

class TestZeroChannelEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { RemoteConfig::resetFlags(); }
    void switchedOnCountsOnceAndPlaysLive();
    void countRestoredWhenTheTableRefuses();

private:
    ZeroChannelPage *attach(ZKDevice *device);
    // Frames of the device's zero channel received within the wait; -1 when the preview did
    // not start.
    int zeroChannelFrames(ZKDevice *device);
    QVariant storedChannelNum(ZKDevice *device) const;

    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    QList<ZKDevice *> m_devices;
    FakeShell m_shell;
    std::vector<std::unique_ptr<RemoteDeviceBlock>> m_blocks;
};

void TestZeroChannelEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    initWidgetTestEnvironment();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = kDevices;
    options.testPattern = true;
    m_emu = std::make_unique<Emulator>(options);
    for (int i = 0; i < kDevices; ++i) {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = "Zero " + QByteArray::number(i + 1);
        spec.zeroChannel = false;
        m_emu->setSpec(i, spec);
    }
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    startConsoleAsSuperUser(m_db, m_locator);
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    for (int i = 0; i < kDevices; ++i) {
        auto *d = new ZKDevice;
        d->Name = QString::fromUtf8(m_emu->spec(i).name);
        d->Address = QStringLiteral("127.0.0.1");
        d->Port = m_emu->port(i);
        d->User = QStringLiteral("admin");
        d->Password = QStringLiteral("admin123");
        d->ChannelNum = unsigned(m_emu->spec(i).channels);
        QCOMPARE(devices->addDevice(d), 0);
        m_devices << d;
    }
    for (ZKDevice *d : std::as_const(m_devices))
        QTRY_COMPARE_WITH_TIMEOUT(d->status(), int(ZKDevice::Online), kEventWaitMs);
    m_shell.show();
}

void TestZeroChannelEmulator::cleanupTestCase()
{
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

ZeroChannelPage *TestZeroChannelEmulator::attach(ZKDevice *device)
{
    // As the dialog binds its pages: the device's session and its record as reported now.
    auto block = std::make_unique<RemoteDeviceBlock>();
    block->handle = device->session();
    if (device->queryDeviceInfo(device->session(), block->info) != 0)
        return nullptr;
    auto *page = new ZeroChannelPage(&m_shell);
    page->setDeviceInfo(block.get());
    page->handle = block->handle;
    page->channelCount = block->info.totalChannels();
    page->device = device;
    page->initPage();
    page->show();
    m_blocks.push_back(std::move(block));
    return page;
}

int TestZeroChannelEmulator::zeroChannelFrames(ZKDevice *device)
{
    PreviewRequest request;
    request.stream = kZeroStream;
    request.buffering = 9;
    PlayWindow window;
    PlayContext *context = QZKAdapterStartPreview(device->session(), &request, &window);
    if (!context)
        return -1;
    const int instance = context->instance;
    ZKPlayStatistics stats{};
    QTest::qWaitFor([&] { return ZKPlayGetStatistics(instance, &stats) == ZKPLAY_OK && stats.framesReceived >= 5; },
                    kEventWaitMs);
    const int received = int(stats.framesReceived);
    QZKAdapterStopPreview(device->session(), context);
    return received;
}

QVariant TestZeroChannelEmulator::storedChannelNum(ZKDevice *device) const
{
    return committedScalar(QStringLiteral("SELECT ChannelNum FROM TDevice WHERE ID = ?"), {device->ID});
}

void TestZeroChannelEmulator::switchedOnCountsOnceAndPlaysLive()
{
    ZKDevice *device = m_devices.at(0);
    const unsigned channels = device->ChannelNum;
    QCOMPARE(channels, 8u);
    QCOMPARE(device->hasZeroChannel, uint8_t(0));
    QCOMPARE(zeroChannelFrames(device), -1); // no zero channel yet

    ZeroChannelPage *page = attach(device);
    QVERIFY(page);
    QSignalSpy announced(device, &ZKDevice::updataChannelNum);
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->onOffBox()->isChecked());
    page->onOffBox()->setChecked(true);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(device->hasZeroChannel, uint8_t(1));
    QCOMPARE(device->ChannelNum, channels + 1);
    QCOMPARE(storedChannelNum(device).toInt(), int(channels + 1));
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first().toInt(), -2);
    // Saved again without a change: counted once.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(device->ChannelNum, channels + 1);
    QCOMPARE(announced.size(), 1);

    QVERIFY(zeroChannelFrames(device) >= 5);

    page->onOffBox()->setChecked(false);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(device->hasZeroChannel, uint8_t(0));
    QCOMPARE(device->ChannelNum, channels);
    QCOMPARE(storedChannelNum(device).toInt(), int(channels));
    QCOMPARE(zeroChannelFrames(device), -1);
}

void TestZeroChannelEmulator::countRestoredWhenTheTableRefuses()
{
    ZKDevice *device = m_devices.at(1);
    const unsigned channels = device->ChannelNum;
    ZeroChannelPage *page = attach(device);
    QVERIFY(page);
    QCOMPARE(page->readParam(), 0);
    {
        // The device's row is gone from the table: the count cannot be stored.
        ZKDatabase db;
        QVERIFY(db.exec(QStringLiteral("DELETE FROM TDevice WHERE ID = ?"), {device->ID}, "test"));
    }
    QSignalSpy announced(device, &ZKDevice::updataChannelNum);
    page->onOffBox()->setChecked(true);
    // The device took the record: the save succeeded, and the zero channel is on there.
    QCOMPARE(page->writeParam(), 0);
    QVERIFY(m_emu->spec(1).zeroChannel);
    QCOMPARE(device->hasZeroChannel, uint8_t(0));
    QCOMPARE(device->ChannelNum, channels);
    QCOMPARE(announced.size(), 0);
}

QTEST_MAIN(TestZeroChannelEmulator)
#include "tst_zerochannel_emulator.moc"
