// The handler's writers on an unencrypted document: literal strings, UTF-16
// strings, stream tails; plus the file identifier and Reset.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/alloc.h"
#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "security/random_source.h"
#include "security/security_handler.h"

using namespace ZADADU;

namespace {

std::string Text(CStream& s) {
  return std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize());
}

// Decodes one literal string token through the foundation's scanner.
std::string ReadBack(const std::string& token) {
  // isHex starts at 1 so that the check for 0 proves the scanner has set it.
  uint32_t length = 0, consumed = 0;
  int32_t isHex = 1;
  auto* p = reinterpret_cast<const uint8_t*>(token.data());
  uint8_t* block = ParseStringToken(p, p + token.size(), &length, &isHex, &consumed);
  std::string out(reinterpret_cast<const char*>(block), length);
  free(block);
  EXPECT_EQ(isHex, 0);
  EXPECT_EQ(consumed, token.size());
  return out;
}

std::vector<uint8_t> Inflate(const uint8_t* p, size_t n) {
  // uncompress needs the whole output space up front; size is the capacity going in and the real
  // length coming out. Content above 1 MiB would fail here with a buffer error.
  std::vector<uint8_t> out(1 << 20);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, p, uLong(n)), Z_OK);
  out.resize(size);
  return out;
}

}  // namespace

TEST(Writers, LiteralStringsEscapeAndReadBack) {
  // The cases aim at ways to lose bytes: an unbalanced parenthesis can end the token, a lone
  // backslash swallows or changes the next character, and a raw CR would be read back as LF. The
  // explicit length 10 carries that text past its null.
  const std::string cases[] = {
      std::string(),
      "plain text",
      "(nested (parentheses)) and unbalanced ) (",
      "back\\slash\\\\ and \\n not an escape",
      "CR\r LF\n CRLF\r\n tab\t bs\b ff\f",
      std::string("NUL\0inside", 10),
      "high \x80\x9f\xa0\xff bytes",
  };
  for (const std::string& s : cases) {
    CSecurityHandler h;
    CStream out(128);
    ASSERT_GE(h.WriteLiteral(out, reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size())), 0);
    std::string written = Text(out);
    // Nothing that would end or break the token is left raw.
    for (size_t i = 1; i + 1 < written.size(); ++i) {
      if (written[i] == '\\') {
        ++i;
        continue;
      }
      // strchr also finds the terminating null of its list, so a null byte in the text would count
      // as a hit; the second condition lets it through, as null needs no escape.
      EXPECT_TRUE(std::strchr("()\r\n\t\b\f", written[i]) == nullptr || written[i] == 0) << written;
    }
    if (s.empty()) {
      EXPECT_EQ(written, "()");
    } else {
      EXPECT_EQ(ReadBack(written), s);
    }
    // Unencrypted, the encrypting writer writes the same bytes.
    CStream out2(128);
    ASSERT_GE(h.WriteEncryptedString(out2, reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()), 7), 0);
    EXPECT_EQ(Text(out2), written);
  }
}

TEST(Writers, EscapesAreExactlyTheListedOnes) {
  CSecurityHandler h;
  CStream out(128);
  // Eight bytes gain a backslash and four stay raw: 1 + 8 * 2 + 4 + 1 = 22, the length the
  // expected string must be given because of its null byte.
  const uint8_t bytes[] = {'\b', '\t', '\n', '\f', '\r', '(', ')', '\\', 0, 0x0b, 0x7f, 0x80};
  h.WriteLiteral(out, bytes, sizeof bytes);
  EXPECT_EQ(Text(out), std::string("(\\b\\t\\n\\f\\r\\(\\)\\\\\0\x0b\x7f\x80)", 22));
}

