// The objects the colour-space file test leaves out: exponential and
// stitching functions shared between spaces, DeviceN mixing hints, an
// uncoloured Pattern space and an ICCBased space with a Lab alternate and
// metadata, in one file that qpdf checks and poppler renders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "output/xmp_metadata.h"
#include "support/color_test_file.h"
#include "support/pdf_check.h"

using namespace ZADADU;

namespace {

// A gray ramp v = c0 + x^n (c1 - c0) on [0 1], owned by the document.
CExponentialFunction* GrayRamp(CPDF& pdf, float c0, float c1, float n) {
  auto* f = new CExponentialFunction();
  pdf.colors.functions.Push(f);
  f->domain.Push2Throw(0, 1);
  f->c0.PushThrow(c0);
  f->c1.PushThrow(c1);
  f->n = n;
  return f;
}

// Two functions stitched at 0.5, each taking its half as [0 1].
CStitchingFunction* Stitch(CPDF& pdf, CPDFFunction* lower, CPDFFunction* upper) {
  auto* f = new CStitchingFunction();
  pdf.colors.functions.Push(f);
  f->domain.Push2Throw(0, 1);
  f->bounds.PushThrow(0.5f);
  f->encode.Push2Throw(0, 1);
  f->encode.Push2Throw(0, 1);
  EXPECT_EQ(f->AddFunction(lower), 0);
  EXPECT_EQ(f->AddFunction(upper), 0);
  return f;
}

// A gray separation whose tint transform is replaced by `tint`.
CColorSpace* GraySeparation(CPDF& pdf, const char* name, CPDFFunction* tint) {
  const int handle = pdf.CreateSeparationCS(name, kCsDeviceGray, 0, 0);
  EXPECT_GE(handle, 0) << name;
  auto* space = static_cast<CSeparationColorSpace*>(pdf.colors.spaces[handle]);
  space->tintTransform = tint;
  return space;
}

std::vector<int> EngineRgb(CColorSpace* space, float tint) {
  uint8_t rgb[3] = {};
  EXPECT_EQ(space->PrepareConversion(), 0);
  space->ToRGB(&tint, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(ColorSpaceCheck, SharedFunctionsHintsPatternAndIccObjects) {
  if (!zizi_test::HaveTool("qpdf") || !zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  CPDF pdf;
  pdf.compressionLevel = 1;
  CExponentialFunction* light = GrayRamp(pdf, 1.0f, 0.2f, 1);  // white to light gray
  CExponentialFunction* dark = GrayRamp(pdf, 0.2f, 0.0f, 2);   // light gray to black
  CStitchingFunction* both = Stitch(pdf, light, dark);
  // The ramps are tints of their own spaces first, so they have numbers
  // when the stitching function refers to them.
  CColorSpace* first = GraySeparation(pdf, "Light", light);
  CColorSpace* second = GraySeparation(pdf, "Dark", dark);
  CColorSpace* stitched = GraySeparation(pdf, "Both", both);

  const char* inks[2] = {"Cyan", "Spot"};
  const int deviceN = pdf.CreateDeviceNColorSpace(inks, 2, "{ pop 0 0 0 }", kCsDeviceCMYK, 0);
  ASSERT_GE(deviceN, 0);
  auto* hinted = static_cast<CDeviceNColorSpace*>(pdf.colors.spaces[deviceN]);
  hinted->attributes = std::make_unique<DeviceNAttributes>();
  hinted->attributes->mixingHints = std::make_unique<DeviceNMixingHints>();
  DeviceNMixingHints& hints = *hinted->attributes->mixingHints;
  SolidityEntry* solid = hints.solidities.AddNew();
  ASSERT_EQ(solid->name.Set("Spot", 4, false), 0);
  solid->value = 0.5;
  for (const char* ink : inks) ASSERT_EQ(hints.printingOrder.AddNew()->Set(ink, 4, false), 0);
  DotGainEntry* gain = hints.dotGain.AddNew();
  ASSERT_EQ(gain->name.Set("Spot", 4, false), 0);
  gain->function = light;  // shared with a tint transform: written once

  const float d50[3] = {0.9642f, 1, 0.8249f};
  CPatternColorSpace uncoloured;
  uncoloured.base = pdf.colors.spaces[pdf.CreateCIEColorSpace(kCsCalRGB, d50, nullptr, nullptr, nullptr)];
  uncoloured.base->MarkInUse();
  ASSERT_EQ(uncoloured.MakeName(pdf.names, "PT"), 0);

  CColorSpace* lab = pdf.colors.spaces[pdf.CreateCIEColorSpace(kCsLab, d50, nullptr, nullptr, nullptr)];
  lab->MarkInUse();
  XmpMetadata metadata;
  metadata.data.Write("<x/>", 4);
  CICCBasedColorSpace icc;
  icc.n = 3;
  icc.alternate = lab;
  icc.metadata = &metadata;
  icc.iccFlags = 1;
  icc.profile.Write("not a real profile", 18);
  ASSERT_EQ(icc.MakeName(pdf.names, "CS"), 0);

  const std::vector<CColorSpace*> spaces = {first, second, stitched, hinted, &uncoloured, &icc};
  std::string content;
  const float tints[] = {0.25f, 0.75f, 1.0f};
  std::vector<std::vector<int>> expected;
  int x = 0;
  for (CColorSpace* space : {first, second, stitched})
    for (float t : tints) {
      content += std::string(space->GetResourceName()) + " cs " + std::to_string(t) + " scn " + std::to_string(x) +
                 " 0 20 20 re f\n";
      expected.push_back(EngineRgb(space, t));
      x += 20;
    }
  const std::string file = zizi_test::MakeColorFile(pdf, spaces, content, x, 20);
  const auto path = zizi_test::WriteScratchFile("color_space_check.pdf", file);
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;

  // Every function object once; the stitching function refers to the
  // ramps' own objects.
  EXPECT_EQ(CountOf(file, "/FunctionType 2"), 2u);
  EXPECT_EQ(CountOf(file, "/FunctionType 3"), 1u);
  EXPECT_NE(file.find("/Functions[" + std::to_string(light->id.Number()) + " 0 R " +
                      std::to_string(dark->id.Number()) + " 0 R]"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("/MixingHints<</Solidities<</Spot 0.5>>/PrintingOrder[/Cyan/Spot]/DotGain<</Spot " +
                      std::to_string(light->id.Number()) + " 0 R>>>>"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("[/Pattern " + std::to_string(uncoloured.base->header.number) + " 0 R]"), std::string::npos);
  EXPECT_NE(file.find("/Alternate " + std::to_string(lab->header.number) + " 0 R"), std::string::npos);
  EXPECT_EQ(CountOf(file, "/Lab<<"), 1u);

  const zizi_test::Pixels page = zizi_test::RenderPage(path, 1, 72);
  ASSERT_EQ(page.width, x);
  for (size_t i = 0; i < expected.size(); ++i) {
    const uint8_t* p = page.At(static_cast<int>(i) * 20 + 10, 10);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], expected[i][ch], 2) << "swatch " << i << " channel " << ch;
  }
  // The stitched space takes the light ramp below the bound, the dark one above.
  EXPECT_EQ(expected[6], EngineRgb(first, 0.5f));
  EXPECT_EQ(expected[7], EngineRgb(second, 0.5f));
}

// A process record without a space ends the attributes write with 105.
TEST(ColorSpaceCheck, ProcessWithoutSpaceFailsTheWrite) {
  CPDF pdf;
  pdf.outputStream = std::make_unique<CStream>(1024);
  const char* inks[1] = {"Spot"};
  const int handle = pdf.CreateDeviceNColorSpace(inks, 1, "{ 0 0 0 }", kCsDeviceCMYK, 0);
  ASSERT_GE(handle, 0);
  auto* space = static_cast<CDeviceNColorSpace*>(pdf.colors.spaces[handle]);
  space->attributes = std::make_unique<DeviceNAttributes>();
  space->attributes->process = std::make_unique<DeviceNProcess>();
  space->MarkInUse();
  space->AssignNumbers(pdf, 1, false, true);
  EXPECT_EQ(pdf.WriteColorSpace(space), MakeError(kErrFatal, 105));
}

// Functions that only a stitching tint transform uses are numbered with it,
// so its references point at written objects.
TEST(ColorSpaceCheck, StitchedFunctionsAreNumberedWithTheirTint) {
  if (!zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  CPDF pdf;
  pdf.compressionLevel = 0;
  CStitchingFunction* both = Stitch(pdf, GrayRamp(pdf, 1.0f, 0.5f, 1), GrayRamp(pdf, 0.5f, 0.0f, 1));
  ASSERT_EQ(both->AddFunction(both), 0);  // reaching itself ends the walk
  CColorSpace* solo = GraySeparation(pdf, "Solo", both);
  const std::string file = zizi_test::MakeColorFile(pdf, {solo}, "", 10, 10);
  for (CPDFFunction* f : both->functions) EXPECT_GT(f->id.Number(), 0);
  EXPECT_EQ(CountOf(file, "/FunctionType 2"), 2u);
  EXPECT_EQ(CountOf(file, " 0 0 R"), 0u) << file;
  const zizi_test::ToolResult check = zizi_test::QpdfCheckBytes(file);
  EXPECT_EQ(check.status, 0) << check.output;
}
