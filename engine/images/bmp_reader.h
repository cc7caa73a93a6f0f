// Readers of BMP files and of packed bitmaps (info header, colour table
// and pixels, as metafile records carry them).
#pragma once

#include "images/image_reader.h"
#include "images/packed_dib_header.h"

namespace ZADADU {

class CBMPReader : public CImageReader {
 public:
  int32_t GetFormat() const override { return kFormatBMP; }
  bool IsBGR() const override { return bgr_; }
  bool IsMinIsWhite() const override { return minIsWhite_; }
  void GetResolution(float& x, float& y) const override;
  EngineResult ReadInfo(CStream& stream, int32_t page) override;
  EngineResult ReadImage(CStream& stream, int32_t page) override;
  EngineResult ReadResolution(CStream& stream, int32_t page, int32_t& x, int32_t& y) override;

  // Offset of a JPEG or PNG image embedded in a BMP file: 14 plus the
  // header size, with bit 30 set for JPEG; 0 for other compressions.
  static EngineResult ProbeFileEmbeddedImage(CStream& stream);

 protected:
  // Decodes a packed bitmap held in dib[0, size). pixelStart, when not
  // negative, is where the pixel rows start (the file's bits offset).
  EngineResult DecodeBitmap(const uint8_t* dib, size_t size, int64_t pixelStart);
  // Header check of ReadInfo on a packed bitmap.
  EngineResult CheckHeader(const uint8_t* dib, size_t size);
  static EngineResult HeaderResolution(const uint8_t* dib, size_t size, int32_t& x,
                                       int32_t& y);

  bool bgr_ = true;
  bool minIsWhite_ = false;
  float xRes_ = 0, yRes_ = 0;
  uint32_t rasterOp_ = 0;
  uint32_t usage_ = kDibUsageUnknown;
  const uint8_t* logPalette_ = nullptr;  // 4 bytes per entry: R, G, B, flags
  uint32_t logPaletteCount_ = 0;
};

class CBMPMemoryReader : public CBMPReader {
 public:
  // The converter's logical palette, for colour tables of palette indexes.
  // Not copied: it must outlive the reader's ReadImage.
  void SetLogicalPalette(const uint8_t* entries, uint32_t count) {
    logPalette_ = entries;
    logPaletteCount_ = count;
  }
  // What the record's colour table holds (kDibRgbColors, kDibPalColors);
  // unknown by default, told then by the bytes beside uncompressed rows.
  void SetColorUsage(uint32_t usage) { usage_ = usage; }
  EngineResult ReadInfo(CStream& stream, int32_t page) override;
  // word: the raster-operation word; bit 24 set asks for per-pixel alpha.
  EngineResult ReadImage(CStream& stream, int32_t word) override;
  EngineResult ReadResolution(CStream& stream, int32_t page, int32_t& x, int32_t& y) override;

  // Header size with bit 30 set for an embedded JPEG, the header size for
  // PNG, 0 for other compressions and the core header; kImgReadError for
  // a short or unknown header.
  static EngineResult ProbeEmbeddedImage(CStream& stream);
};

// The 256-entry palette used for palette indexes the logical palette lacks.
const uint8_t* DefaultPalette256();

}  // namespace ZADADU
