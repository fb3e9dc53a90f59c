/*
 * Keeps the index of local recordings in memory and in step with its database table. A file is
 * entered when its recording begins, then closed with its stream times, left open, or taken out
 * again; files found on disk can be entered later. Apart from the destructor, the lists are
 * touched under m_mutex, which is held across the table change as well, so other threads do not
 * see one without the other. The manager owns its entries: the take methods hand one over to the
 * caller, while other pointers it returns stay valid only until the entry is removed or the index
 * is loaded again.
 */
#include "zklocalrecordfileinfosmng.h"

#include "filesearch.h"
#include "zklocalrecordfileinfo.h"

#include "common/zklogcategories.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

ZKLocalRecordFileInfosMng::ZKLocalRecordFileInfosMng(QObject *parent)
    : QObject(parent)
{
    load();
}

ZKLocalRecordFileInfosMng::~ZKLocalRecordFileInfosMng()
{
    qDeleteAll(m_infos);
    qDeleteAll(m_unindexed);
}

void ZKLocalRecordFileInfosMng::load()
{
    // The table is read before the lock is taken, so other threads wait only for the exchange of
    // the lists. That exchange frees the old entries, and pointers to them must not be used
    // afterwards.
    QList<ZKLocalRecordFileInfo *> loaded = ZKLocalRecordFileInfoTable().selectAll();
    QMutexLocker lock(&m_mutex);
    qDeleteAll(m_infos);
    m_infos = loaded;
}

ZKLocalRecordFileInfo *ZKLocalRecordFileInfosMng::createFileInfo(const ZKGroupChannel *channel, const QString &filePath)
{
    if (!channel)
        return nullptr;
    auto *info = new ZKLocalRecordFileInfo;
    info->ChannelId = channel->ID;
    const ZKGroupDevice *gd = channel->groupDevice();
    // Without a device object the ID held by the channel itself is used.
    info->GroupDevId = gd ? gd->ID : channel->GroupDeviceID;
    info->filePath = filePath;
    info->SaveTime = QDateTime::currentDateTime();
    info->recording = true;
    QMutexLocker lock(&m_mutex);
    // An entry the table refuses is kept in a second list: the caller's pointer still has an
    // owner, and isRecording still reports the file as being written.
    if (ZKLocalRecordFileInfoTable().insert(info))
        m_infos.append(info);
    else
        m_unindexed.append(info);
    return info;
}

void ZKLocalRecordFileInfosMng::finishFileInfo(const ZKGroupChannel *channel, quint64 startMicroseconds,
                                               quint64 endMicroseconds)
{
    if (!channel)
        return;
    const QDateTime start = FileSearch::microsecondsToDateTime(startMicroseconds);
    const QDateTime end = FileSearch::microsecondsToDateTime(endMicroseconds);
    qCDebug(lcLocalRecord) << "record files from" << start << "to" << end;
    QMutexLocker lock(&m_mutex);
    // Searched from the newest back, because an earlier run may have left an entry of this channel
    // open. With entries 3 and 9 both open, the times go to 9 and 3 stays as it is.
    for (qsizetype i = m_infos.size() - 1; i >= 0; --i) {
        ZKLocalRecordFileInfo *info = m_infos.at(i);
        if (info->ChannelId != channel->ID || info->closed)
            continue;
        info->StartTime = start;
        info->EndTime = end;
        info->closed = true;
        info->recording = false;
        ZKLocalRecordFileInfoTable().updateTimes(info);
        return;
    }
}

// Takes the channel's newest open entry out of both table and list and gives it to the caller.
// Null means there is no open entry or its row could not be deleted.
std::unique_ptr<ZKLocalRecordFileInfo> ZKLocalRecordFileInfosMng::takeOpenFileInfo(const ZKGroupChannel *channel)
{
    if (!channel)
        return nullptr;
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = m_infos.size() - 1; i >= 0; --i) {
        ZKLocalRecordFileInfo *info = m_infos.at(i);
        if (info->ChannelId != channel->ID || info->closed)
            continue;
        // The row goes first: if that fails, the entry stays in the list and both still agree.
        if (!ZKLocalRecordFileInfoTable().deleteById(info->ID))
            return nullptr;
        m_infos.removeAt(i);
        return std::unique_ptr<ZKLocalRecordFileInfo>(info);
    }
    return nullptr;
}

QString ZKLocalRecordFileInfosMng::openFilePath(const ZKGroupChannel *channel) const
{
    if (!channel)
        return {};
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = m_infos.size() - 1; i >= 0; --i) {
        const ZKLocalRecordFileInfo *info = m_infos.at(i);
        // An open entry is not enough here: one left by an earlier run is open too, but nobody is
        // writing its file.
        if (info->ChannelId == channel->ID && !info->closed && info->recording)
            return info->filePath;
    }
    return {};
}

