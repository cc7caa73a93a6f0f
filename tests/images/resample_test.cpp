#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "images/image_errors.h"
#include "images/pixel_buffer.h"
#include "pixel_helpers.h"

using namespace ZADADU;
using zizi_test::BufferSpec;
using zizi_test::Fill;
using zizi_test::Rows;
using Bytes = std::vector<uint8_t>;

namespace {

double Mean(const Bytes& b) {
  double s = 0;
  for (uint8_t v : b) s += v;
  return b.empty() ? 0 : s / double(b.size());
}

}  // namespace

TEST(ResampleTest, EqualSizeCopiesPixelsIntoTheKindsLayout) {
  const Bytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{24, 2, 2}, rgb), 0);
  ASSERT_EQ(buf.Resample(2, 2, 8, 0), 0);
  EXPECT_EQ(Rows(buf), rgb);

  CPixelBuffer cmyk;
  const Bytes c = {1, 2, 3, 4, 200, 100, 50, 25};
  ASSERT_EQ(Fill(cmyk, BufferSpec{32, 2, 1, 0, false, true}, c), 0);
  ASSERT_EQ(cmyk.Resample(2, 1, 8, 1), 0);
  EXPECT_TRUE(cmyk.IsCMYK());
  EXPECT_EQ(Rows(cmyk), c);

  CPixelBuffer bgr;
  ASSERT_EQ(Fill(bgr, BufferSpec{24, 1, 1, 0, true}, {255, 0, 0}), 0);  // blue
  ASSERT_EQ(bgr.Resample(1, 1, 8, 1), 0);
  EXPECT_EQ(Rows(bgr), (Bytes{255, 255, 0, 0}));
}

TEST(ResampleTest, HalvingUsesWeights64_128_64WithMirroredEdge) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{8, 8, 1}, {0, 32, 64, 96, 128, 160, 192, 224}), 0);
  ASSERT_EQ(buf.Resample(4, 1, 8, 0), 0);
  EXPECT_EQ(buf.BitsPerPixel(), 8);  // gray stays gray whatever the kind
  // Column -1 reads column 1: (64 x 32 + 128 x 0 + 64 x 32) / 256 = 16.
  EXPECT_EQ(Rows(buf), (Bytes{16, 64, 128, 192}));
}

TEST(ResampleTest, CheckerboardHalvesToMidGray) {
  Bytes board;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) board.push_back(((x + y) & 1) ? 255 : 0);
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{8, 8, 8}, board), 0);
  ASSERT_EQ(buf.Resample(4, 4, 32, 2), 0);
  EXPECT_EQ(Rows(buf), Bytes(16, 127));
}

TEST(ResampleTest, GradientKeepsItsMeanWhenEnlargedAndShrunk) {
  Bytes grad;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) grad.push_back(uint8_t(x * 4));
  for (auto size : {std::pair<uint32_t, uint32_t>{100, 70}, {21, 13}}) {
    CPixelBuffer buf;
    ASSERT_EQ(Fill(buf, BufferSpec{8, 64, 40}, grad), 0);
    ASSERT_EQ(buf.Resample(size.first, size.second, 8, 2), 0);
    EXPECT_EQ(buf.Width(), size.first);
    // Destination pixel i is centred on source column i x old / new.
    const double centres = (size.first - 1) * 64.0 / size.first / 2;
    EXPECT_NEAR(Mean(Rows(buf)), 4 * centres, 2.0);
    // Still increasing from left to right.
    const Bytes row = Rows(buf);
    EXPECT_LT(row[0], row[size.first - 1]);
  }
}

