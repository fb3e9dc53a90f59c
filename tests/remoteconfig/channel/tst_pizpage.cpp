// PTZ serial settings page: the protocol entries a device offers, the signal type, copy without
// the address, the refused save of two active channels on one address, and a save kept across a
// restart of the emulator.
#include "channelpagefixture.h"
#include "testwait.h"

#include "common/uitexttable.h"
#include "remoteconfig/channel/pizpage.h"
#include "remoteconfig/copywidget.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kType = PIZPage::kParamType;

// An emulated recorder built from demo device 0; coax sets how many coax protocols its profile
// offers, none by default.
orvadex::emu::DeviceSpec recorder(int coax = 0)
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.profile.coax = coax;
    return spec;
}

// Drops the labels and keeps the order, so a comparison also catches entries that have changed
// places.
QList<int> values(const QList<QPair<QString, int>> &entries)
{
    QList<int> out;
    for (const auto &e : entries)
        out << e.second;
    return out;
}
} // namespace

// The page tests each start their own emulator and bind a page to it over its port. Qt Test calls
// init before every test function and data row, so flags set by one test are reset before the
// next.
class TestPizPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init() { RemoteConfig::resetFlags(); }
    void protocolEntries_data();
    void protocolEntries();
    void coaxOfferedByTheDevice();
    void secondSignalTypeDisablesTheSerialRows();
    void signalTypeOnlyWithLocalInputs_data();
    void signalTypeOnlyWithLocalInputs();
    void copyLeavesTheAddress();
    void sharedAddressRefusedWithEditsKept();
    void savedChangeSurvivesRestartAndDefaultsShowFactoryValues();
    void ipRecorderRefusesChannelsWithoutPtz();
};

// Bit 0x08 of the byte brings in value 3, and bit 0x80 of the word adds 4 only on top of it: the
// word alone leaves 0 and 1. Kind 4 gets neither, even with both bits set.
void TestPizPage::protocolEntries_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("byte247");
    QTest::addColumn<int>("word416");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("plain") << 0 << 0 << 0 << QList<int>{0, 1};
    QTest::newRow("coax") << 0 << 0x08 << 0 << QList<int>{0, 1, 3};
    QTest::newRow("two coax") << 1 << 0x08 << 0x80 << QList<int>{0, 1, 3, 4};
    QTest::newRow("coax word alone") << 0 << 0 << 0x80 << QList<int>{0, 1};
    QTest::newRow("camera never") << 4 << 0x08 << 0x80 << QList<int>{0, 1};
}

void TestPizPage::protocolEntries()
{
    QFETCH(int, kind);
    QFETCH(int, byte247);
    QFETCH(int, word416);
    QFETCH(QList<int>, expected);
    QCOMPARE(values(PIZPage::protocolEntries(kind, uint8_t(byte247), uint32_t(word416))), expected);
}

void TestPizPage::coaxOfferedByTheDevice()
{
    EmulatedRecorder emu(recorder(2));
    QVERIFY(emu.start());
    BoundPage<PIZPage> b;
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->protocol()->count(), 4);
    QCOMPARE(b.page->protocol()->itemText(2), QStringLiteral("COAX1"));
    QCOMPARE(b.page->protocol()->itemText(3), QStringLiteral("COAX2"));
    QCOMPARE(b.page->readParam(), 0);
    // The list position is not the stored value: with two coax entries the values are 0, 1, 3, 4,
    // so position 3 stands for 4. The read after the save checks the way back from value to entry.
    b.page->protocol()->setCurrentIndex(3);
    QCOMPARE(b.page->writeParam(), 0);
    QCOMPARE(int(ChannelParams::byteAt(emu.stored(kType).items.at(0), PIZPage::kProtocol)), PIZPage::kCoax2);
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->protocol()->currentText(), QStringLiteral("COAX2"));
}

void TestPizPage::secondSignalTypeDisablesTheSerialRows()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<PIZPage> b;
    QVERIFY(b.bind(emu.port()));
    PIZPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->address()->isEnabled());
    // The form shows the first channel here, so the choice belongs to that channel alone; the next
    // one must come up enabled.
    page->signalType()->setCurrentIndex(1);
    for (QWidget *w : std::initializer_list<QWidget *>{page->protocol(), page->baudRate(), page->dataBits(), page->stopBits(),
                                                      page->parity(), page->ptzSwitch(), page->address()})
        QVERIFY(!w->isEnabled());
    // Stored with the channel: bits 6-7 of byte 15, shown disabled again when chosen.
    page->channelList()->setCurrentIndex(1);
    QVERIFY(page->address()->isEnabled());
    // Type 1 shifted up to bit 6 is 0x40. The whole byte is compared, so its lower six bits must
    // be 0 as well.
    QCOMPARE(int(ChannelParams::byteAt(page->records().at(0), PIZPage::kSignalType)), 0x40);
    // Going back fills the form from the record, which has to disable the rows again without a new
    // choice by the user.
    page->channelList()->setCurrentIndex(0);
    QVERIFY(!page->address()->isEnabled());
    page->signalType()->setCurrentIndex(0);
    QVERIFY(page->address()->isEnabled());
}

