// Small files that name one object many times or claim far more than they
// hold, walked as a user walks a page (imported as page content, measured,
// parsed, written): visibility expressions whose arrays name the same
// array twice at every level, sampled tint transforms claiming millions of
// samples or taking sixteen inputs, and a page that does not come with
// sixty thousand structure elements. Their costs are measured by
// bench_small_files; here the results, counts and sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/small_costly_files.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

struct SmallFileWalk {
  TPDFRect box{};
  int32_t measured = 0, parsed = 0, texts = 0;
  std::vector<TPDFImage> images;
  std::vector<std::string> pixels;  // the first bytes of each image handed out
};

// Page 1 of source onto a new page as in a user's walk: imported as page
// content with ImportFlags 0x8FFFFFFE, measured (images by their ink),
// parsed (text as UTF-16, images decoded) and ended.
SmallFileWalk WalkSmallFile(ImportOutput& out, const fs::path& source) {
  SmallFileWalk w;
  EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  pdfSetImportFlags(out.pdf, static_cast<int32_t>(0x8FFFFFFEu));
  EXPECT_EQ(pdfAppend(out.pdf), 1);
  EXPECT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  w.measured = pdfComputeBBox(out.pdf, &w.box, 8);
  TPDFParseInterface t{};
  t.ShowTextUnicode = [](void* d, int32_t, const double*, const uint16_t*, int32_t, double, uint8_t) {
    ++static_cast<SmallFileWalk*>(d)->texts;
    return 0;
  };
  t.ShowTextUnicodeArray = [](void* d, const TPDFTextRun*, const double*, const TPDFUnicodeRun*, int32_t, double,
                              uint8_t) {
    ++static_cast<SmallFileWalk*>(d)->texts;
    return 0;
  };
  t.DrawImage = [](void* d, TPDFImage* image) {
    auto* walked = static_cast<SmallFileWalk*>(d);
    walked->images.push_back(*image);
    const auto* bytes = static_cast<const char*>(image->Buffer);
    walked->pixels.emplace_back(bytes != nullptr ? bytes : "", bytes != nullptr ? std::min<uint32_t>(image->BufSize, 3) : 0);
    return 0;
  };
  w.parsed = pdfParseContent(out.pdf, &w, &t, 3);
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  return w;
}

// Closes the document: written, qpdf clean; its size.
uintmax_t CloseSmallFile(ImportOutput& out) {
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  return fs::exists(out.path) ? fs::file_size(out.path) : 0;
}

}  // namespace

TEST(SharedArrayWalks, AnArrayNamedTwiceAtEveryLevelIsReadAndWrittenOnce) {
  // Twenty levels of [/And next next] name 2^20 operands when followed as a
  // tree; sixty levels of [/And next] are the control.
  const struct {
    int levels;
    bool twice;
  } cases[] = {{20, true}, {24, true}, {60, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    const std::string name = "shared-ve-" + std::to_string(c.levels);
    const fs::path source = WriteScratchFile(name + "-source.pdf", SharedVisibilityFile(c.levels, c.twice));
    ImportOutput out(name + ".pdf");
    const SmallFileWalk w = WalkSmallFile(out, source);
    EXPECT_EQ(w.parsed, 1);
    EXPECT_EQ(w.texts, 1);
    EXPECT_EQ(w.measured, 1);
    const uintmax_t size = CloseSmallFile(out);
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, 100u * 1024);
    EXPECT_NE(PdfToText(out.path, 1).find("Hello"), std::string::npos);
    // The membership keeps its whole expression: one array object a level
    // below the top, each named by reference as the file names it.
    const std::string objects = QpdfObjects(out.path);
    const std::regex andArray("\\[\\s*/And");
    const auto arrays =
        std::distance(std::sregex_iterator(objects.begin(), objects.end(), andArray), std::sregex_iterator());
    EXPECT_EQ(arrays, c.levels) << objects.substr(0, 2000);
    // A reference an array names twice is written once in it: readers
    // that follow every operand follow each level once.
    EXPECT_FALSE(std::regex_search(objects, std::regex("\\b(\\d+ 0 R)\\s+\\1\\b"))) << objects.substr(0, 2000);
  }
}

