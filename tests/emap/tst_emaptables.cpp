// The map and object tables: exact round trips of every value, the statements' selections, and
// what a deleted map takes along.
#include "emaptestsupport.h"

#include <QPointer>
#include <QTest>
#include <limits>
#include <memory>

// Runs ZKEmapTable and ZKEmapObjectTable against a database that is built anew for each test.
// Tests write through the table classes or through insertTestMap() and insertTestObject(), then
// read back in two ways: through the tables' own selections, and with plain SQL through
// committedScalar(), so that a mistake shared by writer and reader still shows. The selections
// hand over lists of raw records, which the test frees with qDeleteAll(). Indexes such as all[0]
// or read[1] count on the database holding just what the test put there, in that order.
class TestEmapTables : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recordsCopyValuesButNotTheOpenedFlag();
    void mapRowsRoundTripExactly_data();
    void mapRowsRoundTripExactly();
    void updateWritesEveryColumnToItsOwnPlace();
    void objectRowsRoundTripExactly_data();
    void objectRowsRoundTripExactly();
    void objectsReadByTheirType();
    void objectOfUnknownTypeIsNeitherInsertedNorUpdated();
    void linkableMapsLeaveOutTheMapAndItsLinks();
    void channelQueriesCountEveryObject();
    void deletingAMapTakesItsObjectsAndTheHotRegionsLinkingIt();
    void updateAndDeleteOfObjects();
    void failedInsertDeletesTheRecord();
    void tablesAppearInAnOlderDatabase();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestEmapTables::init()
{
    // Qt Test calls init() before each test function and before each data row, so counts such as
    // "one row in TEmap" hold whatever ran earlier.
    m_db = std::make_unique<TestDatabase>();
}

void TestEmapTables::cleanup()
{
    // Without this, the assignment in init() would construct the next TestDatabase before
    // destroying the old one, and the two would overlap.
    m_db.reset();
}

// Two different rules for the flag: copy construction starts with it cleared, assignment leaves
// the target's own flag as it was. The other values go across in both cases.
void TestEmapTables::recordsCopyValuesButNotTheOpenedFlag()
{
    ZKEmap a(QStringLiteral("Hall"), QStringLiteral("/maps/Hall.png"));
    QCOMPARE(a.ID, quint64(0));
    QCOMPARE(a.ZoomRate, 0.0);
    QVERIFY(!a.opened);
    a.ID = 7;
    a.ZoomRate = 1.5;
    a.Width = 800;
    a.opened = true;
    ZKEmap copy(a);
    QCOMPARE(copy.ID, quint64(7));
    QCOMPARE(copy.Name, QStringLiteral("Hall"));
    QCOMPARE(copy.Width, 800.0);
    // a.opened was true when the copy was made, so false here shows that the constructor left it
    // behind.
    QVERIFY(!copy.opened);
    ZKEmap target;
    // The target's flag is true and the source's is false, so an assignment that copied the flag
    // would turn it off and fail the next check.
    target.opened = true;
    target = copy;
    QVERIFY(target.opened);
    QCOMPARE(target.ZoomRate, 1.5);

    ZKEmapObject o;
    // A fresh record marks both references with the largest quint64, not with 0. Zero is what a
    // NULL column reads as, see objectsReadByTheirType().
    QCOMPARE(o.ChannelID, std::numeric_limits<quint64>::max());
    QCOMPARE(o.LinkMapID, std::numeric_limits<quint64>::max());
    QCOMPARE(o.ColorName, QStringLiteral("Black"));
    o.Name = QStringLiteral("Door");
    o.Type = 1;
    ZKEmapObject oc(o);
    QCOMPARE(oc.Name, QStringLiteral("Door"));
    QCOMPARE(int(oc.Type), 1);
}

void TestEmapTables::mapRowsRoundTripExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("value");
    // Nine significant digits: written with the usual six it would come back as 1234570. The
    // fraction .25 is exact in binary, so a difference can come only from the storing.
    QTest::newRow("plain") << "Hall" << "/home/op/.config/E-Map/Hall.png" << 1234567.25;
    // One third has no finite binary form, and as decimal text it needs 17 significant digits to
    // come back as the same double.
    QTest::newRow("quotes") << "O'Brien's \"yard\"" << "/maps/it's.png" << 1.0 / 3.0;
    QTest::newRow("statement text") << "x'); DROP TABLE TEmap; --" << "/maps/a'--.png" << -0.000123456789;
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // so "\x9fe" would be read as one escape.
    QTest::newRow("control and unicode") << QString::fromUtf8("Stra\xc3\x9f" "e\t1\n2") << QString::fromUtf8("/m/\xe5\x9c\xb0.png")
                                         << 1e15 + 0.5;
}

