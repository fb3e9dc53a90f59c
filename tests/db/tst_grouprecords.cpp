// Groups, group devices and group channels: check states, conflicts, run-time states, loading
// from the tables and the cascades of the database.
#include "device/session/sessiontestsupport.h"

#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgrouptables.h"
#include "db/zkvirtualchannel.h"
#include "device/session/zkdevice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Adds a channel whose place in the order equals its number, named "ch" plus the number if no name
// is given. The connection is made by hand here: without it a change of the channel's check would
// not reach its group device.
ZKGroupChannel *addChannel(ZKGroupDevice *gd, ushort no, const QString &name = QString())
{
    auto *c = new ZKGroupChannel(name.isEmpty() ? QStringLiteral("ch%1").arg(no) : name, no, gd->ID, no, gd);
    c->setDevice(gd->device());
    gd->channels().append(c);
    QObject::connect(c, &ZKGroupChannel::checkStateChange, gd, &ZKGroupDevice::channelcheckStateChangeresponse);
    return c;
}

// Appends a group device at the next free place with channels numbered from 0 to channels - 1.
// Together with the connection in addChannel() this completes the path by which a check climbs
// from channel to group device to group.
ZKGroupDevice *addGroupDevice(ZKGroup *g, ZKDevice *d, int channels)
{
    auto *gd = new ZKGroupDevice(d, ushort(g->devices().size()), g);
    g->devices().append(gd);
    QObject::connect(gd, &ZKGroupDevice::checkStateChange, g, &ZKGroup::checkStateChangeResponse);
    for (int i = 0; i < channels; ++i)
        addChannel(gd, ushort(i));
    return gd;
}

} // namespace

class TestGroupRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void groupRecomputesFromItsDevices_data();
    void groupRecomputesFromItsDevices();
    void checkingPushesDownAndPullsUp();
    void rowsOutlivingTheirDeviceLetGoOfIt();
    void deviceWithoutChannelsRefusesACheck();
    void conflictsNeverMatchTheCandidateItself();
    void sortByNameKeepsEveryDevice();

    void channelStatesFollowTheDeviceStatus_data();
    void channelStatesFollowTheDeviceStatus();
    void onlineMaskUsesWordOfTheChannelNumber();
    void channelOnlineOutsideTheListDoesNothing();
    void virtualDeviceStatusFollowsItsChannels();
    void rightsOfAVirtualChannelComeFromTheRealDevice();
    void alarmsPassOnlyActiveGroupDevices();

    void treeLoadsAndCascades();
    void missingVirtualChannelLeavesOnlyItsChannelUnbound();

private:
    // Both live for one test function or one data row: init() makes them afresh, so rows, IDs and
    // recorded calls do not carry over.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<RecordingHooks> m_hooks;
};

void TestGroupRecords::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_hooks = std::make_unique<RecordingHooks>();
}

// Takes the objects down in the reverse order of init(), the hooks while the database still
// exists.
void TestGroupRecords::cleanup()
{
    m_hooks.reset();
    m_db.reset();
}

// The group is 2 when every counted device is 2, 0 when all are 0, and 1 otherwise. Devices
// without channels are not counted: {2, -1} gives 2, where counting the second as 0 would give 1.
// With nothing left to count the result is 2.
void TestGroupRecords::groupRecomputesFromItsDevices_data()
{
    QTest::addColumn<QList<int>>("states"); // -1: a group device without channels (state 0)
    QTest::addColumn<int>("expected");
    QTest::newRow("empty group") << QList<int>{} << 2;
    QTest::newRow("only channel-less devices") << QList<int>{-1, -1} << 2;
    QTest::newRow("A(2), B(0), channel-less") << QList<int>{2, 0, -1} << 1;
    QTest::newRow("A(2), channel-less") << QList<int>{2, -1} << 2;
    QTest::newRow("all unchecked") << QList<int>{0, 0} << 0;
    QTest::newRow("one partly") << QList<int>{2, 1} << 1;
}

