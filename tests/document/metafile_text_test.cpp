// Text records of metafiles placed into pages: faces and stock fonts found
// as the Liberation faces, the text state and placement written into the
// page, opaque and clip rectangles, sizes, restored fonts, text inside a
// path bracket, malformed records, and the rendered runs: plain, turned,
// underlined, struck out and filled through a path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/glyph_map.h"
#include "kestrova.h"
#include "output/content_writer.h"
#include "support/emf_writer.h"
#include "support/pdf_check.h"
#include "support/sfnt_builder.h"
#include "support/stream_text.h"
#include "support/test_paths.h"
#include "support/utf8_text.h"

using namespace ZADADU;
using lifecycle_test::ErrorLog;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;

namespace {

constexpr uint32_t kStock = 0x80000000u;
constexpr uint32_t kTransparent = 1;

// A 1000 x 800 unit picture, 8 handles; placed at half size from the
// page's top-left corner, one unit is half a point.
EmfHeaderSpec Spec() {
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, 999, 799};
  spec.handles = 8;
  return spec;
}

EmfWriter::Font Face(const std::u16string& face, int32_t height = -60) {
  EmfWriter::Font f;
  f.face = face;
  f.height = height;
  return f;
}

EmfWriter::Text TextRun(int32_t x, int32_t y, const std::u16string& text, uint32_t options = 0) {
  EmfWriter::Text t;
  t.x = x;
  t.y = y;
  t.text = text;
  t.options = options;
  return t;
}

class MetafileText : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf = pdfNewPDF();
    log.Attach(pdf);
    pdfSetCompressionLevel(pdf, 0);
    file = zizi_test::ScratchDir() /
           (std::string("text-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
    ASSERT_EQ(pdfSetPageCoords(pdf, 1), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
  }
  void TearDown() override { pdfDeletePDF(pdf); }

  std::string Content() { return zizi_test::StreamText(*DocumentOf(pdf)->contentWriter->out); }
  int32_t Insert(const EmfWriter& emf) {
    const std::vector<uint8_t> bytes = emf.Bytes();
    return pdfInsertMetafileExtEx(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, 0, 500, 400);
  }
  void Finish() {
    EXPECT_EQ(pdfEndPage(pdf), 1);
    EXPECT_EQ(pdfCloseFile(pdf), 1) << Last();
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
  }
  std::string Last() const { return log.Last() ? log.Last()->message : ""; }

  PPDF pdf = nullptr;
  std::filesystem::path file;
  ErrorLog log;
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The sizes of every "Tf" of the content, in order.
std::vector<double> FontSizes(const std::string& content) {
  std::vector<double> sizes;
  const std::regex tf("/\\S+ ([0-9.]+) Tf\n");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), tf); it != std::sregex_iterator(); ++it)
    sizes.push_back(std::stod((*it)[1].str()));
  return sizes;
}

// The share of dark pixels in a box given in metafile units (one unit is
// 500 / 999 points; the page rendered at 72 dpi).
double Ink(const zizi_test::Pixels& p, double x1, double y1, double x2, double y2, bool red = false) {
  const double k = 500.0 / 999;
  int dark = 0, all = 0;
  for (int y = static_cast<int>(y1 * k); y <= static_cast<int>(y2 * k); ++y)
    for (int x = static_cast<int>(x1 * k); x <= static_cast<int>(x2 * k); ++x) {
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
      const uint8_t* px = p.At(x, y);
      ++all;
      if (red ? (px[0] > 160 && px[1] < 96 && px[2] < 96) : (px[0] < 96 && px[1] < 96 && px[2] < 96)) ++dark;
    }
  return all ? static_cast<double>(dark) / all : 0;
}

// Whether some pixel row between y1 and y2 (units) is dark all the way
// from x1 to x2: an unbroken line.
bool UnbrokenRow(const zizi_test::Pixels& p, double x1, double x2, double y1, double y2) {
  const double k = 500.0 / 999;
  for (int y = static_cast<int>(y1 * k); y <= static_cast<int>(y2 * k); ++y) {
    bool all = true;
    for (int x = static_cast<int>(x1 * k); all && x <= static_cast<int>(x2 * k); ++x) all = p.At(x, y)[0] < 128;
    if (all) return true;
  }
  return false;
}

}  // namespace

