// Whole files imported with pdfImportPDFFile and their catalog objects with
// pdfImportCatalogObjects: pages, page labels, outlines, Info, attachments,
// scripts, collections and output intents, read back with qpdf, pikepdf,
// poppler and the engine's own importer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "import_output.h"
#include "import_support.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

// The script lies in the import directory beside the fixture directory, and args follow its path,
// so the first of them is the subcommand, such as labels or struct. Callers pass another script
// name only where the check lives elsewhere, as the outline comparison does. The result holds the
// exit status and the output, and most callers judge by the text.
ToolResult Check(const std::vector<std::string>& args, const char* script = "whole_file_check.py") {
  std::vector<std::string> argv = {"/usr/bin/python3", (FixtureDir().parent_path() / "import" / script).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

// Only line ends at the back go; blanks and leading text stay. The exact comparisons below, such
// as the one with "null", need this because print ends its output with a newline.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// source imported whole into a new document written to name.
struct WholeImport {
  // out is declared first, so the document exists before this body uses it. The constructor
  // neither asserts nor closes anything: the caller checks result and then calls pdfCloseFile on
  // out.pdf before an outside tool reads the output.
  WholeImport(const fs::path& source, const std::string& name) : out(name) {
    opened = pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr);
    // If the open fails, no import is tried and result stays -1, so a test that asserts on result
    // alone also catches a source that could not be opened.
    if (opened == 0) result = pdfImportPDFFile(out.pdf, 0, 1.0, 1.0);
  }
  ImportOutput out;
  int32_t opened = -1;
  int32_t result = -1;
};

// A file of pages 200 x 100, each filled with a grey of its own; catalog
// entries and more objects (numbered from pages + 3 on) as given.
std::string Pages(int count, const std::string& catalogKeys, const std::vector<std::string>& objects = {}) {
  // Objects are numbered in the order they are added: 1 is the catalog, 2 the page tree, page i
  // (from 0) is 3 + 2i and its content 4 + 2i. With three pages, these are 3, 5 and 7 with
  // contents 4, 6 and 8, and the extra objects start at 9. Callers write these numbers into their
  // references by hand, so a change of order here breaks them.
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < count; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  b.Add("<< /Type /Catalog /Pages 2 0 R " + catalogKeys + " >>");
  b.Add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int i = 0; i < count; ++i) {
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(4 + 2 * i) +
          " 0 R >>");
    // The grey level is a tenth of the page index, so page index 4 is filled with 0.4 and the
    // shades repeat after ten pages.
    b.Add(Stream(std::to_string(0.1 * (i % 10)) + " g 0 0 200 100 re f"));
  }
  // These come last, so the first one gets the number FirstFreeObject gives and the rest follow in
  // vector order.
  for (const std::string& o : objects) b.Add(o);
  return b.Build();
}

// The catalog and page tree take 1 and 2 and each page takes two numbers, so six pages use 3 to 14
// and this returns 15.
int32_t FirstFreeObject(int pages) { return 3 + 2 * pages; }

}  // namespace

TEST(WholeFileImport, DebianManualsKeepPagesLabelsOutlinesAndInfo) {
  const std::vector<fs::path> manuals = {"/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
                                         "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                                         "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"};
  // Counts the manuals found. A missing one is passed over, and the test is skipped only when none
  // of the three is installed.
  int tested = 0;
  for (size_t m = 0; m < manuals.size(); ++m) {
    const fs::path& source = manuals[m];
    if (!fs::exists(source)) continue;
    ++tested;
    SCOPED_TRACE(source.string());
    ImportOutput out("whole_manual_" + std::to_string(m) + ".pdf");
    if (m == 0) {
      // The wide form, under a name that is not ASCII.
      const fs::path copy = ScratchDir() / "Spezifikation-\xC3\xA4\xC3\xB6\xC3\xBC-\xE2\x82\xAC.pdf";
      // The scratch directory may still hold the copy of an earlier run, which copy_file would
      // otherwise report as an error.
      fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
      // The same name as the UTF-8 bytes above, in UTF-16: C3 A4 there is U+00E4 here and E2 82 AC
      // is U+20AC. The two spellings must stay in step, or the open looks for a file that was not
      // written.
      const std::u16string wide = u"Spezifikation-\u00E4\u00F6\u00FC-\u20AC.pdf";
      const std::u16string path = std::u16string(ScratchDir().u16string()) + u"/" + wide;
      // char16_t and uint16_t have the same width, so the cast only changes the pointer type;
      // c_str supplies the closing zero.
      ASSERT_EQ(pdfOpenImportFileW(out.pdf, reinterpret_cast<const uint16_t*>(path.c_str()), 0, nullptr), 0)
          << out.Last();
    } else {
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    }
    const int32_t pages = pdfGetInPageCount(out.pdf);
    ASSERT_GT(pages, 0);
    // The result is the number of the last destination page, which equals the page count only
    // because the document was empty. ArgumentsAndOffsets shows the difference: three pages placed
    // from page 3 on give 5.
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 0, 1.0, 1.0), pages) << out.Last();
    EXPECT_EQ(pdfGetPageCount(out.pdf), pages);
    // The catalog objects came once: a second call adds nothing.
    const int32_t bookmarks = pdfGetBookmarkCount(out.pdf);
    // All three counts are taken before the second call, so a list that came in twice would show
    // as a larger number afterwards.
    const int32_t labels = pdfGetPageLabelCount(out.pdf);
    const int32_t files = pdfGetEmbeddedFileCount(out.pdf);
    EXPECT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    EXPECT_EQ(pdfGetBookmarkCount(out.pdf), bookmarks);
    EXPECT_EQ(pdfGetPageLabelCount(out.pdf), labels);
    EXPECT_EQ(pdfGetEmbeddedFileCount(out.pdf), files);
    // The outside tools below read the file from disk, so the document has to be closed first.
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();

    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // rfind with position 0 looks at the start of the string only, so this asks whether the report
    // begins with "same". The script runs again for the message only if the comparison fails.
    EXPECT_EQ(Trim(Check({"labels", source.string(), out.path.string()}).output).rfind("same", 0), 0u)
        << Check({"labels", source.string(), out.path.string()}).output;
    const ToolResult outline = Check({"outline", source.string(), out.path.string()}, "catalog_import_check.py");
    EXPECT_EQ(Trim(outline.output).rfind("same", 0), 0u) << outline.output;
    // Both files go through the same tool and parser, so the comparison is between what pdfinfo
    // reads from each, not between raw Info dictionaries.
    const auto in = InfoFields(RunTool({"pdfinfo", source.string()}).output);
    const auto got = InfoFields(RunTool({"pdfinfo", out.path.string()}).output);
    EXPECT_EQ(got.at("Pages"), in.at("Pages"));
    for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator"}) {
      const auto x = in.find(key);
      const auto y = got.find(key);
      // A field missing on one side counts as empty, so an entry that is absent and one that is
      // empty compare as equal.
      EXPECT_EQ(x == in.end() ? "" : x->second, y == got.end() ? "" : y->second) << key;
    }
    // The first and last page stand for the whole file; in a one-page file both are page 1.
    for (int page : {1, pages}) EXPECT_LT(MeanDifference(source, out.path, page), 2.0) << "page " << page;
  }
  if (tested == 0) GTEST_SKIP() << "no manuals installed";
}

