#pragma once
// Every action an operator can take that changes stored data or a device, or that shows, plays,
// exports or deletes a channel's media, with the right it needs. The entry points (menus, tree
// menus, buttons, keys, double-clicks, drops) ask here, and a refusal names the lacking right as
// the user editor names it, so one right has one name everywhere.
#include <QList>
#include <QString>

#include <functional>

namespace ZKRights {

// The rights of the user editor's privilege list, in its order.
enum Right {
    LiveView,
    PtzControl,
    Capture,
    Record,
    Playback,
    Download,
    RemoteRecord,
    LocalPlayback,
    RemoteConfiguration,
    TwoWayTalk,
    Log,
    Emap,
    LocalRecordSchedule,
    AlarmConfiguration,
    DeviceManagement,
    GroupManagement,
    Report,
    RightCount
};

// What a right is held on: the whole console, one device, or one group channel.
enum Scope { ModuleScope, DeviceScope, ChannelScope };

// Remote Record and Report guard nothing this console offers: no action needs them.
enum Action {
    // The group tree of the Import page: toolbar, tree menu, double-click, drag.
    GroupAdd,
    GroupRename,
    GroupDelete,
    GroupSort,
    GroupReorder,
    GroupImportDevices,
    // Devices: Import and Device Management pages, their rows, LAN search, the device-list file.
    DeviceAdd,
    DeviceModify,
    DeviceDelete,
    DeviceListExport,
    DeviceListImport,
    DeviceRemoteConfig,
    DeviceRemoteConfigLive,
    DeviceFirmwareUpgrade,
    DeviceSetTime,
    DeviceTwoWayTalk,
    // Live view: tree double-click and drops, pane buttons and menu, e-map previews.
    LiveOpen,
    LivePtz,
    LiveCapture,
    LiveRecord,
    // Remote playback: checking a channel (mouse or Space), dragging it to a window, the cells.
    PlaybackSelect,
    PlaybackDrag,
    PlaybackPlay,
    PlaybackCapture,
    PlaybackRecord,
    PlaybackDownload,
    // Local playback, the picture viewer and the file management page.
    LocalPlaybackOpen,
    LocalPlaybackCapture,
    LocalPlaybackRecord,
    PictureView,
    RecordingDelete,
    PictureDelete,
    // Module pages.
    LogSearch,
    LogBackup,
    LogImport,
    EmapEdit,
    ScheduleEdit,
    AlarmConfigEdit,
    ActionCount
};

struct ActionEntry
{
    Action action;
    const char *name;  // for traces and test rows
    QList<Right> rights; // all of them are needed; a refusal names every one lacking
    const char *entryPoints; // where the operator takes it
};

// The table, one row per action, in the order of the enum.
const QList<ActionEntry> &actions();
const ActionEntry &entry(Action action);

Scope scopeOf(Right right);
// The UI text that names the right in the user editor.
int nameText(Right right);
QString rightName(Right right);

// The right of the action the logged-in user lacks on the item (a device ID for device rights, a
// group channel ID for channel rights; module rights ignore it), or RightCount when he holds them
// all. No user, or rights that could not be loaded: the first right is lacking.
Right lackingRight(Action action, qint64 id = -1);
// Every right of the action the user lacks, in the table's order (empty: he holds them all).
QList<Right> lackingRights(Action action, qint64 id = -1);
bool allows(Action action, qint64 id = -1);

// "You do not have the <name> right[ on this device | on this channel]."
QString refusalText(Right right);
// One sentence naming every right given: "You do not have the <a> and <b> rights."
QString refusalText(const QList<Right> &rights);
// Tells the operator which right is lacking (a toast through the subsystem hooks).
void refuse(Right right);
void refuse(const QList<Right> &rights);
// allows(), or refuse() with every lacking right and false.
bool check(Action action, qint64 id = -1);

// Tests see each refusal here as well (null: none); right is the first one named.
void setRefusalObserver(std::function<void(Right right, const QString &text)> observer);

} // namespace ZKRights
