// Files that readers open and draw, and that the import once refused or
// read wrongly: each is opened by pdfinfo and drawn by pdftoppm, its pages
// imported, written, checked by qpdf and drawn like the source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_support.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Square(const char* color, int at) {
  const std::string x = std::to_string(at);
  return std::string(color) + " rg " + x + " " + x + " 100 100 re f";
}

// Catalog 1, page tree 2, pages 3 and 4 with their contents 5 and 6 (a
// blue and a green square on a 200 by 200 page), /Count as given.
PdfBuilder TwoPages(int count = 2) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count " + std::to_string(count) + " /MediaBox [0 0 200 200] >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  b.Add(Stream(Square("0 0 1", 20)));
  b.Add(Stream(Square("0 0.6 0", 60)));
  return b;
}

// An update that frees object 7, a red square the page drew over its own
// content, and object 8, its graphics state: the page draws no red, and
// references to both are null. Without the update (asFreed false) the
// page names neither.
std::string FreedInUpdate(bool asFreed = true) {
  PdfBuilder b;
  if (!asFreed) {
    b.Add("<< /Type /Catalog /Pages 2 0 R >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    b.Add("<< /Type /Page /Parent 2 0 R /Contents [4 0 R] >>");
    b.Add(Stream(Square("0 0 1", 20)));
    return b.Build();
  }
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
  b.Add("<< /Type /Page /Parent 2 0 R /Contents [4 0 R 7 0 R] "
        "/Resources << /ExtGState << /G 8 0 R >> /XObject << /X 7 0 R >> >> >>");
  b.Add(Stream(Square("0 0 1", 20)));
  b.Add("(five)");
  b.Add("(six)");
  b.Add(Stream(Square("1 0 0", 40)));
  b.Add("<< /Type /ExtGState /CA 0.5 >>");
  return AppendClassicUpdate(b.Build(), {{5, "(five again)"}}, {7, 8}, 9, 1);
}

// The file encrypted by qpdf with AES-256 of the revision, empty user
// password, and its /ID blanked out (same length, so offsets hold).
std::string WithoutId(const std::string& plain, const std::string& revisionFlag) {
  const fs::path in = WriteScratchFile("aes-plain.pdf", plain);
  const fs::path out = ScratchDir() / ("aes-no-id" + revisionFlag + ".pdf");
  std::vector<std::string> argv = {"qpdf", "--object-streams=disable", "--encrypt", "", "owner", "256"};
  if (!revisionFlag.empty()) argv.push_back(revisionFlag);
  argv.insert(argv.end(), {"--", in.string(), out.string()});
  const ToolResult made = RunTool(argv);
  EXPECT_LE(made.status, 3) << made.output;
  std::string bytes = ReadWholeFile(out);
  const size_t trailer = bytes.rfind("trailer");
  const size_t id = bytes.find("/ID", trailer);
  if (trailer == std::string::npos || id == std::string::npos) return "";
  const size_t close = bytes.find(']', id);
  bytes.replace(id, close + 1 - id, std::string(close + 1 - id, ' '));
  return bytes;
}

struct Case {
  const char* name;
  std::string bytes;
  int pages;
  // What the page draws for a reader that reads the file as the standard
  // says, when poppler does not: it takes the page count from /Count, and
  // it rebuilds the table from the objects it finds when a page names a
  // freed object. Empty: the source itself.
  std::string reference;
};

std::vector<Case> Cases() {
  PdfBuilder two = TwoPages();
  PdfBuilder v2 = two;
  v2.header = "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n";
  PdfBuilder typeless = two;
  typeless.typeField = false;
  return {
      {"version 2.0 header", v2.Build(), 2, ""},
      {"cross-reference stream without a type field", typeless.BuildWithXRefStream(), 2, ""},
      // Page tree and first page only in the stream named by /XRefStm.
      {"hybrid file", two.BuildHybrid({2, 3}), 2, ""},
      {"aes-256 r6 without id", WithoutId(two.Build(), ""), 2, ""},
      {"aes-256 r5 without id", WithoutId(two.Build(), "--force-R5"), 2, ""},
      {"count below the kids", TwoPages(1).Build(), 2, two.Build()},
      {"count above the kids", TwoPages(7).Build(), 2, two.Build()},
      {"object freed in an update", FreedInUpdate(), 1, FreedInUpdate(false)},
  };
}

int32_t Collect(void* data, int32_t, const char* message, int32_t) {
  static_cast<std::vector<std::string>*>(data)->push_back(message);
  return 0;
}

// The mean difference of two renderings, 255 when their sizes differ.
double MeanDifference(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
  return sum / static_cast<double>(a.rgb.size());
}

TEST(FileReadingPages, ImportLikeReadersDrawThem) {
  if (!HaveTool("qpdf") || !HaveTool("pdfinfo") || !HaveTool("pdftoppm")) GTEST_SKIP() << "poppler or qpdf missing";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const fs::path source = WriteScratchFile("reading-source.pdf", c.bytes);
    const ToolResult info = RunTool({"pdfinfo", source.string()});
    ASSERT_EQ(info.status, 0) << info.output;
    const fs::path reference =
        c.reference.empty() ? source : WriteScratchFile("reading-reference.pdf", c.reference);
    EXPECT_EQ(InfoFields(RunTool({"pdfinfo", reference.string()}).output)["Pages"], std::to_string(c.pages));
    ASSERT_GT(RenderPage(source, 1, 50).width, 0) << "pdftoppm drew nothing";

    PPDF pdf = pdfNewPDF();
    std::vector<std::string> reports;
    pdfSetOnErrorProc(pdf, &reports, Collect);
    ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
    ASSERT_EQ(pdfOpenImportBuffer(pdf, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0, ""), 0)
        << (reports.empty() ? "" : reports.back());
    ASSERT_EQ(pdfGetInPageCount(pdf), c.pages);
    for (int32_t page = 1; page <= c.pages; ++page) {
      ASSERT_EQ(pdfAppend(pdf), 1);
      ASSERT_GE(pdfImportPageEx(pdf, page, 1.0, 1.0), 0) << (reports.empty() ? "" : reports.back());
      ASSERT_EQ(pdfEndPage(pdf), 1);
    }
    ASSERT_EQ(pdfCloseFile(pdf), 1);
    uint32_t size = 0;
    const uint8_t* data = pdfGetBuffer(pdf, &size);
    const std::string written(reinterpret_cast<const char*>(data), size);
    pdfDeletePDF(pdf);
    // A 2.x source leaves the output its own 1.x version.
    EXPECT_EQ(written.substr(0, 7), "%PDF-1.");
    const ToolResult check = QpdfCheckBytes(written);
    EXPECT_EQ(check.status, 0) << check.output;
    const fs::path output = WriteScratchFile("reading-output.pdf", written);
    for (int page = 1; page <= c.pages; ++page) {
      const Pixels drawn = RenderPage(reference, page, 50);
      ASSERT_GT(drawn.width, 0) << "pdftoppm drew no page " << page;
      EXPECT_LT(MeanDifference(drawn, RenderPage(output, page, 50)), 2.0) << "page " << page;
    }
  }
}

