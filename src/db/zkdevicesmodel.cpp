/*
 * Keeps the stored devices in one list, in memory and in the database, and shows that list as a Qt
 * table. Loading builds one device per row and then lets the devices load their virtual channels,
 * which find their real devices by ID through the hooks installed here. An edit that cannot be
 * written is undone on the object; a successful one reaches the session, the groups and the
 * listeners of refresh(). Deletion takes the database row first, then whatever uses the device,
 * and frees the object last. The recording registry's mutex keeps logouts apart from a recording
 * pass.
 */
#include "zkdevicesmodel.h"

#include <algorithm>
#include "common/zklogcategories.h"

#include "zkcuruserright.h"
#include "zkdeviceright.h"
#include "zkdevicetable.h"
#include "zkgroup.h"
#include "zkgroupdevice.h"
#include "zkgroupsmodel.h"
#include "zkuser.h"
#include "zkvirtualchannel.h"
#include "zkvirtualchanneltable.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordschedule.h"
#include "log/zklog.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
ZKDevicesModel *g_devicesModel = nullptr;
ZKDevicesModel::ConfirmHandler g_confirm;

constexpr int kColumnTexts[] = {447, 448, 449, 450, 451};
constexpr int kModifyOpenText = 445;
constexpr int kDeleteOpenText = 446;
constexpr int kConfirmTitle = 1630;

// Lookups that records make by device ID, and virtual channels leaving their device.
class DevicesModelHooks : public ZKChainedHooks
{
public:
    explicit DevicesModelHooks(ZKDevicesModel *model) : m_model(model) {}
    ZKDevice *deviceById(qint64 id) override
    {
        if (ZKDevice *d = m_model->deviceById(id))
            return d;
        return next()->deviceById(id);
    }
    bool removeVirtualChannel(ZKDevice *d, ZKVirtualChannel *c) override
    {
        return m_model->removeVirtualChannel(d, c);
    }

private:
    ZKDevicesModel *m_model;
};

// Decides whether an edit touches how the device is reached. With a stored DeviceID the address
// and port do not count: two records with DeviceID A, ports 80 and 81 and the same user and
// password are the same connection. Without one, a change from port 80 to 81 is a different
// connection and makes modifyDevice() log out and in again. A change of name is not seen here.
bool sameConnection(const ZKDevice *stored, const ZKDevice *edited)
{
    if (!stored->DeviceID.isEmpty())
        return stored->DeviceID == edited->DeviceID && stored->User == edited->User
               && stored->Password == edited->Password;
    return stored->Address == edited->Address && stored->Port == edited->Port && stored->User == edited->User
           && stored->Password == edited->Password;
}
} // namespace

void ZKDevicesModel::setConfirmHandler(ConfirmHandler handler)
{
    g_confirm = std::move(handler);
}

ZKDevicesModel::ZKDevicesModel(QObject *parent)
    : ZkTableModel(parent), m_hooks(std::make_unique<DevicesModelHooks>(this))
{
    qRegisterMetaType<QList<ZKDevice *>>("QList<ZKDevice*>");
    g_devicesModel = this;
    // Virtual channels find their real devices through these hooks while loading.
    m_hooks->install();
    reload();
}

ZKDevicesModel::~ZKDevicesModel()
{
    if (g_devicesModel == this)
        g_devicesModel = nullptr;
    // The devices go while the hooks are still installed, so a lookup by ID made during logout or
    // deletion still gets its answer here.
    clearDevices();
    m_hooks->uninstall();
}

ZKDevicesModel *ZKDevicesModel::instance()
{
    return g_devicesModel;
}

void ZKDevicesModel::prepareDeviceTable()
{
    // Constructing the table is what runs the migrations; re-storing the passwords relies on the
    // encode column they add.
    ZKDeviceTable table;
    table.reencodePasswords();
}

// ---------------------------------------------------------------------------------------------
// Qt model interface

int ZKDevicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

int ZKDevicesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QModelIndex ZKDevicesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_devices.size() || column < 0 || column >= m_headers.size())
        return {};
    return createIndex(row, column, m_devices.at(row));
}

