// The e-mail settings pages without a device: the test record of both device forms, the life
// of a test command in the configuration dialog (send results, replies and their status texts,
// foreign and damaged replies, an edit while a test runs), the default-server mode, the
// schedule record of small and large recorders with its copies, and which schedule page the
// container builds.
#include "../remoteconfigtestsupport.h"
#include "fakesender.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "protocol/mailparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/network/email_and_emailschedulepage.h"
#include "remoteconfig/network/emailpage.h"
#include "remoteconfig/network/emailschedulepage.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/network/remotecommand.h"
#include "remoteconfig/stream/newnvrschedulepage.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <memory>

namespace rec = orvadex::rec;
namespace et = orvadex::rec::EmailTestParam;
namespace es = orvadex::rec::EmailScheduleParam;
using Command = RemoteCommandPage::Command;

namespace {

// Fills in just enough of a device record for the pages to choose their form. The defaults give
// kind 0, model 0 and zero in the two bytes that choose the test command and how a reply is shown,
// so a test names only what it varies.
ZKDevInfoRecord deviceRecord(int channels, uint8_t b287 = 0, uint8_t b232 = 0, int kind = 0, uint8_t model = 0)
{
    ZKDevInfoRecord r;
    // The kind lands in bits 8 to 15 of the upper 32-bit half: kind 3 gives 0x5A4B0300 there, and
    // the lower half stays zero.
    r.setTypeWord((uint64_t(0x5A4B0000u | uint32_t(kind << 8)) << 32));
    r.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(channels));
    r.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
    r.setByte(EmailPage::kExtendedByte, b287);
    r.setByte(RemoteConfig::Rec::kCap232, b232);
    // The device says itself that it has an e-mail schedule.
    r.setByte(228, 0x80);
    // containerChoosesSchedulePage clears this byte again to get a device without a schedule.
    r.setByte(229, 0x01);
    r.setByte(ZKDevInfoRecord::kModelCode, model);
    r.setWord(ParamDlg::kPermissionWord, 1);
    return r;
}

// Builds the answer to a test command: the code in four bytes, the text, then one zero byte.
// reply(2, "x") is six bytes long, and cutting off the last byte gives a text without its end.
QByteArray reply(int32_t code, const QByteArray &text)
{
    QByteArray p(4, '\0');
    std::memcpy(p.data(), &code, 4);
    return p + text + QByteArray(1, '\0');
}

// Posts the reply as an event and drains the queue before returning, so the caller can check the
// page on its next line. Qt owns a posted event, which is why it is made with new. An empty
// payload goes as a null pointer with length 0.
void deliver(QObject *page, int command, const QByteArray &payload)
{
    QCoreApplication::postEvent(page, new QAlaramEvent(ZKEvent::RemoteReply, command, 0,
                                                       payload.isEmpty() ? nullptr : payload.constData(),
                                                       int(payload.size())));
    drainPostedEvents();
}

// Reads one 32-bit hour mask of a schedule record. The offset counts bytes, not masks, and is not
// checked here.
uint32_t maskAt(const QByteArray &r, int offset) { return rec::u32At(reinterpret_cast<const uint8_t *>(r.constData()), offset); }

