// Sub-stream page: the bitrate and frame-rate tables, bitrates that follow the frame rate, the
// code counted from the device's first offered bitrate, a higher rate lowering the other
// channels, the frame budget refusing a save with the edits kept, copy, and a save kept across
// a restart of the emulator.
#include "../channel/channelpagefixture.h"
#include "testwait.h"

#include "remoteconfig/copywidget.h"
#include "remoteconfig/stream/substreampage.h"

#include "protocol/streamparams.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QPushButton>

namespace SubStreamParam = orvadex::rec::SubStreamParam;

namespace {
constexpr int kType = SubStreamParam::kType;

// Keeps the total and the analog channel counts equal. Tests adjust the returned spec before
// building the emulator from it.
orvadex::emu::DeviceSpec recorder(int channels = 8)
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.kind = 1;
    spec.channels = channels;
    spec.analogChannels = channels;
    return spec;
}

// Lists the entries in box order, so a comparison catches a wrong order as well as a missing
// entry.
QStringList texts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The byte holds the rate itself, not the list position: entry 11 of the box is stored as 12.
int fpsOf(const QByteArray &item)
{
    return ChannelParams::byteAt(item, SubStreamParam::FrameRate);
}
} // namespace

class TestSubStreamPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // Runs before each test, since the page flags are shared state and one test's edits would
    // otherwise show up in the next.
    void init() { RemoteConfig::resetFlags(); }
    void bitrateTable_data();
    void bitrateTable();
    void bitrateRanges_data();
    void bitrateRanges();
    void maxFrameRates_data();
    void maxFrameRates();
    void bitratesFollowTheFrameRate();
    void codeCountsFromTheFirstOfferedBitrate();
    void higherRateLowersTheOtherChannels();
    void budgetRefusesTheSaveAndKeepsTheEdits();
    void copyGivesTheChosenChannelTheShownSettings();
    void savedChangeSurvivesRestartAndDefaultsShowFactoryValues();
    void optionSwitchBelongsToTheFirstChannels();
};

// Valid indices run from 0 to 19; an index on either side of the table gives -1 instead of a rate.
void TestSubStreamPage::bitrateTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kbps");
    QTest::newRow("first") << 0 << 8;
    QTest::newRow("256") << 12 << 256;
    QTest::newRow("512") << 16 << 512;
    QTest::newRow("last") << 19 << 1526;
    QTest::newRow("past the table") << 20 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void TestSubStreamPage::bitrateTable()
{
    QFETCH(int, index);
    QFETCH(int, kbps);
    QCOMPARE(SubStreamPage::bitrateKbps(index), kbps);
}

// The expected pair holds the first and last table index offered at a rate, both included. PAL 12
// gives 3 to 14, which is twelve bitrates, and a rate outside the standard gives -1 for both.
void TestSubStreamPage::bitrateRanges_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<bool>("ntsc");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("PAL 1") << 1 << false << 0 << 2;
    QTest::newRow("PAL 2") << 2 << false << 0 << 5;
    QTest::newRow("PAL 4") << 4 << false << 3 << 8;
    QTest::newRow("PAL 12") << 12 << false << 3 << 14;
    QTest::newRow("PAL 17") << 17 << false << 4 << 16;
    // The same 17 frames per second ends one entry earlier than under PAL, so the range depends on
    // the standard as well as on the rate.
    QTest::newRow("NTSC 17") << 17 << true << 4 << 15;
    QTest::newRow("PAL 25") << 25 << false << 4 << 16;
    QTest::newRow("NTSC 30") << 30 << true << 4 << 16;
    QTest::newRow("PAL 26 outside") << 26 << false << -1 << -1;
    QTest::newRow("NTSC 31 outside") << 31 << true << -1 << -1;
    QTest::newRow("0 outside") << 0 << false << -1 << -1;
}

void TestSubStreamPage::bitrateRanges()
{
    QFETCH(int, fps);
    QFETCH(bool, ntsc);
    QFETCH(int, first);
    QFETCH(int, last);
    QCOMPARE(SubStreamPage::bitrateRange(fps, ntsc), qMakePair(first, last));
}

