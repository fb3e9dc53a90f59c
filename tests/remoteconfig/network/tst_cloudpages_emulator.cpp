// The cloud pages against an emulated recorder: the records of each cloud variant (the device's
// own bytes sent back as read), the 256-channel selection split in its record and kept across a
// restart, the four-channel rule, the cloud types a device offers, the records the emulator
// refuses, activation and upgrade end to end, the dialog closed while either command runs, and
// the e-mail page's and the cloud e-mail page's tests never waiting on one slot.
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"
#include "networkdevice.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "protocol/cloudparams.h"
#include "protocol/mailparams.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/network/cloudemailpage.h"
#include "remoteconfig/network/cloudstorage_and_emailpage.h"
#include "remoteconfig/network/cloudstoragepage.h"
#include "remoteconfig/network/email_and_emailschedulepage.h"
#include "remoteconfig/network/emailpage.h"
#include "remoteconfig/network/fieldrefusal.h"
#include "remoteconfig/network/networkpages.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;
namespace rec = orvadex::rec;
namespace cl = orvadex::rec::cloud;
namespace cs = orvadex::rec::CloudStorageParam;
namespace cx = orvadex::rec::CloudStorageExtParam;
namespace ce = orvadex::rec::CloudEmailParam;
namespace cu = orvadex::rec::cloudupgrade;
using Command = RemoteCommandPage::Command;

namespace {

// The rec helpers work on uint8_t while records travel as QByteArray. data() detaches a shared
// array first, so writing through this pointer into a copy such as `expected` leaves the snapshot
// it was copied from unchanged.
uint8_t *bytes(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }
// Chosen for const arrays and temporaries, and does not detach. The pointer lasts no longer than
// the array: with bytes(d.record(...)) it is good until the end of that full expression and must
// not be stored.
const uint8_t *bytes(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }

// A recorder offering the cloud page, of the cloud variant given; it shows e-mail test results
// by code and has no e-mail schedule.
orvadex::emu::DeviceSpec recorder(int channels, int variant, QList<QPair<int, uint8_t>> more = {})
{
    // Starts from the demo device and overrides the channel counts and profile bytes, so whatever
    // a test does not name keeps the demo's value.
    orvadex::emu::DeviceSpec s = Emulator::demoSpec(1);
    s.channels = channels;
    s.analogChannels = channels;
    // The variant sits one bit up in its byte, beside the fixed 0x40: variant 0 gives 0x40,
    // variant 3 gives 0x40 | 0x06 = 0x46.
    s.profile.bytes = {{228, 0x80}, {229, 0x80}, {232, 0x01}, {cl::kVariantByte, uint8_t(0x40 | (variant << 1))}};
    // Appended after the four bytes above; the tests use it for byte 244 and for the byte that
    // says which cloud types are offered.
    s.profile.bytes += more;
    return s;
}

// Every test function builds its own, so what one data row writes to the emulated recorder does
// not reach the next row.
struct Device : StoppableDevice
{
    // Opens the cloud page without the configuration dialog. The test then calls readParam() and
    // writeParam() itself and can check their results directly.
    CloudStorage_And_EmailPage *open() { return openPage<CloudStorage_And_EmailPage>(); }
};

// The configuration dialog on the logged-in device, showing the page of the index.
struct Dialog
{
    // Held by pointer so that close() can destroy the dialog while this object lives on. After
    // close() it is null, and the accessors below must not be called.
    std::unique_ptr<RemoteSetWidget> shell;
    // The device is set before the first page opens. The page wanted is then reached through its
    // menu button, the way an operator would get there.
    explicit Dialog(ZKDevice *device, int index = CloudStorage_And_EmailPage::kPageIndex)
    {
        shell = std::make_unique<RemoteSetWidget>();
        shell->setDevice(device);
        shell->openFirstPage();
        shell->show();
        show(index);
    }
    // Draining the posted events lets work queued by the click finish before the caller looks at
    // the page. It is no wait for a later answer from the device; the tests use the QTRY macros
    // for that.
    void show(int index)
    {
        shell->menuButton(index)->click();
        drainPostedEvents();
    }
    // Gives null when the page at that index is of another type, so tests that depend on it can
    // check the result before use.
    CloudStorage_And_EmailPage *cloud() const
    {
        return dynamic_cast<CloudStorage_And_EmailPage *>(shell->page(CloudStorage_And_EmailPage::kPageIndex));
    }
    Email_And_EmailSchedulePage *mail() const
    {
        return dynamic_cast<Email_And_EmailSchedulePage *>(shell->page(EmailPage::kPageIndex));
    }
    QString status() const { return shell->statusLabel()->text(); }
    // As the dialog does when it closes.
    void close()
    {
        // Unbinding has to come before the destruction, while the pages still exist. Destroying a
        // Dialog without calling close() skips this step, which dialogClosedWhileCommandRuns uses
        // as a case of its own.
        shell->unbindPendingCommands();
        shell.reset();
    }
};

// Gives zero-based button numbers in ascending order, so channel 1 is button 0 and the result can
// be compared with a sorted list literal.
QList<int> checkedButtons(RecScheduleBox *box)
{
    QList<int> out;
    for (int i = 0; i < box->count(); ++i)
        if (box->button(i)->isChecked())
            out << i;
    return out;
}

// Replaces the whole selection: buttons not listed end up unchecked. It sets the bits in code
// instead of clicking, which lets fourChannelRule check five channels and leave the refusal to
// writeParam(). Button numbers must be below 32 * kMaskWords, or the index runs past the array.
void setChecked(RecScheduleBox *box, const QList<int> &buttons)
{
    // Zeroed first, as the loop only sets bits. Button 39, for example, goes to word 39 / 32 = 1,
    // bit 39 % 32 = 7.
    uint32_t words[cl::kMaskWords] = {};
    for (int b : buttons)
        words[b / 32] |= 1u << (b % 32);
    box->setCheckedBits(words);
}

} // namespace

