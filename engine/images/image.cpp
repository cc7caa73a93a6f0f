/*
 * Brings an image from a stream, a device-independent bitmap or raw pixels into its final encoded
 * form. Streams and bitmaps go through a format reader and ReadPage, which moves the pixels into
 * pixels_ and crops them; CreateFromPixels attaches a block directly. All three routes then work
 * out a target size and end in PrepareForOutput, which resamples or converts, encodes into
 * encoded_ and passes the result to SwapOut. WriteEncodedData later reads it back if needed and
 * copies it to its target. Options, colours and scale are members and have to be set before a
 * load.
 */
#include "images/image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "foundation/device_color.h"
#include "images/bmp_reader.h"
#include "images/gif_reader.h"
#include "images/image_errors.h"
#include "images/jpeg_reader.h"
#include "images/jpx_reader.h"
#include "images/png_reader.h"
#include "images/psd_reader.h"
#include "images/tiff_reader.h"

namespace ZADADU {

namespace {

// Windows raster operation codes; LoadDIB compares against them when it decides about
// transparency.
constexpr uint32_t kSrcCopy = 0xCC0020;
constexpr uint32_t kSrcAnd = 0x8800C6;
// Transparent-colour setting that asks for a GIF file's own transparent index.
constexpr PackedColor kUseGifTransparency = PackedColor(-15);
// Largest target edge the resampler is asked for.
constexpr double kMaxTargetEdge = 1 << 20;

}  // namespace

CImage::CImage() = default;

CImage::~CImage() { ReleaseDataCount(swap_); }

// A gray colour has one component, held in the low byte.
PackedColor CImage::GetTransparentColorFor(int32_t colorSpace) const {
  return colorSpace == kColorGray ? (transparentColor_ & 0xFF) : transparentColor_;
}

bool CImage::NeedsExpansion() const {
  const uint8_t bits = pixels_.BitsPerPixel();
  return bits >= 2 && bits <= 15 && pixels_.PaletteCount() == 0;
}

// Gives the far end of a tolerance of 3 per channel around the transparent colour, clamped to
// 0..255. RGB and gray go down, CMYK goes up: RGB 0x0002FF becomes 0x0000FC, since 255 drops to
// 252 and 2 stops at 0.
PackedColor CImage::GetMaskLimit() const {
  const PackedColor c = transparentColor_;
  auto down = [](uint32_t v) { return v >= 3 ? v - 3 : 0; };
  auto up = [](uint32_t v) { return v + 3 <= 255 ? v + 3 : 255; };
  switch (colorSpace_) {
    case kColorRgb:
      return down(c & 0xFF) | down((c >> 8) & 0xFF) << 8 | down((c >> 16) & 0xFF) << 16;
    case kColorGray:
      return down(c & 0xFF);
    case kColorCmyk:
      return up(c & 0xFF) | up((c >> 8) & 0xFF) << 8 | up((c >> 16) & 0xFF) << 16 |
             up(c >> 24) << 24;
    default:
      return c;
  }
}

void CImage::SetOutputOptions(int32_t filter, int32_t level, int32_t defaultDepth,
                              int32_t jpegQuality, bool resampleToResolution,
                              bool useTransparency, PackedColor transparentColor) {
  filter_ = filter;
  level_ = level;
  defaultDepth_ = defaultDepth;
  // The sign of the quality is a flag of its own, so -75 is kept as a quality of 75 with
  // negativeQuality_ set.
  negativeQuality_ = jpegQuality < 0;
  jpegQuality_ = jpegQuality < 0 ? -jpegQuality : jpegQuality;
  resampleToResolution_ = resampleToResolution;
  useTransparency_ = useTransparency;
  transparentColor_ = transparentColor;
}

void CImage::SetMonoColors(PackedColor foreground, PackedColor background) {
  monoForeground_ = foreground;
  monoBackground_ = background;
}

// Decides by the first 8 bytes and puts the stream back where it was, so the reader that follows
// starts at the signature.
int32_t CImage::DetectFormat(CStream& stream) {
  const int64_t start = stream.Tell();
  uint8_t b[8];
  // Comparisons below look at up to 8 bytes, so shorter input cannot be told apart and counts as
  // unknown.
  if (stream.Read(b, 8) < 8) return kFormatUnknown;
  int32_t format = kFormatUnknown;
  if (b[0] == 0x89 && std::memcmp(b + 1, "PNG\r\n\x1a\n", 7) == 0) {
    format = kFormatPNG;
  } else if (std::memcmp(b, "8BPS\x00\x01", 6) == 0) {
    format = kFormatPSD;
  } else if ((b[0] & 0xDF) == 'G' && (b[1] & 0xDF) == 'I' && (b[2] & 0xDF) == 'F') {
    format = kFormatGIF;
  } else if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    format = kFormatJPEG;
  } else if (b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51) {
    format = kFormatJPEG2000;
  } else if (std::memcmp(b, "\0\0\0\x0CjP  ", 8) == 0) {
    format = kFormatJPEG2000;
  } else if (b[0] == 'P' && b[1] == 'G' && b[2] == ' ' &&
             ((b[3] == 'M' && b[4] == 'L') || (b[3] == 'L' && b[4] == 'M')) && b[5] == ' ') {
    format = kFormatPGX;
  } else if (b[0] == 'B' && b[1] == 'M') {
    format = kFormatBMP;
  } else if ((std::memcmp(b, "II", 2) == 0 && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
             (std::memcmp(b, "MM", 2) == 0 && b[2] == 0 && (b[3] == 42 || b[3] == 43))) {
    // The TIFF reader's own probe takes over here once it exists; until
    // then the header signature decides.
    format = kFormatTIFF;
  }
  stream.Seek(uint32_t(start));
  return format;
}

// Replaces the current reader by one that fits the stream. Success is 1 for JPEG and 0 for the
// other formats, so callers must test for negative values and not for nonzero.
EngineResult CImage::CreateReader(CStream& stream) {
  reader_.reset();
  const int32_t format = DetectFormat(stream);
  CImageReader* reader = nullptr;
  switch (format) {
    case kFormatBMP:
      reader = new (std::nothrow) CBMPReader;
      break;
    case kFormatGIF:
      reader = new (std::nothrow) CGIFReader;
      break;
    case kFormatPSD:
      reader = new (std::nothrow) CPSDReader;
      break;
    case kFormatJPEG:
      reader = new (std::nothrow) CJPEGReader;
      break;
    case kFormatJPEG2000:
    case kFormatPGX:
      reader = new (std::nothrow) CJPEG2000Reader;
      break;
    case kFormatPNG:
      reader = new (std::nothrow) CPNGReader;
      break;
    case kFormatTIFF:
      reader = new (std::nothrow) CTIFFReader;
      break;
    default:
      return kImgUnsupportedFormat;
  }
  if (!reader) return kOutOfMemory;
  reader_.reset(reader);
  return format == kFormatJPEG ? 1 : 0;
}

// A width or height of -1 means the size in pixels, and 0 means following the other side's aspect.
// A positive resolution matters only when resampling is switched on.
EngineResult CImage::LoadFromStream(CStream& stream, int32_t page, double width, double height,
                                    double resolution, int32_t colorSpace) {
  colorSpace_ = colorSpace;
  EngineResult r = CreateReader(stream);
  if (r < 0) return r;
  // LoadDIB passes a raster operation to its bitmap reader through this same argument, so a page
  // number must not reach a bitmap reader from here.
  if (reader_->GetFormat() == kFormatBMP) page = 0;
  r = ReadPage(stream, page, width, height, resolution, nullptr, false);
  reader_.reset();
  if (r < 0) return r;
  return PrepareForOutput();
}

// Runs the current reader and moves its result into pixels_. The steps depend on their order: rows
// are flipped first so that the crop rectangle applies to the flipped image, and the target size
// is worked out from what the crop leaves.
EngineResult CImage::ReadPage(CStream& stream, int32_t page, double width, double height,
                              double resolution, const PixelRect* cropRect, bool flipRows) {
  CImageReader* reader = reader_.get();
  if (!reader) return kImgUnsupportedFormat;
  EngineResult r = reader->ReadImage(stream, page);
  if (r < 0) return r;
  resolution_ = resolution;
  uint8_t* pixels = nullptr;
  uint32_t size = 0;
  uint8_t* palette = nullptr;
  uint32_t count = 0;
  // From here the two blocks belong to this function, which is why the depth check below has to
  // free them itself before returning.
  reader->TakePixels(pixels, size);
  reader->TakePalette(palette, count);
  const uint16_t bits = reader->GetBitsPerPixel();
  if (bits > 32) {
    std::free(pixels);
    std::free(palette);
    return kImgReadError;
  }
  r = pixels_.Attach(pixels, size, false, reader->GetWidth(), reader->GetHeight(),
                     reader->GetBytesPerRow(), uint8_t(bits), reader->IsBGR(), reader->IsCMYK(),
                     reader->IsMinIsWhite(), palette, count, false);
  if (r < 0) return r;
  if (flipRows) pixels_.FlipRowOrder();
  if (cropRect) {
    r = pixels_.Crop(cropRect);
    if (r < 0) return r;
  }
  r = CalcTargetSize(width, height);
  if (r < 0) return r;
  // The special transparent-colour setting is resolved while the reader still exists. A GIF
  // without a transparent index switches transparency off.
  if (reader->GetFormat() == kFormatGIF && transparentColor_ == kUseGifTransparency) {
    const CGIFReader* gif = static_cast<const CGIFReader*>(reader);
    if (gif->HasTransparency())
      transparentIndex_ = gif->TransparentIndex();
    else
      useTransparency_ = false;
  }
  uint32_t pw = pixels_.Width(), ph = pixels_.Height();
  if (reader->GetFormat() == kFormatTIFF && bits == 1) {
    // Fax resolutions differ in x and y: stretch the shorter side.
    float x = 0, y = 0;
    reader->GetResolution(x, y);
    // Only the default output size changes, not the pixels. The ratio is cut to a whole number:
    // 204 by 98 doubles the height, while 204 by 196 gives a factor of 1 and leaves it alone.
    if (x > 0 && y > 0 && x != y) {
      if (x > y)
        ph *= uint32_t(x / y);
      else
        pw *= uint32_t(y / x);
    }
  }
  SetOutputSize(pw, ph, width, height);
  return 0;
}

// For 200 by 100 pixels with w = 0 and h = -50, the width becomes 200 * 50 / 100 = 100 and the
// height stays -50. When both are 0 both stay 0.
void CImage::SetOutputSize(uint32_t pw, uint32_t ph, double w, double h) {
  outputWidth_ = w;
  outputHeight_ = h;
  if (w == -1) outputWidth_ = pw;
  if (h == -1) outputHeight_ = ph;
  // The side given as 0 keeps the aspect of the other's magnitude; only
  // the given side's sign mirrors.
  if (w == 0 && outputHeight_ != 0) {
    if (ph) outputWidth_ = double(pw) * std::fabs(outputHeight_) / ph;
  } else if (h == 0 && outputWidth_ != 0) {
    if (pw) outputHeight_ = double(ph) * std::fabs(outputWidth_) / pw;
  }
}

void CImage::SetOutputSizeFromPixels(double width, double height) {
  SetOutputSize(pixels_.Width(), pixels_.Height(), width, height);
}

// Finds how many pixels the placed size needs at the wanted resolution. Returns 1 when resampling
// is worthwhile, 0 when not, and a negative value on failure. One-bit images are left alone.
EngineResult CImage::CalcTargetSize(double w, double h) {
  if (!resampleToResolution_ || pixels_.BitsPerPixel() <= 1) return 0;
  const double pw = pixels_.Width(), ph = pixels_.Height();
  // A scale that is positive but almost zero counts as 1, so it cannot shrink the target to
  // nothing.
  const double sx = scaleX_ > 0 && scaleX_ < 0.001 ? 1.0 : scaleX_;
  const double sy = scaleY_ > 0 && scaleY_ < 0.001 ? 1.0 : scaleY_;
  double W = std::fabs(w) * sx, H = std::fabs(h) * sy;
  // A side that the scale takes below 2 units is measured without the scale.
  if (W < 2) W = std::fabs(w);
  if (H < 2) H = std::fabs(h);
  if (w == -1) W = pw;
  if (h == -1) H = ph;
  if (w == 0 && H > 0) {
    W = ph ? pw * H / ph : 0;
  } else if (h == 0 && W > 0) {
    H = pw ? ph * W / pw : 0;
  }
  // Sizes are in points, 72 to the inch. An image of 3000 by 2000 pixels placed at 216 by 144 with
  // a resolution of 150 gets a target of 450 by 300.
  const double tw = W * resolution_ / 72, th = H * resolution_ / 72;
  // Converting an infinite or NaN value to an integer is undefined, so such values have to leave
  // before the casts below.
  if (!std::isfinite(tw) || !std::isfinite(th)) return kImgInvalidValue;
  if (tw >= pw && th >= ph) {
    targetWidth_ = uint32_t(pw);
    targetHeight_ = uint32_t(ph);
  } else {
    // Resampling only shrinks: a direction placed at or above its pixel
    // size keeps it.
    const double rw = std::min(std::round(tw), pw), rh = std::min(std::round(th), ph);
    if (rw > kMaxTargetEdge || rh > kMaxTargetEdge || rw * rh > double(kMaxImagePixels))
      return kImgInvalidValue;
    targetWidth_ = rw < 1 ? 1 : uint32_t(rw);
    targetHeight_ = rh < 1 ? 1 : uint32_t(rh);
  }
  // A saving of 20 pixels or less in both directions does not count as a need to resample. The
  // target is no larger than the image, so the unsigned differences do not wrap.
  resampleNeeded_ = uint32_t(uint32_t(pw) - targetWidth_) > 20 ||
                    uint32_t(uint32_t(ph) - targetHeight_) > 20;
  return resampleNeeded_ ? 1 : 0;
}

// The last step of every load. Pixels take one of three ways: resampling to the target size,
// palette conversion and alignment for depths below 16 bits, or conversion to the output colour
// space for deeper ones. When preEncoded_ is set, encoded_ is used as it stands.
EngineResult CImage::PrepareForOutput() {
  if (!preEncoded_) {
    const uint8_t bits = pixels_.BitsPerPixel();
    EngineResult r;
    if (resampleNeeded_ && bits > 1) {
      r = pixels_.Resample(targetWidth_, targetHeight_, 8, colorSpace_);
      if (r < 0) return r;
      // Resampling yields 24-bit pixels even from a palette image. For Flate output they go back
      // to at most 256 colours if the source, or the default depth, was below 24 bits.
      if (colorSpace_ == kColorRgb && filter_ == kFilterFlate && pixels_.BitsPerPixel() == 24 &&
          (bits < 24 || defaultDepth_ < 24)) {
        r = pixels_.QuantizeTo8Bit(256, 8);
        if (r < 0) return r;
      }
    } else if (bits < 16) {
      r = pixels_.ConvertPaletteAndAlign(colorSpace_, 8);
      if (r < 0) return r;
    } else {
      switch (colorSpace_) {
        case kColorRgb:
          r = pixels_.ConvertToRGB(0xFFFFFF, 0, 8);
          break;
        case kColorCmyk:
          r = pixels_.ConvertToCMYK(0, 255, 8);
          break;
        case kColorGray:
          r = pixels_.ConvertToGray(255, 0, 8);
          break;
        default:
          return kImgBadColorSpace;
      }
      if (r < 0) return r;
    }
    // Encode takes filter_ by reference and writes back the filter it really chose, which may
    // differ from the one asked for.
    r = pixels_.Encode(encoded_, colorSpace_, filter_, level_, jpegQuality_);
    if (r < 0) return r;
  }
  // Samples of 2 to 15 bits without a palette are marked as gray whatever colour space was asked
  // for, and a transparent colour of 0 changes to 255 along with them.
  if (NeedsExpansion() && colorSpace_ != kColorGray) {
    colorSpace_ = kColorGray;
    if (transparentColor_ == 0) transparentColor_ = 255;
  }
  return SwapOut();
}

EngineResult CImage::SwapOut() {
  // Without a swap file the size is not asked for: asking waits for data
  // still being compressed.
  return SwapOutData(swapFile_, encoded_, swap_);
}

// Data that was swapped out has to be back in encoded_ before the rewind and copy. A positive
// result of the write is reported as 0.
EngineResult CImage::WriteEncodedData(CStream& target) {
  if (swap_.out) {
    if (const EngineResult r = ReadBackData(swap_, encoded_); r < 0) return r;
  }
  encoded_.Seek(0);
  const int32_t r = encoded_.WriteTo(&target);
  encoded_.Close();
  return r < 0 ? r : 0;
}

// Takes pixels laid out as in a Windows bitmap: rows padded to 4 bytes, bottom row first when the
// height is positive, and any palette right behind them. The buffer must therefore hold the rows
// and 4 bytes for each palette entry.
EngineResult CImage::CreateFromPixels(uint8_t* buffer, int32_t bitsPerPixel,
                                      int32_t paletteCount, int32_t width, int32_t height,
                                      double outWidth, double outHeight, double resolution,
                                      int32_t colorSpace) {
  // Widening before the negation matters: -2147483648 has no positive counterpart in 32 bits.
  const uint64_t w = width < 0 ? uint64_t(-int64_t(width)) : uint64_t(width);
  const uint64_t h = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
  const uint32_t bits = uint32_t(bitsPerPixel);
  // A block given to us is ours from here on, whatever happens.
  const uint32_t given = std::exchange(givenBytes_, 0u);
  std::unique_ptr<uint8_t, decltype(&std::free)> ours(given > 0 ? buffer : nullptr, &std::free);
  if (!buffer || w == 0 || h == 0 || w * h > kMaxImagePixels ||
      !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
        bits == 32))
    return kImgColorCount;
  // Rounds each row up to 32 bits: 10 pixels of 24 bits are 30 bytes and take 32.
  const uint64_t rowBytes = (w * bits + 31) / 32 * 4;
  const uint64_t size = rowBytes * h;
  if (size > kMaxPixelBlockBytes) return kOutOfMemory;
  uint8_t* palette = nullptr;
  uint32_t count = 0;
  if (bits >= 2 && bits <= 15 && paletteCount > 0) {
    if (paletteCount > 256) return kImgColorCount;
    palette = static_cast<uint8_t*>(std::malloc(size_t(paletteCount) * 3));
    if (!palette) return kOutOfMemory;
    // Entries are 4 bytes wide in the buffer, of which the first three are kept.
    const uint8_t* entries = buffer + size;
    for (int32_t i = 0; i < paletteCount; ++i) std::memcpy(palette + i * 3, entries + i * 4, 3);
    count = uint32_t(paletteCount);
  }
  // Up to this point an early return frees a given block through ours; from here on the pixel
  // buffer gets it.
  uint8_t* pixels = ours.release();
  const bool borrowed = pixels == nullptr;
  if (borrowed) pixels = buffer;
  uint32_t pixelSize = uint32_t(size);
  // A negative stride marks rows stored from the bottom up.
  const int32_t stride = height > 0 ? -int32_t(rowBytes) : int32_t(rowBytes);
  EngineResult r = pixels_.Attach(pixels, pixelSize, borrowed, uint32_t(w), uint32_t(h), stride,
                                  uint8_t(bits), true, false, false, palette, count, false);
  if (r < 0) return r;
  if (!borrowed) pixels_.SetPixelsWritable(given);
  resolution_ = resolution;
  colorSpace_ = colorSpace;
  r = CalcTargetSize(outWidth, outHeight);
  if (r < 0) return r;
  SetOutputSizeFromPixels(outWidth, outHeight);
  return PrepareForOutput();
}

