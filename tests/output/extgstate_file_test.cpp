// An ExtGState with a soft mask, a halftone and a transfer function in a
// whole file: every object it refers to is numbered and written once,
// qpdf accepts the file, and the mask shows when it is rendered.
#include <gtest/gtest.h>

#include <memory>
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
  ASSERT_EQ(state.MakeName("GS"), 0);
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

  const std::string content = std::string(state.GetResourceName()) + " gs 0 0 1 rg 0 0 595 842 re f\n";
  CPage* page = AddPage(pdf, content.c_str());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->AddResource(&state), 0);
  // The page is written before the state is destroyed.
  ASSERT_EQ(pdf.CloseFile(), 0) << pdf.lastError;

  const zizi_test::ToolResult check = zizi_test::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string objects = zizi_test::QpdfObjects(path);
  for (const char* entry : {"/S /Luminosity", "/Type /Halftone", "/SpotFunction /Round", "/S /Transparency",
                            "/CS /DeviceGray", "/I true", "/FunctionType 2"})
    EXPECT_EQ(zizi_test::CountOf(objects, entry), 1u) << entry;

  const zizi_test::Pixels pixels = zizi_test::RenderPage(path, 1, 72);
  EXPECT_TRUE(zizi_test::Near(zizi_test::ColorAt(pixels, 100, 400), 0x0000FF)) << std::hex
                                                                                << zizi_test::ColorAt(pixels, 100, 400);
  EXPECT_TRUE(zizi_test::Near(zizi_test::ColorAt(pixels, 500, 400), 0xFFFFFF)) << std::hex
                                                                                << zizi_test::ColorAt(pixels, 500, 400);
}
