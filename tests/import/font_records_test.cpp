// Imported fonts measured and translated from their own records: widths,
// encodings, ToUnicode maps, CID widths and Type 3 matrices, on pages made
// here; and the records' rebuilds and matches as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/imported_font.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

using namespace std::string_literals;

using ZADADU::CIDWidthList;
using ZADADU::CodeMap;

// Entries as "first-last:width" for ranges and "first[w w]" for lists.
std::string Describe(const CIDWidthList& list) {
  // The expected strings of the width tests are in this form. CIDs 1 to 4 of width 300 read
  // "1-4:300", and a list from CID 7 holding one width of 200 reads "7[200]". Vertical metrics
  // follow the width as vx and vy, but just where vy is not 0, so horizontal lists stay short.
  // Widths are cut to whole numbers.
  std::string s;
  for (const auto& e : list) {
    if (!s.empty()) s += ' ';
    if (e->IsList()) {
      s += std::to_string(e->GetFirst()) + "[";
      for (uint32_t i = 0; i < e->GetCount(); ++i) {
        if (i != 0) s += ' ';
        s += std::to_string(static_cast<int>(e->GetWidth(i)));
        // The test is on vy alone: an entry with vy 0 is shown without its vx as well.
        if (e->GetVy(i) != 0) s += "," + std::to_string(e->GetVx(i)) + "," + std::to_string(e->GetVy(i));
      }
      s += "]";
    } else {
      s += std::to_string(e->GetFirst()) + "-" + std::to_string(e->GetLast()) + ":" +
           std::to_string(static_cast<int>(e->GetUniformWidth()));
      if (e->GetVy(0) != 0) s += "," + std::to_string(e->GetVx(0)) + "," + std::to_string(e->GetVy(0));
    }
  }
  return s;
}

// Gives out an owned entry, which push_back moves into the list. The widths belong to consecutive
// CIDs from first on, so {500, 600} from 1 covers CIDs 1 and 2.
std::unique_ptr<ZADADU::CIDWidthEntry> List(uint32_t first, std::vector<float> w) {
  return std::make_unique<ZADADU::CCIDWidthList>(first, std::move(w));
}
// Both ends belong to the range: 3 to 5 covers three CIDs.
std::unique_ptr<ZADADU::CIDWidthEntry> Range(uint32_t first, uint32_t last, float w) {
  return std::make_unique<ZADADU::CCIDWidthRange>(first, last, w);
}

