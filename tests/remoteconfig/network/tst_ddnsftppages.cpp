// The DDNS and FTP pages without a device: the server rows the masks offer, the DDNS and FTP
// test records by offset, the status texts of both tests in the configuration dialog (with and
// without the DDNS check before a save), the fetched ID and its failure, the host remembered
// across the ID mode, and the FTP tests that are not sent.
#include "../remoteconfigtestsupport.h"
#include "fakesender.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "protocol/ddnsftpparams.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/network/ddnspage.h"
#include "remoteconfig/network/ftppage.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/network/remotecommand.h"

#include <QLabel>
#include <QPushButton>
#include <QGridLayout>
#include <QTest>

#include <cstring>
#include <memory>

namespace rec = orvadex::rec;
namespace dt = orvadex::rec::ddnstest;
namespace tt = orvadex::rec::ftptest;
using Command = RemoteCommandPage::Command;

namespace {

// Builds the device info record by hand, so a test picks the device's kind without a login. The
// default for byte 229 is what makes the FTP page appear; a test that wants the page missing would
// pass another value.
ZKDevInfoRecord deviceRecord(int kind, uint8_t b229 = 0x40)
{
    ZKDevInfoRecord r;
    // The kind sits in bits 8 to 15 of the upper 32-bit half: kind 4 gives 0x5A4B0400 there and
    // leaves the lower half 0. A kind above 255 would run into the constant.
    r.setTypeWord((uint64_t(0x5A4B0000u | uint32_t(kind << 8)) << 32));
    r.setByte(ZKDevInfoRecord::kTotalChannels, 4);
    r.setByte(ZKDevInfoRecord::kAnalogChannels, 4);
    r.setByte(229, b229); // the FTP page is offered
    r.setWord(ParamDlg::kPermissionWord, 1);
    return r;
}

// Lays out a test's answer: the status code in the first four bytes, then the text and its ending
// zero. reply(0, "answer") is 4 + 6 + 1 = 11 bytes.
QByteArray reply(int32_t code, const QByteArray &text)
{
    QByteArray p(4, '\0');
    std::memcpy(p.data(), &code, 4);
    return p + text + QByteArray(1, '\0');
}

// Lays out the answer to a get-ID: a record of fixed size with the ID at its start and the status
// at its own offset. The zero fill ends the ID, which must be short enough not to reach the
// status, or the status would overwrite its tail.
QByteArray idReply(const QByteArray &id, int32_t status)
{
    QByteArray p(rec::ddnsid::kReplySize, '\0');
    std::memcpy(p.data(), id.constData(), size_t(id.size()));
    std::memcpy(p.data() + rec::ddnsid::ReplyStatus, &status, 4);
    return p;
}

// Hands a reply to the page through the event queue and drains the queue, so the page's handler
// has run when this returns and the caller can compare at once. An empty payload goes out as a
// null pointer with length 0.
void deliver(QObject *page, int command, const QByteArray &payload)
{
    // The event is made with new because postEvent() takes ownership and deletes it after
    // delivery.
    QCoreApplication::postEvent(page, new QAlaramEvent(ZKEvent::RemoteReply, command, 0,
                                                       payload.isEmpty() ? nullptr : payload.constData(),
                                                       int(payload.size())));
    drainPostedEvents();
}

// Reads a text field up to its first zero, and at most width bytes, so a field without an ending
// zero comes back at its full width instead of running into the next one. Offset plus width must
// lie inside the record.
QByteArray text(const QByteArray &r, int offset, int width)
{
    const char *p = r.constData() + offset;
    return QByteArray(p, qsizetype(strnlen(p, size_t(width))));
}

// The configuration dialog on a device that is not logged in, showing one page.
struct Shell
{
    // The order matters: the pages are registered and the device has its record before the dialog
    // is given the device, and the menu button is clicked only once the first page is open.
    Shell(const ZKDevInfoRecord &info, int index)
    {
        // The page table is shared by the whole process, so it is emptied first. A second Shell
        // built while another lives would otherwise register the pages on top of the earlier ones.
        RemoteConfig::unregisterAllPages();
        registerNetworkPages();
        device.devInfo = info;
        device.User = QStringLiteral("admin");
        shell = std::make_unique<RemoteSetWidget>();
        shell->setDevice(&device);
        shell->openFirstPage();
        shell->show();
        shell->menuButton(index)->click();
        // Whatever the click posted is handled before the page is looked up and the test body
        // starts.
        drainPostedEvents();
        page = shell->page(index);
    }
    ~Shell()
    {
        // The dialog goes first, while the device it points to and the registered pages still
        // exist.
        shell.reset();
        RemoteConfig::unregisterAllPages();
    }
    QString status() const { return shell->statusLabel()->text(); }
    ZKDevice device;
    std::unique_ptr<RemoteSetWidget> shell;
    // Belongs to the dialog and is valid only as long as shell is. The tests cast it to the page
    // type they expect and stop if that gives null.
    ParamDlg *page = nullptr;
};

// Sets a switch in the process-wide configuration, and does nothing when there is no
// configuration. The value outlasts the test, so a caller that turns a flag on must turn it off
// again.
void setFlag(int n, bool on)
{
    if (AppConfig *c = AppConfig::instance())
        c->setFlag(n, on);
}

} // namespace

