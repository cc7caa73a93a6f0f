// Text through the exported functions: the fonts of the written file as
// the PDF tools read them, the text they extract, the embedded programs,
// widths and the rendered ink.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/utf8_text.h"

using namespace zizi_test;

namespace {

namespace fs = std::filesystem;

struct PdfFont {
  std::string name, type, encoding, emb, sub, uni;
};

// pdffonts' table.
std::vector<PdfFont> ReadFonts(const fs::path& pdf) {
  std::vector<PdfFont> out;
  std::istringstream lines(RunTool({"pdffonts", pdf.string()}).output);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // name, type (one or two words), encoding, emb, sub, uni, object, id
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.size() < 8) continue;
    PdfFont f;
    f.name = w[0];
    const size_t n = w.size();
    f.uni = w[n - 3], f.sub = w[n - 4], f.emb = w[n - 5], f.encoding = w[n - 6];
    for (size_t i = 1; i + 6 < n; ++i) f.type += (f.type.empty() ? "" : " ") + w[i];
    out.push_back(f);
  }
  return out;
}

// Dark pixels of a page rendered at 72 dpi inside a word's box, and
// outside every box (with 2 points of slack).
bool Dark(const Pixels& page, int x, int y) {
  const uint8_t* p = page.At(x, y);
  return p[0] + p[1] + p[2] < 384;
}
int InkInside(const Pixels& page, const Word& w) {
  int n = 0;
  for (int y = static_cast<int>(w.yMin); y < static_cast<int>(w.yMax); ++y)
    for (int x = static_cast<int>(w.xMin); x < static_cast<int>(w.xMax); ++x) n += Dark(page, x, y);
  return n;
}
int InkOutside(const Pixels& page, const std::vector<Word>& words) {
  int n = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      bool in = false;
      for (const Word& w : words) in |= x >= w.xMin - 2 && x <= w.xMax + 2 && y >= w.yMin - 2 && y <= w.yMax + 2;
      if (!in) n += Dark(page, x, y);
    }
  return n;
}

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.Create(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pdf");
    ASSERT_EQ(pdfAppend(*doc), 1);
  }
  ExportDocument doc;
};

