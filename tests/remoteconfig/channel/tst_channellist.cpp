// The channel list of IP and hybrid recorders as the channel pages build it: which channels get
// an entry and under which name, which may be chosen, and which entry is made current.
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/paramdlg.h"

#include "../../widgets/widgettestsupport.h"
#include "device/session/zkdevicemessages.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

namespace {
// Ability bit that the tested calls ask for. A channel may be chosen only when its ability word
// carries this bit, whatever other bits are set.
constexpr uint32_t kAbility = 0x40;
constexpr int kOnline = 1; // state codes of the table: online, and the page's ability bit
constexpr int kAble = 2;

// Builds one status record per code, so a list shorter than the channel count also yields too few
// records. Codes combine by OR: 0 is offline without the function, 3 is online with it.
QVector<ZKChannelStatus> statesOf(const QList<int> &codes)
{
    QVector<ZKChannelStatus> out(codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        out[i].setState((codes[i] & kOnline) ? ZKChannelStatus::kOnline : 0);
        // Bit 0x01 is set in both cases, so a channel without the function still has a nonzero
        // ability word. Code kAble gives 0x41 and any other gives 0x01, so a check for "not zero"
        // would fail the rows that expect a refusal.
        out[i].setWord(ZKChannelStatus::kAbilityOffset, (codes[i] & kAble) ? kAbility | 0x01 : 0x01);
    }
    return out;
}

QString channelText(int n)
{
    return uiText(ParamDlg::kChannelText) + QString::number(n);
}

// The number counts IP channels from 1, not recorder channels: with two local channels, channel
// index 2 is ipText(1).
QString ipText(int n)
{
    return uiText(ParamDlg::kIpText) + QLatin1Char(' ') + channelText(n);
}
} // namespace

class TestChannelList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void listAndChoice_data();
    void listAndChoice();
    void ipChannelsNamedAlikeOnEveryList_data();
    void ipChannelsNamedAlikeOnEveryList();
};

void TestChannelList::listAndChoice_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("local");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<bool>("listLocal");
    QTest::addColumn<bool>("withStates");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<qulonglong>("choosable");
    QTest::addColumn<int>("selected");

    const int on = kOnline | kAble;
    // The states pointer is null here, so nothing is filtered: bits 0 to 2 give mask 0x7, and
    // remembered channel 2 sits at entry 2.
    QTest::newRow("no states: every channel, remembered one kept")
        << 3 << 0 << false << true << false << QList<int>{} << 2
        << QStringList{channelText(1), channelText(2), channelText(3)} << QList<int>{0, 1, 2} << 0x7ull << 2;
    // Channel 1 is offline and gets no entry. Channel 2 is listed but lacks the bit, so the mask
    // is bits 0 and 3, 0x9, and the remembered channel 2 falls back to entry 0.
    QTest::newRow("ip recorder: offline left out, one without the function listed but refused")
        << 4 << 0 << false << true << true << QList<int>{on, 0, kOnline, on} << 2
        << QStringList{channelText(1), channelText(3), channelText(4)} << QList<int>{0, 2, 3} << 0x9ull << 0;
    // Channels 2 and 3 have no record and count as not connected. Entry 0 then holds channel 1,
    // which shows that entry index and channel number differ.
    QTest::newRow("ip recorder: states shorter than the channels")
        << 4 << 0 << false << true << true << QList<int>{0, on} << 0
        << QStringList{channelText(2)} << QList<int>{1} << 0x2ull << 0;
    QTest::newRow("ip recorder: nothing to choose selects nothing")
        << 2 << 0 << false << true << true << QList<int>{kOnline, kOnline} << 0
        << QStringList{channelText(1), channelText(2)} << QList<int>{0, 1} << 0x0ull << -1;
    // Both local channels are listed and choosable although their state codes are 0. Offline
    // channel 3 is left out, so the mask is 0x7.
    QTest::newRow("hybrid: local channels first, IP channels counted from 1")
        << 4 << 2 << true << true << true << QList<int>{0, 0, on, 0} << 1
        << QStringList{channelText(1), channelText(2), ipText(1)} << QList<int>{0, 1, 2} << 0x7ull << 1;
    QTest::newRow("hybrid: remembered channel gone offline gives the first choice")
        << 4 << 1 << true << true << true << QList<int>{0, kOnline, on, 0} << 3
        << QStringList{channelText(1), ipText(1), ipText(2)} << QList<int>{0, 1, 2} << 0x5ull << 0;
    // The mask has 64 bits, so a remembered channel of 70 has no bit in it and must be turned down
    // before any shift by that number.
    QTest::newRow("remembered channel past the mask gives the first choice")
        << 2 << 0 << false << true << false << QList<int>{} << 70
        << QStringList{channelText(1), channelText(2)} << QList<int>{0, 1} << 0x3ull << 0;
    // Channel 0 gets no entry but still sets its bit, so the mask is bits 0 and 3, 0x9. Remembered
    // channel 3 is the second entry, hence selected 1.
    QTest::newRow("hybrid without local entries: local channels count by ability")
        << 4 << 2 << true << false << true << QList<int>{kAble, 0, kOnline, on} << 3
        << QStringList{ipText(1), ipText(2)} << QList<int>{2, 3} << 0x9ull << 1;
    // The mask is 0x3, yet the list is empty: a nonzero mask alone does not mean that an entry can
    // be selected.
    QTest::newRow("hybrid without local entries: only local channels able selects nothing")
        << 3 << 2 << true << false << true << QList<int>{kAble, kAble, 0} << 0
        << QStringList{} << QList<int>{} << 0x3ull << -1;
    // A camera is its own only channel: chosen whatever its IP-channel status says.
    QTest::newRow("single-channel camera without status chooses its channel")
        << 1 << 0 << false << true << true << QList<int>{} << 0
        << QStringList{channelText(1)} << QList<int>{0} << 0x1ull << 0;
    QTest::newRow("single-channel camera reported offline chooses its channel")
        << 1 << 0 << false << true << true << QList<int>{0} << 0
        << QStringList{channelText(1)} << QList<int>{0} << 0x1ull << 0;
}

