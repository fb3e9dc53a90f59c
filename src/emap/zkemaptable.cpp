/*
 * Stores maps and the objects placed on them in two SQLite tables. The constructors call
 * ensureTables, which creates the schema once per database file, so the statements find their
 * tables. The other functions run one statement through exec and take its rows or new ID from the
 * query of the same object, which must happen before the next exec. Lists are returned as new
 * records without a parent, and the caller has to free them. The set of checked files is shared by
 * the whole process and guarded by a mutex.
 */
#include "zkemaptable.h"

#include "zkemap.h"
#include "zkemapobject.h"

#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QVariant>

namespace {

// Database files whose e-map tables were checked in this process.
QMutex g_readyMutex;
// A file enters only after all its statements succeeded, so a failed setup is tried again by the
// next table object.
QSet<QString> g_readyFiles;

// The indexes follow the table they need. IF NOT EXISTS lets the list run on a filled database,
// but it also means that a column added here does not reach a table that already exists. SQLite
// carries out the cascades only on connections that have foreign keys switched on.
const char *const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS TEmap (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Path TEXT, "
    "ZoomRate REAL, CoordinateX REAL, CoordinateY REAL, Width REAL, Height REAL)",
    "CREATE TABLE IF NOT EXISTS TEmapObject (ID INTEGER PRIMARY KEY AUTOINCREMENT, CoordinateX REAL, "
    "CoordinateY REAL, Type INTEGER, EmapID INTEGER REFERENCES TEmap(ID) ON DELETE CASCADE, ChannelID INTEGER, "
    "LinkMapID INTEGER REFERENCES TEmap(ID) ON DELETE CASCADE, Name TEXT, ColorName TEXT)",
    "CREATE INDEX IF NOT EXISTS TEmapObject_Emap ON TEmapObject(EmapID)",
    "CREATE INDEX IF NOT EXISTS TEmapObject_LinkMap ON TEmapObject(LinkMapID)",
    "CREATE INDEX IF NOT EXISTS TEmapObject_Channel ON TEmapObject(ChannelID)",
};

// readMaps reads these columns by position, so a change of their order must be made in both
// places.
const char kMapColumns[] = "SELECT ID, Name, Path, ZoomRate, CoordinateX, CoordinateY, Width, Height FROM TEmap";

// SQLite integers are signed 64-bit values. ZKEmapObject::kNone, the largest quint64, is stored as
// -1, and the cast in readObjects turns -1 back into kNone.
qint64 signedId(quint64 id)
{
    return qint64(id);
}

} // namespace

// The mutex is held only while the set is read or changed, not while the statements run. Two
// threads may therefore both run them for a new file; IF NOT EXISTS makes the second run change
// nothing. Without a connection it returns false and remembers nothing.
bool ZKEmapTable::ensureTables(ZKDatabase &db)
{
    if (!db.isConnected())
        return false;
    const QString file = ZKDatabase::databaseFileName();
    {
        QMutexLocker lock(&g_readyMutex);
        if (g_readyFiles.contains(file))
            return true;
    }
    bool ok = true;
    // exec stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round, the first failure would skip all later statements.
    for (const char *statement : kCreateStatements)
        ok = db.exec(QString::fromLatin1(statement), {}, "createEmapTables") && ok;
    // Only where the channel table exists (every console database has it).
    QSqlQuery probe = db.freshQuery();
    // SQLite refuses a trigger on a table that does not exist. Without this probe, a file lacking
    // TGroupChannel would never count as ready.
    if (probe.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'TGroupChannel'"))
        && probe.next()) {
        // ChannelID has no foreign key, so this trigger does the work of a cascade: deleting
        // channel 12 also deletes the camera objects with ChannelID 12. Type = 0 keeps hot regions
        // out of it.
        ok = db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS Delete_GroupChannel_EmapObjects AFTER DELETE ON "
                                    "TGroupChannel BEGIN DELETE FROM TEmapObject WHERE Type = 0 AND ChannelID = OLD.ID; END"),
                     {}, "createEmapTables")
            && ok;
    }
    if (ok) {
        QMutexLocker lock(&g_readyMutex);
        g_readyFiles.insert(file);
    }
    return ok;
}

ZKEmapTable::ZKEmapTable()
    : ZKDatabase(false)
{
    ensureTables(*this);
}

// Takes charge of the record on failure: it is deleted and null is returned. Only name and path
// are written; the other columns stay NULL until updateMap fills them, and readMaps reads NULL as
// 0.
ZKEmap *ZKEmapTable::insertMap(ZKEmap *map)
{
    if (!map)
        return nullptr;
    if (!exec(QStringLiteral("INSERT INTO TEmap(Name, Path) VALUES(?, ?)"), {map->Name, map->Path}, "insertMap")) {
        delete map;
        return nullptr;
    }
    // The ID comes from the statement just run, so it must be taken before the query is used
    // again.
    map->ID = query.lastInsertId().toULongLong();
    return map;
}

