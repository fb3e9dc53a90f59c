/*
 * Converts single audio samples between 16-bit linear and the two 8-bit G.711 codes. The methods
 * keep no state between calls, so each sample stands alone, and a round trip gives an
 * approximation.
 */
#include "g711.h"

namespace orvadex::media {

uint8_t linearToUlaw(int16_t sample)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int s = sample;
    const int sign = (s >> 8) & 0x80;
    if (sign)
        s = -s;
    if (s > kClip)
        s = kClip;
    // The bias puts a set bit at 0x80 or above, so the search below finds a segment even for
    // silence; the clip keeps 32635 + 132 at 32767, within 15 bits.
    s += kBias;
    int exponent = 7;
    for (int mask = 0x4000; !(s & mask) && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | (exponent << 4) | mantissa));
}

int16_t ulawToLinear(uint8_t value)
{
    value = uint8_t(~value);
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 0x07;
    const int mantissa = value & 0x0F;
    int s = ((mantissa << 3) + 0x84) << exponent;
    s -= 0x84;
    return int16_t(sign ? -s : s);
}

uint8_t linearToAlaw(int16_t sample)
{
    // A sample of 1000 becomes 125, falls in segment 2 and gives 0xFA, which alawToLinear turns
    // into 1008.
    int s = sample >> 3;
    int mask;
    if (s >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        s = -s - 1;
    }
    static const int segEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int seg = 0;
    while (seg < 8 && s > segEnd[seg])
        ++seg;
    if (seg >= 8)
        return uint8_t(0x7F ^ mask);
    int aval = seg << 4;
    aval |= (seg < 2) ? ((s >> 1) & 0x0F) : ((s >> seg) & 0x0F);
    return uint8_t(aval ^ mask);
}

int16_t alawToLinear(uint8_t value)
{
    value ^= 0x55;
    int t = (value & 0x0F) << 4;
    const int seg = (value & 0x70) >> 4;
    switch (seg) {
    case 0: t += 8; break;
    case 1: t += 0x108; break;
    default: t += 0x108; t <<= seg - 1; break;
    }
    return int16_t((value & 0x80) ? t : -t);
}

} // namespace orvadex::media
