// SHA-1 (FIPS 180-2) as a plain record: no allocation, no virtual functions.
#pragma once

#include <cstdint>

namespace ZADADU {

struct SHA1Context {
  uint32_t countLow;
  uint32_t countHigh;
  uint8_t block[64];
  uint32_t state[5];
  uint32_t words[80];

  void Init();
  void Update(const void* data, uint32_t n);
  void Final(uint8_t digest[20]);
  void Compress(const uint8_t* block64);
};

}  // namespace ZADADU