TEST_F(Text, FontsTextAndProgramsOfAWrittenFile) {
  ASSERT_GE(pdfSetFontA(*doc, "Liberation Sans", 0, 14, 1, 2), 0) << doc.LastMessage();
  // Windows-1252 0x80-0x9F: euro, low quotes, ellipsis, per mille, S caron.
  ASSERT_EQ(pdfWriteTextA(*doc, 50, 700, "Caf\xE9 \x80\x84\x85\x89\x8A"), 1) << doc.LastMessage();
  ASSERT_GE(pdfSetFontA(*doc, "DejaVu Sans", 0, 14, 1, 39), 0) << doc.LastMessage();
  const std::u16string wide = u"Wide\u00C5\U00010300Z";
  ASSERT_EQ(pdfWriteTextW(*doc, 50, 650, reinterpret_cast<const uint16_t*>(wide.c_str())), 1) << doc.LastMessage();
  ASSERT_GE(pdfSetFontA(*doc, "Helvetica", 0, 14, 0, 2), 0);
  ASSERT_EQ(pdfWriteTextA(*doc, 50, 600, "Standard"), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();

  const std::vector<PdfFont> fonts = ReadFonts(doc.path);
  ASSERT_EQ(fonts.size(), 3u) << RunTool({"pdffonts", doc.path.string()}).output;
  auto find = [&](const std::string& suffix) -> const PdfFont* {
    for (const PdfFont& f : fonts)
      if (f.name.size() >= suffix.size() && f.name.compare(f.name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return &f;
    return nullptr;
  };
  const PdfFont* sans = find("+LiberationSans");
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(sans->type, "TrueType");
  EXPECT_EQ(sans->encoding, "WinAnsi");
  EXPECT_EQ(sans->emb + sans->sub, "yesyes");
  const PdfFont* cid = find("+DejaVuSans");
  ASSERT_NE(cid, nullptr);
  EXPECT_EQ(cid->type, "CID TrueType");
  EXPECT_EQ(cid->encoding, "Identity-H");
  EXPECT_EQ(cid->emb + cid->sub + cid->uni, "yesyesyes");
  const PdfFont* helvetica = find("Helvetica");
  ASSERT_NE(helvetica, nullptr);
  EXPECT_EQ(helvetica->type, "Type 1");
  EXPECT_EQ(helvetica->emb, "no");

  const std::string text = RunTool({"pdftotext", "-raw", doc.path.string(), "-"}).output;
  EXPECT_NE(text.find("Caf\u00E9 \u20AC\u201E\u2026\u2030\u0160"), std::string::npos) << text;
  EXPECT_NE(text.find("Wide\u00C5\U00010300Z"), std::string::npos) << text;
  EXPECT_NE(text.find("Standard"), std::string::npos) << text;

  const std::string script = (fs::path(__FILE__).parent_path() / "font_program_check.py").string();
  const ToolResult check = RunTool({"/usr/bin/python3", script, doc.path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("programs: 2"), std::string::npos) << check.output;
}

// Hebrew given in logical order is written in visual order under a bidi
// mode, so that text extraction reads it back in logical order; with mode 2
// it is written as given and comes back reversed.
TEST_F(Text, HebrewInLogicalOrderComesBackInLogicalOrder) {
  ASSERT_EQ(pdfSetBidiMode(*doc, 0), 1);
  ASSERT_GE(pdfSetFontA(*doc, "DejaVu Sans", 0, 14, 1, 39), 0) << doc.LastMessage();
  const std::u16string shalom = u"\u05E9\u05DC\u05D5\u05DD";
  ASSERT_EQ(pdfWriteTextW(*doc, 50, 700, reinterpret_cast<const uint16_t*>(shalom.c_str())), 1) << doc.LastMessage();
  ASSERT_EQ(pdfSetBidiMode(*doc, 2), 1);
  const std::u16string asGiven = u"\u05D0\u05D1\u05D2";
  ASSERT_EQ(pdfWriteTextW(*doc, 50, 600, reinterpret_cast<const uint16_t*>(asGiven.c_str())), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();
  const std::string text = WithoutDirectionMarks(RunTool({"pdftotext", "-raw", doc.path.string(), "-"}).output);
  EXPECT_NE(text.find("\u05E9\u05DC\u05D5\u05DD"), std::string::npos) << text;
  EXPECT_NE(text.find("\u05D2\u05D1\u05D0"), std::string::npos) << text;
}

// 8-bit text under a code page other than WinAnsi: the reader must show the
// glyphs of the code page's letters and extract those letters, Hebrew in
// logical order. Each line is drawn a second time from UTF-16 with the
// Identity-H font, whose glyphs are known right, and the two renderings
// must agree.
TEST_F(Text, EightBitTextOfEachCodePageShowsAndExtractsItsLetters) {
  struct Case {
    int32_t codePage;
    const char* bytes;
    std::u16string letters;  // in logical order
  } cases[] = {
      {2, "Caf\xE9", u"Caf\u00E9"},
      {5, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},    // Windows-1255 shalom
      {15, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},   // ISO 8859-8
      {0, "\x8Elu\x9Dou\xE8k\xFD", u"\u017Dlu\u0165ou\u010Dk\u00FD"},  // Windows-1250
      {1, "\xCF\xF0\xE8\xE2\xE5\xF2", u"\u041F\u0440\u0438\u0432\u0435\u0442"},  // Windows-1251
      {3, "\xE3\xE5\xE9\xDC", u"\u03B3\u03B5\u03B9\u03AC"},                      // Windows-1253
      {6, "\xC7", u"\u0627"},                                                    // Windows-1256
      {12, "\xBF\xE0\xD8\xD2\xD5\xE2", u"\u041F\u0440\u0438\u0432\u0435\u0442"},  // ISO 8859-5
      {14, "\xE3\xE5\xE9\xDC", u"\u03B3\u03B5\u03B9\u03AC"},                      // ISO 8859-7
      {36, "\x8F\xE0\xA8\xA2\xA5\xE2", u"\u041F\u0440\u0438\u0432\u0435\u0442"},  // code page 866
  };
  // Mode 0 reorders the UTF-16 lines as the Hebrew code pages reorder
  // their 8-bit text.
  ASSERT_EQ(pdfSetBidiMode(*doc, 0), 1);
  const int lineHeight = 30;
  int y = 780;
  for (const Case& c : cases) {
    ASSERT_GE(pdfSetFontA(*doc, "DejaVu Sans", 0, 20, 1, c.codePage), 0) << c.codePage << doc.LastMessage();
    ASSERT_EQ(pdfWriteTextA(*doc, 50, y, c.bytes), 1) << c.codePage << doc.LastMessage();
    ASSERT_GE(pdfSetFontA(*doc, "DejaVu Sans", 0, 20, 1, 39), 0);
    ASSERT_EQ(pdfWriteTextW(*doc, 300, y, reinterpret_cast<const uint16_t*>(c.letters.c_str())), 1);
    y -= lineHeight;
  }
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();

  std::istringstream lines(WithoutDirectionMarks(RunTool({"pdftotext", "-raw", doc.path.string(), "-"}).output));
  std::vector<std::string> extracted;
  for (std::string line; std::getline(lines, line);) extracted.push_back(line);
  const Pixels page = RenderPage(doc.path, 1, 72);
  ASSERT_GT(page.width, 0);
  y = 780;
  for (size_t i = 0; i < std::size(cases); ++i, y -= lineHeight) {
    const Case& c = cases[i];
    const std::string letters = Utf8(c.letters);
    ASSERT_LT(i, extracted.size());
    EXPECT_EQ(extracted[i], letters + " " + letters) << "code page " << c.codePage;
    // Both renderings of the line, pixel by pixel.
    int ink = 0, differing = 0;
    for (int row = page.height - y - 22; row < page.height - y + 8; ++row)
      for (int x = 45; x < 245; ++x) {
        const uint8_t* a = page.At(x, row);
        const uint8_t* b = page.At(x + 250, row);
        ink += a[0] < 128;
        differing += std::abs(a[0] - b[0]) > 64;
      }
    EXPECT_GT(ink, 20) << "code page " << c.codePage;
    EXPECT_LE(differing, 2) << "code page " << c.codePage;
  }
  // One simple program per code page and the Identity-H one.
  const std::string script = (fs::path(__FILE__).parent_path() / "font_program_check.py").string();
  const ToolResult check = RunTool({"/usr/bin/python3", script, doc.path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("programs: " + std::to_string(std::size(cases) + 1)), std::string::npos)
      << check.output;
}

// Word widths as the viewer places them equal the widths the fonts give,
// and the rendered glyphs lie inside the word boxes.
TEST_F(Text, WidthsAndInk) {
  struct Line {
    const char* font;
    int32_t codePage;
    const char* text;
    double y;
  } lines[] = {
      {"Liberation Serif", 2, "Typography", 700},
      {"Carlito", 39, "Wavelength", 600},
      {"Times", 2, "Quixotic", 500},
  };
  std::vector<double> widths;
  for (const Line& l : lines) {
    ASSERT_GE(pdfSetFontA(*doc, l.font, 0, 24, 1, l.codePage), 0) << l.font;
    widths.push_back(pdfGetTextWidthA(*doc, l.text));
    ASSERT_EQ(pdfWriteTextA(*doc, 72, l.y, l.text), 1) << doc.LastMessage();
    EXPECT_NEAR(pdfGetLastTextPosX(*doc), 72 + widths.back(), 1e-6);
  }
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();

  const std::vector<Word> words = ReadWords(doc.path);
  ASSERT_EQ(words.size(), 3u);
  const Pixels page = RenderPage(doc.path, 1, 72);
  ASSERT_GT(page.width, 0);
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].text, lines[i].text);
    EXPECT_NEAR(words[i].xMin, 72, 0.5) << words[i].text;
    EXPECT_NEAR(words[i].xMax - words[i].xMin, widths[i], 0.5) << words[i].text;
    EXPECT_GT(InkInside(page, words[i]), 20) << words[i].text;
  }
  EXPECT_EQ(InkOutside(page, words), 0);
}

// Latin letters beyond ASCII in the standard fonts: the measured width is
// the width the viewer places, and the underline spans the drawn text.
TEST_F(Text, StandardFontWidthsOfLatinLettersMatchTheViewer) {
  // Euro, en dash, S caron, oe (Windows-1252) twice.
  const char* text = "\x80\x96\x8A\x9C\x80\x96\x8A\x9C";
  const char* fonts[] = {"Helvetica", "Times", "Helvetica", "Times"};
  const int32_t styles[] = {PDF_FS_UNDERLINE, PDF_FS_UNDERLINE, PDF_FS_UNDERLINE | 2, PDF_FS_UNDERLINE | 1};
  std::vector<double> widths;
  for (int i = 0; i < 4; ++i) {
    ASSERT_GE(pdfSetFontA(*doc, fonts[i], styles[i], 20, 0, 2), 0) << fonts[i];
    widths.push_back(pdfGetTextWidthA(*doc, text));
    ASSERT_EQ(pdfWriteTextA(*doc, 72, 700 - 80 * i, text), 1) << doc.LastMessage();
  }
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();
  EXPECT_NEAR(widths[0], 20 * 2 * (556 + 556 + 667 + 944) / 1000.0, 1e-6);

  const std::vector<Word> words = ReadWords(doc.path);
  ASSERT_EQ(words.size(), 4u);
  const Pixels page = RenderPage(doc.path, 1, 72);
  ASSERT_GT(page.width, 0);
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].text, "\u20AC\u2013\u0160\u0153\u20AC\u2013\u0160\u0153");
    EXPECT_NEAR(words[i].xMax - words[i].xMin, widths[i], 0.5) << fonts[i] << " " << styles[i];
    // The underline: a dark row below the baseline from the text's start
    // to its end, and nothing dark on it past the end.
    int underlineRow = -1;
    const int baseline = page.height - (700 - 80 * static_cast<int>(i));
    for (int y = baseline + 1; y < baseline + 8 && underlineRow < 0; ++y) {
      int dark = 0;
      for (int x = 74; x < 72 + static_cast<int>(widths[i]) - 2; ++x) dark += page.At(x, y)[0] < 128;
      if (dark >= static_cast<int>(widths[i]) - 6) underlineRow = y;
    }
    ASSERT_GE(underlineRow, 0) << fonts[i] << " " << styles[i];
    int past = 0;
    for (int x = 72 + static_cast<int>(widths[i]) + 2; x < 72 + static_cast<int>(widths[i]) + 40; ++x)
      past += page.At(x, underlineRow)[0] < 128;
    EXPECT_EQ(past, 0) << fonts[i] << " " << styles[i];
  }
}

