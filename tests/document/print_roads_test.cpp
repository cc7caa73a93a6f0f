// Pictures on the print job's settings, on the vectors and on the
// whole-page bitmap. Those that change the clip hundreds to thousands of
// times with a drawing after each change: the clip work stays bounded in
// its path form as in its region form, and ordinary pictures of many clip
// rounds are drawn whole, as their controls without the clip records draw
// them. Pens of every brush kind stroke alike on both roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "kestrova.h"
#include "support/costly_metafiles.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"
#include "support/heap_watch.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using lifecycle_test::ErrorLog;
using zizi_test::SquareRounds;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMiB = size_t{1} << 20;

struct Placed {
  int32_t inserted = 0;
  size_t reports = 0;
  std::string last;
  size_t growth = 0;
  int32_t closed = 0;
  fs::path pdf;
};

// The picture as the only thing on a page of side points, at (0, 0) with
// the page's size, as the print job places it: 150 dpi, no compression,
// top-down coordinates, the vectors (or the whole-page bitmap). The file
// is checked by qpdf unless it is only a control to draw.
Placed Place(const std::vector<uint8_t>& bytes, const std::string& name, bool bitmap, double side,
             bool check = true) {
  Placed placed;
  const fs::path source = zizi_test::WriteScratchFile(name, std::string(bytes.begin(), bytes.end()));
  placed.pdf = zizi_test::ScratchDir() / (name + (bitmap ? "_b.pdf" : "_v.pdf"));
  PPDF doc = pdfNewPDF();
  ErrorLog log;
  log.Attach(doc);
  EXPECT_EQ(pdfCreateNewPDFA(doc, placed.pdf.c_str()), 1);
  pdfSetResolution(doc, 150);
  pdfSetCompressionFilter(doc, 0);
  pdfSetPageCoords(doc, 1);
  pdfSetMetaConvFlags(doc, bitmap ? 0x1004 : 0x2001004);
  EXPECT_EQ(pdfAppend(doc), 1);
  pdfSetPageWidth(doc, side);
  pdfSetPageHeight(doc, side);
  {
    zizi_test::HeapWatch heap;
    placed.inserted = pdfInsertMetafile(doc, source.c_str(), 0, 0, side, side);
    placed.growth = heap.PeakGrowth();
  }
  placed.reports = log.reports.size();
  placed.last = log.Last() ? log.Last()->message : "";
  EXPECT_EQ(pdfEndPage(doc), 1);
  placed.closed = pdfCloseFile(doc);
  pdfDeletePDF(doc);
  if (check) {
    const zizi_test::ToolResult qpdf = zizi_test::QpdfCheck(placed.pdf);
    EXPECT_EQ(qpdf.status, 0) << qpdf.output;
  }
  return placed;
}

// Per square i of a 1000-unit picture on a 750-point page drawn by pdftoppm
// at 96 dpi (a pixel a unit): 1 when its inner 6 x 6 units are at least
// 80 % red, 0 when under half, else 2.
std::vector<int> SquaresDrawn(const fs::path& pdf, int32_t count) {
  const int rows = (count + 59) / 60, width = 25 + 15 * std::min(count, 60), height = 25 + 15 * rows;
  const zizi_test::Pixels page = zizi_test::RenderPage(pdf, 1, 96);
  std::vector<int> drawn;
  if (page.width < width || page.height < height) return drawn;
  for (int32_t i = 0; i < count; ++i) {
    const int x = 25 + 15 * (i % 60), y = 25 + 15 * (i / 60);
    int red = 0;
    for (int v = y + 2; v < y + 8; ++v)
      for (int u = x + 2; u < x + 8; ++u) {
        const uint8_t* p = page.At(u, v);
        red += p[0] > 160 && p[1] < 100 && p[2] < 100;
      }
    drawn.push_back(red >= 29 ? 1 : red < 18 ? 0 : 2);
  }
  return drawn;
}

// The deepest nesting of saved graphics states in the file's decoded
// streams.
int DeepestSave(const fs::path& pdf) {
  std::istringstream lines(zizi_test::QpdfObjects(pdf));
  int depth = 0, deepest = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == "q") deepest = std::max(deepest, ++depth);
    if (line == "Q") --depth;
  }
  return deepest;
}

size_t Drawn(const std::vector<int>& squares) {
  size_t n = 0;
  for (const int s : squares) n += s == 1;
  return n;
}

