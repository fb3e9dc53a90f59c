// The map registry: its list and channel index, the failures it reports, and the on-map marks it
// gives the group tree when it loads.
#include "emaptestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/session/zkdevice.h"
#include "emap/zkemapsmodel.h"

#include <QPointer>
#include <QTest>
#include <memory>

// Checks ZKEMapsModel without any window. Each test builds its own registry, whose constructor
// loads the maps and the channel index from the database, so rows written beforehand are picked up
// while later changes have to go through the registry's methods. init() supplies a new database
// and hooks that record notices. Failures are provoked with SQL, by dropping tables or adding a
// trigger, and the tests then compare the list in memory, the stored rows and the notices.
class TestEmapsModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { loadEnglishTexts(); }
    void init();
    void cleanup();

    void channelIndex_data();
    void channelIndex();
    void removeMapFromChannelsReportsChannelsLeftWithoutMap();
    void containsAndNamesAreExact();
    void addAndModifyKeepTheListInStep();
    void failingAddShowsOneNoticeAndLeavesTheList();
    void failingModifyKeepsTheHeldRecord();
    void loadingMarksTheChannelsOnMaps();

private:
    ZKDevice *makeDevice(const QString &name, int channels);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<RecordingHooks> m_hooks;
    QList<ZKDevice *> m_devices;
};

void TestEmapsModel::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_hooks = std::make_unique<RecordingHooks>();
}

void TestEmapsModel::cleanup()
{
    // The current user is global state, so the one set by the loading test must not stay behind
    // for another test.
    Model_ServiceLocator::setCurUser(nullptr);
    qDeleteAll(m_devices);
    m_devices.clear();
    m_hooks.reset();
    m_db.reset();
}

// Stores a device and also enters it in the hooks under its ID, which is read only after
// addDevice() has run. The last part of the address counts up from 1, so devices of one test
// differ although they share a port.
ZKDevice *TestEmapsModel::makeDevice(const QString &name, int channels)
{
    auto *device = new ZKDevice;
    device->Name = name;
    device->Address = QStringLiteral("10.0.0.%1").arg(m_devices.size() + 1);
    device->Port = 6000;
    device->ChannelNum = unsigned(channels);
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
    ZKDeviceTable table;
    table.addDevice(device);
    m_hooks->devices.insert(device->ID, device);
    m_devices.append(device);
    return device;
}

// Operations applied in order to a registry, then the entry of channel 9.
void TestEmapsModel::channelIndex_data()
{
    QTest::addColumn<QList<int>>("linksTo");        // maps channel 9 is placed on
    QTest::addColumn<QList<int>>("unlinkFrom");     // unlink calls, in order
    QTest::addColumn<QList<bool>>("results");       // their results
    QTest::addColumn<QList<int>>("left");           // what stays
    QTest::addColumn<bool>("entryLeft");
    // Unlinking 3 from {3, 4} leaves {4} and returns false. In the next row the second call finds
    // only 4, drops the entry and returns true.
    QTest::newRow("two maps, one unlinked") << QList<int>{3, 4} << QList<int>{3} << QList<bool>{false} << QList<int>{4} << true;
    QTest::newRow("two maps, both unlinked") << QList<int>{3, 4} << QList<int>{3, 4} << QList<bool>{false, true}
                                            << QList<int>{} << false;
    // When a single ID is left, the entry is dropped without comparing it: unlinking 7 from {3}
    // returns true and leaves nothing.
    QTest::newRow("single id is not compared") << QList<int>{3} << QList<int>{7} << QList<bool>{true} << QList<int>{} << false;
    // -1 clears the whole entry yet returns false, so for -1 the result does not tell whether the
    // channel is still on a map.
    QTest::newRow("all maps") << QList<int>{3, 4, 4} << QList<int>{-1} << QList<bool>{false} << QList<int>{} << false;
    // A map is listed once per link, and one call removes one of them: {3, 3} becomes {3}.
    QTest::newRow("twice on one map") << QList<int>{3, 3} << QList<int>{3} << QList<bool>{false} << QList<int>{3} << true;
    // A channel without an entry counts as being on no map, hence true.
    QTest::newRow("unknown channel") << QList<int>{} << QList<int>{3} << QList<bool>{true} << QList<int>{} << false;
}

