// Page content imported onto a page that already holds content, and a page
// imported as a template before its file is imported whole: each file's
// text keeps its own fonts, no page marks an MCID twice, no structure
// element reads words of two files, and every word is drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace shared_page {

namespace fs = std::filesystem;

constexpr uint32_t kAsPage = 0x80000000u;

void AddImportFlags(PPDF pdf, uint32_t bits) {
  pdfSetImportFlags(pdf, static_cast<int32_t>(static_cast<uint32_t>(pdfGetImportFlags(pdf)) | bits));
}

// One 300 x 300 page: a P (MCID 0) and a Link (MCID 1 and its annotation)
// drawn at y; without tags when tagged is false.
std::string TaggedPage(const std::string& word, int y, bool tagged = true) {
  PdfBuilder b;
  b.Add(tagged ? "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>"
               : "<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /StructParents 0 "
        "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>");
  const std::string y1 = std::to_string(y), y2 = std::to_string(y - 40);
  b.Add(Stream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 " + y1 + " Td (" + word + " page text) Tj ET EMC\n"
               "/Link <</MCID 1>> BDC BT /F1 12 Tf 20 " + y2 + " Td (" + word + " link) Tj ET EMC"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.Add("<< /Type /Annot /Subtype /Link /Rect [20 " + std::to_string(y - 45) + " 120 " + std::to_string(y - 25) +
        "] /Border [0 0 0] /StructParent 1 /A << /S /URI /URI (http://example.com/" + word + ") >> >>");
  b.Add("<< /Type /StructTreeRoot /K [8 0 R] /ParentTree 11 0 R /ParentTreeNextKey 2 >>");
  b.Add("<< /Type /StructElem /S /Document /P 7 0 R /K [9 0 R 10 0 R] >>");
  b.Add("<< /Type /StructElem /S /P /P 8 0 R /Pg 3 0 R /K 0 >>");
  b.Add("<< /Type /StructElem /S /Link /P 8 0 R /Pg 3 0 R /K [1 << /Type /OBJR /Obj 6 0 R >>] >>");
  b.Add("<< /Nums [0 [9 0 R 10 0 R] 1 10 0 R] >>");
  return b.Build();
}

std::string CheckScript() { return (FixtureDir().parent_path() / "import" / "tagged_import_check.py").string(); }

// The MCIDs page 1's own content marks.
std::string PageOneMcids(const fs::path& pdf) {
  const ToolResult r = RunTool({"/usr/bin/python3", CheckScript(), pdf.string(), "mcids"});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output.substr(0, r.output.find('\n'));
}

void ExpectSoundFile(const fs::path& pdf) {
  const ToolResult check = QpdfCheck(pdf);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("duplicated key"), std::string::npos) << check.output;
}

