// A caller's mistake or a damaged input costs that one call: the open
// document, its pages and the file it goes to survive, and what is written
// is valid.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "document/lifecycle_support.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Deletes the directory before creating it, so an out.pdf left by an earlier run or loop pass
// cannot satisfy a later check. The name is the only key: two tests that use the same one share,
// and wipe, the same directory.
fs::path FreshDir(const std::string& name) {
  const fs::path dir = zizi_test::ScratchDir() / ("bad_calls_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A document with one finished page going to dir/out.pdf.
struct FileDocument {
  // The checks are EXPECT and not ASSERT because the ASSERT macros return from the function, which
  // a constructor does not allow. The log is attached before the first call, so a failure during
  // the setup is recorded too.
  explicit FileDocument(const fs::path& dir) : pdf(pdfNewPDF()), path(dir / "out.pdf") {
    log.Attach(pdf);
    EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
    EXPECT_EQ(pdfAppend(pdf), 1);
    EXPECT_EQ(pdfRectangle(pdf, 100, 100, 200, 200, 1), 1);
    EXPECT_EQ(pdfEndPage(pdf), 1);
  }
  // The body runs before the members are destroyed, so the attached log still exists while the
  // instance is deleted.
  ~FileDocument() { pdfDeletePDF(pdf); }
  // The fallback text lets a test compare or print the result even when nothing was reported,
  // without touching a null report.
  std::string Last() const { return log.Last() != nullptr ? log.Last()->message : "(no report)"; }

  // Owned by this struct and deleted in its destructor, so pass a FileDocument by reference, as
  // ExpectWritten takes it.
  PPDF pdf;
  fs::path path;
  lifecycle_test::ErrorLog log;
};

// The document is still open and writes its page to its own file.
void ExpectWritten(FileDocument& doc, const std::string& label) {
  // Closes the document, so it has to be the last step on it. Exactly one page is expected: a test
  // that appended pages must delete them first. A failed ASSERT below leaves only this helper, and
  // the calling test goes on.
  EXPECT_EQ(pdfHaveOpenDoc(doc.pdf), 1) << label;
  ASSERT_EQ(pdfCloseFile(doc.pdf), 1) << label << ": " << doc.Last();
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(doc.path);
  EXPECT_EQ(check.status, 0) << label << ": " << check.output;
  EXPECT_EQ(zizi_test::RunTool({"qpdf", "--show-npages", doc.path.string()}).output, "1\n") << label;
}

}  // namespace

TEST(LostWork, AFailedCallLeavesTheDocumentAndItsFile) {
  struct Case {
    const char* label;
    std::function<int32_t(PPDF, const fs::path&)> call;
    // The whole message is compared, so it also tells at which stage the call gave up: "Cannot
    // open file!" or "Unknown metafile format!".
    const char* message;
  };
  const Case cases[] = {
      {"measuring a file shorter than a header",
       [](PPDF pdf, const fs::path& dir) {
         // Fifty bytes are fewer than the 88 of the smallest EMF header. The file itself exists
         // and opens, so the refusal has to come from its content.
         const fs::path shortFile = zizi_test::WriteScratchFile("bad_calls_short.emf", std::string(50, 'x'));
         (void)dir;
         TRectL rect;
         return pdfGetLogMetafileSize(pdf, shortFile.c_str(), &rect);
       },
       "GetLogMetafileSize: Unknown metafile format!"},
      {"measuring a folder",
       [](PPDF pdf, const fs::path& dir) {
         TRectL rect;
         return pdfGetLogMetafileSize(pdf, dir.c_str(), &rect);
       },
       "GetLogMetafileSize: Cannot open file!"},
      {"inserting a folder",
       [](PPDF pdf, const fs::path& dir) {
         // A metafile is inserted into an open page, so the finished page is opened again. The
         // result is kept in r and the page ended before returning, because ExpectWritten closes
         // the document next. The message compared later must still be the one of the insert.
         EXPECT_EQ(pdfEditPage(pdf, 1), 1);
         const int32_t r = pdfInsertMetafile(pdf, dir.c_str(), 0, 0, 100, 100);
         EXPECT_EQ(pdfEndPage(pdf), 1);
         return r;
       },
       "InsertMetafile: Cannot open file!"},
      {"redirecting into a folder that does not exist",
       [](PPDF pdf, const fs::path& dir) { return pdfOpenOutputFileA(pdf, (dir / "missing" / "x.pdf").c_str()); },
       "OpenOutputFile: Cannot open file!"},
  };
  for (const Case& c : cases) {
    // Each case gets an emptied directory and a new document, since ExpectWritten closes the
    // document at the end of the pass. The document is destroyed before the next pass removes the
    // directory.
    const fs::path dir = FreshDir("lost_work");
    FileDocument doc(dir);
    EXPECT_EQ(c.call(doc.pdf, dir), 0) << c.label;
    EXPECT_EQ(doc.Last(), c.message) << c.label;
    ExpectWritten(doc, c.label);
  }
}

TEST(LostWork, ASecondCloseOfAMemoryDocumentKeepsItsBuffer) {
  PPDF pdf = pdfNewPDF();
  lifecycle_test::ErrorLog log;
  log.Attach(pdf);
  // A null path makes a document in memory; its bytes are fetched with pdfGetBuffer after the
  // close.
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  uint32_t size = 0;
  const uint8_t* first = pdfGetBuffer(pdf, &size);
  ASSERT_NE(first, nullptr);
  // The bytes are copied before the second close, so the later comparison is by content and does
  // not depend on the first pointer staying valid.
  const std::string bytes(reinterpret_cast<const char*>(first), size);
  // The first close left the finished file in memory, so there is nothing to close. The call must
  // fail with the state category and leave the buffer alone.
  EXPECT_EQ(pdfCloseFile(pdf), 0);
  ASSERT_NE(log.Last(), nullptr);
  EXPECT_EQ(log.Last()->message, "CloseFile: An open document is already in memory!");
  EXPECT_EQ(log.Last()->category, PDF_ERR_STATE);
  uint32_t again = 0;
  const uint8_t* still = pdfGetBuffer(pdf, &again);
  // An ASSERT, because the next line reads that many bytes from the second pointer.
  ASSERT_EQ(again, size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(still), again), bytes);
  EXPECT_EQ(zizi_test::QpdfCheckBytes(bytes).status, 0);
  // A new document after freeing is written as usual.
  ASSERT_EQ(pdfFreePDF(pdf), 1);
  // The finished document has to be freed first; then the same instance accepts a new one.
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  EXPECT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
}

