// The cloud pages without a device: the form each cloud variant gets, the cloud types a device
// offers, the switch that closes the page's controls, the cloud e-mail test record and its
// checks, the activation answers and their status texts (the address opened only after the
// operator saw it), the upgrade's two questions and the upgrade answers, and the status texts
// of the cloud e-mail test.
#include "../remoteconfigtestsupport.h"
#include "fakesender.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "protocol/cloudparams.h"
#include "protocol/mailparams.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/network/cloudemailpage.h"
#include "remoteconfig/network/cloudstorage_and_emailpage.h"
#include "remoteconfig/network/cloudstoragepage.h"
#include "remoteconfig/network/emailpage.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/network/remotecommand.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <cstring>
#include <memory>

namespace et = orvadex::rec::EmailTestParam;
namespace cu = orvadex::rec::cloudupgrade;
using Command = RemoteCommandPage::Command;

namespace {

// A recorder offering the cloud page, of the cloud variant and types given.
ZKDevInfoRecord cloudDevice(int channels, int variant, uint8_t types = 0, uint8_t b232 = 0)
{
    ZKDevInfoRecord r;
    // The widening to 64 bits comes before the shift, since a 32-bit value cannot be shifted by
    // 32; the constant ends up in the upper half of the type word.
    r.setTypeWord(uint64_t(0x5A4B0000u) << 32);
    // The count is narrowed to one byte, so 255 is the largest a row can ask for; 256 would arrive
    // as 0. Total and analog counts are kept equal.
    r.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(channels));
    r.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
    r.setByte(orvadex::rec::cloud::kOfferByte, orvadex::rec::cloud::kOfferBit);
    // The variant sits above bit 0 of its byte, which stays clear: variant 3 is stored as 6,
    // variant 11 as 22.
    r.setByte(orvadex::rec::cloud::kVariantByte, uint8_t(variant << 1));
    r.setByte(orvadex::rec::cloud::kTypesByte, types);
    r.setByte(RemoteConfig::Rec::kCap232, b232);
    r.setWord(ParamDlg::kPermissionWord, 1);
    return r;
}

// Hands a page a device reply by way of the event queue and drains the queue before returning, so
// a test can check the result on its next line. The payload belongs to the caller and lives until
// the drain is over, even when it is a temporary. An empty payload goes out as a null pointer with
// length 0.
void deliver(QObject *page, int command, const QByteArray &payload)
{
    QCoreApplication::postEvent(page, new QAlaramEvent(ZKEvent::RemoteReply, command, 0,
                                                       payload.isEmpty() ? nullptr : payload.constData(),
                                                       int(payload.size())));
    drainPostedEvents();
}

// The activation answer: a signed code at byte 1, the text from byte 4.
QByteArray activationReply(int code, const QByteArray &text)
{
    // Bytes 0, 2 and 3 stay zero. The cast to a signed byte keeps negative codes: -101 is stored
    // as 0x9B, and the page has to read it back as signed.
    QByteArray p(4, '\0');
    p[1] = char(int8_t(code));
    return p + text;
}

// Builds an upgrade answer of full length, zero except for its first byte, the sub-request and the
// status, so a test that needs a short answer cuts this one down.
QByteArray upgradeReply(int subRequest, int32_t status)
{
    QByteArray p(cu::kReplySize, '\0');
    p[0] = 1;
    p[cu::ReplySubRequest] = char(subRequest);
    // Copied bytewise in the machine's own byte order, so the status needs no particular alignment
    // in the record.
    std::memcpy(p.data() + cu::ReplyStatus, &status, 4);
    return p;
}

// Builds a mail test answer: a 32-bit code, the device's text from byte 4 and a closing zero.
// "relay denied" gives 4 + 12 + 1 = 17 bytes.
QByteArray mailReply(int32_t code, const QByteArray &text)
{
    QByteArray p(4, '\0');
    std::memcpy(p.data(), &code, 4);
    return p + text + QByteArray(1, '\0');
}

