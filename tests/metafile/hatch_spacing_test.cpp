// Hatched brushes of every style tile at the document's hatch distance on
// the vectors and on the whole-page bitmap alike: the straight lines lie
// 4 points apart, and so do the diagonals along either axis (their cell
// is given half the distance and stepped at twice it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metafile/printed_metafile.h"
#include "support/emf_writer.h"

using namespace zizi_test;

namespace {

constexpr int kHatchDpi = 144;

// The smallest shift (pixels, along x or along y) that lays the dark
// pixels of the box (left, top, side, in pixels) onto dark pixels again,
// nearly all of them; 0 when none up to 40 does.
int Period(const Pixels& page, int left, int top, int side, bool alongY) {
  auto dark = [&](int x, int y) {
    const uint8_t* p = page.At(x, y);
    return p[0] + p[1] + p[2] < 3 * 128;
  };
  for (int shift = 2; shift <= 40; ++shift) {
    size_t ink = 0, kept = 0;
    for (int y = top; y < top + side - (alongY ? shift : 0); ++y)
      for (int x = left; x < left + side - (alongY ? 0 : shift); ++x) {
        if (!dark(x, y)) continue;
        ++ink;
        kept += alongY ? dark(x, y + shift) : dark(x + shift, y);
      }
    if (ink > 0 && kept >= ink * 9 / 10) return shift;
  }
  return 0;
}

}  // namespace

TEST(HatchSpacing, EveryStyleTilesAtTheHatchDistanceOnBothRoads) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  // Six boxes of 150 units, a unit 0.4 points: 60 points, 120 pixels.
  EmfHeaderSpec spec;
  spec.handles = 8;
  EmfWriter w(spec);
  w.Select(0x80000008u);  // NULL_PEN
  for (int style = 0; style < 6; ++style) {
    const int32_t l = 50 + 300 * (style % 3), t = 50 + 300 * (style / 3);
    w.CreateBrush(1 + style, 2, 0, style).Select(static_cast<uint32_t>(1 + style)).Rectangle(l, t, l + 150, t + 150);
  }
  for (const bool bitmap : {false, true}) {
    EmfWriter copy = w;
    if (bitmap) copy.Record(20, {7});  // an XOR pen sends the page to the bitmap
    PrintBox box;
    box.height = 320;  // the picture's 1000 x 800 units
    box.dpi = kHatchDpi;
    box.antialias = false;
    const Pixels page = PrintedBytes(copy.Eof().Bytes(), "hatch-spacing", bitmap, box);
    ASSERT_GT(page.width, 0);
    for (int style = 0; style < 6; ++style) {
      SCOPED_TRACE(std::string(bitmap ? "bitmap" : "vectors") + ", style " + std::to_string(style));
      const double s = 0.4 * kHatchDpi / 72;  // pixels per unit
      const int left = int((50 + 300 * (style % 3)) * s) + 4, top = int((50 + 300 * (style / 3)) * s) + 4;
      // Horizontal lines repeat only down the page.
      const int period = Period(page, left, top, int(150 * s) - 8, style == 0);
      EXPECT_NEAR(period * 72.0 / kHatchDpi, 4.0, 0.4);
    }
  }
}
