// TIFF through libtiff: decoding against ImageMagick for strips, tiles,
// planes and compressions; pages, resolution tags, the writer and damaged
// files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "image_fixtures.h"
#include "images/image_errors.h"
#include "images/tiff_reader.h"
#include "images/tiff_stream.h"
#include "images/tiff_writer.h"
#include "pixel_helpers.h"
#include "support/claim_images.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

bool HaveTiffTools() { return RunCommand("command -v tiffcp tiffinfo >/dev/null 2>&1"); }

struct Source {
  explicit Source(Bytes b) : bytes(std::move(b)) {
    stream.SetBuffer(bytes.data(), uint32_t(bytes.size()));
  }
  Bytes bytes;
  CStream stream{128};
};

Bytes Take(CTIFFReader& reader) {
  uint8_t* p = nullptr;
  uint32_t n = 0;
  reader.TakePixels(p, n);
  Bytes out(p, p + n);
  std::free(p);
  return out;
}

// Writes pages with one writer; empty on failure.
Bytes WritePages(std::vector<CPixelBuffer*> pages, int32_t compression, int32_t xres = 72,
                 int32_t yres = 72) {
  CStream out(128);
  CTIFFWriter writer(out);
  writer.SetResolution(xres, yres);
  for (CPixelBuffer* px : pages)
    if (writer.Write(*px, compression, 1, 75) != 0) return {};
  if (writer.Close() != 0) return {};
  return Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
}

// Sets a one-value LONG or SHORT tag of the first directory of a
// little-endian file in place; false when the tag is not there.
bool PatchTag(Bytes& tif, uint16_t tag, uint32_t value) {
  if (tif.size() < 8 || tif[0] != 'I') return false;
  auto u16 = [&](size_t at) { return uint32_t(tif[at] | tif[at + 1] << 8); };
  const size_t ifd = u16(4) | u16(6) << 16;
  if (ifd + 2 > tif.size()) return false;
  for (uint32_t i = 0; i < u16(ifd) && ifd + 14 + i * 12 <= tif.size(); ++i) {
    const size_t e = ifd + 2 + i * 12;
    if (u16(e) != tag) continue;
    for (int b = 0; b < 4; ++b) tif[e + 8 + b] = uint8_t(value >> (8 * b));
    return true;
  }
  return false;
}

int processWideMessages = 0;
void CountMessage(const char*, const char*, va_list) { ++processWideMessages; }

}  // namespace

