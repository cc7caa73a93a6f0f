// Fonts that share one CMap or ToUnicode map, a ToUnicode map the
// conformance check writes anew, and a CMap of scattered code space
// ranges: each shared map is read once, so many fonts cost what one does,
// and every walk still reads each font's text and widths. The costs
// themselves are shown by bench_shared_maps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/shared_object_files.h"
#include "support/utf8_text.h"

namespace zizi_test {
namespace {

struct Walked {
  std::vector<std::string> texts;  // of each page-text step
  std::vector<double> widths;      // of each step
  double width = 0;                // summed over the steps
  int32_t shows = 0;               // text shows the content walk reported
  std::filesystem::path written;
};

// The page's box (flags 8), the content walk with Unicode text and the
// page-text walk, then the conformance check `checks` times and the file
// written; qpdf checks it. A file encrypted opens with the user password.
Walked Walk(const std::string& name, const std::string& bytes, int checks = 0, const char* password = nullptr) {
  Walked walked;
  const std::filesystem::path source = WriteScratchFile(name + ".pdf", bytes);
  ImportOutput out(name + "-out.pdf");
  walked.written = out.path;
  OpenAsPageContent(out, source, 1, password);
  if (::testing::Test::HasFatalFailure()) return walked;
  TPDFRect box{};
  EXPECT_EQ(pdfComputeBBox(out.pdf, &box, 8), 1) << out.Last();
  TPDFParseInterface t{};
  t.ShowTextUnicode = [](void* d, int32_t, const double*, const uint16_t*, int32_t, double, uint8_t) {
    ++static_cast<Walked*>(d)->shows;
    return 0;
  };
  EXPECT_EQ(pdfParseContent(out.pdf, &walked, &t, 3), 1) << out.Last();
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  EXPECT_EQ(pdfInitStack(out.pdf, &stack), 1) << out.Last();
  while (pdfGetPageText(out.pdf, &stack) == 1) {
    walked.width += stack.TextWidth;
    walked.widths.push_back(stack.TextWidth);
    std::u16string text;
    for (int32_t i = 0; i < stack.URunCount; ++i)
      text.append(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), static_cast<size_t>(stack.URuns[i].Length));
    walked.texts.push_back(Utf8(text));
  }
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  for (int i = 0; i < checks; ++i)
    EXPECT_GE(pdfCheckConformance(out.pdf, 0, 0x10000000, nullptr, nullptr, nullptr), 0) << out.Last();
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  return walked;
}

// One ToUnicode stream serves a TrueType, a standard and a Type 0 font:
// each reads its codes through it on every walk, keeps its widths, and the
// file written after two checks reads as the source, again when it is
// imported, checked twice and written in turn.
TEST(SharedMaps, OneToUnicodeMapServesFontsOfEachKind) {
  const std::string source = MixedFontsMapFile();
  const std::filesystem::path sourcePath = WriteScratchFile("mixed-map-source.pdf", source);
  const std::string reads = PdfToText(sourcePath, 1);
  ASSERT_NE(reads.find("abc"), std::string::npos) << reads;
  std::string bytes = source;
  for (const char* name : {"mixed-map", "mixed-map-again"}) {
    SCOPED_TRACE(name);
    const Walked walked = Walk(name, bytes, 2);
    EXPECT_EQ(walked.texts, (std::vector<std::string>{"XX", "XYZ", "abc", "cba"}));
    ASSERT_EQ(walked.widths.size(), 4u);
    // 2 x 600, Helvetica's 667 + 667 + 722 and 3 x 600, at 12 points.
    const double widths[] = {14.4, 24.672, 21.6, 21.6};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(walked.widths[i], widths[i], 0.005) << i;
    EXPECT_EQ(walked.shows, 4);
    EXPECT_EQ(PdfToText(walked.written, 1), reads);
    // The check gives each Type 0 font a map of its own, named for it.
    const ToolResult maps = RunTool({"/usr/bin/python3", "-c",
                                     "import sys, pikepdf\n"
                                     "pdf = pikepdf.open(sys.argv[1])\n"
                                     "fonts = pdf.pages[0].Resources.Font\n"
                                     "seen = {fonts[n].ToUnicode.objgen for n in ('/F1', '/F2')}\n"
                                     "for n in ('/F3', '/F4'):\n"
                                     "    m = fonts[n].ToUnicode\n"
                                     "    name = b'/CMapName/' + str(fonts[n].BaseFont)[1:].encode()\n"
                                     "    print(m.objgen not in seen, name in m.read_bytes())\n"
                                     "    seen.add(m.objgen)\n",
                                     walked.written.string()});
    EXPECT_EQ(maps.output, "True True\nTrue True\n") << maps.output;
    bytes = ReadWholeFile(walked.written);
  }
}

int32_t ListFonts(void* data, PFNT font, int32_t, const char*, const char*, int32_t, int32_t, uint32_t) {
  static_cast<std::vector<PFNT>*>(data)->push_back(font);
  return 0;
}

// Two standard fonts sharing one ToUnicode map ("XY" for AB): one taking an
// installed face by name, or both through the check, each still reads its
// codes through the map, in the file written and drawn.
TEST(SharedMaps, FontsTakingFacesKeepTheSharedMapsText) {
  const char* const face = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  if (!std::filesystem::exists(face)) GTEST_SKIP() << "no Liberation fonts";
  const std::filesystem::path source = WriteScratchFile(
      "shared-map-faces.pdf", HelveticaMapsFile(2, false,
                                                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                                "1 beginbfrange <41> <42> <0058> endbfrange\n"
                                                "endcmap CMapName currentdict /CMap defineresource pop end end"));
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "conformance check" : "pdfReplaceFontA");
    ImportOutput out("shared-map-faces-out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    AppendImportedPage(out, 1);
    std::vector<PFNT> fonts;
    ASSERT_EQ(pdfEnumDocFonts(out.pdf, 0, &fonts, ListFonts), 2);
    if (check)
      EXPECT_GE(pdfCheckConformance(out.pdf, 0, 0, nullptr, nullptr, nullptr), 0) << out.Last();
    else
      EXPECT_EQ(pdfReplaceFontA(out.pdf, fonts[0], "Liberation Sans", 0, 1), 0) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult qpdf = QpdfCheck(out.path);
    EXPECT_EQ(qpdf.status, 0) << qpdf.output;
    EXPECT_EQ(PdfToText(out.path, 1).substr(0, 5), "XYXY\n") << PdfToText(out.path, 1);
  }
}

