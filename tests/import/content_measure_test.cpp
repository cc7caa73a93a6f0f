// The open page's content measured through the exported functions: its
// painted box, whether it is empty or in colour, and its colours turned
// gray; and the conformance consumer's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "import/content_consumers.h"
#include "import/content_parser.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "output/ext_gstate.h"
#include "output/page.h"
#include "support/pdf_check.h"

namespace zizi_test {
namespace {

using namespace ZADADU;

// A new document with one open page of content.
struct Page {
  // The error callback is set before the document is created, so errors from creating it are
  // collected too. It holds the address of reports, so a Page has to stay where it was built.
  // Empty content skips pdfSetContent and leaves the page as pdfAppend made it.
  explicit Page(const std::string& content, const char* file = "") : pdf(pdfNewPDF()) {
    pdfSetOnErrorProc(pdf, &reports, ImportOutput::Collect);
    pdfCreateNewPDFA(pdf, file);
    pdfAppend(pdf);
    if (!content.empty()) pdfSetContent(pdf, content.data(), static_cast<uint32_t>(content.size()));
  }
  // The document goes before the members do, so reports still exists if the callback runs during
  // the deletion.
  ~Page() { pdfDeletePDF(pdf); }
  // Copies by the returned length, so the string does not depend on the library's buffer. An error
  // code or a length of 0 gives an empty string, which a caller cannot tell apart.
  std::string Content() {
    char* buffer = nullptr;
    const int32_t n = pdfGetContent(pdf, &buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  PPDF pdf;
  std::vector<std::string> reports;
};

struct Box {
  // The return value of pdfComputeBBox: 1 with a box, 0 without one, negative for an error.
  int32_t result;
  double l, b, r, t;
};

// The rectangle starts at -1, so a case that expects zeros also checks that the call wrote them.
Box Measure(PPDF pdf, int32_t flags) {
  TPDFRect rect{-1, -1, -1, -1};
  const int32_t r = pdfComputeBBox(pdf, &rect, flags);
  return Box{r, rect.Left, rect.Bottom, rect.Right, rect.Top};
}

struct DrawnCase {
  const char* name;
  std::string content;
  // The expected answers of pdfIsEmptyPage and of pdfIsColorPage with 0 and with 1. The last two
  // differ for a gray written as RGB: "0.5 0.5 0.5 rg" is no colour with 0 but counts as colour
  // with 1.
  int32_t empty, color, grayColor;
  // Passed to pdfComputeBBox. With 1 a white fill adds nothing to the box; with 0 it counts like
  // another fill, although the page is still empty.
  int32_t flags;
  Box box;
};

// googletest finds this overload through the argument's type and prints the case name in place of
// the bytes of the struct.
void PrintTo(const DrawnCase& c, std::ostream* os) { *os << c.name; }

class DrawnPages : public ::testing::TestWithParam<DrawnCase> {};

// The four measurements run one after another on the same open page, so a check that disturbed the
// content would show in the ones after it.
TEST_P(DrawnPages, MeasureAsTheyPaint) {
  const DrawnCase& c = GetParam();
  Page page(c.content);
  EXPECT_EQ(pdfIsEmptyPage(page.pdf), c.empty);
  EXPECT_EQ(pdfIsColorPage(page.pdf, 0), c.color);
  EXPECT_EQ(pdfIsColorPage(page.pdf, 1), c.grayColor);
  const Box box = Measure(page.pdf, c.flags);
  EXPECT_EQ(box.result, c.box.result);
  EXPECT_NEAR(box.l, c.box.l, 1e-9);
  EXPECT_NEAR(box.b, c.box.b, 1e-9);
  EXPECT_NEAR(box.r, c.box.r, 1e-9);
  EXPECT_NEAR(box.t, c.box.t, 1e-9);
  // The message is evaluated only when the expectation fails, so front() is not reached on an
  // empty vector.
  EXPECT_TRUE(page.reports.empty()) << page.reports.front();
}

// In "ScaledAndTurned" the matrix takes (x, y) to (100 - y, 100 + x), so the 10 by 20 rectangle
// covers 80 to 100 across and 100 to 110 up. In "LongIntegersInFull" the width 12345678901 scales
// to about 123457 and is cut at the page edge, 595, while the height scales to 10.
// "OutsideThePage" shows that emptiness and box are separate answers: something is painted, so the
// page is not empty, yet no part of it lies in the box.
INSTANTIATE_TEST_SUITE_P(
    Content, DrawnPages,
    ::testing::Values(
        DrawnCase{"Blank", "", 1, 0, 0, 0, {0, 0, 0, 0, 0}},
        DrawnCase{"StateOnly", "2 w 1 0 0 rg q 2 0 0 2 0 0 cm Q", 1, 0, 0, 0, {0, 0, 0, 0, 0}},
        DrawnCase{"WhiteFill", "1 g 10 10 100 100 re f", 1, 0, 0, 1, {0, 0, 0, 0, 0}},
        DrawnCase{"WhiteFillCountsWithoutFlag", "1 g 10 10 100 100 re f", 1, 0, 0, 0, {1, 10, 10, 110, 110}},
        DrawnCase{"GrayFill", "0.5 0.5 0.5 rg 0 0 10 10 re f", 0, 0, 1, 1, {1, 0, 0, 10, 10}},
        DrawnCase{"RedFill", "1 0 0 rg 0 0 10 10 re f", 0, 1, 1, 1, {1, 0, 0, 10, 10}},
        DrawnCase{"CyanCMYK", "1 0 0 0 k 5 5 10 10 re f", 0, 1, 1, 0, {1, 5, 5, 15, 15}},
        DrawnCase{"ClipLimitsTheFill", "0 0 100 100 re W n 10 10 500 500 re f", 0, 0, 0, 0, {1, 10, 10, 100, 100}},
        DrawnCase{"ClipAndFillPaintTheSamePath", "0 0 1 rg 10 10 50 50 re W f", 0, 1, 1, 0, {1, 10, 10, 60, 60}},
        DrawnCase{"FillUnderClipThenClipped", "0 0 30 30 re W n 10 10 50 50 re W f 0 0 200 200 re f", 0, 0, 0, 0,
                  {1, 10, 10, 30, 30}},
        DrawnCase{"ClipWithWhiteFillLeavesNoInk", "1 g 10 10 50 50 re W f", 1, 0, 0, 1, {0, 0, 0, 0, 0}},
        DrawnCase{"UnpaintedPathAddsNothing", "0 0 300 300 re n 10 10 20 20 re f", 0, 0, 0, 0, {1, 10, 10, 30, 30}},
        DrawnCase{"EndedPathPaintsNothing", "0 0 1 RG 0 0 m 10 10 l n", 1, 0, 0, 0, {0, 0, 0, 0, 0}},
        DrawnCase{"BlackFillWhiteStroke", "1 1 1 RG 0 0 0 rg 0 0 10 10 re f", 0, 0, 0, 0, {1, 0, 0, 10, 10}},
        DrawnCase{"WhiteFillBlackStroke", "0 0 0 RG 1 1 1 rg 0 0 10 10 re f", 1, 0, 0, 1, {0, 0, 0, 0, 0}},
        // The pen of width 1 reaches half a unit from the path at right
        // angles; butt caps end it at its ends.
        DrawnCase{"StrokedLine", "0 0 1 RG 10 20 m 50 60 l S", 0, 1, 1, 0,
                  {1, 10 - 0.5 / std::sqrt(2.0), 20 - 0.5 / std::sqrt(2.0), 50 + 0.5 / std::sqrt(2.0),
                   60 + 0.5 / std::sqrt(2.0)}},
        DrawnCase{"ScaledAndTurned", "q 0 1 -1 0 100 100 cm 0 0 10 20 re f Q", 0, 0, 0, 0, {1, 80, 100, 100, 110}},
        DrawnCase{"OutsideThePage", "-50 -50 20 20 re f", 0, 0, 0, 0, {0, 0, 0, 0, 0}},
        DrawnCase{"LongIntegersInFull", "q 0.00001 0 0 0.00001 0 0 cm 0 0 12345678901 1000000 re f Q", 0, 0, 0, 0,
                  {1, 0, 0, 595, 10}}),
    [](const ::testing::TestParamInfo<DrawnCase>& info) { return std::string(info.param.name); });

// Each matrix scales by about 1e120, so the third product, 1e360, is already beyond a double, and
// infinity times 0 gives NaN. The box may be found or not, but its edges have to be finite, and
// the page still counts as painted.
TEST(DrawnPages, InfiniteProductsNeverReachTheBox) {
  const std::string huge(120, '9');
  std::string content;
  for (int i = 0; i < 4; ++i) content += huge + " 0 0 " + huge + " 0 0 cm ";
  content += "0 0 1 1 re f 1 1 m 2 2 l S";
  Page page(content);
  const Box box = Measure(page.pdf, 0);
  EXPECT_TRUE(std::isfinite(box.l) && std::isfinite(box.b) && std::isfinite(box.r) && std::isfinite(box.t));
  EXPECT_GE(box.result, 0);
  EXPECT_EQ(pdfIsEmptyPage(page.pdf), 0);
}

// Without an open page the three measuring calls return the state error, and a null rectangle is
// an argument error once a page is open.
TEST(DrawnPages, NoOpenPageAndNullRect) {
  PPDF pdf = pdfNewPDF();
  pdfCreateNewPDFA(pdf, "");
  TPDFRect rect;
  EXPECT_EQ(pdfComputeBBox(pdf, &rect, 0), MakeError(kErrState, 100));
  EXPECT_EQ(pdfIsEmptyPage(pdf), MakeError(kErrState, 100));
  EXPECT_EQ(pdfIsColorPage(pdf, 0), MakeError(kErrState, 100));
  // Unlike the measuring calls, the conversion answers 0 here and not an error code.
  EXPECT_EQ(pdfConvertColors(pdf, 1), 0);
  pdfAppend(pdf);
  EXPECT_EQ(pdfComputeBBox(pdf, nullptr, 0), MakeError(kErrArgument, 232));
  pdfDeletePDF(pdf);
}

// The box is clipped to the crop box when that is wider than 1 unit, else
// to the media box, whatever the crop box's height.
TEST(DrawnPages, ClipBoxIsChosenByTheCropBoxWidth) {
  // The fill spans 100 to 150. A crop box 120 wide cuts its right edge to 120; one 0.5 wide is
  // passed over, since clipping to it would leave no box at all. The height is 800 both times, so
  // only the width decides.
  for (const bool narrow : {true, false}) {
    Page page("0 0 1 rg 100 100 50 50 re f");
    ASSERT_EQ(pdfSetBBox(page.pdf, 2, 0, 0, narrow ? 0.5 : 120, 800), 1);
    const Box box = Measure(page.pdf, 0);
    EXPECT_EQ(box.result, 1) << narrow;
    EXPECT_NEAR(box.l, 100, 0.01) << narrow;
    EXPECT_NEAR(box.r, narrow ? 150 : 120, 0.01) << narrow;
  }
}

TEST(DrawnPages, TextWrittenJustBeforeIsMeasured) {
  Page page("");
  ASSERT_GE(pdfSetFontA(page.pdf, "Helvetica", 0, 20, 0, 2), 0);
  // With bottom-up coordinates the 200 given to pdfWriteTextA is the same height that the box
  // reports.
  pdfSetPageCoords(page.pdf, 0);  // bottom-up
  EXPECT_EQ(pdfIsEmptyPage(page.pdf), 1);
  ASSERT_EQ(pdfWriteTextA(page.pdf, 100, 200, "Hello"), 1);
  // Pending text of the content writer counts.
  EXPECT_EQ(pdfIsEmptyPage(page.pdf), 0);
  EXPECT_EQ(pdfIsColorPage(page.pdf, 1), 0);
  const Box box = Measure(page.pdf, 1);
  EXPECT_EQ(box.result, 1);
  // Helvetica "Hello" at 20 points: 2278 thousandths of an em, 45.56 wide.
  EXPECT_NEAR(box.l, 100, 0.01);
  EXPECT_NEAR(box.r, 145.56, 0.01);
  // The vertical edges depend on how the font's height is taken, so they are only held to within 6
  // of the baseline at 200 and of the baseline plus the text size at 220.
  EXPECT_NEAR(box.b, 200, 6);
  EXPECT_NEAR(box.t, 220, 6);
}

// The page has content here, a font and a shown string, so the empty check cannot rest on the
// length of the content.
TEST(DrawnPages, SpacesOnlyAreEmpty) {
  Page page("");
  ASSERT_GE(pdfSetFontA(page.pdf, "Helvetica", 0, 12, 0, 2), 0);
  ASSERT_EQ(pdfWriteTextA(page.pdf, 100, 200, "   "), 1);
  EXPECT_EQ(pdfIsEmptyPage(page.pdf), 1);
  // Spaces leave no ink, so no box either.
  EXPECT_EQ(Measure(page.pdf, 1).result, 0);
}

// ---- Colour conversion ----

struct ConvertCase {
  const char* name;
  std::string content;
  // With 1 colours become gray; with 0 only black and white are rewritten, and "0.001 0 0 rg" is
  // near enough to count as black.
  int32_t flags;
  // Compared byte for byte, padding included. A rewritten operator keeps its old length: "1 0 0
  // rg" has 8 bytes, and so has "0.3 g", a newline and two spaces. The operators after it
  // therefore stay at their offsets.
  std::string after;
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class ConvertColors : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertColors, RewriteInPlace) {
  const ConvertCase& c = GetParam();
  Page page(c.content);
  // The result is 1 for content that is left as it was too, so it does not tell whether a colour
  // changed.
  EXPECT_EQ(pdfConvertColors(page.pdf, c.flags), 1);
  EXPECT_EQ(page.Content(), c.after);
}

// Gray from RGB is 0.3 R + 0.59 G + 0.11 B: 0.2 0.4 0.6 gives 0.06 + 0.236 + 0.066 = 0.362. From
// CMYK it is 1 less the same weighted sum of C, M and Y and less K: .4 0 .4 .2 gives 1 - 0.12 -
// 0.044 - 0.2 = 0.636. Only a missing "Q" makes the content longer.
INSTANTIATE_TEST_SUITE_P(
    Content, ConvertColors,
    ::testing::Values(ConvertCase{"RedToGray", "1 0 0 rg", 1, "0.3 g\n  "},
                      ConvertCase{"WhiteStrokeWithoutToGray", "1 1 1 RG", 0, "1 G\n    "},
                      ConvertCase{"MidGrayKeptWithoutToGray", "0.5 0.5 0.5 rg", 0, "0.5 0.5 0.5 rg"},
                      ConvertCase{"BlackWithoutToGray", "0.001 0 0 rg", 0, "0 g\n        "},
                      // A space chosen by name starts black; its sc becomes gray too.
                      ConvertCase{"ScInRGBToGray", "/DeviceRGB cs 0.2 0.4 0.6 sc", 1,
                                  "0 g\n          0.362 g\n      "},
                      ConvertCase{"ScInRGBKeptWithoutToGray", "/DeviceRGB cs 0.2 0.4 0.6 sc", 0,
                                  "/DeviceRGB cs 0.2 0.4 0.6 sc"},
                      ConvertCase{"CmykToGray", "0 0 0 1 k .4 0 .4 .2 K 0 0 0 0 k", 1,
                                  "0 g\n      0.636 G\n     1 g\n     "},
                      ConvertCase{"CmykKeptWithoutToGray", "0 0 1 0 k", 0, "0 0 1 0 k"},
                      ConvertCase{"GrayKept", "/DeviceGray cs 0.5 sc 0.2 G", 1, "/DeviceGray cs 0.5 sc 0.2 G"},
                      ConvertCase{"FiveDecimals", "0.123 0.456 0.789 rg", 1, "0.39273 g\n          "},
                      ConvertCase{"OtherOperatorsKeepTheirPlace", "q 0 1 0 RG 0 0 m 5 5 l S Q", 1,
                                  "q 0.59 G\n  0 0 m 5 5 l S Q"},
                      ConvertCase{"UnmatchedSaveClosed", "q 1 0 0 rg", 1, "q 0.3 g\n  Q\n"},
                      // Content ending on a token gets a separator before its "Q".
                      ConvertCase{"UnmatchedSaveAfterAName", "q /GS1", 1, "q /GS1\nQ\n"}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

// ---- Conformance consumer ----

struct ConformanceCase {
  const char* name;
  std::string content;
  uint32_t flags;
  // 0 when the whole content passes, else the error that Parse returns.
  EngineResult result;
  // A bit mask of the colour spaces painted with, so a gray stroke and a CMYK fill in one "B" give
  // both bits.
  uint32_t spaceUse;
};

void PrintTo(const ConformanceCase& c, std::ostream* os) { *os << c.name; }

class Conformance : public ::testing::TestWithParam<ConformanceCase> {};

// Runs the parser and the consumer directly on a stream, since the exported functions do not show
// the separate error codes or SpaceUse. The page is empty and only supplies the document and the
// open page that the consumer needs.
TEST_P(Conformance, ChecksAndSpaceUse) {
  const ConformanceCase& c = GetParam();
  Page page("");
  CPDF& d = *DocumentOf(page.pdf);
  CPage resources;
  CExtGState half;
  // Half opacity is what makes "/Half gs" fail with kTransparency.
  half.fillAlpha = 0.5f;
  ASSERT_EQ(half.MakeName(d.names, "GS"), 0);
  // The length 5 counts the slash of the name.
  ASSERT_EQ(resources.AddNamedResource(&half, "/Half", 5), 0);
  CStream content(64);
  content.Write(c.content.data(), static_cast<uint32_t>(c.content.size()));
  CConformanceConsumer consumer(d.openPage);
  CContentParser parser(d, &resources.resources, &content, &consumer);
  // Has to be set before Parse: "/Foo ri" ends in kInvalidIntent with 0 but passes with
  // cpCommentUnknownIntent.
  parser.Flags = c.flags;
  EXPECT_EQ(parser.Parse(), c.result);
  EXPECT_EQ(consumer.SpaceUse, c.spaceUse);
  // half is declared after resources and so is destroyed first; its entry is taken out while it
  // still exists.
  resources.ClearResources();
}

std::string Saves(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "q ";
  return s;
}

// Saves left open at the end are no error here, so 28 of them pass and the 29th alone brings
// kNestingLimit. The data of an inline image has to fit its space, one byte for the gray pixel and
// three for the RGB one, or "EI" would not be found where the data ends.
INSTANTIATE_TEST_SUITE_P(
    Content, Conformance,
    ::testing::Values(
        ConformanceCase{"RGBFill", "1 0 0 rg 0 0 10 10 re f", 0, 0, kUseRGB},
        ConformanceCase{"GrayStrokeCMYKFill", "0 G 0 0 0 1 k 0 0 10 10 re B", 0, 0, kUseGray | kUseCMYK},
        ConformanceCase{"TwentyEightSaves", Saves(28), 0, 0, 0},
        ConformanceCase{"TwentyNinthSaveFails", Saves(29), 0, kNestingLimit, 0},
        ConformanceCase{"RestoreFirst", "Q", 0, kInvalidRestore, 0},
        ConformanceCase{"CoordinateBeyondLimit", "0 0 m 40000 0 l S", 0, kCoordinateLimit, 0},
        ConformanceCase{"MatrixBeyondLimit", "1 0 0 1 0 40000 cm", 0, kCoordinateLimit, 0},
        ConformanceCase{"HalfTransparent", "/Half gs", 0, kTransparency, 0},
        ConformanceCase{"UnknownIntent", "/Foo ri", 0, kInvalidIntent, 0},
        ConformanceCase{"UnknownIntentCommented", "/Foo ri", cpCommentUnknownIntent, 0, 0},
        ConformanceCase{"KnownIntent", "/Perceptual ri", 0, 0, 0},
        ConformanceCase{"InterpolatedInlineImage", "BI /W 1 /H 1 /CS /G /I true ID x EI", 0, kInterpolatedImage, 0},
        ConformanceCase{"InterpolateCommentedOut", "BI /W 1 /H 1 /CS /RGB /I true ID xyz EI", cpCommentInterpolate, 0,
                        kUseRGB},
        ConformanceCase{"LZWInlineImage", "BI /W 1 /H 1 /CS /G /F /LZW ID \x80\x0b\x60\x50\x22\x0c\x0c\x85\x01 EI", 0,
                        kLZWInlineImage, 0},
        ConformanceCase{"StencilMaskRecordsTheFill", "0 0 1 rg BI /W 1 /H 1 /IM true ID x EI", 0, 0, kUseRGB}),
    [](const ::testing::TestParamInfo<ConformanceCase>& info) { return std::string(info.param.name); });

// Both strings set red, but only the second shows visible text, so a colour is recorded when
// something is painted and not when it is set. The invisible string has to come first: both runs
// share one font, and nothing in the test takes back its mark for visible text.
TEST(Conformance, InvisibleTextRecordsNothing) {
  Page page("");
  ASSERT_GE(pdfSetFontA(page.pdf, "Helvetica", 0, 12, 0, 2), 0);
  CPDF& d = *DocumentOf(page.pdf);
  CFont* font = d.fonts[0];
  CPage resources;
  ASSERT_EQ(resources.AddNamedResource(font, "/F1", 3), 0);
  for (const char* text : {"1 0 0 rg BT /F1 12 Tf 3 Tr (abc) Tj ET", "1 0 0 rg BT /F1 12 Tf (abc) Tj ET"}) {
    CStream content(64);
    content.Write(text, static_cast<uint32_t>(std::strlen(text)));
    CConformanceConsumer consumer(d.openPage);
    CContentParser parser(d, &resources.resources, &content, &consumer);
    EXPECT_EQ(parser.Parse(), 0);
    const bool visible = std::strstr(text, "3 Tr") == nullptr;
    EXPECT_EQ(consumer.SpaceUse, visible ? kUseRGB : 0u) << text;
    EXPECT_EQ(font->UsedForVisibleText(), visible) << text;
  }
  resources.ClearResources();
}

// ---- Type 3 glyph procedures ----

// The page ended and the file written, which qpdf accepts.
void CloseAndCheck(ImportOutput& out) {
  // A failed ASSERT leaves only this helper and not the test that called it, so the tests call it
  // as their last step.
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

struct GlyphCase {
  const char* name;
  std::string procedure;  // of glyph "a", shown by code 97 in the page's fill colour
  std::string fill;
  // Not compared when ends is false.
  int32_t empty, color;
  bool ends;  // the checks answer at all (a glyph that draws itself does not)
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class GlyphProcedures : public ::testing::TestWithParam<GlyphCase> {};

// A Type 3 font (object 5) whose glyph "a" (code 97) is drawn by object 6
// and advances width thousandths of the text size.
std::string Type3Font(int width) {
  // The object numbers are fixed, so the font has to be the first object given to OnePage and the
  // glyph procedure the second. The font lists itself in its own resources, which lets a procedure
  // show the very glyph it draws.
  return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [" +
         std::to_string(width) + "] /CharProcs << /a 6 0 R >> /Resources << /Font << /T3 5 0 R >> >> >>";
}

// The checks see what the glyph draws, not the code shown.
TEST_P(GlyphProcedures, ChecksSeeWhatTheGlyphDraws) {
  const GlyphCase& c = GetParam();
  const std::filesystem::path source = WriteScratchFile(
      std::string("type3-") + c.name + ".pdf",
      OnePage("/Font << /T3 5 0 R >>", c.fill + " BT /T3 40 Tf 20 20 Td (a) Tj ET",
              {Type3Font(750), Stream(c.procedure)}));
  ImportOutput out(std::string("type3-") + c.name + "-out.pdf");
  // Stops the test when the import fails, as there would be no open page to measure.
  ASSERT_NO_FATAL_FAILURE(ImportAsContent(out, source));
  if (!c.ends) {
    EXPECT_LT(pdfIsEmptyPage(out.pdf), 0);
    EXPECT_LT(pdfIsColorPage(out.pdf, 0), 0);
    TPDFRect box{};
    // Damaged content: the error is reported and the result is 0.
    const size_t reported = out.reports.size();
    // reported is read just before this call, because the two checks above may have added reports
    // of their own.
    EXPECT_EQ(pdfComputeBBox(out.pdf, &box, 15), 0);
    EXPECT_GT(out.reports.size(), reported);
  } else {
    EXPECT_EQ(pdfIsEmptyPage(out.pdf), c.empty);
    EXPECT_EQ(pdfIsColorPage(out.pdf, 0), c.color);
  }
  // Runs for the glyph that shows itself as well: failed checks must not keep the page from being
  // ended and written.
  CloseAndCheck(out);
}

// A procedure starting with d0 sets its own colours, so "ColouredGlyph" is red although the text
// is black; one starting with d1 takes the text's blue. "BlankGlyph" paints nothing, so the red
// fill of the page makes it neither filled nor coloured.
INSTANTIATE_TEST_SUITE_P(
    Type3, GlyphProcedures,
    ::testing::Values(GlyphCase{"ColouredGlyph", "750 0 d0 1 0 0 rg 0 0 750 750 re f", "0 g", 0, 1, true},
                      GlyphCase{"GrayGlyph", "750 0 d0 0.5 g 0 0 750 750 re f", "0 g", 0, 0, true},
                      GlyphCase{"BlankGlyph", "750 0 d0", "1 0 0 rg", 1, 0, true},
                      GlyphCase{"WhiteGlyph", "750 0 d0 1 g 0 0 750 750 re f", "0 g", 1, 0, true},
                      // An uncoloured glyph paints in the fill colour of the text.
                      GlyphCase{"UncolouredGlyphInBlue", "750 0 0 0 750 750 d1 0 0 750 750 re f", "0 0 1 rg", 0,
                                1, true},
                      GlyphCase{"UnbalancedSaveInGlyph", "750 0 d0 q q 1 g", "0 0 1 rg", 1, 0, true},
                      GlyphCase{"GlyphShowsItself", "750 0 d0 BT /T3 1 Tf (a) Tj ET", "0 g", 0, 0, false}),
    [](const ::testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.name); });

// ---- Type 3 glyphs measured by their ink ----

struct InkCase {
  const char* name;
  std::string text;  // inside BT ... ET, showing glyph "a"
};

void PrintTo(const InkCase& c, std::ostream* os) { *os << c.name; }

class Type3Box : public ::testing::TestWithParam<InkCase> {};

// The glyph advances half an em but paints well beyond that box on every
// side: the box is where its procedure paints, placed by the text state.
TEST_P(Type3Box, IsTheInkTheGlyphsDraw) {
  const InkCase& c = GetParam();
  const std::filesystem::path source =
      WriteScratchFile(std::string("type3-box-") + c.name + ".pdf",
                       OnePage("/Font << /T3 5 0 R >>", "0 0 1 rg BT " + c.text + " ET",
                               {Type3Font(500), Stream("500 0 -300 -400 1300 1200 d1 -300 -400 1600 1600 re f")}));
  // The expected box comes from rendering the source file, so it does not depend on the import.
  // For "OneGlyph" at 40 points from (20, 20) the ink spans 8 to 72 across and 4 to 68 up, while
  // the advance alone would end at 40.
  const Ink ink = InkOf(RenderPage(source, 1, 72));
  // Without ink the edges below would mean nothing.
  ASSERT_TRUE(ink.any);
  ImportOutput out(std::string("type3-box-") + c.name + "-out.pdf");
  ASSERT_NO_FATAL_FAILURE(ImportAsContent(out, source));
  const Box box = Measure(out.pdf, 15);
  EXPECT_EQ(box.result, 1);
  EXPECT_NEAR(box.l, ink.l, 1.5);
  EXPECT_NEAR(box.b, ink.b, 1.5);
  EXPECT_NEAR(box.r, ink.r, 1.5);
  EXPECT_NEAR(box.t, ink.t, 1.5);
  CloseAndCheck(out);
}

// At 20 points a glyph advances 10 and its ink reaches from 6 left to 26 right of its origin. In
// "ArrayNumberMovesTheRun" the -2000 adds 40, so the second glyph starts at 20 + 10 + 40 = 70 and
// ends at 96. In "SpacingScalingAndRise" the advance is (10 + 5) * 1.5 = 22.5, which puts the
// right edge at 42.5 + 39 = 81.5, and the rise lifts the bottom from 12 to 18.
INSTANTIATE_TEST_SUITE_P(
    Type3, Type3Box,
    ::testing::Values(InkCase{"OneGlyph", "/T3 40 Tf 20 20 Td (a) Tj"},
                      InkCase{"GlyphsAdvance", "/T3 20 Tf 20 20 Td (aaa) Tj"},
                      InkCase{"ArrayNumberMovesTheRun", "/T3 20 Tf 20 20 Td [(a) -2000 (a)] TJ"},
                      InkCase{"SpacingScalingAndRise", "/T3 20 Tf 5 Tc 150 Tz 6 Ts 20 20 Td (aa) Tj"},
                      InkCase{"TextMatrix", "/T3 20 Tf 0 1 -1 0 150 20 Tm (aa) Tj"}),
    [](const ::testing::TestParamInfo<InkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zizi_test
