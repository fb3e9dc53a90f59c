// Main-stream page of classic recorders against an emulated recorder: a change saved and read
// back after a restart, a mode change re-encoding every channel with the header's other bytes
// kept, the frame budget refusing a save (nothing sent, edits kept) and a channel switch, copy
// keeping the target's own word, and the emulator's own checks of the record.
#include "../channel/channelpagefixture.h"
#include "testwait.h"

#include "remoteconfig/copywidget.h"
#include "remoteconfig/stream/mainstreampage.h"

#include "common/appconfig.h"
#include "mainstreamparams.h"
#include "protocol/streamparams.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace MainStreamRules;
namespace MainStreamParam = orvadex::rec::MainStreamParam;

namespace {
constexpr int kType = MainStreamParam::kType;

// Builds the emulated device from demo spec 0 with every channel analog. The argument m becomes
// the capability code that decides which lists the page offers, so each test picks its device
// variant here.
orvadex::emu::DeviceSpec recorder(int m = 0, int channels = 8)
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.kind = 1;
    spec.channels = channels;
    spec.analogChannels = channels;
    spec.profile.mainResolution = uint8_t(m);
    return spec;
}

// Returns the byte as an int because QCOMPARE needs the same type on both sides, and the expected
// values are plain int literals.
int byteOf(const QByteArray &r, int offset)
{
    return ChannelParams::byteAt(r, offset);
}

// Keeps the box's own order, so comparing the result checks the order of the entries as well as
// their texts.
QStringList texts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The information record a capability code and budget give, for the emulator's checks.
QByteArray infoOf(int m, int budget)
{
    QByteArray info(1232, '\0');
    info[MainStreamRules::kCapability] = char(m);
    // The budget is a 16-bit value stored low byte first: 480 is 0x1E0 and becomes 0xE0 followed
    // by 0x01.
    info[MainStreamRules::kFrameBudget] = char(budget & 0xFF);
    info[MainStreamRules::kFrameBudget + 1] = char(budget >> 8);
    return info;
}
} // namespace

// Apart from the emulatorChecksWrites pair, each test starts its own EmulatedRecorder, binds a
// page to its port, drives the page's widgets and then compares two places: page->items(), the
// records the page holds, and emu.stored(), what the device has accepted. An edit reaches the
// first on a channel switch or copy, and the second only through a write.
class TestMainStreamPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        for (int flag : {9, 10, 11, 17, 18, 21})
            AppConfig::instance()->setFlag(flag, false);
    }
    // Qt runs init() before every test function and every data row, so flags set by one run are
    // reset before the next starts.
    void init() { RemoteConfig::resetFlags(); }
    void emulatorChecksWrites_data();
    void emulatorChecksWrites();
    void savedChangeSurvivesRestart();
    void modeChangeReencodesEveryChannel();
    void budgetRefusesTheSaveAndKeepsTheEdits();
    void budgetRefusesAChannelSwitch();
    void copyKeepsTheTargetsOwnWord();
    void defaultsMarkThePageModified();
};

void TestMainStreamPage::emulatorChecksWrites_data()
{
    QTest::addColumn<int>("m");
    // A negative offset addresses the header, so -4 means header byte 4; zero or a positive one
    // addresses the first channel's record. Header byte 0 therefore cannot be expressed in this
    // table.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("m 0 takes code 1") << 0 << MainStreamParam::ResolutionCode << 1 << true;
    QTest::newRow("m 0 refuses code 10") << 0 << MainStreamParam::ResolutionCode << 10 << false;
    QTest::newRow("m 9 takes code 10") << 9 << MainStreamParam::ResolutionCode << 10 << true;
    QTest::newRow("m 2 refuses code 0") << 2 << MainStreamParam::ResolutionCode << 0 << false;
    QTest::newRow("frame rate 25") << 0 << MainStreamParam::FrameRate << 25 << true;
    QTest::newRow("frame rate 26 on PAL") << 0 << MainStreamParam::FrameRate << 26 << false;
    QTest::newRow("bitrate code 27") << 0 << MainStreamParam::BitrateCode << 27 << true;
    QTest::newRow("bitrate code 28") << 0 << MainStreamParam::BitrateCode << 28 << false;
    // Byte 4 is the header's mode byte, the one modeChangeReencodesEveryChannel leaves out of its
    // unchanged set.
    QTest::newRow("header mode 1 on m 0") << 0 << -4 << 1 << false;
    QTest::newRow("header byte of the device") << 0 << -6 << 0 << false;
}

