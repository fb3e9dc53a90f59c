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
#include "log/zklog.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

// The standing notice of a volume where Loop Recording stopped deleting.
QString stopNoticeKey(const QString &root)
{
    return QStringLiteral("loop/stop/") + root;
}

// How a stop is kept in the settings: state, settled free bytes then, the rise that ends it, the
// shared recording.
QString storedStop(int state, quint64 freeBytes, quint64 margin, const QString &sharedFile)
{
    return QStringLiteral("%1;%2;%3;%4").arg(state).arg(freeBytes).arg(margin).arg(sharedFile);
}

quint64 megabytes(quint64 bytes)
{
    return (bytes + (quint64(1) << 19)) >> 20;
}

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

// The standing notice telling that a save path keeps too little of what is recorded to it.
QString keepNoticeKey(const QString &savePath)
{
    return QStringLiteral("loop/keep/") + folderPrefix(savePath);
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

void ZKLocalRecordFileMng::setFactsSource(std::function<Platform::FileFacts(const QString &path)> facts)
{
    m_facts = std::move(facts);
}

void ZKLocalRecordFileMng::setSettle(std::function<void(const QString &path)> settle)
{
    m_settle = std::move(settle);
}

Platform::FileFacts ZKLocalRecordFileMng::factsOf(const QString &path, const std::optional<Platform::OpenFiles> &openers) const
{
    if (m_facts)
        return m_facts(path);
    return Platform::fileFacts(path, openers ? *openers : Platform::OpenFiles());
}

std::optional<Platform::DiskSpace> ZKLocalRecordFileMng::settledSpace(const QString &path) const
{
    if (m_settle) {
        m_settle(path);
        return ZKLocalDiskInfo::diskSpace(path);
    }
    return ZKLocalDiskInfo::settledDiskSpace(path);
}

quint64 ZKLocalRecordFileMng::pictureBytes(const QString &recording)
{
    const QFileInfo file(recording);
    quint64 bytes = 0;
    for (const QString &suffix : FileSearch::pictureSuffixes())
        bytes += diskBytes(file.dir().filePath(file.completeBaseName() + QLatin1Char('.') + suffix));
    return bytes;
}

int ZKLocalRecordFileMng::loopStateOf(const QString &savePath) const
{
    QMutexLocker lock(&m_stateMutex);
    for (const VolumeWatch &watch : m_watch)
        if (watch.state != LoopDeleting && watch.savePaths.contains(savePath))
            return watch.state;
    return LoopDeleting;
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
        QMutexLocker lock(&m_stateMutex);
        m_cutIds.clear();
    }
    // A folder gone with its disk is left before anything is measured or deleted.
    m->checkSavePathFolders();
    settleLoopStates();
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
            // Recording on while the room of a pass shows, or while the files being written
            // get a minute old: still short of room, as told.
            if (!m_loggedShort.contains(key))
                continue;
            lock.unlock();
            const std::optional<quint64> free = driveFreeMB(path.path);
            lock.relock();
            if (free && *free >= kUsableMB && m_loggedShort.remove(key))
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
    // A pass deleted there lately: recording goes on while its room shows.
    if (paths.at(i).flag == ZKTreeModel::SavePathUsable && awaitingRoom(paths.at(i).path))
        return;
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
    QMutexLocker lock(&m_stateMutex);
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
    QMutexLocker lock(&m_stateMutex);
    const QDateTime now = m_now();
    // The volumes of the full paths, each with the room it lacks.
    struct Volume
    {
        QString root;
        QString measuredPath;    // one of its save paths
        quint64 totalBytes = 0;
        quint64 freeBefore = 0;  // settled, before the pass
        quint64 lacking = 0;
        bool deleting = false;   // this pass may delete there
        bool waiting = false;    // the room of an earlier pass is awaited, recording goes on
        QList<ZKLocalRecordFileEntry> plan; // what goes, oldest first
        quint64 planned = 0;     // what those take
        quint64 freed = 0;       // what the deleted ones took
        quint64 heldBytes = 0;   // recordings held open (the console or another process)
        bool heldByConsole = false;
        bool keptByAge = false;  // closed recordings kept for "durationDays" are left there
        QString sharedFile;      // the pass reached a recording sharing its extents
        quint64 openBytes = 0;   // the files being written, a minute old
        quint64 youngBytes = 0;  // those not a minute old yet
        quint64 recordingsBytes = 0; // all the console's recordings there
        bool cutHelps = false;   // cutting the files being written covers the rest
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
        qsizetype v = 0;
        while (v < volumes.size() && volumes.at(v).root != space->rootPath)
            ++v;
        if (v == volumes.size()) {
            Volume volume;
            volume.root = space->rootPath;
            volume.measuredPath = paths.at(i).path;
            volume.totalBytes = space->totalBytes;
            volume.freeBefore = space->freeBytes;
            volumes.append(volume);
        }
        below.append({folderPrefix(paths.at(i).path), paths.at(i).path, int(v), int(i)});
    }
    if (volumes.isEmpty())
        return !noUsablePath();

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
    const auto volumeOf = [&](const ZKLocalRecordFileEntry &entry) {
        const auto at = belowOf(QDir::fromNativeSeparators(entry.filePath));
        return at == below.cend() ? -1 : at->volume;
    };
    const auto savePathsOn = [&below](qsizetype v) {
        QStringList on;
        for (const Below &b : std::as_const(below))
            if (b.volume == v)
                on << b.savePath;
        return on;
    };
    const auto changesOf = [&paths](const QStringList &on) {
        QHash<QString, int> changes;
        for (const SavePathInfo &path : paths)
            if (on.contains(path.path))
                changes.insert(path.path, path.operatorChanges);
        return changes;
    };

    // Where an earlier pass deleted, its room is judged once it had time to show, for the pass
    // as a whole; until then nothing more is deleted there. Where Loop Recording stopped
    // deleting, nothing is.
    for (qsizetype v = 0; v < volumes.size(); ++v) {
        Volume &volume = volumes[v];
        VolumeWatch &watch = m_watch[volume.root];
        if (watch.state != LoopDeleting)
            continue;
        if (watch.deletedAt.isValid()) {
            qint64 waited = watch.deletedAt.secsTo(now);
            if (waited < 0) {
                // The clock was set back: the wait begins anew.
                watch.deletedAt = now;
                waited = 0;
            }
            if (waited < kRoomWaitSecs) {
                volume.waiting = watch.recordOn;
                continue;
            }
        }
        // Settled before it is judged or deleted on: a figure that lags would ask too much.
        const std::optional<Platform::DiskSpace> settled = settledSpace(volume.measuredPath);
        if (!settled)
            continue;
        volume.freeBefore = settled->freeBytes;
        volume.totalBytes = settled->totalBytes;
        if (watch.deletedAt.isValid()) {
            // What came back: the settled free room, plus what the console wrote there meanwhile
            // (the channels go on writing), less what it had before the pass; at any reading.
            const quint64 written = writtenSince(watch, volume.root);
            const quint64 seen = volume.freeBefore + written;
            watch.bestBack = std::max(watch.bestBack, seen > watch.freeBefore ? seen - watch.freeBefore : 0);
            const quint64 expected = watch.expected;
            const quint64 back = watch.bestBack;
            watch.deletedAt = QDateTime();
            watch.sizes.clear();
            watch.bestBack = 0;
            if (back < expected / 2) {
                qCDebug(lcLocalRecord) << "the pass on" << volume.root << "deleted" << expected << "bytes, and" << back
                                       << "came back";
                VolumeWatch stop;
                stop.state = LoopNoRoomBack;
                stop.measuredPath = volume.measuredPath;
                stop.stateFree = volume.freeBefore;
                stop.margin = std::clamp<quint64>(expected / 2, 1 << 20, kRoomRiseBytes);
                stop.savePaths = savePathsOn(v);
                stop.changes = changesOf(stop.savePaths);
                enterLoopState(volume.root, stop);
                continue;
            }
        }
        if ((volume.freeBefore >> 20) >= kUsableMB)
            continue; // room already: the paths are measured usable below
        volume.lacking = (quint64(kUsableMB) << 20) - volume.freeBefore;
        volume.deleting = true;
    }

    // What may go, oldest first, by what the system tells of each file before any goes.
    const AppConfig *config = AppConfig::instance();
    const bool anyAge = !config || config->localRecordAutoCover.value();
    const int keptDays = config ? config->localRecordDurationDays.value() : 0;
    const QDate today = now.date();
    std::optional<Platform::OpenFiles> openers;
    if (!m_facts && std::any_of(volumes.cbegin(), volumes.cend(), [](const Volume &v) { return v.deleting; }))
        openers = Platform::OpenFiles::read();
    for (const ZKLocalRecordFileEntry &entry : std::as_const(entries)) {
        const QString path = QDir::fromNativeSeparators(entry.filePath);
        const auto at = belowOf(path);
        if (at == below.cend())
            continue; // on a volume with room, or on none of the save paths
        Volume &volume = volumes[at->volume];
        if (!volume.deleting)
            continue;
        // A file still being written would be lost with its recording: cut, it is the next
        // check's; one this check cut is the next one's too.
        if (entry.recording) {
            if (HeldRecordFiles::isHeld(path))
                continue;
            // Saved ahead of the clock (the clock set back): its age is not known, it is not young.
            const qint64 age = entry.SaveTime.isValid() ? WallClock::secondsBetweenWallTimes(entry.SaveTime, now) : kMinKeepSecs;
            (age >= 0 && age < kMinKeepSecs ? volume.youngBytes : volume.openBytes) += diskBytes(path);
            continue;
        }
        if (m_cutIds.contains(entry.ID) || !volume.sharedFile.isEmpty() || volume.planned >= volume.lacking)
            continue;
        if (!anyAge && today < entry.SaveTime.date().addDays(keptDays)) {
            volume.keptByAge = true;
            continue;
        }
        // Open in a pane, the file player or a copy: deleted, it would keep its room until closed.
        if (HeldRecordFiles::isHeld(path)) {
            volume.heldByConsole = true;
            volume.heldBytes += diskBytes(path);
            continue;
        }
        const Platform::FileFacts facts = factsOf(path, openers);
        if (facts.present) {
            // Another name of the same file keeps its blocks: deleting this one frees nothing,
            // and the other name is somebody's choice to keep it.
            if (facts.links > 1) {
                qCDebug(lcLocalRecord) << "recording left, another hard link keeps its room:" << path;
                continue;
            }
            // Its room is shared with a snapshot or a copy: so are the newer ones it was taken
            // with, and deleting past it would trade the newest recordings for the oldest.
            if (facts.shared == Platform::FileFacts::Yes) {
                qCDebug(lcLocalRecord) << "recording shares its extents, Loop Recording stops on" << volume.root << ":" << path;
                volume.sharedFile = path;
                continue;
            }
            // Another program reads it (a backup, a player): the next oldest goes meanwhile.
            if (facts.openElsewhere == Platform::FileFacts::Yes) {
                qCDebug(lcLocalRecord) << "recording left, another process holds it open:" << path;
                volume.heldBytes += facts.diskBytes;
                continue;
            }
        }
        volume.plan.append(entry);
        // Facts not read (a file this user may not open) leave its size as its blocks say.
        volume.planned += (facts.present ? facts.diskBytes : diskBytes(path)) + pictureBytes(path);
    }

    // A pass goes only when what it may delete, with the files being written cut, covers the
    // lack; else nothing goes and the cause is told.
    QList<Deleted> deleted;
    QSet<qint64> deletedIds;
    QHash<QString, ZKLocalRecordFileEntry> newestDeleted; // by save path
    bool cut = false;
    for (qsizetype v = 0; v < volumes.size(); ++v) {
        Volume &volume = volumes[v];
        if (!volume.deleting)
            continue;
        if (!volume.sharedFile.isEmpty() && volume.planned < volume.lacking) {
            VolumeWatch stop;
            stop.state = LoopShared;
            stop.measuredPath = volume.measuredPath;
            stop.stateFree = volume.freeBefore;
            stop.margin = std::clamp<quint64>(volume.lacking, 1 << 20, kRoomRiseBytes);
            stop.sharedFile = volume.sharedFile;
            stop.savePaths = savePathsOn(v);
            stop.changes = changesOf(stop.savePaths);
            enterLoopState(volume.root, stop);
            volume.deleting = false;
            continue;
        }
        volume.cutHelps = volume.planned < volume.lacking && volume.openBytes > 0
            && volume.planned + volume.openBytes >= volume.lacking;
        const bool covers = volume.planned >= volume.lacking || volume.cutHelps
            || (volume.youngBytes > 0 && volume.planned + volume.openBytes + volume.youngBytes >= volume.lacking);
        if (!covers) {
            volume.deleting = false;
            // Held recordings (Local Playback, another program) or those kept for their age
            // stand in the way for a while: told otherwise. Else the room is other files'.
            const bool heldHelps = volume.heldBytes > 0
                && volume.planned + volume.openBytes + volume.youngBytes + volume.heldBytes >= volume.lacking;
            if (heldHelps || volume.keptByAge) {
                for (const Below &b : std::as_const(below))
                    if (b.volume == v)
                        m->setSavePathHeldOpen(b.index, heldHelps && volume.heldByConsole);
                continue;
            }
            for (const ZKLocalRecordFileEntry &entry : std::as_const(entries))
                if (volumeOf(entry) == v)
                    volume.recordingsBytes += diskBytes(QDir::fromNativeSeparators(entry.filePath));
            VolumeWatch stop;
            stop.state = LoopTooSmall;
            stop.measuredPath = volume.measuredPath;
            stop.stateFree = volume.freeBefore;
            stop.margin = std::clamp<quint64>((volume.lacking - volume.planned) / 2, 1 << 20, kRoomRiseBytes);
            stop.savePaths = savePathsOn(v);
            stop.changes = changesOf(stop.savePaths);
            stop.told = uiText(kTextTooSmall)
                            .arg(QDir::toNativeSeparators(stop.savePaths.join(QStringLiteral(", "))))
                            .arg(megabytes(volume.lacking))
                            .arg(megabytes(volume.recordingsBytes))
                            .arg(megabytes(volume.totalBytes > volume.freeBefore + volume.recordingsBytes
                                               ? volume.totalBytes - volume.freeBefore - volume.recordingsBytes : 0));
            enterLoopState(volume.root, stop);
            continue;
        }
        for (const Below &b : std::as_const(below))
            if (b.volume == v)
                m->setSavePathHeldOpen(b.index, false);
        for (const ZKLocalRecordFileEntry &entry : std::as_const(volume.plan)) {
            if (volume.freed >= volume.lacking)
                break;
            const std::optional<quint64> taken = deleteRecording(entry);
            if (!taken)
                continue;
            const auto at = belowOf(QDir::fromNativeSeparators(entry.filePath));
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
            volume.freed += *taken;
        }
        volume.cutHelps = volume.freed < volume.lacking && volume.openBytes > 0
            && volume.freed + volume.openBytes >= volume.lacking;
        cut = cut || volume.cutHelps;
        // Its room is awaited; recording goes on there meanwhile: the reserve has room for it.
        VolumeWatch &watch = m_watch[volume.root];
        watch.recordOn = true;
        // Where only cutting makes it, the path stays full until the files are cut below.
        volume.waiting = volume.freed > 0 || !volume.cutHelps;
        if (volume.freed > 0) {
            watch.deletedAt = now;
            watch.measuredPath = volume.measuredPath;
            watch.freeBefore = volume.freeBefore;
            watch.expected = volume.freed;
            watch.bestBack = 0;
            watch.lastReading = now;
            watch.savePaths = savePathsOn(v);
            watch.maxId = 0;
            watch.sizes.clear();
            for (const ZKLocalRecordFileEntry &entry : std::as_const(entries))
                watch.maxId = std::max(watch.maxId, entry.ID);
            for (const ZKLocalRecordFileEntry &entry : std::as_const(entries))
                if (!deletedIds.contains(entry.ID) && volumeOf(entry) == v
                    && (entry.recording || !entry.SaveTime.isValid() || entry.SaveTime.secsTo(now) < 3600)) {
                    const QString path = QDir::fromNativeSeparators(entry.filePath);
                    watch.sizes.insert(entry.ID, diskBytes(path) + pictureBytes(path));
                }
        }
    }
    remeasureFullPaths();
    for (const Below &b : std::as_const(below))
        if (volumes.at(b.volume).waiting && m_watch.value(volumes.at(b.volume).root).state == LoopDeleting)
            m->setSavePathFlag(b.index, ZKTreeModel::SavePathUsable);

    if (!deleted.isEmpty()) {
        {
            QMutexLocker notices(&m_noticeMutex);
            for (const Deleted &d : std::as_const(deleted)) {
                // The log has one row per pass and path: how many of which day.
                const QString row = uiText(kTextRecordingsDeleted).arg(d.count).arg(d.day.toString(Qt::ISODate),
                                                                                       QDir::toNativeSeparators(d.savePath));
                logLoopRecording(row);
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
        bool first = false;
        for (const Volume &volume : std::as_const(volumes))
            if (volume.cutHelps && !m_watch[volume.root].cutting) {
                m_watch[volume.root].cutting = true;
                first = true;
            }
        if (first)
            qCInfo(lcLocalRecord) << "the files being written are cut to make room";
        emit cutRecordFilesReq();
        // Cut on this thread (the engine's pass): closed now, and a later check deletes them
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
    for (const Volume &volume : std::as_const(volumes))
        if (volume.deleting && volume.freed >= volume.lacking)
            m_watch[volume.root].cutting = false; // the closed recordings made it: an episode of cuts is over
    return !noUsablePath();
}

void ZKLocalRecordFileMng::enterLoopState(const QString &root, VolumeWatch stop)
{
    ZKTreeModel *m = model();
    VolumeWatch &watch = m_watch[root];
    if (!m || watch.state == stop.state)
        return;
    stop.causeRead = m_now();
    if (stop.told.isEmpty())
        stop.told = stopText(stop, std::nullopt);
    watch = stop;
    const QList<SavePathInfo> paths = m->savePaths();
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (watch.savePaths.contains(paths.at(i).path)) {
            // It counts as full: recording goes to another path with room, or stops.
            m->setSavePathFlag(int(i), ZKTreeModel::SavePathFull);
            m->setSavePathHeldOpen(int(i), false);
            endKeepNotice(paths.at(i).path);
        }
    const QString shown = watch.savePaths.join(QStringLiteral(", "));
    const char *why = watch.state == LoopNoRoomBack ? "deleting its recordings gave no room back"
        : watch.state == LoopShared                 ? "its oldest recordings share their extents with a snapshot or a copy"
                                                    : "all it may delete would not cover the lack";
    qCWarning(lcLocalRecord).noquote() << QStringLiteral("Loop Recording stopped deleting on %1: %2").arg(shown, QLatin1String(why));
    // One volume, one notice, one row.
    notifyStanding(stopNoticeKey(root), watch.told);
    logLoopRecording(watch.told);
    storeStop(watch, true);
}

QString ZKLocalRecordFileMng::stopText(const VolumeWatch &watch, const std::optional<Platform::DiskSpace> &space) const
{
    const QString shown = QDir::toNativeSeparators(watch.savePaths.join(QStringLiteral(", ")));
    if (watch.state == LoopNoRoomBack)
        return uiText(kTextNoRoomBack).arg(shown);
    if (watch.state == LoopShared)
        return uiText(kTextShared).arg(shown);
    if (!space)
        return watch.told;
    // The figures as the volume has them now.
    quint64 recordings = 0;
    if (const ZKLocalRecordFileInfosMng *files = index())
        for (const ZKLocalRecordFileEntry &entry : files->entries()) {
            const QString path = QDir::fromNativeSeparators(entry.filePath);
            if (std::any_of(watch.savePaths.cbegin(), watch.savePaths.cend(),
                            [&path](const QString &savePath) { return path.startsWith(folderPrefix(savePath)); }))
                recordings += diskBytes(path);
        }
    const quint64 reserve = quint64(kUsableMB) << 20;
    const quint64 lacking = space->freeBytes < reserve ? reserve - space->freeBytes : 0;
    const quint64 used = space->totalBytes > space->freeBytes ? space->totalBytes - space->freeBytes : 0;
    return uiText(kTextTooSmall)
        .arg(shown)
        .arg(megabytes(lacking))
        .arg(megabytes(recordings))
        .arg(megabytes(used > recordings ? used - recordings : 0));
}

void ZKLocalRecordFileMng::storeStop(const VolumeWatch &watch, bool stopped)
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    for (const SavePathInfo &path : m->savePaths())
        if (watch.savePaths.contains(path.path))
            m->setLoopStop(path.identity, stopped ? storedStop(watch.state, watch.stateFree, watch.margin, watch.sharedFile)
                                                  : QString());
}

void ZKLocalRecordFileMng::takeUpStoredStops()
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    const QList<SavePathInfo> paths = m->savePaths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const SavePathInfo &path = paths.at(i);
        const QStringList stored = path.identity.isEmpty() ? QStringList() : m->loopStop(path.identity).split(QLatin1Char(';'));
        if (stored.size() < 4 || path.flag == ZKTreeModel::SavePathUnchecked || path.flag == ZKTreeModel::SavePathMissing)
            continue;
        bool stateOk = false;
        bool freeOk = false;
        bool marginOk = false;
        const int state = stored.at(0).toInt(&stateOk);
        const quint64 freeBytes = stored.at(1).toULongLong(&freeOk);
        const quint64 margin = stored.at(2).toULongLong(&marginOk);
        if (!stateOk || !freeOk || !marginOk || state < LoopNoRoomBack || state > LoopShared) {
            qCWarning(lcLocalRecord) << "a kept Loop Recording stop of" << path.path << "cannot be read; it is dropped";
            m->setLoopStop(path.identity, QString());
            continue;
        }
        const std::optional<Platform::DiskSpace> space = ZKLocalDiskInfo::diskSpace(path.path);
        if (!space)
            continue; // read again at the next start
        VolumeWatch &watch = m_watch[space->rootPath];
        if (watch.state == LoopDeleting) {
            watch = VolumeWatch();
            watch.state = state;
            watch.measuredPath = path.path;
            watch.stateFree = freeBytes;
            watch.margin = margin;
            watch.sharedFile = stored.mid(3).join(QLatin1Char(';'));
        }
        watch.savePaths << path.path;
        watch.changes.insert(path.path, path.operatorChanges);
        // A start records there no more than the last run did.
        m->setSavePathFlag(int(i), ZKTreeModel::SavePathFull);
    }
    for (auto it = m_watch.begin(); it != m_watch.end(); ++it)
        if (it->state != LoopDeleting && !it->causeRead.isValid()) {
            it->told = stopText(*it, ZKLocalDiskInfo::diskSpace(it->measuredPath));
            qCWarning(lcLocalRecord).noquote()
                << QStringLiteral("Loop Recording still does not delete on %1, as the last run left it").arg(it->savePaths.join(QStringLiteral(", ")));
            notifyStanding(stopNoticeKey(it.key()), it->told);
        }
}