// Shrunk by any factor, across the 512 times where the weights of the
// triangle would round away, a picture of one colour keeps it in every
// layout and kind: each target pixel is what the same pixel converts to
// at its own size.
TEST(ResampleTest, FarShrinkingKeepsTheColourInEveryLayout) {
  struct Layout {
    const char* name;
    BufferSpec spec;  // one pixel
    Bytes pixel;
  };
  const Layout layouts[] = {
      {"gray", {8, 1, 1}, {200}},
      {"rgb", {24, 1, 1}, {200, 120, 40}},
      {"bgr", {24, 1, 1, 0, true}, {40, 120, 200}},
      {"rgb32", {32, 1, 1}, {200, 120, 40, 0}},
      {"cmyk", {32, 1, 1, 0, false, true}, {10, 60, 120, 30}},
  };
  for (const Layout& l : layouts) {
    for (int kind : {0, 1, 2}) {
      CPixelBuffer one;
      ASSERT_EQ(Fill(one, l.spec, l.pixel), 0);
      ASSERT_EQ(one.Resample(1, 1, 8, kind), 0);
      const Bytes expected = Rows(one);
      for (uint32_t shrink : {2u, 300u, 511u, 512u, 513u, 1000u, 4000u}) {
        SCOPED_TRACE(std::string(l.name) + " kind " + std::to_string(kind) + " shrink " + std::to_string(shrink));
        BufferSpec spec = l.spec;
        spec.width = 3 * shrink;
        spec.height = 2;
        Bytes pixels;
        for (uint32_t i = 0; i < spec.width * spec.height; ++i) pixels.insert(pixels.end(), l.pixel.begin(), l.pixel.end());
        CPixelBuffer buf;
        ASSERT_EQ(Fill(buf, spec, pixels), 0);
        ASSERT_EQ(buf.Resample(3, 2, 8, kind), 0);
        Bytes all;
        for (int i = 0; i < 6; ++i) all.insert(all.end(), expected.begin(), expected.end());
        EXPECT_EQ(Rows(buf), all);
      }
    }
  }
}

// Each target pixel is the mean of the pixels it covers: away from the
// edges a ramp shrinks to its value at the pixel's centre, and columns of
// black and white to mid gray (a few pixels picked would give black or
// white), in both directions, on both sides of 512 times.
TEST(ResampleTest, FarShrunkPixelsAreMeansOfThoseTheyCover) {
  for (uint32_t shrink : {100u, 511u, 513u, 2000u}) {
    SCOPED_TRACE(shrink);
    const uint32_t n = 8, length = n * shrink;
    Bytes ramp, stripes;
    for (uint32_t x = 0; x < length; ++x) {
      ramp.push_back(uint8_t(uint64_t{x} * 256 / length));
      stripes.push_back(x % 2 ? 255 : 0);
    }
    for (const Bytes* line : {&ramp, &stripes}) {
      CPixelBuffer wide, tall;
      ASSERT_EQ(Fill(wide, BufferSpec{8, length, 1}, *line), 0);
      ASSERT_EQ(Fill(tall, BufferSpec{8, 1, length}, *line), 0);
      ASSERT_EQ(wide.Resample(n, 1, 8, 2), 0);
      ASSERT_EQ(tall.Resample(1, n, 8, 2), 0);
      const Bytes a = Rows(wide), b = Rows(tall);
      ASSERT_EQ(a.size(), n);
      ASSERT_EQ(b.size(), n);
      // Target pixel i is centred on source pixel i x shrink (the ramp is
      // rounded down, and so is the mean).
      for (uint32_t i = 1; i + 1 < n; ++i) {
        const double mean = line == &ramp ? double(i) * 256 / n : 127.5;
        EXPECT_NEAR(a[i], mean, 2.0) << i;
        EXPECT_NEAR(b[i], mean, 2.0) << i;
      }
    }
  }
}

// A tall source placed wide is resampled column by column first, a wide
// one placed tall row by row first: the one is the other transposed,
// pixel for pixel, in every layout.
TEST(ResampleTest, TallAndWideSourcesAreEachOthersTranspose) {
  const uint32_t across = 3, along = 300, targetAcross = 40, targetAlong = 7;
  for (uint32_t bits : {8u, 24u, 32u}) {
    SCOPED_TRACE(bits);
    const uint32_t n = bits / 8;
    const bool cmyk = bits == 32;
    Bytes tall(size_t{across} * along * n), wide(tall.size());
    for (uint32_t y = 0; y < along; ++y)
      for (uint32_t x = 0; x < across; ++x)
        for (uint32_t c = 0; c < n; ++c) {
          const uint8_t v = uint8_t((y * 7 + x * 50 + c * 30) % 256);
          tall[(size_t{y} * across + x) * n + c] = v;
          wide[(size_t{x} * along + y) * n + c] = v;
        }
    CPixelBuffer a, b;
    ASSERT_EQ(Fill(a, BufferSpec{uint8_t(bits), across, along, 0, false, cmyk}, tall), 0);
    ASSERT_EQ(Fill(b, BufferSpec{uint8_t(bits), along, across, 0, false, cmyk}, wide), 0);
    const int32_t kind = cmyk ? 1 : 0;
    // a: 3 x 300 into 40 x 7; b: 300 x 3 into 7 x 40.
    ASSERT_EQ(a.Resample(targetAcross, targetAlong, 8, kind), 0);
    ASSERT_EQ(b.Resample(targetAlong, targetAcross, 8, kind), 0);
    const Bytes ra = Rows(a), rb = Rows(b);
    const uint32_t m = uint32_t(ra.size()) / (targetAlong * targetAcross);
    ASSERT_EQ(ra.size(), rb.size());
    for (uint32_t y = 0; y < targetAlong; ++y)
      for (uint32_t x = 0; x < targetAcross; ++x)
        for (uint32_t c = 0; c < m; ++c)
          ASSERT_EQ(ra[(size_t{y} * targetAcross + x) * m + c], rb[(size_t{x} * targetAlong + y) * m + c])
              << x << "," << y << " " << c;
  }
}

