/*
 * Computes 20-byte SHA-1 digests in steps, so that a message can arrive in pieces. Init must come
 * first, then any number of Update calls, then Final, which pads and writes the state high byte
 * first. Compress mixes one 64-byte block into the state; the buffering and padding code is shared
 * with SHA-256.
 */
#include "security/sha1.h"

#include "security/digest_common.h"

namespace ZADADU {

using namespace digest_detail;

void SHA1Context::Init() {
  countLow = countHigh = 0;
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
  state[4] = 0xc3d2e1f0;
}

void SHA1Context::Update(const void* data, uint32_t n) {
  digest_detail::Update(*this, static_cast<const uint8_t*>(data), n);
}

void SHA1Context::Compress(const uint8_t* p) {
  for (int i = 0; i < 16; ++i) words[i] = LoadBE(p + 4 * i);
  for (int i = 16; i < 80; ++i)
    words[i] = Rotl(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      // Bitwise choice: c where b has a 1, d where it has a 0.
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    uint32_t t = Rotl(a, 5) + f + e + k + words[i];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void SHA1Context::Final(uint8_t digest[20]) {
  Pad(*this, true);
  for (int i = 0; i < 5; ++i) StoreBE(digest + 4 * i, state[i]);
}

}  // namespace ZADADU
