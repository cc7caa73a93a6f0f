/*
 * Reads a packed bitmap's little-endian header, by one branch for the 12-byte core form and
 * another for the longer ones, then derives the colour table's size for both, checking the length
 * before each branch reads its fields.
 */
#include "images/packed_dib_header.h"

namespace ZADADU {

namespace {

uint32_t U16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

}  // namespace

bool ReadPackedDibHeader(const uint8_t* dib, uint64_t size, uint32_t usage, PackedDibHeader& h) {
  h = PackedDibHeader();
  if (dib == nullptr || size < 12) return false;
  h.headerSize = U32(dib);
  if (h.headerSize == 12) {
    h.core = true;
    h.width = U16(dib + 4);
    h.height = int16_t(U16(dib + 6));
    h.planes = U16(dib + 8);
    h.bits = U16(dib + 10);
  } else {
    if (h.headerSize < 40 || h.headerSize > size) return false;
    h.width = int32_t(U32(dib + 4));
    h.height = int32_t(U32(dib + 8));
    h.planes = U16(dib + 12);
    h.bits = U16(dib + 14);
    h.compression = U32(dib + 16);
    h.imageSize = U32(dib + 20);
    h.xPels = int32_t(U32(dib + 24));
    h.yPels = int32_t(U32(dib + 28));
    h.colorsUsed = U32(dib + 32);
    // Later headers hold the masks themselves.
    if (h.headerSize == 40 && h.compression == 3) h.maskBytes = 12;
  }
  h.entrySize = usage == kDibPalColors ? 2 : h.core ? 3 : 4;
  uint32_t entries = h.colorsUsed > 256 ? 256 : h.colorsUsed;
  if (entries == 0 && h.bits >= 1 && h.bits <= 8) entries = 1u << h.bits;
  h.tableEntries = entries;
  // With 4 bits and 300 colours used, the table has 256 entries but pixels index only 16; with 24
  // bits and 20 used, it has 20 and pixels index none.
  if (h.bits >= 1 && h.bits <= 8) h.paletteEntries = entries < (1u << h.bits) ? entries : 1u << h.bits;
  return true;
}

}  // namespace ZADADU
