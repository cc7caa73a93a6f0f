// Imported CID fonts repaired by the conformance check: the TrueType
// program's advances matched to /W (list entries rewrite hmtx, ranges close
// to the program take its width), the ToUnicode map written anew and a
// CIDSet stream marking the CIDs the content shows; the written file holds
// what was repaired.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_errors.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "support/cff_builder.h"
#include "support/sfnt_builder.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

using ZADADU::EngineResult;

// The check reports what it refuses as an error of its own, never a fatal one.
// It keeps the code's category, or takes the state category where that was
// only the fatal one.
constexpr EngineResult Refusal(int64_t code) {
  const int64_t kept = -code & ~int64_t{ZADADU::kErrFatal};
  return static_cast<EngineResult>(-((kept & ZADADU::kErrCategoryMask) != 0 ? kept : kept | ZADADU::kErrState));
}
constexpr EngineResult kInconsistentWidths = Refusal(ZADADU::kErrInconsistentWidths);
constexpr EngineResult kInvalidProgram = Refusal(ZADADU::kErrInvalidEmbeddedFont);
constexpr EngineResult kBadHmtx = Refusal(ZADADU::kErrBadHmtx);
constexpr EngineResult kNonEmbeddedCMap = Refusal(-(0x20000000 | 385));

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The three-glyph program (.notdef 500, space 250, "A" 667 thousandths at
// 2048 units per em), changed by edit.
template <class Edit>
std::string Program(Edit edit) {
  auto tables = MinimalFontTables();
  edit(tables);
  return AsText(BuildSfnt(tables));
}
std::string Program() {
  return Program([](auto&) {});
}

// Objects 5 on: a Type 0 font over Identity-H, its descriptor, program and
// descendant, and a ToUnicode stream (object 9) when one is given.
std::vector<std::string> CidTrueType(const std::string& program, const std::string& w,
                                     const std::string& toUnicode = "") {
  std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding /Identity-H /DescendantFonts [8 0 R]" +
          std::string(toUnicode.empty() ? "" : " /ToUnicode 9 0 R") + " >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+Test /FontBBox [0 -200 900 900] /ItalicAngle 0 /Ascent 900 "
      "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 /FontFile2 7 0 R >>",
      Stream(program, "/Length1 " + std::to_string(program.size())),
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W " + w + " /CIDToGIDMap /Identity >>"};
  if (!toUnicode.empty()) objects.push_back(Stream(toUnicode));
  return objects;
}

// A CID-keyed CFF font (CIDs 17 and 18, 600 and 1000 wide) over cmap,
// with the file's own CIDSet bytes when given.
std::vector<std::string> CidCff(const std::string& cmap, const std::string& w, const std::string& toUnicode = "",
                                const std::string& ordering = "Identity", const std::string& cidSet = "") {
  CffSpec spec;
  spec.nominalWidthX = 500;
  spec.cidKeyed = true;
  spec.cidCount = 100;
  spec.charStrings = {Type2().Op(14).bytes(), Type2().N(100).Op(14).bytes(), Type2().N(500).Op(14).bytes()};
  spec.charset = {17, 18};
  std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding " + cmap + " /DescendantFonts [8 0 R]" +
          std::string(toUnicode.empty() ? "" : " /ToUnicode 9 0 R") + " >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+Test /FontBBox [0 -200 900 900] /ItalicAngle 0 /Ascent 900 "
      "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 /FontFile3 7 0 R" +
          (cidSet.empty() ? std::string() : toUnicode.empty() ? " /CIDSet 9 0 R" : " /CIDSet 10 0 R") + " >>",
      Stream(AsText(BuildCff(spec)), "/Subtype /CIDFontType0C"),
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Test /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (" + ordering + ") /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W " + w + " >>"};
  if (!toUnicode.empty()) objects.push_back(Stream(toUnicode));
  if (!cidSet.empty()) objects.push_back(Stream(cidSet));
  return objects;
}

// What pikepdf reads of the written font: the CIDSet bytes, /W, the hmtx
// advances of the program and the ToUnicode text.
const char* const kReadFont = R"PY(
import sys, struct, pikepdf
pdf = pikepdf.open(sys.argv[1])
font = [o for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and o.get("/Subtype") == "/Type0"][0]
cid = font.DescendantFonts[0]
d = cid.FontDescriptor
print("cidset", d.CIDSet.read_bytes().hex() if "/CIDSet" in d else "none")
num = lambda v: ("%.2f" % float(v)).rstrip("0").rstrip(".")
print("w", " ".join(num(x) if not isinstance(x, pikepdf.Array) else "[" + " ".join(num(y) for y in x) + "]"
                    for x in cid.W))
if "/FontFile2" in d:
    prog = d.FontFile2.read_bytes()
    n = struct.unpack(">H", prog[4:6])[0]
    tables = {prog[12 + 16 * i:16 + 16 * i].decode("latin-1"): struct.unpack(">II", prog[20 + 16 * i:28 + 16 * i])
              for i in range(n)}
    off, length = tables["hmtx"]
    print("hmtx", " ".join(str(struct.unpack(">H", prog[off + 4 * i:off + 4 * i + 2])[0])
                           for i in range(length // 4)))
    print("length1", int(d.FontFile2.Length1) == len(prog))
if "/ToUnicode" in font:
    print("tounicode", font.ToUnicode.read_bytes().decode("latin-1").replace("\n", "|"))
)PY";

struct RepairCase {
  const char* name;
  std::vector<std::string> objects;
  std::string shown;      // the Tj operand
  EngineResult result;    // of the check
  std::vector<std::string> written;  // lines expected in kReadFont's output
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class CidFontRepair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(CidFontRepair, CheckedAndWritten) {
  const RepairCase& c = GetParam();
  const std::filesystem::path source =
      WriteScratchFile(std::string("cid-repair-") + c.name + ".pdf",
                       OnePage("/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 40 Td " + c.shown + " Tj ET", c.objects));
  ASSERT_EQ(QpdfCheck(source).status, 0);
  ImportOutput out(std::string("cid-repair-") + c.name + "-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  const int32_t result = pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr);
  if (c.result < 0) {
    EXPECT_EQ(result, c.result) << out.Last();
    return;
  }
  EXPECT_GE(result, 0) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;

  const ToolResult read = RunTool({"/usr/bin/python3", "-c", kReadFont, out.path.string()});
  ASSERT_EQ(read.status, 0) << read.output;
  for (const std::string& line : c.written) EXPECT_NE(read.output.find(line + "\n"), std::string::npos) << read.output;
  const ToolResult fonts = RunTool({"pdffonts", out.path.string()});
  EXPECT_NE(fonts.output.find("CID "), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find(" yes "), std::string::npos) << fonts.output;
}

const char* const kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    "1 beginbfrange <0001> <0002> <0041> endbfrange\n"
    "1 beginbfchar <0003> <00660069> endbfchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end";

INSTANTIATE_TEST_SUITE_P(
    Imported, CidFontRepair,
    ::testing::Values(
        // Glyphs 1 and 2 draw 250 and 667 thousandths of an em.
        RepairCase{"Agreeing", CidTrueType(Program(), "[1 [250 667]]"), "<00010002>", 0,
                   {"cidset 60", "w 1 [250 667]", "hmtx 1024 512 1366", "length1 True"}},
        // A list width the program does not draw: the smallest advance
        // reaching it (1434 / 2048 >= 0.7).
        RepairCase{"ListWidthRewritesTheAdvance", CidTrueType(Program(), "[2 [700]]"), "<0002>", 0,
                   {"cidset 20", "w 2 [700]", "hmtx 1024 512 1434", "length1 True"}},
        // A range within 5 takes the program's width.
        RepairCase{"RangeTakesTheProgramsWidth", CidTrueType(Program(), "[2 2 670]"), "<0002>", 0,
                   {"cidset 20", "w 2 2 666.99", "hmtx 1024 512 1366"}},
        RepairCase{"RangeFarOff", CidTrueType(Program(), "[2 2 680]"), "<0002>", kInconsistentWidths, {}},
        // One range over glyphs of different widths (250 and 253.9) cannot
        // take both.
        RepairCase{"RangeOverDifferentWidths",
                   CidTrueType(Program([](auto& t) { PutBE16(t["hmtx"], 8, 520); }), "[1 2 252]"), "<0001>",
                   kInconsistentWidths, {}},
        // No 16-bit advance reaches the width.
        RepairCase{"ListWidthPastSixteenBits", CidTrueType(Program(), "[2 [40000]]"), "<0002>", kInconsistentWidths,
                   {}},
        RepairCase{"HmtxShorterThanItsMetrics",
                   CidTrueType(Program([](auto& t) { t["hmtx"].resize(8); }), "[1 [250 667]]"), "<0001>",
                   kBadHmtx, {}},
        RepairCase{"NoGlyf", CidTrueType(Program([](auto& t) { t.erase("glyf"); }), "[1 [250 667]]"), "<0001>",
                   kInvalidProgram, {}},
        // The ToUnicode map comes out anew, its ranges as ranges.
        RepairCase{"ToUnicodeWrittenAnew", CidTrueType(Program(), "[1 [250 667]]", kToUnicode), "<00010002>", 0,
                   {"cidset 60",
                    "tounicode /CIDInit/ProcSet findresource begin|12 dict begin begincmap|/CIDSystemInfo<</Registry"
                    "(Adobe)/Ordering(Identity)/Supplement 0>>def|/CMapName/ABCDEF+Test def|/CMapType 2 def|"
                    "1 begincodespacerange|<0000><FFFF>|endcodespacerange|1 beginbfchar|<0003><00660069>|endbfchar|"
                    "1 beginbfrange|<0001><0002><0041>|endbfrange|endcmap|CMapName currentdict/CMap "
                    "defineresource pop end end"}},
        // Codes whose low bytes do not climb with them keep the whole
        // two-byte code space: one range from the first code to the last
        // would hold neither.
        RepairCase{"ToUnicodeCodeSpaceHoldsEveryCode",
                   CidTrueType(Program(), "[1 [250 667]]",
                               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                               "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                               "2 beginbfchar <0030> <0058> <0110> <0059> endbfchar\n"
                               "endcmap CMapName currentdict /CMap defineresource pop end end"),
                   "<00010002>", 0,
                   {"tounicode /CIDInit/ProcSet findresource begin|12 dict begin begincmap|/CIDSystemInfo<</Registry"
                    "(Adobe)/Ordering(Identity)/Supplement 0>>def|/CMapName/ABCDEF+Test def|/CMapType 2 def|"
                    "1 begincodespacerange|<0000><FFFF>|endcodespacerange|2 beginbfchar|<0030><0058>|<0110><0059>|"
                    "endbfchar|endcmap|CMapName currentdict/CMap defineresource pop end end"}},
        // CFF programs are read; their CMap must be Identity unless a
        // ToUnicode map tells the text.
        RepairCase{"CffIdentity", CidCff("/Identity-H", "[17 [600 1000]]"), "<00110012>", 0,
                   {"cidset 000060", "w 17 [600 1000]"}},
        RepairCase{"CffOtherCMap", CidCff("/GBK-EUC-H", "[17 [600 1000]]", "", "GB1"), "<B0A1>", kNonEmbeddedCMap,
                   {}},
        RepairCase{"CffOtherCMapWithToUnicode", CidCff("/GBK-EUC-H", "[17 [600 1000]]", kToUnicode, "GB1"), "<B0A1>",
                   0, {"w 17 [600 1000]", "cidset none"}},
        // Codes the check cannot read into CIDs leave the file's CIDSet as
        // it is, byte for byte (its last byte is no blank).
        RepairCase{"CffOtherCMapKeepsTheFilesCIDSet",
                   CidCff("/GBK-EUC-H", "[17 [600 1000]]", kToUnicode, "GB1", "\xFF\xFF\xE0"), "<B0A1>", 0,
                   {"cidset ffffe0"}}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

// The CIDs a file's pages show in each Type 0 font (codes read by the
// code space of an embedded CMap and its cidrange and cidchar entries, else
// two bytes that are their CIDs), and whether the CIDSet of the other file's
// font of the same name marks each of them.
const char* const kCidSetCovers = R"PY(
import re, sys, pikepdf

def reader(font):
    enc = font.get("/Encoding")
    if not isinstance(enc, pikepdf.Stream):
        return lambda b: [(b[i] << 8 | b[i + 1]) for i in range(0, len(b) - 1, 2)]
    text = enc.read_bytes().decode("latin-1")
    space = re.search(r"begincodespacerange\s*<([0-9a-fA-F]+)>", text)
    size = len(space.group(1)) // 2 if space else 2
    entries = []
    for block in re.findall(r"begincidrange(.*?)endcidrange", text, re.S):
        for lo, hi, cid in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*(\d+)", block):
            entries.append((int(lo, 16), int(hi, 16), int(cid)))
    for block in re.findall(r"begincidchar(.*?)endcidchar", text, re.S):
        for code, cid in re.findall(r"<([0-9a-fA-F]+)>\s*(\d+)", block):
            entries.append((int(code, 16), int(code, 16), int(cid)))
    def cid(code):
        for lo, hi, c in entries:
            if lo <= code <= hi:
                return c + code - lo
        return 0
    return lambda b: [cid(int.from_bytes(b[i:i + size], "big")) for i in range(0, len(b) - size + 1, size)]

shown = {}
src = pikepdf.open(sys.argv[1])
for page in src.pages:
    fonts = page.Resources.get("/Font", {})
    font = None
    for operands, op in pikepdf.parse_content_stream(page):
        op = str(op)
        if op == "Tf":
            font = fonts.get(str(operands[0]))
            if font is not None and font.get("/Subtype") != "/Type0":
                font = None
        if font is None or op not in ("Tj", "TJ", "'", '"'):
            continue
        cids = shown.setdefault(str(font.BaseFont), set())
        for s in (operands[0] if op == "TJ" else [operands[-1]]):
            if isinstance(s, pikepdf.String):
                cids.update(reader(font)(bytes(s)))
out = pikepdf.open(sys.argv[2])
sets = {str(o.BaseFont): o.DescendantFonts[0].FontDescriptor.get("/CIDSet") for o in out.objects
        if isinstance(o, pikepdf.Dictionary) and o.get("/Subtype") == "/Type0"}
covered = True
for name, cids in shown.items():
    bits = sets[name].read_bytes() if sets.get(name) is not None else b""
    missing = [c for c in cids if not (c // 8 < len(bits) and bits[c // 8] & (0x80 >> c % 8))]
    if missing:
        covered = False
        print(name, "lacks", sorted(missing))
print("fonts", len(sets), "shown", sum(len(c) for c in shown.values()) >= 2, "covered", covered)
)PY";

// Page 1 of source through the conformance check into out's file, which
// qpdf finds sound.
void CheckFirstPage(ImportOutput& out, const std::filesystem::path& source) {
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  ASSERT_EQ(pdfEndPage(out.pdf), 1);
  EXPECT_GE(pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

// A page of text in an installed face as an Identity-H CIDFontType2, made
// by the engine itself or written again by pdftocairo (which keeps the
// Latin letters in a simple font of their own).
std::filesystem::path CidTextPage(bool cairo) {
  const char* face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(face) || (cairo && !HaveTool("pdftocairo"))) return {};
  ImportOutput made("cid-text-engine.pdf");
  EXPECT_EQ(pdfAppend(made.pdf), 1);
  EXPECT_GE(pdfSetFontA(made.pdf, "DejaVu Sans", 0, 24, 1, 39), 0) << made.Last();
  const std::u16string text = u"Repaired CID text αβγ Ж";
  EXPECT_EQ(pdfWriteTextW(made.pdf, 40, 700, reinterpret_cast<const uint16_t*>(text.c_str())), 1) << made.Last();
  EXPECT_EQ(pdfEndPage(made.pdf), 1);
  EXPECT_EQ(pdfCloseFile(made.pdf), 1) << made.Last();
  if (!cairo) return made.path;
  const std::filesystem::path rewritten = ScratchDir() / "cid-text-cairo.pdf";
  RunTool({"pdftocairo", "-pdf", made.path.string(), rewritten.string()});
  return rewritten;
}

TEST(CidFontRepair, TextOfAnInstalledFaceKeepsItsLookAndTextAndGainsItsCIDSet) {
  for (const bool cairo : {false, true}) {
    SCOPED_TRACE(cairo ? "pdftocairo" : "engine");
    const std::filesystem::path source = CidTextPage(cairo);
    if (source.empty()) continue;
    const ToolResult sourceFonts = RunTool({"pdffonts", source.string()});
    ASSERT_NE(sourceFonts.output.find("CID TrueType"), std::string::npos) << sourceFonts.output;
    ASSERT_NE(sourceFonts.output.find("Identity-H"), std::string::npos) << sourceFonts.output;
    ImportOutput out(std::string("cid-text-") + (cairo ? "cairo" : "engine") + "-out.pdf");
    CheckFirstPage(out, source);
    if (HasFatalFailure()) return;
    const ToolResult covers = RunTool({"/usr/bin/python3", "-c", kCidSetCovers, source.string(), out.path.string()});
    EXPECT_NE(covers.output.find("fonts 1 shown True covered True"), std::string::npos) << covers.output;
    const ToolResult fonts = RunTool({"pdffonts", out.path.string()});
    EXPECT_NE(fonts.output.find("CID TrueType"), std::string::npos) << fonts.output;
    EXPECT_NE(fonts.output.find(" yes "), std::string::npos) << fonts.output;
    EXPECT_NE(PdfToText(out.path, 1).find("Repaired CID text \u03B1\u03B2\u03B3"), std::string::npos)
        << PdfToText(out.path, 1);
    EXPECT_LT(MeanDifference(source, out.path), 1.0);
  }
}

// A hand-made CID TrueType font under a one-byte embedded CMap whose
// cidrange puts codes 0x41 and 0x42 on CIDs 1 and 2 (space and "A"); the
// file's CIDSet claims nine CIDs.
std::filesystem::path OneByteCMapPage() {
  const std::string program = Program();
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Identity) def /Supplement 0 def end def\n"
      "/CMapName /OneByte def /CMapType 1 def\n1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 begincidrange <41> <42> 1 endcidrange\nendcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n2 beginbfchar <41> <0020> <42> <0041> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding 9 0 R /DescendantFonts [8 0 R] "
      "/ToUnicode 10 0 R >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+Test /FontBBox [0 -200 900 900] /ItalicAngle 0 /Ascent 900 "
      "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 /FontFile2 7 0 R /CIDSet 11 0 R >>",
      Stream(program, "/Length1 " + std::to_string(program.size())),
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W [1 [250 667]] /CIDToGIDMap /Identity >>",
      Stream(cmap, "/Type /CMap /CMapName /OneByte /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                   "/Supplement 0 >>"),
      Stream(toUnicode), Stream(std::string("\xFF\x80", 2))};
  return WriteScratchFile("cid-one-byte.pdf", OnePage("/Font << /F1 5 0 R >>",
                                                       "BT /F1 24 Tf 10 40 Td <42414242> Tj ET", objects));
}

// A Writer export in three faces rewritten by Ghostscript for PDF/A-1
// (its document information, which PDF/A-1 cannot carry, dropped), which
// makes each face a CID TrueType font under a one-byte CMap; empty when
// LibreOffice or Ghostscript is missing.
std::filesystem::path GhostscriptOneByteCMapPages() {
  if (!HaveTool("soffice") || !HaveTool("gs")) return {};
  const std::filesystem::path dir = ScratchDir() / "cid-one-byte-gs";
  const std::filesystem::path out = dir / "writer-pdfa.pdf";
  if (std::filesystem::exists(out)) return out;
  std::filesystem::create_directories(dir);
  WriteScratchFile("cid-one-byte-gs/writer.fodt", R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="P1" style:family="paragraph"><style:text-properties fo:font-family="'Liberation Serif'"
   fo:font-size="12pt"/></style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
 </office:automatic-styles>
 <office:body><office:text><text:p text:style-name="P1">Plain <text:span text:style-name="T1">bold</text:span>
  <text:span text:style-name="T2">italic</text:span> text, the quick brown fox.</text:p></office:text></office:body>
</office:document>
)");
  RunTool({"soffice", "--headless", "-env:UserInstallation=file://" + (dir / "profile").string(), "--convert-to",
           "pdf", "--outdir", dir.string(), (dir / "writer.fodt").string()});
  RunTool({"gs", "-q", "-dPDFA=1", "-dPDFACompatibilityPolicy=1", "-dNOPAUSE", "-dBATCH", "-dSAFER",
           "-sDEVICE=pdfwrite", "-sOutputFile=" + out.string(), (dir / "writer.pdf").string()});
  return std::filesystem::exists(out) ? out : std::filesystem::path();
}

std::string WithoutSpaces(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

TEST(CidFontRepair, OneByteCMapFontsMarkTheirShownGlyphsAndReadAsText) {
  const std::pair<const char*, std::filesystem::path> sources[] = {
      {"hand-made", OneByteCMapPage()}, {"ghostscript", GhostscriptOneByteCMapPages()}};
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    if (source.empty()) continue;
    const ToolResult sourceFonts = RunTool({"pdffonts", source.string()});
    ASSERT_NE(sourceFonts.output.find("CID TrueType"), std::string::npos) << sourceFonts.output;
    const std::string letters = WithoutSpaces(PdfToText(source, 1));
    ASSERT_FALSE(letters.empty());

    // The page text of the imported page: every code read by the CMap.
    {
      ImportOutput read(std::string("cid-one-byte-") + name + "-text.pdf");
      OpenAsPageContent(read, source, 1);
      if (HasFatalFailure()) return;
      TPDFStack stack;
      std::memset(&stack, 0, sizeof stack);
      ASSERT_EQ(pdfInitStack(read.pdf, &stack), 1) << read.Last();
      std::u16string text;
      PFNT font = nullptr;
      while (pdfGetPageText(read.pdf, &stack) == 1) {
        font = stack.Font;
        for (int32_t i = 0; i < stack.URunCount; ++i)
          text.append(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), static_cast<size_t>(stack.URuns[i].Length));
      }
      EXPECT_EQ(text.find(u'\0'), std::u16string::npos);
      if (std::string(name) == "hand-made") {
        // One-byte codes measured by their CIDs: the space (CID 1) is 250
        // thousandths wide, "A" (CID 2) 667.
        ASSERT_NE(font, nullptr);
        EXPECT_DOUBLE_EQ(fntGetSpaceWidth(font, 10), 2.5);
        const uint8_t space = 0x41, letter = 0x42;
        const double spaceWidth = fntGetTextWidth(font, &space, 1, 0, 0, 100);
        ASSERT_GT(spaceWidth, 0);
        EXPECT_NEAR(fntGetTextWidth(font, &letter, 1, 0, 0, 100) / spaceWidth, 667.0 / 250, 1e-9);
      }
      EXPECT_EQ(WithoutSpaces(Utf8(text)), letters);
      EXPECT_EQ(pdfEndPage(read.pdf), 1);
    }

    ImportOutput out(std::string("cid-one-byte-") + name + "-out.pdf");
    CheckFirstPage(out, source);
    if (HasFatalFailure()) return;
    const ToolResult covers = RunTool({"/usr/bin/python3", "-c", kCidSetCovers, source.string(), out.path.string()});
    EXPECT_NE(covers.output.find("shown True covered True"), std::string::npos) << covers.output;
    EXPECT_EQ(WithoutSpaces(PdfToText(out.path, 1)), letters);
  }
}

// An Identity-H CID TrueType font (F1, showing CIDs 1 and 2) and a Type 3
// font (F2, showing "A") naming one ToUnicode stream of one-byte
// code space: "abc" for the codes 1 to 3, "XYZ" for 41 to 43.
std::filesystem::path SharedToUnicodePage() {
  const std::string program = Program();
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 beginbfrange <41> <43> <0058> endbfrange\n"
      "1 beginbfrange <0001> <0003> <0061> endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  std::vector<std::string> objects = CidTrueType(program, "[1 [250 667]]", toUnicode);
  // A Type 3 font goes out as the file has it, its map too.
  objects.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                    "/CharProcs << /g 11 0 R >> /Encoding << /Type /Encoding /Differences [65 /g] >> "
                    "/FirstChar 65 /LastChar 65 /Widths [1000] /ToUnicode 9 0 R >>");
  objects.push_back(Stream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"));
  return WriteScratchFile("cid-shared-tounicode.pdf",
                          OnePage("/Font << /F1 5 0 R /F2 10 0 R >>",
                                  "BT /F1 12 Tf 10 60 Td <00010002> Tj /F2 12 Tf 0 -30 Td (A) Tj ET",
                                  objects));
}

// The check writes the Type 0 font's map anew as an object of its own: the
// Type 3 font naming the same stream keeps the file's map.
TEST(CidFontRepair, AMapSharedWithAType3FontStaysItsOwn) {
  const std::filesystem::path source = SharedToUnicodePage();
  ASSERT_EQ(QpdfCheck(source).status, 0);
  ImportOutput out("cid-shared-tounicode-out.pdf");
  CheckFirstPage(out, source);
  if (HasFatalFailure()) return;
  EXPECT_EQ(WithoutSpaces(PdfToText(out.path, 1)), "abX");
  const ToolResult read = RunTool({"/usr/bin/python3", "-c",
                                   "import sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "maps = {str(o.Subtype): o.ToUnicode for o in pdf.objects\n"
                                   "        if isinstance(o, pikepdf.Dictionary) and o.get('/ToUnicode') is not None}\n"
                                   "simple, cid = maps['/Type3'], maps['/Type0']\n"
                                   "print(simple.objgen != cid.objgen, b'<00> <FF>' in simple.read_bytes(),\n"
                                   "      b'<0001><0003><0061>' in cid.read_bytes())\n",
                                   out.path.string()});
  EXPECT_EQ(read.output, "True True True\n") << read.output;
}

}  // namespace
}  // namespace zizi_test
