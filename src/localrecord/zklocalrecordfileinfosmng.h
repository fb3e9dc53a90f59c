#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ZKGroupChannel;
class ZKLocalRecordFileInfo;
struct ZKLocalRecordFileEntry;

// The index of scheduled record files: the rows of TLocalRecordFileInfo and one entry per row,
// in ascending SaveTime. Used from the recording thread (enter, close, delete) and the GUI thread
// (stops, the local playback tree), so every operation holds the index's lock.
class ZKLocalRecordFileInfosMng : public QObject
{
    Q_OBJECT
public:
    // Loads the index.
    explicit ZKLocalRecordFileInfosMng(QObject *parent = nullptr);
    ~ZKLocalRecordFileInfosMng() override;

    // Reads the table again, as it is: the rows of files gone were dropped by the start before
    // (ZKRecordFileRepair::removeGoneFiles), off the window's thread.
    void load();

    // A new entry for a file just started; null for a null channel. When the row cannot be
    // written the entry is still returned (and kept alive by the index) but is not indexed.
    ZKLocalRecordFileInfo *createFileInfo(const ZKGroupChannel *channel, const QString &filePath);
    // Closes the newest open entry of the channel with the stream times (device microseconds).
    void finishFileInfo(const ZKGroupChannel *channel, quint64 startMicroseconds, quint64 endMicroseconds);
    // A file that could not be written or holds nothing is no recording: the channel's newest
    // open entry leaves the index (row first) and is handed over; null when the channel has none
    // or its row cannot be deleted.
    std::unique_ptr<ZKLocalRecordFileInfo> takeOpenFileInfo(const ZKGroupChannel *channel);
    // The path of the file the channel is recording; empty when it has none.
    QString openFilePath(const ZKGroupChannel *channel) const;
    // The channel's newest open entry is no longer written, but its file could not be removed: it
    // stays indexed without times, as a file an earlier run left open, for the next start to
    // complete or remove with its file.
    void leaveOpenFileInfo(const ZKGroupChannel *channel);
    // The entry written first (smallest ID; save times of the hour the clock repeats run
    // backwards), or null. Valid only on a thread that alone removes.
    ZKLocalRecordFileInfo *oldestFileInfo() const;
    // The SaveTime of the entry written first; empty for an empty index.
    std::optional<QDateTime> oldestSaveTime() const;
    // Deletes the row, then the entry; false (nothing changed) when the row cannot be deleted.
    bool removeFileInfo(ZKLocalRecordFileInfo *info);
    // For a file the operator deletes. True when the file is being recorded now (it must stay).
    bool isRecording(const QString &filePath) const;
    // Takes the entry of a deleted file out of the index (row first) and hands it over; null
    // when the file is not indexed, is being recorded, or its row cannot be deleted.
    std::unique_ptr<ZKLocalRecordFileInfo> takeFileInfo(const QString &filePath);
    // The same by the entry's ID (the disk rule, from a copy of the entries).
    std::unique_ptr<ZKLocalRecordFileInfo> takeFileInfoById(qint64 id);
    // The recordings below the folder from follow their disk to the folder to: rows and entries
    // rewritten together. The number moved, -1 when the rows could not be (nothing moved).
    int moveFolder(const QString &from, const QString &to);
    // A closed recording found on a save path without a row (a folder of recordings copied or
    // restored there) is indexed: its row is written (found takes its ID) and its entry appended.
    // False when its file is indexed already or the row cannot be written.
    bool enterFoundFile(ZKLocalRecordFileInfo &found);
    // Rewrites the table from the list in one transaction; entries whose file is gone get no row.
    void saveFileInfos();

    // The times of the closed entry with this ID; false when it is gone or still open.
    bool closedTimes(qint64 id, QDateTime *start, QDateTime *end) const;
    // Times read from the file itself, for an entry left open by an earlier run: stored and the
    // entry closed. False when the entry is gone, being recorded or closed already.
    bool setProbedTimes(qint64 id, const QDateTime &start, const QDateTime &end);

    // Runs read under the index's lock: an entry is read whole while another thread may close it.
    void runLocked(const std::function<void()> &read) const;

    // The entries now; valid until the next removal, which another thread may make at any time:
    // code that runs beside the recording thread or the file page reads entries() instead.
    QList<ZKLocalRecordFileInfo *> fileInfos() const;
    // Copies of the entries now, in index order.
    QList<ZKLocalRecordFileEntry> entries() const;
    int count() const;
    bool contains(const ZKLocalRecordFileInfo *info) const;

private:
    mutable QMutex m_mutex;
    QList<ZKLocalRecordFileInfo *> m_infos;
    // Entries whose row could not be written: not indexed, but the caller may still point at them.
    QList<ZKLocalRecordFileInfo *> m_unindexed;
};
