// Name texts to Shift-JIS: the whole JIS X 0208 repertoire against
// Python's codecs, and the conversion's edge cases.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "security/toolkit.h"
#include "security/toolkit_fixtures.h"

using namespace ZADADU;
using namespace toolkit_test;

namespace {

uint32_t Code() { return ToolkitErrorCode(ToolkitGetError()); }

std::string Convert(int32_t from, const std::string& source, int32_t room = 64, int32_t* result = nullptr) {
  std::string out(size_t(room), '\x7f');
  int32_t n = ConvertCharset(from, kCharsetShiftJIS, source.data(), int32_t(source.size()), out.data(), room);
  if (result) *result = n;
  return n < 0 ? "<fail>" : out.substr(0, size_t(n));
}

std::string UCS2(uint32_t c) { return {char(c >> 8), char(c & 0xFF)}; }

std::string UTF8(uint32_t c) {
  if (c < 0x80) return std::string(1, char(c));
  if (c < 0x800) return {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  return {char(0xE0 | c >> 12), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
}

// Per JIS X 0208 code: its character and its Shift-JIS bytes, as Python's
// EUC-JP and Shift-JIS codecs give them.
const char* kRepertoire = R"(
for j1 in range(0x21, 0x75):
    for j2 in range(0x21, 0x7f):
        try:
            c = bytes([j1 | 0x80, j2 | 0x80]).decode('euc_jp')
            s = c.encode('shift_jis')
        except UnicodeError:
            continue
        if len(c) == 1 and len(s) == 2:
            print('%02x%02x %04x %s' % (j1, j2, ord(c), s.hex()))
)";

TEST(ToolkitCharset, WholeRepertoireFromUCS2AndUTF8) {
  std::istringstream in(Python(kRepertoire));
  std::map<uint32_t, std::vector<std::string>> byChar;
  int total = 0;
  for (std::string jis, ch, sjis; in >> jis >> ch >> sjis;) {
    uint32_t c = uint32_t(std::stoul(ch, nullptr, 16));
    // 0x2140 is U+005C in the toolkit's table; ASCII stays single-byte.
    if (jis == "2140" || c < 0x80) continue;
    std::string bytes;
    for (size_t i = 0; i < sjis.size(); i += 2) bytes += char(std::stoul(sjis.substr(i, 2), nullptr, 16));
    byChar[c].push_back(bytes);
    ++total;
  }
  ASSERT_GT(total, 6800);
  int checked = 0;
  for (const auto& [c, forms] : byChar) {
    if (forms.size() != 1) continue;  // a character with two codes takes the later one
    EXPECT_EQ(Convert(kCharsetUCS2, UCS2(c)), forms[0]) << std::hex << c;
    EXPECT_EQ(Convert(kCharsetUTF8, UTF8(c)), forms[0]) << std::hex << c;
    ++checked;
  }
  EXPECT_GT(checked, 6800);
}

TEST(ToolkitCharset, EdgeCases) {
  int32_t n = 0;
  EXPECT_EQ(Convert(kCharsetUCS2, std::string("\x00\x41\x30\x42", 4)), "\x41\x82\xA0");
  EXPECT_EQ(Convert(kCharsetUTF8, "\xE3\x81\x82"), "\x82\xA0");
  EXPECT_EQ(Convert(kCharsetUCS2, "\xFF\x76"), "\xB6");
  EXPECT_EQ(Convert(kCharsetUCS2, std::string("\x00\x5C\x00\x7E", 4)), "\x5C\x7E");
  // A character inside a table range without a JIS code.
  EXPECT_EQ(Convert(kCharsetUTF8, "\xC3\xA9"), "?");
  // A surrogate is outside every range.
  EXPECT_EQ(Convert(kCharsetUCS2, "\xD8\x3D\xDE\x00", 64, &n), "<fail>");
  EXPECT_EQ(Code(), kErrNotInJIS);
  // Three kanji into three bytes: the first one only.
  std::string kanji = "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2";
  EXPECT_EQ(Convert(kCharsetUTF8, kanji, 3, &n), "\x8A\xBF");
  EXPECT_EQ(n, 2);
  // Same code: copied.
  char out[4];
  EXPECT_EQ(ConvertCharset(2, 2, "abcdef", 6, out, 4), 4);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(ConvertCharset(0, 2, "a", 1, out, 4), -1);
  EXPECT_EQ(Code(), kErrRange);
  EXPECT_EQ(ConvertCharset(5, 2, nullptr, 1, out, 4), -1);
  EXPECT_EQ(Code(), kErrMissing);
}

TEST(ToolkitCharset, InvalidUTF8IsRefused) {
  const char* cases[] = {
      "\x80",              // stray continuation
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong '/'
      "\xED\xA0\x80",      // surrogate D800
      "\xF0\x9F\x98\x80",  // four bytes
      "\xE3\x81",          // cut short
  };
  for (const char* c : cases) {
    EXPECT_EQ(Convert(kCharsetUTF8, c), "<fail>") << ::testing::PrintToString(std::string(c));
    EXPECT_EQ(Code(), kErrBadUTF8);
  }
}

}  // namespace
