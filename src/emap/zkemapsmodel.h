#pragma once

#include <QList>
#include <QMap>
#include <QObject>

class ZKEmap;

// The registry of maps: one record per row of TEmap, and for every channel placed on a map the
// maps it stands on (once per camera object). Created by the service locator after the group
// tree, whose channels it marks as standing on a map when it loads. Whoever changes it updates
// the views.
class ZKEMapsModel : public QObject
{
    Q_OBJECT
public:
    explicit ZKEMapsModel(QObject *parent = nullptr);
    ~ZKEMapsModel() override;

    void loadFromDatabase();

    // The records stay the registry's.
    QList<ZKEmap *> mapList() const { return m_maps; }
    // Inserts the map; on failure the record is gone and text 452 is shown.
    bool addMap(ZKEmap *map);
    // Writes the changed values of a held map (the argument stays the caller's).
    bool modifyMap(ZKEmap *map);
    // Takes the pointer out of the list without deleting it or touching the database.
    bool removeMap(ZKEmap *map);
    // -1 (the map list) always counts as held.
    bool containsMap(int id) const;
    ZKEmap *mapById(quint64 id) const;
    // Exact, case-sensitive comparison; `except` is left out (a map keeping its own name).
    bool isMapNameUsed(const QString &name, const ZKEmap *except = nullptr) const;

    void linkChannelToMap(int channelId, int mapId);
    // True when the channel no longer stands on any map; mapId -1 forgets the channel.
    bool unlinkChannelFromMap(int channelId, int mapId);
    // The channels that stood on this map and on no other.
    QList<int> removeMapFromChannels(int mapId);
    // The maps of a channel, once per object (for tests and views).
    QList<int> mapsOfChannel(int channelId) const { return m_channelMaps.value(channelId); }
    bool hasChannelEntry(int channelId) const { return m_channelMaps.contains(channelId); }

private:
    QList<ZKEmap *> m_maps;
    QMap<int, QList<int>> m_channelMaps;
};
