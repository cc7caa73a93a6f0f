// RC4 and AES against published vectors, and the handler's CBC operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "security/aes.h"
#include "security/random_source.h"
#include "security/rc4.h"
#include "security/security_handler.h"
#include "security/security_test_util.h"

using namespace ZADADU;
using security_test::Hex;

namespace {

// Takes two digits per byte, so "0102" gives {1, 2}. The condition i + 1 < h.size() drops an odd
// last digit and turns an empty string into an empty vector.
std::vector<uint8_t> FromHex(const std::string& h) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
  return v;
}

}  // namespace

TEST(RC4, KeystreamMatchesPublishedVectors) {
  struct Case {
    const char* key;
    uint32_t offset;
    const char* stream;
  };
  const Case cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
  };
  for (const Case& c : cases) {
    auto key = FromHex(c.key);
    // RC4 XORs its keystream into the data, so a zero buffer comes back as the keystream itself.
    // For offset 16 the buffer is 32 bytes long, and its first 16 bytes are produced only to be
    // stepped over.
    std::vector<uint8_t> data(c.offset + 16, 0);
    RC4Crypt(key.data(), uint32_t(key.size()), data.data(), uint32_t(data.size()));
    EXPECT_EQ(Hex(data.data() + c.offset, 16), c.stream) << c.key;
  }
}

TEST(RC4, TwiceRestoresTheData) {
  const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  std::string text = "Some text (with parentheses) and \\ backslashes";
  std::vector<uint8_t> data(text.begin(), text.end());
  RC4Crypt(key, 16, data.data(), uint32_t(data.size()));
  EXPECT_NE(std::string(data.begin(), data.end()), text);
  // Each call builds its state from the key again, so the second pass makes the same keystream and
  // the two XORs cancel. State carried over between calls would break this.
  RC4Crypt(key, 16, data.data(), uint32_t(data.size()));
  EXPECT_EQ(std::string(data.begin(), data.end()), text);
}

