#include "images/bmp_reader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "images/image_errors.h"
#include "images/packed_dib_header.h"
#include "images/pixel_access.h"

namespace ZADADU {

namespace {

constexpr size_t kFileHeader = 14;
// The largest info header the decoder knows: the header-only reads take
// this much, so that every header it decodes is read whole.
constexpr size_t kLargestInfoHeader = 124;

// Pixels any RLE bitmap may claim, and how many each byte of its data may
// stand for past them: a run sets 255 pixels from two bytes, so rows of
// runs stay within; ends of lines and moves that skip more are not taken
// over a whole large image, whose resampling would cost seconds a claim.
constexpr uint64_t kRleFreePixels = uint64_t{1} << 24;
constexpr uint64_t kRlePixelsPerByte = 256;

// 5-bit channel to 8 bits.
constexpr uint8_t kFiveBit[32] = {0,   16,  16,  24,  32,  40,  48,  56,  64,  72,  80,
                                  88,  96,  104, 112, 120, 128, 136, 144, 152, 160, 168,
                                  176, 184, 192, 200, 208, 216, 224, 232, 240, 255};

struct DefaultPalette {
  uint8_t rgb[256 * 3];
  DefaultPalette() {
    static const uint8_t first[10][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},
                                         {128, 128, 0},   {0, 0, 128},     {128, 0, 128},
                                         {0, 128, 128},   {192, 192, 192}, {192, 220, 192},
                                         {166, 202, 240}};
    static const uint8_t last[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128},
                                        {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255},   {0, 255, 255},
                                        {255, 255, 255}};
    std::memcpy(rgb, first, sizeof first);
    // The middle: a 6 x 6 x 6 colour cube, then 20 gray steps.
    int i = 10;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b, ++i) {
          rgb[i * 3] = uint8_t(r * 51), rgb[i * 3 + 1] = uint8_t(g * 51);
          rgb[i * 3 + 2] = uint8_t(b * 51);
        }
    for (int k = 0; k < 20; ++k, ++i) std::memset(rgb + i * 3, 8 + k * 12, 3);
    std::memcpy(rgb + 246 * 3, last, sizeof last);
  }
};

// The header through the shared split; this reader knows the info header
// sizes 12, 40, 108 and 124.
EngineResult ParseHeader(const uint8_t* d, size_t n, uint32_t usage, PackedDibHeader& h) {
  if (!ReadPackedDibHeader(d, n, usage, h)) return kImgReadError;
  if (!h.core && h.headerSize != 40 && h.headerSize != 108 && h.headerSize != 124) return kImgReadError;
  return 0;
}

int TrailingZeros(uint32_t v) { return v ? __builtin_ctz(v) : 32; }

// A channel of a 32-bit pixel by its mask, scaled to 8 bits; a channel
// without bits is full.
struct MaskChannel {
  uint32_t mask = 0, shift = 0, max = 0;
  explicit MaskChannel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = uint32_t(__builtin_ctz(m));
    max = m >> shift;
  }
  uint32_t operator()(uint32_t v) const {
    if (mask == 0) return 255;
    const uint64_t c = (v & mask) >> shift;
    return uint32_t((c * 255 + max / 2) / max);
  }
};

}  // namespace

const uint8_t* DefaultPalette256() {
  static const DefaultPalette palette;
  return palette.rgb;
}

void CBMPReader::GetResolution(float& x, float& y) const {
  x = xRes_;
  y = yRes_;
}

EngineResult CBMPReader::CheckHeader(const uint8_t* d, size_t n) {
  PackedDibHeader h;
  if (EngineResult r = ParseHeader(d, n, usage_, h); r < 0) return r;
  if (h.core) {
    if (h.planes != 1 || h.bits < 1 || h.bits > 24) return kImgReadError;
  } else if (h.planes != 1 || h.bits > 32 || (h.bits == 0 && h.compression <= 3)) {
    return kImgReadError;
  }
  width_ = uint32_t(h.width < 0 ? -h.width : h.width);
  height_ = uint32_t(h.Rows());
  bitsPerPixel_ = uint16_t(h.bits);
  return 0;
}

EngineResult CBMPReader::HeaderResolution(const uint8_t* d, size_t n, int32_t& x, int32_t& y) {
  x = y = 0;
  PackedDibHeader h;
  if (EngineResult r = ParseHeader(d, n, kDibRgbColors, h); r < 0) return r;
  if (h.core) return 0;
  x = int32_t(h.xPels / 39.37008 + 0.5);
  y = int32_t(h.yPels / 39.37008 + 0.5);
  if (x < 72) x = 0;
  if (y < 72) y = 0;
  return 0;
}

