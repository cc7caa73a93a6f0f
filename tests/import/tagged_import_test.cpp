// Tagged files imported whole: the structure tree that comes along still
// reaches the content it tags, under the default flags and with pages
// imported as page content. Read back as a reader does (pdfinfo's
// structure text) and resolved both ways with pikepdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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

// Paragraphs by MCID, a Figure with an image, a Span whose MCR names the
// form it is drawn in, a Figure with a form and a Link with its annotation.
std::string HandTagged() {
  PdfBuilder b;
  b.header = "%PDF-1.7\n";
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R /MarkInfo << /Marked true >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /StructParents 0 "
        "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /Fm1 7 0 R /Fm2 8 0 R >> >> "
        "/Annots [9 0 R] >>");
  b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 250 Td (First paragraph) Tj ET EMC\n"
               "/P <</MCID 1>> BDC BT /F1 12 Tf 20 230 Td (Second paragraph) Tj ET EMC\n"
               "q 40 0 0 40 20 150 cm /Im1 Do Q q 1 0 0 1 20 100 cm /Fm1 Do Q q 1 0 0 1 150 150 cm /Fm2 Do Q"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.Add(Stream(std::string("\x00\x80\x80\x00", 4),
               "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/StructParent 1"));
  b.Add(Stream("/Span <</MCID 0>> BDC BT /F1 12 Tf 0 10 Td (Inside the form) Tj ET EMC",
               "/Type /XObject /Subtype /Form /BBox [0 0 200 40] /StructParents 2 "
               "/Resources << /Font << /F1 5 0 R >> >>"));
  b.Add(Stream("0 0 1 rg 0 0 50 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /StructParent 3"));
  b.Add("<< /Type /Annot /Subtype /Link /Rect [20 20 120 40] /Border [0 0 0] /StructParent 4 "
        "/A << /S /URI /URI (http://example.com/) >> >>");
  b.Add("<< /Type /StructTreeRoot /K [11 0 R] /ParentTree 17 0 R /ParentTreeNextKey 5 >>");
  b.Add("<< /Type /StructElem /S /Document /P 10 0 R /K [12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 18 0 R] >>");
  b.Add("<< /Type /StructElem /S /P /P 11 0 R /Pg 3 0 R /K 0 >>");
  b.Add("<< /Type /StructElem /S /P /P 11 0 R /Pg 3 0 R /K 1 >>");
  b.Add("<< /Type /StructElem /S /Figure /P 11 0 R /Pg 3 0 R /Alt (Image) /K << /Type /OBJR /Obj 6 0 R >> >>");
  b.Add("<< /Type /StructElem /S /Span /P 11 0 R /Pg 3 0 R /K << /Type /MCR /Pg 3 0 R /MCID 0 /Stm 7 0 R >> >>");
  b.Add("<< /Type /StructElem /S /Figure /P 11 0 R /Pg 3 0 R /Alt (Form) /K << /Type /OBJR /Obj 8 0 R >> >>");
  b.Add("<< /Nums [0 [12 0 R 13 0 R] 1 14 0 R 2 [15 0 R] 3 16 0 R 4 18 0 R] >>");
  b.Add("<< /Type /StructElem /S /Link /P 11 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 9 0 R >> >>");
  return b.Build();
}

// LibreOffice's tagged export of a Writer document of two pages:
// headings, paragraphs, a link, a list and a table. Made once.
fs::path OfficeTagged() {
  static const fs::path made = []() -> fs::path {
    if (!HaveTool("soffice")) return {};
    const fs::path dir = ScratchDir() / "tagged-office";
    fs::create_directories(dir);
    std::ofstream(dir / "tagged.html") << R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Tagged</title></head><body>
<h1>Heading one</h1>
<p>First paragraph of text.</p>
<p>Second paragraph with a <a href="http://example.com/">link here</a> inside.</p>
<ul><li>Item alpha</li><li>Item beta</li></ul>
<p style="page-break-before: always">Third paragraph on page two.</p>
<table border="1"><tr><td>Cell A</td><td>Cell B</td></tr></table>
</body></html>
)";
    RunTool({"soffice", "--headless", "--norestore",
             "-env:UserInstallation=file://" + (dir / "profile").string(), "--infilter=HTML (StarWriter)",
             "--convert-to", R"(pdf:writer_pdf_Export:{"UseTaggedPDF":{"type":"boolean","value":"true"}})",
             "--outdir", dir.string(), (dir / "tagged.html").string()});
    return fs::exists(dir / "tagged.pdf") ? dir / "tagged.pdf" : fs::path();
  }();
  return made;
}

