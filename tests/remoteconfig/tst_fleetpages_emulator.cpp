// Every page the configuration menu offers on each device of the demo fleet opens: no "no channel
// has this function" refusal, a page is built, the read does not fail, and a page with a channel
// list has a channel chosen. Each opened page's picture is saved as gallery/fleet/<profile>-<page>.png
// to be looked at.
#include "testpart.h"
#include "net/zknet.h"
#include "testwait.h"
#include "remoteconfigtestsupport.h"

#include "remoteconfig/alarm/alarmpages.h"
#include "remoteconfig/analytics/analyticspages.h"
#include "remoteconfig/channel/channelpages.h"
#include "remoteconfig/network/gb28181.h"
#include "remoteconfig/network/networkpage.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/fieldcheck.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/stream/capturepages.h"
#include "remoteconfig/stream/newnvrmainstreampage.h"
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
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace RemoteConfig;
namespace emu = orvadex::emu;

namespace {

constexpr int kWaitMs = 60000;
constexpr int kTextSave = 613;
constexpr int kTextFailed = 650;

// A save the page refuses, on a page of a device of the fleet.
enum Refusal { NetworkPortZero, KeyFrameOutOfRange, Gb28181HalfTypedAddress };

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

// An emulator of one device of the named fleet profile, started; null with the reason otherwise.
std::unique_ptr<emu::Emulator> startedProfile(const QString &profile, emu::DeviceSpec *spec, QString *error)
{
    if (!emu::namedProfile(profile, spec)) {
        *error = QStringLiteral("no fleet profile %1").arg(profile);
        return nullptr;
    }
    emu::Options options;
    options.devices = 1;
    auto emulator = std::make_unique<emu::Emulator>(options);
    emulator->setSpec(0, *spec);
    if (!emulator->start(error))
        return nullptr;
    return emulator;
}

// Logs the device in and waits for what the menu and the pages read after the login.
bool loggedIn(ZKDevice *device, const QString &profile, const emu::DeviceSpec &spec, uint16_t port)
{
    device->ID = 950;
    device->Name = profile;
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = port;
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->login();
    if (!QTest::qWaitFor([&] { return device->status() == int(ZKDevice::Online); }, kWaitMs))
        return false;
    if (menuKind(device->devInfo) == 4 && !QTest::qWaitFor([&] { return device->sdcardPageShow >= 0; }, kWaitMs))
        return false;
    if (spec.analogChannels < spec.channels && menuKind(device->devInfo) != 4
        && !QTest::qWaitFor([&] { return hasOnlineChannel(*device); }, kWaitMs))
        return false;
    if ((device->devInfo.byte(emu::profilebytes::kFunctionReport) & emu::profilebytes::kFunctionReportBit)
        && !QTest::qWaitFor([&] { return device->channelFunctions[0] != 0; }, kWaitMs))
        return false;
    return true;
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
        // A stream request waits for the emulator to make the channel's first pictures: a loaded
        // machine's time, not the usual five seconds (a session takes it at its login).
        ZKNetSetTimeout(kEventWaitMs);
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
    void refusedSaveLeavesSaveUsable_data();
    void refusedSaveLeavesSaveUsable();

private:
    static QString fleetFolder() { return galleryFolder() + QStringLiteral("/fleet"); }
};

void TestFleetPagesEmulator::everyOfferedPageOpens_data()
{
    QTest::addColumn<QString>("profile");
    // CTest runs this test in parts side by side: on a loaded machine the whole fleet's pages
    // take longer than one test function may.
    const TestPart part = testPart();
    const QList<emu::FleetDevice> fleet = emu::demoFleet();
    for (int i = 0; i < fleet.size(); ++i)
        if (part.keeps(i))
            QTest::newRow(qPrintable(fleet.at(i).profile)) << fleet.at(i).profile;
}

void TestFleetPagesEmulator::everyOfferedPageOpens()
{
    QFETCH(QString, profile);
    emu::DeviceSpec spec;
    QString error;
    const std::unique_ptr<emu::Emulator> emulator = startedProfile(profile, &spec, &error);
    QVERIFY2(emulator, qPrintable(error));

    ZKDevice device;
    QVERIFY(loggedIn(&device, profile, spec, emulator->port(0)));

    QStringList failures;
    {
        Toasts toasts;
        RemoteConfigDialogBase dialog(&device, nullptr);
        RemoteSetWidget *shell = dialog.shell();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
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

void TestFleetPagesEmulator::refusedSaveLeavesSaveUsable_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("refusal");
    struct Row {
        const char *name;
        const char *profile;
        int index;
        Refusal refusal;
    };
    const Row rows[] = {
        {"network media port 0", "dvr", NetworkPage::kPageIndex, NetworkPortZero},
        {"key frame interval 500", "camera", NewNVRMainStreamPage::kPageIndex, KeyFrameOutOfRange},
        {"GB28181 switched on with a half-typed server address", "camera-other", GB28181::kPageIndex,
         Gb28181HalfTypedAddress},
    };
    const TestPart part = testPart();
    for (int i = 0; i < int(std::size(rows)); ++i)
        if (part.keeps(i))
            QTest::newRow(rows[i].name) << QString::fromLatin1(rows[i].profile) << rows[i].index << int(rows[i].refusal);
}

// Whatever page refuses a save, the refusal goes one way: one message over the dialog naming the
// field, the cursor in that field, the status line saying the save failed, and Save and Save
// all usable again for the mended value.
void TestFleetPagesEmulator::refusedSaveLeavesSaveUsable()
{
    QFETCH(QString, profile);
    QFETCH(int, index);
    QFETCH(int, refusal);
    emu::DeviceSpec spec;
    QString error;
    const std::unique_ptr<emu::Emulator> emulator = startedProfile(profile, &spec, &error);
    QVERIFY2(emulator, qPrintable(error));
    ZKDevice device;
    QVERIFY(loggedIn(&device, profile, spec, emulator->port(0)));

    QStringList messages;
    RemoteConfig::setMessageRunner([&messages](const QString &text, const QString &) {
        messages << text;
        return true;
    });
    {
        Toasts toasts;
        RemoteConfigDialogBase dialog(&device, nullptr);
        RemoteSetWidget *shell = dialog.shell();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
        QVERIFY2(shell->menuPlan().offered(index), qPrintable(QString::number(index)));
        shell->openPage(index);
        drainPostedEvents();
        ParamDlg *page = shell->page(index);
        QVERIFY(page);
        QCOMPARE(shell->currentIndex(), index);
        QVERIFY(!shell->statusLabel()->text().endsWith(uiText(kTextFailed)));

        QLineEdit *field = nullptr;
        QString expected;
        switch (Refusal(refusal)) {
        case NetworkPortZero: {
            auto *network = qobject_cast<NetworkPage *>(page);
            QVERIFY(network);
            field = network->lineEdit(NetFields::MediaPortEntry);
            field->setText(QStringLiteral("0"));
            expected = RemoteConfig::namedMessage(network->label(NetFields::MediaPortEntry)->text(),
                                                  uiText(NetworkPages::kTextBadPort));
            break;
        }
        case KeyFrameOutOfRange: {
            auto *stream = qobject_cast<NewNVRMainStreamPage *>(page);
            QVERIFY(stream);
            field = stream->keyFrameField();
            QVERIFY(field->isVisibleTo(stream));
            field->setText(QStringLiteral("500"));
            expected = RemoteConfig::namedMessage(uiText(1956), uiText(4743));
            break;
        }
        case Gb28181HalfTypedAddress: {
            auto *gb = qobject_cast<GB28181 *>(page);
            QVERIFY(gb);
            if (!gb->enableBox()->isChecked())
                gb->enableBox()->click();
            field = gb->field(GB28181::ServerIpRow);
            field->setText(QStringLiteral("192.168"));
            expected = RemoteConfig::namedMessage(gb->label(GB28181::ServerIpRow)->text(),
                                                  uiText(NetworkPages::kTextBadAddress));
            break;
        }
        }
        QVERIFY(field);
        // The edit as the operator makes it: the page reports it and Save comes on.
        RemoteConfig::markModified(page);
        drainPostedEvents();
        QTRY_VERIFY_WITH_TIMEOUT(shell->saveButton()->isEnabled(), kEventWaitMs);
        shell->saveButton()->click();
        QCOMPARE(messages, QStringList{expected});
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(shell->statusLabel()->text(), uiText(kTextSave) + QLatin1Char(' ') + uiText(kTextFailed));
        QVERIFY(shell->saveButton()->isEnabled());
        QVERIFY(shell->saveAllButton()->isEnabled());
        QVERIFY(toasts.texts.isEmpty());
        shell->shutdown();
    }
    RemoteConfig::setMessageRunner({});
    device.logout(0);
}

QTEST_MAIN(TestFleetPagesEmulator)
#include "tst_fleetpages_emulator.moc"
