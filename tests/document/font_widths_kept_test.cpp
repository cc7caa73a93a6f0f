// A file's font keeps the file's width of every code once a face or a
// standard font takes its place: after a replacement and the conformance
// check (a space on another code than 32, two codes reading one
// character), and at import (fonts without a program whose widths differ
// from the face's or the standard ones). LibreOffice's own subsets take the
// face they came from.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "foundation/result.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/installed_files.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const fs::path kSources = fs::path(__FILE__).parent_path() / "font_width_sources.py";

// A file made by the source script, once per scratch folder; empty when it
// could not be made.
fs::path Made(const std::string& name, const std::vector<std::string>& args) {
  const fs::path out = ScratchDir() / ("font-widths-" + name + ".pdf");
  if (!fs::exists(out)) {
    std::vector<std::string> argv = {"/usr/bin/python3", kSources.string(), args[0]};
    if (args[0] == "symbolic") argv.push_back(kLiberationSans);
    argv.push_back(out.string());
    argv.insert(argv.end(), args.begin() + 1, args.end());
    RunTool(argv);
  }
  return fs::exists(out) ? out : fs::path();
}

// A simple font without a program (the script's JSON spec).
fs::path Plain(const std::string& name, const std::string& spec) { return Made(name, {"plain", spec}); }

std::string DejaVuSansFont(const std::string& differences, const std::string& widths, const std::string& shown) {
  return R"({"subtype": "TrueType", "base": "DejaVuSans", "descriptor": false, "encoding": [1, )" + differences +
         R"(], "first": 1, "widths": [)" + widths + R"(], "shown": ")" + shown + R"("})";
}

// Codes 32 to 65: the space and A at the given widths, 0 between.
std::string SpaceAFont(const std::string& subtype, const std::string& base, bool descriptor, int space, int a) {
  std::string widths = std::to_string(space);
  for (int c = 33; c < 65; ++c) widths += ", 0";
  widths += ", " + std::to_string(a);
  return R"({"subtype": ")" + subtype + R"(", "base": ")" + base + R"(", "descriptor": )" +
         (descriptor ? "true" : "false") + R"(, "encoding": "WinAnsiEncoding", "first": 32, "widths": [)" + widths +
         R"(], "shown": "412041"})";
}

// The file imported whole as page content, its page opened.
void OpenAsContent(ImportOutput& out, const fs::path& source) {
  ASSERT_FALSE(source.empty());
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  ASSERT_GE(pdfImportPDFFile(out.pdf, 1, 1, 1), 0) << out.Last();
  ASSERT_EQ(pdfEditPage(out.pdf, 1), 1) << out.Last();
}

// The page-text walk's advance and the painted box of the open page.
struct Measured {
  double advance = 0;
  TPDFRect box{};
};
Measured Measure(PPDF pdf) {
  Measured m;
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  EXPECT_EQ(pdfInitStack(pdf, &stack), 1);
  while (pdfGetPageText(pdf, &stack) == 1) m.advance += stack.TextWidth;
  EXPECT_EQ(pdfComputeBBox(pdf, &m.box, 0), 1);
  return m;
}

int32_t TakeFont(void* data, PFNT font, int32_t, const char*, const char*, int32_t, int32_t, uint32_t) {
  *static_cast<PFNT*>(data) = font;
  return 1;
}

int32_t Check(ImportOutput& out) {
  EXPECT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
  return pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr);
}

// Where pdftotext ends the last word, and where it starts the last one.
double LastWordEnd(const fs::path& pdf) {
  const std::vector<Word> words = ReadWords(pdf, 1);
  return words.empty() ? -1 : words.back().xMax;
}
double LastWordStart(const fs::path& pdf) {
  const std::vector<Word> words = ReadWords(pdf, 1);
  return words.empty() ? -1 : words.back().xMin;
}

enum class Step { kReplace, kCheck };

