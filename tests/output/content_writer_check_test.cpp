// Arc sweeps counted rather than stepped: whole quarter turns from any
// start give exactly their pieces (no sliver piece from rounding), and
// huge elliptical sweeps stop at the cap.
#include <gtest/gtest.h>

#include <string>

#include "document/pdf.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "support/stream_text.h"

using namespace ZADADU;

namespace {

int Curves(const std::string& text) {
  int n = 0;
  for (size_t at = text.find(" c\n"); at != std::string::npos; at = text.find(" c\n", at + 1)) ++n;
  return n;
}

}  // namespace

TEST(ArcCheck, QuarterTurnSweepsFromAnyStartHaveExactlyTheirPieces) {
  struct Case {
    double sweep;  // degrees, in the drawing direction
    int pieces;
  } cases[] = {{90, 1}, {180, 2}, {270, 3}, {360, 4}, {450, 5}, {720, 8}, {100, 2}};
  for (int direction : {0, 1})
    for (const Case& c : cases)
      for (int start = -725; start <= 725; start += 7) {
        CGraphicsState g;
        g.drawDirection = direction;
        CStream out(1024);
        CPage page;
        CContentWriter writer(&page, &out, &g, nullptr, 0);
        const double end = direction == 0 ? start + c.sweep : start - c.sweep;
        writer.AppendArc(0, 0, 10, start, end);
        writer.StrokePath();
        const std::string text = zizi_test::StreamText(out);
        ASSERT_EQ(Curves(text), c.pieces) << "direction " << direction << " from " << start << " to " << end << "\n"
                                          << text;
      }
}

TEST(ArcCheck, HugeEllipseSweepsStopAtTheCap) {
  CGraphicsState g;
  CStream out(1024);
  CPage page;
  CContentWriter writer(&page, &out, &g, nullptr, 0);
  writer.AppendEllipseArc(0, 0, 40, 20, 0, 1e12);
  writer.StrokePath();
  const std::string text = zizi_test::StreamText(out);
  EXPECT_EQ(Curves(text), CContentWriter::kMaxArcPieces);
  EXPECT_EQ(text.find("nan"), std::string::npos);
}
