// The polygon clipper on a comb of thousands of teeth, alone and as a
// metafile's clip: its storage stays near the size of its input (checked
// as the sanitizer allocator's peak, which is the same on every run), and
// the result is the comb itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/costly_metafiles.h"
#include "support/heap_watch.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;

namespace {

constexpr size_t kMiB = 1024 * 1024;

std::vector<TGpcVertex> Comb(int teeth) {
  const std::vector<double> xy = CombVertices(teeth);
  std::vector<TGpcVertex> v;
  for (size_t i = 0; i < xy.size(); i += 2) v.push_back({xy[i], xy[i + 1]});
  return v;
}

struct Union {
  int32_t result = -1;
  TGpcPolygon polygon{0, nullptr};
  size_t peak = 0;
  bool peakKnown = false;
};

Union CombWithNothing(int teeth) {
  std::vector<TGpcVertex> comb = Comb(teeth);
  const TGpcContour contour{static_cast<int32_t>(comb.size()), comb.data()};
  const TGpcPolygon subject{1, const_cast<TGpcContour*>(&contour)};
  const TGpcPolygon empty{0, nullptr};
  PGPC gpc = gpcNewGPC();
  Union u;
  {
    HeapWatch watch;
    u.result = gpcClipPoly(gpc, GPC_UNION, &subject, &empty, &u.polygon);
    u.peak = watch.PeakGrowth();
    u.peakKnown = watch.Known();
  }
  // The result lives in the context: copied out before it goes.
  static std::vector<TGpcVertex> kept;
  kept.clear();
  if (u.result == 0 && u.polygon.count == 1) {
    kept.assign(u.polygon.contours[0].vertices, u.polygon.contours[0].vertices + u.polygon.contours[0].count);
    static TGpcContour keptContour;
    keptContour = {static_cast<int32_t>(kept.size()), kept.data()};
    u.polygon = {1, &keptContour};
  }
  gpcDeleteGPC(gpc);
  return u;
}

}  // namespace

TEST(CombClip, UnionWithNothingIsTheCombAtTheCostOfItsInput) {
  struct Case {
    int teeth;
    double top;
  };
  size_t peaks[2] = {};
  const Case cases[] = {{500, 599}, {4000, 4099}};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(cases[c].teeth);
    const Union u = CombWithNothing(cases[c].teeth);
    ASSERT_EQ(u.result, 0);
    ASSERT_EQ(u.polygon.count, 1);
    const TGpcContour& out = u.polygon.contours[0];
    EXPECT_EQ(out.count, 2 * cases[c].teeth + 3);
    double box[4] = {1e9, 1e9, -1e9, -1e9};
    for (int32_t i = 0; i < out.count; ++i) {
      box[0] = std::min(box[0], out.vertices[i].x);
      box[1] = std::min(box[1], out.vertices[i].y);
      box[2] = std::max(box[2], out.vertices[i].x);
      box[3] = std::max(box[3], out.vertices[i].y);
    }
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], -10);
    EXPECT_EQ(box[2], 2 * cases[c].teeth);
    EXPECT_EQ(box[3], cases[c].top);
    peaks[c] = u.peak;
    if (!u.peakKnown) continue;
    // A few hundred bytes a vertex at the most, where storage that grew
    // with every scanbeam took 630 MB for the larger comb.
    EXPECT_LT(u.peak, 8 * kMiB) << u.peak;
  }
  // Eight times the vertices cost about eight times as much, not 64.
  if (peaks[0] > 0) {
    EXPECT_LT(peaks[1], 16 * peaks[0]) << peaks[0] << " " << peaks[1];
  }
}

TEST(CombClip, MetafileClipOfManyVerticesPrintsAtTheCostOfItsInput) {
  if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  struct Case {
    const char* name;
    CombForm form;
    int32_t mode;  // RGN_AND 1, OR 2, XOR 3, DIFF 4, COPY 5
  };
  const Case cases[] = {
      {"path or", CombForm::kPath, 2},    {"path xor", CombForm::kPath, 3},
      {"path diff", CombForm::kPath, 4},  {"path and", CombForm::kPath, 1},
      {"two polygons xor", CombForm::kTwoPolygons, 3}, {"region or", CombForm::kRegion, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> emf = CombClipEmf(c.form, c.mode);
    if (c.form == CombForm::kPath) {
      EXPECT_LT(emf.size(), 70000u);
    }
    const std::filesystem::path file = ScratchDir() / "comb.emf";
    const std::filesystem::path pdfPath = ScratchDir() / "comb.pdf";
    {
      std::FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(emf.data(), 1, emf.size(), f);
      std::fclose(f);
    }
    std::vector<std::string> reports;
    PPDF pdf = pdfNewPDF();
    pdfSetOnErrorProc(pdf, &reports, [](void* data, int32_t, const char* message, int32_t) -> int32_t {
      static_cast<std::vector<std::string>*>(data)->push_back(message);
      return 0;
    });
    ASSERT_EQ(pdfCreateNewPDFA(pdf, pdfPath.c_str()), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
    int32_t inserted;
    size_t peak;
    bool known;
    {
      HeapWatch watch;
      inserted = pdfInsertMetafile(pdf, file.c_str(), 50, 50, 400, 0);
      peak = watch.PeakGrowth();
      known = watch.Known();
    }
    if (known) {
      EXPECT_LT(peak, 100 * kMiB) << peak;
    }
    ASSERT_EQ(pdfEndPage(pdf), 1);
    ASSERT_EQ(pdfCloseFile(pdf), 1);
    pdfDeletePDF(pdf);
    const ToolResult check = QpdfCheck(pdfPath);
    EXPECT_EQ(check.status, 0) << check.output;
    if (inserted != 1) {
      // Refused as too much clip work: said so, not drawn in part.
      EXPECT_FALSE(reports.empty());
      continue;
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
    // The picture is 400 x 207 points: 200 x 103 pixels at 36 dpi, black
    // where the clip lets the rectangle through. The comb alone (AND, COPY)
    // covers a quarter of it (its teeth, a tenth of a pixel wide, come out
    // as about half), the other modes three quarters or all.
    const Pixels page = RenderPage(pdfPath, 1, 36);
    double ink = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) ink += (255 - page.At(x, y)[0]) / 255.0;
    const double picture = 200.0 * 103;
    const bool combOnly = c.mode == 1 || c.mode == 5;
    EXPECT_GT(ink, picture * (combOnly ? 0.1 : 0.5));
    EXPECT_LT(ink, picture * (combOnly ? 0.7 : 1.1));
  }
}
