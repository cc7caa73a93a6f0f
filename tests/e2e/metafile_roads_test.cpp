// Generated pictures drawn by the vector road and by the whole-page
// bitmap: letters that clip, MASKBLT in each order of its two operations
// and the XOR icon trick of older programs draw what the records ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "metafile/emf_test_util.h"
#include "support/drawn_document.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"
#include "support/wmf_writer.h"

using namespace zizi_test;

namespace {

constexpr uint32_t kNullPen = 0x80000008;

// kVectorsOnly: conversion flag 0x2000000 keeps records that would ask
// for the bitmap on the vector road.
enum class Road { kVectors, kBitmap, kVectorsOnly };

bool Ready() { return HaveTool("pdftoppm") && HaveTool("qpdf"); }

// The picture (200 x 200 units, no EOF yet) at 400 x 400 points from the
// top left of an A4 page, rendered at 72 dpi. A SETROP2 (XOR pen) before
// the EOF sends the page to the bitmap; without it the page must stay
// vectors.
Pixels DrawBytes(const std::vector<uint8_t>& bytes, Road road, const std::string& name, double width = 400,
                 double height = 400) {
  DrawnDocument doc(name + (road == Road::kBitmap ? "_bitmap.pdf" : "_vectors.pdf"));
  pdfSetResolution(doc.pdf, 144);
  if (road == Road::kVectorsOnly) pdfSetMetaConvFlags(doc.pdf, pdfGetMetaConvFlags(doc.pdf) | 0x2000000);
  EXPECT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  EXPECT_EQ(pdfAppend(doc.pdf), 1);
  const int32_t r = pdfInsertMetafileEx(doc.pdf, bytes.data(), uint32_t(bytes.size()), 0, 0, width, height);
  // The whole-page bitmap reports 0, vectors 1.
  EXPECT_EQ(r, road == Road::kBitmap ? 0 : 1) << doc.LastMessage();
  EXPECT_EQ(pdfEndPage(doc.pdf), 1);
  if (!doc.Close()) return Pixels();
  return doc.Render();
}

Pixels Draw(EmfWriter w, Road road, const std::string& name, double width = 400, double height = 400) {
  if (road == Road::kBitmap) w.Record(20, {7});
  w.Eof();
  return DrawBytes(w.Bytes(), road, name, width, height);
}

// The same for a Windows metafile of 200 x 200 units.
Pixels Draw(WmfWriter w, Road road, const std::string& name) {
  if (road == Road::kBitmap) w.Record(0x0104, {7});
  return DrawBytes(w.Bytes(), road, name);
}

// The grey level of picture unit (u, v): page point (2u, 842 - 2v).
int Grey(const Pixels& page, double u, double v) {
  const uint32_t c = ColorAt(page, int(2 * u), int(842 - 2 * v));
  return int(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
}

// The mean absolute grey difference of two pictures over their 400 x 400
// points.
double MeanDifference(const Pixels& a, const Pixels& b) {
  if (a.width == 0 || b.width == 0) return 255;
  double sum = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) sum += std::abs(Grey(a, x / 2.0, y / 2.0) - Grey(b, x / 2.0, y / 2.0));
  return sum / (400.0 * 400.0);
}

// The block ink difference of scripts/compare_fallback.py over the
// picture's 400 x 400 points: ink summed over 16-point blocks, the
// blocks' differences summed and divided by the larger ink total.
double BlockInkDifference(const Pixels& a, const Pixels& b) {
  if (a.width == 0 || b.width == 0) return 1;
  double diff = 0, inkA = 0, inkB = 0;
  for (int by = 0; by < 400; by += 16)
    for (int bx = 0; bx < 400; bx += 16) {
      double sa = 0, sb = 0;
      for (int y = by; y < by + 16; ++y)
        for (int x = bx; x < bx + 16; ++x) {
          sa += 255 - Grey(a, x / 2.0, y / 2.0);
          sb += 255 - Grey(b, x / 2.0, y / 2.0);
        }
      diff += std::abs(sa - sb), inkA += sa, inkB += sb;
    }
  const double total = std::max(inkA, inkB);
  return total > 0 ? diff / total : 0;
}

// The share of dark points in units (u0, v0)-(u1, v1).
double DarkShare(const Pixels& page, int u0, int v0, int u1, int v1) {
  int dark = 0, all = 0;
  for (int v = v0; v < v1; ++v)
    for (int u = u0; u < u1; ++u, ++all) dark += Grey(page, u + 0.25, v + 0.25) < 128 ? 1 : 0;
  return all ? double(dark) / all : 0;
}

// The share of the picture's 400 x 400 points whose darkness differs from
// a model of it: inside(u, v) tells whether unit (u, v) is drawn.
double ModelMismatch(const Pixels& page, const std::function<bool(double, double)>& inside) {
  if (page.width == 0) return 1;
  int wrong = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      const double u = (x + 0.5) / 2, v = (y + 0.5) / 2;
      wrong += (Grey(page, x / 2.0, y / 2.0) < 128) != inside(u, v) ? 1 : 0;
    }
  return wrong / (400.0 * 400.0);
}

