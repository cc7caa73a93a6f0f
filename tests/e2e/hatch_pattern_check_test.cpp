// The standard hatch patterns draw in their own directions: probes that lie
// on one line family and off the other tell a forward diagonal from a
// backward one, and a cross from its single half.
#include <gtest/gtest.h>

#include "support/drawn_document.h"

using namespace zizi_test;

TEST(HatchPatternCheck, EachLineFamilyRunsInItsDirection) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  // Lines 4 wide, 20 apart: horizontal lines at y = 10 (mod 20), vertical
  // at x = 10 (mod 20); the diagonals lie 40 apart along an axis, "\" where
  // x + y = 0 (mod 40) and "/" where x - y = 0 (mod 40). Boxes start at
  // multiples of 40 of the page, where the pattern cell starts too.
  struct Probe {
    int x, y;
    bool line;
  };
  struct Case {
    int type;
    Probe probes[3];
  };
  const Case cases[] = {
      {2, {{50, 30, true}, {30, 30, false}, {40, 60, false}}},  // forward diagonal "\"
      {3, {{30, 30, true}, {50, 30, false}, {40, 60, false}}},  // backward diagonal "/"
      {4, {{30, 40, true}, {40, 30, true}, {40, 40, false}}},   // both straight families
      {5, {{50, 30, true}, {30, 30, true}, {40, 60, false}}},   // both diagonal families
  };
  DrawnDocument doc("hatch_directions.pdf");
  ASSERT_EQ(pdfAppend(doc.pdf), 1);
  for (const Case& c : cases) {
    const int32_t handle = pdfCreateStdPattern(doc.pdf, c.type, 4, 20, kBlack, kYellow);
    ASSERT_GE(handle, 0) << doc.LastMessage();
    ASSERT_EQ(pdfApplyPattern(doc.pdf, handle, 0, 0), 1);
    pdfRectangle(doc.pdf, 40 + 120 * (c.type - 2), 480, 100, 100, 0);
  }
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  ASSERT_TRUE(doc.Close());

  const Pixels page = doc.Render();
  for (const Case& c : cases) {
    for (const Probe& p : c.probes) {
      const int x = 40 + 120 * (c.type - 2) + p.x, y = 480 + p.y;
      EXPECT_TRUE(Near(ColorAt(page, x, y), p.line ? 0x000000 : 0xFFFF00, 40))
          << "type " << c.type << " at +" << p.x << ",+" << p.y << (p.line ? " line " : " gap ") << std::hex
          << ColorAt(page, x, y);
    }
  }
}
