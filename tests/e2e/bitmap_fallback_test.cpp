// The whole-page bitmap on the corpus, through the print road's settings:
// the pages with raster operations PDF cannot draw become one image of the
// document's resolution and nothing else, without an error; every other
// page writes the same content whether the bitmap is allowed or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kJobFlags = 0x1004;
constexpr uint32_t kNoBitmap = 0x2000000;
constexpr int kShards = 8;

// SETROP2 other than the copy pen; blts with bits and an operation other
// than SRCCOPY and PATCOPY, but for masked pairs (test-000, -075, -120 and
// -150 draw theirs as a SRCPAINT mask and a SRCAND image, test-164 and -165
// their icons as an image XOR-ed, a mask AND-ed and the image XOR-ed again,
// which become one masked image); DSTINVERT colour blts with a brush
// selected.
const std::set<std::string> kFallbackPages = {
    "test-031.emf", "test-039.emf", "test-040.emf", "test-118.emf", "test-142.emf", "test-166.emf",
    "test-173.emf", "test-175.emf", "test-176.emf", "test-177.emf", "test-178.emf"};

std::vector<fs::path> Corpus() {
  std::vector<fs::path> files;
  const fs::path dir = zizi_test::SharedDir() / "corpus" / "emf";
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".emf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

int32_t CountReports(void* data, int32_t, const char*, int32_t) {
  ++*static_cast<int*>(data);
  return 0;
}

struct Inserted {
  int32_t result = -1;
  double width = 0, height = 0;
};

// The files as the pages of one document with the print job's settings.
std::vector<Inserted> Print(const std::vector<fs::path>& files, const fs::path& pdf, uint32_t flags, int* reports) {
  std::vector<Inserted> out;
  PPDF doc = pdfNewPDF();
  pdfSetOnErrorProc(doc, reports, CountReports);
  bool ok = pdfSetResolution(doc, 150) && pdfSetMetaConvFlags(doc, flags) && pdfSetPageCoords(doc, 1) &&
            pdfCreateNewPDFA(doc, pdf.c_str());
  for (const fs::path& f : files) {
    if (!ok) break;
    TRectL r{};
    ok = pdfAppend(doc) == 1;
    pdfGetLogMetafileSize(doc, f.c_str(), &r);
    pdfSetOrientationEx(doc, r.right >= r.bottom ? 90 : 0);
    Inserted page;
    page.width = pdfGetPageWidth(doc);
    page.height = pdfGetPageHeight(doc);
    page.result = pdfInsertMetafile(doc, f.c_str(), 0, 0, page.width, page.height);
    out.push_back(page);
    ok = ok && pdfEndPage(doc) == 1;
  }
  EXPECT_TRUE(ok && pdfCloseFile(doc) == 1);
  pdfDeletePDF(doc);
  return out;
}

std::vector<std::string> PageSummaries(const fs::path& pdf) {
  const fs::path script = fs::path(ZIZI_FIXTURE_DIR).parent_path() / "e2e" / "page_summary.py";
  const zizi_test::ToolResult r = zizi_test::RunTool({"/usr/bin/python3", script.string(), pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

class BitmapFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf is needed";
    if (Corpus().empty()) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  }
};

class BitmapFallbackShard : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf is needed";
    if (Corpus().empty()) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  }
};

}  // namespace

TEST_F(BitmapFallback, PagesWithRasterOperationsBecomeOneImageAndNothingElse) {
  std::vector<fs::path> files;
  for (const fs::path& f : Corpus())
    if (kFallbackPages.count(f.filename().string())) files.push_back(f);
  ASSERT_EQ(files.size(), kFallbackPages.size());
  const fs::path pdf = zizi_test::ScratchDir() / "bitmap-fallback-pages.pdf";
  int reports = 0, vectorReports = 0;
  const std::vector<Inserted> pages = Print(files, pdf, kJobFlags, &reports);
  // The bitmap is no error; the bitmaps it leaves out because they cannot
  // be read (8-bit ones of test-039 and -040) are told as the vectors tell
  // them.
  Print(files, zizi_test::ScratchDir() / "bitmap-fallback-vectors.pdf", kJobFlags | kNoBitmap, &vectorReports);
  EXPECT_GT(vectorReports, 0);
  EXPECT_EQ(reports, vectorReports);
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdf);
  ASSERT_EQ(check.status, 0) << check.output;
  const std::vector<std::string> summaries = PageSummaries(pdf);
  ASSERT_EQ(summaries.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    EXPECT_EQ(pages[i].result, 0) << "the insert's result for a page drawn as a bitmap";
    const std::string size = std::to_string(static_cast<int>(std::trunc(150 * pages[i].width / 72))) + "x" +
                             std::to_string(static_cast<int>(std::trunc(150 * pages[i].height / 72)));
    EXPECT_EQ(summaries[i].substr(0, summaries[i].find(" content=")),
              "fonts=0 patterns=0 shadings=0 xobjects=1 images=" + size);
  }
  // Each page image goes out with the Up predictor (qpdf above decoded it).
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, size_t> want, found;
  for (const Inserted& page : pages)
    ++want["/DecodeParms<</Predictor 12/Colors 3/Columns " +
           std::to_string(static_cast<int>(std::trunc(150 * page.width / 72))) + ">>"];
  for (const auto& [params, count] : want)
    for (size_t at = bytes.find(params); at != std::string::npos; at = bytes.find(params, at + 1)) ++found[params];
  EXPECT_EQ(found, want);
}

TEST_P(BitmapFallbackShard, OtherPagesWriteTheSameContentWithAndWithoutTheBitmap) {
  std::vector<fs::path> files;
  const std::vector<fs::path> all = Corpus();
  for (size_t i = static_cast<size_t>(GetParam()); i < all.size(); i += kShards)
    if (!kFallbackPages.count(all[i].filename().string())) files.push_back(all[i]);
  const std::string shard = std::to_string(GetParam());
  const fs::path allowed = zizi_test::ScratchDir() / ("bitmap-allowed-" + shard + ".pdf");
  const fs::path vectors = zizi_test::ScratchDir() / ("bitmap-refused-" + shard + ".pdf");
  int reports = 0;
  const std::vector<Inserted> a = Print(files, allowed, kJobFlags, &reports);
  const std::vector<Inserted> b = Print(files, vectors, kJobFlags | kNoBitmap, &reports);
  const std::vector<std::string> sa = PageSummaries(allowed), sb = PageSummaries(vectors);
  ASSERT_EQ(sa.size(), files.size());
  ASSERT_EQ(sb.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    EXPECT_EQ(a[i].result, 1);
    EXPECT_EQ(b[i].result, 1);
    EXPECT_EQ(sa[i], sb[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Shard, BitmapFallbackShard, ::testing::Range(0, kShards));
