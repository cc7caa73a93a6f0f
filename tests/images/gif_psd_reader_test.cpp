/*
 * Checks the GIF and PSD readers in two ways: against files built byte by byte, where the exact
 * pixels or error code are known, and against ImageMagick's decoding of real or freshly converted
 * files. MakeGif and MakePsd assemble the handmade files, ReadWith runs a reader over one and
 * TakeAll fetches the pixels afterwards. The damaged files are mostly copies of a good one with a
 * byte changed or the end cut off, so the offsets used there depend on the layout the builders
 * write. DecodeGifLzw and UnpackBits are also called directly to pin down their limits. Tests that
 * need ImageMagick skip themselves when it is not installed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image_fixtures.h"
#include "images/gif_reader.h"
#include "images/image_errors.h"
#include "images/psd_reader.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// GIF LZW encoder without compression: a clear code before every literal
// keeps the code width at n + 1 bits.
Bytes LzwLiterals(const Bytes& pixels, uint32_t n) {
  // With n = 2 the clear code is 4, the end code is 5 and every code takes 3 bits. Clearing before
  // each pixel stops the decoder's table from growing, so the width never has to change here.
  Bytes out;
  uint32_t acc = 0, bits = 0;
  // GIF packs codes from the lowest bit up: a new code goes above the bits still waiting, and full
  // bytes leave from the bottom.
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += n + 1;
    while (bits >= 8) out.push_back(uint8_t(acc)), acc >>= 8, bits -= 8;
  };
  for (uint8_t p : pixels) put(1u << n), put(p);
  put((1u << n) + 1);
  // The last code rarely ends on a byte boundary; without this flush the end code could be lost.
  if (bits) out.push_back(uint8_t(acc));
  return out;
}

// A GIF with a 4-colour global table and the given image data.
Bytes MakeGif(uint16_t w, uint16_t h, const Bytes& pixels, bool interlaced, int transparent,
              const char* magic = "GIF89a", int minCode = 2) {
  // Signature, sizes and flags take 13 bytes and the colour table 12, so the blocks start at
  // offset 25. DamagedFilesAreRejected cuts its files by these offsets.
  Bytes g(magic, magic + 6);
  Put16(g, w);
  Put16(g, h);
  g.insert(g.end(), {0x81, 0, 0});  // global table of 4 entries
  g.insert(g.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  g.insert(g.end(), {0x21, 0xFE, 3, 'h', 'i', '!', 0});  // a comment to skip
  // A negative index leaves the graphic control block out altogether. Otherwise its flag byte 1
  // marks the index as valid, even when the index lies beyond the four colours.
  if (transparent >= 0) g.insert(g.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
  g.push_back(0x2C);
  Put16(g, 0);
  Put16(g, 0);
  Put16(g, w);
  Put16(g, h);
  g.push_back(interlaced ? 0x40 : 0);
  g.push_back(uint8_t(minCode));
  // The data is coded for a minimum code size of 2 whatever minCode says, so a different minCode
  // changes just the byte in front of the data.
  const Bytes lzw = LzwLiterals(pixels, 2);
  // Image data travels in sub-blocks of at most 255 bytes, each led by its length; the zero length
  // pushed after the loop ends the chain.
  for (size_t i = 0; i < lzw.size(); i += 255) {
    const size_t len = std::min<size_t>(255, lzw.size() - i);
    g.push_back(uint8_t(len));
    g.insert(g.end(), lzw.begin() + i, lzw.begin() + i + len);
  }
  g.push_back(0);
  g.push_back(0x3B);
  return g;
}

// The stream lives just for this call, so whatever a test asks the reader afterwards has to come
// from the reader itself.
EngineResult ReadWith(CImageReader& reader, const Bytes& file) {
  CStream st(128);
  st.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
  return reader.ReadImage(st, 1);
}

// TakePixels hands over a block that the caller must release with free; it is copied into a vector
// first so that tests can compare it by value.
Bytes TakeAll(CImageReader& reader) {
  uint8_t* px = nullptr;
  uint32_t size = 0;
  reader.TakePixels(px, size);
  Bytes b(px, px + size);
  std::free(px);
  return b;
}

}  // namespace

TEST(GifReaderTest, MatchesImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = ScratchDir();
  const auto src = dir / "src.ppm";
  WriteBytes(src, MakePPM(41, 27));
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {
      {"plain", "-colors 64"},
      {"interlaced", "-colors 200 -interlace GIF"},
      {"transparent", "-colors 32 -transparent-color black -fuzz 10% -transparent '#000000'"},
      {"two_colours", "-monochrome"},
  };
  // The cases cover a larger palette, interlaced storage, a transparent colour and a two-colour
  // image.
  for (const Case& c : cases) {
    const auto out = dir / (std::string(c.name) + ".gif");
    ASSERT_TRUE(RunCommand("convert '" + src.string() + "' " + c.options + " '" + out.string() + "'"))
        << c.name;
    SCOPED_TRACE(c.name);
    ExpectMatchesMagick(out);
  }
}

// Uses GIF files that installed packages happen to provide, so the number of files checked depends
// on the machine.
TEST(GifReaderTest, MatchesImageMagickForTheImagesDebianShips) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  int seen = 0;
  for (const char* folder : {"/usr/share/tcltk/tk8.6/images", "/usr/share/doc/libxslt1-dev/html",
                             "/usr/share/doc/cmake-data"}) {
    // With the error code overload a folder that does not exist yields an empty range instead of
    // throwing, so missing packages are simply passed over.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      if (e.path().extension() != ".gif") continue;
      SCOPED_TRACE(e.path().string());
      ExpectMatchesMagick(e.path());
      // A failed assertion inside ExpectMatchesMagick returns from that helper alone, so the loop
      // goes on and the file still counts as seen.
      ++seen;
    }
  }
  if (seen == 0) GTEST_SKIP() << "no GIF files shipped by Debian packages were found";
}

TEST(GifReaderTest, InterlacedRowsComeOutInNaturalOrder) {
  Bytes stored;  // 1 x 10, row r holds r % 4; stored in the four passes
  // The passes take rows 0 and 8, then 4, then 2 and 6, then the odd rows. Storing r % 4 keeps
  // each value within the four colours while still showing a row that lands in the wrong place.
  for (uint32_t r : {0u, 8u, 4u, 2u, 6u, 1u, 3u, 5u, 7u, 9u}) stored.push_back(uint8_t(r % 4));
  CGIFReader reader;
  ASSERT_EQ(ReadWith(reader, MakeGif(1, 10, stored, true, -1)), 0);
  EXPECT_EQ(TakeAll(reader), (Bytes{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
}

TEST(GifReaderTest, TransparencyAndSignature) {
  CGIFReader reader;
  // The lower-case signature is accepted just like the usual upper-case one.
  ASSERT_EQ(ReadWith(reader, MakeGif(2, 1, {1, 2}, false, 2, "gif87a")), 0);
  EXPECT_TRUE(reader.HasTransparency());
  EXPECT_EQ(reader.TransparentIndex(), 2);
  uint32_t count = 0;
  reader.GetPalette(count);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(reader.GetBitsPerPixel(), 8);

  CGIFReader outside;  // an index beyond the table is not recorded
  ASSERT_EQ(ReadWith(outside, MakeGif(2, 1, {1, 2}, false, 9)), 0);
  EXPECT_FALSE(outside.HasTransparency());
}

TEST(GifReaderTest, DamagedFilesAreRejected) {
  // The good file is 50 bytes long: 43 up to and including the minimum code size, a length byte, 4
  // bytes of LZW data, the terminator and the trailer. Dropping 6 bytes for "cut_in_data"
  // therefore keeps the length byte but none of the data it promises, while 16 bytes end inside
  // the colour table.
  const Bytes good = MakeGif(2, 2, {0, 1, 2, 3}, false, -1);
  struct Case {
    const char* name;
    Bytes file;
    EngineResult result;
  } cases[] = {
      {"not_gif", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kImgUnsupportedFormat159},
      {"too_few_pixels", MakeGif(2, 2, {0, 1, 2}, false, -1), kImgDecompressError},
      {"min_code_size_0", MakeGif(2, 2, {0, 1, 2, 3}, false, -1, "GIF89a", 0), kImgReadError},
      {"min_code_size_9", MakeGif(2, 2, {0, 1, 2, 3}, false, -1, "GIF89a", 9), kImgReadError},
      {"trailer_first",
       [&] { Bytes b(good.begin(), good.begin() + 25); b.push_back(0x3B); return b; }(),
       kImgReadError},
      {"truncated_table", Bytes(good.begin(), good.begin() + 16), kImgReadError},
      {"cut_in_data", Bytes(good.begin(), good.end() - 6), kImgDecompressError},
  };
  for (const Case& c : cases) {
    CGIFReader reader;
    EXPECT_EQ(ReadWith(reader, c.file), c.result) << c.name;
  }
}

TEST(GifReaderTest, LzwCodesGrowAndUnknownCodesAreSkipped) {
  // Codes with minimum size 2: clear, 1, 7 (beyond the next free entry 6:
  // skipped), 2 (adds entry 6 "1 2"), 6 (adds 7 "2 1"; the width grows to
  // 4 bits), then 3 and the end code in 4 bits.
  Bytes data;
  uint32_t acc = 0, bits = 0;
  auto put = [&](uint32_t code, uint32_t width) {
    acc |= code << bits;
    bits += width;
    while (bits >= 8) data.push_back(uint8_t(acc)), acc >>= 8, bits -= 8;
  };
  // Codes 4 and 5 are clear and end, so the first free entry is 6. Entry 7 fills the last 3-bit
  // code, which is why 3 and the end code are written with 4 bits; a decoder that widens too early
  // or too late misreads both.
  put(4, 3), put(1, 3), put(7, 3), put(2, 3), put(6, 3), put(3, 4), put(5, 4);
  if (bits) data.push_back(uint8_t(acc));
  uint8_t out[8] = {};
  EXPECT_EQ(DecodeGifLzw(data.data(), data.size(), 2, out, sizeof out), 5u);
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{1, 2, 1, 2, 3}));
}

namespace {

// A PSD file with the given planes (raw or PackBits rows).
Bytes MakePsd(uint16_t channels, uint32_t w, uint32_t h, uint16_t depth, uint16_t mode,
              const Bytes& colourData, const Bytes& planes, bool packBits = false) {
  // The fixed header is 26 bytes: version at offset 4, channels at 12, height at 14, width at 18,
  // depth at 22 and mode at 24, all big-endian. The damaged cases patch single bytes by these
  // offsets.
  Bytes p = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  auto be16 = [&](uint32_t v) { p.push_back(uint8_t(v >> 8)), p.push_back(uint8_t(v)); };
  auto be32 = [&](uint32_t v) { be16(v >> 16), be16(v & 0xFFFF); };
  be16(channels);
  be32(h);
  be32(w);
  be16(depth);
  be16(mode);
  be32(uint32_t(colourData.size()));
  p.insert(p.end(), colourData.begin(), colourData.end());
  be32(6);  // image resources, skipped
  p.insert(p.end(), {1, 2, 3, 4, 5, 6});
  be32(0);  // no layers
  be16(packBits ? 1 : 0);
  if (!packBits) {
    p.insert(p.end(), planes.begin(), planes.end());
    return p;
  }
  // Each row as literal PackBits runs.
  const uint32_t rowBytes = (w * depth + 7) / 8;
  // The byte counts of all rows come before the first row's data, so the rows are collected here
  // while the loop appends the counts to the file.
  Bytes rows;
  for (uint32_t r = 0; r < channels * h; ++r) {
    be16(rowBytes + 1);
    // A PackBits header of n stands for n + 1 literal bytes, so this form holds for rows of 1 to
    // 128 bytes.
    rows.push_back(uint8_t(rowBytes - 1));
    rows.insert(rows.end(), planes.begin() + r * rowBytes, planes.begin() + (r + 1) * rowBytes);
  }
  p.insert(p.end(), rows.begin(), rows.end());
  return p;
}

}  // namespace

// Covers how stored planes become output rows. Planes 1 2, 3 4 and 5 6 interleave to 1 3 5 2 4 6,
// CMYK samples are inverted (10 gives 245), and 16-bit samples keep their high byte.
TEST(PsdReaderTest, LayoutsTable) {
  struct Case {
    const char* name;
    Bytes file;
    uint16_t bits;
    bool cmyk, minIsWhite;
    Bytes pixels;
    uint32_t paletteCount;
  } cases[] = {
      {"rgb_planar_to_interleaved", MakePsd(3, 2, 1, 8, 3, {}, {1, 2, 3, 4, 5, 6}), 24, false,
       false, {1, 3, 5, 2, 4, 6}, 0},
      {"rgb_alpha_dropped", MakePsd(4, 1, 1, 8, 3, {}, {1, 2, 3, 4}), 24, false, false,
       {1, 2, 3}, 0},
      {"cmyk_inverted", MakePsd(4, 1, 1, 8, 4, {}, {255, 0, 10, 200}), 32, true, false,
       {0, 255, 245, 55}, 0},
      {"gray_packbits", MakePsd(1, 3, 2, 8, 1, {}, {1, 2, 3, 4, 5, 6}, true), 8, false, false,
       {1, 2, 3, 4, 5, 6}, 0},
      {"gray16_high_bytes", MakePsd(1, 2, 1, 16, 1, {}, {0x12, 0x34, 0xAB, 0xCD}), 8, false,
       false, {0x12, 0xAB}, 0},
      {"rgb16_high_bytes", MakePsd(3, 1, 1, 16, 3, {}, {1, 0, 2, 0, 3, 0}), 24, false, false,
       {1, 2, 3}, 0},
      {"bitmap_min_is_white", MakePsd(1, 9, 1, 1, 0, {}, {0x80, 0x80}), 1, false, true,
       {0x80, 0x80}, 0},
      {"duotone_as_gray", MakePsd(1, 2, 1, 8, 8, {9, 9, 9}, {7, 8}), 8, false, false, {7, 8}, 0},
      {"indexed", MakePsd(1, 2, 1, 8, 2, {10, 11, 20, 21, 30, 31}, {1, 0}), 8, false, false,
       {1, 0}, 2},
      {"lab_white", MakePsd(3, 1, 1, 8, 9, {}, {255, 128, 128}), 24, false, false,
       {254, 255, 255}, 0},
  };
  for (const Case& c : cases) {
    CPSDReader reader;
    ASSERT_EQ(ReadWith(reader, c.file), 0) << c.name;
    EXPECT_EQ(reader.GetBitsPerPixel(), c.bits) << c.name;
    EXPECT_EQ(reader.IsCMYK(), c.cmyk) << c.name;
    EXPECT_EQ(reader.IsMinIsWhite(), c.minIsWhite) << c.name;
    uint32_t count = 0;
    const uint8_t* pal = reader.GetPalette(count);
    EXPECT_EQ(count, c.paletteCount) << c.name;
    // The file stores the palette as planes, all reds, then greens, then blues; the reader must
    // return it as RGB triples.
    if (count == 2) {
      EXPECT_EQ(Bytes(pal, pal + 6), (Bytes{10, 20, 30, 11, 21, 31})) << c.name;
    }
    EXPECT_EQ(TakeAll(reader), c.pixels) << c.name;
  }
}

TEST(PsdReaderTest, DamagedFilesAreRejected) {
  // Changing byte 28 to 0x7F makes the colour data section claim 32512 bytes, far past the end.
  // Thirty bytes cover the header and the colour data length but stop before the resources.
  const Bytes good = MakePsd(3, 2, 1, 8, 3, {}, {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* name;
    Bytes file;
    EngineResult result;
  } cases[] = {
      {"short", Bytes(good.begin(), good.begin() + 30), kImgReadError},
      {"version_2", [&] { Bytes b = good; b[5] = 2; return b; }(), kImgUnsupportedFormat159},
      {"mode_5", [&] { Bytes b = good; b[25] = 5; return b; }(), kImgUnsupportedFormat159},
      {"section_past_end", [&] { Bytes b = good; b[28] = 0x7F; return b; }(), kImgReadError},
      {"depth_32", [&] { Bytes b = good; b[23] = 32; return b; }(), kImgUnsupportedDepth},
      {"two_channel_rgb", MakePsd(2, 2, 1, 8, 3, {}, {1, 2, 3, 4}), kImgUnsupportedDepth},
      {"row_table_past_end", [&] {
         Bytes b = MakePsd(3, 2, 1, 8, 3, {}, {1, 2, 3, 4, 5, 6}, true);
         // Three packed rows of 3 bytes follow the count table. Cutting 5 of those 9 bytes leaves
         // the table whole, so the reader has to notice that its counts add up to more than is
         // there.
         b.resize(b.size() - 5);
         return b;
       }(), kImgReadError},
  };
  for (const Case& c : cases) {
    CPSDReader reader;
    EXPECT_EQ(ReadWith(reader, c.file), c.result) << c.name;
  }
}

TEST(PsdReaderTest, MatchesImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = ScratchDir();
  const auto src = dir / "src.ppm";
  WriteBytes(src, MakePPM(19, 13));
  struct Case {
    const char* name;
    const char* options;
    // Largest difference allowed per channel value; the CMYK case permits 2 because its colours
    // pass through a conversion that rounds.
    int tolerance;
  } cases[] = {
      {"rgb16_rle", "", 0},
      {"rgb8_raw", "-depth 8 -compress None", 0},
      {"rgb8_rle", "-depth 8", 0},
      {"gray16", "-colorspace Gray", 0},
      {"gray8", "-colorspace Gray -depth 8", 0},
      {"cmyk8", "-colorspace CMYK -depth 8", 2},
  };
  for (const Case& c : cases) {
    const auto out = dir / (std::string(c.name) + ".psd");
    ASSERT_TRUE(RunCommand("convert '" + src.string() + "' " + c.options + " 'PSD:" + out.string() + "'"))
        << c.name;
    SCOPED_TRACE(c.name);
    ExpectMatchesMagick(out, c.tolerance);
  }
}

TEST(PackBitsTest, BoundedByInputAndOutput) {
  uint8_t out[4] = {};
  // A header byte above 128 repeats the next byte 257 - n times: 156 gives 101.
  const uint8_t repeat[] = {uint8_t(-100), 7};  // a run of 101 into 4 bytes
  EXPECT_EQ(UnpackBits(repeat, sizeof repeat, out, sizeof out), 4u);
  EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 7));
  const uint8_t literal[] = {10, 1, 2};  // 11 literal bytes promised, 2 present
  EXPECT_EQ(UnpackBits(literal, sizeof literal, out, sizeof out), 2u);
  // 0x80 is skipped without consuming a data byte; the 0 after it starts a literal run of one.
  const uint8_t noop[] = {0x80, 0, 5};
  EXPECT_EQ(UnpackBits(noop, sizeof noop, out, sizeof out), 1u);
  EXPECT_EQ(out[0], 5);
}
