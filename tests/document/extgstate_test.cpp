// Extended graphics states through the exports: a half-transparent fill
// over another, sharing of equal states, and the refused records.
#include <gtest/gtest.h>

#include "support/drawn_document.h"

using namespace zizi_test;

// Draws and saves small documents through the exports, then checks the result from outside, by
// rendering pages to pixels and by counting entries in the object listing from qpdf. A record is
// filled in, turned into a state handle and then set on an open page. Equal records give the same
// handle, and refused calls are recognised by return value and last message. Tests skip themselves
// when a tool they need is missing.
TEST(ExtGState, HalfOpaqueFillOverAnotherIsWrittenOnce) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument doc("extgstate_alpha.pdf");
  PPDF pdf = doc.pdf;
  ExtGStateRecord half;
  ASSERT_EQ(pdfInitExtGState(&half), 1);
  half.FillAlpha = 0.5f;
  ExtGStateRecord multiply;
  pdfInitExtGState(&multiply);
  multiply.FillAlpha = 0.5f;
  multiply.BlendMode = 12;
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    pdfSetFillColor(pdf, kBlue);
    pdfRectangle(pdf, 100, 100, 200, 200, 0);
    // The blue square is painted before the state is set and stays opaque. On the second page the
    // same record must give handle 0 again, not a new one.
    const int32_t gs = pdfCreateExtGState(pdf, &half);
    EXPECT_EQ(gs, 0) << "equal records share one state";
    ASSERT_EQ(pdfSetExtGState(pdf, gs), 1);
    pdfSetFillColor(pdf, kRed);
    pdfRectangle(pdf, 200, 200, 200, 200, 0);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  EXPECT_EQ(pdfCreateExtGState(pdf, &multiply), 1) << "a blend mode makes another state";
  ASSERT_TRUE(doc.Close());

  for (int page = 1; page <= 2; ++page) {
    const Pixels pixels = doc.Render(page);
    EXPECT_TRUE(Near(ColorAt(pixels, 150, 150), 0x0000FF)) << std::hex << ColorAt(pixels, 150, 150);
    // Blue covers 100 to 300 and red 200 to 400, so 250 lies in both: half red over blue gives
    // 0x800080. At 350 red lies over white and gives 0xFF8080, and at 150 there is blue alone.
    EXPECT_TRUE(Near(ColorAt(pixels, 250, 250), 0x800080)) << std::hex << ColorAt(pixels, 250, 250);
    EXPECT_TRUE(Near(ColorAt(pixels, 350, 350), 0xFF8080)) << std::hex << ColorAt(pixels, 350, 350);
  }
  const std::string objects = QpdfObjects(doc.path);
  // Two states were created, but the second was never set on a page, so a single one is written.
  EXPECT_EQ(CountOf(objects, "/Type /ExtGState"), 1u) << objects;
  EXPECT_NE(objects.find("/ca 0.5"), std::string::npos);
}

TEST(ExtGState, RefusedRecordsAndHandles) {
  DrawnDocument doc("extgstate_errors.pdf");
  PPDF pdf = doc.pdf;
  EXPECT_EQ(pdfInitExtGState(nullptr), 0);
  ExtGStateRecord record;
  pdfInitExtGState(&record);
  // Creation returns a negative code on failure because 0 is a valid handle. pdfSetExtGState, in
  // contrast, returns 0 on failure and 1 on success.
  EXPECT_EQ(pdfCreateExtGState(pdf, &record), -(0x04000000 | 300));
  EXPECT_EQ(doc.LastMessage(), "CreateExtGState: No graphics state values are set!");
  EXPECT_EQ(pdfCreateExtGState(pdf, nullptr), -(0x08000000 | 232));
  record.FlatnessTol = 0;  // set, though no /FL is written for it
  // The first handle is still 0, so the refused calls above used none up.
  EXPECT_EQ(pdfCreateExtGState(pdf, &record), 0);
  EXPECT_EQ(pdfSetExtGState(pdf, 0), 0);
  EXPECT_EQ(doc.LastMessage(), "SetExtGState: No open page!");
  ASSERT_EQ(pdfAppend(pdf), 1);
  EXPECT_EQ(pdfSetExtGState(pdf, 1), 0);
  EXPECT_EQ(doc.LastMessage(), "SetExtGState: Invalid handle!");
  EXPECT_EQ(pdfSetExtGState(pdf, 0), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_TRUE(doc.Close());
}

TEST(ExtGState, SeparationInformationListsItsPages) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  DrawnDocument doc("extgstate_separation.pdf");
  PPDF pdf = doc.pdf;
  const int32_t spot = pdfCreateSeparationCS(pdf, "Red (Ink)", 0, 0, kRed);
  ASSERT_GE(spot, 0) << doc.LastMessage();
  for (int page = 0; page < 3; ++page) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    // Leaving out the middle page makes the expected count 2 differ from the page count 3, so an
    // entry written for a page without the setting would show.
    if (page != 1) {
      ASSERT_EQ(pdfSetSeparationInfo(pdf, spot), 1) << doc.LastMessage();
    }
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  ASSERT_TRUE(doc.Close());
  const std::string objects = QpdfObjects(doc.path);
  // Both pages share one colorant entry. In a PDF name the space and the parentheses are written
  // as #20, #28 and #29.
  EXPECT_EQ(CountOf(objects, "/DeviceColorant /Red#20#28Ink#29"), 1u) << objects;
  EXPECT_EQ(CountOf(objects, "/SeparationInfo"), 2u) << objects;
}
