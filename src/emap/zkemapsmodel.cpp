/*
 * Keeps the map records and the list of maps for each channel in memory, beside the tables they
 * are loaded from. addMap and modifyMap write to the database first and change the memory only on
 * success. removeMap and the channel functions touch memory alone, so the caller has to store
 * those changes. A record belongs to the registry until removeMap hands it back.
 */
#include "zkemapsmodel.h"

#include "zkemap.h"
#include "zkemapobject.h"
#include "zkemaptable.h"

#include "common/uitexttable.h"
#include "db/zkgroupsmodel.h"
#include "device/session/zksubsystemhooks.h"

namespace {
constexpr int kAddFailedText = 452;
constexpr int kModifyFailedText = 453;
} // namespace

ZKEMapsModel::ZKEMapsModel(QObject *parent)
    : QObject(parent)
{
    loadFromDatabase();
}

ZKEMapsModel::~ZKEMapsModel()
{
    for (ZKEmap *map : std::as_const(m_maps)) {
        map->setParent(nullptr);
        delete map;
    }
    m_maps.clear();
}

// Frees every held record first, so pointers taken earlier from mapList or mapById are invalid
// after a reload.
void ZKEMapsModel::loadFromDatabase()
{
    qDeleteAll(m_maps);
    m_maps.clear();
    m_channelMaps.clear();
    {
        ZKEmapTable table;
        m_maps = table.selectAllMaps();
    }
    QList<int> channels;
    {
        ZKEmapObjectTable objects;
        const QList<ZKEmapObject *> rows = objects.selectChannelObjects();
        for (ZKEmapObject *o : rows) {
            if (o->Type == ZKEmapObject::ChannelObject) {
                channels.append(int(o->ChannelID));
                linkChannelToMap(int(o->ChannelID), int(o->EmapID));
            }
        }
        qDeleteAll(rows);
    }
    if (ZKGroupsModel *groups = ZKGroupsModel::instance())
        groups->markChannelsOnMap(channels);
}

bool ZKEMapsModel::addMap(ZKEmap *map)
{
    if (!map)
        return false;
    ZKEmapTable table;
    // A refused insert has already deleted the record, so neither this function nor the caller may
    // use it afterwards.
    if (!table.insertMap(map)) {
        subsystemHooks()->toast(uiText(kAddFailedText));
        return false;
    }
    m_maps.append(map);
    return true;
}

bool ZKEMapsModel::modifyMap(ZKEmap *map)
{
    if (!map)
        return false;
    ZKEmap *held = mapById(map->ID);
    if (!held)
        return false;
    ZKEmapTable table;
    if (!table.updateMap(map)) {
        subsystemHooks()->toast(uiText(kModifyFailedText));
        return false;
    }
    // The values are copied into the held record instead of exchanging pointers, so thumbnails
    // that point to it stay valid and see the change.
    if (held != map)
        *held = *map;
    return true;
}

bool ZKEMapsModel::removeMap(ZKEmap *map)
{
    return m_maps.removeOne(map);
}

bool ZKEMapsModel::containsMap(int id) const
{
    return id == -1 || mapById(quint64(qint64(id)));
}

ZKEmap *ZKEMapsModel::mapById(quint64 id) const
{
    for (ZKEmap *map : m_maps)
        if (map->ID == id)
            return map;
    return nullptr;
}

bool ZKEMapsModel::isMapNameUsed(const QString &name, const ZKEmap *except) const
{
    for (const ZKEmap *map : m_maps)
        if (map != except && map->Name == name)
            return true;
    return false;
}

void ZKEMapsModel::linkChannelToMap(int channelId, int mapId)
{
    m_channelMaps[channelId].append(mapId);
}

bool ZKEMapsModel::unlinkChannelFromMap(int channelId, int mapId)
{
    if (mapId == -1) {
        m_channelMaps.remove(channelId);
        return false;
    }
    // With the list 3, 3, 8, unlinking map 3 leaves 3, 8 and returns false. A list with a single
    // entry is not put back, and true is returned.
    QList<int> maps = m_channelMaps.take(channelId);
    if (maps.size() < 2)
        return true;
    maps.removeOne(mapId);
    m_channelMaps.insert(channelId, maps);
    return false;
}

QList<int> ZKEMapsModel::removeMapFromChannels(int mapId)
{
    QList<int> gone;
    for (auto it = m_channelMaps.begin(); it != m_channelMaps.end(); ++it) {
        if (!it.value().contains(mapId))
            continue;
        // Tested before the removal: for map 7, a channel with the list 7 is reported, while one
        // with 7, 9 keeps 9 and is not.
        if (it.value().size() == 1)
            gone.append(it.key());
        it.value().removeOne(mapId);
    }
    return gone;
}
