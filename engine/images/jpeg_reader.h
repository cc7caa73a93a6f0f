// CJPEGReader: JPEG files through libjpeg, and the lossless re-write of a
// JPEG file's DCT data.
#pragma once

#include "images/image_reader.h"

namespace ZADADU {

class CJPEGReader : public CImageReader {
 public:
  int32_t GetFormat() const override { return kFormatJPEG; }
  bool IsCMYK() const override { return bitsPerPixel_ == 32; }
  EngineResult ReadInfo(CStream& stream, int32_t page) override;
  // page -1 keeps CMYK samples as stored; any other page inverts them.
  EngineResult ReadImage(CStream& stream, int32_t page) override;
  // The JFIF densities as stored, each under 72 reported as 0.
  EngineResult ReadResolution(CStream& stream, int32_t page, int32_t& x, int32_t& y) override;

  // Re-writes the JPEG file in `source` (from its position) into `target`
  // from its DCT coefficients, without decoding; the library writes its own
  // standard markers and nothing else is copied.
  static EngineResult Transcode(CStream& source, CStream& target);
};

}  // namespace ZADADU
