// What belongs to a page of an import file that did not come as a page of
// the document (left out, a template not placed, a whole file cancelled)
// leads nowhere, and what belongs to a page that came follows it: structure
// elements, separation page lists, labels, destinations and their
// positions at the scale of the page they lead to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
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
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAsTemplates = 0x40000000u;
constexpr uint32_t kAsPageContent = 0x80000000u;

void OpenBuffer(ImportOutput& out, const std::string& file) {
  ASSERT_EQ(pdfOpenImportBuffer(out.pdf, file.data(), static_cast<uint32_t>(file.size()), 0, nullptr), 0)
      << out.Last();
}

void AddFlags(ImportOutput& out, uint32_t bits) {
  pdfSetImportFlags(out.pdf, static_cast<int32_t>(static_cast<uint32_t>(pdfGetImportFlags(out.pdf)) | bits));
}

void OwnPages(ImportOutput& out, int count) {
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
}

// Pages of the open import file, each onto a new page (onto > 0: onto
// pages from that one on), at a scale.
void PageByPage(ImportOutput& out, const std::vector<int>& pages, double scale = 1.0, int onto = 0) {
  for (size_t i = 0; i < pages.size(); ++i) {
    if (onto > 0)
      ASSERT_EQ(pdfEditPage(out.pdf, onto + static_cast<int>(i)), 1) << out.Last();
    else
      ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, pages[i], scale, scale), 0) << "page " << pages[i] << ": " << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
}

// A progress callback that cancels a whole-file import at its page 2.
int32_t CancelAtPage2(void*, int32_t page) { return page == 2 ? 1 : 0; }
void NoInit(void*, int32_t, int32_t) {}

// What the script prints about pdf, without its last line end.
std::string Python(const char* script, const fs::path& pdf) {
  const ToolResult r = RunTool({"/usr/bin/python3", "-c", script, pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  std::string read = r.output;
  if (!read.empty() && read.back() == '\n') read.pop_back();
  return read;
}

// ---- Structure elements ----

// A tagged file: page n shows texts[n-1] as the MCID 0 of a P whose /Pg is
// that page (the last P's /Pg lastPage when given); moreNums go behind the
// parent tree's entries.
std::string TaggedPages(const std::vector<std::string>& texts, const std::string& lastPage = "",
                        const std::string& moreNums = "") {
  const int n = static_cast<int>(texts.size());
  auto page = [](int i) { return 5 + 2 * i; };  // i from 0; its content follows
  const int root = 5 + 2 * n, document = root + 1, firstP = root + 2, parentTree = firstP + n;
  PdfBuilder b;
  b.header = "%PDF-1.7\n";
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot " + std::to_string(root) +
        " 0 R /MarkInfo << /Marked true >> >>");
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(page(i)) + " 0 R ";
  b.Add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.Add("null");
  for (int i = 0; i < n; ++i) {
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents " + std::to_string(page(i) + 1) +
          " 0 R /StructParents " + std::to_string(i) + " /Resources << /Font << /F1 3 0 R >> >> >>");
    b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 50 Td (" + texts[i] + ") Tj ET EMC"));
  }
  std::string ps, nums;
  for (int i = 0; i < n; ++i) {
    ps += std::to_string(firstP + i) + " 0 R ";
    nums += std::to_string(i) + " [" + std::to_string(firstP + i) + " 0 R] ";
  }
  b.Add("<< /Type /StructTreeRoot /K [" + std::to_string(document) + " 0 R] /ParentTree " +
        std::to_string(parentTree) + " 0 R /ParentTreeNextKey " + std::to_string(n) + " >>");
  b.Add("<< /Type /StructElem /S /Document /P " + std::to_string(root) + " 0 R /K [" + ps + "] >>");
  for (int i = 0; i < n; ++i) {
    const std::string pg = i == n - 1 && !lastPage.empty() ? lastPage : std::to_string(page(i)) + " 0 R";
    b.Add("<< /Type /StructElem /S /P /P " + std::to_string(document) + " 0 R /Pg " + pg + " /K 0 >>");
  }
  b.Add("<< /Nums [" + nums + moreNums + "] >>");
  return b.Build();
}

// The texts the structure reads, in reading order (pdfinfo), and "DUP"
// where two elements hold one MCID of one page.
std::string ReadStructure(const fs::path& pdf) {
  const ToolResult r = RunTool({"pdfinfo", "-struct-text", pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  std::string texts;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t q = line.find('"');
    if (q == std::string::npos) continue;
    texts += (texts.empty() ? "" : "|") + line.substr(q + 1, line.rfind('"') - q - 1);
  }
  static const char kDuplicates[] = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root.get('/StructTreeRoot')
seen, dup, stack, met = set(), False, [root] if root is not None else [], set()
while stack:
    e = stack.pop()
    if e.objgen in met and e.objgen != (0, 0): continue
    met.add(e.objgen)
    kids = e.get('/K')
    if kids is None: continue
    if not isinstance(kids, pikepdf.Array): kids = [kids]
    for k in kids:
        if isinstance(k, int):
            key = (e.get('/Pg').objgen if e.get('/Pg') is not None else None, int(k))
        elif isinstance(k, pikepdf.Dictionary) and k.get('/Type') == '/MCR':
            pg = k.get('/Pg', e.get('/Pg'))
            key = (pg.objgen if pg is not None else None, int(k.MCID), k.get('/Stm').objgen if '/Stm' in k else None)
        else:
            if isinstance(k, pikepdf.Dictionary) and k.get('/Type') != '/OBJR': stack.append(k)
            continue
        dup = dup or key in seen
        seen.add(key)
print('DUP' if dup else '')
)";
  const std::string dup = Python(kDuplicates, pdf);
  return texts + (dup.rfind("DUP", 0) == 0 ? " DUP" : "");
}

// Page by page as page content, then the catalog objects: the file's
// elements read only what came, each MCID held once.
TEST(PagesThatDidNotCome, StructureElementsReadOnlyWhatCame) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<int> pages;
    const char* expected;
    bool ontoOwnText = false;
  } cases[] = {
      {{"Alpha words", "Bravo words"}, {2}, "Bravo words"},
      {{"Section 1 words", "Section 2 words", "Section 3 words", "Section 4 words"}, {3, 4},
       "Section 3 words|Section 4 words"},
      {{"Section 1 words", "Section 2 words", "Section 3 words", "Section 4 words"}, {4, 2},
       "Section 2 words|Section 4 words"},
      {{"Alpha words", "Bravo words"}, {1, 2}, "Alpha words|Bravo words"},
      // Onto content of its own a page comes as a form, which no key of the
      // tree reaches: the tree stays behind, and never reads "Own words".
      {{"Alpha words", "Bravo words"}, {2}, "", true},
      {{"Section 1 words", "Section 2 words", "Section 3 words", "Section 4 words"}, {3, 4}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected) + (c.ontoOwnText ? ", onto own text" : ""));
    ImportOutput out("not-come-struct.pdf");
    for (size_t i = 0; c.ontoOwnText && i < c.pages.size(); ++i) {
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfSetFontA(out.pdf, "Helvetica", 0, 12, 0, 2), 0) << out.Last();
      ASSERT_EQ(pdfWriteTextA(out.pdf, 50, 100, "Own words"), 1) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    OpenBuffer(out, TaggedPages(c.texts));
    AddFlags(out, kAsPageContent);
    PageByPage(out, c.pages, 1.0, c.ontoOwnText ? 1 : 0);
    ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    CloseWithoutReports(out);
    std::string read = ReadStructure(out.path);
    // Reading order follows the file's tree; compare as a set.
    std::vector<std::string> parts;
    std::istringstream split(read);
    for (std::string part; std::getline(split, part, '|');) parts.push_back(part);
    std::sort(parts.begin(), parts.end());
    std::string sorted;
    for (const std::string& part : parts) sorted += (sorted.empty() ? "" : "|") + part;
    EXPECT_EQ(sorted, c.expected);
  }
}

// Whole tagged files: cancelled after their first page, the tree reads
// that page only; behind a page of the document's own, every page.
TEST(PagesThatDidNotCome, StructureOfWholeFilesReadsWhatCame) {
  const std::vector<std::string> texts = {"Section 1 words", "Section 2 words", "Section 3 words"};
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    ImportOutput out("not-come-struct-whole.pdf");
    if (!cancel) OwnPages(out, 1);
    OpenBuffer(out, TaggedPages(texts));
    if (cancel) pdfSetProgressProc(out.pdf, nullptr, NoInit, CancelAtPage2);
    pdfImportPDFFile(out.pdf, cancel ? 1 : 2, 1.0, 1.0);
    pdfSetProgressProc(out.pdf, nullptr, nullptr, nullptr);
    CloseWithoutReports(out);
    EXPECT_EQ(ReadStructure(out.path), cancel ? "Section 1 words" : "Section 1 words|Section 2 words|Section 3 words");
  }
}

