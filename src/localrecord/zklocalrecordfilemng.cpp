#include "zklocalrecordfilemng.h"

#include "filesearch.h"
#include "wallclock.h"
#include "localrecordhelpers.h"
#include "zklocaldiskinfo.h"
#include "zklocalrecordfileinfo.h"
#include "zklocalrecordfileinfosmng.h"
#include "zktreemodel.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/heldrecordfiles.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

namespace {
// "%1 recording(s) of %2 deleted from %3 to make room": count, day, save path.
constexpr int kTextRecordingsDeleted = 8474;
// "The save path %1 keeps only about %2 of recordings for the %3 channel(s) recording to it...".
constexpr int kTextPathTooSmall = 8491;
constexpr int kTextSeconds = 8492;
constexpr int kTextMinutes = 8493;

// The disk a file takes (its blocks), what deleting it gives back; 0 when it is gone.
quint64 diskBytes(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_blocks) * 512;
}

// A deletion that seems to give nothing back is measured again this often, this far apart.
constexpr int kSettleTries = 3;
constexpr int kSettleMs = 10;

// Pictures in a day folder named as scheduled recordings whose recording is not beside them: the
// recorder finished one after its recording went (cut and deleted just after it began).
void removeOrphanPictures(const QDir &day)
{
    static const QRegularExpression scheduled(QStringLiteral("^CH\\d+-\\d+$"));
    const QStringList pictureSuffixes = FileSearch::pictureSuffixes();
    const QFileInfoList files = day.entryInfoList(QDir::Files);
    QSet<QString> recorded;
    for (const QFileInfo &file : files)
        if (!pictureSuffixes.contains(file.suffix().toLower()))
            recorded.insert(file.completeBaseName());
    for (const QFileInfo &file : files) {
        if (!pictureSuffixes.contains(file.suffix().toLower()) || recorded.contains(file.completeBaseName()))
            continue;
        FileSearch::NameParts parts;
        if (FileSearch::parseName(file.fileName(), &parts) && scheduled.match(parts.prefix).hasMatch()
            && QFile::remove(file.absoluteFilePath()))
            qCDebug(lcLocalRecord) << "picture of a deleted recording removed:" << file.absoluteFilePath();
    }
}

} // namespace

ZKLocalRecordFileMng *ZKLocalRecordFileMng::getInstance()
{
    static ZKLocalRecordFileMng *instance = new ZKLocalRecordFileMng;
    return instance;
}

ZKLocalRecordFileMng::ZKLocalRecordFileMng(QObject *parent)
    : QObject(parent)
    , m_now([] { return QDateTime::currentDateTime(); })
{
}

void ZKLocalRecordFileMng::setClock(std::function<QDateTime()> now)
{
    QMutexLocker lock(&m_noticeMutex);
    m_now = std::move(now);
}

void ZKLocalRecordFileMng::setSources(ZKLocalRecordFileInfosMng *index, ZKTreeModel *model)
{
    m_index = index;
    m_model = model;
    m_sourcesSet = index || model;
}

ZKLocalRecordFileInfosMng *ZKLocalRecordFileMng::index() const
{
    return m_sourcesSet ? m_index : Model_ServiceLocator::localRecordFileInfosMng();
}

ZKTreeModel *ZKLocalRecordFileMng::model() const
{
    return m_sourcesSet ? m_model : ZKTreeModel::instance();
}

bool ZKLocalRecordFileMng::noUsablePath() const
{
    const ZKTreeModel *m = model();
    return !m || m->noUsableSavePath();
}

bool ZKLocalRecordFileMng::isDeletionAllowed() const
{
    const AppConfig *config = AppConfig::instance();
    if (!config || !config->localRecordSaveIsCover.value())
        return false;
    if (config->localRecordAutoCover.value())
        return true;
    const ZKLocalRecordFileInfosMng *files = index();
    const std::optional<QDateTime> oldest = files ? files->oldestSaveTime() : std::nullopt;
    if (!oldest)
        return false;
    const int days = config->localRecordDurationDays.value();
    return m_now().date() >= oldest->date().addDays(days);
}

