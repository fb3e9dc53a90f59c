#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>

#include <array>
#include <functional>

class ZKDevice;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKLocalRecordStrategy;
class ZKModel_Base;
struct ZKLocalRecordSchedule;

// One stored alarm-strategy assignment of a channel (a row of TChannelAlarmStrategy).
struct ZKChannelAlarmAssignment
{
    qint64 ChannelID = -1;
    qint64 StrategyID = -1;
};

// The one device tree of the console: groups, the devices placed in them and their channels.
// Every tree view shows this model and reads the role meant for it.
class ZKGroupsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum OBJECT_TYPE_E { NoItem = 0, GroupItem = 1, GroupDeviceItem = 2, ChannelItem = 3 };
    enum Role {
        PlaybackCheckRole = 33,
        LiveIconRole = 34,
        DropLineRole = 35,
        EMapIconRole = 36,
        RecordScheduleRole = 37,
        LocalPlaybackRole = 38,
        AlarmConfigRole = 40,
    };
    static constexpr int kMessageMs = 3000;
    static constexpr ushort kZeroChannelNo = 200;
    static const char *const kNoCheckBox;     // "UnShowCheckBox"
    static const char *const kItemMimeType;   // drag data: process id and item ids

    // What the local playback tree says about a channel (role 38); both answer false until the
    // local playback page installs its answers.
    struct LocalPlaybackQuery
    {
        std::function<bool(const ZKGroupChannel *)> isChannelChecked;
        std::function<bool(int channelId)> hasRecordFiles;
    };

    explicit ZKGroupsModel(QObject *parent = nullptr);
    ~ZKGroupsModel() override;

    // The instance the service locator created, or null.
    static ZKGroupsModel *instance();

    // Qt model interface.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // Lookups.
    QList<ZKGroup *> groups() const { return m_groups; }
    int itemType(const QModelIndex &index) const;
    QModelIndex indexOfGroup(ZKGroup *group) const;
    QModelIndex indexOfGroupDevice(ZKGroupDevice *groupDevice) const;
    QModelIndex indexOfChannel(ZKGroupChannel *channel) const;
    QModelIndex indexOfObject(QObject *object) const;
    QModelIndex childIndex(const QModelIndex &index, int n) const;
    QModelIndex firstGroupIndex() const;
    QModelIndexList groupIndexes() const;
    QModelIndexList deviceIndexes() const;
    QModelIndexList deviceIndexesUnder(const QModelIndex &index) const;
    int containsGroupName(const QString &name) const;
    ZKGroup *groupByName(const QString &name) const;
    ZKGroup *previousGroup(ZKGroup *group) const;
    ZKGroupDevice *lastGroupDevice(ZKGroup *group) const;
    ZKGroupChannel *findChannel(const QString &groupName, const QString &deviceName,
                                const QString &channelName) const;
    ZKGroupChannel *channelOfDeviceById(ZKGroupDevice *groupDevice, qint64 id) const;
    QList<int> channelIdsOfGroup(ZKGroup *group) const;
    QList<int> channelIdsOfDevice(ZKGroupDevice *groupDevice) const;

    // Repaint helpers.
    void refreshChannel(ZKGroupChannel *channel);
    void refreshChannelOf(ZKGroupDevice *groupDevice, ZKGroupChannel *channel);
    void refreshGroupDevice(ZKGroup *group, ZKGroupDevice *groupDevice);
    void refreshChannels(const QList<ZKGroupChannel *> &channels);
    bool refreshGroupTree(ZKGroup *group);
    void refreshAllGroups();

    QMap<int, ZKGroupChannel *> markChannelsOnMap(const QList<int> &ids);
    // Sorts groups and the devices of every group by name and stores the new order.
    void sortGroupsByName();
    // Writes OrderNum of every row whose position changed.
    void saveTreeOrder();

    // Adding.
    ZKGroup *addGroup(const QString &name);
    int addDeviceToGroup(ZKDevice *device, const QModelIndex &target);
    int addDeviceWithChannels(ZKDevice *device, const QModelIndex &target, ZKGroup *group);
    int addVirtualDeviceToGroup(ZKDevice *device, const QModelIndex &target, ZKGroup *group);
    int addChannel(ZKGroupChannel *channel, const QModelIndex &target);
    void grantChannelToAdmin(ZKGroupChannel *channel);

    // Renaming and removing.
    int renameItem(const QModelIndex &index, const QString &newName);
    int renameDeviceChannels(qint64 deviceId, const QString &newName);
    int renameDeviceInGroups(ZKDevice *device, const QString &newName);
    int deleteItem(const QModelIndex &index);
    void removeDevice(ZKDevice *device);
    void destroyDevResponse(ZKGroupDevice *groupDevice);
    void removeExcessChannels(ZKDevice *device);
    void removeVirtualChannelRows(qint64 virtualDeviceId, qint64 virtualChannelId);

    // Check states, playback selection and strategy assignments.
    QList<ZKGroupChannel *> checkedChannels() const { return m_checkedChannels; }
    int checkedCount() const { return m_checkedCount; }
    QList<ZKGroupChannel *> clearCheckedChannels();
    void uncheckChannelsOfDevice(ZKDevice *device);
    void uncheckVirtualChannel(qint64 virtualChannelId);
    // Takes the channel out of the playback selection; true when it was there.
    bool takeFromPlaybackSelection(ZKGroupChannel *channel);
    void updateDeviceCheckState(ZKGroupDevice *groupDevice, bool recordMode);
    void updateGroupCheckState(ZKGroup *group, bool recordMode);
    void setCurrentRecordStrategy(ZKLocalRecordStrategy *strategy);
    ZKLocalRecordStrategy *currentRecordStrategy() const { return m_pCurRecordStrategy; }
    void clearRecordStrategy(ZKLocalRecordStrategy *strategy);
    void setCurrentAlarmStrategy(qint64 id);
    qint64 currentAlarmStrategy() const { return m_curAlarmStrategyId; }
    void clearAlarmStrategy(qint64 id);
    void applyRecordSchedules(const QList<ZKLocalRecordSchedule *> &schedules);
    void applyChannelAlarmStrategies(const QList<ZKChannelAlarmAssignment> &assignments);
    bool saveRecordSchedules();
    bool saveChannelAlarmStrategies();
    // A channel's local-recording binding as it stands, to be put back when an edit is refused.
    struct RecordBinding
    {
        ZKLocalRecordStrategy *strategy = nullptr;
        bool checked = false;
        bool started = false;
    };
    // Every channel's binding, by channel ID.
    QHash<qint64, RecordBinding> recordBindings() const;
    // Binds each listed channel again as it was (a channel moved off its strategy stops its
    // recording first) and stores the changed ones; channels not listed keep theirs.
    void restoreRecordBindings(const QHash<qint64, RecordBinding> &bindings);
    // Releases a channel from its local-recording strategy (both sides of the binding).
    void releaseRecordStrategy(ZKGroupChannel *channel);
    // While the strategy page is open, a tick in its tree edits the bindings without changing
    // them: the tree shows the tick, the channel records on as it did, until the page's Save
    // commits the edits (a refused Save drops them). Holds nest; the last release drops what
    // was not committed.
    void holdRecordBindingEdits(bool hold);
    // Binds or releases every edited channel as ticked, and stores the changed ones.
    void commitRecordBindingEdits();
    void dropRecordBindingEdits();
    // The strategy the tree shows the channel ticked into: its edit, else its binding.
    ZKLocalRecordStrategy *editedRecordStrategy(const ZKGroupChannel *channel) const;

    // Drag and drop.
    int moveItem(const QModelIndex &source, const QModelIndex &destination, bool above);

    void setLocalPlaybackQuery(LocalPlaybackQuery query) { m_localPlayback = std::move(query); }

    // Written by the group tree view during a drag.
    QModelIndex m_dropIndex;
    bool m_bDropAbove = false;

