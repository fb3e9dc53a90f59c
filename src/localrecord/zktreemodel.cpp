#include "zktreemodel.h"
#include "localrecordhelpers.h"
#include "savepathidentity.h"

#include "zklocaldiskinfo.h"
#include "zklocalrecordfileinfo.h"
#include "zklocalrecordfileinfosmng.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/session/zksubsystemhooks.h"

#include <QDate>
#include <QDebug>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <algorithm>

namespace {
constexpr int kTextFolderFailedBefore = 535;
constexpr int kTextFolderFailedAfter = 536;
const QString kFolderName = QStringLiteral("localRecordFile/");
const QString kSettingsGroup = QStringLiteral("LocalRecordSaveMng");
const QString kCurrentKey = QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex");

QPointer<ZKTreeModel> g_instance;
QMutex g_sourceMutex;
ZKTreeModel::VolumeSource g_volumeSource;

QList<Platform::DiskVolume> volumes()
{
    ZKTreeModel::VolumeSource source;
    {
        QMutexLocker lock(&g_sourceMutex);
        source = g_volumeSource;
    }
    if (source)
        return source();
    // A deployment (and every test) may name the disks to propose instead of the PC's own.
    if (qEnvironmentVariableIsSet("ORVADEX_FIXED_DISKS")) {
        QList<Platform::DiskVolume> named;
        for (const QString &root : qEnvironmentVariable("ORVADEX_FIXED_DISKS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            Platform::DiskVolume v;
            v.rootPath = root;
            named.append(v);
        }
        return named;
    }
    return Platform::fixedDisks();
}

// Folder text without a trailing "/", "\" as "/", for comparing save paths.
QString folderKey(const QString &path)
{
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

quint64 usableOf(quint64 freeMB)
{
    return freeMB > ZKTreeModel::kReserveMB ? freeMB - ZKTreeModel::kReserveMB : 0;
}

bool anyFlagged(const QList<SavePathInfo> &paths, int flag)
{
    return std::any_of(paths.cbegin(), paths.cend(), [flag](const SavePathInfo &entry) { return entry.flag == flag; });
}

// Recordings of a path stored without identity looked for in its folder: the newest few tell.
constexpr int kIndexedFilesLookedFor = 64;

// The folder is the save path's own: it carries the path's identity, or, for a path stored before
// paths knew their disk, it looks like its own (SavePathIdentity::looksLikeItsOwn).
bool ownFolder(const QString &path, const QString &identity)
{
    if (!identity.isEmpty())
        return SavePathIdentity::carries(path, identity);
    if (!QFileInfo(path).isDir())
        return false;
    if (!SavePathIdentity::read(path).isEmpty())
        return true;
    return SavePathIdentity::looksLikeItsOwn(path, ZKLocalRecordFileInfoTable().newestPathsBelow(path, kIndexedFilesLookedFor));
}

// The same, and a path stored without identity that is found there takes the one its folder
// carries, or is given one: *adopted is set then.
bool ownFolderAdopting(SavePathInfo &entry, bool *adopted)
{
    if (!entry.identity.isEmpty())
        return SavePathIdentity::carries(entry.path, entry.identity);
    if (!ownFolder(entry.path, entry.identity))
        return false;
    const QString identity = SavePathIdentity::mark(entry.path);
    if (identity.isEmpty())
        return true; // there, but it cannot be marked now: tried again at the next check
    qCInfo(lcLocalRecord) << "save path stored without identity found with its recordings, identity noted:" << entry.path;
    entry.identity = identity;
    if (adopted)
        *adopted = true;
    return true;
}

} // namespace

ZKTreeModel *ZKTreeModel::getInstance()
{
    if (!g_instance)
        g_instance = new ZKTreeModel;
    return g_instance;
}

ZKTreeModel *ZKTreeModel::instance()
{
    return g_instance;
}

ZKTreeModel::ZKTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
    m_groupIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("addgroup")));
    m_deviceIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("device")));
    m_channelIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("channel")));
    for (int i = 0; i < kWindowCount; ++i)
        m_channelFileLists.append(new ChannelFileList);
    m_timeProbe = &ZKTreeModel::probeWithPlaySdk;
    refreshSavePaths();
    installGroupsModelLinks();
    // Created by the service locator after the groups model and the index it lists.
    loadRecordFiles();
}

ZKTreeModel::~ZKTreeModel()
{
    clearWindowFiles();
    qDeleteAll(m_channelFileLists);
    clearTree();
    qDeleteAll(m_detached);
    if (ZKGroupsModel *groups = ZKGroupsModel::instance())
        groups->setLocalPlaybackQuery({});
}

