// Points on cubic Bezier curves by forward differencing.
#pragma once

#include <cstdint>

namespace ZADADU {

// The stepping both flatteners share. Next() protocol: the first call
// gives the start point and returns 0; the following calls give the inner
// points and return 1; the call after the last inner point gives the end
// point exactly and returns 1; every later call returns 2 and gives
// nothing. n steps yield n + 1 points.
template <typename Real, typename Coord>
class CubicStepper {
 public:
  int32_t Next(Coord* xOut, Coord* yOut);

  int32_t steps = 0;
  int32_t remaining = 0;
  Coord startX = 0, startY = 0;
  Coord endX = 0, endY = 0;
  Real curX = 0, curY = 0;
  Real d1X = 0, d1Y = 0;
  Real d2X = 0, d2Y = 0;
  Real d3X = 0, d3Y = 0;

 protected:
  void Start(int32_t n, Coord x0, Coord y0, Coord x1, Coord y1, Coord x2, Coord y2, Coord x3,
             Coord y3);
};

class BezierFlattener : public CubicStepper<double, double> {
 public:
  // Steps: the control polygon's length / 16, at least 2, at most kMaxSteps
  // (so huge or non-finite coordinates end quickly).
  static constexpr int32_t kMaxSteps = 8192;

  void Init(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3);
  // n is clamped to 1..kMaxSteps.
  void InitSteps(int32_t n, double x0, double y0, double x1, double y1, double x2, double y2,
                 double x3, double y3);
};

// Integer curves in four fixed steps; inner points are the float positions
// truncated.
class BezierFlattener4 : public CubicStepper<float, int32_t> {
 public:
  void Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
            int32_t y3);
};

extern template class CubicStepper<double, double>;
extern template class CubicStepper<float, int32_t>;

}  // namespace ZADADU