// Qt Test runs the private slots in the order declared, feeds a test from the slot of the same
// name ending in _data, and calls init() before each data row.
class TestCloudPagesEmulator : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. The page registry is emptied first, so the dialogs built
    // here hold the network pages and no others. The message runner answers at once, so no message
    // box waits for a click.
    void initTestCase()
    {
        initWidgetTestEnvironment();
        RemoteConfig::unregisterAllPages();
        registerNetworkPages();
        NetworkPages::setMessageRunner([](const QString &, const QString &) { return true; });
    }
    // The runners are static and outlive a test, and several tests install lambdas that capture
    // their own locals by reference. Replacing them here, before the next test or row starts,
    // keeps such a lambda from being called after its locals are gone. The defaults are strict:
    // opening an address fails the test, and a confirmation is answered with no.
    void init()
    {
        RemoteSetWidget::setMessageRunner(nullptr);
        RemoteSetWidget::setUrlOpener([](const QUrl &) { QFAIL("no address is opened unasked"); });
        CloudStoragePage::setConfirmRunner([](const QString &) { return false; });
    }
    // Takes out the runners the last init() installed, so none stays behind once the test object
    // is finished.
    void cleanupTestCase()
    {
        RemoteSetWidget::setUrlOpener(nullptr);
        CloudStoragePage::setConfirmRunner(nullptr);
    }

    void plainRecordsRoundTrip();
    void channelSelectionSplitAndKeptAcrossRestart();
    void fourChannelRule_data();
    void fourChannelRule();
    void fourChannelLimitOfPlainRecords();
    void cloudTypeAsOffered_data();
    void cloudTypeAsOffered();
    void emulatorRefusesDamagedRecords_data();
    void emulatorRefusesDamagedRecords();
    void activationEndToEnd_data();
    void activationEndToEnd();
    void upgradeEndToEnd();
    void dialogClosedWhileCommandRuns_data();
    void dialogClosedWhileCommandRuns();
    void emailTestsNeverShareOneSlot_data();
    void emailTestsNeverShareOneSlot();
    void reopenedDialogGivesTheAnswerOnlyToItsPage_data();
    void reopenedDialogGivesTheAnswerOnlyToItsPage();
};

// Reads the variant 0 records into the page, changes some fields and compares the whole record
// afterwards with a snapshot carrying the same changes. A byte lost or altered anywhere in the
// record fails the comparison, not just a wrong field.
void TestCloudPagesEmulator::plainRecordsRoundTrip()
{
    Device d;
    QVERIFY(d.start(recorder(8, 0)));
    CloudStorage_And_EmailPage *page = d.open();
    // 0 means the page has its values. readParam() can also return 1, while a command left running
    // by an earlier dialog holds the page, as dialogClosedWhileCommandRuns shows.
    QCOMPARE(page->readParam(), 0);
    CloudStoragePage *storage = page->storagePage();
    CloudEmailPage *mail = page->emailPage();
    // The device's values as it gave them.
    QCOMPARE(storage->enableBox()->currentIndex(), 0);
    QCOMPARE(checkedButtons(storage->channelBox()), QList<int>{0});
    QCOMPARE(storage->optionBox()->currentIndex(), 2);
    QCOMPARE(storage->switchBox()->currentIndex(), 1);
    QCOMPARE(storage->shortTextEdit()->text(), QStringLiteral("recordings"));
    QCOMPARE(storage->longTextEdit()->text(), QStringLiteral("owner@example.invalid"));
    QCOMPARE(mail->serverEdit()->text(), QStringLiteral("smtp.example.invalid"));
    QCOMPARE(mail->portEdit()->text(), QStringLiteral("25"));
    // The extended forms belong to variant 3 only.
    QByteArray other(cx::kSize, '\0');
    // A result other than 0 is the refusal expected here: this device is of variant 0.
    QVERIFY(NetworkPages::queryRecord(d.login->block.handle, cx::kType, &other, false) != 0);
    QByteArray otherMail(ce::kExtSize, '\0');
    QVERIFY(NetworkPages::queryRecord(d.login->block.handle, ce::kExtType, &otherMail, false) != 0);

    // Both snapshots are taken before the first write, as they are the base of the expected
    // records further down.
    const QByteArray storageBefore = d.record(cs::kType);
    const QByteArray mailBefore = d.record(ce::kType);
    storage->enableBox()->setCurrentIndex(1);
    // Buttons 1 and 2 are channels 2 and 3, that is bits 1 and 2 of the mask: 0x2 | 0x4 = 0x6, the
    // value expected below. Channel 1, checked on the device, is dropped.
    setChecked(storage->channelBox(), {1, 2});
    storage->optionBox()->setCurrentIndex(6);
    storage->shortTextEdit()->setText(QStringLiteral("ABCDEFGHIJKLMNOP")); // 16 letters
    storage->longTextEdit()->setText(QStringLiteral("guard@example.invalid"));
    QCOMPARE(page->writeParam(), 0);
    // The e-mail settings are written only once the operator opened them.
    QCOMPARE(d.emu->paramWrites(0, ce::kType), 0);
    QByteArray expected = storageBefore;
    rec::setU32At(bytes(expected), cs::ChannelMask, 0x6);
    expected[cs::Enable] = 1;
    expected[cs::OptionIndex] = 6;
    // The sixteenth letter, P, is cut so that the text still ends in a zero byte. The replacement
    // is 15 letters and one zero, 16 bytes in all, so the fields behind it keep their places.
    expected.replace(cs::TextShort, cs::TextShortWidth, QByteArray("ABCDEFGHIJKLMNO") + QByteArray(1, '\0'));
    rec::setTextAt(bytes(expected), cs::TextLong, cs::TextLongWidth, "guard@example.invalid");
    // Every byte the page does not show went back as the device gave it.
    QCOMPARE(d.record(cs::kType), expected);

    // Opening the e-mail settings is what makes the next writeParam() send them; the write before
    // this click left their record untouched.
    storage->emailButton()->click();
    QVERIFY(mail->isVisible());
    mail->enableBox()->setCurrentIndex(1);
    mail->serverEdit()->setText(QStringLiteral("mail.changed.invalid"));
    mail->portEdit()->setText(QStringLiteral("587"));
    mail->passwordEdit()->setText(QStringLiteral("s3cret"));
    QCOMPARE(page->writeParam(), 0);
    QByteArray mailExpected = mailBefore;
    mailExpected[ce::Enable] = 1;
    rec::setU32At(bytes(mailExpected), ce::Port, 587);
    rec::setTextAt(bytes(mailExpected), ce::Server, ce::TextWidth, "mail.changed.invalid");
    rec::setTextAt(bytes(mailExpected), ce::Password, ce::TextWidth, "s3cret");
    QCOMPARE(d.record(ce::kType), mailExpected);
    // A port the device cannot use is refused before anything is sent.
    mail->portEdit()->setText(QStringLiteral("0"));
    // The refusal shows in three places: the result -1, the message naming the port field, and the
    // device's record, which still holds port 587 from the write before.
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(mail->lastMessage(), NetworkPages::namedMessage(uiText(16), uiText(NetworkPages::kTextBadPort)));
    QCOMPARE(d.record(ce::kType), mailExpected);
}

