// Hostile and odd fonts on pages made here: each page imports, the file
// written passes qpdf --check, draws like its source, and every font that
// came along is one object however the file ties it to itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

// Compared for equality with a whole category value, so a message that carried further bits
// besides this one would not match.
constexpr int32_t kWarning = 0x02000000;

// The font objects pdffonts lists.
int FontObjects(const std::filesystem::path& pdf) {
  // The tool's exit status is not looked at here; the count rests on the lines it printed.
  const ToolResult fonts = RunTool({"pdffonts", pdf.string()});
  std::istringstream lines(fonts.output);
  std::string line;
  // A listing with one font has three lines, two of heading and one for the font, so the count
  // ends at -2 + 3 = 1.
  int n = -2;  // the two heading lines
  while (std::getline(lines, line)) n += line.empty() ? 0 : 1;
  // With no output, or less than a full heading, n stays below zero and is reported as no fonts.
  return n < 0 ? 0 : n;
}

// A count of zero or less gives an empty string.
std::string Repeated(const std::string& word, int n) {
  std::string s;
  while (n-- > 0) s += word;
  return s;
}

// Names no embedded font file, so readers must find a substitute for the glyphs. Cases put it last
// among their objects, and the reference to it must match that place.
const char* const kDescriptor =
    "<< /Type /FontDescriptor /FontName /Hostile /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
    "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>";
// One of the standard fonts, so it needs neither widths nor a descriptor.
const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Type 3 fonts from object 5 on, each naming the next in its /Resources.
std::vector<std::string> NestedType3Fonts(int depth) {
  // Font k is object 5 + 2k and its glyph stream is 6 + 2k: font 0 is object 5, draws with 6 and
  // names 7. At depth 300 the last font is object 603 and has no /Resources, which ends the chain.
  std::vector<std::string> objects;
  for (int k = 0; k < depth; ++k) {
    const int font = 5 + 2 * k;
    const std::string next =
        k + 1 < depth ? "/Resources << /Font << /N " + std::to_string(font + 2) + " 0 R >> >>" : "";
    // The font must be pushed before its glyph stream, since the place in the vector decides the
    // object number that the references above count on.
    objects.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                      "/CharProcs << /a " + std::to_string(font + 1) +
                      " 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [1000] " +
                      next + " >>");
    // The glyph is a box of 800 units with an advance of 1000; at size 20 that is a 16 point
    // square every 20 points.
    objects.push_back(Stream("1000 0 0 0 800 800 d1 0 0 800 800 re f"));
  }
  return objects;
}

