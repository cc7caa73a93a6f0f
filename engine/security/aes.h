// AES (FIPS-197) block operations with 128- and 256-bit keys, and the CBC
// chaining the security handler uses. No allocation.
#pragma once

#include <cstdint>

namespace ZADADU {

struct AESKeySchedule {
  uint32_t words[60];
  // Low byte: 16 times the number of rounds (160, 192 or 224).
  uint32_t rounds;
};

void AESSetEncryptKey128(const uint8_t key[16], AESKeySchedule& schedule);
void AESSetEncryptKey256(const uint8_t key[32], AESKeySchedule& schedule);
void AESSetDecryptKey128(const uint8_t key[16], AESKeySchedule& schedule);
void AESSetDecryptKey256(const uint8_t key[32], AESKeySchedule& schedule);

// One block; in and out may be the same. A schedule with a rounds word other
// than 160, 192 or 224 only applies its first round key.
void AESEncryptBlock(const uint8_t in[16], uint8_t out[16], const AESKeySchedule& schedule);
void AESDecryptBlock(const uint8_t in[16], uint8_t out[16], const AESKeySchedule& schedule);

// CBC encryption in place of n bytes (a multiple of 16) starting from iv.
void AESEncryptCBCBlocks(const AESKeySchedule& schedule, const uint8_t iv[16], uint8_t* data,
                         uint32_t n);
// CBC decryption of n bytes (a multiple of 16) whose first block is the IV:
// the plaintext (n - 16 bytes) ends up at the start of data.
void AESDecryptCBCShift(const AESKeySchedule& schedule, uint8_t* data, uint32_t n);

}  // namespace ZADADU
