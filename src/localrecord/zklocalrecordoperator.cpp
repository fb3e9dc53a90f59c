#include "zklocalrecordoperator.h"

#include "filesearch.h"
#include "localrecordhelpers.h"
#include "zklocaldiskinfo.h"
#include "zklocalrecordfileinfosmng.h"
#include "zklocalrecordfileinfo.h"
#include "zklocalrecordfilemng.h"
#include "zklocalrecordstrategy.h"
#include "zkrecordfilerepair.h"
#include "zkrecordschemodelmanager.h"
#include "zktreemodel.h"

#include "common/gatherednotices.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "log/zklog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSet>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>
#include <QTimerEvent>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The engine's answers to the device records and the object model.
class RecordEngineHooks : public ZKChainedHooks
{
public:
    explicit RecordEngineHooks(ZKLocalRecordOperator *engine) : m_engine(engine) {}
    QMutex *recordRegistryMutex() override { return m_engine->registry()->mutex(); }
    QMutex *recordEngineMutex() override { return m_engine->mutex(); }
    int runningLocalRecords() override { return m_engine->previewCount() + next()->runningLocalRecords(); }
    void stopDeviceRecords(ZKDevice *d) override
    {
        m_engine->stopDeviceRecords(d);
        next()->stopDeviceRecords(d);
    }
    void stopVirtualChannelRecords(qint64 v) override
    {
        m_engine->stopVirtualChannelRecords(v);
        next()->stopVirtualChannelRecords(v);
    }
    void stopSessionRecords(ZKDevice *d) override
    {
        m_engine->stopSessionRecords(d);
        next()->stopSessionRecords(d);
    }
    void stopDeviceRecordsOffline(ZKDevice *d) override
    {
        m_engine->stopDeviceRecordsOffline(d);
        next()->stopDeviceRecordsOffline(d);
    }
    void reportDeviceRecordsStopped(ZKDevice *d) override
    {
        m_engine->reportDeviceRecordsStopped(d);
        next()->reportDeviceRecordsStopped(d);
    }

private:
    ZKLocalRecordOperator *m_engine;
};

// --- device access through the device SDKs -------------------------------------------------------

bool ZKRecordDeviceAccess::hasSession(ZKDevice *device)
{
    return device && device->session();
}

PlayContext *ZKRecordDeviceAccess::startPreview(ZKDevice *device, const PreviewRequest &request)
{
    const PlayWindow noWindow{}; // the stream is shown nowhere
    return QZKAdapterStartPreview(device->session(), &request, &noWindow);
}

void ZKRecordDeviceAccess::stopPreview(ZKDevice *device, PlayContext *context)
{
    QZKAdapterStopPreview(device ? device->session() : nullptr, context);
}

qint64 ZKRecordDeviceAccess::playedTime(ZKDevice *device, PlayContext *context)
{
    return context ? QZKAdapterGetCurPlayedTime(device->session(), context->instance, 0, 0) : 0;
}

int ZKRecordDeviceAccess::startFile(ZKDevice *device, PlayContext *context, const LocalRecordRequest &request)
{
    return QZKAdapterStartlocalrecordFile(device->session(), context->instance, &request);
}

int ZKRecordDeviceAccess::stopFile(ZKDevice *device, PlayContext *context, quint64 *start, quint64 *end)
{
    return QZKAdapterStoplocalrecord(device ? device->session() : nullptr, context->instance, start, end, 0, 0);
}

// --- the engine ----------------------------------------------------------------------------------

namespace {
// The engine in charge: the console's, or one a test made.
ZKLocalRecordOperator *g_current = nullptr;
// Alarm log types of a file the disk refused: "HDD Full" for want of room, else "HDD Error".
constexpr int kLogAlarmHddFull = 2;
constexpr int kLogAlarmHddError = 6;
static_assert(ZKLocalRecordOperator::kRecordErrorEvent == ZKEvent::RecordError);
static_assert(ZKLocalRecordOperator::kCrossDayEvent == ZKEvent::CrossDay);

// "group/device/channel", as the device tree shows them.
QString treeName(const ZKGroupChannel *channel)
{
    QStringList names;
    const ZKGroupDevice *groupDevice = channel ? groupDeviceOf(channel) : nullptr;
    if (const ZKGroup *group = groupDevice ? (groupDevice->group() ? groupDevice->group() : groupDevice->parentGroup()) : nullptr)
        names << group->Name;
    if (groupDevice)
        names << groupDevice->Name;
    if (channel)
        names << channel->Name;
    return names.join(QLatin1Char('/'));
}

// Why the system refuses to create the record file the device could not start: the device says
// only that it failed. Creating it here gives the system's own reason.
QString refusalOf(const QString &path, int *systemError)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(name.constData());
        *systemError = 0;
        return QStringLiteral("%1 cannot be created").arg(path);
    }
    *systemError = errno;
    return QStringLiteral("%1 cannot be created: %2").arg(path, QString::fromLocal8Bit(std::strerror(*systemError)));
}

// A reason that names neither the file nor its folder (a write the disk refused) is told with
// the folder, so the operator knows which disk failed.
QString withFolder(const QString &reason, const QString &path)
{
    if (path.isEmpty())
        return reason;
    const QString file = QDir::fromNativeSeparators(path);
    const QString folder = QFileInfo(file).fileName().contains(QLatin1Char('.')) ? QFileInfo(file).absolutePath() : file;
    for (const QString &named : {file, folder, QDir::toNativeSeparators(file), QDir::toNativeSeparators(folder)})
        if (reason.contains(named))
            return reason;
    return QStringLiteral("%1 in %2").arg(reason, folder);
}

