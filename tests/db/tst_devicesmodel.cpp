// The stored devices: loading, the refresh codes of every change, refused duplicates, edits
// that do or do not log a device out, and deletions that stop everything hanging on a device
// first, in the fixed lock order.
#include "device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkcuruserright.h"
#include "db/zkdeviceright.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "db/zkvirtualchannel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "localrecord/zklocalrecordschedule.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Runs one statement on the test database through a ZKDatabase of its own. A failing statement
// marks the current test as failed and returns from this helper only.
void TestDatabaseSqlExec(const QByteArray &sql)
{
    ZKDatabase db;
    QVERIFY2(db.exec(QString::fromUtf8(sql), {}, "test"), sql.constData());
}

// Tells whether a mutex is locked by trying to take it: a failed try means that it is held, by the
// calling thread or another, provided the mutex is not recursive. A successful try is undone at
// once, so the probe leaves the lock as it found it.
bool heldByCaller(QMutex *mutex)
{
    if (mutex->tryLock()) {
        mutex->unlock();
        return false;
    }
    return true;
}

// Records every call that stops something of a device, with the locks held at that moment:
// "R" the recording-schedule registry's, "E" the recording engine's.
class CallRecorder : public ZKChainedHooks
{
public:
    // The noted calls in the order they came, repeats included; empty as long as nothing was
    // stopped.
    QStringList calls;

    // Reads the locks at the moment of the call: with both mutexes held "channelRecord" is stored
    // as "channelRecord[RE]", with only the registry's as "channelRecord[R]", and with none it
    // stays bare.
    void note(const QString &call)
    {
        QString locks;
        if (heldByCaller(ZKRecordScheModelManager::getInstance()->mutex()))
            locks += QLatin1Char('R');
        if (heldByCaller(ZKLocalRecordOperator::getInstance()->mutex()))
            locks += QLatin1Char('E');
        calls << (locks.isEmpty() ? call : call + QLatin1Char('[') + locks + QLatin1Char(']'));
    }
    // Collapses repeats (one per channel) so the order of the steps shows.
    QString steps() const
    {
        // Only neighbouring repeats are dropped. Two channels that each give channelRecord and
        // then channelAlarms still show as two pairs, which is how a test sees that one channel is
        // finished before the next begins.
        QStringList out;
        for (const QString &c : calls)
            if (out.isEmpty() || out.last() != c)
                out << c;
        return out.join(QLatin1Char(' '));
    }

    // Each override notes the call first and then hands it to next(), so the locks are read before
    // the step itself runs and the step still takes place. Without the forwarding a deletion would
    // be recorded but its recordings, alarms and sessions would not be stopped.
    void stopDeviceAlarmActions(ZKDevice *d) override { note(QStringLiteral("alarmActions")); next()->stopDeviceAlarmActions(d); }
    void stopSessionRecords(ZKDevice *d) override { note(QStringLiteral("sessionRecords")); next()->stopSessionRecords(d); }
    void stopDeviceRecords(ZKDevice *d) override { note(QStringLiteral("deviceRecords")); next()->stopDeviceRecords(d); }
    void closeDeviceChannels(ZKDevice *d) override { note(QStringLiteral("logout")); next()->closeDeviceChannels(d); }
    void cancelChannelRecord(ZKGroupChannel *c) override { note(QStringLiteral("channelRecord")); next()->cancelChannelRecord(c); }
    void stopChannelAlarmActions(ZKGroupChannel *c) override { note(QStringLiteral("channelAlarms")); next()->stopChannelAlarmActions(c); }
};
} // namespace

// Runs each test on a fresh database with user 1, an administrator, signed in. A test first stores
// its devices and then calls openModels(), because the devices model reads the table when it is
// built. After that it works on the model while signal spies and the CallRecorder watch what is
// announced and what is stopped.
class TestDevicesModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsStoredDevicesAndShowsThem();
    void statusIcons_data();
    void statusIcons();
    void addingAnnouncesAndGrantsTheAdministrator();
    void duplicatesAreRefusedBeforeAnyWrite_data();
    void duplicatesAreRefusedBeforeAnyWrite();
    void addDevicesWithOnlyDuplicatesSaysNothing();
    void nameOnlyEditNeitherLogsOutNorIn();
    void passwordEditOfADeviceIdLogsOutAndInAgain();
    void editNeverChangesTheChannelCount();
    void editOfAnOpenDeviceAsksAndADeclineChangesNothing();
    void confirmedEditOfAnOpenDeviceStopsItsRecordings();
    void channelCountChangesAreAnnouncedWithTheCount();
    void zeroChannelCountFlagRemovesNothing();
    void deleteDevicesStopsEverythingFirstInLockOrder();
    void deleteDeviceHoldsTheRegistryLockAndAsksFirst();
    void deleteDeviceSkipsADeclinedBusyDevice();
    void deletedDeviceLeavesNoCachedAlarm();
    void virtualDeviceIsStoredAndBoundAtReload();
    void removedVirtualChannelLeavesEveryView();
    void virtualChannelsGoWithTheirDeviceBeforeTheEnginePass_data();
    void virtualChannelsGoWithTheirDeviceBeforeTheEnginePass();
    void failedRenameKeepsTheOldName();
    void failedEditRestoresTheStoredSettings();
    void undeletableDeviceStaysAndIsNotAnnounced();

