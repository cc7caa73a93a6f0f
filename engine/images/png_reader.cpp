/*
 * Decodes a PNG stream into top-down rows, a palette, a resolution and an ICC profile, or reports
 * only its size or its resolution. Each reading entry point checks the signature, opens a
 * CPNGHandle and runs ReadHeader, in that order, because libpng is told that the signature is
 * already consumed. ReadImage goes on to size its buffers from the transformed header, decode the
 * rows, blend alpha over white and then collect palette, pHYs and iCCP data from the same handle.
 * Calls into libpng that read the stream go through small functions returning false on error, so
 * cleanup stays with the caller.
 */
#include "images/png_reader.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "images/color_math.h"
#include "images/image_errors.h"
#include "images/pixel_buffer.h"
#include "images/png_io.h"

namespace ZADADU {

namespace {

constexpr EngineResult kLibraryError = kReadError;  // "Error reading file!"
constexpr double kInchesPerMetre = 39.37008;

// bitDepth and colorType describe the file as stored, even after 16-bit samples are set to be
// stripped. rowBytes and passes are filled only when ReadHeader is asked to transform; otherwise
// they keep the caller's values.
struct Header {
  png_uint_32 width, height;
  int bitDepth, colorType;
  size_t rowBytes;
  int passes;  // 7 for interlaced rows
};

// The guarded functions call setjmp and hold no C++ objects: a library
// error jumps back into them and they return false.

bool ReadHeader(png_structp png, png_infop info, bool transform, Header* h) {
  // Each guarded function arms the jump buffer anew, since a jump into a function that has already
  // returned is undefined.
  if (setjmp(png_jmpbuf(png))) return false;
  // CheckSignature has taken these 8 bytes from the stream, so libpng must not look for them
  // again.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colorType, &interlace,
               nullptr, nullptr);
  if (transform) {
    if (h->bitDepth == 16) png_set_strip_16(png);
    h->passes = png_set_interlace_handling(png);
    // Must follow the transform requests: only then does the row size count 16-bit samples as one
    // byte.
    png_read_update_info(png, info);
    h->rowBytes = png_get_rowbytes(png, info);
  }
  return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Runs all interlace passes itself, which is why it needs every row of the image at once.
  png_read_image(png, rows);
  return true;
}

bool ReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

EngineResult CheckSignature(CStream& stream) {
  uint8_t sig[8];
  if (stream.Read(sig, 8) != 8 || png_sig_cmp(sig, 0, 8) != 0) return kLibraryError;
  return 0;
}

// Rows of colour and alpha samples (8 bits each) laid over white into rows
// of the colour samples alone.
void CompositeRows(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height, uint32_t colours,
                   uint64_t inStride, uint64_t outStride) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = in + y * inStride;
    uint8_t* d = out + y * outStride;
    for (uint32_t x = 0; x < width; ++x, s += colours + 1)
      for (uint32_t c = 0; c < colours; ++c) *d++ = OverWhite(s[c], s[colours]);
  }
}

// Bits per pixel once alpha is gone and 16-bit samples are cut to 8: RGB and RGBA give 24, 16-bit
// gray gives 8, while palette and low-depth gray keep 1, 2, 4 or 8.
uint16_t BitsFor(const Header& h) {
  if (h.colorType & PNG_COLOR_MASK_COLOR && h.colorType != PNG_COLOR_TYPE_PALETTE) return 24;
  return uint16_t(h.bitDepth == 16 ? 8 : h.bitDepth);
}

}  // namespace

void CPNGReader::GetResolution(float& x, float& y) const {
  x = xResolution_;
  y = yResolution_;
}

EngineResult CPNGReader::ReadInfo(CStream& stream, int32_t) {
  if (EngineResult r = CheckSignature(stream); r < 0) return r;
  CPNGHandle h(CPNGHandle::kRead, stream);
  if (!h.png || !h.info) return kOutOfMemory;
  Header head{};
  if (!ReadHeader(h.png, h.info, false, &head)) return kLibraryError;
  width_ = head.width;
  height_ = head.height;
  bitsPerPixel_ = BitsFor(head);
  return 0;
}

