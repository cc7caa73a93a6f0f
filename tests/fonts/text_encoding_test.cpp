// Text to PDF string bytes by text mode, widths, glyph runs and the way
// back to Unicode.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "foundation/alloc.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "support/sfnt_builder.h"

namespace ZADADU {
namespace {

using zizi_test::Bytes;

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A loaded font and a conversion buffer like the document's.
struct Writer {
  CFont font;
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  double width = 0;
  int32_t spaces = 0;
  ~Writer() { MemFree(buffer); }

  bool LoadFile(const char* path, int32_t codePage) {
    FontRecord record;
    record.path = path;
    record.recordKind = kFontRecordTrueType;
    if (font.LoadTrueTypeFile(0, &record, 0, false, codePage) != 0) return false;
    font.SetSize(10);
    return true;
  }
  bool LoadTables(const std::map<std::string, Bytes>& tables, int32_t codePage) {
    Bytes program = zizi_test::BuildSfnt(tables);
    font.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size()));
    if (font.LoadTrueTypeFromBuffer(0, 0, false, codePage) != 0) return false;
    font.SetSize(10);
    return true;
  }
  std::string A(const std::string& text, float cs = 0, float ws = 0, float hs = 100) {
    int32_t n = font.WriteTextA(reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int32_t>(text.size()), &buffer, &capacity, &width, cs,
                                ws, hs, &spaces);
    return n < 0 ? "error " + std::to_string(n) : std::string(reinterpret_cast<char*>(buffer), n);
  }
  std::string W(const std::u16string& text, float cs = 0, float ws = 0, float hs = 100) {
    int32_t n = font.WriteTextW(text.data(), static_cast<int32_t>(text.size()), &buffer, &capacity,
                                &width, cs, ws, hs, &spaces);
    return n < 0 ? "error " + std::to_string(n) : std::string(reinterpret_cast<char*>(buffer), n);
  }
};

// The made font: .notdef, space (width 250) and "A" (width 666).
TEST(TextMode0, BytesWidthsAndSpaces) {
  Writer w;
  ASSERT_TRUE(w.LoadTables(zizi_test::MinimalFontTables(), 2));
  EXPECT_EQ(w.font.GetTextMode(), 0);
  EXPECT_EQ(w.A("A A"), "(A A)");
  EXPECT_DOUBLE_EQ(w.width, (666 + 250 + 666) * 0.01);
  EXPECT_EQ(w.spaces, 1);
  // Only spaces: an empty string, yet the width and the spaces count.
  EXPECT_EQ(w.A("  ", 0, 1), "()");
  EXPECT_DOUBLE_EQ(w.width, 2 * 1 + 500 * 0.01);
  EXPECT_EQ(w.spaces, 2);
  // Control bytes write nothing but count for the character spacing.
  EXPECT_EQ(w.A("A\x01", 1), "(A)");
  EXPECT_DOUBLE_EQ(w.width, 2 + 6.66);
  // Horizontal scaling scales everything.
  EXPECT_EQ(w.A("A", 1, 0, 50), "(A)");
  EXPECT_DOUBLE_EQ(w.width, (1 + 6.66) * 0.5);
  EXPECT_DOUBLE_EQ(w.font.GetTextWidthA(reinterpret_cast<const uint8_t*>("AA"), 2, 1, 0, 100),
                   1 + 13.32);  // one character spacing fewer than the writer
  EXPECT_DOUBLE_EQ(w.font.GetTextWidth(reinterpret_cast<const uint8_t*>("AA"), 2, 1, 0, 100),
                   2 + 13.32);
  EXPECT_EQ(w.font.GetUseCount(), 4);
}

TEST(TextMode0, EscapesCodePageAndRecords) {
  Writer w;
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_TRUE(w.LoadFile(kDejaVu, 2));
  EXPECT_EQ(w.A("(a)\\"), "(\\(a\\)\\\\)");
  EXPECT_EQ(w.A("\x85\x81"), "(\x85\x81)");  // 0x81 is the bullet here
  CGlyphMap& map = *w.font.GetGlyphMap();
  ASSERT_NE(map.FindByCode(0x81), nullptr);
  EXPECT_EQ(map.FindByCode(0x81)->unicode, 0x2022u);
  // UTF-16: the euro sign is found in the upper half; CJK has no code.
  EXPECT_EQ(w.W(u"\u20AC\u4E00"), "(\x80?)");
  // Values below 256 are their own code.
  EXPECT_EQ(w.W(u"\u00A0"), "(\xA0)");
}

