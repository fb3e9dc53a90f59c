// The live page's channel tree: which actions its group, device and channel menus offer,
// enable and mark, the edition without stream choice, the actions the page reaches by text id, and the
// drag of groups, devices and channels with data only this process can make.
#include "device/session/sessiontestsupport.h"
#include "livetestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicetable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "liveview/mainview_actions.h"
#include "liveview/mainviewtree.h"
#include "liveview/zkvideoscreen.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>
#include "testwait.h"

using IntList = QList<int>;
// IntList is used as a column type in the data tables, and QTest::addColumn and QFETCH need a type
// known to the meta-type system.
Q_DECLARE_METATYPE(IntList)

namespace {
// The two live states most rows are written with. kIdle is a channel that is online but not
// playing, and is what Records gives a channel when the test names no state.
constexpr int kPreviewing = ZKGroupChannel::StateStreaming;
constexpr int kIdle = ZKGroupChannel::StateOnline;

// Records drags and menus instead of running them (neither can run on the offscreen platform).
class RecordingTree : public MainViewTree
{
public:
    using MainViewTree::MainViewTree;
    // A copy of what a drag carried. The values are taken out while the QDrag exists, because the
    // object is gone soon after execDrag returns.
    struct Drag
    {
        QStringList formats;
        QByteArray payload;
        int pixmapWidth = 0;
        int kind = 0;
        qint64 id = -1;
        bool readable = false;
    };
    QList<Drag> drags;
    QList<QMenu *> menus;
    // Opens the protected state() to the tests, which check that the view does not stay in its
    // dragging state once a drag is over.
    bool idle() const { return state() == NoState; }

protected:
    // Stands in for the blocking drag loop. The mime data go through ZKVideoScreen's own reader,
    // so what the tree writes is checked against what the drop side accepts. No drag loop runs
    // that would dispose of the object, so it is deleted here, and later rather than at once
    // because the caller may still be using it.
    void execDrag(QDrag *drag) override
    {
        Drag d;
        d.formats = drag->mimeData()->formats();
        d.payload = drag->mimeData()->data(QStringLiteral("grouptree-drag"));
        d.pixmapWidth = drag->pixmap().isNull() ? 0 : drag->pixmap().width();
        d.readable = ZKVideoScreen::readTreeDragData(drag->mimeData(), d.kind, d.id);
        drags << d;
        drag->deleteLater();
    }
    void popupMenu(QMenu *menu, const QPoint &) override { menus << menu; }
};

// Tree records without a database: one group whose devices and channels the test describes.
struct Records
{
    std::vector<std::unique_ptr<ZKDevice>> devices; // outlive the group that points at them
    std::unique_ptr<ZKGroup> group = std::make_unique<ZKGroup>(QStringLiteral("G"), 0, nullptr);

    // One channel per entry of streams; live states default to not previewing.
    ZKGroupDevice *addDevice(int kind, int status, const IntList &streams, const IntList &liveStates = {})
    {
        auto device = std::make_unique<ZKDevice>();
        // IDs follow from the position: the first device is 1 and its group device 100, the second
        // 2 and 200. size() is read before the device is pushed, hence the + 1.
        device->ID = qint64(devices.size()) + 1;
        device->Name = QStringLiteral("D%1").arg(device->ID);
        device->kind = kind;
        device->ChannelNum = unsigned(streams.size());
        device->setStatus(status);
        auto *groupDevice = new ZKGroupDevice(device.get(), 0, group.get());
        groupDevice->ID = device->ID * 100;
        group->devices().append(groupDevice);
        // liveStates may be shorter than streams; the channels beyond its end become kIdle.
        // Streams {1, 1} with no live states give two idle channels on the sub stream.
        for (int i = 0; i < streams.size(); ++i)
            addChannel(groupDevice, ushort(i), streams.at(i), i < liveStates.size() ? liveStates.at(i) : kIdle);
        // The group device already holds the raw pointer. Moving the unique_ptr hands over
        // ownership without moving the device itself, so that pointer stays good.
        devices.push_back(std::move(device));
        return groupDevice;
    }
    // Also called directly by a test that needs a certain channel number, since addDevice numbers
    // its channels from 0 without gaps.
    static ZKGroupChannel *addChannel(ZKGroupDevice *groupDevice, ushort no, int stream, int liveState = kIdle)
    {
        auto *c = new ZKGroupChannel(QStringLiteral("CH%1").arg(no + 1), no, groupDevice->ID, no, groupDevice);
        // Channel IDs continue from the group device's: channel 0 of group device 200 is 201. They
        // stay distinct between devices up to 99 channels each.
        c->ID = groupDevice->ID + no + 1;
        c->setDevice(groupDevice->device());
        c->StreamType = ushort(stream);
        c->setLiveState(liveState, false);
        groupDevice->channels().append(c);
        return c;
    }
};

// Turns a menu back into text ids so that its order can be compared with a plain list; a separator
// becomes 0. Both look-ups are tried because the device menu has its own actions for some ids: 285
// in the group menu and 285 in the device menu are different actions, yet both read 285 here. An
// action whose id is not in the list adds nothing, so a new menu entry needs its id added.
QList<int> textIdsOf(const MainViewTree &tree, const QMenu *menu)
{
    QList<int> ids;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            ids << 0;
            continue;
        }
        for (int id : {285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 1783, 1787, 1788})
            if (tree.action(id) == a || tree.deviceAction(id) == a)
                ids << id;
    }
    return ids;
}

// Which of the stream choices carries the check mark: "main", "sub", "mobile", "none", or
// "several" when more than one does.
QString checkedStream(const QAction *main, const QAction *sub, const QAction *mobile)
{
    // All marks are collected before answering, so two marks at once show up as "several" instead
    // of being hidden by the first. mobile may be null, for the group menu, which has no such
    // choice.
    QStringList marked;
    if (main->isChecked())
        marked << QStringLiteral("main");
    if (sub->isChecked())
        marked << QStringLiteral("sub");
    if (mobile && mobile->isChecked())
        marked << QStringLiteral("mobile");
    if (marked.isEmpty())
        return QStringLiteral("none");
    return marked.size() == 1 ? marked.first() : QStringLiteral("several");
}

