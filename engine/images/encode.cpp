// Choice of the compression filter and encoding of prepared pixels.
#include <cstdlib>

#include "foundation/alloc.h"
#include "foundation/deferred_compress.h"
#include "images/ccitt_encoder.h"
#include "images/image.h"
#include "images/image_errors.h"
#include "images/jpeg_writer.h"
#include "images/jpx_writer.h"
#include "images/pixel_buffer.h"

namespace ZADADU {

namespace {
constexpr uint64_t kShrinkSlack = 64 * 1024;
}  // namespace

int32_t ChooseFilter(uint8_t bits, uint32_t paletteCount, int32_t asked) {
  switch (bits) {
    case 1:
      if (paletteCount > 0) return kFilterFlate;
      return asked == kFilterFlate || asked == kFilterCCITT3 ? asked : kFilterCCITT4;
    case 8:
      if (paletteCount == 0) return asked == kFilterDCT || asked == kFilterJPX ? asked : kFilterFlate;
      if (paletteCount <= 64) return kFilterFlate;
      return asked == kFilterFlate || asked == kFilterJPX ? asked : kFilterDCT;
    case 24:
    case 32:
      return asked == kFilterCCITT3 || asked == kFilterCCITT4 ? kFilterFlate : asked;
    default:
      return kFilterFlate;
  }
}

EngineResult CPixelBuffer::Encode(CStream& stream, int32_t kind, int32_t& filter, int32_t level,
                                  int32_t quality) {
  const int32_t used = ChooseFilter(bitsPerPixel_, paletteCount_, filter);
  filter = used;
  switch (used) {
    case kFilterFlate: {
      // The rows go out exactly as held, top-down, without padding beyond
      // the buffer's own row size.
      if (pixels_ && stride_ <= 0) {
        if (EngineResult r = AlignRows(8); r < 0) return r;
      }
      const uint64_t rows = uint64_t(stride_ > 0 ? stride_ : 0) * height_;
      if (!pixels_) return stream.Compress(level ? level : 1, true);
      if (!pixelsBorrowed_ && rows <= pixelSize_ && rowOffset_ == 0) {
        // The block goes to the stream, and to a worker, without a copy.
        // Rows of a block given whole go out with the Up predictor: a page
        // bitmap's rows mostly repeat the row above, so deflate finds
        // zeros, faster and smaller.
        const uint64_t bytes = PredictRowsUp() ? rows + height_ : rows;
        uint8_t* block = pixels_;
        // What the block holds past them (a page bitmap was drawn at four
        // bytes a pixel) goes back before the rows wait for a worker.
        if (writableBytes_ >= bytes + kShrinkSlack)
          if (void* shrunk = MemRealloc(block, bytes)) block = static_cast<uint8_t*>(shrunk);
        pixels_ = nullptr;
        FreePixels();
        stream.AdoptBuffer(&block, uint32_t(bytes));
        return CompressLater(stream, level ? level : 1, true, false);
      } else if (rows > 0) {
        // Borrowed rows are compressed where they lie (a worker reads a
        // copy: the caller reuses them); the stream keeps only what it
        // made of them.
        stream.SetBuffer(TopRow(), uint32_t(rows));
        const EngineResult r = CompressLater(stream, level ? level : 1, true, true);
        if (r < 0) stream.FreeBuffer();
        FreePixels();
        return r;
      } else {
        FreePixels();
      }
      return stream.Compress(level ? level : 1, true);
    }
    case kFilterDCT:
    case kFilterJPX: {
      const bool convert = used == kFilterDCT ? bitsPerPixel_ < 16
                                              : bitsPerPixel_ >= 2 && bitsPerPixel_ <= 15;
      if (convert) {
        EngineResult r;
        if (kind == kColorRgb)
          r = ConvertToRGB(255, 0, 8);
        else if (kind == kColorCmyk)
          r = ConvertToCMYK(255, 0, 8);
        else if (kind == kColorGray)
          r = ConvertToGray(255, 0, 8);
        else
          return kImgColorSpaceRead;
        if (r < 0) return r;
      }
      EngineResult r;
      if (used == kFilterDCT) {
        // PDF data: readers take DCT samples as stored.
        CJPEGWriter writer(stream);
        writer.KeepCmykAsStored();
        r = writer.Write(*this, used, level, quality);
      } else {
        r = CJPEG2000Writer(stream).Write(*this, used, level, quality);
      }
      FreePixels();
      return r;
    }
    case kFilterCCITT3:
    case kFilterCCITT4: {
      const EngineResult r = CFaxWriter(stream).Write(*this, used, level, quality);
      FreePixels();
      return r;
    }
    default:
      return kImgUnknownError;
  }
}

}  // namespace ZADADU
