// Text in mappings that turn an axis (anisotropic windows whose y points
// up or x left, the fixed metric and English modes, an EMF in low metric
// whose text records carry scales of 0 or above): Windows draws such
// compatible-mode text upright and left to right, so most of the letters'
// ink stands above their baseline, right of where the run starts, on the
// vectors and on the whole-page bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "metafile/printed_metafile.h"
#include "support/emf_writer.h"
#include "support/wmf_writer.h"

using namespace zizi_test;

namespace {

constexpr int kDpi = 144;

bool IsRed(const uint8_t* p) { return p[0] > 160 && p[1] < 110 && p[2] < 110; }
bool IsDark(const uint8_t* p) { return p[0] + p[1] + p[2] < 3 * 128; }

// The baseline is the lower edge of a red marker left of the text, as
// high as the font; the text's dark pixels right of the marker, above and
// below that row, and how far right of it they reach.
struct TextInk {
  int baseline = -1, markerHeight = 0, reach = 0;
  size_t above = 0, below = 0;
};

TextInk Measure(const Pixels& page) {
  TextInk ink;
  int markerTop = page.height, markerRight = -1;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (IsRed(page.At(x, y))) {
        ink.baseline = std::max(ink.baseline, y + 1), markerTop = std::min(markerTop, y);
        markerRight = std::max(markerRight, x);
      }
  if (ink.baseline < 0) return ink;
  ink.markerHeight = ink.baseline - markerTop;
  for (int y = 0; y < page.height; ++y)
    for (int x = markerRight + 1; x < page.width; ++x)
      if (IsDark(page.At(x, y))) {
        (y < ink.baseline ? ink.above : ink.below) += 1;
        ink.reach = std::max(ink.reach, x - markerRight);
      }
  return ink;
}

// Letters standing on their baseline: most ink above it ("Upright Text"
// hangs only its p and g below), none of it a mirror's; and the run,
// some six times as wide as the font is high, reading to the right.
void ExpectUpright(const Pixels& page) {
  ASSERT_GT(page.width, 0);
  const TextInk ink = Measure(page);
  ASSERT_GE(ink.baseline, 0) << "no marker";
  EXPECT_GT(ink.above, 200u) << "no text";
  EXPECT_GT(ink.above, 4 * ink.below) << "above " << ink.above << ", below " << ink.below;
  EXPECT_GT(ink.reach, 4 * ink.markerHeight) << "the run reaches " << ink.reach;
}

// Baseline-aligned black text at (x, y) with the red marker of h logical
// units left of it on the page, standing on the baseline; up and right
// are the logical directions (+1 or -1) of the page's up and right.
void MarkedText(WmfWriter& w, int16_t x, int16_t y, int16_t h, int up = 1, int right = 1) {
  w.Pen(5, 0, 0).Select(0).Brush(0x0000FF).Select(1);
  const int x1 = x - right * h, x2 = x - right * h / 2, y2 = y + up * h;
  auto v = [](int a) { return static_cast<int16_t>(a); };
  w.Rectangle(v(std::min(x1, x2)), v(std::min<int>(y, y2)), v(std::max(x1, x2)), v(std::max<int>(y, y2)));
  w.Record(0x0102, {1}).Record(0x0209, {0, 0}).Record(0x012E, {24});
  w.Font(static_cast<int16_t>(-h), "Liberation Sans").Select(2).TextOut(x, y, "Upright Text");
}

std::vector<uint8_t> Finished(WmfWriter w, bool bitmapRoad, bool placeable, int16_t side, uint16_t perInch) {
  // An XOR pen at the end sends the page to the bitmap.
  if (bitmapRoad) w.Record(0x0104, {7});
  return placeable ? w.Placeable(0, 0, side, side, perInch) : w.Bytes();
}

}  // namespace

TEST(UprightText, WmfTextInYUpMappingsStandsUpright) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  PrintBox box;
  box.x = box.y = 20;
  box.pageWidth = box.pageHeight = 440;
  box.dpi = kDpi;
  for (const bool bitmap : {false, true}) {
    const std::string road = bitmap ? " bitmap" : " vectors";
    // Windows of 1000 units, four inches square: y up from the lower
    // left, x leftward from the upper right, and both from the lower
    // right; the text reads left to right on the page in each.
    struct Window {
      const char* name;
      int16_t x, y, cx, cy;
    };
    for (const Window& win : {Window{"y up", 0, 1000, 1000, -1000}, Window{"x left", 1000, 0, -1000, 1000},
                              Window{"both turned", 1000, 1000, -1000, -1000}}) {
      SCOPED_TRACE(std::string("anisotropic ") + win.name + road);
      WmfWriter w(3);
      w.Record(0x0103, {8}).Window(win.x, win.y, win.cx, win.cy);
      const int right = win.cx < 0 ? -1 : 1;
      MarkedText(w, static_cast<int16_t>(500 - right * 300), 500, 120, win.cy < 0 ? 1 : -1, right);
      box.width = box.height = 288;
      ExpectUpright(PrintedBytes(Finished(w, bitmap, true, 1000, 250), "upright-anisotropic", bitmap, box));
    }
    // Four inches from the origin, placeable (the box four inches square,
    // drawn at its size) and plain.
    for (const FixedMapMode& m : kFixedMapModes) {
      for (const bool placeable : {true, false}) {
        const std::string name = std::string(m.name) + (placeable ? " placeable" : " plain");
        SCOPED_TRACE(name + road);
        WmfWriter w(3);
        w.Record(0x0103, {m.mode}).Record(0x020B, {0, 0});
        MarkedText(w, m.perInch, static_cast<int16_t>(-2 * m.perInch), static_cast<int16_t>(m.perInch * 4 / 10));
        box.width = box.height = placeable ? 288 : 400;
        ExpectUpright(PrintedBytes(Finished(w, bitmap, placeable, static_cast<int16_t>(4 * m.perInch), m.perInch),
                                   "upright-" + name, bitmap, box));
      }
    }
  }
}

