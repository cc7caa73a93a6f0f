/*
 * Writes one-page PDF files, as strings, whose fonts lean on shared, chained or repetitive CMap
 * and ToUnicode streams. Most builders collect font resources and object bodies in a
 * ContentPdfSpec and hand it to ContentPdf with the page's text operators; the scattered code
 * space file adds its objects to a PdfBuilder directly. An object's number follows from the order
 * in which it is pushed, the first one after the page's own being 5, so references are worked out
 * ahead and the pushes must come in the same order. No state outlasts a call.
 */
#include "support/shared_object_files.h"

#include <cstdio>
#include <string>
#include <vector>

#include "support/cff_builder.h"
#include "support/content_pdf.h"
#include "support/pdf_builder.h"
#include "support/sfnt_builder.h"

namespace zizi_test {

namespace {

const char* const kCMapStart = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n";
// The two closing end words match the two begin words of kCMapStart, one for the CIDInit
// dictionary and one for the 12-entry one, so the two texts must change together.
const char* const kCMapEnd = "endcmap CMapName currentdict /CMap defineresource pop end end";
// Used by the CID fonts and by the embedded CMaps that encode their parent fonts, so that both
// name the same character collection.
const char* const kIdentityInfo = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

// A Flate stream object body.
std::string Packed(const std::string& entries, const std::string& data) { return FlateStream(data, " " + entries); }

// lines copies of line in blocks of at most 100 between begin and end words.
std::string Blocks(const std::string& kind, const std::string& line, int lines) {
  std::string out;
  // 250 lines become blocks headed 100, 100 and 50, the count matching the lines that follow it;
  // with lines at 0 the result is empty.
  for (int done = 0; done < lines; done += 100) {
    const int n = lines - done < 100 ? lines - done : 100;
    out += std::to_string(n) + " begin" + kind + "\n";
    for (int i = 0; i < n; ++i) out += line;
    out += "end" + kind + "\n";
  }
  return out;
}

}  // namespace

std::string CMapChainFile(int fonts, int chain, int lines) {
  ContentPdfSpec page;
  page.width = page.height = 300;
  page.resources = "/Font <<";
  std::string content = "BT 10 100 Td";
  // The numbers are fixed before the objects exist: with 2 fonts, the fonts are 5 and 6, the
  // descendant 7, the descriptor 8, the ToUnicode map 9, and the chain starts at 10. The pushes
  // below must keep that order, or references reach the wrong object.
  const int descendant = 5 + fonts, descriptor = descendant + 1, toUnicode = descriptor + 1, root = toUnicode + 1;
  for (int i = 0; i < fonts; ++i) {
    const std::string name = "/F" + std::to_string(i + 1);
    page.resources += " " + name + " " + std::to_string(5 + i) + " 0 R";
    content += " " + name + " 1 Tf <0041> Tj";
    // The fonts are separate objects with identical bodies, so a reader that keeps results per
    // font object works through the same chain again for the next font, while one that keeps them
    // per CMap object does so once.
    page.objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Nobody /Encoding " + std::to_string(root) +
                           " 0 R /DescendantFonts [" + std::to_string(descendant) + " 0 R] /ToUnicode " +
                           std::to_string(toUnicode) + " 0 R >>");
  }
  page.resources += " >>";
  // The chain maps <0041> to CID 0x41 = 65, which /W makes 500 wide against the default 1000. At
  // size 1 the glyph advances 0.5 point; an advance of 1 would mean that another CID was chosen.
  page.objects.push_back("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Nobody " + std::string(kIdentityInfo) +
                         " /FontDescriptor " + std::to_string(descriptor) + " 0 R /DW 1000 /W [65 [500]] >>");
  page.objects.push_back("<< /Type /FontDescriptor /FontName /Nobody /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
                         "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /Flags 4 >>");
  page.objects.push_back(StreamObject("", std::string(kCMapStart) +
                                              "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                              "1 beginbfchar <0041> <0041> endbfchar\n" + kCMapEnd));
  // A cidrange line covers the whole two-byte code space from CID 0, so repeating it leaves the
  // mapping as it was and adds to the reading work. The CMaps of the chain share this one body.
  const std::string body = std::string(kCMapStart) + "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                           Blocks("cidrange", "<0000> <FFFF> 0\n", lines) + kCMapEnd;
  for (int i = 0; i < chain; ++i) {
    const std::string name = "/Chain" + std::to_string(i);
    // The last CMap gets no /UseCMap, which ends the chain: with root 10 and chain 3, object 10
    // uses 11, 11 uses 12, and 12 stands alone.
    const std::string use = i + 1 < chain ? " /UseCMap " + std::to_string(root + i + 1) + " 0 R" : "";
    page.objects.push_back(Packed("/Type /CMap /CMapName " + name + " " + kIdentityInfo + use, body));
  }
  return ContentPdf(content + " ET", page);
}

std::string CMapLevelsFile(int chain, int lines, bool lowFirst) {
  ContentPdfSpec page;
  page.width = page.height = 300;
  page.resources = "/Font <<";
  std::string content = "BT 10 100 Td", shown = "<";
  char code[16];
  for (int i = 0; i < chain; ++i) {
    // Four hex digits keep the codes two bytes long, as the code space asks: chain 3 shows
    // <004100420043>. The buffer is used again for the cidchar lines further down.
    std::snprintf(code, sizeof code, "%04X", 0x41 + i);
    shown += code;
  }
  shown += ">";
  const int descendant = 5 + chain, descriptor = descendant + 1, root = descriptor + 1;
  std::string widths;
  // These are the widths of CIDs 100 on, 10, 20 and 30 for a chain of 3, so an advance tells which
  // CMap's cidchar was found.
  for (int i = 0; i < chain; ++i) widths += " " + std::to_string(10 * (i + 1));
  for (int i = 0; i < chain; ++i) {
    // With chain 3, lowFirst puts F1 over CMap 2, F2 over CMap 1 and F3 over CMap 0, so the tail
    // of the chain is met before the CMaps that use it. Otherwise F1 takes the head, which pulls
    // in the whole chain at once.
    const int level = lowFirst ? chain - 1 - i : i;
    const std::string name = "/F" + std::to_string(i + 1);
    page.resources += " " + name + " " + std::to_string(5 + i) + " 0 R";
    content += " " + name + " 1 Tf " + shown + " Tj";
    page.objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Nobody /Encoding " +
                           std::to_string(root + level) + " 0 R /DescendantFonts [" + std::to_string(descendant) +
                           " 0 R] >>");
  }
  page.resources += " >>";
  page.objects.push_back("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Nobody " + std::string(kIdentityInfo) +
                         " /FontDescriptor " + std::to_string(descriptor) + " 0 R /DW 1000 /W [100 [" + widths +
                         "]] >>");
  page.objects.push_back("<< /Type /FontDescriptor /FontName /Nobody /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
                         "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /Flags 4 >>");
  for (int i = 0; i < chain; ++i) {
    std::snprintf(code, sizeof code, "%04X", 0x41 + i);
    // The range lines start at 8000, clear of the shown codes while chain is small, so they add
    // reading work and leave the choice to the cidchar. Of 3 CMaps, CMap 1 reaches CMap 2 but not
    // CMap 0: its font turns <0041>, <0042> and <0043> into CIDs 0, 101 and 102, which are 1000,
    // 20 and 30 wide.
    const std::string body = std::string(kCMapStart) + "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                             Blocks("cidrange", "<8000> <FFFF> 0\n", lines) + "1 begincidchar <" + code + "> " +
                             std::to_string(100 + i) + " endcidchar\n" + kCMapEnd;
    const std::string use = i + 1 < chain ? " /UseCMap " + std::to_string(root + i + 1) + " 0 R" : "";
    page.objects.push_back(Packed("/Type /CMap /CMapName /Level" + std::to_string(i) + " " + kIdentityInfo + use, body));
  }
  return ContentPdf(content + " ET", page);
}

std::string HelveticaMapsFile(int fonts, bool ownMaps, const std::string& map) {
  ContentPdfSpec page;
  page.width = page.height = 300;
  page.resources = "/Font <<";
  std::string content = "BT 10 100 Td";
  for (int i = 0; i < fonts; ++i) {
    const std::string name = "/F" + std::to_string(i + 1);
    page.resources += " " + name + " " + std::to_string(5 + i) + " 0 R";
    content += " " + name + " 12 Tf (AB) Tj";
    // The maps follow the fonts: for 3 fonts they are objects 8, 9 and 10 with ownMaps, or object
    // 8 for the three together. The loop after the fonts must push exactly that many streams.
    const int mapNumber = 5 + fonts + (ownMaps ? i : 0);
    page.objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                           "/ToUnicode " + std::to_string(mapNumber) + " 0 R >>");
  }
  page.resources += " >>";
  for (int i = 0; i < (ownMaps ? fonts : 1); ++i) page.objects.push_back(Packed("", map));
  return ContentPdf(content + " ET", page);
}