// Inserts a map with name and path, writes the view values with updateMap(), and compares what a
// second table object reads.
void TestEmapTables::mapRowsRoundTripExactly()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(double, value);
    std::unique_ptr<ZKEmap> map(insertTestMap(name, path));
    QVERIFY(map);
    QVERIFY(map->ID > 0);
    map->ZoomRate = value;
    map->CoordinateX = value;
    map->CoordinateY = -value;
    // Doubling and halving only change the exponent of a double, so these values can be compared
    // with == as well.
    map->Width = value * 2;
    map->Height = value / 2;
    {
        // The writing table is destroyed before the reading one is made, so the values read cannot
        // come from anything the writer still held.
        ZKEmapTable table;
        QVERIFY(table.updateMap(map.get()));
    }
    ZKEmapTable table;
    QList<ZKEmap *> all = table.selectAllMaps();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0]->ID, map->ID);
    QCOMPARE(all[0]->Name, name);
    QCOMPARE(all[0]->Path, path);
    // Exactly the same doubles, not six significant digits.
    QVERIFY(all[0]->ZoomRate == value);
    // QCOMPARE on doubles lets a relative difference of about one in 10^12 pass, hence QVERIFY
    // with == for these columns.
    QVERIFY(all[0]->CoordinateX == value);
    QVERIFY(all[0]->CoordinateY == -value);
    QVERIFY(all[0]->Width == value * 2);
    QVERIFY(all[0]->Height == value / 2);
    // Still one row: the update changed the row instead of adding one, and the name holding a DROP
    // TABLE statement was stored as text, not run.
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmap")).toInt(), 1);
    qDeleteAll(all);
}

// Gives the columns different values and reads them by name with plain SQL. A round trip through
// the class alone would miss two columns swapped in both the writing and the reading statement.
void TestEmapTables::updateWritesEveryColumnToItsOwnPlace()
{
    std::unique_ptr<ZKEmap> map(insertTestMap(QStringLiteral("Yard")));
    // A new row carries only name and path: NULL view values read as 0.
    {
        ZKEmapTable table;
        QList<ZKEmap *> all = table.selectAllMaps();
        QCOMPARE(all[0]->ZoomRate, 0.0);
        QCOMPARE(all[0]->Height, 0.0);
        qDeleteAll(all);
    }
    map->ZoomRate = 0.5;
    map->CoordinateX = 1;
    map->CoordinateY = 2;
    map->Width = 800;
    map->Height = 600;
    ZKEmapTable table;
    QVERIFY(table.updateMap(map.get()));
    const QVariantList ids{qint64(map->ID)};
    QCOMPARE(committedScalar(QStringLiteral("SELECT Width FROM TEmap WHERE ID = ?"), ids).toDouble(), 800.0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT Height FROM TEmap WHERE ID = ?"), ids).toDouble(), 600.0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT CoordinateY FROM TEmap WHERE ID = ?"), ids).toDouble(), 2.0);
}

void TestEmapTables::objectRowsRoundTripExactly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<double>("x");
    QTest::newRow("camera") << 0 << "Front door" << "red" << 1234567.25;
    QTest::newRow("camera with quotes") << 0 << "Bob's \"cam\"" << "it's" << 0.1;
    // The name is a statement that would empty TEmap; the test counts the maps at its end and
    // expects both to be there.
    QTest::newRow("hot region") << 1 << "'; DELETE FROM TEmap; --" << "green" << 209.999999999;
}

void TestEmapTables::objectRowsRoundTripExactly()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, colour);
    QFETCH(double, x);
    std::unique_ptr<ZKEmap> map(insertTestMap(QStringLiteral("A")));
    std::unique_ptr<ZKEmap> other(insertTestMap(QStringLiteral("B")));
    ZKEmapObject o;
    o.Type = quint8(type);
    o.EmapID = map->ID;
    // Both references are filled whatever the type. Which of them reaches the table depends on
    // Type, and objectsReadByTheirType() checks that part.
    o.ChannelID = 12;
    o.LinkMapID = other->ID;
    o.Name = name;
    o.ColorName = colour;
    o.CoordinateX = x;
    o.CoordinateY = x / 3;
    ZKEmapObjectTable table;
    QVERIFY(table.insertObject(&o));
    // insertObject() writes the new row's ID back into the record, and the read below is compared
    // with it.
    QVERIFY(o.ID > 0);
    QList<ZKEmapObject *> read = table.objectsOfMap(map->ID);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0]->ID, o.ID);
    QCOMPARE(read[0]->Name, name);
    QCOMPARE(read[0]->ColorName, colour);
    QVERIFY(read[0]->CoordinateX == x);
    QVERIFY(read[0]->CoordinateY == x / 3);
    QCOMPARE(int(read[0]->Type), type);
    QCOMPARE(read[0]->EmapID, map->ID);
    qDeleteAll(read);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmap")).toInt(), 2);
}

