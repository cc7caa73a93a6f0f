// The exported font helpers.
#include <gtest/gtest.h>

#include "fonts/font.h"
#include "kestrova.h"
#include "support/sfnt_builder.h"

namespace ZADADU {
namespace {

PFNT Handle(CFont& font) { return reinterpret_cast<PFNT>(&font); }

TEST(FontExports, WidthsAndTranslation) {
  CFont font;
  zizi_test::Bytes program = zizi_test::BuildSfnt(zizi_test::MinimalFontTables());
  ASSERT_EQ(font.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size())), 0);
  ASSERT_EQ(font.LoadTrueTypeFromBuffer(0, 0, false, 2), 0);
  font.SetSize(10);
  const uint8_t ab[] = {'A', 'A'};
  // Glyph widths 2 x 6.66 plus one character spacing per character.
  EXPECT_DOUBLE_EQ(fntGetTextWidth(Handle(font), ab, 2, 1, 0, 100), 2 + 13.32);
  EXPECT_DOUBLE_EQ(fntGetTextWidth(Handle(font), ab, 2, 1, 0, 50), 1 + 0.5 * (1 + 13.32));
  EXPECT_DOUBLE_EQ(fntGetTextWidth(Handle(font), ab, 0, 1, 0, 100), 0.0);
  EXPECT_DOUBLE_EQ(fntGetTextWidth(nullptr, ab, 2, 1, 0, 100), 0.0);
  EXPECT_DOUBLE_EQ(fntGetSpaceWidth(Handle(font), 20), 5.0);
  EXPECT_GT(fntGetSpaceWidth(Handle(font), 0), 0.0);
  EXPECT_LT(fntGetSpaceWidth(Handle(font), 0), 0.001);
  EXPECT_DOUBLE_EQ(fntGetSpaceWidth(nullptr, 10), 0.0);
  EXPECT_EQ(font.GetScale(), 0.01);  // the call's scale is undone

  const uint8_t shown[] = {'A', ' ', 'A', 'B', 0x80};
  uint16_t out[6] = {};
  EXPECT_EQ(fntTranslateString2(Handle(font), shown, 5, out, 5), 5);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], ' ');
  EXPECT_EQ(out[4], 0x20AC);
  // A buffer shorter than the text gets nothing, as the record form does.
  out[0] = 0;
  EXPECT_EQ(fntTranslateString2(Handle(font), shown, 5, out, 4), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(fntTranslateString2(Handle(font), shown, 5, nullptr, 5), 0);
  EXPECT_EQ(fntTranslateString2(nullptr, shown, 5, out, 5), -1);
}

}  // namespace
}  // namespace ZADADU
