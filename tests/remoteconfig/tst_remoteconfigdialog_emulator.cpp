// End to end: the remote-configuration dialog opened from the live page's tree on an emulated
// recorder; a page saved, kept across a restart of the emulator, refreshed and set to its
// defaults; device commands and their replies, also after the dialog closed.
#include "db/zkuser.h"
#include "common/model_servicelocator.h"
#include "colourtestpage.h"
#include "testwait.h"
#include "commandtestpage.h"
#include "remoteconfigtestsupport.h"

#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"

#include "common/uitexttable.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "liveview/mainview_actions.h"
#include "widgets/dialog_titlebar.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using orvadex::emu::Emulator;
using namespace RemoteConfig;

namespace {

constexpr int kColourParam = ColourTestPage::kParamColour;
constexpr int kBrightnessOffset = ColourTestPage::kBrightnessOffset;

// Holds the running test's script. The dialog's hook is a plain function that cannot capture a
// test's locals, so the test stores its lambda here and runScenario() picks it up.
std::function<void(RemoteConfigDialogBase *)> &scenario()
{
    static std::function<void(RemoteConfigDialogBase *)> f;
    return f;
}

// Called when a dialog has opened. It plays the user's part, then rejects the dialog so that
// remoteConfig() can return to the test.
void runScenario(RemoteConfigDialogBase *dialog)
{
    // Calling an empty std::function would throw, and a test may open a dialog without a script.
    if (scenario())
        scenario()(dialog);
    dialog->reject(); // whatever happened, the dialog ends
}

// A logged-in device with its tree item, and the live page's actions on that item.
struct LiveDevice
{
    // Declared first and so destroyed last, because the tree item keeps a pointer to it.
    ZKDevice device;
    std::unique_ptr<ZKGroupDevice> item;
    QWidget livePage;
    std::unique_ptr<MainViewActions> actions;

    // Starts the login, builds the tree item and the actions, then runs the event loop until the
    // device is online. Returns false if that takes longer than kEventWaitMs.
    bool login(uint16_t port)
    {
        device.ID = 701;
        device.Name = QStringLiteral("Emulated recorder");
        device.Address = QStringLiteral("127.0.0.1");
        device.Port = port;
        device.User = QStringLiteral("admin");
        device.Password = QStringLiteral("admin123");
        device.login();
        item = std::make_unique<ZKGroupDevice>(&device, 0, nullptr);
        actions = std::make_unique<MainViewActions>(&livePage, nullptr);
        // The lambda keeps this, so the object must stay where it is; it looks up the item at the
        // time of the call.
        actions->setTreeItemSource([this] { return static_cast<QObject *>(item.get()); });
        return QTest::qWaitFor([&] { return device.status() == int(ZKDevice::Online); }, kEventWaitMs);
    }
    // Runs before the members are destroyed, so the logout still finds the item and the actions in
    // place.
    ~LiveDevice() { device.logout(0); }
};

// Every page of the table as a stand-in, so the menu alone decides what is offered.
void registerStandInPages()
{
    for (int i = 0; i < kPageCount; ++i)
        registerPage(i, [](const PageContext &c) { return new CommandTestPage(c.shell); });
}

// A failed check returns from this helper only, not from the test that called it. Call it last, as
// both callers do, or the test carries on after the failure. The message is the page index.
void checkOffered(const MenuPlan &plan, const QList<int> &offered, const QList<int> &notOffered)
{
    for (int i : offered)
        QVERIFY2(plan.offered(i), qPrintable(QString::number(i)));
    for (int i : notOffered)
        QVERIFY2(!plan.offered(i), qPrintable(QString::number(i)));
}

// Reads the record the emulator holds, past the dialog and its page, so it shows what was really
// saved. 0xFF means the record is too short to hold the byte; the cast keeps values above 127 from
// turning negative.
uint8_t storedBrightness(const Emulator &emu, int channel)
{
    Q_UNUSED(channel);
    const QByteArray r = emu.paramRecord(0, kColourParam);
    return r.size() > kBrightnessOffset ? uint8_t(r.at(kBrightnessOffset)) : 0xFF;
}

} // namespace

class TestRemoteConfigDialogEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        // The adapter is initialised once for the whole run, before any device logs in, and
        // released in cleanupTestCase().
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // Kept short so that a device that went away is found again within the time the tests
        // wait.
        ZKDevice::setReconnectInterval(300);
        // With the hook and the runner in place, remoteConfig() on the live page opens the real
        // dialog, and runScenario() then acts in it.
        RemoteConfigDialogBase::setOpenedHook(&runScenario);
        MainViewActions::setRemoteConfigRunner(&RemoteConfigDialogBase::run);
        // The live tree's entry asks for the logged-in user's rights: the super user holds them.
        auto *user = new ZKUser;
        user->ID = 1;
        user->Type = ZKUser::SuperUser;
        Model_ServiceLocator::setCurUser(user);
    }
    void cleanupTestCase()
    {
        // The user, runner and hook are process-wide, so they are cleared before the adapter is
        // released.
        Model_ServiceLocator::setCurUser(nullptr);
        MainViewActions::setRemoteConfigRunner(nullptr);
        RemoteConfigDialogBase::setOpenedHook(nullptr);
        QZKAdapterRelease();
    }
    // The page table is shared by the tests; a page registered by one would otherwise appear in
    // the next one's menu.
    void init() { RemoteConfig::unregisterAllPages(); }
    void cleanup()
    {
        // The script refers to locals of the test that has just returned, so it must not stay
        // callable.
        scenario() = nullptr;
        RemoteConfig::unregisterAllPages();
    }

    void pageSavedKeptAcrossRestartRefreshedAndDefaulted();
    void commandsAndTheirReplies_data();
    void commandsAndTheirReplies();
    void rebootTakesTheDeviceAway();
    void replyAfterTheDialogClosedReachesNothing();
    void mediaPortDecidesTheCameraMenu_data();
    void mediaPortDecidesTheCameraMenu();
    void profilesShapeTheMenu_data();
    void profilesShapeTheMenu();
};