std::optional<quint64> ZKLocalRecordFileMng::driveFreeMB(const QString &path) const
{
    return ZKLocalDiskInfo::freeSpaceMB(path);
}

void ZKLocalRecordFileMng::checkDisk(bool dirFull)
{
    tellDeletions();
    ZKTreeModel *m = model();
    if (!m)
        return;
    {
        // What the last check cut is closed now: this one may delete it.
        QMutexLocker lock(&m_deleteMutex);
        m_cutIds.clear();
    }
    // A folder gone with its disk is left before anything is measured or deleted.
    m->checkSavePathFolders();
    if (!dirFull)
        checkCurrentPath();
    else
        resumeWhenRoom();
    settlePathStates();
}

void ZKLocalRecordFileMng::remeasureFullPaths()
{
    ZKTreeModel *m = model();
    const QList<SavePathInfo> paths = m->savePaths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths.at(i).flag != ZKTreeModel::SavePathFull)
            continue;
        const std::optional<quint64> free = driveFreeMB(paths.at(i).path);
        if (free && *free >= kUsableMB)
            m->setSavePathFlag(int(i), ZKTreeModel::SavePathUsable);
    }
}

void ZKLocalRecordFileMng::settlePathStates()
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    const QList<SavePathInfo> paths = m->savePaths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const SavePathInfo &path = paths.at(i);
        if (path.heldOpen && path.flag != ZKTreeModel::SavePathFull)
            m->setSavePathHeldOpen(int(i), false);
        const QString key = folderPrefix(path.path);
        QMutexLocker lock(&m_noticeMutex);
        if (path.flag == ZKTreeModel::SavePathFull) {
            if (!m_loggedShort.contains(key)) {
                m_loggedShort.insert(key);
                qCInfo(lcLocalRecord) << "save path is short of room:" << path.path;
            }
        } else if (path.flag == ZKTreeModel::SavePathUsable) {
            if (m_loggedShort.remove(key))
                qCInfo(lcLocalRecord) << "save path has room again:" << path.path;
        } else {
            // Unchecked or missing: told as such elsewhere.
            m_loggedShort.remove(key);
        }
    }
}

void ZKLocalRecordFileMng::verifyUsablePaths()
{
    ZKTreeModel *m = model();
    const QList<SavePathInfo> paths = m->savePaths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths.at(i).flag != ZKTreeModel::SavePathUsable)
            continue;
        const std::optional<quint64> free = driveFreeMB(paths.at(i).path);
        if (free && *free < kUsableMB)
            m->setSavePathFlag(int(i), ZKTreeModel::SavePathFull);
    }
}

bool ZKLocalRecordFileMng::hasClosedFile() const
{
    const ZKLocalRecordFileInfosMng *files = index();
    if (!files)
        return false;
    const QList<ZKLocalRecordFileEntry> entries = files->entries();
    return std::any_of(entries.cbegin(), entries.cend(), [](const ZKLocalRecordFileEntry &e) { return !e.recording; });
}

void ZKLocalRecordFileMng::resumeWhenRoom()
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    // A path marked full (now, or in the settings of an earlier run) may have room again: a
    // volume mounted, files deleted by hand. One marked usable by a deletion may still be short:
    // recording would stop again at once.
    if (noUsablePath())
        remeasureFullPaths();
    verifyUsablePaths();
    // Deleting is tried while there is a closed file to delete, not at every tick of a long wait.
    if (noUsablePath() && isDeletionAllowed() && hasClosedFile())
        nextUsableSavePath();
    if (noUsablePath())
        return;
    // Recording goes on below a path with room, not below the full one it stopped on.
    const int current = m->currentSavePathIndexValue();
    const QList<SavePathInfo> paths = m->savePaths();
    if (current < 0 || current >= paths.size() || paths.at(current).flag != ZKTreeModel::SavePathUsable)
        nextUsableSavePath();
    emit DirFullSignal(true);
}

