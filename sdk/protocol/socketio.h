#pragma once
// Thin POSIX socket helpers shared by the network SDK and the device emulator. Every wait is
// bounded by a timeout.
#include "wire.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvadex::proto {

// IPv4 address of a host name or dotted text; false when it cannot be resolved.
bool resolveIpv4(const QByteArray &host, uint32_t *addrNetworkOrder);
int connectTcp(const QByteArray &host, uint16_t port, int timeoutMs, QString *error);
// connectTcp in two steps, for an owner that must be able to end the wait from another thread:
// the socket is made first (non-blocking, -1 on failure), then connected. shutdownSocket on it
// ends a connect still under way at once; one that came before the connect began finds nothing
// to end, so abandoned (when given) is asked once the connect is under way. The socket stays the
// caller's, also on failure.
int newTcpSocket();
bool connectSocket(int fd, const QByteArray &host, uint16_t port, int timeoutMs, QString *error,
                   const std::function<bool()> &abandoned = {});
int listenTcp(const QByteArray &host, uint16_t port, uint16_t *boundPort, QString *error);
int bindUdp(const QByteArray &host, uint16_t port, uint16_t *boundPort, bool broadcast, QString *error);
bool sendAll(int fd, const QByteArray &bytes, int timeoutMs);
void closeSocket(int &fd);
void shutdownSocket(int fd);
// Milliseconds to the deadline, rounded up: a wait cut to whole milliseconds would poll with a
// zero timeout, again and again, through the last millisecond before it. 0 once it has passed.
int msLeft(std::chrono::steady_clock::time_point deadline);

class TlsLink;

// Reads frames from one TLS connection.
class FrameReader
{
public:
    enum class Result { Frame, Timeout, Closed, Malformed };
    explicit FrameReader(uint32_t maxPayload = kMaxPayload) : m_decoder(maxPayload) {}
    // Waits at most timeoutMs for one whole frame. A connection whose TLS records fail their
    // checks counts as closed.
    Result read(TlsLink &link, int timeoutMs, Frame *out);
    // The connection stopped in the middle of a frame: part of it came, the rest did not.
    bool midFrame() const { return m_decoder.midFrame(); }

private:
    FrameDecoder m_decoder;
};

} // namespace orvadex::proto