TEST_F(MetafileText, FacesAndStockFontsAreWrittenInEmbeddedLiberationSubsets) {
  if (!zizi_test::HaveTool("pdffonts") || !zizi_test::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils";
  struct Case {
    const char16_t* face;  // null: the stock font
    uint32_t stock;
    const char* text;
    const char* fontName;
  } cases[] = {
      {u"Arial", 0, "ArialLine", "LiberationSans"},
      {u"Times New Roman", 0, "TimesLine", "LiberationSerif"},
      {u"Courier New", 0, "CourierLine", "LiberationMono"},
      {nullptr, 12, "VariableStock", "LiberationSans"},
      {nullptr, 11, "FixedStock", "LiberationMono"},
  };
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent);
  int32_t y = 20, index = 1;
  for (const Case& c : cases) {
    if (c.face) {
      emf.CreateFont(index, Face(c.face, -30)).Select(static_cast<uint32_t>(index));
      ++index;
    } else {
      emf.Select(kStock + c.stock);
    }
    const std::string text = c.text;
    emf.TextOut(TextRun(20, y, std::u16string(text.begin(), text.end())));
    y += 60;
  }
  emf.Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  Finish();
  const std::string fonts = zizi_test::RunTool({"pdffonts", file.string()}).output;
  const std::string text = zizi_test::PdfToText(file, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    const std::regex line("[A-Z]{6}\\+" + std::string(c.fontName) + " .* yes +yes ");
    EXPECT_TRUE(std::regex_search(fonts, line)) << fonts;
  }
}

TEST_F(MetafileText, FontContextFlagTakesTheFaceTheSystemPicks) {
  if (!zizi_test::HaveTool("pdffonts")) GTEST_SKIP() << "poppler-utils";
  // An unknown roman face falls to the serif substitute; the system picks
  // one of its own faces for it instead.
  EmfWriter::Font unknown = Face(u"No Such Face");
  unknown.pitchAndFamily = 0x12;  // FF_ROMAN, variable pitch
  EmfWriter emf(Spec());
  emf.CreateFont(1, unknown).Select(1).TextOut(TextRun(10, 10, u"face")).Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  ASSERT_EQ(pdfSetMetaConvFlags(pdf, 0x100000), 1);
  ASSERT_EQ(Insert(emf), 1) << Last();
  Finish();
  const std::string fonts = zizi_test::RunTool({"pdffonts", file.string()}).output;
  EXPECT_EQ(Count(fonts, "+LiberationSerif "), 1) << fonts;
  EXPECT_EQ(Count(fonts, "+"), 2) << fonts;
}

TEST_F(MetafileText, StandardFontSwitchIsTheCallersAfterwards) {
  EmfWriter emf(Spec());
  emf.Select(kStock + 13);  // SYSTEM_FONT
  emf.TextOut(TextRun(10, 10, u"stock"));
  emf.CreateFont(1, Face(u"Times New Roman")).Select(1).TextOut(TextRun(10, 100, u"face"));
  EmfWriter::Text glyphs = TextRun(10, 200, u"\x0024\x0025", 0x10);  // ETO_GLYPH_INDEX
  emf.TextOut(glyphs).Eof();
  for (int setting : {0, 1}) {
    SCOPED_TRACE(setting);
    ASSERT_EQ(pdfSetUseStdFonts(pdf, setting), 1);
    ASSERT_EQ(Insert(emf), 1) << Last();
    EXPECT_EQ(pdfGetUseStdFonts(pdf), setting);
  }
  Finish();
}

TEST_F(MetafileText, RunsOfOneLineShareOneArrayAndANewLineIsPlacedAgain) {
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent).CreateFont(1, Face(u"Arial", -20)).Select(1);
  emf.TextOut(TextRun(10, 10, u"one")).TextOut(TextRun(60, 10, u"two")).TextOut(TextRun(10, 60, u"three")).Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  const std::string c = Content();
  EXPECT_EQ(Count(c, "BT\n"), 1) << c;
  EXPECT_EQ(Count(c, " Tm\n"), 2) << c;
  EXPECT_EQ(Count(c, "]TJ\n"), 2) << c;
  // The second run follows the first inside the array after a number.
  EXPECT_TRUE(std::regex_search(c, std::regex("\\)-?[0-9]+\\("))) << c;
  EXPECT_EQ(FontSizes(c), std::vector<double>{20}) << c;
  Finish();
}

