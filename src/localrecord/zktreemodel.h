#pragma once

#include "db/zkgroupsmodel.h"
#include "platform/diskvolumes.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>

#include <atomic>
#include <functional>

class ZKDevice;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKLocalRecordFileInfo;
struct ZKLocalRecordFileEntry;
class QTableWidgetItem;
class QSettings;

// A record file as the tree keeps it. The recording thread may delete an index entry at any
// time, so the tree holds copies taken when the file reached it, never the entry itself.
struct LocalRecordFile {
    qint64 ID = 0;
    qint64 GroupDevId = 0;
    qint64 ChannelId = 0;
    QString filePath;
    QDateTime StartTime;
    QDateTime EndTime;
    bool timesKnown = false; // both times read (from the index or from the file)

    static LocalRecordFile of(const ZKLocalRecordFileInfo &info);
    static LocalRecordFile of(const ZKLocalRecordFileEntry &entry);
};

// One recorded file of a day, as the playback windows list it.
struct RecordFileItem {
    QString path;
    QDateTime start; // wall clock (device times)
    QDateTime end;
    // Real instants, seconds since 1970 (WallClock::placeRecording); 0 when not placed: the
    // wall times then count as of the first pass of an hour the clock repeated.
    qint64 startAt = 0;
    qint64 endAt = 0;
};

// The files of one selected channel for the chosen day.
struct ChannelFileList {
    int channelId = 0;                      // low 32 bits of the channel the list was loaded for
    QList<RecordFileItem *> *files = nullptr; // sorted by start; null while nothing is loaded
};

// One record of the list handed to file-list playback.
struct PlayListRecord {
    char path[260];
    char reserved[20];
    qint64 start; // microseconds since 1970
    qint64 end;
};
static_assert(sizeof(PlayListRecord) == 296, "a play-list record is 296 bytes");

// One folder that scheduled recordings may go to.
struct SavePathInfo {
    QString path;          // "/" separators; made by the volume scan with a trailing "/"
    int flag = 0;          // ZKTreeModel::SavePathFlag
    quint64 totalMB = 0;   // size of its volume
    quint64 usableMB = 0;  // free MB above the reserve, 0 when the reserve is not met
    QString identity;      // what its folder carries (SavePathIdentity); empty for one stored
                           // before paths knew their disk, until it is found with its recordings
    QString volume;        // the file system identity of its disk when noted; empty when unknown
    // Not stored: since when this run finds it there (null while it is missing), whether it was
    // missing first in this run (its disk came back, or another place was taken), and where its
    // disk is mounted now when it is found at another place.
    QDateTime presentSince;
    bool takenInThisRun = false;
    QString movedTo;
    int missingCause = 0; // ZKTreeModel::MissingCause while missing
    // Not stored: short of room, and only recordings the console holds open are left for Loop
    // Recording to delete there (the operator is told while it lasts).
    bool heldOpen = false;
    // Not stored: how often the operator changed it in this run (its folder, switched on or
    // off, made again): what the disk rule learned of it before holds no more.
    int operatorChanges = 0;
};

