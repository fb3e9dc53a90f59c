// The device accounts, maintenance, factory defaults, firmware and automatic upgrade pages
// against an emulated device: accounts kept and written whole, an account added and logged in
// with after a restart, the maintenance encodings, the reboot and IP-camera command blocks and
// replies, the factory sections, a firmware upload, the new-firmware question, and replies that
// arrive after their page is gone.
#include "../remoteconfigtestsupport.h"
#include "testwait.h"
#include "../remotedevicelogin.h"

#include "common/appconfig.h"

#include <QTableWidget>
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevicemessages.h"
#include "device/session/zksubsystemhooks.h"
#include "emulator.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/system/autoupgrade.h"
#include "remoteconfig/system/commandgate.h"
#include "remoteconfig/system/deviceuserparam.h"
#include "remoteconfig/system/firmwareupdatepage.h"
#include "remoteconfig/system/loaddefaultpage.h"
#include "remoteconfig/system/maintainpage.h"
#include "remoteconfig/system/userspage.h"
#include "remoteconfig/widget_check_password.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using orvadex::emu::Emulator;
namespace u = orvadex::rec::DeviceUserParam;
namespace m = orvadex::rec::MaintainParam;
namespace cmd = orvadex::rec::devcmd;

namespace {

// The runners installed in initTestCase append here instead of opening dialogs: questions and
// messages go to g_messages, plain notices to g_notices.
QStringList g_messages;
QStringList g_notices;
// The answer given to each question the runners receive. A test sets it to false before a call to
// play the operator who declines.
bool g_gateAnswer = true;

// One emulated device with a logged-in session and a shell window that the pages are created in.
// Call start first and check its result, then attach pages. A page uses the session, the shell and
// the channel states of this object, so it must not be used after the object is gone.
struct Device : RemoteLogin
{
    std::unique_ptr<Emulator> emu;
    FakeShell shell;
    // Pages get a pointer to this vector, not a copy, so a test can change a channel's state after
    // attach and the page sees the new value.
    QVector<ZKChannelStatus> states;

    // False when the emulator does not start, the login fails or the shell window is not exposed
    // in time. With port 0 the port in use has to be read back from the emulator, as the login
    // here does. A state folder lets a later emulator take up what this one stored.
    bool start(orvadex::emu::DeviceSpec spec, const QString &stateDir = QString(), uint16_t port = 0)
    {
        emu = startEmulatedDevice(spec, stateDir, port);
        if (!emu || !login(emu->port(0)))
            return false;
        shell.show();
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    // The page as the dialog binds it; the listed channels are online.
    template <class Page, class... Args> Page *attach(QList<int> online = {}, Args... args)
    {
        // One state for each channel of the logged-in device, so start must have succeeded. The
        // indexes in the online list count from 0: {0, 2} means the first and the third channel.
        states.resize(block.info.totalChannels());
        for (int i = 0; i < states.size(); ++i)
            states[i].setState(online.contains(i) ? ZKChannelStatus::kOnline : 0);
        auto *page = new Page(&shell, args...);
        // The page is bound to the session and given its channel states before initPage, so that
        // the form is built with both known. It is shown last.
        bind(page);
        page->channelStates = &states;
        page->initPage();
        page->show();
        return page;
    }
};

orvadex::emu::DeviceSpec spec(int demo) { return Emulator::demoSpec(demo); }

// Makes a zeroed record whose first four bytes hold its own size, so the size must be at least
// four. With 12, for example, the record starts with 0x0c and three zeros.
QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, uint32_t(size));
    return r;
}

// An account with only the short name and the on/off switch set. It has no password, and its
// password use is off, unless the test changes the bytes afterwards.
QByteArray account(const QByteArray &name, bool enabled)
{
    DeviceUserParam r(sized(u::kItemSize));
    r.setUserName(QString::fromUtf8(name), false);
    r.setAccountOn(enabled);
    return r.bytes();
}

// Records the device handed to the FTP upgrade list.
class OfferHooks : public ZKSubsystemHooks
{
public:
    QList<ZKDevice *> offered;
    // Keeps the bare pointer, so that a test can check that the very device of its session was
    // handed over.
    void offerFtpUpgrade(ZKDevice *device) override { offered << device; }
};

} // namespace

// The tests share the process-wide runners set in initTestCase, while init resets only flags,
// recorded texts and the answer. A test that replaces a runner therefore has to put the old one
// back itself, or the tests after it run with the wrong one.
class TestDevicePagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        // Without a runner a question would open a modal dialog and the test would hang waiting
        // for an operator.
        NetworkPages::setMessageRunner([](const QString &text, const QString &) {
            g_messages << text;
            return g_gateAnswer;
        });
        // While this runner is set the gate asks only the question and no device password. Tests
        // of the password prompt have to remove it first.
        CommandGate::setRunner([](const QString &question) {
            g_messages << question;
            return g_gateAnswer;
        });
        CommandGate::setNoticeRunner([](const QString &text) { g_notices << text; });
        UsersPage::setNoticeRunner([](const QString &text) { g_notices << text; });
    }
    // Runs before each test and each data row, so that texts recorded or flags set by one row
    // cannot decide the result of the next.
    void init()
    {
        RemoteConfig::resetFlags();
        g_messages.clear();
        g_notices.clear();
        g_gateAnswer = true;
        for (int n = 0; n < 70; ++n)
            AppConfig::instance()->setFlag(n, false);
    }
    void accountsBeyondTheSeventhAreKept();
    void addedAccountLogsInAfterARestart();
    void differingConfirmationKeepsTheAccount();
    void accountTableModes_data();
    void accountTableModes();
    void kindThreeTableChangesOnlyTheLoginPassword();
    void currentPasswordCheck_data();
    void currentPasswordCheck();
    void currentPasswordGuardsTheAccountSwitch_data();
    void currentPasswordGuardsTheAccountSwitch();
    void accountRecordsKeepTheirFirstBytes_data();
    void accountRecordsKeepTheirFirstBytes();
    void maintenanceEncodings_data();
    void maintenanceEncodings();
    void rebootCommands_data();
    void rebootCommands();
    void rebootAsksThePasswordThenTheQuestion_data();
    void rebootAsksThePasswordThenTheQuestion();
    void factorySections();
    void ipCameraDefaults();
    void firmwareUpload();
    void cameraFirmwareUpload();
    void upgradePasswordPromptHasATitle();
    void newFirmwareQuestion_data();
    void newFirmwareQuestion();
    void repliesAfterThePageIsGone();
};

