// Small pictures inserted into a rectangle: an icon whose header bounds
// lie a pixel inside its frame fills the rectangle on either road, and
// small run-length packed bitmaps draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "metafile/emf_test_util.h"
#include "support/drawn_document.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"

using namespace zizi_test;

namespace {

constexpr uint32_t kNullPen = 0x80000008;

bool Ready() { return HaveTool("pdftoppm") && HaveTool("qpdf"); }

// An icon as a drawing program exports it: a 15 x 15 pixel reference
// device for 4 x 4 mm, header bounds 0,0,14,14, a frame of 4.06 mm, the
// drawing in 0.01 mm at 96 dpi, clipped to the frame, and a red square
// filling the frame.
EmfWriter Icon() {
  EmfWriter w(EmfHeaderSpec{
      .bounds = {0, 0, 14, 14}, .frame = {0, 0, 406, 406}, .devicePx = {15, 15}, .deviceMm = {4, 4}, .handles = 2});
  w.SetMapMode(8).SetWindowExt(2540, 2540).SetViewportExt(96, 96);
  w.Record(30, {0, 0, 406, 406});  // INTERSECTCLIPRECT
  w.Select(kNullPen).CreateBrush(1, 0, kRed).Select(1).Rectangle(0, 0, 406, 406);
  return w;
}

struct Printed {
  Pixels page;
  std::vector<std::string> reports;
};

// The picture's records without their EOF inserted at (x, y) with the
// given size on an A4 page (top-down coordinates) and rendered at 72 dpi;
// an XOR pen before the EOF sends it to the whole-page bitmap.
Printed Print(EmfWriter w, const std::string& name, bool bitmapRoad, double x, double y, double width,
              double height) {
  if (bitmapRoad) w.Record(20, {7});
  w.Eof();
  const std::vector<uint8_t> emf = w.Bytes();
  Printed out;
  DrawnDocument doc(name + (bitmapRoad ? "_bitmap.pdf" : "_vectors.pdf"));
  pdfSetResolution(doc.pdf, 144);
  // Flate keeps image pixels as they are.
  EXPECT_EQ(pdfSetCompressionFilter(doc.pdf, 0), 1);
  EXPECT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  EXPECT_EQ(pdfAppend(doc.pdf), 1);
  const int32_t r = pdfInsertMetafileEx(doc.pdf, emf.data(), uint32_t(emf.size()), x, y, width, height);
  EXPECT_EQ(r, bitmapRoad ? 0 : 1) << doc.LastMessage();  // the bitmap reports 0
  EXPECT_EQ(pdfEndPage(doc.pdf), 1);
  for (const auto& report : doc.log.reports) out.reports.push_back(report.message);
  if (doc.Close()) out.page = doc.Render();
  return out;
}

bool IsWhite(uint32_t c) { return Near(c, kWhite, 12); }

// A side x side run-length packed bitmap (8 or 4 bits) with a full colour
// table, index 1 red and 2 blue, the rest grey: each row a run of red over
// its left half and a run of blue over its right half.
std::vector<uint8_t> RleDib(int32_t side, int32_t bits) {
  std::vector<uint8_t> runs;
  const int32_t half = side / 2;
  for (int32_t y = 0; y < side; ++y) {
    for (const auto& [count, index] : {std::pair{half, 1}, std::pair{side - half, 2}}) {
      runs.push_back(uint8_t(count));
      runs.push_back(uint8_t(bits == 8 ? index : index << 4 | index));
    }
    runs.push_back(0);
    runs.push_back(y + 1 < side ? 0 : 1);  // end of row, end of bitmap
  }
  std::vector<uint8_t> dib;
  PutU32(dib, 40);
  PutU32(dib, uint32_t(side));
  PutU32(dib, uint32_t(side));
  PutU32(dib, 1 | uint32_t(bits) << 16);
  PutU32(dib, bits == 8 ? 1 : 2);  // BI_RLE8, BI_RLE4
  PutU32(dib, uint32_t(runs.size()));
  PutU32(dib, 2835);
  PutU32(dib, 2835);
  PutU32(dib, 0);  // a full table
  PutU32(dib, 0);
  for (uint32_t i = 0; i < (1u << bits); ++i) {
    const uint32_t grey = 0x808080;
    PutU32(dib, i == 1 ? 0xFF0000 : i == 2 ? 0x0000FF : grey);  // 0x00RRGGBB as B, G, R, 0
  }
  dib.insert(dib.end(), runs.begin(), runs.end());
  return dib;
}

struct RleCase {
  const char* name;
  int32_t side, bits;
  int32_t x, y;  // where it is drawn, 80 x 80 units
};
constexpr RleCase kRleCases[] = {
    {"18 x 18 RLE8", 18, 8, 10, 10},
    {"64 x 64 RLE8", 64, 8, 110, 10},
    {"4 x 4 RLE4", 4, 4, 10, 110},
};

// The three bitmaps drawn by STRETCHDIBITS (colours from the table) on a
// 200 x 200 unit picture.
EmfWriter RlePicture() {
  EmfWriter w(Square200());
  for (const RleCase& c : kRleCases)
    w.Raw(81, StretchDIBitsBody(c.x, c.y, 80, 80, 0xCC0020, RleDib(c.side, c.bits)));
  return w;
}

}  // namespace

