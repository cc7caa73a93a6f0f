// Formatted text through the exported functions: where its lines stand as
// the PDF tools read them, wrapping, measuring, page breaks, lists,
// decorations and the tags, and the caller's state around a call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "kestrova.h"
#include "support/pdf_check.h"

using namespace zizi_test;

namespace {

constexpr double kPageHeight = 842;  // A4, the default page

class FText : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.Create(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pdf");
    ASSERT_EQ(pdfAppend(*doc), 1);
    ASSERT_GE(pdfSetFontA(*doc, "Liberation Sans", 0, 12, 1, 2), 0) << doc.LastMessage();
  }
  // Ends the page and writes the file, which qpdf must accept.
  void Close() {
    ASSERT_EQ(pdfEndPage(*doc), 1);
    doc.Close();
  }
  double Width(const char* text) { return pdfGetTextWidthA(*doc, text); }

  ExportDocument doc;
};

// The words of a page by line: baseline order from the top, each line's
// words left to right.
std::vector<std::vector<Word>> Lines(const std::vector<Word>& words) {
  std::map<long, std::vector<Word>> byLine;
  for (const Word& w : words) byLine[std::lround(w.yMax * 10)].push_back(w);
  std::vector<std::vector<Word>> out;
  for (auto& [y, line] : byLine) {
    std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    out.push_back(line);
  }
  return out;
}

std::string Joined(const std::vector<Word>& words) {
  std::string out;
  for (const Word& w : words) out += w.text;
  return out;
}

TEST_F(FText, AlignedLinesSitWhereTheColumnPutsThem) {
  const double left = 100, top = 700, width = 300;
  ASSERT_EQ(pdfWriteFTextExA(*doc, left, top, width, 200, 0,
                             "\\le#Left line\n\\ce#Centred line\n\\re#Right line"),
            1)
      << doc.LastMessage();
  // The text ends where the right-aligned line ends, on its baseline.
  EXPECT_NEAR(pdfGetLastTextPosX(*doc), left + width, 1e-6);
  EXPECT_NEAR(pdfGetLastTextPosY(*doc), top - 36, 1e-6);
  const struct {
    const char* text;
    double start, width;
  } expected[] = {
      {"Left line", left, Width("Left line")},
      {"Centred line", left + (width - Width("Centred line")) / 2, Width("Centred line")},
      {"Right line", left + width - Width("Right line"), Width("Right line")},
  };
  Close();
  const auto lines = Lines(ReadWords(doc.path, 1));
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(lines[i].front().text + " " + lines[i].back().text, expected[i].text);
    EXPECT_NEAR(lines[i].front().xMin, expected[i].start, 1);
    EXPECT_NEAR(lines[i].back().xMax, expected[i].start + expected[i].width, 1);
    if (i > 0) {
      EXPECT_NEAR(lines[i].front().yMax - lines[i - 1].front().yMax, 12, 0.5);
    }
  }
  // The first baseline lies one leading below the top: the glyphs end
  // above it by less than the size.
  EXPECT_GT(lines[0].front().yMin, kPageHeight - top);
  EXPECT_LT(lines[0].front().yMin, kPageHeight - top + 12);
}

constexpr const char* kParagraph =
    "Formatted text flows into its column and breaks lines at spaces, where a word no longer fits; "
    "the words keep their order, and no line runs past the right edge of the column it fills.";

