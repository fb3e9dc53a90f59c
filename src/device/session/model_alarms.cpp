#include "model_alarms.h"
#include "sessionhelpers.h"
#include "common/zklogcategories.h"

#include "zkalarmrecord.h"
#include "zkalarmstrategy.h"
#include "zkalarmstrategymng.h"
#include "zkdevice.h"
#include "zksubsystemhooks.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "localrecord/filesearch.h"
#include "platform/soundoutput.h"

#include <QDebug>
#include <QFile>
#include <QStandardItemModel>
#include <QTimer>

#include <limits>

namespace {
Model_Alarms *g_alarmsModel = nullptr;

// What sessions, group devices and the models ask of the alarm list.
class AlarmListHooks : public ZKChainedHooks
{
public:
    explicit AlarmListHooks(Model_Alarms *alarms) : m_alarms(alarms) { install(); }

    void addAlarm(ZKGroupDevice *groupDevice, const QByteArray &block, int type) override
    {
        m_alarms->addAlarm(groupDevice, block, type);
        next()->addAlarm(groupDevice, block, type);
    }
    void stopDeviceAlarmActions(ZKDevice *device) override
    {
        m_alarms->stopDeviceAlarmActions(device);
        next()->stopDeviceAlarmActions(device);
    }
    void stopChannelAlarmActions(ZKGroupChannel *channel) override
    {
        m_alarms->stopChannelAlarmActions(channel);
        next()->stopChannelAlarmActions(channel);
    }
    void stopVirtualChannelAlarmActions(qint64 virtualChannelId) override
    {
        m_alarms->stopVirtualChannelAlarmActions(virtualChannelId);
        next()->stopVirtualChannelAlarmActions(virtualChannelId);
    }

private:
    Model_Alarms *m_alarms;
};
int g_minuteMs = 60000;

enum AlarmsText {
    TextCaptureFailed = 341,
    TextRecordNotStarted = 342,
    TextRecordingStopped = 8310, // "Recording of %1 stopped: %2": device/channel, why
    TextRecordNotStopped = 343,
    TextPopupTitle = 344,
    TextTimeHeader = 335,
    TextGroupHeader = 336,
    TextDeviceHeader = 337,
    TextChannelHeader = 1487,
    TextTypeHeader = 338,
    TextDescriptionHeader = 1630,
    TextPictureHeader = 339,
    TextRecordingHeader = 340,
};

// A little more than the configured minutes, so the last frame of the period is in the file.
constexpr int kTimeSlackMs = 5;
// Room left between a pop-up moved aside and the dialog it keeps clear of.
constexpr int kDialogGap = 10;

// Where a pop-up goes so that it leaves the dialog in use uncovered (a click meant for one of its
// buttons must not hit the pop-up): where it is when that is clear; else beside the dialog, on
// the first side with room; else in a corner of the screen; else where it covers the least. On
// the screen in any case.
QRect keepClearOf(const QRect &popup, const QRect &dialog, const QRect &screen)
{
    if (dialog.isEmpty() || !popup.intersects(dialog))
        return popup;
    auto onScreen = [&screen](QRect r) {
        if (r.right() > screen.right())
            r.moveRight(screen.right());
        if (r.bottom() > screen.bottom())
            r.moveBottom(screen.bottom());
        if (r.left() < screen.left())
            r.moveLeft(screen.left());
        if (r.top() < screen.top())
            r.moveTop(screen.top());
        return r;
    };
    QList<QRect> places;
    QRect r = popup;
    r.moveLeft(dialog.right() + 1 + kDialogGap);
    places << r;
    r = popup;
    r.moveRight(dialog.left() - 1 - kDialogGap);
    places << r;
    r = popup;
    r.moveTop(dialog.bottom() + 1 + kDialogGap);
    places << r;
    r = popup;
    r.moveBottom(dialog.top() - 1 - kDialogGap);
    places << r;
    for (const QPoint corner : {screen.topLeft(), screen.topRight(), screen.bottomLeft(), screen.bottomRight()}) {
        r = popup;
        r.moveCenter(corner);
        places << r;
    }
    QRect best = onScreen(popup);
    qint64 leastCovered = std::numeric_limits<qint64>::max();
    for (const QRect &place : places) {
        const QRect shown = onScreen(place);
        const QRect covered = shown.intersected(dialog);
        const qint64 area = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (area == 0)
            return shown;
        if (area < leastCovered) {
            leastCovered = area;
            best = shown;
        }
    }
    return best;
}

// The device that a channel shows: the virtual device for a channel of one.
ZKDevice *shownDevice(const ZKGroupChannel *channel)
{
    return channel->isVirtual ? channel->virtualDevice() : channel->device();
}
} // namespace