void TestMainStreamPage::emulatorChecksWrites()
{
    QFETCH(int, m);
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(bool, taken);
    using namespace orvadex::emu;
    const ParamTypeInfo *info = paramTypeInfo(kType);
    QVERIFY(info);
    ParamDims dims{4, 4, 0};
    // Four channels at 30 fps and weight 4 come to 480, which leaves room for the frame-rate rows:
    // 26 fps has to fail on the PAL limit and not on the budget.
    dims.info = infoOf(m, 4 * 30 * 4);
    // The factory records are the baseline. Each row changes one byte of a copy, so the verdict
    // hangs on that byte alone.
    ParamRecords stored = paramFactory(*info, dims);
    // A write is a list with the header first and the channel records after it, which is why
    // write[1] below is the first channel.
    QList<QByteArray> write{stored.header};
    write << stored.items;
    if (offset < 0)
        write[0][-offset] = char(value);
    else
        write[1][offset] = char(value);
    QCOMPARE(paramApplyWrite(*info, dims, QByteArray(), write, &stored), taken);
}

void TestMainStreamPage::savedChangeSurvivesRestart()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    {
        // The inner scope destroys the first page before the emulator stops, so nothing it holds
        // can feed the checks after the restart.
        BoundPage<MainStreamPage> b;
        QVERIFY(b.bind(emu.port()));
        MainStreamPage *page = b.page;
        QVERIFY(page->modeList()->isHidden());
        QCOMPARE(page->readParam(), 0);
        page->channelList()->setCurrentIndex(2);
        choose(page->resolutionList(), 1);
        // The list starts at 1 fps, so row 11 is 12 fps.
        choose(page->frameRateList(), 11);
        // PAL, resolution row 1 at 12 fps: 80 .. 512 Kbps.
        QCOMPARE(texts(page->bitrateList()),
                 (QStringList{"80", "96", "128", "160", "192", "224", "256", "320", "384", "448", "512"}));
        // Row 10 is the last of the eleven entries, 512 Kbps. The list begins at code 3 (80 Kbps),
        // so the stored code is 3 + 10 = 13.
        choose(page->bitrateList(), 10);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray item = emu.stored(kType).items.at(2);
        QCOMPARE(byteOf(item, MainStreamParam::ResolutionCode), 1);
        QCOMPARE(byteOf(item, MainStreamParam::FrameRate), 12);
        QCOMPARE(ChannelParams::intAt(item, MainStreamParam::BitrateCode), 13);
        QCOMPARE(ChannelParams::intAt(item, 4), 0x102); // the channel's own word, untouched
    }
    emu.stop();
    QVERIFY(emu.start());
    // A fresh page bound to the restarted emulator: whatever it shows after readParam() has come
    // from the device. The port is asked for again because the emulator was started anew.
    BoundPage<MainStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    b.page->channelList()->setCurrentIndex(2);
    QCOMPARE(b.page->resolutionList()->currentIndex(), 1);
    QCOMPARE(b.page->frameRateList()->currentText(), QStringLiteral("12"));
    QCOMPARE(b.page->bitrateList()->currentText(), QStringLiteral("512"));
    // Channel 0 was never edited, so it must still show its initial 6 fps and 1024 Kbps; this
    // catches a save that spills into other channels.
    b.page->channelList()->setCurrentIndex(0);
    QCOMPARE(b.page->frameRateList()->currentText(), QStringLiteral("6"));
    QCOMPARE(b.page->bitrateList()->currentText(), QStringLiteral("1024"));
}