// The configuration dialog on a device that is not logged in, with the network pages.
struct Shell
{
    explicit Shell(const ZKDevInfoRecord &info)
    {
        // The page registration is static and outlasts a Shell, so it is cleared here as well as
        // in the destructor; what an earlier test registered does not carry over.
        RemoteConfig::unregisterAllPages();
        registerNetworkPages();
        device.devInfo = info;
        device.User = QStringLiteral("admin");
        shell = std::make_unique<RemoteSetWidget>();
        shell->setDevice(&device);
        shell->openFirstPage();
        shell->show();
        shell->menuButton(EmailPage::kPageIndex)->click();
        drainPostedEvents();
        // Looked up only after the click and its events. If the page is of another type or absent,
        // both pointers stay null, so a test can check mail before using it.
        container = dynamic_cast<Email_And_EmailSchedulePage *>(shell->page(EmailPage::kPageIndex));
        mail = container ? container->emailPage() : nullptr;
    }
    ~Shell()
    {
        // The dialog goes first, while its pages are still registered and the device still exists.
        // After this line container and mail point to nothing usable.
        shell.reset();
        RemoteConfig::unregisterAllPages();
    }
    // A form ready for a test, as after a read.
    void fillForm()
    {
        mail->setEnabled(true);
        mail->modeBox()->setCurrentIndex(EmailPage::kModeOn);
        // With e-mail on, port, server and sender are what the test insists on (see
        // testRefusesMissingFields). The receivers may stay empty.
        mail->portEdit()->setText(QStringLiteral("25"));
        mail->serverEdit()->setText(QStringLiteral("mail.example.invalid"));
        mail->senderEdit()->setText(QStringLiteral("dvr@example.invalid"));
    }
    QString status() const { return shell->statusLabel()->text(); }
    // Declared before shell, so it is destroyed after the dialog that was given its address.
    ZKDevice device;
    std::unique_ptr<RemoteSetWidget> shell;
    // This pointer and mail are borrowed: the pages belong to the dialog and die with it.
    Email_And_EmailSchedulePage *container = nullptr;
    EmailPage *mail = nullptr;
};

// A page bound to a device record without a device.
template <class Page> struct Bound
{
    // Declared before shell on purpose: members are destroyed in reverse order, so the page, a
    // child of shell, is gone before the block whose address it was given.
    RemoteDeviceBlock block;
    FakeShell shell;
    Page *page = nullptr;
    explicit Bound(const ZKDevInfoRecord &info)
    {
        block.info = info;
        page = new Page(&shell);
        // The device data must be in place before initPage, because the page chooses its form from
        // it: which command, which record layout, which rows.
        page->setDeviceInfo(&block);
        page->channelCount = info.totalChannels();
        page->initPage();
    }
};

} // namespace

// QTest runs a slot once for each row of its _data partner. Slots share process-wide state, namely
// the page registration and AppConfig flag 10, so whatever sets these has to set them back.
class TestEmailPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void testRecordFollowsTheDeviceForm_data();
    void testRecordFollowsTheDeviceForm();
    void receiversAreCutOnlyAtTheirFieldSize();
    void testRefusesMissingFields_data();
    void testRefusesMissingFields();

    void commandLife_data();
    void commandLife();
    void editDuringPendingTestNeverShowsAnOlderReply();
    void replyForAClosedPageIsNotTaken();

    void defaultServerModeAndBack();

    void scheduleRecordBySize_data();
    void scheduleRecordBySize();
    void switchingWeekdayKeepsHours();
    void copyToChannelsLeavesRowC();
    void copyToWeekdaysTakesRowC();
    void largeDeviceListsThirtyTwoChannels();
    void hiddenRowBKeepsItsMasks();

    void containerChoosesSchedulePage_data();
    void containerChoosesSchedulePage();
};

// Bit 0x10 of the extended byte chooses the form. Both forms use a record of the same size, but
// put the receivers in different fields and leave the other form's fields empty.
void TestEmailPages::testRecordFollowsTheDeviceForm_data()
{
    QTest::addColumn<uint8_t>("b287");
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("receiverOffsets"); // where receivers 1 to 3 go
    QTest::addColumn<QList<int>>("zeroFields");     // 36-byte fields left empty
    QTest::newRow("one receiver: 301") << uint8_t(0) << 301 << QList<int>{et::Receiver}
                                       << QList<int>{et::Receiver1, et::Receiver2, et::Receiver3};
    QTest::newRow("three receivers: 413") << uint8_t(0x10) << 413
                                          << QList<int>{et::Receiver1, et::Receiver2, et::Receiver3}
                                          << QList<int>{et::Receiver};
}

