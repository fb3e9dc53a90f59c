// Every page the configuration menu offers on each device of the demo fleet opens: no "no channel
// has this function" refusal, a page is built, the read does not fail, and a page with a channel
// list has a channel chosen. Each opened page's picture is saved as gallery/fleet/<profile>-<page>.png
// to be looked at.
#include "remoteconfigtestsupport.h"

#include "remoteconfig/alarm/alarmpages.h"
#include "remoteconfig/analytics/analyticspages.h"
#include "remoteconfig/channel/channelpages.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/stream/capturepages.h"
#include "remoteconfig/stream/streampages.h"
#include "remoteconfig/system/systempages.h"

#include "common/uitexttable.h"
#include "common/zkproxystyle.h"
#include "gallerypictures.h"
#include "demofleet.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "emulator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace RemoteConfig;
namespace emu = orvadex::emu;

namespace {

constexpr int kWaitMs = 60000;
constexpr int kTextFailed = 650;

struct Toasts
{
    QStringList texts;
    Toasts() { setToastHandler([this](const QString &t) { texts << t; }); }
    ~Toasts() { setToastHandler(nullptr); }
};

bool hasOnlineChannel(const ZKDevice &device)
{
    for (const ZKChannelStatus &s : device.channelStatus())
        if (s.state() == ZKChannelStatus::kOnline)
            return true;
    return false;
}

// The channel list a page shows at its top, when it has one.
QComboBox *channelList(ParamDlg *page)
{
    for (QComboBox *box : page->findChildren<QComboBox *>())
        if (box->objectName().contains(QLatin1String("channel"), Qt::CaseInsensitive))
            return box;
    return nullptr;
}

} // namespace

class TestFleetPagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The console's style and style sheet, so that the saved pictures show what it shows.
        QApplication::setStyle(new ZkProxyStyle);
        initWidgetTestEnvironment(true);
        QVERIFY(QDir().mkpath(fleetFolder()));
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // Questions a page asks are answered no: the test only opens pages.
        RemoteSetWidget::setMessageRunner([](const QString &) { return false; });
        registerChannelPages();
        registerStreamPages();
        registerCapturePages();
        registerNetworkPages();
        registerSystemPages();
        RemoteConfig::registerAlarmPages();
        registerAnalyticsPages();
    }
    void cleanupTestCase()
    {
        RemoteSetWidget::setMessageRunner(nullptr);
        RemoteConfig::unregisterAllPages();
        QZKAdapterRelease();
    }

    void everyOfferedPageOpens_data();
    void everyOfferedPageOpens();

private:
    static QString fleetFolder() { return galleryFolder() + QStringLiteral("/fleet"); }
};

void TestFleetPagesEmulator::everyOfferedPageOpens_data()
{
    QTest::addColumn<QString>("profile");
    for (const emu::FleetDevice &device : emu::demoFleet())
        QTest::newRow(qPrintable(device.profile)) << device.profile;
}

void TestFleetPagesEmulator::everyOfferedPageOpens()
{
    QFETCH(QString, profile);
    emu::DeviceSpec spec;
    QVERIFY(emu::namedProfile(profile, &spec));
    emu::Options options;
    options.devices = 1;
    emu::Emulator emulator(options);
    emulator.setSpec(0, spec);
    QString error;
    QVERIFY2(emulator.start(&error), qPrintable(error));

    ZKDevice device;
    device.ID = 950;
    device.Name = profile;
    device.Address = QStringLiteral("127.0.0.1");
    device.Port = emulator.port(0);
    device.User = QStringLiteral("admin");
    device.Password = QStringLiteral("admin123");
    device.login();
    QVERIFY(QTest::qWaitFor([&] { return device.status() == int(ZKDevice::Online); }, kWaitMs));
    if (menuKind(device.devInfo) == 4)
        QVERIFY(QTest::qWaitFor([&] { return device.sdcardPageShow >= 0; }, kWaitMs));
    if (spec.analogChannels < spec.channels && menuKind(device.devInfo) != 4)
        QVERIFY(QTest::qWaitFor([&] { return hasOnlineChannel(device); }, kWaitMs));
    if (device.devInfo.byte(emu::profilebytes::kFunctionReport) & emu::profilebytes::kFunctionReportBit)
        QVERIFY(QTest::qWaitFor([&] { return device.channelFunctions[0] != 0; }, kWaitMs));

    QStringList failures;
    {
        Toasts toasts;
        RemoteConfigDialogBase dialog(&device, nullptr);
        RemoteSetWidget *shell = dialog.shell();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const MenuPlan &plan = shell->menuPlan();
        for (int index = 0; index < kPageCount; ++index) {
            if (!plan.offered(index) || !plan.groupShown[size_t(plan.group[size_t(index)])])
                continue;
            const QString name = QStringLiteral("page %1 (%2)").arg(index).arg(plan.texts[size_t(index)]);
            QPushButton *button = shell->menuButton(index);
            if (!button || !RemoteConfig::hasPage(index)) {
                failures << name + QStringLiteral(": no page is built");
                continue;
            }
            toasts.texts.clear();
            button->click();
            drainPostedEvents();
            ParamDlg *page = shell->page(index);
            const QString picture = QStringLiteral("%1/%2-%3.png").arg(fleetFolder(), profile).arg(index, 2, 10, QLatin1Char('0'));
            if (!dialog.grab().toImage().save(picture))
                failures << name + QStringLiteral(": picture not saved");
            if (!toasts.texts.isEmpty())
                failures << name + QStringLiteral(": refused: ") + toasts.texts.join(QLatin1Char(' '));
            else if (!page || shell->currentIndex() != index)
                failures << name + QStringLiteral(": not shown");
            else if (shell->statusLabel()->text().endsWith(uiText(kTextFailed)))
                failures << name + QStringLiteral(": ") + shell->statusLabel()->text();
            else if (QComboBox *channels = channelList(page); channels && channels->isVisible() && channels->count() > 0
                                                            && channels->currentIndex() < 0)
                failures << name + QStringLiteral(": no channel chosen");
        }
        shell->shutdown();
    }
    device.logout(0);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
}

QTEST_MAIN(TestFleetPagesEmulator)
#include "tst_fleetpages_emulator.moc"