private:
    // Writes a device row through ZKDeviceTable, without any model, and returns the new ID or -1
    // when the write fails. Call it before openModels(), or the model will not know the device.
    qint64 storeDevice(const QString &name, quint16 port, int channels, const QString &deviceId = {});
    // Builds a device on the heap that is not stored yet and has no ID. The tests hand it to the
    // model and do not delete it themselves.
    ZKDevice *newDevice(const QString &name, quint16 port, int channels);
    void openModels();
    // Puts a device into the first group of the tree, creating the group "Lobby" when there is
    // none, and returns the device's row there, or null when it could not be placed.
    ZKGroupDevice *placeInGroup(ZKDevice *device);
    // Counts the rows of a table. The name is joined into the statement because SQL cannot bind a
    // table name, and -1 marks a failed query so that it is not taken for an empty table.
    static int rowCount(const QString &table)
    {
        ZKDatabase db;
        if (!db.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table, {}, "test") || !db.query.next())
            return -1;
        return db.query.value(0).toInt();
    }

    // Declared in the order in which they are built: the database comes first because everything
    // below it reads from it or writes to it.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DevMsgDistributor> m_distributor;
    std::unique_ptr<ZKDevicesModel> m_model;
    std::unique_ptr<ZKGroupsModel> m_groups;
    std::unique_ptr<CallRecorder> m_recorder;
    // The questions put to the user, each as text number and title number, for example 446 and
    // 1630 when a busy device is to be deleted.
    QList<QPair<int, int>> m_asked;
    // The reply given to every question by the handler from init(). It goes back to false before
    // each test, so a test that wants consent has to say so.
    bool m_answer = false;
};

void TestDevicesModel::initTestCase()
{
    // Without a loaded table uiText() gives empty strings, and the comparison of the column titles
    // with uiText() would also hold for blank titles.
    loadEnglishTexts();
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // Nothing listens on the test ports: logins fail quietly and are not retried meanwhile.
    ZKDevice::setReconnectInterval(600000);
}

void TestDevicesModel::cleanupTestCase()
{
    // Pairs with QZKAdapterInit() in initTestCase(). By now the last cleanup() has destroyed the
    // models.
    QZKAdapterRelease();
}

void TestDevicesModel::init()
{
    // The database has to be there before the user row is stored and before a model is opened.
    m_db = std::make_unique<TestDatabase>();
    storeTestUserRow(1, QStringLiteral("admin"));
    auto *user = new ZKUser;
    user->ID = 1;
    user->Name = QStringLiteral("admin");
    user->Type = ZKUser::Administrator;
    Model_ServiceLocator::setCurUser(user);
    m_asked.clear();
    m_answer = false;
    // Answers in place of the user: it logs the two text numbers and returns m_answer at once, so
    // no test waits for a click. The handler holds a pointer to this test object and is set for
    // the whole class, which is why cleanup() clears it.
    ZKDevicesModel::setConfirmHandler([this](int text, int title) {
        m_asked << qMakePair(text, title);
        return m_answer;
    });
}

void TestDevicesModel::cleanup()
{
    // Taken down in the reverse order of openModels(): the tree shows devices that belong to the
    // model, so it has to go before the model does. The database goes last, when nothing can read
    // or write it any more.
    m_recorder.reset();
    m_groups.reset();
    m_model.reset();
    m_distributor.reset();
    ZKDevicesModel::setConfirmHandler({});
    Model_ServiceLocator::setCurUser(nullptr);
    m_db.reset();
}

qint64 TestDevicesModel::storeDevice(const QString &name, quint16 port, int channels, const QString &deviceId)
{
    // This object only carries the values to the table and is gone on return; a test gets at the
    // living device by asking the model for the ID.
    ZKDevice d;
    d.Name = name;
    d.Address = QStringLiteral("127.0.0.1");
    d.Port = port;
    d.DeviceID = deviceId;
    d.User = QStringLiteral("admin");
    d.Password = QStringLiteral("secret1");
    d.ChannelNum = unsigned(channels);
    ZKDeviceTable table;
    if (table.addDevice(&d) != 0)
        return -1;
    return d.ID;
}

ZKDevice *TestDevicesModel::newDevice(const QString &name, quint16 port, int channels)
{
    auto *d = new ZKDevice;
    d->Name = name;
    d->Address = QStringLiteral("127.0.0.1");
    d->Port = port;
    d->User = QStringLiteral("admin");
    d->Password = QStringLiteral("secret1");
    d->ChannelNum = unsigned(channels);
    return d;
}

void TestDevicesModel::openModels()
{
    // The distributor is there before any device, and the tree comes after the devices it shows.
    // The recorder is installed last, once the objects whose calls it passes on exist.
    m_distributor = std::make_unique<DevMsgDistributor>();
    m_model = std::make_unique<ZKDevicesModel>();
    m_groups = std::make_unique<ZKGroupsModel>();
    m_recorder = std::make_unique<CallRecorder>();
    m_recorder->install();
}

ZKGroupDevice *TestDevicesModel::placeInGroup(ZKDevice *device)
{
    ZKGroup *group = m_groups->groups().isEmpty() ? m_groups->addGroup(QStringLiteral("Lobby"))
                                                  : m_groups->groups().first();
    // addDeviceToGroup() returns 1 for the one device placed; any other result counts as a failure
    // here.
    if (!group || m_groups->addDeviceToGroup(device, m_groups->indexOfGroup(group)) != 1)
        return nullptr;
    // The device just placed is the last row of its group, also when the group already held
    // others.
    return group->devices().last();
}

// ---------------------------------------------------------------------------------------------

