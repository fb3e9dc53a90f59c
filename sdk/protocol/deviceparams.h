#pragma once
// The device's account, maintenance, disk, factory-defaults and automatic-upgrade records and
// the commands that go with them. One layout for the console and the emulator.
#include "records.h"

namespace orvadex::rec {

// 505: a 48-byte DeviceUserHeader, then one 272-byte record per account.
namespace DeviceUserParam {
constexpr int kType = 505;
constexpr int kHeaderSize = 48;
constexpr int kItemSize = 272;
constexpr int HeaderCount = 4; // u32, accounts that follow (the emulator's own use)
constexpr int ShortPassword = 8, ShortPasswordWidth = 8; // no terminator when full
constexpr int ShortConfirm = 16, ShortConfirmWidth = 8;
constexpr int ShortUserName = 24, ShortUserNameWidth = 9;
constexpr int PasswordOn = 34;
constexpr int AccountOn = 35;
constexpr int UserSetRight = 40;
constexpr int PreviewChannels = 44;
constexpr int PlaybackChannels = 48;
constexpr int BackupChannels = 52;
constexpr int PtzChannels = 56;
constexpr int PreviewOn = 60;
constexpr int PlaybackOn = 61;
constexpr int BackupOn = 62;
constexpr int PtzOn = 63;
constexpr int LongPassword = 80, LongPasswordWidth = 32; // no terminator when full
constexpr int LongUserName = 112, LongUserNameWidth = 31; // byte 143 is the device's
constexpr int PreviewHigh = 144;
constexpr int PlaybackHigh = 176;
constexpr int BackupHigh = 208;
constexpr int PtzHigh = 240;
constexpr int HighWords = 7; // channels 33 to 256; the block's last 4 bytes are reserved
constexpr int kMaxAccounts = 16; // the emulator keeps at most this many
} // namespace DeviceUserParam

// 525: the maintenance schedule.
namespace MaintainParam {
constexpr int kType = 525;
constexpr int kSize = 272;
constexpr int Hour = 4, Minute = 5, Second = 6, SubSecond = 7;
constexpr int Enabled = 8;
constexpr int Period = 9; // 0 daily, 1 weekly, 2 monthly
constexpr int Day = 10;
constexpr int Option = 11;
constexpr int OptionMask = 12;
constexpr int OptionRow = 13;
constexpr int TwelveHour = 14;
constexpr int OptionNames = 16, OptionNameWidth = 32, kOptions = 8;
constexpr int kClassicDayOffset = 6;
} // namespace MaintainParam

// 503: the 528-byte header, then one 48-byte HddItem per disk.
namespace HddParam {
constexpr int kType = 503;
constexpr int kHeaderSize = 528;
constexpr int kItemSize = 48;
constexpr int OverwriteMode = 4;
constexpr int RowNumbering = 6;
// HddItem, one per disk:
constexpr int DiskMask = 4;  // u32
constexpr int State = 8;     // u64
constexpr int SizeKb1 = 16;  // u64
constexpr int SizeKb2 = 24;  // u64
constexpr int CountValue = 32; // u64
constexpr int kMaxDisks = 32;
} // namespace HddParam

// 521: one flag per factory-default section.
namespace LoadDefaultParam {
constexpr int kType = 521;
constexpr int kSize = 12;
constexpr int Sections = 4, kSections = 8;
} // namespace LoadDefaultParam

// 556: automatic upgrade.
namespace AutoUpgradeParam {
constexpr int kType = 556;
constexpr int kSize = 88;
constexpr int Enabled = 4;
constexpr int CheckForUpdate = 5;
} // namespace AutoUpgradeParam

namespace devcmd {
constexpr int kReboot = 303;
constexpr int kFormat = 309;
constexpr int kRebootIpc = 329;
constexpr int kIpcDefaults = 330;
constexpr int kDetectUpgrade = 626;
constexpr int kFormatBlockSize = 20;
constexpr int kIpcBlockSize = 48;
constexpr int IpcMask = 4; // u32 in the IP-channel block
// Reboot replies: u32 status at 0 (0 accepted), text from 4.
constexpr int ReplyStatus = 0, ReplyText = 4;
// Format replies: disk index, percent, status (0 done, 1 running, other failed).
constexpr int FormatDisk = 0, FormatPercent = 1, FormatStatus = 2;
// 626 replies: i32 status at 4 (1 newer firmware, 2 upgrading, other: latest).
constexpr int DetectStatus = 4;
} // namespace devcmd

} // namespace orvadex::rec
