// The mapping-mode record.
#include <gtest/gtest.h>

#include <cmath>

#include "metafile/map_mode_state.h"

using namespace ZADADU;

// Checks how MapModeState derives scales and an effective window from mapping mode, window and
// viewport. Fields written directly take effect through Update, while the tests of SetMode read
// the scales straight after the call. MapPoint and ApplyTo then carry the mapping to points and to
// a PDFMatrix.
TEST(MapModeState, IsotropicWidensTheWindowAroundItsCentre) {
  MapModeState m;
  m.mode = 7;
  m.winLeft = 0;
  m.winTop = 0;
  m.winRight = 1000;
  m.winBottom = 500;
  m.vpRight = 500;
  m.vpBottom = 500;
  m.Update();
  EXPECT_DOUBLE_EQ(m.scaleX, 0.5);
  EXPECT_DOUBLE_EQ(m.scaleY, 0.5);
  // The axes alone would scale by 0.5 and 1; the smaller wins. At 0.5 the 500-high viewport needs
  // 1000 window units, so the extra 500 is split evenly, giving -250 to 750.
  EXPECT_DOUBLE_EQ(m.effTop, -250);
  EXPECT_DOUBLE_EQ(m.effBottom, 750);
  EXPECT_DOUBLE_EQ(m.effLeft, 0);
  EXPECT_DOUBLE_EQ(m.effRight, 1000);
}

TEST(MapModeState, FixedModesSetTheirExtents) {
  struct Case {
    int32_t mode;
    double scaleX, scaleY;
  };
  // Device 1000 x 800 pixels on 250 x 200 mm: 4 pixels per millimetre.
  const double px = 4 * 25.4;  // per inch
  // Mode 5, for example, expects 101.6 / 1000 = 0.1016. Modes 2 to 6 have a negative y scale
  // because their y axis points up.
  const Case cases[] = {{1, 1, 1},
                        {2, 0.4, -0.4},
                        {3, 0.04, -0.04},
                        {4, px / 100, -px / 100},
                        {5, px / 1000, -px / 1000},
                        {6, px / 1440, -px / 1440}};
  for (const Case& c : cases) {
    MapModeState m;
    m.SetMode(c.mode, 1000, 800, 250, 200);
    EXPECT_EQ(m.mode, c.mode);
    EXPECT_NEAR(m.scaleX, c.scaleX, 1e-12) << c.mode;
    EXPECT_NEAR(m.scaleY, c.scaleY, 1e-12) << c.mode;
  }
}

TEST(MapModeState, SameModeChangesNothing) {
  MapModeState m;
  m.SetMode(2, 1000, 800, 250, 200);
  m.SetWindowExtent(7, 9);
  const MapModeState before = m;
  // Different device sizes would change the scales if the repeated mode were not ignored.
  m.SetMode(2, 1, 1, 1, 1);
  EXPECT_EQ(m.winRight, before.winRight);
  EXPECT_EQ(m.scaleX, before.scaleX);
}

TEST(MapModeState, DegenerateExtentsKeepFiniteScales) {
  MapModeState m;
  m.SetWindowExtent(10, 10);
  m.SetViewportExtent(20, 20);
  m.ScaleWindow(0, 1, 0, 1);   // window of zero extent
  m.ScaleViewport(1, 0, 1, 0);  // zero denominators are refused
  m.mode = 7;
  m.Update();
  EXPECT_TRUE(std::isfinite(m.scaleX));
  EXPECT_TRUE(std::isfinite(m.scaleY));
  // 20 / 10 from the extents set first: the zero window must not disturb the last usable scale.
  EXPECT_DOUBLE_EQ(m.scaleX, 2);
  double x = 3, y = 4;
  m.MapPoint(x, y);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(MapModeState, OriginsMoveTheMapping) {
  MapModeState m;
  m.SetWindowExtent(100, 100);
  m.SetViewportExtent(50, 50);
  m.SetWindowOrigin(10, 20);
  m.SetViewportOrigin(5, 5);
  PDFMatrix mat;
  m.ApplyTo(mat);
  double x = 10, y = 20;
  mat.TransformPoint(x, y);
  // The window origin lands on the viewport origin whatever the scale, here 50 / 100.
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 5);
  // Moving the origin keeps the extent, so the right edge becomes 10 + 100.
  EXPECT_DOUBLE_EQ(m.winRight, 110);
}
