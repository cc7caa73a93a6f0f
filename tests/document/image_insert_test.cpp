// Images through the exports: files of every format, buffers, bitmaps and
// raw pixels on a top-down page, their filters as pdfimages lists them,
// their pixels as poppler draws them, sharing, and refused input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "images/image_fixtures.h"
#include "kestrova.h"
#include "support/claim_images.h"
#include "support/pdf_check.h"
#include "support/square_jp2.h"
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

// Raw pixels deep enough to be used without a copy are read only while
// the image is inserted: the caller's buffer is gone before the file is
// written, and each depth still draws its colour (and the buffer was not
// changed while it was read).
TEST_F(ImageInsert, RawPixelsAreReadOnlyDuringTheInsert) {
  Settings(0);
  struct Depth {
    int32_t bits;
    std::vector<uint8_t> pixel;  // one pixel as stored
    uint8_t r, g, b;
  };
  const std::vector<Depth> depths = {
      {16, {0x48, 0x60}, 0xC0, 0x10, 0x40},  // 5-5-5: 24, 2, 8
      {24, {0x20, 0x40, 0xC0}, 0xC0, 0x40, 0x20},
      {32, {0x80, 0x10, 0x30, 0x00}, 0x30, 0x10, 0x80},
  };
  constexpr int32_t kSide = 6;
  for (size_t i = 0; i < depths.size(); ++i) {
    const Depth& d = depths[i];
    const size_t stride = (static_cast<size_t>(kSide) * d.bits / 8 + 3) / 4 * 4;
    auto raw = std::make_unique<std::vector<uint8_t>>(stride * kSide, 0);
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x)
        std::copy(d.pixel.begin(), d.pixel.end(), raw->begin() + y * stride + x * d.pixel.size());
    const std::vector<uint8_t> before = *raw;
    EXPECT_GE(pdfInsertRawImage(pdf, raw->data(), d.bits, 0, kSide, kSide, 10 + 30.0 * i, 10, 20, 20), 0) << d.bits;
    EXPECT_EQ(*raw, before) << d.bits;
    raw.reset();
  }
  Close();
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 72, false);
  ASSERT_GT(page.width, 0);
  for (size_t i = 0; i < depths.size(); ++i) {
    const uint8_t* got = page.At(20 + 30 * static_cast<int>(i), 20);
    EXPECT_EQ(got[0], depths[i].r) << depths[i].bits;
    EXPECT_EQ(got[1], depths[i].g) << depths[i].bits;
    EXPECT_EQ(got[2], depths[i].b) << depths[i].bits;
  }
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
  EXPECT_EQ(listed[0].color, "gray");
  EXPECT_EQ(listed[0].bpc, 1);
  EXPECT_EQ(listed[0].width, 32);
  EXPECT_EQ(listed[0].height, 20);
  EXPECT_EQ(listed[1].enc, "jpx");
  EXPECT_EQ(listed[1].color, "rgb");
  EXPECT_EQ(listed[1].bpc, 8);
  EXPECT_EQ(listed[1].width, 24);
  EXPECT_EQ(listed[1].height, 18);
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
  // Sizes whose rows would overflow 32 bits or pass the pixel cap are
  // refused before a byte of the small buffer is read.
  struct Huge {
    int32_t bits, width, height;
  };
  for (const Huge& h : {Huge{32, 70000, 70000}, Huge{24, INT32_MIN, 2}, Huge{1, 0x7FFFFFFF, -0x7FFFFFFF},
                        Huge{8, 1 << 15, 1 << 14}})
    EXPECT_EQ(pdfInsertRawImage(pdf, pixels, h.bits, 0, h.width, h.height, 0, 0, -1, -1), -(0x08000000 | 115))
        << h.bits << " " << h.width << " " << h.height;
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

// The pages of a multi-page file by their index (1 the first): inserted,
// measured and their resolution read, from the file and from memory.
TEST_F(ImageInsert, PagesOfAMultiPageFile) {
  const Source a = Make("pages.ppm", "", 10, 6);
  const fs::path multi = zizi_test::ScratchDir() / ("img-" + std::to_string(getpid()) + "-pages.tif");
  const std::string in = "'" + a.file.string() + "'", ppi = " -set units PixelsPerInch -set density ";
  ASSERT_TRUE(zizi_test::RunCommand("convert " + in + ppi + "100 \\( " + in + " -resize 20x12!" + ppi +
                                    "150 \\) \\( " + in + " -resize 30x18!" + ppi + "200 \\) -compress None '" +
                                    multi.string() + "'"));
  const Bytes bytes = zizi_test::ReadBytes(multi);
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  Settings(0);
  const int32_t second = pdfInsertImageEx(pdf, 10, 10, -1, -1, multi.c_str(), 2);
  ASSERT_GE(second, 0) << pdfGetErrorMessage(pdf);
  EXPECT_EQ(pdfGetImageWidth(pdf, second), 20);
  const int32_t third = pdfInsertImageFromBuffer(pdf, 40, 10, -1, -1, bytes.data(), size, 3);
  ASSERT_GE(third, 0) << pdfGetErrorMessage(pdf);
  EXPECT_EQ(pdfGetImageHeight(pdf, third), 18);
  uint32_t width = 0, height = 0;
  int32_t bits = 0, under16 = 0;
  EXPECT_EQ(pdfReadImageFormatFromBuffer(pdf, bytes.data(), size, 2, &width, &height, &bits, &under16), 1);
  EXPECT_EQ(width, 20u);
  EXPECT_EQ(height, 12u);
  EXPECT_EQ(pdfReadImageFormat2(pdf, multi.c_str(), 3, &width, &height, &bits, &under16), 1);
  EXPECT_EQ(width, 30u);
  EXPECT_EQ(height, 18u);
  EXPECT_EQ(pdfReadImageFormat2(pdf, multi.c_str(), 4, &width, &height, &bits, &under16), 0);
  EXPECT_EQ(pdfReadImageFormat2(pdf, nullptr, 1, &width, &height, &bits, &under16), 0);
  int32_t x = 0, y = 0;
  EXPECT_EQ(pdfReadImageResolution(pdf, multi.c_str(), 3, &x, &y), 1);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(pdfReadImageResolutionEx(pdf, bytes.data(), size, 2, &x, &y), 1);
  EXPECT_EQ(x, 150);
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].width, 20);
  EXPECT_EQ(listed[1].width, 30);
}

