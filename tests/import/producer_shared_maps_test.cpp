// Files of other writers rewritten so that the fonts of a page share one
// ToUnicode stream and their Type 0 fonts one embedded CMap
// (share_maps.py): every road reads each font's text through the shared
// objects as the rewritten file gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

// Latin, Greek, Cyrillic and Chinese text in four faces.
const char* const kWriterText = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="DS" svg:font-family="'DejaVu Sans'"/>
<style:font-face style:name="LS" svg:font-family="'Liberation Serif'"/>
<style:font-face style:name="LM" svg:font-family="'Liberation Mono'"/>
<style:font-face style:name="WQ" svg:font-family="'WenQuanYi Zen Hei'"/></office:font-face-decls>
<office:automatic-styles>
<style:style style:name="P1" style:family="paragraph"><style:text-properties style:font-name="DS" fo:font-size="14pt"/></style:style>
<style:style style:name="P2" style:family="paragraph"><style:text-properties style:font-name="LS" fo:font-size="14pt"/></style:style>
<style:style style:name="P3" style:family="paragraph"><style:text-properties style:font-name="LM" fo:font-size="14pt"/></style:style>
<style:style style:name="P4" style:family="paragraph"><style:text-properties style:font-name="WQ" style:font-name-asian="WQ" fo:font-size="14pt"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p text:style-name="P1">Shared maps alpha sans αβγ ДЖЯ</text:p>
<text:p text:style-name="P2">Serif bravo charlie δεζ БГЛ</text:p>
<text:p text:style-name="P3">Mono delta echo</text:p>
<text:p text:style-name="P4">文泉驿正黑 中文</text:p>
</office:text></office:body></office:document>
)";


std::filesystem::path Dir() {
  const std::filesystem::path dir = ScratchDir() / "producer-shared-maps";
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path Existing(const std::filesystem::path& path) {
  return std::filesystem::exists(path) ? path : std::filesystem::path();
}

std::filesystem::path WriterFile() {
  const std::filesystem::path dir = Dir();
  if (std::filesystem::exists(dir / "writer.pdf")) return dir / "writer.pdf";
  if (!HaveTool("soffice")) return {};
  std::ofstream(dir / "writer.fodt") << kWriterText;
  RunTool({"soffice", "--headless", "--norestore",
           "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string(), "--convert-to", "pdf",
           "--outdir", dir.string(), (dir / "writer.fodt").string()});
  return Existing(dir / "writer.pdf");
}

// source written again by Ghostscript, with more options.
std::filesystem::path Ghostscript(const std::filesystem::path& source, const std::string& name,
                                  const std::vector<std::string>& options) {
  if (source.empty() || !HaveTool("gs")) return {};
  const std::filesystem::path out = Dir() / name;
  std::vector<std::string> args = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("-sOutputFile=" + out.string());
  args.push_back(source.string());
  RunTool(args);
  return Existing(out);
}

// Standard fonts shown by a PostScript program from y down (pdftotext
// leaves out text drawn again where it was).
std::filesystem::path PostScript(int y) {
  const std::filesystem::path path = Dir() / ("fonts-" + std::to_string(y) + ".ps");
  std::ofstream(path) << "%!PS\n/Times-Roman findfont 14 scalefont setfont 72 " << y
                      << " moveto (Serif text alpha) show\n/Helvetica-Bold findfont 14 scalefont setfont 72 " << y - 20
                      << " moveto (Sans bold bravo) show\n/Courier findfont 14 scalefont setfont 72 " << y - 40
                      << " moveto (Mono charlie delta) show\nshowpage\n";
  return path;
}

const std::vector<std::string> kPdfA = {"-dPDFA=2", "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB"};

// The Writer file through cairo (Greek, Cyrillic and Chinese as Type 0
// fonts over Identity-H) with the Ghostscript pages of standard fonts,
// embedded and not, on its first page.
std::vector<std::filesystem::path> EveryKind() {
  const std::filesystem::path writer = WriterFile();
  if (writer.empty() || !HaveTool("pdftocairo")) return {};
  const std::filesystem::path cairo = Dir() / "writer-cairo.pdf";
  RunTool({"pdftocairo", "-pdf", writer.string(), cairo.string()});
  const std::filesystem::path embedded = Ghostscript(PostScript(500), "ps-pdfa.pdf", kPdfA);
  const std::filesystem::path plain = Ghostscript(PostScript(400), "ps.pdf", {});
  if (!std::filesystem::exists(cairo) || embedded.empty() || plain.empty()) return {};
  return {cairo, embedded, plain};
}

struct ProducerCase {
  const char* name;
  std::vector<std::filesystem::path> (*sources)();  // the base file, then files whose first page joins it
};

void PrintTo(const ProducerCase& c, std::ostream* os) { *os << c.name; }

// The characters of a text other than blanks, sorted (UTF-8): the
// page-text walk and pdftotext order lines their own ways.
std::string Letters(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += n;
    if (c > 0x20 && c != 0xA0) out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  std::string sorted;
  for (const char32_t c : out) {
    uint8_t bytes[4];
    sorted.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(ZADADU::EncodeUtf8Char(bytes, c)));
  }
  return sorted;
}

