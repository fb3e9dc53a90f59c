#include "zktreemodel.h"
#include "localrecordhelpers.h"
#include "savepathidentity.h"

#include "zklocaldiskinfo.h"
#include "zklocalrecordfileinfo.h"
#include "zklocalrecordfileinfosmng.h"
#include "zkrecordfilerepair.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/session/zksubsystemhooks.h"

#include <QDate>
#include <QDebug>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>

namespace {
constexpr int kTextFolderFailedBefore = 535;
constexpr int kTextFolderFailedAfter = 536;
const QString kFolderName = QStringLiteral("localRecordFile/");
const QString kSettingsGroup = QStringLiteral("LocalRecordSaveMng");
const QString kCurrentKey = QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex");
// Beside the save paths: what the disk rule keeps of each across a restart, by identity.
const QString kLoopStopsGroup = QStringLiteral("LocalRecordLoopStops");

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
// The disks of missing save paths are looked for at other places at most this often.
constexpr int kMovedSearchSecs = 5;

// Whether the folder is the save path's own now (ZKTreeModel::MissingCause, NotMissing when it
// is): it carries the path's identity on the disk noted with it, or, for a path stored before
// paths knew their disk, recordings the index names are found in it
// (SavePathIdentity::looksLikeItsOwn).
int folderCause(const QString &path, const QString &identity, const QString &volume)
{
    if (!identity.isEmpty()) {
        if (!SavePathIdentity::carries(path, identity))
            return ZKTreeModel::MissingAway;
        // A copied or cloned disk carries the identity too; its own file system tells it apart.
        if (!volume.isEmpty()) {
            const QString now = Platform::volumeIdentity(path);
            if (!now.isEmpty() && now.compare(volume, Qt::CaseInsensitive) != 0)
                return ZKTreeModel::MissingCopy;
        }
        return ZKTreeModel::NotMissing;
    }
    if (!QFileInfo(path).isDir())
        return ZKTreeModel::MissingAway;
    if (!SavePathIdentity::read(path).isEmpty())
        return ZKTreeModel::NotMissing;
    return SavePathIdentity::looksLikeItsOwn(path, ZKLocalRecordFileInfoTable().newestPathsBelow(path, kIndexedFilesLookedFor))
        ? ZKTreeModel::NotMissing
        : ZKTreeModel::MissingUnproven;
}

bool ownFolder(const QString &path, const QString &identity, const QString &volume = {})
{
    return folderCause(path, identity, volume) == ZKTreeModel::NotMissing;
}

// The same, and a path stored without identity (or without its disk's) that is found there
// takes the one its folder carries, or is given one: *adopted is set then.
int ownFolderAdopting(SavePathInfo &entry, bool *adopted)
{
    const int cause = folderCause(entry.path, entry.identity, entry.volume);
    if (cause != ZKTreeModel::NotMissing)
        return cause;
    if (entry.identity.isEmpty()) {
        const QString identity = SavePathIdentity::mark(entry.path);
        if (identity.isEmpty())
            return cause; // there, but it cannot be marked now: tried again at the next check
        qCInfo(lcLocalRecord) << "save path stored without identity found with its recordings, identity noted:" << entry.path;
        entry.identity = identity;
        if (adopted)
            *adopted = true;
    }
    if (entry.volume.isEmpty()) {
        entry.volume = Platform::volumeIdentity(entry.path);
        if (!entry.volume.isEmpty() && adopted)
            *adopted = true;
    }
    return cause;
}

// Where a missing save path's disk is mounted now: the same folder below another mount point,
// carrying the path's identity on the disk noted with it. Empty when it is nowhere else.
QString movedPlace(const SavePathInfo &entry, const QList<Platform::DiskVolume> &mounted)
{
    if (entry.identity.isEmpty())
        return {};
    const QString own = folderKey(entry.path);
    // The save path's folder may lie at any depth below the old mount point: every tail of it.
    const QStringList parts = own.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const Platform::DiskVolume &volume : mounted) {
        const QString root = folderKey(volume.rootPath);
        for (qsizetype from = 0; from <= parts.size(); ++from) {
            QStringList tail = parts.mid(from);
            const QString candidate = folderKey(tail.isEmpty() ? root : root + QLatin1Char('/') + tail.join(QLatin1Char('/')));
            if (candidate == own || !QFileInfo(candidate).isDir())
                continue;
            if (folderCause(candidate, entry.identity, entry.volume) == ZKTreeModel::NotMissing)
                return candidate + QLatin1Char('/');
        }
    }
    return {};
}

