// Pictures from high-resolution reference devices: the fixed mapping modes
// and the frame's measured position follow the device's own resolution,
// so the drawing lands inside the measured bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "metafile/emf_test_util.h"
#include "metafile/printed_metafile.h"
#include "support/emf_writer.h"
#include "support/wmf_writer.h"

using namespace ZADADU;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;

namespace {

// A 200 x 200 pixel picture of a 1200-dpi device (12000 pixels on 254 mm).
EmfHeaderSpec Printer1200() {
  EmfHeaderSpec spec = zizi_test::Square200();
  spec.frame = {0, 0, 423, 423};
  spec.devicePx[0] = spec.devicePx[1] = 12000;
  spec.deviceMm[0] = spec.deviceMm[1] = 254;
  return spec;
}

}  // namespace

TEST(MappingCheck, FixedModesFollowTheReferenceResolution) {
  struct Case {
    int32_t mode;
    double unitsPerInch;
  };
  const Case cases[] = {{2, 254}, {3, 2540}, {4, 100}, {5, 1000}, {6, 1440}};
  for (const Case& c : cases) {
    const auto run = zizi_test::LoadAndWalk(EmfWriter(Printer1200()).SetMapMode(c.mode).Eof().Bytes(), 0);
    ASSERT_EQ(run.convert, 0) << c.mode;
    // One inch of logical units is 1200 device pixels, y pointing up.
    const PDFMatrix& m = run.conv->GetCombinedMatrix();
    EXPECT_NEAR(m.a * c.unitsPerInch, 1200, 1e-6) << c.mode;
    EXPECT_NEAR(m.d * c.unitsPerInch, -1200, 1e-6) << c.mode;
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
  }
}

TEST(MappingCheck, EnglishModesWithoutAReferenceSizeTake100Dpi) {
  EmfHeaderSpec spec = Printer1200();
  spec.devicePx[0] = 0;
  spec.deviceMm[1] = 0;
  const struct {
    int32_t mode;
    double scale;
  } cases[] = {{4, 1}, {5, 0.1}, {6, 100 / 1440.0}};
  for (const auto& c : cases) {
    const auto run = zizi_test::LoadAndWalk(EmfWriter(spec).SetMapMode(c.mode).Eof().Bytes(), 0);
    ASSERT_EQ(run.convert, 0) << c.mode;
    EXPECT_NEAR(run.conv->GetCombinedMatrix().a, c.scale, 1e-12) << c.mode;
    EXPECT_NEAR(run.conv->GetCombinedMatrix().d, -c.scale, 1e-12) << c.mode;
  }
}

// A black square of half the picture drawn in thousandths of an inch:
// at the device's 1200 dpi it covers the upper left quarter; at a fixed
// 100 dpi it would shrink to a speck in the corner.
TEST(MappingCheck, HighEnglishPictureFillsItsQuarter) {
  EmfWriter w(Printer1200());
  w.SetMapMode(5).Select(0x80000004u).Select(0x80000008u);  // BLACK_BRUSH, NULL_PEN
  w.Rectangle(0, 0, 84, -84).Eof();
  const auto page = zizi_test::RenderMetafile(w.Bytes(), 200, "high-english-1200");
  ASSERT_EQ(page.check.status, 0) << page.check.output;
  EXPECT_TRUE(page.Is(50, 50, 0, 0, 0));
  EXPECT_TRUE(page.Is(90, 90, 0, 0, 0));
  EXPECT_TRUE(page.IsWhite(110, 110));
  EXPECT_TRUE(page.IsWhite(150, 50));
}