void TestDevicePagesEmulator::accountsBeyondTheSeventhAreKept()
{
    orvadex::emu::DeviceSpec s = spec(0);
    s.profile.passwordLock = 1; // the account editor
    Device d;
    QVERIFY(d.start(s));
    // Eight more accounts follow the administrator: user1 to user8, of which those with an odd
    // number are enabled.
    QList<QByteArray> nine{account("admin", true)};
    for (int i = 1; i < 9; ++i)
        nine << account("user" + QByteArray::number(i), i % 2);
    d.emu->setParamRecords(0, u::kType, sized(u::kHeaderSize), nine);
    auto *page = d.attach<UsersPage>();
    QVERIFY(page->classicMode());
    QCOMPARE(page->readParam(), 0);
    // The list shows seven accounts while the page holds all nine. The two without a row must
    // still be part of what is written.
    QCOMPARE(page->userList()->count(), 7);
    QCOMPARE(page->accounts().size(), 9);
    // The first account's enable and rights are locked; the others' are not.
    QVERIFY(!page->useChoice()->isEnabled());
    QVERIFY(!page->rightsGroup()->isEnabled());
    page->userList()->setCurrentRow(2);
    QCOMPARE(page->currentIndex(), 2);
    QVERIFY(page->useChoice()->isEnabled());
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("user2"));
    // Nothing was edited. The accounts are written as one whole set, so leaving out the two that
    // are not listed would delete them on the device.
    QCOMPARE(page->writeParam(), 0);
    const auto stored = d.emu->paramRecords(0, u::kType).items;
    QCOMPARE(stored.size(), 9);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(DeviceUserParam(stored.at(i)).userName(false), DeviceUserParam(nine.at(i)).userName(false));
    // A name another account has is refused by the device as a whole.
    DeviceUserParam twin(nine.at(1));
    // The account at index 1 takes the name that index 2 already has, which makes the set invalid
    // although each record is well formed.
    twin.setUserName(QStringLiteral("user2"), false);
    QVector<DeviceUserParam> withTwin;
    for (const QByteArray &a : nine)
        withTwin << DeviceUserParam(a);
    withTwin[1] = twin;
    // The write goes straight to the device layer, past the page, so the refusal comes from the
    // device. It shows as a result other than 0, and the nine stored accounts remain.
    QVERIFY(DeviceUsers::write(d.block.handle, withTwin) != 0);
    QCOMPARE(d.emu->paramRecords(0, u::kType).items.size(), 9);
}

void TestDevicePagesEmulator::addedAccountLogsInAfterARestart()
{
    // Both emulators use this folder: the accounts stored by the first have to be found there by
    // the second. It is declared outside the inner block so that it outlives the first device.
    QTemporaryDir state;
    uint16_t port = 0; // the first start's, which the restarted device takes back
    orvadex::emu::DeviceSpec s = spec(0);
    s.profile.passwordLock = 1;
    {
        Device d;
        QVERIFY(d.start(s, state.path(), port));
        port = d.emu->port(0);
        d.emu->setParamRecords(0, u::kType, sized(u::kHeaderSize), {account("admin", true), account("spare", false)});
        auto *page = d.attach<UsersPage>();
        QCOMPARE(page->readParam(), 0);
        // Connects the list to the editor, so that a change of row takes in the account being left
        // and loads the chosen one.
        page->connectUserList();
        page->userList()->setCurrentRow(1);
        QCOMPARE(page->currentIndex(), 1);
        // Password fields start empty: nothing stored is shown.
        QVERIFY(page->passwordEntry()->text().isEmpty());
        page->userNameEdit()->setText(QStringLiteral("guest"));
        page->useChoice()->setCurrentIndex(1);
        // Password use has to be switched on as well. It is a separate field of the account and is
        // not implied by typing a password.
        page->passwordUseChoice()->setCurrentIndex(1);
        page->passwordEntry()->setText(QStringLiteral("guest123"));
        page->confirmationEntry()->setText(QStringLiteral("guest123"));
        QCOMPARE(page->writeParam(), 0);
        // The device keeps a verifier, not the password.
        const QByteArray stored = d.emu->paramRecords(0, u::kType).items.value(1);
        // The name is readable in the stored record, but the typed password must not appear
        // anywhere in its bytes.
        QCOMPARE(DeviceUserParam(stored).userName(false), QStringLiteral("guest"));
        QVERIFY(!stored.contains("guest123"));
        // The first emulator has to give up its port before the second one is started on the same
        // port and folder.
        d.emu->stop();
    }
    auto emu = startEmulatedDevice(s, state.path(), port);
    QVERIFY(emu);
    // A plain device object is used because the login helper signs in with its own account, and
    // this login has to be made as guest.
    ZKDevice guest;
    guest.Name = QStringLiteral("Guest");
    guest.Address = QStringLiteral("127.0.0.1");
    guest.Port = port;
    guest.User = QStringLiteral("guest");
    guest.Password = QStringLiteral("guest123");
    guest.login();
    // The login finishes in the background, so the status is polled until it is online or the time
    // runs out.
    QTRY_COMPARE_WITH_TIMEOUT(guest.status(), int(ZKDevice::Online), kEventWaitMs);
    guest.logout(0);
    // The login account still logs in with its own password (an empty field left it).
    RemoteLogin admin;
    QVERIFY(admin.login(port));
}

void TestDevicePagesEmulator::accountTableModes_data()
{
    QTest::addColumn<int>("demo");
    QTest::addColumn<QStringList>("rows");
    // Kind 3 lists the account the console logged in with; other devices every named account
    // but the reserved "user7".
    QTest::newRow("kind 3: the login account") << 1 << QStringList{QStringLiteral("admin")};
    QTest::newRow("camera: no empty name, no user7") << 2 << QStringList{QStringLiteral("admin"), QStringLiteral("guest")};
}

