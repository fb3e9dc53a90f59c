// The first-run wizard: its page flow, the buttons on each page, the step header and
// explanation, leaving it from any page, devices added on its editor page staying stored, the
// first-run rule and the brand edition's fixed texts.
#include "editionrows.h"
#include "deadport.h"
#include "testwait.h"
#include "device/session/sessiontestsupport.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/skinfont.h"
#include "common/startup.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_wizard.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "devicemanagement/widget_wizard_pages.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include "testwait.h"

// All tests share one database and one service locator, so a device added by one test is still
// there for the next. The dialog runner, the configuration flags, the application's style and the
// registered dialogs are global too, and a test that changes them sets them back.
class TestWizard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesGoForwardAndBackToTheEditorOnly();
    void enterOnTheWelcomePageGoesOn();
    void cancelEndsFromEveryPage_data();
    void cancelEndsFromEveryPage();
    void devicesAddedOnTheEditorPageStayWhenTheWizardIsLeft();
    void firstRunIsTheSuperUsersFirstLogin_data();
    void firstRunIsTheSuperUsersFirstLogin();
    void brandEditionShowsItsFixedTexts();
    void editorButtonsShowTheirWholeTexts_data();
    void editorButtonsShowTheirWholeTexts();
    void helpMenuDialogIsTheWizard();

private:
    // Members are destroyed in reverse order, so the locator goes before the database even without
    // cleanupTestCase().
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

// The SDK adapter must be pre-initialised before it is initialised, and both calls return 0 on
// success. If a comparison fails here, QtTest runs none of the test functions.
void TestWizard::initTestCase()
{
    loadEnglishTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    startConsoleAsSuperUser(m_db, m_locator);
}

// The runner is cleared first, in case a failed test left its lambda installed. The locator then
// goes before the database and the adapter last, as it was started first.
void TestWizard::cleanupTestCase()
{
    Widget_DeviceManagement::setDialogRunner({});
    m_locator.reset();
    m_db.reset();
    QZKAdapterRelease();
}

