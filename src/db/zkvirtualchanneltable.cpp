/*
 * Stores virtual channels as rows of TVirtualChannel and reads them back by virtual device. The
 * constructor creates the table if needed, and the other methods run one bound statement each
 * through exec(). They share the inherited query object, so a result must be read before the next
 * statement runs.
 */
#include "zkvirtualchanneltable.h"

#include "zkvirtualchannel.h"

#include "device/session/zkdevice.h"

#include <QSqlError>
#include <QVariant>

#include <atomic>

namespace {
// Set only when the CREATE statement succeeded, so after a failure the next object tries again.
// Two objects racing here do no harm, because IF NOT EXISTS makes the second CREATE do nothing.
std::atomic<bool> g_tableReady{false};
}

ZKVirtualChannelTable::ZKVirtualChannelTable()
    : ZKDatabase(false)
{
    if (!g_tableReady)
        g_tableReady = exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TVirtualChannel ("
                                           "ID INTEGER PRIMARY KEY, "
                                           "VirtualDeviceID INTEGER REFERENCES TDevice(ID) ON DELETE CASCADE, "
                                           "RealDeviceID INTEGER, ChannelNo INTEGER, RowNo INTEGER)"),
                            {}, "TVirtualChannel");
}

void ZKVirtualChannelTable::resetMigrations()
{
    g_tableReady = false;
}

bool ZKVirtualChannelTable::insert(ZKVirtualChannel *c)
{
    if (!c || !exec(QStringLiteral("INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo)"
                                   "VALUES(?, ?, ?, ?)"),
                    {c->VirtualDeviceID, c->RealDeviceID, c->ChannelNo, c->RowNo}, "insertVirtualChannel"))
        return false;
    c->ID = query.lastInsertId().toLongLong();
    return true;
}

bool ZKVirtualChannelTable::updateRow(ZKVirtualChannel *c)
{
    // Writes RowNo alone; the other columns keep what insert() stored.
    return c && exec(QStringLiteral("UPDATE TVirtualChannel SET RowNo = ? WHERE ID = ?"), {c->RowNo, c->ID},
                     "updateVirtualChannel");
}

bool ZKVirtualChannelTable::remove(ZKVirtualChannel *c)
{
    return c && exec(QStringLiteral("DELETE FROM TVirtualChannel WHERE ID = ?"), {c->ID}, "removeVirtualChannel");
}

bool ZKVirtualChannelTable::removeByDevice(ZKDevice *device)
{
    return device && exec(QStringLiteral("DELETE FROM TVirtualChannel WHERE VirtualDeviceID = ?"), {device->ID},
                          "removeVirtualChannels");
}

bool ZKVirtualChannelTable::insertAll(ZKDevice *device)
{
    if (!device)
        return false;
    bool all = true;
    const QList<ZKVirtualChannel *> channels = device->getVirtualChannels();
    for (qsizetype i = 0; i < channels.size(); ++i) {
        channels[i]->RowNo = int(i);
        // insert() stands before && so that it still runs after a failure: if the second of three
        // channels fails, the first and third are stored and the result is false.
        all = insert(channels[i]) && all;
    }
    return all;
}

QList<ZKVirtualChannel *> ZKVirtualChannelTable::selectByDevice(ZKDevice *device)
{
    QList<ZKVirtualChannel *> list;
    if (!device
        || !exec(QStringLiteral("SELECT ID, VirtualDeviceID, RealDeviceID, ChannelNo, RowNo FROM TVirtualChannel "
                                "WHERE VirtualDeviceID = ? ORDER BY RowNo"),
                 {device->ID}, "selectVirtualChannels"))
        return list;
    while (query.next()) {
        // Created without a parent, so the caller must delete the channels.
        auto *c = new ZKVirtualChannel;
        c->ID = query.value(0).toLongLong();
        c->VirtualDeviceID = query.value(1).toLongLong();
        c->RealDeviceID = query.value(2).toLongLong();
        c->ChannelNo = query.value(3).toInt();
        c->RowNo = query.value(4).toInt();
        list.append(c);
    }
    return list;
}
