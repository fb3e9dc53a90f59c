#pragma once
// The device's alarm records: motion detection per channel (parameter 516), alarm inputs per
// channel (518) and the single alarm record of an IP camera (531), and the three device events
// (517). One layout for the console and the emulator, with the grid sizes and the device space
// of the motion area.
#include <cmath>
#include <cstdint>

namespace orvadex::rec {

namespace MotionParam {
constexpr int kType = 516;
constexpr int kSize = 440;
constexpr int DaySensitivity = 8;
constexpr int Enable = 9;
constexpr int Switch1476 = 10;
constexpr int List1477 = 11;
constexpr int RecordMask = 12;      // u32, channels 1 to 32
constexpr int RecordTime = 16;
constexpr int RecordEnable = 17;
constexpr int Switch1475 = 18;
constexpr int Action1472 = 19;
constexpr int SmallCells = 20, SmallCellsWidth = 32;
constexpr int GridRows = 52;
constexpr int GridColumns = 53;
constexpr int SingleOutput = 54;
constexpr int OutputTime = 55;
constexpr int Outputs = 56, OutputsWidth = 16;
constexpr int Area = 72, AreaWidth = 200;
constexpr int RectPresent = 72;     // 4 bytes, 1 = present
constexpr int Rects = 76;           // 4 x (x, y, width, height) as i16
constexpr int RectSize = 8;
constexpr int RectSensitivity = 108; // 4 bytes
constexpr int Push = 273;
constexpr int NightSensitivity = 281;
constexpr int RecordMaskHigh = 312; // u32, channels 33 to 64
constexpr int kRects = 4;

// Device space of the rectangles.
constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;

// Grid sizes a record may name instead of cells: rectangles with their own sensitivities, or
// under the page's one sensitivity.
constexpr int kRectGrid = 200;
constexpr int kRectGridShared = 201;

struct GridSize
{
    int rows = 12;
    int columns = 15;
    bool operator==(const GridSize &o) const { return rows == o.rows && columns == o.columns; }
};

// The grid a device of the grid type (device-information byte 221), kind (6 counting as 0) and
// video standard (byte 167) has. Grid type 2 takes its size from the records afterwards.
inline GridSize gridSize(int gridType, int kind, int videoStandard)
{
    if (kind == 6)
        kind = 0;
    if (gridType == 1)
        return videoStandard == 0 ? GridSize{36, 44} : GridSize{30, 44};
    if (gridType == 0) {
        if (kind == 3 || kind == 4)
            return {15, 16};
        return videoStandard == 0 ? GridSize{12, 15} : GridSize{10, 15};
    }
    return kind == 4 ? GridSize{15, 20} : GridSize{12, 15};
}

// The size a device of grid type 2 writes into each channel's record by default.
inline GridSize recordGridSize(int videoStandard)
{
    return videoStandard == 0 ? GridSize{18, 22} : GridSize{15, 22};
}

inline bool isRectangleGrid(int rows, int columns)
{
    return (rows == kRectGrid && columns == kRectGrid) || (rows == kRectGridShared && columns == kRectGridShared);
}

// A cell grid whose bitmap fits the 200 bytes of the area field.
inline bool isCellGrid(int rows, int columns)
{
    return rows > 0 && columns > 0 && rows * columns / 8 + 1 <= AreaWidth && !isRectangleGrid(rows, columns);
}

// Device space <-> picture pixels, rounded half up and truncated towards zero.
inline int toPicture(int value, int pictureSize, int deviceSize)
{
    return int(std::trunc(double(value) * pictureSize / deviceSize + 0.5));
}
inline int toDevice(int value, int pictureSize, int deviceSize)
{
    return int(std::trunc(double(value) * deviceSize / pictureSize + 0.5));
}
} // namespace MotionParam

namespace AlarmParam {
constexpr int kType = 518;       // one record per channel
constexpr int kCameraType = 531; // one record on an IP camera
constexpr int kSize = 136;
constexpr int InputMode = 8;
constexpr int OutputEnable = 9;
constexpr int OutputTime = 10;
constexpr int AlertTime = 11;
constexpr int RecordChannels = 12; // u32
constexpr int RecordTime = 16;
constexpr int ActionA = 17;
constexpr int ActionB = 18;
constexpr int ActionC = 19;
constexpr int OutputFlags = 20, OutputFlagsWidth = 16;
constexpr int RecordEnable = 36;
constexpr int IoType = 37;
constexpr int RecordChannelsHigh = 40; // u32
// The camera record's use of the same layout.
constexpr int CameraRecordTime = 16;
constexpr int CameraActionB = 18;
constexpr int CameraChoice = 20;
constexpr int CameraRecordEnable = 36;
} // namespace AlarmParam

namespace EventParam {
constexpr int kType = 517;
constexpr int kSize = 128;
constexpr int kCount = 3;
constexpr int Enable = 8;
constexpr int AlertTime = 9;
constexpr int ActionA = 10;
constexpr int ActionB = 11;
constexpr int OutputEnable = 12;
constexpr int OutputTime = 13;
constexpr int OutputFlags = 16;
// Outputs the record has room for before its end.
constexpr int kMaxOutputs = kSize - OutputFlags;
} // namespace EventParam

// Output-time codes the lists offer: 0 to 3 in the standard list, 0 and 4 to 6 in the variant one.
constexpr int kMaxOutputTimeCode = 6;

} // namespace orvadex::rec
