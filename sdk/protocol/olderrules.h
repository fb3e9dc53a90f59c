#pragma once
// The older analytics generation's layouts of the line/perimeter record (566) and the area record
// (568): one 328-byte record per channel, bytes 8 to 23 as in detectionparams.h. Coordinates are
// signed 16-bit in the device space of 704 x 576; -1 marks an unset point or an empty area.
#include <cstdint>

namespace orvadex::rec::olderrules {

constexpr int kLineType = 566;
constexpr int kAreaType = 568;
constexpr int kSize = 328;
constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;
constexpr int kUnset = -1;

constexpr int Switch = 8;
constexpr int RuleSwitches = 24; // bit r: rule r+1 on
constexpr int RuleTypes = 25;    // 566: bit r set for a perimeter; 568: the rule's type

// 566: eight slots of eight points (x, y); slots 0 to 3 carry rules 1 to 4, 4 to 7 stay unset.
constexpr int TwoWay = 26;       // bit r: line r+1 counts both ways
constexpr int Slots = 32;
constexpr int SlotSize = 32;
constexpr int SlotCount = 8;
constexpr int SlotPoints = 8;
inline constexpr int slotAt(int slot) { return Slots + SlotSize * slot; }

// 568: eight rules of four areas; a mask byte per rule and a rectangle per area.
constexpr int Scenes = 26;       // bit r (the scene index on kind 4)
constexpr int Sensitivity = 27;
constexpr int AreaMasks = 32;    // byte g: bit a set when area a+1 of rule g+1 is in use
constexpr int AreaRects = 40;    // entry 4 g + a: left, top, right, bottom
constexpr int AreaRules = 8;
constexpr int AreasPerRule = 4;
constexpr int AreaEntries = AreaRules * AreasPerRule;
constexpr int AreaEntrySize = 8;
inline constexpr int areaAt(int entry) { return AreaRects + AreaEntrySize * entry; }

// A device of the older generation: analytics bit 3 of byte 416 without the newer bit 5.
constexpr int kAnalyticsByte = 416;
inline bool olderGeneration(uint8_t analyticsByte) { return (analyticsByte & 0x08) && !(analyticsByte & 0x20); }

} // namespace orvadex::rec::olderrules
