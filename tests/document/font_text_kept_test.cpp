// Imported fonts made fonts of the document (by the conformance check, the
// font repair or a replacement) keep the file's code-to-Unicode mapping:
// the written page extracts the same text as its source, every font ends
// embedded, and the page looks the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/cff_builder.h"
#include "support/pdf_check.h"
#include "support/sfnt_builder.h"
#include "support/test_paths.h"
#include "support/type1_builder.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSRGB = "/usr/share/color/icc/sRGB.icc";
const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---- LibreOffice exports, made once per scratch folder ----

const char* const kOfficeHead =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2")";

// A one-line text document in Liberation Serif.
std::string WriterDocument() {
  return std::string(kOfficeHead) + R"( office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:text-properties
  fo:font-family="'Liberation Serif'" fo:font-size="12pt"/></style:style></office:automatic-styles>
 <office:body><office:text><text:p text:style-name="P1">The quick brown fox jumps over the lazy dog.</text:p>
 </office:text></office:body>
</office:document>
)";
}

// A slide with a line of Liberation Sans, and a half-transparent rectangle
// when asked.
std::string ImpressDocument(bool transparent) {
  return std::string(kOfficeHead) + R"( office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid"
   draw:fill-color="#0000ff" draw:opacity="50%" draw:stroke="none"/></style:style>
  <style:style style:name="gr2" style:family="graphic"><style:graphic-properties draw:fill="none"
   draw:stroke="none"/></style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-family="'Liberation Sans'"
   fo:font-size="28pt"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation><draw:page draw:name="p1">)" +
         std::string(transparent ? R"(
  <draw:rect draw:style-name="gr1" svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="6cm"/>)"
                                 : "") +
         R"(
  <draw:frame draw:style-name="gr2" svg:x="2cm" svg:y="9cm" svg:width="20cm" svg:height="3cm"><draw:text-box>
   <text:p><text:span text:style-name="T1">Pack my box with five dozen liquor jugs</text:span></text:p>
  </draw:text-box></draw:frame>
 </draw:page></office:presentation></office:body>
</office:document>
)";
}

// The exported PDF of a document (writer.pdf, slide.pdf, slide-alpha.pdf);
// empty when LibreOffice is missing. All three are converted by one call.
fs::path OfficeExport(const std::string& stem) {
  if (!HaveTool("soffice")) return {};
  const fs::path dir = ScratchDir() / "font-text-kept-office";
  const char* const stems[] = {"writer", "slide", "slide-alpha"};
  bool all = true;
  for (const char* s : stems) all = all && fs::exists(dir / (std::string(s) + ".pdf"));
  if (!all) {
    fs::create_directories(dir);
    std::ofstream(dir / "writer.fodt") << WriterDocument();
    std::ofstream(dir / "slide.fodp") << ImpressDocument(false);
    std::ofstream(dir / "slide-alpha.fodp") << ImpressDocument(true);
    RunTool({"soffice", "--headless", "-env:UserInstallation=file://" + (dir / "profile").string(), "--convert-to",
             "pdf", "--outdir", dir.string(), (dir / "writer.fodt").string(), (dir / "slide.fodp").string(),
             (dir / "slide-alpha.fodp").string()});
  }
  const fs::path out = dir / (stem + ".pdf");
  return fs::exists(out) ? out : fs::path();
}

// ---- Small fonts made here ----

// A standard font without /Widths whose differences name codes below 32.
std::string StandardPage(const std::string& baseFont, const std::string& encoding, const std::string& shown) {
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 36 Tf 10 40 Td " + shown + " Tj ET",
                 {"<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " /Encoding << /Type /Encoding " +
                  encoding + " >> >>"});
}

const char* const kDescriptor =
    "/Type /FontDescriptor /FontName /ABCDEF+Test /FontBBox [0 -200 900 900] /ItalicAngle 0 /Ascent 900 "
    "/Descent -200 /CapHeight 700 /StemV 80";

// A TrueType subset as office programs write it: no /Encoding, codes 1 and
// 2 select "A" and the space through a (1,0) cmap, a ToUnicode map tells
// the characters. A damaged one lost its hhea table.
std::string TrueTypeSubsetPage(const std::string& baseFont = "ABCDEF+Test", bool damaged = false) {
  auto tables = MinimalFontTables();
  if (damaged) tables.erase("hhea");
  Bytes mac = {0, 0, 1, 6, 0, 0};  // format 0, length 262
  mac.resize(262, 0);
  mac[6 + 1] = 2;
  mac[6 + 2] = 1;
  tables["cmap"] = CmapWith(1, 0, mac);
  const std::string toUnicode =
      "/CIDInit/ProcSet findresource begin 12 dict begin begincmap /CMapName/Test def /CMapType 2 def\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n2 beginbfchar <01> <0041> <02> <0020> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 40 Tf 10 40 Td <010201> Tj ET",
                 {"<< /Type /Font /Subtype /TrueType /BaseFont /" + baseFont +
                      " /FirstChar 0 /LastChar 2 /Widths [0 667 250] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>",
                  std::string("<< ") + kDescriptor + " /Flags 4 /FontFile2 7 0 R >>",
                  Stream(AsText(BuildSfnt(tables))), Stream(toUnicode)});
}