// Follows one brightness value through the dialog: edited, saved, kept while the device restarts,
// read again with Refresh and finally replaced by the default. The form and the emulator's own
// record are checked separately, because they are meant to differ after Default.
void TestRemoteConfigDialogEmulator::pageSavedKeptAcrossRestartRefreshedAndDefaulted()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    orvadex::emu::Options options;
    options.devices = 1;
    options.stateDir = state.path();
    // Held by pointer so that the script can destroy the emulator and start another while the
    // dialog stays open.
    auto emu = std::make_unique<Emulator>(options);
    QString error;
    QVERIFY2(emu->start(&error), qPrintable(error));
    options.port = emu->port(0); // the restarted device comes back on its port
    // Read before any client connects, so it is the value Default is expected to bring back.
    const uint8_t factory = storedBrightness(*emu, 0);

    registerPage(ColourTestPage::kPageIndex, [](const PageContext &c) { return new ColourTestPage(c.shell); });
    LiveDevice live;
    QVERIFY(live.login(emu->port(0)));

    // Inside the script a failed QVERIFY would leave only the lambda, and the test would go on. So
    // failures are collected as text and checked once the dialog has closed.
    QStringList failures;
    // Without this, a dialog that never opened would leave the failure list empty and the test
    // would pass.
    bool ran = false;
    // Returns its argument, so a step that later ones depend on can end the script.
    auto check = [&](bool ok, const QString &what) {
        if (!ok)
            failures << what;
        return ok;
    };
    scenario() = [&](RemoteConfigDialogBase *dialog) {
        ran = true;
        RemoteSetWidget *shell = dialog->shell();
        // The cast gives null when the page is missing or of another type, and the script then
        // stops before using it.
        auto *page = dynamic_cast<ColourTestPage *>(shell->page(ColourTestPage::kPageIndex));
        if (!check(page && shell->currentIndex() == ColourTestPage::kPageIndex, QStringLiteral("the test page opens first")))
            return;
        const QString name = shell->menuButton(ColourTestPage::kPageIndex)->text();
        // The whole status line is compared: text 648, the page's menu name and text 649,
        // separated by spaces.
        check(shell->statusLabel()->text() == uiText(648) + QLatin1Char(' ') + name + QLatin1Char(' ') + uiText(649),
              QStringLiteral("read status: ") + shell->statusLabel()->text());
        page->channels->setCurrentIndex(0);
        const int before = page->brightnessOf(0);
        check(before == factory, QStringLiteral("factory brightness read"));
        QTest::keyClick(page->brightness, Qt::Key_Right);
        // Save is enabled through the event loop, not within the key press, so it has to be waited
        // for.
        check(QTest::qWaitFor([&] { return shell->saveButton()->isEnabled(); }, kEventWaitMs), QStringLiteral("an edit enables Save"));
        shell->saveButton()->click();
        // Checked without waiting, so the write must be complete when click() returns.
        check(storedBrightness(*emu, 0) == before + 1, QStringLiteral("saved on the device"));

        // The device goes away and comes back on its state folder.
        emu.reset();
        // The loss has to be seen before the new emulator starts. Otherwise the later wait for an
        // enabled Refresh could succeed at once on the old state.
        check(QTest::qWaitFor([&] { return !shell->refreshButton()->isEnabled(); }, kEventWaitMs),
              QStringLiteral("a lost connection disables Refresh"));
        // Same options as before, so the same state folder, and the port that the still open
        // session tries to reach again.
        emu = std::make_unique<Emulator>(options);
        QString restartError;
        if (!check(emu->start(&restartError), QStringLiteral("restart: ") + restartError))
            return;
        check(QTest::qWaitFor([&] { return shell->refreshButton()->isEnabled(); }, kEventWaitMs),
              QStringLiteral("a regained connection enables Refresh"));
        page->records[0][kBrightnessOffset] = char(0); // what the form holds now is not what Refresh shows
        shell->refreshButton()->click();
        // Only the start and the end are compared here, so the page name between them is not
        // checked.
        check(shell->statusLabel()->text().startsWith(uiText(612)) && shell->statusLabel()->text().endsWith(uiText(649)),
              QStringLiteral("refresh status: ") + shell->statusLabel()->text());
        // The record and the slider are both checked, since either could be updated without the
        // other.
        check(page->brightnessOf(0) == before + 1 && page->brightness->value() == before + 1,
              QStringLiteral("refresh shows the saved value"));

        shell->defaultButton()->click();
        check(page->brightnessOf(0) == factory && page->brightness->value() == factory,
              QStringLiteral("default shows the factory value"));
        // Default changes the form only: the device still holds before + 1 until someone saves.
        check(storedBrightness(*emu, 0) == before + 1, QStringLiteral("default writes nothing"));
        check(QTest::qWaitFor([&] { return shell->saveButton()->isEnabled(); }, kEventWaitMs),
              QStringLiteral("defaults count as an edit"));
        // Closes the dialog the way its title bar asks for it; the reject() in runScenario() still
        // follows.
        emit dialog->titleBar()->closeRequest();
    };
    // Returns once the dialog has ended, so the results of the script can be checked below.
    live.actions->remoteConfig();
    QVERIFY(ran);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

// Each row gives the status text right after the click and the one after the reply. Rebooting an
// IP channel keeps text 306 throughout. A format shows 2197 while it runs, then 2194 for code 1 or
// 2195 for code 7.
void TestRemoteConfigDialogEmulator::commandsAndTheirReplies_data()
{
    QTest::addColumn<int>("command"); // 0 IP-channel reboot, 1 format
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("started");
    QTest::addColumn<QString>("finished");
    QTest::newRow("IP-channel reboot") << 0 << 0 << uiText(306) << uiText(306);
    QTest::newRow("format done") << 1 << 1 << uiText(2197) << uiText(2194);
    QTest::newRow("format failed") << 1 << 7 << uiText(2197) << uiText(2195);
}

