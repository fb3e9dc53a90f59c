// End to end against the device emulator on loopback, as a new user meets the console: on the
// import tab the LAN search lists the emulator's demo devices, they are added and moved into the
// default group, and their channels play in live panes (pictures in the gallery). Then the
// device list goes to a file and into a fresh installation, which gets the same devices, virtual
// device and groups, and whose devices log in to the emulator again.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "devicemanagement/devicemanagementtestsupport.h"
#include "gallerypictures.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkvirtualchannel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/rmsearch.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_device_online.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "emulator.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "net/zknet.h"
#include "devicemanagement/widget_filepassphrase.h"
#include "widgets/dialog_base.h"
#include "widgets/groupview.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zktableview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

constexpr int kDemoDevices = 4;

struct DeviceFacts
{
    QString name, address, user, password;
    int port = 0, factory = 0;
    unsigned channels = 0;
    bool operator==(const DeviceFacts &o) const
    {
        return name == o.name && address == o.address && user == o.user && password == o.password
            && port == o.port && factory == o.factory && channels == o.channels;
    }
};

QList<DeviceFacts> facts(const QList<ZKDevice *> &devices)
{
    QList<DeviceFacts> list;
    for (const ZKDevice *d : devices) {
        if (d->IsVirtualDevice)
            continue;
        list << DeviceFacts{d->Name, d->Address, d->User, d->Password, d->Port, d->FactoryType, d->ChannelNum};
    }
    return list;
}

// "virtual name: real name/channel, ..." and "group: member, ..." lines.
QStringList shape(ZKDevicesModel *devices, ZKGroupsModel *groups)
{
    QStringList lines;
    for (const ZKDevice *d : devices->devices()) {
        if (!d->IsVirtualDevice)
            continue;
        QStringList channels;
        for (const ZKVirtualChannel *vc : d->getVirtualChannels())
            channels << QStringLiteral("%1/%2").arg(vc->realDevice ? vc->realDevice->Name : QString()).arg(vc->ChannelNo);
        lines << d->Name + QStringLiteral(": ") + channels.join(QStringLiteral(", "));
    }
    for (const ZKGroup *g : groups->groups()) {
        QStringList members;
        for (const ZKGroupDevice *gd : g->devices())
            members << (gd->device() ? gd->device()->Name : QString());
        lines << g->Name + QStringLiteral(": ") + members.join(QStringLiteral(", "));
    }
    return lines;
}

} // namespace

class TestImportGroupEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lanSearchAddsTheDemoDevicesAndTheyPlay();
    void deviceListMovesToAFreshInstallation();

private:
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void TestImportGroupEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadEnglishTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = kDemoDevices;
    options.searchPort = 0;
    m_emu = std::make_unique<Emulator>(options);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    // A unicast loopback target: no test traffic leaves the machine.
    ZKNetSetSearchTarget("127.0.0.1", m_emu->searchPort(), 1500);
    QThreadWorker::setDiscoveryTarget(QHostAddress::LocalHost, silentUdpPort(), 0);
    startConsoleAsSuperUser(m_db, m_locator);
}

void TestImportGroupEmulator::cleanupTestCase()
{
    Widget_DeviceManagement::setDialogRunner({});
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

void TestImportGroupEmulator::lanSearchAddsTheDemoDevicesAndTheyPlay()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    Widget_Wizard_ImportGroup page;
    page.resize(1000, 620);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    QCOMPARE(groups->groups().size(), 1); // the default group of a fresh installation

    int listed = -1;
    Widget_DeviceManagement::setDialogRunner([&listed](Dialog_Base *dialog) {
        if (auto *search = qobject_cast<Widget_Device_Online *>(dialog->contentWidget())) {
            auto rows = [search] { return search->table()->model() ? search->table()->model()->rowCount() : 0; };
            if (!QTest::qWaitFor([&] { return rows() >= kDemoDevices && search->addButton()->isEnabled(); }, kEventWaitMs))
                return int(ResultCancel);
            listed = rows();
            search->table()->selectAll();
            search->addButton()->click();
            return dialog->result();
        }
        auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget());
        if (!form)
            return int(ResultCancel);
        form->userEdit()->setText(QStringLiteral("admin"));
        form->passwordEdit()->setText(QStringLiteral("admin123"));
        form->addButton()->click();
        return dialog->result();
    });
    page.button(QStringLiteral("m_pShowOnlineDev"))->click();
    QCOMPARE(listed, kDemoDevices);
    QCOMPARE(devices->rowCount(), kDemoDevices);
    QCOMPARE(page.deviceItems()->items().size(), kDemoDevices);
    // Each keeps the name it reported, so the demo devices are told apart.
    QSet<QString> names;
    for (ZKDevice *d : devices->devices()) {
        QVERIFY(!d->Name.isEmpty());
        names.insert(d->Name);
        QTRY_COMPARE_WITH_TIMEOUT(d->status(), int(ZKDevice::Online), kEventWaitMs);
    }
    QCOMPARE(names.size(), kDemoDevices);

    // Into the default group, all at once.
    ZKGroup *group = groups->groups().at(0);
    page.groupView()->setCurrentIndex(groups->indexOfGroup(group));
    page.button(QStringLiteral("m_pImporAllBtn"))->click();
    QCOMPARE(page.lastNotice(), uiText(1211));
    QCOMPARE(group->devices().size(), kDemoDevices);
    page.deviceItems()->showAllChannels();
    QTest::qWait(200);
    QVERIFY(page.grab().toImage().save(galleryFolder() + QStringLiteral("/import_group_lan.png")));

    // The live view of the first channel of each device.
    ZKVideoScreen grid;
    grid.resize(800, 600);
    grid.setLayout(*ZKVideoScreenLayoutManager::instance()->layout(1)); // 2 x 2
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    QList<ZKGroupChannel *> shown;
    for (int i = 0; i < kDemoDevices; ++i) {
        ZKGroupChannel *channel = group->devices().at(i)->channels().value(0);
        QVERIFY(channel);
        channel->setLiveState(ZKGroupChannel::StateOnline, false);
        grid.showChannelInPane(i, channel);
        shown << channel;
    }
    for (ZKGroupChannel *channel : shown)
        QTRY_COMPARE_WITH_TIMEOUT(channel->liveState(), int(ZKGroupChannel::StateStreaming), kEventWaitMs);
    QCOMPARE(grid.getOpenedVideoCount(), kDemoDevices);
    auto withPicture = [&grid] {
        int n = 0;
        for (PreviewVideoFrame *p : grid.panes())
            n += p->channel() && pictureHasContent(p->previewVideo()->videoScreen()->picture(), 7) ? 1 : 0;
        return n;
    };
    QVERIFY2(QTest::qWaitFor([&] { return withPicture() == kDemoDevices; }, kEventWaitMs), qPrintable(QString::number(withPicture())));
    QTest::qWait(300); // every pane draws its newest picture
    QVERIFY(grid.grab().toImage().save(galleryFolder() + QStringLiteral("/import_group_live.png")));
    grid.stopAllPreview();
}