void ZKLocalRecordFileInfosMng::leaveOpenFileInfo(const ZKGroupChannel *channel)
{
    if (!channel)
        return;
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = m_infos.size() - 1; i >= 0; --i) {
        ZKLocalRecordFileInfo *info = m_infos.at(i);
        if (info->ChannelId != channel->ID || info->closed)
            continue;
        // The entry stays open without times, so selectOpen still finds its row. With recording
        // cleared, setProbedTimes can fill in the times later and takeFileInfo no longer refuses
        // it.
        info->recording = false;
        return;
    }
}

// The pointer is returned after the lock is released, so it is good only while no other thread can
// remove the entry. oldestSaveTime copies its value under the lock and has no such limit.
ZKLocalRecordFileInfo *ZKLocalRecordFileInfosMng::oldestFileInfo() const
{
    QMutexLocker lock(&m_mutex);
    ZKLocalRecordFileInfo *oldest = nullptr;
    // By the order of writing: save times of the hour the clock repeats run backwards.
    for (ZKLocalRecordFileInfo *info : m_infos)
        if (!oldest || info->ID < oldest->ID)
            oldest = info;
    return oldest;
}

std::optional<QDateTime> ZKLocalRecordFileInfosMng::oldestSaveTime() const
{
    QMutexLocker lock(&m_mutex);
    const ZKLocalRecordFileInfo *oldest = nullptr;
    for (const ZKLocalRecordFileInfo *info : m_infos)
        if (!oldest || info->ID < oldest->ID)
            oldest = info;
    return oldest ? std::optional<QDateTime>(oldest->SaveTime) : std::nullopt;
}

// The pointer is looked up by address before it is read, so one that is no longer in the list just
// gives false. On success the entry is deleted and the caller's pointer is dead.
bool ZKLocalRecordFileInfosMng::removeFileInfo(ZKLocalRecordFileInfo *info)
{
    QMutexLocker lock(&m_mutex);
    const qsizetype index = m_infos.indexOf(info);
    if (index < 0)
        return false;
    if (!ZKLocalRecordFileInfoTable().deleteById(info->ID))
        return false;
    m_infos.removeAt(index);
    delete info;
    return true;
}

namespace {
// Compares the text of the cleaned paths: "/rec//a.mp4" and "/rec/./a.mp4" are the same. Links are
// not resolved, and capitals count.
bool samePath(const QString &stored, const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(stored)) == QDir::cleanPath(QDir::fromNativeSeparators(path));
}
} // namespace

bool ZKLocalRecordFileInfosMng::isRecording(const QString &filePath) const
{
    QMutexLocker lock(&m_mutex);
    for (const ZKLocalRecordFileInfo *info : m_infos)
        if (info->recording && samePath(info->filePath, filePath))
            return true;
    // Files without a row in the table are being written all the same, so they are checked too.
    for (const ZKLocalRecordFileInfo *info : m_unindexed)
        if (info->recording && samePath(info->filePath, filePath))
            return true;
    return false;
}

std::unique_ptr<ZKLocalRecordFileInfo> ZKLocalRecordFileInfosMng::takeFileInfo(const QString &filePath)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_infos.size(); ++i) {
        ZKLocalRecordFileInfo *info = m_infos.at(i);
        if (!samePath(info->filePath, filePath))
            continue;
        // A file still being written keeps its entry, because finishFileInfo has yet to find it
        // and set its times. The caller gets null for this, for a failed deletion and for an
        // unknown path alike.
        if (info->recording || !ZKLocalRecordFileInfoTable().deleteById(info->ID))
            return nullptr;
        m_infos.removeAt(i);
        return std::unique_ptr<ZKLocalRecordFileInfo>(info);
    }
    return nullptr;
}

std::unique_ptr<ZKLocalRecordFileInfo> ZKLocalRecordFileInfosMng::takeFileInfoById(qint64 id)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_infos.size(); ++i) {
        ZKLocalRecordFileInfo *info = m_infos.at(i);
        if (info->ID != id)
            continue;
        if (info->recording || !ZKLocalRecordFileInfoTable().deleteById(info->ID))
            return nullptr;
        m_infos.removeAt(i);
        return std::unique_ptr<ZKLocalRecordFileInfo>(info);
    }
    return nullptr;
}

int ZKLocalRecordFileInfosMng::moveFolder(const QString &from, const QString &to)
{
    QMutexLocker lock(&m_mutex);
    const int moved = ZKLocalRecordFileInfoTable().moveFolder(from, to);
    // With nothing moved or a failure, the table is unchanged and the entries in memory must stay
    // unchanged too.
    if (moved <= 0)
        return moved;
    // The table was read back whole: the entries take the same rewrite.
    QString oldFolder = QDir::cleanPath(QDir::fromNativeSeparators(from));
    QString newFolder = QDir::cleanPath(QDir::fromNativeSeparators(to));
    // The slash keeps "/rec" from matching "/record/a.mp4". A root folder already ends in one and
    // gets no second.
    if (!oldFolder.endsWith(QLatin1Char('/')))
        oldFolder += QLatin1Char('/');
    if (!newFolder.endsWith(QLatin1Char('/')))
        newFolder += QLatin1Char('/');
    for (ZKLocalRecordFileInfo *info : std::as_const(m_infos)) {
        const QString path = QDir::fromNativeSeparators(info->filePath);
        if (path.startsWith(oldFolder))
            info->filePath = QDir::toNativeSeparators(newFolder + path.mid(oldFolder.size()));
    }
    return moved;
}