TEST(Writers, Utf16StringsCarryTheByteOrderMark) {
  CSecurityHandler h;
  // The units hide delimiters in their bytes: 0x0D0A is CR LF and 0x5C29 is a backslash and a
  // closing parenthesis. Escaping therefore has to work on the big-endian bytes. Read back, the
  // mark and the units make 2 + 5 * 2 = 12 bytes.
  const char16_t units[] = {u'A', u'(', 0x20AC, 0x0D0A, 0x5C29};
  CStream out(128);
  ASSERT_GE(h.WriteEncryptedStringW(out, units, 5, 3), 0);
  std::string written = Text(out);
  std::string expected("\xFE\xFF\0A\0(\x20\xAC\x0D\x0A\x5C)", 12);
  EXPECT_EQ(ReadBack(written), expected);
  EXPECT_EQ(written.substr(0, 3), "(\xFE\xFF");

  // No units means no byte order mark either, and a null pointer is accepted with a count of 0.
  CStream empty(128);
  h.WriteLiteralUTF16(empty, units, 0);
  EXPECT_EQ(Text(empty), "()");
  CStream empty2(128);
  h.WriteEncryptedStringW(empty2, nullptr, 0, 3);
  EXPECT_EQ(Text(empty2), "()");
}

TEST(Writers, KeyAndString) {
  CSecurityHandler h;
  CStream out(128);
  const uint8_t v[] = {'a', ')'};
  ASSERT_GE(h.WriteKeyAndString(out, "/Title", 6, v, 2, 4), 0);
  EXPECT_EQ(Text(out), "/Title(a\\))");
}

TEST(Writers, CompressedStreamTailInflatesBackWithItsLength) {
  std::vector<uint8_t> content;
  for (int i = 0; i < 5000; ++i) content.push_back(uint8_t("BT /F1 12 Tf (x) Tj ET\n"[i % 23]));
  for (int mode : {1, 2, 3}) {
    CSecurityHandler h;
    CStream data(128), out(128);
    data.Write(content.data(), uint32_t(content.size()));
    out.Write("4 0 obj\r<<", 10);
    ASSERT_GE(h.WriteMetadataStream(data, out, 0, mode, 4, 0, 0), 0);
    std::string s = Text(out);
    size_t lengthAt = s.find("/Filter/FlateDecode/Length ");
    ASSERT_NE(lengthAt, std::string::npos) << s.substr(0, 60);
    // 27 is the length of the searched key, trailing space included; strtol stops at the >> after
    // the number.
    long length = std::strtol(s.c_str() + lengthAt + 27, nullptr, 10);
    size_t begin = s.find(">>stream\r\n");
    ASSERT_NE(begin, std::string::npos);
    begin += 10;
    // Searched from the back, since compressed data may hold any bytes. The trailer is 19
    // characters, and its leading newline is not counted in /Length.
    size_t end = s.rfind("\nendstream\r\nendobj\r");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end + 19, s.size());
    EXPECT_EQ(long(end - begin), length);
    auto inflated = Inflate(reinterpret_cast<const uint8_t*>(s.data() + begin), end - begin);
    EXPECT_EQ(inflated, content);
    // The data stream is closed afterwards.
    EXPECT_EQ(data.GetBufferSize(), 0u);
  }
}

TEST(Writers, UncompressedStreamFromAnOffset) {
  CSecurityHandler h;
  CStream data(128), out(128);
  data.Write("HEADERpayload", 13);
  h.WriteMetadataStream(data, out, 6, 0, 9, 0, 0);
  EXPECT_EQ(Text(out), "/Length 7>>stream\r\npayload\nendstream\r\nendobj\r");
}

TEST(Writers, MetadataFilterEntriesWithoutEncryption) {
  for (int mode : {0, 1}) {
    CSecurityHandler h;
    CStream data(128), out(128);
    data.Write("<x:xmpmeta/>", 12);
    h.WriteMetadataStream(data, out, 0, mode, 2, 0, 1);
    std::string s = Text(out);
    if (mode)
      EXPECT_EQ(s.rfind("/Type/Metadata/Subtype/XML/Filter/FlateDecode/Length ", 0), 0u) << s;
    else
      EXPECT_EQ(s, "/Type/Metadata/Subtype/XML/Length 12>>stream\r\n<x:xmpmeta/>\nendstream\r\nendobj\r");
  }
}

TEST(Writers, WriteErrorsOfTheStreamAreThrown) {
  CSecurityHandler h;
  CStream out(128);
  CStream data(128);
  data.Write("abc", 3);
  // Reserved before the failures begin, so that the work buffer is in place and the error comes
  // from the growing output stream.
  h.ReserveBuffer(10);
  alloc_seam::FailAfter(0);  // the output stream cannot grow
  try {
    h.WriteMetadataStream(data, out, 0, 0, 1, 0, 0);
    ADD_FAILURE() << "no exception";
  } catch (const CDrvException& e) {
    EXPECT_EQ(e.Code(), kOutOfMemory);
  }
  // Allocation works again from here, yet the next write still fails: the stream keeps its first
  // error.
  alloc_seam::Reset();
  // A string writer returns the stream's error instead.
  EXPECT_EQ(h.WriteLiteral(out, reinterpret_cast<const uint8_t*>("x"), 1), kOutOfMemory);
}

