/*
 * Tests how the program gets from start-up to a logged-in user: the choice of path, the login, the
 * first registration, the remembered login and the console lock. Apart from the decision table,
 * each test builds its own AccountFixture, so the accounts start from a known state. Most widgets
 * are driven directly, by filling their fields and calling the method behind the button, and are
 * judged by lastRefusal(), doneRequest and the current user. Where a modal dialog runs, its exec()
 * blocks the test, so a zero timer is armed beforehand and does the user's part from inside the
 * dialog's event loop.
 */
#include "db/dbtestsupport.h"

#include "account/startuplogin.h"
#include "account/widget_account_addsupper.h"
#include "account/widget_account_lock.h"
#include "account/widget_account_login.h"
#include "db/zkusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/zkcombobox.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

// Lets QFETCH and addColumn carry the enum inside a QVariant. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(StartupLoginPath)

namespace {

// A fresh database with a super user "super" and an operator "oper" (both "secret1"), and the
// service locator with its users model.
struct AccountFixture {
    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // database exists before the locator and outlasts it and the users.
    DbFixture db;
    Model_ServiceLocator locator;
    // Both stay null when the fixture is made without users.
    std::unique_ptr<ZKUser> super, oper;

    // Pass false for an empty user table, which the registration tests need.
    explicit AccountFixture(bool withUsers = true)
    {
        locator.createBaseModels();
        installSwitchUserConfirmation();
        if (withUsers) {
            super.reset(DbFixture::addUser(QStringLiteral("super"), 0, -1));
            // Needs the super user's ID, so that user is added first.
            oper.reset(DbFixture::addUser(QStringLiteral("oper"), 2, super->ID));
        }
        // AppConfig is shared by the whole process, so values left by an earlier test are reset. A
        // test that wants other values must set them after building the fixture.
        AppConfig::instance()->autoCreateSuper.setValue(false);
        AppConfig::instance()->autoLoginUserName.setValue(QString());
    }
    ZKUsersModel *users() const { return Model_ServiceLocator::usersModel(); }
};

} // namespace

class TestStartupLogin : public QObject
{
    Q_OBJECT
private slots:
    void decisionTable_data();
    void decisionTable();
    void loginRefusals_data();
    void loginRefusals();
    void switchUserStartsOnTheCurrentUser();
    void rememberedLoginUsesTokenNotName();
    void tamperedRememberedLoginFallsBackToDialog();
    void registrationRefusals_data();
    void registrationRefusals();
    void registrationStoresAndLogsInSuperUser();
    void adminRegistrationKeepsItsName();
    void lockRefusals_data();
    void lockRefusals();
    void lockCannotBeClosedAndUnlocksWithPassword();
    void unlockAsAnotherUserSwitchesUser();
    void badDatabaseIsReportedBeforeLogin();
    void rememberedLoginOfWrongTypeReadsEmpty();
};

// The rows fix the precedence. A token counts only when a super user with a password exists, and
// auto-create only when there is no super user at all.
void TestStartupLogin::decisionTable_data()
{
    QTest::addColumn<bool>("superExists");
    QTest::addColumn<bool>("hasPassword");
    QTest::addColumn<bool>("autoCreate");
    QTest::addColumn<bool>("token");
    QTest::addColumn<StartupLoginPath>("path");
    QTest::newRow("remembered") << true << true << false << true << StartupLoginPath::RememberedLogin;
    QTest::newRow("login dialog") << true << true << false << false << StartupLoginPath::LoginDialog;
    QTest::newRow("auto-create ignored once a super user exists") << true << true << true << false << StartupLoginPath::LoginDialog;
    // The token is set here too, yet it must not get past the step of choosing a password.
    QTest::newRow("super user without password") << true << false << false << true << StartupLoginPath::SetSuperPassword;
    QTest::newRow("automatic admin") << false << false << true << false << StartupLoginPath::RegisterAdmin;
    QTest::newRow("first registration") << false << false << false << false << StartupLoginPath::RegisterSuperUser;
    QTest::newRow("stale token, no super user") << false << false << false << true << StartupLoginPath::RegisterSuperUser;
}

