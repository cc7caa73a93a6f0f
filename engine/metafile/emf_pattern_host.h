// What the converter needs of the document to fill and stroke with hatch
// patterns. The document's metafile operation implements it; the converter
// runs without one when no pattern can be made (then hatches draw solid).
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
};

}  // namespace ZADADU