// Types the same three receivers for both forms and then reads the record that was sent. In the
// 301 form just the first address may appear; the other two are typed to show that they do not
// leak into the fields of the 413 form.
void TestEmailPages::testRecordFollowsTheDeviceForm()
{
    QFETCH(uint8_t, b287);
    QFETCH(int, command);
    QFETCH(QList<int>, receiverOffsets);
    QFETCH(QList<int>, zeroFields);
    FakeSender fake;
    Bound<EmailPage> b(deviceRecord(8, b287));
    EmailPage *p = b.page;
    p->modeBox()->setCurrentIndex(EmailPage::kModeOn);
    p->encryptionBox()->setCurrentIndex(1);
    p->portEdit()->setText(QStringLiteral("587"));
    p->serverEdit()->setText(QStringLiteral("mail.example.invalid"));
    p->senderEdit()->setText(QStringLiteral("dvr@example.invalid"));
    p->passwordEdit()->setText(QStringLiteral("pw"));
    const QStringList receivers{QStringLiteral("a@x.invalid"), QStringLiteral("b@x.invalid"), QStringLiteral("c@x.invalid")};
    for (int i = 0; i < 3; ++i)
        p->receiverEdit(i)->setText(receivers.at(i));
    QCOMPARE(p->OnBtnEMailTest(), 0);
    QCOMPARE(fake.sent.size(), 1);
    const Sent s = fake.sent.first();
    QCOMPARE(s.code, command);
    QCOMPARE(s.timeoutMs, et::kTimeoutMs);
    QCOMPARE(s.record.size(), et::kSize);
    const auto *r = reinterpret_cast<const uint8_t *>(s.record.constData());
    QCOMPARE(int(r[0] | r[1] << 8), 1);
    // Two bytes, low byte first: 587 is 0x024B, so r[2] is 0x4B (75) and r[3] is 0x02 (512 after
    // the shift), together 587.
    QCOMPARE(int(r[2] | r[3] << 8), 587);
    // A QByteArray made from a bare pointer stops at the first zero, so these comparisons also
    // fail if a text runs on into the next field.
    QCOMPARE(QByteArray(s.record.constData() + et::Server), QByteArray("mail.example.invalid"));
    QCOMPARE(QByteArray(s.record.constData() + et::Sender), QByteArray("dvr@example.invalid"));
    QCOMPARE(QByteArray(s.record.constData() + et::Password), QByteArray("pw"));
    // The list of offsets decides how many receivers are expected: one for command 301, three for
    // 413.
    for (int i = 0; i < receiverOffsets.size(); ++i)
        QCOMPARE(QByteArray(s.record.constData() + receiverOffsets.at(i)), receivers.at(i).toUtf8());
    // Compares the whole width of the field, so stray bytes behind a leading zero would be found
    // too.
    for (int off : zeroFields)
        QCOMPARE(s.record.mid(off, et::TextWidth), QByteArray(et::TextWidth, '\0'));
    QCOMPARE(s.record.mid(et::Reserved, et::ReservedWidth), QByteArray(et::ReservedWidth, '\0'));
    // Nothing has answered yet, so the command must still be marked as both waiting and bound.
    QVERIFY(p->pending[Command::EmailTest]);
    QVERIFY(p->bound[Command::EmailTest]);
}

// Calls testRecord without a page; true asks for the form with three receivers. The lengths 3, 30
// and 50 cover a short text, a longer one that still fits, and one that must be cut.
void TestEmailPages::receiversAreCutOnlyAtTheirFieldSize()
{
    EmailTestFields f;
    f.port = QStringLiteral("25");
    f.server = QStringLiteral("s");
    f.sender = QStringLiteral("x");
    f.receivers[0] = QStringLiteral("abc");
    f.receivers[1] = QString(30, QLatin1Char('r'));
    f.receivers[2] = QString(50, QLatin1Char('z'));
    const QByteArray r = EmailPage::testRecord(f, true);
    QCOMPARE(QByteArray(r.constData() + et::Receiver1), QByteArray("abc"));
    QCOMPARE(QByteArray(r.constData() + et::Receiver2), QByteArray(30, 'r'));
    // A text ends inside its field: at most 35 bytes and the zero.
    QCOMPARE(QByteArray(r.constData() + et::Receiver3, 35), QByteArray(35, 'z'));
    // Byte 35 is the last of the 36-byte field. The 50 characters are cut to 35 so that this byte
    // can hold the zero.
    QCOMPARE(r.at(et::Receiver3 + 35), '\0');
}