// The pages sit in two nested stacks: the outer one switches between the welcome page and the
// steps page, the inner one between editor and closing page. Steps 1 and 2 therefore share the
// same outer page, and step() tells them apart.
void TestWizard::pagesGoForwardAndBackToTheEditorOnly()
{
    Widget_Wizard wizard;
    wizard.show();
    // The window has to be shown, because isVisible() is false for every child of a hidden window
    // and the button checks below would mean nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&wizard, kEventWaitMs));
    QCOMPARE(wizard.windowTitle(), uiText(1193));
    QCOMPARE(wizard.minimumSize(), QSize(900, 660));
    // The width is fixed at 900, while the height may grow from 660 to 860.
    QCOMPARE(wizard.maximumSize(), QSize(900, 860));
    for (QPushButton *b : {wizard.previousButton(), wizard.nextButton(), wizard.cancelButton()})
        QCOMPARE(b->objectName(), QStringLiteral("pushbutton"));
    Widget_Wizard_1234 *steps = wizard.stepsPage();

    // Welcome page.
    QCOMPARE(wizard.step(), 0);
    QCOMPARE(wizard.mainContent()->currentIndex(), 0);
    QVERIFY(!wizard.previousButton()->isVisible());
    QVERIFY(wizard.nextButton()->isVisible());
    QCOMPARE(wizard.cancelButton()->text(), uiText(1496));
    // The name put into the welcome text is that of the running program, so renaming this test
    // program changes the expected text.
    QVERIFY(wizard.welcomePage()->label()->text().contains(uiText(1197).arg(QStringLiteral("tst_wizard"))));
    QVERIFY(wizard.welcomePage()->label2()->text().contains(uiText(1198)));

    // Editor page.
    wizard.nextButton()->click();
    QCOMPARE(wizard.step(), 1);
    QCOMPARE(wizard.mainContent()->currentWidget(), steps);
    QCOMPARE(steps->pages()->currentWidget(), steps->editorPage());
    QVERIFY(!wizard.previousButton()->isVisible());
    QVERIFY(wizard.nextButton()->isVisible());
    QCOMPARE(wizard.cancelButton()->text(), uiText(1496));
    QCOMPARE(steps->stepInfo()->title()->text(), uiText(1216));
    QCOMPARE(steps->stepInfo()->info()->text(), uiText(1218) + uiText(1219));
    // The first picture stays the same on both steps; the arrow and the second one change their
    // suffix when the closing page is reached and change back on return.
    QCOMPARE(steps->stepHeader()->pictureNames(), (QStringList{"1-w", "arrow-b", "2-b"}));

    // Closing page: nothing beyond it.
    wizard.nextButton()->click();
    QCOMPARE(wizard.step(), 2);
    QCOMPARE(steps->pages()->currentIndex(), 1);
    QVERIFY(wizard.previousButton()->isVisible());
    QVERIFY(!wizard.nextButton()->isVisible());
    // On the closing page the same button ends the wizard under another text, and goes back to
    // 1496 when the user returns to the editor.
    QCOMPARE(wizard.cancelButton()->text(), uiText(1196));
    QCOMPARE(steps->stepInfo()->title()->text(), uiText(1217));
    QCOMPARE(steps->stepInfo()->info()->text(), uiText(1220));
    QCOMPARE(steps->stepHeader()->pictureNames(), (QStringList{"1-w", "arrow-w", "2-w"}));
    wizard.next(); // the hidden button's slot goes nowhere either
    QCOMPARE(wizard.step(), 2);

    // Back to the editor page, and never to the welcome page.
    wizard.previousButton()->click();
    QCOMPARE(wizard.step(), 1);
    QCOMPARE(steps->pages()->currentWidget(), steps->editorPage());
    QCOMPARE(wizard.mainContent()->currentWidget(), steps);
    QVERIFY(!wizard.previousButton()->isVisible());
    QCOMPARE(wizard.cancelButton()->text(), uiText(1496));
    QCOMPARE(steps->stepHeader()->pictureNames(), (QStringList{"1-w", "arrow-b", "2-b"}));
    // Previous is hidden on this page, so its slot is called directly: step 1 is the lowest step
    // that can be reached by going back.
    wizard.previous();
    QCOMPARE(wizard.step(), 1);
}

// The page number doubles as the number of clicks on Next needed to get there from the welcome
// page.
void TestWizard::cancelEndsFromEveryPage_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("welcome") << 0;
    QTest::newRow("editor") << 1;
    QTest::newRow("closing") << 2;
}

// The welcome page has nothing to type into: Enter goes on as Next does, without a Tab first.
void TestWizard::enterOnTheWelcomePageGoesOn()
{
    auto *wizard = new Widget_Wizard;
    Dialog_Base frame(wizard, uiText(1345), nullptr, true);
    frame.show();
    // Waiting for exposure would not do: focusWidget() stays null until a window of the
    // application is active.
    QVERIFY(QTest::qWaitForWindowActive(&frame, kEventWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), kEventWaitMs);
    // Proves that the focus starts on Next, so the key press below goes where a user's first Enter
    // would go.
    QCOMPARE(QApplication::focusWidget(), wizard->nextButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(wizard->step(), int(Widget_Wizard::EditorStep));
}

void TestWizard::cancelEndsFromEveryPage()
{
    QFETCH(int, page);
    auto *wizard = new Widget_Wizard;
    Dialog_Base frame(wizard, uiText(1345), nullptr, true);
    // exec() does not return until the dialog ends, so the clicks are queued beforehand and run
    // once its event loop has started. With the wizard as context, they are dropped if it is
    // destroyed first.
    QTimer::singleShot(0, wizard, [wizard, page] {
        for (int i = 0; i < page; ++i)
            wizard->nextButton()->click();
        wizard->cancelButton()->click();
    });
    QCOMPARE(frame.exec(), int(ResultCancel));
}

// Leaving the wizard with Cancel does not take back what its editor page has already stored. The
// row count is compared with the one from the start, because the shared database may already hold
// devices.
void TestWizard::devicesAddedOnTheEditorPageStayWhenTheWizardIsLeft()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    const int before = devices->rowCount();
    // Takes the place of running the dialog: it fills the form, presses its button and returns the
    // result at once, so no nested event loop waits for a user.
    Widget_DeviceManagement::setDialogRunner([](Dialog_Base *dialog) {
        auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget());
        // Any other dialog that comes up is answered with Cancel, so the test cannot hang on it.
        if (!form)
            return int(ResultCancel);
        form->nameEdit()->setText(QStringLiteral("Wizard camera"));
        form->addressEdit()->setText(QStringLiteral("127.0.0.40"));
        form->portEdit()->setText(QString::number(deadPort("127.0.0.40")));
        form->userEdit()->setText(QStringLiteral("admin"));
        form->passwordEdit()->setText(QStringLiteral("admin123"));
        form->addButton()->click();
        return dialog->result();
    });
    {
        auto *wizard = new Widget_Wizard;
        Dialog_Base frame(wizard, uiText(1345), nullptr, true);
        // The order matters: the editor page is opened first, the device is added through the
        // runner above, and only then is the wizard cancelled, all inside the frame's event loop.
        QTimer::singleShot(0, wizard, [wizard] {
            wizard->nextButton()->click();
            wizard->stepsPage()->editorPage()->addDevice();
            wizard->cancelButton()->click();
        });
        QCOMPARE(frame.exec(), int(ResultCancel));
    }
    // The runner is global, so it is cleared before the comparisons, which may leave the function
    // early.
    Widget_DeviceManagement::setDialogRunner({});
    QCOMPARE(devices->rowCount(), before + 1);
    QCOMPARE(devices->devices().last()->Name, QStringLiteral("Wizard camera"));
}

