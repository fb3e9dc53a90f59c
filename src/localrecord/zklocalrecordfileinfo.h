#pragma once

#include "db/zkdatabase.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>

// One file of scheduled local recording: which channel wrote it, where it lies, when it was
// entered (PC clock) and, once closed, the stream times it covers.
class ZKLocalRecordFileInfo : public QObject
{
    Q_OBJECT
public:
    // Stored form of the three times; fixed width, so ordering by it is chronological.
    static const QString kTimeFormat;

    explicit ZKLocalRecordFileInfo(QObject *parent = nullptr) : QObject(parent) {}

    qint64 ID = 0;
    qint64 GroupDevId = 0;
    qint64 ChannelId = 0;
    QString filePath;
    QDateTime SaveTime;
    QDateTime StartTime; // null until the file is closed
    QDateTime EndTime;
    bool closed = false;
    // Entered in this run and not closed yet: its file is being written. Not stored; an entry
    // left open by an earlier run is not being written by anyone.
    bool recording = false;
};

// A copy of an index entry taken under the index's lock: it stays readable whatever another
// thread removes from the index afterwards.
struct ZKLocalRecordFileEntry
{
    qint64 ID = 0;
    qint64 GroupDevId = 0;
    qint64 ChannelId = 0;
    QString filePath;
    QDateTime SaveTime;
    QDateTime StartTime;
    QDateTime EndTime;
    bool closed = false;
    bool recording = false;

    static ZKLocalRecordFileEntry of(const ZKLocalRecordFileInfo &info);
};

// TLocalRecordFileInfo on the calling thread's shared connection; values are bound.
class ZKLocalRecordFileInfoTable : public ZKDatabase
{
public:
    ZKLocalRecordFileInfoTable() : ZKDatabase(false) {}
    // Sets the entry's ID on success.
    bool insert(ZKLocalRecordFileInfo *info);
    bool updateTimes(const ZKLocalRecordFileInfo *info);
    bool deleteById(qint64 id);
    bool deleteAll();
    // New entries (owned by the caller) in ascending SaveTime; empty on failure.
    QList<ZKLocalRecordFileInfo *> selectAll();
    // The same for the entries whose file was never closed (a time is empty), without those
    // whose file was found unreadable when skipUnreadable.
    QList<ZKLocalRecordFileInfo *> selectOpen(bool skipUnreadable = false);
    // The ID and path of every row, read forward only: a month's rows come without building
    // an entry each. Empty on failure.
    QList<std::pair<qint64, QString>> selectPaths();
    // The paths of the newest rows (at most limit) whose file lies below the folder.
    QStringList newestPathsBelow(const QString &folder, int limit);
    // Deletes the rows with these IDs; meant to run inside the caller's transaction. False at
    // the first failure.
    bool deleteByIds(const QList<qint64> &ids);
    // The rows whose file lies below the folder from now lie below the folder to, in one
    // transaction (the caller's, when it holds one); the number of rows moved, -1 on failure
    // (nothing moved).
    int moveFolder(const QString &from, const QString &to);
    // Marks the row's file as unreadable, so the start does not read it again.
    bool markUnreadable(qint64 id);
    // Tables of older databases lack the column that marks unreadable files: it is added. False
    // when it is missing and cannot be added (the marks are then not used).
    bool upgradeUnreadableColumn();

    static QString timeText(const QDateTime &time);

private:
    QList<ZKLocalRecordFileInfo *> selectWhere(const QString &where);
};
