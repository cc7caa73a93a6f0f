/*
 * Divides two 16.16 numbers on their magnitudes in 64 bits and puts the sign back last: 0x10000 /
 * 0x20000 gives 0x8000.
 */
#include "foundation/fixed_div.h"

namespace ZADADU {

int32_t FixedDiv(int32_t a, int32_t b) noexcept {
  constexpr int64_t kMax = 0x7FFFFFFF;
  const bool negative = (a < 0) != (b < 0);
  if (b == 0) return a >= 0 ? static_cast<int32_t>(kMax) : static_cast<int32_t>(-kMax);
  // Widened before negating, since the magnitude of the smallest int32_t does not fit 32 bits.
  const int64_t num = (a < 0 ? -static_cast<int64_t>(a) : a) << 16;
  const int64_t den = b < 0 ? -static_cast<int64_t>(b) : b;
  // Half the divisor rounds halves up: a = 1, b = 0x20000 gives (65536 + 65536) / 131072 = 1.
  int64_t q = (num + den / 2) / den;
  if (q > kMax) q = kMax;
  return static_cast<int32_t>(negative ? -q : q);
}

}  // namespace ZADADU
