/*
 * Converts packed colours between RGB, CMYK and gray, with RGB as the hub: CMYK reaches gray
 * through RGB, while gray is expanded directly. RGB to CMYK is plain arithmetic, but CMYK to RGB
 * blends the measured corners, so a round trip need not give back the same colour.
 */
#include "foundation/device_color.h"

#include <algorithm>

namespace ZADADU {
namespace {

// Measured colours of the CMYK cube's corners, indexed C<<3 | M<<2 | Y<<1 | K.
const float kCorners[16][3] = {
    {1.0f, 1.0f, 1.0f},          {0.1373f, 0.1216f, 0.1255f},
    {1.0f, 0.949f, 0.0f},        {0.1098f, 0.102f, 0.0f},
    {0.9255f, 0.0f, 0.549f},     {0.1412f, 0.0f, 0.0f},
    {0.9294f, 0.1098f, 0.1412f}, {0.1333f, 0.0f, 0.0f},
    {0.0f, 0.6784f, 0.9373f},    {0.0f, 0.0588f, 0.1412f},
    {0.0f, 0.651f, 0.3137f},     {0.0f, 0.0745f, 0.0f},
    {0.1804f, 0.1922f, 0.5725f}, {0.0f, 0.0f, 0.0078f},
    {0.2118f, 0.2119f, 0.2235f}, {0.0f, 0.0f, 0.0f},
};

// Rounds to nearest: 0.5 gives 128, from 127.5 + 0.5.
uint32_t Channel(float v) {
  float scaled = v * 255.0f + 0.5f;
  // The negated test also sends a NaN to 0.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

// Moves the ink common to all three into K: R 200, G 100, B 50 leaves 55, 155, 205, so K is 55 and
// C, M, Y are 0, 100, 150.
PackedColor RgbToCmyk(PackedColor rgb) {
  uint32_t c = 255 - (rgb & 0xFF);
  uint32_t m = 255 - (rgb >> 8 & 0xFF);
  uint32_t y = 255 - (rgb >> 16 & 0xFF);
  uint32_t k = std::min({c, m, y});
  return PackCmyk(c - k, m - k, y - k, k);
}

// The weights add up to 32768, so the shift by 15 maps white to exactly 255.
PackedColor RgbToGray(PackedColor rgb) {
  return ((rgb & 0xFF) * 6969 + (rgb >> 8 & 0xFF) * 23434 + (rgb >> 16 & 0xFF) * 2365) >> 15;
}

PackedColor CmykWordToRgb(PackedColor cmyk) {
  return CmykToRgb(static_cast<float>(cmyk >> 24 & 0xFF) / 255.0f,
                   static_cast<float>(cmyk >> 16 & 0xFF) / 255.0f,
                   static_cast<float>(cmyk >> 8 & 0xFF) / 255.0f,
                   static_cast<float>(cmyk & 0xFF) / 255.0f);
}

}  // namespace

// Each corner counts by the product of its inks' shares, which add up to 1 for inputs in 0 to 1.
// With only K at 0.5, corners 0 and 1 weigh 0.5 each, and red is (1 + 0.1373) / 2.
PackedColor CmykToRgb(float c, float m, float y, float k) {
  const float ink[4] = {c, m, y, k};
  float sum[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    float weight = 1.0f;
    for (int i = 0; i < 4; ++i) {
      // Bit 3 of the corner is C and bit 0 is K, in the order of kCorners.
      bool on = corner >> (3 - i) & 1;
      weight *= on ? ink[i] : 1.0f - ink[i];
    }
    for (int ch = 0; ch < 3; ++ch) sum[ch] += weight * kCorners[corner][ch];
  }
  return PackRgb(Channel(sum[0]), Channel(sum[1]), Channel(sum[2]));
}

PackedColor ConvertRgb(PackedColor rgb, int32_t toKind) {
  if (toKind == kColorCmyk) return RgbToCmyk(rgb);
  if (toKind == kColorGray) return RgbToGray(rgb);
  return rgb;
}

PackedColor ConvertColor(int32_t fromKind, int32_t toKind, PackedColor color) {
  auto valid = [](int32_t kind) { return kind >= kColorRgb && kind <= kColorGray; };
  if (fromKind == toKind || !valid(fromKind) || !valid(toKind)) return color;
  switch (fromKind) {
    case kColorRgb:
      return ConvertRgb(color, toKind);
    case kColorCmyk: {
      PackedColor rgb = CmykWordToRgb(color);
      return toKind == kColorRgb ? rgb : RgbToGray(rgb);
    }
    default: {  // gray
      // A gray word above 255 counts as 255.
      uint32_t gray = color > 255 ? 255 : color;
      // Copies the level into the three bytes; at most 255, it cannot carry into the next.
      if (toKind == kColorRgb) return gray * 0x010101u;
      return PackCmyk(0, 0, 0, 255 - gray);
    }
  }
}

}  // namespace ZADADU