// The same for a day folder that could not be made.
QString folderRefusalOf(const QString &folder, int *systemError)
{
    const QByteArray name = QFile::encodeName(folder);
    *systemError = ::mkdir(name.constData(), 0755) == 0 ? 0 : errno;
    if (*systemError == 0) {
        ::rmdir(name.constData());
        return QStringLiteral("folder %1 cannot be created").arg(folder);
    }
    return QStringLiteral("folder %1 cannot be created: %2").arg(folder, QString::fromLocal8Bit(std::strerror(*systemError)));
}
} // namespace

ZKLocalRecordOperator *ZKLocalRecordOperator::current()
{
    return g_current;
}

void ZKLocalRecordOperator::cancelRecording(ZKGroupChannel *channel)
{
    if (ZKLocalRecordOperator *engine = current()) {
        engine->cancelChannelRecord(channel);
    } else if (channel) {
        channel->scheduleStarted = false;
        channel->scheduleChecked = false;
    }
}

ZKLocalRecordOperator *ZKLocalRecordOperator::getInstance()
{
    if (g_current)
        return g_current;
    static ZKLocalRecordOperator *instance = [] {
        ZKRecordScheModelManager *registry = ZKRecordScheModelManager::getInstance();
        auto *engine = new ZKLocalRecordOperator(registry, nullptr, nullptr);
        // The lock the device records take before the engine exists is the same one.
        engine->m_channelMutex = ZKSubsystemHooks().recordEngineMutex();
        return engine;
    }();
    return instance;
}

namespace {
// One standing pop-up tells the stops since a file last started.
const QString kStoppedNoticeKey = QStringLiteral("localrecord/stopped");
// Another that no save path has room (or none is checked): it ends with its cause.
const QString kNoRoomNoticeKey = QStringLiteral("localrecord/noroom");
} // namespace

