// MD5, SHA-1 and SHA-256 against published vectors and against openssl.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "security/md5.h"
#include "security/security_handler.h"
#include "security/sha1.h"
#include "security/sha256.h"
#include "security/security_test_util.h"
#include "support/test_paths.h"

using namespace ZADADU;
using security_test::Hex;

namespace {

// Feeds `data` in pieces of the given sizes (cycled); 0 means all at once.
template <class Ctx>
void Feed(Ctx& c, const std::vector<uint8_t>& data, const std::vector<uint32_t>& pieces) {
  // An empty list is what selects the single Update call. A list holding nothing but zeros must
  // not be passed: pos would never move and the loop below would not end.
  if (pieces.empty()) {
    c.Update(data.data(), uint32_t(data.size()));
    return;
  }
  size_t pos = 0;
  for (size_t i = 0; pos < data.size(); ++i) {
    uint32_t n = pieces[i % pieces.size()];
    // Trims the last piece to what is left. With 128 bytes and pieces {63, 64, 65} the calls get
    // 63, 64 and 1 bytes. Empty data with a non-empty list makes no Update call at all.
    if (n > data.size() - pos) n = uint32_t(data.size() - pos);
    c.Update(data.data() + pos, n);
    pos += n;
  }
}

std::string Digest(const std::string& algo, const std::vector<uint8_t>& data,
                   const std::vector<uint32_t>& pieces = {}) {
  // Sized for the longest digest, SHA-256; MD5 fills 16 bytes of it and SHA-1 fills 20. A name
  // other than "md5" or "sha1" is computed as SHA-256.
  uint8_t out[32];
  if (algo == "md5") {
    MD5Context c;
    c.Init();
    Feed(c, data, pieces);
    c.Final(out);
    return Hex(out, 16);
  }
  if (algo == "sha1") {
    SHA1Context c;
    c.Init();
    Feed(c, data, pieces);
    c.Final(out);
    return Hex(out, 20);
  }
  SHA256Context c;
  c.Init();
  Feed(c, data, pieces);
  c.Final(out);
  return Hex(out, 32);
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string OpensslDigest(const std::string& algo, const std::vector<uint8_t>& data) {
  auto path = zizi_test::ScratchDir() / "digest.bin";
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before openssl reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              std::streamsize(data.size()));
  std::string cmd = "openssl dgst -" + algo + " -r '" + path.string() + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  char line[256] = {};
  if (!fgets(line, sizeof line, p)) line[0] = 0;
  pclose(p);
  std::string s(line);
  // With -r openssl prints the digest first, then a space and the file name, so the text is cut at
  // the first space. An empty result means the tool gave no output; callers must check for that
  // before comparing.
  return s.substr(0, s.find(' '));
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // i * 31 alone would repeat every 256 bytes. The (i >> 8) * 7 term shifts each run of 256: byte
  // 0 is 1, while byte 256 is 8.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + (i >> 8) * 7 + 1);
  return v;
}

}  // namespace

TEST(Digest, PublishedVectors) {
  struct Case {
    const char* algo;
    std::string input;
    const char* hex;
  };
  const std::string million_a(1000000, 'a');
  const Case cases[] = {
      {"md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"sha1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"sha1", million_a, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"sha256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha256", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"sha256", million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Digest(c.algo, Bytes(c.input)), c.hex) << c.algo << " of " << c.input.size();
}

TEST(Digest, MatchesOpensslAtBlockBoundaries) {
  for (const char* algo : {"md5", "sha1", "sha256"}) {
    // The padding needs at least 9 bytes, one marker byte and an 8-byte length. 55 + 9 = 64 still
    // fits one block, while 56 spills into a second; 119 and 120 do the same around 128.
    for (size_t n : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128}) {
      auto data = Pattern(n);
      std::string expected = OpensslDigest(algo, data);
      ASSERT_FALSE(expected.empty()) << "openssl did not run";
      EXPECT_EQ(Digest(algo, data), expected) << algo << " of " << n << " bytes";
      // Fed byte by byte and in odd pieces, the result is the same.
      EXPECT_EQ(Digest(algo, data, {1}), expected) << algo << " bytewise, " << n;
      EXPECT_EQ(Digest(algo, data, {63, 64, 65}), expected) << algo << " pieces, " << n;
    }
  }
}

TEST(Digest, OneMebibyteInOddPiecesMatchesOpenssl) {
  auto data = Pattern(1 << 20);
  for (const char* algo : {"md5", "sha1", "sha256"}) {
    std::string expected = OpensslDigest(algo, data);
    ASSERT_FALSE(expected.empty());
    // These sizes reach blocks at uneven positions. The first four pieces add up to 4166 bytes,
    // which is 65 blocks and 6 bytes over, so the 131071-byte piece starts with a partly filled
    // block.
    EXPECT_EQ(Digest(algo, data, {7, 4093, 1, 65, 131071}), expected) << algo;
    EXPECT_EQ(Digest(algo, data), expected) << algo;
  }
}

TEST(Digest, ToHexIsUpperCaseTerminatedAndFinishesTheRecord) {
  MD5Context m;
  m.Init();
  m.Update("abc", 3);
  char hex[34];
  // The fill makes the missing terminator visible: the comparison passes only if ToHex writes the
  // zero after the 32 digits itself.
  std::memset(hex, 'x', sizeof hex);
  m.ToHex(hex);
  EXPECT_STREQ(hex, "900150983CD24FB0D6963F7D28E17F72");
  char again[33];
  // ToHex finishes the context as it goes, so a second call works on changed state and gives other
  // digits. Use it once per Init.
  m.ToHex(again);  // the record was already finished
  EXPECT_STRNE(hex, again);

  SHA256Context s;
  s.Init();
  s.Update("abc", 3);
  char hex2[66];
  std::memset(hex2, 'x', sizeof hex2);
  s.ToHex(hex2);
  EXPECT_STREQ(hex2, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(Digest, ComputeMD5IsTheOneShotForm) {
  CSecurityHandler h;
  char out[33];
  // Works on a handler without InitEncryption. The buffer needs 33 bytes, 32 digits and the
  // terminator.
  h.ComputeMD5("abc", 3, out);
  EXPECT_STREQ(out, "900150983CD24FB0D6963F7D28E17F72");
  h.ComputeMD5("", 0, out);
  EXPECT_STREQ(out, "D41D8CD98F00B204E9800998ECF8427E");
}
