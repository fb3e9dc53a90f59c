// Opening channels into the live grid: the pane a channel goes to, opening many channels within
// the pane limit, the combined failure toast, the relay time limit, rights at the moment of a
// reopen, remembered channels, drops from the channel tree (only from this process), pane swaps
// with the tree's order, the forced password change, replaying a saved page, and a device's
// channels opening against the emulator.
#include "livetestsupport.h"
#include "net/zknet.h"
#include "testwait.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkdevicetable.h"
#include "db/zkgroup.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/sessiontestsupport.h"
#include "emulator.h"
#include "liveview/liveforcedpassword.h"
#include "liveview/mainview_actions.h"
#include "liveview/mainviewstatus.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videocontrolbarmanager.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_dialogbase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDataStream>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The index is used unchecked, so the layout must exist. The cases use index 1, which has 4 panes,
// and index 2 where they only need another layout's pane count.
ZKVideoScreenLayout &layoutAt(int index)
{
    return *ZKVideoScreenLayoutManager::instance()->layout(index);
}

// The device lets its user see every channel live (as a device reports at login).
void allowLive(ZKDevice *device, bool on = true)
{
    // The right is kept twice: mask holds channels 0 to 31, and words holds 8 words of 32 bits,
    // enough for 256 channels. Both are filled here so that a channel number on either side of 32
    // gives the same answer.
    ZKChannelPermission &p = device->channelPermissions[ZKGroupDevice::LiveRight];
    p.reported = true;
    p.mask = on ? 0xFFFFFFFFu : 0;
    p.words = QVector<uint32_t>(8, on ? 0xFFFFFFFFu : 0);
}

// Takes one channel's bit out of what allowLive() filled in. Call allowLive() first: it sets the
// reported mark, and it gives words its 8 entries, without which the index for a channel from 32
// up would be out of range.
void denyLive(ZKDevice *device, int channel)
{
    // Channel 3 clears bit 3 of mask; channel 40 would clear bit 8 of words[1]. Below 32 only mask
    // changes and words[0] keeps its bit, so the cases rely on mask being what counts for those
    // channels.
    ZKChannelPermission &p = device->channelPermissions[ZKGroupDevice::LiveRight];
    if (channel < 32)
        p.mask &= ~(1u << channel);
    else
        p.words[channel / 32] &= ~(1u << (channel % 32));
}

// Makes a new user of the given type the current one. The super user gets ID 1 and other types
// share ID 77, so a change from super user to operator also changes the user's identity, which the
// reopening case depends on.
void loginAs(int type)
{
    auto *user = new ZKUser;
    user->ID = type == ZKUser::SuperUser ? 1 : 77;
    user->Name = QStringLiteral("user%1").arg(type);
    user->Type = qint8(type);
    storeTestUserRow(user->ID, user->Name);
    Model_ServiceLocator::setCurUser(user);
}

// One entry for each pane in pane order, with nullptr for an empty pane. Comparing the whole list
// therefore checks positions, gaps and the number of panes at once.
QList<ZKGroupChannel *> shown(const ZKVideoScreen &grid)
{
    QList<ZKGroupChannel *> out;
    for (PreviewVideoFrame *pane : grid.panes())
        out << pane->channel();
    return out;
}

// A grid that takes drags as if they started in this process's channel tree.
class LocalDropGrid : public ZKVideoScreen
{
public:
    // What dropSource() answers. Events built by a test carry no source widget, so a non-null
    // value here stands for a drag begun in this process, and nullptr for one from outside.
    QObject *source = nullptr;

    // Shown with 4 panes at the size given; fromHere: its drops come from this process's tree.
    bool showForDrops(QSize size, bool fromHere = true)
    {
        resize(size);
        setLayout(layoutAt(1));
        show();
        source = fromHere ? this : nullptr;
        // The callers aim drops at the centre of a pane's geometry, so the grid has to be on
        // screen and laid out before they go on.
        return QTest::qWaitForWindowExposed(this, kEventWaitMs);
    }

    // The data dragged in and dropped at the point; whether the drop was taken.
    bool drop(QMimeData *data, QPoint at)
    {
        // A real drag enters before it drops, so both events are sent in that order. Whether the
        // enter was accepted is not looked at; only the drop's answer is returned.
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &enter);
        QDropEvent dropped(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &dropped);
        return dropped.isAccepted();
    }

protected:
    QObject *dropSource(const QDropEvent *) const override { return source; }
};

// Builds the tree's drag data by hand so that a case can choose the process number. The field
// widths and order are part of the format: a 64-bit process, a 32-bit kind and a 64-bit id, 20
// bytes in all. Writing kind as another integer type would shift the id.
QByteArray treePayload(qint64 process, int kind, qint64 id)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << process << qint32(kind) << id;
    return bytes;
}

// A fresh database with one group "Hall" holding the given devices; channels online, every
// device online and letting its user see live.
struct TreeFixture
{
    // Declared first, so it is opened before the model is created in the constructor and closed
    // after the model and the devices are gone.
    TestDatabase db;
    std::unique_ptr<ZKGroupsModel> model;
    QList<ZKDevice *> devices;

    TreeFixture() { model = std::make_unique<ZKGroupsModel>(); }
    ~TreeFixture()
    {
        // The model's entries point at the devices, so the model goes first and the devices are
        // deleted after it.
        model.reset();
        qDeleteAll(devices);
    }
    // Stores a device, puts it into the named group and brings it and its channels online. Returns
    // the group's entry for the device, or nullptr when the group did not take it. The fixture
    // keeps ownership of the device.
    ZKGroupDevice *addDevice(const QString &name, int channels, const QString &group = QStringLiteral("Hall"))
    {
        auto *device = new ZKDevice;
        device->Name = name;
        // Counted before the device is appended, so the first device gets 1, the second 2, and no
        // two devices of a fixture share an address.
        device->Address = QStringLiteral("10.1.0.%1").arg(devices.size() + 1);
        device->Port = 6000;
        device->ChannelNum = unsigned(channels);
        // The record keeps each count in a single byte, so a count above 255 would wrap. The
        // largest device built through this fixture has 14 channels.
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
        device->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(channels));
        ZKDeviceTable table;
        if (table.addDevice(device) != 0)
            qWarning("addDevice failed");
        devices.append(device);
        // The group is made when its first device arrives; later devices with the same group name
        // join it.
        ZKGroup *g = model->groupByName(group);
        if (!g)
            g = model->addGroup(group);
        model->addDeviceToGroup(device, model->indexOfGroup(g));
        device->setStatus(ZKDevice::Online);
        allowLive(device);
        // The model is not asked for the entry it made, so the group is searched for the one
        // holding this very device pointer.
        ZKGroupDevice *gd = nullptr;
        for (ZKGroupDevice *candidate : g->devices())
            if (candidate->device() == device)
                gd = candidate;
        if (!gd)
            return nullptr;
        // The channels are set online one by one, so a case that wants an offline channel only has
        // to change that channel afterwards.
        for (ZKGroupChannel *c : gd->channels()) {
            c->setDevice(device);
            c->setLiveState(ZKGroupChannel::StateOnline, false);
        }
        return gd;
    }
    // The channel numbers in the order of the tree's rows. After a swap this list changes while
    // the numbers stay with their channels, so {"0", "3", "2", "1"} means that rows 1 and 3
    // changed places.
    QStringList channelOrder(ZKGroupDevice *gd) const
    {
        QStringList out;
        for (ZKGroupChannel *c : gd->channels())
            out << QString::number(c->NO);
        return out;
    }
};

} // namespace

