/*
 * Checks conversions of packed colours between RGB, CMYK and gray against fixed results, and the
 * subtraction of an amount from every channel. One table drives ConvertColor, including unknown
 * kinds; ConvertRgb repeats a few of its rows with RGB as the source. CmykToRgb is tried at corner
 * colours, halfway between two of them and outside its 0 to 1 range.
 */
#include "foundation/device_color.h"
#include "foundation/color_convert.h"

#include <gtest/gtest.h>

using namespace ZADADU;

namespace {

struct ColorCase {
  int32_t from, to;
  PackedColor in, out;
};

TEST(DeviceColor, ConversionsBetweenKinds) {
  // For RGB (100, 150, 200) black is 255 - 200 = 55, and the inks are the distances from the
  // largest channel: 100, 50, 0. Gray weighs the channels by 6969, 23434 and 2365 out of 32768, so
  // pure green gives 182. Equal or unknown kinds return the input unchanged, all 32 bits of it.
  const ColorCase cases[] = {
      {kColorRgb, kColorCmyk, PackRgb(255, 0, 0), 0x00FFFF00u},
      {kColorRgb, kColorCmyk, PackRgb(255, 255, 255), 0},
      {kColorRgb, kColorCmyk, PackRgb(0, 0, 0), PackCmyk(0, 0, 0, 255)},
      {kColorRgb, kColorCmyk, PackRgb(100, 150, 200), PackCmyk(100, 50, 0, 55)},
      {kColorRgb, kColorGray, PackRgb(0, 255, 0), 182},
      {kColorRgb, kColorGray, PackRgb(255, 255, 255), 255},
      {kColorRgb, kColorGray, PackRgb(0, 0, 255), 18},
      {kColorCmyk, kColorRgb, PackCmyk(0, 0, 0, 255), PackRgb(35, 31, 32)},
      {kColorCmyk, kColorRgb, 0, PackRgb(255, 255, 255)},
      {kColorCmyk, kColorRgb, PackCmyk(255, 0, 0, 0), PackRgb(0, 173, 239)},
      {kColorCmyk, kColorRgb, PackCmyk(0, 255, 255, 0), PackRgb(237, 28, 36)},
      {kColorCmyk, kColorGray, PackCmyk(0, 0, 0, 255), (35 * 6969 + 31 * 23434 + 32 * 2365) >> 15},
      {kColorGray, kColorCmyk, 0, PackCmyk(0, 0, 0, 255)},
      {kColorGray, kColorCmyk, 0x1234, PackCmyk(0, 0, 0, 0)},  // above 255 counts as 255
      {kColorGray, kColorRgb, 0x80, 0x808080},
      {kColorRgb, kColorRgb, 0xDEADBEEF, 0xDEADBEEF},
      {kColorRgb, 5, 0x123456, 0x123456},
      {-1, kColorGray, 0x123456, 0x123456},
  };
  for (const ColorCase& c : cases) {
    EXPECT_EQ(ConvertColor(c.from, c.to, c.in), c.out) << c.from << "->" << c.to << " " << c.in;
  }
  EXPECT_EQ(ConvertRgb(PackRgb(255, 0, 0), kColorCmyk), 0x00FFFF00u);
  EXPECT_EQ(ConvertRgb(PackRgb(0, 255, 0), kColorGray), 182u);
  EXPECT_EQ(ConvertRgb(0x123456, kColorRgb), 0x123456u);
}

TEST(DeviceColor, CmykInterpolatesBetweenTheCorners) {
  // Each corner gives its measured colour.
  EXPECT_EQ(CmykToRgb(1, 1, 0, 0), PackRgb(46, 49, 146));
  EXPECT_EQ(CmykToRgb(0, 0, 1, 0), PackRgb(255, 242, 0));
  EXPECT_EQ(CmykToRgb(1, 1, 1, 1), 0u);
  // Half cyan lies halfway between white and the cyan corner.
  EXPECT_EQ(CmykToRgb(0.5f, 0, 0, 0), PackRgb(128, 214, 247));
  // Out-of-range inputs are clamped, not wrapped.
  PackedColor wild = CmykToRgb(-3, 2, 0, 0);
  // An unclamped channel could spill into the top byte, which must stay zero for RGB.
  EXPECT_EQ(wild >> 24, 0u);
}

}  // namespace

namespace {

TEST(DeviceColor, SubtractFromEachChannelFlooredAtZero) {
  // The channel 0x10 stops at 0 and borrows nothing from its neighbour; 0x40 and 0x80 lose 0x20
  // each. The next check shows that the top byte counts as a channel too.
  EXPECT_EQ(SubtractFromColorChannels(0x00104080u, 0x20), 0x00002060u);
  EXPECT_EQ(SubtractFromColorChannels(0xFFFFFFFFu, 0xFF), 0u);
  EXPECT_EQ(SubtractFromColorChannels(0x01020304u, 0), 0x01020304u);
}

}  // namespace
