// SMALLTEXTOUT of 8-bit and 16-bit characters and EXTTEXTOUTW draw the
// same letters on the whole-page bitmap as on the vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "metafile/printed_metafile.h"
#include "support/emf_writer.h"
#include "support/pixel_masks.h"

namespace {

using zizi_test::EmfWriter;
using zizi_test::Pixels;

constexpr uint32_t kSmallChars = 0x200, kNoRect = 0x100;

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
    w.SmallTextOut(20, 150, text, kNoRect | (kind == 0 ? kSmallChars : 0));
  }
  if (bitmapRoad) w.Record(20, {6});
  w.Eof();
  return w.Bytes();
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
    // The ink of each on the other's grown by two pixels.
    const zizi_test::PixelMask vectors = zizi_test::DarkPixels(page[0]), bitmap = zizi_test::DarkPixels(page[1]);
    EXPECT_GE(zizi_test::ShareOn(bitmap, vectors, 2), 0.8) << "the bitmap's ink on the vectors'";
    EXPECT_GE(zizi_test::ShareOn(vectors, bitmap, 2), 0.8) << "the vectors' ink on the bitmap's";
  }
}
