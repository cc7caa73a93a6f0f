// Numbers in written files do not depend on the process locale: GUI
// toolkits set it from the desktop, where German and French write a decimal
// comma. Each job runs under the C locale and under de_DE and fr_FR with
// the clock and the random source fixed; every file must be the same, byte
// for byte, and pass qpdf's check.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestrova.h"
#include "output/pdf_date.h"
#include "security/random_source.h"
#include "support/emf_writer.h"
#include "support/print_job_page.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

using zizi_test::PdfBuilder;

std::string Stream(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

// A one-page file: the page (object 3) with content and resources, more
// objects from 5 on, and more catalog keys.
std::string OnePage(const std::string& catalogKeys, const std::string& pageKeys, const std::string& content,
                    const std::vector<std::string>& objects) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R " + catalogKeys + " >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R " + pageKeys + " >>");
  b.Add(Stream(content));
  for (const std::string& o : objects) b.Add(o);
  return b.Build();
}

const std::string kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Each job writes its file to the given path with a new document.
using Job = std::function<void(PPDF pdf)>;

void WordSpacingPage(PPDF pdf) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "DejaVu Sans", 0, 12, 1, 39), 0);
  ASSERT_EQ(pdfSetWordSpacing(pdf, 2.5), 1);
  ASSERT_GE(pdfWriteTextA(pdf, 50, 700, "one two three"), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
}

void ImportWhole(PPDF pdf, const std::string& name, const std::string& file) {
  const fs::path source = zizi_test::WriteScratchFile(name, file);
  ASSERT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0);
  ASSERT_EQ(pdfImportPDFFile(pdf, 0, 1, 1), 1);
}

void QuoteReplacement(PPDF pdf) {
  const fs::path source = zizi_test::WriteScratchFile(
      "locale-quote.pdf",
      OnePage("", "/Resources << /Font << /F1 5 0 R >> >>",
              "BT /F1 12 Tf 14 TL 10 50 Td 2.5 1.25 (Old) \" (Tail) Tj ET", {kHelvetica}));
  ASSERT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0);
  // The page's content is imported as content, not as a template.
  pdfSetImportFlags(pdf, pdfGetImportFlags(pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfImportPageEx(pdf, 1, 1.0, 1.0), 0);
  TPDFStack stack{};
  ASSERT_EQ(pdfInitStack(pdf, &stack), 1);
  ASSERT_EQ(pdfGetPageText(pdf, &stack), 1);
  ASSERT_EQ(pdfReplacePageTextA(pdf, "New", &stack), 1);
  ASSERT_EQ(pdfFlushPageContent(pdf, &stack), 1);
  char* content = nullptr;
  const int32_t n = pdfGetContent(pdf, &content);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(content, static_cast<size_t>(n)).find("2.5 Tw\n1.25 Tc\n"), std::string::npos);
  ASSERT_EQ(pdfEndPage(pdf), 1);
}

void TaggedImport(PPDF pdf) {
  ImportWhole(pdf, "locale-tagged.pdf",
              OnePage("/StructTreeRoot 5 0 R /MarkInfo << /Marked true >>", "/StructParents 0",
                      "/P << /MCID 0 >> BDC 0 0 10 10 re f EMC",
                      {"<< /Type /StructTreeRoot /K [6 0 R] /ParentTree 7 0 R >>",
                       "<< /S /P /P 5 0 R /Pg 3 0 R /K 0 "
                       "/A << /O /Layout /SpaceBefore 10.5 /BBox [0.25 1.5 100.75 20.125] >> >>",
                       "<< /Nums [0 [6 0 R]] >>"}));
}

void FieldImport(PPDF pdf) {
  ImportWhole(pdf, "locale-field.pdf",
              OnePage("/AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 6 0 R >> >> /DA (/Helv 0 Tf 0 g) >>",
                      "/Annots [5 0 R]", "",
                      {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /P 3 0 R /V (text) "
                       "/Rect [10.5 20.25 150.75 40.5] /DA (/Helv 10.5 Tf 0.5 g) >>",
                       kHelvetica}));
}

