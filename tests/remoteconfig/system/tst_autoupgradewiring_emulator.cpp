// The automatic-upgrade page is reached: a device that announces automatic upgrade (byte 231 bit
// 0x40 with byte 173) gets the menu button in the branded edition, and while the page is open
// the firmware-check result of the device's status report reaches it, once per new result.
#include "../remoteconfigtestsupport.h"
#include "deadport.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/system/autoupgrade.h"
#include "remoteconfig/system/systempages.h"

#include <QPushButton>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;
using namespace RemoteConfig;

namespace {
constexpr int kBranded = 18;
const QString kNewFirmware = QStringLiteral("New firmware update is available ! Do you want to upgrade?");
} // namespace

class TestAutoUpgradeWiringEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        registerSystemPages();
        NetworkPages::setMessageRunner([this](const QString &text, const QString &) {
            m_messages << text;
            return false; // No: nothing joins the upgrade list
        });
    }
    void cleanupTestCase()
    {
        NetworkPages::setMessageRunner(nullptr);
        AppConfig::instance()->setFlag(kBranded, false);
        unregisterAllPages();
        QZKAdapterRelease();
    }
    void statusReportReachesTheOpenPage();

private:
    QStringList m_messages;
};

void TestAutoUpgradeWiringEmulator::statusReportReachesTheOpenPage()
{
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    orvadex::emu::FtpUpgradeOffer offer;
    offer.url = "ftp://127.0.0.1:" + QByteArray::number(deadPort()) + "/image.sw";
    offer.sha256 = QByteArray(32, '\x11');
    emu.setFtpUpgrade(0, offer);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    ZKDevice device;
    device.ID = 31;
    device.Address = QStringLiteral("127.0.0.1");
    device.Port = emu.port(0);
    device.User = QStringLiteral("admin");
    device.Password = QStringLiteral("admin123");
    device.login();
    QTRY_COMPARE_WITH_TIMEOUT(device.status(), int(ZKDevice::Online), kEventWaitMs);
    QVERIFY(device.capFtpUpgrade);

    // Without the branded edition the cloud page keeps its place and no upgrade page is offered.
    {
        RemoteConfigDialogBase dialog(&device, nullptr);
        QVERIFY(!dialog.shell()->menuPlan().offered(AutoUpgrade::kPageIndex));
    }
    AppConfig::instance()->setFlag(kBranded, true);
    {
        RemoteConfigDialogBase dialog(&device, nullptr);
        RemoteSetWidget *shell = dialog.shell();
        QVERIFY(shell->menuPlan().offered(AutoUpgrade::kPageIndex));
        QVERIFY(!shell->menuPlan().offered(19));
        shell->menuButton(AutoUpgrade::kPageIndex)->click();
        auto *page = dynamic_cast<AutoUpgrade *>(shell->page(AutoUpgrade::kPageIndex));
        QVERIFY(page);
        QCOMPARE(device.autoUpgradePage, static_cast<QObject *>(page));

        m_messages.clear();
        device.requestStatusReport();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages, QStringList{kNewFirmware}, kEventWaitMs);
        // The same result in the next reports is not asked again.
        device.requestStatusReport();
        device.requestStatusReport();
        QTest::qWait(1000);
        QCOMPARE(m_messages.size(), 1);
        shell->shutdown();
    }
    // The closed page no longer takes the device's reports.
    QCOMPARE(device.autoUpgradePage, nullptr);
    device.requestStatusReport();
    QTest::qWait(500);
    QCOMPARE(m_messages.size(), 1);
    device.logout(0);
}

QTEST_MAIN(TestAutoUpgradeWiringEmulator)
#include "tst_autoupgradewiring_emulator.moc"