// Page-label ranges as the source gives them and as the document keeps them.
TEST(WholeFileImport, PageLabelRanges) {
  // One row of the table: labels is the value of the catalog's /PageLabels, and the other fields
  // say what the document must hold after the import.
  struct Case {
    const char* name;
    std::string labels;
    int32_t count;      // ranges kept; -1: refused, the import goes on without labels
    const char* first;  // the first range's style, first number and prefix
    // False where the ranges are kept in another form than the source writes them, so that the
    // script's comparison with the source is left out.
    bool sameAsSource = true;
  };
  // The text in first is Format, FirstPageNum and prefix joined by blanks. A range without /St
  // reads -1 as its first number, so a plain /r range gives "2 -1 " with an empty prefix, and the
  // range /S /a /St 7 /P (A-) gives "4 7 A-". /St 0 also reads as -1, the same as no /St at all.
  const std::vector<Case> cases = {
      {"decimal from 1 is no labels", "<< /Nums [0 << /S /D >>] >>", 0, ""},
      {"roman then decimal", "<< /Nums [0 << /S /r >> 4 << /S /D >>] >>", 2, "2 -1 "},
      {"prefix without numbers", "<< /Nums [0 << /P (Cover) >> 1 << /S /D /St 3 >>] >>", 2, "5 -1 Cover"},
      {"St 0 is none", "<< /Nums [0 << /S /A /St 0 >>] >>", 1, "3 -1 ", false},
      {"first key not 0", "<< /Nums [2 << /S /D >>] >>", -1, ""},
      {"unknown style", "<< /Nums [0 << /S /X >>] >>", -1, ""},
      {"Kids without ranges", "<< /Kids [] >>", 0, ""},
      {"Nums by reference", "{ref}", 2, "4 7 A-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string value = c.labels;
    std::vector<std::string> objects;
    // For six pages this is 15. The marker {ref} then becomes "<< /Nums 15 0 R >>", and the array
    // pushed below becomes object 15, the first one after the pages.
    const int32_t n = FirstFreeObject(6);
    if (value == "{ref}") {
      value = "<< /Nums " + std::to_string(n) + " 0 R >>";
      objects.push_back("[0 << /S /a /St 7 /P (A-) >> 3 << /S /R >>]");
    }
    const fs::path source = WriteScratchFile("labels_source.pdf", Pages(6, "/PageLabels " + value, objects));
    ImportOutput out("labels_out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
    const int32_t r = pdfImportPDFFile(out.pdf, 0, 1.0, 1.0);
    // A label tree that is refused does not fail the import: all six pages are expected in every
    // row, including those with count -1.
    ASSERT_EQ(r, 6) << out.Last();
    // A refused tree and an empty one both leave zero ranges, so -1 is mapped to 0 here.
    ASSERT_EQ(pdfGetPageLabelCount(out.pdf), c.count < 0 ? 0 : c.count);
    if (c.count > 0) {
      PageLabelInfo info{};
      ASSERT_EQ(pdfGetPageLabel(out.pdf, 0, &info), 1);
      // The prefix is read as bytes only when it is present and not marked as Unicode. PrefixLen
      // gives its length, so no closing zero is relied on.
      std::string prefix = info.Prefix != nullptr && info.PrefixUni == 0
                               ? std::string(static_cast<const char*>(info.Prefix), info.PrefixLen)
                               : "";
      EXPECT_EQ(std::to_string(info.Format) + " " + std::to_string(info.FirstPageNum) + " " + prefix, c.first);
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    // Without ranges there is nothing to compare, and rows with sameAsSource false differ from the
    // source on purpose.
    if (c.count > 0 && c.sameAsSource) {
      const ToolResult same = Check({"labels", source.string(), out.path.string()});
      EXPECT_EQ(Trim(same.output).rfind("same", 0), 0u) << same.output;
    }
  }
}

// ImportFlags | 1 asks for the pages as page content: every page keeps
// what it shows.
TEST(WholeFileImport, PagesAsPageContentKeepTheirText) {
  // Built by hand rather than with Pages because each page needs a font resource. The numbering is
  // the same: pages at 3, 5, 7 and 9, contents at 4, 6, 8 and 10, so the font added last becomes
  // object 11, which the pages name before it exists.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R 9 0 R] /Count 4 >>");
  for (int i = 0; i < 4; ++i) {
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(4 + 2 * i) +
          " 0 R /Resources << /Font << /F1 11 0 R >> >> >>");
    // Each page carries its own number in the text, so a page that received another page's content
    // would fail the search below.
    b.Add(Stream("BT /F1 12 Tf 10 50 Td (Words of page " + std::to_string(i + 1) + ") Tj ET"));
  }
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const fs::path source = WriteScratchFile("as-content-source.pdf", b.Build());
  ImportOutput out("as-content-out.pdf");
  // The bit is added to the flags already set rather than replacing them: 0x0FFFFFFE with 1 gives
  // 0x0FFFFFFF, the value expected again after the import.
  ASSERT_EQ(pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | 1), 1);
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  // Destination page 1 in an empty document puts the four pages at 1 to 4, so the result is 4.
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 4) << out.Last();
  // The document's flags are its own again.
  EXPECT_EQ(pdfGetImportFlags(out.pdf), 0x0FFFFFFF);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  for (int page = 1; page <= 4; ++page)
    EXPECT_NE(PdfToText(out.path, page).find("Words of page " + std::to_string(page)), std::string::npos)
        << "page " << page;
  // The page content is the page's own stream: no template stands for it.
  EXPECT_EQ(QpdfObjects(out.path).find("/Subtype /Form"), std::string::npos);
}

