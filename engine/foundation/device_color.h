// Device colours: one 32-bit word per colour with its kind beside it, and
// the conversions between RGB, CMYK and gray.
#pragma once

#include <cstdint>

namespace ZADADU {

enum ColorKind : int32_t { kColorRgb = 0, kColorCmyk = 1, kColorGray = 2 };

// RGB: R | G << 8 | B << 16. CMYK: K | Y << 8 | M << 16 | C << 24 (255 is
// full ink). Gray: the level in bits 0-7.
using PackedColor = uint32_t;

constexpr PackedColor PackRgb(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}
constexpr PackedColor PackCmyk(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
  return (k & 0xFF) | (y & 0xFF) << 8 | (m & 0xFF) << 16 | (c & 0xFF) << 24;
}

// Equal kinds or kinds outside 0-2 return the colour unchanged.
PackedColor ConvertColor(int32_t fromKind, int32_t toKind, PackedColor color);
// RGB to CMYK for kind 1, to gray for kind 2, unchanged otherwise.
PackedColor ConvertRgb(PackedColor rgb, int32_t toKind);
// Inputs 0 to 1; interpolates between sixteen measured print colours.
PackedColor CmykToRgb(float c, float m, float y, float k);

}  // namespace ZADADU
