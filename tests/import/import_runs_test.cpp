// The runs of an import file around each other: pages deleted and templates
// placed after the file is closed or another one opened, a copy imported
// page by page (its links lead within itself), labels of pages imported one
// by one before and after the whole file, and a whole run that brings no
// page (refused, cancelled), which leaves the tags of the runs before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace import_runs {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAsTemplates = 0x40000000u;
constexpr uint32_t kAsPageContent = 0x80000000u;

// Three 612 x 792 pages: page n draws "Alpha words", "Bravo words" or
// "Charlie words" as the MCID 0 of a P, and links to page n + 1 (page 3 to
// page 1) by /Dest; the tree is Document > (P of page n, Link holding the
// OBJR of its link) with a parent tree; labels L-1..L-3; outline "Chapter n"
// to page n; the open action to page 2. Destinations are /XYZ 100 600 0.
std::string ChapterFile() {
  static const char* const kTexts[] = {"Alpha words", "Bravo words", "Charlie words"};
  auto page = [](int n) { return std::to_string(4 + 3 * (n - 1)) + " 0 R"; };  // n from 1
  auto dest = [&](int n) { return "[" + page(n) + " /XYZ 100 600 0]"; };
  constexpr int kRoot = 13, kDocument = 14, kFirstElement = 15, kParentTree = 21, kOutlines = 22;
  auto element = [](int k) { return std::to_string(kFirstElement + k) + " 0 R"; };  // P n: 2(n-1), Link n: 2n-1
  PdfBuilder b;
  b.header = "%PDF-1.7\n";
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot " + std::to_string(kRoot) +
        " 0 R /MarkInfo << /Marked true >> /PageLabels << /Nums [0 << /S /D /P (L-) >>] >> /Outlines " +
        std::to_string(kOutlines) + " 0 R /OpenAction << /S /GoTo /D " + dest(2) + " >> >>");
  b.Add("<< /Type /Pages /Kids [" + page(1) + " " + page(2) + " " + page(3) + "] /Count 3 >>");
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int n = 1; n <= 3; ++n) {
    const int self = 4 + 3 * (n - 1);
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(self + 1) +
          " 0 R /Resources << /Font << /F1 3 0 R >> >> /Annots [" + std::to_string(self + 2) +
          " 0 R] /StructParents " + std::to_string(2 * (n - 1)) + " >>");
    b.Add(Stream("/P <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (" + std::string(kTexts[n - 1]) + ") Tj ET EMC\n"
                 "0 0 1 rg 72 600 200 40 re f"));
    b.Add("<< /Type /Annot /Subtype /Link /Rect [72 600 272 640] /Border [0 0 0] /F 4 /Dest " + dest(n % 3 + 1) +
          " /StructParent " + std::to_string(2 * n - 1) + " >>");
  }
  std::string kids, nums;
  for (int k = 0; k < 6; ++k) kids += element(k) + " ";
  b.Add("<< /Type /StructTreeRoot /K [" + std::to_string(kDocument) + " 0 R] /ParentTree " +
        std::to_string(kParentTree) + " 0 R /ParentTreeNextKey 6 >>");
  b.Add("<< /Type /StructElem /S /Document /P " + std::to_string(kRoot) + " 0 R /K [" + kids + "] >>");
  for (int n = 1; n <= 3; ++n) {
    const std::string parent = "/P " + std::to_string(kDocument) + " 0 R /Pg " + page(n);
    b.Add("<< /Type /StructElem /S /P " + parent + " /K 0 >>");
    b.Add("<< /Type /StructElem /S /Link " + parent + " /K << /Type /OBJR /Obj " + std::to_string(6 + 3 * (n - 1)) +
          " 0 R >> >>");
    nums += std::to_string(2 * (n - 1)) + " [" + element(2 * (n - 1)) + "] " + std::to_string(2 * n - 1) + " " +
            element(2 * n - 1) + " ";
  }
  b.Add("<< /Nums [" + nums + "] >>");
  b.Add("<< /Type /Outlines /First 23 0 R /Last 25 0 R /Count 3 >>");
  for (int n = 1; n <= 3; ++n)
    b.Add("<< /Title (Chapter " + std::to_string(n) + ") /Parent 22 0 R /Dest " + dest(n) +
          (n < 3 ? " /Next " + std::to_string(23 + n) + " 0 R" : "") +
          (n > 1 ? " /Prev " + std::to_string(21 + n) + " 0 R" : "") + " >>");
  return b.Build();
}