// The same program as a WinAnsi font over its (3,1) cmap.
std::string TrueTypeWinAnsiPage() {
  std::string widths = "/FirstChar 32 /LastChar 65 /Widths [250";
  for (int c = 33; c < 65; ++c) widths += " 0";
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 40 Tf 10 40 Td (A A) Tj ET",
                 {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Test " + widths +
                      " 667] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                  std::string("<< ") + kDescriptor + " /Flags 32 /FontFile2 7 0 R >>",
                  Stream(AsText(BuildSfnt(MinimalFontTables())))});
}

// "H" and "i" at codes 1 and 2, by /Differences; the font entries given.
std::string HiFont(const std::string& subtype, const std::string& entries) {
  return "<< /Type /Font /Subtype /" + subtype +
         " /FirstChar 1 /LastChar 2 /Widths [700 300] /Encoding << /Type /Encoding /Differences [1 /H /i] >> " +
         entries + " >>";
}

std::string Type1Page() {
  Type1Spec spec;
  spec.fontName = "ABCDEF+Test";
  spec.form = Type1Form::kBinary;
  spec.glyphs = {{".notdef", BoxGlyph(0, 500, 0).bytes()},
                 {"H", BoxGlyph(50, 700, 700).bytes()},
                 {"i", BoxGlyph(50, 300, 500).bytes()}};
  const std::string program = AsText(BuildType1(spec));
  const size_t length1 = program.find("eexec") + 6;
  const size_t length3 = 8 * 65 + 12;
  const size_t length2 = program.size() - length1 - length3;
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 40 Tf 10 40 Td <0102> Tj ET",
                 {HiFont("Type1 /BaseFont /ABCDEF+Test", "/FontDescriptor 6 0 R"),
                  std::string("<< ") + kDescriptor + " /Flags 32 /FontFile 7 0 R >>",
                  Stream(program, "/Length1 " + std::to_string(length1) + " /Length2 " + std::to_string(length2) +
                                      " /Length3 " + std::to_string(length3))});
}

std::string Type1CPage() {
  CffSpec spec;
  spec.nominalWidthX = 500;
  spec.charStrings = {Type2().Op(14).bytes(), Type2().N(200).Op(14).bytes(), Type2().N(-200).Op(14).bytes()};
  spec.charset = {41, 74};  // "H", "i"
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 40 Tf 10 40 Td <0102> Tj ET",
                 {HiFont("Type1 /BaseFont /ABCDEF+Test", "/FontDescriptor 6 0 R"),
                  std::string("<< ") + kDescriptor + " /Flags 32 /FontFile3 7 0 R >>",
                  Stream(AsText(BuildCff(spec)), "/Subtype /Type1C")});
}

std::string Type3Page() {
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 40 Tf 10 40 Td <0102> Tj ET",
                 {HiFont("Type3", "/FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                                  "/CharProcs << /H 6 0 R /i 7 0 R >> /Resources << >>"),
                  Stream("700 0 d0 50 0 600 700 re f"), Stream("300 0 d0 50 0 200 500 re f")});
}

// ---- The check ----

// What the written page must keep.
struct Expect {
  int32_t check = 0;                  // pdfCheckConformance's message number; 0: passes
  const char* replaceWith = nullptr;  // pdfReplaceFontA each font with this family before
  bool repair = false;                // pdfCheckAndRepairFonts before, replacing a font
  bool sameRendering = true;          // false: the source's program cannot be drawn
};

int32_t TakeFonts(void* data, PFNT font, int32_t, const char*, const char*, int32_t, int32_t, uint32_t) {
  static_cast<std::vector<PFNT>*>(data)->push_back(font);
  return 1;
}