void TestChannelList::listAndChoice()
{
    QFETCH(int, channels);
    QFETCH(int, local);
    QFETCH(bool, mixed);
    QFETCH(bool, listLocal);
    QFETCH(bool, withStates);
    QFETCH(QList<int>, states);
    QFETCH(int, remembered);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, listed);
    QFETCH(qulonglong, choosable);
    QFETCH(int, selected);

    // The call receives only a pointer to these records, so they are kept in a local that outlives
    // it.
    const QVector<ZKChannelStatus> records = statesOf(states);
    QComboBox list;
    // The stale entry shows that a refill clears the list first. It is added ahead of the spy
    // because the first item of an empty combo box becomes current and emits currentIndexChanged.
    list.addItem(QStringLiteral("old"), 9);
    QSignalSpy changes(&list, &QComboBox::currentIndexChanged);
    // A null states pointer and an empty list are different inputs: null means that no states
    // apply, while an empty list means that no channel reported one.
    const ChannelParams::ChannelList out = ChannelParams::fillChannelList(
        &list,
        {.channels = channels,
         .local = local,
         .mixed = mixed,
         .listLocal = listLocal,
         .states = withStates ? &records : nullptr,
         .ability = kAbility},
        remembered);

    QStringList shownTexts;
    QList<int> shownChannels;
    for (int i = 0; i < list.count(); ++i) {
        shownTexts << list.itemText(i);
        // The item data holds the channel number, which is how an entry leads back to its channel
        // once some channels are left out.
        shownChannels << list.itemData(i).toInt();
    }
    QCOMPARE(shownTexts, texts);
    QCOMPARE(shownChannels, listed);
    QCOMPARE(qulonglong(out.choosable), choosable);
    QCOMPARE(out.selected, selected);
    QCOMPARE(list.currentIndex(), selected);
    // The page reacts to the operator's choices only, not to its own refill.
    QCOMPARE(changes.count(), 0);
}

void TestChannelList::ipChannelsNamedAlikeOnEveryList_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("local");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<bool>("ipNames");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("ip recorder") << 3 << 0 << false << true << QStringList{ipText(1), ipText(2), ipText(3)};
    QTest::newRow("camera") << 1 << 0 << false << true << QStringList{ipText(1)};
    // With mixed off, ipNames still has to name the channels past the local ones as IP channels,
    // giving the same texts as the mixed row below.
    QTest::newRow("hybrid listed by the plain rule") << 3 << 1 << false << true
                                                     << QStringList{channelText(1), ipText(1), ipText(2)};
    QTest::newRow("hybrid, mixed") << 3 << 1 << true << true << QStringList{channelText(1), ipText(1), ipText(2)};
    QTest::newRow("analog recorder") << 3 << 3 << false << false
                                     << QStringList{channelText(1), channelText(2), channelText(3)};
}

void TestChannelList::ipChannelsNamedAlikeOnEveryList()
{
    QFETCH(int, channels);
    QFETCH(int, local);
    QFETCH(bool, mixed);
    QFETCH(bool, ipNames);
    QFETCH(QStringList, texts);
    QComboBox list;
    // No states are passed, so each channel is listed and only the naming is under test. The mixed
    // row also relies on listLocal being on by default.
    ChannelParams::fillChannelList(&list, {.channels = channels, .local = local, .mixed = mixed, .ipNames = ipNames}, 0);
    QStringList shown;
    for (int i = 0; i < list.count(); ++i)
        shown << list.itemText(i);
    QCOMPARE(shown, texts);
}

QTEST_MAIN(TestChannelList)
#include "tst_channellist.moc"
