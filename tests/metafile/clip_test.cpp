// Clip and meta regions: the region type, the clip records and the region
// painters, in content and rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "metafile/clip_region.h"
#include "metafile/emf_test_util.h"
#include "support/emf_writer.h"

using namespace ZADADU;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfRect;
using zizi_test::EmfWriter;
using zizi_test::Square200;
using zizi_test::LoadAndWalk;
using zizi_test::RenderMetafile;

namespace {

std::string Written(CClipRegion& r) {
  CStream s(64);
  r.Write(s);
  return std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize());
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}


// EXTSELECTCLIPRGN: region data size, mode, region data.
void SelectClipRgn(EmfWriter& w, int32_t mode, const std::vector<EmfRect>& rects,
                   int64_t countOverride = -1) {
  const std::vector<uint8_t> data = EmfWriter::RegionData(rects, countOverride);
  std::vector<uint8_t> body;
  auto put = [&body](uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<uint32_t>(data.size()));
  put(static_cast<uint32_t>(mode));
  body.insert(body.end(), data.begin(), data.end());
  w.Raw(75, body);
}

// A red fill of the whole 200 x 200 page.
void FillPage(EmfWriter& w) {
  w.CreateBrush(3, 0, 0x0000FF).Select(3).Select(0x80000008).Rectangle(0, 0, 200, 200);
}

}  // namespace

TEST(ClipRegion, WritingRectanglesAndContours) {
  CClipRegion r;
  const int32_t zero[4] = {5, 5, 5, 9};
  r.SetRect(zero);
  EXPECT_EQ(Written(r), "5 5 0 4 re\nW n\n");
  EXPECT_EQ(Written(r), "");  // written: nothing until it changes
  const int32_t box[4] = {0, 0, 10, 10};
  r.SetRect(box);
  EXPECT_EQ(Written(r), "0 0 10 10 re\nW n\n");

  // A path combined into a rectangle region is no longer made of rectangles.
  CClipRegion path;
  const double tri[6] = {0, 0, 10, 0, 0, 10};
  path.AddContour(tri, 6);
  r.Combine(path, kGpcIntersection);
  const std::string text = Written(r);
  EXPECT_TRUE(Contains(text, " m\n")) << text;
  EXPECT_TRUE(Contains(text, " l\n")) << text;
  EXPECT_TRUE(Contains(text, "W n\n")) << text;
  EXPECT_FALSE(Contains(text, " re\n")) << text;

  // A copy is unwritten; an empty region writes nothing.
  CClipRegion copy;
  r.CopyTo(copy);
  EXPECT_FALSE(copy.GetFlags() & kRegionWritten);
  EXPECT_NE(Written(copy), "");
  CClipRegion none;
  EXPECT_EQ(Written(none), "");
}