QVariant ZKDevicesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_devices.size())
        return {};
    const ZKDevice *d = m_devices.at(index.row());
    if (role == Qt::BackgroundRole)
        return hoverBackground(index.row());
    if (role == Qt::ForegroundRole)
        return hoverForeground(index.row());
    if (role == Qt::DecorationRole && index.column() == 0) {
        switch (d->status()) {
        case ZKDevice::Online: return m_onlineIcon;
        case ZKDevice::NotConnected: return m_logoutIcon;
        case ZKDevice::Offline: return m_offlineIcon;
        default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        return d->toolTipText(d->Name);
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 1: return d->Name;
    case 2: return d->Address;
    case 3: return d->Port;
    case 4: return d->ChannelNum;
    default: return {};
    }
}

QVariant ZKDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return {};
}

// Sorts the device list itself, then moves the persistent indexes along with their devices. Since
// the list order is the row order, later rowOf() and deviceAt() calls see the new order at once.
void ZKDevicesModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    auto key = [column](const ZKDevice *d) -> QVariant {
        switch (column) {
        case 0: return d->status();
        case 1: return d->Name;
        case 2: return d->Address;
        case 3: return d->Port;
        default: return d->ChannelNum;
        }
    };
    auto less = [&key](const ZKDevice *a, const ZKDevice *b) {
        return QVariant::compare(key(a), key(b)) == QPartialOrdering::Less;
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Devices are remembered rather than row numbers, as the rows are about to change. If a
    // selected device moves from row 2 to row 0, its old index is exchanged for one with row 0 and
    // the same column.
    QList<const ZKDevice *> owners;
    for (const QModelIndex &i : before)
        owners << (i.row() < m_devices.size() ? m_devices.at(i.row()) : nullptr);
    // Descending order swaps the arguments instead of negating the result: equal devices then
    // compare as not less both ways, as std::stable_sort requires, and keep their order. Names B,
    // A, B with ports 1, 2, 3 become B 1, B 3, A 2.
    if (order == Qt::AscendingOrder)
        std::stable_sort(m_devices.begin(), m_devices.end(), less);
    else
        std::stable_sort(m_devices.begin(), m_devices.end(), [&less](const ZKDevice *a, const ZKDevice *b) { return less(b, a); });
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = owners.at(i) ? int(m_devices.indexOf(owners.at(i))) : -1;
        after << (row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------------------------------------
// Loading and lookups

void ZKDevicesModel::reload()
{
    beginResetModel();
    clearDevices();
    {
        ZKDeviceTable table;
        m_devices = table.loadDevices();
    }
    for (ZKDevice *d : std::as_const(m_devices))
        d->setParent(this);
    // Real devices are all listed before any virtual channel looks its real device up.
    for (ZKDevice *d : std::as_const(m_devices))
        d->loadVirtualChannels();
    for (ZKDevice *d : std::as_const(m_devices))
        watchChannelCount(d);
    qCDebug(lcDatabase) << "devices loaded:" << m_devices.size();
    // Without this a second reload would double the columns, from 5 to 10.
    m_headers.clear();
    for (int id : kColumnTexts)
        m_headers << uiText(id);
    m_onlineIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("device")));
    m_offlineIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("device-offline")));
    m_logoutIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("device-logout")));
    endResetModel();
}

void ZKDevicesModel::clearDevices()
{
    logoutAll();
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        ZKDevice *d = m_devices.at(i);
        // Receivers of destroyedRequest() get a device that has left its parent but is still
        // alive, and have to let go of it before the delete that follows.
        d->setParent(nullptr);
        emit d->destroyedRequest(d);
        delete d;
    }
    m_devices.clear();
}

// A repeated call adds no second connection, because of the unique type. Virtual devices are left
// out, so updateChannelNumRes() hears of real devices only.
void ZKDevicesModel::watchChannelCount(ZKDevice *device)
{
    if (!device->IsVirtualDevice)
        connect(device, &ZKDevice::updataChannelNum, this, &ZKDevicesModel::updateChannelNumRes,
                Qt::UniqueConnection);
}