TEST(AES, BlocksMatchFips197) {
  struct Case {
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  auto plain = FromHex("00112233445566778899aabbccddeeff");
  for (const Case& c : cases) {
    auto key = FromHex(c.key);
    AESKeySchedule enc, dec;
    if (key.size() == 16) {
      AESSetEncryptKey128(key.data(), enc);
      AESSetDecryptKey128(key.data(), dec);
      // Only the low byte is compared. 160 is 10 * 16 for the ten rounds of AES-128, and the 224
      // expected below is 14 * 16 for the fourteen rounds of AES-256.
      EXPECT_EQ(enc.rounds & 255, 160u);
    } else {
      AESSetEncryptKey256(key.data(), enc);
      AESSetDecryptKey256(key.data(), dec);
      EXPECT_EQ(enc.rounds & 255, 224u);
    }
    uint8_t out[16];
    AESEncryptBlock(plain.data(), out, enc);
    EXPECT_EQ(Hex(out, 16), c.cipher);
    AESDecryptBlock(out, out, dec);  // in place
    EXPECT_EQ(Hex(out, 16), "00112233445566778899aabbccddeeff");
  }
}

TEST(AES, CbcMatchesSp80038a) {
  const char* iv = "000102030405060708090a0b0c0d0e0f";
  const char* plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  struct Case {
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const Case& c : cases) {
    auto key = FromHex(c.key);
    auto ivb = FromHex(iv);
    auto data = FromHex(plain);
    AESKeySchedule enc, dec;
    if (key.size() == 16) {
      AESSetEncryptKey128(key.data(), enc);
      AESSetDecryptKey128(key.data(), dec);
    } else {
      AESSetEncryptKey256(key.data(), enc);
      AESSetDecryptKey256(key.data(), dec);
    }
    // Encrypts all 64 bytes in place. The IV is only read, and the copy made below relies on that:
    // ivb must still hold the original 16 bytes.
    AESEncryptCBCBlocks(enc, ivb.data(), data.data(), uint32_t(data.size()));
    EXPECT_EQ(Hex(data.data(), data.size()), c.cipher);
    // The decryption takes the IV in front and shifts the plaintext to the start.
    std::vector<uint8_t> withIv = ivb;
    withIv.insert(withIv.end(), data.begin(), data.end());
    // The 80 bytes are 16 of IV and 64 of ciphertext. The plaintext moves down by one block, so
    // only the first 64 bytes are compared afterwards.
    AESDecryptCBCShift(dec, withIv.data(), uint32_t(withIv.size()));
    EXPECT_EQ(Hex(withIv.data(), 64), plain);
  }
}

TEST(AES, UnknownRoundsWordAppliesOnlyTheFirstRoundKey) {
  AESKeySchedule ks;
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  AESSetEncryptKey128(key, ks);
  // Replaces the value that the key set-up stored with one it does not produce for either key
  // size. The first round key of AES-128 is the key itself, so a zero block must come out as the
  // key.
  ks.rounds = 7;
  uint8_t in[16] = {}, out[16];
  AESEncryptBlock(in, out, ks);
  EXPECT_EQ(0, std::memcmp(out, key, 16));  // zero block XOR the first round key
}

TEST(HandlerCbc, DecryptRemovesPaddingByTheLastByte) {
  CSecurityHandler h;
  const uint8_t key[16] = {42};
  struct Case {
    uint8_t last;
    uint32_t expected;
  };
  // The last plaintext byte is the number of bytes to drop from the 16-byte block: 1 leaves 15 and
  // 16 leaves nothing. A 0 drops nothing, and a count above the block size, such as 17 or 200,
  // gives an empty result.
  for (Case c : {Case{16, 0}, Case{1, 15}, Case{0, 16}, Case{17, 0}, Case{200, 0}}) {
    uint8_t data[33] = {};
    for (int i = 0; i < 16; ++i) data[i] = uint8_t(i * 3);  // IV
    for (int i = 16; i < 32; ++i) data[i] = uint8_t('a' + i);
    data[31] = c.last;
    // aesKey holds one schedule at a time, so the encryption key is set first and then replaced by
    // the decryption key before AESDecryptCBC runs.
    AESSetEncryptKey128(key, h.aesKey);
    AESEncryptCBCBlocks(h.aesKey, data, data + 16, 16);
    AESSetDecryptKey128(key, h.aesKey);
    EXPECT_EQ(h.AESDecryptCBC(data, 32), c.expected) << int(c.last);
    if (c.expected) {
      EXPECT_EQ(data[0], uint8_t('a' + 16));
      EXPECT_EQ(data[c.expected], 0);
    }
  }
  // Sixteen bytes are an IV with no ciphertext block behind it, so there is nothing to decrypt and
  // the length is 0.
  uint8_t tooShort[16] = {};
  EXPECT_EQ(h.AESDecryptCBC(tooShort, 16), 0u);
}

TEST(HandlerCbc, IvChangesAfterEveryEncryption) {
  CSecurityHandler h;
  const uint8_t key[16] = {7};
  AESSetEncryptKey128(key, h.aesKey);
  // AESEncryptCBC takes its key from aesKey and its IV from iv, so both have to be filled before
  // the first call.
  ASSERT_TRUE(RandomBytes(h.iv, 16));
  uint8_t a[32], b[32];
  std::memset(a, 'x', 32);
  std::memset(b, 'x', 32);
  uint8_t ivBefore[16];
  std::memcpy(ivBefore, h.iv, 16);
  h.AESEncryptCBC(a, 32);
  EXPECT_NE(0, std::memcmp(ivBefore, h.iv, 16));
  h.AESEncryptCBC(b, 32);
  EXPECT_NE(0, std::memcmp(a, b, 32));
}

TEST(HandlerCbc, DecryptBlocksUsesAZeroIvWithoutPadding) {
  CSecurityHandler h;
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(i + 100);
  uint8_t secret[32];
  for (int i = 0; i < 32; ++i) secret[i] = uint8_t(255 - i);
  const uint8_t zero[16] = {};
  // The ciphertext starts at offset 16, and the length passed to AESDecryptBlocks is 32, without
  // that leading block. The plaintext ends up at the start of the buffer and keeps all 32 bytes,
  // since no padding count is read.
  uint8_t data[48] = {};
  std::memcpy(data + 16, secret, 32);
  AESKeySchedule enc;
  AESSetEncryptKey256(key, enc);
  AESEncryptCBCBlocks(enc, zero, data + 16, 32);
  AESSetDecryptKey256(key, h.aesKey);
  h.AESDecryptBlocks(data, 32);
  EXPECT_EQ(0, std::memcmp(data, secret, 32));
}
