// The exported interface as a caller sees it: the C header, the result
// conventions, and the library's table of exported symbols.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "kestrova.h"
#include "support/alloc_failure.h"
#include "support/c_client.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace {

using zizi_test::SourceDir;

// These do-nothing callbacks are real functions, so when a setter given a null handle answers 0,
// the cause is the handle and not a null callback. The same stubs serve the tests where the
// setters must succeed.
int32_t IgnoreError(void*, int32_t, const char*, int32_t) { return 0; }
int32_t NoPageBreak(void*, double, double, uint8_t) { return 0; }
void NoInit(void*, int32_t, int32_t) {}
int32_t NoProgress(void*, int32_t) { return 0; }

TEST(ExportsTest, NullHandleGivesZeroEverywhere) {
  EXPECT_EQ(pdfDeletePDF(nullptr), 0);
  EXPECT_EQ(pdfFreePDF(nullptr), 0);
  EXPECT_EQ(pdfSetErrorMode(nullptr, 1), 0);
  EXPECT_EQ(pdfGetErrorMode(nullptr), 0);
  EXPECT_EQ(pdfSetOnErrorProc(nullptr, nullptr, IgnoreError), 0);
  EXPECT_EQ(pdfSetOnPageBreakProc(nullptr, nullptr, NoPageBreak), 0);
  EXPECT_EQ(pdfSetProgressProc(nullptr, nullptr, NoInit, NoProgress), 0);
  EXPECT_EQ(pdfGetErrorMessage(nullptr), nullptr);
}

TEST(ExportsTest, LifeCycleAndSettingsThroughTheHeader) {
  PPDF pdf = pdfNewPDF();
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdfGetErrorMode(pdf), 0);
  // The error mode is a set of bits. Two flags joined with | must be accepted in one call and come
  // back together from the getter, where the mode was 0 before.
  EXPECT_EQ(pdfSetErrorMode(pdf, PDF_SHORT_MESSAGES | PDF_ABORT_ON_FILE), 1);
  EXPECT_EQ(pdfGetErrorMode(pdf), PDF_SHORT_MESSAGES | PDF_ABORT_ON_FILE);
  EXPECT_EQ(pdfSetOnErrorProc(pdf, nullptr, IgnoreError), 1);
  // A null callback is accepted as well, after a real one has been set.
  EXPECT_EQ(pdfSetOnErrorProc(pdf, nullptr, nullptr), 1);
  EXPECT_EQ(pdfSetOnPageBreakProc(pdf, nullptr, NoPageBreak), 1);
  EXPECT_EQ(pdfSetProgressProc(pdf, nullptr, NoInit, NoProgress), 1);
  EXPECT_EQ(pdfGetErrorMessage(pdf), nullptr);
  EXPECT_EQ(pdfFreePDF(pdf), 1);
  EXPECT_EQ(pdfFreePDF(pdf), 1);  // freeing an empty document changes nothing
  // The mode set before pdfFreePDF is still there: freeing empties the document but leaves the
  // handle and its settings usable until pdfDeletePDF.
  EXPECT_EQ(pdfGetErrorMode(pdf), PDF_SHORT_MESSAGES | PDF_ABORT_ON_FILE);
  EXPECT_EQ(pdfDeletePDF(pdf), 1);
}

TEST(ExportsTest, NewPDFGivesNullWhenMemoryRunsOut) {
  zizi_test::FailAllocations fail;
  EXPECT_EQ(pdfNewPDF(), nullptr);
}

// Every function the header declares is exported by the library, and the
// library exports nothing the header does not declare.
TEST(ExportsTest, LibraryExportsExactlyTheDeclaredFunctions) {
  std::ifstream header(SourceDir() / "engine" / "kestrova.h");
  ASSERT_TRUE(header) << "cannot read kestrova.h";
  std::stringstream text;
  text << header.rdbuf();
  const std::string source = text.str();
  std::set<std::string> declared;
  // The part [^;(]*? cannot cross a semicolon or an opening parenthesis, so each match stays
  // inside one declaration. In "ZIZI_API int32_t pdfFreePDF(" the group captures pdfFreePDF. A
  // name with a prefix other than pdf, fnt or gpc is not collected and would show up below as
  // exported but not declared.
  const std::regex declaration(R"(ZIZI_API[^;(]*?\b((?:pdf|fnt|gpc)\w+)\s*\()");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), declaration); it != std::sregex_iterator(); ++it)
    declared.insert((*it)[1]);
  // With an empty set the first loop below would pass without comparing anything, so one known
  // name must be found.
  ASSERT_TRUE(declared.count("pdfNewPDF"));

  const zizi_test::ToolResult symbols =
      zizi_test::RunTool({"nm", "-D", "--defined-only", zizi_test::LibraryPath().string()});
  ASSERT_EQ(symbols.status, 0) << "nm failed: " << symbols.output;
  std::set<std::string> exported;
  std::istringstream lines(symbols.output);
  std::string address, kind, name;
  // The loop relies on three words per line. Undefined symbols have no address and would shift the
  // words, which is why nm runs with --defined-only.
  while (lines >> address >> kind >> name) {
    // Code symbols count here: T is global, W weak and i an indirect function. Data symbols are
    // passed over.
    if (kind == "T" || kind == "W" || kind == "i") exported.insert(name);
  }

  for (const std::string& fn : declared) EXPECT_TRUE(exported.count(fn)) << fn << " is declared but not exported";
  for (const std::string& fn : exported) EXPECT_TRUE(declared.count(fn)) << fn << " is exported but not declared";
}

// A C program (compiled as C99) includes the header, loads the library
// with dlopen, and creates and deletes a document.
TEST(ExportsTest, CCallerLoadsTheLibraryAndUsesADocument) {
  const std::filesystem::path program = zizi_test::ScratchDir() / "c_client";
  const zizi_test::ToolResult compiled = zizi_test::CompileCClient("tests/capi/c_client.c", program);
  ASSERT_EQ(compiled.status, 0) << compiled.output;

  const zizi_test::ToolResult run = zizi_test::RunCClient(program, {});
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
