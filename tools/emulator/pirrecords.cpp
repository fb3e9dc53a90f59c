/*
 * Builds and checks per-channel PIR records as raw bytes. pirRecord() takes its grid from
 * deviceGrid(), and pirGridsFit() measures written records against the same function, except on a
 * kind-3 device of format 2. Of the three checks on a written record, only pirValid() tests its
 * size, so it has to pass before pirKeeps() and pirGridsFit() index into the record.
 */
#include "pirrecords.h"

#include "protocol/alarmparams.h"
#include "protocol/pirparams.h"

#include <cstring>

namespace orvadex::emu::pir {

namespace rp = orvadex::rec::PirParam;

namespace {
constexpr int kPirWord = 432;
constexpr uint32_t kPirFunctionBit = 0x1000u;

int infoByte(const ParamDims &dims, int at)
{
    // An information block too short for the byte reads as 0, so deviceGrid() then works with area
    // format 0.
    return at < dims.info.size() ? uint8_t(dims.info.at(at)) : 0;
}

uint16_t u16(const QByteArray &r, int at)
{
    uint16_t v = 0;
    std::memcpy(&v, r.constData() + at, 2);
    return v;
}

int16_t s16(const QByteArray &r, int at)
{
    int16_t v = 0;
    std::memcpy(&v, r.constData() + at, 2);
    return v;
}

bool rectangleGrid(int rows, int columns)
{
    return rows == columns && (rows == rp::kRectGrid || rows == rp::kRectGridShared);
}
} // namespace

QPair<int, int> deviceGrid(int channel, const ParamDims &dims)
{
    const int format = infoByte(dims, kAreaFormatByte);
    // Channels count from 0: of four channels, 1 and 3 get rectangles, while 0 and 2 go on to
    // gridSize().
    if (format == 2 && dims.kind == 3 && channel % 2 == 1)
        return {rp::kRectGrid, rp::kRectGrid};
    const auto size = orvadex::rec::MotionParam::gridSize(format, dims.kind, infoByte(dims, kVideoStandardByte));
    return {size.rows, size.columns};
}

QByteArray pirRecord(int channel, const ParamDims &dims)
{
    QByteArray r(rp::kSize, '\0');
    const uint32_t size = rp::kSize;
    std::memcpy(r.data(), &size, 4);
    r[rp::Available] = 1;
    const QPair<int, int> grid = deviceGrid(channel, dims);
    r[rp::GridRows] = char(grid.first);
    r[rp::GridColumns] = char(grid.second);
    return r;
}

bool pirValid(const QByteArray &r)
{
    if (r.size() != rp::kSize)
        return false;
    for (int k = 0; k < rp::kVertices; ++k)
        if (!rp::vertexInSpace(u16(r, rp::vertexAt(k)), u16(r, rp::vertexAt(k) + 2)))
            return false;
    // In other layouts the rectangle bytes are not looked at, whatever they hold.
    if (!rectangleGrid(uint8_t(r.at(rp::GridRows)), uint8_t(r.at(rp::GridColumns))))
        return true;
    for (int i = 0; i < rp::kRects; ++i) {
        if (r.at(rp::RectPresent + i) != 1)
            continue;
        const int at = rp::Rects + i * rp::RectSize;
        const int x = s16(r, at), y = s16(r, at + 2), w = s16(r, at + 4), h = s16(r, at + 6);
        // Touching the edge is allowed: x = 600 with w = 104 ends at 704 and passes, w = 105
        // fails. The sums are ints, so two 16-bit values cannot overflow.
        if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > rp::kDeviceWidth || y + h > rp::kDeviceHeight)
            return false;
    }
    return true;
}

bool pirKeeps(const QByteArray &written, const QByteArray &stored)
{
    // A stored record of another size has no grid to keep, so the write passes.
    return stored.size() != rp::kSize
        || (written.at(rp::GridRows) == stored.at(rp::GridRows) && written.at(rp::GridColumns) == stored.at(rp::GridColumns));
}

bool pirGridsFit(const ParamRecords &records, const ParamDims &dims)
{
    const int format = infoByte(dims, kAreaFormatByte);
    // An item's index is taken as its channel.
    for (int c = 0; c < records.items.size(); ++c) {
        const QByteArray &r = records.items.at(c);
        const int rows = uint8_t(r.at(rp::GridRows)), columns = uint8_t(r.at(rp::GridColumns));
        // The + 1 makes room for a partly filled last byte: 12 x 15 cells are 180 bits, so 22 + 1
        // = 23 bytes.
        if (format == 2 && dims.kind == 3) {
            // The recorder's channels choose their own grid: cells that fit the 200 bytes, or
            // rectangles.
            if (!rectangleGrid(rows, columns) && (rows <= 0 || columns <= 0 || rows * columns / 8 + 1 > rp::AreaWidth))
                return false;
        } else if (QPair<int, int>(rows, columns) != deviceGrid(c, dims)) {
            return false;
        }
    }
    return true;
}

bool pirOffered(const ParamDims &dims)
{
    uint32_t word = 0;
    // A block that ends before byte 436 leaves the word at 0, and PIR is not offered.
    if (dims.info.size() >= kPirWord + 4)
        std::memcpy(&word, dims.info.constData() + kPirWord, 4);
    return (word & kPirFunctionBit) != 0;
}

} // namespace orvadex::emu::pir
