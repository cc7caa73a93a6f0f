// PathRecorder and the path-building records, seen in the content they
// write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "metafile/clip_region.h"
#include "metafile/emf_test_util.h"
#include "metafile/path_recorder.h"
#include "support/emf_writer.h"

using namespace ZADADU;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;
using zizi_test::LoadAndWalk;

namespace {

std::string Written(const PathRecorder& p) {
  CStream s(64);
  p.Write(s);
  return std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The content of one record drawn with a black pen, no debug.
std::string Draw(const std::function<void(EmfWriter&)>& records) {
  EmfWriter w;
  records(w);
  w.Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0);
  EXPECT_EQ(run.convert, 0);
  return run.Text();
}

}  // namespace

TEST(PathRecorder, WritesEveryOpInItsFormat) {
  PathRecorder p;
  p.MoveTo(1, 2);
  p.LineTo(3.456, 4);
  p.CurveTo(1, 2, 3, 4, 5, 6.12345);
  p.CurveToY(1, 2, 3, 4);
  p.CurveToV(5, 6, 7, 8);
  p.Close();
  p.ReTransformed(PDFMatrix(-1, 0, 0, 1, 0, 0), 10, 20, 30, 5);
  EXPECT_EQ(Written(p),
            "1 2 m\n3.46 4 l\n1 2 3 4 5 6.123 c\n1 2 3 4 y\n5 6 7 8 v\nh\n-10 5 -20 15 re\n");
  EXPECT_EQ(p.GetWeight(), 1 + 3 + 4);
  PathRecorder closeOnly;
  closeOnly.Close();
  EXPECT_EQ(Written(closeOnly), "");
  p.Clear();
  EXPECT_EQ(p.GetWeight(), 0);
  EXPECT_EQ(Written(p), "");
}

TEST(PathRecorder, BoundsAndFlattening) {
  PathRecorder empty;
  double bounds[4] = {1, 2, 3, 4};
  EXPECT_EQ(empty.GetBounds(nullptr, bounds), 0);
  EXPECT_EQ(bounds[2], 3);

  PathRecorder p;
  p.MoveTo(0, 0);
  p.CurveTo(0, 100, 100, 100, 100, 0);  // control points reach y = 100, the curve 75
  p.RectangleTransformed(PDFMatrix(), 50, -10, 40, -20);
  double b[4] = {1e9, 1e9, -1e9, -1e9};
  EXPECT_EQ(p.GetBounds(nullptr, b), 1);
  EXPECT_DOUBLE_EQ(b[0], 0);
  EXPECT_DOUBLE_EQ(b[1], -20);
  EXPECT_DOUBLE_EQ(b[2], 100);
  EXPECT_NEAR(b[3], 75, 0.5);
  const double clip[4] = {10, -5, 60, 50};
  EXPECT_EQ(p.GetBounds(clip, b), 1);
  EXPECT_DOUBLE_EQ(b[0], 10);
  EXPECT_DOUBLE_EQ(b[3], 50);

  PathRecorder f;
  f.MoveTo(0, 0);
  f.CurveToY(0, 100, 100, 0);
  f.ReTransformed(PDFMatrix(), 0, 0, 10, 10);
  f.FlattenCurves();
  const std::string text = Written(f);
  EXPECT_EQ(text.find(" c\n"), std::string::npos);
  EXPECT_EQ(text.find(" y\n"), std::string::npos);
  EXPECT_EQ(text.find(" re\n"), std::string::npos);  // the rectangle as four lines too
  EXPECT_NE(text.find("100 0 l\nh\n0 0 m\n0 10 l\n10 10 l\n10 0 l\nh\n"), std::string::npos) << text;
}

// A clip path's curves become as many lines as keep each within 0.05 of
// the curve: a curve pages long gets hundreds of steps rather than the
// flattener's 8192, while small curves keep the flattener's own steps.
TEST(PathRecorder, ClipPathCurvesAreFlattenedToAFlatness) {
  struct Case {
    double r;
    int32_t minVertices, maxVertices;
  };
  for (const Case& k : {Case{100000, 300, 1000}, Case{40, 5, 5}}) {
    const double r = k.r, c = 0.55 * r;
    PathRecorder p;
    p.MoveTo(r, 0);
    p.CurveTo(r, c, c, r, 0, r);
    p.Close();
    CClipRegion region;
    p.AddToClipRegion(region, kGpcIntersection);
    ASSERT_EQ(region.GetPolygon().count, 1);
    const GpcContour& contour = region.GetPolygon().contours[0];
    EXPECT_GE(contour.count, k.minVertices) << r;
    EXPECT_LE(contour.count, k.maxVertices) << r;
    // Vertex i is the curve at t = i / n; each chord's middle stays close
    // to the curve halfway between.
    const int32_t n = contour.count - 1;
    double worst = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double t = (i + 0.5) / n, u = 1 - t;
      const double bx = u * u * u * r + 3 * u * u * t * r + 3 * u * t * t * c;
      const double by = 3 * u * u * t * c + 3 * u * t * t * r + t * t * t * r;
      const GpcVertex& a = contour.vertices[i];
      const GpcVertex& b = contour.vertices[i + 1];
      worst = std::max(worst, std::hypot((a.x + b.x) / 2 - bx, (a.y + b.y) / 2 - by));
    }
    if (r > 1000) {
      EXPECT_LE(worst, 0.05);
    }
  }
}

