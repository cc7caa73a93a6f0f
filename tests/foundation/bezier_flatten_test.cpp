/*
 * Exercises the floating-point and four-step integer curve flatteners and the glyph outline
 * recorder. A flattener is set up by Init or InitSteps and then drained by Points through repeated
 * Next calls, so the tests compare whole point lists. An outline's operations and coordinates go
 * into two separate arrays, which have to stay in step even when memory runs out.
 */
#include "foundation/bezier_flatten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/glyph_outline.h"
#include "support/alloc_failure.h"

using namespace ZADADU;

namespace {

// Next answers 0 with the first point, 1 with each later one and 2 without a point once the curve
// is done. The cap stops a flattener that never ends, and the call after the loop checks that the
// end is reported again.
template <typename F, typename T>
std::vector<std::pair<T, T>> Points(F& f) {
  std::vector<std::pair<T, T>> out;
  T x{}, y{};
  int32_t r;
  while ((r = f.Next(&x, &y)) != 2) {
    EXPECT_EQ(r, out.empty() ? 0 : 1);
    out.emplace_back(x, y);
    if (out.size() > 100000) break;
  }
  EXPECT_EQ(f.Next(&x, &y), 2);
  return out;
}

std::vector<std::pair<double, double>> Points(BezierFlattener& f) {
  return Points<BezierFlattener, double>(f);
}
std::vector<std::pair<int32_t, int32_t>> Points(BezierFlattener4& f) {
  return Points<BezierFlattener4, int32_t>(f);
}

TEST(BezierFlatten, StraightCurveStepsBySixteenUnits) {
  BezierFlattener f;
  f.Init(0, 0, 16, 0, 32, 0, 48, 0);
  // Three control legs of 16 make 48, and 48 / 16 gives 3 steps, hence 4 points.
  EXPECT_EQ(f.steps, 3);
  auto pts = Points(f);
  ASSERT_EQ(pts.size(), 4u);
  const double xs[] = {0, 16, 32, 48};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(pts[i].first, xs[i], 1e-9);
    EXPECT_EQ(pts[i].second, 0);
  }
}

TEST(BezierFlatten, PointsLieOnTheCurveAndEndExactly) {
  BezierFlattener f;
  // Control polygon 10 + ~14.14 + ~141.4 long: 10 steps.
  f.Init(0, 0, 10, 0, 20, 10, 120, 110);
  // 165.56 / 16 is about 10.35, so the count is not rounded up.
  EXPECT_EQ(f.steps, 10);
  auto pts = Points(f);
  ASSERT_EQ(pts.size(), 11u);
  for (size_t i = 0; i < pts.size(); ++i) {
    // Bernstein form of the cubic; terms whose control coordinate is 0 are left out.
    double t = static_cast<double>(i) / 10, u = 1 - t;
    double x = 3 * u * u * t * 10 + 3 * u * t * t * 20 + t * t * t * 120;
    double y = 3 * u * t * t * 10 + t * t * t * 110;
    EXPECT_NEAR(pts[i].first, x, 1e-9) << i;
    EXPECT_NEAR(pts[i].second, y, 1e-9) << i;
  }
  // Compared exactly, so rounding gathered along the steps must not reach the end point.
  EXPECT_EQ(pts.back(), std::make_pair(120.0, 110.0));
}

TEST(BezierFlatten, DegenerateAndGivenStepCounts) {
  BezierFlattener f;
  f.Init(5, 5, 5, 5, 5, 5, 5, 5);
  // Even a curve of no length gets two steps.
  EXPECT_EQ(f.steps, 2);
  auto pts = Points(f);
  ASSERT_EQ(pts.size(), 3u);
  for (auto& p : pts) EXPECT_EQ(p, std::make_pair(5.0, 5.0));

  f.InitSteps(1, 0, 0, 1, 1, 2, 2, 3, 3);
  EXPECT_EQ(Points(f).size(), 2u);
  f.InitSteps(0, 0, 0, 1, 1, 2, 2, 3, 3);  // taken as 1
  EXPECT_EQ(Points(f).size(), 2u);
}

TEST(BezierFlatten, HugeOrNonFiniteCurvesEndQuickly) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double cases[][8] = {
      {0, 0, 1e300, 0, 0, 1e300, 1e300, 1e300},
      {0, 0, inf, 0, 0, 0, 1, 1},
      {nan, 0, 0, 0, 0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    BezierFlattener f;
    f.Init(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    EXPECT_LE(f.steps, BezierFlattener::kMaxSteps);
    // Only counts are compared, as NaN coordinates would equal nothing.
    EXPECT_EQ(Points(f).size(),
              static_cast<size_t>(f.steps) + 1);
  }
}

TEST(BezierFlatten, FourStepIntegerFlattener) {
  BezierFlattener4 f;
  f.Init(0, 0, 0, 4, 4, 4, 4, 0);
  auto pts = Points(f);
  // Fractions are dropped: at t = 1/4 the curve is at (0.625, 2.25), giving {0, 2}.
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, 0}, {0, 2}, {2, 3}, {3, 2}, {4, 0}};
  EXPECT_EQ(pts, expected);

  // Coordinates near the 32-bit limits never give undefined conversions.
  f.Init(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX);
  pts = Points(f);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_EQ(pts.back(), std::make_pair(INT32_MAX, INT32_MAX));
}

TEST(GlyphOutline, RecordsOperationsAndCoordinates) {
  GlyphOutline g;
  g.ClosePath();  // nothing on an empty outline
  EXPECT_EQ(g.ops.GetCount(), 0);
  g.StartPoint(1, 2);
  g.LineTo(3, 4);
  g.StartPoint(9, 9);  // only the first subpath carries a start point
  g.CurveTo(5, 6, 7, 8, 9, 10);
  g.ClosePath();
  g.ClosePath();
  const std::vector<uint8_t> ops(g.ops.begin(), g.ops.end());
  const std::vector<int32_t> coords(g.coords.begin(), g.coords.end());
  EXPECT_EQ(ops, (std::vector<uint8_t>{3, 2, 0, 1}));
  EXPECT_EQ(coords, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_GE(g.coords.GetGrowBy(), 6);
}

TEST(GlyphOutline, FailedGrowthThrowsAndKeepsWhatWasRecorded) {
  GlyphOutline g;
  g.LineTo(1, 1);
  zizi_test::FailAllocations fail;
  bool thrown = false;
  try {
    // Spare capacity may take some lines before growth fails.
    for (int i = 0; i < 100; ++i) g.LineTo(i, i);
  } catch (const CDrvException& e) {
    thrown = true;
    EXPECT_EQ(e.Code(), kOutOfMemory);
  }
  EXPECT_TRUE(thrown);
  // Each line has one operation and two coordinates, so a half-recorded line would break this
  // ratio.
  EXPECT_EQ(g.coords.GetCount(), 2 * g.ops.GetCount());
}

}  // namespace
