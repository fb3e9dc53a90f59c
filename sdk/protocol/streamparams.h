#pragma once
// The device's encoding records: the main (507) and sub stream (526) of classic recorders, and
// the main (570), sub (571) and mobile stream (572) of newer recorders and cameras, which share
// one 132-byte layout per channel. One layout for the console and the emulator.
#include <cstdint>

namespace orvadex::rec {

// Classic main stream: an 8-byte header with the device-wide resolution mode, then one 24-byte
// item per channel. What a channel may choose follows from the information record, not from here.
namespace MainStreamParam {
constexpr int kType = 507;
constexpr int kHeaderSize = 8;
constexpr int kItemSize = 24;
// Header.
constexpr int ResolutionMode = 4;  // low byte; the other three are the device's
constexpr int HeaderReserved = 5;  // bytes 5 to 7, the device's
// Item.
constexpr int ChannelWord = 4;     // u32, the channel's own; copy to channels leaves it
constexpr int BitrateCode = 8;     // u32, index of the bitrate list or a level code
constexpr int ResolutionCode = 12;
constexpr int FrameRate = 13;
constexpr int OptionSwitch = 14;
constexpr int Resolution960 = 15;  // resolution code while the mode is 1
constexpr int LevelIndex = 17;
constexpr int AmrSwitch = 23;
} // namespace MainStreamParam

// Classic sub stream: one 24-byte item per channel.
namespace SubStreamParam {
constexpr int kType = 526;
constexpr int kItemSize = 24;
constexpr int ChannelWord = 4;     // u32, the channel's own; copy to channels leaves it
constexpr int BitrateCode = 8;     // u32, index of the 20-value bitrate table
constexpr int StreamSwitch = 12;
constexpr int FrameRate = 14;
constexpr int OptionSwitch = 15;
} // namespace SubStreamParam

// One channel's stream of a newer device: its settings, and what it can do in eight resolution
// entries, each with a frame-rate range and a mask of the bitrate list's entries it allows.
namespace NvrStreamParam {
constexpr int kItemSize = 132;
constexpr int DeviceWord = 4;      // u32, the device's, sent back as read
constexpr int BitrateMode = 8;     // 0 from the list, 1 typed, 2 typed and suggested by frame rate
constexpr int BitrateIndex = 9;    // position in the page's bitrate list
constexpr int Bitrate = 10;        // u16, Kbps
constexpr int RateControl = 12;
constexpr int RateControlLevel = 13;
constexpr int OptionSwitch = 14;
constexpr int DeviceByte15 = 15;   // the device's, sent back as read
constexpr int OptionValue = 16;    // 1 to 100
constexpr int FrameRate = 17;
constexpr int ResolutionIndex = 18;
constexpr int OptionSwitchPresent = 19; // 1: the channel offers OptionSwitch
constexpr int Resolutions = 20;    // kResolutionEntries entries of kResolutionEntrySize
constexpr int kResolutionEntries = 8;
constexpr int kResolutionEntrySize = 12;
constexpr int ResolutionsWidth = kResolutionEntries * kResolutionEntrySize;
constexpr int StreamEnable = 116;  // the mobile stream's switch; the other pages pass it through
constexpr int AudioCodec = 117;
constexpr int VideoCodec = 118;
constexpr int Profile = 119;
constexpr int DeviceTail = 120, DeviceTailWidth = 12; // the device's, sent back as read
constexpr int AmrSwitch = 121;     // the main stream's; within the tail for the other two

// Fields of a resolution entry, from the entry's start.
constexpr int EntryMinFps = 0;
constexpr int EntryMaxFps = 1;
constexpr int EntryWidth = 4;      // u16, 0: entry not in use
constexpr int EntryHeight = 6;     // u16, 0: entry not in use
constexpr int EntryBitrateMask = 8; // u32, bit i = entry i of the bitrate list allowed

inline constexpr int resolutionAt(int entry) { return Resolutions + kResolutionEntrySize * entry; }
} // namespace NvrStreamParam

// The three parameter types of the newer devices' streams, each one NvrStreamParam per channel.
namespace NvrMainStreamParam {
constexpr int kType = 570;
constexpr int kItemSize = NvrStreamParam::kItemSize;
} // namespace NvrMainStreamParam

namespace NvrSubStreamParam {
constexpr int kType = 571;
constexpr int kItemSize = NvrStreamParam::kItemSize;
} // namespace NvrSubStreamParam

namespace NvrMobileStreamParam {
constexpr int kType = 572;
constexpr int kItemSize = NvrStreamParam::kItemSize;
} // namespace NvrMobileStreamParam

} // namespace orvadex::rec
