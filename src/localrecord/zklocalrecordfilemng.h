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

#include "platform/diskvolumes.h"
#include "platform/filefacts.h"

#include <functional>
#include <optional>

class ZKLocalRecordFileInfo;
class ZKLocalRecordFileInfosMng;
class ZKTreeModel;
struct ZKLocalRecordFileEntry;

// The disk rule of scheduled recording. Before each scheduling pass it measures the volume of the
// current save path; a path short of room is marked full and recording moves to the first usable
// path; when none is usable and the settings allow it, closed recordings are deleted, oldest
// first, from the volumes of the full paths only, no more than the room each lacks (makeRoom);
// when no room can be made recording stops (directory full). A volume that cannot be measured
// changes nothing, and a file still being recorded is never deleted.
//
// A recording is deleted only when the system tells that deleting it gives its room back now:
// no other name, no extent shared with a snapshot or a copy, no process holding it open. Where
// the oldest recordings free nothing for a lasting reason, Loop Recording stops deleting on that
// volume rather than reaching past them to newer ones; a pass whose deletions could not cover
// the lack deletes nothing. Where the facts cannot be read (a share, FUSE) the volume's writes
// are settled before its free space is read, and after a pass nothing more is deleted there for
// kRoomWaitSecs while its room is awaited; where it did not come back, Loop Recording stops
// deleting there. A stop is kept per volume, told once, kept across a restart by the save paths'
// identities, and ends when its cause does or the operator changes one of its paths.
// Nothing here sleeps; it runs on the recording engine's thread.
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
    // Recording stopped for want of room: the paths marked full are measured again, the oldest
    // day is deleted when allowed, and once a path has room it becomes current and recording
    // may go on (DirFullSignal(true)).
    void resumeWhenRoom();
    void checkCurrentPath();
    // Deletes the indexed files of the oldest recorded day (not those being recorded nor those
    // the console holds open), with their pictures, whatever room that frees.
    void deleteOldestDay();
    // Deletes closed recordings with their pictures from the volumes of the save paths marked
    // full, oldest first, until what the files take covers the room each volume lacks; without
    // "autoCover" only recordings older than "durationDays". Files below no full save path, those
    // the console or another process holds open and those with another hard link are passed
    // over; one whose extents are shared stops the pass on its volume (LoopShared). When all that
    // may go there, with the files being written cut, would not cover the lack, nothing goes
    // (LoopTooSmall, or the held recordings told). Files being written are cut
    // (cutRecordFilesReq) only when that covers it, never one not a minute old. On a volume where
    // a pass deleted, nothing more goes until kRoomWaitSecs passed and its room came back
    // (LoopNoRoomBack where it did not). The operator and the System Log hear how many
    // recordings of which day left which save path. True when a path has room.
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
    // While it is awaited, the settled free room is read at most this often.
    static constexpr int kRoomReadingSecs = 10;
    // Where Loop Recording stopped deleting, its cause is read again this often.
    static constexpr int kCauseReadingSecs = 60;
    // A file being written is never cut before it is this old.
    static constexpr int kMinKeepSecs = 60;
    // Loop Recording deletes again where it stopped once the settled free room rose by itself by
    // about what the pass wanted back, at most this much.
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

    // Why Loop Recording stopped deleting on a volume: deleting gave no room back; all it may
    // delete there would not cover the lack (other files take the room); its oldest recordings
    // share their extents (a snapshot, a copy).
    enum LoopState { LoopDeleting = 0, LoopNoRoomBack = 1, LoopTooSmall = 2, LoopShared = 3 };
    static constexpr int kTextNoRoomBack = 8962;
    static constexpr int kTextTooSmall = 8970;
    static constexpr int kTextShared = 8971;
    static constexpr int kTextDeletesAgain = 8965;
    // The state of the volume holding a save path (any thread).
    int loopStateOf(const QString &savePath) const;
    // What the system tells of a file, and settling a volume's writes (tests script them).
    void setFactsSource(std::function<Platform::FileFacts(const QString &path)> facts);
    void setSettle(std::function<void(const QString &path)> settle);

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
    // What the rule remembers of a volume short of room, by its root. Under m_stateMutex.
    struct VolumeWatch
    {
        // The last pass that deleted there, while its room is awaited.
        QDateTime deletedAt;
        quint64 freeBefore = 0; // the volume's settled free bytes before it
        quint64 expected = 0;   // what the files it deleted took
        // The blocks of the console's files there that were being written or lately closed
        // then (recordings and pictures), by index ID: what they grow by is its own writing.
        QHash<qint64, quint64> sizes;
        qint64 maxId = 0;       // the newest index ID then: newer ones were begun meanwhile
        quint64 bestBack = 0;   // the most of the pass's room a settled reading showed
        QDateTime lastReading;
        bool recordOn = false;  // what it deleted, or cutting, makes the room: recording goes on there
        bool cutting = false;   // the files being written there are being cut to make room
        // Loop Recording stopped deleting there (LoopState), for these save paths.
        int state = LoopDeleting;
        QString measuredPath;   // one of its save paths
        quint64 stateFree = 0;  // settled free bytes when it stopped
        quint64 margin = 0;     // a rise by this much ends it
        QString sharedFile;     // LoopShared: the oldest recording found sharing its extents
        QDateTime causeRead;    // when the cause was last read
        QStringList savePaths;  // on the volume
        QHash<QString, int> changes; // each path's operator changes when it stopped
        QString told;           // the standing notice's text
    };
    // Loop Recording stops deleting on the volume: told once, kept across a restart.
    void enterLoopState(const QString &root, VolumeWatch stop);
    // The stopped volumes whose cause ended (room risen by itself, the facts changed, the
    // operator changed a path) are deleted on again, told once; stops kept from the last run are
    // taken up at the first check; the room of awaited passes is read.
    void settleLoopStates();
    // A pass deleted on the volume of path lately and its room may not show yet.
    bool awaitingRoom(const QString &path) const;
    // The standing notice of a stopped volume, with its figures as they are now.
    QString stopText(const VolumeWatch &watch, const std::optional<Platform::DiskSpace> &space) const;
    void storeStop(const VolumeWatch &watch, bool stopped);
    void takeUpStoredStops();
    // The settled free room of a volume (its writes flushed first); none when not measured.
    std::optional<Platform::DiskSpace> settledSpace(const QString &path) const;
    // What the console's files there grew by since the pass (the baseline sizes), with files
    // begun meanwhile whole.
    quint64 writtenSince(const VolumeWatch &watch, const QString &root) const;
    // Blocks of a recording's pictures.
    static quint64 pictureBytes(const QString &recording);
    Platform::FileFacts factsOf(const QString &path, const std::optional<Platform::OpenFiles> &openers) const;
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
    // m_stateMutex.
    QSet<qint64> m_cutIds;
    // The rule runs on the engine's thread alone; this guards what other threads ask of it
    // (loopStateOf) and the tests' look.
    mutable QRecursiveMutex m_stateMutex;
    QHash<QString, VolumeWatch> m_watch;
    bool m_storedTaken = false;
    std::function<Platform::FileFacts(const QString &)> m_facts;
    std::function<void(const QString &)> m_settle;
    QMutex m_noticeMutex; // guards the ones below
    QList<Deleted> m_untold;
    QDateTime m_lastNotice;
    QHash<QString, QDateTime> m_shortPaths; // told keeping too little, when it last fell short
    QHash<QString, QString> m_keepTold;     // and how long it was told to keep
    QSet<QString> m_loggedShort;            // save paths the log was told are short of room
    std::function<QDateTime()> m_now;
};