// Each slot with a _data partner runs once per row of it. The slots build their own dialog and
// fake sender, so what could leak from one to the next is the shared configuration and the page
// table.
class TestDdnsFtpPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void serverRowsFromMasks_data();
    void serverRowsFromMasks();
    void ddnsTestRecordByOffset();
    void ddnsTestStatus_data();
    void ddnsTestStatus();
    void fetchedIdShownOrEmptied_data();
    void fetchedIdShownOrEmptied();
    void idModeRemembersTheTypedHost();

    void ftpTestRecordByOffset();
    void ftpTestNotSent_data();
    void ftpTestNotSent();
    void ftpTestStatus_data();
    void ftpTestStatus();
    void ftpEnableSwitchesTheFields();
    void ftpRowsAndLabelsFollowTheSwitch_data();
    void ftpRowsAndLabelsFollowTheSwitch();
};

// Bit n of the low mask stands for id n and bit n of the high mask for id 32 + n. The rows cover
// both halves, names that differ by kind, an id past the table and empty masks.
void TestDdnsFtpPages::serverRowsFromMasks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("maskHigh");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("lastName");
    QTest::newRow("kind 0: public services") << 0 << uint((1u << 3) | (1u << 4) | (1u << 12)) << 0u << QList<int>{3, 4, 12}
                                           << QStringLiteral("NO_IP");
    // Bit 17 of the high mask is id 32 + 17 = 49.
    QTest::newRow("kind 0: end marker offered") << 0 << uint(1u << 4) << uint(1u << 17) << QList<int>{4, 49}
                                                << QStringLiteral("DDNS_MAX");
    QTest::newRow("kind 4: end marker named for cameras") << 4 << uint(1u << 12) << uint(1u << 17) << QList<int>{12, 49}
                                                          << QStringLiteral("MAX");
    // The high mask names 32 + 25 = 57 and 32 + 19 = 51. Only 51 is expected next to 13, so the id
    // past the table is dropped and the others stay.
    QTest::newRow("kind 3: id 57 beyond its 54 rows") << 3 << uint(1u << 13) << uint((1u << 25) | (1u << 19))
                                                      << QList<int>{13, 51} << QStringLiteral("DDNS_ID_51");
    QTest::newRow("kind 1 takes the kind-0 names") << 1 << uint(1u << 3) << 0u << QList<int>{3} << QStringLiteral("DDNS_3322");
    QTest::newRow("no id announced") << 0 << 0u << 0u << QList<int>{} << QString();
}

void TestDdnsFtpPages::serverRowsFromMasks()
{
    QFETCH(int, kind);
    QFETCH(uint, mask);
    QFETCH(uint, maskHigh);
    QFETCH(QList<int>, ids);
    QFETCH(QString, lastName);
    // No dialog is needed: the rows come from a static function as pairs of name and id.
    const auto rows = DDNSPage::offeredServers(kind, mask, maskHigh);
    QList<int> got;
    for (const auto &r : rows)
        got << r.second;
    QCOMPARE(got, ids);
    // last() must not be called on an empty list, so the row without ids compares an empty name
    // instead.
    QCOMPARE(rows.isEmpty() ? QString() : rows.last().first, lastName);
}

