/*
 * Runs font names through ParseFontStyleName, which splits a name into a base without its subset
 * tag and a set of style bits. The style goes in as well as out, so some rows start with a bit
 * that must survive. Two long names then check the limit on the base.
 */
#include "foundation/font_style_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ZADADU;

namespace {

TEST(FontStyleName, SubsetTagCommaStyleAndSpaces) {
  struct Case {
    const char* name;
    uint32_t styleIn;
    const char* base;
    uint32_t style;
    bool result;
  };
  // Bold is 2 and italic 1, added to the incoming style: 2 with ",Italic" gives 3, while ",Black"
  // leaves 2. A stripped tag alone does not make the result true.
  const Case cases[] = {
      {"ABCDEF+Arial,BoldItalic", 0, "Arial", 3, true},
      {"Times New Roman", 0, "Times New Roman", 0, true},
      {"Helvetica", 0, "Helvetica", 0, false},
      {"Arial,Black", 2, "Arial", 2, true},
      {"Arial,Italic", 2, "Arial", 3, true},
      {"Arial,Bold", 0, "Arial", 2, true},
      {"ABCDEF+", 0, "ABCDEF+", 0, false},  // seven bytes: no tag
      {"ABCDEF+Courier", 0, "Courier", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char base[65];
    std::memset(base, 'Z', sizeof base);
    uint32_t style = c.styleIn;
    EXPECT_EQ(ParseFontStyleName(c.name, static_cast<uint32_t>(std::strlen(c.name)), base, &style), c.result);
    EXPECT_STREQ(base, c.base);
    EXPECT_EQ(style, c.style);
  }
}

TEST(FontStyleName, LongNamesAreCutTo64Bytes) {
  const std::string name(80, 'N');
  char base[65];
  uint32_t style = 0;
  EXPECT_FALSE(ParseFontStyleName(name.data(), 80, base, &style));
  EXPECT_EQ(std::string(base), std::string(64, 'N'));
  const std::string tagged = "ABCDEF+" + std::string(70, 'T') + ",Bold";
  // The tag goes before the cut, so 64 T remain, and ",Bold" still counts although it starts at
  // offset 77.
  EXPECT_TRUE(ParseFontStyleName(tagged.data(), static_cast<uint32_t>(tagged.size()), base, &style));
  EXPECT_EQ(std::string(base), std::string(64, 'T'));
  EXPECT_EQ(style, 2u);
}

}  // namespace
