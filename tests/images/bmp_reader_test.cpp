#include "images/bmp_reader.h"

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "images/image_errors.h"
#include "support/claim_images.h"

using namespace ZADADU;
using namespace zizi_test;

TEST(BmpReaderTest, MatchesImageMagickForGeneratedFiles) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = ScratchDir();
  const auto src = dir / "src.ppm";
  WriteBytes(src, MakePPM(37, 23));
  struct Case {
    const char* name;
    const char* options;
    int tolerance;
  } cases[] = {
      {"rgb24", "-type TrueColor BMP3:", 0},
      {"rgb24_v5_header", "-type TrueColor BMP:", 0},
      {"rgb24_core_header", "-type TrueColor BMP2:", 0},
      {"palette8", "-colors 200 -type Palette -compress None BMP3:", 0},
      {"rle8", "-colors 200 -type Palette -compress RLE BMP3:", 0},
      {"palette4", "-colors 16 -type Palette BMP3:", 0},
      {"mono1", "-monochrome BMP3:", 0},
      {"colour1", "-colors 2 -type Palette BMP3:", 0},
      {"argb32_bitfields_in_v5_header", "-alpha on -type TrueColorAlpha BMP:", 0},
      // 5-bit channels widen by a table of their own: within one step of 8.
      {"rgb565", "-define bmp:subtype=RGB565 BMP:", 8},
      {"rgb555", "-define bmp:subtype=RGB555 BMP:", 8},
  };
  for (const Case& c : cases) {
    const auto out = dir / (std::string(c.name) + ".bmp");
    ASSERT_TRUE(RunCommand("convert '" + src.string() + "' " + c.options + "'" + out.string() + "'"))
        << c.name;
    SCOPED_TRACE(c.name);
    ExpectMatchesMagick(out, c.tolerance);
  }
}

