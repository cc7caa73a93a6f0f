// Pages imported one by one, in any order or only some of them: their
// links, the file's bookmarks and its page labels follow the pages to where
// they went, and what leads to a page that did not come is left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

constexpr uint32_t kLandedPageObjects = 0x40000000u;
constexpr uint32_t kLandedAsPageContent = 0x80000000u;

struct LandedItem {
  std::string title;
  int page;  // from 1
  bool byAction = false;  // a GoTo action, else /Dest
};

// A file of links.size() pages: page i links to page links[i] (0: no link);
// outline items lead to pages; labels is the /PageLabels value ("": none).
std::string LandedLinkedFile(const std::vector<int>& links, const std::vector<LandedItem>& items,
                             const std::string& labels) {
  const int count = static_cast<int>(links.size());
  auto page = [](int n) { return std::to_string(3 + 3 * (n - 1)) + " 0 R"; };
  const int outlines = 3 + 3 * count;
  PdfBuilder b;
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (!items.empty()) catalog += " /Outlines " + std::to_string(outlines) + " 0 R";
  if (!labels.empty()) catalog += " /PageLabels " + labels;
  b.Add(catalog + " >>");
  std::string kids;
  for (int n = 1; n <= count; ++n) kids += page(n) + " ";
  b.Add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int n = 1; n <= count; ++n) {
    const int first = 3 + 3 * (n - 1);
    const std::string annots = links[n - 1] > 0 ? " /Annots [" + std::to_string(first + 2) + " 0 R]" : "";
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(first + 1) + " 0 R" +
          annots + " >>");
    b.Add(Stream("0 0 1 rg 10 10 50 50 re f"));
    b.Add(links[n - 1] > 0 ? "<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 0] /Dest [" +
                                 page(links[n - 1]) + " /Fit] >>"
                           : "null");
  }
  if (!items.empty()) {
    const int last = outlines + static_cast<int>(items.size());
    b.Add("<< /Type /Outlines /First " + std::to_string(outlines + 1) + " 0 R /Last " + std::to_string(last) +
          " 0 R /Count " + std::to_string(items.size()) + " >>");
    for (int k = 0; k < static_cast<int>(items.size()); ++k) {
      const int self = outlines + 1 + k;
      const std::string dest = "[" + page(items[k].page) + " /Fit]";
      std::string item = "<< /Title (" + items[k].title + ") /Parent " + std::to_string(outlines) + " 0 R " +
                         (items[k].byAction ? "/A << /S /GoTo /D " + dest + " >>" : "/Dest " + dest);
      if (k > 0) item += " /Prev " + std::to_string(self - 1) + " 0 R";
      if (self < last) item += " /Next " + std::to_string(self + 1) + " 0 R";
      b.Add(item + " >>");
    }
  }
  return b.Build();
}

// The written file as read back: "links" of every page (from>to, pages
// from 1, "-" for none), the outline items (title>page) and the labels.
std::string LandedReadBack(const std::filesystem::path& pdf) {
  const std::string read = ReadTargets(pdf);
  return read.substr(0, read.find("open "));
}

// Three pages: page n links to page 4 - n, Chapter n leads to page n (the
// first by an action).
std::string LandedChapters() {
  return LandedLinkedFile({3, 2, 1}, {{"Chapter 1", 1, true}, {"Chapter 2", 2}, {"Chapter 3", 3}},
                    "<< /Nums [0 << /S /D /P (L-) >>] >>");
}

void LandedOpenBuffer(ImportOutput& out, const std::string& file) {
  ASSERT_EQ(pdfOpenImportBuffer(out.pdf, file.data(), static_cast<uint32_t>(file.size()), 0, nullptr), 0)
      << out.Last();
}

// Pages of the open import file onto new pages of the document.
void LandedImportPages(ImportOutput& out, const std::vector<int>& pages, uint32_t flags) {
  pdfSetImportFlags(out.pdf, static_cast<int32_t>(static_cast<uint32_t>(pdfGetImportFlags(out.pdf)) | flags));
  for (int page : pages) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << "page " << page << ": " << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
}

// After a whole file of four pages, a file imported page by page keeps its
// links, bookmarks and labels on its own pages, and the first file its own.
TEST(PageByPageTargets, FollowThePagesBehindAWholeFile) {
  ImportOutput out("page-by-page-after-whole.pdf");
  LandedOpenBuffer(out, LandedLinkedFile({0, 0, 0, 0}, {{"A item 1", 1}},
                             "<< /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >>"));
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 4) << out.Last();
  LandedOpenBuffer(out, LandedChapters());
  LandedImportPages(out, {1, 2, 3}, kLandedPageObjects);
  ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
  CloseWithoutReports(out);
  EXPECT_EQ(LandedReadBack(out.path),
            "links 5>7 6>6 7>5\n"
            "outline A item 1>1, Chapter 1>5, Chapter 2>6, Chapter 3>7\n"
            "labels i ii A-1 A-2 L-1 L-2 L-3\n");
}