void TestEmapsModel::channelIndex()
{
    QFETCH(QList<int>, linksTo);
    QFETCH(QList<int>, unlinkFrom);
    QFETCH(QList<bool>, results);
    QFETCH(QList<int>, left);
    QFETCH(bool, entryLeft);
    ZKEMapsModel registry;
    for (int map : linksTo)
        registry.linkChannelToMap(9, map);
    QList<bool> got;
    for (int map : unlinkFrom)
        got << registry.unlinkChannelFromMap(9, map);
    QCOMPARE(got, results);
    QCOMPARE(registry.mapsOfChannel(9), left);
    // Checked separately because mapsOfChannel() gives an empty list both for an empty entry and
    // for a missing one.
    QCOMPARE(registry.hasChannelEntry(9), entryLeft);
}

void TestEmapsModel::removeMapFromChannelsReportsChannelsLeftWithoutMap()
{
    ZKEMapsModel registry;
    registry.linkChannelToMap(9, 3);
    registry.linkChannelToMap(9, 4);
    registry.linkChannelToMap(11, 3);
    registry.linkChannelToMap(12, 3);
    registry.linkChannelToMap(12, 3);
    // Before the call the index is 9: {3, 4}, 11: {3}, 12: {3, 3}. One occurrence of 3 is taken
    // from each, which gives 9: {4}, 11: {}, 12: {3}. Only 11 ends up without a map, so only 11 is
    // reported.
    QCOMPARE(registry.removeMapFromChannels(3), QList<int>{11});
    QCOMPARE(registry.mapsOfChannel(9), QList<int>{4});
    // Here the emptied entry stays in the index, while unlinkChannelFromMap() drops it.
    QVERIFY(registry.hasChannelEntry(11));
    QVERIFY(registry.mapsOfChannel(11).isEmpty());
    QCOMPARE(registry.mapsOfChannel(12), QList<int>{3});
}

void TestEmapsModel::containsAndNamesAreExact()
{
    std::unique_ptr<ZKEmap> lobby(insertTestMap(QStringLiteral("Lobby")));
    ZKEMapsModel registry;
    QCOMPARE(registry.mapList().size(), 1);
    // -1 is accepted as a valid target although no map has that ID.
    QVERIFY(registry.containsMap(-1));
    QVERIFY(registry.containsMap(int(lobby->ID)));
    QVERIFY(!registry.containsMap(int(lobby->ID) + 1));
    QVERIFY(registry.isMapNameUsed(QStringLiteral("Lobby")));
    // Names are compared exactly: a different case or a trailing space makes a different name.
    QVERIFY(!registry.isMapNameUsed(QStringLiteral("lobby")));
    QVERIFY(!registry.isMapNameUsed(QStringLiteral("Lobby ")));
    // A map keeping its own name.
    QVERIFY(!registry.isMapNameUsed(QStringLiteral("Lobby"), registry.mapList().first()));

    ZKEMapsModel empty;
    QVERIFY(empty.containsMap(-1));
}

void TestEmapsModel::addAndModifyKeepTheListInStep()
{
    ZKEMapsModel registry;
    auto *hall = new ZKEmap(QStringLiteral("Hall"), QStringLiteral("/m/Hall.png"));
    QVERIFY(registry.addMap(hall));
    QVERIFY(hall->ID > 0);
    QCOMPARE(registry.mapList(), QList<ZKEmap *>{hall});
    // Set on the held object to show that modifyMap() does not lose it.
    hall->opened = true;

    ZKEmap changed(*hall);
    changed.Name = QStringLiteral("Great hall");
    changed.ZoomRate = 1234567.25;
    QVERIFY(registry.modifyMap(&changed));
    QCOMPARE(hall->Name, QStringLiteral("Great hall"));
    QVERIFY(hall->opened);
    // Compared with == on purpose, as QCOMPARE() is tolerant for doubles. The value is exact in
    // binary, and rounding it to six digits would give 1234570 and fail.
    QVERIFY(hall->ZoomRate == 1234567.25);

    ZKEmap stranger;
    stranger.ID = hall->ID + 100;
    // An unknown ID is refused quietly, unlike a database failure, which shows a notice.
    QVERIFY(!registry.modifyMap(&stranger));
    QVERIFY(m_hooks->toasts.isEmpty());

    QVERIFY(!registry.removeMap(&stranger));
    // removeMap() only takes the map off the list. The object is then the caller's to delete, and
    // its row stays in the database, which is why the reloaded registry below still finds it under
    // the new name.
    QVERIFY(registry.removeMap(hall));
    QVERIFY(registry.mapList().isEmpty());
    delete hall;

    ZKEMapsModel reloaded;
    QCOMPARE(reloaded.mapList().size(), 1);
    QCOMPARE(reloaded.mapList().first()->Name, QStringLiteral("Great hall"));
}