void TestGroupRecords::groupRecomputesFromItsDevices()
{
    QFETCH(QList<int>, states);
    QFETCH(int, expected);
    ZKDevice device;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    for (int s : states) {
        ZKGroupDevice *gd = addGroupDevice(&g, &device, s < 0 ? 0 : 1);
        // The field is written directly, so no signal is sent and the group does not recompute
        // until the explicit call below.
        gd->checkState = quint8(s < 0 ? 0 : s);
    }
    QSignalSpy spy(&g, &ZKGroup::checkStateChange);
    g.checkStateChangeResponse();
    QCOMPARE(int(g.checkState), expected);
    // One recompute sends one signal in each data row, whatever the resulting state.
    QCOMPARE(spy.count(), 1);
}

// At exit the devices model may delete a device before the group rows that show it: a pane
// stopping as its channel goes then asks the group device for the device's state.
void TestGroupRecords::rowsOutlivingTheirDeviceLetGoOfIt()
{
    // Held by a plain pointer because the test deletes it while the group, its device row and the
    // channels are still alive.
    auto *device = new ZKDevice;
    device->setStatus(ZKDevice::Online);
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *gd = addGroupDevice(&g, device, 2);
    ZKGroupChannel *channel = gd->channels().first();
    // The same device serves as both the channel's device and its virtual device, so one deletion
    // has to clear both pointers.
    channel->setVirtualDevice(device);
    QCOMPARE(gd->deviceStatus(), int(ZKDevice::Online));
    delete device;
    QVERIFY(!gd->device());
    QVERIFY(!gd->session());
    // Without a device the status falls back to Offline, so callers may ask for it without
    // checking the device first.
    QCOMPARE(gd->deviceStatus(), int(ZKDevice::Offline));
    QVERIFY(!channel->device());
    QVERIFY(!channel->virtualDevice());
}

// Setting the group goes down to each channel, while a change in a channel climbs back up.
// Clearing channel 0 of b leaves b with {0, 2}, so b becomes 1, and the group with {2, 1} becomes
// 1 as well.
void TestGroupRecords::checkingPushesDownAndPullsUp()
{
    ZKDevice device;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *a = addGroupDevice(&g, &device, 2);
    ZKGroupDevice *b = addGroupDevice(&g, &device, 2);
    QVERIFY(g.setCheckState(2));
    QCOMPARE(int(a->channels()[1]->checkState), 2);
    QCOMPARE(int(g.checkState), 2);
    b->channels()[0]->setCheckState(0);
    QCOMPARE(int(b->checkState), 1);
    QCOMPARE(int(g.checkState), 1);
    b->channels()[1]->setCheckState(0);
    a->setCheckState(0);
    QCOMPARE(int(g.checkState), 0);
}

// A group device without channels returns false, keeps 0 and sends no signal. The group above
// still accepts the check, because its refusing device is not counted when the group works out its
// state.
void TestGroupRecords::deviceWithoutChannelsRefusesACheck()
{
    ZKDevice device;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *gd = addGroupDevice(&g, &device, 0);
    QSignalSpy spy(gd, &ZKGroupDevice::checkStateChange);
    QVERIFY(!gd->setCheckState(2));
    QCOMPARE(int(gd->checkState), 0);
    QCOMPARE(spy.count(), 0);
    QVERIFY(g.setCheckState(2));
    QCOMPARE(int(g.checkState), 2);
}

// The second argument selects what is compared, and the answer names the clash found, with 0 for
// none. The candidate is skipped in the search, so a member of the list can be checked while it is
// being edited.
void TestGroupRecords::conflictsNeverMatchTheCandidateItself()
{
    ZKDevice d1, d2;
    d1.Address = d2.Address = QStringLiteral("10.0.0.1");
    d1.Port = d2.Port = 6000;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *a = addGroupDevice(&g, &d1, 2);
    QCOMPARE(g.findDeviceConflict(a, 0), 0);
    QCOMPARE(g.findDeviceConflict(a, 1), 0);
    ZKGroupDevice outsider(&d2, 0, nullptr);
    QCOMPARE(g.findDeviceConflict(&outsider, 0), 1);
    outsider.Name = a->Name;
    QCOMPARE(g.findDeviceConflict(&outsider, 1), 2);
    // A selector that the function does not know finds no conflict.
    QCOMPARE(g.findDeviceConflict(&outsider, 7), 0);

    // The candidate shares number 0 with "ch0" and its name with "ch1", so selectors 2 and 3 each
    // find a clash, although with two different channels.
    ZKGroupChannel candidate(QStringLiteral("ch1"), 0, 0, 0, nullptr);
    QCOMPARE(a->findChannelConflict(a->channels()[0], 2), 0);
    QCOMPARE(a->findChannelConflict(&candidate, 2), 1);
    QCOMPARE(a->findChannelConflict(&candidate, 3), 2);
    // No channel in the list has the virtual channel ID 5, so selector 4 finds nothing even though
    // number and name still clash.
    candidate.VirtualChID = 5;
    QCOMPARE(a->findChannelConflict(&candidate, 4), 0);
}

