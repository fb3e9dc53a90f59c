#pragma once
// A little-endian 16-bit field of a device reply.
#include <cstdint>

inline uint16_t u16At(const uint8_t *b, int offset)
{
    return uint16_t(b[offset] | (b[offset + 1] << 8));
}
