// Placing metafiles into pages through the exports: the framing and
// placement matrix in the content, the clip to the output rectangle, the
// checks before anything is written, and the rendered result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "document/pdf.h"
#include "kestrova.h"
#include "output/content_writer.h"
#include "support/emf_writer.h"
#include "support/pdf_check.h"
#include "support/stream_text.h"
#include "support/test_paths.h"

using namespace ZADADU;
using lifecycle_test::ErrorLog;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;

namespace {

// The page size in points that pdfAppend gives without further settings; the expected matrices are
// computed from it.
constexpr double kPageW = 595, kPageH = 842;

// The frame of OffsetSpec in device pixels (1000 pixels for 254 mm, 800
// for 203 mm), which its bounds match and which fills the output.
constexpr double kFrameLeft = 100, kFrameTop = 1270 * 800 / 20300.0;
// The frame is 25400 x 20320 hundredths of a millimetre. At 1000 pixels for 254 mm that is 1000
// wide, and at 800 for 203 mm it is 800.79 high, slightly more than the 800 units of the bounds.
constexpr double kFrameW = 1000, kFrameH = 20320 * 800 / 20300.0;

// A 1000 x 800 unit picture whose bounds start at (100, 50).
EmfHeaderSpec OffsetSpec() {
  EmfHeaderSpec spec;
  // Bounds include their last unit, so 100 to 1099 is 1000 wide and 50 to 849 is 800 high.
  spec.bounds = {100, 50, 1099, 849};
  // In hundredths of a millimetre: the left edge of 2540 is 25.4 mm, which is 100 pixels and so
  // agrees with the bounds.
  spec.frame = {2540, 1270, 27940, 21590};
  // Index 0 of a metafile's handle table is reserved, so the one brush at index 1 needs a table of
  // two.
  spec.handles = 2;
  return spec;
}

// A solid rectangle in the colour (COLORREF), drawn without a pen.
std::vector<uint8_t> RectEmf(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour = 0,
                             const EmfHeaderSpec& spec = OffsetSpec()) {
  EmfWriter w(spec);
  // The high bit in the second Select marks a stock object, which needs no place in the handle
  // table.
  w.CreateBrush(1, 0, colour).Select(1).Select(0x80000008u);  // NULL_PEN
  w.Rectangle(l, t, r, b).Eof();
  return w.Bytes();
}

// A document written to a scratch file with one open A4 page.
class MetafileInsert : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    log.Attach(pdf);
    // Without compression the page content is plain text that the tests can search.
    pdfSetCompressionLevel(pdf, 0);
    // Named after the running test, so the tests do not overwrite each other's files.
    file = zizi_test::ScratchDir() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                      ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
  }
  // Also runs when a test stops at an ASSERT with its page still open.
  void TearDown() override { pdfDeletePDF(pdf); }

  // The open page's content so far.
  std::string Content() {
    // Reads the writer's stream directly, so it has to be called before Finish ends the page.
    CStream& s = *DocumentOf(pdf)->contentWriter->out;
    return zizi_test::StreamText(s);
  }
  // A null view places the whole picture. The position is the lower left corner unless the page
  // coordinates are set to top-down.
  int32_t InsertBytes(const std::vector<uint8_t>& emf, double x, double y, double w, double h,
                      const TRectL* view = nullptr) {
    return pdfInsertMetafileExtEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), view, x, y, w, h);
  }
  // Ends the page, writes the file, checks it and renders page 1.
  zizi_test::Pixels Finish(int dpi = 18) {
    // The order matters: the page has to end before the file is closed, and qpdf and the renderer
    // can only read the closed file. At the default 18 dpi one pixel covers 4 points.
    EXPECT_EQ(pdfEndPage(pdf), 1);
    EXPECT_EQ(pdfCloseFile(pdf), 1) << Last();
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
    return zizi_test::RenderPage(file, 1, dpi);
  }
  // Gives the latest message or an empty string. The log is not cleared between calls, so the text
  // may stem from an earlier failure.
  std::string Last() const { return log.Last() ? log.Last()->message : ""; }

  PPDF pdf = nullptr;
  std::filesystem::path file;
  ErrorLog log;
};