// Qt Test runs init() and cleanup() around each case, and around each row of a case that has a
// _data slot, so every row starts with a fresh device and a logged-in super user. initTestCase()
// runs once before all of them.
class TestOpenChannels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneChannelGoesToItsPane_data();
    void oneChannelGoesToItsPane();
    void openingAShownChannelMovesIt();
    void oneChannelIsCheckedFirst_data();
    void oneChannelIsCheckedFirst();
    void deviceReportingNoPermissionsRestrictsNothing();
    void streamCodeIsWrittenBeforeOpening_data();
    void streamCodeIsWrittenBeforeOpening();
    void manyChannelsStopAtThePaneLimit_data();
    void manyChannelsStopAtThePaneLimit();
    void shownChannelsKeepTheirPanes();
    void failureToastTable_data();
    void failureToastTable();
    void deviceOpeningReportsFailedChannels();
    void offlineDeviceOpensNothing_data();
    void offlineDeviceOpensNothing();
    void relayPanesCloseAfterTheLastRelayOpening();
    void rightsAreCheckedWhenChannelsReopen();
    void rememberedChannelsAreReopenedOnce();
    void operatorStopForgetsTheChannel();
    void dropFromAnotherProcessIsRefused_data();
    void dropFromAnotherProcessIsRefused();
    void droppedChannelOpensInThePaneUnderTheCursor();
    void droppedChannelOfDeviceNeedingNewPasswordOpensNothing();
    void groupDroppedAgainOnAFullGridLeavesEveryPaneAsItWas();
    void groupOpeningChangesPasswordsAndReportsOfflineDevices();
    void forcedPasswordChangeNeedsTheStoredDevice();
    void forcedPasswordDialogIsModalAndCancels();
    void changedPasswordIsStored();
    void groupOpeningFollowsTheIpChannelStates();
    void swapExchangesPanesAndTreeRows();
    void swapOntoEmptyPaneMovesTheTreeRow();
    void swapBetweenTwoGrids();
    void savedPageIsReplayed();
    void restoredChannelOpensWhenItsDeviceLogsIn_data();
    void restoredChannelOpensWhenItsDeviceLogsIn();
    void brandEditionStopsRemotePlaybackFirst();
    void deviceChannelsOpenAgainstTheEmulator();

private:
    TestDatabase m_db; // the console's entries about what the cases do are stored in it
    // Made anew by init() and dropped by cleanup(), so permissions, channel states and stream
    // codes changed by one case do not reach the next.
    std::unique_ptr<TestDevice> m_dev;
};

void TestOpenChannels::initTestCase()
{
    // Set once, before any case creates a grid.
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
}

void TestOpenChannels::init()
{
    // The cases that turn on flag 8 or 18 turn it off at their end, but a failed check leaves the
    // function early and skips that line. Clearing the flags here keeps such a failure from
    // spreading to the cases after it.
    for (int f : {8, 18, 27})
        AppConfig::instance()->setFlag(f, false);
    AppConfig::instance()->autoOpenSound.setValue(false);
    // Replaying a saved page depends on this setting: savedPageIsReplayed() shows that nothing is
    // scheduled while it is off.
    AppConfig::instance()->liveViewStatus.setValue(true);
    loginAs(ZKUser::SuperUser);
    // Number 5 shows up in the texts the cases expect, as in "Device 5: CH4". Sixteen channels
    // leave plenty that are not on screen, such as channel 10 in oneChannelGoesToItsPane().
    m_dev = std::make_unique<TestDevice>(5, 16);
    allowLive(m_dev->device.get());
}

void TestOpenChannels::cleanup()
{
    // The runners set by the cases capture local variables by reference. Those are gone once the
    // case has returned, so the runner must not outlive it.
    setForcedPasswordRunner(nullptr);
    m_dev.reset();
    Model_ServiceLocator::setCurUser(nullptr);
}

// --- one channel -----------------------------------------------------------------------------

void TestOpenChannels::oneChannelGoesToItsPane_data()
{
    // open lists the panes filled beforehand, and selected is -1 when no pane is selected. The
    // rows give the order of choice: the selected pane even when it is taken, then the first empty
    // pane, and with no empty pane left the last one.
    QTest::addColumn<QList<int>>("open");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expected");
    QTest::newRow("selected pane") << QList<int>{0, 1} << 1 << 1;
    QTest::newRow("selected empty pane") << QList<int>{0} << 3 << 3;
    QTest::newRow("first empty pane") << QList<int>{0, 2} << -1 << 1;
    QTest::newRow("empty grid: pane 0") << QList<int>{} << -1 << 0;
    QTest::newRow("every pane open: the last") << QList<int>{0, 1, 2, 3} << -1 << 3;
}

void TestOpenChannels::oneChannelGoesToItsPane()
{
    QFETCH(QList<int>, open);
    QFETCH(int, selected);
    QFETCH(int, expected);
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1)); // 4 panes
    // Channel i goes into pane i, so channel 10, opened below, is not on screen yet and the case
    // sees a plain opening rather than a move.
    for (int i : open)
        grid.showChannelInPane(i, m_dev->channels[i]);
    if (selected >= 0)
        grid.setSelectedVideo(grid.panes()[selected]);
    else
        grid.setSelectedVideo(nullptr);
    ZKGroupChannel *channel = m_dev->channels[10];
    grid.openChannel(channel);
    QCOMPARE(grid.panes()[expected]->channel(), channel);
    QCOMPARE(grid.selectedVideo(), grid.panes()[expected]);
    QCOMPARE(grid.openMode(), int(ZKVideoScreen::OpenChannel));
    // Replacing a pane's channel leaves the count alone, while filling an empty pane adds one.
    // With panes 0 and 1 open and pane 1 expected the count stays 2; with panes 0 and 2 open and
    // pane 1 expected it becomes 3.
    QCOMPARE(grid.getOpenedVideoCount(), int(open.size()) + (open.contains(expected) ? 0 : 1));
    grid.stopAllPreview();
}

// A channel is shown in one pane at a time. Opening it again with another pane selected empties
// the old pane, and looking the channel up in the registry gives the new pane's video.
void TestOpenChannels::openingAShownChannelMovesIt()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.showChannelInPane(0, m_dev->channels[0]);
    grid.setSelectedVideo(grid.panes()[2]);
    grid.openChannel(m_dev->channels[0]);
    QCOMPARE(grid.panes()[0]->channel(), nullptr);
    QCOMPARE(grid.panes()[2]->channel(), m_dev->channels[0]);
    QCOMPARE(getPreviewVideoByChannel(m_dev->channels[0]), grid.panes()[2]->previewVideo());
    grid.stopAllPreview();
}

void TestOpenChannels::oneChannelIsCheckedFirst_data()
{
    QTest::addColumn<int>("liveState");
    QTest::addColumn<bool>("superUser");
    QTest::addColumn<bool>("devicePermits");
    QTest::addColumn<int>("text");     // -1: the table's refusal alone
    QTest::addColumn<QString>("named"); // what follows the text: the device and channel refused
    // The device is online: the channel alone is offline (its status messages were refused, say).
    const QString named = QStringLiteral(" Device 5: CH4");
    // Text 578 is followed by the device and channel name, which is why the expected name starts
    // with a space. Channel index 3 is named CH4, as the names count from 1.
    QTest::newRow("offline") << int(ZKGroupChannel::StateOffline) << true << true << 578 << named;
    QTest::newRow("offline while previewing") << int(ZKGroupChannel::StateOfflineStreaming) << true << true << 578
                                              << named;
    // Both refusals are the table's: to the operator a device's own account lacks the same right.
    const QString refusal = ZKRights::refusalText(ZKRights::LiveView);
    QTest::newRow("user without right") << int(ZKGroupChannel::StateOnline) << false << true << -1 << refusal;
    QTest::newRow("device refuses the channel") << int(ZKGroupChannel::StateOnline) << true << false << -1
                                                << refusal;
}

void TestOpenChannels::deviceReportingNoPermissionsRestrictsNothing()
{
    // Nothing has been reported for this device, and the super user may view its channels. The
    // limits below start to count only once allowLive() has marked the rights as reported.
    TestDevice plain(8, 2);
    QVERIFY(ZKVideoScreen::mayViewLive(plain.channels[1]));
    allowLive(plain.device.get());
    denyLive(plain.device.get(), 1);
    QVERIFY(ZKVideoScreen::mayViewLive(plain.channels[0]));
    QVERIFY(!ZKVideoScreen::mayViewLive(plain.channels[1]));
    QVERIFY(!ZKVideoScreen::mayViewLive(nullptr));
    loginAs(ZKUser::Operator);
    // The device still permits channel 0 here, so the refusal comes from the operator's own
    // missing right. Both sides have to agree before a channel may be viewed.
    QVERIFY(!ZKVideoScreen::mayViewLive(plain.channels[0]));
}