TEST(SharedArrayWalks, NoChainOfSharedArraysRunsPastTheDepthBound) {
  // /MC0 reads a chain of arrays from its end, one at a time, and is left
  // out for an array it cannot read; /MC1 then names the chain's head. The
  // chain is held to the bound as if read from /MC1: 63 arrays below its
  // top are written, 64 or twenty thousand leave its expression out.
  for (const int links : {63, 64, 20000}) {
    SCOPED_TRACE(links);
    const std::string name = "chained-ve-" + std::to_string(links);
    const fs::path source = WriteScratchFile(name + "-source.pdf", ChainedVisibilityFile(links));
    ImportOutput out(name + ".pdf");
    const SmallFileWalk w = WalkSmallFile(out, source);
    EXPECT_EQ(w.parsed, 1);
    EXPECT_EQ(w.texts, 2);
    const uintmax_t size = CloseSmallFile(out);
    EXPECT_LT(size, 100u * 1024);
    const std::string text = PdfToText(out.path, 1);
    EXPECT_NE(text.find("Hello"), std::string::npos);
    EXPECT_NE(text.find("World"), std::string::npos);
    const std::string objects = QpdfObjects(out.path);
    const auto count = [&](const char* pattern) {
      const std::regex re(pattern);
      return std::distance(std::sregex_iterator(objects.begin(), objects.end(), re), std::sregex_iterator());
    };
    EXPECT_EQ(count("/Type\\s*/OCMD"), 2);
    EXPECT_EQ(count("\\[\\s*/And"), links <= 63 ? links : 0);
    EXPECT_EQ(count("/VE"), links <= 63 ? 1 : 0);
    EXPECT_EQ(count("/Bogus"), 0);
  }
}

TEST(SampledFunctionWalks, ClaimsPastTheDataCostWhatTheDataHold) {
  // Three Separations whose transforms claim 5592405 samples of 32 bits
  // and hold two bytes; the control claims 256 samples of 8 bits.
  for (const auto& [size, bits] : {std::pair{5592405, 32}, std::pair{256, 8}}) {
    SCOPED_TRACE(size);
    const std::string name = "claimed-samples-" + std::to_string(size);
    const fs::path source = WriteScratchFile(name + "-source.pdf", SeparationSquaresFile(3, size, bits));
    ImportOutput out(name + ".pdf");
    const SmallFileWalk w = WalkSmallFile(out, source);
    EXPECT_EQ(w.parsed, 1) << out.Last();
    EXPECT_EQ(w.measured, 1);
    ExpectBoxNear(w.box, 50, 100, 120, 120, 0.01);
    CloseSmallFile(out);
  }
}

TEST(SampledFunctionWalks, SixteenInputsOfFewColoursCostFewEvaluations) {
  // 24 x 24 pixels of 0x80 in sixteen colorants: each sample is 0x40, so
  // every corner of the 2^16 reads 64. The control has eight colorants.
  for (int colorants : {16, 8}) {
    SCOPED_TRACE(colorants);
    const std::string name = "devicen-" + std::to_string(colorants);
    const fs::path source = WriteScratchFile(name + "-source.pdf", DeviceNImageFile(colorants, 24, 0x80));
    ImportOutput out(name + ".pdf");
    const SmallFileWalk w = WalkSmallFile(out, source);
    EXPECT_EQ(w.parsed, 1) << out.Last();
    EXPECT_EQ(w.texts, 1);
    ASSERT_EQ(w.images.size(), 1u);
    EXPECT_EQ(w.images[0].BitsPerPixel, 24);
    EXPECT_EQ(w.images[0].Filter, 0);
    ASSERT_EQ(w.pixels[0].size(), 3u);
    for (char c : w.pixels[0]) EXPECT_NEAR(static_cast<uint8_t>(c), 64, 1);
    CloseSmallFile(out);
    EXPECT_NE(PdfToText(out.path, 1).find("Hello"), std::string::npos);
  }
}

TEST(StructureWalks, ManyElementsOfAPageThatDidNotComeGoAtOnce) {
  // A Sect of 60000 P of page 2 beside a P of page 1: page 1 alone keeps
  // one P; both pages keep them all, each on its written page.
  const fs::path source = WriteScratchFile("sect-60000-source.pdf", TaggedSectFile(60000));
  for (int pages : {1, 2}) {
    SCOPED_TRACE(pages);
    ImportOutput out("sect-60000-" + std::to_string(pages) + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, static_cast<int32_t>(0x8FFFFFFEu));
    for (int page = 1; page <= pages; ++page) {
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    EXPECT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    CloseSmallFile(out);
    const ToolResult tree = RunTool({"/usr/bin/python3",
                                     (FixtureDir().parent_path() / "import" / "struct_paragraphs.py").string(),
                                     out.path.string()});
    ASSERT_EQ(tree.status, 0) << tree.output;
    const int expected = pages == 1 ? 1 : 60001;
    EXPECT_EQ(tree.output, std::to_string(expected) + " " + std::to_string(expected) + "\n");
  }
}

}  // namespace zizi_test