// The structure as pdfinfo reads it; objects by no number, as a new file
// numbers them anew.
std::string StructText(const fs::path& pdf) {
  const ToolResult r = RunTool({"pdfinfo", "-struct-text", pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return std::regex_replace(r.output, std::regex("Object [0-9]+ [0-9]+"), "Object");
}

std::string Links(const fs::path& pdf) {
  const ToolResult r = RunTool(
      {"/usr/bin/python3", (FixtureDir().parent_path() / "import" / "tagged_import_check.py").string(), pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

struct Road {
  const char* name;
  int32_t flags;  // ImportFlags; -1 the default
};
void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

class TaggedImport : public ::testing::TestWithParam<Road> {
 protected:
  // source imported whole under the road's flags.
  fs::path Import(const fs::path& source, const std::string& name) {
    ImportOutput out(name + "-" + GetParam().name + ".pdf");
    if (GetParam().flags != -1) pdfSetImportFlags(out.pdf, GetParam().flags);
    EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    EXPECT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), pdfGetInPageCount(out.pdf)) << out.Last();
    EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    return out.path;
  }

  void ExpectSameStructure(const fs::path& source, const fs::path& imported) {
    const std::string text = StructText(source);
    ASSERT_NE(text.find('"'), std::string::npos) << "the source reads no text:\n" << text;
    EXPECT_EQ(StructText(imported), text);
    const std::string links = Links(source);
    ASSERT_EQ(links.find("BROKEN"), std::string::npos) << links;
    EXPECT_EQ(Links(imported), links);
  }
};

TEST_P(TaggedImport, HandMadeStructureReachesItsContent) {
  const fs::path source = WriteScratchFile("tagged-hand.pdf", HandTagged());
  const fs::path imported = Import(source, "tagged-hand-out");
  ExpectSameStructure(source, imported);
  EXPECT_EQ(Links(imported),
            "MCID form 0 -> /Span\n"
            "MCID page1 0 -> /P\n"
            "MCID page1 1 -> /P\n"
            "OBJR form -> /Figure\n"
            "OBJR image -> /Figure\n"
            "OBJR link -> /Link\n");
}

TEST_P(TaggedImport, OfficeExportReachesItsContent) {
  const fs::path source = OfficeTagged();
  if (source.empty()) GTEST_SKIP() << "soffice cannot make the tagged export";
  ExpectSameStructure(source, Import(source, "tagged-office-out"));
}

// Scaled pages become templates, which no marked-content key reaches: the
// file's structure tree stays behind and the pages keep their text.
TEST(TaggedImportScaled, LeavesTheTreeBehind) {
  const fs::path source = WriteScratchFile("tagged-hand-scaled.pdf", HandTagged());
  ImportOutput out("tagged-hand-scaled-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 0.5, 0.5), 1) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  const std::string objects = QpdfObjects(out.path);
  EXPECT_EQ(objects.find("/StructTreeRoot"), std::string::npos);
  EXPECT_EQ(objects.find("/StructParent"), std::string::npos);
  EXPECT_NE(RunTool({"pdfinfo", out.path.string()}).output.find("150 x 150 pts"), std::string::npos);
  EXPECT_NE(PdfToText(out.path, 1).find("Inside the form"), std::string::npos);
}

// Two pages of paragraphs and a link on page 1, tagged under keys 0..2 of
// a parent tree of two /Kids nodes; the texts start with label.
std::string HandTaggedKids(const std::string& label) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 8 0 R /MarkInfo << /Marked true >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /StructParents 0 "
        "/Resources << /Font << /F1 7 0 R >> >> /Annots [14 0 R] >>");
  b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 250 Td (" + label + " one) Tj ET EMC\n"
               "/P <</MCID 1>> BDC BT /F1 12 Tf 20 230 Td (" + label + " two) Tj ET EMC"));
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 6 0 R /StructParents 2 "
        "/Resources << /Font << /F1 7 0 R >> >> >>");
  b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 250 Td (" + label + " three) Tj ET EMC"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.Add("<< /Type /StructTreeRoot /K [9 0 R] /ParentTree 15 0 R /ParentTreeNextKey 3 >>");
  b.Add("<< /Type /StructElem /S /Document /P 8 0 R /K [10 0 R 11 0 R 12 0 R 13 0 R] >>");
  b.Add("<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K 0 >>");
  b.Add("<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K 1 >>");
  b.Add("<< /Type /StructElem /S /Link /P 9 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 14 0 R >> >>");
  b.Add("<< /Type /StructElem /S /P /P 9 0 R /Pg 5 0 R /K 0 >>");
  b.Add("<< /Type /Annot /Subtype /Link /Rect [20 20 120 40] /Border [0 0 0] /StructParent 1 "
        "/A << /S /URI /URI (http://example.com/) >> >>");
  b.Add("<< /Kids [16 0 R 17 0 R] >>");
  b.Add("<< /Limits [0 1] /Nums [0 [10 0 R 11 0 R] 1 12 0 R] >>");
  b.Add("<< /Limits [2 2] /Nums [2 [13 0 R]] >>");
  return b.Build();
}