EngineResult CBMPReader::DecodeBitmap(const uint8_t* d, size_t n, int64_t pixelStart) {
  FreeData();
  PackedDibHeader h;
  if (EngineResult r = ParseHeader(d, n, usage_, h); r < 0) return r;
  const bool core = h.core;
  if (h.planes != 1 || h.bits < 1 || h.bits > (core ? 24u : 32u)) return kImgReadError;
  const uint64_t w = uint64_t(h.width < 0 ? -h.width : h.width), hh = h.Rows();
  const bool topDown = h.height < 0;
  if (w == 0 || hh == 0 || w * hh > kMaxImagePixels) return kImgReadError;
  const uint32_t bits = h.bits, comp = h.compression;
  if (h.headerSize > n) return kImgReadError;
  uint64_t pos = h.headerSize;

  uint32_t masks[3] = {0, 0, 0};
  if (comp == 3) {
    // V4 and V5 headers hold the masks at offset 40; a 40-byte header is
    // followed by them.
    const uint64_t at = h.headerSize >= 108 ? 40 : pos;
    if (at + 12 > n) return kImgReadError;
    for (int i = 0; i < 3; ++i) masks[i] = LE32(d + at + 4 * i);
  }
  pos += h.maskBytes;
  const bool validComp =
      comp == 0 || (bits == 8 && comp == 1) || (bits == 4 && comp == 2) ||
      ((bits == 16 || bits == 32) && comp == 3);
  if (!validComp) return kImgReadError;
  const bool compressed = comp == 1 || comp == 2;
  const bool bitFields = comp == 3;
  if (bits == 16 && bitFields && masks[0] == 0 && masks[1] == 0 && masks[2] == 0xFFFFFFFF)
    return kImgReadError;

  const uint64_t stride = h.Stride();
  const uint64_t imageSize = stride * hh;
  if (imageSize > kMaxPixelBlockBytes) return kImgReadError;

  xRes_ = float(h.xPels / 39.37008 + 0.5);
  yRes_ = float(h.yPels / 39.37008 + 0.5);
  bgr_ = true;
  minIsWhite_ = false;

  // A file's bits offset may point anywhere behind the entries pixels use.
  uint64_t minStart = pos;
  if (bits < 16) {
    const uint64_t colours = h.paletteEntries;
    const uint64_t remaining = n - pos;
    // Where the record does not say what its table holds, a table of
    // palette indexes is told by the bytes left beside uncompressed rows;
    // compressed rows say nothing about it.
    bool indexes = usage_ == kDibPalColors;
    bool tableRead = usage_ != kDibUsageUnknown || remaining > imageSize || compressed;
    if (usage_ == kDibUsageUnknown && !compressed && remaining > imageSize) {
      const uint64_t spare = remaining - imageSize;
      if (spare < h.tableEntries * (core ? 3u : 4u)) {
        if (spare != h.tableEntries * 2u) return kImgReadError;
        indexes = true;
      }
    }
    if (tableRead) {
      const uint64_t entry = indexes ? 2 : core ? 3 : 4;
      const uint64_t tableBytes = uint64_t{h.tableEntries} * entry;
      if (pos + colours * entry > n) return kImgReadError;
      if (EngineResult r = AllocPalette(uint32_t(colours)); r < 0) return r;
      if (indexes) {
        // Palette indexes into the logical palette, two bytes each.
        const bool useLogical = logPalette_ && logPaletteCount_ >= colours;
        for (uint64_t i = 0; i < colours; ++i) {
          const uint32_t idx = LE16(d + pos + 2 * i);
          uint8_t* out = palette_ + i * 3;
          if (useLogical && idx < logPaletteCount_) {
            std::memcpy(out, logPalette_ + size_t{idx} * 4, 3);
          } else if (!useLogical && idx < 256) {
            std::memcpy(out, DefaultPalette256() + idx * 3, 3);
          } else {
            std::memset(out, 255, 3);
          }
        }
      } else {
        for (uint64_t i = 0; i < colours; ++i) {
          const uint8_t* e = d + pos + i * entry;
          palette_[i * 3] = e[2];
          palette_[i * 3 + 1] = e[1];
          palette_[i * 3 + 2] = e[0];
        }
      }
      minStart = pos + colours * entry;
      pos += tableBytes;
      bgr_ = false;
    }
    if (bits == 1 && tableRead && paletteCount_ == 2) {
      auto white = [](const uint8_t* e) { return e[0] > 249 && e[1] > 249 && e[2] > 249; };
      auto black = [](const uint8_t* e) { return e[0] == 0 && e[1] == 0 && e[2] == 0; };
      if (black(palette_) && white(palette_ + 3)) {
        std::free(palette_), palette_ = nullptr, paletteCount_ = 0;
      } else if (white(palette_) && black(palette_ + 3)) {
        std::free(palette_), palette_ = nullptr, paletteCount_ = 0;
        minIsWhite_ = true;
      }
    }
  } else {
    // Above 8 bits the table's entries only stand before the rows.
    pos += h.TableBytes();
  }

  // The file's bits offset is honoured when it lies behind the colour table,
  // so a gap before the pixels does not shift them.
  if (pixelStart >= 0 && uint64_t(pixelStart) >= minStart && uint64_t(pixelStart) <= n)
    pos = uint64_t(pixelStart);
  if (pos > n) return kImgReadError;
  const uint64_t remaining = n - pos;
  if (!compressed && remaining < imageSize) return kImgBufferTooShort;
  const uint8_t* src = d + pos;
  width_ = uint32_t(w);
  height_ = uint32_t(hh);
  const int32_t sign = topDown ? 1 : -1;

  if (compressed) {
    // Expand RLE into unpadded rows in the file's row order (memory row 0 is
    // the first row of the data).
    const uint64_t rowLen = bits == 4 ? (w * 4 + 7) / 8 : w;
    // A claim its data cannot stand for is refused before the rows are
    // allocated.
    if (w * hh > kRleFreePixels && w * hh > remaining * kRlePixelsPerByte) return kImgReadError;
    if (EngineResult r = AllocPixels(rowLen * hh); r < 0) return r;
    uint64_t x = 0, y = 0, i = 0;
    auto put = [&](uint32_t v) {
      if (x < w && y < hh) PutSample(pixels_ + y * rowLen, uint32_t(x), uint8_t(bits), v);
      ++x;
    };
    while (i + 1 < remaining && y < hh) {
      const uint32_t a = src[i], b = src[i + 1];
      i += 2;
      if (a > 0) {
        // A run is cut at the end of the row.
        for (uint32_t k = 0; k < a && x < w; ++k) put(bits == 8 ? b : ((k & 1) ? b & 15 : b >> 4));
      } else if (b == 0) {
        x = 0, ++y;
      } else if (b == 1) {
        break;
      } else if (b == 2) {
        if (i + 1 >= remaining) break;
        x += src[i];
        y += src[i + 1];
        i += 2;
      } else {
        const uint64_t bytes = bits == 8 ? b : (b + 1) / 2;
        if (i + bytes > remaining) break;
        for (uint32_t k = 0; k < b && x < w; ++k)
          put(bits == 8 ? src[i + k] : ((k & 1) ? src[i + k / 2] & 15 : src[i + k / 2] >> 4));
        i += (bytes + 1) & ~uint64_t{1};
      }
    }
    bitsPerPixel_ = uint16_t(bits);
    bytesPerRow_ = sign * int32_t(rowLen);
    return 0;
  }

  // An alpha blend's source alpha (bit 24 of its blend function) lays
  // 32-bit pixels over white, with bit fields or without.
  const bool alpha = (rasterOp_ >> 24) & 1;
  if (bits == 16 || (bits == 32 && (bitFields || alpha))) {
    if (bits == 32 && !bitFields) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    // Into 24-bit R, G, B rows padded to 4 bytes, in the file's row order.
    const uint64_t outStride = (w * 3 + 3) & ~uint64_t{3};
    if (EngineResult r = AllocPixels(outStride * hh); r < 0) return r;
    int sR = TrailingZeros(masks[0]), sG = TrailingZeros(masks[1]), sB = TrailingZeros(masks[2]);
    // 32-bit pixels are read through the masks the header gives (red may
    // sit in the top byte, where alpha otherwise is).
    const MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]);
    const bool colourInTop = ((masks[0] | masks[1] | masks[2]) >> 24) != 0;
    if (sR < 11) ++sR, ++sG, ++sB;
    for (uint64_t y = 0; y < hh; ++y) {
      const uint8_t* s = src + y * stride;
      uint8_t* o = pixels_ + y * outStride;
      for (uint64_t x = 0; x < w; ++x, o += 3) {
        if (bits == 16) {
          const uint64_t v = LE16(s + 2 * x);
          if (bitFields) {
            o[0] = kFiveBit[((v << sB) >> 11) & 31];
            o[1] = kFiveBit[((v << sG) >> 11) & 31];
            o[2] = kFiveBit[((v << sR) >> 11) & 31];
          } else {
            o[0] = kFiveBit[(v >> 10) & 31];
            o[1] = kFiveBit[(v >> 5) & 31];
            o[2] = kFiveBit[v & 31];
          }
        } else {
          const uint32_t v = LE32(s + 4 * x);
          uint32_t c[3] = {red(v), green(v), blue(v)};
          if (alpha) {
            const uint32_t a = colourInTop ? 255 : v >> 24;
            for (uint32_t& ch : c) ch = a == 0 ? 255 : (((0xFF00 + ch) * a) / 256) & 0xFF;
          }
          o[0] = uint8_t(c[0]), o[1] = uint8_t(c[1]), o[2] = uint8_t(c[2]);
        }
      }
    }
    bitsPerPixel_ = 24;
    bgr_ = false;
    bytesPerRow_ = sign * int32_t(outStride);
    return 0;
  }

  if (EngineResult r = AllocPixels(imageSize); r < 0) return r;
  std::memcpy(pixels_, src, size_t(imageSize));
  bitsPerPixel_ = uint16_t(bits);
  bytesPerRow_ = sign * int32_t(stride);
  return 0;
}