void TestPizPage::signalTypeOnlyWithLocalInputs_data()
{
    QTest::addColumn<int>("analog");
    QTest::addColumn<bool>("shown");
    QTest::newRow("IP recorder, IP channels only") << 0 << false;
    QTest::newRow("IP recorder with local inputs") << 4 << true;
}

// The signal type (analog or coax) is that of a local input: an IP recorder without any does
// not claim one for its channels.
void TestPizPage::signalTypeOnlyWithLocalInputs()
{
    QFETCH(int, analog);
    QFETCH(bool, shown);
    // Demo device 1 has kind 3, and only its number of local inputs changes between the rows.
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(1);
    QCOMPARE(spec.kind, 3);
    spec.analogChannels = analog;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<PIZPage> b;
    QVERIFY(b.bind(emu.port()));
    // isVisibleTo tells whether the widget would show if the page did, so the answer holds even
    // while the page itself is not on screen.
    QCOMPARE(b.page->signalType()->isVisibleTo(b.page), shown);
    bool labelShown = false;
    // The caption is found by its text, since hiding the combo box alone would leave a label with
    // nothing beside it.
    for (const QLabel *l : b.page->findChildren<QLabel *>())
        labelShown = labelShown || (l->text() == uiText(1837) && l->isVisibleTo(b.page));
    QCOMPARE(labelShown, shown);
}

void TestPizPage::copyLeavesTheAddress()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<PIZPage> b;
    QVERIFY(b.bind(emu.port()));
    PIZPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // Events posted while reading are handled before the snapshot, so they cannot mix with those
    // of the copy.
    drainPostedEvents();
    const QList<QByteArray> before = page->records();
    page->protocol()->setCurrentIndex(1);
    page->baudRate()->setCurrentIndex(3);
    page->parity()->setCurrentIndex(2);
    page->ptzSwitch()->setCurrentIndex(1);
    // Position 99 is address 100, far from the second channel's own address 2, so a copied address
    // could not go unnoticed.
    page->address()->setCurrentIndex(99);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    // The channel being copied from cannot be picked as a target.
    QVERIFY(!page->copyWidget()->channelBoxes[0]->isEnabled());
    page->copyWidget()->channelBoxes[1]->setChecked(true);
    page->copyWidget()->okButton->click();
    // The modified flag is checked only after the posted events have run.
    drainPostedEvents();
    QVERIFY(pageModified[PIZPage::kPageIndex]);
    const QByteArray second = page->records().at(1);
    // The changed offsets must be exactly these four. Data bits and stop bits were not edited and
    // so are equal in both channels, and the address is missing because the copy leaves it out.
    QCOMPARE(changedBytes(before.at(1), second),
             (QList<int>{PIZPage::kProtocol, PIZPage::kBaudRate, PIZPage::kParity, PIZPage::kSwitch}));
    QCOMPARE(ChannelParams::intAt(second, PIZPage::kAddress), 2);
    // Channels that were not ticked keep every byte.
    for (int ch = 2; ch < before.size(); ++ch)
        QCOMPARE(page->records().at(ch), before.at(ch));
}

void TestPizPage::sharedAddressRefusedWithEditsKept()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<PIZPage> b;
    QVERIFY(b.bind(emu.port()));
    PIZPage *page = b.page;
    NoticeLog notices;
    QCOMPARE(page->readParam(), 0);
    // Channels 1 and 2 on, both at address 1.
    page->ptzSwitch()->setCurrentIndex(1);
    page->baudRate()->setCurrentIndex(0);
    page->channelList()->setCurrentIndex(1);
    page->ptzSwitch()->setCurrentIndex(1);
    page->address()->setCurrentIndex(0);
    // The refusal happens on the page: one notice is shown and the emulator counts no write at
    // all.
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(notices.texts.size(), 1);
    QCOMPARE(emu.writes(kType), 0);
    // Nothing was reloaded: both edits are still there.
    QCOMPARE(page->address()->currentIndex(), 0);
    QCOMPARE(int(ChannelParams::byteAt(page->records().at(0), PIZPage::kBaudRate)), 0);

    // Channel 2 off: the same addresses are taken.
    page->ptzSwitch()->setCurrentIndex(0);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(emu.writes(kType), 1);
    // The second channel is stored at address 1, the same as the first.
    QCOMPARE(ChannelParams::intAt(emu.stored(kType).items.at(1), PIZPage::kAddress), 1);

    // Channel 2 on at address 3: taken too.
    page->ptzSwitch()->setCurrentIndex(1);
    page->address()->setCurrentIndex(2);
    QCOMPARE(page->writeParam(), 0);
    // Still the one notice from the refused save: neither accepted save added another.
    QCOMPARE(notices.texts.size(), 1);
}

