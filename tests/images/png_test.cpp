// PNG through libpng: decoding against ImageMagick, pHYs, the writer and
// damaged files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "image_fixtures.h"
#include "images/image_errors.h"
#include "images/png_reader.h"
#include "images/png_writer.h"
#include "pixel_helpers.h"
#include "support/alloc_failure.h"
#include "support/costly_metafiles.h"
#include "support/heap_watch.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// Quotes a path for the shell, so spaces are harmless; the path itself must not contain a single
// quote.
std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Uses a new stream for each call, so reading starts at the beginning of the file. The cast only
// satisfies SetBuffer's signature.
EngineResult Read(CPNGReader& reader, const Bytes& file, bool info = false) {
  CStream s(128);
  s.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
  return info ? reader.ReadInfo(s, 0) : reader.ReadImage(s, 0);
}

// PNG stores its integers with the high byte first: 300 is written as 0, 0, 1, 44.
void PutBE32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// A PNG chunk with its length and CRC.
Bytes Chunk(const char* type, const Bytes& data) {
  Bytes c;
  // The length covers the data alone, while the CRC below covers the type and the data.
  PutBE32(c, uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  c.insert(c.end(), body.begin(), body.end());
  PutBE32(c, uint32_t(crc32(0, body.data(), uInt(body.size()))));
  return c;
}

// A hand-made 8-bit gray PNG of w x h pixels, all `value`.
Bytes GrayPng(uint32_t w, uint32_t h, uint8_t value, uint32_t rows = 0) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBE32(ihdr, w);
  PutBE32(ihdr, h);
  // Bit depth 8, colour type 0 (gray), then compression, filter and interlace methods 0.
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  const Bytes a = Chunk("IHDR", ihdr);
  png.insert(png.end(), a.begin(), a.end());
  Bytes raw;
  // A nonzero rows writes that many scanlines while IHDR still claims h, which gives a file with
  // sound chunks but too little or too much image data.
  for (uint32_t y = 0; y < (rows ? rows : h); ++y) {
    // Each scanline starts with its filter type; 0 means the bytes are stored unfiltered.
    raw.push_back(0);
    raw.insert(raw.end(), w, value);
  }
  Bytes z(compressBound(uLong(raw.size())));
  uLongf zn = uLongf(z.size());
  compress(z.data(), &zn, raw.data(), uLong(raw.size()));
  // compress has replaced the capacity in zn with the real length; without this trim, unused bytes
  // would end up in IDAT.
  z.resize(zn);
  const Bytes b = Chunk("IDAT", z), c = Chunk("IEND", {});
  png.insert(png.end(), b.begin(), b.end());
  png.insert(png.end(), c.begin(), c.end());
  return png;
}

// Returns an empty vector when the writer fails, so callers check for that before they use the
// file.
Bytes Written(CPixelBuffer& px, int32_t resolution = 72) {
  CStream out(128);
  CPNGWriter writer(out);
  writer.SetResolution(resolution, resolution);
  if (writer.Write(px, 0, 0, 0) != 0) return {};
  return Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
}

}  // namespace