quint64 ZKLocalRecordFileMng::writtenSince(const VolumeWatch &watch, const QString &root) const
{
    Q_UNUSED(root)
    const ZKLocalRecordFileInfosMng *files = index();
    if (!files)
        return 0;
    quint64 written = 0;
    for (const ZKLocalRecordFileEntry &entry : files->entries()) {
        const auto before = watch.sizes.constFind(entry.ID);
        // Closed long before the pass: it does not grow.
        if (before == watch.sizes.cend() && entry.ID <= watch.maxId)
            continue;
        const QString path = QDir::fromNativeSeparators(entry.filePath);
        if (!std::any_of(watch.savePaths.cbegin(), watch.savePaths.cend(),
                         [&path](const QString &savePath) { return path.startsWith(folderPrefix(savePath)); }))
            continue;
        // Begun meanwhile, it counts whole, pictures and all.
        const quint64 now = diskBytes(path) + pictureBytes(path);
        const quint64 then = before == watch.sizes.cend() ? 0 : *before;
        if (now > then)
            written += now - then;
    }
    return written;
}

void ZKLocalRecordFileMng::settleLoopStates()
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    QMutexLocker lock(&m_stateMutex);
    if (!m_storedTaken) {
        m_storedTaken = true;
        takeUpStoredStops();
    }
    const QList<SavePathInfo> paths = m->savePaths();
    const QDateTime now = m_now();
    for (auto it = m_watch.begin(); it != m_watch.end(); ++it) {
        VolumeWatch &watch = it.value();
        if (watch.state == LoopDeleting) {
            if (!watch.deletedAt.isValid())
                continue;
            // The room of the pass is read, settled, while it is awaited: it counts as back
            // if it showed at any reading, whatever another program writes later.
            const qint64 since = watch.lastReading.secsTo(now);
            if (since >= 0 && since < kRoomReadingSecs)
                continue;
            watch.lastReading = now;
            const std::optional<Platform::DiskSpace> space = settledSpace(watch.measuredPath);
            if (!space)
                continue;
            if ((space->freeBytes >> 20) >= kUsableMB && watch.deletedAt.secsTo(now) >= kRoomWaitSecs) {
                // Room again after the wait: nothing to judge.
                watch.deletedAt = QDateTime();
                watch.sizes.clear();
                watch.bestBack = 0;
                continue;
            }
            const quint64 seen = space->freeBytes + writtenSince(watch, it.key());
            watch.bestBack = std::max(watch.bestBack, seen > watch.freeBefore ? seen - watch.freeBefore : 0);
            continue;
        }
        // The operator changed one of its paths (another folder, switched off or on, made
        // again): it is tried afresh.
        bool ended = false;
        for (const QString &savePath : std::as_const(watch.savePaths)) {
            const auto path = std::find_if(paths.cbegin(), paths.cend(), [&savePath](const SavePathInfo &p) { return p.path == savePath; });
            ended = ended || path == paths.cend() || path->flag == ZKTreeModel::SavePathUnchecked
                || path->operatorChanges != watch.changes.value(savePath);
        }
        if (!ended) {
            const qint64 since = watch.causeRead.isValid() ? watch.causeRead.secsTo(now) : kCauseReadingSecs;
            if (since >= 0 && since < kCauseReadingSecs)
                continue;
            // Its cause read again: the settled room risen by itself (the snapshot or the other
            // files deleted), the recording no longer sharing its extents.
            watch.causeRead = now;
            const std::optional<Platform::DiskSpace> space = settledSpace(watch.measuredPath);
            if (space && (space->freeBytes > watch.stateFree + watch.margin || (space->freeBytes >> 20) >= kUsableMB)) {
                ended = true;
            } else if (watch.state == LoopShared) {
                const Platform::FileFacts facts = factsOf(watch.sharedFile, std::nullopt);
                ended = !facts.present || facts.shared == Platform::FileFacts::No;
            }
            if (!ended) {
                // Its figures follow the volume.
                const QString text = stopText(watch, space);
                if (text != watch.told) {
                    // Replaced, not added below the figures it told before.
                    watch.told = text;
                    notifyStanding(stopNoticeKey(it.key()), QString());
                    notifyStanding(stopNoticeKey(it.key()), text);
                }
                continue;
            }
        }
        const QString shown = watch.savePaths.join(QStringLiteral(", "));
        qCInfo(lcLocalRecord).noquote() << QStringLiteral("Loop Recording deletes on %1 again").arg(shown);
        logLoopRecording(uiText(kTextDeletesAgain).arg(QDir::toNativeSeparators(shown)));
        notifyStanding(stopNoticeKey(it.key()), QString());
        storeStop(watch, false);
        // Measured again by this check: they may still be short of room.
        watch = VolumeWatch();
    }
}