signals:
    void modelCheckBoxChange();
    void deleteItemForhotSpotDeleted(QList<int> ids);
    void localRecordScheduleStateChange(QModelIndex index);
    void modifyItemRequest(ZKGroupsModel::OBJECT_TYPE_E itemType, qint64 id, QString newName);

public slots:
    void checkStateChangeResponce();
    void localRecordScheduleStateChangeRes(QModelIndex index);

private:
    void loadGroups();
    void buildIcons();
    void deleteGroups();
    void showText(const QString &text) const;

    // Item registry: which live objects the tree holds, and of which kind. Lets every index be
    // checked before its pointer is used.
    int kindOf(const void *item) const { return m_kinds.value(item, NoItem); }
    void registerGroup(ZKGroup *group);
    void registerGroupDevice(ZKGroupDevice *groupDevice);
    void forgetGroupDevice(ZKGroupDevice *groupDevice);
    void forgetChannel(ZKGroupChannel *channel);

    ZKGroup *groupOf(const ZKGroupDevice *groupDevice) const;
    ZKGroupDevice *groupDeviceOf(const ZKGroupChannel *channel) const;
    int rowOfGroup(const ZKGroup *group) const;
    int rowOfGroupDevice(const ZKGroupDevice *groupDevice) const;
    int rowOfChannel(const ZKGroupChannel *channel) const;
    QModelIndex indexFor(const void *item) const;
    void repaint(const QModelIndex &index);

    // Adding helpers.
    QString channelName(ZKDevice *device, int position) const;
    ZKGroupChannel *makeDeviceChannel(ZKDevice *device, int position, qint64 groupDeviceId,
                                      ushort orderNum, ZKGroupDevice *parent) const;
    ZKGroupChannel *makeVirtualChannel(ZKDevice *device, int entry, qint64 groupDeviceId,
                                       ushort orderNum, ZKGroupDevice *parent) const;
    static int startStatus(ZKDevice *device, int position);
    static void applyStartState(ZKGroupChannel *channel, int status);
    bool insertChannelRow(ZKGroupDevice *groupDevice, ZKGroupChannel *channel, int row);
    void attachGroupDevice(ZKGroup *group, ZKGroupDevice *groupDevice, int row);
    bool channelFits(const ZKGroupChannel *channel, const ZKGroupDevice *groupDevice) const;
    bool holdsChannel(ZKGroupDevice *groupDevice, ZKGroupChannel *channel) const;

    // Removing helper: the full clean-up of one channel leaving the tree (its row is gone).
    void detachChannel(ZKGroupChannel *channel);

    // Check-state helpers.
    void setChannelAlarm(ZKGroupChannel *channel, bool set);
    void bindRecordStrategy(ZKGroupChannel *channel, ZKLocalRecordStrategy *strategy);
    void cancelRecordStrategy(ZKGroupChannel *channel);
    // A tick while edits are held: the channel's edit, none when it goes back to its binding.
    void editRecordBinding(ZKGroupChannel *channel, ZKLocalRecordStrategy *strategy);
    // Stores the assignments of these channels at once, so a killed process keeps them.
    // Walks every channel under the locks the recording engine walks the strategies' channel lists
    // with; stores and returns the ones `rebind` changed.
    QList<ZKGroupChannel *> rebindChannels(const std::function<bool(ZKGroupChannel *)> &rebind);
    void storeAssignments(const QList<ZKGroupChannel *> &channels);
    QList<ZKGroupChannel *> channelsUnder(const void *item) const;
    void saveChannelAssignments();

    // Move helpers.
    bool moveRow(const QModelIndex &sourceParent, int row, const QModelIndex &destParent, int position);
    int moveGroup(ZKGroup *group, const QModelIndex &destination, bool above);
    int moveGroupDevice(ZKGroupDevice *groupDevice, const QModelIndex &destination, bool above);
    int moveChannel(ZKGroupChannel *channel, const QModelIndex &destination, bool above);
    bool storeOrder();

    int m_checkedCount = 0;
    QList<ZKGroupChannel *> m_checkedChannels;
    ZKLocalRecordStrategy *m_pCurRecordStrategy = nullptr;
    int m_recordEditHolds = 0;
    QHash<qint64, ZKLocalRecordStrategy *> m_recordEdits; // by channel ID; null: released
    qint64 m_curAlarmStrategyId = -1;
    QList<ZKGroup *> m_groups;
    QHash<const void *, int> m_kinds;
    LocalPlaybackQuery m_localPlayback;

    QIcon m_groupIcon;
    std::array<QIcon, 3> m_deviceIcons;
    std::array<QIcon, 4> m_channelIcons;
    std::array<QIcon, 4> m_onMapIcons;
};