// Each list is checked and, where its entries overlap or go backwards, rebuilt in rising order
// with no CID covered twice. Runs of equal widths come out as ranges and single values as lists of
// one. The second argument of CheckWidths is true just for the vertical list at the end.
TEST(FontRecords, WidthArraysOutOfOrderAreRebuilt) {
  struct Case {
    const char* name;
    // A function and not a ready list, since the entries are owned through unique_ptr and a table
    // of cases could not copy them.
    std::function<CIDWidthList()> make;
    const char* expected;
  };
  // In the second case the list gives CIDs 5 to 7 the widths 100, 100 and 200. The range 1 to 10
  // comes later, so it just fills the gaps 1 to 4 and 8 to 10. In the third the list holds 3 to 6,
  // and of the range 2 to 4 nothing but CID 2 is left.
  const Case cases[] = {
      {"in order stays", [] { CIDWidthList l; l.push_back(List(1, {500, 600})); l.push_back(Range(3, 5, 700)); return l; },
       "1[500 600] 3-5:700"},
      {"list over a range, the first wins",
       [] { CIDWidthList l; l.push_back(List(5, {100, 100, 200})); l.push_back(Range(1, 10, 300)); return l; },
       "1-4:300 5-6:100 7[200] 8-10:300"},
      {"equal neighbours become a range",
       [] { CIDWidthList l; l.push_back(List(3, {500, 500, 500, 600})); l.push_back(Range(2, 4, 900)); return l; },
       "2[900] 3-5:500 6[600]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CIDWidthList list = c.make();
    // Changes the list in place; 0 means success. ASSERT keeps a failed rebuild from being
    // described as a result.
    ASSERT_EQ(ZADADU::CheckWidths(list, false), 0);
    EXPECT_EQ(Describe(list), c.expected);
  }
  // The same rules with three numbers per CID: CIDs 1 and 2 have equal metrics and merge into a
  // range, and the later range 2 to 3 keeps just CID 3, because CID 2 is already taken.
  CIDWidthList vertical;
  vertical.push_back(std::make_unique<ZADADU::CCIDWidthList2>(
      1, std::vector<ZADADU::VerticalMetric>{{-1000, 500, 880}, {-1000, 500, 880}}));
  vertical.push_back(std::make_unique<ZADADU::CCIDWidthRange2>(2, 3, ZADADU::VerticalMetric{-900, 400, 800}));
  ASSERT_EQ(ZADADU::CheckWidths(vertical, true), 0);
  EXPECT_EQ(Describe(vertical), "1-2:-1000,500,880 3[-900,400,800]");
}

// Each map is parsed from the bare operators, without the usual CMap header, then probed code by
// code and by its count. The codes listed are samples, among them neighbours that must have no
// text, and the count shows that nothing beyond them was added.
TEST(FontRecords, CodeMapsFromToUnicodeStreams) {
  struct Case {
    const char* name;
    const char* cmap;
    std::vector<std::pair<uint32_t, std::u16string>> expected;  // code and text; empty text: no entry
    // Codes with text, not entries: a range counts each of its codes once, however many entries
    // overlap there. It takes 64 bits because a range over all four-byte codes has 0x100000000 of
    // them, one more than 32 bits can hold.
    uint64_t count;
  };
  // Where a code is met twice, the longer text stays, as <00200020> over <0020>. With one unit
  // each, the greater stays in these cases: code 0x102 keeps the range's 0x41 + 0x102 = 0x143 over
  // 0x42, while code 0x10 takes 0x62 over 0x51. Units FFFF and FFFD are dropped, so <FFFF0041>
  // leaves "A". An array shorter than its range leaves the last codes without text.
  const Case cases[] = {
      {"bfrange counts up", "1 beginbfrange <0041> <0043> <0061> endbfrange",
       {{0x41, u"a"}, {0x42, u"b"}, {0x43, u"c"}}, 3},
      {"bfrange with an array", "1 beginbfrange <01> <03> [<0041> <00660069>] endbfrange",
       {{1, u"A"}, {2, u"fi"}, {3, u""}}, 2},
      {"bfchar, comments, a code twice keeps the longer text",
       "% note\n2 beginbfchar <20> <0020> <20> <00200020> endbfchar 1 beginbfchar <41> <FFFF0041> endbfchar",
       {{0x20, u"  "}, {0x41, u"A"}}, 2},
      // Codes of up to four bytes; a range stays one piece, its unit
      // counting up past FFFF to 0000.
      {"four-byte codes, a range over all of them",
       "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange 1 beginbfrange <00000000> <FFFFFFFF> <0041> "
       "endbfrange 1 beginbfchar <000102> <0042> endbfchar",
       {{0, u"A"}, {0x10000, u"A"}, {0x102, u"\u0143"}, {0xFFFFFFFF, u"@"}}, 0x100000000},
      {"three-byte codes", "2 beginbfchar <000001> <0041> <000002> <03B1> endbfchar 1 beginbfrange <0A0000> <0A0001> "
       "<0061> endbfrange", {{1, u"A"}, {2, u"\u03B1"}, {0x0A0001, u"b"}, {0x0A0002, u""}}, 4},
      {"codes beyond four bytes are left out", "1 beginbfchar <0000000001> <0041> endbfchar", {{1, u""}}, 0},
      {"notdef ranges and CID ranges give no text",
       "1 beginnotdefrange <00> <1F> 1 endnotdefrange 1 begincidrange <0000> <00FF> 0 endcidrange", {}, 0},
      {"ends at endcmap", "1 beginbfchar <01> <0041> endbfchar endcmap 1 beginbfchar <02> <0042> endbfchar",
       {{1, u"A"}}, 1},
      // A range whose destination has no unit is left out; the map's other
      // entries stay.
      {"range to a dropped unit", "2 beginbfrange <41> <42> <FFFD> <43> <43> <0043> endbfrange",
       {{0x41, u""}, {0x42, u""}, {0x43, u"C"}}, 1},
      {"range to two digits", "1 beginbfchar <01> <0031> endbfchar 1 beginbfrange <20> <7e> <20> endbfrange",
       {{1, u"1"}, {0x20, u""}, {0x7E, u""}}, 1},
      {"full range to FFFF", "1 beginbfrange <00> <FF> <FFFF> <01> <01> <0041> endbfrange", {{0, u""}, {1, u"A"}}, 1},
      {"range to nothing", "1 beginbfrange <01> <02> <> endbfrange 1 beginbfchar <03> <0033> endbfchar",
       {{1, u""}, {3, u"3"}}, 1},
      // Ranges repeated hold one entry per code, chosen as a code met
      // twice is.
      {"repeated ranges", "3 beginbfrange <0000> <FFFF> <0041> <0000> <FFFF> <0041> <0010> <0011> <0062> endbfrange",
       {{0, u"A"}, {0x10, u"b"}, {0x11, u"c"}, {0x12, u"S"}, {0xFFFF, u"@"}}, 65536},
      {"a longer text inside a range", "1 beginbfrange <20> <2F> <0041> endbfrange 1 beginbfchar <25> <00660066> "
       "endbfchar", {{0x24, u"E"}, {0x25, u"ff"}, {0x26, u"G"}}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeMap map;
    ASSERT_EQ(ZADADU::CFont::ParseCMap(reinterpret_cast<const uint8_t*>(c.cmap), std::strlen(c.cmap), map), 0);
    EXPECT_EQ(map.GetCount(), c.count);
    for (const auto& [code, text] : c.expected) {
      // Declared anew for each code, so a failed lookup is compared with an empty text and not
      // with the one found before.
      std::u16string found;
      EXPECT_EQ(map.FindText(code, found), !text.empty()) << code;
      EXPECT_TRUE(found == text) << code;
    }
  }
}

// Whether one text serves most of a map's codes (a single code or a code of
// a range alike), and the first code whose text starts with a space.
TEST(FontRecords, TextOfMostCodesAndTheFirstSpace) {
  // most and space come from two separate questions to the same map: whether the parser may trust
  // the map as a whole, and where a space can be found in it.
  struct Case {
    const char* name;
    const char* cmap;
    bool most;
    int64_t space;  // -1: none
  };
  // The second case has A at three single codes and once in the range 0x40, 0x41: four of five
  // codes. In the third the range 0x3F to 0x42 holds one A, which makes three of six, not more
  // than half. The ligatures all begin with f, yet no two texts are equal. In the wrapping range
  // the unit is 0x41 plus the code in 16 bits, so 0x20 first appears at code 0xFFDF.
  const Case cases[] = {
      {"one text four times", "4 beginbfchar <01> <0020> <02> <0020> <03> <0020> <04> <0020> endbfchar", true, 1},
      {"a range adds to the singles' text", "3 beginbfchar <01> <0041> <02> <0041> <03> <0041> endbfchar "
       "1 beginbfrange <10> <11> <0040> endbfrange", true, -1},
      {"half is not most", "2 beginbfchar <01> <0041> <02> <0041> endbfchar 1 beginbfrange <10> <13> <003F> endbfrange",
       false, -1},
      {"ligatures share only a first unit", "4 beginbfchar <01> <00660066> <02> <00660069> <03> <0066006C> "
       "<04> <006600660069> endbfchar", false, -1},
      {"a range's space after its units wrap", "1 beginbfrange <00000000> <0001FFFF> <0041> endbfrange", false, 0xFFDF},
      {"a longer text starting with a space", "1 beginbfchar <05> <00200020> endbfchar 1 beginbfrange <0100> <01FF> "
       "<0000> endbfrange", false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeMap map;
    ASSERT_EQ(ZADADU::CFont::ParseCMap(reinterpret_cast<const uint8_t*>(c.cmap), std::strlen(c.cmap), map), 0);
    EXPECT_EQ(map.OneTextServesMost(), c.most);
    // Compared below just when a space is found, as the value means nothing otherwise. When
    // several codes qualify the lowest must come back: 5 in the last case, ahead of 0x120 in the
    // range.
    uint32_t code = 0;
    EXPECT_EQ(map.FindFirstUnit(u' ', &code), c.space >= 0);
    if (c.space >= 0) {
      EXPECT_EQ(code, c.space);
    }
  }
}

// The smallest record that can be created: it takes no object numbers and has a constant identity
// word, so GetStdFontIndex can be tried with nothing but baseFont set, without a document or an
// import.
struct TestRecord final : ZADADU::ImportedFontRecord {
  int32_t AssignNumbers(int32_t next, bool, bool) override { return next; }
  uint32_t IdentityWord() const noexcept override { return 0; }
};

TEST(FontRecords, StandardNamesAndAliases) {
  // Names must match exactly, upper and lower case included. A leading slash, a subset tag or a
  // style that is not known gives -1. An alias gets the index of its standard font: the families
  // begin at 0, 4 and 8, italic is 2 further and bold italic 3, so CourierNew,Italic is 2 and
  // Arial,BoldItalic is 7.
  const std::pair<const char*, int32_t> cases[] = {
      {"Helvetica", 4},          {"ZapfDingbats", 13},        {"Courier", 0}, {"Arial,BoldItalic", 7},
      {"TimesNewRoman", 8},      {"CourierNew,Italic", 2},    {"Arial,Black", -1}, {"/Arial", -1},
      {"ABCDEF+Helvetica", -1},  {"helvetica", -1},
  };
  for (const auto& [name, index] : cases) {
    TestRecord r;
    r.baseFont = name;
    EXPECT_EQ(r.GetStdFontIndex(), index) << name;
  }
}

TEST(FontRecords, CIDSetBitsAndTwoByteWidths) {
  ZADADU::CIDFontImport font;
  // Bits count from the high end of each byte. Bit 17 is in byte 17 / 8 = 2 at place 17 % 8 = 1,
  // which is 0x80 >> 1 = 0x40, and the set grows to three bytes to hold it.
  ASSERT_EQ(font.SetCIDSetBit(17), 0);
  EXPECT_EQ(font.cidSet, (std::vector<uint8_t>{0, 0, 0x40}));
  // The default width and the list have to be in place before BuildWidths prepares them for
  // measuring.
  font.dw = 1000;
  font.w.push_back(Range(1, 2, 500));
  ASSERT_EQ(font.BuildWidths(), 0);
  const uint8_t codes[] = {0, 1, 0, 2, 0, 9, 7};  // the odd last byte is no code
  const ZADADU::CMapCodes identity;
  // Codes 1 and 2 lie in the range and give 500 each, and code 9 falls back to the default of
  // 1000, together 2000. The seventh byte has no partner and adds nothing.
  EXPECT_DOUBLE_EQ(font.GetTextWidth(codes, 7, identity), 2000);
  // One byte alone is less than a two-byte code, so the width is 0.
  EXPECT_DOUBLE_EQ(font.GetTextWidth(codes, 1, identity), 0);
}

// The bytes of a string literal, zero bytes included.
template <size_t N>
std::string ShownBytes(const char (&literal)[N]) {
  // N counts the literal's closing zero, which is left off. Passing the length keeps zero bytes in
  // the middle, where a plain conversion from a char pointer would cut the string short.
  return std::string(literal, N - 1);
}

// Strings divided into codes by an embedded CMap's code space ranges, each
// code with the CID its entries give it.
TEST(FontRecords, CodesAndCIDsByAnEmbeddedCMap) {
  // Division comes first and mapping second: the code space ranges decide how many bytes a code
  // takes, then the CID entries are looked up for it. A code without an entry still counts and is
  // reported with CID 0.
  struct Case {
    const char* name;
    const char* cmap;
    // Some literals are written in two pieces because a hex escape takes all hex digits that
    // follow: "\x02A" would be one escape, while "\x02" "A" is two bytes.
    std::string shown;
    const char* expected;  // code:cid ...
  };
  // A CID is the entry's first CID plus the distance from the entry's first code: 0x61 in a range
  // from 0x20 to CID 1 gives 0x41 + 1 = 66. In the case past the last CID, 65534 + 1 fits and the
  // next code would be 65536, so it gets 0. The string \x81 and a space takes two bytes since 81
  // fits the first byte of <8140>, though the second byte is out of range. Without code space
  // ranges the CID entries are not used at all.
  const Case cases[] = {
      {"one byte, identity", "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <FF> 0 endcidrange",
       "\x01\x02" "A", "1:1 2:2 41:65"},
      {"one byte, a range and a char", "1 begincodespacerange <00> <ff> endcodespacerange "
       "1 begincidrange <41> <43> 10 endcidrange 1 begincidchar <20> 3 endcidchar",
       "A C\x7f", "41:10 20:3 43:12 7f:0"},
      {"one and two bytes", "2 begincodespacerange <00> <80> <8140> <9ffc> endcodespacerange "
       "1 begincidrange <8140> <817e> 633 endcidrange 1 begincidrange <20> <7e> 1 endcidrange",
       "a\x81" "Ab", "61:66 8141:634 62:67"},
      {"bytes no range holds take the shortest range whose first byte fits",
       "2 begincodespacerange <00> <7f> <8140> <9ffc> endcodespacerange", "\x81 \xf0", "8120:0 f0:0"},
      {"a code cut short at the end", "1 begincodespacerange <0000> <ffff> endcodespacerange "
       "1 begincidrange <0000> <ffff> 0 endcidrange", std::string("\x00\x05\x01", 3), "5:5 1:0"},
      {"no code space: pairs that are their CIDs", "1 begincidrange <00> <ff> 7 endcidrange", "\x01\x02\x03",
       "102:258"},
      {"a range running past the last CID", "1 begincodespacerange <00000000> <ffffffff> endcodespacerange "
       "1 begincidrange <00000000> <ffffffff> 65534 endcidrange", std::string("\x00\x00\x00\x01\x00\x00\x00\x02", 8),
       "1:65535 2:0"},
      // A later entry wins for its own codes; the earlier one keeps the rest.
      {"a cidchar inside a cidrange", "1 begincodespacerange <0000> <ffff> endcodespacerange "
       "1 begincidrange <0100> <01ff> 0 endcidrange 1 begincidchar <0102> 8 endcidchar",
       "\x01\x02\x01\x03\x01\x04\x01\xff", "102:8 103:3 104:4 1ff:255"},
      {"a small cidrange inside a larger one", "1 begincodespacerange <0000> <ffff> endcodespacerange "
       "2 begincidrange <0100> <01ff> 0 <0102> <0103> 8 endcidrange",
       "\x01\x01\x01\x02\x01\x03\x01\x04", "101:1 102:8 103:9 104:4"},
      {"a wider cidrange after a cidchar", "1 begincodespacerange <0000> <ffff> endcodespacerange "
       "1 begincidchar <0102> 8 endcidchar 1 begincidrange <0100> <01ff> 0 endcidrange "
       "1 begincidrange <0200> <0203> 1 endcidrange 1 begincidrange <0201> <0201> 9 endcidrange",
       ShownBytes("\x01\x02\x02\x00\x02\x01\x02\x03"), "102:2 200:1 201:9 203:4"},
      // Ranges held byte by byte: each byte within its own bounds.
      {"a range scattered over the codes", "1 begincodespacerange <00000000> <ffffff7f> endcodespacerange "
       "1 begincidrange <00000000> <0000ffff> 0 endcidrange",
       std::string("\x00\x00\x01\x02\x00\x00\x01\x80", 8), "102:258 180:0"},
      {"many ranges of one code, the same bytes out of them",
       "4 begincodespacerange <01020304> <01020304> <01020306> <01020306> <01020306> <01020306> <ff> <ff> "
       "endcodespacerange 1 begincidrange <00> <fe> 1 endcidrange 1 begincidrange <01020304> <01020306> 5 endcidrange",
       std::string("\x01\x02\x03\x04\x01\x02\x03\x06\x01\x02\x03\x05\x00", 13),
       "1020304:5 1020306:7 1020305:0 0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZADADU::CMapCodes codes;
    ASSERT_EQ(codes.Read(reinterpret_cast<const uint8_t*>(c.cmap), std::strlen(c.cmap)), 0);
    const std::string& bytes = c.shown;
    std::string got;
    // Calls back for each code in the order of the string and returns how many there were.
    const int32_t n = codes.ForEachCode(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<int32_t>(bytes.size()), [&](uint32_t code, uint32_t cid) {
                                          // Long enough for the widest item: a space, eight hex
                                          // digits, a colon, ten decimal digits and the closing
                                          // zero make 21.
                                          char item[32];
                                          std::snprintf(item, sizeof item, "%s%x:%u", got.empty() ? "" : " ", code,
                                                        cid);
                                          got += item;
                                        });
    EXPECT_EQ(got, c.expected);
    // Each item holds one colon, so counting colons gives the number of callbacks, which the
    // returned value must equal.
    EXPECT_EQ(n, static_cast<int32_t>(std::count(got.begin(), got.end(), ':')));
  }
}

// Predefined CMaps read by their own code space ranges, with CIDs the
// engine has no table of and, for Unicode CMaps, the codes' own text; an
// embedded CMap read after the CMaps it uses.
TEST(FontRecords, CodesOfPredefinedAndUsedCMaps) {
  // predefined is either the encoding of the font itself, when there are no streams, or the CMap
  // at the bottom of a chain of embedded ones. Each later stream is read over what the earlier
  // ones gave.
  struct Case {
    const char* name;
    const char* predefined;
    std::vector<const char*> streams;  // the root first
    std::string shown;
    const char* expected;  // code:cid ..., "?" for an unknown CID
    std::u16string text;   // the codes' own text
  };
  // The surrogate pair D840 DC0B is a single four-byte code with the text U+2000B, and so is the
  // UTF-8 sequence F0 A0 80 8B. Shift-JIS takes 41 and B1 as one byte but 82 A0 as two. In the
  // chain of two streams the second redefines <42>, so 7 replaces 2, while <41> keeps its 1. Over
  // UniKS-UCS2-H the embedded entry gives <0041> a CID, code 42 stays unknown, and the text is AB
  // all the same.
  const Case cases[] = {
      {"UCS-2", "UniGB-UCS2-H", {}, ShownBytes("\x00\x41\x4e\x2d\x00\x42\x65\x87"), "41:? 4e2d:? 42:? 6587:?", u"A\u4e2dB\u6587"},
      {"UTF-16 with a pair", "UniJIS-UTF16-H", {}, ShownBytes("\x00\x41\xd8\x40\xdc\x0b\x30\x42"), "41:? d840dc0b:? 3042:?",
       u"A\U0002000B\u3042"},
      {"UTF-8", "UniCNS-UTF8-H", {}, "A\xe4\xb8\xad\xf0\xa0\x80\x8b", "41:? e4b8ad:? f0a0808b:?",
       u"A\u4e2d\U0002000B"},
      {"Shift-JIS, one and two bytes", "90ms-RKSJ-H", {}, "A\x82\xa0" "B\x82\xa2\xb1", "41:? 82a0:? 42:? 82a2:? b1:?",
       u""},
      {"EUC", "GB-EUC-H", {}, "A\xd6\xd0", "41:? d6d0:?", u""},
      {"ISO-2022 seven bits", "H", {}, "\x24\x22\x41", "2422:? 41:0", u""},
      {"Identity alone reads pairs", "Identity-H", {}, "\x01\x02\x03", "102:258", u""},
      {"a predefined CMap the engine does not know reads pairs", "Foo-H", {}, "\x01\x02", "102:258", u""},
      {"a used CMap, then the CMap's own entries", "",
       {"1 begincodespacerange <00> <ff> endcodespacerange 1 begincidrange <41> <42> 1 endcidrange",
        "1 begincidchar <e1> 3 endcidchar 1 begincidchar <42> 7 endcidchar"},
       "A\xe1" "B", "41:1 e1:3 42:7", u""},
      {"an embedded CMap using Identity-H", "Identity-H", {"1 begincidchar <0041> 3 endcidchar"},
       ShownBytes("\x00\x41\x00\x42"), "41:3 42:66", u""},
      {"an embedded CMap using a Unicode CMap", "UniKS-UCS2-H", {"1 begincidchar <0041> 3 endcidchar"},
       ShownBytes("\x00\x41\x00\x42"), "41:3 42:?", u"AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZADADU::CMapCodes::Stream> streams;
    // The entry holds a pointer and a length into the string literals, which live as long as the
    // program does.
    for (const char* text : c.streams) streams.push_back({reinterpret_cast<const uint8_t*>(text), std::strlen(text)});
    ZADADU::CMapCodes codes;
    // The name may be empty, in which case the streams alone describe the encoding.
    ASSERT_EQ(codes.Read(c.predefined, streams), 0);
    std::string got;
    std::u16string text;
    codes.ForEachCode(reinterpret_cast<const uint8_t*>(c.shown.data()), static_cast<int32_t>(c.shown.size()),
                      [&](uint32_t code, uint32_t cid) {
                        char item[32];
                        // A separate value tells "no table for this CID" from CID 0, which is a
                        // real answer for a code without an entry.
                        if (cid == ZADADU::CMapCodes::kUnknownCID)
                          std::snprintf(item, sizeof item, "%s%x:?", got.empty() ? "" : " ", code);
                        else
                          std::snprintf(item, sizeof item, "%s%x:%u", got.empty() ? "" : " ", code, cid);
                        got += item;
                        // Adds to text, so the whole string's translation builds up over the
                        // callbacks. Codes of CMaps that are not Unicode add nothing, which is why
                        // those cases expect an empty text.
                        codes.AppendCodeText(code, &text);
                      });
    EXPECT_EQ(got, c.expected);
    // Both sides are turned into UTF-8, surrogate pairs included, so that a mismatch is printed as
    // readable text.
    EXPECT_EQ(Utf8(text), Utf8(c.text));
  }
}

// ---- Imported pages measured and translated ----

const char* const kDescriptor =
    "<< /Type /FontDescriptor /FontName /Nobody /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
    "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /MissingWidth 250 >>";

// The widths start at -1, which no case expects, so a page that brought no font fails its
// comparisons instead of passing by chance.
struct Measured {
  double width = -1;       // of the test bytes at the font's size 10
  std::u16string text;     // their translation
  double spaceWidth = -1;  // at size 10
  int32_t fonts = 0;
};

// Imports page 1 of the file and puts all questions to the document's first font before the page
// is ended and the file closed. It returns a value, so the checks are EXPECT ones and the work
// goes on after a failure; a missing font leaves the defaults.
Measured Measure(const std::string& file, const std::string& bytes) {
  Measured m;
  ImportOutput out("font-records-out.pdf");
  const std::filesystem::path source = WriteScratchFile("font-records.pdf", file);
  EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  EXPECT_EQ(pdfAppend(out.pdf), 1);
  EXPECT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  // Type 3 fonts are no fonts to list: the document's list gives them.
  ZADADU::CPDF& document = *ZADADU::DocumentOf(out.pdf);
  m.fonts = document.fonts.GetCount();
  PFNT font = m.fonts > 0 ? reinterpret_cast<PFNT>(document.fonts[0]) : nullptr;
  if (font != nullptr) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t n = static_cast<int32_t>(bytes.size());
    m.width = fntGetTextWidth(font, b, n, 0, 0, 100);
    // Holds at most 64 UTF-16 units, the limit also given to the call; the loop keeps to it as
    // well. That is ample for the short strings of the cases.
    uint16_t buffer[64] = {};
    const int32_t units = fntTranslateString2(font, b, static_cast<uint32_t>(n), buffer, 64);
    for (int32_t i = 0; i < units && i < 64; ++i) m.text.push_back(static_cast<char16_t>(buffer[i]));
    m.spaceWidth = fntGetSpaceWidth(font, 10);
  }
  // The file is finished and checked too, so each kind of font dictionary is also shown to be
  // written in valid form, not just measured.
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  EXPECT_EQ(pdfCloseFile(out.pdf), 1);
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  return m;
}

// Widths are in thousandths of the size, so at size 10 a width of 667 counts 6.67; that is the
// division by 100 in the expected values. A Type 3 font goes through its own matrix instead: 1000
// * 0.0005 * 10 = 5.
TEST(FontRecords, ImportedFontsMeasureAndTranslateWithTheirOwnTables) {
  const std::string identity = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
  struct Case {
    const char* name;
    // Objects 1 to 4 belong to the page that OnePage builds, so the first string here is object 5
    // and the references inside the strings go on from 6.
    std::vector<std::string> objects;  // the font is object 5
    std::string bytes;
    double width;  // at size 10
    std::u16string text;
    double spaceWidth;
  };
  // In the differences case C lies beyond /LastChar and takes the descriptor's /MissingWidth of
  // 250, and B reads as a space because code 66 is renamed. A ToUnicode map covers just its own
  // codes: B still comes from the encoding when <41> alone is mapped. When three of four codes map
  // to a space the whole map is ignored and ABCD is read. With /W, codes 1, 2 and 4 have 500, 600
  // and 700, and code 6 takes the /DW of 900.
  const Case cases[] = {
      {"standard Helvetica without widths", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}, "A B",
       (667 + 278 + 667) / 100.0, u"A B", 2.78},
      {"standard alias with MacRoman",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /MacRomanEncoding >>"},
       "\x8a", 556 / 100.0, u"\u00e4", 2.78},
      {"widths, differences and a missing width",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Nobody /FirstChar 65 /LastChar 66 /Widths [500 600] "
        "/Encoding 7 0 R /FontDescriptor 6 0 R >>",
        kDescriptor, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [66 /space] >>"},
       "ABC", (500 + 600 + 250) / 100.0, u"A C", 2.5},
      {"/LastChar 2147483647 with two widths",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Nobody /FirstChar 65 /LastChar 2147483647 /Widths [500 600] "
        "/FontDescriptor 6 0 R >>",
        kDescriptor},
       "AB", 11.0, u"AB", 2.5},
      {"a ToUnicode map wins over the encoding",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 6 0 R >>",
        Stream("1 beginbfchar <41> <00660069> endbfchar")},
       "AB", 12.0, u"fiB"s, 6.0},
      {"ligatures on neighbouring codes keep their ToUnicode map",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 6 0 R >>",
        Stream("4 beginbfchar <41> <00660066> <42> <00660069> <43> <0066006C> <44> <006600660069> endbfchar")},
       "ABCD", 24.0, u"fffiflffi", 6.0},
      {"a ToUnicode map giving most codes one text is set aside",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 6 0 R >>",
        Stream("4 beginbfchar <41> <0020> <42> <0020> <43> <0020> <44> <0044> endbfchar")},
       "ABCD", 24.0, u"ABCD", 6.0},
      {"a code named .notdef has no character and no width",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
        "/Differences [252 /.notdef] >> >>"},
       "A\xFC" "B", (667 + 667) / 100.0, u"AB", 2.78},
      {"Type 3 widths through the font matrix",
       {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.0005 0 0 0.0005 0 0] "
        "/CharProcs << /a 6 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [1000] >>",
        Stream("1000 0 0 0 800 800 d1 0 0 800 800 re f")},
       "A", 5.0, u"a", 2.5},
      {"Identity-H with /W and a ToUnicode range",
       {"<< /Type /Font /Subtype /Type0 /BaseFont /Nobody /Encoding /Identity-H /DescendantFonts [6 0 R] "
        "/ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Nobody " + identity +
            " /FontDescriptor 7 0 R /W [1 [500 600] 3 5 700] /DW 900 >>",
        kDescriptor, Stream("1 beginbfrange <0001> <0004> <0061> endbfrange 1 beginbfchar <0009> <0020> endbfchar")},
       // Code 6 has no text: it reads as nothing.
       std::string("\0\1\0\2\0\4\0\6", 8), (500 + 600 + 700 + 900) / 100.0, u"abd"s, 9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The page always shows a single A, so that F1 is in use; the bytes to measure are given
    // separately and need not occur on it.
    const Measured m = Measure(OnePage("/Font << /F1 5 0 R >>", "BT /F1 10 Tf 10 40 Td (A) Tj ET", c.objects),
                               c.bytes);
    // A composite font and its descendant count as one font.
    EXPECT_EQ(m.fonts, 1);
    EXPECT_NEAR(m.width, c.width, 1e-3);
    EXPECT_TRUE(m.text == c.text) << m.text.size();
    EXPECT_NEAR(m.spaceWidth, c.spaceWidth, 1e-3);
  }
}

