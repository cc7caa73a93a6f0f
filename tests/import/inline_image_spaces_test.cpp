// Unfiltered inline images in a colour space named by the page's resources
// (ICCBased, CalRGB, Lab, or Indexed over such a base): every walk reads
// their samples by the space's components and leaves the content's bytes
// as they are; they are handed out whole and written as their source draws
// them.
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

// Palette indexes 0 to 7; with kSamples as lookup, the same eight colours.
const std::string kIndexes("\x00\x01\x02\x03\x04\x05\x06\x07", 8);

// bytes as a hex string.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "<";
  for (const unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
  return out + ">";
}

// A 400 x 500 page with the 4 x 2 image at [20 300 180 380] in inlineSpace,
// /CS0 naming space.
std::string SpacePage(const std::string& space, const std::vector<std::string>& objects,
                      const std::string& inlineSpace, const std::string& data) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources << /ColorSpace << /CS0 " +
        space + " >> >> >>");
  b.Add(Stream("q 160 0 0 80 20 300 cm BI /W 4 /H 2 /BPC 8 /CS " + inlineSpace + " ID " + data + "\nEI Q\n"));
  for (const std::string& o : objects) b.Add(o);
  return b.Build();
}


TEST(InlineImageSpaces, WalksKeepAndHandOutTheSamples) {
  const struct {
    const char* name;
    std::string space;
    std::vector<std::string> objects;
    std::string inlineSpace = "/CS0", data = kSamples;
  } cases[] = {
      {"icc", "[/ICCBased 5 0 R]", {Stream(std::string(200, 'p'), "/N 3")}},
      {"calrgb", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", {}},
      {"lab", "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", {}},
      {"control-rgb", "/DeviceRGB", {}},
      // Indexed over a named base: abbreviated or spelled out, the lookup
      // as hex or literal string.
      {"indexed-icc", "[/ICCBased 5 0 R]", {Stream(std::string(200, 'p'), "/N 3")}, "[/I /CS0 7 " + Hex(kSamples) + "]",
       kIndexes},
      {"indexed-calrgb", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", {}, "[/Indexed /CS0 7 (" + kSamples + ")]",
       kIndexes},
      {"indexed-separation",
       "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >>]",
       {},
       "[/I /CS0 7 <00204060a0c0e0ff>]",
       kIndexes},
      {"indexed-rgb-alias", "/DeviceRGB", {}, "[/I /CS0 7 " + Hex(kSamples) + "]", kIndexes},
      {"control-indexed-rgb", "/DeviceRGB", {}, "[/I /RGB 7 " + Hex(kSamples) + "]", kIndexes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("inline-space-") + c.name;
    const std::filesystem::path source =
        WriteScratchFile(name + "-source.pdf", SpacePage(c.space, c.objects, c.inlineSpace, c.data));
    const auto HoldsSamples = [&](PPDF pdf) { return OpenPageContent(pdf).find(c.data) != std::string::npos; };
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
    EXPECT_EQ(images[0].data.size(), c.data.size());
    if (c.space.find("/Lab") == std::string::npos) {
      EXPECT_EQ(images[0].data, c.data);
    }
    EXPECT_TRUE(HoldsSamples(out.pdf));
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // Imported whole, the page is written too.
    ImportOutput whole(name + "-whole.pdf");
    ASSERT_EQ(pdfOpenImportFileA(whole.pdf, source.c_str(), 0, nullptr), 0) << whole.Last();
    ASSERT_GT(pdfImportPDFFile(whole.pdf, 1, 1.0, 1.0), 0) << whole.Last();
    ASSERT_EQ(pdfCloseFile(whole.pdf), 1) << whole.Last();
    const ToolResult wholeCheck = QpdfCheck(whole.path);
    EXPECT_EQ(wholeCheck.status, 0) << wholeCheck.output;
    // Each of the eight cells draws as in the source.
    const Pixels a = RenderPage(source, 1, 72, false);
    ASSERT_EQ(a.width, 400);
    for (const std::filesystem::path& written : {out.path, whole.path}) {
      SCOPED_TRACE(written.filename().string());
      const Pixels b = RenderPage(written, 1, 72, false);
      ASSERT_EQ(b.width, 400);
      for (int cell = 0; cell < 8; ++cell) {
        const int x = 20 + 40 * (cell % 4) + 20, y = 500 - (380 - 40 * (cell / 4) - 20);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(a.At(x, y)[ch], b.At(x, y)[ch], 10) << "cell " << cell;
      }
    }
  }
}

// An Indexed inline image over a named base, drawn first, is read on every
// road, which goes on with the rest of the page.
TEST(InlineImageSpaces, IndexedOverANamedBaseOnEveryRoad) {
  const struct {
    const char* name;
    std::string space, inlineSpace;
    std::vector<std::string> objects;
  } cases[] = {
      {"calrgb", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", "[/I /CS0 7 " + Hex(kSamples) + "]", {}},
      {"separation-full",
       "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >>]",
       "[/Indexed /CS0 7 (\x10 0@P`p\x7f)]",
       {}},
      {"control-device", "/DeviceRGB", "[/I /RGB 7 " + Hex(kSamples) + "]", {}},
  };
  for (const auto& c : cases) {
    const std::string first =
        "q 30 0 0 30 20 60 cm BI /W 4 /H 2 /BPC 8 /CS " + c.inlineSpace + " ID " + kIndexes + "\nEI Q";
    RoadCase road;
    road.refusalReported = false;
    road.firstImages = 1;
    ExpectEveryRoadGoesOn(std::string("indexed-named-road-") + c.name,
                          RefusalPageFile(first, "", true, "/ColorSpace << /CS0 " + c.space + " >>", c.objects), road);
  }
}

}  // namespace
}  // namespace zizi_test