// Each case goes through the same steps: write the page, check the source, import it, compare the
// messages, then check the output file. Font count and drawing are compared only where the tools
// can read the font.
TEST(FontImportFaults, HostileFontsComeAlongAsTheyAre) {
  struct Case {
    const char* name;
    std::string resources;
    std::string content;
    std::vector<std::string> objects;
    int fonts;  // font objects of the output; -1: the drawing tools stop at this font
    bool unreadable = false;  // the records cannot take it in: a 293 warning, the font still copied
  };
  // Shared by the CMaps and the descendant fonts so that both name the same character collection.
  const std::string identity = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
  // Objects are numbered from 5 in list order, so 5 0 R is the first entry. The large numbers
  // probe integer limits: 4294967301 is 2^32 + 5 and would become 5 if cut to 32 bits, and a range
  // from 65 to 2147483647 asks for 2147483583 widths where two are given. The font with escaped
  // names needs 34 widths, for codes 72 to 105.
  const Case cases[] = {
      {"CMap using itself", "/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 40 Td <00410042> Tj ET",
       {"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding 6 0 R /DescendantFonts [7 0 R] >>",
        Stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Self def "
               "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 "
               "endcidrange endcmap CMapName currentdict /CMap defineresource pop end end",
               "/Type /CMap /CMapName /Self /UseCMap 6 0 R " + identity),
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile " + identity +
            " /FontDescriptor 8 0 R /W [1 [500] 0 2 700] /DW 1000 >>",
        kDescriptor},
       -1, true},
      {"embedded CMap without /CMapName", "/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 40 Td <0041> Tj ET",
       {"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding 6 0 R /DescendantFonts [7 0 R] >>",
        Stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
               "endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange endcmap end end",
               "/Type /CMap " + identity),
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile " + identity + " /FontDescriptor 8 0 R >>",
        kDescriptor},
       -1, true},
      {"/W from 4294967301", "/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 40 Td <00410042> Tj ET",
       {"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile " + identity +
            " /FontDescriptor 7 0 R /W [4294967301 [500] 0 4294967301 700] /DW 1000 >>",
        kDescriptor},
       -1, true},
      {"last /W range code beyond two bytes", "/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 40 Td <00410042> Tj ET",
       {"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile " + identity +
            " /FontDescriptor 7 0 R /W [5 [100] 0 2000000000 700] /W2 [0 70000 -1000 500 880] >>",
        kDescriptor},
       -1, true},
      {"/LastChar 2147483647 with two widths", "/Font << /F1 5 0 R >>", "BT /F1 12 Tf 10 40 Td (AB) Tj ET",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Nobody#20Has#20This /FirstChar 65 /LastChar 2147483647 "
        "/Widths [500 600] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        kDescriptor},
       1},
      {"Type 3 font naming itself", "/Font << /F1 5 0 R >>", "BT /F1 20 Tf 10 40 Td (AAA) Tj ET",
       {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 6 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 "
        "/Widths [1000] /Resources << /Font << /Me 5 0 R >> >> >>",
        Stream("1000 0 0 0 800 800 d1 0 0 800 800 re f")},
       1},
      {"names with escapes", "/Font << /F#20one 5 0 R >>", "BT /F#20one 12 Tf 10 40 Td (Hi) Tj ET",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Nobody#20Has#2FThis /FirstChar 72 /LastChar 105 /Widths [" +
            Repeated("600 ", 34) + "] >>"},
       1},
      {"Type 3 fonts nested 300 deep through their resources", "/Font << /F1 5 0 R >>",
       "BT /F1 20 Tf 10 40 Td (AAA) Tj ET", NestedType3Fonts(300), 1},
      {"one font under two names and in a graphics state",
       "/Font << /F1 5 0 R /F2 5 0 R >> /ExtGState << /GS0 << /Font [5 0 R 24] >> >>",
       "BT /F1 12 Tf 10 60 Td (Hi) Tj /F2 12 Tf 0 -20 Td (there) Tj ET", {kHelvetica}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path source = WriteScratchFile("hostile-font.pdf", OnePage(c.resources, c.content, c.objects));
    // The source must pass first, so that a failure of the output points to the import and not to
    // the page built here.
    ASSERT_EQ(QpdfCheck(source).status, 0);
    const ImportedFile out = ImportEveryPage(source, "hostile-font-out.pdf");
    if (c.unreadable) {
      // Must stop the test when it fails, because the lines below read the first entry.
      ASSERT_EQ(out.messages.size(), 1u);
      EXPECT_EQ(out.categories[0], kWarning);
      EXPECT_NE(out.messages[0].find("Error reading font dictionary!"), std::string::npos);
    } else {
      EXPECT_TRUE(out.categories.empty()) << (out.messages.empty() ? "" : out.messages[0]);
    }
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // Runs for unreadable fonts too: their copied objects must still refer only to objects that
    // exist in the output.
    EXPECT_TRUE(DanglingReferences(out.path).empty());
    if (c.fonts < 0) continue;
    // In the last case /F1, /F2 and the graphics state all point to object 5, so a copy made for
    // each name would raise the count above 1.
    EXPECT_EQ(FontObjects(out.path), c.fonts);
    EXPECT_LT(MeanDifference(source, out.path), 2.0);
  }
}

// A /Font entry in a graphics state should be an array of font and size, but here it is a bare
// reference. The content never selects GS0 and writes with /F1, so the page must look the same
// with or without that entry.
TEST(FontImportFaults, GraphicsStateFontThatIsNoArrayIsLeftOut) {
  const std::filesystem::path source = WriteScratchFile(
      "gstate-font.pdf", OnePage("/Font << /F1 5 0 R >> /ExtGState << /GS0 << /Font 5 0 R /CA 0.5 >> >>",
                                 "BT /F1 12 Tf 10 40 Td (Hi) Tj ET", {kHelvetica}));
  const ImportedFile out = ImportEveryPage(source, "gstate-font-out.pdf");
  // Exactly one message is expected: the bad entry is reported once, and the good use of the same
  // font adds none.
  ASSERT_EQ(out.categories.size(), 1u);
  EXPECT_EQ(out.categories[0], kWarning);
  EXPECT_EQ(QpdfCheck(out.path).status, 0);
  EXPECT_LT(MeanDifference(source, out.path), 2.0);
  // The text can still be extracted, so /F1 came along although the graphics state names the same
  // object.
  EXPECT_NE(PdfToText(out.path, 1).find("Hi"), std::string::npos);
}

}  // namespace
}  // namespace zizi_test