// The records of the fonts a page made here brings; check sees the
// document's fonts in resource order, written the objects of the file
// written (qpdf's QDF form). importFlags 0 leaves the default.
void WithImportedFonts(const std::string& resources, const std::vector<std::string>& objects,
                       const std::function<void(const std::vector<ZADADU::CFont*>&)>& check,
                       int32_t importFlags = 0, const std::function<void(const std::string&)>& written = nullptr) {
  // The ASSERT macros return from this function alone. If the import fails, check is not called
  // and the caller goes on with its next case.
  ImportOutput out("font-edge-out.pdf");
  const std::filesystem::path source =
      WriteScratchFile("font-edge.pdf", OnePage(resources, "BT /F1 10 Tf 10 40 Td (A) Tj ET", objects));
  // Set before the file is opened and the page imported, so that the flags apply to both.
  if (importFlags != 0) pdfSetImportFlags(out.pdf, importFlags);
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  ZADADU::CPDF& document = *ZADADU::DocumentOf(out.pdf);
  std::vector<ZADADU::CFont*> fonts;
  // Just the pointers are copied; the fonts stay with the document.
  for (ZADADU::CFont* f : document.fonts) fonts.push_back(f);
  // Has to run while the document is open, before the page and file are closed, because it looks
  // at the document's own records.
  check(fonts);
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  EXPECT_EQ(pdfCloseFile(out.pdf), 1);
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  // The objects are read back after closing, when the file is complete. A case with nothing to
  // check there leaves the function null.
  if (written) written(QpdfObjects(out.path));
}

