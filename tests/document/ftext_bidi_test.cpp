// Right-to-left formatted text: lines are broken in reading order and each
// line is shown in visual order, so a paragraph reads from the top line
// down; left-to-right text is written exactly as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "kestrova.h"
#include "output/pdf_date.h"
#include "security/random_source.h"
#include "security/sha256.h"
#include "support/pdf_check.h"
#include "support/utf8_text.h"

using namespace zizi_test;

namespace {

constexpr int32_t kUnicode = 39, kHebrew = 5, kWinAnsi = 2;

// The same resource names in every run.
struct FixedSeams {
  FixedSeams() {
    ZADADU::clock_seam::Fix(1700000000);
    ZADADU::random_seam::Fix(7);
  }
  ~FixedSeams() {
    ZADADU::random_seam::Reset();
    ZADADU::clock_seam::Reset();
  }
  FixedSeams(const FixedSeams&) = delete;
  FixedSeams& operator=(const FixedSeams&) = delete;
};

std::string Sha256Hex(const char* data, size_t n) {
  ZADADU::SHA256Context sha;
  sha.Init();
  sha.Update(data, static_cast<uint32_t>(n));
  char hex[65];
  sha.ToHex(hex);
  return hex;
}

std::u16string Widen(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// Left-to-right text, with tags inside lines, a tab, a hyphen, two spaces
// and a line end, in a justified and a ragged column.
constexpr const char* kLatin =
    "The quick brown fox, 42 times \\FC[255]red\\FC[0] and \\ul#underlined words\\ul# jumps over the "
    "lazy-dog\tagain; (brackets) stay \\FS[14]put\\FS[12] here.\nA second  paragraph ends it.";

// The page content formatted text writes, as it was before lines were
// shown in visual order: a Latin paragraph comes out byte for byte the same
// in every font, code page and direction setting that leaves it
// left-to-right.
TEST(FTextBidi, LatinParagraphIsWrittenAsBefore) {
  const struct {
    const char* name;
    const char* font;
    int32_t codePage, bidiMode;
    bool wide;
    int32_t align;
    const char* sha256;
  } cases[] = {
      {"8-bit, WinAnsi", "Liberation Sans", kWinAnsi, 2, false, 3,
       "343784F5DE4F82596904E1FD92D77C1AF2F5FEE6C35B0E4866FBC61ED0BFC23C"},
      {"8-bit, Hebrew code page", "DejaVu Sans", kHebrew, 0, false, 0,
       "C259C9DE598EF4386B4190B5D79798AF313F5FEDEAAA2549F9658EE023570AB9"},
      {"8-bit, Hebrew code page, default", "DejaVu Sans", kHebrew, 2, false, 3,
       "D0722F9E86EE934E36CC99B5D7E95153FA243E7440941A0BBBC215122A185171"},
      {"UTF-16, Unicode, left-to-right", "DejaVu Sans", kUnicode, 0, true, 3,
       "9DCCFA86D25D4787C8E4359F49FA1D87F44D2A016AD17C84194D7931E3EAFE06"},
      {"UTF-16, Unicode, default", "DejaVu Sans", kUnicode, 2, true, 0,
       "D83875645E48686B9FDCF6F606885ED87AB7D02FA29A60FD22DBB5F5AEF031BA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixedSeams seams;
    ExportDocument doc;
    doc.Create(std::string("ftext-ltr-") + c.name + ".pdf");
    ASSERT_EQ(pdfAppend(*doc), 1);
    ASSERT_EQ(pdfSetBidiMode(*doc, c.bidiMode), 1);
    ASSERT_GE(pdfSetFontA(*doc, c.font, 0, 12, 1, c.codePage), 0) << doc.LastMessage();
    const std::u16string wide = Widen(kLatin);
    const auto* units = reinterpret_cast<const uint16_t*>(wide.c_str());
    ASSERT_EQ(c.wide ? pdfWriteFTextExW(*doc, 100, 700, 150, 400, c.align, units)
                     : pdfWriteFTextExA(*doc, 100, 700, 150, 400, c.align, kLatin),
              1)
        << doc.LastMessage();
    // A stroke makes the writer put out its buffered text.
    ASSERT_EQ(pdfMoveTo(*doc, 0, 0), 1);
    ASSERT_EQ(pdfLineTo(*doc, 1, 1), 1);
    ASSERT_EQ(pdfStrokePath(*doc), 1);
    char* content = nullptr;
    const int32_t size = pdfGetContent(*doc, &content);
    ASSERT_GT(size, 0);
    const std::string hash = Sha256Hex(content, static_cast<size_t>(size));
    if (hash != c.sha256) WriteScratchFile(std::string("ftext-ltr-") + c.name + ".content", std::string(content, size));
    EXPECT_EQ(hash, c.sha256);
    ASSERT_EQ(pdfEndPage(*doc), 1);
    doc.Close();
  }
}

// Words in reading order: a paragraph's words as pdftotext finds them,
// lines from the top, each line's words from the right. pdftotext gives
// the glyphs of a word in the order they are shown, so a right-to-left
// word is read back reversed.
std::string Reversed(const std::string& utf8) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    while (i + n < utf8.size() && (static_cast<uint8_t>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    chars.push_back(utf8.substr(i, n));
    i += n;
  }
  std::string out;
  for (auto c = chars.rbegin(); c != chars.rend(); ++c) out += *c;
  return out;
}

bool IsHebrew(const std::string& utf8) { return !utf8.empty() && static_cast<uint8_t>(utf8[0]) == 0xD7; }

struct Line {
  double y;
  std::vector<Word> words;  // from the left
};

// Lines by baseline from the top (words of one line differ in height by
// less than a few points).
std::vector<Line> LinesOf(const std::vector<Word>& words) {
  std::vector<Line> lines;
  for (const Word& w : words) {
    auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return std::abs(l.y - w.yMax) < 4; });
    if (line == lines.end()) line = lines.insert(lines.end(), Line{w.yMax, {}});
    line->words.push_back(w);
  }
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.y < b.y; });
  for (Line& l : lines)
    std::sort(l.words.begin(), l.words.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
  return lines;
}

