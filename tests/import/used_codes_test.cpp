// The codes imported content shows, checked against the fonts' embedded
// programs by the conformance consumer: a code without a glyph, a width the
// program does not draw, and the CIDs a CID font marks for its CIDSet.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "import/content_consumers.h"
#include "import/content_parser.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/cff_builder.h"
#include "support/pdf_check.h"
#include "support/sfnt_builder.h"

namespace zizi_test {
namespace {

using namespace ZADADU;

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The three-glyph TrueType program (.notdef, space 250, "A" 667 thousandths);
// a symbolic one maps "A" at U+F041 through a (3,0) cmap.
std::string TrueTypeProgram(bool symbolic) {
  auto tables = MinimalFontTables();
  if (symbolic)
    tables["cmap"] = CmapWith(3, 0, CmapFormat4({{0xF020, 0xF020, static_cast<int16_t>(1 - 0xF020)},
                                                 {0xF041, 0xF041, static_cast<int16_t>(2 - 0xF041)}}));
  return AsText(BuildSfnt(tables));
}

// A name-keyed CFF program of .notdef and "A" (width 600), or a CID-keyed
// one whose glyphs 1 and 2 are CIDs 17 (600) and 18 (1000).
std::string CffProgram(bool cidKeyed) {
  CffSpec spec;
  spec.nominalWidthX = 500;
  spec.charStrings = {Type2().Op(14).bytes(), Type2().N(100).Op(14).bytes()};
  if (cidKeyed) {
    spec.cidKeyed = true;
    spec.cidCount = 100;
    spec.charStrings.push_back(Type2().N(500).Op(14).bytes());
    spec.charset = {17, 18};
  } else {
    spec.charset = {34};  // "A"
  }
  return AsText(BuildCff(spec));
}

const char* const kDescriptor =
    "/Type /FontDescriptor /FontName /ABCDEF+Test /FontBBox [0 -200 900 900] /ItalicAngle 0 /Ascent 900 "
    "/Descent -200 /CapHeight 700 /StemV 80";

// /Widths from 32 to 66: space 250, the given widths of "A" and "B".
std::string Widths(int a, int b) {
  std::string w = "/FirstChar 32 /LastChar 66 /Widths [250";
  for (int c = 33; c < 65; ++c) w += " 0";
  return w + " " + std::to_string(a) + " " + std::to_string(b) + "]";
}

// Objects 5 on: the font, its descriptor and program (and a CIDToGIDMap).
std::vector<std::string> SimpleTrueType(int widthA, bool symbolic) {
  return {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Test " + Widths(widthA, 0) +
              " /FontDescriptor 6 0 R >>",
          std::string("<< ") + kDescriptor + " /Flags " + (symbolic ? "4" : "32") + " /FontFile2 7 0 R >>",
          Stream(TrueTypeProgram(symbolic))};
}

std::vector<std::string> SimpleCff(const std::string& widths, const std::string& encoding) {
  return {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test " + widths + encoding + " /FontDescriptor 6 0 R >>",
          std::string("<< ") + kDescriptor + " /Flags 32 /FontFile3 7 0 R >>",
          Stream(CffProgram(false), "/Subtype /Type1C")};
}

// A Type 0 font over Identity-H with the descendant's subtype, /W and
// CIDToGIDMap entry; extra objects from 9 on.
std::vector<std::string> CidFont(bool cff, const std::string& w, const std::string& cidToGid,
                                 const std::string& cmap = "/Identity-H") {
  std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding " + cmap + " /DescendantFonts [8 0 R] >>",
      std::string("<< ") + kDescriptor + " /Flags 4 " + (cff ? "/FontFile3" : "/FontFile2") + " 7 0 R >>",
      cff ? Stream(CffProgram(true), "/Subtype /CIDFontType0C") : Stream(TrueTypeProgram(false)),
      std::string("<< /Type /Font /Subtype ") + (cff ? "/CIDFontType0" : "/CIDFontType2") +
          " /BaseFont /ABCDEF+Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
          "/FontDescriptor 6 0 R /DW 1000 /W " + w + (cidToGid.empty() ? "" : " /CIDToGIDMap " + cidToGid) + " >>"};
  return objects;
}

// The same with a CIDToGIDMap stream (object 9) that maps CIDs 0-7 to no
// glyph and 8 to glyph 2 ("A").
std::vector<std::string> MappedCidFont(const std::string& w) {
  std::vector<std::string> objects = CidFont(false, w, "9 0 R");
  std::string map(18, '\0');
  map[17] = 2;
  objects.push_back(Stream(map));
  return objects;
}

struct UsedCodesCase {
  const char* name;
  std::vector<std::string> objects;
  std::string shown;  // the Tj operand
  EngineResult result;
  std::vector<uint8_t> cidSet;  // the CIDSet bits marked, for CID fonts
};

void PrintTo(const UsedCodesCase& c, std::ostream* os) { *os << c.name; }

struct ImportedPage {
  explicit ImportedPage(const UsedCodesCase& c) : out(std::string("used-codes-") + c.name + "-out.pdf") {
    source = WriteScratchFile(std::string("used-codes-") + c.name + ".pdf",
                              OnePage("/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 40 Td " + c.shown + " Tj ET", c.objects));
  }
  void Import() {
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  }
  CFont* ImportedFont() {
    for (CFont* font : DocumentOf(out.pdf)->fonts)
      if (font != nullptr && font->GetImported() != nullptr) return font;
    return nullptr;
  }
  std::filesystem::path source;
  ImportOutput out;
};

class UsedCodes : public ::testing::TestWithParam<UsedCodesCase> {};

TEST_P(UsedCodes, CheckedAgainstTheProgram) {
  const UsedCodesCase& c = GetParam();
  ImportedPage page(c);
  ASSERT_NO_FATAL_FAILURE(page.Import());
  CPDF& d = *DocumentOf(page.out.pdf);
  CConformanceConsumer consumer(d.openPage);
  EXPECT_EQ(ParseOpenContent(d, consumer), c.result);
  CFont* font = page.ImportedFont();
  ASSERT_NE(font, nullptr);
  if (const CIDFontImport* cid = font->GetImported()->descendant) {
    EXPECT_EQ(cid->cidSet, c.cidSet);
  }
  ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(page.out.pdf), 1) << page.out.Last();
  const ToolResult check = QpdfCheck(page.out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

INSTANTIATE_TEST_SUITE_P(
    Imported, UsedCodes,
    ::testing::Values(
        UsedCodesCase{"TrueTypeComplete", SimpleTrueType(667, false), "(A A)", 0, {}},
        UsedCodesCase{"TrueTypeWithoutGlyph", SimpleTrueType(667, false), "(AB)", kMissingGlyph, {}},
        UsedCodesCase{"TrueTypeWidthOff", SimpleTrueType(600, false), "(A)", kErrInconsistentWidths, {}},
        UsedCodesCase{"SymbolicTrueType", SimpleTrueType(667, true), "(A A)", 0, {}},
        UsedCodesCase{"SymbolicTrueTypeWithoutGlyph", SimpleTrueType(667, true), "(B)", kMissingGlyph, {}},
        UsedCodesCase{"CffComplete", SimpleCff(Widths(600, 0), ""), "(A)", 0, {}},
        UsedCodesCase{"CffWidthBeyondRounding", SimpleCff(Widths(610, 0), ""), "(A)", kErrInconsistentWidths, {}},
        UsedCodesCase{"CffDifferencesNameTheGlyph",
                      SimpleCff(Widths(0, 620), " /Encoding << /Differences [66 /A] >>"), "(B)",
                      kErrInconsistentWidths, {}},
        // Two-byte codes are CIDs; identity maps them to glyphs.
        UsedCodesCase{"CidTrueTypeComplete", CidFont(false, "[1 [250 667]]", "/Identity"), "<00010002>", 0,
                      {0x60}},
        UsedCodesCase{"CidTrueTypePastTheGlyphs", CidFont(false, "[1 [250 667]]", "/Identity"), "<00010003>",
                      kMissingGlyph, {0x40}},
        UsedCodesCase{"CidTrueTypeGlyphZero", CidFont(false, "[0 [500]]", ""), "<0000>", kMissingGlyph, {}},
        UsedCodesCase{"CidTrueTypeWidthOff", CidFont(false, "[1 2 600]", "/Identity"), "<0002>",
                      kErrInconsistentWidths, {}},
        UsedCodesCase{"CidTrueTypeMapped", MappedCidFont("[8 [667]]"), "<0008>", 0, {0x00, 0x80}},
        UsedCodesCase{"CidTrueTypeMappedToNothing", MappedCidFont("[7 [667]]"), "<0007>", kMissingGlyph,
                      {}},
        UsedCodesCase{"CidCffComplete", CidFont(true, "[17 [600 1000]]", ""), "<00110012>", 0, {0, 0, 0x60}},
        UsedCodesCase{"CidCffMissingCid", CidFont(true, "[17 [600 1000]]", ""), "<00110005>", kMissingGlyph,
                      {0, 0, 0x40}},
        UsedCodesCase{"CidCffPastTheCharset", CidFont(true, "[17 [600 1000 500]]", ""), "<0013>", kMissingGlyph,
                      {}},
        UsedCodesCase{"CidCffWidthOff", CidFont(true, "[17 [603]]", ""), "<0011>", kErrInconsistentWidths, {}},
        // Vertical writing compares no horizontal widths.
        UsedCodesCase{"CidCffVertical", CidFont(true, "[17 [603]]", "", "/Identity-V"), "<0011>", 0, {0, 0, 0x40}}),
    [](const ::testing::TestParamInfo<UsedCodesCase>& info) { return std::string(info.param.name); });

// Widths within rounding of the program's are taken from the program.
TEST(UsedCodes, CffWidthsWithinRoundingTakeTheProgramsWidth) {
  ImportedPage page(UsedCodesCase{"CffRounding", SimpleCff(Widths(603, 0), ""), "(A)", 0, {}});
  ASSERT_NO_FATAL_FAILURE(page.Import());
  CPDF& d = *DocumentOf(page.out.pdf);
  CConformanceConsumer consumer(d.openPage);
  ASSERT_EQ(ParseOpenContent(d, consumer), 0);
  CFont* font = page.ImportedFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetImportedWidth('A'), 600.0f);
  EXPECT_EQ(font->GetImported()->widths['A' - 32], 600.0f);
}

// With the Type 3 check, every shown code needs a glyph procedure and the
// width its d0 or d1 gives is held against the font's: a small difference
// is taken into the font, one beyond 30 text units, one for a glyph name
// two codes share, or a code past the widths cannot be repaired.
TEST(UsedCodes, Type3WidthsAreCheckedAgainstTheProcedures) {
  auto type3 = [](const std::string& widths, const std::string& differences, int lastChar) {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/Encoding << /Type /Encoding /Differences [" + differences + "] >> /FirstChar 97 /LastChar " +
           std::to_string(lastChar) + " /Widths [" + widths + "] /CharProcs << /a 6 0 R /c 6 0 R >> >>";
  };
  const std::string glyph = "750 0 d0 0 0 750 750 re f";
  struct Type3Case {
    const char* name;
    std::string font, procedure, shown;
    EngineResult result;
    float widthAfter;  // of code 97
  };
  const std::vector<Type3Case> cases = {
      {"Agree", type3("750", "97 /a", 97), glyph, "(a)", 0, 750},
      {"SmallDifferenceIsTaken", type3("700", "97 /a", 97), glyph, "(a)", 0, 750},
      {"CodeWithoutProcedure", type3("750 750", "97 /a", 98), glyph, "(ab)", kMissingGlyph, 750},
      {"CodePastTheWidths", type3("750", "97 /a 99 /c", 97), glyph, "(c)", kErrInconsistentWidths, 750},
      {"SharedGlyphName", type3("700 700", "97 /a /a", 98), glyph, "(a)", kErrInconsistentWidths, 700},
      {"FarOff", type3("750", "97 /a", 97), "40000 0 d0", "(a)", kErrInconsistentWidths, 750},
  };
  for (const Type3Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedPage page(UsedCodesCase{c.name, {c.font, Stream(c.procedure)}, c.shown, 0, {}});
    ASSERT_NO_FATAL_FAILURE(page.Import());
    CPDF& d = *DocumentOf(page.out.pdf);
    CConformanceConsumer consumer(d.openPage);
    EXPECT_EQ(ParseOpenContent(d, consumer, cpCheckType3Widths), c.result);
    CFont* font = page.ImportedFont();
    ASSERT_NE(font, nullptr);
    ASSERT_FALSE(font->GetImported()->widths.empty());
    EXPECT_EQ(font->GetImported()->widths[0], c.widthAfter);
    // Without the check the same content parses.
    CConformanceConsumer unchecked(d.openPage);
    EXPECT_EQ(ParseOpenContent(d, unchecked), 0);
    ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(page.out.pdf), 1) << page.out.Last();
  }
}

