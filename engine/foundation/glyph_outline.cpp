/*
 * Records a glyph path as two parallel arrays, so a reader must walk ops in order and take six,
 * two or no values from coords for each code.
 */
#include "foundation/glyph_outline.h"

namespace ZADADU {

void GlyphOutline::CurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  coords.Push6Throw(x1, y1, x2, y2, x3, y3);
  ops.PushThrow(kCurveTo);
}

void GlyphOutline::LineTo(int32_t x, int32_t y) {
  coords.Push2Throw(x, y);
  ops.PushThrow(kLineTo);
}

void GlyphOutline::ClosePath() {
  int32_t n = ops.GetCount();
  if (n == 0 || ops[n - 1] == kClosePath) return;
  ops.PushThrow(kClosePath);
}

void GlyphOutline::StartPoint(int32_t x, int32_t y) {
  if (coords.GetCount() != 0) return;
  coords.Push2Throw(x, y);
  ops.PushThrow(kStartPoint);
}

}  // namespace ZADADU