// The names b, A, b, a come out as A, a, b, b, which is the creation order 1, 3, 0, 2. Both
// devices named "b" must remain, in their former order; a sort through a map keyed by name would
// lose one.
void TestGroupRecords::sortByNameKeepsEveryDevice()
{
    ZKDevice d;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    const QStringList names{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("a")};
    QList<ZKGroupDevice *> made;
    for (const QString &n : names) {
        made << addGroupDevice(&g, &d, 0);
        made.last()->Name = n;
    }
    g.sortDevicesByName();
    QCOMPARE(g.devices(), (QList<ZKGroupDevice *>{made[1], made[3], made[0], made[2]}));
    // previousSibling() must follow the new order: "a" now comes after "A", and the first device
    // has none before it.
    QCOMPARE(g.devices()[1]->previousSibling(), made[1]);
    QVERIFY(!g.devices()[0]->previousSibling());
}

void TestGroupRecords::channelStatesFollowTheDeviceStatus_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("expected");
    // Rows are the state before, columns the device status, and each cell is the state after.
    // Status 0 lifts 0 to 1 and turns 3 into 2, status 1 clears everything, status 2 turns 2 into
    // 3 and 1 into 0, and status 3 changes nothing.
    const int table[4][4] = {{1, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 3, 2}, {2, 0, 3, 3}};
    for (int state = 0; state < 4; ++state)
        for (int status = 0; status < 4; ++status)
            QTest::addRow("state %d, status %d", state, status) << state << status << table[state][status];
}

// Live and playback states are kept apart but follow the same table, so one expected value serves
// both.
void TestGroupRecords::channelStatesFollowTheDeviceStatus()
{
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(int, expected);
    ZKGroupChannel c(QStringLiteral("c"), 0, 0, 0, nullptr);
    c.setLiveState(state, false);
    c.setPlaybackState(state, false);
    c.applyDeviceState(status);
    QCOMPARE(c.liveState(), expected);
    QCOMPARE(c.playbackState(), expected);
}

// The mask holds 8 words of 32 bits, for channel numbers 0 to 255. Channel 33 is found in word 33
// / 32 = 1 at bit 33 % 32 = 1, which is the 0x2 set below.
void TestGroupRecords::onlineMaskUsesWordOfTheChannelNumber()
{
    ZKDevice d;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *gd = addGroupDevice(&g, &d, 0);
    ZKGroupChannel *c33 = addChannel(gd, 33);
    ZKGroupChannel *c1 = addChannel(gd, 1);
    ZKGroupChannel *c300 = addChannel(gd, 300);
    // Number 300 would need word 9, past the end of the mask. Starting it at 1 shows that such a
    // channel is set to 0 and not just left alone.
    c300->setLiveState(1, false);
    const uint32_t words[8] = {0, 0x2, 0, 0, 0, 0, 0, 0};
    gd->applyChannelOnlineMask(words);
    QCOMPARE(c33->liveState(), 1);
    // Channel 1 has the same bit position as channel 33 but in word 0, so it would wrongly come
    // online if the word were ignored.
    QCOMPARE(c1->liveState(), 0);
    QCOMPARE(c300->liveState(), 0);
    // The whole mask causes one repaint of the group device, not one for each channel.
    QCOMPARE(m_hooks->groupRepaints.size(), 1);
    QCOMPARE(m_hooks->groupRepaints.first(), qMakePair(&g, gd));
}