void TestDevicesModel::loadsStoredDevicesAndShowsThem()
{
    storeDevice(QStringLiteral("Door"), 7001, 4);
    storeDevice(QStringLiteral("Yard"), 7002, 8);
    openModels();
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->columnCount(), 5);
    // The titles are five consecutive texts: column 0 has text 447 and column 4 has text 451.
    for (int c = 0; c < 5; ++c)
        QCOMPARE(m_model->headerData(c, Qt::Horizontal).toString(), uiText(447 + c));
    QVERIFY(!m_model->headerData(5, Qt::Horizontal).isValid());
    QVERIFY(!m_model->headerData(0, Qt::Vertical).isValid());
    QCOMPARE(m_model->data(m_model->index(1, 1)).toString(), QStringLiteral("Yard"));
    QCOMPARE(m_model->data(m_model->index(1, 2)).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_model->data(m_model->index(1, 3)).toInt(), 7002);
    QCOMPARE(m_model->data(m_model->index(1, 4)).toInt(), 8);
    // Column 0 has no display text; it carries the status icon, which statusIcons() checks.
    QVERIFY(!m_model->data(m_model->index(0, 0)).isValid());
    QVERIFY(!m_model->index(2, 0).isValid());
    QVERIFY(!m_model->index(0, 5).isValid());
    // An index carries the pointer to its device, so it has to match what deviceAt() gives for the
    // same row.
    QCOMPARE(m_model->index(1, 0).internalPointer(), static_cast<void *>(m_model->deviceAt(1)));
    // Hover row background only.
    m_model->hoverRow = 1;
    QCOMPARE(m_model->data(m_model->index(1, 3), Qt::BackgroundRole).value<QBrush>().color(), QColor(251, 251, 194));
    QVERIFY(!m_model->data(m_model->index(0, 3), Qt::BackgroundRole).isValid());
    // Lookups.
    ZKDevice *yard = m_model->deviceAt(1);
    // An unknown ID and a null session both give null, so callers have to check the result.
    QCOMPARE(m_model->deviceById(yard->ID), yard);
    QCOMPARE(m_model->deviceById(99999), nullptr);
    QCOMPARE(m_model->deviceBySession(nullptr), nullptr);
    // The hooks must lead to the same object, since code that does not know the model looks
    // devices up through them.
    QCOMPARE(subsystemHooks()->deviceById(yard->ID), yard);
}

void TestDevicesModel::statusIcons_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("icon");
    // The statuses 0, 1 and 2 each have an icon. The value 5 lies outside them and must give an
    // invalid decoration, not the icon of some other status.
    QTest::newRow("online") << 0 << true;
    QTest::newRow("not connected") << 1 << true;
    QTest::newRow("offline") << 2 << true;
    QTest::newRow("other") << 5 << false;
}

void TestDevicesModel::statusIcons()
{
    QFETCH(int, status);
    QFETCH(bool, icon);
    storeDevice(QStringLiteral("Door"), 7001, 1);
    openModels();
    // The status is set directly on the loaded device, so no login is needed to reach each case.
    m_model->deviceAt(0)->setStatus(status);
    QCOMPARE(m_model->data(m_model->index(0, 0), Qt::DecorationRole).isValid(), icon);
    QVERIFY(!m_model->data(m_model->index(0, 1), Qt::DecorationRole).isValid());
}

void TestDevicesModel::addingAnnouncesAndGrantsTheAdministrator()
{
    openModels();
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    QSignalSpy rows(m_model.get(), &QAbstractItemModel::rowsInserted);
    ZKDevice *d = newDevice(QStringLiteral("Door"), 7001, 2);
    QCOMPARE(m_model->addDevice(d, true), 0);
    // The announcement, then the status change of the login that started.
    QCOMPARE(refresh.size(), 2);
    QCOMPARE(refresh.at(1).at(0).value<QList<ZKDevice *>>(), QList<ZKDevice *>{d});
    QCOMPARE(refresh.at(0).at(0).value<QList<ZKDevice *>>(), QList<ZKDevice *>{d});
    // The second argument tells the kind of change: -2 for devices added or edited, -3 for
    // deletions, and a count of zero or more when the number of channels changed, as the tests
    // below show.
    QCOMPARE(refresh.at(0).at(1).toInt(), -2);
    QCOMPARE(rows.size(), 1);
    QVERIFY(d->ID > 0);
    QCOMPARE(rowCount(QStringLiteral("TDevice")), 1);
    // The right is looked up under the ID that the insert has just given the device, so this also
    // shows that the rights were updated after the write and not before it.
    ZKDeviceRight *right = Model_ServiceLocator::curUserRight()->findDeviceRight(d->ID);
    // Guards the next line, which reads through the pointer.
    QVERIFY(right);
    QVERIFY(right->DeviceConfig && right->Dualtalk);
    // A real device starts its login at once.
    QCOMPARE(d->status(), int(ZKDevice::Offline));

    // Without the announcement only the login's status change is told.
    refresh.clear();
    ZKDevice *yard = newDevice(QStringLiteral("Yard"), 7002, 1);
    QCOMPARE(m_model->addDevice(yard, false), 0);
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(yard->status(), int(ZKDevice::Offline));
    QCOMPARE(m_model->rowCount(), 2);
}

void TestDevicesModel::duplicatesAreRefusedBeforeAnyWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<bool>("isVirtual");
    QTest::addColumn<int>("result");
    // The stored device is "Door" on port 7001 with the ID "ID-1". A virtual device is compared by
    // name, a device with an ID by that ID, and one without by address and port. So "Door" on port
    // 7009 is accepted as a real device but refused as a virtual one, and port 7001 is accepted
    // again once the new device brings the ID "ID-2".
    QTest::newRow("same address and port") << "Other" << 7001 << "" << false << -2;
    QTest::newRow("same name, other port") << "Door" << 7009 << "" << false << 0;
    QTest::newRow("virtual: same name") << "Door" << 7009 << "" << true << -2;
    QTest::newRow("virtual: same address only") << "Other" << 7001 << "" << true << 0;
    QTest::newRow("same device id") << "Other" << 7009 << "ID-1" << false << -2;
    QTest::newRow("other device id, same address") << "Other" << 7001 << "ID-2" << false << 0;
}