// An OpenType font with CFF outlines, loaded from memory, embeds its CFF
// program, extracts, and draws ink inside each word's box.
TEST_F(Text, OpenTypeFontWithCffOutlinesEmbedsAndDraws) {
  const fs::path otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  if (!fs::exists(otf)) GTEST_SKIP() << otf << " is not installed";
  const std::string program = ReadWholeFile(otf);
  const int32_t handle = pdfLoadFont(*doc, program.data(), static_cast<uint32_t>(program.size()), 0, 24, 1, 2);
  ASSERT_GE(handle, 0) << doc.LastMessage();
  const double width = pdfGetTextWidthA(*doc, "Nimbus");
  EXPECT_NEAR(width, 24 * (722 + 222 + 833 + 556 + 556 + 500) / 1000.0, 0.05);
  ASSERT_EQ(pdfWriteTextA(*doc, 72, 700, "Nimbus Sans \xE9t\xE9"), 1) << doc.LastMessage();
  const std::u16string wide = u"\u0160\u0142 \u20AC";
  ASSERT_EQ(pdfWriteTextW(*doc, 72, 600, reinterpret_cast<const uint16_t*>(wide.c_str())), 1);
  // The finder lists such faces: one is found by its family.
  ASSERT_GE(pdfAddFontSearchPathA(*doc, otf.parent_path().c_str(), 0), 35);  // the faces listed
  ASSERT_GE(pdfSetFontA(*doc, "Nimbus Roman", 0, 24, 1, 2), 0) << doc.LastMessage();
  ASSERT_EQ(pdfWriteTextA(*doc, 72, 500, "Roman"), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();

  const std::vector<PdfFont> fonts = ReadFonts(doc.path);
  ASSERT_EQ(fonts.size(), 2u) << RunTool({"pdffonts", doc.path.string()}).output;
  // Subsets, under a tag of six letters.
  ASSERT_EQ(fonts[0].name.size(), std::string("ABCDEF+NimbusSans-Regular").size());
  EXPECT_EQ(fonts[0].name.substr(6), "+NimbusSans-Regular");
  EXPECT_EQ(fonts[1].name.substr(6), "+NimbusRoman-Regular");
  for (const PdfFont& f : fonts) {
    EXPECT_EQ(f.type, "CID Type 0C");
    EXPECT_EQ(f.emb + f.uni, "yesyes");
    EXPECT_EQ(f.sub, "yes");
  }

  const std::vector<Word> words = ReadWords(doc.path);
  const std::vector<std::string> expected = {"Nimbus", "Sans", "\u00E9t\u00E9", "\u0160\u0142", "\u20AC",
                                             "Roman"};
  ASSERT_EQ(words.size(), expected.size());
  EXPECT_NEAR(words[0].xMax - words[0].xMin, width, 0.5);
  const Pixels page = RenderPage(doc.path, 1, 72);
  ASSERT_GT(page.width, 0);
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].text, expected[i]);
    EXPECT_GT(InkInside(page, words[i]), 15) << words[i].text;
  }
  EXPECT_EQ(InkOutside(page, words), 0);
}