// A save path made now, marked with its identity (the one given, else the one its folder
// carries or a new one) and its disk's.
SavePathInfo proposedEntry(const QString &folder, quint64 totalMB, quint64 freeMB, const QString &identity = {})
{
    SavePathInfo entry;
    entry.path = folder;
    entry.flag = freeMB > ZKTreeModel::kReserveMB ? int(ZKTreeModel::SavePathUsable) : int(ZKTreeModel::SavePathFull);
    entry.totalMB = totalMB;
    entry.usableMB = usableOf(freeMB);
    entry.identity = identity.isEmpty() ? SavePathIdentity::mark(folder) : identity;
    entry.volume = Platform::volumeIdentity(folder);
    return entry;
}

// The keys of a save path's standing notices.
QString missingKey(const QString &path)
{
    return QStringLiteral("savepath/missing/") + folderKey(path);
}

QString movedKey(const QString &path)
{
    return QStringLiteral("savepath/moved/") + folderKey(path);
}

QString heldKey(const QString &path)
{
    return QStringLiteral("savepath/held/") + folderKey(path);
}


QString missingText(int cause, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (cause) {
    case ZKTreeModel::MissingUnproven:
        return uiText(ZKTreeModel::kTextFolderUnproven).arg(shown);
    case ZKTreeModel::MissingCopy:
        return uiText(ZKTreeModel::kTextFolderCopy).arg(shown);
    default:
        return uiText(ZKTreeModel::kTextFolderMissing).arg(shown);
    }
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
    if (entry.flag == SavePathMissing || !ownFolder(entry.path, entry.identity, entry.volume))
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
        m_savePaths.append(proposedEntry(folder, total, free));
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
            m_savePaths.append(proposedEntry(folder, total, free));
    }
}

void ZKTreeModel::refreshSavePaths()
{
    Notices gone;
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
    for (const auto &[key, text] : std::as_const(gone))
        notifyStanding(key, text);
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
        entry.volume = settings->value(QStringLiteral("Volume")).toString().trimmed();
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
    m_loopStops.clear();
    settings->beginGroup(kLoopStopsGroup);
    for (const QString &identity : settings->childKeys())
        m_loopStops.insert(identity, settings->value(identity).toString());
    settings->endGroup();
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
        if (!m_savePaths.at(i).volume.isEmpty())
            settings->setValue(QStringLiteral("Volume"), m_savePaths.at(i).volume);
    }
    settings->endArray();
    settings->setValue(kCurrentKey, m_curSavePathInfoIndex);
    settings->sync();
}

