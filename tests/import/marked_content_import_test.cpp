// Imported pages keep what their marked content names: membership
// dictionaries with their whole visibility expression (every operand at
// every depth), and property lists that are not optional content (the
// attributes of a span, an MCID the structure tree gives) under the names
// the content uses, in pages, the forms they draw and annotations.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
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

// Mean gray of a 200 x 100 page at 72 dpi: a black 100 x 50 square shown
// leaves it near 191, hidden 255.
double MeanGray(const fs::path& pdf) {
  const Pixels px = RenderPage(pdf, 1, 72);
  if (px.width == 0) return -1;
  double sum = 0;
  for (size_t i = 0; i < px.rgb.size(); ++i) sum += px.rgb[i];
  return sum / static_cast<double>(px.rgb.size());
}

// A page whose black square is drawn in "/OC /M BDC", /M a membership
// dictionary (by reference, or direct with direct) with the given /VE
// over the groups A, B (off) and C; E, F stand for objects 9 and 10, for
// expressions given by reference.
std::string LayeredSquare(const std::string& ve, bool direct = false, const std::string& e = "",
                          const std::string& f = "") {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D << /OFF [6 0 R] >> >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  const std::string membership = "<< /Type /OCMD /VE " + ve + " >>";
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Properties << /M " +
        (direct ? membership : "8 0 R") + " >> >> >>");
  b.Add(Stream("/OC /M BDC 0 g 50 25 100 50 re f EMC"));
  for (const char* name : {"A", "B", "C"}) b.Add(std::string("<< /Type /OCG /Name (") + name + ") >>");
  b.Add(membership);
  b.Add(e.empty() ? "null" : e);
  b.Add(f.empty() ? "null" : f);
  return b.Build();
}

// The letters stand for the groups' and expressions' objects.
std::string Groups(const std::string& text) {
  static const std::regex kLetter("\\b([ABCEF])\\b");
  std::string out;
  auto begin = std::sregex_iterator(text.begin(), text.end(), kLetter);
  size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out += text.substr(last, static_cast<size_t>(it->position()) - last);
    static const std::string kNumbers = "ABCEF";
    const int numbers[] = {5, 6, 7, 9, 10};
    out += std::to_string(numbers[kNumbers.find(it->str()[0])]) + " 0 R";
    last = static_cast<size_t>(it->position() + it->length());
  }
  return out + text.substr(last);
}

// Imports the source's pages into out and closes it: qpdf --check clean.
void ImportWhole(const fs::path& source, ImportOutput& out) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace

TEST(VisibilityExpressionImport, EveryOperandAtEveryDepthComesAlong) {
  struct Case {
    const char* ve;
    bool shown;  // with A and C on, B off
    bool direct = false;
    const char* e = "";
    const char* f = "";
  };
  const Case cases[] = {
      {"[/Or [/Not A] C [/And A B]]", true},
      {"[/And [/Not A] C [/Or A B]]", false},
      {"[/Or C [/Not A] [/And A B]]", true},
      {"[/And A [/Or [/Not C] [/And B A] [/Not [/Or B]]] C]", true},
      {"[/And A [/Or [/Not C] [/And B A] [/Not [/Or C]]] C]", false},
      {"[/And [/Or [/And [/Or [/Not B] B] A] B] C]", true},
      {"[/And [/Or [/And [/Or [/Not B] B] A] B] [/Not C]]", false},
      // Expressions by reference, one nested in another.
      {"E", true, false, "[/Or [/Not A] F C]", "[/And A B]"},
      {"E", false, false, "[/And F [/Not B] C]", "[/Or B [/Not C]]"},
      // Expressions named twice, at the top and nested: each read once.
      {"[/And E E F]", true, false, "[/Or F [/Not B]]", "[/And A C]"},
      {"[/Or E E]", false, false, "[/And F B]", "[/Not A]"},
      {"E", true, false, "[/And F F [/Not B]]", "[/Or B C]"},
      // A membership given directly in the resources.
      {"[/Or [/Not A] C [/And A B]]", true, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ve);
    const std::string name = "ve-" + std::to_string(index++);
    const fs::path source = WriteScratchFile(
        name + "-source.pdf", LayeredSquare(Groups(c.ve), c.direct, Groups(c.e), Groups(c.f)));
    const double sourceGray = MeanGray(source);
    ASSERT_EQ(sourceGray < 200, c.shown) << "the source as a reader shows it: " << sourceGray;
    ImportOutput out(name + ".pdf");
    ImportWhole(source, out);
    if (HasFatalFailure()) return;
    const double gray = MeanGray(out.path);
    EXPECT_EQ(gray < 200, c.shown) << gray;
  }
}

