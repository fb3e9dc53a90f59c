// The device tree shared by every view: structure and roles, adding, renaming and removing,
// check states and strategy assignments, moves and drag data, and what reaches the database.
#include "device/session/sessiontestsupport.h"

#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "db/zkchannelright.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkgrouptables.h"
#include "db/zkuser.h"
#include "db/zkvirtualchannel.h"
#include "device/session/zkdevice.h"
#include "localrecord/zklocalrecordschedule.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QMimeData>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// Runs each test slot against a tree model built afresh on its own test database, then checks
// return codes, role values, recorded toasts and hook calls, and the rows that were really
// committed. A typical test stores devices through makeDevice, adds groups and devices to the
// model, addresses rows by position through the index helpers and then changes the tree. The
// fixture has a fixed order: database, hooks and current user must exist before the model, and the
// model must go before the strategies, devices, hooks and database it works with. Data-driven
// slots go through the same setup and teardown for each data row.
class TestGroupsModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Structure and roles.
    void treeAnswersEveryIndexSafely();
    void groupsAndDevicesShowNoCheckBox_data();
    void groupsAndDevicesShowNoCheckBox();
    void channelToolTipCountsFromOne_data();
    void channelToolTipCountsFromOne();
    void dropLineOnlyForTheStoredRow();
    void strategyRolesAreZeroWithoutAStrategy();
    void localPlaybackRoleAsksTheLocalPlaybackTree();
    void markChannelsOnMapReturnsOnlyMatches();

    // Adding.
    void groupNamesAreUniqueExactly();
    void analogAndIpChannelsAreNamed_data();
    void analogAndIpChannelsAreNamed();
    void zeroChannelGetsNumber200();
    void readdingAddsOnlyMissingChannels();
    void deviceDroppedOnChannelIsRefused();
    void deviceWithoutChannelsIsRefused();
    void addChannelRefusals();
    void administratorGetsRightsOfNewChannels();

    // Renaming and removing.
    void renameGroupRefusesUsedNames();
    void renameChannelComparesOnlyOtherChannels();
    void renameGroupDeviceFollowsEveryGroupAndRefusesSiblingNames();
    void deletingGroupAnnouncesAllChannelsFirst();
    void deletingCheckedChannelLeavesSelection();
    void shrinkingDeviceRemovesExcessChannelsCompletely();
    void virtualDevicesFollowTheirRealDevices();
    void removedDeviceLeavesEveryGroup();
    void sortingByNameIsStored();

    // Check states and assignments.
    void playbackLimitRefusesTheNextChannel_data();
    void playbackLimitRefusesTheNextChannel();
    void uncheckingAnUnselectedChannelIsRefused();
    void groupTickSkipsChannelsOnTheStrategyDeviceTickRestartsThem();
    void recordTriStates();
    void alarmClearZeroesSoundWord();
    void assignmentsAreStoredAtOnceAndReloaded();
    void withoutRightTheTickIsRefused();

    // Moves.
    void groupMoves_data();
    void groupMoves();
    void groupDeviceMoves();
    void groupDeviceConflictIsRefused();
    void channelMoves();
    void orderSurvivesARestartWithoutExit();
    void dragCarriesIdsAndOnlyThisProcessMayDrop();

private:
    // The channel count includes the zero channel, so 9 with zero set gives eight ordinary
    // channels plus the zero one. An analog count of -1 means that all channels count as analog.
    // The returned device stays owned by the fixture until cleanup, so a test must not delete it.
    ZKDevice *makeDevice(const QString &name, const QString &address, int channels, int analog = -1,
                         bool zero = false);
    // Replaces the model by one that loads from the database. Indexes, groups, group devices and
    // channels taken from the former model are dead afterwards and must be fetched again.
    ZKGroupsModel *reopen();
    // The index helpers address by current row, not by identity. After a move, sort or removal the
    // same numbers may name another item, so tests call them again instead of keeping the result.
    QModelIndex groupIndex(int row) const { return m_model->index(row, 0); }
    QModelIndex deviceIndex(int g, int d) const { return m_model->index(d, 0, groupIndex(g)); }
    QModelIndex channelIndex(int g, int d, int c) const { return m_model->index(c, 0, deviceIndex(g, d)); }
    // Can be called again in the middle of a test to change the user type under a model that
    // already exists.
    void setUser(int type);
    // Strategies live as long as the registry would keep them: past the model's exit write-back.
    ZKLocalRecordStrategy *newStrategy(qint64 id)
    {
        // Each strategy has its own heap object, so pointers given out earlier stay valid when the
        // vector grows.
        m_strategies.push_back(std::make_unique<ZKLocalRecordStrategy>(id));
        return m_strategies.back().get();
    }

    // Members are destroyed in reverse order of declaration, which would end the strategies before
    // the model; cleanup therefore resets them explicitly instead of leaving it to the destructor.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<RecordingHooks> m_hooks;
    std::unique_ptr<ZKGroupsModel> m_model;
    // Owning raw pointers, freed in cleanup. The hooks hold the same pointers by device ID but do
    // not come first in the teardown.
    QList<ZKDevice *> m_devices;
    std::vector<std::unique_ptr<ZKLocalRecordStrategy>> m_strategies;
};

// Runs once, ahead of the data functions. That matters because analogAndIpChannelsAreNamed_data
// already builds its expected names from uiText, before init has run for any row.
void TestGroupsModel::initTestCase()
{
    loadEnglishTexts();
}

void TestGroupsModel::init()
{
    // The database comes first: storing the user row, saving devices and building the model all
    // depend on it.
    m_db = std::make_unique<TestDatabase>();
    // The ID and name match the user object that setUser creates, so the logged-in user also
    // exists as a row.
    storeTestUserRow(7, QStringLiteral("tester"));
    m_hooks = std::make_unique<RecordingHooks>();
    // The limit is a global reached by reference, and the playback test raises it to 16. Setting
    // it here keeps one test from changing the limit of the next.
    maxPlaybackChannels() = 4;
    setUser(ZKUser::SuperUser);
    // Built last, when database, hooks and user are in place.
    m_model = std::make_unique<ZKGroupsModel>();
}

void TestGroupsModel::cleanup()
{
    // Destroying the model triggers its exit write-back, so the strategies, the devices and the
    // database must still be alive at this point.
    m_model.reset();
    m_strategies.clear();
    Model_ServiceLocator::setCurUser(nullptr);
    // Devices go after the model, whose group devices and channels point to them. The list is
    // cleared as well, or the next cleanup would delete the same pointers again.
    qDeleteAll(m_devices);
    m_devices.clear();
    m_hooks.reset();
    // Last, since everything torn down above may still use the database.
    m_db.reset();
}

// Makes a new user object on each call, always with ID 7, and hands it to the service locator
// without keeping a pointer. Only the type differs between calls, so rights tests compare user
// types and nothing else.
void TestGroupsModel::setUser(int type)
{
    auto *user = new ZKUser;
    user->ID = 7;
    user->Name = QStringLiteral("tester");
    user->Type = qint8(type);
    Model_ServiceLocator::setCurUser(user);
}