void TestDevicePagesEmulator::accountTableModes()
{
    QFETCH(int, demo);
    QFETCH(QStringList, rows);
    Device d;
    QVERIFY(d.start(spec(demo)));
    // The four accounts cover the cases the filter has to tell apart: the login account, one
    // without a name, the reserved name and an ordinary one.
    d.emu->setParamRecords(0, u::kType, sized(u::kHeaderSize),
                           {account("admin", true), account("", false), account("user7", true), account("guest", true)});
    auto *page = d.attach<UsersPage>();
    QVERIFY(!page->classicMode());
    QCOMPARE(page->readParam(), 0);
    QStringList shown;
    for (int r = 0; r < page->userTable()->rowCount(); ++r)
        shown << page->userTable()->item(r, 1)->text();
    QCOMPARE(shown, rows);
    // All four accounts stay in the page whatever the table shows, so that a later write can send
    // the hidden ones back too.
    QCOMPARE(page->accounts().size(), 4);
}

// Kind 3 edits only the login account's password; every other account goes back as read.
void TestDevicePagesEmulator::kindThreeTableChangesOnlyTheLoginPassword()
{
    Device d;
    QVERIFY(d.start(spec(1)));
    const QList<QByteArray> before{account("admin", true), account("guest", true)};
    d.emu->setParamRecords(0, u::kType, sized(u::kHeaderSize), before);
    auto *page = d.attach<UsersPage>();
    QCOMPARE(page->readParam(), 0);
    page->passwordUseChoice()->setCurrentIndex(1);
    page->passwordEntry()->setText(QStringLiteral("admin456"));
    page->confirmationEntry()->setText(QStringLiteral("admin456"));
    QCOMPARE(page->writeParam(), 0);
    const auto stored = d.emu->paramRecords(0, u::kType).items;
    QCOMPARE(stored.size(), 2);
    // The whole record is compared here, not just the name: an account that the table does not
    // show must come back byte for byte.
    QCOMPARE(stored.at(1), before.at(1));
    // The new password is stored together with its switch, which was 0 in the seeded record.
    QCOMPARE(int(stored.at(0).at(u::PasswordOn)), 1);
    // The device takes the new password at the next login.
    ZKDevice admin;
    admin.Address = QStringLiteral("127.0.0.1");
    admin.Port = d.emu->port(0);
    admin.User = QStringLiteral("admin");
    admin.Password = QStringLiteral("admin456");
    admin.login();
    QTRY_COMPARE_WITH_TIMEOUT(admin.status(), int(ZKDevice::Online), kEventWaitMs);
    admin.logout(0);
}

void TestDevicePagesEmulator::currentPasswordCheck_data()
{
    QTest::addColumn<int>("answer"); // 0 cancelled, 1 wrong, 2 right
    QTest::addColumn<bool>("passed");
    QTest::addColumn<bool>("noticed");
    QTest::newRow("cancelled") << 0 << false << false;
    QTest::newRow("wrong") << 1 << false << true;
    QTest::newRow("right") << 2 << true << false;
}

// A device whose first account uses a password, its users page read, the second account
// ("spare") chosen; null when the device or the page cannot be reached.
static UsersPage *openGuardedSpareAccount(Device &d)
{
    orvadex::emu::DeviceSpec s = spec(0);
    s.profile.passwordLock = 1;
    if (!d.start(s))
        return nullptr;
    QByteArray admin = account("admin", true);
    // This byte alone makes the page ask for the current password later. The account helper leaves
    // it at 0, which is why the other tests are not asked.
    admin[u::PasswordOn] = 1;
    d.emu->setParamRecords(0, u::kType, sized(u::kHeaderSize), {admin, account("spare", false)});
    auto *page = d.attach<UsersPage>();
    if (page->readParam() != 0)
        return nullptr;
    page->connectUserList();
    // Choosing the row after connecting the list loads "spare" into the editor. The page belongs
    // to the shell in d, so the caller has to keep d alive while using the returned pointer.
    page->userList()->setCurrentRow(1);
    return page;
}

// A changed account on a device whose first account uses a password needs the current password.
void TestDevicePagesEmulator::currentPasswordCheck()
{
    QFETCH(int, answer);
    QFETCH(bool, passed);
    QFETCH(bool, noticed);
    Device d;
    UsersPage *page = openGuardedSpareAccount(d);
    QVERIFY(page);
    // The account now differs from what was read. The check concerns changed accounts, so this
    // edit is what gives it a reason to ask.
    page->userNameEdit()->setText(QStringLiteral("visitor"));
    const QString login = d.block.password;
    // An empty optional means the prompt was cancelled, which is different from a typed text that
    // is wrong: only the wrong text leads to a notice.
    UsersPage::setPromptRunner([answer, login]() -> std::optional<QString> {
        if (answer == 0)
            return std::nullopt;
        return answer == 2 ? login : login + QStringLiteral("x");
    });
    const bool ok = page->checkCurrentPassword();
    // The runner is removed before the comparisons, because a failing QCOMPARE returns at once and
    // would leave it in place for the tests that follow.
    UsersPage::setPromptRunner(nullptr);
    QCOMPARE(ok, passed);
    QCOMPARE(!g_notices.isEmpty(), noticed);
    // Nothing reached the device.
    QCOMPARE(DeviceUserParam(d.emu->paramRecords(0, u::kType).items.value(1)).userName(false), QStringLiteral("spare"));
}

void TestDevicePagesEmulator::currentPasswordGuardsTheAccountSwitch_data()
{
    QTest::addColumn<int>("answer"); // 0 cancelled, 1 wrong, 2 right
    QTest::addColumn<bool>("moved");
    QTest::newRow("cancelled") << 0 << false;
    QTest::newRow("wrong") << 1 << false;
    QTest::newRow("right") << 2 << true;
}

