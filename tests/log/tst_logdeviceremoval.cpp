// Log entries about objects that are deleted before the log writer stores them, end to end
// against the device emulator: a device whose channels play live is deleted, and every
// "live view closed" entry its panes log on the way out is in the log afterwards, under the
// names the device and channels had, also when a device added at once took their IDs.
#include "device/session/sessiontestsupport.h"
#include "net/zknet.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "log/zklog.h"
#include "log/zklogtables.h"
#include "log/zklogtypetables.h"

#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

constexpr int kWaitMs = kEventWaitMs;
constexpr int kLiveViewType = 3;
const int kChannels[] = {4, 2};

// The live-view closings the log search finds, as the log page shows them: "device / channel".
QStringList closedEntries(const QDateTime &since)
{
    ZKOperationLogTable table(false);
    const QList<ZKLogStruct *> rows = table.query(nullptr, {}, kAllOperationLogTypes, since,
                                                  QDateTime::currentDateTime().addSecs(60));
    QStringList out;
    for (ZKLogStruct *row : rows) {
        const auto *op = static_cast<ZKOperationLog *>(row);
        if (op->logType == kLiveViewType && op->contentCode == LogContentClosed)
            out << op->GroupDeviceName + QStringLiteral(" / ") + op->GroupChannelName;
    }
    qDeleteAll(rows);
    out.sort();
    return out;
}

} // namespace

class TestLogDeviceRemoval : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void closingsOfADeletedDeviceAreKept();
    void closingsDoNotLandOnADeviceAddedInItsPlace();

private:
    // Adds emulated device d to the group, not yet logged in.
    ZKGroupDevice *addRecorder(int d, ZKGroup *group);
    // Shows every channel of the group devices live in the grid; returns "device / channel" of each.
    QStringList playLive(ZKVideoScreen &grid, const QList<ZKGroupDevice *> &shown);

    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    QList<ZKGroupDevice *> m_shown;
    ZKGroup *m_group = nullptr;
};

ZKGroupDevice *TestLogDeviceRemoval::addRecorder(int d, ZKGroup *group)
{
    auto *device = new ZKDevice;
    device->Name = QStringLiteral("Recorder %1").arg(d + 1);
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = m_emu->port(d);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = unsigned(kChannels[d]);
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(kChannels[d]));
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (Model_ServiceLocator::devicesModel()->addDevice(device) != 0)
        return nullptr;
    groups->addDeviceToGroup(device, groups->indexOfGroup(group));
    for (ZKGroupDevice *gd : group->devices())
        if (gd->device() == device)
            return gd;
    return nullptr;
}

QStringList TestLogDeviceRemoval::playLive(ZKVideoScreen &grid, const QList<ZKGroupDevice *> &shown)
{
    QStringList expected;
    grid.resize(640, 480);
    grid.setLayout(*ZKVideoScreenLayoutManager::instance()->layout(10));
    grid.show();
    int pane = 0;
    for (ZKGroupDevice *gd : shown)
        for (ZKGroupChannel *c : gd->channels()) {
            grid.showChannelInPane(pane++, c);
            expected << gd->Name + QStringLiteral(" / ") + c->Name;
        }
    for (PreviewVideoFrame *frame : grid.panes())
        if (frame->channel())
            [&] { QTRY_VERIFY_WITH_TIMEOUT(frame->previewVideo()->playRecord(), kWaitMs); }();
    expected.sort();
    return expected;
}

void TestLogDeviceRemoval::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadEnglishTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = int(std::size(kChannels));
    m_emu = std::make_unique<Emulator>(options);
    for (int d = 0; d < options.devices; ++d) {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = "removal-" + QByteArray::number(d);
        spec.channels = spec.analogChannels = kChannels[d];
        spec.zeroChannel = false;
        m_emu->setSpec(d, spec);
    }
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_db = std::make_unique<TestDatabase>();
    {
        // The entries are the logged-in user's: its row must exist.
        ZKDatabase db;
        QVERIFY(db.exec(QStringLiteral("INSERT INTO TUser(ID, Name, Type) VALUES(1, 'admin', 0)"), {}, "test"));
    }
    m_locator = startModelsAsSuperUser();
    startLogWriter();
    m_group = Model_ServiceLocator::groupsModel()->addGroup(QStringLiteral("Yard"));
    for (int d = 0; d < options.devices; ++d) {
        ZKGroupDevice *gd = addRecorder(d, m_group);
        QVERIFY(gd);
        gd->device()->login();
    }
    m_shown = m_group->devices();
    QCOMPARE(m_shown.size(), options.devices);
    for (ZKGroupDevice *gd : std::as_const(m_shown)) {
        QTRY_COMPARE_WITH_TIMEOUT(gd->device()->status(), int(ZKDevice::Online), kWaitMs);
        // The group device keeps a name of its own; the log shows that one.
        gd->Name = gd->device()->Name + QStringLiteral(" at the gate");
        for (ZKGroupChannel *c : gd->channels())
            c->setLiveState(ZKGroupChannel::StateOnline, false);
    }
}

void TestLogDeviceRemoval::cleanupTestCase()
{
    stopLogWriter();
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

void TestLogDeviceRemoval::closingsOfADeletedDeviceAreKept()
{
    const QDateTime since = QDateTime::currentDateTime().addSecs(-60);
    ZKVideoScreen grid;
    const QStringList expected = playLive(grid, m_shown);
    if (QTest::currentTestFailed())
        return;

    // Both devices go, the first alone and then the second with the rest of the model.
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    devices->deleteDevices({m_shown.at(0)->device()}, true);
    devices->deleteDevices({devices->deviceAt(0)}, true);
    for (PreviewVideoFrame *frame : grid.panes())
        QVERIFY(!frame->channel());

    QTRY_COMPARE_WITH_TIMEOUT(closedEntries(since), expected, kWaitMs);
}

// SQLite gives the newest row's ID out again once that row is deleted: the device added right
// after the deletion takes the deleted one's IDs, and the closings logged on the way out must
// still name the deleted device.
void TestLogDeviceRemoval::closingsDoNotLandOnADeviceAddedInItsPlace()
{
    const QDateTime since = QDateTime::currentDateTime().addSecs(-60);
    const QStringList before = closedEntries(since);
    ZKGroupDevice *gd = addRecorder(0, m_group);
    QVERIFY(gd);
    gd->device()->login();
    QTRY_COMPARE_WITH_TIMEOUT(gd->device()->status(), int(ZKDevice::Online), kWaitMs);
    gd->Name = QStringLiteral("Recorder 1 replaced");
    for (ZKGroupChannel *c : gd->channels())
        c->setLiveState(ZKGroupChannel::StateOnline, false);
    const qint64 oldId = gd->ID;
    ZKVideoScreen grid;
    QStringList expected = playLive(grid, {gd});
    if (QTest::currentTestFailed())
        return;

    {
        // A reader alive keeps the log writer out: its pass comes only after the new device is in.
        ZKDatabase holdWriter;
        Model_ServiceLocator::devicesModel()->deleteDevices({gd->device()}, true);
        ZKGroupDevice *added = addRecorder(0, m_group);
        QVERIFY(added);
        QCOMPARE(added->ID, oldId);
    }

    expected += before;
    expected.sort();
    QTRY_COMPARE_WITH_TIMEOUT(closedEntries(since), expected, kWaitMs);
}

QTEST_MAIN(TestLogDeviceRemoval)
#include "tst_logdeviceremoval.moc"
