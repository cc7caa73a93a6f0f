// Colour-space and function objects in a whole file: the structure passes
// qpdf's check and fills render to the colours the engine converts to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "support/color_test_file.h"
#include "support/pdf_check.h"

using namespace ZADADU;

namespace {

// Taking the component type as a parameter lets one helper reach both the byte and the float
// ToRGB. PrepareConversion has to run before ToRGB, as the spot spaces convert through a tint
// function.
template <class In>
std::vector<int> EngineRgb(CColorSpace* space, const In* in) {
  uint8_t rgb[3];
  space->PrepareConversion();
  space->ToRGB(in, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

std::vector<int> PixelAt(const zizi_test::Pixels& p, int x, int y) {
  const uint8_t* px = p.At(x, y);
  return {px[0], px[1], px[2]};
}

// The ASSERT needs a void function and leaves only this helper, so the caller goes on to its next
// swatch. The tolerance of 2 absorbs rounding differences between the engine and the renderer.
void ExpectNear(const std::vector<int>& got, const std::vector<int>& want, const char* what) {
  ASSERT_EQ(got.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2) << what << " channel " << i;
}

}  // namespace

TEST(ColorSpaceFile, EveryKindPassesTheCheckAndRendersItsColour) {
  if (!zizi_test::HaveTool("qpdf") || !zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  CPDF pdf;
  pdf.compressionLevel = 1;
  const float white[3] = {0.9642f, 1, 0.8249f};
  const float gamma[3] = {2.2f, 2.2f, 2.2f};
  const int cal = pdf.CreateCIEColorSpace(kCsCalRGB, white, nullptr, gamma, nullptr);
  const int lab = pdf.CreateCIEColorSpace(kCsLab, white, nullptr, nullptr, nullptr);
  const int gray = pdf.CreateCIEColorSpace(kCsCalGray, white, nullptr, gamma, nullptr);
  const int red = pdf.CreateSeparationCS("Red Ink", kCsDeviceRGB, 0, 0x0000FF);
  const int black = pdf.CreateSeparationCS("Black", kCsDeviceGray, 0, 0);
  const uint8_t table[9] = {255, 0, 0, 0, 128, 0, 0, 0, 255};
  const int indexed = pdf.CreateIndexedColorSpace(kCsDeviceRGB, 0, table, 3);
  const char* names[2] = {"Orange", "Green"};
  // For inputs a and b the program leaves a, b + a/2 and 0. The mix 1, 0.2 used below therefore
  // becomes RGB 1, 0.7, 0.
  const int deviceN = pdf.CreateDeviceNColorSpace(names, 2, "{ 2 copy pop 0.5 mul add 0 }", kCsDeviceRGB, 0);
  // The colour is packed one component per byte, lowest first: 60, then 0x20, then 0xE0.
  const int overLab = pdf.CreateSeparationCS("Lab Spot", kCsLab, lab, 60 | 0x20 << 8 | 0xE0 << 16);
  const uint8_t labTable[6] = {255, 128, 128, 128, 160, 100};
  const int indexedLab = pdf.CreateIndexedColorSpace(kCsLab, lab, labTable, 2);
  ASSERT_GE(indexedLab, 0);
  // An NChannel space with process colourants and a separation of its own.
  const char* channel[2] = {"Cyan", "Red Ink"};
  const int nChannel = pdf.CreateDeviceNColorSpace(channel, 2, "{ exch 0 0 4 -1 roll }", kCsDeviceCMYK, 0);
  const char* process[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  ASSERT_EQ(pdf.AddDeviceNProcessColorants(nChannel, process, 4, kCsDeviceCMYK, 0), 0);
  const char* separated[1] = {"Red Ink"};
  const int32_t separations[1] = {red};
  ASSERT_EQ(pdf.AddDeviceNSeparations(nChannel, separated, separations, 1), 0);
  // The type is switched by hand once the process colourants and the separation are attached.
  pdf.colors.spaces[nChannel]->type = kCsNChannel;
  std::vector<CColorSpace*> spaces;
  // The order of this list fixes the placeholders in the content: cal is /CS0 and nChannel is
  // /CS9.
  for (int h : {cal, lab, gray, red, black, indexed, deviceN, overLab, indexedLab, nChannel})
    spaces.push_back(pdf.colors.spaces[h]);
  // Swatches are 20 points wide in two rows, the CIE spaces at y 50 to 100 and the others at y 0
  // to 50.
  std::string content =
      "/CS0 cs 1 0.5 0 sc 0 50 20 50 re f\n"
      "/CS1 cs 50 20 -30 sc 20 50 20 50 re f\n"
      "/CS2 cs 0.5 sc 40 50 20 50 re f\n"
      "/CS3 cs 1 scn 0 0 20 50 re f\n"
      "/CS3 cs 0.4 scn 20 0 20 50 re f\n"
      "/CS4 cs 0.75 scn 40 0 20 50 re f\n"
      "/CS5 cs 1 sc 60 0 20 50 re f\n"
      "/CS6 cs 1 0.2 scn 100 0 20 50 re f\n"
      "/CS7 cs 1 scn 120 0 20 50 re f\n"
      "/CS8 cs 1 sc 140 0 20 50 re f\n"
      "/CS9 cs 0.5 1 scn 160 0 20 50 re f\n";
  // Counting down matters when a real name equals a higher placeholder: if space 4 were named
  // /CS5, an upward pass would replace it again as placeholder 5.
  for (size_t i = spaces.size(); i-- > 0;) {  // the spaces by their resource names
    // The trailing space ends the number, so /CS1 cannot match the start of a longer name such as
    // /CS10.
    const std::string key = "/CS" + std::to_string(i) + " ";
    for (size_t at = content.find(key); at != std::string::npos; at = content.find(key))
      content.replace(at, key.size(), std::string(spaces[i]->GetResourceName()) + " ");
  }
  // The expected colours first: writing compresses the tables in place.
  const float one = 1.0f, tint = 0.4f, shade = 0.75f;
  const uint8_t index1 = 1;
  const float mix[2] = {1.0f, 0.2f};
  // Just four spaces with device alternates or bases are compared by colour. The CIE spaces, the
  // two built on Lab and the NChannel space are covered by the structure check alone.
  const std::vector<int> expected[] = {EngineRgb(spaces[3], &one), EngineRgb(spaces[3], &tint),
                                       EngineRgb(spaces[4], &shade), EngineRgb(spaces[5], &index1),
                                       EngineRgb(spaces[6], mix)};
  const std::string file = zizi_test::MakeColorFile(pdf, spaces, content, 200, 100);
  const auto path = zizi_test::WriteScratchFile("color_spaces.pdf", file);
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;

  // Device alternates render exactly as the engine converts.
  const zizi_test::Pixels page = zizi_test::RenderPage(path, 1, 72);
  // At 72 dpi a point is a pixel, so content x positions can be used directly as pixel columns.
  ASSERT_EQ(page.width, 200);
  // Pixel rows count from the top: row 75 of 100 is y = 25 in page space, the middle of the lower
  // row of swatches.
  ExpectNear(PixelAt(page, 10, 75), expected[0], "separation, full tint");
  ExpectNear(PixelAt(page, 30, 75), expected[1], "separation, tint 0.4");
  ExpectNear(PixelAt(page, 50, 75), expected[2], "gray separation");
  ExpectNear(PixelAt(page, 70, 75), expected[3], "indexed 1");
  ExpectNear(PixelAt(page, 110, 75), expected[4], "DeviceN");
}