// In the branded edition a changed account is taken only after the current password: a wrong or
// cancelled prompt keeps the operator on the account and stores nothing of it.
void TestDevicePagesEmulator::currentPasswordGuardsTheAccountSwitch()
{
    QFETCH(int, answer);
    QFETCH(bool, moved);
    // This flag makes leaving a changed account ask for the password. It is set before the page is
    // created.
    AppConfig::instance()->setFlag(18, true);
    Device d;
    UsersPage *page = openGuardedSpareAccount(d);
    QVERIFY(page);
    QCOMPARE(page->currentIndex(), 1);
    page->userNameEdit()->setText(QStringLiteral("visitor"));
    int asked = 0;
    const QString login = d.block.password;
    // The runner counts its calls through a reference to a local variable, so it must be removed
    // before this function returns.
    UsersPage::setPromptRunner([answer, login, &asked]() -> std::optional<QString> {
        ++asked;
        if (answer == 0)
            return std::nullopt;
        return answer == 2 ? login : QStringLiteral("not") + login;
    });
    // The row change is handled before this call returns, so the prompt has been answered and the
    // row possibly put back when the checks start.
    page->userList()->setCurrentRow(0);
    UsersPage::setPromptRunner(nullptr);
    // After a refusal the page sets the list back to the old row. That second change of row must
    // not ask again.
    QCOMPARE(asked, 1);
    QCOMPARE(page->currentIndex(), moved ? 0 : 1);
    QCOMPARE(page->userList()->currentRow(), moved ? 0 : 1);
    QCOMPARE(page->accounts().at(1).userName(false), moved ? QStringLiteral("visitor") : QStringLiteral("spare"));
    // Only the wrong password is explained to the operator. A cancelled prompt and a right answer
    // stay silent.
    QCOMPARE(g_notices.isEmpty(), answer != 1);
    if (!moved)
        return;
    // Moving on only took the name into the page's own accounts. It reaches the device with this
    // write.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(DeviceUserParam(d.emu->paramRecords(0, u::kType).items.value(1)).userName(false), QStringLiteral("visitor"));
}

void TestDevicePagesEmulator::accountRecordsKeepTheirFirstBytes_data()
{
    QTest::addColumn<int>("demo");
    QTest::addColumn<bool>("editor");
    // The account editor changes the second account, kind 3's table the login password, the
    // camera's table nothing: every account's first four bytes go back as the device sent them.
    QTest::newRow("account editor") << 0 << true;
    QTest::newRow("kind 3 table") << 1 << false;
    QTest::newRow("camera table") << 2 << false;
}

void TestDevicePagesEmulator::accountRecordsKeepTheirFirstBytes()
{
    QFETCH(int, demo);
    QFETCH(bool, editor);
    orvadex::emu::DeviceSpec s = spec(demo);
    if (editor)
        s.profile.passwordLock = 1;
    Device d;
    QVERIFY(d.start(s));
    // Three different heads, one of them all zero, so that neither a constant written into each
    // account nor one account's head copied to the others could pass.
    const QByteArray heads[] = {QByteArray::fromHex("d4c3b2a1"), QByteArray(4, '\0'), QByteArray::fromHex("10010000")};
    QList<QByteArray> seeded{account("admin", true), account("guest", true), account("spare", false)};
    // The helper had put the record size into these four bytes. Replacing it makes a page that
    // fills in the size again fail the comparison.
    for (int i = 0; i < seeded.size(); ++i)
        seeded[i].replace(0, 4, heads[i]);
    d.emu->setParamRecords(0, u::kType, sized(u::kHeaderSize), seeded);
    auto *page = d.attach<UsersPage>();
    QCOMPARE(page->classicMode(), editor);
    QCOMPARE(page->readParam(), 0);
    // Each kind of page makes the change it allows, and the camera's table writes back without
    // one. In all three cases the whole set of accounts is sent.
    if (editor) {
        page->connectUserList();
        page->userList()->setCurrentRow(1);
        page->userNameEdit()->setText(QStringLiteral("visitor"));
    } else if (demo == 1) {
        page->passwordUseChoice()->setCurrentIndex(1);
        page->passwordEntry()->setText(QStringLiteral("admin789"));
        page->confirmationEntry()->setText(QStringLiteral("admin789"));
    }
    QCOMPARE(page->writeParam(), 0);
    const auto stored = d.emu->paramRecords(0, u::kType).items;
    QCOMPARE(stored.size(), seeded.size());
    // Compared as hex so that a failure prints readable bytes.
    for (int i = 0; i < seeded.size(); ++i)
        QCOMPARE(stored.at(i).left(4).toHex(), heads[i].toHex());
    if (editor)
        QCOMPARE(DeviceUserParam(stored.at(1)).userName(false), QStringLiteral("visitor"));
}

void TestDevicePagesEmulator::differingConfirmationKeepsTheAccount()
{
    orvadex::emu::DeviceSpec s = spec(0);
    s.profile.passwordLock = 1;
    Device d;
    QVERIFY(d.start(s));
    d.emu->setParamRecords(0, u::kType, sized(u::kHeaderSize), {account("admin", true), account("a", true), account("b", true)});
    auto *page = d.attach<UsersPage>();
    QCOMPARE(page->readParam(), 0);
    page->connectUserList();
    page->userList()->setCurrentRow(1);
    page->passwordUseChoice()->setCurrentIndex(1);
    page->passwordEntry()->setText(QStringLiteral("one1"));
    page->confirmationEntry()->setText(QStringLiteral("two2"));
    // Leaving the row takes in the account, and the two texts differ while password use is on. The
    // page shows a notice and returns to row 1.
    page->userList()->setCurrentRow(2);
    // value(0) gives an empty string when no notice came, so the comparison fails cleanly instead
    // of reading past the end of the list.
    QCOMPARE(g_notices.value(0), uiText(656));
    QCOMPARE(page->userList()->currentRow(), 1);
    QCOMPARE(page->currentIndex(), 1);
    // With password use off the pair is taken as it is.
    page->passwordUseChoice()->setCurrentIndex(0);
    page->userList()->setCurrentRow(2);
    QCOMPARE(page->currentIndex(), 2);
    // Password and confirmation were stored separately and still differ. The pair is compared only
    // while password use is on.
    QCOMPARE(page->accounts().at(1).password(false), QStringLiteral("one1"));
    QCOMPARE(QString::fromLatin1(page->accounts().at(1).bytes().mid(u::ShortConfirm, 4)), QStringLiteral("two2"));
}

