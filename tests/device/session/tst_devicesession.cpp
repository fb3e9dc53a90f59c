// The device session without a device: connection codes, channel-count correction, device
// messages, analytics rules, virtual channels and copying.
#include "sessiontestsupport.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/widget_popup.h"
#include "db/zkvirtualchannel.h"
#include "device/session/zkdevice.h"
#include "device/session/zkloginstore.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include "testwait.h"

namespace {

void putU32(QByteArray &b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char(v >> (8 * i));
}

QByteArray remoteStatus(const QList<QPair<int, int>> &stateAndLoss)
{
    QByteArray data(stateAndLoss.size() * 64, '\0');
    for (int i = 0; i < stateAndLoss.size(); ++i) {
        putU32(data, i * 64, 64);
        data[i * 64 + 8 + 28] = char(stateAndLoss[i].first);
        data[i * 64 + 8 + 33] = char(stateAndLoss[i].second);
    }
    return data;
}

// A device-information record of an NVR (kind 3, IP channels).
void makeNvr(ZKDevice &d, int channels)
{
    d.devInfo.setTypeWord(quint64(3) << 40);
    d.devInfo.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(channels));
    d.kind = 3;
    d.ChannelNum = unsigned(channels);
}

} // namespace

class TestDeviceSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectionCodes_data();
    void connectionCodes();
    void wrongUserWhilePasswordChangeOnlyClearsTheFlag();
    void longNameIsCutShortAndTheReasonKeptWhole_data();
    void longNameIsCutShortAndTheReasonKeptWhole();
    void connectFailureToastsEveryTime();
    void loggedInWithoutDeviceInformationLogsOut();

    void channelCountIsCorrected_data();
    void channelCountIsCorrected();

    void remoteStatusAnnouncesLoginAndOnlineMask();
    void remoteStatusOfADeviceWithoutIpChannelsDoesNotAnnounceLogin();
    void channelStateBeyondTheChannelCountIsIgnored();
    void statusReportOfAKind4DeviceKeepsItsFunctionWord();

    void perimeterRulesMakeAndDropHolders();
    void rulesOfAChannelAtTheCountAreRefused();
    void shortRuleMessageLeavesMissingChannelsAlone();

    void addVirtualChannels_data();
    void addVirtualChannels();
    void virtualChannelsAreStoredInOrder();

    void deviceMessagesReachTheDistributor_data();
    void deviceMessagesReachTheDistributor();
    void ftpUpgradeProgressIsToldOncePerStep();
    void playEventsReachTheDistributor();
    void renameReachesTableAndTree();
    void copyKeepsAlarmSoundsAndResetsUpgradeState();
    void alarmSoundBitsAreBounded();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<RecordingHooks> m_hooks;
};

void TestDeviceSession::initTestCase()
{
    loadEnglishTexts();
    QVERIFY(!uiText(439).isEmpty());
}

void TestDeviceSession::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_hooks = std::make_unique<RecordingHooks>();
    for (int flag = AppConfig::kFirstFlag; flag <= AppConfig::kLastFlag; ++flag)
        AppConfig::instance()->setFlag(flag, false);
}

void TestDeviceSession::cleanup()
{
    m_hooks.reset();
    m_db.reset();
}

void TestDeviceSession::connectionCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("flag17");
    QTest::addColumn<int>("byte228");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("pendingAfter");
    QTest::addColumn<int>("statusUpdates");

    const QString name = QStringLiteral("Gate");
    QTest::newRow("103 while pending") << 103 << 1 << 0 << 0 << name + uiText(439) << 2 << 0 << 1;
    QTest::newRow("103 after the toast") << 103 << 0 << 0 << 0 << QString() << 2 << 0 << 1;
    QTest::newRow("104 while pending") << 104 << 1 << 0 << 0 << name + uiText(440) << 2 << 0 << 1;
    QTest::newRow("104 after the toast") << 104 << 0 << 0 << 0 << QString() << 2 << 0 << 1;
    QTest::newRow("105 lost") << 105 << 1 << 0 << 0 << QString() << 2 << 1 << 1;
    QTest::newRow("108 without flag 17") << 108 << 0 << 0 << 0 << name + uiText(442) << 1 << 0 << 1;
    QTest::newRow("108 with flag 17") << 108 << 0 << 1 << 0 << QString() << 1 << 0 << 0;
    QTest::newRow("108 with flag 17, device asks") << 108 << 0 << 1 << 0x20 << name + uiText(442) << 1 << 0 << 1;
    QTest::newRow("109") << 109 << 0 << 0 << 0 << name + uiText(443) << 1 << 0 << 1;
    QTest::newRow("110") << 110 << 0 << 0 << 0 << name + QStringLiteral("User Does Not Exist!") << 1 << 0 << 1;
    QTest::newRow("122") << 122 << 0 << 0 << 0 << QStringLiteral("P2P Relay Model Login Success !") << 1 << 0 << 1;
    QTest::newRow("other") << 7 << 1 << 0 << 0 << QString() << 1 << 1 << 1;
}

