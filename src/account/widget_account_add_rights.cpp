// The rights half of the user editor: the privilege list, its scopes and the working and limit
// rights behind them.
#include "widget_account_add_p.h"

#include "zkrightlistwidget.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/session/zkdevice.h"
#include "playback/widget_playback_grouptree.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkitemdelegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The edition that grants playback and download as one privilege and offers the report right.
constexpr int kCombinedPlaybackFlag = 31;
// Index into m_rows. It equals the flag because buildPrivilegeRows() adds the eight channel rows
// first, in flag order; a row put before them would break that.
constexpr int kPlaybackRow = 4;
constexpr int kPlaybackFlag = 4;
constexpr int kDownloadFlag = 5;
constexpr int kLiveViewFlag = 0;
constexpr int kRowHeight = 20;
constexpr int kReportText = 2092;
constexpr int kScopeCaptionText = 8001; // "Applies to: %1"
constexpr int kCurrentRowAlpha = 90;

constexpr Qt::ItemFlags kEnabledFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
// Without ItemIsEnabled the operator cannot toggle the box, yet the item keeps its check state and
// shows it.
constexpr Qt::ItemFlags kDisabledFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

// A missing record reads as no right, and so does a flag beyond the end of the list, for which
// QList::value() returns false.
bool channelFlag(const ZKChannelRight *r, int flag)
{
    return r && r->rights().value(flag);
}

// rights() is read into a list, changed and written back whole, so the other flags keep their
// values. Unlike channelFlag(), this needs a record and a flag inside the list.
void setChannelFlag(ZKChannelRight *r, int flag, bool on)
{
    QList<bool> values = r->rights();
    values[flag] = on;
    r->setRights(values);
}

// Flag 0 is DeviceConfig; any other value means Dualtalk. The device rows use 0 and 1.
bool deviceFlag(const ZKDeviceRight *r, int flag)
{
    return r && (flag == 0 ? r->DeviceConfig : r->Dualtalk);
}

void setDeviceFlag(ZKDeviceRight *r, int flag, bool on)
{
    (flag == 0 ? r->DeviceConfig : r->Dualtalk) = on;
}

// Makes a record where none was loaded: all of it granted, as under a super user, or nothing.
std::unique_ptr<ZKChannelRight> channelRight(qint64 userId, qint64 channelId, bool all)
{
    auto r = std::make_unique<ZKChannelRight>();
    if (all)
        r->setAll(userId, channelId);
    else
        r->setNone(userId, channelId);
    return r;
}

std::unique_ptr<ZKDeviceRight> deviceRight(qint64 userId, qint64 deviceId, bool all)
{
    auto r = std::make_unique<ZKDeviceRight>();
    if (all)
        r->setAll(userId, deviceId);
    else
        r->setNone(userId, deviceId);
    return r;
}

// The match leaves the list and belongs to the caller, so a later qDeleteAll() on the list frees
// just the records nobody took. With two records for one ID the first wins and the second stays in
// the list.
template <typename Right>
Right *takeMatch(QList<Right *> &list, qint64 id, qint64 Right::*key)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->*key == id)
            return list.takeAt(i);
    return nullptr;
}

// The skins give item text one colour whatever its state: what cannot be granted is greyed here.
const QColor kDisabledText(0x80, 0x80, 0x80);

void setItemEnabled(QTreeWidgetItem *item, bool on)
{
    // Flags and colour are written only on a difference, because a write can make the tree emit
    // itemChanged.
    if (item->flags() != (on ? kEnabledFlags : kDisabledFlags))
        item->setFlags(on ? kEnabledFlags : kDisabledFlags);
    // A disabled parent has taken the flag from its children already: their text still needs
    // the grey.
    const QVariant text = on ? QVariant() : QVariant(kDisabledText);
    if (item->data(0, Qt::ForegroundRole) != text)
        item->setData(0, Qt::ForegroundRole, text);
}

void setItemEnabled(QListWidgetItem *item, bool on)
{
    // Returning early is enough here, since a list item has no parent that could change its flags.
    // A fresh item also carries ItemIsDragEnabled, matches neither set and is therefore always
    // written the first time.
    if (item->flags() == (on ? kEnabledFlags : kDisabledFlags))
        return;
    item->setFlags(on ? kEnabledFlags : kDisabledFlags);
    item->setData(Qt::ForegroundRole, on ? QVariant() : QVariant(kDisabledText));
}

