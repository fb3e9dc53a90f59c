#include "zklocalrecordfilemng.h"

#include "zklocaldiskinfo.h"
#include "zklocalrecordfileinfo.h"
#include "zklocalrecordfileinfosmng.h"
#include "zktreemodel.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/zklogcategories.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

ZKLocalRecordFileMng *ZKLocalRecordFileMng::getInstance()
{
    static ZKLocalRecordFileMng *instance = new ZKLocalRecordFileMng;
    return instance;
}

ZKLocalRecordFileMng::ZKLocalRecordFileMng(QObject *parent)
    : QObject(parent)
{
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
    return QDate::currentDate() >= oldest->date().addDays(days);
}

std::optional<quint64> ZKLocalRecordFileMng::driveFreeMB(const QString &path) const
{
    return ZKLocalDiskInfo::freeSpaceMB(path);
}

void ZKLocalRecordFileMng::checkDisk(bool dirFull)
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    // A folder gone with its disk is left before anything is measured or deleted.
    m->checkSavePathFolders();
    if (!dirFull) {
        checkCurrentPath();
        return;
    }
    resumeWhenRoom();
}

void ZKLocalRecordFileMng::remeasureFullPaths()
{
    ZKTreeModel *m = model();
    const QList<SavePathInfo> paths = m->savePaths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths.at(i).flag != ZKTreeModel::SavePathFull)
            continue;
        const std::optional<quint64> free = driveFreeMB(paths.at(i).path);
        if (free && *free >= kUsableMB) {
            qCInfo(lcLocalRecord) << "save path has room again:" << paths.at(i).path;
            m->setSavePathFlag(int(i), ZKTreeModel::SavePathUsable);
        }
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
    // volume mounted, files deleted by hand.
    if (noUsablePath())
        remeasureFullPaths();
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

void ZKLocalRecordFileMng::deleteOldestDay()
{
    ZKLocalRecordFileInfosMng *files = index();
    ZKTreeModel *m = model();
    if (!files)
        return;
    // The oldest day that has something to delete: files being written are left alone. The
    // file page may delete entries meanwhile, so the rule works on copies and takes each entry
    // out of the index before it hands it on.
    const QList<ZKLocalRecordFileEntry> entries = files->entries();
    QDateTime oldest;
    for (const ZKLocalRecordFileEntry &entry : entries)
        if (!entry.recording && (!oldest.isValid() || entry.SaveTime < oldest))
            oldest = entry.SaveTime;
    if (!oldest.isValid())
        return;
    const QDate day = oldest.date();
    for (const ZKLocalRecordFileEntry &entry : entries) {
        // A file still being written would be lost with its recording.
        if (entry.SaveTime.date() != day || entry.recording)
            continue;
        const QString path = QDir::fromNativeSeparators(entry.filePath);
        const bool present = QFileInfo::exists(path);
        if (present && !QFile::remove(path)) {
            qCWarning(lcLocalRecord) << "record file cannot be deleted:" << path;
            continue;
        }
        if (!present)
            qCDebug(lcLocalRecord) << "record file already gone" << entry.ChannelId << path;
        // Null when the file page took it first or its row cannot be deleted.
        const std::unique_ptr<ZKLocalRecordFileInfo> taken = files->takeFileInfoById(entry.ID);
        if (!m)
            continue;
        if (present)
            m->releaseSavePathAfterDelete(path);
        if (taken)
            m->delRecordFile(taken.get());
    }
}

void ZKLocalRecordFileMng::nextUsableSavePath()
{
    ZKTreeModel *m = model();
    if (!m)
        return;
    // Deleting makes no room while no path is short of it (only missing folders).
    if (noUsablePath() && m->hasFullSavePath()) {
        deleteOldestDay();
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
}

void ZKLocalRecordFileMng::resumeCheck()
{
    resumeWhenRoom();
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
