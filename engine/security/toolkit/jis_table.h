// JIS X 0208 to Unicode: index (j1 - 0x21) * 96 + (j2 - 0x21); 0xFFFF
// where the set has no character.
#pragma once

#include <cstdint>

namespace ZADADU {

constexpr int32_t kJISTableSize = (0x73 - 0x21 + 1) * 96 + 8;
extern const uint16_t kJISToUnicode[kJISTableSize];

}  // namespace ZADADU
