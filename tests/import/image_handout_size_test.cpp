// Large images handed out through pdfParseContent and measured by
// pdfComputeBBox: a scan that decodes past the general decode cap is handed
// out whole, a stream that inflates far past its image is cut to it, and
// neither changes the image the document then writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A page of an A3 scan at 600 dpi: white, with a block of black "text"
// lines and a red box. Rows repeat, so that the data deflates well.
struct Scan {
  static constexpr uint32_t kWidth = 7016, kHeight = 9921;
  static constexpr uint32_t kLeft = 800, kRight = 6200, kTop = 1000, kBottom = 8900;
  void Row(uint32_t y, uint8_t* out) const {
    std::memset(out, 255, size_t{kWidth} * 3);
    if (y < kTop || y >= kBottom) return;
    if ((y - kTop) % 120 < 60) {
      for (uint32_t x = kLeft; x < kRight; ++x)
        if ((x / 50) % 3 != 2) std::memset(out + size_t{x} * 3, 0, 3);
    }
    if (y >= 4000 && y < 5000)
      for (uint32_t x = 3000; x < 4000; ++x) out[x * 3] = 220, out[x * 3 + 1] = 30, out[x * 3 + 2] = 30;
  }
};

struct Case {
  const char* name;
  uint32_t width, height, components;
  std::string data;                        // the image's Flate stream
  std::function<void(uint32_t, uint8_t*)> row;  // the decoded rows a reader draws
  double ink[4];  // left, top, right, bottom of the ink in pixels (right and bottom one past)
};

struct Walked {
  const Case* c = nullptr;
  int32_t calls = 0, filter = -1, bits = 0, width = 0, height = 0;
  int32_t wrongRow = -1;  // the first row that differs from the case's
};

void Walk(PPDF pdf, int32_t flags, Walked& w) {
  TPDFParseInterface t{};
  t.DrawImage = [](void* d, TPDFImage* im) {
    auto* w = static_cast<Walked*>(d);
    ++w->calls;
    w->filter = im->Filter;
    w->bits = im->BitsPerPixel;
    w->width = im->Width;
    w->height = im->Height;
    const Case& c = *w->c;
    const size_t rowBytes = size_t{c.width} * c.components;
    if (im->Filter != 0 || im->Buffer == nullptr || im->BufSize < rowBytes * c.height) return 0;
    Bytes row(rowBytes);
    for (uint32_t y = 0; y < c.height && w->wrongRow < 0; ++y) {
      c.row(y, row.data());
      if (std::memcmp(row.data(), static_cast<const uint8_t*>(im->Buffer) + rowBytes * y, rowBytes) != 0)
        w->wrongRow = static_cast<int32_t>(y);
    }
    return 0;
  };
  ASSERT_EQ(pdfParseContent(pdf, &w, &t, flags), 1);
}

// The 8-bit pixels of a binary PPM (P6) or PGM (P5) file pdfimages wrote.
Bytes PnmPixels(const std::filesystem::path& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  Bytes pixels(size_t(width) * height * (magic == "P6" ? 3 : 1));
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  return in ? pixels : Bytes{};
}

