/*
 * Builds small images from literal bytes, runs CPixelBuffer operations on them and compares the
 * result with values worked out by hand. Most tests call Fill to attach a heap block, then one or
 * more operations, then Rows to read the pixels back top row first and without padding, so stride
 * sign and padding drop out of the comparison. Pointer comparisons on Pixels() show where an
 * operation must leave the block alone instead of allocating a new one. Several tests chain
 * operations on one buffer, so their later expectations depend on the earlier steps.
 */
#include "images/pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "images/image_errors.h"
#include "pixel_helpers.h"

using namespace ZADADU;
using zizi_test::BufferSpec;
using zizi_test::Fill;
using zizi_test::Rows;
using Bytes = std::vector<uint8_t>;

// Sizes are rounded up in bits and then given in bytes: 24 bits x 3 pixels is 72 bits, which
// becomes 96 at alignment 32, or 12 bytes. The alignment 24 rows match (n + 23) & ~23 and not
// multiples of 24: 40 bits stay 40 (5 bytes), while 48 bits become 64 (8 bytes).
TEST(PixelBufferTest, RowBytesTable) {
  struct Case {
    uint32_t bits, width, alignment;
    uint64_t expected;
  } cases[] = {
      {1, 1, 8, 1},   {1, 9, 8, 2},   {1, 9, 16, 2},  {1, 17, 16, 4}, {24, 3, 32, 12},
      {24, 1, 32, 4}, {8, 3, 16, 4},  {8, 5, 24, 5},  {8, 6, 24, 8},  {4, 3, 8, 2},
      {32, 0xFFFFFFFFu, 32, uint64_t{0xFFFFFFFF} * 4},  // no 32-bit wrap
  };
  for (const Case& c : cases)
    EXPECT_EQ(CPixelBuffer::RowBytes(c.bits, c.width, c.alignment), c.expected)
        << c.bits << " bits x " << c.width << " align " << c.alignment;
}

// Four rows with a stride of 4 need 16 bytes but the block has 10. The block must come from the
// malloc family, because Attach takes it over even when it returns an error.
TEST(PixelBufferTest, AttachRefusesRowsOutsideTheBlock) {
  CPixelBuffer buf;
  uint8_t* block = static_cast<uint8_t*>(std::calloc(10, 1));
  uint32_t size = 10;
  uint8_t* pal = nullptr;
  EXPECT_EQ(buf.Attach(block, size, false, 4, 4, 4, 8, false, false, false, pal, 0, false),
            kImgBufferTooShort);
  EXPECT_EQ(block, nullptr);  // ownership moved and the block was freed
  EXPECT_EQ(buf.Pixels(), nullptr);
}

// One pixel converted to each target, checked byte by byte.
struct ConvertCase {
  const char* name;
  BufferSpec spec;
  Bytes pixel;
  // 0 is RGB, 1 is CMYK, and the test treats other values as gray.
  int kind;  // target ColorKind
  // Colours for set and clear bits of 1-bit images. RGB words hold red in the low byte (0x030201
  // gives 1, 2, 3), CMYK words hold cyan in the high byte (0x01020304 gives 1, 2, 3, 4), and gray
  // is a plain level.
  PackedColor colour1, colour0;
  Bytes expected;
};

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

// Besides the bytes, this checks the state a conversion must leave behind: the new depth, the CMYK
// flag, channels in normal order and no palette, since the pixels now carry their own colour.
TEST_P(ConvertTest, ConvertsOnePixel) {
  const ConvertCase& c = GetParam();
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, c.spec, c.pixel), 0);
  EngineResult r = c.kind == 0   ? buf.ConvertToRGB(c.colour1, c.colour0, 8)
                   : c.kind == 1 ? buf.ConvertToCMYK(c.colour1, c.colour0, 8)
                                 : buf.ConvertToGray(c.colour1, c.colour0, 8);
  ASSERT_EQ(r, 0);
  const uint8_t bits = c.kind == 0 ? 24 : (c.kind == 1 ? 32 : 8);
  EXPECT_EQ(buf.BitsPerPixel(), bits);
  EXPECT_EQ(buf.IsCMYK(), c.kind == 1);
  EXPECT_FALSE(buf.Reversed());
  EXPECT_EQ(buf.PaletteCount(), 0u);
  // Reads expected.size() bytes straight from the top row, so expected must not be longer than the
  // converted row.
  Bytes got(buf.TopRow(), buf.TopRow() + c.expected.size());
  EXPECT_EQ(got, c.expected);
}

