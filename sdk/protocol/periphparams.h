#pragma once
// Further device records: the 3G connection (533), the zero channel
// (601), vehicle-recorder settings (538), the per-channel record and channel information
// (702, 701) and the video diagnosis switches per channel (567). One layout for the console and
// the emulator, with the lists a device checks written records against.
#include "alarmkitparams.h"

#include <cstdint>

namespace orvadex::rec {

// AudioParam is described with the alarm kit's records.

namespace NetInfo3GParam {
constexpr int kType = 533;
constexpr int kSize = 56;
constexpr int Size = 0;
constexpr int Value = 4;
constexpr int Text8 = 8, Text8Width = 32;
constexpr int Text40 = 40, Text40Width = 16;
} // namespace NetInfo3GParam

namespace ZeroChannelParam {
constexpr int kType = 601;
constexpr int kSize = 352;
constexpr int Size = 0;
constexpr int Option = 68;
constexpr int FrameRate = 69;
constexpr int Enable = 71;
constexpr int Bitrate = 72;
constexpr int SplitMode = 73;
constexpr int SwitchTime = 74;
constexpr int Windows = 80;
constexpr int kWindows = 32;
constexpr uint8_t kNoChannel = 32;
constexpr int kOptions = 5;
constexpr int kFrameRates = 6;
constexpr int kSplitModes = 6;
constexpr int kSwitchTimes = 7;
// Bit rates in kbit/s by table index; the record carries the index.
constexpr int kBitrates[] = {32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384,
                             448, 512, 768, 1024, 1280, 1536, 1792, 2048, 4096, 6144, 8192};
constexpr int kBitrateCount = int(sizeof kBitrates / sizeof kBitrates[0]);
// First and last table index offered at frame rates 1 to 6.
constexpr int kBitrateRange[kFrameRates][2] = {{0, 6}, {2, 10}, {3, 13}, {5, 13}, {6, 13}, {6, 13}};

inline bool bitrateOffered(int frameRate, int index)
{
    return frameRate >= 1 && frameRate <= kFrameRates && index >= kBitrateRange[frameRate - 1][0]
           && index <= kBitrateRange[frameRate - 1][1];
}
} // namespace ZeroChannelParam

namespace MvrParam {
constexpr int kType = 538;
constexpr int kSize = 60;
constexpr int Size = 0;
constexpr int Switch1 = 4;
constexpr int Switch2 = 5;
constexpr int Switch3 = 6;
constexpr int Source = 7;
constexpr int Text = 8, TextWidth = 36;
constexpr int Number = 44;
constexpr int Choice = 48;
constexpr int kChoices = 9;
} // namespace MvrParam

namespace RecordInfoParam {
constexpr int kType = 702;
constexpr int kSize = 32;
constexpr int Present = 4;
constexpr int Recording = 8;
constexpr int StreamKind = 9;
constexpr int FrameRate = 10;
constexpr int Bitrate = 12;
constexpr int Width = 16;
constexpr int Height = 18;
} // namespace RecordInfoParam

namespace ChannelInfoParam {
constexpr int kType = 701;
constexpr int kSize = 96;
constexpr int Present = 4;
constexpr int State = 8;
constexpr int Flags = 9;
constexpr int Streams = 10;
constexpr int Name = 12, NameWidth = 36;
constexpr int Widths = 48;   // 3 x u16
constexpr int Heights = 56;  // 3 x u16
constexpr int Bitrates = 64; // 3 x u32
constexpr int FrameRates = 80;
constexpr int kStreams = 3;
} // namespace ChannelInfoParam

namespace AvdParam {
constexpr int kType = 567;
constexpr int kSize = 40;
constexpr int Head = 0, HeadWidth = 8;
constexpr int Enable = 8;
constexpr int Sensitivity = 9;
constexpr int Choice1477 = 10;
constexpr int Choice1478 = 11;
constexpr int Kinds = 12;         // u32, bits 0 to 7
constexpr int Outputs = 16, OutputsWidth = 4;
constexpr int RecordMask = 20;    // u32, channels 1 to 32
constexpr int Flag1469 = 24;
constexpr int Choice1470 = 25;
constexpr int Flag1475 = 26;
constexpr int Flag1476 = 27;
constexpr int Flag1472 = 28;
constexpr int Tail = 29, TailWidth = 11;
constexpr int kMinSensitivity = 1;
constexpr int kMaxSensitivity = 5;
constexpr int kKinds = 8;
constexpr int kChoice1477Items = 5;
constexpr int kChoice1478Items = 4;
constexpr int kChoice1470Items = 4;
} // namespace AvdParam

} // namespace orvadex::rec
