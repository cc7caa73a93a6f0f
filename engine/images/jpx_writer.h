// CJPEG2000Writer: JPEG 2000 code streams through OpenJPEG.
#pragma once

#include "images/image_writer.h"

namespace ZADADU {

class CJPEG2000Writer : public CImageWriter {
 public:
  using CImageWriter::CImageWriter;
  // 1 bit, 8 bits without palette (gray), 24 (RGB) and 32 bits CMYK. Level
  // 3 uses the irreversible wavelet for more than 1 bit per pixel, others
  // the reversible one. `rate` is a target rate as a fraction of the
  // unpacked size: whole numbers of 1 and more (all a quality can be) ask
  // for no rate limit, so every layer is kept.
  EngineResult Write(CPixelBuffer& pixels, int32_t compression, int32_t level,
                     int32_t rate) override;
  const char* GetExtensionA() const override { return "jpc"; }
  const char16_t* GetExtensionW() const override { return u"jpc"; }
  int32_t GetFormat() const override { return 5; }
};

// Resolution levels the encoder can use for an image of this size: the
// smaller side must hold 2^(levels - 1) samples; at most 6.
int32_t JPXResolutionLevels(uint32_t width, uint32_t height);

}  // namespace ZADADU
