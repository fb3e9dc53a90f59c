// The DDNS and FTP pages against an emulated device: the server rows its masks offer and the id
// a save stores, a DDNS host and an FTP server saved and found again after a restart of the
// emulator, the ID fetched or refused, the check before a save, the FTP test against a real FTP
// server on loopback with the right and a wrong password, a camera's upload switches, a test
// left running when the dialog closes, and the records the emulator refuses.
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"
#include "networkdevice.h"
#include "../../devicemanagement/loopbackftpserver.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "protocol/ddnsftpparams.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/network/ddnspage.h"
#include "remoteconfig/network/ftppage.h"
#include "remoteconfig/network/fieldrefusal.h"
#include "remoteconfig/network/networkpages.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;
namespace rec = orvadex::rec;
namespace dd = orvadex::rec::ddns;
namespace ft = orvadex::rec::ftp;
using Command = RemoteCommandPage::Command;

namespace {

// data() detaches a shared array, so writing through this pointer changes r alone and not a copy
// taken earlier. The pointer is good only until r is next resized or assigned.
uint8_t *bytes(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }
const uint8_t *bytes(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }

// Stops at the first zero or after width bytes, whichever comes first, so a field that is not
// ended cannot pull in its neighbour.
QByteArray text(const QByteArray &r, int offset, int width)
{
    const char *p = r.constData() + offset;
    return QByteArray(p, qsizetype(strnlen(p, size_t(width))));
}

// A recorder of the kind that offers the FTP page; byte 173 set, so that the ID check reads the
// accounts.
orvadex::emu::DeviceSpec device(int kind)
{
    // A camera (kind 4) starts from another demo device than the recorders. Any other kind, such
    // as 3, is the first demo device with its kind overwritten on the next line.
    orvadex::emu::DeviceSpec s = Emulator::demoSpec(kind == 4 ? 2 : 0);
    s.kind = kind;
    s.profile.passwordLock = 1;
    s.profile.bytes = {{229, 0x40}};
    return s;
}

// Adds to the stoppable device the choice of its kind. A test that restarts the device passes the
// same state folder and the port of the first start.
struct Device : StoppableDevice
{
    bool start(int kind = 0, const QString &stateDir = QString(), uint16_t port = 0)
    {
        return StoppableDevice::start(device(kind), stateDir, port);
    }
};

// The configuration dialog on the logged-in device, showing one page.
struct Dialog
{
    std::unique_ptr<RemoteSetWidget> shell;
    int index;
    // Follows the order a user would: set the device, open, show, choose the page. The device must
    // be logged in already and must outlive the dialog, which keeps using it.
    Dialog(ZKDevice *device, int pageIndex)
        : index(pageIndex)
    {
        shell = std::make_unique<RemoteSetWidget>();
        shell->setDevice(device);
        shell->openFirstPage();
        shell->show();
        shell->menuButton(index)->click();
        drainPostedEvents();
    }
    // Null when the page shown is not the DDNS page, so the tests verify the pointer before using
    // it. The same holds for ftp().
    DDNSPage *ddns() const { return dynamic_cast<DDNSPage *>(shell->page(index)); }
    FTPPage *ftp() const { return dynamic_cast<FTPPage *>(shell->page(index)); }
    QString status() const { return shell->statusLabel()->text(); }
    // As the dialog does when it closes.
    void close()
    {
        // Pending commands are let go while their pages still exist, then the dialog is destroyed.
        // After this the shell is null, and status(), ddns() and ftp() must not be called.
        shell->unbindPendingCommands();
        shell.reset();
    }
};

// Keeps the order of the rows, so comparing the list checks the order as well as the ids.
QList<int> rowIds(const QComboBox *box)
{
    QList<int> ids;
    for (int i = 0; i < box->count(); ++i)
        ids << box->itemData(i).toInt();
    return ids;
}

} // namespace

// The slots start their own emulated device and log in to it, except for the refused records,
// which share one. Pages read and write through that login, and the tests look at the emulator's
// records to see what really arrived.
class TestDdnsFtpPagesEmulator : public QObject
{
    Q_OBJECT

private slots:
    // The pages are registered once for the whole run; Dialog relies on that and registers nothing
    // itself.
    void initTestCase()
    {
        initWidgetTestEnvironment();
        RemoteConfig::unregisterAllPages();
        registerNetworkPages();
        // Messages are answered at once without a window. A modal box would wait for a click that
        // does not come.
        NetworkPages::setMessageRunner([](const QString &, const QString &) { return true; });
    }

