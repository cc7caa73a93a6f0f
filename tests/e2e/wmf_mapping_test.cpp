// Windows metafiles of each mapping (isotropic of equal and unequal
// aspects, anisotropic, a y-up window with and without a viewport), plain
// and placeable, each with a rectangle and a clip region: where their
// shapes land against the picture worked out by hand and, for the
// placeable ones LibreOffice draws the same way, against LibreOffice's own
// PDF of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/wmf_writer.h"

namespace fs = std::filesystem;
using zizi_test::Pixels;
using zizi_test::WmfWriter;

namespace {

constexpr int kDpi = 150;
// LibreOffice puts a placeable picture at its size in the middle of an A4
// page; ours goes to the same box: one inch square.
constexpr double kPageW = 595.276, kPageH = 841.89, kBox = 72;
constexpr double kBoxX = (kPageW - kBox) / 2, kBoxY = (kPageH - kBox) / 2;

bool IsRed(const uint8_t* p) { return p[0] > 160 && p[1] < 110 && p[2] < 110; }
bool IsBlue(const uint8_t* p) { return p[2] > 160 && p[0] < 110 && p[1] < 110; }

using Mask = std::vector<uint8_t>;

Mask Ink(const Pixels& page, bool (*is)(const uint8_t*)) {
  Mask m(static_cast<size_t>(page.width) * page.height, 0);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) m[static_cast<size_t>(y) * page.width + x] = is(page.At(x, y));
  return m;
}

// A rectangle given in fractions of the picture's box, as page pixels.
Mask Expected(const Pixels& page, const double r[4]) {
  Mask m(static_cast<size_t>(page.width) * page.height, 0);
  const double s = kDpi / 72.0;
  const int x0 = int((kBoxX + r[0] * kBox) * s + 0.5), x1 = int((kBoxX + r[2] * kBox) * s + 0.5);
  const int y0 = int((kBoxY + r[1] * kBox) * s + 0.5), y1 = int((kBoxY + r[3] * kBox) * s + 0.5);
  for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x) m[static_cast<size_t>(y) * page.width + x] = 1;
  return m;
}

// The share of each mask's ink that finds ink of the other within a
// pixel, the smaller of the two; 0 when either has none.
double Overlap(const Mask& a, const Mask& b, int width, int height) {
  auto matched = [&](const Mask& from, const Mask& to) {
    size_t ink = 0, found = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (!from[static_cast<size_t>(y) * width + x]) continue;
        ++ink;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) {
            const int u = x + dx, v = y + dy;
            near = u >= 0 && v >= 0 && u < width && v < height && to[static_cast<size_t>(v) * width + u];
          }
        found += near;
      }
    return ink ? double(found) / double(ink) : 0.0;
  };
  return std::min(matched(a, b), matched(b, a));
}

int32_t KeepMessage(void* data, int32_t, const char* message, int32_t) {
  *static_cast<std::string*>(data) += std::string(message) + "\n";
  return 0;
}

// The metafile in the one-inch box of an A4 page, rendered.
Pixels Place(const fs::path& wmf, const fs::path& pdf) {
  std::string reports;
  PPDF doc = pdfNewPDF();
  pdfSetOnErrorProc(doc, &reports, KeepMessage);
  EXPECT_EQ(pdfSetPageCoords(doc, 1), 1);
  EXPECT_EQ(pdfCreateNewPDFA(doc, pdf.c_str()), 1);
  EXPECT_EQ(pdfAppend(doc), 1);
  EXPECT_EQ(pdfSetPageWidth(doc, kPageW), 1);
  EXPECT_EQ(pdfSetPageHeight(doc, kPageH), 1);
  EXPECT_EQ(pdfInsertMetafile(doc, wmf.c_str(), kBoxX, kBoxY, kBox, kBox), 1) << reports;
  EXPECT_EQ(pdfEndPage(doc), 1);
  EXPECT_EQ(pdfCloseFile(doc), 1);
  pdfDeletePDF(doc);
  EXPECT_TRUE(reports.empty()) << reports;
  return zizi_test::RenderPage(pdf, 1, kDpi, false);
}