void TestImportGroupEmulator::deviceListMovesToAFreshInstallation()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    QCOMPARE(devices->rowCount(), kDemoDevices);
    // Names with "_" and a password the old file form carries (non-ASCII included).
    ZKDevice *first = devices->devices().at(0);
    ZKDevice *second = devices->devices().at(1);
    auto rename = [&](ZKDevice *d, const QString &name) {
        auto copy = std::make_unique<ZKDevice>();
        *copy = *d;
        copy->Name = name;
        QCOMPARE(devices->modifyDevice(copy.get()), int(ZKDevicesModel::Modified));
    };
    rename(first, QStringLiteral("Hall"));
    rename(second, QStringLiteral("Lobby_Cam"));
    auto *offline = new ZKDevice;
    offline->Name = QStringLiteral("Büro");
    offline->Address = QStringLiteral("127.0.0.5");
    offline->Port = deadPort("127.0.0.5");
    offline->User = QStringLiteral("wächter");
    offline->Password = QStringLiteral("pässwort€");
    offline->ChannelNum = 2;
    offline->FactoryType = 1;
    QCOMPARE(devices->addDevice(offline), 0);
    auto *v = new ZKDevice;
    v->Name = QStringLiteral("Entrance view");
    v->IsVirtualDevice = true;
    quint64 mask = 0;
    v->addVirtualChannels(first, 2, mask);
    v->addVirtualChannels(second, 0, mask);
    QCOMPARE(devices->addDevice(v), 0);
    ZKGroup *extra = groups->addGroup(QStringLiteral("Second floor"));
    QVERIFY(extra);
    groups->addDeviceToGroup(second, groups->indexOfGroup(extra));
    groups->addDeviceToGroup(v, groups->indexOfGroup(extra));
    groups->addDeviceToGroup(offline, groups->indexOfGroup(extra));

    const QList<DeviceFacts> before = facts(devices->devices());
    const QStringList shapeBefore = shape(devices, groups);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Device.xml"));
    const QString passphrase = QStringLiteral("correct horse");
    {
        Widget_Wizard_ImportGroup page;
        QVERIFY(page.exportTo(path, passphrase));
    }
    // The fresh installation asks for the passphrase that sealed the passwords.
    Widget_DeviceManagement::setDialogRunner([&passphrase](Dialog_Base *dialog) {
        if (auto *ask = qobject_cast<Widget_FilePassphrase *>(dialog->contentWidget())) {
            ask->passphraseEdit()->setText(passphrase);
            ask->repeatEdit()->setText(passphrase);
            ask->okButton()->click();
        }
        return dialog->result();
    });

    // A fresh installation: its own database, key and models.
    m_locator.reset();
    m_db.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_emu->sessionCount(0), 0, kEventWaitMs);
    startConsoleAsSuperUser(m_db, m_locator);
    devices = Model_ServiceLocator::devicesModel();
    groups = Model_ServiceLocator::groupsModel();
    QCOMPARE(devices->rowCount(), 0);
    Widget_Wizard_ImportGroup page;
    QVERIFY(page.importFrom(path));
    QCOMPARE(facts(devices->devices()), before);
    // The fresh installation's default group has the name of the first one: it takes its members.
    QCOMPARE(shape(devices, groups), shapeBefore);
    QCOMPARE(page.deviceItems()->items().size(), devices->rowCount());
    for (ZKDevice *d : devices->devices()) {
        if (!d->IsVirtualDevice && d->Address == QLatin1String("127.0.0.1"))
            QTRY_COMPARE_WITH_TIMEOUT(d->status(), int(ZKDevice::Online), kEventWaitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_emu->sessionCount(0) > 0, kEventWaitMs);
}

QTEST_MAIN(TestImportGroupEmulator)
#include "tst_importgroup_emulator.moc"