void TestEmapTables::objectsReadByTheirType()
{
    std::unique_ptr<ZKEmap> map(insertTestMap(QStringLiteral("A")));
    std::unique_ptr<ZKEmap> other(insertTestMap(QStringLiteral("B")));
    QVERIFY(insertTestObject(map->ID, 0, 12));
    QVERIFY(insertTestObject(map->ID, 1, other->ID));
    // The column the other type never writes stays NULL.
    QVERIFY(committedScalar(QStringLiteral("SELECT ChannelID FROM TEmapObject WHERE Type = 1")).isNull());
    // isNull() tells a column that was left out from one that was written as 0.
    QVERIFY(committedScalar(QStringLiteral("SELECT LinkMapID FROM TEmapObject WHERE Type = 0")).isNull());
    ZKEmapObjectTable table;
    QList<ZKEmapObject *> read = table.objectsOfMap(map->ID);
    QCOMPARE(read.size(), 2);
    // The camera was inserted first and is expected first, so objectsOfMap() has to keep the order
    // of insertion.
    QCOMPARE(read[0]->ChannelID, quint64(12));
    // NULL reads as 0 here, not as the largest quint64 that a new ZKEmapObject starts with.
    QCOMPARE(read[0]->LinkMapID, quint64(0));
    QCOMPARE(read[1]->ChannelID, quint64(0));
    QCOMPARE(read[1]->LinkMapID, other->ID);
    qDeleteAll(read);
    QList<ZKEmapObject *> cameras = table.selectChannelObjects();
    QCOMPARE(cameras.size(), 1);
    QCOMPARE(cameras[0]->ChannelID, quint64(12));
    qDeleteAll(cameras);
}

void TestEmapTables::objectOfUnknownTypeIsNeitherInsertedNorUpdated()
{
    std::unique_ptr<ZKEmap> map(insertTestMap(QStringLiteral("A")));
    ZKEmapObject o;
    // The other tests use 0 for a camera and 1 for a hot region; 2 is neither, so there is no
    // column set to write.
    o.Type = 2;
    o.EmapID = map->ID;
    ZKEmapObjectTable table;
    QVERIFY(!table.insertObject(&o));
    QVERIFY(!table.updateObject(&o));
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject")).toInt(), 0);
}

void TestEmapTables::linkableMapsLeaveOutTheMapAndItsLinks()
{
    QList<ZKEmap *> maps;
    // The names are labels, not IDs; the IDs come from the database. The list holds raw pointers,
    // so the maps are deleted at the end of the test.
    for (const char *name : {"5", "6", "7", "8"})
        maps << insertTestMap(QString::fromLatin1(name));
    // Map "5" holds a hot region to "7"; map "6" one to "8" (which does not count for "5").
    QVERIFY(insertTestObject(maps[0]->ID, 1, maps[2]->ID));
    QVERIFY(insertTestObject(maps[1]->ID, 1, maps[3]->ID));
    // A camera has NULL in LinkMapID. In SQL, NOT IN over a list holding a NULL is true for no
    // row, so a query that took this row into its list would return no maps.
    QVERIFY(insertTestObject(maps[0]->ID, 0, 3));
    ZKEmapTable table;
    QList<ZKEmap *> linkable = table.linkableMaps(int(maps[0]->ID));
    QStringList names;
    for (ZKEmap *m : linkable)
        names << m->Name;
    // "5" is the map itself and "7" is already linked from it. "8" is linked only from "6", so it
    // stays on offer.
    QCOMPARE(names, (QStringList{QStringLiteral("6"), QStringLiteral("8")}));
    qDeleteAll(linkable);
    qDeleteAll(maps);
}

void TestEmapTables::channelQueriesCountEveryObject()
{
    std::unique_ptr<ZKEmap> a(insertTestMap(QStringLiteral("A")));
    std::unique_ptr<ZKEmap> b(insertTestMap(QStringLiteral("B")));
    QVERIFY(insertTestObject(a->ID, 0, 12));
    QVERIFY(insertTestObject(a->ID, 0, 12));
    QVERIFY(insertTestObject(b->ID, 1, a->ID));
    ZKEmapObjectTable table;
    // One entry for each object: channel 12 appears twice because it was placed twice, and the hot
    // region's NULL channel reads as 0.
    QCOMPARE(table.selectAllChannelIds(), (QList<int>{12, 12, 0}));
    // Map A is listed once for each of its two objects, so a caller that wants distinct maps has
    // to remove the duplicates itself.
    QCOMPARE(table.selectMapIdsOfChannel(12), (QList<int>{int(a->ID), int(a->ID)}));
    QVERIFY(table.selectMapIdsOfChannel(99).isEmpty());
}

