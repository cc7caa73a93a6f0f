// The print job runner with a fake engine and fakes for the save dialog,
// the shell and file deletion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "ExceptionHelper.h"
#include "PDFGeneratorUnit.h"
#include "SysHelper.h"
#include "frontend_test_support.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
using frontend_test::CallLog;
using frontend_test::FakeEngine;
using frontend_test::ScopedEnv;
using frontend_test::TestDir;
using frontend_test::WriteFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A spooled job in a folder: pages (fake metafiles holding their bounds)
// and the list file naming them.
struct Job {
  // Must stay declared before list, whose initializer reads it. TestDir() depends on the running
  // test alone, so two jobs in one test share this folder and its job.lst.
  fs::path dir = TestDir();
  fs::path list = dir / "job.lst";
  std::vector<fs::path> pages;

  void AddPage(const std::string& name, const std::string& bounds) {
    pages.push_back(dir / name);
    // Empty bounds put the page into the list without creating its file, which is how a test
    // stages a missing page.
    if (!bounds.empty()) WriteFile(pages.back(), bounds);
  }
  void WriteList(const std::string& lineEnd = "\n") {
    std::string text;
    for (const fs::path& p : pages) text += p.string() + lineEnd;
    WriteFile(list, text);
  }
};

// Records what the job asked of the desktop.
struct Desktop {
  bool confirm = true;
  std::string chosen;
  std::vector<std::string> offered, opened, deleted;

  // The callbacks capture this, so the Desktop must outlive the generator that gets them.
  TJobServices Services() {
    TJobServices s;
    s.promptFileName = [this](std::string& name) {
      offered.push_back(name);
      // After a cancel the name stays as it was offered, and false tells the job to stop.
      if (confirm) name = chosen;
      return confirm;
    };
    s.openFile = [this](const std::string& name) { opened.push_back(name); };
    s.deleteFile = [this](const std::string& name) {
      deleted.push_back(name);
      // Deletes for real, so tests can check the disk as well as the record; the result is 0 or
      // the errno of the failure.
      return unlink(name.c_str()) == 0 ? 0 : errno;
    };
    return s;
  }
};

// Runs a job with a fake engine variant, or with the library at a path.
std::string RunJob(Desktop& desktop, const fs::path& list, const std::string& engine = "full") {
  try {
    // A string without a slash is a variant name, such as "full"; one with a slash is taken as the
    // path of a library.
    TPDFGenerator generator("Paperlark", desktop.Services(),
                            engine.find('/') == std::string::npos ? FakeEngine(engine) : engine);
    // A cancelled job must return true as well; a failure is expected to arrive as an exception.
    EXPECT_TRUE(generator.Execute(list.string()));
  } catch (const std::exception& e) {
    // The generator is already destroyed here, so a log read after RunJob also holds the calls of
    // its cleanup.
    return e.what();
  }
  return "";
}

TEST(PrintJobRunner, AppliesTheFixedSettingsInOrder) {
  CallLog log;
  Desktop desktop;
  { TPDFGenerator generator("Paperlark", desktop.Services(), FakeEngine("full")); }
  // The inner block has destroyed the generator, which is why pdfDeletePDF already ends the log.
  // In the second line null is the callback's data and proc the callback itself.
  EXPECT_THAT(log.Lines(),
              ElementsAre("pdfNewPDF", "pdfSetOnErrorProc null proc", "pdfSetCompressionFilter 0",
                          "pdfSetCompressionLevel 1", "pdfSetJPEGQuality 70", "pdfSetResolution 150",
                          "pdfSetColorSpace 0", "pdfSetMetaConvFlags 4100", "pdfSetPageCoords 1",
                          "pdfSetPageMode 0", "pdfSetPageLayout 0", "pdfSetPageFormat 1", "pdfDeletePDF doc"));
}