// Distinct Hebrew words of three to five letters: the first two letters
// tell them apart.
std::vector<std::u16string> HebrewWords(int count) {
  std::vector<std::u16string> words;
  for (int i = 0; i < count; ++i) {
    std::u16string w = {static_cast<char16_t>(0x05D0 + i % 27), static_cast<char16_t>(0x05D0 + i / 27)};
    for (int k = 0; k < 1 + i % 3; ++k) w += static_cast<char16_t>(0x05D0 + (i * 5 + k * 7) % 27);
    words.push_back(w);
  }
  return words;
}

// Windows-1255 bytes of Hebrew letters (U+05D0 to U+05EA are 0xE0 to 0xFA).
std::string Cp1255(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) out += static_cast<char>(c >= 0x05D0 && c <= 0x05EA ? 0xE0 + (c - 0x05D0) : c);
  return out;
}

class FTextRightToLeft : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.Create(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pdf");
    ASSERT_EQ(pdfAppend(*doc), 1);
    ASSERT_EQ(pdfSetBidiMode(*doc, 1), 1);
  }
  void Font(int32_t codePage) {
    ASSERT_GE(pdfSetFontA(*doc, "DejaVu Sans", 0, 12, 1, codePage), 0) << doc.LastMessage();
  }
  void Close() {
    ASSERT_EQ(pdfEndPage(*doc), 1);
    doc.Close();
  }
  ExportDocument doc;
};

// A paragraph in a 300-point column: the words read back, line by line
// from the top and each line from the right, in the order they were
// written; no word is lost or cut. Latin words and numbers stand alone
// between Hebrew words, so each of them is one left-to-right word.
TEST_F(FTextRightToLeft, ParagraphsReadFromTheTopLineDown) {
  const std::vector<std::u16string> hebrew = HebrewWords(44);
  std::vector<std::u16string> plain(hebrew.begin(), hebrew.begin() + 36);
  std::vector<std::u16string> mixed;
  const char16_t* latin[] = {u"Alpha", u"2024", u"Bravo", u"3.14", u"Charlie", u"17", u"Delta", u"Echo"};
  for (size_t i = 0; i < 8; ++i) {
    mixed.insert(mixed.end(), {hebrew[i * 4], hebrew[i * 4 + 1], latin[i], hebrew[i * 4 + 2]});
  }
  const struct {
    const char* name;
    const std::vector<std::u16string>& words;
    bool eightBit;
    int32_t align, bidiMode;
  } cases[] = {
      {"Hebrew", plain, false, 0, 1},
      {"Hebrew, justified", plain, false, 3, 1},
      {"Hebrew with Latin words and numbers", mixed, false, 0, 1},
      {"Windows-1255", plain, true, 0, 1},
      // A Hebrew code page reorders whatever the direction setting.
      {"Windows-1255, default direction", plain, true, 0, 2},
  };
  const double left = 100, width = 300;
  double top = 800;
  std::vector<double> heights;
  for (const auto& c : cases) {
    std::u16string text;
    for (const auto& w : c.words) text += (text.empty() ? u"" : u" ") + w;
    ASSERT_EQ(pdfSetBidiMode(*doc, c.bidiMode), 1);
    Font(c.eightBit ? kHebrew : kUnicode);
    const std::string bytes = Cp1255(text);
    const auto* units = reinterpret_cast<const uint16_t*>(text.c_str());
    heights.push_back(c.eightBit ? pdfGetFTextHeightExA(*doc, width, c.align, bytes.c_str())
                                 : pdfGetFTextHeightExW(*doc, width, c.align, units));
    ASSERT_EQ(c.eightBit ? pdfWriteFTextExA(*doc, left, top, width, 150, c.align, bytes.c_str())
                         : pdfWriteFTextExW(*doc, left, top, width, 150, c.align, units),
              1)
        << c.name << ": " << doc.LastMessage();
    top -= 160;
  }
  Close();
  std::vector<Word> all = ReadWords(doc.path, 1);
  top = 800;
  for (size_t n = 0; n < std::size(cases); ++n) {
    const auto& c = cases[n];
    SCOPED_TRACE(c.name);
    std::vector<Word> words;
    for (const Word& w : all)
      if (w.yMin > 842 - top && w.yMax < 842 - top + 160) words.push_back(w);
    top -= 160;
    const std::vector<Line> lines = LinesOf(words);
    ASSERT_GE(lines.size(), 3u);
    // Measuring breaks the lines where writing does.
    EXPECT_DOUBLE_EQ(heights[n], 12.0 * static_cast<double>(lines.size()));
    std::vector<std::string> read;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::vector<Word>& line = lines[i].words;
      for (auto w = line.rbegin(); w != line.rend(); ++w)
        read.push_back(IsHebrew(w->text) ? Reversed(w->text) : w->text);
      EXPECT_GE(line.front().xMin, left - 0.5);
      EXPECT_LE(line.back().xMax, left + width + 0.5);
      // Justified lines but the last reach both edges.
      if (c.align == 3 && i + 1 < lines.size()) {
        EXPECT_NEAR(line.front().xMin, left, 0.5) << i;
        EXPECT_NEAR(line.back().xMax, left + width, 0.5) << i;
      }
    }
    std::vector<std::string> expected;
    for (const auto& w : c.words) expected.push_back(Utf8(w));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.front(), expected.front());
    EXPECT_EQ(read.back(), expected.back());
  }
}

