// What the whole-page bitmap needs of the document: its resolution, the
// bitmap placed as the page's one image, and fonts found for drawing only.
// The document's metafile operation implements it; without one the walk
// never asks for the bitmap.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "platform/raster_memory.h"

namespace ZADADU {

class CEMFFontHost;

class CEMFPageHost {
 public:
  virtual ~CEMFPageHost() = default;
  // Pixels per inch of the document's bitmaps.
  virtual double Resolution() const = 0;
  // 24-bit rows (B, G, R, each padded to 4 bytes) at the start of the
  // memory given, which the host may keep; a negative height puts the top
  // row first. Placed at (x, y) with w x h points, Flate at the best level
  // and without transparency. 0 or more, or a negative code.
  virtual EngineResult InsertPageBitmap(RasterMemory rows, int32_t width, int32_t height, double x, double y,
                                        double w, double h) = 0;
  // Fonts looked up for the replay: nothing is added to the document's
  // font list or to the page.
  virtual CEMFFontHost* ReplayFonts() = 0;
};

}  // namespace ZADADU
