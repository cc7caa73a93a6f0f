// Imported fonts made fonts of the document (by the conformance check, the
// font repair or a replacement) keep the file's code-to-Unicode mapping:
// the written page extracts the same text as its source, every font ends
// embedded, and the page looks the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "document/pages_support.h"
#include "support/cff_builder.h"
#include "support/installed_files.h"
#include "support/pdf_check.h"
#include "support/sfnt_builder.h"
#include "support/test_paths.h"
#include "support/type1_builder.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// fonts-urw-base35: a Type 1 program and CFF-outline OpenType programs.
const char* const kSymbolsType1 = "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1";
const char* const kDingbatsType1 = "/usr/share/fonts/X11/Type1/D050000L.pfb";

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

// A line of DejaVu Serif whose first word takes the ligatures ff, fi, fl
// and ffl on codes 1 to 4 (texts that share their first unit), and the
// mathematical bold capitals U+1D400 to U+1D406 (one high surrogate).
std::string LigatureDocument() {
  return std::string(kOfficeHead) + R"( office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:text-properties
  fo:font-family="'DejaVu Serif'" fo:font-size="14pt"/></style:style></office:automatic-styles>
 <office:body><office:text><text:p text:style-name="P1">fffiflffl staff office baffle )"
         "\xF0\x9D\x90\x80\xF0\x9D\x90\x81\xF0\x9D\x90\x82\xF0\x9D\x90\x83\xF0\x9D\x90\x84"
         "\xF0\x9D\x90\x85\xF0\x9D\x90\x86" R"(</text:p>
 </office:text></office:body>
</office:document>
)";
}

// A slide with a line of Arabic in DejaVu Sans, whose shaped glyphs take
// codes of their own.
std::string ArabicSlideDocument() {
  return std::string(kOfficeHead) + R"( office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:style style:name="gr2" style:family="graphic"><style:graphic-properties draw:fill="none"
   draw:stroke="none"/></style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-family="'DejaVu Sans'"
   style:font-family-complex="'DejaVu Sans'" fo:font-size="28pt" style:font-size-complex="28pt"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation><draw:page draw:name="p1">
  <draw:frame draw:style-name="gr2" svg:x="2cm" svg:y="9cm" svg:width="20cm" svg:height="3cm"><draw:text-box>
   <text:p><text:span text:style-name="T1">)"
         "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 "
         "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85"
         R"(</text:span></text:p>
  </draw:text-box></draw:frame>
 </draw:page></office:presentation></office:body>
</office:document>
)";
}

// A line of Chinese and Latin in WenQuanYi Zen Hei.
std::string ChineseDocument() {
  return std::string(kOfficeHead) + R"( office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:text-properties
  fo:font-family="'WenQuanYi Zen Hei'" style:font-family-asian="'WenQuanYi Zen Hei'" fo:font-size="24pt"
  style:font-size-asian="24pt"/></style:style></office:automatic-styles>
 <office:body><office:text><text:p text:style-name="P1">)" "\xE4\xB8\xAD\xE6\x96\x87" R"( ABC</text:p>
 </office:text></office:body>
</office:document>
)";
}

// The exported PDF of a document (writer.pdf, slide.pdf, slide-alpha.pdf,
// ligatures.pdf, arabic.pdf, chinese.pdf); empty when LibreOffice is
// missing. All are converted by one call.
fs::path OfficeExport(const std::string& stem) {
  if (!HaveTool("soffice")) return {};
  const fs::path dir = ScratchDir() / "font-text-kept-office";
  const char* const stems[] = {"writer", "slide", "slide-alpha", "ligatures", "arabic", "chinese"};
  bool all = true;
  for (const char* s : stems) all = all && fs::exists(dir / (std::string(s) + ".pdf"));
  if (!all) {
    fs::create_directories(dir);
    std::ofstream(dir / "writer.fodt") << WriterDocument();
    std::ofstream(dir / "slide.fodp") << ImpressDocument(false);
    std::ofstream(dir / "slide-alpha.fodp") << ImpressDocument(true);
    std::ofstream(dir / "ligatures.fodt") << LigatureDocument();
    std::ofstream(dir / "arabic.fodp") << ArabicSlideDocument();
    std::ofstream(dir / "chinese.fodt") << ChineseDocument();
    RunTool({"soffice", "--headless", "-env:UserInstallation=file://" + (dir / "profile").string(), "--convert-to",
             "pdf", "--outdir", dir.string(), (dir / "writer.fodt").string(), (dir / "slide.fodp").string(),
             (dir / "slide-alpha.fodp").string(), (dir / "ligatures.fodt").string(),
             (dir / "arabic.fodp").string(), (dir / "chinese.fodt").string()});
  }
  const fs::path out = dir / (stem + ".pdf");
  return fs::exists(out) ? out : fs::path();
}

const fs::path kSources = fs::path(__FILE__).parent_path() / "font_text_sources.py";

// The Writer export with its TrueType subset given a (3,0) cmap subtable
// beside its (1,0) one (cmap30), instead of it (cmap30only) or beside it
// without code 1 (cmap30gap), by fontTools; rewritten by Ghostscript's
// pdfwrite (gs), which writes both subtables itself; or with the ToUnicode
// entry of "q" (code 5) left out (noq). Made once.
fs::path WriterRewritten(const std::string& kind) {
  const fs::path writer = OfficeExport("writer");
  if (writer.empty()) return {};
  const fs::path out = writer.parent_path() / ("writer-" + kind + ".pdf");
  if (fs::exists(out)) return out;
  if (kind == "gs") {
    if (!HaveTool("gs")) return {};
    RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + out.string(),
             writer.string()});
  } else if (kind == "noq") {
    RunTool({"/usr/bin/python3", kSources.string(), "drop", writer.string(), out.string(), "0071"});
  } else {
    RunTool({"/usr/bin/python3", kSources.string(), "cmap30", writer.string(), out.string(),
             kind == "cmap30" ? "1" : kind == "cmap30only" ? "0" : "2"});
  }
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