    void serverRowsAndTheIdSaved_data();
    void serverRowsAndTheIdSaved();
    void hostAndServerKeptAcrossRestart();
    void switchedOnWithoutHostIsRefused();
    void idModeSavesTheIdAndKeepsTheHost();
    void readForgetsTheRememberedHosts();
    void getId_data();
    void getId();
    void checkBeforeSaveWritesOnlyWhenPassed();
    void ftpTestAgainstRealServer_data();
    void ftpTestAgainstRealServer();
    void cameraUploadSwitches();
    void dialogClosedWhileTestsRun_data();
    void dialogClosedWhileTestsRun();
    void emulatorRefusesDamagedRecords_data();
    void emulatorRefusesDamagedRecords();
    // Stops the shared device as the last step of the run instead of leaving it to the test
    // object's destructor.
    void cleanupTestCase() { m_refusing.reset(); }

private:
    // Made by the first row of emulatorRefusesDamagedRecords() and kept for the rest, which saves
    // a start and a login per row. Sharing works because each row leaves the device's record as it
    // found it.
    std::unique_ptr<Device> m_refusing;
};

// The columns give the masks and the id put into the device, then the rows expected in the box and
// the id expected after a save that changes nothing.
void TestDdnsFtpPagesEmulator::serverRowsAndTheIdSaved_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("maskHigh");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("written");
    QTest::newRow("kind 0: stored id offered") << 0 << uint((1u << 3) | (1u << 4)) << 0u << 4 << QList<int>{3, 4} << 4;
    // Id 4 is stored but only 12 and 13 are offered. The box falls back to its first row, so a
    // save with no change by the user still writes 12.
    QTest::newRow("kind 0: stored id not offered, the first row written")
        << 0 << uint((1u << 12) | (1u << 13)) << 0u << 4 << QList<int>{12, 13} << 12;
    QTest::newRow("kind 0: end marker") << 0 << uint(1u << 4) << uint(1u << 17) << 49 << QList<int>{4, 49} << 49;
    // Bit 25 of the high mask is id 32 + 25 = 57, for which kind 3 has no name. It gets no row,
    // and the stored id 4 is written back.
    QTest::newRow("kind 3: id 57 not listed") << 3 << uint(1u << 4) << uint(1u << 25) << 4 << QList<int>{4} << 4;
    QTest::newRow("no id announced: id 0 written") << 0 << 0u << 0u << 0 << QList<int>{} << 0;
}

void TestDdnsFtpPagesEmulator::serverRowsAndTheIdSaved()
{
    QFETCH(int, kind);
    QFETCH(uint, mask);
    QFETCH(uint, maskHigh);
    QFETCH(int, stored);
    QFETCH(QList<int>, rows);
    QFETCH(int, written);
    Device d;
    QVERIFY(d.start(kind));
    // The device's own record is changed and put back, so the other fields keep valid values. This
    // has to happen before the dialog opens, because the page reads the record then.
    QByteArray r = d.record(dd::kType);
    rec::setU32At(bytes(r), dd::ServerMask, mask);
    rec::setU32At(bytes(r), dd::ServerMaskHigh, maskHigh);
    r[dd::ServerId] = char(stored);
    d.emu->setParamRecords(0, dd::kType, r, {});
    Dialog dialog(&d.login->device, DDNSPage::kPageIndex);
    DDNSPage *page = dialog.ddns();
    QVERIFY(page);
    QVERIFY(page->isEnabled());
    QCOMPARE(rowIds(page->serverBox()), rows);
    QCOMPARE(page->writeParam(), 0);
    // The cast through uint8_t keeps an id above 127 from turning negative where char is signed.
    QCOMPARE(int(uint8_t(d.record(dd::kType).at(dd::ServerId))), written);
}

