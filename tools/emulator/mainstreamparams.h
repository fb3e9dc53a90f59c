#pragma once
// The main-stream parameter types of the emulated devices: 507 of classic recorders (a header
// with the resolution mode, then 24 bytes per channel, limited by what the device's information
// record states) and 570 of newer recorders and cameras (132 bytes per channel that carry the
// channel's own resolutions, frame-rate ranges and allowed bitrates).
#include "paramtypes.h"

namespace orvadex::emu::mainstream {

constexpr int kClassicType = 507;
constexpr int kClassicHeaderSize = 8;
constexpr int kClassicItemSize = 24;
constexpr int kNewerType = 570;
constexpr int kNewerItemSize = 132;

QByteArray classicRecord(int channel, const ParamDims &dims);
bool classicSetKept(const ParamRecords &records, const ParamDims &dims);

QByteArray newerRecord(int channel, const ParamDims &dims);
bool newerValid(const QByteArray &record);
bool newerKeeps(const QByteArray &written, const QByteArray &stored);

// Kbps of an index of the newer recorders' bitrate list (bit numbers of the masks), -1 outside.
int newerKbps(int index);

} // namespace orvadex::emu::mainstream
