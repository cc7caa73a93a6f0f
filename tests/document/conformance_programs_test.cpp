// The conformance check on imported pages whose simple fonts embed their
// programs: TrueType programs become fonts of the document with one cmap
// subtable, Type 1 and CFF subsets get a /CharSet, and the written page
// keeps its text and looks as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "document/lifecycle_support.h"
#include "foundation/result.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/sfnt_builder.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
using zizi_test::HaveTool;
using zizi_test::RunTool;
using zizi_test::ScratchDir;

namespace {

const fs::path kSRGB = "/usr/share/color/icc/sRGB.icc";
const char* const kReportLab = "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf";
const char* const kLibtasn1 = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

// A page of a file: shipped, or made by a tool (page 1 then).
struct Source {
  fs::path file;
  int32_t page = 1;
};

struct ProgramCase {
  const char* name;
  std::function<Source()> make;
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// The ReportLab guide's lines in Vera, alone on their page: a symbolic
// TrueType subset without encoding whose cmap is one (1,0) subtable.
Source VeraPage() {
  if (!fs::exists(kReportLab)) return {};
  const fs::path out = ScratchDir() / "conformance-programs-vera.pdf";
  RunTool({"/usr/bin/python3", "-c",
           "import sys, pikepdf\n"
           "source = pikepdf.open(sys.argv[1])\n"
           "out = pikepdf.new()\n"
           "out.pages.append(source.pages[51])\n"
           "page = out.pages[0]\n"
           "kept, block, inside, vera = [], [], False, False\n"
           "for operands, op in pikepdf.parse_content_stream(page):\n"
           "    name = str(op)\n"
           "    if name == 'BT':\n"
           "        inside, block, vera = True, [], False\n"
           "    if inside:\n"
           "        block.append((operands, op))\n"
           "    elif name in ('q', 'Q', 'cm'):\n"
           "        kept.append((operands, op))\n"
           "    if name == 'Tf' and str(operands[0]) == '/F20+0':\n"
           "        vera = True\n"
           "    if name == 'ET':\n"
           "        inside = False\n"
           "        kept += block if vera else []\n"
           "page.Contents = out.make_stream(pikepdf.unparse_content_stream(kept))\n"
           "out.remove_unreferenced_resources()\n"
           "out.save(sys.argv[2])\n",
           kReportLab, out.string()});
  return fs::exists(out) ? Source{out, 1} : Source{};
}

// The same page written by pdftocairo: WinAnsi TrueType over a (3,1)
// subtable, without OS/2, name and post tables.
Source CairoVeraPage() {
  if (!fs::exists(kReportLab) || !HaveTool("pdftocairo")) return {};
  const fs::path out = ScratchDir() / "conformance-programs-cairo.pdf";
  RunTool({"pdftocairo", "-pdf", "-f", "52", "-l", "52", kReportLab, out.string()});
  return fs::exists(out) ? Source{out, 1} : Source{};
}

// ---- Small fonts made here, one fault each ----

using zizi_test::Bytes;

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A cmap of a format-0 (1,0) subtable and a format-4 (3,1) one, both
// mapping space and "A".
Bytes TwoSubtableCmap() {
  using zizi_test::AppendBE16;
  using zizi_test::AppendBE32;
  Bytes mac = {0, 0, 1, 6, 0, 0};  // format 0, length 262, language 0
  mac.resize(262, 0);
  mac[6 + ' '] = 1;
  mac[6 + 'A'] = 2;
  const Bytes win = zizi_test::CmapFormat4(
      {{0x20, 0x20, static_cast<int16_t>(1 - 0x20)}, {0x41, 0x41, static_cast<int16_t>(2 - 0x41)}});
  Bytes cmap;
  AppendBE16(cmap, 0);
  AppendBE16(cmap, 2);
  AppendBE16(cmap, 1);
  AppendBE16(cmap, 0);
  AppendBE32(cmap, 20);
  AppendBE16(cmap, 3);
  AppendBE16(cmap, 1);
  AppendBE32(cmap, 20 + 262);
  cmap.insert(cmap.end(), mac.begin(), mac.end());
  cmap.insert(cmap.end(), win.begin(), win.end());
  return cmap;
}

// The three-glyph program (.notdef, space 250, "A" 667 thousandths) with
// one table replaced or (empty bytes) taken out.
std::string Program(const std::string& tag = "", const Bytes& table = {}) {
  auto tables = zizi_test::MinimalFontTables();
  if (!tag.empty() && table.empty()) tables.erase(tag);
  if (!tag.empty() && !table.empty()) tables[tag] = table;
  return AsText(zizi_test::BuildSfnt(tables));
}

// /Widths from 32 to 66: space 250, "A" and "B" as given.
std::string Widths(int a, int b) {
  std::string w = "/FirstChar 32 /LastChar 66 /Widths [250";
  for (int c = 33; c < 65; ++c) w += " 0";
  return w + " " + std::to_string(a) + " " + std::to_string(b) + "]";
}

// Objects 5 on: a TrueType font with the widths and encoding entries, its
// descriptor and its program.
std::vector<std::string> TrueTypeFont(const std::string& entries, const std::string& program,
                                      const std::string& fileKey = "/FontFile2", const std::string& fileEntries = "") {
  return {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+TestSans " + entries + " /FontDescriptor 6 0 R >>",
          "<< /Type /FontDescriptor /FontName /ABCDEF+TestSans /Flags 32 /FontBBox [0 -200 900 900] /ItalicAngle 0 "
          "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 " + fileKey + " 7 0 R >>",
          zizi_test::Stream(program, fileEntries)};
}

struct FontCase {
  const char* name;
  std::vector<std::string> objects;
  std::string shown;  // the Tj operand
  int32_t error;      // message number; 0: the check passes
};
void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }

class MadeFonts : public ::testing::TestWithParam<FontCase> {};

TEST_P(MadeFonts, AreRepairedOrRefused) {
  if (!fs::exists(kSRGB)) GTEST_SKIP() << "icc-profiles-free is needed";
  const FontCase& c = GetParam();
  const fs::path source = zizi_test::WriteScratchFile(
      std::string("conformance-made-") + c.name + "-source.pdf",
      zizi_test::OnePage("/Font << /F1 5 0 R >>", "BT /F1 40 Tf 10 40 Td " + c.shown + " Tj ET", c.objects));
  zizi_test::ImportOutput out(std::string("conformance-made-") + c.name + ".pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  zizi_test::AppendImportedPage(out, 1);
  ASSERT_GE(pdfAddRenderingIntentA(out.pdf, kSRGB.c_str()), 0);
  const int32_t r = pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr);
  if (c.error != 0) {
    ASSERT_LT(r, 0);
    EXPECT_EQ(ZADADU::ErrorNumber(r), c.error) << out.Last();
    return;
  }
  ASSERT_EQ(r, 0) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const std::string script = (fs::path(__FILE__).parent_path() / "conformance_programs_check.py").string();
  const zizi_test::ToolResult compared =
      RunTool({"/usr/bin/python3", script, source.string(), "1", out.path.string(),
               (ScratchDir() / (std::string("conformance-made-") + c.name)).string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

INSTANTIATE_TEST_SUITE_P(
    Conformance, MadeFonts,
    ::testing::Values(
        FontCase{"OneSubtable", TrueTypeFont(Widths(667, 0), Program()), "( A)", 0},
        FontCase{"TwoSubtables", TrueTypeFont(Widths(667, 0), Program("cmap", TwoSubtableCmap())), "( A)", 0},
        FontCase{"MacRomanTwoSubtables",
                 TrueTypeFont(Widths(667, 0) + " /Encoding /MacRomanEncoding", Program("cmap", TwoSubtableCmap())),
                 "( A)", 0},
        // Code 66 shows "A" through the differences.
        FontCase{"Differences",
                 TrueTypeFont(Widths(667, 667) + " /Encoding << /Type /Encoding /Differences [66 /A] >>", Program()),
                 "(BA)", 0},
        // The program's advance is rewritten to the file's width.
        FontCase{"WidthRewritten", TrueTypeFont(Widths(900, 0), Program()), "(A)", 0},
        // One glyph shown by two codes at two widths.
        FontCase{"GlyphOfTwoWidths",
                 TrueTypeFont(Widths(667, 900) + " /Encoding << /Type /Encoding /Differences [66 /A] >>", Program()),
                 "(AB)", 362},
        // 40000 thousandths of an em need an advance of 81920 units.
        FontCase{"AdvanceBeyond16Bits", TrueTypeFont(Widths(40000, 0), Program()), "(A)", 362},
        FontCase{"NoHhea", TrueTypeFont(Widths(667, 0), Program("hhea")), "(A)", 323},
        FontCase{"NoHmtxTwoSubtables",
                 TrueTypeFont(Widths(667, 0), [] {
                   auto tables = zizi_test::MinimalFontTables();
                   tables.erase("hmtx");
                   tables["cmap"] = TwoSubtableCmap();
                   return AsText(zizi_test::BuildSfnt(tables));
                 }()),
                 "(A)", 323},
        FontCase{"OpenType", TrueTypeFont(Widths(667, 0), Program(), "/FontFile3", "/Subtype /OpenType"), "(A)", 333}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Pages of real files ----

// The first page of a pdfTeX manual: Type 1 subsets with /CharSet.
Source TeXPage() { return fs::exists(kLibtasn1) ? Source{kLibtasn1, 1} : Source{}; }

// The same page written by Ghostscript: Type 1C subsets without /CharSet.
Source GhostscriptPage() {
  if (!fs::exists(kLibtasn1) || !HaveTool("gs")) return {};
  const fs::path out = ScratchDir() / "conformance-programs-gs.pdf";
  RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dLastPage=1",
           "-sOutputFile=" + out.string(), kLibtasn1});
  return fs::exists(out) ? Source{out, 1} : Source{};
}

// A copy of a source page whose font descriptors lost their /CharSet or
// (charSet given) list that instead.
Source WithCharSet(const Source& source, const char* name, const char* charSet) {
  if (source.file.empty()) return {};
  const fs::path out = ScratchDir() / (std::string("conformance-programs-") + name + ".pdf");
  RunTool({"/usr/bin/python3", "-c",
           "import sys, pikepdf\n"
           "pdf = pikepdf.open(sys.argv[1])\n"
           "for o in pdf.objects:\n"
           "    if isinstance(o, pikepdf.Dictionary) and o.get('/Type') == '/FontDescriptor':\n"
           "        if sys.argv[3]:\n"
           "            o.CharSet = pikepdf.String(sys.argv[3])\n"
           "        elif '/CharSet' in o:\n"
           "            del o['/CharSet']\n"
           "pdf.save(sys.argv[2])\n",
           source.file.string(), out.string(), charSet});
  return fs::exists(out) ? Source{out, source.page} : Source{};
}

class EmbeddedPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(EmbeddedPrograms, AreRepairedAndKeepThePage) {
  if (!fs::exists(kSRGB)) GTEST_SKIP() << "icc-profiles-free is needed";
  const Source source = GetParam().make();
  if (source.file.empty()) GTEST_SKIP() << GetParam().name << " is not available";
  const fs::path out = ScratchDir() / (std::string("conformance-programs-") + GetParam().name + ".pdf");
  PPDF pdf = pdfNewPDF();
  lifecycle_test::ErrorLog log;
  log.Attach(pdf);
  const auto messages = [&] {
    std::string all;
    for (const auto& r : log.reports) all += r.message + "\n";
    return all;
  };
  ASSERT_EQ(pdfCreateNewPDFA(pdf, out.c_str()), 1);
  ASSERT_EQ(pdfOpenImportFileA(pdf, source.file.c_str(), 0, nullptr), 0) << messages();
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfImportPageEx(pdf, source.page, 1.0, 1.0), 0) << messages();
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_GE(pdfAddRenderingIntentA(pdf, kSRGB.c_str()), 0);
  EXPECT_EQ(pdfCheckConformance(pdf, 0, 0, nullptr, nullptr, nullptr), 0) << messages();
  ASSERT_EQ(pdfCloseFile(pdf), 1) << messages();
  pdfDeletePDF(pdf);
  const std::string script = (fs::path(__FILE__).parent_path() / "conformance_programs_check.py").string();
  const zizi_test::ToolResult compared =
      RunTool({"/usr/bin/python3", script, source.file.string(), std::to_string(source.page), out.string(),
               (ScratchDir() / (std::string("conformance-programs-") + GetParam().name)).string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
}

INSTANTIATE_TEST_SUITE_P(Conformance, EmbeddedPrograms,
                         ::testing::Values(ProgramCase{"VeraSymbolic", VeraPage},
                                           ProgramCase{"CairoVera", CairoVeraPage},
                                           ProgramCase{"TeXType1", TeXPage},
                                           ProgramCase{"GhostscriptType1C", GhostscriptPage},
                                           ProgramCase{"TeXType1WithoutCharSet",
                                                       [] { return WithCharSet(TeXPage(), "tex-no-charset", ""); }},
                                           ProgramCase{"TeXType1StaleCharSet",
                                                       [] { return WithCharSet(TeXPage(), "tex-stale", "/A/zzz"); }},
                                           ProgramCase{"Type1CWithoutCharSet", [] {
                                                         return WithCharSet(GhostscriptPage(), "gs-no-charset", "");
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