namespace {

// A BMP file whose rows are a whole JPEG (compression 4) or PNG (5) file.
Bytes WrapInBmp(const Bytes& inner, uint32_t width, uint32_t height, bool jpeg) {
  Bytes b(54, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + inner.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  b[26] = 1;  // planes; the depth stays 0
  put32(30, jpeg ? 4 : 5);
  put32(34, static_cast<uint32_t>(inner.size()));
  b.insert(b.end(), inner.begin(), inner.end());
  return b;
}

// The largest difference of any channel between the rendered blocks'
// centres and the reference.
int MaxDifference(const zizi_test::Pixels& page, const Source& s, double x0, double y0, int scale) {
  int most = 0;
  for (uint32_t j = 0; j < s.height; ++j)
    for (uint32_t i = 0; i < s.width; ++i) {
      const uint8_t* got = page.At(static_cast<int>((x0 + i + 0.5) * scale), static_cast<int>((y0 + j + 0.5) * scale));
      const uint8_t* want = s.rgb.data() + (static_cast<size_t>(j) * s.width + i) * 3;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(static_cast<int>(got[c]) - want[c]));
    }
  return most;
}

}  // namespace

// Images loaded for the document's colour spaces: listed in that space
// with its bits, drawn as the source (tints inverted, lookups indexed).
TEST_F(ImageInsert, ColourSpacesOfTheDocument) {
  const Source gray = Make("cs-gray.png", "-colorspace Gray -type Grayscale -depth 8", 20, 15);
  const Source rgb = Make("cs-rgb.png", "", 20, 15, "PNG24:");
  const Source lab = Make("cs-lab.tif", "-colorspace Lab -depth 8 -compress None", 20, 15);
  const fs::path srgb = "/usr/share/color/icc/sRGB.icc";
  Settings(0);
  const float white[3] = {0.9505f, 1.0f, 1.089f};
  const float gamma1 = 1.0f, gamma3[3] = {1, 1, 1}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float labRange[4] = {-128, 127, -128, 127};
  uint8_t grayTable[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) grayTable[i] = static_cast<uint8_t>(i / 3);
  const char* one[] = {"Ink"};
  const char* three[] = {"Red", "Green", "Blue"};

  // How a case is checked: the rendered blocks within a difference, or
  // (for the CIE spaces, which poppler draws its own way) the stream's
  // samples equal to the source's gray or RGB bytes.
  enum Check { kDrawn, kGraySamples, kRgbSamples, kDrawnClose };
  struct Case {
    const char* name;
    std::function<int32_t()> space;
    const Source* source;
    std::string color;
    Check check;
    int maxDifference;
  };
  const std::vector<Case> cases = {
      {"CalGray", [&] { return pdfCreateCIEColorSpace(pdf, 3, white, nullptr, &gamma1, nullptr); }, &gray, "gray",
       kGraySamples, 0},
      {"CalRGB", [&] { return pdfCreateCIEColorSpace(pdf, 4, white, nullptr, gamma3, identity); }, &rgb, "rgb",
       kRgbSamples, 0},
      {"Lab", [&] { return pdfCreateCIEColorSpace(pdf, 5, white, nullptr, labRange, nullptr); }, &lab, "lab",
       kDrawnClose, 0},
      {"ICCBased", [&] { return pdfCreateICCBasedColorSpaceA(pdf, srgb.c_str()); }, &rgb, "icc", kDrawn, 3},
      {"Indexed", [&] { return pdfCreateIndexedColorSpace(pdf, 0, -1, grayTable, 256); }, &gray, "index", kDrawn, 0},
      {"Separation", [&] { return pdfCreateSeparationCS(pdf, "Spot", 2, -1, 0); }, &gray, "sep", kDrawn, 1},
      {"DeviceN of one", [&] { return pdfCreateDeviceNColorSpace(pdf, one, 1, "{1 exch sub}", 2, -1); }, &gray,
       "devn", kDrawn, 1},
      {"DeviceN of three",
       [&] {
         return pdfCreateDeviceNColorSpace(pdf, three, 3,
                                           "{1 exch sub 3 1 roll 1 exch sub 3 1 roll 1 exch sub 3 1 roll}", 0, -1);
       },
       &rgb, "devn", kDrawn, 1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int32_t handle = c.space();
    ASSERT_GE(handle, 0) << c.name;
    ASSERT_EQ(pdfSetExtColorSpace(pdf, handle), 1) << c.name;
    EXPECT_GE(pdfInsertImage(pdf, 10 + 30.0 * (i % 4), 10 + 25.0 * (i / 4), -1, -1, c.source->file.c_str()), 0)
        << c.name << ": " << pdfGetErrorMessage(pdf);
  }
  ASSERT_EQ(pdfSetFillColorSpace(pdf, 0), 1);
  Close();

  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), cases.size());
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 288, false);
  ASSERT_GT(page.width, 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed[i].color, c.color);
    EXPECT_EQ(listed[i].bpc, 8);
    EXPECT_EQ(listed[i].width, 20);
    EXPECT_EQ(listed[i].enc, "image");
    const double x = 10 + 30.0 * (i % 4), y = 10 + 25.0 * (i / 4);
    if (c.check == kDrawn) {
      EXPECT_LE(MaxDifference(page, *c.source, x, y, 4), c.maxDifference);
    } else if (c.check == kDrawnClose) {
      EXPECT_GE(CompareBlocks(page, *c.source, x, y, 4), 25);
    } else {
      const std::string data = zizi_test::RunTool({"qpdf", "--show-object=" + std::to_string(listed[i].object),
                                                   "--filtered-stream-data", file.string()})
                                   .output;
      std::string want;
      for (size_t k = 0; k < c.source->rgb.size(); k += c.check == kGraySamples ? 3 : 1)
        want.push_back(static_cast<char>(c.source->rgb[k]));
      EXPECT_TRUE(data == want) << data.size() << " bytes";
    }
  }
}

