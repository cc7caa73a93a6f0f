/*
 * Tests CImage along its whole path: recognising a format, reading the pixels, choosing sizes and
 * filter, and compressing the rows into the encoded stream. A typical test sets the output options
 * first, loads from a stream, raw rows or a DIB, then inflates the result with zlib and compares
 * plain bytes. Tables hold the cases for the pure decisions such as target size, output size,
 * filter and mask limit. Two helper types stand in for parts of the path: a reader that produces a
 * fixed fax page, and a subclass that sets protected fields directly. The remaining tests cover
 * the shared swap file and the queries on files.
 */
#include "images/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "image_fixtures.h"
#include "images/image_errors.h"
#include "output/swap_file.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// Returns an empty vector if the data is not a valid zlib stream or unpacks to more than 1 MiB, so
// a comparison with expected bytes then fails instead of reading garbage.
Bytes Inflate(CStream& s) {
  Bytes out(1 << 20);
  uLongf n = uLongf(out.size());
  if (uncompress(out.data(), &n, s.GetPointerAt(0), s.GetBufferSize()) != Z_OK) return {};
  out.resize(n);
  return out;
}

// An image whose stream holds the given bytes.
struct Source {
  // Declared before the stream so that the bytes are destroyed after it; the stream is given their
  // address. Copying a Source would leave the copy's stream tied to the first one's bytes.
  Bytes bytes;
  CStream stream{128};
  explicit Source(Bytes b) : bytes(std::move(b)) {
    stream.SetBuffer(bytes.data(), uint32_t(bytes.size()));
  }
};

// A 2 x 2 24-bit BMP: red, green / blue, white (top row first).
Bytes SmallBmp() {
  // Stored the BMP way: bottom row first, blue before red, each 6-byte row padded to 8. Hence blue
  // and white come first here.
  return MakeBmp({40, 2, 2, 24, 0, 0, {}, {},
                  {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}});
}

// A 1-bit fax page of 16 x 10 pixels scanned at 204 x 98 pixels per inch.
class FaxPageReader : public CImageReader {
 public:
  int32_t GetFormat() const override { return kFormatTIFF; }
  void GetResolution(float& x, float& y) const override { x = 204, y = 98; }
  EngineResult ReadInfo(CStream&, int32_t) override { return 0; }
  EngineResult ReadImage(CStream&, int32_t) override {
    width_ = 16, height_ = 10, bitsPerPixel_ = 1, bytesPerRow_ = 2;
    // 10 rows of 2 bytes each.
    return AllocPixels(20);
  }
};

// Reaches the fields that a read or the settings fill in.
struct TestImage : CImage {
  // The image becomes the owner of the reader, which must therefore come from new.
  void UseReader(CImageReader* reader) { reader_.reset(reader); }
  void SetResolution(double r) { resolution_ = r; }
  void SetColour(int32_t space, PackedColor transparent) {
    colorSpace_ = space;
    transparentColor_ = transparent;
  }
};

}  // namespace

// Detection needs at least 8 bytes, so "BM" with 7 bytes stays unknown. GIF signatures match in
// any mix of case while BMP needs capitals, and a PSD must have version 1.
TEST(ImageTest, DetectFormatTable) {
  struct Case {
    const char* name;
    Bytes head;
    int32_t format;
  } cases[] = {
      {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, kFormatPNG},
      {"psd", {'8', 'B', 'P', 'S', 0, 1, 0, 0}, kFormatPSD},
      {"psd_version_2", {'8', 'B', 'P', 'S', 0, 2, 0, 0}, kFormatUnknown},
      {"gif_lower_case", {'g', 'i', 'f', '8', '9', 'a', 0, 0}, kFormatGIF},
      {"gif_mixed_case", {'G', 'i', 'F', '8', '7', 'a', 0, 0}, kFormatGIF},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}, kFormatJPEG},
      {"j2k_codestream", {0xFF, 0x4F, 0xFF, 0x51, 0, 0, 0, 0}, kFormatJPEG2000},
      {"jp2", {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '}, kFormatJPEG2000},
      {"pgx_ml", {'P', 'G', ' ', 'M', 'L', ' ', '+', '8'}, kFormatPGX},
      {"pgx_lm", {'P', 'G', ' ', 'L', 'M', ' ', '+', '8'}, kFormatPGX},
      {"bmp", {'B', 'M', 0, 0, 0, 0, 0, 0}, kFormatBMP},
      {"bmp_lower_case", {'b', 'm', 0, 0, 0, 0, 0, 0}, kFormatUnknown},
      {"tiff_ii", {'I', 'I', 42, 0, 8, 0, 0, 0}, kFormatTIFF},
      {"tiff_mm", {'M', 'M', 0, 42, 0, 0, 0, 8}, kFormatTIFF},
      {"seven_bytes", {'B', 'M', 0, 0, 0, 0, 0}, kFormatUnknown},
  };
  for (const Case& c : cases) {
    Source src(c.head);
    CImage img;
    EXPECT_EQ(img.DetectFormat(src.stream), c.format) << c.name;
    if (c.head.size() >= 8) {
      // Detection must leave the stream at its start, because the reader chosen next parses the
      // file from the first byte.
      EXPECT_EQ(src.stream.Tell(), 0) << c.name;
    }
  }
}

