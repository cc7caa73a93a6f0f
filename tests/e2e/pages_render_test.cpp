// A figure drawn through the exported functions in both coordinate modes,
// on upright and turned pages, rendered by pdftoppm and tested at chosen
// pixels: the drawing lands where the caller put it in every case.
#include <gtest/gtest.h>

#include <string>

#include "document/pages_support.h"

using namespace zizi_test;

namespace {

struct Rgb {
  int r, g, b;
};
constexpr Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0},
    kMagenta{255, 0, 255}, kBlack{0, 0, 0};

// Draws the figure given in bottom-up coordinates on a page of height h,
// converted to top-down coordinates when topDown is set.
void DrawFigure(PPDF pdf, double h, bool topDown) {
  auto y = [&](double bottomUp, double height) { return topDown ? h - bottomUp - height : bottomUp; };
  // A filled rectangle.
  ASSERT_EQ(pdfSetFillColor(pdf, 0x0000FF), 1);
  ASSERT_EQ(pdfRectangle(pdf, 40, y(40, 80), 100, 80, 0), 1);
  // A stroked circle.
  ASSERT_EQ(pdfSetStrokeColor(pdf, 0xFF0000), 1);
  ASSERT_EQ(pdfSetLineWidth(pdf, 8), 1);
  ASSERT_EQ(pdfDrawCircle(pdf, 300, y(150, 0), 60, 1), 1);
  // A dashed line.
  ASSERT_EQ(pdfSetStrokeColor(pdf, 0x00FF00), 1);
  ASSERT_EQ(pdfSetLineWidth(pdf, 10), 1);
  ASSERT_EQ(pdfSetLineDashPattern(pdf, "20 20", 0), 1);
  ASSERT_EQ(pdfMoveTo(pdf, 40, y(300, 0)), 1);
  ASSERT_EQ(pdfLineTo(pdf, 540, y(300, 0)), 1);
  ASSERT_EQ(pdfStrokePath(pdf), 1);
  ASSERT_EQ(pdfResetLineDashPattern(pdf), 1);
  // An ellipse clipped to its right half; the restore lifts the clip.
  ASSERT_EQ(pdfSaveGraphicState(pdf), 1);
  ASSERT_EQ(pdfRectangle(pdf, 300, y(400, 120), 200, 120, 10), 1);
  ASSERT_EQ(pdfClipPath(pdf, 1, 10), 1);
  ASSERT_EQ(pdfSetFillColor(pdf, 0xFF00FF), 1);
  ASSERT_EQ(pdfEllipse(pdf, 200, y(410, 100), 200, 100, 0), 1);
  ASSERT_EQ(pdfRestoreGraphicState(pdf), 1);
  ASSERT_EQ(pdfSetFillColor(pdf, 0), 1);
  ASSERT_EQ(pdfRectangle(pdf, 200, y(440, 40), 40, 40, 0), 1);
}

void ExpectColor(const Pixels& p, int x, int y, Rgb want, const char* what) {
  ASSERT_TRUE(x >= 0 && y >= 0 && x < p.width && y < p.height) << what;
  const uint8_t* px = p.At(x, y);
  EXPECT_NEAR(px[0], want.r, 40) << what << " at " << x << "," << y;
  EXPECT_NEAR(px[1], want.g, 40) << what << " at " << x << "," << y;
  EXPECT_NEAR(px[2], want.b, 40) << what << " at " << x << "," << y;
}

// The figure's pixels in a rendering of width x height points at 72 dpi;
// figure points (x, y) are bottom-up.
void ExpectFigure(const Pixels& p, int height) {
  auto at = [&](int x, int y, Rgb want, const char* what) { ExpectColor(p, x, height - y, want, what); };
  at(90, 80, kRed, "filled rectangle");
  at(160, 80, kWhite, "beside the rectangle");
  at(360, 150, kBlue, "circle ring");
  at(300, 150, kWhite, "inside the circle");
  at(50, 300, kGreen, "first dash");
  at(70, 300, kWhite, "first gap");
  at(90, 300, kGreen, "second dash");
  at(350, 460, kMagenta, "ellipse inside the clip");
  at(270, 460, kWhite, "ellipse outside the clip");
  at(220, 460, kBlack, "drawn after the restore");
}

struct Layout {
  int orientation;
  bool topDown;
};

class FigureRender : public ::testing::TestWithParam<Layout> {};

TEST_P(FigureRender, LandsWhereDrawn) {
  if (!HaveTool("pdftoppm") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
  const Layout layout = GetParam();
  ExportDocument doc;
  ASSERT_EQ(pdfSetPageCoords(*doc, layout.topDown ? 1 : 0), 1);
  doc.Create("figure_" + std::to_string(layout.orientation) + (layout.topDown ? "_td" : "_bu") + ".pdf");
  ASSERT_EQ(pdfAppend(*doc), 1);
  ASSERT_EQ(pdfSetOrientationEx(*doc, layout.orientation), 1);
  const double width = pdfGetPageWidth(*doc), height = pdfGetPageHeight(*doc);
  const bool landscape = layout.orientation % 180 != 0;
  EXPECT_EQ(width, landscape ? 842 : 595);
  EXPECT_EQ(height, landscape ? 595 : 842);
  DrawFigure(*doc, height, layout.topDown);
  ASSERT_EQ(pdfEndPage(*doc), 1) << doc.LastMessage();
  doc.Close();
  EXPECT_TRUE(doc.reports.empty()) << doc.LastMessage();

  const Pixels pixels = RenderPage(doc.path, 1, 72);
  ASSERT_EQ(pixels.width, static_cast<int>(width));
  ASSERT_EQ(pixels.height, static_cast<int>(height));
  ExpectFigure(pixels, static_cast<int>(height));

  // The written page keeps its own box and carries the rotation.
  const PageInfo info = ReadPageInfo(doc.path);
  EXPECT_EQ(info.boxes.at("MediaBox"), (std::vector<double>{0, 0, 595, 842})) << info.text;
  EXPECT_EQ(info.rotation, (layout.orientation + 360) % 360) << info.text;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FigureRender,
                         ::testing::Values(Layout{0, false}, Layout{0, true}, Layout{90, false}, Layout{90, true},
                                           Layout{180, true}, Layout{270, false}, Layout{-90, true}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           const int degrees = info.param.orientation;
                           return "Orientation" + std::string(degrees < 0 ? "Minus" : "") +
                                  std::to_string(degrees < 0 ? -degrees : degrees) +
                                  (info.param.topDown ? "TopDown" : "BottomUp");
                         });

}  // namespace