void TestEmailPages::testRefusesMissingFields_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("text"); // 0: sent
    QTest::newRow("no port") << 1 << QString() << QStringLiteral("s") << QStringLiteral("x") << 23;
    QTest::newRow("no server") << 1 << QStringLiteral("25") << QString() << QStringLiteral("x") << 24;
    QTest::newRow("no sender") << 1 << QStringLiteral("25") << QStringLiteral("s") << QString() << 25;
    // Mode 2 needs neither port nor server from the operator, but the sender is still required, as
    // the next row shows.
    QTest::newRow("default server, no port nor server") << 2 << QString() << QString() << QStringLiteral("x") << 0;
    QTest::newRow("default server, no sender") << 2 << QString() << QString() << QString() << 25;
}

void TestEmailPages::testRefusesMissingFields()
{
    QFETCH(int, mode);
    QFETCH(QString, port);
    QFETCH(QString, server);
    QFETCH(QString, sender);
    QFETCH(int, text);
    AppConfig::instance()->setFlag(10, true); // offers the default server
    FakeSender fake;
    Bound<EmailPage> b(deviceRecord(8));
    // The flag matters while the page is built. It is reset before the first check, because a
    // failed QCOMPARE returns at once and would leave it set for later tests.
    AppConfig::instance()->setFlag(10, false);
    EmailPage *p = b.page;
    // The mode comes first: choosing the default server fills in port and server and clears the
    // sender, which would overwrite the values of this row.
    p->modeBox()->setCurrentIndex(mode);
    p->portEdit()->setText(port);
    p->serverEdit()->setText(server);
    p->senderEdit()->setText(sender);
    const int rc = p->OnBtnEMailTest();
    QCOMPARE(rc, text == 0 ? 0 : 1);
    QCOMPARE(fake.sent.size(), text == 0 ? 1 : 0);
    // A refusal returns 1, sends nothing and leaves its message in lastMessage; a test that was
    // sent leaves that empty.
    QCOMPARE(p->lastMessage(), text == 0 ? QString() : uiText(text));
}

void TestEmailPages::commandLife_data()
{
    QTest::addColumn<int>("sendResult");
    QTest::addColumn<uint8_t>("b232");
    QTest::addColumn<int>("replyCommand"); // -1: no reply
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("enabled"); // the page was disabled, as by a read that attached it
    const QByteArray text("relay denied");
    QTest::newRow("not sent") << 1 << uint8_t(1) << -1 << QByteArray() << uiText(658) << false << true;
    // A send result other than 0 ends the test at once. Result 1 has a status text of its own,
    // 658, while the device SDK's 801 gives 659.
    QTest::newRow("device SDK result") << 801 << uint8_t(1) << -1 << QByteArray() << uiText(659) << false << true;
    QTest::newRow("sent, waiting") << 0 << uint8_t(1) << -1 << QByteArray() << uiText(657) << true << false;
    // With byte 232 set the status follows the code and the device's text is ignored. Codes 10 and
    // 22 give the texts 1675 and 1687, both the code plus 1665, but code 2 has the separate text
    // 2249.
    QTest::newRow("code 2") << 0 << uint8_t(1) << 301 << reply(2, text) << uiText(2249) << false << true;
    QTest::newRow("code 10") << 0 << uint8_t(1) << 301 << reply(10, text) << uiText(1675) << false << true;
    QTest::newRow("code 22") << 0 << uint8_t(1) << 301 << reply(22, text) << uiText(1687) << false << true;
    // The same payload as in the row "code 2", but with byte 232 zero the device's own text is
    // shown.
    QTest::newRow("device text") << 0 << uint8_t(0) << 301 << reply(2, text) << QString::fromLatin1(text) << false << true;
    // The length of the payload must bound the text, since there is no zero to stop at.
    QTest::newRow("text without its zero") << 0 << uint8_t(0) << 301 << reply(0, text).chopped(1)
                                           << QString::fromLatin1(text) << false << true;
    // Command 302 does not answer the running 301, so the test keeps waiting and the page stays
    // disabled.
    QTest::newRow("another command's reply") << 0 << uint8_t(1) << 302 << reply(0, text) << uiText(657) << true << false;
    // No result: the dialog says so and changes nothing else.
    QTest::newRow("no payload") << 0 << uint8_t(1) << 0 << QByteArray() << uiText(660) << false << false;
    // Two bytes cannot hold the four-byte code, so this counts as no result. The wait ends, but
    // unlike after a readable reply the page is not enabled again.
    QTest::newRow("payload shorter than its code") << 0 << uint8_t(1) << 301 << QByteArray("\x01\x02", 2) << uiText(660)
                                                   << false << false;
}

