/*
 * Holds one image as a packed pixel block with an optional palette, and converts it between
 * depths, colour layouts, row alignments and row orders. Conversions that need a new block share
 * one path: AllocRows fills scratch_ with zeroed rows, the loops read the old pixels through a
 * RowView, and AdoptRows frees the old block and takes scratch_ over. Code outside may lend pixels
 * or a palette, so each has a borrowed flag that decides whether it is freed. The flags reversed_,
 * cmyk_ and minIsWhite_ say how the bytes are to be read, and a conversion that rewrites the bytes
 * has to reset them in the same step.
 */
#include "images/pixel_buffer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "images/image_errors.h"
#include "images/pixel_access.h"

namespace ZADADU {

bool IsValidAlignment(uint32_t alignment) {
  return alignment == 8 || alignment == 16 || alignment == 24 || alignment == 32;
}

// Adds the padding bits, drops to whole bytes, then masks off the low byte bits. With 5 pixels of
// 24 bits and alignment 32: 120 + 31 = 151, 151 >> 3 = 18, and clearing the low two bits gives 16
// bytes for 15 bytes of data. The product is taken in 64 bits, so a large width cannot wrap.
uint64_t CPixelBuffer::RowBytes(uint32_t bits, uint32_t width, uint32_t alignment) {
  const uint64_t pad = (alignment - 1) & 0xFF;
  return ((uint64_t{bits} * width + pad) >> 3) & (~pad >> 3);
}

// scratch_ is still set here only when an allocated target was never adopted; it is always owned,
// so no borrowed flag guards it.
CPixelBuffer::~CPixelBuffer() {
  FreePixels();
  FreePalette();
  std::free(scratch_);
}

// Takes rowBase_ from pixels_, so pixels_ must be set first. A negative stride means the top row
// is last in memory: with stride -16 and 3 rows the offset is 32, and the rows start at 32, 16 and
// 0.
void CPixelBuffer::SetGeometry(uint32_t width, uint32_t height, int32_t stride) {
  width_ = width;
  height_ = height;
  stride_ = stride;
  rowBase_ = pixels_;
  rowOffset_ = (stride < 0 && height > 0)
                   ? static_cast<int32_t>(-static_cast<int64_t>(stride) * (height - 1))
                   : 0;
}

// Ownership of blocks that are not borrowed passes on entry: the caller's pointers are cleared
// before the checks, and a refused block is freed here. The caller must therefore not free them
// after a failure either. Borrowed blocks stay with the caller and have to outlive their use here.
EngineResult CPixelBuffer::Attach(uint8_t*& pixels, uint32_t& pixelSize, bool borrowed,
                                  uint32_t width, uint32_t height, int32_t stride,
                                  uint8_t bitsPerPixel, bool reversed, bool cmyk,
                                  bool minIsWhite, uint8_t*& palette, uint32_t paletteCount,
                                  bool paletteBorrowed) {
  FreePixels();
  FreePalette();
  predictedColors_ = 0;
  uint8_t* block = pixels;
  uint32_t blockSize = pixelSize;
  uint8_t* pal = palette;
  if (!borrowed) {
    pixels = nullptr;
    pixelSize = 0;
  }
  if (!paletteBorrowed) palette = nullptr;

  // Rows must lie inside the block: (height - 1) * |stride| + one row.
  const uint64_t absStride = stride < 0 ? uint64_t(-int64_t(stride)) : uint64_t(stride);
  // The last row needs only its data, not the full stride: 3 rows of 5 bytes with stride 8 fit in
  // 2 * 8 + 5 = 21 bytes.
  const uint64_t rowData = (uint64_t{bitsPerPixel} * width + 7) >> 3;
  // This limit lets SetGeometry keep the offset of the top row in 32 bits.
  bool fits = absStride * (height ? height - 1 : 0) <= 0x7FFFFFFF;
  // A null block or an empty image skips the size check, so a buffer can carry its geometry
  // without pixels.
  if (block && height > 0 && width > 0)
    fits = fits && absStride >= rowData && absStride * (height - 1) + rowData <= blockSize;
  if (!fits) {
    if (!borrowed) std::free(block);
    if (!paletteBorrowed) std::free(pal);
    return kImgBufferTooShort;
  }

  pixels_ = block;
  pixelSize_ = blockSize;
  pixelsBorrowed_ = borrowed;
  bitsPerPixel_ = bitsPerPixel;
  reversed_ = reversed;
  cmyk_ = cmyk;
  minIsWhite_ = minIsWhite;
  SetGeometry(width, height, stride);
  // Only depths up to 8 bits index a palette. For deeper pixels or a zero count an owned palette
  // is freed at once, and a borrowed one is simply not kept.
  if (pal && bitsPerPixel <= 8 && paletteCount > 0) {
    palette_ = pal;
    paletteCount_ = paletteCount;
    paletteBorrowed_ = paletteBorrowed;
  } else if (!paletteBorrowed) {
    std::free(pal);
  }
  return 0;
}

// The geometry fields keep their values; only the block and what describes its memory are cleared.
// writableBytes_ belongs to the old block, so it must not survive into the next one.
void CPixelBuffer::FreePixels() {
  if (!pixelsBorrowed_) std::free(pixels_);
  pixels_ = nullptr;
  pixelSize_ = 0;
  pixelsBorrowed_ = false;
  writableBytes_ = 0;
  rowBase_ = nullptr;
}

void CPixelBuffer::FreePalette() {
  if (!paletteBorrowed_) std::free(palette_);
  palette_ = nullptr;
  paletteCount_ = 0;
  paletteBorrowed_ = false;
}

void CPixelBuffer::DropPalette() {
  std::free(palette_);
  palette_ = nullptr;
  paletteCount_ = 0;
  paletteBorrowed_ = false;
}

// Prepares a target without touching the current pixels, so a failed conversion leaves the image
// as it was. The result is the byte size, which may be 0, so callers test only for negative
// values. One target can be pending at a time, since an earlier scratch_ is freed.
EngineResult CPixelBuffer::AllocRowsFor(uint32_t width, uint32_t height, uint8_t bitsPerPixel,
                                        uint32_t alignment, RowView& target) {
  const uint64_t row = RowBytes(bitsPerPixel, width, alignment);
  const uint64_t size = row * height;
  // The row test comes first for a reason: once a row is below 2^31 bytes, its product with a
  // 32-bit height cannot have wrapped in 64 bits.
  if (row > 0x7FFFFFFF || size > kMaxPixelBlockBytes) return kOutOfMemory;
  std::free(scratch_);
  // Zeroed memory keeps padding bytes defined, because the copy loops write only pixel data. At
  // least one byte is requested, so a null result always means failure.
  scratch_ = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  if (!scratch_) return kOutOfMemory;
  target = RowView{0, scratch_, width, height, static_cast<int32_t>(row)};
  return static_cast<EngineResult>(size);
}

EngineResult CPixelBuffer::AllocRows(uint8_t bitsPerPixel, uint32_t alignment,
                                     RowView& target) {
  return AllocRowsFor(width_, height_, bitsPerPixel, alignment, target);
}

// Frees the old pixels, so any RowView of them is dead afterwards; call it only when the source
// has been read completely. Clearing scratch_ hands the block over and prevents a second free.
void CPixelBuffer::AdoptRows(const RowView& target, uint32_t size) {
  FreePixels();
  pixels_ = scratch_;
  scratch_ = nullptr;
  pixelSize_ = size;
  pixelsBorrowed_ = false;
  SetGeometry(target.width, target.height, target.stride);
}

void CPixelBuffer::TakePalette(uint8_t*& block, uint32_t& byteSize) {
  block = palette_;
  // The size has to be computed before paletteCount_ is cleared. The block is not freed, as it now
  // belongs to the caller.
  byteSize = paletteCount_ * PaletteEntryBytes();
  palette_ = nullptr;
  paletteCount_ = 0;
  paletteBorrowed_ = false;
}

// No pixel moves: negating the stride makes SetGeometry start at the other end of the block, and a
// second call restores the first order.
void CPixelBuffer::FlipRowOrder() {
  SetGeometry(width_, height_, -stride_);
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

template <int32_t Kind>
inline void FromRGB(uint32_t r, uint32_t g, uint32_t b, uint8_t* d) {
  if constexpr (Kind == kColorRgb) {
    d[0] = uint8_t(r), d[1] = uint8_t(g), d[2] = uint8_t(b);
  } else if constexpr (Kind == kColorCmyk) {
    CMYKFromRGB(r, g, b, d);
  } else {
    d[0] = GrayFromRGB(r, g, b);
  }
}

template <int32_t Kind>
inline void FromCMYK(uint32_t c, uint32_t m, uint32_t y, uint32_t k, uint8_t* d) {
  if constexpr (Kind == kColorRgb) {
    RGBFromCMYK(c, m, y, k, d);
  } else if constexpr (Kind == kColorCmyk) {
    d[0] = uint8_t(c), d[1] = uint8_t(m), d[2] = uint8_t(y), d[3] = uint8_t(k);
  } else {
    d[0] = GrayFromCMYK(c, m, y, k);
  }
}

// Target bytes of a packed colour of the target's own kind.
void UnpackColour(int32_t kind, PackedColor c, uint8_t* d) {
  // Packed RGB has red in the low byte, while packed CMYK has cyan in the high byte. So 0x0000FF
  // is pure red as RGB, but full black ink as CMYK.
  if (kind == kColorRgb) {
    d[0] = uint8_t(c), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c >> 16);
  } else if (kind == kColorCmyk) {
    d[0] = uint8_t(c >> 24), d[1] = uint8_t(c >> 16), d[2] = uint8_t(c >> 8), d[3] = uint8_t(c);
  } else {
    d[0] = uint8_t(c);
  }
}

// Reversed means the whole entry runs backwards: B, G, R for three bytes and K, Y, M, C for four.
// The target is written in forward order, which is why reversed_ can be cleared after a
// conversion.
template <int32_t Kind>
void EntryToTarget(const uint8_t* e, bool cmykEntry, bool reversed, uint8_t* d) {
  if (cmykEntry) {
    if (reversed)
      FromCMYK<Kind>(e[3], e[2], e[1], e[0], d);
    else
      FromCMYK<Kind>(e[0], e[1], e[2], e[3], d);
  } else if (reversed) {
    FromRGB<Kind>(e[2], e[1], e[0], d);
  } else {
    FromRGB<Kind>(e[0], e[1], e[2], d);
  }
}

// One loop for every source layout; `read` writes the target bytes of
// pixel x of a source row.
template <uint32_t OutBytes, typename Read>
void ConvertLoop(const RowView& src, const RowView& dst, Read read) {
  // Both views carry their own stride, so a bottom-up source becomes a top-down target without
  // special handling. The reader gets the row start and x rather than a pixel pointer, because
  // samples below 8 bits have no address of their own.
  for (uint32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = dst.Row(y);
    for (uint32_t x = 0; x < src.width; ++x, d += OutBytes) read(s, x, d);
  }
}

// The palette and view still point into the buffer, so they must stay alive until the loop has
// finished.
struct ConvertSource {
  RowView view;
  uint8_t bits;
  bool reversed;
  bool cmyk;
  bool minIsWhite;
  const uint8_t* palette;
  uint32_t paletteCount;
};

// Returns 0 when the target is filled, 1 when an indexed source has no palette to look up, and a
// negative code for an unknown depth.
template <int32_t Kind>
EngineResult ConvertInto(const ConvertSource& s, const RowView& dst, PackedColor colour1,
                         PackedColor colour0) {
  constexpr uint32_t kOut = Kind == kColorRgb ? 3 : (Kind == kColorCmyk ? 4 : 1);
  const uint32_t entryBytes = s.cmyk ? 4 : 3;
  if (s.bits <= 8) {
    // Indexed and 1-bit sources go through a table of target pixels.
    uint8_t lut[256][4] = {};
    const uint32_t entries = 1u << s.bits;
    // Without a two-entry palette, set bits take colour1 and clear bits colour0, or the other way
    // round with minIsWhite. For colours 0xFFFFFF and 0, a set bit is white normally and black
    // with minIsWhite. The colours must be packed in the target's own kind.
    if (s.bits == 1 && s.paletteCount != 2) {
      UnpackColour(Kind, s.minIsWhite ? colour0 : colour1, lut[1]);
      UnpackColour(Kind, s.minIsWhite ? colour1 : colour0, lut[0]);
    } else {
      if (!s.palette || s.paletteCount == 0) return 1;
      for (uint32_t i = 0; i < entries; ++i) {
        // Samples beyond the palette use its last entry instead of reading past it: with 10
        // entries at 4 bits, samples 10 to 15 all become entry 9.
        const uint32_t e = i < s.paletteCount ? i : s.paletteCount - 1;
        EntryToTarget<Kind>(s.palette + size_t{e} * entryBytes, s.cmyk, s.reversed, lut[i]);
      }
    }
    const uint8_t bits = s.bits;
    ConvertLoop<kOut>(s.view, dst, [&](const uint8_t* row, uint32_t x, uint8_t* d) {
      std::memcpy(d, lut[SampleAt(row, x, bits)], kOut);
    });
    return 0;
  }
  const bool rev = s.reversed;
  switch (s.bits) {
    case 16:
      ConvertLoop<kOut>(s.view, dst, [](const uint8_t* row, uint32_t x, uint8_t* d) {
        // Pixels are little-endian with five bits per channel, red on top, and bit 15 is ignored.
        // Shifting by 3 scales to a byte, so 0x7C00 becomes red 248 with green and blue 0.
        const uint32_t v = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
        FromRGB<Kind>(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3, d);
      });
      return 0;
    case 24:
      if constexpr (Kind == kColorRgb) {
        // The common case, whole page bitmaps among them: a byte swap or a
        // copy per row.
        const size_t rowBytes = size_t{s.view.width} * 3;
        for (uint32_t y = 0; y < s.view.height; ++y) {
          const uint8_t* from = s.view.Row(y);
          uint8_t* to = dst.Row(y);
          if (!rev) {
            std::memcpy(to, from, rowBytes);
            continue;
          }
          for (size_t i = 0; i < rowBytes; i += 3) {
            to[i] = from[i + 2];
            to[i + 1] = from[i + 1];
            to[i + 2] = from[i];
          }
        }
        return 0;
      }
      ConvertLoop<kOut>(s.view, dst, [rev](const uint8_t* row, uint32_t x, uint8_t* d) {
        const uint8_t* p = row + size_t{x} * 3;
        if (rev)
          FromRGB<Kind>(p[2], p[1], p[0], d);
        else
          FromRGB<Kind>(p[0], p[1], p[2], d);
      });
      return 0;
    case 32:
      if (s.cmyk) {
        ConvertLoop<kOut>(s.view, dst, [rev](const uint8_t* row, uint32_t x, uint8_t* d) {
          const uint8_t* p = row + size_t{x} * 4;
          if (rev)
            FromCMYK<Kind>(p[3], p[2], p[1], p[0], d);
          else
            FromCMYK<Kind>(p[0], p[1], p[2], p[3], d);
        });
      } else {
        // The fourth byte of a pixel that is not CMYK is skipped and has no place in the result.
        ConvertLoop<kOut>(s.view, dst, [rev](const uint8_t* row, uint32_t x, uint8_t* d) {
          const uint8_t* p = row + size_t{x} * 4;
          if (rev)
            FromRGB<Kind>(p[2], p[1], p[0], d);
          else
            FromRGB<Kind>(p[0], p[1], p[2], d);
        });
      }
      return 0;
    default:
      return kImgColorCount;
  }
}

bool IsKnownDepth(uint8_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
         bits == 32;
}

}  // namespace