// How often needle stands in text.
int Count(const std::string& text, const std::string& needle) {
  // Matches do not overlap, as the search goes on behind each one. The needle must not be empty,
  // or the position would not advance. Longer words count too: "/Flags 3" would also be found in
  // "/Flags 34", so needles are chosen with the other values of the case in mind.
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

std::string Repeat(const char* word, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += word;
  return s;
}

TEST(FontRecords, EdgeCasesOfImportedDictionaries) {
  using Fonts = std::vector<ZADADU::CFont*>;
  const std::string identity = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
  // Flags and box are the two entries the cases vary; the other metrics are the same everywhere,
  // so a difference in the outcome comes from these two.
  const auto descriptor = [](const char* flags, const char* box) {
    return "<< /Type /FontDescriptor /FontName /Nobody /Flags "s + flags + " /FontBBox [" + box +
           "] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>";
  };
  const auto trueType = [](const std::string& rest) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /Nobody " + rest + " >>";
  };
  // Gives three objects, numbered 5 to 7 on the page: the composite font, its descendant and the
  // descriptor. dw is text, so fractions and values beyond 16 bits can be written as they would
  // stand in a file.
  const auto type0 = [&](const char* dw) {
    return std::vector<std::string>{
        "<< /Type /Font /Subtype /Type0 /BaseFont /Nobody /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Nobody " + identity + " /FontDescriptor 7 0 R /DW " + dw +
            " >>",
        descriptor("32", "0 -200 1000 800")};
  };
  // Relies on the loop at the end having checked the number of fonts and that each has an imported
  // record; the pointer is followed without another test.
  const auto record = [](const Fonts& f, size_t i) -> const ZADADU::ImportedFontRecord& {
    return *f.at(i)->GetImported();
  };
  struct Case {
    const char* name;
    std::string resources;
    std::vector<std::string> objects;  // from object 5
    size_t fonts;
    std::function<void(const Fonts&)> check;
    int32_t importFlags = 0;
    // Sees the objects of the finished file, where check sees the records in memory. Cases that
    // change flags or encodings use both, since a record could be right and still be written
    // wrongly.
    std::function<void(const std::string&)> written = nullptr;  // the objects written
  };
  // The result is 0x1FFFFFFE: bits 1 to 28 set and bit 0 clear. It is handed to pdfSetImportFlags
  // as a whole.
  const int32_t withBit28 = 0x0FFFFFFE | 0x10000000;
  const std::string one = "/Font << /F1 5 0 R >>";
  // Each case imports a page of its own, so no record or shared encoding carries over from one to
  // the next. The /DW case of 40000 shows the storage as a signed 16-bit number: 40000 - 65536 =
  // -25536.
  const Case cases[] = {
      {"/FirstChar 32 /LastChar 126 with 90 widths lowers LastChar to 121", one,
       {trueType("/FirstChar 32 /LastChar 126 /Widths [" + Repeat("500 ", 90) + "]")}, 1,
       [&](const Fonts& f) {
         // The widths given set the limit: 32 + 90 - 1 = 121. The range and the list then agree,
         // with one width for each code.
         EXPECT_EQ(record(f, 0).lastChar, 121);
         EXPECT_EQ(record(f, 0).widths.size(), 90u);
       }},
      {"with 100 widths the list keeps 95", one,
       {trueType("/FirstChar 32 /LastChar 126 /Widths [" + Repeat("500 ", 100) + "]")}, 1,
       [&](const Fonts& f) {
         // Here the range sets the limit: codes 32 to 126 are 95, so the last five of the 100
         // widths are dropped and /LastChar stays.
         EXPECT_EQ(record(f, 0).lastChar, 126);
         EXPECT_EQ(record(f, 0).widths.size(), 95u);
       }},
      {"a narrow font box is repaired", one,
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 6 0 R"), descriptor("32", "0 0 50 700")}, 1,
       [&](const Fonts& f) {
         // A box just 50 wide is replaced as a whole, not widened: the top goes from 700 to 900
         // and the bottom from 0 to -250. The four numbers are copied into a vector so that they
         // are compared by value and not by address.
         const double* box = record(f, 0).descriptor->fontBBox;
         EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{0, -250, 1000, 900}));
       }},
      {"a Type 3 font's box is its own",
       one,
       {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 50 700] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 "
        "R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [1000] /FontDescriptor 7 0 R >>",
        Stream("1000 0 0 0 800 800 d1 0 0 800 800 re f"), descriptor("32", "0 0 50 700")},
       1,
       [&](const Fonts& f) {
         // The same 50 by 700 box stays here, since a Type 3 font's matrix sets the scale of its
         // glyph space and a small box can be right.
         const double* box = record(f, 0).descriptor->fontBBox;
         EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{0, 0, 50, 700}));
       }},
      {"/DW 1000.7 is stored as 1000, /Identity-H as its name", one, type0("1000.7"), 1,
       [&](const Fonts& f) {
         // The fraction is cut off, not rounded, which would have given 1001.
         EXPECT_EQ(record(f, 0).descendant->dw, 1000);
         ASSERT_NE(record(f, 0).encodingPart, nullptr);
         // A predefined CMap is kept by name, without the slash, and so there is no embedded CMap
         // beside it.
         EXPECT_EQ(record(f, 0).encodingPart->cmapName, "Identity-H");
         EXPECT_EQ(record(f, 0).encodingPart->cmap, nullptr);
       }},
      {"/DW 40000 is stored as the 16-bit -25536", one, type0("40000"), 1,
       [&](const Fonts& f) { EXPECT_EQ(record(f, 0).descendant->dw, -25536); }},
      {"equal /Differences share one encoding, other ones do not", "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >>",
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /Encoding 8 0 R"),
        trueType("/FirstChar 65 /LastChar 65 /Widths [600] /Encoding 9 0 R"),
        trueType("/FirstChar 65 /LastChar 65 /Widths [500] /Encoding 10 0 R"),
        "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B /C 70 /space] >>",
        "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B /C 70 /space] >>",
        "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B /D 70 /space] >>"},
       3,
       [&](const Fonts& f) {
         // Without this, two missing encodings would compare equal below and the test of sharing
         // would prove nothing.
         ASSERT_NE(record(f, 0).encoding, nullptr);
         // Compares addresses: the two source objects, 8 and 9, are separate but equal, and must
         // end as one encoding. The third differs in a single name, D for C.
         EXPECT_EQ(record(f, 0).encoding, record(f, 1).encoding);
         EXPECT_NE(record(f, 0).encoding, record(f, 2).encoding);
       },
       0,
       // The fonts with equal differences refer to one encoding object.
       [](const std::string& objects) { EXPECT_EQ(Count(objects, "/Type /Encoding"), 2); }},
      {"symbolic flags and the base encoding choose the replacement's code page",
       "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >>",
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 8 0 R"),
        trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 9 0 R /Encoding /WinAnsiEncoding"),
        trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 9 0 R /Encoding /MacRomanEncoding"),
        descriptor("4", "0 -200 1000 800"), descriptor("32", "0 -200 1000 800")},
       3,
       [&](const Fonts& f) {
         // The symbolic font without an encoding gets 22. For the two nonsymbolic ones, which
         // share a descriptor, the base encoding decides: WinAnsi gives 2 and MacRoman 62.
         EXPECT_EQ(f[0]->ImportedCodePage(), 22);
         EXPECT_EQ(f[1]->ImportedCodePage(), 2);
         EXPECT_EQ(f[2]->ImportedCodePage(), 62);
       }},
      {"a nonsymbolic TrueType font without encoding is made symbolic, on a descriptor of its own",
       "/Font << /F1 5 0 R /F2 6 0 R >>",
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 7 0 R"),
        trueType("/FirstChar 65 /LastChar 65 /Widths [600] /FontDescriptor 7 0 R /Encoding /WinAnsiEncoding"),
        descriptor("34", "0 -200 1000 800")},
       2,
       [&](const Fonts& f) {
         // Flags 34 are 32 + 2. The nonsymbolic bit 32 goes and the symbolic bit 4 comes in, while
         // the 2 stays: 34 - 32 + 4 = 6.
         EXPECT_EQ(record(f, 0).descriptor->flags, 6u);
         EXPECT_EQ(record(f, 0).flags, 6u);
         EXPECT_EQ(f[0]->ImportedCodePage(), 22);
         // Both fonts refer to one descriptor in the source. This one has an encoding and must
         // keep 34, so the change above may not touch a shared record.
         EXPECT_EQ(record(f, 1).descriptor->flags, 34u);
         EXPECT_EQ(f[1]->ImportedCodePage(), 2);
       },
       0,
       [](const std::string& objects) {
         // One object of each kind shows that the descriptor was split in two and that neither
         // copy was written twice.
         EXPECT_EQ(Count(objects, "/Flags 6"), 1);
         EXPECT_EQ(Count(objects, "/Flags 34"), 1);
       }},
      {"a symbolic TrueType font without encoding keeps its flags", one,
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 6 0 R"),
        descriptor("5", "0 -200 1000 800")},
       1, [&](const Fonts& f) { EXPECT_EQ(record(f, 0).descriptor->flags, 5u); }, 0,
       [](const std::string& objects) { EXPECT_EQ(Count(objects, "/Flags 5"), 1); }},
      {"one flagged both symbolic and nonsymbolic is made symbolic", one,
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 6 0 R"),
        descriptor("36", "0 -200 1000 800")},
       1, [&](const Fonts& f) { EXPECT_EQ(record(f, 0).descriptor->flags, 4u); }, 0,
       [](const std::string& objects) {
         // 36 is 32 + 4, both bits at once. Taking away the 32 leaves 4, and the old value must
         // not remain anywhere in the output.
         EXPECT_EQ(Count(objects, "/Flags 4"), 1);
         EXPECT_EQ(Count(objects, "/Flags 36"), 0);
       }},
      {"a nonsymbolic Type 1 font without encoding keeps its flags", one,
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Nobody /FirstChar 65 /LastChar 65 /Widths [500] "
        "/FontDescriptor 6 0 R >>",
        descriptor("32", "0 -200 1000 800")},
       1, [&](const Fonts& f) { EXPECT_EQ(record(f, 0).descriptor->flags, 32u); }, 0,
       [](const std::string& objects) { EXPECT_EQ(Count(objects, "/Flags 32"), 1); }},
      {"import flag 0x10000000: a symbolic TrueType font loses its encoding", one,
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 6 0 R /Encoding 7 0 R"),
        descriptor("4", "0 -200 1000 800"), "<< /Type /Encoding /Differences [65 /B] >>"},
       1, [&](const Fonts& f) { EXPECT_EQ(record(f, 0).encoding, nullptr); }, withBit28,
       [](const std::string& objects) {
         // Looks for the key in any place, so neither the font's entry nor the encoding object it
         // pointed to may be written.
         EXPECT_EQ(Count(objects, "/Encoding"), 0);
         EXPECT_EQ(Count(objects, "/Flags 4"), 1);
       }},
      {"without the flag it keeps it", one,
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 6 0 R /Encoding 7 0 R"),
        descriptor("4", "0 -200 1000 800"), "<< /Type /Encoding /Differences [65 /B] >>"},
       1, [&](const Fonts& f) { EXPECT_NE(record(f, 0).encoding, nullptr); }, 0,
       [](const std::string& objects) { EXPECT_EQ(Count(objects, "/Differences"), 1); }},
      {"with the flag a nonsymbolic TrueType font without encoding keeps its flags", one,
       {trueType("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 6 0 R"),
        descriptor("32", "0 -200 1000 800")},
       1, [&](const Fonts& f) { EXPECT_EQ(record(f, 0).descriptor->flags, 32u); }, withBit28,
       [](const std::string& objects) { EXPECT_EQ(Count(objects, "/Flags 32"), 1); }},
  };
  // The expected number is checked first and the records next, so the case's own function can
  // index and follow pointers freely. These assertions leave just the lambda, which means that the
  // case's check is skipped but the file is still closed and examined.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WithImportedFonts(
        c.resources, c.objects,
        [&](const Fonts& fonts) {
          ASSERT_EQ(fonts.size(), c.fonts);
          for (ZADADU::CFont* f : fonts) ASSERT_NE(f->GetImported(), nullptr);
          c.check(fonts);
        },
        c.importFlags, c.written);
  }
}