// With 40 channels the selection needs two mask words, which do not lie next to each other in the
// extended record. The test checks how the page joins them on reading, splits them on writing and
// finds them again after the device has restarted from the same state directory.
void TestCloudPagesEmulator::channelSelectionSplitAndKeptAcrossRestart()
{
    // Declared before the device and therefore destroyed after it, so the directory exists for as
    // long as the emulator does.
    QTemporaryDir state;
    uint16_t port = 0; // the first start's, which the restarted device takes back
    Device d;
    QVERIFY(d.start(recorder(40, 3), state.path(), port));
    port = d.emu->port(0);
    CloudStorage_And_EmailPage *page = d.open();
    QCOMPARE(page->readParam(), 0);
    CloudStoragePage *storage = page->storagePage();
    QVERIFY(storage->extended());
    QCOMPARE(storage->channelBox()->count(), 40);
    // The device's selection: channel 1 from the word at 424, channel 33 from the one at 464.
    QCOMPARE(checkedButtons(storage->channelBox()), (QList<int>{0, 32}));
    QVERIFY(storage->cloudTypeBox()->isVisible());
    QVERIFY(!storage->longTextEdit()->isVisible());
    const QByteArray before = d.record(cx::kType);

    storage->enableBox()->setCurrentIndex(1);
    // Button 4 falls in the first word as bit 4. Buttons 32 and 39 fall in the second as bits 0
    // and 7, which makes 0x81 there.
    setChecked(storage->channelBox(), {4, 32, 39});
    QCOMPARE(page->writeParam(), 0);
    const QByteArray written = d.record(cx::kType);
    QCOMPARE(rec::u32At(bytes(written), cx::ChannelMaskFirst), 1u << 4);
    QCOMPARE(rec::u32At(bytes(written), cx::maskWordAt(1)), (1u << 0) | (1u << 7));
    // The remaining words belong to channels this device does not have and must be written as
    // zero.
    for (int w = 2; w < cl::kMaskWords; ++w)
        QCOMPARE(rec::u32At(bytes(written), cx::maskWordAt(w)), 0u);
    QByteArray expected = before;
    expected[cx::Enable] = 1;
    // The mask words were checked one by one above, so they are copied from the written record.
    // What is left for the comparison is every other byte, which must match the record from before
    // apart from the on/off byte.
    for (int w = 0; w < cl::kMaskWords; ++w)
        rec::setU32At(bytes(expected), cx::maskWordAt(w), rec::u32At(bytes(written), cx::maskWordAt(w)));
    // The device's own bytes around and between the two parts of the selection stay.
    QCOMPARE(written, expected);

    // The second start gets the same state directory and port. The selection read afterwards
    // differs from the one the first start offered, so it can only have come from the saved state.
    d.stop();
    QVERIFY(d.start(recorder(40, 3), state.path(), port));
    CloudStorage_And_EmailPage *again = d.open();
    QCOMPARE(again->readParam(), 0);
    QCOMPARE(checkedButtons(again->storagePage()->channelBox()), (QList<int>{4, 32, 39}));
    QCOMPARE(again->storagePage()->enableBox()->currentIndex(), 1);
}