bool In(const EmfRect& r, double u, double v) { return u > r.left && u < r.right && v > r.top && v < r.bottom; }

// EXTSELECTCLIPRGN of the rectangles by the mode; none selects no region.
void SelectClip(EmfWriter& w, int32_t mode, const std::vector<EmfRect>& rects) {
  std::vector<uint8_t> body;
  const std::vector<uint8_t> region = rects.empty() ? std::vector<uint8_t>() : EmfWriter::RegionData(rects);
  PutU32(body, uint32_t(region.size()));
  PutU32(body, uint32_t(mode));
  body.insert(body.end(), region.begin(), region.end());
  w.Raw(75, body);
}

// A black brush, no pen and a font 90 units high.
EmfWriter Picture(const EmfHeaderSpec& spec = Square200()) {
  EmfWriter w(spec);
  EmfWriter::Font font;
  font.height = -90;
  font.weight = 700;
  w.CreateBrush(1, 0, 0).Select(1).Select(kNullPen).CreateFont(2, font).Select(2);
  w.SetBkMode(1).SetTextColor(0);
  return w;
}

EmfWriter::Text Letters() {
  EmfWriter::Text t;
  t.x = 10;
  t.y = 40;
  t.text = u"HW";
  return t;
}

// The picture with the letters of a path bracket as its clip.
EmfWriter ClippedByLetters() {
  EmfWriter w = Picture();
  w.BeginPath().TextOut(Letters()).EndPath();
  w.Record(67, {5});  // SELECTCLIPPATH, RGN_COPY
  return w;
}

}  // namespace

// Letters of a path bracket made the clip show the picture below only
// through them: a black rectangle under that clip looks like the letters
// drawn in black, on each road.
TEST(MetafileRoads, LettersOfAClipPathShowThePictureThroughThem) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  for (const Road road : {Road::kVectors, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kVectors ? "vectors" : "bitmap");
    EmfWriter clipped = ClippedByLetters();
    clipped.Rectangle(0, 0, 200, 200);
    EmfWriter plain = Picture();
    plain.TextOut(Letters());
    const Pixels got = Draw(clipped, road, "clip_letters");
    const Pixels want = Draw(plain, road, "plain_letters");
    // A rectangle the letters do not cut is half the picture of black.
    EXPECT_LT(MeanDifference(got, want), 2.0);
    const double letters = DarkShare(got, 10, 40, 190, 130);
    EXPECT_GT(letters, 0.1);
    EXPECT_LT(letters, 0.8);
    EXPECT_EQ(DarkShare(got, 0, 150, 200, 200), 0.0);  // below the letters
  }
}