// Imports page 1 of source as a page, checks twice and writes it: qpdf
// passes the file and it reads as reads; returns the written file.
std::filesystem::path ImportCheckWrite(const std::filesystem::path& source, const std::string& name,
                                       const std::string& reads) {
  ImportOutput out(name);
  EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  AppendImportedPage(out, 1);
  for (int i = 0; i < 2; ++i)
    EXPECT_GE(pdfCheckConformance(out.pdf, 0, 0x10000000, nullptr, nullptr, nullptr), 0) << out.Last();
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(PdfToText(out.path, 1), reads);
  return out.path;
}

class ProducerSharedMaps : public ::testing::TestWithParam<ProducerCase> {};

TEST_P(ProducerSharedMaps, EveryRoadReadsTheSharedMaps) {
  const std::vector<std::filesystem::path> sources = GetParam().sources();
  if (sources.empty() || !std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "a producer is missing";
  const std::filesystem::path shared = Dir() / (std::string(GetParam().name) + "-shared.pdf");
  std::vector<std::string> args = {"/usr/bin/python3", (FixtureDir().parent_path() / "import/share_maps.py").string()};
  args.push_back(sources[0].string());
  args.push_back(shared.string());
  for (size_t i = 1; i < sources.size(); ++i) args.push_back(sources[i].string());
  const ToolResult rewritten = RunTool(args);
  ASSERT_EQ(rewritten.status, 0) << rewritten.output;
  const std::string reads = PdfToText(shared, 1);
  ASSERT_GT(Letters(reads).size(), 20u) << reads;

  // The page's content: box, hand-out and page text.
  {
    ImportOutput out(std::string(GetParam().name) + "-content.pdf");
    OpenAsPageContent(out, shared, 1);
    TPDFRect box{};
    EXPECT_EQ(pdfComputeBBox(out.pdf, &box, 8), 1) << out.Last();
    TPDFParseInterface t{};
    EXPECT_EQ(pdfParseContent(out.pdf, nullptr, &t, 3), 1) << out.Last();
    TPDFStack stack;
    std::memset(&stack, 0, sizeof stack);
    ASSERT_EQ(pdfInitStack(out.pdf, &stack), 1) << out.Last();
    std::u16string text;
    while (pdfGetPageText(out.pdf, &stack) == 1) {
      EXPECT_GT(stack.TextWidth, 0);
      for (int32_t i = 0; i < stack.URunCount; ++i)
        text.append(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), static_cast<size_t>(stack.URuns[i].Length));
    }
    EXPECT_EQ(Letters(Utf8(text)), Letters(reads));
    EXPECT_EQ(pdfEndPage(out.pdf), 1);
    EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    EXPECT_EQ(Letters(PdfToText(out.path, 1)), Letters(reads));
  }
  // Checked and written, then the written file the same way.
  const std::filesystem::path once = ImportCheckWrite(shared, std::string(GetParam().name) + "-checked.pdf", reads);
  ImportCheckWrite(once, std::string(GetParam().name) + "-checked-again.pdf", reads);
}

INSTANTIATE_TEST_SUITE_P(
    Producers, ProducerSharedMaps,
    ::testing::Values(
        ProducerCase{"writer", [] { return std::vector<std::filesystem::path>{WriterFile()}; }},
        ProducerCase{"ghostscript", [] { return std::vector<std::filesystem::path>{Ghostscript(WriterFile(), "writer-gs.pdf", {})}; }},
        ProducerCase{"ghostscript_pdfa", [] { return std::vector<std::filesystem::path>{Ghostscript(WriterFile(), "writer-gs-pdfa.pdf", kPdfA)}; }},
        ProducerCase{"every_kind", EveryKind}),
    [](const ::testing::TestParamInfo<ProducerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zizi_test