// The six numbers of the first "cm" line; empty when there is none.
std::vector<double> CmOf(const std::string& content) {
  const size_t end = content.find(" cm\n");
  if (end == std::string::npos) return {};
  // Goes back to the line break before the operator. In "q\n0.5 0 0 ..." that break is at index 1,
  // so reading starts at 2; without any break it starts at 0.
  const size_t start = content.rfind('\n', end);
  double v[6];
  if (std::sscanf(content.c_str() + (start == std::string::npos ? 0 : start + 1), "%lf %lf %lf %lf %lf %lf",
                  &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return {};
  // Pointers do not convert to double, so the braces pick the constructor that copies the range of
  // six numbers.
  return {v, v + 6};
}

// Case matters here, so "q\n" and "Q\n" are counted apart and can be compared for balance.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Takes points measured from the top left and converts them to pixels: at 18 dpi (280, 400)
// becomes pixel (70, 100). The threshold leaves room for the renderer's rounding of colours.
bool Dark(const zizi_test::Pixels& p, double xPt, double yFromTopPt, double dpi) {
  const uint8_t* px = p.At(static_cast<int>(xPt * dpi / 72), static_cast<int>(yFromTopPt * dpi / 72));
  return px[0] < 64 && px[1] < 64 && px[2] < 64;
}
// Not the opposite of Dark: a coloured or grey pixel fails both, so a test has to ask for the one
// it means.
bool White(const zizi_test::Pixels& p, double xPt, double yFromTopPt, double dpi) {
  const uint8_t* px = p.At(static_cast<int>(xPt * dpi / 72), static_cast<int>(yFromTopPt * dpi / 72));
  return px[0] > 240 && px[1] > 240 && px[2] > 240;
}

}  // namespace

TEST_F(MetafileInsert, FramedWithThePlacementMatrixOnABottomUpPage) {
  const std::vector<uint8_t> emf = RectEmf(100, 50, 600, 450);
  // The rectangle covers the left half of the picture's width and the upper half of its height.
  ASSERT_EQ(InsertBytes(emf, 0, 0, kPageW, kPageH), 1) << Last();
  const std::string content = Content();
  ASSERT_EQ(content.rfind("q\n", 0), 0u) << content;
  ASSERT_GE(content.size(), 2u);
  EXPECT_EQ(content.substr(content.size() - 2), "Q\n") << content;

  // The frame, (100, 50.05)-(1100, 850.84) in device pixels, onto the
  // whole page.
  const double sx = kPageW / kFrameW, sy = kPageH / kFrameH;
  const std::vector<double> cm = CmOf(content);
  ASSERT_EQ(cm.size(), 6u) << content;
  // Here sx is 0.595 and sy about 1.0515, so e is -59.5 and f about 894.62. The frame's top at
  // 50.05 maps to 894.62 - 52.62 = 842, the upper edge of the page.
  const double expected[6] = {sx, 0, 0, -sy, -kFrameLeft * sx, kFrameTop * sy + kPageH};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(cm[i], expected[i], 1e-5) << i << "\n" << content;

  // The rectangle starts at the bounds' top-left corner, i.e. the page's.
  const zizi_test::Pixels p = Finish();
  // On the page the rectangle reaches 500 * 0.595 = 297.5 points to the right and about 420 down.
  // The probes lie just inside and just outside these edges.
  EXPECT_TRUE(Dark(p, 10, 10, 18));
  EXPECT_TRUE(Dark(p, 280, 400, 18));
  EXPECT_TRUE(White(p, 320, 400, 18));
  EXPECT_TRUE(White(p, 280, 440, 18));
}

TEST_F(MetafileInsert, PlacedAtAPositionOnATopDownPage) {
  ASSERT_EQ(pdfSetPageCoords(pdf, 1), 1);
  // The whole picture in 200 x 160 points with its top-left at (100, 300).
  ASSERT_EQ(InsertBytes(RectEmf(100, 50, 1099, 849), 100, 300, 200, 160), 1) << Last();
  const std::vector<double> cm = CmOf(Content());
  ASSERT_EQ(cm.size(), 6u);
  // The content writer's flip makes d negative and f count from the top.
  EXPECT_NEAR(cm[3], -160.0 / kFrameH, 1e-5);
  // d is about -0.1998 and the frame's top scales to 10 points, so f is 842 - 300 + 10 = 552,
  // still counted from the bottom of the page.
  EXPECT_NEAR(cm[5], kPageH - 300 + kFrameTop * 160.0 / kFrameH, 1e-4);

  const zizi_test::Pixels p = Finish();
  // The picture covers 100 to 300 across and 300 to 460 from the top. Each probe lies 10 points
  // inside or outside an edge.
  EXPECT_TRUE(Dark(p, 110, 310, 18));
  EXPECT_TRUE(Dark(p, 290, 450, 18));
  EXPECT_TRUE(White(p, 90, 310, 18));
  EXPECT_TRUE(White(p, 110, 290, 18));
  EXPECT_TRUE(White(p, 310, 450, 18));
  EXPECT_TRUE(White(p, 290, 470, 18));
}

TEST_F(MetafileInsert, ScalesByTheRequestedSize) {
  struct Case {
    double w, h;
    // The expected scales. A width of 500 with height 0 gives 500 / 1000 = 0.5 in both directions,
    // while a negative width with a given height changes the height's scale alone.
    double sx, sy;
  } cases[] = {
      {0, 0, 1, 1},                                  // natural size
      {-1, 400, 1, 400.0 / kFrameH},                 // natural width
      {500, 0, 500.0 / kFrameW, 500.0 / kFrameW},    // aspect ratio kept
      {0, 800, 800.0 / kFrameH, 800.0 / kFrameH},
      {-1000, -800, 1, 800.0 / kFrameH},             // sizes by their absolute value
  };
  const std::vector<uint8_t> emf = RectEmf(100, 50, 600, 450);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // The cases pile up on one page, so the earlier content is cut off; otherwise CmOf would
    // return the first case's matrix every time.
    const size_t before = Content().size();
    ASSERT_EQ(InsertBytes(emf, 0, 0, c.w, c.h), 1) << Last();
    const std::vector<double> cm = CmOf(Content().substr(before));
    ASSERT_EQ(cm.size(), 6u);
    EXPECT_NEAR(cm[0], c.sx, 1e-5);
    // The fourth number is negative because the picture's y axis points down, so its sign is
    // turned before the comparison.
    EXPECT_NEAR(-cm[3], c.sy, 1e-5);
  }
}