TEST(FontWidthsKept, CodesKeepTheFileWidthsAfterAReplacementAndTheCheck) {
  if (!fs::exists(kSRGB) || !fs::exists(kDejaVuSans) || !fs::exists(kLiberationSans))
    GTEST_SKIP() << "icc-profiles-free, DejaVu and Liberation are needed";
  struct Case {
    const char* name;
    fs::path source;
    Step step;
    double advance;
  };
  const fs::path spaced = Made("spaced", {"symbolic", "A B C D", "A B C D"});
  const Case cases[] = {
      {"space on code 2, replaced", spaced, Step::kReplace, 108.36},
      {"A and W both read A, replaced", Made("aw", {"symbolic", "AW", "AA"}), Step::kReplace, 48.33},
      {"no program, space on code 2, check",
       Plain("dejavu-space", DejaVuSansFont(R"("A", "space", "B")", "684, 500, 686", "010203")), Step::kCheck, 56.10},
      {"no program, A on codes 1 and 2, check",
       Plain("dejavu-aa", DejaVuSansFont(R"("A", "A")", "684, 900", "0102")), Step::kCheck, 47.52},
      {"control: space on code 2, check", spaced, Step::kCheck, 108.36},
      {"control: no program, A and B, check", Plain("dejavu-ab", DejaVuSansFont(R"("A", "B")", "684, 686", "0102")),
       Step::kCheck, 41.10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.source.empty());
    ASSERT_NEAR(LastWordEnd(c.source), 20 + c.advance, 0.5) << "the source as poppler reads it";
    ImportOutput out("font-widths-kept.pdf");
    ASSERT_NO_FATAL_FAILURE(OpenAsContent(out, c.source));
    for (const bool after : {false, true}) {
      SCOPED_TRACE(after ? "after the step" : "before the step");
      if (after) {
        ASSERT_EQ(pdfEndPage(out.pdf), 1);
        if (c.step == Step::kReplace) {
          PFNT font = nullptr;
          ASSERT_EQ(pdfEnumDocFonts(out.pdf, 0, &font, TakeFont), 1);
          EXPECT_EQ(pdfReplaceFontExA(out.pdf, font, kDejaVuSans, 1), 0) << out.Last();
        } else {
          const int32_t r = Check(out);
          EXPECT_GE(r, 0) << out.Last();
          EXPECT_LE(r, 3);
        }
        ASSERT_EQ(pdfEditPage(out.pdf, 1), 1) << out.Last();
      }
      const Measured m = Measure(out.pdf);
      EXPECT_NEAR(m.advance, c.advance, 0.5);
      EXPECT_NEAR(m.box.Left, 20, 1);
      EXPECT_NEAR(m.box.Right, 20 + c.advance, 1);
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NEAR(LastWordEnd(out.path), LastWordEnd(c.source), 0.5);
  }
}

// Fonts without a program whose widths differ from the face's and from the
// standard font's keep them at import, and through the check and a
// replacement after it: the second A stays at 62 (space 500, A 900), or at
// 48.35 with the face's own widths.
TEST(FontWidthsKept, FontsWithoutAProgramKeepTheFileWidthsAtImport) {
  if (!fs::exists(kSRGB) || !fs::exists(kLiberationSans)) GTEST_SKIP() << "icc-profiles-free and Liberation are needed";
  struct Case {
    const char* name;
    const char* subtype;
    const char* base;
    bool descriptor;
    int space, a;
    double secondA;
    bool replaceable;  // a standard font the importer took
  };
  const Case cases[] = {
      {"TrueType LiberationSans", "TrueType", "LiberationSans", true, 500, 900, 62.00, false},
      {"Helvetica with a descriptor", "Type1", "Helvetica", true, 500, 900, 62.00, true},
      {"Helvetica", "Type1", "Helvetica", false, 500, 900, 62.00, true},
      {"Arial", "TrueType", "Arial", false, 500, 900, 62.00, true},
      {"control: TrueType LiberationSans", "TrueType", "LiberationSans", true, 278, 667, 48.35, false},
      {"control: Helvetica with a descriptor", "Type1", "Helvetica", true, 278, 667, 48.35, true},
      {"control: Helvetica", "Type1", "Helvetica", false, 278, 667, 48.35, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source =
        Plain(std::string(c.base) + (c.descriptor ? "-d-" : "-") + std::to_string(c.a),
              SpaceAFont(c.subtype, c.base, c.descriptor, c.space, c.a));
    ASSERT_FALSE(source.empty());
    ASSERT_NEAR(LastWordStart(source), c.secondA, 0.5) << "the source as poppler reads it";
    enum Road { kWritten, kChecked, kReplaced };
    for (const Road road : {kWritten, kChecked, kReplaced}) {
      if (road == kReplaced && !c.replaceable) continue;
      SCOPED_TRACE(road == kWritten ? "written" : road == kChecked ? "checked" : "replaced");
      ImportOutput out("font-widths-import.pdf");
      ASSERT_NO_FATAL_FAILURE(OpenAsContent(out, source));
      EXPECT_NEAR(Measure(out.pdf).advance, (c.a * 2 + c.space) * 0.03, 0.5);
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      if (road == kChecked) {
        const int32_t r = Check(out);
        EXPECT_GE(r, 0) << out.Last();
        EXPECT_LE(r, 3);
      } else if (road == kReplaced) {
        PFNT font = nullptr;
        ASSERT_EQ(pdfEnumDocFonts(out.pdf, 0, &font, TakeFont), 1);
        EXPECT_EQ(pdfReplaceFontA(out.pdf, font, "DejaVu Sans", 0, 1), 0) << out.Last();
      }
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      const ToolResult check = QpdfCheck(out.path);
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NEAR(LastWordStart(out.path), c.secondA, 0.5);
    }
  }
}

// Two files naming Helvetica with other widths, imported into one
// document: each page keeps its own.
TEST(FontWidthsKept, TwoFilesOfOneFontWithOtherWidthsKeepTheirOwn) {
  const fs::path wide = Plain("Helvetica-900", SpaceAFont("Type1", "Helvetica", false, 500, 900));
  const fs::path standard = Plain("Helvetica-667", SpaceAFont("Type1", "Helvetica", false, 278, 667));
  ASSERT_FALSE(wide.empty());
  ASSERT_FALSE(standard.empty());
  for (const bool wideFirst : {true, false}) {
    SCOPED_TRACE(wideFirst ? "wide first" : "standard first");
    ImportOutput out("font-widths-two-files.pdf");
    for (const fs::path& source : wideFirst ? std::vector<fs::path>{wide, standard} : std::vector<fs::path>{standard, wide}) {
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
      pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1, 1), 0) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      ASSERT_EQ(pdfCloseImportFile(out.pdf), 1);
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    const std::vector<Word> first = ReadWords(out.path, 1), second = ReadWords(out.path, 2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(first.back().xMin, wideFirst ? 62.00 : 48.35, 0.5);
    EXPECT_NEAR(second.back().xMin, wideFirst ? 48.35 : 62.00, 0.5);
  }
}

// ---- LibreOffice Writer's own subsets ----

// "The quick brown fox jumps over the lazy dog" in Liberation Serif at
// 20 pt, with " 0123456789." (39 codes) or "." (29 codes) after it.
fs::path WriterSentence(bool digits) {
  if (!HaveTool("soffice")) return {};
  const fs::path dir = ScratchDir() / "font-widths-writer";
  const std::string stem = digits ? "sentence39" : "sentence29";
  const fs::path pdf = dir / (stem + ".pdf");
  if (fs::exists(pdf)) return pdf;
  fs::create_directories(dir);
  std::ofstream(dir / (stem + ".fodt"))
      << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:text-properties
  fo:font-family="'Liberation Serif'" fo:font-size="20pt"/></style:style></office:automatic-styles>
 <office:body><office:text><text:p text:style-name="P1">The quick brown fox jumps over the lazy dog)"
      << (digits ? " 0123456789." : ".") << R"(</text:p></office:text></office:body>
</office:document>
)";
  RunTool({"soffice", "--headless", "-env:UserInstallation=file://" + (dir / "profile").string(), "--convert-to",
           "pdf", "--outdir", dir.string(), (dir / (stem + ".fodt")).string()});
  return fs::exists(pdf) ? pdf : fs::path();
}