void ZKTreeModel::setVolumeSource(VolumeSource source)
{
    QMutexLocker lock(&g_sourceMutex);
    g_volumeSource = std::move(source);
}

// --- save paths ----------------------------------------------------------------------------

void ZKTreeModel::refreshEntryLocked(SavePathInfo &entry)
{
    // A missing folder is not measured: the figures would be those of the disk beneath.
    if (entry.flag == SavePathMissing || !ownFolder(entry.path, entry.identity))
        return;
    quint64 total = 0;
    quint64 free = 0;
    if (!ZKLocalDiskInfo::getDiskSpace(entry.path, &total, &free))
        return; // unmeasured: left as it was
    entry.totalMB = total;
    entry.usableMB = usableOf(free);
    if (free <= kReserveMB && entry.flag != SavePathUnchecked)
        entry.flag = SavePathFull;
}

void ZKTreeModel::scanVolumesLocked()
{
    const QString system = QDir::rootPath();
    for (const Platform::DiskVolume &volume : volumes()) {
        if (volume.readOnly || folderKey(volume.rootPath) == folderKey(system))
            continue;
        // A volume this user cannot write to is no place for its recordings.
        if (!QFileInfo(volume.rootPath).isWritable())
            continue;
        QString root = volume.rootPath;
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        const QString folder = root + kFolderName;
        if (!QDir().mkpath(folder)) {
            notify(uiText(kTextFolderFailedBefore) + folder + uiText(kTextFolderFailedAfter));
            continue;
        }
        quint64 total = 0;
        quint64 free = 0;
        if (!ZKLocalDiskInfo::getDiskSpace(folder, &total, &free))
            continue;
        m_savePaths.append({folder, free > kReserveMB ? int(SavePathUsable) : int(SavePathFull), total, usableOf(free),
                            SavePathIdentity::mark(folder)});
    }
    // A PC with one volume records into the client's own data folder on it.
    const AppConfig *config = AppConfig::instance();
    if (m_savePaths.isEmpty() && config && !config->dataFolder.isEmpty()) {
        QString base = config->dataFolder;
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        const QString folder = base + kFolderName;
        quint64 total = 0;
        quint64 free = 0;
        if (!QDir().mkpath(folder))
            notify(uiText(kTextFolderFailedBefore) + folder + uiText(kTextFolderFailedAfter));
        else if (ZKLocalDiskInfo::getDiskSpace(folder, &total, &free))
            m_savePaths.append({folder, free > kReserveMB ? int(SavePathUsable) : int(SavePathFull), total, usableOf(free),
                                SavePathIdentity::mark(folder)});
    }
}

void ZKTreeModel::refreshSavePaths()
{
    QStringList gone;
    bool dropped = false;
    bool adopted = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_savePaths.isEmpty()) {
            for (SavePathInfo &entry : m_savePaths)
                refreshEntryLocked(entry);
        } else if (!loadSavePathsLocked()) {
            // The first start: the proposal is stored at once, so that the next start reads the
            // same folders back whatever is mounted then. No settings yet: every folder is tried.
            scanVolumesLocked();
            for (SavePathInfo &entry : m_savePaths)
                entry.flag = SavePathUsable;
            m_curSavePathInfoIndex = -1;
            if (QSettings *settings = AppConfig::settings(); settings && !m_savePaths.isEmpty())
                saveSavePathsLocked(settings);
        }
        dropped = checkFoldersLocked(&gone, &adopted);
    }
    if (adopted)
        saveAdoptedIdentities();
    for (const QString &folder : std::as_const(gone))
        notify(uiText(kTextFolderMissing).arg(QDir::toNativeSeparators(folder)));
    if (dropped)
        emit curSavePathChangeReq();
}

bool ZKTreeModel::loadSavePaths()
{
    QMutexLocker lock(&m_mutex);
    return loadSavePathsLocked();
}