void TestEmapsModel::failingAddShowsOneNoticeAndLeavesTheList()
{
    // Built while the tables still exist, so only the add fails and not the loading.
    ZKEMapsModel registry;
    {
        ZKEmapTable table;
        QVERIFY(table.exec(QStringLiteral("DROP TABLE TEmapObject"), {}, "test"));
        QVERIFY(table.exec(QStringLiteral("DROP TABLE TEmap"), {}, "test"));
    }
    // A QPointer turns null when its object is deleted. It shows that a failed addMap() deletes
    // the map, so a caller must neither use nor delete it afterwards.
    QPointer<ZKEmap> map = new ZKEmap(QStringLiteral("Hall"), QStringLiteral("/m/Hall.png"));
    QVERIFY(!registry.addMap(map));
    QVERIFY(map.isNull());
    QVERIFY(registry.mapList().isEmpty());
    QCOMPARE(m_hooks->toasts, QStringList{uiText(452)});
}

void TestEmapsModel::failingModifyKeepsTheHeldRecord()
{
    std::unique_ptr<ZKEmap> row(insertTestMap(QStringLiteral("Hall")));
    ZKEMapsModel registry;
    // Works on a copy, so the held record can only change if modifyMap() writes to it.
    ZKEmap changed(*registry.mapList().first());
    changed.Name = QStringLiteral("Other");
    {
        ZKEmapTable table;
        QVERIFY(table.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TEmap BEGIN SELECT RAISE(ABORT, 'no'); END"),
                           {}, "test"));
    }
    QVERIFY(!registry.modifyMap(&changed));
    // The held record may take the new values only once the database has accepted them, or list
    // and table would disagree.
    QCOMPARE(registry.mapList().first()->Name, QStringLiteral("Hall"));
    QCOMPARE(m_hooks->toasts, QStringList{uiText(453)});
}

void TestEmapsModel::loadingMarksTheChannelsOnMaps()
{
    auto *user = new ZKUser;
    user->ID = 7;
    user->Name = QStringLiteral("tester");
    user->Type = qint8(ZKUser::SuperUser);
    storeTestUserRow(user->ID, user->Name);
    Model_ServiceLocator::setCurUser(user);
    ZKDevice *door = makeDevice(QStringLiteral("Door"), 3);
    auto groups = std::make_unique<ZKGroupsModel>();
    QVERIFY(groups->addGroup(QStringLiteral("Lobby")));
    QCOMPARE(groups->addDeviceToGroup(door, groups->index(0, 0)), 1);
    const QList<ZKGroupChannel *> channels = groups->groups()[0]->devices()[0]->channels();
    std::unique_ptr<ZKEmap> a(insertTestMap(QStringLiteral("A")));
    std::unique_ptr<ZKEmap> b(insertTestMap(QStringLiteral("B")));
    // Channel 0 of the device is placed on A and B, channel 2 on B, and channel 1 nowhere. The
    // type 1 row holds a map ID as its target and must not mark a channel.
    QVERIFY(insertTestObject(a->ID, 0, channels[0]->ID));
    QVERIFY(insertTestObject(b->ID, 0, channels[0]->ID));
    QVERIFY(insertTestObject(b->ID, 0, channels[2]->ID));
    QVERIFY(insertTestObject(a->ID, 1, b->ID));

    // Constructed last, because loading is the step that sets onMap on channels already in the
    // tree.
    ZKEMapsModel registry;
    QVERIFY(channels[0]->onMap);
    QVERIFY(!channels[1]->onMap);
    QVERIFY(channels[2]->onMap);
    QCOMPARE(registry.mapsOfChannel(int(channels[0]->ID)), (QList<int>{int(a->ID), int(b->ID)}));
    QCOMPARE(registry.mapsOfChannel(int(channels[2]->ID)), QList<int>{int(b->ID)});
    QCOMPARE(registry.mapList().size(), 2);

    // A channel removed from the tree takes its camera objects along; hot regions stay.
    const qint64 removed = channels[0]->ID;
    // The inner index is the first group and the outer one its first child. The channel ID was
    // read beforehand, so the query does not need the channel object after the deletion.
    QVERIFY(groups->deleteItem(groups->index(0, 0, groups->index(0, 0))) >= 0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE ChannelID = ?"), {removed}).toInt(), 0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE Type = 1")).toInt(), 1);
}

QTEST_MAIN(TestEmapsModel)
#include "tst_emapsmodel.moc"