// --- default media: the device-access functions and the speaker ---------------------------------

PlayContext *ZKAlarmMedia::startPreview(ZKDevice *device, const PreviewRequest &request)
{
    PlayWindow window; // no widget: the stream only feeds the recording
    window.widget = nullptr;
    window.master = 0;
    window.flags = 0;
    window.reserved = 0;
    return device && device->session() ? QZKAdapterStartPreview(device->session(), &request, &window) : nullptr;
}

void ZKAlarmMedia::stopPreview(ZKDevice *device, PlayContext *context)
{
    if (!device || !context)
        return;
    // A device logged out before the alarm recording ended took no player with its session.
    if (device->session())
        QZKAdapterStopPreview(device->session(), context);
    else
        QZKAdapterReleaseEndedPreview(device->FactoryType, context);
}

int ZKAlarmMedia::startRecordFile(ZKDevice *device, PlayContext *context, const LocalRecordRequest &request)
{
    if (!device || !device->session() || !context)
        return 1;
    return QZKAdapterStartlocalrecordFile(device->session(), context->instance, &request);
}

int ZKAlarmMedia::stopRecordFile(ZKDevice *device, PlayContext *context)
{
    if (!device || !device->session() || !context)
        return 1;
    uint64_t start = 0, end = 0;
    return QZKAdapterStoplocalrecord(device->session(), context->instance, &start, &end, 0, 0);
}

int ZKAlarmMedia::capture(ZKDevice *device, const CaptureRequest &request)
{
    if (!device || !device->session())
        return 1;
    return QZKAdapterCapture(device->session(), &request, 0, nullptr);
}

void ZKAlarmMedia::playSound(const QString &file)
{
    if (!m_sound)
        m_sound = new SoundOutput;
    if (!m_sound->play(file))
        qWarning().noquote() << "alarm sound not played:" << file;
}

// --- the alarm list ------------------------------------------------------------------------------

Model_Alarms::Model_Alarms(QObject *parent)
    : QObject(parent)
    , m_rows(new QStandardItemModel(this))
    , m_media(std::make_unique<ZKAlarmMedia>())
{
    g_alarmsModel = this;
    m_hooks = std::make_unique<AlarmListHooks>(this);
    connect(this, &Model_Alarms::processAlarmCaptureSignal, this, &Model_Alarms::processAlarmCapture);
    resetAlarmTypeFilter();
}

Model_Alarms::~Model_Alarms()
{
    m_hooks.reset();
    if (g_alarmsModel == this)
        g_alarmsModel = nullptr;
    // The channels and devices may already be gone at this point: free only what is ours.
    for (ALARM_PROCESS_S *entry : std::as_const(m_actions)) {
        delete entry->recordTimer;
        delete entry->popupTimer;
        delete entry;
    }
    m_actions.clear();
}

Model_Alarms *Model_Alarms::instance()
{
    return g_alarmsModel;
}

void Model_Alarms::setMinuteMs(int milliseconds)
{
    g_minuteMs = milliseconds > 0 ? milliseconds : 60000;
}

int Model_Alarms::minuteMs()
{
    return g_minuteMs;
}

void Model_Alarms::setMedia(ZKAlarmMedia *media)
{
    m_media.reset(media ? media : new ZKAlarmMedia);
}

