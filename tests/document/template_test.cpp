// Templates through the exports: placed at several scales and mirrored,
// nested in a page that goes on being drawn, and the wrong-state errors.
#include <gtest/gtest.h>

#include "support/drawn_document.h"

using namespace zizi_test;

namespace {

// A 100 x 50 template: red left half, blue right half.
int32_t HalfAndHalf(PPDF pdf) {
  const int32_t t = pdfBeginTemplate(pdf, 100, 50);
  EXPECT_GE(t, 0);
  pdfSetFillColor(pdf, kRed);
  pdfRectangle(pdf, 0, 0, 50, 50, 0);
  pdfSetFillColor(pdf, kBlue);
  pdfRectangle(pdf, 50, 0, 50, 50, 0);
  EXPECT_EQ(pdfEndTemplate(pdf), 1);
  return t;
}

}  // namespace

TEST(Template, PlacedThreeTimesAtDifferentScales) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("template_scales.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t t = HalfAndHalf(pdf);
  EXPECT_EQ(pdfGetTemplWidth(pdf, t), 100);
  EXPECT_EQ(pdfGetTemplHeight(pdf, t), 50);
  // The page goes on after the template: its own writer and colour.
  pdfSetFillColor(pdf, kGreen);
  pdfRectangle(pdf, 400, 100, 50, 50, 0);
  ASSERT_EQ(pdfPlaceTemplate(pdf, t, 50, 600, 100, 50), 1);
  ASSERT_EQ(pdfPlaceTemplate(pdf, t, 50, 400, 200, 100), 1);
  ASSERT_EQ(pdfPlaceTemplate(pdf, t, 50, 200, -1, -1), 1);  // own size, mirrored in the same box
  ASSERT_EQ(pdfPlaceTemplate(pdf, t, 300, 600, 200, 0), 1);  // height from the aspect ratio: 100
  EXPECT_EQ(pdfGetTemplCount(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());

  const Pixels page = doc.Render();
  struct Probe {
    int x, y;
    uint32_t want;
  };
  const Probe probes[] = {
      {75, 625, 0xFF0000},  {125, 625, 0x0000FF},  {100, 480, 0xFF0000}, {200, 420, 0x0000FF},
      {75, 225, 0x0000FF},  {125, 225, 0xFF0000},  {350, 690, 0xFF0000}, {450, 610, 0x0000FF},
      {425, 125, 0x00FF00}, {30, 30, 0xFFFFFF},    {260, 450, 0xFFFFFF}, {350, 710, 0xFFFFFF},
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(ColorAt(page, p.x, p.y), p.want)) << p.x << "," << p.y << ": " << std::hex << ColorAt(page, p.x, p.y);

  // One XObject however often it is placed.
  const std::string objects = QpdfObjects(doc.path);
  EXPECT_EQ(CountOf(objects, "/Subtype /Form"), 1u);
}

TEST(Template, NestedTemplatesReturnToTheirParent) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("template_nested.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t outer = pdfBeginTemplate(pdf, 200, 100);
  const int32_t inner = HalfAndHalf(pdf);
  EXPECT_EQ(pdfGetTemplHandle(pdf), outer);
  ASSERT_EQ(pdfPlaceTemplate(pdf, inner, 0, 0, 200, 100), 1);
  EXPECT_EQ(pdfPlaceTemplate(pdf, outer, 0, 0, 10, 10), 0);
  EXPECT_EQ(doc.LastMessage(), "PlaceTemplate: The source and destination template cannot be the same!");
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  EXPECT_EQ(pdfEndTemplate(pdf), 0);
  EXPECT_EQ(doc.LastMessage(), "EndTemplate: No open template detected!");
  ASSERT_EQ(pdfPlaceTemplate(pdf, outer, 100, 100, 0, 0), 1);
  EXPECT_EQ(pdfPlaceTemplate(pdf, 2, 0, 0, 0, 0), 0);
  EXPECT_EQ(doc.LastMessage(), "PlaceTemplate: Invalid handle!");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  const Pixels page = doc.Render();
  EXPECT_TRUE(Near(ColorAt(page, 150, 150), 0xFF0000)) << std::hex << ColorAt(page, 150, 150);
  EXPECT_TRUE(Near(ColorAt(page, 250, 150), 0x0000FF)) << std::hex << ColorAt(page, 250, 150);
}

TEST(Template, TemplatesNeedAnOpenPageToBePlaced) {
  DrawnDocument doc("template_state.pdf");
  PPDF pdf = doc.pdf;
  const int32_t t = pdfBeginTemplate(pdf, 10, 10);
  ASSERT_GE(t, 0) << doc.LastMessage();
  EXPECT_EQ(pdfGetTemplHandle(pdf), t);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  EXPECT_EQ(pdfPlaceTemplate(pdf, t, 0, 0, 0, 0), 0);
  EXPECT_EQ(doc.LastMessage(), "PlaceTemplate: No open page!");
  EXPECT_EQ(pdfGetTemplWidth(pdf, 5), -(0x08000000 | 140));
}

TEST(Template, BoxMatrixPlacementAndDeletedContent) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("template_bbox.pdf");
  PPDF pdf = doc.pdf;
  ASSERT_EQ(pdfAppend(pdf), 1);
  // A template whose box does not start at the origin keeps its own coordinates.
  const TPDFRect box = {100, 100, 200, 150};
  const int32_t boxed = pdfBeginTemplateEx(pdf, &box, nullptr);
  ASSERT_GE(boxed, 0) << doc.LastMessage();
  pdfSetFillColor(pdf, kGreen);
  pdfRectangle(pdf, 100, 100, 100, 50, 0);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  EXPECT_EQ(pdfGetTemplWidth(pdf, boxed), 100);
  EXPECT_EQ(pdfGetTemplHeight(pdf, boxed), 50);
  const int32_t emptied = HalfAndHalf(pdf);
  ASSERT_EQ(pdfDeleteTemplate(pdf, emptied), 1);
  ASSERT_EQ(pdfPlaceTemplByMatrix(pdf, boxed), 1);
  ASSERT_EQ(pdfPlaceTemplate(pdf, emptied, 300, 300, 100, 50), 1);
  EXPECT_EQ(pdfBeginTemplateEx(pdf, nullptr, nullptr), -(0x08000000 | 232));
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
  const Pixels page = doc.Render();
  EXPECT_TRUE(Near(ColorAt(page, 150, 125), 0x00FF00)) << std::hex << ColorAt(page, 150, 125);
  EXPECT_TRUE(Near(ColorAt(page, 325, 325), 0xFFFFFF)) << std::hex << ColorAt(page, 325, 325);
}