// pdfImportPDFFile's arguments and states.
TEST(WholeFileImport, ArgumentsAndOffsets) {
  // Three pages take objects 3 to 8, so the outline root is 9 and its item 10. The item's /Dest
  // names object 7, which is the third page (3 + 2 * 2).
  const fs::path source =
      WriteScratchFile("offset_source.pdf", Pages(3, "/PageLabels << /Nums [0 << /S /r >>] >> /Outlines 9 0 R",
                                                  {"<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
                                                   "<< /Title (Third) /Parent 9 0 R /Dest [7 0 R /Fit] >>"}));
  ImportOutput out("offset_out.pdf");
  EXPECT_LT(pdfImportPDFFile(out.pdf, 0, 1, 1), 0);  // no import file
  EXPECT_NE(out.Last().find("No open import file"), std::string::npos) << out.Last();
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  // An import file is open now, so the refusal comes from the zero in the third argument and not
  // from the state tested above.
  EXPECT_LT(pdfImportPDFFile(out.pdf, 0, 0, 1), 0);
  // Opens page 1 and leaves it open for the next call. Once pdfEndPage has run, it stays in the
  // document as an empty page before the imported ones.
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  EXPECT_LT(pdfImportPDFFile(out.pdf, 0, 1, 1), 0);  // a page is open
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  // From destination page 3 on: pages 3-5, after the empty page 2.
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 3, 1.0, 1.0), 5) << out.Last();
  // Page 1 was appended here, page 2 fills the gap up to the destination, and 3 to 5 are the three
  // imported pages.
  EXPECT_EQ(pdfGetPageCount(out.pdf), 5);
  ASSERT_EQ(pdfGetBookmarkCount(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  // The outline item reaches the third imported page: page 5.
  const ToolResult outline = RunTool({"qpdf", "--json", "--json-key=outlines", out.path.string()});
  // qpdf counts this position from 1. The source's third page lands on 3 + 3 - 1 = 5, so the
  // destination has to follow the page and not keep its old index.
  EXPECT_NE(outline.output.find("\"destpageposfrom1\": 5"), std::string::npos) << outline.output;
  // Labels keep the file's page indexes as they stand.
  const ToolResult labels = RunTool({"qpdf", "--json", "--json-key=pagelabels", out.path.string()});
  EXPECT_NE(labels.output.find("\"/S\": \"/r\""), std::string::npos) << labels.output;
}

// A cancel ends the loop; a fatal error while the pages come in frees the
// document, and the loop ends at once without touching a page of it.
TEST(WholeFileImport, CancelAndFatalErrorEndTheLoop) {
  // The callbacks are plain function pointers without captures, so they reach this record through
  // the void pointer handed over at registration. It must outlive the document, which is why the
  // caller owns it. cancelAt 0 cancels nothing, because the pages are reported from 1 on.
  struct Seen {
    int32_t progress = 0;
    int32_t reports = 0;
    int32_t cancelAt = 0;
  };
  // Runs one import from start to end and returns its result with the page count read straight
  // afterwards. It handles a bare PPDF instead of ImportOutput, because one of the runs gives the
  // document up midway.
  auto run = [](const std::string& bytes, Seen& seen, bool abortOnReport) {
    PPDF pdf = pdfNewPDF();
    // Called with the page number as the pages come in; a result other than 0 ends the loop.
    pdfSetProgressProc(pdf, &seen, nullptr, [](void* d, int32_t page) -> int32_t {
      auto* s = static_cast<Seen*>(d);
      ++s->progress;
      return page == s->cancelAt ? 1 : 0;
    });
    // The cancel run installs no error handler, so its Seen record changes through the progress
    // callback alone.
    if (abortOnReport)
      pdfSetOnErrorProc(pdf, &seen, [](void* d, int32_t, const char*, int32_t) -> int32_t {
        ++static_cast<Seen*>(d)->reports;
        return 1;  // give the document up
      });
    EXPECT_EQ(pdfCreateNewPDFA(pdf, (ScratchDir() / "loop_out.pdf").c_str()), 1);
    const fs::path source = WriteScratchFile("loop_source.pdf", bytes);
    EXPECT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0);
    const int32_t r = pdfImportPDFFile(pdf, 0, 1, 1);
    // Read before pdfDeletePDF, since the count is part of what the tests compare.
    const int32_t count = pdfGetPageCount(pdf);
    pdfDeletePDF(pdf);
    return std::make_pair(r, count);
  };
  Seen cancel;
  cancel.cancelAt = 2;
  // The callback stops at page 2 before that page is in the document: both the result and the page
  // count are 1, although progress was reported twice.
  EXPECT_EQ(run(Pages(4, ""), cancel, false), std::make_pair(1, 1));
  EXPECT_EQ(cancel.progress, 2);

  // Page 2 has a colour space of no known family: the warning aborts.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  // Objects 3, 5 and 6 are the pages and 4 is a content stream all three share, so the colour
  // space in page 2's resources is what sets that page apart.
  b.Add("<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>");
  b.Add(Stream("0 0 200 100 re f"));
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
        "/Resources << /ColorSpace << /Bad [/NoSuchFamily] >> >> >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>");
  Seen fatal;
  const auto [r, count] = run(b.Build(), fatal, true);
  EXPECT_LT(r, 0);
  // Exactly one report means that nothing more was raised after the handler gave the document up.
  EXPECT_EQ(fatal.reports, 1);
  // Pages 1 and 2 were reported and page 3 was not, so the loop ended in page 2.
  EXPECT_EQ(fatal.progress, 2);
  // No page may be counted any more; both 0 and a negative error value pass.
  EXPECT_LE(count, 0);
}

