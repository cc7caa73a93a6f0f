// Decoded pixels of one image: rows, layout, palette and the flags that
// say how the bytes are read, with conversions between the layouts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/result.h"
#include "foundation/stream.h"
#include "images/color_math.h"

namespace ZADADU {

// Row description: row r (0 = top) starts at rowBase + rowOffset + r * stride.
struct RowView {
  int32_t rowOffset = 0;
  uint8_t* rowBase = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t stride = 0;

  uint8_t* Row(uint32_t r) const {
    return rowBase + rowOffset + static_cast<int64_t>(r) * stride;
  }
};

// Pixel rectangle with y counted upward from the bottom edge of the image.
struct PixelRect {
  int32_t left = 0, bottom = 0, right = 0, top = 0;
};

// Ink box; rows counted from the top (bottom is the largest ink row).
struct InkBounds {
  int32_t left = 0, bottom = 0, right = 0, top = 0;
};

class CPixelBuffer {
 public:
  CPixelBuffer() = default;
  ~CPixelBuffer();
  CPixelBuffer(const CPixelBuffer&) = delete;
  CPixelBuffer& operator=(const CPixelBuffer&) = delete;

  // Bytes of one row of `width` pixels of `bits` each, padded to `alignment`
  // bits (8, 16, 24 or 32). 64-bit so that huge widths cannot wrap.
  static uint64_t RowBytes(uint32_t bits, uint32_t width, uint32_t alignment);

  // Takes the block and layout; ownership of an unborrowed block (and of
  // an unborrowed palette) moves here and the caller's pointers are
  // cleared. Fails with kImgBufferTooShort when the rows do not fit into
  // pixelSize; then nothing is taken.
  EngineResult Attach(uint8_t*& pixels, uint32_t& pixelSize, bool borrowed, uint32_t width,
                      uint32_t height, int32_t stride, uint8_t bitsPerPixel, bool reversed,
                      bool cmyk, bool minIsWhite, uint8_t*& palette, uint32_t paletteCount,
                      bool paletteBorrowed);
  void FreePixels();
  // Pixels of a block of our own given whole, `bytes` of it from its
  // start on (0: none): Flate rows are predicted in the block when the tag
  // bytes fit. Cleared with the pixels.
  void SetPixelsWritable(uint32_t bytes) { writableBytes_ = bytes; }
  void FreePalette();
  void DropPalette();
  // Allocates the scratch block (RowBytes x height) and describes it in
  // target; returns its size or kOutOfMemory.
  EngineResult AllocRows(uint8_t bitsPerPixel, uint32_t alignment, RowView& target);
  EngineResult AllocRowsFor(uint32_t width, uint32_t height, uint8_t bitsPerPixel,
                            uint32_t alignment, RowView& target);
  void AdoptRows(const RowView& target, uint32_t size);
  // Hands the owned palette block and its byte size over; the caller frees it.
  void TakePalette(uint8_t*& block, uint32_t& byteSize);
  void FlipRowOrder();

  EngineResult ConvertToRGB(PackedColor colour1, PackedColor colour0, uint32_t alignment);
  EngineResult ConvertToCMYK(PackedColor colour1, PackedColor colour0, uint32_t alignment);
  EngineResult ConvertToGray(PackedColor colour1, PackedColor colour0, uint32_t alignment);

  EngineResult ConvertPalette(int32_t kind, uint32_t alignment);
  EngineResult AlignRows(uint32_t alignment);
  EngineResult ConvertPaletteAndAlign(int32_t kind, uint32_t alignment);
  int32_t FindPaletteIndex(int32_t kind, PackedColor colour) const;
  // A new malloc'd table of one gray byte per palette entry.
  EngineResult BuildGrayTable(int32_t kind, uint8_t*& table) const;
  EngineResult SetMonoPalette(int32_t kind, PackedColor colour1, PackedColor colour0);

  EngineResult Crop(const PixelRect* rect);
  bool FindInkBounds(int32_t kind, InkBounds& bounds) const;
  void InvertBits();
  void SwapRedBlue();

  // Resampling, dithering and quantising.
  EngineResult Resample(uint32_t width, uint32_t height, uint32_t alignment, int32_t kind);
  EngineResult DitherTo1Bit(uint32_t alignment);
  EngineResult QuantizeTo8Bit(uint32_t count, uint32_t alignment);

  // Compresses the rows into `stream` with the filter chosen for the layout
  // (written back into `filter`); the pixel block is gone afterwards. kind
  // is the target colour kind for conversions the encoders need.
  EngineResult Encode(CStream& stream, int32_t kind, int32_t& filter, int32_t level,
                      int32_t quality);

  RowView View() const { return RowView{rowOffset_, rowBase_, width_, height_, stride_}; }
  uint8_t BitsPerPixel() const { return bitsPerPixel_; }
  uint8_t* Pixels() const { return pixels_; }
  uint32_t PixelSize() const { return pixelSize_; }
  uint8_t* Palette() const { return palette_; }
  uint32_t PaletteCount() const { return paletteCount_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  int32_t Stride() const { return stride_; }
  uint8_t* TopRow() const { return rowBase_ + rowOffset_; }
  bool Reversed() const { return reversed_; }
  bool IsCMYK() const { return cmyk_; }
  bool MinIsWhite() const { return minIsWhite_; }
  bool PixelsBorrowed() const { return pixelsBorrowed_; }
  // Components per pixel of rows Encode compressed with the PNG Up
  // predictor (a tag byte before each row); 0 when they went out plain.
  uint8_t PredictedColors() const { return predictedColors_; }
  bool PaletteBorrowed() const { return paletteBorrowed_; }
  void SetMinIsWhite(bool on) { minIsWhite_ = on; }
  uint32_t PaletteEntryBytes() const { return cmyk_ ? 4 : 3; }

 private:
  // Converts every pixel into a new block of 8, 24 or 32 bits (gray, RGB,
  // CMYK). Returns 1 when the layout has no conversion (left unchanged).
  EngineResult ConvertRows(int32_t targetKind, PackedColor colour1, PackedColor colour0,
                           uint32_t alignment);
  void FinishConversion(const RowView& target, uint32_t size, uint8_t bits, bool cmyk);
  void ConvertRgbInPlace(uint32_t rowOut);
  // Top-down rows of 8-bit components, none of them padded, as PNG Up rows
  // of stride_ + 1 bytes in the writable block; false, and the rows left as
  // they are, for other rows or when the block is too short.
  bool PredictRowsUp();
  void SetGeometry(uint32_t width, uint32_t height, int32_t stride);

  uint8_t bitsPerPixel_ = 0;
  uint8_t* pixels_ = nullptr;
  uint32_t pixelSize_ = 0;
  uint32_t paletteCount_ = 0;
  uint8_t* palette_ = nullptr;
  bool pixelsBorrowed_ = false;
  uint32_t writableBytes_ = 0;
  uint8_t predictedColors_ = 0;
  bool paletteBorrowed_ = false;
  bool reversed_ = false;
  bool cmyk_ = false;
  bool minIsWhite_ = false;
  int32_t rowOffset_ = 0;
  uint8_t* rowBase_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int32_t stride_ = 0;
  uint8_t* scratch_ = nullptr;
};

bool IsValidAlignment(uint32_t alignment);

}  // namespace ZADADU
