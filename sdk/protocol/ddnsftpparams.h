#pragma once
// The device's DDNS record (parameter 512) and FTP record (parameter 549, with one channel item
// on cameras), the records of the DDNS test (command 302) and the FTP test (command 323), and
// the answer of the DDNS ID command (403). One layout for the console and the emulator, and the
// checks a device makes before it keeps a written record.
#include "netparams.h"

#include <cstring>

extern "C" {

struct DdnsParam
{
    uint8_t bytes[176];
};
static_assert(sizeof(DdnsParam) == 176, "DDNS record is 176 bytes");

struct DdnsTestRequest
{
    uint8_t bytes[124];
};
static_assert(sizeof(DdnsTestRequest) == 124, "DDNS test record is 124 bytes");

struct FtpParam
{
    uint8_t bytes[352];
};
static_assert(sizeof(FtpParam) == 352, "FTP record is 352 bytes");

struct FtpChannelItem
{
    uint8_t bytes[12];
};
static_assert(sizeof(FtpChannelItem) == 12, "FTP channel item is 12 bytes");

struct FtpTestRecord
{
    uint8_t bytes[128];
};
static_assert(sizeof(FtpTestRecord) == 128, "FTP test record is 128 bytes");

} // extern "C"

namespace orvadex::rec {

namespace ddns {
constexpr int kType = 512;
constexpr int kSize = 176;
constexpr int Size = 0;
constexpr int HostName = 4;
constexpr int UserName = 40;
constexpr int Password = 76;
constexpr int TextWidth = 36;
constexpr int ServerMask = 112;     // u32, bit i: server id i
constexpr int ServerId = 116;
constexpr int Enable = 117;
constexpr int AuxFlag = 118;
constexpr int UserLogin = 119;
constexpr int DdnsId = 120, DdnsIdWidth = 12;
constexpr int AuxText = 132;
constexpr int ServerMaskHigh = 168; // u32, bit i: server id 32 + i
constexpr int Reserved = 172, ReservedWidth = 4;
constexpr int kMaxServerId = 63;
constexpr int kTextFields[] = {HostName, UserName, Password, AuxText};

// Whether the masks offer the server id.
inline bool offered(uint32_t mask, uint32_t maskHigh, int id)
{
    if (id < 0 || id > kMaxServerId)
        return false;
    return id < 32 ? ((mask >> id) & 1u) : ((maskHigh >> (id - 32)) & 1u);
}
} // namespace ddns

// The DDNS test's record (command 302): the form's values, the host followed by the suffix.
namespace ddnstest {
constexpr uint16_t kCommand = 302;
constexpr int kTimeoutMs = 120000;
constexpr int kSize = 124;
constexpr int ServerId = 0;
constexpr int Host = 1;
constexpr int UserName = 37;
constexpr int Password = 73;
constexpr int TextWidth = 36;
constexpr int Zero = 109;
constexpr int UserLogin = 110;
constexpr int Enable = 111;
constexpr int Tail = 112, TailWidth = 12;
// The reply: a signed 32-bit result code, then a text.
constexpr int ReplyText = 4;
} // namespace ddnstest

// The DDNS ID command (403) carries nothing; its reply is the ID and a status (-1 failure).
namespace ddnsid {
constexpr uint16_t kCommand = 403;
constexpr int kTimeoutMs = 60000;
constexpr int ReplyId = 0, ReplyIdWidth = 36;
constexpr int ReplyStatus = 36; // s32
constexpr int kReplySize = 40;
constexpr int32_t kFailed = -1;
} // namespace ddnsid

namespace ftp {
constexpr int kType = 549;
constexpr int kSize = 352;
constexpr int Size = 0;
constexpr int Server = 4, ServerWidth = 16;
constexpr int UserName = 20, UserNameWidth = 64;
constexpr int Password = 84, PasswordWidth = 64;
constexpr int Port = 148;      // u32
constexpr int Enable = 152;    // 0 off, 1 on
constexpr int Pad = 153, PadWidth = 3;
constexpr int Number = 156;    // u32, 1 to 10
constexpr int Text = 160, TextWidth = 96;
constexpr int Tail = 256, TailWidth = 96;
constexpr uint32_t kMaxNumber = 10;
// The one channel item of cameras (kind 4).
constexpr int kCameraKind = 4;
constexpr int kItemSize = 12;
constexpr int ItemSize = 0;
constexpr int ItemFlags = 9;
constexpr uint8_t FlagBox1 = 0x02;     // check box 2001
constexpr uint8_t FlagBox2 = 0x04;     // check box 2002 (read: any of bits 2 to 7)
constexpr uint8_t FlagBox2Mask = 0xFC;
} // namespace ftp

// The FTP test's record (command 323): the server and account as the form holds them.
namespace ftptest {
constexpr uint16_t kCommand = 323;
constexpr int kTimeoutMs = 120000;
constexpr int kSize = 128;
constexpr int Server = 0;
constexpr int Port = 36; // u32
constexpr int UserName = 40;
constexpr int Password = 76;
constexpr int TextWidth = 36;
constexpr int Tail = 112, TailWidth = 16;
constexpr int ReplyText = 4;
// Result codes a device gives (kind-0 recorders show them as texts).
enum Result { Passed = 0, Unreachable = 1, LoginRefused = 2, NotWritable = 3, FileRefused = 4, Broken = 5, TimedOut = 6 };
} // namespace ftptest

// What a device keeps of a written DDNS record: its text fields ended, a server id its masks
// offer (or 0 when they offer none), a user-login choice of the two and its masks unchanged.
inline bool acceptableDdnsRecord(const uint8_t *b, int size)
{
    namespace d = ddns;
    if (size != d::kSize || u32At(b, 0) != uint32_t(d::kSize))
        return false;
    for (int off : d::kTextFields)
        if (!textTerminated(b, off, d::TextWidth))
            return false;
    if (!textTerminated(b, d::DdnsId, d::DdnsIdWidth))
        return false;
    const uint32_t mask = u32At(b, d::ServerMask), high = u32At(b, d::ServerMaskHigh);
    const int id = b[d::ServerId];
    const bool none = mask == 0 && high == 0;
    if (none ? id != 0 : !d::offered(mask, high, id))
        return false;
    return b[d::UserLogin] < 2;
}

// What a device keeps of a written FTP record: a port 1 to 65535, an on/off of the two, a number
// 1 to 10 and every text ended inside its field.
inline bool acceptableFtpRecord(const uint8_t *b, int size)
{
    namespace f = ftp;
    if (size != f::kSize || u32At(b, 0) != uint32_t(f::kSize))
        return false;
    if (!textTerminated(b, f::Server, f::ServerWidth) || !textTerminated(b, f::UserName, f::UserNameWidth)
        || !textTerminated(b, f::Password, f::PasswordWidth) || !textTerminated(b, f::Text, f::TextWidth))
        return false;
    const uint32_t number = u32At(b, f::Number);
    // Port 0 stands for an FTP client that is off.
    const uint32_t port = u32At(b, f::Port);
    return (servicePort(port) || (port == 0 && b[f::Enable] == 0)) && b[f::Enable] < 2 && number >= 1 && number <= f::kMaxNumber;
}

inline bool acceptableFtpItem(const uint8_t *b, int size)
{
    return size == ftp::kItemSize && u32At(b, 0) == uint32_t(ftp::kItemSize);
}

} // namespace orvadex::rec
