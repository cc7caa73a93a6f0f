// What the format tools read from the writers' files agrees with what was
// written (size, depth, compression, resolution), and TIFF, JPEG 2000 and
// PGX headers that claim more pixels than the cap are refused before any
// decoding.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "image_fixtures.h"
#include "images/image_errors.h"
#include "images/jpeg_writer.h"
#include "images/jpx_reader.h"
#include "images/jpx_writer.h"
#include "images/png_writer.h"
#include "images/tiff_reader.h"
#include "images/tiff_writer.h"
#include "pixel_helpers.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

bool Have(const char* tool) { return RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1"); }

// The tool's report on the file, runs of blanks squeezed to one.
std::string Report(const std::string& command, const Bytes& file, const char* name) {
  const auto path = ScratchDir() / name;
  WriteBytes(path, file);
  const Bytes out = CommandOutput(command + " '" + path.string() + "' 2>&1");
  return std::regex_replace(std::string(out.begin(), out.end()), std::regex("[ \t]+"), " ");
}

Bytes Written(CImageWriter& writer, CStream& out, CPixelBuffer& px, int32_t compression, int32_t level,
              int32_t quality) {
  writer.SetResolution(204, 196);
  if (writer.Write(px, compression, level, quality) != 0 || writer.Close() != 0) return {};
  return Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
}

template <class Writer>
Bytes Write(CPixelBuffer& px, int32_t compression, int32_t level = 1, int32_t quality = 90) {
  CStream out(128);
  Writer writer(out);
  return Written(writer, out, px, compression, level, quality);
}

// A 13 x 7 image of the given depth (no palette) with varied samples.
void Fill13x7(CPixelBuffer& px, uint8_t bits) {
  const uint32_t stride = (13 * bits + 7) / 8;
  Bytes rows(stride * 7);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37 + 11);
  ASSERT_EQ(Fill(px, BufferSpec(bits, 13, 7), rows), 0);
}

// A little-endian TIFF of one 8-bit gray strip whose header claims the size.
Bytes TinyTiff(uint32_t width, uint32_t height) {
  Bytes b = {'I', 'I', 42, 0};
  Put32(b, 8);
  const uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3}, {273, 4}, {277, 3}, {278, 4}, {279, 4}};
  const uint32_t values[] = {width, height, 8, 1, 1, 8 + 2 + 9 * 12 + 4, 1, height, 16};
  Put16(b, 9);
  for (int i = 0; i < 9; ++i) {
    Put16(b, tags[i][0]);
    Put16(b, tags[i][1]);
    Put32(b, 1);
    if (tags[i][1] == 3) {
      Put16(b, values[i]);
      Put16(b, 0);
    } else {
      Put32(b, values[i]);
    }
  }
  Put32(b, 0);
  b.resize(b.size() + 16, 0x80);
  return b;
}

// Sets the image and the one tile of a J2K code stream to w x h (the SIZ
// segment follows the SOC marker).
Bytes ClaimSize(Bytes j2k, uint32_t w, uint32_t h) {
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) j2k[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  EXPECT_EQ(j2k[2], 0xFF);
  EXPECT_EQ(j2k[3], 0x51);
  put(8, w);
  put(12, h);
  put(24, w);
  put(28, h);
  return j2k;
}

}  // namespace