void TestStartupLogin::decisionTable()
{
    QFETCH(bool, superExists);
    QFETCH(bool, hasPassword);
    QFETCH(bool, autoCreate);
    QFETCH(bool, token);
    QFETCH(StartupLoginPath, path);
    // The choice depends on the four flags alone, so no database or fixture is needed.
    QCOMPARE(chooseStartupLogin(superExists, hasPassword, autoCreate, token), path);
}

void TestStartupLogin::loginRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("autoCreate");
    QTest::addColumn<int>("refusal");
    // An empty password gives 823 whether or not a name was entered.
    QTest::newRow("empty password") << "super" << "" << false << 823;
    QTest::newRow("empty name and password") << "" << "" << false << 823;
    // Five characters are refused with 822, while the seven of "wrongpw" reach the comparison and
    // give 825. The length is thus judged before the password itself.
    QTest::newRow("five characters") << "super" << "abcde" << false << 822;
    QTest::newRow("wrong password") << "super" << "wrongpw" << false << 825;
    // The same number as for a wrong password, so the answer does not reveal which names exist.
    QTest::newRow("unknown user") << "nobody" << "secret1" << false << 825;
    QTest::newRow("admin gets no short-password pass") << "admin" << "" << true << 823;
    QTest::newRow("right password") << "super" << "secret1" << false << 0;
}

void TestStartupLogin::loginRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, autoCreate);
    QFETCH(int, refusal);
    AccountFixture f;
    // Set after the fixture, whose constructor turns auto-create off.
    AppConfig::instance()->autoCreateSuper.setValue(autoCreate);
    Widget_Account_Login login;
    // The spy must be connected before loginResponse(), which emits the signal while it runs.
    QSignalSpy done(&login, &Widget_Account_Login::doneRequest);
    login.userNameBox()->setCurrentText(name);
    login.passwordEdit()->setText(password);
    login.loginResponse();
    QCOMPARE(login.lastRefusal(), refusal);
    QCOMPARE(done.count(), refusal == 0 ? 1 : 0);
    // The fixture creates users without logging anyone in, so a current user can only come from
    // this login.
    QCOMPARE(Model_ServiceLocator::curUser() != nullptr, refusal == 0);
    // After a wrong password the field is emptied, so the next attempt starts afresh.
    if (refusal == 825)
        QVERIFY(login.passwordEdit()->text().isEmpty());
    if (refusal == 0)
        QCOMPARE(done.at(0).at(0).value<ResultType>(), ResultAccept);
}

void TestStartupLogin::switchUserStartsOnTheCurrentUser()
{
    AccountFixture f;
    // The last login is not the current user: the box must still start on the current one.
    QVERIFY(f.users()->login(QStringLiteral("oper"), QStringLiteral("secret1")));
    QVERIFY(f.users()->login(QStringLiteral("super"), QStringLiteral("secret1")));
    // Puts oper's last login far ahead of super's. A box ordered by login time alone would now
    // start on oper, so the two rules can be told apart.
    DbFixture::sql(QStringLiteral("UPDATE TUser SET LastLoginTime = '2099-01-01 00:00:00' WHERE Name = 'oper'"));
    Widget_Account_Login login;
    QStringList names;
    for (int i = 0; i < login.userNameBox()->count(); ++i)
        names << login.userNameBox()->itemText(i);
    // Also fixes the order of the list: the current user comes first although oper has the later
    // time.
    QCOMPARE(names, (QStringList{QStringLiteral("super"), QStringLiteral("oper")}));
    QCOMPARE(login.userNameBox()->currentText(), QStringLiteral("super"));
    QVERIFY(!login.rememberBox()->isChecked());
    QVERIFY(login.passwordEdit()->text().isEmpty()); // never pre-filled
}