void TestGroupRecords::channelOnlineOutsideTheListDoesNothing()
{
    ZKDevice d;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *gd = addGroupDevice(&g, &d, 2);
    // Channels 0 and 1 exist, so 2 refers to none of them: nothing changes and no repaint is asked
    // for.
    gd->setChannelOnline(2, 2);
    QVERIFY(m_hooks->channelRepaints.isEmpty());
    gd->setChannelOnline(1, 2);
    QCOMPARE(gd->channels()[1]->liveState(), 1);
    QCOMPARE(m_hooks->channelRepaints, (QList<ZKGroupChannel *>{gd->channels()[1]}));
    gd->channels()[1]->setLiveState(2, false);
    gd->setChannelOnline(1, 0);
    QCOMPARE(gd->channels()[1]->liveState(), 0);
}

// A virtual device has no connection of its own; its status is worked out from the real devices
// and channels behind its group channels. Without channels it is NotConnected.
void TestGroupRecords::virtualDeviceStatusFollowsItsChannels()
{
    ZKDevice real, other, virt;
    virt.IsVirtualDevice = true;
    real.ID = 1;
    other.ID = 2;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *gd = addGroupDevice(&g, &virt, 0);
    gd->isVirtual = true;
    gd->applyVirtualDeviceStatus(&real);
    QCOMPARE(virt.status(), int(ZKDevice::NotConnected));

    ZKGroupChannel *a = addChannel(gd, 0);
    a->setDevice(&real);
    ZKGroupChannel *b = addChannel(gd, 3);
    b->setDevice(&other);
    gd->applyVirtualDeviceStatus(&real);
    QCOMPARE(virt.status(), int(ZKDevice::NotConnected));
    other.setStatus(ZKDevice::Online);
    // The call names real, but it is other that is online. The status is taken over all channels,
    // so b alone makes the virtual device Online, while a stays at 0.
    gd->applyVirtualDeviceStatus(&real);
    QCOMPARE(virt.status(), int(ZKDevice::Online));
    QCOMPARE(a->liveState(), 0);
    other.setStatus(ZKDevice::Offline);
    // An online channel is enough to bring the virtual device Online, even with other now Offline
    // and no status set on real.
    gd->setVirtualChannelOnline(&real, 0, true);
    QCOMPARE(virt.status(), int(ZKDevice::Online));
    QCOMPARE(a->liveState(), 1);
    gd->setVirtualChannelOnline(&real, 0, false);
    QCOMPARE(virt.status(), int(ZKDevice::NotConnected));
}

// The rights are looked up in the channel's own device. The virtual device reports right 0 with
// empty words, so reading them there by mistake would refuse channel 40.
void TestGroupRecords::rightsOfAVirtualChannelComeFromTheRealDevice()
{
    ZKDevice real, virt;
    real.channelPermissions[0].reported = true;
    real.channelPermissions[0].mask = 0x1;
    // Channel 40 is bit 8 of word 1, since 40 = 32 + 8. Word 0 is empty, so channel 0 gets its
    // right from bit 0 of the mask.
    real.channelPermissions[0].words = {0, 1u << 8};
    virt.channelPermissions[0].reported = true;
    virt.channelPermissions[0].words = {0, 0};
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *gd = addGroupDevice(&g, &virt, 0);
    gd->isVirtual = true;
    ZKGroupChannel *c40 = addChannel(gd, 40);
    c40->setDevice(&real);
    ZKGroupChannel *c0 = addChannel(gd, 0);
    c0->setDevice(&real);
    ZKGroupChannel *c70 = addChannel(gd, 70);
    c70->setDevice(&real);
    QVERIFY(gd->deviceChannelRight(0, c40));
    QVERIFY(gd->deviceChannelRight(0, c0));
    // Channel 70 would need word 2, which grants nothing here.
    QVERIFY(!gd->deviceChannelRight(0, c70));
    QVERIFY(!gd->deviceChannelRight(1, c0)); // not reported
    QVERIFY(!gd->deviceChannelRight(4, c0));
    // A channel that has lost its device has no rights, and asking for them must still work.
    c0->setDevice(nullptr);
    QVERIFY(!gd->deviceChannelRight(0, c0));
}