// Checks the record in two steps: first as built from plain fields, then as the page sends it
// after a test is started from the dialog.
void TestDdnsFtpPages::ddnsTestRecordByOffset()
{
    DdnsTestFields f;
    f.serverId = 17;
    f.host = QStringLiteral("gate");
    // The suffix is asked from the page rather than written out, so the host check below tests how
    // the two are joined and not the wording of the suffix.
    f.suffix = DDNSPage::serverSuffix(17);
    f.user = QStringLiteral("owner");
    f.password = QStringLiteral("pw");
    f.userLogin = 1;
    f.enabled = true;
    const QByteArray r = DDNSPage::testRecord(f);
    QCOMPARE(r.size(), dt::kSize);
    QCOMPARE(int(uint8_t(r.at(dt::ServerId))), 17);
    QCOMPARE(text(r, dt::Host, dt::TextWidth), (QStringLiteral("gate") + f.suffix).toUtf8());
    QCOMPARE(text(r, dt::UserName, dt::TextWidth), QByteArray("owner"));
    QCOMPARE(text(r, dt::Password, dt::TextWidth), QByteArray("pw"));
    QCOMPARE(int(r.at(dt::Zero)), 0);
    QCOMPARE(int(r.at(dt::UserLogin)), 1);
    QCOMPARE(int(r.at(dt::Enable)), 1);
    QCOMPARE(r.mid(dt::Tail, dt::TailWidth), QByteArray(dt::TailWidth, '\0'));
    // A host and suffix longer than the field: cut to 35 bytes, the zero kept.
    f.host = QString(40, QLatin1Char('h'));
    // The 40 letters alone overrun the field, so the suffix has no room at all and the cut falls
    // inside the host.
    const QByteArray cut = DDNSPage::testRecord(f);
    QCOMPARE(text(cut, dt::Host, dt::TextWidth).size(), dt::TextWidth - 1);
    QCOMPARE(int(cut.at(dt::Host + dt::TextWidth - 1)), 0);

    // The page sends it as command 302 with its time-out.
    FakeSender fake;
    // The fake sender is declared before the dialog and therefore outlives it, so the dialog has
    // it to send through until it is gone.
    Shell s(deviceRecord(0), DDNSPage::kPageIndex);
    auto *page = dynamic_cast<DDNSPage *>(s.page);
    QVERIFY(page);
    page->ddnsGroup()->setChecked(true);
    page->hostEdit()->setText(QStringLiteral("gate"));
    // The slot is called by name. A misspelt name would not fail to compile; it would show as an
    // empty list of sent commands in the next check.
    QMetaObject::invokeMethod(s.shell.get(), "DDNS_testing");
    QCOMPARE(fake.sent.size(), 1);
    QCOMPARE(fake.sent.first().code, int(dt::kCommand));
    QCOMPARE(fake.sent.first().timeoutMs, dt::kTimeoutMs);
    QCOMPARE(fake.sent.first().record.size(), dt::kSize);
    QCOMPARE(s.status(), uiText(661));
    // The button stays off until the answer comes, which keeps a second test from being started
    // meanwhile. ddnsTestStatus() checks that the answer turns it on again.
    QVERIFY(!page->testButton()->isEnabled());
}

// The same code reads differently in the two modes: code 1 gives text 1671 after a plain test and
// 2173 when it answers the check before a save.
void TestDdnsFtpPages::ddnsTestStatus_data()
{
    QTest::addColumn<bool>("checkBeforeSave");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::newRow("passed") << false << 0 << uiText(1688);
    QTest::newRow("code 1") << false << 1 << uiText(1671);
    QTest::newRow("code 4") << false << 4 << uiText(1673);
    QTest::newRow("code 11") << false << 11 << uiText(1692);
    QTest::newRow("code 27") << false << 27 << uiText(1704);
    QTest::newRow("code 9, not in the table") << false << 9 << uiText(1687);
    // The check before a save: codes 1 to 8 write nothing; the others lead to the write, whose
    // failure (nothing was read here) is the save's outcome.
    const QString saveFailed = uiText(613) + QLatin1Char(' ') + uiText(650);
    QTest::newRow("check: code 1") << true << 1 << uiText(2173);
    QTest::newRow("check: code 5") << true << 5 << uiText(2176);
    QTest::newRow("check: code 8") << true << 8 << uiText(2178);
    QTest::newRow("check: code 0, write fails") << true << 0 << saveFailed;
    QTest::newRow("check: code 12, write fails") << true << 12 << saveFailed;
}