void TestOpenChannels::oneChannelIsCheckedFirst()
{
    QFETCH(int, liveState);
    QFETCH(bool, superUser);
    QFETCH(bool, devicePermits);
    QFETCH(int, text);
    QFETCH(QString, named);
    NoticeAndRefusalCatcher notices;
    if (!superUser)
        loginAs(ZKUser::Operator); // no rights stored: every right check says no
    if (!devicePermits)
        denyLive(m_dev->device.get(), 3);
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    ZKGroupChannel *channel = m_dev->channels[3];
    // In each row exactly one of the three conditions fails, so the notice can only come from the
    // check under test.
    channel->setLiveState(liveState, false);
    grid.openChannel(channel);
    QCOMPARE(grid.getOpenedVideoCount(), 0);
    // Comparing the whole list also proves that a refusal gives one notice and not several.
    QCOMPARE(notices.texts(), QStringList{(text < 0 ? QString() : uiText(text)) + named});
}

void TestOpenChannels::streamCodeIsWrittenBeforeOpening_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("stream");
    // Kinds 3 and 4 get stream code 2; kinds 0, 1 and 2 get 1.
    for (int kind = 0; kind <= 4; ++kind)
        QTest::newRow(qPrintable(QStringLiteral("kind %1").arg(kind))) << kind << (kind == 3 || kind == 4 ? 2 : 1);
}

void TestOpenChannels::streamCodeIsWrittenBeforeOpening()
{
    QFETCH(int, kind);
    QFETCH(int, stream);
    m_dev->device->kind = kind;
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    // Written even when the channel cannot open.
    m_dev->channels[1]->StreamType = 0;
    m_dev->channels[1]->setLiveState(ZKGroupChannel::StateOffline, false);
    grid.openChannel(m_dev->channels[1]);
    QCOMPARE(int(m_dev->channels[1]->StreamType), stream);
    // Set to 0, which is neither expected value, so the code found afterwards must have been
    // written by the opening of the whole device.
    m_dev->channels[2]->StreamType = 0;
    grid.openDeviceRequest(m_dev->groupDevice.get(), QModelIndex());
    QCOMPARE(int(m_dev->channels[2]->StreamType), stream);
    grid.stopAllPreview();
}

// --- many channels ---------------------------------------------------------------------------

void TestOpenChannels::manyChannelsStopAtThePaneLimit_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("opened");
    QTest::addColumn<QStringList>("notices");
    // The limit is 64 panes, or 128 with flag 8. Text 8911 takes the number left out and the
    // limit, so 70 channels give 6 and 64. When exactly one is left out, as with 65 channels, text
    // 8912 is used and takes the limit alone.
    QTest::newRow("70 channels, standard") << false << 70 << 64 << QStringList{uiText(8911).arg(6).arg(64)};
    QTest::newRow("65 channels, standard") << false << 65 << 64 << QStringList{uiText(8912).arg(64)};
    QTest::newRow("70 channels, edition 8") << true << 70 << 70 << QStringList{};
    QTest::newRow("140 channels, edition 8") << true << 140 << 128 << QStringList{uiText(8911).arg(12).arg(128)};
    QTest::newRow("64 channels fit") << false << 64 << 64 << QStringList{};
}

// Channels past the pane limit are not opened, and the operator is told how many.
void TestOpenChannels::manyChannelsStopAtThePaneLimit()
{
    QFETCH(bool, wide);
    QFETCH(int, channels);
    QFETCH(int, opened);
    QFETCH(QStringList, notices);
    NoticeCatcher caught;
    // Set before the grid is made and the channels are opened, so the limit under test holds for
    // the whole case.
    AppConfig::instance()->setFlag(8, wide);
    TestDevice many(9, channels);
    // The rights filled in cover 256 channels, more than the 140 of the largest row, so only the
    // pane limit can keep a channel out.
    allowLive(many.device.get());
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    QSignalSpy layoutRequest(&grid, &ZKVideoScreen::ChangeScreenLayoutRequest);
    grid.openChannels(many.channels);
    QCOMPARE(grid.getOpenedVideoCount(), opened);
    for (int i = 0; i < opened; ++i)
        QCOMPARE(grid.panes()[i]->channel(), many.channels[i]); // list order decides the pane
    // One layout request for the whole list, not one for each channel, and it carries the number
    // of open panes.
    QCOMPARE(layoutRequest.size(), 1);
    QCOMPARE(layoutRequest.first().first().toInt(), opened);
    QCOMPARE(caught.texts(), notices);
    // Opened again on the full grid: the same channels are left out, every pane keeps its own.
    grid.openChannels(many.channels);
    for (int i = 0; i < opened; ++i)
        QCOMPARE(grid.panes()[i]->channel(), many.channels[i]);
    // The second attempt leaves out the same number of channels, so it repeats the same notice.
    // With 64 channels there is none either time.
    QCOMPARE(caught.texts(), notices + notices);
    grid.stopAllPreview();
    AppConfig::instance()->setFlag(8, false);
}

void TestOpenChannels::shownChannelsKeepTheirPanes()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    QList<ZKGroupChannel *> &ch = m_dev->channels;
    grid.showChannelInPane(0, ch[3]);
    grid.showChannelInPane(2, ch[5]);
    QSignalSpy layoutRequest(&grid, &ZKVideoScreen::ChangeScreenLayoutRequest);
    // Panes 0 and 2 are taken by channels 3 and 5, which are skipped in the list. Channel 1 goes
    // to pane 1, 2 to pane 3, 4 to pane 4 and 6 to pane 5; the second mention of channel 1 finds
    // it shown already. The grid grows past its 4 panes to hold them.
    grid.openChannels({ch[1], ch[3], ch[2], ch[5], ch[4], ch[6], ch[1]}, 2, true);
    QCOMPARE(shown(grid), (QList<ZKGroupChannel *>{ch[3], ch[1], ch[5], ch[2], ch[4], ch[6]}));
    // A layout index asks for that layout's pane count instead of the open count.
    QCOMPARE(layoutRequest.first().first().toInt(), layoutAt(2).videoCount());
    // With false as the last argument the channel opens but no layout is asked for, so the spy
    // still holds the one earlier request. Channel 7 takes pane 6, the next one after the six in
    // use.
    grid.openChannels({ch[7]}, -1, false);
    QCOMPARE(layoutRequest.size(), 1);
    QCOMPARE(grid.panes()[6]->channel(), ch[7]);
    grid.stopAllPreview();
}

// --- failure toast ---------------------------------------------------------------------------

void TestOpenChannels::failureToastTable_data()
{
    QTest::addColumn<int>("failed");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("noRight");
    QTest::addColumn<bool>("devicesOffline");
    QTest::addColumn<bool>("noneOpened");
    QTest::addColumn<QString>("expected");
    // The toast is put together from a beginning, a reason and an ending. One failure begins with
    // text 576 and the name, several with 577, and none opened with 8011. The reason is the
    // missing right, the offline channel or both joined by "or". Text 578 is added when whole
    // devices were offline.
    const QString one = uiText(576) + QStringLiteral("Gate ");
    const QString none = uiText(8011);
    const QString many = uiText(577);
    const QString right = uiText(2975);
    const QString off = QStringLiteral("Channel offline!");
    const QString both = right + QStringLiteral(" or Channel offline!");
    QTest::newRow("one, no right") << 1 << false << true << false << false << one + right;
    QTest::newRow("one, offline") << 1 << true << false << false << false << one + off;
    QTest::newRow("several, no right") << 3 << false << true << false << false << many + right;
    QTest::newRow("several, offline") << 2 << true << false << false << false << many + off;
    QTest::newRow("several, both") << 2 << true << true << false << false << many + both;
    QTest::newRow("several, both, devices offline") << 2 << true << true << true << false << many + both + uiText(578);
    QTest::newRow("one, no right, devices offline") << 1 << false << true << true << false << one + right + uiText(578);
    // Nothing opened for want of the right alone: the refusal of a single channel's opening.
    const QString refused = QStringLiteral("You do not have the Live View right on this channel.");
    // Here the number of failures does not matter: one or three refused channels give the same
    // sentence. As soon as an offline channel or device plays a part, the rows below go back to
    // the composed toast.
    QTest::newRow("several, all refused") << 3 << false << true << false << true << refused;
    QTest::newRow("one, the only one refused") << 1 << false << true << false << true << refused;
    QTest::newRow("several, none opened, some offline") << 3 << true << true << false << true << none + both;
    QTest::newRow("several, none opened, devices offline") << 3 << false << true << true << true
                                                           << none + right + uiText(578);
}