bool ZKTreeModel::checkFoldersLocked(Notices *gone, bool *adopted)
{
    bool dropped = false;
    const QDateTime now = QDateTime::currentDateTime();
    const bool firstCheck = std::all_of(m_savePaths.cbegin(), m_savePaths.cend(), [](const SavePathInfo &entry) {
        return !entry.presentSince.isValid() && entry.missingCause == NotMissing;
    });
    for (qsizetype i = 0; i < m_savePaths.size(); ++i) {
        SavePathInfo &entry = m_savePaths[i];
        if (entry.flag == SavePathUnchecked)
            continue;
        // An empty mount point or the disk beneath is a folder too: only the path's own counts.
        const int cause = ownFolderAdopting(entry, adopted);
        const bool there = cause == NotMissing;
        if (!there && (entry.flag != SavePathMissing || entry.missingCause != cause)) {
            qCWarning(lcLocalRecord) << "save path folder is missing, nothing is recorded there:" << entry.path
                                     << (cause == MissingCopy       ? "(another disk carrying a copy of its identity is there)"
                                         : cause == MissingUnproven ? "(none of its recordings is in it)"
                                                                    : "");
            // Told once per cause: a copy mounted where the disk was away is told too.
            if (entry.flag != SavePathMissing || cause == MissingCopy)
                gone->append({missingKey(entry.path), missingText(cause, entry.path)});
            entry.flag = SavePathMissing;
            entry.missingCause = cause;
            entry.presentSince = QDateTime();
            if (i == m_curSavePathInfoIndex) {
                m_curSavePathInfoIndex = -1;
                dropped = true;
            }
        } else if (there && entry.flag == SavePathMissing) {
            quint64 total = 0;
            quint64 free = 0;
            const bool measured = ZKLocalDiskInfo::getDiskSpace(entry.path, &total, &free);
            qCInfo(lcLocalRecord) << "save path folder is back:" << entry.path;
            gone->append({missingKey(entry.path), QString()});
            gone->append({movedKey(entry.path), QString()});
            // Unmeasured, it is tried: the disk rule measures the current path before recording.
            entry.flag = !measured || free > kReserveMB ? SavePathUsable : SavePathFull;
            entry.missingCause = NotMissing;
            entry.movedTo.clear();
            entry.presentSince = now;
            entry.takenInThisRun = true;
            if (measured) {
                entry.totalMB = total;
                entry.usableMB = usableOf(free);
            }
        } else if (there && !entry.presentSince.isValid()) {
            entry.presentSince = now;
            entry.takenInThisRun = !firstCheck;
        }
    }
    findMovedLocked(gone);
    settleNoticesLocked(gone);
    return dropped;
}

void ZKTreeModel::settleNoticesLocked(Notices *told)
{
    for (const auto &[key, text] : std::as_const(*told)) {
        if (text.isEmpty())
            m_standingKeys.remove(key);
        else
            m_standingKeys.insert(key);
    }
    // A notice stands only while what it tells holds, whatever ended it: the path made again
    // with "Add save path", taken at its new place, unchecked, its disk back.
    QSet<QString> causes;
    for (SavePathInfo &entry : m_savePaths) {
        // Short of room with only held recordings to delete: over once it has room, or went.
        entry.heldOpen = entry.heldOpen && entry.flag == SavePathFull;
        if (entry.heldOpen)
            causes.insert(heldKey(entry.path));
        if (entry.flag != SavePathMissing)
            continue;
        causes.insert(missingKey(entry.path));
        if (!entry.movedTo.isEmpty())
            causes.insert(movedKey(entry.path));
    }
    for (auto it = m_standingKeys.begin(); it != m_standingKeys.end();) {
        if (causes.contains(*it)) {
            ++it;
            continue;
        }
        told->append({*it, QString()});
        it = m_standingKeys.erase(it);
    }
}

void ZKTreeModel::findMovedLocked(Notices *told)
{
    const bool anyAway = std::any_of(m_savePaths.cbegin(), m_savePaths.cend(), [](const SavePathInfo &entry) {
        return entry.flag == SavePathMissing && !entry.identity.isEmpty();
    });
    if (!anyAway)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    if (m_lastMovedSearch.isValid() && m_lastMovedSearch.secsTo(now) < kMovedSearchSecs && m_lastMovedSearch <= now)
        return;
    m_lastMovedSearch = now;
    const QList<Platform::DiskVolume> mounted = Platform::diskVolumes();
    for (SavePathInfo &entry : m_savePaths) {
        if (entry.flag != SavePathMissing)
            continue;
        const QString place = movedPlace(entry, mounted);
        if (place == entry.movedTo)
            continue;
        entry.movedTo = place;
        if (place.isEmpty()) {
            told->append({movedKey(entry.path), QString()});
            continue;
        }
        qCWarning(lcLocalRecord) << "the disk of the missing save path" << entry.path << "is mounted at" << place;
        told->append({movedKey(entry.path),
                      uiText(kTextFolderMoved).arg(QDir::toNativeSeparators(entry.path), QDir::toNativeSeparators(place))});
    }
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
    Notices gone;
    bool dropped = false;
    bool adopted = false;
    {
        QMutexLocker lock(&m_mutex);
        dropped = checkFoldersLocked(&gone, &adopted);
    }
    if (adopted)
        saveAdoptedIdentities();
    for (const auto &[key, text] : std::as_const(gone))
        notifyStanding(key, text);
    if (dropped)
        emit curSavePathChangeReq();
}