void TestDeviceSession::connectionCodes()
{
    QFETCH(int, code);
    QFETCH(int, pending);
    QFETCH(int, flag17);
    QFETCH(int, byte228);
    QFETCH(QString, toast);
    QFETCH(int, status);
    QFETCH(int, pendingAfter);
    QFETCH(int, statusUpdates);

    AppConfig::instance()->setFlag(17, flag17);
    ZKDevice d;
    d.Name = QStringLiteral("Gate");
    d.loginPending = uint8_t(pending);
    d.devInfo.setByte(ZKDevInfoRecord::kMessageFlags228, uint8_t(byte228));
    d.handleConnectionCode(code);
    QCOMPARE(m_hooks->toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
    QCOMPARE(d.status(), status);
    QCOMPARE(int(d.loginPending), pendingAfter);
    QCOMPARE(m_hooks->count(QStringLiteral("updateDeviceStatus")), statusUpdates);
    if (code == 108)
        QCOMPARE(d.lastMessage, uiText(442));
}

void TestDeviceSession::longNameIsCutShortAndTheReasonKeptWhole_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    const QString spaced = QStringLiteral("Warehouse north loading bay camera controller number seven of twelve");
    const QString unbroken = QStringLiteral("WarehouseNorthLoadingBayCameraControllerNumberSevenOfTwelve");
    QTest::newRow("wrong password, spaced name") << 103 << spaced << uiText(439);
    QTest::newRow("wrong password, unbroken name") << 103 << unbroken << uiText(439);
    QTest::newRow("wrong user") << 104 << unbroken << uiText(440);
    QTest::newRow("cannot connect") << 106 << spaced << uiText(441);
    QTest::newRow("network") << 108 << unbroken << uiText(442);
    QTest::newRow("locked out") << 109 << spaced << uiText(443);
    QTest::newRow("no such user") << 110 << unbroken << QStringLiteral("User Does Not Exist!");
}

void TestDeviceSession::longNameIsCutShortAndTheReasonKeptWhole()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    ZKDevice::setReconnectInterval(60000);
    ZKDevice d;
    d.Name = name;
    d.loginPending = 1;
    d.setStatus(ZKDevice::Offline);
    d.handleConnectionCode(code);
    QCOMPARE(m_hooks->toasts.size(), 1);
    const QString toast = m_hooks->toasts.first();
    QVERIFY2(toast.endsWith(reason), qPrintable(toast));
    const QString shownName = toast.chopped(reason.size());
    QVERIFY2(shownName.size() <= ZKDevice::kToastNameLength, qPrintable(shownName));
    QVERIFY(shownName.endsWith(QChar(0x2026)));
    QVERIFY(name.startsWith(shownName.chopped(1)));

    // The toast's box holds every word of it.
    auto *popup = new Widget_Popup(Model_MsgHelper::kDefaultMilliseconds);
    QVERIFY(popup->setContent(toast, Model_MsgHelper::Text));
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup, kEventWaitMs));
    QLabel *label = nullptr;
    for (QLabel *l : popup->findChildren<QLabel *>())
        if (l->text() == toast)
            label = l;
    QVERIFY(label);
    const QRect needed = label->fontMetrics().boundingRect(QRect(QPoint(), QSize(label->contentsRect().width(), 100000)),
                                                           Qt::TextWordWrap, toast);
    QVERIFY2(needed.width() <= label->contentsRect().width(), qPrintable(toast));
    QVERIFY2(needed.height() <= label->contentsRect().height(), qPrintable(toast));
    popup->closeResponse();
}

