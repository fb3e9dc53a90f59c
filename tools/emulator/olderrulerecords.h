#pragma once
// The line/perimeter (566) and area (568) records of a device of the older analytics generation
// (sdk/protocol/olderrules.h); devices of the newer generation keep the newer layouts. Factory
// records hold every point and area unset (-1). A write is refused when a point or an area lies
// outside the device space without being unset.
#include <QByteArray>

namespace orvadex::emu {
struct ParamDims;
struct ParamRecords;
} // namespace orvadex::emu

namespace orvadex::emu::olderrules {

bool olderGeneration(const ParamDims &dims);

QByteArray lineRecord(int channel, const ParamDims &dims);
QByteArray areaRecord(int channel, const ParamDims &dims);

// One record of the older layouts.
bool olderLineValid(const QByteArray &record);
bool olderAreaValid(const QByteArray &record);

// The set a write would leave, checked in the layout of the device's generation.
bool lineSetValid(const ParamRecords &records, const ParamDims &dims);
bool areaSetValid(const ParamRecords &records, const ParamDims &dims);

} // namespace orvadex::emu::olderrules