// A document with a tree and tagged text of its own: the file's page 1
// element does not read the document's page.
TEST(PagesThatDidNotCome, StructureElementsLeaveOwnPagesAlone) {
  ImportOutput out("not-come-struct-own.pdf");
  ASSERT_EQ(pdfCreateStructureTree(out.pdf), 1);
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfSetFontA(out.pdf, "DejaVu Sans", 0, 12, 1, 0), 0) << out.Last();
  ASSERT_GE(pdfOpenTagA(out.pdf, 25, "en", nullptr, nullptr), 0);
  ASSERT_GE(pdfWriteTextA(out.pdf, 50, 100, "Own words"), 0) << out.Last();
  ASSERT_GE(pdfCloseTag(out.pdf), 0);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  OpenBuffer(out, TaggedPages({"Alpha words", "Bravo words"}));
  AddFlags(out, kAsPageContent);
  PageByPage(out, {2});
  ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
  CloseWithoutReports(out);
  EXPECT_EQ(ReadStructure(out.path), "Bravo words");
}

// The pages (from 1) the structure elements' /Pg entries name, in the
// order of the file.
std::string StructPages(const fs::path& pdf) {
  static const char kScript[] = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
index = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
root = pdf.Root.get('/StructTreeRoot')
found, stack = [], [root] if root is not None else []
while stack:
    e = stack.pop(0)
    if '/Pg' in e: found.append(str(index.get(e.Pg.objgen, '?')))
    kids = e.get('/K')
    if kids is None: continue
    if not isinstance(kids, pikepdf.Array): kids = [kids]
    stack += [k for k in kids if isinstance(k, pikepdf.Dictionary) and '/S' in k]
print(' '.join(found))
)";
  return Python(kScript, pdf);
}

// A tagged file whole twice: the second copy's tree reads that copy's
// pages, and joins the first copy's, whose pages keep their elements.
TEST(PagesThatDidNotCome, ATaggedFileImportedAgainBringsItsTree) {
  ImportOutput out("not-come-struct-twice.pdf");
  OpenBuffer(out, TaggedPages({"Alpha words", "Bravo words"}));
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 2) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 3, 1.0, 1.0), 4) << out.Last();
  CloseWithoutReports(out);
  EXPECT_EQ(ReadStructure(out.path), "Alpha words|Bravo words|Alpha words|Bravo words");
  EXPECT_EQ(StructPages(out.path), "1 2 3 4");
}

// A reference in the tree that names no page or no element costs that
// reference only: the rest of the tree comes.
TEST(PagesThatDidNotCome, StructureStaysOverReferencesToNothing) {
  struct Case {
    const char* name;
    const char* lastPage;
    const char* moreNums;
    const char* expected;
  } cases[] = {
      {"/Pg names the catalog", "1 0 R", "", "Alpha words"},
      {"/Pg names no object", "99 0 R", "", "Alpha words"},
      {"parent tree names no element", "", " 7 [99 0 R] 8 99 0 R", "Alpha words|Bravo words"},
      {"parent tree names no element beside one", "", " 7 [null 99 0 R 11 0 R]", "Alpha words|Bravo words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-struct-nothing.pdf");
    OpenBuffer(out, TaggedPages({"Alpha words", "Bravo words"}, c.lastPage, c.moreNums));
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 2) << out.Last();
    CloseWithoutReports(out);
    EXPECT_EQ(ReadStructure(out.path), c.expected);
  }
}

// ---- Separation page lists ----

// A file of n pages, each with a separation of its own that lists every
// page of the set; inPage writes it in the page rather than behind a
// reference.
std::string SeparationSet(int n, bool inPage = false) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(3 + 3 * i) + " 0 R ";
  b.Add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  static const char* const kColorants[] = {"/Cyan", "/Magenta", "/Yellow", "/Black"};
  for (int i = 0; i < n; ++i) {
    const std::string info = "<< /Pages [" + kids + "] /DeviceColorant " + kColorants[i % 4] + " >>";
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(4 + 3 * i) +
          " 0 R /SeparationInfo " + (inPage ? info : std::to_string(5 + 3 * i) + " 0 R") + " >>");
    b.Add(Stream("0 g 10 10 50 50 re f"));
    b.Add(inPage ? "null" : info);
  }
  return b.Build();
}

// "page:[listed pages]" for every page with separation information, then
// "form" for each form that has some (a page's own only) and "unused" for
// each separation record no page names.
std::string SeparationLists(const fs::path& pdf) {
  static const char kScript[] = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
index = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
out = []
named = set()
for i, p in enumerate(pdf.pages):
    info = p.obj.get('/SeparationInfo')
    if info is not None:
        named.add(info.objgen)
        out.append('%d:[%s]' % (i + 1, ' '.join(str(index.get(q.objgen, '?')) for q in info.Pages)))
for o in pdf.objects:
    if isinstance(o, pikepdf.Stream) and o.get('/Subtype') == '/Form' and '/SeparationInfo' in o:
        out.append('form')
    elif isinstance(o, pikepdf.Dictionary) and '/DeviceColorant' in o and o.objgen not in named:
        out.append('unused')
print(' '.join(out))
)";
  return Python(kScript, pdf);
}

// The file whole onto pages from first on; cancelled at its page 2 when asked.
void WholeFile(ImportOutput& out, int first, int expected, bool cancel = false) {
  if (cancel) pdfSetProgressProc(out.pdf, nullptr, NoInit, CancelAtPage2);
  const int32_t r = pdfImportPDFFile(out.pdf, first, 1.0, 1.0);
  if (cancel) {
    pdfSetProgressProc(out.pdf, nullptr, nullptr, nullptr);
  } else {
    ASSERT_EQ(r, expected) << out.Last();
  }
}