// The palette goes last because the rows just converted were read through it. The flags now
// describe forward-ordered direct colour, whatever the source was.
void CPixelBuffer::FinishConversion(const RowView& target, uint32_t size, uint8_t bits,
                                    bool cmyk) {
  AdoptRows(target, size);
  bitsPerPixel_ = bits;
  reversed_ = false;
  cmyk_ = cmyk;
  minIsWhite_ = false;
  FreePalette();
}

// A 0 result does not promise the target depth: an image without pixels, or one of 2, 4 or 8 bits
// without a palette, returns 0 unchanged. Callers that depend on the layout have to look at the
// depth afterwards.
EngineResult CPixelBuffer::ConvertRows(int32_t targetKind, PackedColor colour1,
                                       PackedColor colour0, uint32_t alignment) {
  if (!IsValidAlignment(alignment)) return kImgInvalidValue;
  if (!IsKnownDepth(bitsPerPixel_)) return kImgColorCount;
  if (bitsPerPixel_ > 1 && bitsPerPixel_ <= 8 && (!palette_ || paletteCount_ == 0)) return 0;
  if (!pixels_) return 0;
  // Saves a second block for large bitmaps. It needs top-down rows, memory that may be written,
  // and output rows no longer than the input rows: width 5 with stride 16 and alignment 8 gives 15
  // <= 16 and qualifies. Borrowed pixels are changed only when writableBytes_ is set.
  if (targetKind == kColorRgb && bitsPerPixel_ == 24 && stride_ > 0 && rowOffset_ == 0 &&
      (writableBytes_ > 0 || !pixelsBorrowed_)) {
    const uint64_t rowOut = RowBytes(24, width_, alignment);
    if (rowOut <= static_cast<uint64_t>(stride_)) {
      ConvertRgbInPlace(static_cast<uint32_t>(rowOut));
      return 0;
    }
  }
  const uint8_t outBits = targetKind == kColorRgb ? 24 : (targetKind == kColorCmyk ? 32 : 8);
  RowView target;
  const EngineResult size = AllocRows(outBits, alignment, target);
  if (size < 0) return size;
  const ConvertSource src{View(), bitsPerPixel_, reversed_, cmyk_, minIsWhite_, palette_,
                          paletteCount_};
  EngineResult r;
  if (targetKind == kColorRgb)
    r = ConvertInto<kColorRgb>(src, target, colour1, colour0);
  else if (targetKind == kColorCmyk)
    r = ConvertInto<kColorCmyk>(src, target, colour1, colour0);
  else
    r = ConvertInto<kColorGray>(src, target, colour1, colour0);
  // The unused target is dropped and the old pixels stay in force. The positive code for a missing
  // palette is not an error to the caller, so it becomes 0.
  if (r != 0) {
    std::free(scratch_);
    scratch_ = nullptr;
    return r < 0 ? r : 0;
  }
  FinishConversion(target, static_cast<uint32_t>(size), outBits, targetKind == kColorCmyk);
  return 0;
}