// Pixels that do not fit the fill colour space are refused; a one-bit
// image drawn with transparency becomes an image mask instead.
TEST_F(ImageInsert, PixelsThatDoNotFitTheColourSpace) {
  const Source gray = Make("fit-gray.png", "-colorspace Gray -type Grayscale -depth 8", 8, 6);
  const Source rgb = Make("fit-rgb.png", "", 8, 6);
  const Source mono = Make("fit-mono.tif", "-monochrome -depth 1 -compress None", 8, 6);
  Settings(0);
  const float white[3] = {0.9505f, 1.0f, 1.089f};
  const float gamma3[3] = {1, 1, 1}, labRange[4] = {-128, 127, -128, 127};
  const char* two[] = {"Ink", "Varnish"};
  const int32_t calRGB = pdfCreateCIEColorSpace(pdf, 4, white, nullptr, gamma3, nullptr);
  const int32_t sep = pdfCreateSeparationCS(pdf, "Spot", 2, -1, 0);
  const int32_t lab = pdfCreateCIEColorSpace(pdf, 5, white, nullptr, labRange, nullptr);
  const int32_t twoInks = pdfCreateDeviceNColorSpace(pdf, two, 2, "{pop}", 2, -1);
  const int32_t icc = pdfCreateICCBasedColorSpaceA(pdf, "/usr/share/color/icc/sRGB.icc");
  const int32_t kBad = -(0x04000000 | 359);
  struct Case {
    const char* name;
    int32_t space;
    const Source* source;
  };
  for (const Case& c : {Case{"gray into CalRGB", calRGB, &gray}, Case{"RGB into Separation", sep, &rgb},
                        Case{"PNG into Lab", lab, &rgb}, Case{"RGB into two inks", twoInks, &rgb},
                        Case{"mono into ICCBased RGB", icc, &mono}}) {
    ASSERT_GE(c.space, 0) << c.name;
    ASSERT_EQ(pdfSetExtColorSpace(pdf, c.space), 1);
    EXPECT_EQ(pdfInsertImage(pdf, 10, 10, -1, -1, c.source->file.c_str()), kBad) << c.name;
  }
  ASSERT_EQ(pdfSetUseTransparency(pdf, 1), 1);
  ASSERT_EQ(pdfSetExtColorSpace(pdf, calRGB), 1);
  EXPECT_GE(pdfInsertImage(pdf, 10, 10, -1, -1, mono.file.c_str()), 0);
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].type, "stencil");
  EXPECT_EQ(listed[0].bpc, 1);
}

// Lab TIFF files: converted to RGB for a device space, or kept as Lab in
// a colour space of the document when the image keeps its own colours.
TEST_F(ImageInsert, LabTiff) {
  const Source lab = Make("lab.tif", "-colorspace Lab -depth 8 -compress None", 20, 15);
  Settings(0);
  EXPECT_GE(pdfInsertImage(pdf, 10, 10, -1, -1, lab.file.c_str()), 0) << pdfGetErrorMessage(pdf);
  pdfSetGStateFlags(pdf, 0x08, 0);
  EXPECT_GE(pdfInsertImage(pdf, 40, 10, -1, -1, lab.file.c_str()), 0) << pdfGetErrorMessage(pdf);
  pdfSetGStateFlags(pdf, 0, 1);
  // An ICCBased target needs a Lab alternate for Lab data.
  const int32_t icc = pdfCreateICCBasedColorSpaceA(pdf, "/usr/share/color/icc/sRGB.icc");
  ASSERT_GE(icc, 0);
  ASSERT_EQ(pdfSetExtColorSpace(pdf, icc), 1);
  EXPECT_EQ(pdfInsertImage(pdf, 70, 10, -1, -1, lab.file.c_str()), -(0x04000000 | 359));
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].color, "rgb");
  EXPECT_EQ(listed[1].color, "lab");
  const std::string objects = zizi_test::RunTool({"qpdf", "--qdf", "--object-streams=disable", file.string(), "-"}).output;
  EXPECT_NE(objects.find("/Lab"), std::string::npos);
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 288, false);
  // The engine's Lab conversion adapts no white point: close, not equal.
  EXPECT_GE(CompareBlocks(page, lab, 10, 10, 4), 20);
  EXPECT_GE(CompareBlocks(page, lab, 40, 10, 4), 25);
}

