// Live display page against an emulated classic recorder: store-on-switch, copy, name limits,
// fewer records than channels, defaults, and a save kept across a restart of the emulator.
#include "channelpagefixture.h"
#include "testwait.h"

#include "remoteconfig/channel/livepage.h"
#include "remoteconfig/copywidget.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QPushButton>

using orvadex::emu::ParamFault;

namespace {
// The emulator's faults, write counts and stored records are looked up by this type, so it has to
// be the one the page itself loads and saves.
constexpr int kType = LivePage::kParamType;

// Starts from the first demo device and changes what the page reacts to: `longNames` decides which
// name field is used, and `model` decides where setting B is kept.
orvadex::emu::DeviceSpec recorder(bool longNames = false, uint8_t model = 1)
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0); // 8 local channels
    spec.kind = 1;
    spec.profile.longNames = longNames;
    spec.profile.model = model;
    return spec;
}
} // namespace

// Most tests start their own emulated recorder, bind a page to its port and then compare three
// places: the widgets, the page's records in memory, and what the emulator has stored. An edit
// reaches the second on a channel switch and the third on `writeParam()`.
class TestLivePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // Runs before every test function and every data row. The modified flags are indexed by page
    // and not held by the page object, so a new page alone would not bring them back to their
    // starting state.
    void init() { RemoteConfig::resetFlags(); }
    void switchingChannelsKeepsEditsAndSendsNothing();
    void copyChangesOnlyPositionAndDisplayOfChosenChannels();
    void nameLimits_data();
    void nameLimits();
    void nonLatinNamesRoundTrip_data();
    void nonLatinNamesRoundTrip();
    void settingBFollowsTheModel_data();
    void settingBFollowsTheModel();
    void fewerRecordsThanChannelsSaveOnlyThose();
    void savedChangeSurvivesRestartAndDefaultsShowFactoryValues();
    void failedLoadDisablesUntilRefreshSucceeds();
    void ipChannelsOfAMixedRecorder_data();
    void ipChannelsOfAMixedRecorder();
};

// Edits go from the widgets into the page's record when another channel is chosen, and return from
// there when the channel is chosen again. Nothing goes to the device on the way.
void TestLivePage::switchingChannelsKeepsEditsAndSendsNothing()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<LivePage> b;
    QVERIFY(b.bind(emu.port()));
    LivePage *page = b.page;
    QCOMPARE(page->channelList()->count(), 8);
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->isEnabled());
    // Lets events queued by the load arrive first; a change notice caused by filling the widgets
    // would then show in the next check.
    drainPostedEvents();
    QVERIFY(!pageModified[LivePage::kPageIndex]);

    choose(page->namePosition(), 3);
    choose(page->settingA(), 1);
    // The cursor is put at the end so that the X is appended and CH1 becomes CH1X.
    QTest::keyClick(page->nameEdit(), Qt::Key_End);
    QTest::keyClicks(page->nameEdit(), QStringLiteral("X"));
    // Waits instead of checking at once because the notice of an edit need not have been handled
    // when the key click returns.
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[LivePage::kPageIndex], kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(b.shell.reports > 0, kEventWaitMs);

    // Leaving channel index 0 stores its widgets. Index 1 must then show its own name and
    // position, not what was just typed.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("CH2"));
    QCOMPARE(page->namePosition()->currentIndex(), 0);
    const QByteArray first = page->records().items.at(0);
    QCOMPARE(ChannelParams::byteAt(first, LivePage::kNamePosition), uint8_t(3));
    QCOMPARE(ChannelParams::byteAt(first, LivePage::kSettingA), uint8_t(1));

    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->namePosition()->currentIndex(), 3);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("CH1X"));
    QCOMPARE(emu.writes(kType), 0);
    // Not just the write count: the stored record still equals the factory one, so the edits exist
    // in the page alone.
    QCOMPARE(emu.stored(kType).items.at(0), orvadex::emu::paramFactory(*orvadex::emu::paramTypeInfo(kType), {8, 8}).items.at(0));
}