Qt::CheckState checkOf(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

} // namespace

// --- views -----------------------------------------------------------------------------------

void Widget_Account_Add::createRightViews()
{
    m_pListDevice = new QListWidget(this);
    m_pListDevice->setObjectName(QStringLiteral("m_pListDevice"));
    m_pListEmpty = new QListWidget(this);
    m_pListEmpty->setObjectName(QStringLiteral("m_pListEmpty"));
    for (QListWidget *list : {m_pListDevice, m_pListEmpty})
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    buildDeviceList();
    buildGroupTree();
    // The list and the tree already sit at 0 and 1. With a stretch of 1 each, and hidden widgets
    // taking no space, the visible scope gets the same half of the row whichever it is.
    if (auto *row = findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout_needChange"))) {
        row->addWidget(m_pListDevice, 1);
        row->addWidget(m_pListEmpty, 1);
        row->setStretch(0, 1);
        row->setStretch(1, 1);
    }
    // What cannot be granted is disabled, and its box must look so, not only its text.
    for (QListWidget *list : {m_pListDevice, static_cast<QListWidget *>(m_pListPrivilege)}) {
        auto *delegate = new ZkCheckedItemDelegate(list);
        delegate->setDisabledLook(true);
        list->setItemDelegate(delegate);
    }
    m_pCbUserType->setItemDelegate(new ZkItemDelegate(m_pCbUserType));
    m_pTreeGroup->show();
    m_pListDevice->hide();
    m_pListEmpty->hide();
}

void Widget_Account_Add::buildGroupTree()
{
    m_pTreeGroup->setHeaderHidden(true);
    m_pTreeGroup->setItemsDraggable(false);
    auto *treeDelegate = new ZkCheckedItemDelegate(m_pTreeGroup);
    treeDelegate->setDisabledLook(true);
    m_pTreeGroup->setItemDelegate(treeDelegate);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!groups)
        return;
    // Setting flags and check states emits itemChanged; nothing should react while the tree is
    // half built.
    const QSignalBlocker quiet(m_pTreeGroup);
    // The levels are fixed: group, device, channel. Other methods reach the group of a channel as
    // parent()->parent() and tell the levels apart by counting parents.
    for (ZKGroup *group : groups->groups()) {
        auto *groupItem = new QTreeWidgetItem(m_pTreeGroup, {group->Name});
        groupItem->setFlags(kEnabledFlags);
        groupItem->setCheckState(0, Qt::Unchecked);
        groupItem->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(group)));
        m_groupItems << groupItem;
        for (ZKGroupDevice *gd : group->devices()) {
            auto *deviceItem = new QTreeWidgetItem(groupItem, {gd->Name});
            deviceItem->setFlags(kEnabledFlags);
            deviceItem->setCheckState(0, Qt::Unchecked);
            deviceItem->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(gd)));
            m_groupDeviceItems << deviceItem;
            for (ZKGroupChannel *channel : gd->channels()) {
                auto entry = std::make_unique<ChannelEntry>();
                entry->channel = channel;
                entry->item = new QTreeWidgetItem(deviceItem, {channel->Name});
                entry->item->setFlags(kEnabledFlags);
                entry->item->setCheckState(0, Qt::Unchecked);
                // The pointer stays good while m_channels grows, because the vector moves only the
                // unique_ptr and not the entry. Groups and devices store other types under the
                // same role, so the level must be known before casting back.
                entry->item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(entry.get())));
                m_channels.push_back(std::move(entry));
            }
        }
    }
    m_pTreeGroup->expandAll();
}

void Widget_Account_Add::buildDeviceList()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (!devices)
        return;
    for (ZKDevice *device : devices->devices()) {
        auto entry = std::make_unique<DeviceEntry>();
        entry->device = device;
        entry->item = new QListWidgetItem(device->Name, m_pListDevice);
        entry->item->setSizeHint(QSize(entry->item->sizeHint().width(), kRowHeight));
        // Devices start disabled; showPrivilege() enables those the limit allows once a device
        // privilege is current.
        setItemEnabled(entry->item, false);
        entry->item->setCheckState(Qt::Unchecked);
        entry->item->setData(Qt::UserRole, QVariant::fromValue(quintptr(entry.get())));
        m_devices.push_back(std::move(entry));
    }
}

