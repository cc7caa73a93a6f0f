// The code-to-Unicode tables of the font code pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "foundation/alloc.h"
#include "foundation/encoding_tables.h"
#include "fonts/code_pages.h"
#include "fonts/font.h"

namespace ZADADU {
namespace {

// One sample of a table: the slot of code in the table of codePage has to hold unicode. An
// expected 0 is a slot without a character.
struct Entry {
  int32_t codePage;
  uint8_t code;
  uint16_t unicode;
};

// Samples single slots of many tables, then the numbers that have no table, and last the whole of
// code page 2.
TEST(CodePages, TablesAndTheirDeviations) {
  const Entry entries[] = {
      {0, 0x8A, 0x0160}, {0, 0xA0, 0x0020}, {0, 0xB5, 0x03BC}, {0, 0xD0, 0x00D0},
      {0, 0xF0, 0x00F0}, {0, 0x7F, 0},      {1, 0xC0, 0x0410}, {2, 0x80, 0x20AC},
      {2, 0x81, 0x2022}, {2, 0x7F, 0x2022}, {2, 0x9D, 0x2022}, {3, 0xAA, 0x00AA},
      {5, 0xAC, 0x00AD}, {5, 0xCA, 0},      {5, 0xFF, 0},      {5, 0xE0, 0x05D0},
      {8, 0xD2, 0x0309}, {9, 0xD0, 0x00D0}, {9, 0x85, 0},      {13, 0x30, 0x0660},
      {13, 0x39, 0x0669}, {14, 0xA4, 0},    {14, 0xC1, 0x0391}, {20, 0xA4, 0x20AC},
      {20, 0xB5, 0x03BC}, {20, 0xB7, 0x2022}, {21, 0xA1, 0x0104}, {22, 0x41, 0xF041},
      {23, 0x80, 0x00C7}, {23, 0x7F, 0},    {29, 0xD5, 0},      {34, 0x25, 0x0025},
      {36, 0x80, 0x0410}, {37, 0x80, 0},    {37, 0x86, 0x0386}, {38, 0xA0, 0x0020},
      {38, 0xA1, 0x0E01}, {62, 0x80, 0x00C4}, {62, 0xDB, 0x00A4}, {62, 0xF0, 0},
      {62, 0xCA, 0x00A0}, {63, 0x27, 0x2019}, {63, 0x60, 0x2018}, {63, 0x02, 0x00DF},
      {63, 0x80, 0},      {65, 0x41, 0x0041}, {65, 0xE9, 0x00E9},
  };
  for (const Entry& e : entries) {
    // The table is not initialised, so the loader has to write the zero slots too and can't count
    // on the caller having cleared them.
    uint16_t table[256];
    ASSERT_TRUE(LoadCodePageTable(e.codePage, table)) << e.codePage;
    EXPECT_EQ(table[e.code], e.unicode) << "code page " << e.codePage << " code " << int(e.code);
  }
  // Numbers without a table have to be refused with false, among them 39, 40 and 56, although
  // those are valid code pages for a font. The array is then reused for code page 2, whose 256
  // slots must all equal WinAnsiToUnicode.
  uint16_t table[256] = {};
  for (int32_t cp : {39, 40, 56, 57, 61, 64, 66, -1}) EXPECT_FALSE(LoadCodePageTable(cp, table));
  ASSERT_TRUE(LoadCodePageTable(2, table));
  for (int c = 0; c < 256; ++c) ASSERT_EQ(table[c], WinAnsiToUnicode[c]) << c;
}

// ZapfDingbats' glyph names stand for the characters of their codes; other
// names, and numbers without a name, for none.
TEST(CodePages, DingbatNames) {
  // The number has to be written exactly: a leading zero (a01), a trailing letter (a1x) or another
  // first letter (b1) gives 0. So does a99999999999, whose number is too large for 32 bits, and a
  // null name.
  const std::pair<const char*, uint16_t> names[] = {
      {"a1", 0x2701},   {"a19", 0x2713}, {"a21", 0x2715}, {"a202", 0x2703}, {"a206", 0x2770},
      {"a191", 0x27BE}, {"a80", 0},      {"a207", 0},     {"a0", 0},         {"a01", 0},
      {"a", 0},         {"a1x", 0},      {"b1", 0},       {"a99999999999", 0}, {nullptr, 0},
  };
  for (const auto& [name, unicode] : names)
    EXPECT_EQ(DingbatNameToUnicode(name), unicode) << (name != nullptr ? name : "(null)");
}

// Loads the same face under different code pages, since mode and flags follow from the code page
// and not from the file. Code page 2 gives mode 0, 39 and 65 give mode 1, and the CJK pages 41 and
// 56 give mode 2.
TEST(CodePages, FlagsAndTextModes) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  // The expected legacy value is the kFontLegacyCJK flag, which is not the same as
  // IsLegacyMultiByte: code page 39 answers true to the method but does not carry the flag.
  struct ModeCase {
    int32_t codePage;
    int32_t textMode;
    bool multiByte, legacy;
  };
  const ModeCase cases[] = {{2, 0, false, false},  {39, 1, true, false}, {65, 1, true, false},
                            {41, 2, true, true},   {56, 2, true, true}};
  for (const ModeCase& c : cases) {
    FontRecord record;
    record.path = path;
    CFont font;
    ASSERT_EQ(font.LoadTrueTypeFile(0, &record, 0, false, c.codePage), 0) << c.codePage;
    EXPECT_EQ(font.GetTextMode(), c.textMode) << c.codePage;
    EXPECT_EQ(font.IsMultiByte(), c.multiByte) << c.codePage;
    // Code page 65 is the one multi-byte page here for which the method has to answer false.
    EXPECT_EQ(font.IsLegacyMultiByte(), c.multiByte && c.codePage != 65) << c.codePage;
    EXPECT_EQ((font.GetFlags() & kFontLegacyCJK) != 0, c.legacy) << c.codePage;
  }
  // A simple font switched to a CJK code page later takes the CJK mode.
  FontRecord record;
  record.path = path;
  CFont font;
  ASSERT_EQ(font.LoadTrueTypeFile(0, &record, 0, false, 2), 0);
  // The font was loaded with code page 2 and so had mode 0. SetCodePage has to work the mode out
  // again, or the text would still be read as single bytes.
  font.SetCodePage(53);
  EXPECT_EQ(font.GetTextMode(), 2);
  // The low two bits do not reach the stored style: 0x0F becomes 0x0C.
  font.ApplyStyle(0, 0x0F);
  EXPECT_EQ(font.GetStyle(), 0x0C);
}

// Follows Shift-JIS bytes through decoding, glyph lookup, writing and measuring. Four bytes become
// three characters, as 82 A0 is one.
TEST(CodePages, LegacyCJKTextThroughACJKFont) {
  const char* path = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  FontRecord record;
  record.path = path;
  // The file is a collection, and the record has to say so because it is filled in by hand here
  // and not by the finder.
  record.recordKind = kFontRecordCollection;
  CFont font;
  ASSERT_EQ(font.LoadTrueTypeFile(0, &record, 0, false, 53), 0);
  ASSERT_EQ(font.GetTextMode(), 2);
  font.SetSize(10);
  // WriteTextA is given a null buffer with capacity 0 and provides the memory itself. Both
  // variables are passed again to the second call, and the test releases the buffer once at the
  // end.
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  double width = 0;
  int32_t spaces = 0;
  // Shift-JIS hiragana a, a space and "A": three glyphs.
  const uint8_t text[] = {0x82, 0xA0, ' ', 'A'};
  int32_t n = font.WriteTextA(text, 4, &buffer, &capacity, &width, 1, 0, 100, &spaces);
  // Each glyph takes two bytes although 'A' and the space are single bytes in the input, and two
  // more bytes belong to the string as a whole: 2 + 3 * 2 = 8.
  EXPECT_EQ(n, 2 + 3 * 2);
  EXPECT_EQ(spaces, 1);
  ASSERT_NE(font.GetGlyphMap()->FindByUnicode(0x3042), nullptr);
  // Three decoded units: two character spacings.
  double expected = 2 + (font.GetGlyphMap()->FindByUnicode(0x3042)->width +
                         font.GetSpaceGlyphWidth() + font.GetGlyphMap()->FindByUnicode('A')->width) *
                            0.01;
  // Glyph widths are in thousandths of the size, so size 10 gives the factor 0.01, and a spacing
  // of 1 between three characters adds 2. Measuring alone has to agree with the width reported by
  // writing.
  EXPECT_DOUBLE_EQ(width, expected);
  EXPECT_DOUBLE_EQ(font.GetTextWidthA(text, 4, 1, 0, 100), expected);
  // A lead byte without its trail decodes to nothing, so nothing is written and the result is 0,
  // not an error.
  const uint8_t lone[] = {0x82};
  EXPECT_EQ(font.WriteTextA(lone, 1, &buffer, &capacity, &width, 0, 0, 100, &spaces), 0);
  MemFree(buffer);
}

}  // namespace
}  // namespace ZADADU
