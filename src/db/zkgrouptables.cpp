/*
 * Stores the device tree in three tables: groups, the devices placed in them and the channels of
 * those devices. An operation runs one statement through the inherited exec, and an insert or a
 * load then takes its result from the inherited query. Inserting also enters the new ID in a
 * process-wide register that dates IDs by a rising count. Loading goes top down: a group's ID
 * selects its devices, and a device's ID selects its channels.
 */
#include "zkgrouptables.h"

#include "zkgroup.h"
#include "zkgroupchannel.h"
#include "zkgroupdevice.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QVariant>

namespace {
// Guards the count and the hashes together, so no reader sees a raised count without the ID it
// dates.
QMutex g_idsMutex;
// The first ID given out is dated 1, which leaves 0 to mean "not given out in this run".
quint64 g_idCount = 0;
// One hash per Table value, because the same ID number can occur in each table. A further Table
// value needs a larger array.
QHash<qint64, quint64> g_givenAt[3];

// Dates the new row's ID before it is handed to the object.
qint64 newRowId(ZKGroupTreeIds::Table table, const QSqlQuery &query)
{
    // Has to be read before the query object runs another statement.
    const qint64 id = query.lastInsertId().toLongLong();
    ZKGroupTreeIds::given(table, id);
    return id;
}
} // namespace

quint64 ZKGroupTreeIds::now()
{
    QMutexLocker lock(&g_idsMutex);
    return g_idCount;
}

bool ZKGroupTreeIds::givenAfter(Table table, qint64 id, quint64 takenAt)
{
    QMutexLocker lock(&g_idsMutex);
    // An ID without an entry counts as 0 and is never newer. Example: row 7 is added at count 4
    // and its ID is taken with now() = 4; 4 > 4 is false. If row 7 is deleted and the number given
    // to a new row at count 5, 5 > 4 is true: the kept ID meant the older row.
    return id > 0 && g_givenAt[table].value(id, 0) > takenAt;
}

void ZKGroupTreeIds::given(Table table, qint64 id)
{
    QMutexLocker lock(&g_idsMutex);
    // Raising the count first puts the date above any count now() has returned so far. Insert
    // replaces the date of an earlier row that had the same ID.
    g_givenAt[table].insert(id, ++g_idCount);
}

// Statements take their values as bound parameters, so names with quotes are stored as typed.

bool ZKGroupTable::addGroup(ZKGroup *group)
{
    if (!group || !exec(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, ?)"),
                        {group->Name, uint(group->OrderNum)}, "addGroup"))
        return false;
    // Reached only after a successful insert; on failure the object keeps the ID it had.
    group->ID = newRowId(ZKGroupTreeIds::Group, query);
    return true;
}

bool ZKGroupTable::updateGroup(ZKGroup *group)
{
    return group && exec(QStringLiteral("UPDATE TGroup SET Name = ?, OrderNum = ? WHERE ID = ?"),
                         {group->Name, uint(group->OrderNum), group->ID}, "updateGroup");
}

bool ZKGroupTable::deleteGroup(ZKGroup *group)
{
    // Deletes the row, not the object: that stays with the caller and keeps its old ID.
    return group && exec(QStringLiteral("DELETE FROM TGroup WHERE ID = ?"), {group->ID}, "deleteGroup");
}

QList<ZKGroup *> ZKGroupTable::loadGroups()
{
    QList<ZKGroup *> groups;
    if (!exec(QStringLiteral("SELECT ID, Name, OrderNum FROM TGroup ORDER BY OrderNum"), {}, "loadGroups"))
        return groups;
    while (query.next()) {
        // The objects have no parent, so whoever receives the list has to delete them.
        auto *g = new ZKGroup(static_cast<QObject *>(nullptr));
        g->ID = query.value(0).toLongLong();
        g->Name = query.value(1).toString();
        g->OrderNum = ushort(query.value(2).toInt());
        groups.append(g);
    }
    return groups;
}

bool ZKGroupDeviceTable::addGroupDevice(ZKGroupDevice *gd)
{
    if (!gd || !exec(QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum)VALUES(?, ?, ?, ?)"),
                     {gd->Name, gd->DeviceID, gd->GroupID, uint(gd->OrderNum)}, "addGroupDevice"))
        return false;
    gd->ID = newRowId(ZKGroupTreeIds::GroupDevice, query);
    return true;
}