bool ZKTreeModel::loadSavePathsLocked()
{
    QSettings *settings = AppConfig::settings();
    if (!settings)
        return false;
    QList<SavePathInfo> stored;
    QList<int> positions; // stored position -> list index, -1 for an entry left out
    const int n = settings->beginReadArray(kSettingsGroup);
    for (int i = 0; i < n; ++i) {
        settings->setArrayIndex(i);
        const QString path = QDir::fromNativeSeparators(settings->value(QStringLiteral("Filepath")).toString());
        bool ok = false;
        const int flag = settings->value(QStringLiteral("flag")).toInt(&ok);
        positions.append(-1);
        if (path.trimmed().isEmpty())
            continue;
        // A folder stored twice is one save path.
        for (qsizetype j = 0; j < stored.size(); ++j)
            if (folderKey(stored.at(j).path) == folderKey(path))
                positions.last() = int(j);
        if (positions.last() >= 0)
            continue;
        SavePathInfo entry;
        entry.path = path;
        entry.flag = ok && flag >= SavePathFull && flag <= SavePathUnchecked ? flag : int(SavePathUsable);
        entry.identity = settings->value(QStringLiteral("Identity")).toString().trimmed();
        positions.last() = int(stored.size());
        stored.append(entry);
    }
    settings->endArray();
    if (stored.isEmpty())
        return false;
    bool ok = false;
    const int current = settings->value(kCurrentKey, -1).toInt(&ok);
    m_savePaths = stored;
    m_curSavePathInfoIndex = ok && current >= 0 && current < positions.size() ? positions.at(current) : -1;
    for (SavePathInfo &entry : m_savePaths)
        refreshEntryLocked(entry);
    return true;
}

void ZKTreeModel::saveSavePaths()
{
    QSettings *settings = AppConfig::settings();
    if (!settings)
        return;
    QMutexLocker lock(&m_mutex);
    saveSavePathsLocked(settings);
}

void ZKTreeModel::saveSavePathsLocked(QSettings *settings)
{
    settings->remove(kSettingsGroup);
    settings->beginWriteArray(kSettingsGroup, int(m_savePaths.size()));
    for (qsizetype i = 0; i < m_savePaths.size(); ++i) {
        settings->setArrayIndex(int(i));
        const int flag = m_savePaths.at(i).flag;
        settings->setValue(QStringLiteral("Filepath"), m_savePaths.at(i).path);
        // Whether a folder is there is seen anew at every start.
        settings->setValue(QStringLiteral("flag"), flag == SavePathMissing ? int(SavePathUsable) : flag);
        if (!m_savePaths.at(i).identity.isEmpty())
            settings->setValue(QStringLiteral("Identity"), m_savePaths.at(i).identity);
    }
    settings->endArray();
    settings->setValue(kCurrentKey, m_curSavePathInfoIndex);
    settings->sync();
}

bool ZKTreeModel::checkFoldersLocked(QStringList *gone, bool *adopted)
{
    bool dropped = false;
    for (qsizetype i = 0; i < m_savePaths.size(); ++i) {
        SavePathInfo &entry = m_savePaths[i];
        if (entry.flag == SavePathUnchecked)
            continue;
        // An empty mount point or the disk beneath is a folder too: only the path's own counts.
        const bool there = ownFolderAdopting(entry, adopted);
        if (!there && entry.flag != SavePathMissing) {
            qCWarning(lcLocalRecord) << "save path folder is missing, nothing is recorded there:" << entry.path;
            entry.flag = SavePathMissing;
            gone->append(entry.path);
            if (i == m_curSavePathInfoIndex) {
                m_curSavePathInfoIndex = -1;
                dropped = true;
            }
        } else if (there && entry.flag == SavePathMissing) {
            quint64 total = 0;
            quint64 free = 0;
            const bool measured = ZKLocalDiskInfo::getDiskSpace(entry.path, &total, &free);
            qCInfo(lcLocalRecord) << "save path folder is back:" << entry.path;
            // Unmeasured, it is tried: the disk rule measures the current path before recording.
            entry.flag = !measured || free > kReserveMB ? SavePathUsable : SavePathFull;
            if (measured) {
                entry.totalMB = total;
                entry.usableMB = usableOf(free);
            }
        }
    }
    return dropped;
}

void ZKTreeModel::saveAdoptedIdentities()
{
    // The settings are written on the model's thread only.
    if (QThread::currentThread() == thread())
        saveSavePaths();
    else
        QMetaObject::invokeMethod(this, [this] { saveSavePaths(); }, Qt::QueuedConnection);
}

void ZKTreeModel::checkSavePathFolders()
{
    QStringList gone;
    bool dropped = false;
    bool adopted = false;
    {
        QMutexLocker lock(&m_mutex);
        dropped = checkFoldersLocked(&gone, &adopted);
    }
    if (adopted)
        saveAdoptedIdentities();
    for (const QString &folder : std::as_const(gone))
        notify(uiText(kTextFolderMissing).arg(QDir::toNativeSeparators(folder)));
    if (dropped)
        emit curSavePathChangeReq();
}