void TestMainStreamPage::modeChangeReencodesEveryChannel()
{
    EmulatedRecorder emu(recorder(7));
    QVERIFY(emu.start());
    BoundPage<MainStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    MainStreamPage *page = b.page;
    QVERIFY(!page->modeList()->isHidden());
    QCOMPARE(page->readParam(), 0);
    // Taken before the mode is touched, so the byte loop below compares against the unedited
    // header. If the emulator reports an empty header, the one the page has read is used.
    const QByteArray headerBefore = emu.stored(kType).header.isEmpty() ? page->header() : emu.stored(kType).header;
    QCOMPARE(page->modeList()->currentData().toInt(), 2);
    choose(page->modeList(), 1); // mode 3
    QCOMPARE(texts(page->resolutionList()), QStringList{uiText(272)});
    QCOMPARE(page->frameRateList()->count(), 15);
    QCOMPARE(page->writeParam(), 0);
    const orvadex::emu::ParamRecords stored = emu.stored(kType);
    QCOMPARE(byteOf(stored.header, MainStreamParam::ResolutionMode), 3);
    // Index 4 is left out because it is the mode byte, the only one of these eight expected to
    // change.
    for (int i : {0, 1, 2, 3, 5, 6, 7})
        QCOMPARE(byteOf(stored.header, i), byteOf(headerBefore, i));
    QCOMPARE(stored.items.size(), 8);
    // Only one channel was on screen, yet all eight must carry code 22, the code of mode 3,
    // because the mode in the header applies to the whole device.
    for (const QByteArray &item : stored.items)
        QCOMPARE(byteOf(item, MainStreamParam::ResolutionCode), 22);
    // Without a mode change only the shown channel is stored.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->modeList()->currentData().toInt(), 3);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(emu.stored(kType).items, stored.items);
}

void TestMainStreamPage::budgetRefusesTheSaveAndKeepsTheEdits()
{
    orvadex::emu::DeviceSpec spec = recorder();
    spec.profile.mainFrameBudget = 200; // eight D1 channels at 6 fps weigh 192
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<MainStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    MainStreamPage *page = b.page;
    NoticeLog notices;
    QCOMPARE(page->readParam(), 0);
    // Row 24 is 25 fps. The shown channel now weighs 4 * 25 = 100 and the other seven 7 * 24 =
    // 168, so 268 is 68 over the budget of 200, the -68 looked for in the notice.
    choose(page->frameRateList(), 24);
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(notices.texts.size(), 1);
    QVERIFY(notices.texts.first().contains(QLatin1String("200")));
    QVERIFY(notices.texts.first().contains(QLatin1String("-68")));
    QCOMPARE(emu.writes(kType), 0);
    // The refused edit lives on in the widget only: the list still says 25 while the page's record
    // keeps 6, so the user can lower the value and save again.
    QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("25"));
    QCOMPARE(byteOf(page->items().at(0), MainStreamParam::FrameRate), 6);

    // The emulated recorder refuses such a set on its own as well.
    ChannelParams::Records over;
    // Sends the oversized set directly, past the page's own check, so that the refusal can come
    // only from the emulator.
    over.header = page->header();
    over.items = page->items();
    ChannelParams::setByte(over.items[0], MainStreamParam::FrameRate, 25);
    QCOMPARE(ChannelParams::send(b.block.handle, kType, over), 1);

    choose(page->frameRateList(), 7); // 8 fps: 32 + 168 = 200
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(byteOf(emu.stored(kType).items.at(0), MainStreamParam::FrameRate), 8);
}