ZKDevice *TestGroupsModel::makeDevice(const QString &name, const QString &address, int channels, int analog,
                                      bool zero)
{
    auto *device = new ZKDevice;
    device->Name = name;
    device->Address = address;
    device->Port = 6000;
    device->ChannelNum = unsigned(channels);
    device->hasZeroChannel = zero ? 1 : 0;
    // A negative analog count falls back to the full channel count. The NVR with 20 channels and
    // 16 analog ones stores 16 here, which leaves four IP channels. The field is one byte wide, so
    // test devices must stay below 256 channels.
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(analog < 0 ? channels : analog));
    ZKDeviceTable table;
    const int added = table.addDevice(device);
    // Failure is only logged, because QVERIFY and QCOMPARE leave the function with a plain return
    // and cannot be used where a pointer must be returned. When a test fails oddly, look for this
    // warning first.
    if (added != 0)
        qWarning("addDevice failed: %d", added);
    // Must follow addDevice: nothing in this helper sets the ID, and the hooks find devices by it.
    m_hooks->devices.insert(device->ID, device);
    m_devices.append(device);
    return device;
}

ZKGroupsModel *TestGroupsModel::reopen()
{
    // The former model is destroyed before the new one is built, so its exit write-back is
    // finished when the new one reads the tables. Assigning the new model directly would construct
    // it first and read too early.
    m_model.reset();
    m_model = std::make_unique<ZKGroupsModel>();
    return m_model.get();
}

// ---------------------------------------------------------------------------------------------

void TestGroupsModel::treeAnswersEveryIndexSafely()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 2);
    QVERIFY(m_model->addGroup(QStringLiteral("Lobby")));
    QCOMPARE(m_model->addDeviceToGroup(d, groupIndex(0)), 1);

    const QModelIndex ch = channelIndex(0, 0, 1);
    QVERIFY(ch.isValid());
    // 61 is 1 + 4 + 8 + 16 + 32 in Qt's item flags: selectable, drag enabled, drop enabled, user
    // checkable and enabled. The missing 2 is the editable flag, so views offer no in-place
    // editing.
    QCOMPARE(int(m_model->flags(ch)), 61);
    QCOMPARE(int(m_model->flags(QModelIndex())), 0);
    QCOMPARE(m_model->rowCount(ch), 0);
    QCOMPARE(m_model->rowCount(groupIndex(0)), 1);
    // The tree has a single column, and a two-channel device has rows 0 and 1, so column 1 here
    // and row 2 below must both give an invalid index.
    QVERIFY(!m_model->index(0, 1).isValid());
    QVERIFY(!m_model->index(2, 0, deviceIndex(0, 0)).isValid());
    QVERIFY(!m_model->parent(groupIndex(0)).isValid());
    QCOMPARE(m_model->parent(ch), deviceIndex(0, 0));
    QCOMPARE(m_model->parent(deviceIndex(0, 0)), groupIndex(0));
    // Item types follow the depth of the tree: 3 is a channel, and 0, tested below, means that the
    // index names no item.
    QCOMPARE(m_model->itemType(ch), 3);

    // A stale index (its channel deleted) answers nothing for every role and never crashes.
    const QModelIndex stale = channelIndex(0, 0, 0);
    // The index was taken before the deletion and keeps pointing at the removed channel. The
    // device still has another channel in row 0, so a check of the row number alone would not
    // notice that the index is stale.
    QCOMPARE(m_model->deleteItem(stale), 0);
    // 0, 1 and 3 are Qt's display, decoration and tooltip roles, 33 to 40 are the model's own, and
    // 99 is a number no other test uses.
    for (int role : {0, 1, 3, 33, 34, 35, 36, 37, 38, 40, 99})
        QVERIFY(!m_model->data(stale, role).isValid());
    QCOMPARE(m_model->itemType(stale), 0);
    QCOMPARE(m_model->rowCount(deviceIndex(0, 0)), 1);
}

// Level 1 asks the group and level 2 the group device. Roles 33 and 38 are the playback selection
// and the local playback state, which exist per channel.
void TestGroupsModel::groupsAndDevicesShowNoCheckBox_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("role");
    QTest::newRow("group 33") << 1 << 33;
    QTest::newRow("group 38") << 1 << 38;
    QTest::newRow("device 33") << 2 << 33;
    QTest::newRow("device 38") << 2 << 38;
}

void TestGroupsModel::groupsAndDevicesShowNoCheckBox()
{
    QFETCH(int, level);
    QFETCH(int, role);
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 1);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    const QModelIndex index = level == 1 ? groupIndex(0) : deviceIndex(0, 0);
    // The marker is a string where a channel gives a number. Code that reads these roles must tell
    // the two apart, since toInt on the marker gives 0, the same as an unchecked channel.
    QCOMPARE(m_model->data(index, role).toString(), QStringLiteral("UnShowCheckBox"));
    QCOMPARE(m_model->data(channelIndex(0, 0, 0), role).toInt(), 0);
}

void TestGroupsModel::channelToolTipCountsFromOne_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("zero");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("tip");
    // The number in brackets is the channel's NO plus one. The first channel has NO 0 and shows 1.
    QTest::newRow("first channel") << 2 << false << 0 << QStringLiteral("Channel 1(1)");
    // Three channels with a zero channel are NO 0, 1 and 200, so row 2 is the zero channel: its
    // name carries 0 and the brackets show 200 + 1 = 201.
    QTest::newRow("zero channel") << 3 << true << 2 << QStringLiteral("Channel 0(201)");
}

void TestGroupsModel::channelToolTipCountsFromOne()
{
    QFETCH(int, channels);
    QFETCH(bool, zero);
    QFETCH(int, row);
    QFETCH(QString, tip);
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), channels, -1, zero);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    QCOMPARE(m_model->data(channelIndex(0, 0, row), Qt::ToolTipRole).toString(), tip);
}

// Role 35 answers for the one row held in m_dropIndex and gives m_bDropAbove as its value. Other
// rows return an invalid variant rather than false, because false is itself an answer: a line
// below the row.
void TestGroupsModel::dropLineOnlyForTheStoredRow()
{
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    QVERIFY(!m_model->data(groupIndex(0), 35).isValid());
    // The drop position is set directly, which stands in for a drag in progress.
    m_model->m_dropIndex = groupIndex(1);
    m_model->m_bDropAbove = true;
    QCOMPARE(m_model->data(groupIndex(1), 35), QVariant(true));
    QVERIFY(!m_model->data(groupIndex(0), 35).isValid());
}

void TestGroupsModel::strategyRolesAreZeroWithoutAStrategy()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 1);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    ZKGroupChannel *c = m_model->groups()[0]->devices()[0]->channels()[0];
    ZKLocalRecordStrategy &strategy = *newStrategy(5);
    // Writing the pointer directly skips setData, so the strategy's own channel list stays empty.
    // This isolates the role, which compares the channel's strategy with the current one.
    c->recordStrategy = &strategy;
    // The channel has a strategy, but none is selected for editing yet, so the answer is 0 and not
    // a match.
    QCOMPARE(m_model->data(channelIndex(0, 0, 0), 37).toInt(), 0);
    m_model->setCurrentRecordStrategy(&strategy);
    QCOMPARE(m_model->data(channelIndex(0, 0, 0), 37).toInt(), 2);
    c->recordStrategy = nullptr;
    // -1 is also what an unassigned channel holds as its alarm strategy. Comparing the two numbers
    // alone would report this channel as assigned (2), so the role has to treat -1 as no strategy.
    m_model->setCurrentAlarmStrategy(-1);
    QCOMPARE(m_model->data(channelIndex(0, 0, 0), 40).toInt(), 0);
}