// Saves through one pair of dialogs, restarts the emulator on the same state folder and reads
// through a new pair. What the new pages show can thus come only from what the device kept.
void TestDdnsFtpPagesEmulator::hostAndServerKeptAcrossRestart()
{
    QTemporaryDir state;
    uint16_t port = 0; // the first start's, which the restarted device takes back
    Device d;
    QVERIFY(d.start(0, state.path(), port));
    // The port that was picked at the first start is noted, so the second start can ask for the
    // same one.
    port = d.emu->port(0);
    {
        // The braces end both dialogs before the device is stopped; they use a login that does not
        // survive the restart.
        Dialog ddns(&d.login->device, DDNSPage::kPageIndex);
        DDNSPage *page = ddns.ddns();
        QVERIFY(page);
        page->ddnsGroup()->setChecked(true);
        // The row is found by its service id, since its position depends on the masks. An id that
        // is not offered would give -1 and leave no row selected.
        page->serverBox()->setCurrentIndex(page->serverBox()->findData(7));
        page->hostEdit()->setText(QStringLiteral("front-gate"));
        page->userEdit()->setText(QStringLiteral("owner"));
        QCOMPARE(page->writeParam(), 0);
        Dialog ftp(&d.login->device, FTPPage::kPageIndex);
        FTPPage *f = ftp.ftp();
        QVERIFY(f);
        QVERIFY(f->isEnabled());
        QCOMPARE(f->portEdit()->text(), QStringLiteral("21"));
        f->enableBox()->setCurrentIndex(1);
        f->serverEdit()->setText(QStringLiteral("127.0.0.9"));
        f->portEdit()->setText(QStringLiteral("2121"));
        f->userEdit()->setText(QStringLiteral("uploader"));
        QCOMPARE(f->writeParam(), 0);
    }
    const QByteArray saved = d.record(dd::kType);
    // The host is kept as typed: the service's suffix is never part of it.
    QCOMPARE(text(saved, dd::HostName, dd::TextWidth), QByteArray("front-gate"));
    QCOMPARE(int(saved.at(dd::Enable)), 1);
    const QByteArray ftpSaved = d.record(ft::kType);
    // Bytes the page does not show go back as the device gave them.
    QCOMPARE(text(ftpSaved, ft::Text, ft::TextWidth), QByteArray("/recorder"));
    QCOMPARE(rec::u32At(bytes(ftpSaved), ft::Number), 1u);

    d.stop();
    QVERIFY(d.start(0, state.path(), port));
    Dialog ddns(&d.login->device, DDNSPage::kPageIndex);
    QCOMPARE(ddns.ddns()->hostEdit()->text(), QStringLiteral("front-gate"));
    QCOMPARE(ddns.ddns()->serverBox()->currentData().toInt(), 7);
    QVERIFY(ddns.ddns()->ddnsGroup()->isChecked());
    Dialog ftp(&d.login->device, FTPPage::kPageIndex);
    QCOMPARE(ftp.ftp()->serverEdit()->text(), QStringLiteral("127.0.0.9"));
    QCOMPARE(ftp.ftp()->portEdit()->text(), QStringLiteral("2121"));
    QCOMPARE(ftp.ftp()->userEdit()->text(), QStringLiteral("uploader"));
    QCOMPARE(ftp.ftp()->enableBox()->currentIndex(), 1);
}

// DDNS switched on with an empty host name registers nothing: the save is refused, naming the
// field, and the device keeps what it had.
void TestDdnsFtpPagesEmulator::switchedOnWithoutHostIsRefused()
{
    // Collects the messages so that the test can check both how many came and their wording.
    QStringList messages;
    NetworkPages::setMessageRunner([&](const QString &text, const QString &) {
        messages << text;
        return true;
    });
    Device d;
    QVERIFY(d.start(0));
    Dialog dialog(&d.login->device, DDNSPage::kPageIndex);
    DDNSPage *page = dialog.ddns();
    QVERIFY(page);
    const QByteArray before = d.record(dd::kType);
    page->ddnsGroup()->setChecked(true);
    page->serverBox()->setCurrentIndex(page->serverBox()->findData(7));
    // Two blanks count as no host name, just as an empty field does.
    page->hostEdit()->setText(QStringLiteral("  "));
    const int rc = page->writeParam();
    // The first runner refers to the local list, so it is replaced before any comparison. A
    // failing QCOMPARE would return and leave the runner with a list that no longer exists.
    NetworkPages::setMessageRunner([](const QString &, const QString &) { return true; });
    QCOMPARE(rc, -1);
    QCOMPARE(messages, QStringList{NetworkPages::namedMessage(uiText(44), uiText(DDNSPage::kTextNoHost))});
    // Asks the window which of its widgets has the focus, which works even when the window is not
    // the active one. The cast is there because QCOMPARE wants both sides to have the same type.
    QCOMPARE(page->window()->focusWidget(), static_cast<QWidget *>(page->hostEdit()));
    QCOMPARE(d.record(dd::kType), before);
    // Switched off, an empty host is no matter.
    page->ddnsGroup()->setChecked(false);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(d.record(dd::kType).at(dd::Enable)), 0);
}