TEST_F(MetafileInsert, ViewRectangleIsMappedOntoTheOutput) {
  // Only the rectangle's quarter (100, 50)-(350, 250) fills the page.
  const TRectL view{100, 50, 350, 250};
  ASSERT_EQ(InsertBytes(RectEmf(100, 50, 350, 250), 0, 0, kPageW, kPageH, &view), 1) << Last();
  const std::vector<double> cm = CmOf(Content());
  ASSERT_EQ(cm.size(), 6u);
  // The view is 350 - 100 = 250 wide and 250 - 50 = 200 high, which gives scales of 2.38 and 4.21.
  // Unlike the header's bounds, its right and bottom edges are not counted in.
  EXPECT_NEAR(cm[0], kPageW / 250, 1e-5);
  EXPECT_NEAR(cm[3], -kPageH / 200, 1e-5);
  const zizi_test::Pixels p = Finish();
  EXPECT_TRUE(Dark(p, 20, 20, 18));
  EXPECT_TRUE(Dark(p, 570, 820, 18));
}

TEST_F(MetafileInsert, InternalPlacementWritesNoMatrix) {
  // With this flag the placement goes into the coordinates themselves, so no matrix appears and
  // the probes below still find the same picture.
  ASSERT_EQ(pdfSetMetaConvFlags(pdf, 0x10000), 1);
  ASSERT_EQ(InsertBytes(RectEmf(100, 50, 600, 450), 0, 0, kPageW, kPageH), 1) << Last();
  const std::string content = Content();
  EXPECT_EQ(content.find(" cm\n"), std::string::npos) << content;
  EXPECT_EQ(content.rfind("q\n", 0), 0u);
  EXPECT_EQ(content.substr(content.size() - 2), "Q\n");
  const zizi_test::Pixels p = Finish();
  EXPECT_TRUE(Dark(p, 10, 10, 18));
  EXPECT_TRUE(White(p, 320, 400, 18));
}