// A selection is refused when three things meet: more than four channels, option 0, and a low
// nibble of 0 in byte 244. The rows change one of them at a time. 0x01 lifts the limit, while 0x10
// leaves the low nibble at 0 and so the limit in force.
void TestCloudPagesEmulator::fourChannelRule_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<uint8_t>("b244");
    QTest::addColumn<int>("checked");
    QTest::addColumn<bool>("written");
    QTest::newRow("five channels, first interval") << 0 << uint8_t(0) << 5 << false;
    QTest::newRow("four channels, first interval") << 0 << uint8_t(0) << 4 << true;
    QTest::newRow("five channels, longer interval") << 1 << uint8_t(0) << 5 << true;
    QTest::newRow("five channels, device takes more") << 0 << uint8_t(0x01) << 5 << true;
    QTest::newRow("high nibble does not count") << 0 << uint8_t(0x10) << 5 << false;
}

// Checks the rule at the moment of writing, on the extended record of variant 3. The channels are
// set in code, so the count is the row's whatever the buttons would allow by hand.
void TestCloudPagesEmulator::fourChannelRule()
{
    QFETCH(int, option);
    QFETCH(uint8_t, b244);
    QFETCH(int, checked);
    QFETCH(bool, written);
    Device d;
    QVERIFY(d.start(recorder(8, 3, {{244, b244}})));
    CloudStorage_And_EmailPage *page = d.open();
    QCOMPARE(page->readParam(), 0);
    CloudStoragePage *storage = page->storagePage();
    storage->enableBox()->setCurrentIndex(1);
    storage->optionBox()->setCurrentIndex(option);
    QList<int> buttons;
    for (int i = 0; i < checked; ++i)
        buttons << i;
    setChecked(storage->channelBox(), buttons);
    const QByteArray before = d.record(cx::kType);
    const int rc = page->writeParam();
    QCOMPARE(rc, written ? 0 : -1);
    // The emulator's count of writes tells a refusal by the page, where nothing is sent, from a
    // record sent and turned down by the device.
    QCOMPARE(d.emu->paramWrites(0, cx::kType), written ? 1 : 0);
    QCOMPARE(storage->lastMessage(), written ? QString() : uiText(CloudStoragePage::kTextTooManyChannels));
    // A refused write must leave the record as it was. An accepted one holds the lowest `checked`
    // bits: 4 channels give (1 << 4) - 1 = 0xF, 5 give 0x1F.
    if (!written)
        QCOMPARE(d.record(cx::kType), before);
    else
        QCOMPARE(rec::u32At(bytes(d.record(cx::kType)), cx::ChannelMaskFirst), (1u << checked) - 1);
}

// The same limit as it acts while the operator clicks, on the plain record of variant 0. The
// device starts with channel 1 checked, so three clicks reach four.
void TestCloudPagesEmulator::fourChannelLimitOfPlainRecords()
{
    Device d;
    QVERIFY(d.start(recorder(8, 0)));
    CloudStorage_And_EmailPage *page = d.open();
    QCOMPARE(page->readParam(), 0);
    RecScheduleBox *box = page->storagePage()->channelBox();
    page->storagePage()->enableBox()->setCurrentIndex(1);
    // More than four buttons: the all-button is closed while the rule holds.
    QVERIFY(!box->allButton()->isEnabled());
    // Real mouse clicks are needed here, as the limit is to be seen closing buttons in answer to
    // the operator.
    for (int i : {1, 2, 3}) {
        QTest::mouseClick(box->button(i), Qt::LeftButton);
        QVERIFY(box->button(i)->isChecked());
    }
    QCOMPARE(checkedButtons(box), (QList<int>{0, 1, 2, 3}));
    // A fourth channel closes the others.
    for (int i = 4; i < 8; ++i)
        QVERIFY(!box->button(i)->isEnabled());
    // A disabled button ignores the mouse, so the selection must stay at the four channels.
    QTest::mouseClick(box->button(5), Qt::LeftButton);
    QCOMPARE(checkedButtons(box), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(rec::u32At(bytes(d.record(cs::kType)), cs::ChannelMask), 0xFu);
}

// `stored` is the type in the device's record, `shown` the number of the text in the box and
// `saved` the type written back. Type 0 has text 32 and type 1 text 33, wherever the item stands
// in the box: with only the second type offered, the single item still means type 1.
void TestCloudPagesEmulator::cloudTypeAsOffered_data()
{
    QTest::addColumn<uint8_t>("types");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown"); // -1: no item
    QTest::addColumn<int>("saved");
    QTest::newRow("only the second: stored 1 shown and kept") << uint8_t(2) << 1 << 33 << 1;
    QTest::newRow("both: stored 1") << uint8_t(0) << 1 << 33 << 1;
    QTest::newRow("only the first") << uint8_t(1) << 0 << 32 << 0;
    QTest::newRow("none known: saves 0") << uint8_t(5) << 1 << -1 << 0;
}

// Writes the page back without touching it. A type the device offers must survive that unchanged;
// with no known type the box is empty and 0 is saved in place of the stored 1.
void TestCloudPagesEmulator::cloudTypeAsOffered()
{
    QFETCH(uint8_t, types);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, saved);
    Device d;
    QVERIFY(d.start(recorder(4, 3, {{cl::kTypesByte, types}})));
    QByteArray r = d.record(cx::kType);
    r[cx::CloudType] = char(stored);
    // The record is planted in the emulator before the page opens, so the first read already sees
    // the row's type.
    d.emu->setParamRecords(0, cx::kType, r, {});
    CloudStorage_And_EmailPage *page = d.open();
    QCOMPARE(page->readParam(), 0);
    ComboBox *box = page->storagePage()->cloudTypeBox();
    // With nothing selected the current index is negative, and both sides become an empty string.
    QCOMPARE(box->currentIndex() >= 0 ? box->currentText() : QString(), shown >= 0 ? uiText(shown) : QString());
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(d.record(cx::kType).at(cx::CloudType)), saved);
}

