#include "images/fax_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "image_fixtures.h"
#include "images/image_errors.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

constexpr uint32_t kW = 61, kH = 23;

// Rows of 1-bit pixels, 1 = black, (w + 7) / 8 bytes each: a frame, a
// diagonal, a filled block and some stripes.
Bytes MakeBitmap() {
  const uint32_t rb = (kW + 7) / 8;
  Bytes b(rb * kH, 0);
  auto set = [&](uint32_t x, uint32_t y) { b[y * rb + x / 8] |= uint8_t(0x80 >> (x % 8)); };
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const bool frame = x == 0 || y == 0 || x == kW - 1 || y == kH - 1;
      const bool diag = x == y * 2 || x == y * 2 + 1;
      const bool block = x >= 40 && x < 52 && y >= 5 && y < 15;
      const bool stripes = y == 18 && (x / 3) % 2 == 0;
      if (frame || diag || block || stripes) set(x, y);
    }
  return b;
}

// The single strip of a TIFF file written with one strip.
Bytes StripOf(const Bytes& tif) {
  if (tif.size() < 8 || tif[0] != 'I') return {};
  auto u16 = [&](size_t at) { return uint32_t(tif[at] | tif[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const size_t ifd = u32(4);
  uint32_t offset = 0, count = 0;
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint32_t tag = u16(e), type = u16(e + 2);
    const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 273) offset = value;
    if (tag == 279) count = value;
  }
  if (offset + uint64_t(count) > tif.size()) return {};
  return Bytes(tif.begin() + offset, tif.begin() + offset + count);
}

struct Decoded {
  EngineResult result;
  Bytes rows;
  bool polarity;
};

Decoded Decode(const Bytes& data, uint32_t width, uint32_t rows, const CFaxDecodeParams& p) {
  CFaxDecoder dec;
  bool polarity = false;
  uint32_t used = 0;
  Decoded d;
  d.result = dec.Decode(const_cast<uint8_t*>(data.data()), uint32_t(data.size()), false, width,
                        rows, polarity, &p, used);
  uint32_t size = 0;
  uint8_t* out = dec.TakeOutput(size);
  d.rows.assign(out, out + size);
  std::free(out);
  d.polarity = polarity;
  return d;
}

Bytes Inverted(Bytes b) {
  for (uint8_t& v : b) v = uint8_t(~v);
  return b;
}

// Clears the pad bits past the width in every row.
Bytes Masked(Bytes b, uint32_t width) {
  const uint32_t rb = (width + 7) / 8;
  const uint8_t last = uint8_t(0xFF << (rb * 8 - width));
  for (size_t r = 0; r < b.size() / rb; ++r) b[r * rb + rb - 1] &= last;
  return b;
}

}  // namespace

TEST(FaxDecoderTest, DecodesWhatTiffcpEncodes) {
  if (!HaveImageMagick() || !RunCommand("command -v tiffcp >/dev/null 2>&1"))
    GTEST_SKIP() << "ImageMagick or tiffcp is not installed";
  const auto dir = ScratchDir();
  const Bytes bitmap = MakeBitmap();
  std::string pbm = "P4\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n";
  Bytes file(pbm.begin(), pbm.end());
  file.insert(file.end(), bitmap.begin(), bitmap.end());
  WriteBytes(dir / "src.pbm", file);
  // ImageMagick writes bilevel TIFF as min-is-black; negated, the stored
  // bits are 1 for black as the fax coder expects.
  ASSERT_TRUE(RunCommand("convert '" + (dir / "src.pbm").string() + "' -negate -compress None '" +
                         (dir / "src.tif").string() + "'"));
  struct Case {
    const char* name;
    const char* scheme;
    CFaxDecodeParams params;
  } cases[] = {
      {"g4", "g4", {0, false, false, true, false, -1}},
      {"g3_1d", "g3", {0, false, false, true, false, 0}},
      {"g3_2d", "g3:2d", {0, false, false, true, false, 1}},
      {"g3_1d_byte_aligned", "g3:fill", {0, false, true, true, false, 0}},
      {"g3_2d_byte_aligned", "g3:2d:fill", {kW, false, true, true, false, 1}},
  };
  const Bytes white1 = Masked(Inverted(bitmap), kW);
  for (const Case& c : cases) {
    const auto out = dir / (std::string(c.name) + ".tif");
    ASSERT_TRUE(RunCommand(std::string("tiffcp -r 100000 -c ") + c.scheme + " '" +
                           (dir / "src.tif").string() + "' '" + out.string() + "'"))
        << c.name;
    const Bytes strip = StripOf(ReadBytes(out));
    ASSERT_FALSE(strip.empty()) << c.name;
    const Decoded d = Decode(strip, kW, kH, c.params);
    ASSERT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(Masked(d.rows, kW), white1) << c.name;
  }
}