TEST(PrintJobRunner, ConvertsEveryPageOpensTheResultAndRemovesTheSpool) {
  CallLog log;
  Job job;
  job.AddPage("wide.emf", "0 0 300 200");    // right >= bottom: turned
  job.AddPage("tall.emf", "0 0 199 200");    // right < bottom: upright
  // The tie: right and bottom are both 200, and 200 >= 200 counts as wide, so this page is turned
  // too.
  job.AddPage("square.emf", "10 10 200 200");
  // With CRLF line ends a carriage return left on a name would make the page impossible to open.
  job.WriteList("\r\n");
  Desktop desktop;
  desktop.chosen = (job.dir / "out.pdf").string();

  EXPECT_EQ(RunJob(desktop, job.list), "");

  // The dialog is offered a default name, and the job must then use the chosen one instead.
  EXPECT_THAT(desktop.offered, ElementsAre(GetSpecialFolderPath(0) + "/Result.pdf"));
  EXPECT_THAT(desktop.opened, ElementsAre(desktop.chosen));
  EXPECT_TRUE(fs::exists(desktop.chosen));
  for (const fs::path& p : job.pages) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_FALSE(fs::exists(job.list));

  std::vector<std::string> expected = {
      "pdfCreateNewPDFA " + desktop.chosen, "pdfSetDocInfoA 0 \"\"", "pdfSetDocInfoA 4 \"\"",
      "pdfSetDocInfoA 5 \"\"", "pdfSetDocInfoA 1 \"Paperlark\"", "pdfSetDocInfoA 3 \"ZER Evirazo\""};
  // What each page should lead to: a turn by 90 swaps the fake's 595 x 842 to 842 x 595, and a
  // turn by 0 leaves it.
  const struct {
    int angle;
    const char* size;
  } pages[] = {{90, "842 595"}, {0, "595 842"}, {90, "842 595"}};
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    const std::string path = job.pages[i].string();
    // The order matters: the size has to be read after the orientation is set, since the turn
    // swaps width and height. A page turned by 90 would otherwise be inserted with 595 842.
    for (std::string line : {std::string("pdfAppend"), "pdfGetLogMetafileSize " + path,
                             "pdfSetOrientationEx " + std::to_string(pages[i].angle), std::string("pdfGetPageWidth"),
                             std::string("pdfGetPageHeight"),
                             "pdfInsertMetafile " + path + " 0 0 " + pages[i].size, std::string("pdfEndPage")})
      expected.push_back(line);
  }
  expected.push_back("pdfCloseFile");
  expected.push_back("pdfDeletePDF doc");
  std::vector<std::string> lines = log.Lines();
  // Twelve lines come from the constructor: pdfNewPDF, pdfSetOnErrorProc and ten setters. The
  // settings test checks them, so a setting added there changes this number too.
  lines.erase(lines.begin(), lines.begin() + 12);  // the settings
  EXPECT_THAT(lines, ElementsAreArray(expected));
}

TEST(PrintJobRunner, CancelWritesNothingButRemovesTheSpool) {
  CallLog log;
  Job job;
  job.AddPage("a.emf", "0 0 1 2");
  job.AddPage("b.emf", "0 0 1 2");
  job.WriteList();
  Desktop desktop;
  desktop.confirm = false;

  // An empty text means that nothing was thrown and Execute returned true: a cancel is no error.
  EXPECT_EQ(RunJob(desktop, job.list), "");
  EXPECT_TRUE(log.Matching("pdfCreateNewPDFA").empty());
  EXPECT_TRUE(desktop.opened.empty());
  for (const fs::path& p : job.pages) EXPECT_FALSE(fs::exists(p));
  EXPECT_FALSE(fs::exists(job.list));
}

TEST(PrintJobRunner, AListWithoutLinesIsCorruptAndNothingIsDeleted) {
  Job job;
  // A file of zero bytes gives no lines at all, unlike a lone line feed, which gives one empty
  // line.
  WriteFile(job.list, "");
  Desktop desktop;
  EXPECT_EQ(RunJob(desktop, job.list), "Corrupt file list");
  EXPECT_TRUE(desktop.offered.empty());
  EXPECT_TRUE(desktop.deleted.empty());
  EXPECT_TRUE(fs::exists(job.list));
}

TEST(PrintJobRunner, AnUnreadableListShowsTheLoadersTextAndNothingIsDeleted) {
  Job job;
  Desktop desktop;
  // The list was never written, so opening it fails with ENOENT.
  EXPECT_EQ(RunJob(desktop, job.list),
            "Cannot open file \"" + job.list.string() + "\". " + std::strerror(ENOENT));
  // A folder opens but cannot be read: the loader's error, never an empty
  // or a shorter list.
  EXPECT_EQ(RunJob(desktop, job.dir), "Cannot read file \"" + job.dir.string() + "\". " + std::strerror(EISDIR));
  EXPECT_TRUE(desktop.offered.empty());
  EXPECT_TRUE(desktop.deleted.empty());
}

TEST(PrintJobRunner, AMissingPageStopsTheJobAndKeepsTheSpool) {
  CallLog log;
  Job job;
  job.AddPage("first.emf", "0 0 1 2");
  job.AddPage("missing.emf", "");
  job.AddPage("last.emf", "0 0 1 2");
  job.WriteList();
  Desktop desktop;
  desktop.chosen = (job.dir / "out.pdf").string();

  EXPECT_EQ(RunJob(desktop, job.list), "GetLogMetafileSize: Cannot open file!");
  // The first page and the missing one were measured; the job stopped before it reached the third.
  EXPECT_EQ(log.Matching("pdfGetLogMetafileSize").size(), 2u);
  EXPECT_TRUE(log.Matching("pdfCloseFile").empty());
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(desktop.deleted.empty());
  // Page 1 is left out because it never existed.
  EXPECT_TRUE(fs::exists(job.pages[0]));
  EXPECT_TRUE(fs::exists(job.pages[2]));
  EXPECT_TRUE(fs::exists(job.list));
}

