#include "import/content_image_info.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "images/imported_image.h"
#include "import/content_image_ink.h"
#include "import/decode_filters.h"
#include "output/color_space.h"

namespace ZADADU {

namespace {

int32_t KindOfComponents(int32_t components) { return components == 4 ? 1 : components == 3 ? 0 : 2; }

}  // namespace

EngineResult GetImageInfo(CPDFImage* image, bool decodeAll, TPDFImage& info, std::vector<uint8_t>& pixels) {
  std::memset(&info, 0, sizeof info);
  pixels.clear();
  info.Image = image;
  if (image == nullptr) return 0;
  ImportedImage* imported = ImportedPartIfAny(image);
  // Images the engine made are described by the caller.
  if (imported == nullptr) return 1;
  info.Width = imported->width;
  info.Height = imported->height;
  info.ImageMask = imported->imageMask ? 1 : 0;
  info.Intent = imported->intent;
  info.SMaskInData = imported->sMaskInData;
  info.MaskImage = imported->softMask;
  if (imported->decode.GetCount() > 0) info.Decode = &imported->decode[0];
  const int32_t last = imported->filters.entries.empty() ? 0 : imported->filters.entries.back().kind;
  info.OrgFilter = last;
  CColorSpace* space = imported->colorSpace;
  const int32_t storedComponents =
      imported->imageMask || space == nullptr ? 1 : std::clamp(space->GetComponentCount(), 1, 32);
  const bool compressedPixels = last == kFilterDCT || last == kFilterJPX;
  if (!compressedPixels || decodeAll) {
    int32_t components = 0;
    const EngineResult r = DecodeImageSamples(*imported, pixels, &components);
    if (r < 0) return r;
    if (r == 0) {
      info.Buffer = pixels.data();
      info.BufSize = static_cast<uint32_t>(pixels.size());
      info.BitsPerPixel = 8 * components;
      info.NumComponents = components;
      info.ColorSpace = KindOfComponents(components);
      info.ScanLineLength = imported->width * components;
      return 0;
    }
    pixels.clear();
  }
  // Handed out as stored: the caller sees the filter still to apply.
  info.Buffer = imported->data.GetBufferSize() > 0 ? imported->data.GetPointerAt(0) : nullptr;
  info.BufSize = imported->data.GetBufferSize();
  info.Filter = last != 0 ? last : -1;
  info.NumComponents = storedComponents;
  info.BitsPerPixel = (imported->imageMask ? 1 : imported->bitsPerComponent) * storedComponents;
  info.ColorSpace = storedComponents == 4 ? 1 : storedComponents == 3 ? 0 : 2;
  return 0;
}

}  // namespace ZADADU
