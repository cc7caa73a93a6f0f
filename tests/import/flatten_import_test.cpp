// Flattening the annotations of imported pages: the links of manuals Debian
// ships, stamps and notes with appearances that draw with resources of
// their own, and pages imported once more after their annotations were
// flattened. Every page must render as it did before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import_output.h"
#include "kestrova.h"
#include "support/drawn_document.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// The annotations of every page and the count of annotation dictionaries
// anywhere in the file, as pikepdf reads them.
std::string AnnotationList(const fs::path& pdf) {
  const ToolResult r = RunTool({"/usr/bin/python3",
                                (FixtureDir().parent_path() / "import" / "annotation_import_check.py").string(),
                                "--list", pdf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// Pixels whose colour differs by more than tolerance in a channel; -1 when
// the sizes differ or a rendering is missing.
int Differing(const Pixels& a, const Pixels& b, int tolerance) {
  if (a.width == 0 || a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > tolerance) {
        ++n;
        break;
      }
  return n;
}

// Every page of source imported whole into a document written to name,
// its annotations flattened first when flatten is set.
void ImportWhole(ImportOutput& out, const fs::path& source, bool flatten) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), pdfGetInPageCount(out.pdf)) << out.Last();
  if (flatten) {
    ASSERT_EQ(pdfFlattenAnnots(out.pdf, 0), 0) << out.Last();
  }
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace

// The links of the manuals draw nothing (no appearance, no border): the
// flattened pages render exactly as the imported ones, and like the
// manual's own. Only the pages with links are rendered, at 36 and 50 dpi,
// to keep the test short.
TEST(FlattenImported, ShippedManualsLoseTheirLinksAndRenderAsBefore) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  struct Manual {
    fs::path file;
    std::vector<int> linkPages;
  };
  const std::vector<Manual> manuals = {{"/usr/share/doc/libtasn1-doc/libtasn1.pdf", {1, 3, 35, 36}},
                                       {"/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf", {5, 17}}};
  for (const Manual& manual : manuals) {
    SCOPED_TRACE(manual.file);
    if (!fs::exists(manual.file)) GTEST_SKIP() << "scripts/install-deps.sh installs " << manual.file;
    const std::string stem = manual.file.stem().string();
    ImportOutput kept("flatten_kept_" + stem + ".pdf"), flat("flatten_flat_" + stem + ".pdf");
    ImportWhole(kept, manual.file, false);
    ImportWhole(flat, manual.file, true);
    if (HasFatalFailure()) return;
    EXPECT_NE(AnnotationList(kept.path).find("/Link"), std::string::npos);
    const std::string left = AnnotationList(flat.path);
    EXPECT_EQ(left.find('/'), std::string::npos) << left;
    EXPECT_NE(left.find("annotations 0"), std::string::npos) << left;
    for (int page : manual.linkPages) {
      SCOPED_TRACE(page);
      const Pixels before = RenderPage(kept.path, page, 36), after = RenderPage(flat.path, page, 36);
      EXPECT_EQ(Differing(before, after, 0), 0);
      // Imported pages are forms of the page: a glyph row may land a pixel
      // off against the manual's own rendering, no more.
      EXPECT_LT(MeanDifference(manual.file, flat.path, page), 1.0);
    }
  }
}