TEST_F(MetafileText, OpaqueRectangleWithoutCharactersIsFilledWithTheBackground) {
  EmfWriter emf(Spec());
  emf.SetBkColor(0x0000FF);
  EmfWriter::Text t = TextRun(10, 10, u"", 0x2);  // ETO_OPAQUE
  t.rect = {100, 100, 300, 200};
  t.bounds = {100, 100, 300, 200};
  emf.TextOut(t).Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  const std::string c = Content();
  EXPECT_NE(c.find("1 0 0 rg\n"), std::string::npos) << c;
  EXPECT_NE(c.find("100 100 200 100 re\n"), std::string::npos) << c;
  EXPECT_EQ(c.find("BT\n"), std::string::npos) << c;
  Finish();
}

TEST_F(MetafileText, RunLeavingItsClipRectangleIsClipped) {
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent).CreateFont(1, Face(u"Arial")).Select(1);
  EmfWriter::Text inside = TextRun(100, 100, u"in", 0x4);  // ETO_CLIPPED
  inside.rect = {0, 0, 999, 799};
  EmfWriter::Text cut = TextRun(100, 300, u"cut off", 0x4);
  cut.rect = {100, 300, 150, 400};
  emf.TextOut(inside).TextOut(cut).Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  const std::string c = Content();
  EXPECT_EQ(Count(c, " re W n\n"), 1) << c;
  EXPECT_TRUE(std::regex_search(c, std::regex("q\n100 300 50 100 re W n\nBT\n[^]*ET\nQ\n"))) << c;
  Finish();
}

TEST_F(MetafileText, FontSizesFollowTheLogicalFont) {
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent);
  emf.CreateFont(1, Face(u"Arial", -12)).Select(1).TextOut(TextRun(10, 10, u"em"));
  // A positive height is the cell: Liberation Sans' line is 1.1 to 1.2 em.
  emf.CreateFont(2, Face(u"Arial", 12)).Select(2).TextOut(TextRun(10, 100, u"cell"));
  // Height 0 takes its size from the record's bounds.
  emf.CreateFont(3, Face(u"Arial", 0)).Select(3);
  EmfWriter::Text bounded = TextRun(10, 200, u"bounds");
  bounded.bounds = {10, 200, 100, 240};
  emf.TextOut(bounded).Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  const std::vector<double> sizes = FontSizes(Content());
  ASSERT_EQ(sizes.size(), 3u) << Content();
  EXPECT_DOUBLE_EQ(sizes[0], 12);
  EXPECT_GT(sizes[1], 12 / 1.2);
  EXPECT_LT(sizes[1], 12 / 1.1);
  EXPECT_DOUBLE_EQ(sizes[2], 35);
  Finish();
}

TEST_F(MetafileText, FaceWithoutLineHeightKeepsTheCellHeightAsSize) {
  // A face whose ascent, descent and box heights are all 0.
  std::map<std::string, zizi_test::Bytes> tables = zizi_test::MinimalFontTables();
  for (size_t at : {38, 42}) zizi_test::PutBE16(tables["head"], at, 0);
  for (size_t at : {68, 70, 72, 74, 76}) zizi_test::PutBE16(tables["OS/2"], at, 0);
  const zizi_test::Bytes font = zizi_test::BuildSfnt(tables);
  ASSERT_GE(pdfLoadFont(pdf, font.data(), static_cast<uint32_t>(font.size()), 0, 10, 1, 2), 0) << Last();
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent).CreateFont(1, Face(u"Test Sans", 12)).Select(1).TextOut(TextRun(10, 10, u"A")).Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  EXPECT_EQ(FontSizes(Content()), std::vector<double>{12}) << Content();
  Finish();
}

