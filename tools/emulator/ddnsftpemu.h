#pragma once
// The DDNS record (512) and FTP record (549, with one channel item on cameras) of an emulated
// device, and its answers to the DDNS test (302), the DDNS ID command (403) and the FTP test
// (323), which logs in to the named FTP server through libcurl.
#include "paramtypes.h"

#include <QByteArray>

#include <optional>

namespace orvadex::emu::ddnsftp {

QByteArray ddnsRecord(int channel, const ParamDims &dims);
bool ddnsValid(const QByteArray &record);
// The server masks are the device's own: a write that changes them is refused.
bool ddnsKeeps(const QByteArray &written, const QByteArray &stored);

// Channel -1: the record; 0: the cameras' channel item.
QByteArray ftpRecord(int channel, const ParamDims &dims);
bool ftpValid(const QByteArray &record);
// Cameras carry one channel item, other devices none.
int ftpItems(const ParamDims &dims);

// The reply payload of the DDNS test: a result code and a text.
QByteArray ddnsTestReply(int32_t code, const QByteArray &text);
// The reply payload of the ID command: the ID (36 bytes) and the status (-1 failure).
QByteArray ddnsIdReply(const QByteArray &id, int32_t status);
constexpr char kDefaultDeviceId[] = "A1B2C3D4E5";

// Runs the FTP test of a 128-byte test record: logs in to the server and lists its top folder.
// Only servers on loopback are tried (the emulator never reaches out); the payload carries the
// result code (orvadex::rec::ftptest::Result) and curl's own words.
QByteArray runFtpTest(const QByteArray &record);

} // namespace orvadex::emu::ddnsftp