// Writes every column, so the record must be complete; a field left at its default replaces the
// stored value.
bool ZKEmapTable::updateMap(ZKEmap *map)
{
    return map
        && exec(QStringLiteral("UPDATE TEmap SET Name = ?, Path = ?, ZoomRate = ?, CoordinateX = ?, CoordinateY = ?, "
                               "Width = ?, Height = ? WHERE ID = ?"),
                {map->Name, map->Path, map->ZoomRate, map->CoordinateX, map->CoordinateY, map->Width, map->Height,
                 signedId(map->ID)},
                "updateMap");
}

// Deleting map 4 removes the objects that lie on it and also the hot regions of other maps that
// lead to it. The map row goes first, and if that is refused the objects are left alone. The
// record itself is not freed.
bool ZKEmapTable::deleteMapRow(ZKEmap *map)
{
    if (!map || !exec(QStringLiteral("DELETE FROM TEmap WHERE ID = ?"), {signedId(map->ID)}, "deleteMapRow"))
        return false;
    // The schema's cascades remove the objects; a database whose tables came without them
    // (made by hand or by an older tool) is cleaned here all the same.
    return exec(QStringLiteral("DELETE FROM TEmapObject WHERE EmapID = ? OR (Type = 1 AND LinkMapID = ?)"),
                {signedId(map->ID), signedId(map->ID)}, "deleteMapObjects");
}

// Lists come in row order (the order of insertion), whatever index the database picks.
QList<ZKEmap *> ZKEmapTable::readMaps()
{
    QList<ZKEmap *> maps;
    // Uses up the rows of the last exec, which must have selected the columns of kMapColumns.
    while (query.next()) {
        auto *map = new ZKEmap;
        map->ID = query.value(0).toULongLong();
        map->Name = query.value(1).toString();
        map->Path = query.value(2).toString();
        map->ZoomRate = query.value(3).toDouble();
        map->CoordinateX = query.value(4).toDouble();
        map->CoordinateY = query.value(5).toDouble();
        map->Width = query.value(6).toDouble();
        map->Height = query.value(7).toDouble();
        maps.append(map);
    }
    return maps;
}

// The result is empty both when there are no maps and when the statement failed.
QList<ZKEmap *> ZKEmapTable::selectAllMaps()
{
    if (!exec(QString::fromLatin1(kMapColumns) + QStringLiteral(" ORDER BY ID"), {}, "selectAllMaps"))
        return {};
    return readMaps();
}

QList<ZKEmap *> ZKEmapTable::linkableMaps(int mapId)
{
    // With maps 1 to 4 and a hot region on map 1 that leads to 3, the call for map 1 returns 2 and
    // 4. The IS NOT NULL test matters: in SQL, NOT IN is never true against a list that contains
    // NULL, so one region without a target would empty the result.
    if (!exec(QString::fromLatin1(kMapColumns)
                  + QStringLiteral(" WHERE ID NOT IN (SELECT LinkMapID FROM TEmapObject WHERE EmapID = ? AND Type = 1 "
                                   "AND LinkMapID IS NOT NULL) AND ID <> ? ORDER BY ID"),
              {mapId, mapId}, "linkableMaps"))
        return {};
    return readMaps();
}

ZKEmapObjectTable::ZKEmapObjectTable()
    : ZKDatabase(false)
{
    ZKEmapTable::ensureTables(*this);
}

// Only the link that fits the type is written, and the other column stays NULL. The record gets
// its ID on success and remains the caller's in either case, unlike in insertMap. Types other than
// 0 and 1 are refused.
bool ZKEmapObjectTable::insertObject(ZKEmapObject *o)
{
    if (!o)
        return false;
    bool ok = false;
    if (o->Type == ZKEmapObject::ChannelObject) {
        ok = exec(QStringLiteral("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, ChannelID, Name, ColorName) "
                                 "VALUES(?, ?, ?, ?, ?, ?, ?)"),
                  {o->CoordinateX, o->CoordinateY, int(o->Type), signedId(o->EmapID), signedId(o->ChannelID), o->Name,
                   o->ColorName},
                  "insertObject");
    } else if (o->Type == ZKEmapObject::HotRegion) {
        ok = exec(QStringLiteral("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, LinkMapID, Name, ColorName) "
                                 "VALUES(?, ?, ?, ?, ?, ?, ?)"),
                  {o->CoordinateX, o->CoordinateY, int(o->Type), signedId(o->EmapID), signedId(o->LinkMapID), o->Name,
                   o->ColorName},
                  "insertObject");
    } else {
        qWarning("insertObject: object type %d cannot be stored", int(o->Type));
    }
    if (ok)
        o->ID = query.lastInsertId().toULongLong();
    return ok;
}