TEST(PngReaderTest, MatchesImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is missing";
  const auto dir = ScratchDir();
  WriteBytes(dir / "src.ppm", MakePPM(29, 13));
  // Opaque images of up to 8 bits per channel must match exactly. Alpha blending and the reduction
  // from 16 bits may round differently, so those cases allow a difference of 1.
  const struct {
    const char* name;
    const char* options;
    int tolerance;
    bool overWhite = false;  // the reference lays alpha over white
  } cases[] = {
      {"rgb8", "-define png:color-type=2", 0},
      {"gray8", "-colorspace Gray -define png:color-type=0", 0},
      {"gray1", "-colorspace Gray -threshold 50% -define png:bit-depth=1 -define png:color-type=0", 0},
      {"palette8", "-colors 100 -define png:color-type=3", 0},
      {"palette2", "-colors 4 -define png:bit-depth=2 PNG8:", 0},
      {"rgba", "-alpha set -channel A -evaluate set 50% +channel -define png:color-type=6", 1, true},
      {"rgba_graded", "-alpha set -channel A -fx 'i/w' +channel -define png:color-type=6", 1, true},
      {"gray_alpha", "-colorspace Gray -alpha set -channel A -fx 'j/h' +channel -define png:color-type=4", 1,
       true},
      {"palette_trns", "-alpha set -channel A -fx 'i<w/2?0:1' +channel -colors 16 PNG8:", 1, true},
      {"rgb16", "-depth 16 -define png:color-type=2", 1},
      {"interlaced", "-interlace PNG -define png:color-type=2", 0},
      {"rgba_interlaced", "-interlace PNG -alpha set -channel A -fx 'i/w' +channel -define png:color-type=6", 1, true},
  };
  for (const auto& c : cases) {
    const auto file = dir / (std::string(c.name) + ".png");
    // Options that end in PNG8: already carry the output format, and it must touch the file name
    // to work as a prefix. The other cases get PNG: here.
    const std::string kind = std::string(c.options).find("PNG8:") == std::string::npos ? " PNG:" : "";
    ASSERT_TRUE(RunCommand("convert " + Q(dir / "src.ppm") + " " + c.options + kind + Q(file)))
        << c.name;
    SCOPED_TRACE(c.name);
    ExpectMatchesMagick(file, c.tolerance, c.overWhite);
  }
}

TEST(PngReaderTest, DepthsAndResolution) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is missing";
  const auto dir = ScratchDir();
  WriteBytes(dir / "src.ppm", MakePPM(8, 8));
  // The two resolution calls differ: ReadResolution gives the whole number but reports 0 for the
  // 50 dpi file, while GetResolution gives the density plus one half, so about 50.5 for that same
  // file. The depths show that 16-bit gray is reduced to 8 and a 4-bit palette stays at 4.
  const struct {
    const char* options;
    uint16_t bits;
    int32_t dpi;  // stored density, 0 without pHYs
    int32_t want;
  } cases[] = {
      {"-define png:color-type=2 -density 300 -units PixelsPerInch", 24, 300, 300},
      {"-colorspace Gray -depth 16 -define png:color-type=0 -density 96 -units PixelsPerInch", 8,
       96, 96},
      {"-colors 16 -define png:bit-depth=4 -define png:color-type=3 -density 50 -units "
       "PixelsPerInch",
       4, 50, 0},
      {"-define png:exclude-chunks=pHYs -define png:color-type=2", 24, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(
        RunCommand("convert " + Q(dir / "src.ppm") + " " + c.options + " PNG:" + Q(dir / "t.png")))
        << c.options;
    const Bytes file = ReadBytes(dir / "t.png");
    CPNGReader info;
    ASSERT_EQ(Read(info, file, true), 0) << c.options;
    EXPECT_EQ(info.GetBitsPerPixel(), c.bits) << c.options;
    CStream s(128);
    s.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
    // Starting at -1 shows that ReadResolution really writes the 0 expected for a file without
    // pHYs.
    int32_t x = -1, y = -1;
    CPNGReader res;
    EXPECT_EQ(res.ReadResolution(s, 0, x, y), 0);
    EXPECT_EQ(x, c.want) << c.options;
    EXPECT_EQ(y, c.want) << c.options;
    CPNGReader image;
    ASSERT_EQ(Read(image, file), 0);
    float fx = 0, fy = 0;
    image.GetResolution(fx, fy);
    if (c.dpi) {
      EXPECT_NEAR(fx, c.dpi + 0.5, 0.1) << c.options;
    }
  }
}