// Page index of the file as a template placed on each of the pages given
// (page numbers past the last appended).
void TemplateOn(ImportOutput& out, int page, const std::vector<int>& onto) {
  const int32_t templ = pdfImportPage(out.pdf, page);
  ASSERT_GE(templ, 0) << out.Last();
  for (int target : onto) {
    if (target > pdfGetPageCount(out.pdf))
      ASSERT_EQ(pdfAppend(out.pdf), 1);
    else
      ASSERT_EQ(pdfEditPage(out.pdf, target), 1) << out.Last();
    ASSERT_EQ(pdfPlaceTemplate(out.pdf, templ, 0, 0, 0, 0), 1) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
}

// Page i of the file as a template placed on page onto[i - 1].
void SetAsTemplates(ImportOutput& out, const std::vector<int>& onto) {
  for (size_t i = 0; i < onto.size(); ++i) TemplateOn(out, static_cast<int>(i) + 1, {onto[i]});
}

// Each page lists the pages of its own run: where that run's pages went,
// left out those that did not come in it.
TEST(PagesThatDidNotCome, SeparationListsNameTheirPagesOnEveryRoad) {
  struct Case {
    const char* name;
    int ownPages;
    int setPages;
    std::function<void(ImportOutput&)> road;
    const char* expected;
    bool inPage = false;
  } cases[] = {
      {"one page whole", 0, 1, [](ImportOutput& o) { WholeFile(o, 1, 1); }, "1:[1]"},
      {"one page by page after one", 1, 1, [](ImportOutput& o) { PageByPage(o, {1}); }, "2:[2]"},
      {"one page whole at page 2", 1, 1, [](ImportOutput& o) { WholeFile(o, 2, 2); }, "2:[2]"},
      {"one page whole over own page 2", 3, 1, [](ImportOutput& o) { WholeFile(o, 2, 2); }, "2:[2]"},
      {"one page by page twice", 0, 1, [](ImportOutput& o) { PageByPage(o, {1, 1}); }, "1:[1] 2:[2]"},
      {"one page whole twice", 0, 1,
       [](ImportOutput& o) {
         WholeFile(o, 1, 1);
         WholeFile(o, 2, 2);
       },
       "1:[1] 2:[2]"},
      {"set whole", 0, 3, [](ImportOutput& o) { WholeFile(o, 1, 3); }, "1:[1 2 3] 2:[1 2 3] 3:[1 2 3]"},
      {"set backwards", 0, 3, [](ImportOutput& o) { PageByPage(o, {3, 2, 1}); }, "1:[3 2 1] 2:[3 2 1] 3:[3 2 1]"},
      {"set in part", 0, 3, [](ImportOutput& o) { PageByPage(o, {3, 1}); }, "1:[2 1] 2:[2 1]"},
      {"set cancelled at page 2", 0, 3, [](ImportOutput& o) { WholeFile(o, 1, 0, true); }, "1:[1]"},
      {"set over own pages cancelled", 3, 3, [](ImportOutput& o) { WholeFile(o, 1, 0, true); }, "1:[1]"},
      {"set whole, then backwards page by page", 0, 3,
       [](ImportOutput& o) {
         WholeFile(o, 1, 3);
         PageByPage(o, {3, 2, 1});
       },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3] 4:[6 5 4] 5:[6 5 4] 6:[6 5 4]"},
      {"set whole, then page 2 page by page", 0, 3,
       [](ImportOutput& o) {
         WholeFile(o, 1, 3);
         PageByPage(o, {2});
       },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3] 4:[4]"},
      {"set whole twice", 0, 3,
       [](ImportOutput& o) {
         WholeFile(o, 1, 3);
         WholeFile(o, 4, 6);
       },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3] 4:[4 5 6] 5:[4 5 6] 6:[4 5 6]"},
      {"set page by page twice", 0, 3, [](ImportOutput& o) { PageByPage(o, {1, 2, 3, 1, 2, 3}); },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3] 4:[4 5 6] 5:[4 5 6] 6:[4 5 6]"},
      {"set cancelled, then the rest page by page", 0, 3,
       [](ImportOutput& o) {
         WholeFile(o, 1, 0, true);
         PageByPage(o, {2, 3});
       },
       "1:[1] 2:[2 3] 3:[2 3]"},
      {"set page by page, then whole", 0, 3,
       [](ImportOutput& o) {
         PageByPage(o, {2});
         WholeFile(o, 2, 4);
       },
       "1:[1] 2:[2 3 4] 3:[2 3 4] 4:[2 3 4]"},
      {"set whole, then its page 2 deleted", 0, 3,
       [](ImportOutput& o) {
         WholeFile(o, 1, 3);
         ASSERT_EQ(pdfDeletePage(o.pdf, 2), 2);
       },
       "1:[1 2] 2:[1 2]"},
      {"set whole, then page 3 moved to 1", 0, 3,
       [](ImportOutput& o) {
         WholeFile(o, 1, 3);
         ASSERT_EQ(pdfMovePage(o.pdf, 3, 1), 1) << o.Last();
       },
       "1:[2 3 1] 2:[2 3 1] 3:[2 3 1]"},
      {"set backwards, then pages 1 and 3 exchanged", 0, 3,
       [](ImportOutput& o) {
         PageByPage(o, {3, 2, 1});
         ASSERT_EQ(pdfExchangePages(o.pdf, 1, 3), 1) << o.Last();
       },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3]"},
      {"one page as a template placed twice", 1, 1, [](ImportOutput& o) { TemplateOn(o, 1, {1, 2}); }, "1:[1]"},
      {"one page as a template never placed", 1, 1,
       [](ImportOutput& o) {
         const int32_t templ = pdfImportPage(o.pdf, 1);
         ASSERT_GE(templ, 0) << o.Last();
         // The template still tells its separation while it is open.
         ASSERT_EQ(pdfEditTemplate2(o.pdf, templ), 1) << o.Last();
         const char* colorant = nullptr;
         int32_t kind = 0;
         ASSERT_EQ(pdfGetSeparationInfo(o.pdf, &colorant, &kind), 1) << o.Last();
         ASSERT_NE(colorant, nullptr);
         EXPECT_STREQ(colorant, "Cyan");
         ASSERT_EQ(pdfEndTemplate(o.pdf), 1) << o.Last();
       },
       ""},
      {"one page as a template drawn only by an own template", 0, 1,
       [](ImportOutput& o) {
         const int32_t templ = pdfImportPage(o.pdf, 1);
         ASSERT_GE(templ, 0) << o.Last();
         const int32_t outer = pdfBeginTemplate(o.pdf, 200, 100);
         ASSERT_GE(outer, 0) << o.Last();
         ASSERT_EQ(pdfPlaceTemplate(o.pdf, templ, 0, 0, 0, 0), 1) << o.Last();
         ASSERT_EQ(pdfEndTemplate(o.pdf), 1) << o.Last();
         ASSERT_EQ(pdfAppend(o.pdf), 1);
         ASSERT_EQ(pdfPlaceTemplate(o.pdf, outer, 0, 0, 0, 0), 1) << o.Last();
         ASSERT_EQ(pdfEndPage(o.pdf), 1);
       },
       ""},
      {"set page 1 by page, page 2 a template never placed", 0, 3,
       [](ImportOutput& o) {
         PageByPage(o, {1});
         ASSERT_GE(pdfImportPage(o.pdf, 2), 0) << o.Last();
       },
       "1:[1]"},
      {"set page 2 as a template placed twice", 0, 3, [](ImportOutput& o) { TemplateOn(o, 2, {1, 2}); },
       "1:[1]"},
      {"one page as a template placed, then the page deleted", 1, 1,
       [](ImportOutput& o) {
         TemplateOn(o, 1, {2});
         ASSERT_EQ(pdfDeletePage(o.pdf, 2), 1) << o.Last();
       },
       ""},
      {"set as templates placed", 0, 3, [](ImportOutput& o) { SetAsTemplates(o, {1, 2, 3}); },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3]"},
      {"set as templates all on one page", 0, 3, [](ImportOutput& o) { SetAsTemplates(o, {1, 1, 1}); }, "1:[1]"},
      {"set as templates, placed page deleted", 0, 3,
       [](ImportOutput& o) {
         SetAsTemplates(o, {1, 2, 3});
         ASSERT_EQ(pdfDeletePage(o.pdf, 2), 2);
       },
       "1:[1 2] 2:[1 2]"},
      {"one page as a template, then onto a page", 0, 1,
       [](ImportOutput& o) {
         ASSERT_GE(pdfImportPage(o.pdf, 1), 0) << o.Last();
         PageByPage(o, {1});
       },
       "1:[1]"},
      {"one page by page, then as a template placed", 0, 1,
       [](ImportOutput& o) {
         PageByPage(o, {1});
         TemplateOn(o, 1, {2});
       },
       "1:[1]"},
      {"set page by page, page 2 as a template placed between", 0, 3,
       [](ImportOutput& o) {
         PageByPage(o, {1});
         TemplateOn(o, 2, {2});
         PageByPage(o, {3});
       },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3]"},
      {"set as page content twice", 0, 3,
       [](ImportOutput& o) {
         AddFlags(o, kAsPageContent);
         PageByPage(o, {1, 2, 3, 1, 2, 3});
       },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3] 4:[4 5 6] 5:[4 5 6] 6:[4 5 6]"},
      {"one page as page content onto own page 2", 3, 1,
       [](ImportOutput& o) {
         AddFlags(o, kAsPageContent);
         PageByPage(o, {1}, 1.0, 2);
       },
       "2:[2]"},
      {"set whole, lists in the pages", 0, 3, [](ImportOutput& o) { WholeFile(o, 1, 3); },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3]", true},
      {"set backwards, lists in the pages", 0, 3, [](ImportOutput& o) { PageByPage(o, {3, 2, 1}); },
       "1:[3 2 1] 2:[3 2 1] 3:[3 2 1]", true},
      {"set page by page twice, lists in the pages", 0, 3, [](ImportOutput& o) { PageByPage(o, {1, 2, 3, 1, 2, 3}); },
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3] 4:[4 5 6] 5:[4 5 6] 6:[4 5 6]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-separation.pdf");
    OwnPages(out, c.ownPages);
    OpenBuffer(out, SeparationSet(c.setPages, c.inPage));
    AddFlags(out, kAsTemplates);
    c.road(out);
    CloseWithoutReports(out);
    EXPECT_EQ(SeparationLists(out.path), c.expected);
  }
}

TEST(PagesThatDidNotCome, SeparationListsFollowDeletedAndMovedPages) {
  struct Case {
    const char* name;
    int operation;  // 0 none, 1 delete page 1, 2 move 3 to 1, 3 exchange 1 and 3
    const char* expected;
  } cases[] = {
      {"none", 0, "3:[3]"}, {"delete", 1, "2:[2]"}, {"move", 2, "1:[1]"}, {"exchange", 3, "1:[1]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-separation-own.pdf");
    OwnPages(out, 3);
    const int32_t space = pdfCreateSeparationCS(out.pdf, "Spot", 1, -1, 0xFF000000u);
    ASSERT_GE(space, 0) << out.Last();
    ASSERT_EQ(pdfEditPage(out.pdf, 3), 1);
    ASSERT_EQ(pdfSetSeparationInfo(out.pdf, space), 1) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    if (c.operation == 1) {
      ASSERT_EQ(pdfDeletePage(out.pdf, 1), 2);
    } else if (c.operation == 2) {
      ASSERT_EQ(pdfMovePage(out.pdf, 3, 1), 1) << out.Last();
    } else if (c.operation == 3) {
      ASSERT_EQ(pdfExchangePages(out.pdf, 1, 3), 1) << out.Last();
    }
    CloseWithoutReports(out);
    EXPECT_EQ(SeparationLists(out.path), c.expected);
  }
}

// A set imported whole, then page 2 leaves it: the others no longer name
// it, also once it has a separation of the document's own.
TEST(PagesThatDidNotCome, SeparationListsLeaveOutAPageThatLeftTheSet) {
  for (const bool ownSeparation : {false, true}) {
    SCOPED_TRACE(ownSeparation);
    ImportOutput out("not-come-separation-left.pdf");
    OpenBuffer(out, SeparationSet(3));
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 3) << out.Last();
    ASSERT_EQ(pdfEditPage(out.pdf, 2), 1);
    ASSERT_EQ(pdfDeleteSeparationInfo(out.pdf, 0), 1) << out.Last();
    if (ownSeparation) {
      const int32_t space = pdfCreateSeparationCS(out.pdf, "Spot", 1, -1, 0xFF000000u);
      ASSERT_GE(space, 0) << out.Last();
      ASSERT_EQ(pdfSetSeparationInfo(out.pdf, space), 1) << out.Last();
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    CloseWithoutReports(out);
    EXPECT_EQ(SeparationLists(out.path), ownSeparation ? "1:[1 3] 2:[2] 3:[1 3]" : "1:[1 3] 3:[1 3]");
  }
}

// A one-page file whose separation dictionary holds the given keys beside
// its /Pages; they may name the string 6 0 R and the function 7 0 R.
std::string SeparationPage(const std::string& keys) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /SeparationInfo 5 0 R >>");
  b.Add(Stream("0 g 10 10 50 50 re f"));
  b.Add("<< /Pages [3 0 R] " + keys + " >>");
  b.Add("(Varnish)");
  b.Add("<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>");
  return b.Build();
}

