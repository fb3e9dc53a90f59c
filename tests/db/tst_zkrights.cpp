/*
 * Checks how module, device and channel rights are stored, handed down the tree of users and read
 * back for the current user. Before each test a small tree is built: super, below it admin1, below
 * that opA and opB, and grand below opA. The tests save rights through the users and the rights
 * tables, then compare the rows or the loaded objects. Several lean on triggers in the database
 * that create rights rows, and two add a temporary trigger that makes a save fail halfway.
 */
#include "dbtestsupport.h"

#include "db/zkchannelright.h"
#include "db/zkcuruserright.h"
#include "db/zkdeviceright.h"
#include "db/zkuserbaseright.h"

namespace {

// A device with one group channel per number given; returns the channel IDs.
QList<qint64> addChannels(int count)
{
    DbFixture::sql(QStringLiteral("INSERT INTO TDevice(Name, encode) VALUES('dvr', 1)"));
    // max(ID) is read right after the insert and stands for the new row, as long as no older row
    // has a higher ID. The IDs form a chain, since the group device needs device and group, and
    // the channels need the group device.
    const qint64 device = DbFixture::scalar(QStringLiteral("SELECT max(ID) FROM TDevice")).toLongLong();
    DbFixture::sql(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('g', 0)"));
    const qint64 group = DbFixture::scalar(QStringLiteral("SELECT max(ID) FROM TGroup")).toLongLong();
    DbFixture::sql(QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)"), {device, group});
    const qint64 gd = DbFixture::scalar(QStringLiteral("SELECT max(ID) FROM TGroupDevice")).toLongLong();
    QList<qint64> ids;
    for (int i = 0; i < count; ++i) {
        DbFixture::sql(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, OrderNum, VirtualChID) VALUES(?, ?, ?, ?, 0)"),
                       {QStringLiteral("ch%1").arg(i), gd, i, i});
        ids << DbFixture::scalar(QStringLiteral("SELECT max(ID) FROM TGroupChannel")).toLongLong();
    }
    return ids;
}

// The column name is put into the text because a placeholder can stand for a value but not for a
// name. NULL and an unknown user both read as 0.
int column(const QString &col, qint64 userId)
{
    return DbFixture::scalar(QStringLiteral("SELECT %1 FROM TUser WHERE ID = ?").arg(col), {userId}).toInt();
}

} // namespace

class TestZKRights : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void superUserHasEveryModuleRightWithoutRow();
    void baseRightCascadeRestrictsOnlyDirectChildren();
    void baseRightCascadeNeverGrants();
    void failingChildUpdateRollsBackOwnRow();
    void channelRightCascadeAndNoRowCreated();
    void failingThirdInsertRestoresFirstTwo();
    void emptyListChangesNothing();
    void triggersGiveAdministratorsNewObjects();
    void deletingChannelOrUserTakesRightsRows();
    void currentRightsTable_data();
    void currentRightsTable();
    void failedRightsLoadDeniesEverything();
    void removedChannelRightIsGone();

private:
    // Declared ahead of the users, so if cleanup() did not run it would still be destroyed after
    // them.
    std::unique_ptr<DbFixture> m_fixture;
    std::unique_ptr<ZKUser> m_super, m_admin, m_opA, m_opB, m_grand;
};

void TestZKRights::init()
{
    m_fixture.reset(new DbFixture);
    // Built from the top down, since each user below needs the ID of its parent.
    m_super.reset(DbFixture::addUser(QStringLiteral("super"), 0, -1));
    m_admin.reset(DbFixture::addUser(QStringLiteral("admin1"), 1, m_super->ID));
    m_opA.reset(DbFixture::addUser(QStringLiteral("opA"), 2, m_admin->ID));
    m_opB.reset(DbFixture::addUser(QStringLiteral("opB"), 2, m_admin->ID));
    m_grand.reset(DbFixture::addUser(QStringLiteral("grand"), 2, m_opA->ID));
    // Everyone but the super user starts with these rights on, so a right that a save takes away
    // shows as a change from 1 to 0.
    DbFixture::sql(QStringLiteral("UPDATE TUser SET DeviceOP=1, GroupOP=1, LogOP=1, EmapOP=1, LocalRecordSchuOP=1, AlarmConfig=1, GetReportOP=1 WHERE Type <> 0"));
}

