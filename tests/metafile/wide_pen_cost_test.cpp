// Pens of any width on the whole-page bitmap: a line of an XOR pen 2^31 - 1
// units wide covers what a pen twice the page's diagonal covers, at that
// pen's cost (the sanitizer allocator's peak, the same on every run), and
// the page holds the same bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/heap_watch.h"
#include "support/pdf_check.h"
#include "support/small_costly_files.h"
#include "support/test_paths.h"

using namespace zizi_test;

namespace {

namespace fs = std::filesystem;

constexpr size_t kMiB = 1024 * 1024;
constexpr int32_t kR2XorPen = 7, kR2CopyPen = 13;

struct Inserted {
  int32_t inserted = -1, closed = 0;
  size_t peak = 0;
  bool peakKnown = false;
  fs::path pdf;
};

// The picture at (50, 50, 500, 500) on a new A4 page, written.
Inserted Insert(const std::vector<uint8_t>& emf, const std::string& name) {
  const fs::path file = ScratchDir() / (name + ".emf");
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(emf.data(), 1, emf.size(), f);
    std::fclose(f);
  }
  Inserted r;
  r.pdf = ScratchDir() / (name + ".pdf");
  PPDF pdf = pdfNewPDF();
  if (pdfCreateNewPDFA(pdf, r.pdf.c_str()) == 1 && pdfAppend(pdf) == 1) {
    HeapWatch watch;
    r.inserted = pdfInsertMetafile(pdf, file.c_str(), 50, 50, 500, 500);
    r.peak = watch.PeakGrowth();
    r.peakKnown = watch.Known();
  }
  pdfEndPage(pdf);
  r.closed = pdfCloseFile(pdf);
  pdfDeletePDF(pdf);
  return r;
}

// The insert's result, a clean written file, and the insert's peak under
// 64 MiB.
void ExpectInsertedWithinCost(const Inserted& r, int32_t inserted) {
  EXPECT_EQ(r.inserted, inserted);
  EXPECT_EQ(r.closed, 1);
  const ToolResult check = QpdfCheck(r.pdf);
  EXPECT_EQ(check.status, 0) << check.output;
  if (r.peakKnown) {
    EXPECT_LT(r.peak, 64 * kMiB);
  }
}

// The page's images as pdfimages decodes them, each as PNG bytes.
std::vector<std::string> DecodedImages(const fs::path& pdf) {
  const fs::path dir = ScratchDir() / (pdf.stem().string() + "-images");
  fs::remove_all(dir);
  fs::create_directories(dir);
  EXPECT_EQ(RunTool({"pdfimages", "-png", pdf.string(), (dir / "i").string()}).status, 0);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> images;
  for (const fs::path& file : files) images.push_back(ReadWholeFile(file));
  return images;
}

}  // namespace

TEST(WidePenCost, APenOfAnyWidthCostsWhatOneAcrossThePageCosts) {
  if (!HaveTool("pdfimages")) GTEST_SKIP() << "poppler-utils";
  const struct {
    const char* name;
    int32_t width, rop2;
  } cases[] = {
      {"pen-xor-max", 0x7FFFFFFF, kR2XorPen},
      {"pen-xor-4124", 4124, kR2XorPen},  // twice the page's diagonal at 2 units a point
      {"pen-xor-20", 20, kR2XorPen},
      {"pen-xor-all-bits", -1, kR2XorPen},
      {"pen-copy-max", 0x7FFFFFFF, kR2CopyPen},
  };
  std::vector<std::vector<std::string>> images;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Inserted r = Insert(WidePenPolylineEmf(c.width, c.rop2), c.name);
    // 1 on the vectors, 0 on the whole-page bitmap.
    ExpectInsertedWithinCost(r, c.rop2 == kR2CopyPen ? 1 : 0);
    images.push_back(DecodedImages(r.pdf));
    EXPECT_EQ(images.back().size(), c.rop2 == kR2CopyPen ? 0u : 1u);
  }
  EXPECT_EQ(images[0], images[1]);
  EXPECT_NE(images[1], images[2]);
}

TEST(WidePenCost, APictureSquashedInOneDirectionKeepsTheCost) {
  // A frame 2^31 - 1 units wide beside 10 inches tall squashes the picture
  // 10^5 times across; one 10 inches wide and half a millimetre tall, 500
  // times down. A pen 2^31 - 1 units wide stretched that way once cost
  // seconds and hundreds of megabytes (the second: 161 MB in the polygons
  // of its round joins and caps), or was held so far that it no longer
  // covered the picture across. Around any point of a line it holds the
  // whole picture, so each of the 49 lines turns every pixel (white XOR
  // red: cyan). Squashed down the pen of 4,124 covers as much; a pen of 20
  // is the control.
  if (!HaveTool("pdfimages") || !HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils";
  const struct {
    const char* name;
    int32_t frameWidth, frameHeight;
    bool coversAsTheControl;
  } frames[] = {
      {"across", 0x7FFFFFFF, 25400, false},
      {"down", 25400, 50, true},
  };
  for (const auto& frame : frames) {
    std::vector<std::vector<std::string>> images;
    for (const int32_t width : {0x7FFFFFFF, 4124, 20}) {
      const std::string name = std::string("pen-squashed-") + frame.name + "-" + std::to_string(width);
      SCOPED_TRACE(name);
      const Inserted r = Insert(WidePenPolylineEmf(width, kR2XorPen, frame.frameWidth, frame.frameHeight), name);
      ExpectInsertedWithinCost(r, 0);
      images.push_back(DecodedImages(r.pdf));
      EXPECT_EQ(images.back().size(), 1u);
      if (width == 0x7FFFFFFF) {
        const Pixels page = RenderPage(r.pdf, 1, 72, false);
        ASSERT_EQ(page.width, 595);
        // Inside the picture (50, 50)-(550, 550) from either edge.
        for (const auto& [x, y] : {std::pair{60, 300}, {540, 540}, {300, 420}}) {
          const uint8_t* px = page.At(x, y);
          EXPECT_LE(px[0], 2) << x << "," << y;
          EXPECT_GE(px[1], 253) << x << "," << y;
          EXPECT_GE(px[2], 253) << x << "," << y;
        }
      }
    }
    SCOPED_TRACE(frame.name);
    if (frame.coversAsTheControl) {
      EXPECT_TRUE(images[0] == images[1]);
      EXPECT_TRUE(images[1] != images[2]);
    }
  }
}
