// Where an image of page content has ink: its samples decoded as a
// hand-out decodes them, turned into device pixels, and the pixels that
// are not white found.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class CPDFImage;

struct ImageInkQuery {
  bool measured = false;  // false: the flags or the data leave the image as a whole
  bool hasInk = false;
  // Pixels, rows from the top; right and bottom one past the ink.
  double left = 0, top = 0, right = 0, bottom = 0;
  double width = 1, height = 1;
};

// By the bounding-box flags (2: 1-bit images, 4: 8-bit gray images,
// 8: all others) whether the image is measured, and where its ink lies.
// Data that cannot be decoded leave it unmeasured; 0 or a code.
EngineResult FindImageInk(CPDFImage* image, uint32_t flags, ImageInkQuery* query);

}  // namespace ZADADU
