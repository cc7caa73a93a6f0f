// JPEG 2000 through OpenJPEG and PGX through our own parser: lossless
// files decode to their source samples, the writer's code streams read
// back, small images encode, damaged files give the reader's codes.
#include <gtest/gtest.h>

#include <string>

#include "image_fixtures.h"
#include "images/image_errors.h"
#include "images/jpx_reader.h"
#include "images/jpx_writer.h"
#include "pixel_helpers.h"
#include "support/square_jp2.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// Checks the JPEG 2000 reader and writer, mostly by round trips that compare exact samples. Decode
// runs a CJPEG2000Reader over a file in memory and returns the result code, size and pixels as a
// plain value, while Encoded turns a CPixelBuffer into a code stream. Input comes from
// opj_compress, SquareJp2, MakePgx or the project's own writer. Without the OpenJPEG tools, tests
// built on them skip, and the others leave out just the steps that need them.
std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

bool HaveOpjTools() { return RunCommand("command -v opj_compress opj_dump >/dev/null 2>&1"); }

struct Decoded {
  EngineResult result = 0;
  uint32_t width = 0, height = 0;
  uint16_t bits = 0;
  Bytes pixels;
};

// The getters and TakePixels run even when the read failed, so tests can also check that a failure
// leaves no pixels. The buffer taken over is copied and then freed here.
Decoded Decode(const Bytes& file) {
  Decoded d;
  CStream s(128);
  s.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
  CJPEG2000Reader reader;
  d.result = reader.ReadImage(s, 0);
  d.width = reader.GetWidth();
  d.height = reader.GetHeight();
  d.bits = reader.GetBitsPerPixel();
  uint8_t* p = nullptr;
  uint32_t n = 0;
  reader.TakePixels(p, n);
  d.pixels.assign(p, p + n);
  std::free(p);
  return d;
}

// A PGX file of w x h samples of `depth` bits, big-endian, with a sign.
Bytes MakePgx(uint32_t w, uint32_t h, uint32_t depth, bool isSigned,
              const std::vector<int32_t>& samples) {
  // For unsigned 12-bit samples of 4 x 3 the header is "PG ML +12 4 3", where ML states big-endian
  // order.
  const std::string head = "PG ML " + std::string(isSigned ? "-" : "+") + std::to_string(depth) +
                           " " + std::to_string(w) + " " + std::to_string(h) + "\n";
  Bytes b(head.begin(), head.end());
  for (int32_t v : samples) {
    // Depths above 8 take two bytes, high byte first: 341 is written as 0x01 0x55. Negative values
    // keep their two's complement form, so -60 becomes 0xC4. The sample count is not checked
    // against w x h, which the damaged-file test uses to make short files.
    if (depth > 8) b.push_back(uint8_t(uint32_t(v) >> 8));
    b.push_back(uint8_t(v));
  }
  return b;
}

Bytes Encoded(CPixelBuffer& px, int32_t level) {
  CStream out(128);
  // An empty result stands for a failed write, so callers check the size before using the stream.
  if (CJPEG2000Writer(out).Write(px, 7, level, 100) != 0) return {};
  return Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
}

std::string OpjDump(const Bytes& codestream) {
  const auto dir = ScratchDir();
  WriteBytes(dir / "d.j2k", codestream);
  const Bytes out = CommandOutput("opj_dump -i " + Q(dir / "d.j2k") + " 2>&1");
  return std::string(out.begin(), out.end());
}

}  // namespace