// Pairs of rows isolate one input at a time. The first and third differ only in the rate class,
// which takes the limit from 25 to 15.
void TestSubStreamPage::maxFrameRates_data()
{
    QTest::addColumn<quint64>("typeWord");
    QTest::addColumn<int>("rateClass");
    QTest::addColumn<bool>("ntsc");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<bool>("edition18");
    QTest::addColumn<int>("max");
    QTest::newRow("PAL") << quint64(0x0002010000010000ull) << 0 << false << 0 << false << 25;
    QTest::newRow("NTSC") << quint64(0x0002010000010000ull) << 0 << true << 0 << false << 30;
    QTest::newRow("class 2") << quint64(0x0002010000010000ull) << 2 << false << 0 << false << 15;
    // These type words hold the limit at 5 for PAL and 6 for NTSC, well below the usual 25 and 30.
    QTest::newRow("slow type PAL") << quint64(0x5A4B000000010300ull) << 0 << false << 0 << false << 5;
    QTest::newRow("slow type NTSC") << quint64(0x5A4B000000070500ull) << 2 << true << 0 << false << 6;
    QTest::newRow("family 5 class 2") << quint64(0x5A4B000500070102ull) << 2 << false << 0 << false << 25;
    QTest::newRow("edition 18, family 3") << quint64(0x5A4B000300000000ull) << 2 << false << 1 << true << 25;
    // Differs from the row above only in the edition flag: without it the class 2 limit of 15
    // applies again instead of 25.
    QTest::newRow("family 3 without edition") << quint64(0x5A4B000300000000ull) << 2 << false << 1 << false << 15;
    QTest::newRow("edition 18, family 2 type") << quint64(0x5A4B000200050300ull) << 2 << true << 8 << true << 30;
}

void TestSubStreamPage::maxFrameRates()
{
    QFETCH(quint64, typeWord);
    QFETCH(int, rateClass);
    QFETCH(bool, ntsc);
    QFETCH(int, resolution);
    QFETCH(bool, edition18);
    QFETCH(int, max);
    QCOMPARE(SubStreamPage::maxFrameRate(typeWord, rateClass, ntsc, resolution, edition18), max);
}

void TestSubStreamPage::bitratesFollowTheFrameRate()
{
    orvadex::emu::DeviceSpec spec = recorder();
    // Has to be in the spec before the emulator is built; this byte makes the offered bitrates
    // depend on the chosen frame rate.
    spec.profile.bytes << qMakePair(int(ZKDevInfoRecord::kAnalogNibble), uint8_t(0x10));
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<SubStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    SubStreamPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // Entry n stands for n + 1 frames per second, so the 25 entries cover 1 to 25 and entry 11
    // below picks 12.
    QCOMPARE(page->frameRate()->count(), 25);
    choose(page->frameRate(), 11);
    // These are table entries 3 to 14, the range for PAL 12.
    QCOMPARE(texts(page->bitrate()), (QStringList{"32", "48", "64", "80", "96", "128", "160", "192", "224", "256", "320", "384"}));
    page->bitrate()->setCurrentIndex(9);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(kType).items.at(0);
    // Entry 9 of the shortened list is table index 3 + 9 = 12, and 12 is what gets stored: in this
    // mode the code counts from the start of the table, not of the list.
    QCOMPARE(ChannelParams::intAt(stored, SubStreamParam::BitrateCode), 12);
    QCOMPARE(fpsOf(stored), 12);
    // No other channel was lowered: with following bitrates every channel keeps its rate.
    QCOMPARE(fpsOf(emu.stored(kType).items.at(1)), 6);
    QCOMPARE(page->readParam(), 0);
    // Read back, code 12 has to lead to 256 again, which fails if it is taken as a position in the
    // shortened list.
    QCOMPARE(page->bitrate()->currentText(), QStringLiteral("256"));
}