struct Mapping {
  const char* name;
  // The mapping records; y-up windows flip the logical y.
  std::function<void(WmfWriter&)> records;
  bool yUp;
  // Where logical x and y (of a y-down picture of 1000 x 1000) land, as
  // fractions of the box: x' = ax + bx * x.
  double ax, bx;
  bool office;  // LibreOffice draws it as we do
};

// The picture: a red rectangle (100, 100)-(400, 700) and a blue fill
// clipped to the region (600, 200)-(900, 500), in a y-down sense; a y-up
// window gets them mirrored so that they stand where they would. Without
// the region (LibreOffice clips to none of a WMF's) the blue is a
// rectangle of the same place.
WmfWriter Picture(const Mapping& m, bool region) {
  WmfWriter w(4);
  w.Pen(5, 0, 0).Select(0);
  m.records(w);
  auto y = [&m](int v) { return static_cast<int16_t>(m.yUp ? 1000 - v : v); };
  w.Brush(0x0000FF).Select(1).Rectangle(100, y(100), 400, y(700));
  if (!region) {
    w.Brush(0xFF0000).Select(2).Rectangle(600, y(200), 900, y(500));
    return w;
  }
  w.Region({{std::min(y(200), y(500)), std::max(y(200), y(500)), {600, 900}}});
  w.Brush(0xFF0000).Select(3).Record(0x012C, {2}).Rectangle(0, y(0), 1000, y(1000));
  return w;
}

const Mapping kMappings[] = {
    {"isotropic", [](WmfWriter& w) {
       w.Record(0x0103, {7}).Window(0, 0, 1000, 1000).Record(0x020E, {1000, 1000});
     }, false, 0, 1, true},
    // Isotropic of unequal aspects: the window, widened around its centre
    // to the viewport's aspect, stands in the middle of the frame.
    {"isotropic unequal", [](WmfWriter& w) {
       w.Record(0x0103, {7}).Window(0, 0, 1000, 1000).Record(0x020E, {1000, 2000});
     }, false, 0.25, 0.5, false},
    {"anisotropic", [](WmfWriter& w) {
       w.Record(0x0103, {8}).Window(0, 0, 1000, 1000).Record(0x020E, {1000, 2000});
     }, false, 0, 1, true},
    {"y-up window", [](WmfWriter& w) {
       w.Record(0x0103, {8}).Record(0x020B, {1000, 0}).Record(0x020C, {-1000, 1000});
     }, true, 0, 1, true},
    {"y-up window and viewport", [](WmfWriter& w) {
       w.Record(0x0103, {8}).Record(0x020B, {1000, 0}).Record(0x020C, {-1000, 1000});
       w.Record(0x020D, {0, 0}).Record(0x020E, {1000, 1000});
     }, true, 0, 1, true},
};

}  // namespace

TEST(WmfMapping, ShapesAndRegionsLandWhereTheMappingPutsThem) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  const fs::path dir = zizi_test::ScratchDir() / "wmf-mapping";
  fs::create_directories(dir);
  std::vector<std::string> office;
  for (const Mapping& m : kMappings) {
    for (const int kind : {0, 1, 2}) {
      // Placeable, plain, and placeable without the region for LibreOffice.
      const bool placeable = kind != 1, region = kind != 2;
      if (!region && !m.office) continue;
      const std::string name =
          std::string(m.name) + (kind == 0 ? " placeable" : kind == 1 ? " plain" : " placeable for office");
      SCOPED_TRACE(name);
      const WmfWriter w = Picture(m, region);
      const fs::path wmf = dir / (name + ".wmf");
      WmfWriter::WriteTo(wmf, placeable ? w.Placeable(0, 0, 1000, 1000, 1000) : w.Bytes());
      if (!region) office.push_back(wmf.string());
      const Pixels page = Place(wmf, dir / (name + ".pdf"));
      ASSERT_GT(page.width, 0);
      const double red[4] = {m.ax + m.bx * 0.1, 0.1, m.ax + m.bx * 0.4, 0.7};
      const double blue[4] = {m.ax + m.bx * 0.6, 0.2, m.ax + m.bx * 0.9, 0.5};
      EXPECT_GE(Overlap(Ink(page, IsRed), Expected(page, red), page.width, page.height), 0.9);
      EXPECT_GE(Overlap(Ink(page, IsBlue), Expected(page, blue), page.width, page.height), 0.9);
    }
  }

  // LibreOffice's PDF of the placeable files, all in one conversion.
  if (!zizi_test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string profile = "-env:UserInstallation=file://" + (zizi_test::ScratchDir() / "office-profile").string();
  std::vector<std::string> argv = {"soffice", "--headless", "--norestore", profile, "--convert-to", "pdf",
                                   "--outdir", (dir / "office").string()};
  argv.insert(argv.end(), office.begin(), office.end());
  zizi_test::RunTool(argv);
  for (const std::string& file : office) {
    const fs::path wmf(file);
    SCOPED_TRACE(wmf.filename().string());
    const fs::path theirs = dir / "office" / wmf.filename().replace_extension(".pdf");
    ASSERT_TRUE(fs::exists(theirs)) << "LibreOffice wrote no PDF";
    const Pixels a = zizi_test::RenderPage(fs::path(file).replace_extension(".pdf"), 1, kDpi, false);
    const Pixels b = zizi_test::RenderPage(theirs, 1, kDpi, false);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_GE(Overlap(Ink(a, IsRed), Ink(b, IsRed), a.width, a.height), 0.9);
    EXPECT_GE(Overlap(Ink(a, IsBlue), Ink(b, IsBlue), a.width, a.height), 0.9);
  }
}

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF), Put16(v, x >> 16); }

