/*
 * Builds log entries, stamps them with the current user and time, and hands them to the log
 * writer; it also starts and stops that writer and purges old rows. The logging calls here end in
 * send(), which emits writeLog on the single ZKLog object, and a direct connection runs
 * ZKLogWriter::post on the calling thread. An entry belongs to its builder until send() and must
 * not be touched afterwards.
 */
#include "zklog.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "zklogclock.h"
#include "zklogstruct.h"
#include "zklogtables.h"
#include "zklogtimer.h"
#include "zkloguser.h"
#include "zklogwriter.h"

#include <QThread>

#include <atomic>

namespace {

std::atomic<ZKLog *> g_log{nullptr};
// Tells "not created yet" from "already destroyed", since g_log is null in both cases.
std::atomic<bool> g_logGone{false};

struct ProcessEndRelease {
    ~ProcessEndRelease()
    {
        // Set before the pointer is taken out, so that a later instance() call finds the flag and
        // doesn't create a second object during process exit.
        g_logGone = true;
        delete g_log.exchange(nullptr);
        ZKLogWriter::releaseUnstarted();
    }
} g_processEnd;


// Takes ownership of the record in every case: it is either passed on or deleted here.
void send(ZKLogStruct *record)
{
    ZKLog *log = ZKLog::instance();
    // Once the writer is gone (the process is ending) nobody would take the entry over.
    if (!log || !ZKLogWriter::instance()) {
        delete record;
        return;
    }
    emit log->writeLog(record);
}

// Runs while the entry is being built, on the caller's thread, so the time is that of the event
// and not of its storage.
template <typename Record>
void stamp(Record *record)
{
    record->userId = currentLogUser().id;
    record->HappenTime = logTimeText(logNow());
}

// The deepest ID that is set decides, tested from the channel upwards. A channel ID with both
// parents 0 still gives LogDepthChannel.
int depthOf(const LogObjectIds &ids)
{
    if (ids.channelId)
        return LogDepthChannel;
    if (ids.groupDeviceId)
        return LogDepthGroupDevice;
    if (ids.groupId)
        return LogDepthGroup;
    return LogDepthUser;
}

template <typename Record>
void setObjects(Record *record, const LogObjectIds &ids, const LogObjectNames &names)
{
    record->groupId = ids.groupId;
    record->groupDeviceId = ids.groupDeviceId;
    record->groupChannelId = ids.channelId;
    record->GroupDeviceName = names.groupDevice;
    record->GroupChannelName = names.channel;
}

} // namespace

ZKLog::ZKLog()
{
    qRegisterMetaType<ZKLogStruct *>();
    // The direct connection makes post() run inside the emit, so the entry has been handed over
    // when the logging call returns, without relying on an event loop.
    if (ZKLogWriter *writer = ZKLogWriter::instance())
        connect(this, &ZKLog::writeLog, writer, &ZKLogWriter::post, Qt::DirectConnection);
}

ZKLog *ZKLog::instance()
{
    if (ZKLog *log = g_log.load())
        return log;
    if (g_logGone)
        return nullptr;
    auto *created = new ZKLog;
    ZKLog *expected = nullptr;
    // Two threads may both get here on first use. Only one exchange succeeds; the loser deletes
    // its own object and returns the winner's, which the failed exchange has put in expected.
    if (!g_log.compare_exchange_strong(expected, created)) {
        delete created;
        return expected;
    }
    return created;
}

void logSystem(int type)
{
    auto *record = new ZKSystemLog(type);
    stamp(record);
    send(record);
}

void logLoopRecording(const QString &text)
{
    auto *record = new ZKSystemLog(kLogSystemLoopRecording);
    stamp(record);
    record->Comment = text;
    send(record);
}

// Returns the entry stamped but unsent, so callers can still fill in objects, a comment or a flag
// before send() gives it away.
static ZKOperationLog *newOperation(int type, int content, int depth)
{
    auto *record = new ZKOperationLog(type, content, depth);
    stamp(record);
    return record;
}

void logOperation(int type, int content, int depth)
{
    send(newOperation(type, content, depth));
}

void logOperationObject(int type, int content, const LogObjectIds &ids, const LogObjectNames &names)
{
    ZKOperationLog *record = newOperation(type, content, depthOf(ids));
    setObjects(record, ids, names);
    send(record);
}

void logAlarmObject(int type, const LogObjectIds &ids, const LogObjectNames &names)
{
    auto *record = new ZKAlarmLog(type, depthOf(ids));
    stamp(record);
    setObjects(record, ids, names);
    send(record);
}

void logLogin() { logSystem(1); }
void logLogoff() { logSystem(2); }
void logLock() { logSystem(3); }
void logUnlock() { logSystem(4); }
static void logDevice(int content, const QString &deviceName)
{
    ZKOperationLog *record = newOperation(1, content, LogDepthUser);
    record->Comment = deviceName;
    send(record);
}

void logDeviceAdded(const QString &deviceName) { logDevice(LogContentAdded, deviceName); }
void logDeviceChanged(const QString &deviceName) { logDevice(LogContentChanged, deviceName); }
void logUserAdded() { logOperation(16, LogContentAdded, LogDepthUser); }
void logUserChanged() { logOperation(16, LogContentChanged, LogDepthUser); }

void logLogSearch()
{
    ZKOperationLog *record = newOperation(14, LogContentSingle, LogDepthUser);
    // Must be set before send(), as the writer may already be handling the entry afterwards.
    record->flushNow = true;
    send(record);
}

void startLogWriter()
{
    // Creates the ZKLog object, and with it the connection to the writer, before the thread
    // starts.
    ZKLog::instance();
    // The batch function is set only while the writer still belongs to the calling thread, so it
    // is never exchanged under a writer living on another one. This has to precede startThread().
    if (ZKLogWriter *writer = ZKLogWriter::instance(); writer && writer->thread() == QThread::currentThread())
        writer->setWriteBatch(&newLogWriteBatch);
    ZKLogWriter::startThread();
}

void stopLogWriter()
{
    ZKLogWriter::close();
}

void autoDeleteLogs(const LogPurgeRunner &runPurge)
{
    const QDateTime now = logNow();
    const int days = logRetentionDays(AppConfig::instance()->logKeepingTime.value());
    const QDateTime cutoff = logPurgeCutoff(now, days);
    // Captures the cut-off by value, so a runner may call it on another thread or after this
    // function has returned.
    const auto purge = [cutoff] { purgeLogsBefore(cutoff); };
    if (runPurge)
        runPurge(days, purge);
    else
        purge();
    if (ZKLogTimer *timer = Model_ServiceLocator::logTimer())
        timer->armForNextMidnight();
}

// Each block destroys its table object before the next one is created.
void purgeLogsBefore(const QDateTime &cutoff)
{
    // Each table on its own: a failure in one leaves the others purged.
    {
        ZKAlarmLogTable table(false);
        table.deleteBefore(cutoff);
    }
    {
        ZKOperationLogTable table(false);
        table.deleteBefore(cutoff);
    }
    {
        ZKSystemLogTable table(false);
        table.deleteBefore(cutoff);
    }
}