// Header bounds that miss the frame measured in device pixels by more
// than a pixel: the frame's position is measured at the device's own
// resolution, like its size.
TEST(MappingCheck, FrameOriginMeasuredInDevicePixels) {
  struct Case {
    const char* name;
    int32_t devicePx;  // on 254 mm
    zizi_test::EmfRect frame, header;
    int32_t expected[4];
  };
  const Case cases[] = {
      // 5 x 4 inches to 7 x 6 inches, drawing inside; taken at 100 dpi the
      // rectangle would start at (500, 400), far from the drawing.
      {"600 dpi", 6000, {12700, 10160, 17780, 15240}, {3100, 2500, 4100, 3500}, {3000, 2400, 4200, 3600}},
      {"100 dpi", 1000, {2540, 5080, 12700, 15240}, {150, 250, 900, 500}, {100, 200, 500, 600}},
      // A header left above zero but left of the measured frame moves it.
      {"600 dpi, header further left", 6000, {12700, 10160, 17780, 15240}, {2900, 2300, 3000, 2400},
       {2900, 2300, 4100, 3500}},
  };
  for (const Case& c : cases) {
    EmfHeaderSpec spec;
    spec.devicePx[0] = spec.devicePx[1] = c.devicePx;
    spec.deviceMm[0] = spec.deviceMm[1] = 254;
    spec.frame = c.frame;
    spec.bounds = c.header;
    const auto bytes = EmfWriter(spec).Eof().Bytes();
    CEMFConverter conv(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    int32_t b[4] = {};
    ASSERT_EQ(conv.GetBufferBounds(bytes.data(), static_cast<uint32_t>(bytes.size()), b), 0) << c.name;
    EXPECT_EQ(std::vector<int32_t>(b, b + 4), std::vector<int32_t>(c.expected, c.expected + 4)) << c.name;
  }
}

// A placeable WMF in a fixed metric or English mode: the units of its
// device are those its header gives the inch (the box 4 x 3 inches at the
// mode's own units per inch), so a black rectangle four inches by three
// from the origin, down the page, fills the box drawn at its size, 288 x
// 216 points, on the vectors and on the whole-page bitmap. LibreOffice
// draws these files so; taken at 96 device units to the inch the high
// metric one shrank into its corner and the low English one fell 4 %
// short.
TEST(MappingCheck, PlaceableFixedModeFillsItsBox) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  zizi_test::PrintBox box;
  box.x = 20, box.y = 30, box.width = 288, box.height = 216;
  box.pageWidth = 340, box.pageHeight = 280;
  box.dpi = 144;
  for (const zizi_test::FixedMapMode& c : zizi_test::kFixedMapModes) {
    for (const bool bitmap : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bitmap ? " bitmap" : " vectors"));
      const int16_t u = c.perInch;
      zizi_test::WmfWriter w(2);
      w.Record(0x0103, {c.mode}).Record(0x020B, {0, 0}).Pen(5, 0, 0).Select(0).Brush(0).Select(1);
      w.Rectangle(0, 0, static_cast<int16_t>(4 * u), static_cast<int16_t>(-3 * u));
      if (bitmap) w.Record(0x0104, {7});  // an XOR pen sends the page to the bitmap
      const auto page = zizi_test::PrintedBytes(w.Placeable(0, 0, static_cast<int16_t>(4 * u),
                                                            static_cast<int16_t>(3 * u), static_cast<uint16_t>(u)),
                                                "fixed-mode", bitmap, box);
      ASSERT_GT(page.width, 0);
      // The dark pixels' box, in points.
      int ink[4] = {page.width, page.height, -1, -1};
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
          const uint8_t* p = page.At(x, y);
          if (p[0] + p[1] + p[2] >= 3 * 128) continue;
          ink[0] = std::min(ink[0], x), ink[1] = std::min(ink[1], y);
          ink[2] = std::max(ink[2], x + 1), ink[3] = std::max(ink[3], y + 1);
        }
      ASSERT_GE(ink[2], 0) << "no ink";
      const double k = 72.0 / box.dpi;
      EXPECT_NEAR((ink[2] - ink[0]) * k, 288, 288 * 0.02);
      EXPECT_NEAR((ink[3] - ink[1]) * k, 216, 216 * 0.02);
      EXPECT_NEAR(ink[0] * k, box.x, 288 * 0.02);
      EXPECT_NEAR(ink[1] * k, box.y, 216 * 0.02);
    }
  }
}
