#include "images/tiff_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "images/color_math.h"
#include "images/image_errors.h"
#include "images/pixel_buffer.h"
#include "images/tiff_stream.h"

namespace ZADADU {

namespace {

EngineResult SelectPage(TIFF* t, int32_t page) {
  if (page < 1 || uint32_t(page) > TIFFNumberOfDirectories(t)) return kImgBadPage;
  if (!TIFFSetDirectory(t, tdir_t(page - 1))) return kImgReadError;
  return 0;
}

// Resolutions this many times apart describe no pixel shape (a fax page's
// are about twice apart): read as none, so no page is stretched past what
// its size can hold.
constexpr double kMaxResolutionRatio = 16;

// The resolution tags in pixels per inch; a missing tag gives 0, and so do
// both tags when they lie kMaxResolutionRatio or more apart.
void ResolutionTags(TIFF* t, float& x, float& y, bool& haveX, bool& haveY) {
  float fx = 0, fy = 0;
  uint16_t unit = RESUNIT_INCH;
  haveX = TIFFGetField(t, TIFFTAG_XRESOLUTION, &fx) != 0;
  haveY = TIFFGetField(t, TIFFTAG_YRESOLUTION, &fy) != 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  const float k = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
  x = haveX ? fx * k : 0;
  y = haveY ? fy * k : 0;
  haveX = haveX && std::isfinite(x) && x > 0;
  haveY = haveY && std::isfinite(y) && y > 0;
  if (haveX && haveY && (double{x} >= kMaxResolutionRatio * y || double{y} >= kMaxResolutionRatio * x))
    haveX = haveY = false;
  if (!haveX) x = 0;
  if (!haveY) y = 0;
}

int32_t WholeDpi(float v) {
  if (!(v >= 72)) return 0;
  return v >= 2147483647.0f ? 0x7FFFFFFF : int32_t(v);
}

// A zeroed block whose pages cost memory only once written: a codec's
// data that decode to far less than the image claims leave the rest of a
// large raster unused (no codec bounds what a byte may decode to).
using ZeroBlock = std::unique_ptr<uint8_t, decltype(&std::free)>;

ZeroBlock AllocZeroBlock(uint64_t size) {
  return ZeroBlock(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1)), &std::free);
}

// How the decoded samples of one page lie in the raw block: rows of
// `rowBytes`, one plane after the other for separate planes.
struct Raw {
  ZeroBlock data{nullptr, &std::free};
  uint64_t rowBytes = 0;
  uint32_t width = 0, height = 0;
  uint32_t planes = 1;
  uint16_t spp = 1, bps = 8, sampleFormat = SAMPLEFORMAT_UINT;

  // Sample s of pixel x in row r, reduced to 8 bits.
  uint8_t Sample(uint32_t r, uint32_t x, uint32_t s) const {
    const uint8_t* row;
    uint64_t index;
    if (planes > 1) {
      row = data.get() + (uint64_t{s} * height + r) * rowBytes;
      index = x;
    } else {
      row = data.get() + uint64_t{r} * rowBytes;
      index = uint64_t{x} * spp + s;
    }
    switch (bps) {
      case 8:
        return row[index];
      case 16: {
        uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return uint8_t(v >> 8);
      }
      default: {  // 64
        if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
          double d;
          std::memcpy(&d, row + index * 8, 8);
          d = d * 255 + 0.5;
          return d >= 255 ? 255 : (d > 0 ? uint8_t(d) : 0);
        }
        uint64_t v;
        std::memcpy(&v, row + index * 8, 8);
        return uint8_t(v >> 56);
      }
    }
  }
};

// The bytes of the image's strips or tiles as their byte counts give them,
// each at most the file's size; the file's size without counts.
uint64_t DataBytes(TIFF* t, uint64_t fileSize) {
  const bool tiled = TIFFIsTiled(t) != 0;
  uint64_t* counts = nullptr;
  if (!TIFFGetField(t, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || counts == nullptr)
    return fileSize;
  const uint64_t n = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  uint64_t sum = 0;
  for (uint64_t i = 0; i < n && sum < fileSize; ++i) sum += std::min(counts[i], fileSize);
  return std::min(sum, fileSize);
}

bool IsFax(uint16_t compression) {
  return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
         compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// What one byte of data can decode to at most under a compression other
// than fax; 0 where no sound limit is known.
uint64_t Expansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;  // 2 bytes repeat one 128 times
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;  // 258 bytes from 2 bits
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 1024;  // at least a bit a block
    case COMPRESSION_LZW: return 4096;  // a 12-bit code repeats under 4096 bytes
    default: return 0;
  }
}