EngineResult CPNGReader::ReadImage(CStream& stream, int32_t) {
  FreeData();
  if (EngineResult r = CheckSignature(stream); r < 0) return r;
  CPNGHandle h(CPNGHandle::kRead, stream);
  if (!h.png || !h.info) return kOutOfMemory;
  Header head{};
  if (!ReadHeader(h.png, h.info, true, &head)) return kLibraryError;
  const uint16_t bits = BitsFor(head);
  const uint64_t stride = CPixelBuffer::RowBytes(bits, head.width, 8);
  // Alpha is laid over white after reading: the colours it hides stay hidden.
  const bool alpha = (head.colorType & PNG_COLOR_MASK_ALPHA) != 0;
  // Alpha adds one byte per pixel to the row libpng delivers: 100 RGBA pixels are read as 400
  // bytes and stored as 300.
  const uint64_t readStride = alpha ? uint64_t{head.width} * (bits / 8 + 1) : stride;
  // The row size libpng reports must equal the computed one, because libpng writes that many bytes
  // through the row pointers.
  if (uint64_t{head.width} * head.height > kMaxImagePixels ||
      readStride * head.height > kMaxPixelBlockBytes || head.rowBytes != readStride)
    return kImgReadError;
  if (EngineResult r = AllocPixels(stride * head.height); r < 0) return r;
  // Rows with alpha are read one at a time into a scratch row (all at once
  // only when interlaced), so that a claim the data cannot fill costs only
  // the rows read; calloc leaves untouched pages unused.
  const bool rowByRow = alpha && head.passes == 1;
  // Without alpha one unused byte is requested, so a null result can only mean that the allocation
  // failed.
  const uint64_t scratchBytes = !alpha ? 1 : rowByRow ? readStride : readStride * head.height;
  std::unique_ptr<uint8_t, decltype(&std::free)> scratch(static_cast<uint8_t*>(std::calloc(scratchBytes, 1)), &std::free);
  if (!scratch) {
    FreeData();
    return kOutOfMemory;
  }
  bool read = true;
  if (rowByRow) {
    for (png_uint_32 y = 0; read && y < head.height; ++y) {
      read = ReadRow(h.png, scratch.get());
      if (read) CompositeRows(scratch.get(), pixels_ + y * stride, head.width, 1, bits / 8, readStride, stride);
    }
  } else {
    std::vector<png_bytep> rows;
    try {
      rows.resize(head.height);
    } catch (const std::bad_alloc&) {
      FreeData();
      return kOutOfMemory;
    }
    uint8_t* target = alpha ? scratch.get() : pixels_;
    // Rows with alpha land in the scratch block and the others directly in pixels_; readStride
    // equals stride in the latter case.
    for (png_uint_32 y = 0; y < head.height; ++y) rows[y] = target + y * readStride;
    read = ReadRows(h.png, rows.data());
    if (read && alpha) CompositeRows(scratch.get(), pixels_, head.width, head.height, bits / 8, readStride, stride);
  }
  if (!read) {
    FreeData();
    return kLibraryError;
  }
  // Set only after all rows are decoded, so a failed read does not publish the new size.
  width_ = head.width;
  height_ = head.height;
  bitsPerPixel_ = bits;
  bytesPerRow_ = int32_t(stride);

  png_colorp plte = nullptr;
  int count = 0;
  if (head.colorType == PNG_COLOR_TYPE_PALETTE &&
      png_get_PLTE(h.png, h.info, &plte, &count) == PNG_INFO_PLTE && count > 0) {
    if (EngineResult r = AllocPalette(uint32_t(count)); r < 0) return r;
    // Entries with an alpha of their own (tRNS) lie over white too.
    png_bytep trans = nullptr;
    int transCount = 0;
    // tRNS may cover only the first entries; the rest count as opaque. With 2 alphas for 4
    // colours, entries 2 and 3 get 255 and keep their colour.
    if (png_get_tRNS(h.png, h.info, &trans, &transCount, nullptr) != PNG_INFO_tRNS || trans == nullptr)
      transCount = 0;
    for (int i = 0; i < count; ++i) {
      const uint32_t a = i < transCount ? trans[i] : 255;
      palette_[i * 3] = OverWhite(plte[i].red, a);
      palette_[i * 3 + 1] = OverWhite(plte[i].green, a);
      palette_[i * 3 + 2] = OverWhite(plte[i].blue, a);
    }
  }
  png_uint_32 px = 0, py = 0;
  int unit = 0;
  if (png_get_pHYs(h.png, h.info, &px, &py, &unit) == PNG_INFO_pHYs) {
    xResolution_ = float(px / kInchesPerMetre + 0.5);
    yResolution_ = float(py / kInchesPerMetre + 0.5);
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  // The profile bytes belong to libpng and go away with h, so they are written out before
  // returning.
  if (png_get_iCCP(h.png, h.info, &name, &compression, &profile, &length) == PNG_INFO_iCCP &&
      length > 0 && length <= 0x7FFFFFFF)
    side_.Write(profile, length);
  return 0;
}

EngineResult CPNGReader::ReadResolution(CStream& stream, int32_t, int32_t& x, int32_t& y) {
  x = y = 0;
  if (EngineResult r = CheckSignature(stream); r < 0) return r;
  CPNGHandle h(CPNGHandle::kRead, stream);
  if (!h.png || !h.info) return kOutOfMemory;
  Header head{};
  if (!ReadHeader(h.png, h.info, false, &head)) return kLibraryError;
  png_uint_32 px = 0, py = 0;
  int unit = 0;
  // A file without pHYs is no error: x and y stay 0 and the call succeeds.
  if (png_get_pHYs(h.png, h.info, &px, &py, &unit) != PNG_INFO_pHYs) return 0;
  const auto toInch = [](png_uint_32 v) {
    const double d = v / kInchesPerMetre + 0.5;
    // Adding 0.5 before truncation rounds to the nearest integer, and results under 72 become 0.
    // 2835 per metre gives 72.5 and so 72; 2800 gives 71.6 and so 0.
    return d < 72 ? 0 : (d > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(d));
  };
  x = toInch(px);
  y = toInch(py);
  return 0;
}

}  // namespace ZADADU
