/*
 * Decodes the merged image of a PSD file from memory into interleaved rows. Decode steps over
 * three length-prefixed sections, picks a result layout from depth, mode and channel count,
 * gathers the planes that layout uses, then interleaves them. It sets the size and layout fields
 * last, once nothing more can fail. ReadInfo works from the header alone.
 */
#include "images/psd_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "images/image_errors.h"

namespace ZADADU {

namespace {

constexpr size_t kHeader = 26;

// Values of the header's mode field; the tests against kCMYK rely on 0 to 4 being consecutive.
enum PsdMode : uint32_t { kBitmap = 0, kGray = 1, kIndexed = 2, kRGB = 3, kCMYK = 4,
                          kMultichannel = 7, kDuotone = 8, kLab = 9 };

// The negated test also sends NaN to 0. Both bounds come before the cast, since casting an
// out-of-range double is undefined. Fractions are cut off.
uint8_t Clamp255(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v);
}

// lb spreads L from 0 to 100 over a byte; ab and bb are offset by 128. White (255, 128, 128) gives
// X = Y = Z = 1, so red is 0.999 * 255 = 254.7, stored as 254.
void LabToRGB(uint8_t lb, uint8_t ab, uint8_t bb, uint8_t* out) {
  const double L = lb / 2.55, a = double(ab) - 128, b = double(bb) - 128;
  double X, Y, Z;
  if (L >= 7.9996) {
    const double fy = (L + 16) / 116;
    X = std::pow(fy + a / 500, 3);
    Y = fy * fy * fy;
    Z = std::pow(fy - b / 200, 3);
  } else {
    Y = L / 903.3;
    X = Y + a / 3893.5;
    Z = Y - b / 1557.4;
  }
  out[0] = Clamp255((2.998 * X - 1.458 * Y - 0.541 * Z) * 255);
  out[1] = Clamp255((1.893 * Y - 0.952 * X + 0.059 * Z) * 255);
  out[2] = Clamp255((0.099 * X - 0.198 * Y + 1.099 * Z) * 255);
}

}  // namespace

// A count byte of 2 copies the next 3 bytes, -3 repeats the next byte 4 times, and -128 does
// nothing. Lengths are cut to what both buffers have left, so damaged input gives a shorter
// result.
size_t UnpackBits(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  size_t i = 0, o = 0;
  while (i < inSize && o < outSize) {
    const int8_t c = int8_t(in[i++]);
    if (c >= 0) {
      size_t len = size_t(c) + 1;
      if (len > inSize - i) len = inSize - i;
      if (len > outSize - o) len = outSize - o;
      std::memcpy(out + o, in + i, len);
      // Steps by the full claimed length; if that passes the end, the loop's test stops it.
      i += size_t(c) + 1;
      o += len;
    } else if (c != -128) {
      if (i >= inSize) break;
      size_t len = size_t(1 - c);
      if (len > outSize - o) len = outSize - o;
      std::memset(out + o, in[i++], len);
      o += len;
    }
  }
  return o;
}

EngineResult CPSDReader::ReadInfo(CStream& stream, int32_t) {
  uint8_t h[kHeader];
  if (stream.Read(h, kHeader) != int32_t(kHeader)) return kImgReadError;
  if (std::memcmp(h, "8BPS", 4) != 0 || BE16(h + 4) != 1) return kImgUnsupportedFormat159;
  const uint32_t channels = BE16(h + 12), depth = BE16(h + 22), mode = BE16(h + 24);
  if (channels > 4 || !(mode <= kCMYK || mode == kDuotone)) return kImgUnsupportedFormat159;
  height_ = BE32(h + 14);
  width_ = BE32(h + 18);
  bitsPerPixel_ = uint16_t(depth == 16 ? 16 : channels * depth);
  return 0;
}

EngineResult CPSDReader::ReadImage(CStream& stream, int32_t) {
  std::vector<uint8_t> data;
  if (EngineResult r = ReadRestOfStream(stream, data); r < 0) return r;
  // The 26-byte header, three 4-byte lengths and the 2-byte compression make 40, so Decode can
  // read the header without further checks.
  if (data.size() < 40) return kImgReadError;
  return Decode(data.data(), data.size());
}