void TestOpenChannels::failureToastTable()
{
    QFETCH(int, failed);
    QFETCH(bool, offline);
    QFETCH(bool, noRight);
    QFETCH(bool, devicesOffline);
    QFETCH(bool, noneOpened);
    QFETCH(QString, expected);
    // The text depends on the arguments alone, so the table runs without a grid. The name "Gate"
    // appears in the expected text only where one channel failed and others opened.
    QCOMPARE(ZKVideoScreen::openFailureText(failed, QStringLiteral("Gate"), offline, noRight, devicesOffline, noneOpened),
             expected);
}

void TestOpenChannels::deviceOpeningReportsFailedChannels()
{
    NoticeCatcher notices;
    TestDevice dev(6, 4);
    allowLive(dev.device.get());
    // One channel fails for being offline and another for the missing right, so the single toast
    // has to name both reasons.
    dev.channels[1]->setLiveState(ZKGroupChannel::StateOffline, false);
    denyLive(dev.device.get(), 2);
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    QSignalSpy layoutRequest(&grid, &ZKVideoScreen::ChangeScreenLayoutRequest);
    // Channels 0 and 3 are the ones left to open, and they take panes 0 and 1: a channel that
    // fails leaves no gap.
    grid.openDeviceRequest(dev.groupDevice.get(), QModelIndex());
    QCOMPARE(notices.texts(), QStringList{uiText(577) + uiText(2975) + QStringLiteral(" or Channel offline!")});
    // The openable channels open all the same.
    QCOMPARE(shown(grid), (QList<ZKGroupChannel *>{dev.channels[0], dev.channels[3], nullptr, nullptr}));
    QCOMPARE(layoutRequest.size(), 1);
    grid.stopAllPreview();
}

void TestOpenChannels::offlineDeviceOpensNothing_data()
{
    // The number of the text the device keeps as its last message, or -1 when it keeps none.
    QTest::addColumn<int>("reasonText");
    QTest::newRow("no reason known") << -1;
    // The reason of the failed login follows, worded as the device's toast was.
    QTest::newRow("wrong password") << 439;
    QTest::newRow("certificate changed") << 3870;
}

void TestOpenChannels::offlineDeviceOpensNothing()
{
    QFETCH(int, reasonText);
    NoticeCatcher notices;
    TestDevice dev(77, 2, ZKDevice::Offline);
    dev.device->lastMessage = reasonText < 0 ? QString() : uiText(reasonText);
    for (ZKGroupChannel *c : dev.channels)
        c->setLiveState(ZKGroupChannel::StateOffline, false);
    // The toast repeats the device's last message without its first two characters, after a space,
    // the device's name and a colon. The expected text is built the same way.
    const QString reason = reasonText < 0 ? QString()
                                          : QLatin1Char(' ') + dev.device->Name + QStringLiteral(": ")
                                                + uiText(reasonText).mid(2);
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.openDeviceRequest(dev.groupDevice.get(), QModelIndex());
    // A channel of the device asked for alone is refused with the same reason; without one it
    // names itself.
    grid.openChannel(dev.channels[1]);
    QCOMPARE(grid.getOpenedVideoCount(), 0);
    const QString channelReason = reasonText < 0 ? QStringLiteral(" Device 77: CH2") : reason;
    // The whole device is answered with text 579 and the single channel with 578. Two entries in
    // the list mean one notice for each request.
    QCOMPARE(notices.texts(), (QStringList{uiText(579) + reason, uiText(578) + channelReason}));
}

// --- relay time limit ------------------------------------------------------------------------

void TestOpenChannels::relayPanesCloseAfterTheLastRelayOpening()
{
    NoticeCatcher notices;
    TestDevice relay(7, 4);
    allowLive(relay.device.get());
    // This is what sets the device apart from m_dev, whose channel is opened first and starts no
    // timer.
    relay.device->relayMode = 1;
    qint64 now = 1000;
    ZKVideoScreen grid;
    // The grid reads the time from here, so minutes pass by adding to a number. The timer is never
    // waited for: the case calls doStopRelayPreview() itself, as if the timer had fired.
    grid.setRelayClock([&now] { return now; });
    grid.setLayout(layoutAt(1));
    grid.openChannel(m_dev->channels[0]); // a direct connection: no limit
    QVERIFY(!grid.relayTimer()->isActive());
    // Opening a channel selects its pane. Without clearing the selection the relay channel would
    // replace the direct one in pane 0 instead of taking an empty pane.
    grid.setSelectedVideo(nullptr);
    grid.openChannel(relay.channels[0]);
    QVERIFY(grid.relayTimer()->isActive());
    QCOMPARE(grid.relayTimer()->interval(), ZKVideoScreen::kRelayLimitMs);
    now += 100000;
    grid.setSelectedVideo(nullptr);
    grid.openChannels({relay.channels[1]}, -1, false); // restarts the limit
    QCOMPARE(grid.getOpenedVideoCount(), 3);
    now += 90000; // 190 s after the first, 90 s after the last relay opening
    // The clock stands at 191000 and the last relay opening was at 101000. The panes stay open and
    // the timer is set to what is left: 180000 - 90000 = 90000 ms.
    grid.doStopRelayPreview();
    QCOMPARE(grid.getOpenedVideoCount(), 3);
    QVERIFY(grid.relayTimer()->isActive());
    QCOMPARE(grid.relayTimer()->interval(), 90000);
    now += 90000;
    // Now 281000, exactly 180000 ms after the last relay opening, so the limit is reached at that
    // value and not only beyond it. Both relay panes close and the direct connection in pane 0
    // stays.
    grid.doStopRelayPreview();
    QCOMPARE(shown(grid), (QList<ZKGroupChannel *>{m_dev->channels[0], nullptr, nullptr, nullptr}));
    // One notice for each relay pane closed, hence two equal texts.
    QCOMPARE(notices.texts(), QStringList(2, QStringLiteral("Connection time's up.Please reconnect.")));
    QVERIFY(!grid.relayTimer()->isActive());
    grid.stopAllPreview();
}

// --- reopening -------------------------------------------------------------------------------

void TestOpenChannels::rightsAreCheckedWhenChannelsReopen()
{
    NoticeAndRefusalCatcher notices;
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    QList<ZKGroupChannel *> &ch = m_dev->channels;
    for (int i = 0; i < 3; ++i)
        grid.showChannelInPane(i, ch[i]);
    // Closes the panes but remembers their channels for restoreOpenChannels(), unlike the
    // operator's stopAllPreview(), which forgets the channels it closes.
    grid.MutexStopAllPreview();
    QCOMPARE(grid.getOpenedVideoCount(), 0);
    // While playback had the connections the device withdrew channel 1 and channel 2 went offline.
    denyLive(m_dev->device.get(), 1);
    ch[2]->setLiveState(ZKGroupChannel::StateOffline, false);
    grid.restoreOpenChannels(-1);
    QCOMPARE(shown(grid), (QList<ZKGroupChannel *>{ch[0], nullptr, nullptr, nullptr}));
    // Only the withdrawn right is announced. The channel that went offline is left out without a
    // notice, and the list would show a second entry if it had one.
    QCOMPARE(notices.texts(), QStringList{ZKRights::refusalText(ZKRights::LiveView)});
    grid.MutexStopAllPreview();
    // Another user logs in meanwhile: the first user's channels stay closed.
    loginAs(ZKUser::Operator);
    grid.restoreOpenChannels(-1);
    QCOMPARE(grid.getOpenedVideoCount(), 0);
    // The same for channels reopened when their device logs in.
    grid.openChannels({ch[0]}, -1, 0);
    QCOMPARE(grid.getOpenedVideoCount(), 0);
}