// Letters of a clip path over a gradient (black at the left to white at
// the right) show the gradient through them and white around them, on
// each road: the reference is the gradient computed where the plain
// letters of the same road are dark.
TEST(MetafileRoads, LettersOfAClipPathShowAGradientThroughThem) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  for (const Road road : {Road::kVectors, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kVectors ? "vectors" : "bitmap");
    EmfWriter clipped = ClippedByLetters();
    std::vector<uint8_t> body(16, 0);
    for (uint32_t v : {2u, 1u, 0u}) PutU32(body, v);  // two vertices, one rectangle, horizontal
    for (const int32_t x : {0, 200}) {
      PutU32(body, uint32_t(x));
      PutU32(body, uint32_t(x == 0 ? 0 : 200));
      const uint16_t level = x == 0 ? 0 : 0xFF00;
      for (int c = 0; c < 4; ++c) body.push_back(uint8_t(c < 3 ? level : 0)), body.push_back(uint8_t(c < 3 ? level >> 8 : 0));
    }
    PutU32(body, 0);
    PutU32(body, 1);
    clipped.Raw(118, body);  // GRADIENTFILL
    EmfWriter plain = Picture();
    plain.TextOut(Letters());
    const Pixels got = Draw(clipped, road, "clip_gradient");
    const Pixels letters = Draw(plain, road, "plain_letters");
    ASSERT_GT(got.width, 0);
    ASSERT_GT(letters.width, 0);
    double sum = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) {
        const double u = x / 2.0, v = y / 2.0;
        const int want = Grey(letters, u, v) < 128 ? int(std::lround(255 * (u + 0.25) / 200)) : 255;
        sum += std::abs(Grey(got, u, v) - want);
      }
    EXPECT_LT(sum / (400.0 * 400.0), 2.0);
    EXPECT_GT(DarkShare(got, 10, 40, 100, 130), 0.05);  // dark letters at the left
  }
}

// Letters alone replace an earlier clip (RGN_COPY); a later RGN_COPY of
// a rectangle takes their clip away again.
TEST(MetafileRoads, ClipOfLettersIsReplacedLikeAnyClip) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  for (const Road road : {Road::kVectors, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kVectors ? "vectors" : "bitmap");
    EmfWriter w = Picture();
    w.Record(30, {150, 150, 200, 200});  // INTERSECTCLIPRECT far from the letters
    w.BeginPath().TextOut(Letters()).EndPath();
    w.Record(67, {5});
    w.Rectangle(0, 0, 200, 120);
    const std::vector<uint8_t> region = EmfWriter::RegionData({{0, 150, 200, 200}});
    std::vector<uint8_t> body;
    PutU32(body, static_cast<uint32_t>(region.size()));
    PutU32(body, 5);  // RGN_COPY
    body.insert(body.end(), region.begin(), region.end());
    w.Raw(75, body);  // EXTSELECTCLIPRGN
    w.Rectangle(0, 140, 200, 200);
    const Pixels page = Draw(w, road, "clip_letters_replaced");
    // The letters, not the old clip; then the new clip without the letters'.
    EXPECT_GT(DarkShare(page, 10, 40, 190, 120), 0.1);
    EXPECT_LT(DarkShare(page, 10, 40, 190, 120), 0.8);
    EXPECT_EQ(DarkShare(page, 0, 130, 200, 140), 0.0);
    EXPECT_EQ(DarkShare(page, 0, 152, 200, 195), 1.0);
  }
}

// MASKBLT takes the operation of bits 16 to 23 where the mask is set and
// that of bits 24 to 31 where it is clear (0xCC copies, 0xAA keeps the
// page); the page below is grey.
TEST(MetafileRoads, MaskBltTakesItsOperationsByTheMask) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::vector<uint8_t> blue = PackedDib(16, 8, 24, [](int, int) { return 0x0000FFu; });
  const std::vector<uint8_t> mask = PackedDib(16, 8, 1, [](int x, int) { return x < 8 ? 1u : 0u; });
  const struct {
    uint32_t rop;
    bool set, clear;  // blue where the mask is set, where it is clear
  } cases[] = {{0xAACC0020, true, false}, {0xCCAA0020, false, true}, {0xCCCC0020, true, true}};
  for (const Road road : {Road::kVectors, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kVectors ? "vectors" : "bitmap");
    EmfWriter w = Picture();
    w.CreateBrush(3, 0, 0x808080).Select(3).Rectangle(0, 0, 200, 200);
    int32_t v = 20;
    for (const auto& c : cases) {
      w.Raw(78, MaskBltBody(BltSpec{20, v, 16, 8, c.rop}, blue, mask));
      v += 30;
    }
    const Pixels page = Draw(w, road, "maskblt_orders");
    v = 20;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.rop));
      const uint32_t set = ColorAt(page, int(2 * 24), int(842 - 2 * (v + 4)));
      const uint32_t clear = ColorAt(page, int(2 * 32), int(842 - 2 * (v + 4)));
      EXPECT_TRUE(Near(set, c.set ? 0x0000FF : 0x808080, 24)) << std::hex << set;
      EXPECT_TRUE(Near(clear, c.clear ? 0x0000FF : 0x808080, 24)) << std::hex << clear;
      v += 30;
    }
  }
}