TEST_F(FText, LongLinesWrapInsideTheColumn) {
  const double left = 100, width = 200;
  ASSERT_EQ(pdfWriteFTextExA(*doc, left, 700, width, 300, 0, kParagraph), 1) << doc.LastMessage();
  ASSERT_EQ(pdfWriteFTextExA(*doc, left, 500, width, 300, 3, kParagraph), 1) << doc.LastMessage();
  // A word wider than the column is cut where it stops fitting.
  ASSERT_EQ(pdfWriteFTextExA(*doc, left, 300, 60, 100, 0, "Supercalifragilistic"), 1) << doc.LastMessage();
  Close();
  const auto lines = Lines(ReadWords(doc.path, 1));
  std::string text;
  for (const char* p = kParagraph; *p; ++p)
    if (*p != ' ') text += *p;
  std::vector<std::vector<Word>> ragged, justified, cut;
  for (const auto& line : lines) {
    const double y = kPageHeight - line.front().yMax;
    (y > 500 ? ragged : y > 300 ? justified : cut).push_back(line);
  }
  ASSERT_GE(ragged.size(), 4u);
  ASSERT_EQ(justified.size(), ragged.size());
  std::string raggedText, justifiedText;
  for (size_t i = 0; i < ragged.size(); ++i) {
    raggedText += Joined(ragged[i]);
    justifiedText += Joined(justified[i]);
    EXPECT_NEAR(ragged[i].front().xMin, left, 1);
    EXPECT_LE(ragged[i].back().xMax, left + width + 1);
    EXPECT_NEAR(justified[i].front().xMin, left, 1);
    // Every justified line but the last ends at the right edge.
    if (i + 1 < justified.size()) {
      EXPECT_NEAR(justified[i].back().xMax, left + width, 1) << i;
    }
  }
  EXPECT_EQ(raggedText, text);
  EXPECT_EQ(justifiedText, text);
  ASSERT_GE(cut.size(), 2u);
  std::string cutText;
  for (const auto& line : cut) cutText += Joined(line);
  EXPECT_EQ(cutText, "Supercalifragilistic");
  EXPECT_LE(cut[0].front().xMax, left + 60 + 1);
  EXPECT_GT(cut[0].front().xMax, left + 60 - 12);
}

// UTF-16 text in a Unicode font wraps the same way, and a word of
// characters beyond the BMP is cut between characters, not inside one.
TEST_F(FText, WideTextWrapsInAUnicodeFont) {
  ASSERT_GE(pdfSetFontA(*doc, "DejaVu Sans", 0, 12, 1, 39), 0) << doc.LastMessage();
  const std::u16string text = u"\u03B1\u03BB\u03C6\u03B1 \u03B2\u03B7\u03C4\u03B1 \u03B3\u03AC\u03BC\u03BC\u03B1 "
                              u"\u03B4\u03AD\u03BB\u03C4\u03B1 \U00010300\U00010301\U00010302\U00010303\U00010304";
  const auto* units = reinterpret_cast<const uint16_t*>(text.c_str());
  const double height = pdfGetFTextHeightExW(*doc, 40, 0, units);
  ASSERT_EQ(pdfWriteFTextExW(*doc, 100, 700, 40, 300, 0, units), 1) << doc.LastMessage();
  EXPECT_NEAR(pdfGetLastTextPosY(*doc), 700 - height, 1e-6);
  Close();
  std::string words;
  for (const auto& line : Lines(ReadWords(doc.path, 1))) {
    EXPECT_LE(line.back().xMax, 141);
    words += Joined(line);
  }
  EXPECT_EQ(words, "\u03B1\u03BB\u03C6\u03B1\u03B2\u03B7\u03C4\u03B1\u03B3\u03AC\u03BC\u03BC\u03B1"
                   "\u03B4\u03AD\u03BB\u03C4\u03B1\U00010300\U00010301\U00010302\U00010303\U00010304");
}