std::string SharedToUnicodeFile(int fonts, int lines) {
  // A bfrange adds the code's offset in the range to its first text value: A is 0x41 past 0000, so
  // it reads 0x0041 + 0x41 = U+0082. That differs from the WinAnsi text, so the result shows
  // whether the map was used.
  return HelveticaMapsFile(fonts, false,
                           std::string(kCMapStart) + "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                               Blocks("bfrange", "<0000> <FFFF> <0041>\n", lines) + kCMapEnd);
}

namespace {

// A CID-keyed CFF program of CIDs 1-3.
std::string ThreeCidProgram() {
  CffSpec spec;
  spec.nominalWidthX = 500;
  spec.cidKeyed = true;
  spec.cidCount = 100;
  // The number before operator 14 is a width relative to nominalWidthX: 500 + 100 = 600, which the
  // /W arrays of the descendant fonts repeat. The glyphs end without an outline, so they draw
  // nothing.
  spec.charStrings = {Type2().Op(14).bytes(), Type2().N(100).Op(14).bytes(), Type2().N(100).Op(14).bytes(),
                      Type2().N(100).Op(14).bytes()};
  // Glyph 0 is left out of the charset, which is therefore one entry shorter than charStrings;
  // glyphs 1 to 3 become CIDs 1 to 3.
  spec.charset = {1, 2, 3};
  const Bytes program = BuildCff(spec);
  return std::string(program.begin(), program.end());
}

}  // namespace

std::string IdentityRangeFile(const std::string& low, const std::string& text) {
  ContentPdfSpec page;
  page.width = page.height = 300;
  page.resources = "/Font << /F1 5 0 R >>";
  // The references are literal, so the order of the list counts: 5 is the Type 0 font, 6 the
  // descriptor, 7 the CFF program, 8 the descendant and 9 the ToUnicode map. low and text go
  // between the brackets unchanged, so the caller decides how many digits they have.
  page.objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Ranged /Encoding /Identity-H /DescendantFonts [8 0 R] "
      "/ToUnicode 9 0 R >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+Ranged /FontBBox [0 -200 900 900] /ItalicAngle 0 /Ascent 900 "
      "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 /FontFile3 7 0 R >>",
      StreamObject("/Subtype /CIDFontType0C", ThreeCidProgram()),
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Ranged " + std::string(kIdentityInfo) +
          " /FontDescriptor 6 0 R /DW 1000 /W [1 [600 600 600]] >>",
      Packed("", std::string(kCMapStart) + "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                           "1 beginbfrange <" + low + "> <FFFF> <" + text + "> endbfrange\n" +
                     kCMapEnd)};
  return ContentPdf("BT /F1 12 Tf 10 100 Td <000100020003> Tj ET", page);
}