TEST(TiffReaderTest, MatchesImageMagick) {
  if (!HaveImageMagick() || !HaveTiffTools()) GTEST_SKIP() << "ImageMagick or tiffcp is missing";
  const auto dir = ScratchDir();
  WriteBytes(dir / "src.ppm", MakePPM(45, 37));
  ASSERT_TRUE(RunCommand("convert " + Q(dir / "src.ppm") + " -compress None " + Q(dir / "rgb.tif")));
  ASSERT_TRUE(RunCommand("convert " + Q(dir / "src.ppm") + " -colorspace Gray -compress None " +
                         Q(dir / "gray.tif")));
  const struct {
    const char* name;
    std::string make;  // shell command writing the file named by $OUT
    int tolerance;
    bool overWhite = false;  // the reference lays alpha over white
  } cases[] = {
      {"strips_lzw", "tiffcp -c lzw -r 5 " + Q(dir / "rgb.tif") + " $OUT", 0},
      {"deflate_predictor", "tiffcp -c zip:2 " + Q(dir / "rgb.tif") + " $OUT", 0},
      {"packbits_gray", "tiffcp -c packbits " + Q(dir / "gray.tif") + " $OUT", 0},
      {"tiles", "tiffcp -t -w 16 -l 16 " + Q(dir / "rgb.tif") + " $OUT", 0},
      {"separate_planes", "tiffcp -p separate " + Q(dir / "rgb.tif") + " $OUT", 0},
      {"tiled_separate", "tiffcp -t -p separate " + Q(dir / "rgb.tif") + " $OUT", 0},
      {"jpeg_ycbcr", "tiffcp -c jpeg " + Q(dir / "rgb.tif") + " $OUT", 2},
      {"rgb16", "convert " + Q(dir / "src.ppm") + " -depth 16 -compress None $OUT", 1},
      // 16-bit colour maps: the high byte against ImageMagick's rounding.
      {"palette", "convert " + Q(dir / "src.ppm") + " -colors 50 -type Palette $OUT", 1},
      {"palette4", "convert " + Q(dir / "src.ppm") + " -colors 12 -depth 4 -type Palette $OUT", 1},
      {"bilevel", "convert " + Q(dir / "gray.tif") + " -threshold 50% -type Bilevel $OUT", 0},
      {"min_is_white",
       "convert " + Q(dir / "gray.tif") + " -define tiff:photometric=min-is-white $OUT", 0},
      {"rgba", "convert " + Q(dir / "src.ppm") + " -alpha set -compress None $OUT", 0},
      {"rgba_unassociated",
       "convert " + Q(dir / "src.ppm") +
           " -alpha set -channel A -fx 'i/w' +channel -define tiff:alpha=unassociated $OUT",
       1, true},
      {"rgba_associated",
       "convert " + Q(dir / "src.ppm") +
           " -alpha set -channel A -fx 'i/w' +channel -define tiff:alpha=associated $OUT",
       1, true},
      {"gray_alpha",
       "convert " + Q(dir / "gray.tif") + " -alpha set -channel A -fx 'j/h' +channel $OUT", 1, true},
      // ImageMagick complains about a predictor tag here but writes the file.
      {"float64",
       "convert " + Q(dir / "src.ppm") +
           " -define quantum:format=floating-point -depth 64 $OUT 2>/dev/null; test -s $OUT",
       1},
  };
  for (const auto& c : cases) {
    const auto file = dir / (std::string(c.name) + ".tif");
    ASSERT_TRUE(RunCommand("OUT=" + Q(file) + "; " + c.make)) << c.name;
    SCOPED_TRACE(c.name);
    ExpectMatchesMagick(file, c.tolerance, c.overWhite);
  }
}

TEST(TiffReaderTest, PagesAndIndexes) {
  CPixelBuffer a, b, c;
  ASSERT_EQ(Fill(a, BufferSpec(8, 3, 2), Bytes(6, 10)), 0);
  ASSERT_EQ(Fill(b, BufferSpec(8, 5, 4), Bytes(20, 20)), 0);
  ASSERT_EQ(Fill(c, BufferSpec(24, 2, 2), Bytes(12, 30)), 0);
  Source src(WritePages({&a, &b, &c}, 4));
  ASSERT_FALSE(src.bytes.empty());
  if (HaveTiffTools()) {
    const auto dir = ScratchDir();
    WriteBytes(dir / "three.tif", src.bytes);
    const Bytes info = CommandOutput("tiffinfo " + Q(dir / "three.tif") + " 2>&1");
    const std::string text(info.begin(), info.end());
    size_t dirs = 0;
    for (size_t at = 0; (at = text.find("TIFF Directory", at)) != std::string::npos; ++at) ++dirs;
    EXPECT_EQ(dirs, 3u) << text;
  }
  CTIFFReader reader;
  EXPECT_EQ(reader.GetPageCount(src.stream), 3);
  const struct {
    int32_t page;
    EngineResult result;
    uint32_t width;
    uint8_t first;
  } cases[] = {{1, 0, 3, 10}, {2, 0, 5, 20}, {3, 0, 2, 30}, {0, kImgBadPage, 0, 0},
               {4, kImgBadPage, 0, 0}, {-1, kImgBadPage, 0, 0}};
  for (const auto& c : cases) {
    CTIFFReader r;
    ASSERT_EQ(r.ReadImage(src.stream, c.page), c.result) << c.page;
    EXPECT_EQ(src.stream.Tell(), 0) << c.page;
    if (c.result < 0) continue;
    EXPECT_EQ(r.GetWidth(), c.width);
    EXPECT_EQ(Take(r)[0], c.first);
  }
}

