#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Channel sets of the configuration pages: 256 bits in eight words, word 0 first, least
// significant bit first (word w bit j is channel 32 * w + j).
using ZKChannelMask = std::array<uint32_t, 8>;

namespace RemoteConfig {

// Per-channel stores and channel lists of a page hold at most this many channels.
constexpr int kMaxPageChannels = 64;
constexpr int kMaskChannels = 256;

inline bool maskTest(const ZKChannelMask &mask, int channel)
{
    return channel >= 0 && channel < kMaskChannels && ((mask[size_t(channel / 32)] >> (channel % 32)) & 1u);
}

inline void maskSet(ZKChannelMask &mask, int channel, bool on = true)
{
    if (channel < 0 || channel >= kMaskChannels)
        return;
    const uint32_t bit = 1u << (channel % 32);
    if (on)
        mask[size_t(channel / 32)] |= bit;
    else
        mask[size_t(channel / 32)] &= ~bit;
}

inline ZKChannelMask allChannels()
{
    ZKChannelMask mask;
    mask.fill(0xFFFFFFFFu);
    return mask;
}

// A device-supplied count clamped to the store it fills.
inline int clampCount(int count, int store)
{
    return count < 0 ? 0 : (count > store ? store : count);
}

} // namespace RemoteConfig
