#pragma once

#include <QBitArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

class GatheredNotices;
class QMutex;
class ZKDevice;
class ZKGroupChannel;
class ZKLocalRecordFileInfo;
class ZKLocalRecordFileInfosMng;
class ZKLocalRecordStrategy;
class ZKRecordScheModelManager;
struct LocalRecordRequest;
struct PlayContext;
struct PreviewRequest;

// One status report of the engine for one channel; the receiver owns it.
struct LocalRecordResults
{
    // The engine has not looked at the channel's schedule yet: a row keeps the state it shows.
    static constexpr int kStateUnknown = -3;
    int scheduleState = -1; // 0 inside the schedule now, -1 outside, -2 no strategy
    int status = 2;
};

// The device-access calls recording makes; the console's go to the device SDKs, tests put a
// fake device behind them.
class ZKRecordDeviceAccess
{
public:
    virtual ~ZKRecordDeviceAccess() = default;
    virtual bool hasSession(ZKDevice *device);
    virtual PlayContext *startPreview(ZKDevice *device, const PreviewRequest &request);
    virtual void stopPreview(ZKDevice *device, PlayContext *context);
    // Microseconds of the stream's last frame; 0 before the first.
    virtual qint64 playedTime(ZKDevice *device, PlayContext *context);
    virtual int startFile(ZKDevice *device, PlayContext *context, const LocalRecordRequest &request);
    // Fills the file's first and last stream time (0 when nothing was written).
    virtual int stopFile(ZKDevice *device, PlayContext *context, quint64 *start, quint64 *end);
};

// The local recording engine. It lives on a worker thread of its own; every 400 ms it lets the
// disk rule check the save path, then, holding the registry's schedule mutex, walks the listed
// strategies: a channel inside its strategy's half-hour mask with IsStart set gets a stream
// without a window and a record file on it; files are cut after the strategy's switch time, at
// midnight and when the stream crosses midnight; a channel out of its schedule is stopped.
// Stop operations run on the caller's thread.
//
// Locks, outermost first: the registry's schedule mutex, the channel mutex, the state lock.
// - The pass holds the schedule mutex throughout and the channel mutex around each strategy's
//   channel list; it reads the lists, the channels' bindings and IsChecked/IsStart flags only so.
//   Those change on the GUI thread only, under the schedule mutex or the channel mutex.
// - The state lock guards previews, file attempts, the strategies' stream type and switch time;
//   no other lock is ever taken under it but the report lock, a leaf around the schedule states
//   the reports carry, and the file-start lock, a leaf the exit's waitForFileStarts takes.
// Most stop operations take the state lock only (callers may hold the other two);
// stopDeviceRecords and stopVirtualChannelRecords change strategy lists and take the channel
// mutex themselves: call them without it (the schedule mutex may be held).
class ZKLocalRecordOperator : public QObject
{
    Q_OBJECT
public:
    enum Status {
        StatusRecording = 0,
        StatusStopped = 2,
        StatusOffline = 3,
        StatusNoStream = 4,
        StatusNoSavePath = 5,
        StatusNoFile = 6,
    };
    static constexpr int kSchedulingIntervalMs = 400;
    static constexpr int kCrossDayEvent = 1012;
    // Posted by the device-access layer when a stream's record file cannot be written.
    static constexpr int kRecordErrorEvent = 1021;
    // The toast that tells the operator a channel's recording failed: channel, reason.
    static constexpr int kTextRecordFailed = 8310;
    // The toast for several channels failing for one cause in one folder: count, reason.
    static constexpr int kTextRecordsFailed = 8475;
    // The notice that tells the operator no save path has room: the paths. No free space: the
    // notice stands for minutes while the volumes change.
    static constexpr int kTextNoRoom = 8460;
    // The same when no save path is checked: the operator switched them off, no disk is full.
    static constexpr int kTextNoPathChecked = 8935;
    // The sentence a failure notice ends with when the file keeps what plays.
    static constexpr int kTextRecordingKept = 8490;
    // Failures of one folder and cause are told in one notice once none came for this long...
    static constexpr int kNoticeGatherMs = 1000;
    // ...or once they have been gathered for this long.
    static constexpr int kNoticeGatherMaxMs = 10000;
    // How long failures are gathered into one notice (tests).
    void setNoticeGathering(int quietMs, int longestMs);
    // The notice of a channel whose recording failed: group/device/channel and the reason, the
    // record file's path in the reason as notices show paths.
    static QString failureNotice(const ZKGroupChannel *channel, const QString &reason, const QString &path);
    // The file of a channel failed (reason, system error number): nothing more is written to it.
    // What of it plays keeps its row with that span; a file of which nothing plays is deleted
    // with its picture and leaves the index (its row stays while the disk refuses the deletion).
    // The row shows status 6, the operator and the log hear why and where, and a disk without
    // room gets the disk rule. The channel keeps its stream and begins its next file at its next
    // cut. Posted as a record-error event by the device-access layer; tests call it directly.
    void recordFileFailed(PlayContext *context, const QString &reason, int systemError);