// The front end's calls for one metafile page.
void PrintPage(PPDF pdf, const fs::path& emf) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  TRectL r{};
  pdfGetLogMetafileSize(pdf, emf.c_str(), &r);
  ASSERT_EQ(pdfSetOrientationEx(pdf, r.right >= r.bottom ? 90 : 0), 1);
  // A page drawn as one bitmap gives 0, without an error.
  pdfInsertMetafile(pdf, emf.c_str(), 0, 0, pdfGetPageWidth(pdf), pdfGetPageHeight(pdf));
  EXPECT_EQ(pdfGetErrorMessage(pdf), nullptr) << emf;
  ASSERT_EQ(pdfEndPage(pdf), 1);
}

void PrintSettings(PPDF pdf) { zizi_test::SetPrintJobSettings(pdf); }

void CorpusJob(PPDF pdf) {
  PrintSettings(pdf);
  const fs::path corpus = fs::path(ZIZI_SHARED_DIR) / "corpus" / "emf";
  for (const char* name : {"test-001.emf", "test-031.emf", "test-100.emf"}) PrintPage(pdf, corpus / name);
}

// Raster operations PDF cannot draw make the page one bitmap, drawn with
// the dashes of the pen.
void DashedBitmapPage(PPDF pdf) {
  PrintSettings(pdf);
  zizi_test::EmfWriter emf;
  // Logical units of 3/7 device pixels give a cosmetic pen's dashes
  // fractions.
  emf.SetMapMode(8).SetWindowExt(700, 700).SetViewportExt(300, 300);
  emf.Record(20, {7});                // SETROP2 R2_XORPEN
  emf.CreatePen(1, 1, 0, 0x0000FF);  // cosmetic dashed pen
  emf.Select(1);
  emf.MoveTo(10, 10).Record(54, {2000, 1500});  // LINETO
  emf.Rectangle(100, 100, 1500, 1100);
  emf.Eof();
  const fs::path path = zizi_test::ScratchDir() / "locale-dashes.emf";
  emf.WriteTo(path);
  PrintPage(pdf, path);
}

// The file a job writes under the named locale.
std::string RunUnder(const char* locale, const std::string& name, const Job& job) {
  EXPECT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
  ZADADU::clock_seam::Fix(1700000000);
  ZADADU::random_seam::Fix(11);
  const fs::path path = zizi_test::ScratchDir() / ("locale-" + name + "-" + locale + ".pdf");
  PPDF pdf = pdfNewPDF();
  EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
  job(pdf);
  EXPECT_EQ(pdfCloseFile(pdf), 1) << name << " under " << locale;
  pdfDeletePDF(pdf);
  ZADADU::random_seam::Reset();
  ZADADU::clock_seam::Reset();
  std::setlocale(LC_ALL, "C");
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << name << " under " << locale << ": " << check.output;
  return zizi_test::ReadWholeFile(path);
}

TEST(LocaleNumbers, FilesAreTheSameUnderCommaLocales) {
  std::vector<const char*> locales;
  for (const char* l : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_ALL, l) != nullptr) locales.push_back(l);
  }
  std::setlocale(LC_ALL, "C");
  if (locales.empty()) GTEST_SKIP() << "neither de_DE.UTF-8 nor fr_FR.UTF-8 can be made here";
  struct Case {
    const char* name;
    Job job;
  };
  std::vector<Case> cases = {{"wordspacing", WordSpacingPage}, {"quote", QuoteReplacement},
                             {"tagged", TaggedImport},         {"field", FieldImport},
                             {"dashes", DashedBitmapPage}};
  if (fs::exists(fs::path(ZIZI_SHARED_DIR) / "corpus" / "emf" / "test-031.emf")) {
    cases.push_back({"corpus", CorpusJob});
  } else {
    std::printf("no corpus: the print job is left out\n");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reference = RunUnder("C", c.name, c.job);
    ASSERT_FALSE(reference.empty());
    for (const char* l : locales) EXPECT_TRUE(RunUnder(l, c.name, c.job) == reference) << c.name << " differs under " << l;
  }
}

}  // namespace