// The words of a page's text, and whether it holds a control character.
std::string Words(const fs::path& pdf, bool* control) {
  const std::string text = PdfToText(pdf, 1);
  std::string words, word;
  for (const char c : text + " ") {
    if (static_cast<unsigned char>(c) < 32 && c != '\n' && c != '\r' && c != '\t' && c != '\f') *control = true;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
      if (!word.empty()) words += (words.empty() ? "" : " ") + word;
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// Page 1 of source imported, replaced and checked; the written file's text,
// fonts and rendering compared with the source's.
void CheckKeepsText(const fs::path& source, const std::string& name, const Expect& expect) {
  ImportOutput out("font-text-kept-" + name + ".pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  AppendImportedPage(out, 1);
  if (expect.replaceWith != nullptr) {
    std::vector<PFNT> fonts;
    pdfEnumDocFonts(out.pdf, 0, &fonts, TakeFonts);
    ASSERT_FALSE(fonts.empty());
    for (PFNT font : fonts) EXPECT_EQ(pdfReplaceFontA(out.pdf, font, expect.replaceWith, 0, 1), 0) << out.Last();
  }
  if (expect.repair) EXPECT_EQ(pdfCheckAndRepairFonts(out.pdf), 1) << out.Last();
  ASSERT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
  const int32_t r = pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr);
  if (expect.check == 0)
    EXPECT_EQ(r, 0) << out.Last();
  else
    EXPECT_EQ(ZADADU::ErrorNumber(r), expect.check) << out.Last();
  ASSERT_EQ(pdfHaveOpenDoc(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();

  const ToolResult qpdf = QpdfCheck(out.path);
  EXPECT_EQ(qpdf.status, 0) << qpdf.output;
  bool sourceControl = false, control = false;
  const std::string before = Words(source, &sourceControl), after = Words(out.path, &control);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  EXPECT_FALSE(control && !sourceControl) << after;
  // Every font is embedded.
  const std::string fonts = RunTool({"pdffonts", out.path.string()}).output;
  size_t lines = 0;
  for (size_t at = fonts.find('\n', fonts.find("---")); at != std::string::npos && at + 1 < fonts.size();
       at = fonts.find('\n', at + 1)) {
    const std::string line = fonts.substr(at + 1, fonts.find('\n', at + 1) - at - 1);
    if (line.size() < 60) continue;
    ++lines;
    EXPECT_NE(line.find(" yes "), std::string::npos) << fonts;
  }
  EXPECT_GT(lines, 0u) << fonts;
  if (expect.sameRendering) EXPECT_LE(MeanDifference(source, out.path), 2.0);
}

struct PageCase {
  const char* name;
  std::function<fs::path()> source;
  Expect expect;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

fs::path Made(const std::string& name, const std::string& bytes) {
  return WriteScratchFile("font-text-kept-" + name + "-source.pdf", bytes);
}

class KeptText : public ::testing::TestWithParam<PageCase> {};

TEST_P(KeptText, ThroughTheCheck) {
  if (!fs::exists(kSRGB) || !fs::exists(kSans)) GTEST_SKIP() << "icc-profiles-free and Liberation fonts are needed";
  const fs::path source = GetParam().source();
  if (source.empty()) GTEST_SKIP() << "LibreOffice is needed";
  ASSERT_EQ(QpdfCheck(source).status, 0);
  CheckKeepsText(source, GetParam().name, GetParam().expect);
}

const auto kHelveticaLow = [] {
  return Made("helvetica", StandardPage("Helvetica", "/Differences [1 /H /e /l /o]", "<0102030304>"));
};
const auto kTimesLow = [] {
  return Made("times", StandardPage("Times-Roman", "/Differences [1 /H /e /l /o]", "<0102030304>"));
};
const auto kWinAnsiLow = [] {
  return Made("winansi", StandardPage("Helvetica", "/BaseEncoding /WinAnsiEncoding /Differences [20 /H /i]", "<1415>"));
};

INSTANTIATE_TEST_SUITE_P(
    FontText, KeptText,
    ::testing::Values(
        // LibreOffice's exports: TrueType subsets without /Encoding.
        PageCase{"Writer", [] { return OfficeExport("writer"); }, {}},
        PageCase{"Impress", [] { return OfficeExport("slide"); }, {}},
        PageCase{"ImpressTransparent", [] { return OfficeExport("slide-alpha"); }, {319}},
        PageCase{"WriterReplaced", [] { return OfficeExport("writer"); }, {0, "Liberation Serif"}},
        // A subset whose program is damaged takes the installed face.
        PageCase{"DamagedSubsetRepaired",
                 [] { return Made("tt-damaged", TrueTypeSubsetPage("ABCDEF+LiberationSans", true)); },
                 {0, nullptr, true, false}},
        // Standard fonts whose differences use codes below 32.
        PageCase{"Helvetica", kHelveticaLow, {}}, PageCase{"TimesRoman", kTimesLow, {}},
        PageCase{"WinAnsiCode20", kWinAnsiLow, {}},
        PageCase{"HelveticaReplaced", kHelveticaLow, {0, "Liberation Sans"}},
        PageCase{"TimesRomanReplaced", kTimesLow, {0, "Liberation Serif"}},
        PageCase{"WinAnsiCode20Replaced", kWinAnsiLow, {0, "Liberation Sans"}},
        // One of each font kind.
        PageCase{"TrueTypeSubset", [] { return Made("tt-subset", TrueTypeSubsetPage()); }, {}},
        PageCase{"TrueTypeWinAnsi", [] { return Made("tt-winansi", TrueTypeWinAnsiPage()); }, {}},
        PageCase{"Type1Differences", [] { return Made("type1", Type1Page()); }, {}},
        PageCase{"Type1C", [] { return Made("type1c", Type1CPage()); }, {}},
        PageCase{"Type3", [] { return Made("type3", Type3Page()); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zizi_test
