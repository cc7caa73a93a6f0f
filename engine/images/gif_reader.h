// Reader of the first image of a GIF file (LZW, interlace, transparency).
#pragma once

#include "images/image_reader.h"

namespace ZADADU {

class CGIFReader : public CImageReader {
 public:
  int32_t GetFormat() const override { return kFormatGIF; }
  EngineResult ReadInfo(CStream& stream, int32_t page) override;
  EngineResult ReadImage(CStream& stream, int32_t page) override;

  bool HasTransparency() const { return hasTransparency_; }
  uint8_t TransparentIndex() const { return transparentIndex_; }

 private:
  EngineResult Parse(const uint8_t* d, size_t n, bool decode);

  uint32_t storedWidth_ = 0;
  bool hasTransparency_ = false;
  uint8_t transparentIndex_ = 0;
};

// Decodes GIF LZW data (sub-blocks already joined) into out[0, outSize).
// Returns the number of bytes produced.
size_t DecodeGifLzw(const uint8_t* data, size_t size, uint32_t minCodeSize, uint8_t* out,
                    size_t outSize);

}  // namespace ZADADU