// A one-page file without tags, labels or links.
std::string PlainPage() { return OnePage("", "0 1 0 rg 10 10 80 80 re f"); }

// A one-page file whose page's /SeparationInfo lists that page.
std::string SeparationPage() {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /SeparationInfo 5 0 R >>");
  b.Add(Stream("0 g 10 10 50 50 re f"));
  b.Add("<< /Pages [3 0 R] /DeviceColorant /Cyan >>");
  return b.Build();
}

// A two-page separation set: each page's /SeparationInfo lists both.
std::string SeparationPair() {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R /SeparationInfo 6 0 R >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R /SeparationInfo 7 0 R >>");
  b.Add(Stream("0 g 10 10 50 50 re f"));
  b.Add("<< /Pages [3 0 R 4 0 R] /DeviceColorant /Cyan >>");
  b.Add("<< /Pages [3 0 R 4 0 R] /DeviceColorant /Magenta >>");
  return b.Build();
}

void Open(ImportOutput& out, const std::string& file) {
  ASSERT_EQ(pdfOpenImportBuffer(out.pdf, file.data(), static_cast<uint32_t>(file.size()), 0, nullptr), 0)
      << out.Last();
}

void SetFlags(ImportOutput& out, uint32_t flags) { pdfSetImportFlags(out.pdf, static_cast<int32_t>(flags)); }
void AddFlags(ImportOutput& out, uint32_t bits) {
  SetFlags(out, static_cast<uint32_t>(pdfGetImportFlags(out.pdf)) | bits);
}

void Whole(ImportOutput& out, int first) {
  ASSERT_EQ(pdfImportPDFFile(out.pdf, first, 1.0, 1.0), first + 2) << out.Last();
}

// Pages of the open file, each onto a new page at scale s.
void PageByPage(ImportOutput& out, const std::vector<int>& pages, double s = 1.0) {
  for (int page : pages) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, page, s, s), 0) << "page " << page << ": " << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
}

void OwnPages(ImportOutput& out, int count) {
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
}

void PlaceOn(ImportOutput& out, int32_t templ, int page) {
  ASSERT_EQ(pdfEditPage(out.pdf, page), 1) << out.Last();
  ASSERT_EQ(pdfPlaceTemplate(out.pdf, templ, 0, 0, 0, 0), 1) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
}

// Cancels a whole-file import when its page 1 is reported.
int32_t CancelAtPage1(void*, int32_t page) { return page == 1 ? 1 : 0; }
void NoInit(void*, int32_t, int32_t) {}

// The line of targets_check.py's output that starts with what.
std::string Line(const std::string& read, const std::string& what) {
  const size_t at = read.find(what + " ");
  if (at == std::string::npos) return "";
  return read.substr(at, read.find('\n', at) - at);
}

// A new document where import runs on the chapter file, closed without
// reports: the written file.
fs::path Imported(const char* name, const std::function<void(ImportOutput&)>& import) {
  ImportOutput out(name);
  Open(out, ChapterFile());
  if (!::testing::Test::HasFatalFailure()) import(out);
  CloseWithoutReports(out);
  return out.path;
}

// How the import file is done with between the imports and the calls after.
enum class Between { kNothing, kClosed, kReplaced };
const char* NameOf(Between b) {
  return b == Between::kNothing ? "file open" : b == Between::kClosed ? "file closed" : "another file opened";
}
void DoneWith(ImportOutput& out, Between between) {
  if (between == Between::kClosed) {
    ASSERT_EQ(pdfCloseImportFile(out.pdf), 1) << out.Last();
  } else if (between == Between::kReplaced) {
    Open(out, PlainPage());
  }
}