void TestDevicesModel::duplicatesAreRefusedBeforeAnyWrite()
{
    QFETCH(QString, name);
    QFETCH(int, port);
    QFETCH(QString, deviceId);
    QFETCH(bool, isVirtual);
    QFETCH(int, result);
    storeDevice(QStringLiteral("Door"), 7001, 1, QStringLiteral("ID-1"));
    openModels();
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    ZKDevice *d = newDevice(name, quint16(port), 1);
    d->DeviceID = deviceId;
    d->IsVirtualDevice = isVirtual;
    // A virtual device has no channels of its own; its count comes from the virtual channels added
    // to it, and here there are none.
    if (isVirtual)
        d->ChannelNum = 0;
    QCOMPARE(m_model->addDevice(d, true), result);
    // A refusal must leave the table, the model and the listeners as they were, while an accepted
    // device makes a second row in the table and in the model.
    QCOMPARE(rowCount(QStringLiteral("TDevice")), result == 0 ? 2 : 1);
    QCOMPARE(m_model->rowCount(), result == 0 ? 2 : 1);
    QCOMPARE(refresh.isEmpty(), result != 0);
}

void TestDevicesModel::addDevicesWithOnlyDuplicatesSaysNothing()
{
    storeDevice(QStringLiteral("Door"), 7001, 1);
    openModels();
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    // Both collide with the stored device on port 7001, so nothing is left to add and the result
    // is -2. In the second call below one new device is enough for the result 0, and the
    // announcement names only that one.
    QCOMPARE(m_model->addDevices({newDevice(QStringLiteral("A"), 7001, 1), newDevice(QStringLiteral("B"), 7001, 1)}), -2);
    QCOMPARE(refresh.size(), 0);
    ZKDevice *c = newDevice(QStringLiteral("C"), 7003, 1);
    QCOMPARE(m_model->addDevices({newDevice(QStringLiteral("A"), 7001, 1), c}), 0);
    // The login's status change, then the announcement of what was added.
    QCOMPARE(refresh.size(), 2);
    QCOMPARE(refresh.last().at(0).value<QList<ZKDevice *>>(), QList<ZKDevice *>{c});
    QCOMPARE(refresh.last().at(1).toInt(), -2);
}

void TestDevicesModel::nameOnlyEditNeitherLogsOutNorIn()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2);
    openModels();
    ZKDevice *stored = m_model->deviceById(id);
    // The device is shown in the tree so that the test can see the new name arrive there too.
    ZKGroupDevice *gd = placeInGroup(stored);
    QVERIFY(gd);
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    // Edits are made on a copy. modifyDevice() finds its own device by the copy's ID and compares
    // the two, so changing the stored object directly would leave no difference to act on.
    ZKDevice edited(*stored);
    edited.Name = QStringLiteral("Front door");
    QCOMPARE(m_model->modifyDevice(&edited), int(ZKDevicesModel::Modified));
    QVERIFY(m_recorder->calls.isEmpty());
    // The device was not logged in before, and a new name must not start a login, which would have
    // turned the status to Offline.
    QCOMPARE(stored->status(), int(ZKDevice::NotConnected));
    QCOMPARE(stored->Name, QStringLiteral("Front door"));
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh.at(0).at(1).toInt(), -2);
    QCOMPARE(gd->Name, QStringLiteral("Front door"));
    ZKDeviceTable table;
    // Read from the table again to see what was really written. The loaded objects are separate
    // from the model's and have to be deleted by the test.
    const QList<ZKDevice *> rows = table.loadDevices();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->Name, QStringLiteral("Front door"));
    qDeleteAll(rows);
    // The same settings again: nothing to do.
    QCOMPARE(m_model->modifyDevice(&edited), int(ZKDevicesModel::Unchanged));
    QCOMPARE(refresh.size(), 1);
}

void TestDevicesModel::passwordEditOfADeviceIdLogsOutAndInAgain()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2, QStringLiteral("ID-1"));
    openModels();
    ZKDevice *stored = m_model->deviceById(id);
    // A login sets the status to Offline at once and leaves it there while the answer is awaited,
    // so the edit below meets a device with a session to end.
    stored->login();
    QCOMPARE(stored->status(), int(ZKDevice::Offline));
    ZKDevice edited(*stored);
    edited.Password = QStringLiteral("changed9");
    // The address of a device reached by ID does not count as a connection setting.
    edited.Address = QStringLiteral("127.0.0.1");
    QCOMPARE(m_model->modifyDevice(&edited), int(ZKDevicesModel::Modified));
    // Records stop and the session ends in one hold of the schedule mutex.
    QCOMPARE(m_recorder->steps(), QStringLiteral("alarmActions sessionRecords[R] logout[R]"));
    // Logged in again: the session is new and the device waits for its answer.
    QCOMPARE(stored->status(), int(ZKDevice::Offline));
    // The status is Offline before the edit as well as after it, so it says little alone; the
    // pending login is checked too.
    QCOMPARE(int(stored->loginPending), 1);
    QCOMPARE(stored->Password, QStringLiteral("changed9"));
    ZKDeviceTable table;
    const QList<ZKDevice *> rows = table.loadDevices();
    QCOMPARE(rows.first()->Password, QStringLiteral("changed9"));
    qDeleteAll(rows);
}