void TestStartupLogin::rememberedLoginUsesTokenNotName()
{
    AccountFixture f;
    {
        // The block destroys the dialog before the stored value is read, so the checks rest on the
        // configuration and not on a living widget.
        Widget_Account_Login login;
        login.userNameBox()->setCurrentText(QStringLiteral("oper"));
        login.passwordEdit()->setText(QStringLiteral("secret1"));
        login.rememberBox()->setChecked(true);
        login.loginResponse();
    }
    const QString stored = AppConfig::instance()->autoLoginUserName.value();
    // The stored value has a fixed length of 64 and does not contain the user name.
    QCOMPARE(stored.size(), 64);
    QVERIFY(!stored.contains(QStringLiteral("oper")));
    // Next start: no dialog.
    Model_ServiceLocator::setCurUser(nullptr);
    // No timer is armed here, so a login dialog would block the test instead of passing unnoticed.
    QVERIFY(runStartupLogin());
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("oper"));
    // Logging in without the box forgets it.
    {
        Widget_Account_Login login;
        login.userNameBox()->setCurrentText(QStringLiteral("super"));
        login.passwordEdit()->setText(QStringLiteral("secret1"));
        login.loginResponse();
    }
    // The box was left unchecked in the second login, and that erases oper's token rather than
    // keeping it beside super's login.
    QVERIFY(AppConfig::instance()->autoLoginUserName.value().isEmpty());
}

void TestStartupLogin::tamperedRememberedLoginFallsBackToDialog()
{
    AccountFixture f;
    // A name in the old enciphered form, as an older version stored it, and a forged token.
    for (const QString &value : {PasswordCipher::encodeLegacy(QStringLiteral("super")), QString(64, QLatin1Char('a'))}) {
        // The 64 letters have the length of a real token, so length alone cannot give the forgery
        // away.
        AppConfig::instance()->autoLoginUserName.setValue(value);
        bool dialogShown = false;
        // The timer fires once the dialog's event loop runs. It notes whether the content is the
        // login widget, then closes the dialog so that runStartupLogin() can return.
        QTimer::singleShot(0, [&dialogShown] {
            auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            if (!frame)
                return;
            dialogShown = qobject_cast<Widget_Account_Login *>(frame->contentWidget()) != nullptr;
            frame->closeDialog();
        });
        QVERIFY(!runStartupLogin());
        QVERIFY(dialogShown);
        QVERIFY(!Model_ServiceLocator::curUser());
        // The rejected value is erased as well, so the next start does not try it again.
        QVERIFY(AppConfig::instance()->autoLoginUserName.value().isEmpty());
    }
}

// Each row is refused for a different reason with its own number. "abc12" has five characters and
// matches its confirmation, so only its length can be at fault.
void TestStartupLogin::registrationRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<int>("refusal");
    QTest::newRow("empty name") << "" << "secret1" << "secret1" << 2971;
    QTest::newRow("empty password") << "boss" << "" << "" << 811;
    QTest::newRow("short password") << "boss" << "abc12" << "abc12" << 809;
    QTest::newRow("confirmation differs by one") << "boss" << "secret1" << "secret2" << 810;
}

void TestStartupLogin::registrationRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(int, refusal);
    // Without users, the final count of 0 proves that the refused registration stored nothing.
    AccountFixture f(false);
    Widget_Account_AddSupper reg;
    QSignalSpy done(&reg, &Widget_Account_AddSupper::doneRequest);
    reg.userNameEdit()->setText(name);
    reg.passwordEdit()->setText(password);
    reg.confirmEdit()->setText(confirm);
    reg.registerResponse();
    QCOMPARE(reg.lastRefusal(), refusal);
    QCOMPARE(done.count(), 0);
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TUser")).toInt(), 0);
}

