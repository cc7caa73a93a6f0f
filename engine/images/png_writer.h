// CPNGWriter: PNG files through libpng.
#pragma once

#include "images/image_writer.h"

namespace ZADADU {

class CPNGWriter : public CImageWriter {
 public:
  using CImageWriter::CImageWriter;
  // 1 bit (gray, a min-is-white buffer inverted), 8 bits without palette
  // (gray), 24 (RGB) and 32 bits not CMYK (RGB with alpha). The image data
  // is stored without deflate compression.
  EngineResult Write(CPixelBuffer& pixels, int32_t compression, int32_t level,
                     int32_t quality) override;
  const char* GetExtensionA() const override { return "png"; }
  const char16_t* GetExtensionW() const override { return u"png"; }
  int32_t GetFormat() const override { return 2; }
};

}  // namespace ZADADU