// An attachment qpdf adds (with its /CheckSum) to a manual comes along; the
// same file imported again, after the import file was closed and opened
// again, leaves one copy.
TEST(WholeFileImport, AttachmentComesOnceByItsChecksum) {
  const fs::path manual = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
  if (!fs::exists(manual)) GTEST_SKIP() << "shared-mime-info is not installed";
  // A header and 2000 rows such as "row 3,21" make a payload in which a shortened or shifted copy
  // shows up in the comparison.
  std::string data = "name,size\n";
  for (int i = 0; i < 2000; ++i) data += "row " + std::to_string(i) + "," + std::to_string(i * 7) + "\n";
  const fs::path payload = WriteScratchFile("attached-table.csv", data);
  const fs::path source = ScratchDir() / "manual-with-attachment.pdf";
  // The script writes source as a copy of the manual with the payload attached under the name
  // table.csv, which differs from the payload's own file name. The listing below is searched for
  // the attached name.
  ASSERT_EQ(Check({"attach", manual.string(), source.string(), "table.csv", payload.string()}).status, 0);

  ImportOutput out("attachment_out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  const int32_t pages = pdfGetInPageCount(out.pdf);
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 0, 1, 1), pages) << out.Last();
  ASSERT_EQ(pdfGetEmbeddedFileCount(out.pdf), 1);
  // Closing the import file makes the next import one from a newly opened file, so the attachment
  // has to be recognised by what the document itself holds.
  ASSERT_EQ(pdfCloseImportFile(out.pdf), 1);
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  // The second set of pages goes behind the first: with 10 pages it starts at 11 and ends at 20,
  // hence twice the page count. The pages double while the attachment count stays at 1.
  ASSERT_EQ(pdfImportPDFFile(out.pdf, pages + 1, 1, 1), 2 * pages) << out.Last();
  ASSERT_EQ(pdfGetEmbeddedFileCount(out.pdf), 1);
  FileSpecInfo info{};
  ASSERT_EQ(pdfGetEmbeddedFile(out.pdf, 0, &info, 1), 1) << out.Last();
  // This has to stop the test on a mismatch, because the next line reads data.size() bytes from
  // the buffer and would run past the end of a shorter one.
  ASSERT_EQ(info.BufSize, static_cast<int32_t>(data.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(info.Buffer), data.size()), data);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);

  const ToolResult list = RunTool({"pdfdetach", "-list", out.path.string()});
  EXPECT_NE(list.output.find("1 embedded files"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("table.csv"), std::string::npos) << list.output;
  const fs::path saved = ScratchDir() / "detached-table.csv";
  // A file left by an earlier run could otherwise stand in for one that pdfdetach did not write.
  // Removing a file that does not exist is no error.
  fs::remove(saved);
  ASSERT_EQ(RunTool({"pdfdetach", "-save", "1", "-o", saved.string(), out.path.string()}).status, 0);
  EXPECT_EQ(ReadWholeFile(saved), data);
}

// Attachments whose bytes are equal are other files under other names:
// first.txt and second.txt (the same bytes, checksums by qpdf) and
// third.txt come out as three, into a fresh document, beside the
// document's own attachment of the same bytes, and once each when the file
// is imported twice.
TEST(WholeFileImport, AttachmentsOfEqualBytesKeepTheirNames) {
  const fs::path dir = ScratchDir() / "equal-attachments";
  fs::create_directories(dir);
  const std::string same = "the same bytes\n";
  // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before qpdf reads them.
  std::ofstream(dir / "first.txt") << same;
  std::ofstream(dir / "second.txt") << same;
  std::ofstream(dir / "third.txt") << "other bytes\n";
  const fs::path base = WriteScratchFile("equal-attachments-base.pdf", Pages(1, ""));
  const fs::path source = dir / "three.pdf";
  // Each --add-attachment opens a group of options that its own "--" ends; without it qpdf would
  // read the next option as part of the same attachment.
  const ToolResult made = RunTool({"qpdf", base.string(), source.string(), "--add-attachment",
                                   (dir / "first.txt").string(), "--", "--add-attachment",
                                   (dir / "second.txt").string(), "--", "--add-attachment",
                                   (dir / "third.txt").string(), "--"});
  ASSERT_EQ(made.status, 0) << made.output;

  // The three rows vary what the document already holds when the file comes in: nothing, an
  // attachment of the same bytes under another name, or the result of a first import.
  struct Case {
    const char* name;
    bool own;     // the document attaches a file of the same bytes first
    int imports;  // how often the file comes in
    const char* expected;
  };
  // The expected names are in sorted order, as the script below prints them, which puts own.txt
  // between first.txt and second.txt.
  for (const Case& c : {Case{"fresh", false, 1, "first.txt second.txt third.txt"},
                        Case{"own", true, 1, "first.txt own.txt second.txt third.txt"},
                        Case{"twice", false, 2, "first.txt second.txt third.txt"}}) {
    SCOPED_TRACE(c.name);
    ImportOutput out(std::string("equal-attachments-") + c.name + ".pdf");
    if (c.own) {
      // Attached before the import, so the importer meets bytes the document already has under a
      // different name.
      ASSERT_GE(pdfAttachFileExA(out.pdf, same.data(), static_cast<uint32_t>(same.size()), "own.txt", "", 0), 0);
    }
    // The source has one page, so round i goes to page i + 1 and returns the same number: 1, then
    // 2. The file is opened again in the second round without an explicit close, unlike in the
    // test above.
    for (int i = 0; i < c.imports; ++i) {
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
      ASSERT_EQ(pdfImportPDFFile(out.pdf, i + 1, 1.0, 1.0), i + 1) << out.Last();
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    // Sorting the names makes the check independent of the order in which the output stores them.
    // A missing, renamed or extra attachment changes the line.
    const ToolResult list = RunTool({"/usr/bin/python3", "-c",
                                     "import sys, pikepdf\n"
                                     "pdf = pikepdf.open(sys.argv[1])\n"
                                     "print(' '.join(sorted(pdf.attachments)))",
                                     out.path.string()});
    EXPECT_EQ(Trim(list.output), c.expected);
  }
}

// A LibreOffice Impress export made when the test runs, as PDF/A-1b: its
// output intent comes with the profile's bytes.
TEST(WholeFileImport, ImpressPdfAExportKeepsItsOutputIntent) {
  const fs::path templ = "/usr/lib/libreoffice/share/template/common/presnt/Vivid.otp";
  if (!HaveTool("soffice") || !fs::exists(templ)) GTEST_SKIP() << "LibreOffice Impress is not installed";
  const fs::path dir = ScratchDir() / "impress-pdfa";
  fs::create_directories(dir);
  // soffice names its output after the input, so the copy's name decides that the export is
  // vivid-a1b.pdf. It also keeps the installed template out of the conversion.
  fs::copy_file(templ, dir / "vivid-a1b.otp", fs::copy_options::overwrite_existing);
  // A user profile inside the scratch directory keeps the run apart from the profile of whoever
  // runs the tests. The exit status is not looked at; whether the PDF exists decides.
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--convert-to",
           "pdf:impress_pdf_Export:{\"UseTaggedPDF\":{\"type\":\"boolean\",\"value\":\"true\"},"
           "\"SelectPdfVersion\":{\"type\":\"long\",\"value\":\"1\"}}",
           "--outdir", dir.string(), (dir / "vivid-a1b.otp").string()});
  const fs::path source = dir / "vivid-a1b.pdf";
  ASSERT_TRUE(fs::exists(source));
  ImportOutput out("impress_a1b_out.pdf");
  // The output names its intent as the source does when it is PDF/A too.
  ASSERT_EQ(pdfSetPDFVersion(out.pdf, 14), 1);
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 0, 1, 1), pdfGetInPageCount(out.pdf)) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  const std::string in = Check({"intents", source.string()}).output;
  // Checked before the comparison, since two empty reports would be equal as well.
  EXPECT_NE(in.find("GTS_PDFA1"), std::string::npos) << in;
  // The whole report is compared, so a difference in anything the script prints about the intents
  // fails the test.
  EXPECT_EQ(Check({"intents", out.path.string()}).output, in);
}

