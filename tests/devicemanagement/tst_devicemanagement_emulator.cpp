// End to end against the device emulator on loopback: the page's LAN search finds the device
// on a unicast loopback target, the operator adds it with a name and the device's account, it logs in and plays in a
// live pane, and deleting it from the page stops its pane and its alarm actions and logs it out.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/rmsearch.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_online.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "emulator.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "net/zknet.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zktableview.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

class AlarmStopRecorder : public ZKChainedHooks
{
public:
    QList<quintptr> stopped;
    void stopDeviceAlarmActions(ZKDevice *device) override
    {
        stopped << quintptr(device);
        next()->stopDeviceAlarmActions(device);
    }
};

} // namespace

class TestDeviceManagementEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void foundAddedLoggedInAndDeleted();

private:
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void TestDeviceManagementEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadEnglishTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = 1;
    options.searchPort = 0;
    m_emu = std::make_unique<Emulator>(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.name = "lobby";
    spec.channels = spec.analogChannels = 2;
    spec.zeroChannel = false;
    m_emu->setSpec(0, spec);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    // A unicast loopback target: no test traffic leaves the machine.
    ZKNetSetSearchTarget("127.0.0.1", m_emu->searchPort(), 1500);
    QThreadWorker::setDiscoveryTarget(QHostAddress::LocalHost, silentUdpPort(), 0);

    startConsoleAsSuperUser(m_db, m_locator);
    Model_ServiceLocator::groupsModel()->addGroup(QStringLiteral("Lobby"));
}

void TestDeviceManagementEmulator::cleanupTestCase()
{
    Widget_DeviceManagement::setDialogRunner({});
    ZKDevicesModel::setConfirmHandler({});
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

void TestDeviceManagementEmulator::foundAddedLoggedInAndDeleted()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    Widget_DeviceManagement page;
    page.resize(800, 500);
    page.show();

    int listed = -1;
    Widget_DeviceManagement::setDialogRunner([&listed](Dialog_Base *dialog) {
        if (auto *search = qobject_cast<Widget_Device_Online *>(dialog->contentWidget())) {
            if (!QTest::qWaitFor([search] { return search->addButton()->isEnabled(); }, kEventWaitMs))
                return int(ResultCancel);
            listed = search->table()->model()->rowCount();
            search->table()->selectRow(0);
            search->addButton()->click();
            return dialog->result();
        }
        auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget());
        if (!form || form->addressEdit()->isEnabled() || form->portEdit()->isEnabled())
            return int(ResultCancel); // a found device's address and port are not typed
        form->nameEdit()->setText(QStringLiteral("Lobby camera"));
        form->userEdit()->setText(QStringLiteral("admin"));
        form->passwordEdit()->setText(QStringLiteral("admin123"));
        form->addButton()->click();
        return dialog->result();
    });
    page.searchButton()->click();
    QCOMPARE(listed, 1);
    QCOMPARE(devices->rowCount(), 1);
    ZKDevice *device = devices->deviceAt(0);
    QCOMPARE(device->Name, QStringLiteral("Lobby camera"));
    QCOMPARE(device->Address, QStringLiteral("127.0.0.1"));
    QCOMPARE(int(device->Port), int(m_emu->port(0)));
    QCOMPARE(int(device->ChannelNum), 2);
    QVERIFY(!device->searchText.isEmpty()); // the hit's device ID
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_emu->sessionCount(0) > 0, kEventWaitMs);

    // Live view of its first channel.
    groups->addDeviceToGroup(device, groups->indexOfGroup(groups->groups().at(0)));
    ZKGroupDevice *shown = groups->groups().at(0)->devices().value(0);
    QVERIFY(shown && !shown->channels().isEmpty());
    ZKGroupChannel *channel = shown->channels().at(0);
    channel->setLiveState(ZKGroupChannel::StateOnline, false);
    ZKVideoScreen grid;
    grid.resize(640, 480);
    grid.show();
    grid.showChannelInPane(0, channel);
    QTRY_COMPARE_WITH_TIMEOUT(channel->liveState(), int(ZKGroupChannel::StateStreaming), kEventWaitMs);
    QCOMPARE(grid.getOpenedVideoCount(), 1);

    // Delete from the page: both questions answered yes.
    AlarmStopRecorder recorder;
    recorder.install();
    QList<int> asked;
    ZKDevicesModel::setConfirmHandler([&asked](int text, int) {
        asked << text;
        return true;
    });
    bool confirmed = false;
    Widget_DeviceManagement::setDialogRunner([&confirmed](Dialog_Base *dialog) {
        auto *box = qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget());
        confirmed = box != nullptr;
        if (box)
            box->yesButton()->click();
        return dialog->result();
    });
    page.table()->selectRow(0);
    QVERIFY(page.deleteButton()->isEnabled());
    const quintptr deleted = quintptr(device);
    page.deleteButton()->click();
    QVERIFY(confirmed);
    QCOMPARE(asked, QList<int>{446}); // the device was open in live view
    QCOMPARE(devices->rowCount(), 0);
    QVERIFY(recorder.stopped.contains(deleted));
    QTRY_COMPARE_WITH_TIMEOUT(grid.getOpenedVideoCount(), 0, kEventWaitMs);
    for (PreviewVideoFrame *pane : grid.panes())
        QVERIFY(!pane->channel());
    QCOMPARE(previewRegistryChannelCount(), 0);
    QVERIFY(groups->groups().at(0)->devices().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_emu->sessionCount(0), 0, kEventWaitMs);
    recorder.uninstall();
}

QTEST_MAIN(TestDeviceManagementEmulator)
#include "tst_devicemanagement_emulator.moc"
