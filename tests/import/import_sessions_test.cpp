// Import files kept across documents, page imports that fail, and pages
// imported twice: what the written files hold afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

// One page with a text field whose /DA names the form's default font, and
// content inside an optional-content group of the catalog's /OCProperties.
std::string FormWithLayer() {
  // Object numbers follow the order of the Add calls, starting at 1, and the references are typed
  // by hand: catalog 1, pages 2, page 3, content 4, widget 5, font 6, layer 7. An object added in
  // between shifts the later numbers and breaks them.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 6 0 R >> >> "
        "/DA (/Helv 0 Tf 0 g) >> /OCProperties << /OCGs [7 0 R] /D << /Order [7 0 R] /ON [7 0 R] >> >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [5 0 R] "
        "/Resources << /Properties << /L0 7 0 R >> >> >>");
  b.Add(Stream("/OC /L0 BDC 0 0 1 rg 10 10 50 50 re f EMC"));
  b.Add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Alice) /Rect [10 70 150 90] /P 3 0 R "
        "/DA (/Helv 12 Tf 0 g) >>");
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.Add("<< /Type /OCG /Name (Layer) >>");
  return b.Build();
}

// The pages' widgets as pikepdf reads them: per page, the fully qualified
// names of its widgets with the state and value of buttons, and whether
// each widget's /P is its page.
std::string WidgetsByPage(const std::filesystem::path& pdf) {
  // A widget's name joins the /T entries up its /Parent chain, and its value is the first /V met
  // on that chain. Only a widget with /AS gets state and value: a checked box prints
  // agree:/Yes:/Yes, one without a value agree:/Off:None, a text field just its name. A /P naming
  // another page adds !P, which none of the expected texts contains.
  const ToolResult r = RunTool({"/usr/bin/python3", "-c", R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for i, page in enumerate(pdf.pages):
    names = []
    for a in page.obj.get("/Annots", []):
        if a.get("/Subtype") != "/Widget": continue
        parts, f = [], a
        while f is not None:
            if "/T" in f: parts.insert(0, str(f.T))
            f = f.get("/Parent")
        v, f = None, a
        while f is not None and v is None:
            v, f = f.get("/V"), f.get("/Parent")
        state = ":%s:%s" % (a.AS, v) if "/AS" in a else ""
        names.append(".".join(parts) + state + ("" if a.get("/P") is None or a.P.objgen == page.obj.objgen else "!P"))
    print(i + 1, ",".join(names))
)", pdf.string()});
  // ASSERT needs a void function, so a failed script is only recorded here and its output goes on
  // to the caller's comparison.
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// The names of the form's top-level fields, one a line.
std::string FormFieldNames(const std::filesystem::path& pdf) {
  const ToolResult r = RunTool({"/usr/bin/python3", "-c", R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for f in pdf.Root.AcroForm.Fields:
    print(f.get("/T", ""))
)", pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// One instance writes three documents in a row and opens the source only for the first. The later
// two must import from the file that is still open, with the same layer and widget in the result.
TEST(ImportSessions, AKeptImportFileServesEachNewDocumentAfresh) {
  const std::filesystem::path source = WriteScratchFile("kept-import-source.pdf", FormWithLayer());
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfSetUseGlobalImpFiles(pdf, 1), 1);
  for (int doc = 0; doc < 3; ++doc) {
    SCOPED_TRACE(doc);
    const std::filesystem::path out = ScratchDir() / ("kept-import-" + std::to_string(doc) + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, out.c_str()), 1);
    if (doc == 0) {
      ASSERT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0);
    }
    // In the second and third rounds this is the first sign that the import file outlived
    // pdfFreePDF.
    ASSERT_EQ(pdfGetInPageCount(pdf), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfImportPageEx(pdf, 1, 1.0, 1.0), 0);
    ASSERT_EQ(pdfEndPage(pdf), 1);
    ASSERT_EQ(pdfCloseFile(pdf), 1);
    pdfFreePDF(pdf);
    const ToolResult check = QpdfCheck(out);
    EXPECT_EQ(check.status, 0) << check.output;
    // The trailer gives the catalog's object number, and that object is then shown. /OCProperties
    // sits in the catalog and not on the page, so it tells whether document-level data came along
    // each time.
    const std::string root = ShowObject(out, std::to_string(ReferenceAfter(ShowObject(out, "trailer"), "/Root")));
    EXPECT_NE(root.find("/OCProperties"), std::string::npos) << root;
    EXPECT_EQ(WidgetsByPage(out), "1 name\n");
  }
  pdfDeletePDF(pdf);
}

TEST(ImportSessions, AFailedPageImportLeavesThePageUnregistered) {
  // A media box of no width: the page cannot be imported.
  PdfBuilder b = SimpleDocument(1);
  // The vector counts from 0, so index 2 is object 3, the page.
  b.objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>";
  const std::filesystem::path source = WriteScratchFile("no-media-box.pdf", b.Build());
  for (const bool asPage : {false, true}) {
    SCOPED_TRACE(asPage);
    ImportOutput out("no-media-box-out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
    // The bit is added to the flags already set. The cast is there because a value with the top
    // bit set lies above int32_t's positive range.
    if (asPage) pdfSetImportFlags(out.pdf, static_cast<int32_t>(pdfGetImportFlags(out.pdf) | 0x80000000u));
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    const int32_t failed = pdfImportPageEx(out.pdf, 1, 1.0, 1.0);
    EXPECT_LT(failed, 0);
    // Tried again, the page fails the same way: it was never imported.
    EXPECT_EQ(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), failed);
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    if (!asPage) {
      // The page has been ended by now, so pdfImportPage runs with no page open and must still
      // return the same code.
      EXPECT_EQ(pdfImportPage(out.pdf, 1), failed);
    }
  }
}

TEST(ImportSessions, APageImportedTwiceHasItsFieldOnBothPages) {
  const std::filesystem::path source = WriteScratchFile("twice-source.pdf", FormWithLayer());
  struct Case {
    const char* name;
    std::string widget;  // object 5, the page's only annotation
    std::string more;    // object 8
    std::string expected;
    // Object 7, last in the struct so that cases without a use for it can leave it out and get an
    // empty dictionary.
    std::string seventh = "<< >>";
  };
  const std::string face = Stream("0 0 1 rg 0 0 20 20 re f", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]");
  const std::string off = Stream("", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]");
  // Object 8 is the parent field where a case has one, else the face of the on state. The radio
  // group needs 8 for its parent, so its face moves to object 7 and serves both states. /Ff 49152
  // is 32768 + 16384, the radio and no-toggle-to-off flags.
  const Case cases[] = {
      {"field and widget in one object", "", "", "1 name\n2 name\n3 name\n"},
      {"widget of a parent field",
       "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [10 70 150 90] /P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
       "<< /FT /Tx /T (parent) /V (Bob) /Kids [5 0 R] >>", "1 parent\n2 parent\n3 parent\n"},
      {"checked check box",
       "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [10 70 30 90] /P 3 0 R "
       "/AP << /N << /Yes 8 0 R /Off 7 0 R >> >> >>",
       face, "1 agree:/Yes:/Yes\n2 agree:/Yes:/Yes\n3 agree:/Yes:/Yes\n", off},
      {"check box left off",
       "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /AS /Off /Rect [10 70 30 90] /P 3 0 R "
       "/AP << /N << /Yes 8 0 R /Off 7 0 R >> >> >>",
       face, "1 agree:/Off:None\n2 agree:/Off:None\n3 agree:/Off:None\n", off},
      {"radio button of a group",
       "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /AS /a /Rect [10 70 30 90] /P 3 0 R "
       "/AP << /N << /a 7 0 R /Off 7 0 R >> >> >>",
       "<< /FT /Btn /Ff 49152 /T (choice) /V /a /Kids [5 0 R] >>", "1 choice:/a:/a\n2 choice:/a:/a\n3 choice:/a:/a\n",
       face},
      {"radio button without a parent",
       "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 49152 /T (solo) /V /a /AS /a /Rect [10 70 30 90] /P 3 0 R "
       "/AP << /N << /a 8 0 R /Off 7 0 R >> >> >>",
       face, "1 solo:/a:/a\n2 solo:/a:/a\n3 solo:/a:/a\n", off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path file = source;
    // An empty widget text keeps the FormWithLayer source. Otherwise eight objects are added in
    // the order their numbers demand: the widget fifth, the optional one seventh, the parent or
    // face last.
    if (!c.widget.empty()) {
      PdfBuilder b;
      b.Add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] /DR << /Font << /Helv 6 0 R >> >> >> >>");
      b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
      b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [5 0 R] >>");
      b.Add(Stream("0 0 1 rg 10 10 50 50 re f"));
      b.Add(c.widget);
      b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
      b.Add(c.seventh);
      b.Add(c.more);
      file = WriteScratchFile("twice-parent-source.pdf", b.Build());
    }
    ImportOutput out("twice-out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, file.c_str(), 0, nullptr), 0);
    // A fatal failure inside a helper returns only from that helper, so the loop asks for one
    // before each import.
    for (int i = 0; i < 3 && !HasFatalFailure(); ++i) AppendImportedPage(out, 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // The same text also yields the field name for the check after this one: from index 2 up to
    // the first colon or line end. In "1 agree:/Yes:/Yes" the colon is at 7, so 7 - 2 = 5
    // characters give agree.
    EXPECT_EQ(WidgetsByPage(out.path), c.expected);
    // One field of the name, however many pages show it.
    EXPECT_EQ(FormFieldNames(out.path), c.expected.substr(2, c.expected.find_first_of(":\n") - 2) + "\n");
  }
}

}  // namespace
}  // namespace zizi_test
