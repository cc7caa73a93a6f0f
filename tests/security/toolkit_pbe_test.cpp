// The toolkit's digests, HMAC, key derivations, password-based decryption
// and random pool against openssl and Python.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "security/toolkit.h"
#include "security/toolkit_fixtures.h"

using namespace ZADADU;
using namespace toolkit_test;

namespace {

// Runs small inputs through the toolkit's primitives and compares the results, often as lower-case
// hex, with literals or with what openssl and Python print. The password tests centre on one
// PFXPassword: its fields are filled by hand or by ReadPBEParams, and the derivations and
// PBEDecrypt then take password, salt and count from it. Decrypt runs that path on DER made by
// openssl, through Encrypted, or byte by byte in HandMade. A failing call leaves its code in the
// toolkit's error state, so Code() has to be read before another toolkit call.
uint32_t Code() { return ToolkitErrorCode(ToolkitGetError()); }

std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(tolower(c));
  return s;
}

// The last whitespace-separated word of openssl's output.
std::string LastWord(const std::string& text) {
  // The value openssl prints has no spaces in it, so it is one word whatever label comes first.
  // Empty output gives an empty string, which then fails the comparison.
  std::istringstream in(text);
  std::string word, last;
  while (in >> word) last = word;
  return Lower(last);
}

Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

struct BlockFree {
  void operator()(PFXPassword* b) const { FreePFXPassword(b); }
};
using Block = std::unique_ptr<PFXPassword, BlockFree>;