// The colourant of the file's page stays what the file names, written as
// a name, and a colour space that cannot be read costs neither the page
// nor its separation.
TEST(PagesThatDidNotCome, SeparationsKeepTheirColorants) {
  struct Case {
    const char* keys;
    const char* colorant;  // as pikepdf reads it back
  } cases[] = {
      {"/DeviceColorant /Cyan", "/Cyan"},
      {"/DeviceColorant /PANTONE#20185#20C", "/PANTONE 185 C"},
      {"/DeviceColorant /Gr#C3#BCn", "/Gr\xC3\xBCn"},
      {"/DeviceColorant (Spot Red)", "/Spot Red"},
      {"/DeviceColorant 6 0 R", "/Varnish"},
      {"/DeviceColorant /Black /CS /NoSuchSpace", "/Black"},
      {"/DeviceColorant /Black /CS [/Separation /Black /DeviceGray 7 0 R]", "/Black"},
  };
  static const char kColorant[] = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
info = pdf.pages[0].obj.get('/SeparationInfo')
print(info.DeviceColorant if info is not None else '')
)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ImportOutput out("not-come-separation-colorant.pdf");
    OpenBuffer(out, SeparationPage(c.keys));
    EXPECT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
    CloseWithoutReports(out);
    EXPECT_EQ(SeparationLists(out.path), "1:[1]");
    std::string colorant = Python(kColorant, out.path);
    if (!colorant.empty() && colorant.back() == '\n') colorant.pop_back();
    EXPECT_EQ(colorant, c.colorant);
  }
}

// ---- Labels ----

// A file of n pages; labels is its /PageLabels value ("" none).
std::string LabelledFile(int n, const std::string& labels) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R" + (labels.empty() ? std::string() : " /PageLabels " + labels) + " >>");
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  b.Add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  for (int i = 0; i < n; ++i) {
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(4 + 2 * i) +
          " 0 R >>");
    b.Add(Stream("0 0 1 rg 10 10 50 50 re f"));
  }
  return b.Build();
}

std::string Labels(const fs::path& pdf) {
  const std::string read = ReadTargets(pdf);
  const size_t at = read.find("labels ");
  if (at == std::string::npos) return read;
  return read.substr(at + 7, read.find('\n', at) - at - 7);
}

TEST(PagesThatDidNotCome, WholeFileOverPagesKeepsTheLabelsBehindIt) {
  struct Case {
    const char* name;
    bool romanAndAppendix;  // else Own-1 .. Own-6
    const char* fileLabels;
    int road;  // 0 whole file at page 2, 1 page by page onto pages 2-4, 2 whole file cancelled at its page 2
    const char* expected;
  } cases[] = {
      {"labelled file whole", false, "<< /Nums [0 << /S /D /P (L-) >>] >>", 0, "Own-1 L-1 L-2 L-3 Own-5 Own-6"},
      {"labelled file page by page", false, "<< /Nums [0 << /S /D /P (L-) >>] >>", 1,
       "Own-1 L-1 L-2 L-3 Own-5 Own-6"},
      {"labelled file cancelled", false, "<< /Nums [0 << /S /D /P (L-) >>] >>", 2,
       "Own-1 L-1 Own-3 Own-4 Own-5 Own-6"},
      {"unlabelled file whole", true, "", 0, "i 2 3 4 App-1 App-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-labels.pdf");
    OwnPages(out, 6);
    if (c.romanAndAppendix) {
      ASSERT_GE(pdfAddPageLabelA(out.pdf, 1, 2, nullptr, 1), 0) << out.Last();
      ASSERT_GE(pdfAddPageLabelA(out.pdf, 5, 0, "App-", 1), 0) << out.Last();
    } else {
      ASSERT_GE(pdfAddPageLabelA(out.pdf, 1, 0, "Own-", 1), 0) << out.Last();
    }
    OpenBuffer(out, LabelledFile(3, c.fileLabels));
    if (c.road == 1) {
      AddFlags(out, kAsTemplates);
      PageByPage(out, {1, 2, 3}, 1.0, 2);
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    } else if (c.road == 2) {
      pdfSetProgressProc(out.pdf, nullptr, NoInit, CancelAtPage2);
      pdfImportPDFFile(out.pdf, 2, 1.0, 1.0);
      pdfSetProgressProc(out.pdf, nullptr, nullptr, nullptr);
    } else {
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 2, 1.0, 1.0), 4) << out.Last();
    }
    CloseWithoutReports(out);
    const std::string labels = Labels(out.path);
    if (c.romanAndAppendix) {
      // The file's pages show what a file without labels shows; the
      // document's pages before and behind keep theirs.
      EXPECT_EQ(labels.substr(0, 2), "i ") << labels;
      EXPECT_EQ(labels.substr(labels.size() - 11), "App-1 App-2") << labels;
    } else {
      EXPECT_EQ(labels, c.expected);
    }
  }
}

// The file whole again, or whole after its pages came one by one: each
// whole import labels the pages it brings, and the pages that came one by
// one before their labels were read.
TEST(PagesThatDidNotCome, EveryWholeImportLabelsItsPages) {
  struct Case {
    const char* name;
    int before;  // 0 the whole file, 1 its pages one by one, 2 the same with the catalog objects
    const char* expected;
  } cases[] = {
      {"whole twice", 0, "L-1 L-2 L-3 L-1 L-2 L-3"},
      {"page by page, then whole", 1, "L-1 L-2 L-3 L-1 L-2 L-3"},
      {"page by page with catalog objects, then whole", 2, "L-1 L-2 L-3 L-1 L-2 L-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-labels-again.pdf");
    OpenBuffer(out, LabelledFile(3, "<< /Nums [0 << /S /D /P (L-) >>] >>"));
    if (c.before == 0) {
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 3) << out.Last();
    } else {
      const int32_t flags = pdfGetImportFlags(out.pdf);
      AddFlags(out, kAsTemplates);
      PageByPage(out, {1, 2, 3});
      if (c.before == 2) {
        ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
      }
      pdfSetImportFlags(out.pdf, flags);
    }
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 4, 1.0, 1.0), 6) << out.Last();
    CloseWithoutReports(out);
    EXPECT_EQ(Labels(out.path), c.expected);
  }
}

// ---- Destinations ----

// Three 612 x 792 pages: page n links to page 4 - n (toNext: to page n + 1,
// page 3 to page 1), bookmarks "Chapter n" lead to page n, "Go to" by a
// GoTo action and the open action to page 2; every destination /XYZ 100
// 600 0. Printed: links that print (which PDF/A keeps) and pages labelled
// L-1 on.
std::string Chapters(bool printed = false, bool toNext = false) {
  auto page = [](int n) { return std::to_string(3 + 3 * (n - 1)) + " 0 R"; };
  auto dest = [&](int n) { return "[" + page(n) + " /XYZ 100 600 0]"; };
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /Outlines 12 0 R /OpenAction << /S /GoTo /D " + dest(2) + " >>" +
        (printed ? " /PageLabels << /Nums [0 << /S /D /P (L-) >>] >>" : "") + " >>");
  b.Add("<< /Type /Pages /Kids [" + page(1) + " " + page(2) + " " + page(3) + "] /Count 3 >>");
  for (int n = 1; n <= 3; ++n) {
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(4 + 3 * (n - 1)) +
          " 0 R /Annots [" + std::to_string(5 + 3 * (n - 1)) + " 0 R] >>");
    b.Add(Stream("0 0 1 rg 10 10 50 50 re f"));
    b.Add("<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 0] /Dest " + dest(toNext ? n % 3 + 1 : 4 - n) +
          (printed ? " /F 4" : "") + " >>");
  }
  b.Add("<< /Type /Outlines /First 13 0 R /Last 16 0 R /Count 4 >>");
  for (int n = 1; n <= 3; ++n)
    b.Add("<< /Title (Chapter " + std::to_string(n) + ") /Parent 12 0 R /Dest " + dest(n) + " /Next " +
          std::to_string(13 + n) + " 0 R" + (n > 1 ? " /Prev " + std::to_string(11 + n) + " 0 R" : "") + " >>");
  b.Add("<< /Title (Go to) /Parent 12 0 R /A << /S /GoTo /D " + dest(2) + " >> /Prev 15 0 R >>");
  return b.Build();
}

struct Targets {
  std::string links, outline, open, shared, rects;
  std::vector<std::vector<double>> xyz;  // target, x, y, height
};

// Every destination of the written file: "links 1>3 ...", "outline
// Chapter 1>1, ...", "open 2" (targets from 1, "-" for none) and the /XYZ
// positions of those that lead to a page.
Targets DestinationsOf(const fs::path& pdf) {
  Targets t;
  std::istringstream lines(ReadTargets(pdf));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("links", 0) == 0) t.links = line;
    if (line.rfind("outline", 0) == 0) t.outline = line;
    if (line.rfind("open", 0) == 0) t.open = line;
    if (line.rfind("shared", 0) == 0) t.shared = line;
    if (line.rfind("rects", 0) == 0) t.rects = line;
    if (line.rfind("xyz ", 0) == 0) {
      std::istringstream values(line.substr(4));
      std::vector<double> v(4);
      values >> v[0] >> v[1] >> v[2] >> v[3];
      t.xyz.push_back(v);
    }
  }
  return t;
}