// The configuration dialog on a device that is not logged in, showing the cloud page.
struct Shell
{
    // The page table is shared by the whole process, so it is emptied before the network pages are
    // registered. The device gets its record and user before the dialog sees it, because the
    // dialog plans its menu and pages from them.
    explicit Shell(const ZKDevInfoRecord &info)
    {
        RemoteConfig::unregisterAllPages();
        registerNetworkPages();
        device.devInfo = info;
        device.User = QStringLiteral("admin");
        shell = std::make_unique<RemoteSetWidget>();
        shell->setDevice(&device);
        shell->openFirstPage();
        shell->show();
        // The cloud page is reached as an operator reaches it, through its menu button. If the
        // button or the page is missing, the pointers below stay null, and a test that uses them
        // should check first.
        if (QPushButton *button = shell->menuButton(CloudStorage_And_EmailPage::kPageIndex))
            button->click();
        drainPostedEvents();
        container = dynamic_cast<CloudStorage_And_EmailPage *>(shell->page(CloudStorage_And_EmailPage::kPageIndex));
        storage = container ? container->storagePage() : nullptr;
        mail = container ? container->emailPage() : nullptr;
        // Without a device the read failed; the forms are usable as after one that succeeded.
        if (storage && mail) {
            storage->setEnabled(true);
            mail->setEnabled(true);
        }
    }
    ~Shell()
    {
        // The dialog and its pages go first, while the page table they were made from is still
        // filled and the device they point to still exists.
        shell.reset();
        RemoteConfig::unregisterAllPages();
    }
    QString status() const { return shell->statusLabel()->text(); }
    // Declared before the dialog, which keeps working on its address: members are destroyed in
    // reverse order, so the device outlives it.
    ZKDevice device;
    std::unique_ptr<RemoteSetWidget> shell;
    // Not owned here: these three point into the dialog and are valid for as long as it lives.
    CloudStorage_And_EmailPage *container = nullptr;
    CloudStoragePage *storage = nullptr;
    CloudEmailPage *mail = nullptr;
};

// The container bound to a device record without a device or dialog.
struct Bound
{
    // Declared before the window because the page is given its address. The window, as the page's
    // parent, deletes the page while the block still exists.
    RemoteDeviceBlock block;
    FakeShell shell;
    CloudStorage_And_EmailPage *page = nullptr;
    // The record and the channel count have to be set before initPage(), which builds the form
    // that the tests then look at. No read takes place, so the controls show their built state.
    explicit Bound(const ZKDevInfoRecord &info)
    {
        block.info = info;
        page = new CloudStorage_And_EmailPage(&shell);
        page->setDeviceInfo(&block);
        page->channelCount = info.totalChannels();
        page->initPage();
        // The window is shown too, since Qt reports a child as visible only when its parents are;
        // the isVisible() checks depend on it.
        shell.show();
        page->show();
    }
};

} // namespace

// Uses two fixtures: Bound where the form alone matters, Shell where the dialog's status line,
// menu or reply handling takes part. Commands go to a FakeSender, and the answers are posted by
// deliver(). The sender is created before the fixture, so it is in place from the page's
// construction to its destruction.
class TestCloudPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // The runners are static and hold lambdas that refer to locals of the test that set them, so
    // they are removed before the next test can reach them. The application flags also outlast a
    // test, and one left on would change the forms built later.
    void init()
    {
        RemoteSetWidget::setMessageRunner(nullptr);
        RemoteSetWidget::setUrlOpener(nullptr);
        CloudStoragePage::setConfirmRunner(nullptr);
        for (int n = AppConfig::kFirstFlag; n <= AppConfig::kLastFlag; ++n)
            AppConfig::instance()->setFlag(n, false);
    }

    void variantChoosesTheForm_data();
    void variantChoosesTheForm();
    void cloudTypesOffered_data();
    void cloudTypesOffered();
    void switchOffClosesEveryOtherControl();
    void emailButtonSwitchesPages();

    void cloudEmailTestRecord_data();
    void cloudEmailTestRecord();
    void cloudEmailTestRefusesMissingFields_data();
    void cloudEmailTestRefusesMissingFields();
    void defaultServerAndBack();

    void activationResults_data();
    void activationResults();
    void activationNotStarted_data();
    void activationNotStarted();
    void upgradeAsksTwice_data();
    void upgradeAsksTwice();
    void upgradeAnswers_data();
    void upgradeAnswers();
    void cloudEmailStatusTexts_data();
    void cloudEmailStatusTexts();
};

// The last column is the number of channel buttons expected, which differs from the channel count
// where the record is too small: 40 channels give 32 buttons in the plain form and 40 in the
// extended one.
void TestCloudPages::variantChoosesTheForm_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("buttons");
    QTest::newRow("variant 0") << 0 << 8 << false << 8;
    QTest::newRow("variant 2") << 2 << 16 << false << 16;
    // The record of the other variants holds 32 channels; the extended one 256.
    QTest::newRow("variant 2, 40 channels") << 2 << 40 << false << 32;
    QTest::newRow("variant 3") << 3 << 8 << true << 8;
    QTest::newRow("variant 3, 40 channels") << 3 << 40 << true << 40;
    // 255 is the most a one-byte channel count can carry, so the 256 places of the extended record
    // are never exceeded.
    QTest::newRow("variant 3, 255 channels") << 3 << 255 << true << 255;
    // 11 is binary 1011, whose two low bits equal 3. A page that read just those bits would
    // wrongly build the extended form here.
    QTest::newRow("variant 11") << 11 << 4 << false << 4;
}

