/*
 * Turns colour components into a packed word. RGB input, and CMYK bound for another kind, goes
 * through an RGB word and ConvertRgb; gray is packed directly.
 */
#include "foundation/color_convert.h"

#include <algorithm>

namespace ZADADU {
namespace {

uint32_t ToByte(double v) {
  const double scaled = v * 255.0;
  if (!(scaled > 0.0)) return 0;  // NaN too
  if (scaled >= 255.0) return 255;
  return static_cast<uint32_t>(scaled);
}

// Clamps without rounding to a byte, since CmykToRgb uses its inputs as blending weights; NaN
// gives 0.
float Unit(double v) {
  if (!(v > 0.0)) return 0.0f;
  return v >= 1.0 ? 1.0f : static_cast<float>(v);
}

}  // namespace

PackedColor ColorComponentsToBytes(const double* components, int32_t count, int32_t destKind) noexcept {
  if (components == nullptr || destKind < kColorRgb || destKind > kColorGray) return 0;
  switch (count) {
    case 1: {
      const uint32_t g = ToByte(components[0]);
      if (destKind == kColorGray) return g;
      // Gray becomes black ink alone: 0.25 leaves 0.75, so K is trunc(191.25) = 191.
      if (destKind == kColorCmyk) return PackCmyk(0, 0, 0, ToByte(1.0 - components[0]));
      return PackRgb(g, g, g);
    }
    case 3: {
      const PackedColor rgb = PackRgb(ToByte(components[0]), ToByte(components[1]), ToByte(components[2]));
      return ConvertRgb(rgb, destKind);
    }
    case 4: {
      if (destKind == kColorCmyk)
        return PackCmyk(ToByte(components[0]), ToByte(components[1]), ToByte(components[2]),
                        ToByte(components[3]));
      const PackedColor rgb =
          CmykToRgb(Unit(components[0]), Unit(components[1]), Unit(components[2]), Unit(components[3]));
      return ConvertRgb(rgb, destKind);
    }
    default:
      return 0;
  }
}

PackedColor SubtractFromColorChannels(PackedColor color, uint8_t amount) noexcept {
  PackedColor out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t byte = (color >> shift) & 0xFF;
    // Tested before subtracting because unsigned bytes would wrap: 0x00104080 less 0x20 gives
    // 0x00002060.
    out |= (byte > amount ? byte - amount : 0) << shift;
  }
  return out;
}

}  // namespace ZADADU