TEST(TiffReaderTest, FaxResolutionsStretchThePage) {
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(1, 16, 10), Bytes(20, 0x0F)), 0);
  for (int32_t compression : {2, 3}) {
    Source src(WritePages({&px}, compression, 204, 98));
    ASSERT_FALSE(src.bytes.empty());
    CTIFFReader info;
    ASSERT_EQ(info.ReadInfo(src.stream, 1), 0);
    EXPECT_EQ(info.GetWidth(), 16u);
    EXPECT_EQ(info.GetHeight(), 20u);  // 10 rows at 204 x 98: twice as tall
    CImage img;
    src.stream.Seek(0);
    ASSERT_EQ(img.CreateReader(src.stream), 0);
    ASSERT_EQ(img.ReadPage(src.stream, 1, -1, -1, 72, nullptr, false), 0);
    EXPECT_EQ(img.GetOutputWidth(), 16);
    EXPECT_EQ(img.GetOutputHeight(), 20);
    EXPECT_EQ(Rows(img.Pixels()), Bytes(20, 0x0F)) << compression;
  }
}

// Resolutions 16 or more times apart describe no pixel shape: both read as
// none and the page keeps its stored size; closer ones stretch the shorter
// side by their whole ratio.
TEST(TiffReaderTest, ResolutionsFarApartReadAsNone) {
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(1, 16, 10), Bytes(20, 0x0F)), 0);
  const struct {
    int32_t x, y;
    uint32_t width, height;
    int32_t dpiX, dpiY;
  } cases[] = {
      {100, 1500, 240, 10, 100, 1500},
      {1500, 100, 16, 150, 1500, 100},
      {100, 1600, 16, 10, 0, 0},
      {1600, 100, 16, 10, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
    Source src(WritePages({&px}, 3, c.x, c.y));
    ASSERT_FALSE(src.bytes.empty());
    CTIFFReader info;
    ASSERT_EQ(info.ReadInfo(src.stream, 1), 0);
    EXPECT_EQ(info.GetWidth(), c.width);
    EXPECT_EQ(info.GetHeight(), c.height);
    int32_t x = -1, y = -1;
    ASSERT_EQ(info.ReadResolution(src.stream, 1, x, y), 0);
    EXPECT_EQ(x, c.dpiX);
    EXPECT_EQ(y, c.dpiY);
    CImage img;
    src.stream.Seek(0);
    ASSERT_EQ(img.CreateReader(src.stream), 0);
    ASSERT_EQ(img.ReadPage(src.stream, 1, -1, -1, 72, nullptr, false), 0);
    EXPECT_EQ(img.GetOutputWidth(), c.width);
    EXPECT_EQ(img.GetOutputHeight(), c.height);
  }
  // A fuzzer's page at 1.4e-45 x 1 dpi: 8 x 6, as stored.
  Source tiny(TinyXResolutionFaxTiff());
  CTIFFReader info;
  ASSERT_EQ(info.ReadInfo(tiny.stream, 1), 0);
  EXPECT_EQ(info.GetWidth(), 8u);
  EXPECT_EQ(info.GetHeight(), 6u);
  CImage img;
  tiny.stream.Seek(0);
  ASSERT_EQ(img.CreateReader(tiny.stream), 0);
  ASSERT_EQ(img.ReadPage(tiny.stream, 1, -1, -1, 72, nullptr, false), 0);
  EXPECT_EQ(img.GetOutputWidth(), 8);
  EXPECT_EQ(img.GetOutputHeight(), 6);
}