// False when the image's data are too few to hold `planes` x `rows` rows of
// `rowBytes` decoded bytes: every compression has a limit to what one byte
// of data can decode to (fax codes need at least one bit a row), so a
// claimed size is refused before its raster is allocated.
bool DataCanHold(TIFF* t, uint16_t compression, uint64_t rowBytes, uint64_t rows, uint64_t planes) {
  const TIFFSizeProc sizeOf = TIFFGetSizeProc(t);
  const uint64_t fileSize = DataBytes(t, sizeOf ? uint64_t(sizeOf(TIFFClientdata(t))) : 0);
  if (rowBytes == 0 || rows == 0 || planes == 0) return true;
  if (IsFax(compression)) return rows * planes <= fileSize * 8;
  uint64_t expansion = Expansion(compression);
  if (expansion == 0) expansion = 65536;  // no sound limit: a generous one
  const uint64_t limit = fileSize > (uint64_t{1} << 40) ? ~uint64_t{0} : fileSize * expansion;
  return rowBytes <= limit / rows / planes;
}

// True when the first rows of the first strip or tile decode: whole rows
// (a predictor undoes only those), some 64 KB of them or one.
bool FirstPieceDecodes(TIFF* t) {
  const bool tiled = TIFFIsTiled(t) != 0;
  uint32_t rows = 0, height = 0;
  if (tiled) TIFFGetField(t, TIFFTAG_TILELENGTH, &rows);
  else TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
  if (!tiled) rows = std::min(rows, height);
  const uint64_t rowBytes = tiled ? TIFFTileRowSize64(t) : TIFFScanlineSize64(t);
  if (rowBytes == 0 || rows == 0) return false;
  rows = uint32_t(std::clamp<uint64_t>((64 << 10) / rowBytes, 1, rows));
  const uint64_t size = tiled ? TIFFVTileSize64(t, rows) : TIFFVStripSize64(t, rows);
  if (size == 0 || size > kMaxPixelBlockBytes) return false;
  std::vector<uint8_t> piece(size);
  const tmsize_t n = tmsize_t(size);
  return (tiled ? TIFFReadEncodedTile(t, 0, piece.data(), n) : TIFFReadEncodedStrip(t, 0, piece.data(), n)) > 0;
}

// A tile buffer any image may take, however small.
constexpr uint64_t kFreeTileBytes = uint64_t{16} << 20;

EngineResult ReadTiles(TIFF* t, Raw& raw, uint16_t compression) {
  uint32_t tw = 0, th = 0;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
  const uint64_t tileSize = TIFFTileSize64(t);
  if (tw == 0 || th == 0 || tileSize == 0 || tileSize > kMaxPixelBlockBytes)
    return kImgReadError;
  const uint64_t tileRow = tileSize / th;
  // Every tile decodes whole, also where it passes the image's edge: a
  // tile larger than the image needs (past a size any tile may have) or
  // than the data can hold is refused before its buffer is allocated.
  const uint64_t imageBytes = raw.rowBytes * raw.height * raw.planes;
  if ((tileSize > kFreeTileBytes && tileSize > imageBytes) ||
      !DataCanHold(t, compression, tileRow, th, TIFFNumberOfTiles(t)))
    return kImgReadError;
  const uint64_t pixelBits = uint64_t{raw.bps} * (raw.planes > 1 ? 1 : raw.spp);
  std::vector<uint8_t> tile;
  try {
    tile.resize(tileSize);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  for (uint32_t p = 0; p < raw.planes; ++p)
    for (uint32_t y = 0; y < raw.height; y += th)
      for (uint32_t x = 0; x < raw.width; x += tw) {
        if (TIFFReadTile(t, tile.data(), x, y, 0, uint16_t(p)) < 0) return kImgDecompressError;
        const uint64_t at = x * pixelBits / 8;
        if (at >= raw.rowBytes) continue;
        const uint64_t count = tileRow < raw.rowBytes - at ? tileRow : raw.rowBytes - at;
        for (uint32_t r = 0; r < th && y + r < raw.height; ++r)
          std::memcpy(raw.data.get() + (uint64_t{p} * raw.height + y + r) * raw.rowBytes + at,
                      tile.data() + r * tileRow, count);
      }
  return 0;
}

EngineResult ReadStrips(TIFF* t, Raw& raw) {
  uint32_t rps = 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
  if (rps == 0 || rps > raw.height) rps = raw.height;
  for (uint32_t p = 0; p < raw.planes; ++p)
    for (uint32_t y = 0; y < raw.height; y += rps) {
      const uint32_t rows = rps < raw.height - y ? rps : raw.height - y;
      uint8_t* dest = raw.data.get() + (uint64_t{p} * raw.height + y) * raw.rowBytes;
      const uint32_t strip = TIFFComputeStrip(t, y, uint16_t(p));
      if (TIFFReadEncodedStrip(t, strip, dest, tmsize_t(rows * raw.rowBytes)) < 0)
        return kImgReadError;
    }
  return 0;
}

// 4-bit data goes row by row: damage in the last rows only shortens the image.
EngineResult ReadScanlines(TIFF* t, Raw& raw) {
  for (uint32_t y = 0; y < raw.height; ++y)
    if (TIFFReadScanline(t, raw.data.get() + y * raw.rowBytes, y, 0) < 0) {
      if (y == 0 || y + 9 < raw.height) return kImgReadError;
      raw.height = y;
      break;
    }
  return 0;
}

}  // namespace