void TestGroupsModel::localPlaybackRoleAsksTheLocalPlaybackTree()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 2);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    ZKGroupChannel *first = m_model->groups()[0]->devices()[0]->channels()[0];
    const int firstId = int(first->ID);
    // The first function takes the channel and the second its ID. For the first channel the former
    // says yes, giving 2; for the second channel only the latter does, giving 1. Both lambdas
    // capture by value because the model calls them later, from data.
    m_model->setLocalPlaybackQuery({[first](const ZKGroupChannel *c) { return c == first; },
                                    [firstId](int id) { return id != firstId; }});
    QCOMPARE(m_model->data(channelIndex(0, 0, 0), 38).toInt(), 2);
    QCOMPARE(m_model->data(channelIndex(0, 0, 1), 38).toInt(), 1);
}

void TestGroupsModel::markChannelsOnMapReturnsOnlyMatches()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 3);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    ZKGroupChannel *c = m_model->groups()[0]->devices()[0]->channels()[2];
    // 99999 belongs to no channel. Unknown IDs are left out of the result instead of appearing
    // with a null pointer, so callers can use each value found.
    const auto found = m_model->markChannelsOnMap({int(c->ID), 99999});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.value(int(c->ID)), c);
    QVERIFY(c->onMap);
    QVERIFY(m_model->markChannelsOnMap({}).isEmpty());
}

// ---------------------------------------------------------------------------------------------

void TestGroupsModel::groupNamesAreUniqueExactly()
{
    QVERIFY(m_model->addGroup(QStringLiteral("Lobby")));
    QVERIFY(!m_model->addGroup(QStringLiteral("Lobby")));
    QCOMPARE(m_hooks->toasts.last(), uiText(475));
    // The comparison is case-sensitive: "lobby" is a different name from "Lobby" and is accepted.
    QVERIFY(m_model->addGroup(QStringLiteral("lobby")));
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TGroup")).toInt(), 2);
    // Order numbers start at 0. The refused duplicate used none up, so the second stored group has
    // 1.
    QCOMPARE(committedScalar(QStringLiteral("SELECT OrderNum FROM TGroup WHERE Name = 'lobby'")).toInt(), 1);
}

void TestGroupsModel::analogAndIpChannelsAreNamed_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::newRow("first analog") << 0 << uiText(477).arg(1);
    QTest::newRow("last analog") << 15 << uiText(477).arg(16);
    // Numbering runs on across the boundary: with 16 analog channels, row 16 is the first IP
    // channel and is called 17, not 1. Only the prefix marks the change.
    QTest::newRow("first IP") << 16 << QStringLiteral("IP - ") + uiText(477).arg(17);
    QTest::newRow("last IP") << 19 << QStringLiteral("IP - ") + uiText(477).arg(20);
}

void TestGroupsModel::analogAndIpChannelsAreNamed()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    ZKDevice *d = makeDevice(QStringLiteral("NVR"), QStringLiteral("10.0.0.9"), 20, 16);
    m_model->addGroup(QStringLiteral("Lobby"));
    QCOMPARE(m_model->addDeviceToGroup(d, groupIndex(0)), 1);
    QCOMPARE(m_model->rowCount(deviceIndex(0, 0)), 20);
    QCOMPARE(m_model->data(channelIndex(0, 0, row)).toString(), name);
    // The name is compared twice, as shown by the model and as committed, so a name made up only
    // for display would fail.
    ZKGroupChannel *c = m_model->groups()[0]->devices()[0]->channels()[row];
    QCOMPARE(committedScalar(QStringLiteral("SELECT Name FROM TGroupChannel WHERE ID = ?"), {c->ID}).toString(), name);
}

void TestGroupsModel::zeroChannelGetsNumber200()
{
    // Nine channels including the zero channel: rows 0 to 7 have NO 0 to 7, and row 8 jumps to NO
    // 200. A channel's row can therefore not be used as its number.
    ZKDevice *d = makeDevice(QStringLiteral("DVR"), QStringLiteral("10.0.0.2"), 9, -1, true);
    m_model->addGroup(QStringLiteral("Lobby"));
    QCOMPARE(m_model->addDeviceToGroup(d, groupIndex(0)), 1);
    const auto &channels = m_model->groups()[0]->devices()[0]->channels();
    QCOMPARE(channels.size(), 9);
    QCOMPARE(int(channels[7]->NO), 7);
    QCOMPARE(int(channels[8]->NO), 200);
    QCOMPARE(channels[8]->Name, uiText(477).arg(0));
}

void TestGroupsModel::readdingAddsOnlyMissingChannels()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 4);
    m_model->addGroup(QStringLiteral("Lobby"));
    QCOMPARE(m_model->addDeviceToGroup(d, groupIndex(0)), 1);
    // Leaves a gap in the middle, NO 2, so that adding the device again has exactly one channel to
    // restore.
    QCOMPARE(m_model->deleteItem(channelIndex(0, 0, 2)), 0);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    // Adding a device that the group already shows fills its gaps in place. It returns 1 because
    // something was added, with a single insertion announced and no second group device.
    QCOMPARE(m_model->addDeviceToGroup(d, deviceIndex(0, 0)), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_model->rowCount(deviceIndex(0, 0)), 4);
    QCOMPARE(m_model->rowCount(groupIndex(0)), 1);
    // With nothing missing the result is 0 and a toast, which callers must tell apart from 1 for
    // added and from the refusals.
    QCOMPARE(m_model->addDeviceToGroup(d, groupIndex(0)), 0);
    QCOMPARE(m_hooks->toasts.last(), uiText(480));
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel")).toInt(), 4);
}

void TestGroupsModel::deviceDroppedOnChannelIsRefused()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 1);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 1);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    // A channel cannot take a device: the result is 2, a positive number that is still a refusal.
    // Testing the result for being above zero would count it as success.
    QCOMPARE(m_model->addDeviceToGroup(e, channelIndex(0, 0, 0)), 2);
    QCOMPARE(m_hooks->toasts.last(), uiText(479));
    QCOMPARE(m_model->rowCount(groupIndex(0)), 1);
    // Dropped on a group device, the new one goes before it.
    QCOMPARE(m_model->addDeviceToGroup(e, deviceIndex(0, 0)), 1);
    QCOMPARE(m_model->data(deviceIndex(0, 0)).toString(), QStringLiteral("Gate"));
}

void TestGroupsModel::deviceWithoutChannelsIsRefused()
{
    ZKDevice *d = makeDevice(QStringLiteral("Empty"), QStringLiteral("10.0.0.1"), 0);
    m_model->addGroup(QStringLiteral("Lobby"));
    // The refusal must leave no trace: the row count below shows that no empty group device was
    // stored before the channels were found missing.
    QCOMPARE(m_model->addDeviceToGroup(d, groupIndex(0)), -3);
    QCOMPARE(m_hooks->toasts.last(), uiText(481));
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TGroupDevice")).toInt(), 0);
}