// Runs one answer through the page in either mode. Flag 49 selects the check before a save;
// without it the test is started from the dialog as a user would.
void TestDdnsFtpPages::ddnsTestStatus()
{
    QFETCH(bool, checkBeforeSave);
    QFETCH(int, code);
    QFETCH(QString, status);
    FakeSender fake;
    setFlag(49, checkBeforeSave);
    Shell s(deviceRecord(0), DDNSPage::kPageIndex);
    auto *page = dynamic_cast<DDNSPage *>(s.page);
    QVERIFY(page);
    if (checkBeforeSave) {
        // A save sends the check and waits.
        QCOMPARE(page->writeParam(), 1); // nothing read: no record to check
        // With no record read, the page has sent no check, so the waiting mark is set by hand to
        // make the answer below count as the check's.
        page->pending[Command::DdnsTest] = true;
    } else {
        QMetaObject::invokeMethod(s.shell.get(), "DDNS_testing");
    }
    // The words "answer" appear in none of the expected texts: for this device the DDNS status
    // follows the code alone.
    deliver(page, dt::kCommand, reply(code, "answer"));
    // Cleared before the comparisons, because a failing QCOMPARE returns from the function at once
    // and would leave the flag on for the tests that follow.
    setFlag(49, false);
    QCOMPARE(s.status(), status);
    QVERIFY(!page->pending[Command::DdnsTest]);
    if (!checkBeforeSave)
        QVERIFY(page->testButton()->isEnabled());
}

// Four outcomes of a get-ID. A failure that comes as a reply empties the host field, while an
// event without any payload leaves what was typed.
void TestDdnsFtpPages::fetchedIdShownOrEmptied_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("status");
    QTest::newRow("ID fetched") << idReply("Z9Y8X7", 0) << QStringLiteral("Z9Y8X7") << uiText(1776);
    QTest::newRow("failed: host emptied") << idReply("ignored", -1) << QString() << uiText(1775);
    // Six bytes end before the status field, so the ID in them is not used and the reply counts as
    // a failure.
    QTest::newRow("reply shorter than its status") << QByteArray("Z9Y8X7", 6) << QString() << uiText(1775);
    QTest::newRow("no payload") << QByteArray() << QStringLiteral("typed") << uiText(660);
}

void TestDdnsFtpPages::fetchedIdShownOrEmptied()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, host);
    QFETCH(QString, status);
    Shell s(deviceRecord(0), DDNSPage::kPageIndex);
    auto *page = dynamic_cast<DDNSPage *>(s.page);
    QVERIFY(page);
    // The starting text differs from both the fetched ID and the empty string, so a field that was
    // left alone can be told from one that was filled or emptied.
    page->hostEdit()->setText(QStringLiteral("typed"));
    // As after a get-ID the device took.
    page->pending[Command::DdnsGetId] = true;
    // An event without payload is sent with command 0, not with the get-ID command. The page must
    // still end the waiting get-ID, as the last check shows.
    deliver(page, payload.isEmpty() ? 0 : rec::ddnsid::kCommand, payload);
    QCOMPARE(page->hostEdit()->text(), host);
    QCOMPARE(s.status(), status);
    QVERIFY(!page->pending[Command::DdnsGetId]);
}

// Goes from a host-name service to an ID service and back. The host field serves both, so the
// typed name has to be kept aside while the ID is shown and put back afterwards.
void TestDdnsFtpPages::idModeRemembersTheTypedHost()
{
    Shell s(deviceRecord(0), DDNSPage::kPageIndex);
    auto *page = dynamic_cast<DDNSPage *>(s.page);
    QVERIFY(page);
    // Rows as a read builds them: a host-name service and a service that registers by ID.
    page->serverBox()->clear();
    // The number is the service id stored as the row's data. The page chooses between host name
    // and ID by it, not by the row's position or name.
    page->serverBox()->addItem(QStringLiteral("DYNDNS"), 4);
    page->serverBox()->addItem(QStringLiteral("DDNS_ID_18"), 18);
    page->serverBox()->setCurrentIndex(0);
    QVERIFY(!page->hostEdit()->isReadOnly());
    page->hostEdit()->setText(QStringLiteral("my-gate"));
    page->serverBox()->setCurrentIndex(1);
    QVERIFY(page->hostEdit()->isReadOnly());
    QCOMPARE(page->hostLabel()->text(), uiText(48));
    QCOMPARE(page->hostEdit()->text(), QString()); // the device's ID, none yet
    // isHidden() asks whether the widget itself was hidden. It gives the same result whether or
    // not the dialog around it is on the screen, which isVisible() would not.
    QVERIFY(page->userEdit()->isHidden());
    QVERIFY(page->testButton()->isHidden());
    page->serverBox()->setCurrentIndex(0);
    QCOMPARE(page->hostEdit()->text(), QStringLiteral("my-gate"));
    QCOMPARE(page->hostLabel()->text(), uiText(44));
    QVERIFY(!page->hostEdit()->isReadOnly());
    QVERIFY(!page->testButton()->isHidden());
}

