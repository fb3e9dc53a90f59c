#pragma once
// The analytics rule records a device keeps per channel (perimeter 703, line crossing 566,
// stationary object 568: 328 bytes; pedestrian 705, face 706, crossing count 707: 320 bytes) and
// the channel-function record (708) that reports which of them are switched on. A write of any
// of them that is in the parameter-type table is
// refused when a point lies outside the 704 x 576 device space, when it switches a function on
// for a channel that does not offer it, or when it would run functions of both groups
// (perimeter, line crossing, stationary object against pedestrian, face, crossing count) on one
// channel; a write taken keeps the 708 records in step with the switches.
#include "protocol/detectionparams.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace orvadex::emu::analytics {

constexpr int kChannelFunctionType = 708;
constexpr int kChannelFunctionSize = 288;
constexpr int kSwitchedWord = 8; // FunSwitchDisplay of a 708 record, bit n = function n switched on
constexpr int kSwitchByte = rec::detection::Switch; // function switch of a rule record
constexpr int kRuleRecordSize = rec::PerimeterParam::kSize; // stationary object and line crossing alike
constexpr int kDetectionRecordSize = rec::PedestrianDetectionParam::kSize;
constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;
constexpr uint32_t kRuleGroup = 0x07;
constexpr uint32_t kDetectionGroup = 0x38;

// The function a parameter type switches (0 perimeter .. 5 crossing count), -1 for other types.
int functionOfType(int type);

// Factory records: nothing switched on, no channel analysed (-1 in the analysis channel byte).
QByteArray perimeterRecord(int channel);
QByteArray stationaryRecord(int channel);
QByteArray channelFunctionRecord(int channel);

// Points within the device space.
bool perimeterValid(const QByteArray &record);
bool stationaryValid(const QByteArray &record);
// count points (x, y) from first on, in groups groupStride bytes apart, each inside the space.
bool pointsWithin(const QByteArray &record, int first, int groups, int groupStride, int pointsPerGroup);

// Whether the device takes a write of the type's records for the chosen channels: abilities by
// channel (bit n = function n offered), the 708 records as they stand.
bool admitWrite(int type, const QList<int> &chosen, const QList<QByteArray> &records, const QList<uint8_t> &abilities,
                const QList<QByteArray> &channelFunctions);
// After a write was taken: the 708 records follow the switches of the stored records.
void syncChannelFunctions(int type, const QList<QByteArray> &stored, QList<QByteArray> *channelFunctions);
// After a write was taken: the local channels' records name the local channel whose function is
// on as the one analysed (-1 when none is); the device analyses one local channel at a time.
void syncAnalysisChannel(int type, int analogChannels, QList<QByteArray> *stored);

} // namespace orvadex::emu::analytics