void TestOpenChannels::rememberedChannelsAreReopenedOnce()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    QList<ZKGroupChannel *> &ch = m_dev->channels;
    for (int i = 0; i < 3; ++i)
        grid.showChannelInPane(i, ch[i]);
    grid.MutexStopAllPreview();
    grid.MutexStopAllPreview(); // nothing open: the first stop's channels stay remembered
    QCOMPARE(grid.rememberedChannels(), (QList<ZKGroupChannel *>{ch[0], ch[1], ch[2]}));
    QSignalSpy layoutRequest(&grid, &ZKVideoScreen::ChangeScreenLayoutRequest);
    // Reopening uses the list up: it is empty afterwards, so calling it again could not bring the
    // same channels back a second time.
    grid.restoreOpenChannels(-1);
    QCOMPARE(grid.getOpenedVideoCount(), 3);
    QCOMPARE(layoutRequest.size(), 1);
    QVERIFY(grid.rememberedChannels().isEmpty());
    // The operator closes one pane; the next round trip brings back only the others.
    grid.setSelectedVideo(grid.panes()[1]);
    // The operator's own stop, so channel 1 must not come back with the others. The two stops
    // after it check that an empty second stop does not disturb the shorter list.
    grid.stopCurPreview();
    grid.MutexStopAllPreview();
    grid.MutexStopAllPreview();
    QCOMPARE(grid.rememberedChannels(), (QList<ZKGroupChannel *>{ch[0], ch[2]}));
    grid.restoreOpenChannels(-1);
    // The channels come back in list order into the first empty panes. Channel 2 was in pane 2
    // before and is now in pane 1.
    QCOMPARE(shown(grid), (QList<ZKGroupChannel *>{ch[0], ch[2], nullptr, nullptr}));
    // Repeated stops never grow the list.
    for (int i = 0; i < 5; ++i) {
        grid.MutexStopAllPreview();
        grid.restoreOpenChannels(-1);
    }
    grid.MutexStopAllPreview();
    QCOMPARE(grid.rememberedChannels().size(), 2);
    // Takes out just the channel given. A null channel is ignored and leaves the list as it is.
    grid.forgetOperatorStopped(ch[0]);
    grid.forgetOperatorStopped(nullptr);
    QCOMPARE(grid.rememberedChannels(), QList<ZKGroupChannel *>{ch[2]});
}

void TestOpenChannels::operatorStopForgetsTheChannel()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.showChannelInPane(0, m_dev->channels[0]);
    grid.showChannelInPane(1, m_dev->channels[1]);
    grid.MutexStopAllPreview();
    // Channel 0 is on screen again while channel 1 is only remembered. The operator's stop-all
    // forgets the channel it closes, so channel 1 remains in the list.
    grid.showChannelInPane(0, m_dev->channels[0]);
    grid.stopAllPreview(); // the operator's stop-all
    QCOMPARE(grid.rememberedChannels(), QList<ZKGroupChannel *>{m_dev->channels[1]});
}

// --- drops -----------------------------------------------------------------------------------

void TestOpenChannels::dropFromAnotherProcessIsRefused_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<qint64>("process");
    QTest::addColumn<bool>("accepted");
    // A drop has to pass two checks: its source lies in this process, and the process number in
    // the data is our own. Each of the two refused rows fails one check and passes the other.
    const qint64 self = QCoreApplication::applicationPid();
    QTest::newRow("this process") << true << self << true;
    QTest::newRow("another process's mark") << true << self + 1 << false;
    QTest::newRow("no source in this process") << false << self << false;
}

void TestOpenChannels::dropFromAnotherProcessIsRefused()
{
    QFETCH(bool, local);
    QFETCH(qint64, process);
    QFETCH(bool, accepted);
    // The data carries only the channel's id, so the channel has to exist in a groups model for
    // the grid to find it.
    TreeFixture tree;
    ZKGroupDevice *gd = tree.addDevice(QStringLiteral("Gate"), 4);
    LocalDropGrid grid;
    QVERIFY(grid.showForDrops({400, 300}, local));
    QMimeData data;
    data.setData(QString::fromLatin1(ZKVideoScreen::kTreeDragFormat),
                 treePayload(process, ZKGroupsModel::ChannelItem, gd->channels()[2]->ID));
    const QPointF at = grid.panes()[3]->geometry().center();
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&grid, &enter);
    // A foreign drag is turned away as soon as it enters, so the cursor already shows that it
    // cannot be dropped.
    QCOMPARE(enter.isAccepted(), accepted);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent even when the enter was refused, so the drop handler has to make its own checks and
    // cannot lean on the earlier answer.
    QCoreApplication::sendEvent(&grid, &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    QCOMPARE(grid.panes()[3]->channel(), accepted ? gd->channels()[2] : nullptr);
    QCOMPARE(grid.getOpenedVideoCount(), accepted ? 1 : 0);
    grid.stopAllPreview();
}

void TestOpenChannels::droppedChannelOpensInThePaneUnderTheCursor()
{
    TreeFixture tree;
    ZKGroupDevice *gd = tree.addDevice(QStringLiteral("Gate"), 4);
    ZKGroupDevice *other = tree.addDevice(QStringLiteral("Yard"), 3);
    LocalDropGrid grid;
    QVERIFY(grid.showForDrops({400, 300}));
    grid.showChannelInPane(1, gd->channels()[0]);
    // Takes the same path as the tree, with makeTreeDragData() building the data. A failed check
    // inside the lambda ends only the lambda: the case is marked as failed but goes on with its
    // next line.
    auto dropItem = [&](const QModelIndex &index, int pane) {
        std::unique_ptr<QMimeData> data(ZKVideoScreen::makeTreeDragData(index));
        QVERIFY(data);
        QVERIFY(grid.drop(data.get(), grid.panes()[pane]->geometry().center()));
    };
    QSignalSpy status(&grid, &ZKVideoScreen::curVideoStatusChanged);
    // A channel dropped on an open pane replaces that pane's channel.
    dropItem(tree.model->indexOfObject(gd->channels()[3]), 1);
    QCOMPARE(grid.panes()[1]->channel(), gd->channels()[3]);
    QCOMPARE(grid.lastDroppedObject(), gd->channels()[3]);
    // The last status signal names the pane that took the drop, so whoever listens learns which
    // pane changed.
    QCOMPARE(status.last().first().value<PreviewVideoFrame *>(), grid.panes()[1]);
    // A device fills empty panes and leaves nothing selected.
    dropItem(tree.model->indexOfObject(other), 0);
    QCOMPARE(grid.openMode(), int(ZKVideoScreen::OpenDevice));
    // Pane 1 keeps the channel dropped before, so the three channels of "Yard" go around it into
    // panes 0, 2 and 3.
    QCOMPARE(shown(grid).mid(0, 4), (QList<ZKGroupChannel *>{other->channels()[0], gd->channels()[3],
                                                            other->channels()[1], other->channels()[2]}));
    QCOMPARE(grid.selectedVideo(), nullptr);
    // A group opens all its devices' channels that are not shown yet.
    grid.stopAllPreview();
    dropItem(tree.model->indexOfGroup(tree.model->groups().first()), 0);
    QCOMPARE(grid.openMode(), int(ZKVideoScreen::OpenAll));
    // The two devices have 4 and 3 channels, so the grid grows from 4 panes to hold all 7.
    QCOMPARE(grid.getOpenedVideoCount(), 7);
    grid.stopAllPreview();
}