void ZKLocalRecordFileMng::checkCurrentPath()
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    int i = m->currentSavePathIndex();
    if (i < 0) {
        // Marked full by an earlier run or check: measured before anything is decided.
        remeasureFullPaths();
        i = m->currentSavePathIndex();
    }
    if (i < 0) {
        if (noUsablePath() && isDeletionAllowed())
            nextUsableSavePath();
        // Nothing could be deleted to make room: recording stops until a path has room.
        if (noUsablePath())
            emit DirFullSignal(false);
        return;
    }
    const QList<SavePathInfo> paths = m->savePaths();
    if (i >= paths.size() || paths.at(i).flag == ZKTreeModel::SavePathUnchecked)
        return;
    const std::optional<quint64> free = driveFreeMB(paths.at(i).path);
    if (!free)
        return; // nothing is decided on a failed measurement
    if (*free >= kUsableMB) {
        m->setSavePathFlag(i, ZKTreeModel::SavePathUsable);
        return;
    }
    m->setSavePathFlag(i, ZKTreeModel::SavePathFull);
    if (noUsablePath() && !isDeletionAllowed()) {
        emit DirFullSignal(false);
        return;
    }
    nextUsableSavePath();
    if (noUsablePath())
        emit DirFullSignal(false);
}

std::optional<quint64> ZKLocalRecordFileMng::deleteRecording(const ZKLocalRecordFileEntry &entry)
{
    ZKLocalRecordFileInfosMng *files = index();
    ZKTreeModel *m = model();
    const QString path = QDir::fromNativeSeparators(entry.filePath);
    quint64 bytes = diskBytes(path);
    const bool present = QFileInfo::exists(path);
    if (present && !QFile::remove(path)) {
        qCWarning(lcLocalRecord) << "record file cannot be deleted:" << path;
        return std::nullopt;
    }
    if (!present) {
        // A file not found on a disk that is away, or on one taken after the file was written
        // (a copy, the same path on another disk), may be on the disk that comes back: its row
        // stays, else that disk would hold recordings nothing plays or deletes.
        if (m && !m->mayDropRowOfMissingFile(path, entry.SaveTime)) {
            qCDebug(lcLocalRecord) << "record file not found, its row kept while its disk may be away:" << path;
            return std::nullopt;
        }
        qCDebug(lcLocalRecord) << "record file already gone" << entry.ChannelId << path;
    }
    // Its pictures are of no use without it and take room of their own.
    const QFileInfo file(path);
    for (const QString &suffix : FileSearch::pictureSuffixes()) {
        const QString picture = file.dir().filePath(file.completeBaseName() + QLatin1Char('.') + suffix);
        const quint64 pictureBytes = diskBytes(picture);
        if (QFileInfo::exists(picture) && QFile::remove(picture))
            bytes += pictureBytes;
    }
    // Null when the file page took it first or its row cannot be deleted.
    if (files)
        if (const std::unique_ptr<ZKLocalRecordFileInfo> taken = files->takeFileInfoById(entry.ID); taken && m)
            m->delRecordFile(taken.get());
    removeOrphanPictures(file.dir());
    // Only the day folder the deletion emptied goes, never the save path.
    const QString day = file.absolutePath();
    if (QDate::fromString(QFileInfo(day).fileName(), QStringLiteral("yyyyMMdd")).isValid() && QDir(day).isEmpty())
        QDir().rmdir(day);
    return bytes;
}

