/*
 * Builds the factory rule records, checks their points and keeps the per-channel switch state
 * consistent. A write is first judged by admitWrite against the abilities and the 708 records as
 * they stand; once it is stored, syncChannelFunctions and syncAnalysisChannel bring the derived
 * bytes into line. Function numbers from functionOfType serve as bit positions throughout. Types
 * without a function pass through unchanged.
 */
#include "analyticsparams.h"

#include <cstring>

namespace orvadex::emu::analytics {

namespace {
namespace pe = rec::PerimeterParam;
namespace so = rec::StationaryObjectParam;
namespace lc = rec::LineCrossingParam;
// ruleRecord builds these types with one shared size, so a differing size has to stop the build.
static_assert(so::kSize == kRuleRecordSize && lc::kSize == kRuleRecordSize, "the rule records share one size");

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    const uint32_t s = uint32_t(size);
    std::memcpy(r.data(), &s, 4);
    return r;
}

// Signed, so that a coordinate stored as 0xFFFF reads as -1 and pointsWithin refuses it. A read
// past the end gives 0.
int16_t s16(const QByteArray &r, int at)
{
    int16_t v = 0;
    if (at + 2 <= r.size())
        std::memcpy(&v, r.constData() + at, 2);
    return v;
}

uint32_t u32(const QByteArray &r, int at)
{
    uint32_t v = 0;
    if (at + 4 <= r.size())
        std::memcpy(&v, r.constData() + at, 4);
    return v;
}

} // namespace

bool pointsWithin(const QByteArray &r, int first, int groups, int groupStride, int pointsPerGroup)
{
    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < pointsPerGroup; ++k) {
            // Each point takes four bytes, x then y. With first 100 and a stride of 40, point 2 of
            // group 1 is at 100 + 40 + 8 = 148.
            const int at = first + g * groupStride + 4 * k;
            const int x = s16(r, at), y = s16(r, at + 2);
            if (x < 0 || y < 0 || x >= kDeviceWidth || y >= kDeviceHeight)
                return false;
        }
    return true;
}

// The numbers must match the group masks: 0 to 2 fall in kRuleGroup (0x07) and 3 to 5 in
// kDetectionGroup (0x38).
int functionOfType(int type)
{
    switch (type) {
    case pe::kType:
        return 0;
    case lc::kType:
        return 1;
    case so::kType:
        return 2;
    case rec::PedestrianDetectionParam::kPedestrianType:
        return 3;
    case rec::PedestrianDetectionParam::kFaceType:
        return 4;
    case rec::CrossingStatisticsParam::kType:
        return 5;
    default:
        return -1;
    }
}

static int analysisByte(int type)
{
    switch (type) {
    case pe::kType:
        return pe::AnalysisChannel;
    case lc::kType:
        return lc::AnalysisChannel;
    case so::kType:
        return so::AnalysisChannel;
    default:
        return -1;
    }
}

// Only for types that analysisByte knows; its -1 for others would be used as an index here.
static QByteArray ruleRecord(int type)
{
    QByteArray r = sized(kRuleRecordSize);
    r[analysisByte(type)] = char(-1);
    return r;
}

QByteArray perimeterRecord(int)
{
    return ruleRecord(pe::kType);
}

QByteArray stationaryRecord(int)
{
    return ruleRecord(so::kType);
}

QByteArray channelFunctionRecord(int)
{
    return sized(kChannelFunctionSize);
}

bool perimeterValid(const QByteArray &r)
{
    return pointsWithin(r, pe::Points, rec::detection::kRules, pe::RuleSlot, pe::kCorners);
}

bool stationaryValid(const QByteArray &r)
{
    return pointsWithin(r, so::Points, rec::detection::kRules, so::RuleSlot, so::kCorners);
}

// Record k belongs to channel chosen[k]. A record that leaves its function off is passed over, so
// switching off needs neither the ability nor a free group.
bool admitWrite(int type, const QList<int> &chosen, const QList<QByteArray> &records, const QList<uint8_t> &abilities,
                const QList<QByteArray> &channelFunctions)
{
    const int function = functionOfType(type);
    if (function < 0)
        return true;
    const uint32_t bit = 1u << function;
    // The group that must be idle on the channel. Line crossing is function 1, so its bit is 0x02,
    // which lies in 0x07, and the other group is 0x38.
    const uint32_t other = (bit & kRuleGroup) ? kDetectionGroup : kRuleGroup;
    for (int k = 0; k < chosen.size() && k < records.size(); ++k) {
        const QByteArray &r = records.at(k);
        if (r.size() <= kSwitchByte || r.at(kSwitchByte) == 0)
            continue;
        const int c = chosen.at(k);
        // A channel without an entry in abilities offers nothing, so switching a function on there
        // is refused.
        const uint8_t offered = c >= 0 && c < abilities.size() ? abilities.at(c) : 0;
        if (!(offered & bit))
            return false;
        if (c >= 0 && c < channelFunctions.size() && (u32(channelFunctions.at(c), kSwitchedWord) & other))
            return false;
    }
    return true;
}

// Rewrites only this type's bit, for each channel both lists hold: a word of 0x01 becomes 0x03
// when line crossing is on and returns to 0x01 when it is off.
void syncChannelFunctions(int type, const QList<QByteArray> &stored, QList<QByteArray> *channelFunctions)
{
    const int function = functionOfType(type);
    if (function < 0 || !channelFunctions)
        return;
    const uint32_t bit = 1u << function;
    for (int c = 0; c < stored.size() && c < channelFunctions->size(); ++c) {
        QByteArray &f = (*channelFunctions)[c];
        if (f.size() < kSwitchedWord + 4)
            continue;
        uint32_t word = u32(f, kSwitchedWord);
        const QByteArray &r = stored.at(c);
        if (r.size() > kSwitchByte && r.at(kSwitchByte) != 0)
            word |= bit;
        else
            word &= ~bit;
        std::memcpy(f.data() + kSwitchedWord, &word, 4);
    }
}

// The lowest local channel with its switch on wins, and its number goes into all local records,
// including those that are switched off. Channels from analogChannels on are left alone.
void syncAnalysisChannel(int type, int analogChannels, QList<QByteArray> *stored)
{
    const int at = analysisByte(type);
    if (at < 0 || !stored)
        return;
    int analysed = -1;
    for (int c = 0; c < analogChannels && c < stored->size(); ++c)
        if (stored->at(c).size() > kSwitchByte && stored->at(c).at(kSwitchByte) != 0) {
            analysed = c;
            break;
        }
    for (int c = 0; c < analogChannels && c < stored->size(); ++c)
        if ((*stored)[c].size() > at)
            (*stored)[c][at] = char(analysed);
}

} // namespace orvadex::emu::analytics