// A (3,0) cmap whose codes all lie in U+F000-U+F8FF makes a symbol font.
TEST(TextMode0, SymbolFont) {
  auto tables = zizi_test::MinimalFontTables();
  tables["cmap"] = zizi_test::CmapWith(
      3, 0, zizi_test::CmapFormat4({{0xF020, 0xF020, static_cast<int16_t>(1 - 0xF020)},
                                    {0xF041, 0xF041, static_cast<int16_t>(2 - 0xF041)}}));
  Writer w;
  ASSERT_TRUE(w.LoadTables(tables, 2));
  EXPECT_TRUE(w.font.IsSymbolFont());
  EXPECT_TRUE(w.font.IsEmbedded());
  EXPECT_EQ(w.font.GetNativeCodePage(), 22);
  EXPECT_EQ(w.font.GetCmapEncoding(), 0);
  EXPECT_EQ(w.font.GetSpaceGlyph(), 1);
  EXPECT_EQ(w.W(u"\uF041"), "(A)");
  const GlyphRecord* r = w.font.GetGlyphMap()->FindByCode('A');
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->unicode, 0xF041u);
  EXPECT_EQ(r->glyph, 2);
  EXPECT_EQ(w.A("A"), "(A)");
  EXPECT_EQ(w.W(u"A"), "(A)");  // below 256: its own code
  // "?" has no glyph here: nothing visible, an empty string.
  EXPECT_EQ(w.W(u"\u4E00"), "()");
}

TEST(TextMode0, OtherCodePageTables) {
  Writer w;
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_TRUE(w.LoadFile(kDejaVu, 1));  // Windows-1251: embedded, own code table
  EXPECT_EQ(w.font.GetCodeToUnicode()[0xC0], 0x0410);
  EXPECT_EQ(w.W(u"\u0410\u0411"), "(\xC0\xC1)");
  EXPECT_EQ(w.W(u"\u0401\u00A0"), "(\xA8\xA0)");
  CFont hebrew;
  FontRecord record;
  record.path = kDejaVu;
  ASSERT_EQ(hebrew.LoadTrueTypeFile(0, &record, 0, true, 5), 0);
  EXPECT_TRUE(hebrew.GetFlag20());
}

// UTF-16 text through the tables of other code pages: byte-exact strings.
TEST(TextMode0, CodePagesByteExact) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  struct PageCase {
    int32_t codePage;
    std::u16string text;
    std::string bytes;
  };
  const PageCase cases[] = {
      {0, u"\u0160\u0104", "(\x8A\xA5)"},   // Windows-1250
      {1, u"\u0416", "(\xC6)"},              // Windows-1251
      {3, u"\u03A9", "(\xD9)"},              // Windows-1253
      {9, u"\u0160", "(\xA9)"},              // ISO 8859-2
      {12, u"\u0416", "(\xB6)"},             // ISO 8859-5
      {20, u"\u20AC", "(\xA4)"},             // ISO 8859-15
      {23, u"\u2591\u00C7", "(\xB0\xC7)"},  // code page 437; below 256: own code
      {36, u"\u0416", "(\x86)"},             // code page 866
      {62, u"\u2020\u00E9", "(\xA0\xE9)"},  // Mac OS Roman
      {63, u"\u2030\u2019", "(\xBD?)"},      // StandardEncoding: 0x27 is not searched
  };
  for (const PageCase& c : cases) {
    Writer w;
    ASSERT_TRUE(w.LoadFile(kDejaVu, c.codePage)) << c.codePage;
    EXPECT_EQ(w.W(c.text), c.bytes) << c.codePage;
  }
}

TEST(TextMode1, GlyphIdsSubsetAndWordSpacing) {
  Writer w;
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_TRUE(w.LoadFile(kDejaVu, 65));
  ASSERT_EQ(w.font.GetTextMode(), 1);
  // .notdef is subset id 0, the space 1: "A" becomes id 2, "B" id 3.
  EXPECT_EQ(w.W(u"AB"), std::string("(\0\2\0\3)", 6));
  EXPECT_EQ(w.W(u"BA"), std::string("(\0\3\0\2)", 6));
  EXPECT_EQ(w.font.GetSubsetGlyphs().GetCount(), 4);
  // Word spacing 2 at size 10: the space glyph, then -200.
  EXPECT_EQ(w.W(u"A A", 0, 2), std::string("(\0\2\0\1)-200(\0\2)", 14));
  EXPECT_EQ(w.spaces, 1);
  // A surrogate pair is one glyph; a high surrogate alone keeps the next unit.
  std::string pair = w.W(u"\xD800\xDF00");
  EXPECT_EQ(pair.size(), 4u);
  std::string lone = w.W(u"\xD800" u"A");
  EXPECT_EQ(lone.substr(lone.size() - 3), std::string("\0\2)", 3));
  // An escaped id: 0x28 is "(".
  bool escaped = false;
  for (char16_t c = 0x100; c < 0x180 && !escaped; ++c) {
    std::string one = w.W(std::u16string(1, c));
    const GlyphRecord* r = w.font.GetGlyphMap()->FindByUnicode(c);
    if (r && r->glyph == '(') {
      EXPECT_EQ(one, std::string("(\0\\()", 5));
      escaped = true;
    }
  }
  EXPECT_TRUE(escaped);
  EXPECT_EQ(w.A("A"), std::string("(\0\2)", 4));
  // UTF-16 width counts the pair once.
  EXPECT_GT(w.font.GetTextWidthW(u"\xD800\xDF00", 2, 0, 0, 100), 0);
}

