// End to end with a device of the JSON-command family, in the edition that offers the family:
// the page's LAN search finds the emulated device through a discovery target given as
// "address:port" (as the console's environment gives it) and lists it with the name and
// version its discovery answer gives, the operator adds it, it logs in, and remote
// configuration is not offered for it (its pages would each fail to read); asked for anyway,
// the console says so in a notice with one OK button. A device of the first family still gets
// its dialog.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "devicemanagement/devicemanagementtestsupport.h"
#include "testwait.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/rmsearch.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_online.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "emulator.h"
#include "jsondevice.h"
#include "net/zknet.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zktableview.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;
using orvadex::emu::JsonDevices;

namespace {

constexpr int kWaitMs = kEventWaitMs;
constexpr int kFoundNameColumn = 5;

struct Flag
{
    int n;
    explicit Flag(int flag) : n(flag) { AppConfig::instance()->setFlag(n, true); }
    ~Flag() { AppConfig::instance()->setFlag(n, false); }
};

class Toasts : public ZKChainedHooks
{
public:
    Toasts() { install(); }
    void toast(const QString &text) override { seen << text; }
    // The device tells why when it raises its notice; the notices of several devices are shown
    // together a moment later.
    void deviceNotice(ZKDevice *device, const QString &reason) override
    {
        if (device == watched && !told) {
            told = true;
            shownWhenTold = shownInViews;
            stoppedWhenTold = watched->session() == nullptr;
        }
        ZKChainedHooks::deviceNotice(device, reason);
    }
    void updateDeviceViews(ZKDevice *device, bool refresh) override
    {
        if (device == watched)
            shownInViews = device->loginResultText();
        ZKChainedHooks::updateDeviceViews(device, refresh);
    }
    QStringList seen;
    ZKDevice *watched = nullptr;
    QString shownInViews;   // the reason the device's views showed at their last refresh
    QString shownWhenTold;  // that reason when the first toast came
    bool stoppedWhenTold = false;
    bool told = false;
};

int g_dialogsOpened = 0;

} // namespace

class TestJsonFamilyEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void foundWithItsNameAddedAndConfigurationNotOffered();
    void firstFamilyDeviceStillGetsItsDialog();
    void deviceAddedAsTheOtherFamilyIsNotLeftSilent();
    void refusedLoginIsSaidAsForTheFirstFamily_data();
    void refusedLoginIsSaidAsForTheFirstFamily();

private:
    std::unique_ptr<JsonDevices> m_json;
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void TestJsonFamilyEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadEnglishTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    orvadex::emu::JsonDeviceOptions options;
    options.devices = 1;
    options.discoveryPort = 0;
    options.channels = 4;
    m_json = std::make_unique<JsonDevices>(options);
    QString error;
    QVERIFY2(m_json->start(&error), qPrintable(error));
    orvadex::emu::Options first;
    first.devices = 1;
    first.alarmIntervalMs = 3600 * 1000;
    m_emu = std::make_unique<Emulator>(first);
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    // The first family's search asks where nothing answers; the second family's discovery goes
    // to the emulated device, named as ORVADEX_JSON_SEARCH_TARGET names it.
    ZKNetSetSearchTarget("127.0.0.1", silentUdpPort(), 500);
    QVERIFY(QThreadWorker::setDiscoveryTarget(QByteArray("127.0.0.1:") + QByteArray::number(m_json->discoveryPort())));

    startConsoleAsSuperUser(m_db, m_locator);
    Widget_DeviceManagement::setRemoteConfigSource([] { return &RemoteConfigDialogBase::run; });
    RemoteConfigDialogBase::setOpenedHook([](RemoteConfigDialogBase *dialog) {
        ++g_dialogsOpened;
        dialog->doCloseDialog();
    });
}

void TestJsonFamilyEmulator::cleanupTestCase()
{
    RemoteConfigDialogBase::setOpenedHook(nullptr);
    Widget_DeviceManagement::setRemoteConfigSource({});
    Widget_DeviceManagement::setDialogRunner({});
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    m_json.reset();
    QZKAdapterRelease();
}