TEST_F(Text, ChecksAndTextState) {
  EXPECT_EQ(pdfWriteTextExA(*doc, 0, 0, "x", 0), 1);  // nothing to write, no font needed
  EXPECT_EQ(pdfWriteTextA(*doc, 0, 0, "x"), 0);
  EXPECT_EQ(doc.reports.back().index, 1);  // 101 "No active font!"
  EXPECT_EQ(pdfGetAscent(*doc), -(PDF_ERR_STATE | 101));
  ASSERT_GE(pdfSetFontA(*doc, "Courier", 0, 10, 0, 2), 0);
  EXPECT_DOUBLE_EQ(pdfGetTextWidthA(*doc, "abc"), 18);
  EXPECT_EQ(pdfSetCharacterSpacing(*doc, 1), 1);
  EXPECT_EQ(pdfSetWordSpacing(*doc, 2), 1);
  EXPECT_DOUBLE_EQ(pdfGetTextWidthA(*doc, "a b"), 18 + 2 + 2);  // one spacing fewer than characters
  EXPECT_EQ(pdfSetTextScaling(*doc, 0), 0);
  EXPECT_EQ(pdfSetTextScaling(*doc, 50), 1);
  EXPECT_DOUBLE_EQ(pdfGetTextScaling(*doc), 50);
  EXPECT_DOUBLE_EQ(pdfGetAscent(*doc), 6.29);
  EXPECT_DOUBLE_EQ(pdfGetDescent(*doc), -1.57);
  EXPECT_EQ(pdfGetIsFixedPitch(*doc), 1);
  EXPECT_EQ(pdfSetItalicAngle(*doc, 31), 0);
  EXPECT_EQ(pdfSetItalicAngle(*doc, -30), 1);

  // Continued lines one leading apart; the font origin moves the baseline.
  EXPECT_EQ(pdfSetLeading(*doc, 12), 1);
  EXPECT_EQ(pdfBeginContinueText(*doc, 50, 700), 1);
  EXPECT_EQ(pdfAddContinueTextA(*doc, "one"), 1);
  EXPECT_DOUBLE_EQ(pdfGetLastTextPosY(*doc), 700);
  EXPECT_EQ(pdfAddContinueTextA(*doc, "two"), 1);
  EXPECT_DOUBLE_EQ(pdfGetLastTextPosY(*doc), 688);
  EXPECT_EQ(pdfEndContinueText(*doc), 1);
  EXPECT_EQ(pdfSetFontOrigin(*doc, 1), 1);
  EXPECT_EQ(pdfWriteTextA(*doc, 10, 500, "top"), 1);
  EXPECT_DOUBLE_EQ(pdfGetLastTextPosY(*doc), 490);

  const std::u16string hebrew = u"ab\u05D0";
  EXPECT_EQ(pdfIsBidiText(*doc, reinterpret_cast<const uint16_t*>(hebrew.c_str())), 2);
  EXPECT_EQ(pdfIsBidiText(*doc, reinterpret_cast<const uint16_t*>(u"plain")), -1);

  double l, b, r, t;
  EXPECT_EQ(pdfSetTextRect(*doc, 10, 800, 200, 0), 1);
  EXPECT_EQ(pdfGetTextRect(*doc, &l, &b, &r, &t), 1);
  EXPECT_EQ(b, -1e8);
  EXPECT_EQ(r, 210);
  EXPECT_EQ(pdfSetTextRect(*doc, 10, 800, 200, 5), 0);  // lower than the leading
  EXPECT_EQ(pdfGetTextRect(*doc, &l, nullptr, &r, &t), 0);

  TPDFMatrix m = {0, 1, -1, 0, 300, 300};
  EXPECT_EQ(pdfWriteTextMatrixA(*doc, &m, "turned"), 1);
  EXPECT_EQ(pdfWriteTextMatrixA(*doc, nullptr, "turned"), 0);
  EXPECT_EQ(pdfWriteAngleTextA(*doc, "angle", 90, 200, 200, 10, 0), 1);
  ASSERT_EQ(pdfEndPage(*doc), 1);
  doc.Close();
  const std::string text = RunTool({"pdftotext", "-raw", doc.path.string(), "-"}).output;
  for (const char* word : {"one", "two", "top", "turned", "angle"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
}

}  // namespace
