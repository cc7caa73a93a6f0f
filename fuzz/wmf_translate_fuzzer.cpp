// Translates the input as a Windows metafile, plain and as if behind a
// placeable header, loads it through the converter and walks the result
// into pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "metafile/emf_converter.h"
#include "platform/raster_sink.h"
#include "platform/wmf_translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ZADADU;
  if (size > 0xFFFFFFFFu) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  for (const bool placeable : {false, true}) {
    WmfTranslation picture;
    picture.placeable = placeable;
    picture.box[2] = picture.box[3] = 100;
    picture.xExt = placeable ? 2540 : 0;
    picture.yExt = placeable ? 2540 : 0;
    std::vector<uint8_t> emf;
    TranslateWmf(data, n, picture, emf);
  }
  CEMFConverter converter(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  if (converter.LoadBuffer(data, n, nullptr, 64, 64) < 0) return 0;
  int32_t w = 0, h = 0;
  PDFMatrix toPixels;
  converter.BitmapGeometry(72, w, h, toPixels);
  CRasterSink sink(w, h, 1.0);
  if (sink.Ok()) converter.ReplayInto(sink, toPixels, nullptr);
  return 0;
}
