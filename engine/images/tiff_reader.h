// CTIFFReader: TIFF files through libtiff, page by page.
#pragma once

#include "images/image_reader.h"

typedef struct tiff TIFF;

namespace ZADADU {

class CTIFFReader : public CImageReader {
 public:
  int32_t GetFormat() const override { return kFormatTIFF; }
  bool IsCMYK() const override { return bitsPerPixel_ == 32; }
  bool IsMinIsWhite() const override { return minIsWhite_; }
  // The resolution tags in pixels per inch, 0 when missing.
  void GetResolution(float& x, float& y) const override;
  // The number of directories, or a negative code.
  int32_t GetPageCount(CStream& stream) override;
  // Pages count from 1.
  EngineResult ReadInfo(CStream& stream, int32_t page) override;
  EngineResult ReadImage(CStream& stream, int32_t page) override;
  EngineResult ReadResolution(CStream& stream, int32_t page, int32_t& x, int32_t& y) override;

  // True when libtiff opens the stream; the position is kept.
  static bool Probe(CStream& stream);

  // 2 for device colours, 5 for Lab samples (with the range of a and b).
  int32_t ColorModel() const { return colorModel_; }
  const int16_t* LabRange() const { return labRange_; }

 private:
  // YCbCr data other than JPEG goes through the library's RGBA reader.
  EngineResult ReadThroughRGBA(TIFF* t, uint32_t width, uint32_t height);

  float xResolution_ = 0, yResolution_ = 0;
  bool minIsWhite_ = false;
  int32_t colorModel_ = 2;
  int16_t labRange_[4] = {-128, 127, -128, 127};
};

}  // namespace ZADADU
