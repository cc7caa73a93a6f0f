// Type 0 fonts under CMaps other than Identity on imported pages: the page
// text, the advance and the painted box follow each CMap's own codes and
// the CIDs its entries give them (nested entries, CMaps used by others,
// predefined CMaps), and the conformance check marks the CIDs shown in the
// CIDSet it writes, or keeps the file's own when it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/cff_builder.h"
#include "support/pdf_check.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

// An embedded CMap stream of two-byte codes with the given entries.
std::string EmbeddedCMap(const std::string& name, const std::string& body, const std::string& extra = "") {
  return Stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName /" + name +
                    " def /CMapType 1 def\n" + body + "\nendcmap CMapName currentdict /CMap defineresource pop end end",
                "/Type /CMap /CMapName /" + name +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " + extra);
}

std::string ToUnicode(const std::string& body) {
  return Stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + body +
                "\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

// Objects 5 on: a Type 0 font over the CMap object 9 (the ToUnicode map is
// object 10) whose CID-keyed CFF program has CIDs 3, 4 and 8 (592, 592 and
// 859 thousandths wide, .notdef 500), and whose descriptor's CIDSet
// (object 11) marks CIDs 0-10.
std::vector<std::string> NestedEntriesFont(const std::string& entries) {
  CffSpec spec;
  spec.nominalWidthX = 500;
  spec.cidKeyed = true;
  spec.cidCount = 100;
  spec.charStrings = {Type2().N(0).Op(14).bytes(), Type2().N(92).Op(14).bytes(), Type2().N(92).Op(14).bytes(),
                      Type2().N(359).Op(14).bytes()};
  spec.charset = {3, 4, 8};
  const Bytes program = BuildCff(spec);
  return {"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Nested /Encoding 9 0 R /DescendantFonts [8 0 R] "
          "/ToUnicode 10 0 R >>",
          "<< /Type /FontDescriptor /FontName /ABCDEF+Nested /FontBBox [0 -200 900 800] /ItalicAngle 0 /Ascent 800 "
          "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 /FontFile3 7 0 R /CIDSet 11 0 R >>",
          Stream(std::string(program.begin(), program.end()), "/Subtype /CIDFontType0C"),
          "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Nested /CIDSystemInfo << /Registry (Adobe) "
          "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W [0 [500] 3 [592 592] 8 [859]] >>",
          EmbeddedCMap("Nested", "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + entries),
          ToUnicode("1 begincodespacerange <0000> <FFFF> endcodespacerange\n3 beginbfchar <0102> <03B1> <0103> <0042> <0104> <0043> endbfchar"),
          Stream(std::string("\xFF\xE0", 2))};
}

// Objects 5 on: a Type 0 font without a program, over the given /Encoding,
// with its /W and the ToUnicode map (object 9) when given.
std::vector<std::string> ProgramlessFont(const std::string& encoding, const std::string& ordering,
                                         const std::string& w, const std::string& toUnicode = "") {
  std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /Nobody /Encoding " + encoding + " /DescendantFonts [7 0 R]" +
          (toUnicode.empty() ? "" : " /ToUnicode 9 0 R") + " >>",
      "<< /Type /FontDescriptor /FontName /Nobody /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 "
      "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Nobody /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
          ordering + ") /Supplement 2 >> /FontDescriptor 6 0 R /DW 1000 /W " + w + " >>"};
  if (!toUnicode.empty()) {
    objects.push_back("null");
    objects.push_back(toUnicode);
  }
  return objects;
}

// A page showing bytes in font F1 at 30 points from (20, 40).
std::filesystem::path CMapPage(const std::string& name, const std::string& shown,
                               const std::vector<std::string>& objects) {
  return WriteScratchFile("cmap-page-" + name + ".pdf",
                          OnePage("/Font << /F1 5 0 R >>", "BT /F1 30 Tf 20 40 Td <" + shown + "> Tj ET", objects));
}

struct ReadPage {
  std::string text;
  double advance = 0;
  TPDFRect box{};
};

// The page text, the summed advance of the page-text walk and the painted
// box of the imported page.
ReadPage Read(const std::filesystem::path& source, const std::string& name) {
  ReadPage read;
  ImportOutput out("cmap-page-" + name + "-read.pdf");
  OpenAsPageContent(out, source, 1);
  if (::testing::Test::HasFatalFailure()) return read;
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  EXPECT_EQ(pdfInitStack(out.pdf, &stack), 1) << out.Last();
  std::u16string text;
  while (pdfGetPageText(out.pdf, &stack) == 1) {
    read.advance += stack.TextWidth;
    for (int32_t i = 0; i < stack.URunCount; ++i)
      text.append(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), static_cast<size_t>(stack.URuns[i].Length));
  }
  read.text = Utf8(text);
  EXPECT_EQ(pdfComputeBBox(out.pdf, &read.box, 0), 1) << out.Last();
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  return read;
}