// Top-down rows of 24 bits become RGB rows of rowOut bytes in their own
// block (a page bitmap needs no second copy): no output row is longer than
// an input row, so each pixel is read before anything is written over it.
void CPixelBuffer::ConvertRgbInPlace(uint32_t rowOut) {
  const size_t rowBytes = size_t{width_} * 3;
  uint8_t* base = TopRow();
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* from = base + size_t{y} * static_cast<uint32_t>(stride_);
    uint8_t* to = base + size_t{y} * rowOut;
    if (!reversed_) {
      // Source and target can overlap once the rows close up: with stride 16 and 15-byte output,
      // row 1 moves from offset 16 to 15. That rules out memcpy.
      std::memmove(to, from, rowBytes);
    } else {
      for (size_t i = 0; i < rowBytes; i += 3) {
        // All three bytes are read before the first write, since the target may be the very same
        // pixel.
        const uint8_t b = from[i], g = from[i + 1], r = from[i + 2];
        to[i] = r;
        to[i + 1] = g;
        to[i + 2] = b;
      }
    }
    // Clearing the padding cannot touch unread input: output row y ends at (y + 1) * rowOut, which
    // is at or before the start of input row y + 1.
    if (rowOut > rowBytes) std::memset(to + rowBytes, 0, rowOut - rowBytes);
  }
  bitsPerPixel_ = 24;
  reversed_ = false;
  cmyk_ = false;
  minIsWhite_ = false;
  FreePalette();
  // Only the stride shrinks; pixelSize_ still gives the size of the whole block.
  SetGeometry(width_, height_, static_cast<int32_t>(rowOut));
}