// The record has separate fields for the host name and the ID, while the page has one line for
// both. A save in ID mode must write the line to the ID field and leave the host name alone.
void TestDdnsFtpPagesEmulator::idModeSavesTheIdAndKeepsTheHost()
{
    Device d;
    QVERIFY(d.start(0));
    QByteArray r = d.record(dd::kType);
    rec::setTextAt(bytes(r), dd::HostName, dd::TextWidth, "home-host");
    rec::setTextAt(bytes(r), dd::DdnsId, dd::DdnsIdWidth, "OLDID");
    d.emu->setParamRecords(0, dd::kType, r, {});
    Dialog dialog(&d.login->device, DDNSPage::kPageIndex);
    DDNSPage *page = dialog.ddns();
    QVERIFY(page);
    // Service 18 registers by ID, so the line now shows the ID from the record and no longer the
    // host name.
    page->serverBox()->setCurrentIndex(page->serverBox()->findData(18));
    QCOMPARE(page->hostEdit()->text(), QStringLiteral("OLDID"));
    // A fetched ID lands in the field and is what a save keeps; the host name stays.
    page->pending[Command::DdnsGetId] = true;
    // The zero fill also leaves the status at 0, which the page takes as a fetched ID.
    QByteArray reply(rec::ddnsid::kReplySize, '\0');
    std::memcpy(reply.data(), "NEWID42", 7);
    QCoreApplication::postEvent(page, new QAlaramEvent(ZKEvent::RemoteReply, rec::ddnsid::kCommand, 0, reply.constData(),
                                                       int(reply.size())));
    drainPostedEvents();
    QCOMPARE(page->hostEdit()->text(), QStringLiteral("NEWID42"));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray saved = d.record(dd::kType);
    QCOMPARE(text(saved, dd::DdnsId, dd::DdnsIdWidth), QByteArray("NEWID42"));
    QCOMPARE(text(saved, dd::HostName, dd::TextWidth), QByteArray("home-host"));
    QCOMPARE(int(saved.at(dd::ServerId)), 18);
}

// Remembered typing must not outlive a read. Otherwise going back to a service would bring up a
// name the device never had.
void TestDdnsFtpPagesEmulator::readForgetsTheRememberedHosts()
{
    Device d;
    QVERIFY(d.start(0));
    Dialog dialog(&d.login->device, DDNSPage::kPageIndex);
    DDNSPage *page = dialog.ddns();
    QVERIFY(page);
    page->hostEdit()->setText(QStringLiteral("typed-not-saved"));
    // Choosing the ID service makes the page put the typed name aside, which is the state the read
    // has to clear.
    page->serverBox()->setCurrentIndex(page->serverBox()->findData(18));
    QCOMPARE(page->readParam(), 0);
    // The device's values, not the remembered typing.
    QCOMPARE(page->serverBox()->currentData().toInt(), 4);
    QCOMPARE(page->hostEdit()->text(), QString());
    // There and back once more: if the read had kept the name, it would come up here.
    page->serverBox()->setCurrentIndex(page->serverBox()->findData(18));
    page->serverBox()->setCurrentIndex(page->serverBox()->findData(4));
    QCOMPARE(page->hostEdit()->text(), QString());
}