ZKLocalRecordOperator::ZKLocalRecordOperator(ZKRecordScheModelManager *registry, ZKRecordDeviceAccess *access,
                                             ZKLocalRecordFileInfosMng *index, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_access(access)
    , m_index(index)
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_notices(std::make_unique<GatheredNotices>(
          kNoticeGatherMs, GatheredNotices::KeepUntilOver,
          [](int count, const QString &shared, const QStringList &) { return uiText(kTextRecordsFailed).arg(count).arg(shared); },
          [this](const QString &text) { showStopped(text); }, kNoticeGatherMaxMs))
{
    qRegisterMetaType<ZKGroupChannel *>("ZKGroupChannel*");
    qRegisterMetaType<LocalRecordResults *>("LocalRecordResults*");
    qRegisterMetaType<ZKLocalRecordFileInfo *>("ZKLocalRecordFileInfo*");
    if (!m_access) {
        m_ownAccess = std::make_unique<ZKRecordDeviceAccess>();
        m_access = m_ownAccess.get();
    }
    // Every stored strategy is scheduled from the start, not only once its page was opened.
    m_registry->load();
    m_registry->setEngine(this);
    m_lastDate = m_now();
    installHooks();
    m_previous = g_current;
    g_current = this;
}

ZKLocalRecordOperator::~ZKLocalRecordOperator()
{
    {
        QMutexLocker lock(m_registry->mutex());
        stopEverything(false);
    }
    // Nothing is told of an engine that ended.
    m_notices->clear();
    if (g_current == this)
        g_current = m_previous;
    if (m_registry)
        m_registry->setEngine(nullptr);
}

void ZKLocalRecordOperator::installHooks()
{
    m_hooks = std::make_unique<RecordEngineHooks>(this);
    m_hooks->install();
}

ZKLocalRecordFileInfosMng *ZKLocalRecordOperator::index() const
{
    return m_index ? m_index : Model_ServiceLocator::localRecordFileInfosMng();
}

bool ZKLocalRecordOperator::noUsableSavePath() const
{
    ZKTreeModel *model = ZKTreeModel::instance();
    return !model || model->noUsableSavePath();
}

void ZKLocalRecordOperator::doWork()
{
    m_closing = false;
    if (!m_connected) {
        m_connected = true;
        ZKLocalRecordFileMng *rule = ZKLocalRecordFileMng::getInstance();
        connect(rule, &ZKLocalRecordFileMng::switchLocalRecordFilepath, this,
                &ZKLocalRecordOperator::switchLocalRecordFilepathRes);
        connect(rule, &ZKLocalRecordFileMng::DirFullSignal, this, &ZKLocalRecordOperator::DirFullShowMsg);
        connect(rule, &ZKLocalRecordFileMng::cutRecordFilesReq, this, &ZKLocalRecordOperator::cutRunningFiles);
        connect(rule, &ZKLocalRecordFileMng::doWorkReq, this, &ZKLocalRecordOperator::startWork);
        if (ZKTreeModel *tree = ZKTreeModel::instance()) {
            connect(tree, &ZKTreeModel::curSavePathChangeReq, this, &ZKLocalRecordOperator::switchLocalRecordFilepathRes);
            // Direct: the tree copies the entry here, while it surely lives, and changes on its
            // own thread.
            connect(this, &ZKLocalRecordOperator::addRecordFileReq, tree, &ZKTreeModel::addRecordFile,
                    Qt::DirectConnection);
        }
        if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
            connect(devices, &ZKDevicesModel::modifyDev, this, &ZKLocalRecordOperator::StopRecordForMOdifyDev);
    }
    if (m_timerId == 0)
        m_timerId = startTimer(kSchedulingIntervalMs);
}

void ZKLocalRecordOperator::quitWork()
{
    QMutexLocker lock(m_registry->mutex());
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void ZKLocalRecordOperator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    tick();
}

void ZKLocalRecordOperator::tick()
{
    // A pass queued before the close was agreed starts nothing once it is.
    if (m_closing)
        return;
    // The disk rule keeps a usable save path before the pass, outside the schedule mutex; while
    // no path has room it measures them again, and says so when one has.
    ZKLocalRecordFileMng::getInstance()->checkDisk(m_dirFull);
    if (!m_dirFull && noUsableSavePath()) {
        {
            QMutexLocker lock(m_registry->mutex());
            stopEverything(true);
        }
        enterNoRoom();
    }
    if (m_dirFull)
        followNoRoom();
    // Without room the pass records nothing but keeps every row's schedule and status true.
    recordOperMng();
}

void ZKLocalRecordOperator::recordOperMng()
{
    QMutexLocker lock(m_registry->mutex());
    rebuildStrategyTimes();
    runPass(m_now());
}

void ZKLocalRecordOperator::rebuildStrategyTimes()
{
    // Copies of the masks: an entry may be replaced on the GUI thread after the pass.
    m_strategyTimes.clear();
    for (ZKLocalRecordStrategy *s : m_registry->listedStrategies()) {
        QList<DayMask> masks;
        for (const ZKLocalRecordStrategyTime *t : m_registry->timesOfStrategy(s->ID))
            masks.append({t->weekDay, t->NomalRecord});
        m_strategyTimes.insert(s->ID, masks);
    }
}

int ZKLocalRecordOperator::strategyScheduleState(const ZKLocalRecordStrategy *strategy, const QDateTime &now) const
{
    if (!strategy)
        return -2;
    const int day = now.date().dayOfWeek();
    const int bit = ZKLocalRecordStrategyTime::halfHourBit(now.time());
    for (const DayMask &m : m_strategyTimes.value(strategy->ID)) {
        if (m.weekDay != ZKLocalRecordStrategyTime::kEveryDay && m.weekDay != day)
            continue;
        if (bit < m.normal.size() && m.normal.testBit(bit))
            return 0;
    }
    return -1;
}

void ZKLocalRecordOperator::runPass(const QDateTime &now)
{
    for (ZKLocalRecordStrategy *strategy : m_registry->listedStrategies()) {
        const int state = strategyScheduleState(strategy, now);
        {
            QMutexLocker reports(&m_reportMutex);
            m_strategyStates.insert(strategy->ID, state);
        }
        QMutexLocker channels(m_channelMutex);
        const QList<ZKGroupChannel *> list = strategy->channels();
        for (ZKGroupChannel *channel : list) {
            ZKDevice *device = channel->device();
            if (device && (device->status() == ZKDevice::NotConnected || device->status() == ZKDevice::Offline))
                continue;
            if (state == 0 && channel->scheduleStarted && m_dirFull) {
                reportIfChanged(channel, StatusNoSavePath, state);
            } else if (state == 0 && channel->scheduleStarted) {
                startChannelRecord(channel);
            } else {
                {
                    QMutexLocker s(&m_stateMutex);
                    stopRecordLocked(channel, false);
                }
                reportIfChanged(channel, StatusStopped, state);
            }
            checkFileSwitch(channel, now);
        }
    }
    if (isDateChanged(now)) {
        // Every file begins anew in the new day's folder; the streams stay open.
        QMutexLocker s(&m_stateMutex);
        const QList<ZKGroupChannel *> recording = m_previews.keys();
        for (ZKGroupChannel *channel : recording)
            if (channel->device())
                closeFileLocked(channel);
    }
}

bool ZKLocalRecordOperator::isDateChanged(const QDateTime &now)
{
    if (m_lastDate.date() == now.date())
        return false;
    m_lastDate = now;
    return true;
}

void ZKLocalRecordOperator::startChannelRecord(ZKGroupChannel *channel)
{
    if (!channel || m_closing)
        return;
    QMutexLocker s(&m_stateMutex);
    ZKDevice *device = channel->device();
    const auto it = m_previews.constFind(channel);
    if (it != m_previews.constEnd()) {
        if (m_attempts.contains(channel))
            return; // running, or waiting for the next cut
        if (!device || device->status() != ZKDevice::Online || !m_access->hasSession(device))
            return;
        qCDebug(lcLocalRecord) << "recording starts:" << channel->Name;
        startRecordFileLocked(channel);
        return;
    }
    if (!device || device->status() != ZKDevice::Online)
        return;
    if (noUsableSavePath()) {
        report(channel, StatusNoSavePath);
        return;
    }
    if (!m_access->hasSession(device)) {
        report(channel, StatusNoStream);
        return;
    }
    PreviewRequest request;
    request.channel = channel->NO;
    request.stream = channel->recordStrategy ? uint8_t(channel->recordStrategy->LocalRecordStreamType & 0xff) : 0;
    request.word8 = 0;
    request.word12 = 1;
    request.frameReceiver = this;
    request.statusReceiver = this;
    request.buffering = 3;
    PlayContext *context = m_access->startPreview(device, request);
    if (!context)
        return;
    m_previews.insert(channel, context);
    if (m_access->playedTime(device, context) == 0) {
        report(channel, StatusNoStream);
        return;
    }
    startRecordFileLocked(channel);
}

void ZKLocalRecordOperator::startRecordFileLocked(ZKGroupChannel *channel)
{
    if (m_closing)
        return;
    PlayContext *context = m_previews.value(channel);
    ZKDevice *device = channel->device();
    if (!context || !device)
        return;
    const qint64 t = m_access->playedTime(device, context);
    if (t == 0) {
        report(channel, StatusNoStream);
        return;
    }
    const QDateTime start = FileSearch::microsecondsToDateTime(quint64(t));
    const QString path = FileSearch::makeLocalRecordFileName(start, channel, FileSearch::KindScheduledRecord);
    if (path.isEmpty()) {
        report(channel, StatusNoFile);
        // A save path whose day folder cannot be made is told once, with the system's reason;
        // without a save path the disk rule tells why.
        ZKTreeModel *tree = ZKTreeModel::instance();
        const QString root = tree ? tree->currentSavePath() : QString();
        // A save path whose folder went is told by the folder check before the next pass; the
        // probe below would make a day folder where it is not.
        if (!root.isEmpty() && tree->isSavePathPresent(root) && !m_failing.contains(channel)) {
            const QString folder = QDir(root).filePath(start.toString(QStringLiteral("yyyyMMdd")));
            int systemError = 0;
            // The reason first: it sets the error the announcement reads.
            const QString reason = folderRefusalOf(folder, &systemError);
            announceFailureLocked(channel, reason, systemError, folder);
        }
        return;
    }
    const QString picture = FileSearch::snapshotNameOfVideo(path);
    qCDebug(lcLocalRecord) << "record file" << path;
    const QString nativePath = QDir::toNativeSeparators(path);
    LocalRecordRequest request;
    // A cut path would record into another file than the one the index names: no file then,
    // as when no name can be built.
    if (!FileSearch::copyToBuffer(request.path, nativePath, int(sizeof request.path))
        || !FileSearch::copyToBuffer(request.secondPath, QDir::toNativeSeparators(picture),
                                     int(sizeof request.secondPath))) {
        report(channel, StatusNoFile);
        announceFailureLocked(channel, QStringLiteral("the path %1 is too long").arg(nativePath), 0, path);
        return;
    }
    request.word12 = kRecordHoldsAtDayChange;
    int r = 0;
    {
        // The exit may have been agreed while the name was made (a day folder on a slow disk).
        // Checked and opened as one step against waitForFileStarts: an opening may wait on the
        // player and the disk, and the exit must not go on while a file appears.
        QMutexLocker gate(&m_fileStartMutex);
        if (m_closing)
            return;
        r = m_access->startFile(device, context, request);
    }
    if (r != 0) {
        // Told once, and tried again at the next pass rather than only after the next cut.
        report(channel, StatusNoFile);
        if (!m_failing.contains(channel)) {
            int systemError = 0;
            const QString reason = refusalOf(path, &systemError);
            announceFailureLocked(channel, reason, systemError, path);
            // A volume without room gets the disk rule, once the pass let go of the schedule
            // mutex the rule's stop takes.
            if (systemError == ENOSPC || systemError == EDQUOT)
                QMetaObject::invokeMethod(this, [path] { ZKLocalRecordFileMng::getInstance()->savePathRefused(path); },
                                          Qt::QueuedConnection);
        }
        return;
    }
    forgetFailureLocked(channel);
    m_noRoomAnnounced = false;
    if (m_stoppedShown.exchange(false))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { subsystemHooks()->endStandingNotice(kStoppedNoticeKey); },
                                  Qt::QueuedConnection);
    showNoRoom(QString());
    report(channel, StatusRecording);
    if (ZKLocalRecordFileInfosMng *files = index())
        if (ZKLocalRecordFileInfo *info = files->createFileInfo(channel, nativePath))
            emit addRecordFileReq(info);
    m_attempts.insert(channel, r);
}