void TestGroupsModel::addChannelRefusals()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 4);
    ZKDevice *other = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 4);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    // Frees NO 3, the one channel of this device that can be added again further down.
    m_model->deleteItem(channelIndex(0, 0, 3));

    // Makes an unnamed channel tied to a device. Each call to addChannel gets a fresh object and
    // the test keeps no pointer to it.
    auto channel = [](ZKDevice *device, ushort no) {
        auto *c = new ZKGroupChannel(QString(), no, 0, 0, nullptr);
        c->setDevice(device);
        return c;
    };
    // The refusals have separate codes: -2 for a channel of another device dropped on a group
    // device, -3 for the same drop on a channel, and -4 for a number the device already shows.
    QCOMPARE(m_model->addChannel(channel(other, 0), deviceIndex(0, 0)), -2);
    QCOMPARE(m_hooks->toasts.last(), uiText(485));
    QCOMPARE(m_model->addChannel(channel(other, 0), channelIndex(0, 0, 0)), -3);
    QCOMPARE(m_model->addChannel(channel(d, 1), deviceIndex(0, 0)), -4);
    QCOMPARE(m_hooks->toasts.last(), uiText(483));
    // Here 0 means success, unlike addDeviceToGroup, where 1 does.
    QCOMPARE(m_model->addChannel(channel(d, 3), deviceIndex(0, 0)), 0);
    QCOMPARE(m_model->rowCount(deviceIndex(0, 0)), 4);
    // The channel came in without a name, so the model gave it the usual one: NO 3 becomes number
    // 4.
    QCOMPARE(m_model->data(channelIndex(0, 0, 3)).toString(), uiText(477).arg(4));
    // Into a group without that device: a new group device holds it.
    m_model->addGroup(QStringLiteral("Yard"));
    QCOMPARE(m_model->addChannel(channel(other, 2), groupIndex(1)), 0);
    QCOMPARE(m_model->rowCount(deviceIndex(1, 0)), 1);
    QCOMPARE(m_model->addChannel(channel(other, 2), groupIndex(1)), -2);
    // Without a target the result is 1, not the 0 of an added channel.
    QCOMPARE(m_model->addChannel(channel(other, 2), QModelIndex()), 1);
}

void TestGroupsModel::administratorGetsRightsOfNewChannels()
{
    // The model was built under the super user, so this also shows that the user is looked up when
    // channels are added, not when the model is made.
    setUser(ZKUser::Administrator);
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 2);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    ZKGroupChannel *c = m_model->groups()[0]->devices()[0]->channels()[1];
    ZKChannelRight *right = Model_ServiceLocator::curUserRight()->findChannelRight(c->ID);
    QVERIFY(right);
    QVERIFY(right->LiveView && right->LocalPlayBack);

    // The counterpart: an operator may add the device here, but receives no right entry for its
    // channels.
    setUser(ZKUser::Operator);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 1);
    m_model->addDeviceToGroup(e, groupIndex(0));
    ZKGroupChannel *c2 = m_model->groups()[0]->devices()[1]->channels()[0];
    QVERIFY(!Model_ServiceLocator::curUserRight()->findChannelRight(c2->ID));
}

// ---------------------------------------------------------------------------------------------

void TestGroupsModel::renameGroupRefusesUsedNames()
{
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addGroup(QStringLiteral("Yard"));
    QSignalSpy renamed(m_model.get(), &ZKGroupsModel::modifyItemRequest);
    // A group's own present name counts as used too. Channels behave differently: renaming a
    // channel to its own name succeeds.
    QCOMPARE(m_model->renameItem(groupIndex(0), QStringLiteral("Lobby")), -1);
    QCOMPARE(m_hooks->toasts.last(), uiText(475));
    QCOMPARE(m_model->renameItem(groupIndex(0), QStringLiteral("Yard")), -1);
    QCOMPARE(m_model->renameItem(groupIndex(0), QStringLiteral("Hall")), 0);
    // The two refused attempts announced nothing. The third signal argument carries the new name.
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.first().at(2).toString(), QStringLiteral("Hall"));
    QCOMPARE(committedScalar(QStringLiteral("SELECT Name FROM TGroup WHERE OrderNum = 0")).toString(), QStringLiteral("Hall"));
    QCOMPARE(m_model->renameItem(QModelIndex(), QStringLiteral("x")), -2);
    QCOMPARE(m_hooks->toasts.last(), uiText(486));
}

void TestGroupsModel::renameChannelComparesOnlyOtherChannels()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 3);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    const QString own = m_model->data(channelIndex(0, 0, 0)).toString();
    // The channel itself is left out of the comparison, so keeping its name gives 0 instead of a
    // complaint about a duplicate.
    QCOMPARE(m_model->renameItem(channelIndex(0, 0, 0), own), 0);
    const QString sibling = m_model->data(channelIndex(0, 0, 1)).toString();
    QCOMPARE(m_model->renameItem(channelIndex(0, 0, 0), sibling), -1);
    QCOMPARE(m_hooks->toasts.last(), QStringLiteral("Channel Name already exists"));
    // Two channels that share a name can still be renamed apart.
    ZKGroupChannel *c2 = m_model->groups()[0]->devices()[0]->channels()[2];
    // Set directly, because renameItem would refuse to create this duplicate.
    c2->Name = sibling;
    QCOMPARE(m_model->renameItem(channelIndex(0, 0, 2), QStringLiteral("Back door")), 0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT Name FROM TGroupChannel WHERE ID = ?"), {c2->ID}).toString(),
             QStringLiteral("Back door"));
}

void TestGroupsModel::renameGroupDeviceFollowsEveryGroupAndRefusesSiblingNames()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 1);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 1);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addGroup(QStringLiteral("Yard"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(e, groupIndex(0));
    m_model->addDeviceToGroup(d, groupIndex(1));
    // The name is checked against the other devices of the same group. The refusal must come
    // before anything is changed, which the unchanged name below confirms.
    QCOMPARE(m_model->renameItem(deviceIndex(0, 0), QStringLiteral("Gate")), -1);
    QCOMPARE(m_hooks->toasts.last(), uiText(488));
    QCOMPARE(m_model->data(deviceIndex(0, 0)).toString(), QStringLiteral("Door"));
    QCOMPARE(m_model->renameItem(deviceIndex(0, 0), QStringLiteral("Front door")), 0);
    // The device was renamed through its entry in the first group, and its entry in the second one
    // follows. Both rows in the table have changed as well, hence the count of 2.
    QCOMPARE(m_model->data(deviceIndex(1, 0)).toString(), QStringLiteral("Front door"));
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TGroupDevice WHERE Name = 'Front door'")).toInt(), 2);
}

void TestGroupsModel::deletingGroupAnnouncesAllChannelsFirst()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 2);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 3);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(e, groupIndex(0));
    const QList<int> expected = m_model->channelIdsOfGroup(m_model->groups()[0]);
    QCOMPARE(expected.size(), 5);
    QList<QList<int>> announced;
    // Starts at -1 so that a signal that never came cannot pass for one that came while the cancel
    // count was 0.
    int cancelledBefore = -1;
    // The slot runs inside deleteItem, so the count it reads is the state at the moment of the
    // announcement. Receivers get the IDs before any recording is cancelled.
    connect(m_model.get(), &ZKGroupsModel::deleteItemForhotSpotDeleted, this, [&](const QList<int> &ids) {
        announced.append(ids);
        cancelledBefore = m_hooks->count(QStringLiteral("cancelChannelRecord"));
    });
    QCOMPARE(m_model->deleteItem(groupIndex(0)), 0);
    QCOMPARE(announced.size(), 1);
    // One signal carries all five channels, 2 + 3, in the same order as channelIdsOfGroup gives
    // them.
    QCOMPARE(announced.first(), expected);
    QCOMPARE(cancelledBefore, 0);
    QCOMPARE(m_hooks->count(QStringLiteral("cancelChannelRecord")), 5);
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel")).toInt(), 0);
}