TEST(BmpReaderTest, HandMadeLayouts) {
  // 2 x 2 pixels; rows are padded to 4 bytes.
  struct Case {
    const char* name;
    BmpSpec spec;
    Bytes expected;  // R, G, B rows, top row first
  } cases[] = {
      {"top_down_24",
       {40, 2, -2, 24, 0, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
      {"bottom_up_24",
       {40, 2, 2, 24, 0, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
       {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
      {"gap_before_pixels",
       {40, 1, 1, 24, 0, 0, {}, {}, {10, 20, 30, 0}, 6},
       {30, 20, 10}},
      {"rle4",  // a run of 2 pixels 1 2, then a literal of 3 pixels 3 4 1
       {40, 5, 1, 4, 2, 5,
        {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0},
        {},
        {2, 0x12, 0, 3, 0x34, 0x10, 0, 1}},
       {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255}},
      {"rle8_delta_leaves_index_0",
       {40, 3, 2, 8, 1, 2, {50, 50, 50, 0, 9, 9, 9, 0}, {}, {0, 2, 1, 1, 1, 1, 0, 1}},
       // The delta moves to x 1 of the second row of the data (the top row).
       {50, 50, 50, 9, 9, 9, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
      {"rgb565_v4_masks_inside_header",
       {108, 1, 1, 16, 3, 0, {}, {0xF800, 0x07E0, 0x001F}, {0x1F, 0xF8, 0, 0}},
       {255, 0, 255}},
      {"rgb555_plain", {40, 2, 1, 16, 0, 0, {}, {}, {0xFF, 0x7F, 0x21, 0x04}},
       {255, 255, 255, 16, 16, 16}},
      {"bitfields_after_40_byte_header",
       {40, 1, 1, 32, 3, 0, {}, {0xFF0000, 0xFF00, 0xFF}, {30, 20, 10, 0}},
       {10, 20, 30}},
      {"mono_white_then_black",
       {40, 8, 1, 1, 0, 2, {255, 255, 255, 0, 0, 0, 0, 0}, {}, {0x80, 0, 0, 0}},
       {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {"core_header_palette",
       {12, 1, 1, 8, 0, 0, [] { Bytes t(256 * 3, 0); t[0] = 1, t[1] = 2, t[2] = 3; return t; }(),
        {}, {0, 0, 0, 0}},
       {3, 2, 1}},
  };
  const bool magick = HaveImageMagick();
  const auto dir = ScratchDir();
  for (const Case& c : cases) {
    Bytes rgb;
    const Bytes file = MakeBmp(c.spec);
    ASSERT_EQ(DecodeRGB(file, rgb), 0) << c.name;
    EXPECT_EQ(rgb, c.expected) << c.name;
    if (magick) {
      // ImageMagick agrees, but for its own widening of 5-bit channels.
      const auto path = dir / (std::string(c.name) + ".bmp");
      WriteBytes(path, file);
      SCOPED_TRACE(c.name);
      ExpectMatchesMagick(path, c.spec.bits == 16 ? 8 : 0);
    }
  }
}

TEST(BmpReaderTest, MonoTablesSetPolarity) {
  CBMPReader reader;
  BmpSpec s{40, 8, 1, 1, 0, 2, {255, 255, 255, 0, 0, 0, 0, 0}, {}, {0x80, 0, 0, 0}};
  const Bytes file = MakeBmp(s);
  CStream st(128);
  st.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
  ASSERT_EQ(reader.ReadImage(st, 1), 0);
  EXPECT_TRUE(reader.IsMinIsWhite());
  uint32_t count = 99;
  EXPECT_EQ(reader.GetPalette(count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(BmpReaderTest, MalformedFilesAreRejected) {
  const Bytes good = MakeBmp({40, 2, 2, 24, 0, 0, {}, {}, Bytes(16, 7)});
  struct Case {
    const char* name;
    Bytes file;
    EngineResult result;
  } cases[] = {
      {"empty", {}, kImgReadError},
      {"stated_size_beyond_data", [&] { Bytes b = good; b.resize(b.size() - 4); return b; }(),
       kImgBufferTooShort},
      {"pixels_missing",
       [&] {
         Bytes b = good;
         b.resize(b.size() - 4);
         b[2] = uint8_t(b.size());  // file size field matches the shorter file
         return b;
       }(),
       kImgBufferTooShort},
      {"unknown_header_size", [&] { Bytes b = good; b[14] = 64; return b; }(), kImgReadError},
      {"bits_33", [&] { Bytes b = good; b[28] = 33; return b; }(), kImgReadError},
      {"rle_on_24_bits", [&] { Bytes b = good; b[30] = 1; return b; }(), kImgReadError},
      {"huge_dimensions",
       MakeBmp({40, 0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 0, {}, {}, Bytes(16, 7)}), kImgReadError},
      {"masks_zero_zero_all", MakeBmp({40, 1, 1, 16, 3, 0, {}, {0, 0, 0xFFFFFFFF}, Bytes(4, 0)}),
       kImgReadError},
      {"table_short", MakeBmp({40, 1, 1, 8, 0, 3, {1, 2, 3}, {}, Bytes(4, 0)}), kImgReadError},
  };
  for (const Case& c : cases) {
    CBMPReader reader;
    CStream st(128);
    st.SetBuffer(const_cast<uint8_t*>(c.file.data()), uint32_t(c.file.size()));
    EXPECT_EQ(reader.ReadImage(st, 1), c.result) << c.name;
  }
}

TEST(BmpReaderTest, ColourCountIsCappedByDepth) {
  // A 1-bit bitmap claiming 1000 colours reads only two table entries.
  BmpSpec s{40, 8, 1, 1, 0, 1000, {0, 0, 255, 0, 0, 255, 0, 0}, {}, {0x80, 0, 0, 0}};
  Bytes rgb;
  ASSERT_EQ(DecodeRGB(MakeBmp(s), rgb), 0);
  EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 6), (Bytes{0, 255, 0, 255, 0, 0}));
}

TEST(BmpReaderTest, InfoAndResolution) {
  const Bytes file = MakeBmp({40, 3, -5, 8, 0, 2, Bytes(8, 0), {}, Bytes(20, 0), 0, 5906, 2000});
  CImage img;
  ImageInfo info;
  ASSERT_EQ(img.ReadBufferInfo(file.data(), uint32_t(file.size()), 1, info), 0);
  EXPECT_EQ(info.width, 3u);
  EXPECT_EQ(info.height, 5u);
  EXPECT_EQ(info.bitsPerPixel, 8u);
  EXPECT_TRUE(info.under16);
  int32_t x = -1, y = -1;
  ASSERT_EQ(img.ReadBufferResolution(file.data(), uint32_t(file.size()), 1, x, y), 0);
  EXPECT_EQ(x, 150);  // 5906 pels per metre
  EXPECT_EQ(y, 0);    // 51 dpi is below 72
  EXPECT_EQ(img.CountBufferPages(file.data(), uint32_t(file.size())), 1);
}

// Later info headers (V4, V5) are read whole by every header-only read,
// of files and of packed bitmaps, as by the decoder.
TEST(BmpReaderTest, HeaderOnlyReadsTakeEveryHeaderSize) {
  for (uint32_t headerSize : {40u, 108u, 124u}) {
    SCOPED_TRACE(headerSize);
    // 2 x 2 red at 96 dpi (3780 pels per metre).
    const BmpSpec spec{headerSize, 2, 2, 24, 0, 0, {}, {}, {0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0},
                       0, 3780, 3780};
    const Bytes file = MakeBmp(spec);
    CImage img;
    ImageInfo info;
    ASSERT_EQ(img.ReadBufferInfo(file.data(), uint32_t(file.size()), 1, info), 0);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.bitsPerPixel, 24u);
    int32_t x = -1, y = -1;
    ASSERT_EQ(img.ReadBufferResolution(file.data(), uint32_t(file.size()), 1, x, y), 0);
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 96);
    CStream fileStream(128);
    fileStream.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
    EXPECT_EQ(CBMPReader::ProbeFileEmbeddedImage(fileStream), 0);

    const Bytes dib = MakeBmp(spec, false);
    auto stream = [&](CStream& st) { st.SetBuffer(const_cast<uint8_t*>(dib.data()), uint32_t(dib.size())); };
    CStream probe(128), head(128), res(128);
    stream(probe), stream(head), stream(res);
    EXPECT_EQ(CBMPMemoryReader::ProbeEmbeddedImage(probe), 0);
    CBMPMemoryReader reader;
    ASSERT_EQ(reader.ReadInfo(head, 0), 0);
    EXPECT_EQ(reader.GetWidth(), 2u);
    EXPECT_EQ(reader.GetBitsPerPixel(), 24u);
    x = y = -1;
    ASSERT_EQ(reader.ReadResolution(res, 0, x, y), 0);
    EXPECT_EQ(x, 96);
    Bytes rgb;
    ASSERT_EQ(DecodeRGB(file, rgb), 0);
    EXPECT_EQ(rgb, (Bytes{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
  }
  // A header cut short of its size is still refused.
  Bytes cut = MakeBmp({124, 2, 2, 24, 0, 0, {}, {}, {}}, false);
  cut.resize(100);
  CStream st(128);
  st.SetBuffer(const_cast<uint8_t*>(cut.data()), uint32_t(cut.size()));
  CBMPMemoryReader reader;
  EXPECT_EQ(reader.ReadInfo(st, 0), kImgReadError);
}

TEST(BmpReaderTest, PaletteIndexTablesUseTheLogicalPalette) {
  // Two-byte colour indexes in place of a table, as metafile bitmaps carry.
  BmpSpec s{40, 2, 1, 1, 0, 2, {1, 0, 0, 0}, {}, {0x40, 0, 0, 0}};
  const Bytes dib = MakeBmp(s, false);
  const uint8_t logical[8] = {10, 20, 30, 0, 40, 50, 60, 0};
  for (bool withPalette : {true, false}) {
    CBMPMemoryReader reader;
    if (withPalette) reader.SetLogicalPalette(logical, 2);
    CStream st(128);
    st.SetBuffer(const_cast<uint8_t*>(dib.data()), uint32_t(dib.size()));
    ASSERT_EQ(reader.ReadImage(st, 0), 0);
    uint32_t count = 0;
    const uint8_t* pal = reader.GetPalette(count);
    ASSERT_EQ(count, 2u);
    if (withPalette)
      EXPECT_EQ(Bytes(pal, pal + 6), (Bytes{40, 50, 60, 10, 20, 30}));
    else  // the default palette: dark red, black
      EXPECT_EQ(Bytes(pal, pal + 6), (Bytes{128, 0, 0, 0, 0, 0}));
  }
}

TEST(BmpReaderTest, ProbeFindsEmbeddedImages) {
  for (auto [comp, expected] : {std::pair<uint32_t, EngineResult>{4, 40 | 0x40000000},
                                {5, 40}, {0, 0}}) {
    const Bytes dib = MakeBmp({40, 1, 1, 24, comp, 0, {}, {}, Bytes(4, 0)}, false);
    CStream st(128);
    st.SetBuffer(const_cast<uint8_t*>(dib.data()), uint32_t(dib.size()));
    EXPECT_EQ(CBMPMemoryReader::ProbeEmbeddedImage(st), expected);
  }
}

TEST(BmpReaderTest, SourceAlphaIsLaidOverWhite) {
  // 32-bit bit fields; alpha 0 gives white, alpha 255 keeps the colour
  // almost as it is.
  const Bytes dib = MakeBmp({40, 2, 1, 32, 3, 0, {}, {0xFF0000, 0xFF00, 0xFF},
                             {0, 0, 0, 0, 10, 20, 30, 255}},
                            false);
  CBMPMemoryReader reader;
  CStream st(128);
  st.SetBuffer(const_cast<uint8_t*>(dib.data()), uint32_t(dib.size()));
  ASSERT_EQ(reader.ReadImage(st, 1 << 24), 0);
  uint8_t* px = nullptr;
  uint32_t size = 0;
  reader.TakePixels(px, size);
  ASSERT_GE(size, 6u);
  EXPECT_EQ(Bytes(px, px + 6), (Bytes{255, 255, 255, 30, 20, 10}));
  std::free(px);
}

// RLE and bit-field bitmaps of 64 to 76 bytes claiming 16384 x 16384 are
// refused before their rows are allocated; runs that fill a bitmap past the
// free size, and a few bytes claiming less, are read.
TEST(BmpReaderTest, RleClaimsPastTheirDataAreRefused) {
  // One table entry, then a run of two pixels, an end of line and the end
  // of the bitmap.
  const Bytes shortRun = {2, 0x11, 0, 0, 0, 1};
  Bytes filling;  // 4100 rows of 4100 pixels: runs of 255 and 20, then an end of line
  for (int y = 0; y < 4100; ++y) {
    for (int k = 0; k < 16; ++k) filling.insert(filling.end(), {255, 0x11});
    filling.insert(filling.end(), {20, 0x11, 0, 0});
  }
  filling.insert(filling.end(), {0, 1});
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t compression;
    int32_t side;
    const Bytes& data;
    EngineResult result;
    std::vector<uint32_t> masks = {};
  } cases[] = {
      {"rle8 claim", 8, 1, 16384, shortRun, kImgReadError},
      {"rle4 claim", 4, 2, 16384, shortRun, kImgReadError},
      // Bit-field rows are stored whole: a claim the file cannot hold.
      {"32-bit bitfields claim", 32, 3, 16384, shortRun, kImgBufferTooShort, {0xFF0000, 0xFF00, 0xFF}},
      {"16-bit bitfields claim", 16, 3, 16384, shortRun, kImgBufferTooShort, {0x7C00, 0x3E0, 0x1F}},
      {"rle8 small claim", 8, 1, 2048, shortRun, 0},
      {"rle8 filled", 8, 1, 4100, filling, 0},
  };
  // 15600 x 15700 and 7800 x 7800 from 60,000 bytes of runs: 245 and 61
  // million pixels, more than such data stand for.
  for (const uint32_t side : {15600u, 7800u}) {
    const std::string runs = RunsRleBmp(side, side == 15600 ? 15700 : side, 60000);
    CBMPReader reader;
    CStream st(128);
    st.SetBuffer(reinterpret_cast<uint8_t*>(const_cast<char*>(runs.data())), uint32_t(runs.size()));
    EXPECT_EQ(reader.ReadImage(st, 1), kImgReadError) << side;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeBmp({40, c.side, c.side, c.bits, c.compression, 1, {0, 0, 255, 0}, c.masks, c.data});
    if (c.side == 16384) {
      EXPECT_EQ(file.size(), 64u + 4 * c.masks.size());
    }
    CBMPReader reader;
    CStream st(128);
    st.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
    EXPECT_EQ(reader.ReadImage(st, 1), c.result);
    if (c.result == 0) {
      EXPECT_EQ(reader.GetHeight(), uint32_t(c.side));
    }
  }
}
