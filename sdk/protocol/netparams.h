#pragma once
// The device's network record (parameter 511) and RTSP record (parameter 548): one layout for
// the console and the emulator, and the checks a device makes before it keeps a written record.
#include "records.h"

#include <cstring>

extern "C" {

struct NetworkParam
{
    uint8_t bytes[280];
};
static_assert(sizeof(NetworkParam) == 280, "network record is 280 bytes");

struct RtspParam
{
    uint8_t bytes[84];
};
static_assert(sizeof(RtspParam) == 84, "RTSP record is 84 bytes");

} // extern "C"

namespace orvadex::rec {

namespace network {
constexpr int kType = 511;
constexpr int kSize = 280;
constexpr int Size = 0;
constexpr int IpAddress = 4;
constexpr int Netmask = 8;
constexpr int Gateway = 12;
constexpr int MediaPort = 16;
constexpr int WebPort = 20;
constexpr int NetMode = 24;
constexpr int PortSwitch = 25;
constexpr int ExtraNumber = 26;
constexpr int Dns1 = 28;
constexpr int Dns2 = 32;
constexpr int LoginUser = 36;
constexpr int LoginPassword = 72;
constexpr int MobileText1 = 108;
constexpr int MobileText2 = 144;
constexpr int MobileUser = 180;
constexpr int MobilePassword = 216;
constexpr int TextWidth = 36;
constexpr int ExtraSwitch = 252;
constexpr int ReservedA = 253, ReservedAWidth = 13;
constexpr int LoginEnabled = 266;
constexpr int MobileEnabled = 267;
constexpr int AutoAddressEnabled = 268;
constexpr int ReservedB = 269, ReservedBWidth = 11;

// Network modes (NetMode).
constexpr uint8_t ModeAutomatic = 0;
constexpr uint8_t ModeLogin = 1;
constexpr uint8_t ModeStatic = 2;
constexpr uint8_t ModeMobile = 3;
constexpr int kModeCount = 4;

constexpr int kTextFields[] = {LoginUser, LoginPassword, MobileText1, MobileText2, MobileUser, MobilePassword};
constexpr int kAddressFields[] = {IpAddress, Netmask, Gateway, Dns1, Dns2};
} // namespace network

namespace rtsp {
constexpr int kType = 548;
constexpr int kSize = 84;
constexpr int Size = 0;
constexpr int Port = 4;
constexpr int AuthMode = 8;
constexpr int Enable = 12;
constexpr int UserName = 16;
constexpr int Password = 48;
constexpr int TextWidth = 32;
constexpr int CheckFlag = 80;
constexpr int Padding = 81, PaddingWidth = 3;
} // namespace rtsp

// A zero byte inside the field: the text ends within it.
inline bool textTerminated(const uint8_t *base, int off, int width)
{
    return std::memchr(base + off, 0, size_t(width)) != nullptr;
}

// A device's own address is never 0.0.0.0 (no address) or 255.255.255.255 (broadcast).
inline bool usableHostAddress(const uint8_t *octets)
{
    const bool zero = !octets[0] && !octets[1] && !octets[2] && !octets[3];
    const bool all = octets[0] == 255 && octets[1] == 255 && octets[2] == 255 && octets[3] == 255;
    return !zero && !all;
}

inline bool servicePort(uint32_t port) { return port >= 1 && port <= 65535; }

// What a device keeps of a written network record: a usable address, ports 1 to 65535, a mode
// of the table and every text ended inside its field.
inline bool acceptableNetworkRecord(const uint8_t *b, int size)
{
    if (size != network::kSize || u32At(b, network::Size) != uint32_t(network::kSize))
        return false;
    if (!usableHostAddress(b + network::IpAddress))
        return false;
    if (!servicePort(u32At(b, network::MediaPort)) || !servicePort(u32At(b, network::WebPort)))
        return false;
    if (b[network::NetMode] >= network::kModeCount)
        return false;
    for (int off : network::kTextFields)
        if (!textTerminated(b, off, network::TextWidth))
            return false;
    return true;
}

inline bool acceptableRtspRecord(const uint8_t *b, int size)
{
    if (size != rtsp::kSize)
        return false;
    // Port 0 stands for an RTSP service that is off.
    const uint32_t port = u32At(b, rtsp::Port);
    return u32At(b, rtsp::Size) == uint32_t(rtsp::kSize) && (servicePort(port) || (port == 0 && u32At(b, rtsp::Enable) == 0))
           && textTerminated(b, rtsp::UserName, rtsp::TextWidth) && textTerminated(b, rtsp::Password, rtsp::TextWidth);
}

} // namespace orvadex::rec