void TestGroupsModel::deletingCheckedChannelLeavesSelection()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 3);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    // In role 33 the value 2 selects a channel for playback, matching Qt::Checked, and 0 removes
    // it.
    QVERIFY(m_model->setData(channelIndex(0, 0, 1), 2, 33));
    QVERIFY(m_model->setData(channelIndex(0, 0, 2), 2, 33));
    QCOMPARE(m_model->checkedCount(), 2);
    QCOMPARE(m_model->deleteItem(channelIndex(0, 0, 1)), 0);
    // Count and list are checked separately, since both must lose the channel. A deleted channel
    // left in the list would be a dangling pointer.
    QCOMPARE(m_model->checkedCount(), 1);
    QCOMPARE(m_model->checkedChannels().size(), 1);
    QCOMPARE(m_hooks->count(QStringLiteral("stopChannelAlarmActions")), 1);
}

void TestGroupsModel::shrinkingDeviceRemovesExcessChannelsCompletely()
{
    // Seventeen channels including the zero channel are NO 0 to 15 plus 200. The device sits in
    // two groups, so the tree holds 34 channels.
    ZKDevice *d = makeDevice(QStringLiteral("DVR"), QStringLiteral("10.0.0.1"), 17, -1, true);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addGroup(QStringLiteral("Yard"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(d, groupIndex(1));
    ZKLocalRecordStrategy &strategy = *newStrategy(3);
    m_model->setCurrentRecordStrategy(&strategy);
    QVERIFY(m_model->setData(deviceIndex(0, 0), 2, 37));
    // Only the first group's 17 channels are on the strategy; the second group's channels of the
    // same device are separate and stay unassigned.
    QCOMPARE(strategy.channels().size(), 17);
    QVERIFY(m_model->setData(channelIndex(0, 0, 12), 2, 33));
    QVERIFY(m_model->setData(channelIndex(0, 0, 16), 2, 33));
    QVERIFY(m_model->setData(channelIndex(0, 0, 1), 2, 33));

    QList<int> announced;
    // Collects the IDs over all signals, so the test does not depend on whether they come in one
    // batch or several.
    connect(m_model.get(), &ZKGroupsModel::deleteItemForhotSpotDeleted, this,
            [&](const QList<int> &ids) { announced += ids; });
    // removeExcessChannels receives only the device and reads its new count, so the count has to
    // be lowered before the call.
    d->ChannelNum = 8;
    m_model->removeExcessChannels(d);

    for (int g = 0; g < 2; ++g) {
        const auto &channels = m_model->groups()[g]->devices()[0]->channels();
        QCOMPARE(channels.size(), 8);
        // The zero channel, NO 200, goes as well, because the rule compares NO with the new count
        // of 8.
        for (const ZKGroupChannel *c : channels)
            QVERIFY(c->NO < 8);
    }
    // Each group loses 17 - 8 = 9 channels, so 18 are announced and 18 have their alarm actions
    // stopped. The strategy keeps 17 - 9 = 8, and of the ticked rows 12, 16 and 1 only row 1
    // survives.
    QCOMPARE(announced.size(), 18);
    QCOMPARE(strategy.channels().size(), 8);
    QCOMPARE(m_model->checkedCount(), 1);
    QCOMPARE(m_model->checkedChannels().size(), 1);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel")).toInt(), 16);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordSchedule")).toInt(), 8);
    QCOMPARE(m_hooks->count(QStringLiteral("stopChannelAlarmActions")), 18);
}

void TestGroupsModel::virtualDevicesFollowTheirRealDevices()
{
    ZKDevice *real = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 4);
    ZKDevice *virt = makeDevice(QStringLiteral("Wall"), QStringLiteral("10.0.0.50"), 0);
    virt->IsVirtualDevice = true;
    quint64 mask = 0;
    // The second argument is the real channel's NO: the entries show NO 1 and NO 3 of the real
    // device.
    QCOMPARE(virt->addVirtualChannels(real, 1, mask), 1);
    QCOMPARE(virt->addVirtualChannels(real, 3, mask), 1);
    // The IDs are set by hand so that the removal by ID further down has known values. They end up
    // in the VirtualChID column.
    virt->getVirtualChannels()[0]->ID = 11;
    virt->getVirtualChannels()[1]->ID = 12;
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    QCOMPARE(m_model->addDeviceToGroup(real, groupIndex(0)), 1);
    QCOMPARE(m_model->addDeviceToGroup(virt, groupIndex(0)), 1);
    QCOMPARE(m_model->addDeviceToGroup(virt, groupIndex(1)), 1);
    QCOMPARE(m_model->addDeviceToGroup(virt, groupIndex(1)), 0); // nothing missing
    // Row 1 shows NO 3 of the real device, named with the device's name and 3 + 1 = 4.
    QCOMPARE(m_model->data(channelIndex(0, 1, 1)).toString(), uiText(478).arg(QStringLiteral("Door")).arg(4));
    // A channel shown by a virtual device knows both sides: device() is the real one that delivers
    // it, and virtualDevice() is the one it is listed under.
    ZKGroupChannel *shown = m_model->groups()[0]->devices()[1]->channels()[0];
    QCOMPARE(shown->device(), real);
    QCOMPARE(shown->virtualDevice(), virt);
    QCOMPARE(int(shown->NO), 1);

    // Renaming the real device renames what virtual devices show of it.
    QCOMPARE(m_model->renameItem(deviceIndex(0, 0), QStringLiteral("Front")), 0);
    // The 2 is the real channel's NO 1 plus one. The channel's text is built from the real
    // device's name, so it has to be rebuilt when that device is renamed.
    QCOMPARE(shown->Name, QStringLiteral("%1(Front_2)").arg(uiText(1489)));
    // A new virtual-device name reaches only the first group device that shows it.
    QCOMPARE(m_model->renameDeviceInGroups(virt, QStringLiteral("Wall 2")), 0);
    QCOMPARE(m_model->data(deviceIndex(0, 1)).toString(), QStringLiteral("Wall 2"));
    QCOMPARE(m_model->data(deviceIndex(1, 0)).toString(), QStringLiteral("Wall"));

    // Unchecking the virtual device's channels leaves the real device's own ones selected.
    QVERIFY(m_model->setData(channelIndex(0, 0, 1), 2, 33));
    // Both ticked rows stand for NO 1 of the same real device, once directly and once through the
    // virtual device. Unchecking must therefore go by virtualDevice(); going by device() and NO
    // would drop both.
    QVERIFY(m_model->setData(channelIndex(0, 1, 0), 2, 33));
    m_model->uncheckChannelsOfDevice(virt);
    QCOMPARE(m_model->checkedChannels(), QList<ZKGroupChannel *>{m_model->groups()[0]->devices()[0]->channels()[1]});

    QSignalSpy announced(m_model.get(), &ZKGroupsModel::deleteItemForhotSpotDeleted);
    // -1 for either ID must match nothing. It is not a wildcard, so neither call removes or
    // announces a channel.
    m_model->removeVirtualChannelRows(-1, 11);
    m_model->removeVirtualChannelRows(virt->ID, -1);
    QCOMPARE(announced.count(), 0);
    // The virtual device is in both groups, so the one virtual channel has two rows in the tree,
    // each announced by its own signal.
    m_model->removeVirtualChannelRows(virt->ID, 11);
    QCOMPARE(announced.count(), 2);
    QCOMPARE(m_model->rowCount(deviceIndex(0, 1)), 1);
    QCOMPARE(m_model->rowCount(deviceIndex(1, 0)), 1);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel WHERE VirtualChID = 11")).toInt(), 0);
}