TEST(JpxReaderTest, LosslessFilesDecodeToTheirSource) {
  if (!HaveOpjTools()) GTEST_SKIP() << "opj_compress is missing";
  const auto dir = ScratchDir();
  const uint32_t w = 40, h = 30;
  const Bytes ppm = MakePPM(w, h);
  WriteBytes(dir / "src.ppm", ppm);
  // Taking the last 40 * 30 * 3 = 3600 bytes avoids having to know the length of the PPM header.
  const Bytes rgb(ppm.end() - std::ptrdiff_t(w * h * 3), ppm.end());
  // The size is spelled out as "40 30" and has to be changed together with w and h.
  Bytes pgm = {'P', '5', '\n', '4', '0', ' ', '3', '0', '\n', '2', '5', '5', '\n'};
  Bytes gray;
  for (size_t i = 0; i < rgb.size(); i += 3) gray.push_back(rgb[i]);
  pgm.insert(pgm.end(), gray.begin(), gray.end());
  WriteBytes(dir / "src.pgm", pgm);
  const struct {
    const char* name;
    const char* input;
    const char* output;
    const Bytes& want;
    uint16_t bits;
  } cases[] = {{"rgb_codestream", "src.ppm", "o.j2k", rgb, 24},
               {"rgb_jp2", "src.ppm", "o.jp2", rgb, 24},
               {"gray_codestream", "src.pgm", "g.j2k", gray, 8},
               {"gray_jp2", "src.pgm", "g.jp2", gray, 8}};
  for (const auto& c : cases) {
    // With no rate given, opj_compress codes losslessly, which is what allows the exact comparison
    // below. The output extension selects a bare code stream or a JP2 container.
    ASSERT_TRUE(RunCommand("opj_compress -n 3 -i " + Q(dir / c.input) + " -o " +
                           Q(dir / c.output) + " >/dev/null 2>&1"))
        << c.name;
    const Decoded d = Decode(ReadBytes(dir / c.output));
    ASSERT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.bits, c.bits);
    EXPECT_EQ(d.pixels, c.want) << c.name;
  }
}

// Files with opacity decode to the colour channels their colour space
// names (RGB, gray), opacity left out, whether PIL wrote them (no channel
// definitions) or opj_compress (opacity defined): white with the black
// square, never CMYK. The header-only read counts the same channels.
TEST(JpxReaderTest, OpacityIsLeftOutOfTheColours) {
  if (!HaveOpjTools()) GTEST_SKIP() << "opj_compress is missing";
  for (const bool viaOpj : {false, true})
    for (const std::string mode : {"RGBA", "LA", "RGB", "L"}) {
      SCOPED_TRACE(mode + (viaOpj ? " opj_compress" : " PIL"));
      const Bytes file = SquareJp2(mode, viaOpj);
      ASSERT_FALSE(file.empty());
      // One channel is expected for "L" and "LA", three for "RGB" and "RGBA"; the opacity channel
      // is not counted.
      const uint32_t n = mode[0] == 'L' ? 1 : 3;
      const Decoded d = Decode(file);
      ASSERT_EQ(d.result, 0);
      ASSERT_EQ(d.bits, 8 * n);
      ASSERT_EQ(d.pixels.size(), size_t{64} * 48 * n);
      int worst = 0;
      for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
          const int want = InSquareJp2Square(x, y) ? 0 : 255;
          for (uint32_t c = 0; c < n; ++c) worst = std::max(worst, std::abs(d.pixels[(y * 64 + x) * n + c] - want));
        }
      EXPECT_LE(worst, 2);
      // A second reader takes the header-only route, which has to find the colour channels without
      // decoding and must agree with the full read.
      CJPEG2000Reader info;
      CStream s(128);
      s.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
      ASSERT_EQ(info.ReadInfo(s, 0), 0);
      EXPECT_EQ(info.GetBitsPerPixel(), 8 * n);
      EXPECT_EQ(info.ColourChannels(), n);
      EXPECT_EQ(info.Precision(), 8u);
      EXPECT_FALSE(info.IsCMYK());
    }
}