void ZKDevicesModel::loginAll()
{
    for (ZKDevice *d : std::as_const(m_devices))
        d->login();
}

void ZKDevicesModel::logoutAll(int refreshHint)
{
    for (ZKDevice *d : std::as_const(m_devices))
        d->abortSession();
    for (ZKDevice *d : std::as_const(m_devices))
        d->logout(refreshHint);
}

ZKDevice *ZKDevicesModel::deviceAt(int row) const
{
    return row >= 0 && row < m_devices.size() ? m_devices.at(row) : nullptr;
}

ZKDevice *ZKDevicesModel::deviceById(qint64 id) const
{
    for (ZKDevice *d : m_devices)
        if (d->ID == id)
            return d;
    return nullptr;
}

ZKDevice *ZKDevicesModel::deviceBySession(QZKFactory *session) const
{
    // Without this check a null argument would match the first device that has no session.
    if (!session)
        return nullptr;
    for (ZKDevice *d : m_devices)
        if (d->session() == session)
            return d;
    return nullptr;
}

int ZKDevicesModel::rowOf(const ZKDevice *device) const
{
    // Compares addresses and never reads the device, so a null or already deleted pointer is
    // allowed and gives -1. deleteEmptiedVirtualDevices() depends on that. The cast is needed only
    // because the list holds non-const pointers.
    return int(m_devices.indexOf(const_cast<ZKDevice *>(device)));
}

// Returns 1 when another device has the same name, or the same address and port, as byName asks. A
// device never conflicts with itself, since equal IDs are skipped; a null device conflicts with
// nothing.
int ZKDevicesModel::isDuplicate(const ZKDevice *device, bool byName) const
{
    if (!device)
        return 0;
    for (const ZKDevice *d : m_devices) {
        if (d->ID == device->ID)
            continue;
        if (byName ? d->Name == device->Name : (d->Address == device->Address && d->Port == device->Port))
            return 1;
    }
    return 0;
}

// With byName false the text is compared with DeviceID. The caller's own ID is left out, so a
// device being edited may keep its present name: ID 7 asking for its own name gets 0, ID 8 asking
// for the same gets 1.
int ZKDevicesModel::isNameOrDeviceIdTaken(qint64 id, const QString &text, bool byName) const
{
    for (const ZKDevice *d : m_devices)
        if (d->ID != id && (byName ? d->Name : d->DeviceID) == text)
            return 1;
    return 0;
}