// Both conditions have to hold: the super user and a login count of 1. The count already includes
// the current login, so 2 is a later one, and other user types never qualify.
void TestWizard::firstRunIsTheSuperUsersFirstLogin_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("logins");
    QTest::addColumn<bool>("firstRun");
    QTest::newRow("super user, first login") << int(ZKUser::SuperUser) << 1 << true;
    QTest::newRow("super user, later login") << int(ZKUser::SuperUser) << 2 << false;
    QTest::newRow("administrator, first login") << int(ZKUser::Administrator) << 1 << false;
    QTest::newRow("operator, first login") << int(ZKUser::Operator) << 1 << false;
}

void TestWizard::firstRunIsTheSuperUsersFirstLogin()
{
    QFETCH(int, type);
    QFETCH(int, logins);
    QFETCH(bool, firstRun);
    ZKUser user;
    user.Type = qint8(type);
    user.LoginTimes = logins;
    QCOMPARE(Widget_Wizard::isFirstRun(&user), firstRun);
    // With no user at all the answer is no, so a caller may ask before anyone has logged in.
    QVERIFY(!Widget_Wizard::isFirstRun(nullptr));
}

void TestWizard::brandEditionShowsItsFixedTexts()
{
    // The flag is on only while the wizard is built. The texts are compared after it is off again,
    // so they must be fixed at construction, and a failed comparison cannot leave the flag on for
    // later tests.
    AppConfig::instance()->setFlag(18, true);
    Widget_Wizard wizard;
    AppConfig::instance()->setFlag(18, false);
    QVERIFY(wizard.welcomePage()->label()->text().startsWith(QStringLiteral("<html><head><body style='font:20px;'><p>")));
    QCOMPARE(wizard.welcomePage()->label2()->text(),
             QStringLiteral("<html><head><body style='font:20px;'><p>Please select <b>Next</b> to start the setup wizard. "
                            "</p></body></html>"));
    Widget_Wizard_Info *info = wizard.stepsPage()->stepInfo();
    // This edition adds a fixed English word to the title, while the first part still comes from
    // the text table.
    QCOMPARE(info->title()->text(), uiText(1216) + QStringLiteral(" Device"));
    QVERIFY(info->info()->text().startsWith(
        QStringLiteral("<html><head><body><p>Step 1 - Select <b>Add Device</b> to add a new DVR\n</p></body></html>")));
    // Only the beginning and the end are compared, so wording in between may change without
    // breaking the test.
    QVERIFY(info->info()->text().endsWith(QStringLiteral("click <b>Import All</b> then <b>Next</b></p></body></html>")));
}