void TestRemoteConfigDialogEmulator::commandsAndTheirReplies()
{
    QFETCH(int, command);
    QFETCH(int, code);
    QFETCH(QString, started);
    QFETCH(QString, finished);
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    // Set before the dialog opens, so the answer is ready when the command arrives.
    emu.setCommandReply(0, command == 0 ? CommandTestPage::kRebootIpc : CommandTestPage::kFormat, code, "done");
    // The command page is registered under an index whose menu button the script can click: 29 for
    // the reboot, 17 for the format.
    const int index = command == 0 ? 29 : 17;
    registerPage(index, [](const PageContext &c) { return new CommandTestPage(c.shell); });
    LiveDevice live;
    QVERIFY(live.login(emu.port(0)));

    QStringList failures;
    scenario() = [&](RemoteConfigDialogBase *dialog) {
        RemoteSetWidget *shell = dialog->shell();
        shell->menuButton(index)->click();
        auto *page = dynamic_cast<CommandTestPage *>(shell->page(index));
        if (!page) {
            failures << QStringLiteral("no command page");
            return;
        }
        // The counter is static and runs on across tests, so the script looks for a rise and not
        // for a fixed number.
        const int before = CommandTestPage::repliesReceived();
        (command == 0 ? page->rebootIpc : page->format)->click();
        if (shell->statusLabel()->text() != started)
            failures << QStringLiteral("start status: ") + shell->statusLabel()->text();
        if (!QTest::qWaitFor([&] { return CommandTestPage::repliesReceived() > before; }, kEventWaitMs))
            failures << QStringLiteral("no reply");
        // The reply has been counted, but updates it posted may still be queued; they must be
        // delivered before the status is read.
        drainPostedEvents();
        if (shell->statusLabel()->text() != finished)
            failures << QStringLiteral("reply status: ") + shell->statusLabel()->text();
        // Once the reply is in, the user has to be able to work on the page again.
        if (!page->isEnabled())
            failures << QStringLiteral("page stays disabled");
    };
    live.actions->remoteConfig();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

void TestRemoteConfigDialogEmulator::rebootTakesTheDeviceAway()
{
    orvadex::emu::Options options;
    options.devices = 1;
    // Keeps the device away long enough for the script to see each stage in turn: rebooting,
    // Refresh disabled, Refresh enabled again.
    options.rebootMs = 3000;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    registerPage(29, [](const PageContext &c) { return new CommandTestPage(c.shell); });
    LiveDevice live;
    QVERIFY(live.login(emu.port(0)));
    QStringList failures;
    scenario() = [&](RemoteConfigDialogBase *dialog) {
        RemoteSetWidget *shell = dialog->shell();
        shell->menuButton(29)->click();
        auto *page = dynamic_cast<CommandTestPage *>(shell->page(29));
        page->reboot->click();
        if (shell->statusLabel()->text() != uiText(306))
            failures << QStringLiteral("start status: ") + shell->statusLabel()->text();
        if (!QTest::qWaitFor([&] { return emu.rebooting(0); }, kEventWaitMs))
            failures << QStringLiteral("the device did not reboot");
        // Waiting for the disabled state first gives the next wait its meaning, since Refresh was
        // enabled to begin with.
        if (!QTest::qWaitFor([&] { return !shell->refreshButton()->isEnabled(); }, kEventWaitMs))
            failures << QStringLiteral("Refresh stays enabled while the device is away");
        if (!QTest::qWaitFor([&] { return shell->refreshButton()->isEnabled(); }, kEventWaitMs))
            failures << QStringLiteral("Refresh not back after the reboot");
    };
    live.actions->remoteConfig();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

// The format reply is held back by 1500 ms while the dialog closes right after the click, so the
// reply finds its page destroyed. It must be dropped without reaching a page or disturbing the
// session.
void TestRemoteConfigDialogEmulator::replyAfterTheDialogClosedReachesNothing()
{
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    emu.setCommandReply(0, CommandTestPage::kFormat, 1, "late", 1500);
    registerPage(17, [](const PageContext &c) { return new CommandTestPage(c.shell); });
    LiveDevice live;
    QVERIFY(live.login(emu.port(0)));
    // A static counter can still be read when the page is gone, which is what makes a stray reply
    // visible.
    const int before = CommandTestPage::repliesReceived();
    bool sent = false;
    scenario() = [&](RemoteConfigDialogBase *dialog) {
        RemoteSetWidget *shell = dialog->shell();
        shell->menuButton(17)->click();
        auto *page = dynamic_cast<CommandTestPage *>(shell->page(17));
        page->format->click();
        // Copied out while the page exists; after remoteConfig() returns there is none to ask.
        sent = page->bound[RemoteCommandPage::FormatDisk];
    };
    live.actions->remoteConfig(); // the dialog closes while the device still works on it
    QVERIFY(sent);
    // The reply is due after 1500 ms, so this leaves about as long again for it to arrive and be
    // handled.
    QTest::qWait(3000); // the reply comes now, to a page that is gone
    QCOMPARE(CommandTestPage::repliesReceived(), before);
    // The session is still fine.
    QVERIFY(live.device.status() == int(ZKDevice::Online));
}

// The two rows change the SD-card setting and the language list together, so they show the
// combined effect and not which setting governs which page. Page 5 stays when the other five
// disappear.
void TestRemoteConfigDialogEmulator::mediaPortDecidesTheCameraMenu_data()
{
    QTest::addColumn<int>("sdcard");
    QTest::addColumn<QByteArray>("languages");
    QTest::addColumn<QList<int>>("offered");
    QTest::addColumn<QList<int>>("notOffered");
    QTest::newRow("SD card, Chinese") << 1 << QByteArray("ENU,CHS") << QList<int>{3, 4, 17, 16, 42} << QList<int>{};
    QTest::newRow("no SD-card page") << 0 << QByteArray("ENU") << QList<int>{5} << QList<int>{3, 4, 17, 16, 42};
}

void TestRemoteConfigDialogEmulator::mediaPortDecidesTheCameraMenu()
{
    QFETCH(int, sdcard);
    QFETCH(QByteArray, languages);
    QFETCH(QList<int>, offered);
    QFETCH(QList<int>, notOffered);
    orvadex::emu::Options options;
    options.devices = 3;
    Emulator emu(options);
    orvadex::emu::DeviceSpec camera = Emulator::demoSpec(2);
    camera.profile.typeCode = 0x5A4B0402u;
    camera.profile.sdcardPageShow = sdcard;
    camera.profile.languages = languages;
    emu.setSpec(2, camera);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    registerStandInPages();
    LiveDevice live;
    QVERIFY(live.login(emu.port(2)));
    // The menu plan is built from the device object, so the dialog must not be created before the
    // setting has arrived there.
    QTRY_COMPARE_WITH_TIMEOUT(live.device.sdcardPageShow, sdcard, kEventWaitMs);
    // Created but never run, so the opened hook plays no part; the plan alone is inspected. The
    // dialog is declared after live and so destroyed before the device it points to.
    RemoteConfigDialogBase dialog(&live.device, nullptr);
    checkOffered(dialog.shell()->menuPlan(), offered, notOffered);
}

using ProfileBytes = QList<QPair<int, int>>;

// A row picks a demo device, may replace its type code and sets single profile bytes, given as
// offset and value. The two lists are samples and need not cover the whole menu: an index in
// neither is left unchecked.
void TestRemoteConfigDialogEmulator::profilesShapeTheMenu_data()
{
    QTest::addColumn<int>("demo"); // 0 DVR, 1 NVR, 2 camera
    QTest::addColumn<uint32_t>("typeCode"); // 0: the emulator's
    QTest::addColumn<ProfileBytes>("bytes");
    QTest::addColumn<QList<int>>("offered");
    QTest::addColumn<QList<int>>("notOffered");
    QTest::newRow("kind 1") << 0 << 0x5A4B0100u << ProfileBytes{} << QList<int>{45, 46, 47, 11, 8} << QList<int>{1, 48};
    // The reverse of the row above for pages 48 and 45: kind 1 offers 45 and not 48, this one 48
    // and not 45.
    QTest::newRow("kind 6 hybrid reads as kind 0") << 0 << 0x5A4B0600u << ProfileBytes{{244, 1}, {245, 4}}
                                                   << QList<int>{48, 1, 35, 8, 9} << QList<int>{45};
    QTest::newRow("kind 3") << 1 << 0x5A4B0300u << ProfileBytes{} << QList<int>{1, 8, 9} << QList<int>{11, 48};
    QTest::newRow("kind 4 camera 0406") << 2 << 0x5A4B0406u << ProfileBytes{} << QList<int>{44, 36, 38} << QList<int>{40, 41, 54};
    // This row and the next differ only in byte 245. Set to 0 here, it brings page 60; the row
    // without it must not offer that page.
    QTest::newRow("model 50 display variant") << 0 << 0u << ProfileBytes{{234, 50}, {245, 0}} << QList<int>{58, 59, 60}
                                              << QList<int>{13, 49};
    // The stream-address table serves IP channels only.
    QTest::newRow("model 50 without IP channels") << 0 << 0u << ProfileBytes{{234, 50}} << QList<int>{58, 59}
                                                  << QList<int>{60};
    // The models split the pages around a shared one: 33 is offered in this row and the next, but
    // 30 belongs to model 3 and 62 to model 2.
    QTest::newRow("model 3 analytics schedule") << 0 << 0u << ProfileBytes{{234, 3}, {416, 0x08}} << QList<int>{33, 55, 61, 30, 32} << QList<int>{31, 62, 56, 57};
    QTest::newRow("model 2 analytics schedule") << 0 << 0u << ProfileBytes{{234, 2}, {416, 0x28}} << QList<int>{33, 62, 63, 64} << QList<int>{30};
    QTest::newRow("capability bytes") << 0 << 0u << ProfileBytes{{228, 0x02}, {229, 0xE0}, {230, 0x41}, {223, 1}}
                                      << QList<int>{13, 14, 19, 25} << QList<int>{29, 11};
    // The same byte 433 is set in both PIR rows. Model 50 in the second one swaps page 65 for
    // pages 66 and 67.
    QTest::newRow("PIR") << 0 << 0u << ProfileBytes{{433, 0x10}} << QList<int>{65} << QList<int>{66, 67};
    QTest::newRow("PIR display variant") << 0 << 0u << ProfileBytes{{433, 0x10}, {234, 50}} << QList<int>{66, 67} << QList<int>{65};
}

void TestRemoteConfigDialogEmulator::profilesShapeTheMenu()
{
    QFETCH(int, demo);
    QFETCH(uint32_t, typeCode);
    // The alias is needed here: written out, the comma in QPair<int, int> would split the macro's
    // arguments.
    QFETCH(ProfileBytes, bytes);
    QFETCH(QList<int>, offered);
    QFETCH(QList<int>, notOffered);
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(demo);
    // A type code of 0 leaves the demo device's own in place.
    if (typeCode)
        spec.profile.typeCode = typeCode;
    // Added to the bytes the demo spec already has. The values are written as int in the rows and
    // must fit into one byte.
    for (const auto &[offset, value] : bytes)
        spec.profile.bytes.append({offset, uint8_t(value)});
    emu.setSpec(0, spec);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    // Must come before the dialog is built. With a page behind each index, a page not offered is
    // the menu's decision and not a missing registration.
    registerStandInPages();
    LiveDevice live;
    QVERIFY(live.login(emu.port(0)));
    RemoteConfigDialogBase dialog(&live.device, nullptr);
    checkOffered(dialog.shell()->menuPlan(), offered, notOffered);
}

QTEST_MAIN(TestRemoteConfigDialogEmulator)
#include "tst_remoteconfigdialog_emulator.moc"
