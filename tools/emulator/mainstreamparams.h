#pragma once
// The stream parameter types of the emulated devices: MainStreamParam of classic recorders (a
// header with the resolution mode, then 24 bytes per channel, limited by what the device's
// information record states) and NvrMainStreamParam of newer recorders and cameras (an
// NvrStreamParam per channel that carries the channel's own resolutions, frame-rate ranges and
// allowed bitrates); protocol/streamparams.h holds their layouts.
#include "paramtypes.h"

namespace orvadex::emu::mainstream {

QByteArray classicRecord(int channel, const ParamDims &dims);
bool classicSetKept(const ParamRecords &records, const ParamDims &dims);

QByteArray newerRecord(int channel, const ParamDims &dims);
bool newerValid(const QByteArray &record);
bool newerKeeps(const QByteArray &written, const QByteArray &stored);

// Kbps of an index of the newer recorders' bitrate list (bit numbers of the masks), -1 outside.
int newerKbps(int index);

// Sub stream (NvrSubStreamParam) and mobile stream (NvrMobileStreamParam) of newer recorders and
// cameras: the same layout, with smaller resolutions and a 24-value bitrate list of their own;
// the stream switch takes 0 or 1 only.
QByteArray subRecord(int channel, const ParamDims &dims);
QByteArray mobileRecord(int channel, const ParamDims &dims);
bool subValid(const QByteArray &record);
bool subKeeps(const QByteArray &written, const QByteArray &stored);
// Kbps of an index of the sub and mobile streams' bitrate list, -1 outside.
int subKbps(int index);

} // namespace orvadex::emu::mainstream