void TestJsonFamilyEmulator::foundWithItsNameAddedAndConfigurationNotOffered()
{
    Flag edition(43); // the edition that offers the second family
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    Widget_DeviceManagement page;
    page.resize(800, 500);
    page.show();

    int listed = -1;
    QString listedName, listedVersion;
    bool familyShown = false;
    Widget_DeviceManagement::setDialogRunner([&](Dialog_Base *dialog) {
        if (auto *search = qobject_cast<Widget_Device_Online *>(dialog->contentWidget())) {
            if (!QTest::qWaitFor([search] { return search->addButton()->isEnabled(); }, kWaitMs))
                return int(ResultCancel);
            listed = search->table()->model()->rowCount();
            const QModelIndex row = search->table()->model()->index(0, kFoundNameColumn);
            listedName = row.data().toString();
            search->table()->selectRow(0);
            emit search->table()->clicked(row);
            listedVersion = search->versionBox()->text();
            search->addButton()->click();
            return dialog->result();
        }
        auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget());
        if (!form)
            return int(ResultCancel);
        familyShown = !form->familyBox()->isHidden();
        form->nameEdit()->setText(QStringLiteral("Shed recorder"));
        form->userEdit()->setText(QStringLiteral("admin"));
        form->passwordEdit()->setText(QStringLiteral("admin123"));
        form->addButton()->click();
        return dialog->result();
    });
    page.searchButton()->click();
    QCOMPARE(listed, 1);
    QCOMPARE(listedName, QStringLiteral("RM-DVR-1"));
    QCOMPARE(listedVersion, QStringLiteral("RM2.4.0 build 20260101"));
    QVERIFY(familyShown);
    QCOMPARE(devices->rowCount(), 1);
    ZKDevice *device = devices->deviceAt(0);
    QCOMPARE(device->FactoryType, 1);
    QCOMPARE(device->Address, QStringLiteral("127.0.0.1"));
    QCOMPARE(int(device->Port), int(m_json->port(0)));
    QCOMPARE(int(device->ChannelNum), 4);
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_json->sessionCount(0) > 0, kEventWaitMs);

    // Remote configuration is not offered: the page's button stays off for the device.
    const int commandsBefore = int(m_json->commands(0).size());
    Toasts toasts;
    g_dialogsOpened = 0;
    page.table()->selectRow(0);
    QVERIFY(!RemoteConfigDialogBase::offersPages(device));
    QVERIFY(!page.remoteConfigButton()->isEnabled());

    // Asked for all the same: a notice over the page with one OK button, no dialog, and no
    // parameter request reaches the device.
    QString notice;
    bool okOnly = false;
    QTimer::singleShot(0, &page, [&] {
        QWidget *modal = nullptr;
        if (QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, kWaitMs)) {
            auto *dialog = qobject_cast<Dialog_Base *>(modal);
            auto *box = dialog ? qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget()) : nullptr;
            if (box) {
                notice = box->messageLabel()->text();
                okOnly = box->yesButton()->text() == uiText(1495) && box->cancelButton()->isHidden();
                box->yesButton()->click();
            } else {
                modal->close();
            }
        }
    });
    RemoteConfigDialogBase::run(device, &page);
    QCOMPARE(g_dialogsOpened, 0);
    QCOMPARE(notice, uiText(RemoteConfigDialogBase::kTextNotSupported));
    QVERIFY(okOnly);
    QVERIFY(toasts.seen.isEmpty());
    QCOMPARE(int(m_json->commands(0).size()), commandsBefore);

    devices->deleteDevices({device}, true);
    Widget_DeviceManagement::setDialogRunner({});
}

void TestJsonFamilyEmulator::firstFamilyDeviceStillGetsItsDialog()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    auto *device = new ZKDevice;
    device->Name = QStringLiteral("Hall recorder");
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = m_emu->port(0);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = unsigned(m_emu->spec(0).channels);
    QCOMPARE(devices->addDevice(device), 0);
    device->login();
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kWaitMs);
    QVERIFY(RemoteConfigDialogBase::offersPages(device));
    Toasts toasts;
    g_dialogsOpened = 0;
    RemoteConfigDialogBase::run(device, nullptr);
    QCOMPARE(g_dialogsOpened, 1);
    QVERIFY(toasts.seen.isEmpty());
    devices->deleteDevices({device}, true);
}

