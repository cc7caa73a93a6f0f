// A document writes its file under a temp name beside it and renames it
// over the file only when CloseFile has written everything: a failed job
// never destroys the file it was to replace.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "document/lifecycle_support.h"
#include "kestrova.h"
#include "support/alloc_failure.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

int32_t StopTheJob(void*, int32_t, const char*, int32_t) { return 1; }

fs::path FreshDir(const std::string& name) {
  const fs::path dir = zizi_test::ScratchDir() / ("atomic_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

TEST(AtomicOutput, AFailedJobLeavesTheOldFile) {
  struct Case {
    const char* label;
    std::function<void(PPDF)> fail;  // ends the document without writing it
  };
  const Case cases[] = {
      {"the error callback stops the job",
       [](PPDF pdf) {
         pdfSetOnErrorProc(pdf, nullptr, StopTheJob);
         EXPECT_EQ(pdfEndPage(pdf), 0);  // no open page: reported, and the callback aborts
         EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
       }},
      {"the document is deleted without a close", [](PPDF) {}},
      {"the close fails",
       [](PPDF pdf) {
         zizi_test::FailAllocations fail(0);
         EXPECT_EQ(pdfCloseFile(pdf), 0);
         EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
       }},
  };
  for (const Case& c : cases) {
    const fs::path dir = FreshDir("failed");
    const fs::path file = dir / "job.pdf";
    zizi_test::WriteScratchFile("atomic_failed/job.pdf", "old bytes");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    PPDF pdf = pdfNewPDF();
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1) << c.label;
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_EQ(pdfRectangle(pdf, 10, 10, 100, 100, 0), 1);
    ASSERT_EQ(pdfEndPage(pdf), 1);
    EXPECT_EQ(zizi_test::ReadWholeFile(file), "old bytes") << c.label << ": untouched while the job runs";
    c.fail(pdf);
    pdfDeletePDF(pdf);
    EXPECT_EQ(zizi_test::ReadWholeFile(file), "old bytes") << c.label;
    EXPECT_EQ(ModeOf(file), 0640u) << c.label;
    EXPECT_EQ(Names(dir), std::vector<std::string>{"job.pdf"}) << c.label << ": no temp file stays";
  }
}

TEST(AtomicOutput, ASuccessfulCloseReplacesTheFileAndKeepsItsMode) {
  const fs::path dir = FreshDir("replaced");
  const fs::path file = dir / "job.pdf";
  zizi_test::WriteScratchFile("atomic_replaced/job.pdf", "old bytes");
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  // Written through a link: the link stays and its target is replaced.
  const fs::path link = dir / "link.pdf";
  fs::create_symlink(file, link);
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfCreateNewPDFA(pdf, link.c_str()), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ModeOf(file), 0604u);
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(Names(dir).size(), 2u);

  // A new file gets the mode any new file gets, and a redirection follows
  // the same rule: the first target is never made.
  const mode_t mask = umask(022);
  PPDF second = pdfNewPDF();
  ASSERT_EQ(pdfCreateNewPDFA(second, (dir / "first.pdf").c_str()), 1);
  ASSERT_EQ(pdfOpenOutputFileA(second, (dir / "fresh.pdf").c_str()), 1);
  ASSERT_EQ(pdfCloseFile(second), 1);
  pdfDeletePDF(second);
  umask(mask);
  EXPECT_EQ(ModeOf(dir / "fresh.pdf"), 0644u);
  EXPECT_FALSE(fs::exists(dir / "first.pdf"));
  EXPECT_EQ(Names(dir).size(), 3u);
}
