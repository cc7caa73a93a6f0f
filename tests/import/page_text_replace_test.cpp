// The page-text walk's steps and replacements, the callback table's edge
// cases, and what pdfAddImage refuses, on small pages made for each case.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

// Imports small one-page PDFs into a new document and reads or edits the open page in two ways.
// The text walk keeps its position in a TPDFStack: Start prepares the record, pdfGetPageText moves
// it to the next piece of text, and the replace calls act on the piece it stands on. Edits are
// flushed before the content is read back, and the page and file are closed before outside tools
// look at the result. The callback tests hand pdfParseContent a table of functions and a data
// pointer, through which the callbacks record what they were given.
const char* const kFont = "/Font << /F1 5 0 R >>";
// WinAnsi codes match ASCII for the letters used here, so the bytes of a step can be compared
// directly with plain literals.
const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// The open page of a new document holds the content of a made file.
struct MadePage {
  // The listed objects are numbered from 5 in order, so kFont's 5 0 R is the default Helvetica,
  // and a form or image listed first is 5 as well. The page is left open because the walk, the
  // parser and the replacements work on it; a test that needs the file ends the page and closes
  // the document itself. Failures are reported with EXPECT because the ASSERT macros return from
  // the function, which a constructor does not allow.
  MadePage(const std::string& name, const std::string& resources, const std::string& content,
           std::vector<std::string> objects = {kHelvetica})
      : out(name + ".pdf") {
    source = WriteScratchFile(name + "-source.pdf", OnePage(resources, content, objects));
    EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    // The new bit is added to the flags already set, before the page is imported. The constant
    // does not fit a signed 32-bit integer, hence the cast.
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(pdfAppend(out.pdf), 1);
    EXPECT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  }
  // Copies the bytes by length, so the result does not depend on the library's buffer afterwards.
  // A zero or negative length gives an empty string and the buffer is not read.
  std::string Content() {
    char* buffer = nullptr;
    const int32_t n = pdfGetContent(out.pdf, &buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  // The record is zeroed first so that no field holds stack garbage when pdfInitStack fills in its
  // starting values.
  TPDFStack Start() {
    TPDFStack stack;
    std::memset(&stack, 0, sizeof stack);
    EXPECT_EQ(pdfInitStack(out.pdf, &stack), 1) << out.Last();
    return stack;
  }
  ImportOutput out;
  std::filesystem::path source;
};

// Takes exactly TextLen bytes of the step's raw font codes, not a terminated string.
std::string StepString(const TPDFStack& s) {
  return std::string(reinterpret_cast<const char*>(s.Text), static_cast<size_t>(s.TextLen));
}

// The rectangle gives the walk nothing to stop at, so the first call already returns 0 and the
// record still shows its defaults, such as a text scale of 100 percent.
TEST(PageText, PageWithoutTextKeepsTheStart) {
  MadePage page("text-none", kFont, "0 0 10 10 re f");
  TPDFStack stack = page.Start();
  EXPECT_EQ(pdfGetPageText(page.out.pdf, &stack), 0);
  EXPECT_EQ(stack.TextLen, 0);
  EXPECT_EQ(stack.TextScale, 100);
  EXPECT_EQ(stack.LineWidth, 1);
  EXPECT_EQ(stack.ConvColors, 1);
}

TEST(PageText, OneStepWithItsState) {
  MadePage page("text-one", kFont, "BT /F1 12 Tf 1 0 0 rg 100 70 Td 2 Tc (Hello) Tj ET");
  TPDFStack stack = page.Start();
  ASSERT_EQ(pdfGetPageText(page.out.pdf, &stack), 1) << page.out.Last();
  EXPECT_EQ(StepString(stack), "Hello");
  EXPECT_DOUBLE_EQ(stack.tm.x, 100);
  EXPECT_DOUBLE_EQ(stack.tm.y, 70);
  EXPECT_DOUBLE_EQ(stack.FontSize, 12);
  EXPECT_DOUBLE_EQ(stack.CharSP, 2);
  // Red is in the lowest byte: the operands 1 0 0 become 0x0000FF.
  EXPECT_EQ(stack.FillColor, 0x0000FFu);
  EXPECT_EQ(stack.FillSpace, 0);
  ASSERT_EQ(stack.URunCount, 1);
  EXPECT_EQ(Utf8(reinterpret_cast<const char16_t*>(stack.URuns[0].Text), stack.URuns[0].Length), "Hello");
  EXPECT_NE(stack.Font, nullptr);
  EXPECT_EQ(stack.MultiByteFont, 0);
  // The single string is used up, so the next call reports the end of the walk with 0.
  EXPECT_EQ(pdfGetPageText(page.out.pdf, &stack), 0);
}

// Each case: content, the replacement, what the rewritten content holds
// and what it no longer holds.
struct ReplaceCase {
  const char* name;
  const char* content;
  const char* text;
  // Number of leading runs of the step to keep; 0 replaces the whole step.
  int32_t keepRuns;
  const char* holds;
  // An empty string turns this check off.
  const char* lacks;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class Replacements : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replacements, RewriteTheFirstStep) {
  const ReplaceCase& c = GetParam();
  MadePage page(std::string("replace-") + c.name, kFont, c.content);
  TPDFStack stack = page.Start();
  ASSERT_EQ(pdfGetPageText(page.out.pdf, &stack), 1) << page.out.Last();
  stack.KeepRuns = c.keepRuns;
  ASSERT_EQ(pdfReplacePageTextA(page.out.pdf, c.text, &stack), 1) << page.out.Last();
  // The count applies to one replacement only: the call resets it, so a later one does not inherit
  // it.
  EXPECT_EQ(stack.KeepRuns, 0);
  ASSERT_EQ(pdfFlushPageContent(page.out.pdf, &stack), 1) << page.out.Last();
  const std::string content = page.Content();
  EXPECT_NE(content.find(c.holds), std::string::npos) << content;
  if (*c.lacks) {
    EXPECT_EQ(content.find(c.lacks), std::string::npos) << content;
  }
  // The string after the replaced one must survive, which shows that the edit ends at the step's
  // own operator.
  EXPECT_NE(content.find("(Tail) Tj"), std::string::npos) << content;
  ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(page.out.pdf), 1) << page.out.Last();
  const ToolResult check = QpdfCheck(page.out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

// Keeping one run of [(A) 50 (B)] drops the 50 along with (B), and a number in front of the first
// string goes with its array too. Parentheses and backslashes in new text are escaped. The quote
// operators also move to the next line, and the double quote sets word and character spacing (2
// and 1 here), so these effects are written out as T*, Tw and Tc: the following text depends on
// them even when the string changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Replacements,
    ::testing::Values(
        ReplaceCase{"KeepRunsCutsTheArray", "BT /F1 12 Tf 10 50 Td [(A) 50 (B)] TJ (Tail) Tj ET", "", 1,
                    "[(A)]TJ\n", "(B)"},
        ReplaceCase{"EmptyRemoves", "BT /F1 12 Tf 10 50 Td (Gone) Tj (Tail) Tj ET", "", 0, "Td", "Gone"},
        ReplaceCase{"NewLiteral", "BT /F1 12 Tf 10 50 Td (Old) Tj (Tail) Tj ET", "N(e)w\\", 0,
                    "(N\\(e\\)w\\\\)Tj\n", "Old"},
        ReplaceCase{"DoubleQuoteKeepsSpacing", "BT /F1 12 Tf 14 TL 10 50 Td 2 1 (Old) \" (Tail) Tj ET", "New", 0,
                    "2 Tw\n1 Tc\nT*\n(New)Tj\n", "Old"},
        ReplaceCase{"QuoteKeepsTheLineMove", "BT /F1 12 Tf 14 TL 10 50 Td (Old) ' (Tail) Tj ET", "New", 0,
                    "T*\n(New)Tj\n", "Old"},
        ReplaceCase{"ArrayWithLeadingNumber", "BT /F1 12 Tf 10 50 Td [-20 (Old) 5 (er)] TJ (Tail) Tj ET", "", 0,
                    "Td", "-20"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

TEST(PageText, StaleOrForeignStacksAreRefused) {
  MadePage page("text-stale", kFont, "BT /F1 12 Tf 10 50 Td (One) Tj (Two) Tj ET");
  TPDFStack stack = page.Start();
  ASSERT_EQ(pdfGetPageText(page.out.pdf, &stack), 1);
  // This copy still describes (One) once the walk has moved on to (Two), which makes it stale.
  const TPDFStack first = stack;
  ASSERT_EQ(pdfGetPageText(page.out.pdf, &stack), 1);
  TPDFStack old = first;
  EXPECT_EQ(pdfReplacePageTextA(page.out.pdf, "", &old), 0);
  EXPECT_NE(page.out.Last().find("Stack is not initialized"), std::string::npos) << page.out.Last();
  TPDFStack foreign = stack;
  // An address that is certainly not the page the walk belongs to.
  foreign.Page = &foreign;
  EXPECT_EQ(pdfReplacePageTextA(page.out.pdf, "", &foreign), 0);
  // The walk's own text is replaced, whatever the record's pointers say.
  stack.Text = nullptr;
  stack.TextLen = 0;
  stack.Runs = nullptr;
  stack.URunCount = 1000;
  // More runs than the step has; (Two) must still disappear completely.
  stack.KeepRuns = 500;
  ASSERT_EQ(pdfReplacePageTextA(page.out.pdf, "", &stack), 1) << page.out.Last();
  ASSERT_EQ(pdfFlushPageContent(page.out.pdf, &stack), 1);
  const std::string content = page.Content();
  EXPECT_EQ(content.find("(Two)"), std::string::npos) << content;
  EXPECT_NE(content.find("(One)"), std::string::npos) << content;
  EXPECT_EQ(pdfGetPageText(page.out.pdf, nullptr), 0);
  EXPECT_EQ(pdfInitStack(page.out.pdf, nullptr), 0);
}

TEST(PageText, ReplacementDrawnWithTheActiveFont) {
  MadePage page("text-ex", kFont, "BT /F1 12 Tf 0 0 1 rg 10 50 Td (Old) Tj ET");
  TPDFStack stack = page.Start();
  ASSERT_EQ(pdfGetPageText(page.out.pdf, &stack), 1);
  // The font is made active after the step is found and before the replacement, which draws with
  // it and not with the step's F1.
  ASSERT_GE(pdfSetFontA(page.out.pdf, "Helvetica", 0, 12, 0, 2), 0);
  const std::u16string text = u"Neue";
  ASSERT_EQ(pdfReplacePageTextExW(page.out.pdf, reinterpret_cast<const uint16_t*>(text.c_str()), &stack), 1)
      << page.out.Last();
  ASSERT_EQ(pdfFlushPageContent(page.out.pdf, &stack), 1);
  ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(page.out.pdf), 1) << page.out.Last();
  EXPECT_EQ(QpdfCheck(page.out.path).status, 0);
  // The text is extracted from the finished file because codes in the content stream need not
  // equal the characters they show.
  const std::string extracted = PdfToText(page.out.path, 1);
  EXPECT_NE(extracted.find("Neue"), std::string::npos) << extracted;
  EXPECT_EQ(extracted.find("Old"), std::string::npos) << extracted;
}

// ---- the callback table ----

struct Calls {
  // Each callback appends its own number: 2 for a form's begin, 10 for its end, 14 for a
  // rectangle. The image test stores the results of pdfAddImage here.
  std::vector<int32_t> order;
  std::vector<double> matrix;
  int32_t imageResult = 0;
  // Set only where a callback calls back into the library.
  PPDF pdf = nullptr;
};

TEST(ParseContent, NullTableSkipsFormsAndWalksTheWholePage) {
  const std::string form = Stream("0 0 10 10 re f", "/Subtype /Form /BBox [0 0 20 20]");
  MadePage page("parse-null", "/XObject << /Fm 5 0 R >>", "q /Fm Do Q 5 5 m 9 9 l S", {form});
  const TPDFParseInterface none{};
  EXPECT_EQ(pdfParseContent(page.out.pdf, nullptr, &none, 3), 1) << page.out.Last();
  // A table without callbacks is accepted, but a missing table is refused.
  EXPECT_EQ(pdfParseContent(page.out.pdf, nullptr, nullptr, 0), 0);
}

TEST(ParseContent, EnteredFormArrivesBetweenBeginAndEnd) {
  const std::string form = Stream("0 0 10 10 re f", "/Subtype /Form /BBox [0 0 20 20]");
  MadePage page("parse-form", "/XObject << /Fm 5 0 R >>", "2 0 0 2 10 10 cm /Fm Do 1 1 4 4 re S", {form});
  TPDFParseInterface t{};
  t.BeginForm = [](void* d, int32_t, int32_t, const double*, const double*) {
    static_cast<Calls*>(d)->order.push_back(2);
    return 0;
  };
  t.EndForm = [](void* d) {
    static_cast<Calls*>(d)->order.push_back(10);
    return 0;
  };
  t.Rectangle = [](void* d, int32_t, double, double, double, double) {
    static_cast<Calls*>(d)->order.push_back(14);
    return 0;
  };
  t.ConcatMatrix = [](void* d, int32_t, const double* m) {
    // The six numbers are copied during the call, so the test does not rely on the pointer later.
    static_cast<Calls*>(d)->matrix.assign(m, m + 6);
    return 0;
  };
  Calls calls;
  ASSERT_EQ(pdfParseContent(page.out.pdf, &calls, &t, 0), 1) << page.out.Last();
  // Begin, the form's rectangle, end, then the page's own rectangle.
  EXPECT_EQ(calls.order, (std::vector<int32_t>{2, 14, 10, 14}));
  EXPECT_EQ(calls.matrix, (std::vector<double>{2, 0, 0, 2, 10, 10}));
  // A form answered with 1 is skipped.
  t.BeginForm = [](void* d, int32_t, int32_t, const double*, const double*) {
    static_cast<Calls*>(d)->order.push_back(2);
    return 1;
  };
  Calls skipped;
  ASSERT_EQ(pdfParseContent(page.out.pdf, &skipped, &t, 0), 1);
  // Neither the form's rectangle nor its end arrives; 14 is the page's rectangle.
  EXPECT_EQ(skipped.order, (std::vector<int32_t>{2, 14}));
}

TEST(ParseContent, ArrayTextComesWithItsRunsAndWidth) {
  MadePage page("parse-tj", kFont, "BT /F1 12 Tf 1 0 0 rg [(A) -500 (B)] TJ ET");
  struct Seen {
    int32_t count = 0;
    double width = 0;
    float offset = 0;
    std::vector<double> fill;
    // Starts at -1 so that the expected 0 proves the color callback ran.
    int32_t space = -1;
  } seen;
  TPDFParseInterface t{};
  t.ShowTextBytesArray = [](void* d, int32_t, const double*, const TPDFTextRun* runs, int32_t n, double w) {
    auto* s = static_cast<Seen*>(d);
    s->count = n;
    s->width = w;
    s->offset = n > 1 ? runs[1].Offset : 0;
    return 0;
  };
  t.SetFillColor = [](void* d, int32_t, const double* c, int32_t n, int32_t space, void*) {
    auto* s = static_cast<Seen*>(d);
    s->fill.assign(c, c + n);
    s->space = space;
    return 0;
  };
  ASSERT_EQ(pdfParseContent(page.out.pdf, &seen, &t, 0), 1) << page.out.Last();
  EXPECT_EQ(seen.count, 2);
  // The number is in thousandths of the font size: -500 * 12 / 1000 = -6. A negative number widens
  // the gap, so the width below adds 6: 16.008 + 6 = 22.008.
  EXPECT_FLOAT_EQ(seen.offset, -6.0f);
  // Helvetica: A and B are 667 thousandths wide.
  EXPECT_NEAR(seen.width, 2 * 0.667 * 12 + 6, 1e-3);
  EXPECT_EQ(seen.fill, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(seen.space, 0);
}

TEST(ParseContent, OnlyTheImageHandedOutIsAdded) {
  // Two by two RGB pixels of one byte per component make 12 bytes, all 0x40.
  const std::string image = Stream(std::string(12, '\x40'), "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                                         "/BitsPerComponent 8");
  MadePage page("parse-image", "/XObject << /Im 5 0 R >>", "q 20 0 0 20 0 0 cm /Im Do Q", {image});
  PPDF pdf = page.out.pdf;
  TPDFImage outside{};
  EXPECT_EQ(pdfAddImage(pdf, 0, 0, &outside), 0);
  EXPECT_NE(page.out.Last().find("No image in memory"), std::string::npos) << page.out.Last();
  ASSERT_EQ(pdfCreateImageA(pdf, nullptr, 3), 0);
  ASSERT_EQ(pdfCreateImageA(pdf, nullptr, 5), 0);
  ASSERT_EQ(pdfCreateImageA(pdf, nullptr, 4), 1);
  // With an image now open the refusal has a different reason: the zeroed record was never handed
  // out by the parser.
  EXPECT_EQ(pdfAddImage(pdf, 0, 0, &outside), 0);
  EXPECT_NE(page.out.Last().find("Pointer cannot be NULL"), std::string::npos) << page.out.Last();
  TPDFParseInterface t{};
  t.DrawImage = [](void* d, TPDFImage* image) {
    auto* c = static_cast<Calls*>(d);
    TPDFImage copy = *image;
    c->order.push_back(pdfAddImage(c->pdf, 0, 0, &copy));  // a copy is no hand-out
    c->order.push_back(pdfAddImage(c->pdf, 0, 0, image));
    c->matrix = {image->ResolutionX, image->ResolutionY};
    return 0;
  };
  Calls calls;
  calls.pdf = pdf;
  ASSERT_EQ(pdfParseContent(pdf, &calls, &t, 3), 1) << page.out.Last();
  EXPECT_EQ(calls.order, (std::vector<int32_t>{0, 1}));
  // Two pixels across 20 points give 2 / 20 * 72 = 7.2 pixels per inch.
  EXPECT_EQ(calls.matrix, (std::vector<double>{7.2, 7.2}));
  ASSERT_EQ(pdfCloseImage(pdf), 1);
  uint32_t size = 0;
  const uint8_t* bmp = pdfGetImageBuffer(pdf, &size);
  ASSERT_NE(bmp, nullptr);
  // The two BMP headers take 14 + 40 = 54 bytes, so pixel data starts at offset 54.
  ASSERT_GT(size, 54u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bmp), 2), "BM");
  EXPECT_EQ(bmp[18], 2);  // width
  EXPECT_EQ(bmp[22], 2);  // height
  EXPECT_EQ(bmp[54], 0x40);
  pdfFreeImageBuffer(pdf);
  EXPECT_EQ(pdfGetImageBuffer(pdf, &size), nullptr);
}

TEST(ParseContent, FormThatDrawsItselfEndsBothWalks) {
  // The form's own resources name object 5, the form itself.
  const std::string form = Stream("0 0 10 10 re f /Fm Do", "/Subtype /Form /BBox [0 0 20 20] "
                                                            "/Resources << /XObject << /Fm 5 0 R >> >>");
  MadePage page("parse-self", "/XObject << /Fm 5 0 R >> /Font << /F1 6 0 R >>",
                "/Fm Do BT /F1 12 Tf (T) Tj ET", {form, kHelvetica});
  TPDFParseInterface t{};
  t.BeginForm = [](void*, int32_t, int32_t, const double*, const double*) { return 0; };
  // The result is not checked; what counts is that the call returns.
  pdfParseContent(page.out.pdf, nullptr, &t, 3);
  TPDFStack stack = page.Start();
  int32_t steps = 0;
  while (pdfGetPageText(page.out.pdf, &stack) == 1 && steps < 10) ++steps;
  // The loop stops at ten steps even if the walk would go on. The page holds one string, so more
  // than one step would mean text was delivered repeatedly.
  EXPECT_LE(steps, 1);
}

}  // namespace
}  // namespace zizi_test
