// The stroked record forms not drawn elsewhere, rendered: a pixel on each
// line is the pen's colour and a pixel beside it stays white.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "metafile/emf_test_util.h"
#include "support/emf_writer.h"

using zizi_test::EmfWriter;
using zizi_test::RenderMetafile;
using zizi_test::Square200;

namespace {

// POLYDRAW: zero bounds, the count, the points, then one type byte each.
void PolyDraw(EmfWriter& w, const std::vector<std::pair<int32_t, int32_t>>& points,
              const std::vector<uint8_t>& types) {
  // The caller must pass one type for each point, since only the number of points is written.
  std::vector<uint8_t> body(16, 0);
  auto put = [&body](int32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<int32_t>(points.size()));
  for (auto [x, y] : points) {
    put(x);
    put(y);
  }
  // Record bodies are padded to a multiple of four bytes: three points with three types make 16 +
  // 4 + 24 + 3 = 47, padded to 48.
  body.insert(body.end(), types.begin(), types.end());
  while (body.size() % 4) body.push_back(0);
  w.Raw(56, body);
}

// Pixels in on must show the pen and pixels in off must stay white; on may be empty for a case
// that should draw nothing.
struct StrokeCase {
  const char* name;
  std::function<void(EmfWriter&)> draw;
  std::vector<std::pair<int, int>> on, off;
};

}  // namespace

// Several off pixels lie where a wrong extra line would run. In the polypolyline cases (100, 100)
// is halfway between the first line's end (180, 20) and the second's start (20, 180); in polydraw
// it is on the side that closing the figure would add.
TEST(StrokeFormsCheck, EachFormStrokesWhereItsPointsLie) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "no pdftoppm/qpdf";
  // The Bezier cases peak at y = 40 halfway between x = 20 and x = 180.
  const StrokeCase cases[] = {
      {"stroke path",
       [](EmfWriter& w) {
         // The path is left open: a closing side from (180, 180) to (20, 100) would pass through
         // (100, 140), which must stay white.
         w.Record(59, {}).Record(27, {20, 100}).Record(54, {180, 100}).Record(54, {180, 180});
         w.Record(60, {}).Record(64, {0, 0, 0, 0});
       },
       {{100, 100}, {180, 140}},
       {{100, 140}, {100, 60}}},
      {"polyline32", [](EmfWriter& w) { w.Points(4, {20, 50, 180, 50}); }, {{100, 50}}, {{100, 80}}},
      {"polyline to",
       [](EmfWriter& w) {
         // The move supplies the start of the first segment; (60, 150) is on the line only if the
         // polyline continues from the current point.
         w.Record(27, {20, 150});
         w.Points(6, {100, 150, 100, 190});
       },
       {{60, 150}, {100, 175}},
       {{60, 175}, {140, 150}}},
      {"polypolyline32", [](EmfWriter& w) { w.PolyPoints(7, {2, 2}, {20, 20, 180, 20, 20, 180, 180, 180}); },
       {{100, 20}, {100, 180}},
       {{100, 100}}},
      {"polypolyline16",
       [](EmfWriter& w) { w.PolyPoints(90, {2, 2}, {20, 20, 180, 20, 20, 180, 180, 180}, true); },
       {{100, 20}, {100, 180}},
       {{100, 100}}},
      {"polybezier", [](EmfWriter& w) { w.Points(2, {20, 100, 20, 20, 180, 20, 180, 100}); },
       {{100, 40}},
       {{100, 70}, {100, 15}}},
      {"polybezier to",
       [](EmfWriter& w) {
         // The current point is the curve's start, so three points complete one curve. Its middle
         // is at y = (100 + 20 + 20 + 100 + 2 * 20 + 2 * 20) / 8 = 40.
         w.Record(27, {20, 100});
         w.Points(5, {20, 20, 180, 20, 180, 100});
       },
       {{100, 40}},
       {{100, 70}}},
      {"polybezier16", [](EmfWriter& w) { w.Points(85, {20, 100, 20, 20, 180, 20, 180, 100}, true); },
       {{100, 40}},
       {{100, 70}}},
      // The upper half of the circle around (100, 100), from the right.
      {"arc to",
       [](EmfWriter& w) {
         // The current point is already the arc's start, 60 right of the centre, so the joining
         // line has practically no length and the centre stays white.
         w.Record(27, {160, 100});
         w.Record(55, {40, 40, 161, 161, 180, 100, 20, 100});
       },
       {{100, 40}},
       {{100, 160}, {100, 100}}},
      {"polydraw", [](EmfWriter& w) { PolyDraw(w, {{20, 20}, {180, 20}, {180, 180}}, {6, 2, 2}); },
       {{100, 20}, {180, 100}},
       {{100, 100}, {100, 180}}},
      {"aborted path draws nothing",
       [](EmfWriter& w) { w.Record(59, {}).Points(4, {20, 100, 180, 100}).Record(68, {}); },
       {},
       {{100, 100}}},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter w(Square200());
    // Six wide reaches 3 units to either side of a line, well short of the off pixels.
    w.CreatePen(1, 0, 6, 0xFF0000).Select(1);  // blue, 6 wide
    c.draw(w);
    w.Eof();
    const auto page = RenderMetafile(w.Bytes(), 200, std::string("stroke-") + c.name);
    ASSERT_EQ(page.run.convert, 0);
    EXPECT_EQ(page.check.status, 0) << page.check.output;
    ASSERT_EQ(page.pixels.width, 200);
    for (auto [x, y] : c.on) EXPECT_TRUE(page.Is(x, y, 0, 0, 255, 40)) << x << "," << y << "\n" << page.run.Text();
    for (auto [x, y] : c.off) EXPECT_TRUE(page.IsWhite(x, y)) << x << "," << y << "\n" << page.run.Text();
  }
}
