// CBMPWriter: uncompressed BMP files.
#pragma once

#include "images/image_writer.h"

namespace ZADADU {

class CBMPWriter : public CImageWriter {
 public:
  using CImageWriter::CImageWriter;
  // 1, 8, 24 and 32 bits per pixel (not CMYK); rows go bottom-up, each
  // padded to 4 bytes, colour bytes in blue-green-red order.
  EngineResult Write(CPixelBuffer& pixels, int32_t compression, int32_t level,
                     int32_t quality) override;
  const char* GetExtensionA() const override { return "bmp"; }
  const char16_t* GetExtensionW() const override { return u"bmp"; }
  int32_t GetFormat() const override { return 4; }
};

}  // namespace ZADADU