// DestPage of each bookmark as pdfGetBookmark tells it, by title.
std::string DestPages(ImportOutput& out) {
  std::string pages;
  for (int32_t i = 0; i < pdfGetBookmarkCount(out.pdf); ++i) {
    BookmarkInfo info{};
    if (pdfGetBookmark(out.pdf, i, &info) != 1) continue;
    const std::string title(static_cast<const char*>(info.Title), static_cast<size_t>(info.TitleLen));
    pages += (pages.empty() ? "" : ", ") + title + ">" + std::to_string(info.DestPage);
  }
  return pages;
}

TEST(PagesThatDidNotCome, TemplateTargetsLeadToWhereItIsPlaced) {
  struct Case {
    const char* name;
    std::vector<int> placed;  // file page n placed on own page n; empty: page 2 on page 3
    const char* outline;
    const char* open;
    const char* destPages;
    double scale = 1, x = 0, y = 0;  // where the template is placed
    bool byMatrix = false;           // placed by the page's matrix, not a box
  } cases[] = {
      {"page 2 on page 3", {}, "outline Chapter 1>-, Chapter 2>3, Chapter 3>-, Go to>3", "open 3",
       "Chapter 1>0, Chapter 2>3, Chapter 3>0, Go to>3"},
      {"pages on their pages", {1, 2, 3}, "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", "open 2",
       "Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2"},
      {"page 2 at half size", {}, "outline Chapter 1>-, Chapter 2>3, Chapter 3>-, Go to>3", "open 3",
       "Chapter 1>0, Chapter 2>3, Chapter 3>0, Go to>3", 0.5, 20, 30},
      {"page 2 by the page's matrix", {}, "outline Chapter 1>-, Chapter 2>3, Chapter 3>-, Go to>3", "open 3",
       "Chapter 1>0, Chapter 2>3, Chapter 3>0, Go to>3", 1, 20, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-template.pdf");
    OwnPages(out, 3);
    OpenBuffer(out, Chapters());
    std::vector<std::pair<int, int>> placements;  // file page, own page
    if (c.placed.empty()) placements = {{2, 3}};
    for (int n : c.placed) placements.emplace_back(n, n);
    for (const auto& [file, own] : placements) {
      const int32_t templ = pdfImportPage(out.pdf, file);
      ASSERT_GE(templ, 0) << out.Last();
      ASSERT_EQ(pdfEditPage(out.pdf, own), 1);
      if (c.byMatrix) {
        const TPDFMatrix m{c.scale, 0, 0, c.scale, c.x, c.y};
        ASSERT_EQ(pdfSetMatrix(out.pdf, &m), 1) << out.Last();
        ASSERT_EQ(pdfPlaceTemplByMatrix(out.pdf, templ), 1) << out.Last();
      } else {
        ASSERT_EQ(pdfPlaceTemplate(out.pdf, templ, c.x, c.y, 612 * c.scale, 0), 1) << out.Last();
      }
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    EXPECT_EQ(DestPages(out), c.destPages);
    CloseWithoutReports(out);
    const Targets t = DestinationsOf(out.path);
    EXPECT_EQ(t.outline, c.outline);
    EXPECT_EQ(t.open, c.open);
    // Positions lie where the template put them.
    for (const std::vector<double>& v : t.xyz) {
      EXPECT_NEAR(v[1], 100 * c.scale + c.x, 0.5);
      EXPECT_NEAR(v[2], 600 * c.scale + c.y, 0.5);
    }
  }
}

TEST(PagesThatDidNotCome, TargetsOfAnUnplacedTemplateLeadNowhere) {
  ImportOutput out("not-come-template-unplaced.pdf");
  OwnPages(out, 1);
  OpenBuffer(out, Chapters());
  ASSERT_GE(pdfImportPage(out.pdf, 3), 0) << out.Last();
  ASSERT_EQ(pdfImportBookmarks(out.pdf), 4) << out.Last();
  EXPECT_EQ(DestPages(out), "Chapter 1>0, Chapter 2>0, Chapter 3>0, Go to>0");
  CloseWithoutReports(out);
}

TEST(PagesThatDidNotCome, TargetsOfACancelledFileLeadOnlyToWhatCame) {
  struct Case {
    int own;
    bool cancel;
    const char* destPages;
    const char* links;
    const char* outline;
    const char* open;
  } cases[] = {
      {4, true, "Chapter 1>1, Chapter 2>0, Chapter 3>0, Go to>0", "links ",
       "outline Chapter 1>1, Chapter 2>-, Chapter 3>-, Go to>-", "open -"},
      {0, true, "Chapter 1>1, Chapter 2>0, Chapter 3>0, Go to>0", "links ",
       "outline Chapter 1>1, Chapter 2>-, Chapter 3>-, Go to>-", "open -"},
      {0, false, "Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", "links 1>3 2>2 3>1",
       "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", "open 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.own << " own pages, cancelled " << c.cancel);
    ImportOutput out("not-come-cancelled.pdf");
    OwnPages(out, c.own);
    OpenBuffer(out, Chapters());
    if (c.cancel) pdfSetProgressProc(out.pdf, nullptr, NoInit, CancelAtPage2);
    pdfImportPDFFile(out.pdf, 1, 1.0, 1.0);
    pdfSetProgressProc(out.pdf, nullptr, nullptr, nullptr);
    EXPECT_EQ(DestPages(out), c.destPages);
    CloseWithoutReports(out);
    const Targets t = DestinationsOf(out.path);
    EXPECT_EQ(t.links, c.links);
    EXPECT_EQ(t.outline, c.outline);
    EXPECT_EQ(t.open, c.open);
  }
}

// The file imported whole again after its pages came once: each copy's links
// are its own and lead to its own pages.
TEST(PagesThatDidNotCome, AFileImportedAgainLinksItsOwnPages) {
  for (const bool firstWhole : {true, false}) {
    SCOPED_TRACE(firstWhole ? "whole file twice" : "page by page, then whole");
    ImportOutput out("not-come-twice.pdf");
    OpenBuffer(out, Chapters());
    if (firstWhole)
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 3) << out.Last();
    else
      AddFlags(out, kAsTemplates), PageByPage(out, {1, 2, 3});
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 4, 1.0, 1.0), 6) << out.Last();
    CloseWithoutReports(out);
    const Targets t = DestinationsOf(out.path);
    EXPECT_EQ(t.links, "links 1>3 2>2 3>1 4>6 5>5 6>4");
    EXPECT_EQ(t.shared, "shared 0");
  }
}

// A page imported once more, at another scale or as page content: its
// links are its own, on its own rectangle, and lead where the first copy's
// lead.
TEST(PagesThatDidNotCome, APageImportedAgainHasLinksOfItsOwn) {
  struct Case {
    const char* name;
    uint32_t flags;
    double scale;  // of the second copy
    const char* rects;
  } cases[] = {
      {"template at a quarter", kAsTemplates, 0.25, "rects 1:10,10,60,60 2:10,10,60,60 3:10,10,60,60 4:2.5,2.5,15,15"},
      {"template at its size", kAsTemplates, 1, "rects 1:10,10,60,60 2:10,10,60,60 3:10,10,60,60 4:10,10,60,60"},
      {"page content", kAsTemplates | kAsPageContent, 1,
       "rects 1:10,10,60,60 2:10,10,60,60 3:10,10,60,60 4:10,10,60,60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-again.pdf");
    OpenBuffer(out, Chapters());
    AddFlags(out, c.flags);
    PageByPage(out, {1, 2, 3});
    PageByPage(out, {1}, c.scale);
    CloseWithoutReports(out);
    const Targets t = DestinationsOf(out.path);
    EXPECT_EQ(t.links, "links 1>3 2>2 3>1 4>3");
    EXPECT_EQ(t.shared, "shared 0");
    EXPECT_EQ(t.rects, c.rects);
  }
}

// Three 612 x 792 pages (objects 3-5), page n linking by the name /Nn; the
// catalog's /Dests holds dests, written in the catalog or as object 7.
// Object 8 is << /D [page 2 /XYZ 100 600 0] >>.
std::string NamedLinks(const std::string& dests, bool direct) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /Dests " + (direct ? "<< " + dests + " >>" : std::string("7 0 R")) + " >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  for (int n = 1; n <= 3; ++n)
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Annots [" +
          std::to_string(8 + n) + " 0 R] >>");
  b.Add(Stream("0 0 1 rg 10 10 50 50 re f"));
  b.Add(direct ? "null" : "<< " + dests + " >>");
  b.Add("<< /D [4 0 R /XYZ 100 600 0] >>");
  for (int n = 1; n <= 3; ++n)
    b.Add("<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 0] /Dest /N" + std::to_string(n) + " >>");
  return b.Build();
}