namespace {

ToolResult PropertyLists(const fs::path& pdf) {
  return RunTool({"/usr/bin/python3", (FixtureDir().parent_path() / "import" / "property_lists_check.py").string(),
                  pdf.string()});
}

// A page drawing a square in "/Span /P1 BDC", /P1 a property list that is
// not optional content (direct or indirect), a form drawing text under
// "/Span /P2 BDC" and a marked point "/Figure /P3 DP", and an annotation
// whose appearance marks "/Span /P4 BDC".
std::string SpannedPage(bool indirect) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Properties << /P1 " +
        std::string(indirect ? "5 0 R" : "<< /Lang (en-US) /Foo 1 >>") +
        " >> /XObject << /Fm1 6 0 R >> >> /Annots [7 0 R] >>");
  b.Add(Stream("/Span /P1 BDC 0 g 50 25 100 50 re f EMC q 1 0 0 1 10 10 cm /Fm1 Do Q"));
  b.Add("<< /Lang (en-US) /Foo 1 >>");
  b.Add(Stream("/Span /P2 BDC 0 0 1 rg 0 0 5 5 re f EMC /Figure /P3 DP",
               "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Properties << "
               "/P2 << /ActualText (five) /Lang (de-DE) >> /P3 << /Alt (a point) >> >> >>"));
  b.Add("<< /Type /Annot /Subtype /Square /Rect [150 70 190 90] /AP << /N 8 0 R >> >>");
  b.Add(Stream("/Span /P4 BDC 1 0 0 rg 0 0 40 20 re f EMC",
               "/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Resources << /Properties << "
               "/P4 << /Lang (fr-FR) >> >> >>"));
  return b.Build();
}

// A tagged page whose paragraph is marked "/P /MC0 BDC", /MC0 << /MCID 0 >>.
std::string TaggedByName() {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /StructParents 0 "
        "/Resources << /Properties << /MC0 5 0 R >> >> >>");
  b.Add(Stream("/P /MC0 BDC 0 g 50 25 100 50 re f EMC"));
  b.Add("<< /MCID 0 >>");
  b.Add("<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 8 0 R /ParentTreeNextKey 1 >>");
  b.Add("<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 >>");
  b.Add("<< /Nums [0 [7 0 R]] >>");
  return b.Build();
}

void ExpectSquare(const fs::path& pdf) { EXPECT_LT(MeanGray(pdf), 200) << pdf; }

}  // namespace

TEST(PropertyListImport, SpansKeepTheirListsInPagesFormsAndAnnotations) {
  const char* const expected =
      "page1 Span Lang en-US\n"
      "page1 annot Span Lang fr-FR\n"
      "page1 form/Fm1 Figure Alt a point\n"
      "page1 form/Fm1 Span ActualText five\n"
      "page1 form/Fm1 Span Lang de-DE\n";
  for (const bool indirect : {false, true}) {
    SCOPED_TRACE(indirect);
    const fs::path source = WriteScratchFile("spans-source.pdf", SpannedPage(indirect));
    ASSERT_EQ(PropertyLists(source).output, expected);
    // The whole file, and the page by page road (the page as a form).
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(whole);
      ImportOutput out(std::string("spans-") + (indirect ? "i" : "d") + (whole ? "w" : "p") + ".pdf");
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
      if (whole) {
        ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
      } else {
        ASSERT_EQ(pdfAppend(out.pdf), 1);
        ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
        ASSERT_EQ(pdfEndPage(out.pdf), 1);
      }
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      const ToolResult check = QpdfCheck(out.path);
      EXPECT_EQ(check.status, 0) << check.output;
      const std::string lists = PropertyLists(out.path).output;
      EXPECT_EQ(lists.find("UNRESOLVED"), std::string::npos) << lists;
      EXPECT_NE(lists.find(" Span Lang en-US\n"), std::string::npos) << lists;
      EXPECT_NE(lists.find(" Span ActualText five\n"), std::string::npos) << lists;
      EXPECT_NE(lists.find(" Figure Alt a point\n"), std::string::npos) << lists;
      if (whole) {
        EXPECT_NE(lists.find("annot Span Lang fr-FR\n"), std::string::npos) << lists;
      }
      ExpectSquare(out.path);
    }
  }
}

