// Tagged files imported whole: the structure tree that comes along still
// reaches the content it tags, under the default flags and with pages
// imported as page content. Read back as a reader does (pdfinfo's
// structure text) and resolved both ways with pikepdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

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

// The default flags, and ImportFlags | 1 (pages as page content).
INSTANTIATE_TEST_SUITE_P(Import, TaggedImport,
                         ::testing::Values(Road{"Default", -1}, Road{"PageContent", 0x0FFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zizi_test