// A Lab space takes 24-bit pixels only: palette and gray images would be
// written as their indexes or levels read as L, a and b. They are refused
// (as CalRGB refuses them) and the document goes on; a CIELab TIFF is
// written with its samples.
TEST_F(ImageInsert, LabSpaceTakesOnlyLabPixels) {
  const Source palette8 = Make("lab-pal8.tif", "-type Palette -colors 40 -compress None", 20, 15);
  const Source palette4 = Make("lab-pal4.tif", "-type Palette -colors 12 -depth 4 -compress None", 20, 15);
  const Source palette1 = Make("lab-pal1.tif", "-type Palette -colors 2 -depth 1 -compress None", 20, 15);
  const Source gray = Make("lab-gray.tif", "-colorspace Gray -type Grayscale -depth 8 -compress None", 20, 15);
  const Source lab = Make("lab-lab.tif", "-colorspace Lab -depth 8 -compress None", 20, 15);
  Settings(0);
  const float white[3] = {0.9505f, 1.0f, 1.089f}, labRange[4] = {-128, 127, -128, 127};
  const int32_t space = pdfCreateCIEColorSpace(pdf, 5, white, nullptr, labRange, nullptr);
  ASSERT_GE(space, 0);
  ASSERT_EQ(pdfSetExtColorSpace(pdf, space), 1);
  for (const Source* s : {&palette8, &palette4, &palette1, &gray})
    EXPECT_EQ(pdfInsertImage(pdf, 10, 10, -1, -1, s->file.c_str()), -(0x04000000 | 359)) << s->name;
  EXPECT_GE(pdfInsertImage(pdf, 40, 10, -1, -1, lab.file.c_str()), 0) << pdfGetErrorMessage(pdf);
  ASSERT_EQ(pdfSetFillColorSpace(pdf, 0), 1);
  EXPECT_GE(pdfInsertImage(pdf, 70, 10, -1, -1, gray.file.c_str()), 0) << pdfGetErrorMessage(pdf);
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].color, "lab");
  EXPECT_EQ(listed[0].bpc, 8);
  EXPECT_EQ(listed[1].color, "gray");
  // The samples are the TIFF's: L, then a and b moved by 128 into 0 to 255.
  const std::string data = zizi_test::RunTool({"qpdf", "--show-object=" + std::to_string(listed[0].object),
                                               "--filtered-stream-data", file.string()})
                               .output;
  // The strips of the little-endian, uncompressed TIFF file, in order.
  const Bytes file = zizi_test::ReadBytes(lab.file);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(file.at(at) | file.at(at + 1) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  ASSERT_EQ(u16(0), 0x4949u);
  const uint32_t ifd = u32(4);
  uint32_t offsets = 0, counts = 0, strips = 0, type = 0;
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t e = ifd + 2 + 12 * i;
    if (u16(e) == 273) offsets = u32(e + 8), strips = u32(e + 4), type = u16(e + 2);
    if (u16(e) == 279) counts = u32(e + 8);
  }
  std::string tiff;
  for (uint32_t k = 0; k < strips; ++k) {
    const uint32_t at = strips == 1 ? offsets : type == 3 ? u16(offsets + 2 * k) : u32(offsets + 4 * k);
    const uint32_t n = strips == 1 ? counts : u32(counts + 4 * k);
    tiff.append(reinterpret_cast<const char*>(file.data()) + at, n);
  }
  ASSERT_EQ(data.size(), 900u);
  ASSERT_EQ(tiff.size(), 900u);
  std::string want = tiff;
  for (size_t i = 0; i < want.size(); ++i)
    if (i % 3 != 0) want[i] = static_cast<char>(static_cast<uint8_t>(want[i]) ^ 0x80);
  EXPECT_TRUE(data == want);
}

// BMP files that hold a JPEG or PNG file: from a file, a buffer and a
// bitmap handle.
TEST_F(ImageInsert, BmpWithEmbeddedJpegOrPng) {
  const Source png = Make("inner.png", "", 16, 12, "PNG24:");
  const Source jpeg = Make("inner.jpg", "-quality 95", 16, 12);
  const Bytes pngInBmp = WrapInBmp(zizi_test::ReadBytes(png.file), 16, 12, false);
  const Bytes jpegInBmp = WrapInBmp(zizi_test::ReadBytes(jpeg.file), 16, 12, true);
  const fs::path pngFile = zizi_test::ScratchDir() / ("img-" + std::to_string(getpid()) + "-png-in.bmp");
  const fs::path jpegFile = zizi_test::ScratchDir() / ("img-" + std::to_string(getpid()) + "-jpeg-in.bmp");
  zizi_test::WriteBytes(pngFile, pngInBmp);
  zizi_test::WriteBytes(jpegFile, jpegInBmp);
  Settings(0);
  EXPECT_GE(pdfInsertImage(pdf, 10, 10, -1, -1, pngFile.c_str()), 0) << pdfGetErrorMessage(pdf);
  EXPECT_GE(pdfInsertImage(pdf, 40, 10, -1, -1, jpegFile.c_str()), 0) << pdfGetErrorMessage(pdf);
  EXPECT_GE(pdfInsertBMPFromBuffer(pdf, 10, 40, -1, -1, pngInBmp.data()), 0) << pdfGetErrorMessage(pdf);
  const TBitmap handle = {jpegInBmp.data() + 14, static_cast<uint32_t>(jpegInBmp.size() - 14)};
  EXPECT_GE(pdfInsertBMPFromHandle(pdf, 40, 40, -1, -1, &handle), 0) << pdfGetErrorMessage(pdf);
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 4u);
  for (const Listed& l : listed) {
    EXPECT_EQ(l.width, 16);
    EXPECT_EQ(l.height, 12);
    EXPECT_EQ(l.color, "rgb");
  }
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 288, false);
  EXPECT_EQ(CompareBlocks(page, png, 10, 10, 4), 99);
  EXPECT_GE(CompareBlocks(page, jpeg, 40, 10, 4), 30);
  EXPECT_EQ(CompareBlocks(page, png, 10, 40, 4), 99);
  EXPECT_GE(CompareBlocks(page, jpeg, 40, 40, 4), 30);
}

