// SMALLTEXTOUT of 8-bit and 16-bit characters and EXTTEXTOUTW draw the
// same letters on the whole-page bitmap as on the vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "metafile/printed_metafile.h"
#include "support/emf_writer.h"

namespace {

using zizi_test::EmfWriter;
using zizi_test::Pixels;

constexpr uint32_t kSmallChars = 0x200, kNoRect = 0x100;

// EMR_SMALLTEXTOUT at (x, y) without a rectangle, in graphics mode 1.
std::vector<uint8_t> SmallTextBody(int32_t x, int32_t y, const std::u16string& text, bool bytes) {
  std::vector<uint8_t> body;
  for (int32_t v :
       {x, y, static_cast<int32_t>(text.size()), static_cast<int32_t>(kNoRect | (bytes ? kSmallChars : 0)), 1})
    zizi_test::PutU32(body, static_cast<uint32_t>(v));
  zizi_test::PutF32(body, 1);
  zizi_test::PutF32(body, 1);
  for (char16_t u : text) {
    body.push_back(static_cast<uint8_t>(u));
    if (!bytes) body.push_back(static_cast<uint8_t>(u >> 8));
  }
  while (body.size() % 4) body.push_back(0);
  return body;
}

// "Small text" in DejaVu Sans 60 units high on a 400 x 400 unit picture.
std::vector<uint8_t> Picture(int kind, bool bitmapRoad) {
  EmfWriter w(zizi_test::Square400(2));
  EmfWriter::Font font;
  font.height = -60;
  font.face = u"DejaVu Sans";
  w.CreateFont(1, font).Select(1).SetBkMode(1).SetTextColor(0);
  const std::u16string text = u"Small text";
  if (kind == 2) {
    EmfWriter::Text t;
    t.x = 20, t.y = 150;
    t.text = text;
    w.TextOut(t);
  } else {
    w.Raw(108, SmallTextBody(20, 150, text, kind == 0));
  }
  if (bitmapRoad) w.Record(20, {6});
  w.Eof();
  return w.Bytes();
}

// Dark pixels of the page, and the same grown by two pixels each way.
std::vector<bool> Ink(const Pixels& page, int grow) {
  std::vector<bool> ink(static_cast<size_t>(page.width) * page.height, false);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* p = page.At(x, y);
      if (p[0] + p[1] + p[2] >= 3 * 128) continue;
      for (int dy = -grow; dy <= grow; ++dy)
        for (int dx = -grow; dx <= grow; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < page.width && v < page.height)
            ink[static_cast<size_t>(v) * page.width + u] = true;
        }
    }
  return ink;
}

// The share of a's ink that lies on b's ink grown by two pixels.
double Covered(const Pixels& a, const Pixels& b) {
  const std::vector<bool> own = Ink(a, 0), near = Ink(b, 2);
  size_t all = 0, on = 0;
  for (size_t i = 0; i < own.size() && i < near.size(); ++i)
    if (own[i]) ++all, on += near[i] ? 1 : 0;
  return all ? static_cast<double>(on) / static_cast<double>(all) : 0;
}

}  // namespace

TEST(SmallTextRoads, TheBitmapDrawsTheLettersTheVectorsDraw) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  const char* kinds[] = {"SMALLTEXTOUT of 8-bit characters", "SMALLTEXTOUT of UTF-16", "EXTTEXTOUTW"};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kinds[kind]);
    Pixels page[2];
    for (const bool bitmapRoad : {false, true}) {
      page[bitmapRoad] = zizi_test::PrintedBytes(Picture(kind, bitmapRoad), "small-text-" + std::to_string(kind),
                                                 bitmapRoad, zizi_test::JobBox(bitmapRoad));
      ASSERT_GT(page[bitmapRoad].width, 0);
    }
    EXPECT_GE(Covered(page[1], page[0]), 0.8) << "the bitmap's ink on the vectors'";
    EXPECT_GE(Covered(page[0], page[1]), 0.8) << "the vectors' ink on the bitmap's";
  }
}