TEST(ClipRegion, CombiningRectangles) {
  const PDFMatrix id;
  const int32_t a[4] = {0, 0, 100, 100};
  const int32_t inner[4] = {25, 25, 75, 75};
  const int32_t far[4] = {200, 200, 300, 300};
  struct Case {
    const char* name;
    const int32_t* second;
    int32_t operation;
    const char* expected;
  };
  const Case cases[] = {
      {"intersection", inner, kGpcIntersection, "25 25 50 50 re\nW n\n"},
      // Nothing in common: everything is clipped away.
      {"disjoint intersection", far, kGpcIntersection, "0 0 0 0 re\nW n\n"},
      // A difference leaves a frame with a hole (even-odd).
      {"difference", inner, kGpcDifference, "W* n\n"},
      {"union of disjoint", far, kGpcUnion, "W* n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CClipRegion r;
    r.CombineRects(a, 1, kGpcIntersection, id, false);  // empty: becomes the rectangle
    r.CombineRects(c.second, 1, c.operation, id, false);
    const std::string text = Written(r);
    EXPECT_TRUE(text.size() >= strlen(c.expected) &&
                text.compare(text.size() - strlen(c.expected), std::string::npos, c.expected) == 0)
        << text;
  }
  // The frame's area: 100^2 - 50^2, as two even-odd contours.
  CClipRegion frame;
  frame.CombineRects(a, 1, kGpcIntersection, id, false);
  frame.CombineRects(inner, 1, kGpcDifference, id, false);
  double area = 0;
  for (int32_t i = 0; i < frame.GetPolygon().count; ++i) {
    const GpcContour& c = frame.GetPolygon().contours[i];
    double s = 0;
    for (int32_t k = 0; k < c.count; ++k) {
      const GpcVertex& p = c.vertices[k];
      const GpcVertex& q = c.vertices[(k + 1) % c.count];
      s += p.x * q.y - q.x * p.y;
    }
    area += std::fabs(s) / 2;
  }
  EXPECT_DOUBLE_EQ(area, 10000 + 2500);  // outer + hole: the even-odd sum of both
}

TEST(ClipRecords, IntersectClipRect) {
  EmfWriter w;
  w.Record(30, {10, 20, 30, 40});  // no region yet: exactly the rectangle
  w.Points(4, {0, 0, 1, 1});
  w.Record(30, {100, 100, 200, 200});  // disjoint: nothing left
  w.Points(4, {2, 2, 3, 3});
  w.Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0);
  EXPECT_EQ(run.Text(), "q\n10 20 20 20 re\nW n\n1 J\n1 j\n2 M\n0 0 m\n1 1 l\nS\n"
                        "q\n0 0 0 0 re\nW n\n2 2 m\n3 3 l\nS\nQ\nQ\n");
  // Clips nothing is drawn under leave nothing in the content.
  EmfWriter bare;
  bare.Record(30, {10, 20, 30, 40}).Record(30, {100, 100, 200, 200}).Eof();
  EXPECT_EQ(LoadAndWalk(bare.Bytes(), 0).Text(), "");
  // Flag 0x40 turns clipping off: the lines alone.
  EXPECT_EQ(LoadAndWalk(w.Bytes(), kMcNoClip).Text(), "1 J\n1 j\n2 M\n0 0 m\n1 1 l\nS\n2 2 m\n3 3 l\nS\n");
}

TEST(ClipRecords, ExtSelectClipRgnModes) {
  {
    // COPY, then COPY without data: the first level closes, nothing new.
    EmfWriter w;
    SelectClipRgn(w, 5, {{0, 0, 50, 50}});
    w.Points(4, {0, 0, 1, 1});
    w.Record(75, {0, 5});
    w.Points(4, {2, 2, 3, 3});
    w.Eof();
    EXPECT_EQ(LoadAndWalk(w.Bytes(), 0).Text(), "q\n0 0 50 50 re\nW n\n1 J\n1 j\n2 M\n0 0 m\n1 1 l\nS\nQ\n"
                                                "1 J\n1 j\n2 M\n2 2 m\n3 3 l\nS\n");
  }
  {
    // More rectangles declared than the record holds: the ones present count.
    EmfWriter w;
    std::vector<uint8_t> data = EmfWriter::RegionData({{0, 0, 10, 10}, {20, 0, 30, 10}}, 1000);
    std::vector<uint8_t> body = {0, 0, 0, 0, 5, 0, 0, 0};
    body.insert(body.end(), data.begin(), data.end());
    // The region size field must fit for the record to count.
    w.Raw(75, body);
    w.Points(4, {0, 0, 1, 1});
    w.Eof();
    const std::string text = LoadAndWalk(w.Bytes(), 0).Text();
    EXPECT_TRUE(Contains(text, "0 0 10 10 re\n20 0 10 10 re\nW* n\n")) << text;
  }
  {
    // Zero rectangles clip everything; OR without a region is ignored.
    EmfWriter w;
    SelectClipRgn(w, 2, {{0, 0, 10, 10}});
    SelectClipRgn(w, 5, {});
    w.Points(4, {0, 0, 1, 1});
    w.Eof();
    EXPECT_EQ(LoadAndWalk(w.Bytes(), 0).Text(), "q\n0 0 0 0 re\nW n\n1 J\n1 j\n2 M\n0 0 m\n1 1 l\nS\nQ\n");
  }
}

TEST(ClipRecords, ClosingALevelForgetsWhatWasWrittenInside) {
  EmfWriter w(Square200());
  w.CreateBrush(1, 0, 0x0000FF).Select(1).Select(0x80000008);
  w.Record(30, {0, 0, 50, 50});
  w.Rectangle(0, 0, 10, 10);
  w.Record(75, {0, 5});  // back to no clip: the level closes
  w.Rectangle(20, 20, 30, 30);
  w.Rectangle(40, 40, 45, 45);
  w.Eof();
  const std::string text = LoadAndWalk(w.Bytes(), 0).Text();
  EXPECT_EQ(text,
            "q\n0 0 50 50 re\nW n\n1 0 0 rg\n0 0 10 10 re\nf*\nQ\n"
            "1 0 0 rg\n20 20 10 10 re\nf*\n40 40 5 5 re\nf*\n");
}