// The ligature export whose ToUnicode map gives codes 1 to 4 the texts
// ff, fi, fl and ffi.
fs::path LigaturesFfi() {
  const fs::path ligatures = OfficeExport("ligatures");
  if (ligatures.empty()) return {};
  const fs::path out = ligatures.parent_path() / "ligatures-ffi.pdf";
  if (!fs::exists(out)) RunTool({"/usr/bin/python3", kSources.string(), "ffi", ligatures.string(), out.string()});
  return fs::exists(out) ? out : fs::path();
}

// A page of Nimbus Sans as a Type1C subset, code 252 named .notdef.
fs::path Type1CNotdefPage() {
  const fs::path out = ScratchDir() / "font-text-kept-type1c-notdef-source.pdf";
  if (!fs::exists(out) && fs::exists(kNimbusSansOtf))
    RunTool({"/usr/bin/python3", kSources.string(), "type1c", kNimbusSansOtf, out.string()});
  return fs::exists(out) ? out : fs::path();
}

// ---- The check ----

// What the written page must keep.
struct Expect {
  int32_t check = 0;                  // pdfCheckConformance's message number; 0: passes
  const char* replaceWith = nullptr;  // pdfReplaceFontA each font with this family before
  int32_t repair = -1;                // pdfCheckAndRepairFonts' result, called before; -1: not called
  bool sameRendering = true;          // false: the source's program cannot be drawn
  const char* replaceFile = nullptr;  // pdfReplaceFontExA each font with this file before
  const char* onFontFile = nullptr;   // the check's font callback gives this file
  double firstWordWidth = 0;          // the first word's width in points, in the source too
  const char16_t* drawnAs = nullptr;  // the page takes as much ink as this text in DejaVu Sans
  bool inkOfSource = false;           // ... as the source drawn with the system's fonts
  int32_t replaceRefused = 0;         // the replacement's message number; 0: it takes the face
};

int32_t TakeFonts(void* data, PFNT font, int32_t, const char*, const char*, int32_t, int32_t, uint32_t) {
  static_cast<std::vector<PFNT>*>(data)->push_back(font);
  return 1;
}

// The check's font callback: the font takes the program of a file.
struct FontSupply {
  PPDF pdf;
  const char* file;
  int32_t calls = 0;
};
int32_t SupplyFont(void* data, ZiziFont* font, const char*, int32_t, int32_t, uint32_t) {
  auto* supply = static_cast<FontSupply*>(data);
  ++supply->calls;
  return pdfReplaceFontExA(supply->pdf, reinterpret_cast<PFNT>(font), supply->file, 1);
}

// Pixels darker than mid-gray (at 50 dpi unless said).
size_t DarkPixels(const fs::path& pdf, int dpi = 50) {
  const Pixels p = RenderPage(pdf, 1, dpi);
  size_t dark = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) dark += p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2] < 3 * 128;
  return dark;
}

// Text drawn as the test pages draw theirs, in a face of the system.
size_t DrawnInk(const char* face, const char16_t* text, int dpi = 50) {
  ImportOutput out("font-text-kept-drawn.pdf");
  EXPECT_EQ(pdfAppend(out.pdf), 1);
  EXPECT_GE(pdfSetFontA(out.pdf, face, 0, 36, 1, 39), 0) << out.Last();
  EXPECT_EQ(pdfWriteTextW(out.pdf, 10, 40, reinterpret_cast<const uint16_t*>(text)), 1) << out.Last();
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  return DarkPixels(out.path, dpi);
}

double FirstWordWidth(const fs::path& pdf) {
  const std::vector<Word> words = ReadWords(pdf, 1);
  return words.empty() ? 0 : words[0].xMax - words[0].xMin;
}

