// MD5 (RFC 1321) as a plain record: no allocation, no virtual functions.
#pragma once

#include <cstdint>

namespace ZADADU {

struct MD5Context {
  uint32_t countLow;
  uint32_t countHigh;
  uint8_t block[64];
  uint32_t state[4];

  void Init();
  void Update(const void* data, uint32_t n);
  // Writes 16 bytes; the record must be initialised again before reuse.
  void Final(uint8_t digest[16]);
  // Finishes into `block` and writes 32 upper-case hex digits and a NUL.
  void ToHex(char out[33]);
  // Compresses one 64-byte block into the state.
  void Compress(const uint8_t* block64);
};

}  // namespace ZADADU
