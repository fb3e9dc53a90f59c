#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QObject>

#include <functional>
#include <optional>

class ZKLocalRecordFileInfo;
class ZKLocalRecordFileInfosMng;
class ZKTreeModel;
struct ZKLocalRecordFileEntry;

// The disk rule of scheduled recording. Before each scheduling pass it measures the volume of the
// current save path; a path short of room is marked full and recording moves to the first usable
// path; when none is usable and the settings allow it, closed recordings are deleted, oldest
// first, from the volumes of the full paths only, until one of them is back above the limit
// (makeRoom); when no room can be made recording stops (directory full). A path is usable again
// only once it measures above the limit, so recording does not stop and start in turn. A volume
// that cannot be measured changes nothing, a file still being recorded is never deleted, and
// neither is one the console itself holds open (HeldRecordFiles): deleting it would give nothing
// back. What a deletion freed is what the volume measures after it.
class ZKLocalRecordFileMng : public QObject
{
    Q_OBJECT
public:
    // A save path is usable for recording with at least this many MB free.
    static constexpr quint64 kUsableMB = 3000;

    static ZKLocalRecordFileMng *getInstance();
    explicit ZKLocalRecordFileMng(QObject *parent = nullptr);

    // The index and the save-path list it works on; by default the service locator's index and
    // the existing tree model (nothing happens without them).
    void setSources(ZKLocalRecordFileInfosMng *index, ZKTreeModel *model);

    bool noUsablePath() const;
    // "localRecord/saveIsCover", then "autoCover", then the oldest file's age against
    // "localRecord/durationDays".
    bool isDeletionAllowed() const;
    // Free MB of the volume holding path; no value when it cannot be measured.
    std::optional<quint64> driveFreeMB(const QString &path) const;

    // On the recording thread before each pass, with the engine's directory-full flag: a clear
    // flag checks the current path; a set one waits for a path with room (resumeWhenRoom).
    void checkDisk(bool dirFull);
    // After the running-information rows were rebuilt.
    void resumeCheck();
    // Recording stopped for want of room: the paths marked full are measured again, the oldest
    // day is deleted when allowed, and once a path has room it becomes current and recording
    // may go on (DirFullSignal(true)).
    void resumeWhenRoom();
    void checkCurrentPath();
    // Deletes the indexed files of the oldest recorded day (not those being recorded nor those
    // the console holds open), with their pictures, whatever room that frees.
    void deleteOldestDay();
    // Deletes closed recordings with their pictures from the volumes of the save paths marked
    // full, oldest first, and only until one of those volumes got back the room it lacked, as
    // the volume measures it (a deletion that gave nothing back, its file still open elsewhere,
    // counts for nothing); without "autoCover" only recordings older than "durationDays". Files
    // below no full save path, and those the console holds open, are never touched. When that is
    // not enough and closing the files being written would be, they are cut (cutRecordFilesReq)
    // and the path records on: the next check deletes them, never this one. When only held
    // recordings are left, the operator is told (ZKTreeModel::setSavePathHeldOpen). The paths
    // with room again become usable; the operator and the log hear how many recordings of which
    // day left which save path. True when a path has room.
    bool makeRoom();
    // One recording and its pictures deleted and taken out of the index and the playback tree:
    // the bytes of disk its files took; none when it stays (it could not be deleted).
    std::optional<quint64> deleteRecording(const ZKLocalRecordFileEntry &entry);
    // The clock the rule reads (tests): the pace of the deletion notices, how long a save path
    // keeps recordings, the age of the oldest recordings.
    void setClock(std::function<QDateTime()> now);
    // Deletions within this many seconds of a notice are told together in the next one.
    static constexpr int kDeletionNoticeSecs = 60;
    // A save path whose loop keeps less than this of recordings is too small for what is recorded
    // to it: the operator hears it once per such time.
    static constexpr int kShortKeepSecs = 3600;
    // Makes the first usable path current (after deleting the oldest day when none is usable).
    void nextUsableSavePath();
    // The disk refused a record file on this path for want of room, whatever its measurement
    // says (a folder on a volume of its own): the save path holding it counts as full, and the
    // rule moves recording to the first usable path or deletes the oldest day; without a usable
    // path left recording stops (directory full).
    void savePathRefused(const QString &filePath);

signals:
    void switchLocalRecordFilepath();
    // false: no room, stop recording; true: recording may go on.
    void DirFullSignal(bool ok);
    // The closed recordings of a volume short of room do not make it: the files being written
    // there are to be closed now (recording goes on in new ones), so that the oldest of them may
    // make the room instead of recording stopping for it.
    void cutRecordFilesReq();
    void doWorkReq();

public slots:
    void dirFullNoRecordChanege(bool start);
    void saveFileInfs();

private:
    struct Deleted
    {
        QString savePath;
        QDate day;
        int count = 0;
    };
    // Paths marked full with room again are usable again.
    void remeasureFullPaths();
    // At the end of a check: the log hears once that a path is short of room and once that it
    // has room again (not each time Loop Recording made room within a check), and a path with
    // room again no longer says that held recordings keep it short.
    void settlePathStates();
    // Paths marked usable that measure below the limit are full: a path marked usable by a
    // deletion elsewhere has no room for that alone.
    void verifyUsablePaths();
    // The deletions not told yet are told once the last notice is old enough.
    void tellDeletions();
    // After a deletion from a save path, newestDeleted the newest recording it took: when some
    // channel recording there kept less than kShortKeepSecs of recordings back to it, the
    // operator and the log hear how long the path keeps recordings (the shortest any of those
    // channels keeps) and for how many channels, once until every one keeps enough again or an
    // hour passed without it falling short.
    void checkKeptSpan(const QString &savePath, const QString &prefix, const ZKLocalRecordFileEntry &newestDeleted,
                       const QList<ZKLocalRecordFileEntry> &entries, const QSet<qint64> &deletedIds);
    // The seconds of recording the path below prefix holds from the start of the deleted
    // recording up to now: the time some recording there covered, by its start and length (one
    // being written reaches now; one of unknown length reaches its channel's next). The time
    // between runs, or out of the schedules, is no time kept.
    // Counted for one channel: what that channel keeps.
    static qint64 recordedSpan(const ZKLocalRecordFileEntry &deleted, const QList<ZKLocalRecordFileEntry> &entries,
                               const QString &prefix, const QSet<qint64> &deletedIds, const QDateTime &now,
                               qint64 channelId);
    // The index holds a file the oldest-day deletion may take.
    bool hasClosedFile() const;
    ZKLocalRecordFileInfosMng *index() const;
    ZKTreeModel *model() const;

    ZKLocalRecordFileInfosMng *m_index = nullptr;
    ZKTreeModel *m_model = nullptr;
    bool m_sourcesSet = false;
    // The recordings the current check cut to make room: the next one may delete them. Under
    // m_deleteMutex.
    QSet<qint64> m_cutIds;
    // One deletion at a time: the engine's thread and the GUI thread may both make room.
    QRecursiveMutex m_deleteMutex;
    QMutex m_noticeMutex; // guards the two below
    QList<Deleted> m_untold;
    QDateTime m_lastNotice;
    QHash<QString, QDateTime> m_shortPaths; // told too small, when it last fell short
    QSet<QString> m_loggedShort;            // save paths the log was told are short of room
    std::function<QDateTime()> m_now;
};
