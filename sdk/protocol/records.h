#pragma once
// Records that travel between the console and a device with fixed byte layouts. They are kept
// as plain byte blocks with named offsets; the accessors read and write little-endian and bound
// every text by its field width.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" {

// Device-information record read at login.
struct ZKDeviceInfo
{
    uint8_t bytes[1232];
};
static_assert(sizeof(ZKDeviceInfo) == 1232, "device-information record is 1232 bytes");

// LAN-search record: one per device found.
struct DevSearchRecord
{
    uint8_t bytes[448];
};
static_assert(sizeof(DevSearchRecord) == 448, "LAN-search record is 448 bytes");

// Condition block of parameter queries: the word 36, then eight words of -1 for "all".
struct ParamCondition
{
    int32_t size;
    int32_t values[8];
};
static_assert(sizeof(ParamCondition) == 36, "condition block is 36 bytes");

// Condition of a device-log query.
struct LogQueryCondition
{
    uint8_t bytes[24];
};
static_assert(sizeof(LogQueryCondition) == 24, "log query condition is 24 bytes");

} // extern "C"

namespace orvadex::rec {

namespace devinfo {
constexpr int TypeWord = 0;       // 64 bits; bits 40..43 device kind
constexpr int Label = 80;         // text up to 120
constexpr int LabelWidth = 40;
constexpr int ChannelAbilities = 120; // 40 bytes
constexpr int ChannelCount = 166;
constexpr int PasswordChange = 173;
constexpr int Flag185 = 185;
constexpr int VisibleChannels = 220;
constexpr int CapFlags228 = 228;
constexpr int CapFlags229 = 229;
constexpr int CapFlags230 = 230;
constexpr int CapFlags231 = 231;
constexpr int ModelCode = 234;
constexpr int ChannelStatusAsk = 240;
constexpr int IpNibble = 244;
constexpr int AnalogChannels = 245;
constexpr int AlarmForm = 247;    // bit 1 zero channel, bit 2 mask-form alarms
constexpr int LoginAccepted = 285;
constexpr int Word416 = 416;
} // namespace devinfo

namespace search {
constexpr int Address = 0, AddressWidth = 16;
constexpr int Netmask = 52, NetmaskWidth = 16;
constexpr int Gateway = 68, GatewayWidth = 16;
constexpr int Address84 = 84, Address84Width = 16;
constexpr int Address100 = 100, Address100Width = 16;
constexpr int MediaPort = 116;
constexpr int WebPort = 120;
constexpr int Word124 = 124;
constexpr int Name = 128, NameWidth = 28;
constexpr int Word156 = 156;
constexpr int Word160 = 160;
constexpr int Version = 164, VersionWidth = 40;
constexpr int DeviceType = 204, DeviceTypeWidth = 36;
constexpr int Mac = 240, MacWidth = 36;
constexpr int ChannelCount = 276;
constexpr int DeviceId = 282, DeviceIdWidth = 448 - 282;
} // namespace search

inline uint32_t u32At(const uint8_t *base, int off)
{
    const uint8_t *p = base + off;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void setU32At(uint8_t *base, int off, uint32_t v)
{
    uint8_t *p = base + off;
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline uint64_t u64At(const uint8_t *base, int off) { return uint64_t(u32At(base, off)) | (uint64_t(u32At(base, off + 4)) << 32); }
inline void setU64At(uint8_t *base, int off, uint64_t v) { setU32At(base, off, uint32_t(v)); setU32At(base, off + 4, uint32_t(v >> 32)); }

// A text field: never read past its width, even when the device filled it without terminator.
inline std::string textAt(const uint8_t *base, int off, int width)
{
    const char *p = reinterpret_cast<const char *>(base + off);
    return std::string(p, strnlen(p, size_t(width)));
}
// Writes a text, cut so that a terminator always fits inside the width.
inline void setTextAt(uint8_t *base, int off, int width, const std::string &text)
{
    std::memset(base + off, 0, size_t(width));
    std::memcpy(base + off, text.data(), std::min(text.size(), size_t(width - 1)));
}

inline int deviceKind(const ZKDeviceInfo &info) { return int((u64At(info.bytes, devinfo::TypeWord) >> 40) & 0xF); }

} // namespace orvadex::rec