void CTIFFReader::GetResolution(float& x, float& y) const {
  x = xResolution_;
  y = yResolution_;
}

bool CTIFFReader::Probe(CStream& stream) {
  CTIFFStream ts(stream, "CTIFFStream", "r");
  return bool(ts);
}

int32_t CTIFFReader::GetPageCount(CStream& stream) {
  CTIFFStream ts(stream, "CTIFFStream", "r");
  if (!ts) return kImgReadError;
  const tdir_t n = TIFFNumberOfDirectories(ts.Get());
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(n);
}

EngineResult CTIFFReader::ReadInfo(CStream& stream, int32_t page) {
  CTIFFStream ts(stream, "CTIFFStream", "r");
  if (!ts) return kImgReadError;
  TIFF* t = ts.Get();
  if (EngineResult r = SelectPage(t, page); r < 0) return r;
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) ||
      w == 0)
    return kImgReadError;
  const uint64_t bits = TIFFScanlineSize64(t) * 8 / w;
  width_ = w;
  height_ = h;
  bitsPerPixel_ = uint16_t(bits > 0xFFFF ? 0xFFFF : bits);
  bool haveX, haveY;
  ResolutionTags(t, xResolution_, yResolution_, haveX, haveY);
  if (bits == 1 && haveX && haveY && xResolution_ != yResolution_) {
    // Fax pages: report the size with square pixels.
    // The ratio is below kMaxResolutionRatio; a side past 32 bits stays at
    // the largest, never below the stored one.
    auto stretch = [](uint32_t side, float ratio) {
      return uint32_t(std::min<uint64_t>(uint64_t{side} * uint32_t(ratio), 0xFFFFFFFF));
    };
    if (xResolution_ < yResolution_)
      width_ = stretch(width_, yResolution_ / xResolution_);
    else
      height_ = stretch(height_, xResolution_ / yResolution_);
  }
  return 0;
}

EngineResult CTIFFReader::ReadResolution(CStream& stream, int32_t page, int32_t& x, int32_t& y) {
  x = y = 0;
  CTIFFStream ts(stream, "CTIFFStream", "r");
  if (!ts) return kImgReadError;
  if (EngineResult r = SelectPage(ts.Get(), page); r < 0) return r;
  float fx, fy;
  bool haveX, haveY;
  ResolutionTags(ts.Get(), fx, fy, haveX, haveY);
  if (!haveX) return 0;
  if (!haveY) fy = fx;
  x = WholeDpi(fx);
  y = WholeDpi(fy);
  return 0;
}

