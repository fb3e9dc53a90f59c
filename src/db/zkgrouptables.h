#pragma once

#include "zkdatabase.h"

#include <QList>

class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;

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