void TestCloudPages::variantChoosesTheForm()
{
    QFETCH(int, variant);
    QFETCH(int, channels);
    QFETCH(bool, extended);
    QFETCH(int, buttons);
    Bound b(cloudDevice(channels, variant));
    CloudStoragePage *storage = b.page->storagePage();
    CloudEmailPage *mail = b.page->emailPage();
    QCOMPARE(storage->cloudVariant(), variant);
    QCOMPARE(mail->cloudVariant(), variant);
    QCOMPARE(storage->extended(), extended);
    QVERIFY(storage->isVisible());
    QVERIFY(mail->isHidden());
    // Variant 3: the cloud type row instead of the receiver row; the e-mail page's own receiver.
    QCOMPARE(storage->cloudTypeBox()->isVisible(), extended);
    QCOMPARE(storage->cloudTypeLabel()->isVisible(), extended);
    QCOMPARE(storage->longTextEdit()->isVisible(), !extended);
    QCOMPARE(storage->longTextLabel()->isVisible(), !extended);
    // isHidden() instead of isVisible(): the e-mail page itself is hidden at this point, so its
    // children would count as invisible in either form. isHidden() tells what was set on the
    // widget itself.
    QCOMPARE(mail->receiverEdit()->isHidden(), !extended);
    QCOMPARE(mail->receiverLabel()->isHidden(), !extended);
    QCOMPARE(storage->channelBox()->count(), buttons);
}

// The low four bits are compared as a whole number: 0 offers both types, 1 the first, 2 the
// second. The expected values are the item data, which need not match the position in the box: the
// second type alone is item 0 with value 1.
void TestCloudPages::cloudTypesOffered_data()
{
    QTest::addColumn<uint8_t>("types");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("both") << uint8_t(0) << QList<int>{0, 1} << QStringList{uiText(32), uiText(33)};
    QTest::newRow("the first only") << uint8_t(1) << QList<int>{0} << QStringList{uiText(32)};
    QTest::newRow("the second only") << uint8_t(2) << QList<int>{1} << QStringList{uiText(33)};
    // 0xF2 & 0x0F is 2, so the result is the same as in the row before.
    QTest::newRow("high nibble ignored") << uint8_t(0xF2) << QList<int>{1} << QStringList{uiText(33)};
    // 5 has bit 0 set but still offers nothing, which shows that the number is not taken as a set
    // of bits.
    QTest::newRow("unknown: none") << uint8_t(5) << QList<int>{} << QStringList{};
}

void TestCloudPages::cloudTypesOffered()
{
    QFETCH(uint8_t, types);
    QFETCH(QList<int>, values);
    QFETCH(QStringList, texts);
    // Variant 3, because the other variants do not show the cloud type row.
    Bound b(cloudDevice(4, 3, types));
    ComboBox *box = b.page->storagePage()->cloudTypeBox();
    QCOMPARE(box->count(), int(values.size()));
    for (int i = 0; i < box->count(); ++i) {
        QCOMPARE(box->itemData(i).toInt(), values.at(i));
        QCOMPARE(box->itemText(i), texts.at(i));
    }
    // An empty box has no current item, which Qt gives as -1.
    QCOMPARE(box->currentIndex(), values.isEmpty() ? -1 : 0);
}

void TestCloudPages::switchOffClosesEveryOtherControl()
{
    Bound b(cloudDevice(8, 3));
    CloudStoragePage *p = b.page->storagePage();
    // The long text field is left out because variant 3 does not show its row.
    const QList<QWidget *> others{p->cloudTypeBox(), p->channelBox(),    p->optionBox(),    p->switchBox(),
                                  p->shortTextEdit(), p->activateButton(), p->emailButton(), p->upgradeButton()};
    // Built switched off.
    QCOMPARE(p->enableBox()->currentIndex(), 0);
    for (QWidget *w : others)
        QVERIFY2(!w->isEnabled(), w->metaObject()->className());
    // The combo box signals a change of index made from code as well, so the page's own handler
    // runs here without a user.
    p->enableBox()->setCurrentIndex(1);
    for (QWidget *w : others)
        QVERIFY2(w->isEnabled(), w->metaObject()->className());
    QVERIFY(p->enableBox()->isEnabled());
    p->enableBox()->setCurrentIndex(0);
    for (QWidget *w : others)
        QVERIFY(!w->isEnabled());
    // The switch itself must stay usable, or a page once switched off could not be switched on
    // again.
    QVERIFY(p->enableBox()->isEnabled());
}