// AES-256 with the objects in object streams; RC4 of 40 bits, each string and
// stream encrypted by its object's key.
const std::vector<std::string> kAes256 = {"--object-streams=generate", "--encrypt", "u", "o", "256", "--"};
const std::vector<std::string> kRc4 = {"--encrypt", "u", "o", "40", "--"};

// 50 fonts over one CMap heading a chain of 16 (about 1 MiB each) read it
// once: each shows <0041> as CID 65, 500 thousandths wide at 1 point; so
// in an encrypted file.
TEST(SharedMaps, FontsSharingACMapChainKeepTheirTextAndWidths) {
  const std::vector<std::string> kPlain;
  const struct {
    int fonts, chain;
    const std::vector<std::string>& encryption;
  } cases[] = {{50, 16, kPlain}, {1, 1, kPlain}, {50, 16, kRc4}, {50, 16, kAes256}};
  for (const auto& c : cases) {
    const std::string name = "shared-cmap-" + std::to_string(c.fonts) + "-" + std::to_string(&c - cases);
    SCOPED_TRACE(name);
    std::string bytes = CMapChainFile(c.fonts, c.chain, 65536);
    if (!c.encryption.empty()) bytes = QpdfEncrypted(bytes, name, c.encryption);
    const Walked walked = Walk(name, bytes, 0, c.encryption.empty() ? nullptr : "u");
    ASSERT_EQ(walked.texts.size(), static_cast<size_t>(c.fonts));
    for (const std::string& text : walked.texts) EXPECT_EQ(text, "A");
    EXPECT_NEAR(walked.width, 0.5 * c.fonts, 0.005);
    EXPECT_EQ(walked.shows, c.fonts);
  }
}