TEST_F(MetafileInsert, ClipToTheOutputRectangle) {
  ASSERT_EQ(pdfSetMetaConvFlags(pdf, 0x8), 1);
  // The drawing reaches far beyond its bounds; only the target shows it.
  const std::vector<uint8_t> emf = RectEmf(-5000, -5000, 9000, 9000);
  ASSERT_EQ(InsertBytes(emf, 200, 300, 100, 80), 1) << Last();
  const std::string content = Content();
  // The clip sits in an outer q/Q pair of its own and comes before the inner pair of the picture.
  // It is thus in force for the whole drawing and ends with it, which is why the content closes
  // with two Q lines.
  EXPECT_EQ(content.rfind("q\n200 300 100 80 re\nW n\nq\n", 0), 0u) << content;
  EXPECT_EQ(content.substr(content.size() - 4), "Q\nQ\n") << content;
  EXPECT_EQ(Count(content, "q\n"), Count(content, "Q\n")) << content;
  // The writer's own nesting count has to agree with the text, or later page content would be
  // paired wrongly.
  EXPECT_EQ(DocumentOf(pdf)->contentWriter->QDepth(), 0);

  const zizi_test::Pixels p = Finish();
  // The target covers 200 to 300 across and 300 to 380 up from the bottom. The probes count from
  // the top, so a height of 340 is passed as 842 - 340 = 502.
  EXPECT_TRUE(Dark(p, 250, kPageH - 340, 18));
  EXPECT_TRUE(White(p, 190, kPageH - 340, 18));
  EXPECT_TRUE(White(p, 310, kPageH - 340, 18));
  EXPECT_TRUE(White(p, 250, kPageH - 290, 18));
  EXPECT_TRUE(White(p, 250, kPageH - 390, 18));
}

TEST_F(MetafileInsert, PageDrawingBeforeIsFlushedAndItsStateDoesNotLeak) {
  // The page fills red with a wide dashed line; the metafile draws black
  // without saying so, since black is its starting colour.
  ASSERT_EQ(pdfSetFillColor(pdf, 0x0000FF), 1);
  ASSERT_EQ(pdfSetLineWidth(pdf, 12), 1);
  ASSERT_EQ(pdfSetLineDashPattern(pdf, "5 5", 0), 1);
  ASSERT_EQ(pdfRectangle(pdf, 400, 50, 100, 100, 2), 1);
  const size_t before = Content().size();
  // The red rectangle must already be in the stream, so that the text cut off from here on belongs
  // to the metafile alone.
  ASSERT_GT(before, 0u);
  ASSERT_EQ(InsertBytes(RectEmf(100, 50, 600, 450), 0, 0, kPageW, kPageH), 1) << Last();
  const std::string inserted = Content().substr(before);
  // The metafile's starting state is written out: black fill, line width 1 and no dashes. Without
  // these lines it would inherit the red, the width of 12 and the dash pattern.
  EXPECT_NE(inserted.find("0 g\n"), std::string::npos) << inserted;
  EXPECT_NE(inserted.find("1 w\n"), std::string::npos) << inserted;
  EXPECT_NE(inserted.find("[] 0 d\n"), std::string::npos) << inserted;

  // After the metafile the page keeps drawing red.
  ASSERT_EQ(pdfRectangle(pdf, 400, 200, 100, 100, 0), 1);
  const zizi_test::Pixels p = Finish();
  EXPECT_TRUE(Dark(p, 100, 100, 18));
  // The middle of the second rectangle, (450, 250) from the bottom. It lies to the right of the
  // metafile's black area, which ends near 297 points.
  const uint8_t* red = p.At(450 * 18 / 72, static_cast<int>((kPageH - 250) * 18 / 72));
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
}

TEST_F(MetafileInsert, CmykFillIsHandedOverNotRewritten) {
  ASSERT_EQ(pdfSetColorSpace(pdf, 1), 1);
  ASSERT_EQ(pdfSetFillColor(pdf, 0x000000FF), 1);  // CMYK black
  ASSERT_EQ(pdfRectangle(pdf, 400, 50, 10, 10, 0), 1);
  const size_t before = Content().size();
  ASSERT_EQ(InsertBytes(RectEmf(100, 50, 600, 450), 0, 0, kPageW, kPageH), 1) << Last();
  const std::string inserted = Content().substr(before);
  // Black was written by the page already, in the same kind.
  EXPECT_EQ(inserted.find(" k\n"), std::string::npos) << inserted;
  // In the previous test "0 g" had to be written, because red was in force; here the page's black
  // already serves the metafile.
  EXPECT_EQ(inserted.find("0 g\n"), std::string::npos) << inserted;
  const zizi_test::Pixels p = Finish();
  EXPECT_TRUE(Dark(p, 100, 100, 18));
}