// Loads a bitmap given in memory, which may also wrap a whole JPEG or PNG file, and then settles
// colours and transparency for 1-bit images according to rec.kind.
EngineResult CImage::LoadDIB(const DibSource& rec, double resolution, int32_t colorSpace,
                             const PixelRect* cropRect) {
  monoForeground_ = rec.colour1;
  monoBackground_ = rec.colour0;
  colorSpace_ = colorSpace;
  CBMPMemoryReader* bmp = new (std::nothrow) CBMPMemoryReader;
  if (!bmp) return kOutOfMemory;
  reader_.reset(bmp);
  bmp->SetLogicalPalette(rec.palette, rec.paletteCount);
  bmp->SetColorUsage(rec.usage);
  CStream mem(128);
  mem.SetBuffer(const_cast<uint8_t*>(rec.bits), rec.size);
  EngineResult r = CBMPMemoryReader::ProbeEmbeddedImage(mem);
  if (r < 0) {
    reader_.reset();
    return r;
  }
  uint32_t start = 0;
  // The probe result packs an offset and a type: 0x40000028 means a JPEG starting at byte 40, and
  // 0x28 a PNG at the same place. For 0 the bitmap reader stays in charge.
  if (r > 0) {
    // A JPEG (bit 30) or PNG file follows the header.
    start = uint32_t(r) & 0x3FFFFFFF;
    if (start > rec.size) start = rec.size;
    if (r & 0x40000000)
      reader_.reset(new (std::nothrow) CJPEGReader);
    else
      reader_.reset(new (std::nothrow) CPNGReader);
    if (!reader_) return kOutOfMemory;
  }
  mem.Seek(start);
  r = ReadPage(mem, int32_t(rec.rasterOp), rec.width, rec.height, resolution, cropRect,
               rec.flipBeforeCrop);
  reader_.reset();
  if (r < 0) return r;

  // Only a 1-bit image without its own palette takes its colours from the record.
  if (pixels_.BitsPerPixel() == 1 && pixels_.PaletteCount() == 0) {
    const PackedColor fg = monoForeground_, bg = monoBackground_;
    // Gives the image its two colours through a palette. ChooseFilter allows only Flate for 1-bit
    // data with a palette, so the filter is set to match, and the foreground becomes the
    // transparent colour.
    auto monoPalette = [&]() -> EngineResult {
      const EngineResult m = pixels_.SetMonoPalette(colorSpace_, fg, bg);
      if (m < 0) return m;
      filter_ = kFilterFlate;
      transparentColor_ = fg;
      return 0;
    };
    switch (rec.kind) {
      case 4:
      case 7:
        useTransparency_ = true;
        [[fallthrough]];
      case 2:
      case 5:
      case 6:
      case 9:
        // Black on white and white on black need no palette, and equal colours are left alone. Any
        // other pair, such as red on white, gets one.
        if (fg == bg) break;
        if (fg == 0 && bg == 0xFFFFFF) {
          if (pixels_.MinIsWhite())
            transparentColor_ = 0xFFFFFF;
          else if (!(rec.stretchMode == 1 && rec.rasterOp != kSrcCopy && rec.rasterOp != kSrcAnd))
            useTransparency_ = false;
        } else if (!(fg == 0xFFFFFF && bg == 0)) {
          if ((r = monoPalette()) < 0) return r;
        }
        break;
      case 10:
        // Inverts the bits in place, unless the record supplies a mask or asks for an inverted
        // one.
        if (!rec.mask && !rec.invertMask && pixels_.Pixels()) {
          uint8_t* p = pixels_.Pixels();
          for (uint32_t i = 0; i < pixels_.PixelSize(); ++i) p[i] = uint8_t(~p[i]);
        }
        break;
      case 11:
        if ((r = monoPalette()) < 0) return r;
        break;
      default:
        break;
    }
  }
  // The branches above set the transparent colour as RGB, so it is converted only after them.
  transparentColor_ = ConvertRgb(transparentColor_, colorSpace_);
  // ReadPage has already flipped the rows if that was due before the crop; flipping again would
  // undo it.
  if (rec.flipRows && !rec.flipBeforeCrop) pixels_.FlipRowOrder();
  return PrepareForOutput();
}