// A failing one-page job: the reason reaches the caller, nothing is opened
// and the spool stays, so the job can be printed again. A failed CloseFile
// is no success: the engine swallowed the exception of a fatal report (the
// first report is shown) or failed without one.
TEST(PrintJobRunner, AFailedJobRaisesItsReasonAndKeepsTheSpool) {
  // With FAKE_ENGINE_SWALLOW the fake catches what the callback throws and marks the document as
  // failed, so pdfCloseFile returns 0 and the earlier report must surface. With
  // FAKE_ENGINE_CLOSE_FAILS there is no report to show, hence the general text.
  struct Case {
    const char* engine;
    const char* env;     // a switch of the fake engine, or null
    const char* folder;  // where the PDF is to go, below the job's folder
    const char* text;
  } cases[] = {
      {"full", nullptr, "no-such-folder", "CreateNewPDFA: Cannot open file!"},
      {"full", "FAKE_ENGINE_SWALLOW", ".", "InsertMetafile: Out of memory!"},
      {"full", "FAKE_ENGINE_CLOSE_FAILS", ".", "Failed to create!"},
      {"no_endpage", nullptr, ".", "Error loading function: \"pdfEndPage\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Lives for one round of the loop, so the switch is unset before the next case; it stays empty
    // for cases without a switch.
    std::optional<ScopedEnv> env;
    if (c.env) env.emplace(c.env, "1");
    Job job;
    // All cases share one folder and leave their page behind, so each takes its name from the
    // first six characters of its text, such as "Create.emf" or "Insert.emf".
    job.AddPage(std::string(c.text).substr(0, 6) + ".emf", "0 0 1 2");
    job.WriteList();
    Desktop desktop;
    // The folder "." keeps the PDF beside the list, while "no-such-folder" is never created, so
    // the fake's fopen fails.
    desktop.chosen = (job.dir / c.folder / "out.pdf").string();
    EXPECT_EQ(RunJob(desktop, job.list, c.engine), c.text);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(desktop.deleted.empty());
    EXPECT_TRUE(fs::exists(job.pages[0]));
    EXPECT_TRUE(fs::exists(job.list));
  }
}

TEST(PrintJobRunner, TheRealEngineTakesTheSettingsAndACancelledJob) {
  const std::string lib = zizi_test::LibraryPath().string();
  const std::string missing = frontend_test::MissingExports(
      lib, {"pdfNewPDF", "pdfDeletePDF", "pdfSetOnErrorProc", "pdfSetCompressionFilter", "pdfSetCompressionLevel",
            "pdfSetJPEGQuality", "pdfSetResolution", "pdfSetColorSpace", "pdfSetMetaConvFlags", "pdfSetPageCoords",
            "pdfSetPageMode", "pdfSetPageLayout", "pdfSetPageFormat"});
  // A library that lacks a needed function skips the test instead of failing it.
  if (!missing.empty()) GTEST_SKIP() << "libzizi.so lacks" << missing;

  Job job;
  // The job is cancelled before any page is converted, so the content need not be a metafile.
  job.AddPage("page.emf", "not read");
  job.WriteList();
  Desktop desktop;
  desktop.confirm = false;
  try {
    // Every setting is valid: none reaches the error callback.
    TPDFGenerator generator("Paperlark", desktop.Services(), lib);
    EXPECT_TRUE(generator.Execute(job.list.string()));
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  // The spool is removed after a cancel with the real engine as well.
  EXPECT_FALSE(fs::exists(job.pages[0]));
  EXPECT_FALSE(fs::exists(job.list));
}

TEST(PrintJobRunner, ReportsOfTheRealEngineRaiseThroughTheJobAndStopIt) {
  const std::string lib = zizi_test::LibraryPath().string();
  const std::string missing = frontend_test::MissingExports(
      lib, {"pdfNewPDF", "pdfCreateNewPDFA", "pdfSetDocInfoA", "pdfAppend", "pdfGetLogMetafileSize", "pdfCloseFile"});
  if (!missing.empty()) GTEST_SKIP() << "libzizi.so lacks" << missing;

  Job job;
  job.AddPage("not-a-metafile.emf", "plain text, no EMF header");
  job.WriteList();
  Desktop desktop;
  desktop.chosen = (job.dir / "out.pdf").string();
  // Only the function's prefix is compared, so the engine may word the rest of its report freely.
  EXPECT_THAT(RunJob(desktop, job.list, lib), ::testing::StartsWith("GetLogMetafileSize: "));
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(fs::exists(job.pages[0]));
  EXPECT_TRUE(fs::exists(job.list));
}

TEST(PrintJobRunner, ListTextSplitsLikeTheStringListLoader) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\n", {"a", ""}},
  };
  // A line end closes a line and opens no further one: "a\nb\n" gives two lines, not three, while
  // "a\n\n" gives "a" and an empty line. CRLF counts as one line end, and a lone carriage return
  // ends a line too.
  for (const Case& c : cases) EXPECT_EQ(SplitListText(c.text), c.lines) << c.text;
}

TEST(PrintJobRunner, LastErrorTextIsABlankAndTheSystemsText) {
  EXPECT_EQ(LastErrorText(ENOENT), std::string(" ") + std::strerror(ENOENT));
}

}  // namespace