TEST(ClipRecords, SelectClipPathModes) {
  {
    // OR without a region drops the path and writes nothing.
    EmfWriter w;
    w.Record(59, {}).Rectangle(0, 0, 10, 10).Record(60, {}).Record(67, {2}).Eof();
    EXPECT_EQ(LoadAndWalk(w.Bytes(), 0).Text(), "");
  }
  {
    // COPY of a triangle: contours, a line under it, then the walk's end
    // closes the level.
    EmfWriter w;
    w.Record(59, {}).Points(3, {0, 0, 100, 0, 0, 100}).Record(60, {}).Record(67, {5});
    w.Points(4, {0, 0, 1, 1}).Eof();
    const std::string text = LoadAndWalk(w.Bytes(), 0).Text();
    EXPECT_TRUE(Contains(text, "q\n")) << text;
    EXPECT_TRUE(Contains(text, " m\n")) << text;
    EXPECT_TRUE(Contains(text, "W n\n")) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "Q\n") << text;
  }
}

TEST(ClipRecords, SavedStatesCloseTheirClipLevels) {
  EmfWriter w;
  w.SaveDC();
  w.Record(30, {0, 0, 50, 50});
  w.Points(4, {5, 5, 6, 6});
  w.Record(30, {10, 10, 40, 40});
  w.Points(4, {7, 7, 8, 8});
  w.RestoreDC(-1);
  w.Points(4, {0, 0, 1, 1});
  w.Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0);
  EXPECT_EQ(run.Text(), "q\n0 0 50 50 re\nW n\n1 J\n1 j\n2 M\n5 5 m\n6 6 l\nS\nq\n10 10 30 30 re\nW n\n"
                        "7 7 m\n8 8 l\nS\nQ\nQ\n1 J\n1 j\n2 M\n0 0 m\n1 1 l\nS\n");
}

TEST(ClipRecords, RestoreKeepsTheClipOfTheSavedState) {
  EmfWriter w;
  w.Record(30, {0, 0, 50, 50});
  w.SaveDC().SaveDC();
  w.Record(30, {10, 10, 40, 40});
  w.Points(4, {5, 5, 6, 6});
  w.RestoreDC(-1);
  w.Points(4, {0, 0, 1, 1});
  w.RestoreDC(-1);
  w.Points(4, {2, 2, 3, 3});
  w.Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0);
  // Only the inner level closes at the restores; the first clip stays
  // around both lines and closes at the end.
  EXPECT_EQ(run.Text(),
            "q\n0 0 50 50 re\nW n\nq\n10 10 30 30 re\nW n\n1 J\n1 j\n2 M\n5 5 m\n6 6 l\nS\nQ\n"
            "1 J\n1 j\n2 M\n0 0 m\n1 1 l\nS\n2 2 m\n3 3 l\nS\nQ\n");
}