// PLGBLT with a mask shows its image where the mask is set and the page
// where it is clear, on each road, also when the parallelogram leans.
TEST(MetafileRoads, PlgBltShowsItsImageThroughItsMask) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::vector<uint8_t> blue = PackedDib(16, 8, 24, [](int, int) { return 0x0000FFu; });
  const std::vector<uint8_t> mask = PackedDib(16, 8, 1, [](int x, int) { return x < 8 ? 1u : 0u; });
  Pixels pages[2];
  for (const Road road : {Road::kVectors, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kBitmap ? "bitmap" : "vectors");
    EmfWriter w = Picture();
    w.CreateBrush(3, 0, 0x808080).Select(3).Rectangle(0, 0, 200, 200);
    const int32_t upright[6] = {20, 20, 180, 20, 20, 80};
    const int32_t leaning[6] = {40, 110, 200, 110, 20, 170};
    w.Raw(79, PlgBltBody(upright, blue, mask));
    w.Raw(79, PlgBltBody(leaning, blue, mask));
    Pixels& page = pages[road == Road::kBitmap ? 1 : 0];
    page = Draw(w, road, "plgblt_mask");
    EXPECT_TRUE(Near(ColorAt(page, 2 * 60, 842 - 2 * 50), 0x0000FF, 24));
    EXPECT_TRUE(Near(ColorAt(page, 2 * 140, 842 - 2 * 50), 0x808080, 24));
    // Halfway down the leaning one its left edge lies at x = 30.
    EXPECT_TRUE(Near(ColorAt(page, 2 * 70, 842 - 2 * 140), 0x0000FF, 24));
    EXPECT_TRUE(Near(ColorAt(page, 2 * 150, 842 - 2 * 140), 0x808080, 24));
  }
  EXPECT_LE(BlockInkDifference(pages[0], pages[1]), 0.35);
}

// An icon drawn the old way, its image XOR-ed onto the page, its mask
// AND-ed and the image XOR-ed again, shows the image where the mask is
// black and the page where it is white, and stays vectors: one image with
// its mask, which icons make of their own size.
TEST(MetafileRoads, XorAndXorIconBecomesOneMaskedImage) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  // The image is black where the icon is transparent, as icons are.
  const std::vector<uint8_t> image = PackedDib(16, 8, 24, [](int x, int) { return x < 8 ? 0x0000FFu : 0u; });
  const std::vector<uint8_t> mask =
      PackedDib(4, 2, 1, [](int x, int) { return x < 2 ? 0u : 1u; }, {0x000000, 0xFFFFFF});
  for (const Road road : {Road::kVectors, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kVectors ? "vectors" : "bitmap");
    EmfWriter w = Picture();
    w.CreateBrush(3, 0, 0x00C000).Select(3).Rectangle(0, 0, 200, 200);
    w.Raw(81, StretchDIBitsBody(20, 20, 160, 80, 0x660046, image));
    w.Raw(81, StretchDIBitsBody(20, 20, 160, 80, 0x8800C6, mask));
    w.Raw(81, StretchDIBitsBody(20, 20, 160, 80, 0x660046, image));
    const Pixels page = Draw(w, road, "xor_icon");
    EXPECT_TRUE(Near(ColorAt(page, 2 * 60, 842 - 2 * 60), 0x0000FF, 24));
    EXPECT_TRUE(Near(ColorAt(page, 2 * 140, 842 - 2 * 60), 0x00C000, 24));
  }
}

