// RC4 over a buffer in place; encryption and decryption are the same call.
#pragma once

#include <cstdint>

namespace ZADADU {

// keyLength is 1 to 256 (the handler uses 5 to 16). The keystream state is
// wiped before return.
void RC4Crypt(const uint8_t* key, uint32_t keyLength, uint8_t* data, uint32_t n);

}  // namespace ZADADU