TEST(ResampleTest, SourceAndTargetChecks) {
  struct Case {
    const char* name;
    BufferSpec spec;
    uint32_t w, h;
    int kind;
    EngineResult result;
  } cases[] = {
      {"one_bit", {1, 8, 1}, 4, 1, 0, kImgColorSpaceRead},
      {"bad_kind", {24, 1, 1}, 1, 1, 3, kImgColorSpaceRead},
      {"zero_width", {24, 1, 1}, 0, 1, 0, kImgInvalidValue},
      {"absurd_size", {24, 1, 1}, 0x10000000, 0x100, 0, kImgInvalidValue},
  };
  for (const Case& c : cases) {
    CPixelBuffer buf;
    ASSERT_EQ(Fill(buf, c.spec, Bytes(16, 0)), 0);
    uint8_t* before = buf.Pixels();
    EXPECT_EQ(buf.Resample(c.w, c.h, 8, c.kind), c.result) << c.name;
    EXPECT_EQ(buf.Pixels(), before) << c.name;
  }
}

// Gray samples of 2 and 4 bits (a minimum that is white too) and 2-bit
// palettes are resampled, not refused.
TEST(ResampleTest, TwoAndFourBitSources) {
  struct Case {
    const char* name;
    BufferSpec spec;
    Bytes rows;
    int kind;
    Bytes expected;
  } cases[] = {
      {"two_bit_gray", {2, 8, 1}, {0xAA, 0xAA}, 0, {170, 170}},
      {"two_bit_gray_zero", {2, 4, 1}, {0x00}, 0, {0, 0}},
      {"four_bit_gray", {4, 8, 1}, {0x88, 0x88, 0x88, 0x88}, 0, {136, 136}},
      {"four_bit_min_is_white", {4, 8, 1, 0, false, false, true}, {0x88, 0x88, 0x88, 0x88}, 0, {119, 119}},
      {"two_bit_palette",
       {2, 8, 1, 0, false, false, false, {0, 0, 0, 200, 120, 40, 0, 0, 255, 255, 255, 255}},
       {0x55, 0x55},
       0,
       {200, 120, 40, 200, 120, 40}},
      {"two_bit_palette_gray", {2, 8, 1, 0, false, false, false, {0, 0, 0, 90, 90, 90}}, {0x55, 0x55}, 2, {90, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPixelBuffer buf;
    ASSERT_EQ(Fill(buf, c.spec, c.rows), 0);
    ASSERT_EQ(buf.Resample(2, 1, 8, c.kind), 0);
    EXPECT_EQ(Rows(buf), c.expected);
  }
}

TEST(ResampleTest, PaletteSources) {
  // A black-and-white palette comes back as gray even for an RGB target.
  CPixelBuffer bw;
  ASSERT_EQ(Fill(bw, BufferSpec{8, 2, 1, 0, false, false, false, {255, 250, 251, 0, 0, 0}},
                 {0, 1}),
            0);
  ASSERT_EQ(bw.Resample(2, 1, 8, 0), 0);
  EXPECT_EQ(bw.BitsPerPixel(), 8);
  EXPECT_EQ(bw.PaletteCount(), 0u);
  EXPECT_EQ(Rows(bw), (Bytes{GrayFromRGB(255, 250, 251), 0}));

  CPixelBuffer colour;
  ASSERT_EQ(Fill(colour, BufferSpec{4, 2, 1, 0, false, false, false, {255, 0, 0, 0, 0, 255}},
                 {0x01}),
            0);
  ASSERT_EQ(colour.Resample(2, 1, 8, 0), 0);
  EXPECT_EQ(colour.BitsPerPixel(), 24);
  EXPECT_EQ(Rows(colour), (Bytes{255, 0, 0, 0, 0, 255}));
}

TEST(DitherTest, ErrorSharesAndThreshold) {
  struct Case {
    Bytes row;          // two pixels; the first row runs right to left
    uint8_t expected;   // the bits of the row
  } cases[] = {
      {{79, 140}, 0x00},   // 140 is black and passes 61: 79 + 61 = 140, black
      {{80, 140}, 0x80},   // 80 + 61 = 141, white
      {{80, 141}, 0x40},   // 141 is white and passes -49: 31, black
      {{255, 255}, 0xC0},
  };
  for (const Case& c : cases) {
    CPixelBuffer buf;
    ASSERT_EQ(Fill(buf, BufferSpec{8, 2, 1}, c.row), 0);
    ASSERT_EQ(buf.DitherTo1Bit(8), 0);
    EXPECT_EQ(buf.BitsPerPixel(), 1);
    EXPECT_EQ(Rows(buf), Bytes{c.expected}) << int(c.row[0]) << "," << int(c.row[1]);
  }
}

TEST(DitherTest, SecondRowRunsLeftToRight) {
  CPixelBuffer buf;
  // Left to right: 140 is black and gives 61 to the right: 141, white.
  // Right to left it would be 80 black and the left pixel white.
  ASSERT_EQ(Fill(buf, BufferSpec{8, 2, 2}, {255, 255, 140, 80}), 0);
  ASSERT_EQ(buf.DitherTo1Bit(32), 0);
  EXPECT_EQ(buf.Stride(), 4);
  EXPECT_EQ(Rows(buf), (Bytes{0xC0, 0x40}));
}

TEST(DitherTest, MidGrayGivesHalfTheBitsWhite) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{8, 64, 64}, Bytes(64 * 64, 128)), 0);
  ASSERT_EQ(buf.DitherTo1Bit(8), 0);
  int white = 0;
  for (uint8_t b : Rows(buf)) white += __builtin_popcount(b);
  EXPECT_NEAR(white / 4096.0, 128 / 255.0, 0.02);
  CPixelBuffer rgb;
  ASSERT_EQ(Fill(rgb, BufferSpec{24, 1, 1}, {1, 2, 3}), 0);
  EXPECT_EQ(rgb.DitherTo1Bit(8), kImgColorCount);
}

