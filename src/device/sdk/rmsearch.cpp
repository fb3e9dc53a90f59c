/*
 * Finds devices on the LAN with a UDP probe and polls running downloads for progress, handing both
 * to receivers as posted events. A search starts in startDiscoveryThread, which moves a worker to
 * a new thread; there doSearchWork sends the probe, and each answer has to pass
 * searchRecordFromDatagram before it is posted. Download polling is separate: it needs no
 * discovery thread, only a timer on the poller's own. The target is shared under a mutex and read
 * once per search, so a change reaches only later searches.
 */
#include "rmsearch.h"

#include "qrmwin.h"
#include "zkevents.h"

#include "json/jsonwire.h"
#include "protocol/records.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>

#include <mutex>

using namespace orvadex;

namespace {

constexpr int kPollIntervalMs = 1000;
constexpr int kProgressReplySize = 10240;
constexpr int kStopWaitMs = 5000;

struct Target
{
    // Guards the three fields as one, so a search cannot pair a new address with an old port.
    std::mutex mutex;
    QHostAddress address = QHostAddress::Broadcast;
    quint16 port = 7971;
    quint16 localPort = 7972;
};

Target &target()
{
    static Target t;
    return t;
}

// No lock guards these two pointers, so start and stop have to be called from the same thread.
QThreadWorker *g_worker = nullptr;
QThread *g_thread = nullptr;

} // namespace

QThreadWorker::QThreadWorker(QObject *parent) : QObject(parent) {}

QThreadWorker::~QThreadWorker()
{
    if (m_pollTimer) {
        m_pollTimer->stop();
        delete m_pollTimer;
        m_pollTimer = nullptr;
    }
}

void QThreadWorker::setDiscoveryTarget(const QHostAddress &address, quint16 port, quint16 localPort)
{
    Target &t = target();
    std::lock_guard lock(t.mutex);
    t.address = address;
    t.port = port;
    t.localPort = localPort;
}

bool QThreadWorker::setDiscoveryTarget(const QByteArray &addressAndPort)
{
    QHostAddress address;
    quint16 port = 0;
    if (!parseSearchTarget(addressAndPort, &address, &port))
        return false;
    // Local port 0 lets the system pick a free port at bind.
    setDiscoveryTarget(address, port, 0);
    return true;
}

bool parseSearchTarget(const QByteArray &text, QHostAddress *address, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(':');
    // Covers both a missing colon (-1, as in "7971") and an empty address (0, as in ":7971").
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok);
    // Checked while still a wide integer: 70000 would otherwise wrap to 4464 in a quint16.
    if (!ok || value == 0 || value > 65535)
        return false;
    const QHostAddress parsed(QString::fromLatin1(text.left(colon)));
    // Text that is no address parses to a null one of unknown protocol, so this refuses it along
    // with IPv6. The outputs are written only after this last check.
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *address = parsed;
    *port = quint16(value);
    return true;
}

bool QThreadWorker::searchRecordFromDatagram(const QByteArray &datagram, const QHostAddress &sender, DevSearchRecord *record)
{
    if (datagram.size() > qsizetype(json::kMaxDatagram))
        return false;
    Json::Value reply;
    if (!json::parse(datagram.constData(), size_t(datagram.size()), &reply))
        return false;
    // Anyone on the LAN can answer: a device is only taken at the address it answered from.
    const QHostAddress named(QString::fromStdString(json::stringOf(reply["RESPONSE"]["ETHERNET"], "ADDRESS")));
    if (named.isNull() || !named.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4))
        return false;
    json::fillSearchRecord(reply, record->bytes);
    return true;
}

void QThreadWorker::doSearchWork()
{
    QHostAddress address;
    quint16 port, localPort;
    {
        // Copied in a scope of its own, so the lock is let go before the socket calls.
        Target &t = target();
        std::lock_guard lock(t.mutex);
        address = t.address;
        port = t.port;
        localPort = t.localPort;
    }
    // Made here rather than in the constructor, because a child object must be created on its
    // parent's thread.
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::AnyIPv4, localPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qWarning("discovery: port %u cannot be bound: %s", unsigned(localPort), qPrintable(m_socket->errorString()));
        return;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &QThreadWorker::processSearchDevices);
    m_socket->writeDatagram(QByteArray::fromStdString(json::discoveryProbe()), address, port);
}

