// Colour spaces created and used through the exported functions reach the
// written file: qpdf accepts it and the fills render in their colours.
#include <gtest/gtest.h>

#include "document/pages_support.h"

using namespace zizi_test;

namespace {

void ExpectNear(const Pixels& p, int x, int y, int r, int g, int b, const char* what) {
  const uint8_t* px = p.At(x, y);
  EXPECT_NEAR(px[0], r, 12) << what;
  EXPECT_NEAR(px[1], g, 12) << what;
  EXPECT_NEAR(px[2], b, 12) << what;
}

TEST(ColorSpaceRender, CreatedSpacesAreWrittenWithTheirPage) {
  ExportDocument doc;
  doc.Create("color-spaces.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfAppend(pdf), 1);

  // An Indexed space over RGB with a red and a green entry.
  const uint8_t table[] = {255, 0, 0, 0, 160, 0};
  const int32_t indexed = pdfCreateIndexedColorSpace(pdf, 0, -1, table, 2);
  ASSERT_GE(indexed, 0) << doc.LastMessage();
  ASSERT_EQ(pdfSetExtColorSpace(pdf, indexed), 1) << doc.LastMessage();
  const uint8_t second = 1;
  ASSERT_EQ(pdfSetFillColorEx(pdf, &second, 1), 1) << doc.LastMessage();
  ASSERT_EQ(pdfRectangle(pdf, 50, 50, 100, 100, 0), 1);

  // A Separation with a blue alternate, at full tint.
  const int32_t spot = pdfCreateSeparationCS(pdf, "Spot Blue", 0, -1, 0xFF0000);
  ASSERT_GE(spot, 0) << doc.LastMessage();
  ASSERT_EQ(pdfSetExtColorSpace(pdf, spot), 1) << doc.LastMessage();
  const uint8_t full = 255;
  ASSERT_EQ(pdfSetFillColorEx(pdf, &full, 1), 1) << doc.LastMessage();
  ASSERT_EQ(pdfRectangle(pdf, 250, 50, 100, 100, 0), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();

  const std::string objects = QpdfObjects(doc.path);
  EXPECT_NE(objects.find("/Indexed"), std::string::npos);
  EXPECT_NE(objects.find("/Separation"), std::string::npos);
  EXPECT_NE(objects.find("/Spot#20Blue"), std::string::npos);

  const Pixels p = RenderPage(doc.path, 1, 72);
  ASSERT_GT(p.height, 0);
  ExpectNear(p, 100, p.height - 100, 0, 160, 0, "indexed entry 1");
  ExpectNear(p, 300, p.height - 100, 0, 0, 255, "separation at full tint");
  ExpectNear(p, 200, p.height - 100, 255, 255, 255, "between the fills");
}

}  // namespace
