// The layout of a packed bitmap (info header, bit masks, colour table,
// rows) as its header describes it. Every road that takes a packed bitmap
// (BMP files, bitmap handles, EMF and WMF bitmap records) splits it here,
// so one bitmap draws the same on each.
#pragma once

#include <cstdint>

namespace ZADADU {

// What a record's colour table holds: RGB entries or 16-bit indexes into
// the logical palette. Unknown where the source does not say.
enum : uint32_t { kDibRgbColors = 0, kDibPalColors = 1, kDibUsageUnknown = 0xFFFFFFFF };

struct PackedDibHeader {
  uint32_t headerSize = 0;  // 12 for the core header, else 40 or more
  bool core = false;
  int64_t width = 0, height = 0;  // as stored: a negative height runs top-down
  uint32_t planes = 0, bits = 0, compression = 0, imageSize = 0, colorsUsed = 0;
  int32_t xPels = 0, yPels = 0;
  uint32_t maskBytes = 0;     // the three bit masks behind a 40-byte header
  uint32_t entrySize = 4;     // 3 (core), 4 (RGB quads) or 2 (palette indexes)
  uint32_t tableEntries = 0;  // entries stored before the rows, 256 at most
  uint32_t paletteEntries = 0;  // of those, the ones pixels index (0 above 8 bits)

  uint64_t TableBytes() const { return uint64_t{tableEntries} * entrySize; }
  // Where the rows start, counted from the header's first byte.
  uint64_t RowsOffset() const { return uint64_t{headerSize} + maskBytes + TableBytes(); }
  // Bytes of one uncompressed row, padded to four bytes.
  uint64_t Stride() const {
    return (uint64_t{bits} * uint64_t(width < 0 ? -width : width) + 31) / 32 * 4;
  }
  uint64_t Rows() const { return uint64_t(height < 0 ? -height : height); }
};

// Reads the header of the packed bitmap in dib[0, size). usage is the
// record's colour usage (kDibRgbColors, kDibPalColors or unknown, read as
// RGB). The table holds biClrUsed entries (capped at 256), or 2^bits at up
// to 8 bits when biClrUsed is 0; above 8 bits its entries only stand
// before the rows. False when the header is shorter than its size or of
// an unknown size; nothing beyond the header is checked against size.
bool ReadPackedDibHeader(const uint8_t* dib, uint64_t size, uint32_t usage, PackedDibHeader& h);

}  // namespace ZADADU