// Byte image of drag data in the tree's format, as another program could write it.
QByteArray payload(qint64 pid, qint32 kind, qint64 id)
{
    // QDataStream writes 8 bytes for the process, 4 for the kind and 8 for the ID, 20 in all. The
    // parameter types fix these widths, so changing one changes the format.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << pid << kind << id;
    return bytes;
}
} // namespace

// The tests work in one of two ways. Those about menu rules use a bare MainViewTree and hand it
// Records, with no view shown and no database. Those that need rows on the screen call
// buildModel(), which fills the members below; until then these are empty. cleanup() runs after
// each test function and each data row, so nothing built by one is met by the next.
class TestMainViewTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actionsCarryTheirTexts();
    void menusHoldTheirActionsInOrder();
    void checkableActionsSendTheirState();

    void groupStreamChoice_data();
    void groupStreamChoice();

    void deviceOpenAndClose_data();
    void deviceOpenAndClose();
    void closeAllFollowsAPaneTheLivePageReports();
    void offlineDeviceActions_data();
    void offlineDeviceActions();
    void onlineDeviceActions_data();
    void onlineDeviceActions();
    void remoteConfigIsOfferedWhateverTheRights();
    void remoteConfigOfferedByFamily_data();
    void remoteConfigOfferedByFamily();
    void deviceStreamChoice_data();
    void deviceStreamChoice();
    void deviceWithoutChannelsHasNoStreamToChoose();

    void channelStreamChoice_data();
    void channelStreamChoice();
    void streamChoicesAreCheckMarks();
    void channelMobileStreamShown_data();
    void channelMobileStreamShown();

    void editionWithoutStreamChoice_data();
    void editionWithoutStreamChoice();

    void dragCarriesTheRowKindAndId_data();
    void dragCarriesTheRowKindAndId();
    void dragNeedsTheStartDistance();
    void dragFromAnEmptyAreaDoesNotStart();
    void dragDataFromElsewhereIsRefused_data();
    void dragDataFromElsewhereIsRefused();

    void contextMenuPreparesTheRowsMenu();
    void contextMenuOnEmptyAreaShowsNothing();

private:
    void buildModel();
    QModelIndex at(const IntList &path) const;
    void press(const QPoint &p);
    void move(const QPoint &p);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<RecordingHooks> m_hooks;
    std::unique_ptr<ZKGroupsModel> m_model;
    std::unique_ptr<RecordingTree> m_view;
    QList<ZKDevice *> m_modelDevices;
};

void TestMainViewTree::initTestCase()
{
    loadLiveTexts();
    QVERIFY(AppConfig::instance());
    // The menu rules are those of a console that has remote configuration.
    MainViewActions::setRemoteConfigRunner([](ZKDevice *, QWidget *) {});
}

void TestMainViewTree::init()
{
    // The flags live in the application's configuration, not in a tree, so they are put back
    // before each test as well as after it. A test that wants another value sets it before it
    // builds its tree.
    AppConfig::instance()->setFlag(MainViewTree::kNoStreamChoiceFlag, false);
    AppConfig::instance()->setFlag(MainViewTree::kDeviceTimeFlag, false);
}

void TestMainViewTree::cleanup()
{
    // Taken down from the user's end: the view before the model it shows, the model before the
    // devices its rows point at, and the hooks and the database after them. For a test that did
    // not call buildModel() the pointers are null and the list is empty, so these steps do
    // nothing.
    m_view.reset();
    m_model.reset();
    qDeleteAll(m_modelDevices);
    m_modelDevices.clear();
    Model_ServiceLocator::setCurUser(nullptr);
    m_hooks.reset();
    m_db.reset();
    AppConfig::instance()->setFlag(MainViewTree::kNoStreamChoiceFlag, false);
    AppConfig::instance()->setFlag(MainViewTree::kDeviceTimeFlag, false);
}

// A: D1 (2 channels), D2 (1 channel); B: empty.
void TestMainViewTree::buildModel()
{
    m_db = std::make_unique<TestDatabase>();
    m_hooks = std::make_unique<RecordingHooks>();
    auto *user = new ZKUser;
    user->ID = 7;
    user->Name = QStringLiteral("tester");
    user->Type = qint8(ZKUser::SuperUser);
    storeTestUserRow(user->ID, user->Name);
    Model_ServiceLocator::setCurUser(user);
    m_model = std::make_unique<ZKGroupsModel>();
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    int n = 0;
    // The loop value is the channel count and n the device number, so D1 gets two channels and D2
    // one.
    for (int channels : {2, 1}) {
        auto *device = new ZKDevice;
        device->Name = QStringLiteral("D%1").arg(++n);
        device->Address = QStringLiteral("127.0.0.%1").arg(n);
        device->Port = 6000;
        device->ChannelNum = unsigned(channels);
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
        ZKDeviceTable table;
        QCOMPARE(table.addDevice(device), 0);
        // Nothing here sets device->ID, so the key is read after the table has taken the record.
        // The group gets the device last, when both the row and the hook entry exist.
        m_hooks->devices.insert(device->ID, device);
        m_modelDevices.append(device);
        QCOMPARE(m_model->addDeviceToGroup(device, at({0})), 1);
    }
    m_view = std::make_unique<RecordingTree>();
    m_view->setModel(m_model.get());
    // With animation off, expandAll() puts the rows in their final places at once, and
    // visualRect() can be used to aim mouse events. The height of 400 leaves free space below the
    // few rows for the tests that click on nothing.
    m_view->setAnimated(false);
    m_view->setHeaderHidden(true);
    m_view->expandAll();
    m_view->resize(300, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), kEventWaitMs));
}

// Walks down from the root, one row number per level. In the model of buildModel(), {0} is group
// A, {0, 0} is D1, {0, 0, 1} is D1's second channel and {1} is group B; an empty path gives the
// invalid root index.
QModelIndex TestMainViewTree::at(const IntList &path) const
{
    QModelIndex index;
    for (int row : path)
        index = m_model->index(row, 0, index);
    return index;
}

