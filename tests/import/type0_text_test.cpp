// Type 0 fonts of imported pages read and measured as their CMaps say:
// codes of three and four bytes keep their ToUnicode text, and fonts that
// write top to bottom advance down the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/cff_builder.h"
#include "support/pdf_check.h"
#include "support/sfnt_builder.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

// Each test builds a one-page PDF as text, imports it into an output document and compares what
// the engine reads with values worked out from the page's own CMap and metrics. LongCodePage and
// VerticalPage write the sources; their font objects are numbered from 5 in list order, so the
// references inside the strings depend on that order. EnginePageText imports a file into a scratch
// output and returns its text, which lets the first test read both the source and the engine's own
// result. The second test compares the computed box with rendered ink, then walks the text for
// origins and advances.
std::string Type0Bytes(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The page text the engine's walk gives for page 1 of a file, as UTF-8.
std::string EnginePageText(const std::filesystem::path& file, const std::string& name) {
  ImportOutput read(name);
  ImportAsContent(read, file);
  // A fatal assertion inside ImportAsContent leaves only that helper, so the failure has to be
  // tested here before the document is used.
  if (::testing::Test::HasFatalFailure()) return "";
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  // The marker text makes a walk that never started look different from a page without text.
  if (pdfInitStack(read.pdf, &stack) != 1) return "(no walk)";
  std::u16string text;
  // One stack serves the whole walk, so the runs are copied out before the next call. They are
  // joined with no separator.
  while (pdfGetPageText(read.pdf, &stack) == 1)
    for (int32_t i = 0; i < stack.URunCount; ++i)
      text.append(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), static_cast<size_t>(stack.URuns[i].Length));
  pdfEndPage(read.pdf);
  return Utf8(text);
}

// A CID TrueType font (glyph 2 "A", 667 wide) whose embedded CMap reads
// codes of `bytes` bytes and puts the codes 1, 2 and 3 on CID 2; its
// ToUnicode map gives them "A", "α" and "B".
std::filesystem::path LongCodePage(int bytes) {
  const std::string program = Type0Bytes(BuildSfnt(MinimalFontTables()));
  // Two hex digits per byte, zero padded: with three bytes the value 1 becomes 000001, with four
  // 00000001. The buffer holds the longest, eight digits and the terminator.
  const auto digits = [bytes](uint32_t value) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%0*X", 2 * bytes, value);
    return std::string(hex);
  };
  const auto code = [&](uint32_t value) { return "<" + digits(value) + ">"; };
  const std::string space = "1 begincodespacerange " + code(0) + " " + code(bytes == 3 ? 0xFFFFFFu : 0xFFFFFFFFu) +
                            " endcodespacerange\n";
  // All three codes select the same glyph, so the expected text can only come from the codes
  // through ToUnicode, not from the glyph.
  const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + space +
                           "3 begincidchar " + code(1) + " 2 " + code(2) + " 2 " + code(3) +
                           " 2 endcidchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
  // The map mixes single codes and a range of one code.
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + space +
                                "2 beginbfchar " + code(1) + " <0041> " + code(2) + " <03B1> endbfchar\n"
                                "1 beginbfrange " + code(3) + " " + code(3) + " <0042> endbfrange\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end";
  // The codes run together in one string, for three bytes <000001000002000003>, so a reader that
  // assumes two-byte codes would split them wrongly.
  const std::string shown = "<" + digits(1) + digits(2) + digits(3) + ">";
  const std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding 9 0 R /DescendantFonts [8 0 R] "
      "/ToUnicode 10 0 R >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+Test /FontBBox [0 -200 900 900] /ItalicAngle 0 /Ascent 900 "
      "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 /FontFile2 7 0 R >>",
      Stream(program, "/Length1 " + std::to_string(program.size())),
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W [2 [667]] /CIDToGIDMap /Identity >>",
      Stream(cmap, "/Type /CMap /CMapName /LongCodes /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                   "/Supplement 0 >>"),
      Stream(toUnicode)};
  // The byte count in the name keeps the two sources apart.
  return WriteScratchFile("type0-codes-" + std::to_string(bytes) + ".pdf",
                          OnePage("/Font << /F1 5 0 R >>", "BT /F1 24 Tf 10 40 Td " + shown + " Tj ET", objects));
}

