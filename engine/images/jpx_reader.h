// CJPEG2000Reader: JP2 files and JPEG 2000 code streams through OpenJPEG,
// and PGX files through our own parser.
#pragma once

#include <memory>
#include <vector>

#include "images/image_reader.h"

namespace ZADADU {

class CJPXCodec;
struct PGXImage;

class CJPEG2000Reader : public CImageReader {
 public:
  CJPEG2000Reader();
  ~CJPEG2000Reader() override;
  int32_t GetFormat() const override { return kFormatJPEG2000; }
  bool IsCMYK() const override { return bitsPerPixel_ == 32; }
  // Size of the image area; bits per pixel = first precision x colour
  // channels: as many as the colour space names, else every component.
  EngineResult ReadInfo(CStream& stream, int32_t page) override;
  // What ReadInfo found: the first component's precision and the colour
  // channels.
  uint32_t Precision() const { return precision_; }
  uint32_t ColourChannels() const { return channels_; }
  // Gray (at least 4 bits), RGB and YCbCr (8 bits and more) and four
  // 8-bit components (CMYK), scaled to 8 bits per sample; channels past
  // the colours (opacity) are left out. A claim its data cannot stand
  // for, or larger than the bound set, is refused before decoding.
  EngineResult ReadImage(CStream& stream, int32_t page) override;
  // The largest image ReadImage decodes (the size an image's dictionary
  // gives); 0 leaves a side unbound.
  void BoundSize(uint32_t width, uint32_t height) {
    maxWidth_ = width;
    maxHeight_ = height;
  }

 private:
  uint32_t maxWidth_ = 0, maxHeight_ = 0;
  uint32_t precision_ = 0, channels_ = 0;
  struct Source;
  // Reads the rest of the stream and its header; with decode, the samples.
  EngineResult Open(CStream& stream, bool decode, Source& src);
};

}  // namespace ZADADU