// Replaces each row by a filter byte and its differences from the row above, in the same block. It
// returns false with the pixels untouched unless the rows are tight and top-down and
// writableBytes_ has room for one extra byte per row. After success stride_ still holds the row
// length without the filter byte, and predictedColors_ marks the change.
bool CPixelBuffer::PredictRowsUp() {
  const size_t row = static_cast<size_t>(stride_), rows = height_;
  // PNG rows are whole pixels of 8-bit components, with nothing after them.
  const bool components = paletteCount_ == 0 && (bitsPerPixel_ == 8 || bitsPerPixel_ == 24 || bitsPerPixel_ == 32);
  if (!components || stride_ <= 0 || rowOffset_ != 0 || row * 8 != size_t{width_} * bitsPerPixel_ ||
      (row + 1) * rows > writableBytes_)
    return false;
  uint8_t* base = TopRow();
  // A row's output overlaps its own input: with 6-byte rows, row 2 is read from 12 to 17 and
  // written from 14 to 20. The differences are therefore collected aside first.
  std::unique_ptr<uint8_t[]> delta(new (std::nothrow) uint8_t[row]);
  if (!delta) return false;
  // From the last row up: row y's output lies at or after its input and
  // ends where row y + 1's output begins, and row y - 1 is still as drawn.
  for (size_t y = rows; y-- > 0;) {
    const uint8_t* cur = base + y * row;
    if (y == 0) {
      // The Up filter takes the row above the first one as zeros, so the first row's differences
      // are its own bytes.
      std::memcpy(delta.get(), cur, row);
    } else {
      const uint8_t* above = cur - row;
      // The difference wraps modulo 256, as PNG expects: 3 under 5 is stored as 254, and adding 5
      // gives 3 again.
      for (size_t i = 0; i < row; ++i) delta[i] = static_cast<uint8_t>(cur[i] - above[i]);
    }
    uint8_t* out = base + y * (row + 1);
    out[0] = 2;  // PNG Up
    std::memcpy(out + 1, delta.get(), row);
  }
  predictedColors_ = static_cast<uint8_t>(bitsPerPixel_ / 8);
  return true;
}