void TestDdnsFtpPages::ftpTestRecordByOffset()
{
    QByteArray r;
    // The password of 35 bytes is the longest that fits, since the field needs one byte for its
    // ending zero. ftpTestNotSent() shows that 36 bytes are refused, where the DDNS record cuts
    // its host instead.
    QVERIFY(FTPPage::testRecord({QStringLiteral("127.0.0.1"), QStringLiteral("2121"), QStringLiteral("uploader"),
                                 QString(35, QLatin1Char('p'))},
                                &r));
    QCOMPARE(r.size(), tt::kSize);
    QCOMPARE(text(r, tt::Server, tt::TextWidth), QByteArray("127.0.0.1"));
    // The port is typed as text but travels as a 32-bit number.
    QCOMPARE(rec::u32At(reinterpret_cast<const uint8_t *>(r.constData()), tt::Port), 2121u);
    QCOMPARE(text(r, tt::UserName, tt::TextWidth), QByteArray("uploader"));
    QCOMPARE(text(r, tt::Password, tt::TextWidth), QByteArray(35, 'p'));
    QCOMPARE(r.mid(tt::Tail, tt::TailWidth), QByteArray(tt::TailWidth, '\0'));
}

void TestDdnsFtpPages::ftpTestNotSent_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("message");
    QTest::newRow("no server") << QString() << QStringLiteral("u") << QStringLiteral("p") << false;
    QTest::newRow("no user") << QStringLiteral("127.0.0.1") << QString() << QStringLiteral("p") << false;
    QTest::newRow("no password") << QStringLiteral("127.0.0.1") << QStringLiteral("u") << QString() << false;
    // The saved account would not be the one tried: refused with a message.
    QTest::newRow("user of 36 bytes") << QStringLiteral("127.0.0.1") << QString(36, QLatin1Char('u')) << QStringLiteral("p")
                                      << true;
    // The limit counts bytes, not characters: U+00E9 takes two bytes in UTF-8, so 18 of them make
    // 36.
    QTest::newRow("password of 36 bytes in 18 characters")
        << QStringLiteral("127.0.0.1") << QStringLiteral("u") << QString(18, QChar(0x00E9)) << true;
}

// Nothing may reach the device when a field is empty or too long. The status line says so in both
// cases; a message is left only for the account that is too long.
void TestDdnsFtpPages::ftpTestNotSent()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, message);
    FakeSender fake;
    Shell s(deviceRecord(0), FTPPage::kPageIndex);
    auto *page = dynamic_cast<FTPPage *>(s.page);
    QVERIFY(page);
    page->enableBox()->setCurrentIndex(1);
    page->serverEdit()->setText(server);
    page->userEdit()->setText(user);
    page->passwordEdit()->setText(password);
    QMetaObject::invokeMethod(s.shell.get(), "FTP_testing");
    QVERIFY(fake.sent.isEmpty());
    QCOMPARE(s.status(), uiText(658));
    QVERIFY(!page->pending[Command::FtpTest]);
    QCOMPARE(page->lastMessage().isEmpty(), !message);
}

void TestDdnsFtpPages::ftpTestStatus_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    // The text shown while the test runs. A code without a text of its own leaves it standing,
    // although the test is over.
    const QString before = uiText(663);
    QTest::newRow("kind 0: passed") << 0 << 0 << uiText(1756);
    QTest::newRow("kind 0: login refused") << 0 << 2 << uiText(1758);
    QTest::newRow("kind 0: code 3") << 0 << 3 << uiText(1759);
    QTest::newRow("kind 0: code 6") << 0 << 6 << uiText(1762);
    QTest::newRow("kind 0: code 7 leaves the line") << 0 << 7 << before;
    QTest::newRow("kind 3: the device's words") << 3 << 2 << QStringLiteral("530 Login incorrect.");
}