void TestMainStreamPage::budgetRefusesAChannelSwitch()
{
    orvadex::emu::DeviceSpec spec = recorder();
    spec.profile.mainFrameBudget = 200;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<MainStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    MainStreamPage *page = b.page;
    NoticeLog notices;
    QCOMPARE(page->readParam(), 0);
    page->channelList()->setCurrentIndex(1);
    choose(page->resolutionList(), 2); // CIF weighs 1: 6 fps less
    // The switch stores channel 1 first. The total falls from 192 to 192 - 24 + 6 = 174, within
    // 200, so no notice appears.
    page->channelList()->setCurrentIndex(3);
    QCOMPARE(notices.texts.size(), 0);
    // Channel 3 would go from 24 to 100, making 174 + 76 = 250, so the next switch must be
    // refused.
    choose(page->frameRateList(), 24);
    page->channelList()->setCurrentIndex(4);
    // Refused: the channel stays, its lists keep the edit, the earlier edit stays stored.
    QCOMPARE(notices.texts.size(), 1);
    QCOMPARE(page->channelList()->currentIndex(), 3);
    QCOMPARE(page->currentChannel(), 3);
    QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("25"));
    QCOMPARE(byteOf(page->items().at(3), MainStreamParam::FrameRate), 6);
    QCOMPARE(byteOf(page->items().at(1), MainStreamParam::ResolutionCode), 2);
    // Channel switches change only the page's records; without writeParam() nothing reaches the
    // device.
    QCOMPARE(emu.writes(kType), 0);
}

void TestMainStreamPage::copyKeepsTheTargetsOwnWord()
{
    orvadex::emu::DeviceSpec spec = recorder();
    // Gives the option switch to the first two channels only, so the source of the copy (index 3)
    // has none while target 0 does.
    spec.profile.bytes << qMakePair(MainStreamRules::kOptionChannels, uint8_t(2));
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<MainStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    MainStreamPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    drainPostedEvents();
    page->optionList()->setCurrentIndex(1); // channel 1 has the option switch
    page->channelList()->setCurrentIndex(3); // beyond the option channels
    QVERIFY(page->optionList()->isHidden());
    choose(page->resolutionList(), 2);
    choose(page->frameRateList(), 9);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    QVERIFY(page->copyWidget());
    page->copyWidget()->channelBoxes[0]->setChecked(true);
    page->copyWidget()->channelBoxes[5]->setChecked(true);
    page->copyWidget()->okButton->click();
    // Delivers the posted events before the flag and the records are checked.
    drainPostedEvents();
    QVERIFY(pageModified[MainStreamPage::kPageIndex]);
    for (int k : {0, 5}) {
        const QByteArray &item = page->items().at(k);
        // The word at offset 4 differs per channel (0x100 plus the index). Had the whole record
        // been copied from channel 3, both targets would read 0x103.
        QCOMPARE(ChannelParams::intAt(item, 4), 0x100 + k);
        QCOMPARE(byteOf(item, MainStreamParam::ResolutionCode), 2);
        QCOMPARE(byteOf(item, MainStreamParam::FrameRate), 10);
    }
    // Copied from a channel past the option channels, a target keeps its own switch.
    QCOMPARE(byteOf(page->items().at(0), MainStreamParam::OptionSwitch), 1);
    // Channel 4 was not ticked and must keep its 6 fps.
    QCOMPARE(byteOf(page->items().at(4), MainStreamParam::FrameRate), 6);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(byteOf(emu.stored(kType).items.at(5), MainStreamParam::FrameRate), 10);
}

void TestMainStreamPage::defaultsMarkThePageModified()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<MainStreamPage> b;
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    // Lets events left over from reading arrive first. Otherwise the check for an unmodified page
    // could pass too early, and a late event could be taken for the effect of loadDefaultParam().
    drainPostedEvents();
    QVERIFY(!pageModified[MainStreamPage::kPageIndex]);
    QCOMPARE(b.page->loadDefaultParam(), 0);
    // The flag need not be set by the time loadDefaultParam() returns, so the test polls for it up
    // to kEventWaitMs.
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[MainStreamPage::kPageIndex], kEventWaitMs);
}

QTEST_MAIN(TestMainStreamPage)
#include "tst_mainstreampage.moc"