TEST(PngReaderTest, DamagedFilesGiveReadErrors) {
  // The undamaged file is read first, so the failures below can be put down to the damage and not
  // to the hand-made PNG.
  const Bytes good = GrayPng(5, 4, 0x80);
  CPNGReader ok;
  ASSERT_EQ(Read(ok, good), 0);
  EXPECT_EQ(ok.GetBitsPerPixel(), 8);
  Bytes badCrc = good;
  // The signature takes 8 bytes, the length and type 8 more and the IHDR data 13, so the CRC fills
  // bytes 29 to 32.
  badCrc[30] ^= 0xFF;  // inside IHDR's CRC
  Bytes badSignature = good;
  badSignature[1] = 'p';
  // Cutting 20 bytes removes the 12-byte IEND, the IDAT CRC and the last 4 bytes of compressed
  // data. The huge case claims 10,000,000,000 pixels, more than 32 bits can count, with one real
  // row; it expects a different error from the rest.
  const struct {
    const char* name;
    Bytes file;
    EngineResult want;
  } cases[] = {
      {"signature", badSignature, kReadError},
      {"empty", {}, kReadError},
      {"ihdr_crc", badCrc, kReadError},
      {"cut_in_idat", Bytes(good.begin(), good.end() - 20), kReadError},
      {"rows_missing", GrayPng(5, 4, 0x80, 2), kReadError},
      {"huge", GrayPng(100000, 100000, 0, 1), kImgReadError},
  };
  for (const auto& c : cases) {
    CPNGReader reader;
    EXPECT_EQ(Read(reader, c.file), c.want) << c.name;
    uint8_t* p = nullptr;
    uint32_t n = 0;
    // After a failed read no partly decoded pixels may be handed out. The free only matters if
    // that expectation fails.
    reader.TakePixels(p, n);
    EXPECT_EQ(p, nullptr) << c.name;
    std::free(p);
  }
}

// A chunk length is what libpng allocates before reading the data: a
// 48-byte file claiming a 1.16 GB text chunk is refused without it.
TEST(PngReaderTest, ChunksClaimingGigabytesAreRefusedUnread) {
  const Bytes file = PngWithTextClaim(0x45000000);
  // ReadInfo and ReadImage are checked separately, so the limit has to hold on both paths.
  for (bool info : {true, false}) {
    HeapWatch heap;
    CPNGReader reader;
    EXPECT_EQ(Read(reader, file, info), kReadError) << info;
    // The 1 MiB bound is checked only where the heap figures are available; the error code is
    // checked regardless.
    if (heap.Known()) {
      EXPECT_LT(heap.LargestBlock(), size_t{1} << 20) << info;
    }
  }
}