EngineResult CPixelBuffer::ConvertToRGB(PackedColor colour1, PackedColor colour0,
                                        uint32_t alignment) {
  if (bitsPerPixel_ == 24) return AlignRows(alignment);
  return ConvertRows(kColorRgb, colour1, colour0, alignment);
}

EngineResult CPixelBuffer::ConvertToCMYK(PackedColor colour1, PackedColor colour0,
                                         uint32_t alignment) {
  return ConvertRows(kColorCmyk, colour1, colour0, alignment);
}

EngineResult CPixelBuffer::ConvertToGray(PackedColor colour1, PackedColor colour0,
                                         uint32_t alignment) {
  return ConvertRows(kColorGray, colour1, colour0, alignment);
}

// Despite its narrow job this can change the depth: 16-bit pixels and 32-bit RGB come out as
// 24-bit RGB, because they go through ConvertRows. Depths up to 8 bits keep their samples and
// palette.
EngineResult CPixelBuffer::AlignRows(uint32_t alignment) {
  if (!IsValidAlignment(alignment)) return kImgInvalidValue;
  const uint64_t newRow = RowBytes(bitsPerPixel_, width_, alignment);
  // A bottom-up image has a negative stride and never matches, so its rows are rewritten top-down
  // even when their length is already right.
  if (static_cast<int64_t>(newRow) == stride_ && !reversed_) return 0;
  const uint64_t absStride = stride_ < 0 ? uint64_t(-int64_t(stride_)) : uint64_t(stride_);
  const uint64_t rowData = (uint64_t{bitsPerPixel_} * width_ + 7) >> 3;
  // The copy below reads rowData bytes from each row, which would run into the neighbouring row if
  // the stride were shorter.
  if (absStride < rowData) return kImgBufferTooShort;
  switch (bitsPerPixel_) {
    case 1:
    case 2:
    case 4:
    case 8: {
      if (!pixels_) return 0;
      RowView target;
      const EngineResult size = AllocRows(bitsPerPixel_, alignment, target);
      if (size < 0) return size;
      const RowView src = View();
      for (uint32_t y = 0; y < height_; ++y) std::memcpy(target.Row(y), src.Row(y), rowData);
      AdoptRows(target, static_cast<uint32_t>(size));
      return 0;
    }
    case 16:
    case 24:
      // The two colours matter only for 1-bit sources, so at these depths their values have no
      // effect.
      return ConvertRows(kColorRgb, 0xFFFFFF, 0, alignment);
    case 32:
      return ConvertRows(cmyk_ ? kColorCmyk : kColorRgb, 0xFFFFFF, 0, alignment);
    default:
      return kImgColorCount;
  }
}