void TestCloudPages::emailButtonSwitchesPages()
{
    Bound b(cloudDevice(8, 0));
    CloudStorage_And_EmailPage *c = b.page;
    // The e-mail button is closed while the cloud is off, and click() on a disabled button does
    // nothing, so the page has to be switched on first.
    c->storagePage()->enableBox()->setCurrentIndex(1);
    QVERIFY(!c->emailVisited());
    c->storagePage()->emailButton()->click();
    QVERIFY(c->emailPage()->isVisible());
    QVERIFY(c->storagePage()->isHidden());
    QVERIFY(c->emailVisited());
    c->emailPage()->returnButton()->click();
    QVERIFY(c->storagePage()->isVisible());
    QVERIFY(c->emailPage()->isHidden());
    // The mark stays set after the return: it tells that the e-mail page was opened at some time,
    // not that it is showing.
    QVERIFY(c->emailVisited());
    // The device offers no factory values: nothing happens.
    QCOMPARE(c->loadDefaultParam(), 0);
}

void TestCloudPages::cloudEmailTestRecord_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QByteArray>("receiver");
    // Variant 3 names the page's own receiver, the others the cloud storage page's.
    QTest::newRow("variant 2: storage page's receiver") << 2 << QByteArray("owner@x.invalid");
    QTest::newRow("variant 3: own receiver") << 3 << QByteArray("own@x.invalid");
}

// Fills both pages, runs the test command and takes the recorded bytes apart. Nothing replies, so
// what remains afterwards is the state of a command still under way.
void TestCloudPages::cloudEmailTestRecord()
{
    QFETCH(int, variant);
    QFETCH(QByteArray, receiver);
    FakeSender fake;
    Bound b(cloudDevice(8, variant));
    CloudEmailPage *p = b.page->emailPage();
    // Both receivers are filled, with different addresses, so the record shows which of the two
    // pages it was taken from.
    b.page->storagePage()->longTextEdit()->setText(QStringLiteral("owner@x.invalid"));
    p->receiverEdit()->setText(QStringLiteral("own@x.invalid"));
    p->enableBox()->setCurrentIndex(1);
    p->encryptionBox()->setCurrentIndex(1);
    p->portEdit()->setText(QStringLiteral("465"));
    p->serverEdit()->setText(QStringLiteral("mail.example.invalid"));
    p->senderEdit()->setText(QStringLiteral("nvr@example.invalid"));
    // Longer than the record takes: of the 40 characters, 35 are expected to arrive.
    p->passwordEdit()->setText(QString(40, QLatin1Char('p')));
    QCOMPARE(p->OnBtnCloudEmailTest(), 0);
    QCOMPARE(fake.sent.size(), 1);
    const Sent s = fake.sent.first();
    // Command 301 on every device, whatever its e-mail form.
    QCOMPARE(s.code, 301);
    QCOMPARE(s.timeoutMs, et::kTimeoutMs);
    QCOMPARE(s.record.size(), et::kSize);
    const auto *r = reinterpret_cast<const uint8_t *>(s.record.constData());
    QCOMPARE(int(r[0] | r[1] << 8), 1);
    // Low byte first: 465 is stored as 209 and 1, and 209 + 1 * 256 is 465.
    QCOMPARE(int(r[2] | r[3] << 8), 465);
    QCOMPARE(QByteArray(s.record.constData() + et::Server), QByteArray("mail.example.invalid"));
    QCOMPARE(QByteArray(s.record.constData() + et::Sender), QByteArray("nvr@example.invalid"));
    QCOMPARE(QByteArray(s.record.constData() + et::Receiver), receiver);
    // A byte array made from a plain pointer ends at the first zero, so this also checks that the
    // shortened password is terminated inside its field.
    QCOMPARE(QByteArray(s.record.constData() + et::Password), QByteArray(35, 'p'));
    // The tail has to be all zero, so nothing left over in memory goes out with the record.
    QCOMPARE(s.record.mid(et::Reserved), QByteArray(et::kSize - et::Reserved, '\0'));
    // The fake sender reports success but posts no reply, so the command is still awaited and its
    // page still bound.
    QVERIFY(b.page->pending[Command::CloudEmailTest]);
    QVERIFY(b.page->bound[Command::CloudEmailTest]);
}