TEST(SmallPicture, IconFrameFillsItsRectangleOnBothRoads) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  // Measuring still gives the header's integer bounds.
  const std::vector<uint8_t> bytes = Icon().Eof().Bytes();
  PPDF pdf = pdfNewPDF();
  TRectL bounds{};
  EXPECT_EQ(pdfGetLogMetafileSizeEx(pdf, bytes.data(), uint32_t(bytes.size()), &bounds), 1);
  pdfDeletePDF(pdf);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.right, 14);
  EXPECT_EQ(bounds.bottom, 14);

  for (const bool bitmapRoad : {false, true}) {
    SCOPED_TRACE(bitmapRoad ? "bitmap" : "vectors");
    const Printed printed = Print(Icon(), "small_picture_icon", bitmapRoad, 50, 50, 300, 0);
    const Pixels& page = printed.page;
    ASSERT_GT(page.width, 0);
    EXPECT_TRUE(printed.reports.empty()) << printed.reports.front();
    // Page pixel (x, y) covers the points x..x+1 and y..y+1 from the top.
    auto at = [&](int x, int y) { return ColorAt(page, x, 842 - y); };
    int left = page.width, right = -1, top = page.height, bottom = -1;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        if (IsWhite(at(x, y))) continue;
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
    // Ink only within the rectangle 50..350, reaching its sides.
    EXPECT_NEAR(left, 50, 1);
    EXPECT_NEAR(top, 50, 1);
    EXPECT_NEAR(right, 350, 1);
    EXPECT_NEAR(bottom, 350, 1);
    for (int v : {52, 200, 347})
      for (int u : {52, 200, 347})
        EXPECT_TRUE(Near(at(u, v), 0xFF0000, 16)) << u << "," << v << " " << std::hex << at(u, v);
  }
}

TEST(SmallPicture, RunLengthBitmapsDrawWithoutError) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  for (const bool bitmapRoad : {false, true}) {
    SCOPED_TRACE(bitmapRoad ? "bitmap" : "vectors");
    // 2 points a unit.
    const Printed printed = Print(RlePicture(), "small_picture_rle", bitmapRoad, 0, 0, 400, 400);
    ASSERT_GT(printed.page.width, 0);
    EXPECT_TRUE(printed.reports.empty()) << printed.reports.front();
    auto at = [&](int u, int v) { return ColorAt(printed.page, 2 * u, 842 - 2 * v); };
    for (const RleCase& c : kRleCases) {
      SCOPED_TRACE(c.name);
      for (int v : {c.y + 5, c.y + 40, c.y + 75}) {
        EXPECT_TRUE(Near(at(c.x + 20, v), 0xFF0000, 16)) << std::hex << at(c.x + 20, v);
        EXPECT_TRUE(Near(at(c.x + 60, v), 0x0000FF, 16)) << std::hex << at(c.x + 60, v);
      }
    }
    EXPECT_TRUE(IsWhite(at(150, 150)));
  }
}