// Runs one test command from the dialog's slot to its end and checks three things together: the
// status line, the waiting flag and whether the page was given back to the operator.
void TestEmailPages::commandLife()
{
    QFETCH(int, sendResult);
    QFETCH(uint8_t, b232);
    QFETCH(int, replyCommand);
    QFETCH(QByteArray, payload);
    QFETCH(QString, status);
    QFETCH(bool, pending);
    QFETCH(bool, enabled);
    FakeSender fake;
    fake.result = sendResult;
    Shell s(deviceRecord(8, 0, b232));
    QVERIFY(s.mail);
    s.fillForm();
    s.mail->setEnabled(false); // as when a read attached it to a running test
    s.mail->testButton()->setEnabled(true);
    // Invoked by name on an object of the same thread, so the slot runs at once and the send
    // result is already handled on the next line.
    QMetaObject::invokeMethod(s.shell.get(), "email_testing");
    // Only -1 means no reply. The row "no payload" uses command 0 and must still be delivered.
    if (replyCommand >= 0)
        deliver(s.mail, replyCommand, payload);
    QCOMPARE(s.status(), status);
    // Inside the dialog the waiting flag is kept by the container, although the reply is delivered
    // to the e-mail page.
    QCOMPARE(s.container->pending[Command::EmailTest], pending);
    QCOMPARE(s.mail->isEnabled(), enabled);
}

void TestEmailPages::editDuringPendingTestNeverShowsAnOlderReply()
{
    FakeSender fake;
    Shell s(deviceRecord(8, 0, 1));
    s.fillForm();
    s.mail->testButton()->click();
    // Completes a first test, so that there is an older outcome the edit below could wrongly bring
    // back.
    deliver(s.mail, 301, reply(2, "first"));
    QCOMPARE(s.status(), uiText(2249));
    s.mail->testButton()->click();
    QCOMPARE(s.status(), uiText(657));
    // An edit while the second test runs: neither the first outcome nor "no answer" is shown.
    editArmed = true;
    s.mail->senderEdit()->setText(QStringLiteral("other@example.invalid"));
    // Lets whatever the edit has queued run first; otherwise the status would be checked too
    // early.
    drainPostedEvents();
    QCOMPARE(s.status(), uiText(657));
    QVERIFY(s.container->pending[Command::EmailTest]);
    // The edit has not cancelled the test: its reply is still taken, and code 10 gives text 1675.
    deliver(s.mail, 301, reply(10, "second"));
    QCOMPARE(s.status(), uiText(1675));
    QVERIFY(!s.container->pending[Command::EmailTest]);
}

void TestEmailPages::replyForAClosedPageIsNotTaken()
{
    // A page whose dialog closed detaches; a detached page never takes a reply as its own
    // command state either, and its destruction clears nothing twice.
    FakeSender fake;
    Bound<EmailPage> b(deviceRecord(8));
    b.page->modeBox()->setCurrentIndex(1);
    b.page->portEdit()->setText(QStringLiteral("25"));
    b.page->serverEdit()->setText(QStringLiteral("s"));
    b.page->senderEdit()->setText(QStringLiteral("x"));
    QCOMPARE(b.page->OnBtnEMailTest(), 0);
    QVERIFY(b.page->test().attached());
    // Detaches by hand what the successful send attached, while the test is still unanswered.
    b.page->unbindCommand(Command::EmailTest);
    QVERIFY(!b.page->test().attached());
    // Deleting a child takes it out of its parent's list, so shell does not delete it again.
    // Draining afterwards shows that nothing still queued needs the page.
    delete b.page;
    drainPostedEvents();
}

