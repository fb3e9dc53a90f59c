#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

#include <array>
#include <cstdint>

// One channel's remote status item as the device sends it in message 611 (56 bytes kept).
struct ZKChannelStatus
{
    static constexpr int kStateOffset = 28;
    static constexpr int kVideoLossOffset = 33;
    static constexpr int kByte38Offset = 38;
    static constexpr int kWord40Offset = 40;
    static constexpr int kAbilityOffset = 44;
    static constexpr uint8_t kOnline = 2;

    uint8_t bytes[56] = {};

    uint8_t state() const { return bytes[kStateOffset]; }
    void setState(uint8_t s) { bytes[kStateOffset] = s; }
    uint8_t videoLoss() const { return bytes[kVideoLossOffset]; }
    uint32_t word(int offset) const;
    void setWord(int offset, uint32_t value);
};
static_assert(sizeof(ZKChannelStatus) == 56, "a channel status record is 56 bytes");

// Online mask of up to 256 channels, bit i of word i / 32.
using ZKChannelMask = std::array<uint32_t, 8>;

// Message 611: the remote channel status of an NVR, a run of items each starting with its size.
struct ZKRemoteStatusResult
{
    bool accepted = false;      // false: the message was refused (nothing changed)
    bool kind4Shortcut = false; // a kind-4 device whose first item reports state 0
    bool unreadable = false;    // refused for an impossible item size (the caller warns, once)
    int items = 0;              // items copied into the records
    ZKChannelMask onlineMask{};
    QList<QPair<int, bool>> videoLossChanges; // channel, video lost
};

// Applies message 611 to the records (one per channel). The item size of the first item must
// lie between 8 and the data length; at most records.size() items are read, each bounded by the
// data that is left.
ZKRemoteStatusResult applyRemoteChannelStatus(const QByteArray &data, int kind,
                                              QVector<ZKChannelStatus> &records);

// Message 190: one channel's state change, in its long (104-byte) or short (32-byte) form.
struct ZKChannelStateMessage
{
    bool valid = false;
    uint32_t channel = 0;
    uint8_t state = 0;
    uint32_t word40 = 0;
    uint32_t word44 = 0;
    uint8_t byte38 = 0;
};
ZKChannelStateMessage parseChannelStateMessage(const QByteArray &data, bool longForm);

// Message 203: FTP-upgrade progress (byte 0 progress, byte 1 state).
struct ZKFtpUpgradeMessage
{
    bool valid = false;
    int progress = 0;
    int state = 0;
};
ZKFtpUpgradeMessage parseFtpUpgradeMessage(const QByteArray &data);

// Messages 610 and 614: the status report, kept to its 896-byte store.
struct ZKStatusReport
{
    static constexpr int kSize = 896;
    static constexpr int kKind4FunctionsOffset = 340;
    static constexpr int kFtpResultOffset = 332;
    static constexpr int kChannelFunctionsOffset = 768;

    QByteArray bytes; // always kSize bytes
    static ZKStatusReport from(const QByteArray &data);
    uint32_t word(int offset) const;
    uint8_t byte(int offset) const;
};
