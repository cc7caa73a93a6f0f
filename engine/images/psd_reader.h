// Reader of the composite image of a PSD file.
#pragma once

#include "images/image_reader.h"

namespace ZADADU {

class CPSDReader : public CImageReader {
 public:
  int32_t GetFormat() const override { return kFormatPSD; }
  bool IsMinIsWhite() const override { return minIsWhite_; }
  bool IsCMYK() const override { return cmyk_; }
  EngineResult ReadInfo(CStream& stream, int32_t page) override;
  EngineResult ReadImage(CStream& stream, int32_t page) override;

 private:
  EngineResult Decode(const uint8_t* d, size_t n);

  bool minIsWhite_ = false;
  bool cmyk_ = false;
};

// Expands one PackBits row; returns the bytes written (at most outSize).
size_t UnpackBits(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

}  // namespace ZADADU