// The catalog steps and their import-flag gates, on files made here; the
// output read back with pikepdf.
TEST(WholeFileImport, CatalogStepsAndGates) {
  // The sources here have one page, which uses objects up to 4. The file specification is
  // therefore object 5 and points to the data in object 6, matching the (a.txt) 5 0 R in the
  // catalog strings.
  const std::string attachment =
      "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 6 0 R >> >>";
  const std::string attachmentData = Stream("hello", "/Type /EmbeddedFile /Params << /Size 5 >>");
  // expected lists pieces that must occur in the script's summary; absent lists keys that must not
  // occur in it, written without their quotes.
  struct Case {
    const char* name;
    std::string catalog;
    std::vector<std::string> objects;  // from object 5 on
    int32_t flags;                     // 0: the default
    std::vector<std::string> expected; // pieces of the JSON summary
    std::vector<std::string> absent;
  };
  // What pdfGetImportFlags returns for a document whose flags were not changed; the rows with
  // flags 0 compare against it after the import.
  const int32_t defaults = 0x0FFFFFFE;
  // Most gate rows clear one bit of the defaults and expect that step's key to be missing:
  // 0x400000 for the collection, 0x200000 for attachments. With 0x2000 cleared the key stays, but
  // holds only the document's own script. The last row sets 0x10000000 instead, which holds back
  // attachments and collection together although their own bits are still on. In the clash row the
  // document's init stays and the file's other is added beside it.
  const std::vector<Case> cases = {
      {"XFA pairs in file order",
       "/AcroForm << /Fields [] /XFA [(preamble) 5 0 R %c\n (template) 6 0 R (postamble) 7 0 R] >>",
       {Stream("<a/>"), Stream("<b/>"), Stream("<c/>")}, 0,
       {"\"xfa\": [\"preamble=<a/>\", \"template=<b/>\", \"postamble=<c/>\"]"}, {}},
      {"XFA one stream", "/AcroForm << /Fields [] /XFA 5 0 R >>", {Stream("<xdp/>")}, 0,
       {"\"xfa\": [\"<xdp/>\"]"}, {}},
      {"NeedAppearances", "/AcroForm << /Fields [] /NeedAppearances true /XFA 5 0 R >>", {Stream("<x/>")}, 0,
       {"\"needappearances\": true"}, {}},
      {"collection view and sort",
       "/Collection << /Type /Collection /View /T /Sort << /A [true false] /S [/N /Size] >> >>", {}, 0,
       {"\"view\": \"/T\"", "\"sort\": [\"/N\", \"/Size\"]", "\"ascending\": [true, false]"}, {}},
      {"collection without view", "/Collection << /Type /Collection >>", {}, 0, {"\"view\": \"None\""}, {}},
      {"collection gate off", "/Collection << /View /D >>", {}, defaults & ~0x400000, {}, {"view"}},
      {"JavaScript names clash", "/Names << /JavaScript << /Names [(init) 5 0 R (other) 6 0 R] >> >>",
       {"<< /S /JavaScript /JS (app.alert\\(1\\);) >>", "<< /S /JavaScript /JS (app.alert\\(2\\);) >>"}, 0,
       {"\"js\": [\"init=keep();\", \"other=app.alert(2);\"]"}, {}},
      {"JavaScript gate off", "/Names << /JavaScript << /Names [(other) 5 0 R] >> >>",
       {"<< /S /JavaScript /JS (x) >>"}, defaults & ~0x2000, {"\"js\": [\"init=keep();\"]"}, {}},
      {"attachment", "/Names << /EmbeddedFiles << /Names [(a.txt) 5 0 R] >> >>", {attachment, attachmentData}, 0,
       {"\"files\": [\"a.txt\"]"}, {}},
      {"attachments gate off", "/Names << /EmbeddedFiles << /Names [(a.txt) 5 0 R] >> >>",
       {attachment, attachmentData}, defaults & ~0x200000, {}, {"files"}},
      {"suppression bit 28", "/Names << /EmbeddedFiles << /Names [(a.txt) 5 0 R] >> >> /Collection << /View /D >>",
       {attachment, attachmentData}, defaults | 0x10000000, {}, {"files", "view"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = WriteScratchFile("steps_source.pdf", Pages(1, c.catalog, c.objects));
    ImportOutput out("steps_out.pdf");
    // Every row starts with this script, so the JavaScript rows can show both that it survives and
    // that a script of the same name from the file does not replace it.
    ASSERT_GE(pdfAddJavaScriptA(out.pdf, "init", "keep();"), 0);
    // Has to come before the import, which reads the flags. Zero is the table's mark for leaving
    // them alone and is not itself set.
    if (c.flags != 0) {
      ASSERT_EQ(pdfSetImportFlags(out.pdf, c.flags), 1);
    }
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0);
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 0, 1, 1), 1) << out.Last();
    // The import must hand the flags back as the caller left them.
    EXPECT_EQ(pdfGetImportFlags(out.pdf), c.flags != 0 ? c.flags : defaults);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0) << QpdfCheck(out.path).output;
    const std::string summary = Check({"catalog", out.path.string()}).output;
    for (const std::string& piece : c.expected) EXPECT_NE(summary.find(piece), std::string::npos) << summary;
    for (const std::string& key : c.absent)
      EXPECT_EQ(summary.find("\"" + key + "\""), std::string::npos) << summary;
  }
}