// The local playback model: the tree of recorded files by channel, and the list of save paths
// for scheduled recording with its current entry. The list is used by the recording thread (the
// disk rule, naming) and the GUI thread (the settings page), so it is only reached through the
// locked operations here. The list is the operator's: the first start proposes a
// "localRecordFile/" folder on every writable fixed disk but the system one (or, with none, one
// in the client's data folder) and stores it; every later start reads the stored folders back by
// path, whatever volumes come and go. A save path is there only when its folder carries the
// identity noted when it was added: one that is missing (its disk not mounted, an empty mount
// point, another disk mounted there) is not made again, not written to, and unusable until the
// folder is back.
class ZKTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // SavePathMissing is never stored: the folder is not there now, or does not carry the path's
    // identity (stored as usable).
    enum SavePathFlag { SavePathFull = 0, SavePathUsable = 1, SavePathUnchecked = 2, SavePathMissing = 3 };
    // UI text telling that a save path's folder is missing.
    static constexpr int kTextFolderMissing = 8470;
    // Why a save path is missing: its folder with its identity is not there; its folder is there
    // but, stored before paths knew their disk, holds none of its indexed recordings (an empty
    // mount point, a day folder an older version left); another disk carrying a copy of its
    // identity is mounted there.
    enum MissingCause { NotMissing = 0, MissingAway = 1, MissingUnproven = 2, MissingCopy = 3 };
    static constexpr int kTextFolderUnproven = 8820;
    static constexpr int kTextFolderCopy = 8821;
    static constexpr int kTextFolderMoved = 8822;
    static constexpr int kTextOldestHeld = 8961;
    // Why addSavePath refused a folder.
    enum AddRefusal { AddAccepted = 0, AddNotAbsolute, AddListed, AddUnmeasured, AddNoRoom, AddNotMade };
    // A volume has room for recordings when more than this many MB are free.
    static constexpr quint64 kReserveMB = 3000;

    // The process-wide model, created on first use (on the GUI thread by the service locator).
    static ZKTreeModel *getInstance();
    // The model when it exists; never creates it (worker threads ask this).
    static ZKTreeModel *instance();
    ~ZKTreeModel() override;

    // Where the first start finds the PC's fixed disks; replaceable in tests. An empty function
    // goes back to the platform's (or, when set, the mount points listed in ORVADEX_FIXED_DISKS,
    // separated by ":", none when it is empty).
    using VolumeSource = std::function<QList<Platform::DiskVolume>()>;
    static void setVolumeSource(VolumeSource source);

    // --- save paths ------------------------------------------------------------------------
    // Builds the list on first use (stored, else proposed and stored), else brings sizes and
    // flags up to date.
    void refreshSavePaths();
    // Reads the stored "LocalRecordSaveMng" back as the list, by path; false (the list as it
    // was) when nothing is stored.
    bool loadSavePaths();
    void saveSavePaths();
    // False when index names no entry, the path's volume cannot be measured or has no room
    // beyond the reserve. With apply the entry takes the path (and a current entry stops being
    // current). The sizes are written either way when measured.
    bool changeSavePath(int index, const QString &path, quint64 *totalMB, quint64 *freeMB, bool apply);
    // The operator's new save path, appended (its folder made and given its identity) and
    // usable; its index, or -1 when it is not absolute, cannot be measured, made or marked, or
    // its volume has no room beyond the reserve, or it is listed already and there. A listed
    // path that is missing is the operator's to make again: it keeps its index. The sizes are
    // written when measured.
    // A disk whose room is taken by this console's own indexed recordings is accepted: the disk
    // rule frees them as usual. *refusal says why a folder was refused.
    int addSavePath(const QString &path, quint64 *totalMB, quint64 *freeMB, AddRefusal *refusal = nullptr);
    // The disk of a missing save path was found mounted at another place (movedTo): the entry
    // takes that place, and the index rows of its recordings follow it (their paths rewritten
    // in the index and the playback tree). The number of rows moved; -1 when the entry was not
    // found elsewhere or its disk is no longer there.
    int takeMovedSavePath(int index);
    // May the disk rule take the row of a recording whose file it cannot find? Not while the
    // save path holding it is missing, nor when that path was taken in this run after the file
    // was entered (the file may be on the disk that was there before).
    bool mayDropRowOfMissingFile(const QString &filePath, const QDateTime &saveTime) const;
    // The stored save paths that are there now, read from the settings alone (the start-up
    // repair runs before the model exists).
    static QStringList storedSavePathsPresent();
    // Qt::Checked or anything else (unchecked).
    void setSavePathChecked(int index, int checkState);
    // The current index; when none is set the first usable entry becomes current; -1 when none.
    int currentSavePathIndex();
    QString currentSavePath();
    bool noUsableSavePath() const;
    // Some save path is marked short of room (deleting recordings may help).
    bool hasFullSavePath() const;
    // Before each recording pass: a save path whose folder went is marked missing (the operator
    // told once, recording leaves it when it was current), one whose folder is back is measured
    // and used again.
    void checkSavePathFolders();
    // After a record file was deleted: its save path may be used again and its emptied day
    // folder goes.
    void releaseSavePathAfterDelete(const QString &filePath);
    // Removes the empty day folders ("yyyyMMdd") of every save path that is there.
    void removeEmptyDayFolders();
    // The listed save path (by folder) is there now: its folder carries its identity. False for
    // a folder that is not listed.
    bool isSavePathPresent(const QString &folder) const;
    // The stored save paths that are not there now, read from the settings alone (the start-up
    // repair runs before the model exists): rows of recordings below them stay in the index.
    static QStringList storedSavePathsAway();

    QList<SavePathInfo> savePaths() const;
    void setSavePathFlag(int index, int flag);
    // Loop Recording cannot free the room a save path lacks while the console holds its oldest
    // recordings open: told once in a standing notice, which goes when held is cleared or the
    // path is no longer short of room.
    void setSavePathHeldOpen(int index, bool held);
    // What the disk rule keeps of a save path across a restart, by its identity (the text is the
    // rule's); empty when nothing. Written on the model's thread; the operator's change of that
    // path forgets it.
    QString loopStop(const QString &identity) const;
    void setLoopStop(const QString &identity, const QString &value);
    // Sets the current index as it is (-1 unsets it).
    void setCurrentSavePathIndex(int index);
    // The current index without choosing one.
    int currentSavePathIndexValue() const;

    // Set while the local playback page exists: save paths and the video folder stay as they are.
    bool localPlaybackOpen() const { return m_localPlaybackOpen.load(); }
    void setLocalPlaybackOpen(bool open) { m_localPlaybackOpen = open; }

    // --- the tree of recorded files (GUI thread) ---------------------------------------------
    enum ItemType { NoItem = 0, GroupItem = 1, DeviceItem = 2, ChannelItem = 3 };
    static constexpr int kCheckRole = Qt::UserRole + 1;
    // The id a channel row hands to a drag (the device tree view's drag-id role).
    static constexpr int kDragIdRole = Qt::UserRole + 64;
    static constexpr int kMaxCheckedChannels = 32;
    static constexpr int kWindowCount = 32;
    static constexpr qint64 kDeletedGroupId = -1;
    static const char *const kDeletedGroupName; // "AlreadyDeletedGroup"
    static const char *const kNoCheckBox;       // "UnShowCheckBox"

    // Empties the selection and builds the tree from every indexed file.
    void loadRecordFiles();
    // The files listed below the folder from lie below the folder to now (their disk mounted
    // there): their paths are rewritten where the tree and the playback lists hold them, the
    // selection and the lists left as they are.
    void moveListedFiles(const QString &from, const QString &to);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int itemType(const QModelIndex &index) const;
    QObject *itemOf(const QModelIndex &index) const;
    QModelIndex indexOfChannel(ZKGroupChannel *channel) const;
    // The tree's own copy of a channel, by its id; null when the tree has none.
    ZKGroupChannel *channelById(qint64 id) const;
    QList<ZKGroup *> groups() const { return m_groups; }
    bool hasRecordFiles(int channelId) const;
    // Pointer comparison: the selection holds channels of this tree.
    bool isChannelChecked(QObject *channel) const;
    // The paths of a channel's files as they reached the tree.
    QStringList recordFilesOfChannel(qint64 channelId) const;

    // --- the playback selection --------------------------------------------------------------
    QList<ZKGroupChannel *> checkedChannels() const { return m_checkedChannels; }
    bool addCheckedChannel(ZKGroupChannel *channel);
    bool uncheckChannelOfWindow(int window, ZKGroupChannel *channel);
    void clearCheckedChannels();

    // --- the files of the selection per playback window --------------------------------------
    // The start days of the channel's files, one per file (read from the files when unknown).
    QList<QDate> recordDaysOfChannel(ZKGroupChannel *channel);
    void loadWindowFiles(ZKGroupChannel *channel, QDate day, int window);
    void loadAllWindowFiles(QDate day);
    void clearWindowFiles();
    void setWindowFileList(int window, int index);
    void moveWindowFileList(ZKGroupChannel *channel, int window);
    QList<RecordFileItem *> *windowFiles(int window) const;
    // Which of the 32 file lists a window shows (-1 none), and that list's files now. The lists
    // stay for the model's life while their files come and go, so a view keeps the number and
    // reads the files when it draws.
    int windowFileListIndex(int window) const;
    QList<RecordFileItem *> *fileListFiles(int index) const;
    // The file list a window shows (null when none is loaded for it); it stays for the model's
    // life, its files come and go.
    ChannelFileList *windowFileList(int window) const;
    // A zeroed block of 300 bytes per file holding the play-list records at a 296-byte stride;
    // null when there is nothing to play. The caller frees it with free(). The records' times
    // are the player's time line of the list's day (WallClock::LocalDay), in real order;
    // shiftsUs gets, per record, what moves the file's own (wall-clock) times onto it.
    static char *playFileArray(const ChannelFileList *list, int *count, QList<qint64> *shiftsUs = nullptr);
    void computeTimeSpan();
    QTime minStartTime() const { return m_minStartTime; }
    QTime maxEndTime() const { return m_maxEndTime; }
    // The same as positions of the listed day (WallClock::LocalDay): real seconds since its start.
    int minStartPosition() const { return m_minStartPosition; }
    int maxEndPosition() const { return m_maxEndPosition; }
    QDate day() const { return m_day; }
    // How many items of the loaded lists have one of the paths (a path in two lists counts twice).
    int countRecordFiles(const QStringList &paths) const;
    // The item's real instants: placed, or read from its wall times.
    static qint64 startInstant(const RecordFileItem *item);
    static qint64 endInstant(const RecordFileItem *item);
    // Inserts by real start; false (item not taken) when it lies inside a listed file (a
    // recording of the other pass of an hour the clock repeated is not inside).
    static bool insertFileItemSorted(QList<RecordFileItem *> *list, RecordFileItem *item);

    // Reads a file's start and end through the play SDK of the channel's device.
    using TimeProbe = std::function<bool(const ZKDevice *device, const QString &path, QDateTime *start, QDateTime *end)>;
    void setTimeProbe(TimeProbe probe) { m_timeProbe = std::move(probe); }
    static bool probeWithPlaySdk(const ZKDevice *device, const QString &path, QDateTime *start, QDateTime *end);

