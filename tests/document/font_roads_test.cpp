// Fonts of imported pages on each road: the page-text walk's advances and
// the painted box after the check and a replacement (low codes, codes
// reading one character, fonts without a program whose widths are their
// own), the font type every caller is told, CID default widths, subsets
// lacking a shown glyph, Writer subsets taking their own face, and the
// caller's own 8-bit text in faces with CFF outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "foundation/result.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/installed_files.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(__FILE__).parent_path() / "font_road_sources.py";

const fs::path kWidthSources = fs::path(__FILE__).parent_path() / "font_width_sources.py";
const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The file a script makes as argv's output, once per scratch folder; empty
// when it could not be made.
fs::path MadeOnce(const fs::path& out, const std::vector<std::string>& argv) {
  if (!fs::exists(out)) RunTool(argv);
  return fs::exists(out) ? out : fs::path();
}

fs::path SourcePath(const std::string& name) { return ScratchDir() / ("font-roads-" + name + "-source.pdf"); }

// A file made by the source script (arguments after the command's face and
// output).
fs::path Made(const std::string& name, const std::string& command, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", kSources.string(), command, kDejaVuSans,
                                   SourcePath(name).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return MadeOnce(SourcePath(name), argv);
}

// A Liberation Sans subset showing text on codes 1 on, each code reading
// as the character of reads (font_width_sources.py).
fs::path LiberationSubset(const std::string& name, const std::string& text, const std::string& reads) {
  return MadeOnce(SourcePath(name), {"/usr/bin/python3", kWidthSources.string(), "symbolic", kLiberationSans,
                                     SourcePath(name).string(), text, reads});
}

// A simple font without a program, by the JSON spec of font_width_sources.py.
fs::path Plain(const std::string& name, const std::string& spec) {
  return MadeOnce(SourcePath(name), {"/usr/bin/python3", kWidthSources.string(), "plain", SourcePath(name).string(), spec});
}

fs::path Written(const std::string& name, const std::string& content, const std::vector<std::string>& objects) {
  return WriteScratchFile("font-roads-" + name + "-source.pdf",
                          OnePage("/Font << /F1 5 0 R >>", "BT /F1 30 Tf 20 80 Td " + content + " Tj ET", objects));
}

const std::string kHelveticaDescriptor =
    "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 931] /ItalicAngle 0 "
    "/Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >>";
// Helvetica with a descriptor, codes 1-3 named A, B and C.
fs::path HelveticaLow() {
  return Written("helvetica-low", "<010203>",
                 {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 1 /LastChar 3 /Widths [667 667 722] "
                  "/Encoding << /Type /Encoding /Differences [1 /A /B /C] >> /FontDescriptor 6 0 R >>",
                  kHelveticaDescriptor});
}
fs::path HelveticaPlain() {
  return Written("helvetica-plain", "(ABC)",
                 {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}
// "Fonts" in a symbolic TrueType subset of DejaVu Sans.
fs::path FontsLow() { return Made("fonts-low", "symbolic", {"1", "Fonts"}); }
fs::path FontsHigh() { return Made("fonts-high", "symbolic", {"97", "Fonts"}); }
// The same through a (1,0) format 6 cmap, as office suites write subsets.
fs::path FontsLowMac() { return Made("fonts-low-mac", "symbolic", {"1", "Fonts", "mac"}); }
// "ABCα" in an Identity-H CIDFontType2 subset of DejaVu Sans.
const char* const kType0Widths = "36 [684 686 698] 838 [659]";
fs::path Type0Full() { return Made("type0-full", "type0", {"full", kType0Widths}); }

// The file imported whole, with the page-content flag unless said, and its
// page opened for editing.
void OpenAsContent(ImportOutput& out, const fs::path& source, bool pageContent = true) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  if (pageContent) pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_GE(pdfImportPDFFile(out.pdf, 1, 1, 1), 0) << out.Last();
  ASSERT_EQ(pdfEditPage(out.pdf, 1), 1) << out.Last();
}

// What the page-text walk and the box of the open page say.
struct Measured {
  double advance = 0;  // the steps' widths
  TPDFRect box{};
  std::u16string text;
  std::vector<int32_t> multiByte;  // each step's MultiByteFont
  // What the font handles tell of each step: fntGetTextWidth of its bytes
  // (summed), and the space width at 30 pt (fntGetSpaceWidth, and the
  // stack's SpaceWidth) of the last.
  double fontWidth = 0;
  double spaceWidth = 0;
  double stackSpaceWidth = 0;
};
Measured Measure(PPDF pdf) {
  Measured m;
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  EXPECT_EQ(pdfInitStack(pdf, &stack), 1);
  while (pdfGetPageText(pdf, &stack) == 1) {
    m.advance += stack.TextWidth;
    m.fontWidth += fntGetTextWidth(stack.Font, stack.Text, stack.TextLen, 0, 0, 100);
    m.spaceWidth = fntGetSpaceWidth(stack.Font, 30);
    m.stackSpaceWidth = stack.SpaceWidth;
    m.multiByte.push_back(stack.MultiByteFont);
    for (int32_t i = 0; i < stack.URunCount; ++i)
      m.text.append(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), static_cast<size_t>(stack.URuns[i].Length));
  }
  EXPECT_EQ(pdfComputeBBox(pdf, &m.box, 0), 1);
  return m;
}

