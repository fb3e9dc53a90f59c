#pragma once

#include <cstdint>

// G.711 companding (ITU-T G.711), used by talk and device audio.
namespace orvadex::media {

uint8_t linearToUlaw(int16_t sample);
int16_t ulawToLinear(uint8_t value);
uint8_t linearToAlaw(int16_t sample);
int16_t alawToLinear(uint8_t value);

} // namespace orvadex::media
