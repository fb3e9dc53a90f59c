// TVirtualChannel: inserts, row order, moves and removals.
#include "device/session/sessiontestsupport.h"

#include "db/zkvirtualchannel.h"
#include "db/zkvirtualchanneltable.h"
#include "device/session/zkdevice.h"

#include <QSqlQuery>
#include <QtTest>

namespace {
// selectByDevice() returns objects that the caller has to delete. The list still knows its size
// after qDeleteAll(), which frees the objects but does not empty the list.
int storedRows(ZKVirtualChannelTable &table, ZKDevice *device)
{
    const QList<ZKVirtualChannel *> rows = table.selectByDevice(device);
    qDeleteAll(rows);
    return int(rows.size());
}
}

class TestVirtualChannelTable : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowsComeBackInRowOrder();
    void unstoredChannelMovesNoRow();
    void removalsByChannelAndByDevice();
    void rowsGoWithTheirVirtualDevice();
    void tableIsMadeWhenAnOlderDatabaseLacksIt();

private:
    // Makes a channel that is not yet stored and belongs to m_owner, so the tests do not delete it
    // themselves. The real device's ID is 77, and these tests store no such device.
    ZKVirtualChannel *channel(qint64 device, int no, int row)
    {
        auto *c = new ZKVirtualChannel(&m_owner);
        c->VirtualDeviceID = device;
        c->RealDeviceID = 77;
        c->ChannelNo = no;
        c->RowNo = row;
        return c;
    }

    std::unique_ptr<TestDatabase> m_db;
    QObject m_owner;
    ZKDevice m_virtual;
};

void TestVirtualChannelTable::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_virtual.Name = QStringLiteral("Tour");
    m_virtual.IsVirtualDevice = true;
    // m_virtual outlives the database of a single test, so the ID it got from the previous one is
    // wiped before it is added to the new one.
    m_virtual.ID = -1;
    ZKDeviceTable table;
    QCOMPARE(table.addDevice(&m_virtual), 0);
}

void TestVirtualChannelTable::cleanup()
{
    qDeleteAll(m_owner.children());
    m_db.reset();
}

void TestVirtualChannelTable::rowsComeBackInRowOrder()
{
    ZKVirtualChannelTable table;
    QCOMPARE(storedRows(table, &m_virtual), 0);
    // Row numbers go in as 2, 0, 1 and channel numbers as 3, 1, 9. The expected channel order 1,
    // 9, 3 thus matches neither the order of insertion nor that of the channel numbers.
    ZKVirtualChannel *late = channel(m_virtual.ID, 3, 2);
    ZKVirtualChannel *early = channel(m_virtual.ID, 1, 0);
    ZKVirtualChannel *middle = channel(m_virtual.ID, 9, 1);
    for (ZKVirtualChannel *c : {late, early, middle})
        QVERIFY(table.insert(c));
    // insert() writes the new row's ID back into the object, and the later calls find the row by
    // it.
    QVERIFY(early->ID > 0);
    QVERIFY(late->ID != early->ID);
    const QList<ZKVirtualChannel *> rows = table.selectByDevice(&m_virtual);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0]->ID, early->ID);
    QCOMPARE(rows[1]->ChannelNo, 9);
    QCOMPARE(rows[2]->RowNo, 2);
    // The real device is not filled in by the select, which leaves the pointer null.
    QVERIFY(!rows[0]->realDevice);
    QVERIFY(!rows[0]->markedForRemoval);
    qDeleteAll(rows);
}

void TestVirtualChannelTable::unstoredChannelMovesNoRow()
{
    ZKVirtualChannelTable table;
    ZKVirtualChannel *stored = channel(m_virtual.ID, 1, 0);
    QVERIFY(table.insert(stored));
    ZKVirtualChannel *loose = channel(m_virtual.ID, 2, 5);
    // Moving a channel that was not inserted reports success but must not create a row: the count
    // below stays at 1, and the stored channel ends at its own row 4, not at 5.
    QVERIFY(table.updateRow(loose));
    stored->RowNo = 4;
    QVERIFY(table.updateRow(stored));
    const QList<ZKVirtualChannel *> rows = table.selectByDevice(&m_virtual);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]->RowNo, 4);
    qDeleteAll(rows);
}

void TestVirtualChannelTable::removalsByChannelAndByDevice()
{
    ZKVirtualChannelTable table;
    ZKVirtualChannel *a = channel(m_virtual.ID, 1, 0);
    ZKVirtualChannel *b = channel(m_virtual.ID, 2, 1);
    QVERIFY(table.insert(a));
    QVERIFY(table.insert(b));
    // Takes out one channel and must leave its neighbour on the same device, which
    // removeByDevice() then clears.
    QVERIFY(table.remove(a));
    QList<ZKVirtualChannel *> rows = table.selectByDevice(&m_virtual);
    QCOMPARE(rows.size(), 1);
    qDeleteAll(rows);
    QVERIFY(table.removeByDevice(&m_virtual));
    QCOMPARE(storedRows(table, &m_virtual), 0);
}

void TestVirtualChannelTable::rowsGoWithTheirVirtualDevice()
{
    // Not stored in the database; it only lends its ID and its channel count.
    ZKDevice real;
    real.ID = 77;
    real.ChannelNum = 4;
    quint64 mask = 0;
    // With -1 as the second argument the call adds as many channels as the real device has, here
    // 4.
    QCOMPARE(m_virtual.addVirtualChannels(&real, -1, mask), 4);
    {
        ZKVirtualChannelTable table;
        QVERIFY(table.insertAll(&m_virtual));
        QCOMPARE(storedRows(table, &m_virtual), 4);
    }
    ZKDeviceTable devices;
    // The channel rows are not removed by the test itself, so the count of 0 below shows that they
    // go with the device.
    QVERIFY(devices.deleteDevice(&m_virtual));
    ZKVirtualChannelTable table;
    QCOMPARE(storedRows(table, &m_virtual), 0);
}

void TestVirtualChannelTable::tableIsMadeWhenAnOlderDatabaseLacksIt()
{
    {
        // The scope ends the query and its database object before the table class goes to work on
        // the same file.
        ZKDatabase db;
        QSqlQuery q = db.freshQuery();
        QVERIFY(q.exec(QStringLiteral("DROP TABLE TVirtualChannel")));
    }
    // Comes before the new table object is made, so that the missing table can be created again;
    // the insert then shows that it is there.
    ZKVirtualChannelTable::resetMigrations();
    ZKVirtualChannelTable table;
    QVERIFY(table.insert(channel(m_virtual.ID, 1, 0)));
    QCOMPARE(storedRows(table, &m_virtual), 1);
}

QTEST_GUILESS_MAIN(TestVirtualChannelTable)
#include "tst_virtualchanneltable.moc"
