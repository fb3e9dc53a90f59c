// Record parameters page: the duration and stream lists per kind and edition, where the further
// switch is kept, both streams saved as a value of their own, records by channel number on an
// IP recorder, copy, and a save kept across a restart of the emulator.
#include "../channel/channelpagefixture.h"
#include "testwait.h"

#include "remoteconfig/copywidget.h"
#include "remoteconfig/stream/recparapage.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevicemessages.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QPushButton>

namespace {
constexpr int kType = RecParaPage::kParamType;

// Starts from demo device 0 and changes nothing but the model number. The tests pass 1 where the
// further switch is device-wide and 50 where it is kept per channel.
orvadex::emu::DeviceSpec recorder(uint8_t model = 1)
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.profile.model = model;
    return spec;
}

// Drops the entry texts and keeps the values in list order, so a comparison fails on a wrong order
// as well as on a wrong value, but not on a changed label.
QList<int> streamValues(const QList<QPair<QString, int>> &entries)
{
    QList<int> out;
    for (const auto &e : entries)
        out << e.second;
    return out;
}

// Holds an edition flag on for the length of a scope. AppConfig is one shared instance, and a
// failing QVERIFY returns from the test at once, so the destructor has to clear the flag or later
// tests would run in the wrong edition. It sets false rather than the former value, so use it for
// flags that start out off.
struct EditionFlag
{
    int n;
    EditionFlag(int flag) : n(flag) { AppConfig::instance()->setFlag(n, true); }
    ~EditionFlag() { AppConfig::instance()->setFlag(n, false); }
};
} // namespace

// The tests with an emulator edit through the page's own boxes and then look at the bytes the
// emulator stored, so a page that merely shows the right thing does not pass. The two list tests
// call the page's static functions and need no device.
class TestRecParaPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // Qt Test calls this before each test function and again for each data row, so flags set by
    // one row do not reach the next.
    void init() { RemoteConfig::resetFlags(); }
    void durations_data();
    void durations();
    void streams_data();
    void streams();
    void cameraHidesCopyAndFurtherSwitch();
    void furtherSwitchFollowsTheModel_data();
    void furtherSwitchFollowsTheModel();
    void bothStreamsKeepTheirOwnValue();
    void ipRecorderEditsTheChosenChannelsRecord();
    void copyNeverChangesTheHeader();
    void savedChangeSurvivesRestartAndDefaultsShowFactoryValues();
};

void TestRecParaPage::durations_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shortEdition");
    QTest::addColumn<QList<int>>("minutes");
    // The order counts too: other tests choose durations by position, where index 3 of this list
    // is 60 minutes and index 1 is 30.
    QTest::newRow("recorder") << 0 << false << QList<int>{15, 30, 45, 60};
    QTest::newRow("recorder, short edition") << 1 << true << QList<int>{5, 10, 15, 30};
    QTest::newRow("camera") << 4 << false << QList<int>{5, 10, 15};
    // Same list as the row above: for kind 4 the edition makes no difference.
    QTest::newRow("camera, short edition") << 4 << true << QList<int>{5, 10, 15};
}

void TestRecParaPage::durations()
{
    QFETCH(int, kind);
    QFETCH(bool, shortEdition);
    QFETCH(QList<int>, minutes);
    QCOMPARE(RecParaPage::durations(kind, shortEdition), minutes);
}

void TestRecParaPage::streams_data()
{
    QTest::addColumn<uint32_t>("word416");
    QTest::addColumn<bool>("doubleEdition");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("main and sub") << 0u << false << QList<int>{0, 1};
    // Bit 0x800 replaces value 1 by value 2 and leaves the length at two. The double edition
    // appends 3 in either case, so the position of an entry is not its value.
    QTest::newRow("third stream") << 0x800u << false << QList<int>{0, 2};
    QTest::newRow("both streams") << 0u << true << QList<int>{0, 1, 3};
    QTest::newRow("third and both") << 0x800u << true << QList<int>{0, 2, 3};
}

void TestRecParaPage::streams()
{
    QFETCH(uint32_t, word416);
    QFETCH(bool, doubleEdition);
    QFETCH(QList<int>, values);
    QCOMPARE(streamValues(RecParaPage::streams(word416, doubleEdition)), values);
}

void TestRecParaPage::cameraHidesCopyAndFurtherSwitch()
{
    EmulatedRecorder emu(orvadex::emu::Emulator::demoSpec(2));
    QVERIFY(emu.start());
    BoundPage<RecParaPage> b;
    QVERIFY(b.bind(emu.port()));
    // Checked before readParam, because hiding these controls must follow from the device data at
    // binding and not from a loaded record. isHidden asks for an explicit hide, so a parent that
    // is not shown would not make it pass.
    QVERIFY(b.page->copyButton()->isHidden());
    QVERIFY(b.page->switch607()->isHidden());
    QVERIFY(!b.page->stream()->isHidden());
    QCOMPARE(b.page->duration()->count(), 3);
    QCOMPARE(b.page->readParam(), 0);
}