namespace {

// Bit writer for hand-made code streams.
struct Bits {
  Bytes out;
  uint32_t n = 0;
  void Put(const char* code) {
    for (const char* p = code; *p; ++p) {
      if (n % 8 == 0) out.push_back(0);
      if (*p == '1') out.back() |= uint8_t(0x80 >> (n % 8));
      ++n;
    }
  }
  void Align() { n = (n + 7) / 8 * 8; }
};

}  // namespace

TEST(FaxDecoderTest, Group4CutShortFillsTheMissingRows) {
  // Two rows of 16 pixels: row 0 "8 white, 8 black" by horizontal mode,
  // row 1 the same by V0 V0; the stream then stops although 4 rows are due.
  Bits b;
  b.Put("001"), b.Put("10011"), b.Put("000101");  // H, white 8, black 8
  b.Put("1"), b.Put("1");                          // V0, V0
  for (bool blackIs1 : {false, true}) {
    CFaxDecodeParams p;
    p.k = -1;
    p.blackIs1 = blackIs1;
    const Decoded d = Decode(b.out, 16, 4, p);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.polarity, blackIs1);
    const uint8_t fill = blackIs1 ? 0x00 : 0xFF;
    EXPECT_EQ(d.rows, (Bytes{0xFF, 0x00, 0xFF, 0x00, fill, fill, fill, fill})) << blackIs1;
  }
}

TEST(FaxDecoderTest, Group3ByteAlignedRowsAndColumnsDefault) {
  // Columns 0 means the image width (12). Each row: white 4, black 8, and
  // the next row starts on a byte boundary.
  Bits b;
  for (int r = 0; r < 2; ++r) {
    b.Put("1011"), b.Put("000101");
    b.Align();
  }
  CFaxDecodeParams p;
  p.encodedByteAlign = true;
  const Decoded d = Decode(b.out, 12, 2, p);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(Masked(d.rows, 12), (Bytes{0xF0, 0x00, 0xF0, 0x00}));
}

TEST(FaxDecoderTest, EndOfLineResynchronisesAfterADamagedRow) {
  // Mixed mode: EOL+1 and a 1-D row, EOL+0 and a broken 2-D row, EOL+1
  // and a good 1-D row. Row 1 is lost, row 2 decodes again.
  Bits b;
  b.Put("0000000000011"), b.Put("0111"), b.Put("0000111");  // white 2, black 12
  b.Put("0000000000010"), b.Put("0000001111");              // an extension code: damaged
  b.Put("0000000000011"), b.Put("1000"), b.Put("0000101");  // white 3, black 11
  CFaxDecodeParams p;
  p.k = 1;
  p.endOfLine = true;
  p.columns = 14;
  const Decoded d = Decode(b.out, 14, 3, p);
  ASSERT_EQ(d.result, 0);
  const Bytes rows = Masked(d.rows, 14);
  EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 2), (Bytes{0xC0, 0x00}));
  EXPECT_EQ(Bytes(rows.begin() + 4, rows.end()), (Bytes{0xE0, 0x00}));
}

TEST(FaxDecoderTest, SetUpChecks) {
  const Bytes data = {0xFF};
  CFaxDecodeParams wide;
  wide.columns = 100;
  EXPECT_EQ(Decode(data, 16, 2, wide).result, kImgReadError);
  EXPECT_EQ(Decode(data, 16, 0, CFaxDecodeParams{}).result, kImgReadError);
  CFaxDecodeParams sameRow;  // 9 columns fit the 2-byte rows of a 12-pixel image
  sameRow.columns = 9;
  EXPECT_EQ(Decode(data, 12, 1, sameRow).result, 0);
}

TEST(FaxDecoderTest, GarbageNeverFails) {
  uint32_t seed = 7;
  for (int k : {-1, 0, 2}) {
    Bytes junk(300);
    for (uint8_t& v : junk) v = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    CFaxDecodeParams p;
    p.k = k;
    p.endOfLine = k == 2;
    const Decoded d = Decode(junk, 200, 50, p);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.rows.size(), 25u * 50);
  }
}