TEST_F(MetafileText, RestoredStateBringsBackItsFontAndSize) {
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent);
  emf.CreateFont(1, Face(u"Arial", -20)).Select(1).SaveDC();
  emf.CreateFont(2, Face(u"Arial", -40)).Select(2).TextOut(TextRun(10, 10, u"big"));
  emf.RestoreDC(-1).TextOut(TextRun(10, 100, u"small")).Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  EXPECT_EQ(FontSizes(Content()), (std::vector<double>{40, 20})) << Content();
  Finish();
}

TEST_F(MetafileText, TextInAPathBracketIsDrawnWhenThePathIsFilled) {
  EmfWriter emf(Spec());
  emf.CreateFont(1, Face(u"Arial")).Select(1).CreateBrush(2, 0, 0x0000FF).Select(2);
  emf.BeginPath().TextOut(TextRun(100, 100, u"path")).EndPath();
  const std::vector<uint8_t> open = emf.Bytes();
  emf.FillPath().Eof();
  // Up to the painter the letters are only part of the path.
  {
    EmfWriter head(Spec());
    std::vector<uint8_t> bytes = open;
    ASSERT_EQ(pdfInsertMetafileExtEx(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, 0, 500,
                                     400),
              1);
    EXPECT_EQ(Content().find("BT\n"), std::string::npos) << Content();
  }
  ASSERT_EQ(Insert(emf), 1) << Last();
  const std::string c = Content();
  EXPECT_NE(c.find("BT\n1 0 0 rg\n"), std::string::npos) << c;
  EXPECT_NE(c.find("0 Tr\n"), std::string::npos) << c;
  Finish();
}

TEST_F(MetafileText, MalformedRecordsDrawNothingAndNeverReadOutside) {
  struct Case {
    const char* what;
    uint32_t count, stringOffset, advancesOffset;
    bool drawn;
  } cases[] = {
      {"count times two beyond 32 bits", 0x80000002u, 76, 0, false},
      {"string offset near 4 GiB", 2, 0xFFFFFFFEu, 0, false},
      {"advances wrapping in 32 bits", 2, 76, 0xFFFFFFFCu, true},
      {"advances past the record", 2, 76, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmfWriter emf(Spec());
    emf.SetBkMode(kTransparent).CreateFont(1, Face(u"Arial")).Select(1);
    std::vector<uint8_t> body(68 + 4, 0);
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) body[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(16, 1);         // graphics mode
    put(28, 10);        // reference point
    put(32, 10);
    put(36, c.count);
    put(40, c.stringOffset);
    put(48, 0xFFFFFFFFu);  // no rectangle: (0, 0, -1, -1)
    put(52, 0xFFFFFFFFu);
    put(56, c.advancesOffset);
    body[68] = 'O';
    body[70] = 'K';
    emf.Raw(84, body).Eof();
    const size_t before = Content().size();
    ASSERT_EQ(Insert(emf), 1) << Last();
    EXPECT_EQ(Content().find("BT\n", before) != std::string::npos, c.drawn) << Content().substr(before);
  }
  Finish();
}

TEST_F(MetafileText, CurrentPositionMovesWithTheTextAndStaysInRange) {
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent).CreateFont(1, Face(u"Arial")).Select(1).SetTextAlign(1);  // TA_UPDATECP
  emf.MoveTo(100, 100).TextOut(TextRun(0, 0, u"A")).TextOut(TextRun(0, 0, u" ")).TextOut(TextRun(0, 0, u"B"));
  // Far out the position is clamped, never wrapped.
  emf.MoveTo(2147483000, 100).TextOut(TextRun(0, 0, u"WWWWWWWWWW")).TextOut(TextRun(0, 0, u"WWWW")).Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  const std::string c = Content();
  // "B" continues the array of "A" a space's width further on: one array.
  EXPECT_TRUE(std::regex_search(c, std::regex("\\(A\\)-?[0-9]+\\(B\\)|<[0-9A-F]+>-?[0-9]+<[0-9A-F]+>"))) << c;
  Finish();
}

