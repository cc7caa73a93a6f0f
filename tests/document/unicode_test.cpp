// Conversion of code-page text to UTF-16 and between UTF-16 and UTF-32,
// the conversion ring, and the memory helpers without a document.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "kestrova.h"

using namespace ZADADU;

namespace {

// iconv's UTF-16 value of one byte, or -1 when it gives none or several.
int32_t IconvByte(const char* codePage, uint8_t byte) {
  // Naming the byte order keeps iconv from writing a byte order mark, so out[0] is the low byte of
  // the first unit.
  iconv_t cd = iconv_open("UTF-16LE", codePage);
  // -2 stands apart from -1, so the caller can tell a code page that iconv does not know from a
  // byte that the page does not assign.
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(byte)};
  char out[16];
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  int32_t result = -1;
  // The second call, with null input, flushes the converter: for pages such as CP1255 and CP1258
  // iconv may hold a letter back, waiting for a combining mark. Exactly two bytes must come out.
  // Byte 0x80 of CP1252 gives AC 20, which joins to 0x20AC.
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1) && outPtr - out == 2)
    result = static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8);
  iconv_close(cd);
  return result;
}

// Covers U+0000 to U+001F and U+007F to U+009F. The upper range includes the byte 0x7F itself, so
// code page 2 is expected to give the bullet for it too.
bool IsControl(int32_t unit) { return unit < 0x20 || (unit >= 0x7F && unit < 0xA0); }

struct CodePage {
  int32_t code;
  const char* name;
};

// Codes 22 and 32 are left out and have cases of their own below: the first moves letters to
// U+F0xx, the second reorders its text. The name must be one that iconv_open accepts.
const CodePage kCodePages[] = {
    {0, "CP1250"},       {1, "CP1251"},       {2, "CP1252"},       {3, "CP1253"},       {4, "CP1254"},
    {5, "CP1255"},       {6, "CP1256"},       {7, "CP1257"},       {8, "CP1258"},       {9, "ISO-8859-2"},
    {10, "ISO-8859-3"},  {11, "ISO-8859-4"},  {12, "ISO-8859-5"},  {13, "ISO-8859-6"},  {14, "ISO-8859-7"},
    {15, "ISO-8859-8"},  {16, "ISO-8859-9"},  {17, "ISO-8859-10"}, {18, "ISO-8859-13"}, {19, "ISO-8859-14"},
    {20, "ISO-8859-15"}, {21, "ISO-8859-16"}, {23, "CP437"},       {24, "CP737"},       {25, "CP775"},
    {26, "CP850"},       {27, "CP852"},       {28, "CP855"},       {29, "CP857"},       {30, "CP860"},
    {31, "CP861"},       {33, "CP863"},       {34, "CP864"},       {35, "CP865"},       {36, "CP866"},
    {37, "CP869"},       {38, "CP874"},       {62, "MACINTOSH"},
};

// Every byte of every single-byte code page, one conversion per byte, as
// iconv decodes it. Exceptions: bytes below 32 stay as they are, a byte
// iconv cannot decode gives 0, and WinAnsi's unassigned bytes give U+2022.
TEST(UnicodeTest, ConvToUnicodeAgreesWithIconvForEveryByte) {
  CPDF doc;
  for (const CodePage& page : kCodePages) {
    SCOPED_TRACE(page.name);
    // Starts at 1 because a zero byte would make the text empty, and empty text gives null instead
    // of a unit.
    for (int b = 1; b < 256; ++b) {
      const char text[2] = {static_cast<char>(b), 0};
      const char16_t* unit = doc.ConvToUnicode(text, page.code);
      ASSERT_NE(unit, nullptr) << b;
      EXPECT_EQ(unit[1], 0);
      const int32_t expected = IconvByte(page.name, static_cast<uint8_t>(b));
      // Must come before the branches below: -2 is also negative and would pass for a byte that
      // cannot be decoded.
      ASSERT_NE(expected, -2) << "iconv lacks " << page.name;
      // Tested first, since for code page 2 these bytes would otherwise reach the control branch
      // and be expected as U+2022.
      if (b < 32) {
        EXPECT_EQ(unit[0], b);
      } else if (expected < 0) {
        // An iconv that rejects an unassigned WinAnsi byte such as 0x81 ends here; one that passes
        // it through as U+0081 ends in the next branch. Both expect the bullet.
        EXPECT_EQ(unit[0], page.code == 2 ? 0x2022 : 0) << b;
      } else if (page.code == 2 && IsControl(expected)) {
        EXPECT_EQ(unit[0], 0x2022) << b;
      } else {
        EXPECT_EQ(unit[0], expected) << b;
      }
    }
  }
}