// The first three rows differ in what allows the fetch: a stored ID or an account with a password
// is enough, and with neither the page refuses.
void TestDdnsFtpPagesEmulator::getId_data()
{
    QTest::addColumn<QByteArray>("storedId");
    QTest::addColumn<bool>("passwordOn");
    QTest::addColumn<int>("scripted"); // 0: the device's ID, -1: failure
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("status");
    QTest::newRow("no ID, no password: refused") << QByteArray() << false << 0 << QStringLiteral("kept") << uiText(1775);
    QTest::newRow("no ID, a password: fetched") << QByteArray() << true << 0 << QStringLiteral("A1B2C3D4E5") << uiText(1776);
    QTest::newRow("an ID: fetched") << QByteArray("OLD") << false << 0 << QStringLiteral("A1B2C3D4E5") << uiText(1776);
    QTest::newRow("device fails: host emptied") << QByteArray("OLD") << false << -1 << QString() << uiText(1775);
}

// Prepares the record and the first account, asks for the ID from the dialog and waits for the
// outcome. The fetch changes the field on the page; these checks say nothing about the stored
// record.
void TestDdnsFtpPagesEmulator::getId()
{
    QFETCH(QByteArray, storedId);
    QFETCH(bool, passwordOn);
    QFETCH(int, scripted);
    QFETCH(QString, host);
    QFETCH(QString, status);
    Device d;
    QVERIFY(d.start(0));
    QByteArray r = d.record(dd::kType);
    rec::setTextAt(bytes(r), dd::DdnsId, dd::DdnsIdWidth, storedId.toStdString());
    d.emu->setParamRecords(0, dd::kType, r, {});
    const orvadex::emu::ParamRecords users = d.emu->paramRecords(0, rec::DeviceUserParam::kType);
    QList<QByteArray> accounts = users.items;
    QVERIFY(!accounts.isEmpty());
    // Only the first account's password switch is set. The other accounts go back as they were
    // read.
    accounts[0][rec::DeviceUserParam::PasswordOn] = char(passwordOn ? 1 : 0);
    d.emu->setParamRecords(0, rec::DeviceUserParam::kType, users.header, accounts);
    // The other rows leave the command to the emulator's own handling, which supplies the ID
    // expected in the table.
    if (scripted == -1)
        d.emu->setCommandReply(0, rec::ddnsid::kCommand, -1, QByteArray());
    Dialog dialog(&d.login->device, DDNSPage::kPageIndex);
    DDNSPage *page = dialog.ddns();
    QVERIFY(page);
    // Tells the outcomes apart: a refusal leaves this text, a fetch replaces it and a failed reply
    // empties it.
    page->hostEdit()->setText(QStringLiteral("kept"));
    QMetaObject::invokeMethod(dialog.shell.get(), "DDNS_GetID");
    // The answer arrives while the event loop runs, so the status is tried repeatedly until it
    // matches or the time is up.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.status(), status, kEventWaitMs);
    QCOMPARE(page->hostEdit()->text(), host);
    QVERIFY(!page->pending[Command::DdnsGetId]);
    QVERIFY(page->isEnabled());
    // A message is expected only where the page refuses by itself: no stored ID and no password. A
    // failure reported by the device shows in the status line alone.
    QCOMPARE(page->lastMessage().isEmpty(), !(storedId.isEmpty() && !passwordOn));
}