TEST(ToolkitDigest, VectorsAndLengthRules) {
  uint8_t out[20];
  ToolkitSHA1(3, reinterpret_cast<const uint8_t*>("abc"), out);
  EXPECT_EQ(Hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The fill shows whether anything was written: SHA-1 of zero bytes must leave the output alone,
  // while MD5 of zero bytes, just below, gives the standard digest of empty input.
  std::memset(out, 0x5A, sizeof out);
  ToolkitSHA1(0, reinterpret_cast<const uint8_t*>("abc"), out);
  EXPECT_EQ(out[0], 0x5A);
  ToolkitMD5(0, nullptr, out);
  EXPECT_EQ(Hex(out, 16), "d41d8cd98f00b204e9800998ecf8427e");
  ToolkitMD5Context c;
  ToolkitMD5Init(&c);
  ToolkitMD5Update(&c, reinterpret_cast<const uint8_t*>("abc"), 3);
  ToolkitMD5Final(&c, out);
  EXPECT_EQ(Hex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
  // Final has to wipe the context. Looking at the raw object instead of its fields catches a byte
  // left in any of them.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_TRUE(std::all_of(raw, raw + sizeof c, [](uint8_t b) { return b == 0; }));
}

TEST(ToolkitHMAC, RFC2202AndOpensslMac) {
  uint8_t out[32];
  auto text = [](const char* s) { return Bytes(s, s + strlen(s)); };
  Bytes key4;
  for (uint8_t i = 1; i <= 25; ++i) key4.push_back(i);
  struct Vector {
    Bytes key, message;
    const char* mac;
  } rfc2202[] = {
      {Bytes(20, 0x0B), text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {text("Jefe"), text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xAA), Bytes(50, 0xDD), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {key4, Bytes(50, 0xCD), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0C), text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xAA), text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Bytes(80, 0xAA), text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Vector& v : rfc2202) {
    HMACSHA1(int32_t(v.message.size()), v.message.data(), int32_t(v.key.size()), v.key.data(), out);
    EXPECT_EQ(Hex(out, 20), v.mac);
  }

  std::mt19937 rng(7);
  // Both digests work on 64-byte blocks: 64 is the longest key used as it is, 65 the first to be
  // hashed down, and 131 is more than two blocks. The messages have 13, 70, 202, 205 and 403
  // bytes.
  for (size_t keyLength : {1, 20, 64, 65, 131}) {
    Bytes key = RandomBytes(rng, keyLength), message = RandomBytes(rng, 10 + keyLength * 3);
    auto file = Scratch("hmac-message");
    // The stream is a temporary, closed at the end of this statement, so the whole message is on
    // disk before openssl opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<char*>(message.data()), message.size());
    for (const char* digest : {"SHA1", "SHA256"}) {
      std::string expected = LastWord(OpenSSL({"mac", "-digest", digest, "-macopt",
                                               "hexkey:" + Hex(key.data(), key.size()), "-in",
                                               file.string(), "HMAC"}));
      bool sha1 = std::string(digest) == "SHA1";
      if (sha1)
        HMACSHA1(int32_t(message.size()), message.data(), int32_t(key.size()), key.data(), out);
      else
        HMACSHA256(int32_t(message.size()), message.data(), int32_t(key.size()), key.data(), out);
      EXPECT_EQ(Hex(out, sha1 ? 20 : 32), expected) << digest << " key " << keyLength;
    }
  }
}

TEST(ToolkitKDF, PKCS12DerivationEqualsOpenssl) {
  Bytes salt = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const char* password : {"secret", "J\xFCrgen\x80", static_cast<const char*>(nullptr)}) {
    Block block(MakePFXPassword(password));
    ASSERT_TRUE(block);
    block->salt = static_cast<uint8_t*>(malloc(salt.size()));
    std::memcpy(block->salt, salt.data(), salt.size());
    block->saltLength = int32_t(salt.size());
    block->iterations = 3;
    for (int32_t digest : {int32_t(kOidSHA1), int32_t(kOidSHA256)})
      for (int32_t purpose : {1, 2, 3}) {
        // openssl gets the toolkit's own BMPString as hexpass, so this compares the derivation
        // alone and would not notice a wrong password conversion; the euro check at the end covers
        // that.
        std::string expected = LastWord(OpenSSL(
            {"kdf", "-keylen", "40", "-kdfopt", digest == kOidSHA1 ? "digest:SHA1" : "digest:SHA256", "-kdfopt",
             "hexpass:" + Hex(block->password, size_t(block->passwordLength)), "-kdfopt",
             "hexsalt:0102030405060708", "-kdfopt", "iter:3", "-kdfopt", "id:" + std::to_string(purpose),
             "PKCS12KDF"}));
        expected.erase(std::remove(expected.begin(), expected.end(), ':'), expected.end());
        ASSERT_EQ(expected.size(), 80u);
        // A shorter key is the start of a longer one: every length from
        // one block to two against openssl's 40 bytes.
        for (int32_t length = 5; length <= 40; ++length) {
          // SHA-1 yields 20 bytes a round and SHA-256 32, so lengths 21 and 33 are the first that
          // need a second round.
          block->digest = digest;
          block->keyLength = length;
          uint8_t* key = PKCS12DeriveKey(block.get(), purpose);
          ASSERT_TRUE(key);
          EXPECT_EQ(Hex(key, size_t(length)), expected.substr(0, size_t(2 * length)))
              << (password ? password : "(null)") << " " << digest << " " << purpose << " " << length;
          free(key);
        }
      }
  }
  // The BMPString goes through Windows-1252: 0x80 is the euro sign.
  Block euro(MakePFXPassword("\x80"));
  // Each character takes two bytes, high byte first, and the two-byte zero terminator counts in
  // passwordLength: one character gives 4 bytes.
  EXPECT_EQ(Hex(euro->password, size_t(euro->passwordLength)), "20ac0000");
  euro->iterations = kMaxIterations + 1;
  euro->digest = kOidSHA1;
  euro->keyLength = 20;
  EXPECT_EQ(PKCS12DeriveKey(euro.get(), 1), nullptr);
  EXPECT_EQ(Code(), kErrRange);
}

TEST(ToolkitKDF, PBKDF1EqualsPython) {
  const char* script = R"(
import hashlib
for name in ('md5', 'sha1'):
    t = hashlib.new(name, b'password' + bytes(range(8))).digest()
    for _ in range(999): t = hashlib.new(name, t).digest()
    print(t[:16].hex())
)";
  std::istringstream expected(Python(script));
  // The digests go in the order in which the script prints, since each round reads the next line.
  // The script hashes b'password', so PBKDF1 has to start from the 8-bit password, not from the
  // BMPString that the PKCS#12 derivation uses.
  for (int32_t digest : {int32_t(kOidMD5), int32_t(kOidSHA1)}) {
    Block block(MakePFXPassword("password"));
    block->salt = static_cast<uint8_t*>(malloc(8));
    for (int i = 0; i < 8; ++i) block->salt[i] = uint8_t(i);
    block->saltLength = 8;
    block->iterations = 1000;
    block->digest = digest;
    uint8_t work[20];
    ASSERT_EQ(PBKDF1(block.get(), work), 0);
    std::string line;
    std::getline(expected, line);
    // The first 8 bytes of the result stay in work and the next 8 go to block->iv; joined they are
    // the 16 bytes printed.
    EXPECT_EQ(Hex(work, 8) + Hex(block->iv, 8), line);
  }
}

