// Text shown by glyph id (metafile glyph indexes) and as characters with
// one Type0 font: what the written page's codes read as through the
// font's ToUnicode map, and which glyphs they draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "document/pages_support.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/glyph_map.h"
#include "kestrova.h"
#include "support/emf_writer.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
using lifecycle_test::ErrorLog;
using zizi_test::EmfWriter;

namespace {

namespace fs = std::filesystem;

const char* const kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path kShownText = fs::path(__FILE__).parent_path() / "shown_text.py";
constexpr int32_t kUnicodeCodePage = 65;

std::string FileBytes(const char* path) { return zizi_test::ReadWholeFile(path); }

// DejaVu Sans's glyph id of each character of text.
struct DejaVuGlyphs {
  std::u16string Of(const std::u16string& text) const {
    std::u16string ids;
    for (char16_t c : text) ids.push_back(static_cast<char16_t>(map->LookupGlyph(c)));
    return ids;
  }
  CGlyphMap* map = nullptr;
};

// A 600 x 200 unit picture drawing runs in DejaVu Sans, one a line.
struct GlyphRun {
  std::u16string units;
  bool glyphIds = true;
  bool ansi = false;
};

EmfWriter Picture(const std::vector<GlyphRun>& runs) {
  zizi_test::EmfHeaderSpec spec;
  spec.bounds = {0, 0, 599, 199};
  spec.handles = 2;
  EmfWriter emf(spec);
  EmfWriter::Font font;
  font.face = u"DejaVu Sans";
  font.height = -40;
  emf.CreateFont(1, font).Select(1).SetBkMode(1);
  int32_t y = 20;
  for (const GlyphRun& run : runs) {
    EmfWriter::Text t;
    t.x = 10, t.y = y;
    t.text = run.units;
    t.options = run.glyphIds ? 0x10 : 0;  // ETO_GLYPH_INDEX
    t.ansi = run.ansi;
    emf.TextOut(t);
    y += 60;
  }
  emf.Eof();
  return emf;
}

class GlyphIndexText : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    log.Attach(pdf);
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    file = zizi_test::ScratchDir() / ("glyph-index-" + name + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
    const std::string face = FileBytes(kDejaVuSansPath);
    ASSERT_FALSE(face.empty());
    // The caller's font: a face the metafiles name reuse it.
    handle = pdfLoadFont(pdf, face.data(), static_cast<uint32_t>(face.size()), 0, 20, 1, kUnicodeCodePage);
    ASSERT_GE(handle, 0) << Last();
    CFontBase& font = *DocumentOf(pdf)->fonts[handle];
    dejaVu.map = font.GetGlyphMap();
  }
  void TearDown() override { pdfDeletePDF(pdf); }

  std::string Last() const { return log.Last() ? log.Last()->message : ""; }
  void Insert(const std::vector<GlyphRun>& runs, int32_t flags) {
    const fs::path emf = file.parent_path() / (file.stem().string() + "-" + std::to_string(inserts++) + ".emf");
    Picture(runs).WriteTo(emf);
    ASSERT_EQ(pdfSetMetaConvFlags(pdf, flags), 1);
    ASSERT_EQ(pdfInsertMetafile(pdf, emf.c_str(), 0, 0, 600, 0), 1) << Last();
  }
  void WriteText(const std::u16string& text, double y) {
    ASSERT_EQ(pdfChangeFont(pdf, handle), 1) << Last();
    ASSERT_EQ(pdfWriteTextW(pdf, 50, y, reinterpret_cast<const uint16_t*>(text.c_str())), 1) << Last();
  }
  // Each text operator of page 1 as "read through ToUnicode<TAB>drawn".
  std::string Close() {
    EXPECT_EQ(pdfEndPage(pdf), 1);
    EXPECT_EQ(pdfCloseFile(pdf), 1) << Last();
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
    return zizi_test::RunTool({"/usr/bin/python3", kShownText.string(), file.string(), "1", kDejaVuSansPath}).output;
  }