void TestDevicePagesEmulator::maintenanceEncodings_data()
{
    QTest::addColumn<int>("demo");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<bool>("twelve");
    QTest::addColumn<QString>("dayShown");
    QTest::addColumn<int>("hourShown");
    QTest::addColumn<int>("meridiem");
    // Twelve-hour display: 0 is shown as 12 with the first entry of the AM/PM list, 12 as 12 with
    // the second, and 13 as 13 - 12 = 1 with the second.
    QTest::newRow("hour 0 is 12 AM") << 0 << 0 << 0 << 0 << true << QString() << 12 << 0;
    QTest::newRow("hour 12 is 12 PM") << 0 << 0 << 0 << 12 << true << QString() << 12 << 1;
    QTest::newRow("hour 13 is 1 PM") << 0 << 0 << 0 << 13 << true << QString() << 1 << 1;
    // On the classic device the day byte is read by its hex digits: 21 is 0x15 and is shown as day
    // 15. The newer device in the next row stores the plain number 15.
    QTest::newRow("classic month day 21 is 15") << 0 << 2 << 21 << 3 << false << QStringLiteral("15") << 3 << -1;
    QTest::newRow("newer month day 15 is 15") << 1 << 2 << 15 << 3 << false << QStringLiteral("15") << 3 << -1;
    // An empty day text or a meridiem of -1 in a row means that the test skips that check.
    QTest::newRow("weekday 2") << 0 << 1 << 2 << 3 << false << uiText(1535) << 3 << -1;
}

void TestDevicePagesEmulator::maintenanceEncodings()
{
    QFETCH(int, demo);
    QFETCH(int, period);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(bool, twelve);
    QFETCH(QString, dayShown);
    QFETCH(int, hourShown);
    QFETCH(int, meridiem);
    orvadex::emu::DeviceSpec s = spec(demo);
    Device d;
    QVERIFY(d.start(s));
    QByteArray r = sized(m::kSize);
    // The pointer writes straight into the record's bytes. It stays valid because the record is
    // not resized afterwards.
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    b[m::Enabled] = 1;
    b[m::Period] = uint8_t(period);
    b[m::Day] = uint8_t(day);
    b[m::Hour] = uint8_t(hour);
    b[m::Minute] = 30;
    b[m::TwelveHour] = twelve ? 1 : 0;
    b[m::Option] = 7; // no option row: kept as read
    d.emu->setParamRecords(0, m::kType, r, {});
    auto *page = d.attach<MaintainPage>();
    // A classic recorder: kind 0 whose per-subtype option is off.
    if (demo == 0)
        page->subtypeOption = 0;
    QCOMPARE(page->newerDevice(), demo != 0);
    // Before a read the list shows "off": its rows cannot be changed.
    QCOMPARE(page->onOffCombo()->currentIndex(), 0);
    QVERIFY(!page->periodCombo()->isEnabled());
    QVERIFY(!page->timeEdit()->isEnabled());
    QVERIFY(!page->optionCombo()->isEnabled());
    // The read fills the form and, because the record has the schedule switched on, unlocks the
    // rows that were locked before.
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->isEnabled());
    QVERIFY(page->periodCombo()->isEnabled());
    QVERIFY(page->timeEdit()->isEnabled());
    QVERIFY(page->optionCombo()->isEnabled());
    // The time editor holds the number as displayed, so for hour 13 in twelve-hour mode it says 1
    // and the AM/PM list carries the rest.
    QCOMPARE(page->timeEdit()->time().hour(), hourShown);
    if (!dayShown.isEmpty())
        QCOMPARE(page->dayCombo()->currentText(), dayShown);
    if (meridiem >= 0) {
        QVERIFY(page->meridiemCombo()->isVisibleTo(page));
        QCOMPARE(page->meridiemCombo()->currentIndex(), meridiem);
    }
    // Filling the form from the device changes many widgets, but must not mark the page as edited
    // by the operator.
    QVERIFY(!pageModified[MaintainPage::kPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    // Written back as read: the encodings go both ways.
    QCOMPARE(d.emu->paramRecord(0, m::kType), r);
}

void TestDevicePagesEmulator::rebootCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refusalShown");
    QTest::newRow("IP channels 1 and 3") << int(cmd::kRebootIpc) << 0 << false;
    QTest::newRow("device refuses the reboot") << int(cmd::kReboot) << 5 << true;
}

void TestDevicePagesEmulator::rebootCommands()
{
    QFETCH(int, command);
    QFETCH(int, status);
    QFETCH(bool, refusalShown);
    // Set before the page is attached, because the group of IP channels is expected to be part of
    // the form from the start.
    AppConfig::instance()->setFlag(9, true);
    Device d;
    QVERIFY(d.start(spec(1)));
    // Only the refused reboot needs a prepared reply. The IP channel command relies on the
    // emulator's own answer, which has status 0.
    if (command == cmd::kReboot)
        d.emu->setCommandReply(0, command, status, "busy");
    auto *page = d.attach<MaintainPage>({0, 2});
    QVERIFY(page->ipGroup()->isVisibleTo(page));
    QVERIFY(page->ipChannelBox(0)->isEnabled());
    QVERIFY(!page->ipChannelBox(1)->isEnabled());
    int rc = 0;
    if (command == cmd::kRebootIpc) {
        // Nothing checked: nothing sent.
        QCOMPARE(page->OnBtnInstantRebootIPC(), RemoteCommandPage::kNotSent);
        page->ipChannelBox(0)->setChecked(true);
        page->ipChannelBox(2)->setChecked(true);
        // A declined question returns the cancelled code and leaves the emulator without any data
        // for this command.
        g_gateAnswer = false;
        QCOMPARE(page->OnBtnInstantRebootIPC(), RemoteCommandPage::kCancelled);
        QVERIFY(d.emu->commandData(0, command).isEmpty());
        g_gateAnswer = true;
        rc = page->OnBtnInstantRebootIPC();
    } else {
        rc = page->OnBtnInstantReboot();
    }
    // A result of 0 says only that the command was sent. It is 0 for the refused reboot as well,
    // whose status 5 arrives later in the reply.
    QCOMPARE(rc, 0);
    QCOMPARE(g_messages.last(), uiText(304));
    const auto which = command == cmd::kReboot ? RemoteCommandPage::Reboot : RemoteCommandPage::RebootIpc;
    QTRY_VERIFY_WITH_TIMEOUT(!page->reply(which).isEmpty(), kEventWaitMs);
    QCOMPARE(int(page->reply(which).command), command);
    QCOMPARE(page->reply(which).code, status);
    QCOMPARE(g_notices.contains(uiText(4325)), refusalShown);
    // The outcome is also reported to the shell, and that may happen after the reply is stored, so
    // it is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(d.shell.reports > 0, kEventWaitMs);
    if (command == cmd::kRebootIpc) {
        QByteArray expected(cmd::kIpcBlockSize, '\0');
        // One bit for each channel, starting in byte 4 of the block: channels 0 and 2 give 1 + 4 =
        // 5.
        expected[4] = 0x05;
        QCOMPARE(d.emu->commandData(0, command), expected);
    }
}

