#pragma once

#include "zkdatabase.h"

#include <QList>

class ZKDevice;
class ZKVirtualChannel;

// TVirtualChannel: the channels of virtual devices. Opened shared, one object per task. A
// database from an installation without the table gets it on first use.
class ZKVirtualChannelTable : public ZKDatabase
{
public:
    ZKVirtualChannelTable();

    // Sets the channel's ID on success.
    bool insert(ZKVirtualChannel *channel);
    // True also for a channel that is not stored yet (ID -1): nothing to move.
    bool updateRow(ZKVirtualChannel *channel);
    bool remove(ZKVirtualChannel *channel);
    bool removeByDevice(ZKDevice *device);
    // Numbers the device's channels by position and inserts them; false when any insert failed.
    bool insertAll(ZKDevice *device);
    // New channels in RowNo order, not bound to their real devices; empty on failure.
    QList<ZKVirtualChannel *> selectByDevice(ZKDevice *device);

    static void resetMigrations();
};
