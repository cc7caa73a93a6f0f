// SHA-256 (FIPS 180-2) as a plain record: no allocation, no virtual functions.
#pragma once

#include <cstdint>

namespace ZADADU {

struct SHA256Context {
  uint32_t countLow;
  uint32_t countHigh;
  uint8_t block[64];
  uint32_t state[8];
  uint32_t words[64];

  void Init();
  void Update(const void* data, uint32_t n);
  void Final(uint8_t digest[32]);
  // Finishes into `block` and writes 64 upper-case hex digits and a NUL.
  void ToHex(char out[65]);
  void Compress(const uint8_t* block64);
};

}  // namespace ZADADU
