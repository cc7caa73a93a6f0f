// The exported polygon functions, called as a C caller would.
#include <gtest/gtest.h>

#include <cstring>

#include "kestrova.h"

namespace {

// Drives the polygon library through its exported C functions: contours are added to polygons,
// polygons are clipped, and results are checked by area and return code. Each test owns one
// Context, whose destructor deletes the handle even when an ASSERT leaves the test early. Polygons
// are plain count and pointer structs that the tests never free themselves.
struct Context {
  PGPC gpc = gpcNewGPC();
  ~Context() { gpcDeleteGPC(gpc); }
};

// Sums the cross products of neighbouring vertices, the last wrapping to the first, and drops the
// sign so that winding does not matter. The 10 x 10 square sums to 200, hence 100. It measures one
// contour, so callers first assert that the result has just one.
double ShoelaceArea(const TGpcContour& c) {
  double twice = 0;
  for (int32_t i = 0; i < c.count; ++i) {
    const TGpcVertex a = c.vertices[i], b = c.vertices[(i + 1) % c.count];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice < 0 ? -twice / 2 : twice / 2;
}

}  // namespace

TEST(GpcExports, BuildAndClip) {
  Context ctx;
  ASSERT_NE(ctx.gpc, nullptr);
  TGpcVertex a[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  TGpcVertex b[] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
  const TGpcContour ca{4, a}, cb{4, b};
  TGpcPolygon subject{0, nullptr}, clip{0, nullptr}, result{0, nullptr};
  ASSERT_EQ(gpcAddVertex(ctx.gpc, &subject, &ca), 0);
  ASSERT_EQ(gpcAddVertex(ctx.gpc, &clip, &cb), 0);
  ASSERT_EQ(gpcClipPoly(ctx.gpc, GPC_INTERSECTION, &subject, &clip, &result), 0);
  ASSERT_EQ(result.count, 1);
  // Both squares cover 5 to 10 on each axis, hence 25; the union below is 100 + 100 - 25 = 175.
  EXPECT_DOUBLE_EQ(ShoelaceArea(result.contours[0]), 25);
  ASSERT_EQ(gpcClipPoly(ctx.gpc, GPC_UNION, &subject, &clip, &result), 0);
  ASSERT_EQ(result.count, 1);
  EXPECT_DOUBLE_EQ(ShoelaceArea(result.contours[0]), 175);

  // A result may replace one of the inputs.
  ASSERT_EQ(gpcClipPoly(ctx.gpc, GPC_DIFFERENCE, &subject, &clip, &subject), 0);
  ASSERT_EQ(subject.count, 1);
  // 100 - 25 = 75. This clip comes last because it overwrites the subject the earlier ones need.
  EXPECT_DOUBLE_EQ(ShoelaceArea(subject.contours[0]), 75);

  EXPECT_EQ(gpcReset(ctx.gpc), 0);
  // Starts from an empty polygon after the reset; ca still points at the test's own array.
  TGpcPolygon again{0, nullptr};
  EXPECT_EQ(gpcAddVertex(ctx.gpc, &again, &ca), 0);
  EXPECT_EQ(again.count, 1);
}

TEST(GpcExports, InputsAreOnlyRead) {
  Context ctx;
  TGpcVertex a[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  TGpcVertex far[] = {{50, 50}, {60, 50}, {60, 60}, {50, 60}};
  TGpcContour subjectContours[] = {{4, a}};
  TGpcContour clipContours[] = {{4, far}, {4, a}};
  const TGpcPolygon subject{1, subjectContours}, clip{2, clipContours};
  TGpcContour before[2];
  // A byte copy keeps any padding too, so memcmp can compare whole structs. It covers counts and
  // vertex pointers, not the coordinates.
  std::memcpy(before, clipContours, sizeof before);
  TGpcPolygon result;
  for (int32_t op : {GPC_DIFFERENCE, GPC_INTERSECTION, GPC_XOR, GPC_UNION}) {
    ASSERT_EQ(gpcClipPoly(ctx.gpc, op, &subject, &clip, &result), 0);
    EXPECT_EQ(std::memcmp(before, clipContours, sizeof before), 0);
    EXPECT_EQ(subjectContours[0].count, 4);
  }
}

TEST(GpcExports, RefusesBadArguments) {
  Context ctx;
  TGpcVertex a[] = {{0, 0}, {1, 0}, {0, 1}};
  TGpcContour good{3, a}, negative{-3, a}, noVertices{3, nullptr};
  TGpcPolygon p{0, nullptr}, badCount{-1, nullptr}, badContour{1, &negative}, r;
  // Errors come back negated: 0x08000000 | 232 gives -134217960.
  const int32_t nullPointer = -(0x08000000 | 232), invalid = -(0x08000000 | 115),
                undefined = -(0x08000000 | 234);
  EXPECT_EQ(gpcAddVertex(nullptr, &p, &good), nullPointer);
  EXPECT_EQ(gpcAddVertex(ctx.gpc, nullptr, &good), nullPointer);
  EXPECT_EQ(gpcAddVertex(ctx.gpc, &p, nullptr), nullPointer);
  EXPECT_EQ(gpcAddVertex(ctx.gpc, &p, &negative), invalid);
  EXPECT_EQ(gpcAddVertex(ctx.gpc, &p, &noVertices), nullPointer);
  EXPECT_EQ(gpcAddVertex(ctx.gpc, &badCount, &good), invalid);
  // The refused calls must not have left a partly added contour behind.
  EXPECT_EQ(p.count, 0);
  EXPECT_EQ(gpcClipPoly(ctx.gpc, 4, &p, &p, &r), undefined);
  EXPECT_EQ(gpcClipPoly(ctx.gpc, GPC_UNION, &badContour, &p, &r), invalid);
  EXPECT_EQ(gpcClipPoly(ctx.gpc, GPC_UNION, &p, nullptr, &r), nullPointer);
  EXPECT_EQ(gpcClipPoly(ctx.gpc, GPC_UNION, &p, &p, nullptr), nullPointer);
  EXPECT_EQ(badContour.contours->count, -3);
  gpcDeleteGPC(nullptr);
  // Unlike gpcAddVertex, a reset without a handle counts as success.
  EXPECT_EQ(gpcReset(nullptr), 0);
}