void TestMainViewTree::press(const QPoint &p)
{
    // Item views take their mouse events through the viewport, so the event is sent there, in
    // viewport coordinates. sendEvent() returns after the event was handled, so its effect can be
    // checked in the next statement.
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), m_view->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  Qt::LeftButton, {});
    QApplication::sendEvent(m_view->viewport(), &e);
}

void TestMainViewTree::move(const QPoint &p)
{
    // A move is caused by no button, hence Qt::NoButton as the button, while the held left button
    // is given in the buttons. A drag depends on that second value.
    QMouseEvent e(QEvent::MouseMove, QPointF(p), m_view->viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                  Qt::LeftButton, {});
    QApplication::sendEvent(m_view->viewport(), &e);
}

// ---------------------------------------------------------------------------------------------

void TestMainViewTree::actionsCarryTheirTexts()
{
    MainViewTree tree;
    for (int id : {285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 1783, 1787, 1788}) {
        QAction *a = tree.action(id);
        QVERIFY2(a, qPrintable(QString::number(id)));
        QCOMPARE(a->text(), uiText(id));
        QVERIFY(!a->text().isEmpty());
    }
    // An id without an action gives null instead of some default action.
    QVERIFY(!tree.action(1));
    // The device menu has its own main and sub stream actions (connected to other slots).
    QVERIFY(tree.deviceAction(285) && tree.deviceAction(285) != tree.action(285));
    QVERIFY(tree.deviceAction(286) && tree.deviceAction(286) != tree.action(286));
    // 287 is a single action reached through both look-ups. 293 belongs to the channel menu alone,
    // so the device look-up must not find it.
    QCOMPARE(tree.deviceAction(287), tree.action(287));
    QVERIFY(!tree.deviceAction(293));
}

void TestMainViewTree::menusHoldTheirActionsInOrder()
{
    // Set before the tree is built. It adds 1783 to the group menu; the tree built further down
    // without it has 285 and 286 there.
    AppConfig::instance()->setFlag(MainViewTree::kDeviceTimeFlag, true);
    MainViewTree tree;
    QCOMPARE(textIdsOf(tree, tree.groupMenu()), (IntList{285, 286, 1783}));
    QCOMPARE(textIdsOf(tree, tree.deviceMenu()), (IntList{287, 288, 0, 285, 286, 1787, 0, 292, 289, 290}));
    QCOMPARE(textIdsOf(tree, tree.channelMenu()), (IntList{293, 294, 1788}));
    // 291 is in no menu and never shown.
    QAction *audio = tree.action(291);
    // The action still exists under its id, but no menu may hold it.
    for (QMenu *menu : {tree.groupMenu(), tree.deviceMenu(), tree.channelMenu()})
        QVERIFY(!menu->actions().contains(audio));
    QVERIFY(audio->isCheckable());
    QVERIFY(!audio->isVisible());

    AppConfig::instance()->setFlag(MainViewTree::kDeviceTimeFlag, false);
    MainViewTree plain;
    QCOMPARE(textIdsOf(plain, plain.groupMenu()), (IntList{285, 286}));
}

void TestMainViewTree::checkableActionsSendTheirState()
{
    MainViewTree tree;
    QAction *alarm = tree.action(MainViewTree::kSubscribeAlarm);
    // Both start out checked, so the first trigger is expected to switch off.
    QAction *talk = tree.action(MainViewTree::kDualTalk);
    QVERIFY(alarm->isCheckable() && alarm->isChecked());
    QVERIFY(talk->isCheckable() && talk->isChecked());
    // QAction switches its check mark before it emits triggered(), so the signal carries the new
    // state: false after the first trigger, true after the second.
    QSignalSpy spy(alarm, &QAction::triggered);
    alarm->trigger();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    alarm->trigger();
    QCOMPARE(spy.at(1).at(0).toBool(), true);
}

// ---------------------------------------------------------------------------------------------
// Group menu

void TestMainViewTree::groupStreamChoice_data()
{
    // Stream types of the channels of two devices; the stream every channel plays is checked.
    QTest::addColumn<IntList>("first");
    QTest::addColumn<IntList>("second");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<bool>("enabled");
    // {-1} is a marker for the test function meaning that this device is left out. {} is something
    // else: a device that exists and has no channels. Neither leaves a stream to choose, so both
    // rows expect disabled entries.
    QTest::newRow("no devices") << IntList{-1} << IntList{-1} << "none" << false;
    QTest::newRow("devices without channels") << IntList{} << IntList{} << "none" << false;
    QTest::newRow("all main") << IntList{0, 0} << IntList{0} << "main" << true;
    QTest::newRow("all sub") << IntList{1} << IntList{1, 1} << "sub" << true;
    QTest::newRow("main and sub") << IntList{0, 1} << IntList{1} << "none" << true;
    // Each device is uniform in itself, but the group as a whole is not, so the comparison must
    // run over the channels of every device.
    QTest::newRow("main across devices") << IntList{0} << IntList{1} << "none" << true;
    QTest::newRow("main and mobile") << IntList{0, 2} << IntList{0} << "none" << true;
    // All channels agree, yet the group menu has no entry for the mobile stream, so nothing is
    // marked while main and sub can still be chosen.
    QTest::newRow("all mobile") << IntList{2} << IntList{2} << "none" << true;
    // A device without channels has no say: it neither breaks the agreement of the others nor
    // disables the menu.
    QTest::newRow("one device without channels") << IntList{} << IntList{1} << "sub" << true;
}

void TestMainViewTree::groupStreamChoice()
{
    QFETCH(IntList, first);
    QFETCH(IntList, second);
    QFETCH(QString, checked);
    QFETCH(bool, enabled);
    Records records;
    for (const IntList &streams : {first, second})
        if (streams != IntList{-1})
            records.addDevice(0, ZKDevice::Online, streams);
    MainViewTree tree;
    // A check left from another group's menu must not survive.
    tree.action(285)->setChecked(true);
    tree.prepareGroupMenu(records.group.get());
    // Null for the mobile choice, which the group menu does not have. After the check set above, a
    // result of "sub" or "none" shows that preparing the menu also removed the old mark.
    QCOMPARE(checkedStream(tree.action(285), tree.action(286), nullptr), checked);
    QCOMPARE(tree.action(285)->isEnabled(), enabled);
    QCOMPARE(tree.action(286)->isEnabled(), enabled);
}