void TestDevicePagesEmulator::rebootAsksThePasswordThenTheQuestion_data()
{
    QTest::addColumn<bool>("stored"); // the session has a login password
    QTest::addColumn<bool>("typedRight");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("questionAsked");
    QTest::addColumn<bool>("sent");
    QTest::newRow("right password, yes") << true << true << true << true << true;
    QTest::newRow("right password, no") << true << true << false << true << false;
    QTest::newRow("wrong or cancelled password") << true << false << true << false << false;
    QTest::newRow("no password, yes") << false << false << true << true << true;
    QTest::newRow("no password, no") << false << false << false << true << false;
}

// The reboot asks for the device's password (when the session has one), and only after the right
// one for the confirmation; the command goes out only when both are answered.
void TestDevicePagesEmulator::rebootAsksThePasswordThenTheQuestion()
{
    QFETCH(bool, stored);
    QFETCH(bool, typedRight);
    QFETCH(bool, yes);
    QFETCH(bool, questionAsked);
    QFETCH(bool, sent);
    Device d;
    QVERIFY(d.start(spec(1)));
    // The login itself needed the password, so it is removed only afterwards, and before the page
    // is attached, to get a session without one.
    if (!stored)
        d.block.password.clear();
    auto *page = d.attach<MaintainPage>();
    QStringList prompts;
    // The usual runner answers without a password prompt, so it has to go for this test. The
    // question is then recorded by the message runner, which is still in place.
    CommandGate::setRunner(nullptr);
    CommandGate::setPasswordRunner([&](const QString &expected) {
        prompts << expected;
        return typedRight;
    });
    // In the row with the wrong password the answer would be yes, so the cancelled result there
    // can come only from the password step.
    g_gateAnswer = yes;
    const int rc = page->OnBtnInstantReboot();
    // Both runners are put back before the comparisons, since a failing one ends the function and
    // the password runner refers to local variables.
    CommandGate::setPasswordRunner(nullptr);
    CommandGate::setRunner([](const QString &question) {
        g_messages << question;
        return g_gateAnswer;
    });
    // The prompt receives the password to check against, and it must come exactly once. A session
    // without a password must not prompt at all.
    QCOMPARE(prompts, stored ? QStringList{d.block.password} : QStringList{});
    QCOMPARE(g_messages, questionAsked ? QStringList{uiText(304)} : QStringList{});
    QCOMPARE(rc == 0, sent);
    if (!sent)
        QCOMPARE(rc, int(RemoteCommandPage::kCancelled));
}

void TestDevicePagesEmulator::factorySections()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<LoadDefaultPage>();
    QCOMPARE(page->readParam(), 0);
    // This section has no visible box on the device used here, and the later check of the written
    // record relies on that.
    QVERIFY(!page->sectionBox(7)->isVisibleTo(page));
    // Nothing checked: twelve bytes of zero flags, without a question.
    QCOMPARE(page->writeParam(), 0);
    // A write without any section is still sent and counted, so the count is 1 from here on.
    QCOMPARE(d.emu->paramWrites(0, 521), 1);
    QVERIFY(g_messages.isEmpty());
    // All: every shown section, never the hidden one; and only after a yes.
    page->allBox()->click();
    g_gateAnswer = false;
    // With sections chosen, a declined question gives -1 and the write count does not move.
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(d.emu->paramWrites(0, 521), 1);
    g_gateAnswer = true;
    // The account section puts the accounts back to the device's own.
    d.emu->setParamRecords(0, u::kType, sized(u::kHeaderSize), {account("admin", true), account("extra", true)});
    QCOMPARE(page->writeParam(), 0);
    // The first four bytes are the record's size, 0x0c for 12. Seven ones follow for sections 0 to
    // 6, and the last byte stays 0 for the hidden section 7.
    QCOMPARE(page->record(), QByteArray("\x0c\0\0\0\x01\x01\x01\x01\x01\x01\x01\0", 12));
    // Two accounts were stored just before. One is left, which shows that the emulator really
    // carried out the account section.
    QCOMPARE(d.emu->paramRecords(0, u::kType).items.size(), 1);
    // One section off clears the all box; on again, it comes back.
    page->sectionBox(2)->click();
    QVERIFY(!page->allBox()->isChecked());
    page->sectionBox(2)->click();
    QVERIFY(page->allBox()->isChecked());
}

