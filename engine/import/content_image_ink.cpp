#include "import/content_image_ink.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "images/image_errors.h"
#include "images/imported_image.h"
#include "images/pixel_buffer.h"
#include "import/decode_filters.h"
#include "import/filter_chain.h"
#include "output/color_space.h"

namespace ZADADU {

EngineResult DecodeImageSamples(ImportedImage& image, std::vector<uint8_t>& pixels, int32_t* components) {
  const uint32_t width = static_cast<uint32_t>(std::max(image.width, 0));
  const uint32_t height = static_cast<uint32_t>(std::max(image.height, 0));
  if (width == 0 || height == 0 || uint64_t{width} * height > kMaxImagePixels) return 1;
  StoredImageData stored(image);
  if (stored.Result() < 0) return stored.Result();
  if (image.data.GetBufferSize() == 0) return 1;
  CColorSpace* space = image.colorSpace;
  const bool mask = image.imageMask || space == nullptr;
  uint32_t bits = mask ? 1 : static_cast<uint32_t>(image.bitsPerComponent);
  uint32_t comps = mask ? 1 : static_cast<uint32_t>(std::clamp(space->GetComponentCount(), 1, 32));

  FilterBuffer buffer;
  buffer.data = image.data.GetPointerAt(0);
  buffer.length = static_cast<int32_t>(std::min<uint32_t>(image.data.GetBufferSize(), INT32_MAX));
  buffer.width = static_cast<int32_t>(width);
  buffer.height = static_cast<int32_t>(height);
  buffer.bitsPerComponent = static_cast<int32_t>(bits);
  const int32_t type = mask ? kCsDeviceGray : space->type;
  buffer.colorKind = type == kCsIndexed ? 8 : type == kCsDeviceCMYK ? 1 : type == kCsDeviceGray ? 2 : 0;
  FilterBufferOwner owned{buffer};
  bool& ownsData = owned.ownsData;
  bool& ownsAux = owned.ownsAux;
  bool pixelsOut = false;  // a JPEG or JPEG 2000 decoder made device pixels
  if (!image.filters.entries.empty()) {
    const int32_t kindBefore = image.filters.entries.empty() ? 0 : image.filters.entries.back().kind;
    const EngineResult r = DecodeFilterChain(buffer, 0x2, &ownsData, &ownsAux, image.filters, false);
    if (r < 0) return r == kOutOfMemory ? r : 1;
    if (buffer.status != 0) return 1;
    pixelsOut = kindBefore == kFilterDCT || kindBefore == kFilterJPX;
  }
  if (pixelsOut) {
    comps = static_cast<uint32_t>(std::clamp(buffer.components, 1, 4));
    bits = 8;
  }
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return 1;
  const uint64_t rowBytes = (uint64_t{comps} * bits * width + 7) / 8;
  if (buffer.data == nullptr || rowBytes * height > static_cast<uint64_t>(std::max(buffer.length, 0))) return 1;

  const bool indexed = !mask && !pixelsOut && type == kCsIndexed;
  const bool device = mask || pixelsOut || type == kCsDeviceGray || type == kCsDeviceRGB || type == kCsDeviceCMYK;
  const uint32_t outComps = device ? (comps == 2 ? 1 : comps) : 3;
  *components = static_cast<int32_t>(outComps);
  try {
    pixels.assign(uint64_t{width} * height * outComps, 0);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const uint32_t maxValue = (1u << std::min(bits, 8u)) - 1;
  // Image masks paint where the sample is 0, or 1 with Decode [1 0].
  const bool maskInverted = image.decode.GetCount() >= 2 && image.decode[0] > 0.5f;
  uint8_t in[CColorSpace::kMaxComponents] = {};
  uint8_t out[CColorSpace::kMaxComponents] = {};
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = buffer.data + rowBytes * y;
    uint8_t* target = pixels.data() + uint64_t{y} * width * outComps;
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < comps && c < CColorSpace::kMaxComponents; ++c) {
        const uint32_t v = RowSample(row, uint64_t{x} * comps + c, bits);
        in[c] = indexed || bits >= 8 ? static_cast<uint8_t>(v) : static_cast<uint8_t>(v * 255 / maxValue);
      }
      if (mask) {
        const bool paints = (in[0] != 0) == maskInverted;
        target[x] = paints ? 0 : 255;
      } else if (device) {
        std::copy(in, in + outComps, target + uint64_t{x} * outComps);
      } else {
        space->ToRGB(in, out);
        std::copy(out, out + 3, target + uint64_t{x} * 3);
      }
    }
  }
  return 0;
}

EngineResult FindImageInk(CPDFImage* image, uint32_t flags, ImageInkQuery* query) {
  *query = ImageInkQuery{};
  ImportedImage* imported = ImportedPartIfAny(image);
  // Images the engine made keep only their encoded form: measured whole.
  if (imported == nullptr) return 0;
  const bool mask = imported->imageMask || imported->colorSpace == nullptr;
  const int32_t depth = mask ? 1 : imported->bitsPerComponent;
  const bool gray = !mask && imported->colorSpace->type == kCsDeviceGray;
  bool measure = false;
  if (depth == 1) measure = flags & 2;
  else if (depth == 8) measure = gray ? (flags & 4) : (flags & 8);
  else measure = flags & 8;
  if (!measure) return 0;
  std::vector<uint8_t> pixels;
  int32_t components = 0;
  const EngineResult r = DecodeImageSamples(*imported, pixels, &components);
  if (r < 0) return r;
  if (r > 0) return 0;
  CPixelBuffer buffer;
  uint8_t* block = pixels.data();
  uint32_t size = static_cast<uint32_t>(pixels.size());
  uint8_t* palette = nullptr;
  const uint32_t width = static_cast<uint32_t>(imported->width), height = static_cast<uint32_t>(imported->height);
  if (buffer.Attach(block, size, true, width, height, static_cast<int32_t>(width * components),
                    static_cast<uint8_t>(8 * components), false, components == 4, false, palette, 0, true) < 0)
    return 0;
  InkBounds ink;
  if (!buffer.FindInkBounds(components == 4 ? 1 : components == 3 ? 0 : 2, ink)) return 0;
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
