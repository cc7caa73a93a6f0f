// Where an image of page content has ink: its stored data decoded through
// its filters, its samples turned into device pixels, and the pixels that
// are not white found.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

class CColorSpace;
class CPDFImage;
struct ImportedImage;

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

// The stored samples decoded into rows of 8-bit device pixels: components
// (1 gray, 3 RGB, 4 CMYK) per pixel, no padding. Samples under 8 bits are
// unpacked per component; spaces that are not device spaces are converted
// to RGB. False when the data do not decode (kind left undecided).
EngineResult DecodeImageSamples(ImportedImage& image, std::vector<uint8_t>& pixels, int32_t* components);

}  // namespace ZADADU
