#pragma once

#include "db/zkdatabase.h"

#include <QList>

class ZKEmap;
class ZKEmapObject;

// Statements on TEmap over the thread's shared connection. Every value is bound, so names and
// paths of any text and coordinates of any precision are stored exactly.
class ZKEmapTable : public ZKDatabase
{
public:
    ZKEmapTable();

    // Sets the record's ID on success and returns it; on failure deletes the record and returns
    // null.
    ZKEmap *insertMap(ZKEmap *map);
    bool updateMap(ZKEmap *map);
    // Deletes the map's row; its objects and the hot regions that open it go with it.
    bool deleteMapRow(ZKEmap *map);
    // New records for the caller.
    QList<ZKEmap *> selectAllMaps();
    // The maps a new hot region on the given map may open: every other map not yet linked by one
    // of its hot regions.
    QList<ZKEmap *> linkableMaps(int mapId);

    // Creates the e-map tables in a database made before they existed (once per database file).
    static bool ensureTables(ZKDatabase &db);

private:
    QList<ZKEmap *> readMaps();
};

class ZKEmapObjectTable : public ZKDatabase
{
public:
    ZKEmapObjectTable();

    // Types 0 and 1 only; sets the record's ID on success.
    bool insertObject(ZKEmapObject *object);
    bool updateObject(ZKEmapObject *object);
    bool deleteObject(ZKEmapObject *object);
    // Every camera object of the channel, on every map.
    bool deleteObjectsOfChannel(int channelId);
    QList<ZKEmapObject *> objectsOfMap(quint64 mapId);
    // Every object that names a channel.
    QList<ZKEmapObject *> selectChannelObjects();
    // The map of every object of the channel, once per object.
    QList<int> selectMapIdsOfChannel(int channelId);
    // The channel of every object, 0 for hot regions.
    QList<int> selectAllChannelIds();

private:
    QList<ZKEmapObject *> readObjects();
};