// source (a case's file; empty when it could not be made) opened as the
// content of out's page, measured into *m.
void OpenMeasured(ImportOutput& out, const fs::path& source, Measured* m) {
  ASSERT_FALSE(source.empty());
  ASSERT_NO_FATAL_FAILURE(OpenAsContent(out, source));
  *m = Measure(out.pdf);
}

// The widths pdfParseContent's text callbacks give, summed (flags 1: text
// as UTF-16, 0: as bytes).
double ParsedWidth(PPDF pdf, int32_t flags) {
  TPDFParseInterface table;
  std::memset(&table, 0, sizeof table);
  table.ShowTextUnicode = [](void* data, int32_t, const double*, const uint16_t*, int32_t, double width, uint8_t) {
    *static_cast<double*>(data) += width;
    return 0;
  };
  table.ShowTextUnicodeArray = [](void* data, const TPDFTextRun*, const double*, const TPDFUnicodeRun*, int32_t,
                                  double width, uint8_t) {
    *static_cast<double*>(data) += width;
    return 0;
  };
  table.ShowTextBytes = [](void* data, int32_t, const double*, const uint8_t*, int32_t, double width) {
    *static_cast<double*>(data) += width;
    return 0;
  };
  table.ShowTextBytesArray = [](void* data, int32_t, const double*, const TPDFTextRun*, int32_t, double width) {
    *static_cast<double*>(data) += width;
    return 0;
  };
  double sum = 0;
  EXPECT_EQ(pdfParseContent(pdf, &sum, &table, flags), 1);
  return sum;
}

int32_t TakeFonts(void* data, PFNT font, int32_t type, const char*, const char*, int32_t, int32_t, uint32_t) {
  static_cast<std::vector<std::pair<PFNT, int32_t>>*>(data)->emplace_back(font, type);
  return 0;
}
std::vector<std::pair<PFNT, int32_t>> DocFonts(PPDF pdf) {
  std::vector<std::pair<PFNT, int32_t>> fonts;
  pdfEnumDocFonts(pdf, 0, &fonts, TakeFonts);
  return fonts;
}

// Pixels darker than mid-gray at 150 dpi.
size_t InkOf(const fs::path& pdf) {
  const Pixels p = RenderPage(pdf, 1, 150);
  size_t dark = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) dark += p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2] < 3 * 128;
  return dark;
}

int32_t Check(ImportOutput& out) {
  EXPECT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
  return pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr);
}

