// Page import through the exported functions: pages of files as templates
// placed on new pages, compared with their sources by the PDF tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

using Output = ImportOutput;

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