TEST(JpxReaderTest, PgxSamplesAreScaledToEightBits) {
  std::vector<int32_t> wide, narrow;
  Bytes wideWant, narrowWant;
  for (int32_t i = 0; i < 12; ++i) {
    wide.push_back(i * 341);  // 12 bits
    // Scaling drops the low four bits: the largest sample, 11 * 341 = 3751, becomes 234.
    wideWant.push_back(uint8_t((i * 341 * 256) >> 12));
    narrow.push_back(i * 10 - 60);  // signed 8 bits
    // Signed samples are shifted by 128 into the unsigned range, so -60 becomes 68 and 50 becomes
    // 178.
    narrowWant.push_back(uint8_t(i * 10 - 60 + 128));
  }
  const struct {
    const char* name;
    Bytes file;
    Bytes want;
    // The header read reports the stored depth, 12 for the wide file, while decoded pixels are 8
    // bits in both cases.
    uint16_t infoBits;
  } cases[] = {{"unsigned_12", MakePgx(4, 3, 12, false, wide), wideWant, 12},
               {"signed_8", MakePgx(6, 2, 8, true, narrow), narrowWant, 8}};
  for (const auto& c : cases) {
    const Decoded d = Decode(c.file);
    ASSERT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(d.bits, 8);
    EXPECT_EQ(d.pixels, c.want) << c.name;
    CJPEG2000Reader info;
    CStream s(128);
    s.SetBuffer(const_cast<uint8_t*>(c.file.data()), uint32_t(c.file.size()));
    ASSERT_EQ(info.ReadInfo(s, 0), 0);
    EXPECT_EQ(info.GetBitsPerPixel(), c.infoBits) << c.name;
  }
  // The same 12-bit samples through the library's code stream.
  if (!HaveOpjTools()) return;
  const auto dir = ScratchDir();
  WriteBytes(dir / "w.pgx", cases[0].file);
  ASSERT_TRUE(RunCommand("opj_compress -n 2 -i " + Q(dir / "w.pgx") + " -o " + Q(dir / "w.j2k") +
                         " >/dev/null 2>&1"));
  EXPECT_EQ(Decode(ReadBytes(dir / "w.j2k")).pixels, wideWant);
}

TEST(JpxWriterTest, CodeStreamsReadBackAndSmallImagesEncode) {
  Bytes rgb, cmyk, gray;
  // 35 pixels fill the 7 x 5 pictures. The i * i samples wrap past 255 from i = 16 on, giving one
  // channel with abrupt jumps.
  for (int i = 0; i < 35; ++i) {
    rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(255 - i * 7), uint8_t(i * i)});
    cmyk.insert(cmyk.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 4), uint8_t(i * 7)});
    gray.push_back(uint8_t(i * 7));
  }
  Bytes bgr = rgb;
  for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  Bytes strip(35 * 3);
  for (size_t i = 0; i < strip.size(); ++i) strip[i] = uint8_t(i * 2);
  const struct {
    const char* name;
    BufferSpec spec;
    Bytes rows;
    Bytes want;
    // The number of resolutions has to suit the smaller side: a single pixel allows no halving and
    // gives 1, three rows allow one halving and give 2.
    const char* dump;  // in opj_dump's text
  } cases[] = {
      {"rgb", BufferSpec(24, 7, 5), rgb, rgb, "numcomps=3"},
      {"bgr_bottom_up", BufferSpec(24, 7, 5, -21, true), bgr, rgb, "numcomps=3"},
      {"gray", BufferSpec(8, 7, 5), gray, gray, "numcomps=1"},
      {"cmyk", BufferSpec(32, 7, 5, 0, false, true), cmyk, cmyk, "numcomps=4"},
      {"one_pixel", BufferSpec(8, 1, 1), {42}, {42}, "numresolutions=1"},
      {"three_rows", BufferSpec(8, 35, 3), strip, strip, "numresolutions=2"},
  };
  const bool tools = HaveOpjTools();
  for (const auto& c : cases) {
    CPixelBuffer px;
    ASSERT_EQ(Fill(px, c.spec, c.rows), 0) << c.name;
    const Bytes stream = Encoded(px, 1);
    ASSERT_GT(stream.size(), 4u) << c.name;
    // 0xFF4F is the marker that starts a code stream, so the writer produces bare data without the
    // JP2 container.
    EXPECT_EQ(stream[0], 0xFF);
    EXPECT_EQ(stream[1], 0x4F);
    const Decoded d = Decode(stream);
    ASSERT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(d.pixels, c.want) << c.name;  // the reversible wavelet is lossless
    if (tools) {
      EXPECT_NE(OpjDump(stream).find(c.dump), std::string::npos) << c.name << OpjDump(stream);
    }
  }
  // Level 3: the irreversible wavelet, close to the source.
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(24, 7, 5), rgb), 0);
  const Bytes real = Encoded(px, 3);
  const Decoded d = Decode(real);
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.pixels.size(), rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) EXPECT_NEAR(d.pixels[i], rgb[i], 3) << i;
  if (tools) {
    // In the dump, qmfbid is 0 for the irreversible wavelet and 1 for the reversible one.
    EXPECT_NE(OpjDump(real).find("qmfbid=0"), std::string::npos);
  }
  // 1 bit: one component of precision 1, which the reader leaves alone.
  CPixelBuffer bits;
  // Each row of 16 one-bit pixels takes two bytes.
  ASSERT_EQ(Fill(bits, BufferSpec(1, 16, 2), {0xF0, 0x0F, 0x55, 0xAA}), 0);
  const Bytes bitStream = Encoded(bits, 1);
  ASSERT_FALSE(bitStream.empty());
  if (tools) {
    EXPECT_NE(OpjDump(bitStream).find("prec=1"), std::string::npos);
  }
  // Writing one-bit images works although this reader refuses them, so the dump is what confirms
  // the precision.
  EXPECT_EQ(Decode(bitStream).result, kImgUnsupportedDepth);
  CPixelBuffer pal;
  ASSERT_EQ(Fill(pal, BufferSpec(8, 2, 2, 0, false, false, false, Bytes(6, 0)), {}), 0);
  CStream out(128);
  // Indexed pixels are refused by the writer, because the samples would be indexes and not
  // colours.
  EXPECT_EQ(CJPEG2000Writer(out).Write(pal, 7, 1, 100), kImgWriterDepth);
}

