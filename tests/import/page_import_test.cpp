// Page import through the exported functions: pages of files as templates
// placed on new pages, compared with their sources by the PDF tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

using Output = ImportOutput;

// The tests folder.
std::filesystem::path SourceDir() { return FixtureDir().parent_path(); }

// Every page imported, the file checked by qpdf and compared with source.
void ExpectImportsLikeItsSource(Output& out, const std::filesystem::path& source) {
  ImportAll(out, source);
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult compared = RunTool({"/usr/bin/python3", (SourceDir() / "import/page_import_check.py").string(),
                                       source.string(), out.path.string(), ScratchDir().string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

struct DebianDocument {
  const char* name;
  const char* path;
};

class DebianDocuments : public ::testing::TestWithParam<DebianDocument> {};

TEST_P(DebianDocuments, EveryPageImportsLikeItsSource) {
  const std::filesystem::path source = GetParam().path;
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is not installed";
  Output out(std::string("import-") + GetParam().name + ".pdf");
  ExpectImportsLikeItsSource(out, source);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, DebianDocuments,
    ::testing::Values(DebianDocument{"reportlab", "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"},
                      DebianDocument{"libtasn1", "/usr/share/doc/libtasn1-doc/libtasn1.pdf"},
                      DebianDocument{"mime", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}),
    [](const ::testing::TestParamInfo<DebianDocument>& info) { return std::string(info.param.name); });

// A page and its 65 forms share one resource dictionary, so each form
// lists all the others: 65 gray squares, each drawn by a form of its own.
TEST(SharedResources, SixtyFiveFormsListingEachOtherImport) {
  constexpr int kForms = 65;
  zizi_test::PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R >>");
  std::string content, names;
  for (int i = 0; i < kForms; ++i) {
    content += "/F" + std::to_string(i) + " Do\n";
    names += "/F" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
  }
  b.Add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  b.Add("<< /XObject << " + names + ">> >>");
  for (int i = 0; i < kForms; ++i) {
    char square[80];
    std::snprintf(square, sizeof square, "%.3f g %d %d 18 18 re f", i / double(kForms), 10 + 20 * (i % 9),
                  10 + 20 * (i / 9));
    b.Add("<< /Subtype /Form /BBox [0 0 200 200] /Resources 5 0 R /Length " + std::to_string(std::strlen(square)) +
          " >>\nstream\n" + square + "\nendstream");
  }
  const std::filesystem::path source = WriteScratchFile("shared-resources.pdf", b.Build());
  Output out("import-shared-resources.pdf");
  ExpectImportsLikeItsSource(out, source);
}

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
  ExpectImportsLikeItsSource(out, source);
}

// Grey Elegant and Lights give the page and all its forms (111 and 26) one
// shared resource dictionary.
INSTANTIATE_TEST_SUITE_P(Templates, ImpressExports,
                         ::testing::Values("Vivid", "Candy", "Yellow_Idea", "Grey_Elegant", "Lights"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace zizi_test
