// Small metafiles that ask for much memory or output, placed on a page:
// a PNG bitmap whose text chunk claims a gigabyte, many saved states
// under a large clip, and clip outlines far off the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "kestrova.h"
#include "support/costly_metafiles.h"
#include "support/heap_watch.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using lifecycle_test::ErrorLog;

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// An A4 page written to a scratch file, the metafile placed over it.
class MetafileLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    log.Attach(pdf);
    file = zizi_test::ScratchDir() /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
  }
  void TearDown() override { pdfDeletePDF(pdf); }

  int32_t Insert(const std::vector<uint8_t>& emf) {
    return pdfInsertMetafileExtEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), nullptr, 0, 0, 595, 476);
  }
  // Ends the page, writes and checks the file and renders the page.
  zizi_test::Pixels Finish() {
    EXPECT_EQ(pdfEndPage(pdf), 1);
    EXPECT_EQ(pdfCloseFile(pdf), 1) << Last();
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
    return zizi_test::RenderPage(file, 1, 72, false);
  }
  std::string Last() const { return log.Last() ? log.Last()->message : ""; }
  // The pixel at a fraction of the picture's width and height from its top
  // left corner (it covers the page's bottom 476 points).
  static uint32_t At(const zizi_test::Pixels& p, double fx, double fy) {
    const uint8_t* px = p.At(static_cast<int>(fx * p.width), static_cast<int>((366 + fy * 476) / 842 * p.height));
    return uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
  }

  PPDF pdf = nullptr;
  ErrorLog log;
  std::filesystem::path file;
};

TEST_F(MetafileLimits, PngClaimingAHugeTextChunkIsDroppedWithAWarning) {
  zizi_test::HeapWatch heap;
  EXPECT_GE(Insert(zizi_test::PngTextClaimEmf(0x45000000)), 0) << Last();  // 1.16 GB claimed
  if (heap.Known()) {
    EXPECT_LT(heap.LargestBlock(), 100 * kMiB);
  }
  EXPECT_FALSE(log.reports.empty()) << "the dropped bitmap is reported";
  const zizi_test::Pixels page = Finish();
  // The rectangle after the bitmap is drawn.
  EXPECT_EQ(At(page, 0.75, 0.75), 0x000000u);
}

TEST_F(MetafileLimits, SavedStatesShareAnUnchangedClipRegion) {
  zizi_test::HeapWatch heap;
  // 50 x 40 rectangles, saved 100,000 times.
  ASSERT_GE(Insert(zizi_test::SavesUnderRegionEmf(50, 40, 100000)), 0) << Last();
  if (heap.Known()) {
    EXPECT_LT(heap.PeakGrowth(), 300 * kMiB);
  }
  const zizi_test::Pixels page = Finish();
  // Each 20 x 20 unit cell is clipped in at its top-left quarter only.
  EXPECT_EQ(At(page, 0.005, 0.006), 0x000000u);
  EXPECT_EQ(At(page, 0.015, 0.006), 0xFFFFFFu);
}

TEST_F(MetafileLimits, ClipOutlinesAreCutToThePage) {
  ASSERT_GE(Insert(zizi_test::HugeClipEllipsesEmf(512)), 0) << Last();
  const zizi_test::Pixels page = Finish();
  EXPECT_LT(std::filesystem::file_size(file), 2 * kMiB);
  // Inside the first circle left of x = 800, outside all right of it.
  EXPECT_EQ(At(page, 0.5, 0.5), 0x000000u);
  EXPECT_EQ(At(page, 0.9, 0.5), 0xFFFFFFu);
}

// Overlapping outlines far larger than the page cost what reaches the
// page, not the square of their number.
TEST_F(MetafileLimits, OverlappingHugeClipEllipsesAreCutBeforeTheyAreCombined) {
  zizi_test::HeapWatch heap;
  ASSERT_GE(Insert(zizi_test::OverlappingClipEllipsesEmf(512)), 0) << Last();
  if (heap.Known()) {
    EXPECT_LT(heap.PeakGrowth(), 300 * kMiB);
  }
  const zizi_test::Pixels page = Finish();
  EXPECT_LT(std::filesystem::file_size(file), 2 * kMiB);
  // Bands of 16 units, inside under one ellipse, outside under two; nothing
  // right of x = 800.
  EXPECT_EQ(At(page, 0.792, 0.5), 0x000000u);
  EXPECT_EQ(At(page, 0.776, 0.5), 0xFFFFFFu);
  EXPECT_EQ(At(page, 0.760, 0.5), 0x000000u);
  EXPECT_EQ(At(page, 0.9, 0.5), 0xFFFFFFu);
}

// The print job turns wide pages; the page box the clip is cut to is the
// turned page's, so a region right of the portrait width still clips in.
TEST_F(MetafileLimits, ClipRegionsReachAcrossATurnedPage) {
  ASSERT_EQ(pdfSetOrientationEx(pdf, 90), 1) << Last();
  const std::vector<uint8_t> emf = zizi_test::SavesUnderRegionEmf(50, 40, 1);
  ASSERT_GE(pdfInsertMetafileExtEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), nullptr, 0, 0, 700, 560), 0)
      << Last();
  const zizi_test::Pixels page = Finish();
  ASSERT_GT(page.width, page.height);
  // The picture is 700 x 560 points at the bottom left of the 842 x 595 page.
  auto at = [&](double fx, double fy) {
    const uint8_t* px = page.At(static_cast<int>(fx * 700 / 842 * page.width),
                                static_cast<int>((35 + fy * 560) / 595 * page.height));
    return uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
  };
  // Column 45 lies right of x = 595: its cell's top-left quarter is clipped in.
  EXPECT_EQ(at(0.905, 0.006), 0x000000u);
  EXPECT_EQ(at(0.915, 0.006), 0xFFFFFFu);
  EXPECT_EQ(at(0.005, 0.006), 0x000000u);
}

}  // namespace