// ---------------------------------------------------------------------------------------------
// Device menu

void TestMainViewTree::deviceOpenAndClose_data()
{
    // The rule behind the rows: opening needs an online device that is not already playing all of
    // its channels, while closing needs at least one playing channel and does not ask about the
    // connection. With {kPreviewing, kIdle} an online device therefore offers both, and an offline
    // one offers closing alone.
    QTest::addColumn<int>("status");
    QTest::addColumn<IntList>("liveStates");
    QTest::addColumn<bool>("openOn");
    QTest::addColumn<bool>("closeOn");
    const int online = ZKDevice::Online;
    const int offline = ZKDevice::Offline;
    const int notConnected = ZKDevice::NotConnected;
    // A channel whose device went away while it was playing still occupies its pane, so it counts
    // as previewing in the rows below.
    const int lostWhilePreviewing = ZKGroupChannel::StateOfflineStreaming;
    QTest::newRow("online, none previewing") << online << IntList{kIdle, kIdle} << true << false;
    QTest::newRow("online, some previewing") << online << IntList{kPreviewing, kIdle} << true << true;
    QTest::newRow("online, all previewing") << online << IntList{kPreviewing, kPreviewing} << false << true;
    QTest::newRow("online, offline while previewing counts")
        << online << IntList{lostWhilePreviewing, kPreviewing} << false << true;
    QTest::newRow("offline, none previewing") << offline << IntList{kIdle, kIdle} << false << false;
    QTest::newRow("offline, some previewing") << offline << IntList{lostWhilePreviewing, kIdle} << false << true;
    QTest::newRow("not connected, all previewing") << notConnected << IntList{kPreviewing, kPreviewing} << false
                                                   << true;
    // With no channels there is none playing, so closing is off; opening goes by the online state
    // and stays on.
    QTest::newRow("online, no channels") << online << IntList{} << true << false;
}

void TestMainViewTree::deviceOpenAndClose()
{
    QFETCH(int, status);
    QFETCH(IntList, liveStates);
    QFETCH(bool, openOn);
    QFETCH(bool, closeOn);
    Records records;
    // The parentheses matter: they make one entry of value 1 per live state. Braces would make a
    // list of the two numbers instead.
    IntList streams(liveStates.size(), 1);
    ZKGroupDevice *gd = records.addDevice(0, status, streams, liveStates);
    MainViewTree tree;
    tree.prepareDeviceMenu(gd);
    QCOMPARE(tree.action(287)->isEnabled(), openOn);
    QCOMPARE(tree.action(288)->isEnabled(), closeOn);
}

void TestMainViewTree::closeAllFollowsAPaneTheLivePageReports()
{
    Records records;
    ZKGroupDevice *gd = records.addDevice(0, ZKDevice::Online, {1, 1});
    ZKGroupDevice *other = records.addDevice(0, ZKDevice::Online, {1});
    MainViewTree tree;
    MainViewTree::LiveFacts facts;
    const ZKGroupChannel *playing = gd->channels().at(1);
    // The records say that all channels are idle, so whatever turns 288 on here comes from the
    // callbacks. One playing channel of two leaves 287 on as well.
    facts.isChannelPreviewing = [playing](const ZKGroupChannel *c) { return c == playing; };
    tree.setLiveFacts(facts);
    tree.prepareDeviceMenu(gd);
    QVERIFY(tree.action(287)->isEnabled());
    QVERIFY(tree.action(288)->isEnabled());
    // The fact concerns a channel of the first device and must not spill over to the other one.
    tree.prepareDeviceMenu(other);
    QVERIFY(!tree.action(288)->isEnabled());

    // The channel callback still answers no for this device's channel, so being shown is enough by
    // itself to offer closing. The changed facts are handed to the tree again before the menu is
    // prepared.
    facts.isDeviceShown = [other](const ZKGroupDevice *d) { return d == other; };
    tree.setLiveFacts(facts);
    tree.prepareDeviceMenu(other);
    QVERIFY(tree.action(288)->isEnabled());
}

void TestMainViewTree::offlineDeviceActions_data()
{
    // Offline and NotConnected are expected to behave alike, so one test function serves both. The
    // flags vary because they still decide what is marked and what is shown when nothing can be
    // chosen.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("alarmFlag");
    QTest::addColumn<bool>("talkFlag");
    QTest::newRow("offline, subscribed, talk") << int(ZKDevice::Offline) << true << true;
    QTest::newRow("offline, not subscribed, talk") << int(ZKDevice::Offline) << false << true;
    QTest::newRow("not connected, subscribed, no talk") << int(ZKDevice::NotConnected) << true << false;
    QTest::newRow("not connected, not subscribed, no talk") << int(ZKDevice::NotConnected) << false << false;
}

void TestMainViewTree::offlineDeviceActions()
{
    QFETCH(int, status);
    QFETCH(bool, alarmFlag);
    QFETCH(bool, talkFlag);
    Records records;
    ZKGroupDevice *gd = records.addDevice(0, status, {1});
    // The subscription mark of 292 follows the group device's active state, and infoFlag185 of the
    // device decides whether 290 is there at all.
    gd->setActive(alarmFlag);
    gd->device()->infoFlag185 = talkFlag;
    MainViewTree tree;
    // Start from the opposite states, so every one of them must be set.
    tree.action(292)->setChecked(!alarmFlag);
    tree.action(290)->setChecked(true);
    tree.prepareDeviceMenu(gd);
    QVERIFY(!tree.action(292)->isEnabled());
    // A disabled entry still tells the truth: the mark follows the subscription even when it
    // cannot be changed. Talk differs, since it cannot be running without a connection and must
    // lose its mark.
    QCOMPARE(tree.action(292)->isChecked(), alarmFlag);
    QVERIFY(!tree.action(289)->isEnabled());
    QCOMPARE(tree.action(290)->isVisible(), talkFlag);
    QVERIFY(!tree.action(290)->isEnabled());
    QVERIFY(!tree.action(290)->isChecked());
}