// The same reply carries both a code and words. Kind 0 shows the table's text for the code, kind 3
// the words themselves.
void TestDdnsFtpPages::ftpTestStatus()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, status);
    FakeSender fake;
    Shell s(deviceRecord(kind), FTPPage::kPageIndex);
    auto *page = dynamic_cast<FTPPage *>(s.page);
    QVERIFY(page);
    page->enableBox()->setCurrentIndex(1);
    page->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    page->userEdit()->setText(QStringLiteral("u"));
    page->passwordEdit()->setText(QStringLiteral("p"));
    page->setEnabled(false); // as when a read attached it to a running test
    QMetaObject::invokeMethod(s.shell.get(), "FTP_testing");
    QCOMPARE(fake.sent.size(), 1);
    QCOMPARE(fake.sent.first().code, int(tt::kCommand));
    QCOMPARE(fake.sent.first().timeoutMs, tt::kTimeoutMs);
    QVERIFY(page->pending[Command::FtpTest]);
    deliver(page, tt::kCommand, reply(code, "530 Login incorrect."));
    QCOMPARE(s.status(), status);
    QVERIFY(!page->pending[Command::FtpTest]);
    // The page was disabled before the test was started, so only the answer can have enabled it
    // again.
    QVERIFY(page->isEnabled());
}

void TestDdnsFtpPages::ftpEnableSwitchesTheFields()
{
    Shell s(deviceRecord(0), FTPPage::kPageIndex);
    auto *page = dynamic_cast<FTPPage *>(s.page);
    QVERIFY(page);
    // A fresh page: port 21, everything off.
    // (The page itself is disabled: without a device its read failed.)
    QCOMPARE(page->portEdit()->text(), QStringLiteral("21"));
    // isEnabledTo(page) leaves the page's own state out of account. Plain isEnabled() would be
    // false for every field here, as the page is disabled.
    QVERIFY(!page->serverEdit()->isEnabledTo(page));
    QVERIFY(!page->testButton()->isEnabledTo(page));
    page->enableBox()->setCurrentIndex(1);
    QVERIFY(page->serverEdit()->isEnabledTo(page));
    QVERIFY(page->testButton()->isEnabledTo(page));
    QVERIFY(page->numberEdit()->isHidden());
    QVERIFY(page->uploadBox1()->isHidden());
    // Cameras: no test, no folder, the first upload switch.
    Shell camera(deviceRecord(4), FTPPage::kPageIndex);
    auto *cam = dynamic_cast<FTPPage *>(camera.page);
    QVERIFY(cam);
    QVERIFY(cam->testButton()->isHidden());
    QVERIFY(cam->textEdit()->isHidden());
    QVERIFY(!cam->uploadBox1()->isHidden());
    QVERIFY(cam->uploadBox2()->isHidden());
}

void TestDdnsFtpPages::ftpRowsAndLabelsFollowTheSwitch_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("enable");
    QTest::newRow("recorder off") << 0 << 0;
    QTest::newRow("recorder on") << 0 << 1;
    QTest::newRow("camera off") << 4 << 0;
    QTest::newRow("camera on") << 4 << 1;
}

void TestDdnsFtpPages::ftpRowsAndLabelsFollowTheSwitch()
{
    QFETCH(int, kind);
    QFETCH(int, enable);
    Shell s(deviceRecord(kind), FTPPage::kPageIndex);
    auto *page = dynamic_cast<FTPPage *>(s.page);
    QVERIFY(page);
    // The switch is moved to the other position first: setCurrentIndex() signals nothing when the
    // index stays the same, and the page would then not be made to react. For "off" it goes 1,
    // then 0.
    page->enableBox()->setCurrentIndex(1 - enable);
    page->enableBox()->setCurrentIndex(enable);
    const bool on = enable != 0;
    auto *grid = page->findChild<QGridLayout *>();
    QVERIFY(grid);
    // The switch's own row stays usable; every row under it follows, its label included.
    QVERIFY(grid->itemAtPosition(0, 0)->widget()->isEnabledTo(page));
    QVERIFY(page->enableBox()->isEnabledTo(page));
    // Starts below the switch's row. Empty cells and cells that hold no widget are passed over,
    // and the message names the cell that did not follow.
    for (int row = 1; row < grid->rowCount(); ++row)
        for (int column = 0; column < grid->columnCount(); ++column)
            if (QLayoutItem *item = grid->itemAtPosition(row, column); item && item->widget())
                QVERIFY2(item->widget()->isEnabledTo(page) == on, qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
    // Checked by itself for both kinds: a recorder hides this box, yet its state must follow the
    // switch as well.
    QCOMPARE(page->uploadBox1()->isEnabledTo(page), on);
}

// The moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TestDdnsFtpPages)
#include "tst_ddnsftppages.moc"