TEST(UnicodeTest, ConvToUnicodeOfWholeTexts) {
  CPDF doc;
  EXPECT_EQ(doc.ConvToUnicode("\x80", 2)[0], 0x20AC);
  EXPECT_EQ(doc.ConvToUnicode("\x81", 0)[0], 0);
  // 0x41 becomes 0xF000 + 0x41 = 0xF041, while the byte below 32 keeps its value.
  EXPECT_EQ(doc.ConvToUnicode("A\x01", 22), std::u16string(u"\uF041\x01"));
  EXPECT_EQ(doc.ConvToUnicode("Gr\xFC\xDF", 2), std::u16string(u"Gr\u00FC\u00DF"));
  EXPECT_EQ(doc.ConvToUnicode("\xC0\xE0", 1), std::u16string(u"\u0410\u0430"));  // Cyrillic
  EXPECT_EQ(doc.ConvToUnicode("\xA5", 62), std::u16string(u"\u2022"));           // Mac Roman bullet
}

// The multi-byte code pages go through the font side's decoders into the ring.
TEST(UnicodeTest, ConvToUnicodeOfCJKCodePages) {
  CPDF doc;
  // The Shift-JIS literal is split before the A, which the compiler would otherwise read as a
  // further hex digit of \xA0. That row also mixes a two-byte and a one-byte character: three
  // bytes give two units.
  struct Case {
    int32_t codePage;
    const char* text;
    std::u16string expected;
  } cases[] = {
      {40, "\xA4\x40", u"\u4E00"},          // Big5
      {42, "\xB0\xA1", u"\uAC00"},          // EUC-KR
      {53, "\x82\xA0" "A", u"\u3042A"},    // Shift-JIS
      {41, "\xA4\xA2", u"\u3042"},          // EUC-JP
  };
  for (const Case& c : cases) {
    const char16_t* result = doc.ConvToUnicode(c.text, c.codePage);
    ASSERT_NE(result, nullptr) << c.codePage;
    EXPECT_EQ(std::u16string(result), c.expected) << c.codePage;
    // The returned pointer is the ring's own buffer, at the place convRingIndex names after the
    // call.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(result), doc.convRing[doc.convRingIndex]);
  }
}

TEST(UnicodeTest, ConversionRingKeepsFourResults) {
  CPDF doc;
  // Empty text gives null and leaves the ring where it was.
  EXPECT_EQ(doc.ConvToUnicode("", 2), nullptr);
  EXPECT_EQ(doc.ConvToUnicode(nullptr, 2), nullptr);
  EXPECT_EQ(doc.convRingIndex, -1);
  // An unknown code page still takes (and frees) a place.
  EXPECT_EQ(doc.ConvToUnicode("x", 39), nullptr);
  EXPECT_EQ(doc.convRingIndex, 0);
  EXPECT_EQ(doc.ConvToUnicode("x", 57), nullptr);
  EXPECT_EQ(doc.ConvToUnicode("x", -1), nullptr);
  // Three failed conversions have moved the index from -1 to 2.
  EXPECT_EQ(doc.convRingIndex, 2);
  doc.FreeUniBuf();
  // Back at -1, so the four texts below take places 0 to 3.
  EXPECT_EQ(doc.convRingIndex, -1);

  const char* texts[] = {"one", "two", "three", "four"};
  std::vector<const char16_t*> results;
  // Keeps the pointers, not copies, so the checks below show whether later calls disturb earlier
  // results.
  for (const char* text : texts) results.push_back(doc.ConvToUnicode(text, 2));
  // All four stay readable.
  EXPECT_EQ(std::u16string(results[0]), u"one");
  EXPECT_EQ(std::u16string(results[3]), u"four");
  // The fifth takes the first place.
  const char16_t* fifth = doc.ConvToUnicode("five", 2);
  // The index wraps from 3 to 0. results[0] must not be read from here on, as its place now holds
  // the fifth text.
  EXPECT_EQ(doc.convRingIndex, 0);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(fifth), doc.convRing[0]);
  EXPECT_EQ(std::u16string(results[1]), u"two");
  EXPECT_EQ(std::u16string(fifth), u"five");
}

TEST(UnicodeTest, CodePagesWithoutConversionGiveNull) {
  CPDF doc;
  EXPECT_EQ(doc.ConvToUnicode("x", 63), nullptr);
}

// Hebrew DOS text is stored in visual order: it is read right to left.
TEST(UnicodeTest, HebrewDosTextComesBackInLogicalOrder) {
  PPDF pdf = pdfNewPDF();
  ASSERT_NE(pdf, nullptr);
  struct Case {
    const char* text;
    std::u16string units;
  };
  // 0x80 is U+05D0 and 0x81 is U+05D1, so the stored pair 81 80 reads from the right as U+05D0
  // U+05D1. Latin runs keep their own direction and brackets still enclose their text.
  const Case cases[] = {
      {"\x81\x80", u"\u05D0\u05D1"},
      {"\x81\x80 abc", u"abc \u05D0\u05D1"},
      {"(\x82)", u"(\u05D2)"},
      {"x", u"x"},
  };
  for (const Case& c : cases) {
    const uint16_t* units = pdfConvToUnicode(pdf, c.text, 32);
    ASSERT_NE(units, nullptr) << c.text;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(units)), c.units) << c.text;
  }
  pdfDeletePDF(pdf);
}