// The text column is the number of the expected message. With the enable box at 1, port, server
// and sender are each required; at 2 the port and server come from the default server, and a
// missing sender is the one reason left to refuse.
void TestCloudPages::cloudEmailTestRefusesMissingFields_data()
{
    QTest::addColumn<int>("enable");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("text"); // 0: sent
    QTest::newRow("no port") << 1 << QString() << QStringLiteral("s") << QStringLiteral("x") << 23;
    QTest::newRow("no server") << 1 << QStringLiteral("25") << QString() << QStringLiteral("x") << 24;
    QTest::newRow("no sender") << 1 << QStringLiteral("25") << QStringLiteral("s") << QString() << 25;
    QTest::newRow("default server, no port nor server") << 2 << QString() << QString() << QStringLiteral("x") << 0;
    QTest::newRow("default server, no sender") << 2 << QString() << QString() << QString() << 25;
}

void TestCloudPages::cloudEmailTestRefusesMissingFields()
{
    QFETCH(int, enable);
    QFETCH(QString, port);
    QFETCH(QString, server);
    QFETCH(QString, sender);
    QFETCH(int, text);
    // Set before the page is built: the third entry of the enable box, index 2, exists in this
    // edition and is what two of the rows select.
    AppConfig::instance()->setFlag(10, true); // offers the default server
    FakeSender fake;
    Bound b(cloudDevice(8, 0));
    CloudEmailPage *p = b.page->emailPage();
    p->enableBox()->setCurrentIndex(enable);
    p->portEdit()->setText(port);
    p->serverEdit()->setText(server);
    p->senderEdit()->setText(sender);
    // 1 means refused before sending, with the reason in lastMessage(); 0 means the record went
    // out and no message was left.
    QCOMPARE(p->OnBtnCloudEmailTest(), text == 0 ? 0 : 1);
    QCOMPARE(fake.sent.size(), text == 0 ? 1 : 0);
    QCOMPARE(p->lastMessage(), text == 0 ? QString() : uiText(text));
    if (text == 0) {
        // The default server goes out whatever the fields showed.
        const QByteArray &r = fake.sent.first().record;
        // The casts to unsigned are needed where char is signed. 2525 is 0x09DD, and its low byte
        // would otherwise be read as -35 instead of 221; 221 + 9 * 256 is 2525.
        QCOMPARE(int(uint8_t(r[2]) | uint8_t(r[3]) << 8), CloudEmailPage::kDefaultServerPort);
        QCOMPARE(QString::fromUtf8(r.constData() + et::Server), EmailPage::defaultServer());
    }
}

void TestCloudPages::defaultServerAndBack()
{
    AppConfig::instance()->setFlag(10, true);
    Bound b(cloudDevice(8, 0));
    CloudEmailPage *p = b.page->emailPage();
    b.page->OnBtnClickedButtonEmailAndReturn();
    // Edition 10 offers the default server and hides the test.
    QCOMPARE(p->enableBox()->count(), 3);
    QVERIFY(p->testButton()->isHidden());
    // Moved away from 0 first, so that the 0 expected after choosing the default server is a real
    // reset and not the starting value.
    p->encryptionBox()->setCurrentIndex(1);
    p->enableBox()->setCurrentIndex(CloudEmailPage::kEnableDefaultServer);
    QCOMPARE(p->portEdit()->text(), QStringLiteral("2525"));
    QCOMPARE(p->serverEdit()->text(), EmailPage::defaultServer());
    QCOMPARE(p->encryptionBox()->currentIndex(), 0);
    // The casts give the list one common element type, which a braced list of different widget
    // classes would lack.
    for (QWidget *w : {static_cast<QWidget *>(p->encryptionBox()), static_cast<QWidget *>(p->portEdit()),
                       static_cast<QWidget *>(p->serverEdit())})
        QVERIFY(!w->isEnabled());
    QVERIFY(p->passwordEdit()->isHidden());
    // The sender stays open because the test still demands one with the default server.
    QVERIFY(p->senderEdit()->isEnabled());
    p->enableBox()->setCurrentIndex(CloudEmailPage::kEnableOn);
    QVERIFY(!p->passwordEdit()->isHidden());
    for (QWidget *w : {static_cast<QWidget *>(p->encryptionBox()), static_cast<QWidget *>(p->portEdit()),
                       static_cast<QWidget *>(p->serverEdit()), static_cast<QWidget *>(p->senderEdit()),
                       static_cast<QWidget *>(p->passwordEdit())})
        QVERIFY(w->isEnabled());
}