// Saves the same settings twice, with the device's answer to the check changed in between. The
// emulator's count of writes tells whether the record was sent.
void TestDdnsFtpPagesEmulator::checkBeforeSaveWritesOnlyWhenPassed()
{
    AppConfig::instance()->setFlag(49, true);
    Device d;
    QVERIFY(d.start(0));
    // The edition's own service is the device's id 0.
    QByteArray r = d.record(dd::kType);
    // Bit 0 offers id 0. Without it the stored 0 would have no row, and the page would choose the
    // first one offered instead.
    rec::setU32At(bytes(r), dd::ServerMask, rec::u32At(bytes(r), dd::ServerMask) | 1u);
    r[dd::ServerId] = 0;
    d.emu->setParamRecords(0, dd::kType, r, {});
    Dialog dialog(&d.login->device, DDNSPage::kPageIndex);
    DDNSPage *page = dialog.ddns();
    QVERIFY(page);
    QVERIFY(page->isEnabled());
    // Writes are counted from here, so any made while the test was being set up do not matter.
    const int writes = d.emu->paramWrites(0, dd::kType);
    // Code 3: the name is taken, nothing is written.
    d.emu->setCommandReply(0, rec::ddnstest::kCommand, 3, "taken");
    page->userLoginBox()->setCurrentIndex(1);
    page->userEdit()->setText(QStringLiteral("someone"));
    dialog.shell->paramSetSlot();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.status(), uiText(2175), kEventWaitMs);
    QCOMPARE(d.emu->paramWrites(0, dd::kType), writes);
    // Code 0: the check passed and the settings are written.
    d.emu->setCommandReply(0, rec::ddnstest::kCommand, 0, "free");
    dialog.shell->paramSetSlot();
    // The write follows only after the check's answer has come back, so the count is waited for.
    // Exactly one more than before also shows that the first save added none.
    QTRY_COMPARE_WITH_TIMEOUT(d.emu->paramWrites(0, dd::kType), writes + 1, kEventWaitMs);
    // Turned off before the remaining comparisons, so that a failure in one of them does not leave
    // the flag on for later tests.
    AppConfig::instance()->setFlag(49, false);
    QCOMPARE(dialog.status(), uiText(2172));
    QCOMPARE(int(d.record(dd::kType).at(dd::UserLogin)), 1);
    QCOMPARE(text(d.record(dd::kType), dd::UserName, dd::TextWidth), QByteArray("someone"));
}

void TestDdnsFtpPagesEmulator::ftpTestAgainstRealServer_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("text");
    QTest::newRow("right password") << QStringLiteral("s3cret-ftp") << 1756;
    QTest::newRow("wrong password") << QStringLiteral("not-it") << 1758;
}

// The whole path is real here: the emulated device logs in to an FTP server on this machine, and
// the page shows what came of it. The server knows one account, and only the password differs
// between the rows.
void TestDdnsFtpPagesEmulator::ftpTestAgainstRealServer()
{
    QFETCH(QString, password);
    // This variable hides the helper function text() for the rest of the body.
    QFETCH(int, text);
    // Skips instead of failing where the Python server is not installed, since that says nothing
    // about the page.
    if (!LoopbackFtpServer::available())
        QSKIP("python3-pyftpdlib is missing (scripts/setup.sh installs it)");
    QTemporaryDir folder;
    LoopbackFtpServer server;
    QString error;
    QVERIFY2(server.start(folder.path(), QStringLiteral("uploader"), QStringLiteral("s3cret-ftp"), &error), qPrintable(error));
    Device d;
    QVERIFY(d.start(0));
    Dialog dialog(&d.login->device, FTPPage::kPageIndex);
    FTPPage *page = dialog.ftp();
    QVERIFY(page);
    page->enableBox()->setCurrentIndex(1);
    page->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    page->portEdit()->setText(QString::number(server.port()));
    page->userEdit()->setText(QStringLiteral("uploader"));
    page->passwordEdit()->setText(password);
    page->testButton()->click();
    // Compared right after the click, before the waiting line below runs the event loop and lets
    // the answer in.
    QCOMPARE(dialog.status(), uiText(663));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.status(), uiText(text), kEventWaitMs);
    QVERIFY(!page->pending[Command::FtpTest]);
    QVERIFY(page->isEnabled());
}

// The two boxes are bits of one flag byte in the record's item: value 2 is the first box and 4 the
// second.
void TestDdnsFtpPagesEmulator::cameraUploadSwitches()
{
    Device d;
    QVERIFY(d.start(4));
    Dialog dialog(&d.login->device, FTPPage::kPageIndex);
    FTPPage *page = dialog.ftp();
    QVERIFY(page);
    QVERIFY(page->isEnabled());
    QVERIFY(page->uploadBox1()->isChecked()); // the device's default flags: 2
    QVERIFY(!page->uploadBox2()->isChecked());
    page->uploadBox2()->setChecked(true);
    QCOMPARE(page->writeParam(), 0);
    const orvadex::emu::ParamRecords saved = d.emu->paramRecords(0, ft::kType);
    QCOMPARE(saved.items.size(), 1);
    // The first box was on already and the second has been added: 2 | 4 = 6.
    QCOMPARE(int(uint8_t(saved.items.first().at(ft::ItemFlags))), 2 | 4);
    page->uploadBox1()->setChecked(false);
    QCOMPARE(page->writeParam(), 0);
    // Taking the first box away clears its bit only: 6 becomes 4.
    QCOMPARE(int(uint8_t(d.emu->paramRecords(0, ft::kType).items.first().at(ft::ItemFlags))), 4);
    // Reads back from the device, so the boxes show the saved bits and not what was clicked.
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->uploadBox1()->isChecked());
    QVERIFY(page->uploadBox2()->isChecked());
}

