#pragma once
// The device's wireless alarm kit (parameter 595, one record per sensor), lens occlusion (592,
// one record per channel; a written record whose channel word is -1 applies to every channel),
// the alarm block switches (582, one record) and the audio settings (581, one record). One
// layout for the console and the emulator.
#include <cstdint>

namespace orvadex::rec {

namespace AlarmKitParam {
constexpr int kType = 595;
constexpr int kSize = 424;
constexpr int Name = 4, NameWidth = 24;
constexpr int KitSetting1 = 28;
constexpr int KitSetting2 = 29;
constexpr int ListCheck = 31;
constexpr int SensorId = 32;   // u32
constexpr int SensorType = 36;
constexpr int Block = 40, BlockWidth = 384;
// The settings of door contacts, PIR detectors and remote controls (first 24 bytes of the block).
constexpr int Number = 40;     // u16
constexpr int Choice = 42;
constexpr int SirenLinked = 43;
constexpr int ChannelMask = 44; // u32
constexpr int Switch1475 = 48;
constexpr int Switch1476 = 49;
constexpr int RecordOn = 50;
constexpr int Switch1998 = 51;
constexpr int LinkedSiren = 52; // i32: a siren's sensor ID, 0 for none
constexpr int Kept = 56, KeptWidth = 8;
constexpr int SettingsWidth = 24;
// A siren's week: 8 rows of 48 half-hour cells; rows 0 to 6 are the days, row 7 the device's.
constexpr int kRows = 8;
constexpr int kDays = 7;
constexpr int kColumns = 48;

enum SensorKind : uint8_t { DoorContact = 0, Pir = 1, RemoteControl = 2, Shock = 3, Siren = 4 };
constexpr int kChoices = 4;        // entries of the choice list
constexpr int kKitSetting1Items = 2;
constexpr int kKitSetting2Items = 5;
constexpr int32_t kNoSiren = 0;
} // namespace AlarmKitParam

namespace LensShadeParam {
constexpr int kType = 592;
constexpr int kSize = 72;
constexpr int Channel = 4;   // i32, -1 = every channel
constexpr int Detection = 8; // 0 off, 1 on
constexpr int Level = 9;     // 0 stands for level 6 ... 5 for level 1
constexpr int Second = 10;   // 0 off, 1 on
constexpr int Reserved = 11;
constexpr int kLevels = 6;
constexpr int32_t kAllChannels = -1;
} // namespace LensShadeParam

namespace AlarmBlockParam {
constexpr int kType = 582;
constexpr int kSize = 60;
constexpr int Switch1 = 9;
constexpr int Switch2 = 10;
constexpr int RecordChoice = 16; // 0 to 3
constexpr int RecordSwitch = 17;
constexpr int Switch3 = 18;
constexpr int kChoices = 4;
} // namespace AlarmBlockParam

namespace AudioParam {
constexpr int kType = 581;
constexpr int kSize = 24;
constexpr int Enable = 4;
constexpr int SecondaryLevel = 5;
constexpr int PrimaryLevel = 6;
constexpr int Codec = 7;
constexpr int CodecRate = 9;
constexpr int kMaxLevel = 10;
// Codec lists: cameras of kind 4 (with the option flag) name seven codecs with their rate,
// every other device three codecs and a separate rate list of five (G.711) or four (G726).
constexpr int kCameraCodecs = 7;
constexpr int kCodecs = 3;
constexpr int kG726 = 2;
constexpr int kG711Rates = 5;
constexpr int kG726Rates = 4;
} // namespace AudioParam

} // namespace orvadex::rec