// The source's page imported as page content, then the check or a
// replacement by DejaVu Sans: before and after, the page-text walk's
// advance, the content callbacks' widths, the painted box and the text are
// the file's, and readers end the written text where they end the
// source's (and draw as much ink, unless sameInk is false: glyphs found by
// text that differs from them). The font handles measure the codes and the
// space as before; space, when not 0, is the file's space at 30 pt.
void ExpectKeptThroughStep(const fs::path& source, bool replace, double advance, bool sameInk = true,
                           double space = 0) {
  ASSERT_FALSE(source.empty());
  const std::vector<Word> sourceWords = ReadWords(source, 1);
  ASSERT_FALSE(sourceWords.empty());
  ImportOutput out("font-roads-step.pdf");
  Measured before;
  ASSERT_NO_FATAL_FAILURE(OpenMeasured(out, source, &before));
  EXPECT_NEAR(before.advance, advance, 0.5);
  EXPECT_NE(before.fontWidth, 0);
  if (space != 0) {
    EXPECT_NEAR(before.spaceWidth, space, 0.01);
  }
  EXPECT_NEAR(before.stackSpaceWidth, before.spaceWidth, 0.01);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  if (replace) {
    const auto fonts = DocFonts(out.pdf);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(pdfReplaceFontExA(out.pdf, fonts[0].first, kDejaVuSans, 1), 0) << out.Last();
  } else {
    const int32_t r = Check(out);
    EXPECT_GE(r, 0) << out.Last();
    EXPECT_LE(r, 3);
  }
  ASSERT_EQ(pdfEditPage(out.pdf, 1), 1) << out.Last();
  const Measured after = Measure(out.pdf);
  EXPECT_NEAR(after.advance, advance, 0.5);
  EXPECT_NEAR(after.box.Left, 20, 1);
  EXPECT_NEAR(after.box.Right, 20 + advance, 1);
  EXPECT_EQ(after.text, before.text);
  // (A standard font given a face by the check takes the face's widths,
  // within a tenth of a point here.)
  EXPECT_NEAR(after.fontWidth, before.fontWidth, 0.1);
  EXPECT_NEAR(after.spaceWidth, before.spaceWidth, 0.1);
  EXPECT_NEAR(after.stackSpaceWidth, before.spaceWidth, 0.1);
  for (const int32_t flags : {0, 1}) EXPECT_NEAR(ParsedWidth(out.pdf, flags), advance, 0.5) << "flags " << flags;
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  // Readers read and draw the written font as the source's (spaces shown
  // as glyphs are not words to them).
  const auto withoutBlanks = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  };
  const std::string written = PdfToText(out.path, 1);
  EXPECT_NE(withoutBlanks(written).find(withoutBlanks(Utf8(before.text))), std::string::npos) << written;
  EXPECT_EQ(written, PdfToText(source, 1));
  const std::vector<Word> words = ReadWords(out.path, 1);
  ASSERT_FALSE(words.empty());
  EXPECT_NEAR(words.back().xMax, sourceWords.back().xMax, 0.5);
  if (!sameInk) return;
  const double dark = static_cast<double>(InkOf(source));
  EXPECT_NEAR(static_cast<double>(InkOf(out.path)), dark, 0.05 * dark);
}