// Opens a file when path is given and otherwise reads from the buffer, then picks a reader. The
// stream belongs to the caller and has to stay alive while reader_ works on it.
EngineResult CImage::OpenSource(CStream& stream, const char* path, const uint8_t* buffer,
                                uint32_t size) {
  if (path) {
    if (!stream.OpenA(path, "rb", 64)) return kImgCannotOpen;
  } else {
    stream.SetBuffer(const_cast<uint8_t*>(buffer), size);
  }
  return CreateReader(stream);
}

EngineResult CImage::CountBufferPages(const uint8_t* buffer, uint32_t size) {
  CStream stream(128);
  EngineResult r = OpenSource(stream, nullptr, buffer, size);
  return r < 0 ? r : reader_->GetPageCount(stream);
}

EngineResult CImage::CountFilePages(const char* path) {
  CStream stream;
  EngineResult r = OpenSource(stream, path, nullptr, 0);
  return r < 0 ? r : reader_->GetPageCount(stream);
}

namespace {

// Uses ReadInfo and not ReadImage, so info is filled from the description alone; it is left
// untouched when that fails.
EngineResult FillInfo(CImageReader& reader, CStream& stream, int32_t page, ImageInfo& info) {
  const EngineResult r = reader.ReadInfo(stream, page);
  if (r < 0) return r;
  info.width = reader.GetWidth();
  info.height = reader.GetHeight();
  info.bitsPerPixel = reader.GetBitsPerPixel();
  info.under16 = info.bitsPerPixel < 16;
  return 0;
}

}  // namespace

