// Faces with CFF outlines as the caller's fonts: Hebrew code pages write
// visual order as TrueType faces do, and the written program is a subset of
// the glyphs shown, small whatever the face's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/installed_files.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(__FILE__).parent_path() / "font_width_sources.py";
const fs::path kSubsetCheck = fs::path(__FILE__).parent_path().parent_path() / "fonts" / "cff_subset_check.py";
const char* const kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// DejaVu Sans's ASCII and Hebrew glyphs as CFF outlines; empty when it
// could not be made.
fs::path HebrewCffFace() {
  const fs::path out = ScratchDir() / "dejavu-hebrew-cff.otf";
  if (!fs::exists(out)) RunTool({"/usr/bin/python3", kSources.string(), "cff", kDejaVuSans, out.string()});
  return fs::exists(out) ? out : fs::path();
}

// pdftotext's text of the first page without blanks, line ends and
// direction marks.
std::string ReadText(const fs::path& pdf) {
  std::string text;
  for (const char c : WithoutDirectionMarks(PdfToText(pdf, 1)))
    if (c != ' ' && c != '\n' && c != '\f') text += c;
  return text;
}

// 8-bit text written on a new page with a face loaded from its file at a
// code page, by pdfWriteTextA or as formatted text; the written file.
fs::path WriteWithFace(const fs::path& face, int32_t codePage, const char* text, bool formatted) {
  ImportOutput out("cff-faces-text.pdf");
  EXPECT_EQ(pdfAppend(out.pdf), 1);
  const std::string program = FileBytes(face);
  const int32_t handle =
      pdfLoadFont(out.pdf, program.data(), static_cast<uint32_t>(program.size()), 0, 20, 1, codePage);
  EXPECT_GE(handle, 0) << out.Last();
  if (formatted)
    EXPECT_EQ(pdfWriteFTextExA(out.pdf, 50, 700, 400, 100, 0, text), 1) << out.Last();
  else
    EXPECT_EQ(pdfWriteTextA(out.pdf, 50, 700, text), 1) << out.Last();
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const fs::path kept = ScratchDir() / ("cff-faces-" + face.stem().string() + "-" + std::to_string(codePage) +
                                        (formatted ? "-f" : "") + ".pdf");
  fs::copy_file(out.path, kept, fs::copy_options::overwrite_existing);
  return kept;
}

// Hebrew code pages (Windows-1255 and ISO 8859-8, where E0-E2 are alef,
// bet, gimel): the face with CFF outlines reads as the TrueType one.
TEST(CffFaces, HebrewCodePagesWriteVisualOrder) {
  if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu is needed";
  const fs::path cff = HebrewCffFace();
  ASSERT_FALSE(cff.empty());
  const char* const text = "abc \xE0\xE1\xE2";
  const std::string expected = "abc\xD7\x90\xD7\x91\xD7\x92";  // abc, then alef bet gimel
  for (const int32_t codePage : {5, 15}) {
    for (const bool formatted : {false, true}) {
      SCOPED_TRACE("code page " + std::to_string(codePage) + (formatted ? ", formatted" : ""));
      const std::string control = ReadText(WriteWithFace(kDejaVuSans, codePage, text, formatted));
      EXPECT_EQ(control, expected);
      EXPECT_EQ(ReadText(WriteWithFace(cff, codePage, text, formatted)), control);
    }
  }
}

// The faces set by name, as pdfSetFontA finds them.
struct Written {
  fs::path path;
  uintmax_t size = 0;
};
Written SetAndWrite(const char* face, int32_t codePage, const char* text) {
  ImportOutput out("cff-faces-size.pdf");
  // The tests' font set leaves these faces out.
  for (const char* folder : {"/usr/share/fonts/opentype/noto", "/usr/share/fonts/opentype/urw-base35"})
    pdfAddFontSearchPathA(out.pdf, folder, 0);
  EXPECT_EQ(pdfAppend(out.pdf), 1);
  EXPECT_GE(pdfSetFontA(out.pdf, face, 0, 20, 1, codePage), 0) << out.Last();
  EXPECT_EQ(pdfWriteTextA(out.pdf, 50, 700, text), 1) << out.Last();
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  Written w;
  w.path = ScratchDir() / (std::string("cff-faces-") + std::to_string(codePage) + ".pdf");
  fs::copy_file(out.path, w.path, fs::copy_options::overwrite_existing);
  w.size = fs::file_size(w.path);
  return w;
}

// A face of 15 MB of CFF outlines writes the few glyphs shown: a
// CID-keyed subset that draws them as the face does.
TEST(CffFaces, AFaceWithCffOutlinesEmbedsASubset) {
  struct Case {
    const char* face;
    const char* file;  // the face's file, for the subset check; null: TrueType
    int32_t codePage;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Noto Sans CJK SC", kNotoCjk, 1, "ABC", "ABC"},
      {"Noto Sans CJK SC", kNotoCjk, 44, "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"Nimbus Sans", kNimbusSansOtf, 2, "Quick brown fox", "Quickbrownfox"},
      {"DejaVu Sans", nullptr, 1, "ABC", "ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + ", code page " + std::to_string(c.codePage));
    if (c.file != nullptr && !fs::exists(c.file)) GTEST_SKIP() << c.file << " is needed";
    const Written w = SetAndWrite(c.face, c.codePage, c.text);
    EXPECT_LT(w.size, 1000000u);
    EXPECT_LT(w.size, 20000u);
    EXPECT_EQ(ReadText(w.path), c.expected);
    const std::string fonts = RunTool({"pdffonts", w.path.string()}).output;
    EXPECT_NE(fonts.find(c.file != nullptr ? "CID Type 0C" : "TrueType"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(" yes yes yes "), std::string::npos) << fonts;  // embedded subset with a map
    if (c.file == nullptr) continue;
    const std::string source = c.file + std::string(c.file == std::string(kNotoCjk) ? ":2" : "");
    const ToolResult judged = RunTool({"/usr/bin/python3", kSubsetCheck.string(), source, w.path.string()});
    EXPECT_EQ(judged.status, 0) << judged.output;
  }
}

}  // namespace
}  // namespace zizi_test
