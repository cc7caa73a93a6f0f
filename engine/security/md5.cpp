/*
 * Computes MD5 digests over input that arrives in pieces. Init sets the start state, Update passes
 * bytes to the shared buffering code, which calls Compress for each full 64-byte block, and Final
 * pads the message and writes out the state. One record holds one running digest, so the order is
 * Init, any number of Updates, then either Final or ToHex.
 */
#include "security/md5.h"

#include "security/digest_common.h"

namespace ZADADU {

using namespace digest_detail;

namespace {

// Sine-derived additive constants of the 64 steps.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void MD5Context::Init() {
  countLow = countHigh = 0;
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
}

void MD5Context::Update(const void* data, uint32_t n) {
  // The qualified name is needed because a bare Update would find this member and not the shared
  // template.
  digest_detail::Update(*this, static_cast<const uint8_t*>(data), n);
}

void MD5Context::Compress(const uint8_t* p) {
  uint32_t x[16];
  // Words are assembled byte by byte, so p needs no alignment and may point straight into the
  // caller's data.
  for (int i = 0; i < 16; ++i) x[i] = LoadLE(p + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // The 64 steps written out: a loop with a switch per step runs at half
  // the speed, and whole-page bitmaps are hashed by the hundred megabytes.
#define ZZ_MD5_STEP(f, w, x, y, z, k, s) \
  w += f(x, y, z) + (k);                  \
  w = Rotl(w, s) + x;
// Takes the bits of y where x is set and those of z elsewhere.
#define ZZ_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define ZZ_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define ZZ_H(x, y, z) ((x) ^ (y) ^ (z))
#define ZZ_I(x, y, z) ((y) ^ ((x) | ~(z)))
  for (int i = 0; i < 16; i += 4) {
    // The four registers swap roles from line to line. After four steps each was updated once and
    // the names fit again, hence the stride of 4.
    ZZ_MD5_STEP(ZZ_F, a, b, c, d, x[i] + kT[i], 7)
    ZZ_MD5_STEP(ZZ_F, d, a, b, c, x[i + 1] + kT[i + 1], 12)
    ZZ_MD5_STEP(ZZ_F, c, d, a, b, x[i + 2] + kT[i + 2], 17)
    ZZ_MD5_STEP(ZZ_F, b, c, d, a, x[i + 3] + kT[i + 3], 22)
  }
  for (int i = 16; i < 32; i += 4) {
    // Step i reads word 5i + 1 modulo 16. The following lines fold their step offset into the
    // constant: step 17 gives 86, which is word 6.
    ZZ_MD5_STEP(ZZ_G, a, b, c, d, x[(5 * i + 1) & 15] + kT[i], 5)
    ZZ_MD5_STEP(ZZ_G, d, a, b, c, x[(5 * i + 6) & 15] + kT[i + 1], 9)
    ZZ_MD5_STEP(ZZ_G, c, d, a, b, x[(5 * i + 11) & 15] + kT[i + 2], 14)
    ZZ_MD5_STEP(ZZ_G, b, c, d, a, x[(5 * i + 16) & 15] + kT[i + 3], 20)
  }
  for (int i = 32; i < 48; i += 4) {
    ZZ_MD5_STEP(ZZ_H, a, b, c, d, x[(3 * i + 5) & 15] + kT[i], 4)
    ZZ_MD5_STEP(ZZ_H, d, a, b, c, x[(3 * i + 8) & 15] + kT[i + 1], 11)
    ZZ_MD5_STEP(ZZ_H, c, d, a, b, x[(3 * i + 11) & 15] + kT[i + 2], 16)
    ZZ_MD5_STEP(ZZ_H, b, c, d, a, x[(3 * i + 14) & 15] + kT[i + 3], 23)
  }
  for (int i = 48; i < 64; i += 4) {
    ZZ_MD5_STEP(ZZ_I, a, b, c, d, x[(7 * i) & 15] + kT[i], 6)
    ZZ_MD5_STEP(ZZ_I, d, a, b, c, x[(7 * i + 7) & 15] + kT[i + 1], 10)
    ZZ_MD5_STEP(ZZ_I, c, d, a, b, x[(7 * i + 14) & 15] + kT[i + 2], 15)
    ZZ_MD5_STEP(ZZ_I, b, c, d, a, x[(7 * i + 21) & 15] + kT[i + 3], 21)
  }
#undef ZZ_MD5_STEP
#undef ZZ_F
#undef ZZ_G
#undef ZZ_H
#undef ZZ_I
  // Adding to the old state, not replacing it, chains this block to the ones before.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5Context::Final(uint8_t digest[16]) {
  // Pad runs through Update and Compress, so the state may be read only afterwards. A 3-byte
  // message gets 53 padding bytes and 8 length bytes, 64 in all; false selects the little-endian
  // length.
  Pad(*this, false);
  for (int i = 0; i < 4; ++i) StoreLE(digest + 4 * i, state[i]);
}

void MD5Context::ToHex(char out[33]) {
  uint8_t digest[16];
  Final(digest);
  std::memcpy(block, digest, 16);
  ToHexText(block, 16, out);
}

}  // namespace ZADADU