// Each /StructParents and /StructParent of the file with the object its
// key leads to; "BROKEN" where the key names another object.
std::string Keys(const fs::path& pdf) {
  const ToolResult r = RunTool({"/usr/bin/python3",
                                (FixtureDir().parent_path() / "import" / "tagged_import_check.py").string(),
                                pdf.string(), "keys"});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// Merged tagged files: the tree that survives is the last file's, and no
// page or link of an earlier file keeps a key into it.
TEST(TaggedMerge, KeysNameOnlyTheirOwnObjects) {
  const fs::path handA = WriteScratchFile("tagged-kids-a.pdf", HandTaggedKids("Alpha"));
  const fs::path handB = WriteScratchFile("tagged-kids-b.pdf", HandTaggedKids("Beta"));
  const fs::path office = OfficeTagged();
  struct Case {
    const char* name;
    fs::path first, second;
    const char* lastKeys;  // the keys the second file's pages keep; nullptr: not fixed
  };
  const Case cases[] = {
      {"HandAThenHandB", handA, handB, "page3 0\npage3 Link 1\npage4 2\n"},
      {"HandBThenHandA", handB, handA, "page3 0\npage3 Link 1\npage4 2\n"},
      {"OfficeThenHand", office, handA, nullptr},
      {"HandThenOffice", handA, office, nullptr},
      {"OfficeTwice", office, office, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.first.empty() || c.second.empty()) continue;  // soffice cannot make the export
    ImportOutput out(std::string("tagged-merge-") + c.name + ".pdf");
    int32_t pages = 0;
    for (const fs::path& source : {c.first, c.second}) {
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
      const int32_t count = pdfGetInPageCount(out.pdf);
      ASSERT_EQ(pdfImportPDFFile(out.pdf, pages + 1, 1.0, 1.0), pages + count) << out.Last();
      pages += count;
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    ASSERT_EQ(QpdfCheck(out.path).status, 0);
    const std::string keys = Keys(out.path);
    EXPECT_EQ(keys.find("BROKEN"), std::string::npos) << keys;
    EXPECT_NE(keys.find("page" + std::to_string(pages)), std::string::npos) << keys;
    if (c.lastKeys != nullptr) {
      EXPECT_EQ(keys, c.lastKeys);
    }
    // The earlier file's marked content is left without a tree: untagged.
    const std::string links = Links(out.path);
    const std::string rest = std::regex_replace(links, std::regex("BROKEN page[0-9]+ has MCIDs but no /StructParents\n"), "");
    EXPECT_EQ(rest.find("BROKEN"), std::string::npos) << links;
    EXPECT_NE(rest.find("MCID page" + std::to_string(pages) + " 0 -> "), std::string::npos) << links;
  }
}

// The caller's own tagged page and link (keys from 0), then a file whose
// keys start at 0 too.
TEST(TaggedMerge, OwnTaggedPagesThenAnImport) {
  const fs::path hand = WriteScratchFile("tagged-kids-own.pdf", HandTaggedKids("Imported"));
  ImportOutput out("tagged-merge-own.pdf");
  ASSERT_EQ(pdfCreateStructureTree(out.pdf), 1) << out.Last();
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_EQ(pdfOpenTagA(out.pdf, 25, nullptr, nullptr, nullptr), 1) << out.Last();
  ASSERT_GE(pdfSetFontA(out.pdf, "Helvetica", 0, 12, 0, 2), 0) << out.Last();
  ASSERT_EQ(pdfWriteTextA(out.pdf, 50, 700, "Own paragraph"), 1) << out.Last();
  ASSERT_EQ(pdfCloseTag(out.pdf), 1) << out.Last();
  ASSERT_GE(pdfWebLinkA(out.pdf, 50, 650, 100, 20, "http://example.com/own"), 0) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, hand.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 2, 1.0, 1.0), 3) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  ASSERT_EQ(QpdfCheck(out.path).status, 0);
  EXPECT_EQ(Keys(out.path), "page2 0\npage2 Link 1\npage3 2\n");
}