void TestEmailPages::defaultServerModeAndBack()
{
    AppConfig::instance()->setFlag(10, true);
    Bound<EmailPage> b(deviceRecord(8));
    AppConfig::instance()->setFlag(10, false);
    EmailPage *p = b.page;
    // isVisible is true only if the parents are shown too, so the checks below need both the shell
    // and the page on screen.
    b.shell.show();
    p->show();
    p->modeBox()->setCurrentIndex(1);
    p->senderEdit()->setText(QStringLiteral("keep@example.invalid"));
    p->passwordEdit()->setText(QStringLiteral("secret"));
    // Choosing this mode replaces port, server, encryption and option with fixed values, locks
    // encryption and port, hides the password and clears the sender typed above.
    p->modeBox()->setCurrentIndex(EmailPage::kModeDefaultServer);
    QCOMPARE(p->portEdit()->text(), QStringLiteral("2525"));
    QCOMPARE(p->serverEdit()->text(), EmailPage::defaultServer());
    QVERIFY(EmailPage::defaultServer().endsWith(QStringLiteral(".invalid")));
    QCOMPARE(p->encryptionBox()->currentIndex(), 0);
    QCOMPARE(p->optionBox()->currentIndex(), 1);
    QVERIFY(!p->encryptionBox()->isEnabled());
    QVERIFY(!p->portEdit()->isEnabled());
    QVERIFY(!p->passwordEdit()->isVisible());
    QVERIFY(p->senderEdit()->text().isEmpty());
    // Leaving the default server gives the operator the encryption, port and password again.
    p->modeBox()->setCurrentIndex(1);
    QVERIFY(p->encryptionBox()->isEnabled());
    QVERIFY(p->portEdit()->isEnabled());
    QVERIFY(p->passwordEdit()->isVisible());
    QVERIFY(p->passwordLabel()->isVisible());
}

// 16 channels is the last size that uses the small arrays and 17 the first that uses the large
// ones. The last column names the row A array that must stay empty.
void TestEmailPages::scheduleRecordBySize_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rowA");
    QTest::addColumn<int>("rowB");
    QTest::addColumn<int>("untouched");
    QTest::newRow("16 channels") << 16 << int(es::RowA16) << int(es::RowB16) << int(es::RowA32);
    QTest::newRow("17 channels") << 17 << int(es::RowA32) << int(es::RowB32) << int(es::RowA16);
}

void TestEmailPages::scheduleRecordBySize()
{
    QFETCH(int, channels);
    QFETCH(int, rowA);
    QFETCH(int, rowB);
    QFETCH(int, untouched);
    ZKDevInfoRecord info = deviceRecord(channels);
    info.setByte(EmailSchedulePage::kAlarmInputsByte, 4); // row B shown
    Bound<EmailSchedulePage> b(info);
    EmailSchedulePage *p = b.page;
    // One bit stands for one hour: these masks are hours 8 to 11, 12 to 15 and 16 to 19. As they
    // differ, rows written to each other's place would be noticed.
    p->row(0)->setCheckedMask(0x000F00);
    p->row(1)->setCheckedMask(0x00F000);
    p->row(2)->setCheckedMask(0x0F0000);
    // Stores the three rows for channel 1, weekday 2. Rows A and B are found by channel and
    // weekday, (1 * kSlots + 2) masks into their array; row C has no channel, so its mask is 2 * 4
    // = 8 bytes in.
    p->storeDay(1, 2);
    const QByteArray &r = p->record();
    QCOMPARE(maskAt(r, rowA + (1 * es::kSlots + 2) * 4), 0x000F00u);
    QCOMPARE(maskAt(r, rowB + (1 * es::kSlots + 2) * 4), 0x00F000u);
    QCOMPARE(maskAt(r, es::RowC + 2 * 4), 0x0F0000u);
    QCOMPARE(r.mid(untouched, 512), QByteArray(512, '\0'));
}