// A page an import brought, deleted once the file is closed or another one
// opened, leads nowhere unreported, on every road; a page of the
// document's own deleted under a link of its own is still reported.
TEST(ImportRuns, DeletedPagesLeadNowhereWhicheverFileIsOpen) {
  struct Road {
    const char* name;
    std::function<void(ImportOutput&)> import;
    const char* targets;  // outline | open after page 2 is deleted
  } roads[] = {
      {"whole", [](ImportOutput& out) { Whole(out, 1); },
       "outline Chapter 1>1, Chapter 2>-, Chapter 3>2 | open -"},
      {"page by page",
       [](ImportOutput& out) {
         AddFlags(out, kAsTemplates);
         PageByPage(out, {1, 2, 3});
         ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
       },
       "outline Chapter 1>1, Chapter 2>-, Chapter 3>2 | open -"},
      {"page content",
       [](ImportOutput& out) {
         AddFlags(out, kAsTemplates | kAsPageContent);
         PageByPage(out, {1, 2, 3});
         ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
       },
       "outline Chapter 1>1, Chapter 2>-, Chapter 3>2 | open -"},
      {"template placed",
       [](ImportOutput& out) {
         OwnPages(out, 3);
         const int32_t templ = pdfImportPage(out.pdf, 2);
         ASSERT_GE(templ, 0) << out.Last();
         PlaceOn(out, templ, 2);
         ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
       },
       "outline Chapter 1>-, Chapter 2>-, Chapter 3>- | open -"},
  };
  for (const Road& road : roads) {
    for (const Between between : {Between::kNothing, Between::kClosed, Between::kReplaced}) {
      SCOPED_TRACE(testing::Message() << road.name << ", " << NameOf(between));
      ImportOutput out("runs-deleted.pdf");
      pdfSetErrorMode(out.pdf, PDF_ABORT_ON_WARNING);
      Open(out, ChapterFile());
      road.import(out);
      DoneWith(out, between);
      ASSERT_EQ(pdfDeletePage(out.pdf, 2), 2) << out.Last();
      CloseWithoutReports(out);
      const std::string read = ReadTargets(out.path);
      EXPECT_EQ(Line(read, "outline") + " | " + Line(read, "open"), road.targets);
    }
  }
  // The document's own page, deleted under its own link, is reported.
  ImportOutput out("runs-deleted-own.pdf");
  Open(out, ChapterFile());
  Whole(out, 1);
  ASSERT_EQ(pdfCloseImportFile(out.pdf), 1);
  OwnPages(out, 1);
  ASSERT_EQ(pdfEditPage(out.pdf, 1), 1);
  ASSERT_GE(pdfPageLink(out.pdf, 0, 0, 10, 10, 4), 0) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfDeletePage(out.pdf, 4), 3);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1);
  EXPECT_NE(out.Last().find("Page does not exist"), std::string::npos) << out.Last();
}

