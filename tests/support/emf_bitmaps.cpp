/*
 * Builds device-independent bitmaps and the bodies of EMF records that carry them. PackedDib makes
 * a header, colour table and rows in one block; the body builders write a record's fixed fields
 * with zeros for the bitmap offsets, then PlaceDib appends the block and fills those fields in.
 * Bodies leave out the 8 bytes of record type and size, yet the stored offsets count from the
 * record's start, so 8 is added or taken off between the two. Fixed fields must all be written
 * before the first PlaceDib call, since it appends at the end.
 */
#include "support/emf_bitmaps.h"

#include "support/emf_writer.h"

namespace zizi_test {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) { PutU32(out, v); }
void PutFloat(std::vector<uint8_t>& out, float f) { PutF32(out, f); }

// Overwrites four bytes in little-endian order; at is an index into the body, not a record offset,
// and the bytes must already exist.
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Size of the 40-byte header plus its colour table. An 8-bit bitmap with a zero colour count has
// 256 entries, so 40 + 1024 = 1064 bytes; above 8 bits no table is counted. A block under 40 bytes
// gives 0, and PlaceDib then takes all of it as rows.
uint32_t HeaderBytes(const std::vector<uint8_t>& dib) {
  if (dib.size() < 40) return 0;
  const uint32_t bits = dib[14] | dib[15] << 8;
  const uint32_t used = dib[32] | dib[33] << 8 | dib[34] << 16 | uint32_t(dib[35]) << 24;
  return 40 + (bits <= 8 ? (used != 0 ? used : 1u << bits) * 4 : 0);
}

// Appends the header and rows of dib to body (whose record starts 8 bytes
// before it) and fills the four offset and size fields that end with the
// rows' offset at record offset field.
void PlaceDib(std::vector<uint8_t>& body, size_t field, const std::vector<uint8_t>& dib, DibPlacement where) {
  // Without a bitmap the offset and size fields stay zero.
  if (dib.empty()) return;
  const uint32_t header = HeaderBytes(dib);
  // For a BITBLT body of 92 bytes the header lands at record offset 100; with a 40-byte header and
  // a gap of 4 the rows start at 144.
  const uint32_t offBmi = static_cast<uint32_t>(body.size() + 8);
  body.insert(body.end(), dib.begin(), dib.begin() + header);
  body.insert(body.end(), where.gap, 0xEE);
  const uint32_t offBits = static_cast<uint32_t>(body.size() + 8);
  body.insert(body.end(), dib.begin() + header, dib.end());
  Patch32(body, field - 16, offBmi);
  Patch32(body, field - 12, header);
  Patch32(body, field - 8, offBits);
  // Only the stated size changes with extra, not the bytes carried. The sum is made in 64 bits so
  // that a negative extra can state less than is there.
  Patch32(body, field - 4, static_cast<uint32_t>(static_cast<int64_t>(dib.size() - header) + where.extra));
}

void PutBounds(std::vector<uint8_t>& body) {
  for (int i = 0; i < 4; ++i) Put32(body, 0);
}

}  // namespace