void TestDeviceSession::wrongUserWhilePasswordChangeOnlyClearsTheFlag()
{
    ZKDevice d;
    d.loginPending = 1;
    d.needsPasswordChange = 1;
    d.setStatus(ZKDevice::Offline);
    d.handleConnectionCode(104);
    QCOMPARE(d.needsPasswordChange, 0);
    QCOMPARE(d.status(), int(ZKDevice::Offline));
    QVERIFY(m_hooks->toasts.isEmpty());
    QCOMPARE(int(d.loginPending), 1);
    QCOMPARE(m_hooks->count(QStringLiteral("updateDeviceStatus")), 1);
}

void TestDeviceSession::connectFailureToastsEveryTime()
{
    ZKDevice::setReconnectInterval(60000);
    ZKDevice d;
    d.Name = QStringLiteral("Yard");
    d.setStatus(ZKDevice::Offline);
    d.handleConnectionCode(106);
    d.handleConnectionCode(106);
    QCOMPARE(m_hooks->toasts, (QStringList{d.Name + uiText(441), d.Name + uiText(441)}));
    QCOMPARE(d.status(), int(ZKDevice::Offline));
    QVERIFY(!d.session());
    QCOMPARE(d.lastMessage, uiText(441));
    ZKDevice::setReconnectInterval(ZKDevice::kDefaultReconnectMs);
}

// Without its information the login is dropped, and the session tries again later.
void TestDeviceSession::loggedInWithoutDeviceInformationLogsOut()
{
    ZKDevice::setReconnectInterval(60000);
    ZKDevice d;
    d.setStatus(ZKDevice::Offline);
    QSignalSpy logins(&d, &ZKDevice::loginSuccessful);
    d.handleConnectionCode(101);
    QCOMPARE(d.status(), int(ZKDevice::Offline));
    QVERIFY(!d.session());
    QVERIFY(!logins.contains(QVariantList{true}));
    QCOMPARE(m_hooks->count(QStringLiteral("closeDeviceChannels")), 1);
    const QList<QTimer *> timers = d.findChildren<QTimer *>();
    QVERIFY(std::any_of(timers.cbegin(), timers.cend(),
                        [](const QTimer *t) { return t->isActive() && t->interval() == 60000; }));
    ZKDevice::setReconnectInterval(ZKDevice::kDefaultReconnectMs);
}

void TestDeviceSession::channelCountIsCorrected_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("reported");
    QTest::addColumn<bool>("zeroChannel");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("signals_");
    QTest::newRow("zero channel, 16 reported") << 16 << 16 << true << 17 << QList<int>{-2};
    QTest::newRow("fewer channels") << 16 << 8 << false << 8 << QList<int>{8};
    QTest::newRow("more channels") << 4 << 8 << false << 8 << QList<int>{-2};
    QTest::newRow("unchanged") << 8 << 8 << false << 8 << QList<int>{};
    QTest::newRow("nothing reported") << 8 << 0 << false << 8 << QList<int>{};
    QTest::newRow("255 and a zero channel") << 16 << 255 << true << 256 << QList<int>{-2};
}

void TestDeviceSession::channelCountIsCorrected()
{
    QFETCH(int, stored);
    QFETCH(int, reported);
    QFETCH(bool, zeroChannel);
    QFETCH(int, channels);
    QFETCH(QList<int>, signals_);

    ZKDevice d;
    d.Name = QStringLiteral("Hall");
    d.Address = QStringLiteral("10.0.0.9");
    d.Port = 6000;
    d.ChannelNum = unsigned(stored);
    {
        ZKDeviceTable table;
        QCOMPARE(table.addDevice(&d), 0);
    }
    d.devInfo.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(reported));
    d.devInfo.setByte(ZKDevInfoRecord::kChannelFlags247, zeroChannel ? 0x02 : 0);
    QSignalSpy spy(&d, &ZKDevice::updataChannelNum);
    d.initAfterLogin();
    QCOMPARE(int(d.ChannelNum), channels);
    QList<int> seen;
    for (const auto &args : spy)
        seen << args.at(0).toInt();
    QCOMPARE(seen, signals_);
    QCOMPARE(d.recordReports.size(), qsizetype(channels * 32));
    // Stored with the other login results once the burst of them is handled.
    QTRY_COMPARE_WITH_TIMEOUT(ZKLoginStore::pendingCount(), 0, kEventWaitMs);
    ZKDeviceTable table;
    const QList<ZKDevice *> rows = table.loadDevices();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first()->ChannelNum), channels);
    qDeleteAll(rows);
}

