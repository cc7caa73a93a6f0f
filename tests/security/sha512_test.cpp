// SHA-512 and SHA-384 against the FIPS 180-4 examples and against openssl.
#include <gtest/gtest.h>

#include <string>

#include "security/sha512.h"
#include "security/security_test_util.h"
#include "support/pdf_check.h"

using namespace ZADADU;
using security_test::Hex;

namespace {

// The digest of data fed in pieces of `piece` bytes (0: at once).
std::string Digest(bool sha384, const std::string& data, size_t piece = 0) {
  SHA512Context c;
  // Both digests share the context type, Update and Final, so the choice of starting values here
  // must agree with the cut to 48 bytes below.
  if (sha384)
    c.Init384();
  else
    c.Init();
  // A piece longer than the data makes the loop run once. Empty data skips the loop, so Final
  // follows Init directly.
  if (piece == 0) piece = data.size() + 1;
  for (size_t at = 0; at < data.size(); at += piece)
    c.Update(data.data() + at, static_cast<uint32_t>(std::min(piece, data.size() - at)));
  // 64 bytes serve both digests. For SHA-384 only the first 48 are compared, as 96 hex digits.
  uint8_t out[64];
  c.Final(out);
  return Hex(out, sha384 ? 48 : 64);
}

}  // namespace

TEST(Sha512, PublishedExamples) {
  // 112 bytes: with one padding byte and the 16-byte length that makes 129, one more than a
  // 128-byte block holds, so Final has to process a second block.
  const std::string twoBlocks =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
      "nopqrstu";
  struct Case {
    bool sha384;
    std::string data, digest;
  };
  const Case cases[] = {
      {false, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
      {true, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {false, twoBlocks,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
       "c7d329eeb6dd26545e96e55b874be909"},
      {true, twoBlocks,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
      {false, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
       "63b931bd47417a81a538327af927da3e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Digest(c.sha384, c.data), c.digest) << c.data;
    // Pieces of 7 bytes make the context gather a block over several calls: the 112-byte text
    // takes 16.
    EXPECT_EQ(Digest(c.sha384, c.data, 7), c.digest) << c.data;
  }
}

TEST(Sha512, MatchesOpenssl) {
  if (!zizi_test::HaveTool("openssl")) GTEST_SKIP();
  std::string data;
  // The i / 7 term keeps the data from repeating every 256 bytes.
  for (int i = 0; i < 100000; ++i) data += static_cast<char>((i * 131 + i / 7) & 0xFF);
  for (bool sha384 : {false, true}) {
    const auto r = zizi_test::RunTool({"openssl", "dgst", sha384 ? "-sha384" : "-sha512", "-r"}, data);
    ASSERT_EQ(r.status, 0);
    // Pieces of 1000 bytes are 7 blocks and 104 bytes, so they straddle block ends. With -r the
    // digest comes first in the output, and substr drops the file name after it.
    EXPECT_EQ(Digest(sha384, data, 1000), r.output.substr(0, sha384 ? 96 : 128));
  }
}