void ZKLocalRecordOperator::closeFileLocked(ZKGroupChannel *channel)
{
    PlayContext *context = m_previews.value(channel);
    if (!context || !m_attempts.contains(channel))
        return;
    // A failed file was closed and dropped when it failed.
    if (m_attempts.take(channel) == 0)
        finishFileLocked(channel, context);
}

void ZKLocalRecordOperator::finishFileLocked(ZKGroupChannel *channel, PlayContext *context)
{
    quint64 start = 0;
    quint64 end = 0;
    if (m_access->stopFile(channel->device(), context, &start, &end) == 0) {
        if (ZKLocalRecordFileInfosMng *files = index())
            files->finishFileInfo(channel, start, end);
        return;
    }
    // Not a recording: nothing came before the cut, or what came could not be stored.
    const QString path = dropOpenFileLocked(channel);
    if (start != 0)
        announceFailureLocked(channel, QStringLiteral("%1 could not be completed").arg(path), 0, path);
    else
        qCDebug(lcLocalRecord) << "record file without pictures dropped:" << path;
}

bool ZKLocalRecordOperator::keepFailedFileLocked(ZKGroupChannel *channel, quint64 start, quint64 end, QString *path)
{
    ZKLocalRecordFileInfosMng *files = index();
    const QString stored = files ? files->openFilePath(channel) : QString();
    if (stored.isEmpty())
        return false;
    *path = QDir::fromNativeSeparators(stored);
    if (start == 0 || end == 0) {
        // A device that writes the file itself tells no span: the file is read.
        QDateTime first;
        QDateTime last;
        if (!QFileInfo(*path).isFile() || !ZKRecordFileRepair::readFileTimes(*path, &first, &last, nullptr))
            return false;
        start = quint64(FileSearch::dateTimeToMicroseconds(first));
        end = quint64(FileSearch::dateTimeToMicroseconds(last));
    }
    files->finishFileInfo(channel, start, end);
    qCInfo(lcLocalRecord) << "record file that failed kept with what plays:" << *path;
    return true;
}

