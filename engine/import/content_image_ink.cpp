#include "import/content_image_ink.h"

#include <cstdint>

#include "images/image_errors.h"
#include "images/imported_image.h"
#include "images/pixel_buffer.h"
#include "import/content_image_info.h"
#include "output/color_space.h"

namespace ZADADU {

EngineResult FindImageInk(CPDFImage* image, uint32_t flags, ImageInkQuery* query) {
  *query = ImageInkQuery{};
  ImportedImage* imported = ImportedPartIfAny(image);
  // Images the engine made keep only their encoded form: measured whole.
  if (imported == nullptr) return 0;
  const bool mask = ImportedImageIsMask(*imported);
  // JPEG 2000 data without a colour space: 8-bit samples whose colours
  // only the codestream tells.
  const bool ownColours = !mask && imported->colorSpace == nullptr;
  const int32_t depth = mask ? 1 : ownColours ? 8 : imported->bitsPerComponent;
  const bool gray = !mask && !ownColours && imported->colorSpace->type == kCsDeviceGray;
  bool measure = false;
  if (depth == 1) measure = flags & 2;
  else if (ownColours) measure = flags & 12;
  else if (depth == 8) measure = gray ? (flags & 4) : (flags & 8);
  else measure = flags & 8;
  if (!measure) return 0;
  // The samples a hand-out gives, so that the box sees what is drawn.
  HandedPixels pixels;
  EngineResult r = DecodeImportedPixels(*imported, pixels);
  // A size past the cap or a depth PDF does not allow is measured whole.
  if (r == kImgReadError || r > 0) return 0;
  if (r < 0) return r;
  if (ownColours && !(flags & (pixels.kind == 2 && pixels.palette.empty() ? 4 : 8))) return 0;
  // One-bit gray stays as it is (a set bit is ink where it is black);
  // everything else becomes 8-bit device samples.
  if (!(pixels.bits == 1 && pixels.palette.empty()))
    if ((r = ConvertHandedPixels(pixels, pixels.kind)) < 0) return r;
  CPixelBuffer buffer;
  uint8_t* palette = nullptr;
  uint8_t* rows = pixels.rows.data();
  uint32_t size = static_cast<uint32_t>(pixels.rows.size());
  const uint32_t width = pixels.width, height = pixels.height;
  if (buffer.Attach(rows, size, true, width, height, static_cast<int32_t>(pixels.RowBytes()),
                    static_cast<uint8_t>(pixels.bits), false, pixels.kind == 1, pixels.inverted, palette, 0,
                    true) < 0)
    return 0;
  InkBounds ink;
  if (!buffer.FindInkBounds(pixels.kind, ink)) return 0;
  query->measured = true;
  query->width = width;
  query->height = height;
  query->hasInk = ink.left <= ink.right && ink.top <= ink.bottom;
  query->left = ink.left;
  query->right = ink.right + 1.0;
  query->top = ink.top;
  query->bottom = ink.bottom + 1.0;
  return 0;
}

}  // namespace ZADADU
