// BMP files written from pixel buffers: ImageMagick reads back the source
// colours; headers and colour tables as laid down.
#include <gtest/gtest.h>

#include <string>

#include "image_fixtures.h"
#include "images/bmp_writer.h"
#include "images/image_errors.h"
#include "pixel_helpers.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// Checks the BMP writer in two ways: ImageMagick must read back the source colours for several
// pixel layouts, and the bytes of one small file must match the expected header, colour table and
// rows. Pixels go from a Fill call into a CPixelBuffer, then through this helper, which returns
// the stream's content as a copy. A failed write comes back as an empty result, so callers have to
// check the size or emptiness before indexing into it.
Bytes Written(CPixelBuffer& px) {
  CStream out(128);
  CBMPWriter writer(out);
  writer.SetResolution(300, 150);
  if (writer.Write(px, 0, 0, 0) != 0) return {};
  return Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
}

uint32_t U32(const Bytes& b, size_t at) {
  // The top byte is widened to unsigned before the shift, since as an int a value of 0x80 or more
  // would move into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(BmpWriterTest, ImageMagickReadsTheSourceColours) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is missing";
  const uint32_t w = 5, h = 3;
  Bytes rgb, rgbx, gray, idx, palette;
  for (uint32_t i = 0; i < w * h; ++i) {
    // With i up to 14 the channels reach 238, 200 down to 74, and 196, so none wraps at 8 bits.
    const uint8_t c[3] = {uint8_t(i * 17), uint8_t(200 - i * 9), uint8_t(i * i)};
    rgb.insert(rgb.end(), c, c + 3);
    rgbx.insert(rgbx.end(), {c[0], c[1], c[2], 0});
    gray.push_back(uint8_t(i * 16));
    idx.push_back(uint8_t(i % 4));
  }
  palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 99, 199};
  Bytes bgr = rgb;
  for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  Bytes fromPalette, fromGray;
  for (uint8_t i : idx) fromPalette.insert(fromPalette.end(), palette.begin() + i * 3, palette.begin() + i * 3 + 3);
  for (uint8_t g : gray) fromGray.insert(fromGray.end(), 3, g);
  // Pixels run from the high bit: 0xA8 is 10101 and three unused bits, so row 0 alternates,
  // starting with a one.
  const Bytes bits = {0xA8, 0x50, 0xF8};  // 5 x 3, 1 = white unless min-is-white
  Bytes fromBits, fromBitsMiw;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool one = (bits[y] >> (7 - x)) & 1;
      fromBits.insert(fromBits.end(), 3, one ? 255 : 0);
      fromBitsMiw.insert(fromBitsMiw.end(), 3, one ? 0 : 255);
    }
  const struct {
    const char* name;
    BufferSpec spec;
    Bytes rows;
    Bytes want;  // R, G, B per pixel
  } cases[] = {
      {"one_bit", BufferSpec(1, w, h), bits, fromBits},
      {"one_bit_min_is_white", BufferSpec(1, w, h, 0, false, false, true), bits, fromBitsMiw},
      {"gray", BufferSpec(8, w, h), gray, fromGray},
      {"palette", BufferSpec(8, w, h, 0, false, false, false, palette), idx, fromPalette},
      {"rgb_bottom_up", BufferSpec(24, w, h, -int32_t(w * 3)), rgb, rgb},
      {"bgr", BufferSpec(24, w, h, 0, true), bgr, rgb},
      {"rgbx", BufferSpec(32, w, h), rgbx, rgb},
  };
  const auto dir = ScratchDir();
  for (const auto& c : cases) {
    CPixelBuffer px;
    ASSERT_EQ(Fill(px, c.spec, c.rows), 0) << c.name;
    const Bytes file = Written(px);
    ASSERT_FALSE(file.empty()) << c.name;
    WriteBytes(dir / "w.bmp", file);
    EXPECT_EQ(MagickRGB(dir / "w.bmp"), c.want) << c.name;
  }
}

TEST(BmpWriterTest, HeaderAndColourTable) {
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(1, 9, 2, 0, false, false, true), {0xFF, 0x80, 0, 0}), 0);
  const Bytes file = Written(px);
  // 54 bytes of headers, two table entries of 4 bytes, and two rows: 9 pixels need 2 bytes, padded
  // to 4. That makes 70.
  ASSERT_EQ(file.size(), 54u + 8 + 2 * 4);
  EXPECT_EQ(U32(file, 2), file.size());
  EXPECT_EQ(U32(file, 10), 62u);
  EXPECT_EQ(U32(file, 22), 2u);                // positive height: bottom-up
  EXPECT_EQ(U32(file, 38), 11811u);            // 300 dpi in pels per metre
  // 150 / 0.0254 is 5905.5, so the value is rounded, not cut.
  EXPECT_EQ(U32(file, 42), 5906u);             // 150 dpi
  EXPECT_EQ(U32(file, 54), 0xFFFFFFFFu);       // min-is-white: white first
  EXPECT_EQ(U32(file, 58), 0u);
  // The second source row comes first because the file is bottom-up.
  EXPECT_EQ(Bytes(file.begin() + 62, file.end()), (Bytes{0, 0, 0, 0, 0xFF, 0x80, 0, 0}));

  CPixelBuffer cmyk;
  // The depth is 32 as in the rgbx case, which is written; the flag set here is what leads to the
  // refusal.
  ASSERT_EQ(Fill(cmyk, BufferSpec(32, 2, 2, 0, false, true), {}), 0);
  CStream out(128);
  EXPECT_EQ(CBMPWriter(out).Write(cmyk, 0, 0, 0), kImgWriterDepth);
}
