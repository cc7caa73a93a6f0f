/*
 * Shuffles a 256-byte permutation with the key, then XORs the data with bytes picked from it as it
 * keeps changing; each call starts the keystream afresh.
 */
#include "security/rc4.h"

#include <string.h>

namespace ZADADU {

void RC4Crypt(const uint8_t* key, uint32_t keyLength, uint8_t* data, uint32_t n) {
  // A zero length would divide by zero in i % keyLength.
  if (keyLength == 0) return;
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  uint8_t j = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    j = uint8_t(j + s[i] + key[i % keyLength]);
    uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
  }
  uint8_t i = 0;
  j = 0;
  for (uint32_t k = 0; k < n; ++k) {
    i = uint8_t(i + 1);
    j = uint8_t(j + s[i]);
    uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
    data[k] ^= s[uint8_t(s[i] + s[j])];
  }
  explicit_bzero(s, sizeof s);
}

}  // namespace ZADADU