void TestRecParaPage::furtherSwitchFollowsTheModel_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("perChannel");
    QTest::newRow("model 1: device-wide") << 1 << false;
    QTest::newRow("model 50: per channel") << 50 << true;
}

void TestRecParaPage::furtherSwitchFollowsTheModel()
{
    QFETCH(int, model);
    QFETCH(bool, perChannel);
    EmulatedRecorder emu(recorder(uint8_t(model)));
    QVERIFY(emu.start());
    BoundPage<RecParaPage> b;
    QVERIFY(b.bind(emu.port()));
    RecParaPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->switch607()->currentIndex(), 1);
    page->switch607()->setCurrentIndex(0);
    page->channelList()->setCurrentIndex(1);
    // The choice between the two storage places shows here. Per channel, channel 1 brings up its
    // own untouched 1; device-wide, the 0 just chosen for channel 0 stays in the box.
    QCOMPARE(page->switch607()->currentIndex(), perChannel ? 1 : 0);
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->switch607()->currentIndex(), 0);
    QCOMPARE(page->writeParam(), 0);
    const orvadex::emu::ParamRecords stored = emu.stored(kType);
    // The box index is the stored byte here. With model 50 the header keeps its loaded 1 although
    // channel 0 was set to 0; with model 1 the header takes the 0.
    QCOMPARE(int(ChannelParams::byteAt(stored.header, RecParaPage::kHeaderSwitch607)), perChannel ? 1 : 0);
    QCOMPARE(int(ChannelParams::byteAt(stored.items.at(0), RecParaPage::kSwitch607)), 0);
    // Device-wide, the shown entry goes into every channel the operator leaves.
    QCOMPARE(int(ChannelParams::byteAt(stored.items.at(1), RecParaPage::kSwitch607)), perChannel ? 1 : 0);
}

void TestRecParaPage::bothStreamsKeepTheirOwnValue()
{
    // Declared first and so destroyed last: the flag stays on while both pages exist, and the
    // stream list has its third entry in each of them.
    EditionFlag doubleStream(13);
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(1); // an IP recorder shows the stream row
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // An IP recorder lists connected channels only. With all of them online, row n of the channel
    // list is channel n, which the index steps below rely on.
    QVector<ZKChannelStatus> states(spec.channels);
    for (ZKChannelStatus &s : states)
        s.setState(ZKChannelStatus::kOnline);
    {
        BoundPage<RecParaPage> b;
        QVERIFY(b.bind(emu.port(), states));
        QCOMPARE(b.page->readParam(), 0);
        QCOMPARE(b.page->stream()->count(), 3);
        b.page->stream()->setCurrentIndex(2);
        // Leaving channel 0 must store its third entry before channel 1 is shown; otherwise the
        // choice of index 1 for channel 1 would be the only one saved.
        b.page->channelList()->setCurrentIndex(1);
        b.page->stream()->setCurrentIndex(1);
        QCOMPARE(b.page->writeParam(), 0);
        QCOMPARE(int(ChannelParams::byteAt(emu.stored(kType).items.at(0), RecParaPage::kStream)), RecParaPage::kDoubleStream);
    }
    // The first page is gone by now, so what this one shows can only come from the records read
    // back from the emulator.
    BoundPage<RecParaPage> b;
    QVERIFY(b.bind(emu.port(), states));
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->stream()->currentText(), QStringLiteral("DoubleStream"));
    b.page->channelList()->setCurrentIndex(1);
    QCOMPARE(b.page->stream()->currentIndex(), 1);
}

