// An ExtGState with a soft mask, a halftone and a transfer function in a
// whole file: every object it refers to is numbered and written once,
// qpdf accepts the file, and the mask shows when it is rendered.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "document/pdf.h"
#include "file_writer_fixture.h"
#include "output/ext_gstate.h"
#include "output/halftone.h"
#include "output/page.h"
#include "output/pdf_function.h"
#include "output/soft_mask.h"
#include "output/transparency_group.h"
#include "support/drawn_document.h"
#include "support/pdf_check.h"

using namespace ZADADU;
using namespace writer_test;

namespace {

// One page that paints after setting state, written and checked by qpdf;
// the file's objects as text (empty when it was not written).
std::string WritePageWithState(CPDF& pdf, const std::filesystem::path& path, CExtGState& state, const char* paint) {
  const std::string content = std::string(state.GetResourceName()) + " gs " + paint;
  CPage* page = AddPage(pdf, content.c_str());
  if (page == nullptr || page->AddResource(&state) != 0) {
    ADD_FAILURE() << "no page with the state";
    return "";
  }
  // The page is written before the state is destroyed.
  if (const EngineResult r = pdf.CloseFile(); r != 0) {
    ADD_FAILURE() << "CloseFile: " << r;
    return "";
  }
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;
  return zizi_test::QpdfObjects(path);
}

}  // namespace

TEST(ExtGStateFile, SoftMaskHalftoneAndTransferAreWrittenWithTheState) {
  if (!zizi_test::HaveTool("qpdf") || !zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
  const std::filesystem::path path = zizi_test::ScratchDir() / "extgstate_softmask.pdf";
  CPDF pdf;
  ASSERT_TRUE(StartInFile(pdf, path));

  // The mask: a form whose left half is white (opaque), right half black.
  const double box[4] = {0, 0, 595, 842};
  CPage* mask = AddTemplate(pdf, box, "1 g 0 0 297 842 re f 0 g 297 0 298 842 re f\n");
  ASSERT_NE(mask, nullptr);
  CTransparencyGroup group;
  group.colorSpace = &pdf.colors.gray;
  group.isolated = 1;
  mask->group = &group.id;

  auto* transfer = static_cast<CExponentialFunction*>(pdf.colors.functions.Push(new CExponentialFunction()));
  ASSERT_EQ(transfer->InitFromColors(1, 0x00, 0xFF, 1), 0);

  CExtGState state;
  ASSERT_EQ(state.MakeName(pdf.names, "GS"), 0);
  state.fillAlpha = 1.0f;
  CSoftMask softMask;
  softMask.groupTemplate = mask;
  state.softMask = std::make_unique<NameHolder>();
  state.softMask->object = &softMask;
  CHalftone halftone;
  halftone.frequency = std::make_unique<float>(60.0f);
  halftone.angle = std::make_unique<float>(45.0f);
  halftone.spotFunction = std::make_unique<NameHolder>();
  ASSERT_EQ(halftone.spotFunction->name.Set("Round", 5, false), 0);
  state.halftone = std::make_unique<NameHolder>();
  state.halftone->object = &halftone;
  NameHolder* tr = state.transfer.AddNew();
  ASSERT_NE(tr, nullptr);
  tr->object = transfer;

  const std::string objects = WritePageWithState(pdf, path, state, "0 0 1 rg 0 0 595 842 re f\n");
  for (const char* entry : {"/S /Luminosity", "/Type /Halftone", "/SpotFunction /Round", "/S /Transparency",
                            "/CS /DeviceGray", "/I true", "/FunctionType 2"})
    EXPECT_EQ(zizi_test::CountOf(objects, entry), 1u) << entry;

  const zizi_test::Pixels pixels = zizi_test::RenderPage(path, 1, 72);
  EXPECT_TRUE(zizi_test::Near(zizi_test::ColorAt(pixels, 100, 400), 0x0000FF)) << std::hex
                                                                                << zizi_test::ColorAt(pixels, 100, 400);
  EXPECT_TRUE(zizi_test::Near(zizi_test::ColorAt(pixels, 500, 400), 0xFFFFFF)) << std::hex
                                                                                << zizi_test::ColorAt(pixels, 500, 400);
}

// A type-5 halftone names its default screen and a screen per colorant,
// each an object of its own; every object ends at "endobj" (the check finds
// any byte between objects).
TEST(ExtGStateFile, HalftonePerColorantWritesEachScreen) {
  if (!zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  const std::filesystem::path path = zizi_test::ScratchDir() / "extgstate_halftone5.pdf";
  CPDF pdf;
  ASSERT_TRUE(StartInFile(pdf, path));
  auto screen = [](float frequency) {
    auto h = std::make_unique<CHalftone>();
    h->frequency = std::make_unique<float>(frequency);
    h->angle = std::make_unique<float>(45.0f);
    h->spotFunction = std::make_unique<NameHolder>();
    EXPECT_EQ(h->spotFunction->name.Set("Round", 5, false), 0);
    return h;
  };
  CHalftone halftone;
  halftone.type = 5;
  halftone.defaultHalftone = screen(60);
  HalftoneComponent* cyan = halftone.components.AddNew();
  ASSERT_NE(cyan, nullptr);
  ASSERT_EQ(cyan->colorant.Set("Cyan", 4, false), 0);
  cyan->halftone = screen(75);
  CExtGState state;
  ASSERT_EQ(state.MakeName(pdf.names, "GS"), 0);
  state.halftone = std::make_unique<NameHolder>();
  state.halftone->object = &halftone;
  const std::string objects = WritePageWithState(pdf, path, state, "0 0 1 rg 0 0 100 100 re f\n");
  EXPECT_EQ(zizi_test::CountOf(objects, "/HalftoneType 5"), 1u) << objects;
  EXPECT_EQ(zizi_test::CountOf(objects, "/HalftoneType 1"), 2u) << objects;
  EXPECT_EQ(zizi_test::CountOf(objects, "/Frequency 75"), 1u) << objects;
  EXPECT_TRUE(std::regex_search(objects, std::regex("/Cyan \\d+ 0 R"))) << objects;
  EXPECT_TRUE(std::regex_search(objects, std::regex("/Default \\d+ 0 R"))) << objects;
}
