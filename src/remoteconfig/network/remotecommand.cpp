#include "remotecommand.h"

#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"

#include <QEvent>
#include <QHash>
#include <QPair>

#include <cstring>

namespace {
RemoteCommand::Sender &sender()
{
    static RemoteCommand::Sender s;
    return s;
}

// The command waiting for an answer, per device and code (GUI thread only).
using WaitKey = QPair<QZKFactory *, uint16_t>;
QHash<WaitKey, const RemoteCommand *> &waiters()
{
    static QHash<WaitKey, const RemoteCommand *> w;
    return w;
}
// The kind of page that started the last command of a code on a device, kept across dialogs
// while it may still run (GUI thread only).
QHash<WaitKey, QByteArray> &starters()
{
    static QHash<WaitKey, QByteArray> s;
    return s;
}
} // namespace

void RemoteCommand::setSender(Sender s) { sender() = std::move(s); }

RemoteCommand::RemoteCommand(uint16_t code, int timeoutMs, int fixedPart)
    : m_code(code)
    , m_timeoutMs(timeoutMs)
    , m_fixedPart(fixedPart)
{
}

RemoteCommand::~RemoteCommand()
{
    // A page going away must never be the target of a late answer.
    detach();
    stopWaiting();
}

void RemoteCommand::wait(QZKFactory *handle)
{
    stopWaiting();
    // Without a device (tests with a stand-in sender) there is no slot to share.
    if (!handle)
        return;
    m_waitHandle = handle;
    m_waitCode = m_code;
    m_waiting = true;
    waiters().insert(WaitKey(handle, m_code), this);
}

void RemoteCommand::stopWaiting()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    const WaitKey key(m_waitHandle, m_waitCode);
    const auto it = waiters().constFind(key);
    if (it != waiters().cend() && it.value() == this)
        waiters().remove(key);
}

bool RemoteCommand::busyElsewhere(QZKFactory *handle) const
{
    if (!handle)
        return false;
    const RemoteCommand *other = waiters().value(WaitKey(handle, m_code), nullptr);
    return other && other != this;
}

int RemoteCommand::start(QZKFactory *handle, QObject *receiver, const QByteArray &record)
{
    if (busyElsewhere(handle))
        return 1;
    m_reply = RemoteCommandReply{};
    m_payload.clear();
    m_arrived = false;
    m_handle = handle;
    RemoteTestRequest request;
    request.commandId = m_code;
    request.data = record.isEmpty() ? nullptr : record.constData();
    request.length = int32_t(record.size());
    request.timeoutMs = m_timeoutMs;
    request.userValue = reinterpret_cast<qintptr>(receiver);
    request.receiver = receiver;
    m_attached = true;
    const int rc = sender() ? sender()(handle, &request) : (handle ? QZKAdapterRemoteTest(handle, &request) : 1);
    if (rc == 0) {
        wait(handle);
        if (handle)
            starters().insert(WaitKey(handle, m_code), QByteArray(m_owner ? m_owner : ""));
    } else
        stopWaiting();
    return rc;
}

bool RemoteCommand::reattach(QZKFactory *handle, QObject *receiver)
{
    if (!handle || !receiver)
        return false;
    const WaitKey key(handle, m_code);
    const auto starter = starters().constFind(key);
    if (m_owner && starter != starters().cend() && !starter->isEmpty() && *starter != m_owner)
        return false;
    if (!QZKAdapterSetRemoteTestReceiver(handle, reinterpret_cast<qintptr>(receiver), receiver, m_code)) {
        // Nothing of the code is running any more on the device.
        starters().remove(key);
        return false;
    }
    m_handle = handle;
    m_attached = true;
    m_reply = RemoteCommandReply{};
    m_payload.clear();
    m_arrived = false;
    wait(handle);
    return true;
}

void RemoteCommand::detach()
{
    stopWaiting();
    if (!m_attached)
        return;
    m_attached = false;
    if (m_handle && !sender())
        QZKAdapterClearRemoteTestReceiver(m_handle, m_code);
}

bool RemoteCommand::take(QEvent *event)
{
    if (!event || int(event->type()) != ZKEvent::RemoteReply)
        return false;
    const auto *reply = static_cast<const QAlaramEvent *>(event);
    const uint16_t command = uint16_t(reply->code() & 0xFFFF);
    // The device layer's answer for a missing or oversized reply carries command 0 and nothing.
    const bool empty = command == 0 && reply->payload().isEmpty();
    if (command != m_code && !empty)
        return false;
    m_reply = readReply(command, reply->payload(), m_fixedPart);
    m_payload = m_reply.command != 0 ? reply->payload() : QByteArray();
    m_arrived = true;
    stopWaiting();
    return true;
}

RemoteCommandReply RemoteCommand::readReply(uint16_t command, const QByteArray &payload, int fixedPart)
{
    RemoteCommandReply r;
    if (payload.size() < qsizetype(fixedPart) || payload.isEmpty())
        return r;
    r.command = command;
    r.length = int(payload.size());
    if (fixedPart >= 4) {
        int32_t code = 0;
        std::memcpy(&code, payload.constData(), 4); // little-endian, as the device's records
        r.code = code;
    }
    const char *text = payload.constData() + fixedPart;
    const size_t room = size_t(payload.size() - fixedPart);
    const void *end = std::memchr(text, 0, room);
    const size_t length = end ? size_t(static_cast<const char *>(end) - text) : room;
    r.text = QString::fromUtf8(text, qsizetype(length));
    return r;
}