// Links by names of the catalog's /Dests lead where the names do, however
// the dictionary and its values are written; a name that gives no page
// costs its own links only.
TEST(PagesThatDidNotCome, LinksByCatalogNamesLeadToTheirPages) {
  const std::string arrays = "/N1 [5 0 R /XYZ 100 600 0] /N2 [4 0 R /XYZ 100 600 0] /N3 [3 0 R /XYZ 100 600 0]";
  struct Case {
    const char* name;
    std::string dests;
    bool direct;
    double scale;  // 0: the whole file, else page by page at that scale
    const char* links;
    const char* destPages;  // as pdfGetInNamedDest tells them
  } cases[] = {
      {"arrays in an object", arrays, false, 0, "links 1>3 2>2 3>1", "N1>3 N2>2 N3>1"},
      {"arrays in the catalog", arrays, true, 0, "links 1>3 2>2 3>1", "N1>3 N2>2 N3>1"},
      {"arrays in the catalog, page by page at half", arrays, true, 0.5, "links 1>3 2>2 3>1", "N1>3 N2>2 N3>1"},
      {"dictionaries first", "/N1 << /D [5 0 R /XYZ 100 600 0] >> /N2 8 0 R /N3 [3 0 R /XYZ 100 600 0]", true, 0,
       "links 1>3 2>2 3>1", "N1>3 N2>2 N3>1"},
      {"names of no page", "/N1 [1 0 R /XYZ 100 600 0] /N2 [4 0 R /XYZ 100 600 0] /N3 (nothing)", false, 0,
       "links 2>2 3>-", "N1>0 N2>2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-catalog-names.pdf");
    OpenBuffer(out, NamedLinks(c.dests, c.direct));
    std::string destPages;
    for (int32_t i = 0; i < pdfGetInNamedDestCount(out.pdf); ++i) {
      TPDFNamedDest dest{};
      ASSERT_EQ(pdfGetInNamedDest(out.pdf, i, &dest), 1) << out.Last();
      destPages += (destPages.empty() ? "" : " ") + std::string(dest.Name, static_cast<size_t>(dest.NameLen)) + ">" +
                   std::to_string(dest.DestPage);
    }
    EXPECT_EQ(destPages, c.destPages);
    if (c.scale == 0) {
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 3) << out.Last();
    } else {
      AddFlags(out, kAsTemplates);
      PageByPage(out, {1, 2, 3}, c.scale);
    }
    CloseWithoutReports(out);
    const Targets t = DestinationsOf(out.path);
    EXPECT_EQ(t.links, c.links);
    ASSERT_FALSE(t.xyz.empty());
    for (const std::vector<double>& v : t.xyz) {
      EXPECT_NEAR(v[1], 100 * v[3] / 792, 0.5);
      EXPECT_NEAR(v[2], 600 * v[3] / 792, 0.5);
    }
  }
}

// The file's outline asked for again (after the whole file, after its
// pages and the bookmarks, or twice) comes once, not its first item again.
TEST(PagesThatDidNotCome, TheOutlineComesOnce) {
  struct Case {
    const char* name;
    bool whole;       // the whole file first, else pages 1-3 one by one and the bookmarks
    bool catalogLast;  // pdfImportCatalogObjects last, else pdfImportBookmarks
  } cases[] = {
      {"whole file, then the bookmarks", true, false},
      {"bookmarks, then the catalog objects", false, true},
      {"bookmarks twice", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-outline-once.pdf");
    OpenBuffer(out, Chapters());
    if (c.whole) {
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 3) << out.Last();
    } else {
      AddFlags(out, kAsTemplates);
      PageByPage(out, {1, 2, 3});
      ASSERT_EQ(pdfImportBookmarks(out.pdf), 4) << out.Last();
    }
    if (c.catalogLast) {
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    } else {
      EXPECT_EQ(pdfImportBookmarks(out.pdf), 4) << out.Last();
    }
    EXPECT_EQ(DestPages(out), "Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2");
    CloseWithoutReports(out);
    EXPECT_EQ(DestinationsOf(out.path).outline, "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2");
  }
}

// An imported page deleted by the caller: what led to it (links,
// bookmarks, the open action, separation lists, structure elements) leads
// nowhere, and closing reports nothing.
TEST(PagesThatDidNotCome, DeletedImportedPagesAreNotReportedAtClose) {
  struct Case {
    const char* name;
    int file;  // 0 chapters, 1 separation set, 2 tagged pages
    int road;  // 0 whole file, 1 page by page, 2 page by page, the catalog objects after the deletion
    const char* targets;  // "outline ... | open ..." of the chapters, "" for the others
  } cases[] = {
      {"chapters whole", 0, 0, "outline Chapter 1>1, Chapter 2>-, Chapter 3>2, Go to>- | open -"},
      {"chapters page by page", 0, 1, "outline Chapter 1>1, Chapter 2>-, Chapter 3>2, Go to>- | open -"},
      {"chapters, catalog after", 0, 2, "outline Chapter 1>1, Chapter 2>-, Chapter 3>2, Go to>- | open -"},
      {"separation set whole", 1, 0, ""},
      {"separation set page by page", 1, 1, ""},
      {"tagged whole", 2, 0, ""},
      {"tagged page by page", 2, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-deleted.pdf");
    OpenBuffer(out, c.file == 0   ? Chapters()
                    : c.file == 1 ? SeparationSet(3)
                                  : TaggedPages({"Alpha words", "Bravo words", "Charlie words"}));
    if (c.road == 0) {
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 3) << out.Last();
    } else {
      AddFlags(out, c.file == 2 ? kAsPageContent : kAsTemplates);
      PageByPage(out, {1, 2, 3});
      if (c.road == 1) {
        ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
      }
    }
    ASSERT_EQ(pdfDeletePage(out.pdf, 2), 2) << out.Last();
    if (c.road == 2) {
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    }
    CloseWithoutReports(out);
    if (c.file == 0) {
      const Targets t = DestinationsOf(out.path);
      EXPECT_EQ(t.outline + " | " + t.open, c.targets);
      EXPECT_EQ(t.links, "links 1>2 2>1");
    } else if (c.file == 1) {
      EXPECT_EQ(SeparationLists(out.path), "1:[1 2] 2:[1 2]");
    }
  }
}

// ---- Named destinations of the import file ----

// Three 200 x 100 pages whose names lead by reference, by page index,
// through a dictionary's /D, through another name (a string, or a name of
// the catalog's /Dests) and to no page: in a two-leaf /Dests name tree
// ("tree"), the catalog's /Dests ("dests") or both.
fs::path NamedDestFile(const std::string& kind) {
  static const char kScript[] = R"(
import sys, pikepdf
from pikepdf import Array, Dictionary, Name, String
kind = sys.argv[2]
pdf = pikepdf.new()
for i in range(3):
    pdf.add_blank_page(page_size=(200, 100))
P = [p.obj for p in pdf.pages]
if kind != 'tree':
    pdf.Root.Dests = pdf.make_indirect(Dictionary(
        One=Array([P[1], Name.XYZ, 30, 40, 0]), Two=Array([2, Name.Fit]),
        NotPage=Array([pdf.Root.Pages, Name.Fit]), Far=Dictionary(D=Array([7, Name.Fit]))))
if kind != 'dests':
    first = [String('alpha'), Array([P[0], Name.XYZ, 10, 20, 0]),
             String('beta'), pdf.make_indirect(Dictionary(D=Array([P[2], Name.FitH, 50]))),
             String('delta'), Array([1, Name.Fit])]
    second = [String('epsilon'), Array([pdf.Root.Pages, Name.Fit]),
              String('gamma'), pdf.make_indirect(String('beta'))]
    if kind == 'both':
        second += [String('zeta'), pdf.make_indirect(Name.One)]
    leaves = [pdf.make_indirect(Dictionary(Names=Array(names), Limits=Array([names[0], names[-2]])))
              for names in (first, second)]
    pdf.Root.Names = Dictionary(Dests=pdf.make_indirect(Dictionary(Kids=Array(leaves))))
pdf.save(sys.argv[1])
)";
  const fs::path path = ScratchDir() / ("named-dests-" + kind + ".pdf");
  const ToolResult r = RunTool({"/usr/bin/python3", "-c", kScript, path.string(), kind});
  EXPECT_EQ(r.status, 0) << r.output;
  return path;
}

// A Writer document of three pages with bookmarks "beta" and "gamma" on
// pages 2 and 3, exported with its bookmarks as named destinations; empty
// when the office suite cannot make it.
fs::path WriterBookmarksFile() {
  if (!HaveTool("soffice")) return {};
  const fs::path dir = ScratchDir() / "office-named-dests";
  fs::create_directories(dir);
  std::ofstream(dir / "bookmarks.fodt") << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:style style:name="Break" style:family="paragraph">
<style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>
<office:body><office:text>
<text:p>Start <text:a xlink:type="simple" xlink:href="#gamma">to gamma</text:a>, see page
<text:bookmark-ref text:reference-format="page" text:ref-name="beta">2</text:bookmark-ref></text:p>
<text:p text:style-name="Break"><text:bookmark text:name="beta"/>Beta page</text:p>
<text:p text:style-name="Break"><text:bookmark text:name="gamma"/>Gamma page</text:p>
</office:text></office:body></office:document>
)";
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--convert-to",
           "pdf:writer_pdf_Export:{\"ExportBookmarksToPDFDestination\":{\"type\":\"boolean\",\"value\":\"true\"}}",
           "--outdir", dir.string(), (dir / "bookmarks.fodt").string()});
  const fs::path pdf = dir / "bookmarks.pdf";
  return fs::exists(pdf) ? pdf : fs::path();
}

