// Fuzz target: what a device answers while a session opens. With a first byte below 128 the
// rest is the device's answer to the SDK's TLS ClientHello; otherwise a real TLS session is
// set up and the rest is the device's side of the login (Challenge, LoginResult). Either way
// the SDK's side must end within its time and without a crash.
#include "protocol/login.h"
#include "protocol/tlslink.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace orvadex::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool raw = input.isEmpty() || uint8_t(input[0]) < 128;
    const QByteArray rest = input.mid(1);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return 0;
    static const DeviceIdentity identity = makeDeviceIdentity("fuzz device");
    std::thread device([fd = sv[0], raw, rest] {
        if (raw) {
            sendAll(fd, rest, 1000);
        } else {
            QString error;
            auto link = TlsLink::server(fd, identity, &error);
            if (link && link->handshake(2000, &error))
                link->send(rest, 1000);
        }
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
    });
    QString error;
    auto link = TlsLink::client(sv[1], &error);
    if (link && link->handshake(2000, &error)) {
        FrameReader reader;
        Hello hello;
        hello.user = "admin";
        clientLogin(*link, reader, hello, "admin123", 2000, &error);
    }
    ::shutdown(sv[1], SHUT_RDWR);
    device.join();
    ::close(sv[0]);
    ::close(sv[1]);
    return 0;
}