  PPDF pdf = nullptr;
  fs::path file;
  ErrorLog log;
  int32_t handle = -1;
  int inserts = 0;
  DejaVuGlyphs dejaVu;
};

bool Ready() { return zizi_test::HaveTool("pdftotext") && zizi_test::HaveTool("qpdf"); }

}  // namespace

// Glyph ids read as the characters the face maps to them, whatever
// characters the font recorded before (the ids of "1+2=3" are those of
// " ", "$" and "+"), in wide and 8-bit records, with the metafile drawn
// into the page as it is and with the print road's flags; the same text
// as UTF-16 reads the same.
TEST_F(GlyphIndexText, GlyphIdsReadAsTheirCharacters) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::u16string hello = u"Hello World 123", sum = u"1+2=3 Hello World";
  const std::vector<GlyphRun> runs = {{dejaVu.Of(hello)},
                                      {dejaVu.Of(sum)},
                                      {dejaVu.Of(hello), true, true},
                                      {hello, false},
                                      {dejaVu.Of(u"\u00C0\u00C9"), true, true}};  // 8-bit ids 0x82, 0x8B
  Insert(runs, 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  Insert(runs, 0x2001004);
  const std::string expected = "Hello World 123\tHello World 123\n1+2=3 Hello World\t1+2=3 Hello World\n"
                               "Hello World 123\tHello World 123\nHello World 123\tHello World 123\n"
                               "\u00C0\u00C9\t\u00C0\u00C9\n";
  EXPECT_EQ(Close(), expected);
  for (int page : {1, 2}) {
    const std::string text = zizi_test::PdfToText(file, page);
    EXPECT_NE(text.find("1+2=3 Hello World"), std::string::npos) << text;
    EXPECT_NE(text.find("Hello World 123"), std::string::npos) << text;
  }
}

// A glyph no character reaches, and glyph 0, read as nothing: the
// ToUnicode map has no entry for them.
TEST_F(GlyphIndexText, GlyphsNoCharacterReachesHaveNoText) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::string found =
      zizi_test::RunTool({"/usr/bin/python3", kShownText.string(), "--unreached", kDejaVuSansPath}).output;
  const char16_t unreached = static_cast<char16_t>(std::atoi(found.c_str()));
  ASSERT_GT(unreached, 0) << found;
  Insert({{dejaVu.Of(u"H") + unreached + u'\0' + dejaVu.Of(u"i")}}, 0);
  EXPECT_EQ(Close(), "H??i\tH??i\n");
}

// Text written with the caller's font reads as written, its space too.
TEST_F(GlyphIndexText, TextOfTheCallersFontReadsAsWritten) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  WriteText(u"Hello World 123", 100);
  EXPECT_EQ(Close(), "Hello World 123\tHello World 123\n");
  EXPECT_NE(zizi_test::PdfToText(file, 1).find("Hello World 123"), std::string::npos);
}

// The caller's text and a metafile's glyph ids in the font both draw
// their own glyphs and read as their own text, in either order.
TEST_F(GlyphIndexText, CallersTextAndGlyphIdsKeepApartInOneFont) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::u16string hello = dejaVu.Of(u"Hello World 123");
  WriteText(u"+=A", 700);
  Insert({{hello}}, 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  Insert({{hello}}, 0);
  WriteText(u"+=A", 700);
  EXPECT_EQ(zizi_test::WalkedPageText(pdf), u"Hello World 123+=A");
  const std::string shown = Close();
  // The metafiles took the caller's font: one font in the file.
  const std::string fonts = zizi_test::RunTool({"pdffonts", file.string()}).output;
  EXPECT_EQ(fonts.find("DejaVuSans"), fonts.rfind("DejaVuSans")) << fonts;
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  EXPECT_EQ(shown, "+=A\t+=A\nHello World 123\tHello World 123\n");
  const std::string second =
      zizi_test::RunTool({"/usr/bin/python3", kShownText.string(), file.string(), "2", kDejaVuSansPath}).output;
  EXPECT_EQ(second, "Hello World 123\tHello World 123\n+=A\t+=A\n");
}
