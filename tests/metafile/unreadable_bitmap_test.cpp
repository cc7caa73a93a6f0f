// A bitmap record whose packed bitmap the engine cannot read is left off
// the page with a warning through the error callback, on the vectors and
// on the whole-page bitmap alike; the rest of the picture is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "metafile/printed_metafile.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"
#include "support/wmf_writer.h"

namespace {

using zizi_test::EmfWriter;
using zizi_test::Pixels;

// A 2 x 2 blue packed bitmap, its header's field at `at` (`bytes` long)
// set to value.
std::vector<uint8_t> BlueDib(size_t at, uint32_t value, int bytes) {
  std::vector<uint8_t> dib = zizi_test::PackedDib(2, 2, 24, [](int, int) { return 0x0000FFu; });
  for (int i = 0; i < bytes; ++i) dib[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  return dib;
}

// A 400 x 400 unit picture: the bitmap stretched over (0, 0)-(100, 100) by
// an EMF STRETCHDIBITS or a WMF STRETCHDIB, then a red rectangle over
// (150, 150)-(350, 350).
std::vector<uint8_t> Picture(const std::vector<uint8_t>& dib, bool wmf, bool bitmapRoad) {
  if (wmf) {
    std::vector<uint8_t> params;
    for (int32_t v : {0x0020, 0x00CC, 0, 2, 2, 0, 0, 100, 100, 0, 0})
      params.insert(params.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    params.insert(params.end(), dib.begin(), dib.end());
    zizi_test::WmfWriter w;
    w.Window(0, 0, 400, 400).Raw(0x0F43, params).Brush(0x0000FF).Select(0).Rectangle(150, 150, 350, 350);
    if (bitmapRoad) w.Record(0x0104, {6});
    return w.Placeable(0, 0, 400, 400, 72);
  }
  EmfWriter w(zizi_test::Square400(2));
  // The body built from a readable header, then the header as asked.
  std::vector<uint8_t> body = zizi_test::StretchDIBitsBody(0, 0, 100, 100, 0xCC0020, BlueDib(0, 40, 4));
  std::copy(dib.begin(), dib.begin() + 40, body.begin() + 72);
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
    for (const bool wmf : {false, true})
      for (const bool bitmapRoad : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (wmf ? " in a WMF" : " in an EMF") +
                     (bitmapRoad ? " on the bitmap" : " on the vectors"));
        std::vector<lifecycle_test::Report> reports;
        const Pixels page =
            zizi_test::PrintedBytes(Picture(BlueDib(c.at, c.value, c.bytes), wmf, bitmapRoad),
                                    "unreadable-bitmap-" + std::to_string(&c - cases) + (wmf ? "w" : "e"), bitmapRoad,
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
