// Integer colour formulas shared by the pixel conversions, the resampler
// and the image readers.
#pragma once

#include <cstdint>

#include "foundation/device_color.h"

namespace ZADADU {

inline uint8_t GrayFromRGB(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint8_t>((r * 6969 + g * 23434 + b * 2365) >> 15);
}

// A sample of alpha a (0 to 255) laid over white, where white is the
// sample's full value: what a white page shows through it.
inline uint8_t OverWhite(uint32_t sample, uint32_t a, uint32_t white = 255) {
  return static_cast<uint8_t>((sample * a + white * (255 - a) + 127) / 255);
}

inline void CMYKFromRGB(uint32_t r, uint32_t g, uint32_t b, uint8_t out[4]) {
  const uint32_t c = 255 - r, m = 255 - g, y = 255 - b;
  uint32_t k = c < m ? c : m;
  if (y < k) k = y;
  out[0] = static_cast<uint8_t>(c - k);
  out[1] = static_cast<uint8_t>(m - k);
  out[2] = static_cast<uint8_t>(y - k);
  out[3] = static_cast<uint8_t>(k);
}

inline uint8_t RGBChannelFromCMYK(int32_t c, int32_t k) {
  int32_t v = c * k / 255 - c - k + 255;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void RGBFromCMYK(uint32_t c, uint32_t m, uint32_t y, uint32_t k, uint8_t out[3]) {
  out[0] = RGBChannelFromCMYK(static_cast<int32_t>(c), static_cast<int32_t>(k));
  out[1] = RGBChannelFromCMYK(static_cast<int32_t>(m), static_cast<int32_t>(k));
  out[2] = RGBChannelFromCMYK(static_cast<int32_t>(y), static_cast<int32_t>(k));
}

inline uint8_t GrayFromCMYK(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
  uint8_t rgb[3];
  RGBFromCMYK(c, m, y, k, rgb);
  return GrayFromRGB(rgb[0], rgb[1], rgb[2]);
}

}  // namespace ZADADU