// Keys 7..1004 of a one-page file: the next free key is past them all.
TEST(TaggedImportKeys, NextKeyPassesTheLargestKey) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /StructParents 1004 "
        "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 250 Td (Keyed late) Tj ET EMC"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.Add("<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 8 0 R /ParentTreeNextKey 1005 >>");
  b.Add("<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 >>");
  std::string nums;
  for (int key = 7; key <= 1004; ++key) nums += std::to_string(key) + " [7 0 R] ";
  b.Add("<< /Nums [" + nums + "] >>");
  const fs::path source = WriteScratchFile("tagged-keys-late.pdf", b.Build());
  ImportOutput out("tagged-keys-late-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  ASSERT_EQ(QpdfCheck(out.path).status, 0);
  const std::string objects = QpdfObjects(out.path);
  std::smatch next;
  ASSERT_TRUE(std::regex_search(objects, next, std::regex("/ParentTreeNextKey ([0-9]+)")));
  EXPECT_GE(std::stoi(next[1].str()), 1005);
  EXPECT_EQ(Keys(out.path), "page1 1004\n");
}

// Pages imported one by one behind a page of the document's own, then the
// catalog objects: as templates the tree stays behind (or reaches each
// MCID where it is drawn); as page content it reaches the pages they went
// into.
TEST(TaggedImportPageByPage, CatalogObjectsLeaveNoTreeThatReachesNothing) {
  const fs::path source = WriteScratchFile("tagged-page-by-page.pdf", HandTaggedKids("Single"));
  for (const uint32_t bits : {0u, 0xC0000000u}) {
    SCOPED_TRACE(bits);
    ImportOutput out("tagged-page-by-page-" + std::to_string(bits >> 30) + ".pdf");
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, static_cast<int32_t>(static_cast<uint32_t>(pdfGetImportFlags(out.pdf)) | bits));
    for (int32_t page = 1; page <= 2; ++page) {
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    ASSERT_EQ(QpdfCheck(out.path).status, 0);
    const std::string objects = QpdfObjects(out.path);
    if (bits == 0) {
      if (objects.find("/StructTreeRoot") != std::string::npos) {
        const std::string links = Links(out.path);
        EXPECT_EQ(links.find("BROKEN"), std::string::npos) << links;
      }
      EXPECT_EQ(objects.find("/StructParent"), std::string::npos);
    } else {
      EXPECT_EQ(Keys(out.path), "page2 0\npage2 Link 1\npage3 2\n");
      EXPECT_EQ(Links(out.path), "MCID page2 0 -> /P\nMCID page2 1 -> /P\nMCID page3 0 -> /P\nOBJR link -> /Link\n");
    }
    EXPECT_NE(PdfToText(out.path, 3).find("Single three"), std::string::npos);
  }
}

