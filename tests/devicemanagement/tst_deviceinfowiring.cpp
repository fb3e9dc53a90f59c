// How the console reaches this subsystem's pieces: the device information page as a tab of the
// main window, the wizard from the Help menu and at the first login, and the firmware-upgrade
// window's auto-show switched on by the main window's upgrade prompt.
#include "device/session/sessiontestsupport.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "devicemanagement/deviceinfopages.h"
#include "devicemanagement/widget_devinfo.h"
#include "devicemanagement/widget_ftp_upgrade.h"
#include "devicemanagement/widget_wizard.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_menu.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "mainwindow/window_main.h"
#include "widgets/dialog_base.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

// These cases use the main window's own entry points, openPage, the menu action, startWizard and
// enableUpgradePrompt, and then check which widget answers. initTestCase sets up one console
// session and registers the pages once, and each case then creates its own Window_Main on top of
// it. Page, dialog and upgrade registrations are process-wide, so cleanupTestCase takes them back
// before it releases the session.
class TestDeviceInfoWiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void deviceInfoPageIsOneTabOfTheMainWindow();
    void helpMenuAndStartWizardOpenTheWizard();
    void upgradePromptLetsTheWindowShowItself();

private:
    // Declared before the locator, so it is destroyed after it, the same order cleanupTestCase
    // uses.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void TestDeviceInfoWiring::initTestCase()
{
    loadEnglishTexts();
    startConsoleAsSuperUser(m_db, m_locator);
    // Window state saved by an earlier run would otherwise carry over into this one. The caller
    // owns the returned settings object, and sync writes the cleared state out at once.
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    settings->clear();
    settings->sync();
    // Has to run before the first case, which opens a page by the name "deviceinfo".
    registerDeviceInfoPages();
}

void TestDeviceInfoWiring::cleanupTestCase()
{
    unregisterFtpUpgradeHooks();
    Widget_Ftp_Upgrade::destroy();
    FeaturePages::clear();
    FeatureDialogs::unregisterDialog(FeatureDialogs::Wizard);
    // An empty function takes the handler out again.
    Window_Main::setUpgradePromptHandler({});
    m_locator.reset();
    m_db.reset();
}

void TestDeviceInfoWiring::deviceInfoPageIsOneTabOfTheMainWindow()
{
    Window_Main window;
    QWidget *page = window.pageOpener()->openPage(QStringLiteral("deviceinfo"));
    auto *info = qobject_cast<Widget_DevInfo *>(page);
    QVERIFY(info);
    QCOMPARE(page->objectName(), QStringLiteral("deviceinfo"));
    QCOMPARE(info->parentWindow(), static_cast<QWidget *>(&window));
    // Opening the same name again must return the existing widget, not a second tab.
    QCOMPARE(window.pageOpener()->openPage(QStringLiteral("deviceinfo")), page);
    QCOMPARE(FeaturePages::kind(QStringLiteral("deviceinfo"))->viewType, int(FeaturePages::DeviceInfo));
    QWidget other;
    // The host window is kept per page and can be replaced; hostWindow must then name the new one.
    FeaturePages::setHostWindow(page, &other);
    QCOMPARE(FeaturePages::hostWindow(page), &other);
}

// The wizard is modal, so the calls below do not return while it is open. A repeating timer
// therefore works from inside the modal loop, finds the wizard and cancels it.
void TestDeviceInfoWiring::helpMenuAndStartWizardOpenTheWizard()
{
    Window_Main window;
    QAction *action = window.mainMenu()->action(MainWindowMenu::Wizard);
    QVERIFY(action);
    QVERIFY(action->isVisible());
    int opened = 0;
    QTimer finder;
    connect(&finder, &QTimer::timeout, this, [&] {
        // The wizard is the content of a Dialog_Base frame, and the frame is the active modal
        // widget. Ticks that find no such frame, or one with other content, do nothing.
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        auto *wizard = frame ? qobject_cast<Widget_Wizard *>(frame->contentWidget()) : nullptr;
        if (!wizard)
            return;
        ++opened;
        wizard->cancelButton()->click();
    });
    finder.start(20);
    window.startWizard(); // what the start-up does at the super user's first login
    // The count is read straight after the call, which works because startWizard returns only once
    // the timer has closed the wizard. The menu action then has to raise it to 2.
    QCOMPARE(opened, 1);
    action->trigger();
    QCOMPARE(opened, 2);
}

void TestDeviceInfoWiring::upgradePromptLetsTheWindowShowItself()
{
    // Starts from a known state, so that auto-show left on by something earlier cannot make the
    // later check pass.
    Widget_Ftp_Upgrade::destroy();
    QVERIFY(!Widget_Ftp_Upgrade::autoShow());
    Window_Main window;
    window.enableUpgradePrompt();
    QVERIFY(Widget_Ftp_Upgrade::autoShow());
    QVERIFY(!Widget_Ftp_Upgrade::exists()); // nothing to show yet
}

QTEST_MAIN(TestDeviceInfoWiring)
#include "tst_deviceinfowiring.moc"
