// CCITT fax data written through libtiff: the stream holds the TIFF
// header and the fax data only, and the engine's own fax decoder reads the
// bitmap back; the encoder picks Group 4 for 1-bit images.
#include <gtest/gtest.h>

#include <cstring>

#include "image_fixtures.h"
#include "images/ccitt_encoder.h"
#include "images/fax_decoder.h"
#include "images/image_errors.h"
#include "pixel_helpers.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

constexpr uint32_t kW = 40, kH = 12;

// A frame, a diagonal and a block; rows of 5 bytes, 1 = white (the pixel
// buffer's 1-bit layout without palette has 0 for black).
Bytes MakeBits() {
  Bytes b(5 * kH, 0xFF);
  auto black = [&](uint32_t x, uint32_t y) { b[y * 5 + x / 8] &= uint8_t(~(0x80 >> (x % 8))); };
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1 || x == y * 3 || (x > 25 && y > 4 && y < 9))
        black(x, y);
  return b;
}

// Decodes fax data as the image XObject describes it (BlackIs1 true): the
// stored 1 bits come back as 1 bits.
Bytes Decode(const uint8_t* data, uint32_t size, int32_t k) {
  CFaxDecodeParams p;
  p.k = k;
  p.encodedByteAlign = k == 0;
  p.blackIs1 = true;
  CFaxDecoder dec;
  bool polarity = false;
  uint32_t used = 0;
  if (dec.Decode(const_cast<uint8_t*>(data), size, false, kW, kH, polarity, &p, used) < 0)
    return {};
  uint32_t n = 0;
  uint8_t* out = dec.TakeOutput(n);
  Bytes rows(out, out + n);
  std::free(out);
  if (polarity)
    for (uint8_t& b : rows) b = uint8_t(~b);
  return rows;
}

}  // namespace

TEST(FaxWriterTest, LeavesHeaderAndFaxDataThatDecodeToTheBitmap) {
  const Bytes bits = MakeBits();
  for (const int32_t compression : {2, 3}) {
    CPixelBuffer px;
    ASSERT_EQ(Fill(px, BufferSpec(1, kW, kH), bits), 0);
    CStream out(128);
    ASSERT_EQ(CFaxWriter(out).Write(px, compression, 0, 0), 0) << compression;
    const uint8_t* d = out.GetPointerAt(0);
    const uint32_t size = out.GetBufferSize();
    ASSERT_GT(size, 8u);
    EXPECT_EQ(std::memcmp(d, "II*\0", 4), 0);
    EXPECT_EQ(out.Tell(), int64_t{size});
    // Nothing but the fax data follows the header: it decodes to the end.
    EXPECT_EQ(Decode(d + 8, size - 8, compression == 2 ? 0 : -1), bits) << compression;
  }
}

TEST(FaxWriterTest, RefusesOtherDepthsAndSchemes) {
  CPixelBuffer gray, bits;
  ASSERT_EQ(Fill(gray, BufferSpec(8, 4, 4), {}), 0);
  ASSERT_EQ(Fill(bits, BufferSpec(1, 8, 2), {}), 0);
  CStream out(128);
  EXPECT_EQ(CFaxWriter(out).Write(gray, 3, 0, 0), kImgWriterDepth);
  EXPECT_EQ(CFaxWriter(out).Write(bits, 4, 0, 0), kImgEnumUndefined);
  EXPECT_EQ(CFaxWriter(out).Write(bits, 0, 0, 0), kImgEnumUndefined);
  EXPECT_EQ(out.GetBufferSize(), 0u);
}

TEST(FaxEncodeTest, OneBitImagesGetFaxDataUnlessFlateIsAsked) {
  const Bytes bits = MakeBits();
  const struct {
    int32_t asked, used;
  } cases[] = {{kFilterDCT, kFilterCCITT4}, {kFilterJPX, kFilterCCITT4},
               {kFilterCCITT3, kFilterCCITT3}, {kFilterCCITT4, kFilterCCITT4}};
  for (const auto& c : cases) {
    CPixelBuffer px;
    ASSERT_EQ(Fill(px, BufferSpec(1, kW, kH), bits), 0);
    CStream stream(32768);
    int32_t filter = c.asked;
    ASSERT_EQ(px.Encode(stream, kColorRgb, filter, 1, 75), 0) << c.asked;
    EXPECT_EQ(filter, c.used);
    EXPECT_EQ(px.Pixels(), nullptr);
    EXPECT_EQ(Decode(stream.GetPointerAt(8), stream.GetBufferSize() - 8,
                     c.used == kFilterCCITT3 ? 0 : -1),
              bits)
        << c.asked;
  }
}