// Structure the writer cannot carry costs only what it cannot carry: a
// class-map value nested 10 arrays deep drops that attribute, and elements
// nested directly inside each other beyond 64 levels drop the kid there.
TEST(TaggedImportLimits, DeepValuesAndNestingKeepTheTree) {
  const auto file = [](const std::string& classMap, const std::string& kids) {
    PdfBuilder b;
    b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /StructParents 0 "
          "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 250 Td (Kept paragraph) Tj ET EMC"));
    b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Add("<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 8 0 R " + classMap + " >>");
    b.Add("<< /Type /StructElem /S /Document /P 6 0 R /K [9 0 R " + kids + "] >>");
    b.Add("<< /Nums [0 [9 0 R]] >>");
    b.Add("<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /C /Deep /K 0 >>");
    return b.Build();
  };
  std::string deep = "0";
  for (int i = 0; i < 10; ++i) deep = "[" + deep + "]";
  std::string nested = "<< /S /Span /P 7 0 R /K [] >>";
  for (int i = 0; i < 100; ++i) nested = "<< /S /Div /P 7 0 R /K " + nested + " >>";
  struct Case {
    const char* name;
    std::string source;
  };
  for (const Case& c : {Case{"class-map", file("/ClassMap << /Deep << /O /Layout /Placement /Block /Padding " + deep +
                                                   " >> >>",
                                               "")},
                        Case{"nesting", file("", nested)}}) {
    SCOPED_TRACE(c.name);
    const fs::path source = WriteScratchFile(std::string("tagged-limits-") + c.name + ".pdf", c.source);
    ImportOutput out(std::string("tagged-limits-") + c.name + "-out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    ASSERT_EQ(QpdfCheck(out.path).status, 0);
    EXPECT_NE(StructText(out.path).find("Kept paragraph"), std::string::npos) << StructText(out.path);
    EXPECT_EQ(Keys(out.path), "page1 0\n");
    const std::string objects = QpdfObjects(out.path);
    if (std::string(c.name) == "class-map") {
      EXPECT_NE(objects.find("/Placement /Block"), std::string::npos);
      EXPECT_EQ(objects.find("/Padding"), std::string::npos);
    } else {
      // The levels kept are bounded: the innermost Span is gone.
      EXPECT_EQ(objects.find("/S /Span"), std::string::npos);
      EXPECT_NE(objects.find("/S /Div"), std::string::npos);
    }
  }
}

// ---- Pages deleted, moved and exchanged around an imported tree ----

// The texts pdfinfo reads through the tree, in its order, "|" between.
std::string TreeTexts(const fs::path& pdf) {
  std::string texts;
  std::istringstream lines(RunTool({"pdfinfo", "-struct-text", pdf.string()}).output);
  for (std::string line; std::getline(lines, line);) {
    const size_t q = line.find('"');
    if (q != std::string::npos) texts += (texts.empty() ? "" : "|") + line.substr(q + 1, line.rfind('"') - q - 1);
  }
  return texts;
}

// The tree of pdf resolves both ways, its keys name their own objects and
// every /Pg and parent-tree key belongs to a page here.
void ExpectSoundTree(const fs::path& pdf) {
  const std::string links = Links(pdf);
  EXPECT_EQ(links.find("BROKEN"), std::string::npos) << links;
  const std::string keys = Keys(pdf);
  EXPECT_EQ(keys.find("BROKEN"), std::string::npos) << keys;
  const ToolResult pages = RunTool({"/usr/bin/python3",
                                    (FixtureDir().parent_path() / "import" / "tagged_import_check.py").string(),
                                    pdf.string(), "pages"});
  EXPECT_EQ(pages.status, 0) << pages.output;
  EXPECT_EQ(pages.output.find("BROKEN"), std::string::npos) << pages.output;
}

// Page operations after (or before) an import: 'D' deletes a, 'M' moves a
// to b, 'X' exchanges a and b.
struct PageOp {
  char op;
  int32_t a, b;
};

void ApplyPageOps(ImportOutput& out, const std::vector<PageOp>& ops) {
  for (const PageOp& op : ops) {
    if (op.op == 'D')
      ASSERT_GE(pdfDeletePage(out.pdf, op.a), 0) << out.Last();
    else if (op.op == 'M')
      ASSERT_EQ(pdfMovePage(out.pdf, op.a, op.b), 1) << out.Last();
    else
      ASSERT_EQ(pdfExchangePages(out.pdf, op.a, op.b), 1) << out.Last();
  }
}