// pdfEnumDocFonts passes the base name as the file spells it and the font
// name without a subset tag (six letters and a plus sign).
TEST(FontRecords, SubsetTagsAreLeftOutOfFontNames) {
  // Both vectors fill in the order of the walk, so the same index in each belongs to the same
  // font.
  struct Listed {
    std::vector<std::string> base, name;
  } listed;
  const std::filesystem::path source = WriteScratchFile(
      "font-subset.pdf",
      OnePage("/Font << /F1 5 0 R /F2 6 0 R >>", "BT /F1 10 Tf 10 40 Td (A) Tj /F2 10 Tf (A) Tj ET",
              {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Nobody /FirstChar 65 /LastChar 65 /Widths [500] >>",
               "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDE+Nobody /FirstChar 65 /LastChar 65 /Widths [500] >>"}));
  ImportOutput out("font-subset-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  // The callback captures nothing, as it is passed as a plain function pointer; the results travel
  // through the data pointer instead. The return value is the number of fonts passed, here both.
  EXPECT_EQ(pdfEnumDocFonts(out.pdf, 0, &listed,
                            [](void* data, PFNT, int32_t, const char* base, const char* name, int32_t, int32_t,
                               uint32_t) -> int32_t {
                              static_cast<Listed*>(data)->base.push_back(base);
                              static_cast<Listed*>(data)->name.push_back(name);
                              return 0;
                            }),
            2);
  EXPECT_EQ(listed.base, (std::vector<std::string>{"ABCDEF+Nobody", "ABCDE+Nobody"}));
  // ABCDEF+ has six letters and is removed. ABCDE+ has just five, so it is no subset tag and stays
  // part of the name.
  EXPECT_EQ(listed.name, (std::vector<std::string>{"Nobody", "ABCDE+Nobody"}));
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  EXPECT_EQ(pdfCloseFile(out.pdf), 1);
}

}  // namespace
}  // namespace zizi_test
