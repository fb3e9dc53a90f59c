/*
 * Builds the factory stream records of emulated recorders and cameras and decides whether a write
 * to them is accepted. Classic records are judged as a set: the device's information record is
 * turned into the allowed modes, resolution codes and frame rates, plus a frame budget that the
 * channels share. Newer, sub and mobile records carry their own resolution entries, so one common
 * check reads the limits out of the record itself, and a separate comparison with the stored
 * record holds those entries fixed. A write has to pass both. Nothing is stored here; the
 * functions work on the records handed in and on constant tables.
 */
#include "mainstreamparams.h"

#include "protocol/streamparams.h"

#include <QSet>

#include <algorithm>

#include <cstring>

namespace orvadex::emu::mainstream {

namespace {

namespace cm = rec::MainStreamParam;
namespace ns = rec::NvrStreamParam;

// An offset outside the record reads as 0, so a check may read a field before it has tested the
// record's size.
uint8_t at(const QByteArray &r, int offset) { return offset >= 0 && offset < r.size() ? uint8_t(r.at(offset)) : 0; }

uint16_t u16(const QByteArray &r, int offset)
{
    return uint16_t(at(r, offset) | at(r, offset + 1) << 8);
}

// Gives 0 unless all four bytes lie inside the record; the copy avoids an unaligned read.
uint32_t u32(const QByteArray &r, int offset)
{
    uint32_t v = 0;
    if (offset >= 0 && offset + 4 <= r.size())
        std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

// Low byte first, matching u16. The record must already have its full size.
void put16(QByteArray &r, int offset, uint16_t v)
{
    r[offset] = char(v & 0xFF);
    r[offset + 1] = char(v >> 8);
}

void put32(QByteArray &r, int offset, uint32_t v) { std::memcpy(r.data() + offset, &v, 4); }

// The first four bytes hold the record's own length, which paramApplyWrite compares before any
// other check; size must be at least 4.
QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    put32(r, 0, uint32_t(size));
    return r;
}

// What the classic rules depend on, read from the information record.
struct Classic
{
    int m = 0;
    uint32_t family = 0;
    uint32_t type = 0;
    bool ntsc = false;
    int cap184 = 0;
    int budget = 0;
    int budget960 = 0;