// `damage` picks a case of the switch in the test. Most cases write at an offset of one particular
// record, so a new row must pair a damage with a type that has that field: 3 and 4 go with the
// plain storage record, 2 with the extended one, 6 with a mail record.
void TestCloudPagesEmulator::emulatorRefusesDamagedRecords_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("damage");
    // 0 short, 1 a channel beyond the device's, 2 a cloud type not offered, 3 on/off 2, 4 option
    // 7, 5 a text not ended, 6 mail port 0, 7 mail mode 3, 8 the other variant's record
    QTest::newRow("551 short") << 0 << cs::kType << 0;
    QTest::newRow("551 channel 9 of 8") << 0 << cs::kType << 1;
    QTest::newRow("551 on/off 2") << 0 << cs::kType << 3;
    QTest::newRow("551 option 7") << 0 << cs::kType << 4;
    QTest::newRow("551 text not ended") << 0 << cs::kType << 5;
    QTest::newRow("563 on variant 0") << 0 << cx::kType << 8;
    QTest::newRow("563 short") << 3 << cx::kType << 0;
    QTest::newRow("563 channel 33 of 8") << 3 << cx::kType << 1;
    QTest::newRow("563 cloud type not offered") << 3 << cx::kType << 2;
    QTest::newRow("552 port 0") << 0 << ce::kType << 6;
    QTest::newRow("552 mode 3") << 0 << ce::kType << 7;
    QTest::newRow("564 text not ended") << 3 << ce::kExtType << 5;
    QTest::newRow("552 on variant 3") << 3 << ce::kType << 8;
}

// Sends the records straight to the device, past the pages, whose own checks would stop some of
// them. The emulator has to refuse each one and keep the record it had.
void TestCloudPagesEmulator::emulatorRefusesDamagedRecords()
{
    QFETCH(int, variant);
    QFETCH(int, type);
    QFETCH(int, damage);
    Device d;
    // Offers only the first cloud type.
    QVERIFY(d.start(recorder(8, variant, {{cl::kTypesByte, 1}})));
    // The size is needed for damage 8 alone, where the device has no record of that type to start
    // from and a zeroed one is built.
    const int size = type == cs::kType ? cs::kSize : type == cx::kType ? cx::kSize : type == ce::kType ? ce::kSize : ce::kExtSize;
    QByteArray r = damage == 8 ? QByteArray(size, '\0') : d.record(type);
    if (damage == 8)
        rec::setU32At(bytes(r), 0, uint32_t(size));
    const QByteArray before = r;
    switch (damage) {
    // Only the length in the first word is lowered, by 4; the number of bytes sent stays the same.
    case 0: rec::setU32At(bytes(r), 0, uint32_t(r.size() - 4)); break;
    // The device has 8 channels. In the plain record bit 8 is channel 9; in the extended one bit 0
    // of the second word is channel 33.
    case 1:
        if (type == cs::kType)
            rec::setU32At(bytes(r), cs::ChannelMask, 1u << 8);
        else
            rec::setU32At(bytes(r), cx::maskWordAt(1), 1u);
        break;
    // Type 1 is the second cloud type, and this device was started offering the first only.
    case 2: r[cx::CloudType] = 1; break;
    case 3: r[cs::Enable] = 2; break;
    case 4: r[cs::OptionIndex] = 7; break;
    // The field is filled to its last byte, leaving no room for the ending zero. 16 bytes do that
    // for the short storage text; the mail text is wider and is filled over its full width by the
    // second replacement.
    case 5: r.replace(type == cs::kType ? cs::TextShort : ce::Receiver, 16, QByteArray(16, 'x'));
        if (type == ce::kExtType)
            r.replace(ce::Receiver, ce::TextWidth, QByteArray(ce::TextWidth, 'x'));
        break;
    case 6: rec::setU32At(bytes(r), ce::Port, 0); break;
    case 7: r[ce::Enable] = 3; break;
    default: break;
    }
    QVERIFY(NetworkPages::setRecord(d.login->block.handle, type, r) != 0);
    // For damage 8 `before` is the record made up above, not one read from the device, so there is
    // nothing to compare it with.
    if (damage != 8)
        QCOMPARE(d.record(type), before);
}

// `status` is the number of the text shown at the end. Code 0 comes with an address, which is
// either opened (1705) or refused (4383); -2 and 1 have texts of their own. In the user info row
// the part before the @ is not the host: the address really leads to 127.0.0.1. The over-long one
// has 17 + 4000 = 4017 characters.
void TestCloudPagesEmulator::activationEndToEnd_data()
{
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("status");
    QTest::newRow("the device's page") << false << 0 << QByteArray() << 1705;
    QTest::newRow("file address") << true << 0 << QByteArray("file:///etc/passwd") << 4383;
    QTest::newRow("user info") << true << 0 << QByteArray("https://cloud.example.invalid@127.0.0.1/x") << 4383;
    QTest::newRow("over-long") << true << 0 << QByteArray("http://127.0.0.1/") + QByteArray(4000, 'a') << 4383;
    QTest::newRow("not registered") << true << -2 << QByteArray() << 666;
    QTest::newRow("already activated") << true << 1 << QByteArray() << 1706;
}