QString ZKLocalRecordOperator::dropOpenFileLocked(ZKGroupChannel *channel)
{
    ZKLocalRecordFileInfosMng *files = index();
    const QString stored = files ? files->openFilePath(channel) : QString();
    if (stored.isEmpty())
        return {};
    const QString path = QDir::fromNativeSeparators(stored);
    // A file that stays without its row is found by nothing: on a disk that refuses the
    // deletion too, the row stays for the next start, which removes both once it can.
    QFile file(path);
    if (file.exists() && !file.remove()) {
        qCWarning(lcLocalRecord).noquote() << "record file cannot be removed, its row stays for the next start:"
                                           << path << "-" << file.errorString();
        files->leaveOpenFileInfo(channel);
        return path;
    }
    QFile::remove(FileSearch::snapshotNameOfVideo(path));
    const std::unique_ptr<ZKLocalRecordFileInfo> info = files->takeOpenFileInfo(channel);
    if (ZKTreeModel *tree = ZKTreeModel::instance(); tree && info)
        tree->delRecordFile(info.get());
    return path;
}

QString ZKLocalRecordOperator::failureNotice(const ZKGroupChannel *channel, const QString &reason, const QString &path)
{
    QString why = reason;
    if (!path.isEmpty()) {
        const QString native = QDir::toNativeSeparators(path);
        const QString shown = noticePath(native);
        why.replace(native, shown);
        why.replace(QDir::fromNativeSeparators(path), shown);
        const QString folder = QFileInfo(QDir::fromNativeSeparators(path)).absolutePath();
        why.replace(folder, noticePath(folder));
    }
    return uiText(kTextRecordFailed).arg(treeName(channel), why);
}

void ZKLocalRecordOperator::announceFailureLocked(ZKGroupChannel *channel, const QString &reason, int systemError,
                                                  const QString &path)
{
    // Once per channel until one of its files starts well again, not once per retry.
    if (m_failing.contains(channel))
        return;
    m_failing.insert(channel);
    qCWarning(lcLocalRecord).noquote() << "recording of" << treeName(channel) << "failed:" << reason;
    const bool noRoom = systemError == ENOSPC || systemError == EDQUOT;
    logAlarmObject(noRoom ? kLogAlarmHddFull : kLogAlarmHddError, logObjectIds(channel), logObjectNames(channel));
    // One notice per folder and cause: a record file's folder, or the folder that could not be made.
    const QString file = QDir::fromNativeSeparators(path);
    const bool isFile = !file.isEmpty() && QFileInfo(file).fileName().contains(QLatin1Char('.'));
    const QString folder = isFile ? QFileInfo(file).absolutePath() : file;
    QString cause = reason;
    if (!file.isEmpty()) {
        const QString shown = noticePath(isFile ? folder + QStringLiteral("/") + QChar(0x2026) : file);
        cause.replace(QDir::toNativeSeparators(path), shown);
        cause.replace(file, shown);
        cause.replace(folder, noticePath(folder));
    }
    // The failures of one folder and cause make one notice, shown once its channels have had a
    // moment to fail together.
    m_notices->raise(folder + QLatin1Char('\n') + cause, channel, treeName(channel), failureNotice(channel, reason, path),
                     cause);
}

void ZKLocalRecordOperator::setNoticeGathering(int quietMs, int longestMs)
{
    m_notices->setTiming(quietMs, longestMs);
}

void ZKLocalRecordOperator::forgetFailureLocked(ZKGroupChannel *channel)
{
    if (m_failing.remove(channel))
        m_notices->forget(channel);
}

void ZKLocalRecordOperator::recordFileFailed(PlayContext *context, const QString &reason, int systemError)
{
    QString path;
    {
        QMutexLocker s(&m_stateMutex);
        ZKGroupChannel *channel = nullptr;
        for (auto it = m_previews.cbegin(); it != m_previews.cend(); ++it)
            if (it.value() == context) {
                channel = it.key();
                break;
            }
        if (!channel || m_attempts.value(channel, kFileFailed) != 0)
            return; // a stream stopped meanwhile, or its file was closed already
        quint64 start = 0;
        quint64 end = 0;
        m_access->stopFile(channel->device(), context, &start, &end);
        // What was written before the disk failed is a recording when it plays: it keeps its
        // row with the span that plays, as when the file is cut.
        const bool kept = keepFailedFileLocked(channel, start, end, &path);
        if (!kept)
            path = dropOpenFileLocked(channel);
        m_attempts.insert(channel, kFileFailed);
        report(channel, StatusNoFile);
        const QString why = withFolder(reason, path);
        announceFailureLocked(channel, kept ? QStringLiteral("%1. %2").arg(why, uiText(kTextRecordingKept)) : why,
                              systemError, path);
    }
    // Outside the state lock: the rule may stop every recording through the engine's slots.
    if ((systemError == ENOSPC || systemError == EDQUOT) && !path.isEmpty())
        ZKLocalRecordFileMng::getInstance()->savePathRefused(path);
}

// Closes the channel's file with its index entry, then its stream. The state lock is held.
void ZKLocalRecordOperator::dropChannelLocked(ZKGroupChannel *channel)
{
    closeFileLocked(channel);
    m_attempts.remove(channel);
    forgetFailureLocked(channel);
    m_access->stopPreview(channel->device(), m_previews.take(channel));
}