// Clip paths combined round after round cost what their region form
// costs: bounded work and memory, a file at most ten times the picture,
// and a refusal only through the error callback.
TEST(PrintRoads, ClipPathsCountAgainstTheClipWork) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  struct Case {
    const char* name;
    SquareRounds kind;
    int32_t rounds;
  } cases[] = {
      {"path_or_2000", SquareRounds::kPathOr, 2000},
      {"path_or_4000", SquareRounds::kPathOr, 4000},
      {"path_diff_3000", SquareRounds::kPathDiff, 3000},
  };
  const bool known = zizi_test::HeapWatch().Known();
  for (const Case& c : cases) {
    for (const bool bitmap : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bitmap ? " bitmap" : " vectors"));
      const std::vector<uint8_t> emf = zizi_test::SquareRoundsEmf(c.kind, c.rounds, bitmap);
      const Placed placed = Place(emf, std::string(c.name) + ".emf", bitmap, 750);
      if (placed.inserted < 0) {
        EXPECT_GT(placed.reports, 0u) << "a refusal goes through the callback";
      }
      if (known) {
        EXPECT_LT(placed.growth, 100 * kMiB);
      }
      EXPECT_EQ(placed.closed, 1);
      EXPECT_LE(fs::file_size(placed.pdf), 10 * emf.size());
      // Not refused, it is drawn whole, and its clips do not nest in
      // thousands of levels, which a reader pays for at each drawing.
      if (c.kind == SquareRounds::kPathDiff && placed.reports == 0) {
        EXPECT_EQ(Drawn(SquaresDrawn(placed.pdf, c.rounds)), size_t(c.rounds));
        if (!bitmap) {
          EXPECT_LE(DeepestSave(placed.pdf), 300);
        }
      }
    }
  }
}

// Ordinary pictures of many clip rounds: 500 exclusions, thousands of
// saved rounds under an elliptic region (with and without SETMETARGN, and
// cutting holes after a save whose wider clip closed the region's level),
// a thousand moves of that region (and thousands under a meta region),
// thousands of holes cut by XOR, thousands of unions with what the region
// already holds, in EMF and in WMF, draw exactly the squares their
// controls without those clip records draw. Where the region moves by a unit, squares on its edge may
// come out half drawn: only squares clear on both pages are compared. One
// road a suite: each runs minutes under the sanitizers.
void ManyClipRoundsDrawWhatTheirControlsDraw(bool bitmap) {
  auto emf = [](SquareRounds kind, int32_t rounds) {
    return [=](bool bitmap) { return zizi_test::SquareRoundsEmf(kind, rounds, bitmap); };
  };
  auto wmf = [](bool exclusions) {
    return [=](bool bitmap) { return zizi_test::ExclusionRoundsWmf(500, exclusions, bitmap); };
  };
  using Picture = std::function<std::vector<uint8_t>(bool bitmap)>;
  // The controls, each drawn once per road: the squares alone (of which
  // the first 500 are the control of the 500 exclusions), the squares under
  // the ellipse, the WMF without its exclusions.
  const struct Control {
    const char* name;
    Picture picture;
    int32_t squares;
  } controls[] = {
      {"squares_3000", emf(SquareRounds::kSquares, 3000), 3000},
      {"ellipse_2000", emf(SquareRounds::kEllipse, 2000), 2000},
      {"wmf_squares_500", wmf(false), 500},
      {"meta_ellipse_2000", emf(SquareRounds::kMetaEllipse, 2000), 2000},
  };
  const struct Case {
    const char* name;
    Picture picture;
    size_t control;
    int32_t squares;
    bool moves = false;
  } cases[] = {
      {"exclude_500.emf", emf(SquareRounds::kExclude, 500), 0, 500},
      {"ellipse_intersect_2000.emf", emf(SquareRounds::kEllipseIntersect, 2000), 1, 2000},
      {"ellipse_metargn_2000.emf", emf(SquareRounds::kEllipseMetaRgn, 2000), 1, 2000},
      {"ellipse_offset_1000.emf", emf(SquareRounds::kEllipseOffset, 1000), 1, 1000, true},
      {"frame_offset_1000.emf", emf(SquareRounds::kFrameOffset, 1000), 0, 1000},
      {"ellipse_copy_3000.emf", emf(SquareRounds::kEllipseCopy, 3000), 0, 3000},
      {"path_xor_2000.emf", emf(SquareRounds::kPathXor, 2000), 0, 2000},
      {"region_xor_2000.emf", emf(SquareRounds::kRegionXor, 2000), 0, 2000},
      {"ellipse_holes_2000.emf", emf(SquareRounds::kEllipseHoles, 2000), 1, 2000},
      {"wmf_exclude_500.wmf", wmf(true), 2, 500},
      {"ellipse_or_region_2000.emf", emf(SquareRounds::kEllipseOrRegion, 2000), 1, 2000},
      {"ellipse_or_path_2000.emf", emf(SquareRounds::kEllipseOrPath, 2000), 1, 2000},
      {"meta_ellipse_offset_2000.emf", emf(SquareRounds::kMetaEllipseOffset, 2000), 3, 2000, true},
  };
  const bool known = zizi_test::HeapWatch().Known();
  std::vector<std::vector<int>> controlDrawn;
  for (const Control& c : controls) {
    SCOPED_TRACE(std::string(c.name) + (bitmap ? " bitmap" : " vectors"));
    const std::string ext = std::string(c.name).rfind("wmf", 0) == 0 ? ".wmf" : ".emf";
    const Placed control = Place(c.picture(bitmap), c.name + ext, bitmap, 750, false);
    ASSERT_EQ(control.closed, 1);
    controlDrawn.push_back(SquaresDrawn(control.pdf, c.squares));
    ASSERT_EQ(controlDrawn.back().size(), size_t(c.squares));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (bitmap ? " bitmap" : " vectors"));
    const Placed placed = Place(c.picture(bitmap), c.name, bitmap, 750);
    EXPECT_GE(placed.inserted, 0) << placed.last;
    EXPECT_EQ(placed.reports, 0u) << placed.last;
    if (known) {
      EXPECT_LT(placed.growth, 100 * kMiB);
    }
    ASSERT_EQ(placed.closed, 1);
    const std::vector<int> want(controlDrawn[c.control].begin(), controlDrawn[c.control].begin() + c.squares);
    const std::vector<int> got = SquaresDrawn(placed.pdf, c.squares);
    ASSERT_EQ(got.size(), size_t(c.squares));
    EXPECT_GT(Drawn(want), size_t(c.squares) / 2);
    int differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i] && !(c.moves && (got[i] == 2 || want[i] == 2));
    EXPECT_EQ(differ, 0) << Drawn(got) << " of " << Drawn(want) << " squares drawn";
  }
}