TEST(JpxReaderTest, DamagedFilesGiveReaderCodes) {
  CPixelBuffer px;
  Bytes rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13);
  ASSERT_EQ(Fill(px, BufferSpec(24, 16, 16), rgb), 0);
  // The source file comes from the project's own writer, so this test needs no external tool.
  const Bytes good = Encoded(px, 1);
  ASSERT_FALSE(good.empty());
  // The SIZ segment directly follows the two-byte start marker and is longer than 20 bytes, so
  // "cut_header" ends inside it. "pgx_short" holds 3 of the 100 samples it declares, and
  // "pgx_no_size" ends its header before width and height.
  const struct {
    const char* name;
    Bytes file;
    EngineResult want;
  } cases[] = {
      {"cut_header", Bytes(good.begin(), good.begin() + 20), kImgReadError},
      {"cut_data", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)),
       kImgReadError},
      {"unknown", {'n', 'o', 'p', 'e'}, kImgUnsupportedFormat},
      {"empty", {}, kImgUnsupportedFormat},
      {"pgx_short", MakePgx(10, 10, 8, false, {1, 2, 3}), kImgReadError},
      {"pgx_depth_20", MakePgx(1, 1, 20, false, {1, 2}), kImgUnsupportedDepth},
      {"pgx_no_size", {'P', 'G', ' ', 'M', 'L', ' ', '8', '\n'}, kImgReadError},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(c.file);
    // A code stream cut inside its data may still decode what is there.
    if (std::string(c.name) == "cut_data" && d.result == 0) continue;
    EXPECT_EQ(d.result, c.want) << c.name;
    // A refused file must not hand out partly decoded pixels.
    EXPECT_TRUE(d.pixels.empty()) << c.name;
  }
}

TEST(JpxEncodeTest, ColourImagesBecomeCodeStreams) {
  Bytes rgb(9 * 6 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 5);
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(24, 9, 6), rgb), 0);
  CStream stream(32768);
  int32_t filter = kFilterJPX;
  // Level 1 selects the reversible wavelet, so the samples must return exactly even with a quality
  // of 75.
  ASSERT_EQ(px.Encode(stream, kColorRgb, filter, 1, 75), 0);
  EXPECT_EQ(filter, kFilterJPX);
  // Encode lets go of the raw pixels once they are coded, so the comparison below uses the source
  // vector.
  EXPECT_EQ(px.Pixels(), nullptr);
  const Bytes out(stream.GetPointerAt(0), stream.GetPointerAt(0) + stream.GetBufferSize());
  EXPECT_EQ(Decode(out).pixels, rgb);
}