EngineResult CBMPReader::ReadInfo(CStream& stream, int32_t) {
  uint8_t head[kFileHeader + kLargestInfoHeader];
  const int32_t got = stream.Read(head, sizeof head);
  if (got < int32_t(kFileHeader) + 12 || head[0] != 'B' || head[1] != 'M') return kImgReadError;
  return CheckHeader(head + kFileHeader, size_t(got) - kFileHeader);
}

EngineResult CBMPReader::ReadImage(CStream& stream, int32_t) {
  std::vector<uint8_t> data;
  if (EngineResult r = ReadRestOfStream(stream, data); r < 0) return r;
  if (data.size() < kFileHeader || data[0] != 'B' || data[1] != 'M') return kImgReadError;
  const uint32_t fileSize = LE32(&data[2]);
  const uint32_t bitsOffset = LE32(&data[10]);
  if (data.size() < fileSize) return kImgBufferTooShort;
  if (bitsOffset > fileSize && fileSize != 0) return kImgReadError;
  usage_ = kDibRgbColors;
  return DecodeBitmap(data.data() + kFileHeader, data.size() - kFileHeader,
                      int64_t(bitsOffset) - int64_t(kFileHeader));
}

EngineResult CBMPReader::ReadResolution(CStream& stream, int32_t, int32_t& x, int32_t& y) {
  x = y = 0;
  uint8_t head[kFileHeader + kLargestInfoHeader];
  const int32_t got = stream.Read(head, sizeof head);
  if (got < int32_t(kFileHeader) + 12 || head[0] != 'B' || head[1] != 'M') return kImgReadError;
  return HeaderResolution(head + kFileHeader, size_t(got) - kFileHeader, x, y);
}

