// An imported font whose face nobody has (widths, no program) takes an
// installed face or a font file: embedded afterwards, its text still
// extracts and draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

// Tests that embed a real face skip when this file is absent. The refusal test needs no such
// guard, since it expects each of its replacements to fail.
const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// A page showing "Hello" in a TrueType font named for a face nobody has.
std::string MissingFacePage() {
  // One width per code from /FirstChar 32 to /LastChar 126, so 95 entries of 556 thousandths of an
  // em. The count has to follow those two values if either changes.
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += "556 ";
  // The font is object 5 and its descriptor object 6, as the references show. The descriptor has
  // no font file entry, so nothing is embedded, and #20 is the PDF name escape for a space.
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 24 Tf 10 40 Td (Hello) Tj ET",
                 {"<< /Type /Font /Subtype /TrueType /BaseFont /Nobody#20Has#20This /FirstChar 32 /LastChar 126 "
                  "/Widths [" + widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                  "<< /Type /FontDescriptor /FontName /Nobody#20Has#20This /Flags 32 /FontBBox [0 -200 1000 900] "
                  "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"});
}

// The same, the font also shown by a form the page draws.
std::string MissingFaceInAForm() {
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += "556 ";
  const std::string form = "BT /F1 16 Tf 10 10 Td (World) Tj ET";
  // Page and form resources both point at font object 5, so one replacement has to reach both. The
  // cm operator lifts the form by 50: "World", at y 10 inside the form, lands at y 60, clear of
  // "Hello" at y 15.
  return OnePage("/Font << /F1 5 0 R >> /XObject << /X1 7 0 R >>",
                 "BT /F1 16 Tf 10 15 Td (Hello) Tj ET q 1 0 0 1 0 50 cm /X1 Do Q",
                 {"<< /Type /Font /Subtype /TrueType /BaseFont /Nobody#20Has#20This /FirstChar 32 /LastChar 126 "
                  "/Widths [" + widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                  "<< /Type /FontDescriptor /FontName /Nobody#20Has#20This /Flags 32 /FontBBox [0 -200 1000 900] "
                  "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>",
                  Stream(form, "/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /F1 5 0 R >> >>")});
}

// Enumeration callback: data must point to a PFNT, which each call overwrites, so the last font
// listed would win. ImportTheFont therefore also checks that the count is 1.
int32_t TakeFont(void* data, PFNT font, int32_t, const char*, const char*, int32_t, int32_t, uint32_t) {
  *static_cast<PFNT*>(data) = font;
  return 1;
}

// The first page of source imported onto a new page of out; its only font.
PFNT ImportTheFont(ImportOutput& out, const std::filesystem::path& source) {
  // Stays null if the callback never runs. The ASSERT macros cannot be used in a function that
  // returns a value, so failures here are only recorded and callers must stop on a null font
  // themselves.
  PFNT font = nullptr;
  EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  // The page opened here is left open on return; each caller has to call pdfEndPage before closing
  // the file.
  EXPECT_EQ(pdfAppend(out.pdf), 1);
  EXPECT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  EXPECT_EQ(pdfEnumDocFonts(out.pdf, 0, &font, TakeFont), 1);
  return font;
}

// Dark pixels of the page drawn at 72 dpi.
int Ink(const std::filesystem::path& pdf) {
  const Pixels p = RenderPage(pdf, 1, 72);
  int n = 0;
  // Three bytes make a pixel, which counts only when all three channels are below 128. The i + 2
  // bound keeps a trailing partial pixel from being read.
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) n += p.rgb[i] < 128 && p.rgb[i + 1] < 128 && p.rgb[i + 2] < 128;
  return n;
}