// An ALPHABLEND at half its constant alpha over a drawing mixes its
// picture with the page, on each road; the per-pixel alpha of a 32-bit
// source lets the page show where it is 0.
TEST(MetafileRoads, AlphaBlendMixesItsPictureWithThePage) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::vector<uint8_t> white = PackedDib(8, 8, 24, [](int, int) { return 0xFFFFFFu; });
  // Opaque blue on the left, nothing on the right.
  const std::vector<uint8_t> halfBlue = PackedDib(8, 8, 32, [](int x, int) { return x < 4 ? 0xFF0000FFu : 0u; });
  Pixels pages[2];
  for (const Road road : {Road::kVectorsOnly, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kBitmap ? "bitmap" : "vectors");
    EmfWriter w = Picture();
    w.Rectangle(0, 0, 200, 100);  // black above, white below
    BltSpec half{40, 40, 120, 120, 0x00800000};
    half.cxSrc = half.cySrc = 8;
    w.Raw(114, BltBody(true, half, white));
    BltSpec alpha{0, 170, 200, 30, 0x01FF0000};
    alpha.cxSrc = alpha.cySrc = 8;
    w.Raw(114, BltBody(true, alpha, halfBlue));
    Pixels& page = pages[road == Road::kBitmap ? 1 : 0];
    page = Draw(w, road, "alpha_blend");
    EXPECT_NEAR(Grey(page, 100, 70), 128, 8);  // white at half over black
    EXPECT_NEAR(Grey(page, 100, 130), 255, 2);  // and over white
    EXPECT_NEAR(Grey(page, 20, 70), 0, 2);      // black beside it
    EXPECT_TRUE(Near(ColorAt(page, 2 * 50, 842 - 2 * 185), 0x0000FF, 24));
    EXPECT_TRUE(Near(ColorAt(page, 2 * 150, 842 - 2 * 185), 0xFFFFFF, 24));
  }
  EXPECT_LE(BlockInkDifference(pages[0], pages[1]), 0.35);
}

// A pen 12 units wide (24 points on the page) draws at its width with its
// caps and joins on each road: a polyline with a corner, once with the
// round pen of CREATEPEN and once with a square-capped, mitred
// EXTCREATEPEN.
TEST(MetafileRoads, WidePenDrawsAtItsWidthOnEachRoad) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  Pixels pages[2];
  for (const Road road : {Road::kVectors, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kBitmap ? "bitmap" : "vectors");
    EmfWriter w = Picture();
    w.CreatePen(3, 0, 12, 0).Select(3);
    w.Points(4, {30, 30, 170, 30, 170, 80});  // POLYLINE
    // PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_MITER, solid brush, black.
    w.Select(kNullPen).Delete(3).Record(95, {3, 0, 0, 0, 0, 0x10000 | 0x100 | 0x2000, 12, 0, 0, 0, 0});
    w.Select(3).Points(4, {30, 120, 170, 120, 170, 170});
    Pixels& page = pages[road == Road::kBitmap ? 1 : 0];
    page = Draw(w, road, "wide_pen");
    // Six units either side of the line, not more.
    EXPECT_LT(Grey(page, 100, 30), 64);
    EXPECT_LT(Grey(page, 100, 25), 64);
    EXPECT_LT(Grey(page, 100, 35), 64);
    EXPECT_GT(Grey(page, 100, 38), 192);
    EXPECT_GT(Grey(page, 100, 22), 192);
    // Round cap: its corner stays white; a square cap fills it.
    EXPECT_GT(Grey(page, 25, 25), 192);
    EXPECT_LT(Grey(page, 25, 115), 64);
    // The mitred corner reaches out to (176, 114).
    EXPECT_LT(Grey(page, 175, 115), 64);
    EXPECT_GT(Grey(page, 175, 25), 192);  // the round join does not
  }
  EXPECT_LE(BlockInkDifference(pages[0], pages[1]), 0.35);
}

// A picture placed twice as wide as high stretches its pens with it on
// each road: the 12-unit pen of a square's outline is 24 points wide on
// its upright sides and 12 on the others.
TEST(MetafileRoads, PenStretchesWithThePicture) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  for (const Road road : {Road::kVectors, Road::kBitmap}) {
    SCOPED_TRACE(road == Road::kBitmap ? "bitmap" : "vectors");
    EmfWriter w = Picture();
    w.Select(0x80000005).CreatePen(3, 0, 12, 0).Select(3).Rectangle(50, 50, 150, 150);  // hollow brush
    const Pixels page = Draw(w, road, "stretched_pen", 400, 200);
    // The left side at x = 100 points, the top at 50 points from the top.
    auto grey = [&](int x, int y) {
      const uint32_t c = ColorAt(page, x, 842 - y);
      return int(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
    };
    EXPECT_LT(grey(89, 100), 64);
    EXPECT_LT(grey(111, 100), 64);
    EXPECT_GT(grey(86, 100), 192);
    EXPECT_LT(grey(200, 45), 64);
    EXPECT_LT(grey(200, 55), 64);
    EXPECT_GT(grey(200, 59), 192);
    EXPECT_GT(grey(200, 41), 192);
  }
}