void ZKLocalRecordFileMng::deleteOldestDay()
{
    ZKLocalRecordFileInfosMng *files = index();
    if (!files)
        return;
    // The oldest day that has something to delete: files being written are left alone. The
    // file page may delete entries meanwhile, so the rule works on copies.
    const QList<ZKLocalRecordFileEntry> entries = files->entries();
    // The first written: save times of the hour the clock repeats run backwards.
    const ZKLocalRecordFileEntry *first = nullptr;
    for (const ZKLocalRecordFileEntry &entry : entries)
        if (!entry.recording && entry.SaveTime.isValid() && (!first || entry.ID < first->ID))
            first = &entry;
    if (!first)
        return;
    const QDateTime oldest = first->SaveTime;
    QMutexLocker lock(&m_deleteMutex);
    for (const ZKLocalRecordFileEntry &entry : entries)
        if (entry.SaveTime.date() == oldest.date() && !entry.recording
            && !HeldRecordFiles::isHeld(QDir::fromNativeSeparators(entry.filePath)))
            deleteRecording(entry);
}

bool ZKLocalRecordFileMng::makeRoom()
{
    ZKTreeModel *m = model();
    ZKLocalRecordFileInfosMng *files = index();
    if (!m || !files)
        return false;
    QMutexLocker lock(&m_deleteMutex);
    // The volumes of the full paths, each with the room it lacks.
    struct Volume
    {
        QString root;
        QString measuredPath; // one of its save paths
        quint64 lacking = 0;  // bytes
        quint64 freed = 0;    // what it got back, as measured
        bool heldLeft = false; // a recording the console holds open was left there
        bool cutHelps = false; // the files being written there would make the room once closed
    };
    QList<Volume> volumes;
    struct Below
    {
        QString prefix;
        QString savePath;
        int volume;
        int index; // in the save-path list
    };
    QList<Below> below;
    const QList<SavePathInfo> paths = m->savePaths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths.at(i).flag != ZKTreeModel::SavePathFull)
            continue;
        const std::optional<Platform::DiskSpace> space = ZKLocalDiskInfo::diskSpace(paths.at(i).path);
        if (!space)
            continue; // nothing is deleted on a failed measurement
        if ((space->freeBytes >> 20) >= kUsableMB) {
            m->setSavePathFlag(int(i), ZKTreeModel::SavePathUsable);
            continue;
        }
        qsizetype v = 0;
        while (v < volumes.size() && volumes.at(v).root != space->rootPath)
            ++v;
        if (v == volumes.size())
            volumes.append({space->rootPath, paths.at(i).path, (quint64(kUsableMB) << 20) - space->freeBytes});
        below.append({folderPrefix(paths.at(i).path), paths.at(i).path, int(v), int(i)});
    }
    if (volumes.isEmpty())
        return !noUsablePath();

    const AppConfig *config = AppConfig::instance();
    const bool anyAge = !config || config->localRecordAutoCover.value();
    const int keptDays = config ? config->localRecordDurationDays.value() : 0;
    const QDate today = m_now().date();
    QList<ZKLocalRecordFileEntry> entries = files->entries();
    // Oldest day first, then by the order of writing within the day: save times of the hour the
    // clock repeats run backwards, and recordings restored from another folder are indexed after
    // newer ones.
    std::stable_sort(entries.begin(), entries.end(), [](const ZKLocalRecordFileEntry &a, const ZKLocalRecordFileEntry &b) {
        const QDate dayA = a.SaveTime.date();
        const QDate dayB = b.SaveTime.date();
        return dayA != dayB ? dayA < dayB : a.ID < b.ID;
    });
    const auto belowOf = [&below](const QString &path) {
        return std::find_if(below.cbegin(), below.cend(), [&path](const Below &b) { return path.startsWith(b.prefix); });
    };
    QList<Deleted> deleted;
    QSet<qint64> deletedIds;
    QHash<QString, ZKLocalRecordFileEntry> newestDeleted; // by save path
    bool enough = false;
    int roomVolume = -1;
    for (const ZKLocalRecordFileEntry &entry : std::as_const(entries)) {
        // A file still being written would be lost with its recording; one this check cut is
        // the next one's to delete.
        if (entry.recording || m_cutIds.contains(entry.ID))
            continue;
        if (!anyAge && today < entry.SaveTime.date().addDays(keptDays))
            continue;
        const QString path = QDir::fromNativeSeparators(entry.filePath);
        const auto at = belowOf(path);
        if (at == below.cend())
            continue; // on a volume with room, or on none of the save paths
        Volume &volume = volumes[at->volume];
        // Open in a pane, the file player or a copy: deleted, it would keep its room until closed.
        if (HeldRecordFiles::isHeld(path)) {
            volume.heldLeft = true;
            continue;
        }
        const std::optional<Platform::DiskSpace> before = ZKLocalDiskInfo::diskSpace(volume.measuredPath);
        if (!before)
            break; // nothing is deleted on a failed measurement
        const std::optional<quint64> taken = deleteRecording(entry);
        if (!taken)
            continue;
        deletedIds.insert(entry.ID);
        // The last one deleted was written last.
        newestDeleted[at->savePath] = entry;
        const QDate day = entry.SaveTime.date();
        const auto told = std::find_if(deleted.begin(), deleted.end(), [&](const Deleted &d) {
            return d.savePath == at->savePath && d.day == day;
        });
        if (told == deleted.end())
            deleted.append({at->savePath, day, 1});
        else
            ++told->count;
        // What the volume got back, not what the file took: a file another program holds open
        // keeps its room, and counts for nothing.
        std::optional<Platform::DiskSpace> after = ZKLocalDiskInfo::diskSpace(volume.measuredPath);
        const auto gain = [&before, &after] {
            return after && after->freeBytes > before->freeBytes ? after->freeBytes - before->freeBytes : 0;
        };
        // Some file systems give the blocks back a moment after the file went.
        for (int wait = 0; wait < kSettleTries && gain() < *taken / 2; ++wait) {
            QThread::msleep(kSettleMs);
            after = ZKLocalDiskInfo::diskSpace(volume.measuredPath);
        }
        const quint64 freed = gain();
        if (freed < *taken / 2)
            qCInfo(lcLocalRecord) << "deleted" << path << "but its room did not come back (" << freed << "of" << *taken
                                  << "bytes): another program may hold it open";
        volume.freed += freed;
        if (volume.freed >= volume.lacking || (after && (after->freeBytes >> 20) >= kUsableMB)) {
            enough = true;
            roomVolume = at->volume;
            break;
        }
    }
    // The files being written would make the room once closed (and deleted by the next check):
    // they are cut rather than recording stopped. Not those the console holds open besides.
    bool cut = false;
    if (!enough) {
        for (qsizetype v = 0; v < volumes.size(); ++v) {
            quint64 open = 0;
            for (const ZKLocalRecordFileEntry &entry : std::as_const(entries)) {
                if (!entry.recording)
                    continue;
                const QString path = QDir::fromNativeSeparators(entry.filePath);
                const auto at = belowOf(path);
                if (at != below.cend() && at->volume == v && !HeldRecordFiles::isHeld(path))
                    open += diskBytes(path);
            }
            Volume &volume = volumes[v];
            volume.cutHelps = open > 0 && volume.freed + open >= volume.lacking;
            cut = cut || volume.cutHelps;
        }
    }
    remeasureFullPaths();
    // The volume got back the room it lacked: recording goes on there, though what is being
    // written meanwhile may keep the figure a little short; the next check deletes that much.
    if (enough)
        for (const Below &b : std::as_const(below))
            if (b.volume == roomVolume)
                m->setSavePathFlag(b.index, ZKTreeModel::SavePathUsable);

    if (!deleted.isEmpty()) {
        // A trace only: the log hears the deletions gathered, as the operator does (tellDeletions).
        for (const Deleted &d : std::as_const(deleted))
            qCDebug(lcLocalRecord).noquote() << QStringLiteral("%1 recording(s) of %2 deleted from %3 to make room")
                                                       .arg(d.count)
                                                       .arg(d.day.toString(Qt::ISODate), d.savePath);
        {
            QMutexLocker notices(&m_noticeMutex);
            for (const Deleted &d : std::as_const(deleted)) {
                const auto same = std::find_if(m_untold.begin(), m_untold.end(), [&d](const Deleted &u) {
                    return u.savePath == d.savePath && u.day == d.day;
                });
                if (same == m_untold.end())
                    m_untold.append(d);
                else
                    same->count += d.count;
            }
        }
        tellDeletions();
        for (const Below &b : std::as_const(below))
            if (newestDeleted.contains(b.savePath))
                checkKeptSpan(b.savePath, b.prefix, newestDeleted.value(b.savePath), entries, deletedIds);
    }
    if (cut && noUsablePath()) {
        QSet<qint64> running;
        for (const ZKLocalRecordFileEntry &entry : std::as_const(entries))
            if (entry.recording)
                running.insert(entry.ID);
        qCInfo(lcLocalRecord) << "the files being written are cut to make room";
        emit cutRecordFilesReq();
        // Cut on this thread (the engine's pass): closed now, and the next check deletes them
        // when the room is still lacking. Meanwhile the path records on: stopping for a moment
        // would only tell the operator of a shortage that is being mended.
        bool closed = false;
        for (const ZKLocalRecordFileEntry &entry : files->entries())
            if (running.contains(entry.ID) && !entry.recording) {
                m_cutIds.insert(entry.ID);
                closed = true;
            }
        if (closed)
            for (const Below &b : std::as_const(below))
                if (volumes.at(b.volume).cutHelps)
                    m->setSavePathFlag(b.index, ZKTreeModel::SavePathUsable);
    }
    // Only recordings the console holds open are left where the room is lacking: the operator
    // hears that closing them lets Loop Recording free room. Known only of volumes looked at
    // whole (the deleting stops at the first that got its room).
    for (const Below &b : std::as_const(below)) {
        const Volume &volume = volumes.at(b.volume);
        if (enough && b.volume != roomVolume)
            continue;
        m->setSavePathHeldOpen(b.index, !enough && volume.heldLeft && !volume.cutHelps);
    }
    return !noUsablePath();
}