void TestGroupRecords::alarmsPassOnlyActiveGroupDevices()
{
    ZKDevice d;
    ZKGroup g(QStringLiteral("G"), 0, nullptr);
    ZKGroupDevice *gd = addGroupDevice(&g, &d, 1);
    // The length 8 is given because the data holds zero bytes; without it QByteArray would stop at
    // the first one and keep a single byte.
    gd->forwardAlarm(QByteArray("\x01\0\0\0\0\0\0\0", 8), 2);
    QVERIFY(m_hooks->alarms.isEmpty());
    gd->setActive(true);
    gd->forwardAlarm(QByteArray("\x01\0\0\0\0\0\0\0", 8), 2);
    QCOMPARE(m_hooks->alarms, (QList<QPair<int, int>>{{1, 2}}));
    // This code marks the channel's peaDataReceived and must leave oscDataReceived as it was.
    gd->markAnalyticsData(566);
    QVERIFY(gd->channels()[0]->peaDataReceived);
    QVERIFY(!gd->channels()[0]->oscDataReceived);
}

void TestGroupRecords::treeLoadsAndCascades()
{
    ZKDevice device;
    device.Name = QStringLiteral("Door's cam");
    device.Address = QStringLiteral("10.0.0.3");
    device.Port = 6000;
    {
        ZKDeviceTable table;
        QCOMPARE(table.addDevice(&device), 0);
    }
    // Loaded group devices find their ZKDevice through the hooks by ID. The entry can be made only
    // after addDevice(), which gives the device its ID.
    m_hooks->devices.insert(device.ID, &device);

    ZKGroup second(QStringLiteral("Second"), 0, nullptr);
    ZKGroup group(QStringLiteral("It's first"), 0, nullptr);
    ZKGroupTable groups;
    QVERIFY(groups.addGroup(&second));
    QVERIFY(groups.addGroup(&group));
    ZKGroupDevice gd(&device, 0, &group);
    ZKGroupDeviceTable gdTable;
    QVERIFY(gdTable.addGroupDevice(&gd));
    // A QObject parent deletes its children, which must not happen to an object on the stack. From
    // here on only the row that gd wrote matters, and loadDevices() builds its own object from it.
    gd.setParent(nullptr);
    ZKGroupChannelTable chTable;
    // Channel 2 is stored with order 0 and channel 0 with order 1, so reading channel 2 first
    // shows that the list follows the stored order and not the channel number.
    for (ushort no : {ushort(2), ushort(0)}) {
        ZKGroupChannel c(QStringLiteral("c%1").arg(no), no, gd.ID, ushort(no == 2 ? 0 : 1), nullptr);
        QVERIFY(chTable.addGroupChannel(&c));
    }

    group.loadDevices();
    QCOMPARE(group.devices().size(), 1);
    ZKGroupDevice *loaded = group.devices().first();
    QCOMPARE(loaded->device(), &device);
    QCOMPARE(loaded->channels().size(), 2);
    QCOMPARE(loaded->channels()[0]->NO, ushort(2));
    QCOMPARE(loaded->channels()[0]->device(), &device);

    // An update never moves a channel to another number.
    ZKGroupChannel *c = loaded->channels()[0];
    // The update takes the new name but not the number: after reading the table again, NO is 2 and
    // the 9 is gone.
    c->NO = 9;
    c->Name = QStringLiteral("renamed");
    QVERIFY(chTable.updateGroupChannel(c));
    loaded->loadChannels();
    QCOMPARE(loaded->channels()[0]->NO, ushort(2));
    QCOMPARE(loaded->channels()[0]->Name, QStringLiteral("renamed"));

    // Deleting the group takes its group devices and channels with it.
    QVERIFY(groups.deleteGroup(&group));
    // The group and loaded objects are still alive and serve only to ask for their rows, which
    // must be gone from both tables.
    const QList<ZKGroupDevice *> gone = gdTable.loadGroupDevices(&group);
    QVERIFY(gone.isEmpty());
    const QList<ZKGroupChannel *> goneChannels = chTable.loadGroupChannels(loaded);
    QVERIFY(goneChannels.isEmpty());
    const QList<ZKGroup *> left = groups.loadGroups();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first()->Name, QStringLiteral("Second"));
    qDeleteAll(left);

    // The device's deletion travels up to the group.
    ZKGroup watcher(QStringLiteral("W"), 0, nullptr);
    ZKGroupDevice *shown = addGroupDevice(&watcher, &device, 0);
    // The helper connects only the check signals, so the deletion path is joined by hand: device
    // to group device, on to the group, which then announces the row through dostroyDev.
    QObject::connect(shown, &ZKModel_Base::destroyedRequest, &watcher, &ZKGroup::destroyedResponse);
    QList<ZKGroupDevice *> announced;
    QObject::connect(&watcher, &ZKGroup::dostroyDev, &watcher, [&](ZKGroupDevice *gd) { announced << gd; });
    // Only the request is sent; the device is not deleted, so the announced group device is still
    // valid for the comparison.
    emit device.destroyedRequest(&device);
    QCOMPARE(announced, (QList<ZKGroupDevice *>{shown}));
}