// A two-page tagged file ("Alpha one", "Alpha two" and a tagged link on
// page 1, "Alpha three" on page 2) on each road, with pages deleted, moved
// and exchanged: the tree reads what stays, once, and keeps following it.
TEST(TaggedImportEdits, TreesFollowTheirPagesAndLoseOnlyDeletedOnes) {
  const fs::path source = WriteScratchFile("tagged-edits.pdf", HandTaggedKids("Alpha"));
  constexpr uint32_t kContent = 0x80000000u, kWithLinks = 0xC0000000u;
  struct Case {
    const char* name;
    int ownPages;            // the document's own untagged pages first
    std::vector<int> pages;  // page by page under bits, then the catalog objects; empty: whole
    uint32_t bits;
    std::vector<PageOp> before, after;  // page operations before the catalog objects, and after
    const char* texts;
    bool link;
  } cases[] = {
      {"whole, delete 1", 0, {}, 0, {}, {{'D', 1, 0}}, "Alpha three", false},
      {"whole, delete 2", 0, {}, 0, {}, {{'D', 2, 0}}, "Alpha one|Alpha two", true},
      {"whole behind an own page, delete the own page", 1, {}, 0, {}, {{'D', 1, 0}},
       "Alpha one|Alpha two|Alpha three", true},
      {"whole, exchange, delete 2", 0, {}, 0, {}, {{'X', 1, 2}, {'D', 2, 0}}, "Alpha three", false},
      {"whole behind an own page, move 3 to 1, delete 3", 1, {}, 0, {}, {{'M', 3, 1}, {'D', 3, 0}}, "Alpha three",
       false},
      {"whole behind an own page, move 1 to 3", 1, {}, 0, {}, {{'M', 1, 3}}, "Alpha one|Alpha two|Alpha three", true},
      {"pages 2, 1 without their links", 0, {2, 1}, kContent, {}, {}, "Alpha one|Alpha two|Alpha three", false},
      {"pages 2, 1", 0, {2, 1}, kWithLinks, {}, {}, "Alpha one|Alpha two|Alpha three", true},
      {"pages 2, 1, delete 2", 0, {2, 1}, kWithLinks, {}, {{'D', 2, 0}}, "Alpha three", false},
      {"pages 2, 1, delete 1", 0, {2, 1}, kWithLinks, {}, {{'D', 1, 0}}, "Alpha one|Alpha two", true},
      {"pages 1, 2, delete 1 before the catalog objects", 0, {1, 2}, kWithLinks, {{'D', 1, 0}}, {}, "Alpha three",
       false},
      {"pages 1, 2, move 2 to 1 before the catalog objects, delete 2", 0, {1, 2}, kWithLinks, {{'M', 2, 1}},
       {{'D', 2, 0}}, "Alpha three", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out("tagged-edits-out.pdf");
    for (int i = 0; i < c.ownPages; ++i) {
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    if (c.pages.empty()) {
      ASSERT_EQ(pdfImportPDFFile(out.pdf, c.ownPages + 1, 1.0, 1.0), c.ownPages + 2) << out.Last();
    } else {
      pdfSetImportFlags(out.pdf, static_cast<int32_t>(static_cast<uint32_t>(pdfGetImportFlags(out.pdf)) | c.bits));
      for (const int page : c.pages) {
        ASSERT_EQ(pdfAppend(out.pdf), 1);
        ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << out.Last();
        ASSERT_EQ(pdfEndPage(out.pdf), 1);
      }
      ApplyPageOps(out, c.before);
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    }
    ApplyPageOps(out, c.after);
    CloseWithoutReports(out);
    EXPECT_EQ(TreeTexts(out.path), c.texts);
    EXPECT_NE(QpdfObjects(out.path).find("/Marked true"), std::string::npos);
    ExpectSoundTree(out.path);
    EXPECT_EQ(Links(out.path).find("OBJR link -> /Link") != std::string::npos, c.link);
  }
}

// Forms, an image and a link tagged on one page, behind a page that is
// then deleted: every kid still resolves as it did.
TEST(TaggedImportEdits, FormsImagesAndLinksStayWithTheirPage) {
  const fs::path source = WriteScratchFile("tagged-edits-hand.pdf", HandTagged());
  ImportOutput out("tagged-edits-hand-out.pdf");
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 2, 1.0, 1.0), 2) << out.Last();
  ASSERT_EQ(pdfDeletePage(out.pdf, 1), 1) << out.Last();
  CloseWithoutReports(out);
  EXPECT_EQ(StructText(out.path), StructText(source));
  EXPECT_EQ(Links(out.path), Links(source));
  ExpectSoundTree(out.path);
}