// Text turned by its escapement (30, 90 and 270 degrees) stands at the
// same place and angle on each road.
TEST(MetafileRoads, TurnedTextLiesAlikeOnEachRoad) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  for (const int tenths : {300, 900, 2700}) {
    SCOPED_TRACE(tenths);
    Pixels pages[2];
    for (const Road road : {Road::kVectors, Road::kBitmap}) {
      EmfWriter w(Square200());
      EmfWriter::Font font;
      font.height = -30;
      font.weight = 700;
      font.escapement = tenths;
      w.CreateFont(2, font).Select(2).SetBkMode(1).SetTextColor(0);
      EmfWriter::Text t;
      t.x = 100, t.y = 100;
      t.text = u"HHHH";
      w.TextOut(t);
      pages[road == Road::kBitmap ? 1 : 0] = Draw(w, road, "turned_text");
    }
    const double dark = DarkShare(pages[0], 0, 0, 200, 200);
    EXPECT_GT(dark, 0.01);
    EXPECT_NEAR(DarkShare(pages[1], 0, 0, 200, 200), dark, dark * 0.2);
    EXPECT_LE(BlockInkDifference(pages[0], pages[1]), 0.35);
  }
}

// Glyph indexes (ETO_GLYPH_INDEX) draw the glyphs of the face the vector
// road chose, on each road: a face that is there, a missing face whose
// stand-in has a font program, and a missing Hebrew face (test-185) whose
// stand-in, a standard font, has no glyphs to index and shows none.
TEST(MetafileRoads, GlyphIndexesTakeTheVectorRoadsFace) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const struct {
    const char16_t* face;
    uint8_t charset;
  } cases[] = {{u"Liberation Sans", 0}, {u"No Such Face Kx", 0}, {u"David", 177}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.charset));
    Pixels pages[2];
    for (const Road road : {Road::kVectors, Road::kBitmap}) {
      EmfWriter w(Square200());
      EmfWriter::Font font;
      font.height = -40;
      font.face = c.face;
      font.charset = c.charset;
      w.CreateFont(2, font).Select(2).SetBkMode(1).SetTextColor(0);
      EmfWriter::Text t;
      t.x = 20, t.y = 60;
      t.text = u"\x2B\x2C\x2D\x2E\x2F";
      t.options = 0x10;  // ETO_GLYPH_INDEX
      w.TextOut(t);
      pages[road == Road::kBitmap ? 1 : 0] = Draw(w, road, "glyph_indexes");
    }
    const double dark = DarkShare(pages[0], 0, 0, 200, 200);
    if (c.charset == 0) {
      EXPECT_GT(dark, 0.005);
      EXPECT_LE(BlockInkDifference(pages[0], pages[1]), 0.35);
    } else {
      EXPECT_EQ(dark, 0.0);
      EXPECT_EQ(DarkShare(pages[1], 0, 0, 200, 200), 0.0);
    }
  }
}