void TestZKRights::cleanup()
{
    m_super.reset();
    m_admin.reset();
    m_opA.reset();
    m_opB.reset();
    m_grand.reset();
    m_fixture.reset();
}

void TestZKRights::superUserHasEveryModuleRightWithoutRow()
{
    ZKUserBaseRightTable table;
    std::unique_ptr<ZKUserBaseRight> r(table.getBaseRight(m_super.get()));
    QVERIFY(r);
    // The update in init() leaves out type 0, so these rights do not come from that update.
    QVERIFY(r->DeviceOP && r->GroupOP && r->LogOP && r->EmapOP && r->LocalRecordSchuOP && r->AlarmConfig && r->GetReportOP);
    // A column without a value has to read as a denied right.
    DbFixture::sql(QStringLiteral("UPDATE TUser SET LogOP = NULL WHERE ID = ?"), {m_opB->ID});
    std::unique_ptr<ZKUserBaseRight> nullRight(table.getBaseRight(m_opB.get()));
    QVERIFY(!nullRight->LogOP);
}

void TestZKRights::baseRightCascadeRestrictsOnlyDirectChildren()
{
    DbFixture::sql(QStringLiteral("UPDATE TUser SET LogOP = 0 WHERE ID = ?"), {m_opB->ID});
    ZKUserBaseRight rights;
    rights.setAll(true);
    rights.LogOP = false;
    ZKUserBaseRightTable table;
    // LogOP is the one right switched off. It falls from 1 to 0 for admin1 and opA and stays 0 for
    // opB, which had lost it before; grand is a child of opA, not of admin1, and is not touched.
    QVERIFY(table.saveBaseRight(m_admin.get(), &rights));
    QCOMPARE(column(QStringLiteral("LogOP"), m_admin->ID), 0);
    QCOMPARE(column(QStringLiteral("LogOP"), m_opA->ID), 0);
    QCOMPARE(column(QStringLiteral("LogOP"), m_opB->ID), 0);
    QCOMPARE(column(QStringLiteral("LogOP"), m_grand->ID), 1); // two levels below keeps its value
    QCOMPARE(column(QStringLiteral("GroupOP"), m_opA->ID), 1);
}

void TestZKRights::baseRightCascadeNeverGrants()
{
    // admin1 is saved with the right on while its child has it off. Copying the parent's value
    // downwards would turn the 0 into 1, so the save has to leave it.
    DbFixture::sql(QStringLiteral("UPDATE TUser SET EmapOP = 0 WHERE ID = ?"), {m_opA->ID});
    ZKUserBaseRight rights;
    rights.setAll(true);
    ZKUserBaseRightTable table;
    QVERIFY(table.saveBaseRight(m_admin.get(), &rights));
    QCOMPARE(column(QStringLiteral("EmapOP"), m_opA->ID), 0);
}