// Codes below 0x20 measure as the others once the check or a replacement
// made the font one of the engine's: in the page-text walk and the box.
TEST(FontRoads, LowCodesKeepTheirWidthsAfterTheCheckAndAReplacement) {
  if (!fs::exists(kSRGB) || !fs::exists(kDejaVuSans)) GTEST_SKIP() << "icc-profiles-free and DejaVu are needed";
  struct Case {
    const char* name;
    fs::path (*source)();
    bool replace;  // pdfReplaceFontExA(DejaVu Sans) instead of the check
    double advance;
  };
  const Case cases[] = {
      {"symbolic codes 1-5, check", FontsLow, false, 81.93},
      {"symbolic codes 1-5, replaced", FontsLow, true, 81.93},
      {"symbolic codes 97-101, check", FontsHigh, false, 81.93},
      {"symbolic codes 97-101, replaced", FontsHigh, true, 81.93},
      {"symbolic (1,0) format 6 codes 1-5, check", FontsLowMac, false, 81.93},
      {"symbolic (1,0) format 6 codes 1-5, replaced", FontsLowMac, true, 81.93},
      {"Helvetica codes 1-3, check", HelveticaLow, false, 61.68},
      {"Helvetica (ABC), check", HelveticaPlain, false, 61.68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectKeptThroughStep(c.source(), c.replace, c.advance);
  }
}

// A code other than 32 reading as the space, and two codes reading one
// character, keep the file's widths after a replacement and the check:
// each code is measured by its own width, not by its character's.
TEST(FontRoads, CodesOfOneCharacterKeepTheirOwnWidths) {
  if (!fs::exists(kSRGB) || !fs::exists(kDejaVuSans) || !fs::exists(kLiberationSans))
    GTEST_SKIP() << "icc-profiles-free, DejaVu and Liberation are needed";
  const auto dejaVuSans = [](const std::string& differences, const std::string& widths, const std::string& shown) {
    return R"({"subtype": "TrueType", "base": "DejaVuSans", "descriptor": false, "encoding": [1, )" + differences +
           R"(], "first": 1, "widths": [)" + widths + R"(], "shown": ")" + shown + R"("})";
  };
  struct Case {
    const char* name;
    fs::path source;
    bool replace;
    double advance;
    bool sameInk;  // false: DejaVu Sans draws the Liberation Sans subset's codes
    double space;  // at 30 pt: the width of the first code reading as the space (0: 250)
  };
  const fs::path spaced = LiberationSubset("spaced", "A B C D", "A B C D");
  const fs::path dejaVuSpace = Plain("dejavu-space", dejaVuSans(R"("A", "space", "B")", "684, 500, 686", "010203"));
  const Case cases[] = {
      {"space on code 2, replaced", spaced, true, 108.36, false, 8.34},
      {"A and W both read A, replaced", LiberationSubset("aw", "AW", "AA"), true, 48.33, false, 7.5},
      {"no program, space on code 2, check", dejaVuSpace, false, 56.10, true, 15},
      {"no program, space on code 2, replaced", dejaVuSpace, true, 56.10, true, 15},
      {"no program, A on codes 1 and 2, check", Plain("dejavu-aa", dejaVuSans(R"("A", "A")", "684, 900", "0102")),
       false, 47.52, true, 7.5},
      {"control: space on code 2, check", spaced, false, 108.36, true, 8.34},
      {"control: no program, A and B, check", Plain("dejavu-ab", dejaVuSans(R"("A", "B")", "684, 686", "0102")),
       false, 41.10, true, 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectKeptThroughStep(c.source, c.replace, c.advance, c.sameInk, c.space);
  }
}

// The font types pdfParseContent's SetFont reports.
std::vector<int32_t> ParsedFontTypes(PPDF pdf) {
  TPDFParseInterface table;
  std::memset(&table, 0, sizeof table);
  table.SetFont = [](void* data, int32_t, int32_t type, int32_t, const char*, int32_t, double, void*) {
    static_cast<std::vector<int32_t>*>(data)->push_back(type);
    return 0;
  };
  std::vector<int32_t> types;
  EXPECT_EQ(pdfParseContent(pdf, &types, &table, 1), 1);
  return types;
}

// A Type 0 font is told as such: multi-byte in every step, its text not
// replaced by one-byte codes, type 2 to the callbacks as to the listing.
TEST(FontRoads, EveryCallerKnowsTheFontType) {
  struct Case {
    const char* name;
    fs::path (*source)();
    int32_t type;
    bool multiByte;
  };
  for (const Case& c : {Case{"Type 0", Type0Full, 2, true}, Case{"Helvetica", HelveticaPlain, 3, false}}) {
    SCOPED_TRACE(c.name);
    ImportOutput out("font-roads-type.pdf");
    Measured m;
    ASSERT_NO_FATAL_FAILURE(OpenMeasured(out, c.source(), &m));
    const std::u16string shown = m.text;
    ASSERT_FALSE(m.multiByte.empty());
    for (const int32_t step : m.multiByte) EXPECT_EQ(step, c.multiByte ? 1 : 0);
    EXPECT_EQ(ParsedFontTypes(out.pdf), std::vector<int32_t>{c.type});
    const auto fonts = DocFonts(out.pdf);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].second, c.type);

    TPDFStack stack;
    std::memset(&stack, 0, sizeof stack);
    ASSERT_EQ(pdfInitStack(out.pdf, &stack), 1);
    ASSERT_EQ(pdfGetPageText(out.pdf, &stack), 1);
    const size_t reports = out.reports.size();
    const int32_t replaced = pdfReplacePageTextA(out.pdf, "XYZ", &stack);
    if (c.multiByte) {
      EXPECT_EQ(replaced, 0);
      ASSERT_EQ(out.reports.size(), reports + 1);
      EXPECT_NE(out.reports.back().find("Multibyte strings cannot be replaced"), std::string::npos);
      while (pdfGetPageText(out.pdf, &stack) == 1) {
      }
      ASSERT_EQ(pdfFlushPageContent(out.pdf, &stack), 1) << out.Last();
      EXPECT_EQ(Measure(out.pdf).text, shown);
    } else {
      EXPECT_EQ(replaced, 1) << out.Last();
      while (pdfGetPageText(out.pdf, &stack) == 1) {
      }
      ASSERT_EQ(pdfFlushPageContent(out.pdf, &stack), 1) << out.Last();
      EXPECT_EQ(Measure(out.pdf).text, u"XYZ");
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    EXPECT_NE(PdfToText(out.path, 1).find(c.multiByte ? "ABC\xCE\xB1" : "XYZ"), std::string::npos);
  }
}

// The multi-byte text of a Type 0 font is replaced by the document's own
// text in a font the caller sets.
TEST(FontRoads, AType0TextIsReplacedThroughTheCallersFont) {
  const fs::path source = Type0Full();
  ASSERT_FALSE(source.empty());
  ImportOutput out("font-roads-type0-replaced.pdf");
  OpenAsContent(out, source);
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  ASSERT_EQ(pdfInitStack(out.pdf, &stack), 1);
  ASSERT_EQ(pdfGetPageText(out.pdf, &stack), 1);
  EXPECT_EQ(stack.MultiByteFont, 1);
  ASSERT_GE(pdfSetFontA(out.pdf, "Helvetica", 0, 12, 0, 2), 0) << out.Last();
  ASSERT_EQ(pdfReplacePageTextExW(out.pdf, reinterpret_cast<const uint16_t*>(u"Hello"), &stack), 1) << out.Last();
  while (pdfGetPageText(out.pdf, &stack) == 1) {
  }
  ASSERT_EQ(pdfFlushPageContent(out.pdf, &stack), 1) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  EXPECT_NE(PdfToText(out.path, 1).find("Hello"), std::string::npos);
}

// A horizontal CID font measures the codes /W leaves out at /DW (1000 when
// absent); /DW2 holds vertical metrics only.
TEST(FontRoads, HorizontalDefaultWidthIgnoresDW2) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    double advance;
  };
  const Case cases[] = {
      {"dw2", {"abc", "36 [684]", "880 -1000"}, 80.52},
      {"dw2-dw500", {"abc", "36 [684]", "880 -1000", "500"}, 50.52},
      {"no-dw2", {"abc", "36 [684]"}, 80.52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = Made(c.name, "type0", c.args);
    ASSERT_FALSE(source.empty());
    const std::vector<Word> words = ReadWords(source, 1);
    ASSERT_EQ(words.size(), 1u);
    ASSERT_NEAR(words[0].xMax, 20 + c.advance, 0.5) << "the source as poppler reads it";
    ImportOutput out("font-roads-dw2.pdf");
    OpenAsContent(out, source);
    const Measured m = Measure(out.pdf);
    EXPECT_NEAR(m.advance, c.advance, 0.5);
    EXPECT_NEAR(m.box.Left, 20, 1);
    EXPECT_NEAR(m.box.Right, 20 + c.advance, 1);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
}

// A Type 0 code its ToUnicode map leaves out reads as nothing in the page
// text, as pdftotext reads it.
TEST(FontRoads, Type0CodesWithoutTextReadAsNothing) {
  struct Case {
    const char* map;
    const char16_t* text;
  };
  for (const Case& c : {Case{"ac", u"AC"}, Case{"full", u"ABC\u03B1"}}) {
    SCOPED_TRACE(c.map);
    const fs::path source = Made(std::string("type0-") + c.map, "type0", {c.map, kType0Widths});
    ASSERT_FALSE(source.empty());
    ImportOutput out("font-roads-type0-text.pdf");
    OpenAsContent(out, source);
    EXPECT_EQ(Measure(out.pdf).text, c.text);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    std::string words;
    for (const Word& w : ReadWords(out.path, 1)) words += w.text;
    EXPECT_EQ(words, Utf8(std::u16string(c.text)));
  }
}

// A simple TrueType subset without a glyph the page shows is refused by the
// check; it would show a box.
TEST(FontRoads, TheCheckRefusesASubsetLackingAShownGlyph) {
  if (!fs::exists(kSRGB)) GTEST_SKIP() << "icc-profiles-free is needed";
  struct Case {
    const char* encoding;
    const char* shown;
    int32_t check;  // the message number, 0: passes
  };
  for (const Case& c : {Case{"winansi", "ABZ", 309}, Case{"differences", "ABZ", 309}, Case{"winansi", "ABC", 0},
                        Case{"differences", "ABC", 0}}) {
    SCOPED_TRACE(std::string(c.encoding) + " " + c.shown);
    const fs::path source = Made(std::string("subset-") + c.encoding + "-" + c.shown, "simple", {c.encoding, c.shown});
    ASSERT_FALSE(source.empty());
    ImportOutput out("font-roads-subset.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_GE(pdfImportPDFFile(out.pdf, 1, 1, 1), 0) << out.Last();
    const int32_t r = Check(out);
    if (c.check == 0) {
      EXPECT_GE(r, 0) << out.Last();
      EXPECT_LE(r, 3);
    } else {
      EXPECT_EQ(ZADADU::ErrorNumber(r), c.check) << out.Last();
    }
  }
}

std::string FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The caller's 8-bit text in a face with CFF outlines reads by the code page
// asked for; a face that cannot must refuse.
TEST(FontRoads, CffFacesReadTextByTheirCodePage) {
  struct Case {
    const char* name;
    const char* face;     // set by name, or null
    const char* file;     // loaded from memory, or null
    int32_t codePage;
    const char* bytes;    // the text in that code page
    const char* expected; // UTF-8
    bool mayRefuse;
  };
  const Case cases[] = {
      {"Nimbus Sans set, 1251", "Nimbus Sans", nullptr, 1, "\xCF\xF0\xE8\xE2\xE5\xF2",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},
      {"Nimbus Sans loaded, 1251", nullptr, kNimbusSansOtf, 1, "\xCF\xF0\xE8\xE2\xE5\xF2",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},
      {"Nimbus Sans loaded, 1250", nullptr, kNimbusSansOtf, 0, "\xB9\xE6\xBF", "\xC4\x85\xC4\x87\xC5\xBC", false},
      {"Noto Sans CJK SC set, GBK", "Noto Sans CJK SC", nullptr, 44, "\xD6\xD0\xCE\xC4",
       "\xE4\xB8\xAD\xE6\x96\x87", true},
      {"DejaVu Sans set, 1251", "DejaVu Sans", nullptr, 1, "\xCF\xF0\xE8\xE2\xE5\xF2",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},
      {"Nimbus Sans set, 1252", "Nimbus Sans", nullptr, 2, "caf\xE9", "caf\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file != nullptr && !fs::exists(c.file)) GTEST_SKIP() << c.file << " is needed";
    ImportOutput out("font-roads-cff.pdf");
    // The tests' font set leaves these faces out.
    for (const char* folder : {"/usr/share/fonts/opentype/urw-base35", "/usr/share/fonts/opentype/noto"})
      pdfAddFontSearchPathA(out.pdf, folder, 0);
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    int32_t handle;
    if (c.face != nullptr) {
      handle = pdfSetFontA(out.pdf, c.face, 0, 20, 1, c.codePage);
    } else {
      const std::string program = FileBytes(c.file);
      handle = pdfLoadFont(out.pdf, program.data(), static_cast<uint32_t>(program.size()), 0, 20, 1, c.codePage);
    }
    if (c.mayRefuse && handle < 0) {
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfCloseFile(out.pdf), 1);
      continue;
    }
    ASSERT_GE(handle, 0) << out.Last();
    const int32_t written = pdfWriteTextA(out.pdf, 20, 80, c.bytes);
    if (c.mayRefuse && written != 1) {
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfCloseFile(out.pdf), 1);
      continue;
    }
    EXPECT_EQ(written, 1) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    std::string text = PdfToText(out.path, 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
    EXPECT_EQ(text, c.expected);
  }
}

// Codes 32 to 65 shown as (A A): the space and A at the given widths, 0
// between.
std::string SpaceAFont(const std::string& subtype, const std::string& base, bool descriptor, int space, int a) {
  std::string widths = std::to_string(space);
  for (int c = 33; c < 65; ++c) widths += ", 0";
  widths += ", " + std::to_string(a);
  return R"({"subtype": ")" + subtype + R"(", "base": ")" + base + R"(", "descriptor": )" +
         (descriptor ? "true" : "false") + R"(, "encoding": "WinAnsiEncoding", "first": 32, "widths": [)" + widths +
         R"(], "shown": "412041"})";
}

// Fonts without a program whose widths differ from the face's and from the
// standard font's keep them at import, and through the check and a
// replacement after it: the second A stays at 62 (space 500, A 900), or at
// 48.35 with the face's own widths.
TEST(FontRoads, FontsWithoutAProgramKeepTheFileWidths) {
  if (!fs::exists(kSRGB) || !fs::exists(kLiberationSans)) GTEST_SKIP() << "icc-profiles-free and Liberation are needed";
  struct Case {
    const char* name;
    const char* subtype;
    const char* base;
    bool descriptor;
    int space, a;
    double secondA;
    bool replaceable;  // a standard font the importer took
  };
  const Case cases[] = {
      {"TrueType LiberationSans", "TrueType", "LiberationSans", true, 500, 900, 62.00, false},
      {"Helvetica with a descriptor", "Type1", "Helvetica", true, 500, 900, 62.00, true},
      {"Helvetica", "Type1", "Helvetica", false, 500, 900, 62.00, true},
      {"Arial", "TrueType", "Arial", false, 500, 900, 62.00, true},
      {"control: TrueType LiberationSans", "TrueType", "LiberationSans", true, 278, 667, 48.35, false},
      {"control: Helvetica with a descriptor", "Type1", "Helvetica", true, 278, 667, 48.35, true},
      {"control: Helvetica", "Type1", "Helvetica", false, 278, 667, 48.35, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = Plain(std::string(c.base) + (c.descriptor ? "-d-" : "-") + std::to_string(c.a),
                                  SpaceAFont(c.subtype, c.base, c.descriptor, c.space, c.a));
    ASSERT_FALSE(source.empty());
    ASSERT_EQ(ReadWords(source, 1).size(), 2u);
    ASSERT_NEAR(ReadWords(source, 1)[1].xMin, c.secondA, 0.5) << "the source as poppler reads it";
    enum Road { kWritten, kChecked, kReplaced };
    for (const Road road : {kWritten, kChecked, kReplaced}) {
      if (road == kReplaced && !c.replaceable) continue;
      SCOPED_TRACE(road == kWritten ? "written" : road == kChecked ? "checked" : "replaced");
      ImportOutput out("font-roads-file-widths.pdf");
      Measured m;
      ASSERT_NO_FATAL_FAILURE(OpenMeasured(out, source, &m));
      EXPECT_NEAR(m.advance, (c.a * 2 + c.space) * 0.03, 0.5);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      if (road == kChecked) {
        const int32_t r = Check(out);
        EXPECT_GE(r, 0) << out.Last();
        EXPECT_LE(r, 3);
      } else if (road == kReplaced) {
        const auto fonts = DocFonts(out.pdf);
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_EQ(pdfReplaceFontA(out.pdf, fonts[0].first, "DejaVu Sans", 0, 1), 0) << out.Last();
      }
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      const ToolResult check = QpdfCheck(out.path);
      EXPECT_EQ(check.status, 0) << check.output;
      const std::vector<Word> words = ReadWords(out.path, 1);
      ASSERT_EQ(words.size(), 2u);
      EXPECT_NEAR(words[1].xMin, c.secondA, 0.5);
    }
  }
}

// Two files naming Helvetica with other widths, imported into one
// document: each page keeps its own.
TEST(FontRoads, TwoFilesOfOneFontWithOtherWidthsKeepTheirOwn) {
  const fs::path wide = Plain("Helvetica-900", SpaceAFont("Type1", "Helvetica", false, 500, 900));
  const fs::path standard = Plain("Helvetica-667", SpaceAFont("Type1", "Helvetica", false, 278, 667));
  ASSERT_FALSE(wide.empty());
  ASSERT_FALSE(standard.empty());
  for (const bool wideFirst : {true, false}) {
    SCOPED_TRACE(wideFirst ? "wide first" : "standard first");
    ImportOutput out("font-roads-two-files.pdf");
    for (const fs::path& source : {wideFirst ? wide : standard, wideFirst ? standard : wide}) {
      ASSERT_NO_FATAL_FAILURE(OpenImportedPage(out, source));
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfCloseImportFile(out.pdf), 1);
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    const std::vector<Word> first = ReadWords(out.path, 1), second = ReadWords(out.path, 2);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NEAR(first[1].xMin, wideFirst ? 62.00 : 48.35, 0.5);
    EXPECT_NEAR(second[1].xMin, wideFirst ? 48.35 : 62.00, 0.5);
  }
}

// UTF-8 text holding control characters (but line and page ends), or
// characters of the private-use area U+E000-U+F8FF.
bool HasControlOrPrivate(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x20 && b != '\n' && b != '\f') return true;
    const auto next = i + 1 < utf8.size() ? static_cast<uint8_t>(utf8[i + 1]) : 0;
    if (b == 0xC2 && next >= 0x80 && next < 0xA0) return true;
    if (b == 0xEE || (b == 0xEF && next < 0xA4)) return true;
  }
  return false;
}

// LibreOffice Writer's Liberation Serif subsets (no /Encoding, a (1,0)
// format 0 cmap, a ToUnicode map) take the face they came from, by file and
// by name: "The quick brown fox jumps over the lazy dog" at 20 pt with
// " 0123456789." (39 codes) or "." (29 codes). With q's ToUnicode entry
// left out, q gives the face nothing to find: refused, the font as it was.
TEST(FontRoads, WriterSubsetsTakeTheirOwnFace) {
  const char* const serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
  if (!fs::exists(serif)) GTEST_SKIP() << "Liberation is needed";
  const auto sentence = [](const std::string& name, const char* end) {
    return OfficeExport(name, "<html><body><p style=\"font-family: 'Liberation Serif'; font-size: 20pt\">"
                              "The quick brown fox jumps over the lazy dog" + std::string(end) + "</p></body></html>");
  };
  const fs::path with39 = sentence("font-roads-39", " 0123456789."), with29 = sentence("font-roads-29", ".");
  if (with39.empty() || with29.empty()) GTEST_SKIP() << "LibreOffice is needed";
  const fs::path noq = with39.parent_path() / "noq.pdf";
  RunTool({"/usr/bin/python3", (kSources.parent_path() / "font_text_sources.py").string(), "drop", with39.string(),
           noq.string(), "0071"});
  ASSERT_TRUE(fs::exists(noq));
  const std::vector<std::string> words = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"};
  struct Case {
    const char* name;
    fs::path source;
    bool digits, withoutQ;
  };
  for (const Case& c : {Case{"39 codes", with39, true, false}, Case{"29 codes", with29, false, false},
                        Case{"39 codes, q without text", noq, true, true}}) {
    for (const bool byFile : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (byFile ? ", by file" : ", by name"));
      ImportOutput out("font-roads-writer.pdf");
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, c.source.c_str(), 0, nullptr), 0) << out.Last();
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1, 1), 0) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      const auto fonts = DocFonts(out.pdf);
      ASSERT_EQ(fonts.size(), 1u);
      const int32_t r = byFile ? pdfReplaceFontExA(out.pdf, fonts[0].first, serif, 1)
                               : pdfReplaceFontA(out.pdf, fonts[0].first, "Liberation Serif", 0, 1);
      if (c.withoutQ)
        EXPECT_EQ(ZADADU::ErrorNumber(r), 309) << out.Last();
      else
        EXPECT_EQ(r, 0) << out.Last();
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      const ToolResult check = QpdfCheck(out.path);
      EXPECT_EQ(check.status, 0) << check.output;
      const std::string text = PdfToText(out.path, 1);
      for (const std::string& w : words) {
        if (!c.withoutQ || w != "quick") {
          EXPECT_NE(text.find(w), std::string::npos) << w << " in " << text;
        }
      }
      if (c.digits) {
        EXPECT_NE(text.find("0123456789."), std::string::npos) << text;
      }
      EXPECT_FALSE(HasControlOrPrivate(text)) << text;
    }
  }
}

}  // namespace
}  // namespace zizi_test
