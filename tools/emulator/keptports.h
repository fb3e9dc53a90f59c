#pragma once
// The sockets of an emulated device on the port it was given. A restarted emulator takes back
// the ports it had, which a closing connection or another program may hold for a moment (an
// outgoing connection's port is handed out from the same range): a taken port is tried again for
// a while instead of failing the start. Port 0 binds at once, wherever the system puts it.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>

namespace orvadex::emu {

// Long enough for a loaded machine to let go of a port, short enough to report a port kept by
// another program.
constexpr int kTakenPortRetryMs = 30000;

int listenTcpKeepingPort(const QByteArray &host, uint16_t port, uint16_t *boundPort, QString *error);
int bindUdpKeepingPort(const QByteArray &host, uint16_t port, uint16_t *boundPort, QString *error);

} // namespace orvadex::emu
