// The raster replay of a metafile: ROP2 modes and ternary operations
// applied bit by bit, read back from the bitmap's pixels. Destination,
// pen or brush and source carry 0xAA, 0xCC and 0xF0 in every channel, so
// that each result byte is the operation's own truth table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "metafile/emf_converter.h"
#include "platform/raster_sink.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"

using ZADADU::CEMFConverter;
using ZADADU::CRasterSink;
using ZADADU::PDFMatrix;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;

namespace {

constexpr uint32_t kNullPen = 0x80000008;
constexpr uint32_t kD = 0xAAAAAA, kP = 0xCCCCCC;

// A 100 x 100 unit picture on a 100 x 100 pixel device (the frame in
// hundredths of a millimetre at 100 pixels per 25.4 mm).
EmfHeaderSpec Square100() {
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, 99, 99};
  spec.frame = {0, 0, 2540, 2540};
  spec.devicePx[0] = spec.devicePx[1] = 100;
  spec.deviceMm[0] = spec.deviceMm[1] = 25;
  spec.handles = 4;
  return spec;
}

// The page filled with the destination colour, the pen put away.
EmfWriter Background() {
  EmfWriter w(Square100());
  w.Select(kNullPen).CreateBrush(1, 0, kD).Select(1).Rectangle(-1, -1, 101, 101);
  return w;
}

// The metafile replayed into a bitmap of its size at 72 pixels per inch.
struct Raster {
  explicit Raster(const std::vector<uint8_t>& emf)
      : bytes(emf), converter(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr) {
    EXPECT_EQ(converter.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 100, 100), 0);
    int32_t w = 0, h = 0;
    PDFMatrix toPixels;
    converter.BitmapGeometry(72, w, h, toPixels);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    sink = std::make_unique<CRasterSink>(w, h, 1.0);
    EXPECT_TRUE(sink->Ok());
    EXPECT_EQ(converter.ReplayInto(*sink, toPixels, nullptr), 0);
  }
  uint32_t At(int x, int y) { return sink->PixelAt(x, y); }

  std::vector<uint8_t> bytes;
  CEMFConverter converter;
  std::unique_ptr<CRasterSink> sink;
};

uint32_t Grey(uint32_t byte) { return byte * 0x010101; }

}  // namespace

TEST(RasterSink, Rop2ModesCombinePenAndDestinationBitByBit) {
  struct Case {
    int32_t mode;
    uint32_t byte;
  };
  // P = 0xCC, D = 0xAA: the result byte spells the mode's table.
  const Case cases[] = {{1, 0x00},  {2, 0x11},  {3, 0x22},  {4, 0x33},  {5, 0x44},  {6, 0x55},
                        {7, 0x66},  {8, 0x77},  {9, 0x88},  {10, 0x99}, {11, 0xAA}, {12, 0xBB},
                        {13, 0xCC}, {14, 0xDD}, {15, 0xEE}, {16, 0xFF}};
  for (const Case& c : cases) {
    EmfWriter w = Background();
    w.CreateBrush(2, 0, kP).Select(2).Record(20, {c.mode}).Rectangle(20, 20, 80, 80).Eof();
    Raster r(w.Bytes());
    EXPECT_EQ(r.At(50, 50), Grey(c.byte)) << "mode " << c.mode;
    EXPECT_EQ(r.At(5, 5), kD) << "mode " << c.mode << " outside the shape";
    EXPECT_EQ(r.At(95, 95), kD) << "mode " << c.mode << " outside the shape";
  }
}