// Clicks the activate button in the dialog and follows the command to its end. Rows that are not
// scripted keep the emulator's own answer, the address of a page on its own port.
void TestCloudPagesEmulator::activationEndToEnd()
{
    QFETCH(bool, scripted);
    QFETCH(int, code);
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    Device d;
    QVERIFY(d.start(recorder(8, 0)));
    if (scripted)
        d.emu->setCommandReply(0, rec::cloudactivate::kCommand, code, text);
    QList<QUrl> urls;
    QStringList asked;
    // Both runners record their calls in locals of this test; the init() of the next row takes
    // them out again.
    RemoteSetWidget::setUrlOpener([&](const QUrl &u) { urls << u; });
    RemoteSetWidget::setMessageRunner([&](const QString &q) {
        asked << q;
        return true;
    });
    Dialog dialog(&d.login->device);
    CloudStorage_And_EmailPage *cloud = dialog.cloud();
    QVERIFY(cloud);
    cloud->storagePage()->enableBox()->setCurrentIndex(1);
    cloud->storagePage()->activateButton()->click();
    // This status is set by the click itself. The answer comes through the event loop, so the next
    // line has to wait for it.
    QCOMPARE(dialog.status(), uiText(662));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.status(), uiText(status), kEventWaitMs);
    const QUrl page(QStringLiteral("http://127.0.0.1:%1/cloud/activate").arg(d.emu->port(0)));
    // An address is opened, and the operator asked, in the 1705 row alone. An address that was
    // refused must not even lead to a question.
    QCOMPARE(urls, status == 1705 ? QList<QUrl>{page} : QList<QUrl>{});
    QCOMPARE(asked.size(), status == 1705 ? 1 : 0);
    // However the activation ended, the page must be usable again and the command no longer marked
    // as running.
    QVERIFY(cloud->storagePage()->isEnabled());
    QVERIFY(!cloud->pending[Command::CloudStorage]);
}

// Takes the upgrade through three rounds: offered and done, nothing newer, and failed. Between
// rounds the test waits for the command to end, as the next click needs the command free.
void TestCloudPagesEmulator::upgradeEndToEnd()
{
    Device d;
    QVERIFY(d.start(recorder(8, 0)));
    QStringList asked;
    CloudStoragePage::setConfirmRunner([&](const QString &q) {
        asked << q;
        return true;
    });
    Dialog dialog(&d.login->device);
    CloudStoragePage *storage = dialog.cloud()->storagePage();
    storage->enableBox()->setCurrentIndex(1);
    storage->upgradeButton()->click();
    QCOMPARE(dialog.status(), uiText(2135));
    // The service offers an upgrade; on the second OK it is done.
    QTRY_COMPARE_WITH_TIMEOUT(storage->lastMessage(), uiText(2139), kEventWaitMs);
    // The first question comes before the service is asked, the second once it has offered an
    // upgrade.
    QCOMPARE(asked, (QStringList{uiText(2141), uiText(2136)}));
    // The last command sent must be the upgrade itself and not the check that went before it.
    QCOMPARE(int(d.emu->commandData(0, cu::kCommand).at(cu::SubRequest)), int(cu::kUpgrade));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.cloud()->pending[Command::CloudStorage], kEventWaitMs);
    QCOMPARE(dialog.status(), QString());
    // Checked again: nothing newer.
    storage->upgradeButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(storage->lastMessage(), uiText(2137), kEventWaitMs);
    // Two questions from the first round and one from this one. Nothing was offered, so the second
    // question did not come.
    QCOMPARE(asked.size(), 3);
    // A failed upgrade says so.
    d.emu->setCloudUpgrade(0, cu::kOffered, cu::kUpgradeFailed);
    // The message of the check may show before the command is marked as finished, hence the wait
    // before the next click.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.cloud()->pending[Command::CloudStorage], kEventWaitMs);
    storage->upgradeButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(storage->lastMessage(), uiText(2140), kEventWaitMs);
}

// 321 is the activation and 337 the upgrade. `unbind` chooses between closing the dialog properly
// and destroying it outright, and `reopen` whether a new dialog is there when the answer comes.
void TestCloudPagesEmulator::dialogClosedWhileCommandRuns_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("unbind");
    QTest::addColumn<bool>("reopen");
    QTest::newRow("activation: answer dropped") << 321 << true << false;
    QTest::newRow("activation: pages destroyed without unbinding") << 321 << false << false;
    QTest::newRow("activation: shown after reopening") << 321 << true << true;
    QTest::newRow("upgrade: answer dropped") << 337 << true << false;
    QTest::newRow("upgrade: pages destroyed without unbinding") << 337 << false << false;
    QTest::newRow("upgrade: reopened page not held") << 337 << true << true;
}

