// What the converter needs of the document to fill and stroke with hatch
// patterns and to paint gradients. The document's metafile operation
// implements it; the converter runs without one when no pattern can be made
// (hatches then draw solid and gradients are left out).
#pragma once

#include <cstdint>

namespace ZADADU {

class KeyedHandleList;

class CEMFPatternHost {
 public:
  virtual ~CEMFPatternHost() = default;
  // A hatch tiling pattern of the document: style 0 to 5, colour and
  // background packed in the conversion's colour kind, background -15 for
  // none. Its handle (never 0), or a negative code.
  virtual int32_t CreateStdPattern(int32_t style, double lineWidth, double distance,
                                   uint32_t colour, int32_t background) = 0;
  // The document's hatch-pattern cache, keyed by (style, colour, background).
  virtual KeyedHandleList& HatchPatterns() = 0;
  // Registers the pattern as a resource of the open page and returns its
  // resource name ("/..."), or null when that fails.
  virtual const char* UsePattern(int32_t handle) = 0;
  // An axial shading from (x1, y1) to (x2, y2) in user space between two
  // Windows RGB colours, registered with the open page; its resource name,
  // or null when memory runs out.
  virtual const char* UseAxialShading(double x1, double y1, double x2, double y2,
                                      uint32_t colour1, uint32_t colour2) = 0;
};

}  // namespace ZADADU