void TestStartupLogin::registrationStoresAndLogsInSuperUser()
{
    AccountFixture f(false);
    QObject *result = nullptr;
    int code = 0;
    {
        auto *reg = new Widget_Account_AddSupper;
        Dialog_Base frame(reg, QStringLiteral("t"));
        // Passing reg as context drops the call if the widget is destroyed before the timer fires.
        QTimer::singleShot(0, reg, [reg] {
            reg->userNameEdit()->setText(QStringLiteral("boss"));
            reg->passwordEdit()->setText(QStringLiteral("boss-pass"));
            reg->confirmEdit()->setText(QStringLiteral("boss-pass"));
            reg->registerResponse();
        });
        code = frame.exec();
        // Fetched while the frame still exists. The object is used after the block ends, so it has
        // to outlive the dialog.
        result = frame.resultObject();
    }
    // From here the test owns the result, and it is deleted even if a check below returns early.
    std::unique_ptr<QObject> owner(result);
    QCOMPARE(code, 1);
    auto *user = qobject_cast<ZKUser *>(result);
    QVERIFY(user);
    QCOMPARE(user->Name, QStringLiteral("boss"));
    QCOMPARE(Model_ServiceLocator::curUser()->Type, qint8(ZKUser::SuperUser));
    QCOMPARE(Model_ServiceLocator::curUser()->LoginTimes, qint64(1)); // the first-run wizard's rule
    // Loads the user again from the database, which shows that the password was stored and not
    // merely set on the object in memory.
    std::unique_ptr<ZKUser> stored(loadSuperUser());
    QVERIFY(stored && !stored->needsPassword());
}

void TestStartupLogin::adminRegistrationKeepsItsName()
{
    AccountFixture f(false);
    // With no super user and auto-create on, the decision table leads to RegisterAdmin.
    AppConfig::instance()->autoCreateSuper.setValue(true);
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        // A failed check inside the lambda leaves only the lambda, so the shown flag is tested
        // again after the dialog has ended.
        QVERIFY(frame);
        auto *reg = qobject_cast<Widget_Account_AddSupper *>(frame->contentWidget());
        QVERIFY(reg);
        shown = true;
        QCOMPARE(reg->userNameEdit()->text(), QStringLiteral("admin"));
        QVERIFY(reg->userNameEdit()->isReadOnly());
        reg->userNameEdit()->setText(QStringLiteral("other")); // ignored: the name is fixed
        reg->passwordEdit()->setText(QStringLiteral("admin-pw"));
        reg->confirmEdit()->setText(QStringLiteral("admin-pw"));
        reg->registerResponse();
    });
    QVERIFY(runStartupLogin());
    QVERIFY(shown);
    // The name is still "admin" although the timer tried to write "other" into the field.
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("admin"));
    // No built-in password opens it.
    for (const QString &pw : {QStringLiteral("admin"), QStringLiteral("531947"), QString()})
        QVERIFY(!verifyLogin(QStringLiteral("admin"), pw));
}

// The same three kinds of refusal as at login, but the lock has its own numbers for them.
void TestStartupLogin::lockRefusals_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("refusal");
    QTest::newRow("empty") << "" << 816;
    QTest::newRow("five characters") << "abcde" << 815;
    QTest::newRow("wrong") << "wrongpw" << 819;
    QTest::newRow("right") << "secret1" << 0;
}

void TestStartupLogin::lockRefusals()
{
    QFETCH(QString, password);
    QFETCH(int, refusal);
    AccountFixture f;
    // Someone must be logged in first: the lock starts on the current user's name, which is
    // checked below.
    QVERIFY(f.users()->login(QStringLiteral("super"), QStringLiteral("secret1")));
    Widget_Account_Lock lock;
    // The name can be picked from the list but not typed.
    QVERIFY(!lock.userNameBox()->isEditable());
    QCOMPARE(lock.userNameBox()->currentText(), QStringLiteral("super"));
    QSignalSpy done(&lock, &Widget_Account_Lock::doneRequest);
    lock.passwordEdit()->setText(password);
    lock.login();
    QCOMPARE(lock.lastRefusal(), refusal);
    QCOMPARE(done.count(), refusal == 0 ? 1 : 0);
}

