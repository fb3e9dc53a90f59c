#pragma once
// LAN discovery and the download-progress poll of the second device family. One process-wide
// discovery worker runs on a thread of its own; each adapter keeps its own poller on the
// thread that started its first download.
#include "zkrequests.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>

class QThread;
class QTimer;
class QUdpSocket;

class QThreadWorker : public QObject
{
    Q_OBJECT

public:
    explicit QThreadWorker(QObject *parent = nullptr);
    ~QThreadWorker() override;

    // Ends both duties: no more discovery events, no more progress polls.
    void stopWork();
    // Polls the download's progress once a second and posts it to receiver (event 1008).
    void startDownloadPoll(uint32_t commandHandle, QObject *receiver);
    void stopDownloadPoll(uint32_t commandHandle);
    bool polling() const { return !m_polls.isEmpty(); }

    QObject *receiver = nullptr;

    // Where the probe goes and where answers are read: by default the IPv4 broadcast address,
    // port 7971, from local port 7972. Tests point it at an emulator on loopback.
    static void setDiscoveryTarget(const QHostAddress &address, quint16 port, quint16 localPort);
    // The same from "address:port" (an IPv4 address and a port from 1 to 65535), answers read
    // on a free local port; false, and the target left as it was, for any other text.
    static bool setDiscoveryTarget(const QByteArray &addressAndPort);

    // Turns one datagram into a LAN-search record; false (dropped) when it is too long, not
    // JSON, or names another address than its sender's.
    static bool searchRecordFromDatagram(const QByteArray &datagram, const QHostAddress &sender, DevSearchRecord *record);

public slots:
    void doSearchWork();

private slots:
    void processSearchDevices();
    void processDownloadProgress();

private:
    QUdpSocket *m_socket = nullptr;
    QAtomicInt m_stopping{0};
    QTimer *m_pollTimer = nullptr;
    QMap<uint32_t, QPointer<QObject>> m_polls; // command handle -> receiver of its progress
};

// Reads "address:port" (IPv4 address, port 1 to 65535); false for anything else.
bool parseSearchTarget(const QByteArray &text, QHostAddress *address, quint16 *port);

// Starts the discovery (null when it cannot); stops it and waits for its thread (bounded).
QThread *startDiscoveryThread(const SearchRequest *request);
void stopDiscoveryThread();