// The code decides first, and with code 0 the address must pass as well; an address that does not
// gives text 4383 and opens nothing.
void TestCloudPages::activationResults_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("opened");
    const QByteArray address("http://127.0.0.1:8080/cloud/activate");
    QTest::newRow("0: page opened") << activationReply(0, address) << 1705 << true;
    // The length is given because the literal starts with a zero and would otherwise be taken as
    // empty. The page opened must be the address without the bytes after the zero.
    QTest::newRow("0: address ends at its zero") << activationReply(0, address + QByteArray("\0junk", 5)) << 1705 << true;
    QTest::newRow("0: file address") << activationReply(0, "file:///etc/shadow") << 4383 << false;
    QTest::newRow("0: user info") << activationReply(0, "http://bank.example.invalid@127.0.0.1/") << 4383 << false;
    // 17 characters of prefix and 3000 more make an address of 3017 characters.
    QTest::newRow("0: over-long") << activationReply(0, "http://127.0.0.1/" + QByteArray(3000, 'a')) << 4383 << false;
    QTest::newRow("0: empty") << activationReply(0, QByteArray()) << 4383 << false;
    // The address is a good one, yet nothing is opened, because the code is not 0.
    QTest::newRow("1") << activationReply(1, address) << 1706 << false;
    QTest::newRow("-1") << activationReply(-1, "") << 665 << false;
    QTest::newRow("-2") << activationReply(-2, "") << 666 << false;
    QTest::newRow("-3") << activationReply(-3, "") << 667 << false;
    QTest::newRow("-101") << activationReply(-101, "") << 668 << false;
    QTest::newRow("-102") << activationReply(-102, "") << 669 << false;
    QTest::newRow("-103") << activationReply(-103, "") << 670 << false;
    QTest::newRow("-104") << activationReply(-104, "") << 671 << false;
    QTest::newRow("-4") << activationReply(-4, "") << 672 << false;
    // 2 has no text of its own and gets the same general one as -4.
    QTest::newRow("2") << activationReply(2, "") << 672 << false;
    // No result: the dialog says so, the page stays waiting.
    QTest::newRow("shorter than its code and text") << QByteArray("\0\0", 2) << 660 << false;
    QTest::newRow("no payload") << QByteArray() << 660 << false;
}

// Presses the activation button, checks what was sent and what the dialog shows while waiting,
// then posts the row's answer. Opening an address and asking the operator are both recorded by
// lambdas, so no browser or message box appears.
void TestCloudPages::activationResults()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, status);
    QFETCH(bool, opened);
    QList<QUrl> urls;
    QStringList asked;
    RemoteSetWidget::setUrlOpener([&](const QUrl &u) { urls << u; });
    RemoteSetWidget::setMessageRunner([&](const QString &text) {
        asked << text;
        // Stands for an operator who agrees; the address is opened after that.
        return true;
    });
    FakeSender fake;
    Shell s(cloudDevice(8, 0));
    QVERIFY(s.storage);
    s.storage->enableBox()->setCurrentIndex(1);
    s.storage->activateButton()->click();
    QCOMPARE(s.status(), uiText(662));
    QCOMPARE(fake.sent.size(), 1);
    QCOMPARE(fake.sent.first().code, 321);
    QCOMPARE(fake.sent.first().timeoutMs, 30000);
    QVERIFY(fake.sent.first().record.isEmpty());
    QVERIFY(s.container->pending[Command::CloudStorage]);
    // A read while the activation runs is refused.
    QCOMPARE(s.storage->readParam(), 1);
    s.storage->setEnabled(false); // as after a read that attached the page
    // The row without a payload is posted under command 0 instead of 321 and must still end the
    // wait with text 660.
    deliver(s.storage, payload.isEmpty() ? 0 : 321, payload);
    QCOMPARE(s.status(), uiText(status));
    QCOMPARE(urls.size(), opened ? 1 : 0);
    QCOMPARE(asked.size(), opened ? 1 : 0);
    if (opened) {
        // Both rows that open a page expect this same address, including the one with bytes after
        // its zero.
        QCOMPARE(urls.first(), QUrl(QStringLiteral("http://127.0.0.1:8080/cloud/activate")));
        QVERIFY(asked.first().contains(urls.first().toString()));
    }
    // Text 660 means that no usable result came: the page then stays disabled. Every other outcome
    // in the table enables it again, and the wait is over in both cases.
    const bool shown = status != 660;
    QCOMPARE(s.storage->isEnabled(), shown);
    QCOMPARE(s.container->pending[Command::CloudStorage], false);
}

