// The page operations: opening and closing, sizes and formats, boxes,
// orientation, page coordinates, and deleting, moving and exchanging pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "document/pdf.h"
#include "output/content_writer.h"
#include "output/page.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// Drives the page operations through the exported functions and then looks into the document
// object behind the handle to see what they changed. The fixture's document has no file name, so
// its tests stay in memory; tests that need output make their own ExportDocument, call Create,
// draw, call Close and read the file back with outside tools. The exported functions count pages
// from 1, while Doc().pages is indexed from 0. A refused call leaves its message at the end of
// doc.reports, where Last() finds it, so each check of a message must follow its call directly.
class Pages : public ::testing::Test {
 protected:
  // With no name given, doc.path stays empty; Close is not for these tests, as it would hand that
  // empty path to qpdf.
  void SetUp() override { ASSERT_EQ(pdfCreateNewPDFA(*doc, nullptr), 1); }
  CPDF& Doc() { return *DocumentOf(*doc); }
  // The media-box width of each page, in page order.
  std::vector<double> Widths() {
    std::vector<double> widths;
    // Element 2 is the right edge, which equals the width only while the left edge is 0, as it is
    // for the pages made here.
    for (CPage* page : Doc().pages) widths.push_back(page->mediaBox[2]);
    return widths;
  }
  // Pages 1..n told apart by their widths 101, 102, ...
  void AppendNumbered(int n) {
    for (int i = 1; i <= n; ++i) {
      // Set while no page is open, the width becomes the default that the next append takes. The
      // last one stays behind: after AppendNumbered(3), further new pages are 103 wide until the
      // width is set again.
      ASSERT_EQ(pdfSetPageWidth(*doc, 100 + i), 1);
      ASSERT_EQ(pdfAppend(*doc), 1);
      ASSERT_EQ(pdfEndPage(*doc), 1);
    }
  }
  // Calling back() on an empty vector is undefined, so use this only after a call that must have
  // reported something.
  const Report& Last() { return doc.reports.back(); }

  ExportDocument doc;
};

TEST_F(Pages, AppendTwiceKeepsTheFirstPageOpen) {
  ASSERT_EQ(pdfAppend(*doc), 1);
  EXPECT_EQ(pdfAppend(*doc), 0);
  EXPECT_EQ(Last().message, "Append: Open page detected!\nCall EndPage before this method!");
  EXPECT_EQ(Last().category, PDF_ERR_STATE);
  EXPECT_EQ(pdfGetPageCount(*doc), 1);
  EXPECT_EQ(pdfGetPageNum(*doc), 1);
  EXPECT_EQ(pdfEndPage(*doc), 1);
  EXPECT_EQ(pdfEndPage(*doc), 0);
  EXPECT_EQ(Last().message, "EndPage: No open page!");
  // Without an open page the result is the negated error category combined with a number, so it
  // can't be taken for a page number, which starts at 1.
  EXPECT_EQ(pdfGetPageNum(*doc), -(PDF_ERR_STATE | 100));
}

TEST(PagesWithoutDocument, AppendIsFatal) {
  // Only the handle exists here, since pdfCreateNewPDFA is not called. That makes the append fatal
  // rather than a state error, yet the default page size can already be read.
  ExportDocument doc;
  EXPECT_EQ(pdfAppend(*doc), 0);
  EXPECT_EQ(doc.reports.back().category, PDF_ERR_FATAL);
  EXPECT_EQ(pdfGetPageWidth(*doc), 595.0);
  EXPECT_EQ(pdfGetPageHeight(*doc), 842.0);
}

