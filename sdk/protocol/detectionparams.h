#pragma once
// The device's analytics records of perimeter intrusion (parameter 703), stationary objects
// (568), tripwire lines (566), pedestrian and face detection (705, 706) and crossing counts
// (707): one record per channel. One layout for the console and the emulator. Points are signed
// 16-bit in the device space of 704 x 576; 0 is "no point".
#include <cstdint>

namespace orvadex::rec {

namespace detection {
// Device space of every rule point.
constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;
constexpr int kRules = 4;

// Bytes 8 to 24, the same in every record of this file.
constexpr int Switch = 8;          // 0 off, 1 on
constexpr int LinkChoiceA = 9;
constexpr int OutputTime = 10;
constexpr int LinkChoiceB = 11;
constexpr int Outputs = 12, OutputsWidth = 4;
constexpr int ChannelMask = 16;    // u32, channels 1 to 32
constexpr int RecordSwitch = 20;
constexpr int LinkFlagA = 21;
constexpr int LinkFlagB = 22;
constexpr int LinkFlagC = 23;
constexpr int RuleSwitch = 24;     // bit r = rule r+1 on

// A point of the device space: unset (both 0 or less) or inside it.
inline bool pointSet(int x, int y) { return x > 0 && y > 0; }
inline bool pointInSpace(int x, int y) { return x >= 0 && y >= 0 && x < kDeviceWidth && y < kDeviceHeight; }
} // namespace detection

// Perimeter intrusion: four rules of four corners, each with a crossing direction.
namespace PerimeterParam {
constexpr int kType = 703;
constexpr int kSize = 328;
constexpr int RuleOption = 27;
constexpr int Sensitivity = 28;
constexpr int Directions = 29;     // two bits per rule
constexpr int AnalysisChannel = 30; // s8, -1 none; read only
constexpr int Points = 32;         // rule r at 32 + 16 r, corner k at + 4 k: x, y (s16)
constexpr int RuleSlot = 16;
constexpr int kCorners = 4;
constexpr int PointsEnd = 96;
constexpr int Tail = 288, TailWidth = 40;
inline constexpr int cornerAt(int rule, int corner) { return Points + RuleSlot * rule + 4 * corner; }
} // namespace PerimeterParam

// Stationary object: the perimeter record up to byte 24, then its own layout from 25 on.
namespace StationaryObjectParam {
constexpr int kType = 568;
constexpr int kSize = 328;
constexpr int RuleOption = 26;
constexpr int Sensitivity = 27;
constexpr int ObjectTypes = 28;    // two bits per rule: left, taken, both
constexpr int AnalysisChannel = 29; // s8, -1 none; read only
constexpr int Points = 40;         // rule r at 40 + 16 r, corner k at + 4 k: x, y (s16)
constexpr int RuleSlot = 16;
constexpr int kCorners = 4;
constexpr int PointsEnd = 104;
constexpr int Tail = 296, TailWidth = 32;
inline constexpr int cornerAt(int rule, int corner) { return Points + RuleSlot * rule + 4 * corner; }
} // namespace StationaryObjectParam

// Tripwire lines: the perimeter record's bytes 0 to 31 and its tail, the lines in between.
namespace LineCrossingParam {
constexpr int kType = 566;
constexpr int kSize = 328;
constexpr int LinkChoiceC = 27;    // rule option
constexpr int Sensitivity = 28;
constexpr int Directions = 29;     // two bits per line
constexpr int AnalysisChannel = 30; // s8, -1 none
constexpr int Lines = 32;          // line k at 32 + 32 k: start x, y, end x, y (s16)
constexpr int LineSlot = 32;
constexpr int LinesEnd = 288;      // slots 5 to 8 end here
constexpr int Tail = 288, TailWidth = 40;
inline constexpr int lineAt(int k) { return Lines + LineSlot * k; }
} // namespace LineCrossingParam

// Pedestrian (705) and face detection (706): four rules of four corners.
namespace PedestrianDetectionParam {
constexpr int kPedestrianType = 705;
constexpr int kFaceType = 706;
constexpr int kSize = 320;
constexpr int LinkChoiceC = 25;
constexpr int Scene = 26;          // size class: 0 small, 1 medium, 2 large
constexpr int RuleType = 27;       // kept as read
constexpr int Points = 32;         // rule r at 32 + 16 r, corner k at + 4 k: x, y (s16)
constexpr int PointsEnd = 96;
constexpr int kSceneCount = 3;
inline constexpr int cornerAt(int rule, int corner) { return Points + 16 * rule + 4 * corner; }
} // namespace PedestrianDetectionParam

// Face detection keeps the pedestrian layout.
namespace FaceDetectionParam = PedestrianDetectionParam;

// Crossing counts: lines laid out as the tripwire lines, with an object type bit per line.
namespace CrossingStatisticsParam {
constexpr int kType = 707;
constexpr int kSize = 320;
constexpr int LinkChoiceC = 25;
constexpr int Sensitivity = 26;
constexpr int ObjectTypes = 27;    // bit r: 0 object, 1 pedestrian
constexpr int Lines = 32;
constexpr int LineSlot = 32;
constexpr int LinesEnd = 288;
constexpr int Reserved = 288, ReservedWidth = 32;
inline constexpr int lineAt(int k) { return Lines + LineSlot * k; }
} // namespace CrossingStatisticsParam

} // namespace orvadex::rec
