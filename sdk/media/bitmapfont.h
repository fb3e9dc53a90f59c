#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A small 5x7 pixel font (digits, Latin capitals, a few signs; lower case shows as capitals),
// for text burnt into pictures on threads where no font machinery is available.
namespace orvadex::media {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Calls pixel(x, y) for every set pixel of the text; each glyph cell is 6 x scale wide.
void forEachTextPixel(const std::string &text, int x, int y, int scale,
                      const std::function<void(int, int)> &pixel);

// Writes the text in the colour (0xRRGGBB) into an RGB32 picture, clipped to it.
void drawTextRgb32(uint8_t *pixels, int stride, int width, int height, int x, int y, int scale,
                   const std::string &text, uint32_t rgb);

} // namespace orvadex::media
