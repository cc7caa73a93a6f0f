// Fonts repaired for output that must carry every program: an imported
// TrueType font whose embedded program lost a table takes the installed
// face of its name, and a standard font takes the installed face of its
// family; both end embedded with their text extractable.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "document/pdf.h"
#include "fonts/font.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/sfnt_builder.h"

namespace zizi_test {
namespace {

using ZADADU::CFont;
using ZADADU::CPDF;

// The Liberation face that the tests expect as the replacement. Its file is also taken apart to
// make the embedded programs, and tests that need it are skipped when it is not installed.
const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Reads four bytes, highest first, as sfnt files store numbers: 00 00 01 2C gives 300. Each char
// goes through uint8_t because a signed char of 0x80 or more would spread its sign over the higher
// bits. The caller must keep at + 3 inside b.
uint32_t BE32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
         static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// The tables of a TrueType file, by tag.
std::map<std::string, Bytes> Tables(const std::string& file) {
  std::map<std::string, Bytes> tables;
  const uint32_t count = static_cast<uint8_t>(file[4]) << 8 | static_cast<uint8_t>(file[5]);
  for (uint32_t i = 0; i < count; ++i) {
    // The directory follows a 12-byte header with 16 bytes per table: tag, checksum, offset,
    // length. The third entry (i = 2) starts at 44, so its offset is read at 52 and its length at
    // 56.
    const size_t at = 12 + 16 * i;
    const uint32_t offset = BE32(file, at + 8), length = BE32(file, at + 12);
    // Offsets count from the start of the file, and the length leaves out the padding between
    // tables.
    tables[file.substr(at, 4)] = Bytes(file.begin() + offset, file.begin() + offset + length);
  }
  return tables;
}

// A page showing "Hello" in a TrueType font embedded as program, named
// baseFont.
std::string EmbeddedFontPage(const std::string& baseFont, const Bytes& program) {
  std::string widths;
  // One width for each code from 32 to 126, 95 in all, as /FirstChar and /LastChar below demand.
  for (int c = 32; c <= 126; ++c) widths += "556 ";
  const std::string data(program.begin(), program.end());
  // The references 5, 6 and 7 rely on the order of this list: font, descriptor, program. Adding or
  // moving an object means renumbering them.
  return OnePage("/Font << /F1 5 0 R >>", "BT /F1 24 Tf 10 40 Td (Hello) Tj ET",
                 {"<< /Type /Font /Subtype /TrueType /BaseFont /" + baseFont +
                      " /FirstChar 32 /LastChar 126 /Widths [" + widths +
                      "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                  "<< /Type /FontDescriptor /FontName /" + baseFont +
                      " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                      "/CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                  Stream(data, "/Length1 " + std::to_string(data.size()))});
}

TEST(FontRepair, ADamagedEmbeddedProgramTakesTheInstalledFaceOfItsName) {
  if (!std::filesystem::exists(kSans)) GTEST_SKIP() << "no Liberation fonts";
  std::map<std::string, Bytes> tables = Tables(ReadWholeFile(kSans));
  // The intact program goes through the same builder as the damaged one, so the two differ by the
  // missing table and not by how they were put together.
  const Bytes whole = BuildSfnt(tables);
  tables.erase("hhea");
  const Bytes damaged = BuildSfnt(tables);
  struct Case {
    const char* name;
    std::string baseFont;
    // Points at one of the two programs above, which outlive the cases.
    const Bytes* program;
    // 1 when the font was replaced, 0 when it was left alone, negative when no face could be
    // found.
    int32_t result;  // of pdfCheckAndRepairFonts
  };
  const Case cases[] = {
      {"PostScript name with a subset tag", "ABCDEF+LiberationSans", &damaged, 1},
      {"program intact", "ABCDEF+LiberationSans", &whole, 0},
      {"no face of the name", "ABCDEF+NobodyHasThis", &damaged, -(0x20000000 | 339)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path source = WriteScratchFile("damaged-font.pdf", EmbeddedFontPage(c.baseFont, *c.program));
    // Holds for the damaged program too: qpdf checks the structure of the PDF, not the tables
    // inside a font.
    ASSERT_EQ(QpdfCheck(source).status, 0);
    ImportOutput out("damaged-font-out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    // Runs while the imported page is still open; the page is ended only after the repair
    // succeeded.
    ASSERT_EQ(pdfCheckAndRepairFonts(out.pdf), c.result) << out.Last();
    if (c.result < 0) {
      // The message gives the name without its subset tag: ABCDEF+NobodyHasThis is reported as
      // NobodyHasThis.
      EXPECT_NE(out.Last().find("Cannot replace damaged font NobodyHasThis!"), std::string::npos) << out.Last();
      continue;
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    const ToolResult fonts = RunTool({"pdffonts", out.path.string()});
    EXPECT_NE(fonts.output.find("LiberationSans"), std::string::npos) << fonts.output;
    EXPECT_NE(fonts.output.find(" yes yes "), std::string::npos) << fonts.output;  // embedded subset
    // A replaced font is the engine's subset, under a tag of its own.
    EXPECT_EQ(fonts.output.find("ABCDEF+") == std::string::npos, c.result == 1) << fonts.output;
    EXPECT_NE(PdfToText(out.path, 1).find("Hello"), std::string::npos);
  }
}

// A standard font of the page's text, replaced for output that embeds it.
struct StandardFontDoc {
  // Leaves the page open so that a test can replace the font and then write more with it. The
  // checks are EXPECT because the fatal ASSERT macros cannot be used in a constructor.
  explicit StandardFontDoc(const char* name, const char* file) : out(file) {
    EXPECT_EQ(pdfAppend(out.pdf), 1);
    handle = pdfSetFontA(out.pdf, name, 0, 14, 0, 2);
    EXPECT_GE(handle, 0) << out.Last();
    EXPECT_EQ(pdfWriteTextA(out.pdf, 20, 700, "Standard text before"), 1);
  }
  // Looked up by handle on every call, so a test sees the document's present entry. It needs the
  // handle of a successful pdfSetFontA, not the initial -1.
  CFont* Font() { return ZADADU::DocumentOf(out.pdf)->fonts[handle]; }
  CPDF& Doc() { return *ZADADU::DocumentOf(out.pdf); }
  ImportOutput out;
  int32_t handle = -1;
};

TEST(FontRepair, StandardHelveticaTakesTheInstalledFaceOfItsFamily) {
  if (!std::filesystem::exists(kSans)) GTEST_SKIP() << "no Liberation fonts";
  StandardFontDoc doc("Helvetica", "standard-replaced.pdf");
  ASSERT_TRUE(doc.Font()->IsStandardFont());
  // Text in this font is already on the page, so the new face has to serve the codes written
  // earlier as well as those that follow.
  ASSERT_EQ(doc.Doc().ReplaceStandardFont(doc.Font(), nullptr), 0) << doc.out.Last();
  EXPECT_FALSE(doc.Font()->IsStandardFont());
  EXPECT_TRUE(doc.Font()->IsEmbedded());
  // The font goes on serving text.
  EXPECT_EQ(pdfWriteTextA(doc.out.pdf, 20, 650, "and after"), 1) << doc.out.Last();
  ASSERT_EQ(pdfEndPage(doc.out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(doc.out.pdf), 1) << doc.out.Last();
  const std::filesystem::path& path = doc.out.path;
  const ToolResult check = QpdfCheck(path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult fonts = RunTool({"pdffonts", path.string()});
  EXPECT_NE(fonts.output.find("LiberationSans"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find(" yes yes "), std::string::npos) << fonts.output;
  // The old name must be gone from the file, not merely joined by a second font.
  EXPECT_EQ(fonts.output.find("Helvetica"), std::string::npos) << fonts.output;
  const std::string text = PdfToText(path, 1);
  EXPECT_NE(text.find("Standard text before"), std::string::npos) << text;
  EXPECT_NE(text.find("and after"), std::string::npos) << text;
}

TEST(FontRepair, AStandardFontWithoutAFaceAsksTheSupplier) {
  struct Case {
    const char* name;
    bool supplier;
    // What the supplier returns; unused when supplier is false.
    int32_t answer;
    int32_t result;
  };
  const Case cases[] = {
      {"no supplier", false, 0, -(0x20000000 | 308)},
      {"supplier gives up", true, -1, -(0x02000000 | 216)},
      {"supplier gives no program", true, 0, -(0x20000000 | 308)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case, so no earlier attempt at replacing the font affects the
    // next.
    StandardFontDoc doc("ZapfDingbats", "standard-unfound.pdf");
    int32_t asked = 0;
    // Counts its calls and returns the answer without ever providing a font program. An answer of
    // 0 therefore ends in the same error as having no supplier, while -1 gives an error of its
    // own.
    const CPDF::FontSupplier supply = [&](CFont&, int32_t) {
      ++asked;
      return c.answer;
    };
    EXPECT_EQ(doc.Doc().ReplaceStandardFont(doc.Font(), c.supplier ? supply : nullptr), c.result);
    // The supplier is asked exactly once, even when its answer of 0 brought no program.
    EXPECT_EQ(asked, c.supplier ? 1 : 0);
  }
}

}  // namespace
}  // namespace zizi_test