TEST(ImageTest, CreateReaderRefusesUnknownAndShortData) {
  CImage img;
  Source shortFile(Bytes{'B', 'M', 0});
  EXPECT_EQ(img.CreateReader(shortFile.stream), kImgUnsupportedFormat);
  // The same image is used again on purpose: a refused file must not stop it from accepting the
  // next one.
  Source bmp(SmallBmp());
  EXPECT_EQ(img.CreateReader(bmp.stream), 0);
  ASSERT_NE(img.Reader(), nullptr);
  EXPECT_EQ(img.Reader()->GetFormat(), kFormatBMP);
}

// Every image is 400 x 400 pixels. The target is points * resolution / 72, so 100 points at 150
// give 208.3, rounded to 208. A result of 1 means resampling is worthwhile; 190 points give 396,
// too close to 400, and return 0 although the target size is still set.
TEST(ImageTest, TargetSizeTable) {
  struct Case {
    const char* name;
    uint8_t bits;
    double w, h, res;
    EngineResult result;
    uint32_t tw, th;
  } cases[] = {
      {"small_shrink_ignored", 24, 190, 190, 150, 0, 396, 396},
      {"shrink", 24, 100, 100, 150, 1, 208, 208},
      {"keep_aspect", 8, 100, 0, 150, 1, 208, 208},
      {"mirrored_width_keeps_aspect", 24, -100, 0, 150, 1, 208, 208},
      {"mirrored_height_keeps_aspect", 24, 0, -100, 150, 1, 208, 208},
      {"natural_size", 24, -1, -1, 150, 0, 400, 400},
      {"larger_placement_keeps_pixels", 24, 1000, 1000, 150, 0, 400, 400},
      {"one_bit_never", 1, 10, 10, 150, 0, 0, 0},
      {"not_finite", 24, std::numeric_limits<double>::infinity(), 10, 150, kImgInvalidValue, 0, 0},
      {"nan", 24, std::nan(""), 10, 150, kImgInvalidValue, 0, 0},
      // A direction placed at or above its pixel size keeps it while the
      // other shrinks: never enlarged, however wide the placement.
      {"wide_placement_shrinks_height_only", 24, 1000, 100, 150, 1, 400, 208},
      {"tall_placement_shrinks_width_only", 24, 100, 1000, 150, 1, 208, 400},
      {"absurd_width_keeps_pixels", 24, 1e12, 10, 150, 1, 400, 21},
  };
  for (const Case& c : cases) {
    TestImage img;
    img.SetOutputOptions(0, 1, 24, 100, true, false, 0);
    // Four bytes per pixel is the most room any case could want; the rows themselves take 1200
    // bytes at 24 bits and 50 at 1 bit.
    uint8_t* block = static_cast<uint8_t*>(std::calloc(400 * 400 * 4, 1));
    uint32_t size = 400 * 400 * 4;
    uint8_t* pal = nullptr;
    ASSERT_EQ(img.Pixels().Attach(block, size, false, 400, 400, int32_t(400 * c.bits / 8),
                                  c.bits, false, false, false, pal, 0, false),
              0);
    img.SetResolution(c.res);
    const EngineResult r = img.CalcTargetSize(c.w, c.h);
    EXPECT_EQ(r, c.result) << c.name;
    // Sizes are compared just for successful results above 1 bit; the zeros in the other rows are
    // placeholders.
    if (r >= 0 && c.bits > 1) {
      EXPECT_EQ(img.TargetWidth(), c.tw) << c.name;
      EXPECT_EQ(img.TargetHeight(), c.th) << c.name;
    }
  }
}