bool ZKTreeModel::changeSavePath(int index, const QString &path, quint64 *totalMB, quint64 *freeMB, bool apply)
{
    bool dropped = false;
    Notices ended;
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
        if (folderKey(m_savePaths.at(index).path) != folderKey(path)) {
            if (!QDir().mkpath(path))
                return false;
            const QString identity = SavePathIdentity::mark(path);
            if (identity.isEmpty())
                return false;
            // The recordings found there are listed before anything records there.
            lock.unlock();
            indexRecordingsIn(QDir::fromNativeSeparators(path));
            lock.relock();
            if (index >= m_savePaths.size())
                return false;
            SavePathInfo &entry = m_savePaths[index];
            operatorChangedLocked(entry);
            entry.identity = identity;
            entry.volume = Platform::volumeIdentity(path);
            entry.presentSince = QDateTime::currentDateTime();
            entry.takenInThisRun = true;
            entry.missingCause = NotMissing;
            entry.movedTo.clear();
            settleNoticesLocked(&ended);
        }
        m_savePaths[index].path = QDir::fromNativeSeparators(path);
        if (index == m_curSavePathInfoIndex) {
            m_curSavePathInfoIndex = -1;
            dropped = true;
        }
    }
    for (const auto &[key, text] : std::as_const(ended))
        notifyStanding(key, text);
    if (dropped)
        emit curSavePathChangeReq();
    return true;
}

int ZKTreeModel::indexRecordingsIn(const QString &folder)
{
    ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng();
    QList<LocalRecordFile> entered;
    const ZKRecordFileRepair::Reindexed found =
        ZKRecordFileRepair::indexUnlistedFilesIn(folder, [index, &entered](ZKLocalRecordFileInfo &info) {
            if (index ? !index->enterFoundFile(info) : !ZKLocalRecordFileInfoTable().insert(&info))
                return false;
            entered.append(LocalRecordFile::of(info));
            return true;
        });
    if (entered.isEmpty())
        return found.indexed;
    const auto list = [this, entered] {
        for (const LocalRecordFile &file : entered)
            applyAddRecordFile(file);
        emit LocalRecordChannleCheckBoxChange(); // the calendar marks their days
    };
    if (QThread::currentThread() == thread())
        list();
    else
        QMetaObject::invokeMethod(this, list, Qt::QueuedConnection);
    return found.indexed;
}