void TestZKRights::failingChildUpdateRollsBackOwnRow()
{
    // A temporary trigger belongs to the connection that made it, so it works here because the
    // save uses the same connection. ABORT undoes just the failing statement; that admin1's own
    // row also returns to 1 takes a rollback of the whole save.
    DbFixture::sql(QStringLiteral("CREATE TEMP TRIGGER refuse_child BEFORE UPDATE ON TUser WHEN NEW.ID = %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(m_opB->ID));
    ZKUserBaseRight rights;
    rights.setAll(true);
    rights.DeviceOP = false;
    ZKUserBaseRightTable table;
    QVERIFY(!table.saveBaseRight(m_admin.get(), &rights));
    DbFixture::sql(QStringLiteral("DROP TRIGGER refuse_child"));
    QCOMPARE(column(QStringLiteral("DeviceOP"), m_admin->ID), 1);
    QCOMPARE(column(QStringLiteral("DeviceOP"), m_opA->ID), 1);
}

void TestZKRights::channelRightCascadeAndNoRowCreated()
{
    const QList<qint64> ch = addChannels(1);
    // The trigger gave the administrator a full row; give operator A one, B none.
    ZKChannelRight mine;
    mine.setAll(m_opA->ID, ch[0]);
    // Stored before the administrator's save, so that the cascade finds a row of opA to restrict.
    QVERIFY(m_opA->saveChannelRights({&mine}));
    ZKChannelRight admin;
    admin.setAll(m_admin->ID, ch[0]);
    admin.Capture = false;
    QVERIFY(m_admin->saveChannelRights({&admin}));
    // opA loses Capture, which admin1 gave up, and keeps LiveView, which admin1 still has. The
    // returned objects belong to the caller, hence the qDeleteAll() below.
    const QList<ZKChannelRight *> a = m_opA->channelRights();
    QCOMPARE(a.size(), 1);
    QVERIFY(!a[0]->Capture);
    QVERIFY(a[0]->LiveView);
    qDeleteAll(a);
    // A cascade that wrote a row for each child would have given opB rights that it did not hold.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TChannelRight WHERE UserID = ?"), {m_opB->ID}).toInt(), 0);
    // Granting again restricts nobody and grants nothing.
    admin.Capture = true;
    QVERIFY(m_admin->saveChannelRights({&admin}));
    const QList<ZKChannelRight *> again = m_opA->channelRights();
    QVERIFY(!again[0]->Capture);
    qDeleteAll(again);
}

void TestZKRights::failingThirdInsertRestoresFirstTwo()
{
    const QList<qint64> ch = addChannels(3);
    // Made after addChannels(), because adding channels inserts rights rows for the administrator,
    // and the one for the third channel would be refused.
    DbFixture::sql(QStringLiteral("CREATE TEMP TRIGGER refuse_third BEFORE INSERT ON TChannelRight WHEN NEW.GroupChannelID = %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(ch[2]));
    QList<ZKChannelRight *> list;
    for (qint64 id : ch) {
        auto *r = new ZKChannelRight;
        r->setAll(777, id); // the entry's user ID is not used: the saving user's is
        list << r;
    }
    QVERIFY(!m_opB->saveChannelRights(list));
    // Saving does not take over the entries, whether it succeeds or fails, so the test frees them.
    qDeleteAll(list);
    DbFixture::sql(QStringLiteral("DROP TRIGGER refuse_third"));
    // The entries for the first two channels were accepted before the third failed, so a count of
    // 0 means that they were rolled back.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TChannelRight WHERE UserID = ?"), {m_opB->ID}).toInt(), 0);
}

void TestZKRights::emptyListChangesNothing()
{
    // Having nothing to save is reported as success.
    QVERIFY(m_opA->saveDeviceRights({}));
    QVERIFY(m_opA->saveChannelRights({}));
}

void TestZKRights::triggersGiveAdministratorsNewObjects()
{
    const QList<qint64> ch = addChannels(1);
    // No rights were saved here: the row appears when the channel is inserted, for the
    // administrator but not for the operator.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TChannelRight WHERE UserID = ? AND GroupChannelID = ?"),
                               {m_admin->ID, ch[0]}).toInt(), 1);
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TChannelRight WHERE UserID = ?"), {m_opA->ID}).toInt(), 0);
    const QList<ZKDeviceRight *> dev = m_admin->deviceRights();
    QCOMPARE(dev.size(), 1);
    QVERIFY(dev[0]->DeviceConfig && dev[0]->Dualtalk);
    qDeleteAll(dev);
}

void TestZKRights::deletingChannelOrUserTakesRightsRows()
{
    const QList<qint64> ch = addChannels(2);
    // Plain SQL, without the rights classes, so it is the database itself that removes the rights
    // rows.
    DbFixture::sql(QStringLiteral("DELETE FROM TGroupChannel WHERE ID = ?"), {ch[0]});
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TChannelRight WHERE GroupChannelID = ?"), {ch[0]}).toInt(), 0);
    ZKChannelRight r;
    r.setAll(m_opA->ID, ch[1]);
    QVERIFY(m_opA->saveChannelRights({&r}));
    ZKUserTable table;
    QVERIFY(table.deleteUser(m_admin.get()));
    // With admin1 go its children opA and opB and the grandchild grand, so super is left. The rows
    // of admin1 and opA for the second channel must be gone with them.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TUser")).toInt(), 1);
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TChannelRight")).toInt(), 0);
}

void TestZKRights::currentRightsTable_data()
{
    // The first three columns set up the case; the last three are the answers expected from the
    // loaded rights.
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("withRow");
    QTest::addColumn<bool>("localPlayBackStored");
    QTest::addColumn<bool>("liveView");
    QTest::addColumn<bool>("localPlayBack");
    QTest::addColumn<bool>("logRight");
    QTest::newRow("super, no row, zero columns") << "super" << false << false << true << true << true;
    // Without a row live view is denied but local playback is allowed; the next data row shows
    // that it takes a stored entry to forbid playback.
    QTest::newRow("operator without row") << "opA" << false << false << false << true << true;
    QTest::newRow("operator, row without local playback") << "opA" << true << false << true << false << true;
    QTest::newRow("operator, full row") << "opA" << true << true << true << true << true;
}

void TestZKRights::currentRightsTable()
{
    QFETCH(QString, user);
    QFETCH(bool, withRow);
    QFETCH(bool, localPlayBackStored);
    QFETCH(bool, liveView);
    QFETCH(bool, localPlayBack);
    QFETCH(bool, logRight);
    const QList<qint64> ch = addChannels(1);
    // Puts the super user's log right at 0, so the true expected for it cannot come from the
    // column.
    DbFixture::sql(QStringLiteral("UPDATE TUser SET LogOP = 0 WHERE Type = 0"));
    // setCurUser() is given a copy, because the originals stay with the unique_ptr members and are
    // freed in cleanup().
    ZKUser *u = user == QLatin1String("super") ? new ZKUser(*m_super) : new ZKUser(*m_opA);
    if (withRow) {
        ZKChannelRight r;
        r.setAll(u->ID, ch[0]);
        r.LocalPlayBack = localPlayBackStored;
        // Saved before setCurUser(), so the row is already there when the rights of the current
        // user are loaded.
        QVERIFY(u->saveChannelRights({&r}));
    }
    Model_ServiceLocator::setCurUser(u);
    ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    QVERIFY(rights);
    QCOMPARE(rights->canLiveView(ch[0]), liveView);
    QCOMPARE(rights->canLocalPlayBack(ch[0]), localPlayBack);
    QCOMPARE(rights->hasLogRight(), logRight);
    // No device 999 was added. The super user is allowed all the same, while an operator without
    // an entry is denied.
    QCOMPARE(rights->canConfigDevice(qint64(999)), user == QLatin1String("super"));
}

void TestZKRights::failedRightsLoadDeniesEverything()
{
    const QList<qint64> ch = addChannels(1);
    // With the table renamed, reading the channel rights fails, which must not be taken for a user
    // who simply has no entries.
    DbFixture::sql(QStringLiteral("ALTER TABLE TChannelRight RENAME TO TChannelRightGone"));
    Model_ServiceLocator::setCurUser(new ZKUser(*m_opA));
    ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    QVERIFY(rights->loadFailed());
    QVERIFY(!rights->canLocalPlayBack(ch[0])); // no entry would otherwise allow it
    // init() gave opA this right, so the denial comes from the failed load.
    QVERIFY(!rights->hasLogRight());
    DbFixture::sql(QStringLiteral("ALTER TABLE TChannelRightGone RENAME TO TChannelRight"));
}

void TestZKRights::removedChannelRightIsGone()
{
    // Logged in before the channel exists, so the loaded rights have no entry for it although the
    // trigger adds a row to the database.
    Model_ServiceLocator::setCurUser(new ZKUser(*m_admin));
    const QList<qint64> ch = addChannels(1);
    ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    // An administrator's model appends the entry for a channel it adds.
    auto *entry = new ZKChannelRight;
    entry->setAll(m_admin->ID, ch[0]);
    // The list takes over the entry, so the test does not delete it.
    rights->channelRights().append(entry);
    QVERIFY(rights->canLiveView(ch[0]));
    // Takes the entry out of the loaded rights but leaves the stored row, from which the login
    // below gets the right back.
    rights->removeChannelRight(ch[0]);
    QVERIFY(!rights->findChannelRight(ch[0]));
    // And after the next login it comes from the trigger's row.
    Model_ServiceLocator::setCurUser(new ZKUser(*m_admin));
    QVERIFY(Model_ServiceLocator::curUserRight()->canLiveView(ch[0]));
}

QTEST_MAIN(TestZKRights)
#include "tst_zkrights.moc"