// Arguments are positional: bits, width, height, stride, reversed, cmyk, minIsWhite, palette. The
// entry count comes from the palette size, at 3 bytes per entry or 4 with cmyk.
const BufferSpec k16{16, 1, 1};
const BufferSpec k24{24, 1, 1};
const BufferSpec k24Rev{24, 1, 1, 0, true};
const BufferSpec kCMYK{32, 1, 1, 0, false, true};
const BufferSpec kCMYKRev{32, 1, 1, 0, true, true};
const BufferSpec kRGB32Rev{32, 1, 1, 0, true, false};
const BufferSpec k1{1, 1, 1};
const BufferSpec k1White{1, 1, 1, 0, false, false, true};
const BufferSpec k1Pal3{1, 1, 1, 0, false, false, false, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
const BufferSpec k1Pal2{1, 1, 1, 0, false, false, false, {10, 20, 30, 40, 50, 60}};
const BufferSpec k4Pal{4, 1, 1, 0, false, false, false, {10, 20, 30, 40, 50, 60}};
const BufferSpec k8PalRev{8, 1, 1, 0, true, false, false, {1, 2, 3, 30, 20, 10}};
const BufferSpec k8PalCMYK{8, 1, 1, 0, false, true, false, {0, 0, 0, 0, 0, 0, 0, 255}};

// Worked values: 0x7FFF holds 31 in each 5-bit channel, and 31 << 3 is 248. RGB 10, 20, 30 inverts
// to 245, 235, 225; the smallest, 225, becomes K and is taken off the others, leaving 20, 10, 0.
// From CMYK the inverted ink and inverted K are multiplied: 127 * 127 / 255 is 63. A 1-bit image
// uses its palette with two entries but not with three, and index 15 in a two-entry palette takes
// the last entry.
INSTANTIATE_TEST_SUITE_P(
    Pixels, ConvertTest,
    ::testing::Values(
        ConvertCase{"rgb555_white", k16, {0xFF, 0x7F}, 0, 0, 0, {248, 248, 248}},
        ConvertCase{"rgb555_channels", k16, {0x1F, 0x7C}, 0, 0, 0, {248, 0, 248}},
        ConvertCase{"red_to_cmyk", k24, {255, 0, 0}, 1, 0, 0, {0, 255, 255, 0}},
        ConvertCase{"rgb_to_cmyk", k24, {10, 20, 30}, 1, 0, 0, {20, 10, 0, 225}},
        ConvertCase{"rgb_to_gray", k24, {255, 0, 0}, 2, 0, 0, {(255 * 6969) >> 15}},
        ConvertCase{"bgr_to_rgb", k24Rev, {1, 2, 3}, 0, 0, 0, {3, 2, 1}},
        ConvertCase{"black_cmyk_to_rgb", kCMYK, {0, 0, 0, 255}, 0, 0, 0, {0, 0, 0}},
        ConvertCase{"black_cmyk_to_gray", kCMYK, {0, 0, 0, 255}, 2, 0, 0, {0}},
        ConvertCase{"white_cmyk_to_rgb", kCMYK, {0, 0, 0, 0}, 0, 0, 0, {255, 255, 255}},
        ConvertCase{"white_cmyk_to_gray", kCMYK, {0, 0, 0, 0}, 2, 0, 0, {255}},
        ConvertCase{"cmyk_mix_to_rgb", kCMYK, {128, 0, 255, 128}, 0, 0, 0, {63, 127, 0}},
        ConvertCase{"kymc_to_cmyk", kCMYKRev, {4, 3, 2, 1}, 1, 0, 0, {1, 2, 3, 4}},
        ConvertCase{"bgrx_to_rgb", kRGB32Rev, {1, 2, 3, 9}, 0, 0, 0, {3, 2, 1}},
        ConvertCase{"bit_set_white", k1, {0x80}, 2, 255, 0, {255}},
        ConvertCase{"bit_set_min_is_white", k1White, {0x80}, 2, 255, 0, {0}},
        ConvertCase{"bit_colours_rgb", k1, {0x00}, 0, 0xFFFFFF, 0x030201, {1, 2, 3}},
        ConvertCase{"bit_colours_cmyk", k1, {0x80}, 1, 0x01020304, 0, {1, 2, 3, 4}},
        ConvertCase{"three_entry_palette_ignored", k1Pal3, {0x80}, 0, 0x332211, 0,
                    {0x11, 0x22, 0x33}},
        ConvertCase{"two_entry_palette_used", k1Pal2, {0x80}, 0, 0xFFFFFF, 0, {40, 50, 60}},
        ConvertCase{"index_past_palette_takes_last", k4Pal, {0xF0}, 0, 0, 0, {40, 50, 60}},
        ConvertCase{"reversed_palette", k8PalRev, {1}, 0, 0, 0, {10, 20, 30}},
        ConvertCase{"cmyk_palette_to_rgb", k8PalCMYK, {1}, 0, 0, 0, {0, 0, 0}},
        ConvertCase{"rgb_palette_to_cmyk", k4Pal, {0x00}, 1, 0, 0, {20, 10, 0, 225}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a palette, 2, 4 and 8-bit pixels pass through the three conversions with a success code,
// so a caller can't take a result of 0 as proof that the format changed. The unchanged pointer
// shows that nothing was reallocated.
TEST(PixelBufferTest, UnpalettedIndexedImagesAreLeftAlone) {
  for (uint8_t bits : {2, 4, 8}) {
    CPixelBuffer buf;
    ASSERT_EQ(Fill(buf, BufferSpec{bits, 2, 1}, {0x5A}), 0);
    uint8_t* before = buf.Pixels();
    EXPECT_EQ(buf.ConvertToRGB(0xFFFFFF, 0, 8), 0);
    EXPECT_EQ(buf.ConvertToCMYK(0, 255, 8), 0);
    EXPECT_EQ(buf.ConvertToGray(255, 0, 8), 0);
    EXPECT_EQ(buf.BitsPerPixel(), bits);
    EXPECT_EQ(buf.Pixels(), before);
  }
}

// Alignments 12 and 0 are rejected as invalid values, while a depth of 3 bits can be attached and
// is refused only when an operation has to interpret or re-lay the rows.
TEST(PixelBufferTest, ConversionArgumentErrors) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{24, 1, 1}, {1, 2, 3}), 0);
  EXPECT_EQ(buf.ConvertToGray(255, 0, 12), kImgInvalidValue);
  EXPECT_EQ(buf.AlignRows(0), kImgInvalidValue);
  CPixelBuffer odd;
  ASSERT_EQ(Fill(odd, BufferSpec{3, 8, 1}, {0, 0, 0}), 0);
  EXPECT_EQ(odd.ConvertToCMYK(0, 255, 8), kImgColorCount);
  EXPECT_EQ(odd.AlignRows(32), kImgColorCount);
}

TEST(PixelBufferTest, ConvertsEveryRowOfABottomUpImageWithPaddedRows) {
  CPixelBuffer buf;
  // Each row has 6 bytes of pixels and 2 of padding, stored bottom-up. A conversion that walked
  // the block as one run would read padding as colour.
  BufferSpec s{24, 2, 3, -8};
  ASSERT_EQ(Fill(buf, s, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}), 0);
  ASSERT_EQ(buf.ConvertToCMYK(0, 255, 32), 0);
  EXPECT_GT(buf.Stride(), 0);
  const Bytes rows = Rows(buf);
  ASSERT_EQ(rows.size(), 24u);
  uint8_t px[4];
  CMYKFromRGB(13, 14, 15, px);  // bottom row, first pixel
  // Two CMYK pixels take 8 bytes a row, so offset 16 starts the third row from the top, whose
  // source bytes begin with 13, 14, 15.
  EXPECT_EQ(Bytes(rows.begin() + 16, rows.begin() + 20), Bytes(px, px + 4));
}