// A pattern brush whose bits are short (33 x 8 at 4 bits, 109 of its 160
// bytes) painted on the whole-page bitmap (a PATPAINT blt sends the page
// there; a WMF's INVERTREGION does too) on the fourth page of a document:
// the brush is refused like any unreadable bitmap, and the document stays
// whole and writes its four pages.
TEST(MetafileRoads, ShortPatternBrushKeepsTheDocument) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  std::vector<uint8_t> dib = PackedDib(33, 8, 4, [](int x, int y) { return uint32_t(x + y) % 16; });
  ASSERT_EQ(dib.size(), 40u + 64 + 160);
  dib.resize(dib.size() - 51);
  const std::vector<uint8_t> region = EmfWriter::RegionData({{20, 20, 180, 180}});
  auto emf = [&](uint32_t painter) {
    EmfWriter w(Square200());
    w.Raw(94, PatternBrushBody(1, dib)).Select(1);  // CREATEDIBPATTERNBRUSHPT
    BltSpec patPaint{0, 0, 20, 20, 0xFB0A09};
    patPaint.cxSrc = patPaint.cySrc = 4;
    w.Raw(76, BltBody(false, patPaint, PackedDib(4, 4, 24, [](int, int) { return 0x808080u; })));
    std::vector<uint8_t> body(16, 0);  // bounds
    PutU32(body, uint32_t(region.size()));
    if (painter != 43) PutU32(body, 1);  // the brush
    if (painter == 72) PutU32(body, 4), PutU32(body, 4);  // the frame's width and height
    body.insert(body.end(), region.begin(), region.end());
    if (painter == 43)
      w.Rectangle(20, 20, 180, 180);
    else
      w.Raw(painter, body);
    w.Eof();
    return w.Bytes();
  };
  WmfWriter wmf(4);
  {
    std::vector<uint8_t> p = {5, 0, 0, 0};  // BS_DIBPATTERNPT, DIB_RGB_COLORS
    p.insert(p.end(), dib.begin(), dib.end());
    wmf.Window(0, 0, 200, 200).Raw(0x0142, p).Select(0);
    wmf.Region({{20, 180, {20, 180}}}).Record(0x012A, {1});  // INVERTREGION
  }
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"fillrgn", emf(71)}, {"framergn", emf(72)}, {"rectangle", emf(43)}, {"invertregion", wmf.Bytes()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnDocument doc(std::string("short_brush_") + c.name + ".pdf");
    for (int page = 0; page < 3; ++page) {
      ASSERT_EQ(pdfAppend(doc.pdf), 1);
      ASSERT_EQ(pdfEndPage(doc.pdf), 1);
    }
    ASSERT_EQ(pdfAppend(doc.pdf), 1);
    // The whole-page bitmap reports 0.
    EXPECT_EQ(pdfInsertMetafileEx(doc.pdf, c.bytes.data(), uint32_t(c.bytes.size()), 0, 0, 400, 400), 0)
        << doc.LastMessage();
    ASSERT_EQ(pdfEndPage(doc.pdf), 1) << doc.LastMessage();
    ASSERT_TRUE(doc.Close());
    EXPECT_EQ(RunTool({"qpdf", "--show-npages", doc.path.string()}).output, "4\n");
  }
}