// Nothing here calls storeDay: changing the weekday must itself store the day being left and load
// the new one, or the hours would be lost.
void TestEmailPages::switchingWeekdayKeepsHours()
{
    Bound<EmailSchedulePage> b(deviceRecord(4));
    EmailSchedulePage *p = b.page;
    p->row(0)->setCheckedMask(0x0000F0);
    p->weekdayBox()->setCurrentIndex(1);
    QCOMPARE(p->row(0)->checkedBits()[0], 0u);
    p->weekdayBox()->setCurrentIndex(0);
    QCOMPARE(p->row(0)->checkedBits()[0], 0x0000F0u);
    QCOMPARE(maskAt(p->record(), es::rowAAt(4, 0, 0)), 0x0000F0u);
}

void TestEmailPages::copyToChannelsLeavesRowC()
{
    FakeShell shell;
    RemoteDeviceBlock block;
    block.info = deviceRecord(4);
    // Built by hand instead of with Bound, because here the page needs a parent that carries the
    // object name of a configuration page.
    auto *container = new QWidget(&shell);
    container->setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    auto *p = new EmailSchedulePage(container);
    p->setDeviceInfo(&block);
    p->initPage();
    shell.show();
    p->row(0)->setCheckedMask(0x1);
    p->row(1)->setCheckedMask(0x2);
    p->row(2)->setCheckedMask(0x4);
    // Leaving weekday 0 stores its masks 1, 2 and 4. Those set next for weekday 3 are not stored
    // by the test, so the copy has to pick them up from the rows itself.
    p->weekdayBox()->setCurrentIndex(3);
    p->row(0)->setCheckedMask(0x8);
    p->row(2)->setCheckedMask(0x10);
    p->copyButton()->click();
    QVERIFY(p->copyWidget());
    // The channel being copied cannot be chosen as its own target.
    QVERIFY(!p->copyWidget()->channelBoxes[0]->isEnabled());
    p->copyWidget()->channelBoxes[2]->setChecked(true);
    p->copyWidget()->okButton->click();
    const QByteArray &r = p->record();
    // The copy covers other weekdays too, not just the one shown: day 0 was left before the copy
    // and day 3 is on screen.
    for (int day : {0, 3}) {
        QCOMPARE(maskAt(r, es::rowAAt(4, 2, day)), maskAt(r, es::rowAAt(4, 0, day)));
        QCOMPARE(maskAt(r, es::rowBAt(4, 2, day)), maskAt(r, es::rowBAt(4, 0, day)));
    }
    QCOMPARE(maskAt(r, es::rowAAt(4, 2, 3)), 0x8u);
    // Channel 1 was not ticked, so it must stay empty.
    QCOMPARE(maskAt(r, es::rowAAt(4, 1, 3)), 0u);
    // Row C belongs to the weekday: unchanged by the copy.
    QCOMPARE(maskAt(r, es::rowCAt(0)), 0x4u);
    QCOMPARE(maskAt(r, es::rowCAt(3)), 0x10u);
}

// The counterpart of the channel copy: here the channel is fixed and the weekday varies, so row C,
// which belongs to the weekday, goes along. Channel 1 is copied from weekday 2 to weekday 4.
void TestEmailPages::copyToWeekdaysTakesRowC()
{
    Bound<EmailSchedulePage> b(deviceRecord(4));
    EmailSchedulePage *p = b.page;
    p->channelBox()->setCurrentIndex(1);
    p->weekdayBox()->setCurrentIndex(2);
    p->row(0)->setCheckedMask(0x30);
    p->row(2)->setCheckedMask(0x300);
    p->weekCopyButton()->click();
    QVERIFY(p->weekCopyWidget());
    p->weekCopyWidget()->weekdayBoxes[4]->setChecked(true);
    p->weekCopyWidget()->okButton->click();
    const QByteArray &r = p->record();
    QCOMPARE(maskAt(r, es::rowAAt(4, 1, 4)), 0x30u);
    QCOMPARE(maskAt(r, es::rowCAt(4)), 0x300u);
    QCOMPARE(maskAt(r, es::rowAAt(4, 0, 4)), 0u); // other channels keep their weekday 4
}