TEST_F(MetafileText, PlainTurnedUnderlinedStruckAndPathTextRenderWhereTheRecordsPutThem) {
  if (!zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils";
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent);
  emf.CreateFont(1, Face(u"Arial")).Select(1).TextOut(TextRun(100, 100, u"HHHH"));
  EmfWriter::Font turned = Face(u"Arial");
  turned.escapement = 900;
  emf.CreateFont(2, turned).Select(2).TextOut(TextRun(700, 700, u"HHHH"));
  EmfWriter::Font under = Face(u"Arial");
  under.underline = true;
  emf.CreateFont(3, under).Select(3).TextOut(TextRun(100, 300, u"HHHH"));
  EmfWriter::Font struck = Face(u"Arial");
  struck.strikeOut = true;
  emf.CreateFont(4, struck).Select(4).TextOut(TextRun(100, 500, u"HHHH"));
  emf.Select(1).CreateBrush(5, 0, 0x0000FF).Select(5);
  emf.BeginPath().TextOut(TextRun(500, 100, u"HHHH")).EndPath().FillPath().Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  Finish();
  const zizi_test::Pixels p = zizi_test::RenderPage(file, 1, 72);

  // Size 60: the baseline lies 54 units (the ascent) below a top-aligned
  // reference, capitals reach 43 units above it, four H are 173 wide.
  EXPECT_GT(Ink(p, 100, 112, 270, 152), 0.2);
  EXPECT_LT(Ink(p, 100, 160, 300, 250), 0.01);
  // Turned a quarter to the left: upwards from (700, 700), the letters to
  // the right of the reference.
  EXPECT_GT(Ink(p, 712, 530, 752, 698), 0.2);
  EXPECT_LT(Ink(p, 760, 700, 950, 760), 0.01);
  EXPECT_LT(Ink(p, 640, 530, 698, 698), 0.01);
  // The lines run unbroken under the letters and through them.
  EXPECT_TRUE(UnbrokenRow(p, 104, 268, 356, 368));
  EXPECT_FALSE(UnbrokenRow(p, 104, 268, 300, 352));
  EXPECT_TRUE(UnbrokenRow(p, 104, 268, 520, 552));
  // Filled through the path in the brush's red.
  EXPECT_GT(Ink(p, 500, 112, 670, 152, true), 0.15);
}