// Low metric (a tenth of a millimetre, y up) on the 100-dpi device of the
// writer; text records in compatible mode whose y scale is 0 or +10:
// EXTTEXTOUTW, and SMALLTEXTOUT of single bytes without a rectangle.
TEST(UprightText, EmfCompatibleTextInLowMetricStandsUpright) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  for (const float scaleY : {0.0f, 10.0f}) {
    for (const bool small : {false, true}) {
      for (const bool bitmap : {false, true}) {
        SCOPED_TRACE(std::string(small ? "small text" : "text") + ", y scale " + std::to_string(scaleY) +
                     (bitmap ? ", bitmap" : ", vectors"));
        EmfHeaderSpec spec;
        spec.handles = 4;
        EmfWriter w(spec);
        EmfWriter::Font font;
        font.height = -100;
        font.face = u"Liberation Sans";
        w.SetMapMode(2).CreatePen(1, 5, 0, 0).Select(1).CreateBrush(2, 0, 0x0000FF).Select(2);
        w.Rectangle(100, -200, 150, -300);
        w.SetBkMode(1).SetTextColor(0).SetTextAlign(24).CreateFont(3, font).Select(3);
        const std::string words = "Upright Text";
        if (small) {
          // Reference point, count, ETO_NO_RECT | ETO_SMALL_CHARS, graphics
          // mode 1, scales, then the bytes.
          std::vector<uint8_t> body;
          for (int32_t v : {200, -300, int32_t(words.size()), 0x300, 1}) PutU32(body, uint32_t(v));
          PutF32(body, 0);
          PutF32(body, scaleY);
          body.insert(body.end(), words.begin(), words.end());
          while (body.size() % 4) body.push_back(0);
          w.Raw(108, body);
        } else {
          EmfWriter::Text text;
          text.x = 200, text.y = -300, text.text = std::u16string(words.begin(), words.end()), text.scaleY = scaleY;
          w.TextOut(text);
        }
        PrintBox box;
        box.dpi = kDpi;
        if (bitmap) w.Record(20, {7});
        ExpectUpright(PrintedBytes(w.Eof().Bytes(), "upright-emf", bitmap, box));
      }
    }
  }
}

// Escapement still turns such text, as LibreOffice draws it: a quarter
// turn in a y-up window reads down the page from the reference point (a
// red dot), the letters' tops to its right.
TEST(UprightText, EscapementTurnsTextInAYUpWindow) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  PrintBox box;
  box.x = box.y = 20, box.width = box.height = 288;
  box.pageWidth = box.pageHeight = 330;
  box.dpi = kDpi;
  for (const bool bitmap : {false, true}) {
    SCOPED_TRACE(bitmap ? "bitmap" : "vectors");
    WmfWriter w(3);
    w.Record(0x0103, {8}).Window(0, 1000, 1000, -1000);
    w.Pen(5, 0, 0).Select(0).Brush(0x0000FF).Select(1).Rectangle(490, 490, 510, 510);
    w.Record(0x0102, {1}).Record(0x0209, {0, 0}).Record(0x012E, {24});
    // CREATEFONTINDIRECT: height, width, escapement and orientation 900,
    // weight, then the face.
    std::vector<uint8_t> font;
    for (int v : {-80, 0, 900, 900, 400}) font.insert(font.end(), {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)});
    font.resize(font.size() + 8, 0);
    for (char c : std::string("Liberation Sans")) font.push_back(uint8_t(c));
    font.push_back(0);
    w.Raw(0x02FB, font).Select(2).TextOut(500, 500, "Upright Text");
    const Pixels page = PrintedBytes(Finished(w, bitmap, true, 1000, 250), "upright-turned", bitmap, box);
    ASSERT_GT(page.width, 0);
    // The reference point: the red dot's centre.
    double rx = 0, ry = 0, red = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (IsRed(page.At(x, y))) rx += x, ry += y, red += 1;
    ASSERT_GT(red, 0) << "no dot";
    rx /= red, ry /= red;
    size_t right = 0, left = 0, below = 0, above = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (IsDark(page.At(x, y))) (x > rx ? right : left) += 1, (y > ry ? below : above) += 1;
    EXPECT_GT(right, 200u) << "no text";
    EXPECT_GT(right, 4 * left) << "right " << right << ", left " << left;
    EXPECT_GT(below, 20 * above) << "below " << below << ", above " << above;
  }
}