TEST(Writers, WorkBufferGrowsInKilobytesAndSurvivesAFailedGrowth) {
  CSecurityHandler h;
  h.ReserveBuffer(10);
  EXPECT_EQ(h.workCapacity, 1024u);
  // Both figures noted here are twice the length plus 60: 2 * 400 + 60 = 860 and 2 * 600 + 60 =
  // 1260. Twice the length covers a string in which every byte is escaped. The increase is added
  // to the old size: 1024 + 2048 = 3072.
  h.ReserveBuffer(400);  // 860 bytes fit
  EXPECT_EQ(h.workCapacity, 1024u);
  h.ReserveBuffer(600);  // 1260 needed: grows by 2048
  EXPECT_EQ(h.workCapacity, 3072u);
  uint8_t* before = h.workBuffer;
  alloc_seam::FailAfter(0);
  EXPECT_THROW(h.ReserveBuffer(5000), CDrvException);
  alloc_seam::Reset();
  EXPECT_EQ(h.workBuffer, before);
  EXPECT_EQ(h.workCapacity, 3072u);
  // A string too long for the work buffer fails with out of memory.
  CStream out(128);
  // The 4000 bytes exceed the capacity of 3072, so the writer has to grow its buffer and throws,
  // where a failing stream made it return an error.
  alloc_seam::FailAfter(0);
  std::vector<uint8_t> big(4000, 'a');
  try {
    h.WriteLiteral(out, big.data(), uint32_t(big.size()));
    ADD_FAILURE() << "no exception";
  } catch (const CDrvException& e) {
    EXPECT_EQ(e.Code(), kOutOfMemory);
  }
  alloc_seam::Reset();
}

TEST(FileIdentifier, IsMD5OfARandomValueInUpperCaseHex) {
  CSecurityHandler h;
  char a[33], b[33];
  h.NewFileIdentifier(a);
  h.NewFileIdentifier(b);
  EXPECT_EQ(std::strlen(a), 32u);
  EXPECT_EQ(std::strspn(a, "0123456789ABCDEF"), 32u);
  EXPECT_STRNE(a, b);

  // The test seam makes it repeatable, and it is an MD5 of 16 random bytes.
  random_seam::Fix(12345);
  // The seed is set again before each draw, because drawing moves the random source on.
  // RandomBytes then yields the very 16 bytes the identifier was hashed from.
  h.NewFileIdentifier(a);
  random_seam::Fix(12345);
  uint8_t value[16];
  RandomBytes(value, sizeof value);
  random_seam::Fix(12345);
  h.NewFileIdentifier(b);
  random_seam::Reset();
  EXPECT_STREQ(a, b);
  char expected[33];
  h.ComputeMD5(value, sizeof value, expected);
  EXPECT_STREQ(a, expected);
}

TEST(Handler, ResetReturnsToUnencrypted) {
  CSecurityHandler h;
  h.InitEncryption(kEncryptAES128, "00112233445566778899AABBCCDDEEFF", "u", "o", 0);
  h.encryptObjectNumber = 12;
  ASSERT_TRUE(h.IsEncrypting());
  h.Reset();
  EXPECT_FALSE(h.IsEncrypting());
  EXPECT_EQ(h.workBuffer, nullptr);
  EXPECT_EQ(h.workCapacity, 0u);
  EXPECT_EQ(h.encryptObjectNumber, 0);
  EXPECT_EQ(h.Kind(), 0);
  const uint8_t zero[48] = {};
  EXPECT_EQ(0, std::memcmp(h.keyBuffer, zero, 48));  // key material wiped
  CStream out(128);
  // The handler stays usable: with its work buffer gone, this write has to allocate a new one.
  h.WriteEncryptedString(out, reinterpret_cast<const uint8_t*>("ab"), 2, 1);
  EXPECT_EQ(Text(out), "(ab)");
}