void TestMainViewTree::onlineDeviceActions_data()
{
    // talkFlag is whether the device can talk, talking whether it does so now. The last three
    // columns are what entry 290 must then be: shown, enabled and checked. The third row expects
    // it hidden and disabled.
    QTest::addColumn<bool>("alarmFlag");
    QTest::addColumn<bool>("talkFlag");
    QTest::addColumn<bool>("talking");
    QTest::addColumn<bool>("talkShown");
    QTest::addColumn<bool>("talkOn");
    QTest::addColumn<bool>("talkChecked");
    QTest::newRow("talk flag, talking") << true << true << true << true << true << true;
    QTest::newRow("talk flag, not talking") << false << true << false << true << true << false;
    QTest::newRow("no talk flag") << true << false << false << false << false << false;
}

// No user is logged in here: the menu offers talk whatever the rights, which are told when it is
// taken.
void TestMainViewTree::onlineDeviceActions()
{
    QFETCH(bool, alarmFlag);
    QFETCH(bool, talkFlag);
    QFETCH(bool, talking);
    QFETCH(bool, talkShown);
    QFETCH(bool, talkOn);
    QFETCH(bool, talkChecked);
    Records records;
    ZKGroupDevice *gd = records.addDevice(0, ZKDevice::Online, {1});
    gd->setActive(alarmFlag);
    gd->device()->infoFlag185 = talkFlag;
    // Only its presence counts: the handle is never used by the tree.
    gd->device()->talk = talking ? reinterpret_cast<TalkContext *>(gd) : nullptr;
    MainViewTree tree;
    tree.action(292)->setChecked(!alarmFlag);
    // Both marks start opposite to what is expected, so a tree that left them alone would fail.
    tree.action(290)->setChecked(!talkChecked);
    tree.prepareDeviceMenu(gd);
    // The false handle is taken away before the first check. A failing check returns from the
    // function at once, and the device would otherwise be destroyed while still holding a pointer
    // that is not a talk context.
    gd->device()->talk = nullptr;
    QVERIFY(tree.action(292)->isEnabled());
    QCOMPARE(tree.action(292)->isChecked(), alarmFlag);
    QCOMPARE(tree.action(290)->isVisible(), talkShown);
    QCOMPARE(tree.action(290)->isEnabled(), talkOn);
    // The mark of a hidden entry is not seen by the user, so it is compared only when the entry is
    // shown.
    if (talkShown)
        QCOMPARE(tree.action(290)->isChecked(), talkChecked);
}

// A lacking right is told when the entry is taken, not by a grey entry; only a virtual device has
// nothing to configure.
void TestMainViewTree::remoteConfigIsOfferedWhateverTheRights()
{
    Records records;
    ZKGroupDevice *gd = records.addDevice(0, ZKDevice::Online, {1});
    MainViewTree tree;
    tree.prepareDeviceMenu(gd);
    QVERIFY(tree.action(289)->isEnabled());
    // The same record is prepared twice, so the change from enabled to disabled can come from this
    // flag alone.
    gd->isVirtual = true;
    tree.prepareDeviceMenu(gd);
    QVERIFY(!tree.action(289)->isEnabled());

    // The first half ran without a user. This builds real rows with a super user logged in, who is
    // then logged out, and the entry must stay enabled each time.
    buildModel();
    ZKDevice *device = m_modelDevices.first();
    device->setStatus(ZKDevice::Online);
    auto *groupDevice = static_cast<ZKGroupDevice *>(at({0, 0}).internalPointer());
    tree.prepareDeviceMenu(groupDevice);
    QVERIFY(tree.action(289)->isEnabled());
    Model_ServiceLocator::setCurUser(nullptr);
    tree.prepareDeviceMenu(groupDevice);
    QVERIFY(tree.action(289)->isEnabled());

    // Offered only once remote configuration is there to run.
    MainViewActions::setRemoteConfigRunner({});
    tree.prepareDeviceMenu(groupDevice);
    QVERIFY(!tree.action(289)->isVisible());
    // The runner is shared by all trees and was set once in initTestCase, so it is put back for
    // the tests that follow as well as for the last check. That check also shows that the runner
    // is asked for each time a menu is prepared, not when the tree is built.
    MainViewActions::setRemoteConfigRunner([](ZKDevice *, QWidget *) {});
    tree.prepareDeviceMenu(groupDevice);
    QVERIFY(tree.action(289)->isVisible());
}

void TestMainViewTree::remoteConfigOfferedByFamily_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<bool>("offered");
    QTest::newRow("first family") << 0 << true;
    // Its adapter answers no configuration page: the entry is not there at all.
    QTest::newRow("JSON-command family") << int(ZKDevice::kJsonFamily) << false;
}

void TestMainViewTree::remoteConfigOfferedByFamily()
{
    QFETCH(int, family);
    QFETCH(bool, offered);
    Records records;
    ZKGroupDevice *gd = records.addDevice(0, ZKDevice::Online, {1});
    // The family is a different field from the kind that addDevice takes; the kind stays 0 in both
    // rows, so it cannot be the cause of the difference.
    gd->device()->FactoryType = family;
    MainViewTree tree;
    tree.prepareDeviceMenu(gd);
    // Visibility is checked, not enabling: for a family without configuration the entry is absent,
    // while a virtual device gets a grey one.
    QCOMPARE(tree.action(289)->isVisible(), offered);
}

void TestMainViewTree::deviceStreamChoice_data()
{
    // A stream is marked when all channels use it and the menu has an entry for it. The device
    // menu offers the mobile stream for kind 3 alone, so {2, 2} gives "mobile" there and {2} on
    // kind 4 gives "none". Any mixture gives "none".
    QTest::addColumn<int>("kind");
    QTest::addColumn<IntList>("streams");
    QTest::addColumn<QString>("checked");
    QTest::newRow("kind 3, all main") << 3 << IntList{0, 0} << "main";
    QTest::newRow("kind 3, all sub") << 3 << IntList{1, 1} << "sub";
    QTest::newRow("kind 3, all mobile") << 3 << IntList{2, 2} << "mobile";
    QTest::newRow("kind 3, main and sub") << 3 << IntList{0, 1} << "none";
    QTest::newRow("kind 3, main and mobile") << 3 << IntList{0, 2} << "none";
    QTest::newRow("kind 3, sub and mobile") << 3 << IntList{1, 2} << "none";
    QTest::newRow("kind 0, all main") << 0 << IntList{0, 0} << "main";
    QTest::newRow("kind 0, some main") << 0 << IntList{0, 1} << "none";
    QTest::newRow("kind 0, all sub") << 0 << IntList{1, 1} << "sub";
    QTest::newRow("kind 0, sub and mobile") << 0 << IntList{1, 2} << "none";
    QTest::newRow("kind 4, all sub") << 4 << IntList{1} << "sub";
    QTest::newRow("kind 4, all mobile") << 4 << IntList{2} << "none";
    QTest::newRow("kind 6, main and mobile") << 6 << IntList{0, 2} << "none";
}

