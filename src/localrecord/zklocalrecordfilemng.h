#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QStringList>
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
// first, from the volumes of the full paths only, no more than the room each lacks by the files'
// own sizes (makeRoom); when no room can be made recording stops (directory full). A volume that
// cannot be measured changes nothing, a file still being recorded is never deleted, and neither
// is one the console itself holds open (HeldRecordFiles) or one with another hard link: deleting
// it would give nothing back. A file system may give the room back late (at its next commit) and
// a share may say so later still: after a pass nothing more is deleted on that volume for
// kRoomWaitSecs, and then what came back is judged for the pass as a whole. Where it did not come
// back (a snapshot, another program keeps the files), Loop Recording stops deleting there and
// says so, until the volume's free room rises by itself or the operator changes the save paths.
// Nothing here sleeps.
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
    // full, oldest first, until what the files took covers the room each volume lacks; without
    // "autoCover" only recordings older than "durationDays". Files below no full save path, those
    // the console holds open and those with another hard link are never touched. On a volume
    // where a pass deleted, nothing more goes until kRoomWaitSecs passed and the room of that
    // pass came back (allowing for what the channels wrote meanwhile); recording goes on there
    // meanwhile. Where it did not come back, the path counts as full and Loop Recording stops
    // deleting there (ZKTreeModel::LoopNoRoomBack). When the closed recordings are not enough and
    // closing the files being written would be, they are cut (cutRecordFilesReq), never one not a
    // minute old, and the path records on: a later check deletes them. A path that cannot keep a
    // minute of what is recorded to it is full (ZKTreeModel::LoopTooSmall). When only held
    // recordings are left, the operator is told (ZKTreeModel::setSavePathHeldOpen). The operator
    // and the System Log hear how many recordings of which day left which save path. True when a
    // path has room.
    bool makeRoom();
    // One recording and its pictures deleted and taken out of the index and the playback tree:
    // the bytes of disk its files took; none when it stays (it could not be deleted).
    std::optional<quint64> deleteRecording(const ZKLocalRecordFileEntry &entry);
    // The clock the rule reads (tests): the pace of the deletion notices, how long a save path
    // keeps recordings, the age of the oldest recordings.
    void setClock(std::function<QDateTime()> now);
    // Deletions within this many seconds of a notice are told together in the next one.
    static constexpr int kDeletionNoticeSecs = 60;
    // After a pass deleted on a volume, nothing more is deleted there for this long: the room
    // shows only then on some file systems and shares.
    static constexpr int kRoomWaitSecs = 60;
    // A file being written is never cut before it is this old.
    static constexpr int kMinKeepSecs = 60;
    // Loop Recording deletes again where it stopped once the free room rose by itself by about
    // what the pass wanted back, at most this much.
    static constexpr quint64 kRoomRiseBytes = quint64(64) << 20;
    // A save path whose loop keeps less than this of recordings is too small for what is recorded
    // to it: a standing notice says so until it kept enough for this long.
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
    // Loop Recording stops deleting on the volume (root) of the save paths (ZKTreeModel::LoopState)
    // until its free room rises above freeBytes by margin: told once.
    void enterLoopState(const QString &root, const QString &measuredPath, int state, quint64 freeBytes, quint64 margin,
                        const QStringList &savePaths);
    // The volumes where Loop Recording stopped deleting whose free room rose by itself, or whose
    // paths the operator changed, are deleted on again: told once.
    void settleLoopStates();
    // A pass deleted on the volume of path lately and its room may not show yet.
    bool awaitingRoom(const QString &path) const;
    // The standing notice that the path keeps too little ends.
    void endKeepNotice(const QString &savePath);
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
    mutable QRecursiveMutex m_deleteMutex;
    // What the rule remembers of a volume short of room, by its root. Under m_deleteMutex.
    struct VolumeWatch
    {
        // The last pass that deleted there, while its room is not judged yet.
        QDateTime deletedAt;
        quint64 freeBefore = 0; // the volume's free bytes before it
        quint64 expected = 0;   // what the files it deleted took
        QHash<qint64, quint64> sizes; // the console's files left there then, by index ID
        bool recordOn = false;  // what it deleted, or cutting, makes the room: recording goes on there
        // Loop Recording stopped deleting there (ZKTreeModel::LoopState), on these save paths.
        int state = 0;
        QString measuredPath;
        quint64 stateFree = 0;
        quint64 margin = 0;
        QStringList savePaths;
        bool cutting = false; // the files being written there are being cut to make room
    };
    QHash<QString, VolumeWatch> m_watch;
    QMutex m_noticeMutex; // guards the two below
    QList<Deleted> m_untold;
    QDateTime m_lastNotice;
    QHash<QString, QDateTime> m_shortPaths; // told keeping too little, when it last fell short
    QSet<QString> m_loggedShort;            // save paths the log was told are short of room
    std::function<QDateTime()> m_now;
};