void TestCloudPages::activationNotStarted_data()
{
    QTest::addColumn<int>("sendResult");
    QTest::addColumn<int>("status");
    QTest::newRow("refused") << 1 << 664;
    QTest::newRow("device SDK result") << 801 << 659;
}

// The command fails at the moment of sending, so no reply is posted. The dialog has to give the
// page back at once and must not leave the command awaited, as nothing would end the wait.
void TestCloudPages::activationNotStarted()
{
    QFETCH(int, sendResult);
    QFETCH(int, status);
    FakeSender fake;
    fake.result = sendResult;
    Shell s(cloudDevice(8, 0));
    s.storage->enableBox()->setCurrentIndex(1);
    s.storage->setEnabled(false); // the dialog enables it again
    // The slot is called directly because the page was just disabled, and a click on a button of a
    // disabled page would be ignored.
    s.shell->OnBtnClickedButtonCloudActivate();
    QCOMPARE(s.status(), uiText(status));
    QVERIFY(s.storage->isEnabled());
    QVERIFY(!s.container->pending[Command::CloudStorage]);
}

void TestCloudPages::upgradeAsksTwice_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::newRow("both agreed") << true << true;
    QTest::newRow("second declined") << true << false;
    // The second value is not used here, since the second question is never reached.
    QTest::newRow("first declined") << false << false;
}

// Follows the upgrade through both of its exchanges: the question, the check request, the offer,
// the second question, the upgrade request and its result. A refusal at either question ends it
// with nothing awaited.
void TestCloudPages::upgradeAsksTwice()
{
    QFETCH(bool, first);
    QFETCH(bool, second);
    QStringList asked;
    CloudStoragePage::setConfirmRunner([&](const QString &text) {
        asked << text;
        // The text is added before the size is read, so the size is 1 during the first question
        // and 2 during the second.
        return asked.size() == 1 ? first : second;
    });
    FakeSender fake;
    Shell s(cloudDevice(8, 0));
    s.storage->enableBox()->setCurrentIndex(1);
    s.storage->upgradeButton()->click();
    QCOMPARE(s.status(), first ? uiText(2135) : QString());
    // One question so far: the second depends on the answer to the check.
    QCOMPARE(asked, QStringList{uiText(CloudStoragePage::kTextUpgradeQuestion)});
    if (!first) {
        // Nothing sent, nothing awaited: the page still reads.
        QVERIFY(fake.sent.isEmpty());
        QVERIFY(!s.container->pending[Command::CloudStorage]);
        return;
    }
    QCOMPARE(fake.sent.size(), 1);
    QCOMPARE(fake.sent.first().code, 337);
    QCOMPARE(fake.sent.first().timeoutMs, 30000);
    // The check request is 32 bytes with 1 in byte 0 and the sub-request, 1, in byte 1; the rest
    // is zero.
    QByteArray check(32, '\0');
    check[0] = 1;
    check[1] = 1;
    QCOMPARE(fake.sent.first().record, check);
    QVERIFY(s.container->pending[Command::CloudStorage]);
    // The service offers an upgrade: the second question, and on OK the upgrade itself.
    deliver(s.storage, 337, upgradeReply(cu::kCheck, cu::kOffered));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1), uiText(CloudStoragePage::kTextUpgradeOffered));
    QCOMPARE(s.status(), QString());
    QCOMPARE(fake.sent.size(), second ? 2 : 1);
    // The answer to the check ended the first wait. Agreeing sends a second command and starts
    // another, while declining leaves nothing awaited.
    QCOMPARE(s.container->pending[Command::CloudStorage], second);
    if (!second)
        return;
    // The upgrade request differs from the check in byte 1 alone, which becomes 2.
    QByteArray upgrade = check;
    upgrade[1] = 2;
    QCOMPARE(fake.sent.at(1).record, upgrade);
    deliver(s.storage, 337, upgradeReply(cu::kUpgrade, cu::kUpgraded));
    QCOMPARE(s.storage->lastMessage(), uiText(2139));
    QVERIFY(!s.container->pending[Command::CloudStorage]);
}

// The same value can mean different things under the two sub-requests, so each row gives both.
// Pairs with no meaning expect message 0, that is, none.
void TestCloudPages::upgradeAnswers_data()
{
    QTest::addColumn<int>("subRequest");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("message"); // 0: none
    QTest::newRow("check: current") << 1 << 3 << 2137;
    QTest::newRow("check: failed") << 1 << 4 << 2138;
    QTest::newRow("check: unknown") << 1 << 9 << 0;
    QTest::newRow("upgrade: done") << 2 << 6 << 2139;
    QTest::newRow("upgrade: failed") << 2 << 7 << 2140;
    QTest::newRow("upgrade: not checked") << 2 << 4 << 2138;
    QTest::newRow("upgrade: offered means nothing") << 2 << 2 << 0;
    QTest::newRow("unknown sub-request") << 5 << 3 << 0;
}

