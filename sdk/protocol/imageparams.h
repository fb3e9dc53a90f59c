#pragma once
// The device's picture settings (587, per channel or one device-wide record; 583, the older
// cameras' device-wide record, same layout) and the on-screen labels of newer recorders (573, per
// channel). One layout for the console and the emulator; bytes not named here are the device's
// and go back as they came.
#include <cstdint>

namespace orvadex::rec {

namespace ImageParam {
constexpr int kType = 587;
constexpr int kSize = 104;
constexpr int DeviceWord = 4;      // u32, the device's
constexpr int Option1800 = 8;
constexpr int DelayTime = 9;       // 1 to 36
constexpr int DeviceByte10 = 10;
constexpr int AngleFlip = 11;
constexpr int LensFlip = 12;
constexpr int AngleTrad = 13;      // rotation
constexpr int Option1804 = 14;
constexpr int Option1805 = 15;
constexpr int Noise3D = 16;
constexpr int NoiseLevel = 17;
constexpr int Wdr = 18;
constexpr int WdrLevel = 19;
constexpr int Option1809 = 20;
constexpr int WhiteBalance = 21;
constexpr int RedLevel = 22;
constexpr int GreenLevel = 23;
constexpr int BlueLevel = 24;
constexpr int Option1811 = 25;
constexpr int DeviceBytes26 = 26, DeviceBytes26Width = 2;
constexpr int Shutter = 28;        // i32, entry of the 27-entry shutter list
constexpr int DeviceByte32 = 32;
constexpr int DefogMode = 33;
constexpr int DefogStrength = 34;
constexpr int Iris = 35;
constexpr int DeviceTail = 36;     // to the end
constexpr int kShutterEntries = 27;
} // namespace ImageParam

// The older cameras' device-wide record: ImageParam's fields under its own type, queried with a
// 24-byte condition block that holds only its size.
namespace ImageBasicParam {
using namespace ImageParam;
constexpr int kType = 583;
constexpr int kConditionSize = 24;
} // namespace ImageBasicParam

// On-screen labels of one channel: positions in the device space of 704 x 576, the channel name
// (in LongName when NameForm is kLongNameForm) and the label switches and formats.
namespace NvrLiveParam {
constexpr int kType = 573;
constexpr int kSize = 256;
constexpr int Header = 0, HeaderWidth = 8; // the device's
constexpr int NameX = 8;           // u16
constexpr int NameY = 10;          // u16
constexpr int TimeX = 12;          // u16
constexpr int TimeY = 14;          // u16
constexpr int Name = 16;
constexpr int NameWidth = 32;
constexpr int NameCleared = 40;    // the name and the 8 bytes after it are cleared on a store
constexpr int Switch1435 = 56;
constexpr int Switch1436 = 57;
constexpr int DateTimeFormat = 58; // date format << 4 | time format
constexpr int Choice1439 = 59;
constexpr int Transparency = 60;
constexpr int Choice234 = 61;
constexpr int Transparency2 = 62;
constexpr int Choice2132 = 63;
constexpr int DeviceBytes64 = 64, DeviceBytes64Width = 8; // 65 among them, set by the device
constexpr int NameForm = 65;
constexpr int LongName = 72;
constexpr int LongNameWidth = 128;
constexpr int DeviceTail = 200;    // to the end
constexpr uint8_t kLongNameForm = 0xA5;
constexpr uint8_t kDoesNotApply = 2; // Choice1439 of a device where it does not apply
constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;
// DateTimeFormat's date forms (high nibble) as the device names them, each with its own
// separator, and how each is drawn (a QDateTime pattern); then the time forms (low nibble).
constexpr const char *kDateForms[] = {"MM/DD/YYYY", "YYYY-MM-DD", "DD/MM/YYYY"};
constexpr const char *kDatePatterns[] = {"MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy"};
constexpr const char *kTimePatterns[] = {"HH:mm:ss", "hh:mm:ss AP"}; // 24-hour, 12-hour
constexpr int kDateFormCount = int(sizeof kDateForms / sizeof kDateForms[0]);
constexpr int kTimeFormCount = int(sizeof kTimePatterns / sizeof kTimePatterns[0]);
static_assert(sizeof kDatePatterns == sizeof kDateForms);
} // namespace NvrLiveParam

} // namespace orvadex::rec
