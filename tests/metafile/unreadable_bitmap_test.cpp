// A bitmap record whose packed bitmap the engine cannot read is left off
// the page with a warning through the error callback, on the vectors and
// on the whole-page bitmap alike; the rest of the picture is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "metafile/printed_metafile.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"

namespace {

using zizi_test::EmfWriter;
using zizi_test::Pixels;

// A 400 x 400 unit picture: a 2 x 2 blue bitmap stretched over
// (0, 0)-(100, 100), its header's field at `at` (`bytes` long) set to
// value, then a red rectangle over (150, 150)-(350, 350).
std::vector<uint8_t> Picture(size_t at, uint32_t value, int bytes, bool bitmapRoad) {
  EmfWriter w(zizi_test::Square400(2));
  const std::vector<uint8_t> dib = zizi_test::PackedDib(2, 2, 24, [](int, int) { return 0x0000FFu; });
  std::vector<uint8_t> body = zizi_test::StretchDIBitsBody(0, 0, 100, 100, 0xCC0020, dib);
  // The header follows the record's 80 fixed bytes.
  for (int i = 0; i < bytes; ++i) body[72 + at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  w.Raw(81, body);
  w.CreateBrush(1, 0, 0x0000FF).Select(1).Rectangle(150, 150, 350, 350);
  if (bitmapRoad) w.Record(20, {6});
  w.Eof();
  return w.Bytes();
}

}  // namespace

TEST(UnreadableBitmap, IsReportedAsAWarningAndThePageGoesOn) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  // The 40-byte header: biSize at 0, biBitCount at 14, biCompression at 16.
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
    int bytes;
  } cases[] = {
      {"good", 0, 40, 4},
      {"compression 77", 16, 77, 4},
      {"7 bits a pixel", 14, 7, 2},
      {"header of 20 bytes", 0, 20, 4},
  };
  for (const auto& c : cases)
    for (const bool bitmapRoad : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bitmapRoad ? " on the bitmap" : " on the vectors"));
      std::vector<lifecycle_test::Report> reports;
      const Pixels page = zizi_test::PrintedBytes(Picture(c.at, c.value, c.bytes, bitmapRoad),
                                                  "unreadable-bitmap-" + std::to_string(&c - cases), bitmapRoad,
                                                  zizi_test::JobBox(bitmapRoad), &reports);
      ASSERT_GT(page.width, 0);
      EXPECT_TRUE(zizi_test::Near(zizi_test::ColorAt(page, 250, 150, 400), 0xFF0000, 24))
          << "the rectangle after the bitmap";
      const bool readable = &c == cases;
      EXPECT_EQ(zizi_test::Near(zizi_test::ColorAt(page, 50, 350, 400), 0x0000FF, 24), readable) << "the bitmap";
      if (readable) {
        EXPECT_TRUE(reports.empty()) << reports.front().message;
      } else {
        EXPECT_FALSE(reports.empty());
      }
      for (const lifecycle_test::Report& r : reports) EXPECT_EQ(r.category & 0x20000000, 0) << r.message;
    }
}