void TestGroupsModel::removedDeviceLeavesEveryGroup()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 2);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 2);
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(e, groupIndex(0));
    m_model->addDeviceToGroup(d, groupIndex(1));
    // The ticked channel is in the second group, which makes sure that the selection is cleaned
    // there too and not just in the first group that contains the device.
    QVERIFY(m_model->setData(channelIndex(1, 0, 0), 2, 33));
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    m_model->removeDevice(d);
    // One removal for each group device. The channels go with their parent and are not announced
    // as rows of their own.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(m_model->rowCount(groupIndex(0)), 1);
    QCOMPARE(m_model->rowCount(groupIndex(1)), 0);
    QCOMPARE(m_model->checkedCount(), 0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TGroupDevice")).toInt(), 1);
    m_model->removeDevice(nullptr);
}

void TestGroupsModel::sortingByNameIsStored()
{
    for (const char *name : {"Yard", "Hall", "Lobby"})
        m_model->addGroup(QString::fromLatin1(name));
    m_model->sortGroupsByName();
    QCOMPARE(m_model->groups().first()->Name, QStringLiteral("Hall"));
    // The query returns its first row, the lowest order number, so this passes only if the new
    // order was written and not just shown.
    QCOMPARE(committedScalar(QStringLiteral("SELECT Name FROM TGroup ORDER BY OrderNum")).toString(), QStringLiteral("Hall"));
}

// ---------------------------------------------------------------------------------------------

void TestGroupsModel::playbackLimitRefusesTheNextChannel_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("4") << 4;
    QTest::newRow("16") << 16;
}

void TestGroupsModel::playbackLimitRefusesTheNextChannel()
{
    QFETCH(int, limit);
    maxPlaybackChannels() = limit;
    // One channel more than the limit: with limit 4 the rows 0 to 3 are accepted and row 4 is the
    // one refused.
    ZKDevice *d = makeDevice(QStringLiteral("NVR"), QStringLiteral("10.0.0.1"), limit + 1);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    for (int i = 0; i < limit; ++i)
        QVERIFY(m_model->setData(channelIndex(0, 0, i), 2, 33));
    QSignalSpy changed(m_model.get(), &ZKGroupsModel::modelCheckBoxChange);
    // A refusal at the limit still returns true and emits the change signal, though the channel
    // stays at 0. Callers must not read the return value as proof that the channel was selected.
    QVERIFY(m_model->setData(channelIndex(0, 0, limit), 2, 33));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_model->checkedCount(), limit);
    QCOMPARE(m_model->data(channelIndex(0, 0, limit), 33).toInt(), 0);
    QCOMPARE(m_hooks->toasts.last(),
             QStringLiteral("Only support %1 channel payback at the same time").arg(limit));
    // Checking a selected channel again does not count it twice.
    QVERIFY(m_model->setData(channelIndex(0, 0, 0), 2, 33));
    QCOMPARE(m_model->checkedCount(), limit);
    // Returns the former selection and empties it in one step. The first entry is still the
    // channel ticked first, so ticking it again above did not move it.
    const QList<ZKGroupChannel *> former = m_model->clearCheckedChannels();
    QCOMPARE(former.size(), limit);
    QCOMPARE(former.first(), m_model->groups()[0]->devices()[0]->channels()[0]);
    QCOMPARE(m_model->checkedCount(), 0);
}

void TestGroupsModel::uncheckingAnUnselectedChannelIsRefused()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 2);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    QSignalSpy changed(m_model.get(), &ZKGroupsModel::modelCheckBoxChange);
    // Unlike a tick beyond the limit, this returns false and emits nothing.
    QVERIFY(!m_model->setData(channelIndex(0, 0, 0), 0, 33));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_model->checkedCount(), 0);
    // A group accepts a tick in role 33 but passes it on to no channel. Playback channels are
    // chosen one by one, which is why the count stays 0.
    QVERIFY(m_model->setData(groupIndex(0), 2, 33));
    QCOMPARE(m_model->checkedCount(), 0);
}

void TestGroupsModel::groupTickSkipsChannelsOnTheStrategyDeviceTickRestartsThem()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 3);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    ZKLocalRecordStrategy &current = *newStrategy(1);
    ZKLocalRecordStrategy &other = *newStrategy(2);
    m_model->setCurrentRecordStrategy(&other);
    QVERIFY(m_model->setData(channelIndex(0, 0, 0), 2, 37));
    m_model->setCurrentRecordStrategy(&current);
    // The start for the group tick is now one channel on the other strategy, one already on the
    // current strategy and one on none.
    QVERIFY(m_model->setData(channelIndex(0, 0, 1), 2, 37));

    // The operator is a single shared object, so the spy is attached only now and does not count
    // the ticks above.
    QSignalSpy stopped(ZKLocalRecordOperator::getInstance(), &ZKLocalRecordOperator::channelRecordStopped);
    // The group tick leaves the second channel running, moves the first and assigns the third,
    // which had nothing to stop. That gives one stop and three channels on the current strategy.
    QVERIFY(m_model->setData(groupIndex(0), 2, 37));
    // Only the channel on the other strategy is stopped and moved.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(current.channels().size(), 3);
    QVERIFY(other.channels().isEmpty());
    stopped.clear();
    // On a device the same tick stops and reassigns all three channels, although they are already
    // on the strategy, so their recordings are interrupted.
    QVERIFY(m_model->setData(deviceIndex(0, 0), 2, 37));
    QCOMPARE(stopped.count(), 3);
    QCOMPARE(current.channels().size(), 3);

    // Value 1 on a channel changes nothing but recomputes.
    QVERIFY(m_model->setData(channelIndex(0, 0, 0), 1, 37));
    QCOMPARE(current.channels().size(), 3);
    QCOMPARE(m_model->data(deviceIndex(0, 0), 37).toInt(), 2);
    QVERIFY(m_model->setData(channelIndex(0, 0, 0), 0, 37));
    // Two of three channels are left on the strategy, so the device shows 1, partly assigned, and
    // so does the group above it.
    QCOMPARE(m_model->data(deviceIndex(0, 0), 37).toInt(), 1);
    QCOMPARE(m_model->data(groupIndex(0), 37).toInt(), 1);
}

void TestGroupsModel::recordTriStates()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 2);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 2);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(e, groupIndex(0));
    ZKLocalRecordStrategy &s = *newStrategy(1);
    m_model->setCurrentRecordStrategy(&s);
    QVERIFY(m_model->setData(deviceIndex(0, 0), 2, 37));
    QCOMPARE(m_model->data(deviceIndex(0, 0), 37).toInt(), 2);
    // The states are 0 for none, 1 for part and 2 for all. The first device is complete and the
    // second has nothing, so the group shows 1 until the second device is ticked too.
    QCOMPARE(m_model->data(groupIndex(0), 37).toInt(), 1);
    QVERIFY(m_model->setData(deviceIndex(0, 1), 2, 37));
    QCOMPARE(m_model->data(groupIndex(0), 37).toInt(), 2);

    // A group device without channels: 2 after selecting the strategy, 0 when recomputed.
    m_model->deleteItem(channelIndex(0, 1, 1));
    // The channels are deleted from the last row up, because removing row 0 first would shift the
    // other one.
    m_model->deleteItem(channelIndex(0, 1, 0));
    m_model->setCurrentRecordStrategy(&s);
    QCOMPARE(m_model->data(deviceIndex(0, 1), 37).toInt(), 2);
    m_model->updateDeviceCheckState(m_model->groups()[0]->devices()[1], true);
    QCOMPARE(m_model->data(deviceIndex(0, 1), 37).toInt(), 0);
}