TEST(PrintClipRoundsOnVectors, ManyClipRoundsDrawWhatTheirControlsDraw) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  ManyClipRoundsDrawWhatTheirControlsDraw(false);
}

TEST(PrintClipRoundsOnBitmap, ManyClipRoundsDrawWhatTheirControlsDraw) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  ManyClipRoundsDrawWhatTheirControlsDraw(true);
}

// Of the pixels of the band (u0, v0)-(u1, v1) of a page drawn a pixel a
// unit, the share that passes.
double Share(const zizi_test::Pixels& page, int u0, int v0, int u1, int v1, bool (*passes)(const uint8_t*)) {
  int n = 0, in = 0;
  for (int v = v0; v < v1 && v < page.height; ++v)
    for (int u = u0; u < u1 && u < page.width; ++u, ++n) in += passes(page.At(u, v));
  return n > 0 ? double(in) / n : 0;
}

bool Orange(const uint8_t* p) { return p[0] >= 215 && std::abs(p[1] - 128) <= 40 && p[2] <= 40; }
bool Green(const uint8_t* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; }
bool Red(const uint8_t* p) { return p[0] > 160 && p[1] < 100 && p[2] < 100; }

// An upright box of a page drawn a pixel a unit (left, top, right, bottom).
struct Box {
  int x1, y1, x2, y2;
};

// Whether the page's red is the boxes within 2 pixels: all red 2 pixels
// inside each, none 2 pixels or more outside all of them.
::testing::AssertionResult RedIsBoxes(const zizi_test::Pixels& page, const std::vector<Box>& boxes) {
  for (const Box& b : boxes) {
    const double share = Share(page, b.x1 + 2, b.y1 + 2, b.x2 - 2, b.y2 - 2, Red);
    if (share < 0.99)
      return ::testing::AssertionFailure() << "box " << b.x1 << "," << b.y1 << "-" << b.x2 << "," << b.y2
                                           << " red " << share;
  }
  int outside = 0;
  for (int v = 0; v < page.height; ++v)
    for (int u = 0; u < page.width; ++u) {
      bool near = false;
      for (const Box& b : boxes) near = near || (u >= b.x1 - 2 && u < b.x2 + 2 && v >= b.y1 - 2 && v < b.y2 + 2);
      outside += !near && Red(page.At(u, v));
    }
  if (outside > 0) return ::testing::AssertionFailure() << outside << " red pixels outside the boxes";
  return ::testing::AssertionSuccess();
}