public slots:
    // Both may be called on any thread: the file's values are copied at once and the tree
    // changes on the model's own thread.
    void addRecordFile(ZKLocalRecordFileInfo *info);
    void delRecordFile(ZKLocalRecordFileInfo *info);
    // The view-recording folder changed (settings saved): missing nodes are added.
    void recordVideoFilePathChange();
    void modifyItemText(QTableWidgetItem *item);
    void modifyItemResponse(ZKGroupsModel::OBJECT_TYPE_E type, qint64 id, QString name);

signals:
    void LocalRecordChannleCheckBoxChange();
    void modelCheckBoxChange();
    // The current save path was dropped; the recording engine chooses again.
    void curSavePathChangeReq();

private:
    explicit ZKTreeModel(QObject *parent = nullptr);
    void scanVolumesLocked();
    bool loadSavePathsLocked();
    void saveSavePathsLocked(QSettings *settings);
    // Marks missing folders and those back; true when the current path was dropped. *adopted
    // is set when a path stored without identity was given one (the settings are to be saved).
    // told gets the standing notices to show (key, text) and to end (key, empty text).
    using Notices = QList<std::pair<QString, QString>>;
    bool checkFoldersLocked(Notices *told, bool *adopted = nullptr);
    // Looks among the mounted volumes for the disks of missing paths carrying their identity at
    // another place (not more often than every few seconds); the notices to tell are appended.
    void findMovedLocked(Notices *told);
    // The standing notices told are noted; those whose cause is over get their end appended.
    void settleNoticesLocked(Notices *told);
    // The operator changed the save paths: Loop Recording tries every path afresh.
    // The operator changed the entry: what was learned of it is forgotten.
    void operatorChangedLocked(SavePathInfo &entry);
    void saveLoopStops();
    // Stores the list now on the model's thread, else soon on it.
    void saveAdoptedIdentities();
    // The recordings found in the folder without a row (copied or restored there) enter the
    // index and the tree; how many. Called without the lock.
    int indexRecordingsIn(const QString &folder);
    // Measures one entry: sizes, and flag 0 when the reserve is not met (unless unchecked).
    void refreshEntryLocked(SavePathInfo &entry);
    int chooseCurrentLocked();

    // Tree helpers (zktreemodel_tree.cpp).
    void applyAddRecordFile(const LocalRecordFile &file);
    void applyDelRecordFile(const LocalRecordFile &file);
    void addRecordFileUpdateTree(const LocalRecordFile &file);
    void insertRecordFileNode(const LocalRecordFile &file);
    ZKGroup *findOrCreateGroupCopy(ZKGroup *real);
    ZKGroupDevice *findDeviceCopy(qint64 groupDevId) const;
    ZKGroupChannel *appendChannelCopy(ZKGroupDevice *deviceCopy, const QString &name, int id);
    ZKGroupDevice *appendDeviceCopy(ZKGroup *groupCopy, const QString &name, qint64 id, ZKDevice *device);
    QModelIndex indexOfGroupCopy(ZKGroup *group) const;
    QModelIndex indexOfDeviceCopy(ZKGroupDevice *device) const;
    void clearTree();
    void watchDevice(ZKDevice *device);
    void forgetDevice(QObject *device);
    // Device copies whose group device left the groups model move under the deleted group.
    void relocateRemovedDevices();
    void uncheckAll(const QList<ZKGroupChannel *> &channels);
    void installGroupsModelLinks();

    // File-list helpers (zktreemodel_files.cpp).
    bool probeFileTimes(LocalRecordFile &file, const ZKGroupChannel *channel);

    mutable QMutex m_mutex;
    QList<SavePathInfo> m_savePaths;
    int m_curSavePathInfoIndex = -1;
    std::atomic<bool> m_localPlaybackOpen{false};
    QDateTime m_lastMovedSearch;
    QSet<QString> m_standingKeys; // the standing notices told and not ended
    QHash<QString, QString> m_loopStops; // the disk rule's, by save-path identity

    // GUI thread only.
    QTime m_minStartTime;
    QTime m_maxEndTime;
    int m_minStartPosition = 0;
    int m_maxEndPosition = 0;
    QIcon m_groupIcon;
    QIcon m_deviceIcon;
    QIcon m_channelIcon;
    QHash<int, QList<LocalRecordFile>> m_channelId2Path;
    QList<ZKGroupChannel *> m_checkedChannels;
    QList<ChannelFileList *> m_channelFileLists;
    QDate m_day;
    QMap<int, int> m_windowToFileList;
    QList<ZKGroup *> m_groups;
    // Copies taken out of the tree: panes and the selection may still point at them.
    QList<QObject *> m_detached;
    QList<const QObject *> m_watchedDevices;
    TimeProbe m_timeProbe;
};