TEST(PathRecords, PolylinesMergeAxisRunsAndDropRepeats) {
  const std::string text = Draw([](EmfWriter& w) {
    w.Points(4, {0, 0, 5, 0, 10, 0, 10, 0, 10, 5, 3, 9});
  });
  EXPECT_EQ(text, "1 J\n1 j\n2 M\n0 0 m\n10 0 l\n10 5 l\n3 9 l\nS\n");
}

TEST(PathRecords, LongLineToRunsAreCutButPolylinesAreNot) {
  const std::string runs = Draw([](EmfWriter& w) {
    w.Record(27, {0, 0});
    for (int i = 1; i <= 450; ++i) w.Record(54, {i, i % 2});
  });
  EXPECT_EQ(Count(runs, "S\n"), 3u) << runs.substr(0, 200);
  // Each piece starts where the one before ended.
  EXPECT_NE(runs.find("S\n200 0 m\n201 1 l\n"), std::string::npos);
  EXPECT_NE(runs.find("S\n400 0 m\n401 1 l\n"), std::string::npos);

  const std::string one = Draw([](EmfWriter& w) {
    std::vector<uint8_t> body(16, 0);
    auto put = [&body](int32_t v) {
      for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(450);
    for (int i = 0; i < 450; ++i) {
      put(i);
      put(i % 2);
    }
    w.Raw(4, body);
  });
  EXPECT_EQ(Count(one, "S\n"), 1u);
  EXPECT_EQ(Count(one, " l\n"), 449u);
}

TEST(PathRecords, Beziers) {
  // Three points: one curve from the pending position.
  EXPECT_EQ(Draw([](EmfWriter& w) {
              w.Record(27, {5, 5});
              w.Points(2, {1, 2, 3, 4, 5, 6});
            }),
            "1 J\n1 j\n2 M\n5 5 m\n1 2 3 4 5 6 c\nS\n");
  // Four points: a move and one curve; a trailing partial triple dropped;
  // a second control point on the end point gives "y".
  EXPECT_EQ(Draw([](EmfWriter& w) { w.Points(85, {0, 0, 1, 1, 9, 9, 9, 9, 7, 7}, true); }),
            "1 J\n1 j\n2 M\n0 0 m\n1 1 9 9 y\nS\n");
  // Both control points equal: written in full.
  EXPECT_EQ(Draw([](EmfWriter& w) { w.Points(2, {0, 0, 4, 4, 4, 4, 8, 0}); }),
            "1 J\n1 j\n2 M\n0 0 m\n4 4 4 4 8 0 c\nS\n");
  // PolyBezierTo starts at the current position.
  EXPECT_EQ(Draw([](EmfWriter& w) {
              w.Record(27, {3, 3});
              w.Points(5, {1, 2, 3, 4, 5, 6});
              w.Record(54, {0, 0});
            }),
            "1 J\n1 j\n2 M\n3 3 m\n1 2 3 4 5 6 c\nS\n5 6 m\n0 0 l\nS\n");
}

TEST(PathRecords, PolyDrawTypes) {
  // move, line, three Bezier points, line with close; a stray Bezier point dropped.
  std::vector<uint8_t> body(16, 0);
  auto put = [&body](int32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const int32_t pts[] = {0, 0, 10, 0, 10, 5, 5, 10, 0, 10, 0, 5, 9, 9};
  put(7);
  for (int32_t v : pts) put(v);
  for (uint8_t t : {6, 2, 4, 4, 4, 3, 4}) body.push_back(t);
  EXPECT_EQ(Draw([&](EmfWriter& w) { w.Raw(56, body); }),
            "1 J\n1 j\n2 M\n0 0 m\n10 0 l\n10 5 5 10 0 10 c\n0 5 l\nh\nS\n");
}

TEST(PathRecords, ArcEdgeCases) {
  // A box one unit high: nothing.
  EXPECT_EQ(Draw([](EmfWriter& w) { w.Record(45, {0, 0, 100, 1, 100, 0, 0, 0}); }), "");
  // Start equal to end: a full ellipse of four quarters.
  const std::string full = Draw([](EmfWriter& w) { w.Record(45, {0, 0, 100, 101, 100, 50, 100, 50}); });
  EXPECT_EQ(Count(full, " c\n"), 4u) << full;
  // A radial point on the centre draws, without NaN.
  const std::string centre = Draw([](EmfWriter& w) { w.Record(46, {0, 0, 100, 101, 50, 50, 0, 50}); });
  EXPECT_EQ(centre.find("nan"), std::string::npos);
  EXPECT_NE(centre.find(" c\n"), std::string::npos);
  // A huge angle-arc sweep ends at once with at most a turn of quarters.
  const std::string huge = Draw([](EmfWriter& w) { w.RecordF(41, {0, 0, 10}, {1e30f, 3e38f}); });
  EXPECT_LE(Count(huge, " c\n"), 5u) << huge;
  // Start 0, sweep 90: one quarter from (r, 0) to (0, -r).
  const std::string quarter = Draw([](EmfWriter& w) { w.RecordF(41, {0, 0, 10}, {0.0f, 90.0f}); });
  EXPECT_EQ(quarter, "1 J\n1 j\n2 M\n10 0 m\n10 -5.523 5.523 -10 0 -10 c\nS\n");
  // A negative sweep turns the other way.
  const std::string back = Draw([](EmfWriter& w) { w.RecordF(41, {0, 0, 10}, {0.0f, -90.0f}); });
  EXPECT_EQ(back, "1 J\n1 j\n2 M\n10 0 m\n10 5.523 5.523 10 0 10 c\nS\n");
}

// The metafile format turns an angle arc by the sign of its sweep alone:
// the device context's arc direction applies to the other arcs only.
TEST(PathRecords, AngleArcTurnsBySweepWhateverTheArcDirection) {
  for (float sweep : {90.0f, -90.0f}) {
    const std::string byDefault = Draw([&](EmfWriter& w) { w.RecordF(41, {0, 0, 10}, {0.0f, sweep}); });
    const std::string clockwise =
        Draw([&](EmfWriter& w) { w.Record(57, {2}).RecordF(41, {0, 0, 10}, {0.0f, sweep}); });
    EXPECT_EQ(clockwise, byDefault) << sweep;
  }
}

// ArcTo and AngleArc leave the current position at the arc's end, where the
// next line starts.
TEST(PathRecords, ArcToAndAngleArcMoveTheCurrentPosition) {
  const std::string angle = Draw([](EmfWriter& w) {
    w.RecordF(41, {0, 0, 10}, {0.0f, 90.0f});
    w.Record(54, {20, 20});
  });
  EXPECT_NE(angle.find("0 -10 c\nS\n0 -10 m\n20 20 l\nS\n"), std::string::npos) << angle;
  // The upper half of the circle around (100.5, 100) from its right end:
  // the line starts at the left end.
  const std::string arcTo = Draw([](EmfWriter& w) {
    w.Record(27, {160, 100});
    w.Record(55, {40, 40, 161, 161, 180, 100, 20, 100});
    w.Record(54, {0, 0});
  });
  EXPECT_NE(arcTo.find("40 100 c\nS\n40 100 m\n0 0 l\nS\n"), std::string::npos) << arcTo;
}

// After a move, ArcTo and AngleArc draw the line from the current position
// to the arc's start: a pie of MoveTo(centre), AngleArc, LineTo(centre)
// has both sides.
TEST(PathRecords, ArcToAndAngleArcDrawTheLineFromAMove) {
  const std::string pie = Draw([](EmfWriter& w) {
    w.Record(27, {0, 0});
    w.RecordF(41, {0, 0, 10}, {0.0f, 90.0f});
    w.Record(54, {0, 0});
  });
  EXPECT_EQ(pie, "1 J\n1 j\n2 M\n0 0 m\n10 0 l\n10 -5.523 5.523 -10 0 -10 c\nS\n0 -10 m\n0 0 l\nS\n");
  const std::string arcTo = Draw([](EmfWriter& w) {
    w.Record(27, {160, 100});
    w.Record(55, {40, 40, 161, 161, 180, 100, 20, 100});
  });
  EXPECT_EQ(arcTo.find("1 J\n1 j\n2 M\n160 100 m\n161 100 l\n"), 0u) << arcTo;
  // In a path bracket too.
  const std::string bracket = Draw([](EmfWriter& w) {
    w.Record(59, {});
    w.Record(27, {0, 0});
    w.RecordF(41, {0, 0, 10}, {0.0f, 90.0f});
    w.Record(54, {0, 0});
    w.Record(60, {});
    w.Record(64, {0, 0, 0, 0});  // STROKEPATH
  });
  EXPECT_EQ(bracket, "1 J\n1 j\n2 M\n0 0 m\n10 0 l\n10 -5.523 5.523 -10 0 -10 c\n0 0 l\nS\n");
}

// Each polygon is a closed figure of its own, the last one of a record
// too; a figure left open before it in a path bracket stays open.
TEST(PathRecords, PolygonsInABracketCloseTheirOwnFigures) {
  const std::string text = Draw([](EmfWriter& w) {
    w.Record(59, {});
    w.Record(27, {0, 0}).Record(54, {50, 0});
    w.PolyPoints(8, {3, 3}, {100, 100, 150, 100, 150, 150, 200, 200, 250, 200, 250, 250});
    w.Points(3, {300, 300, 350, 300, 350, 350});
    w.Record(60, {});
    w.Record(64, {0, 0, 0, 0});  // STROKEPATH
  });
  EXPECT_EQ(text,
            "1 J\n1 j\n2 M\n0 0 m\n50 0 l\n"
            "100 100 m\n150 100 l\n150 150 l\nh\n200 200 m\n250 200 l\n250 250 l\nh\n"
            "300 300 m\n350 300 l\n350 350 l\nh\nS\n");
  // On a page the painter closes them: no close of its own before it.
  const std::string page = Draw([](EmfWriter& w) { w.Points(3, {300, 300, 350, 300, 350, 350}); });
  EXPECT_EQ(page.find("h\n"), std::string::npos) << page;
}

TEST(PathRecords, RectangleFollowsTheArcDirection) {
  EXPECT_EQ(Draw([](EmfWriter& w) { w.Select(0x80000005).Rectangle(10, 20, 30, 40); }),
            "2 M\n10 20 20 20 re\ns\n");
  EXPECT_EQ(Draw([](EmfWriter& w) { w.Select(0x80000005).Record(57, {2}).Rectangle(10, 20, 30, 40); }),
            "2 M\n10 20 m\n30 20 l\n30 40 l\n10 40 l\nh\ns\n");
}

TEST(PathRecords, BracketCollectsUntilAPainter) {
  const std::string text = Draw([](EmfWriter& w) {
    w.Record(59, {});
    w.Rectangle(0, 0, 10, 10).Ellipse(20, 20, 30, 30);
    w.Points(4, {0, 0, 50, 50});
    w.Record(60, {});
    w.Record(64, {0, 0, 0, 0});  // STROKEPATH
    w.Record(59, {});
    w.Points(4, {0, 0, 50, 50});
    w.Record(68, {});            // ABORTPATH
    w.Points(4, {1, 1, 2, 2});
  });
  // One stroke of the bracket, then the polyline after the aborted one.
  EXPECT_EQ(Count(text, "S\n"), 2u) << text;
  EXPECT_NE(text.find("0 0 10 10 re\n"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "50 50 l\n"), 1u) << text;  // the aborted path is not drawn
  EXPECT_NE(text.find("1 1 m\n2 2 l\nS\n"), std::string::npos) << text;
  // The placement maps every point: a flipped page turns y.
  EmfWriter w;
  w.Points(4, {0, 0, 10, 10}).Eof();
  const PDFMatrix flip(2, 0, 0, -2, 0, 100);
  const auto run = LoadAndWalk(w.Bytes(), 0, 0, 0, nullptr, 0, &flip);
  EXPECT_NE(run.Text().find("0 100 m\n20 80 l\nS\n"), std::string::npos) << run.Text();
}

TEST(PathRecords, ShortAndOversizedPointListsAreIgnored) {
  EXPECT_EQ(Draw([](EmfWriter& w) {
              std::vector<uint8_t> body(16, 0);
              for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x0F, 1, 0, 0, 0, 2, 0, 0, 0}) body.push_back(b);
              w.Raw(4, body);   // count far beyond the record
              w.Raw(8, body);   // as a poly-polygon: polygon count huge
              w.Raw(56, body);  // as PolyDraw
              w.Record(2, {0, 0, 0, 0, 2, 1, 1, 2, 2});  // two points: not a Bezier
            }),
            "");
}
