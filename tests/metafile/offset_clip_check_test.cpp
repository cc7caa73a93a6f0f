// OFFSETCLIPRGN moves the clip on the page the way the metafile's axes
// run, also when the placement flips y: the moved clip reaches past the
// one it was, and the next clip record combines with the moved region.
#include <gtest/gtest.h>

#include "metafile/emf_test_util.h"
#include "support/emf_writer.h"

using zizi_test::EmfWriter;
using zizi_test::RenderMetafile;
using zizi_test::Square200;

TEST(OffsetClipCheck, TheClipMovesOnThePage) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "no pdftoppm/qpdf";
  EmfWriter w(Square200());
  w.Record(30, {0, 0, 100, 100});   // INTERSECTCLIPRECT
  w.Record(26, {50, 50});           // OFFSETCLIPRGN: now 50..150 both ways
  w.Record(30, {0, 0, 200, 200});   // inside the moved clip: no change
  w.CreateBrush(1, 0, 0x0000FF).Select(1).Select(0x80000008).Rectangle(0, 0, 200, 200);
  w.Eof();
  const auto page = RenderMetafile(w.Bytes(), 200, "offset-clip");
  ASSERT_EQ(page.run.convert, 0);
  EXPECT_EQ(page.check.status, 0) << page.check.output;
  ASSERT_EQ(page.pixels.width, 200);
  // The moved clip, also where the first one did not reach.
  for (auto [x, y] : {std::pair{75, 75}, {125, 125}, {60, 140}})
    EXPECT_TRUE(page.Is(x, y, 255, 0, 0)) << x << "," << y << "\n" << page.run.Text();
  for (auto [x, y] : {std::pair{75, 25}, {25, 75}, {25, 25}, {175, 175}, {125, 160}})
    EXPECT_TRUE(page.IsWhite(x, y)) << x << "," << y << "\n" << page.run.Text();
}
