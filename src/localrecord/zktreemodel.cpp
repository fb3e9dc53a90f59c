#include "zktreemodel.h"
#include "localrecordhelpers.h"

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
    return source ? source() : Platform::diskVolumes();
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
        m_savePaths.append({folder, free > kReserveMB ? int(SavePathUsable) : int(SavePathFull), total, usableOf(free)});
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
            m_savePaths.append({folder, free > kReserveMB ? int(SavePathUsable) : int(SavePathFull), total, usableOf(free)});
    }
}

void ZKTreeModel::refreshSavePaths()
{
    QMutexLocker lock(&m_mutex);
    if (!m_savePaths.isEmpty()) {
        for (SavePathInfo &entry : m_savePaths)
            refreshEntryLocked(entry);
        return;
    }
    scanVolumesLocked();
    loadSavePathsLocked();
}

void ZKTreeModel::loadSavePaths()
{
    QMutexLocker lock(&m_mutex);
    loadSavePathsLocked();
}

void ZKTreeModel::loadSavePathsLocked()
{
    QSettings *settings = AppConfig::settings();
    if (!settings)
        return;
    const int n = settings->beginReadArray(kSettingsGroup);
    if (n == 0)
        for (SavePathInfo &entry : m_savePaths)
            entry.flag = SavePathUsable;
    for (int i = 0; i < n && i < m_savePaths.size(); ++i) {
        settings->setArrayIndex(i);
        const QString path = settings->value(QStringLiteral("Filepath")).toString();
        bool ok = false;
        const int flag = settings->value(QStringLiteral("flag")).toInt(&ok);
        if (!path.isEmpty())
            m_savePaths[i].path = QDir::fromNativeSeparators(path);
        if (ok && flag >= SavePathFull && flag <= SavePathUnchecked)
            m_savePaths[i].flag = flag;
    }
    settings->endArray();
    m_curSavePathInfoIndex = -1;
    if (n != 0) {
        bool ok = false;
        const int index = settings->value(kCurrentKey, -1).toInt(&ok);
        if (ok && index >= 0 && index < m_savePaths.size())
            m_curSavePathInfoIndex = index;
    }
}

void ZKTreeModel::saveSavePaths()
{
    QSettings *settings = AppConfig::settings();
    if (!settings)
        return;
    QMutexLocker lock(&m_mutex);
    settings->remove(kSettingsGroup);
    settings->beginWriteArray(kSettingsGroup, int(m_savePaths.size()));
    for (qsizetype i = 0; i < m_savePaths.size(); ++i) {
        settings->setArrayIndex(int(i));
        settings->setValue(QStringLiteral("Filepath"), m_savePaths.at(i).path);
        settings->setValue(QStringLiteral("flag"), m_savePaths.at(i).flag);
    }
    settings->endArray();
    settings->setValue(kCurrentKey, m_curSavePathInfoIndex);
    settings->sync();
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
        m_savePaths[index].path = QDir::fromNativeSeparators(path);
        if (index == m_curSavePathInfoIndex) {
            m_curSavePathInfoIndex = -1;
            dropped = true;
        }
    }
    if (dropped)
        emit curSavePathChangeReq();
    return true;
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
    for (const SavePathInfo &entry : m_savePaths)
        if (entry.flag == SavePathUsable)
            return false;
    return true;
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
            if (entry.flag != SavePathUnchecked)
                entry.flag = SavePathUsable;
        }
    }
    // Only the day folder the deletion emptied goes, never the save path itself.
    if (matched && QDir(dayFolder).exists() && QDir(dayFolder).isEmpty() && !QDir().rmdir(dayFolder))
        qCDebug(lcLocalRecord) << "day folder cannot be removed:" << dayFolder;
}

void ZKTreeModel::removeEmptyDayFolders()
{
    QStringList roots;
    {
        QMutexLocker lock(&m_mutex);
        for (const SavePathInfo &entry : m_savePaths)
            roots.append(folderKey(entry.path));
    }
    for (const QString &root : std::as_const(roots)) {
        if (!QFileInfo(root).isDir())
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