// --- loading ---------------------------------------------------------------------------------

void Widget_Account_Add::loadRightsFromUser(const ZKUser *user)
{
    // Sets up the working rights from one user, either the creator of a new user or the logged-in
    // user looking at his own account. A super user has everything by type, so his channel and
    // device records are not read.
    const bool super = user->Type == ZKUser::SuperUser;
    QList<ZKChannelRight *> channelRights = super ? QList<ZKChannelRight *>() : user->channelRights();
    QList<ZKDeviceRight *> deviceRights = super ? QList<ZKDeviceRight *>() : user->deviceRights();
    for (auto &entry : m_channels) {
        const qint64 id = entry->channel->ID;
        if (super) {
            entry->working = channelRight(user->ID, id, true);
            entry->limit = channelRight(user->ID, id, true);
            continue;
        }
        std::unique_ptr<ZKChannelRight> found(takeMatch(channelRights, id, &ZKChannelRight::GroupChannelID));
        // Two separate copies: editing must not move the bound. If the creator has flag 4 but not
        // flag 5 on a channel, the new user starts with 4 set and can lose it, but cannot be given
        // 5 here.
        if (found && !m_rightsReadOnly) {
            entry->working = std::make_unique<ZKChannelRight>(*found, nullptr);
            entry->limit = std::move(found);
        } else if (found) {
            // Nothing can be edited in this case, so the limit only decides what is displayed; a
            // full one lets each stored flag show.
            entry->limit = channelRight(user->ParentUserID, id, true);
            entry->working = std::move(found);
        } else {
            // No record: the user holds nothing there, so nothing of it can be granted.
            entry->working = channelRight(user->ParentUserID, id, false);
            entry->limit = channelRight(user->ParentUserID, id, false);
        }
    }
    for (auto &entry : m_devices) {
        const qint64 id = entry->device->ID;
        if (super) {
            entry->working = deviceRight(user->ID, id, true);
            entry->limit = deviceRight(user->ID, id, true);
            continue;
        }
        std::unique_ptr<ZKDeviceRight> found(takeMatch(deviceRights, id, &ZKDeviceRight::DeviceID));
        if (found) {
            entry->working = std::make_unique<ZKDeviceRight>(*found, nullptr);
            entry->limit = std::move(found);
        } else {
            entry->working = deviceRight(user->ParentUserID, id, false);
            entry->limit = deviceRight(user->ParentUserID, id, false);
        }
    }
    // What is left was matched by no entry; the matched records are owned by the entries now.
    qDeleteAll(channelRights);
    qDeleteAll(deviceRights);
    ZKUserBaseRightTable table;
    m_workingBase.reset(table.getBaseRight(user));
    if (!m_workingBase)
        m_workingBase = std::make_unique<ZKUserBaseRight>();
    m_limitBase = std::make_unique<ZKUserBaseRight>(*m_workingBase, nullptr);
}