// For RGB and CMYK only the palette changes and the pixels keep their indices. Gray is different:
// it converts the pixels themselves to 8-bit gray and drops the palette.
EngineResult CPixelBuffer::ConvertPalette(int32_t kind, uint32_t alignment) {
  if (!palette_ || paletteCount_ == 0) return 0;
  const size_t n = paletteCount_;
  if (kind == kColorRgb) {
    if (cmyk_) {
      // A CMYK palette cannot serve an RGB target: turn it into RGB.
      uint8_t* block = static_cast<uint8_t*>(std::malloc(n * 3));
      if (!block) return kOutOfMemory;
      for (size_t i = 0; i < n; ++i)
        EntryToTarget<kColorRgb>(palette_ + i * 4, true, reversed_, block + i * 3);
      // FreePalette also zeroes the count, which is why n was saved beforehand and is put back
      // here.
      FreePalette();
      palette_ = block;
      paletteCount_ = static_cast<uint32_t>(n);
      cmyk_ = false;
    } else if (reversed_) {
      uint8_t* block = palette_;
      // The swap is done in place, so a borrowed palette is copied first to leave the lender's
      // bytes alone. The buffer owns the copy from then on.
      if (paletteBorrowed_) {
        block = static_cast<uint8_t*>(std::malloc(n * 3));
        if (!block) return kOutOfMemory;
        std::memcpy(block, palette_, n * 3);
        paletteBorrowed_ = false;
        palette_ = block;
      }
      for (size_t i = 0; i < n; ++i) std::swap(block[i * 3], block[i * 3 + 2]);
    }
    reversed_ = false;
    return 0;
  }
  if (kind == kColorCmyk) {
    if (cmyk_) {
      if (reversed_) {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(n * 4));
        if (!block) return kOutOfMemory;
        for (size_t i = 0; i < n; ++i)
          EntryToTarget<kColorCmyk>(palette_ + i * 4, true, true, block + i * 4);
        FreePalette();
        palette_ = block;
        paletteCount_ = static_cast<uint32_t>(n);
        reversed_ = false;
      }
      return 0;
    }
    // Entries grow from three bytes to four, so the old block cannot be reused.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(n * 4));
    if (!block) return kOutOfMemory;
    for (size_t i = 0; i < n; ++i)
      EntryToTarget<kColorCmyk>(palette_ + i * 3, false, reversed_, block + i * 4);
    FreePalette();
    palette_ = block;
    paletteCount_ = static_cast<uint32_t>(n);
    cmyk_ = true;
    reversed_ = false;
    return 0;
  }
  if (kind == kColorGray) return ConvertToGray(255, 0, alignment);
  return kImgUnknownError;
}

// The order matters: ConvertPalette clears reversed_ for an RGB or CMYK palette, which then lets
// AlignRows return early when the row length already fits.
EngineResult CPixelBuffer::ConvertPaletteAndAlign(int32_t kind, uint32_t alignment) {
  const EngineResult r = ConvertPalette(kind, alignment);
  if (r < 0) return r;
  return AlignRows(alignment);
}

// Compares entries in forward order without looking at reversed_, so it presumes a palette already
// converted to this kind. With duplicate colours the lowest index wins; a palette of another
// layout gives -1.
int32_t CPixelBuffer::FindPaletteIndex(int32_t kind, PackedColor colour) const {
  if (!palette_ || paletteCount_ == 0) return -1;
  for (uint32_t i = 0; i < paletteCount_; ++i) {
    if (kind == kColorRgb && !cmyk_) {
      const uint8_t* e = palette_ + size_t{i} * 3;
      if (e[0] == uint8_t(colour) && e[1] == uint8_t(colour >> 8) && e[2] == uint8_t(colour >> 16))
        return static_cast<int32_t>(i);
    } else if (kind == kColorCmyk && cmyk_) {
      const uint8_t* e = palette_ + size_t{i} * 4;
      if (e[0] == uint8_t(colour >> 24) && e[1] == uint8_t(colour >> 16) &&
          e[2] == uint8_t(colour >> 8) && e[3] == uint8_t(colour))
        return static_cast<int32_t>(i);
    } else if (kind == kColorGray) {
      if (palette_[i] == uint8_t(colour)) return static_cast<int32_t>(i);
    } else {
      return -1;
    }
  }
  return -1;
}