void Model_Alarms::setMainWindow(QObject *window)
{
    m_mainWindow = window;
}

void Model_Alarms::insertHeaders()
{
    const int texts[Model_Alarm::kColumns] = {TextTimeHeader, TextGroupHeader, TextDeviceHeader,
                                             TextChannelHeader, TextTypeHeader, TextDescriptionHeader,
                                             TextPictureHeader, TextRecordingHeader};
    for (int column = 0; column < Model_Alarm::kColumns; ++column) {
        auto *item = new QStandardItem(uiText(texts[column]));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_rows->setHorizontalHeaderItem(column, item);
    }
}

void Model_Alarms::dropOldest()
{
    Model_Alarm *oldest = m_alarms.takeFirst();
    // Its row, if shown, is the bottom one: take it away before the record goes.
    for (int row = m_rows->rowCount() - 1; row >= 0; --row) {
        const QStandardItem *item = m_rows->item(row, 0);
        if (item && item->data(Model_Alarm::kRecordRole).value<Model_Alarm *>() == oldest) {
            m_rows->removeRow(row);
            break;
        }
    }
    emit alarmRemoved(oldest);
    delete oldest;
}

ZKAlarmConfig *Model_Alarms::configOfType(ALARM_PROCESS_S *entry, int type) const
{
    for (const QPointer<ZKAlarmConfig> &config : std::as_const(entry->configs))
        if (config && config->AlarmType == type)
            return config;
    return nullptr;
}

void Model_Alarms::addAlarm(ZKGroupDevice *groupDevice, const QByteArray &block, int type)
{
    auto *alarm = new Model_Alarm(groupDevice, block, type, this);
    if (!alarm->isValid()) {
        delete alarm;
        return;
    }

    if (m_rows->rowCount() >= kMaxAlarms)
        m_rows->removeRow(m_rows->rowCount() - 1);
    if (m_alarms.size() >= kMaxAlarms)
        dropOldest();

    // The channel the alarm was made for; looking it up again by names could pick a namesake.
    ZKGroupChannel *channel = alarm->channel();
    if (!channel) {
        delete alarm;
        return;
    }

    ZKAlarmConfig *config = nullptr;
    if (alarm->state() == 1 && channel->alarmStrategyID != -1) {
        ALARM_PROCESS_S *entry = m_actions.value(channel);
        if (!entry) {
            const QList<ZKAlarmConfig *> configs = ZKAlarmConfigModelMng::instance()->configsOfChannel(channel);
            for (ZKAlarmConfig *c : configs) {
                if (c->AlarmType == type) {
                    config = c;
                    break;
                }
            }
            if (config && (config->TriggerCapture || config->TriggerRecord || config->TriggerPopup)) {
                entry = new ALARM_PROCESS_S;
                for (ZKAlarmConfig *c : configs)
                    entry->configs.append(c);
                m_actions.insert(channel, entry);
            }
        } else {
            if (channel->alarmStrategyMark == 1) {
                entry->configs.clear();
                for (ZKAlarmConfig *c : ZKAlarmConfigModelMng::instance()->configsOfChannel(channel))
                    entry->configs.append(c);
            }
            config = configOfType(entry, type);
        }
        if (config && entry) {
            if (config->TriggerRecord)
                startAlarmRecord(channel, config, entry, alarm);
            else
                alarm->setRecordPath(QString());
            if (config->TriggerCapture) {
                if (entry->capturing == 0) {
                    entry->capturePath = alarmCapturePath(channel);
                    emit processAlarmCaptureSignal(channel, entry);
                }
                alarm->setCapturePath(entry->capturePath);
            } else {
                alarm->setCapturePath(QString());
            }
            if (config->TriggerPopup)
                showAlarmPopup(channel, config, entry);
        }
    }

    if (channel->alarmStrategyMark != 0)
        channel->alarmStrategyMark = 0;

    m_alarms.append(alarm);
    if (m_typeFilter.contains(type)) {
        if (m_rows->columnCount() == 0)
            insertHeaders();
        m_rows->insertRow(0, alarm->toRow());
        playLinkedSound(config, alarm);
    }
    emit sendAlarmInfoForEmap(alarm, channel);
}