std::string MixedFontsMapFile() {
  const Bytes trueType = BuildSfnt(MinimalFontTables());
  std::string widths;
  // This makes 34 widths for codes 32 to 65, as /FirstChar and /LastChar require; the last one
  // belongs to A.
  for (int c = 32; c <= 65; ++c) widths += c == 65 ? " 600" : " 500";
  ContentPdfSpec page;
  page.width = page.height = 300;
  page.resources = "/Font << /F1 5 0 R /F2 8 0 R /F3 9 0 R /F4 14 0 R >>";
  const std::string descriptor = " /FontBBox [0 -200 900 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                                 "/CapHeight 700 /StemV 80 /Flags 32";
  // The objects run from 5 to 16 in list order and the references are literal, so an insertion
  // shifts the numbers behind it. Object 13 is the map that the four fonts name. Object 11 is the
  // CFF program named by descriptors 10 and 16, so F3 and F4 have different names and font objects
  // but one program stream.
  page.objects = {
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Mini /FirstChar 32 /LastChar 65 /Widths [" + widths +
          " ] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R /ToUnicode 13 0 R >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+Mini" + descriptor + " /FontFile2 7 0 R >>",
      StreamObject("/Length1 " + std::to_string(trueType.size()), std::string(trueType.begin(), trueType.end())),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 13 0 R >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Ranged /Encoding /Identity-H /DescendantFonts [12 0 R] "
      "/ToUnicode 13 0 R >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+Ranged" + descriptor + " /FontFile3 11 0 R >>",
      StreamObject("/Subtype /CIDFontType0C", ThreeCidProgram()),
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Ranged " + std::string(kIdentityInfo) +
          " /FontDescriptor 10 0 R /DW 1000 /W [1 [600 600 600]] >>",
      Packed("", std::string(kCMapStart) + "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                           "2 beginbfrange <0001> <0003> <0061> <0041> <0043> <0058> endbfrange\n" +
                     kCMapEnd),
      "<< /Type /Font /Subtype /Type0 /BaseFont /GHIJKL+Other /Encoding /Identity-H /DescendantFonts [15 0 R] "
      "/ToUnicode 13 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /GHIJKL+Other " + std::string(kIdentityInfo) +
          " /FontDescriptor 16 0 R /DW 1000 /W [1 [600 600 600]] >>",
      "<< /Type /FontDescriptor /FontName /GHIJKL+Other" + descriptor + " /FontFile3 11 0 R >>"};
  // By the two ranges of the map the lines read XX, XYZ, abc and cba; F4 shows its codes
  // backwards, so its text cannot be taken for F3's. Td moves are relative, which puts the
  // baselines at 200, 180, 160 and 140.
  return ContentPdf("BT /F1 12 Tf 10 200 Td (AA) Tj /F2 12 Tf 0 -20 Td (ABC) Tj /F3 12 Tf 0 -20 Td "
                    "<000100020003> Tj /F4 12 Tf 0 -20 Td <000300020001> Tj ET",
                    page);
}

std::string ScatteredCodeSpaceFile(int scattered, int bytes) {
  std::string spaces;
  for (int i = 0; i < scattered; ++i) {
    char line[40];
    // Byte 0x80 fits the first three places of a range, but the fourth must equal ii. With up to
    // 128 ranges (ii 00 to 7F) four shown bytes therefore match none of them in full. Past 256
    // ranges the ii values repeat. A line takes 22 characters and a terminator, within the 40.
    std::snprintf(line, sizeof line, "<000000%02X> <FFFFFF%02X>\n", i & 0xFF, i & 0xFF);
    spaces += line;
  }
  const std::string cmap = std::string(kCMapStart) +
                           (scattered > 0 ? std::to_string(scattered) + " begincodespacerange\n" + spaces +
                                                "endcodespacerange\n"
                                          : "") +
                           "1 begincodespacerange <FF> <FF> endcodespacerange\n" + kCMapEnd;
  // Flate keeps the content small: the cost lies in what it shows.
  PdfBuilder file;
  // Numbers follow the order of the Add calls from 1, and the literal references rely on it: 4 is
  // the content, 5 the font, 6 the descriptor, 7 the descendant and 8 the CMap.
  file.Add("<< /Type /Catalog /Pages 2 0 R >>");
  file.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  file.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
           ">> >> >>");
  // 0x80 is neither a parenthesis nor a backslash, so the string needs no escapes and holds
  // exactly `bytes` codes' worth of data. The count must not be negative, since the cast would
  // turn it into a huge size.
  file.Add(FlateStream("BT /F1 24 Tf 10 100 Td (" + std::string(static_cast<size_t>(bytes), '\x80') + ") Tj ET"));
  file.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Nobody /Encoding 8 0 R /DescendantFonts [7 0 R] >>");
  file.Add("<< /Type /FontDescriptor /FontName /Nobody /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 "
           "/Descent -200 /CapHeight 700 /StemV 80 /Flags 4 >>");
  file.Add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Nobody " + std::string(kIdentityInfo) +
           " /FontDescriptor 6 0 R /DW 1000 >>");
  file.Add(Packed("/Type /CMap /CMapName /Scattered " + std::string(kIdentityInfo), cmap));
  return file.Build();
}

}  // namespace zizi_test