TEST_F(MetafileInsert, NothingIsWrittenWhenTheChecksOrTheLoadFail) {
  const std::vector<uint8_t> emf = RectEmf(100, 50, 600, 450);
  // Two hundred bytes are enough to pass the length check, so the refusal comes from reading the
  // content.
  const std::vector<uint8_t> notEmf(200, 0x41);
  std::vector<uint8_t> badSignature = emf;
  badSignature[40] = 'X';
  const std::filesystem::path missing = zizi_test::ScratchDir() / "missing.emf";
  struct Case {
    const char* name;
    // The exports differ in their parameters, so each call is wrapped to fit one table.
    std::function<int32_t()> call;
    const char* message;
  } cases[] = {
      {"short buffer", [&] { return pdfInsertMetafileEx(pdf, emf.data(), 99, 0, 0, 100, 100); },
       "InsertMetafileEx: Buffer length is shorter than expected!"},
      {"null buffer", [&] { return pdfInsertMetafileEx(pdf, nullptr, 500, 0, 0, 100, 100); },
       "InsertMetafileEx: Pointer cannot be NULL!"},
      {"not a metafile", [&] { return InsertBytes(notEmf, 0, 0, 100, 100); },
       "InsertMetafileEx: GDI is unable to convert the WMF file to EMF!"},
      {"missing file", [&] { return pdfInsertMetafile(pdf, missing.c_str(), 0, 0, 100, 100); },
       "InsertMetafile: Cannot open file!"},
      {"null file name", [&] { return pdfInsertMetafile(pdf, nullptr, 0, 0, 100, 100); },
       "InsertMetafile: Cannot open file!"},
      {"null handle", [&] { return pdfInsertMetafileFromHandle(pdf, nullptr, 0, 0, 100, 100); },
       "InsertMetafileFromHandle: Invalid handle!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    // The messages carry the library's internal names: pdfInsertMetafileExtEx also reports as
    // InsertMetafileEx.
    EXPECT_EQ(Last(), c.message);
    // Not even an opening q may be left behind, since nothing would close it.
    EXPECT_EQ(Content(), "");
  }
  // A handle that is not null but holds no bytes is refused like a null one.
  TEnhMetafile empty{emf.data(), 0};
  EXPECT_EQ(pdfInsertMetafileFromHandleEx(pdf, &empty, nullptr, 0, 0, 100, 100), 0);
  EXPECT_EQ(Last(), "InsertMetafileFromHandle: Invalid handle!");

  // A fill colour of a colour-space object cannot be converted into.
  const int32_t sep = pdfCreateSeparationCS(pdf, "Gold", 0, -1, 0x00FFD700);
  ASSERT_GE(sep, 0) << Last();
  ASSERT_EQ(pdfSetExtColorSpace(pdf, sep), 1) << Last();
  // Taken after the colour space is set, so the comparison covers the insert alone.
  const size_t before = Content().size();
  EXPECT_EQ(InsertBytes(emf, 0, 0, 100, 100), 0);
  EXPECT_EQ(Last(), "InsertMetafileEx: Error reading color space!");
  EXPECT_EQ(Content().size(), before);
  // Shows that the document can still be finished after all these refusals.
  Finish();
}

TEST_F(MetafileInsert, FromHandleCopiesTheCallersBytes) {
  const std::vector<uint8_t> emf = RectEmf(100, 50, 600, 450);
  TEnhMetafile handle{emf.data(), static_cast<uint32_t>(emf.size())};
  ASSERT_EQ(pdfInsertMetafileFromHandle(pdf, &handle, 0, 0, kPageW, kPageH), 1) << Last();
  const std::string viaHandle = Content();
  ASSERT_EQ(InsertBytes(emf, 0, 0, kPageW, kPageH), 1) << Last();
  // Two equal inserts give the same text twice, so the output depends neither on the way the bytes
  // came in nor on what was inserted before.
  EXPECT_EQ(Content(), viaHandle + viaHandle);
  const TRectL view{100, 50, 350, 250};
  ASSERT_EQ(pdfInsertMetafileFromHandleEx(pdf, &handle, &view, 0, 0, kPageW, kPageH), 1) << Last();
  // The third insert starts after the two equal pieces; the view's width of 250 shows in its
  // scale.
  EXPECT_NEAR(CmOf(Content().substr(2 * viaHandle.size()))[0], kPageW / 250, 1e-5);
  Finish();
}

TEST_F(MetafileInsert, FileAndBufferGiveTheSameContent) {
  const std::vector<uint8_t> emf = RectEmf(100, 50, 600, 450);
  const std::filesystem::path path = zizi_test::WriteScratchFile(
      "rect.emf", std::string(reinterpret_cast<const char*>(emf.data()), emf.size()));
  ASSERT_EQ(pdfInsertMetafile(pdf, path.c_str(), 0, 0, kPageW, kPageH), 1) << Last();
  const std::string viaFile = Content();
  ASSERT_EQ(InsertBytes(emf, 0, 0, kPageW, kPageH), 1) << Last();
  EXPECT_EQ(Content(), viaFile + viaFile);
  Finish();
}

TEST_F(MetafileInsert, FontSelectionModeIsKeptAcrossAnInsert) {
  ASSERT_EQ(pdfSetFontSelMode(pdf, 1), 1);
  ASSERT_EQ(InsertBytes(RectEmf(100, 50, 600, 450), 0, 0, kPageW, kPageH), 1) << Last();
  EXPECT_EQ(pdfGetFontSelMode(pdf), 1);
  // The zero bytes are no metafile, so this insert fails; the mode must be put back on that path
  // as well.
  ASSERT_EQ(InsertBytes(std::vector<uint8_t>(120, 0), 0, 0, kPageW, kPageH), 0);
  EXPECT_EQ(pdfGetFontSelMode(pdf), 1);
  Finish();
}

// Does not use the fixture, because that opens a page in SetUp.
TEST(MetafileInsertState, NeedsAnOpenPage) {
  PPDF pdf = pdfNewPDF();
  ErrorLog log;
  log.Attach(pdf);
  const std::vector<uint8_t> emf = RectEmf(100, 50, 600, 450);
  TEnhMetafile handle{emf.data(), static_cast<uint32_t>(emf.size())};
  EXPECT_EQ(pdfInsertMetafileEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), 0, 0, 1, 1), 0);
  // The file does not need to exist: the report is about the page, so that check comes before the
  // file is opened.
  EXPECT_EQ(pdfInsertMetafile(pdf, "any.emf", 0, 0, 1, 1), 0);
  EXPECT_EQ(pdfInsertMetafileFromHandle(pdf, &handle, 0, 0, 1, 1), 0);
  ASSERT_EQ(log.reports.size(), 3u);
  EXPECT_EQ(log.reports[0].message, "InsertMetafileEx: No open page!");
  EXPECT_EQ(log.reports[1].message, "InsertMetafile: No open page!");
  EXPECT_EQ(log.reports[2].message, "InsertMetafileFromHandle: No open page!");
  EXPECT_EQ(DocumentOf(pdf)->lastError, MakeError(kErrState, 100));
  pdfDeletePDF(pdf);
}