void TestDeviceSession::remoteStatusAnnouncesLoginAndOnlineMask()
{
    ZKDevice d;
    makeNvr(d, 4);
    QSignalSpy logins(&d, &ZKDevice::loginSuccessful);
    QSignalSpy losses(&d, &ZKDevice::devVideolossState);
    d.handleDeviceMessage(611, remoteStatus({{2, 1}, {0, 0}, {2, 0}, {1, 0}}));
    QCOMPARE(logins.count(), 1);
    QCOMPARE(logins.first().at(0).toBool(), true);
    QCOMPARE(losses.count(), 1);
    QCOMPARE(losses.first().at(0).toInt(), 0);
    QCOMPARE(m_hooks->onlineMasks.size(), 1);
    QCOMPARE(m_hooks->onlineMasks.first()[0], 0x5u);
    QCOMPARE(d.channelStatusState(2), 2);
    QCOMPARE(d.channelStatusState(4), -1);
    QVERIFY(d.hasPerChannelStatus());

    // A message with an impossible item size changes nothing and crashes nothing.
    QByteArray bad = remoteStatus({{0, 0}});
    putU32(bad, 0, 0);
    d.handleDeviceMessage(611, bad);
    QCOMPARE(m_hooks->onlineMasks.size(), 1);
    QCOMPARE(d.channelStatusState(0), 2);
}

void TestDeviceSession::remoteStatusOfADeviceWithoutIpChannelsDoesNotAnnounceLogin()
{
    ZKDevice d;
    d.ChannelNum = 4;
    d.devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 4);
    d.devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 4);
    QSignalSpy logins(&d, &ZKDevice::loginSuccessful);
    d.handleDeviceMessage(611, remoteStatus({{2, 0}}));
    QCOMPARE(logins.count(), 0);
    QCOMPARE(m_hooks->onlineMasks.size(), 1);
}

void TestDeviceSession::channelStateBeyondTheChannelCountIsIgnored()
{
    ZKDevice d;
    makeNvr(d, 2);
    d.handleDeviceMessage(611, remoteStatus({{0, 0}, {0, 0}}));
    QByteArray state(32, '\0');
    putU32(state, 0, 1);
    state[4] = 2;
    d.handleDeviceMessage(190, state);
    QCOMPARE(d.channelStatusState(1), 2);
    QCOMPARE(m_hooks->count(QStringLiteral("updateChannelState 1 2")), 1);
    putU32(state, 0, 2);
    d.handleDeviceMessage(190, state);
    putU32(state, 0, 0xFFFFFFFF);
    d.handleDeviceMessage(190, state);
    d.handleDeviceMessage(190, QByteArray(3, '\x01'));
    QCOMPARE(m_hooks->calls.filter(QStringLiteral("updateChannelState")).size(), 1);
}

void TestDeviceSession::statusReportOfAKind4DeviceKeepsItsFunctionWord()
{
    ZKDevice d;
    d.kind = 4;
    d.devInfo.setWord(ZKDevInfoRecord::kFeatureWord416, (1u << 20) | (1u << 3));
    QByteArray report(896, '\0');
    putU32(report, 340, 0xBEEF);
    putU32(report, 768, 0x1234);
    d.handleDeviceMessage(610, report);
    QCOMPARE(d.kind4Functions, 0xBEEF);
    QCOMPARE(d.channelFunctions[0], 0u);
    QCOMPARE(m_hooks->count(QStringLiteral("updateLiveCellIcons")), 0);

    d.kind = 3;
    d.handleDeviceMessage(614, report + QByteArray(5000, '\x7F'));
    QCOMPARE(d.channelFunctions[0], 0x1234u);
    QCOMPARE(d.channelFunctions[31], 0u);
    QCOMPARE(m_hooks->count(QStringLiteral("updateLiveCellIcons")), 1);
}