namespace {

const int kStampX = 50, kStampY = 600, kNoteX = 300, kNoteY = 600;

// Two pages, each with a stamp whose appearance writes text in a font of
// its own over a red box, a note whose appearance is a blue box (with its
// closed popup), and a free-text note whose appearance the engine draws.
void BuildStampsAndNotes(PPDF pdf) {
  for (int page = 1; page <= 2; ++page) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfSetFillColor(pdf, kGreen), 1);
    ASSERT_EQ(pdfRectangle(pdf, 400, 100, 100, 100, 1), 1);
    const int32_t stamp = pdfStampAnnotA(pdf, 0, kStampX, kStampY, 120, 60, "A", "", "");
    ASSERT_GE(stamp, 0);
    const int32_t note = pdfTextAnnotA(pdf, kNoteX, kNoteY, 150, 100, "A", "note", 0, 0);
    ASSERT_GE(note, 0);
    ASSERT_GE(pdfSetFontA(pdf, "Courier", 0, 10, 0, 2), 0);
    ASSERT_GE(pdfFreeTextAnnotA(pdf, 50, 300, 200, 40, "A", "Free text note", 0), 0);
    ASSERT_GE(pdfCreateAnnotAP(pdf, stamp), 0);
    ASSERT_EQ(pdfSetFillColor(pdf, kRed), 1);
    ASSERT_EQ(pdfRectangle(pdf, 0, 0, 120, 60, 0), 1);
    ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 20, 0, 2), 0);
    ASSERT_EQ(pdfSetFillColor(pdf, kBlack), 1);
    ASSERT_EQ(pdfWriteTextA(pdf, 10, 20, "STAMP"), 1);
    ASSERT_EQ(pdfEndTemplate(pdf), 1);
    ASSERT_GE(pdfCreateAnnotAP(pdf, note), 0);
    ASSERT_EQ(pdfSetFillColor(pdf, kBlue), 1);
    ASSERT_EQ(pdfRectangle(pdf, 0, 0, 24, 24, 0), 1);
    ASSERT_EQ(pdfEndTemplate(pdf), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
}

}  // namespace

TEST(FlattenImported, StampsAndNotesRenderAsBefore) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  DrawnDocument source("flatten_stamps_source.pdf");
  BuildStampsAndNotes(source.pdf);
  ASSERT_TRUE(source.Close());
  const std::string had = AnnotationList(source.path);
  for (const char* kind : {"/Stamp", "/Text", "/Popup", "/FreeText"})
    EXPECT_NE(had.find(kind), std::string::npos) << kind << "\n" << had;

  ImportOutput flat("flatten_stamps_flat.pdf");
  ImportWhole(flat, source.path, true);
  if (HasFatalFailure()) return;
  const std::string left = AnnotationList(flat.path);
  EXPECT_NE(left.find("annotations 0"), std::string::npos) << left;
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const Pixels before = source.Render(page), after = RenderPage(flat.path, page, 72);
    EXPECT_EQ(Differing(before, after, 48), 0);
    EXPECT_TRUE(Near(ColorAt(after, kStampX + 100, kStampY + 50), 0xFF0000));
    EXPECT_TRUE(Near(ColorAt(after, kNoteX + 12, kNoteY + 12), 0x0000FF));
  }
}

// Flattening deletes the annotations the import made (or takes them out of
// use when some stay): importing their page again reads them anew rather
// than listing what is gone.
TEST(FlattenImported, PagesImportedAgainBringTheirAnnotations) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  const std::string file = OnePage(
      "", "0 0 m 10 10 l S",
      {"<< /Subtype /Square /Rect [10 10 60 40] /AP << /N 7 0 R >> >>",
       "<< /Subtype /Link /Rect [100 10 150 40] /Border [0 0 0] /A << /S /URI /URI (https://example.org) >> >>",
       Stream("1 0 0 rg 0 0 50 30 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 30]")},
      "/Annots [5 0 R 6 0 R]");
  // Option 2 keeps the link: the stamp flattened beside it stays in the
  // document, out of use, and must not be what the page lists again.
  struct Case {
    int32_t option, left;
    const char* lines;  // what the pages list afterwards
  };
  for (const Case& c : {Case{0, 0, "0: \n1: /Link->uri /Square\n"},
                        Case{2, 1, "0: /Link->uri\n1: /Link->uri /Square\n"}}) {
    SCOPED_TRACE(c.option);
    ImportOutput out("flatten_again_" + std::to_string(c.option) + ".pdf");
    pdfSetImportFlags(out.pdf, 0x4FFFFFFE);  // links of single pages too
    ASSERT_EQ(pdfOpenImportBuffer(out.pdf, file.data(), static_cast<uint32_t>(file.size()), 0, nullptr), 0);
    AppendImportedPage(out, 1);
    if (HasFatalFailure()) return;
    ASSERT_EQ(pdfFlattenAnnots(out.pdf, c.option), c.left) << out.Last();
    AppendImportedPage(out, 1);
    if (HasFatalFailure()) return;
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(AnnotationList(out.path).rfind(c.lines, 0), 0u) << AnnotationList(out.path);
  }
}