// The words of a page's text, and whether it holds a control character or
// a value of the symbol area (U+F000-U+F0FF: EF 80 80 to EF 83 BF).
std::string Words(const fs::path& pdf, bool* control) {
  const std::string text = PdfToText(pdf, 1);
  for (size_t at = text.find('\xEF'); at != std::string::npos && at + 1 < text.size(); at = text.find('\xEF', at + 1))
    if (static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x83)
      *control = true;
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
  if (expect.replaceWith != nullptr || expect.replaceFile != nullptr) {
    std::vector<PFNT> fonts;
    pdfEnumDocFonts(out.pdf, 0, &fonts, TakeFonts);
    ASSERT_FALSE(fonts.empty());
    for (PFNT font : fonts) {
      const int32_t replaced = expect.replaceWith != nullptr ? pdfReplaceFontA(out.pdf, font, expect.replaceWith, 0, 1)
                                                             : pdfReplaceFontExA(out.pdf, font, expect.replaceFile, 1);
      if (expect.replaceRefused == 0)
        EXPECT_EQ(replaced, 0) << out.Last();
      else
        EXPECT_EQ(ZADADU::ErrorNumber(replaced), expect.replaceRefused) << out.Last();
    }
  }
  if (expect.repair >= 0) {
    EXPECT_EQ(pdfCheckAndRepairFonts(out.pdf), expect.repair) << out.Last();
  }
  ASSERT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
  FontSupply supply{out.pdf, expect.onFontFile};
  const int32_t r = pdfCheckConformance(out.pdf, 0, 0, &supply, expect.onFontFile != nullptr ? SupplyFont : nullptr,
                                        nullptr);
  if (expect.onFontFile != nullptr) {
    EXPECT_GT(supply.calls, 0);
  }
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
  if (expect.sameRendering) {
    EXPECT_LE(MeanDifference(source, out.path), 2.0);
    // A lost glyph or a .notdef box shows in the ink (the programs made
    // here draw little or none).
    const double dark = static_cast<double>(DarkPixels(source));
    EXPECT_NEAR(static_cast<double>(DarkPixels(out.path)), dark, 0.05 * dark);
  }
  if (expect.drawnAs != nullptr) {
    // The letters, not boxes: a box takes far more ink than a Greek letter.
    const double drawn = static_cast<double>(DrawnInk("DejaVu Sans", expect.drawnAs, 150));
    EXPECT_GT(drawn, 0);
    EXPECT_NEAR(static_cast<double>(DarkPixels(out.path, 150)), drawn, 0.05 * drawn);
  }
  if (expect.inkOfSource) {
    // The tests see no standard-font programs: the source is drawn with
    // those of the system.
    const std::string fontconfig = std::getenv("FONTCONFIG_FILE") != nullptr ? std::getenv("FONTCONFIG_FILE") : "";
    unsetenv("FONTCONFIG_FILE");
    const double dark = static_cast<double>(DarkPixels(source, 150));
    if (!fontconfig.empty()) setenv("FONTCONFIG_FILE", fontconfig.c_str(), 1);
    EXPECT_GT(dark, 0);
    EXPECT_NEAR(static_cast<double>(DarkPixels(out.path, 150)), dark, 0.05 * dark);
  }
  if (expect.firstWordWidth > 0) {
    EXPECT_NEAR(FirstWordWidth(source), expect.firstWordWidth, 0.5);
    EXPECT_NEAR(FirstWordWidth(out.path), expect.firstWordWidth, 0.5);
  }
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
  const Expect& expect = GetParam().expect;
  for (const char* file : {expect.replaceFile, expect.onFontFile})
    if (file != nullptr && !fs::exists(file)) GTEST_SKIP() << file << " is needed";
  const fs::path source = GetParam().source();
  if (source.empty()) GTEST_SKIP() << "LibreOffice, Ghostscript or fonts-urw-base35 is needed";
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
// "Hello" with "H" at code 0: 108 pt wide in Courier, 82 pt in Helvetica.
const auto kCourierCode0 = [] {
  return Made("courier-0", StandardPage("Courier", "/Differences [0 /H /e /l /o]", "<0001020203>"));
};
const auto kHelveticaCode0 = [] {
  return Made("helvetica-0", StandardPage("Helvetica", "/Differences [0 /H /e /l /o]", "<0001020203>"));
};
// Code 252 ("\xFC" in WinAnsi) named .notdef inside "Hello": no glyph, no text.
const auto kHelveticaNotdef = [] {
  return Made("helvetica-notdef",
              StandardPage("Helvetica", "/BaseEncoding /WinAnsiEncoding /Differences [252 /.notdef]", "(He\\374llo)"));
};
// Standard fonts the importer takes as its own.
const auto kHelloWorld = [] {
  return Made("hello", OnePage("/Font << /F1 5 0 R >>", "BT /F1 36 Tf 10 40 Td (Hello World) Tj ET",
                               {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
};
// What "abgdp" in Symbol and "3456" in ZapfDingbats stand for.
const char16_t* const kGreek = u"\u03B1\u03B2\u03B3\u03B4\u03C0";
const char16_t* const kChecks = u"\u2713\u2714\u2715\u2716";
const auto kSymbol = [] {
  return Made("symbol", OnePage("/Font << /F1 5 0 R >>", "BT /F1 36 Tf 10 40 Td (abgdp) Tj ET",
                                {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}));
};
const auto kDingbats = [] {
  return Made("dingbats", OnePage("/Font << /F1 5 0 R >>", "BT /F1 36 Tf 10 40 Td (3456) Tj ET",
                                  {"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"}));
};
// The same fonts as other writers give them: a TrueType font with its
// widths and a descriptor flagged symbolic, but no program.
std::string DescribedSymbolPage(const std::string& name, const std::string& text, const std::string& widths) {
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 36 Tf 10 40 Td (" + text + ") Tj ET",
                 {"<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " " + widths + " /FontDescriptor 6 0 R >>",
                  "<< /Type /FontDescriptor /FontName /" + name +
                      " /Flags 4 /FontBBox [-180 -293 1090 1010] /ItalicAngle 0 /Ascent 1010 /Descent -293 "
                      "/CapHeight 673 /StemV 85 >>"});
}
const auto kSymbolDescribed = [] {
  return Made("symbol-described",
              DescribedSymbolPage("Symbol", "abgdp", "/FirstChar 97 /LastChar 112 /Widths [631 549 0 494 0 0 411 0 0 0 "
                                                     "0 0 0 0 0 549]"));
};
const auto kDingbatsDescribed = [] {
  return Made("dingbats-described",
              DescribedSymbolPage("ZapfDingbats", "3456", "/FirstChar 51 /LastChar 54 /Widths [755 846 762 761]"));
};
// Symbol and ZapfDingbats without a program but with differences of their
// own, with a descriptor or without: "abgdc" reads "πΣγδχ" and "3456"
// reads "✕✔✕✖" (a21 is ✕, a20 ✔); the codes the differences leave keep
// the fonts' own characters.
const char16_t* const kGreekDifferences = u"\u03C0\u03A3\u03B3\u03B4\u03C7";
const char16_t* const kChecksDifferences = u"\u2715\u2714\u2715\u2716";
std::string OwnDifferencesPage(const std::string& name, const std::string& text, const std::string& differences,
                               const std::string& widths, bool described) {
  std::vector<std::string> objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " " + widths +
                                      " /Encoding << /Type /Encoding /Differences [" + differences + "] >>" +
                                      (described ? " /FontDescriptor 6 0 R >>" : " >>")};
  if (described)
    objects.push_back("<< /Type /FontDescriptor /FontName /" + name +
                      " /Flags 4 /FontBBox [-180 -293 1090 1010] /ItalicAngle 0 /Ascent 1010 /Descent -293 "
                      "/CapHeight 673 /StemV 85 >>");
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 36 Tf 10 40 Td (" + text + ") Tj ET", objects);
}
fs::path SymbolDifferences(bool described) {
  return Made(described ? "symbol-differences" : "symbol-differences-bare",
              OwnDifferencesPage("Symbol", "abgdc", "97 /pi /Sigma",
                                 "/FirstChar 97 /LastChar 103 /Widths [549 592 549 494 0 0 411]", described));
}
fs::path DingbatsDifferences(bool described) {
  return Made(described ? "dingbats-differences" : "dingbats-differences-bare",
              OwnDifferencesPage("ZapfDingbats", "3456", "51 /a21 /a20",
                                 "/FirstChar 51 /LastChar 54 /Widths [762 846 762 761]", described));
}
const auto kSymbolDifferences = [] { return SymbolDifferences(true); };
const auto kDingbatsDifferences = [] { return DingbatsDifferences(true); };
const auto kSymbolDifferencesBare = [] { return SymbolDifferences(false); };
const auto kDingbatsDifferencesBare = [] { return DingbatsDifferences(false); };
INSTANTIATE_TEST_SUITE_P(
    FontText, KeptText,
    ::testing::Values(
        // LibreOffice's exports: TrueType subsets without /Encoding.
        PageCase{"Writer", [] { return OfficeExport("writer"); }, {}},
        PageCase{"Impress", [] { return OfficeExport("slide"); }, {}},
        PageCase{"ImpressTransparent", [] { return OfficeExport("slide-alpha"); }, {319}},
        PageCase{"WriterReplaced", [] { return OfficeExport("writer"); }, {.replaceWith = "Liberation Serif"}},
        // A subset whose program is damaged takes the installed face.
        PageCase{"DamagedSubsetRepaired",
                 [] { return Made("tt-damaged", TrueTypeSubsetPage("ABCDEF+LiberationSans", true)); },
                 {.repair = 1, .sameRendering = false}},
        // Standard fonts whose differences use codes below 32.
        PageCase{"Helvetica", kHelveticaLow, {}}, PageCase{"TimesRoman", kTimesLow, {}},
        PageCase{"WinAnsiCode20", kWinAnsiLow, {}},
        PageCase{"HelveticaReplaced", kHelveticaLow, {.replaceWith = "Liberation Sans"}},
        PageCase{"TimesRomanReplaced", kTimesLow, {.replaceWith = "Liberation Serif"}},
        PageCase{"WinAnsiCode20Replaced", kWinAnsiLow, {.replaceWith = "Liberation Sans"}},
        // One of each font kind.
        PageCase{"TrueTypeSubset", [] { return Made("tt-subset", TrueTypeSubsetPage()); }, {}},
        PageCase{"TrueTypeWinAnsi", [] { return Made("tt-winansi", TrueTypeWinAnsiPage()); }, {}},
        PageCase{"Type1Differences", [] { return Made("type1", Type1Page()); }, {}},
        PageCase{"Type1C", [] { return Made("type1c", Type1CPage()); }, {}},
        PageCase{"Type3", [] { return Made("type3", Type3Page()); }, {}},
        // TrueType subsets read through a (3,0) cmap: U+F000 + code.
        PageCase{"WriterSymbolCmap", [] { return WriterRewritten("cmap30"); }, {}},
        PageCase{"WriterSymbolCmapRepaired", [] { return WriterRewritten("cmap30"); }, {.repair = 0}},
        PageCase{"WriterSymbolCmapOnly", [] { return WriterRewritten("cmap30only"); }, {}},
        PageCase{"WriterSymbolCmapOnlyRepaired", [] { return WriterRewritten("cmap30only"); }, {.repair = 0}},
        // Code 1 has its glyph only through the (1,0) subtable, which the
        // rebuilt program drops: the check refuses rather than lose it.
        PageCase{"WriterSymbolCmapWithoutCode1", [] { return WriterRewritten("cmap30gap"); },
                 {.check = 309, .sameRendering = false}},
        PageCase{"WriterGhostscript", [] { return WriterRewritten("gs"); }, {}},
        PageCase{"WriterGhostscriptRepaired", [] { return WriterRewritten("gs"); }, {.repair = 0}},
        // ToUnicode maps whose neighbouring texts share their first unit.
        PageCase{"WriterLigatures", [] { return OfficeExport("ligatures"); }, {}},
        PageCase{"WriterLigaturesFfi", LigaturesFfi, {}},
        // A code the ToUnicode map leaves out reads as nothing, as in the
        // source, not as a control character. A face found by the text
        // finds no glyph for it, which would show a box: the replacement
        // is refused and the page keeps its own program.
        PageCase{"WriterWithoutQ", [] { return WriterRewritten("noq"); }, {}},
        PageCase{"WriterWithoutQReplaced", [] { return WriterRewritten("noq"); },
                 {.replaceWith = "Liberation Serif", .replaceRefused = 309}},
        PageCase{"WriterWithoutQReplacedByFile", [] { return WriterRewritten("noq"); },
                 {.replaceFile = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                  .replaceRefused = 309}},
        // Shaped Arabic: another program shows the letters' plain forms.
        PageCase{"ImpressArabic", [] { return OfficeExport("arabic"); }, {}},
        PageCase{"ImpressArabicReplaced", [] { return OfficeExport("arabic"); },
                 {.replaceWith = "DejaVu Sans", .sameRendering = false}},
        PageCase{"ImpressArabicReplacedByFile", [] { return OfficeExport("arabic"); },
                 {.sameRendering = false, .replaceFile = kDejaVuSans}},
        // A standard font's code 0 keeps its width.
        PageCase{"CourierCode0", kCourierCode0, {.firstWordWidth = 108}},
        PageCase{"CourierCode0Replaced", kCourierCode0, {.replaceWith = "Liberation Mono", .firstWordWidth = 108}},
        PageCase{"HelveticaCode0", kHelveticaCode0, {.firstWordWidth = 82}},
        PageCase{"HelveticaCode0Replaced", kHelveticaCode0, {.replaceFile = kSans, .firstWordWidth = 82}},
        // A code named .notdef stays without glyph and text.
        PageCase{"HelveticaNotdef", kHelveticaNotdef, {}},
        PageCase{"HelveticaNotdefReplaced", kHelveticaNotdef, {.replaceWith = "Liberation Sans"}},
        PageCase{"HelveticaNotdefReplacedByFile", kHelveticaNotdef, {.replaceFile = kSans}},
        PageCase{"Type1CNotdef", Type1CNotdefPage, {}},
        PageCase{"Type1CNotdefReplaced", Type1CNotdefPage, {.replaceWith = "Liberation Sans"}},
        PageCase{"Type1CNotdefReplacedByFile", Type1CNotdefPage, {.replaceFile = kSans}},
        // Standard fonts the importer took as its own take a program.
        PageCase{"HelveticaReplacedByName", kHelloWorld, {.replaceWith = "Liberation Sans"}},
        PageCase{"HelveticaReplacedByFile", kHelloWorld, {.replaceFile = kSans}},
        PageCase{"SymbolReplacedByType1File", kSymbol, {.sameRendering = false, .replaceFile = kSymbolsType1}},
        PageCase{"SymbolFromFontCallback", kSymbol, {.sameRendering = false, .onFontFile = kSymbolsType1}},
        // An ordinary Unicode face finds each code's glyph by the code's
        // standard character.
        PageCase{"SymbolReplacedByUnicodeFile", kSymbol,
                 {.sameRendering = false, .replaceFile = kDejaVuSans, .drawnAs = kGreek}},
        PageCase{"SymbolReplacedByUnicodeFace", kSymbol,
                 {.replaceWith = "DejaVu Sans", .sameRendering = false, .drawnAs = kGreek}},
        PageCase{"SymbolFromFontCallbackUnicode", kSymbol,
                 {.sameRendering = false, .onFontFile = kDejaVuSans, .drawnAs = kGreek}},
        PageCase{"DingbatsReplacedByUnicodeFile", kDingbats,
                 {.sameRendering = false, .replaceFile = kDejaVuSans, .drawnAs = kChecks}},
        PageCase{"DingbatsReplacedByUnicodeFace", kDingbats,
                 {.replaceWith = "DejaVu Sans", .sameRendering = false, .drawnAs = kChecks}},
        PageCase{"DingbatsFromFontCallbackUnicode", kDingbats,
                 {.sameRendering = false, .onFontFile = kDejaVuSans, .drawnAs = kChecks}},
        // A face without the check marks: the check refuses to show its
        // boxes.
        PageCase{"DingbatsReplacedByLatinFile", kDingbats,
                 {.check = 309, .sameRendering = false, .replaceFile = kSans}},
        PageCase{"DingbatsFromFontCallbackLatin", kDingbats,
                 {.check = 309, .sameRendering = false, .onFontFile = kSans}},
        // A program whose glyph names (a20) tell readers nothing: the
        // ToUnicode map tells the standard characters.
        PageCase{"DingbatsReplacedByType1File", kDingbats, {.sameRendering = false, .replaceFile = kDingbatsType1}},
        // The same with widths and a symbolic descriptor: still the
        // standard fonts.
        PageCase{"DescribedSymbolReplacedByUnicodeFile", kSymbolDescribed,
                 {.sameRendering = false, .replaceFile = kDejaVuSans, .drawnAs = kGreek}},
        PageCase{"DescribedSymbolReplacedByUnicodeFace", kSymbolDescribed,
                 {.replaceWith = "DejaVu Sans", .sameRendering = false, .drawnAs = kGreek}},
        PageCase{"DescribedSymbolFromFontCallbackUnicode", kSymbolDescribed,
                 {.sameRendering = false, .onFontFile = kDejaVuSans, .drawnAs = kGreek}},
        PageCase{"DescribedDingbatsReplacedByUnicodeFile", kDingbatsDescribed,
                 {.sameRendering = false, .replaceFile = kDejaVuSans, .drawnAs = kChecks}},
        PageCase{"DescribedDingbatsReplacedByUnicodeFace", kDingbatsDescribed,
                 {.replaceWith = "DejaVu Sans", .sameRendering = false, .drawnAs = kChecks}},
        PageCase{"DescribedDingbatsFromFontCallbackUnicode", kDingbatsDescribed,
                 {.sameRendering = false, .onFontFile = kDejaVuSans, .drawnAs = kChecks}},
        // Differences of their own: the codes they name show those glyphs,
        // the others the fonts' own characters, in a Unicode face and in
        // the fonts' own Type 1 programs.
        PageCase{"SymbolDifferencesReplacedByUnicodeFile", kSymbolDifferences,
                 {.sameRendering = false, .replaceFile = kDejaVuSans, .drawnAs = kGreekDifferences}},
        PageCase{"SymbolDifferencesReplacedByUnicodeFace", kSymbolDifferences,
                 {.replaceWith = "DejaVu Sans", .sameRendering = false, .drawnAs = kGreekDifferences}},
        PageCase{"SymbolDifferencesFromFontCallbackUnicode", kSymbolDifferences,
                 {.sameRendering = false, .onFontFile = kDejaVuSans, .drawnAs = kGreekDifferences}},
        PageCase{"SymbolDifferencesReplacedByType1File", kSymbolDifferences,
                 {.sameRendering = false, .replaceFile = kSymbolsType1, .inkOfSource = true}},
        PageCase{"BareSymbolDifferencesReplacedByUnicodeFile", kSymbolDifferencesBare,
                 {.sameRendering = false, .replaceFile = kDejaVuSans, .drawnAs = kGreekDifferences}},
        PageCase{"DingbatsDifferencesReplacedByUnicodeFile", kDingbatsDifferences,
                 {.sameRendering = false, .replaceFile = kDejaVuSans, .drawnAs = kChecksDifferences}},
        PageCase{"DingbatsDifferencesReplacedByUnicodeFace", kDingbatsDifferences,
                 {.replaceWith = "DejaVu Sans", .sameRendering = false, .drawnAs = kChecksDifferences}},
        PageCase{"DingbatsDifferencesFromFontCallbackUnicode", kDingbatsDifferences,
                 {.sameRendering = false, .onFontFile = kDejaVuSans, .drawnAs = kChecksDifferences}},
        PageCase{"DingbatsDifferencesReplacedByType1File", kDingbatsDifferences,
                 {.sameRendering = false, .replaceFile = kDingbatsType1, .inkOfSource = true}},
        PageCase{"BareDingbatsDifferencesFromFontCallbackUnicode", kDingbatsDifferencesBare,
                 {.sameRendering = false, .onFontFile = kDejaVuSans, .drawnAs = kChecksDifferences}}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller's own Symbol and ZapfDingbats, set with the WinAnsi code page,
// given a Unicode face by name, by file or by the check's callback: each
// code keeps its standard character, read and drawn.
TEST(FontText, AStandardSymbolFontSetUnderWinAnsiKeepsItsCharacters) {
  if (!fs::exists(kSRGB) || !fs::exists(kDejaVuSans)) GTEST_SKIP() << "icc-profiles-free and DejaVu are needed";
  struct Font {
    const char* name;
    const char* codes;
    const char16_t* text;
  };
  for (const Font& font : {Font{"Symbol", "abgdp", kGreek}, Font{"ZapfDingbats", "3456", kChecks}}) {
    const double drawn = static_cast<double>(DrawnInk("DejaVu Sans", font.text));
    for (const char* way : {"name", "file", "callback"}) {
      SCOPED_TRACE(std::string(font.name) + " by " + way);
      ImportOutput out("font-text-kept-own-symbol.pdf");
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      const int32_t handle = pdfSetFontA(out.pdf, font.name, 0, 36, 0, 2);
      ASSERT_GE(handle, 0) << out.Last();
      ASSERT_EQ(pdfWriteTextA(out.pdf, 10, 40, font.codes), 1) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      std::vector<PFNT> fonts;
      pdfEnumDocFonts(out.pdf, 0, &fonts, TakeFonts);
      ASSERT_EQ(fonts.size(), 1u);
      if (std::strcmp(way, "name") == 0) {
        EXPECT_EQ(pdfReplaceFontA(out.pdf, fonts[0], "DejaVu Sans", 0, 1), 0) << out.Last();
      } else if (std::strcmp(way, "file") == 0) {
        EXPECT_EQ(pdfReplaceFontExA(out.pdf, fonts[0], kDejaVuSans, 1), 0) << out.Last();
      }
      ASSERT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
      FontSupply supply{out.pdf, kDejaVuSans};
      EXPECT_EQ(pdfCheckConformance(out.pdf, 0, 0, &supply, SupplyFont, nullptr), 0) << out.Last();
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      bool control = false;
      EXPECT_EQ(Words(out.path, &control), Utf8(std::u16string(font.text)));
      EXPECT_FALSE(control);
      EXPECT_NEAR(static_cast<double>(DarkPixels(out.path)), drawn, 0.05 * drawn);
    }
  }
}

// Dark pixels of a page (at 72 dpi unless said) inside a word's box (in
// points, y from the top).
size_t DarkPixelsIn(const fs::path& pdf, const Word& box, int dpi = 72) {
  const Pixels p = RenderPage(pdf, 1, dpi);
  const double k = dpi / 72.0;
  size_t dark = 0;
  for (int y = std::max(0, int(box.yMin * k)); y < std::min(p.height, int(box.yMax * k) + 1); ++y)
    for (int x = std::max(0, int(box.xMin * k)); x < std::min(p.width, int(box.xMax * k) + 1); ++x)
      dark += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2] < 3 * 128;
  return dark;
}

// A face without the glyphs a page shows is refused, by the replacement or
// by the check, or it draws them: the Chinese of a LibreOffice export given
// DejaVu Sans by name or by file.
TEST(FontReplace, AFaceLackingTheShownGlyphsIsRefusedOrDrawsThem) {
  if (!fs::exists(kSRGB) || !fs::exists(kDejaVuSans)) GTEST_SKIP() << "icc-profiles-free and DejaVu are needed";
  const fs::path source = OfficeExport("chinese");
  if (source.empty()) GTEST_SKIP() << "LibreOffice is needed";
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
  Word box{};
  for (const Word& w : ReadWords(source, 1))
    if (w.text == chinese) box = w;
  ASSERT_GT(box.xMax, box.xMin) << "no word " << chinese;
  const size_t sourceDark = DarkPixelsIn(source, box);
  ASSERT_GT(sourceDark, 0u);
  for (const bool byName : {true, false}) {
    SCOPED_TRACE(byName ? "by name" : "by file");
    ImportOutput out(std::string("font-text-kept-chinese-") + (byName ? "name" : "file") + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    AppendImportedPage(out, 1);
    std::vector<PFNT> fonts;
    pdfEnumDocFonts(out.pdf, 0, &fonts, TakeFonts);
    ASSERT_FALSE(fonts.empty());
    bool refused = false;
    for (PFNT font : fonts) {
      const int32_t r = byName ? pdfReplaceFontA(out.pdf, font, "DejaVu Sans", 0, 1)
                               : pdfReplaceFontExA(out.pdf, font, kDejaVuSans, 1);
      refused = refused || r < 0;
    }
    ASSERT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
    const int32_t checked = pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr);
    if (checked != 0) {
      EXPECT_EQ(ZADADU::ErrorNumber(checked), 309) << out.Last();
      refused = true;
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    if (!refused) {
      EXPECT_GE(2 * DarkPixelsIn(out.path, box), sourceDark);
    }
  }
}

// Symbol given a TrueType face read by code, whose only cmap subtable is a
// (1,0) or a (3,0) one: each code shows the face's glyph of that code.
TEST(FontReplace, SymbolTakesAFaceReadByCode) {
  if (!fs::exists(kSRGB) || !fs::exists(kDejaVuSans)) GTEST_SKIP() << "icc-profiles-free and DejaVu are needed";
  for (const char* cmap : {"10", "10f6", "30"}) {
    SCOPED_TRACE(std::string("cmap ") + cmap);
    const fs::path face = ScratchDir() / (std::string("font-text-kept-symbol-face-") + cmap + ".ttf");
    RunTool({"/usr/bin/python3", kSources.string(), "symbolface", kDejaVuSans, face.string(), cmap});
    ASSERT_TRUE(fs::exists(face));
    const std::string path = face.string();
    CheckKeepsText(kSymbol(), std::string("symbol-face-") + cmap,
                   {.sameRendering = false, .replaceFile = path.c_str(), .drawnAs = kGreek});
  }
}

// Page 1 of source imported (default flags): *font gets its one font.
void ImportTheOneFont(ImportOutput& out, const fs::path& source, PFNT* font) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  AppendImportedPage(out, 1);
  std::vector<PFNT> fonts;
  pdfEnumDocFonts(out.pdf, 0, &fonts, TakeFonts);
  ASSERT_EQ(fonts.size(), 1u);
  *font = fonts[0];
}

// The same faces given by file and written without the check: refused, or
// the codes show the face's glyphs, embedded.
TEST(FontReplace, SymbolTakesAFaceReadByCodeWithoutTheCheck) {
  if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu is needed";
  const double drawn = static_cast<double>(DrawnInk("DejaVu Sans", kGreek, 150));
  for (const char* cmap : {"10f6", "30"}) {
    SCOPED_TRACE(std::string("cmap ") + cmap);
    const fs::path face = ScratchDir() / (std::string("font-text-kept-symbol-face-") + cmap + ".ttf");
    RunTool({"/usr/bin/python3", kSources.string(), "symbolface", kDejaVuSans, face.string(), cmap});
    ASSERT_TRUE(fs::exists(face));
    ImportOutput out(std::string("font-text-kept-symbol-face-unchecked-") + cmap + ".pdf");
    PFNT font = nullptr;
    ImportTheOneFont(out, kSymbol(), &font);
    ASSERT_NE(font, nullptr);
    const int32_t r = pdfReplaceFontExA(out.pdf, font, face.c_str(), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    if (r < 0) continue;
    EXPECT_EQ(r, 0);
    bool control = false;
    EXPECT_EQ(Words(out.path, &control), Utf8(std::u16string(kGreek)));
    const std::string listed = RunTool({"pdffonts", out.path.string()}).output;
    EXPECT_EQ(listed.find(" no "), std::string::npos) << listed;
    EXPECT_NEAR(static_cast<double>(DarkPixels(out.path, 150)), drawn, 0.05 * drawn);
  }
}

// A symbolic subset of WenQuanYi Zen Hei (中文字 under codes 97-99) given
// DejaVu Sans by file or by name, which lacks those glyphs, and written
// without the check: refused, or the page draws them; the face's own file
// is taken.
TEST(FontReplace, AFaceLackingASubsetsGlyphsIsRefusedWithoutTheCheck) {
  const char* const zenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  if (!fs::exists(kDejaVuSans) || !fs::exists(zenHei)) GTEST_SKIP() << "DejaVu and WenQuanYi are needed";
  const fs::path source = ScratchDir() / "font-text-kept-zenhei-source.pdf";
  const std::string word = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97";
  if (!fs::exists(source))
    RunTool({"/usr/bin/python3", (kSources.parent_path() / "font_road_sources.py").string(), "symbolic", zenHei,
             source.string(), "97", word});
  ASSERT_TRUE(fs::exists(source));
  const std::vector<Word> words = ReadWords(source, 1);
  ASSERT_EQ(words.size(), 1u);
  ASSERT_EQ(words[0].text, word);
  const size_t sourceDark = DarkPixelsIn(source, words[0], 150);
  ASSERT_GT(sourceDark, 0u);
  // A face by file, or by name (the family of DejaVu Sans' file).
  for (const char* face : {kDejaVuSans, "DejaVu Sans", zenHei}) {
    SCOPED_TRACE(face);
    ImportOutput out("font-text-kept-zenhei.pdf");
    PFNT font = nullptr;
    ImportTheOneFont(out, source, &font);
    ASSERT_NE(font, nullptr);
    const int32_t r = face[0] == '/' ? pdfReplaceFontExA(out.pdf, font, face, 1)
                                     : pdfReplaceFontA(out.pdf, font, face, 0, 1);
    if (face == zenHei) {
      EXPECT_EQ(r, 0) << out.Last();
    } else if (r < 0) {
      EXPECT_EQ(ZADADU::ErrorNumber(r), 309) << out.Last();
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    EXPECT_NE(PdfToText(out.path, 1).find(word), std::string::npos);
    EXPECT_GE(2 * DarkPixelsIn(out.path, words[0], 150), sourceDark);
  }
}

// A CFF-outline OpenType program writes two-byte codes: it cannot show a
// simple font's codes, so the replacement refuses, or keeps them readable.
TEST(FontReplace, OpenTypeWithCffOutlinesKeepsTheCodesOrRefuses) {
  if (!fs::exists(kNimbusSansOtf)) GTEST_SKIP() << "fonts-urw-base35 is needed";
  const fs::path source = kHelveticaNotdef();
  ImportOutput out("font-text-kept-otf.pdf");
  PFNT font = nullptr;
  ImportTheOneFont(out, source, &font);
  ASSERT_NE(font, nullptr);
  const int32_t r = pdfReplaceFontExA(out.pdf, font, kNimbusSansOtf, 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  bool control = false;
  EXPECT_EQ(Words(out.path, &control), "Hello");
  if (r == 0) {
    const std::string listed = RunTool({"pdffonts", out.path.string()}).output;
    EXPECT_EQ(listed.find(" no "), std::string::npos) << listed;
  } else {
    EXPECT_LT(r, 0);
  }
}

std::string WithoutSpaces(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out += c;
  return out;
}

// The text of the page-text walk's Unicode runs, white space left out.
std::string WalkedText(PPDF pdf) { return WithoutSpaces(Utf8(WalkedPageText(pdf))); }

// Symbol and ZapfDingbats imported as the file has them, with or without a
// descriptor: the written page reads and draws as its source, and the
// engine's page text reads the differences' glyphs and the fonts' own
// characters.
TEST(FontText, StandardSymbolFontsKeepTheirOwnDifferencesWhenImported) {
  const auto meanDifference = [](const fs::path& a, const fs::path& b) {
    const Pixels x = RenderPage(a, 1, 72), y = RenderPage(b, 1, 72);
    if (x.rgb.empty() || x.width != y.width || x.height != y.height) return 255.0;
    double sum = 0;
    for (size_t i = 0; i < x.rgb.size(); ++i) sum += std::abs(int(x.rgb[i]) - int(y.rgb[i]));
    return sum / static_cast<double>(x.rgb.size());
  };
  struct Source {
    const char* name;
    fs::path path;
    const char16_t* text;
  };
  for (const Source& source : {Source{"symbol", SymbolDifferences(true), kGreekDifferences},
                               Source{"symbol-bare", SymbolDifferences(false), kGreekDifferences},
                               Source{"dingbats", DingbatsDifferences(true), kChecksDifferences},
                               Source{"dingbats-bare", DingbatsDifferences(false), kChecksDifferences}}) {
    SCOPED_TRACE(source.name);
    bool control = false;
    ASSERT_EQ(Words(source.path, &control), Utf8(std::u16string(source.text)));
    ImportOutput out(std::string("font-text-kept-imported-") + source.name + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.path.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    EXPECT_EQ(WalkedText(out.pdf), Utf8(std::u16string(source.text)));
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    EXPECT_EQ(Words(out.path, &control), Utf8(std::u16string(source.text)));
    EXPECT_LE(meanDifference(source.path, out.path), 0.5);
  }
}

// A page rewritten by Ghostscript as PDF/A: its fonts become Type1C subsets
// whose differences name their glyphs (ZapfDingbats' a19 to a22). Made once.
fs::path GhostscriptPdfa(const fs::path& source) {
  if (source.empty() || !HaveTool("gs")) return {};
  fs::path out = source;
  out.replace_extension(".pdfa.pdf");
  if (!fs::exists(out))
    RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dPDFA=1", "-dPDFACompatibilityPolicy=1",
             "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-sOutputFile=" + out.string(), source.string()});
  return fs::exists(out) ? out : fs::path();
}

class PageTextKept : public ::testing::TestWithParam<const char*> {};

// An export or a rewrite imported as page content reads as pdftotext reads it,
// before the check and after it, in the same document.
TEST_P(PageTextKept, BeforeAndAfterTheCheck) {
  if (!fs::exists(kSRGB)) GTEST_SKIP() << "icc-profiles-free is needed";
  const std::string kind = GetParam();
  const fs::path source = kind == "writer"             ? OfficeExport("writer")
                          : kind == "dingbats-pdfa"     ? GhostscriptPdfa(kDingbats())
                          : kind == "dingbats-own-pdfa" ? GhostscriptPdfa(kDingbatsDifferences())
                          : kind == "symbol-own-pdfa"   ? GhostscriptPdfa(kSymbolDifferences())
                                                        : WriterRewritten(kind);
  if (source.empty()) GTEST_SKIP() << "LibreOffice or Ghostscript is needed";
  const std::string expected = WithoutSpaces(PdfToText(source, 1));
  ASSERT_FALSE(expected.empty());
  ImportOutput out("font-text-kept-page-text-" + kind + ".pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  EXPECT_EQ(WalkedText(out.pdf), expected);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
  EXPECT_EQ(pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfEditPage(out.pdf, 1), 1) << out.Last();
  EXPECT_EQ(WalkedText(out.pdf), expected);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  EXPECT_EQ(WithoutSpaces(PdfToText(out.path, 1)), expected);
}

INSTANTIATE_TEST_SUITE_P(FontText, PageTextKept,
                         ::testing::Values("writer", "cmap30", "gs", "dingbats-pdfa", "dingbats-own-pdfa",
                                           "symbol-own-pdfa"));

// A code the file's ToUnicode map leaves out reads as nothing in the page
// text of the font the check made, as pdftotext reads the source.
TEST(FontText, ACodeWithoutTextReadsAsNothingAfterTheCheck) {
  if (!fs::exists(kSRGB)) GTEST_SKIP() << "icc-profiles-free is needed";
  const fs::path source = WriterRewritten("noq");
  if (source.empty()) GTEST_SKIP() << "LibreOffice is needed";
  const std::string expected = WithoutSpaces(PdfToText(source, 1));
  ASSERT_NE(expected.find("Theuick"), std::string::npos) << expected;
  ImportOutput out("font-text-kept-page-text-noq.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  AppendImportedPage(out, 1);
  ASSERT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
  EXPECT_EQ(pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfEditPage(out.pdf, 1), 1) << out.Last();
  EXPECT_EQ(WalkedText(out.pdf), expected);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
}

}  // namespace
}  // namespace zizi_test