EngineResult CTIFFReader::ReadImage(CStream& stream, int32_t page) {
  FreeData();
  CTIFFStream ts(stream, "T", "r");
  if (!ts) return kImgCannotOpen;
  TIFF* t = ts.Get();
  if (EngineResult r = SelectPage(t, page); r < 0) return r;
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) ||
      w == 0 || h == 0 || uint64_t{w} * h > kMaxImagePixels)
    return kImgReadError;
  uint16_t spp = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT, photometric = 0, bps = 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  // A codec the library lacks decodes nothing: refused before any raster.
  if (!TIFFIsCODECConfigured(compression)) return kImgUnsupportedFormat;
  // Where no ratio bounds a codec, kilobytes of noise may claim a gigabyte:
  // the data must begin to decode before a raster is allocated (JBIG
  // decodes whole strips only). The directory is then read anew, so that
  // the image is read from its start.
  if (Expansion(compression) == 0 && !IsFax(compression) && compression != COMPRESSION_JBIG) {
    if (!FirstPieceDecodes(t)) return kImgReadError;
    if (EngineResult r = SelectPage(t, page); r < 0) return r;
  }
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
    photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  bool haveX, haveY;
  ResolutionTags(t, xResolution_, yResolution_, haveX, haveY);
  if (spp == 0) return kImgReadError;

  if (photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV) {
    if (!TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_8BIT)) return kImgUnsupportedFormat;
    photometric = photometric == PHOTOMETRIC_LOGL ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
  }
  if (photometric == PHOTOMETRIC_YCBCR) {
    if (compression != COMPRESSION_JPEG) {
      if (!DataCanHold(t, compression, TIFFScanlineSize64(t), h, 1)) return kImgReadError;
      return ReadThroughRGBA(t, w, h);
    }
    if (!TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return kImgReadError;
    photometric = PHOTOMETRIC_RGB;
  }
  const uint64_t rowBytes = TIFFScanlineSize64(t);
  const uint32_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
  if (rowBytes == 0 || !DataCanHold(t, compression, rowBytes, h, planes)) return kImgReadError;
  if (!TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps))
    bps = uint16_t(rowBytes * 8 / (uint64_t{w} * (planes > 1 ? 1 : spp)));
  if (bps == 0 || !(bps == 1 || bps == 4 || bps % 8 == 0)) return kImgColorCount;
  if (!(bps <= 8 || bps == 16 || bps == 64)) return kImgUnsupportedDepth;

  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  uint32_t colours = spp > extraCount ? spp - extraCount : 1;
  if (colours == 2) colours = 1;
  if (colours > 4) colours = 4;
  const bool palette = photometric == PHOTOMETRIC_PALETTE;
  if ((bps == 1 || bps == 4 || palette) && colours != 1) return kImgUnsupportedDepth;
  const uint32_t outSampleBits = bps == 1 ? 1 : (bps == 4 && palette ? 4 : 8);
  // An alpha sample after the colours is laid over white (0 ink for CMYK
  // and min-is-white) rather than dropped with the colours it hides.
  uint16_t alpha = 0;
  const uint32_t alphaSample = spp - extraCount;
  const bool lightIsHigh = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB;
  const bool lightIsLow = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_SEPARATED;
  if (extraCount > 0 && extraTypes != nullptr && spp > extraCount && bps % 8 == 0 && !palette &&
      (lightIsHigh || lightIsLow) &&
      (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA))
    alpha = extraTypes[0];
  const uint32_t white = lightIsHigh ? 255 : 0;
  const uint32_t outBits = colours * outSampleBits;

  Raw raw;
  raw.rowBytes = rowBytes;
  raw.width = w;
  raw.height = h;
  raw.planes = planes;
  raw.spp = spp;
  raw.bps = bps;
  raw.sampleFormat = sampleFormat;
  const uint64_t stride = CPixelBuffer::RowBytes(outBits, w, 8);
  if (rowBytes * h * planes > kMaxPixelBlockBytes || stride * h > kMaxPixelBlockBytes ||
      rowBytes * 8 < uint64_t{w} * bps * (planes > 1 ? 1 : spp))
    return kImgReadError;
  raw.data = AllocZeroBlock(rowBytes * h * planes);
  if (!raw.data) return kOutOfMemory;
  EngineResult r;
  if (TIFFIsTiled(t))
    r = ReadTiles(t, raw, compression);
  else if (bps == 4 && planes == 1)
    r = ReadScanlines(t, raw);
  else
    r = ReadStrips(t, raw);
  if (r < 0) return r;
  h = raw.height;

  if (palette) {
    if (bps > 8) return kImgReadError;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) return kImgReadError;
    const uint32_t count = 1u << bps;
    bool wide = false;
    for (uint32_t i = 0; i < count; ++i) wide |= red[i] > 255 || green[i] > 255 || blue[i] > 255;
    if ((r = AllocPalette(count)) < 0) return r;
    const int shift = wide ? 8 : 0;
    for (uint32_t i = 0; i < count; ++i) {
      palette_[i * 3] = uint8_t(red[i] >> shift);
      palette_[i * 3 + 1] = uint8_t(green[i] >> shift);
      palette_[i * 3 + 2] = uint8_t(blue[i] >> shift);
    }
  }

  if ((r = AllocPixels(stride * h)) < 0) return r;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* out = pixels_ + y * stride;
    const uint8_t* in = raw.data.get() + y * rowBytes;
    if (outSampleBits < 8) {
      std::memcpy(out, in, size_t(stride));
    } else if (bps == 4) {
      // x 17 spreads 0-15 over the whole range (15 is white), as PDF reads
      // 4-bit samples.
      for (uint32_t x = 0; x < w; ++x)
        out[x] = uint8_t(((in[x / 2] >> (x % 2 ? 0 : 4)) & 15) * 17);
    } else if (alpha == 0) {
      for (uint32_t x = 0; x < w; ++x)
        for (uint32_t s = 0; s < colours; ++s) *out++ = raw.Sample(y, x, s);
    } else {
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t a = raw.Sample(y, x, alphaSample);
        for (uint32_t s = 0; s < colours; ++s) {
          const uint32_t v = raw.Sample(y, x, s);
          // Associated alpha is in the colours already: add the white it leaves.
          const uint32_t lit = v + (white * (255 - a) + 127) / 255;
          *out++ = alpha == EXTRASAMPLE_ASSOCALPHA ? uint8_t(lit > 255 ? 255 : lit) : OverWhite(v, a, white);
        }
      }
    }
  }

  const bool invert = photometric == PHOTOMETRIC_MINISWHITE ||
                      (outBits == 32 && photometric != PHOTOMETRIC_SEPARATED);
  if (invert)
    for (uint32_t i = 0; i < pixelSize_; ++i) pixels_[i] = uint8_t(~pixels_[i]);
  if (photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB ||
      photometric == PHOTOMETRIC_ITULAB) {
    colorModel_ = 5;
    if (photometric == PHOTOMETRIC_CIELAB && colours == 3) {
      // Signed a and b bytes become offsets from 128.
      for (uint64_t i = 0; i + 2 < uint64_t{stride} * h; i += 3) {
        pixels_[i + 1] = uint8_t(pixels_[i + 1] - 128);
        pixels_[i + 2] = uint8_t(pixels_[i + 2] - 128);
      }
    } else if (photometric == PHOTOMETRIC_ITULAB) {
      const int16_t itu[4] = {-85, 85, -75, 125};
      std::memcpy(labRange_, itu, sizeof itu);
    }
  }
  width_ = w;
  height_ = h;
  bitsPerPixel_ = uint16_t(outBits);
  bytesPerRow_ = int32_t(stride);

  uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0 &&
      iccSize <= 0x7FFFFFFF)
    side_.Write(icc, iccSize);
  return 0;
}