TEST(TiffReaderTest, ResolutionTags) {
  if (!HaveTiffTools()) GTEST_SKIP() << "tiffset is missing";
  const auto dir = ScratchDir();
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(8, 2, 2), Bytes(4, 1)), 0);
  const struct {
    const char* name;
    const char* edit;  // tiffset arguments
    int32_t x, y;
  } cases[] = {
      {"inch", "", 300, 150},
      {"centimetre", "-s 296 3", 762, 381},
      {"under_72", "-s 283 50.0", 300, 0},
  };
  for (const auto& c : cases) {
    const Bytes file = WritePages({&px}, 0, 300, 150);
    WriteBytes(dir / "r.tif", file);
    if (*c.edit) {
      ASSERT_TRUE(RunCommand(std::string("tiffset ") + c.edit + " " + Q(dir / "r.tif")));
    }
    Source src(ReadBytes(dir / "r.tif"));
    CTIFFReader reader;
    int32_t x = -1, y = -1;
    ASSERT_EQ(reader.ReadResolution(src.stream, 1, x, y), 0) << c.name;
    EXPECT_EQ(x, c.x) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
  }
  // A TIFF without resolution tags.
  ASSERT_TRUE(RunCommand("convert -size 3x3 xc:gray -units Undefined -strip " + Q(dir / "n.tif")));
  Source none(ReadBytes(dir / "n.tif"));
  CTIFFReader reader;
  int32_t x = -1, y = -1;
  ASSERT_EQ(reader.ReadResolution(none.stream, 1, x, y), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(TiffWriterTest, DepthsAndCompressionsRoundTrip) {
  Bytes rgb, cmyk, gray;
  for (int i = 0; i < 30; ++i) {
    rgb.insert(rgb.end(), {uint8_t(i * 8), uint8_t(255 - i * 8), uint8_t(i * 3)});
    cmyk.insert(cmyk.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 4), uint8_t(i * 8)});
    gray.push_back(uint8_t(i * 8));
  }
  Bytes bgr = rgb;
  for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  const Bytes bits = {0xF0, 0x0C, 0x33, 0xA0, 0x55, 0x80};  // 16 x 3
  const struct {
    const char* name;
    BufferSpec spec;
    Bytes rows;
    int32_t compression;
    const char* photometric;  // as tiffinfo prints it
    Bytes want;
    int tolerance;
  } cases[] = {
      {"bits_g3", BufferSpec(1, 16, 3), bits, 2, "min-is-white", bits, 0},
      {"bits_g4", BufferSpec(1, 16, 3), bits, 3, "min-is-white", bits, 0},
      {"bits_min_is_white_lzw", BufferSpec(1, 16, 3, 0, false, false, true), bits, 4,
       "min-is-white", {0x0F, 0xF3, 0xCC, 0x5F, 0xAA, 0x7F}, 0},
      {"gray_deflate", BufferSpec(8, 10, 3), gray, 0, "min-is-black", gray, 0},
      {"gray_jpeg", BufferSpec(8, 10, 3), gray, 1, "min-is-black", gray, 6},
      {"rgb_deflate", BufferSpec(24, 10, 3), rgb, 6, "RGB color", rgb, 0},
      {"bgr_lzw", BufferSpec(24, 10, 3, 0, true), bgr, 4, "RGB color", rgb, 0},
      {"cmyk_deflate", BufferSpec(32, 10, 3, 0, false, true), cmyk, 0, "separated", cmyk, 0},
  };
  const auto dir = ScratchDir();
  for (const auto& c : cases) {
    CPixelBuffer px;
    ASSERT_EQ(Fill(px, c.spec, c.rows), 0) << c.name;
    Source src(WritePages({&px}, c.compression));
    ASSERT_FALSE(src.bytes.empty()) << c.name;
    if (HaveTiffTools()) {
      WriteBytes(dir / "w.tif", src.bytes);
      const Bytes info = CommandOutput("tiffinfo " + Q(dir / "w.tif") + " 2>&1");
      const std::string text(info.begin(), info.end());
      EXPECT_NE(text.find(c.photometric), std::string::npos) << c.name << "\n" << text;
      EXPECT_EQ(text.find("Error"), std::string::npos) << c.name << "\n" << text;
    }
    CTIFFReader reader;
    ASSERT_EQ(reader.ReadImage(src.stream, 1), 0) << c.name;
    const Bytes got = Take(reader);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_LE(std::abs(int(got[i]) - int(c.want[i])), c.tolerance)
          << c.name << " byte " << i << ": " << int(got[i]) << " for " << int(c.want[i]);
  }
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(8, 2, 2), Bytes(4, 0)), 0);
  CStream out(128);
  CTIFFWriter writer(out);
  EXPECT_EQ(writer.Write(px, 7, 0, 0), kImgEnumUndefined);
  CPixelBuffer pal;
  ASSERT_EQ(Fill(pal, BufferSpec(8, 2, 2, 0, false, false, false, Bytes(6, 0)), {}), 0);
  EXPECT_EQ(writer.Write(pal, 0, 0, 0), kImgWriterDepth);
}

