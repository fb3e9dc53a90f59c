/*
 * Decides whether the current user may carry out an action, and words the refusal if not. A table
 * row names the rights an action needs; lackingRights tests them against the current user and
 * returns those not held, and lackingRight and allows reduce that list to one right or a yes or
 * no. check hands a non-empty list to refuse, which builds one text, logs it, tells the observer
 * and shows a toast. A new right needs an entry in kRights at its enum position and a case in
 * holds.
 */
#include "zkrightactions.h"

#include "zkcuruserright.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/session/zksubsystemhooks.h"

#include <array>
#include <utility>

namespace ZKRights {
namespace {

constexpr int kModuleRefusalText = 8710;  // "You do not have the %1 right."
constexpr int kDeviceRefusalText = 8711;  // "... on this device."
constexpr int kChannelRefusalText = 8712; // "... on this channel."
// Two rights lacking at once, by their scopes: the first right's, then the second's.
constexpr int kTwoModuleRightsText = 8880;        // "You do not have the %1 and %2 rights."
constexpr int kDeviceAndModuleRightText = 8881;   // "... the %1 right on this device and the %2 right."
constexpr int kTwoDeviceRightsText = 8882;        // "... the %1 and %2 rights on this device."
constexpr int kTwoChannelRightsText = 8883;       // "... the %1 and %2 rights on this channel."
constexpr int kChannelAndModuleRightText = 8884;  // "... the %1 right on this channel and the %2 right."
constexpr int kChannelAndDeviceRightText = 8885;  // "... the %1 right on this channel and the %2 right on this device."

struct RightRow
{
    // Picks the refusal sentence, and decides which of two rights is named first in it.
    Scope scope;
    int nameText; // the user editor's name of the right
};

// In the order of Right, with the user editor's texts.
constexpr std::array<RightRow, RightCount> kRights{{
    {ChannelScope, 793}, // Live View
    {ChannelScope, 785}, // PTZ Control
    {ChannelScope, 801}, // Capture
    {ChannelScope, 784}, // Record
    {ChannelScope, 786}, // Playback
    {ChannelScope, 797}, // Download
    {ChannelScope, 782}, // Remote Record
    {ChannelScope, 792}, // Local Playback
    {DeviceScope, 799},  // Remote Configuration
    {DeviceScope, 779},  // Two-way Talk
    {ModuleScope, 791},  // Log
    {ModuleScope, 796},  // E-map
    {ModuleScope, 783},  // Local Record Schedule
    {ModuleScope, 802},  // Alarm Configuration
    {ModuleScope, 798},  // Device Management
    {ModuleScope, 795},  // Group Management
    {ModuleScope, 2092}, // Report
}};

const QList<ActionEntry> &table()
{
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. The rows must stand in the order of Action, because entry uses the action's number as
    // the index: a row out of place would have another action's rights tested.
    static const QList<ActionEntry> rows{
        {GroupAdd, "group add", {GroupManagement}, "Import page: Groups toolbar Add"},
        {GroupRename, "group rename", {GroupManagement},
         "Import page: Groups toolbar Modify, group tree menu Modify, double-click on a tree row"},
        {GroupDelete, "group delete", {GroupManagement}, "Import page: Groups toolbar Delete, group tree menu Delete"},
        {GroupSort, "group sort", {GroupManagement}, "Import page: Groups toolbar Sort"},
        {GroupReorder, "group reorder", {GroupManagement}, "Import page: dragging a group, device or channel in the tree"},
        {GroupImportDevices, "group import devices", {GroupManagement}, "Import page: Import, Import All"},
        {DeviceAdd, "device add", {DeviceManagement},
         "Import and Device Management pages: Add Device, Add Virtual Device, LAN search"},
        {DeviceModify, "device modify", {DeviceManagement}, "Import page row pencil, Device Management page Modify"},
        {DeviceDelete, "device delete", {DeviceManagement}, "Import page row bin, Device Management page Delete"},
        {DeviceListExport, "device list export", {DeviceManagement, GroupManagement}, "Import page: Export (file dialog)"},
        {DeviceListImport, "device list import", {DeviceManagement, GroupManagement}, "Import page: Import file (file dialog)"},
        {DeviceRemoteConfig, "device remote configuration", {RemoteConfiguration},
         "Import page row gear, Device Management page Remote Configuration"},
        // The live page is no device page: its tree asks for the device module right as well.
        {DeviceRemoteConfigLive, "device remote configuration from live view",
         {RemoteConfiguration, DeviceManagement}, "live view tree device menu Remote Configuration"},
        {DeviceFirmwareUpgrade, "device firmware upgrade", {RemoteConfiguration}, "firmware upgrade window Start"},
        {DeviceSetTime, "device set time", {RemoteConfiguration}, "live view tree group menu: set the time of every device"},
        {DeviceTwoWayTalk, "device two-way talk", {TwoWayTalk}, "live view tree device menu Two-way Talk"},
        {LiveOpen, "live open", {LiveView}, "live view tree double-click, drop on a pane, e-map channel"},
        {LivePtz, "live ptz", {PtzControl},
         "live pane control bar, pane menu PTZ, the live page's PTZ panel and its dialog, e-map preview"},
        {LiveCapture, "live capture", {Capture}, "live pane button and menu, e-map preview"},
        {LiveRecord, "live record", {Record}, "live pane button and menu, e-map preview"},
        {PlaybackSelect, "playback select", {Playback}, "Remote Playback tree: checking a channel (mouse or Space)"},
        {PlaybackDrag, "playback drag", {Playback}, "Remote Playback tree: dragging a channel to a window"},
        {PlaybackPlay, "playback play", {Playback}, "Remote Playback: Play button, the cell's Play"},
        {PlaybackCapture, "playback capture", {Capture}, "Remote Playback: the cell's Capture"},
        {PlaybackRecord, "playback record", {Record}, "Remote Playback: the cell's Record (clip)"},
        {PlaybackDownload, "playback download", {Download}, "Remote Playback: the cell's Download"},
        {LocalPlaybackOpen, "local playback open", {LocalPlayback},
         "Local Playback tree, Open Video dialog, file management page"},
        {LocalPlaybackCapture, "local playback capture", {Capture}, "Local Playback: the pane's Capture"},
        {LocalPlaybackRecord, "local playback record", {Record}, "Local Playback: the pane's Record (clip)"},
        {PictureView, "picture view", {Capture}, "Open Picture dialog, picture viewer, file management page"},
        // A recording is listed, and so deleted, only with Local Playback on its channel as well.
        {RecordingDelete, "recording delete", {Record}, "file management page Delete"},
        {PictureDelete, "picture delete", {Capture}, "file management page Delete"},
        {LogSearch, "log search", {Log}, "Log page Search"},
        {LogBackup, "log backup", {Log}, "Log page Backup (file dialog)"},
        {LogImport, "log import", {Log}, "Log page Import of a backup file (file dialog)"},
        {EmapEdit, "emap edit", {Emap},
         "E-map page: Edit, Add (and the empty map list's Add map), Modify, Delete, hot spots, drops on a map"},
        {ScheduleEdit, "schedule edit", {LocalRecordSchedule},
         "Local Record Schedule page New, Delete, Save and its tree check boxes; settings Save, Add Path, Start, Stop"},
        {AlarmConfigEdit, "alarm configuration edit", {AlarmConfiguration},
         "Alarm Configuration page New, Delete, Save and its tree check boxes"},
    };
    return rows;
}

std::function<void(Right, const QString &)> &observer()
{
    // Empty until setRefusalObserver fills it, so callers test it before calling.
    static std::function<void(Right, const QString &)> o;
    return o;
}

// The id reaches only the channel and device rights; the module rights are asked without it. So
// the caller has to pass the kind of ID that the action's rights expect.
bool holds(const ZKCurUserRight &r, Right right, qint64 id)
{
    switch (right) {
    case LiveView: return r.canLiveView(id);
    case PtzControl: return r.canPTZControl(id);
    case Capture: return r.canCapture(id);
    case Record: return r.canRecord(id);
    case Playback: return r.canPlayback(id);
    case Download: return r.canDownloadRecord(id);
    case RemoteRecord: return r.canRemoteRecord(id);
    case LocalPlayback: return r.canLocalPlayBack(id);
    case RemoteConfiguration: return r.canConfigDevice(id);
    case TwoWayTalk: return r.canDualtalk(id);
    case Log: return r.hasLogRight();
    case Emap: return r.hasEmapRight();
    case LocalRecordSchedule: return r.hasLocalRecordScheduleRight();
    case AlarmConfiguration: return r.hasAlarmConfigRight();
    case DeviceManagement: return r.hasDeviceRight();
    case GroupManagement: return r.hasGroupRight();
    case Report: return r.hasReportRight();
    // RightCount is the number of rights and not a right itself. It leaves the switch and is
    // answered with false, as is a value outside the enum.
    case RightCount: break;
    }
    return false;
}

} // namespace

const QList<ActionEntry> &actions()
{
    return table();
}

const ActionEntry &entry(Action action)
{
    const QList<ActionEntry> &rows = table();
    static_assert(ActionCount > 0);
    const int i = int(action);
    // An action outside the table gets row 0, group add, and so still needs Group Management
    // instead of passing without any right.
    return rows.at(i >= 0 && i < rows.size() ? i : 0);
}

Scope scopeOf(Right right)
{
    // The range test runs before the array is indexed. RightCount, which stands for "no right"
    // elsewhere, gets ModuleScope here.
    return right >= 0 && right < RightCount ? kRights[size_t(right)].scope : ModuleScope;
}

int nameText(Right right)
{
    return right >= 0 && right < RightCount ? kRights[size_t(right)].nameText : -1;
}

QString rightName(Right right)
{
    return uiText(nameText(right));
}

QList<Right> lackingRights(Action action, qint64 id)
{
    const ActionEntry &row = entry(action);
    // May be null; the loop then counts each right of the row as lacking, so the action is
    // refused.
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    QList<Right> out;
    // Keeps the table's order. Example: device list export needs Device Management and Group
    // Management; a user holding only the first gets a list with Group Management alone.
    for (Right right : row.rights)
        if (!rights || !holds(*rights, right, id))
            out << right;
    return out;
}

Right lackingRight(Action action, qint64 id)
{
    const QList<Right> lacking = lackingRights(action, id);
    // RightCount serves as "nothing lacking", the value allows compares with.
    return lacking.isEmpty() ? RightCount : lacking.first();
}

bool allows(Action action, qint64 id)
{
    // Asks without telling the user; check is the variant that also shows the refusal.
    return lackingRight(action, id) == RightCount;
}

QString refusalText(Right right)
{
    const Scope scope = scopeOf(right);
    const int text = scope == ChannelScope ? kChannelRefusalText
                   : scope == DeviceScope  ? kDeviceRefusalText
                                           : kModuleRefusalText;
    // Example: PTZ Control has ChannelScope, so text 8712 is filled with its name: "You do not
    // have the PTZ Control right on this channel."
    return uiText(text).arg(rightName(right));
}

QString refusalText(const QList<Right> &rights)
{
    // Only pairs have sentences of their own. A single right takes the one-right sentence, and of
    // three or more only the first would be named; the table has no row with more than two.
    if (rights.size() != 2)
        return rights.isEmpty() ? QString() : refusalText(rights.first());
    // The wider right goes last, so that "on this ..." stays with the right it belongs to.
    Right first = rights.at(0), second = rights.at(1);
    // Relies on Scope's values rising from module over device to channel. Remote Configuration
    // with Device Management is already in order; Device Management followed by Live View would be
    // swapped.
    if (scopeOf(first) < scopeOf(second))
        std::swap(first, second);
    // After the swap the first scope is never wider than the second, so the mixed pairs come down
    // to device with module, channel with device and channel with module.
    const Scope a = scopeOf(first), b = scopeOf(second);
    int text = kTwoModuleRightsText;
    // Equal scopes were not swapped, so the names keep the table's order: a refused device list
    // export names Device Management, then Group Management, in text 8880.
    if (a == b)
        text = a == ChannelScope ? kTwoChannelRightsText : a == DeviceScope ? kTwoDeviceRightsText : kTwoModuleRightsText;
    else if (a == DeviceScope)
        text = kDeviceAndModuleRightText;
    else
        text = b == DeviceScope ? kChannelAndDeviceRightText : kChannelAndModuleRightText;
    // One arg call with both names fills the places in a single pass, so a "%2" inside the first
    // name would not be replaced as chained calls would do.
    return uiText(text).arg(rightName(first), rightName(second));
}

void refuse(const QList<Right> &rights)
{
    // An empty list refuses nothing, and rights.first() below needs at least one entry.
    if (rights.isEmpty())
        return;
    const QString text = refusalText(rights);
    qCDebug(lcDatabase) << "refused for want of the rights" << text;
    // Calling an empty std::function throws, hence the test. The observer gets the first right in
    // the list's order, which after a swap in refusalText need not be the one named first in the
    // text.
    if (observer())
        observer()(rights.first(), text);
    subsystemHooks()->toast(text);
}

void refuse(Right right)
{
    // The explicit list type selects the other overload; a bare {right} would match this one again
    // and recurse without end.
    refuse(QList<Right>{right});
}

bool check(Action action, qint64 id)
{
    // Fetches the whole list, so that two missing rights are reported in one message.
    const QList<Right> lacking = lackingRights(action, id);
    if (lacking.isEmpty())
        return true;
    refuse(lacking);
    // The user has already been told at this point, so the caller only has to stop.
    return false;
}

void setRefusalObserver(std::function<void(Right, const QString &)> observer_)
{
    // Replaces the observer set before; passing an empty function turns the notices off.
    observer() = std::move(observer_);
}

} // namespace ZKRights
