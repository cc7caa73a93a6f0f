// The painted box of stroked paths of an imported page, against the ink a
// renderer puts down: the pen's reach at each segment, its caps, and the
// tips of miter joins within the miter limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/content_pdf.h"
#include "support/pdf_check.h"

namespace zizi_test {
namespace {

struct StrokeCase {
  const char* name;
  const char* content;
  double pageSize = 200;  // square
};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }

// The box of the non-white pixels of page 1 at 288 dpi, in points.
TPDFRect InkBox(const std::filesystem::path& pdf) {
  const Pixels p = RenderPage(pdf, 1, 288);
  TPDFRect box{1e9, 1e9, -1e9, -1e9};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.At(x, y);
      if (px[0] > 250 && px[1] > 250 && px[2] > 250) continue;
      box.Left = std::min(box.Left, x / 4.0);
      box.Right = std::max(box.Right, (x + 1) / 4.0);
      box.Bottom = std::min(box.Bottom, (p.height - y - 1) / 4.0);
      box.Top = std::max(box.Top, (p.height - y) / 4.0);
    }
  return box;
}

class StrokeBoxes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokeBoxes, MatchTheInk) {
  const ContentPdfSpec page{GetParam().pageSize, GetParam().pageSize, "", {}};
  const std::filesystem::path source =
      WriteScratchFile(std::string("stroke-box-") + GetParam().name + ".pdf", ContentPdf(GetParam().content, page));
  const TPDFRect ink = InkBox(source);
  ASSERT_LT(ink.Left, ink.Right) << "nothing drawn";

  ImportOutput out(std::string("stroke-box-") + GetParam().name + "-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  // Imported as the page's content.
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  TPDFRect box{};
  ASSERT_EQ(pdfComputeBBox(out.pdf, &box, 0), 1) << out.Last();
  EXPECT_NEAR(box.Left, ink.Left, 1.0);
  EXPECT_NEAR(box.Bottom, ink.Bottom, 1.0);
  EXPECT_NEAR(box.Right, ink.Right, 1.0);
  EXPECT_NEAR(box.Top, ink.Top, 1.0);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Import, StrokeBoxes,
    ::testing::Values(
        // The miter's tip rises to 169 over the corner at 140.
        StrokeCase{"MiterTip", "10 w 0 j 78.9 20 m 100 140 l 121.1 20 l S"},
        StrokeCase{"ButtCaps", "10 w 0 J 20 100 m 180 100 l S"},
        // A square turned 45 degrees: its corners' miters reach past them.
        StrokeCase{"TurnedSquareClippedByItself",
                   "10 w 0 j 100 43.43 m 156.57 100 l 100 156.57 l 43.43 100 l h W S"},
        StrokeCase{"TurnedSquareByMatrix", "q 10 w 0.7071068 0.7071068 -0.7071068 0.7071068 100 43.43 cm "
                                           "0 0 80 80 re W S Q"},
        // Beyond the miter limit the join is beveled.
        StrokeCase{"MiterBeyondItsLimit", "10 w 0 j 2 M 78.9 20 m 100 140 l 121.1 20 l S"},
        StrokeCase{"RoundJoinsAndCaps", "10 w 1 j 1 J 78.9 20 m 100 140 l 121.1 20 l S"},
        StrokeCase{"SquareCapsOfASlantedLine", "8 w 2 J 30 40 m 170 120 l S"},
        StrokeCase{"ScaledPen", "q 1 0 0 3 0 0 cm 6 w 0 J 20 30 m 180 30 l S Q"},
        // "s" closes the triangle: its first corner is mitered too.
        StrokeCase{"ClosedTriangle", "8 w 0 j 40 40 m 160 40 l 100 160 l s"},
        StrokeCase{"CurveWithRoundCaps", "6 w 1 J 20 20 m 60 180 140 180 180 20 c S"},
        // A line of no length: round caps paint a dot.
        StrokeCase{"RoundDotOfNoLength", "10 w 1 J 150 150 m 150 150 l S"},
        // A closed point is a dot too.
        StrokeCase{"RoundDotOfAClosedPoint", "10 w 1 J 150 150 m h S"},
        // Subpaths that paint nothing leave the box to those that do.
        StrokeCase{"LineBesideOneOfNoLength", "10 w 0 J 150 150 m 150 150 l 300 300 m 400 300 l S", 450},
        StrokeCase{"LineBesideALoneMove", "10 w 0 J 150 150 m 300 300 m 400 300 l S", 450},
        StrokeCase{"FillBeforeALoneMove", "300 300 m 400 300 l 400 400 l 150 150 m f", 450},
        StrokeCase{"Fill", "300 300 m 400 300 l 400 400 l f", 450}),
    [](const auto& info) { return std::string(info.param.name); });

// Butt and square caps paint nothing of a line of no length, nor of a point
// moved to alone: no box, or one of no area.
TEST(StrokeBoxes, NothingOfNoLengthWithoutRoundCaps) {
  for (const char* content : {"10 w 0 J 150 150 m 150 150 l S", "10 w 0 J 150 150 m S",
                              "10 w 2 J 150 150 m 150 150 l S", "10 w 2 J 150 150 m h S"}) {
    SCOPED_TRACE(content);
    const std::filesystem::path source = WriteScratchFile("stroke-box-no-length.pdf", ContentPdf(content));
    ImportOutput out("stroke-box-no-length-out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    TPDFRect box{};
    const int32_t found = pdfComputeBBox(out.pdf, &box, 0);
    EXPECT_GE(found, 0) << out.Last();
    if (found == 1) {
      EXPECT_EQ((box.Right - box.Left) * (box.Top - box.Bottom), 0.0);
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  }
}

}  // namespace
}  // namespace zizi_test
