// Colour components given as doubles, turned into one packed device colour.
#pragma once

#include <cstdint>

#include "foundation/device_color.h"

namespace ZADADU {

// count 1 (gray), 3 (RGB) or 4 (CMYK) components in 0..1 into a colour of
// destKind (0 RGB, 1 CMYK, 2 gray). Each component becomes trunc(v * 255)
// clamped to 0..255. Any other count or kind gives 0. Never throws.
PackedColor ColorComponentsToBytes(const double* components, int32_t count, int32_t destKind) noexcept;

// Each of the colour's four bytes less amount, none below 0: the darker
// edge of a bevelled border.
PackedColor SubtractFromColorChannels(PackedColor color, uint8_t amount) noexcept;

}  // namespace ZADADU
