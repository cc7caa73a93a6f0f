// Letters and shapes in one clip bracket make one region, combined with the
// clip by the bracket's mode: "OK" and a rectangle apart or overlapping
// show a green fill through both, and letters taken away (RGN_DIFF) cut
// themselves out of it, on the vectors and on the whole-page bitmap. The
// references are drawn by the same road with each part alone as the clip
// and joined pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "metafile/emf_test_util.h"
#include "support/drawn_document.h"
#include "support/emf_writer.h"

using namespace zizi_test;

namespace {

constexpr uint32_t kNullPen = 0x80000008;
constexpr int32_t kCopy = 5, kDiff = 4;

bool Ready() { return HaveTool("pdftoppm") && HaveTool("qpdf"); }

// The picture (200 x 200 units) at 400 x 400 points from the top left of
// an A4 page, rendered at 72 dpi; an XOR pen at the end sends it to the
// whole-page bitmap.
Pixels Draw(EmfWriter w, bool bitmap, const std::string& name) {
  if (bitmap) w.Record(20, {7});
  w.Eof();
  const std::vector<uint8_t> bytes = w.Bytes();
  DrawnDocument doc(name + (bitmap ? "_bitmap.pdf" : "_vectors.pdf"));
  pdfSetResolution(doc.pdf, 144);
  EXPECT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  EXPECT_EQ(pdfAppend(doc.pdf), 1);
  const int32_t r = pdfInsertMetafileEx(doc.pdf, bytes.data(), uint32_t(bytes.size()), 0, 0, 400, 400);
  EXPECT_EQ(r, bitmap ? 0 : 1) << doc.LastMessage();
  EXPECT_EQ(pdfEndPage(doc.pdf), 1);
  if (!doc.Close()) return Pixels();
  return doc.Render();
}

// Grey levels of the picture's 400 x 400 points.
std::vector<int> Greys(const Pixels& p) {
  std::vector<int> g(400 * 400, 255);
  if (p.width < 400 || p.height < 400) return g;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      const uint8_t* px = p.At(x, y);
      g[size_t(y) * 400 + x] = (px[0] + px[1] + px[2]) / 3;
    }
  return g;
}

double MeanDifference(const std::vector<int>& a, const std::vector<int>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / double(a.size());
}

EmfWriter::Text OK() {
  EmfWriter::Text t;
  t.x = 10;
  t.y = 30;
  t.text = u"OK";
  return t;
}

// A bracket of what `parts` adds selected with the mode, then a green
// fill of the whole picture.
EmfWriter Clipped(const std::function<void(EmfWriter&)>& parts, int32_t mode) {
  EmfWriter w(Square200());
  EmfWriter::Font font;
  font.height = -90;
  font.weight = 700;
  w.CreateBrush(1, 0, kGreen).Select(1).Select(kNullPen).CreateFont(2, font).Select(2);
  w.SetBkMode(1).SetTextColor(0);
  w.BeginPath();
  parts(w);
  w.EndPath().Record(67, {mode});
  w.Rectangle(0, 0, 200, 200);
  return w;
}

}  // namespace

TEST(ClipBracketLetters, LettersAndShapesJoinByTheBracketsMode) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const auto letters = [](EmfWriter& w) { w.TextOut(OK()); };
  struct Case {
    const char* name;
    EmfRect rect;
  };
  const Case cases[] = {{"apart", {150, 140, 195, 195}}, {"overlapping", {60, 60, 190, 110}}};
  for (const bool bitmap : {false, true}) {
    SCOPED_TRACE(bitmap ? "bitmap" : "vectors");
    const std::vector<int> lettersAlone = Greys(Draw(Clipped(letters, kCopy), bitmap, "bracket-letters"));
    // The letters alone show some green, neither none nor all.
    const double green = double(std::count(lettersAlone.begin(), lettersAlone.end(), 85)) / lettersAlone.size();
    ASSERT_GT(green, 0.03);
    ASSERT_LT(green, 0.3);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const EmfRect r = c.rect;
      const auto rect = [r](EmfWriter& w) { w.Rectangle(r.left, r.top, r.right, r.bottom); };
      const std::vector<int> rectAlone = Greys(Draw(Clipped(rect, kCopy), bitmap, std::string("bracket-rect-") + c.name));
      const std::vector<int> both = Greys(Draw(
          Clipped([&](EmfWriter& w) { letters(w), rect(w); }, kCopy), bitmap, std::string("bracket-both-") + c.name));
      std::vector<int> joined(both.size());
      for (size_t i = 0; i < joined.size(); ++i) joined[i] = std::min(lettersAlone[i], rectAlone[i]);
      EXPECT_LT(MeanDifference(both, joined), 2.0);
    }
    // Letters taken away: green everywhere but in them.
    const std::vector<int> cut = Greys(Draw(Clipped(letters, kDiff), bitmap, "bracket-diff"));
    std::vector<int> outside(cut.size());
    for (size_t i = 0; i < outside.size(); ++i) outside[i] = 85 + 255 - lettersAlone[i];
    EXPECT_LT(MeanDifference(cut, outside), 2.0);
  }
}