void TestDevicePagesEmulator::ipCameraDefaults()
{
    AppConfig::instance()->setFlag(9, true);
    Device d;
    QVERIFY(d.start(spec(1)));
    auto *page = d.attach<LoadDefaultPage>({1, 3});
    QVERIFY(page->ipGroup()->isVisibleTo(page));
    QVERIFY(!page->ipChannelBox(0)->isEnabled());
    // The button follows the boxes: it is off until at least one of them is checked, so that no
    // command without a channel can be sent.
    QVERIFY(!page->ipDefaultsButton()->isEnabled());
    page->ipChannelBox(1)->click();
    page->ipChannelBox(3)->click();
    QVERIFY(page->ipDefaultsButton()->isEnabled());
    QCOMPARE(page->setIPCDefault(), 0);
    QCOMPARE(g_messages.last(), uiText(4321));
    QByteArray expected(cmd::kIpcBlockSize, '\0');
    // Channels 1 and 3 are bits 1 and 3, and 2 + 8 is 0x0A.
    expected[4] = 0x0A;
    // The command's own result came at once, while the device's status arrives later, so the data
    // and the notice are looked at only after this wait.
    QTRY_COMPARE_WITH_TIMEOUT(page->ipReplyStatus(), 0, kEventWaitMs);
    QCOMPARE(d.emu->commandData(0, cmd::kIpcDefaults), expected);
    QCOMPARE(g_notices.last(), uiText(4326));
    // Every box unchecked again: the button goes off, nothing empty is sent.
    page->ipChannelBox(1)->click();
    page->ipChannelBox(3)->click();
    QVERIFY(!page->ipDefaultsButton()->isEnabled());
}

void TestDevicePagesEmulator::firmwareUpload()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    QTemporaryDir folder;
    QByteArray image(300 * 1024, '\0');
    // The fixed seed gives the same bytes on each run, so a failing upload can be repeated. Varied
    // content also shows blocks that arrive twice or in the wrong order, which a constant fill
    // would hide.
    QRandomGenerator rng(7);
    // fillRange counts 32-bit words, not bytes: 307200 bytes are 76800 words. The image size has
    // to be a multiple of four for the whole buffer to be filled.
    rng.fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    const QString path = folder.filePath(QStringLiteral("device.sw"));
    {
        // The file lives in its own block so that it is closed, and its content written out,
        // before the page opens the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
    }
    // The braces mean no channel is online. The 2 is passed on to the page's constructor.
    auto *page = d.attach<FirmwareUpdatePage>({}, 2);
    QCOMPARE(page->transferValue(), 50);
    QCOMPARE(page->deviceUpgradeKind(), 1);
    // An empty path starts nothing, and says why.
    page->clickedButtonStart();
    // A handle of 0 means that no upgrade is running. The page uses it to decide whether one can
    // be started or stopped.
    QCOMPARE(page->deviceHandle(), 0);
    QVERIFY(g_messages.isEmpty());
    QCOMPARE(page->deviceStatus()->text(), uiText(FirmwareUpdatePage::kTextNoFile));
    QVERIFY(page->deviceStatus()->isVisible());
    page->setDevicePath(path);
    QVERIFY(!page->stopButton()->isEnabled());
    page->clickedButtonStart();
    QCOMPARE(g_messages.last(), uiText(4323));
    QVERIFY(page->deviceHandle() != 0);
    QVERIFY(page->stopButton()->isEnabled());
    // A camera upgrade's failure leaves the running device upgrade alone.
    page->upgradeEvent(-1, 0);
    // Device and camera upgrades have separate handles and status texts. The failure just reported
    // with -1 must show only in the camera's text.
    QVERIFY(page->deviceHandle() != 0);
    QCOMPARE(page->cameraStatus()->text(), uiText(122));
    QTRY_COMPARE_WITH_TIMEOUT(page->deviceStatus()->text(), uiText(120), kEventWaitMs);
    // The received bytes are compared as a whole, so a lost, repeated or misplaced block fails
    // here.
    QCOMPARE(d.emu->firmwareReceived(0), image);
    // The pair is the upgrade kind and the channel mask. An upgrade of the device itself names no
    // channel, so the mask is 0.
    QCOMPARE(d.emu->lastUpgradeStart(0), (QPair<int, uint32_t>(1, 0)));
    // The handle is free again: a second upgrade may start, and there is nothing to stop.
    QCOMPARE(page->deviceHandle(), 0);
    QVERIFY(!page->deviceProgress()->isVisible());
    QVERIFY(!page->stopButton()->isEnabled());
}

// The device password asked before an upgrade, and the question after it, name the command.
void TestDevicePagesEmulator::upgradePasswordPromptHasATitle()
{
    Device d;
    QVERIFY(d.start(spec(1)));
    // A session without a password goes straight to the question, and then there would be no
    // prompt to look at.
    QVERIFY(!d.block.password.isEmpty());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("device.sw"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1024, 'f'));
    }
    auto *page = d.attach<FirmwareUpdatePage>({}, 2);
    page->setDevicePath(path);
    // Without the runner the gate opens its real dialog, which is what this test has to see.
    CommandGate::setRunner(nullptr);
    // The guard puts the runner back on each way out, including the early return of a failed
    // QVERIFY.
    const auto restore = qScopeGuard([] {
        CommandGate::setRunner([](const QString &question) {
            g_messages << question;
            return g_gateAnswer;
        });
    });
    QString title;
    bool seen = false;
    // The start call below blocks inside the modal dialog. The timer fires in the dialog's own
    // event loop, so this code can look at the open dialog and close it.
    QTimer::singleShot(0, page, [&] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        QVERIFY(frame);
        QVERIFY(qobject_cast<Widget_Check_Password *>(frame->contentWidget()));
        seen = true;
        title = frame->windowTitle();
        frame->reject();
    });
    page->clickedButtonStart();
    // A QVERIFY inside the timer's function leaves only that function, so the flag is needed to
    // make the test itself fail when the dialog was not the expected one.
    QVERIFY(seen);
    QCOMPARE(title, uiText(1764));
    // Rejecting the prompt must end the start before anything is sent, so no handle exists.
    QCOMPARE(page->deviceHandle(), 0);
}