// Pages in another order, or only some: each link and bookmark leads to
// where its page went; those to a page that did not come are left out.
TEST(PageByPageTargets, FollowReorderedAndPartialPageSets) {
  struct Case {
    std::vector<int> pages;
    uint32_t flags;
    bool catalog;  // pdfImportCatalogObjects, else pdfImportBookmarks
    const char* expected;
  } cases[] = {
      {{3, 2, 1}, kLandedPageObjects | kLandedAsPageContent, false,
       "links 1>3 2>2 3>1\noutline Chapter 1>3, Chapter 2>2, Chapter 3>1\n"},
      {{3, 2, 1}, kLandedPageObjects, true,
       "links 1>3 2>2 3>1\noutline Chapter 1>3, Chapter 2>2, Chapter 3>1\n"},
      {{2, 3}, kLandedPageObjects | kLandedAsPageContent, false,
       "links 1>1\noutline Chapter 1>-, Chapter 2>1, Chapter 3>2\n"},
      {{2, 3}, kLandedPageObjects, true, "links 1>1\noutline Chapter 1>-, Chapter 2>1, Chapter 3>2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pages.size() << " pages, flags " << std::hex << c.flags);
    ImportOutput out("page-by-page-order.pdf");
    LandedOpenBuffer(out, LandedChapters());
    LandedImportPages(out, c.pages, c.flags);
    if (c.catalog)
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    else
      ASSERT_EQ(pdfImportBookmarks(out.pdf), 3) << out.Last();
    CloseWithoutReports(out);
    const std::string read = LandedReadBack(out.path);
    EXPECT_EQ(read.substr(0, read.find("labels")), c.expected);
  }
}

// Page content with its links (bits 30 and 31), from a hand-made file and
// one Ghostscript wrote: each link leads to where its page went, and one to
// a page that did not come is left out.
TEST(PageByPageTargets, PageContentKeepsItsLinks) {
  const std::string chapters = LandedChapters();
  std::vector<std::pair<const char*, std::string>> sources{{"hand-made", chapters}};
  if (HaveTool("gs")) {
    const std::filesystem::path in = ScratchDir() / "page-content-links-in.pdf";
    const std::filesystem::path rewritten = ScratchDir() / "page-content-links-gs.pdf";
    std::ofstream(in, std::ios::binary) << chapters;
    const ToolResult gs = RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                   "-sOutputFile=" + rewritten.string(), in.string()});
    ASSERT_EQ(gs.status, 0) << gs.output;
    sources.emplace_back("Ghostscript", ReadWholeFile(rewritten));
  }
  const struct {
    std::vector<int> pages;
    const char* expected;
  } cases[] = {
      {{1, 2, 3}, "links 1>3 2>2 3>1\n"},
      {{3, 2, 1}, "links 1>3 2>2 3>1\n"},
      {{2, 3}, "links 1>1\n"},
  };
  for (const auto& [name, file] : sources) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << name << ", " << c.pages.size() << " pages from " << c.pages[0]);
      ImportOutput out("page-content-links.pdf");
      LandedOpenBuffer(out, file);
      LandedImportPages(out, c.pages, kLandedPageObjects | kLandedAsPageContent);
      CloseWithoutReports(out);
      const std::string read = LandedReadBack(out.path);
      EXPECT_EQ(read.substr(0, read.find("outline")), c.expected);
    }
  }
}

// Pages imported one by one after the whole file read their annotations
// anew: no annotation is listed on two pages, the copy's links lead within
// the copy, and templates taken without links bring none.
TEST(PageByPageTargets, PagesAfterAWholeFileShareNoAnnotation) {
  const struct {
    uint32_t flags;
    const char* links;
  } cases[] = {
      {kLandedPageObjects | kLandedAsPageContent, "links 1>3 2>2 3>1 4>6 5>5 6>4\n"},
      {0, "links 1>3 2>2 3>1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    ImportOutput out("page-by-page-after-same-file.pdf");
    LandedOpenBuffer(out, LandedChapters());
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 3) << out.Last();
    LandedImportPages(out, {1, 2, 3}, c.flags);
    CloseWithoutReports(out);
    const std::string read = ReadTargets(out.path);
    EXPECT_EQ(read.substr(0, read.find("outline")), c.links);
    EXPECT_NE(read.find("shared 0\n"), std::string::npos) << read;
  }
}

// A page deleted before the bookmarks come takes its bookmark along, as
// page content or as a template drawn there.
TEST(PageByPageTargets, BookmarksOfADeletedPageLeadNowhere) {
  for (const uint32_t flags : {kLandedPageObjects, kLandedPageObjects | kLandedAsPageContent}) {
    SCOPED_TRACE(testing::Message() << std::hex << flags);
    ImportOutput out("page-by-page-deleted.pdf");
    LandedOpenBuffer(out, LandedChapters());
    LandedImportPages(out, {1, 2, 3}, flags);
    ASSERT_EQ(pdfDeletePage(out.pdf, 2), 2);
    ASSERT_EQ(pdfImportBookmarks(out.pdf), 3) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const std::string read = LandedReadBack(out.path);
    EXPECT_NE(read.find("outline Chapter 1>1, Chapter 2>-, Chapter 3>2\n"), std::string::npos) << read;
  }
}

}  // namespace
}  // namespace zizi_test
