// GlyphOutline: the outline of a glyph as the font-program interpreter
// decodes it: operation codes and their coordinates in font units.
#pragma once

#include <cstdint>

#include "foundation/value_array.h"

namespace ZADADU {

class GlyphOutline {
 public:
  // Operation codes; curve to takes six coordinates, line to and start
  // point two, close path none.
  enum : uint8_t { kCurveTo = 0, kClosePath = 1, kLineTo = 2, kStartPoint = 3 };

  // All appends throw CDrvException(kOutOfMemory) when an array cannot grow.
  void CurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
  void LineTo(int32_t x, int32_t y);
  // Nothing on an empty outline or after another close path.
  void ClosePath();
  // Only while no coordinate is recorded: only the first subpath of a
  // glyph carries its start point.
  void StartPoint(int32_t x, int32_t y);

  CValueArray<uint8_t> ops;
  CValueArray<int32_t> coords;
};

}  // namespace ZADADU