// Copying takes the values from the widgets and writes them into the records of the ticked
// channels, again in memory only. Of the four settings changed below, two are passed on.
void TestLivePage::copyChangesOnlyPositionAndDisplayOfChosenChannels()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<LivePage> b;
    QVERIFY(b.bind(emu.port()));
    LivePage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    drainPostedEvents();
    // A copy by value, so later edits in the page cannot change what is compared against.
    const ChannelParams::Records before = page->records();

    // No box ticked: nothing changes and the page stays unmodified.
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    QVERIFY(page->copyWidget());
    // The channel shown is the source of the copy, so its own box cannot be ticked.
    QVERIFY(!page->copyWidget()->channelBoxes[0]->isEnabled());
    page->copyWidget()->okButton->click();
    drainPostedEvents();
    QVERIFY(!pageModified[LivePage::kPageIndex]);
    QCOMPARE(page->records().items, before.items);

    // All four are changed so that the test can tell which ones the copy leaves behind: settings A
    // and B must not appear in any target record.
    page->namePosition()->setCurrentIndex(2);
    page->nameDisplay()->setCurrentIndex(1);
    page->settingA()->setCurrentIndex(1);
    page->settingB()->setCurrentIndex(1);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    page->copyWidget()->channelBoxes[1]->setChecked(true);
    page->copyWidget()->channelBoxes[2]->setChecked(true);
    page->copyWidget()->okButton->click();
    drainPostedEvents();
    QVERIFY(pageModified[LivePage::kPageIndex]);
    // The recorder is model 1, which keeps setting B in the header. The new value is still in the
    // widget, so the header has not changed yet.
    QCOMPARE(page->records().header, before.header);
    for (int ch = 0; ch < 8; ++ch) {
        // Channel 0 is expected to be unchanged too: its edits wait in the widgets until the
        // channel is left or the page is saved, and the copy does not store them.
        const QList<int> changed = changedBytes(before.items.at(ch), page->records().items.at(ch));
        if (ch == 1 || ch == 2)
            QCOMPARE(changed, (QList<int>{LivePage::kNamePosition, LivePage::kNameDisplay}));
        else
            QVERIFY2(changed.isEmpty(), qPrintable(QString::number(ch)));
    }
}

// Both limits are those of ASCII letters, where one character is one byte.
void TestLivePage::nameLimits_data()
{
    QTest::addColumn<bool>("longNames");
    QTest::addColumn<int>("limit");
    QTest::newRow("short names") << false << 8;
    QTest::newRow("long names") << true << 32;
}

// Types one character more than allowed. The last key must be ignored in the edit box, and the
// name that remains must survive the trip to the device and back.
void TestLivePage::nameLimits()
{
    QFETCH(bool, longNames);
    QFETCH(int, limit);
    EmulatedRecorder emu(recorder(longNames));
    QVERIFY(emu.start());
    BoundPage<LivePage> b;
    QVERIFY(b.bind(emu.port()));
    LivePage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    page->nameEdit()->clear();
    QTest::keyClicks(page->nameEdit(), QString(limit + 1, QLatin1Char('N')));
    QCOMPARE(page->nameEdit()->text(), QString(limit, QLatin1Char('N')));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(kType).items.at(0);
    // The recorder's profile decides which of the two name fields the page writes, so the check
    // has to look in the same one.
    const int at = longNames ? LivePage::kLongName : LivePage::kShortName;
    QCOMPARE(stored.mid(at, limit), QByteArray(limit, 'N'));
    if (longNames) // the full field, no terminator
        QCOMPARE(stored.mid(LivePage::kLongName, LivePage::kLongNameWidth).indexOf('\0'), -1);
    // With 32 letters there is no terminator to stop at, so reading back also proves that the page
    // ends the name at the field's width.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->nameEdit()->text(), QString(limit, QLatin1Char('N')));
}

void TestLivePage::nonLatinNamesRoundTrip_data()
{
    QTest::addColumn<bool>("longNames");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    const QString gate = QString::fromUtf8("\u5927\u95e8"); // two characters, six bytes
    // Four Cyrillic letters of two bytes each are eight bytes, as many as the short name limit of
    // eight ASCII letters.
    QTest::newRow("Cyrillic, short names") << false << QString::fromUtf8("\u0414\u0432\u043e\u0440") << QString::fromUtf8("\u0414\u0432\u043e\u0440");
    QTest::newRow("Chinese, long names") << true << gate << gate;
    // Eleven three-byte characters are 33 bytes: the 32-byte field keeps ten whole ones.
    QTest::newRow("cut between characters") << true << QString(11, QChar(0x4E2D)) << QString(10, QChar(0x4E2D));
}