void TestDeviceSession::perimeterRulesMakeAndDropHolders()
{
    ZKDevice d;
    d.ChannelNum = 2;
    QByteArray msg(2 * 264, '\0');
    msg[0] = 1;
    msg[1] = 1; // rule 0 valid, a one-way line
    putU32(msg, 8, 0);
    putU32(msg, 12, 80); // x2 = 80, y2 = 0
    d.handleDeviceMessage(205, msg);
    QCOMPARE(m_hooks->count(QStringLiteral("notifyInAnalysis 566")), 1);
    QVector<ZKLineRule> lines;
    QVector<ZKAreaRule> areas;
    QVERIFY(d.peaRules(0, lines, areas));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].ax, int16_t(40));
    QCOMPARE(lines[0].ay, int16_t(-10));
    QVERIFY(!d.peaRules(1, lines, areas));

    // Channel 1 gets object rules; then a message without perimeter rules keeps its holder only.
    QByteArray osc(2 * 272, '\0');
    osc[272] = 1;
    osc[273] = 1;
    osc[272 + 8] = 1;
    d.handleDeviceMessage(206, osc);
    QVERIFY(d.hasAnalyticsHolder(1));
    d.handleDeviceMessage(205, QByteArray(2 * 264, '\0'));
    QVERIFY(!d.hasAnalyticsHolder(0));
    QVERIFY(d.hasAnalyticsHolder(1));
    QVERIFY(d.peaRules(1, lines, areas));
    QVERIFY(lines.isEmpty());
    d.clearAnalytics();
    QVERIFY(!d.hasAnalyticsHolder(1));
}

void TestDeviceSession::rulesOfAChannelAtTheCountAreRefused()
{
    ZKDevice d;
    d.ChannelNum = 2;
    QVector<ZKLineRule> lines{ZKLineRule{}};
    QVector<ZKAreaRule> areas;
    QVERIFY(!d.peaRules(2, lines, areas));
    QCOMPARE(lines.size(), 1); // untouched
    QVector<ZKObjectRegion> regions;
    QVERIFY(!d.oscRules(-1, regions));
}

void TestDeviceSession::shortRuleMessageLeavesMissingChannelsAlone()
{
    ZKDevice d;
    d.ChannelNum = 64;
    QByteArray one(264 + 100, '\0');
    one[0] = 1;
    one[1] = 1;
    d.handleDeviceMessage(205, one);
    QVERIFY(d.hasAnalyticsHolder(0));
    QVERIFY(!d.hasAnalyticsHolder(1));
    d.handleDeviceMessage(205, QByteArray(10, '\x01'));
    QVERIFY(d.hasAnalyticsHolder(0));
}

void TestDeviceSession::addVirtualChannels_data()
{
    QTest::addColumn<int>("present");    // channels already in the virtual device (from another device)
    QTest::addColumn<QList<int>>("taken"); // channels of the real device already in the list
    QTest::addColumn<int>("realChannels");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("added");
    QTest::newRow("all free channels") << 0 << QList<int>{2, 5} << 8 << -1 << 6 << QList<int>{0, 1, 3, 4, 6, 7};
    QTest::newRow("one channel") << 0 << QList<int>{} << 8 << 3 << 1 << QList<int>{3};
    QTest::newRow("the same channel twice") << 0 << QList<int>{3} << 8 << 3 << -4 << QList<int>{};
    QTest::newRow("full") << 64 << QList<int>{} << 8 << -1 << -2 << QList<int>{};
    QTest::newRow("every channel taken") << 0 << QList<int>{0, 1} << 2 << -1 << -3 << QList<int>{};
    QTest::newRow("fills up to 64") << 60 << QList<int>{} << 8 << -1 << 4 << QList<int>{0, 1, 2, 3};
    QTest::newRow("channel beyond the device") << 0 << QList<int>{} << 8 << 8 << -1 << QList<int>{};
}