void ZKLocalRecordFileMng::tellDeletions()
{
    QString text;
    {
        QMutexLocker lock(&m_noticeMutex);
        if (m_untold.isEmpty())
            return;
        const QDateTime now = m_now();
        // Loop recording deletes a little at a time: told at most once a minute, not per file,
        // to the log as to the operator, whether or not the operator hears them.
        if (m_lastNotice.isValid() && m_lastNotice.secsTo(now) < kDeletionNoticeSecs && m_lastNotice <= now)
            return;
        QStringList lines;
        for (const Deleted &d : std::as_const(m_untold)) {
            qCWarning(lcLocalRecord).noquote() << QStringLiteral("to make room, %1 recording(s) of %2 were deleted from %3")
                                                      .arg(d.count)
                                                      .arg(d.day.toString(Qt::ISODate), d.savePath);
            // The operator told that the path is too small for what is recorded to it knows the
            // loop deletes there all the time: not told again every minute.
            const auto told = m_shortPaths.constFind(d.savePath);
            if (told != m_shortPaths.cend() && told->secsTo(now) < kShortKeepSecs)
                continue;
            lines << uiText(kTextRecordingsDeleted).arg(d.count).arg(d.day.toString(Qt::ISODate), noticePath(d.savePath));
        }
        m_untold.clear();
        m_lastNotice = now;
        if (lines.isEmpty())
            return;
        text = lines.join(QLatin1Char('\n'));
    }
    notify(text);
}