// Names are UTF-8 on the device: a Cyrillic or Chinese name comes back as typed, and a name
// longer than its field is cut between characters, never inside one.
void TestLivePage::nonLatinNamesRoundTrip()
{
    QFETCH(bool, longNames);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    EmulatedRecorder emu(recorder(longNames));
    QVERIFY(emu.start());
    BoundPage<LivePage> b;
    QVERIFY(b.bind(emu.port()));
    LivePage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // Eleven characters are well below the limit of 32 characters that `nameLimits` finds in the
    // edit box. The cut in the last row therefore comes from counting bytes: ten characters are
    // 30, and the eleventh would need 33.
    page->nameEdit()->setText(typed);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(kType).items.at(0);
    const int at = longNames ? LivePage::kLongName : LivePage::kShortName;
    const int width = longNames ? LivePage::kLongNameWidth : LivePage::kShortNameWidth;
    QCOMPARE(ChannelParams::textAt(stored, at, width), kept);
    // A question mark is what a conversion to a narrower character set puts in place of letters it
    // cannot represent.
    QVERIFY(!stored.mid(at, width).contains('?'));
    QCOMPARE(page->readParam(), 0);
    // After the reload the page shows the shortened name, so the user sees what the device really
    // kept.
    QCOMPARE(page->nameEdit()->text(), kept);
}

// Model 1 has one setting B for the whole device, kept in the header; models 2 and 3 have one in
// each channel's record.
void TestLivePage::settingBFollowsTheModel_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("perChannel");
    QTest::newRow("model 1: device-wide") << 1 << false;
    QTest::newRow("model 2: per channel") << 2 << true;
    QTest::newRow("model 3: per channel") << 3 << true;
}

void TestLivePage::settingBFollowsTheModel()
{
    QFETCH(int, model);
    QFETCH(bool, perChannel);
    EmulatedRecorder emu(recorder(false, uint8_t(model)));
    QVERIFY(emu.start());
    BoundPage<LivePage> b;
    QVERIFY(b.bind(emu.port()));
    LivePage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    page->settingB()->setCurrentIndex(1);
    // The switch stores channel 0 and shows channel 1. A device-wide value stays at 1 in the
    // widget, while a per-channel one changes to channel 1's own 0.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->settingB()->currentIndex(), perChannel ? 0 : 1);
    QCOMPARE(page->writeParam(), 0);
    const orvadex::emu::ParamRecords stored = emu.stored(kType);
    // The header changes for model 1 alone. Channel 0's record holds 1 in both cases, because
    // leaving the channel stored the widget there whatever the model.
    QCOMPARE(int(ChannelParams::byteAt(stored.header, LivePage::kHeaderSettingB)), perChannel ? 0 : 1);
    QCOMPARE(int(ChannelParams::byteAt(stored.items.at(0), LivePage::kSettingB)), 1);
}

// The recorder has 8 channels but answers with 4 records, so the channel list offers entries
// without a record. Every use of the channel number as an index into the records has to allow for
// that.
void TestLivePage::fewerRecordsThanChannelsSaveOnlyThose()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    // Set before the page is bound and loaded, since it shapes the answer to the read.
    emu.emu->setParamFault(0, kType, ParamFault::FewerRecords);
    BoundPage<LivePage> b;
    QVERIFY(b.bind(emu.port()));
    LivePage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->records().items.size(), 4);

    // Channel 6 has no record: choosing it shows nothing new, and leaving it stores nothing.
    page->nameEdit()->setText(QStringLiteral("Door"));
    page->channelList()->setCurrentIndex(5);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("Door"));
    // Typed while a channel without a record is shown. Leaving it must neither extend the list to
    // index 5 nor put the text into another channel's record.
    page->nameEdit()->setText(QStringLiteral("Nowhere"));
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("Door"));
    QCOMPARE(page->records().items.size(), 4);

    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    // The copy dialog offers index 6 as well; with four records the copy has no target there and
    // must not create one.
    page->copyWidget()->channelBoxes[6]->setChecked(true);
    page->copyWidget()->okButton->click();
    QCOMPARE(page->records().items.size(), 4);

    page->nameEdit()->setText(QStringLiteral("Gate"));
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(emu.writes(kType), 1);
    const orvadex::emu::ParamRecords stored = emu.stored(kType);
    // The device keeps its 8 records and index 6 still has its factory name. The save sent the
    // four records that were loaded and did not fill up the rest with blanks.
    QCOMPARE(stored.items.size(), 8);
    QCOMPARE(ChannelParams::textAt(stored.items.at(0), LivePage::kShortName, LivePage::kShortNameWidth), QStringLiteral("Gate"));
    QCOMPARE(ChannelParams::textAt(stored.items.at(6), LivePage::kShortName, LivePage::kShortNameWidth), QStringLiteral("CH7"));
}

