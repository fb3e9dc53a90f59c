#pragma once
// The network service records: custom stream protocols (589), mobile access (527), IP filter
// (547), SNMP (1001), platform access (529), GB/T 28181 (1002) and IEEE 802.1X (1003). One
// layout for the console and the emulator, and the checks a device makes before it keeps a
// written record.
#include "netparams.h"

#include <cstring>

namespace orvadex::rec {

// 16 entries of 284 bytes, exchanged as one list.
namespace StreamProtocolParam {
constexpr int kType = 589;
constexpr int kEntrySize = 284;
constexpr int kEntries = 16;
constexpr int SubStreamEnabled = 8;
constexpr int Name = 12, NameWidth = 16;
constexpr int MainPort = 28;
constexpr int MainType = 32;
constexpr int MainPath = 36;
constexpr int SubPort = 156;
constexpr int SubType = 160;
constexpr int SubPath = 164;
constexpr int PathWidth = 120;
constexpr int kFirstCode = 32; // custom protocol k has protocol code 32 + k
} // namespace StreamProtocolParam

namespace MobileParam {
constexpr int kType = 527;
constexpr int kSize = 84;
constexpr int Name = 4;
constexpr int Password = 40;
constexpr int TextWidth = 36;
constexpr int Port = 76;
constexpr int Reserved = 80;
} // namespace MobileParam

// An 8-byte header, then a list of 16-byte entries ended by the first whose address starts
// with 0.
namespace IpFilterParam {
constexpr int kType = 547;
constexpr int kHeaderSize = 8;
constexpr int kEntrySize = 16;
constexpr int FilterMode = 4;
constexpr int kModeCount = 3;
constexpr int IndexBit = 4;
constexpr int Address = 8;
constexpr int Enabled = 12;
// The most entries a device keeps.
constexpr int kMaxEntries = 256;
} // namespace IpFilterParam

namespace SnmpParam {
constexpr int kType = 1001;
constexpr int kSize = 136;
constexpr int VersionFlags = 4;
constexpr uint8_t V1Bit = 0x01;
constexpr uint8_t V2cBit = 0x02;
constexpr int VersionText1 = 5;
constexpr int VersionText2 = 21;
constexpr int TrapEnable = 37;
constexpr int TrapText = 38;
constexpr int TextWidth = 16;
constexpr int TrapAddress = 54;
constexpr int TrapFlagA = 58;
constexpr int TrapFlagB = 59;
constexpr int DevicePart = 60;
constexpr int kTextFields[] = {VersionText1, VersionText2, TrapText};
} // namespace SnmpParam

namespace PlatformParam {
constexpr int kType = 529;
constexpr int kSize = 88;
constexpr int kKind = 1; // only recorders of this kind have it
constexpr int Text2 = 4;
constexpr int Text1 = 40;
constexpr int TextWidth = 36;
constexpr int Port = 76;
constexpr int PlatformType = 80;
constexpr int Enable = 81;
constexpr int Transport = 82;
constexpr int Tail = 83, TailWidth = 5;
} // namespace PlatformParam

namespace Gb28181Param {
constexpr int kType = 1002;
constexpr int kSize = 396;
constexpr int Enable = 4;
constexpr int DeviceId = 5;
constexpr int AlarmInputId = 69;
constexpr int ServerId = 133;
constexpr int ServerIp = 197;
constexpr int IdWidth = 64;
constexpr int Port = 264;
constexpr int Password = 268;
constexpr int PasswordWidth = 128;
constexpr int kIdFields[] = {DeviceId, AlarmInputId, ServerId, ServerIp};
} // namespace Gb28181Param

namespace IeeeParam {
constexpr int kType = 1003;
constexpr int kSize = 19552;
constexpr int UserName = 4;
constexpr int Password = 36;
constexpr int TextWidth = 32;
constexpr int Version = 68;
constexpr int Enable = 69;
constexpr int CaInstalled = 70; // then the client certificate (71) and the private key (72)
constexpr int kSlots = 3;
constexpr int DeleteRequest = 73; // 0 none, slot + 1
constexpr int InstallRequest = 74;
constexpr int FileText = 80;
constexpr int FileTextWidth = 19456;
constexpr int Tail = 19536, TailWidth = 16;
} // namespace IeeeParam

// What a device keeps of a written record.

inline bool acceptableProtocolEntry(const uint8_t *b, int size)
{
    namespace p = StreamProtocolParam;
    if (size != p::kEntrySize || u32At(b, 0) != uint32_t(p::kEntrySize))
        return false;
    if (!textTerminated(b, p::Name, p::NameWidth) || !textTerminated(b, p::MainPath, p::PathWidth)
        || !textTerminated(b, p::SubPath, p::PathWidth))
        return false;
    // An entry nobody uses (no name) may hold port 0; the sub stream's port counts only when the
    // entry has one.
    const bool unused = b[p::Name] == 0;
    return (servicePort(u32At(b, p::MainPort)) || (unused && u32At(b, p::MainPort) == 0)) && (!b[p::SubStreamEnabled] || servicePort(u32At(b, p::SubPort)));
}

inline bool acceptableMobileRecord(const uint8_t *b, int size)
{
    namespace m = MobileParam;
    return size == m::kSize && u32At(b, 0) == uint32_t(m::kSize) && textTerminated(b, m::Name, m::TextWidth)
           && textTerminated(b, m::Password, m::TextWidth) && servicePort(u32At(b, m::Port));
}

inline bool acceptableIpFilterHeader(const uint8_t *b, int size)
{
    return size == IpFilterParam::kHeaderSize && u32At(b, 0) == uint32_t(IpFilterParam::kHeaderSize)
           && b[IpFilterParam::FilterMode] < IpFilterParam::kModeCount;
}

inline bool acceptableIpFilterEntry(const uint8_t *b, int size)
{
    return size == IpFilterParam::kEntrySize && u32At(b, 0) == uint32_t(IpFilterParam::kEntrySize) && b[IpFilterParam::Enabled] <= 1;
}

inline bool acceptableSnmpRecord(const uint8_t *b, int size)
{
    if (size != SnmpParam::kSize || u32At(b, 0) != uint32_t(SnmpParam::kSize))
        return false;
    for (int off : SnmpParam::kTextFields)
        if (!textTerminated(b, off, SnmpParam::TextWidth))
            return false;
    return true;
}

inline bool acceptablePlatformRecord(const uint8_t *b, int size)
{
    namespace p = PlatformParam;
    return size == p::kSize && u32At(b, 0) == uint32_t(p::kSize) && textTerminated(b, p::Text1, p::TextWidth)
           && textTerminated(b, p::Text2, p::TextWidth) && servicePort(u32At(b, p::Port)) && b[p::Transport] <= 1
           && b[p::Enable] <= 1;
}

inline bool acceptableGb28181Record(const uint8_t *b, int size)
{
    namespace g = Gb28181Param;
    if (size != g::kSize || u32At(b, 0) != uint32_t(g::kSize))
        return false;
    for (int off : g::kIdFields)
        if (!textTerminated(b, off, g::IdWidth))
            return false;
    // Port 0 stands for a service that is off.
    const uint32_t port = u32At(b, g::Port);
    return textTerminated(b, g::Password, g::PasswordWidth) && (servicePort(port) || (port == 0 && b[g::Enable] == 0));
}

inline bool acceptableIeeeRecord(const uint8_t *b, int size)
{
    namespace i = IeeeParam;
    if (size != i::kSize || u32At(b, 0) != uint32_t(i::kSize))
        return false;
    return textTerminated(b, i::UserName, i::TextWidth) && textTerminated(b, i::Password, i::TextWidth)
           && textTerminated(b, i::FileText, i::FileTextWidth) && b[i::DeleteRequest] <= i::kSlots
           && b[i::InstallRequest] <= i::kSlots;
}

} // namespace orvadex::rec