TEST(QuantizeTest, PhotoLikeImageKeeps256ColoursWithSmallError) {
  const uint32_t w = 96, h = 64;
  Bytes img;
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      const int noise = int((seed >> 16) % 9) - 4;
      const double fx = double(x) / w, fy = double(y) / h;
      auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
      img.push_back(clamp(255 * fx + noise));
      img.push_back(clamp(200 * fy + 40 * std::sin(fx * 6) + noise));
      img.push_back(clamp(128 + 100 * std::cos((fx + fy) * 4) + noise));
    }
  }
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{24, w, h, -int32_t(w * 3)}, img), 0);  // bottom-up source
  ASSERT_EQ(buf.QuantizeTo8Bit(256, 32), 0);
  EXPECT_EQ(buf.BitsPerPixel(), 8);
  ASSERT_EQ(buf.PaletteCount(), 256u);
  EXPECT_GT(buf.Stride(), 0);
  const uint8_t* pal = buf.Palette();
  const Bytes idx = Rows(buf);
  double err = 0;
  std::set<uint8_t> used;
  for (size_t i = 0; i < idx.size(); ++i) {
    used.insert(idx[i]);
    for (int k = 0; k < 3; ++k) err += std::abs(int(pal[idx[i] * 3 + k]) - int(img[i * 3 + k]));
  }
  EXPECT_LE(used.size(), 256u);
  EXPECT_GT(used.size(), 64u);
  EXPECT_LT(err / (idx.size() * 3.0), 8.0);
}

TEST(QuantizeTest, RefusesOtherDepths) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{8, 1, 1}, {1}), 0);
  EXPECT_EQ(buf.QuantizeTo8Bit(256, 8), kImgColorCount);
  EXPECT_EQ(buf.QuantizeTo8Bit(0, 8), kImgInvalidValue);
}