// A packed 8 x 8 bitmap of vertical stripes four pixels wide, the left
// ones black: one bit (rows 0x0F, black first in its table) or 24 bits.
std::vector<uint8_t> StripesDib(int bits) {
  std::vector<uint8_t> d;
  for (uint32_t v : {40u, 8u, 8u}) Put32(d, v);
  Put16(d, 1), Put16(d, uint32_t(bits));
  for (uint32_t v : {0u, 0u, 0u, 0u, bits == 1 ? 2u : 0u, 0u}) Put32(d, v);
  if (bits == 1) {
    Put32(d, 0), Put32(d, 0xFFFFFF);
    for (int y = 0; y < 8; ++y) Put32(d, 0x0F);
  } else {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) d.insert(d.end(), 3, x < 4 ? 0 : 0xFF);
    }
  }
  return d;
}

// Parameter words followed by bytes.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> ws, const std::vector<uint8_t>& tail) {
  std::vector<uint8_t> p;
  for (uint32_t w : ws) Put16(p, w);
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

// The same stripes as a one-bit device bitmap (Bitmap16) of a
// CREATEPATTERNBRUSH record: its header, 22 reserved bytes, the rows.
std::vector<uint8_t> StripesBrushBitmap() {
  std::vector<uint8_t> rows;
  for (int y = 0; y < 8; ++y) rows.insert(rows.end(), {0x0F, 0});
  std::vector<uint8_t> device = WmfWriter::Bitmap16(8, 8, 1, rows);
  device.insert(device.begin() + 10, 22, 0);
  return device;
}

// The brushes' picture: ten inches (960 pixels of the screen) placed at
// 480 points from (57.6, 150); drawn and rendered at 144 dpi, where a
// 4-point cell is a whole number of pixels (a renderer rounds cells to
// whole pixels).
constexpr double kBrushX = 57.6, kBrushY = 150, kBrushSide = 480;
constexpr int kBrushDpi = 144;

// The metafile in a box of width x height points at (x, y) from the top
// left of a page, the whole-page bitmap drawn at resolution; the bitmap
// reports 0, vectors 1.
void PlaceBox(const fs::path& wmf, const fs::path& pdf, int resolution, double pageW, double pageH, double x,
              double y, double width, double height, bool bitmap) {
  std::string reports;
  PPDF doc = pdfNewPDF();
  pdfSetOnErrorProc(doc, &reports, KeepMessage);
  EXPECT_EQ(pdfSetPageCoords(doc, 1), 1);
  EXPECT_EQ(pdfSetResolution(doc, resolution), 1);
  EXPECT_EQ(pdfCreateNewPDFA(doc, pdf.c_str()), 1);
  EXPECT_EQ(pdfAppend(doc), 1);
  EXPECT_EQ(pdfSetPageWidth(doc, pageW), 1);
  EXPECT_EQ(pdfSetPageHeight(doc, pageH), 1);
  EXPECT_EQ(pdfInsertMetafile(doc, wmf.c_str(), x, y, width, height), bitmap ? 0 : 1) << reports;
  EXPECT_EQ(pdfEndPage(doc), 1);
  EXPECT_EQ(pdfCloseFile(doc), 1);
  pdfDeletePDF(doc);
}