bool ZKGroupDeviceTable::updateGroupDevice(ZKGroupDevice *gd)
{
    return gd && exec(QStringLiteral("UPDATE TGroupDevice SET Name = ?,GroupID = ?, OrderNum = ? WHERE ID = ?"),
                      {gd->Name, gd->GroupID, uint(gd->OrderNum), gd->ID}, "updateGroupDevice");
}

bool ZKGroupDeviceTable::deleteGroupDevice(ZKGroupDevice *gd)
{
    return gd && exec(QStringLiteral("DELETE FROM TGroupDevice WHERE ID = ?"), {gd->ID}, "deleteGroupDevice");
}

QList<ZKGroupDevice *> ZKGroupDeviceTable::loadGroupDevices(ZKGroup *group)
{
    QList<ZKGroupDevice *> list;
    // The null test must come first, since the value list reads group->ID. A null group, a failed
    // query and a group without devices give the same empty list.
    if (!group
        || !exec(QStringLiteral("SELECT ID, Name, DeviceID, GroupID, OrderNum FROM TGroupDevice "
                                "WHERE GroupID = ? ORDER BY OrderNum"),
                 {group->ID}, "loadGroupDevices"))
        return list;
    while (query.next()) {
        auto *gd = new ZKGroupDevice(static_cast<QObject *>(nullptr));
        gd->ID = query.value(0).toLongLong();
        gd->Name = query.value(1).toString();
        gd->DeviceID = query.value(2).toLongLong();
        gd->GroupID = query.value(3).toLongLong();
        gd->OrderNum = ushort(query.value(4).toInt());
        list.append(gd);
    }
    return list;
}

bool ZKGroupChannelTable::addGroupChannel(ZKGroupChannel *c)
{
    if (!c || !exec(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO,StreamType, StreamContent, "
                                   "StreamProtocol, OrderNum, VirtualChID)VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                    {c->Name, c->GroupDeviceID, uint(c->NO), uint(c->StreamType), uint(c->StreamContent),
                     uint(c->StreamProtocol), uint(c->OrderNum), quint64(c->VirtualChID)},
                    "addGroupChannel"))
        return false;
    c->ID = newRowId(ZKGroupTreeIds::GroupChannel, query);
    return true;
}

bool ZKGroupChannelTable::updateGroupChannel(ZKGroupChannel *c)
{
    // Values are bound by position, so the ID for the WHERE clause has to stay last.
    return c && exec(QStringLiteral("UPDATE TGroupChannel SET Name = ?,StreamType = ?, StreamContent = ?,"
                                    "StreamProtocol = ?, OrderNum = ? ,VirtualChID = ? WHERE ID = ?"),
                     {c->Name, uint(c->StreamType), uint(c->StreamContent), uint(c->StreamProtocol),
                      uint(c->OrderNum), quint64(c->VirtualChID), c->ID},
                     "updateGroupChannel");
}

bool ZKGroupChannelTable::deleteGroupChannel(ZKGroupChannel *c)
{
    return c && exec(QStringLiteral("DELETE FROM TGroupChannel WHERE ID = ?"), {c->ID}, "deleteGroupChannel");
}

QList<ZKGroupChannel *> ZKGroupChannelTable::loadGroupChannels(ZKGroupDevice *gd)
{
    QList<ZKGroupChannel *> list;
    if (!gd
        || !exec(QStringLiteral("SELECT ID, Name, GroupDeviceID, NO, StreamType,StreamContent, StreamProtocol, "
                                "OrderNum, VirtualChID FROM TGroupChannel WHERE GroupDeviceID = ? ORDER BY OrderNum"),
                 {gd->ID}, "loadGroupChannels"))
        return list;
    while (query.next()) {
        auto *c = new ZKGroupChannel(static_cast<QObject *>(nullptr));
        // Columns are fetched by position: these numbers must follow the order of the SELECT.
        c->ID = query.value(0).toLongLong();
        c->Name = query.value(1).toString();
        c->GroupDeviceID = query.value(2).toLongLong();
        c->NO = ushort(query.value(3).toInt());
        c->StreamType = ushort(query.value(4).toInt());
        c->StreamContent = ushort(query.value(5).toInt());
        c->StreamProtocol = ushort(query.value(6).toInt());
        c->OrderNum = ushort(query.value(7).toInt());
        c->VirtualChID = query.value(8).toLongLong();
        list.append(c);
    }
    return list;
}