TEST(TiffReaderTest, DamagedFilesGiveErrorsNotCrashes) {
  Bytes gray(64 * 32);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = uint8_t(i * 7);
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(8, 64, 32), gray), 0);
  const Bytes good = WritePages({&px}, 4);
  ASSERT_FALSE(good.empty());
  {
    // Strip data cut short: the strip fails to decode.
    Bytes cut = good;
    // The strip follows the 8-byte header; damage its middle.
    for (size_t i = 12; i < 40; ++i) cut[i] = 0xFF;
    Source src(cut);
    CTIFFReader reader;
    EXPECT_EQ(reader.ReadImage(src.stream, 1), kImgReadError);
  }
  {
    Source src(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0});
    CTIFFReader reader;
    EXPECT_EQ(reader.ReadImage(src.stream, 1), kImgCannotOpen);
    EXPECT_EQ(reader.ReadInfo(src.stream, 1), kImgReadError);
    EXPECT_EQ(reader.GetPageCount(src.stream), kImgReadError);
  }
  // Every truncation gives a result; none crashes or reads out of bounds,
  // and the library's messages stay with the handle, off the process-wide
  // handlers.
  const TIFFErrorHandler oldError = TIFFSetErrorHandler(CountMessage);
  const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(CountMessage);
  processWideMessages = 0;
  for (size_t n = 0; n < good.size(); n += 7) {
    Source src(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)));
    CTIFFReader reader;
    const EngineResult r = reader.ReadImage(src.stream, 1);
    EXPECT_TRUE(r == 0 || r == kImgReadError || r == kImgCannotOpen || r == kImgBadPage) << n;
  }
  TIFFSetErrorHandler(oldError);
  TIFFSetWarningHandler(oldWarning);
  EXPECT_EQ(processWideMessages, 0);
}

// Runs ReadImage in a child process: its result (as a small code) and the
// most memory the child used beyond what it had.
struct ChildRead {
  int code = -1;
  long growthKB = -1;
};
long ResidentKB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

ChildRead ReadInChild(const Bytes& tif) {
  const long before = ResidentKB();
  const pid_t pid = fork();
  if (pid == 0) {
    Source src(tif);
    CTIFFReader reader;
    const EngineResult r = reader.ReadImage(src.stream, 1);
    _exit(r == 0 ? 0 : r == kImgReadError ? 1 : 2);
  }
  ChildRead out;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return out;
  out.code = WEXITSTATUS(status);
  out.growthKB = usage.ru_maxrss - before;
  return out;
}