// --- recording -----------------------------------------------------------------------------------

void Model_Alarms::startAlarmRecord(ZKGroupChannel *channel, ZKAlarmConfig *config, ALARM_PROCESS_S *entry,
                                    Model_Alarm *alarm)
{
    const int period = config->TriggerRecordTime * g_minuteMs + kTimeSlackMs;
    if (!entry->recordPath.isEmpty() && entry->recordTimer) {
        // Still recording: one file for the whole run, a full period after this alarm.
        alarm->setRecordPath(entry->recordPath);
        entry->recordTimer->start(period);
        return;
    }
    if (!entry->recordContext) {
        PlayContext *context = startRecordPreview(channel);
        if (!context)
            return;
        entry->recordContext = context;
        entry->recordPath = startAlarmRecordFile(channel, context);
    }
    if (!entry->recordTimer) {
        entry->recordTimer = new QTimer;
        entry->recordTimer->setSingleShot(true);
        // A coarse timer may end minutes-long recordings seconds early.
        entry->recordTimer->setTimerType(Qt::PreciseTimer);
        connect(entry->recordTimer, &QTimer::timeout, this, &Model_Alarms::stopRecord);
    }
    entry->recordTimer->start(period);
    alarm->setRecordPath(entry->recordPath);
}

PlayContext *Model_Alarms::startRecordPreview(ZKGroupChannel *channel)
{
    ZKDevice *device = channel->device();
    if (!device)
        return nullptr;
    PreviewRequest request;
    request.channel = channel->NO;
    request.stream = 0;
    request.alarmPopup = 1;
    request.word8 = 0;
    request.word12 = 1;
    request.frameReceiver = this;
    request.statusReceiver = this;
    request.buffering = 3;
    if (device->kind == 3 || (device->devInfo.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) != 0) {
        const QVector<ZKChannelStatus> &status = device->channelStatus();
        const bool mainStream = status.isEmpty() || channel->NO >= status.size()
                                || (status.at(channel->NO).bytes[ZKChannelStatus::kAbilityOffset] & 0x01) != 0;
        if (mainStream) {
            request.buffering = 7;
        } else {
            request.stream = 1;
            request.buffering = 8;
        }
    }
    return m_media->startPreview(device, request);
}

QString Model_Alarms::startAlarmRecordFile(ZKGroupChannel *channel, PlayContext *context)
{
    const QString path = FileSearch::makeRecordFileName(channel, kRecordFileKind);
    if (path.isEmpty()) {
        message(TextRecordNotStarted);
        return {};
    }
    LocalRecordRequest request;
    FileSearch::copyToBuffer(request.path, path, int(sizeof request.path));
    FileSearch::copyToBuffer(request.secondPath, FileSearch::snapshotNameOfVideo(path), int(sizeof request.secondPath));
    if (m_media->startRecordFile(channel->device(), context, request) != 0) {
        message(TextRecordNotStarted);
        return {};
    }
    return path;
}

void Model_Alarms::stopRecord()
{
    auto *timer = qobject_cast<QTimer *>(sender());
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        ALARM_PROCESS_S *entry = it.value();
        if (!timer || entry->recordTimer != timer)
            continue;
        ZKGroupChannel *channel = it.key();
        stopAlarmRecordFile(channel, entry->recordContext);
        if (entry->recordContext)
            m_media->stopPreview(channel->device(), entry->recordContext);
        entry->recordTimer->stop();
        entry->recordTimer->deleteLater(); // it is the sender
        entry->recordTimer = nullptr;
        entry->recordPath.clear();
        entry->recordContext = nullptr;
        return;
    }
}

void Model_Alarms::stopAlarmRecordFile(ZKGroupChannel *channel, PlayContext *context)
{
    if (!context)
        return;
    if (m_media->stopRecordFile(channel->device(), context) != 0)
        message(TextRecordNotStopped);
}

