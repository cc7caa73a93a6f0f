// Shapes and path brackets drawn on a page and rendered: each fixture's
// inside pixel takes the brush colour and its outside pixel stays white.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "metafile/emf_test_util.h"
#include "support/emf_writer.h"

using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;
using zizi_test::Square200;
using zizi_test::RenderMetafile;

namespace {


// A red brush and a null pen selected, then the shape.
EmfWriter RedBrush() {
  EmfWriter w(Square200());
  // Colours carry red in the low byte, so 0x0000FF is red, as the 255, 0, 0 pixel checks expect.
  // With the null pen no outline is drawn, and the fill alone decides each pixel.
  w.CreateBrush(1, 0, 0x0000FF).Select(1).Select(0x80000008);  // null pen
  return w;
}

// One fixture: draw adds only the shape's own records, because the loop supplies the brush, the
// pen and the end record. The in and out points are picture units and page pixels alike.
struct ShapeCase {
  const char* name;
  std::function<void(EmfWriter&)> draw;
  int inX, inY, outX, outY;
};

}  // namespace

TEST(ShapeRender, EachShapeFillsInsideAndLeavesOutside) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "no pdftoppm/qpdf";
  // The outside points sit close enough to tell a shape from its bounding box. For the ellipse
  // around (100, 70) with radii 80 and 50, (25, 25) gives 0.88 + 0.81 = 1.69, above 1. For the
  // round rectangle, (22, 22) is about 40 from the corner's centre (50, 50), whose radius is 30.
  const ShapeCase cases[] = {
      {"rectangle", [](EmfWriter& w) { w.Rectangle(20, 20, 120, 80); }, 70, 50, 130, 50},
      {"ellipse", [](EmfWriter& w) { w.Ellipse(20, 20, 180, 120); }, 100, 70, 25, 25},
      {"roundrect", [](EmfWriter& w) { w.Record(44, {20, 20, 180, 120, 60, 60}); }, 100, 70, 22, 22},
      {"polygon32", [](EmfWriter& w) { w.Points(3, {20, 20, 180, 20, 20, 180}); }, 40, 40, 150, 150},
      {"polygon16", [](EmfWriter& w) { w.Points(86, {20, 20, 180, 20, 20, 180}, true); }, 40, 40, 150, 150},
      {"polypolygon", [](EmfWriter& w) {
         // The inside point lies in the second square, so the fixture fails if only the first
         // count is drawn; (100, 50) is in the gap to the right of the first square.
         w.PolyPoints(8, {4, 4}, {10, 10, 90, 10, 90, 90, 10, 90, 110, 110, 190, 110, 190, 190, 110, 190});
       }, 150, 150, 100, 50},
      {"polypolygon16", [](EmfWriter& w) {
         w.PolyPoints(91, {3, 3}, {10, 10, 90, 10, 10, 90, 110, 110, 190, 110, 110, 190}, true);
       }, 120, 120, 50, 150},
      // Chord and pie of the upper half of a circle around (100, 100).
      {"chord", [](EmfWriter& w) { w.Record(46, {20, 20, 181, 181, 180, 100, 20, 100}); }, 100, 60, 100, 140},
      {"pie", [](EmfWriter& w) { w.Record(47, {20, 20, 181, 181, 180, 100, 20, 100}); }, 100, 60, 100, 140},
      {"fill path", [](EmfWriter& w) {
         // The triangle covers the half where x is at least y, so (150, 50) is filled and (50,
         // 150) is not.
         w.Record(59, {});
         w.Points(3, {20, 20, 180, 20, 180, 180});
         w.Record(60, {});
         w.Record(62, {0, 0, 0, 0});
       }, 150, 50, 50, 150},
      {"stroke and fill path", [](EmfWriter& w) {
         // The same triangle as in the fill path case, built from a move and two lines, with the
         // side back to (20, 20) left to closing the figure. The null pen means only the fill can
         // show.
         w.Record(59, {});
         w.Record(27, {20, 20});
         w.Record(54, {180, 20});
         w.Record(54, {180, 180});
         w.Record(61, {});
         w.Record(60, {});
         w.Record(63, {0, 0, 0, 0});
       }, 150, 50, 50, 150},
      {"bezier path", [](EmfWriter& w) {
         w.Record(59, {});
         // The curve's middle is at y = (100 + 0 + 0 + 100) / 8 = 25, so (100, 70) is well inside,
         // while (100, 120) is below the lowest corner at (100, 110).
         w.Points(2, {20, 100, 20, 0, 180, 0, 180, 100});
         w.Record(54, {100, 110});  // two elements: a single curve alone would be stroked
         w.Record(61, {});
         w.Record(60, {});
         w.Record(62, {0, 0, 0, 0});
       }, 100, 70, 100, 120},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new writer for each case keeps objects and path state from carrying over to the next.
    EmfWriter w = RedBrush();
    c.draw(w);
    w.Eof();
    const auto page = RenderMetafile(w.Bytes(), 200, std::string("shape-") + c.name);
    // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT
    // lets them go on.
    ASSERT_EQ(page.run.convert, 0);
    EXPECT_EQ(page.check.status, 0) << page.check.output;
    // The pixel checks use picture coordinates directly, which holds only while the page is 200
    // pixels wide.
    ASSERT_EQ(page.pixels.width, 200) << page.run.Text();
    EXPECT_TRUE(page.Is(c.inX, c.inY, 255, 0, 0)) << page.run.Text();
    EXPECT_TRUE(page.IsWhite(c.outX, c.outY)) << page.run.Text();
  }
}