// A negative width or height with the other 0: the image is mirrored on
// that side and keeps its aspect (pdfimages gives the same finite
// resolution both ways); each block of pixels lands mirrored.
TEST_F(ImageInsert, NegativeSideMirrorsAndTheOtherKeepsTheAspect) {
  Settings(0);
  const Source png = Make("mirror.png", "", 24, 18);
  EXPECT_GE(pdfInsertImage(pdf, 10, 10, -120, 0, png.file.c_str()), 0) << pdfGetErrorMessage(pdf);
  EXPECT_GE(pdfInsertImage(pdf, 10, 110, 0, -80, png.file.c_str()), 0) << pdfGetErrorMessage(pdf);
  Close();

  std::istringstream lines(zizi_test::RunTool({"pdfimages", "-list", file.string()}).output);
  std::string line;
  int placements = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object, gen, xppi, yppi;
    if (!(in >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> gen >>
          xppi >> yppi) ||
        type != "image")
      continue;
    ++placements;
    const double x = std::strtod(xppi.c_str(), nullptr), y = std::strtod(yppi.c_str(), nullptr);
    EXPECT_TRUE(std::isfinite(x) && x > 0) << line;
    EXPECT_EQ(xppi, yppi) << line;
    EXPECT_LT(y, 20) << line;
  }
  EXPECT_EQ(placements, 2);

  // Pixel (i, j) of the picture, i from the left and j from the top,
  // against the page pixel where the placement puts it (4 pixels a point).
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 288, false);
  ASSERT_GT(page.width, 0);
  const auto compare = [&](const std::function<std::pair<double, double>(uint32_t, uint32_t)>& where) {
    int worst = 0;
    for (uint32_t j = 0; j < png.height; ++j)
      for (uint32_t i = 0; i < png.width; ++i) {
        const auto [x, y] = where(i, j);
        const uint8_t* got = page.At(static_cast<int>(x * 4), static_cast<int>(y * 4));
        const uint8_t* want = png.rgb.data() + (static_cast<size_t>(j) * png.width + i) * 3;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got[c]) - int(want[c])));
      }
    return worst;
  };
  EXPECT_EQ(compare([](uint32_t i, uint32_t j) { return std::pair(130 - (i + 0.5) * 5, 10 + (j + 0.5) * 5); }), 0)
      << "mirrored left to right";
  const double side = 80.0 / 18;
  EXPECT_EQ(compare([&](uint32_t i, uint32_t j) { return std::pair(10 + (i + 0.5) * side, 190 - (j + 0.5) * side); }), 0)
      << "mirrored top to bottom";
}

// Alpha is laid over white: a PNG and a TIFF whose left halves are fully
// transparent over red show the white page there, their right halves red.
TEST_F(ImageInsert, TransparentPixelsShowTheWhitePage) {
  Settings(0);
  const std::string alpha = "-size 40x20 xc:red -alpha set -channel A -fx 'i<20?0:1' +channel";
  const fs::path png = zizi_test::ScratchDir() / ("img-" + std::to_string(getpid()) + "-half.png");
  const fs::path tiff = zizi_test::ScratchDir() / ("img-" + std::to_string(getpid()) + "-half.tif");
  ASSERT_TRUE(zizi_test::RunCommand("convert " + alpha + " PNG32:'" + png.string() + "'"));
  ASSERT_TRUE(zizi_test::RunCommand("convert " + alpha + " -compress None '" + tiff.string() + "'"));
  EXPECT_GE(pdfInsertImage(pdf, 10, 10, 80, 40, png.c_str()), 0) << pdfGetErrorMessage(pdf);
  EXPECT_GE(pdfInsertImage(pdf, 10, 60, 80, 40, tiff.c_str()), 0) << pdfGetErrorMessage(pdf);
  Close();
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 72, false);
  ASSERT_GT(page.width, 0);
  for (int y0 : {10, 60}) {
    SCOPED_TRACE(y0 == 10 ? "PNG" : "TIFF");
    for (int y = y0 + 2; y < y0 + 38; y += 4)
      for (int x = 12; x < 88; x += 4) {
        const uint8_t* p = page.At(x, y);
        const int want[3] = {255, x < 50 ? 255 : 0, x < 50 ? 255 : 0};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], want[c], 2) << x << "," << y;
      }
  }
}