// A group of more channels than panes, dropped twice: the second drop finds every pane taken,
// leaves each with its channel and says again how many were not opened.
void TestOpenChannels::groupDroppedAgainOnAFullGridLeavesEveryPaneAsItWas()
{
    NoticeCatcher notices;
    TreeFixture tree;
    // Five devices with 14 channels each make 70, six more than the 64 panes allowed.
    for (int d = 0; d < 5; ++d)
        tree.addDevice(QStringLiteral("Hall %1").arg(d + 1), 14); // 70 channels
    LocalDropGrid grid;
    QVERIFY(grid.showForDrops({800, 600}));
    auto dropGroup = [&] {
        std::unique_ptr<QMimeData> data(ZKVideoScreen::makeTreeDragData(tree.model->indexOfGroup(tree.model->groups().first())));
        QVERIFY(data);
        QVERIFY(grid.drop(data.get(), grid.rect().center()));
    };
    dropGroup();
    QCOMPARE(grid.getOpenedVideoCount(), 64);
    const QList<ZKGroupChannel *> first = shown(grid);
    QCOMPARE(notices.texts(), QStringList{uiText(8911).arg(6).arg(64)});
    grid.setSelectedVideo(grid.panes()[10]); // a selected pane is no target of a group either
    dropGroup();
    QCOMPARE(shown(grid), first);
    // The registry is checked as well as the panes: a channel closed and opened again elsewhere,
    // or left registered to another pane, would show here.
    for (int i = 0; i < 64; ++i)
        QCOMPARE(getPreviewVideoByChannel(first[i]), grid.panes()[i]->previewVideo());
    QCOMPARE(notices.texts(), (QStringList{uiText(8911).arg(6).arg(64), uiText(8911).arg(6).arg(64)}));
    grid.stopAllPreview();
}

void TestOpenChannels::droppedChannelOfDeviceNeedingNewPasswordOpensNothing()
{
    NoticeCatcher notices;
    TreeFixture tree;
    ZKGroupDevice *gd = tree.addDevice(QStringLiteral("Gate"), 4);
    gd->device()->needsPasswordChange = 1;
    QList<int> titles;
    // Takes the place of the dialog. It cancels for the dropped device and accepts for any other,
    // so asking about the wrong device would not look like this cancel.
    setForcedPasswordRunner([&](ZKDevice *device, int title, ZKDevice **) {
        titles << title;
        return device == gd->device() ? int(ResultCancel) : int(ResultAccept);
    });
    LocalDropGrid grid;
    grid.resize(400, 300);
    grid.setLayout(layoutAt(1));
    grid.source = &grid;
    // The same refusal is tried by way of a single channel and of the whole device. Each asks for
    // the password once, under title 573, and opens nothing when it is cancelled.
    for (const QModelIndex &index : {tree.model->indexOfObject(gd->channels()[1]), tree.model->indexOfObject(gd)}) {
        std::unique_ptr<QMimeData> data(ZKVideoScreen::makeTreeDragData(index));
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&grid, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&grid, &drop);
    }
    QCOMPARE(titles, (QList<int>{573, 573}));
    QCOMPARE(grid.getOpenedVideoCount(), 0);
    // One notice for each drop. The channels that did not open are not reported on top of the
    // cancelled password change.
    QCOMPARE(notices.texts(), (QStringList{uiText(575), uiText(575)}));
}

void TestOpenChannels::groupOpeningChangesPasswordsAndReportsOfflineDevices()
{
    NoticeCatcher notices;
    TreeFixture tree;
    ZKGroupDevice *a = tree.addDevice(QStringLiteral("Gate"), 2);
    ZKGroupDevice *b = tree.addDevice(QStringLiteral("Yard"), 2);
    ZKGroupDevice *c = tree.addDevice(QStringLiteral("Roof"), 2);
    // Each device has its own reason to fail: "Yard" needs a new password, "Roof" is offline and
    // "Gate" lacks the right for its channel 1. That leaves one channel to open.
    b->device()->needsPasswordChange = 1;
    c->device()->setStatus(ZKDevice::Offline);
    denyLive(a->device(), 1);
    int dialogs = 0;
    setForcedPasswordRunner([&](ZKDevice *, int, ZKDevice **) { ++dialogs; return int(ResultCancel); });
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.openAllGroups();
    QCOMPARE(dialogs, 1);
    QCOMPARE(grid.getOpenedVideoCount(), 1);
    QCOMPARE(grid.panes()[0]->channel(), a->channels()[0]);
    // Only Gate's channel 1 counts as a failed channel, so the toast has the form for one channel
    // with its name. Roof adds text 578 at the end, and Yard is covered by its own notice, 575,
    // which comes first.
    QCOMPARE(notices.texts(), (QStringList{uiText(575), uiText(576) + a->channels()[1]->Name + QLatin1Char(' ')
                                                               + uiText(2975) + uiText(578)}));
    grid.stopAllPreview();
}

void TestOpenChannels::forcedPasswordChangeNeedsTheStoredDevice()
{
    // The device took the new password, but no devices model holds it: the console would go on
    // with the old one, so this is reported as a failure.
    NoticeCatcher notices;
    // The runner hands the changed device back through its third argument as a new object, and the
    // case keeps no pointer to it.
    setForcedPasswordRunner([](ZKDevice *device, int, ZKDevice **copy) {
        *copy = new ZKDevice(*device);
        return int(ResultAccept);
    });
    QVERIFY(!runForcedPasswordChange(m_dev->device.get(), 573, 574, 575));
    QCOMPARE(notices.texts(), QStringList{uiText(575)});
    // No device means no change, and the question whether it must change its password is answered
    // with no.
    QVERIFY(!runForcedPasswordChange(nullptr, 573, 574, 575));
    QVERIFY(deviceMustChangePassword(nullptr) == false);
}

void TestOpenChannels::forcedPasswordDialogIsModalAndCancels()
{
    NoticeCatcher notices;
    int openDialogs = 0;
    bool changeForm = false;
    bool modal = false;
    // The change runs a modal dialog and does not return until it is closed, so the timer has to
    // be started beforehand. It ticks inside the dialog's own event loop, looks for the dialog,
    // notes what it sees and cancels it.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<Dialog_Base *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            // Read while the dialog is still open. The check after the call expects 0 again, so
            // the count has to go down when the dialog closes.
            openDialogs = g_dialogCount;
            modal = dialog->isModal();
            // Compared by class name, so the form's class need not be known here.
            changeForm = dialog->contentWidget() && dialog->contentWidget()->inherits("Widget_ChangePwd");
            dialog->reject();
            poll.stop();
        }
    });
    poll.start();
    QVERIFY(!runForcedPasswordChange(m_dev->device.get(), 573, 574, 575));
    QCOMPARE(openDialogs, 1);
    QVERIFY(modal);
    QVERIFY(changeForm);
    QCOMPARE(g_dialogCount, 0);
    QCOMPARE(notices.texts(), QStringList{uiText(575)});
}

void TestOpenChannels::changedPasswordIsStored()
{
    NoticeCatcher notices;
    TreeFixture tree;
    tree.addDevice(QStringLiteral("Gate"), 2);
    // Reads the device that the fixture has just stored. The model holds its own object for it,
    // and that object has to be passed on, since the change is written back through this model.
    ZKDevicesModel devices;
    QCOMPARE(devices.devices().size(), 1);
    ZKDevice *stored = devices.devices().first();
    stored->needsPasswordChange = 1;
    QVERIFY(deviceMustChangePassword(stored));
    // Plays a device that accepted the change: the copy carries the new password and a
    // needsPasswordChange value of 3, which no longer asks for a change, whereas 1 did.
    setForcedPasswordRunner([](ZKDevice *device, int title, ZKDevice **copy) {
        if (title != 573)
            return int(ResultCancel);
        *copy = new ZKDevice(*device);
        (*copy)->Password = QStringLiteral("n3wPwd");
        (*copy)->needsPasswordChange = 3;
        return int(ResultAccept);
    });
    QVERIFY(runForcedPasswordChange(stored, 573, 574, 575));
    QCOMPARE(notices.texts(), QStringList{uiText(574)});
    // Looked up in the model again rather than through the earlier pointer, since what counts is
    // the device the console goes on with.
    QCOMPARE(devices.devices().first()->Password, QStringLiteral("n3wPwd"));
    QVERIFY(!deviceMustChangePassword(devices.devices().first()));
    devices.logoutAll();
}

