// Shadings and the standard hatch patterns through the exports, rendered.
#include <gtest/gtest.h>

#include "support/drawn_document.h"

using namespace zizi_test;

// Shadings are painted on the page and then sampled in the rendered pixels. The axial one is
// applied on both pages, so its handle has to outlive the page it was created on.
TEST(Shading, AxialAndRadialShadingsRender) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("shading_axial_radial.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  // The blend runs from x 100 to 300, so the samples below depend on x alone: x 50 shows the
  // extended start colour, x 550 the extended end colour.
  const int32_t axial = pdfCreateAxialShading(pdf, 100, 400, 300, 400, 1, kRed, kBlue, 1, 1);
  ASSERT_EQ(axial, 0) << doc.LastMessage();
  ASSERT_EQ(pdfApplyShading(pdf, axial), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(pdfApplyShading(pdf, axial), 1);  // used twice, written once
  pdfSetPageCoords(pdf, 1);  // top-down: the centre follows, the radii do not
  // With top-down coordinates, 442 from the top is 400 from the bottom on an 842-high page, which
  // is why the centre is sampled at y 400.
  const int32_t radial = pdfCreateRadialShading(pdf, 300, 442, 0, 300, 442, 100, 1, kGreen, kBlue, 0, 1);
  ASSERT_EQ(radial, 1) << doc.LastMessage();
  ASSERT_EQ(pdfApplyShading(pdf, radial), 1);
  // Handles count up from 0 across both shading kinds, so 2 is the first one not in use.
  EXPECT_EQ(pdfApplyShading(pdf, 2), 0);
  EXPECT_EQ(doc.LastMessage(), "ShadHandle: Invalid handle!");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());

  const std::string objects = QpdfObjects(doc.path);
  EXPECT_EQ(CountOf(objects, "/ShadingType"), 2u);

  const Pixels first = doc.Render(1);
  EXPECT_TRUE(Near(ColorAt(first, 50, 700), 0xFF0000)) << std::hex << ColorAt(first, 50, 700);
  // x 200 is halfway from 100 to 300, giving half red and half blue.
  EXPECT_TRUE(Near(ColorAt(first, 200, 100), 0x800080, 12)) << std::hex << ColorAt(first, 200, 100);
  EXPECT_TRUE(Near(ColorAt(first, 550, 400), 0x0000FF)) << std::hex << ColorAt(first, 550, 400);
  const Pixels second = doc.Render(2);
  EXPECT_TRUE(Near(ColorAt(second, 300, 400), 0x00FF00, 12)) << std::hex << ColorAt(second, 300, 400);
  // 50 units from the centre is half the radius of 100, hence equal green and blue.
  EXPECT_TRUE(Near(ColorAt(second, 350, 400), 0x008080, 12)) << std::hex << ColorAt(second, 350, 400);
  EXPECT_TRUE(Near(ColorAt(second, 500, 700), 0x0000FF)) << std::hex << ColorAt(second, 500, 700);
}

TEST(Pattern, EveryHatchPatternRenders) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("pattern_hatches.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  // Lines 4 wide every 20 units; the pattern space is the page's, so with
  // boxes at multiples of 40 each hatch has a line and a gap at fixed points.
  struct Hatch {
    // Offsets from the box's lower left corner.
    int lineX, lineY, gapX, gapY;
  };
  // In types 2, 3 and 5 the two points lie 20 apart in y, yet one is line and the other gap. Box
  // corners at multiples of 20 alone would therefore not keep these points valid.
  const Hatch hatches[6] = {
      {50, 30, 50, 40}, {30, 50, 40, 50}, {40, 40, 40, 60}, {40, 40, 40, 60}, {30, 40, 40, 40}, {40, 40, 40, 60},
  };
  int32_t handles[6];
  for (int type = 0; type < 6; ++type) {
    handles[type] = pdfCreateStdPattern(pdf, type, 4, 20, kBlack, kYellow);
    ASSERT_GE(handles[type], 0) << doc.LastMessage();
    ASSERT_EQ(pdfApplyPattern(pdf, handles[type], 0, 0), 1);
    // Three boxes to a row: type 4 lands at x 200, y 320.
    pdfRectangle(pdf, 40 + 160 * (type % 3), 480 - 160 * (type / 3), 120, 120, 0);
  }
  // A line width of half the distance is refused with a negative code; the next test's 1.9 of 4 is
  // accepted.
  EXPECT_EQ(pdfCreateStdPattern(pdf, 0, 2, 4, kBlack, kWhite), -(0x08000000 | 253));
  EXPECT_EQ(pdfCreateStdPattern(pdf, 6, 1, 4, kBlack, kWhite), -(0x08000000 | 234));
  // Creating a standard pattern leaves none open, so there is nothing to end.
  EXPECT_EQ(pdfEndPattern(pdf), 0);
  EXPECT_EQ(doc.LastMessage(), "EndPattern: No open pattern detected!");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());

  const Pixels page = doc.Render();
  for (int type = 0; type < 6; ++type) {
    const int x0 = 40 + 160 * (type % 3), y0 = 480 - 160 * (type / 3);
    const Hatch& h = hatches[type];
    EXPECT_TRUE(Near(ColorAt(page, x0 + h.lineX, y0 + h.lineY), 0x000000, 40))
        << "type " << type << std::hex << " line " << ColorAt(page, x0 + h.lineX, y0 + h.lineY);
    EXPECT_TRUE(Near(ColorAt(page, x0 + h.gapX, y0 + h.gapY), 0xFFFF00, 40))
        << "type " << type << std::hex << " gap " << ColorAt(page, x0 + h.gapX, y0 + h.gapY);
  }
}

TEST(Pattern, CellIsSixteenDistancesAndNoBackgroundForNone) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  DrawnDocument doc("pattern_cell.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t hatch = pdfCreateStdPattern(pdf, 1, 1.9, 4, kBlack, uint32_t(-15));
  ASSERT_GE(hatch, 0) << doc.LastMessage();
  ASSERT_EQ(pdfApplyPattern(pdf, hatch, 2, 0), 1);
  pdfRectangle(pdf, 0, 0, 100, 100, 2);
  EXPECT_EQ(pdfApplyPattern(pdf, hatch, 3, 0), 0);
  EXPECT_EQ(pdfApplyPattern(pdf, hatch + 1, 0, 0), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  const std::string objects = QpdfObjects(doc.path);
  // Sixteen times the distance of 4.
  EXPECT_EQ(CountOf(objects, "/XStep 64\n"), 1u) << objects;
  EXPECT_EQ(CountOf(objects, "/YStep 64\n"), 1u);
  EXPECT_EQ(CountOf(objects, "/PaintType 1"), 1u);
  EXPECT_EQ(CountOf(objects, " re\nf"), 0u) << "no background rectangle";
  // Upper-case CS sets the stroking colour space, lower-case cs the filling one.
  EXPECT_EQ(CountOf(objects, "/Pattern CS"), 1u) << "the stroke side uses the pattern too";
}