TEST_F(FText, HeightsMatchTheWrittenBlock) {
  const double width = 200, top = 700;
  const double height = pdfGetFTextHeightExA(*doc, width, 0, kParagraph);
  EXPECT_EQ(pdfSetTextRect(*doc, 100, top, width, 600), 1);
  EXPECT_DOUBLE_EQ(pdfGetFTextHeightA(*doc, 0, kParagraph), height);
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, top, width, height, 0, kParagraph), 1) << doc.LastMessage();
  EXPECT_EQ(pdfGetPageCount(*doc), 1);
  // The block ends on its last baseline, one leading per line.
  EXPECT_NEAR(pdfGetLastTextPosY(*doc), top - height, 1e-6);
  const double lineCount = height / 12;
  EXPECT_NEAR(lineCount, std::round(lineCount), 1e-9);
  // Measuring wrote nothing and kept the last text position.
  const double lastY = pdfGetLastTextPosY(*doc);
  EXPECT_GT(pdfGetFTextHeightA(*doc, 0, kParagraph), 0);
  EXPECT_DOUBLE_EQ(pdfGetLastTextPosY(*doc), lastY);
  // A point lower, and the last line goes to a new page.
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, top - 300, width, height - 1, 0, kParagraph), 1) << doc.LastMessage();
  EXPECT_EQ(pdfGetPageCount(*doc), 2);
  Close();
  const auto first = Lines(ReadWords(doc.path, 1));
  const auto second = Lines(ReadWords(doc.path, 2));
  const auto n = static_cast<size_t>(std::lround(lineCount));
  ASSERT_EQ(first.size(), 2 * n - 1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(Joined(second[0]), Joined(first[n - 1]));

  // Line ends: CR LF is one, a text ending in one ends its last line; the
  // page-break tag ends a measure; leading, size and rise move lines.
  const struct {
    const char* text;
    double height;
  } cases[] = {
      {"a\r\nb", 24}, {"a\n\nb", 36}, {"a\n", 12},       {"a\\np#b\nc", 12},  {"a\\FS[20]b", 20},
      {"\\LD[20]a\nb", 32}, {"\\TR[3]a", 15}, {"\\TR[-2]a\\TR[0]\nb", 26}, {"\\TL[0]a", 12},
  };
  ExportDocument measure;
  measure.Create("HeightsMatchTheWrittenBlock-measures.pdf");
  ASSERT_EQ(pdfAppend(*measure), 1);
  ASSERT_GE(pdfSetFontA(*measure, "Liberation Sans", 0, 12, 1, 2), 0);
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(pdfGetFTextHeightExA(*measure, 300, 0, c.text), c.height) << c.text;
  // Characters wider than the column stand on lines of their own: eight.
  EXPECT_DOUBLE_EQ(pdfGetFTextHeightExA(*measure, 2, 0, "W and more"), 96);
  EXPECT_EQ(pdfWriteFTextExA(*measure, 100, 700, 2, 100, 0, "W and more"), 1);
  EXPECT_TRUE(measure.reports.empty()) << measure.LastMessage();
}

TEST_F(FText, ARectangleTooSmallContinuesOnNewPages) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "Line " + std::to_string(i) + "\n";
  // Five lines a page.
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 700, 200, 60, 0, text.c_str()), 1) << doc.LastMessage();
  EXPECT_EQ(pdfGetPageCount(*doc), 3);
  // Lines higher than the rectangle: one a page, never a page without.
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 700, 200, 20, 0, "\\FS[30]one\ntwo\nthree"), 1) << doc.LastMessage();
  EXPECT_EQ(pdfGetPageCount(*doc), 5);
  Close();
  int next = 1;
  for (int page = 1; page <= 3; ++page) {
    const auto lines = Lines(ReadWords(doc.path, page));
    ASSERT_EQ(lines.size(), page < 3 ? 5u : 2u + 1u) << page;
    EXPECT_NEAR(kPageHeight - lines.front().front().yMax, 700 - 12, 3);
    for (size_t i = 0; i < (page < 3 ? 5u : 2u); ++i) EXPECT_EQ(Joined(lines[i]), "Line" + std::to_string(next++));
  }
  EXPECT_EQ(Joined(Lines(ReadWords(doc.path, 3)).back()), "one");
  EXPECT_EQ(Joined(Lines(ReadWords(doc.path, 4)).front()), "two");
  EXPECT_EQ(Joined(Lines(ReadWords(doc.path, 5)).front()), "three");
}

struct BreakLog {
  std::vector<int> flags;
  std::vector<double> ys;
  int32_t result = 0;
  PPDF pdf = nullptr;
};

int32_t OnBreak(void* data, double, double y, uint8_t flag) {
  auto* log = static_cast<BreakLog*>(data);
  log->flags.push_back(flag);
  log->ys.push_back(y);
  if (log->result >= 0 && pdfEndPage(log->pdf) != 1) return -1;
  if (log->result >= 0 && pdfAppend(log->pdf) != 1) return -1;
  return log->result;
}