namespace {

void PutLE(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 4 x 2 top-down 32-bit BMP file with BI_BITFIELDS masks red 0xFF000000,
// green 0xFF0000, blue 0xFF00: after a 40-byte header, or inside a V4
// (108) or V5 (124) header.
Bytes BitFieldsBmp(uint32_t headerSize, const std::vector<std::array<uint8_t, 3>>& colours) {
  const uint32_t masks = headerSize == 40 ? 12 : 0;
  const uint32_t offset = 14 + headerSize + masks, size = offset + 4 * 4 * 2;
  Bytes b(size, 0);
  b[0] = 'B', b[1] = 'M';
  PutLE(b, 2, size, 4);
  PutLE(b, 10, offset, 4);
  PutLE(b, 14, headerSize, 4);
  PutLE(b, 18, 4, 4);
  PutLE(b, 22, static_cast<uint32_t>(-2), 4);
  PutLE(b, 26, 1, 2);
  PutLE(b, 28, 32, 2);
  PutLE(b, 30, 3, 4);
  PutLE(b, 34, 32, 4);
  PutLE(b, 38, 2835, 4);
  PutLE(b, 42, 2835, 4);
  PutLE(b, 54, 0xFF000000u, 4);
  PutLE(b, 58, 0x00FF0000u, 4);
  PutLE(b, 62, 0x0000FF00u, 4);
  if (headerSize > 40) PutLE(b, 70, 0x206E6957u, 4);  // "Win " colour space, no alpha mask
  for (size_t i = 0; i < 8; ++i)
    PutLE(b, offset + 4 * i,
          uint32_t{colours[i][0]} << 24 | uint32_t{colours[i][1]} << 16 | uint32_t{colours[i][2]} << 8, 4);
  return b;
}

}  // namespace

// 32-bit bit-field bitmaps with red in the top byte are drawn as PIL reads
// them, every pixel within 6 of 255.
TEST_F(ImageInsert, BitFieldBitmapsAreReadByTheirMasks) {
  const std::vector<std::array<uint8_t, 3>> colours = {{200, 30, 60}, {10, 220, 90}, {40, 70, 250}, {0, 0, 0},
                                                        {255, 255, 255}, {128, 64, 32}, {90, 90, 90}, {250, 200, 10}};
  Settings(0);
  const uint32_t headers[] = {40, 108, 124};
  std::vector<Bytes> pil;
  for (size_t i = 0; i < 3; ++i) {
    const Bytes bmp = BitFieldsBmp(headers[i], colours);
    const fs::path path = zizi_test::ScratchDir() / ("bitfields-" + std::to_string(getpid()) + "-" + std::to_string(headers[i]) + ".bmp");
    zizi_test::WriteBytes(path, bmp);
    const zizi_test::ToolResult read = zizi_test::RunTool(
        {"/usr/bin/python3", "-c", "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).convert('RGB').tobytes().hex())",
         path.string()});
    ASSERT_EQ(read.status, 0) << read.output;
    Bytes rgb;
    for (size_t k = 0; k + 1 < read.output.size() && read.output[k] != '\n'; k += 2)
      rgb.push_back(static_cast<uint8_t>(std::stoi(read.output.substr(k, 2), nullptr, 16)));
    ASSERT_EQ(rgb.size(), 24u) << headers[i];
    pil.push_back(rgb);
    EXPECT_GE(pdfInsertImage(pdf, 10 + 50.0 * i, 10, 40, 20, path.c_str()), 0) << pdfGetErrorMessage(pdf);
  }
  Close();
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 72, false);
  ASSERT_GT(page.width, 0);
  for (size_t i = 0; i < 3; ++i)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t* got = page.At(10 + 50 * static_cast<int>(i) + 10 * x + 5, 10 + 10 * y + 5);
        const uint8_t* want = pil[i].data() + (y * 4 + x) * 3;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 6) << headers[i] << " " << x << "," << y;
      }
}

// 4-bit gray files inserted unfiltered keep the levels PIL reads from them:
// a TIFF widened x 17 (15 is white), a JPEG 2000 codestream x 16 (its
// samples x 256 >> precision, as pdftoppm draws them under /JPXDecode).
TEST_F(ImageInsert, FourBitGrayFilesKeepTheLevelsPilReads) {
  if (!zizi_test::HaveTool("opj_compress")) GTEST_SKIP() << "opj_compress is missing";
  Settings(0);
  const std::string stem = "img-" + std::to_string(getpid()) + "-gray4";
  const fs::path tiff = zizi_test::ScratchDir() / (stem + ".tif");
  ASSERT_TRUE(zizi_test::RunCommand("convert -size 8x32 gradient: -depth 4 -compress None '" + tiff.string() + "'"));
  std::string raw;
  for (int i = 0; i < 8 * 32; ++i) raw += static_cast<char>((i / 8 + i % 8) % 16);
  const fs::path in = zizi_test::ScratchDir() / (stem + ".raw");
  const fs::path j2k = zizi_test::ScratchDir() / (stem + ".j2k");
  zizi_test::WriteBytes(in, Bytes(raw.begin(), raw.end()));
  // Raw input keeps the 4-bit precision (PGM input is widened to 8 bits).
  ASSERT_EQ(zizi_test::RunTool({"opj_compress", "-n", "1", "-i", in.string(), "-o", j2k.string(), "-F", "8,32,1,4,u"}).status, 0);
  const struct {
    fs::path path;
    int brightest;
  } cases[] = {{tiff, 255}, {j2k, 240}};
  std::vector<Bytes> pil;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const zizi_test::ToolResult read = zizi_test::RunTool(
        {"/usr/bin/python3", "-c", "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).convert('L').tobytes().hex())",
         c.path.string()});
    ASSERT_EQ(read.status, 0) << read.output;
    Bytes levels;
    for (size_t k = 0; k + 1 < read.output.size() && read.output[k] != '\n'; k += 2)
      levels.push_back(static_cast<uint8_t>(std::stoi(read.output.substr(k, 2), nullptr, 16)));
    ASSERT_EQ(levels.size(), 8u * 32);
    ASSERT_EQ(*std::max_element(levels.begin(), levels.end()), c.brightest);
    pil.push_back(levels);
    const double left = 10 + 50 * static_cast<double>(&c - cases);
    EXPECT_GE(pdfInsertImage(pdf, left, 10, 40, 160, c.path.c_str()), 0) << pdfGetErrorMessage(pdf);
  }
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 2u);
  // pdfimages writes the stored gray samples as PPM, each three times.
  const fs::path prefix = zizi_test::ScratchDir() / (stem + "-out");
  ASSERT_EQ(zizi_test::RunTool({"pdfimages", file.string(), prefix.string()}).status, 0);
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(cases[n].path.string());
    EXPECT_EQ(listed[n].enc, "image");
    EXPECT_EQ(listed[n].bpc, 8);
    const std::string ppm = zizi_test::ReadWholeFile(prefix.string() + "-00" + std::to_string(n) + ".ppm");
    ASSERT_GE(ppm.size(), 3 * pil[n].size());
    const std::string samples = ppm.substr(ppm.size() - 3 * pil[n].size());
    for (size_t i = 0; i < pil[n].size(); ++i) EXPECT_NEAR(static_cast<uint8_t>(samples[3 * i]), pil[n][i], 1) << i;
  }
}