int ZKDevicesModel::isAddressTaken(qint64 id, const QString &address, ushort port) const
{
    for (const ZKDevice *d : m_devices)
        if (d->ID != id && d->Address == address && d->Port == port)
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Adding

int ZKDevicesModel::insertDevice(ZKDevice *device)
{
    if (!device)
        return -1;
    // The key depends on the device: its DeviceID if it has one, otherwise the name for a virtual
    // device and address with port for a real one. This check looks at the loaded list;
    // addDevice() below makes one of its own against the table.
    const bool duplicate = !device->DeviceID.isEmpty()
                               ? isNameOrDeviceIdTaken(device->ID, device->DeviceID, false)
                               : isDuplicate(device, device->IsVirtualDevice);
    if (duplicate) {
        qCDebug(lcDatabase) << "device is exist!";
        delete device;
        return -1;
    }
    {
        ZKDeviceTable table;
        // Success also gives the device its row ID, which the rights entry below needs. The device
        // is deleted on each refusing path, so after -1 the caller's pointer is dead.
        if (table.addDevice(device) != 0) {
            delete device;
            return -1;
        }
    }
    if (device->IsVirtualDevice) {
        device->renumberVirtualChannels();
        ZKVirtualChannelTable table;
        if (!table.insertAll(device))
            qWarning() << "virtual channels of" << device->Name << "not all stored";
    }
    const ZKUser *user = Model_ServiceLocator::curUser();
    ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    if (user && rights && user->Type == ZKUser::Administrator) {
        // The database row comes from the Insert_Device trigger; this keeps the loaded rights in step.
        auto *right = new ZKDeviceRight(rights);
        right->setAll(user->ID, device->ID);
        rights->deviceRights().append(right);
    }
    logDeviceAdded(device->Name);
    const int row = int(m_devices.size());
    beginInsertRows({}, row, row);
    device->setParent(this);
    m_devices.append(device);
    endInsertRows();
    if (!device->IsVirtualDevice) {
        // Watching comes before the login, so a channel count reported during it is not missed.
        // Both wait until the device is in the list, because updateChannelNumRes() ignores a
        // device without a row.
        watchChannelCount(device);
        device->login();
    }
    return 0;
}

int ZKDevicesModel::addDevice(ZKDevice *device, bool announce)
{
    if (insertDevice(device) != 0)
        return -2;
    if (announce)
        emit refresh({device}, Changed);
    return 0;
}

int ZKDevicesModel::addDevices(const QList<ZKDevice *> &devices)
{
    QList<ZKDevice *> inserted;
    // One refusal does not stop the rest; only the devices that got in are announced, in a single
    // signal.
    for (ZKDevice *d : devices)
        if (insertDevice(d) == 0)
            inserted.append(d);
    if (inserted.isEmpty())
        return -2;
    emit refresh(inserted, Changed);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Changing

bool ZKDevicesModel::confirm(int textId) const
{
    if (!g_confirm) {
        qWarning() << "no confirmation available; the device is left as it is";
        return false;
    }
    return g_confirm(textId, kConfirmTitle);
}

bool ZKDevicesModel::isOpen(ZKDevice *device) const
{
    DevMsgDistributor *distributor = DevMsgDistributor::instance();
    return distributor && distributor->isDeviceOpen(device);
}

// Takes one of three paths. With the same connection and a certificate waiting, it confirms the
// certificate and may rename; with the same connection and nothing waiting, it can only rename;
// with another connection it logs out, copies the edit over, writes the row and logs in again. The
// stored object keeps its address and its row throughout, so pointers held elsewhere stay valid.
// The edited copy gets a channel count and a status on the last path, but it is never kept.
int ZKDevicesModel::modifyDevice(ZKDevice *edited)
{
    if (!edited)
        return NotFound;
    ZKDevice *stored = deviceById(edited->ID);
    if (!stored)
        return NotFound;
    const int row = rowOf(stored);
    const QString oldName = stored->Name;

    if (sameConnection(stored, edited)) {
        if (!stored->pendingCertificate.isEmpty()) {
            // Saving a device refused for a changed certificate is the operator's confirmation.
            if (stored->Name != edited->Name) {
                // updateDevice() writes what the object holds, so the new name is set first and
                // taken back if the write fails.
                stored->Name = edited->Name;
                if (ZKDeviceTable().updateDevice(stored) != 0) {
                    stored->Name = oldName;
                    qWarning() << "device" << oldName << "could not be renamed";
                    return WriteFailed;
                }
            }
            if (!stored->confirmCertificate())
                return WriteFailed;
            logDeviceChanged(stored->Name);
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            if (stored->status() == ZKDevice::NotConnected || stored->status() == ZKDevice::Offline)
                stored->login();
            emit refresh({stored}, Changed);
            if (stored->Name != oldName)
                if (ZKGroupsModel *groups = ZKGroupsModel::instance())
                    groups->renameDeviceChannels(stored->ID, stored->Name);
            return Modified;
        }
        if (stored->Name == edited->Name)
            return Unchanged;
        stored->Name = edited->Name;
        ZKDeviceTable table;
        if (table.updateDevice(stored) != 0) {
            // Object and row stay in step: the old name is kept.
            stored->Name = oldName;
            qWarning() << "device" << oldName << "could not be renamed";
            return WriteFailed;
        }
        logDeviceChanged(stored->Name);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    } else {
        edited->ChannelNum = stored->ChannelNum;
        // The operator is asked before the first step that tears anything down, so a refusal
        // leaves the device running and the row unwritten.
        if (isOpen(stored)) {
            if (!confirm(kModifyOpenText))
                return Declined;
            emit modifyDev();
        }
        ZKSubsystemHooks *hooks = subsystemHooks();
        hooks->stopDeviceAlarmActions(stored);
        const ZKDevice previous(*stored);
        // The pin belongs to the stored device, whatever the edited copy carries.
        const QString pinnedCertificate = stored->certificate;
        // Set aside because it is cleared below and returns only after the row is written; a
        // failed write must not confirm a certificate.
        const QString pendingCertificate = stored->pendingCertificate;
        {
            // Records stopped and the device logged out in one hold: a recording pass between
            // the two would find it online and start them again on the old session.
            QMutexLocker registryLock(ZKRecordScheModelManager::getInstance()->mutex());
            hooks->stopSessionRecords(stored);
            stored->logout(0);
            edited->setStatus(ZKDevice::NotConnected);
        }
        *stored = *edited;
        stored->certificate = pinnedCertificate;
        stored->pendingCertificate.clear();
        stored->needsPasswordChange = edited->needsPasswordChange;
        // The new settings have to be in place before the session is reset; the failure path below
        // keeps the same order with the old ones.
        stored->resetSession();
        bool written = false;
        {
            ZKDeviceTable table;
            written = table.updateDevice(stored) == 0;
        }
        if (!written) {
            // The stored row still has the old settings: so does the device, which logs in again.
            *stored = previous;
            stored->resetSession();
            stored->setStatus(ZKDevice::NotConnected);
            stored->login();
            // The row is repainted even though the settings are the old ones, as the logout has
            // changed the status.
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            qWarning() << "device" << oldName << "could not be changed";
            return WriteFailed;
        }
        if (!pendingCertificate.isEmpty()) {
            // Saving the device again is the operator's confirmation of its new certificate.
            stored->pendingCertificate = pendingCertificate;
            stored->confirmCertificate();
        }
        logDeviceChanged(stored->Name);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        if (stored->status() == ZKDevice::NotConnected || stored->status() == ZKDevice::Offline)
            stored->login();
    }
    emit refresh({stored}, Changed);
    // Group devices keep a name of their own unless the device itself was renamed.
    if (stored->Name != oldName)
        if (ZKGroupsModel *groups = ZKGroupsModel::instance())
            groups->renameDeviceChannels(stored->ID, stored->Name);
    return Modified;
}

void ZKDevicesModel::refreshDevice(ZKDevice *device)
{
    const int row = rowOf(device);
    if (row < 0)
        return;
    emit dataChanged(index(row, 0), index(row, 0));
    emit refresh({device}, Changed);
}

void ZKDevicesModel::updateChannelNumRes(int flag)
{
    // The device is known only as the sender, so this has to be reached through a signal; with no
    // sender the row is -1 and nothing happens.
    auto *device = qobject_cast<ZKDevice *>(sender());
    const int row = rowOf(device);
    if (row < 0)
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    // A positive flag is the new channel count, and the groups drop what exceeds it. With 0 or a
    // negative flag the tree is left alone, and the flag is just passed on.
    if (flag > 0)
        if (ZKGroupsModel *groups = ZKGroupsModel::instance())
            groups->removeExcessChannels(device);
    emit refresh({device}, flag);
}

// ---------------------------------------------------------------------------------------------
// Deleting

// What hangs on a device that goes: its alarm actions, its channels in the playback selection
// and its entry in the current user's rights.
void ZKDevicesModel::stopUsers(ZKDevice *device)
{
    subsystemHooks()->stopDeviceAlarmActions(device);
    if (ZKGroupsModel *groups = ZKGroupsModel::instance())
        groups->uncheckChannelsOfDevice(device);
    if (ZKCurUserRight *rights = Model_ServiceLocator::curUserRight())
        rights->removeDeviceRight(device->ID);
}

// The group devices showing the device leave the tree; the caller holds the registry's lock.
void ZKDevicesModel::removeFromTree(ZKDevice *device)
{
    ZKGroupsModel *groups = ZKGroupsModel::instance();
    if (!groups)
        return;
    // Collected first and destroyed afterwards, so no group's device list is being walked while
    // its entries are taken out.
    QList<ZKGroupDevice *> shown;
    for (ZKGroup *group : groups->groups())
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            if (gd->device() == device)
                shown.append(gd);
    for (ZKGroupDevice *gd : std::as_const(shown))
        groups->destroyDevResponse(gd);
}

QList<ZKDevice *> ZKDevicesModel::removeVirtualChannelsOf(ZKDevice *device)
{
    QList<ZKDevice *> emptied;
    if (!device || device->IsVirtualDevice)
        return emptied;
    const QList<ZKDevice *> devices = m_devices;
    for (ZKDevice *virtualDevice : devices) {
        if (!virtualDevice->IsVirtualDevice || virtualDevice == device)
            continue;
        // A copy, because its size is compared with the number of marks after the removal, when
        // the device's own list may have shrunk. With 4 channels and 4 marks the virtual device is
        // emptied; with 3 marks it keeps one and stays.
        const QList<ZKVirtualChannel *> channels = virtualDevice->getVirtualChannels();
        int marked = 0;
        // Removals the virtual-device editor has marked but not saved wait for its Save.
        QList<ZKVirtualChannel *> editorMarks;
        for (ZKVirtualChannel *vc : channels) {
            if (vc->realDevice == device) {
                vc->markedForRemoval = true;
                ++marked;
            } else if (vc->markedForRemoval) {
                // The removal below goes by the mark, so the editor's marks are lifted for the
                // time of the call and put back after it.
                vc->markedForRemoval = false;
                editorMarks.append(vc);
            }
        }
        auto restoreMarks = [&editorMarks] {
            for (ZKVirtualChannel *vc : std::as_const(editorMarks))
                vc->markedForRemoval = true;
        };
        if (marked == 0) {
            restoreMarks();
            continue;
        }
        // Through the hooks to removeVirtualChannel: row, alarms, recordings, views and tree
        // rows go now, while the device is still alive; the recording engine must never find a
        // channel of a freed device.
        virtualDevice->removeMarkedVirtualChannels();
        restoreMarks();
        if (marked == channels.size())
            emptied.append(virtualDevice);
    }
    return emptied;
}

QList<ZKDevice *> ZKDevicesModel::deleteEmptiedVirtualDevices(const QList<ZKDevice *> &emptied)
{
    QList<ZKDevice *> listed;
    // A virtual device may have been chosen for deletion itself and be gone by now; rowOf() tells
    // that without reading it. Repeats are dropped.
    for (ZKDevice *d : emptied)
        if (rowOf(d) >= 0 && !listed.contains(d))
            listed.append(d);
    if (listed.isEmpty())
        return {};
    // No signal from here: the caller adds the result to its own. The call back into
    // deleteDevices() goes one level deep, since removeVirtualChannelsOf() returns nothing for a
    // virtual device.
    deleteDevices(listed, false);
    QList<ZKDevice *> gone;
    for (ZKDevice *d : std::as_const(listed))
        if (rowOf(d) < 0)
            gone.append(d);
    return gone;
}

// Takes the device out of the list and frees it, after its listeners had their signal. The caller
// brackets this with beginRemoveRows() and endRemoveRows(). From here on the pointer is good for
// comparing only.
void ZKDevicesModel::dropDevice(ZKDevice *device)
{
    device->setParent(nullptr);
    emit device->destroyedRequest(device);
    m_devices.removeOne(device);
    delete device;
}

void ZKDevicesModel::deleteDevices(const QList<ZKDevice *> &devices, bool announce)
{
    QList<ZKDevice *> deleted;
    QList<ZKDevice *> emptied;
    {
        ZKDbTransaction transaction;
        for (ZKDevice *device : devices) {
            // Looked up anew each time, as earlier deletions move the rows: of rows 1 and 2, the
            // second is at row 1 once the first is gone. The number then holds to the end of the
            // pass, because virtual devices emptied on the way are deleted only after the loop. A
            // device named twice in the list is skipped the second time.
            const int row = rowOf(device);
            if (row < 0)
                continue;
            {
                ZKDeviceTable table;
                // The row goes first: if that fails, the device has not been touched and stays in
                // the list.
                if (!table.deleteDevice(device))
                    continue;
            }
            if (device->IsVirtualDevice) {
                ZKVirtualChannelTable table;
                table.removeByDevice(device);
            }
            stopUsers(device);
            subsystemHooks()->stopDeviceRecords(device);
            {
                // The recording pass reads the device's status and session under this lock.
                QMutexLocker registryLock(subsystemHooks()->recordRegistryMutex());
                device->logout(1);
            }
            // No cached alarm may outlive its device.
            if (DevMsgDistributor *distributor = DevMsgDistributor::instance())
                distributor->removeAlarmCache(device);
            emptied += removeVirtualChannelsOf(device);
            if (ZKGroupsModel *groups = ZKGroupsModel::instance())
                groups->removeDevice(device);
            beginRemoveRows({}, row, row);
            dropDevice(device);
            endRemoveRows();
            deleted.append(device);
        }
        transaction.commit();
    }
    deleted += deleteEmptiedVirtualDevices(emptied);
    // The pointers in this list are freed objects: receivers may compare them with their own, not
    // read them.
    if (announce)
        emit refresh(deleted, Deleted);
}

void ZKDevicesModel::deleteDevice(const QModelIndexList &rows)
{
    // Every question is asked before any lock or transaction is taken: a device event during
    // the dialog may need the registry's lock itself.
    QList<ZKDevice *> chosen;
    for (const QModelIndex &index : rows) {
        if (!index.isValid() || index.model() != this)
            continue;
        ZKDevice *device = deviceAt(index.row());
        if (!device || chosen.contains(device))
            continue;
        if (isOpen(device) && !confirm(kDeleteOpenText))
            continue;
        chosen.append(device);
    }

    QList<ZKDevice *> deleted;
    QList<ZKDevice *> emptied;
    {
        // Declared before the transaction, the lock outlives it, so the transaction has ended by
        // the time the registry is released.
        QMutexLocker registryLock(ZKRecordScheModelManager::getInstance()->mutex());
        ZKDbTransaction transaction;
        for (ZKDevice *device : std::as_const(chosen)) {
            const int row = rowOf(device);
            if (row < 0)
                continue;
            {
                ZKDeviceTable table;
                if (!table.deleteDevice(device))
                    continue;
            }
            // The virtual channels' removal takes the registry's lock itself.
            registryLock.unlock();
            emptied += removeVirtualChannelsOf(device);
            registryLock.relock();
            stopUsers(device);
            beginRemoveRows({}, row, row);
            device->logout(1);
            if (DevMsgDistributor *distributor = DevMsgDistributor::instance())
                distributor->removeAlarmCache(device);
            removeFromTree(device);
            dropDevice(device);
            endRemoveRows();
            deleted.append(device);
        }
        transaction.commit();
    }
    // Called once the lock is released, because deleteDevices() locks the registry for its own
    // logouts.
    deleted += deleteEmptiedVirtualDevices(emptied);
    emit refresh(deleted, Deleted);
}

bool ZKDevicesModel::removeVirtualChannel(ZKDevice *virtualDevice, ZKVirtualChannel *channel)
{
    if (!virtualDevice || !channel || rowOf(virtualDevice) < 0)
        return false;
    {
        ZKVirtualChannelTable table;
        // The row decides: if it cannot be removed, alarms, recordings and views stay as they are.
        // After it, alarms and recordings are stopped before the views are closed, and the tree
        // rows go last. The channel object is not freed here.
        if (!table.remove(channel))
            return false;
    }
    ZKSubsystemHooks *hooks = subsystemHooks();
    hooks->stopVirtualChannelAlarmActions(channel->ID);
    ZKGroupsModel *groups = ZKGroupsModel::instance();
    if (groups)
        groups->uncheckVirtualChannel(channel->ID);
    hooks->stopVirtualChannelRecords(channel->ID);
    virtualDevice->closeChannelViews(channel->ID);
    if (groups)
        groups->removeVirtualChannelRows(virtualDevice->ID, channel->ID);
    return true;
}