void TestJsonFamilyEmulator::deviceAddedAsTheOtherFamilyIsNotLeftSilent()
{
    // The default edition has no family choice: the recorder is added by its address as a
    // device of the first family. It logs in (both families share the login) but answers none
    // of that family's requests: the operator is told once, not at every retry.
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    Toasts toasts;
    const int reconnectMs = ZKDevice::reconnectInterval();
    ZKDevice::setReconnectInterval(200);
    auto *device = new ZKDevice;
    device->Name = QStringLiteral("Shed recorder");
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = m_json->port(0);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = 4;
    QCOMPARE(devices->addDevice(device), 0);
    toasts.watched = device;
    device->login();
    const QString told = device->Name + uiText(7722); // did not answer in time
    QTRY_VERIFY_WITH_TIMEOUT(toasts.seen.contains(told), kWaitMs);
    QCOMPARE(device->lastMessage, uiText(7722));
    // Told as a wrong password is: the views already show the reason (tool tip, row colour)
    // and the session is stopped, so nothing holds the GUI thread while the toast is up.
    QVERIFY(!device->loginResultText().isEmpty());
    QCOMPARE(toasts.shownWhenTold, device->loginResultText());
    QVERIFY(toasts.stoppedWhenTold);
    // Several more tries, still one notice.
    QTest::qWait(1500);
    QCOMPARE(toasts.seen.count(told), 1);
    QVERIFY(device->status() != ZKDevice::Online);
    ZKDevice::setReconnectInterval(reconnectMs);
    devices->deleteDevices({device}, true);
}

void TestJsonFamilyEmulator::refusedLoginIsSaidAsForTheFirstFamily_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("reason");
    QTest::newRow("first family, wrong password") << 0 << true << 439;
    QTest::newRow("JSON family, wrong password") << 1 << true << 439;
    // A port of the test's own on another loopback address, where nothing listens.
    QTest::newRow("first family, not reached") << 0 << false << 441;
    QTest::newRow("JSON family, not reached") << 1 << false << 441;
}

// A login the device refuses, or a device that cannot be reached, is said once in a notice and
// stays in the device's tool tip, whichever family the device is of.
void TestJsonFamilyEmulator::refusedLoginIsSaidAsForTheFirstFamily()
{
    QFETCH(int, family);
    QFETCH(bool, reachable);
    QFETCH(int, reason);
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    Toasts toasts;
    auto *device = new ZKDevice;
    device->Name = QStringLiteral("Gate recorder");
    device->FactoryType = family;
    device->Address = reachable ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.5");
    device->Port = !reachable ? deadPort("127.0.0.5") : family == 1 ? m_json->port(0) : m_emu->port(0);
    device->User = QStringLiteral("admin");
    device->Password = reachable ? QStringLiteral("wrong") : QStringLiteral("admin123");
    device->ChannelNum = 4;
    QCOMPARE(devices->addDevice(device), 0);
    device->login();
    const QString told = device->Name + uiText(reason);
    QTRY_VERIFY_WITH_TIMEOUT(toasts.seen.contains(told), kWaitMs);
    QCOMPARE(toasts.seen.count(told), 1);
    QVERIFY(device->status() != ZKDevice::Online);
    // The device's tool tip keeps the reason under its name.
    QVERIFY(!device->loginResultText().isEmpty());
    QVERIFY(uiText(reason).endsWith(device->loginResultText()));
    const QString tip = devices->index(devices->devices().indexOf(device), 0).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip.split(QLatin1Char('\n')).value(1), uiText(165) + device->loginResultText());
    devices->deleteDevices({device}, true);
}

QTEST_MAIN(TestJsonFamilyEmulator)
#include "tst_jsonfamily_emulator.moc"