// A copy imported page by page leads its links to its own pages, at its
// own scale; a page its copy does not bring leads to where it came first.
TEST(ImportRuns, ACopyLinksWithinItself) {
  const uint32_t kPageFlags = 0x0FFFFFFEu | kAsTemplates;
  struct Case {
    const char* name;
    std::function<void(ImportOutput&)> import;
    const char* links;
    double copyScale;  // of pages 4-6
  } cases[] = {
      {"page by page at 1, then at 0.5",
       [&](ImportOutput& out) {
         SetFlags(out, kPageFlags);
         PageByPage(out, {1, 2, 3});
         PageByPage(out, {1, 2, 3}, 0.5);
       },
       "links 1>2 2>3 3>1 4>5 5>6 6>4", 0.5},
      {"whole, then page by page",
       [&](ImportOutput& out) {
         Whole(out, 1);
         SetFlags(out, kPageFlags);
         PageByPage(out, {1, 2, 3});
       },
       "links 1>2 2>3 3>1 4>5 5>6 6>4", 1},
      {"page content twice",
       [&](ImportOutput& out) {
         SetFlags(out, kPageFlags | kAsPageContent);
         PageByPage(out, {1, 2, 3});
         PageByPage(out, {1, 2, 3});
       },
       "links 1>2 2>3 3>1 4>5 5>6 6>4", 1},
      {"whole twice (control)",
       [&](ImportOutput& out) {
         Whole(out, 1);
         Whole(out, 4);
       },
       "links 1>2 2>3 3>1 4>5 5>6 6>4", 1},
      {"a copy of pages 3 and 1",
       [&](ImportOutput& out) {
         SetFlags(out, kPageFlags);
         PageByPage(out, {1, 2, 3});
         PageByPage(out, {3, 1}, 0.5);
       },
       "links 1>2 2>3 3>1 4>5 5>2", 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string read = ReadTargets(Imported("runs-copy.pdf", c.import));
    EXPECT_EQ(Line(read, "links"), c.links);
    // Positions take the scale of the page each leads to.
    std::istringstream lines(read);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("xyz ", 0) != 0) continue;
      int target = 0;
      double x = 0, y = 0;
      std::istringstream(line.substr(4)) >> target >> x >> y;
      const double scale = target >= 4 ? c.copyScale : 1;
      EXPECT_NEAR(x, 100 * scale, 0.5) << line;
      EXPECT_NEAR(y, 600 * scale, 0.5) << line;
    }
  }
}