void Widget_Account_Add::loadUserRights(const ZKUser *user)
{
    const ZKUser *current = Model_ServiceLocator::curUser();
    if (current && current->ID == user->ID) {
        // One's own rights can be looked at but not changed; the flag must be set before the call,
        // which reads it.
        m_rightsReadOnly = true;
        loadRightsFromUser(user);
        return;
    }
    std::unique_ptr<ZKUser> parent(user->parentUser());
    // The limit has three sources: everything under a super user, the parent's record where there
    // is one, and nothing otherwise. Without a parent no channel or device is grantable.
    const bool parentIsSuper = parent && parent->Type == ZKUser::SuperUser;
    const qint64 parentId = parent ? parent->ID : -1;
    QList<ZKChannelRight *> parentChannels, ownChannels = user->channelRights();
    QList<ZKDeviceRight *> parentDevices, ownDevices = user->deviceRights();
    if (parent && !parentIsSuper) {
        parentChannels = parent->channelRights();
        parentDevices = parent->deviceRights();
    }
    for (auto &entry : m_channels) {
        const qint64 id = entry->channel->ID;
        // What the creator lacks a record for, it cannot have granted.
        std::unique_ptr<ZKChannelRight> limit(parentIsSuper ? nullptr
                                                            : takeMatch(parentChannels, id, &ZKChannelRight::GroupChannelID));
        entry->limit = limit ? std::move(limit) : channelRight(parentId, id, parentIsSuper);
        std::unique_ptr<ZKChannelRight> own(takeMatch(ownChannels, id, &ZKChannelRight::GroupChannelID));
        // No record of its own means that the user holds nothing on this channel, even if the
        // limit would allow it.
        entry->working = own ? std::move(own) : channelRight(parentId, id, false);
    }
    for (auto &entry : m_devices) {
        const qint64 id = entry->device->ID;
        std::unique_ptr<ZKDeviceRight> limit(parentIsSuper ? nullptr : takeMatch(parentDevices, id, &ZKDeviceRight::DeviceID));
        entry->limit = limit ? std::move(limit) : deviceRight(parentId, id, parentIsSuper);
        std::unique_ptr<ZKDeviceRight> own(takeMatch(ownDevices, id, &ZKDeviceRight::DeviceID));
        entry->working = own ? std::move(own) : deviceRight(parentId, id, false);
    }
    qDeleteAll(parentChannels);
    qDeleteAll(ownChannels);
    qDeleteAll(parentDevices);
    qDeleteAll(ownDevices);
    ZKUserBaseRightTable table;
    m_workingBase.reset(table.getBaseRight(user));
    if (!m_workingBase)
        m_workingBase = std::make_unique<ZKUserBaseRight>();
    // Module rights are bounded by what the table returns for the parent, whatever the parent's
    // type; no record gives the defaults.
    m_limitBase.reset(parent ? table.getBaseRight(parent.get()) : nullptr);
    if (!m_limitBase)
        m_limitBase = std::make_unique<ZKUserBaseRight>();
}

void Widget_Account_Add::buildPrivilegeRows()
{
    m_rows.clear();
    // Positions are flag indexes: 786 names flag 4 and 797 flag 5.
    const int channelTexts[] = {793, 785, 801, 784, 786, 797, 782, 792};
    for (int flag = 0; flag < 8; ++flag)
        m_rows.push_back({ChannelCategory, flag, nullptr, channelTexts[flag], false, nullptr});
    m_rows.push_back({DeviceCategory, 0, nullptr, 799, false, nullptr});
    m_rows.push_back({DeviceCategory, 1, nullptr, 779, false, nullptr});
    using B = ZKUserBaseRight;
    m_rows.push_back({ModuleCategory, 0, &B::LogOP, 791, false, nullptr});
    m_rows.push_back({ModuleCategory, 0, &B::EmapOP, 796, false, nullptr});
    m_rows.push_back({ModuleCategory, 0, &B::LocalRecordSchuOP, 783, false, nullptr});
    m_rows.push_back({ModuleCategory, 0, &B::AlarmConfig, 802, false, nullptr});
    // save() switches both rights off in two-level mode, so no row offers them. The rows number 17
    // with them and 15 without, which puts the report row at 16 or 14.
    if (!twoLevel()) {
        m_rows.push_back({ModuleCategory, 0, &B::DeviceOP, 798, false, nullptr});
        m_rows.push_back({ModuleCategory, 0, &B::GroupOP, 795, false, nullptr});
    }
    m_rows.push_back({ModuleCategory, 0, &B::GetReportOP, kReportText, true, nullptr});

    const AppConfig *config = AppConfig::instance();
    const bool combined = config && config->flag(kCombinedPlaybackFlag);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        PrivilegeRow &row = m_rows[size_t(i)];
        row.item = new QListWidgetItem(uiText(row.textId), m_pListPrivilege);
        row.item->setSizeHint(QSize(row.item->sizeHint().width(), kRowHeight));
        if (row.category == ModuleCategory) {
            const bool allowed = m_limitBase.get()->*row.module;
            setItemEnabled(row.item, allowed);
            row.item->setCheckState(checkOf(allowed && m_workingBase.get()->*row.module));
        } else {
            // Live view is granted channel by channel in the tree: its row only reflects it.
            setItemEnabled(row.item, i != 0);
            // A first value only; syncPrivilegeChecks() replaces it once all rows exist.
            row.item->setCheckState(Qt::Unchecked);
        }
        // In the combined edition just the playback row and the report row are seen. The others
        // stay in m_rows, so indexes and flags keep matching.
        if (combined)
            row.item->setHidden(i != kPlaybackRow && !row.report);
        else
            row.item->setHidden(row.report);
    }
    // The row takes the names of flags 4 and 5, as storePrivilege() sets both from its ticks.
    if (combined)
        m_rows[kPlaybackRow].item->setText(uiText(786) + QLatin1Char(',') + uiText(797));
}

