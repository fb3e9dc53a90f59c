#pragma once
// The device's PIR detection record (parameter 723): one 472-byte record per channel, shared by
// the polygon page, the zones page and the emulator. The linkage bytes up to 72 follow the
// motion record's layout; the zones bytes are the motion record's too (cell bitmaps, grid size,
// rectangle layout). Polygon vertices are unsigned 16-bit in the device space of 704 x 576;
// (0, 0) is "unset".
#include <cstdint>

namespace orvadex::rec::PirParam {

constexpr int kType = 723;
constexpr int kSize = 472;

constexpr int Sensitivity = 8;     // index of "8" down to "1"
constexpr int Enable = 9;
constexpr int Switch1476 = 10;
constexpr int List1477 = 11;
constexpr int RecordMask = 12;     // u32, channels 1 to 32
constexpr int RecordTime = 16;
constexpr int RecordEnable = 17;
constexpr int Switch1475 = 18;
constexpr int Action1472 = 19;
constexpr int SmallCells = 20, SmallCellsWidth = 32;
constexpr int GridRows = 52;
constexpr int GridColumns = 53;
constexpr int SingleOutput = 54;
constexpr int OutputTime = 55;     // box 1474, see outputTimeStored
constexpr int Outputs = 56, OutputsWidth = 16;
constexpr int Area = 72, AreaWidth = 200;
constexpr int RectPresent = 72;    // 4 bytes, 1 = present
constexpr int Rects = 76;          // 4 x (x, y, width, height) as i16
constexpr int RectSize = 8;
constexpr int RectSensitivity = 108;
constexpr int kRects = 4;
constexpr int Push = 273;
constexpr int Available = 280;     // read only: 0 = the channel has no PIR detection
constexpr int RecordMaskHigh = 312; // u32, channels 33 to 64
constexpr int Vertices = 440;      // 8 x (u16 x, u16 y)
constexpr int kVertices = 8;
constexpr int kEditedVertices = 6;

constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;

// Grid sizes that name the rectangle layout instead of cells.
constexpr int kRectGrid = 200;
constexpr int kRectGridShared = 201;

inline constexpr int vertexAt(int k) { return Vertices + 4 * k; }

// Box 1474: with the shifted coding index 0 stores 0 and index i > 0 stores i + 3.
inline constexpr int outputTimeStored(int index, bool shifted) { return shifted && index > 0 ? index + 3 : index; }
inline constexpr int outputTimeIndex(int stored, bool shifted) { return shifted && stored > 0 ? stored - 3 : stored; }

inline bool vertexInSpace(int x, int y) { return x >= 0 && y >= 0 && x < kDeviceWidth && y < kDeviceHeight; }

} // namespace orvadex::rec::PirParam