// Saves with one page and reads with another, so nothing held in the first page's memory can make
// the test pass.
void TestLivePage::savedChangeSurvivesRestartAndDefaultsShowFactoryValues()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    {
        // The block destroys the first page before the emulator is stopped.
        BoundPage<LivePage> b;
        QVERIFY(b.bind(emu.port()));
        QCOMPARE(b.page->readParam(), 0);
        b.page->channelList()->setCurrentIndex(2);
        b.page->nameEdit()->setText(QStringLiteral("Lobby"));
        b.page->namePosition()->setCurrentIndex(4);
        b.page->settingA()->setCurrentIndex(1);
        QCOMPARE(b.page->writeParam(), 0);
    }
    emu.stop();
    QVERIFY(emu.start());
    BoundPage<LivePage> b;
    // The port is asked for again after the restart instead of being reused from before.
    QVERIFY(b.bind(emu.port()));
    LivePage *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // Setting A was changed while index 2 was shown and is read here with another channel shown,
    // right after the load. It is one value for the device, unlike the name and position checked
    // next.
    QCOMPARE(page->settingA()->currentIndex(), 1);
    page->channelList()->setCurrentIndex(2);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("Lobby"));
    QCOMPARE(page->namePosition()->currentIndex(), 4);

    // A load does not count as a change. The flag has to be clear here, or the wait at the end
    // would prove nothing about the defaults.
    drainPostedEvents();
    QVERIFY(!pageModified[LivePage::kPageIndex]);
    // The defaults are shown for the channel that is selected, index 2, so its name goes back to
    // CH3. They count as an unsaved edit and mark the page as modified.
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("CH3"));
    QCOMPARE(page->namePosition()->currentIndex(), 0);
    QCOMPARE(page->settingA()->currentIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[LivePage::kPageIndex], kEventWaitMs);
}

// After a failed read the page stays disabled, so values that do not come from the device cannot
// be edited and saved. The next read that succeeds enables it again on the same page object.
void TestLivePage::failedLoadDisablesUntilRefreshSucceeds()
{
    EmulatedRecorder emu(recorder());
    QVERIFY(emu.start());
    BoundPage<LivePage> b;
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    emu.emu->setParamFault(0, kType, ParamFault::Fail);
    QVERIFY(b.page->readParam() != 0);
    QVERIFY(!b.page->isEnabled());
    emu.emu->setParamFault(0, kType, ParamFault::None);
    QCOMPARE(b.page->readParam(), 0);
    QVERIFY(b.page->isEnabled());
}

// Four local channels come first. With states the IP channels follow: indices 4 and 6 are online
// and get "-IP", while 5 and 7 are left in their initial state and show the bare number. Without
// states only the local channels are listed.
void TestLivePage::ipChannelsOfAMixedRecorder_data()
{
    QTest::addColumn<bool>("withStates");
    QTest::addColumn<QStringList>("suffixes");
    QTest::newRow("with channel states") << true << QStringList{"1", "2", "3", "4", "5-IP", "6", "7-IP", "8"};
    QTest::newRow("without channel states") << false << QStringList{"1", "2", "3", "4"};
}

// Runs without a connection: the emulator is used just to produce the device information, which is
// handed to the page directly.
void TestLivePage::ipChannelsOfAMixedRecorder()
{
    QFETCH(bool, withStates);
    QFETCH(QStringList, suffixes);
    orvadex::emu::DeviceSpec spec = recorder();
    spec.analogChannels = 4; // four local channels, then four IP channels
    orvadex::emu::Options options;
    options.devices = 1;
    orvadex::emu::Emulator emu(options);
    emu.setSpec(0, spec);
    const ZKDeviceInfo info = emu.deviceInfo(0);
    RemoteDeviceBlock block;
    block.info.assign(info.bytes, int(sizeof info.bytes));
    // The page keeps a pointer to this list and to the block above. Both are declared before the
    // page and so outlive it, as locals are destroyed in reverse order.
    QVector<ZKChannelStatus> states(8);
    states[4].setState(ZKChannelStatus::kOnline);
    states[6].setState(ZKChannelStatus::kOnline);
    LivePage page;
    page.setDeviceInfo(&block);
    if (withStates)
        page.channelStates = &states;
    // Builds the channel list from the device information and states, so both are set before this
    // call.
    page.initPage();
    QStringList shown;
    // The caption in front of the number is cut off by its length, which keeps the expected texts
    // independent of the language loaded.
    for (int i = 0; i < page.channelList()->count(); ++i)
        shown << page.channelList()->itemText(i).mid(uiText(ParamDlg::kChannelText).size());
    QCOMPARE(shown, suffixes);
}

QTEST_MAIN(TestLivePage)
#include "tst_livepage.moc"