bool ZKTreeModel::changeSavePath(int index, const QString &path, quint64 *totalMB, quint64 *freeMB, bool apply)
{
    bool dropped = false;
    {
        QMutexLocker lock(&m_mutex);
        if (index < 0 || index >= m_savePaths.size())
            return false;
        quint64 total = 0;
        quint64 free = 0;
        if (!ZKLocalDiskInfo::getDiskSpace(path, &total, &free))
            return false;
        if (totalMB)
            *totalMB = total;
        if (freeMB)
            *freeMB = free;
        if (free <= kReserveMB)
            return false;
        if (!apply)
            return true;
        // The operator's own choice of another folder is made and marked; the path as it was is
        // never made again (a Save with nothing changed, a folder whose disk is away).
        SavePathInfo &entry = m_savePaths[index];
        if (folderKey(entry.path) != folderKey(path)) {
            if (!QDir().mkpath(path))
                return false;
            const QString identity = SavePathIdentity::mark(path);
            if (identity.isEmpty())
                return false;
            entry.identity = identity;
        }
        entry.path = QDir::fromNativeSeparators(path);
        if (index == m_curSavePathInfoIndex) {
            m_curSavePathInfoIndex = -1;
            dropped = true;
        }
    }
    if (dropped)
        emit curSavePathChangeReq();
    return true;
}

int ZKTreeModel::addSavePath(const QString &path, quint64 *totalMB, quint64 *freeMB)
{
    QString folder = QDir::fromNativeSeparators(path.trimmed());
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return -1;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QMutexLocker lock(&m_mutex);
    // A listed path that is there is refused; one that is missing the operator makes again.
    qsizetype listed = -1;
    for (qsizetype i = 0; i < m_savePaths.size(); ++i)
        if (folderKey(m_savePaths.at(i).path) == folderKey(folder)) {
            if (ownFolder(m_savePaths.at(i).path, m_savePaths.at(i).identity))
                return -1;
            listed = i;
        }
    quint64 total = 0;
    quint64 free = 0;
    if (!ZKLocalDiskInfo::getDiskSpace(folder, &total, &free))
        return -1;
    if (totalMB)
        *totalMB = total;
    if (freeMB)
        *freeMB = free;
    if (free <= kReserveMB || !QDir().mkpath(folder))
        return -1;
    // Noted on the folder: from now on the path is there only where this is found.
    const QString identity = SavePathIdentity::mark(folder);
    if (identity.isEmpty())
        return -1;
    const SavePathInfo added{folder, int(SavePathUsable), total, usableOf(free), identity};
    if (listed >= 0) {
        qCInfo(lcLocalRecord) << "missing save path made again by the operator:" << folder;
        m_savePaths[listed] = added;
        return int(listed);
    }
    m_savePaths.append(added);
    return int(m_savePaths.size() - 1);
}

void ZKTreeModel::setSavePathChecked(int index, int checkState)
{
    int emits = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (index < 0 || index >= m_savePaths.size())
            return;
        SavePathInfo &entry = m_savePaths[index];
        if (checkState != Qt::Checked) {
            entry.flag = SavePathUnchecked;
            if (index == m_curSavePathInfoIndex) {
                m_curSavePathInfoIndex = -1;
                emits = 1;
            }
        } else if (!ownFolder(entry.path, entry.identity)) {
            entry.flag = SavePathMissing;
            if (index == m_curSavePathInfoIndex) {
                m_curSavePathInfoIndex = -1;
                emits = 1;
            }
        } else {
            const std::optional<quint64> free = ZKLocalDiskInfo::freeSpaceMB(entry.path);
            if (free && *free > kReserveMB) {
                entry.flag = SavePathUsable;
            } else if (free || entry.flag == SavePathUnchecked) {
                // Unmeasurable: a path the operator just switched on waits for the next check.
                entry.flag = SavePathFull;
                if (index == m_curSavePathInfoIndex) {
                    m_curSavePathInfoIndex = -1;
                    ++emits;
                }
            }
            if (m_curSavePathInfoIndex == -1)
                ++emits;
        }
    }
    for (int i = 0; i < emits; ++i)
        emit curSavePathChangeReq();
}

int ZKTreeModel::chooseCurrentLocked()
{
    if (m_curSavePathInfoIndex >= 0 && m_curSavePathInfoIndex < m_savePaths.size())
        return m_curSavePathInfoIndex;
    m_curSavePathInfoIndex = -1;
    for (qsizetype i = 0; i < m_savePaths.size(); ++i)
        if (m_savePaths.at(i).flag == SavePathUsable) {
            m_curSavePathInfoIndex = int(i);
            break;
        }
    return m_curSavePathInfoIndex;
}