void PlaceSquare(const fs::path& wmf, const fs::path& pdf, int resolution, double pageW, double pageH, double x,
                 double y, double side, bool bitmap) {
  PlaceBox(wmf, pdf, resolution, pageW, pageH, x, y, side, side, bitmap);
}

// Dark runs across the middle of the picture.
int DarkRuns(const Pixels& page) {
  const double s = kBrushDpi / 72.0;
  const int y = int((kBrushY + kBrushSide / 2) * s);
  int runs = 0;
  bool dark = false;
  for (int x = int(kBrushX * s) + 2; x < int((kBrushX + kBrushSide) * s) - 2; ++x) {
    const uint8_t* p = page.At(x, y);
    const bool now = p[0] + p[1] + p[2] < 3 * 128;
    runs += now && !dark;
    dark = now;
  }
  return runs;
}

}  // namespace

// 8 x 8 pattern brushes, one-bit (device bitmap, and a packed bitmap of a
// pattern style drawn in the text and background colours) and 24-bit, fill
// a placeable picture of 960 units at 96 the inch: they tile at eight of
// the screen's pixels, 4 points where the picture's 960 pixels take 480,
// so 120 stripes, on the vectors and on the whole-page bitmap.
TEST(WmfMapping, PatternBrushesTileAtTheirScreenSizeOnBothRoads) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  const std::vector<uint8_t> device = StripesBrushBitmap();
  struct Brush {
    const char* name;
    uint16_t function;
    std::vector<uint8_t> params;
  };
  const Brush brushes[] = {{"mono device bitmap", 0x01F9, device},
                           {"mono packed", 0x0142, Words({3, 0}, StripesDib(1))},
                           {"packed 24-bit", 0x0142, Words({0, 0}, StripesDib(24))}};
  const fs::path dir = zizi_test::ScratchDir() / "wmf-brushes";
  fs::create_directories(dir);
  for (const Brush& b : brushes) {
    for (const bool bitmap : {false, true}) {
      const std::string name = std::string(b.name) + (bitmap ? " bitmap" : " vectors");
      SCOPED_TRACE(name);
      WmfWriter w(2);
      w.Pen(5, 0, 0).Select(0).Record(0x0209, {0, 0}).Record(0x0201, {0xFFFF, 0x00FF});
      w.Raw(b.function, b.params).Select(1).Rectangle(0, 0, 960, 960);
      // An XOR pen at the end sends the page to the bitmap.
      if (bitmap) w.Record(0x0104, {7});
      const fs::path wmf = dir / (name + ".wmf"), pdf = dir / (name + ".pdf");
      WmfWriter::WriteTo(wmf, w.Placeable(0, 0, 960, 960, 96));
      PlaceSquare(wmf, pdf, kBrushDpi, kPageW, kPageH, kBrushX, kBrushY, kBrushSide, bitmap);
      const Pixels page = zizi_test::RenderPage(pdf, 1, kBrushDpi, false);
      ASSERT_GT(page.width, 0);
      EXPECT_NEAR(DarkRuns(page), 120, 2);
    }
  }
}

namespace {

// The period in points of the dark stripes across row y (points) from x0
// to x1 of a page rendered at dpi: from the first dark run that starts
// inside to the last; 0 when fewer than two start there.
double StripePeriod(const Pixels& page, int dpi, double x0, double x1, double y) {
  const double s = dpi / 72.0;
  const int row = int(y * s), from = int(x0 * s) + 2, to = int(x1 * s) - 2;
  auto dark = [&](int x) {
    const uint8_t* p = page.At(x, row);
    return p[0] + p[1] + p[2] < 3 * 128;
  };
  std::vector<int> starts;
  for (int x = from + 1; x < to; ++x)
    if (dark(x) && !dark(x - 1)) starts.push_back(x);
  if (starts.size() < 2) return 0;
  return (starts.back() - starts.front()) / double(starts.size() - 1) / s;
}

}  // namespace

