#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKLogStruct;

// Hands new log entries to the log writer from any thread: they wait in the writer's inbox, so
// none is lost in an event queue when the writer's thread ends.
class ZKLog : public QObject
{
    Q_OBJECT
public:
    // The process-wide instance, created on first use from any thread; null after process exit
    // began.
    static ZKLog *instance();

signals:
    void writeLog(ZKLogStruct *record);

private:
    ZKLog();
};

// The object IDs an operation or alarm entry stores, from the group tree's parent chain
// (channel under group device under group). 0 means "not part of the entry".
struct LogObjectIds {
    qint64 groupId = 0;
    qint64 groupDeviceId = 0;
    qint64 channelId = 0;
};

// The names of the group device and channel an entry is about, as they were when it was logged:
// the log shows them once the rows the entry refers to are deleted.
struct LogObjectNames {
    QString groupDevice;
    QString channel;
};

// Logging calls used by every feature. Each builds one entry for the logged-in user with the
// current local time and hands it to the log writer; none fails towards its caller.
void logSystem(int type);
void logOperation(int type, int content, int depth);
// Depth from the IDs given: group only 2, group and group device 4, all three 5.
void logOperationObject(int type, int content, const LogObjectIds &ids, const LogObjectNames &names = {});
void logAlarmObject(int type, const LogObjectIds &ids, const LogObjectNames &names = {});

// A System Log row of Loop Recording: what it did or why it stopped, as the text says (kept in
// the row's comment, shown as its content).
constexpr int kLogSystemLoopRecording = 16;
void logLoopRecording(const QString &text);

void logLogin();
void logLogoff();
void logLock();
void logUnlock();
// A device outside the group tree has no ID the entry could hold: its name goes in the entry's
// comment, which the log shows in the Device column of a row without a group device.
void logDeviceAdded(const QString &deviceName);
void logDeviceChanged(const QString &deviceName);
void logUserAdded();
void logUserChanged();
// Also makes the writer store everything queued at once and report wrLogComplete().
void logLogSearch();

// Entries about objects of the group tree; the IDs follow the parent chain (channel under group
// device under group). A null object records nothing; a missing parent leaves its column empty.
void logGroupAdded(ZKGroup *group);
void logGroupChanged(ZKGroup *group);
void logGroupDeviceAdded(ZKGroupDevice *groupDevice);
void logGroupDeviceChanged(ZKGroupDevice *groupDevice);
void logChannelAdded(ZKGroupChannel *channel);
void logChannelChanged(ZKGroupChannel *channel);
void logLiveViewOpened(ZKGroupChannel *channel);
void logLiveViewClosed(ZKGroupChannel *channel);
void logPlaybackOpened(ZKGroupChannel *channel);
void logPlaybackClosed(ZKGroupChannel *channel);
void logAlarmHddFull(ZKGroupDevice *groupDevice);
void logAlarmHddUnformatted(ZKGroupDevice *groupDevice);
void logAlarmHddBad(ZKGroupDevice *groupDevice);
void logAlarmVideoLoss(ZKGroupChannel *channel);
void logAlarmMotion(ZKGroupChannel *channel);
void logAlarmInput(ZKGroupChannel *channel);
// The IDs an entry about the object stores.
LogObjectIds logObjectIds(const ZKGroup *group);
LogObjectIds logObjectIds(const ZKGroupDevice *groupDevice);
LogObjectIds logObjectIds(const ZKGroupChannel *channel);
LogObjectNames logObjectNames(const ZKGroupDevice *groupDevice);
LogObjectNames logObjectNames(const ZKGroupChannel *channel);

// Operation content codes.
enum LogContent { LogContentAdded = 0, LogContentChanged = 2, LogContentOpened = 3, LogContentClosed = 4,
                  LogContentSingle = 5 };

// The log writer's thread: started once the console is up, stopped after the last entry of the
// session (the logoff) so that entry is stored too, and before the database is let go: a writer
// whose thread never started stores its entries then as well.
void startLogWriter();
void stopLogWriter();

// Purges by the retention setting and aims the purge timer at the coming midnight. Given a
// runner, the purge goes through it with the days kept: the start runs it beside its splash.
using LogPurgeRunner = std::function<void(int daysKept, const std::function<void()> &purge)>;
void autoDeleteLogs(const LogPurgeRunner &runPurge = {});
// Deletes the alarm, operation and system rows stamped at or before the cut-off.
void purgeLogsBefore(const QDateTime &cutoff);
