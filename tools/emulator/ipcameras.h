#pragma once
// What an emulated recorder keeps of its IP cameras: one 448-byte camera record per channel
// (type 530, written by channel selector), its analog channel switches (597), its 16 custom
// stream protocols (589) and the cameras it finds on its network (temporary query 310).
#include <QByteArray>
#include <QList>

#include <cstdint>

namespace orvadex::emu {

constexpr int kIpcChannelType = 530;
constexpr int kIpcChannelSize = 448;
constexpr int kAnalogChannelType = 597;
constexpr int kAnalogChannelSize = 96;
constexpr int kStreamProtocolType = 589;
constexpr int kStreamProtocolSize = 284;
constexpr int kStreamProtocolCount = 16;
constexpr int kFoundCamerasType = 310;
constexpr int kFoundCameraSize = 336;

// The camera records of a recorder's first start: the IP channels up to boundCameras hold a
// camera each (at 192.168.1.(10 + channel) for the first 200), the others are free; local channels hold none.
QList<QByteArray> ipcChannelDefaults(int channels, int analogChannels, int boundCameras);

// Applies a write of camera records, each placed by its channel selector. Refused whole
// (false, nothing changes) when a record has a wrong size, names no IP channel of the device
// (or one twice), a bound record has an address that is no IPv4 address, a netmask of the
// wrong form, a port outside 1-65535 or a text not ending within its field, when a bound
// address would be used twice, or when a camera is bound to a channel that holds another one
// (an edit sends back the binding word at 8 that the device gave the channel's camera). An
// empty password keeps the stored one. The device sets the link state (2 bound, 0 free) and
// the binding word itself.
bool applyIpcChannelWrite(const QList<QByteArray> &records, int channels, int analogChannels, QList<QByteArray> *stored);

// The records as a query answers them: passwords are never read back; the first record's POE
// flag (byte 94) is 0 when the device locks its POE ports, else 1.
QList<QByteArray> ipcChannelAnswer(const QList<QByteArray> &stored, bool poeLocked);

// Whether channel c holds a camera.
bool ipcChannelBound(const QList<QByteArray> &stored, int channel);

QByteArray analogChannelRecord(int channel);
// Only the switch byte (0 or 1) may change.
bool analogChannelKeeps(const QByteArray &written, const QByteArray &stored);
bool analogChannelValid(const QByteArray &record);

QList<QByteArray> streamProtocolDefaults();

// A found camera: address 192.168.1.(200 + index), port 80, protocol 0, any free channel.
QByteArray foundCamera(int index);
QList<QByteArray> defaultFoundCameras();

} // namespace orvadex::emu
