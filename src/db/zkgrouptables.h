#pragma once

#include "zkdatabase.h"

#include <QList>

class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;

// SQLite gives the ID of the newest row out again once that row is deleted, so an ID kept from
// before may name a row added since. The group tables date each ID they give out on a rising
// count: whoever took IDs at an earlier count meant older rows, not the ones holding them now.
class ZKGroupTreeIds
{
public:
    enum Table { Group, GroupDevice, GroupChannel };

    // The count now; taken right after the IDs it dates.
    static quint64 now();
    // True when the ID was given out after the count `takenAt`.
    static bool givenAfter(Table table, qint64 id, quint64 takenAt);
    // The group tables call it with each new row's ID, before anyone can read the ID.
    static void given(Table table, qint64 id);
};

// TGroup: the groups of the device tree. Short-lived, one per operation, opened shared.
class ZKGroupTable : public ZKDatabase
{
public:
    ZKGroupTable() : ZKDatabase(false) {}

    // Sets the group's ID on success.
    bool addGroup(ZKGroup *group);
    bool updateGroup(ZKGroup *group);
    // The database removes its group devices, their channels and the channel rights.
    bool deleteGroup(ZKGroup *group);
    // New groups without parent, ordered by OrderNum; empty on failure.
    QList<ZKGroup *> loadGroups();
};

// TGroupDevice: devices placed in groups.
class ZKGroupDeviceTable : public ZKDatabase
{
public:
    ZKGroupDeviceTable() : ZKDatabase(false) {}

    bool addGroupDevice(ZKGroupDevice *groupDevice);
    // Never changes DeviceID; GroupID may move it to another group.
    bool updateGroupDevice(ZKGroupDevice *groupDevice);
    bool deleteGroupDevice(ZKGroupDevice *groupDevice);
    QList<ZKGroupDevice *> loadGroupDevices(ZKGroup *group);
};

// TGroupChannel: channels of group devices.
class ZKGroupChannelTable : public ZKDatabase
{
public:
    ZKGroupChannelTable() : ZKDatabase(false) {}

    bool addGroupChannel(ZKGroupChannel *channel);
    // Never changes GroupDeviceID or NO.
    bool updateGroupChannel(ZKGroupChannel *channel);
    bool deleteGroupChannel(ZKGroupChannel *channel);
    QList<ZKGroupChannel *> loadGroupChannels(ZKGroupDevice *groupDevice);
};