TEST(Type0Text, ThreeAndFourByteCodesKeepTheirTextThroughTheCheck) {
  for (const int bytes : {3, 4}) {
    SCOPED_TRACE(bytes);
    const std::filesystem::path source = LongCodePage(bytes);
    EXPECT_EQ(EnginePageText(source, "type0-codes-read.pdf"), "AαB");

    ImportOutput out("type0-codes-" + std::to_string(bytes) + "-checked.pdf");
    ASSERT_NO_FATAL_FAILURE(ImportAsContent(out, source));
    // The page is ended before the conformance check, and the file is closed before the outside
    // tools open it.
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    EXPECT_GE(pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(QpdfCheck(out.path).status, 0);
    EXPECT_EQ(EnginePageText(out.path, "type0-codes-reread.pdf"), "AαB");
    // Searched for rather than compared whole, as the extractor may add line or page breaks around
    // the text.
    EXPECT_NE(PdfToText(out.path, 1).find("AαB"), std::string::npos) << PdfToText(out.path, 1);
  }
}

// A CID-keyed CFF font whose CID 1 is a filled square from (100, -100) to
// (900, 700), over the given CMap (an embedded one is object 9), with more
// descendant keys.
std::filesystem::path VerticalPage(const std::string& name, const std::string& encoding,
                                   const std::string& descendantKeys, const std::string& cmap = "") {
  CffSpec spec;
  spec.cidKeyed = true;
  spec.cidCount = 10;
  // Type 2 operators: 21 moves to (100, -100), 6 draws across to x 900, 7 up to y 700, 6 back to x
  // 100, and 14 ends the glyph, closing the outline.
  const Bytes square = Type2().N(100).N(-100).Op(21).N(800).Op(6).N(800).Op(7).N(-800).Op(6).Op(14).bytes();
  spec.charStrings = {Type2().Op(14).bytes(), square};
  // The charset starts at glyph 1, since glyph 0 is always .notdef: glyph 1 gets CID 1.
  spec.charset = {1};
  std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Square /Encoding " + encoding +
          " /DescendantFonts [8 0 R] >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+Square /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 "
      "/Descent -120 /CapHeight 700 /StemV 80 /Flags 4 /FontFile3 7 0 R >>",
      Stream(Type0Bytes(BuildCff(spec)), "/Subtype /CIDFontType0C"),
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Square /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 " + descendantKeys + " >>"};
  // Appended last so that it becomes object 9, the number the caller's encoding must then name.
  // Without a CMap the encoding has to be a predefined name.
  if (!cmap.empty())
    objects.push_back(Stream(cmap, "/Type /CMap /CMapName /Down /WMode 1 /CIDSystemInfo << /Registry (Adobe) "
                                   "/Ordering (Identity) /Supplement 0 >>"));
  // Three squares, then one more shown by a second string.
  return WriteScratchFile(name, OnePage("/Font << /F1 5 0 R >>",
                                        "BT /F1 20 Tf 100 95 Td <000100010001> Tj <0001> Tj ET", objects));
}

TEST(Type0Text, TopToBottomWritingIsMeasuredDownTheLine) {
  // The range maps each two-byte code to the CID of the same value, so <0001> shows CID 1.
  const std::string downCMap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /WMode 1 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 begincidrange <0000> <FFFF> 0 endcidrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  struct Case {
    const char* name;
    std::string encoding, keys, cmap;
    double advance;  // of one square, in points (20 pt text)
  };
  // An advance is the vertical displacement / 1000 * 20. The default -1000 gives -20, the DW2
  // value -1200 gives -24, and the W2 entry for CID 1, -600, gives -12.
  const Case cases[] = {
      {"Identity-V", "/Identity-V", "", "", -20},
      {"DW2", "/Identity-V", "/DW2 [880 -1200]", "", -24},
      {"WMode 1 with W2", "9 0 R", "/W2 [1 1 -600 500 880]", downCMap, -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path source = VerticalPage(std::string("type0-down-") + (c.cmap.empty() ? "v" : "wmode") +
                                                          (c.keys.empty() ? "" : "-keys") + ".pdf",
                                                      c.encoding, c.keys, c.cmap);
    // Points of the renderer's ink.
    const auto ink = InkOf(RenderPage(source, 1, 72));
    // Without ink the area below would be 0 and the overlap test would pass for any box.
    ASSERT_TRUE(ink.any);

    ImportOutput out("type0-down-out.pdf");
    ASSERT_NO_FATAL_FAILURE(ImportAsContent(out, source));
    TPDFRect box{};
    ASSERT_EQ(pdfComputeBBox(out.pdf, &box, 0), 1) << out.Last();
    // Width and height of the overlap of box and ink; either is negative when the two lie apart.
    const double w = std::min(box.Right, ink.r) - std::max(box.Left, ink.l);
    const double h = std::min(box.Top, ink.t) - std::max(box.Bottom, ink.b);
    const double inkArea = (ink.r - ink.l) * (ink.t - ink.b);
    // Each side is clamped first, because two negative sides would multiply to a positive area. A
    // box measured along the horizontal would miss most of the column of squares.
    EXPECT_GE(std::max(w, 0.0) * std::max(h, 0.0), inkArea / 2)
        << box.Left << " " << box.Bottom << " " << box.Right << " " << box.Top << " ink " << ink.l << " " << ink.b
        << " " << ink.r << " " << ink.t;
    // The upper bound stops an oversized box from passing just because it covers the ink.
    EXPECT_LE((box.Right - box.Left) * (box.Top - box.Bottom), 3 * inkArea);

    // The page-text walk: the second string starts where the first ends,
    // down the line, and each advances by its squares.
    TPDFStack stack;
    std::memset(&stack, 0, sizeof stack);
    ASSERT_EQ(pdfInitStack(out.pdf, &stack), 1) << out.Last();
    std::vector<TPDFMatrix> origins;
    std::vector<double> widths;
    while (pdfGetPageText(out.pdf, &stack) == 1) {
      origins.push_back(stack.tm);
      widths.push_back(stack.TextWidth);
    }
    // One entry per Tj operator; fatal, because the lines below index both entries.
    ASSERT_EQ(origins.size(), 2u);
    // Widths are signed, so writing down the line gives negative ones: three squares at -20 make
    // -60.
    EXPECT_NEAR(widths[0], 3 * c.advance, 0.01);
    EXPECT_NEAR(widths[1], c.advance, 0.01);
    EXPECT_NEAR(origins[1].x, 100, 0.01);
    // With -20 the second string starts at 95 - 60 = 35, with -24 at 23 and with -12 at 59, while
    // x stays at 100.
    EXPECT_NEAR(origins[1].y, 95 + 3 * c.advance, 0.01);
    EXPECT_EQ(pdfEndPage(out.pdf), 1);
  }
}

}  // namespace
}  // namespace zizi_test