// The made font with a format-2 cmap: lead byte 0x81 pairs become one code.
std::map<std::string, Bytes> DoubleByteTables() {
  auto tables = zizi_test::MinimalFontTables();
  Bytes sub;
  zizi_test::AppendBE16(sub, 2);
  zizi_test::AppendBE16(sub, 0);
  zizi_test::AppendBE16(sub, 0);
  for (int hi = 0; hi < 256; ++hi) zizi_test::AppendBE16(sub, hi == 0x81 ? 8 : 0);
  // subheader 0: 0x20-0x41 -> array; subheader 1: 0x8140 -> glyph 2
  zizi_test::AppendBE16(sub, 0x20);
  zizi_test::AppendBE16(sub, 0x22);
  zizi_test::AppendBE16(sub, 0);
  zizi_test::AppendBE16(sub, 2 + 8);
  zizi_test::AppendBE16(sub, 0x40);
  zizi_test::AppendBE16(sub, 1);
  zizi_test::AppendBE16(sub, 0);
  zizi_test::AppendBE16(sub, 2 + 0x22 * 2);
  for (int c = 0x20; c < 0x42; ++c) zizi_test::AppendBE16(sub, c == 0x20 ? 1 : c == 0x41 ? 2 : 0);
  zizi_test::AppendBE16(sub, 2);
  tables["cmap"] = zizi_test::CmapWith(3, 2, sub);
  return tables;
}

TEST(TextMode3, DoubleByteCodes) {
  const auto tables = DoubleByteTables();
  Writer w;
  ASSERT_TRUE(w.LoadTables(tables, 53));
  ASSERT_EQ(w.font.GetTextMode(), 3);
  EXPECT_TRUE(w.font.IsDoubleByteCmap());
  EXPECT_EQ(w.A("\x81\x40 A"), std::string("(\0\2\0\1\0\2)", 8));
  EXPECT_EQ(w.spaces, 1);
  EXPECT_EQ(w.A("A\x81"), std::string("(\0\2)", 4));  // a lead byte at the end
  // Format 2 requires a CJK code page.
  Writer simple;
  EXPECT_FALSE(simple.LoadTables(tables, 2));
}

// Text whose last unit opens a pair that never comes. The text lies in a
// block of exactly its size, so AddressSanitizer sees a read past its end.
TEST(TextEnds, CutPairsReadNothingPastTheText) {
  Writer bytes;
  ASSERT_TRUE(bytes.LoadTables(DoubleByteTables(), 53));
  ASSERT_EQ(bytes.font.GetTextMode(), 3);
  std::unique_ptr<uint8_t[]> lead(new uint8_t[2]{'A', 0x81});
  int32_t n = bytes.font.WriteTextA(lead.get(), 2, &bytes.buffer, &bytes.capacity, &bytes.width, 0,
                                    0, 100, &bytes.spaces);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.buffer), 4), std::string("(\0\2)", 4));
  EXPECT_DOUBLE_EQ(bytes.font.GetTextWidthA(lead.get(), 2, 0, 0, 100), 6.66);

  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  Writer wide;
  ASSERT_TRUE(wide.LoadFile(kDejaVu, 65));
  ASSERT_EQ(wide.font.GetTextMode(), 1);
  const double widthOfA = wide.font.GetTextWidthW(u"A", 1, 0, 0, 100);
  std::unique_ptr<char16_t[]> high(new char16_t[2]{u'A', 0xD800});
  n = wide.font.WriteTextW(high.get(), 2, &wide.buffer, &wide.capacity, &wide.width, 0, 0, 100,
                           &wide.spaces);
  // "A" and the lone high surrogate, each one glyph id.
  EXPECT_EQ(n, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wide.buffer), 3), std::string("(\0\2", 3));
  EXPECT_GE(wide.font.GetTextWidthW(high.get(), 2, 0, 0, 100), widthOfA);
  std::unique_ptr<char16_t[]> low(new char16_t[2]{u'A', 0xDC00});
  n = wide.font.WriteTextW(low.get(), 2, &wide.buffer, &wide.capacity, &wide.width, 0, 0, 100,
                           &wide.spaces);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wide.buffer), n), std::string("(\0\2)", 4));
  EXPECT_DOUBLE_EQ(wide.font.GetTextWidthW(low.get(), 2, 0, 0, 100), widthOfA);
}