TEST_F(FText, PageBreakCallbackDecidesWhereTextGoesOn) {
  BreakLog log;
  log.pdf = *doc;
  log.result = 3;  // centre what follows
  ASSERT_EQ(pdfSetOnPageBreakProc(*doc, &log, OnBreak), 1);
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 700, 300, 30, 0, "one\ntwo\nthree\\np#four"), 1) << doc.LastMessage();
  // "three" does not fit two lines: a full rectangle, then the tag.
  EXPECT_EQ(log.flags, (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(log.ys.at(0), 700 - 24);
  EXPECT_EQ(pdfGetPageCount(*doc), 3);
  const double four = Width("four");
  log.result = -1;
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 600, 300, 30, 0, "a\\np#b"), 0);
  EXPECT_EQ(doc.reports.back().index, 116);  // 216: cancelled
  EXPECT_EQ(doc.reports.back().category, PDF_ERR_WARNING);
  Close();
  const auto third = Lines(ReadWords(doc.path, 3));
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[0][0].text, "four");
  EXPECT_NEAR(third[0][0].xMin, 100 + (300 - four) / 2, 1);
  EXPECT_EQ(third[1][0].text, "a");
}

TEST_F(FText, ListsPlaceBulletsNumbersAndIndents) {
  // The list font is missing here; the standard dingbats font stands in,
  // and the caller's standard-font switch stays off.
  ASSERT_EQ(pdfSetUseStdFonts(*doc, 0), 1);
  const double numberWidth = Width("3."), oneWidth = Width("1.");
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 700, 300, 200, 0,
                             "\\LI[20,1003,5]Third\\EL#\n\\LI[20]Point\\LI[15,1001]Nested\\EL#\\EL#\nPlain"),
            1)
      << doc.LastMessage();
  EXPECT_EQ(pdfGetUseStdFonts(*doc), 0);
  // Seven levels are one too many.
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 300, 300, 200, 0, "\\LI[1]a\\LI[1]b\\LI[1]c\\LI[1]d\\LI[1]e\\LI[1]f\\LI[1]g"),
            0);
  EXPECT_EQ(doc.reports.back().index, 161);  // 261
  EXPECT_EQ(pdfGetUseStdFonts(*doc), 0);
  Close();
  const std::string fonts = RunTool({"pdffonts", doc.path.string()}).output;
  EXPECT_NE(fonts.find("ZapfDingbats"), std::string::npos) << fonts;
  std::map<std::string, Word> words;
  for (const Word& w : ReadWords(doc.path, 1)) words.emplace(w.text, w);
  for (const char* text : {"3.", "Third", "Point", "1.", "Nested", "Plain"}) ASSERT_EQ(words.count(text), 1u) << text;
  EXPECT_NEAR(words["3."].xMin, 120, 1);
  EXPECT_NEAR(words["Third"].xMin, 120 + numberWidth + 5, 1);
  // The bullet: the dingbats' black circle, 0.791 em wide, at the indent.
  const double bullet = 0.791 * 12;
  const Word& point = words["Point"];
  EXPECT_NEAR(point.xMin, 120 + bullet + 10, 1);
  EXPECT_NEAR(words["1."].xMin, 120 + bullet + 10 + 15, 1);
  EXPECT_NEAR(words["Nested"].xMin, words["1."].xMin + oneWidth + 10, 1);
  EXPECT_NEAR(words["Plain"].xMin, 100, 1);
  EXPECT_GT(words["Plain"].yMin, words["Nested"].yMax);
  const Pixels page = RenderPage(doc.path, 1, 72);
  int ink = 0;
  for (int y = static_cast<int>(point.yMin); y < static_cast<int>(point.yMax); ++y)
    for (int x = 120; x < static_cast<int>(120 + bullet); ++x) ink += page.At(x, y)[0] < 128;
  EXPECT_GT(ink, 20);
}