// Clips selected after a save are the records' own, on each road: one
// selected with RGN_COPY or RGN_OR reaches past the clip saved below it; a
// restore brings the saved clip back, also after no region was selected or
// the region was moved; OFFSETCLIPRGN moves the clip on the page. Each is
// drawn in black over the picture and held against a model of it.
TEST(MetafileRoads, ClipsAfterASaveAreTheirOwn) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const EmfRect a{20, 20, 100, 100}, b{60, 60, 180, 180}, all{0, 0, 200, 200};
  const EmfRect top{0, 0, 200, 90}, bottom{0, 110, 200, 200};
  const EmfRect tall{20, 20, 100, 180}, moved{80, 80, 160, 160};
  const struct {
    const char* name;
    std::function<void(EmfWriter&)> records;
    std::function<bool(double, double)> model;
  } cases[] = {
      {"copy after a save",
       [&](EmfWriter& w) {
         w.Record(30, {a.left, a.top, a.right, a.bottom}).SaveDC();
         SelectClip(w, 5, {b});
         w.Rectangle(0, 0, 200, 200);
       },
       [&](double u, double v) { return In(b, u, v); }},
      {"or after a save",
       [&](EmfWriter& w) {
         w.Record(30, {a.left, a.top, a.right, a.bottom}).SaveDC();
         SelectClip(w, 2, {b});
         w.Rectangle(0, 0, 200, 200);
       },
       [&](double u, double v) { return In(a, u, v) || In(b, u, v); }},
      {"no region, then a restore",
       [&](EmfWriter& w) {
         w.SaveDC().Record(30, {tall.left, tall.top, tall.right, tall.bottom}).SaveDC();
         SelectClip(w, 5, {});
         w.Rectangle(top.left, top.top, top.right, top.bottom).RestoreDC(-1);
         w.Rectangle(bottom.left, bottom.top, bottom.right, bottom.bottom);
       },
       [&](double u, double v) { return In(top, u, v) || (In(bottom, u, v) && In(tall, u, v)); }},
      {"copy after a save, then a restore",
       [&](EmfWriter& w) {
         w.Record(30, {tall.left, tall.top, tall.right, tall.bottom}).SaveDC();
         SelectClip(w, 5, {all});
         w.Rectangle(top.left, top.top, top.right, top.bottom).RestoreDC(-1);
         w.Rectangle(bottom.left, bottom.top, bottom.right, bottom.bottom);
       },
       [&](double u, double v) { return In(top, u, v) || (In(bottom, u, v) && In(tall, u, v)); }},
      {"offset",
       [&](EmfWriter& w) {
         w.Record(30, {a.left, a.top, a.right, a.bottom}).Record(26, {60, 60});
         w.Rectangle(0, 0, 200, 200);
       },
       [&](double u, double v) { return In(moved, u, v); }},
      {"offset after a save, then a restore",
       [&](EmfWriter& w) {
         w.Record(30, {tall.left, tall.top, tall.right, tall.bottom}).SaveDC().Record(26, {60, 0});
         w.Rectangle(top.left, top.top, top.right, top.bottom).RestoreDC(-1);
         w.Rectangle(bottom.left, bottom.top, bottom.right, bottom.bottom);
       },
       [&](double u, double v) {
         return (In(top, u, v) && In(EmfRect{80, 20, 160, 180}, u, v)) || (In(bottom, u, v) && In(tall, u, v));
       }},
  };
  // A frame of 51 mm on the 200-pixel, 51-mm device: a unit is 2 points
  // exactly, as the model draws it.
  EmfHeaderSpec spec = Square200();
  spec.frame = {0, 0, 5100, 5100};
  for (const auto& c : cases)
    for (const Road road : {Road::kVectors, Road::kBitmap}) {
      SCOPED_TRACE(std::string(c.name) + (road == Road::kBitmap ? ", bitmap" : ", vectors"));
      EmfWriter w = Picture(spec);
      c.records(w);
      EXPECT_LT(ModelMismatch(Draw(w, road, "clip_after_save"), c.model), 0.01);
    }
}

// The same in Windows metafiles: SELECTCLIPREGION after SAVEDC, and
// OFFSETCLIPRGN.
TEST(MetafileRoads, WmfClipsAfterASaveAreTheirOwn) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const EmfRect a{20, 20, 100, 100}, b{60, 60, 180, 180}, moved{80, 60, 160, 140};
  auto canvas = [] {
    WmfWriter w(4);
    w.Window(0, 0, 200, 200).Pen(5, 0, 0).Select(0).Brush(0).Select(1);
    return w;
  };
  WmfWriter copied = canvas();
  copied.Region({{int16_t(b.top), int16_t(b.bottom), {int16_t(b.left), int16_t(b.right)}}});
  copied.Record(0x0416, {a.bottom, a.right, a.top, a.left}).Record(0x001E, {}).Record(0x012C, {2});
  copied.Rectangle(0, 0, 200, 200);
  WmfWriter offset = canvas();
  offset.Record(0x0416, {a.bottom, a.right, a.top, a.left}).Record(0x0220, {40, 60}).Rectangle(0, 0, 200, 200);  // y, x
  const struct {
    const char* name;
    const WmfWriter& wmf;
    EmfRect drawn;
  } cases[] = {{"select after a save", copied, b}, {"offset", offset, moved}};
  for (const auto& c : cases)
    for (const Road road : {Road::kVectors, Road::kBitmap}) {
      SCOPED_TRACE(std::string(c.name) + (road == Road::kBitmap ? ", bitmap" : ", vectors"));
      const EmfRect drawn = c.drawn;
      const Pixels page = Draw(c.wmf, road, "wmf_clip_after_save");
      EXPECT_LT(ModelMismatch(page, [&](double u, double v) { return In(drawn, u, v); }), 0.01);
    }
}