// A row of 4 pixels at 24 bits is 12 bytes, already a multiple of 4, so the top-down block is
// kept. With stride -12 the size fits too, but the rows still have to be rewritten top-down.
TEST(PixelBufferTest, AlignRowsKeepsAlignedTopDownRowsAndReLaysBottomUpOnes) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                      21, 22, 23, 24};
  CPixelBuffer top;
  ASSERT_EQ(Fill(top, BufferSpec{24, 4, 2}, data), 0);
  uint8_t* before = top.Pixels();
  EXPECT_EQ(top.AlignRows(32), 0);
  EXPECT_EQ(top.Pixels(), before);

  CPixelBuffer bottom;
  ASSERT_EQ(Fill(bottom, BufferSpec{24, 4, 2, -12}, data), 0);
  EXPECT_EQ(bottom.AlignRows(32), 0);
  EXPECT_EQ(bottom.Stride(), 12);
  EXPECT_EQ(Rows(bottom), data);

  CPixelBuffer narrow;
  ASSERT_EQ(Fill(narrow, BufferSpec{8, 3, 2}, {1, 2, 3, 4, 5, 6}), 0);
  EXPECT_EQ(narrow.AlignRows(32), 0);
  // Three bytes grow to four; Rows then skips the padding byte, so the data compares equal.
  EXPECT_EQ(narrow.Stride(), 4);
  EXPECT_EQ(Rows(narrow), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(PixelBufferTest, CropIgnoresFullAndOutOfRangeRectangles) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{8, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);
  uint8_t* before = buf.Pixels();
  // In order: the full image, a right edge past the width, a negative left edge, left beyond
  // right, and bottom above top. They count as nothing to do, not as errors, so Crop returns 0.
  const PixelRect bad[] = {{0, 0, 3, 3}, {0, 0, 4, 2}, {-1, 0, 2, 2}, {2, 0, 1, 2}, {0, 2, 2, 1}};
  for (const PixelRect& r : bad) EXPECT_EQ(buf.Crop(&r), 0);
  EXPECT_EQ(buf.Crop(nullptr), 0);
  EXPECT_EQ(buf.Pixels(), before);
}