namespace {

// A one-page file tagged by the given structure objects (from object 5 on,
// the root first).
std::string Tagged(const std::vector<std::string>& objects) {
  // The single page takes objects 3 and 4, so the first string becomes object 5, the one the
  // catalog names as the structure root. Structure objects refer to the page as 3 0 R.
  return Pages(1, "/StructTreeRoot 5 0 R /MarkInfo << /Marked true >>", objects);
}

// Returns the script's summary of the structure tree without its line end. For a file without a
// tree it is "null", which StructureTreeCases compares exactly.
std::string StructOf(const fs::path& pdf) { return Trim(Check({"struct", pdf.string()}).output); }

}  // namespace

// A file the engine tags itself stays tagged with the same elements.
TEST(WholeFileImport, EngineTaggedFileKeepsItsElements) {
  const fs::path source = ScratchDir() / "tagged_source.pdf";
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfCreateNewPDFA(pdf, source.c_str()), 1);
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  // Each page gets two tagged pieces, a text and a rectangle, so the import has to keep marked
  // content of two pages apart.
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfSetFontA(pdf, "DejaVu Sans", 0, 12, 1, 0), 0);
    ASSERT_GE(pdfOpenTagA(pdf, 25, "en", "A paragraph", nullptr), 0);
    ASSERT_GE(pdfWriteTextA(pdf, 50, 700, "Tagged text"), 0);
    ASSERT_GE(pdfCloseTag(pdf), 0);
    ASSERT_GE(pdfOpenTagA(pdf, 9, nullptr, "A box", nullptr), 0);
    ASSERT_GE(pdfRectangle(pdf, 50, 500, 100, 100, 1), 0);
    ASSERT_GE(pdfCloseTag(pdf), 0);
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  // The source is finished and its document released before the importer opens the same path.
  pdfDeletePDF(pdf);

  WholeImport in(source, "tagged_out.pdf");
  ASSERT_EQ(in.result, 2) << in.out.Last();
  ASSERT_EQ(pdfCloseFile(in.out.pdf), 1) << in.out.Last();
  EXPECT_EQ(QpdfCheck(in.out.path).status, 0);
  EXPECT_EQ(InfoFields(RunTool({"pdfinfo", in.out.path.string()}).output).at("Tagged"), "yes");
  const std::string structure = RunTool({"pdfinfo", "-struct", in.out.path.string()}).output;
  // Looked for first, because two files without any structure would also give equal listings.
  EXPECT_NE(structure.find("Figure"), std::string::npos) << structure;
  EXPECT_EQ(structure, RunTool({"pdfinfo", "-struct", source.string()}).output);
}

// An Impress template exported tagged by LibreOffice when the test runs.
TEST(WholeFileImport, ImpressTaggedExportStaysTagged) {
  const fs::path templ = "/usr/lib/libreoffice/share/template/common/presnt/Candy.otp";
  if (!HaveTool("soffice") || !fs::exists(templ)) GTEST_SKIP() << "LibreOffice Impress is not installed";
  const fs::path dir = ScratchDir() / "impress-tagged";
  fs::create_directories(dir);
  fs::copy_file(templ, dir / "candy-tagged.otp", fs::copy_options::overwrite_existing);
  // As in the PDF/A test, the output takes its name from the copy, the profile lies in the scratch
  // directory and success is judged by the file being there. This export asks only for tags, not
  // for a PDF version.
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--convert-to",
           "pdf:impress_pdf_Export:{\"UseTaggedPDF\":{\"type\":\"boolean\",\"value\":\"true\"}}", "--outdir",
           dir.string(), (dir / "candy-tagged.otp").string()});
  const fs::path source = dir / "candy-tagged.pdf";
  ASSERT_TRUE(fs::exists(source));
  WholeImport in(source, "impress_tagged_out.pdf");
  // WholeImport leaves the import file open, so its page count can still be asked for here.
  ASSERT_EQ(in.result, pdfGetInPageCount(in.out.pdf)) << in.out.Last();
  ASSERT_EQ(pdfCloseFile(in.out.pdf), 1) << in.out.Last();
  EXPECT_EQ(QpdfCheck(in.out.path).status, 0);
  // Compared with what the source says rather than with a fixed "yes", so the check follows
  // whatever LibreOffice produced.
  EXPECT_EQ(InfoFields(RunTool({"pdfinfo", in.out.path.string()}).output).at("Tagged"),
            InfoFields(RunTool({"pdfinfo", source.string()}).output).at("Tagged"));
  EXPECT_EQ(RunTool({"pdfinfo", "-struct", in.out.path.string()}).output,
            RunTool({"pdfinfo", "-struct", source.string()}).output);
}

// Tagged annotations keep their /Annot elements: each element's OBJR names
// the imported annotation, whose /StructParent leads back to it. A deleted
// annotation leaves its element without the reference.
TEST(WholeFileImport, TaggedAnnotationsKeepTheirObjectReferences) {
  const fs::path source = ScratchDir() / "tagged_annots_source.pdf";
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfCreateNewPDFA(pdf, source.c_str()), 1);
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "DejaVu Sans", 0, 12, 1, 0), 0);
  // Three annotations of different subtypes, none tagged by hand: the elements they carry come
  // from the engine because the document has a structure tree.
  ASSERT_GE(pdfTextAnnotA(pdf, 50, 700, 100, 50, "me", "A note", 0, 0), 0);
  ASSERT_GE(pdfWebLinkA(pdf, 50, 600, 100, 20, "https://example.invalid/"), 0);
  ASSERT_GE(pdfStampAnnotA(pdf, 0, 200, 700, 100, 40, "me", "subject", "comment"), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  const fs::path script = FixtureDir().parent_path() / "document" / "annot_check.py";
  // Makes sure that the source really holds all three subtypes; otherwise the checks of the
  // imported file could pass on too few annotations.
  const std::string before = RunTool({"/usr/bin/python3", script.string(), source.string()}).output;
  for (const char* subtype : {"Text", "Link", "Stamp"})
    ASSERT_NE(before.find(std::string("Subtype=/") + subtype), std::string::npos) << before;

  // The first round imports and closes; the second also deletes the stamp between the two steps.
  // Both start from the same source file.
  for (const bool deleteStamp : {false, true}) {
    SCOPED_TRACE(deleteStamp);
    WholeImport in(source, "tagged_annots_out.pdf");
    ASSERT_EQ(in.result, 1) << in.out.Last();
    if (deleteStamp) {
      bool deleted = false;
      for (int32_t i = 0; i < pdfGetAnnotCount(in.out.pdf); ++i) {
        AnnotationInfoEx annot{};
        // Entries already marked as deleted are passed over, so the stamp is deleted once and
        // deleted keeps the result of that call.
        if (pdfGetAnnotEx(in.out.pdf, i, &annot) == 1 && !annot.Deleted && annot.Type == 13)  // Stamp
          deleted = pdfDeleteAnnotation(in.out.pdf, i) == 1;
      }
      ASSERT_TRUE(deleted);
    }
    ASSERT_EQ(pdfCloseFile(in.out.pdf), 1) << in.out.Last();
    EXPECT_EQ(QpdfCheck(in.out.path).status, 0) << QpdfCheck(in.out.path).output;
    const std::string report = RunTool({"/usr/bin/python3", script.string(), in.out.path.string()}).output;
    std::istringstream lines(report);
    int tagged = 0;
    for (std::string line; std::getline(lines, line);) {
      // Popup lines are left out of both the check and the count, so the total below covers the
      // text note, the link and the stamp.
      if (line.find("Subtype=/Popup") != std::string::npos) continue;
      EXPECT_NE(line.find("Struct=Annot+OBJR"), std::string::npos) << line;
      ++tagged;
    }
    // All three annotations remain in the first round, and two once the stamp is gone.
    EXPECT_EQ(tagged, deleteStamp ? 2 : 3) << report;
    const std::string tree = StructOf(in.out.path);
    // "Annot[]" is an element with no kids. It must appear exactly when the stamp was deleted: its
    // element stays in the tree, only without the reference.
    EXPECT_EQ(tree.find("Annot[]") != std::string::npos, deleteStamp) << tree;
  }
}