// Gives -1 for null and for foreign items, which callers take as nothing to do.
int Widget_Account_Add::rowOf(const QListWidgetItem *item) const
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[size_t(i)].item == item)
            return i;
    return -1;
}

int Widget_Account_Add::categoryOf(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].category : -1;
}

void Widget_Account_Add::syncPrivilegeChecks()
{
    m_showing = true;
    for (PrivilegeRow &row : m_rows) {
        if (row.category == ChannelCategory) {
            // A channel or device row is ticked as soon as one entry holds the right: one channel
            // out of ten is enough.
            bool any = false;
            for (const auto &entry : m_channels)
                any = any || channelFlag(entry->working.get(), row.flag);
            row.item->setCheckState(checkOf(any));
        } else if (row.category == DeviceCategory) {
            bool any = false;
            for (const auto &entry : m_devices)
                any = any || deviceFlag(entry->working.get(), row.flag);
            row.item->setCheckState(checkOf(any));
        } else {
            row.item->setCheckState(checkOf(m_workingBase.get()->*row.module && m_limitBase.get()->*row.module));
        }
    }
    {
        // currentItemChanged is held back while the first row is selected, so the mark and the
        // scope are set directly below.
        const QSignalBlocker quiet(m_pListPrivilege);
        m_pListPrivilege->setCurrentRow(0);
    }
    markCurrentPrivilege(m_pListPrivilege->currentItem(), nullptr);
    showScope(ChannelCategory);
    for (const auto &entry : m_channels) {
        // The tree shows live view first, the right of row 0. A channel outside the limit is
        // disabled and unticked whatever its working record says.
        if (channelFlag(entry->limit.get(), kLiveViewFlag)) {
            if (m_rightsReadOnly) {
                setItemEnabled(entry->item, false);
                setItemEnabled(entry->item->parent(), false);
                setItemEnabled(entry->item->parent()->parent(), false);
            }
            entry->item->setCheckState(0, checkOf(channelFlag(entry->working.get(), kLiveViewFlag)));
        } else {
            setItemEnabled(entry->item, false);
            entry->item->setCheckState(0, Qt::Unchecked);
        }
    }
    m_showing = false;
    if (m_rightsReadOnly) {
        showNothingGrantable();
        return;
    }
    // A channel or device privilege that no channel or device bounds is no offer either.
    for (int i = 1; i < int(m_rows.size()); ++i) {
        // Row 0 is left out, since it is disabled for good and only reflects the tree. A row needs
        // one channel or device with the flag in its limit to be enabled; module rows were decided
        // in buildPrivilegeRows().
        PrivilegeRow &row = m_rows[size_t(i)];
        bool grantable = false;
        if (row.category == ChannelCategory) {
            for (const auto &entry : m_channels)
                grantable = grantable || channelFlag(entry->limit.get(), row.flag);
        } else if (row.category == DeviceCategory) {
            for (const auto &entry : m_devices)
                grantable = grantable || deviceFlag(entry->limit.get(), row.flag);
        } else {
            continue;
        }
        setItemEnabled(row.item, grantable);
    }
}