TEST(ShapeRender, PensBrushesAndHatchesShowTheirColours) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "no pdftoppm/qpdf";
  zizi_test::FakePatternHost host;
  EmfWriter w(Square200());
  w.Select(0x80000002).Select(0x80000008).Rectangle(10, 10, 60, 60);  // gray brush, no pen
  // Ten wide around y = 100 reaches from 95 to 105: (100, 96) must be green and (100, 110) white,
  // so both the colour and the width are checked.
  w.CreatePen(1, 0, 10, 0x00FF00).Select(1);                          // green, 10 wide
  w.Points(4, {10, 100, 190, 100});
  // The null pen is selected again, or the green pen would outline the hatched rectangle.
  w.CreateBrush(2, 2, 0x0000FF, 4).Select(2).Select(0x80000008);      // red cross hatch
  w.Rectangle(100, 130, 190, 190);
  w.Eof();
  const auto page = RenderMetafile(w.Bytes(), 200, "colours", 0, &host);
  ASSERT_EQ(page.run.convert, 0);
  EXPECT_EQ(page.check.status, 0) << page.check.output;
  ASSERT_EQ(page.pixels.width, 200);
  EXPECT_TRUE(page.Is(35, 35, 128, 128, 128)) << page.run.Text();
  EXPECT_TRUE(page.Is(100, 100, 0, 255, 0)) << page.run.Text();
  EXPECT_TRUE(page.Is(100, 96, 0, 255, 0)) << page.run.Text();
  EXPECT_TRUE(page.IsWhite(100, 110));
  // The window stays at least 5 units inside the rectangle and holds 80 x 50 = 4000 pixels. A
  // solid fill would leave no white and a missing hatch no red, so asking for more than 200 of
  // each proves a pattern without fixing where its lines fall.
  int red = 0, white = 0, other = 0;
  for (int y = 135; y < 185; ++y)
    for (int x = 105; x < 185; ++x) {
      if (page.Is(x, y, 255, 0, 0, 60)) ++red;
      else if (page.IsWhite(x, y)) ++white;
      else ++other;
    }
  EXPECT_GT(red, 200) << page.run.Text();
  EXPECT_GT(white, 200);
  EXPECT_TRUE(page.IsWhite(150, 120));
}

TEST(ShapeRender, PolylinesAndArcsStroke) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "no pdftoppm/qpdf";
  EmfWriter w(Square200());
  w.CreatePen(1, 0, 4, 0xFF0000).Select(1);  // blue
  w.Points(87, {10, 10, 150, 10, 150, 50}, true);                  // POLYLINE16
  // The box gives a radius of about 60 around (100, 100), so the top is at y = 40. The last two
  // points only set the directions in which the arc starts and ends.
  w.Record(45, {40, 40, 161, 161, 180, 100, 20, 100});             // upper half circle arc
  w.Record(27, {10, 190}).Record(54, {190, 190});                  // MOVETOEX, LINETO
  // The arc starts at (70, 100) and is joined to the current point (190, 190) by a line, which
  // passes x = 150 at y = 160, clear of the white check at (150, 150).
  w.RecordF(41, {100, 100, 30}, {180.0f, 90.0f});                  // ANGLEARC quarter
  w.Eof();
  const auto page = RenderMetafile(w.Bytes(), 200, "strokes");
  ASSERT_EQ(page.run.convert, 0);
  EXPECT_EQ(page.check.status, 0) << page.check.output;
  ASSERT_EQ(page.pixels.width, 200);
  EXPECT_TRUE(page.Is(50, 10, 0, 0, 255, 40)) << page.run.Text();
  EXPECT_TRUE(page.Is(150, 30, 0, 0, 255, 40)) << page.run.Text();
  EXPECT_TRUE(page.Is(100, 40, 0, 0, 255, 40)) << page.run.Text();   // top of the arc
  EXPECT_TRUE(page.IsWhite(100, 160));                                 // no lower half
  EXPECT_TRUE(page.Is(100, 190, 0, 0, 255, 40)) << page.run.Text();
  EXPECT_TRUE(page.Is(100, 130, 0, 0, 255, 40)) << page.run.Text();  // angle arc end (cx, cy + r)
  EXPECT_TRUE(page.IsWhite(150, 150));
}

