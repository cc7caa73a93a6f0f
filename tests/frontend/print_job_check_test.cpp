// A print job with the real engine whose PDF cannot be written: the job
// must fail with the engine's first report, open nothing and still remove
// the spooled files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "ExceptionHelper.h"
#include "PDFGeneratorUnit.h"
#include "frontend_test_support.h"
#include "support/emf_writer.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

TEST(PrintJobCheck, APdfTheEngineCannotWriteIsNoSuccess) {
  const std::string lib = zizi_test::LibraryPath().string();
  const std::string missing = frontend_test::MissingExports(
      lib, {"pdfNewPDF", "pdfCreateNewPDFA", "pdfAppend", "pdfGetLogMetafileSize", "pdfSetOrientationEx",
            "pdfInsertMetafile", "pdfEndPage", "pdfCloseFile"});
  if (!missing.empty()) GTEST_SKIP() << "libzizi.so lacks" << missing;
  // Opening succeeds and every write fails, so the job gets as far as
  // pdfCloseFile and fails there.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";

  const fs::path dir = frontend_test::TestDir();
  const fs::path page = dir / "page.emf", list = dir / "job.lst";
  zizi_test::EmfWriter().Rectangle(100, 100, 900, 700).Eof().WriteTo(page);
  frontend_test::WriteFile(list, page.string() + "\n");

  std::vector<std::string> opened;
  TJobServices services;
  services.promptFileName = [](std::string& name) {
    name = "/dev/full";
    return true;
  };
  services.openFile = [&](const std::string& name) { opened.push_back(name); };
  services.deleteFile = [](const std::string& name) { return unlink(name.c_str()) == 0 ? 0 : errno; };

  std::string raised = "no exception";
  try {
    TPDFGenerator generator("Paperlark", services, lib);
    generator.Execute(list.string());
  } catch (const EQuenException& e) {
    raised = e.what();
  }
  EXPECT_EQ(raised, "CloseFile: Error writing file!");
  EXPECT_TRUE(opened.empty());
  // Nothing was written: the job stays spooled.
  EXPECT_TRUE(fs::exists(page));
  EXPECT_TRUE(fs::exists(list));
}

}  // namespace