// Rights the user cannot change here (his own, or another's in the two-level edition without
// the super user) are shown, never offered: every box is drawn disabled, and Default Privilege
// is off, since Save would store none of it.
void Widget_Account_Add::showNothingGrantable()
{
    // Runs last in syncPrivilegeChecks(). The state holds afterwards because showPrivilege()
    // enables a box only after testing m_rightsReadOnly.
    m_pListPrivilege->setMouseCheckable(false);
    m_pDefault->setEnabled(false);
    for (PrivilegeRow &row : m_rows)
        setItemEnabled(row.item, false);
    for (QTreeWidgetItem *item : std::as_const(m_groupItems))
        setItemEnabled(item, false);
    for (QTreeWidgetItem *item : std::as_const(m_groupDeviceItems))
        setItemEnabled(item, false);
    for (const auto &entry : m_channels)
        setItemEnabled(entry->item, false);
    for (const auto &entry : m_devices)
        setItemEnabled(entry->item, false);
}

// --- the current privilege -------------------------------------------------------------------

void Widget_Account_Add::showScope(int category)
{
    m_pTreeGroup->setVisible(category == ChannelCategory);
    m_pListDevice->setVisible(category == DeviceCategory);
    m_pListEmpty->setVisible(category == ModuleCategory);
}

void Widget_Account_Add::refreshTreeParents()
{
    // A device whose channels kept their states was not told about their new enabling.
    for (QTreeWidgetItem *deviceItem : std::as_const(m_groupDeviceItems))
        if (deviceItem->childCount() > 0)
            m_pTreeGroup->treeItemChanged(deviceItem->child(0), 0);
}

// Copies the working rights of the current row into its scope view, the reverse of
// storePrivilege(). Unsaved ticks of another row in the same view are overwritten, so that row has
// to be stored first.
void Widget_Account_Add::showPrivilege()
{
    QListWidgetItem *current = m_pListPrivilege->currentItem();
    const int r = rowOf(current);
    if (r < 0)
        return;
    const PrivilegeRow &row = m_rows[size_t(r)];
    // While this is set, the tree's itemChanged slot returns at once; otherwise each box filled in
    // here could change the tick of the row.
    m_showing = true;
    m_pTreeGroup->expandAll();
    showScope(row.category);
    if (row.category == ChannelCategory) {
        for (const auto &entry : m_channels) {
            if (channelFlag(entry->limit.get(), row.flag)) {
                if (m_rightsReadOnly) {
                    setItemEnabled(entry->item->parent(), false);
                    setItemEnabled(entry->item->parent()->parent(), false);
                } else {
                    setItemEnabled(entry->item, true);
                }
                entry->item->setCheckState(0, checkOf(channelFlag(entry->working.get(), row.flag)));
            } else {
                setItemEnabled(entry->item, false);
                entry->item->setCheckState(0, Qt::Unchecked);
            }
            entry->item->setHidden(false);
        }
        refreshTreeParents();
    } else if (row.category == DeviceCategory) {
        for (const auto &entry : m_devices) {
            if (deviceFlag(entry->limit.get(), row.flag)) {
                setItemEnabled(entry->item, !m_rightsReadOnly);
                entry->item->setCheckState(checkOf(deviceFlag(entry->working.get(), row.flag)));
            } else {
                setItemEnabled(entry->item, false);
                entry->item->setCheckState(Qt::Unchecked);
            }
        }
    } else {
        // A module right has no scope view: its own box in the list is the display.
        const bool allowed = m_limitBase.get()->*row.module;
        setItemEnabled(row.item, allowed && !m_rightsReadOnly);
        row.item->setCheckState(checkOf(allowed && m_workingBase.get()->*row.module));
    }
    m_showing = false;
}

// Reads the view as it stands, so item must be the row whose scope is shown; with another row its
// ticks would land under the wrong flag.
void Widget_Account_Add::storePrivilege(QListWidgetItem *item)
{
    const int r = rowOf(item);
    if (r < 0 || m_rightsReadOnly)
        return;
    const PrivilegeRow &row = m_rows[size_t(r)];
    const AppConfig *config = AppConfig::instance();
    // In the combined edition playback carries download along, but each within its own limit: with
    // playback ticked and download outside the limit, flag 4 becomes true and flag 5 false.
    const bool combined = config && config->flag(kCombinedPlaybackFlag) && r == kPlaybackRow;
    if (row.category == ChannelCategory) {
        for (const auto &entry : m_channels) {
            // Flags outside the limit keep the value they were loaded with.
            if (!channelFlag(entry->limit.get(), row.flag))
                continue;
            const bool on = entry->item->checkState(0) == Qt::Checked;
            setChannelFlag(entry->working.get(), row.flag, on);
            if (combined)
                setChannelFlag(entry->working.get(), kDownloadFlag, on && channelFlag(entry->limit.get(), kDownloadFlag));
        }
    } else if (row.category == DeviceCategory) {
        for (const auto &entry : m_devices)
            if (deviceFlag(entry->limit.get(), row.flag))
                setDeviceFlag(entry->working.get(), row.flag, entry->item->checkState() == Qt::Checked);
    } else if (m_limitBase.get()->*row.module) {
        m_workingBase.get()->*row.module = row.item->checkState() == Qt::Checked;
    }
}