TEST(ClipRender, ClipsRemoveWhatLiesOutside) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "no pdftoppm/qpdf";
  struct Case {
    const char* name;
    std::function<void(EmfWriter&)> clip;
    std::vector<std::pair<int, int>> red, white;
  };
  const Case cases[] = {
      {"intersect", [](EmfWriter& w) { w.Record(30, {50, 50, 150, 150}); },
       {{100, 100}}, {{20, 20}, {180, 180}}},
      {"disjoint intersect clips all", [](EmfWriter& w) {
         w.Record(30, {0, 0, 50, 50});
         w.Record(30, {100, 100, 150, 150});
       }, {}, {{25, 25}, {125, 125}}},
      {"region difference", [](EmfWriter& w) {
         SelectClipRgn(w, 5, {{20, 20, 180, 180}});
         SelectClipRgn(w, 4, {{60, 60, 140, 140}});
       }, {{40, 40}, {160, 100}}, {{100, 100}, {10, 10}}},
      {"difference without region", [](EmfWriter& w) { SelectClipRgn(w, 4, {{60, 60, 140, 140}}); },
       {{20, 20}, {180, 180}}, {{100, 100}}},
      {"exclude", [](EmfWriter& w) { w.Record(29, {60, 60, 140, 140}); },
       {{20, 20}}, {{100, 100}}},
      {"xor of path", [](EmfWriter& w) {
         w.Record(30, {0, 0, 100, 200});
         w.Record(59, {}).Rectangle(50, 0, 150, 200).Record(60, {}).Record(67, {3});
       }, {{25, 100}, {125, 100}}, {{75, 100}, {175, 100}}},
      {"path difference", [](EmfWriter& w) {
         w.Record(59, {}).Ellipse(50, 50, 150, 150).Record(60, {}).Record(67, {4});
       }, {{20, 20}}, {{100, 100}}},
      {"meta region", [](EmfWriter& w) {
         w.Record(30, {0, 0, 100, 100});
         w.Record(28, {});
         w.Record(30, {50, 50, 200, 200});
       }, {{75, 75}}, {{25, 25}, {150, 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter w(Square200());
    c.clip(w);
    FillPage(w);
    w.Eof();
    const auto page = RenderMetafile(w.Bytes(), 200, std::string("clip-") + c.name);
    ASSERT_EQ(page.run.convert, 0);
    EXPECT_EQ(page.check.status, 0) << page.check.output;
    ASSERT_EQ(page.pixels.width, 200);
    for (auto [x, y] : c.red) EXPECT_TRUE(page.Is(x, y, 255, 0, 0)) << x << "," << y << "\n" << page.run.Text();
    for (auto [x, y] : c.white) EXPECT_TRUE(page.IsWhite(x, y)) << x << "," << y << "\n" << page.run.Text();
  }
}

namespace {

// FILLRGN (brush index) or FRAMERGN (brush index, frame width and height)
// or PAINTRGN, with bounds and the rectangles.
void RegionRecord(EmfWriter& w, uint32_t type, EmfRect bounds, const std::vector<EmfRect>& rects,
                  uint32_t brush = 0, int32_t fw = 0, int32_t fh = 0) {
  const std::vector<uint8_t> data = EmfWriter::RegionData(rects);
  std::vector<uint8_t> body;
  auto put = [&body](uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (int32_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) put(static_cast<uint32_t>(v));
  put(static_cast<uint32_t>(data.size()));
  if (type != 74) put(brush);
  if (type == 72) {
    put(static_cast<uint32_t>(fw));
    put(static_cast<uint32_t>(fh));
  }
  body.insert(body.end(), data.begin(), data.end());
  w.Raw(type, body);
}

}  // namespace

TEST(ClipRender, RegionPainters) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "no pdftoppm/qpdf";
  EmfWriter w(Square200());
  w.CreateBrush(1, 0, 0x0000FF);
  RegionRecord(w, 71, {10, 10, 90, 90}, {{10, 10, 50, 90}, {50, 50, 90, 90}}, 1);  // FILLRGN red
  w.Select(0x80000004);                                                          // black brush
  RegionRecord(w, 74, {110, 10, 190, 90}, {{110, 10, 190, 90}});                 // PAINTRGN
  RegionRecord(w, 72, {110, 110, 190, 190}, {{110, 110, 190, 190}}, 1, 10, 10);  // FRAMERGN red
  RegionRecord(w, 71, {0, 0, 5, 5}, {{0, 0, 5, 5}}, 2);                          // deleted brush
  w.Eof();
  const auto page = RenderMetafile(w.Bytes(), 200, "regions");
  ASSERT_EQ(page.run.convert, 0);
  EXPECT_EQ(page.check.status, 0) << page.check.output;
  ASSERT_EQ(page.pixels.width, 200);
  EXPECT_TRUE(page.Is(30, 30, 255, 0, 0)) << page.run.Text();
  EXPECT_TRUE(page.Is(70, 70, 255, 0, 0));
  EXPECT_TRUE(page.IsWhite(70, 30));
  EXPECT_TRUE(page.Is(150, 50, 0, 0, 0));
  EXPECT_TRUE(page.Is(113, 150, 255, 0, 0)) << page.run.Text();  // the frame
  EXPECT_TRUE(page.IsWhite(150, 150));                              // its inside
  EXPECT_TRUE(page.IsWhite(2, 2));
}
