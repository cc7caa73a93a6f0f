/*
 * Writes a pixel buffer as an uncompressed BMP file: one block holding the 54 header bytes and the
 * colour table, then the rows from last to first. Depth, dimensions and total size are checked
 * before any output. The header fields are stored low byte first through the Put helpers, and a
 * short write ends the job with an error, leaving earlier output in the target.
 */
#include "images/bmp_writer.h"

#include <cstring>
#include <vector>

#include "images/image_errors.h"

namespace ZADADU {

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// Turns dots per inch into pixels per metre, rounded by the added half: 96 gives 3779.53 + 0.5,
// stored as 3780. Negative input becomes 0 and large values stop at the signed 32-bit maximum.
uint32_t PelsPerMetre(int32_t resolution) {
  const double v = resolution * 39.37008 + 0.5;
  return v <= 0 ? 0 : (v >= 0x7FFFFFFF ? 0x7FFFFFFF : uint32_t(v));
}

}  // namespace

EngineResult CBMPWriter::Write(CPixelBuffer& px, int32_t, int32_t, int32_t) {
  const uint8_t bits = px.BitsPerPixel();
  if (!(bits == 1 || bits == 8 || bits == 24 || (bits == 32 && !px.IsCMYK())) || px.IsCMYK())
    return kImgWriterDepth;
  const uint32_t w = px.Width(), h = px.Height();
  if (!px.Pixels() || w == 0 || h == 0) return kImgInvalidValue;
  const uint64_t rowSize = CPixelBuffer::RowBytes(bits, w, 32);
  const uint32_t entries = bits == 1 ? 2 : (bits == 8 ? 256 : 0);
  const uint64_t imageSize = rowSize * h;
  // The size fields have 32 bits and each Write result is compared as int32_t, so the whole file
  // must fit in 2^31 - 1 bytes.
  if (imageSize + entries * 4 + 54 > 0x7FFFFFFF) return kImgInvalidValue;

  std::vector<uint8_t> head;
  if (!SizeRowBuffer(head, 54 + entries * 4)) return kOutOfMemory;
  uint8_t* p = head.data();
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, uint32_t(imageSize) + entries * 4 + 54);
  Put32(p + 10, entries * 4 + 54);
  Put32(p + 14, 40);
  Put32(p + 18, w);
  Put32(p + 22, h);
  Put16(p + 26, 1);
  Put16(p + 28, bits);
  Put32(p + 34, uint32_t(imageSize));
  Put32(p + 38, PelsPerMetre(xResolution_));
  Put32(p + 42, PelsPerMetre(yResolution_));
  Put32(p + 46, entries);
  uint8_t* table = p + 54;
  if (bits == 1) {
    std::memset(px.MinIsWhite() ? table : table + 4, 0xFF, 4);
  } else if (bits == 8) {
    const uint8_t* pal = px.Palette();
    const uint32_t count = px.PaletteCount() < 256 ? px.PaletteCount() : 256;
    for (uint32_t i = 0; i < 256; ++i) {
      uint8_t* e = table + i * 4;
      if (!pal) {
        e[0] = e[1] = e[2] = uint8_t(i);
      } else if (i < count) {
        const uint8_t* c = pal + i * 3;
        e[0] = px.Reversed() ? c[0] : c[2];
        e[1] = c[1];
        e[2] = px.Reversed() ? c[2] : c[0];
      }
    }
  }
  if (target_.Write(head.data(), uint32_t(head.size())) != int32_t(head.size()))
    return kOutOfMemory;

  std::vector<uint8_t> row;
  if (!SizeRowBuffer(row, rowSize)) return kOutOfMemory;
  const RowView rows = px.View();
  // Pixel bytes without the padding: a 24-bit row of 3 pixels has 9, while rowSize is 12.
  const uint64_t dataBytes = CPixelBuffer::RowBytes(bits, w, 8);
  const bool swap = bits >= 24 && !px.Reversed();
  for (uint32_t y = h; y-- > 0;) {
    if (swap)
      CopyRowAsRGB(rows.Row(y), row.data(), w, bits / 8u, bits / 8u, true);
    else
      std::memcpy(row.data(), rows.Row(y), size_t(dataBytes));
    if (target_.Write(row.data(), uint32_t(rowSize)) != int32_t(rowSize)) return kOutOfMemory;
  }
  return 0;
}

}  // namespace ZADADU
