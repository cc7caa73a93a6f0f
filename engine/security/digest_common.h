// Byte counting, block buffering and padding shared by the three digest
// records. Each record starts with countLow, countHigh and a 64-byte block
// and provides Compress(const uint8_t* block64).
#pragma once

#include <cstdint>
#include <cstring>

namespace ZADADU {
namespace digest_detail {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t LoadLE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t LoadBE(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void StoreLE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void StoreBE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

template <class Ctx>
void Update(Ctx& c, const uint8_t* data, uint32_t n) {
  if (n == 0) return;
  uint32_t fill = c.countLow & 63;
  c.countLow += n;
  if (c.countLow < n) ++c.countHigh;
  uint32_t missing = 64 - fill;
  if (n >= missing) {
    std::memcpy(c.block + fill, data, missing);
    c.Compress(c.block);
    data += missing;
    n -= missing;
    for (; n >= 64; data += 64, n -= 64) c.Compress(data);
    fill = 0;
  }
  if (n) std::memcpy(c.block + fill, data, n);
}

// Pads and feeds the bit length; the state words are then final.
template <class Ctx>
void Pad(Ctx& c, bool bigEndian) {
  static const uint8_t kPadding[64] = {0x80};
  uint8_t bits[8];
  uint32_t low = c.countLow << 3;
  uint32_t high = (c.countHigh << 3) | (c.countLow >> 29);
  if (bigEndian) {
    StoreBE(bits, high);
    StoreBE(bits + 4, low);
  } else {
    StoreLE(bits, low);
    StoreLE(bits + 4, high);
  }
  uint32_t fill = c.countLow & 63;
  Update(c, kPadding, fill < 56 ? 56 - fill : 120 - fill);
  Update(c, bits, 8);
}

// Upper-case hex of n bytes plus a NUL.
inline void ToHexText(const uint8_t* bytes, uint32_t n, char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (uint32_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * n] = 0;
}

}  // namespace digest_detail
}  // namespace ZADADU