    // Why nothing records for want of a save path, as the save paths are now: none checked, or
    // the checked ones without room (hddFull set); empty when every checked path is missing
    // (each told on its own).
    static QString noRoomNotice(bool *hddFull = nullptr);

    // The engine in charge, created on first use.
    static ZKLocalRecordOperator *getInstance();
    // The engine in charge, or null before any exists.
    static ZKLocalRecordOperator *current();
    // Cancels through the engine in charge; without one nothing records, so only the flags clear.
    static void cancelRecording(ZKGroupChannel *channel);

    // An engine of its own over a registry (tests and benchmarks); it installs its hooks.
    ZKLocalRecordOperator(ZKRecordScheModelManager *registry, ZKRecordDeviceAccess *access,
                          ZKLocalRecordFileInfosMng *index, QObject *parent = nullptr);
    ~ZKLocalRecordOperator() override;

    QMutex *mutex() { return m_channelMutex; }
    ZKRecordScheModelManager *registry() const { return m_registry; }
    // The wall clock the schedule is read from (tests simulate a week).
    // The last date of the midnight cut starts from the new clock's now.
    void setClock(std::function<QDateTime()> now)
    {
        m_now = std::move(now);
        m_lastDate = m_now();
    }

    // --- the pass --------------------------------------------------------------------------
    // One timer tick: the disk rule, then the pass.
    void tick();
    // One tick without the disk check: holding the schedule mutex, the pass over every strategy.
    void recordOperMng();
    // -2 no strategy, 0 the strategy's mask covers the half hour of `now`, -1 otherwise.
    int strategyScheduleState(const ZKLocalRecordStrategy *strategy, const QDateTime &now) const;

    // --- operations for the rest of the console (caller's thread) ------------------------------
    void startChannelRecord(ZKGroupChannel *channel);
    // Stops stream and file; the channel keeps its IsChecked and IsStart flags.
    void stopChannelRecord(ZKGroupChannel *channel);
    // Stops it, clears both flags and takes the channel's row out of the running information.
    void cancelChannelRecord(ZKGroupChannel *channel);
    void stopStrategyChannels(ZKLocalRecordStrategy *strategy);
    // The channels left their deleted strategy: their rows leave the running information.
    void forgetUnboundChannels(const QList<ZKGroupChannel *> &channels);
    void changeStreamType(ZKLocalRecordStrategy *strategy, quint16 type);
    // The next cut of the strategy's files follows the new length.
    void changeSwitchFileTime(ZKLocalRecordStrategy *strategy, quint16 minutes);
    // A device or virtual channel going away: files closed, rows removed, channels unbound.
    // Takes the channel mutex: never call them holding it.
    void stopDeviceRecords(ZKDevice *device);
    void stopVirtualChannelRecords(qint64 virtualChannelId);
    // The device's session ended: files and streams closed, bindings kept (recording resumes).
    void stopSessionRecords(ZKDevice *device);
    void stopDeviceRecordsOffline(ZKDevice *device);
    void reportDeviceRecordsStopped(ZKDevice *device);
    void reportRecordStatus(ZKGroupChannel *channel, int status);
    // The main window's close: weekday entries written, every file closed. From the moment it is
    // called (a pass may be running) no pass starts a file until doWork runs again: a recording
    // begun while the console closes would hold nothing but its header.
    void stopAllRecords();
    // The exit is agreed: from now on no channel, even one whose stream is still starting, begins
    // to open a file, while the console's other shut-down steps run before stopAllRecords. Only
    // a mark: it takes no lock and waits for nothing, so that it runs inside the operator's Yes
    // while the question still shows. Safe from any thread; doWork ends it.
    void refuseNewRecords();
    // Returns once no file is being opened: with the mark set, a file the player was opening
    // when the exit was agreed is there now (stopAllRecords closes it with its row), and no
    // other opens. May wait for the player and the disk.
    void waitForFileStarts();
    bool closing() const { return m_closing; }
    // For tests: an exit waits in waitForFileStarts for a file being opened.
    bool exitWaitsForFileStart() const { return m_exitsWaiting > 0; }

