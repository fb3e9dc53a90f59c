#pragma once

#include "platform/diskvolumes.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class ZKLocalRecordFileInfo;

// One folder that scheduled recordings may go to.
struct SavePathInfo {
    QString path;          // "/" separators; made by the volume scan with a trailing "/"
    int flag = 0;          // ZKTreeModel::SavePathFlag
    quint64 totalMB = 0;   // size of its volume
    quint64 usableMB = 0;  // free MB above the reserve, 0 when the reserve is not met
};

// The local playback model: the tree of recorded files by channel, and the list of save paths
// for scheduled recording with its current entry. The list is used by the recording thread (the
// disk rule, naming) and the GUI thread (the settings page), so it is only reached through the
// locked operations here. Save paths are folders on volumes: the first start offers a
// "localRecordFile/" folder on every writable volume but the system one, or, on a PC with a
// single volume, one in the client's data folder.
class ZKTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum SavePathFlag { SavePathFull = 0, SavePathUsable = 1, SavePathUnchecked = 2 };
    // A volume has room for recordings when more than this many MB are free.
    static constexpr quint64 kReserveMB = 3000;

    // The process-wide model, created on first use (on the GUI thread by the service locator).
    static ZKTreeModel *getInstance();
    // The model when it exists; never creates it (worker threads ask this).
    static ZKTreeModel *instance();
    ~ZKTreeModel() override;

    // Where the first start finds volumes; replaceable in tests. An empty function goes back to
    // the platform's volumes.
    using VolumeSource = std::function<QList<Platform::DiskVolume>()>;
    static void setVolumeSource(VolumeSource source);

    // --- save paths ------------------------------------------------------------------------
    // Builds the list on first use, else brings sizes and flags up to date.
    void refreshSavePaths();
    // Reads "LocalRecordSaveMng" over the list (matched by position).
    void loadSavePaths();
    void saveSavePaths();
    // False when index names no entry, the path's volume cannot be measured or has no room
    // beyond the reserve. With apply the entry takes the path (and a current entry stops being
    // current). The sizes are written either way when measured.
    bool changeSavePath(int index, const QString &path, quint64 *totalMB, quint64 *freeMB, bool apply);
    // Qt::Checked or anything else (unchecked).
    void setSavePathChecked(int index, int checkState);
    // The current index; when none is set the first usable entry becomes current; -1 when none.
    int currentSavePathIndex();
    QString currentSavePath();
    bool noUsableSavePath() const;
    // After a record file was deleted: its save path may be used again and its emptied day
    // folder goes.
    void releaseSavePathAfterDelete(const QString &filePath);
    // Removes the empty day folders ("yyyyMMdd") of every save path.
    void removeEmptyDayFolders();

    QList<SavePathInfo> savePaths() const;
    void setSavePathFlag(int index, int flag);
    // Sets the current index as it is (-1 unsets it).
    void setCurrentSavePathIndex(int index);
    // The current index without choosing one.
    int currentSavePathIndexValue() const;

    // Set while the local playback page exists: save paths and the video folder stay as they are.
    bool localPlaybackOpen() const { return m_localPlaybackOpen.load(); }
    void setLocalPlaybackOpen(bool open) { m_localPlaybackOpen = open; }

    // --- recorded files --------------------------------------------------------------------
    void loadRecordFiles();
    int countRecordFiles(const QStringList &paths) const;
    QStringList recordFilesOfChannel(qint64 channelId) const;

    // The tree is built by the local playback page; until then the model shows no rows.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public slots:
    void addRecordFile(ZKLocalRecordFileInfo *info);
    void delRecordFile(ZKLocalRecordFileInfo *info);
    // The view-recording folder changed (settings saved): the channels' files are read again.
    void recordVideoFilePathChange();

signals:
    // The current save path was dropped; the recording engine chooses again.
    void curSavePathChangeReq();

private:
    explicit ZKTreeModel(QObject *parent = nullptr);
    void scanVolumesLocked();
    void loadSavePathsLocked();
    // Measures one entry: sizes, and flag 0 when the reserve is not met (unless unchecked).
    void refreshEntryLocked(SavePathInfo &entry);
    int chooseCurrentLocked();

    mutable QMutex m_mutex;
    QList<SavePathInfo> m_savePaths;
    int m_curSavePathInfoIndex = -1;
    QHash<qint64, QStringList> m_channelFiles;
    std::atomic<bool> m_localPlaybackOpen{false};
};