// With conversion flag 0x80000 runs are written in visual order (here a
// right-to-left override of Latin letters, whose marks are dropped);
// without it they are written as stored.
TEST_F(MetafileText, BidiFlagWritesRunsInVisualOrder) {
  if (!zizi_test::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils";
  for (const bool bidi : {false, true}) {
    EmfWriter emf(Spec());
    emf.SetBkMode(kTransparent).CreateFont(1, Face(u"Arial", -40)).Select(1);
    emf.TextOut(TextRun(20, bidi ? 200 : 40, bidi ? u"\u202Eflagged\u202C" : u"stored")).Eof();
    ASSERT_EQ(pdfSetMetaConvFlags(pdf, bidi ? 0x80000 : 0), 1);
    ASSERT_EQ(Insert(emf), 1) << Last();
  }
  Finish();
  const std::string text = zizi_test::PdfToText(file, 1);
  EXPECT_NE(text.find("stored"), std::string::npos) << text;
  EXPECT_NE(text.find("deggalf"), std::string::npos) << text;
}

// Text in faces that are not installed, whose substitutes lack its
// letters, is drawn in an installed face that has them: Japanese in
// "MS Mincho", Hebrew in "Arial Unicode MS", Arabic in "Arial" (the
// right-to-left ones stored in visual order). Each line shows as much ink
// as the same text written with that face directly, so no letter is a
// blank box, and reads back.
TEST_F(MetafileText, LettersTheSubstituteLacksComeFromAFaceThatHasThem) {
  if (!zizi_test::HaveTool("pdftotext") || !zizi_test::HaveTool("pdffonts")) GTEST_SKIP() << "poppler-utils";
  struct Case {
    const char16_t* face;
    uint8_t charset, pitchAndFamily;
    std::u16string stored;   // as the record holds it
    std::string extracted;   // UTF-8, logical order
    const char* coveringFace;
    const char* pdfName;
  } cases[] = {
      {u"MS Mincho", 128, 0x31, u"\u65E5\u672C\u8A9E\u306E\u6587\u5B57",
       "\u65E5\u672C\u8A9E\u306E\u6587\u5B57", "WenQuanYi Zen Hei", "+WenQuanYiZenHei"},
      {u"Arial Unicode MS", 177, 0x22, u"\u05DD\u05D5\u05DC\u05E9", "\u05E9\u05DC\u05D5\u05DD",
       "Liberation Sans", "+LiberationSans"},
      {u"Arial", 178, 0x22, u"\u0645\u0627\u0644\u0633", "\u0633\u0644\u0627\u0645", "DejaVu Sans", "+DejaVuSans"},
  };
  ASSERT_EQ(pdfSetMetaConvFlags(pdf, 0x1004), 1);  // the print road's flags
  EmfWriter emf(Spec());
  emf.SetBkMode(kTransparent);
  int32_t index = 1;
  for (const Case& c : cases) {
    EmfWriter::Font font = Face(c.face, -60);
    font.charset = c.charset;
    font.pitchAndFamily = c.pitchAndFamily;
    emf.CreateFont(index, font).Select(static_cast<uint32_t>(index));
    emf.TextOut(TextRun(20, 40 + 200 * (index - 1), c.stored));
    ++index;
  }
  emf.Eof();
  ASSERT_EQ(Insert(emf), 1) << Last();
  // The same letters written as stored with the covering face, right of
  // the picture.
  ASSERT_EQ(pdfSetBidiMode(pdf, 2), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_GE(pdfSetFontA(pdf, cases[i].coveringFace, 0, 30, 1, 39), 0) << Last();
    ASSERT_EQ(pdfWriteTextW(pdf, 300, 20 + 100 * i, reinterpret_cast<const uint16_t*>(cases[i].stored.c_str())), 1);
  }
  Finish();

  const std::string fonts = zizi_test::RunTool({"pdffonts", file.string()}).output;
  const std::string text = zizi_test::WithoutDirectionMarks(zizi_test::PdfToText(file, 1));
  const zizi_test::Pixels p = zizi_test::RenderPage(file, 1, 72);
  ASSERT_GT(p.width, 0);
  auto dark = [&](int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += p.At(x, y)[0] < 128;
    return n;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.coveringFace);
    EXPECT_NE(fonts.find(c.pdfName), std::string::npos) << fonts;
    EXPECT_GE(Count(text, c.extracted), 2) << text;
    // Both lines in points: the picture's at half size from the top left.
    const int top = 20 + 100 * static_cast<int>(i) - 5;
    const int inPicture = dark(5, top, 290, top + 45), written = dark(295, top, 590, top + 45);
    EXPECT_GT(written, 40);
    EXPECT_NEAR(inPicture, written, written * 0.1 + 5);
  }
  EXPECT_EQ(Count(fonts, "LiberationMono"), 0) << fonts;
}

namespace {

// A public comment with the Unicode text of the next text record.
std::vector<uint8_t> UnicodeComment(const std::u16string& text) {
  std::vector<uint8_t> body;
  const uint32_t units = static_cast<uint32_t>(text.size() + 1), data = 8 + (2 * units + 3) / 4 * 4;
  zizi_test::PutU32(body, data);
  zizi_test::PutU32(body, 0x43494447);  // "GDIC"
  zizi_test::PutU32(body, 0x40);
  for (uint32_t i = 0; i < units; ++i) {
    const char16_t u = i < text.size() ? text[i] : 0;
    body.push_back(static_cast<uint8_t>(u & 0xFF));
    body.push_back(static_cast<uint8_t>(u >> 8));
  }
  body.resize(4 + data, 0);
  return body;
}

// The glyph indexes of text in Liberation Sans Bold.
std::u16string LiberationSansBoldGlyphs(const std::u16string& text) {
  PPDF doc = pdfNewPDF();
  std::u16string glyphs;
  if (pdfCreateNewPDFA(doc, nullptr) == 1 && pdfAppend(doc) == 1) {
    const int32_t handle = pdfSetFontA(doc, "Liberation Sans", 2, 20, 1, 39);
    if (handle >= 0)
      for (char16_t c : text)
        glyphs.push_back(static_cast<char16_t>(DocumentOf(doc)->fonts[handle]->GetGlyphMap()->LookupGlyph(c)));
  }
  pdfDeletePDF(doc);
  return glyphs;
}

}  // namespace