void TestRecParaPage::ipRecorderEditsTheChosenChannelsRecord()
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(1);
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // Channels 3 and 5 connected: the list shows only those, each editing its own record.
    QVector<ZKChannelStatus> states(spec.channels);
    // Indexes count from 0, so 2 and 4 are channels 3 and 5. Row 0 of the list then edits record 2
    // and row 1 edits record 4; taking the row for the record number would write to channels 1 and
    // 2.
    states[2].setState(ZKChannelStatus::kOnline);
    states[4].setState(ZKChannelStatus::kOnline);
    BoundPage<RecParaPage> b;
    QVERIFY(b.bind(emu.port(), states));
    RecParaPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelList()->count(), 2);
    QCOMPARE(page->channelList()->currentData().toInt(), 2);
    // Named as the recorder's other pages name its IP channels.
    QCOMPARE(page->channelList()->itemText(1), uiText(ParamDlg::kIpText) + QLatin1Char(' ') + uiText(ParamDlg::kChannelText) + "5");
    // A copy of the list, which later edits in the page do not reach.
    const QList<QByteArray> before = page->records().items;
    page->switch602()->setCurrentIndex(0);
    page->channelList()->setCurrentIndex(1);
    page->switch602()->setCurrentIndex(0);
    page->switch607()->setCurrentIndex(0);
    QCOMPARE(page->writeParam(), 0);
    const orvadex::emu::ParamRecords stored = emu.stored(kType);
    // Walks through all channels and not just the edited ones, so a write to an unlisted record is
    // found too.
    for (int ch = 0; ch < spec.channels; ++ch) {
        const bool edited = ch == 2 || ch == 4;
        QCOMPARE(int(ChannelParams::byteAt(stored.items.at(ch), RecParaPage::kSwitch602)), edited ? 0 : 1);
    }
    QCOMPARE(int(ChannelParams::byteAt(stored.items.at(4), RecParaPage::kSwitch607)), 0);
    // Channel 1 is not listed, so its whole record has to go back byte for byte.
    QCOMPARE(stored.items.at(0), before.at(0));

    // Reloading keeps the chosen channel.
    QCOMPARE(page->readParam(), 0);
    // Data 4 belongs to row 1. A reload that fell back to the first row would give 2.
    QCOMPARE(page->channelList()->currentData().toInt(), 4);
}

void TestRecParaPage::copyNeverChangesTheHeader()
{
    EmulatedRecorder emu(recorder(50));
    QVERIFY(emu.start());
    BoundPage<RecParaPage> b;
    QVERIFY(b.bind(emu.port()));
    RecParaPage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    drainPostedEvents();
    // The baseline for the comparisons below, taken after the events left over from loading have
    // run.
    const ChannelParams::Records before = page->records();
    page->switch602()->setCurrentIndex(0);
    page->switch607()->setCurrentIndex(0);
    // This box and the duration are changed although they are no part of a channel record: the
    // copy must carry them neither into the header nor into the ticked channels.
    page->setting601()->setCurrentIndex(1);
    page->duration()->setCurrentIndex(3);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    page->copyWidget()->channelBoxes[3]->setChecked(true);
    page->copyWidget()->channelBoxes[5]->setChecked(true);
    page->copyWidget()->channelBoxes[6]->setChecked(true);
    page->copyWidget()->okButton->click();
    drainPostedEvents();
    QVERIFY(pageModified[RecParaPage::kPageIndex]);
    QCOMPARE(page->records().header, before.header);
    // Starts at 1 because channel 0 is the source and was edited itself. A ticked channel may
    // differ at exactly the two switch offsets, an unticked one nowhere.
    for (int ch = 1; ch < 8; ++ch) {
        const bool copied = ch == 3 || ch == 5 || ch == 6;
        QCOMPARE(changedBytes(before.items.at(ch), page->records().items.at(ch)),
                 copied ? (QList<int>{RecParaPage::kSwitch602, RecParaPage::kSwitch607}) : QList<int>{});
    }
}

void TestRecParaPage::savedChangeSurvivesRestartAndDefaultsShowFactoryValues()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    {
        BoundPage<RecParaPage> b;
        QVERIFY(b.bind(emu.port()));
        QCOMPARE(b.page->readParam(), 0);
        b.page->channelList()->setCurrentIndex(2);
        b.page->switch602()->setCurrentIndex(0);
        b.page->duration()->setCurrentIndex(3);
        b.page->setting601()->setCurrentIndex(1);
        QCOMPARE(b.page->writeParam(), 0);
    }
    emu.stop();
    QVERIFY(emu.start());
    BoundPage<RecParaPage> b;
    // The port is asked for again after the restart instead of being kept from the first start.
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    // Set while channel 2 was chosen and shown here with channel 0, so the duration belongs to the
    // device. Switch 602 below differs between the two channels.
    QCOMPARE(b.page->duration()->currentText(), QStringLiteral("60 ") + uiText(610));
    QCOMPARE(b.page->setting601()->currentIndex(), 1);
    QCOMPARE(b.page->switch602()->currentIndex(), 1);
    b.page->channelList()->setCurrentIndex(2);
    QCOMPARE(b.page->switch602()->currentIndex(), 0);
    // Called with channel 2 shown, whose switch 602 was saved as 0, so the return to 1 is visible.
    // Duration index 1 stands for 30 minutes.
    QCOMPARE(b.page->loadDefaultParam(), 0);
    QCOMPARE(b.page->switch602()->currentIndex(), 1);
    QCOMPARE(b.page->duration()->currentIndex(), 1);
    QCOMPARE(b.page->setting601()->currentIndex(), 0);
    // The modified flag is set from the event loop some time after the call, hence the wait
    // instead of a plain check.
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[RecParaPage::kPageIndex], kEventWaitMs);
}

QTEST_MAIN(TestRecParaPage)
#include "tst_recparapage.moc"
