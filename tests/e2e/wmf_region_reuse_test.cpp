// Windows metafiles that clip many drawings by one region (selected again
// after RESTOREDC, or after INTERSECTCLIPRECT) and one that paints a large
// region again and again, placed as the print job places a page: what they
// draw against the picture worked out by hand. Their cost is measured by
// bench/wmf_region_bench.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/costly_wmfs.h"
#include "support/drawn_document.h"
#include "support/pdf_check.h"
#include "support/print_job_page.h"
#include "support/test_paths.h"
#include "support/wmf_writer.h"

namespace fs = std::filesystem;
using namespace zizi_test;

namespace {

constexpr int kDpi = 36;
// As At gives them: 0xRRGGBB.
constexpr uint32_t kBlueRgb = 0x0000FF, kRedRgb = 0xFF0000;

bool Ready() { return HaveTool("pdftocairo") && HaveTool("qpdf"); }

int32_t KeepMessage(void* data, int32_t, const char* message, int32_t) {
  *static_cast<std::string*>(data) += std::string(message) + "\n";
  return 0;
}

struct Printed {
  int32_t result = -1;
  std::string reports;
  Pixels page;
};

// The metafile as the one page of a print job, rendered at kDpi (by
// cairo: pdftoppm takes a minute over 50,000 clips of 30 rectangles).
Printed Print(const std::vector<uint8_t>& wmf, const std::string& name) {
  const fs::path file = ScratchDir() / (name + ".wmf"), pdf = ScratchDir() / (name + ".pdf");
  WmfWriter::WriteTo(file, wmf);
  Printed p;
  PPDF doc = pdfNewPDF();
  pdfSetOnErrorProc(doc, &p.reports, KeepMessage);
  EXPECT_EQ(pdfCreateNewPDFA(doc, pdf.c_str()), 1);
  p.result = InsertAsPrintJob(doc, file.c_str());
  EXPECT_EQ(pdfEndPage(doc), 1);
  EXPECT_EQ(pdfCloseFile(doc), 1);
  pdfDeletePDF(doc);
  const ToolResult check = QpdfCheck(pdf);
  EXPECT_EQ(check.status, 0) << check.output;
  p.page = RenderPageWithCairo(pdf, 1, kDpi);
  return p;
}

// The colour at picture unit (u, v) of a square picture of `side` units
// filling a landscape A4 page (the job turns a square picture's page).
uint32_t At(const Pixels& page, double side, double u, double v) {
  if (page.width == 0) return 0xDEAD;
  const int x = int(u / side * page.width), y = int(v / side * page.height);
  const uint8_t* px = page.At(x, y);
  return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
}

// Blue inside the clip (the region left of x 3000), white in the region
// beyond it and in the gaps between its rectangles, and the red bar after
// the last RESTOREDC drawn unclipped.
void ExpectClippedFills(int32_t rects, int32_t selects, bool intersect, const std::string& name) {
  const Printed p = Print(ClipRegionReusedWmf(rects, selects, intersect), name);
  ASSERT_EQ(p.result, 1) << p.reports;
  ASSERT_GT(p.page.width, p.page.height);
  const RegionGrid grid = GridOf(rects);
  int blue = 0, white = 0;
  for (int32_t r = 0; r < grid.rows; ++r)
    for (int32_t col = 0; col < grid.cols; ++col) {
      int32_t box[4];
      grid.Cell(col, r, box);
      const double u = (box[0] + box[2]) / 2.0, v = (box[1] + box[3]) / 2.0;
      const uint32_t inside = At(p.page, 4000, u, v);
      if (box[2] <= 3000) {
        EXPECT_TRUE(Near(inside, kBlueRgb, 40)) << std::hex << inside << " at cell " << std::dec << col << ", " << r;
        blue += Near(inside, kBlueRgb, 40);
      } else if (box[0] >= 3000) {
        EXPECT_TRUE(Near(inside, kWhite, 40)) << std::hex << inside << " at cell " << std::dec << col << ", " << r;
        white += Near(inside, kWhite, 40);
      }
      // Beside and below the region's rectangle, outside the clip.
      EXPECT_TRUE(Near(At(p.page, 4000, box[2] + (box[2] - box[0]) / 2.0, v), kWhite, 40));
      EXPECT_TRUE(Near(At(p.page, 4000, u, box[3] + (box[3] - box[1]) / 2.0), kWhite, 40));
    }
  EXPECT_GT(blue, 0);
  EXPECT_GT(white, 0);
  for (double u : {100.0, 2000.0, 3900.0}) {
    EXPECT_TRUE(Near(At(p.page, 4000, u, 3200), kRedRgb, 40));
    EXPECT_TRUE(Near(At(p.page, 4000, u, 2500), kWhite, 40));
    EXPECT_TRUE(Near(At(p.page, 4000, u, 3700), kWhite, 40));
  }
}

}  // namespace

// Each selection must carry the region's rectangles again: 26 to 33 MB of
// EMF from these files, which print.
TEST(WmfRegionReuse, A30RectangleRegionSelected50000TimesBetweenSaveAndRestorePrints) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils and qpdf";
  ExpectClippedFills(30, 50000, false, "saved-30");
}

TEST(WmfRegionReuse, A200RectangleRegionSelected10000TimesBetweenSaveAndRestorePrints) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils and qpdf";
  ExpectClippedFills(200, 10000, false, "saved-200");
}

TEST(WmfRegionReuse, A1000RectangleRegionCutByIntersectClipRect2000TimesPrints) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils and qpdf";
  ExpectClippedFills(1000, 2000, true, "intersect-1000");
}

// A 4,000-rectangle region filled, painted and framed in turn, 240 records
// in a 19 KB file: refused as a file the system cannot convert, or drawn
// with the region's box blue and the page below it white.
TEST(WmfRegionReuse, ALargeRegionPaintedAgainAndAgainIsBounded) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils and qpdf";
  const std::vector<uint8_t> wmf = RegionPaintedWmf(4000, 240);
  ASSERT_LT(wmf.size(), 20000u);
  const Printed p = Print(wmf, "painted");
  // Refused: the whole picture left out, the reason reported.
  if (p.result != 1) {
    EXPECT_EQ(p.result, 0) << p.reports;
    EXPECT_NE(p.reports.find("GDI is unable to convert the WMF file to EMF!"), std::string::npos) << p.reports;
    return;
  }
  int blue = 0;
  for (double u = 2.5; u < 1000; u += 10) blue += Near(At(p.page, 1000, u, 2.5), kBlueRgb, 60);
  EXPECT_GT(blue, 50);
  for (double u : {100.0, 500.0, 900.0}) EXPECT_TRUE(Near(At(p.page, 1000, u, 600), kWhite, 8));
}