TEST(PixelBufferTest, CropCountsRowsFromTheBottom) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{8, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);
  // The fields are left, bottom, right, top, with right and top exclusive. Columns 1 and 2 of the
  // rows 4 5 6 and 7 8 9 leave 5 6 and 8 9.
  const PixelRect r{1, 0, 3, 2};  // the two bottom rows, the two right columns
  ASSERT_EQ(buf.Crop(&r), 0);
  EXPECT_EQ(buf.Width(), 2u);
  EXPECT_EQ(buf.Height(), 2u);
  // The source was top-down, yet the cropped rows are stored bottom-up. Code that uses the result
  // must step by the signed stride.
  EXPECT_LT(buf.Stride(), 0);
  EXPECT_EQ(Rows(buf), (Bytes{5, 6, 8, 9}));
}

// A left edge inside a byte forces each output byte to be joined from two neighbours. Dropping 3
// of the 12 bits leaves 101101011: the first eight fill one byte, the ninth starts the next, and
// the unused bits are zero.
TEST(PixelBufferTest, CropShiftsSubBytePixels) {
  CPixelBuffer one;
  ASSERT_EQ(Fill(one, BufferSpec{1, 12, 1}, {0b00010110, 0b10110000}), 0);
  const PixelRect r1{3, 0, 12, 1};
  ASSERT_EQ(one.Crop(&r1), 0);
  EXPECT_EQ(Rows(one), (Bytes{0b10110101, 0b10000000}));

  CPixelBuffer four;
  ASSERT_EQ(Fill(four, BufferSpec{4, 4, 1}, {0x12, 0x34}), 0);
  const PixelRect r4{1, 0, 4, 1};
  ASSERT_EQ(four.Crop(&r4), 0);
  EXPECT_EQ(Rows(four), (Bytes{0x23, 0x40}));

  CPixelBuffer two;
  ASSERT_EQ(Fill(two, BufferSpec{2, 4, 1}, {0b00011011}), 0);
  const PixelRect r2{1, 0, 4, 1};
  ASSERT_EQ(two.Crop(&r2), 0);
  EXPECT_EQ(Rows(two), (Bytes{0b01101100}));
}