void ZKLocalRecordOperator::stopRecordLocked(ZKGroupChannel *channel, bool clearFlags)
{
    if (!channel)
        return;
    const auto it = m_previews.find(channel);
    if (it == m_previews.end() || !it.value() || !channel->device())
        return;
    dropChannelLocked(channel);
    report(channel, StatusStopped);
    if (clearFlags) {
        channel->scheduleStarted = false;
        channel->scheduleChecked = false;
    }
    qCDebug(lcLocalRecord) << "recording stopped:" << channel->Name;
}

void ZKLocalRecordOperator::checkFileSwitch(ZKGroupChannel *channel, const QDateTime &now)
{
    if (!channel || !channel->recordStrategy)
        return;
    if (channel->recordFileStart.isNull()) {
        channel->recordFileStart = now;
        return;
    }
    QMutexLocker s(&m_stateMutex);
    if (channel->recordFileStart.secsTo(now) >= qint64(channel->recordStrategy->SwitchFileTime) * 60
        && m_previews.value(channel)) {
        channel->recordFileStart = now;
        if (channel->device())
            closeFileLocked(channel);
    }
}

void ZKLocalRecordOperator::customEvent(QEvent *event)
{
    if (int(event->type()) == kRecordErrorEvent) {
        const auto *failure = static_cast<QRecordErrorEvent *>(event);
        recordFileFailed(failure->context(), failure->reason(), failure->systemError());
        return;
    }
    if (int(event->type()) != kCrossDayEvent) {
        QObject::customEvent(event);
        return;
    }
    PlayContext *context = static_cast<QCrossDayEvent *>(event)->context();
    QMutexLocker s(&m_stateMutex);
    ZKGroupChannel *channel = nullptr;
    for (auto it = m_previews.cbegin(); it != m_previews.cend(); ++it)
        if (it.value() == context) {
            channel = it.key();
            break;
        }
    if (!channel)
        return; // a stream already stopped
    // The device's midnight, or its clock set (daylight saving): the file ends there, so that no
    // file spans a clock change or starts after it ends, and the next one is named by the new
    // times. The play library took nothing after it into this file.
    if (channel->device())
        closeFileLocked(channel);
    channel->recordFileStart = QDateTime();
}

void ZKLocalRecordOperator::stopChannelRecord(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    {
        QMutexLocker s(&m_stateMutex);
        stopRecordLocked(channel, false);
    }
    emit channelRecordStopped(channel);
}

void ZKLocalRecordOperator::cancelChannelRecord(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    {
        QMutexLocker s(&m_stateMutex);
        stopRecordLocked(channel, true);
        channel->scheduleChecked = false;
        channel->scheduleStarted = false;
    }
    emit removeChannelReq(channel);
}

void ZKLocalRecordOperator::stopStrategyChannels(ZKLocalRecordStrategy *strategy)
{
    if (!strategy)
        return;
    QMutexLocker s(&m_stateMutex);
    for (ZKGroupChannel *channel : strategy->channels())
        stopRecordLocked(channel, false);
}

void ZKLocalRecordOperator::forgetUnboundChannels(const QList<ZKGroupChannel *> &channels)
{
    for (ZKGroupChannel *channel : channels)
        if (channel && !channel->recordStrategy)
            emit removeChannelReq(channel);
}

void ZKLocalRecordOperator::changeStreamType(ZKLocalRecordStrategy *strategy, quint16 type)
{
    if (!strategy)
        return;
    // The pass reads the type when it opens a stream, under the same lock.
    QMutexLocker s(&m_stateMutex);
    for (ZKGroupChannel *channel : strategy->channels())
        stopRecordLocked(channel, false);
    strategy->LocalRecordStreamType = type;
}

void ZKLocalRecordOperator::changeSwitchFileTime(ZKLocalRecordStrategy *strategy, quint16 minutes)
{
    if (!strategy)
        return;
    // The pass compares the segment's age with it under the same lock.
    QMutexLocker s(&m_stateMutex);
    strategy->SwitchFileTime = minutes;
}

void ZKLocalRecordOperator::stopDeviceRecords(ZKDevice *device)
{
    if (!device)
        return;
    dropMatchingChannels([device](const ZKGroupChannel *channel) {
        const ZKDevice *owner = channel->isVirtual ? channel->virtualDevice() : channel->device();
        return owner == device || channel->device() == device;
    });
}

void ZKLocalRecordOperator::stopVirtualChannelRecords(qint64 virtualChannelId)
{
    if (virtualChannelId == -1)
        return;
    dropMatchingChannels([virtualChannelId](const ZKGroupChannel *channel) {
        return channel->isVirtual && channel->VirtualChID == virtualChannelId;
    });
}

void ZKLocalRecordOperator::dropMatchingChannels(const std::function<bool(const ZKGroupChannel *)> &matches)
{
    QList<ZKGroupChannel *> matched;
    {
        // The strategy lists and the flags change under the channel mutex the pass reads them
        // under; the previews under the state lock inside it.
        QMutexLocker channels(m_channelMutex);
        QMutexLocker s(&m_stateMutex);
        for (auto it = m_previews.cbegin(); it != m_previews.cend(); ++it)
            if (matches(it.key()))
                matched.append(it.key());
        for (ZKGroupChannel *channel : std::as_const(matched)) {
            dropChannelLocked(channel);
            if (channel->recordStrategy)
                channel->recordStrategy->removeChannel(channel);
            channel->scheduleStarted = false;
            channel->scheduleChecked = false;
        }
    }
    for (ZKGroupChannel *channel : std::as_const(matched))
        emit removeChannelReq(channel);
}