// A recorder with IP channels opens only the channels its status table shows connected.
void TestOpenChannels::groupOpeningFollowsTheIpChannelStates()
{
    NoticeCatcher notices;
    TreeFixture tree;
    ZKGroupDevice *gd = tree.addDevice(QStringLiteral("Recorder"), 5);
    ZKDevice *nvr = gd->device();
    nvr->devInfo.setTypeWord(quint64(3) << 40);
    // The device was added with 5 channels. The total is lowered to 4 so that the tree holds one
    // channel more than the status table.
    nvr->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 4);
    nvr->kind = 3;
    nvr->ChannelNum = 4; // channel 4 lies outside the table: neither opened nor reported
    QByteArray status(4 * 64, '\0');
    // State 2 is the connected one, so channels 0 and 2 may open and channels 1 and 3, with states
    // 0 and 1, may not.
    const int states[] = {2, 0, 2, 1};
    for (int i = 0; i < 4; ++i) {
        status[i * 64] = char(64);
        // Each channel has a record of 64 bytes with its state at byte 8 + 28 = 36. For channel 2
        // that is byte 2 * 64 + 36 = 164 of the message.
        status[i * 64 + 8 + 28] = char(states[i]);
    }
    // Handed straight to the device as if it had arrived from the network. Reading one state back
    // first shows that the table was understood before the opening relies on it.
    nvr->handleDeviceMessage(611, status);
    QCOMPARE(nvr->channelStatusState(2), 2);
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.openGroupRequest(tree.model->groups().first(), QModelIndex());
    // addDevice() had set every channel online, so the table alone keeps channels 1 and 3 closed.
    // The two open channels take panes 0 and 1.
    QCOMPARE(shown(grid), (QList<ZKGroupChannel *>{gd->channels()[0], gd->channels()[2], nullptr, nullptr}));
    QCOMPARE(notices.texts(), QStringList{uiText(577) + QStringLiteral("Channel offline!")});
    grid.stopAllPreview();
}

// --- swapping --------------------------------------------------------------------------------

void TestOpenChannels::swapExchangesPanesAndTreeRows()
{
    TreeFixture tree;
    ZKGroupDevice *gd = tree.addDevice(QStringLiteral("Gate"), 4);
    ZKGroupDevice *other = tree.addDevice(QStringLiteral("Yard"), 2);
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    // A copy of the list taken before any swap. The tree's rows change order later, while ch[3]
    // still means the channel with number 3.
    QList<ZKGroupChannel *> ch = gd->channels();
    grid.showChannelInPane(0, ch[1]);
    grid.showChannelInPane(1, ch[3]);
    grid.showChannelInPane(2, other->channels()[0]);
    // Taken now because a swap changes the order in panes(): afterwards index 0 no longer gives
    // p0.
    PreviewVideoFrame *p0 = grid.panes()[0], *p1 = grid.panes()[1], *p2 = grid.panes()[2];
    // Stands for the first pane being dragged onto the second; the signal carries the dragged pane
    // and then the target. Within one grid the frames themselves change places and each keeps its
    // channel.
    emit p1->switchVideoFrame(p0, p1);
    QCOMPARE(grid.panes()[0], p1);
    QCOMPARE(grid.panes()[1], p0);
    QCOMPARE(tree.channelOrder(gd), (QStringList{"0", "3", "2", "1"}));
    // Channels of different devices: the panes swap, the tree stays.
    emit p2->switchVideoFrame(p0, p2);
    QCOMPARE(grid.panes()[2], p0);
    QCOMPARE(tree.channelOrder(gd), (QStringList{"0", "3", "2", "1"}));
    QCOMPARE(tree.channelOrder(other), (QStringList{"0", "1"}));
    grid.stopAllPreview();
}

void TestOpenChannels::swapOntoEmptyPaneMovesTheTreeRow()
{
    TreeFixture tree;
    ZKGroupDevice *gd = tree.addDevice(QStringLiteral("Gate"), 4);
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    QList<ZKGroupChannel *> ch = gd->channels();
    grid.showChannelInPane(0, ch[2]);
    grid.showChannelInPane(2, ch[0]);
    PreviewVideoFrame *p1 = grid.panes()[1], *p2 = grid.panes()[2];
    // Channel 0 lands right after channel 2, the channel of the nearest open pane before it.
    emit p1->switchVideoFrame(p2, p1);
    // The empty frame moved to index 2 in exchange. Of the rows 0, 1, 2, 3 only channel 0 moved,
    // to the place behind channel 2.
    QCOMPARE(grid.panes()[1], p2);
    QCOMPARE(tree.channelOrder(gd), (QStringList{"1", "2", "0", "3"}));
    // Nothing open before the target: it goes before the nearest open pane after it.
    grid.stopAllPreview();
    grid.showChannelInPane(1, ch[1]);
    grid.showChannelInPane(3, ch[3]);
    // Pane 3 is dragged to pane 0, and the nearest open pane after that is pane 1 with channel 1.
    // Channel 3 is taken out of the rows 1, 2, 0, 3 and put before channel 1, which gives 3, 1, 2,
    // 0.
    emit grid.panes()[0]->switchVideoFrame(grid.panes()[3], grid.panes()[0]);
    QCOMPARE(tree.channelOrder(gd), (QStringList{"3", "1", "2", "0"}));
    QCOMPARE(grid.panes()[0]->channel(), ch[3]);
    grid.stopAllPreview();
}

void TestOpenChannels::swapBetweenTwoGrids()
{
    ZKVideoScreen first;
    ZKVideoScreen second;
    first.setLayout(layoutAt(1));
    second.setLayout(layoutAt(1));
    first.showChannelInPane(0, m_dev->channels[0]);
    second.showChannelInPane(1, m_dev->channels[1]);
    PreviewVideoFrame *source = first.panes()[0], *target = second.panes()[1];
    // The frames cannot change places between two grids, so here the channels are exchanged: the
    // target shows channel 0 and the source channel 1.
    emit target->switchVideoFrame(source, target);
    QCOMPARE(target->channel(), m_dev->channels[0]);
    QCOMPARE(source->channel(), m_dev->channels[1]);
    QCOMPARE(first.panes()[0], source); // each grid keeps its panes
    first.stopAllPreview();
    second.stopAllPreview();
}

// --- saved pages -----------------------------------------------------------------------------

void TestOpenChannels::savedPageIsReplayed()
{
    TreeFixture tree;
    ZKGroupDevice *gd = tree.addDevice(QStringLiteral("Gate"), 4);
    denyLive(gd->device(), 3);
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    MainViewStatus status;
    status.screenBeginIndex = 4;
    // Each entry gives the channel's id, its pane and whether that pane was selected. Of these
    // five only the entries for panes 5 and 4 can be opened.
    status.videos << VideoStatus{gd->channels()[0]->ID, 5, true, false}
                  << VideoStatus{987654, 1, false, false}               // deleted since
                  << VideoStatus{gd->channels()[1]->ID, 100000, false, false} // corrupt index
                  << VideoStatus{gd->channels()[2]->ID, 4, false, false}
                  << VideoStatus{gd->channels()[3]->ID, 6, false, false}; // the device refuses it now
    AppConfig::instance()->liveViewStatus.setValue(false);
    grid.setPendingRestore(status);
    // With the setting off nothing is scheduled, so the saved page stays closed.
    QVERIFY(!grid.restoreTimer()->isActive());
    AppConfig::instance()->liveViewStatus.setValue(true);
    grid.setPendingRestore(status);
    QVERIFY(grid.restoreTimer()->isActive());
    QCOMPARE(grid.restoreTimer()->interval(), ZKVideoScreen::kRestoreDelayMs);
    // Besides keeping the log quiet this is a check: Qt Test fails the case if the expected
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saved pane index"));
    QTRY_VERIFY_WITH_TIMEOUT(!grid.hasPendingRestore(), kEventWaitMs);
    QCOMPARE(grid.panes()[5]->channel(), gd->channels()[0]);
    QCOMPARE(grid.panes()[4]->channel(), gd->channels()[2]);
    // The refused channel leaves its saved pane empty, and no other channel moves up into it.
    QCOMPARE(grid.panes()[6]->channel(), nullptr);
    QCOMPARE(grid.getOpenedVideoCount(), 2);
    QCOMPARE(grid.pageStart(), 4);
    QCOMPARE(grid.selectedVideo(), grid.panes()[5]);
    // A corrupt index must not make the grid grow to reach it. The entry with 100000 is skipped
    // instead.
    QVERIFY(grid.panes().size() < 100);
    grid.stopAllPreview();
}

