// bench_linkframes [frames] [sizes...]
//
// The device link's own cost per media frame: frames of camera sizes go from a device side to
// an SDK side over a loopback socket pair, through the same framing and TLS 1.3 session the
// SDKs and the emulator use (send on one thread, read and parse on another). Prints CPU time
// per frame for both ends together and the throughput.
#include "protocol/socketio.h"
#include "protocol/tlslink.h"
#include "protocol/wire.h"

#include "../common/eventloop.h"

#include <QtCore/QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvadex::proto;

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty())
        sizes = {1800, 10000, 50000, 200000};
    const DeviceIdentity id = makeDeviceIdentity("bench device");
    std::printf("frame bytes  frames  CPU ms/frame  MB/s\n");
    for (int size : sizes) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            return 1;
        QString error;
        auto server = TlsLink::server(sv[0], id, &error);
        auto client = TlsLink::client(sv[1], &error);
        std::thread hs([&] { server->handshake(5000, &error); });
        if (!client->handshake(5000, &error)) {
            hs.join();
            std::fprintf(stderr, "handshake: %s\n", qPrintable(error));
            return 1;
        }
        hs.join();
        FrameHeader h;
        h.type = uint16_t(Msg::StreamData);
        h.stream = 1;
        const QByteArray payload(size, '\x5A');
        const double cpu0 = bench::processCpuSeconds();
        QElapsedTimer t;
        t.start();
        std::thread sender([&] {
            for (int i = 0; i < frames; ++i)
                server->send(encodeFrame(h, payload), 5000);
        });
        FrameReader reader;
        int got = 0;
        Frame f;
        while (got < frames && reader.read(*client, 5000, &f) == FrameReader::Result::Frame)
            ++got;
        sender.join();
        const double cpu = bench::processCpuSeconds() - cpu0;
        const double wall = double(t.nsecsElapsed()) / 1e9;
        std::printf("%11d  %6d  %12.4f  %6.1f\n", size, got, got ? cpu / got * 1000 : 0.0,
                    double(got) * size / wall / 1e6);
        ::close(sv[0]);
        ::close(sv[1]);
    }
    return 0;
}