void TestDevicesModel::editNeverChangesTheChannelCount()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 4);
    openModels();
    ZKDevice edited(*m_model->deviceById(id));
    // The new port makes this an edit that has to be carried out. The 16 channels travel along
    // with it and must be ignored: the count stays 4, because it changes through saveChannelNum()
    // and not through an edit.
    edited.Port = 7010;
    edited.ChannelNum = 16;
    QCOMPARE(m_model->modifyDevice(&edited), int(ZKDevicesModel::Modified));
    QCOMPARE(m_model->deviceById(id)->ChannelNum, 4u);
    QCOMPARE(m_model->deviceById(id)->Port, quint16(7010));
}

void TestDevicesModel::editOfAnOpenDeviceAsksAndADeclineChangesNothing()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2);
    openModels();
    ZKDevice *stored = m_model->deviceById(id);
    ZKGroupDevice *gd = placeInGroup(stored);
    // One streaming channel is enough to make the device busy. Only then is the user asked: the
    // edits in the tests above go through although m_answer is false, because no question comes
    // up.
    gd->channels().at(1)->setLiveState(ZKGroupChannel::StateStreaming, false);
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    QSignalSpy modifying(m_model.get(), &ZKDevicesModel::modifyDev);
    ZKDevice edited(*stored);
    edited.Name = QStringLiteral("Renamed");
    edited.Password = QStringLiteral("changed9");
    m_answer = false;
    QCOMPARE(m_model->modifyDevice(&edited), int(ZKDevicesModel::Declined));
    // Asked exactly once, with text 445 for an edit; a deletion asks with text 446 under the same
    // title.
    QCOMPARE(m_asked, (QList<QPair<int, int>>{{445, 1630}}));
    QCOMPARE(stored->Name, QStringLiteral("Door"));
    QCOMPARE(stored->Password, QStringLiteral("secret1"));
    QCOMPARE(refresh.size(), 0);
    // The question comes before anything else, so a declined edit sends no modifyDev, stops
    // nothing and writes nothing.
    QCOMPARE(modifying.size(), 0);
    QVERIFY(m_recorder->calls.isEmpty());
}

void TestDevicesModel::confirmedEditOfAnOpenDeviceStopsItsRecordings()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2);
    openModels();
    ZKDevice *stored = m_model->deviceById(id);
    ZKGroupDevice *gd = placeInGroup(stored);
    // Playback makes a device busy just as live video does, and here it is the first channel
    // instead of the second.
    gd->channels().at(0)->setPlaybackState(ZKGroupChannel::StateOfflineStreaming, false);
    QSignalSpy modifying(m_model.get(), &ZKDevicesModel::modifyDev);
    ZKDevice edited(*stored);
    edited.Password = QStringLiteral("changed9");
    m_answer = true;
    QCOMPARE(m_model->modifyDevice(&edited), int(ZKDevicesModel::Modified));
    // Sent once for the confirmed edit, where the declined one above sends none.
    QCOMPARE(modifying.size(), 1);
    QCOMPARE(stored->Password, QStringLiteral("changed9"));
}

void TestDevicesModel::channelCountChangesAreAnnouncedWithTheCount()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 4);
    openModels();
    ZKDevice *d = m_model->deviceById(id);
    ZKGroupDevice *gd = placeInGroup(d);
    QCOMPARE(gd->channels().size(), 4);
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    // The device goes from 4 channels to 2. saveChannelNum() makes the model announce the device
    // with 2 as the code, and the row in the tree loses its last two channels.
    d->ChannelNum = 2;
    QVERIFY(d->saveChannelNum());
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh.at(0).at(1).toInt(), 2);
    QCOMPARE(refresh.at(0).at(0).value<QList<ZKDevice *>>(), QList<ZKDevice *>{d});
    QCOMPARE(gd->channels().size(), 2);
}

void TestDevicesModel::zeroChannelCountFlagRemovesNothing()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 4);
    openModels();
    ZKDevice *d = m_model->deviceById(id);
    ZKGroupDevice *gd = placeInGroup(d);
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    d->ChannelNum = 2;
    // With this flag set the same drop from 4 to 2 is announced with the plain code -2 instead of
    // the count, and the row in the tree keeps all four channels.
    d->hasZeroChannel = 1;
    QVERIFY(d->saveChannelNum());
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh.at(0).at(1).toInt(), -2);
    QCOMPARE(gd->channels().size(), 4);
}

void TestDevicesModel::deleteDevicesStopsEverythingFirstInLockOrder()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2);
    storeDevice(QStringLiteral("Yard"), 7002, 1);
    openModels();
    ZKDevice *d = m_model->deviceById(id);
    ZKGroupDevice *gd = placeInGroup(d);
    QVERIFY(gd);
    // Ticks a channel so that the test can see the tick disappear together with the row.
    m_groups->setData(m_groups->indexOfChannel(gd->channels().at(0)), Qt::Checked, Qt::CheckStateRole);
    // Gives the device a session that the deletion has to end.
    d->login();
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);

    m_model->deleteDevices({d}, true);

    // Alarm actions and recordings stop before the logout, which holds the registry's lock as
    // the recording pass reads the session under it; the tree goes last, with the engine's lock
    // taken inside the registry's.
    QCOMPARE(m_recorder->steps(),
             QStringLiteral("alarmActions deviceRecords logout[R] channelRecord[RE] channelAlarms[RE] "
                            "channelRecord[RE] channelAlarms[RE]"));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh.at(0).at(1).toInt(), -3);
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(m_groups->groups().first()->devices().isEmpty());
    QVERIFY(m_groups->checkedChannels().isEmpty());
    // The current user's right on the device goes with it, so a later lookup must not find an
    // entry for a device that is gone.
    QCOMPARE(Model_ServiceLocator::curUserRight()->findDeviceRight(id), nullptr);
    QCOMPARE(rowCount(QStringLiteral("TDevice")), 1);
    QCOMPARE(rowCount(QStringLiteral("TGroupDevice")), 0);
    // The lock must be free again on return, or the next pass that needs the registry would block.
    QVERIFY(!heldByCaller(ZKRecordScheModelManager::getInstance()->mutex()));
}

