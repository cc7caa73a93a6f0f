// 16.16 fixed-point division, as the PostScript calculator uses it.
#pragma once

#include <cstdint>

namespace ZADADU {

// a / b of two 16.16 values, rounded half away from zero. A zero divisor
// gives 0x7FFFFFFF when a >= 0 and -0x7FFFFFFF otherwise; a quotient
// beyond the 32-bit range is clamped the same way. Never throws.
int32_t FixedDiv(int32_t a, int32_t b) noexcept;

}  // namespace ZADADU
