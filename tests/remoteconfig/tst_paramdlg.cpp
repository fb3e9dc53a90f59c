/*
 * Checks how a ParamDlg page reads the device it is bound to: kind and subtype, channel names and
 * lists, permission and password lock, and what it answers with no device at all. Most tests build
 * a RemoteDeviceBlock from a few counts and a type word, bind it with setDeviceInfo, hand over
 * channel states where the lists need them, and compare the page's answers. No device or session
 * is involved. The block and the states are held by the test itself, and the page is given only
 * their addresses.
 */
#include "remoteconfigtestsupport.h"

#include "device/session/zkdevicemessages.h"
#include "remoteconfig/paramdlg.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace {

// The smallest concrete page: the three overrides do nothing and return 0, so what the tests
// observe comes from ParamDlg itself.
class TestPage : public ParamDlg
{
public:
    using ParamDlg::ParamDlg;
    int readParam() override { return 0; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override { return 0; }
};

// The tests fill this by position, as in {8, 4, 0, type}, so the order of the fields must stay
// total, analog, divisor, type.
struct Device
{
    int total = 0;
    int analog = 0;
    int divisor = 0;
    // The kind sits from bit 40 up and the subtype from bit 16 up: 0x5A4B0400 shifted left by 32
    // gives kind 4.
    uint64_t type = 0;
};

// Writes only these four values of the record; a test that needs the model code, the permission
// word or the lock byte sets it on the returned block.
RemoteDeviceBlock makeBlock(const Device &d)
{
    RemoteDeviceBlock block;
    block.info.setTypeWord(d.type);
    // The counts are single bytes in the record, so 255 is the largest a row can use; 256 would
    // wrap to 0.
    block.info.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(d.total));
    block.info.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(d.analog));
    block.info.setByte(ParamDlg::kChannelDivisor, uint8_t(d.divisor));
    return block;
}

// One entry per channel from 0 to count - 1, online unless its zero-based number is listed in
// offline. A count below the device's total leaves the last channels without an entry.
QVector<ZKChannelStatus> statesOnline(int count, const QList<int> &offline)
{
    QVector<ZKChannelStatus> states(count);
    for (int i = 0; i < count; ++i)
        states[i].setState(offline.contains(i) ? 0 : ZKChannelStatus::kOnline);
    return states;
}

// Expected names count from 1 while channels count from 0, and the IP names start again at 1 after
// the local channels: with 4 local channels, channel 4 is ip(1).
QString ch(int n) { return uiText(1487) + QString::number(n); }
QString ip(int n) { return uiText(527) + QLatin1Char(' ') + uiText(1487) + QString::number(n); }

} // namespace

class TestParamDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void constructionLeavesPageUnbound();
    void bindingDerivesKindModelAndSubtype_data();
    void everyPageNamesAChannelAlike_data();
    void everyPageNamesAChannelAlike();
    void bindingDerivesKindModelAndSubtype();
    void channelListsFollowTheDevice_data();
    void channelListsFollowTheDevice();
    void unboundPageAnswersNo();
    void permissionAndPasswordLockComeFromTheRecord();
    void ipChannelTestUsesAnalogCount();
    void functionListOfCameraWithoutFunctionIsEmpty();
    void functionListOfAnalogRecorderReadsSessionBytes();
    void channelFunctionQueryWithoutHandleFails();
};

void TestParamDlg::constructionLeavesPageUnbound()
{
    TestPage page;
    QVERIFY(page.isHidden());
    QCOMPARE(page.deviceId, qint64(-1));
    QCOMPARE(page.sdCardPageShow, 1);
    QCOMPARE(page.copyTargetMask, quint64(0));
    QVERIFY(!page.handle && !page.device && !page.deviceBlock());
    QCOMPARE(page.infoLabel()->objectName(), QStringLiteral("info"));
    QCOMPARE(page.infoLabel()->size(), QSize(560, 50));
    QVERIFY(page.infoLabel()->wordWrap());
}

void TestParamDlg::bindingDerivesKindModelAndSubtype_data()
{
    QTest::addColumn<quint64>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("subtypeOption");

    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. The
    // option is 0 only for this code with subtype 3 or 4; subtype 2, or another code with subtype
    // 4, gives 1.
    const quint64 coded = quint64(0x5A4B0402u) << 32;
    QTest::newRow("subtyped code, subtype 4") << (coded | (4u << 16)) << 0x4 << 0;
    QTest::newRow("subtyped code, subtype 3") << (coded | (3u << 16)) << 0x4 << 0;
    QTest::newRow("subtyped code, subtype 2") << (coded | (2u << 16)) << 0x4 << 1;
    QTest::newRow("other code, subtype 4") << ((quint64(0x5A4B0301u) << 32) | (4u << 16)) << 0x3 << 1;
    QTest::newRow("kind 6 kept as read") << ((quint64(0x5A4B0600u) << 32)) << 0x6 << 1;
}