// An EncryptedPrivateKeyInfo's algorithm and data, decrypted.
int32_t Decrypt(const Bytes& der, const char* password, Bytes* out) {
  // DERNext steps into an element to its first child and DERSkip steps over one to its sibling, so
  // algorithm is the inner SEQUENCE and data the OCTET STRING after it.
  const uint8_t* end = der.data() + der.size();
  const uint8_t* algorithm = DERNext(der.data(), end, nullptr);
  Block block(MakePFXPassword(password));
  if (!algorithm || ReadPBEParams(algorithm, end, block.get()) < 0) return -1;
  const uint8_t* data = DERSkip(algorithm, end, nullptr);
  uint8_t* cipher = nullptr;
  int32_t length = 0;
  if (!data || DERReadOctetString(data, end, nullptr, &cipher, &length, 0) < 0) return -1;
  block->data = cipher;
  block->dataLength = length;
  // The 0xEE fill makes bytes that PBEDecrypt never wrote show up as non-zero. The final size is
  // the cipher's length, not the plaintext's, so callers compare a prefix and can expect zeroed
  // padding after it.
  out->assign(size_t(length) + 8, 0xEE);
  int32_t rc = PBEDecrypt(block.get(), out->data());
  free(cipher);
  out->resize(size_t(length));
  return rc;
}

const Bytes& PlainKey() {
  static Bytes der = [] {
    auto pem = Scratch("pbe-plain.pem");
    OpenSSL({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", pem.string()});
    auto plain = Scratch("pbe-plain.der");
    OpenSSL({"pkcs8", "-topk8", "-nocrypt", "-in", pem.string(), "-outform", "DER", "-out", plain.string()});
    return ReadBytes(plain);
  }();
  return der;
}

Bytes Encrypted(const std::vector<std::string>& scheme, const std::string& passwordUTF8) {
  auto plain = Scratch("pbe-plain.der");
  // Called for its side effect: the first call in a process writes the file that openssl reads
  // below.
  PlainKey();
  auto out = Scratch("pbe-encrypted.der");
  // Naming one provider stops openssl from loading the default one by itself, so both are named;
  // RC2 and single DES need the legacy one.
  std::vector<std::string> args = {"pkcs8", "-topk8", "-provider", "legacy", "-provider", "default",
                                   "-inform", "DER", "-in", plain.string(), "-outform", "DER",
                                   "-passout", "pass:" + passwordUTF8, "-out", out.string()};
  args.insert(args.end(), scheme.begin(), scheme.end());
  OpenSSL(args);
  return ReadBytes(out);
}

TEST(ToolkitPBE, DecryptsWhatOpensslEncrypted) {
  // The first four schemes use the PKCS#12 derivation, the next four PBKDF1, and the last three
  // PBES2 with PBKDF2, one of them with openssl's default PRF.
  const std::vector<std::vector<std::string>> schemes = {
      {"-v1", "PBE-SHA1-3DES"},   {"-v1", "PBE-SHA1-2DES"},  {"-v1", "PBE-SHA1-RC2-128"},
      {"-v1", "PBE-SHA1-RC2-40"}, {"-v1", "PBE-SHA1-DES"},   {"-v1", "PBE-SHA1-RC2-64"},
      {"-v1", "PBE-MD5-DES"},     {"-v1", "PBE-MD5-RC2-64"},
      {"-v2", "aes-256-cbc", "-v2prf", "hmacWithSHA256"},    {"-v2", "aes-128-cbc"},
      {"-v2", "des3", "-v2prf", "hmacWithSHA1"}};
  for (const auto& scheme : schemes) {
    SCOPED_TRACE(scheme[1]);
    Bytes der = Encrypted(scheme, "pass word");
    Bytes out;
    ASSERT_EQ(Decrypt(der, "pass word", &out), 0) << Code();
    ASSERT_GE(out.size(), PlainKey().size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + PlainKey().size()), PlainKey());
    EXPECT_TRUE(std::all_of(out.begin() + PlainKey().size(), out.end(), [](uint8_t b) { return b == 0; }));
    // A wrong password fails the padding check, or (when the last byte
    // happens to pass it, as a 0 does) gives other bytes.
    Bytes wrong;
    if (Decrypt(der, "pass Word", &wrong) < 0)
      EXPECT_EQ(Code(), kErrPadding);
    else
      EXPECT_NE(wrong, out);
  }
}

TEST(ToolkitPBE, UTF8PasswordsDecryptFromTheirWindows1252Bytes) {
  for (const std::vector<std::string>& scheme :
       {std::vector<std::string>{"-v2", "aes-256-cbc"}, {"-v1", "PBE-SHA1-3DES"}, {"-v1", "PBE-MD5-DES"}}) {
    SCOPED_TRACE(scheme[1]);
    // 0xFC becomes C3 BC and 0x80 becomes E2 82 AC, so openssl and the toolkit get the same
    // password in two encodings. The PKCS#12 scheme hashes it as a BMPString, the other two as
    // UTF-8.
    Bytes der = Encrypted(scheme, "J\xC3\xBCrgen\xE2\x82\xAC");
    Bytes out;
    ASSERT_EQ(Decrypt(der, "J\xFCrgen\x80", &out), 0) << Code();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + PlainKey().size()), PlainKey());
  }
  // A file whose tool hashed the 8-bit bytes decrypts too.
  Bytes latin = Encrypted({"-v2", "aes-128-cbc"}, "J\xFCrgen");
  Bytes out;
  // Here openssl hashed FC itself and not C3 BC, so PBEDecrypt has to succeed with either form of
  // an 8-bit password.
  EXPECT_EQ(Decrypt(latin, "J\xFCrgen", &out), 0) << Code();
}