qint64 ZKLocalRecordFileMng::recordedSpan(const ZKLocalRecordFileEntry &deleted, const QList<ZKLocalRecordFileEntry> &entries,
                                          const QString &prefix, const QSet<qint64> &deletedIds, const QDateTime &now,
                                          qint64 channelId)
{
    // At the most: the time since the deleted recording began.
    const qint64 oldest = WallClock::secondsBetweenWallTimes(deleted.SaveTime, now);
    if (oldest <= 0)
        return oldest;
    // The channel's recordings below the path, oldest first, with the age (seconds before now)
    // of their start; one started at or after now has none.
    struct Recording
    {
        qint64 startAge;
        const ZKLocalRecordFileEntry *entry;
    };
    QList<Recording> recordings;
    for (const ZKLocalRecordFileEntry &entry : entries)
        if (entry.ChannelId == channelId && entry.SaveTime.isValid()
            && QDir::fromNativeSeparators(entry.filePath).startsWith(prefix))
            recordings.append({std::max<qint64>(WallClock::secondsBetweenWallTimes(entry.SaveTime, now), 0), &entry});
    QList<std::pair<qint64, qint64>> covered; // (start age, end age), start age > end age
    std::stable_sort(recordings.begin(), recordings.end(),
                     [](const Recording &a, const Recording &b) { return a.startAge > b.startAge; });
    for (qsizetype i = 0; i < recordings.size(); ++i) {
        const Recording &r = recordings.at(i);
        if (r.startAge <= 0)
            continue;
        const ZKLocalRecordFileEntry &e = *r.entry;
        qint64 endAge = r.startAge;
        const qint64 length = e.closed && e.StartTime.isValid() && e.EndTime.isValid() ? e.StartTime.secsTo(e.EndTime) : 0;
        if (e.recording && !deletedIds.contains(e.ID)) {
            endAge = 0;
        } else if (length > 0) {
            endAge = std::max<qint64>(r.startAge - length, 0);
        } else {
            // Its length unknown: it lasted until its channel's next recording began, if any.
            for (qsizetype j = i + 1; j < recordings.size(); ++j)
                if (recordings.at(j).startAge < r.startAge) {
                    endAge = recordings.at(j).startAge;
                    break;
                }
        }
        if (endAge < r.startAge)
            covered.append({std::min(r.startAge, oldest), endAge});
    }
    // What some recording covered; the gaps (the console not running, nothing scheduled) are
    // not time the path kept anything.
    std::sort(covered.begin(), covered.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    qint64 kept = 0;
    qint64 reached = std::numeric_limits<qint64>::max(); // the youngest age counted so far
    for (const auto &[from, to] : std::as_const(covered)) {
        const qint64 start = std::min(from, reached);
        if (start > to) {
            kept += start - to;
            reached = to;
        }
    }
    return kept;
}

void ZKLocalRecordFileMng::checkKeptSpan(const QString &savePath, const QString &prefix, const ZKLocalRecordFileEntry &newestDeleted,
                                         const QList<ZKLocalRecordFileEntry> &entries, const QSet<qint64> &deletedIds)
{
    QSet<qint64> channels;
    for (const ZKLocalRecordFileEntry &entry : entries)
        if (entry.recording && !deletedIds.contains(entry.ID) && QDir::fromNativeSeparators(entry.filePath).startsWith(prefix))
            channels.insert(entry.ChannelId);
    // Nothing recorded there now (a start that makes room before recording begins): how long the
    // path keeps recordings cannot be judged from what earlier runs left.
    if (channels.isEmpty())
        return;
    QString text;
    {
        QMutexLocker lock(&m_noticeMutex);
        // The rule's clock, the local wall time the index stamps its entries with.
        const QDateTime now = m_now();
        // The loop deletes oldest first: the recorded time back to the newest recording it took
        // is how long one is kept, whatever run wrote it. Counted with the clock's changes, and
        // at the most it can be: a save path is called small only when it surely is.
        if (WallClock::secondsBetweenWallTimes(newestDeleted.SaveTime, now) <= 0) {
            // Saved at or after what the clock says now (the clock was set back): how long the
            // path keeps recordings cannot be told from it.
            qCDebug(lcLocalRecord) << "keep of" << savePath << "not judged: the newest deleted recording was saved"
                                   << newestDeleted.SaveTime << "and the clock reads" << now;
            return;
        }
        // What every channel keeps: the shortest of the channels recording there. One whose
        // recordings there began at or after what the clock reads tells nothing.
        qint64 kept = 0;
        for (qint64 channel : std::as_const(channels))
            if (const qint64 span = recordedSpan(newestDeleted, entries, prefix, deletedIds, now, channel); span > 0)
                kept = kept > 0 ? std::min(kept, span) : span;
        if (kept >= kShortKeepSecs) {
            m_shortPaths.remove(savePath);
            return;
        }
        if (kept <= 0)
            return;
        const auto episode = m_shortPaths.constFind(savePath);
        const bool told = episode != m_shortPaths.cend() && episode->secsTo(now) < kShortKeepSecs;
        m_shortPaths.insert(savePath, now);
        if (told)
            return;
        const QString span = kept < 120 ? uiText(kTextSeconds).arg(kept) : uiText(kTextMinutes).arg((kept + 30) / 60);
        qCWarning(lcLocalRecord).noquote()
            << QStringLiteral("save path %1 is too small for what is recorded to it: it keeps only about %2 of "
                              "recordings for the %3 channel(s) recording to it")
                   .arg(savePath, span)
                   .arg(channels.size());
        text = uiText(kTextPathTooSmall).arg(noticePath(savePath), span).arg(channels.size());
    }
    notify(text);
}

void ZKLocalRecordFileMng::nextUsableSavePath()
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    verifyUsablePaths();
    // Deleting makes no room while no path is short of it (only missing folders).
    if (noUsablePath() && m->hasFullSavePath() && isDeletionAllowed()) {
        makeRoom();
        m->removeEmptyDayFolders();
    }
    int next = -1;
    const QList<SavePathInfo> paths = m->savePaths();
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (paths.at(i).flag == ZKTreeModel::SavePathUsable) {
            next = int(i);
            break;
        }
    if (next < 0)
        qCDebug(lcLocalRecord) << "no save path has room";
    if (next != m->currentSavePathIndexValue()) {
        qCDebug(lcLocalRecord) << "recording moves to save path" << next;
        m->setCurrentSavePathIndex(next);
        emit switchLocalRecordFilepath();
    }
}

