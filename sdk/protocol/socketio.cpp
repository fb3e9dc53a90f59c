/*
 * Opens, connects and binds IPv4 sockets, sends whole buffers, and assembles frames from a TLS
 * connection. Addresses go through resolveIpv4 before any connect or bind. Loops that may wait
 * several times fix one deadline at the start and ask msLeft for the remainder, so slow progress
 * cannot stretch the timeout. Failures come back as -1 or false, with a text where the caller
 * passed an error string.
 */
#include "socketio.h"

#include "tlslink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvadex::proto {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Poll takes a negative timeout as an endless wait, so a passed deadline must give 0.
    return left < 0 ? 0 : int(left);
}

bool resolveIpv4(const QByteArray &host, uint32_t *addr)
{
    in_addr a{};
    // Dotted text is converted directly, and only other names reach the resolver.
    if (inet_pton(AF_INET, host.constData(), &a) == 1) {
        *addr = a.s_addr;
        return true;
    }
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. The first
    // result is used, and copied before the list is freed.
    hints.ai_family = AF_INET;
    addrinfo *res = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &res) != 0 || !res)
        return false;
    *addr = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return true;
}

int newTcpSocket()
{
    // Non-blocking mode lets connect return at once, so that connectSocket can bound the wait with
    // poll.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        int one = 1;
        // Turns off Nagle's algorithm, so small writes are not held back to be merged with later
        // ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

bool connectSocket(int fd, const QByteArray &host, uint16_t port, int timeoutMs, QString *error,
                   const std::function<bool()> &abandoned)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (!resolveIpv4(host, &sa.sin_addr.s_addr)) {
        if (error)
            *error = QStringLiteral("cannot resolve %1").arg(QString::fromLatin1(host));
        return false;
    }
    // EINPROGRESS is the normal outcome on a non-blocking socket, and the poll below waits for the
    // result.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (abandoned && abandoned()) {
        if (error)
            *error = QStringLiteral("connection stopped");
        return false;
    }
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) != 1) {
        if (error)
            *error = QStringLiteral("connection timed out");
        return false;
    }
    // Poll also reports a failed connect as an event, so only SO_ERROR tells success from, for
    // example, a refused connection.
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(err));
        return false;
    }
    return true;
}

int connectTcp(const QByteArray &host, uint16_t port, int timeoutMs, QString *error)
{
    int fd = newTcpSocket();
    if (fd < 0)
        return -1;
    // closeSocket takes the descriptor by reference and sets it to -1, so the return below reports
    // the failure.
    if (!connectSocket(fd, host, port, timeoutMs, error))
        closeSocket(fd);
    return fd;
}

int listenTcp(const QByteArray &host, uint16_t port, uint16_t *boundPort, QString *error)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (!resolveIpv4(host, &sa.sin_addr.s_addr)) {
        if (error)
            *error = QStringLiteral("cannot resolve %1").arg(QString::fromLatin1(host));
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Allows binding the port again while connections of an earlier listener linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0) {
        const int err = errno; // kept for the caller, who may try a taken port again
        if (error)
            *error = QString::fromLocal8Bit(strerror(err));
        ::close(fd);
        errno = err;
        return -1;
    }
    // With port 0 the system picks a free port, and reading the address back is how the caller
    // learns which.
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    if (boundPort)
        *boundPort = ntohs(sa.sin_port);
    return fd;
}

int bindUdp(const QByteArray &host, uint16_t port, uint16_t *boundPort, bool broadcast, QString *error)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (!resolveIpv4(host, &sa.sin_addr.s_addr)) {
        if (error)
            *error = QStringLiteral("cannot resolve %1").arg(QString::fromLatin1(host));
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Without this option the system refuses datagrams sent to a broadcast address.
    if (broadcast)
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        // Saved because the text conversion and close may overwrite errno, then restored for the
        // caller.
        const int err = errno;
        if (error)
            *error = QString::fromLocal8Bit(strerror(err));
        ::close(fd);
        errno = err;
        return -1;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    if (boundPort)
        *boundPort = ntohs(sa.sin_port);
    return fd;
}

// Sends until all bytes are taken: if 600 of 1000 go out first, the next round offers the
// remaining 400. An empty buffer succeeds at once. After false, part of the data may already be on
// its way, so sending the buffer again would repeat those bytes.
bool sendAll(int fd, const QByteArray &bytes, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT
        // keeps the deadline in force on blocking sockets too.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int left = msLeft(deadline);
        if (left == 0 || ::poll(&p, 1, left) <= 0)
            return false;
    }
    return true;
}

void closeSocket(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    // Clearing the caller's variable makes a second call harmless, where closing the old number
    // again could hit a descriptor opened since.
    fd = -1;
}

// Wakes a thread waiting on the socket but leaves the descriptor open, so its number cannot be
// reused until closeSocket.
void shutdownSocket(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

FrameReader::Result FrameReader::read(TlsLink &link, int timeoutMs, Frame *out)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Bytes already fed may hold another frame, so the decoder is asked before the link is
        // read.
        if (auto f = m_decoder.next()) {
            *out = std::move(*f);
            return Result::Frame;
        }
        if (m_decoder.failed())
            return Result::Malformed;
        QByteArray bytes;
        switch (link.read(msLeft(deadline), &bytes)) {
        case TlsLink::Result::Data:
            m_decoder.feed(bytes);
            break;
        case TlsLink::Result::Timeout:
            // Bytes of an unfinished frame stay in m_decoder, and the next call continues from
            // them.
            return Result::Timeout;
        case TlsLink::Result::Closed:
        case TlsLink::Result::Failed:
            return Result::Closed;
        }
    }
}

} // namespace orvadex::proto