void Model_Alarms::customEvent(QEvent *event)
{
    if (int(event->type()) == ZKEvent::RecordError) {
        const auto *failure = static_cast<QRecordErrorEvent *>(event);
        recordFileFailed(failure->context(), failure->reason());
        return;
    }
    QObject::customEvent(event);
}

// The player gave up on an alarm's record file (a full disk, a folder that refuses it): the
// recording ends now and says why, and the broken file leaves the disk and the alarm rows.
void Model_Alarms::recordFileFailed(PlayContext *context, const QString &reason)
{
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        ALARM_PROCESS_S *entry = it.value();
        if (!context || entry->recordContext != context || entry->recordPath.isEmpty())
            continue;
        ZKGroupChannel *channel = it.key();
        const QString path = entry->recordPath;
        m_media->stopRecordFile(channel->device(), context);
        m_media->stopPreview(channel->device(), context);
        if (entry->recordTimer) {
            entry->recordTimer->stop();
            entry->recordTimer->deleteLater();
            entry->recordTimer = nullptr;
        }
        entry->recordPath.clear();
        entry->recordContext = nullptr;
        QFile::remove(path);
        QFile::remove(FileSearch::snapshotNameOfVideo(path));
        for (Model_Alarm *alarm : std::as_const(m_alarms))
            if (alarm->recordPath() == path)
                alarm->setRecordPath(QString());
        refreshRows();
        const ZKGroupDevice *groupDevice = channel->groupDevice();
        const QString name = groupDevice ? groupDevice->Name + QLatin1Char('/') + channel->Name : channel->Name;
        qCWarning(lcDevice) << "alarm recording of" << name << "into" << path << "failed:" << reason;
        subsystemHooks()->toast(uiText(TextRecordingStopped).arg(name, reason));
        return;
    }
}

// --- picture on the device -----------------------------------------------------------------------

QString Model_Alarms::alarmCapturePath(ZKGroupChannel *channel)
{
    const QString path = FileSearch::makeCaptureFileName(channel, kCaptureFileKind);
    qCDebug(lcDevice).noquote() << "alarmCapturePath =" << path;
    if (path.isEmpty())
        return path;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? path : path.left(dot)) + QStringLiteral(".jpg");
}

void Model_Alarms::processAlarmCapture(ZKGroupChannel *channel, ALARM_PROCESS_S *entry)
{
    if (!channel || !entry)
        return;
    entry->capturing = 1;
    const QString path = entry->capturePath;
    captureAlarmPicture(channel, path);
    entry->capturing = 0;
}

bool Model_Alarms::captureAlarmPicture(ZKGroupChannel *channel, const QString &path)
{
    CaptureRequest request;
    request.channel = channel->NO;
    FileSearch::copyToBuffer(request.path, path, int(sizeof request.path));
    request.word268 = 8;
    request.word272 = 2;
    request.word274 = 2;
    if (path.isEmpty() || m_media->capture(channel->device(), request) != 0) {
        message(TextCaptureFailed);
        return false;
    }
    return true;
}

// --- live pop-up ---------------------------------------------------------------------------------

bool Model_Alarms::hasOpenDialog() const
{
    const int count = m_popupHost ? m_popupHost->openDialogCount() : 0;
    qCDebug(lcDevice) << "dailog count:" << count;
    return count > 0;
}

