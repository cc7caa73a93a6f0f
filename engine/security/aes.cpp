/*
 * AES on big-endian 32-bit column words, with tables that merge byte substitution and column
 * mixing so that an inner round is four lookups and a key XOR per word. A key setter expands the
 * key into the caller's AESKeySchedule, and the decrypting ones also reverse and transform it, so
 * a schedule fits only the direction it was made for. CryptBlock runs one block through the
 * rounds, and the CBC functions chain blocks in place on top of it.
 */
#include "security/aes.h"

#include <array>
#include <cstring>
#include <string.h>

namespace ZADADU {

namespace {

// The S-boxes and round tables are computed at compile time from the field
// arithmetic, so no table is typed in by hand.
constexpr uint8_t XTime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Shift-and-add product in GF(2^8): each set bit of b XORs in the matching doubling of a, so b = 3
// gives a ^ XTime(a).
constexpr uint8_t GMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

struct Tables {
  std::array<uint8_t, 256> sbox{};
  std::array<uint8_t, 256> inv{};
  std::array<std::array<uint32_t, 256>, 4> te{};
  std::array<std::array<uint32_t, 256>, 4> td{};
};

constexpr uint32_t Ror8(uint32_t w) { return (w >> 8) | (w << 24); }

constexpr Tables MakeTables() {
  Tables t;
  // Inverses through powers of the generator 3: x^-1 = 3^(255 - log x).
  uint8_t power[256] = {}, log[256] = {};
  uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = p;
    log[p] = uint8_t(i);
    // p ^ XTime(p) is p times 3, so the powers start 1, 3, 5.
    p = uint8_t(p ^ XTime(p));
  }
  for (int x = 0; x < 256; ++x) {
    // Zero has no inverse and maps to 0. The % 255 matters for x = 1, whose log is 0: power[255]
    // is never filled, while power[0] is the right answer, 1.
    uint8_t b = x ? power[(255 - log[x]) % 255] : 0;
    uint8_t s = uint8_t(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
    t.sbox[x] = s;
    t.inv[s] = uint8_t(x);
  }
  for (int x = 0; x < 256; ++x) {
    uint8_t s = t.sbox[x];
    // Holds the substituted byte times 2, 1, 1 and 3 from the high byte down. For x = 0, s is 0x63
    // and the word is 0xc66363a5.
    uint32_t e = uint32_t(GMul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | GMul(s, 3);
    uint8_t v = t.inv[x];
    uint32_t d = uint32_t(GMul(v, 14)) << 24 | uint32_t(GMul(v, 9)) << 16 |
                 uint32_t(GMul(v, 13)) << 8 | GMul(v, 11);
    // Table k is table 0 rotated right by k bytes, which saves the rotation at run time.
    for (int k = 0; k < 4; ++k) {
      t.te[k][x] = e;
      t.td[k][x] = d;
      e = Ror8(e);
      d = Ror8(d);
    }
  }
  return t;
}

constexpr Tables kT = MakeTables();
const auto& S = kT.sbox;
const auto& Si = kT.inv;
const auto& Td0 = kT.td[0];
const auto& Td1 = kT.td[1];
const auto& Td2 = kT.td[2];
const auto& Td3 = kT.td[3];

static_assert(kT.sbox[0] == 0x63 && kT.sbox[0x53] == 0xed && kT.inv[0x63] == 0);

uint32_t Load(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void Store(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

uint32_t SubWord(uint32_t w) {
  return uint32_t(S[w >> 24]) << 24 | uint32_t(S[(w >> 16) & 255]) << 16 |
         uint32_t(S[(w >> 8) & 255]) << 8 | S[w & 255];
}

// nk is the key length in words. 4 gives 10 rounds and 44 words; 8 gives 14 rounds and 60 words,
// which fills the array exactly.
void ExpandKey(const uint8_t* key, int nk, AESKeySchedule& ks) {
  int rounds = nk + 6;
  int total = 4 * (rounds + 1);
  for (int i = 0; i < nk; ++i) ks.words[i] = Load(key + 4 * i);
  uint32_t rcon = 0x01000000;
  for (int i = nk; i < total; ++i) {
    uint32_t t = ks.words[i - 1];
    if (i % nk == 0) {
      t = SubWord((t << 8) | (t >> 24)) ^ rcon;
      // The round constant sits in the top byte and doubles in the field, so 0x80 is followed by
      // 0x1b.
      rcon = uint32_t(XTime(uint8_t(rcon >> 24))) << 24;
    } else if (nk > 6 && i % nk == 4) {
      // Reached only with 256-bit keys, at i = 12, 20 and so on, midway between two rotated words.
      t = SubWord(t);
    }
    ks.words[i] = ks.words[i - nk] ^ t;
  }
  // Clears what a longer key may have left in a reused schedule.
  for (int i = total; i < 60; ++i) ks.words[i] = 0;
  ks.rounds = uint32_t(16 * rounds);
}

// Equivalent inverse cipher: round keys in reverse order, the inner ones
// passed through InvMixColumns.
void InvertSchedule(AESKeySchedule& ks) {
  int rounds = int(ks.rounds / 16);
  for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) {
      uint32_t t = ks.words[i + k];
      ks.words[i + k] = ks.words[j + k];
      ks.words[j + k] = t;
    }
  }
  for (int i = 4; i < 4 * rounds; ++i) {
    uint32_t w = ks.words[i];
    // The Td tables undo the S-box before they multiply, so looking up through S first leaves a
    // plain InvMixColumns. The first and last round keys are skipped because no column mixing
    // follows them.
    ks.words[i] = Td0[S[w >> 24]] ^ Td1[S[(w >> 16) & 255]] ^ Td2[S[(w >> 8) & 255]] ^ Td3[S[w & 255]];
  }
}

int RoundsOf(const AESKeySchedule& ks) {
  switch (ks.rounds & 255) {
    case 160: return 10;
    case 192: return 12;
    case 224: return 14;
    default: return 0;
  }
}

}  // namespace

void AESSetEncryptKey128(const uint8_t key[16], AESKeySchedule& schedule) { ExpandKey(key, 4, schedule); }
void AESSetEncryptKey256(const uint8_t key[32], AESKeySchedule& schedule) { ExpandKey(key, 8, schedule); }

void AESSetDecryptKey128(const uint8_t key[16], AESKeySchedule& schedule) {
  ExpandKey(key, 4, schedule);
  InvertSchedule(schedule);
}

void AESSetDecryptKey256(const uint8_t key[32], AESKeySchedule& schedule) {
  ExpandKey(key, 8, schedule);
  InvertSchedule(schedule);
}

namespace {

// One block through the forward or the equivalent inverse cipher; they
// differ only in tables and in which column feeds each output word.
template <bool kDecrypt>
void CryptBlock(const uint8_t in[16], uint8_t out[16], const AESKeySchedule& ks) {
  const auto& T = kDecrypt ? kT.td : kT.te;
  const auto& box = kDecrypt ? Si : S;
  // ShiftRows as a choice of column: byte j of output word k comes from column k + j when
  // encrypting and k - j when decrypting, modulo 4. For k = 0 and j = 1 that is column 1 or column
  // 3.
  auto src = [](int k, int j) { return kDecrypt ? (k - j + 4) & 3 : (k + j) & 3; };
  const uint32_t* rk = ks.words;
  uint32_t s[4], t[4];
  for (int k = 0; k < 4; ++k) s[k] = Load(in + 4 * k) ^ rk[k];
  int rounds = RoundsOf(ks);
  if (rounds) {
    for (int r = 1; r < rounds; ++r) {
      rk += 4;
      // Every new word reads several old ones, so the results gather in t before s is replaced.
      for (int k = 0; k < 4; ++k)
        t[k] = T[0][s[k] >> 24] ^ T[1][(s[src(k, 1)] >> 16) & 255] ^
               T[2][(s[src(k, 2)] >> 8) & 255] ^ T[3][s[src(k, 3)] & 255] ^ rk[k];
      for (int k = 0; k < 4; ++k) s[k] = t[k];
    }
    rk += 4;
    // The last round has no column mixing and therefore uses the bare S-box.
    for (int k = 0; k < 4; ++k)
      t[k] = (uint32_t(box[s[k] >> 24]) << 24 | uint32_t(box[(s[src(k, 1)] >> 16) & 255]) << 16 |
              uint32_t(box[(s[src(k, 2)] >> 8) & 255]) << 8 | box[s[src(k, 3)] & 255]) ^ rk[k];
    for (int k = 0; k < 4; ++k) s[k] = t[k];
  }
  for (int k = 0; k < 4; ++k) Store(out + 4 * k, s[k]);
}

}  // namespace

void AESEncryptBlock(const uint8_t in[16], uint8_t out[16], const AESKeySchedule& ks) {
  CryptBlock<false>(in, out, ks);
}

void AESDecryptBlock(const uint8_t in[16], uint8_t out[16], const AESKeySchedule& ks) {
  CryptBlock<true>(in, out, ks);
}

void AESEncryptCBCBlocks(const AESKeySchedule& schedule, const uint8_t iv[16], uint8_t* data,
                         uint32_t n) {
  uint8_t chain[16];
  std::memcpy(chain, iv, 16);
  for (uint32_t p = 0; p + 16 <= n; p += 16) {
    for (int k = 0; k < 16; ++k) chain[k] ^= data[p + k];
    AESEncryptBlock(chain, chain, schedule);
    std::memcpy(data + p, chain, 16);
  }
}

// Each plaintext block lands 16 bytes before its ciphertext, over the block that was its chain
// value. With n = 48 the plaintext fills bytes 0 to 31 and the last ciphertext block stays at 32
// to 47. Below 32 bytes nothing changes.
void AESDecryptCBCShift(const AESKeySchedule& schedule, uint8_t* data, uint32_t n) {
  uint8_t chain[16];
  uint8_t plain[16];
  for (uint32_t p = 0; p + 32 <= n; p += 16) {
    std::memcpy(chain, data + p, 16);
    AESDecryptBlock(data + p + 16, plain, schedule);
    for (int k = 0; k < 16; ++k) data[p + k] = uint8_t(plain[k] ^ chain[k]);
  }
  explicit_bzero(plain, sizeof plain);
}

}  // namespace ZADADU