    explicit Classic(const QByteArray &info)
    {
        // The word at offset 0 ends up in type and the word at offset 4 in family.
        const uint64_t word = uint64_t(u32(info, 0)) | uint64_t(u32(info, 4)) << 32;
        family = uint32_t(word >> 32);
        type = uint32_t(word);
        m = at(info, orvadex::emu::mainstream::kCapability);
        ntsc = at(info, orvadex::emu::mainstream::kVideoStandard) == 1;
        cap184 = at(info, orvadex::emu::mainstream::kFrameRateCap);
        budget = u16(info, orvadex::emu::mainstream::kFrameBudget);
        budget960 = u16(info, orvadex::emu::mainstream::kFrameBudget960);
    }
    bool singleRate() const { return family == 0x5A4B0000u && type == 0x10300u; }
    bool family25() const { return family == 0x5A4B0002u || family == 0x5A4B0005u; }
    int maxFps() const
    {
        // The cap of 15 is passed over for m 2 and 5, which keep the full rate of the video
        // standard.
        if (cap184 == 2 && m != 2 && m != 5)
            return 15;
        return ntsc ? 30 : 25;
    }
    QSet<int> modes() const
    {
        switch (m) {
        case 1:
            return family == 0x5A4B0005u ? QSet<int>{2, 3} : QSet<int>{0, 1};
        case 5:
            return {1, 2};
        case 7:
            return {2, 3};
        case 6:
            return {3};
        default:
            return {0};
        }
    }
    QSet<int> resolutionCodes() const
    {
        // The order of the tests decides: a family25 device with m 1 gets only code 22, although m
        // 1 alone would give five codes, while m 8 to 10 and 12 are settled before the family is
        // looked at.
        if (singleRate() || m == 2 || m == 3)
            return {2};
        if (m == 9)
            return {10, 9, 7, 22, 3};
        if (m == 8 || m == 10 || m == 12)
            return family == 0x5A4B0005u && m == 8 ? QSet<int>{3, 22} : QSet<int>{10, 9, 7, 3};
        if (family25() && m != 5)
            return {22};
        if (m == 1 || m == 5 || m == 6 || m == 7)
            return {0, 1, 2, 3, 22};
        return {0, 1, 2};
    }
    int factoryResolution() const
    {
        // Follows the same order of tests as resolutionCodes, so that the factory code is one the
        // device accepts. A change to one needs the same change in the other.
        if (singleRate() || m == 2 || m == 3)
            return 2;
        if (m == 8 || m == 9 || m == 10 || m == 12)
            return family == 0x5A4B0005u && m == 8 ? 3 : 10;
        if (family25() && m != 5)
            return 22;
        return 0;
    }
    int factoryMode() const { return m == 1 && family != 0x5A4B0005u ? 0 : *std::min_element(modes().begin(), modes().end()); }
};

constexpr int kMarkerByte = cm::HeaderReserved + 1; // a header byte the device owns
// Put into the factory header and demanded back by classicSetKept, so a write that clears the
// header's reserved bytes is refused.
constexpr uint8_t kMarker = 0xA5;
constexpr int kLastCode = 27;     // value list 0..21, level and named codes up to 27
constexpr int kLevels = 7;

// The cost of one frame in the budget: 15 frames per second count as 60 with code 10 and as 15
// with code 3.
int weight(int code) { return code == 0 || code == 1 || code == 9 || code == 10 ? 4 : 1; }

// Newer recorders: the list the masks' bits index, "3072" at 28.
constexpr int kNewerKbps[30] = {32,   48,   64,   80,   96,   128,  160,  192,  224,   256,
                                320,  384,  448,  512,  640,  768,  896,  1024, 1280,  1536,
                                1792, 2048, 4096, 5120, 6144, 8192, 10240, 12288, 3072, 16384};

// One entry a channel offers. The frame rates are inclusive, bit i of the mask allows value i of
// the bitrate list, and a width or height of 0 marks the entry as empty.
struct Resolution
{
    int width;
    int height;
    int minFps;
    int maxFps;
    uint32_t mask;
};

// Both ends are included: bits(0, 2) is 7. last must stay below 32.
uint32_t bits(int first, int last)
{
    uint32_t m = 0;
    for (int i = first; i <= last; ++i)
        m |= 1u << i;
    return m;
}

// Resolutions of the emulated cameras by channel (channel % 4): the first two kinds share 1080p
// at different entries, the last has no 1080p at all; entry 1 is always empty.
QList<Resolution> resolutionsOf(int channel)
{
    switch (channel % 4) {
    case 1:
        return {{2560, 1440, 1, 20, bits(10, 29)}, {0, 0, 0, 0, 0}, {1280, 720, 1, 30, bits(0, 21)}, {0, 0, 0, 0, 0},
                {1920, 1080, 1, 15, bits(5, 21)}};
    case 3:
        // 3072 sits at index 28, out of numeric order, so a range from 64 to 4096 Kbps needs that
        // bit added by hand to bits 2 to 22.
        return {{2560, 1440, 1, 20, bits(10, 29)}, {0, 0, 0, 0, 0}, {1280, 960, 1, 25, bits(2, 22) | 1u << 28}};
    default:
        return {{1920, 1080, 1, 25, bits(5, 22) | 1u << 28}, {0, 0, 0, 0, 0}, {1280, 720, 1, 30, bits(0, 21)},
                {720, 576, 1, 25, bits(0, 19)}};
    }
}

// Looks at every allowed value, because the newer list is not sorted: with bits 21, 22 and 28 set
// the highest is 4096, not the 3072 of the last bit. An empty mask gives -1 for both ends, which
// makes streamValid refuse any bitrate in modes 1 and 2.
int listRange(uint32_t mask, const int *kbpsList, int listSize, bool highest)
{
    int best = -1;
    for (int i = 0; i < listSize && i < 32; ++i)
        if (mask >> i & 1u)
            if (best < 0 || (highest ? kbpsList[i] > best : kbpsList[i] < best))
                best = kbpsList[i];
    return best;
}


// The stream settings of a 132-byte record against its own chosen entry and a bitrate list.
bool streamValid(const QByteArray &r, const int *kbpsList, int listSize)
{
    if (r.size() != ns::kItemSize)
        return false;
    const int k = at(r, ns::ResolutionIndex);
    if (k >= ns::kResolutionEntries)
        return false;
    // From here the limits come from the entry the record itself has chosen, so a new resolution
    // can make an unchanged frame rate or bitrate invalid.
    const int base = ns::resolutionAt(k);
    if (u16(r, base + ns::EntryWidth) == 0 || u16(r, base + ns::EntryHeight) == 0)
        return false;
    const int fps = at(r, ns::FrameRate);
    if (fps < at(r, base + ns::EntryMinFps) || fps > at(r, base + ns::EntryMaxFps))
        return false;
    const uint32_t mask = u32(r, base + ns::EntryBitrateMask);
    const int kbps = u16(r, ns::Bitrate);
    switch (at(r, ns::BitrateMode)) {
    case 0: {
        const int index = at(r, ns::BitrateIndex);
        // The index and the Kbps value have to agree: in the newer list index 17 passes with 1024
        // only. The size test comes first because the index may be as large as 255, too large for
        // the shift and the list.
        if (index >= listSize || !(mask >> index & 1u) || kbpsList[index] != kbps)
            return false;
        break;
    }
    case 1:
    case 2:
        // Here the value need not be in the list, only between the lowest and highest allowed:
        // with bits 5 to 21 of the newer list, 1000 passes since it lies within 128 to 2048.
        if (kbps < listRange(mask, kbpsList, listSize, false) || kbps > listRange(mask, kbpsList, listSize, true))
            return false;
        break;
    default:
        return false;
    }
    return at(r, ns::RateControl) <= 1 && at(r, ns::RateControlLevel) < 6 && at(r, ns::OptionSwitch) <= 1
           && at(r, ns::OptionValue) >= 1 && at(r, ns::OptionValue) <= 100 && at(r, ns::AudioCodec) <= 3
           && at(r, ns::VideoCodec) <= 1 && at(r, ns::Profile) <= 2;
}

// Sub and mobile streams: the list the masks' bits index.
constexpr int kSubKbps[24] = {8,   16,  24,  32,  48,  64,  80,   96,   128,  160,  192,  224,
                              256, 320, 384, 448, 512, 768, 1024, 1536, 2048, 3072, 4096, 5120};

// Sub-stream resolutions by channel (channel % 4). 640x480 sits at entry 2 on the first kind
// and at entry 5 on the second; the last kind has neither 640x480 nor 704x576.
QList<Resolution> subResolutionsOf(int channel)
{
    // Fills the gaps, since an entry's place in the list is its index in the record.
    const Resolution none{0, 0, 0, 0, 0};
    switch (channel % 4) {
    case 1:
        return {{1280, 720, 1, 20, bits(4, 21)}, none, none, none, none, {640, 480, 1, 25, bits(2, 18)}};
    case 3:
        return {{352, 240, 1, 30, bits(0, 15)}};
    default:
        return {{704, 576, 1, 25, bits(0, 19)}, none, {640, 480, 1, 30, bits(0, 18)}, {352, 288, 1, 25, bits(0, 16)}};
    }
}

// The record's resolution entries, in the list's order.
void putResolutions(QByteArray &r, const QList<Resolution> &list)
{
    // Entries beyond the list keep the zeros from sized and so count as empty. The list must not
    // be longer than the record's entries.
    for (int k = 0; k < list.size(); ++k) {
        const Resolution &e = list.at(k);
        const int base = ns::resolutionAt(k);
        r[base + ns::EntryMinFps] = char(e.minFps);
        r[base + ns::EntryMaxFps] = char(e.maxFps);
        put16(r, base + ns::EntryWidth, uint16_t(e.width));
        put16(r, base + ns::EntryHeight, uint16_t(e.height));
        put32(r, base + ns::EntryBitrateMask, e.mask);
    }
}

QByteArray streamRecord(int channel, const QList<Resolution> &list, int enable)
{
    QByteArray r = sized(ns::kItemSize);
    putResolutions(r, list);
    r[ns::BitrateMode] = 0;   // bitrate from the list
    r[ns::BitrateIndex] = 12; // 256 Kbps, offered at every channel's first entry
    put16(r, ns::Bitrate, 256);
    // Must be set, as streamValid refuses the 0 that sized leaves here.
    r[ns::OptionValue] = 50;
    // Limited by the first entry because ResolutionIndex is 0 below.
    r[ns::FrameRate] = char(qMin(list.first().maxFps, 15));
    r[ns::ResolutionIndex] = 0;
    r[ns::OptionSwitchPresent] = channel % 4 == 0 ? 1 : 0;
    r[ns::StreamEnable] = char(enable);
    // Bytes the device owns and expects back as they were.
    r[ns::DeviceByte15] = char(0x5A);
    // Differs between neighbouring channels (0xC0 for channel 0, 0xC3 for channel 3), so subKeeps
    // notices a tail copied from the wrong one.
    r[ns::DeviceTail + 4] = char(0xC0 + channel % 16);
    return r;
}
} // namespace

QByteArray classicRecord(int channel, const ParamDims &dims)
{
    const Classic c(dims.info);
    // paramFactory asks for the header with channel -1.
    if (channel < 0) {
        QByteArray h = sized(cm::kHeaderSize);
        h[cm::ResolutionMode] = char(c.factoryMode());
        h[kMarkerByte] = char(kMarker);
        return h;
    }
    QByteArray r = sized(cm::kItemSize);
    put32(r, cm::ChannelWord, 0x100u + uint32_t(channel)); // the channel's own word
    put32(r, cm::BitrateCode, 17);                         // 1024 Kbps
    r[cm::ResolutionCode] = char(c.factoryResolution());
    r[cm::FrameRate] = 6;
    r[cm::Resolution960] = 10;
    return r;
}

bool classicSetKept(const ParamRecords &records, const ParamDims &dims)
{
    // The records are the whole set as it would be after the write, so channels the write leaves
    // alone count towards the budget too.
    const Classic c(dims.info);
    const QByteArray &h = records.header;
    if (h.size() != cm::kHeaderSize || at(h, kMarkerByte) != kMarker || at(h, cm::HeaderReserved) != 0
        || at(h, cm::HeaderReserved + 2) != 0)
        return false;
    const int mode = at(h, cm::ResolutionMode);
    if (!c.modes().contains(mode))
        return false;
    const QSet<int> codes = c.resolutionCodes();
    int sum = 0;
    for (const QByteArray &r : records.items) {
        const int fps = at(r, cm::FrameRate);
        if (r.size() != cm::kItemSize || u32(r, cm::BitrateCode) > uint32_t(kLastCode)
            || !codes.contains(at(r, cm::ResolutionCode)) || fps < 1 || fps > c.maxFps() || at(r, cm::OptionSwitch) > 1
            || at(r, cm::LevelIndex) >= kLevels || at(r, cm::AmrSwitch) > 1)
            return false;
        const int r960 = at(r, cm::Resolution960);
        if (r960 != 0 && r960 != 7 && r960 != 9 && r960 != 10)
            return false;
        // Mode 1 counts the separate 960 code instead of the normal one. Eight channels at 6
        // frames with a code of weight 4 add up to 8 * 6 * 4 = 192.
        sum += fps * weight(mode == 1 ? r960 : at(r, cm::ResolutionCode));
    }
    // These modes have no shared budget, but the checks of each channel above still apply.
    if (mode == 2 || mode == 3)
        return true;
    return sum <= (mode == 1 ? c.budget960 : c.budget);
}

QByteArray newerRecord(int channel, const ParamDims &)
{
    QByteArray r = sized(ns::kItemSize);
    // A negative channel is taken as 0, which keeps channel % 4 in the expected range.
    const QList<Resolution> list = resolutionsOf(qMax(0, channel));
    putResolutions(r, list);
    r[ns::BitrateMode] = 0;   // bitrate from the list
    r[ns::BitrateIndex] = 17; // 1024 Kbps
    put16(r, ns::Bitrate, 1024);
    r[ns::OptionValue] = 50;
    r[ns::FrameRate] = char(qMin(list.first().maxFps, 15));
    r[ns::ResolutionIndex] = 0;
    r[ns::OptionSwitchPresent] = channel == 0 ? 1 : 0;
    return r;
}

bool newerValid(const QByteArray &r)
{
    return streamValid(r, kNewerKbps, 30) && at(r, ns::AmrSwitch) <= 1;
}

bool newerKeeps(const QByteArray &written, const QByteArray &stored)
{
    // What the channel can do is the device's: the page never changes it.
    return written.mid(ns::Resolutions, ns::ResolutionsWidth) == stored.mid(ns::Resolutions, ns::ResolutionsWidth)
           && at(written, ns::OptionSwitchPresent) == at(stored, ns::OptionSwitchPresent);
}

int newerKbps(int index)
{
    return index >= 0 && index < 30 ? kNewerKbps[index] : -1;
}

QByteArray subRecord(int channel, const ParamDims &)
{
    return streamRecord(qMax(0, channel), subResolutionsOf(qMax(0, channel)), 1);
}

QByteArray mobileRecord(int channel, const ParamDims &)
{
    // Every other channel starts with its mobile stream off.
    return streamRecord(qMax(0, channel), subResolutionsOf(qMax(0, channel)), channel % 2 == 0 ? 1 : 0);
}

bool subValid(const QByteArray &r)
{
    return streamValid(r, kSubKbps, 24) && at(r, ns::StreamEnable) <= 1;
}

bool subKeeps(const QByteArray &written, const QByteArray &stored)
{
    // Adds the device's own word, byte and tail to what newerKeeps holds fixed; streamRecord fills
    // some of them with non-zero values so that a write which clears them is refused.
    return newerKeeps(written, stored) && written.mid(ns::DeviceWord, 4) == stored.mid(ns::DeviceWord, 4)
           && at(written, ns::DeviceByte15) == at(stored, ns::DeviceByte15)
           && written.mid(ns::DeviceTail, ns::DeviceTailWidth) == stored.mid(ns::DeviceTail, ns::DeviceTailWidth);
}

int subKbps(int index)
{
    return index >= 0 && index < 24 ? kSubKbps[index] : -1;
}

} // namespace orvadex::emu::mainstream