// Helvetica's "Hello from X" and Symbol's "abcdef", each under /F1.
TEST(SharedPageImport, EachFileKeepsItsOwnFont) {
  const fs::path helvetica = WriteScratchFile(
      "shared-page-x.pdf", OnePage("/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 70 Td (Hello from X) Tj ET",
                                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  const fs::path symbol = WriteScratchFile(
      "shared-page-s.pdf", OnePage("/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 30 Td (abcdef) Tj ET",
                                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}));
  for (const bool byPage : {false, true}) {
    SCOPED_TRACE(byPage ? "pdfEditPage and pdfImportPageEx" : "pdfImportPDFFile twice");
    ImportOutput out(std::string("shared-page-fonts-") + (byPage ? "page" : "file") + ".pdf");
    AddImportFlags(out.pdf, kAsPage);
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, helvetica.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, symbol.c_str(), 0, nullptr), 0) << out.Last();
    if (byPage) {
      ASSERT_EQ(pdfEditPage(out.pdf, 1), 1) << out.Last();
      ASSERT_EQ(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    } else {
      ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    ExpectSoundFile(out.path);
    const std::string text = PdfToText(out.path, 1);
    EXPECT_NE(text.find("Hello from X"), std::string::npos) << text;
    EXPECT_NE(text.find("αβχδεφ"), std::string::npos) << text;
  }
}

// The caller's own tagged text on page 1 at y = 100.
void OwnTaggedText(PPDF pdf) {
  ASSERT_EQ(pdfOpenTagA(pdf, 25, nullptr, nullptr, nullptr), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  ASSERT_EQ(pdfWriteTextA(pdf, 20, 100, "Own page text"), 1);
  ASSERT_EQ(pdfCloseTag(pdf), 1);
}

// Two tagged files onto page 1 under the default flags; a file onto the
// caller's own tagged page 1 with bit 31; the caller's tags on page 1
// after a file came into it with bit 31.
TEST(SharedPageImport, NoElementReadsTwoFiles) {
  const fs::path kilo = WriteScratchFile("shared-page-kilo.pdf", TaggedPage("Kilo", 250));
  const fs::path lima = WriteScratchFile("shared-page-lima.pdf", TaggedPage("Lima", 150));
  enum Road { kTwoFiles, kOwnThenFile, kFileThenOwn };
  for (const Road road : {kTwoFiles, kOwnThenFile, kFileThenOwn}) {
    SCOPED_TRACE(road);
    ImportOutput out("shared-page-tags-" + std::to_string(road) + ".pdf");
    const std::string first = road == kTwoFiles ? "Kilo" : "Own";
    if (road == kTwoFiles) {
      for (const fs::path& source : {kilo, lima}) {
        ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
        ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
      }
    } else {
      ASSERT_EQ(pdfCreateStructureTree(out.pdf), 1) << out.Last();
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, lima.c_str(), 0, nullptr), 0) << out.Last();
      AddImportFlags(out.pdf, kAsPage);
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      if (road == kOwnThenFile) {
        OwnTaggedText(out.pdf);
        ASSERT_EQ(pdfEndPage(out.pdf), 1);
        ASSERT_EQ(pdfEditPage(out.pdf, 1), 1) << out.Last();
      }
      ASSERT_EQ(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
      if (road == kFileThenOwn) OwnTaggedText(out.pdf);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    ExpectSoundFile(out.path);
    std::istringstream marks(PageOneMcids(out.path));
    std::string mcid;
    std::set<std::string> seen;
    marks >> mcid;  // the page's name
    while (marks >> mcid) EXPECT_TRUE(seen.insert(mcid).second) << "MCID " << mcid << " marked twice";
    const std::string structure = RunTool({"pdfinfo", "-struct-text", out.path.string()}).output;
    std::istringstream lines(structure);
    for (std::string line; std::getline(lines, line);)
      EXPECT_FALSE(line.find(first) != std::string::npos && line.find("Lima") != std::string::npos) << structure;
    if (road != kTwoFiles) {
      EXPECT_NE(structure.find("\"Own page text\""), std::string::npos) << structure;
    }
    const std::string text = PdfToText(out.path, 1);
    EXPECT_NE(text.find(first + " page text"), std::string::npos) << text;
    EXPECT_NE(text.find("Lima page text"), std::string::npos) << text;
    EXPECT_NE(text.find("Lima link"), std::string::npos) << text;
  }
}

// A page imported as a template first, then the whole file: page 1 draws
// the file's text and holds its link, tagged or not.
TEST(SharedPageImport, WholeFileAfterItsPageCameAsTemplate) {
  for (const bool tagged : {true, false}) {
    SCOPED_TRACE(tagged ? "tagged" : "untagged");
    const std::string name = tagged ? "tagged" : "untagged";
    const fs::path source = WriteScratchFile("template-first-" + name + ".pdf", TaggedPage("Kilo", 250, tagged));
    ImportOutput out("template-first-" + name + "-out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_GE(pdfImportPage(out.pdf, 1), 0) << out.Last();
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    ExpectSoundFile(out.path);
    EXPECT_NE(PdfToText(out.path, 1).find("Kilo page text"), std::string::npos);
    const std::string info = RunTool({"pdfinfo", out.path.string()}).output;
    EXPECT_NE(info.find("300 x 300 pts"), std::string::npos) << info;
    const std::string objects = QpdfObjects(out.path);
    EXPECT_NE(objects.find("/Subtype /Link"), std::string::npos);
    EXPECT_NE(objects.find("(http://example.com/Kilo)"), std::string::npos);
  }
}

}  // namespace shared_page
}  // namespace zizi_test