// Glyph indexes mean something only in the face they were written with.
// That face found by its full name draws them (as much ink as the same
// word written in it directly); a face that is not installed gives way to
// the record's Unicode text where a comment gives one; else the indexes
// are drawn in the substitute and a warning is told, once a face, and the
// insert succeeds.
TEST_F(MetafileText, GlyphIndexesOfAMissingFaceAreDrawnFromTheFaceOrItsTextOrWarned) {
  if (!zizi_test::HaveTool("pdftotext") || !zizi_test::HaveTool("pdffonts")) GTEST_SKIP() << "poppler-utils";
  const std::u16string glyphs = LiberationSansBoldGlyphs(u"Fullname");
  ASSERT_EQ(glyphs.size(), 8u);
  ASSERT_EQ(glyphs.find(u'\0'), std::u16string::npos);
  struct Case {
    const char16_t* face;
    int32_t weight;
    std::u16string comment;  // Unicode text given for the records, if any
    std::u16string units;
    const char* extracted;   // what pdftotext gives back; null: not asked
    int warnings;
  } cases[] = {
      {u"Liberation Sans Bold", 700, u"", glyphs, nullptr, 0},
      {u"Kestrel Nowhere Sans", 400, u"Commented", u"\x0026\x0052\x0050", "Commented", 0},
      {u"Kestrel Nowhere Serif", 400, u"", u"\x0024\x0025\x0026", nullptr, 1},
  };
  ASSERT_EQ(pdfSetMetaConvFlags(pdf, 0x1004), 1);  // the print road's flags
  for (const Case& c : cases) {
    SCOPED_TRACE(zizi_test::Utf8(c.face));
    EmfWriter emf(Spec());
    EmfWriter::Font font = Face(c.face, -60);
    font.weight = c.weight;
    font.pitchAndFamily = 0x12;  // a serif substitute: Times New Roman
    emf.SetBkMode(kTransparent).CreateFont(1, font).Select(1);
    // Two records: the warning is told once for the face.
    for (int32_t y : {40, 400}) {
      if (!c.comment.empty()) emf.Raw(70, UnicodeComment(c.comment));
      emf.TextOut(TextRun(20, y, c.units, 0x10));  // ETO_GLYPH_INDEX
    }
    emf.Eof();
    const size_t before = log.reports.size();
    ASSERT_EQ(Insert(emf), 1) << Last();
    int warned = 0;
    for (size_t i = before; i < log.reports.size(); ++i)
      warned += log.reports[i].message.find("Font not found!") != std::string::npos;
    EXPECT_EQ(warned, c.warnings);
    EXPECT_EQ(log.reports.size() - before, static_cast<size_t>(c.warnings));
    ASSERT_EQ(pdfEndPage(pdf), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
  }
  const std::string fonts = zizi_test::RunTool({"pdffonts", file.string()}).output;
  // The word of the first page written directly in the face, on page 4.
  ASSERT_GE(pdfSetFontA(pdf, "Liberation Sans", 2, 30, 1, 0), 0) << Last();
  ASSERT_EQ(pdfWriteTextA(pdf, 10, 20, "Fullname"), 1);
  Finish();
  EXPECT_NE(zizi_test::RunTool({"pdffonts", "-l", "3", file.string()}).output.find("+LiberationSans-Bold "),
            std::string::npos);
  auto dark = [&](int page, int rows) {
    const zizi_test::Pixels p = zizi_test::RenderPage(file, page, 72);
    int n = 0;
    for (int y = 0; y < std::min(rows, p.height); ++y)
      for (int x = 0; x < p.width; ++x) n += p.At(x, y)[0] < 128;
    return n;
  };
  const int written = dark(4, 842), drawn = dark(1, 100);
  EXPECT_GT(written, 200);
  EXPECT_NEAR(drawn, written, written * 0.1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].extracted == nullptr) continue;
    const std::string text = zizi_test::PdfToText(file, static_cast<int>(i) + 1);
    EXPECT_EQ(Count(text, cases[i].extracted), 2) << text;
  }
}