// An 8 x 8 monochrome pattern brush (a device bitmap) and a 24-bit and a
// 1-bit DIB pattern brush, each four of eight columns dark and filling a
// 170-point box of a placeable picture of 533 units at 96 the inch (400
// points) placed at that size on a 400 x 400-point page: eight of the
// screen's pixels are 6 points, and each brush tiles at 6 points on the
// vectors and on the whole-page bitmap, whose pixels (at the print job's
// 150 dpi and at 100) do not fall on whole points. A vertical hatch beside
// them tiles at the same distance on both roads.
TEST(WmfMapping, PatternBrushesTileAtTheVectorsCellOnTheBitmap) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  const std::vector<uint8_t> device = StripesBrushBitmap();
  // Each brush's box of 227 units (0.75 points each across): its top left.
  struct Box {
    const char* brush;
    int16_t l, t;
  };
  const Box boxes[] = {{"monochrome", 8, 8}, {"24-bit DIB", 290, 8}, {"1-bit DIB", 8, 290}, {"vertical hatch", 290, 290}};
  const fs::path dir = zizi_test::ScratchDir() / "wmf-brush-cells";
  fs::create_directories(dir);
  constexpr int kRenderDpi = 288;
  std::vector<double> vectors;
  for (const int road : {0, 150, 100}) {
    const std::string name = road == 0 ? "vectors" : "bitmap at " + std::to_string(road) + " dpi";
    SCOPED_TRACE(name);
    WmfWriter w(4);
    w.Pen(5, 0, 0).Select(0).Record(0x0209, {0, 0}).Record(0x0201, {0xFFFF, 0x00FF});
    w.Raw(0x01F9, device).Select(1).Rectangle(8, 8, 235, 235);
    w.Raw(0x0142, Words({5, 0}, StripesDib(24))).Select(2).Rectangle(290, 8, 517, 235);
    w.Raw(0x0142, Words({5, 0}, StripesDib(1))).Select(3).Rectangle(8, 290, 235, 517);
    // A hatch tiles at the document's hatch distance, the same on both roads.
    w.Delete(1).Brush(0, 2, 1).Select(1).Rectangle(290, 290, 517, 517);
    // An XOR pen at the end sends the page to the bitmap.
    if (road) w.Record(0x0104, {7});
    const fs::path wmf = dir / (name + ".wmf"), pdf = dir / (name + ".pdf");
    WmfWriter::WriteTo(wmf, w.Placeable(0, 0, 533, 533, 96));
    PlaceSquare(wmf, pdf, road ? road : 150, 400, 400, 0, 0, 400, road != 0);
    const Pixels page = zizi_test::RenderPage(pdf, 1, kRenderDpi, false);
    ASSERT_GT(page.width, 0);
    for (size_t i = 0; i < std::size(boxes); ++i) {
      const Box& b = boxes[i];
      SCOPED_TRACE(b.brush);
      const double x0 = b.l * 400.0 / 533, x1 = (b.l + 227) * 400.0 / 533, y = (b.t + 113) * 400.0 / 533;
      const double period = StripePeriod(page, kRenderDpi, x0, x1, y);
      if (i < 3) {
        EXPECT_NEAR(period, 6.0, 0.12);
      } else {
        EXPECT_GT(period, 2.0);
      }
      if (road == 0) {
        vectors.push_back(period);
      } else if (i < vectors.size()) {
        EXPECT_NEAR(period, vectors[i], vectors[i] * 0.02);
      }
    }
  }
}

namespace {

// The box of the pixels the test accepts, in points; empty (right < 0)
// when there are none.
struct InkBox {
  double left = 1e9, top = 1e9, right = -1, bottom = -1;
};

InkBox BoxOf(const Pixels& page, int dpi, bool (*is)(const uint8_t*)) {
  InkBox b;
  const double k = 72.0 / dpi;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (is(page.At(x, y))) {
        b.left = std::min(b.left, x * k), b.top = std::min(b.top, y * k);
        b.right = std::max(b.right, (x + 1) * k), b.bottom = std::max(b.bottom, (y + 1) * k);
      }
  return b;
}

bool IsBlack(const uint8_t* p) { return p[0] < 80 && p[1] < 80 && p[2] < 80; }

}  // namespace