bool ZKLocalRecordFileMng::awaitingRoom(const QString &path) const
{
    const std::optional<Platform::DiskSpace> space = ZKLocalDiskInfo::diskSpace(path);
    if (!space)
        return false;
    QMutexLocker lock(&m_stateMutex);
    const auto watch = m_watch.constFind(space->rootPath);
    if (watch == m_watch.cend() || watch->state != LoopDeleting || !watch->deletedAt.isValid())
        return false;
    const qint64 waited = watch->deletedAt.secsTo(m_now());
    return waited < kRoomWaitSecs;
}

void ZKLocalRecordFileMng::tellDeletions()
{
    QString text;
    QStringList keptEnough;
    {
        QMutexLocker lock(&m_noticeMutex);
        const QDateTime now = m_now();
        // A path told too small that did not fall short for an hour keeps enough again.
        for (auto it = m_shortPaths.begin(); it != m_shortPaths.end();) {
            if (it.value().secsTo(now) >= kShortKeepSecs || !it.value().isValid()) {
                keptEnough << it.key();
                m_keepTold.remove(it.key());
                it = m_shortPaths.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const QString &path : std::as_const(keptEnough))
        notifyStanding(keepNoticeKey(path), QString());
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
    bool ended = false;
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
            m_keepTold.remove(savePath);
            if (m_shortPaths.remove(savePath))
                ended = true;
        } else if (kept > 0) {
            m_shortPaths.insert(savePath, now);
            const QString span = kept < 120 ? uiText(kTextSeconds).arg(kept) : uiText(kTextMinutes).arg((kept + 30) / 60);
            // Told again only when what it keeps changed: the figure follows the path.
            if (m_keepTold.value(savePath) == span)
                return;
            ended = m_keepTold.contains(savePath);
            m_keepTold.insert(savePath, span);
            if (!ended)
                qCWarning(lcLocalRecord).noquote()
                    << QStringLiteral("save path %1 is too small for what is recorded to it: it keeps only about %2 of "
                                      "recordings for the %3 channel(s) recording to it")
                           .arg(savePath, span)
                           .arg(channels.size());
            text = uiText(kTextPathTooSmall).arg(noticePath(savePath), span).arg(channels.size());
        }
    }
    // It stands while the path keeps too little, not for a moment; a new figure replaces the old.
    if (ended)
        notifyStanding(keepNoticeKey(savePath), QString());
    if (!text.isEmpty())
        notifyStanding(keepNoticeKey(savePath), text);
}

void ZKLocalRecordFileMng::endKeepNotice(const QString &savePath)
{
    {
        QMutexLocker lock(&m_noticeMutex);
        m_keepTold.remove(savePath);
        if (!m_shortPaths.remove(savePath))
            return;
    }
    notifyStanding(keepNoticeKey(savePath), QString());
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