TEST_F(MetafileInsert, HatchesAndGradientsBecomeDocumentPatternsAndShadings) {
  EmfWriter w(OffsetSpec());
  // A blue cross-hatched rectangle in the left half, without a pen.
  w.CreateBrush(1, 2, 0xFF0000, 4).Select(1).Select(0x80000008u);
  w.Rectangle(100, 50, 550, 849);
  // A red-to-blue gradient across the right half: TRIVERTEX x, y, then
  // 16-bit red | green << 16 and blue | alpha << 16; one GRADIENT_RECT.
  w.Record(118, {0, 0, 0, 0, 2, 1, 0, 650, 50, 0xFF00, 0, 1099, 849, 0, 0xFF00, 0, 1});
  w.Eof();
  ASSERT_EQ(InsertBytes(w.Bytes(), 0, 0, kPageW, kPageH), 1) << Last();
  const std::string content = Content();
  // The hatch is painted through a pattern colour space and the gradient through the shading
  // operator sh.
  EXPECT_NE(content.find("/Pattern cs\n"), std::string::npos) << content;
  EXPECT_NE(content.find(" sh\n"), std::string::npos) << content;

  // Fine enough to part the hatch's half-point lines, four points apart.
  constexpr int kDpi = 288;
  // At 288 dpi a point is 4 pixels, so the hatch lines are 2 pixels thick and 16 apart.
  const zizi_test::Pixels p = Finish(kDpi);
  int blue = 0, white = 0;
  // Walks down one column 100 points from the left, inside the hatched half. Its 2400 rows cross
  // about 150 horizontal lines of 2 pixels, roughly 300 blue ones, with white between them.
  for (int y = 400; y < 2800; ++y) {
    const uint8_t* px = p.At(400, y);
    if (px[2] > 150 && px[0] < 100) ++blue;
    if (px[0] > 240 && px[1] > 240 && px[2] > 240) ++white;
  }
  EXPECT_GT(blue, 200);
  EXPECT_GT(white, 1000);
  // The gradient: red at its left end, blue at its right.
  const double unit = kPageW / 999 * kDpi / 72;
  // The probe is 5 units inside the gradient's left end at 650: 555 units * 2.382 is about pixel
  // 1322. The right one is 4 units inside the end at 1099.
  const uint8_t* left = p.At(static_cast<int>((655 - 100) * unit), 1600);
  const uint8_t* right = p.At(static_cast<int>((1095 - 100) * unit), 1600);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[2], 60);
  EXPECT_GT(right[2], 200);
  EXPECT_LT(right[0], 60);
  const std::string objects = zizi_test::QpdfObjects(file);
  EXPECT_NE(objects.find("/PatternType 1"), std::string::npos);
  EXPECT_NE(objects.find("/ShadingType 2"), std::string::npos);
}