void TestDevicesModel::deleteDeviceHoldsTheRegistryLockAndAsksFirst()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2);
    openModels();
    ZKDevice *d = m_model->deviceById(id);
    ZKGroupDevice *gd = placeInGroup(d);
    gd->channels().at(0)->setLiveState(ZKGroupChannel::StateStreaming, false);
    d->login();
    // The question is asked while no lock is held.
    bool lockedWhileAsking = true;
    // Replaces the handler from init() and agrees to the deletion. The flag starts as true, so a
    // handler that is not called at all fails the test. It refers to local variables and must not
    // be called once the test has returned.
    ZKDevicesModel::setConfirmHandler([&](int text, int title) {
        m_asked << qMakePair(text, title);
        lockedWhileAsking = heldByCaller(ZKRecordScheModelManager::getInstance()->mutex());
        return true;
    });
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    m_model->deleteDevice({m_model->index(0, 0)});
    QCOMPARE(m_asked, (QList<QPair<int, int>>{{446, 1630}}));
    QVERIFY(!lockedWhileAsking);
    // Unlike deleteDevices(), this path already holds the registry's lock at alarmActions and has
    // no separate deviceRecords step. The logout and the two channel pairs follow in the same
    // order and under the same locks.
    QCOMPARE(m_recorder->steps(),
             QStringLiteral("alarmActions[R] logout[R] channelRecord[RE] channelAlarms[RE] channelRecord[RE] "
                            "channelAlarms[RE]"));
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh.at(0).at(1).toInt(), -3);
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(rowCount(QStringLiteral("TDevice")), 0);
    QVERIFY(!heldByCaller(ZKRecordScheModelManager::getInstance()->mutex()));
}

void TestDevicesModel::deleteDeviceSkipsADeclinedBusyDevice()
{
    const qint64 busy = storeDevice(QStringLiteral("Door"), 7001, 1);
    const qint64 idle = storeDevice(QStringLiteral("Yard"), 7002, 1);
    openModels();
    ZKGroupDevice *gd = placeInGroup(m_model->deviceById(busy));
    placeInGroup(m_model->deviceById(idle));
    gd->channels().at(0)->setLiveState(ZKGroupChannel::StateStreaming, false);
    ZKDevice *idleDevice = m_model->deviceById(idle);
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    m_answer = false;
    // The busy device comes first on purpose: a declined question must skip that device only and
    // let the deletion go on to the next row.
    m_model->deleteDevice({m_model->index(0, 0), m_model->index(1, 0)});
    // One question for two devices, as the idle one is deleted without asking.
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(refresh.size(), 1);
    // The announcement names what was deleted, not what was asked for.
    QCOMPARE(refresh.at(0).at(0).value<QList<ZKDevice *>>(), QList<ZKDevice *>{idleDevice});
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->deviceAt(0)->ID, busy);
    QCOMPARE(m_groups->groups().first()->devices().size(), 1);
    // An empty deletion is still announced.
    m_model->deleteDevice({});
    QCOMPARE(refresh.size(), 2);
    QVERIFY(refresh.at(1).at(0).value<QList<ZKDevice *>>().isEmpty());
}

void TestDevicesModel::deletedDeviceLeavesNoCachedAlarm()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2);
    openModels();
    ZKDevice *d = m_model->deviceById(id);
    QByteArray alarm(8, '\0');
    alarm[4] = 1;
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 2);
    m_distributor->handleChannelAlarm(d, 191, alarm);
    // Makes sure that the alarm was really cached; otherwise the empty list at the end would prove
    // nothing.
    QCOMPARE(m_distributor->alarmDevices(), QList<ZKDevice *>{d});
    // The distributor lists devices by pointer, so an entry left behind would point to an object
    // that no longer exists.
    m_model->deleteDevices({d}, false);
    QVERIFY(m_distributor->alarmDevices().isEmpty());
}

void TestDevicesModel::virtualDeviceIsStoredAndBoundAtReload()
{
    const qint64 realId = storeDevice(QStringLiteral("Door"), 7001, 4);
    openModels();
    ZKDevice *real = m_model->deviceById(realId);
    auto *virt = new ZKDevice;
    virt->Name = QStringLiteral("Mixed");
    virt->IsVirtualDevice = true;
    quint64 mask = 0;
    // The index -1 takes every channel of the real device, here all four; an index of zero or more
    // takes a single one.
    QCOMPARE(virt->addVirtualChannels(real, -1, mask), 4);
    QCOMPARE(m_model->addDevice(virt, true), 0);
    QCOMPARE(rowCount(QStringLiteral("TVirtualChannel")), 4);
    QCOMPARE(virt->status(), int(ZKDevice::NotConnected)); // a virtual device never logs in

    // A fresh model binds the stored virtual channels to the real device it loaded.
    m_recorder.reset();
    // The tree goes before the model whose devices it shows. The database stays, so the new model
    // loads exactly what the first one stored.
    m_groups.reset();
    m_model.reset();
    m_model = std::make_unique<ZKDevicesModel>();
    QCOMPARE(m_model->rowCount(), 2);
    ZKDevice *reloaded = m_model->deviceAt(1);
    QVERIFY(reloaded->IsVirtualDevice);
    // The count was not set by the test; it follows from the four stored virtual channels.
    QCOMPARE(reloaded->ChannelNum, 4u);
    for (ZKVirtualChannel *vc : reloaded->getVirtualChannels())
        QCOMPARE(vc->realDevice, m_model->deviceById(realId));
}

