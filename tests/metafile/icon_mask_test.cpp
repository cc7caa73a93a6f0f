// The icon trick of older programs (the image XOR-ed onto the page, a
// one-bit mask AND-ed, the image XOR-ed again) with the masks such
// programs write: a table white first, and a header area padded past the
// table, its rows where the record's offset puts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metafile/emf_test_util.h"
#include "metafile/printed_metafile.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"

using namespace zizi_test;

namespace {

struct MaskCase {
  const char* name;
  bool whiteFirst;   // colour table {white, black} instead of {black, white}
  uint32_t padding;  // bytes of the header area past the table
};

// The icon over the left half of (20, 20)-(180, 100), the page green: the
// image is blue where the icon is and white where it is transparent.
EmfWriter Icon(const MaskCase& c) {
  const std::vector<uint8_t> image = PackedDib(16, 8, 24, [](int x, int) { return x < 8 ? 0x0000FFu : 0xFFFFFFu; });
  // Black (the icon) at the left, white at the right, whichever the index.
  const uint32_t black = c.whiteFirst ? 1 : 0;
  const std::vector<uint8_t> mask =
      PackedDib(16, 8, 1, [&](int x, int) { return x < 8 ? black : 1 - black; },
                c.whiteFirst ? std::vector<uint32_t>{0xFFFFFF, 0x000000} : std::vector<uint32_t>{0x000000, 0xFFFFFF});
  std::vector<uint8_t> maskRecord = StretchDIBitsBody(20, 20, 160, 80, 0x8800C6, mask, DibPlacement{c.padding, 0});
  // The padding belongs to the header area (cbBmi), as the writers of such
  // masks count it.
  for (int i = 0, carry = 0; i < 4; ++i) {
    const int sum = maskRecord[44 + i] + int((c.padding >> (8 * i)) & 0xFF) + carry;
    maskRecord[44 + i] = uint8_t(sum), carry = sum >> 8;
  }

  EmfWriter w(Square200());
  w.Select(0x80000008).CreateBrush(1, 0, 0x00C000).Select(1).Rectangle(0, 0, 200, 200);
  w.Raw(81, StretchDIBitsBody(20, 20, 160, 80, 0x660046, image));
  w.Raw(81, maskRecord);
  w.Raw(81, StretchDIBitsBody(20, 20, 160, 80, 0x660046, image));
  return w;
}

}  // namespace

TEST(IconMask, XorAndXorIconShowsItsImageWhereTheMaskIsBlack) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const MaskCase cases[] = {
      {"black_first", false, 0},
      {"white_first", true, 0},
      {"white_first_padded", true, 260},
      {"black_first_padded", false, 64},
  };
  for (const MaskCase& c : cases) {
    for (const bool bitmapRoad : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bitmapRoad ? " bitmap" : " vectors"));
      const Pixels page = PrintedMetafile(Icon(c), std::string("icon_") + c.name, bitmapRoad);
      // Picture unit (u, v) is page pixel (2u, 2v) at 72 dpi.
      EXPECT_TRUE(Near(ColorAt(page, 2 * 30, 842 - 2 * 60), 0x0000FF, 24)) << std::hex << ColorAt(page, 60, 722);
      EXPECT_TRUE(Near(ColorAt(page, 2 * 90, 842 - 2 * 60), 0x0000FF, 24)) << std::hex << ColorAt(page, 180, 722);
      EXPECT_TRUE(Near(ColorAt(page, 2 * 110, 842 - 2 * 60), 0x00C000, 24)) << std::hex << ColorAt(page, 220, 722);
      EXPECT_TRUE(Near(ColorAt(page, 2 * 170, 842 - 2 * 90), 0x00C000, 24)) << std::hex << ColorAt(page, 340, 662);
    }
  }
}
