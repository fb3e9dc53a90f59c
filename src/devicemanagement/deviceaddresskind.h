#pragma once

#include <QString>

// How a device is reached: by IP address or host name (kind 0) or by a device ID of one of the
// ID families, told apart by the ID's prefix. The kind is the device's IDType.
namespace DeviceAddress {

enum Kind { Host = 0, IdFamily1 = 1, PlainId = 2, IdFamily3 = 3, IdFamily4 = 4, IdFamily5 = 5,
            IdFamily6 = 6, IdFamily7 = 7, IdFamily8 = 8, IdFamily9 = 9 };

// Which rule decided: 0 for a host, 1 to 8 for the prefix rules in their order, 9 when no
// prefix matched (plain ID). The add dialog needs the rule, not only the kind.
struct Match
{
    int kind = PlainId;
    int rule = 9;
};
Match classify(const QString &address);

// ID prefixes, in the order they are tried.
inline constexpr char kPrefixA[] = "OV";   // case-sensitive, kind 1
inline constexpr char kPrefixB[] = "QR";   // any case, kind 3
inline constexpr char kPrefixC[] = "VDX";  // any case, shorter than 20 characters, kind 5
inline constexpr char kPrefixD[] = "VNX";  // any case, shorter than 20 characters, kind 7
inline constexpr char kPrefixE[] = "ORVA"; // any case, kind 6
inline constexpr char kPrefixF[] = "ORVB"; // any case, kind 6
inline constexpr char kPrefixG[] = "ORVG"; // any case, kind 9
inline constexpr char kPrefixH[] = "ORVX"; // case-sensitive, kind 8
inline constexpr char kPrefixI[] = "XQ";   // case-sensitive, kind 1
inline constexpr int kShortIdLimit = 20;

} // namespace DeviceAddress

// The address kind (IDType) of an address text, taken as it stands.
int deviceAddressKind(const QString &address);