// ISO-2022 text as encoders write it: the designation once, ASCII until SO,
// then SO and SI as often as the text changes sets.
TEST(UnicodeTest, Iso2022TextShiftsAsOftenAsItSays) {
  PPDF pdf = pdfNewPDF();
  ASSERT_NE(pdf, nullptr);
  struct Case {
    uint32_t codePage;
    const char* text;
    std::u16string units;
  };
  // ESC $ ) C names the Korean set once, SO (0x0E) switches to it and SI (0x0F) back to ASCII.
  // "0!" is 30 21; with the high bits set it is B0 A1, the EUC-KR bytes of U+AC00. Literals are
  // split after \x0E so that a following 0, 3 or E is not taken as a hex digit.
  const Case cases[] = {
      {49, "\x1B$)C\x0E" "0!\x0F \x0E" "3*\x0F", u"\uAC00 \uB098"},
      {49, "\x1B$)C\x0E" "GQ19>n\x0F \x0E" "EX=:F.\x0F", u"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8"},
      {49, "\x1B$)C\x0E" "0!\x0F\n\x0E" "3*\x0F", u"\uAC00\n\uB098"},
      {49, "\x1B$)C\x0E" "GQ19>n\x0F", u"\uD55C\uAD6D\uC5B4"},
      {49, "\x1B$)CHello\x0E" "0!\x0F", u"Hello\uAC00"},
      {49, "\x1B$)CHi \x0E" "0!\x0F", u"Hi \uAC00"},
      {47, "\x1B$)A\x0E" "VPND\x0F abc \x0E" "::WV\x0F", u"\u4E2D\u6587 abc \u6C49\u5B57"},
  };
  for (const Case& c : cases) {
    const uint16_t* units = pdfConvToUnicode(pdf, c.text, c.codePage);
    ASSERT_NE(units, nullptr) << c.text;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(units)), c.units) << c.text;
  }
  pdfDeletePDF(pdf);
}

TEST(UnicodeTest, Utf16AndUtf32Conversions) {
  PPDF pdf = pdfNewPDF();
  ASSERT_NE(pdf, nullptr);
  const uint16_t pair[] = {0xD83D, 0xDE00, 0x41, 0};
  // Goes in as the count of source units and comes back as the count of values written: the two
  // surrogates make one value, and the 0x41 after them is not converted.
  uint32_t length = 2;
  const uint32_t* wide = pdfUTF16ToUTF32Ex(pdf, pair, &length);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(wide[0], 0x1F600u);

  const uint32_t* all = pdfUTF16ToUTF32(pdf, pair);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all[0], 0x1F600u);
  EXPECT_EQ(all[1], 0x41u);
  EXPECT_EQ(all[2], 0u);

  // 0x110000 lies just above the last code point, 0x10FFFF, and is expected as the replacement
  // character U+FFFD.
  const uint32_t values[] = {0x1F600, 0x41, 0x110000, 0};
  const uint16_t* units = pdfUTF32ToUTF16(pdf, values);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  EXPECT_EQ(units[2], 0x41);
  EXPECT_EQ(units[3], 0xFFFD);
  EXPECT_EQ(units[4], 0);

  length = 1;
  units = pdfUTF32ToUTF16Ex(pdf, values, &length);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(length, 2u);
  // A zero length gives null, even though the source holds values.
  length = 0;
  EXPECT_EQ(pdfUTF32ToUTF16Ex(pdf, values, &length), nullptr);
  EXPECT_EQ(pdfUTF32ToUTF16(pdf, nullptr), nullptr);
  EXPECT_EQ(pdfFreeUniBuf(pdf), 1);
  pdfDeletePDF(pdf);
}

TEST(UnicodeTest, HelpersWithoutDocument) {
  char dest[4] = {'a', 'b', 'c', 'd'};
  // The count comes back unchanged even when the destination or the source is null.
  EXPECT_EQ(pdfCopyMem("xy", nullptr, 2), 2u);
  EXPECT_EQ(pdfCopyMem("xy", dest, 2), 2u);
  // Exactly two bytes are replaced and no terminator is added, so the string is built with an
  // explicit length.
  EXPECT_EQ(std::string(dest, 4), "xycd");
  EXPECT_EQ(pdfCopyMem(nullptr, dest, 3), 3u);
  const void* slot = nullptr;
  pdfCopyPtr(dest, &slot);
  EXPECT_EQ(slot, dest);
  EXPECT_EQ(pdfStrLenA("four"), 4u);
  EXPECT_EQ(pdfStrLenA(nullptr), 0u);
  const uint16_t text[] = {0x41, 0x42, 0};
  EXPECT_EQ(pdfStrLenW(text), 2u);
  EXPECT_EQ(pdfStrLenW(nullptr), 0u);
  EXPECT_EQ(pdfGetAllocCount(), 0);
  pdfSetDenyAllocAt(5);
  // The 5 set above is not kept, so this call leaves nothing to undo for other tests.
  EXPECT_EQ(pdfGetDenyAllocAt(), 0);
  EXPECT_EQ(pdfGetDenyCount(), 0);
  EXPECT_STREQ(pdfGetKestrovaVersion(), "2.0.46.461");
}

}  // namespace