// SEQUENCE { SEQUENCE { OID, SEQUENCE { salt, count } }, OCTET STRING }.
Bytes HandMade(int32_t code, uint32_t iterations, size_t dataLength) {
  uint8_t oid[32];
  int32_t oidSize = 0;
  EXPECT_EQ(CodeToOID(code, oid, &oidSize), 0);
  Bytes count = {0x02, 0x04, uint8_t(iterations >> 24), uint8_t(iterations >> 16), uint8_t(iterations >> 8),
                 uint8_t(iterations)};
  Bytes params = {0x30, uint8_t(10 + count.size()), 0x04, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
  params.insert(params.end(), count.begin(), count.end());
  // Lengths are single bytes, the DER short form, which holds up to 127; with at most 16 data
  // bytes the whole stays well below that. oid already has its own tag and length.
  Bytes algorithm = {0x30, uint8_t(oidSize + params.size())};
  algorithm.insert(algorithm.end(), oid, oid + oidSize);
  algorithm.insert(algorithm.end(), params.begin(), params.end());
  Bytes data = {0x04, uint8_t(dataLength)};
  data.resize(2 + dataLength, 0x33);
  Bytes all = {0x30, uint8_t(algorithm.size() + data.size())};
  all.insert(all.end(), algorithm.begin(), algorithm.end());
  all.insert(all.end(), data.begin(), data.end());
  return all;
}

TEST(ToolkitPBE, RefusedSchemesAndParameters) {
  struct Case {
    int32_t code;
    uint32_t iterations;
    size_t dataLength;
    uint32_t error;
  } cases[] = {
      {kOidPBEWithMD2AndDES, 1, 16, kErrUnavailable},
      {kOidPBEWithMD2AndRC2, 1, 16, kErrUnavailable},
      {kOidPBEWithSHAAnd128RC4, 1, 16, kErrAlgorithm},
      {kOidPBEWithSHAAnd40RC4, 1, 16, kErrAlgorithm},
      {kOidSHA1, 1, 16, kErrAlgorithm},
      {kOidPBEWithSHAAnd3DES, 0x7FFFFFFF, 16, kErrRange},
      {kOidPBEWithSHA1AndDES, 0x7FFFFFFF, 16, kErrRange},
      {kOidPBEWithSHAAnd3DES, 0, 16, kErrRange},
      {kOidPBEWithSHAAnd3DES, 1, 12, kErrPadding},
      {kOidPBEWithSHAAnd3DES, 1, 0, kErrPadding},
  };
  // 0x7FFFFFFF is tried on both the PKCS#12 and the PBKDF1 derivation. 12 bytes are no whole
  // number of 8-byte blocks, and 0 bytes have no last block to hold padding. Decrypt gives -1 for
  // parse failures too, so the code tells which refusal it was.
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(Decrypt(HandMade(c.code, c.iterations, c.dataLength), "pw", &out), -1) << c.code;
    EXPECT_EQ(Code(), c.error) << c.code;
  }
  // PBKDF2 with its count raised from 65536 to 2^23-1 in place.
  Bytes pbes2 = Encrypted({"-v2", "aes-256-cbc", "-iter", "65536"}, "pw");
  Bytes count = {0x02, 0x03, 0x01, 0x00, 0x00};
  auto at = std::search(pbes2.begin(), pbes2.end(), count.begin(), count.end());
  ASSERT_NE(at, pbes2.end());
  Bytes out;
  ASSERT_EQ(Decrypt(pbes2, "pw", &out), 0) << Code();
  // Three bytes replace three, so no enclosing length changes. 0x7F keeps the sign bit clear:
  // 0x7FFFFF is 8388607, the largest positive three-byte INTEGER.
  at[2] = 0x7F;
  at[3] = at[4] = 0xFF;
  EXPECT_EQ(Decrypt(pbes2, "pw", &out), -1);
  EXPECT_EQ(Code(), kErrRange);
}

