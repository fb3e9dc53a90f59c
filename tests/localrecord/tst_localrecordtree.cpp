// The local playback record tree over the console's own models: files entered and deleted on a
// recording thread, renames and deleted devices in the groups model, the 32-channel selection,
// and the day file lists of the playback windows.
#include "recordconsoletestsupport.h"
#include "deadport.h"
#include "testthread.h"
#include "testzone.h"
#include "testwait.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkchannelright.h"
#include "db/zkcuruserright.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordfilemng.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Fixed day the recordings are dated from, so that no result depends on the clock. Later days are
// written as kDay.addDays(n), which makes kDay itself the oldest day wherever a test needs one.
const QDate kDay(2026, 3, 14);

// UTC keeps the wall-clock fields and the instant the same whatever zone the machine runs in. The
// tests of the repeated hour use only the wall-clock fields of these values and pass the real
// instants separately.
QDateTime at(const QDate &day, int h, int m)
{
    return QDateTime(day, QTime(h, m), Qt::UTC);
}

// Microseconds since the epoch, the unit record() passes to finishFileInfo: one second becomes
// 1000000. The cast comes before the multiplication, so a time before 1970 would wrap to a huge
// value instead of staying negative.
quint64 us(const QDateTime &time)
{
    return quint64(time.toMSecsSinceEpoch()) * 1000;
}

// Runs a function on a thread of its own, as the recording engine and the disk rule run.
void onWorkerThread(const std::function<void()> &work)
{
    // The join blocks the caller until the work has returned, so lambdas may capture locals by
    // reference. The main thread handles no events meanwhile, which is why tests wait with QTRY
    // macros for whatever reaches the tree through the event loop.
    JoinedThread(work).join();
}
// Where insertFileItemSorted puts the item into the list (-1: refused); all of them freed after.
int insertedAt(QList<RecordFileItem *> list, RecordFileItem *added)
{
    // The list is a by-value copy, so the insertion does not change the caller's list. Its
    // pointers are shared though, and they dangle in the caller's list once this function returns.
    const bool taken = ZKTreeModel::insertFileItemSorted(&list, added);
    const int position = taken ? int(list.indexOf(added)) : -1;
    // A refused item is not in the list, so qDeleteAll would miss it. An accepted one is in the
    // list and must not be deleted here, or it would be freed twice.
    if (!taken)
        delete added;
    qDeleteAll(list);
    return position;
}

} // namespace

