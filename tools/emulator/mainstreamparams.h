#pragma once
// The main-stream parameter types of the emulated devices: 507 of classic recorders (a header
// with the resolution mode, then 24 bytes per channel, limited by what the device's information
// record states) and 570 of newer recorders and cameras (132 bytes per channel that carry the
// channel's own resolutions, frame-rate ranges and allowed bitrates).
#include "paramtypes.h"

namespace orvadex::emu::mainstream {

constexpr int kClassicType = 507; // MainStreamParam
constexpr int kClassicHeaderSize = 8;
constexpr int kClassicItemSize = 24;
constexpr int kNewerType = 570; // NvrMainStreamParam, one NvrStreamParam per channel
constexpr int kNewerItemSize = 132;

QByteArray classicRecord(int channel, const ParamDims &dims);
bool classicSetKept(const ParamRecords &records, const ParamDims &dims);

QByteArray newerRecord(int channel, const ParamDims &dims);
bool newerValid(const QByteArray &record);
bool newerKeeps(const QByteArray &written, const QByteArray &stored);

// Kbps of an index of the newer recorders' bitrate list (bit numbers of the masks), -1 outside.
int newerKbps(int index);

// Sub stream (571) and mobile stream (572) of newer recorders and cameras: the 570 layout, with
// smaller resolutions and a 24-value bitrate list of their own; byte 116 switches the stream
// (0 or 1 only).
constexpr int kSubType = 571; // NvrSubStreamParam
constexpr int kMobileType = 572; // NvrMobileStreamParam
constexpr int kStreamEnable = 116;
QByteArray subRecord(int channel, const ParamDims &dims);
QByteArray mobileRecord(int channel, const ParamDims &dims);
bool subValid(const QByteArray &record);
bool subKeeps(const QByteArray &written, const QByteArray &stored);
// Kbps of an index of the sub and mobile streams' bitrate list, -1 outside.
int subKbps(int index);

} // namespace orvadex::emu::mainstream