void ZKLocalRecordFileMng::savePathRefused(const QString &filePath)
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    const QString file = QDir::fromNativeSeparators(filePath);
    const QList<SavePathInfo> paths = m->savePaths();
    int refused = -1;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QString root = paths.at(i).path;
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        if (file.startsWith(root)) {
            refused = int(i);
            break;
        }
    }
    // Unchecked paths are not recorded to; one already full was handled by the first refusal.
    if (refused < 0 || paths.at(refused).flag != ZKTreeModel::SavePathUsable)
        return;
    qCWarning(lcLocalRecord) << "save path has no room for recordings:" << paths.at(refused).path;
    m->setSavePathFlag(refused, ZKTreeModel::SavePathFull);
    if (!noUsablePath() || isDeletionAllowed())
        nextUsableSavePath();
    if (noUsablePath())
        emit DirFullSignal(false);
    settlePathStates();
}

void ZKLocalRecordFileMng::resumeCheck()
{
    resumeWhenRoom();
    settlePathStates();
}

void ZKLocalRecordFileMng::dirFullNoRecordChanege(bool start)
{
    if (start && isDeletionAllowed())
        emit doWorkReq();
}

void ZKLocalRecordFileMng::saveFileInfs()
{
    if (ZKLocalRecordFileInfosMng *files = index())
        files->saveFileInfos();
}