EngineResult CTIFFReader::ReadThroughRGBA(TIFF* t, uint32_t w, uint32_t h) {
  const ZeroBlock block = AllocZeroBlock(uint64_t{w} * h * 4);
  if (!block) return kOutOfMemory;
  uint32_t* raster = reinterpret_cast<uint32_t*>(block.get());
  if (!TIFFReadRGBAImageOriented(t, w, h, raster, ORIENTATION_TOPLEFT, 0))
    return kImgReadError;
  const uint64_t stride = uint64_t{w} * 3;
  if (stride * h > kMaxPixelBlockBytes) return kImgReadError;
  if (EngineResult r = AllocPixels(stride * h); r < 0) return r;
  // The library's colours carry their alpha already: add the white it leaves.
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    const uint32_t clear = 255 - TIFFGetA(raster[i]);
    const uint32_t c[3] = {TIFFGetR(raster[i]) + clear, TIFFGetG(raster[i]) + clear, TIFFGetB(raster[i]) + clear};
    for (int k = 0; k < 3; ++k) pixels_[i * 3 + k] = uint8_t(c[k] > 255 ? 255 : c[k]);
  }
  width_ = w;
  height_ = h;
  bitsPerPixel_ = 24;
  bytesPerRow_ = int32_t(stride);
  return 0;
}

}  // namespace ZADADU