void TestDevicesModel::removedVirtualChannelLeavesEveryView()
{
    const qint64 realId = storeDevice(QStringLiteral("Door"), 7001, 2);
    openModels();
    auto *virt = new ZKDevice;
    virt->Name = QStringLiteral("Mixed");
    virt->IsVirtualDevice = true;
    quint64 mask = 0;
    QCOMPARE(virt->addVirtualChannels(m_model->deviceById(realId), -1, mask), 2);
    QCOMPARE(m_model->addDevice(virt, false), 0);
    ZKVirtualChannel *vc = virt->virtualChannelAt(0);
    // A null device, a null channel and a channel that belongs to another device are each refused,
    // and both rows stay in the table.
    QVERIFY(!m_model->removeVirtualChannel(nullptr, vc));
    QVERIFY(!m_model->removeVirtualChannel(virt, nullptr));
    ZKDevice stranger;
    QVERIFY(!m_model->removeVirtualChannel(&stranger, vc));
    QCOMPARE(rowCount(QStringLiteral("TVirtualChannel")), 2);
    // The editor's removal reaches the model through the hooks.
    virt->markVirtualChannel(0, true);
    virt->removeMarkedVirtualChannels();
    QCOMPARE(rowCount(QStringLiteral("TVirtualChannel")), 1);
    QCOMPARE(virt->ChannelNum, 1u);
}

void TestDevicesModel::virtualChannelsGoWithTheirDeviceBeforeTheEnginePass_data()
{
    QTest::addColumn<bool>("byRows");   // the device page's deleteDevice, else deleteDevices
    QTest::addColumn<bool>("mixed");    // the virtual device also shows a channel of another device
    // Both ways of deleting are crossed with two kinds of virtual device: one that shows only
    // channels of the deleted device and goes with it, and one that still has a channel of another
    // device and stays.
    QTest::newRow("deleteDevices, virtual device emptied") << false << false;
    QTest::newRow("deleteDevices, virtual device shrinks") << false << true;
    QTest::newRow("deleteDevice, virtual device emptied") << true << false;
    QTest::newRow("deleteDevice, virtual device shrinks") << true << true;
}

// A virtual channel scheduled for recording whose real device is deleted, through any path: the
// virtual channel, its row and its tree rows go with the device, and the engine's next pass
// finds none of them (under AddressSanitizer: it reads no freed device).
void TestDevicesModel::virtualChannelsGoWithTheirDeviceBeforeTheEnginePass()
{
    QFETCH(bool, byRows);
    QFETCH(bool, mixed);
    const qint64 doorId = storeDevice(QStringLiteral("Door"), 7001, 2);
    const qint64 yardId = storeDevice(QStringLiteral("Yard"), 7002, 2);
    openModels();
    ZKDevice *door = m_model->deviceById(doorId);
    auto *virt = new ZKDevice;
    virt->Name = QStringLiteral("Mixed");
    virt->IsVirtualDevice = true;
    quint64 mask = 0;
    QCOMPARE(virt->addVirtualChannels(door, -1, mask), 2);
    // Adds a single channel of the other device to the two already there, which makes three.
    if (mixed)
        QVERIFY(virt->addVirtualChannels(m_model->deviceById(yardId), 1, mask) > 0);
    QCOMPARE(m_model->addDevice(virt, false), 0);
    const int shown = mixed ? 3 : 2;
    QCOMPARE(rowCount(QStringLiteral("TVirtualChannel")), shown);
    ZKGroup *group = m_groups->addGroup(QStringLiteral("Lobby"));
    QVERIFY(group);
    QCOMPARE(m_groups->addVirtualDeviceToGroup(virt, m_groups->indexOfGroup(group), group), 1);
    ZKGroupDevice *virtualRow = group->devices().first();
    QCOMPARE(virtualRow->channels().size(), shown);

    // Every virtual channel scheduled all week.
    ZKRecordScheModelManager *registry = ZKRecordScheModelManager::getInstance();
    ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
    // The data tag gives each run's strategy a name of its own, as the registry is shared by all
    // of them.
    ZKLocalRecordStrategy *strategy = registry->newStrategy(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(strategy);
    auto *week = new ZKLocalRecordStrategyTime;
    week->StrategyID = strategy->ID;
    week->weekDay = ZKLocalRecordStrategyTime::kEveryDay;
    // All flags are set on an entry that covers every day, so the schedule applies at whatever
    // time the test runs.
    week->NomalRecord.fill(true, 48);
    QVERIFY(registry->addTime(week));
    {
        // The registry's mutex first, then the engine's, which is the order the recorder shows as
        // "[RE]". Taken the other way round, two threads could each wait for the lock the other
        // one holds.
        QMutexLocker r(registry->mutex());
        QMutexLocker e(engine->mutex());
        for (ZKGroupChannel *channel : virtualRow->channels()) {
            // The link goes both ways: the channel names its strategy and the strategy lists the
            // channel. A deletion that left the list alone would leave a pointer to a deleted
            // channel in it.
            channel->recordStrategy = strategy;
            channel->scheduleStarted = true;
            strategy->appendChannel(channel);
        }
    }

    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    if (byRows) {
        m_answer = true;
        // deleteDevice() works on rows of the model, so the device's position is looked up first.
        // The consent is given beforehand in case the device counts as busy.
        m_model->deleteDevice({m_model->index(int(m_model->devices().indexOf(door)), 0)});
    } else {
        m_model->deleteDevices({door}, true);
    }
    // Runs one pass of the engine by hand straight after the deletion, while a channel left in the
    // schedule would still be picked up.
    engine->recordOperMng();

    QCOMPARE(refresh.size(), 1);
    const auto deleted = refresh.at(0).at(0).value<QList<ZKDevice *>>();
    // An emptied virtual device is deleted along with the real one and announced with it, which
    // makes two; one that keeps a channel is not in the list. The real device comes first in both
    // cases.
    QCOMPARE(deleted.size(), mixed ? 1 : 2);
    QCOMPARE(deleted.first(), door);
    QCOMPARE(rowCount(QStringLiteral("TVirtualChannel")), mixed ? 1 : 0);
    // There were three devices. In the emptied case only "Yard" is left, otherwise "Yard" and
    // "Mixed".
    QCOMPARE(m_model->rowCount(), mixed ? 2 : 1);
    {
        QMutexLocker r(registry->mutex());
        QCOMPARE(strategy->channels().size(), mixed ? 1 : 0);
        // Only the pointer values are compared: the device has been deleted and must not be read
        // through.
        for (const ZKGroupChannel *channel : strategy->channels())
            QVERIFY(channel->device() != door);
    }
    if (mixed) {
        // The virtual device may be read only in this branch; in the other it was deleted together
        // with its last channel.
        QCOMPARE(virt->ChannelNum, 1u);
        QCOMPARE(virt->getVirtualChannels().first()->RealDeviceID, yardId);
        QCOMPARE(group->devices().first()->channels().size(), 1);
        QCOMPARE(rowCount(QStringLiteral("TGroupChannel")), 1);
    } else {
        QVERIFY(group->devices().isEmpty());
        QCOMPARE(rowCount(QStringLiteral("TGroupChannel")), 0);
    }
    // The registry outlives the test, so the strategy has to be taken out by hand or it would
    // still be there for the next run.
    QVERIFY(registry->deleteStrategy(strategy));
}

void TestDevicesModel::failedRenameKeepsTheOldName()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2);
    openModels();
    // From here on each UPDATE of a device row fails while reading still works. The trigger is
    // created after the models are open, so loading is not affected.
    TestDatabaseSqlExec("CREATE TRIGGER NoUpdate BEFORE UPDATE ON TDevice BEGIN SELECT RAISE(ABORT, 'locked'); END");
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    ZKDevice edited(*m_model->deviceById(id));
    edited.Name = QStringLiteral("Front door");
    QCOMPARE(m_model->modifyDevice(&edited), int(ZKDevicesModel::WriteFailed));
    // The object must not show a name that the table does not have, or the two would differ until
    // the next start.
    QCOMPARE(m_model->deviceById(id)->Name, QStringLiteral("Door"));
    QCOMPARE(refresh.size(), 0);
}