void TestMainViewTree::deviceStreamChoice()
{
    QFETCH(int, kind);
    QFETCH(IntList, streams);
    QFETCH(QString, checked);
    Records records;
    ZKGroupDevice *gd = records.addDevice(kind, ZKDevice::Online, streams);
    MainViewTree tree;
    QAction *main = tree.deviceAction(285);
    QAction *sub = tree.deviceAction(286);
    QAction *mobile = tree.deviceAction(1787);
    // The mark of a kind-3 device's menu opened before must go.
    mobile->setChecked(true);
    tree.prepareDeviceMenu(gd);
    QCOMPARE(checkedStream(main, sub, mobile), checked);
    // The current stream is marked, not greyed: every choice stays enabled.
    QVERIFY(main->isEnabled() && sub->isEnabled());
    // The entry is hidden for other kinds, not greyed, and its enabling is looked at only where it
    // can be seen.
    QCOMPARE(mobile->isVisible(), kind == 3);
    if (kind == 3)
        QVERIFY(mobile->isEnabled());
    // The group menu's actions of the same texts are left alone.
    QVERIFY(!tree.action(285)->isChecked() && !tree.action(286)->isChecked());
}

void TestMainViewTree::deviceWithoutChannelsHasNoStreamToChoose()
{
    Records records;
    // Kind 3 is taken because its menu has all three choices, so each of them can be seen to be
    // disabled.
    ZKGroupDevice *gd = records.addDevice(3, ZKDevice::Online, {});
    MainViewTree tree;
    tree.prepareDeviceMenu(gd);
    for (int id : {285, 286, 1787}) {
        QVERIFY2(!tree.deviceAction(id)->isEnabled(), qPrintable(QString::number(id)));
        QVERIFY2(!tree.deviceAction(id)->isChecked(), qPrintable(QString::number(id)));
    }
}

// ---------------------------------------------------------------------------------------------
// Channel menu

void TestMainViewTree::channelStreamChoice_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QString>("checked");
    QTest::newRow("main") << 3 << 0 << "main";
    QTest::newRow("sub") << 3 << 1 << "sub";
    QTest::newRow("mobile") << 3 << 2 << "mobile";
    // Stream type 4 has no entry of its own and is shown as the mobile choice.
    QTest::newRow("zero channel") << 3 << 4 << "mobile";
    QTest::newRow("kind 0, main") << 0 << 0 << "main";
    QTest::newRow("kind 0, sub") << 0 << 1 << "sub";
    // No mobile entry on this kind: no entry claims the stream.
    QTest::newRow("kind 0, mobile") << 0 << 2 << "none";
}

void TestMainViewTree::channelStreamChoice()
{
    QFETCH(int, kind);
    QFETCH(int, stream);
    QFETCH(QString, checked);
    Records records;
    ZKGroupDevice *gd = records.addDevice(kind, ZKDevice::Online, {stream});
    MainViewTree tree;
    tree.action(1788)->setChecked(true);
    tree.prepareChannelMenu(gd->channels().first());
    // Unlike a device, a single channel cannot be mixed, so "none" comes up in just one row: a
    // mobile stream on a kind that has no entry for it. The mark set on 1788 beforehand must be
    // gone there too.
    QCOMPARE(checkedStream(tree.action(293), tree.action(294), tree.action(1788)), checked);
    for (int id : {293, 294, 1788})
        if (tree.action(id)->isVisible())
            QVERIFY2(tree.action(id)->isEnabled(), qPrintable(QString::number(id)));
}

void TestMainViewTree::streamChoicesAreCheckMarks()
{
    MainViewTree tree;
    // An exclusive action group lets one mark replace another when the user chooses. The device
    // menu's actions are listed beside the group menu's because they are separate objects and
    // could differ.
    for (QAction *a : {tree.action(285), tree.action(286), tree.deviceAction(285), tree.deviceAction(286),
                       tree.deviceAction(1787), tree.action(293), tree.action(294), tree.action(1788)}) {
        QVERIFY2(a->isCheckable(), qPrintable(a->text()));
        QVERIFY2(a->actionGroup() && a->actionGroup()->isExclusive(), qPrintable(a->text()));
    }
    // These are commands and have no state to show.
    QVERIFY(!tree.action(1783)->isCheckable());
    QVERIFY(!tree.action(287)->isCheckable() && !tree.action(288)->isCheckable());

    // Choosing the stream already marked keeps the mark and still reaches the page, which
    // leaves a channel on its stream alone.
    Records records;
    ZKGroupDevice *gd = records.addDevice(3, ZKDevice::Online, {1});
    tree.prepareChannelMenu(gd->channels().first());
    QSignalSpy spy(tree.action(294), &QAction::triggered);
    // In an exclusive group a trigger cannot uncheck the marked action, but triggered() is emitted
    // all the same. That is why the count is 1 and the mark is unchanged.
    tree.action(294)->trigger();
    QCOMPARE(spy.count(), 1);
    QVERIFY(tree.action(294)->isChecked());
    QVERIFY(!tree.action(293)->isChecked());
}

