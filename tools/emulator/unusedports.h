#pragma once
// A device whose unused services hold port 0, as devices out of the factory often do: e-mail,
// FTP, RTSP and GB/T 28181 switched off on port 0, and every unnamed stream-protocol entry on
// port 0. The emulator's own defaults always hold usable ports; this puts the device in the
// state where a console must not refuse a save over a port the operator cannot change.
namespace orvadex::emu {

class Emulator;

void holdUnusedPortsAtZero(Emulator &emulator, int device);

} // namespace orvadex::emu