void Model_Alarms::showAlarmPopup(ZKGroupChannel *channel, ZKAlarmConfig *config, ALARM_PROCESS_S *entry)
{
    if (!m_popupHost || !m_mainWindow)
        return;
    if (m_mainWindow->findChild<QObject *>(QStringLiteral("remotesetWidget")))
        return;
    if (hasOpenDialog() || m_openPopups >= kMaxPopups)
        return;

    if (!entry->popup) {
        const ZKDevice *device = shownDevice(channel);
        const QString title = device ? QStringLiteral("%1(%2_%3)").arg(uiText(TextPopupTitle), device->Name,
                                                                      QString::number(int(channel->NO) + 1))
                                     : uiText(TextPopupTitle);
        QObject *popup = m_popupHost->createPopup(channel, title);
        if (!popup)
            return;
        connect(popup, SIGNAL(sendCloseReq()), this, SLOT(onClosePopupWindow()));
        // A window that goes away by itself (Escape, the window manager) frees its place too.
        connect(popup, &QObject::destroyed, this, &Model_Alarms::uncountPopup);
        entry->popup = popup;
    }
    QObject *popup = entry->popup;
    m_popupHost->activate(popup);

    const QRect screen = m_popupHost->screenGeometry(m_mainWindow);
    if (screen != m_screenRect) {
        m_screenRect = screen;
        m_nextPopupPos = QPoint(0, 0);
    }
    // Each window counts once while it exists, however often its channel alarms again.
    if (!m_countedPopups.contains(popup)) {
        m_countedPopups.insert(popup);
        ++m_openPopups;
    }
    if (m_openPopups != 0 && !m_nextPopupPos.isNull()) {
        if (m_popupRect.height() + m_nextPopupPos.y() > screen.bottom())
            m_nextPopupPos.setY(kPopupStep);
        if (m_popupRect.width() + m_nextPopupPos.x() > screen.right()) {
            m_nextPopupPos.setX(screen.left() + kPopupStep);
            m_nextPopupPos.setY(kPopupStep);
        }
        const QRect placed = keepClearOf(QRect(m_nextPopupPos, m_popupRect.size()),
                                         m_popupHost->workingDialogGeometry(), screen);
        m_popupHost->move(popup, placed.topLeft());
        m_popupHost->show(popup);
        m_nextPopupPos += QPoint(kPopupStep, kPopupStep);
    } else {
        m_popupRect = m_popupHost->rect(popup);
        m_popupRect.moveCenter(QPoint((screen.left() + screen.right()) / 2, (screen.top() + screen.bottom()) / 2));
        m_popupHost->setGeometry(popup, keepClearOf(m_popupRect, m_popupHost->workingDialogGeometry(), screen));
        m_popupHost->show(popup);
        m_nextPopupPos = m_popupRect.topLeft() + QPoint(kPopupStep, kPopupStep);
    }

    if (!entry->popupTimer) {
        entry->popupTimer = new QTimer;
        entry->popupTimer->setSingleShot(true);
        entry->popupTimer->setTimerType(Qt::PreciseTimer);
        connect(entry->popupTimer, &QTimer::timeout, this, &Model_Alarms::onTimeoutPopup);
    }
    entry->popupTimer->start(config->TriggerPopupTime * g_minuteMs + kTimeSlackMs);
}

void Model_Alarms::uncountPopup(QObject *popup)
{
    if (m_countedPopups.remove(popup))
        --m_openPopups;
}

bool Model_Alarms::closePopup(ALARM_PROCESS_S *entry)
{
    QPointer<QObject> popup = entry->popup;
    if (!popup)
        return true;
    if (m_popupHost)
        m_popupHost->close(popup);
    // Forgotten once it is gone, not when it was asked to go: a window whose close was refused
    // stays on screen, and the channel's next alarm shows it again rather than a second one.
    if (popup && m_popupHost && m_popupHost->isVisible(popup)) {
        qCDebug(lcDevice) << "alarm pop-up still open after its close";
        return false;
    }
    entry->popup = nullptr;
    if (popup) {
        popup->disconnect(this);
        uncountPopup(popup);
    }
    return true;
}

void Model_Alarms::onTimeoutPopup()
{
    QObject *timer = sender();
    for (ALARM_PROCESS_S *entry : std::as_const(m_actions)) {
        if (!timer || entry->popupTimer != timer)
            continue;
        closePopup(entry);
        return;
    }
}

void Model_Alarms::onClosePopupWindow()
{
    QObject *popup = sender();
    for (ALARM_PROCESS_S *entry : std::as_const(m_actions)) {
        if (!popup || entry->popup != popup)
            continue;
        if (closePopup(entry) && entry->popupTimer)
            entry->popupTimer->stop();
        return;
    }
}