void TestGroupRecords::missingVirtualChannelLeavesOnlyItsChannelUnbound()
{
    ZKDevice real;
    real.Name = QStringLiteral("Real");
    real.Address = QStringLiteral("10.0.0.4");
    real.Port = 6000;
    real.ChannelNum = 8;
    ZKDevice virt;
    virt.Name = QStringLiteral("Tour");
    virt.IsVirtualDevice = true;
    {
        ZKDeviceTable table;
        QCOMPARE(table.addDevice(&real), 0);
        QCOMPARE(table.addDevice(&virt), 0);
    }
    m_hooks->devices.insert(real.ID, &real);
    m_hooks->devices.insert(virt.ID, &virt);
    ZKDevice edited;
    // The virtual channels are added to a working copy. saveVirtualChannels() then brings them
    // into virt and the database, and the IDs used below are taken from virt after that.
    edited = virt;
    quint64 mask = 0;
    QCOMPARE(edited.addVirtualChannels(&real, 4, mask), 1);
    QCOMPARE(edited.addVirtualChannels(&real, 6, mask), 1);
    QVERIFY(virt.saveVirtualChannels(&edited));
    const QList<ZKVirtualChannel *> vcs = virt.getVirtualChannels();

    ZKGroup group(QStringLiteral("G"), 0, nullptr);
    ZKGroupTable().addGroup(&group);
    ZKGroupDevice gd(&virt, 0, &group);
    ZKGroupDeviceTable().addGroupDevice(&gd);
    gd.setParent(nullptr);
    ZKGroupChannelTable chTable;
    // The middle ID belongs to neither saved virtual channel and stands for a row whose virtual
    // channel no longer exists.
    const qint64 ids[3] = {vcs[0]->ID, 999, vcs[1]->ID};
    for (int i = 0; i < 3; ++i) {
        // Each row is stored with number 0, so the 4 and 6 found after loading must come from the
        // virtual channels.
        ZKGroupChannel c(QStringLiteral("v%1").arg(i), 0, gd.ID, ushort(i), nullptr);
        c.VirtualChID = ids[i];
        QVERIFY(chTable.addGroupChannel(&c));
    }
    group.loadDevices();
    ZKGroupDevice *loaded = group.devices().first();
    QVERIFY(loaded->isVirtual);
    QCOMPARE(loaded->channels().size(), 3);
    QCOMPARE(loaded->channels()[0]->device(), &real);
    QCOMPARE(loaded->channels()[0]->NO, ushort(4));
    // The channel with the unknown ID stays in the list without a device, and the one after it is
    // still bound to real and keeps its place.
    QVERIFY(!loaded->channels()[1]->device());
    QCOMPARE(loaded->channels()[2]->device(), &real);
    QCOMPARE(loaded->channels()[2]->NO, ushort(6));
    QCOMPARE(loaded->channels()[2]->virtualDevice(), &virt);
    QSignalSpy spy(loaded, &ZKModel_Base::destroyedRequest);
    emit virt.destroyedRequest(&virt);
    // The virtual device is known to the group device and also to its bound channels, yet its
    // request must be passed on just once.
    QCOMPARE(spy.count(), 1);

    // Removing a virtual channel takes out the one group channel bound to it and cancels that
    // channel's recording through the hooks. The unbound channel is not touched.
    const QList<int> removed = loaded->removeVirtualChannel(vcs[0]->ID);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(loaded->channels().size(), 2);
    QCOMPARE(m_hooks->count(QStringLiteral("cancelChannelRecord")), 1);
    // Reading the table again still gives 2, so the row was deleted as well and not just the entry
    // in the list.
    loaded->loadChannels();
    QCOMPARE(loaded->channels().size(), 2);
}

QTEST_MAIN(TestGroupRecords)
#include "tst_grouprecords.moc"