// Writes the link column that fits the type and leaves the other one as stored. The row is found
// by ID, so the object must have been inserted or loaded before.
bool ZKEmapObjectTable::updateObject(ZKEmapObject *o)
{
    if (!o)
        return false;
    if (o->Type == ZKEmapObject::HotRegion)
        return exec(QStringLiteral("UPDATE TEmapObject SET CoordinateX = ?, CoordinateY = ?, Type = ?, EmapID = ?, "
                                   "LinkMapID = ?, Name = ?, ColorName = ? WHERE ID = ?"),
                    {o->CoordinateX, o->CoordinateY, int(o->Type), signedId(o->EmapID), signedId(o->LinkMapID), o->Name,
                     o->ColorName, signedId(o->ID)},
                    "updateObject");
    if (o->Type == ZKEmapObject::ChannelObject)
        return exec(QStringLiteral("UPDATE TEmapObject SET CoordinateX = ?, CoordinateY = ?, Type = ?, EmapID = ?, "
                                   "ChannelID = ?, Name = ?, ColorName = ? WHERE ID = ?"),
                    {o->CoordinateX, o->CoordinateY, int(o->Type), signedId(o->EmapID), signedId(o->ChannelID), o->Name,
                     o->ColorName, signedId(o->ID)},
                    "updateObject");
    qWarning("updateObject: object type %d cannot be stored", int(o->Type));
    return false;
}

// Removes the row only; the record stays with the caller.
bool ZKEmapObjectTable::deleteObject(ZKEmapObject *o)
{
    return o && exec(QStringLiteral("DELETE FROM TEmapObject WHERE ID = ?"), {signedId(o->ID)}, "deleteObject");
}

// Uses the same condition as the trigger in ensureTables, for callers that clear a channel from
// the maps without deleting its row.
bool ZKEmapObjectTable::deleteObjectsOfChannel(int channelId)
{
    return exec(QStringLiteral("DELETE FROM TEmapObject WHERE Type = 0 AND ChannelID = ?"), {qint64(channelId)},
                "deleteObjectsOfChannel");
}

// Reads by position, so both statements that end here must list the same nine columns in the same
// order.
QList<ZKEmapObject *> ZKEmapObjectTable::readObjects()
{
    QList<ZKEmapObject *> objects;
    while (query.next()) {
        auto *o = new ZKEmapObject;
        o->ID = query.value(0).toULongLong();
        o->CoordinateX = query.value(1).toDouble();
        o->CoordinateY = query.value(2).toDouble();
        o->Type = quint8(query.value(3).toLongLong() & 0xFF);
        o->EmapID = query.value(4).toULongLong();
        // A loaded record has 0 in the link its type does not use, while a newly made one has
        // kNone there. Check Type before using either link.
        o->ChannelID = o->Type == ZKEmapObject::ChannelObject ? quint64(query.value(5).toLongLong()) : 0;
        o->LinkMapID = o->Type == ZKEmapObject::HotRegion ? quint64(query.value(6).toLongLong()) : 0;
        o->Name = query.value(7).toString();
        o->ColorName = query.value(8).toString();
        objects.append(o);
    }
    return objects;
}

QList<ZKEmapObject *> ZKEmapObjectTable::objectsOfMap(quint64 mapId)
{
    if (!exec(QStringLiteral("SELECT ID, CoordinateX, CoordinateY, Type, EmapID, ChannelID, LinkMapID, Name, ColorName "
                             "FROM TEmapObject WHERE EmapID = ? ORDER BY ID"),
              {signedId(mapId)}, "objectsOfMap"))
        return {};
    return readObjects();
}

// insertObject leaves ChannelID NULL for hot regions, so NOTNULL skips them. updateObject does not
// clear that column, which is why a caller that wants cameras only still has to check Type.
QList<ZKEmapObject *> ZKEmapObjectTable::selectChannelObjects()
{
    if (!exec(QStringLiteral("SELECT ID, CoordinateX, CoordinateY, Type, EmapID, ChannelID, LinkMapID, Name, ColorName "
                             "FROM TEmapObject WHERE ChannelID NOTNULL ORDER BY ID"),
              {}, "selectChannelObjects"))
        return {};
    return readObjects();
}

// Gives one entry per object: a channel placed twice on map 5 and once on map 8 returns 5 twice.
QList<int> ZKEmapObjectTable::selectMapIdsOfChannel(int channelId)
{
    QList<int> ids;
    if (!exec(QStringLiteral("SELECT EmapID FROM TEmapObject WHERE ChannelID = ? ORDER BY ID"), {channelId}, "selectMapIdsOfChannel"))
        return ids;
    while (query.next())
        ids.append(query.value(0).toInt());
    return ids;
}

QList<int> ZKEmapObjectTable::selectAllChannelIds()
{
    QList<int> ids;
    if (!exec(QStringLiteral("SELECT ChannelID FROM TEmapObject ORDER BY ID"), {}, "selectAllChannelIds"))
        return ids;
    // One entry per object row, with 0 for a NULL channel, so hot regions show up as zeros and a
    // channel with several objects repeats.
    while (query.next())
        ids.append(query.value(0).isNull() ? 0 : query.value(0).toInt());
    return ids;
}