void Widget_Account_Add::markCurrentPrivilege(QListWidgetItem *current, QListWidgetItem *previous)
{
    // The live view row is never enabled, and a disabled row is never drawn selected: the
    // current row carries its own background so the operator sees which privilege is edited.
    if (previous && previous != current)
        previous->setData(Qt::BackgroundRole, QVariant());
    if (current) {
        QColor mark = m_pListPrivilege->palette().color(QPalette::Highlight);
        mark.setAlpha(kCurrentRowAlpha);
        current->setData(Qt::BackgroundRole, QBrush(mark));
        m_pLabelScope->setText(uiText(kScopeCaptionText).arg(current->text()));
    }
}

void Widget_Account_Add::currentItemChangedResponse(QListWidgetItem *current, QListWidgetItem *previous)
{
    markCurrentPrivilege(current, previous);
    // Storing comes before showing, because both rows may use the same tree or list and
    // showPrivilege() overwrites its ticks.
    if (previous)
        storePrivilege(previous);
    if (current)
        showPrivilege();
}

void Widget_Account_Add::itemChangedResponse(QListWidgetItem *item)
{
    if (!item)
        return;
    // Changing the current item runs currentItemChangedResponse() at once: it stores the row left
    // and shows this one. Only then do the boxes in the view belong to item and may take its
    // state.
    if (m_pListPrivilege->currentItem() != item)
        m_pListPrivilege->setCurrentItem(item);
    applyPrivilege(item->checkState(), item, 1);
}

// Mode 1 spreads the row's state over the allowed boxes and leaves the working rights to
// storePrivilege(). Mode 0 ignores state, ticks whatever the limit allows and writes the working
// rights at once, because it is run for rows that are not current and would not be stored later.
void Widget_Account_Add::applyPrivilege(int state, QListWidgetItem *item, int mode)
{
    const int r = rowOf(item);
    if (r < 0)
        return;
    PrivilegeRow &row = m_rows[size_t(r)];
    if (row.category == ChannelCategory) {
        for (const auto &entry : m_channels) {
            const bool allowed = channelFlag(entry->limit.get(), row.flag);
            if (!allowed) {
                setItemEnabled(entry->item, false);
                entry->item->setCheckState(0, Qt::Unchecked);
            } else if (mode == 0) {
                setItemEnabled(entry->item, true);
                entry->item->setCheckState(0, Qt::Checked);
                row.item->setCheckState(Qt::Checked);
                setChannelFlag(entry->working.get(), row.flag, true);
            } else if (m_rightsReadOnly) {
                entry->item->setCheckState(0, checkOf(channelFlag(entry->working.get(), row.flag)));
            } else {
                // state was taken by value before the loop; the row's own box may change
                // meanwhile, as each changed channel box runs the tree slot.
                entry->item->setCheckState(0, Qt::CheckState(state));
            }
        }
    } else if (row.category == DeviceCategory) {
        for (const auto &entry : m_devices) {
            const bool allowed = deviceFlag(entry->limit.get(), row.flag);
            if (!allowed) {
                setItemEnabled(entry->item, false);
                entry->item->setCheckState(Qt::Unchecked);
            } else if (mode == 0) {
                setItemEnabled(entry->item, true);
                entry->item->setCheckState(Qt::Checked);
                row.item->setCheckState(Qt::Checked);
                setDeviceFlag(entry->working.get(), row.flag, true);
            } else if (m_rightsReadOnly) {
                entry->item->setCheckState(checkOf(deviceFlag(entry->working.get(), row.flag)));
            } else {
                entry->item->setCheckState(Qt::CheckState(state));
            }
        }
    } else if (mode == 0 && !row.report) {
        // Mode 0 leaves the report right alone, and mode 1 has nothing to do for a module right,
        // since its box is the value storePrivilege() reads.
        if (m_limitBase.get()->*row.module) {
            row.item->setCheckState(Qt::Checked);
            m_workingBase.get()->*row.module = true;
        } else {
            setItemEnabled(row.item, false);
            row.item->setCheckState(Qt::Unchecked);
        }
    }
}

