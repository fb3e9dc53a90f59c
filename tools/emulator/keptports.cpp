/*
 * Opens a device's TCP or UDP socket through one shared loop that, for a fixed port, repeats the
 * bind while the address is in use, until a deadline passes.
 */
#include "keptports.h"

#include "protocol/socketio.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace orvadex::emu {

namespace {

template <class Bind> int bindRetryingTaken(uint16_t port, Bind bind)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTakenPortRetryMs);
    for (;;) {
        // Cleared first, so that an EADDRINUSE left by earlier work cannot pass for this attempt's
        // failure and keep the loop going.
        errno = 0;
        const int fd = bind();
        if (fd >= 0 || port == 0 || errno != EADDRINUSE || Clock::now() >= deadline)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int listenTcpKeepingPort(const QByteArray &host, uint16_t port, uint16_t *boundPort, QString *error)
{
    return bindRetryingTaken(port, [&] { return proto::listenTcp(host, port, boundPort, error); });
}

int bindUdpKeepingPort(const QByteArray &host, uint16_t port, uint16_t *boundPort, QString *error)
{
    return bindRetryingTaken(port, [&] { return proto::bindUdp(host, port, boundPort, false, error); });
}

} // namespace orvadex::emu
