// A line still open when the raster operation changes is drawn in the
// operation of its time: on the whole-page bitmap as on the vectors, and
// on corpus pages that change the operation after a line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metafile/emf_test_util.h"
#include "support/drawn_document.h"
#include "support/emf_writer.h"

namespace fs = std::filesystem;
using namespace zizi_test;

namespace {

constexpr uint32_t kNoBitmap = 0x2000000;

bool Ready() { return HaveTool("pdftoppm") && HaveTool("qpdf"); }

// The metafile at 400 x 400 points from the top left of an A4 page, at
// 72 dpi; with the bitmap forbidden or allowed.
Pixels Draw(const std::vector<uint8_t>& bytes, bool bitmap, const std::string& name, double w = 400,
            double h = 400) {
  DrawnDocument doc(name + (bitmap ? "_bitmap.pdf" : "_vectors.pdf"));
  pdfSetResolution(doc.pdf, 144);
  if (!bitmap) pdfSetMetaConvFlags(doc.pdf, pdfGetMetaConvFlags(doc.pdf) | kNoBitmap);
  EXPECT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  EXPECT_EQ(pdfAppend(doc.pdf), 1);
  const int32_t r = pdfInsertMetafileEx(doc.pdf, bytes.data(), uint32_t(bytes.size()), 0, 0, w, h);
  // The whole-page bitmap reports 0, vectors 1.
  EXPECT_EQ(r, bitmap ? 0 : 1) << doc.LastMessage();
  EXPECT_EQ(pdfEndPage(doc.pdf), 1);
  if (!doc.Close()) return Pixels();
  return doc.Render();
}

int Grey(const Pixels& p, int x, int y) {
  const uint32_t c = ColorAt(p, x, 842 - y);
  return int(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
}

// Dark pixels within a pixel of the diagonal from (20, 20) to (380, 380).
int DarkOnDiagonal(const Pixels& p) {
  if (p.width == 0) return -1;
  int dark = 0;
  for (int i = 20; i <= 380; ++i)
    for (int d = -1; d <= 1; ++d) dark += Grey(p, i + d, i) < 128 ? 1 : 0;
  return dark;
}

// The block ink difference of scripts/compare_fallback.py over w x h
// points: ink summed over 16-point blocks, the blocks' differences summed
// and divided by the larger ink total.
double BlockInkDifference(const Pixels& a, const Pixels& b, int w, int h) {
  if (a.width == 0 || b.width == 0) return 1;
  double diff = 0, inkA = 0, inkB = 0;
  for (int by = 0; by < h; by += 16)
    for (int bx = 0; bx < w; bx += 16) {
      double sa = 0, sb = 0;
      for (int y = by; y < std::min(h, by + 16); ++y)
        for (int x = bx; x < std::min(w, bx + 16); ++x) sa += 255 - Grey(a, x, y), sb += 255 - Grey(b, x, y);
      diff += std::abs(sa - sb), inkA += sa, inkB += sb;
    }
  const double total = std::max(inkA, inkB);
  return total > 0 ? diff / total : 0;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The metafile with SAVEDC and RESTOREDC(-1) before each SETROP2: they
// close the open line first, in the mode it was begun in.
std::vector<uint8_t> ClosedBeforeEachRop2(const std::vector<uint8_t>& emf, int* changes) {
  std::vector<uint8_t> out(emf.begin(), emf.begin() + U32(emf, 4));
  uint32_t added = 0;
  for (size_t at = U32(emf, 4); at + 8 <= emf.size();) {
    const uint32_t type = U32(emf, at), size = U32(emf, at + 4);
    if (size < 8 || at + size > emf.size()) break;
    if (type == 20) {
      for (uint32_t v : {33u, 8u, 34u, 12u, 0xFFFFFFFFu}) PutU32(out, v);
      added += 2;
    }
    out.insert(out.end(), emf.begin() + at, emf.begin() + at + size);
    at += size;
  }
  const uint32_t bytes = uint32_t(out.size()), records = U32(emf, 52) + added;
  std::memcpy(out.data() + 48, &bytes, 4);
  std::memcpy(out.data() + 52, &records, 4);
  *changes = int(added / 2);
  return out;
}

}  // namespace

// MOVETO, LINETO, then a SETROP2 and the end: the bitmap strokes the line
// in the copy-pen mode it was drawn in, as the vectors do.
TEST(Rop2Pending, ALineOpenAtAModeChangeIsDrawnInItsOwnMode) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils and qpdf";
  for (const int32_t mode : {11, 7}) {  // R2_NOP, R2_XORPEN
    SCOPED_TRACE(mode);
    EmfWriter w(Square200());
    w.CreatePen(1, 0, 2, 0).Select(1).MoveTo(10, 10).Record(54, {190, 190}).Record(20, {mode}).Eof();
    const std::string name = "pending-line-" + std::to_string(mode);
    const int vectors = DarkOnDiagonal(Draw(w.Bytes(), false, name));
    const int bitmap = DarkOnDiagonal(Draw(w.Bytes(), true, name));
    ASSERT_GT(vectors, 600);
    EXPECT_GE(bitmap, vectors * 9 / 10);
  }
}

// Corpus pages that change the mode after lines (test-166) and after
// rectangles (test-039, test-040): their bitmap is that of a copy whose
// lines are closed before each change.
TEST(Rop2Pending, CorpusPagesMatchACopyClosedBeforeEachChange) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils and qpdf";
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  for (const char* page : {"test-039.emf", "test-040.emf", "test-166.emf"}) {
    SCOPED_TRACE(page);
    std::ifstream f(SharedDir() / "corpus" / "emf" / page, std::ios::binary);
    const std::vector<uint8_t> emf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(emf.size(), 108u);
    int changes = 0;
    const std::vector<uint8_t> copy = ClosedBeforeEachRop2(emf, &changes);
    ASSERT_GT(changes, 0);
    const std::string name = std::string("pending-") + page;
    const Pixels a = Draw(emf, true, name, 560, 800);
    const Pixels b = Draw(copy, true, name + "-closed", 560, 800);
    EXPECT_LE(BlockInkDifference(a, b, 560, 800), 0.01);
  }
}