// --- sound ---------------------------------------------------------------------------------------

void Model_Alarms::playLinkedSound(ZKAlarmConfig *config, Model_Alarm *alarm)
{
    if (!config || !config->TriggerSound || !alarm)
        return;
    const AppConfig *settings = AppConfig::instance();
    if (!settings)
        return;
    QString file;
    switch (alarm->type()) {
    case AlarmMotion: file = settings->soundMotionDetection.value(); break;
    case AlarmInput: file = settings->soundAlarmInput.value(); break;
    default: file = settings->soundVideoException.value(); break;
    }
    m_media->playSound(file);
}

// --- stopping ------------------------------------------------------------------------------------

void Model_Alarms::stopAlarmAction(ZKGroupChannel *channel, ALARM_PROCESS_S *entry)
{
    if (entry->recordTimer) {
        entry->recordTimer->stop();
        delete entry->recordTimer;
        entry->recordTimer = nullptr;
    }
    if (entry->popupTimer) {
        entry->popupTimer->disconnect(this);
        entry->popupTimer->stop();
        delete entry->popupTimer;
        entry->popupTimer = nullptr;
    }
    // A pop-up that refused to close still counts until it is destroyed.
    closePopup(entry);
    if (entry->recordContext) {
        stopAlarmRecordFile(channel, entry->recordContext);
        m_media->stopPreview(channel->device(), entry->recordContext);
        entry->recordContext = nullptr;
    }
    delete entry;
}

void Model_Alarms::stopAllAlarmActions()
{
    const auto actions = m_actions;
    m_actions.clear();
    for (auto it = actions.begin(); it != actions.end(); ++it)
        stopAlarmAction(it.key(), it.value());
}

void Model_Alarms::stopDeviceAlarmActions(ZKDevice *device)
{
    if (!device)
        return;
    for (auto it = m_actions.begin(); it != m_actions.end();) {
        if (shownDevice(it.key()) == device) {
            ZKGroupChannel *channel = it.key();
            ALARM_PROCESS_S *entry = it.value();
            it = m_actions.erase(it);
            stopAlarmAction(channel, entry);
        } else {
            ++it;
        }
    }
}

void Model_Alarms::stopChannelAlarmActions(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    if (ALARM_PROCESS_S *entry = m_actions.take(channel))
        stopAlarmAction(channel, entry);
}

void Model_Alarms::stopVirtualChannelAlarmActions(qint64 virtualChannelId)
{
    if (virtualChannelId == -1)
        return;
    for (auto it = m_actions.begin(); it != m_actions.end();) {
        ZKGroupChannel *channel = it.key();
        if (channel->device() && channel->isVirtual && channel->VirtualChID == virtualChannelId) {
            ALARM_PROCESS_S *entry = it.value();
            it = m_actions.erase(it);
            stopAlarmAction(channel, entry);
        } else {
            ++it;
        }
    }
}

// --- rows and filter -----------------------------------------------------------------------------

void Model_Alarms::refreshRows()
{
    m_rows->clear();
    insertHeaders();
    for (Model_Alarm *alarm : std::as_const(m_alarms))
        if (m_typeFilter.contains(alarm->type()))
            m_rows->insertRow(0, alarm->toRow());
}

void Model_Alarms::setAlarmTypeFilter(const QVector<int> &types)
{
    m_typeFilter = types;
    refreshRows();
}

void Model_Alarms::resetAlarmTypeFilter()
{
    m_typeFilter << AlarmMotion << AlarmInput << AlarmVideoLoss << AlarmHdd;
    refreshRows();
}

void Model_Alarms::clearAlarms()
{
    m_rows->clear();
    for (Model_Alarm *alarm : std::as_const(m_alarms)) {
        alarm->setParent(nullptr);
        delete alarm;
    }
    Model_Alarm::resetSequence();
    m_alarms.clear();
    refreshRows();
    emit clearAllAlarmForEmap();
}
