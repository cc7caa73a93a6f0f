// Page import through the exported functions: pages of files as templates
// placed on new pages, compared with their sources by the PDF tools.
#include <gtest/gtest.h>

#include <charconv>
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

// Form and pattern matrices and a shading's box are read as doubles: an
// offset a float cannot hold keeps its fraction in the written file.
TEST(PageImport, MatricesAndShadingBoxAreReadAsDoubles) {
  const char kMatrix[] = "[0.5 0 0 0.5 12345678.9 -9876543.21]";
  const std::string bytes = OnePage(
      "/XObject << /Fm 5 0 R >> /Pattern << /P 6 0 R >> /Shading << /Sh 7 0 R >>",
      "/Fm Do /Pattern cs /P scn 0 0 10 10 re f /Sh sh",
      {Stream("0 0 30 30 re f", std::string("/Type /XObject /Subtype /Form /BBox [0 0 30 30] /Matrix ") + kMatrix),
       std::string("<< /Type /Pattern /PatternType 2 /Shading 7 0 R /Matrix ") + kMatrix + " >>",
       "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /BBox [-9876543.21 0 12345678.9 1] "
       "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"});
  Output out("matrix_doubles.pdf");
  ASSERT_EQ(pdfOpenImportBuffer(out.pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0);
  AppendImportedPage(out, 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult json = RunTool({"qpdf", "--json", out.path.string()});
  ASSERT_EQ(json.status, 0) << json.output;
  // Every array written under key whose size is given, as numbers.
  auto arrays = [&](const std::string& key, size_t size) {
    std::vector<std::vector<double>> found;
    const std::string tag = "\"" + key + "\": [";
    for (size_t at = json.output.find(tag); at != std::string::npos; at = json.output.find(tag, at + 1)) {
      std::vector<double> numbers;
      const char* p = json.output.c_str() + at + tag.size();
      while (*p != ']' && *p != '\0') {
        double v = 0;
        const auto [next, ec] = std::from_chars(p, json.output.c_str() + json.output.size(), v);
        if (ec != std::errc()) {
          ++p;
          continue;
        }
        numbers.push_back(v);
        p = next;
      }
      if (numbers.size() == size) found.push_back(numbers);
    }
    return found;
  };
  const auto matrices = arrays("/Matrix", 6);
  ASSERT_EQ(matrices.size(), 2u);  // the form's and the pattern's
  for (const auto& m : matrices) {
    EXPECT_NEAR(m[4], 12345678.9, 0.001);
    EXPECT_NEAR(m[5], -9876543.21, 0.001);
  }
  bool shadingBox = false;
  for (const auto& box : arrays("/BBox", 4))
    if (box[0] < 0) {
      shadingBox = true;
      EXPECT_NEAR(box[0], -9876543.21, 0.001);
      EXPECT_NEAR(box[2], 12345678.9, 0.001);
    }
  EXPECT_TRUE(shadingBox);
}

// Page coordinates relative to the crop box are off while a page is
// imported and placed, and on again afterwards: what is drawn after the
// import starts at the crop box's corner.
TEST(PageImport, VisibleCoordsComeBackAfterTheImport) {
  const std::string bytes = OnePage("", "0 g 0 0 10 10 re f", {}, "/CropBox [50 20 150 80]");
  Output out("visible_coords.pdf");
  ASSERT_EQ(pdfSetUseVisibleCoords(out.pdf, 1), 1);
  ASSERT_EQ(pdfOpenImportBuffer(out.pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0);
  ASSERT_GE(pdfImportPage(out.pdf, 1), 0) << out.Last();
  EXPECT_EQ(pdfGetUseVisibleCoords(out.pdf), 1);
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  EXPECT_EQ(pdfGetUseVisibleCoords(out.pdf), 1);
  ASSERT_EQ(pdfRectangle(out.pdf, 0, 0, 10, 10, 0), 1);
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  // The media box rendered (rows from the top): the imported square at its
  // corner, the drawn one at the crop box's, nothing between.
  const Pixels p = RenderPage(out.path, 1, 72);
  ASSERT_EQ(p.height, 100);
  EXPECT_LT(p.At(5, 95)[0], 128);
  EXPECT_LT(p.At(55, 75)[0], 128);
  EXPECT_GT(p.At(30, 85)[0], 200);
}

}  // namespace
}  // namespace zizi_test