// One line of both directions: a left-to-right run of Latin words and the
// number after them keeps its order inside the line, brackets are
// mirrored, and the tags that change colour and size stay with the
// letters they stood beside, also inside a word.
TEST_F(FTextRightToLeft, ALineKeepsItsRunsAndTheirTags) {
  Font(kUnicode);
  const std::u16string text =
      u"\u05D0\u05D1\u05D2 abc def 123 \\FC[255]\u05D3\u05D4\u05D5\\FC[0] "
      u"\u05D6\u05D7\\FC[16711680]\u05D8\u05D9\\FC[0] (\u05DB\u05DC) \\FS[16]\u05DE\u05E0\\FS[12] \u05E1\u05E2.";
  ASSERT_EQ(pdfWriteFTextExW(*doc, 100, 700, 400, 100, 0, reinterpret_cast<const uint16_t*>(text.c_str())), 1)
      << doc.LastMessage();
  Close();
  const std::vector<Line> lines = LinesOf(ReadWords(doc.path, 1));
  ASSERT_EQ(lines.size(), 1u);
  std::vector<std::string> shown;
  for (const Word& w : lines[0].words) shown.push_back(w.text);
  // From the left, as the line is shown.
  const std::vector<std::string> expected = {
      Utf8(u".\u05E2\u05E1"), Utf8(u"\u05E0\u05DE"), Utf8(u"(\u05DC\u05DB)"),
      Utf8(u"\u05D9\u05D8\u05D7\u05D6"), Utf8(u"\u05D5\u05D4\u05D3"), "abc", "def", "123", Utf8(u"\u05D2\u05D1\u05D0")};
  ASSERT_EQ(shown, expected);
  EXPECT_NEAR(lines[0].words.front().xMin, 100, 0.5);
  // Red, blue and black where their tags put them: the pixels of a colour
  // in a slice of a word's box.
  const Pixels page = RenderPage(doc.path, 1, 72);
  enum Colour { kRed, kBlue, kBlack };
  const auto count = [&](const Word& w, double from, double to, Colour colour) {
    int n = 0;
    const double width = w.xMax - w.xMin;
    for (int y = static_cast<int>(w.yMin); y < static_cast<int>(w.yMax); ++y)
      for (int x = static_cast<int>(w.xMin + from * width); x < static_cast<int>(w.xMin + to * width); ++x) {
        const int r = page.At(x, y)[0], g = page.At(x, y)[1], b = page.At(x, y)[2];
        n += colour == kRed ? r > 150 && g < 100 && b < 100 : colour == kBlue ? b > 150 && r < 100 && g < 100
                                                                              : r < 100 && g < 100 && b < 100;
      }
    return n;
  };
  const Word& red = lines[0].words[4];
  const Word& split = lines[0].words[3];
  EXPECT_GT(count(red, 0, 1, kRed), 5);
  EXPECT_EQ(count(red, 0, 1, kBlack), 0);
  // The word's blue half is its left one, the letters after the tag.
  EXPECT_GT(count(split, 0, 0.45, kBlue), 5);
  EXPECT_EQ(count(split, 0, 0.45, kBlack), 0);
  EXPECT_GT(count(split, 0.55, 1, kBlack), 5);
  EXPECT_EQ(count(split, 0.55, 1, kBlue), 0);
  EXPECT_EQ(count(lines[0].words[6], 0, 1, kRed), 0);
  EXPECT_GT(count(lines[0].words[6], 0, 1, kBlack), 5);
}

}  // namespace