// An RGN_AND keeps the intersection of the clip and its operand, by region
// and by path, when a wider clip then comes and goes under a save, or is
// ORed with it, or the clip is moved: as INTERSECTCLIPRECT does.
TEST(PrintClipAnd, RgnAndKeepsItsIntersection) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  using zizi_test::AfterAnd;
  using zizi_test::AndForm;
  const struct After {
    const char* name;
    AfterAnd then;
    std::vector<Box> red;
  } afters[] = {
      {"wider_restored", AfterAnd::kWiderRestored, {{250, 250, 500, 500}}},
      {"or", AfterAnd::kOr, {{250, 250, 500, 500}, {0, 0, 100, 100}}},
      {"offset", AfterAnd::kOffset, {{350, 350, 600, 600}}},
  };
  const struct Form {
    const char* name;
    AndForm form;
  } forms[] = {{"region", AndForm::kRegion}, {"path", AndForm::kPath}, {"intersect", AndForm::kIntersect}};
  for (const After& a : afters)
    for (const Form& f : forms)
      for (const bool bitmap : {false, true}) {
        const std::string name = std::string("and_") + f.name + "_" + a.name;
        SCOPED_TRACE(name + (bitmap ? " bitmap" : " vectors"));
        const Placed placed = Place(zizi_test::AndThenWiderEmf(f.form, a.then, bitmap), name + ".emf", bitmap, 750);
        EXPECT_EQ(placed.reports, 0u) << placed.last;
        ASSERT_EQ(placed.closed, 1);
        EXPECT_TRUE(RedIsBoxes(zizi_test::RenderPage(placed.pdf, 1, 96), a.red));
      }
}

// Saves that each narrow the clip (INTERSECTCLIPRECT after every SAVEDC,
// never restored) nest a bounded number of levels on the page, which a
// reader pays for at every drawing, and the rectangle drawn under them
// keeps the narrowest clip; in EMF and WMF, on both roads. (A hundred
// thousand of them cost under a second and 100 MB: bench_metafile_limits
// narrowing-saves.)
TEST(PrintClipSaves, SavesThatEachNarrowTheClipNestABoundedNumberOfLevels) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  const struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(bool bitmap)> picture;
    Box red;
  } cases[] = {
      {"narrowing_saves.emf", [](bool b) { return zizi_test::NarrowingSavesEmf(2000, true, b); }, {100, 100, 501, 600}},
      {"saves_control.emf", [](bool b) { return zizi_test::NarrowingSavesEmf(2000, false, b); }, {100, 100, 600, 600}},
      {"narrowing_saves.wmf", [](bool b) { return zizi_test::NarrowingSavesWmf(1200, true, b); }, {100, 100, 501, 600}},
      {"saves_control.wmf", [](bool b) { return zizi_test::NarrowingSavesWmf(1200, false, b); }, {100, 100, 600, 600}},
  };
  const bool known = zizi_test::HeapWatch().Known();
  for (const Case& c : cases)
    for (const bool bitmap : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bitmap ? " bitmap" : " vectors"));
      const Placed placed = Place(c.picture(bitmap), c.name, bitmap, 750);
      EXPECT_EQ(placed.reports, 0u) << placed.last;
      ASSERT_EQ(placed.closed, 1);
      if (known) {
        EXPECT_LT(placed.growth, 100 * kMiB);
      }
      EXPECT_TRUE(RedIsBoxes(zizi_test::RenderPage(placed.pdf, 1, 96), {c.red}));
      // Every save narrowed the clip: as many levels as saves before.
      if (!bitmap) {
        EXPECT_LE(DeepestSave(placed.pdf), 132);
      }
    }
}

