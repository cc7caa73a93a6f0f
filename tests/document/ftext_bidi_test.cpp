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
      {"8-bit, WinAnsi", "Liberation Sans", kWinAnsi, 2, false, 3, "343784F5DE4F82596904E1FD92D77C1AF2F5FEE6C35B0E4866FBC61ED0BFC23C"},
      {"8-bit, Hebrew code page", "DejaVu Sans", kHebrew, 0, false, 0, "C259C9DE598EF4386B4190B5D79798AF313F5FEDEAAA2549F9658EE023570AB9"},
      {"8-bit, Hebrew code page, default", "DejaVu Sans", kHebrew, 2, false, 3, "D0722F9E86EE934E36CC99B5D7E95153FA243E7440941A0BBBC215122A185171"},
      {"UTF-16, Unicode, left-to-right", "DejaVu Sans", kUnicode, 0, true, 3, "9DCCFA86D25D4787C8E4359F49FA1D87F44D2A016AD17C84194D7931E3EAFE06"},
      {"UTF-16, Unicode, default", "DejaVu Sans", kUnicode, 2, true, 0, "D83875645E48686B9FDCF6F606885ED87AB7D02FA29A60FD22DBB5F5AEF031BA"},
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
    ASSERT_EQ(c.wide ? pdfWriteFTextExW(*doc, 100, 700, 150, 400, c.align, reinterpret_cast<const uint16_t*>(wide.c_str()))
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

}  // namespace
