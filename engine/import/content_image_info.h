// An image of page content described for a caller: its data decoded through
// its filters into rows of device samples (or palette indexes with their
// palette), converted as the caller's flags ask, or left encoded with the
// filter still to apply named.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/result.h"
#include "foundation/stream.h"
#include "import/filter_list.h"
#include "kestrova.h"

namespace ZADADU {

class CPDF;
class CPDFImage;
struct ImportedImage;

// Bytes in one malloc block, so that a decoder's block is handed over to
// the caller rather than copied. assign and resize throw std::bad_alloc.
class PixelRows {
 public:
  PixelRows() = default;
  ~PixelRows() { std::free(data_); }
  PixelRows(PixelRows&& other) noexcept { swap(other); }
  PixelRows& operator=(PixelRows&& other) noexcept {
    PixelRows gone;
    gone.swap(other);
    swap(gone);
    return *this;
  }
  PixelRows(const PixelRows&) = delete;
  PixelRows& operator=(const PixelRows&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { PixelRows().swap(*this); }
  void swap(PixelRows& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  void assign(const uint8_t* first, const uint8_t* last);
  void assign(size_t n, uint8_t value);
  // Keeps the bytes there are; new ones are 0.
  void resize(size_t n);
  // Takes a malloc block of at least n bytes.
  void Adopt(uint8_t* block, size_t n) {
    std::free(data_);
    data_ = block;
    size_ = n;
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Decoded pixels in unpadded rows.
struct HandedPixels {
  PixelRows rows;
  std::vector<uint8_t> palette;  // entries of the kind's component count
  int32_t bits = 0;              // 1, 2, 4, 8 (gray or palette index), 24, 32
  int32_t kind = 2;              // 0 RGB, 1 CMYK, 2 gray: of the samples or the palette entries
  bool inverted = false;         // 1 bit without palette: a set bit is black
  uint32_t width = 0, height = 0;
  uint64_t RowBytes() const { return (uint64_t(bits) * width + 7) / 8; }
  uint32_t PaletteCount() const;
};

// What a hand-out owns until the caller's callback returns.
struct ImageHandOut {
  HandedPixels pixels;
  CStream encoded{128};  // an engine image's data, read back
  FilterList filters;    // an engine image's filter
  uint8_t colorKey[8] = {};
  void Clear();
};

// Conversion flags of the record: 0x02 JPEG and JPEG 2000 data decoded too,
// 0x08 dithered to 1 bit, 0x10 gray, 0x20 RGB, 0x40 CMYK, 0x80 left encoded.
// Fills info for the image (clearing it first; InlineImage and the
// resolution are the caller's). 0 or a negative code; data that do not
// decode are handed out as stored with their filter named.
EngineResult GetImageInfo(CPDF& document, CPDFImage* image, uint32_t flags, TPDFImage& info, ImageHandOut& out);

// Whether an imported image is a stencil: an image mask, or an image
// without a colour space that is not JPEG 2000 data (whose codestream
// gives its colours).
bool ImportedImageIsMask(const ImportedImage& image);

// The samples of an imported image as a hand-out with flag 0x02 gives
// them (decode arrays, BlackIs1 and palettes honoured). 0 when out holds
// pixels, 1 when the data do not decode, or a negative code (the image
// error for a size past the pixel cap or a depth PDF does not allow).
EngineResult DecodeImportedPixels(ImportedImage& image, HandedPixels& out);

// The record's decoded pixels (palette, 1-bit and gray rows too) as 8-bit
// gray (kind 2), RGB (0) or CMYK (1) rows. 0 or a negative code.
EngineResult HandedPixelsFromRecord(const TPDFImage& info, HandedPixels& out);
EngineResult ConvertHandedPixels(HandedPixels& pixels, int32_t kind);
EngineResult DitherHandedPixels(HandedPixels& pixels);

}  // namespace ZADADU