// Labels go with the pages of the file whichever came first, the pages
// one by one or the whole file; the document's own pages keep theirs.
TEST(ImportRuns, LabelsGoWithPagesAroundTheWholeFile) {
  struct Case {
    const char* name;
    std::function<void(ImportOutput&)> import;
    const char* labels;
  } cases[] = {
      {"pages 1-3, then whole at 4",
       [](ImportOutput& out) {
         PageByPage(out, {1, 2, 3});
         Whole(out, 4);
       },
       "labels L-1 L-2 L-3 L-1 L-2 L-3"},
      {"own i ii, pages 1 and 2, then whole at 5",
       [](ImportOutput& out) {
         OwnPages(out, 2);
         ASSERT_GE(pdfAddPageLabelA(out.pdf, 1, 2, nullptr, 1), 0) << out.Last();
         PageByPage(out, {1, 2});
         Whole(out, 5);
       },
       "labels i ii L-1 L-2 L-1 L-2 L-3"},
      {"whole, pages 2 and 3, then the catalog objects",
       [](ImportOutput& out) {
         Whole(out, 1);
         PageByPage(out, {2, 3});
         ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
       },
       "labels L-1 L-2 L-3 L-2 L-3"},
      {"whole, then pages 2 and 3 as they come",
       [](ImportOutput& out) {
         Whole(out, 1);
         PageByPage(out, {2, 3});
       },
       "labels L-1 L-2 L-3 L-2 L-3"},
      {"catalog objects first, then pages 3 and 1",
       [](ImportOutput& out) {
         ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
         PageByPage(out, {3, 1});
       },
       "labels L-3 L-1"},
      {"pages 1-3, then the catalog objects (control)",
       [](ImportOutput& out) {
         PageByPage(out, {1, 2, 3});
         ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
       },
       "labels L-1 L-2 L-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Line(ReadTargets(Imported("runs-labels.pdf", c.import)), "labels"), c.labels);
  }
}

// Every MCID of the pages and every link resolves both ways through the
// tree, as tagged_import_check.py reads it.
std::string TreeLinks(const fs::path& pdf) {
  const ToolResult r = RunTool(
      {"/usr/bin/python3", (FixtureDir().parent_path() / "import" / "tagged_import_check.py").string(), pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// A whole run that brings no page, refused or cancelled, leaves the tree
// and every key of the pages before it.
TEST(ImportRuns, AWholeRunThatBringsNoPageKeepsTheTags) {
  auto cancelled = [](ImportOutput& out, int first) {
    pdfSetProgressProc(out.pdf, nullptr, NoInit, CancelAtPage1);
    pdfImportPDFFile(out.pdf, first, 1.0, 1.0);
    pdfSetProgressProc(out.pdf, nullptr, nullptr, nullptr);
  };
  auto refused = [](ImportOutput& out) {
    const size_t before = out.reports.size();
    EXPECT_LT(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 0);
    out.reports.resize(before);  // the refusals (201) of each page
  };
  auto asPageContent = [](ImportOutput& out) {
    const int32_t flags = pdfGetImportFlags(out.pdf);
    AddFlags(out, kAsTemplates | kAsPageContent);
    PageByPage(out, {1, 2, 3});
    ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    pdfSetImportFlags(out.pdf, flags);
  };
  struct Case {
    const char* name;
    std::function<void(ImportOutput&)> import;
  } cases[] = {
      {"whole once (control)", [](ImportOutput& out) { Whole(out, 1); }},
      {"whole, then whole at 1 again", [&](ImportOutput& out) {
         Whole(out, 1);
         refused(out);
       }},
      {"whole, then whole at 4 cancelled", [&](ImportOutput& out) {
         Whole(out, 1);
         cancelled(out, 4);
       }},
      {"page content, then whole at 1", [&](ImportOutput& out) {
         asPageContent(out);
         refused(out);
       }},
      {"page content, then whole at 4 cancelled", [&](ImportOutput& out) {
         asPageContent(out);
         cancelled(out, 4);
       }},
      {"whole, then another file cancelled (control)", [&](ImportOutput& out) {
         Whole(out, 1);
         Open(out, ChapterFile());
         cancelled(out, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TreeLinks(Imported("runs-tags.pdf", c.import)),
              "MCID page1 0 -> /P\nMCID page2 0 -> /P\nMCID page3 0 -> /P\n"
              "OBJR link -> /Link\nOBJR link -> /Link\nOBJR link -> /Link\n");
  }
}

// Every MCID and link of pages from..to, as TreeLinks prints them.
std::string TaggedPages(int from, int to) {
  std::string mcids, links;
  for (int n = from; n <= to; ++n) {
    mcids += "MCID page" + std::to_string(n) + " 0 -> /P\n";
    links += "OBJR link -> /Link\n";
  }
  return mcids + links;
}

// A copy of the file (whole again, also cancelled after its first page)
// adds its tree to the earlier copy's: the pages of both keep their tags,
// and every key names its own page or link.
TEST(ImportRuns, ACopysTreeJoinsTheEarlierOnes) {
  auto cancelAt2 = [](void*, int32_t page) { return page == 2 ? 1 : 0; };
  struct Case {
    const char* name;
    std::function<void(ImportOutput&)> import;
    int tagged;  // pages 1..tagged
  } cases[] = {
      {"whole at 1, whole at 4", [](ImportOutput& out) {
         Whole(out, 1);
         Whole(out, 4);
       }, 6},
      {"whole at 1, whole at 4 cancelled after its first page", [&](ImportOutput& out) {
         Whole(out, 1);
         pdfSetProgressProc(out.pdf, nullptr, NoInit, cancelAt2);
         pdfImportPDFFile(out.pdf, 4, 1.0, 1.0);
         pdfSetProgressProc(out.pdf, nullptr, nullptr, nullptr);
       }, 4},
      {"page content and the catalog objects, then whole at 4", [](ImportOutput& out) {
         const int32_t flags = pdfGetImportFlags(out.pdf);
         AddFlags(out, kAsTemplates | kAsPageContent);
         PageByPage(out, {1, 2, 3});
         ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
         pdfSetImportFlags(out.pdf, flags);
         Whole(out, 4);
       }, 6},
      {"three copies", [](ImportOutput& out) {
         Whole(out, 1);
         Whole(out, 4);
         Whole(out, 7);
       }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path written = Imported("runs-tags-copy.pdf", c.import);
    EXPECT_EQ(TreeLinks(written), TaggedPages(1, c.tagged));
    const ToolResult keys = RunTool({"/usr/bin/python3",
                                     (FixtureDir().parent_path() / "import" / "tagged_import_check.py").string(),
                                     written.string(), "keys"});
    EXPECT_EQ(keys.status, 0) << keys.output;
    EXPECT_EQ(keys.output.find("BROKEN"), std::string::npos) << keys.output;
    // Each copy's text reads under its own elements.
    const std::string structure = RunTool({"pdfinfo", "-struct-text", written.string()}).output;
    size_t alphas = 0;
    for (size_t at = structure.find("\"Alpha words\""); at != std::string::npos;
         at = structure.find("\"Alpha words\"", at + 1))
      ++alphas;
    EXPECT_EQ(alphas, static_cast<size_t>((c.tagged + 2) / 3)) << structure;
  }
}

// "page:[listed pages]" for each page with separation information.
std::string SeparationLists(const fs::path& pdf) {
  const ToolResult r = RunTool({"/usr/bin/python3", "-c", R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
index = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
print(' '.join('%d:[%s]' % (i + 1, ' '.join(str(index.get(q.objgen, '?')) for q in p.obj.SeparationInfo.Pages))
               for i, p in enumerate(pdf.pages) if '/SeparationInfo' in p.obj))
)",
                                pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// A template placed once its file is closed or another one opened takes the
// file page's destinations and its separation, as one placed before does.
TEST(ImportRuns, TemplatesPlacedLateKeepTheirTargets) {
  for (const Between between : {Between::kNothing, Between::kClosed, Between::kReplaced}) {
    SCOPED_TRACE(NameOf(between));
    {
      ImportOutput out("runs-template-targets.pdf");
      OwnPages(out, 3);
      Open(out, ChapterFile());
      const int32_t templ = pdfImportPage(out.pdf, 2);
      ASSERT_GE(templ, 0) << out.Last();
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
      DoneWith(out, between);
      PlaceOn(out, templ, 3);
      BookmarkInfo info{};
      ASSERT_EQ(pdfGetBookmark(out.pdf, 1, &info), 1) << out.Last();
      EXPECT_EQ(info.DestPage, 3);
      CloseWithoutReports(out);
      const std::string read = ReadTargets(out.path);
      EXPECT_EQ(Line(read, "outline"), "outline Chapter 1>-, Chapter 2>3, Chapter 3>-");
      EXPECT_EQ(Line(read, "open"), "open 3");
      EXPECT_NE(read.find("xyz 3 100.0 600.0 842.0"), std::string::npos) << read;
      // Its label goes with it too.
      EXPECT_EQ(Line(read, "labels"), "labels 1 2 L-2");
    }
    {
      ImportOutput out("runs-template-separation.pdf");
      OwnPages(out, 3);
      Open(out, SeparationPage());
      const int32_t templ = pdfImportPage(out.pdf, 1);
      ASSERT_GE(templ, 0) << out.Last();
      DoneWith(out, between);
      PlaceOn(out, templ, 2);
      CloseWithoutReports(out);
      EXPECT_EQ(SeparationLists(out.path), "2:[2]\n");
    }
    {
      // Both pages of a set, placed late in the other order, name each
      // other where they went.
      ImportOutput out("runs-template-separation-pair.pdf");
      OwnPages(out, 3);
      Open(out, SeparationPair());
      const int32_t first = pdfImportPage(out.pdf, 1), second = pdfImportPage(out.pdf, 2);
      ASSERT_GE(first, 0) << out.Last();
      ASSERT_GE(second, 0) << out.Last();
      DoneWith(out, between);
      PlaceOn(out, second, 1);
      PlaceOn(out, first, 3);
      CloseWithoutReports(out);
      EXPECT_EQ(SeparationLists(out.path), "1:[3 1] 3:[3 1]\n");
    }
  }
  // Never placed: what waited for it leads nowhere, unreported.
  ImportOutput out("runs-template-unplaced.pdf");
  OwnPages(out, 1);
  Open(out, ChapterFile());
  ASSERT_GE(pdfImportPage(out.pdf, 2), 0) << out.Last();
  ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
  ASSERT_EQ(pdfCloseImportFile(out.pdf), 1);
  CloseWithoutReports(out);
  EXPECT_EQ(Line(ReadTargets(out.path), "outline"), "outline Chapter 1>-, Chapter 2>-, Chapter 3>-");
}

}  // namespace
}  // namespace import_runs
}  // namespace zizi_test
