// Fonts of imported pages: files with each kind of font imported page by
// page, compared with their sources by the PDF tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

using Output = ImportOutput;

const char* const kLibtasn1 = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

// Each source: a shipped file or one a tool makes; empty when not there.
struct FontSource {
  const char* name;
  std::function<std::filesystem::path()> make;
};

void PrintTo(const FontSource& source, std::ostream* os) { *os << source.name; }

std::filesystem::path Shipped(const char* path) {
  return std::filesystem::exists(path) ? std::filesystem::path(path) : std::filesystem::path();
}

// A copy of the pdfTeX file made by another writer (Type 1C programs).
std::filesystem::path Rewritten(const char* tool) {
  if (!std::filesystem::exists(kLibtasn1) || !HaveTool(tool)) return {};
  const std::filesystem::path out = ScratchDir() / (std::string("fonts-") + tool + ".pdf");
  if (std::string(tool) == "gs")
    RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dLastPage=6",
             "-sOutputFile=" + out.string(), kLibtasn1});
  else
    RunTool({"pdftocairo", "-pdf", "-l", "6", kLibtasn1, out.string()});
  return std::filesystem::exists(out) ? out : std::filesystem::path();
}

// Shaped text drawn with glyph outlines as a Type 3 font.
std::filesystem::path ShapedText() {
  const char* face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!HaveTool("hb-view") || !std::filesystem::exists(face)) return {};
  const std::filesystem::path out = ScratchDir() / "fonts-hb-view.pdf";
  RunTool({"hb-view", "--output-format=pdf", "--output-file=" + out.string(), face, "Imported glyphs"});
  return std::filesystem::exists(out) ? out : std::filesystem::path();
}

// A slide with Chinese text in WenQuanYi Zen Hei, exported by Impress and
// written again by pdftocairo, which makes its font an Identity-H
// CIDFontType2.
std::filesystem::path ChineseSlide() {
  if (!HaveTool("soffice") || !HaveTool("pdftocairo") || RunTool({"fc-list", "WenQuanYi Zen Hei"}).output.empty())
    return {};
  const std::filesystem::path dir = ScratchDir() / "cjk-slide";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "slide.fodp") << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:font-face-decls><style:font-face style:name="WQY" svg:font-family="'WenQuanYi Zen Hei'"/></office:font-face-decls>
<office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:text-properties
 style:font-name="WQY" style:font-name-asian="WQY" fo:font-size="32pt" style:font-size-asian="32pt"/></style:style>
</office:automatic-styles>
<office:body><office:presentation><draw:page draw:name="page1"><draw:frame svg:x="2cm" svg:y="3cm" svg:width="22cm"
 svg:height="4cm"><draw:text-box><text:p text:style-name="P1">文泉驿正黑 中文幻灯片</text:p></draw:text-box></draw:frame>
</draw:page></office:presentation></office:body></office:document>
)";
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--convert-to", "pdf",
           "--outdir", dir.string(), (dir / "slide.fodp").string()});
  if (!std::filesystem::exists(dir / "slide.pdf")) return {};
  RunTool({"pdftocairo", "-pdf", (dir / "slide.pdf").string(), (dir / "slide-cairo.pdf").string()});
  return std::filesystem::exists(dir / "slide-cairo.pdf") ? dir / "slide-cairo.pdf" : std::filesystem::path();
}

// One line per font pdfEnumDocFonts passes: base name, embedded, flags
// and what fntGetFont says of standard fonts.
int32_t ListFont(void* data, PFNT font, int32_t, const char* baseFont, const char*, int32_t embedded, int32_t,
                 uint32_t flags) {
  TPDFFontInfo info{};
  EXPECT_EQ(fntGetFont(font, &info), 1);
  *static_cast<std::ofstream*>(data) << baseFont << '\t' << embedded << '\t' << flags << '\t' << info.IsStdFont
                                     << '\n';
  return 0;
}

class FontImports : public ::testing::TestWithParam<FontSource> {};

TEST_P(FontImports, PagesKeepTheirFonts) {
  const std::filesystem::path source = GetParam().make();
  if (source.empty()) GTEST_SKIP() << GetParam().name << " is not available";
  Output out(std::string("font-import-") + GetParam().name + ".pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  const int32_t pages = pdfGetInPageCount(out.pdf);
  for (int32_t page = 1; page <= pages; ++page) {
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, page, 1.0, 1.0), 0) << "page " << page << ": " << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
  }
  const std::filesystem::path listed = ScratchDir() / (std::string("fonts-listed-") + GetParam().name + ".tsv");
  {
    std::ofstream file(listed);
    const int32_t passed = pdfEnumDocFonts(out.pdf, 0, &file, ListFont);
    EXPECT_GE(passed, 0);
    EXPECT_GE(pdfEnumDocFonts(out.pdf, 0, nullptr, nullptr), passed);
  }
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const std::filesystem::path script = FixtureDir().parent_path() / "import/font_import_check.py";
  const ToolResult compared = RunTool({"/usr/bin/python3", script.string(), source.string(), out.path.string(),
                                       ScratchDir().string(), listed.string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FontImports,
    ::testing::Values(FontSource{"reportlab", [] { return Shipped("/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"); }},
                      FontSource{"libtasn1", [] { return Shipped(kLibtasn1); }},
                      FontSource{"pdfwrite", [] { return Rewritten("gs"); }},
                      FontSource{"pdftocairo", [] { return Rewritten("pdftocairo"); }},
                      FontSource{"type3", [] { return ShapedText(); }},
                      FontSource{"chinese_slide", [] { return ChineseSlide(); }}),
    [](const ::testing::TestParamInfo<FontSource>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zizi_test