// LibreOffice's tagged export: the page that stays reads as it did, and a
// move keeps every element with its page.
TEST(TaggedImportEdits, OfficeExportLosesOnlyTheDeletedPage) {
  const fs::path source = OfficeTagged();
  if (source.empty()) GTEST_SKIP() << "soffice cannot make the tagged export";
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "delete");
    ImportOutput out("tagged-edits-office-out.pdf");
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 2, 1.0, 1.0), 3) << out.Last();
    if (move)
      ASSERT_EQ(pdfMovePage(out.pdf, 3, 1), 1) << out.Last();
    else
      ASSERT_GE(pdfDeletePage(out.pdf, 2), 0) << out.Last();
    CloseWithoutReports(out);
    ExpectSoundTree(out.path);
    const std::string texts = TreeTexts(out.path);
    if (move) {
      EXPECT_EQ(StructText(out.path), StructText(source));
    } else {
      for (const char* gone : {"Heading one", "First paragraph", "Item alpha"})
        EXPECT_EQ(texts.find(gone), std::string::npos) << texts;
      for (const char* kept : {"Third paragraph on page two", "Cell A", "Cell B"})
        EXPECT_NE(texts.find(kept), std::string::npos) << texts;
    }
  }
}

// ---- A document tagged by the caller, then a file that brings no tree ----

// One page without a structure tree whose content still marks MCID 0 and
// whose page keeps a /StructParents 0 of a tree that is gone.
std::string HandUntagged() {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /StructParents 0 "
        "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 250 Td (Imported words) Tj ET EMC"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  return b.Build();
}

// A page Ghostscript writes from PostScript: no tree. Empty without gs.
fs::path GhostscriptUntagged() {
  if (!HaveTool("gs")) return {};
  const fs::path ps = WriteScratchFile("untagged-gs.ps",
                                       "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
                                       "72 700 moveto (Imported words) show showpage\n");
  const fs::path pdf = ScratchDir() / "untagged-gs.pdf";
  RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf.string(),
           ps.string()});
  return fs::exists(pdf) ? pdf : fs::path();
}