// Fonts naming each CMap of a chain read their codes through the CMaps
// below theirs, whichever font is read first: the font over CMap i shows
// codes 0 to i - 1 as CID 0 (1000 wide) and code j from i on as
// CID 100 + j, 10 (j + 1) wide.
TEST(SharedMaps, FontsNamingEachCMapOfAChainReadTheCMapsBelowTheirs) {
  constexpr int kChain = 16;
  for (const bool lowFirst : {false, true}) {
    SCOPED_TRACE(lowFirst);
    const Walked walked = Walk("shared-cmap-levels", CMapLevelsFile(kChain, 2, lowFirst));
    ASSERT_EQ(walked.widths.size(), static_cast<size_t>(kChain));
    for (int i = 0; i < kChain; ++i) {
      const int level = lowFirst ? kChain - 1 - i : i;
      double expected = level * 1.0;
      for (int j = level; j < kChain; ++j) expected += 10 * (j + 1) / 1000.0;
      EXPECT_NEAR(walked.widths[static_cast<size_t>(i)], expected, 0.005) << "CMap " << level;
    }
  }
}

// A chain of CMaps that comes back to its first is refused for every font
// over it; the import ends.
TEST(SharedMaps, CMapCycleIsRefused) {
  std::string file = CMapChainFile(2, 2, 1);
  // The last CMap of the chain uses the first.
  const std::string last = "/CMapName /Chain1 ";
  const size_t at = file.find(last);
  ASSERT_NE(at, std::string::npos);
  std::string cyclic = file;
  cyclic.insert(at + last.size(), "/UseCMap 10 0 R ");
  const std::filesystem::path source = WriteScratchFile("shared-cmap-cycle.pdf", cyclic);
  ImportOutput out("shared-cmap-cycle-out.pdf");
  OpenAsPageContent(out, source, 1);
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  ASSERT_EQ(pdfInitStack(out.pdf, &stack), 1) << out.Last();
  std::u16string text;
  while (pdfGetPageText(out.pdf, &stack) == 1)
    for (int32_t i = 0; i < stack.URunCount; ++i)
      text.append(reinterpret_cast<const char16_t*>(stack.URuns[i].Text), static_cast<size_t>(stack.URuns[i].Length));
  // Neither font reads a code through the cycle.
  EXPECT_EQ(Utf8(text).find('A'), std::string::npos);
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
}

// A chain one CMap too long is refused for the font naming its head; a
// font naming a CMap halfway down reads its codes whichever font is read
// first. Both read them through a chain of 16.
TEST(SharedMaps, ChainTooLongFromItsHeadServesAFontNamingItLower) {
  const struct {
    int chain;
    bool lowerFirst;
    const char* head;  // the text of the font naming the head
    double headWidth;
  } cases[] = {{17, false, "", 0}, {17, true, "", 0}, {16, false, "A", 0.5}, {16, true, "A", 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.chain) + (c.lowerFirst ? " lower first" : " head first"));
    std::string file = CMapChainFile(2, c.chain, 1);
    // Both fonts name the head (object 10); one is led to the ninth CMap
    // (object 18) in place, the offsets unchanged.
    const std::string head = "/Encoding 10 0 R", lower = "/Encoding 18 0 R";
    size_t at = file.find(head);
    if (!c.lowerFirst && at != std::string::npos) at = file.find(head, at + 1);
    ASSERT_NE(at, std::string::npos);
    file.replace(at, head.size(), lower);
    const Walked walked = Walk("shared-cmap-depth", file);
    ASSERT_EQ(walked.texts.size(), 2u);
    const size_t low = c.lowerFirst ? 0 : 1;
    EXPECT_EQ(walked.texts[low], "A");
    EXPECT_NEAR(walked.widths[low], 0.5, 0.005);
    EXPECT_EQ(walked.texts[1 - low], c.head);
    EXPECT_NEAR(walked.widths[1 - low], c.headWidth, 0.005);
  }
}