void TestMainViewTree::channelMobileStreamShown_data()
{
    // Kinds 3 and 4 show the entry for the tested channel, kinds 0 and 5 do not. Kind 6 depends on
    // the channel: it is shown when the number is not below the count of analog channels. With 4
    // analog channels, numbers 0 to 3 are analog, so 3 is refused while 4 and 9 are accepted; with
    // none, channel 0 already qualifies.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("analogChannels");
    QTest::addColumn<int>("channelNo");
    QTest::addColumn<bool>("shown");
    QTest::newRow("kind 0") << 0 << 0 << 0 << false;
    QTest::newRow("kind 3") << 3 << 0 << 0 << true;
    QTest::newRow("kind 4") << 4 << 4 << 0 << true;
    QTest::newRow("kind 5") << 5 << 0 << 3 << false;
    QTest::newRow("kind 6, analog channel") << 6 << 4 << 3 << false;
    QTest::newRow("kind 6, first IP channel") << 6 << 4 << 4 << true;
    QTest::newRow("kind 6, later IP channel") << 6 << 4 << 9 << true;
    QTest::newRow("kind 6, no analog channels") << 6 << 0 << 0 << true;
}

void TestMainViewTree::channelMobileStreamShown()
{
    QFETCH(int, kind);
    QFETCH(int, analogChannels);
    QFETCH(int, channelNo);
    QFETCH(bool, shown);
    Records records;
    // The device starts without channels, so the one added below can have a number such as 9
    // without eight others before it. Its channel count plays no part: the analog count is written
    // into devInfo by hand.
    ZKGroupDevice *gd = records.addDevice(kind, ZKDevice::Online, {});
    gd->device()->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(analogChannels));
    ZKGroupChannel *channel = Records::addChannel(gd, ushort(channelNo), 1);
    MainViewTree tree;
    // Starts from the opposite, so the expected visibility has to be set by prepareChannelMenu.
    tree.action(1788)->setVisible(!shown);
    tree.prepareChannelMenu(channel);
    QCOMPARE(tree.action(1788)->isVisible(), shown);
}

// ---------------------------------------------------------------------------------------------
// Editions

void TestMainViewTree::editionWithoutStreamChoice_data()
{
    QTest::addColumn<bool>("deviceTime");
    QTest::newRow("without device time") << false;
    QTest::newRow("with device time") << true;
}

void TestMainViewTree::editionWithoutStreamChoice()
{
    QFETCH(bool, deviceTime);
    // Both flags are set before buildModel(), which creates the view whose menus are examined.
    AppConfig::instance()->setFlag(MainViewTree::kNoStreamChoiceFlag, true);
    AppConfig::instance()->setFlag(MainViewTree::kDeviceTimeFlag, deviceTime);
    buildModel();
    QCOMPARE(textIdsOf(*m_view, m_view->groupMenu()), deviceTime ? IntList{1783} : IntList{});
    // Compared with the full edition, the three stream choices and one separator are missing. The
    // separator must go with them, or two would stand side by side.
    QCOMPARE(textIdsOf(*m_view, m_view->deviceMenu()), (IntList{287, 288, 0, 292, 289, 290}));
    QVERIFY(m_view->channelMenu()->actions().isEmpty());
    // The page connects the same actions in every edition.
    for (int id : {285, 286, 293, 294, 1788})
        QVERIFY(m_view->action(id));

    // A channel's (empty) menu does not pop up; a device's does.
    for (const IntList &path : {IntList{0, 0, 0}, IntList{0, 0}}) {
        const QPoint p = m_view->visualRect(at(path)).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, m_view->viewport()->mapToGlobal(p));
        QApplication::sendEvent(m_view->viewport(), &e);
    }
    // Two events were sent and one menu is recorded, so this shows both that the channel's stayed
    // away and that the device's came.
    QCOMPARE(m_view->menus, (QList<QMenu *>{m_view->deviceMenu()}));
}

// ---------------------------------------------------------------------------------------------
// Dragging

void TestMainViewTree::dragCarriesTheRowKindAndId_data()
{
    // Paths are as in at(). The group without devices has a row of its own because its drag must
    // carry the group just as a filled one does, although there is nothing in it to play.
    QTest::addColumn<IntList>("path");
    QTest::addColumn<int>("kind");
    QTest::newRow("group") << IntList{0} << int(ZKGroupsModel::GroupItem);
    QTest::newRow("empty group") << IntList{1} << int(ZKGroupsModel::GroupItem);
    QTest::newRow("device") << IntList{0, 1} << int(ZKGroupsModel::GroupDeviceItem);
    QTest::newRow("channel") << IntList{0, 0, 1} << int(ZKGroupsModel::ChannelItem);
}

void TestMainViewTree::dragCarriesTheRowKindAndId()
{
    QFETCH(IntList, path);
    QFETCH(int, kind);
    buildModel();
    const QModelIndex index = at(path);
    QVERIFY(index.isValid());
    qint64 id = -1;
    // internalPointer() is untyped and its real type depends on the level of the row, so the cast
    // has to match the kind.
    if (kind == ZKGroupsModel::GroupItem)
        id = static_cast<ZKGroup *>(index.internalPointer())->ID;
    else if (kind == ZKGroupsModel::GroupDeviceItem)
        id = static_cast<ZKGroupDevice *>(index.internalPointer())->ID;
    else
        id = static_cast<ZKGroupChannel *>(index.internalPointer())->ID;
    // Makes sure a real ID from the database is compared below. RecordingTree::Drag starts with
    // -1, so an ID never set on either side could otherwise pass as equal.
    QVERIFY(id > 0);

    const QPoint p = m_view->visualRect(index).center();
    press(p);
    // Two pixels past the start distance, sideways, so the pointer stays at the height of the
    // pressed row.
    move(p + QPoint(QApplication::startDragDistance() + 2, 0));
    QCOMPARE(m_view->drags.size(), 1);
    const RecordingTree::Drag &drag = m_view->drags.first();
    QVERIFY(drag.formats.contains(QStringLiteral("grouptree-drag")));
    QVERIFY(drag.readable);
    QCOMPARE(drag.kind, kind);
    QCOMPARE(drag.id, id);
    QCOMPARE(drag.pixmapWidth, int(MainViewTree::kDragIconWidth));
    // No pointer travels: the data are the process, the kind and the ID.
    QCOMPARE(drag.payload, payload(QCoreApplication::applicationPid(), kind, id));
    // After the drag the view must be back in its resting state, or the next mouse move would be
    // taken as part of a drag that is over.
    QVERIFY(m_view->idle());
}

