// Reading and writing one sample of a packed row (1, 2, 4 or 8 bits,
// most significant bits first).
#pragma once

#include <cstdint>

namespace ZADADU {

inline uint32_t SampleAt(const uint8_t* row, uint32_t x, uint8_t bits) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2:
      return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4:
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default:
      return row[x];
  }
}

// Writes a sample into a row; for sub-byte depths the row must start zeroed
// or hold the old sample, which is cleared first.
inline void PutSample(uint8_t* row, uint32_t x, uint8_t bits, uint32_t v) {
  switch (bits) {
    case 1: {
      const uint8_t m = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = uint8_t(v ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
      break;
    }
    case 2: {
      const int sh = 6 - 2 * (x & 3);
      row[x >> 2] = uint8_t((row[x >> 2] & ~(3 << sh)) | ((v & 3) << sh));
      break;
    }
    case 4: {
      const int sh = (x & 1) ? 0 : 4;
      row[x >> 1] = uint8_t((row[x >> 1] & ~(15 << sh)) | ((v & 15) << sh));
      break;
    }
    default: {
      // Whole bytes per pixel (8, 16, 24, 32 bits) are copied by the caller.
      row[x] = uint8_t(v);
      break;
    }
  }
}

}  // namespace ZADADU