    // No save path has room: nothing records, the rows of started channels inside their schedule
    // say so, and the disk rule measures the paths again until one has room.
    bool dirFull() const { return m_dirFull; }
    int timerId() const { return m_timerId; }
    // For tests: whether the engine holds a stream or a running file for the channel.
    bool hasPreview(ZKGroupChannel *channel);
    bool hasFileAttempt(ZKGroupChannel *channel);
    int previewCount();
    PlayContext *previewContext(ZKGroupChannel *channel);

signals:
    void localRecordStatusChanegeReq(ZKGroupChannel *channel, LocalRecordResults *results);
    void addLocalRecordSavepath();
    void addRecordFileReq(ZKLocalRecordFileInfo *info);
    // The channel's row leaves the running information.
    void removeChannelReq(ZKGroupChannel *channel);
    // A stop was asked for the channel (whether or not it was recording).
    void channelRecordStopped(ZKGroupChannel *channel);

public slots:
    void doWork();
    void quitWork();
    void StopRecordForMOdifyDev();
    void switchLocalRecordFilepathRes();
    void changeVideoPathToStopAll();
    void DirFullShowMsg(bool start);
    // The disk rule needs the room the files being written take: each is closed as at its
    // cut, and the next pass begins the next one.
    void cutRunningFiles();
    void startWork();
    void stopWork();
    void scanDisk();

protected:
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    struct DayMask
    {
        int weekDay = 0;
        QBitArray normal;
    };
    // The attempt of a channel whose file failed: it waits for its next cut.
    static constexpr int kFileFailed = 1;
    void rebuildStrategyTimes();
    void runPass(const QDateTime &now);
    void stopRecordLocked(ZKGroupChannel *channel, bool clearFlags);
    void startRecordFileLocked(ZKGroupChannel *channel);
    void closeFileLocked(ZKGroupChannel *channel);
    // Closes the running file of the stream; one that failed or holds nothing leaves the index.
    void finishFileLocked(ZKGroupChannel *channel, PlayContext *context);
    // Deletes the channel's open file and its picture and takes it out of the index and the
    // playback tree. Answers the file's path ("" when the channel had no open entry). A file the
    // disk will not delete keeps its row, without times, for the next start.
    QString dropOpenFileLocked(ZKGroupChannel *channel);
    // The channel's failed file closes with the span that plays (start and end from the device,
    // else read from the file); false, and nothing changed, when nothing of it plays.
    bool keepFailedFileLocked(ZKGroupChannel *channel, quint64 start, quint64 end, QString *path);
    // Tells the operator and the log that the channel's file failed, once until a file of the
    // channel starts well again.
    // path: the record file, shortened in the notice.
    void announceFailureLocked(ZKGroupChannel *channel, const QString &reason, int systemError, const QString &path);
    // The channel's failure is over (a good file, a stop): a new one is told again.
    void forgetFailureLocked(ZKGroupChannel *channel);
    void dropChannelLocked(ZKGroupChannel *channel);
    void dropMatchingChannels(const std::function<bool(const ZKGroupChannel *)> &matches);
    void checkFileSwitch(ZKGroupChannel *channel, const QDateTime &now);
    bool isDateChanged(const QDateTime &now);
    // Stops every stream; status 5 when reportFull.
    void stopEverything(bool reportFull);
    // Every report carries the state of the channel's own strategy.
    void report(ZKGroupChannel *channel, int status);
    // The schedule state of the channel's strategy at the last pass (unknown before any, -2
    // unbound).
    int scheduleStateOf(const ZKGroupChannel *channel);
    // A channel the pass does not record is reported when its row would show another state or
    // status than the last report; a row the engine never reported on and that was not started
    // still waits for Start Record.
    void reportIfChanged(ZKGroupChannel *channel, int status, int state);
    // Recording stopped for want of room: the flag set, the operator and the logs told once.
    void enterNoRoom();
    void announceNoRoom();
    // The notice that no path has room follows its cause while recording waits for room: it
    // changes with the checked paths and ends once a path has room or a file starts.
    // hddFull: the paths are checked but without room.
    void showNoRoom(const QString &text, bool hddFull = false);
    void followNoRoom();
    // A notice that recording stopped, kept in view until a file starts again.
    void showStopped(const QString &text);
    bool noUsableSavePath() const;
    void installHooks();
    ZKLocalRecordFileInfosMng *index() const;