namespace {

// EMR_GRADIENTFILL with TRIVERTEX (x, y, 16-bit r, g, b, alpha) and
// GRADIENT_RECT pairs.
void Gradient(EmfWriter& w, uint32_t mode, std::vector<std::array<int32_t, 5>> vertices,
              std::vector<uint32_t> pairs, int64_t meshOverride = -1) {
  // Sixteen zero bytes stand for the bounds; the counts, the mode, the vertices and the index
  // pairs must follow in that order. Two vertices and one pair make 16 + 12 + 32 + 8 = 68 bytes.
  std::vector<uint8_t> body(16, 0);
  auto put32 = [&body](uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&body](uint32_t v) {
    body.push_back(static_cast<uint8_t>(v));
    body.push_back(static_cast<uint8_t>(v >> 8));
  };
  put32(static_cast<uint32_t>(vertices.size()));
  // A meshOverride of 0 or more is written as the count whatever pairs holds, which lets a test
  // claim more meshes than the record carries.
  put32(meshOverride >= 0 ? static_cast<uint32_t>(meshOverride) : static_cast<uint32_t>(pairs.size() / 2));
  put32(mode);
  for (const auto& v : vertices) {
    put32(static_cast<uint32_t>(v[0]));
    put32(static_cast<uint32_t>(v[1]));
    // An 8-bit channel goes into the high byte of the 16-bit one: 255 becomes 0xFF00.
    put16(static_cast<uint32_t>(v[2]) << 8);
    put16(static_cast<uint32_t>(v[3]) << 8);
    put16(static_cast<uint32_t>(v[4]) << 8);
    put16(0);
  }
  for (uint32_t p : pairs) put32(p);
  w.Raw(118, body);
}

}  // namespace

TEST(ShapeRender, GradientRectangles) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "no pdftoppm/qpdf";
  zizi_test::FakePatternHost host;
  EmfWriter w(Square200());
  Gradient(w, 0, {{{0, 0, 255, 0, 0}}, {{200, 100, 0, 0, 255}}}, {0, 1});       // red to blue across
  Gradient(w, 1, {{{0, 100, 0, 0, 0}}, {{200, 200, 255, 255, 255}}}, {0, 1});   // black to white down
  Gradient(w, 1, {{{0, 0, 0, 0, 0}}, {{9, 9, 0, 0, 0}}}, {0, 7});               // index out of range
  Gradient(w, 2, {{{0, 0, 0, 0, 0}}, {{9, 9, 0, 0, 0}}}, {0, 1});               // triangles: not drawn
  Gradient(w, 0, {{{0, 0, 0, 0, 0}}, {{9, 9, 0, 0, 0}}}, {0, 1}, 1000);         // meshes beyond the record
  w.Eof();
  const auto page = RenderMetafile(w.Bytes(), 200, "gradient", 0, &host);
  EXPECT_EQ(page.run.convert, 0);  // the out-of-range pair leaves -1 as the status only
  // This count is what catches the last three gradients being drawn: they would cover only the
  // corner up to (9, 9), where no pixel is sampled.
  ASSERT_EQ(host.shadings.size(), 2u) << page.run.Text();
  EXPECT_EQ(page.check.status, 0) << page.check.output;
  ASSERT_EQ(page.pixels.width, 200);
  // Three pixels in from the edge the blend has moved 3/200 of the way, to a red of about 251, so
  // the colour is matched with an allowance of 20.
  EXPECT_TRUE(page.Is(3, 50, 255, 0, 0, 20)) << page.run.Text();
  EXPECT_TRUE(page.Is(196, 50, 0, 0, 255, 20));
  EXPECT_TRUE(page.Is(100, 50, 128, 0, 128, 20));
  EXPECT_TRUE(page.Is(100, 103, 0, 0, 0, 20));
  EXPECT_TRUE(page.Is(100, 150, 128, 128, 128, 20));
}