void TestGroupsModel::alarmClearZeroesSoundWord()
{
    ZKDevice *d = makeDevice(QStringLiteral("DVR"), QStringLiteral("10.0.0.1"), 3, -1, true);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->setCurrentAlarmStrategy(4);
    QVERIFY(m_model->setData(groupIndex(0), 2, 40));
    // Row 2 is the zero channel, so a tick on the group reaches it like the others.
    QCOMPARE(m_model->data(channelIndex(0, 0, 2), 40).toInt(), 2);
    // The device has NO 0, 1 and 200, so both an ordinary channel and the zero channel start with
    // sound bits set. Clearing the assignment must reset the whole word for both.
    d->setAlarmSoundBits(1, 0xff);
    d->setAlarmSoundBits(200, 0xff);
    QVERIFY(m_model->setData(deviceIndex(0, 0), 0, 40));
    QCOMPARE(d->alarmSoundBits(1), 0u);
    QCOMPARE(d->alarmSoundBits(200), 0u);
    const ZKGroupChannel *c = m_model->groups()[0]->devices()[0]->channels()[0];
    // -1 is the value for no strategy, in the assignment and in the mark alike.
    QCOMPARE(c->alarmStrategyID, -1);
    QCOMPARE(c->alarmStrategyMark, -1);
    QCOMPARE(m_model->data(groupIndex(0), 40).toInt(), 0);
}

void TestGroupsModel::assignmentsAreStoredAtOnceAndReloaded()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 3);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    ZKLocalRecordStrategy &s = *newStrategy(9);
    m_model->setCurrentRecordStrategy(&s);
    m_model->setCurrentAlarmStrategy(5);
    QVERIFY(m_model->setData(channelIndex(0, 0, 1), 2, 37));
    QVERIFY(m_model->setData(deviceIndex(0, 0), 2, 40));
    // All three channels got alarm strategy 5 through the device, and taking one off leaves the
    // two rows counted below.
    QVERIFY(m_model->setData(channelIndex(0, 0, 2), 0, 40));
    const qint64 id1 = m_model->groups()[0]->devices()[0]->channels()[1]->ID;

    // Written already, without any exit write-back: a killed process keeps them.
    QCOMPARE(committedScalar(QStringLiteral("SELECT StrategyID FROM TLocalRecordSchedule WHERE ChannelID = ?"), {id1}).toInt(), 9);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordSchedule")).toInt(), 1);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy WHERE StrategyID = 5")).toInt(), 2);

    // A deleted channel takes its rows along.
    QCOMPARE(m_model->deleteItem(channelIndex(0, 0, 1)), 0);
    // The deleted channel held the one schedule row, so none is left. It also held an alarm row,
    // which leaves a single alarm row, that of the first channel.
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordSchedule")).toInt(), 0);

    // Read straight from the table and handed to the new model below, which gets its alarm
    // assignments through applyChannelAlarmStrategies. The inner block ends the database object
    // before the model is replaced.
    QList<ZKChannelAlarmAssignment> assignments;
    {
        ZKDatabase db;
        QVERIFY(db.exec(QStringLiteral("SELECT ChannelID, StrategyID FROM TChannelAlarmStrategy"), {}, "test"));
        while (db.query.next())
            assignments.append({db.query.value(0).toLongLong(), db.query.value(1).toLongLong()});
    }
    ZKGroupsModel *model = reopen();
    model->applyChannelAlarmStrategies(assignments);
    model->setCurrentAlarmStrategy(5);
    QCOMPARE(model->data(model->index(0, 0, model->index(0, 0, model->index(0, 0))), 40).toInt(), 2);
    // Two channels are left and just the first has strategy 5, so the device shows 1 while that
    // channel shows 2.
    QCOMPARE(model->data(model->index(0, 0, model->index(0, 0)), 40).toInt(), 1);
    // The exit write-back leaves no row for unassigned channels.
    m_model.reset();
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy")).toInt(), 1);
}

void TestGroupsModel::withoutRightTheTickIsRefused()
{
    // The model was built while the super user was set; the refusals below show that the right is
    // checked at each tick.
    setUser(ZKUser::Operator);
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 1);
    m_model->addGroup(QStringLiteral("Lobby"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    ZKLocalRecordStrategy &s = *newStrategy(1);
    QVERIFY(!m_model->setData(channelIndex(0, 0, 0), 2, 37)); // no strategy being edited
    m_model->setCurrentRecordStrategy(&s);
    // Now a strategy is selected, so the refusal can only come from the missing right, and the
    // toast names that right. The empty channel list at the end shows that nothing was assigned
    // before the check.
    QVERIFY(!m_model->setData(channelIndex(0, 0, 0), 2, 37));
    QCOMPARE(m_hooks->toasts.last(), ZKRights::refusalText(ZKRights::LocalRecordSchedule));
    QVERIFY(!m_model->setData(channelIndex(0, 0, 0), 2, 40));
    QVERIFY(s.channels().isEmpty());
}

// ---------------------------------------------------------------------------------------------

void TestGroupsModel::groupMoves_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");
    QTest::addColumn<bool>("above");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("order");
    // Rows are counted before the move. Taking C from row 2 above A in row 0 gives CAB, and taking
    // A below C gives BCA.
    QTest::newRow("above the first") << 2 << 0 << true << 1 << QStringLiteral("CAB");
    QTest::newRow("below the last") << 0 << 2 << false << 1 << QStringLiteral("BCA");
    // A move that would change nothing is reported as -1, like a refusal, and the order stays the
    // same.
    QTest::newRow("onto its own place") << 1 << 1 << true << -1 << QStringLiteral("ABC");
}

void TestGroupsModel::groupMoves()
{
    QFETCH(int, source);
    QFETCH(int, destination);
    QFETCH(bool, above);
    QFETCH(int, result);
    QFETCH(QString, order);
    for (const char *name : {"A", "B", "C"})
        m_model->addGroup(QString::fromLatin1(name));
    QCOMPARE(m_model->moveItem(groupIndex(source), groupIndex(destination), above), result);
    QString names;
    for (const ZKGroup *g : m_model->groups())
        names += g->Name;
    QCOMPARE(names, order);
    // A missing destination has its own code, -2, apart from the -1 of a move that is not
    // possible.
    QCOMPARE(m_model->moveItem(groupIndex(0), QModelIndex(), true), -2);
}