void TestDevicesModel::failedEditRestoresTheStoredSettings()
{
    const qint64 id = storeDevice(QStringLiteral("Door"), 7001, 2);
    openModels();
    TestDatabaseSqlExec("CREATE TRIGGER NoUpdate BEFORE UPDATE ON TDevice BEGIN SELECT RAISE(ABORT, 'locked'); END");
    ZKDevice *stored = m_model->deviceById(id);
    ZKDevice edited(*stored);
    edited.Port = 7050;
    edited.Password = QStringLiteral("changed9");
    QCOMPARE(m_model->modifyDevice(&edited), int(ZKDevicesModel::WriteFailed));
    // The object keeps what the database keeps, and logs in with it again.
    QCOMPARE(stored->Port, quint16(7001));
    QCOMPARE(stored->Password, QStringLiteral("secret1"));
    // The device was not logged in before the edit, so Offline shows that a login was started
    // after the failed write.
    QCOMPARE(stored->status(), int(ZKDevice::Offline));
}

void TestDevicesModel::undeletableDeviceStaysAndIsNotAnnounced()
{
    const qint64 kept = storeDevice(QStringLiteral("Door"), 7001, 1);
    storeDevice(QStringLiteral("Yard"), 7002, 1);
    openModels();
    // The trigger refuses the deletion of this one row only, so a single call meets both a device
    // that cannot be deleted and one that can.
    TestDatabaseSqlExec(QStringLiteral("CREATE TRIGGER NoDelete BEFORE DELETE ON TDevice WHEN OLD.ID = %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'locked'); END").arg(kept).toUtf8());
    QSignalSpy refresh(m_model.get(), &ZKDevicesModel::refresh);
    // Fetched beforehand, because the row is gone afterwards; from then on the pointer serves only
    // for comparison.
    ZKDevice *yard = m_model->deviceAt(1);
    // The device that cannot be deleted comes first in the list, so its failure must not stop the
    // deletion of the second.
    m_model->deleteDevices(m_model->devices(), true);
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->deviceAt(0)->ID, kept);
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh.at(0).at(0).value<QList<ZKDevice *>>(), QList<ZKDevice *>{yard});
    refresh.clear();
    m_model->deleteDevice({m_model->index(0, 0)});
    QCOMPARE(m_model->rowCount(), 1);
    // The deletion by rows is announced even when it removed nothing, and the list is then empty,
    // just as for a call without rows.
    QVERIFY(refresh.at(0).at(0).value<QList<ZKDevice *>>().isEmpty());
}

// The model hands out icons, which need a GUI application object, so QTEST_GUILESS_MAIN would not
// be enough here.
QTEST_MAIN(TestDevicesModel)
#include "tst_devicesmodel.moc"