// The console, the hooks and the group are built once and shared by all tests. Devices added by
// one test stay in the group for the next ones, so tests add devices of their own and look rows up
// by ID instead of assuming a row number.
class tst_LocalRecordTree : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordConsole> m_console;
    std::unique_ptr<RecordingHooks> m_hooks;
    QTemporaryDir m_files;
    ZKGroup *m_group = nullptr;
    // Counts on over the whole run, so two files of the same day never get the same path, even
    // across tests.
    int m_fileNo = 0;
    int m_devices = 0;

    ZKGroupsModel *groups() const { return Model_ServiceLocator::groupsModel(); }
    ZKLocalRecordFileInfosMng *index() const { return Model_ServiceLocator::localRecordFileInfosMng(); }
    ZKTreeModel *tree() const { return ZKTreeModel::getInstance(); }

    // A device with the given channels placed in the test's group.
    ZKGroupDevice *addDevice(const QString &name, int channels)
    {
        auto *device = new ZKDevice;
        device->Name = name;
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = deadPort(); // the session stays offline
        device->User = QStringLiteral("admin");
        device->ChannelNum = unsigned(channels);
        // The channel count is given twice, in ChannelNum and in this byte of the device info. The
        // byte cannot hold more than 255; the largest count used here is 33.
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, quint8(channels));
        if (Model_ServiceLocator::devicesModel()->addDevice(device) != 0)
            return nullptr;
        groups()->addDeviceToGroup(device, groups()->indexOfGroup(m_group));
        // Relies on the group listing its newest device last. Callers check for null, which is
        // returned when the devices model refuses the device.
        return m_group->devices().last();
    }

    // A closed file of the channel on disk and in the index (entered on the calling thread).
    ZKLocalRecordFileInfo *record(const ZKGroupChannel *channel, const QDateTime &start, const QDateTime &end)
    {
        // One folder per day, then a running number: the first file, if it starts on kDay, is
        // 20260314/f1.mp4 below the temporary directory.
        const QString path = m_files.filePath(QStringLiteral("%1/f%2.mp4").arg(start.toString(QStringLiteral("yyyyMMdd"))).arg(++m_fileNo));
        // QFile::open does not create missing folders, so the day folder has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // One byte is enough to have a file on disk. It is not a playable video; the times come
        // from the index entry filled in below.
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return nullptr;
        file.close();
        // This enters the file in the index but does not tell the tree. A test must follow with
        // addRecordFile, loadRecordFiles or recordVideoFilePathChange before it can expect a row.
        // The returned entry belongs to the index and is gone after the next emptyIndex().
        ZKLocalRecordFileInfo *info = index()->createFileInfo(channel, path);
        info->SaveTime = start;
        index()->finishFileInfo(channel, us(start), us(end));
        return info;
    }

    // Top-level rows are groups, which is what makes the cast valid. An invalid index means that
    // the group has no row.
    QModelIndex groupRow(qint64 id) const
    {
        for (int row = 0; row < tree()->rowCount(); ++row) {
            const QModelIndex i = tree()->index(row, 0);
            if (static_cast<ZKGroup *>(tree()->itemOf(i))->ID == id)
                return i;
        }
        return {};
    }

    // Searches below every group, not just the test's own, so a device is still found after its
    // row has moved under the deleted group. Tests also use the invalid result to show that a row
    // is gone.
    QModelIndex deviceRow(qint64 id) const
    {
        for (int g = 0; g < tree()->rowCount(); ++g)
            for (int d = 0; d < tree()->rowCount(tree()->index(g, 0)); ++d) {
                const QModelIndex i = tree()->index(d, 0, tree()->index(g, 0));
                if (static_cast<ZKGroupDevice *>(tree()->itemOf(i))->ID == id)
                    return i;
            }
        return {};
    }

    // The tree keeps channel objects of its own that share only the ID with those of the groups
    // model. Calls on the tree that take a channel to select or load need the object found here.
    // Null means the channel has no row.
    ZKGroupChannel *channelCopy(qint64 id) const
    {
        for (ZKGroup *g : tree()->groups())
            for (ZKGroupDevice *d : std::as_const(g->devices()))
                for (ZKGroupChannel *c : std::as_const(d->channels()))
                    if (c->ID == id)
                        return c;
        return nullptr;
    }

    void emptyIndex()
    {
        for (ZKLocalRecordFileInfo *info : index()->fileInfos())
            index()->removeFileInfo(info);
        // Rebuilding from the emptied index leaves no rows behind; the first test, for one, starts
        // by expecting a row count of 0.
        tree()->loadRecordFiles();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        QVERIFY(m_files.isValid());
        m_console = std::make_unique<RecordConsole>();
        m_hooks = std::make_unique<RecordingHooks>();
        m_group = groups()->addGroup(QStringLiteral("Gate"));
        QVERIFY(m_group);
    }

    void cleanupTestCase()
    {
        // Released in the reverse order of their creation, hooks before console. m_group must not
        // be used after this.
        m_hooks.reset();
        m_console.reset();
    }

    // Qt Test calls this before every test function and also before each row of a data-driven one.
    void init()
    {
        emptyIndex();
    }

    void treeFollowsFilesEnteredAndDeletedOnTheRecordingThread()
    {
        ZKGroupDevice *gd = addDevice(QStringLiteral("Door"), 2);
        QVERIFY(gd);
        ZKGroupChannel *a = gd->channels().at(0);
        ZKGroupChannel *b = gd->channels().at(1);
        // A device without recordings gets no row at all, and its channel reads 0 in the groups
        // model. The role becomes 1 once files are listed and 2 while the channel is selected.
        QCOMPARE(tree()->rowCount(), 0);
        QCOMPARE(groups()->data(groups()->indexOfChannel(a), ZKGroupsModel::LocalPlaybackRole).toInt(), 0);

        // The engine enters files on its thread and hands them over as it does.
        ZKTreeModel *model = tree();
        // The spy has to exist before the worker starts, or the first inserted rows would not be
        // counted.
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        onWorkerThread([&] {
            // The oldest day holds one file and the next day two, one of each channel. Deleting
            // the oldest day therefore leaves two files, and deleting again leaves none.
            for (const auto &[channel, day] : {std::pair{a, kDay}, std::pair{a, kDay.addDays(1)}, std::pair{b, kDay.addDays(1)}})
                model->addRecordFile(record(channel, at(day, 10, 0), at(day, 10, 30)));
        });
        // Channel b is entered last, so once its copy shows up the files of a have been handled as
        // well and everything below can be compared without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(channelCopy(b->ID), kEventWaitMs);
        QCOMPARE(tree()->rowCount(), 1);
        const QModelIndex group = groupRow(m_group->ID);
        QCOMPARE(tree()->data(group).toString(), QStringLiteral("Gate"));
        const QModelIndex device = deviceRow(gd->ID);
        QCOMPARE(tree()->data(device).toString(), QStringLiteral("Door"));
        QCOMPARE(tree()->parent(device), group);
        QCOMPARE(tree()->rowCount(device), 2); // a second file of a channel adds no row
        QCOMPARE(tree()->itemType(group), int(ZKTreeModel::GroupItem));
        QCOMPARE(tree()->itemType(device), int(ZKTreeModel::DeviceItem));
        const QModelIndex aRow = tree()->indexOfChannel(channelCopy(a->ID));
        QCOMPARE(tree()->itemType(aRow), int(ZKTreeModel::ChannelItem));
        QCOMPARE(tree()->parent(aRow), device);
        QCOMPARE(inserted.count(), 4); // group, device, two channels
        QCOMPARE(groups()->data(groups()->indexOfChannel(a), ZKGroupsModel::LocalPlaybackRole).toInt(), 1);

        // The disk rule deletes the oldest day on the recording thread: the index frees the
        // entries while their notices are still on their way to the tree.
        ZKLocalRecordFileMng rule;
        rule.setSources(index(), model);
        onWorkerThread([&] { rule.deleteOldestDay(); });
        // The index changes on the worker thread itself, so it can be checked right after the
        // join. The tree follows later and needs the wait on the next line.
        QCOMPARE(index()->count(), 2);
        // Channel a loses its kDay file but keeps the one of the next day, so neither channel row
        // disappears yet.
        QTRY_COMPARE_WITH_TIMEOUT(tree()->recordFilesOfChannel(a->ID).size(), 1, kEventWaitMs);
        QCOMPARE(tree()->rowCount(device), 2);

        onWorkerThread([&] { rule.deleteOldestDay(); });
        QCOMPARE(index()->count(), 0);
        // The device row goes with its last channel; the group row stays.
        QTRY_VERIFY_WITH_TIMEOUT(!deviceRow(gd->ID).isValid(), kEventWaitMs);
        QCOMPARE(tree()->rowCount(), 1);
        QCOMPARE(tree()->rowCount(groupRow(m_group->ID)), 0);
        QVERIFY(!tree()->hasRecordFiles(int(a->ID)));
        QCOMPARE(groups()->data(groups()->indexOfChannel(a), ZKGroupsModel::LocalPlaybackRole).toInt(), 0);
    }

    void lastFileOfOneChannelRemovesOnlyItsRow()
    {
        ZKGroupDevice *gd = addDevice(QStringLiteral("Hall"), 2);
        QVERIFY(gd);
        ZKLocalRecordFileInfo *a = record(gd->channels().at(0), at(kDay, 9, 0), at(kDay, 9, 5));
        record(gd->channels().at(1), at(kDay, 9, 0), at(kDay, 9, 5));
        tree()->loadRecordFiles();
        QCOMPARE(tree()->rowCount(deviceRow(gd->ID)), 2);
        // Only the tree is told; the index still holds the entry. The device row survives because
        // its second channel still has a file.
        tree()->delRecordFile(a);
        QCOMPARE(tree()->rowCount(deviceRow(gd->ID)), 1);
        QVERIFY(!channelCopy(gd->channels().at(0)->ID));
        QVERIFY(channelCopy(gd->channels().at(1)->ID));
    }

    void filesOfDeletedGroupDevicesLoadUnderTheDeletedGroup()
    {
        // Group device 9000 and channel 9001 are not in the groups model, which is how recordings
        // look once their device has been deleted.
        TestChannel gone(QStringLiteral("Old"), 9000, 9001, 0);
        ZKLocalRecordFileInfo *info = record(gone.channel, at(kDay, 8, 0), at(kDay, 8, 10));
        // Arriving while the tree runs: listed, but no row.
        tree()->addRecordFile(info);
        QVERIFY(tree()->hasRecordFiles(9001));
        QVERIFY(!deviceRow(9000).isValid());

        // Only a full load builds the deleted group and its rows; the single file announced above
        // was listed without one.
        tree()->loadRecordFiles();
        const QModelIndex deleted = groupRow(ZKTreeModel::kDeletedGroupId);
        QVERIFY(deleted.isValid());
        QCOMPARE(tree()->data(deleted).toString(), QStringLiteral("AlreadyDeletedGroup"));
        const QModelIndex device = deviceRow(9000);
        QCOMPARE(tree()->parent(device), deleted);
        // With the device gone its name is unknown, so the row text is a message with the ID put
        // in for %1. The channel row below works the same way with its own ID.
        QCOMPARE(tree()->data(device).toString(), uiText(541).replace(QStringLiteral("%1"), QStringLiteral("9000")));
        QCOMPARE(tree()->data(tree()->index(0, 0, device)).toString(), uiText(542).replace(QStringLiteral("%1"), QStringLiteral("9001")));
        // Guards the two comparisons above: without a %1 in the text, replace() would change
        // nothing and the ID would not be tested.
        QVERIFY(uiText(541).contains(QStringLiteral("%1")));
    }

    void renamesInTheGroupsModelReachTheCopies()
    {
        ZKGroupDevice *gd = addDevice(QStringLiteral("Yard"), 1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        record(channel, at(kDay, 7, 0), at(kDay, 7, 1));
        tree()->loadRecordFiles();
        // Created after the load, so only changes caused by the renames are counted.
        QSignalSpy changed(tree(), &QAbstractItemModel::dataChanged);
        // renameItem returns 0 on success. Each rename goes through the groups model only; the
        // checks below read the tree's copies to see that the new names arrived there.
        QCOMPARE(groups()->renameItem(groups()->indexOfChannel(channel), QStringLiteral("Back door")), 0);
        QCOMPARE(groups()->renameItem(groups()->indexOfGroupDevice(gd), QStringLiteral("Yard 2")), 0);
        QCOMPARE(groups()->renameItem(groups()->indexOfGroup(m_group), QStringLiteral("Gate 2")), 0);
        QCOMPARE(channelCopy(channel->ID)->Name, QStringLiteral("Back door"));
        QCOMPARE(tree()->data(deviceRow(gd->ID)).toString(), QStringLiteral("Yard 2"));
        QCOMPARE(tree()->data(groupRow(m_group->ID)).toString(), QStringLiteral("Gate 2"));
        // A lower bound, because a rename may announce more than one change.
        QVERIFY(changed.count() >= 3);
        // The group is shared by the whole class, so the name that the first test compares with is
        // put back.
        groups()->renameItem(groups()->indexOfGroup(m_group), QStringLiteral("Gate"));
    }

    void deviceDeletedWhileItsFilesAreListed()
    {
        ZKGroupDevice *gd = addDevice(QStringLiteral("Shed"), 1);
        QVERIFY(gd);
        // The IDs are saved now because gd and channel must not be read after deleteDevices has
        // run.
        const qint64 gdId = gd->ID;
        ZKGroupChannel *channel = gd->channels().first();
        const qint64 channelId = channel->ID;
        ZKDevice *device = gd->device();
        record(channel, at(kDay, 6, 0), at(kDay, 6, 30));
        tree()->loadRecordFiles();
        ZKGroupChannel *copy = channelCopy(channelId);
        // The copy of the channel points at the very same device object as the original, so the
        // pointer has to be cleared when that device is freed.
        QCOMPARE(copy->device(), device);
        QVERIFY(tree()->setData(tree()->indexOfChannel(copy), 2, ZKTreeModel::kCheckRole));
        QCOMPARE(tree()->recordDaysOfChannel(copy), QList<QDate>{kDay});
        tree()->loadWindowFiles(copy, kDay, 0);
        QCOMPARE(tree()->windowFiles(0)->size(), 1);

        ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
        // From here on device serves as a plain address at most. The null check that follows comes
        // without any wait, so the pointers are cleared before deleteDevices returns, while the
        // move of the rows is waited for.
        devices->deleteDevices({device}, false);
        // No copy keeps the freed device; the rows move under the deleted group.
        QCOMPARE(copy->device(), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(tree()->parent(deviceRow(gdId)), groupRow(ZKTreeModel::kDeletedGroupId), kEventWaitMs);
        QCOMPARE(tree()->data(deviceRow(gdId)).toString(), uiText(541).replace(QStringLiteral("%1"), QString::number(gdId)));
        // The channel object that was checked earlier is still the one in the tree; only its place
        // has changed.
        QCOMPARE(tree()->indexOfChannel(copy).parent(), deviceRow(gdId));
        // The listed files stay playable by path and time; a month search reads the index.
        QCOMPARE(tree()->windowFiles(0)->size(), 1);
        QCOMPARE(tree()->recordDaysOfChannel(copy), QList<QDate>{kDay});
        // The selection and the window lists live in the shared tree, so the test empties them
        // itself for the tests that follow.
        tree()->clearCheckedChannels();
        tree()->clearWindowFiles();
    }

    void selectionHoldsAtMost32Channels()
    {
        // One channel more than the selection can hold.
        ZKGroupDevice *gd = addDevice(QStringLiteral("Big"), 33);
        QVERIFY(gd);
        QCOMPARE(gd->channels().size(), 33);
        for (ZKGroupChannel *c : std::as_const(gd->channels()))
            record(c, at(kDay, 5, 0), at(kDay, 5, 1));
        tree()->loadRecordFiles();
        const QModelIndex device = deviceRow(gd->ID);
        QCOMPARE(tree()->rowCount(device), 33);
        QCOMPARE(tree()->data(device, ZKTreeModel::kCheckRole).toString(), QStringLiteral("UnShowCheckBox"));
        QCOMPARE(tree()->data(device.parent(), ZKTreeModel::kCheckRole).toString(), QStringLiteral("UnShowCheckBox"));
        // setData reports success for a device row although nothing gets selected, so its result
        // alone does not tell whether a channel was checked.
        QVERIFY(tree()->setData(device, 2, ZKTreeModel::kCheckRole)); // nothing to check on a device
        QVERIFY(tree()->checkedChannels().isEmpty());

        // Created after the attempt on the device row, so the count covers just the 33 channel
        // rows.
        QSignalSpy selection(tree(), &ZKTreeModel::LocalRecordChannleCheckBoxChange);
        for (int row = 0; row < 33; ++row)
            QVERIFY(tree()->setData(tree()->index(row, 0, device), 2, ZKTreeModel::kCheckRole));
        // The attempt beyond the limit also returns true and sends the signal, yet the selection
        // stays at 32 and the last row reads back as 0.
        QCOMPARE(selection.count(), 33);
        QCOMPARE(tree()->checkedChannels().size(), 32);
        const QModelIndex last = tree()->index(32, 0, device);
        QCOMPARE(tree()->data(last, ZKTreeModel::kCheckRole).toInt(), 0);
        QCOMPARE(tree()->data(tree()->index(31, 0, device), ZKTreeModel::kCheckRole).toInt(), 2);
        // Asked directly, addCheckedChannel does report the full selection by returning false,
        // unlike setData on the same row.
        QVERIFY(!tree()->addCheckedChannel(static_cast<ZKGroupChannel *>(tree()->itemOf(last))));
        // The groups model shows the selected channels as checked (role 38 = 2).
        QCOMPARE(groups()->data(groups()->indexOfChannel(gd->channels().at(0)), ZKGroupsModel::LocalPlaybackRole).toInt(), 2);
        QCOMPARE(groups()->data(groups()->indexOfChannel(gd->channels().at(32)), ZKGroupsModel::LocalPlaybackRole).toInt(), 1);

        // Unchecking one makes room; an uncheck of a channel not selected is refused.
        QVERIFY(tree()->setData(tree()->index(0, 0, device), 0, ZKTreeModel::kCheckRole));
        QVERIFY(!tree()->setData(tree()->index(0, 0, device), 0, ZKTreeModel::kCheckRole));
        QVERIFY(tree()->setData(last, 2, ZKTreeModel::kCheckRole));
        QCOMPARE(tree()->data(last, ZKTreeModel::kCheckRole).toInt(), 2);
        QCOMPARE(tree()->checkedChannels().size(), 32);

        tree()->clearCheckedChannels();
        QVERIFY(tree()->checkedChannels().isEmpty());
        QCOMPARE(tree()->data(last, ZKTreeModel::kCheckRole).toInt(), 0);
    }

    void checkWithoutTheLocalPlaybackRightIsRefused()
    {
        ZKGroupDevice *gd = addDevice(QStringLiteral("Locked"), 1);
        QVERIFY(gd);
        record(gd->channels().first(), at(kDay, 4, 0), at(kDay, 4, 1));
        tree()->loadRecordFiles();
        const qint64 channelId = gd->channels().first()->ID;
        const QModelIndex row = tree()->indexOfChannel(channelCopy(channelId));
        auto *guest = new ZKUser;
        guest->ID = 4242;
        guest->Name = QStringLiteral("guest");
        guest->Type = qint8(ZKUser::Operator);
        Model_ServiceLocator::setCurUser(guest);
        auto *right = new ZKChannelRight;
        // The guest gets every right on the channel and then loses just local playback, so the
        // refusal can have no other cause among the channel's rights.
        right->setAll(guest->ID, channelId);
        right->LocalPlayBack = false;
        Model_ServiceLocator::curUserRight()->channelRights().append(right);
        // Drops messages from earlier steps, since the list is compared as a whole below.
        m_hooks->toasts.clear();
        // The outcome is only stored here and checked after the administrator is back. A failing
        // QVERIFY leaves the function at once and would otherwise keep the guest logged in for the
        // remaining tests.
        const bool accepted = tree()->setData(row, 2, ZKTreeModel::kCheckRole);
        const QStringList toasts = m_hooks->toasts;
        auto *admin = new ZKUser;
        admin->ID = 1;
        admin->Name = QStringLiteral("admin");
        admin->Type = qint8(ZKUser::SuperUser);
        Model_ServiceLocator::setCurUser(admin);
        QVERIFY(!accepted);
        QCOMPARE(toasts, QStringList{uiText(8700)});
        QVERIFY(tree()->checkedChannels().isEmpty());
        QCOMPARE(tree()->data(row, ZKTreeModel::kCheckRole).toInt(), 0);
    }

    void insertFileItemSorted_data()
    {
        // Hours on kDay. The item's end hour gets 30 minutes added, so {10, 10} means 10:00 to
        // 10:30 and {8, 12} means 08:00 to 12:30.
        QTest::addColumn<QList<int>>("listed");  // start and end hours, in pairs
        QTest::addColumn<QList<int>>("item");
        QTest::addColumn<int>("position");      // -1: refused
        QTest::newRow("inside a listed file") << QList<int>{9, 11} << QList<int>{10, 10} << -1;
        // The longer item goes in front at 0, and the shorter file already listed is not what
        // decides: only an item lying inside a listed file is refused.
        QTest::newRow("around a listed file") << QList<int>{9, 11} << QList<int>{8, 12} << 0;
        // 09:00 to 10:30 ends before the listed 11:00 but does not start later, so it does not
        // count as inside and is placed after the file with the same start.
        QTest::newRow("same start goes after") << QList<int>{9, 11} << QList<int>{9, 10} << 1;
        // 10:00 to 12:30 runs past the end of the first file at 11:00, so it is kept, between the
        // files starting at 9 and 13.
        QTest::newRow("overlapping kept") << QList<int>{9, 11, 13, 14} << QList<int>{10, 12} << 1;
        QTest::newRow("empty list") << QList<int>{} << QList<int>{9, 10} << 0;
    }

    void insertFileItemSorted()
    {
        QFETCH(QList<int>, listed);
        QFETCH(QList<int>, item);
        QFETCH(int, position);
        QList<RecordFileItem *> list;
        // No instants are given here, unlike in the test of the repeated hour, so order and
        // containment have to follow from the two wall-clock times.
        for (int i = 0; i < listed.size(); i += 2)
            list.append(new RecordFileItem{QString::number(i), at(kDay, listed.at(i), 0), at(kDay, listed.at(i + 1), 0)});
        // "inside" means starting later and ending earlier: 10:00 to 10:30 within 09:00 to 11:00
        auto *added = new RecordFileItem{QStringLiteral("new"), at(kDay, item.at(0), 0), at(kDay, item.at(1), 30)};
        QCOMPARE(insertedAt(list, added), position);
    }

    // On the day the clock is set back the hour 01 passes twice: a recording of the second pass
    // is ordered by its real instants and is not "inside" a first-pass file whose wall span holds
    // it; one truly inside a file of its own pass is still refused.
    void insertFileItemSortedKeepsBothPassesOfARepeatedHour_data()
    {
        QTest::addColumn<QList<int>>("listed"); // per file: pass, start minute, end minute of hour 01
        QTest::addColumn<QList<int>>("item");
        QTest::addColumn<int>("position");      // -1: refused
        // The listed file runs from 05:00 to 05:50 UTC and the item from 06:10 to 06:30 UTC. By
        // the wall clock it would be inside; by the instants it comes after.
        QTest::newRow("second pass within a first-pass span") << QList<int>{1, 0, 50} << QList<int>{2, 10, 30} << 1;
        QTest::newRow("second pass earlier on the wall") << QList<int>{1, 20, 50} << QList<int>{2, 5, 15} << 1;
        // On the wall 01:40 is later than 01:00, but the item starts at 05:40 UTC and the listed
        // file at 06:00 UTC, so the item goes first.
        QTest::newRow("first pass later on the wall") << QList<int>{2, 0, 30} << QList<int>{1, 40, 50} << 0;
        // 05:40 UTC lies between the listed 05:00 and 06:00 UTC.
        QTest::newRow("between the passes") << QList<int>{1, 0, 20, 2, 0, 20} << QList<int>{1, 40, 50} << 1;
        QTest::newRow("inside a file of the second pass") << QList<int>{2, 0, 50} << QList<int>{2, 10, 30} << -1;
        // The item, 05:10 to 05:30 UTC, is refused because of the first listed file; the second
        // one covers the same wall-clock minutes but starts at 06:00 UTC.
        QTest::newRow("inside a file of the first pass") << QList<int>{1, 0, 50, 2, 0, 50} << QList<int>{1, 10, 30} << -1;
    }
    void insertFileItemSortedKeepsBothPassesOfARepeatedHour()
    {
        QFETCH(QList<int>, listed);
        QFETCH(QList<int>, item);
        QFETCH(int, position);
        // A POSIX zone rule: daylight time ends on the first Sunday of November at 02:00, which in
        // 2026 is the 1st. It must stay in force until the insertion below is done.
        const ScopedTimeZone inZone("EST5EDT,M3.2.0,M11.1.0");
        const QDate day(2026, 11, 1); // 01:00 EDT is 05:00 UTC, 01:00 EST 06:00 UTC
        auto make = [day](const QString &path, int pass, int from, int to) {
            // Pass 1 gives 05:00 UTC and pass 2 gives 06:00 UTC; the minutes are then added as
            // seconds. Pass 2 from minute 10 is 06:10 UTC, while the wall-clock field reads 01:10
            // for either pass.
            const qint64 hour = QDateTime(day, QTime(4 + pass, 0), Qt::UTC).toSecsSinceEpoch();
            return new RecordFileItem{path, at(day, 1, from), at(day, 1, to), hour + from * 60, hour + to * 60};
        };
        QList<RecordFileItem *> list;
        for (int i = 0; i < listed.size(); i += 3)
            list.append(make(QString::number(i), listed.at(i), listed.at(i + 1), listed.at(i + 2)));
        QCOMPARE(insertedAt(list, make(QStringLiteral("new"), item.at(0), item.at(1), item.at(2))), position);
    }

    // The list handed to the player follows real order across the repeated hour: monotonic, no
    // two records overlapping, and each file's own (wall-clock) times moved onto that line.
    void playListFollowsRealOrderAcrossARepeatedHour()
    {
        const ScopedTimeZone inZone("EST5EDT,M3.2.0,M11.1.0");
        const QDate day(2026, 11, 1);
        auto instant = [day](int h, int m) { return QDateTime(day, QTime(h, m), Qt::UTC).toSecsSinceEpoch(); };
        // Files a and b overlap on the wall, 00:30 to 01:50 and 01:05 to 01:40, but b was recorded
        // in the second pass and really starts 15 minutes after a ends. File c lies after the
        // change, when the wall clock is five hours behind UTC.
        QList<RecordFileItem *> items{
            new RecordFileItem{QStringLiteral("/rec/a.mp4"), at(day, 0, 30), at(day, 1, 50), instant(4, 30), instant(5, 50)},
            new RecordFileItem{QStringLiteral("/rec/b.mp4"), at(day, 1, 5), at(day, 1, 40), instant(6, 5), instant(6, 40)},
            new RecordFileItem{QStringLiteral("/rec/c.mp4"), at(day, 3, 0), at(day, 3, 30), instant(8, 0), instant(8, 30)}};
        ChannelFileList entry;
        entry.files = &items;
        int count = 0;
        QList<qint64> shifts;
        char *block = ZKTreeModel::playFileArray(&entry, &count, &shifts);
        QVERIFY(block);
        QCOMPARE(count, 3);
        QList<qint64> times;
        for (int i = 0; i < count; ++i) {
            qint64 start = 0, end = 0;
            // Each record takes 296 bytes, with the start at offset 280 and the end at 288.
            // Copying with memcpy avoids reading a qint64 through a char pointer.
            std::memcpy(&start, block + i * 296 + 280, 8);
            std::memcpy(&end, block + i * 296 + 288, 8);
            times << start << end;
        }
        // The block is released with std::free, not delete. Doing it before the checks keeps a
        // failing one from leaking it.
        std::free(block);
        // The times are laid out as start, end, start, end, so sorted order proves both that no
        // record ends before it starts and that none starts before the previous one has ended.
        QVERIFY(std::is_sorted(times.begin(), times.end()));
        // The day's midnight plus the real seconds since it: the second pass reads as 02:05.
        const qint64 second = 1000000;
        // Local midnight is 04:00 UTC and b starts at 06:05 UTC, which makes 2 hours 5 minutes
        // since midnight although its own clock said 01:05.
        QCOMPARE(times.at(2), FileSearch::dateTimeToMicroseconds(at(day, 2, 5)));
        // The difference between a file's place on this line and its own clock, in microseconds.
        // File a needs none; b moves from 01:05 to 02:05 and c from 03:00 to 04:00, 3600000000
        // each, which is too large for 32 bits.
        QCOMPARE(shifts, (QList<qint64>{0, 3600 * second, 3600 * second}));
        qDeleteAll(items);
    }

    void playListRecordsAre296BytesApart()
    {
        ChannelFileList entry;
        QList<RecordFileItem *> items;
        for (int i = 0; i < 3; ++i)
            items.append(new RecordFileItem{QStringLiteral("/rec/f%1.mp4").arg(i), at(kDay, 10 + i, 0), at(kDay, 10 + i, 30)});
        entry.files = &items;
        int count = -1;
        char *block = ZKTreeModel::playFileArray(&entry, &count);
        QVERIFY(block);
        QCOMPARE(count, 3);
        // Building a QByteArray from a bare pointer stops at the first zero byte, so this also
        // shows that the path is terminated.
        QCOMPARE(QByteArray(block + 296), QByteArray("/rec/f1.mp4"));
        qint64 start = 0, end = 0;
        std::memcpy(&start, block + 296 + 280, 8);
        std::memcpy(&end, block + 296 + 288, 8);
        QCOMPARE(start, FileSearch::dateTimeToMicroseconds(at(kDay, 11, 0)));
        QCOMPARE(end, FileSearch::dateTimeToMicroseconds(at(kDay, 11, 30)));
        // The 20 bytes between the path field, which ends at 260, and the start time at 280 must
        // be zero.
        QCOMPARE(QByteArray(block + 296 + 260, 20), QByteArray(20, '\0'));
        std::free(block);
        qDeleteAll(items);
        items.clear();
        // An empty list gives no block, and count is overwritten with 0 instead of keeping the 3
        // from the call before.
        QCOMPARE(ZKTreeModel::playFileArray(&entry, &count), nullptr);
        QCOMPARE(count, 0);
    }

    // A path the 260-byte record would cut names another file: it is left out of the list.
    void aPathThatDoesNotFitIsNotPlayed()
    {
        const QString tooLong = QStringLiteral("/rec/") + QString(300, QLatin1Char('p')) + QStringLiteral(".mp4");
        // 5 + 250 + 4 characters make 259 bytes, which with the terminating zero fills the
        // 260-byte field exactly. The path above has 309 and cannot fit.
        const QString fits = QStringLiteral("/rec/") + QString(250, QLatin1Char('q')) + QStringLiteral(".mp4");
        QList<RecordFileItem *> items{new RecordFileItem{QStringLiteral("/rec/a.mp4"), at(kDay, 9, 0), at(kDay, 9, 30)},
                                      new RecordFileItem{tooLong, at(kDay, 10, 0), at(kDay, 10, 30)},
                                      new RecordFileItem{fits, at(kDay, 11, 0), at(kDay, 11, 30)}};
        ChannelFileList entry;
        entry.files = &items;
        int count = -1;
        char *block = ZKTreeModel::playFileArray(&entry, &count);
        QVERIFY(block);
        QCOMPARE(count, 2);
        QCOMPARE(QByteArray(block), QByteArray("/rec/a.mp4"));
        // The skipped file leaves no gap: the third file takes the second record. Its start time
        // is checked too, so that path and times are known to come from the same file.
        QCOMPARE(QByteArray(block + 296), fits.toUtf8());
        qint64 start = 0;
        std::memcpy(&start, block + 296 + 280, 8);
        QCOMPARE(start, FileSearch::dateTimeToMicroseconds(at(kDay, 11, 0)));
        std::free(block);

        // Nothing left to play: no block.
        qDeleteAll(items);
        // entry.files still points at this list object, so assigning new content is enough for the
        // next call.
        items = {new RecordFileItem{tooLong, at(kDay, 10, 0), at(kDay, 10, 30)}};
        QCOMPARE(ZKTreeModel::playFileArray(&entry, &count), nullptr);
        QCOMPARE(count, 0);
        qDeleteAll(items);
    }

    void dayListsPerWindow()
    {
        ZKGroupDevice *gd = addDevice(QStringLiteral("Lobby"), 2);
        QVERIFY(gd);
        ZKGroupChannel *a = gd->channels().at(0);
        ZKGroupChannel *b = gd->channels().at(1);
        record(a, at(kDay, 9, 0), at(kDay, 11, 0));
        record(a, at(kDay, 10, 0), at(kDay, 10, 30)); // inside the first
        record(a, at(kDay, 8, 0), at(kDay, 8, 20));
        record(a, at(kDay.addDays(1), 8, 0), at(kDay.addDays(1), 9, 0));
        record(b, at(kDay.addDays(2), 7, 0), at(kDay.addDays(2), 7, 15));
        tree()->loadRecordFiles();
        ZKGroupChannel *ca = channelCopy(a->ID);
        ZKGroupChannel *cb = channelCopy(b->ID);
        tree()->computeTimeSpan();
        // With no lists loaded the span is left inverted, the latest time as minimum and midnight
        // as maximum, so that a first file would replace both.
        QCOMPARE(tree()->minStartTime(), QTime(23, 59, 59));
        QCOMPARE(tree()->maxEndTime(), QTime(0, 0, 0));

        // The order of checking fixes the positions: ca takes 0 and cb takes 1, and
        // loadAllWindowFiles uses these as window numbers.
        QVERIFY(tree()->setData(tree()->indexOfChannel(ca), 2, ZKTreeModel::kCheckRole));
        QVERIFY(tree()->setData(tree()->indexOfChannel(cb), 2, ZKTreeModel::kCheckRole));
        // One date per file, not per day, so kDay appears three times. The file lying inside
        // another one is counted here although the window list drops it.
        QCOMPARE(tree()->recordDaysOfChannel(ca), (QList<QDate>{kDay, kDay, kDay, kDay.addDays(1)}));
        tree()->loadAllWindowFiles(kDay);
        QList<RecordFileItem *> *aFiles = tree()->windowFiles(0);
        QVERIFY(aFiles);
        // Of the three files on kDay, the one from 10:00 to 10:30 lies inside 09:00 to 11:00 and
        // is dropped. The 08:00 file was entered last but is sorted to the front.
        QCOMPARE(aFiles->size(), 2);
        QCOMPARE(aFiles->at(0)->start, at(kDay, 8, 0));
        QCOMPARE(aFiles->at(1)->end, at(kDay, 11, 0));
        // A channel whose files lie on other days gets an empty list, not none.
        QVERIFY(tree()->windowFiles(1));
        QVERIFY(tree()->windowFiles(1)->isEmpty());
        // No third channel is selected, so window 2 has no list at all, as opposed to the empty
        // one of window 1.
        QCOMPARE(tree()->windowFiles(2), nullptr);
        QCOMPARE(tree()->windowFileList(1)->files, tree()->windowFiles(1));
        tree()->computeTimeSpan();
        // The earliest start and the latest end over the loaded lists, as times of day: 08:00 from
        // the first file and 11:00 from the second.
        QCOMPARE(tree()->minStartTime(), QTime(8, 0));
        QCOMPARE(tree()->maxEndTime(), QTime(11, 0));
        const QString firstPath = aFiles->at(0)->path;
        // Paths are counted as often as they are given, without removing duplicates.
        QCOMPARE(tree()->countRecordFiles({firstPath, firstPath}), 2);

        // Windows swap their channels; then another day drops every loaded list.
        tree()->moveWindowFileList(cb, 0);
        // Both windows now hand out the same list object, not two equal ones.
        QCOMPARE(tree()->windowFiles(0), tree()->windowFiles(1));
        tree()->loadWindowFiles(cb, kDay.addDays(2), 5);
        QCOMPARE(tree()->windowFiles(0), nullptr);
        QCOMPARE(tree()->windowFiles(5)->size(), 1);
        QCOMPARE(tree()->windowFileList(0), nullptr);

        // The page empties the selection after a search; a channel that then takes position 0
        // gets its own files, not the list loaded there for the channel before.
        tree()->clearCheckedChannels();
        tree()->clearWindowFiles();
        tree()->loadAllWindowFiles(kDay);
        QVERIFY(tree()->addCheckedChannel(ca));
        tree()->loadWindowFiles(ca, kDay, 0);
        tree()->clearCheckedChannels();
        QVERIFY(tree()->addCheckedChannel(cb));
        tree()->loadWindowFiles(cb, kDay.addDays(2), 0);
        QCOMPARE(tree()->windowFiles(0)->size(), 1);
        QCOMPARE(tree()->windowFiles(0)->first()->start, at(kDay.addDays(2), 7, 0));
        // The list also records which channel it was loaded for, which is how a list left by ca
        // can be told from one belonging to cb.
        QCOMPARE(tree()->windowFileList(0)->channelId, int(b->ID));
        // Unchecking drops the window's list together with the selection. The repeated call finds
        // nothing selected and returns false.
        QVERIFY(tree()->uncheckChannelOfWindow(0, cb));
        QCOMPARE(tree()->windowFiles(0), nullptr);
        QVERIFY(!tree()->uncheckChannelOfWindow(0, cb));
        tree()->clearWindowFiles();
    }

    void filesWithoutTimesAreReadOnce()
    {
        ZKGroupDevice *gd = addDevice(QStringLiteral("Porch"), 1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        // A file an earlier run left open: its row has no times.
        const QString path = m_files.filePath(QStringLiteral("open.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // Written straight to the table with a SaveTime but without start and end, because
        // record() would have closed the file and filled them in.
        ZKLocalRecordFileInfo row;
        row.ChannelId = channel->ID;
        row.GroupDevId = gd->ID;
        row.filePath = path;
        row.SaveTime = at(kDay, 3, 0);
        QVERIFY(ZKLocalRecordFileInfoTable().insert(&row));
        // The order matters: the index reads the table, then the tree reads the index.
        index()->load();
        tree()->loadRecordFiles();
        int probes = 0;
        // Stands in for reading the times from the video file and counts its calls. It answers
        // only when it gets a device and the expected path, and returning false means that no
        // times were found.
        tree()->setTimeProbe([&](const ZKDevice *device, const QString &p, QDateTime *start, QDateTime *end) {
            ++probes;
            if (!device || p != path)
                return false;
            *start = at(kDay, 3, 0);
            *end = at(kDay, 3, 40);
            return true;
        });
        ZKGroupChannel *copy = channelCopy(channel->ID);
        QCOMPARE(tree()->recordDaysOfChannel(copy), QList<QDate>{kDay});
        // The second search finds the times kept from the first one, so the probe runs once for
        // both.
        QCOMPARE(tree()->recordDaysOfChannel(copy), QList<QDate>{kDay});
        QCOMPARE(probes, 1);
        // Stored, so the next run knows them too.
        ZKLocalRecordFileInfoTable table;
        bool found = false;
        for (ZKLocalRecordFileInfo *info : table.selectAll()) {
            if (info->filePath == path) {
                found = true;
                QCOMPARE(info->EndTime, at(kDay, 3, 40));
            }
            // The objects returned by selectAll are owned by the caller.
            delete info;
        }
        QVERIFY(found);
        QVERIFY(tree()->addCheckedChannel(copy));
        tree()->loadWindowFiles(copy, kDay, 3);
        QCOMPARE(tree()->windowFiles(3)->size(), 1);
        // Loading the window needs the same times and also takes the stored ones.
        QCOMPARE(probes, 1);
        // The tree outlives this test while the lambda refers to its local variables, so the
        // regular probe must be back in place before the function returns.
        tree()->setTimeProbe(&ZKTreeModel::probeWithPlaySdk);
        tree()->clearCheckedChannels();
        tree()->clearWindowFiles();
    }

    void folderChangeAddsMissingRowsAndEmptiesTheSelection()
    {
        ZKGroupDevice *gd = addDevice(QStringLiteral("Gatehouse"), 2);
        QVERIFY(gd);
        record(gd->channels().at(0), at(kDay, 1, 0), at(kDay, 1, 5));
        tree()->loadRecordFiles();
        ZKGroupChannel *copy = channelCopy(gd->channels().at(0)->ID);
        QVERIFY(tree()->setData(tree()->indexOfChannel(copy), 2, ZKTreeModel::kCheckRole));
        record(gd->channels().at(1), at(kDay, 2, 0), at(kDay, 2, 5)); // not announced
        // Picks up the second channel's file from the index without a full reload.
        tree()->recordVideoFilePathChange();
        QVERIFY(tree()->checkedChannels().isEmpty());
        QCOMPARE(copy->checkState, quint8(0));
        // Comparing pointers shows that the object itself was kept and not replaced by an equal
        // one, so copies held elsewhere stay valid across the change.
        QCOMPARE(channelCopy(gd->channels().at(0)->ID), copy); // existing rows stay
        QVERIFY(channelCopy(gd->channels().at(1)->ID));
        QVERIFY(tree()->hasRecordFiles(int(gd->channels().at(1)->ID)));
    }
};

// Generates main() with an application object and its event handling, which the QTRY waits depend
// on. The moc file is included after it because the Q_OBJECT class is defined in a source file,
// not in a header.
QTEST_MAIN(tst_LocalRecordTree)
#include "tst_localrecordtree.moc"
