#pragma once
// The device's e-mail records: the settings (parameter 514), the record of the e-mail test
// (commands 301 and 413), the hourly e-mail schedule (parameter 528) and the newer devices'
// half-hourly one (578). One layout for the console and the emulator, and the checks a device
// makes before it keeps a written record.
#include "netparams.h"

namespace orvadex::rec {

namespace EmailParam {
constexpr int kType = 514;
constexpr int kSize = 264;
constexpr int Size = 0;
constexpr int Server = 4;
constexpr int Sender = 40;
constexpr int Password = 76;
constexpr int Receiver1 = 112;
constexpr int Receiver2 = 148;
constexpr int Receiver3 = 184;
constexpr int Port = 220;  // signed 32-bit
constexpr int Mode = 224;  // 0 off, 1 on, 2 default server
constexpr int Encryption = 225;
constexpr int Option = 226;
constexpr int Reserved = 227;
constexpr int User = 228;
constexpr int TextWidth = 36;
constexpr int kModeCount = 3;
constexpr int kEncryptionCount = 4; // extended devices offer four, the others two
constexpr int kOptionCount = 4;
constexpr int kTextFields[] = {Server, Sender, Password, Receiver1, Receiver2, Receiver3, User};
} // namespace EmailParam

// The e-mail test's record; the order of its fields differs from the settings record.
namespace EmailTestParam {
constexpr uint16_t kCommand = 301;
constexpr uint16_t kExtendedCommand = 413; // devices with three receivers and a user name
constexpr int kTimeoutMs = 60000;
constexpr int kSize = 308;
constexpr int Encryption = 0; // u16
constexpr int Port = 2;       // u16
constexpr int Server = 4;
constexpr int Sender = 40;
constexpr int Receiver = 76;
constexpr int Password = 112;
constexpr int Reserved = 148, ReservedWidth = 16;
constexpr int Receiver1 = 164;
constexpr int Receiver2 = 200;
constexpr int Receiver3 = 236;
constexpr int User = 272;
constexpr int TextWidth = 36;
// The reply: a signed 32-bit result code, then a text.
constexpr int ReplyCode = 0;
constexpr int ReplyText = 4;
} // namespace EmailTestParam

// One record for all channels: a 32-bit hour mask (bit h = hour h) per channel and weekday slot,
// rows A and B per channel, row C per weekday. Devices of at most 16 channels use the first
// arrays, larger ones the 32-channel arrays; the record holds no channel beyond the 32nd.
namespace EmailScheduleParam {
constexpr int kType = 528;
constexpr int kSize = 3112;
constexpr int RowA16 = 4;
constexpr int RowB16 = 516;
constexpr int RowC = 1028;
constexpr int Reserved = 1060;
constexpr int RowA32 = 1064;
constexpr int RowB32 = 2088;
constexpr int kSlots = 8;      // weekday slots of a channel; the page uses the first seven
constexpr int kWeekdays = 7;
constexpr int kSmallChannels = 16;
constexpr int kMaxChannels = 32;
constexpr uint32_t kHourMask = 0x00FFFFFF;

inline bool wideLayout(int channels) { return channels > kSmallChannels; }
// Offsets of one channel's mask of a weekday slot, by the device's channel count.
inline int rowAAt(int channels, int channel, int slot)
{
    return (wideLayout(channels) ? RowA32 : RowA16) + (channel * kSlots + slot) * 4;
}
inline int rowBAt(int channels, int channel, int slot)
{
    return (wideLayout(channels) ? RowB32 : RowB16) + (channel * kSlots + slot) * 4;
}
inline int rowCAt(int slot) { return RowC + slot * 4; }
} // namespace EmailScheduleParam

// Newer devices' e-mail schedule: one device-wide block with the exception cells, then one
// record per channel with its week grid (7 rows of 48 half-hour cells and an eighth row the page
// does not show); a cell's bit t is schedule type t.
namespace NvrEmailScheduleParam {
constexpr int kType = 578;
constexpr int kBlockSize = 1924;
constexpr int kItemSize = 392;
constexpr int kDays = 7;
constexpr int kColumns = 48;
// Block.
constexpr int Exceptions = 4;      // kDays x kColumns bytes, 1: e-mail for exceptions then
constexpr int BlockReserved = Exceptions + kDays * kColumns; // to the end, the device's
// Channel record.
constexpr int ChannelWord = 4;     // u32, the device's; copy to channels leaves it
constexpr int Cells = 8;           // 8 x kColumns bytes
constexpr int kCellRows = 8;
} // namespace NvrEmailScheduleParam

inline bool acceptableEmailRecord(const uint8_t *b, int size)
{
    namespace e = EmailParam;
    if (size != e::kSize || u32At(b, 0) != uint32_t(e::kSize))
        return false;
    for (int off : e::kTextFields)
        if (!textTerminated(b, off, e::TextWidth))
            return false;
    // A device keeps port 0 for e-mail it does not send (mode 0).
    const uint32_t port = u32At(b, e::Port);
    return (servicePort(port) || (port == 0 && b[e::Mode] == 0)) && b[e::Mode] < e::kModeCount && b[e::Encryption] < e::kEncryptionCount
           && b[e::Option] < e::kOptionCount;
}

inline bool acceptableEmailScheduleRecord(const uint8_t *b, int size)
{
    return size == EmailScheduleParam::kSize && u32At(b, 0) == uint32_t(EmailScheduleParam::kSize);
}

} // namespace orvadex::rec