TEST(TextMode2, UTF16IsRefused) {
  auto tables = zizi_test::MinimalFontTables();
  Writer w;
  ASSERT_TRUE(w.LoadTables(tables, 41));
  ASSERT_EQ(w.font.GetTextMode(), 2);
  EXPECT_EQ(w.W(u"A"), "error " + std::to_string(kErrCodePageMode));
}

TEST(TextBuffer, GrowsForEscapesAndAdjustments) {
  Writer w;
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_TRUE(w.LoadFile(kDejaVu, 65));
  // Every space writes an escaped-looking id and the longest adjustment.
  std::u16string spaces(1000, u' ');
  std::string out = w.W(spaces, 0, 1e30f);
  EXPECT_GT(out.size(), 12000u);
  EXPECT_LE(out.size() + 0, w.capacity);
  EXPECT_EQ(out.find("nan"), std::string::npos);
  std::string parens(3000, '(');
  Writer w0;
  ASSERT_TRUE(w0.LoadFile(kDejaVu, 2));
  EXPECT_EQ(w0.A(parens).size(), 6002u);
}

TEST(GlyphRun, AdjustmentsAccumulate) {
  Writer w;
  ASSERT_TRUE(w.LoadTables(zizi_test::MinimalFontTables(), 2));
  w.font.SetSize(1000);  // scale 1: advances in 1/1000 em
  CStream out(128);
  const uint16_t text[] = {'A', 'A', 'A', 'A', 'A'};
  const double advances[] = {663, 663, 663, 663, 663};  // 3 less than each glyph
  EXPECT_EQ(w.font.WriteGlyphRun(text, advances, 5, false, out, 100), 5);
  std::string s(reinterpret_cast<char*>(out.GetPointerAt(0)), out.GetBufferSize());
  EXPECT_EQ(s, "(AAAA)12(A)");
  CStream none(128);
  EXPECT_EQ(w.font.WriteGlyphRun(text, nullptr, 2, false, none, 100), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(none.GetPointerAt(0)), none.GetBufferSize()),
            "(AA)");
  CStream ids(128);
  EXPECT_EQ(w.font.WriteGlyphRun(text, nullptr, 1, true, ids, 100), kErrCodePageMode);
}

TEST(GlyphRun, Mode1TextAndGlyphIds) {
  Writer w;
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_TRUE(w.LoadFile(kDejaVu, 65));
  CStream out(128);
  const uint16_t spaceOnly[] = {' '};
  EXPECT_EQ(w.font.WriteGlyphRun(spaceOnly, nullptr, 1, false, out, 100), 0);
  const uint16_t text[] = {'A', ' ', 'B'};
  const double advances[] = {6.84, 0, 6.86};
  CStream run(128);
  EXPECT_EQ(w.font.WriteGlyphRun(text, advances, 3, false, run, 100), 3);
  std::string s(reinterpret_cast<char*>(run.GetPointerAt(0)), run.GetBufferSize());
  EXPECT_EQ(s.substr(0, 5), std::string("(\0\2\0\3", 5));  // the space of advance 0 is left out
  CStream glyphs(128);
  const uint16_t ids[] = {36, 60000};  // the second is beyond the glyph count
  EXPECT_EQ(w.font.WriteGlyphRun(ids, nullptr, 2, true, glyphs, 100), 2);
  EXPECT_EQ(glyphs.GetBufferSize(), 4u);
  EXPECT_GT(w.font.GetGlyphRunWidth(ids, 2, 100), 0);
}

TEST(Translate, BackToUnicode) {
  Writer w;
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_TRUE(w.LoadFile(kDejaVu, 2));
  std::u16string out;
  double width = 0;
  int32_t usedMap = 0;
  const uint8_t shown[] = {'A', ' ', 0x80};
  ASSERT_EQ(w.font.TranslateToUnicode(shown, 3, &width, &out, &usedMap, 0, 1, 100), 1);
  EXPECT_EQ(out, u"A \u20AC");
  EXPECT_EQ(usedMap, 1);
  EXPECT_GT(width, 1.0);

  Writer u;
  ASSERT_TRUE(u.LoadFile(kDejaVu, 65));
  std::string bytes = u.W(u"AB");
  std::u16string back;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + 1;
  ASSERT_EQ(u.font.TranslateToUnicode(p, 5, &width, &back, &usedMap, 0, 0, 100), 1);
  EXPECT_EQ(back, u"AB");  // the odd last byte is dropped
  EXPECT_DOUBLE_EQ(u.font.GetSpaceWidth(0), u.font.GetSpaceWidth(1000) * 0.000001);
}

}  // namespace
}  // namespace ZADADU
