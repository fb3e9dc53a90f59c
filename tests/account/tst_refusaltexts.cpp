/*
 * Types bad input into the lock, login and registration forms and compares the text number each
 * reports as its last refusal, then checks the version line of the about box. The text table is
 * loaded once before all cases, because the registration checks read the words behind the numbers.
 * Each data row builds its own database fixture and service locator, while AppConfig is one shared
 * instance that the tests write to.
 */
#include "db/dbtestsupport.h"
#include "programdir.h"

#include "account/startuplogin.h"
#include "account/widget_account_addsupper.h"
#include "account/widget_account_lock.h"
#include "account/widget_account_login.h"
#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "db/zkusersmodel.h"
#include "mainwindow/about.h"
#include "widgets/dialog_base.h"
#include "widgets/zkcombobox.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include "testwait.h"

// Refusals tell the user what is wrong, once: the text names the fault and Enter runs the
// check a single time.
class TestRefusalTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void enterAnswersWithTheRealFault_data();
    void enterAnswersWithTheRealFault();
    void refusalIsNotTheHeading_data();
    void refusalIsNotTheHeading();
    void aboutVersionLineSeparatesCaptionAndVersion();
};

namespace {

// A database with the super user "super" (password "secret1") and the users model.
struct Fixture {
    // Members are destroyed in reverse order, so the user goes first, then the models, and the
    // database last.
    DbFixture db;
    Model_ServiceLocator locator;
    std::unique_ptr<ZKUser> super;
    Fixture()
    {
        locator.createBaseModels();
        installSwitchUserConfirmation();
        super.reset(DbFixture::addUser(QStringLiteral("super"), 0, -1));
        AppConfig::instance()->autoCreateSuper.setValue(false);
        AppConfig::instance()->autoLoginUserName.setValue(QString());
    }
};

} // namespace

void TestRefusalTexts::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them compares texts from an
    // empty table.
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    QVERIFY(uiTextTable() && uiTextTable()->count() > 0);
}

void TestRefusalTexts::enterAnswersWithTheRealFault_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("refusal");
    QTest::newRow("lock, wrong password") << "lock" << "wrongpw" << 819;
    QTest::newRow("lock, no password") << "lock" << "" << 816;
    QTest::newRow("login, wrong password") << "login" << "wrongpw" << 825;
    QTest::newRow("login, short password") << "login" << "abc" << 822;
}

// Enter in the password field of the framed dialog, as the user presses it.
void TestRefusalTexts::enterAnswersWithTheRealFault()
{
    QFETCH(QString, dialog);
    QFETCH(QString, password);
    QFETCH(int, refusal);
    Fixture f;
    // Proves that the account exists with this password, so a refusal below comes from what the
    // row types.
    QVERIFY(f.locator.usersModel()->login(QStringLiteral("super"), QStringLiteral("secret1")));
    QLineEdit *edit = nullptr;
    std::function<int()> lastRefusal;
    Widget_DialogBase *content = nullptr;
    if (dialog == QLatin1String("lock")) {
        auto *lock = new Widget_Account_Lock;
        edit = lock->passwordEdit();
        // Holds a bare pointer, so it may be called only while the widget lives.
        lastRefusal = [lock] { return lock->lastRefusal(); };
        content = lock;
    } else {
        auto *login = new Widget_Account_Login;
        login->userNameBox()->setCurrentText(QStringLiteral("super"));
        edit = login->passwordEdit();
        lastRefusal = [login] { return login->lastRefusal(); };
        content = login;
    }
    // Declared after the fixture, so the frame is destroyed before the models and the database.
    Dialog_Base frame(content, QStringLiteral("Refusal"));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame, kEventWaitMs));
    edit->setFocus();
    edit->setText(password);
    // QLineEdit leaves Return unaccepted, so the same key press also travels up to the frame. If
    // that ran a second check on a field already emptied, the lock row with "wrongpw" would end on
    // 816 instead of 819.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(lastRefusal(), refusal);
    QVERIFY(frame.isVisible());
}

void TestRefusalTexts::refusalIsNotTheHeading_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("words");
    QTest::newRow("empty user name") << "" << "secret1" << 2971 << "user name";
    QTest::newRow("empty password") << "boss" << "" << 811 << "password";
    QTest::newRow("short password") << "boss" << "abc" << 809 << "6 characters";
}

// Registration: each refusal names what is missing and differs from the form's heading.
void TestRefusalTexts::refusalIsNotTheHeading()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, refusal);
    QFETCH(QString, words);
    DbFixture db;
    Model_ServiceLocator locator;
    locator.createBaseModels();
    Widget_Account_AddSupper reg;
    reg.userNameEdit()->setText(name);
    reg.passwordEdit()->setText(password);
    // The confirmation repeats the password, so no row can be refused for a mismatch.
    reg.confirmEdit()->setText(password);
    reg.registerResponse();
    QCOMPARE(reg.lastRefusal(), refusal);
    // Compares the texts, not the numbers, since two numbers may hold the same words.
    QVERIFY(uiText(refusal) != uiText(805));
    QVERIFY2(uiText(refusal).contains(words), qPrintable(uiText(refusal)));
}

void TestRefusalTexts::aboutVersionLineSeparatesCaptionAndVersion()
{
    AppConfig::instance()->version = QStringLiteral("4.2.7");
    const QString line = About::versionLine();
    // A lowercase letter, an optional comma or colon and one space must precede the number:
    // "Version: 4.2.7" matches, "Version4.2.7" does not.
    QVERIFY2(QRegularExpression(QStringLiteral("[a-z][,:]? (version )?4\\.2\\.7$")).match(line).hasMatch(), qPrintable(line));
}

QTEST_MAIN(TestRefusalTexts)
#include "tst_refusaltexts.moc"
