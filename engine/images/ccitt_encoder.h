// CFaxWriter: CCITT Group 3 and Group 4 data of a 1-bit image, encoded by
// libtiff. The stream is left holding the 8-byte TIFF header followed by
// the raw fax data, without the TIFF directory.
#pragma once

#include "images/image_writer.h"

namespace ZADADU {

class CFaxWriter : public CImageWriter {
 public:
  using CImageWriter::CImageWriter;
  // compression 2: Group 3 with byte-aligned end-of-line codes; 3: Group 4.
  EngineResult Write(CPixelBuffer& pixels, int32_t compression, int32_t level,
                     int32_t quality) override;
  const char* GetExtensionA() const override { return ""; }
  const char16_t* GetExtensionW() const override { return u""; }
  int32_t GetFormat() const override { return 0; }
};

}  // namespace ZADADU