std::vector<uint8_t> PackedDib(int32_t w, int32_t h, int32_t bits, const std::function<uint32_t(int, int)>& pixel,
                               const std::vector<uint32_t>& table) {
  std::vector<uint8_t> out;
  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which round up to 12
  // bytes.
  const uint32_t rowBytes = static_cast<uint32_t>((bits * w + 31) / 32 * 4);
  const uint32_t entries = bits <= 8 ? (table.empty() ? 1u << bits : static_cast<uint32_t>(table.size())) : 0;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(w));
  Put32(out, static_cast<uint32_t>(h));
  // Plane count and bit depth are 16-bit fields, written here as one word.
  Put32(out, 1 | static_cast<uint32_t>(bits) << 16);
  Put32(out, 0);
  Put32(out, rowBytes * static_cast<uint32_t>(h));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, bits <= 8 ? entries : 0);
  Put32(out, 0);
  for (uint32_t i = 0; i < entries; ++i) {
    // Only an empty table reaches the fallback: entry 0 black, all others white.
    const uint32_t c = i < table.size() ? table[i] : (i == 0 ? 0 : 0xFFFFFF);
    out.push_back(static_cast<uint8_t>(c));        // blue
    out.push_back(static_cast<uint8_t>(c >> 8));   // green
    out.push_back(static_cast<uint8_t>(c >> 16));  // red
    out.push_back(0);
  }
  // A positive height means the bottom row is stored first, while pixel is asked with row 0 at the
  // top. With h zero or less no rows are written.
  for (int32_t row = h - 1; row >= 0; --row) {
    std::vector<uint8_t> line(rowBytes, 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = pixel(x, row);
      switch (bits) {
        case 32:
        case 24: {
          uint8_t* p = &line[static_cast<size_t>(x) * (bits / 8)];
          p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
          if (bits == 32) p[3] = static_cast<uint8_t>(v >> 24);
          break;
        }
        case 16: {  // 5-5-5
          // Keeps the top five bits of each channel: 0xFF8000 gives 31, 16 and 0, packed as
          // 0x7E00.
          const uint32_t packed = (v >> 19 & 31) << 10 | (v >> 11 & 31) << 5 | (v >> 3 & 31);
          line[static_cast<size_t>(x) * 2] = static_cast<uint8_t>(packed);
          line[static_cast<size_t>(x) * 2 + 1] = static_cast<uint8_t>(packed >> 8);
          break;
        }
        case 8: line[x] = static_cast<uint8_t>(v); break;
        // The left pixel of a pair takes the high half of the byte; at 1 bit the leftmost takes
        // bit 7, so x = 10 is bit 5 of byte 1. The OR relies on the line starting as zeros.
        case 4: line[x / 2] |= static_cast<uint8_t>((v & 15) << ((x & 1) ? 0 : 4)); break;
        case 1: line[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
        default: break;
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::vector<uint8_t> BltBody(bool stretch, const BltSpec& s, const std::vector<uint8_t>& dib, DibPlacement where) {
  std::vector<uint8_t> body;
  PutBounds(body);
  for (int32_t v : {s.x, s.y, s.cx, s.cy}) Put32(body, static_cast<uint32_t>(v));
  Put32(body, s.rop);
  Put32(body, static_cast<uint32_t>(s.xSrc));
  Put32(body, static_cast<uint32_t>(s.ySrc));
  for (float f : s.xform) PutFloat(body, f);
  Put32(body, 0xFFFFFF);  // background colour of the source
  Put32(body, 0);         // usage
  for (int i = 0; i < 4; ++i) Put32(body, 0);
  // The source extent follows the bitmap fields, so the rows' offset stays at record offset 92 in
  // both forms.
  if (stretch) {
    Put32(body, static_cast<uint32_t>(s.cxSrc));
    Put32(body, static_cast<uint32_t>(s.cySrc));
  }
  PlaceDib(body, 92, dib, where);
  return body;
}

std::vector<uint8_t> StretchDIBitsBody(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop,
                                       const std::vector<uint8_t>& dib, DibPlacement where, const int32_t* src) {
  // Width and height are read straight from the header, so dib must hold at least 12 bytes.
  const int32_t w = dib[4] | dib[5] << 8 | dib[6] << 16 | dib[7] << 24;
  const int32_t h = dib[8] | dib[9] << 8 | dib[10] << 16 | dib[11] << 24;
  std::vector<uint8_t> body;
  PutBounds(body);
  Put32(body, static_cast<uint32_t>(x));
  Put32(body, static_cast<uint32_t>(y));
  // Without src the whole bitmap is the source. A top-down bitmap has a negative height, and its
  // source height is written as positive: -20 becomes 20.
  for (int32_t v : {src ? src[0] : 0, src ? src[1] : 0, src ? src[2] : w, src ? src[3] : (h < 0 ? -h : h)})
    Put32(body, static_cast<uint32_t>(v));
  for (int i = 0; i < 4; ++i) Put32(body, 0);
  Put32(body, 0);  // usage
  Put32(body, rop);
  Put32(body, static_cast<uint32_t>(cx));
  Put32(body, static_cast<uint32_t>(cy));
  PlaceDib(body, 56, dib, where);
  return body;
}

std::vector<uint8_t> SetDIBitsBody(int32_t x, int32_t y, const std::vector<uint8_t>& dib, int32_t scans) {
  const int32_t w = dib[4] | dib[5] << 8 | dib[6] << 16 | dib[7] << 24;
  const int32_t h = dib[8] | dib[9] << 8 | dib[10] << 16 | dib[11] << 24;
  std::vector<uint8_t> kept = dib;
  DibPlacement where;
  if (scans > 0 && scans < h) {
    // Banded: only the first scan lines are carried.
    const uint32_t header = HeaderBytes(dib);
    const size_t rowBytes = (dib.size() - header) / static_cast<size_t>(h);
    // The header keeps the full height. With 10 rows of 8 bytes and scans = 4, 32 bytes of rows
    // remain; in a bottom-up bitmap these are the lowest four rows.
    kept.resize(header + rowBytes * static_cast<size_t>(scans));
  }
  std::vector<uint8_t> body;
  PutBounds(body);
  for (int32_t v : {x, y, 0, 0, w, h}) Put32(body, static_cast<uint32_t>(v));
  for (int i = 0; i < 4; ++i) Put32(body, 0);
  Put32(body, 0);                                         // usage
  Put32(body, 0);                                         // first scan
  Put32(body, static_cast<uint32_t>(scans > 0 ? scans : h));  // scans
  PlaceDib(body, 56, kept, where);
  return body;
}

std::vector<uint8_t> MaskBltBody(const BltSpec& s, const std::vector<uint8_t>& dib, const std::vector<uint8_t>& mask,
                                 int32_t maskX, int32_t maskY) {
  // The source is left out here because the mask fields must follow at record offset 100; its
  // bytes would push them back.
  std::vector<uint8_t> body = BltBody(false, s, {});
  Put32(body, static_cast<uint32_t>(maskX));
  Put32(body, static_cast<uint32_t>(maskY));
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u}) Put32(body, v);  // usage, offsets
  PlaceDib(body, 92, dib, {});
  // Its offsets come from the body's size after the source was added, so both bitmaps can share
  // one record.
  PlaceDib(body, 120, mask, {});
  return body;
}

std::vector<uint8_t> PlgBltBody(const int32_t points[6], const std::vector<uint8_t>& dib,
                                const std::vector<uint8_t>& mask) {
  const int32_t w = dib[4] | dib[5] << 8 | dib[6] << 16 | dib[7] << 24;
  const int32_t h = dib[8] | dib[9] << 8 | dib[10] << 16 | dib[11] << 24;
  std::vector<uint8_t> body;
  PutBounds(body);
  for (int i = 0; i < 6; ++i) Put32(body, static_cast<uint32_t>(points[i]));
  for (int32_t v : {0, 0, w, h < 0 ? -h : h}) Put32(body, static_cast<uint32_t>(v));
  for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutFloat(body, f);
  Put32(body, 0xFFFFFF);
  Put32(body, 0);
  for (int i = 0; i < 4; ++i) Put32(body, 0);  // source offsets
  // Mask origin, usage and the four offset and size fields; they stay zero when mask is empty.
  for (int i = 0; i < 7; ++i) Put32(body, 0);  // mask
  PlaceDib(body, 104, dib, {});
  PlaceDib(body, 132, mask, {});
  return body;
}

std::vector<uint8_t> PatternBrushBody(uint32_t index, const std::vector<uint8_t>& dib) {
  std::vector<uint8_t> body;
  Put32(body, index);
  Put32(body, 0);  // usage
  for (int i = 0; i < 4; ++i) Put32(body, 0);
  PlaceDib(body, 24, dib, {});
  return body;
}

std::vector<uint8_t> BitmapPenBody(uint32_t index, uint32_t width, const std::vector<uint8_t>& dib,
                                   uint32_t style) {
  std::vector<uint8_t> body;
  Put32(body, index);
  // In this record the bitmap fields come right after the index, before the pen's style, hence the
  // rows' offset at 20.
  for (int i = 0; i < 4; ++i) Put32(body, 0);
  Put32(body, style);
  Put32(body, width);
  Put32(body, 5);  // DIB pattern brush
  Put32(body, 0);
  Put32(body, 0);
  Put32(body, 0);  // no style entries
  PlaceDib(body, 20, dib, {});
  return body;
}

}  // namespace zizi_test
