// The tags of formatted text: which backslashes start a tag, the limits of
// their arguments, and the defaults of list items.
#include <gtest/gtest.h>

#include <string>

#include "document/ftext_tags.h"

using namespace ZADADU;

namespace {

// One tag text and what parsing it should give. In rows with tag false, the loop compares nothing
// beyond the refusal, so their kind only shows which tag the row is about and their zeros are not
// checked.
struct Case {
  const char* text;
  bool tag;
  FTextTagKind kind;
  size_t length;
  double number;
  int32_t integer;
};

TEST(FTextTags, ArgumentsAndLimits) {
  using K = FTextTagKind;
  // The length runs from the backslash through the closing "#" or "]", blanks included: "\le#x"
  // gives 4, leaving the x outside, and "\CS[ -99.5 ]" gives 12.
  const Case cases[] = {
      {"\\le#x", true, K::kLeft, 4, 0, 0},
      {"\\ju#", true, K::kJustify, 4, 0, 0},
      {"\\EL#", true, K::kEndList, 4, 0, 0},
      {"\\LE#", false, K::kLeft, 0, 0, 0},  // names are case-sensitive
      {"\\le", false, K::kLeft, 0, 0, 0},
      {"\\TL[1]", true, K::kTabLength, 6, 0, 1},
      {"\\TL[255]", true, K::kTabLength, 8, 0, 255},
      {"\\TL[0]", false, K::kTabLength, 0, 0, 0},
      {"\\TL[256]", false, K::kTabLength, 0, 0, 0},
      {"\\LD[0]", true, K::kLeading, 6, 0, 0},
      {"\\LD[-1]", false, K::kLeading, 0, 0, 0},
      {"\\CS[ -99.5 ]", true, K::kCharSpacing, 12, -99.5, 0},
      {"\\CS[100]", false, K::kCharSpacing, 0, 0, 0},
      {"\\TR[-100]", false, K::kRise, 0, 0, 0},
      {"\\FS[0]", false, K::kFontSize, 0, 0, 0},
      {"\\FS[12.5]", true, K::kFontSize, 9, 12.5, 0},
      {"\\FS[12", false, K::kFontSize, 0, 0, 0},           // no "]"
      {"\\FS[123456789.25]", false, K::kFontSize, 0, 0, 0},  // "]" too far
      {"\\FS[12x]", false, K::kFontSize, 0, 0, 0},
      {"\\TS[50]", true, K::kScaling, 7, 50, 0},
      {"\\FC[16711680]", true, K::kFillColor, 13, 0, 16711680},
      {"\\BM[any text, here]", true, K::kBookmark, 19, 0, 0},
      {"\\FT[3]", true, K::kFont, 6, 0, 3},
      {"\\FT[3a]", false, K::kFont, 0, 0, 0},
      {"\\FT[ ]", false, K::kFont, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    FTextTag tag;
    ASSERT_EQ(ParseFTextTag(text.data(), text.data() + text.size(), &tag), c.tag);
    // Each ASCII byte becomes one UTF-16 unit, so both parses must agree on the length as well as
    // on the values.
    const std::u16string wide(text.begin(), text.end());
    FTextTag wideTag;
    ASSERT_EQ(ParseFTextTag(wide.data(), wide.data() + wide.size(), &wideTag), c.tag);
    if (!c.tag) continue;
    for (const FTextTag* t : {&tag, &wideTag}) {
      EXPECT_EQ(t->kind, c.kind);
      EXPECT_EQ(t->length, c.length);
      EXPECT_EQ(t->number, c.number);
      EXPECT_EQ(t->integer, c.integer);
    }
  }
}

TEST(FTextTags, ListItemDefaultsAndFontNames) {
  // Only the indent is given in every row. A missing or refused character falls back to 159 and a
  // missing or refused distance to 10, without refusing the tag: "\LI[20,256,2]" keeps its
  // distance 2 but gets character 159, and a distance of -3 becomes 10.
  const struct {
    const char* text;
    double indent;
    int32_t character;
    double distance;
  } items[] = {
      {"\\LI[20]", 20, 159, 10},          {"\\LI[20,10]", 20, 159, 10},    {"\\LI[20,1003,5]", 20, 1003, 5},
      {"\\LI[ 20 , 65 , -3 ]", 20, 65, 10}, {"\\LI[20,256,2]", 20, 159, 2},
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item.text);
    const std::string text = item.text;
    FTextTag tag;
    ASSERT_TRUE(ParseFTextTag(text.data(), text.data() + text.size(), &tag));
    EXPECT_EQ(tag.kind, FTextTagKind::kListItem);
    EXPECT_EQ(tag.number, item.indent);
    EXPECT_EQ(tag.integer, item.character);
    EXPECT_EQ(tag.distance, item.distance);
  }
  const std::string font = "\\FT[ Liberation Sans ]rest";
  FTextTag tag;
  ASSERT_TRUE(ParseFTextTag(font.data(), font.data() + font.size(), &tag));
  // The argument is no number, so the tag carries the place of a name in the text instead of a
  // handle.
  EXPECT_FALSE(tag.fontHandle);
  // The name's range leaves out the blanks inside the brackets, while the tag's length still
  // counts them.
  EXPECT_EQ(font.substr(tag.nameAt, tag.nameLength), "Liberation Sans");
  // The 4 letters of "rest" follow the tag and do not belong to it.
  EXPECT_EQ(tag.length, font.size() - 4);
}

}  // namespace