void Widget_Account_Add::defaultUserRight()
{
    // Nothing of it would be stored.
    if (m_rightsReadOnly)
        return;
    // Hidden rows are included, so download gets its default too in the combined edition.
    for (const PrivilegeRow &row : m_rows)
        applyPrivilege(row.item->checkState(), row.item, 0);
    // The rows share one tree and one device list, so the loop leaves the ticks of the last row in
    // them. With row 4 current the tree would end up showing flag 7; applying the current row
    // again puts its own ticks back.
    if (QListWidgetItem *current = m_pListPrivilege->currentItem())
        applyPrivilege(current->checkState(), current, 0);
}

void Widget_Account_Add::itemChangedResponse(QTreeWidgetItem *item, int)
{
    // Only channel items pass: a group has no parent and a device no grandparent. Boxes filled in
    // by showPrivilege() are ignored through m_showing.
    if (m_showing || m_rightsReadOnly || !item || !item->parent() || !item->parent()->parent())
        return;
    const int r = rowOf(m_pListPrivilege->currentItem());
    if (categoryOf(r) != ChannelCategory)
        return;
    const int flag = m_rows[size_t(r)].flag;
    QTreeWidgetItem *deviceItem = item->parent();
    int checked = 0;
    for (int i = 0; i < deviceItem->childCount(); ++i) {
        QTreeWidgetItem *channel = deviceItem->child(i);
        auto *entry = reinterpret_cast<ChannelEntry *>(channel->data(0, Qt::UserRole).value<quintptr>());
        if (entry && channel->checkState(0) == Qt::Checked && channelFlag(entry->limit.get(), flag))
            ++checked;
    }
    QListWidgetItem *rowItem = m_rows[size_t(r)].item;
    const Qt::CheckState wanted = checkOf(checked > 0);
    if (rowItem->checkState() != wanted)
        rowItem->setCheckState(wanted);
}

// --- saving ----------------------------------------------------------------------------------

void Widget_Account_Add::collectRights(qint64 userId, QList<ZKChannelRight *> *channels, QList<ZKDeviceRight *> *devices)
{
    for (const auto &entry : m_channels) {
        // The owner is stamped here because a working record may still carry another user's ID: a
        // copy of the creator's record has the creator's, and a made-up one the parent's.
        entry->working->UserID = userId;
        entry->working->GroupChannelID = entry->channel->ID;
        *channels << entry->working.get();
    }
    for (const auto &entry : m_devices) {
        entry->working->UserID = userId;
        entry->working->DeviceID = entry->device->ID;
        *devices << entry->working.get();
    }
}

QTreeWidgetItem *Widget_Account_Add::channelItem(const ZKGroupChannel *channel) const
{
    for (const auto &entry : m_channels)
        if (entry->channel == channel)
            return entry->item;
    return nullptr;
}

QListWidgetItem *Widget_Account_Add::deviceItem(const ZKDevice *device) const
{
    for (const auto &entry : m_devices)
        if (entry->device == device)
            return entry->item;
    return nullptr;
}

// The record stays with its entry and is what Save stores; for the current row, storePrivilege()
// writes the boxes over a flag inside the limit that was changed through this pointer.
ZKChannelRight *Widget_Account_Add::workingRight(const ZKGroupChannel *channel) const
{
    for (const auto &entry : m_channels)
        if (entry->channel == channel)
            return entry->working.get();
    return nullptr;
}

// Null for a device the list was not built from, or when there was no devices model.
ZKDeviceRight *Widget_Account_Add::workingRight(const ZKDevice *device) const
{
    for (const auto &entry : m_devices)
        if (entry->device == device)
            return entry->working.get();
    return nullptr;
}