// The 39-code export with the ToUnicode entry of q left out.
fs::path WriterWithoutQ() {
  const fs::path writer = WriterSentence(true);
  if (writer.empty()) return {};
  const fs::path out = writer.parent_path() / "sentence39-noq.pdf";
  if (!fs::exists(out))
    RunTool({"/usr/bin/python3", (kSources.parent_path() / "font_text_sources.py").string(), "drop",
             writer.string(), out.string(), "0071"});
  return fs::exists(out) ? out : fs::path();
}

// UTF-8 text holding control characters (but line and page ends), or
// characters of the private-use area U+E000-U+F8FF.
bool HasControlOrPrivate(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x20 && b != '\n' && b != '\f') return true;
    const auto next = i + 1 < utf8.size() ? static_cast<uint8_t>(utf8[i + 1]) : 0;
    if (b == 0xC2 && next >= 0x80 && next < 0xA0) return true;
    if (b == 0xEE || (b == 0xEF && next < 0xA4)) return true;
  }
  return false;
}

TEST(FontWidthsKept, WriterSubsetsTakeTheirOwnFace) {
  if (!fs::exists(kLiberationSerif)) GTEST_SKIP() << "Liberation is needed";
  const fs::path with39 = WriterSentence(true), with29 = WriterSentence(false), noq = WriterWithoutQ();
  if (with39.empty() || with29.empty() || noq.empty()) GTEST_SKIP() << "LibreOffice is needed";
  const std::vector<std::string> words = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"};
  struct Case {
    const char* name;
    fs::path source;
    bool withoutQ;
  };
  for (const Case& c : {Case{"39 codes", with39, false}, Case{"29 codes", with29, false},
                        Case{"39 codes, q without text", noq, true}}) {
    for (const bool byFile : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (byFile ? ", by file" : ", by name"));
      ImportOutput out("font-widths-writer.pdf");
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, c.source.c_str(), 0, nullptr), 0) << out.Last();
      ASSERT_EQ(pdfAppend(out.pdf), 1);
      ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1, 1), 0) << out.Last();
      ASSERT_EQ(pdfEndPage(out.pdf), 1);
      PFNT font = nullptr;
      ASSERT_EQ(pdfEnumDocFonts(out.pdf, 0, &font, TakeFont), 1);
      const int32_t r = byFile ? pdfReplaceFontExA(out.pdf, font, kLiberationSerif, 1)
                               : pdfReplaceFontA(out.pdf, font, "Liberation Serif", 0, 1);
      // The face has every glyph; a code the file gives no text has none
      // to find, and is refused with the file's font left as it was.
      if (c.withoutQ)
        EXPECT_EQ(ZADADU::ErrorNumber(r), 309) << out.Last();
      else
        EXPECT_EQ(r, 0) << out.Last();
      ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
      const ToolResult check = QpdfCheck(out.path);
      EXPECT_EQ(check.status, 0) << check.output;
      const std::string text = PdfToText(out.path, 1);
      for (const std::string& w : words) {
        if (!c.withoutQ || w != "quick") {
          EXPECT_NE(text.find(w), std::string::npos) << w << " in " << text;
        }
      }
      if (c.source != with29) {
        EXPECT_NE(text.find("0123456789."), std::string::npos) << text;
      }
      EXPECT_FALSE(HasControlOrPrivate(text)) << text;
    }
  }
}

}  // namespace
}  // namespace zizi_test