bool ZKLocalRecordFileInfosMng::enterFoundFile(ZKLocalRecordFileInfo &found)
{
    QMutexLocker lock(&m_mutex);
    // One path may have only one entry; a duplicate is refused before found is changed.
    for (const ZKLocalRecordFileInfo *info : std::as_const(m_infos))
        if (samePath(info->filePath, found.filePath))
            return false;
    found.recording = false;
    if (!ZKLocalRecordFileInfoTable().insert(&found))
        return false;
    // The list gets a copy of its own, because found still belongs to the caller. Both carry the
    // ID the insert assigned.
    auto *info = new ZKLocalRecordFileInfo;
    info->ID = found.ID;
    info->GroupDevId = found.GroupDevId;
    info->ChannelId = found.ChannelId;
    info->filePath = found.filePath;
    info->SaveTime = found.SaveTime;
    info->StartTime = found.StartTime;
    info->EndTime = found.EndTime;
    info->closed = found.closed;
    m_infos.append(info);
    return true;
}

void ZKLocalRecordFileInfosMng::saveFileInfos()
{
    QMutexLocker lock(&m_mutex);
    // An empty list may also come from a failed read in load, so it does not clear the table.
    if (m_infos.isEmpty())
        return;
    ZKDbTransaction transaction;
    // Deletion and inserts share one transaction, so the old rows are not lost if the rewrite
    // stops halfway.
    if (!transaction.begun() || !ZKLocalRecordFileInfoTable().deleteAll())
        return; // the transaction's end rolls back
    for (ZKLocalRecordFileInfo *info : std::as_const(m_infos)) {
        // Entries whose file is gone are not written back. The others are inserted in list order
        // and take the ID of their new row, so an ID remembered from before may no longer match.
        if (!QFileInfo(QDir::fromNativeSeparators(info->filePath)).isFile())
            continue;
        if (!ZKLocalRecordFileInfoTable().insert(info))
            qCWarning(lcLocalRecord) << "record file not stored:" << info->filePath;
    }
    transaction.commit();
}

// Copies the list but not the entries: another thread may delete what the pointers refer to. Use
// entries() for copies, or runLocked to read in place.
QList<ZKLocalRecordFileInfo *> ZKLocalRecordFileInfosMng::fileInfos() const
{
    QMutexLocker lock(&m_mutex);
    return m_infos;
}

QList<ZKLocalRecordFileEntry> ZKLocalRecordFileInfosMng::entries() const
{
    QMutexLocker lock(&m_mutex);
    QList<ZKLocalRecordFileEntry> copies;
    copies.reserve(m_infos.size());
    for (const ZKLocalRecordFileInfo *info : m_infos)
        copies.append(ZKLocalRecordFileEntry::of(*info));
    return copies;
}

int ZKLocalRecordFileInfosMng::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_infos.size());
}

// Compares addresses without reading through the pointer, so it can be asked about an entry that
// may already be gone.
bool ZKLocalRecordFileInfosMng::contains(const ZKLocalRecordFileInfo *info) const
{
    QMutexLocker lock(&m_mutex);
    return m_infos.contains(info);
}

// Either output may be null. Both stay untouched when the result is false, which covers an unknown
// ID as well as an entry not closed yet.
bool ZKLocalRecordFileInfosMng::closedTimes(qint64 id, QDateTime *start, QDateTime *end) const
{
    QMutexLocker lock(&m_mutex);
    for (const ZKLocalRecordFileInfo *info : m_infos) {
        if (info->ID != id)
            continue;
        if (!info->closed || !info->StartTime.isValid() || !info->EndTime.isValid())
            return false;
        if (start)
            *start = info->StartTime;
        if (end)
            *end = info->EndTime;
        return true;
    }
    return false;
}

bool ZKLocalRecordFileInfosMng::setProbedTimes(qint64 id, const QDateTime &start, const QDateTime &end)
{
    QMutexLocker lock(&m_mutex);
    for (ZKLocalRecordFileInfo *info : std::as_const(m_infos)) {
        if (info->ID != id)
            continue;
        // Times found by probing must not replace those finishFileInfo has set, nor close a file
        // still being written.
        if (info->recording || info->closed)
            return false;
        info->StartTime = start;
        info->EndTime = end;
        info->closed = true;
        ZKLocalRecordFileInfoTable().updateTimes(info);
        return true;
    }
    return false;
}

// The entries cannot be removed through this class by another thread while the callback runs.
// Those threads wait for it, so it should be short and keep no pointers to entries after it
// returns.
void ZKLocalRecordFileInfosMng::runLocked(const std::function<void()> &read) const
{
    QMutexLocker lock(&m_mutex);
    read();
}
