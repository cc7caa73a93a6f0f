// A clip and the painting operator after it in one path operator ("W S"):
// the paint counts for the box, the empty check and the colour check as a
// reader draws it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"

namespace zizi_test {
namespace {

// Sets a path as the clip with W or W* and paints or ends it with the next operator, then compares
// the page measurements with the ink of a rendering. Each case becomes the content of a new page.
// Box, emptiness and colour are read while that page is open; only then is the file closed and
// rendered, at 72 so that one pixel is one page unit.
struct ClipCase {
  const char* name;
  std::string content;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipThenPaint : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipThenPaint, CountsAsTheReaderDrawsIt) {
  const ClipCase& c = GetParam();
  ImportOutput out(std::string("clip-then-paint-") + c.name + ".pdf");
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_EQ(pdfSetContent(out.pdf, c.content.data(), static_cast<uint32_t>(c.content.size())), 1) << out.Last();
  // Starting at -1 shows that the zeros expected for a page without ink were written by the call.
  TPDFRect box{-1, -1, -1, -1};
  const int32_t found = pdfComputeBBox(out.pdf, &box, 0);
  const int32_t empty = pdfIsEmptyPage(out.pdf);
  const int32_t colored = pdfIsColorPage(out.pdf, 0);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_TRUE(out.reports.empty()) << out.Last();

  const Ink ink = InkOf(RenderPage(out.path, 1, 72));
  EXPECT_EQ(found, ink.any ? 1 : 0);
  EXPECT_EQ(empty, ink.any ? 0 : 1);
  EXPECT_EQ(colored, ink.colored ? 1 : 0);
  if (!ink.any) {
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Top, 0);
    return;
  }
  // In "Stroke" the pen of width 5 reaches from 7.5 to 112.5, since the clip takes effect only
  // after the path is painted. A box cut to the path, 10 to 110, would be 2.5 off and fail.
  EXPECT_NEAR(box.Left, ink.l, 1.0);
  EXPECT_NEAR(box.Bottom, ink.b, 1.0);
  EXPECT_NEAR(box.Right, ink.r, 1.0);
  EXPECT_NEAR(box.Top, ink.t, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    PathOperators, ClipThenPaint,
    ::testing::Values(ClipCase{"ClipOnly", "0 0 1 RG 0 0 1 rg 5 w 10 10 100 100 re W n"},
                      ClipCase{"Fill", "0 0 1 rg 10 10 100 100 re W f"},
                      ClipCase{"Stroke", "0 0 1 RG 5 w 10 10 100 100 re W S"},
                      ClipCase{"CloseAndStroke", "0 0 1 RG 5 w 10 10 m 110 10 l 110 110 l 10 110 l W s"},
                      ClipCase{"FillAndStroke", "0 g 0 0 1 RG 5 w 10 10 100 100 re W B"},
                      ClipCase{"EvenOddFillAndStroke", "0 0 1 rg 0.5 G 5 w 10 10 100 100 re W B*"},
                      ClipCase{"EvenOddClipCloseFillStroke", "1 0 0 rg 0 G 5 w 10 10 m 110 10 l 110 110 l 10 110 l W* b*"}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zizi_test