void TestCloudPages::upgradeAnswers()
{
    QFETCH(int, subRequest);
    QFETCH(int, value);
    QFETCH(int, message);
    int offers = 0;
    // Agrees to the question before the check, then counts and declines the question about an
    // offered upgrade. No row is an offer in answer to a check, so the count must stay 0.
    CloudStoragePage::setConfirmRunner([&](const QString &text) {
        if (text != uiText(CloudStoragePage::kTextUpgradeOffered))
            return true;
        ++offers;
        return false;
    });
    FakeSender fake;
    Shell s(cloudDevice(8, 0));
    s.storage->enableBox()->setCurrentIndex(1);
    s.storage->upgradeButton()->click();
    QCOMPARE(fake.sent.size(), 1);
    deliver(s.storage, 337, upgradeReply(subRequest, value));
    QCOMPARE(s.storage->lastMessage(), message ? uiText(message) : QString());
    QCOMPARE(offers, 0);
    // Still the one check request: none of these answers may start the upgrade.
    QCOMPARE(fake.sent.size(), 1);
    QCOMPARE(s.status(), QString());
    QVERIFY(!s.container->pending[Command::CloudStorage]);
    // A short answer is no answer.
    s.storage->upgradeButton()->click();
    // Cut to 6 bytes. At full length this answer would give message 2137; shortened, it counts as
    // no result.
    deliver(s.storage, 337, upgradeReply(1, 3).left(6));
    QCOMPARE(s.status(), uiText(660));
}

// With b232 at 1 the page chooses its own text by the code; at 0 it shows the text the device
// sent.
void TestCloudPages::cloudEmailStatusTexts_data()
{
    QTest::addColumn<uint8_t>("b232");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    const QByteArray text("relay denied");
    QTest::newRow("0") << uint8_t(1) << 0 << uiText(1670);
    // Unlike the e-mail test: 2 and 5 to 7, 9 give the general failure, 8 its own text.
    QTest::newRow("2") << uint8_t(1) << 2 << uiText(1687);
    QTest::newRow("5") << uint8_t(1) << 5 << uiText(1687);
    QTest::newRow("8") << uint8_t(1) << 8 << uiText(1674);
    QTest::newRow("9") << uint8_t(1) << 9 << uiText(1687);
    QTest::newRow("10") << uint8_t(1) << 10 << uiText(1675);
    QTest::newRow("21") << uint8_t(1) << 21 << uiText(1686);
    // One past the last code with a text of its own, so the general failure text is expected.
    QTest::newRow("22") << uint8_t(1) << 22 << uiText(1687);
    QTest::newRow("device text") << uint8_t(0) << 2 << QString::fromLatin1(text);
}

void TestCloudPages::cloudEmailStatusTexts()
{
    QFETCH(uint8_t, b232);
    QFETCH(int, code);
    QFETCH(QString, status);
    FakeSender fake;
    Shell s(cloudDevice(8, 0, 0, b232));
    s.storage->enableBox()->setCurrentIndex(1);
    s.storage->emailButton()->click();
    CloudEmailPage *p = s.mail;
    QVERIFY(p->isVisible());
    p->enableBox()->setCurrentIndex(1);
    // Port, server and sender have to be filled, or the test would be refused and no command would
    // be sent.
    p->portEdit()->setText(QStringLiteral("25"));
    p->serverEdit()->setText(QStringLiteral("s.invalid"));
    p->senderEdit()->setText(QStringLiteral("x@s.invalid"));
    p->testButton()->click();
    QCOMPARE(s.status(), uiText(657));
    QVERIFY(s.container->pending[Command::CloudEmailTest]);
    // Another command's answer is not this test's.
    deliver(p, 302, mailReply(0, "other"));
    // The answer under command 302 carried code 0, which would mean success, so the unchanged
    // waiting text shows that answers are matched by command number.
    QCOMPARE(s.status(), uiText(657));
    // Disabled by hand so that the check below shows the answer enabling the page again.
    p->setEnabled(false);
    deliver(p, 301, mailReply(code, "relay denied"));
    QCOMPARE(s.status(), status);
    QVERIFY(p->isEnabled());
    QVERIFY(!s.container->pending[Command::CloudEmailTest]);
}

// Supplies main() with the application object and runs the private slots. The generated file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestCloudPages)
#include "tst_cloudpages.moc"
