// Page import through the exported functions: pages of files as templates
// placed on new pages, compared with their sources by the PDF tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

int32_t Collect(void* data, int32_t, const char* message, int32_t) {
  static_cast<std::vector<std::string>*>(data)->push_back(message);
  return 0;
}

// A new document with its reports collected, written to a scratch file.
struct Output {
  explicit Output(const std::string& name) : pdf(pdfNewPDF()), path(ScratchDir() / name) {
    pdfSetOnErrorProc(pdf, &reports, Collect);
    pdfCreateNewPDFA(pdf, path.c_str());
  }
  ~Output() { pdfDeletePDF(pdf); }
  std::string Last() const { return reports.empty() ? "" : reports.back(); }
  PPDF pdf;
  std::filesystem::path path;
  std::vector<std::string> reports;
};

// Every page of source imported onto a new page of its own.
void ImportAll(Output& out, const std::filesystem::path& source) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  const int32_t pages = pdfGetInPageCount(out.pdf);
  ASSERT_GT(pages, 0);
  for (int32_t page = 1; page <= pages; ++page) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << "page " << page << ": " << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
}

// The tests folder.
std::filesystem::path SourceDir() { return FixtureDir().parent_path(); }

struct DebianDocument {
  const char* name;
  const char* path;
};

class DebianDocuments : public ::testing::TestWithParam<DebianDocument> {};

TEST_P(DebianDocuments, EveryPageImportsLikeItsSource) {
  const std::filesystem::path source = GetParam().path;
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is not installed";
  Output out(std::string("import-") + GetParam().name + ".pdf");
  ImportAll(out, source);
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult compared = RunTool({"/usr/bin/python3", (SourceDir() / "import/page_import_check.py").string(),
                                       source.string(), out.path.string(), ScratchDir().string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, DebianDocuments,
    ::testing::Values(DebianDocument{"reportlab", "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"},
                      DebianDocument{"libtasn1", "/usr/share/doc/libtasn1-doc/libtasn1.pdf"},
                      DebianDocument{"mime", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}),
    [](const ::testing::TestParamInfo<DebianDocument>& info) { return std::string(info.param.name); });

// LibreOffice's Impress templates exported as PDF (soft-masked JPEGs,
// groups, shadings, forms) by LibreOffice itself when the test runs.
class ImpressExports : public ::testing::TestWithParam<const char*> {
 protected:
  static std::filesystem::path Export(const std::string& name) {
    const std::filesystem::path templ = "/usr/lib/libreoffice/share/template/common/presnt/" + name + ".otp";
    if (!HaveTool("soffice") || !std::filesystem::exists(templ)) return {};
    RunTool({"soffice", "--headless", "--norestore",
             "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--convert-to", "pdf",
             "--outdir", (ScratchDir() / "impress").string(), templ.string()});
    return ScratchDir() / "impress" / (name + ".pdf");
  }
};

TEST_P(ImpressExports, EveryPageImportsLikeItsSource) {
  const std::filesystem::path source = Export(GetParam());
  if (source.empty() || !std::filesystem::exists(source)) GTEST_SKIP() << "LibreOffice Impress is not installed";
  Output out(std::string("import-") + GetParam() + ".pdf");
  ImportAll(out, source);
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult compared = RunTool({"/usr/bin/python3", (SourceDir() / "import/page_import_check.py").string(),
                                       source.string(), out.path.string(), ScratchDir().string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

INSTANTIATE_TEST_SUITE_P(Templates, ImpressExports, ::testing::Values("Vivid", "Candy", "Yellow_Idea"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace zizi_test
