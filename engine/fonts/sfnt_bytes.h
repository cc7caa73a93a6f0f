// Big-endian reads of font data.
#pragma once

#include <cstdint>

namespace ZADADU {

// Assembles 16-bit and 32-bit values from big-endian bytes at any alignment; the caller must make
// sure that the bytes read at p exist.
inline uint16_t ReadBE16(const uint8_t* p) noexcept {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline int16_t ReadBE16S(const uint8_t* p) noexcept { return static_cast<int16_t>(ReadBE16(p)); }
inline uint32_t ReadBE32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace ZADADU
