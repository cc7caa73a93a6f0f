// Images through the exports: files of every format, buffers, bitmaps and
// raw pixels on a top-down page, their filters as pdfimages lists them,
// their pixels as poppler draws them, sharing, and refused input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "images/image_fixtures.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
using zizi_test::Bytes;

namespace {

// A picture of w x h pixels with sharp edges and gradients.
Bytes Picture(uint32_t w, uint32_t h) { return zizi_test::MakePPM(w, h); }

struct Source {
  std::string name;
  fs::path file;
  uint32_t width = 0, height = 0;
  Bytes rgb;  // ImageMagick's decoding: the reference
};

// Converts the picture with ImageMagick options (and an output format
// prefix such as "BMP3:") into a file of the scratch folder and decodes it
// again as the reference.
Source Make(const std::string& name, const std::string& options, uint32_t w, uint32_t h,
            const std::string& format = "") {
  Source s;
  s.name = name;
  const fs::path ppm = zizi_test::ScratchDir() / ("img-src-" + std::to_string(getpid()) + ".ppm");
  zizi_test::WriteBytes(ppm, Picture(w, h));
  s.file = zizi_test::ScratchDir() / ("img-" + std::to_string(getpid()) + "-" + name);
  EXPECT_TRUE(zizi_test::RunCommand("convert '" + ppm.string() + "' " + options + " '" + format + s.file.string() + "'"))
      << name;
  s.width = w;
  s.height = h;
  s.rgb = zizi_test::MagickRGB(s.file);
  return s;
}

struct Listed {
  std::string type, color, enc;
  int width = 0, height = 0, comp = 0, bpc = 0, object = 0;
};

// "pdfimages -list": one entry per placement.
std::vector<Listed> ListImages(const fs::path& pdf) {
  std::istringstream lines(zizi_test::RunTool({"pdfimages", "-list", pdf.string()}).output);
  std::vector<Listed> out;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    int page, num;
    Listed l;
    std::string interp;
    if (!(in >> page >> num >> l.type >> l.width >> l.height >> l.color >> l.comp >> l.bpc >> l.enc >> interp >>
          l.object))
      continue;
    out.push_back(l);
  }
  return out;
}

// PSNR of the rendered blocks' centres against the reference, or exact
// equality (returns 99 when every centre matches).
double CompareBlocks(const zizi_test::Pixels& page, const Source& s, double x0, double y0, int scale) {
  double squared = 0;
  int differ = 0;
  for (uint32_t j = 0; j < s.height; ++j)
    for (uint32_t i = 0; i < s.width; ++i) {
      const int px = static_cast<int>((x0 + i + 0.5) * scale), py = static_cast<int>((y0 + j + 0.5) * scale);
      const uint8_t* got = page.At(px, py);
      const uint8_t* want = s.rgb.data() + (static_cast<size_t>(j) * s.width + i) * 3;
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(got[c]) - want[c];
        squared += d * d;
        differ += d != 0;
      }
    }
  if (differ == 0) return 99;
  const double mse = squared / (3.0 * s.width * s.height);
  return 10 * std::log10(255.0 * 255.0 / mse);
}

class ImageInsert : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zizi_test::HaveImageMagick() || !zizi_test::HaveTool("pdfimages")) GTEST_SKIP() << "ImageMagick and poppler";
    pdf = pdfNewPDF();
    file = zizi_test::ScratchDir() / ("images-" + std::to_string(getpid()) + "-" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
  }
  void TearDown() override {
    if (pdf != nullptr) pdfDeletePDF(pdf);
  }
  // Filter as asked, no colour masking, no resampling; a top-down page.
  void Settings(int32_t filter) {
    ASSERT_EQ(pdfSetCompressionFilter(pdf, filter), 1);
    ASSERT_EQ(pdfSetUseTransparency(pdf, 0), 1);
    ASSERT_EQ(pdfSetSaveNewImageFormat(pdf, 0), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfSetPageCoords(pdf, 1), 1);
  }
  void Close() {
    ASSERT_EQ(pdfEndPage(pdf), 1);
    ASSERT_EQ(pdfCloseFile(pdf), 1) << pdfGetErrorMessage(pdf);
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
  }

  PPDF pdf = nullptr;
  fs::path file;
};

}  // namespace

