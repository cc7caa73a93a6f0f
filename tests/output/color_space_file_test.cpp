// Colour-space and function objects in a whole file: the structure passes
// qpdf's check and fills render to the colours the engine converts to.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "support/pdf_check.h"

using namespace ZADADU;

namespace {

// A one-page file whose page uses the spaces as /CS0, /CS1, ... and whose
// content is given; objects 1-4 are the catalog, pages, page and content.
std::string MakeFile(CPDF& pdf, const std::vector<CColorSpace*>& spaces, const std::string& content) {
  pdf.outputStream = std::make_unique<CStream>(8192);
  CStream& out = *pdf.outputStream;
  out.Write("%PDF-1.4\r", 9);
  int32_t next = 5;
  for (CColorSpace* space : spaces) {
    space->MarkInUse();
    next = space->AssignNumbers(pdf, next, false, true);
  }
  pdf.BeginObject(1);
  out.Printf("/Type/Catalog/Pages 2 0 R>>\rendobj\r");
  pdf.BeginObject(2);
  out.Printf("/Type/Pages/Kids[3 0 R]/Count 1>>\rendobj\r");
  pdf.BeginObject(3);
  out.Printf("/Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Contents 4 0 R/Resources<</ColorSpace<<");
  for (size_t i = 0; i < spaces.size(); ++i) {
    out.Printf("/CS%d", static_cast<int32_t>(i));
    spaces[i]->WriteReference(out);
  }
  out.Printf(">>>>>>\rendobj\r");
  CStream data(1024);
  data.Write(content.data(), static_cast<uint32_t>(content.size()));
  pdf.BeginObject(4);
  EXPECT_GE(pdf.WriteEncryptedStream(&data, 4), 0);
  for (CColorSpace* space : spaces) EXPECT_EQ(pdf.WriteColorSpace(space), 0);
  std::map<int32_t, int32_t> offsets;
  for (const XrefEntry& e : pdf.writer.xref) offsets[e.number] = e.offset;
  const int64_t xref = out.Tell();
  out.Printf("xref\r0 %d\r0000000000 65535 f\r\n", next);
  for (int32_t n = 1; n < next; ++n) {
    char line[24];
    std::snprintf(line, sizeof line, "%010d 00000 n\r\n", offsets.count(n) ? offsets[n] : 0);
    out.Write(line, 20);
  }
  out.Printf("trailer\r<</Size %d/Root 1 0 R>>\rstartxref\r%d\r%%%%EOF\r", next, static_cast<int32_t>(xref));
  return std::string(reinterpret_cast<const char*>(out.GetPointerAt(0)), out.GetBufferSize());
}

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
  const int deviceN = pdf.CreateDeviceNColorSpace(names, 2, "{ 2 copy pop 0.5 mul add 0 }", kCsDeviceRGB, 0);
  const int overLab = pdf.CreateSeparationCS("Lab Spot", kCsLab, lab, 60 | 0x20 << 8 | 0xE0 << 16);
  const uint8_t labTable[6] = {255, 128, 128, 128, 160, 100};
  const int indexedLab = pdf.CreateIndexedColorSpace(kCsLab, lab, labTable, 2);
  ASSERT_GE(indexedLab, 0);
  std::vector<CColorSpace*> spaces;
  for (int h : {cal, lab, gray, red, black, indexed, deviceN, overLab, indexedLab}) spaces.push_back(pdf.colors.spaces[h]);
  const std::string content =
      "/CS0 cs 1 0.5 0 sc 0 50 20 50 re f\n"
      "/CS1 cs 50 20 -30 sc 20 50 20 50 re f\n"
      "/CS2 cs 0.5 sc 40 50 20 50 re f\n"
      "/CS3 cs 1 scn 0 0 20 50 re f\n"
      "/CS3 cs 0.4 scn 20 0 20 50 re f\n"
      "/CS4 cs 0.75 scn 40 0 20 50 re f\n"
      "/CS5 cs 1 sc 60 0 20 50 re f\n"
      "/CS6 cs 1 0.2 scn 100 0 20 50 re f\n"
      "/CS7 cs 1 scn 120 0 20 50 re f\n"
      "/CS8 cs 1 sc 140 0 20 50 re f\n";
  // The expected colours first: writing compresses the tables in place.
  const float one = 1.0f, tint = 0.4f, shade = 0.75f;
  const uint8_t index1 = 1;
  const float mix[2] = {1.0f, 0.2f};
  const std::vector<int> expected[] = {EngineRgb(spaces[3], &one), EngineRgb(spaces[3], &tint),
                                       EngineRgb(spaces[4], &shade), EngineRgb(spaces[5], &index1),
                                       EngineRgb(spaces[6], mix)};
  const std::string file = MakeFile(pdf, spaces, content);
  const auto path = zizi_test::WriteScratchFile("color_spaces.pdf", file);
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;

  // Device alternates render exactly as the engine converts.
  const zizi_test::Pixels page = zizi_test::RenderPage(path, 1, 72);
  ASSERT_EQ(page.width, 200);
  ExpectNear(PixelAt(page, 10, 75), expected[0], "separation, full tint");
  ExpectNear(PixelAt(page, 30, 75), expected[1], "separation, tint 0.4");
  ExpectNear(PixelAt(page, 50, 75), expected[2], "gray separation");
  ExpectNear(PixelAt(page, 70, 75), expected[3], "indexed 1");
  ExpectNear(PixelAt(page, 110, 75), expected[4], "DeviceN");
}