// Clips whose combining would cost far more than the picture (two combs of
// a thousand teeth crossing, as paths and as regions; a clip path of 2000
// huge curves) are refused through the error callback, or drawn with their
// clip, within a bound that the clipper and the flattening spend from as
// they work; the first comb with one rectangle in the same mode is drawn.
TEST(PrintClipWork, ClipWorkIsBoundedWhileItIsDone) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  using zizi_test::CrossedCombs;
  enum class Kind { kCombs, kCurves, kControl };
  const struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(bool bitmap)> picture;
    Kind kind;
  } cases[] = {
      {"crossed_paths", [](bool b) { return zizi_test::CrossedCombsEmf(CrossedCombs::kPaths, b); }, Kind::kCombs},
      {"crossed_regions", [](bool b) { return zizi_test::CrossedCombsEmf(CrossedCombs::kRegions, b); }, Kind::kCombs},
      {"bezier_clip", [](bool b) { return zizi_test::BezierClipPathEmf(2000, b); }, Kind::kCurves},
      {"comb_path_control", [](bool b) { return zizi_test::CrossedCombsEmf(CrossedCombs::kPathControl, b); },
       Kind::kControl},
      {"comb_region_control", [](bool b) { return zizi_test::CrossedCombsEmf(CrossedCombs::kRegionControl, b); },
       Kind::kControl},
  };
  const bool known = zizi_test::HeapWatch().Known();
  for (const Case& c : cases)
    for (const bool bitmap : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bitmap ? " bitmap" : " vectors"));
      const std::vector<uint8_t> emf = c.picture(bitmap);
      EXPECT_LT(emf.size(), 33000u);
      const Placed placed = Place(emf, std::string(c.name) + ".emf", bitmap, 750);
      ASSERT_EQ(placed.closed, 1);
      if (known) {
        EXPECT_LT(placed.growth, 200 * kMiB);
      }
      const bool control = c.kind == Kind::kControl;
      if (control) {
        EXPECT_EQ(placed.reports, 0u) << placed.last;
      }
      // Refused, and said so; or drawn, the curves wherever they reach.
      if (placed.reports > 0 || c.kind == Kind::kCurves) continue;
      // The combs (2004 units on 750 points) end at unit 2001: the last four
      // pixel columns and rows at 384 dpi lie outside both; the controls'
      // rectangle fills the last two rows at 192 dpi.
      const int dpi = control ? 192 : 384;
      const zizi_test::Pixels page = zizi_test::RenderPage(placed.pdf, 1, dpi);
      ASSERT_EQ(page.width, 750 * dpi / 72);
      if (control) {
        EXPECT_GT(Share(page, 0, page.height - 2, page.width, page.height, Red), 0.9);
      } else {
        EXPECT_EQ(Share(page, 0, page.height - 4, page.width, page.height, Red), 0);
        EXPECT_EQ(Share(page, page.width - 4, 0, page.width, page.height, Red), 0);
      }
    }
}

// Pens 40 units wide with flat caps across a 400-unit picture on a 400-point
// page: a bitmap pen strokes with its bitmap's colour on both roads, also
// after a hatched brush was used, and a hatched pen with its hatch.
TEST(PrintRoads, PensOfEachBrushKindStrokeAlikeOnBothRoads) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  using zizi_test::EmfWriter;
  const std::vector<uint8_t> orange = zizi_test::PackedDib(8, 8, 24, [](int, int) { return 0xFF8000u; });
  constexpr uint32_t kFlat = 0x10000 | 0x200;  // geometric, flat caps
  enum class Pen { kBitmap, kBitmapAfterHatch, kHatch };
  auto picture = [&](Pen pen, bool bitmap) {
    EmfWriter w(zizi_test::SquarePictureSpec(400, 3));
    if (pen == Pen::kBitmapAfterHatch) {
      // A blue cross-hatched brush fills a rectangle below the line.
      w.CreateBrush(1, 2, 0xFF0000, 4).Select(1).Select(0x80000008u);
      w.Rectangle(20, 250, 180, 380);
    }
    if (pen == Pen::kHatch)  // BS_HATCHED, green (0,160,0), HS_CROSS
      w.Record(95, {2, 0, 0, 0, 0, static_cast<int32_t>(kFlat), 40, 2, 0x00A000, 4, 0});
    else
      w.Raw(95, zizi_test::BitmapPenBody(2, 40, orange, kFlat));
    w.Select(2).MoveTo(40, 100).Record(54, {360, 100});  // LINETO
    if (bitmap) w.Record(20, {6});  // SETROP2 R2_NOT
    w.Eof();
    return w.Bytes();
  };
  double green[2] = {0, 0};
  for (const Pen pen : {Pen::kBitmap, Pen::kBitmapAfterHatch, Pen::kHatch}) {
    for (const bool bitmap : {false, true}) {
      const std::string name = pen == Pen::kBitmap ? "bitmap_pen" : pen == Pen::kHatch ? "hatch_pen" : "bitmap_pen_after_hatch";
      SCOPED_TRACE(name + (bitmap ? " bitmap" : " vectors"));
      const Placed placed = Place(picture(pen, bitmap), name + ".emf", bitmap, 400);
      EXPECT_EQ(placed.inserted, bitmap ? 0 : 1) << placed.last;
      ASSERT_EQ(placed.closed, 1);
      const zizi_test::Pixels page = zizi_test::RenderPage(placed.pdf, 1, 72);
      if (pen == Pen::kHatch) {
        green[bitmap] = Share(page, 60, 85, 340, 115, Green);
        EXPECT_GE(green[bitmap], 0.3);
      } else {
        EXPECT_GE(Share(page, 60, 85, 340, 115, Orange), 0.9);
      }
    }
  }
  EXPECT_NEAR(green[0], green[1], 0.15);
}

}  // namespace
