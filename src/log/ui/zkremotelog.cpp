#include "zkremotelog.h"

#include "common/zklogcategories.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "log/zkdevicelogreply.h"
#include "widgets/waitingdialog.h"

#include <QEvent>
#include <QMutexLocker>
#include <QPointer>
#include <QtDebug>

#include <cstring>

// The receiver of one device's answer to one query. The SDK hands the answer only to a
// receiver that still exists, so answers of a replaced query find nobody.
class ZKRemoteLogTicket : public QObject
{
public:
    // The device is taken from its group device here, on the GUI thread: the worker never reads
    // the group device, which the tree may delete meanwhile; it only names it in the answers.
    ZKRemoteLogTicket(ZKRemoteLog *backend, quint64 query, ZKGroupDevice *device)
        : m_backend(backend), m_query(query), m_device(device), m_target(device ? device->device() : nullptr)
    {
    }
    ZKGroupDevice *device() const { return m_device; }
    ZKDevice *target() const { return m_target; }

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() != QEvent::Type(ZKEvent::QueryLog))
            return;
        auto *answer = static_cast<QQueryLogEvent *>(event);
        ZKRemoteLog::ReplyState state = ZKRemoteLog::ReplyState::Ok;
        if (answer->status() == QQueryLogEvent::Status::Failed)
            state = ZKRemoteLog::ReplyState::Failed;
        else if (answer->status() == QQueryLogEvent::Status::TooLarge)
            state = ZKRemoteLog::ReplyState::TooLarge;
        m_backend->takeReply(m_query, m_device, answer->payload(), state);
    }

private:
    ZKRemoteLog *m_backend;
    quint64 m_query;
    ZKGroupDevice *m_device;
    QPointer<ZKDevice> m_target;
};

ZKRemoteLog::ZKRemoteLog(QObject *parent)
    : QObject(parent)
    , m_condition(kDeviceLogConditionSize, '\0')
{
}

ZKRemoteLog::~ZKRemoteLog()
{
    hideWaitingDialog();
}

int ZKRemoteLog::setQuery(const QDateTime &start, const QDateTime &end, const QList<ZKGroupDevice *> &devices,
                          int mainType)
{
    const QByteArray condition = deviceLogCondition(start, end, quint32(mainType));
    qCDebug(lcLog, "device log query: %d-%d-%d %d h to %d-%d-%d %d h, main type %d", start.date().year(),
           start.date().month(), start.date().day(), start.time().hour(), end.date().year(), end.date().month(),
           end.date().day(), end.time().hour(), mainType);
    if (deviceLogConditionStart(condition) > deviceLogConditionEnd(condition)) {
        subsystemHooks()->toast(QStringLiteral("The end time must be greater than the start time."));
        return kRefused;
    }
    QMutexLocker lock(&m_mutex);
    m_condition = condition;
    m_pending = devices;
    ++m_query;
    m_tickets.clear();
    for (ZKGroupDevice *device : devices)
        m_tickets.push_back(std::make_unique<ZKRemoteLogTicket>(this, m_query, device));
    return kAccepted;
}

quint64 ZKRemoteLog::currentQuery() const
{
    QMutexLocker lock(&m_mutex);
    return m_query;
}

void ZKRemoteLog::cancelQuery()
{
    QMutexLocker lock(&m_mutex);
    m_pending.clear();
    m_tickets.clear();
    ++m_query;
}

bool ZKRemoteLog::hasPending() const
{
    QMutexLocker lock(&m_mutex);
    return !m_pending.isEmpty();
}

QList<ZKGroupDevice *> ZKRemoteLog::pendingDevices() const
{
    QMutexLocker lock(&m_mutex);
    return m_pending;
}

QByteArray ZKRemoteLog::condition() const
{
    QMutexLocker lock(&m_mutex);
    return m_condition;
}

std::optional<ZKRemoteLog::Reply> ZKRemoteLog::replyFor(ZKGroupDevice *device) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_replies.constFind(device);
    if (it == m_replies.constEnd())
        return std::nullopt;
    return *it;
}

void ZKRemoteLog::search_start()
{
    {
        // Held while asking: a new or given-up query on the GUI thread replaces the receivers
        // only once none of them is being handed to the SDK.
        QMutexLocker lock(&m_mutex);
        // The lock a device's logout and delete take: its status and session stay as read here
        // until the query is handed over.
        QMutexLocker registryLock(subsystemHooks()->recordRegistryMutex());
        LogQueryCondition condition{};
        std::memcpy(condition.bytes, m_condition.constData(), sizeof condition.bytes);
        for (const auto &ticket : m_tickets) {
            ZKGroupDevice *groupDevice = ticket->device();
            ZKDevice *device = ticket->target();
            const bool online = device && device->status() == ZKDevice::Online;
            int result = 0;
            if (online) {
                LogQueryRequest request;
                request.query = &condition;
                request.receiver = ticket.get();
                result = QZKAdapterQueryLog(device->session(), &request);
                qCDebug(lcLog, "device log query sent: %d", result);
            }
            if (result != 1) {
                m_pending.removeAll(groupDevice);
                emit queryNotSent(groupDevice, !online);
            }
        }
    }
    emit search_stop();
}

void ZKRemoteLog::takeReply(quint64 query, ZKGroupDevice *device, const QByteArray &bytes, ReplyState state)
{
    {
        QMutexLocker lock(&m_mutex);
        if (query != m_query || !m_pending.contains(device))
            return;
        m_pending.removeAll(device);
        m_replies.insert(device, Reply{bytes.size() <= kMaxDeviceLogReply ? bytes : QByteArray(), query,
                                       bytes.size() <= kMaxDeviceLogReply ? state : ReplyState::TooLarge});
    }
    emit showLog(device);
}

void ZKRemoteLog::showWaitingDialog(QWidget *parent)
{
    if (m_waitingDialog)
        return;
    auto *dialog = new WaitingDialog(parent, true);
    m_waitingDialog = dialog;
    dialog->startMovie();
    dialog->exec();
}

void ZKRemoteLog::hideWaitingDialog()
{
    QPointer<WaitingDialog> dialog = m_waitingDialog;
    m_waitingDialog.clear();
    if (!dialog)
        return;
    dialog->stopMovie();
    dialog->close(); // deletes itself once closed
}