TEST(TiffReaderTest, ClaimedSizesBeyondTheDataAreRefusedBeforeAllocation) {
  // Small pages whose header then claims 4098 x 65286 pixels: the raster
  // would take 256 MB or more; the file holds a few hundred bytes.
  CPixelBuffer gray, bilevel, rgb;
  ASSERT_EQ(Fill(gray, BufferSpec(8, 16, 8), Bytes(128, 0x80)), 0);
  ASSERT_EQ(Fill(bilevel, BufferSpec(1, 16, 8), Bytes(16, 0xF0)), 0);
  ASSERT_EQ(Fill(rgb, BufferSpec(24, 16, 8), Bytes(384, 0x40)), 0);
  const struct {
    const char* name;
    CPixelBuffer* px;
    int32_t compression;  // of the writer
    uint32_t forcedScheme;  // 0: the writer's
  } cases[] = {{"deflate gray", &gray, 0, 0},    {"lzw rgb", &rgb, 4, 0},
               {"group 4", &bilevel, 3, 0},      {"group 3", &bilevel, 2, 0},
               {"stored as none", &gray, 0, 1},  {"stored as packbits", &rgb, 0, 32773},
               {"jpeg", &rgb, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes tif = WritePages({c.px}, c.compression);
    ASSERT_FALSE(tif.empty());
    ASSERT_LT(tif.size(), 2000u);
    ASSERT_TRUE(PatchTag(tif, 256, 4098));
    ASSERT_TRUE(PatchTag(tif, 257, 65286));
    ASSERT_TRUE(PatchTag(tif, 278, 65286));
    if (c.forcedScheme) {
      ASSERT_TRUE(PatchTag(tif, 259, c.forcedScheme));
    }
    const ChildRead r = ReadInChild(tif);
    EXPECT_EQ(r.code, 1);
    EXPECT_LT(r.growthKB, 100 * 1024);
  }
}

// A strip of a few bytes claiming a raster of hundreds of megabytes under a
// codec the library lacks (an unknown number; ZSTD where it is not built
// in) or that the strip cannot hold is refused before the raster is
// allocated; where no ratio bounds the codec (ZSTD, LZMA: kilobytes of
// noise may claim a gigabyte), the raster costs only what decodes into
// it. A 64 x 64 strip that holds its pixels is read.
TEST(TiffReaderTest, StripsUnderCodecsTheyCannotFeedAreRefusedBeforeAllocation) {
  const struct {
    const char* name;
    uint32_t width, height;
    uint16_t samples, bits, compression;
    uint32_t bytes;
    uint16_t photometric;
  } cases[] = {{"gray under 12345", 16384, 15000, 1, 8, 12345, 10, 0},
               {"gray under ZSTD", 16384, 15000, 1, 8, 50000, 10, 0},
               {"16-bit RGB under 12345", 16384, 16000, 3, 16, 12345, 32768, 0},
               {"gray under ZSTD, 4 KB", 16384, 15000, 1, 8, 50000, 4000, 0},
               {"gray under LZMA, 4 KB", 16384, 15000, 1, 8, 34925, 4000, 0},
               {"16-bit RGB under ZSTD", 16384, 16000, 3, 16, 50000, 32768, 0},
               {"YCbCr under ZSTD, 4 KB", 8192, 10000, 3, 8, 50000, 4000, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tif = StripTiff(c.width, c.height, c.samples, c.bits, c.compression, c.bytes, c.photometric);
    const ChildRead r = ReadInChild(Bytes(tif.begin(), tif.end()));
    EXPECT_NE(r.code, 0);
    EXPECT_LT(r.growthKB, 100 * 1024);
  }
  CPixelBuffer gray;
  ASSERT_EQ(Fill(gray, BufferSpec(8, 64, 64), Bytes(64 * 64, 0x80)), 0);
  Source src(WritePages({&gray}, 0));
  CTIFFReader reader;
  ASSERT_EQ(reader.ReadImage(src.stream, 1), 0);
  EXPECT_EQ(Take(reader), Rows(gray));
}

// Pages under codecs no ratio bounds are read as stored, whatever their
// layout: a predictor over 16-bit tiles, separate planes in strips of a
// few rows, 4-bit rows, a page shorter than its strips.
TEST(TiffReaderTest, PagesUnderUnboundedCodecsReadAsStored) {
  if (!HaveImageMagick() || !HaveTiffTools()) GTEST_SKIP() << "ImageMagick or the TIFF tools are missing";
  if (!TIFFIsCODECConfigured(COMPRESSION_ZSTD) || !TIFFIsCODECConfigured(COMPRESSION_LZMA))
    GTEST_SKIP() << "the library lacks ZSTD or LZMA";
  const auto dir = ScratchDir();
  const struct {
    const char* source;  // ImageMagick's
    const char* options;  // tiffcp's
  } cases[] = {{"-size 64x48 gradient:red-blue -depth 16", "-c zstd:2 -t"},
               {"-size 64x48 gradient:red-blue -depth 8", "-c lzma:2 -p separate -r 5"},
               {"-size 40x30 gradient: -depth 4", "-c zstd -r 7"},
               {"-size 64x3 gradient: -depth 16", "-c lzma:2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " / " + c.options);
    const auto plain = dir / "plain.tif", packed = dir / "packed.tif";
    ASSERT_TRUE(RunCommand(std::string("convert ") + c.source + " -compress None " + Q(plain)));
    ASSERT_TRUE(RunCommand(std::string("tiffcp ") + c.options + " " + Q(plain) + " " + Q(packed)));
    Bytes rows[2];
    for (int i = 0; i < 2; ++i) {
      Source src(ReadBytes(i == 0 ? plain : packed));
      CTIFFReader reader;
      ASSERT_EQ(reader.ReadImage(src.stream, 1), 0) << i;
      rows[i] = Take(reader);
    }
    EXPECT_FALSE(rows[0].empty());
    EXPECT_EQ(rows[1], rows[0]);
  }
}

// A 2 GB tile far wider than its 8 x 1 image and its 231-byte file is
// refused before its buffer is allocated; a 16 x 6 tile over the same
// image, its bytes all there, is read.
TEST(TiffReaderTest, TilesBeyondTheImageAndTheDataAreRefused) {
  const std::string wide = TiledTiff(0xA8A8A8A8u);
  ASSERT_EQ(wide.size(), 231u);
  const ChildRead r = ReadInChild(Bytes(wide.begin(), wide.end()));
  EXPECT_EQ(r.code, 1);
  EXPECT_LT(r.growthKB, 100 * 1024);

  const std::string small = TiledTiff(16);
  Source src(Bytes(small.begin(), small.end()));
  CTIFFReader reader;
  ASSERT_EQ(reader.ReadImage(src.stream, 1), 0);
  EXPECT_EQ(reader.GetWidth(), 8u);
  EXPECT_EQ(reader.GetHeight(), 1u);
  EXPECT_EQ(Take(reader), Bytes{0x80});
}

TEST(TiffReaderTest, PagesCompressedToTheLimitStillRead) {
  // A blank fax page takes a bit a row; a blank deflated page about a
  // thousandth of its size: both are within what their data can hold.
  CPixelBuffer fax, flat;
  ASSERT_EQ(Fill(fax, BufferSpec(1, 2048, 3000), Bytes(256 * 3000, 0)), 0);
  ASSERT_EQ(Fill(flat, BufferSpec(8, 1024, 1024), Bytes(1024 * 1024, 0xFF)), 0);
  for (const auto& [px, compression] : {std::pair{&fax, 3}, std::pair{&flat, 0}}) {
    Source src(WritePages({px}, compression));
    ASSERT_FALSE(src.bytes.empty());
    CTIFFReader reader;
    ASSERT_EQ(reader.ReadImage(src.stream, 1), 0) << compression << " " << src.bytes.size();
    EXPECT_EQ(reader.GetHeight(), px->Height());
    EXPECT_EQ(Take(reader), Rows(*px)) << compression;
  }
}

TEST(TiffReaderTest, FourBitRowsLostAtTheEndShortenThePage) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is missing";
  const auto dir = ScratchDir();
  // 40 x 30 pixels of 4 bits in one PackBits strip: 2 bytes a row, 60 in all.
  const struct {
    uint32_t stripBytes;
    EngineResult result;
    uint32_t height;
  } cases[] = {{60, 0, 30}, {54, 0, 27}, {20, kImgReadError, 0}};
  for (const auto& c : cases) {
    const auto file = dir / "g4.tif";
    ASSERT_TRUE(RunCommand("convert -size 40x30 xc:gray60 -depth 4 -compress RLE " + Q(file)));
    Bytes bytes = ReadBytes(file);
    ASSERT_TRUE(PatchTag(bytes, 279, c.stripBytes));
    Source src(bytes);
    CTIFFReader reader;
    EXPECT_EQ(reader.ReadImage(src.stream, 1), c.result) << c.stripBytes;
    EXPECT_EQ(reader.GetHeight(), c.height) << c.stripBytes;
    if (c.result < 0) continue;
    // 4-bit gray is widened to 8 bits as value x 17, as ImageMagick reads it.
    EXPECT_EQ(reader.GetBitsPerPixel(), 8);
    const Bytes ref = MagickRGB(file);
    const Bytes got = Take(reader);
    ASSERT_EQ(got.size(), size_t{40} * c.height);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], ref[i * 3]) << i;
  }
}

