/*
 * Turns a cubic Bezier curve into a run of points, stepping between inner points by additions. An
 * Init call picks a step count and hands the control points to Start, which stores both ends and
 * the starting differences; the caller then pulls points from Next until it returns 2. The ends
 * bypass the arithmetic, so rounding drift touches inner points only.
 */
#include "foundation/bezier_flatten.h"

#include <cmath>
#include <type_traits>

namespace ZADADU {
namespace {

// Forward differences of one coordinate for step h.
template <typename T>
void Differences(T p0, T p1, T p2, T p3, T h, T* d1, T* d2, T* d3) {
  // With the curve written as p0 + 3t(p1 - p0) + 3t^2 b + t^3 a, d1 is its change over the first
  // step, d2 and d3 the second and third differences at t = 0.
  T a = p3 - 3 * p2 + 3 * p1 - p0;
  T b = p0 - 2 * p1 + p2;
  T h2 = h * h;
  T h3 = h2 * h;
  *d1 = 3 * h * (p1 - p0) + 3 * h2 * b + h3 * a;
  *d2 = 6 * h2 * b + 6 * h3 * a;
  *d3 = 6 * h3 * a;
}

// Truncation toward zero that stays defined for any float.
int32_t TruncToInt(float v) {
  // The negated test also catches NaN. Below, the limit rounds up to 2^31 as a float, so whatever
  // passes fits the cast.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

template <typename Coord, typename Real>
Coord ToCoord(Real v) {
  if constexpr (std::is_integral_v<Coord>) {
    return TruncToInt(v);
  } else {
    return v;
  }
}

}  // namespace

template <typename Real, typename Coord>
void CubicStepper<Real, Coord>::Start(int32_t n, Coord x0, Coord y0, Coord x1, Coord y1, Coord x2,
                                      Coord y2, Coord x3, Coord y3) {
  steps = n;
  remaining = n + 1;
  startX = x0;
  startY = y0;
  endX = x3;
  endY = y3;
  curX = static_cast<Real>(x0);
  curY = static_cast<Real>(y0);
  Real h = Real(1) / static_cast<Real>(n);
  Differences<Real>(static_cast<Real>(x0), static_cast<Real>(x1), static_cast<Real>(x2),
                    static_cast<Real>(x3), h, &d1X, &d2X, &d3X);
  Differences<Real>(static_cast<Real>(y0), static_cast<Real>(y1), static_cast<Real>(y2),
                    static_cast<Real>(y3), h, &d1Y, &d2Y, &d3Y);
}

template <typename Real, typename Coord>
int32_t CubicStepper<Real, Coord>::Next(Coord* xOut, Coord* yOut) {
  if (remaining <= 0) return 2;
  if (remaining == steps + 1) {
    --remaining;
    *xOut = startX;
    *yOut = startY;
    return 0;
  }
  if (--remaining == 0) {
    *xOut = endX;
    *yOut = endY;
    return 1;
  }
  // Each sum needs the next difference before that one is advanced: from 0 with differences 1, 6,
  // 6 the points are 1, 8, 27.
  curX += d1X;
  curY += d1Y;
  d1X += d2X;
  d1Y += d2Y;
  d2X += d3X;
  d2Y += d3Y;
  *xOut = ToCoord<Coord>(curX);
  *yOut = ToCoord<Coord>(curY);
  return 1;
}

template class CubicStepper<double, double>;
template class CubicStepper<float, int32_t>;

void BezierFlattener::Init(double x0, double y0, double x1, double y1, double x2, double y2,
                           double x3, double y3) {
  double length = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) +
                  std::hypot(x3 - x2, y3 - y2);
  double n = length / 16;
  int32_t count = 2;
  // Tested before the cast, which is undefined for NaN or a double out of range. A length of 100
  // gives 6.25, so 6 steps.
  if (std::isnan(n) || n >= kMaxSteps) {
    count = kMaxSteps;
  } else if (n > 2) {
    count = static_cast<int32_t>(n);
  }
  InitSteps(count, x0, y0, x1, y1, x2, y2, x3, y3);
}

void BezierFlattener::InitSteps(int32_t n, double x0, double y0, double x1, double y1, double x2,
                                double y2, double x3, double y3) {
  // At least 1 keeps the division in Start finite.
  if (n < 1) n = 1;
  if (n > kMaxSteps) n = kMaxSteps;
  Start(n, x0, y0, x1, y1, x2, y2, x3, y3);
}

void BezierFlattener4::Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t x3, int32_t y3) {
  Start(4, x0, y0, x1, y1, x2, y2, x3, y3);
}

}  // namespace ZADADU