void ZKLocalRecordOperator::stopSessionRecords(ZKDevice *device)
{
    if (!device)
        return;
    QMutexLocker s(&m_stateMutex);
    const QList<ZKGroupChannel *> channels = m_previews.keys();
    for (ZKGroupChannel *channel : channels) {
        if (channel->device() != device)
            continue;
        dropChannelLocked(channel);
    }
}

void ZKLocalRecordOperator::stopDeviceRecordsOffline(ZKDevice *device)
{
    if (!device)
        return;
    QMutexLocker s(&m_stateMutex);
    for (ZKLocalRecordStrategy *strategy : m_registry->listedStrategies())
        for (ZKGroupChannel *channel : strategy->channels())
            if (channel->device() == device) {
                stopRecordLocked(channel, false);
                report(channel, StatusOffline);
            }
}

void ZKLocalRecordOperator::reportDeviceRecordsStopped(ZKDevice *device)
{
    if (!device)
        return;
    // A channel recording under the new session keeps its report.
    QMutexLocker s(&m_stateMutex);
    for (ZKLocalRecordStrategy *strategy : m_registry->listedStrategies())
        for (ZKGroupChannel *channel : strategy->channels())
            if (channel->device() == device && !m_previews.contains(channel))
                report(channel, StatusStopped);
}

void ZKLocalRecordOperator::reportRecordStatus(ZKGroupChannel *channel, int status)
{
    report(channel, status);
}

int ZKLocalRecordOperator::scheduleStateOf(const ZKGroupChannel *channel)
{
    if (!channel || !channel->recordStrategy)
        return -2;
    QMutexLocker reports(&m_reportMutex);
    return m_strategyStates.value(channel->recordStrategy->ID, LocalRecordResults::kStateUnknown);
}

void ZKLocalRecordOperator::reportIfChanged(ZKGroupChannel *channel, int status, int state)
{
    {
        QMutexLocker reports(&m_reportMutex);
        const auto it = m_reported.constFind(channel->ID);
        if (it == m_reported.constEnd() ? !channel->scheduleStarted
                                         : it->state == state && it->status == status)
            return;
    }
    report(channel, status);
}

void ZKLocalRecordOperator::report(ZKGroupChannel *channel, int status)
{
    // The pass's strategy may be another than the channel's: its own strategy decides.
    const int scheduleState = scheduleStateOf(channel);
    if (channel) {
        QMutexLocker reports(&m_reportMutex);
        m_reported.insert(channel->ID, {scheduleState, status});
    }
    emit localRecordStatusChanegeReq(channel, new LocalRecordResults{scheduleState, status});
}

void ZKLocalRecordOperator::stopEverything(bool reportFull)
{
    QMutexLocker s(&m_stateMutex);
    for (auto it = m_previews.cbegin(); it != m_previews.cend(); ++it) {
        ZKGroupChannel *channel = it.key();
        if (m_attempts.value(channel, kFileFailed) == 0)
            finishFileLocked(channel, it.value());
        m_access->stopPreview(channel->device(), it.value());
        if (reportFull)
            report(channel, StatusNoSavePath);
    }
    m_previews.clear();
    m_attempts.clear();
    m_failing.clear();
    m_notices->forgetAll();
}

void ZKLocalRecordOperator::refuseNewRecords()
{
    // A start not yet at its file gives up there; one opening its file now goes on.
    m_closing = true;
}

void ZKLocalRecordOperator::waitForFileStarts()
{
    ++m_exitsWaiting;
    QMutexLocker gate(&m_fileStartMutex);
    --m_exitsWaiting;
}

void ZKLocalRecordOperator::stopAllRecords()
{
    m_closing = true;
    QMutexLocker lock(m_registry->mutex());
    m_registry->saveTimes();
    stopEverything(false);
}

void ZKLocalRecordOperator::switchLocalRecordFilepathRes()
{
    QMutexLocker lock(m_registry->mutex());
    stopEverything(false);
}

void ZKLocalRecordOperator::changeVideoPathToStopAll()
{
    switchLocalRecordFilepathRes();
}

void ZKLocalRecordOperator::DirFullShowMsg(bool start)
{
    if (start) {
        if (m_dirFull)
            qCInfo(lcLocalRecord) << "a save path has room again: recording resumes";
        m_dirFull = false;
        // Told again when it comes again; what stands of it is over now, whether or not a
        // channel is due to record.
        m_noRoomAnnounced = false;
        showNoRoom(QString());
        return;
    }
    {
        QMutexLocker lock(m_registry->mutex());
        stopEverything(true);
    }
    enterNoRoom();
}

void ZKLocalRecordOperator::cutRunningFiles()
{
    QMutexLocker lock(m_registry->mutex());
    QMutexLocker s(&m_stateMutex);
    const QList<ZKGroupChannel *> recording = m_previews.keys();
    for (ZKGroupChannel *channel : recording) {
        closeFileLocked(channel);
        channel->recordFileStart = QDateTime(); // the next file runs its whole length
    }
}

void ZKLocalRecordOperator::enterNoRoom()
{
    m_dirFull = true;
    if (m_noRoomAnnounced.exchange(true))
        return;
    announceNoRoom();
}