TEST_F(ImageInsert, EveryKindOfSourceKeepsItsPixels) {
  Settings(0);
  const Source png = Make("rgb.png", "", 24, 18);
  const Source jpeg = Make("photo.jpg", "-quality 95", 24, 18);
  const Source tiff = Make("mono.tif", "-monochrome -depth 1 -compress None", 24, 18);
  const Source bmp = Make("palette.bmp", "-colors 16 -type Palette", 20, 15, "BMP3:");
  const Source gif = Make("colors.gif", "-colors 32", 20, 15);
  const Source dib = Make("rgb24.bmp", "-type TrueColor", 16, 12, "BMP3:");

  struct Placed {
    const Source* source;
    std::string enc, color;
    int bpc;
    double x, y;
    bool exact;
  };
  std::vector<Placed> placed = {
      {&png, "image", "rgb", 8, 10, 10, true},     {&jpeg, "jpeg", "rgb", 8, 50, 10, false},
      {&tiff, "image", "gray", 1, 90, 10, true},   {&bmp, "image", "index", 4, 10, 50, true},
      {&gif, "image", "index", 8, 50, 50, true},
  };
  for (const Placed& p : placed)
    EXPECT_GE(pdfInsertImage(pdf, p.x, p.y, -1, -1, p.source->file.c_str()), 0) << p.source->name;
  // A buffer, a bitmap handle and raw pixels of the same picture.
  const Bytes pngBytes = zizi_test::ReadBytes(png.file);
  EXPECT_GE(pdfInsertImageFromBuffer(pdf, 90, 50, -1, -1, pngBytes.data(), static_cast<uint32_t>(pngBytes.size()), 1),
            0);
  placed.push_back({&png, "image", "rgb", 8, 90, 50, true});
  const Bytes bmpBytes = zizi_test::ReadBytes(dib.file);
  const TBitmap bitmap = {bmpBytes.data() + 14, static_cast<uint32_t>(bmpBytes.size() - 14)};
  EXPECT_GE(pdfInsertBMPFromHandle(pdf, 10, 90, -1, -1, &bitmap), 0);
  placed.push_back({&dib, "image", "rgb", 8, 10, 90, true});
  Bytes raw;  // B, G, R rows, bottom-up, 4-byte aligned
  const uint32_t stride = (png.width * 3 + 3) / 4 * 4;
  raw.resize(static_cast<size_t>(stride) * png.height);
  for (uint32_t j = 0; j < png.height; ++j)
    for (uint32_t i = 0; i < png.width; ++i)
      for (int c = 0; c < 3; ++c)
        raw[(png.height - 1 - j) * stride + i * 3 + c] = png.rgb[(j * png.width + i) * 3 + 2 - c];
  EXPECT_GE(pdfInsertRawImage(pdf, raw.data(), 24, 0, static_cast<int32_t>(png.width),
                              static_cast<int32_t>(png.height), 50, 90, -1, -1),
            0);
  placed.push_back({&png, "image", "rgb", 8, 50, 90, true});
  Close();

  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), placed.size());
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 288, false);
  ASSERT_GT(page.width, 0);
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    SCOPED_TRACE(p.source->name + " at " + std::to_string(i));
    EXPECT_EQ(listed[i].enc, p.enc);
    EXPECT_EQ(listed[i].color, p.color);
    EXPECT_EQ(listed[i].bpc, p.bpc);
    EXPECT_EQ(listed[i].width, static_cast<int>(p.source->width));
    EXPECT_EQ(listed[i].height, static_cast<int>(p.source->height));
    const double quality = CompareBlocks(page, *p.source, p.x, p.y, 4);
    if (p.exact)
      EXPECT_EQ(quality, 99);
    else
      EXPECT_GE(quality, 30);
  }
  // The buffer of the file inserted first is a new source; the raw pixels too.
  EXPECT_NE(listed[0].object, listed[5].object);
}

TEST_F(ImageInsert, FaxAndJpeg2000Filters) {
  const Source tiff = Make("fax.tif", "-monochrome -depth 1 -compress None", 32, 20);
  const Source png = Make("jpx.png", "", 24, 18);
  Settings(3);
  EXPECT_GE(pdfInsertImage(pdf, 10, 10, -1, -1, tiff.file.c_str()), 0);
  ASSERT_EQ(pdfSetCompressionFilter(pdf, 7), 1);
  EXPECT_GE(pdfInsertImage(pdf, 10, 60, -1, -1, png.file.c_str()), 0);
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].enc, "ccitt");
  EXPECT_EQ(listed[0].bpc, 1);
  EXPECT_EQ(listed[1].enc, "jpx");
  EXPECT_EQ(listed[1].width, 24);
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 288, false);
  EXPECT_EQ(CompareBlocks(page, tiff, 10, 10, 4), 99);
  EXPECT_GE(CompareBlocks(page, png, 10, 60, 4), 30);
}

