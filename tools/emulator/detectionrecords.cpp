/*
 * Makes the blank detection records and checks the points of written ones, by telling
 * analytics::pointsWithin where the points start, how many there are and how far apart the rules
 * lie. The factory functions ignore the channel, so all channels start alike.
 */
#include "detectionrecords.h"

#include "analyticsparams.h"

#include "protocol/detectionparams.h"

#include <cstdint>
#include <cstring>

namespace orvadex::emu::detection {

namespace lc = rec::LineCrossingParam;
namespace hd = rec::PedestrianDetectionParam;
namespace countParam = rec::CrossingStatisticsParam;

namespace {
constexpr int kCorners = 4;
constexpr int kRuleStride = 16;
constexpr int kLineEnds = 2;

QByteArray sized(int size)
{
    // The size must be at least 4, as its own value is copied into the first word, in the host's
    // byte order.
    QByteArray r(size, '\0');
    const uint32_t word = uint32_t(size);
    std::memcpy(r.data(), &word, 4);
    return r;
}
} // namespace

QByteArray lineCrossingRecord(int)
{
    QByteArray r = sized(lc::kSize);
    // Overrides the zero fill, which would leave channel 0 here.
    r[lc::AnalysisChannel] = char(-1);
    return r;
}

QByteArray humanDetectionRecord(int)
{
    return sized(hd::kSize);
}

QByteArray crossingRecord(int)
{
    return sized(countParam::kSize);
}

bool lineCrossingValid(const QByteArray &r)
{
    return analytics::pointsWithin(r, lc::Lines, rec::detection::kRules, lc::LineSlot, kLineEnds);
}

bool humanDetectionValid(const QByteArray &r)
{
    return analytics::pointsWithin(r, hd::Points, rec::detection::kRules, kRuleStride, kCorners);
}

bool crossingValid(const QByteArray &r)
{
    return analytics::pointsWithin(r, countParam::Lines, rec::detection::kRules, countParam::LineSlot, kLineEnds);
}

} // namespace orvadex::emu::detection