void TestWizard::editorButtonsShowTheirWholeTexts_data()
{
    // Supplies the company column that the test fetches, one row for each edition.
    addEditionRows();
}

// Under both skins and their fonts: the editions with virtual devices show "Add Virtual Device"
// beside "Add Device", and neither may cut its text.
void TestWizard::editorButtonsShowTheirWholeTexts()
{
    QFETCH(QString, company);
    AppConfig *config = AppConfig::instance();
    const QString oldSheet = qApp->styleSheet();
    const QFont oldFont = qApp->font();
    // Runs on every way out, also when a check fails in the middle of the loop. It captures by
    // reference, so the saved sheet and font have to be declared before it. The flags are set to
    // false, not to saved values.
    const auto restore = qScopeGuard([&] {
        for (int f = AppConfig::kFirstFlag; f <= AppConfig::kLastFlag; ++f)
            config->setFlag(f, false);
        qApp->setStyleSheet(oldSheet);
        qApp->setFont(oldFont);
    });
    // Clears every flag before the profile is applied, so no edition inherits one from the row
    // before.
    for (int f = AppConfig::kFirstFlag; f <= AppConfig::kLastFlag; ++f)
        config->setFlag(f, false);
    config->applyCompanyProfile(company, QStringLiteral("1.0.0"), false);
    // One pixel below the threshold and exactly on it, which gives both skins and catches a
    // comparison that is off by one.
    for (const int screenWidth : {Startup::kLargeScreenWidth - 1, Startup::kLargeScreenWidth}) {
        const Startup::Skin skin = Startup::skinForScreenWidth(screenWidth);
        QFile sheet(skin.styleSheet);
        QVERIFY2(sheet.open(QIODevice::ReadOnly), qPrintable(skin.styleSheet));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // Style sheet and font are set before the wizard is built, so its size hints are worked
        // out with the skin under test.
        qApp->setFont(skin.largeFont ? Startup::largeSkinFont() : SkinFont::font(SkinFont::kOrdinaryPointSize));
        Widget_Wizard wizard;
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard, kEventWaitMs));
        wizard.nextButton()->click();
        Widget_Wizard_ImportGroup *editor = wizard.stepsPage()->editorPage();
        // Lets the pending layout work of the page change finish; widths read earlier could be
        // those from before the layout.
        QCoreApplication::processEvents();
        for (const char *name : {"Add_VirtualDev_Btn", "Add_dev_Btn"}) {
            QPushButton *b = editor->button(QLatin1String(name));
            QVERIFY(b);
            // Editions without virtual devices hide that button, and a hidden button has no
            // laid-out width worth checking.
            if (!b->isVisible())
                continue;
            // The size hint is the width the button needs for its text under the current font and
            // sheet. A failure message names the button, the screen width, the text and both
            // widths.
            QVERIFY2(b->width() >= b->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 at %2: \"%3\" needs %4 pixels, has %5")
                                    .arg(QLatin1String(name))
                                    .arg(screenWidth)
                                    .arg(b->text())
                                    .arg(b->sizeHint().width())
                                    .arg(b->width())));
            // Inside the page, not pushed past its edge.
            QVERIFY(editor->rect().contains(QRect(b->mapTo(editor, QPoint()), b->size())));
        }
    }
}

// Goes the way a menu entry would: register the dialog, look it up by its key and let the entry
// create the content, which must be the wizard.
void TestWizard::helpMenuDialogIsTheWizard()
{
    registerWizardDialog();
    QVERIFY(FeatureDialogs::isAvailable(FeatureDialogs::Wizard));
    // No frame takes over the content here, so the unique_ptr has to delete it.
    std::unique_ptr<Widget_DialogBase> content(FeatureDialogs::dialog(FeatureDialogs::Wizard)->create());
    QVERIFY(qobject_cast<Widget_Wizard *>(content.get()));
    // The registration is global and would otherwise stay in place for whatever runs afterwards.
    FeatureDialogs::unregisterDialog(FeatureDialogs::Wizard);
}

QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