void TestStartupLogin::lockCannotBeClosedAndUnlocksWithPassword()
{
    AccountFixture f;
    QVERIFY(f.users()->login(QStringLiteral("super"), QStringLiteral("secret1")));
    bool stayedOpen = false, closeHidden = false;
    QTimer::singleShot(0, [&] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        QVERIFY(frame);
        // Read while the dialog is open, because the frame and its title bar may be gone once
        // runConsoleLock() returns.
        closeHidden = frame->titleBar()->closeButton()->isHidden();
        // Tries three ways out in turn: the Escape key, close() and reject(). The visibility is
        // read before the password is entered, since unlocking ends the dialog.
        QTest::keyClick(frame, Qt::Key_Escape);
        frame->close();
        frame->reject();
        stayedOpen = frame->isVisible();
        auto *lock = qobject_cast<Widget_Account_Lock *>(frame->contentWidget());
        lock->passwordEdit()->setText(QStringLiteral("secret1"));
        // Return in the password field is the way out that must work; otherwise runConsoleLock()
        // would keep blocking.
        QTest::keyClick(lock->passwordEdit(), Qt::Key_Return);
    });
    runConsoleLock();
    QVERIFY(stayedOpen);
    QVERIFY(closeHidden);
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("super"));
}

void TestStartupLogin::unlockAsAnotherUserSwitchesUser()
{
    AccountFixture f;
    QVERIFY(f.users()->login(QStringLiteral("super"), QStringLiteral("secret1")));
    Widget_Account_Lock lock;
    // On a box that cannot be edited, setCurrentText() selects a matching entry, so this relies on
    // oper being in the list.
    lock.userNameBox()->setCurrentText(QStringLiteral("oper"));
    lock.passwordEdit()->setText(QStringLiteral("secret1"));
    lock.login();
    QCOMPARE(lock.lastRefusal(), 0);
    // Unlocking with another user's password makes that user the current one and does not return
    // to super.
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("oper"));
}

void TestStartupLogin::badDatabaseIsReportedBeforeLogin()
{
    AccountFixture f(false);
    QFile file(f.db.path());
    // Truncate discards the valid database, and the 24 bytes repeated 200 times leave 4800 bytes
    // of plain text under the same name.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("garbage, not a database\n").repeated(200));
    file.close();
    ZKDatabase::setDatabaseFileName(f.db.path()); // drop the open connection
    QString error;
    QVERIFY(!prepareUserDatabase(&error));
    QVERIFY2(!error.isEmpty(), "a message for the operator");
    QFile again(f.db.path());
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The damaged file must be left as it was: preparing the database reports the problem and does
    // not replace the contents with a new database.
    QVERIFY(again.readAll().startsWith("garbage"));
}

void TestStartupLogin::rememberedLoginOfWrongTypeReadsEmpty()
{
    AccountFixture f;
    // A list where text belongs does not convert: it reads as empty text, so the dialog comes.
    AppConfig::settings()->setValue(QStringLiteral("autoLogin/username"), QVariantList{1, 2, 3});
    // The list was written through settings() directly, past the typed setter, so this read has to
    // cope with a foreign type.
    QVERIFY(AppConfig::instance()->autoLoginUserName.value().isEmpty());
    bool dialogShown = false;
    QTimer::singleShot(0, [&dialogShown] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        // The flag is assigned without an early return, so a missing dialog and a dialog with
        // other content both give false.
        dialogShown = frame && qobject_cast<Widget_Account_Login *>(frame->contentWidget());
        if (frame)
            frame->closeDialog();
    });
    // Closing the dialog without a login makes the start-up fail, as it does for a rejected token.
    QVERIFY(!runStartupLogin());
    QVERIFY(dialogShown);
}

// Supplies main() with a QApplication, which the widgets need. Unlike a handwritten main(), it
// leaves the choice of platform plugin to the environment.
QTEST_MAIN(TestStartupLogin)
#include "tst_startuplogin.moc"
