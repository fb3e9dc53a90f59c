#pragma once
// A found device's new network settings, as the console hands them to the network SDK, and
// the proof that authorises the change on the wire. The password field is filled only inside
// the console and the SDK: the SDK zeroes it before sending and proves knowledge of the
// password with an HMAC over the device's one-time challenge instead.
#include <QByteArray>

#include <cstdint>

extern "C" {

struct DevNetModifyRequest
{
    uint8_t bytes[116];
};
static_assert(sizeof(DevNetModifyRequest) == 116, "network-settings request is 116 bytes");

} // extern "C"

namespace orvadex::rec::netmodify {
constexpr int Tag = 0, TagWidth = 16;
constexpr int User = 16, UserWidth = 10;
constexpr int Password = 26, PasswordWidth = 14;
constexpr int PreviousAddress = 40;
constexpr int Address = 44;
constexpr int Netmask = 48;
constexpr int Gateway = 52;
constexpr int Address1 = 56;
constexpr int Address2 = 60;
constexpr int MediaPort = 64;
constexpr int WebPort = 66;
constexpr int ValueA = 72;
constexpr int ValueB = 76;
constexpr int Mac = 80, MacWidth = 36;
constexpr char kTag[] = "NM";
constexpr int kChallengeSize = 16;
constexpr int kProofSize = 32;
} // namespace orvadex::rec::netmodify

namespace orvadex::proto {

// HMAC-SHA256 keyed with the device password over the challenge and the request bytes (whose
// password field is zero).
QByteArray netSettingsProof(const QByteArray &password, const QByteArray &challenge, const QByteArray &request);
// Constant-time comparison.
bool sameBytes(const QByteArray &a, const QByteArray &b);

} // namespace orvadex::proto