// Structure trees made here: kids, attributes, classes, roles and the
// parent tree come back as they were; broken ones leave no tree.
TEST(WholeFileImport, StructureTreeCases) {
  // The strings are numbered by their place in each row: root 5, document 6, paragraph 7, figure
  // 8, parent tree 9 and attribute stream 10. A row that replaces one of them must keep its place,
  // or the references point to the wrong objects.
  const std::string root =
      "<< /Type /StructTreeRoot /K [6 0 R] /ParentTree 9 0 R /RoleMap << /Heading /H1 >> "
      "/ClassMap << /Red << /O /Layout /Color [1 0 0] >> >> >>";
  const std::string document = "<< /Type /StructElem /S /Document /P 5 0 R /K [7 0 R 8 0 R] >>";
  // The kids mix the two ways to name marked content, a bare number 5 and an MCR dictionary with
  // 6, which the summary prints as P[5,mcr6. The attributes mix names, null, numbers and a key
  // that is not a known one.
  const std::string paragraph =
      "<< /S /P /P 6 0 R /Pg 3 0 R /K [5 << /Type /MCR /MCID 6 /Pg 3 0 R >>] /C /Red "
      "/A << /O /Layout /BorderStyle [/Solid null /Dashed /None] /Width /Auto /BackgroundColor [1 0 0] "
      "/NotAKey 5 >> >>";
  // The OBJR names the page object 3 and not an annotation. The expected Figure[7] shows that this
  // kid is dropped while the marked content 7 stays.
  const std::string figure = "<< /S /Figure /P 6 0 R /K [<< /Type /OBJR /Obj 3 0 R >> 7] /A 10 0 R >>";
  // Key 0 holds an array with a null in its first place and key 1 names the figure directly; the
  // summary shows them as 0:[null,P] and 1:Figure.
  const std::string parents = "<< /Nums [0 [null 7 0 R] 1 8 0 R] >>";
  // An attribute object may be a stream, so its data abc has to come along with its keys.
  const std::string attrStream = Stream("abc", "/O /Layout /Width [10 20]");
  struct Case {
    const char* name;
    std::vector<std::string> objects;
    std::vector<std::string> expected;  // pieces of the summary; empty: no tree
  };
  // A missing /P or a loop in the parent tree costs the whole tree, which an empty list of pieces
  // stands for. In the loop rows node 9 lists itself, or reaches itself again through node 10. A
  // figure that is its own parent does not cost the tree: the paragraph must still be there.
  const std::vector<Case> cases = {
      {"whole tree",
       {root, document, paragraph, figure, parents, attrStream},
       {"Document[P[5,mcr6]", "/BorderStyle=[ /Solid null /Dashed /None ]", "/Width=/Auto",
        "/BackgroundColor=[ 1 0 0 ]", "c/Red", "Figure[7]{stream:abc}", "\"0:[null,P]\"", "\"1:Figure\"",
        "\"/Heading=/H1\"", "\"classes\": [\"/Red\"]"}},
      {"element without P", {root, document, paragraph, "<< /S /Figure /K 7 >>", parents, attrStream}, {}},
      {"self-parented element",
       {root, document, paragraph, "<< /S /Figure /P 8 0 R /K 7 >>", parents, attrStream},
       {"Document[P[5,mcr6]"}},
      {"cyclic parent-tree kids", {root, document, paragraph, figure, "<< /Kids [9 0 R] >>", attrStream}, {}},
      {"parent-tree node listed twice",
       {root, document, paragraph, figure, "<< /Kids [10 0 R] >>", "<< /Kids [9 0 R 10 0 R] >>"}, {}},
      // A /Pg that names no page costs the element its page, not the tree.
      {"page reference of no page",
       {root, document, "<< /S /P /P 6 0 R /Pg 6 0 R /K 5 >>", figure, parents, attrStream},
       {"Document[Figure[7]{stream:abc}]", "\"1:Figure\"", "\"/Heading=/H1\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WholeImport in(WriteScratchFile("struct_source.pdf", Tagged(c.objects)), "struct_out.pdf");
    // The page is expected in every row, so a broken structure tree must not fail the import
    // itself.
    ASSERT_EQ(in.result, 1) << in.out.Last();
    ASSERT_EQ(pdfCloseFile(in.out.pdf), 1) << in.out.Last();
    EXPECT_EQ(QpdfCheck(in.out.path).status, 0) << QpdfCheck(in.out.path).output;
    const std::string summary = StructOf(in.out.path);
    // With no pieces the loop below has nothing to check, so this comparison is the row's whole
    // test of the tree.
    if (c.expected.empty()) {
      EXPECT_EQ(summary, "null");
    }
    for (const std::string& piece : c.expected) EXPECT_NE(summary.find(piece), std::string::npos) << summary;
  }
}

// A chain of 100000 nested elements, each the single kid of the one
// before, is imported from a work list, each element once: no recursion,
// and a kid found again through its own kid's /P is not built twice.
TEST(WholeFileImport, DeepElementChainEnds) {
  constexpr int kDepth = 100000;
  std::vector<std::string> objects = {"<< /Type /StructTreeRoot /K 6 0 R >>"};
  for (int i = 0; i < kDepth; ++i) {
    const std::string parent = std::to_string(5 + i);
    // Element i is object 6 + i, so its parent is 5 + i (the root for i = 0) and its kid 7 + i.
    // The last one, object 100005, has no further element and takes marked content 0 as its kid,
    // which ends the chain.
    const std::string kids = i + 1 < kDepth ? std::to_string(7 + i) + " 0 R" : "0";
    objects.push_back("<< /S /Div /P " + parent + " 0 R /Pg 3 0 R /K " + kids + " >>");
  }
  WholeImport in(WriteScratchFile("deep_struct_source.pdf", Tagged(objects)), "deep_struct_out.pdf");
  ASSERT_EQ(in.result, 1) << in.out.Last();
  ASSERT_EQ(pdfCloseFile(in.out.pdf), 1) << in.out.Last();
  EXPECT_EQ(QpdfCheck(in.out.path).status, 0);
  // Counts the objects in the file instead of walking the tree, so the check does not recurse
  // either. An element built twice would raise the sum above kDepth and a lost one would lower it.
  const ToolResult count = RunTool(
      {"/usr/bin/python3", "-c",
       "import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
       "print(sum(1 for o in p.objects if isinstance(o, pikepdf.Dictionary) and o.get('/S') == '/Div'))",
       in.out.path.string()});
  EXPECT_EQ(Trim(count.output), std::to_string(kDepth));
}

// An attachment claiming /DL 2147483647 that inflates to 300 MiB: the
// claimed size neither sizes nor caps decompression, which stops at the
// import cap and is refused with 170.
TEST(WholeFileImport, HostileAttachmentSizeIsRefused) {
  const fs::path deflated = ScratchDir() / "zeros-300mib.z";
  // Compresses 300 blocks of 1 MiB one after another, so the 300 MiB are not held in memory at
  // once and only the much smaller deflated file is read back here.
  ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                     "import sys, zlib\n"
                     "c = zlib.compressobj(9)\n"
                     "block = bytes(1 << 20)\n"
                     "with open(sys.argv[1], 'wb') as f:\n"
                     "    for _ in range(300): f.write(c.compress(block))\n"
                     "    f.write(c.flush())\n",
                     deflated.string()})
                .status,
            0);
  const std::string data = ReadWholeFile(deflated);
  // The file specification is object 5 and the stream object 6. Both /DL and /Size claim
  // 2147483647, the largest signed 32-bit value, far above the 300 MiB the data really inflates
  // to.
  const std::string source = Pages(1, "/Names << /EmbeddedFiles << /Names [(zeros.bin) 5 0 R] >> >>",
                                   {"<< /Type /Filespec /F (zeros.bin) /EF << /F 6 0 R >> >>",
                                    Stream(data, "/Type /EmbeddedFile /Filter /FlateDecode /DL 2147483647 "
                                                 "/Params << /Size 2147483647 >>")});
  ImportOutput out("hostile_attachment_out.pdf");
  std::vector<int32_t> codes;
  // The handler gets an index and stores it with 100 added, so the 170 expected at the end is
  // index 70. It returns 0, which lets the engine go on, while the 1 in the loop test gives the
  // document up.
  pdfSetOnErrorProc(out.pdf, &codes, [](void* d, int32_t index, const char*, int32_t) -> int32_t {
    static_cast<std::vector<int32_t>*>(d)->push_back(index + 100);
    return 0;
  });
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, WriteScratchFile("hostile_attachment.pdf", source).c_str(), 0, nullptr), 0);
  // The import itself succeeds and the attachment is listed; the refusal comes when its data is
  // asked for below.
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 0, 1, 1), 1);
  ASSERT_EQ(pdfGetEmbeddedFileCount(out.pdf), 1);
  FileSpecInfo info{};
  EXPECT_EQ(pdfGetEmbeddedFile(out.pdf, 0, &info, 1), 0);
  // Stops the test if nothing was reported, because back() on an empty vector is undefined.
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 170);
}