void ZKLocalRecordOperator::announceNoRoom()
{
    QStringList paths; // for the log: every path with its room at this moment
    if (ZKTreeModel *tree = ZKTreeModel::instance())
        for (const SavePathInfo &entry : tree->savePaths()) {
            if (entry.flag == ZKTreeModel::SavePathUnchecked)
                continue;
            // A missing folder has no room of its own; the disk beneath is not meant.
            const std::optional<quint64> free = entry.flag == ZKTreeModel::SavePathMissing
                ? std::nullopt : ZKLocalDiskInfo::freeSpaceMB(entry.path);
            const QString room = entry.flag == ZKTreeModel::SavePathMissing ? QStringLiteral(" (missing)")
                : free ? QStringLiteral(" (%1 MB free)").arg(*free) : QString();
            paths << QDir::toNativeSeparators(entry.path) + room;
        }
    if (paths.isEmpty())
        qCWarning(lcLocalRecord) << "no save path is checked: nothing is recorded";
    else
        qCWarning(lcLocalRecord).noquote() << "no save path has room for recordings:" << paths.join(QStringLiteral(", "));
    bool hddFull = false;
    const QString text = noRoomNotice(&hddFull);
    // None checked: no disk is full, the operator switched them off, so the alarm log hears of
    // no full disk.
    if (hddFull)
        logAlarmObject(kLogAlarmHddFull, {}, {});
    showNoRoom(text, hddFull);
}

QString ZKLocalRecordOperator::noRoomNotice(bool *hddFull)
{
    if (hddFull)
        *hddFull = false;
    QStringList shown; // every path, enough of it to tell the disks apart
    bool onlyMissing = true;
    if (ZKTreeModel *tree = ZKTreeModel::instance())
        for (const SavePathInfo &entry : tree->savePaths()) {
            if (entry.flag == ZKTreeModel::SavePathUnchecked)
                continue;
            const bool missing = entry.flag == ZKTreeModel::SavePathMissing;
            onlyMissing = onlyMissing && missing;
            shown << noticePath(QDir::toNativeSeparators(entry.path)) + (missing ? QStringLiteral(" (missing)") : QString());
        }
    if (shown.isEmpty())
        return uiText(kTextNoPathChecked);
    // Every path is missing: each was told when it went, and that is the one cause.
    if (onlyMissing)
        return {};
    if (hddFull)
        *hddFull = true;
    return uiText(kTextNoRoom).arg(shown.join(QStringLiteral(", ")));
}

void ZKLocalRecordOperator::followNoRoom()
{
    if (!m_noRoomAnnounced)
        return;
    bool hddFull = false;
    const QString text = noRoomNotice(&hddFull);
    bool nowFull = false;
    {
        QMutexLocker told(&m_noRoomMutex);
        if (text == m_noRoomShown)
            return;
        nowFull = hddFull && !m_noRoomFull;
    }
    qCInfo(lcLocalRecord).noquote() << "still no save path to record to:"
                                    << (text.isEmpty() ? QStringLiteral("only missing ones are checked")
                                                       : QString(text).remove(QChar(0x200b)));
    // A path checked that has no room either: a full disk is the cause now.
    if (nowFull)
        logAlarmObject(kLogAlarmHddFull, {}, {});
    showNoRoom(text, hddFull);
}

void ZKLocalRecordOperator::showNoRoom(const QString &text, bool hddFull)
{
    QMutexLocker told(&m_noRoomMutex);
    m_noRoomFull = hddFull;
    if (text == m_noRoomShown)
        return;
    const bool standing = !m_noRoomShown.isEmpty();
    m_noRoomShown = text;
    // Ended before the new one: a notice of the same key would be shown under the old one.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [text, standing] {
        if (standing)
            subsystemHooks()->endStandingNotice(kNoRoomNoticeKey);
        if (!text.isEmpty())
            subsystemHooks()->standingNotice(kNoRoomNoticeKey, text);
    }, Qt::QueuedConnection);
}

void ZKLocalRecordOperator::showStopped(const QString &text)
{
    // The message helper's pop-ups live on the GUI thread. Each stays until a file starts again
    // or the operator closes it: a control room may not look at the screen for minutes.
    m_stoppedShown = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [text] { subsystemHooks()->standingNotice(kStoppedNoticeKey, text); },
                              Qt::QueuedConnection);
}

void ZKLocalRecordOperator::startWork()
{
    m_dirFull = false;
}

void ZKLocalRecordOperator::stopWork()
{
    m_dirFull = true;
}

void ZKLocalRecordOperator::scanDisk()
{
    ZKLocalRecordFileMng::getInstance()->checkDisk(m_dirFull);
}

void ZKLocalRecordOperator::StopRecordForMOdifyDev()
{
    // The device list stops a modified device's recordings through stopSessionRecords before it
    // logs the device out; nothing is left to stop here.
}

bool ZKLocalRecordOperator::hasPreview(ZKGroupChannel *channel)
{
    QMutexLocker s(&m_stateMutex);
    return m_previews.contains(channel);
}

bool ZKLocalRecordOperator::hasFileAttempt(ZKGroupChannel *channel)
{
    QMutexLocker s(&m_stateMutex);
    return m_attempts.contains(channel);
}

int ZKLocalRecordOperator::previewCount()
{
    QMutexLocker s(&m_stateMutex);
    return int(m_previews.size());
}

PlayContext *ZKLocalRecordOperator::previewContext(ZKGroupChannel *channel)
{
    QMutexLocker s(&m_stateMutex);
    return m_previews.value(channel);
}