// The descriptor's CIDSet bytes in hex as pikepdf reads them, or "none".
std::string WrittenCIDSet(const std::filesystem::path& file) {
  const ToolResult r = RunTool({"/usr/bin/python3", "-c",
                                "import sys, pikepdf\n"
                                "pdf = pikepdf.open(sys.argv[1])\n"
                                "font = [o for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and "
                                "o.get('/Subtype') == '/Type0'][0]\n"
                                "d = font.DescendantFonts[0].FontDescriptor\n"
                                "print(d.CIDSet.read_bytes().hex() if '/CIDSet' in d else 'none')\n",
                                file.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output.substr(0, r.output.find('\n'));
}

// A cidchar or a small cidrange inside a larger cidrange gives its own codes
// their CIDs; the larger range keeps the others.
TEST(CMapPages, NestedEntriesGiveEachCodeItsCID) {
  const struct {
    const char* name;
    const char* entries;
  } cases[] = {
      {"nested-cidchar", "1 begincidrange <0100> <01FF> 0 endcidrange\n1 begincidchar <0102> 8 endcidchar"},
      {"nested-cidrange", "2 begincidrange <0100> <01FF> 0 <0102> <0102> 8 endcidrange"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> objects = NestedEntriesFont(c.entries);
    const std::filesystem::path source = CMapPage(c.name, "010201030104", objects);
    const ReadPage read = Read(source, c.name);
    EXPECT_EQ(read.text, "\u03B1BC");
    EXPECT_NEAR(read.advance, 61.29, 0.5);
    EXPECT_NEAR(read.box.Right, 81.29, 1);

    // The check passes and marks CIDs 8, 3 and 4.
    ImportOutput out(std::string("cmap-page-") + c.name + "-checked.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    AppendImportedPage(out, 1);
    EXPECT_GE(pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    EXPECT_EQ(WrittenCIDSet(out.path), "1880");
    EXPECT_EQ(QpdfCheck(out.path).status, 0);

    // A CID the program lacks: whatever the check gives, the written CIDSet
    // is the file's own.
    const std::filesystem::path lacking = CMapPage(std::string(c.name) + "-lacking", "010201030105", objects);
    ImportOutput refused(std::string("cmap-page-") + c.name + "-lacking-checked.pdf");
    ASSERT_EQ(pdfOpenImportFileA(refused.pdf, lacking.c_str(), 0, nullptr), 0) << refused.Last();
    AppendImportedPage(refused, 1);
    pdfCheckConformance(refused.pdf, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(pdfCloseFile(refused.pdf), 1) << refused.Last();
    EXPECT_EQ(WrittenCIDSet(refused.path), "ffe0");
  }
}

// An embedded CMap that uses another reads the other's code space and
// entries, then its own, which win for their codes.
TEST(CMapPages, UsedCMapIsReadBeforeItsUser) {
  std::vector<std::string> objects =
      ProgramlessFont("8 0 R", "Identity", "[1 [667 667 695]]",
                      ToUnicode("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "3 beginbfchar <41> <0041> <42> <0042> <E1> <03B1> endbfchar"));
  objects[3] = EmbeddedCMap("Child", "1 begincidchar <E1> 3 endcidchar", "/UseCMap 10 0 R");
  objects.push_back(
      EmbeddedCMap("Parent", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "2 begincidrange <41> <42> 1 <E1> <E1> 9 endcidrange"));
  const ReadPage read = Read(CMapPage("use-cmap", "41E142", objects), "use-cmap");
  EXPECT_EQ(read.text, "A\u03B1B");
  EXPECT_NEAR(read.advance, 60.87, 0.5);
  EXPECT_NEAR(read.box.Right, 80.87, 1);

  // A predefined CMap used: Identity-H's codes are their CIDs where the
  // CMap's own entries give none (CID 66 is 1000 wide).
  objects[3] = EmbeddedCMap("Child", "1 begincidchar <0041> 3 endcidchar", "/UseCMap /Identity-H");
  objects[4] = ToUnicode("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                         "2 beginbfchar <0041> <03B1> <0042> <0042> endbfchar");
  const ReadPage identity = Read(CMapPage("use-identity", "00410042", objects), "use-identity");
  EXPECT_EQ(identity.text, "\u03B1B");
  EXPECT_NEAR(identity.advance, 50.85, 0.5);

  // The name in an object of its own (object 10), as /UseCMap and as the
  // font's /Encoding (Identity-H alone: CIDs 65 and 66, 1000 wide).
  objects[5] = "/Identity-H";
  objects[3] = EmbeddedCMap("Child", "1 begincidchar <0041> 3 endcidchar", "/UseCMap 10 0 R");
  const struct {
    const char* name;
    const char* encoding;
    double advance;
  } named[] = {{"use-named-object", "/Encoding 8 0 R", 50.85}, {"encoding-named-object", "/Encoding 10 0 R", 60}};
  for (const auto& c : named) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> font = objects;
    font[0].replace(font[0].find("/Encoding 8 0 R"), 15, c.encoding);
    const ReadPage read = Read(CMapPage(c.name, "00410042", font), c.name);
    EXPECT_EQ(read.text, "\u03B1B");
    EXPECT_NEAR(read.advance, c.advance, 0.5);
  }
}

// Predefined CMaps read by their own code space ranges; their CIDs are not
// known, so each code is measured at /DW (not as the CID of its value). The
// codes of a Unicode CMap are their own text; a Shift-JIS one reads its text
// from the ToUnicode map by its one- and two-byte codes.
TEST(CMapPages, PredefinedCMapsReadByTheirOwnCodeSpaces) {
  const struct {
    const char* name;
    std::vector<std::string> objects;
    const char* shown;
    const char* text;
  } cases[] = {
      {"ucs2", ProgramlessFont("/UniGB-UCS2-H", "GB1", "[65 66 500]"), "00414E2D00426587", "A\u4E2DB\u6587"},
      {"rksj",
       ProgramlessFont("/90ms-RKSJ-H", "Japan1", "[65 66 500]",
                       ToUnicode("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
                                 "4 beginbfchar <41> <0041> <42> <0042> <82A0> <3042> <82A2> <3044> endbfchar")),
       "4182A04282A2", "A\u3042B\u3044"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadPage read = Read(CMapPage(c.name, c.shown, c.objects), c.name);
    EXPECT_EQ(read.text, c.text);
    EXPECT_NEAR(read.advance, 120, 0.5);
    EXPECT_NEAR(read.box.Right, 140, 1);
  }
}

}  // namespace
}  // namespace zizi_test