TEST(RasterSink, XorPenStrokedTwiceLeavesThePageAsItWas) {
  EmfWriter w = Background();
  w.CreatePen(2, 0, 5, 0x123456).Select(2).Record(20, {7});
  for (int pass = 0; pass < 2; ++pass) w.MoveTo(10, 50).Record(54, {90, 50});
  w.Eof();
  Raster twice(w.Bytes());
  EmfWriter once = Background();
  once.CreatePen(2, 0, 5, 0x123456).Select(2).Record(20, {7}).MoveTo(10, 50).Record(54, {90, 50}).Eof();
  Raster single(once.Bytes());
  EXPECT_EQ(single.At(50, 50), kD ^ 0x123456);
  for (int x = 0; x < 100; x += 7) EXPECT_EQ(twice.At(x, 50), kD) << x;
}

TEST(RasterSink, TernaryOperationsOfBltsCombineBrushSourceAndDestination) {
  struct Case {
    uint32_t rop;
    uint32_t byte;
    const char* name;
  };
  // P = 0xF0 (brush), S = 0xCC (bitmap), D = 0xAA.
  const Case cases[] = {
      {0xCC0020, 0xCC, "SRCCOPY"},   {0xEE0086, 0xEE, "SRCPAINT"},   {0x8800C6, 0x88, "SRCAND"},
      {0x660046, 0x66, "SRCINVERT"}, {0x440328, 0x44, "SRCERASE"},   {0x330008, 0x33, "NOTSRCCOPY"},
      {0x1100A6, 0x11, "NOTSRCERASE"}, {0xC000CA, 0xC0, "MERGECOPY"}, {0xBB0226, 0xBB, "MERGEPAINT"},
      {0xF00021, 0xF0, "PATCOPY"},   {0xFB0A09, 0xFB, "PATPAINT"},   {0x5A0049, 0x5A, "PATINVERT"},
      {0x550009, 0x55, "DSTINVERT"}, {0xB8074A, 0xB8, "PSDPxax"},    {0xE20746, 0xE2, "DSPDxax"},
  };
  const auto dib = zizi_test::PackedDib(4, 4, 24, [](int, int) { return kP; });
  for (const Case& c : cases) {
    EmfWriter w = Background();
    w.CreateBrush(2, 0, 0xF0F0F0).Select(2);
    w.Raw(81, zizi_test::StretchDIBitsBody(20, 20, 60, 60, c.rop, dib));
    w.Eof();
    Raster r(w.Bytes());
    EXPECT_EQ(r.At(50, 50), Grey(c.byte)) << c.name;
    EXPECT_EQ(r.At(5, 5), kD) << c.name << " outside the blt";
  }
}

// The icon trick of printed pages: the picture XORed in, a one-bit mask
// ANDed, the picture XORed again. The mask's colours are its own table's
// (white keeps the page, black lets the picture through), whatever pen
// and brush are selected.
TEST(RasterSink, OneBitDibsOfAnIconMaskTakeTheirTableColours) {
  const auto picture = zizi_test::PackedDib(4, 4, 24, [](int, int) { return 0x3060C0u; });
  const auto mask =
      zizi_test::PackedDib(4, 4, 1, [](int x, int) { return x < 2 ? 1u : 0u; }, {0xFFFFFF, 0x000000});
  for (const uint32_t rop : {0x8800C6u, 0xCC0020u}) {
    EmfWriter w = Background();
    w.CreatePen(2, 0, 1, 0x00FF00).Select(2).CreateBrush(3, 0, 0x0000FF).Select(3).Select(kNullPen);
    if (rop == 0x8800C6u) w.Raw(81, zizi_test::StretchDIBitsBody(20, 20, 60, 60, 0x660046, picture));
    w.Raw(81, zizi_test::StretchDIBitsBody(20, 20, 60, 60, rop, mask));
    if (rop == 0x8800C6u) w.Raw(81, zizi_test::StretchDIBitsBody(20, 20, 60, 60, 0x660046, picture));
    w.Eof();
    Raster r(w.Bytes());
    // Left half: the mask's black; right half: its white.
    EXPECT_EQ(r.At(30, 50), rop == 0x8800C6u ? 0xC06030u : 0u) << std::hex << rop;
    EXPECT_EQ(r.At(70, 50), rop == 0x8800C6u ? kD : 0xFFFFFFu) << std::hex << rop;
  }
}

