// CPNGReader: PNG files through libpng.
#pragma once

#include "images/image_reader.h"

namespace ZADADU {

class CPNGReader : public CImageReader {
 public:
  int32_t GetFormat() const override { return kFormatPNG; }
  // The pHYs values in pixels per inch, 72 x 72 without pHYs.
  void GetResolution(float& x, float& y) const override;
  // Bits per pixel: 24 for colour, else the bit depth (16 reads as 8).
  EngineResult ReadInfo(CStream& stream, int32_t page) override;
  // The low byte of 16-bit samples is stripped; alpha (of samples or of
  // palette entries) is laid over white; palettes stay.
  EngineResult ReadImage(CStream& stream, int32_t page) override;
  EngineResult ReadResolution(CStream& stream, int32_t page, int32_t& x, int32_t& y) override;

 private:
  float xResolution_ = 72.0f, yResolution_ = 72.0f;
};

}  // namespace ZADADU
