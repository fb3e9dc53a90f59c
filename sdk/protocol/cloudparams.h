#pragma once
// The device's cloud records: cloud storage (parameter 551, or 563 on devices of cloud variant
// 3) and the e-mail the cloud service sends (552, or 564), the activation command (321) and the
// cloud-service upgrade command (337). One layout for the console and the emulator, and the
// checks a device makes before it keeps a written record.
#include "netparams.h"

namespace orvadex::rec {

namespace cloud {
// Device-information bytes: the variant (bits 1 to 4 of byte 230) and the cloud types the
// device offers (low nibble of byte 231); byte 229 bit 7 offers the cloud page at all.
constexpr int kVariantByte = 230;
constexpr int kTypesByte = 231;
constexpr int kOfferByte = 229;
constexpr uint8_t kOfferBit = 0x80;
constexpr int kExtendedVariant = 3;
inline int variantOf(uint8_t byte230) { return (byte230 >> 1) & 0x0F; }
constexpr int kOptionCount = 7;
constexpr int kSwitchCount = 2;
constexpr int kEnableCount = 2;
constexpr int kTypeCount = 2;
constexpr int kMaxChannels = 256;
constexpr int kMaskWords = 8;
} // namespace cloud

// Cloud storage of devices of every variant but 3: channels 1 to 32.
namespace CloudStorageParam {
constexpr int kType = 551;
constexpr int kSize = 140;
constexpr int Size = 0;
constexpr int ChannelMask = 4;
constexpr int TextShort = 8, TextShortWidth = 16;
constexpr int OptionIndex = 24;
constexpr int Enable = 25;
constexpr int SwitchIndex = 26;
constexpr int TextLong = 32, TextLongWidth = 36;
} // namespace CloudStorageParam

// Cloud storage of variant-3 devices: the channel selection is 256 bits, its first word at 424
// and the other seven at 464.
namespace CloudStorageExtParam {
constexpr int kType = 563;
constexpr int kSize = 496;
constexpr int Size = 0;
constexpr int Enable = 388;
constexpr int CloudType = 389;
constexpr int OptionIndex = 390;
constexpr int SwitchIndex = 391;
constexpr int TextShort = 392, TextShortWidth = 16;
constexpr int ChannelMaskFirst = 424;
constexpr int ChannelMaskRest = 464; // seven words: channels 33 to 256
inline int maskWordAt(int word) { return word == 0 ? ChannelMaskFirst : ChannelMaskRest + (word - 1) * 4; }
} // namespace CloudStorageExtParam

// The cloud service's e-mail: 552 on every variant but 3, 564 (with a receiver) on variant 3.
namespace CloudEmailParam {
constexpr int kType = 552;
constexpr int kSize = 228;
constexpr int kExtType = 564;
constexpr int kExtSize = 240;
constexpr int Size = 0;
constexpr int Server = 4;
constexpr int Sender = 40;
constexpr int Password = 76;
constexpr int Receiver = 112; // 564 only
constexpr int Port = 220;     // u32
constexpr int Encryption = 224;
constexpr int Enable = 225;   // 0 off, 1 on, 2 the default server
constexpr int TextWidth = 36;
constexpr int kEnableCount = 3;
constexpr int kEncryptionCount = 2;
} // namespace CloudEmailParam

// Variant 3's record: the same layout with the receiver field, kExtType and kExtSize.
namespace CloudEmailExtParam = CloudEmailParam;

// Activation of the cloud account: no record; the reply's byte 1 is a signed result code and
// the text from byte 4 the address of the activation page (on success).
namespace cloudactivate {
constexpr uint16_t kCommand = 321;
constexpr int kTimeoutMs = 30000;
constexpr int ReplyCode = 1;
constexpr int ReplyText = 4;
} // namespace cloudactivate

// Upgrade of the cloud service: a 32-byte record {1, sub-request, zeros}; the reply carries the
// sub-request answered at byte 1 and a signed 32-bit status at 4.
namespace cloudupgrade {
constexpr uint16_t kCommand = 337;
constexpr int kTimeoutMs = 30000;
constexpr int kSize = 32;
constexpr int Marker = 0;
constexpr int SubRequest = 1;
constexpr uint8_t kMarker = 1;
constexpr uint8_t kCheck = 1;
constexpr uint8_t kUpgrade = 2;
constexpr int ReplySubRequest = 1;
constexpr int ReplyStatus = 4;
constexpr int kReplySize = 8;
// Statuses: of a check, an upgrade offered, none (the service is current) or the check failed;
// of an upgrade, done or failed.
constexpr int32_t kOffered = 2;
constexpr int32_t kCurrent = 3;
constexpr int32_t kFailed = 4;
constexpr int32_t kUpgraded = 6;
constexpr int32_t kUpgradeFailed = 7;
} // namespace cloudupgrade

inline bool acceptableCloudStorageRecord(const uint8_t *b, int size)
{
    namespace c = CloudStorageParam;
    return size == c::kSize && u32At(b, 0) == uint32_t(c::kSize) && textTerminated(b, c::TextShort, c::TextShortWidth)
           && textTerminated(b, c::TextLong, c::TextLongWidth) && b[c::Enable] < cloud::kEnableCount
           && b[c::OptionIndex] < cloud::kOptionCount && b[c::SwitchIndex] < cloud::kSwitchCount;
}

inline bool acceptableCloudStorageExtRecord(const uint8_t *b, int size)
{
    namespace c = CloudStorageExtParam;
    return size == c::kSize && u32At(b, 0) == uint32_t(c::kSize) && textTerminated(b, c::TextShort, c::TextShortWidth)
           && b[c::Enable] < cloud::kEnableCount && b[c::CloudType] < cloud::kTypeCount
           && b[c::OptionIndex] < cloud::kOptionCount && b[c::SwitchIndex] < cloud::kSwitchCount;
}

// True when no channel beyond the device's is chosen in a record of either form.
inline bool cloudChannelsWithin(const uint8_t *b, int size, int channels)
{
    auto within = [channels](int word, uint32_t mask) {
        const int first = word * 32;
        if (channels >= first + 32)
            return true;
        const int own = channels > first ? channels - first : 0;
        return (own == 0 ? mask : (mask >> own)) == 0;
    };
    if (size == CloudStorageParam::kSize)
        return within(0, u32At(b, CloudStorageParam::ChannelMask));
    if (size != CloudStorageExtParam::kSize)
        return false;
    for (int w = 0; w < cloud::kMaskWords; ++w)
        if (!within(w, u32At(b, CloudStorageExtParam::maskWordAt(w))))
            return false;
    return true;
}

inline bool acceptableCloudEmailRecord(const uint8_t *b, int size)
{
    namespace c = CloudEmailParam;
    const bool ext = size == c::kExtSize;
    if ((size != c::kSize && !ext) || u32At(b, 0) != uint32_t(size))
        return false;
    for (int off : {c::Server, c::Sender, c::Password})
        if (!textTerminated(b, off, c::TextWidth))
            return false;
    if (ext && !textTerminated(b, c::Receiver, c::TextWidth))
        return false;
    return servicePort(u32At(b, c::Port)) && b[c::Encryption] < c::kEncryptionCount && b[c::Enable] < c::kEnableCount;
}

} // namespace orvadex::rec
