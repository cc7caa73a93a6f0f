// The scanning primitives and text-string conversions the readers use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/alloc.h"
#include "import/dict_scan.h"
#include "import/text_strings.h"

using namespace ZADADU;

namespace {

// Returns a view into s, not a copy, so the string must outlive every pointer taken from it.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(DictScan, FindDictKey) {
  struct Case {
    std::string dict;
    const char* key;
    std::string value;  // what follows the key; "" when not found
  };
  // Only a whole key of the outermost dictionary counts: not the prefix of /Length1, a nested key,
  // a name used as a value, or text in a string, array or comment. The search ends at the closing
  // >>.
  const Case cases[] = {
      {"<< /Length1 5 /Length 7 >>", "/Length", " 7 >>"},
      {"<< /F << /Length 3 >> /Length 9 >>", "/Length", " 9 >>"},
      {"<< /Type /Length >>", "/Length", ""},
      {"<< /A (x /Length 1) /B [/Length] /Length 2 >>", "/Length", " 2 >>"},
      {"<< /A <414C> % /Length 1\n /Length 4 >>", "/Length", " 4 >>"},
      {"<< /A 1 >> /Length 5", "/Length", ""},
      {"<< /Length", "/Length", ""},
  };
  for (const Case& c : cases) {
    const uint8_t* at = FindDictKey(c.key, U(c.dict), U(c.dict) + c.dict.size());
    // Reads on to the string's terminating NUL, so each expected value is the whole rest of the
    // buffer. Null and a pointer to the end both give "".
    const std::string found = at ? std::string(reinterpret_cast<const char*>(at)) : "";
    EXPECT_EQ(found, c.value) << c.dict;
  }
  EXPECT_EQ(FindDictKey("/A", nullptr, nullptr), nullptr);
}

TEST(DictScan, NextKeyStopsAtSlashesInStrings) {
  const std::string dict = "<< /A (x/y) >>";
  const uint8_t* p = U(dict);
  const uint8_t* end = p + dict.size();
  int32_t depth = 0;
  ASSERT_TRUE(NextKey(&p, end, &depth));
  EXPECT_EQ(p - U(dict), 3);
  // Step past the slash just found, or the next call would start on it again.
  ++p;
  ASSERT_TRUE(NextKey(&p, end, &depth));
  EXPECT_EQ(*(p - 1), 'x');
  ++p;
  EXPECT_FALSE(NextKey(&p, end, &depth));
}

TEST(DictScan, ForEachKeyMeetsKeysOfUnhandledValues) {
  // A key not in the table whose value is a dictionary: its keys are passed
  // over with it only when it is skipped whole; handled values are skipped.
  const std::string dict = "<< /X << /Pages 1 >> /Pages 2 /T (a/Pages) >>";
  static const char* const kTable[] = {"/Pages", "/T"};
  std::string seen;
  // The callback returns where scanning resumes. Skipping the value of /T whole keeps the /Pages
  // inside its string from being reported.
  ForEachKey(U(dict), U(dict) + dict.size(), kTable, 2, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    seen += std::to_string(key) + ":" + static_cast<char>(*q) + " ";
    return SkipValueToken(q, U(dict) + dict.size());
  });
  EXPECT_EQ(seen, "0:2 1:( ");
}

TEST(TextStrings, DecodeTextString) {
  struct Case {
    std::string bytes;
    bool wide;
    std::u16string units;
    uint32_t length;
  };
  // Byte strings holding a NUL need an explicit size, or the literal would end there. FE FF 00 41
  // and FF FE 41 00 both give U+0041, one unit.
  const Case cases[] = {
      {"\xFE\xFF", false, u"", 0},
      {std::string("\xFE\xFF\x00\x41", 4), true, u"A", 1},
      {std::string("\xFF\xFE\x41\x00", 4), true, u"A", 1},
      {"\xFE\xFF\x41", false, u"", 3},
      {"plain", false, u"", 5},
  };
  for (const Case& c : cases) {
    auto* block = static_cast<uint8_t*>(MemAlloc(c.bytes.size() + 1));
    std::memcpy(block, c.bytes.data(), c.bytes.size());
    uint32_t length = static_cast<uint32_t>(c.bytes.size());
    // On success length turns from bytes into UTF-16 units and block becomes null; otherwise the
    // caller still owns block.
    char16_t* wide = DecodeTextString(&block, &length);
    EXPECT_EQ(wide != nullptr, c.wide) << c.bytes;
    EXPECT_EQ(length, c.length) << c.bytes;
    if (wide != nullptr) {
      EXPECT_EQ(std::u16string(wide, length), c.units);
      EXPECT_EQ(block, nullptr);
    }
    std::free(wide);
    std::free(block);
  }
}

TEST(TextStrings, PdfDocAndWinAnsi) {
  // The literal is split because B is a hex digit and would join the escape. 0x9A, the dotless i,
  // has no WinAnsi code, and the text ends there, losing B too.
  char text[] = "A\x9A" "B";
  PDFDocToWinAnsi(text);
  EXPECT_STREQ(text, "A");
  // Bullet, euro and circumflex: 0x80 is the bullet in PDFDocEncoding but the euro in WinAnsi, so
  // each byte must be mapped exactly once.
  char bullet[] = "\x80\xA0\x1A";
  PDFDocToWinAnsi(bullet);
  EXPECT_STREQ(bullet, "\x95\x80\x88");
  WinAnsiToPDFDoc(bullet);
  EXPECT_STREQ(bullet, "\x80\xA0\x1A");
  EXPECT_EQ(PdfDocToUnicode(0x9A), u'\u0131');
  EXPECT_EQ(PdfDocToUnicode(0xA0), u'\u20AC');
  EXPECT_EQ(PdfDocToUnicode('z'), u'z');
}