EngineResult CImage::ReadBufferInfo(const uint8_t* buffer, uint32_t size, int32_t page,
                                    ImageInfo& info) {
  CStream stream(128);
  EngineResult r = OpenSource(stream, nullptr, buffer, size);
  return r < 0 ? r : FillInfo(*reader_, stream, page, info);
}

EngineResult CImage::ReadFileInfo(const char* path, int32_t page, ImageInfo& info) {
  CStream stream;
  EngineResult r = OpenSource(stream, path, nullptr, 0);
  return r < 0 ? r : FillInfo(*reader_, stream, page, info);
}

EngineResult CImage::ReadBufferResolution(const uint8_t* buffer, uint32_t size, int32_t page,
                                          int32_t& x, int32_t& y) {
  // Cleared first, so a source that cannot be opened leaves both values at 0.
  x = y = 0;
  CStream stream(128);
  EngineResult r = OpenSource(stream, nullptr, buffer, size);
  return r < 0 ? r : reader_->ReadResolution(stream, page, x, y);
}

EngineResult CImage::ReadFileResolution(const char* path, int32_t page, int32_t& x,
                                        int32_t& y) {
  x = y = 0;
  CStream stream;
  EngineResult r = OpenSource(stream, path, nullptr, 0);
  return r < 0 ? r : reader_->ReadResolution(stream, page, x, y);
}

}  // namespace ZADADU
