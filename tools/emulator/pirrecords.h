#pragma once
// The PIR detection records a device keeps per channel (parameter 723, 472 bytes). The factory
// record marks PIR available on every channel and carries the zone grid of the device's area
// format (device-information byte 221): on a kind-3 recorder of area format 2 the odd channels
// hold the 200 x 200 rectangle layout and the even ones a 12 x 15 grid. A write is refused when
// a polygon vertex or an enabled rectangle lies outside the 704 x 576 device space, when a
// record's grid does not fit the area format, or when it changes a channel's grid size.
#include "paramtypes.h"

#include <QByteArray>

namespace orvadex::emu::pir {

constexpr int kAreaFormatByte = 221;
constexpr int kVideoStandardByte = 167;

// Rows and columns of channel's zone grid on the device.
QPair<int, int> deviceGrid(int channel, const ParamDims &dims);

QByteArray pirRecord(int channel, const ParamDims &dims);
bool pirValid(const QByteArray &record);
// The grid size bytes are the device's.
bool pirKeeps(const QByteArray &written, const QByteArray &stored);
bool pirGridsFit(const ParamRecords &records, const ParamDims &dims);
// Devices whose information word 432 has the PIR bit.
bool pirOffered(const ParamDims &dims);

} // namespace orvadex::emu::pir