// Rows count from the top here, unlike in Crop, and both edges are inclusive for ink that was
// found. A blank image gives an inverted box of width, 0, 0, height, so left > right means no ink.
// In the all-ink palette case right and bottom are instead the full width and height, 8 and 2. RGB
// bytes from 253 up count as white and 252 is ink; for CMYK, 2 is still white and 3 is ink.
TEST(PixelBufferTest, FindInkBoundsTable) {
  struct Case {
    const char* name;
    BufferSpec spec;
    Bytes rows;
    int kind;
    bool computed;
    InkBounds expected;
  } cases[] = {
      {"white_rgb", {24, 2, 1}, {255, 255, 255, 253, 253, 253}, 0, true, {2, 0, 0, 1}},
      {"rgb_dot", {24, 3, 3}, {255, 255, 255, 255, 255, 255, 255, 255, 255,
                               255, 255, 255, 255, 255, 255, 255, 252, 255,
                               255, 255, 255, 255, 255, 255, 255, 255, 255}, 0, true, {2, 1, 2, 1}},
      {"cmyk_near_zero_white", {32, 2, 1, 0, false, true}, {2, 2, 2, 2, 0, 0, 0, 3}, 0, true,
       {1, 0, 1, 0}},
      {"gray_rows", {8, 4, 3}, {255, 255, 255, 255, 255, 0, 255, 255, 9, 255, 255, 7}, 0, true,
       {0, 2, 3, 1}},
      {"one_bit_clear_is_ink", {1, 8, 1}, {0b11101111}, 0, true, {3, 0, 3, 0}},
      {"one_bit_min_is_white", {1, 8, 1, 0, false, false, true}, {0b00100000}, 0, true,
       {2, 0, 2, 0}},
      {"dark_mono_palette_all_ink", {1, 8, 2, 0, false, false, false, {0, 0, 0, 10, 10, 10}},
       {0, 0}, 0, true, {0, 2, 8, 0}},
      {"white_entry0_set_is_ink", {1, 8, 1, 0, false, false, false, {255, 255, 255, 0, 0, 0}},
       {0b00010000}, 0, true, {3, 0, 3, 0}},
      {"palette_gray", {8, 3, 1, 0, false, false, false, {255, 255, 255, 0, 0, 0}}, {0, 1, 0}, 0,
       true, {1, 0, 1, 0}},
      {"four_bit_unpaletted", {4, 2, 1}, {0x00}, 0, false, {2, 0, 0, 1}},
      {"rgb555_always_ink", {16, 1, 1}, {0xFF, 0x7F}, 0, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CPixelBuffer buf;
    ASSERT_EQ(Fill(buf, c.spec, c.rows), 0) << c.name;
    InkBounds b;
    // The return value tells whether the format could be examined at all. Unpaletted 4-bit gives
    // false and the same box as a blank image.
    EXPECT_EQ(buf.FindInkBounds(c.kind, b), c.computed) << c.name;
    EXPECT_EQ(b.left, c.expected.left) << c.name;
    EXPECT_EQ(b.bottom, c.expected.bottom) << c.name;
    EXPECT_EQ(b.right, c.expected.right) << c.name;
    EXPECT_EQ(b.top, c.expected.top) << c.name;
  }
}

// The steps build on each other: the palette goes from reversed RGB to RGB, then to CMYK, and is
// finally resolved into gray pixels. Each lookup has to match the form the palette has at that
// point.
TEST(PixelBufferTest, PaletteOperations) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{8, 2, 1, 0, true, false, false, {30, 20, 10, 0, 0, 255}},
                 {0, 1}),
            0);
  // Reversed entries are swapped to R, G, B.
  ASSERT_EQ(buf.ConvertPalette(0, 8), 0);
  EXPECT_FALSE(buf.Reversed());
  EXPECT_EQ(buf.FindPaletteIndex(0, 0x1E140A), 0);  // R 10, G 20, B 30
  EXPECT_EQ(buf.FindPaletteIndex(0, 0x0000FF), 1);
  EXPECT_EQ(buf.FindPaletteIndex(0, 0x123456), -1);
  EXPECT_EQ(buf.FindPaletteIndex(5, 0), -1);

  uint8_t* table = nullptr;
  // The return value is the number of entries, and the caller frees the table.
  ASSERT_EQ(buf.BuildGrayTable(0, table), 2);
  EXPECT_EQ(table[0], GrayFromRGB(10, 20, 30));
  EXPECT_EQ(table[1], GrayFromRGB(255, 0, 0));
  std::free(table);
  EXPECT_EQ(buf.BuildGrayTable(1, table), kImgUnknownError);  // not a CMYK palette

  ASSERT_EQ(buf.ConvertPalette(1, 8), 0);
  EXPECT_TRUE(buf.IsCMYK());
  EXPECT_EQ(buf.FindPaletteIndex(1, 0x140A0000u | 225), 0);  // C 20, M 10, Y 0, K 225
  EXPECT_EQ(buf.ConvertPalette(4, 8), kImgUnknownError);

  // Kind 2 replaces the indices 0 and 1 with gray levels and drops the palette, so the buffer no
  // longer counts as indexed.
  ASSERT_EQ(buf.ConvertPalette(2, 8), 0);
  EXPECT_EQ(buf.BitsPerPixel(), 8);
  EXPECT_EQ(buf.PaletteCount(), 0u);
  EXPECT_EQ(Rows(buf), (Bytes{GrayFromCMYK(20, 10, 0, 225), GrayFromRGB(255, 0, 0)}));
}