void TestDeviceSession::addVirtualChannels()
{
    QFETCH(int, present);
    QFETCH(QList<int>, taken);
    QFETCH(int, realChannels);
    QFETCH(int, channel);
    QFETCH(int, result);
    QFETCH(QList<int>, added);

    ZKDevice other, real, virt;
    other.ID = 7;
    other.ChannelNum = 64;
    real.ID = 8;
    real.ChannelNum = unsigned(realChannels);
    virt.ID = 9;
    virt.IsVirtualDevice = true;
    quint64 mask = 0;
    for (int i = 0; i < present; ++i)
        QCOMPARE(virt.addVirtualChannels(&other, i, mask), 1);
    for (int no : taken)
        QCOMPARE(virt.addVirtualChannels(&real, no, mask), 1);
    const int before = virt.getVirtualChannels().size();
    mask = 0;
    QCOMPARE(virt.addVirtualChannels(&real, channel, mask), result);
    QList<int> seen;
    quint64 expectedMask = 0;
    const QList<ZKVirtualChannel *> list = virt.getVirtualChannels();
    for (int i = before; i < list.size(); ++i) {
        seen << list[i]->ChannelNo;
        QCOMPARE(list[i]->RealDeviceID, qint64(8));
        QCOMPARE(list[i]->VirtualDeviceID, qint64(9));
        expectedMask |= quint64(1) << list[i]->ChannelNo;
    }
    QCOMPARE(seen, added);
    QCOMPARE(mask, expectedMask);
    QCOMPARE(int(virt.ChannelNum), list.size());
    QVERIFY(virt.addVirtualChannels(nullptr, 0, mask) == -1);
}

void TestDeviceSession::virtualChannelsAreStoredInOrder()
{
    ZKDevice real;
    real.Name = QStringLiteral("Dock");
    real.Address = QStringLiteral("10.1.1.1");
    real.Port = 6000;
    real.ChannelNum = 8;
    ZKDevice stored;
    stored.Name = QStringLiteral("Tour");
    stored.IsVirtualDevice = true;
    {
        ZKDeviceTable table;
        QCOMPARE(table.addDevice(&real), 0);
        QCOMPARE(table.addDevice(&stored), 0);
    }
    m_hooks->devices.insert(real.ID, &real);

    // The editor works on a copy: two channels added, then stored.
    ZKDevice edited;
    edited = stored;
    quint64 mask = 0;
    QCOMPARE(edited.addVirtualChannels(&real, 5, mask), 1);
    QCOMPARE(edited.addVirtualChannels(&real, 1, mask), 1);
    QVERIFY(stored.saveVirtualChannels(&edited));
    QVERIFY(edited.getVirtualChannels().isEmpty());
    QCOMPARE(stored.getVirtualChannels().size(), 2);
    QCOMPARE(int(stored.ChannelNum), 2);

    ZKDevice reloaded;
    reloaded.ID = stored.ID;
    reloaded.IsVirtualDevice = true;
    reloaded.loadVirtualChannels();
    const QList<ZKVirtualChannel *> list = reloaded.getVirtualChannels();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0]->ChannelNo, 5);
    QCOMPARE(list[1]->ChannelNo, 1);
    QCOMPARE(list[1]->RowNo, 1);
    QCOMPARE(list[0]->realDevice, &real);
    QCOMPARE(list[0]->displayText(), QStringLiteral("%1(Dock_6)").arg(uiText(1489)));
    QCOMPARE(reloaded.virtualChannelById(list[1]->ID), list[1]);
    QVERIFY(!reloaded.virtualChannelById(-5));
}

void TestDeviceSession::deviceMessagesReachTheDistributor_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("video loss") << 189 << 8 << QStringList{QStringLiteral("handleChannelAlarm")};
    QTest::newRow("motion") << 191 << 8 << QStringList{QStringLiteral("handleChannelAlarm")};
    QTest::newRow("alarm input") << 192 << 8 << QStringList{QStringLiteral("handleChannelAlarm")};
    QTest::newRow("disk") << 213 << 44 << QStringList{QStringLiteral("cacheHddAlarm 44")};
    QTest::newRow("record report") << 616 << 4000 << QStringList{QStringLiteral("countLastRecordReport")};
    QTest::newRow("unknown") << 999 << 8 << QStringList{};
}

void TestDeviceSession::deviceMessagesReachTheDistributor()
{
    QFETCH(int, code);
    QFETCH(int, length);
    QFETCH(QStringList, expected);
    ZKDevice d;
    d.ChannelNum = 4;
    d.recordReports = QByteArray(4 * 32, '\0');
    d.handleDeviceMessage(code, QByteArray(length, '\x01'));
    QCOMPARE(m_hooks->calls, expected);
    QCOMPARE(d.recordReports.size(), qsizetype(4 * 32));
}

