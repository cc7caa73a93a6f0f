// The engine binding against fake engines that lack parts, and the real
// library as far as its exports exist.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "Kestrova.h"
#include "frontend_test_support.h"
#include "support/test_paths.h"

using frontend_test::CallLog;
using frontend_test::FakeEngine;
using frontend_test::IsLoaded;
using ::testing::ElementsAre;

namespace {

// Gives the text of the exception that the constructor throws. The catch is outside the object's
// scope, so by then everything the constructor had built is unwound.
std::string CreateError(const std::string& library) {
  try {
    TPDF pdf(library);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(EngineBinding, FailuresWhileLoadingGiveTheirTextsAndUnload) {
  struct Case {
    std::string library;
    std::string text;
  } cases[] = {
      {"libzizi.so", "Error: Cannot find libzizi.so"},
      {FakeEngine("no_newpdf"), "Error loading function: pdfNewPDF"},
      {FakeEngine("newpdf_null"), "Out of memory!"},
  };
  CallLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    EXPECT_EQ(CreateError(c.library), c.text);
    // C++ does not run the destructor of an object whose constructor threw, so the library has to
    // be released on the failing path itself.
    EXPECT_FALSE(IsLoaded(c.library));
  }
}

TEST(EngineBinding, DestroyDeletesTheDocumentAndUnloads) {
  CallLog log;
  const std::string lib = FakeEngine("full");
  {
    TPDF pdf(lib);
    EXPECT_TRUE(IsLoaded(lib));
  }
  EXPECT_FALSE(IsLoaded(lib));
  // The document must be deleted while the library is still loaded, since the function that
  // deletes it lives there.
  EXPECT_THAT(log.Lines(), ElementsAre("pdfNewPDF", "pdfDeletePDF doc"));
}

TEST(EngineBinding, WithoutDeletePDFDestroyStillUnloads) {
  // An export needed only for cleanup may be absent: the destructor must get by without it, as an
  // exception leaving a destructor ends the program.
  const std::string lib = FakeEngine("no_deletepdf");
  { TPDF pdf(lib); }
  EXPECT_FALSE(IsLoaded(lib));
}

TEST(EngineBinding, AMissingExportFailsOnlyWhenFirstNeeded) {
  CallLog log;
  // The constructor succeeds although an export is missing, so exports are looked up at their
  // first use. The error then names the function in quotes, unlike the errors at load time.
  TPDF pdf(FakeEngine("no_endpage"));
  EXPECT_TRUE(pdf.Append());
  try {
    pdf.EndPage();
    FAIL() << "EndPage did not raise";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error loading function: \"pdfEndPage\"");
  }
  EXPECT_TRUE(pdf.Append());  // the rest still works
  EXPECT_EQ(log.Matching("pdfAppend").size(), 2u);
}

TEST(EngineBinding, WrappersPassTheirArgumentsAfterTheHandle) {
  CallLog log;
  TPDF pdf(FakeEngine("full"));
  EXPECT_TRUE(pdf.SetDocInfoA(4, ""));
  // The wrapper changes this value: 6 reaches the engine as -1, while 5 below goes through as it
  // is. The log shows both.
  EXPECT_TRUE(pdf.SetPageLayout(6));
  EXPECT_TRUE(pdf.SetPageLayout(5));
  // The log prints numbers in decimal, so 0x1004 appears as 4100.
  EXPECT_TRUE(pdf.SetMetaConvFlags(0x1004));
  EXPECT_TRUE(pdf.Append());
  EXPECT_TRUE(pdf.SetOrientationEx(90));
  EXPECT_DOUBLE_EQ(pdf.GetPageWidth(), 842.0);
  EXPECT_DOUBLE_EQ(pdf.GetPageHeight(), 595.0);
  EXPECT_TRUE(pdf.InsertMetafile("page.emf", 1, 2, 3.5, 4));
  // An engine result of 0 reads as false.
  EXPECT_FALSE(pdf.CloseFile());
  EXPECT_THAT(log.Lines(),
              ElementsAre("pdfNewPDF", "pdfSetDocInfoA 4 \"\"", "pdfSetPageLayout -1", "pdfSetPageLayout 5",
                          "pdfSetMetaConvFlags 4100", "pdfAppend", "pdfSetOrientationEx 90", "pdfGetPageWidth",
                          "pdfGetPageHeight", "pdfInsertMetafile page.emf 1 2 3.5 4", "pdfCloseFile"));
}

TEST(EngineBinding, RealLibraryAnswersWhereItsExportsExist) {
  const std::string lib = zizi_test::LibraryPath().string();
  const std::string missing =
      frontend_test::MissingExports(lib, {"pdfNewPDF", "pdfDeletePDF", "pdfGetPageWidth", "pdfGetPageHeight"});
  // Skips instead of failing when one of the four functions used here is not exported.
  if (!missing.empty()) GTEST_SKIP() << "libzizi.so lacks" << missing;
  TPDF pdf(lib);
  // The size is there before any page is opened. The fake engine answers with the two numbers
  // swapped, so the values can't be confused.
  EXPECT_DOUBLE_EQ(pdf.GetPageWidth(), 595.0);
  EXPECT_DOUBLE_EQ(pdf.GetPageHeight(), 842.0);
}

}  // namespace