void TestGroupsModel::groupDeviceMoves()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 1);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 1);
    ZKDevice *f = makeDevice(QStringLiteral("Hall"), QStringLiteral("10.0.0.3"), 1);
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(e, groupIndex(0));
    m_model->addDeviceToGroup(f, groupIndex(1));
    // The pointer is kept across all moves: a move relocates the same object instead of making a
    // new one, so pointers held elsewhere stay valid.
    ZKGroupDevice *door = m_model->groups()[0]->devices()[0];

    QCOMPARE(m_model->moveItem(deviceIndex(0, 0), groupIndex(0), true), -1); // no group before A
    // Dropping a device on a group puts it where the drop line is drawn: below the group's row
    // means the top of that group, and above it means the end of the group before. Hence the
    // refusal above the first group.
    QCOMPARE(m_model->moveItem(deviceIndex(0, 0), groupIndex(1), false), 1); // top of B
    QCOMPARE(m_model->groups()[1]->devices().first(), door);
    // A move between groups has to rewrite the parent in the table, not just the order numbers, or
    // the device would be back in its former group after a restart.
    QCOMPARE(committedScalar(QStringLiteral("SELECT GroupID FROM TGroupDevice WHERE ID = ?"), {door->ID}).toLongLong(),
             m_model->groups()[1]->ID);
    QCOMPARE(m_model->parent(m_model->indexOfGroupDevice(door)), groupIndex(1));

    QCOMPARE(m_model->moveItem(deviceIndex(1, 0), groupIndex(1), true), 1); // end of A
    QCOMPARE(m_model->groups()[0]->devices().last(), door);

    // Onto another device of its own group, above it; then onto a channel of that device: right
    // after it.
    QCOMPARE(m_model->moveItem(deviceIndex(0, 1), deviceIndex(0, 0), true), 1);
    QCOMPARE(m_model->groups()[0]->devices()[0], door);
    // Dropped on a channel, the device lands after that channel's device even though the call says
    // above, since a group device cannot stand among channels.
    QCOMPARE(m_model->moveItem(deviceIndex(0, 0), channelIndex(0, 1, 0), true), 1);
    QCOMPARE(m_model->groups()[0]->devices()[1], door);
    QCOMPARE(m_model->moveItem(deviceIndex(0, 1), deviceIndex(0, 0), true), 1);
    QCOMPARE(m_model->groups()[0]->devices()[0], door);
    QCOMPARE(committedScalar(QStringLiteral("SELECT OrderNum FROM TGroupDevice WHERE ID = ?"), {door->ID}).toInt(), 0);
}

void TestGroupsModel::groupDeviceConflictIsRefused()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 1);
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(d, groupIndex(1));
    QSignalSpy moved(m_model.get(), &QAbstractItemModel::rowsMoved);
    // A group shows a device at most once, and B already has this one. The check comes before the
    // move begins, so views never see rows moving and the source group keeps its entry.
    QCOMPARE(m_model->moveItem(deviceIndex(0, 0), groupIndex(1), false), -1);
    QCOMPARE(m_hooks->toasts.last(), uiText(492));
    QCOMPARE(moved.count(), 0);
    QCOMPARE(m_model->rowCount(groupIndex(0)), 1);
}

void TestGroupsModel::channelMoves()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 3);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 2);
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(e, groupIndex(0));
    // A reference to the model's live list, so the checks below see the order after each move. The
    // channel pointers are copied out because their rows change.
    const auto &channels = m_model->groups()[0]->devices()[0]->channels();
    ZKGroupChannel *c0 = channels[0];
    ZKGroupChannel *c2 = channels[2];

    // A channel cannot change its device, so a drop on another device's channel is refused.
    QCOMPARE(m_model->moveItem(channelIndex(0, 0, 0), channelIndex(0, 1, 0), true), -1);
    QCOMPARE(m_model->moveItem(channelIndex(0, 0, 2), deviceIndex(0, 0), true), -1);
    // Below its own device's row means the top of that device: the order c0, c1, c2 becomes c2,
    // c0, c1.
    QCOMPARE(m_model->moveItem(channelIndex(0, 0, 2), deviceIndex(0, 0), false), 1);
    QCOMPARE(channels[0], c2);
    // Above the next device means the end of its own, the same place on screen. Row 1 is c0 by
    // now, and the order becomes c2, c1, c0.
    QCOMPARE(m_model->moveItem(channelIndex(0, 0, 1), deviceIndex(0, 1), true), 1); // end of its device
    QCOMPARE(channels[2], c0);
    QCOMPARE(m_model->moveItem(channelIndex(0, 0, 0), channelIndex(0, 0, 0), true), -1);
    // The last device's channel dropped above the next group goes to its end.
    QCOMPARE(m_model->moveItem(channelIndex(0, 1, 0), groupIndex(1), true), 1);
    // Below the next group's row would be inside that group, which is not the channel's device, so
    // it is refused.
    QCOMPARE(m_model->moveItem(channelIndex(0, 1, 0), groupIndex(1), false), -1);
    QCOMPARE(committedScalar(QStringLiteral("SELECT OrderNum FROM TGroupChannel WHERE ID = ?"), {c0->ID}).toInt(), 2);
}

void TestGroupsModel::orderSurvivesARestartWithoutExit()
{
    ZKDevice *d = makeDevice(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 2);
    ZKDevice *e = makeDevice(QStringLiteral("Gate"), QStringLiteral("10.0.0.2"), 2);
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    m_model->addDeviceToGroup(d, groupIndex(0));
    m_model->addDeviceToGroup(e, groupIndex(0));
    // Each of these moves changes the rows for the next one: with B on top, group A is row 1 from
    // here on, which explains the indexes used below.
    QCOMPARE(m_model->moveItem(groupIndex(1), groupIndex(0), true), 1);
    QCOMPARE(m_model->moveItem(deviceIndex(1, 1), deviceIndex(1, 0), true), 1);
    QCOMPARE(m_model->moveItem(channelIndex(1, 0, 1), channelIndex(1, 0, 0), true), 1);

    // A second model reads the database while the first never reached its exit write-back.
    ZKGroupsModel second;
    QCOMPARE(second.data(second.index(0, 0)).toString(), QStringLiteral("B"));
    const QModelIndex a = second.index(1, 0);
    QCOMPARE(second.data(second.index(0, 0, a)).toString(), QStringLiteral("Gate"));
    // Gate's second channel was moved to the top, so it is now first under its own name, number 2.
    // Names do not follow the row.
    QCOMPARE(second.data(second.index(0, 0, second.index(0, 0, a))).toString(), uiText(477).arg(2));
}

void TestGroupsModel::dragCarriesIdsAndOnlyThisProcessMayDrop()
{
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    std::unique_ptr<QMimeData> mime(m_model->mimeData({groupIndex(1)}));
    QVERIFY(mime);
    QVERIFY(m_model->canDropMimeData(mime.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    // The result is not compared; the new order shows that the drop took effect. Row 0 under the
    // root puts the dragged group first.
    m_model->dropMimeData(mime.get(), Qt::MoveAction, 0, 0, QModelIndex());
    QCOMPARE(m_model->groups().first()->Name, QStringLiteral("B"));

    // The same item from another process is refused.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The drag data are the process ID, the item type, 1 for a group, and the database ID. The
    // casts fix the widths, because QDataStream writes as many bytes as the type has. Any process
    // ID but the own one must be refused, since the IDs mean something only in this process's
    // model.
    out << qint64(QCoreApplication::applicationPid() + 1) << qint32(1) << m_model->groups().last()->ID;
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(ZKGroupsModel::kItemMimeType), bytes);
    QVERIFY(!m_model->canDropMimeData(&foreign, Qt::MoveAction, 0, 0, QModelIndex()));
    // dropMimeData has to check by itself and cannot rely on canDropMimeData having been asked
    // before.
    QVERIFY(!m_model->dropMimeData(&foreign, Qt::MoveAction, 0, 0, QModelIndex()));
    QCOMPARE(m_model->groups().first()->Name, QStringLiteral("B"));
    // Truncated data is refused too.
    QMimeData cut;
    // Five bytes end inside the eight-byte process ID, so reading must notice the short stream
    // instead of using a half-read value.
    cut.setData(QString::fromLatin1(ZKGroupsModel::kItemMimeType), mime->data(QString::fromLatin1(ZKGroupsModel::kItemMimeType)).left(5));
    QVERIFY(!m_model->canDropMimeData(&cut, Qt::MoveAction, 0, 0, QModelIndex()));
}

// The test class is declared in a source file, so the generated moc code has to be included below
// it; without that include the Q_OBJECT class does not link.
QTEST_MAIN(TestGroupsModel)
#include "tst_groupsmodel.moc"