namespace {

EngineResult ProbeHeader(const uint8_t* d, size_t n) {
  PackedDibHeader h;
  if (EngineResult r = ParseHeader(d, n, kDibRgbColors, h); r < 0) return r;
  if (h.core) return 0;
  if (h.compression == 4) return EngineResult(h.headerSize | 0x40000000);
  if (h.compression == 5) return EngineResult(h.headerSize);
  return 0;
}

}  // namespace

EngineResult CBMPReader::ProbeFileEmbeddedImage(CStream& stream) {
  uint8_t head[kFileHeader + kLargestInfoHeader];
  const int32_t got = stream.Read(head, sizeof head);
  if (got < int32_t(kFileHeader) + 12 || head[0] != 'B' || head[1] != 'M') return kImgReadError;
  const EngineResult r = ProbeHeader(head + kFileHeader, size_t(got) - kFileHeader);
  return r > 0 ? r + EngineResult(kFileHeader) : r;
}

EngineResult CBMPMemoryReader::ProbeEmbeddedImage(CStream& stream) {
  uint8_t head[kLargestInfoHeader];
  const int32_t got = stream.Read(head, sizeof head);
  return ProbeHeader(head, got > 0 ? size_t(got) : 0);
}

EngineResult CBMPMemoryReader::ReadInfo(CStream& stream, int32_t) {
  uint8_t head[kLargestInfoHeader];
  const int32_t got = stream.Read(head, sizeof head);
  return CheckHeader(head, got > 0 ? size_t(got) : 0);
}

EngineResult CBMPMemoryReader::ReadImage(CStream& stream, int32_t word) {
  rasterOp_ = uint32_t(word);
  std::vector<uint8_t> data;
  if (EngineResult r = ReadRestOfStream(stream, data); r < 0) return r;
  return DecodeBitmap(data.data(), data.size(), -1);
}

EngineResult CBMPMemoryReader::ReadResolution(CStream& stream, int32_t, int32_t& x,
                                              int32_t& y) {
  uint8_t head[kLargestInfoHeader];
  const int32_t got = stream.Read(head, sizeof head);
  return HeaderResolution(head, got > 0 ? size_t(got) : 0, x, y);
}

}  // namespace ZADADU