    ZKRecordScheModelManager *m_registry = nullptr;
    ZKRecordDeviceAccess *m_access = nullptr;
    ZKLocalRecordFileInfosMng *m_index = nullptr;
    std::function<QDateTime()> m_now;
    QMutex m_ownChannelMutex;
    QMutex *m_channelMutex = &m_ownChannelMutex;
    QMutex m_stateMutex;
    // Held across the closing mark's last check and the opening of the file, and by
    // waitForFileStarts: once the mark is set and it returned, no start still opens a file. A
    // leaf, taken under the state lock.
    QMutex m_fileStartMutex;
    std::atomic<int> m_exitsWaiting{0};
    QMap<ZKGroupChannel *, PlayContext *> m_previews;
    QHash<ZKGroupChannel *, int> m_attempts;  // 0 a running file, kFileFailed one that failed
    QSet<ZKGroupChannel *> m_failing;          // told of a failure, no good file since
    // The failures on screen by folder and cause: one notice per cause.
    std::unique_ptr<GatheredNotices> m_notices;
    QHash<qint64, QList<DayMask>> m_strategyTimes; // engine thread, under the schedule mutex
    // Reports come from the engine thread and from callers' threads; a leaf lock.
    QMutex m_reportMutex;
    QHash<qint64, int> m_strategyStates; // by strategy ID, at the last pass
    struct Reported
    {
        int state;
        int status;
    };
    QHash<qint64, Reported> m_reported; // by channel ID, the last report
    std::atomic<bool> m_dirFull{false};
    std::atomic<bool> m_closing{false};
    // Told that no path has room; cleared when a file starts well again or a path has room.
    std::atomic<bool> m_noRoomAnnounced{false};
    // Notices that recording stopped stay in view until a file starts again: shown since then.
    std::atomic<bool> m_stoppedShown{false};
    // The notice standing that no path has room ("" none); a leaf lock, as a file may start on
    // a caller's thread.
    QMutex m_noRoomMutex;
    QString m_noRoomShown;
    bool m_noRoomFull = false; // the notice's cause is a full disk
    QDateTime m_lastDate;
    // Set and cleared on the worker's thread; read from others to see whether it runs.
    std::atomic<int> m_timerId{0};
    bool m_connected = false;
    ZKLocalRecordOperator *m_previous = nullptr;
    std::unique_ptr<class RecordEngineHooks> m_hooks;
    std::unique_ptr<ZKRecordDeviceAccess> m_ownAccess;
};

Q_DECLARE_METATYPE(LocalRecordResults *)