// On success the caller owns the table and releases it with free. Having no palette is not an
// error: the result is 0 and the table stays null, so both need checking.
EngineResult CPixelBuffer::BuildGrayTable(int32_t kind, uint8_t*& table) const {
  table = nullptr;
  if (kind != kColorRgb && kind != kColorCmyk && kind != kColorGray) return kImgUnknownError;
  if (kind == kColorCmyk && !cmyk_) return kImgUnknownError;
  const size_t n = paletteCount_;
  if (!palette_ || n == 0) return 0;
  uint8_t* t = static_cast<uint8_t*>(std::malloc(n));
  if (!t) return kOutOfMemory;
  const uint32_t eb = PaletteEntryBytes();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = palette_ + i * eb;
    // A gray palette is read as one byte per entry, not with the stride of PaletteEntryBytes.
    if (kind == kColorGray)
      t[i] = palette_[i];
    else
      EntryToTarget<kColorGray>(e, cmyk_, reversed_, t + i);
  }
  table = t;
  return static_cast<EngineResult>(n);
}

// Both colours are packed RGB even for a CMYK palette, unlike those given to ConvertRows. The old
// palette is gone even when the kind is refused. A gray kind gets three-byte RGB entries.
EngineResult CPixelBuffer::SetMonoPalette(int32_t kind, PackedColor colour1,
                                          PackedColor colour0) {
  FreePalette();
  if (kind != kColorRgb && kind != kColorCmyk && kind != kColorGray) return kImgEnumUndefined;
  const bool cmyk = kind == kColorCmyk;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(cmyk ? 8 : 6));
  if (!block) return kOutOfMemory;
  // Entry 0 belongs to clear bits, so colour0 comes first.
  const PackedColor colours[2] = {colour0, colour1};
  for (int i = 0; i < 2; ++i) {
    const PackedColor c = colours[i];
    if (cmyk)
      CMYKFromRGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, block + i * 4);
    else
      UnpackColour(kColorRgb, c, block + i * 3);
  }
  palette_ = block;
  paletteCount_ = 2;
  cmyk_ = cmyk;
  reversed_ = false;
  return 0;
}

// ---------------------------------------------------------------------------
// Geometry and analysis

EngineResult CPixelBuffer::Crop(const PixelRect* rect) {
  // The rectangle counts rows from the bottom of the image, with right and top exclusive. One that
  // is negative, inverted or outside the image is ignored and returns 0, as does one that covers
  // everything.
  if (!rect || !pixels_) return 0;
  const PixelRect& r = *rect;
  if (r.left < 0 || r.bottom < 0 || r.right < 0 || r.top < 0) return 0;
  if (uint32_t(r.left) > width_ || uint32_t(r.right) > width_ || uint32_t(r.bottom) > height_ ||
      uint32_t(r.top) > height_ || r.right < r.left || r.top < r.bottom)
    return 0;
  if (r.left == 0 && r.bottom == 0 && uint32_t(r.right) == width_ && uint32_t(r.top) == height_)
    return 0;
  const uint8_t bits = bitsPerPixel_;
  if (!IsKnownDepth(bits)) return kImgColorCount;
  const uint32_t nw = uint32_t(r.right - r.left), nh = uint32_t(r.top - r.bottom);
  RowView target;
  const EngineResult size = AllocRowsFor(nw, nh, bits, 8, target);
  if (size < 0) return size;
  const RowView src = View();
  const uint64_t firstBit = uint64_t(r.left) * bits;
  const size_t rowData = static_cast<size_t>((uint64_t{bits} * nw + 7) >> 3);
  for (uint32_t i = 0; i < nh; ++i) {
    // Memory row i holds the kept row i from the bottom.
    const uint8_t* s = src.Row(height_ - 1 - (uint32_t(r.bottom) + i));
    uint8_t* d = target.Row(i);
    // Whole bytes can be copied when the left edge falls on a byte boundary, which is so for every
    // depth from 8 bits up. At 4 bits a left edge of 3 starts at bit 12, so the samples have to be
    // shifted one by one.
    if (firstBit % 8 == 0) {
      std::memcpy(d, s + firstBit / 8, rowData);
    } else {
      for (uint32_t x = 0; x < nw; ++x) PutSample(d, x, bits, SampleAt(s, r.left + x, bits));
    }
  }
  AdoptRows(target, static_cast<uint32_t>(size));
  // The kept rows were stored bottom row first; turning the stride round makes row 0 the top row
  // again.
  FlipRowOrder();
  return 0;
}

