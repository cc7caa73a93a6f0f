// The polygon clipper: result areas against areas known in advance, the
// shape of simple results, and set identities on random rectangle sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "metafile/gpc_polygon.h"

using namespace ZADADU;

namespace {

using Contour = std::vector<GpcVertex>;

// Builds a polygon in the arena from contours given as vertex lists.
GpcPolygon Make(CArena& arena, const std::vector<Contour>& contours) {
  GpcPolygon p{0, nullptr};
  for (const Contour& c : contours)
    GpcAddContour(arena, p, GpcContour{static_cast<int32_t>(c.size()), const_cast<GpcVertex*>(c.data())});
  return p;
}

Contour Rect(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// 0..2n wide, 10 high, its lower side n teeth 5 high: n + 1 local minima
// on y = 0, area 15 n.
Contour Sawtooth(int n) {
  Contour c = {{2.0 * n, 10}, {0, 10}};
  for (int i = 0; i <= 2 * n; ++i) c.push_back({static_cast<double>(i), i % 2 ? 5.0 : 0.0});
  return c;
}

// n vertices on a circle about the origin, in order of angle.
Contour Circle(int n, double r) {
  Contour c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    c.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return c;
}

// Even-odd area: in each slab between distinct vertex heights every
// crossing moves linearly, so the span at the slab's middle times its
// height is exact for contours that do not cross inside a slab.
double Area(const GpcPolygon& p) {
  std::vector<double> ys;
  for (int32_t c = 0; c < p.count; ++c)
    for (int32_t i = 0; i < p.contours[c].count; ++i) ys.push_back(p.contours[c].vertices[i].y);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  double area = 0;
  for (size_t s = 0; s + 1 < ys.size(); ++s) {
    const double y = (ys[s] + ys[s + 1]) / 2;
    std::vector<double> xs;
    for (int32_t c = 0; c < p.count; ++c) {
      const GpcContour& k = p.contours[c];
      for (int32_t i = 0; i < k.count; ++i) {
        const GpcVertex a = k.vertices[i], b = k.vertices[(i + 1) % k.count];
        if ((a.y <= y) != (b.y <= y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) area += (xs[i + 1] - xs[i]) * (ys[s + 1] - ys[s]);
  }
  return area;
}

double Clip(CArena& arena, int32_t op, const GpcPolygon& a, const GpcPolygon& b,
            GpcPolygon* out = nullptr) {
  GpcPolygon r{0, nullptr};
  GpcClipPolygons(arena, op, a, b, r);
  if (out) *out = r;
  return Area(r);
}

}  // namespace

TEST(GpcClip, AreasOfKnownCases) {
  struct Case {
    const char* name;
    std::vector<Contour> subject, clip;
    double difference, intersection, exclusive, unionArea;
  };
  const Case cases[] = {
      {"disjoint", {Rect(0, 0, 10, 10)}, {Rect(20, 20, 30, 30)}, 100, 0, 200, 200},
      {"overlapping", {Rect(0, 0, 10, 10)}, {Rect(5, 5, 15, 15)}, 75, 25, 150, 175},
      {"nested", {Rect(0, 0, 10, 10)}, {Rect(2, 2, 8, 8)}, 64, 36, 64, 100},
      {"clip around subject", {Rect(2, 2, 8, 8)}, {Rect(0, 0, 10, 10)}, 0, 36, 64, 100},
      {"touching sides", {Rect(0, 0, 10, 10)}, {Rect(10, 0, 20, 10)}, 100, 0, 200, 200},
      {"touching corners", {Rect(0, 0, 10, 10)}, {Rect(10, 10, 20, 20)}, 100, 0, 200, 200},
      {"identical", {Rect(0, 0, 10, 10)}, {Rect(0, 0, 10, 10)}, 0, 100, 0, 100},
      {"self-intersecting bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, {Rect(0, 0, 10, 10)},
       0, 50, 50, 100},
      {"subject with a hole", {Rect(0, 0, 10, 10), Rect(2, 2, 8, 8)}, {Rect(5, 0, 15, 10)},
       32, 32, 100, 132},
      {"triangle and square", {{{0, 0}, {10, 0}, {0, 10}}}, {Rect(0, 0, 5, 5)}, 25, 25, 25, 50},
      {"diamond in square", {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}}, {Rect(0, 0, 10, 10)}, 0, 50,
       50, 100},
      {"crossing bars", {Rect(0, 4, 10, 6)}, {Rect(4, 0, 6, 10)}, 16, 4, 32, 36},
      {"sawtooth, many minima on one line", {Sawtooth(50)}, {Rect(0, 0, 100, 10)}, 0, 750, 250,
       1000},
      {"sawtooth and a lower box", {Sawtooth(50)}, {Rect(0, -2, 100, 8)}, 200, 550, 650, 1200},
  };
  for (const Case& c : cases) {
    CArena arena;
    const GpcPolygon s = Make(arena, c.subject), k = Make(arena, c.clip);
    EXPECT_NEAR(Clip(arena, kGpcDifference, s, k), c.difference, 1e-9) << c.name;
    EXPECT_NEAR(Clip(arena, kGpcIntersection, s, k), c.intersection, 1e-9) << c.name;
    EXPECT_NEAR(Clip(arena, kGpcXor, s, k), c.exclusive, 1e-9) << c.name;
    EXPECT_NEAR(Clip(arena, kGpcUnion, s, k), c.unionArea, 1e-9) << c.name;
  }
}

// A flattened curve: thousands of vertices whose heights come in order.
TEST(GpcClip, LongOutlines) {
  CArena arena;
  const GpcPolygon circle = Make(arena, {Circle(4000, 100)});
  const GpcPolygon empty{0, nullptr};
  const double area = Clip(arena, kGpcUnion, circle, empty);
  EXPECT_NEAR(area, 4000 / 2.0 * 100 * 100 * std::sin(2 * M_PI / 4000), 1e-6);
  const GpcPolygon upper = Make(arena, {Rect(-200, 0, 200, 200)});
  GpcPolygon half;
  EXPECT_NEAR(Clip(arena, kGpcIntersection, circle, upper, &half), area / 2, 1e-6);
  ASSERT_EQ(half.count, 1);
  EXPECT_GE(half.contours[0].count, 2001);
  EXPECT_NEAR(Clip(arena, kGpcDifference, circle, upper), area / 2, 1e-6);
  EXPECT_NEAR(Clip(arena, kGpcXor, circle, Make(arena, {Circle(4000, 50)})), area * 3 / 4, 1e-6);
}

TEST(GpcClip, ResultShapes) {
  CArena arena;
  GpcPolygon r;
  // Disjoint intersection: no contours and no array.
  Clip(arena, kGpcIntersection, Make(arena, {Rect(0, 0, 1, 1)}), Make(arena, {Rect(5, 5, 6, 6)}), &r);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.contours, nullptr);

  // A hole comes out as a second contour.
  Clip(arena, kGpcDifference, Make(arena, {Rect(0, 0, 10, 10)}), Make(arena, {Rect(2, 2, 8, 8)}), &r);
  EXPECT_EQ(r.count, 2);

  // Union with an empty clip gives the subject without its redundant vertex.
  const GpcPolygon empty{0, nullptr};
  Clip(arena, kGpcUnion, Make(arena, {{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}}), empty, &r);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.contours[0].count, 4);
  EXPECT_NEAR(Area(r), 100, 1e-9);

  // Degenerate contours contribute nothing.
  Clip(arena, kGpcUnion, Make(arena, {{{0, 0}, {5, 5}}, {{0, 1}, {3, 1}, {7, 1}}}), empty, &r);
  EXPECT_EQ(r.count, 0);

  // Trivially empty results.
  const GpcPolygon square = Make(arena, {Rect(0, 0, 1, 1)});
  for (int32_t op : {kGpcDifference, kGpcIntersection}) {
    Clip(arena, op, empty, square, &r);
    EXPECT_EQ(r.count, 0);
  }
  Clip(arena, kGpcIntersection, square, empty, &r);
  EXPECT_EQ(r.count, 0);
}

TEST(GpcClip, InputsStayAsTheyWere) {
  CArena arena;
  // Only the clip's first contour can meet the subject: the rest are left
  // out of the work, but the caller's polygons keep their counts.
  const GpcPolygon s = Make(arena, {Rect(0, 0, 10, 10), Rect(50, 50, 60, 60)});
  const GpcPolygon k = Make(arena, {Rect(5, 5, 15, 15), Rect(100, 100, 110, 110)});
  std::vector<GpcContour> sBefore(s.contours, s.contours + s.count);
  std::vector<GpcContour> kBefore(k.contours, k.contours + k.count);
  for (int32_t op : {kGpcDifference, kGpcIntersection, kGpcXor, kGpcUnion}) {
    GpcPolygon r;
    GpcClipPolygons(arena, op, s, k, r);
    EXPECT_EQ(std::memcmp(sBefore.data(), s.contours, sizeof(GpcContour) * 2), 0);
    EXPECT_EQ(std::memcmp(kBefore.data(), k.contours, sizeof(GpcContour) * 2), 0);
  }
  EXPECT_NEAR(Clip(arena, kGpcIntersection, s, k), 25, 1e-9);
}

TEST(GpcClip, AddContourCopiesTheVertices) {
  CArena arena;
  GpcPolygon p{0, nullptr};
  Contour tri = {{0, 0}, {1, 0}, {0, 1}};
  GpcAddContour(arena, p, GpcContour{3, tri.data()});
  GpcAddContour(arena, p, GpcContour{3, tri.data()});
  ASSERT_EQ(p.count, 2);
  EXPECT_NE(p.contours[0].vertices, tri.data());
  EXPECT_NE(p.contours[0].vertices, p.contours[1].vertices);
  tri[0].x = 99;
  EXPECT_EQ(p.contours[0].vertices[0].x, 0);
  EXPECT_EQ(p.contours[1].vertices[2].y, 1);
}

TEST(GpcClip, NonFiniteContoursAreLeftOut) {
  CArena arena;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const GpcPolygon s = Make(arena, {Rect(0, 0, 10, 10), {{nan, 0}, {1, 1}, {0, 1}}});
  EXPECT_NEAR(Clip(arena, kGpcUnion, s, GpcPolygon{0, nullptr}), 100, 1e-9);
}

TEST(GpcClip, SetIdentitiesOnRandomRectangleSets) {
  std::mt19937 random(4108);
  auto coord = [&] { return static_cast<double>(random() % 21); };
  auto randomSet = [&](CArena& arena) {
    std::vector<Contour> contours;
    const int n = 1 + random() % 4;
    for (int i = 0; i < n; ++i) {
      double x1 = coord(), x2 = coord(), y1 = coord(), y2 = coord();
      if (x1 == x2) x2 += 1;
      if (y1 == y2) y2 += 1;
      contours.push_back(Rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
    }
    return Make(arena, contours);
  };
  for (int round = 0; round < 60; ++round) {
    CArena arena;
    const GpcPolygon a = randomSet(arena), b = randomSet(arena);
    const double areaA = Area(a), areaB = Area(b);
    const double inter = Clip(arena, kGpcIntersection, a, b);
    const double uni = Clip(arena, kGpcUnion, a, b);
    const double diff = Clip(arena, kGpcDifference, a, b);
    const double exclusive = Clip(arena, kGpcXor, a, b);
    EXPECT_NEAR(uni + inter, areaA + areaB, 1e-9) << round;
    EXPECT_NEAR(diff, areaA - inter, 1e-9) << round;
    EXPECT_NEAR(exclusive, uni - inter, 1e-9) << round;
  }
}

TEST(GpcClip, SetIdentitiesOnRandomSelfIntersectingPolygons) {
  std::mt19937 random(1373);
  auto randomPolygon = [&](CArena& arena) {
    std::vector<Contour> contours;
    const int n = 1 + random() % 2;
    for (int i = 0; i < n; ++i) {
      Contour c;
      const int m = 3 + random() % 6;
      for (int k = 0; k < m; ++k)
        c.push_back({static_cast<double>(random() % 1000) / 10, static_cast<double>(random() % 1000) / 10});
      contours.push_back(c);
    }
    return Make(arena, contours);
  };
  const GpcPolygon empty{0, nullptr};
  for (int round = 0; round < 200; ++round) {
    CArena arena;
    const GpcPolygon a = randomPolygon(arena), b = randomPolygon(arena);
    // The union with nothing resolves the self-intersections.
    const double areaA = Clip(arena, kGpcUnion, a, empty);
    const double areaB = Clip(arena, kGpcUnion, b, empty);
    const double inter = Clip(arena, kGpcIntersection, a, b);
    const double uni = Clip(arena, kGpcUnion, a, b);
    const double diff = Clip(arena, kGpcDifference, a, b);
    const double exclusive = Clip(arena, kGpcXor, a, b);
    EXPECT_NEAR(uni + inter, areaA + areaB, 1e-6) << round;
    EXPECT_NEAR(diff, areaA - inter, 1e-6) << round;
    EXPECT_NEAR(exclusive, uni - inter, 1e-6) << round;
  }
}

namespace {

// Two combs of `teeth` teeth crossing: every edge of one crosses every
// edge of the other, 4 teeth^2 crossings from 4 teeth vertices.
std::vector<Contour> CrossingCombs(int teeth) {
  Contour a, b;
  for (int i = 0; i < teeth; ++i) {
    a.insert(a.end(), {{2.0 * i + 1, 1}, {2.0 * i + 2, 2.0 * teeth}});
    b.insert(b.end(), {{1, 2.0 * i + 1}, {2.0 * teeth, 2.0 * i + 2}});
  }
  a.insert(a.end(), {{2.0 * teeth + 1, 0}, {1, 0}});
  b.insert(b.end(), {{0, 2.0 * teeth + 1}, {0, 1}});
  return {a, b};
}

}  // namespace

// Within a budget's scope the clipper spends it as it works and stops with
// the budget's refusal once it is gone, having done about that much work;
// a budget that suffices, or none, gives the same result.
TEST(GpcClip, BudgetIsSpentWhileTheClipperWorks) {
  constexpr EngineResult kRefused = MakeError(kErrFile, 258);
  const std::vector<Contour> combs = CrossingCombs(200);
  CArena arena;
  const GpcPolygon a = Make(arena, {combs[0]});
  const GpcPolygon b = Make(arena, {combs[1]});
  GpcPolygon free{0, nullptr};
  GpcClipPolygons(arena, kGpcUnion, a, b, free);
  ASSERT_GT(free.count, 0);
  // A budget far below the work: refused, at most a batch past the limit.
  {
    GpcBudget budget(100000, kRefused);
    const GpcBudgetScope scope(budget);
    GpcPolygon out{0, nullptr};
    try {
      GpcClipPolygons(arena, kGpcUnion, a, b, out);
      ADD_FAILURE() << "not refused";
    } catch (const CDrvException& e) {
      EXPECT_EQ(e.Code(), kRefused);
    }
    EXPECT_GT(budget.Spent(), 100000u);
    EXPECT_LT(budget.Spent(), 100000u + 8192u);
  }
  // Out of the scope nothing is counted; a budget that suffices changes
  // nothing in the result, and scopes nest.
  GpcBudget outer(uint64_t{1} << 40, kRefused);
  const GpcBudgetScope scope(outer);
  GpcBudget inner(uint64_t{1} << 40, kRefused);
  GpcPolygon budgeted{0, nullptr};
  {
    const GpcBudgetScope nested(inner);
    GpcClipPolygons(arena, kGpcUnion, a, b, budgeted);
  }
  EXPECT_EQ(outer.Spent(), 0u);
  EXPECT_GT(inner.Spent(), 16u * 4 * 200 * 200);
  ASSERT_EQ(budgeted.count, free.count);
  for (int32_t c = 0; c < free.count; ++c) {
    ASSERT_EQ(budgeted.contours[c].count, free.contours[c].count);
    EXPECT_EQ(0, std::memcmp(budgeted.contours[c].vertices, free.contours[c].vertices,
                             sizeof(GpcVertex) * static_cast<size_t>(free.contours[c].count)));
  }
}