namespace {
// The room this console's indexed recordings take on the volume holding folder, in MB: what
// loop recording can free there.
quint64 ownRecordingsMB(const QString &folder)
{
    // A folder still to be made lies on the volume of its nearest existing parent.
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    struct stat volume {};
    if (::stat(QFile::encodeName(existing).constData(), &volume) != 0)
        return 0;
    quint64 bytes = 0;
    for (const auto &[id, stored] : ZKLocalRecordFileInfoTable().selectPaths()) {
        Q_UNUSED(id);
        struct stat st {};
        if (::stat(QFile::encodeName(QDir::fromNativeSeparators(stored)).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && st.st_dev == volume.st_dev)
            bytes += quint64(st.st_blocks) * 512;
    }
    return bytes >> 20;
}
} // namespace

int ZKTreeModel::addSavePath(const QString &path, quint64 *totalMB, quint64 *freeMB, AddRefusal *refusal)
{
    AddRefusal ignored = AddAccepted;
    AddRefusal &why = refusal ? *refusal : ignored;
    why = AddAccepted;
    QString folder = QDir::fromNativeSeparators(path.trimmed());
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        why = AddNotAbsolute;
        return -1;
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QMutexLocker lock(&m_mutex);
    // A listed path that is there is refused; one that is missing the operator makes again.
    qsizetype listed = -1;
    for (qsizetype i = 0; i < m_savePaths.size(); ++i)
        if (folderKey(m_savePaths.at(i).path) == folderKey(folder)) {
            if (ownFolder(m_savePaths.at(i).path, m_savePaths.at(i).identity, m_savePaths.at(i).volume)) {
                why = AddListed;
                return -1;
            }
            listed = i;
        }
    quint64 total = 0;
    quint64 free = 0;
    if (!ZKLocalDiskInfo::getDiskSpace(folder, &total, &free)) {
        why = AddUnmeasured;
        return -1;
    }
    if (totalMB)
        *totalMB = total;
    if (freeMB)
        *freeMB = free;
    // The room this console's own recordings take there is room the disk rule makes.
    if (free <= kReserveMB && free + ownRecordingsMB(folder) <= kReserveMB) {
        why = AddNoRoom;
        return -1;
    }
    if (!QDir().mkpath(folder)) {
        why = AddNotMade;
        return -1;
    }
    // A folder carrying the identity of another listed path, or a copy of this one's on another
    // disk, is a disk of its own: it gets a new identity, so that the two are told apart.
    const QString carried = SavePathIdentity::read(folder);
    const QString volume = Platform::volumeIdentity(folder);
    bool copy = false;
    for (qsizetype i = 0; i < m_savePaths.size() && !carried.isEmpty(); ++i) {
        const SavePathInfo &other = m_savePaths.at(i);
        if (other.identity != carried)
            continue;
        if (i != listed || (!other.volume.isEmpty() && !volume.isEmpty() && other.volume.compare(volume, Qt::CaseInsensitive) != 0))
            copy = true;
    }
    // Noted on the folder: from now on the path is there only where this is found.
    const QString identity = copy ? SavePathIdentity::remark(folder) : SavePathIdentity::mark(folder);
    if (identity.isEmpty()) {
        why = AddNotMade;
        return -1;
    }
    // Recordings copied or restored there are listed and play from there; indexed before the
    // path is usable, so that none of them is a file being recorded. Only this thread changes
    // the list's entries: listed stays valid.
    lock.unlock();
    indexRecordingsIn(folder);
    lock.relock();
    if (copy)
        qCInfo(lcLocalRecord) << "a copy of another save path's disk is added as a disk of its own:" << folder;
    SavePathInfo added = proposedEntry(folder, total, free, identity);
    added.volume = volume;
    added.presentSince = QDateTime::currentDateTime();
    added.takenInThisRun = true;
    int index = int(m_savePaths.size());
    if (listed >= 0) {
        qCInfo(lcLocalRecord) << "missing save path made again by the operator:" << folder;
        m_savePaths[listed] = added;
        index = int(listed);
    } else {
        m_savePaths.append(added);
    }
    // Its notices (missing, a copy mounted there) told of what is over now.
    Notices ended;
    operatorChangedLocked(m_savePaths[index]);
    settleNoticesLocked(&ended);
    lock.unlock();
    for (const auto &[key, text] : std::as_const(ended))
        notifyStanding(key, text);
    return index;
}

void ZKTreeModel::setSavePathChecked(int index, int checkState)
{
    int emits = 0;
    Notices told;
    {
        QMutexLocker lock(&m_mutex);
        if (index < 0 || index >= m_savePaths.size())
            return;
        SavePathInfo &entry = m_savePaths[index];
        const int cause = checkState == Qt::Checked ? folderCause(entry.path, entry.identity, entry.volume) : int(NotMissing);
        // Switched on or off: Loop Recording tries the path afresh.
        if ((checkState == Qt::Checked) != (entry.flag != SavePathUnchecked)) {
            operatorChangedLocked(entry);
            settleNoticesLocked(&told);
        }
        if (checkState != Qt::Checked) {
            entry.flag = SavePathUnchecked;
            settleNoticesLocked(&told); // nothing is recorded there: its notices end
            if (index == m_curSavePathInfoIndex) {
                m_curSavePathInfoIndex = -1;
                emits = 1;
            }
        } else if (cause != NotMissing) {
            // Switched on again while away: its notice ended when it was switched off, so it is
            // told again here (the folder check sees no change), and where its disk is now is
            // looked for anew.
            const bool wasMissing = entry.flag == SavePathMissing;
            if (!wasMissing || entry.missingCause != cause)
                told.append({missingKey(entry.path), missingText(cause, entry.path)});
            if (!wasMissing) {
                entry.movedTo.clear();
                m_lastMovedSearch = QDateTime();
            }
            entry.flag = SavePathMissing;
            entry.missingCause = cause;
            entry.presentSince = QDateTime();
            findMovedLocked(&told);
            settleNoticesLocked(&told);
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
    for (const auto &[key, text] : std::as_const(told))
        notifyStanding(key, text);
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
    QList<SavePathInfo> roots;
    {
        QMutexLocker lock(&m_mutex);
        for (const SavePathInfo &entry : m_savePaths)
            if (entry.flag != SavePathMissing)
                roots.append(entry);
    }
    for (const SavePathInfo &entry : std::as_const(roots)) {
        const QString root = folderKey(entry.path);
        if (!ownFolder(root, entry.identity, entry.volume))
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
    SavePathInfo entry;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = std::find_if(m_savePaths.cbegin(), m_savePaths.cend(),
                                     [&folder](const SavePathInfo &e) { return folderKey(e.path) == folderKey(folder); });
        if (it == m_savePaths.cend())
            return false;
        entry = *it;
    }
    return ownFolder(entry.path, entry.identity, entry.volume);
}

namespace {
// The stored save paths with whether each is there now, read from the settings alone.
QList<std::pair<QString, bool>> storedSavePaths()
{
    QList<std::pair<QString, bool>> found;
    QSettings *settings = AppConfig::settings();
    if (!settings)
        return found;
    struct Stored
    {
        QString path, identity, volume;
    };
    QList<Stored> stored;
    const int n = settings->beginReadArray(kSettingsGroup);
    for (int i = 0; i < n; ++i) {
        settings->setArrayIndex(i);
        const QString path = QDir::fromNativeSeparators(settings->value(QStringLiteral("Filepath")).toString());
        if (!path.trimmed().isEmpty())
            stored.append({path, settings->value(QStringLiteral("Identity")).toString().trimmed(),
                           settings->value(QStringLiteral("Volume")).toString().trimmed()});
    }
    settings->endArray();
    for (const Stored &s : std::as_const(stored))
        found.append({s.path, ownFolder(s.path, s.identity, s.volume)});
    return found;
}
} // namespace

QStringList ZKTreeModel::storedSavePathsAway()
{
    QStringList away;
    for (const auto &[path, there] : storedSavePaths())
        if (!there)
            away.append(path);
    return away;
}

QStringList ZKTreeModel::storedSavePathsPresent()
{
    QStringList present;
    for (const auto &[path, there] : storedSavePaths())
        if (there)
            present.append(path);
    return present;
}

int ZKTreeModel::takeMovedSavePath(int index)
{
    QString from;
    QString to;
    {
        QMutexLocker lock(&m_mutex);
        if (index < 0 || index >= m_savePaths.size())
            return -1;
        SavePathInfo &entry = m_savePaths[index];
        if (entry.flag != SavePathMissing || entry.movedTo.isEmpty())
            return -1;
        // Looked at again: the disk may have gone from there since it was found.
        if (folderCause(entry.movedTo, entry.identity, entry.volume) != NotMissing) {
            entry.movedTo.clear();
            return -1;
        }
        from = entry.path;
        to = entry.movedTo;
        // Another entry listing that folder already is dropped: one folder, one save path.
        for (qsizetype i = m_savePaths.size() - 1; i >= 0; --i)
            if (i != index && folderKey(m_savePaths.at(i).path) == folderKey(to)) {
                m_savePaths.removeAt(i);
                if (m_curSavePathInfoIndex == i)
                    m_curSavePathInfoIndex = -1;
                else if (m_curSavePathInfoIndex > i)
                    --m_curSavePathInfoIndex;
                if (i < index)
                    --index;
            }
        SavePathInfo &taken = m_savePaths[index];
        taken.path = to;
        taken.movedTo.clear();
        taken.missingCause = NotMissing;
        taken.presentSince = QDateTime::currentDateTime();
        taken.takenInThisRun = true;
        quint64 total = 0;
        quint64 free = 0;
        const bool measured = ZKLocalDiskInfo::getDiskSpace(to, &total, &free);
        taken.flag = !measured || free > kReserveMB ? SavePathUsable : SavePathFull;
        if (measured) {
            taken.totalMB = total;
            taken.usableMB = usableOf(free);
        }
    }
    qCWarning(lcLocalRecord) << "save path taken at the new place of its disk:" << from << "->" << to;
    Notices ended;
    {
        QMutexLocker lock(&m_mutex);
        settleNoticesLocked(&ended);
    }
    for (const auto &[key, text] : std::as_const(ended))
        notifyStanding(key, text);
    // Its recordings follow it: they list and play from there.
    int moved = 0;
    if (ZKLocalRecordFileInfosMng *files = Model_ServiceLocator::localRecordFileInfosMng())
        moved = files->moveFolder(from, to);
    else
        moved = ZKLocalRecordFileInfoTable().moveFolder(from, to);
    if (moved < 0)
        qCWarning(lcLocalRecord) << "the index rows of the recordings below" << from << "could not follow it to" << to;
    saveSavePaths();
    // The listed files follow in place: local playback, open or not, keeps its selection and
    // panes, and lists and plays them from there.
    if (QThread::currentThread() == thread())
        moveListedFiles(from, to);
    else
        QMetaObject::invokeMethod(this, [this, from, to] { moveListedFiles(from, to); }, Qt::QueuedConnection);
    // The disk rule finds the path usable at its next check and recording goes on there.
    return moved;
}

bool ZKTreeModel::mayDropRowOfMissingFile(const QString &filePath, const QDateTime &saveTime) const
{
    const QString file = QDir::cleanPath(QDir::fromNativeSeparators(filePath));
    QMutexLocker lock(&m_mutex);
    const SavePathInfo *holder = nullptr;
    for (const SavePathInfo &entry : m_savePaths) {
        const QString root = folderKey(entry.path) + QLatin1Char('/');
        if (file.startsWith(root) && (!holder || root.size() > folderKey(holder->path).size() + 1))
            holder = &entry;
    }
    if (!holder)
        return true; // below no save path: nothing else can be looked at
    if (holder->flag == SavePathMissing || !holder->presentSince.isValid())
        return false;
    return !holder->takenInThisRun || !saveTime.isValid() || saveTime >= holder->presentSince;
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

void ZKTreeModel::setSavePathHeldOpen(int index, bool held)
{
    Notices told;
    {
        QMutexLocker lock(&m_mutex);
        if (index < 0 || index >= m_savePaths.size())
            return;
        SavePathInfo &entry = m_savePaths[index];
        held = held && entry.flag == SavePathFull;
        if (entry.heldOpen == held)
            return;
        entry.heldOpen = held;
        if (held)
            told.append({heldKey(entry.path), uiText(kTextOldestHeld).arg(QDir::toNativeSeparators(entry.path))});
        settleNoticesLocked(&told);
    }
    for (const auto &[key, text] : std::as_const(told))
        notifyStanding(key, text);
}

QString ZKTreeModel::loopStop(const QString &identity) const
{
    QMutexLocker lock(&m_mutex);
    return m_loopStops.value(identity);
}

void ZKTreeModel::setLoopStop(const QString &identity, const QString &value)
{
    if (identity.isEmpty())
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (m_loopStops.value(identity) == value)
            return;
        if (value.isEmpty())
            m_loopStops.remove(identity);
        else
            m_loopStops.insert(identity, value);
    }
    saveLoopStops();
}

void ZKTreeModel::operatorChangedLocked(SavePathInfo &entry)
{
    ++entry.operatorChanges;
    if (!entry.identity.isEmpty() && m_loopStops.remove(entry.identity))
        QMetaObject::invokeMethod(this, [this] { saveLoopStops(); }, Qt::QueuedConnection);
}

void ZKTreeModel::saveLoopStops()
{
    // The settings are written on the model's thread only.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { saveLoopStops(); }, Qt::QueuedConnection);
        return;
    }
    QSettings *settings = AppConfig::settings();
    if (!settings)
        return;
    QMutexLocker lock(&m_mutex);
    settings->remove(kLoopStopsGroup);
    settings->beginGroup(kLoopStopsGroup);
    for (auto it = m_loopStops.cbegin(); it != m_loopStops.cend(); ++it)
        settings->setValue(it.key(), it.value());
    settings->endGroup();
    settings->sync();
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