bool CPixelBuffer::FindInkBounds(int32_t kind, InkBounds& b) const {
  // Left and top start at the far edges so that the first ink pixel lowers them. An image without
  // any ink still returns true and keeps these starting values.
  b = InkBounds{int32_t(width_), 0, 0, int32_t(height_)};
  if (!pixels_) return false;
  const uint8_t bits = bitsPerPixel_;
  const bool hasPalette = palette_ && paletteCount_ > 0;
  uint8_t grayOf[256];
  bool setIsInk = false;  // 1 bit: whether set bits are the ink
  switch (bits) {
    case 1:
      if (hasPalette && paletteCount_ == 2) {
        const uint32_t eb = PaletteEntryBytes();
        uint8_t g[2];
        for (int i = 0; i < 2; ++i) {
          const uint8_t* e = palette_ + i * eb;
          const PackedColor c = eb == 4 ? (PackedColor(e[0]) << 24 | PackedColor(e[1]) << 16 |
                                           PackedColor(e[2]) << 8 | e[3])
                                        : (PackedColor(e[0]) | PackedColor(e[1]) << 8 |
                                           PackedColor(e[2]) << 16);
          g[i] = uint8_t(ConvertColor(kind, kColorGray, c));
        }
        // When both palette colours are darker than near-white there is no background, so the
        // whole image counts as ink.
        if (g[0] < 253 && g[1] < 253) {
          b = InkBounds{0, int32_t(height_), int32_t(width_), 0};
          return true;
        }
        setIsInk = g[0] > 252;
      } else {
        setIsInk = minIsWhite_;
      }
      break;
    case 2:
    case 4:
    case 8: {
      if (!hasPalette) {
        // Samples of 8 bits without a palette are taken as grey levels; at 2 and 4 bits their
        // meaning is unknown, so the search gives up.
        if (bits != 8) return false;
        for (int i = 0; i < 256; ++i) grayOf[i] = uint8_t(i);
        break;
      }
      uint8_t* table = nullptr;
      if (BuildGrayTable(kind, table) < 0 || !table) return false;
      // The table is stretched to 256 entries with the last grey repeated, so any sample can index
      // it, matching the clamping in ConvertInto.
      for (uint32_t i = 0; i < 256; ++i)
        grayOf[i] = table[i < paletteCount_ ? i : paletteCount_ - 1];
      std::free(table);
      break;
    }
    case 16:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  const bool cmyk = cmyk_;
  auto isInk = [&](const uint8_t* row, uint32_t x) -> bool {
    switch (bits) {
      case 1:
        return (SampleAt(row, x, 1) != 0) == setIsInk;
      case 2:
      case 4:
      case 8:
        return grayOf[SampleAt(row, x, bits)] <= 252;
      case 16: {
        const uint32_t v = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
        return (((v >> 10) & 31) << 3) < 253 || (((v >> 5) & 31) << 3) < 253 ||
               ((v & 31) << 3) < 253;
      }
      case 24: {
        const uint8_t* p = row + size_t{x} * 3;
        // All three channels face the same limit, so red and blue order does not matter and
        // reversed_ need not be read.
        return p[0] < 253 || p[1] < 253 || p[2] < 253;
      }
      default: {
        const uint8_t* p = row + size_t{x} * 4;
        // Ink amounts run opposite to brightness: more than 2 of 255 here mirrors less than 253
        // there.
        if (cmyk) return p[0] > 2 || p[1] > 2 || p[2] > 2 || p[3] > 2;
        return p[0] < 253 || p[1] < 253 || p[2] < 253;
      }
    }
  };
  const RowView v = View();
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* row = v.Row(y);
    int64_t first = -1, last = -1;
    for (uint32_t x = 0; x < width_; ++x) {
      if (isInk(row, x)) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    if (first < b.left) b.left = int32_t(first);
    if (last > b.right) b.right = int32_t(last);
    if (int32_t(y) < b.top) b.top = int32_t(y);
    if (int32_t(y) > b.bottom) b.bottom = int32_t(y);
  }
  return true;
}

void CPixelBuffer::InvertBits() {
  if (pixels_) {
    const RowView v = View();
    const size_t n = stride_ < 0 ? size_t(-int64_t(stride_)) : size_t(stride_);
    for (uint32_t y = 0; y < height_; ++y) {
      uint8_t* row = v.Row(y);
      for (size_t i = 0; i < n; ++i) row[i] = uint8_t(~row[i]);
    }
  }
  // The flag turns together with the bits, so a 1-bit image without a two-colour palette still
  // converts to the same colours. A set bit that gave colour1 is now a clear bit, which minIsWhite
  // maps to colour1.
  minIsWhite_ = !minIsWhite_;
}

// Works in place and leaves reversed_ as it is. CMYK pixels and all depths other than 24 and 32
// bits return unchanged; for indexed images the palette order is ConvertPalette's job.
void CPixelBuffer::SwapRedBlue() {
  if (!pixels_ || (bitsPerPixel_ != 24 && !(bitsPerPixel_ == 32 && !cmyk_))) return;
  const RowView v = View();
  for (uint32_t y = 0; y < height_; ++y) {
    // The pointer is taken afresh for each row, so padding is stepped over and either row
    // direction works.
    uint8_t* p = v.Row(y);
    for (uint32_t x = 0; x < width_; ++x) {
      if (bitsPerPixel_ == 24) {
        std::swap(p[0], p[2]);
        p += 3;
      } else {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
        p += 4;
      }
    }
  }
}

}  // namespace ZADADU