void TestDdnsFtpPagesEmulator::dialogClosedWhileTestsRun_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<bool>("reopen");
    QTest::newRow("FTP test, answer dropped") << FTPPage::kPageIndex << false;
    QTest::newRow("FTP test, shown after reopening") << FTPPage::kPageIndex << true;
    QTest::newRow("DDNS test, answer dropped") << DDNSPage::kPageIndex << false;
    QTest::newRow("DDNS test, shown after reopening") << DDNSPage::kPageIndex << true;
}

// Holds the device's answer back so that the dialog surely closes while the test is running. Then
// the answer is let go, either with no page left or with a new one waiting.
void TestDdnsFtpPagesEmulator::dialogClosedWhileTestsRun()
{
    QFETCH(int, pageIndex);
    QFETCH(bool, reopen);
    const bool ftp = pageIndex == FTPPage::kPageIndex;
    const Command command = ftp ? Command::FtpTest : Command::DdnsTest;
    Device d;
    QVERIFY(d.start(0));
    // The answer waits until the dialog has closed (and opened again).
    d.emu->setCommandReply(0, ftp ? rec::ftptest::kCommand : rec::ddnstest::kCommand, 3, "late");
    // Must come before the test is started; otherwise the answer could arrive before the dialog is
    // closed.
    d.emu->holdLaterAnswers(0, true);
    auto dialog = std::make_unique<Dialog>(&d.login->device, pageIndex);
    if (ftp) {
        FTPPage *page = dialog->ftp();
        QVERIFY(page);
        page->enableBox()->setCurrentIndex(1);
        page->serverEdit()->setText(QStringLiteral("127.0.0.1"));
        page->userEdit()->setText(QStringLiteral("u"));
        page->passwordEdit()->setText(QStringLiteral("p"));
        page->testButton()->click();
    } else {
        DDNSPage *page = dialog->ddns();
        QVERIFY(page);
        page->ddnsGroup()->setChecked(true);
        // setChecked() does not emit clicked(), so the handler for the click is called directly.
        page->OnBnClickedCheckDdns();
        page->testButton()->click();
    }
    RemoteCommandPage *commands = dynamic_cast<RemoteCommandPage *>(dialog->shell->page(pageIndex));
    // Makes sure that a test really is running. Without this the rest could pass with nothing
    // pending at all.
    QVERIFY(commands && commands->pending[command]);
    dialog->close();
    if (!reopen) {
        // The answer comes with no page to take it: nothing is shown, nothing breaks. It has
        // been read once a query on the same connection is answered.
        d.emu->holdLaterAnswers(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(d.emu->laterAnswersSent(0), 1, kEventWaitMs);
        // The answer went out first, so once this query on the same connection is answered, the
        // late answer has been read too. The drain then hands out whatever it posted.
        QVERIFY(d.login->refreshInfo());
        drainPostedEvents();
        return;
    }
    auto again = std::make_unique<Dialog>(&d.login->device, pageIndex);
    ParamDlg *page = again->shell->page(pageIndex);
    auto *waiting = dynamic_cast<RemoteCommandPage *>(page);
    QVERIFY(waiting);
    // The first read attached the new page to the running test.
    QVERIFY(!page->isEnabled());
    // The new page has started no test itself, so the mark can only come from the test begun in
    // the closed dialog.
    QVERIFY(waiting->pending[command]);
    // A read returns 1 while the test is still running and 0 at the end, when the answer has come
    // and the page is free again.
    QCOMPARE(page->readParam(), 1);
    d.emu->holdLaterAnswers(0, false);
    // Both tests are answered with code 3. FTP has a text for it, 1759; DDNS shows its general
    // text 1687.
    QTRY_COMPARE_WITH_TIMEOUT(again->status(), ftp ? uiText(1759) : uiText(1687), kEventWaitMs);
    QVERIFY(page->isEnabled());
    QCOMPARE(page->readParam(), 0);
}

// The damage numbers select the cases in the switch of the test: 1 to 4 apply to the DDNS record,
// 10 to 14 to the FTP record, and 0 to either.
void TestDdnsFtpPagesEmulator::emulatorRefusesDamagedRecords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("damage");
    // 0 short, 1 server id outside the masks, 2 masks changed, 3 user login 2, 4 ID not ended,
    // 10 port 0 with FTP on (off, port 0 is kept: the client is unused), 11 port 70000, 12 number 0, 13 switch 2, 14 server not ended
    QTest::newRow("DDNS: short") << dd::kType << 0;
    QTest::newRow("DDNS: server id not offered") << dd::kType << 1;
    QTest::newRow("DDNS: masks changed") << dd::kType << 2;
    QTest::newRow("DDNS: user login 2") << dd::kType << 3;
    QTest::newRow("DDNS: ID not ended") << dd::kType << 4;
    QTest::newRow("FTP: short") << ft::kType << 0;
    QTest::newRow("FTP: port 0 while on") << ft::kType << 10;
    QTest::newRow("FTP: port 70000") << ft::kType << 11;
    QTest::newRow("FTP: number 0") << ft::kType << 12;
    QTest::newRow("FTP: switch 2") << ft::kType << 13;
    QTest::newRow("FTP: server not ended") << ft::kType << 14;
}

