#pragma once

#include "device/session/zkdevice.h"
#include "widgets/zktablemodel.h"

#include <QIcon>
#include <QList>
#include <QModelIndexList>
#include <QStringList>

#include <functional>
#include <memory>

class QZKFactory;
class ZKVirtualChannel;
class ZKChainedHooks;

// The one list of stored devices: one ZKDevice (record and live session) per TDevice row, shown
// as a five-column table. Devices are added, changed and deleted only here, and every change is
// announced through refresh().
class ZKDevicesModel : public ZkTableModel
{
    Q_OBJECT
public:
    // refresh() flags; a flag of 0 or more is a device's new channel count.
    enum RefreshFlag { Changed = -2, Deleted = -3 };
    // modifyDevice() results.
    enum ModifyResult { Modified = 0, Unchanged = 1, NotFound = -1, Declined = -2, WriteFailed = -3 };

    // Asks the operator (text id, title id); true when confirmed. Start-up installs the dialog;
    // without a handler the answer is "no", so nothing open is torn down unasked.
    using ConfirmHandler = std::function<bool(int textId, int titleId)>;
    static void setConfirmHandler(ConfirmHandler handler);

    explicit ZKDevicesModel(QObject *parent = nullptr);
    // Logs every device out and deletes it, the last first.
    ~ZKDevicesModel() override;

    // The instance alive now, or null.
    static ZKDevicesModel *instance();

    // Runs the device-table migrations and re-stores old passwords; start-up calls it before login.
    static void prepareDeviceTable();

    // Qt model interface.
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Orders the devices by a column (status, name, address, port, channels), stably.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void reload();
    void loginAll();
    // Every device's session is ended at once, then each device is logged out: the time this
    // takes is that of the slowest session, whatever their number and order.
    void logoutAll(int refreshHint = 1);

    QList<ZKDevice *> devices() const { return m_devices; }
    ZKDevice *deviceAt(int row) const;
    ZKDevice *deviceById(qint64 id) const;
    ZKDevice *deviceBySession(QZKFactory *session) const;

    int isDuplicate(const ZKDevice *device, bool byName) const;
    int isNameOrDeviceIdTaken(qint64 id, const QString &text, bool byName) const;
    int isAddressTaken(qint64 id, const QString &address, ushort port) const;

    // 0 inserted (the model owns the device), -1 refused (the device is deleted).
    int insertDevice(ZKDevice *device);
    // 0 added, -2 refused.
    int addDevice(ZKDevice *device, bool announce = true);
    // 0 when at least one was added (announced together), -2 when none was.
    int addDevices(const QList<ZKDevice *> &devices);
    // Applies an edited detached copy (the caller keeps it) to the stored device with its ID.
    int modifyDevice(ZKDevice *edited);
    void deleteDevices(const QList<ZKDevice *> &devices, bool announce);
    void deleteDevice(const QModelIndexList &rows);
    void refreshDevice(ZKDevice *device);
    bool removeVirtualChannel(ZKDevice *virtualDevice, ZKVirtualChannel *channel);
    void setFilterText(const QString &) {}

signals:
    void refresh(QList<ZKDevice *> devices, int flag);
    void modifyDev();

public slots:
    void updateChannelNumRes(int flag);

private:
    bool confirm(int textId) const;
    bool isOpen(ZKDevice *device) const;
    int rowOf(const ZKDevice *device) const;
    void watchChannelCount(ZKDevice *device);
    void stopUsers(ZKDevice *device);
    void removeFromTree(ZKDevice *device);
    // Takes away the virtual channels that show a channel of a device being deleted, before the
    // device is freed; returns the virtual devices left with no channel, which go as well.
    QList<ZKDevice *> removeVirtualChannelsOf(ZKDevice *device);
    // Deletes those virtual devices; returns the ones that went.
    QList<ZKDevice *> deleteEmptiedVirtualDevices(const QList<ZKDevice *> &emptied);
    void dropDevice(ZKDevice *device);
    void clearDevices();

    QList<ZKDevice *> m_devices;
    QStringList m_headers;
    QIcon m_onlineIcon;
    QIcon m_offlineIcon;
    QIcon m_logoutIcon;
    std::unique_ptr<ZKChainedHooks> m_hooks;
};
