// The caller's walk of page content names each font as the file names it,
// also where one font of the document stands in for several of the file's,
// and names the caller's own text by its own font.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"

namespace zizi_test {
namespace {

// Builds one-page source PDFs from literal resources and content, imports each onto an open page,
// and compares the SetFont callbacks of pdfParseContent, in order, with an exact string. The walk
// reads the page that is open, so it runs before pdfEndPage, or after pdfEditPage has opened the
// page again. Each test then closes its output and has qpdf check it.
const char* const kArial = "<< /Type /Font /Subtype /Type1 /BaseFont /Arial /Encoding /WinAnsiEncoding >>";
const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// The names and styles the walk of the open page reports, a line each;
// templates are walked too.
std::string WalkedFonts(PPDF pdf) {
  TPDFParseInterface t{};
  t.BeginForm = [](void*, int32_t, int32_t, const double*, const double*) { return 0; };
  // The lambda captures nothing, so the log travels through the data pointer d, which is &seen
  // from the call below. A null name is logged as "(null)", since building a std::string from null
  // is undefined.
  t.SetFont = [](void* d, int32_t, int32_t, int32_t, const char* name, int32_t style, double, void*) {
    *static_cast<std::string*>(d) += std::string(name != nullptr ? name : "(null)") + " " + std::to_string(style) + "\n";
    return 0;
  };
  std::string seen;
  EXPECT_EQ(pdfParseContent(pdf, &seen, &t, 0), 1);
  return seen;
}

// The fonts become objects 5, 6 and so on in list order, which the resources must match. The
// ASSERTs leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void OpenImportFile(ImportOutput& out, const std::string& name, const std::string& resources,
                    const std::string& content, const std::vector<std::string>& fonts) {
  const std::filesystem::path source = WriteScratchFile(name, OnePage(resources, content, fonts));
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
}

TEST(FileFaceNames, EachResourceNamesItsOwnFace) {
  ImportOutput out("file-faces-two.pdf");
  ASSERT_NO_FATAL_FAILURE(OpenImportFile(out, "file-faces-two-source.pdf", "/Font << /F1 5 0 R /F2 6 0 R >>",
                                         "BT /F1 10 Tf 10 10 Td (a) Tj /F2 10 Tf (b) Tj ET", {kArial, kHelvetica}));
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  // One font of the document shows both.
  EXPECT_EQ(pdfGetFontCount(out.pdf), 1);
  // With a single document font, naming by that font would give the same line twice; the two lines
  // follow the two Tf operators.
  EXPECT_EQ(WalkedFonts(out.pdf), "Arial 0\nHelvetica 0\n");
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
}

TEST(FileFaceNames, TheCallersTextKeepsItsOwnFont) {
  // In the first round the caller's text is on page 1 and the import on page 2; in the second both
  // share page 1.
  for (const bool samePage : {false, true}) {
    SCOPED_TRACE(samePage ? "import onto the caller's page" : "import onto a page of its own");
    ImportOutput out("file-faces-caller.pdf");
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfSetFontA(out.pdf, "Helvetica", 0, 12, 0, 2), 0);
    ASSERT_EQ(pdfWriteTextA(out.pdf, 10, 10, "Mine"), 1);
    if (!samePage) {
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfAppend(out.pdf), 1);
    }
    ASSERT_NO_FATAL_FAILURE(OpenImportFile(out, "file-faces-caller-source.pdf", "/Font << /F1 5 0 R >>",
                                           "BT /F1 10 Tf 10 40 Td (Theirs) Tj ET", {kArial}));
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    // The imported Arial adds no font to the caller's Helvetica, yet the walks below must keep the
    // two names apart.
    EXPECT_EQ(pdfGetFontCount(out.pdf), 1);
    if (samePage) {
      EXPECT_EQ(WalkedFonts(out.pdf), "Helvetica 0\nArial 0\n");
    } else {
      EXPECT_EQ(WalkedFonts(out.pdf), "Arial 0\n");
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      // Page 2 has to be ended before page 1 can be opened again; the pdfEndPage after the
      // branches then closes page 1.
      ASSERT_EQ(pdfEditPage(out.pdf, 1), 1);
      EXPECT_EQ(WalkedFonts(out.pdf), "Helvetica 0\n");
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
  }
}

TEST(FileFaceNames, AGraphicsStateFontNamesItsOwnFace) {
  // The page's own font first, then text under the state's font.
  ImportOutput out("file-faces-gstate.pdf");
  // Object 6, the second in the list, is Arial. Text (b) gets it from the gs operator, without a
  // Tf, so the walk must report a font change there too.
  ASSERT_NO_FATAL_FAILURE(OpenImportFile(out, "file-faces-gstate-source.pdf",
                                         "/Font << /F1 5 0 R >> /ExtGState << /GS1 << /Font [6 0 R 12] >> >>",
                                         "BT /F1 10 Tf 10 10 Td (a) Tj /GS1 gs 0 20 Td (b) Tj ET",
                                         {kHelvetica, kArial}));
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  EXPECT_EQ(WalkedFonts(out.pdf), "Helvetica 0\nArial 0\n");
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
}

}  // namespace
}  // namespace zizi_test