// A character wider than the column stands on a line of its own and the
// text goes on, whether it starts a word, ends one or is a word alone.
TEST_F(FText, CharactersWiderThanTheColumnStandAlone) {
  ASSERT_GT(Width("W"), 8);
  ASSERT_LT(Width("i"), 8);
  const double height = pdfGetFTextHeightExA(*doc, 8, 0, "Wi iW W ii");
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 700, 8, 300, 0, "Wi iW W ii"), 1) << doc.LastMessage();
  EXPECT_NEAR(pdfGetLastTextPosY(*doc), 700 - height, 1e-6);
  // A column narrower than every character still takes the whole text.
  ASSERT_EQ(pdfWriteFTextExA(*doc, 300, 700, 0.5, 300, 0, "abc de"), 1) << doc.LastMessage();
  Close();
  // Both texts share baselines: each word goes to its column.
  std::string left, right;
  size_t leftLines = 0;
  for (const auto& line : Lines(ReadWords(doc.path, 1))) {
    bool anyLeft = false;
    for (const Word& w : line) {
      const bool isLeft = w.xMin < 200;
      (isLeft ? left : right) += w.text;
      anyLeft |= isLeft;
      EXPECT_NEAR(w.xMin, isLeft ? 100 : 300, 1) << w.text;
    }
    leftLines += anyLeft;
  }
  EXPECT_EQ(left, "WiiWWii");
  EXPECT_EQ(leftLines, 6u);  // W, i, i, W, W, ii
  EXPECT_EQ(right, "abcde");
}

// A word longer than many lines is cut where each line is full: every line
// stays inside the column, the next character would not fit, and the word
// reads back whole.
TEST_F(FText, LongWordFillsEachLineOfTheColumn) {
  std::string word;
  for (int i = 0; i < 1500; ++i) word += static_cast<char>('a' + (i * 7) % 26);
  const double left = 100, width = 200;
  // The lines a reader would cut: each as long as the column takes.
  std::vector<std::string> expected(1);
  for (const char c : word) {
    if (Width((expected.back() + c).c_str()) > width) expected.emplace_back();
    expected.back() += c;
  }
  ASSERT_GT(expected.size(), 10u);
  ASSERT_EQ(pdfWriteFTextExA(*doc, left, 800, width, 740, 0, word.c_str()), 1) << doc.LastMessage();
  Close();
  const auto lines = Lines(ReadWords(doc.path, 1));
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Joined(lines[i]), expected[i]) << i;
    EXPECT_NEAR(lines[i].front().xMin, left, 1) << i;
  }
}

// A font tag with a family name switches to that family.
TEST_F(FText, FontTagTakesAFamilyName) {
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 700, 300, 100, 0, "Sans \\FT[Liberation Serif]Serif"), 1)
      << doc.LastMessage();
  Close();
  const std::string fonts = RunTool({"pdffonts", doc.path.string()}).output;
  EXPECT_NE(fonts.find("+LiberationSerif "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+LiberationSans "), std::string::npos) << fonts;
  EXPECT_NE(PdfToText(doc.path, 1).find("Sans Serif"), std::string::npos);
}

TEST_F(FText, UnderlineRunsAsOneLinePerColourAndFont) {
  ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 700, 400, 100, 0,
                             "\\ul#two words\\ul# plain \\st#\\FC[255]red\\FC[0] black\\st#"),
            1)
      << doc.LastMessage();
  Close();
  const std::string objects = QpdfObjects(doc.path);
  size_t strokes = 0;
  for (size_t at = objects.find("\nS\n"); at != std::string::npos; at = objects.find("\nS\n", at + 1)) ++strokes;
  EXPECT_EQ(strokes, 3u);
  const auto words = ReadWords(doc.path, 1);
  ASSERT_EQ(words.size(), 5u);
  // The underline is unbroken below both words and the gap between them.
  const Pixels page = RenderPage(doc.path, 1, 144);
  const int y0 = static_cast<int>(words[0].yMax * 2) - 6, y1 = static_cast<int>(words[0].yMax * 2) + 4;
  int gaps = 0;
  for (int x = static_cast<int>(words[0].xMin * 2) + 2; x < static_cast<int>(words[1].xMax * 2) - 2; ++x) {
    bool ink = false;
    for (int y = y0; y <= y1; ++y) ink |= page.At(x, y)[0] < 128;
    gaps += !ink;
  }
  EXPECT_EQ(gaps, 0);
}

