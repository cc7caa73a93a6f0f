// CJPEGWriter: JPEG files and DCT data through libjpeg.
#pragma once

#include "images/image_writer.h"

namespace ZADADU {

class CJPEGWriter : public CImageWriter {
 public:
  using CImageWriter::CImageWriter;
  // 8 bits without palette (gray), 24 (RGB) and 32 bits (CMYK when the
  // buffer is CMYK, else the fourth byte is dropped). A quality above 100
  // is taken in tenths, 0 means 100; level 3 optimises the Huffman tables.
  EngineResult Write(CPixelBuffer& pixels, int32_t compression, int32_t level,
                     int32_t quality) override;
  const char* GetExtensionA() const override { return "jpg"; }
  const char16_t* GetExtensionW() const override { return u"jpg"; }
  int32_t GetFormat() const override { return 1; }
  // CMYK samples go out as they are, for PDF data whose readers take DCT
  // samples as stored; files carry them inverted under the Adobe marker,
  // as their readers expect.
  void KeepCmykAsStored() noexcept { invertCmyk_ = false; }

 private:
  bool invertCmyk_ = true;
};

}  // namespace ZADADU