TEST(ToolkitPBE, PaddingCheck) {
  // A last byte of 0 claims no padding and passes. A last byte of 3 needs three bytes of 3, which
  // are then zeroed in place; 9 is more than a block can hold.
  uint8_t zero[8] = {1, 2, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ(CheckPKCS5Padding(8, zero), 0);
  uint8_t three[8] = {1, 2, 3, 4, 5, 3, 3, 3};
  EXPECT_EQ(CheckPKCS5Padding(8, three), 0);
  EXPECT_EQ(Bytes(three, three + 8), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
  uint8_t tooLong[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(CheckPKCS5Padding(8, tooLong), -1);
  EXPECT_EQ(Code(), kErrPadding);
  uint8_t wrong[8] = {1, 2, 3, 4, 5, 3, 2, 3};
  EXPECT_EQ(CheckPKCS5Padding(8, wrong), -1);
}

TEST(ToolkitCipher, TwoKeyTripleDESIsK1K2K1) {
  Bytes key16 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Bytes key24 = key16;
  key24.insert(key24.end(), key16.begin(), key16.begin() + 8);
  uint8_t iv[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  Bytes in(32);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7);
  Bytes a(32), b(32);
  TripleDESKey* two = MakeTripleDESKey(16, key16.data());
  TripleDESKey* three = MakeTripleDESKey(24, key24.data());
  ASSERT_TRUE(two && three);
  TripleDESSetIV(two, iv);
  TripleDESSetIV(three, iv);
  // One key decrypts 32 bytes at once and the other does it in halves, so equal outputs prove both
  // the key layout and the chaining. The IV is set just once for each.
  ASSERT_EQ(TripleDESDecryptCBC(two, 32, in.data(), a.data()), 0);
  ASSERT_EQ(TripleDESDecryptCBC(three, 16, in.data(), b.data()), 0);
  // The chaining block carries over between calls.
  ASSERT_EQ(TripleDESDecryptCBC(three, 16, in.data() + 16, b.data() + 16), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(TripleDESDecryptCBC(three, 12, in.data(), b.data()), -1);
  FreeTripleDESKey(two);
  FreeTripleDESKey(three);
  EXPECT_EQ(MakeTripleDESKey(7, key16.data()), nullptr);
  EXPECT_EQ(Code(), kErrRange);
}

// ctest runs every test in a process of its own, so the pool is new here.
TEST(ToolkitRandom, PoolSeedsOnFirstDraw) {
  if (RandomPoolExists()) GTEST_SKIP() << "an earlier test of this process made the pool";
  uint8_t a[40], b[40];
  EXPECT_EQ(RandomPoolRead(a, 8), -1);
  EXPECT_EQ(Code(), kErrNoPool);
  // The first value after srand(77) is kept and the seed set again. If making, seeding or reading
  // the pool drew from rand(), the later call would no longer return first.
  srand(77);
  int first = rand();
  srand(77);
  ASSERT_EQ(RandomPoolInit(2048, 256), 0);
  // A pool that exists but has no seed is a state of its own. RandomPoolRead refuses it, while
  // ToolkitRandomBytes seeds it and then draws.
  EXPECT_EQ(RandomPoolRead(a, 8), -1);
  EXPECT_EQ(Code(), kErrNotSeeded);
  EXPECT_EQ(RandomPoolEntropyBits(), -1);
  ASSERT_EQ(ToolkitRandomBytes(a, 40), 0);
  ASSERT_EQ(ToolkitRandomBytes(b, 40), 0);
  EXPECT_NE(Bytes(a, a + 40), Bytes(b, b + 40));
  EXPECT_EQ(rand(), first);
  EXPECT_GE(RandomPoolEntropyBits(), 0);
  BigInt* r = BigIntCreate();
  ASSERT_EQ(BigIntRandom(20, r), 0);
  EXPECT_LE(BigIntBitLength(r), 160);
  BigIntFree(r);
}

}  // namespace