void TestParamDlg::everyPageNamesAChannelAlike_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("analog");
    QTest::addColumn<quint64>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    const quint64 camera = quint64(0x5A4B0400u) << 32;
    QTest::newRow("analog recorder, last channel") << 8 << 8 << quint64(0) << 7 << ch(8);
    QTest::newRow("hybrid, last local channel") << 8 << 4 << quint64(0) << 3 << ch(4);
    QTest::newRow("hybrid, first IP channel") << 8 << 4 << quint64(0) << 4 << ip(1);
    QTest::newRow("hybrid, second IP channel") << 8 << 4 << quint64(0) << 5 << ip(2);
    QTest::newRow("IP recorder, first channel") << 8 << 0 << (quint64(0x5A4B0300u) << 32) << 0 << ip(1);
    QTest::newRow("camera") << 1 << 0 << camera << 0 << ip(1);
}

void TestParamDlg::everyPageNamesAChannelAlike()
{
    QFETCH(int, total);
    QFETCH(int, analog);
    QFETCH(quint64, type);
    QFETCH(int, channel);
    QFETCH(QString, name);
    RemoteDeviceBlock block = makeBlock({total, analog, 0, type});
    TestPage page;
    page.setDeviceInfo(&block);
    QCOMPARE(page.deviceChannelName(channel), name);
    // The pages that know the local count themselves name it the same way.
    QCOMPARE(ParamDlg::channelName(channel, page.isIpChannel(channel) ? analog : channel + 1), name);
}

void TestParamDlg::bindingDerivesKindModelAndSubtype()
{
    QFETCH(quint64, type);
    QFETCH(int, kind);
    QFETCH(int, subtypeOption);
    RemoteDeviceBlock block = makeBlock({8, 8, 0, type});
    block.info.setByte(ZKDevInfoRecord::kModelCode, 50);
    TestPage page;
    page.setDeviceInfo(&block);
    QCOMPARE(page.deviceKind, kind);
    QCOMPARE(page.subtypeOption, subtypeOption);
    QCOMPARE(int(page.modelCode), 50);
}

void TestParamDlg::channelListsFollowTheDevice_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("divisor");
    QTest::addColumn<bool>("onlineOnly");
    QTest::addColumn<QList<int>>("offline");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("channels");

    // The divisor divides the channel count: 4 channels with divisor 2 leave channels 0 and 1.
    QTest::newRow("analog, divisor 2") << 4 << 4 << 2 << false << QList<int>() << QStringList{ch(1), ch(2)} << QList<int>{0, 1};
    QTest::newRow("analog, divisor 0 counts as 1") << 2 << 2 << 0 << false << QList<int>() << QStringList{ch(1), ch(2)} << QList<int>{0, 1};
    QTest::newRow("hybrid 4 + 4") << 8 << 4 << 0 << false << QList<int>{5}
        << QStringList{ch(1), ch(2), ch(3), ch(4), ip(1), ip(2), ip(3), ip(4)} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    // Channel 5 is the second IP channel. Dropping it leaves a gap, not a renumbering: ip(3) still
    // follows ip(1), and the item data goes from 4 to 6.
    QTest::newRow("hybrid, online IP only") << 8 << 4 << 0 << true << QList<int>{5}
        << QStringList{ch(1), ch(2), ch(3), ch(4), ip(1), ip(3), ip(4)} << QList<int>{0, 1, 2, 3, 4, 6, 7};
    QTest::newRow("IP recorder, online only") << 4 << 0 << 0 << true << QList<int>{0, 2}
        << QStringList{ip(2), ip(4)} << QList<int>{1, 3};
    QStringList many;
    QList<int> manyChannels;
    for (int i = 0; i < 64; ++i) {
        many << ip(i + 1);
        manyChannels << i;
    }
    QTest::newRow("255 IP channels held to 64") << 255 << 0 << 0 << false << QList<int>() << many << manyChannels;
}

void TestParamDlg::channelListsFollowTheDevice()
{
    QFETCH(int, total);
    QFETCH(int, analog);
    QFETCH(int, divisor);
    QFETCH(bool, onlineOnly);
    QFETCH(QList<int>, offline);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, channels);

    RemoteDeviceBlock block = makeBlock({total, analog, divisor, 0});
    const QVector<ZKChannelStatus> states = statesOnline(total, offline);
    TestPage page;
    page.setDeviceInfo(&block);
    page.channelStates = &states;
    QComboBox box;
    int signalsSeen = 0;
    // Adding the first item to an empty combo box normally makes it current and emits this signal;
    // filling must stay silent so that a page does not take it for the operator's choice.
    connect(&box, &QComboBox::currentIndexChanged, this, [&] { ++signalsSeen; });
    page.fillChannelComboBox(&box, onlineOnly);
    QCOMPARE(signalsSeen, 0);
    QStringList gotTexts;
    QList<int> gotChannels;
    for (int i = 0; i < box.count(); ++i) {
        gotTexts << box.itemText(i);
        gotChannels << box.itemData(i).toInt();
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotChannels, channels);
}