// The import file's viewer flags and print settings fill only what the
// document left unset; the flags come as a whole, never OR-ed in.
TEST(WholeFileImport, ViewerFlagsAndPrintSettingsFillOnlyWhatIsUnset) {
  // /HideToolbar and /Direction together give the 0x81 of the table and /NumCopies gives the 3.
  // The string lives outside the loop, so the buffer each round opens stays valid until its
  // document is finished.
  const std::string bytes = Pages(1, "/ViewerPreferences << /HideToolbar true /Direction /R2L /NumCopies 3 >>");
  struct Case {
    int32_t prefs, copies;  // the caller's; 0 and -1: unset
    int32_t wantPrefs, wantCopies;
  };
  // The first row leaves both unset and takes both from the file. The second sets both and keeps
  // them: the flags stay 0x4, where OR-ing would give 0x85. The third sets only the flags, which
  // shows that flags and copies are decided separately.
  const Case cases[] = {{0, -1, 0x81, 3}, {0x4, 5, 0x4, 5}, {0x4, -1, 0x4, 3}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    ImportOutput out("whole_viewer_flags_" + std::to_string(i) + ".pdf");
    // Skipped for 0, so that the flags of the first row are truly untouched by the caller.
    if (c.prefs != 0) pdfSetViewerPreferences(out.pdf, c.prefs, 0);
    // Called in every round; -1 as the number of copies leaves that setting open for the file to
    // fill.
    ASSERT_EQ(pdfSetPrintSettings(out.pdf, 0, -1, c.copies, 0, nullptr, 0), 1);
    ASSERT_EQ(pdfOpenImportBuffer(out.pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0);
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 0, 1.0, 1.0), 1) << out.Last();
    // Starting at -1 makes a call that writes nothing show up, since no row expects that value.
    int32_t prefs = -1, additional = -1;
    ASSERT_EQ(pdfGetViewerPrefrences(out.pdf, &prefs, &additional), 1);
    EXPECT_EQ(prefs, c.wantPrefs);
    TPDFPrintSettings settings;
    ASSERT_EQ(pdfGetPrintSettings(out.pdf, &settings), 1);
    EXPECT_EQ(settings.NumCopies, c.wantCopies);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
  }
}