TEST(TiffReaderTest, LabAndYCbCrSamples) {
  const auto dir = ScratchDir();
  // Uncompressed YCbCr goes through the library's RGBA reader.
  {
    CStream out(128);
    CTIFFStream ts(out, "y", "w");
    ASSERT_TRUE(ts);
    TIFF* t = ts.Get();
    SetCommonTIFFTags(t, 4, 2);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    const uint8_t neutral[12] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    for (uint32_t y = 0; y < 2; ++y)
      ASSERT_GE(TIFFWriteScanline(t, const_cast<uint8_t*>(neutral), y, 0), 0);
    ASSERT_TRUE(ts.Close());
    Source src(Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize()));
    CTIFFReader reader;
    ASSERT_EQ(reader.ReadImage(src.stream, 1), 0);
    EXPECT_EQ(reader.GetBitsPerPixel(), 24);
    for (uint8_t v : Take(reader)) EXPECT_NEAR(v, 128, 2);
  }
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is missing";
  // CIE L*a*b*: signed a and b become offsets from 128; gray has a = b = 0.
  ASSERT_TRUE(RunCommand("convert -size 5x3 'xc:rgb(128,128,129)' -colorspace Lab -depth 8 "
                         "-compress None " + Q(dir / "lab.tif")));
  Source src(ReadBytes(dir / "lab.tif"));
  CTIFFReader reader;
  ASSERT_EQ(reader.ReadImage(src.stream, 1), 0);
  EXPECT_EQ(reader.ColorModel(), 5);
  EXPECT_EQ(reader.LabRange()[0], -128);
  const Bytes px = Take(reader);
  ASSERT_EQ(px.size(), 5u * 3 * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    EXPECT_NEAR(px[i + 1], 128, 4) << i;
    EXPECT_NEAR(px[i + 2], 128, 4) << i;
  }
}

TEST(TiffReaderTest, FilesOnDiskGoThroughTheStreamWithoutMapping) {
  CPixelBuffer a, b;
  ASSERT_EQ(Fill(a, BufferSpec(8, 3, 2), Bytes(6, 10)), 0);
  ASSERT_EQ(Fill(b, BufferSpec(24, 7, 4), Bytes(84, 20)), 0);
  const auto path = ScratchDir() / "two.tif";
  WriteBytes(path, WritePages({&a, &b}, 4));
  CImage img;
  EXPECT_EQ(img.CountFilePages(path.c_str()), 2);
  ImageInfo info;
  ASSERT_EQ(img.ReadFileInfo(path.c_str(), 2, info), 0);
  EXPECT_EQ(info.width, 7u);
  EXPECT_EQ(info.height, 4u);
  EXPECT_EQ(info.bitsPerPixel, 24u);
  EXPECT_EQ(img.ReadFileInfo(path.c_str(), 3, info), kImgBadPage);
}