void TestMainViewTree::dragNeedsTheStartDistance()
{
    buildModel();
    const QPoint p = m_view->visualRect(at({0, 0, 0})).center();
    press(p);
    // One pixel short of the distance, so nothing may start yet. The press remains in force and
    // the next move is measured from the same point.
    move(p + QPoint(QApplication::startDragDistance() - 1, 0));
    QVERIFY(m_view->drags.isEmpty());
    // The distance counts in both directions together, and the pressed row travels.
    const int half = (QApplication::startDragDistance() + 1) / 2;
    move(p + QPoint(half, half));
    QCOMPARE(m_view->drags.size(), 1);
    QCOMPARE(m_view->drags.first().kind, int(ZKGroupsModel::ChannelItem));
}

void TestMainViewTree::dragFromAnEmptyAreaDoesNotStart()
{
    buildModel();
    const QModelIndex last = at({1});
    // Group B is the last row and has no children, so below its bottom edge there is nothing. The
    // check after this confirms that the point really misses every row.
    const QPoint p(10, m_view->visualRect(last).bottom() + 40);
    QVERIFY(!m_view->indexAt(p).isValid());
    press(p);
    // Far beyond the usual start distance of 10, so the missing row is what prevents the drag, not
    // a move that was too short.
    move(p + QPoint(40, 0));
    QVERIFY(m_view->drags.isEmpty());
}

void TestMainViewTree::dragDataFromElsewhereIsRefused_data()
{
    const qint64 pid = QCoreApplication::applicationPid();
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    // The rows below each change one thing about this accepted case, so a refusal can be put down
    // to that change.
    QTest::newRow("made here") << QStringLiteral("grouptree-drag") << payload(pid, 3, 42) << true;
    QTest::newRow("another process") << QStringLiteral("grouptree-drag") << payload(pid + 1, 3, 42) << false;
    QTest::newRow("other format") << QStringLiteral("DragedIndex") << payload(pid, 3, 42) << false;
    QTest::newRow("no item kind") << QStringLiteral("grouptree-drag") << payload(pid, 0, 42) << false;
    QTest::newRow("unknown item kind") << QStringLiteral("grouptree-drag") << payload(pid, 4, 42) << false;
    // The whole is 20 bytes. 14 hold the process, the kind and 2 of the 8 bytes of the ID, so the
    // first fields read well and the ID does not.
    QTest::newRow("cut short") << QStringLiteral("grouptree-drag") << payload(pid, 3, 42).left(14) << false;
    // A complete record followed by 8 more bytes: the reader must insist on the end of the data,
    // not stop content after the ID.
    QTest::newRow("trailing bytes") << QStringLiteral("grouptree-drag") << payload(pid, 3, 42) + QByteArray(8, '\0')
                                    << false;
    QTest::newRow("empty") << QStringLiteral("grouptree-drag") << QByteArray() << false;
}

void TestMainViewTree::dragDataFromElsewhereIsRefused()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QMimeData data;
    data.setData(format, bytes);
    // -7 is a value no row contains, so it shows whether the reader wrote to the argument. After a
    // refusal the kind must still be -7.
    int kind = -7;
    qint64 id = -7;
    QCOMPARE(ZKVideoScreen::readTreeDragData(&data, kind, id), accepted);
    if (accepted) {
        QCOMPARE(kind, 3);
        QCOMPARE(id, qint64(42));
    } else {
        QCOMPARE(kind, -7);
    }
    // Null is answered with a refusal as well, whatever the row was about.
    QVERIFY(!ZKVideoScreen::readTreeDragData(nullptr, kind, id));
}

// ---------------------------------------------------------------------------------------------
// Context menus through the view

void TestMainViewTree::contextMenuPreparesTheRowsMenu()
{
    buildModel();
    // D1 not connected, its first channel previewing: 287 off, 288 on.
    auto *gd = static_cast<ZKGroupDevice *>(at({0, 0}).internalPointer());
    // buildModel() logs nothing in, so the device has never been connected. The test states this
    // because the expectations for 287 and 292 rest on it.
    QCOMPARE(gd->deviceStatus(), int(ZKDevice::NotConnected));
    gd->channels().first()->setLiveState(ZKGroupChannel::StateOfflineStreaming, false);
    gd->channels().at(1)->StreamType = 0;

    const QList<QPair<IntList, QMenu *>> rows = {
        {IntList{0}, m_view->groupMenu()},
        {IntList{0, 0}, m_view->deviceMenu()},
        {IntList{0, 0, 1}, m_view->channelMenu()},
    };
    // The current row is put on group B, which is not among the rows tried, so each event has to
    // move it. The group, device and channel rows follow in turn, each expecting its own menu.
    m_view->setCurrentIndex(at({1}));
    for (const auto &row : rows) {
        const QModelIndex index = at(row.first);
        const QPoint p = m_view->visualRect(index).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, m_view->viewport()->mapToGlobal(p));
        QApplication::sendEvent(m_view->viewport(), &e);
        QCOMPARE(m_view->menus.last(), row.second);
        QCOMPARE(m_view->menuIndex(), index);
        // The page's slots act on the current row.
        QCOMPARE(m_view->currentIndex(), index);
    }
    QCOMPARE(m_view->menus.size(), 3);
    // The device menu was prepared second and the channel menu last. These actions are in the
    // device menu alone, so they still show what was set for D1.
    QVERIFY(!m_view->action(287)->isEnabled());
    QVERIFY(m_view->action(288)->isEnabled());
    QVERIFY(!m_view->action(292)->isEnabled());
    // Channel 2 of D1 is on the main stream.
    QVERIFY(m_view->action(293)->isChecked());
    QVERIFY(!m_view->action(294)->isChecked());
}

void TestMainViewTree::contextMenuOnEmptyAreaShowsNothing()
{
    buildModel();
    // The same free space below group B that the drag test uses. No row means no menu to prepare,
    // so nothing may be recorded.
    const QPoint p(10, m_view->visualRect(at({1})).bottom() + 40);
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, m_view->viewport()->mapToGlobal(p));
    QApplication::sendEvent(m_view->viewport(), &e);
    QVERIFY(m_view->menus.isEmpty());
}

QTEST_MAIN(TestMainViewTree)
#include "tst_mainviewtree.moc"
