// SHA-512 and SHA-384 (FIPS 180-4) as a plain record: no allocation, no
// virtual functions. Revision 6 of the standard security handler hashes
// with them.
#pragma once

#include <cstdint>

namespace ZADADU {

struct SHA512Context {
  uint64_t state[8];
  uint64_t countLow;   // bytes hashed
  uint64_t countHigh;
  uint8_t block[128];
  uint32_t used;       // bytes waiting in block
  uint32_t digestLength;  // 64, or 48 for SHA-384

  void Init();       // SHA-512
  void Init384();    // SHA-384
  void Update(const void* data, uint32_t n);
  // digestLength bytes.
  void Final(uint8_t* digest);
  void Compress(const uint8_t* block128);
};

}  // namespace ZADADU