TEST_F(Pages, NewPagesTakeTheDefaults) {
  // Format and orientation are set before any page exists, so they can reach the page only as
  // document defaults.
  ASSERT_EQ(pdfSetPageFormat(*doc, 0), 1);
  ASSERT_EQ(pdfSetOrientation(*doc, -90), 1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  CPage* page = Doc().pages[0];
  EXPECT_EQ(page->mediaBox[2], 842);
  EXPECT_EQ(page->mediaBox[3], 1191);
  EXPECT_EQ(page->rotate, -90);
  EXPECT_EQ(page->content.GetBlockSize(), Doc().allocBy);
  // A crop box set on an open page goes to later pages too.
  ASSERT_EQ(pdfSetBBox(*doc, 2, 10, 20, 300, 400), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  TPDFRect crop{};
  EXPECT_EQ(pdfGetBBox(*doc, 2, &crop), 1);
  EXPECT_EQ(crop.Left, 10);
  EXPECT_EQ(crop.Top, 400);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  // One no wider than 10 units is not handed on.
  ASSERT_EQ(pdfSetBBox(*doc, 2, 0, 0, 10, 400), 1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  // The rectangle still holds 10, 20, 300, 400 from the earlier call, so a Right of 0 shows that
  // asking for an absent box clears it.
  EXPECT_EQ(pdfGetBBox(*doc, 2, &crop), 0);
  EXPECT_EQ(crop.Right, 0);
}

TEST_F(Pages, SizesAndFormats) {
  struct Case {
    int32_t format;
    double width, height;
  } cases[] = {{0, 842, 1191}, {1, 595, 842}, {5, 354, 499}, {18, 612, 1008}, {19, 612, 792}};
  // No page is open in this loop, so the getters answer from the default size that the format has
  // just set.
  for (const Case& c : cases) {
    EXPECT_EQ(pdfSetPageFormat(*doc, c.format), 1);
    EXPECT_EQ(pdfGetPageWidth(*doc), c.width) << c.format;
    EXPECT_EQ(pdfGetPageHeight(*doc), c.height) << c.format;
  }
  // These lie just outside 0 and 19, the lowest and highest formats accepted above.
  for (int32_t bad : {-1, 20}) {
    EXPECT_EQ(pdfSetPageFormat(*doc, bad), 0);
    EXPECT_EQ(Last().message, "SetPageFormat: Enum constant is not defined!");
  }
  for (double bad : {0.0, -5.0}) {
    EXPECT_EQ(pdfSetPageWidth(*doc, bad), 0);
    EXPECT_EQ(Last().message, "SetPageWidth: Invalid value!");
    EXPECT_EQ(pdfSetPageHeight(*doc, bad), 0);
  }
  ASSERT_EQ(pdfAppend(*doc), 1);
  // With a page open the setter changes two places, the page's own media box and the default for
  // later pages; both are checked.
  ASSERT_EQ(pdfSetPageHeight(*doc, 300), 1);
  EXPECT_EQ(Doc().pages[0]->mediaBox[3], 300);
  EXPECT_EQ(Doc().defaultPageBox[3], 300);
}

TEST_F(Pages, Boxes) {
  // The ones are there to be overwritten, so that a cleared or filled rectangle can be told from
  // an untouched one.
  TPDFRect rect{1, 1, 1, 1};
  EXPECT_EQ(pdfGetBBox(*doc, 4, &rect), 0);
  EXPECT_EQ(Last().message, "GetBBox: No open page!");
  // Without a page only the crop and media box are taken.
  EXPECT_EQ(pdfSetBBox(*doc, 0, 0, 0, 100, 100), 0);
  EXPECT_EQ(Last().message, "SetBBox: No open page!");
  // The media box given before the page exists is kept as a default; the page appended next must
  // come out 300 by 200.
  EXPECT_EQ(pdfSetBBox(*doc, 4, 0, 0, 300, 200), 1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  EXPECT_EQ(pdfGetBBox(*doc, 4, nullptr), 0);
  EXPECT_EQ(Last().message, "GetBBox: Pointer cannot be NULL!");
  EXPECT_EQ(pdfGetBBox(*doc, 4, &rect), 1);
  EXPECT_EQ(rect.Right, 300);
  EXPECT_EQ(rect.Top, 200);
  EXPECT_EQ(pdfGetBBox(*doc, 1, &rect), 0);  // no bleed box
  EXPECT_EQ(rect.Right, 0);
  EXPECT_EQ(pdfSetBBox(*doc, 3, 5, 5, 50, 60), 1);
  EXPECT_EQ(pdfGetBBox(*doc, 3, &rect), 1);
  EXPECT_EQ(rect.Top, 60);
  EXPECT_EQ(pdfSetBBox(*doc, 3, 5, 5, 5.5, 60), 1);  // narrower than 1 unit: removed
  EXPECT_EQ(pdfGetBBox(*doc, 3, &rect), 0);
  EXPECT_EQ(pdfSetBBox(*doc, 7, 0, 0, 9, 9), 0);
  EXPECT_EQ(pdfGetBBox(*doc, 7, &rect), 0);
}

TEST_F(Pages, OrientationExTurnsTheOpenPage) {
  ASSERT_EQ(pdfSetPageCoords(*doc, 1), 1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  // A refused angle must leave the page as it was: still top-down and still 595 wide.
  EXPECT_EQ(pdfSetOrientationEx(*doc, 45), 0);
  EXPECT_EQ(Last().message, "SetOrientationEx: Orientation must be a multiple of 90!");
  EXPECT_EQ(Last().category, PDF_ERR_ARGUMENT);
  EXPECT_EQ(pdfGetPageCoords(*doc), 1);
  EXPECT_EQ(pdfGetPageWidth(*doc), 595);

  ASSERT_EQ(pdfSetOrientationEx(*doc, 90), 1);
  // While the page is open the getters give the turned size, so 595 by 842 reads as 842 by 595.
  EXPECT_EQ(pdfGetPageWidth(*doc), 842);
  EXPECT_EQ(pdfGetPageHeight(*doc), 595);
  EXPECT_EQ(pdfGetOrientation(*doc), 90);
  EXPECT_EQ(pdfGetPageCoords(*doc), 1);
  // A top-down point of the landscape page lands on (y, x) in page space.
  double x = 100, y = 30;
  DocumentOf(*doc)->contentWriter->ctm.TransformPoint(x, y);
  EXPECT_NEAR(x, 30, 1e-9);
  EXPECT_NEAR(y, 100, 1e-9);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  CPage* page = Doc().pages[0];
  // Once ended, the page is stored upright with its turn in rotate alone. Swapping the media box
  // as well would turn it twice for a viewer.
  EXPECT_EQ(page->mediaBox[2], 595);
  EXPECT_EQ(page->mediaBox[3], 842);
  EXPECT_EQ(page->rotate, 90);
  EXPECT_FALSE(page->GetOrientationFlag());

  // The next page starts upright again.
  ASSERT_EQ(pdfAppend(*doc), 1);
  EXPECT_EQ(pdfGetPageWidth(*doc), 595);
  // Unlike SetOrientation, the Ex form acts on the open page only and leaves no default behind.
  EXPECT_EQ(pdfGetOrientation(*doc), 0);
  EXPECT_EQ(pdfEndPage(*doc), 1);
  EXPECT_EQ(pdfSetOrientationEx(*doc, 90), 0);
  EXPECT_EQ(Last().message, "SetOrientationEx: No open page!");
}

TEST_F(Pages, SetOrientationAcceptsMultiplesOf90) {
  for (int32_t ok : {0, 90, -180, 270}) EXPECT_EQ(pdfSetOrientation(*doc, ok), 1) << ok;
  // 360 is a multiple of 90 but is refused all the same, and refused values change nothing: the
  // 270 accepted last is still there afterwards.
  for (int32_t bad : {45, 360, -91}) EXPECT_EQ(pdfSetOrientation(*doc, bad), 0) << bad;
  EXPECT_EQ(pdfGetOrientation(*doc), 270);
}

TEST_F(Pages, PageCoordinates) {
  EXPECT_EQ(pdfSetPageCoords(*doc, 2), 0);
  ASSERT_EQ(pdfSetPageCoords(*doc, 1), 1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  // Top-down coordinates put the origin at the upper edge, here the page height of 842.
  EXPECT_EQ(Doc().originY, 842);
  EXPECT_EQ(Doc().gstate.fontOrigin, 1);
  // The box is left 50, bottom 60, right 500, top 700. Visible coordinates are still off, so it
  // does not count for the origin until the switch below.
  ASSERT_EQ(pdfSetBBox(*doc, 2, 50, 60, 500, 700), 1);
  // The switch moves the origin to the crop box at once, and back.
  ASSERT_EQ(pdfSetUseVisibleCoords(*doc, 1), 1);
  EXPECT_EQ(Doc().originX, 50);
  EXPECT_EQ(Doc().originY, 700);
  double x = 0, y = 0;
  Doc().contentWriter->ctm.TransformPoint(x, y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 700);
  // The visible size is that of the crop box: 500 - 50 = 450 and 700 - 60 = 640.
  EXPECT_EQ(pdfGetPageWidth(*doc), 450);
  EXPECT_EQ(pdfGetPageHeight(*doc), 640);
  ASSERT_EQ(pdfSetPageCoords(*doc, 0), 1);
  // Bottom-up, the origin drops from the crop box's top, 700, to its bottom, 60, while its left
  // edge stays at 50.
  EXPECT_EQ(Doc().originY, 60);
  // TransformPoint writes its result over both arguments, so they must be zeroed before the origin
  // is mapped again.
  x = y = 0;
  Doc().contentWriter->ctm.TransformPoint(x, y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
  ASSERT_EQ(pdfSetUseVisibleCoords(*doc, 0), 1);
  EXPECT_EQ(Doc().originX, 0);
  EXPECT_EQ(Doc().originY, 0);
}

TEST_F(Pages, EditPageAppendsMissingPages) {
  AppendNumbered(1);
  // One page exists, so pages 2 and 3 are appended and page 3 is left open.
  ASSERT_EQ(pdfEditPage(*doc, 3), 1);
  EXPECT_EQ(pdfGetPageCount(*doc), 3);
  EXPECT_EQ(pdfGetPageNum(*doc), 3);
  EXPECT_NE(Doc().contentWriter, nullptr);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  ASSERT_EQ(pdfEditPage(*doc, 1), 1);
  EXPECT_EQ(pdfGetPageNum(*doc), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  EXPECT_EQ(pdfEditPage(*doc, 0), 0);
  EXPECT_EQ(Last().message, "EditPage: Invalid page number!");
}

TEST_F(Pages, DeletePage) {
  AppendNumbered(3);
  // Success returns the number of pages left, so a failure has to be negative to be told apart.
  EXPECT_EQ(pdfDeletePage(*doc, 0), -(PDF_ERR_FILE | 188));
  EXPECT_EQ(Last().message, "DeletePage: Page does not exist!");
  EXPECT_EQ(pdfDeletePage(*doc, 4), -(PDF_ERR_FILE | 188));
  EXPECT_EQ(pdfDeletePage(*doc, 3), 2);
  EXPECT_EQ(pdfDeletePage(*doc, 1), 1);
  EXPECT_EQ(Widths(), std::vector<double>{102});
  // The remaining page was the second; its stored number must follow its new place.
  EXPECT_EQ(Doc().pages[0]->listIndex, 1);
}

// Labels "i ii A-1 A-2": deleting a page leaves the others their labels.
TEST(DeletedPages, RemainingPagesKeepTheirLabels) {
  struct Case {
    int32_t deleted;
    const char* labels;
  } cases[] = {
      {1, "ii A-1 A-2"},
      {2, "i A-1 A-2"},
      {3, "i ii A-2"},
      {4, "i ii A-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    ExportDocument doc;
    doc.Create("labels-after-delete.pdf");
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(pdfAppend(*doc), 1);
      ASSERT_EQ(pdfEndPage(*doc), 1);
    }
    // The first range starts at page 1 in format 2, the second at page 3 with the prefix "A-".
    // Deleting page 1 must make the first range begin with number 2, giving "ii"; deleting page 2
    // must move the start of the second range to page 2.
    ASSERT_GE(pdfAddPageLabelA(*doc, 1, 2, nullptr, 1), 0);
    ASSERT_GE(pdfAddPageLabelA(*doc, 3, 0, "A-", 1), 0);
    ASSERT_EQ(pdfDeletePage(*doc, c.deleted), 3);
    doc.Close();
    // The labels are read back from the written file by pikepdf, so this covers what a reader sees
    // and not just the list in memory.
    const ToolResult r = RunTool({"/usr/bin/python3", "-c",
                                  "import sys, pikepdf\n"
                                  "pdf = pikepdf.open(sys.argv[1])\n"
                                  "print(' '.join(p.label for p in pdf.pages))",
                                  doc.path.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, std::string(c.labels) + "\n");
  }
}

// A range whose only page goes leaves the next range its place.
TEST_F(Pages, DeletingARangesOnlyPageRemovesTheRange) {
  AppendNumbered(3);
  ASSERT_GE(pdfAddPageLabelA(*doc, 1, 1, nullptr, 1), 0);
  ASSERT_GE(pdfAddPageLabelA(*doc, 2, 3, nullptr, 1), 0);
  ASSERT_EQ(pdfDeletePage(*doc, 1), 2);
  ASSERT_EQ(pdfGetPageLabelCount(*doc), 1);
  PageLabelInfo info;
  ASSERT_EQ(pdfGetPageLabel(*doc, 0, &info), 1);
  // Format 3 shows that the second range survived; its start has moved from page 2 to page 1 along
  // with its page.
  EXPECT_EQ(info.StartRange, 1);
  EXPECT_EQ(info.Format, 3);
  EXPECT_EQ(info.FirstPageNum, 1);
}

TEST_F(Pages, DeletingTheOpenPageClosesIt) {
  AppendNumbered(1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  ASSERT_EQ(pdfRectangle(*doc, 0, 0, 10, 10, 0), 1);
  EXPECT_EQ(pdfDeletePage(*doc, 2), 1);
  // Both pointers must be cleared with the page, or later calls would draw into a page that is
  // gone.
  EXPECT_EQ(Doc().openPage, nullptr);
  EXPECT_EQ(Doc().contentWriter, nullptr);
  EXPECT_EQ(pdfAppend(*doc), 1);  // no page open any more
  EXPECT_EQ(pdfEndPage(*doc), 1);
}

TEST_F(Pages, MoveAndExchange) {
  struct Case {
    int32_t source, target;
    std::vector<double> order;
  } cases[] = {
      {1, 3, {102, 103, 101}},
      {3, 1, {103, 101, 102}},
      {2, 2, {101, 102, 103}},
      {1, 5, {102, 103, 595, 595, 101}},  // empty pages fill the gap
  };
  for (const Case& c : cases) {
    // All cases share one document, so the pages of the previous case are removed directly from
    // the list.
    Doc().pages.DeleteAll(true);
    AppendNumbered(3);
    // AppendNumbered leaves a default width of 103. Resetting it gives the pages that fill a gap a
    // width no numbered page has.
    ASSERT_EQ(pdfSetPageWidth(*doc, 595), 1);
    EXPECT_EQ(pdfMovePage(*doc, c.source, c.target), 1) << doc.LastMessage();
    EXPECT_EQ(Widths(), c.order) << c.source << " to " << c.target;
    // A move shifts the pages between source and target too, so every stored number is checked
    // against its place.
    for (int32_t i = 0; i < Doc().pages.GetCount(); ++i) EXPECT_EQ(Doc().pages[i]->listIndex, i + 1);
  }
  EXPECT_EQ(pdfMovePage(*doc, 0, 1), 0);
  EXPECT_EQ(pdfMovePage(*doc, 9, 1), 0);
  EXPECT_EQ(Last().message, "MovePage: Page does not exist!");

  Doc().pages.DeleteAll(true);
  AppendNumbered(3);
  EXPECT_EQ(pdfExchangePages(*doc, 1, 3), 1);
  EXPECT_EQ(Widths(), (std::vector<double>{103, 102, 101}));
  // Both pages must exist for an exchange, whereas a move accepts a target past the end and fills
  // up to it.
  EXPECT_EQ(pdfExchangePages(*doc, 1, 4), 0);
  ASSERT_EQ(pdfAppend(*doc), 1);
  // Pages 1 and 2 both exist, so the open page is the only reason for the refusal.
  EXPECT_EQ(pdfExchangePages(*doc, 1, 2), 0);
  EXPECT_EQ(Last().message, "ExchangePages: Open page detected!\nCall EndPage before this method!");
  EXPECT_EQ(pdfMovePage(*doc, 1, 2), 0);
}

TEST(CalcWidthHeight, ScalesTheMissingSide) {
  ExportDocument doc;
  // The missing side keeps the proportions: for 200 by 100 and a height of 50, 200 * 50 / 100 =
  // 100. Exactly one wanted side must be 0 and both source sides positive, otherwise the result is
  // -1.
  struct Case {
    double w0, h0, w, h, expected;
  } cases[] = {
      {200, 100, 0, 50, 100}, {200, 100, 100, 0, 50}, {200, 100, 0, 0, -1},
      {200, 100, 10, 10, -1}, {0, 100, 0, 50, -1},    {200, -1, 100, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdfCalcWidthHeight(*doc, c.w0, c.h0, c.w, c.h), c.expected) << c.w0 << " " << c.h0 << " " << c.w
                                                                          << " " << c.h;
  EXPECT_EQ(pdfCalcWidthHeight(nullptr, 200, 100, 0, 50), 0.0);
}

TEST(PagesFile, RotationAndBoxesReachTheFile) {
  ExportDocument doc;
  doc.Create("pages_boxes.pdf");
  ASSERT_EQ(pdfAppend(*doc), 1);
  ASSERT_EQ(pdfSetOrientationEx(*doc, 270), 1);
  // The art box is given in the turned page but must reach the file with these same numbers, next
  // to an upright media box.
  ASSERT_EQ(pdfSetBBox(*doc, 0, 10, 10, 200, 300), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();
  const PageInfo info = ReadPageInfo(doc.path);
  EXPECT_EQ(info.rotation, 270) << info.text;
  EXPECT_EQ(info.boxes.at("ArtBox"), (std::vector<double>{10, 10, 200, 300})) << info.text;
  EXPECT_EQ(info.boxes.at("MediaBox"), (std::vector<double>{0, 0, 595, 842})) << info.text;
  // The run of spaces is pdfinfo's own column layout and is part of the match.
  EXPECT_NE(RunTool({"pdfinfo", doc.path.string()}).output.find("Pages:           2"), std::string::npos);
}

TEST(PagesFile, SwappedPagesComeBackForEditingAndWriting) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
  ExportDocument doc;
  ASSERT_EQ(pdfSetUseSwapFile(*doc, 1, 1), 1);  // 1 KB of content in memory
  doc.Create("pages_swapped.pdf");
  // The lowest byte is red, as the pixel checks below read it: 0x0000FF is red and 0xFF0000 is
  // blue.
  const uint32_t colors[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  for (uint32_t color : colors) {
    ASSERT_EQ(pdfAppend(*doc), 1);
    ASSERT_EQ(pdfSetFillColor(*doc, color), 1);
    // Enough small squares to pass the limit with every page.
    for (int i = 0; i < 80; ++i) ASSERT_EQ(pdfRectangle(*doc, 10 + i % 10 * 20, 10 + i / 10 * 20, 10, 10, 0), 1);
    ASSERT_EQ(pdfEndPage(*doc), 1);
  }
  EXPECT_TRUE(DocumentOf(*doc)->pages[0]->swapped.out);
  // Opening a page for editing has to bring its content back into memory first, or the new drawing
  // would replace the old instead of following it.
  ASSERT_EQ(pdfEditPage(*doc, 2), 1);
  EXPECT_FALSE(DocumentOf(*doc)->pages[1]->swapped.out);
  ASSERT_EQ(pdfSetFillColor(*doc, 0), 1);
  ASSERT_EQ(pdfRectangle(*doc, 300, 300, 50, 50, 0), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();
  EXPECT_TRUE(doc.reports.empty()) << doc.LastMessage();
  for (int page = 1; page <= 3; ++page) {
    const Pixels pixels = RenderPage(doc.path, page, 72);
    ASSERT_EQ(pixels.height, 842) << page;
    // At 72 dpi a pixel is a point, but rows count from the top. The first square covers 10 to 20,
    // so its middle, 15, is in row 842 - 15 = 827.
    const uint8_t* square = pixels.At(15, 842 - 15);
    const uint32_t color = colors[page - 1];
    EXPECT_EQ(square[0], color & 0xFF) << page;
    EXPECT_EQ(square[1], (color >> 8) & 0xFF) << page;
    EXPECT_EQ(square[2], (color >> 16) & 0xFF) << page;
    // The middle of the square added at 300 to 350, well clear of the small ones, which end at
    // 160. It must be black on page 2 and paper white elsewhere.
    const uint8_t* added = pixels.At(325, 842 - 325);
    EXPECT_EQ(added[0], page == 2 ? 0 : 255) << "drawn after editing, page " << page;
  }
}

// Finished pages wait compressed at the document's level; editing brings
// the content back as drawn, and a level changed before the file is
// written is the one the file gets.
TEST(PagesFile, FinishedPagesWaitCompressed) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
  struct Case {
    const char* name;
    int32_t levelAtClose;
  };
  // The level is not set before the pages end, so they are packed at the default, 1. Closing at 1
  // keeps that level, while 3 and 0 change it after packing.
  for (const Case& c : {Case{"same", 1}, Case{"best", 3}, Case{"none", 0}}) {
    SCOPED_TRACE(c.name);
    ExportDocument doc;
    doc.Create(std::string("pages_packed_") + c.name + ".pdf");
    const uint32_t colors[2] = {0x0000FF, 0x00FF00};
    for (uint32_t color : colors) {
      ASSERT_EQ(pdfAppend(*doc), 1);
      ASSERT_EQ(pdfSetFillColor(*doc, color), 1);
      // Ten columns and eight rows, 20 units apart. The first square, at 10, 10 and 10 by 10, is
      // the one looked for in the content below.
      for (int i = 0; i < 80; ++i) ASSERT_EQ(pdfRectangle(*doc, 10 + i % 10 * 20, 10 + i / 10 * 20, 10, 10, 0), 1);
      ASSERT_EQ(pdfEndPage(*doc), 1);
    }
    EXPECT_EQ(DocumentOf(*doc)->pages[0]->packedMode, 1);
    ASSERT_EQ(pdfEditPage(*doc, 1), 1);
    char* content = nullptr;
    const int32_t size = pdfGetContent(*doc, &content);
    ASSERT_GT(size, 0);
    // Finding the operator as plain text proves that the content was unpacked for editing. The
    // string is built from the returned size and needs no closing zero.
    EXPECT_NE(std::string(content, static_cast<size_t>(size)).find("10 10 10 10 re"), std::string::npos)
        << std::string(content, static_cast<size_t>(std::min(size, 40)));
    ASSERT_EQ(pdfSetFillColor(*doc, 0), 1);
    ASSERT_EQ(pdfRectangle(*doc, 300, 300, 50, 50, 0), 1);
    ASSERT_EQ(pdfEndPage(*doc), 1);
    // Both pages are already packed by now, so the new level can take effect only when the file is
    // written.
    ASSERT_EQ(pdfSetCompressionLevel(*doc, c.levelAtClose), 1);
    doc.Close();
    EXPECT_TRUE(doc.reports.empty()) << doc.LastMessage();
    const std::string bytes = ReadWholeFile(doc.path);
    // At level 0 the filter name must not occur anywhere in the file, so even the pages packed
    // earlier have to be written unpacked.
    EXPECT_EQ(bytes.find("FlateDecode") != std::string::npos, c.levelAtClose != 0);
    for (int page = 1; page <= 2; ++page) {
      const Pixels pixels = RenderPage(doc.path, page, 72);
      ASSERT_EQ(pixels.height, 842) << page;
      const uint8_t* square = pixels.At(15, 842 - 15);
      // Red and green are enough here, as neither of the two colours has any blue.
      EXPECT_EQ(square[0], colors[page - 1] & 0xFF) << page;
      EXPECT_EQ(square[1], (colors[page - 1] >> 8) & 0xFF) << page;
      const uint8_t* added = pixels.At(325, 842 - 325);
      EXPECT_EQ(added[0], page == 1 ? 0 : 255) << "drawn after editing, page " << page;
    }
  }
}

}  // namespace