// ALPHABLEND: the constant alpha (bits 16 to 23 of the blend function)
// mixes the source with the page; with bit 24 the source's own alpha
// (colours premultiplied by it) lets the page through where it is low.
TEST(RasterSink, AlphaBlendMixesTheSourceWithThePageByItsAlphas) {
  struct Case {
    uint32_t blend;
    uint32_t pixel;  // 0xAARRGGBB of every source pixel
    int bits;
    uint32_t want;
  };
  // The page is 0xAAAAAA; the source white, black or premultiplied black.
  const Case cases[] = {
      {0x00FF0000, 0xFFFFFF, 24, 0xFFFFFF},    // opaque
      {0x00800000, 0xFFFFFF, 24, 0xD5D5D5},    // half: (255 + 170) / 2
      {0x00000000, 0x000000, 24, kD},          // none
      {0x01FF0000, 0x00000000, 32, kD},        // transparent pixels
      {0x01FF0000, 0x80000000, 32, 0x555555},  // half-covering black
      {0x01800000, 0x80000000, 32, 0x808080},  // both halves: a quarter
      {0x01FF0000, 0xFF102030, 32, 0x302010},  // the sink reads 0xBBGGRR
  };
  for (const Case& c : cases) {
    const auto dib = zizi_test::PackedDib(4, 4, c.bits, [&](int, int) { return c.pixel; });
    zizi_test::BltSpec blt;
    blt.x = 20, blt.y = 20, blt.cx = 60, blt.cy = 60, blt.rop = c.blend, blt.cxSrc = 4, blt.cySrc = 4;
    EmfWriter w = Background();
    w.Raw(114, zizi_test::BltBody(true, blt, dib)).Eof();
    Raster r(w.Bytes());
    SCOPED_TRACE(std::to_string(c.blend) + " " + std::to_string(c.pixel));
    const uint32_t got = r.At(50, 50);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(double((got >> shift) & 0xFF), double((c.want >> shift) & 0xFF), 2) << std::hex << got;
    EXPECT_EQ(r.At(5, 5), kD);
  }
}

TEST(RasterSink, ColourBltsWithoutBitsApplyTheirOperationToTheRectangle) {
  struct Case {
    uint32_t rop;
    uint32_t byte;
  };
  const Case cases[] = {{0x5A0049, 0x5A}, {0x550009, 0x55}, {0xF00021, 0xF0}, {0x000042, 0x00}, {0xFF0062, 0xFF}};
  for (const Case& c : cases) {
    EmfWriter w = Background();
    zizi_test::BltSpec blt;
    blt.x = 20, blt.y = 20, blt.cx = 60, blt.cy = 60, blt.rop = c.rop;
    w.CreateBrush(2, 0, 0xF0F0F0).Select(2).Raw(76, zizi_test::BltBody(false, blt, {})).Eof();
    Raster r(w.Bytes());
    EXPECT_EQ(r.At(50, 50), Grey(c.byte)) << std::hex << c.rop;
    EXPECT_EQ(r.At(90, 90), kD) << std::hex << c.rop;
  }
}

TEST(RasterSink, HatchedBrushDrawsItsLinesOverItsBackground) {
  EmfWriter w(Square100());
  // A cross hatch in red on white (opaque background mode).
  w.Select(kNullPen).SetBkMode(2).SetBkColor(0xFFFFFF).CreateBrush(1, 2, 0x0000FF, 4).Select(1);
  w.Rectangle(0, 0, 100, 100).Eof();
  Raster r(w.Bytes());
  int red = 0, white = 0;
  for (int y = 10; y < 90; ++y)
    for (int x = 10; x < 90; ++x) {
      const uint32_t v = r.At(x, y);
      if (v == 0x0000FF) ++red;
      if (v == 0xFFFFFF) ++white;
      ASSERT_TRUE(v == 0x0000FF || v == 0xFFFFFF) << x << "," << y << " " << std::hex << v;
    }
  EXPECT_GT(red, 80 * 80 / 10);
  EXPECT_GT(white, 80 * 80 / 2);
}