TEST(PngWriterTest, RoundTripsThroughPngcheckAndTheReader) {
  // The external check is optional: without pngcheck the test still runs the round trip through
  // the reader.
  const bool pngcheck = RunCommand("command -v pngcheck >/dev/null 2>&1");
  const auto dir = ScratchDir();
  const Bytes bits = {0xF0, 0x0F, 0xAA};  // 1 bit per pixel, 3 rows of 8
  Bytes rgb, rgba, gray;
  for (int i = 0; i < 12; ++i) {
    rgb.insert(rgb.end(), {uint8_t(i * 20), uint8_t(255 - i * 20), uint8_t(i)});
    rgba.insert(rgba.end(), {uint8_t(i * 20), uint8_t(i), uint8_t(7), uint8_t(200)});
    gray.push_back(uint8_t(i * 21));
  }
  Bytes bgr = rgb;
  // Swapping the first and third byte of each pixel makes the stored form of the bgr case, which
  // must read back as plain rgb.
  for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  const struct {
    const char* name;
    BufferSpec spec;
    Bytes rows;
    uint16_t bits;  // read back
    // An empty list skips the byte comparison, as in the alpha case, where only the depth of 24 is
    // checked. For min-is-white the expected rows are the complement, 0xF0 becoming 0x0F, because
    // PNG gray has 0 as black.
    Bytes want;     // rows read back
  } cases[] = {
      {"one_bit", BufferSpec(1, 8, 3), bits, 1, bits},
      {"one_bit_min_is_white", BufferSpec(1, 8, 3, 0, false, false, true), bits, 1,
       {0x0F, 0xF0, 0x55}},
      {"gray", BufferSpec(8, 4, 3), gray, 8, gray},
      {"rgb_bottom_up", BufferSpec(24, 4, 3, -12), rgb, 24, rgb},
      {"bgr", BufferSpec(24, 4, 3, 0, true), bgr, 24, rgb},
      {"rgb_alpha_loses_alpha", BufferSpec(32, 4, 3), rgba, 24, {}},
  };
  for (const auto& c : cases) {
    CPixelBuffer px;
    ASSERT_EQ(Fill(px, c.spec, c.rows), 0) << c.name;
    const Bytes file = Written(px, 150);
    ASSERT_FALSE(file.empty()) << c.name;
    if (pngcheck) {
      WriteBytes(dir / "out.png", file);
      EXPECT_TRUE(RunCommand("pngcheck -q " + Q(dir / "out.png") + " >/dev/null")) << c.name;
    }
    CPNGReader reader;
    ASSERT_EQ(Read(reader, file), 0) << c.name;
    EXPECT_EQ(reader.GetBitsPerPixel(), c.bits) << c.name;
    uint8_t* p = nullptr;
    uint32_t n = 0;
    // Ownership of the pixels passes to the test, which copies and then frees them. They come
    // without row padding: three rows of 8 one-bit pixels are 3 bytes.
    reader.TakePixels(p, n);
    const Bytes got(p, p + n);
    std::free(p);
    if (!c.want.empty()) {
      EXPECT_EQ(got, c.want) << c.name;
    }
    float x = 0, y = 0;
    reader.GetResolution(x, y);
    EXPECT_NEAR(x, 150.5, 0.1) << c.name;
  }
  // Formats that Write turns down with a depth error; a caller has to convert them first. The zero
  // pixels that Fill supplies are enough.
  const struct {
    const char* name;
    BufferSpec spec;
  } refused[] = {{"palette", BufferSpec(8, 2, 2, 0, false, false, false, Bytes(6, 0))},
                 {"cmyk", BufferSpec(32, 2, 2, 0, false, true)},
                 {"four_bit", BufferSpec(4, 2, 2)}};
  for (const auto& c : refused) {
    CPixelBuffer b;
    ASSERT_EQ(Fill(b, c.spec, {}), 0);
    CStream out(128);
    EXPECT_EQ(CPNGWriter(out).Write(b, 0, 0, 0), kImgWriterDepth) << c.name;
  }
}

TEST(PngReaderTest, FailedAllocationsInsideTheLibraryReturnCleanly) {
  const Bytes file = GrayPng(20, 10, 0x33);
  bool succeeded = false;
  // Raises n until a read gets through with no failure in its way, so the failure point moves
  // along the whole decode. The limit of 40 keeps the loop finite, and the final check fails if no
  // read succeeded by then.
  for (int64_t n = 0; n < 40 && !succeeded; ++n) {
    CPNGReader reader;
    EngineResult r;
    {
      // The inner scope ends the failure injection before the assertion, which may allocate memory
      // itself.
      FailAllocations fail(n);
      r = Read(reader, file);
    }
    EXPECT_TRUE(r == 0 || r == kOutOfMemory || r == kReadError) << n << ": " << r;
    succeeded = r == 0;
  }
  EXPECT_TRUE(succeeded);
}

TEST(PngWriterTest, AFailedWriteReturnsTheCompressError) {
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(24, 32, 32), Bytes(32 * 32 * 3, 0x42)), 0);
  // A target opened for reading refuses every write.
  FILE* f = std::fopen("/dev/null", "rb");
  ASSERT_NE(f, nullptr);
  CStream out;
  out.AttachFile(f);
  // The failure in the output stream has to come back as Write's result, not be lost inside the
  // library's write callbacks.
  EXPECT_EQ(CPNGWriter(out).Write(px, 0, 0, 0), kCompressError);
  std::fclose(f);
}