void TestDevicePagesEmulator::cameraFirmwareUpload()
{
    AppConfig::instance()->setFlag(9, true);
    Device d;
    QVERIFY(d.start(spec(1)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("camera.IMG"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'c'));
    }
    auto *page = d.attach<FirmwareUpdatePage>({1, 2});
    // Channel 2 is a camera of model class 5; channel 1 is not; channel 3 is offline.
    d.states[1].bytes[40] = 0;
    // The page reads these states through its pointer. They are changed before the camera path is
    // set, and the boxes are checked only after that.
    d.states[2].bytes[40] = 5;
    d.states[3].bytes[40] = 5;
    QVERIFY(page->ipGroup()->isVisibleTo(page));
    page->setCameraPath(path);
    QVERIFY(!page->ipChannelBox(1)->isEnabled());
    QVERIFY(page->ipChannelBox(2)->isEnabled());
    // Channel 3 has the same model class as channel 2, so being offline is the only reason left
    // for its box to be off.
    QVERIFY(!page->ipChannelBox(3)->isEnabled());
    page->ipChannelBox(2)->click();
    QVERIFY(page->cameraStartButton()->isEnabled());
    page->IPCclickedButtonStart();
    QVERIFY(page->cameraHandle() != 0);
    // Kind 4 comes from the .IMG suffix, whose case does not matter, and 0x4 is the bit of channel
    // 2. The start reaches the emulator a little later, so the pair is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(d.emu->lastUpgradeStart(0), (QPair<int, uint32_t>(4, 0x4)), kEventWaitMs);
}

void TestDevicePagesEmulator::newFirmwareQuestion_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("offered");
    const QString newer = QStringLiteral("New firmware update is available ! Do you want to upgrade?");
    const QString latest = QStringLiteral("The current version is the latest.");
    // Only status 1 leads to a question. In the other rows the answer is set to yes, and still
    // nothing may be offered, because the message there is plain information.
    QTest::newRow("newer, yes") << 1 << true << newer << true;
    QTest::newRow("newer, cancel") << 1 << false << newer << false;
    QTest::newRow("upgrading") << 2 << true << QStringLiteral("Remote upgrading...") << false;
    QTest::newRow("0") << 0 << true << latest << false;
    QTest::newRow("3") << 3 << true << latest << false;
    QTest::newRow("-1") << -1 << true << latest << false;
}

void TestDevicePagesEmulator::newFirmwareQuestion()
{
    QFETCH(int, status);
    QFETCH(bool, yes);
    QFETCH(QString, message);
    QFETCH(bool, offered);
    OfferHooks hooks;
    setSubsystemHooks(&hooks);
    // The pointer is used only for its deleter, which does not delete the hooks but unregisters
    // them. It is declared after them, so on each way out they are unregistered before they are
    // destroyed.
    const std::unique_ptr<OfferHooks, void (*)(OfferHooks *)> restore(&hooks, [](OfferHooks *) { setSubsystemHooks(nullptr); });
    Device d;
    QVERIFY(d.start(spec(0)));
    QByteArray r = sized(orvadex::rec::AutoUpgradeParam::kSize);
    r[4] = 1;
    r[5] = 2;
    // A byte that the page has no field for. It has to come back unchanged after the write.
    r[40] = 9;
    d.emu->setParamRecords(0, orvadex::rec::AutoUpgradeParam::kType, r, {});
    d.emu->setCommandReply(0, cmd::kDetectUpgrade, status, QByteArray());
    auto *page = d.attach<AutoUpgrade>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->enableCombo()->currentText(), QStringLiteral("Enable"));
    QVERIFY(!page->checkBox()->isChecked());
    QCOMPARE(page->writeParam(), 0);
    // The value 2 in byte 5 is shown as an unchecked box, and an unchecked box is written as 0.
    // This is the one byte that the round trip changes.
    r[5] = 0;
    QCOMPARE(d.emu->paramRecord(0, orvadex::rec::AutoUpgradeParam::kType), r);
    g_gateAnswer = yes;
    QCOMPARE(page->OnDetectBtnClicked(), 0);
    // The click returns 0 as soon as the query is sent. The message depends on the device's reply,
    // which arrives later.
    QTRY_COMPARE_WITH_TIMEOUT(page->lastMessage(), message, kEventWaitMs);
    QCOMPARE(hooks.offered.size(), offered ? 1 : 0);
    // The device has to be the one of this session, not merely some device.
    if (offered)
        QCOMPARE(hooks.offered.first(), &d.device);
}

void TestDevicePagesEmulator::repliesAfterThePageIsGone()
{
    AppConfig::instance()->setFlag(9, true);
    Device d;
    QVERIFY(d.start(spec(1)));
    // The replies are held back by 1500, so each page below has been deleted by the time its reply
    // arrives.
    for (int command : {int(cmd::kDetectUpgrade), int(cmd::kIpcDefaults), int(cmd::kRebootIpc)})
        d.emu->setCommandReply(0, command, 1, QByteArray(), 1500);
    auto *upgrade = d.attach<AutoUpgrade>();
    QCOMPARE(upgrade->OnDetectBtnClicked(), 0);
    // No event loop is run by the test between the command and the delete, so the reply is still
    // outstanding when the page goes.
    delete upgrade;
    auto *defaults = d.attach<LoadDefaultPage>({0});
    defaults->ipChannelBox(0)->click();
    QCOMPARE(defaults->setIPCDefault(), 0);
    delete defaults;
    auto *maintain = d.attach<MaintainPage>({0});
    maintain->ipChannelBox(0)->setChecked(true);
    QCOMPARE(maintain->OnBtnInstantRebootIPC(), 0);
    delete maintain;
    // A firmware upload running when its page goes.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("device.sw"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two megabytes are enough to keep the upload going at the moment the page is deleted,
        // right after the start.
        f.write(QByteArray(2 * 1024 * 1024, 'x'));
    }
    auto *firmware = d.attach<FirmwareUpdatePage>();
    firmware->setDevicePath(path);
    firmware->clickedButtonStart();
    delete firmware;
    // The questions asked before sending were recorded too and have to be dropped, so that only
    // texts caused by late replies remain. Notices are not cleared: none may have come in the
    // whole test.
    g_messages.clear();
    // Waiting this way keeps the event loop running, so the late replies are really delivered. A
    // plain sleep would hold them back and the checks would prove nothing.
    QTest::qWait(5000);
    // Nothing was shown for the replies: their pages were gone.
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('|'))));
    QVERIFY(g_notices.isEmpty());
}

QTEST_MAIN(TestDevicePagesEmulator)
#include "tst_devicepages_emulator.moc"
