// CTIFFWriter: TIFF files through libtiff; every Write adds a page and
// Close ends the file.
#pragma once

#include <memory>

#include "images/image_writer.h"

typedef struct tiff TIFF;

namespace ZADADU {

class CTIFFStream;

class CTIFFWriter : public CImageWriter {
 public:
  explicit CTIFFWriter(CStream& target);
  ~CTIFFWriter() override;
  // 1 bit, 8 bits without palette, 24 and 32 bits (not blue-green-red).
  // compression: 0 and 6 Deflate (level 0, 2, 3 gives zip quality 0, 1, 9),
  // 1 JPEG, 2 CCITT Group 3, 3 Group 4, 4 LZW.
  EngineResult Write(CPixelBuffer& pixels, int32_t compression, int32_t level,
                     int32_t quality) override;
  EngineResult Close() override;
  const char* GetExtensionA() const override { return "tif"; }
  const char16_t* GetExtensionW() const override { return u"tif"; }
  int32_t GetFormat() const override { return 0; }

 private:
  std::unique_ptr<CTIFFStream> tiff_;
};

// Sets the tags every page this engine writes has: size, one strip,
// orientation, contiguous planes and untyped samples.
void SetCommonTIFFTags(TIFF* t, uint32_t width, uint32_t height);

// Writes the buffer's rows as scanlines of a 1-strip page, each copied
// first (libtiff may encode in place): inverted, or put from blue-green-red
// into red-green-blue order (24 bits). 0 or the compress error.
EngineResult WriteTIFFScanlines(TIFF* t, const CPixelBuffer& pixels, bool invert, bool bgr);

}  // namespace ZADADU