// Holds the device's answer back, takes the dialog away and only then lets the answer go. Without
// a dialog the answer must vanish quietly; a reopened dialog takes up an activation but not an
// upgrade.
void TestCloudPagesEmulator::dialogClosedWhileCommandRuns()
{
    QFETCH(int, command);
    QFETCH(bool, unbind);
    QFETCH(bool, reopen);
    Device d;
    QVERIFY(d.start(recorder(8, 0)));
    // The answer waits until the dialog has closed (and opened again).
    d.emu->setCommandReply(0, rec::cloudactivate::kCommand, 0, "http://127.0.0.1/cloud/activate");
    d.emu->setCloudUpgrade(0, cu::kOffered, cu::kUpgraded);
    // Must be on before the button is clicked, or the answer could arrive while the first dialog
    // is still open.
    d.emu->holdLaterAnswers(0, true);
    // Lets the held answer go and returns once the console has read it: a query on the same
    // connection is answered after it.
    auto answerArrives = [&d] {
        d.emu->holdLaterAnswers(0, false);
        if (!QTest::qWaitFor([&d] { return d.emu->laterAnswersSent(0) == 1; }, kEventWaitMs) || !d.login->refreshInfo())
            return false;
        drainPostedEvents();
        return true;
    };
    int questions = 0;
    // Says yes to the first question only, so the upgrade check starts. Should the offer reach a
    // page after all, its question would raise the count above 1 and fail the test.
    CloudStoragePage::setConfirmRunner([&](const QString &) { return ++questions == 1; });
    QList<QUrl> urls;
    RemoteSetWidget::setUrlOpener([&](const QUrl &u) { urls << u; });
    RemoteSetWidget::setMessageRunner([](const QString &) { return true; });
    // On the heap, so that it can be destroyed in the middle of the test. `storage` points into it
    // and must not be used after that.
    auto dialog = std::make_unique<Dialog>(&d.login->device);
    CloudStoragePage *storage = dialog->cloud()->storagePage();
    storage->enableBox()->setCurrentIndex(1);
    (command == 321 ? storage->activateButton() : storage->upgradeButton())->click();
    QVERIFY(dialog->cloud()->pending[Command::CloudStorage]);
    // close() unbinds the command and then destroys the pages. reset() on the Dialog destroys them
    // with the command still bound.
    if (unbind)
        dialog->close();
    else
        dialog.reset();
    if (!reopen) {
        // The answer comes with no page to take it: nothing is shown or asked, nothing breaks.
        QVERIFY(answerArrives());
        // Only the upgrade's first question was asked, before the dialog closed.
        QCOMPARE(questions, command == 337 ? 1 : 0);
        QVERIFY(urls.isEmpty());
        return;
    }
    auto again = std::make_unique<Dialog>(&d.login->device);
    CloudStorage_And_EmailPage *cloud = again->cloud();
    QVERIFY(cloud);
    if (command == 337) {
        // Only an activation is taken up again; the upgrade's answer goes nowhere.
        QVERIFY(cloud->storagePage()->isEnabled());
        QVERIFY(!cloud->pending[Command::CloudStorage]);
        QVERIFY(answerArrives());
        QCOMPARE(questions, 1);
        QCOMPARE(cloud->readParam(), 0);
        return;
    }
    // The first read attached the new page to the running activation.
    QVERIFY(!cloud->storagePage()->isEnabled());
    QVERIFY(cloud->pending[Command::CloudStorage]);
    // 1 tells the caller that the page is waiting for a running command; once the answer has been
    // taken the same call returns 0, as checked at the end.
    QCOMPARE(cloud->readParam(), 1);
    d.emu->holdLaterAnswers(0, false);
    // The new page finishes what the old one began: it shows the status and opens the address
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(again->status(), uiText(1705), kEventWaitMs);
    QCOMPARE(urls, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/cloud/activate"))});
    QVERIFY(cloud->storagePage()->isEnabled());
    QCOMPARE(cloud->readParam(), 0);
}

void TestCloudPagesEmulator::emailTestsNeverShareOneSlot_data()
{
    QTest::addColumn<bool>("emailFirst");
    QTest::newRow("e-mail test running") << true;
    QTest::newRow("cloud e-mail test running") << false;
}

// Starts a test on one page, tries the other while the first is waiting, then lets the other run
// after the first has its answer. Both orders are covered by the two rows.
void TestCloudPagesEmulator::emailTestsNeverShareOneSlot()
{
    QFETCH(bool, emailFirst);
    Device d;
    QVERIFY(d.start(recorder(8, 0)));
    // Long enough for the other page to be tried while the first test still waits. It has to stay
    // below kEventWaitMs, or the wait for the first answer would run out.
    constexpr int kAnswerDelayMs = 3000;
    d.emu->setCommandReply(0, rec::EmailTestParam::kCommand, 0, "sent", kAnswerDelayMs);
    // Both pages are shown before any field is filled, so a page's first read cannot replace what
    // the test enters below.
    Dialog dialog(&d.login->device, EmailPage::kPageIndex);
    dialog.show(CloudStorage_And_EmailPage::kPageIndex);
    EmailPage *mail = dialog.mail()->emailPage();
    CloudEmailPage *cloudMail = dialog.cloud()->emailPage();
    dialog.cloud()->storagePage()->enableBox()->setCurrentIndex(1);
    dialog.cloud()->storagePage()->emailButton()->click();
    auto fill = [](LineEdit *port, LineEdit *server, LineEdit *sender) {
        port->setText(QStringLiteral("25"));
        server->setText(QStringLiteral("smtp.example.invalid"));
        sender->setText(QStringLiteral("nvr@example.invalid"));
    };
    mail->modeBox()->setCurrentIndex(EmailPage::kModeOn);
    fill(mail->portEdit(), mail->serverEdit(), mail->senderEdit());
    cloudMail->enableBox()->setCurrentIndex(1);
    fill(cloudMail->portEdit(), cloudMail->serverEdit(), cloudMail->senderEdit());

    // Both starters are given the same std::function type because two lambdas have different types
    // and could not be the two branches of the conditional expression below.
    const std::function<void()> startEmail = [&] {
        dialog.show(EmailPage::kPageIndex);
        mail->testButton()->click();
    };
    const std::function<void()> startCloud = [&] {
        dialog.show(CloudStorage_And_EmailPage::kPageIndex);
        cloudMail->testButton()->click();
    };
    (emailFirst ? startEmail : startCloud)();
    QCOMPARE(dialog.status(), uiText(657));
    // The other page's test is refused while the first waits, and says why.
    (emailFirst ? startCloud : startEmail)();
    QCOMPARE(dialog.status(), uiText(658));
    // The refused page must not look as if it had been answered. In the first row the cloud page
    // also gives its reason in its own message.
    if (!emailFirst)
        QCOMPARE(mail->test().replyArrived(), false);
    else
        QCOMPARE(cloudMail->lastMessage(), uiText(CloudEmailPage::kTextBusy));
    // The refused page must not be marked as waiting, or it would stay so for an answer that
    // belongs to the other page.
    QVERIFY(!(emailFirst ? dialog.cloud()->pending[Command::CloudEmailTest] : dialog.mail()->pending[Command::EmailTest]));
    // The first page still gets its answer.
    const RemoteCommand &first = emailFirst ? mail->test() : cloudMail->test();
    QTRY_VERIFY_WITH_TIMEOUT(first.replyArrived(), kEventWaitMs);
    QCOMPARE(first.reply().text, QStringLiteral("sent"));
    // Then the other may test.
    d.emu->setCommandReply(0, rec::EmailTestParam::kCommand, 0, "second", 200);
    (emailFirst ? startCloud : startEmail)();
    QCOMPARE(dialog.status(), uiText(657));
    // The text differs from the first answer's, so a late or repeated first reply cannot pass for
    // the second.
    const RemoteCommand &second = emailFirst ? cloudMail->test() : mail->test();
    QTRY_VERIFY_WITH_TIMEOUT(second.replyArrived(), kEventWaitMs);
    QCOMPARE(second.reply().text, QStringLiteral("second"));
}

void TestCloudPagesEmulator::reopenedDialogGivesTheAnswerOnlyToItsPage_data()
{
    QTest::addColumn<bool>("emailStarted");
    QTest::newRow("e-mail test, cloud page read first") << true;
    QTest::newRow("cloud e-mail test, e-mail page read first") << false;
}

// Both pages send command 301. A test left running when the dialog closed is taken up again
// only by the page that started it, even when the other page reads first after reopening.
void TestCloudPagesEmulator::reopenedDialogGivesTheAnswerOnlyToItsPage()
{
    // The steps are: start a test with its answer held, close the dialog, reopen it on the other
    // page, show the starting page and release the answer. Releasing it any earlier would leave
    // nothing for the starting page to take up.
    QFETCH(bool, emailStarted);
    Device d;
    QVERIFY(d.start(recorder(8, 0)));
    // The answer waits until the dialog has closed and opened again.
    d.emu->setCommandReply(0, rec::EmailTestParam::kCommand, 0, "sent");
    d.emu->holdLaterAnswers(0, true);
    const int startIndex = emailStarted ? EmailPage::kPageIndex : CloudStorage_And_EmailPage::kPageIndex;
    const int otherIndex = emailStarted ? CloudStorage_And_EmailPage::kPageIndex : EmailPage::kPageIndex;
    auto dialog = std::make_unique<Dialog>(&d.login->device, startIndex);
    if (emailStarted) {
        EmailPage *mail = dialog->mail()->emailPage();
        mail->modeBox()->setCurrentIndex(EmailPage::kModeOn);
        mail->senderEdit()->setText(QStringLiteral("nvr@example.invalid"));
        mail->testButton()->click();
        QVERIFY(dialog->mail()->pending[Command::EmailTest]);
    } else {
        dialog->cloud()->storagePage()->enableBox()->setCurrentIndex(1);
        dialog->cloud()->storagePage()->emailButton()->click();
        CloudEmailPage *cloudMail = dialog->cloud()->emailPage();
        cloudMail->enableBox()->setCurrentIndex(1);
        cloudMail->portEdit()->setText(QStringLiteral("25"));
        cloudMail->serverEdit()->setText(QStringLiteral("smtp.example.invalid"));
        cloudMail->senderEdit()->setText(QStringLiteral("nvr@example.invalid"));
        cloudMail->testButton()->click();
        QVERIFY(dialog->cloud()->pending[Command::CloudEmailTest]);
    }
    QCOMPARE(dialog->status(), uiText(657));
    dialog->close();

    // Opens on the page that did not start the test, which gives that page the first chance to
    // take the running command.
    auto again = std::make_unique<Dialog>(&d.login->device, otherIndex);
    if (emailStarted) {
        QVERIFY(again->cloud()->emailPage()->isEnabled());
        QVERIFY(!again->cloud()->pending[Command::CloudEmailTest]);
        QVERIFY(!again->cloud()->emailPage()->test().attached());
    } else {
        QVERIFY(again->mail()->emailPage()->isEnabled());
        QVERIFY(!again->mail()->pending[Command::EmailTest]);
        QVERIFY(!again->mail()->emailPage()->test().attached());
    }
    // Showing the starting page is what attaches it to the running test, checked before the answer
    // is released.
    again->show(startIndex);
    const RemoteCommand &started = emailStarted ? again->mail()->emailPage()->test() : again->cloud()->emailPage()->test();
    QVERIFY(started.attached());
    d.emu->holdLaterAnswers(0, false);
    QTRY_VERIFY_WITH_TIMEOUT(started.replyArrived(), kEventWaitMs);
    QCOMPARE(started.reply().text, QStringLiteral("sent"));
    const RemoteCommand &other = emailStarted ? again->cloud()->emailPage()->test() : again->mail()->emailPage()->test();
    // Both pages exist by now, so the other one had the chance to take the answer and must still
    // have none.
    QVERIFY(!other.replyArrived());
}

// Provides main() with the application object the widgets need, then runs the slots above.
QTEST_MAIN(TestCloudPagesEmulator)
#include "tst_cloudpages_emulator.moc"