// Each image, handed out with flags 0 and 0x02 and measured with flag 8,
// is the image the closed file holds: the records hold the rows a reader
// draws, and the file renders like its source. The scan decodes to 208 MB
// (about 40 s and 850 MB under ASan); the other stream is cut at its image.
TEST(LargeImageHandOut, ScanAndInflatingStreamAreHandedOutAndWrittenUnchanged) {
  if (!HaveTool("pdftoppm") || !HaveTool("pdfimages")) GTEST_SKIP() << "poppler-utils are needed";
  const Scan scan;
  std::vector<Case> cases;
  cases.push_back({"a3 scan", Scan::kWidth, Scan::kHeight, 3,
                   DeflateRows(Scan::kHeight, size_t{Scan::kWidth} * 3, [&](uint32_t y, uint8_t* o) { scan.Row(y, o); }),
                   [&](uint32_t y, uint8_t* o) { scan.Row(y, o); },
                   {Scan::kLeft, Scan::kTop, Scan::kRight, 8860}});
  // 1000 x 1000 RGB whose stream goes on for 200 MB of white: 200 KB.
  auto boxRow = [](uint32_t y, uint8_t* o) {
    std::memset(o, 255, 3000);
    if (y >= 200 && y < 700) std::memset(o + 900, 0, 900);
  };
  cases.push_back({"inflates past its image", 1000, 1000, 3,
                   DeflateRows(201, 333 * 3000,
                               [&](uint32_t block, uint8_t* o) {
                                 for (uint32_t y = 0; y < 333; ++y) {
                                   if (block * 333 + y < 1000) boxRow(block * 333 + y, o + size_t{y} * 3000);
                                   else std::memset(o + size_t{y} * 3000, 255, 3000);
                                 }
                               }),
                   boxRow,
                   {300, 200, 600, 700}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "a3 scan") {
      EXPECT_GT(c.data.size(), 200000u);
      EXPECT_LT(c.data.size(), 4000000u);
    } else {
      EXPECT_LT(c.data.size(), 300000u);
    }
    const std::string stem = std::string("large-handout-") + (&c == &cases[0] ? "scan" : "inflating");
    const std::string image = Stream(c.data, "/Type /XObject /Subtype /Image /Width " + std::to_string(c.width) +
                                                 " /Height " + std::to_string(c.height) + " /ColorSpace /Device" +
                                                 (c.components == 3 ? "RGB" : "Gray") +
                                                 " /BitsPerComponent 8 /Filter /FlateDecode");
    const std::filesystem::path source =
        WriteScratchFile(stem + "-source.pdf", OnePage("/XObject << /Im 5 0 R >>", "q 80 0 0 40 10 10 cm /Im Do Q", {image}));
    ImportOutput out(stem + ".pdf");
    ASSERT_NO_FATAL_FAILURE(OpenImportedPage(out, source));
    for (int32_t flags : {0, 0x02}) {
      SCOPED_TRACE("flags " + std::to_string(flags));
      Walked w;
      w.c = &c;
      Walk(out.pdf, flags, w);
      EXPECT_EQ(w.calls, 1);
      EXPECT_EQ(w.filter, 0) << out.Last();
      EXPECT_EQ(w.bits, static_cast<int32_t>(8 * c.components));
      EXPECT_EQ(w.width, static_cast<int32_t>(c.width));
      EXPECT_EQ(w.height, static_cast<int32_t>(c.height));
      EXPECT_EQ(w.wrongRow, -1);
    }
    TPDFRect box{};
    ASSERT_EQ(pdfComputeBBox(out.pdf, &box, 8), 1) << out.Last();
    // The image fills 80 x 40 at 10, 10; its rows run from the top.
    EXPECT_NEAR(box.Left, 10 + 80 * c.ink[0] / c.width, 0.1);
    EXPECT_NEAR(box.Right, 10 + 80 * c.ink[2] / c.width, 0.1);
    EXPECT_NEAR(box.Top, 50 - 40 * c.ink[1] / c.height, 0.1);
    EXPECT_NEAR(box.Bottom, 50 - 40 * c.ink[3] / c.height, 0.1);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();

    // The written image is the source's, pixel for pixel.
    const std::filesystem::path prefix = ScratchDir() / (stem + "-img");
    ASSERT_EQ(RunTool({"pdfimages", "-f", "1", "-l", "1", out.path.string(), prefix.string()}).status, 0);
    int width = 0, height = 0;
    const std::filesystem::path extracted = prefix.string() + (c.components == 3 ? "-000.ppm" : "-000.pgm");
    const Bytes pixels = PnmPixels(extracted, width, height);
    std::filesystem::remove(extracted);
    ASSERT_EQ(width, static_cast<int>(c.width));
    ASSERT_EQ(height, static_cast<int>(c.height));
    const size_t rowBytes = size_t{c.width} * c.components;
    Bytes row(rowBytes);
    for (uint32_t y = 0; y < c.height; ++y) {
      c.row(y, row.data());
      ASSERT_EQ(std::memcmp(row.data(), pixels.data() + rowBytes * y, rowBytes), 0) << "row " << y;
    }
    const Pixels drawn = RenderPage(out.path, 1, 36), reference = RenderPage(source, 1, 36);
    ASSERT_EQ(drawn.rgb.size(), reference.rgb.size());
    ASSERT_FALSE(drawn.rgb.empty());
    int worst = 0;
    for (size_t i = 0; i < drawn.rgb.size(); ++i) worst = std::max(worst, std::abs(drawn.rgb[i] - reference.rgb[i]));
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
}  // namespace zizi_test