// An unpaired surrogate names no file: the path is refused, and no file is
// made under what is left of the name.
TEST(LostWork, InvalidUtf16PathsAreRefused) {
  const fs::path dir = FreshDir("utf16");
  const std::u16string base = dir.u16string();
  // The literals are split after the escape because a hex escape takes every hex digit that
  // follows, and the b of "b.pdf" is one. The three names hold a high surrogate without its
  // partner, a low one on its own, and a high one at the very end of the string.
  const std::u16string names[] = {base + u"/a\xD800" u"b.pdf", base + u"/a\xDC00" u"b.pdf",
                                  base + u"/ab.pdf\xD83D"};
  for (const std::u16string& name : names) {
    PPDF pdf = pdfNewPDF();
    lifecycle_test::ErrorLog log;
    log.Attach(pdf);
    // The function takes UTF-16 as uint16_t, while the string holds char16_t of the same width,
    // hence the cast.
    EXPECT_EQ(pdfCreateNewPDFW(pdf, reinterpret_cast<const uint16_t*>(name.c_str())), 0);
    ASSERT_NE(log.Last(), nullptr);
    EXPECT_EQ(log.Last()->message, "CreateNewPDFW: Invalid value!");
    EXPECT_EQ(log.Last()->category, PDF_ERR_ARGUMENT);
    // The refused name must not leave a half-created document, or the creation that follows would
    // not start from a clean state.
    EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
    // The redirection refuses it the same way and keeps the output.
    ASSERT_EQ(pdfCreateNewPDFA(pdf, (dir / "kept.pdf").c_str()), 1);
    // The document already goes to kept.pdf. After the refusal the close must still write there,
    // which the qpdf check at the end of the pass confirms.
    EXPECT_EQ(pdfOpenOutputFileW(pdf, reinterpret_cast<const uint16_t*>(name.c_str())), 0);
    EXPECT_EQ(log.Last()->message, "OpenOutputFile: Invalid value!");
    EXPECT_EQ(pdfCloseFile(pdf), 1);
    pdfDeletePDF(pdf);
    EXPECT_EQ(zizi_test::QpdfCheck(dir / "kept.pdf").status, 0);
  }
  size_t files = 0;
  // Adds 1 for each entry other than kept.pdf. A name cut at the surrogate, such as "a", or one
  // with the surrogate dropped, "ab.pdf", would be counted here.
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.path().filename() != "kept.pdf";
  EXPECT_EQ(files, 0u);
}