// Placeable metafiles in the five fixed metric and English modes, a box of
// 4 x 3 inches at the mode's own units per inch: a black rectangle of that
// size from the origin down the page and red baseline text inside. Drawn
// at the box's size where LibreOffice puts it, in the middle of an A4
// page, on the vectors and on the whole-page bitmap: the rectangle's ink
// box within 2 % of LibreOffice's, the text's within a few points (upright,
// as LibreOffice draws it, not mirrored below its baseline).
TEST(WmfMapping, FixedModesDrawTheirBoxAndUprightTextAsLibreOfficeDoes) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  if (!zizi_test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const fs::path dir = zizi_test::ScratchDir() / "wmf-fixed-modes";
  fs::create_directories(dir);
  std::vector<std::string> files;
  for (const zizi_test::FixedMapMode& m : zizi_test::kFixedMapModes) {
    const int16_t u = m.perInch;
    WmfWriter w(3);
    w.Record(0x0103, {m.mode}).Record(0x020B, {0, 0}).Pen(5, 0, 0).Select(0).Brush(0).Select(1);
    w.Rectangle(0, 0, static_cast<int16_t>(4 * u), static_cast<int16_t>(-3 * u));
    w.Record(0x0102, {1}).Record(0x0209, {0x00FF, 0}).Record(0x012E, {24});
    w.Font(static_cast<int16_t>(-u * 3 / 10), "Liberation Sans").Select(2);
    w.TextOut(static_cast<int16_t>(u / 2), static_cast<int16_t>(-u), "Upright Text");
    const fs::path wmf = dir / (std::string(m.name) + ".wmf");
    WmfWriter::WriteTo(wmf, w.Placeable(0, 0, static_cast<int16_t>(4 * u), static_cast<int16_t>(3 * u), u));
    // The same ending with an XOR pen, which sends the page to the bitmap.
    w.Record(0x0104, {7});
    WmfWriter::WriteTo(dir / (std::string(m.name) + "-bitmap.wmf"),
                       w.Placeable(0, 0, static_cast<int16_t>(4 * u), static_cast<int16_t>(3 * u), u));
    files.push_back(wmf.string());
  }
  const std::string profile = "-env:UserInstallation=file://" + (zizi_test::ScratchDir() / "office-profile").string();
  std::vector<std::string> argv = {"soffice", "--headless", "--norestore", profile, "--convert-to", "pdf",
                                   "--outdir", (dir / "office").string()};
  argv.insert(argv.end(), files.begin(), files.end());
  zizi_test::RunTool(argv);

  constexpr double kW = 288, kH = 216;
  const double x = (kPageW - kW) / 2, y = (kPageH - kH) / 2;
  for (const zizi_test::FixedMapMode& m : zizi_test::kFixedMapModes) {
    const fs::path theirs = dir / "office" / (std::string(m.name) + ".pdf");
    ASSERT_TRUE(fs::exists(theirs)) << m.name << ": LibreOffice wrote no PDF";
    const Pixels office = zizi_test::RenderPage(theirs, 1, kDpi, false);
    const InkBox officeBox = BoxOf(office, kDpi, IsBlack), officeText = BoxOf(office, kDpi, IsRed);
    ASSERT_GT(officeBox.right, 0) << m.name;
    ASSERT_GT(officeText.right, 0) << m.name;
    for (const bool bitmap : {false, true}) {
      const std::string name = std::string(m.name) + (bitmap ? "-bitmap" : "");
      SCOPED_TRACE(name);
      const fs::path pdf = dir / (name + ".pdf");
      PlaceBox(dir / (name + ".wmf"), pdf, 150, kPageW, kPageH, x, y, kW, kH, bitmap);
      const Pixels ours = zizi_test::RenderPage(pdf, 1, kDpi, false);
      ASSERT_GT(ours.width, 0);
      const InkBox box = BoxOf(ours, kDpi, IsBlack), text = BoxOf(ours, kDpi, IsRed);
      EXPECT_NEAR(box.left, officeBox.left, kW * 0.02);
      EXPECT_NEAR(box.right, officeBox.right, kW * 0.02);
      EXPECT_NEAR(box.top, officeBox.top, kH * 0.02);
      EXPECT_NEAR(box.bottom, officeBox.bottom, kH * 0.02);
      EXPECT_NEAR(text.left, officeText.left, 4);
      EXPECT_NEAR(text.top, officeText.top, 4);
      EXPECT_NEAR(text.bottom, officeText.bottom, 4);
    }
  }
}