// "name:page" of every named destination of the open import file, and
// "@left,top" behind an /XYZ one when positions are asked for.
std::string InNamedDests(ImportOutput& out, bool positions) {
  std::string read;
  const int32_t count = pdfGetInNamedDestCount(out.pdf);
  for (int32_t i = 0; i < count; ++i) {
    TPDFNamedDest d{};
    EXPECT_EQ(pdfGetInNamedDest(out.pdf, i, &d), 1) << out.Last();
    read += (read.empty() ? "" : " ") +
            (d.Name != nullptr ? std::string(d.Name, static_cast<size_t>(d.NameLen)) : std::string("?")) + ":" +
            std::to_string(d.DestPage);
    if (positions && d.DestType == 0)
      read += "@" + std::to_string(std::lround(d.DestPos.Left)) + "," + std::to_string(std::lround(d.DestPos.Bottom));
  }
  return read;
}

// The file's named destinations answer with the file's own pages (0 for
// none) and positions, whether a name lives in the name tree or in the
// catalog's /Dests, before and after any import.
TEST(PagesThatDidNotCome, ImportFileNamedDestsGiveTheFilesOwnPages) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  struct File {
    std::string name;
    fs::path path;
    std::string expected;
    bool positions = true;
  };
  static const char kTree[] = "alpha:1@10,20 beta:3 delta:2 epsilon:0 gamma:3";
  static const char kDests[] = "Far:0 NotPage:0 One:2@30,40 Two:3";
  std::vector<File> files;
  for (const char* kind : {"tree", "dests", "both"}) {
    const std::string expected = std::string(kind) == "tree"    ? kTree
                                 : std::string(kind) == "dests" ? kDests
                                                                : std::string(kDests) + " " + kTree + " zeta:2@30,40";
    const fs::path made = NamedDestFile(kind);
    const fs::path packed = ScratchDir() / ("named-dests-" + std::string(kind) + "-objstm.pdf");
    const ToolResult r = RunTool({"qpdf", "--object-streams=generate", made.string(), packed.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    files.push_back({std::string("pikepdf ") + kind, made, expected});
    files.push_back({std::string("qpdf object streams ") + kind, packed, expected});
  }
  if (const fs::path writer = WriterBookmarksFile(); !writer.empty())
    files.push_back({"Writer bookmarks", writer, "beta:2 gamma:3", false});
  struct Road {
    const char* name;
    int ownPages;
    std::function<void(ImportOutput&)> run;
  } roads[] = {
      {"nothing imported", 0, [](ImportOutput&) {}},
      {"whole at page 3 behind own pages", 2, [](ImportOutput& o) { WholeFile(o, 3, 5); }},
      {"whole over own pages from page 2", 3, [](ImportOutput& o) { WholeFile(o, 2, 4); }},
      {"whole, then page by page at half size", 1,
       [](ImportOutput& o) {
         WholeFile(o, 2, 4);
         PageByPage(o, {3, 1}, 0.5);
       }},
      {"page by page behind an own page", 1, [](ImportOutput& o) { PageByPage(o, {2, 3}, 0.5); }},
      {"cancelled over own pages", 3, [](ImportOutput& o) { WholeFile(o, 2, 0, true); }},
      {"whole twice", 0,
       [](ImportOutput& o) {
         WholeFile(o, 1, 3);
         WholeFile(o, 4, 6);
       }},
      {"a template placed on an own page", 1, [](ImportOutput& o) { TemplateOn(o, 3, {1}); }},
  };
  for (const File& f : files) {
    for (const Road& road : roads) {
      SCOPED_TRACE(f.name + ", " + road.name);
      ImportOutput out("named-dests-road.pdf");
      OwnPages(out, road.ownPages);
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, f.path.c_str(), 0, nullptr), 0) << out.Last();
      AddFlags(out, kAsTemplates);
      EXPECT_EQ(InNamedDests(out, f.positions), f.expected);
      road.run(out);
      EXPECT_EQ(InNamedDests(out, f.positions), f.expected);
      CloseWithoutReports(out);
    }
  }
}

// Other writers' files on every road: the links and labels of a
// Ghostscript PDF/A rewrite, the separation lists of a qpdf rewrite into
// object streams, follow where their pages went.
TEST(PagesThatDidNotCome, OtherWritersFilesOnEveryRoad) {
  if (!HaveTool("gs") || !HaveTool("qpdf")) GTEST_SKIP() << "Ghostscript or qpdf missing";
  auto rewrite = [](const std::string& file, const std::string& name, std::vector<std::string> tool) {
    const fs::path in = WriteScratchFile(name + "-in.pdf", file), out = ScratchDir() / (name + ".pdf");
    tool.push_back(tool[0] == "gs" ? "-sOutputFile=" + out.string() : in.string());
    tool.push_back(tool[0] == "gs" ? in.string() : out.string());
    const ToolResult r = RunTool(tool);
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadWholeFile(out);
  };
  const std::string chapters = rewrite(Chapters(true), "not-come-gs-pdfa",
                                       {"gs", "-q", "-dPDFA=2", "-dPDFACompatibilityPolicy=1", "-dNOPAUSE",
                                        "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"});
  const std::string separations =
      rewrite(SeparationSet(3), "not-come-qpdf-objstm", {"qpdf", "--object-streams=generate"});
  ASSERT_FALSE(chapters.empty());
  ASSERT_FALSE(separations.empty());
  struct Case {
    const char* name;
    int road;  // 0 whole at page 2 behind an own page, 1 page by page (the file's pages), 2 the same as page
               // content, 3 templates placed on own pages 1-3 in that order, 4 whole file twice
    std::vector<int> pages;
    const char* links;
    const char* labels;
    const char* separations;
  } cases[] = {
      {"whole behind a page", 0, {}, "links 2>4 3>3 4>2", "1 L-1 L-2 L-3", "2:[2 3 4] 3:[2 3 4] 4:[2 3 4]"},
      {"page by page reversed", 1, {3, 2, 1}, "links 1>3 2>2 3>1", "L-3 L-2 L-1", "1:[3 2 1] 2:[3 2 1] 3:[3 2 1]"},
      {"page by page, two", 1, {3, 1}, "links 1>2 2>1", "L-3 L-1", "1:[2 1] 2:[2 1]"},
      {"page content", 2, {1, 2, 3}, "", "L-1 L-2 L-3", "1:[1 2 3] 2:[1 2 3] 3:[1 2 3]"},
      {"templates", 3, {2, 3, 1}, "", "L-2 L-3 L-1", "1:[3 1 2] 2:[3 1 2] 3:[3 1 2]"},
      {"whole twice", 4, {}, "links 1>3 2>2 3>1 4>6 5>5 6>4", "L-1 L-2 L-3 L-1 L-2 L-3",
       "1:[1 2 3] 2:[1 2 3] 3:[1 2 3] 4:[4 5 6] 5:[4 5 6] 6:[4 5 6]"},
  };
  for (const Case& c : cases) {
    for (const bool chaptersFile : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (chaptersFile ? ", Ghostscript PDF/A" : ", qpdf"));
      ImportOutput out("not-come-other-writers.pdf");
      OpenBuffer(out, chaptersFile ? chapters : separations);
      if (c.road == 0) {
        OwnPages(out, 1);
        ASSERT_EQ(pdfImportPDFFile(out.pdf, 2, 1.0, 1.0), 4) << out.Last();
      } else if (c.road == 4) {
        ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 3) << out.Last();
        ASSERT_EQ(pdfImportPDFFile(out.pdf, 4, 1.0, 1.0), 6) << out.Last();
      } else if (c.road == 3) {
        OwnPages(out, 3);
        for (size_t i = 0; i < c.pages.size(); ++i) {
          const int32_t templ = pdfImportPage(out.pdf, c.pages[i]);
          ASSERT_GE(templ, 0) << out.Last();
          ASSERT_EQ(pdfEditPage(out.pdf, static_cast<int>(i) + 1), 1);
          ASSERT_EQ(pdfPlaceTemplate(out.pdf, templ, 0, 0, 0, 0), 1) << out.Last();
          ASSERT_EQ(pdfEndPage(out.pdf), 1);
        }
      } else {
        AddFlags(out, c.road == 2 ? kAsPageContent : kAsTemplates);
        PageByPage(out, c.pages);
      }
      if (c.road != 0 && c.road != 4) {
        ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
      }
      CloseWithoutReports(out);
      if (chaptersFile) {
        const Targets t = DestinationsOf(out.path);
        if (*c.links != 0) {
          EXPECT_EQ(t.links, c.links);
        }
        EXPECT_EQ(Labels(out.path), c.labels);
      } else {
        EXPECT_EQ(SeparationLists(out.path), c.separations);
      }
    }
  }
}