// Files whose headers claim far more pixels than their few bytes hold: a
// 16000 x 16000 PNG with alpha (RGBA, gray and alpha) and a 102-byte
// JPEG 2000 codestream of a uniform 16384 x 16384 tile are refused, not
// for want of memory; the same codestream claiming 64 x 64 is inserted.
TEST_F(ImageInsert, ClaimsPastTheirDataAreRefused) {
  Settings(0);
  const struct {
    const char* name;
    std::string bytes;
    bool inserted;
  } cases[] = {{"rgba.png", zizi_test::ClaimingPng(16000, 6), false},
               {"gray-alpha.png", zizi_test::ClaimingPng(16000, 4), false},
               {"16384.j2k", zizi_test::ClaimingJpx(16384, 16384), false},
               {"64.j2k", zizi_test::ClaimingJpx(64, 64), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = zizi_test::ScratchDir() / ("claim-" + std::to_string(getpid()) + "-" + c.name);
    zizi_test::WriteBytes(path, Bytes(c.bytes.begin(), c.bytes.end()));
    const int32_t r = pdfInsertImage(pdf, 10, 10, 40, 40, path.c_str());
    if (c.inserted) {
      EXPECT_GE(r, 0) << pdfGetErrorMessage(pdf);
      continue;
    }
    EXPECT_LT(r, 0);
    const std::string message = pdfGetErrorMessage(pdf);
    EXPECT_EQ(message.find("memory"), std::string::npos) << message;
  }
  Close();
}

// Small files that stand for far more than their bytes: 64-byte RLE8 and
// RLE4 and 70-byte bit-field BMPs claiming 16384 x 16384, a 231-byte 8 x 1
// TIFF whose tile is 0xA8A8A8A8 pixels wide, and a 2 KB PNG of 1 x 400,000
// pixels resampled to 500 x 100 points. Each is placed or refused, never for want of
// memory, and the document closes whole.
TEST_F(ImageInsert, SmallFilesStandingForHugeImagesArePlacedOrRefused) {
  Settings(0);
  ASSERT_EQ(pdfSetSaveNewImageFormat(pdf, 1), 1);
  const struct {
    const char* name;
    std::string bytes;
    double width, height;
    bool placed;
  } cases[] = {{"rle8.bmp", zizi_test::ClaimingRleBmp(8, 16384), 100, 100, false},
               {"rle4.bmp", zizi_test::ClaimingRleBmp(4, 16384), 100, 100, false},
               {"bitfields16.bmp", zizi_test::ClaimingBitfieldsBmp(16, 16384), 100, 100, false},
               {"bitfields32.bmp", zizi_test::ClaimingBitfieldsBmp(32, 16384), 100, 100, false},
               {"tile.tif", zizi_test::TiledTiff(0xA8A8A8A8u), 100, 100, false},
               {"tall.png", zizi_test::TallPng(400000), 500, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = zizi_test::ScratchDir() / ("small-" + std::to_string(getpid()) + "-" + c.name);
    zizi_test::WriteBytes(path, Bytes(c.bytes.begin(), c.bytes.end()));
    const int32_t r = pdfInsertImage(pdf, 0, 0, c.width, c.height, path.c_str());
    EXPECT_EQ(r >= 0, c.placed) << pdfGetErrorMessage(pdf);
    if (r < 0) {
      const std::string message = pdfGetErrorMessage(pdf);
      EXPECT_EQ(message.find("memory"), std::string::npos) << message;
    }
    EXPECT_EQ(pdfHaveOpenDoc(pdf), 1);
  }
  Close();
  const std::vector<Listed> listed = ListImages(file);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_LT(listed[0].width * listed[0].height, 1 << 22);
}

// An 8 x 6 G4 page whose XResolution is 1.4e-45 beside a YResolution of 1
// (a fuzzer's find, 180 bytes): resolutions so far apart describe no pixel
// shape, and the page keeps its stored size on every road. The control is
// a fax page at 204 x 98 dpi, twice as tall with square pixels.
TEST_F(ImageInsert, ResolutionsFarApartKeepTheStoredSize) {
  Settings(0);
  const fs::path tiny = zizi_test::ScratchDir() / ("tiny-res-" + std::to_string(getpid()) + ".tif");
  zizi_test::WriteBytes(tiny, zizi_test::TinyXResolutionFaxTiff());
  const fs::path fax = zizi_test::ScratchDir() / ("fax-" + std::to_string(getpid()) + ".tif");
  ASSERT_TRUE(zizi_test::RunCommand("convert -size 8x6 xc:white -fill black -draw 'point 1,1' -units PixelsPerInch "
                                    "-density 204x98 -compress Group4 '" + fax.string() + "'"));
  const struct {
    const fs::path& file;
    uint32_t width, height;
  } cases[] = {{tiny, 8, 6}, {fax, 8, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    uint32_t width = 0, height = 0;
    int32_t bits = 0, under16 = 0;
    EXPECT_EQ(pdfReadImageFormat(pdf, c.file.c_str(), &width, &height, &bits, &under16), 1);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(bits, 1);
    const int32_t handle = pdfInsertImage(pdf, 10, 10, -1, -1, c.file.c_str());
    ASSERT_GE(handle, 0) << pdfGetErrorMessage(pdf);
    EXPECT_EQ(pdfGetImageWidth(pdf, handle), 8);
  }
  int32_t x = -1, y = -1;
  EXPECT_EQ(pdfReadImageResolution(pdf, tiny.c_str(), 1, &x, &y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  Close();
  // Each placed at its size in points (-1: a point a pixel).
  const std::string content = zizi_test::RunTool({"qpdf", "--qdf", "--object-streams=disable", file.string(), "-"}).output;
  EXPECT_NE(content.find("8 0 0 6 "), std::string::npos);
  EXPECT_NE(content.find("8 0 0 12 "), std::string::npos);
}

// A 2 x 2 red 24-bit BMP at 96 dpi behind a V4 (108) and a V5 (124) info
// header, ImageMagick's default: every header-only read and a button icon
// take it as they take the 40-byte header.
TEST_F(ImageInsert, LaterBmpHeadersAreReadByEveryRoad) {
  Settings(0);
  for (uint32_t headerSize : {108u, 124u}) {
    SCOPED_TRACE(headerSize);
    const zizi_test::BmpSpec spec{headerSize, 2, 2, 24, 0, 0, {}, {},
                                  {0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0}, 0, 3780, 3780};
    const Bytes bmp = zizi_test::MakeBmp(spec);
    const fs::path path = zizi_test::ScratchDir() / ("v" + std::to_string(headerSize) + "-" + std::to_string(getpid()) + ".bmp");
    zizi_test::WriteBytes(path, bmp);
    const uint32_t size = static_cast<uint32_t>(bmp.size());
    uint32_t width = 0, height = 0;
    int32_t bits = 0, under16 = 0;
    auto expectFormat = [&](int32_t result, const char* road) {
      EXPECT_EQ(result, 1) << road << ": " << pdfGetErrorMessage(pdf);
      EXPECT_EQ(width, 2u) << road;
      EXPECT_EQ(height, 2u) << road;
      EXPECT_EQ(bits, 24) << road;
      width = height = 0, bits = 0;
    };
    expectFormat(pdfReadImageFormat(pdf, path.c_str(), &width, &height, &bits, &under16), "file");
    expectFormat(pdfReadImageFormat2(pdf, path.c_str(), 1, &width, &height, &bits, &under16), "file, index");
    expectFormat(pdfReadImageFormatFromBuffer(pdf, bmp.data(), size, 1, &width, &height, &bits, &under16), "buffer");
    const TBitmap handle = {bmp.data() + 14, size - 14};
    expectFormat(pdfReadImageFormatEx(pdf, &handle, &width, &height, &bits, &under16), "bitmap");
    int32_t x = 0, y = 0;
    EXPECT_EQ(pdfReadImageResolution(pdf, path.c_str(), 1, &x, &y), 1);
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 96);
    x = y = 0;
    EXPECT_EQ(pdfReadImageResolutionEx(pdf, bmp.data(), size, 1, &x, &y), 1);
    EXPECT_EQ(x, 96);
    const int32_t button = pdfCreateButtonA(pdf, ("icon" + std::to_string(headerSize)).c_str(), "", -1, 10, 10, 40, 40);
    ASSERT_GE(button, 0) << pdfGetErrorMessage(pdf);
    EXPECT_EQ(pdfAddButtonImage(pdf, button, 0, nullptr, path.c_str()), 1) << pdfGetErrorMessage(pdf);
    EXPECT_GE(pdfInsertImage(pdf, headerSize == 108 ? 100 : 140, 10, 20, 20, path.c_str()), 0) << pdfGetErrorMessage(pdf);
  }
  Close();
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 72, false);
  ASSERT_GT(page.width, 0);
  for (int left : {100, 140}) {
    const uint8_t* p = page.At(left + 10, 20);
    EXPECT_EQ(p[0], 255) << left;
    EXPECT_EQ(p[1], 0) << left;
    EXPECT_EQ(p[2], 0) << left;
  }
}

// JPEG 2000 files with opacity (RGBA, gray and opacity; PIL's without
// channel definitions, opj_compress's with them) are inserted as their
// colours: white with the black square, never black all over.
TEST_F(ImageInsert, Jpeg2000OpacityIsLeftOut) {
  if (!zizi_test::HaveTool("opj_compress")) GTEST_SKIP() << "opj_compress is missing";
  Settings(0);
  const struct {
    const char* mode;
    bool viaOpj;
  } cases[] = {{"RGBA", false}, {"LA", false}, {"RGBA", true}, {"LA", true}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(std::string(cases[i].mode) + (cases[i].viaOpj ? " opj_compress" : " PIL"));
    const Bytes jp2 = zizi_test::SquareJp2(cases[i].mode, cases[i].viaOpj);
    ASSERT_FALSE(jp2.empty());
    const fs::path path = zizi_test::ScratchDir() / ("alpha-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".jp2");
    zizi_test::WriteBytes(path, jp2);
    EXPECT_GE(pdfInsertImage(pdf, 10 + 70.0 * i, 10, 64, 48, path.c_str()), 0) << pdfGetErrorMessage(pdf);
  }
  Close();
  // Four page pixels a point: the centre of each image pixel.
  const zizi_test::Pixels page = zizi_test::RenderPage(file, 1, 288, false);
  ASSERT_GT(page.width, 0);
  for (size_t i = 0; i < 4; ++i) {
    int worst = 0;
    for (uint32_t y = 0; y < 48; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        const uint8_t* p = page.At(static_cast<int>((10 + 70 * i + x) * 4 + 2), static_cast<int>((10 + y) * 4 + 2));
        const int want = zizi_test::InSquareJp2Square(x, y) ? 0 : 255;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - want));
      }
    EXPECT_LE(worst, 2) << cases[i].mode << (cases[i].viaOpj ? " opj_compress" : " PIL");
  }
}