// Pages up to any number a file could hold are appended as before; a
// number beyond that is refused before any work.
TEST(UnboundedWork, PageNumbersNoFileCouldHoldAreRefused) {
  const fs::path dir = FreshDir("page_numbers");
  FileDocument doc(dir);
  struct Case {
    const char* label;
    // A plain function pointer is enough, as the lambdas capture nothing; the number is passed in
    // so the table shows it.
    int32_t (*call)(PPDF, int32_t);
    int32_t number;
    const char* message;
  };
  // 4194304 is 2 to the power of 22 and stands for the first number refused; INT32_MAX tests the
  // far end of the range. Moving is tested too, because its target is a page number as well.
  const Case cases[] = {
      {"edit INT_MAX", [](PPDF p, int32_t n) { return pdfEditPage(p, n); }, INT32_MAX, "EditPage: Invalid page number!"},
      {"edit one beyond the limit", [](PPDF p, int32_t n) { return pdfEditPage(p, n); }, 4194304,
       "EditPage: Invalid page number!"},
      {"move to INT_MAX", [](PPDF p, int32_t n) { return pdfMovePage(p, 1, n); }, INT32_MAX,
       "MovePage: Invalid page number!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(doc.pdf, c.number), 0) << c.label;
    EXPECT_EQ(doc.Last(), c.message) << c.label;
    // The count must still be 1: a call that appended pages first and refused afterwards would
    // show up here.
    EXPECT_EQ(pdfGetPageCount(doc.pdf), 1) << c.label;
  }
  // Two beyond the count still appends two.
  ASSERT_EQ(pdfEditPage(doc.pdf, 3), 1);
  // With one page present, editing page 3 appends pages 2 and 3 and opens the last, which makes
  // three.
  EXPECT_EQ(pdfGetPageCount(doc.pdf), 3);
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  // pdfDeletePage returns the number of pages left, so 2 and then 1. The higher number goes first,
  // while it is still valid, and the document is back at the single page ExpectWritten asks for.
  ASSERT_EQ(pdfDeletePage(doc.pdf, 3), 2);
  ASSERT_EQ(pdfDeletePage(doc.pdf, 2), 1);
  ExpectWritten(doc, "after the refused numbers");
}

// NaN and infinities are refused by every drawing, coordinate and
// template function with the bad-argument code; the page stays drawable.
TEST(UniformArguments, NonFiniteNumbersAreRefused) {
  struct Case {
    // Also the start of the expected message: "LineTo" must report "LineTo: Invalid value!".
    const char* operation;
    std::function<int32_t(PPDF, double)> call;
  };
  // Each call has one bad argument and otherwise finite ones, so the refusal can only come from v.
  // The line and curve cases start a path with a finite pdfMoveTo, since they continue from a
  // current point. Functions that return a handle are mapped to the 0 or 1 of the others: a
  // negative handle becomes 0, and handle 0 counts as success.
  const Case cases[] = {
      {"MoveTo", [](PPDF p, double v) { return pdfMoveTo(p, v, 1); }},
      {"LineTo", [](PPDF p, double v) { pdfMoveTo(p, 0, 0); return pdfLineTo(p, 1, v); }},
      {"Bezier_1_2_3", [](PPDF p, double v) { pdfMoveTo(p, 0, 0); return pdfBezier_1_2_3(p, 1, 1, 2, v, 3, 3); }},
      {"Bezier_1_3", [](PPDF p, double v) { pdfMoveTo(p, 0, 0); return pdfBezier_1_3(p, v, 1, 3, 3); }},
      {"Bezier_2_3", [](PPDF p, double v) { pdfMoveTo(p, 0, 0); return pdfBezier_2_3(p, 1, 1, 3, v); }},
      {"Rectangle", [](PPDF p, double v) { return pdfRectangle(p, 10, 10, v, 10, 0); }},
      {"Triangle", [](PPDF p, double v) { return pdfTriangle(p, 0, 0, 10, 0, v, 10, 0); }},
      {"DrawCircle", [](PPDF p, double v) { return pdfDrawCircle(p, v, 10, 5, 0); }},
      {"Ellipse", [](PPDF p, double v) { return pdfEllipse(p, 10, v, 10, 10, 0); }},
      {"DrawArc", [](PPDF p, double v) { return pdfDrawArc(p, 10, 10, 5, 0, v); }},
      {"DrawArcEx", [](PPDF p, double v) { return pdfDrawArcEx(p, 10, 10, v, 5, 0, 90); }},
      {"DrawChord", [](PPDF p, double v) { return pdfDrawChord(p, 10, 10, 5, 5, v, 90, 0); }},
      {"DrawPie", [](PPDF p, double v) { return pdfDrawPie(p, 10, 10, 5, 5, 0, v, 0); }},
      {"RoundRect", [](PPDF p, double v) { return pdfRoundRect(p, v, 10, 50, 50, 5, 0); }},
      {"RoundRectEx", [](PPDF p, double v) { return pdfRoundRectEx(p, 10, 10, 50, 50, 5, v, 0); }},
      {"SetLineWidth", [](PPDF p, double v) { return pdfSetLineWidth(p, v); }},
      {"SetMiterLimit", [](PPDF p, double v) { return pdfSetMiterLimit(p, v); }},
      {"TranslateCoords", [](PPDF p, double v) { return pdfTranslateCoords(p, v, 0); }},
      {"RotateCoords", [](PPDF p, double v) { return pdfRotateCoords(p, v, 0, 0); }},
      {"ScaleCoords", [](PPDF p, double v) { return pdfScaleCoords(p, 1, v); }},
      {"SkewCoords", [](PPDF p, double v) { return pdfSkewCoords(p, 0, v, 0, 0); }},
      {"BeginTemplate", [](PPDF p, double v) { return pdfBeginTemplate(p, v, 10) < 0 ? 0 : 1; }},
      {"BeginTemplateEx",
       [](PPDF p, double v) {
         const TPDFRect box = {0, 0, v, 10};
         return pdfBeginTemplateEx(p, &box, nullptr) < 0 ? 0 : 1;
       }},
      {"PlaceTemplate", [](PPDF p, double v) { return pdfPlaceTemplate(p, 0, v, 0, 10, 10); }},
      {"AutoTemplate", [](PPDF p, double v) { return pdfAutoTemplate(p, 0, 0, 0, v, 10); }},
      {"CreateAxialShading",
       [](PPDF p, double v) { return pdfCreateAxialShading(p, 0, 0, v, 0, 1, 0, 0xFF, 0, 0) < 0 ? 0 : 1; }},
      {"CreateRadialShading",
       [](PPDF p, double v) { return pdfCreateRadialShading(p, 0, 0, 0, 5, 5, v, 1, 0, 0xFF, 0, 0) < 0 ? 0 : 1; }},
  };
  // HUGE_VAL is positive infinity with IEEE doubles, so the list holds NaN and both infinities.
  // NaN needs its own test because each ordered comparison with it is false, and a simple range
  // check may let it through.
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  const fs::path dir = FreshDir("non_finite");
  FileDocument doc(dir);
  ASSERT_EQ(pdfEditPage(doc.pdf, 1), 1);
  // The PlaceTemplate and AutoTemplate cases pass handle 0. It has to name an existing, finished
  // template, or they would fail for the handle and not for the number.
  const int32_t t = pdfBeginTemplate(doc.pdf, 10, 10);
  ASSERT_EQ(t, 0);
  ASSERT_EQ(pdfEndTemplate(doc.pdf), 1);
  for (const Case& c : cases) {
    for (double v : bad) {
      // Clears the earlier reports, so a call that fails silently cannot pass on the message of
      // the case before it.
      doc.log.reports.clear();
      EXPECT_EQ(c.call(doc.pdf, v), 0) << c.operation << " " << v;
      // An ASSERT, as the category is read through this pointer below.
      ASSERT_NE(doc.log.Last(), nullptr) << c.operation << " " << v;
      EXPECT_EQ(doc.Last(), std::string(c.operation) + ": Invalid value!") << v;
      EXPECT_EQ(doc.log.Last()->category, PDF_ERR_ARGUMENT) << c.operation;
      pdfClosePath(doc.pdf, 0);  // whatever a case began
    }
  }
  // INT32_MIN is no multiple of 90, the remainder being -38, and its positive counterpart does not
  // fit into int32_t.
  EXPECT_EQ(pdfSetOrientation(doc.pdf, INT32_MIN), 0);
  EXPECT_EQ(doc.Last(), "SetOrientation: Orientation must be a multiple of 90!");
  // Drawn on the same page after all the refusals, with finite numbers.
  EXPECT_EQ(pdfRectangle(doc.pdf, 10, 10, 20, 20, 0), 1);
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  ExpectWritten(doc, "after the refused numbers");
}

namespace {

// Joins message and category into one string, "message|category", so a single comparison covers
// both and a mismatch prints both.
std::string Report(const FileDocument& doc) {
  const lifecycle_test::Report* r = doc.log.Last();
  return r == nullptr ? "(no report)" : r->message + "|" + std::to_string(r->category);
}

// The tail of an expected report, separator included; appended to a message it gives the form
// Report returns.
const std::string kArgument = "|" + std::to_string(PDF_ERR_ARGUMENT);

}  // namespace

// Calls that would write a file readers reject are refused with the
// bad-argument code; the valid neighbours of each still pass.
TEST(InvalidFiles, RefusedWithTheBadArgumentCode) {
  struct Case {
    const char* label;
    std::function<int32_t(PPDF)> call;
    std::string report;  // empty: accepted
  };
  // The text speaks of the same template, but the cases below expect it for indirect cycles too.
  const std::string cycle = "PlaceTemplate: The source and destination template cannot be the same!" + kArgument;
  const Case cases[] = {
      {"a child placed into its open ancestor that it draws",
       [](PPDF p) {
         // Templates nest: the inner one begins while the outer is open. The inner then draws the
         // outer, so drawing the inner in the outer would close the loop outer, inner, outer.
         const int32_t outer = pdfBeginTemplate(p, 50, 50);
         const int32_t inner = pdfBeginTemplate(p, 20, 20);
         EXPECT_EQ(pdfPlaceTemplate(p, outer, 0, 0, 10, 10), 1);  // the open ancestor: allowed
         EXPECT_EQ(pdfEndTemplate(p), 1);
         // The result is kept and the outer template still ended, so the page is the current
         // target again for the next case.
         const int32_t r = pdfPlaceTemplate(p, inner, 0, 0, 10, 10);
         EXPECT_EQ(pdfEndTemplate(p), 1);
         return r;
       },
       cycle},
      {"a cycle through two others",
       [](PPDF p) {
         // With c inside b inside a, c draws a and b draws c. Placing b into a would close the
         // loop a, b, c, a, which is only found by following more than one step. The last call
         // uses the matrix variant, so that function is covered as well.
         const int32_t a = pdfBeginTemplate(p, 50, 50);
         const int32_t b = pdfBeginTemplate(p, 40, 40);
         const int32_t c = pdfBeginTemplate(p, 30, 30);
         EXPECT_EQ(pdfPlaceTemplate(p, a, 0, 0, 10, 10), 1);
         EXPECT_EQ(pdfEndTemplate(p), 1);
         EXPECT_EQ(pdfPlaceTemplate(p, c, 0, 0, 10, 10), 1);
         EXPECT_EQ(pdfEndTemplate(p), 1);
         const int32_t r = pdfPlaceTemplByMatrix(p, b);
         EXPECT_EQ(pdfEndTemplate(p), 1);
         return r;
       },
       "PlaceTemplByMatrix: The source and destination template cannot be the same!" + kArgument},
      {"a pattern applied inside itself",
       [](PPDF p) {
         const int32_t pattern = pdfBeginPattern(p, 0, 1, 10, 10);
         const int32_t r = pdfApplyPattern(p, pattern, 0, 0);
         EXPECT_EQ(pdfEndPattern(p), 1);
         return r;
       },
       "ApplyPattern: The source and destination template cannot be the same!" + kArgument},
      {"a negative radius",
       [](PPDF p) { return pdfCreateRadialShading(p, 50, 50, -5, 60, 60, 20, 1, 0, 0xFF, 0, 0) < 0 ? 0 : 1; },
       "CreateRadialShading: Radius must be greater zero!" + kArgument},
      {"a zero radius", [](PPDF p) { return pdfCreateRadialShading(p, 50, 50, 0, 60, 60, 20, 1, 0, 0xFF, 0, 0) < 0 ? 0 : 1; },
       ""},
      {"an all-zero dash array",
       [](PPDF p) {
         const double zeros[2] = {0, 0};
         return pdfSetLineDashPatternEx(p, zeros, 2, 0);
       },
       "SetLineDashPatternEx: Invalid value!" + kArgument},
      {"an all-zero dash text", [](PPDF p) { return pdfSetLineDashPattern(p, "0 0 0", 0); },
       "SetLineDashPattern: Invalid value!" + kArgument},
      {"a dash with one gap and a negative phase", [](PPDF p) { return pdfSetLineDashPattern(p, "0 3", -2); }, ""},
      {"a media box without height", [](PPDF p) { return pdfSetBBox(p, 4, 0, 0, 100, 0); },
       "SetBBox: Invalid value!" + kArgument},
      {"an inverted media box", [](PPDF p) { return pdfSetBBox(p, 4, 595, 842, 0, 0); }, ""},
      {"a page width of 1e-300", [](PPDF p) { return pdfSetPageWidth(p, 1e-300); },
       "SetPageWidth: Invalid value!" + kArgument},
      {"a page height below one unit", [](PPDF p) { return pdfSetPageHeight(p, 0.5); },
       "SetPageHeight: Invalid value!" + kArgument},
      {"a print range from page 0",
       [](PPDF p) {
         // The array holds pairs of first and last page, and the final argument counts pairs, not
         // numbers. Pages count from 1, so 0 is refused.
         const int32_t ranges[] = {0, 3};
         return pdfSetPrintSettings(p, 0, -1, -1, 0, ranges, 1);
       },
       "SetPrintSettings: Invalid value!" + kArgument},
      {"a print range from 5 to 2",
       [](PPDF p) {
         // The first pair, 1 to 1, is valid, so the refusal must come from looking at the second
         // pair too.
         const int32_t ranges[] = {1, 1, 5, 2};
         return pdfSetPrintSettings(p, 0, -1, -1, 0, ranges, 2);
       },
       "SetPrintSettings: Invalid value!" + kArgument},
      {"print ranges in order",
       [](PPDF p) {
         // The pair from the case above in the right order. It passes although the document has a
         // single page: a range is not measured against the page count here.
         const int32_t ranges[] = {1, 1, 2, 5};
         return pdfSetPrintSettings(p, 0, -1, -1, 0, ranges, 2);
       },
       ""},
      {"a custom key the writer sets itself", [](PPDF p) { return pdfSetDocInfoExA(p, 8, "/ModDate", "x"); },
       "SetDocInfoExA: Invalid value!" + kArgument},
  };
  const fs::path dir = FreshDir("invalid_files");
  FileDocument doc(dir);
  // All cases run on this one open page and share the document, so what an accepted call sets
  // stays in force and ends up in the file.
  ASSERT_EQ(pdfEditPage(doc.pdf, 1), 1);
  for (const Case& c : cases) {
    doc.log.reports.clear();
    const int32_t ok = c.call(doc.pdf);
    // An empty report stands for an accepted call, which returns 1; a refused one returns 0.
    EXPECT_EQ(ok, c.report.empty() ? 1 : 0) << c.label << ": " << Report(doc);
    if (!c.report.empty()) {
      EXPECT_EQ(Report(doc), c.report) << c.label;
    }
  }
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  ExpectWritten(doc, "after the refused calls");
  const std::string viewer = zizi_test::QpdfObjects(doc.path);
  // Only the accepted ranges may be in the file. The pattern allows any white space between the
  // numbers, since the layout is up to qpdf.
  EXPECT_TRUE(std::regex_search(viewer, std::regex("/PrintPageRange \\[\\s*1\\s+1\\s+2\\s+5\\s*\\]")))
      << viewer.substr(0, 2000);
}

// A custom entry named like a standard one sets that entry: the Info
// dictionary holds each key once. The metadata packet stays well-formed
// XML whatever UTF-16 the caller gives.
TEST(InvalidFiles, DocumentInformationIsWrittenOnceAndWellFormed) {
  if (!zizi_test::HaveTool("pdfinfo") || !zizi_test::HaveTool("xmllint")) GTEST_SKIP() << "pdfinfo or xmllint missing";
  const fs::path dir = FreshDir("doc_info");
  FileDocument doc(dir);
  // The key works with or without its leading slash: "Title" here, "/Producer" below.
  ASSERT_EQ(pdfSetDocInfoExA(doc.pdf, 8, "Title", "Custom title"), 1);
  ASSERT_EQ(pdfSetDocInfoExA(doc.pdf, 8, "/Producer", "Custom producer"), 1);
  // Five code units that XML cannot hold: a lone high and a lone low surrogate, U+FFFE, U+FFFF,
  // and a high surrogate at the end. The pieces are split because the letters between them are hex
  // digits and would join the escapes.
  const char16_t subject[] = u"a\xD800" u"b\xDC00" u"c\xFFFE" u"d\xFFFF" u"e\xD83D";
  ASSERT_EQ(pdfSetDocInfoW(doc.pdf, 4, reinterpret_cast<const uint16_t*>(subject)), 1);
  // Three calls, three entries: the two custom ones did not add entries next to the standard ones.
  EXPECT_EQ(pdfGetDocInfoCount(doc.pdf), 3);
  ExpectWritten(doc, "information");
  const std::string objects = zizi_test::QpdfObjects(doc.path);
  for (const char* key : {"/Title", "/Producer", "/Subject"}) {
    size_t n = 0;
    // Counts the key in the whole object dump. The added space keeps a longer key that starts the
    // same from matching.
    for (size_t at = objects.find(std::string(key) + " "); at != std::string::npos;
         at = objects.find(std::string(key) + " ", at + 1))
      ++n;
    EXPECT_EQ(n, 1u) << key;
  }
  const std::string info = lifecycle_test::PdfInfo(doc.path);
  EXPECT_TRUE(std::regex_search(info, std::regex("(^|\n)Title: +Custom title\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("\nProducer: +Custom producer\n"))) << info;
  std::string packet = zizi_test::PdfInfoMeta(doc.path);
  // The packet goes to xmllint on standard input, and --noout suppresses the document, so what is
  // printed is the complaints.
  const zizi_test::ToolResult lint = zizi_test::RunTool({"xmllint", "--noout", "-"}, packet);
  EXPECT_EQ(lint.status, 0) << lint.output << packet;
  // EF BF BD is U+FFFD, the replacement character, in UTF-8. Each bad unit becomes exactly one,
  // and the letters between them survive in order.
  EXPECT_NE(packet.find("a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\xEF\xBF\xBD" "e\xEF\xBF\xBD"),
            std::string::npos)
      << packet;
}