TEST(RasterSink, PageBitmapsBeyondTheCapTakeALowerResolution) {
  constexpr double kPixels = CEMFConverter::kMaxBitmapPixels, kSide = CEMFConverter::kMaxBitmapSide;
  EmfWriter w = Background();
  w.Eof();
  const std::vector<uint8_t> bytes = w.Bytes();
  struct Case {
    double width, height, resolution;  // points, pixels per inch
  };
  // A large square page at 600 pixels per inch, a long strip whose long
  // side alone passes the cap, and an A4 page within it.
  for (const Case& c : {Case{14400, 14400, 600}, Case{14400, 100, 600}, Case{595, 842, 150}}) {
    CEMFConverter converter(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(converter.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, c.width, c.height), 0);
    int32_t width = 0, height = 0;
    PDFMatrix toPixels;
    converter.BitmapGeometry(c.resolution, width, height, toPixels);
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const double wantW = std::trunc(c.resolution * c.width / 72), wantH = std::trunc(c.resolution * c.height / 72);
    if (wantW * wantH <= kPixels && std::max(wantW, wantH) <= kSide) {
      EXPECT_EQ(width, wantW);
      EXPECT_EQ(height, wantH);
      continue;
    }
    EXPECT_LE(double(width) * height, kPixels);
    EXPECT_LE(std::max(width, height), kSide);
    // Not much lower than the cap allows, one resolution for both sides.
    EXPECT_TRUE(double(width) * height >= 0.98 * kPixels || std::max(width, height) >= 0.98 * kSide);
    EXPECT_NEAR(double(width) / height, c.width / c.height, c.width / c.height * 0.02);
  }
}

namespace {

// The rows are made at the start of the sink's own memory, which the
// caller then keeps: the sink frees nothing and draws nothing more.
TEST(RasterSink, RowsAreTakenWithTheMemoryTheyLieIn) {
  ZADADU::RasterMemory rows;
  {
    CRasterSink sink(3, 2, 1.0);
    ASSERT_TRUE(sink.Ok());
    rows = sink.TakeRows();
    ASSERT_NE(rows.block, nullptr);
    EXPECT_GE(rows.size, size_t{3 * 2 * 4});
    EXPECT_FALSE(sink.Ok());
    EXPECT_EQ(sink.TakeRows().block, nullptr) << "taken once";
  }
  // A white page: B, G, R of each pixel set, each row padded to 4 bytes
  // with zeros.
  const std::vector<uint8_t> white = {255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0};
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(std::vector<uint8_t>(rows.block.get() + 12 * y, rows.block.get() + 12 * (y + 1)), white) << y;
}

}  // namespace

// Each bit of an operation's result is the index's bit for that bit's
// pattern, source and destination; the fourth byte is never set.
TEST(RasterSink, OperationsFollowTheirIndexBitByBit) {
  // The low byte holds all eight combinations of (p, s, d).
  const uint32_t words[][3] = {
      {0xF0, 0xCC, 0xAA}, {0xFF00F0F0, 0x0F0FCCCC, 0x33CC55AA}, {0xA5A5A5, 0x5A5A5A, 0xFFFFFF}};
  for (uint32_t index = 0; index < 256; ++index) {
    for (const auto& w : words) {
      uint32_t want = 0;
      for (int b = 0; b < 24; ++b) {
        const uint32_t i = (((w[0] >> b) & 1) << 2) | (((w[1] >> b) & 1) << 1) | ((w[2] >> b) & 1);
        want |= ((index >> i) & 1) << b;
      }
      ASSERT_EQ(ZADADU::ApplyRop3(index << 16, w[0], w[1], w[2]), want) << "index " << index;
    }
  }
}