// Ten fonts sharing one ToUnicode map of a million repeated ranges: each
// reads AB as U+0082 U+0083, as with a map of 100 lines, in an encrypted
// file too.
TEST(SharedMaps, FontsSharingAToUnicodeMapReadItsText) {
  const std::vector<std::string> kPlain;
  const std::pair<int, const std::vector<std::string>&> cases[] = {
      {1000000, kPlain}, {100, kPlain}, {1000000, kRc4}, {1000000, kAes256}};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& [lines, encryption] = cases[k];
    const std::string name = "shared-tounicode-" + std::to_string(lines) + "-" + std::to_string(k);
    SCOPED_TRACE(name);
    std::string bytes = SharedToUnicodeFile(10, lines);
    if (!encryption.empty()) bytes = QpdfEncrypted(bytes, name, encryption);
    const Walked walked = Walk(name, bytes, 0, encryption.empty() ? nullptr : "u");
    ASSERT_EQ(walked.texts.size(), 10u);
    for (const std::string& text : walked.texts) EXPECT_EQ(text, "\u0082\u0083");
  }
}

// The check writes a ToUnicode range as ranges: a 512-unit text over
// 65535 codes stays small, and texts for all 65536 codes keep theirs (not
// the codes themselves).
TEST(SharedMaps, CheckWritesToUnicodeRangesAsRanges) {
  std::string longText;
  for (int i = 0; i < 512; ++i) longText += "0041";
  const struct {
    const char* name;
    const char* low;
    std::string text;
    const char* reads;  // by pdftotext; null: not read
  } cases[] = {
      {"long", "0001", longText, nullptr},
      {"all-codes", "0000", "0041", "BCD"},
      {"from-one", "0001", "0041", "ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path source =
        WriteScratchFile(std::string("tounicode-ranges-") + c.name + ".pdf", IdentityRangeFile(c.low, c.text));
    ImportOutput out(std::string("tounicode-ranges-") + c.name + "-out.pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    AppendImportedPage(out, 1);
    EXPECT_GE(pdfCheckConformance(out.pdf, 0, 0x10000000, nullptr, nullptr, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // 65535 codes of 512 units each would be 130 MB written one by one.
    EXPECT_LT(std::filesystem::file_size(out.path), 200000u);
    if (c.reads == nullptr) continue;
    const ToolResult text = RunTool({"pdftotext", out.path.string(), "-"});
    EXPECT_EQ(text.output.substr(0, text.output.find_first_of("\n\f")), c.reads) << text.output;
  }
}

// 256 scattered four-byte code space ranges: a page of a million bytes 0x80
// is read as 250,000 four-byte codes of the range <00000080> <FFFFFF80>,
// each 1000 wide at 24 points; with <FF> <FF> alone, as single bytes.
TEST(SharedMaps, ScatteredCodeSpacesReadTheirCodes) {
  const struct {
    int scattered;
    double width;
  } cases[] = {{256, 6000000}, {0, 24000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scattered);
    const Walked walked =
        Walk("scattered-spaces-" + std::to_string(c.scattered), ScatteredCodeSpaceFile(c.scattered, 1000000));
    EXPECT_EQ(walked.texts.size(), 1u);
    EXPECT_NEAR(walked.width, c.width, 0.5);
  }
}

}  // namespace
}  // namespace zizi_test