TEST(PropertyListImport, AnMCIDGivenByNameStaysWithItsElement) {
  const fs::path source = WriteScratchFile("tagged-by-name.pdf", TaggedByName());
  ASSERT_EQ(PropertyLists(source).output, "page1 P MCID 0\n");
  ImportOutput out("tagged-by-name-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  ASSERT_EQ(QpdfCheck(out.path).status, 0) << QpdfCheck(out.path).output;
  const std::string lists = PropertyLists(out.path).output;
  EXPECT_EQ(lists.find("UNRESOLVED"), std::string::npos) << lists;
  EXPECT_EQ(lists.find("MISSING"), std::string::npos) << lists;
  EXPECT_NE(lists.find(" P MCID 0\n"), std::string::npos) << lists;
  ExpectSquare(out.path);
}

TEST(PropertyListImport, TagsAddedAfterwardsNumberPastAKeptMCID) {
  const fs::path source = WriteScratchFile("tagged-by-name-then-own.pdf", TaggedByName());
  ImportOutput out("tagged-by-name-then-own-out.pdf");
  ASSERT_EQ(pdfCreateStructureTree(out.pdf), 1) << out.Last();
  ImportAsContent(out, source);
  ASSERT_EQ(pdfOpenTagA(out.pdf, 25, nullptr, nullptr, nullptr), 1) << out.Last();
  ASSERT_EQ(pdfRectangle(out.pdf, 10, 10, 20, 20, 0), 1) << out.Last();
  ASSERT_EQ(pdfCloseTag(out.pdf), 1) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  ASSERT_EQ(QpdfCheck(out.path).status, 0) << QpdfCheck(out.path).output;
  const std::string lists = PropertyLists(out.path).output;
  EXPECT_EQ(lists.find("UNRESOLVED"), std::string::npos) << lists;
  EXPECT_EQ(lists.find("MISSING"), std::string::npos) << lists;
  EXPECT_EQ(lists.find("DUPLICATE"), std::string::npos) << lists;
  EXPECT_NE(lists.find("page1 P MCID 0\n"), std::string::npos) << lists;
}

TEST(VisibilityExpressionImport, AnUnreadableExpressionLeavesTheMembershipToItsGroups) {
  // E refers to itself; A names a group, not an expression.
  const char* const cases[] = {"[/Xor A C]", "[]", "A", "E", "[/Or B [/Not E]]"};
  int index = 0;
  for (const char* ve : cases) {
    SCOPED_TRACE(ve);
    const std::string name = "ve-unreadable-" + std::to_string(index++);
    const fs::path source =
        WriteScratchFile(name + "-source.pdf", LayeredSquare(Groups(ve), false, Groups("[/Or B E]")));
    ImportOutput out(name + ".pdf");
    ImportWhole(source, out);
    if (HasFatalFailure()) return;
    // The membership stays in the resources under the name "/OC /M" gives.
    const ToolResult lists = PropertyLists(out.path);
    EXPECT_EQ(lists.status, 0) << lists.output;
    EXPECT_EQ(lists.output.find("UNRESOLVED"), std::string::npos) << lists.output;
  }
}

}  // namespace zizi_test
