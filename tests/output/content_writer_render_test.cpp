// Fills written by the content writer, rendered by pdftoppm: device,
// Indexed, Separation and DeviceN colours (device alternates) come out as
// the RGB the engine's own conversion gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "support/color_test_file.h"
#include "support/pdf_check.h"
#include "support/stream_text.h"

using namespace ZADADU;

namespace {

// One row of the colour table. A handle of 0 or more indexes pdf.colors.spaces; -1 means the plain
// device space of kind. The components are bytes, and their number becomes the colour's count.
struct Swatch {
  int32_t handle;  // -1: a device colour of kind
  int32_t kind;
  std::vector<uint8_t> components;
};

}  // namespace

TEST(ContentWriterRender, FillsRenderToTheEnginesColours) {
  if (!zizi_test::HaveTool("qpdf") || !zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  CPDF pdf;
  // Nine bytes make three RGB entries, so the swatches below use the indices 0, 1 and 2.
  const uint8_t table[9] = {200, 40, 10, 0, 128, 255, 90, 90, 90};
  const int indexed = pdf.CreateIndexedColorSpace(kCsDeviceRGB, 0, table, 3);
  const int spot = pdf.CreateSeparationCS("Spot Orange", kCsDeviceRGB, 0, 0x2080FF);
  const int black = pdf.CreateSeparationCS("Black", kCsDeviceGray, 0, 0);
  const char* inks[3] = {"Red", "Green", "Blue"};
  // With r g b on the stack, the program leaves g, r/2, b. The inks 255, 128, 64 therefore become
  // about RGB 128, 127, 64. Swapping and halving make a wrong operand order show up in the pixels.
  const int deviceN = pdf.CreateDeviceNColorSpace(inks, 3, "{ 3 1 roll exch 0.5 mul 3 -1 roll }", kCsDeviceRGB, 0);
  // With a negative handle the DeviceN swatches would take the device colour path below, so the
  // test stops here.
  ASSERT_GE(deviceN, 0);
  const Swatch swatches[] = {
      {-1, kCsDeviceRGB, {255, 0, 0}},   {-1, kCsDeviceRGB, {30, 160, 90}}, {-1, kCsDeviceGray, {100}},
      {-1, kCsDeviceRGB, {0, 0, 0}},     {indexed, kCsIndexed, {0}},        {indexed, kCsIndexed, {1}},
      {indexed, kCsIndexed, {2}},        {spot, kCsSeparation, {255}},      {spot, kCsSeparation, {102}},
      {black, kCsSeparation, {191}},     {deviceN, kCsDeviceN, {255, 128, 64}}, {deviceN, kCsDeviceN, {0, 255, 255}},
  };

  CStream content(4096);
  CPage page;
  // The writer holds a pointer to this same state, so a change to g.fillColor before a fill is
  // what makes it write a new colour.
  CGraphicsState& g = pdf.gstate;
  CContentWriter writer(&page, &content, &g, nullptr, 0);
  std::vector<std::vector<int>> expected;
  int x = 0;
  for (const Swatch& s : swatches) {
    ColorValue& c = g.fillColor;
    c.kind = s.kind;
    c.count = static_cast<int32_t>(s.components.size());
    c.colorSpace = s.handle >= 0 ? pdf.colors.spaces[s.handle] : nullptr;
    for (size_t i = 0; i < s.components.size(); ++i) c.components[i] = s.components[i];
    // The engine's RGB for the colour.
    CColorSpace* space = c.colorSpace != nullptr ? c.colorSpace : pdf.colors.Device(s.kind);
    // Prepare the space before converting. The RGB from ToRGB is the reference for the rendered
    // pixels.
    space->PrepareConversion();
    uint8_t rgb[3];
    space->ToRGB(c.components, rgb);
    expected.push_back({rgb[0], rgb[1], rgb[2]});
    // Swatch i covers x from 20i to 20i + 20. After the twelve swatches x is 240, which then
    // serves as the page width.
    writer.Rectangle(x, 0, 20, 20);
    writer.ClosePathFill(kPaintFill);
    x += 20;
  }
  writer.Finish();
  const std::string text = zizi_test::StreamText(content);
  // At least one fill must have gone through a named colour space rather than a device operator.
  EXPECT_NE(text.find(" scn\n"), std::string::npos);

  // The page lists exactly the spaces the writer registered.
  std::vector<CColorSpace*> used;
  // pos is the cursor that NextResourceOfKind advances from call to call; it has to start at 0.
  int32_t pos = 0;
  while (ResourceNameList* entry = page.NextResourceOfKind(&pos, kResColorSpace))
    used.push_back(const_cast<CColorSpace*>(static_cast<const CColorSpace*>(static_cast<const CResource*>(entry->owner))));
  // Indexed, two Separations and DeviceN make four. Several swatches share a space, yet it is
  // listed once, and device colours add no entry.
  ASSERT_EQ(used.size(), 4u);
  // used already holds the space pointers, so the page's entries can go before the file is built.
  page.ClearResources();

  const std::string file = zizi_test::MakeColorFile(pdf, used, text, x, 20);
  const auto path = zizi_test::WriteScratchFile("content_colors.pdf", file);
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(path);
  ASSERT_EQ(check.status, 0) << check.output;
  // At 72 dpi one PDF unit is one pixel, so the image width must equal x.
  const zizi_test::Pixels pixels = zizi_test::RenderPage(path, 1, 72);
  ASSERT_EQ(pixels.width, x);
  for (size_t i = 0; i < expected.size(); ++i) {
    // Sample the middle of the swatch, 10 pixels from its edges, where a neighbour's colour cannot
    // blend in. Swatch 3 is read at x = 70.
    const uint8_t* p = pixels.At(static_cast<int>(i) * 20 + 10, 10);
    // The tolerance of 2 leaves room for components written as rounded decimals and for the
    // renderer's own rounding.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], expected[i][ch], 2) << "swatch " << i << " channel " << ch;
  }
}

// Paths, a clip and an arc as drawn: the clip limits the fill until the
// restore, and the circle's pieces meet on the circle.
TEST(ContentWriterRender, ClipsAndArcsDrawWhereTheySay) {
  if (!zizi_test::HaveTool("qpdf") || !zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  CPDF pdf;
  CStream content(4096);
  CPage page;
  CGraphicsState& g = pdf.gstate;
  CContentWriter writer(&page, &content, &g, nullptr, 0);
  // Red is the low byte of the packed value, so 0x0000FF is red and 0xFF0000 below is blue.
  g.fillColor.Set(0, 0x0000FF);
  writer.Rectangle(0, 0, 50, 100);
  // The path becomes the clip without being painted. It stays in force until RestoreState.
  writer.ClipPath(false, kPaintNone);
  writer.Rectangle(0, 0, 100, 50);  // clipped to its left half
  writer.ClosePathFill(kPaintFill);
  writer.RestoreState();
  g.fillColor.Set(0, 0xFF0000);
  writer.Rectangle(0, 50, 100, 50);  // after the restore: unclipped
  writer.ClosePathFill(kPaintFill);
  g.strokeColor.Set(2, 0);
  // A width of 4 puts ink from radius 38 to 42, so the pixels sampled at radius 40 stay inside the
  // stroke despite rounding.
  g.lineWidth = 4;
  // The circle spans x from 110 to 190, clear of the fills, which end at x = 100.
  writer.AppendArc(150, 50, 40, 0, 360);
  writer.StrokePath();
  writer.Finish();
  const std::string text = zizi_test::StreamText(content);
  const std::string file = zizi_test::MakeColorFile(pdf, {}, text, 200, 100);
  const auto path = zizi_test::WriteScratchFile("content_paths.pdf", file);
  ASSERT_EQ(zizi_test::QpdfCheck(path).status, 0);
  const zizi_test::Pixels p = zizi_test::RenderPage(path, 1, 72);
  ASSERT_EQ(p.width, 200);
  auto rgb = [&](int x, int y) {
    // Pixel rows count down from the top while PDF y goes up: on this page of height 100, row 75
    // shows y = 25.
    const uint8_t* px = p.At(x, y);
    return std::vector<int>{px[0], px[1], px[2]};
  };
  EXPECT_EQ(rgb(25, 75), (std::vector<int>{255, 0, 0}));     // inside the clip
  EXPECT_EQ(rgb(75, 75), (std::vector<int>{255, 255, 255}));  // clipped away
  EXPECT_EQ(rgb(75, 25), (std::vector<int>{0, 0, 255}));      // drawn after the restore
  for (int deg = 0; deg < 360; deg += 15) {                   // on the circle
    const double a = deg * 3.14159265358979 / 180;
    const int x = static_cast<int>(std::lround(150 + 40 * std::cos(a)));
    // The sine is subtracted because rows grow downwards: at 90 degrees the sample is row 10, the
    // top of the circle.
    const int y = static_cast<int>(std::lround(50 - 40 * std::sin(a)));
    EXPECT_LT(rgb(x, y)[0], 128) << deg;
  }
  EXPECT_EQ(rgb(150, 50), (std::vector<int>{255, 255, 255}));  // the centre stays empty
}