int ZKTreeModel::currentSavePathIndex()
{
    QMutexLocker lock(&m_mutex);
    return chooseCurrentLocked();
}

QString ZKTreeModel::currentSavePath()
{
    QMutexLocker lock(&m_mutex);
    const int i = chooseCurrentLocked();
    return i < 0 ? QString() : m_savePaths.at(i).path;
}

bool ZKTreeModel::noUsableSavePath() const
{
    QMutexLocker lock(&m_mutex);
    return !anyFlagged(m_savePaths, SavePathUsable);
}

bool ZKTreeModel::hasFullSavePath() const
{
    QMutexLocker lock(&m_mutex);
    return anyFlagged(m_savePaths, SavePathFull);
}

void ZKTreeModel::releaseSavePathAfterDelete(const QString &filePath)
{
    const QString file = QDir::fromNativeSeparators(filePath);
    const QString dayFolder = QFileInfo(file).absolutePath();
    const QString savePath = folderKey(QFileInfo(dayFolder).absolutePath());
    qCDebug(lcLocalRecord) << "record file deleted:" << filePath;
    bool matched = false;
    {
        QMutexLocker lock(&m_mutex);
        for (SavePathInfo &entry : m_savePaths) {
            if (folderKey(entry.path) != savePath)
                continue;
            matched = true;
            if (entry.flag == SavePathFull)
                entry.flag = SavePathUsable;
        }
    }
    // Only the day folder the deletion emptied goes, never the save path itself.
    if (matched && QDir(dayFolder).exists() && QDir(dayFolder).isEmpty() && !QDir().rmdir(dayFolder))
        qCDebug(lcLocalRecord) << "day folder cannot be removed:" << dayFolder;
}

void ZKTreeModel::removeEmptyDayFolders()
{
    QList<std::pair<QString, QString>> roots; // folder, identity
    {
        QMutexLocker lock(&m_mutex);
        for (const SavePathInfo &entry : m_savePaths)
            if (entry.flag != SavePathMissing)
                roots.append({folderKey(entry.path), entry.identity});
    }
    for (const auto &[root, identity] : std::as_const(roots)) {
        if (!ownFolder(root, identity))
            continue; // a volume not mounted now; the others are still cleaned
        const QDir dir(root);
        for (const QFileInfo &day : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!QDate::fromString(day.fileName(), QStringLiteral("yyyyMMdd")).isValid())
                continue;
            if (QDir(day.absoluteFilePath()).isEmpty() && !dir.rmdir(day.fileName()))
                qCDebug(lcLocalRecord) << "day folder cannot be removed:" << day.absoluteFilePath();
        }
    }
}

bool ZKTreeModel::isSavePathPresent(const QString &folder) const
{
    QString path;
    QString identity;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = std::find_if(m_savePaths.cbegin(), m_savePaths.cend(),
                                     [&folder](const SavePathInfo &entry) { return folderKey(entry.path) == folderKey(folder); });
        if (it == m_savePaths.cend())
            return false;
        path = it->path;
        identity = it->identity;
    }
    return ownFolder(path, identity);
}

QStringList ZKTreeModel::storedSavePathsAway()
{
    QStringList away;
    QSettings *settings = AppConfig::settings();
    if (!settings)
        return away;
    const int n = settings->beginReadArray(kSettingsGroup);
    QList<std::pair<QString, QString>> stored;
    for (int i = 0; i < n; ++i) {
        settings->setArrayIndex(i);
        const QString path = QDir::fromNativeSeparators(settings->value(QStringLiteral("Filepath")).toString());
        if (!path.trimmed().isEmpty())
            stored.append({path, settings->value(QStringLiteral("Identity")).toString().trimmed()});
    }
    settings->endArray();
    for (const auto &[path, identity] : std::as_const(stored))
        if (!ownFolder(path, identity))
            away.append(path);
    return away;
}

QList<SavePathInfo> ZKTreeModel::savePaths() const
{
    QMutexLocker lock(&m_mutex);
    return m_savePaths;
}

void ZKTreeModel::setSavePathFlag(int index, int flag)
{
    QMutexLocker lock(&m_mutex);
    if (index >= 0 && index < m_savePaths.size())
        m_savePaths[index].flag = flag;
}

void ZKTreeModel::setCurrentSavePathIndex(int index)
{
    QMutexLocker lock(&m_mutex);
    m_curSavePathInfoIndex = (index >= 0 && index < m_savePaths.size()) ? index : -1;
}

int ZKTreeModel::currentSavePathIndexValue() const
{
    QMutexLocker lock(&m_mutex);
    return m_curSavePathInfoIndex;
}