TEST(PixelBufferTest, SetMonoPalette) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{1, 8, 1}, {0x0F}), 0);
  // Both colours are passed as RGB words even when a CMYK palette is wanted. The first goes to
  // entry 1, for set bits, and the second to entry 0: white becomes 0, 0, 0, 0 and red becomes 0,
  // 255, 255, 0.
  ASSERT_EQ(buf.SetMonoPalette(1, 0x0000FF, 0xFFFFFF), 0);
  ASSERT_EQ(buf.PaletteCount(), 2u);
  EXPECT_TRUE(buf.IsCMYK());
  EXPECT_EQ(Bytes(buf.Palette(), buf.Palette() + 8), (Bytes{0, 0, 0, 0, 0, 255, 255, 0}));
  ASSERT_EQ(buf.SetMonoPalette(0, 0x030201, 0x060504), 0);
  EXPECT_EQ(Bytes(buf.Palette(), buf.Palette() + 6), (Bytes{4, 5, 6, 1, 2, 3}));
  // An unknown kind also removes the palette that was set before, so a failed call does not leave
  // the buffer as it was.
  EXPECT_EQ(buf.SetMonoPalette(3, 0, 0), kImgEnumUndefined);
  EXPECT_EQ(buf.PaletteCount(), 0u);
  EXPECT_EQ(buf.Palette(), nullptr);
}

TEST(PixelBufferTest, InvertAndSwap) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{24, 2, 1}, {1, 2, 3, 4, 5, 6}), 0);
  buf.SwapRedBlue();
  EXPECT_EQ(Rows(buf), (Bytes{3, 2, 1, 6, 5, 4}));
  // Inverting complements each byte (3 becomes 252) and flips MinIsWhite along with it.
  buf.InvertBits();
  EXPECT_TRUE(buf.MinIsWhite());
  EXPECT_EQ(Rows(buf), (Bytes{252, 253, 254, 249, 250, 251}));

  CPixelBuffer x;
  ASSERT_EQ(Fill(x, BufferSpec{32, 1, 1}, {1, 2, 3, 4}), 0);
  x.SwapRedBlue();
  // With four bytes per pixel the whole group is reversed, which also turns CMYK into KYMC order;
  // the fourth byte does not stay in place.
  EXPECT_EQ(Rows(x), (Bytes{4, 3, 2, 1}));
}

TEST(PixelBufferTest, FlipRowOrderAndAllocRowsLimits) {
  CPixelBuffer buf;
  ASSERT_EQ(Fill(buf, BufferSpec{8, 1, 3}, {1, 2, 3}), 0);
  buf.FlipRowOrder();
  EXPECT_EQ(Rows(buf), (Bytes{3, 2, 1}));
  RowView v;
  // 0x40000000 pixels of 4 bytes make a 4 GiB row, which would wrap to 0 in 32 bits. The size has
  // to be checked in wider arithmetic before anything is allocated.
  EXPECT_EQ(buf.AllocRowsFor(0x40000000, 4, 32, 32, v), kOutOfMemory);
  EXPECT_EQ(buf.AllocRowsFor(0xFFFFFFFF, 0xFFFFFFFF, 32, 32, v), kOutOfMemory);
  // On success the result is the byte count: 9 bytes per row rounded to 12, times 2 rows.
  EXPECT_EQ(buf.AllocRowsFor(3, 2, 24, 32, v), 24);
}
