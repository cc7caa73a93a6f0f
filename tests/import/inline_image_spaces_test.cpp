// Unfiltered inline images in a colour space named by the page's resources
// (ICCBased, CalRGB, Lab): every walk reads their samples by the space's
// components and leaves the content's bytes as they are; they are handed
// out whole and written as their source draws them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/every_road.h"
#include "kestrova.h"
#include "support/pdf_check.h"

namespace zizi_test {
namespace {

// Eight RGB samples: red, green, blue, white, black, gray, yellow, cyan.
const std::string kSamples("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x80\x80\x80\xFF\xFF\x00\x00\xFF\xFF",
                           24);

// A 400 x 500 page with the 4 x 2 image at [20 300 180 380] under /CS0.
std::string SpacePage(const std::string& space, const std::vector<std::string>& objects) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources << /ColorSpace << /CS0 " +
        space + " >> >> >>");
  b.Add(Stream("q 160 0 0 80 20 300 cm BI /W 4 /H 2 /BPC 8 /CS /CS0 ID " + kSamples + "\nEI Q\n"));
  for (const std::string& o : objects) b.Add(o);
  return b.Build();
}

bool HoldsSamples(PPDF pdf) { return OpenPageContent(pdf).find(kSamples) != std::string::npos; }

TEST(InlineImageSpaces, WalksKeepAndHandOutTheSamples) {
  const struct {
    const char* name;
    std::string space;
    std::vector<std::string> objects;
  } cases[] = {
      {"icc", "[/ICCBased 5 0 R]", {Stream(std::string(200, 'p'), "/N 3")}},
      {"calrgb", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", {}},
      {"lab", "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", {}},
      {"control-rgb", "/DeviceRGB", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("inline-space-") + c.name;
    const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", SpacePage(c.space, c.objects));
    ImportOutput out(name + ".pdf");
    ASSERT_NO_FATAL_FAILURE(OpenImportedPage(out, source));
    ASSERT_TRUE(HoldsSamples(out.pdf));
    TPDFRect box{};
    EXPECT_EQ(pdfComputeBBox(out.pdf, &box, 0), 1) << out.Last();
    ExpectBoxNear(box, 20, 300, 180, 380, 1);
    EXPECT_TRUE(HoldsSamples(out.pdf));
    EXPECT_GE(pdfIsColorPage(out.pdf, 0), 0) << out.Last();
    EXPECT_TRUE(HoldsSamples(out.pdf));
    out.reports.clear();
    int32_t result = -9;
    const std::vector<HandedImage> images = HandedImages(out.pdf, 0, &result);
    EXPECT_EQ(result, 1) << out.Last();
    EXPECT_TRUE(out.reports.empty()) << out.Last();
    ASSERT_EQ(images.size(), 1u);
    // Lab samples are handed out as the RGB they give.
    EXPECT_EQ(images[0].data.size(), kSamples.size());
    if (c.space.find("/Lab") == std::string::npos) {
      EXPECT_EQ(images[0].data, kSamples);
    }
    EXPECT_TRUE(HoldsSamples(out.pdf));
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // Each of the eight cells draws as in the source.
    const Pixels a = RenderPage(source, 1, 72, false), b = RenderPage(out.path, 1, 72, false);
    ASSERT_EQ(a.width, 400);
    ASSERT_EQ(b.width, 400);
    for (int cell = 0; cell < 8; ++cell) {
      const int x = 20 + 40 * (cell % 4) + 20, y = 500 - (380 - 40 * (cell / 4) - 20);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(a.At(x, y)[ch], b.At(x, y)[ch], 10) << "cell " << cell;
    }
  }
}

}  // namespace
}  // namespace zizi_test