void TestSubStreamPage::codeCountsFromTheFirstOfferedBitrate()
{
    orvadex::emu::DeviceSpec spec = recorder();
    // Table entries 5 to 12 are offered, so the box starts at 64 and holds eight bitrates.
    spec.profile.firstBitrate = 5;
    spec.profile.lastBitrate = 12;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<SubStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    SubStreamPage *page = b.page;
    QCOMPARE(texts(page->bitrate()), (QStringList{"64", "80", "96", "128", "160", "192", "224", "256"}));
    QCOMPARE(page->readParam(), 0);
    page->bitrate()->setCurrentIndex(2);
    QCOMPARE(page->writeParam(), 0);
    // The stored code is the list position 2, not 96's table index 5 + 2 = 7. This is the opposite
    // of the following-bitrates case, so reading and writing must agree on which count applies.
    QCOMPARE(ChannelParams::intAt(emu.stored(kType).items.at(0), SubStreamParam::BitrateCode), 2);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->bitrate()->currentText(), QStringLiteral("96"));
}

void TestSubStreamPage::higherRateLowersTheOtherChannels()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<SubStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    SubStreamPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // The starting rate, checked so that the 5 expected below is known to be a drop.
    QCOMPARE(fpsOf(page->items().at(3)), 6);
    choose(page->frameRate(), 7); // 8 frames per second on channel 1
    // The seven channels that were not edited all fall from 6 to 5 at once, in the page's own
    // items.
    for (int ch = 1; ch < 8; ++ch)
        QCOMPARE(fpsOf(page->items().at(ch)), 5);
    // Selecting a channel shows its item, so the lowered rate has to appear in the box and the
    // raised one must still be there on the way back.
    page->channelList()->setCurrentIndex(3);
    QCOMPARE(page->frameRate()->currentText(), QStringLiteral("5"));
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->frameRate()->currentText(), QStringLiteral("8"));
    // The lowering is an edit like any other: nothing reaches the device until the page is saved.
    QCOMPARE(emu.writes(kType), 0);
}

void TestSubStreamPage::budgetRefusesTheSaveAndKeepsTheEdits()
{
    orvadex::emu::DeviceSpec spec = recorder(9);
    spec.profile.frameBudget = true;
    spec.profile.bytes << qMakePair(SubStreamPage::kFrameRateClass, uint8_t(1)); // no lowering of other channels
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<SubStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    SubStreamPage *page = b.page;
    // Set up before the save so that the refusal's notice is caught here.
    NoticeLog notices;
    QCOMPARE(page->readParam(), 0);
    for (int ch = 0; ch < 9; ++ch) {
        // The boxes edit the selected channel, so the channel has to be chosen before the rate.
        page->channelList()->setCurrentIndex(ch);
        choose(page->frameRate(), 11);
    }
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(notices.texts.size(), 1);
    // Nine channels at 12 frames ask for 108. The notice names the budget of 90 and what is left
    // of it, 90 - 108 = -18.
    QVERIFY(notices.texts.first().contains(QLatin1String("90")));
    QVERIFY(notices.texts.first().contains(QLatin1String("-18")));
    // The refusal comes before anything is sent, and the loop below checks that the rates were not
    // put back.
    QCOMPARE(emu.writes(kType), 0);
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(fpsOf(page->items().at(ch)), 12);
    QCOMPARE(page->frameRate()->currentText(), QStringLiteral("12"));

    // Lowered to the budget, the save goes through.
    for (int ch = 0; ch < 9; ++ch) {
        page->channelList()->setCurrentIndex(ch);
        // Entry 9 is 10 frames per second, and 9 * 10 = 90 uses the budget up exactly, which is
        // still accepted.
        choose(page->frameRate(), 9);
    }
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(emu.writes(kType), 1);
    QCOMPARE(fpsOf(emu.stored(kType).items.at(8)), 10);
}