// Sends a record with a single fault and expects an error and an unchanged device. The undamaged
// record sent afterwards must be taken, which shows that the fault was the reason for the refusal.
void TestDdnsFtpPagesEmulator::emulatorRefusesDamagedRecords()
{
    QFETCH(int, type);
    QFETCH(int, damage);
    if (!m_refusing) {
        m_refusing = std::make_unique<Device>();
        QVERIFY(m_refusing->start(0));
    }
    Device *d = m_refusing.get();
    const QByteArray before = d->record(type);
    // The copy shares its bytes with before until the first change, which detaches it. before
    // therefore stays intact for the comparison and for the last write.
    QByteArray r = before;
    switch (damage) {
    // The SDK sends as many bytes as the size word says.
    case 0: rec::setU32At(bytes(r), 0, uint32_t(r.size() - 4)); break;
    case 1: r[dd::ServerId] = 5; break;
    // Sets every bit of the low mask. The masks say what the device offers, so a client may not
    // change them.
    case 2: rec::setU32At(bytes(r), dd::ServerMask, 0xFFFFFFFFu); break;
    case 3: r[dd::UserLogin] = 2; break;
    // Fills the field to its last byte, so no ending zero is left.
    case 4: r.replace(dd::DdnsId, dd::DdnsIdWidth, QByteArray(dd::DdnsIdWidth, 'x')); break;
    case 10:
        // The switch is turned on as well, because port 0 is refused only while FTP is on.
        r[ft::Enable] = 1;
        rec::setU32At(bytes(r), ft::Port, 0);
        break;
    // A port goes up to 65535, but the field is 32 bits wide and can carry more.
    case 11: rec::setU32At(bytes(r), ft::Port, 70000); break;
    case 12: rec::setU32At(bytes(r), ft::Number, 0); break;
    case 13: r[ft::Enable] = 2; break;
    case 14: r.replace(ft::Server, ft::ServerWidth, QByteArray(ft::ServerWidth, '1')); break;
    }
    // Goes past the page and writes the record directly, so it is the device's check that is
    // tested and not the page's.
    QVERIFY(NetworkPages::setRecord(d->login->block.handle, type, r) != 0);
    QCOMPARE(d->record(type), before);
    // The record as it was is taken.
    QCOMPARE(NetworkPages::setRecord(d->login->block.handle, type, before), 0);
}

// Supplies main() with an application object for widgets. The moc file follows because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDdnsFtpPagesEmulator)
#include "tst_ddnsftppages_emulator.moc"