TEST(CodecToolCheck, ToolsReadWhatWasWritten) {
  CPixelBuffer gray, rgb, bits;
  Fill13x7(gray, 8);
  Fill13x7(rgb, 24);
  Fill13x7(bits, 1);
  const struct {
    const char* name;
    const char* command;
    Bytes file;
    std::vector<std::string> says;
  } cases[] = {
      {"w.jpg", "jpeginfo -c", Write<CJPEGWriter>(rgb, 1), {"13 x 7 24bit", " OK"}},
      {"g.jpg", "jpeginfo -c", Write<CJPEGWriter>(gray, 1), {"13 x 7 8bit", " OK"}},
      {"w.png", "pngcheck -v", Write<CPNGWriter>(rgb, 0),
       {"13 x 7 image, 24-bit RGB", "8031x7717 pixels/meter", "No errors detected"}},
      {"b.png", "pngcheck -v", Write<CPNGWriter>(bits, 0), {"13 x 7 image, 1-bit grayscale"}},
      {"g3.tif", "tiffinfo", Write<CTIFFWriter>(bits, 2),
       {"Image Width: 13 Image Length: 7", "Compression Scheme: CCITT Group 3", "Resolution: 204, 196 pixels/inch",
        "Bits/Sample: 1"}},
      {"g4.tif", "tiffinfo", Write<CTIFFWriter>(bits, 3),
       {"Image Width: 13 Image Length: 7", "Compression Scheme: CCITT Group 4"}},
      {"rgb.tif", "tiffinfo", Write<CTIFFWriter>(rgb, 4),
       {"Image Width: 13 Image Length: 7", "Compression Scheme: LZW", "Samples/Pixel: 3", "Bits/Sample: 8"}},
      {"w.j2k", "opj_dump -i", Write<CJPEG2000Writer>(rgb, 7, 1, 100),
       {"x1=13, y1=7", "numcomps=3", "prec=8"}},
  };
  for (const char* tool : {"jpeginfo", "pngcheck", "tiffinfo", "opj_dump"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is missing";
  for (const auto& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.name;
    const std::string report = Report(c.command, c.file, c.name);
    for (const std::string& s : c.says)
      EXPECT_NE(report.find(s), std::string::npos) << c.name << ": " << s << "\n" << report;
    EXPECT_FALSE(std::regex_search(report, std::regex("\\b[Ee]rror\\b|ERROR|[Ww]arning"))) << c.name << "\n" << report;
  }
}

TEST(CodecCapCheck, HeadersClaimingTooManyPixelsAreRefusedBeforeDecoding) {
  // TIFF: 100000 x 100000 gray pixels (10 GB) over 16 bytes of data, which
  // libtiff takes as they stand.
  {
    Bytes tif = TinyTiff(100000, 100000);
    CStream s(128);
    s.SetBuffer(tif.data(), uint32_t(tif.size()));
    CTIFFReader reader;
    EXPECT_EQ(reader.ReadImage(s, 1), kImgReadError);
    EXPECT_EQ(reader.GetWidth(), 0u);
    Bytes small = TinyTiff(4, 4);  // the same file at a size that fits reads
    CStream t(128);
    t.SetBuffer(small.data(), uint32_t(small.size()));
    CTIFFReader ok;
    EXPECT_EQ(ok.ReadImage(t, 1), 0);
  }
  // JPEG 2000: a code stream whose SIZ claims 30000 x 30000 in one tile.
  CPixelBuffer rgb;
  Fill13x7(rgb, 24);
  const Bytes good = Write<CJPEG2000Writer>(rgb, 7, 1, 100);
  ASSERT_GT(good.size(), 40u);
  // PGX: 30000 x 30000 samples declared, 4 present.
  const std::string pgxHead = "PG ML +8 30000 30000\n";
  Bytes pgx(pgxHead.begin(), pgxHead.end());
  pgx.insert(pgx.end(), {1, 2, 3, 4});
  for (const Bytes& file : {ClaimSize(good, 30000, 30000), pgx}) {
    CStream s(128);
    s.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
    CJPEG2000Reader reader;
    EXPECT_EQ(reader.ReadImage(s, 0), kImgReadError);
    uint8_t* p = nullptr;
    uint32_t n = 0;
    reader.TakePixels(p, n);
    EXPECT_EQ(p, nullptr);
    std::free(p);
  }
  // The patch itself leaves a readable stream: at the real size it decodes.
  const Bytes same = ClaimSize(good, 13, 7);
  CStream s(128);
  s.SetBuffer(const_cast<uint8_t*>(same.data()), uint32_t(same.size()));
  CJPEG2000Reader reader;
  EXPECT_EQ(reader.ReadImage(s, 0), 0);
}