TEST(FontReplace, MissingFaceTakesAnInstalledFaceOrAFile) {
  if (!std::filesystem::exists(kSans)) GTEST_SKIP() << "no Liberation fonts";
  const std::filesystem::path source = WriteScratchFile("missing-face.pdf", MissingFacePage());
  struct Case {
    const char* name;
    std::function<int32_t(PPDF, PFNT)> replace;
  };
  const Case cases[] = {
      {"font file", [](PPDF pdf, PFNT font) { return pdfReplaceFontExA(pdf, font, kSans, 1); }},
      {"family name", [](PPDF pdf, PFNT font) { return pdfReplaceFontA(pdf, font, "Liberation Serif", 0, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new output for each case, so the second replacement starts from a freshly imported font
    // and not from one already replaced.
    ImportOutput out("missing-face-out.pdf");
    PFNT font = ImportTheFont(out, source);
    ASSERT_NE(font, nullptr);
    // Success is 0 here. The width expected next is 2 * 556 * 0.01 = 11.12; Liberation's own "H"
    // is 722 wide, so measuring with the new face would miss the 0.01 tolerance.
    EXPECT_EQ(c.replace(out.pdf, font), 0) << out.Last();
    // Measured from the file's widths still.
    EXPECT_NEAR(fntGetTextWidth(font, reinterpret_cast<const uint8_t*>("He"), 2, 0, 0, 100), 2 * 556 * 0.01, 0.01);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    const ToolResult fonts = RunTool({"pdffonts", out.path.string()});
    EXPECT_NE(fonts.output.find("TrueType"), std::string::npos) << fonts.output;
    EXPECT_NE(fonts.output.find(" yes yes "), std::string::npos) << fonts.output;  // embedded subset
    EXPECT_NE(PdfToText(out.path, 1).find("Hello"), std::string::npos);
    // Extraction works from character codes and can succeed with nothing painted, so the dark
    // pixels show separately that glyphs are drawn.
    EXPECT_GT(Ink(out.path), 50);
  }
}

TEST(FontReplace, AFontAlsoShownByAFormIsReplacedForBoth) {
  if (!std::filesystem::exists(kSans)) GTEST_SKIP() << "no Liberation fonts";
  const std::filesystem::path source = WriteScratchFile("missing-face-form.pdf", MissingFaceInAForm());
  // The handmade source is checked first, so a structural error found in the output later cannot
  // come from the input.
  ASSERT_EQ(QpdfCheck(source).status, 0);
  ImportOutput out("missing-face-form-out.pdf");
  PFNT font = ImportTheFont(out, source);
  ASSERT_NE(font, nullptr);
  // One call on one handle; nothing is done for the form separately.
  ASSERT_EQ(pdfReplaceFontExA(out.pdf, font, kSans, 1), 0) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult fonts = RunTool({"pdffonts", out.path.string()});
  // If the form still used the old font object, its name would remain in this list.
  EXPECT_EQ(fonts.output.find("Nobody"), std::string::npos) << fonts.output;
  const std::string text = PdfToText(out.path, 1);
  EXPECT_NE(text.find("Hello"), std::string::npos) << text;
  // "World" occurs only in the form's own content, so finding it proves the form's text survived.
  EXPECT_NE(text.find("World"), std::string::npos) << text;
}

// A font without /Widths whose face nobody has cannot be measured: it is
// told of, still listed, and replaceable.
TEST(FontReplace, AFontWithoutWidthsIsListedAndReplaceable) {
  if (!std::filesystem::exists(kSans)) GTEST_SKIP() << "no Liberation fonts";
  // The font has neither widths nor a descriptor, so the file offers nothing to measure with.
  const std::filesystem::path source = WriteScratchFile(
      "no-widths.pdf", OnePage("/Font << /F1 5 0 R >>", "BT /F1 24 Tf 10 40 Td (Hello) Tj ET",
                               {"<< /Type /Font /Subtype /TrueType /BaseFont /Nobody#20Has#20This "
                                "/Encoding /WinAnsiEncoding >>"}));
  ImportOutput out("no-widths-out.pdf");
  PFNT font = ImportTheFont(out, source);
  ASSERT_NE(font, nullptr);
  // The message is read before the replacement call. The import itself still has to succeed, as
  // ImportTheFont checks.
  EXPECT_NE(out.Last().find("Error reading font dictionary!"), std::string::npos) << out.Last();
  EXPECT_EQ(pdfReplaceFontExA(out.pdf, font, kSans, 1), 0) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  EXPECT_NE(RunTool({"pdffonts", out.path.string()}).output.find(" yes yes "), std::string::npos);
  EXPECT_NE(PdfToText(out.path, 1).find("Hello"), std::string::npos);
}

TEST(FontReplace, RefusedWithoutAnImportedSimpleFontOrAFace) {
  const std::filesystem::path source = WriteScratchFile("missing-face.pdf", MissingFacePage());
  ImportOutput out("missing-face-refused.pdf");
  PFNT font = ImportTheFont(out, source);
  ASSERT_NE(font, nullptr);
  // Three refusals, each a negative result: no font, a path that does not exist, and a family that
  // is not installed. The last two use the valid font, which must come through unchanged.
  EXPECT_LT(pdfReplaceFontExA(out.pdf, nullptr, kSans, 1), 0);
  EXPECT_LT(pdfReplaceFontExA(out.pdf, font, "/nonexistent/font.ttf", 1), 0);
  EXPECT_LT(pdfReplaceFontA(out.pdf, font, "No Such Family Anywhere", 0, 1), 0);
  // Still the file's font: it goes out as it came.
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1);
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  const ToolResult fonts = RunTool({"pdffonts", out.path.string()});
  EXPECT_NE(fonts.output.find("Nobody"), std::string::npos) << fonts.output;
}

// Fonts without a program whose encoding moves characters to other codes:
// once replaced, by the conformance check or by pdfReplaceFontA, the page
// shows and extracts the same words as before.
TEST(FontReplace, ReplacedFontsKeepTheirDifferences) {
  if (!std::filesystem::exists(kSans)) GTEST_SKIP() << "no Liberation fonts";
  std::string widths;
  for (int c = 1; c <= 4; ++c) widths += "600 ";
  struct Page {
    const char* name;
    std::string source;
    const char* words;
    const char* face;  // for pdfReplaceFontA
  };
  // In the first page codes 1, 2, 3, 3, 4 spell "Hello" only through /Differences. In the second,
  // octal 200 is code 128, which WinAnsi alone would show as the euro sign; the expected bytes E2
  // 80 A2 are the bullet in UTF-8.
  const Page pages[] = {
      {"codes 1 to 4 named",
       OnePage("/Font << /F1 5 0 R >>", "BT /F1 24 Tf 10 40 Td <0102030304> Tj ET",
               {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSerif /FirstChar 1 /LastChar 4 /Widths [" +
                    widths + "] /Encoding << /Type /Encoding /Differences [1 /H /e /l /o] >> /FontDescriptor 6 0 R >>",
                "<< /Type /FontDescriptor /FontName /LiberationSerif /Flags 34 /FontBBox [0 -200 1000 900] "
                "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"}),
       "Hello", "Liberation Serif"},
      {"Helvetica bullet at 128",
       OnePage("/Font << /F1 5 0 R >>", "BT /F1 24 Tf 10 40 Td (\\200 Item) Tj ET",
               {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
                "/BaseEncoding /WinAnsiEncoding /Differences [128 /bullet] >> >>"}),
       "\xE2\x80\xA2 Item", "Liberation Sans"},
  };
  for (const Page& page : pages) {
    const std::filesystem::path source = WriteScratchFile("differences-source.pdf", page.source);
    ASSERT_EQ(QpdfCheck(source).status, 0);
    // The unreplaced source, drawn once, is the reference for both routes below.
    const Pixels before = RenderPage(source, 1, 72);
    for (const bool check : {true, false}) {
      SCOPED_TRACE(std::string(page.name) + (check ? ", conformance check" : ", pdfReplaceFontA"));
      ImportOutput out("differences-out.pdf");
      PFNT font = ImportTheFont(out, source);
      ASSERT_NE(font, nullptr);
      // Here the page is ended before the font is replaced, unlike in the tests above.
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      // The conformance check is given no font handle, so it has to find the font and embed a face
      // on its own.
      if (check)
        EXPECT_GE(pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr), 0) << out.Last();
      else
        EXPECT_EQ(pdfReplaceFontA(out.pdf, font, page.face, 0, 1), 0) << out.Last();
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      const ToolResult qpdf = QpdfCheck(out.path);
      EXPECT_EQ(qpdf.status, 0) << qpdf.output;
      const ToolResult fonts = RunTool({"pdffonts", out.path.string()});
      EXPECT_NE(fonts.output.find(" yes yes "), std::string::npos) << fonts.output;
      const std::string text = PdfToText(out.path, 1);
      EXPECT_NE(text.find(page.words), std::string::npos) << text;
      const Pixels after = RenderPage(out.path, 1, 72);
      // Must stop on a mismatch, because the loop below indexes both images by the size of one.
      ASSERT_EQ(after.rgb.size(), before.rgb.size());
      double difference = 0;
      // Absolute values keep lighter and darker changes from cancelling out.
      for (size_t i = 0; i < after.rgb.size(); ++i) difference += std::abs(after.rgb[i] - before.rgb[i]);
      // The mean change per channel may be at most 2 of 255, which leaves room for small
      // differences in glyph edges. On a mostly white page a mean hides a lot, so the ink count
      // that follows also requires visible text.
      EXPECT_LE(difference / after.rgb.size(), 2.0);
      EXPECT_GT(Ink(out.path), 20);
    }
  }
}

}  // namespace
}  // namespace zizi_test