void QThreadWorker::processSearchDevices()
{
    // Drains the queue, since readyRead is not emitted again while a datagram is left unread.
    while (m_socket && m_socket->hasPendingDatagrams() && !m_stopping.loadAcquire()) {
        // Reads one byte past the limit, so an overlong datagram still fails the size check
        // instead of passing as a cut one.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(qint64(json::kMaxDatagram) + 1);
        DevSearchRecord record{};
        if (!searchRecordFromDatagram(datagram.data(), datagram.senderAddress(), &record))
            continue;
        if (!receiver)
            continue;
        // The event copies the record, which must stay below kMaxDevDataPayload or the payload
        // arrives empty.
        auto *event = new QDevDataEvent(ZKEvent::SearchHit, record.bytes, int(sizeof record.bytes), 0);
        // A stop may have come from the other thread since the loop's check. Until it is posted
        // the event belongs to this code; afterwards the event queue owns it.
        if (m_stopping.loadAcquire()) {
            delete event;
            break;
        }
        QCoreApplication::postEvent(receiver, event);
    }
}

void QThreadWorker::stopWork()
{
    // Nothing sets the flag back, so a stopped worker cannot search again; the next start makes a
    // new one.
    m_stopping.storeRelease(1);
    // The discovery worker's socket is made on its own thread and stopped from the GUI thread:
    // there the flag alone ends it (its slot checks it), and the thread's end deletes the socket.
    if (thread() != QThread::currentThread())
        return;
    if (m_socket)
        disconnect(m_socket, &QUdpSocket::readyRead, this, &QThreadWorker::processSearchDevices);
    if (m_pollTimer) {
        m_polls.clear();
        m_pollTimer->stop();
        disconnect(m_pollTimer, &QTimer::timeout, this, &QThreadWorker::processDownloadProgress);
    }
}

void QThreadWorker::startDownloadPoll(uint32_t commandHandle, QObject *progressReceiver)
{
    // Inserting a handle that is already polled replaces its receiver. One timer serves all the
    // handles.
    m_polls.insert(commandHandle, progressReceiver);
    receiver = progressReceiver;
    if (m_pollTimer)
        return;
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &QThreadWorker::processDownloadProgress);
    m_pollTimer->start(kPollIntervalMs);
}

void QThreadWorker::stopDownloadPoll(uint32_t commandHandle)
{
    // Only the entry goes: the timer ticks on over an empty map, and a later start merely inserts.
    m_polls.remove(commandHandle);
}

void QThreadWorker::processDownloadProgress()
{
    for (auto it = m_polls.cbegin(); it != m_polls.cend(); ++it) {
        Json::Value p(Json::objectValue);
        p["HCOM"] = it.key();
        Json::Value reply;
        // A failed query keeps its entry and is tried again at the next tick.
        if (QRMWin::command("GETPROGRESS", p, nullptr, &reply, kProgressReplySize) != 0)
            continue;
        const Json::Value &r = reply["RESPONSE"];
        int code = 0;
        qintptr data = 0;
        const uint32_t total = json::uintOf(r, "TOTALSIZE");
        if (!QRMWin::progressEvent(json::intOf(r, "STATE"), total, json::uintOf(r, "GETSIZE"), &code, &data))
            continue;
        // This family carries the total size where the other carries the user value.
        const qintptr word = code == 295 ? qintptr(total) : 0;
        // The pointer is null once the receiver is destroyed. Posting rather than sending also
        // keeps a receiver from calling stopDownloadPoll while this loop walks the map.
        if (QObject *to = it.value().data())
            QCoreApplication::postEvent(to, new QFileEvent(ZKEvent::DownloadProgress, code, data, word, 0));
    }
}

QThread *startDiscoveryThread(const SearchRequest *request)
{
    if (!g_worker)
        g_worker = new QThreadWorker;
    if (!g_thread)
        g_thread = new QThread;
    g_worker->receiver = request ? request->receiver : nullptr;
    QObject::connect(g_thread, &QThread::started, g_worker, &QThreadWorker::doSearchWork);
    QObject::connect(g_thread, &QThread::finished, g_worker, &QObject::deleteLater);
    // Works only because the worker has no parent. It comes before the start so that doSearchWork
    // runs on the new thread.
    g_worker->moveToThread(g_thread);
    g_thread->start(QThread::InheritPriority);
    return g_thread;
}

void stopDiscoveryThread()
{
    if (g_worker) {
        g_worker->stopWork();
        g_worker = nullptr; // deleted on its own thread when the thread finishes
    }
    if (g_thread) {
        // Ends the event loop only after the running slot returns; the flag set above shortens
        // that wait.
        g_thread->quit();
        // Bounded: a thread that does not end in time is left to finish on its own rather
        // than hang the console.
        if (!g_thread->wait(kStopWaitMs)) {
            qWarning("discovery: the search thread did not end within %d ms", kStopWaitMs);
            // Forgotten but not deleted, as destroying a running QThread aborts the program. The
            // next start makes a fresh thread.
            g_thread = nullptr;
            return;
        }
        delete g_thread;
        g_thread = nullptr;
    }
}