TEST_F(ImageInsert, OneObjectPerSourceAndSize) {
  const Source png = Make("shared.png", "", 12, 8);
  Settings(0);
  const int32_t first = pdfInsertImage(pdf, 10, 10, -1, -1, png.file.c_str());
  ASSERT_GE(first, 0);
  EXPECT_EQ(pdfInsertImage(pdf, 40, 10, -1, -1, png.file.c_str()), first);
  EXPECT_EQ(pdfPlaceImage(pdf, first, 70, 10, -1, 0), 1);
  const int32_t larger = pdfInsertImage(pdf, 10, 40, 24, 16, png.file.c_str());
  EXPECT_NE(larger, first);
  EXPECT_EQ(pdfGetImageWidth(pdf, first), 12);
  EXPECT_EQ(pdfGetImageHeight(pdf, first), 8);
  EXPECT_EQ(pdfPlaceImage(pdf, 99, 0, 0, 1, 1), 0);
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].object, listed[1].object);
  EXPECT_EQ(listed[0].object, listed[2].object);
  EXPECT_NE(listed[0].object, listed[3].object);
}

TEST_F(ImageInsert, FilesAndRefusedInput) {
  const Source a = Make("page.ppm", "", 10, 6);
  const fs::path multi = zizi_test::ScratchDir() / ("img-" + std::to_string(getpid()) + "-multi.tif");
  ASSERT_TRUE(zizi_test::RunCommand("convert '" + a.file.string() + "' '" + a.file.string() + "' '" +
                                    a.file.string() + "' -compress None '" + multi.string() + "'"));
  EXPECT_EQ(pdfGetImageCount(pdf, multi.c_str()), 3);
  const Bytes multiBytes = zizi_test::ReadBytes(multi);
  EXPECT_EQ(pdfGetImageCountEx(pdf, multiBytes.data(), static_cast<uint32_t>(multiBytes.size())), 3);
  uint32_t width = 0, height = 0;
  int32_t bits = 0, under16 = 0;
  EXPECT_EQ(pdfReadImageFormat(pdf, multi.c_str(), &width, &height, &bits, &under16), 1);
  EXPECT_EQ(width, 10u);
  EXPECT_EQ(height, 6u);
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(under16, 0);
  EXPECT_EQ(pdfReadImageFormat(pdf, multi.c_str(), nullptr, &height, &bits, &under16), 0);

  Settings(0);
  EXPECT_EQ(pdfInsertImage(pdf, 0, 0, -1, -1, "/no/such/image.png"), -(0x40000000 | 106));
  const uint8_t pixels[64] = {};
  EXPECT_EQ(pdfInsertRawImage(pdf, pixels, 33, 0, 2, 2, 0, 0, -1, -1), -(0x08000000 | 147));
  const uint8_t notBmp[16] = {'X', 'M'};
  EXPECT_EQ(pdfInsertBMPFromBuffer(pdf, 0, 0, -1, -1, notBmp), -(0x40000000 | 159));
  EXPECT_EQ(pdfInsertBMPFromBuffer(pdf, 0, 0, -1, -1, nullptr), -(0x08000000 | 232));
  // A file size in the header that the header itself does not fit.
  const uint8_t tooShort[32] = {'B', 'M', 20, 0, 0, 0};
  EXPECT_EQ(pdfInsertBMPFromBuffer(pdf, 0, 0, -1, -1, tooShort), -(0x40000000 | 159));
  // A bitmap whose rows run past its record.
  const Source dib = Make("short.bmp", "-type TrueColor", 8, 8, "BMP3:");
  const Bytes dibBytes = zizi_test::ReadBytes(dib.file);
  const TBitmap cut = {dibBytes.data() + 14, static_cast<uint32_t>(dibBytes.size() - 14 - 10)};
  EXPECT_EQ(pdfInsertBMPFromHandle(pdf, 0, 0, -1, -1, &cut), -(0x08000000 | 140));
  EXPECT_EQ(pdfReadImageFormatEx(pdf, &cut, &width, &height, &bits, &under16), 0);
  const TBitmap whole = {dibBytes.data() + 14, static_cast<uint32_t>(dibBytes.size() - 14)};
  EXPECT_EQ(pdfReadImageFormatEx(pdf, &whole, &width, &height, &bits, &under16), 1);
  EXPECT_EQ(bits, 24);
  // A truncated PNG fails without harm.
  const Source png = Make("cut.png", "", 40, 30);
  Bytes pngBytes = zizi_test::ReadBytes(png.file);
  pngBytes.resize(pngBytes.size() / 2);
  EXPECT_LT(pdfInsertImageFromBuffer(pdf, 0, 0, -1, -1, pngBytes.data(), static_cast<uint32_t>(pngBytes.size()), 1),
            0);
  Close();
}