EngineResult CPSDReader::Decode(const uint8_t* d, size_t n) {
  FreeData();
  if (std::memcmp(d, "8BPS", 4) != 0 || BE16(d + 4) != 1) return kImgUnsupportedFormat159;
  const uint32_t channels = BE16(d + 12);
  const uint32_t h = BE32(d + 14), w = BE32(d + 18);
  const uint32_t depth = BE16(d + 22);
  uint32_t mode = BE16(d + 24);
  if (!(mode <= kCMYK || mode == kMultichannel || mode == kDuotone || mode == kLab))
    return kImgUnsupportedFormat159;
  if (w == 0 || h == 0 || channels == 0 || uint64_t{w} * h > kMaxImagePixels)
    return kImgReadError;
  if (depth != 1 && depth != 8 && depth != 16) return kImgUnsupportedDepth;

  // Colour mode data, image resources, layers: each a length and its bytes.
  uint64_t pos = kHeader;
  // In 64 bits, adding a 32-bit length cannot wrap, and pos stays within n after each section.
  uint64_t sectionStart[3], sectionLen[3];
  for (int s = 0; s < 3; ++s) {
    if (pos + 4 > n) return kImgReadError;
    sectionLen[s] = BE32(d + pos);
    sectionStart[s] = pos + 4;
    pos += 4 + sectionLen[s];
    if (pos > n) return kImgReadError;
  }
  if (mode == kIndexed) {
    uint32_t count = uint32_t(sectionLen[0] / 3);
    if (count > 256) count = 256;
    if (EngineResult r = AllocPalette(count); r < 0) return r;
    // The palette holds all reds, then all greens, then all blues: in 768 bytes, entry 1 lies at
    // 1, 257 and 513.
    const uint8_t* cm = d + sectionStart[0];
    const uint64_t third = sectionLen[0] / 3;
    for (uint32_t i = 0; i < count; ++i)
      for (int k = 0; k < 3; ++k) palette_[i * 3 + k] = cm[k * third + i];
  } else if (sectionLen[0] > 0) {
    mode = kGray;
  }
  if (pos + 2 > n) return kImgReadError;
  const uint32_t compression = BE16(d + pos);
  pos += 2;

  // Result layout.
  enum class Out { kBitmap, kGray, kRGB, kCMYK, kLab } out;
  // The order matters: Lab must match before the plain three-channel case, which would take its
  // planes for RGB.
  if (depth == 1 && channels == 1) {
    out = Out::kBitmap;
  } else if (depth == 8 && mode == kCMYK && channels >= 4) {
    out = Out::kCMYK;
  } else if (depth == 8 && mode == kLab && channels >= 3) {
    out = Out::kLab;
  } else if (depth != 1 && mode == kRGB && channels >= 3) {
    out = Out::kRGB;
  } else if (depth == 8 && channels == 3) {
    out = Out::kRGB;
  } else if (depth != 1 && (channels == 1 || mode == kGray || mode == kIndexed ||
                            mode == kDuotone)) {
    out = Out::kGray;
  } else {
    return kImgUnsupportedDepth;
  }
  if (out != Out::kGray) {
    std::free(palette_);
    palette_ = nullptr;
    paletteCount_ = 0;
  }
  const uint32_t used = out == Out::kBitmap || out == Out::kGray ? 1
                        : out == Out::kCMYK                      ? 4
                                                                 : 3;

  // Planes of the used channels, each h rows of rowBytes.
  const uint64_t rowBytes = (uint64_t{w} * depth + 7) / 8;
  const uint64_t planeSize = rowBytes * h;
  // The data present must be able to hold the planes: raw planes in full,
  // PackBits (and the compressions left empty) at most 64 times expanded.
  const uint64_t present = n - pos;
  if ((compression == 0 && planeSize * used > present) ||
      planeSize * used > present * 64 + 64)
    return kImgReadError;
  std::vector<uint8_t> planes;
  try {
    planes.assign(size_t(planeSize * used), 0);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  if (compression == 0) {
    std::memcpy(planes.data(), d + pos, size_t(planeSize * used));
  } else if (compression == 1) {
    // The table has a 2-byte count for each row of every channel, used or not: 4 channels of 100
    // rows take 800 bytes before the data.
    const uint64_t counts = uint64_t{channels} * h;
    if (pos + counts * 2 > n) return kImgReadError;
    uint64_t data = pos + counts * 2;
    for (uint32_t c = 0; c < used; ++c) {
      for (uint32_t y = 0; y < h; ++y) {
        const uint64_t len = BE16(d + pos + (uint64_t{c} * h + y) * 2);
        if (data + len > n) return kImgReadError;
        // A row that unpacks short keeps the zeros already in planes. The next one starts by the
        // table's count, so damage does not shift later rows.
        UnpackBits(d + data, size_t(len), planes.data() + planeSize * c + rowBytes * y,
                   size_t(rowBytes));
        data += len;
      }
    }
  }

  // Interleave into the result rows.
  const uint32_t outBytes = out == Out::kBitmap ? 0 : out == Out::kGray ? 1 : out == Out::kCMYK ? 4 : 3;
  const uint64_t stride = out == Out::kBitmap ? rowBytes : uint64_t{w} * outBytes;
  if (EngineResult r = AllocPixels(stride * h); r < 0) return r;
  // 16-bit samples are big-endian, so taking the first byte keeps the high one: 0x1234 becomes
  // 0x12.
  const uint32_t sampleBytes = depth == 16 ? 2 : 1;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* o = pixels_ + stride * y;
    if (out == Out::kBitmap) {
      std::memcpy(o, planes.data() + rowBytes * y, size_t(rowBytes));
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t s[4];
      for (uint32_t c = 0; c < used; ++c)
        s[c] = planes[size_t(planeSize * c + rowBytes * y + uint64_t{x} * sampleBytes)];
      uint8_t* px = o + size_t{x} * outBytes;
      if (out == Out::kCMYK) {
        // The file stores 255 for no ink; the result uses 0.
        for (int c = 0; c < 4; ++c) px[c] = uint8_t(255 - s[c]);
      } else if (out == Out::kLab) {
        LabToRGB(s[0], s[1], s[2], px);
      } else {
        std::memcpy(px, s, outBytes);
      }
    }
  }
  width_ = w;
  height_ = h;
  bytesPerRow_ = int32_t(stride);
  bitsPerPixel_ = uint16_t(out == Out::kBitmap ? 1 : outBytes * 8);
  // In bitmap mode a set bit is black.
  minIsWhite_ = out == Out::kBitmap;
  cmyk_ = out == Out::kCMYK;
  return 0;
}

}  // namespace ZADADU