TEST_F(MetafileInsert, IntoATemplatePlacedTwice) {
  // The template is 200 x 160; the picture's rectangle fills its top half.
  const int32_t templ = pdfBeginTemplate(pdf, 200, 160);
  ASSERT_GE(templ, 0) << Last();
  ASSERT_EQ(InsertBytes(RectEmf(100, 50, 1099, 450), 0, 0, 200, 160), 1) << Last();
  // The template has to be ended before it can be placed; content written after this goes to the
  // page again.
  ASSERT_EQ(pdfEndTemplate(pdf), 1) << Last();
  ASSERT_EQ(pdfPlaceTemplate(pdf, templ, 50, 600, 200, 160), 1) << Last();
  ASSERT_EQ(pdfPlaceTemplate(pdf, templ, 300, 100, 200, 160), 1) << Last();
  const zizi_test::Pixels p = Finish();
  for (const double left : {50.0, 300.0}) {
    // A copy placed at 600 with a height of 160 ends at 760 from the bottom, 82 from the top. The
    // black half is 80 points high, so 30 down is dark and 130 down is white.
    const double top = left == 50 ? kPageH - 760 : kPageH - 260;  // each copy's top edge
    EXPECT_TRUE(Dark(p, left + 100, top + 30, 18)) << left;
    EXPECT_TRUE(White(p, left + 100, top + 130, 18)) << left;
  }
}

TEST_F(MetafileInsert, HatchPatternsServeEveryPageOfTheirDocumentOnly) {
  EmfWriter w(OffsetSpec());
  w.CreateBrush(1, 2, 0x0000FF, 5).Select(1).Rectangle(100, 50, 600, 450).Eof();
  const std::vector<uint8_t> emf = w.Bytes();
  auto count = [](const std::filesystem::path& pdfFile) {
    // Counts pattern objects in the finished file, not uses of a pattern on its pages.
    return Count(zizi_test::QpdfObjects(pdfFile), "/PatternType 1");
  };

  ASSERT_EQ(InsertBytes(emf, 0, 0, kPageW, kPageH), 1) << Last();
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(InsertBytes(emf, 0, 0, kPageW, kPageH), 1) << Last();
  EXPECT_NE(Content().find("/Pattern cs\n"), std::string::npos);
  Finish();
  // Two pages use the hatch, but the file holds it once, so the second insert found the pattern of
  // the first.
  EXPECT_EQ(count(file), 1);

  // The next document of the same handle makes its own pattern.
  const std::filesystem::path second = zizi_test::ScratchDir() / "second_hatch.pdf";
  // The handle can take a new document because closing the previous file freed it.
  ASSERT_EQ(pdfCreateNewPDFA(pdf, second.c_str()), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(InsertBytes(emf, 0, 0, kPageW, kPageH), 1) << Last();
  EXPECT_NE(Content().find("/Pattern cs\n"), std::string::npos) << Content();
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1) << Last();
  EXPECT_EQ(zizi_test::QpdfCheck(second).status, 0);
  // A pattern remembered from the first document would not exist in this file, so the count would
  // be 0 and the page would refer to nothing.
  EXPECT_EQ(count(second), 1);
}
