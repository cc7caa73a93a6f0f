/*
 * Checks the lookups from glyph names to Unicode values and back, the tables that give a name for
 * a code or index, and a string comparison with mixed signedness. The tests call free functions
 * and share no fixture, so their order does not matter. A miss is 0 when a code is asked for and
 * null when a name is. Fixed cases cover the edges, and the last test compares the whole list with
 * an outside reference when one can be run.
 */
#include "fonts/glyph_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace ZADADU {
namespace {

TEST(GlyphNames, ListIsSortedForTheBinarySearch) {
  EXPECT_STREQ(GlyphListName(0), ".notdef");
  // Strict less-than between neighbours rules out duplicates as well as disorder. The order is by
  // byte value, so capitals come before small letters.
  for (int i = 1; i < kGlyphNameCount; ++i)
    ASSERT_LT(std::strcmp(GlyphListName(i - 1), GlyphListName(i)), 0) << i;
  EXPECT_EQ(GlyphListName(kGlyphNameCount), nullptr);
  EXPECT_EQ(GlyphListName(-1), nullptr);
}

// Both lookups run on the same name; an expected 0 means that the name gives no code.
struct NameCase {
  const char* name;
  uint16_t plain;  // GlyphNameToUnicode
  uint16_t ex;     // GlyphNameToUnicodeEx
};

TEST(GlyphNames, NameToUnicode) {
  // The two columns differ where a suffix or a joined name is involved: for "a_b" the plain lookup
  // finds nothing, while the Ex one uses "a" and gives 0x61. "uni004100" has six digits, not a
  // multiple of 4, so both give 0.
  const NameCase cases[] = {
      {".notdef", 0, 0},
      {"space", 0x20, 0x20},
      {"Euro", 0x20AC, 0x20AC},
      {"ff", 0xFB00, 0xFB00},
      {"Omega", 0x2126, 0x2126},
      {"dalethatafpatah", 0x05D3, 0x05D3},  // first of a sequence
      {"AEsmall", 0xF7E6, 0xF7E6},          // private use kept
      {"a.sc", 0, 0x61},
      {"a_b", 0, 0x61},
      {"uni0041", 0x41, 0x41},
      {"uni00410042", 0x41, 0x41},
      {"uni004", 0, 0},
      {"uni004100", 0, 0},
      {"uni0041.alt", 0, 0x41},
      {"uni00e9", 0, 0},
      {"u00E9", 0, 0xE9},
      {"u1F600", 0, 0},
      {"u00E", 0, 0},
      {".alt", 0, 0},
      {"nosuchglyph", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GlyphNameToUnicode(c.name), c.plain) << c.name;
    EXPECT_EQ(GlyphNameToUnicodeEx(c.name), c.ex) << c.name;
  }
  EXPECT_EQ(GlyphNameToUnicode(nullptr), 0);
  EXPECT_EQ(GlyphNameToUnicodeEx(nullptr), 0);
}

TEST(GlyphNames, LongNamesAreCutSafely) {
  std::string longName(300, 'x');
  EXPECT_EQ(GlyphNameToUnicodeEx(longName.c_str()), 0);
  std::string uni = "uni0041" + std::string(199, 'A');
  EXPECT_EQ(GlyphNameToUnicode(uni.c_str()), 0);  // 203 digits: not a multiple of 4
}

TEST(GlyphNames, UnicodeToNameAndCodeTables) {
  EXPECT_STREQ(UnicodeToGlyphName(0x41), "A");
  EXPECT_STREQ(UnicodeToGlyphName(0x20AC), "Euro");
  EXPECT_EQ(UnicodeToGlyphName(0x0378), nullptr);
  EXPECT_EQ(UnicodeToGlyphName(0x10000), nullptr);
  EXPECT_STREQ(StandardEncodingName(0x27), "quoteright");
  EXPECT_STREQ(StandardEncodingName(0x60), "quoteleft");
  EXPECT_STREQ(StandardEncodingName(0x141), "A");  // low byte only
  EXPECT_EQ(StandardEncodingName(0x80), nullptr);
  EXPECT_EQ(StandardEncodingName(0x20 - 1), nullptr);
  // The total catches a stray or lost entry that the single probes above would miss.
  int named = 0;
  for (int c = 0; c < 256; ++c) named += StandardEncodingName(c) != nullptr;
  EXPECT_EQ(named, 149);
  EXPECT_STREQ(MacGlyphName(0), ".notdef");
  EXPECT_STREQ(MacGlyphName(1), ".notdef");
  EXPECT_STREQ(MacGlyphName(2), ".notdef");
  EXPECT_STREQ(MacGlyphName(3), "space");
  EXPECT_STREQ(MacGlyphName(257), "dcroat");
  EXPECT_EQ(MacGlyphName(258), nullptr);
  EXPECT_STREQ(CffStandardString(0), ".notdef");
  EXPECT_STREQ(CffStandardString(1), "space");
  EXPECT_STREQ(CffStandardString(378), "Ydieresissmall");
  EXPECT_EQ(CffStandardString(379), nullptr);
}

TEST(GlyphNames, CompareStrUS) {
  // Null on either side gives -1, so swapping the arguments does not flip the sign there.
  EXPECT_EQ(CompareStrUS(nullptr, "a"), -1);
  EXPECT_EQ(CompareStrUS("a", nullptr), -1);
  EXPECT_EQ(CompareStrUS("abc", "abc"), 0);
  EXPECT_EQ(CompareStrUS("ab", "abc"), -1);
  EXPECT_EQ(CompareStrUS("abc", "ab"), 1);
  EXPECT_EQ(CompareStrUS("abd", "abc"), 1);
  EXPECT_EQ(CompareStrUS("A", "a"), -1);
  // Left unsigned, right signed: 0x80 on the right reads as -128.
  EXPECT_EQ(CompareStrUS("\x80", "a"), 1);
  EXPECT_EQ(CompareStrUS("a", "\x80"), 1);
}

// The list agrees with the reference list of the system's fontTools.
TEST(GlyphNames, AgreesWithFontTools) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(
      popen("/usr/bin/python3 -c \"from fontTools.agl import LEGACY_AGL2UV as L\n"
            "for k in sorted(L): print(k, L[k][0])\" 2>/dev/null",
            "r"),
      pclose);
  if (!p) GTEST_SKIP() << "python3 not available";
  char name[128];
  unsigned value;
  int n = 0;
  // The width 127 leaves room for the terminating null in name.
  while (std::fscanf(p.get(), "%127s %u", name, &value) == 2) {
    ++n;
    ASSERT_EQ(GlyphNameToUnicode(name), value) << name;
  }
  // With stderr discarded, a failed import only shows as empty output, hence this check after the
  // loop.
  if (n == 0) GTEST_SKIP() << "fontTools not available";
  // The one extra entry is ".notdef", which the reference list does not have.
  EXPECT_EQ(n, kGlyphNameCount - 1);
}

}  // namespace
}  // namespace ZADADU