TEST_F(FText, CallerStateIsTheSameAfterwards) {
  ASSERT_EQ(pdfSetPageCoords(*doc, 1), 1);
  ASSERT_EQ(pdfSetCharacterSpacing(*doc, 0.5), 1);
  ASSERT_EQ(pdfSetFillColor(*doc, 0x00FF00), 1);
  const int32_t font = pdfGetActiveFont(*doc);
  const double width = Width("abc");
  for (const bool std : {false, true}) {
    ASSERT_EQ(pdfSetUseStdFonts(*doc, std ? 1 : 0), 1);
    // In top-down coordinates the rectangle's y is its top from above.
    ASSERT_EQ(pdfWriteFTextExA(*doc, 100, 100, 300, 100, 0,
                               "\\FS[20]\\CS[2]\\FC[255]\\TR[3]\\TS[80]\\LD[30]\\FT[Liberation Serif]x\\LI[5]y"),
              1)
        << doc.LastMessage();
    EXPECT_EQ(pdfGetUseStdFonts(*doc), std ? 1 : 0);
    EXPECT_GT(pdfGetFTextHeightExA(*doc, 100, 0, "\\LI[5]\\FT[Liberation Serif]y"), 0);
    EXPECT_EQ(pdfGetUseStdFonts(*doc), std ? 1 : 0);
  }
  EXPECT_EQ(pdfGetPageCoords(*doc), 1);
  EXPECT_EQ(pdfGetActiveFont(*doc), font);
  EXPECT_DOUBLE_EQ(Width("abc"), width);
  EXPECT_DOUBLE_EQ(pdfGetCharacterSpacing(*doc), 0.5);
  EXPECT_DOUBLE_EQ(pdfGetTextRise(*doc), 0);
  EXPECT_DOUBLE_EQ(pdfGetTextScaling(*doc), 100);
  EXPECT_DOUBLE_EQ(pdfGetLeading(*doc), 0);
  EXPECT_EQ(pdfGetFillColor(*doc), 0x00FF00u);
  EXPECT_EQ(pdfGetFontSelMode(*doc), 0);
  Close();
  // The text stood below the rectangle's top, 100 from the page's top.
  const auto words = ReadWords(doc.path, 1);
  const auto x = std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "x"; });
  ASSERT_NE(x, words.end());
  EXPECT_GT(x->yMin, 100);
  EXPECT_LT(x->yMax, 100 + 40);
}

TEST_F(FText, ChecksBeforeWriting) {
  EXPECT_EQ(pdfWriteFTextA(*doc, 0, ""), 1);  // nothing to write
  ASSERT_EQ(pdfMoveTo(*doc, 10, 10), 1);
  ASSERT_EQ(pdfLineTo(*doc, 20, 10), 1);
  EXPECT_EQ(pdfWriteFTextA(*doc, 0, "x"), 1);  // the open path is dropped
  EXPECT_EQ(doc.reports.back().index, 199);    // 299
  ASSERT_EQ(pdfEndPage(*doc), 1);
  ASSERT_EQ(pdfAppend(*doc), 1);
  EXPECT_EQ(pdfWriteFTextA(*doc, 0, "x"), 0);
  EXPECT_EQ(doc.reports.back().index, 1);  // 101: no active font
  EXPECT_EQ(pdfGetFTextHeightA(*doc, 0, "x"), -(PDF_ERR_STATE | 101));
  EXPECT_EQ(pdfGetFTextHeightExW(*doc, 100, 0, reinterpret_cast<const uint16_t*>(u"x")), -(PDF_ERR_STATE | 101));
  Close();
}

}  // namespace