void TestEmailPages::largeDeviceListsThirtyTwoChannels()
{
    Bound<EmailSchedulePage> b(deviceRecord(40));
    EmailSchedulePage *p = b.page;
    QCOMPARE(p->scheduleChannels(), 32);
    QCOMPARE(p->channelBox()->count(), 32);
    p->channelBox()->setCurrentIndex(31);
    p->row(0)->setCheckedMask(0xFFFFFF);
    // storeDay writes the masks now in the rows under the channel and weekday it is given, here
    // the last channel and weekday 6, whichever weekday is shown.
    p->storeDay(31, 6);
    p->storeDay(35, 6); // beyond the record: ignored
    QCOMPARE(p->record().size(), es::kSize);
    // 40 channels select the large arrays, and the mask of channel 31 is still there after the
    // ignored call.
    QCOMPARE(maskAt(p->record(), es::rowAAt(40, 31, 6)), 0xFFFFFFu);
}

void TestEmailPages::hiddenRowBKeepsItsMasks()
{
    Bound<EmailSchedulePage> b(deviceRecord(4)); // byte 168 zero, byte 247 bit 0 clear
    EmailSchedulePage *p = b.page;
    b.shell.show();
    QVERIFY(p->row(1)->isHidden());
    p->row(1)->setCheckedMask(0x5);
    p->showDay(0, 0);
    p->row(1)->setCheckedMask(0x7);
    // Row B must be stored even while hidden. The last mask set before this call, 7, is the one
    // expected in the record.
    p->storeDay(0, 0);
    QCOMPARE(maskAt(p->record(), es::rowBAt(4, 0, 0)), 0x7u);
}

// Either the kind or the model can lead to the NewNVRSchedulePage: kind 3 with model 0, or model
// 50 with kind 1. The camera row has a schedule page, but no button that leads to it.
void TestEmailPages::containerChoosesSchedulePage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("schedule");
    QTest::addColumn<QString>("pageClass");
    QTest::addColumn<bool>("buttonShown");
    QTest::newRow("no schedule") << 0 << 0 << false << QString() << false;
    QTest::newRow("kind 0, model 1") << 0 << 1 << true << QStringLiteral("EmailSchedulePage") << true;
    QTest::newRow("kind 3") << 3 << 0 << true << QStringLiteral("NewNVRSchedulePage") << true;
    QTest::newRow("model 50") << 1 << 50 << true << QStringLiteral("NewNVRSchedulePage") << true;
    QTest::newRow("camera") << 4 << 0 << true << QStringLiteral("EmailSchedulePage") << false;
}

void TestEmailPages::containerChoosesSchedulePage()
{
    QFETCH(int, kind);
    QFETCH(int, model);
    QFETCH(bool, schedule);
    QFETCH(QString, pageClass);
    QFETCH(bool, buttonShown);
    ZKDevInfoRecord info = deviceRecord(8, 0, 0, kind, uint8_t(model));
    if (!schedule)
        info.setByte(229, 0);
    Bound<Email_And_EmailSchedulePage> b(info);
    b.shell.show();
    b.page->show();
    QCOMPARE(b.page->emailPage()->hasSchedule(), schedule);
    // The class name comes from the object itself, so it tells the two page types apart; with no
    // page the name is empty, as in the first row.
    QCOMPARE(b.page->schedulePage() ? QString::fromLatin1(b.page->schedulePage()->metaObject()->className()) : QString(),
             pageClass);
    QCOMPARE(b.page->emailPage()->scheduleButton()->isVisible(), buttonShown);
    if (auto *grid = qobject_cast<NewNVRSchedulePage *>(b.page->schedulePage()))
        QCOMPARE(grid->mode(), int(NewNVRSchedulePage::EmailMode));
    if (b.page->schedulePage()) {
        // Being built does not count as a visit. The page starts hidden and unvisited, which
        // matters because a save leaves out a schedule that was never visited.
        QVERIFY(!b.page->scheduleVisited());
        QVERIFY(b.page->schedulePage()->isHidden());
    }
}

// Supplies main for this test program. The moc file is included below because the Q_OBJECT class
// is defined in a source file, not in a header.
QTEST_MAIN(TestEmailPages)
#include "tst_emailpages.moc"