// Page by page at scales, then the catalog objects or the bookmarks: each
// destination is where it was on the page it leads to.
TEST(PagesThatDidNotCome, TargetsAndPositionsFollowThePagesTheyLeadTo) {
  struct Case {
    const char* name;
    std::vector<int> pages;
    std::vector<double> scales;
    bool catalog;  // pdfImportCatalogObjects, else pdfImportBookmarks
    const char* links;
    const char* outline;
    const char* open;  // "" when not imported
    bool toNext = false;  // page n links to page n + 1
    // The bookmarks or catalog objects come before the pages; DestPage of
    // each bookmark once the pages are in.
    const char* destPagesAfterPages = nullptr;
  } cases[] = {
      {"pages 2, 3", {2, 3}, {1, 1}, true, "links 1>1",
       "outline Chapter 1>-, Chapter 2>1, Chapter 3>2, Go to>1", "open 1"},
      {"whole set", {1, 2, 3}, {1, 1, 1}, true, "links 1>3 2>2 3>1",
       "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", "open 2"},
      {"page 1 again smaller", {1, 2, 3, 1}, {1, 1, 1, 0.25}, true, "links 1>3 2>2 3>1 4>3",
       "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", "open 2"},
      {"three scales", {1, 2, 3}, {0.5, 1, 2}, false, "links 1>3 2>2 3>1",
       "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", ""},
      {"all at half", {1, 2, 3}, {0.5, 0.5, 0.5}, true, "links 1>3 2>2 3>1",
       "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", "open 2"},
      {"page 1 again smaller, links to the next", {1, 2, 3, 1}, {1, 1, 1, 0.25}, true, "links 1>2 2>3 3>1 4>2",
       "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", "open 2", true},
      {"three scales, links to the next", {1, 2, 3}, {0.5, 1, 2}, false, "links 1>2 2>3 3>1",
       "outline Chapter 1>1, Chapter 2>2, Chapter 3>3, Go to>2", "", true},
      {"bookmarks before pages 2, 3 at half", {2, 3}, {0.5, 0.5}, false, "links 1>1",
       "outline Chapter 1>-, Chapter 2>1, Chapter 3>2, Go to>1", "", false,
       "Chapter 1>0, Chapter 2>1, Chapter 3>2, Go to>1"},
      {"catalog objects before pages 3, 1", {3, 1}, {1, 1}, true, "links 1>2 2>1",
       "outline Chapter 1>2, Chapter 2>-, Chapter 3>1, Go to>-", "open -", false,
       "Chapter 1>2, Chapter 2>0, Chapter 3>1, Go to>0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("not-come-positions.pdf");
    OpenBuffer(out, Chapters(false, c.toNext));
    AddFlags(out, kAsTemplates);
    auto targets = [&] {
      if (c.catalog)
        ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
      else
        ASSERT_EQ(pdfImportBookmarks(out.pdf), 4) << out.Last();
    };
    if (c.destPagesAfterPages != nullptr) targets();
    for (size_t i = 0; i < c.pages.size(); ++i) PageByPage(out, {c.pages[i]}, c.scales[i]);
    if (c.destPagesAfterPages != nullptr)
      EXPECT_EQ(DestPages(out), c.destPagesAfterPages);
    else
      targets();
    CloseWithoutReports(out);
    const Targets t = DestinationsOf(out.path);
    EXPECT_EQ(t.links, c.links);
    EXPECT_EQ(t.outline, c.outline);
    if (*c.open != 0) {
      EXPECT_EQ(t.open, c.open);
    }
    ASSERT_FALSE(t.xyz.empty());
    for (const std::vector<double>& v : t.xyz) {
      SCOPED_TRACE(testing::Message() << "to page " << v[0] << " of height " << v[3]);
      EXPECT_NEAR(v[1], 100 * v[3] / 792, 0.5);
      EXPECT_NEAR(v[2], 600 * v[3] / 792, 0.5);
    }
  }
}

// A 612 x 792 page with the word "Target" at (100, 600), its bookmarks
// /XYZ, /FitH, /FitV and /FitR around the word, placed as a template at
// half size around the middle of an own page, turned by the coordinates:
// each destination leads where pdftotext finds the word. The /XYZ corner
// and the /FitR rectangle lie at the word; /FitH and /FitV keep it in view.
TEST(PagesThatDidNotCome, TargetsIntoATurnedTemplateLeadToItsContent) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.Add(Stream("BT /F1 20 Tf 100 600 Td (Target) Tj ET"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const char* const dests[] = {"/XYZ 100 620 0", "/FitH 620", "/FitV 100", "/FitR 90 585 170 630"};
  b.Add("<< /Type /Outlines /First 7 0 R /Last 10 0 R /Count 4 >>");
  for (int i = 0; i < 4; ++i)
    b.Add("<< /Title (D" + std::to_string(i) + ") /Parent 6 0 R /Dest [3 0 R " + dests[i] + "]" +
          (i > 0 ? " /Prev " + std::to_string(6 + i) + " 0 R" : "") +
          (i < 3 ? " /Next " + std::to_string(8 + i) + " 0 R" : "") + " >>");
  const std::string file = b.Build();
  const std::string script =
      "import sys, subprocess, re, pikepdf\n"
      "html = subprocess.run(['pdftotext', '-bbox', sys.argv[1], '-'], capture_output=True, text=True).stdout\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "h = float(pdf.pages[0].MediaBox[3])\n"
      "print('height', h)\n"
      "for m in re.finditer(r'xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">Target<', "
      "html):\n"
      "    x0, y0, x1, y1 = map(float, m.groups())\n"
      "    print('word', x0, h - y1, x1, h - y0)\n"
      "item = pdf.Root.Outlines.First\n"
      "while True:\n"
      "    d = item.Dest\n"
      "    print(str(d[1])[1:], *[0 if v is None else float(v) for v in list(d)[2:]])\n"
      "    if '/Next' not in item: break\n"
      "    item = item.Next\n";
  const struct {
    double angle;
  } cases[] = {{0}, {90}, {180}, {270}, {-90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    ImportOutput out("not-come-turned-template.pdf");
    OwnPages(out, 1);
    OpenBuffer(out, file);
    const int32_t templ = pdfImportPage(out.pdf, 1);
    ASSERT_GE(templ, 0) << out.Last();
    ASSERT_EQ(pdfEditPage(out.pdf, 1), 1);
    ASSERT_EQ(pdfRotateCoords(out.pdf, c.angle, 306, 396), 1) << out.Last();
    ASSERT_EQ(pdfPlaceTemplate(out.pdf, templ, -153, -198, 306, 0), 1) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfImportBookmarks(out.pdf), 4) << out.Last();
    CloseWithoutReports(out);
    if (HasFatalFailure()) return;
    const ToolResult read = RunTool({"/usr/bin/python3", "-c", script, out.path.string()});
    std::istringstream lines(read.output);
    double word[4] = {0, 0, 0, 0};  // left, bottom, right, top
    double height = 0;
    bool found = false;
    std::vector<std::pair<std::string, std::vector<double>>> destinations;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream values(line);
      std::string kind;
      values >> kind;
      std::vector<double> v;
      for (double x; values >> x;) v.push_back(x);
      if (kind == "height" && v.size() == 1) {
        height = v[0];
      } else if (kind == "word" && v.size() == 4) {
        std::copy(v.begin(), v.end(), word);
        found = true;
      } else {
        destinations.emplace_back(kind, v);
      }
    }
    ASSERT_TRUE(found) << read.output;
    ASSERT_EQ(destinations.size(), 4u) << read.output;
    constexpr double kNear = 6;  // the word's box against its glyphs' extent
    for (const auto& [kind, v] : destinations) {
      SCOPED_TRACE(kind);
      if (kind == "XYZ") {
        ASSERT_EQ(v.size(), 3u);
        // The corner lies at the word, where its first letter's top went.
        EXPECT_GE(v[0], word[0] - kNear);
        EXPECT_LE(v[0], word[2] + kNear);
        EXPECT_GE(v[1], word[1] - kNear);
        EXPECT_LE(v[1], word[3] + kNear);
        EXPECT_NEAR(v[2], 0, 1e-9);
      } else if (kind == "FitR") {
        ASSERT_EQ(v.size(), 4u);
        // The rectangle holds the word and little more.
        EXPECT_LE(v[0], word[0] + 1);
        EXPECT_LE(v[1], word[1] + 1);
        EXPECT_GE(v[2], word[2] - 1);
        EXPECT_GE(v[3], word[3] - 1);
        EXPECT_LT(v[2] - v[0], word[2] - word[0] + 3 * kNear);
        EXPECT_LT(v[3] - v[1], word[3] - word[1] + 3 * kNear);
      } else if (kind == "FitH") {
        ASSERT_EQ(v.size(), 1u);
        // The view's top is above the word and on the page; unturned, at it.
        EXPECT_GE(v[0], word[3] - 1);
        EXPECT_LE(v[0], height);
        if (c.angle == 0) {
          EXPECT_LT(v[0], word[3] + kNear);
        }
      } else if (kind == "FitV") {
        ASSERT_EQ(v.size(), 1u);
        EXPECT_LE(v[0], word[0] + 1);
        EXPECT_GE(v[0], 0);
        if (c.angle == 0) {
          EXPECT_GT(v[0], word[0] - kNear);
        }
      } else {
        ADD_FAILURE() << "unexpected destination " << kind;
      }
    }
  }
}

}  // namespace
}  // namespace zizi_test