void TestEmapTables::deletingAMapTakesItsObjectsAndTheHotRegionsLinkingIt()
{
    std::unique_ptr<ZKEmap> a(insertTestMap(QStringLiteral("A")));
    std::unique_ptr<ZKEmap> b(insertTestMap(QStringLiteral("B")));
    std::unique_ptr<ZKEmap> c(insertTestMap(QStringLiteral("C")));
    QVERIFY(insertTestObject(a->ID, 0, 12));       // on A
    QVERIFY(insertTestObject(a->ID, 1, c->ID));    // on A, opens C
    QVERIFY(insertTestObject(b->ID, 1, a->ID));    // on B, opens A
    QVERIFY(insertTestObject(b->ID, 0, 13));       // on B
    QVERIFY(insertTestObject(c->ID, 1, b->ID));    // on C, opens B
    ZKEmapTable table;
    // Only the row goes. The record still belongs to the unique_ptr, and its ID is used in the
    // checks below.
    QVERIFY(table.deleteMapRow(a.get()));
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmap")).toInt(), 2);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = ?"), {qint64(a->ID)}).toInt(), 0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE LinkMapID = ?"), {qint64(a->ID)}).toInt(), 0);
    // Everything else stays.
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject")).toInt(), 2);
    ZKEmapObjectTable objects;
    // Of five objects, the two on A and the region on B that opens A are gone. The camera on B
    // (13) and C's region to B (NULL, read as 0) remain.
    QCOMPARE(objects.selectAllChannelIds(), (QList<int>{13, 0}));
}

void TestEmapTables::updateAndDeleteOfObjects()
{
    std::unique_ptr<ZKEmap> a(insertTestMap(QStringLiteral("A")));
    std::unique_ptr<ZKEmap> b(insertTestMap(QStringLiteral("B")));
    quint64 id = 0;
    QVERIFY(insertTestObject(a->ID, 1, b->ID, QStringLiteral("to B"), &id));
    ZKEmapObjectTable table;
    QList<ZKEmapObject *> read = table.objectsOfMap(a->ID);
    QCOMPARE(read.size(), 1);
    read[0]->Name = QStringLiteral("it's B");
    read[0]->ColorName = QStringLiteral("blue");
    read[0]->CoordinateX = 1234567.25;
    QVERIFY(table.updateObject(read[0]));
    // Read again into new records, so the checks see what the database holds and not the record
    // edited above.
    QList<ZKEmapObject *> again = table.objectsOfMap(a->ID);
    QCOMPARE(again[0]->Name, QStringLiteral("it's B"));
    QCOMPARE(again[0]->ColorName, QStringLiteral("blue"));
    QVERIFY(again[0]->CoordinateX == 1234567.25);
    QCOMPARE(again[0]->LinkMapID, b->ID);
    // Deletes the row but not the record: both lists are still freed with qDeleteAll() below.
    QVERIFY(table.deleteObject(again[0]));
    QVERIFY(table.objectsOfMap(a->ID).isEmpty());
    qDeleteAll(read);
    qDeleteAll(again);
}

void TestEmapTables::failedInsertDeletesTheRecord()
{
    {
        ZKEmapTable table;
        QVERIFY(table.exec(QStringLiteral("DROP TABLE TEmapObject"), {}, "test"));
        QVERIFY(table.exec(QStringLiteral("DROP TABLE TEmap"), {}, "test"));
    }
    // The test counts on a new ZKEmapTable not bringing the dropped tables back here; otherwise
    // the insert would succeed.
    ZKEmapTable table;
    // QPointer turns null when its object is destroyed, which is how the test sees the deletion
    // without touching freed memory.
    QPointer<ZKEmap> record = new ZKEmap(QStringLiteral("Lost"), QStringLiteral("/x.png"));
    QVERIFY(!table.insertMap(record));
    QVERIFY(record.isNull());
    // A selection on a missing table gives an empty list, so callers cannot tell it from a table
    // without rows.
    QVERIFY(table.selectAllMaps().isEmpty());
    QVERIFY(!table.insertMap(nullptr));
}

void TestEmapTables::tablesAppearInAnOlderDatabase()
{
    // A database made before maps existed.
    TestDatabase older{QString()};
    // The older database lives only inside this function and is destroyed before cleanup()
    // releases m_db, so the two lifetimes are nested.
    ZKEmapTable table;
    // insertMap() takes the new record and returns it on success. On failure it deletes it, so
    // nothing leaks in either case.
    std::unique_ptr<ZKEmap> map(table.insertMap(new ZKEmap(QStringLiteral("New"), QStringLiteral("/n.png"))));
    QVERIFY(map);
    QVERIFY(insertTestObject(map->ID, 0, 4));
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject")).toInt(), 1);
}

QTEST_MAIN(TestEmapTables)
#include "tst_emaptables.moc"