void TestDeviceSession::ftpUpgradeProgressIsToldOncePerStep()
{
    ZKDevice d;
    d.handleDeviceMessage(203, QByteArray("\x05\x01", 2));
    QVERIFY(m_hooks->calls.isEmpty()); // the device offers no FTP upgrade
    d.capFtpUpgrade = 1;
    d.handleDeviceMessage(203, QByteArray("\x05\x01", 2));
    d.handleDeviceMessage(203, QByteArray("\x01\x01", 2)); // progress equal to the kept state
    d.handleDeviceMessage(203, QByteArray("\x64\x02\0\0", 4));
    d.handleDeviceMessage(203, QByteArray("\x64\x07", 2));
    d.handleDeviceMessage(203, QByteArray("\x64", 1));
    QCOMPARE(m_hooks->calls, (QStringList{QStringLiteral("updateFtpUpgrade 1 5 false"),
                                          QStringLiteral("updateFtpUpgrade 2 100 false")}));
    QCOMPARE(d.ftpUpgradeState, 1);

    // The status report offers or starts the upgrade by its byte 332.
    m_hooks->calls.clear();
    QByteArray report(896, '\0');
    report[332] = 1;
    d.handleDeviceMessage(610, report);
    report[332] = 5;
    d.handleDeviceMessage(610, report);
    QCOMPARE(m_hooks->calls.filter(QStringLiteral("FtpUpgrade")),
             (QStringList{QStringLiteral("offerFtpUpgrade"), QStringLiteral("startFtpUpgrade")}));
    QCOMPARE(d.ftpUpgradeState, -1);
}

void TestDeviceSession::playEventsReachTheDistributor()
{
    ZKDevice d;
    d.handlePlayEvent(306);
    d.handlePlayEvent(307);
    d.handlePlayEvent(303);
    QCOMPARE(m_hooks->calls, (QStringList{QStringLiteral("onLiveStreamStopped"), QStringLiteral("onPlaybackStopped")}));
}

void TestDeviceSession::renameReachesTableAndTree()
{
    ZKDevice d;
    d.Name = QStringLiteral("Old");
    d.Address = QStringLiteral("10.0.0.8");
    d.Port = 6000;
    {
        ZKDeviceTable table;
        QCOMPARE(table.addDevice(&d), 0);
    }
    d.pendingName = QStringLiteral("New");
    QVERIFY(d.applyDeviceName());
    QCOMPARE(d.Name, QStringLiteral("New"));
    QCOMPARE(m_hooks->calls, QStringList{QStringLiteral("renameDeviceInGroups New")});
    {
        ZKDeviceTable table;
        QVERIFY(table.deleteDevice(&d));
    }
    d.pendingName = QStringLiteral("Newer");
    QVERIFY(!d.applyDeviceName());
    QCOMPARE(d.Name, QStringLiteral("New"));
    QCOMPARE(m_hooks->calls.size(), 1);
}

void TestDeviceSession::copyKeepsAlarmSoundsAndResetsUpgradeState()
{
    ZKDevice source;
    source.Name = QStringLiteral("A");
    source.Password = QStringLiteral("secret1");
    source.ftpUpgradeState = 1;
    source.setAlarmSoundBits(3, 4);
    ZKDevice target;
    target.setAlarmSoundBits(3, 1);
    target.ftpUpgradeState = 2;
    target = source;
    QCOMPARE(target.Name, QStringLiteral("A"));
    QCOMPARE(target.Password, QStringLiteral("secret1"));
    QCOMPARE(target.ftpUpgradeState, -1);
    QCOMPARE(target.alarmSoundBits(3), 1u);
    ZKDevice copy(source);
    QCOMPARE(copy.Name, QStringLiteral("A"));
    QCOMPARE(copy.alarmSoundBits(3), 0u);
}

void TestDeviceSession::alarmSoundBitsAreBounded()
{
    ZKDevice d;
    d.setAlarmSoundBits(200, 7); // the zero channel's number
    QCOMPARE(d.alarmSoundBits(200), 7u);
    d.setAlarmSoundBits(256, 7);
    d.setAlarmSoundBits(-1, 7);
    QCOMPARE(d.alarmSoundBits(256), 0u);
    QCOMPARE(d.alarmSoundBits(-1), 0u);
}

QTEST_MAIN(TestDeviceSession)
#include "tst_devicesession.moc"