void TestOpenChannels::restoredChannelOpensWhenItsDeviceLogsIn_data()
{
    QTest::addColumn<QString>("stop");
    // The text is both the row's name and the branch taken in the case. The last branch there
    // takes any other text, so a new way of stopping needs a branch of its own.
    for (const char *way : {"stop all", "stop the selected pane", "pane bar", "tree: close the device"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void TestOpenChannels::restoredChannelOpensWhenItsDeviceLogsIn()
{
    QFETCH(QString, stop);
    TreeFixture tree;
    ZKGroupDevice *gd = tree.addDevice(QStringLiteral("Gate"), 2);
    ZKGroupChannel *channel = gd->channels()[1];
    // Offline, as after a start when the device has not logged in yet. The saved entry can
    // therefore not open and has to wait for the login.
    channel->setLiveState(ZKGroupChannel::StateOffline, false);
    ZKVideoScreen grid;
    // Made a child of the grid, which deletes it.
    auto *bars = new VideoControlBarManager(&grid);
    grid.setControlBars(bars);
    grid.setLayout(layoutAt(1));
    grid.openChannelInVideo(VideoStatus{channel->ID, 2, false, false});
    // The same entry twice, as when a page is replayed again before the login. One login must
    // still open one pane.
    grid.openChannelInVideo(VideoStatus{channel->ID, 2, false, false});
    QCOMPARE(grid.getOpenedVideoCount(), 0);
    channel->setLiveState(ZKGroupChannel::StateOnline, false);
    QSignalSpy layoutRequest(&grid, &ZKVideoScreen::ChangeScreenLayoutRequest);
    channel->emitLoginSuccess();
    QCOMPARE(grid.getOpenedVideoCount(), 1);
    // A channel coming back on its own does not change the layout the operator is looking at.
    QCOMPARE(layoutRequest.size(), 0);

    PreviewVideoFrame *pane = grid.panes()[2];
    QCOMPARE(pane->channel(), channel); // in the pane it was saved in

    // Closed by the operator, whichever way: a later login does not bring it back.
    grid.setSelectedVideo(pane);
    if (stop == QLatin1String("stop all")) {
        grid.stopAllPreview();
    } else if (stop == QLatin1String("stop the selected pane")) {
        grid.stopCurPreview();
    } else if (stop == QLatin1String("pane bar")) {
        grid.resize(640, 480);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
        // The bar belongs to the pane under the cursor. The cursor is moved there and an enter
        // event is sent by hand, and the hovered pane is checked before the click so that the Stop
        // button is known to act on this pane.
        QCursor::setPos(grid.mapToGlobal(pane->geometry().center()));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(pane, &enter);
        QCOMPARE(bars->hoveredPane(), pane);
        bars->button(VideoControlBarManager::Stop)->click();
    } else {
        MainViewActions actions(nullptr, &grid);
        // Supplies the device as the tree's current item, so closing from the tree can be tested
        // without a tree widget.
        actions.setTreeItemSource([gd] { return static_cast<QObject *>(gd); });
        actions.closeAllChannel();
    }
    QCOMPARE(grid.getOpenedVideoCount(), 0);
    // The stop has to drop the waiting entry as well as the picture; otherwise this second login
    // would open the channel again.
    channel->emitLoginSuccess();
    QCOMPARE(grid.getOpenedVideoCount(), 0);
}

// --- editions --------------------------------------------------------------------------------

namespace {
// Counts the requests to stop playback and passes each one on, so the hooks installed before it
// still do their work.
class PlaybackHooks : public ZKChainedHooks
{
public:
    int stops = 0;
    void stopAllPlayback() override
    {
        ++stops;
        next()->stopAllPlayback();
    }
};
} // namespace

void TestOpenChannels::brandEditionStopsRemotePlaybackFirst()
{
    PlaybackHooks hooks;
    hooks.install();
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.openChannel(m_dev->channels[0]);
    grid.openDeviceRequest(m_dev->groupDevice.get(), QModelIndex());
    // Without flag 18 neither way of opening touches playback.
    QCOMPARE(hooks.stops, 0);
    AppConfig::instance()->setFlag(18, true);
    grid.stopAllPreview();
    grid.openChannel(m_dev->channels[0]);
    grid.openDeviceRequest(m_dev->groupDevice.get(), QModelIndex());
    grid.MutexStopAllPreview();
    grid.restoreOpenChannels(-1);
    // One stop for each way of opening with the flag on: a single channel, a whole device and the
    // reopening of remembered channels. The two calls that only stop previews add nothing to the
    // count.
    QCOMPARE(hooks.stops, 3);
    AppConfig::instance()->setFlag(18, false);
    grid.stopAllPreview();
}

// --- against the emulator --------------------------------------------------------------------

void TestOpenChannels::deviceChannelsOpenAgainstTheEmulator()
{
    orvadex::emu::Options options;
    options.devices = 1;
    orvadex::emu::Emulator emu(options);
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.name = "open-0";
    spec.channels = spec.analogChannels = 4;
    spec.zeroChannel = false;
    // The description has to be in place before start(), and the port is known only afterwards, so
    // the device is set up further down.
    emu.setSpec(0, spec);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);

    // Declared after the emulator and therefore destroyed before it, so the emulator outlives the
    // device that talks to it. It starts unconnected because this case performs a real login.
    TestDevice live(31, 4, ZKDevice::NotConnected);
    ZKDevice *device = live.device.get();
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = emu.port(0);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->login();
    // login() returns before the session is up, so the status is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kEventWaitMs);
    for (ZKGroupChannel *c : live.channels)
        c->setLiveState(ZKGroupChannel::StateOnline, false);

    ZKVideoScreen grid;
    grid.resize(640, 480);
    grid.setLayout(layoutAt(1));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    QSignalSpy layoutRequest(&grid, &ZKVideoScreen::ChangeScreenLayoutRequest);
    grid.openDeviceRequest(live.groupDevice.get(), QModelIndex());
    // The list has one entry for each pane, so equality also means that all 4 panes are filled, in
    // channel order.
    QCOMPARE(shown(grid), live.channels);
    QCOMPARE(layoutRequest.size(), 1);
    QCOMPARE(layoutRequest.first().first().toInt(), 4);
    for (PreviewVideoFrame *pane : grid.panes()) {
        QVERIFY(pane->previewVideo()->playRecord());
        QCOMPARE(pane->previewVideo()->streamCode(), 1);
        // The channels were set to online by hand above; the change to streaming comes from the
        // opening itself.
        QCOMPARE(pane->channel()->liveState(), int(ZKGroupChannel::StateStreaming));
    }
    // Opening the device again skips what is shown and opens nothing more.
    grid.openDeviceRequest(live.groupDevice.get(), QModelIndex());
    QCOMPARE(grid.getOpenedVideoCount(), 4);
    // Taken down from the top: the previews first, since they use the session, then the session,
    // and the adapter last.
    grid.stopAllPreview();
    device->logout(0);
    QZKAdapterRelease();
}

// Creates the QApplication that the widgets need and runs the cases. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestOpenChannels)
#include "tst_openchannels.moc"