// The pixel size is 40 x 20. A side of 0 follows from the other by aspect, so height 10 gives
// width 10 * 40 / 20 = 20. A side of -1 is a marker for the natural size, not a mirrored side of
// one unit.
TEST(ImageTest, OutputSizeTable) {
  struct Case {
    double w, h, ow, oh;
  } cases[] = {
      {0, -1, 40, 20}, {-1, -1, 40, 20}, {0, 10, 20, 10}, {80, 0, 80, 40}, {5, 7, 5, 7},
      // A negative side mirrors; the other keeps the aspect of its magnitude.
      {-80, 0, -80, 40}, {0, -10, 20, -10}, {-5, -7, -5, -7},
  };
  for (const Case& c : cases) {
    CImage img;
    img.SetOutputSize(40, 20, c.w, c.h);
    EXPECT_EQ(img.GetOutputWidth(), c.ow) << c.w << "," << c.h;
    EXPECT_EQ(img.GetOutputHeight(), c.oh) << c.w << "," << c.h;
  }
}

// The filter asked for is a wish; bit depth and palette can override it. With 8 bits the palette
// size matters: filter 1 is kept at 65 colours but replaced by 0 at 64.
TEST(ImageTest, FilterChoiceTable) {
  struct Case {
    uint8_t bits;
    uint32_t palette;
    int32_t asked, used;
  } cases[] = {
      {1, 2, 1, 0},  {1, 2, 3, 0},  {1, 0, 1, 3},  {1, 0, 0, 0},  {1, 0, 2, 2},  {1, 0, 7, 3},
      {8, 0, 1, 1},  {8, 0, 7, 7},  {8, 0, 2, 0},  {8, 65, 0, 0}, {8, 65, 7, 7}, {8, 65, 1, 1},
      {8, 65, 2, 1}, {8, 64, 1, 0}, {24, 0, 3, 0}, {24, 0, 2, 0}, {32, 0, 1, 1}, {24, 0, 7, 7},
      {4, 16, 1, 0}, {16, 0, 1, 0}, {2, 0, 7, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseFilter(c.bits, c.palette, c.asked), c.used)
        << int(c.bits) << " bits, " << c.palette << " colours, filter " << c.asked;
}

TEST(ImageTest, LoadFromStreamEncodesTopDownRGBWithFlate) {
  Source src(SmallBmp());
  CImage img;
  // The options must be set before loading, as the load already compresses the pixels with them.
  img.SetOutputOptions(0, 0, 24, 100, false, false, 0);
  ASSERT_EQ(img.LoadFromStream(src.stream, 1, -1, -1, 150, kColorRgb), 0);
  EXPECT_EQ(img.Filter(), kFilterFlate);
  EXPECT_EQ(img.GetBitsPerPixel(), 24);
  EXPECT_EQ(img.GetOutputWidth(), 2);
  EXPECT_EQ(img.GetPixelData(), nullptr);  // the stream took the block
  // The bottom-up BGR file comes out as top-down RGB without row padding: red, green, blue, white.
  EXPECT_EQ(Inflate(img.Encoded()), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(ImageTest, ResamplingShrinksAndQuantisesUnderFlate) {
  // 64 x 64 24-bit placed at 16 x 16 points with 72 pixels per inch.
  Bytes pixels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) pixels.insert(pixels.end(), {uint8_t(x * 4), uint8_t(y * 4), 9});
  // The negative height marks the rows as top-down. A row of 64 * 3 = 192 bytes is already a
  // multiple of 4 and needs no padding.
  Source src(MakeBmp({40, 64, -64, 24, 0, 0, {}, {}, pixels}));
  CImage img;
  img.SetOutputOptions(0, 1, 8, 100, true, false, 0);
  ASSERT_EQ(img.LoadFromStream(src.stream, 1, 16, 16, 72, kColorRgb), 0);
  EXPECT_TRUE(img.ResampleNeeded());
  // 16 points at 72 pixels per inch are 16 pixels, a quarter of the source.
  EXPECT_EQ(img.GetWidth(), 16u);
  EXPECT_EQ(img.GetHeight(), 16u);
  EXPECT_EQ(img.GetBitsPerPixel(), 8);  // quantised: default depth 8
  // One byte per pixel shows that palette indexes were stored; RGB rows would take three times as
  // much.
  EXPECT_EQ(Inflate(img.Encoded()).size(), 16u * 16);
}

TEST(ImageTest, UnpalettedFourBitImagesBecomeGray) {
  // Four 4-bit pixels fill 2 bytes, and rows are padded to 4; the padding must not reach the
  // encoded stream.
  uint8_t rows[8] = {0x12, 0x34, 0, 0, 0x56, 0x78, 0, 0};
  CImage img;
  img.SetOutputOptions(1, 1, 24, 100, false, true, 0);
  ASSERT_EQ(img.CreateFromPixels(rows, 4, 0, 4, -2, -1, -1, 72, kColorRgb), 0);
  EXPECT_EQ(img.GetColorSpace(), kColorGray);
  // The options pass 0 as their last argument, yet the value read back for this gray image is 255.
  EXPECT_EQ(img.GetTransparentColorValue(), 255u);
  EXPECT_EQ(img.Filter(), kFilterFlate);
  EXPECT_EQ(Inflate(img.Encoded()), (Bytes{0x12, 0x34, 0x56, 0x78}));
}

TEST(ImageTest, CreateFromPixelsReadsBottomUpBGRAndPalettes) {
  // Two pixels take 6 bytes, padded to 8. The positive height means bottom-up, so the row starting
  // with 7 8 9 is the top one and leads the output as 9 8 7.
  uint8_t bgr[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  CImage img;
  img.SetOutputOptions(0, 1, 24, 100, false, false, 0);
  ASSERT_EQ(img.CreateFromPixels(bgr, 24, 0, 2, 2, -1, -1, 72, kColorRgb), 0);
  EXPECT_EQ(Inflate(img.Encoded()), (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));

  // 8-bit with a palette of 4-byte entries behind the rows.
  uint8_t indexed[4 + 8] = {1, 0, 0, 0, 30, 20, 10, 0, 60, 50, 40, 0};
  // Palette entries are stored blue first with a spare fourth byte: 30 20 10 0 becomes the RGB
  // triple 10 20 30.
  CImage pal;
  pal.SetOutputOptions(0, 1, 24, 100, false, false, 0);
  ASSERT_EQ(pal.CreateFromPixels(indexed, 8, 2, 1, -1, -1, -1, 72, kColorRgb), 0);
  ASSERT_NE(pal.GetPalette(), nullptr);
  EXPECT_FALSE(pal.IsBGR());
  EXPECT_EQ(Bytes(pal.GetPalette(), pal.GetPalette() + 6), (Bytes{10, 20, 30, 40, 50, 60}));

  CImage many;
  // An 8-bit index reaches 256 colours at most, so a palette of 257 is refused.
  EXPECT_EQ(many.CreateFromPixels(indexed, 8, 257, 1, 1, -1, -1, 72, kColorRgb), kImgColorCount);
}

// Top-down BGR rows given with their block are turned into RGB rows in it
// and compressed from there, with the Up predictor where the block has
// room for a tag byte per row; rows only lent are left as they were.
TEST(ImageTest, GivenTopDownRowsAreConvertedAndPredictedWhereTheyLie) {
  struct Case {
    // Tag byte 2 selects the Up predictor, which stores each byte minus the one above: 12 - 3 = 9
    // throughout the second row. Two tagged rows of 9 bytes need 20 of the 24 available, since the
    // padding leaves space; two tagged rows of 12 would need 26.
    const char* name;
    int32_t width;  // two rows of it, padded to 4 bytes
    Bytes bgr;
    uint32_t writable;  // bytes of the block given, 0: lent, read only
    Bytes encoded;      // inflated stream
    uint8_t predictedColors;
  } cases[] = {
      {"read only", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}, 0,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}, 0},
      {"room for the tags", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}, 24,
       {2, 3, 2, 1, 6, 5, 4, 9, 8, 7, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 3},
      // Rows of four pixels have no padding: converted in place, no room.
      {"no room", 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 24,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bgr = c.bgr;
    uint8_t* rows = bgr.data();
    if (c.writable > 0) {
      // A block that is given away must come from malloc and is not freed here, because the image
      // takes it over.
      rows = static_cast<uint8_t*>(std::malloc(c.writable));
      ASSERT_NE(rows, nullptr);
      std::copy(bgr.begin(), bgr.end(), rows);
    }
    CImage img;
    img.SetOutputOptions(0, 1, 24, 100, false, false, 0);
    // Has to come before CreateFromPixels, which then knows how many bytes at the row pointer it
    // may overwrite; 0 means the rows are just borrowed.
    img.GivePixels(c.writable);
    ASSERT_EQ(img.CreateFromPixels(rows, 24, 0, c.width, -2, -1, -1, 72, kColorRgb), 0);
    EXPECT_EQ(Inflate(img.Encoded()), c.encoded);
    EXPECT_EQ(img.Pixels().PredictedColors(), c.predictedColors);
    // This matters for the lent rows, where the image read straight from bgr; the given blocks are
    // separate copies.
    EXPECT_EQ(bgr, c.bgr);
  }
  // A block given is the image's even when the rows are refused (the leak
  // check sees one not freed).
  CImage refused;
  refused.GivePixels(24);
  // Seven bits per pixel is what gets these rows refused.
  EXPECT_EQ(refused.CreateFromPixels(static_cast<uint8_t*>(std::malloc(24)), 7, 0, 3, -2, -1, -1, 72, kColorRgb),
            kImgColorCount);
}

TEST(ImageTest, LoadDibMonoKinds) {
  // 8 x 1, 1 bit, no colour table: sample 0 black.
  const Bytes dib = MakeBmp({40, 8, 1, 1, 0, 0, {}, {}, {0xF0, 0, 0, 0}}, false);
  // The kind decides what happens to the two colours. Kind 11 turns them into a palette, kind 4
  // makes colour1 transparent and switches transparency on, kind 2 switches it off, and kind 10
  // inverts the bits so that 0xF0 becomes 0x0F. Kind 3 ignores colours that kind 4 would use.
  struct Case {
    const char* name;
    int32_t kind;
    PackedColor fg, bg;
    bool transparencyBefore;
    bool paletted, transparency;
    PackedColor transparent;
    Bytes data;
  } cases[] = {
      {"kind11_palette", 11, 0x0000FF, 0x00FF00, false, true, false, 0x0000FF, {0xF0}},
      {"kind2_black_on_white", 2, 0, 0xFFFFFF, true, false, false, 0, {0xF0}},
      {"kind4_switches_transparency_on", 4, 0x112233, 0x445566, false, true, true, 0x112233,
       {0xF0}},
      {"kind3_untouched", 3, 0x112233, 0x445566, false, false, false, 0, {0xF0}},
      {"kind10_inverts", 10, 0, 0, false, false, false, 0, {0x0F}},
  };
  for (const Case& c : cases) {
    DibSource rec;
    rec.kind = c.kind;
    rec.colour1 = c.fg;
    rec.colour0 = c.bg;
    rec.bits = dib.data();
    rec.size = uint32_t(dib.size());
    // Differs from the bitmap's own 8 x 1 pixels on purpose or not, the encoded data is expected
    // to follow the bitmap: one byte, without the three bytes of padding.
    rec.width = rec.height = 10;
    CImage img;
    // The sixth argument is the transparency switch as it stands before loading, so a case can
    // show whether its kind changes it.
    img.SetOutputOptions(0, 1, 24, 100, false, c.transparencyBefore, 0);
    ASSERT_EQ(img.LoadDIB(rec, 72, kColorRgb, nullptr), 0) << c.name;
    EXPECT_EQ(img.GetPalette() != nullptr, c.paletted) << c.name;
    EXPECT_EQ(img.GetUseTransparency(), c.transparency) << c.name;
    EXPECT_EQ(img.GetTransparentColorValue(), c.transparent) << c.name;
    EXPECT_EQ(img.Filter(), kFilterFlate) << c.name;  // 1 bit: palette or Flate asked
    EXPECT_EQ(Inflate(img.Encoded()), c.data) << c.name;
  }
}

TEST(ImageTest, LoadDibCropsAndFlips) {
  // 2 x 3 gray-palette 8-bit bitmap, bottom-up: rows top to bottom 1 2, 3 4, 5 6.
  Bytes table;
  // Entry i is the gray level i, so the expected bytes are the same whether they are read as
  // indexes or as gray values.
  for (int i = 0; i < 8; ++i) table.insert(table.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  const Bytes dib =
      MakeBmp({40, 2, 3, 8, 0, 8, table, {}, {5, 6, 0, 0, 3, 4, 0, 0, 1, 2, 0, 0}}, false);
  DibSource rec;
  rec.kind = 1;
  rec.bits = dib.data();
  rec.size = uint32_t(dib.size());
  // The flip is applied after cropping; flipping first would make the rectangle pick other rows.
  rec.flipRows = true;
  // Rows are counted from the bottom and the upper limits are exclusive: rows 1 and 2 from below
  // are 3 4 and 1 2, and column 1 picks 4 and 2 from them.
  const PixelRect crop{1, 1, 2, 3};  // right column, the two upper rows
  CImage img;
  img.SetOutputOptions(0, 1, 24, 100, false, false, 0);
  ASSERT_EQ(img.LoadDIB(rec, 72, kColorGray, &crop), 0);
  // Cropped to 2 then 4, then flipped: 4 then 2.
  EXPECT_EQ(Inflate(img.Encoded()), (Bytes{4, 2}));
}

TEST(ImageTest, GifTransparentIndexOnRequest) {
  // Header and two-colour table take 19 bytes, so the graphic control block's flag byte sits at
  // offset 22, which the second round clears.
  Bytes g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  g.insert(g.end(), {0x21, 0xF9, 4, 1, 0, 0, 1, 0});
  g.insert(g.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0});  // one pixel 1
  g.push_back(0x3B);
  for (bool has : {true, false}) {
    Bytes file = g;
    if (!has) file[22] = 0;  // no transparency flag
    Source src(file);
    CImage img;
    // Transparency is requested in both rounds. If the file does not name a transparent index, the
    // request must be dropped: the index reads -1 and the switch ends up off.
    img.SetOutputOptions(0, 1, 24, 100, false, true, PackedColor(-15));
    ASSERT_EQ(img.LoadFromStream(src.stream, 1, -1, -1, 72, kColorRgb), 0);
    EXPECT_EQ(img.TransparentIndex(), has ? 1 : -1);
    EXPECT_EQ(img.GetUseTransparency(), has);
  }
}

TEST(ImageTest, SwapFileKeepsEveryImageReadable) {
  // Declared before the images so that it outlives them; they keep using it for as long as they
  // hold encoded data.
  CSwapFile swap;
  swap.enabled = 1;
  ASSERT_EQ(swap.stream.CreateTempFile(nullptr), 0);
  CImage a, b;
  for (CImage* img : {&a, &b}) {
    // The swap file has to be attached before loading, since the encoded data is put away during
    // the load.
    img->SetSwapFile(&swap);
    img->SetOutputOptions(0, 1, 24, 100, false, false, 0);
  }
  uint8_t rowsA[4] = {1, 2, 3, 0}, rowsB[4] = {7, 8, 9, 0};
  ASSERT_EQ(a.CreateFromPixels(rowsA, 24, 0, 1, -1, -1, -1, 72, kColorRgb), 0);
  CStream first(128);
  // This read moves the position of the shared stream. Reading a again after b has been stored
  // shows that b neither overwrote a's data nor relied on where the last read stopped.
  ASSERT_EQ(a.WriteEncodedData(first), 0);  // reads from the swap file
  ASSERT_EQ(b.CreateFromPixels(rowsB, 24, 0, 1, -1, -1, -1, 72, kColorRgb), 0);
  CStream again(128), second(128);
  ASSERT_EQ(a.WriteEncodedData(again), 0);
  ASSERT_EQ(b.WriteEncodedData(second), 0);
  EXPECT_EQ(Inflate(first), (Bytes{3, 2, 1}));
  EXPECT_EQ(Inflate(again), (Bytes{3, 2, 1}));
  EXPECT_EQ(Inflate(second), (Bytes{9, 8, 7}));
  // Nothing is counted as held in memory, as both images' data went to the file.
  EXPECT_EQ(swap.memUsed, 0);

  // Under the limit the data stays in memory and is counted.
  CSwapFile roomy;
  roomy.enabled = 1;
  // The limit of 1 MiB is far above the few bytes compressed here, so no temporary file is needed.
  roomy.threshold = 1 << 20;
  {
    // The inner scope ends the image's life early, so that the count can be seen to return to 0
    // when its destructor gives the memory back.
    CImage c;
    c.SetSwapFile(&roomy);
    c.SetOutputOptions(0, 1, 24, 100, false, false, 0);
    ASSERT_EQ(c.CreateFromPixels(rowsB, 24, 0, 1, -1, -1, -1, 72, kColorRgb), 0);
    EXPECT_GT(roomy.memUsed, 0);
  }
  EXPECT_EQ(roomy.memUsed, 0);
}

// The limit lies 3 steps from the colour in each component and stops at the end of the byte. RGB
// and gray go down, so 02 0A 64 gives 00 07 61; CMYK goes up, so FD FE 00 01 gives FF FF 03 04. A
// colour space outside these three leaves the value alone.
TEST(ImageTest, MaskLimitTable) {
  struct Case {
    int32_t space;
    PackedColor colour, limit;
  } cases[] = {
      {kColorRgb, 0x020A64, 0x000761},
      {kColorGray, 0x000002, 0},
      {kColorCmyk, 0xFDFE0001, 0xFFFF0304},
      {5, 0x123456, 0x123456},
  };
  for (const Case& c : cases) {
    TestImage img;
    img.SetColour(c.space, c.colour);
    EXPECT_EQ(img.GetMaskLimit(), c.limit) << c.space;
  }
}

TEST(ImageTest, FaxResolutionsStretchTheOutputSize) {
  TestImage img;
  // Putting the reader in directly skips format detection, so ReadPage works with an empty stream
  // that this reader never looks at.
  img.UseReader(new FaxPageReader);
  CStream none(128);
  ASSERT_EQ(img.ReadPage(none, 1, -1, -1, 72, nullptr, false), 0);
  EXPECT_EQ(img.GetOutputWidth(), 16);
  EXPECT_EQ(img.GetOutputHeight(), 20);  // 204 / 98 = 2.08: twice the height
}

TEST(ImageTest, FileQueries) {
  const auto path = ScratchDir() / "small.bmp";
  WriteBytes(path, SmallBmp());
  CImage img;
  EXPECT_EQ(img.CountFilePages(path.c_str()), 1);
  ImageInfo info;
  ASSERT_EQ(img.ReadFileInfo(path.c_str(), 1, info), 0);
  EXPECT_EQ(info.width, 2u);
  EXPECT_EQ(info.bitsPerPixel, 24u);
  EXPECT_FALSE(info.under16);
  // Starting from -1 makes the 0 expected below prove that the call wrote a value; the BMP header
  // stores 0 for its resolution.
  int32_t x = -1, y = -1;
  EXPECT_EQ(img.ReadFileResolution(path.c_str(), 1, x, y), 0);
  EXPECT_EQ(x, 0);
  const auto missing = ScratchDir() / "missing.bmp";
  // The error code comes back in place of the page count, so a caller has to check for it before
  // using the result as a number.
  EXPECT_EQ(img.CountFilePages(missing.c_str()), kImgCannotOpen);
  EXPECT_EQ(img.ReadFileInfo(missing.c_str(), 1, info), kImgCannotOpen);
}