void TestPizPage::savedChangeSurvivesRestartAndDefaultsShowFactoryValues()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    {
        // The first page lives in its own scope, so it is gone before the emulator stops and the
        // values read later can come only from the device.
        BoundPage<PIZPage> b;
        QVERIFY(b.bind(emu.port()));
        QCOMPARE(b.page->readParam(), 0);
        b.page->channelList()->setCurrentIndex(3);
        b.page->dataBits()->setCurrentIndex(2);
        b.page->stopBits()->setCurrentIndex(1);
        // Addresses start at 1, so position 200 is address 201, the text expected after the
        // restart.
        b.page->address()->setCurrentIndex(200);
        QCOMPARE(b.page->writeParam(), 0);
    }
    emu.stop();
    QVERIFY(emu.start());
    BoundPage<PIZPage> b;
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    b.page->channelList()->setCurrentIndex(3);
    QCOMPARE(b.page->dataBits()->currentIndex(), 2);
    QCOMPARE(b.page->stopBits()->currentIndex(), 1);
    QCOMPARE(b.page->address()->currentText(), QStringLiteral("201"));
    // The defaults fill the form for the channel already selected, the fourth, whose factory
    // address is 4. They count as an unsaved edit, and the flag is waited for because it may be
    // set after the call returns.
    QCOMPARE(b.page->loadDefaultParam(), 0);
    QCOMPARE(b.page->address()->currentText(), QStringLiteral("4"));
    QCOMPARE(b.page->dataBits()->currentIndex(), 0);
    QCOMPARE(b.page->baudRate()->currentIndex(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[PIZPage::kPageIndex], kEventWaitMs);
}

void TestPizPage::ipRecorderRefusesChannelsWithoutPtz()
{
    const orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(1); // IP recorder, 16 channels
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // Channel numbers here start at 0. Channels 1, 3 and 5 are online, which gives three list
    // entries, and 0x400 in the ability word marks 1 and 5 as having PTZ.
    QVector<ZKChannelStatus> states(spec.channels);
    states[1].setState(ZKChannelStatus::kOnline);
    states[1].setWord(ZKChannelStatus::kAbilityOffset, 0x400);
    states[3].setState(ZKChannelStatus::kOnline); // connected, no PTZ
    states[5].setState(ZKChannelStatus::kOnline);
    states[5].setWord(ZKChannelStatus::kAbilityOffset, 0x400);
    BoundPage<PIZPage> b;
    QVERIFY(b.bind(emu.port(), states));
    PIZPage *page = b.page;
    QVERIFY(page->signalType()->isHidden()); // IP channels only: no signal type to choose
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelList()->count(), 3);
    QCOMPARE(page->channelList()->currentData().toInt(), 1);
    QCOMPARE(page->address()->currentText(), QStringLiteral("2"));
    // Taken before the baud rate edit, so the comparison below also requires that edit not to have
    // reached the records yet.
    const QList<QByteArray> before = page->records();
    page->baudRate()->setCurrentIndex(0);
    page->channelList()->setCurrentIndex(1); // channel 4: listed, not chosen
    // The selection falls back to the channel that was shown before, so the form and the list
    // still agree.
    QCOMPARE(page->channelList()->currentData().toInt(), 1);
    QCOMPARE(page->records(), before);
    page->channelList()->setCurrentIndex(2);
    QCOMPARE(page->address()->currentText(), QStringLiteral("6"));
    // The accepted change of channel is what moves the form's baud rate into the record of channel
    // 1.
    QCOMPARE(int(ChannelParams::byteAt(page->records().at(1), PIZPage::kBaudRate)), 0);
}

// The page needs widgets, so this main creates a QApplication, unlike a guiless test.
QTEST_MAIN(TestPizPage)
#include "tst_pizpage.moc"