void TestSubStreamPage::copyGivesTheChosenChannelTheShownSettings()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<SubStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    SubStreamPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    drainPostedEvents();
    // The full list is offered here, so entry 12 is also code 12.
    page->bitrate()->setCurrentIndex(12);
    page->streamSwitch()->setCurrentIndex(1);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    page->copyWidget()->channelBoxes[4]->setChecked(true);
    page->copyWidget()->okButton->click();
    // Lets events posted by the click run before the flag and the items are checked.
    drainPostedEvents();
    QVERIFY(pageModified[SubStreamPage::kPageIndex]);
    // The first 8 bytes of the items are left out of the comparison; all settings after them must
    // match the source.
    QCOMPARE(page->items().at(4).mid(8), page->items().at(0).mid(8));
    QCOMPARE(ChannelParams::intAt(page->items().at(4), SubStreamParam::BitrateCode), 12);
    // Channel 4 was not ticked and keeps the factory code 8, which is 128 in the table.
    QCOMPARE(ChannelParams::intAt(page->items().at(3), SubStreamParam::BitrateCode), 8);
}

void TestSubStreamPage::savedChangeSurvivesRestartAndDefaultsShowFactoryValues()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    {
        // The inner scope ends this page before the emulator stops, so the values checked later
        // come from a new page and a new read.
        BoundPage<SubStreamPage> b;
        QVERIFY(b.bind(emu.port()));
        QCOMPARE(b.page->readParam(), 0);
        b.page->channelList()->setCurrentIndex(5);
        choose(b.page->frameRate(), 3);
        b.page->bitrate()->setCurrentIndex(16);
        b.page->streamSwitch()->setCurrentIndex(1);
        QCOMPARE(b.page->writeParam(), 0);
    }
    emu.stop();
    QVERIFY(emu.start());
    BoundPage<SubStreamPage> b;
    // The port is asked for again after the restart instead of reusing the earlier one.
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    b.page->channelList()->setCurrentIndex(5);
    QCOMPARE(b.page->frameRate()->currentText(), QStringLiteral("4"));
    QCOMPARE(b.page->bitrate()->currentText(), QStringLiteral("512"));
    QCOMPARE(b.page->streamSwitch()->currentIndex(), 1);
    // Loading defaults replaces the saved 4, 512 and 1 with the factory 6, 128 and 0 in the boxes
    // of the selected channel.
    QCOMPARE(b.page->loadDefaultParam(), 0);
    QCOMPARE(b.page->frameRate()->currentText(), QStringLiteral("6"));
    QCOMPARE(b.page->bitrate()->currentText(), QStringLiteral("128"));
    QCOMPARE(b.page->streamSwitch()->currentIndex(), 0);
    // Polled with a time limit, because the flag need not be set yet when the call returns.
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[SubStreamPage::kPageIndex], kEventWaitMs);
}

void TestSubStreamPage::optionSwitchBelongsToTheFirstChannels()
{
    orvadex::emu::DeviceSpec spec = recorder();
    // Gives the option to the first two channels, so index 2 is the first one without it.
    spec.profile.bytes << qMakePair(SubStreamPage::kOptionChannels, uint8_t(2));
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<SubStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    SubStreamPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // Asks whether the widget itself was hidden; isVisible would also be false just because the
    // page is not on screen.
    QVERIFY(!page->optionSwitch()->isHidden());
    page->optionSwitch()->setCurrentIndex(1);
    page->channelList()->setCurrentIndex(2);
    QVERIFY(page->optionSwitch()->isHidden());
    // Moving to a channel without the option must not lose the value set on the first channel.
    QCOMPARE(int(ChannelParams::byteAt(page->items().at(0), SubStreamParam::OptionSwitch)), 1);
    // Copied from a channel without the option, the targets keep their own.
    page->streamSwitch()->setCurrentIndex(1);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    // The third channel is still selected, so it is the source and the first channel the target.
    page->copyWidget()->channelBoxes[0]->setChecked(true);
    page->copyWidget()->okButton->click();
    QCOMPARE(int(ChannelParams::byteAt(page->items().at(0), SubStreamParam::OptionSwitch)), 1);
    // Shows that the copy did take place, so the option kept above is not simply the result of
    // nothing being copied.
    QCOMPARE(int(ChannelParams::byteAt(page->items().at(0), SubStreamParam::StreamSwitch)), 1);
}

// Supplies main with the application object that widgets need. The include after it brings in the
// meta-object code for the class, which is needed because the class is declared in a source file.
QTEST_MAIN(TestSubStreamPage)
#include "tst_substreampage.moc"