// The conformance check reports the missing glyph under its own name.
TEST(UsedCodes, ConformanceCheckReportsTheMissingGlyph) {
  ImportedPage page(UsedCodesCase{"Check", CidFont(true, "[17 [600 1000]]", ""), "<00110005>", 0, {}});
  ASSERT_NO_FATAL_FAILURE(page.Import());
  ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
  EXPECT_LT(pdfCheckConformance(page.out.pdf, 0, 0, nullptr, nullptr, nullptr), 0);
  bool reported = false;
  for (const std::string& m : page.out.reports)
    reported = reported || m.find("Missing glyph or glyph index 0 used!") != std::string::npos;
  EXPECT_TRUE(reported) << page.out.Last();
}

// Widths the check matched to the glyphs reach the written file: a Type1C
// font's /Widths take the CFF program's advance (read by fontTools), a
// Type 3 font's the width its glyph procedure sets.
TEST(UsedCodes, RepairedWidthsReachTheFile) {
  const std::string glyph = "750 0 d0 0 0 750 750 re f";
  struct Case {
    const char* name;
    std::vector<std::string> objects;
    std::string shown;
    double width;  // of the shown code in the written /Widths; 0: the CFF program's advance of "A"
  };
  const Case cases[] = {
      {"Type1C", SimpleCff(Widths(603, 0), ""), "(A)", 0},
      {"Type3",
       {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [700] "
        "/CharProcs << /a 6 0 R >> >>",
        Stream(glyph)},
       "(a)", 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedPage page(UsedCodesCase{c.name, c.objects, c.shown, 0, {}});
    ASSERT_NO_FATAL_FAILURE(page.Import());
    ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
    EXPECT_EQ(pdfCheckConformance(page.out.pdf, 0, 0, nullptr, nullptr, nullptr), 3) << page.out.Last();
    ASSERT_EQ(pdfCloseFile(page.out.pdf), 1) << page.out.Last();
    const ToolResult qpdf = QpdfCheck(page.out.path);
    EXPECT_EQ(qpdf.status, 0) << qpdf.output;
    const std::string objects = QpdfObjects(page.out.path);
    std::smatch widths;
    ASSERT_TRUE(std::regex_search(objects, widths, std::regex(R"(/Widths (\[[^\]]*\]))"))) << objects;
    std::istringstream list(widths[1].str().substr(1));
    std::vector<std::string> values;
    for (std::string w; list >> w && w != "]";) values.push_back(w);
    if (c.width != 0) {
      ASSERT_EQ(values.size(), 1u) << widths[1];
      EXPECT_EQ(std::stod(values[0]), c.width) << widths[1];
      continue;
    }
    // "A" is code 65, the 34th width from 32.
    std::smatch program;
    // By the written file's own numbers (the QDF form renumbers).
    const std::string written = ReadWholeFile(page.out.path);
    ASSERT_TRUE(std::regex_search(written, program, std::regex(R"(/FontFile3 ?(\d+) 0 R)"))) << objects;
    const std::string cff = ShowObject(page.out.path, program[1].str(), true);
    const std::filesystem::path file = WriteScratchFile("used-codes-repaired.cff", cff);
    const ToolResult advance = RunTool(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom fontTools.cffLib import CFFFontSet\nfrom fontTools.pens.basePen import NullPen\n"
         "cff = CFFFontSet()\ncff.decompile(open(sys.argv[1], 'rb'), None)\n"
         "g = cff[cff.fontNames[0]].CharStrings['A']\ng.draw(NullPen())\nprint(g.width)\n",
         file.string()});
    ASSERT_EQ(advance.status, 0) << advance.output;
    ASSERT_GT(values.size(), 33u) << widths[1];
    EXPECT_EQ(std::stod(values[33]), std::stod(advance.output)) << widths[1] << " against " << advance.output;
  }
}

}  // namespace
}  // namespace zizi_test
