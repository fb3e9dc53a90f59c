/*
 * Builds and checks the line and area rule records in one of two layouts, chosen on each call from
 * a byte of the device's information record. For the older generation the records are made and
 * checked here, with unset coordinates as -1; for other devices the work is passed on to the
 * detection and analytics functions. Factory and set check make the same choice, so a factory
 * record is judged in the layout it was built in.
 */
#include "olderrulerecords.h"

#include "analyticsparams.h"
#include "detectionrecords.h"
#include "paramtypes.h"

#include "protocol/olderrules.h"

#include <cstring>

namespace orvadex::emu::olderrules {

namespace ol = rec::olderrules;

namespace {
// Signed, so that bytes FF FF read as -1. There is no bounds check: callers compare the record's
// size first.
int16_t s16(const QByteArray &r, int at)
{
    int16_t v = 0;
    std::memcpy(&v, r.constData() + at, 2);
    return v;
}

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    const uint32_t word = uint32_t(size);
    std::memcpy(r.data(), &word, 4);
    return r;
}

bool inSpace(int x, int y)
{
    return x >= 0 && y >= 0 && x < ol::kDeviceWidth && y < ol::kDeviceHeight;
}

// A rectangle's right and bottom are edges: a rectangle may reach the far side of the space.
bool edgeInSpace(int x, int y)
{
    return x >= 0 && y >= 0 && x <= ol::kDeviceWidth && y <= ol::kDeviceHeight;
}
} // namespace

bool olderGeneration(const ParamDims &dims)
{
    // An information record too short to hold the byte counts as the newer generation.
    return dims.info.size() > ol::kAnalyticsByte && ol::olderGeneration(uint8_t(dims.info.at(ol::kAnalyticsByte)));
}

QByteArray lineRecord(int channel, const ParamDims &dims)
{
    if (!olderGeneration(dims))
        return detection::lineCrossingRecord(channel);
    QByteArray r = sized(ol::kSize);
    // Filling with 0xFF makes every 16-bit coordinate -1; the size word in front stays as it is.
    std::memset(r.data() + ol::Slots, 0xFF, size_t(ol::SlotSize * ol::SlotCount));
    return r;
}

QByteArray areaRecord(int channel, const ParamDims &dims)
{
    if (!olderGeneration(dims))
        return analytics::stationaryRecord(channel);
    QByteArray r = sized(ol::kSize);
    std::memset(r.data() + ol::AreaRects, 0xFF, size_t(ol::AreaEntrySize * ol::AreaEntries));
    return r;
}

bool olderLineValid(const QByteArray &r)
{
    if (r.size() != ol::kSize)
        return false;
    for (int slot = 0; slot < ol::SlotCount; ++slot)
        for (int p = 0; p < ol::SlotPoints; ++p) {
            // A point takes four bytes, x then y, so the third point of a slot starts 8 bytes in.
            const int at = ol::slotAt(slot) + 4 * p;
            const int x = s16(r, at), y = s16(r, at + 2);
            // Only a pair with both values unset is let through; (-1, 20) is refused as outside
            // the space.
            if (!(x == ol::kUnset && y == ol::kUnset) && !inSpace(x, y))
                return false;
        }
    return true;
}

bool olderAreaValid(const QByteArray &r)
{
    if (r.size() != ol::kSize)
        return false;
    for (int e = 0; e < ol::AreaEntries; ++e) {
        const int at = ol::areaAt(e);
        const int left = s16(r, at), top = s16(r, at + 2), right = s16(r, at + 4), bottom = s16(r, at + 6);
        // All four values must be unset for the area to be skipped; a partly unset one goes on to
        // the test below and fails.
        if (left == ol::kUnset && top == ol::kUnset && right == ol::kUnset && bottom == ol::kUnset)
            continue;
        // Equal edges pass, so an area may have no width or height.
        if (!inSpace(left, top) || !edgeInSpace(right, bottom) || left > right || top > bottom)
            return false;
    }
    return true;
}

bool lineSetValid(const ParamRecords &records, const ParamDims &dims)
{
    const bool older = olderGeneration(dims);
    // One bad record refuses the whole set; an empty set passes.
    for (const QByteArray &r : records.items)
        if (!(older ? olderLineValid(r) : detection::lineCrossingValid(r)))
            return false;
    return true;
}

bool areaSetValid(const ParamRecords &records, const ParamDims &dims)
{
    const bool older = olderGeneration(dims);
    for (const QByteArray &r : records.items)
        if (!(older ? olderAreaValid(r) : analytics::stationaryValid(r)))
            return false;
    return true;
}

} // namespace orvadex::emu::olderrules