// The caller tags its own page 1, then brings a file in on a road: the own
// tree stays, read once, unless the file's tree comes along and takes its
// place. Pages that came without a tree keep no key into the own one.
TEST(OwnTreeAndImport, StaysUnlessTheFileBringsATree) {
  enum Way { kWhole, kScaled, kPageByPage, kWholeOverOwnPage, kCancelledAtFirstPage, kCatalogAlone };
  const fs::path hand = WriteScratchFile("own-tree-untagged.pdf", HandUntagged());
  const fs::path tagged = WriteScratchFile("own-tree-tagged.pdf", HandTaggedKids("Imported"));
  const fs::path gs = GhostscriptUntagged();
  const fs::path office = OfficeExport("own-tree-untagged", "<p>Imported words</p>");
  struct Case {
    const char* name;
    fs::path source;
    Way way;
    uint32_t clear;     // import flags taken away
    const char* texts;  // what pdfinfo reads through the tree
    const char* keys;   // the keys the pages keep
  };
  const Case cases[] = {
      {"HandUntaggedWhole", hand, kWhole, 0, "Own paragraph", "page1 0\n"},
      {"GhostscriptWhole", gs, kWhole, 0, "Own paragraph", "page1 0\n"},
      {"OfficeWhole", office, kWhole, 0, "Own paragraph", "page1 0\n"},
      {"TaggedWithoutTreeFlag", tagged, kWhole, 0x400, "Own paragraph", "page1 0\n"},
      {"TaggedScaled", tagged, kScaled, 0, "Own paragraph", "page1 0\n"},
      {"UntaggedPageByPage", hand, kPageByPage, 0, "Own paragraph", "page1 0\n"},
      {"TaggedPageByPageAsTemplates", tagged, kPageByPage, 0, "Own paragraph", "page1 0\n"},
      // Its first page lands on the own page's content as a form: the
      // file's tree stays behind, and the own tree stays.
      {"TaggedWholeOverOwnPage", tagged, kWholeOverOwnPage, 0, "Own paragraph", "page1 0\n"},
      // No page of the file came: its tree has nothing to read.
      {"TaggedCancelledAtFirstPage", tagged, kCancelledAtFirstPage, 0, "Own paragraph", "page1 0\n"},
      {"TaggedCatalogAlone", tagged, kCatalogAlone, 0, "Own paragraph", "page1 0\n"},
      // The file's tree comes: it alone is kept, as before.
      {"TaggedWhole", tagged, kWhole, 0, "Imported one|Imported two|Imported three",
       "page2 0\npage2 Link 1\npage3 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.source.empty()) continue;  // the tool that makes it is missing
    ImportOutput out(std::string("own-tree-") + c.name + ".pdf");
    ASSERT_EQ(pdfCreateStructureTree(out.pdf), 1) << out.Last();
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfSetFontA(out.pdf, "Helvetica", 0, 12, 0, 2), 0) << out.Last();
    ASSERT_EQ(pdfOpenTagA(out.pdf, 25, nullptr, nullptr, nullptr), 1) << out.Last();
    // Low enough to stay on the page where a file's smaller page lands on it.
    ASSERT_EQ(pdfWriteTextA(out.pdf, 50, 150, "Own paragraph"), 1) << out.Last();
    ASSERT_EQ(pdfCloseTag(out.pdf), 1) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, c.source.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, static_cast<int32_t>(static_cast<uint32_t>(pdfGetImportFlags(out.pdf)) & ~c.clear));
    const int32_t count = pdfGetInPageCount(out.pdf);
    if (c.way == kPageByPage) {
      for (int32_t page = 1; page <= count; ++page) {
        ASSERT_EQ(pdfAppend(out.pdf), 1);
        ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << out.Last();
        ASSERT_EQ(pdfEndPage(out.pdf), 1);
      }
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    } else if (c.way == kCatalogAlone) {
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    } else if (c.way == kCancelledAtFirstPage) {
      pdfSetProgressProc(out.pdf, nullptr, [](void*, int32_t, int32_t) {}, [](void*, int32_t) { return 1; });
      EXPECT_EQ(pdfImportPDFFile(out.pdf, 2, 1.0, 1.0), 1) << out.Last();
      pdfSetProgressProc(out.pdf, nullptr, nullptr, nullptr);
    } else {
      const double scale = c.way == kScaled ? 0.5 : 1.0;
      const int32_t first = c.way == kWholeOverOwnPage ? 1 : 2;
      ASSERT_EQ(pdfImportPDFFile(out.pdf, first, scale, scale), first - 1 + count) << out.Last();
    }
    CloseWithoutReports(out);
    EXPECT_EQ(TreeTexts(out.path), c.texts);
    EXPECT_EQ(Keys(out.path), c.keys);
    if (c.way != kCancelledAtFirstPage && c.way != kCatalogAlone) {
      EXPECT_NE(PdfToText(out.path, 2).find("Imported"), std::string::npos);
    }
    // Marked content that came without its tree is merely untagged.
    const std::string links = std::regex_replace(
        Links(out.path), std::regex("BROKEN (page[0-9]+|form) has MCIDs but no /StructParents\n"), "");
    EXPECT_EQ(links.find("BROKEN"), std::string::npos) << links;
    const ToolResult pages = RunTool({"/usr/bin/python3",
                                      (FixtureDir().parent_path() / "import" / "tagged_import_check.py").string(),
                                      out.path.string(), "pages"});
    EXPECT_EQ(pages.status, 0) << pages.output;
    EXPECT_EQ(pages.output.find("BROKEN"), std::string::npos) << pages.output;
  }
}

// A tree made but never used says nothing, after an import that brought
// none as well: the file is written untagged.
TEST(OwnTreeAndImport, AnUnusedOwnTreeStillGoes) {
  const fs::path source = WriteScratchFile("own-tree-unused-source.pdf", HandUntagged());
  ImportOutput out("own-tree-unused.pdf");
  ASSERT_EQ(pdfCreateStructureTree(out.pdf), 1) << out.Last();
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
  CloseWithoutReports(out);
  const std::string objects = QpdfObjects(out.path);
  EXPECT_EQ(objects.find("/StructTreeRoot"), std::string::npos);
  EXPECT_EQ(objects.find("/StructParents"), std::string::npos);
}

// The default flags, and ImportFlags | 1 (pages as page content).
INSTANTIATE_TEST_SUITE_P(Import, TaggedImport,
                         ::testing::Values(Road{"Default", -1}, Road{"PageContent", 0x0FFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zizi_test
