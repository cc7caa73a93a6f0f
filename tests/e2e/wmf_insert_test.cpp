// Windows metafiles placed through the exports: the tests' own writer
// (rectangles, a deleted and re-created brush, TEXTOUT), plain and
// placeable, and placeable metafiles made once from corpus pages by another
// program; bytes that are no metafile give error 258.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/wmf_writer.h"

namespace fs = std::filesystem;
using zizi_test::WmfWriter;

namespace {

int32_t KeepMessage(void* data, int32_t, const char* message, int32_t) {
  *static_cast<std::string*>(data) += std::string(message) + "\n";
  return 0;
}

struct Placed {
  int32_t result = 0;
  std::string reports;
};

// One metafile file on an A4 page of its own, at (0, 0) with the page's
// size.
Placed PlaceOnPage(const fs::path& metafile, const fs::path& pdf) {
  Placed placed;
  PPDF doc = pdfNewPDF();
  pdfSetOnErrorProc(doc, &placed.reports, KeepMessage);
  EXPECT_EQ(pdfSetPageCoords(doc, 1), 1);
  EXPECT_EQ(pdfCreateNewPDFA(doc, pdf.c_str()), 1);
  EXPECT_EQ(pdfAppend(doc), 1);
  placed.result = pdfInsertMetafile(doc, metafile.c_str(), 0, 0, pdfGetPageWidth(doc), pdfGetPageHeight(doc));
  EXPECT_EQ(pdfEndPage(doc), 1);
  EXPECT_EQ(pdfCloseFile(doc), 1);
  pdfDeletePDF(doc);
  return placed;
}

// A 1000 x 1000 unit picture: red and blue squares, the blue brush made in
// the slot the red one left, and a line of text.
WmfWriter Picture(bool window) {
  WmfWriter w(3);
  if (window) w.Window(0, 0, 1000, 1000);
  w.Pen(5, 0, 0).Select(0);
  w.Brush(0x0000FF).Select(1).Rectangle(100, 100, 400, 400);
  w.Delete(1).Brush(0xFF0000).Select(1).Rectangle(600, 600, 900, 900);
  w.Font(-60, "Arial").Select(2).TextOut(100, 700, "Metafile words");
  return w;
}

bool Near(const uint8_t* p, int r, int g, int b) {
  return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
}

}  // namespace

TEST(WmfInsert, WrittenMetafilesDrawTheirShapesAndText) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{"plain", Picture(true).Bytes()},
                        {"placeable", Picture(false).Placeable(0, 0, 1000, 1000, 1000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path wmf = zizi_test::ScratchDir() / (std::string("written-") + c.name + ".wmf");
    const fs::path pdf = zizi_test::ScratchDir() / (std::string("written-") + c.name + ".pdf");
    WmfWriter::WriteTo(wmf, c.bytes);
    const Placed placed = PlaceOnPage(wmf, pdf);
    ASSERT_EQ(placed.result, 1) << placed.reports;
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdf);
    ASSERT_EQ(check.status, 0) << check.output;
    const zizi_test::Pixels page = zizi_test::RenderPage(pdf, 1, 36, false);
    ASSERT_GT(page.width, 0);
    // The picture fills the page: its squares at a quarter and three
    // quarters of the page's width and height.
    EXPECT_TRUE(Near(page.At(page.width / 4, page.height / 4), 255, 0, 0));
    EXPECT_TRUE(Near(page.At(page.width * 3 / 4, page.height * 3 / 4), 0, 0, 255));
    EXPECT_TRUE(Near(page.At(page.width * 3 / 4, page.height / 4), 255, 255, 255));
    EXPECT_NE(zizi_test::PdfToText(pdf, 1).find("Metafile words"), std::string::npos);
  }
}

TEST(WmfInsert, MetafilesMadeFromCorpusPagesConvert) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  for (const char* name : {"corpus-023.wmf", "corpus-092.wmf", "corpus-166.wmf"}) {
    SCOPED_TRACE(name);
    const fs::path pdf = zizi_test::ScratchDir() / (std::string(name) + ".pdf");
    const Placed placed = PlaceOnPage(fs::path(ZIZI_FIXTURE_DIR) / "wmf" / name, pdf);
    EXPECT_EQ(placed.result, 1) << placed.reports;
    EXPECT_TRUE(placed.reports.empty()) << placed.reports;
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdf);
    ASSERT_EQ(check.status, 0) << check.output;
    const zizi_test::Pixels page = zizi_test::RenderPage(pdf, 1, 36, false);
    int inked = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (!Near(page.At(x, y), 255, 255, 255)) ++inked;
    EXPECT_GT(inked, 50) << "the page is not blank";
  }
}

TEST(WmfInsert, BytesThatAreNoMetafileGiveError258) {
  std::string junk(200, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 37 + 11);
  const fs::path file = zizi_test::WriteScratchFile("no-metafile.wmf", junk);
  const Placed placed = PlaceOnPage(file, zizi_test::ScratchDir() / "no-metafile.pdf");
  EXPECT_EQ(placed.result, 0);
  EXPECT_NE(placed.reports.find("GDI is unable to convert the WMF file to EMF!"), std::string::npos)
      << placed.reports;
}