// Without a device the fills add nothing and each question is answered no, so a page can be asked
// before it is bound.
void TestParamDlg::unboundPageAnswersNo()
{
    TestPage page;
    QComboBox box;
    page.fillChannelComboBox(&box, false);
    page.fillFunctionChannelComboBox(&box, 0);
    QCOMPARE(box.count(), 0);
    QVERIFY(!page.isWriteAllowed());
    QVERIFY(!page.isPasswordEditLocked());
    QVERIFY(!page.isIpChannel(5));
}

void TestParamDlg::permissionAndPasswordLockComeFromTheRecord()
{
    RemoteDeviceBlock block = makeBlock({4, 4, 0, 0});
    TestPage page;
    page.setDeviceInfo(&block);
    QVERIFY(!page.isWriteAllowed());
    // Every bit but bit 0 is set and writing is still refused, so bit 0 alone decides. The block
    // is changed after binding, which shows that the page reads it at each call.
    block.info.setWord(ParamDlg::kPermissionWord, 0xFFFFFFFEu);
    QVERIFY(!page.isWriteAllowed());
    block.info.setWord(ParamDlg::kPermissionWord, 1);
    QVERIFY(page.isWriteAllowed());
    QVERIFY(!page.isPasswordEditLocked());
    block.info.setByte(ParamDlg::kPasswordLocked, 1);
    QVERIFY(page.isPasswordEditLocked());
}

void TestParamDlg::ipChannelTestUsesAnalogCount()
{
    RemoteDeviceBlock hybrid = makeBlock({8, 4, 0, 0});
    TestPage page;
    page.setDeviceInfo(&hybrid);
    QVERIFY(!page.isIpChannel(3));
    QVERIFY(page.isIpChannel(4));
    RemoteDeviceBlock analog = makeBlock({8, 8, 0, 0});
    // Binding again replaces the first block: with 8 analog channels instead of 4, channel 7 is
    // local.
    page.setDeviceInfo(&analog);
    QVERIFY(!page.isIpChannel(7));
}

void TestParamDlg::functionListOfCameraWithoutFunctionIsEmpty()
{
    RemoteDeviceBlock camera = makeBlock({1, 0, 0, quint64(0x5A4B0400u) << 32 | (quint64(4) << 40)});
    const QVector<ZKChannelStatus> states = statesOnline(1, {});
    TestPage page;
    page.setDeviceInfo(&camera);
    page.channelStates = &states;
    QCOMPARE(page.deviceKind, 4);
    QComboBox box;
    page.fillFunctionChannelComboBox(&box, 3); // no session bound: no function word to read
    QCOMPARE(box.count(), 0);
}

void TestParamDlg::functionListOfAnalogRecorderReadsSessionBytes()
{
    // The status source: channel masks come from the status entries; channels without an entry
    // do not qualify.
    RemoteDeviceBlock recorder = makeBlock({4, 4, 0, 0});
    // Three entries for four channels: 0 and 2 have bit 3, the function asked for, 1 lacks it, and
    // 3 has no entry. The list is therefore channels 0 and 2, and the extra bit 0 on channel 2
    // does not matter.
    QVector<ZKChannelStatus> states = statesOnline(3, {});
    states[0].setWord(ZKChannelStatus::kAbilityOffset, 1u << 3);
    states[2].setWord(ZKChannelStatus::kAbilityOffset, (1u << 3) | 1u);
    TestPage page;
    page.setDeviceInfo(&recorder);
    page.channelStates = &states;
    QComboBox box;
    page.fillFunctionChannelComboBox(&box, 3);
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.itemText(0), ch(1));
    QCOMPARE(box.itemData(1).toInt(), 2);
}

void TestParamDlg::channelFunctionQueryWithoutHandleFails()
{
    TestPage page;
    // Stale content is put in first to show that a failed query also empties the list, so old
    // answers cannot pass for current ones.
    page.channelFunctions.append(QByteArray(288, 'x'));
    QVERIFY(!page.queryChannelFunctionInfo());
    QVERIFY(page.channelFunctions.isEmpty());
}

QTEST_MAIN(TestParamDlg)
#include "tst_paramdlg.moc"