TEST(FileReadingPages, VersionOfTheSourceIsReported) {
  PdfBuilder v2 = TwoPages();
  v2.header = "%PDF-2.0\n";
  const std::string bytes = v2.Build();
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  ASSERT_EQ(pdfOpenImportBuffer(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, ""), 0);
  EXPECT_EQ(pdfGetInPDFVersion(pdf), 20);
  EXPECT_EQ(pdfGetPDFVersion(pdf), 4);
  pdfDeletePDF(pdf);
}

// qpdf's PDF 2.0 rewrites of Debian manuals: every page imports.
class VersionTwoRewrites : public ::testing::TestWithParam<const char*> {};

TEST_P(VersionTwoRewrites, EveryPageImports) {
  const fs::path manual = GetParam();
  if (!fs::exists(manual) || !HaveTool("qpdf")) GTEST_SKIP() << manual << " or qpdf is not installed";
  const fs::path source = ScratchDir() / ("v2-" + manual.filename().string());
  const ToolResult made = RunTool({"qpdf", "--force-version=2.0", manual.string(), source.string()});
  ASSERT_LE(made.status, 3) << made.output;
  ASSERT_EQ(ReadWholeFile(source).substr(0, 8), "%PDF-2.0");
  const fs::path output = ScratchDir() / ("v2-import-" + manual.filename().string());
  PPDF pdf = pdfNewPDF();
  std::vector<std::string> reports;
  pdfSetOnErrorProc(pdf, &reports, Collect);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, output.c_str()), 1);
  ASSERT_EQ(pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr), 0) << (reports.empty() ? "" : reports.back());
  EXPECT_EQ(pdfGetInPDFVersion(pdf), 20);
  const int32_t pages = pdfGetInPageCount(pdf);
  EXPECT_EQ(std::to_string(pages), InfoFields(RunTool({"pdfinfo", source.string()}).output)["Pages"]);
  for (int32_t page = 1; page <= pages; ++page) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfImportPageEx(pdf, page, 1.0, 1.0), 0) << "page " << page << ": " << reports.back();
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  const ToolResult check = QpdfCheck(output);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult compared =
      RunTool({"/usr/bin/python3", (FixtureDir().parent_path() / "import/page_import_check.py").string(),
               source.string(), output.string(), ScratchDir().string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

INSTANTIATE_TEST_SUITE_P(Manuals, VersionTwoRewrites,
                         ::testing::Values("/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf",
                                           "/usr/share/doc/libtasn1-doc/libtasn1.pdf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return fs::path(info.param).stem().string().substr(0, 9) == "reportlab" ? "reportlab"
                                                                                                   : "libtasn1";
                         });

}  // namespace
}  // namespace zizi_test
