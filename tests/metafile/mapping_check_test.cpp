// Pictures from high-resolution reference devices: the fixed mapping modes
// and the frame's measured position follow the device's own resolution,
// so the drawing lands inside the measured bounds.
#include <gtest/gtest.h>

#include "metafile/emf_test_util.h"
#include "support/emf_writer.h"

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
