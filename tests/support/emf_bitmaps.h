// Bitmap records for generated metafiles: packed bitmaps built from a
// pixel function, and the bodies of the blt, DIB, brush and pen records
// that carry them (EmfWriter::Raw writes type and size in front).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zizi_test {

// A packed bitmap (40-byte header, colour table, bottom-up rows) of
// w x h pixels; pixel(x, y) with y counted from the top gives 0xRRGGBB for
// 16 and more bits (0xAARRGGBB for 32), else a table index. table:
// 0xRRGGBB entries.
std::vector<uint8_t> PackedDib(int32_t w, int32_t h, int32_t bits, const std::function<uint32_t(int, int)>& pixel,
                               const std::vector<uint32_t>& table = {});

// Where a record's packed bitmap stands: header right after the fixed
// part, the rows gap bytes behind it; cbBits claims extra bytes more than
// the rows hold (past the record's end when positive).
struct DibPlacement {
  uint32_t gap = 0;
  int32_t extra = 0;
};

struct BltSpec {
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t rop = 0xCC0020;
  int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
  float xform[6] = {1, 0, 0, 1, 0, 0};
};

// EMR_BITBLT (76) or EMR_STRETCHBLT (77) body; no dib makes a colour blt.
std::vector<uint8_t> BltBody(bool stretch, const BltSpec& s, const std::vector<uint8_t>& dib,
                             DibPlacement where = {});
// EMR_STRETCHDIBITS (81) body: destination (x, y, cx, cy), the whole bitmap
// as source unless src (x, y, w, h) is given.
std::vector<uint8_t> StretchDIBitsBody(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop,
                                       const std::vector<uint8_t>& dib, DibPlacement where = {},
                                       const int32_t* src = nullptr);
// EMR_SETDIBITSTODEVICE (80) body; scans: rows carried (all when 0).
std::vector<uint8_t> SetDIBitsBody(int32_t x, int32_t y, const std::vector<uint8_t>& dib, int32_t scans = 0);
// EMR_MASKBLT (78) body with an optional one-bit mask, read from
// (maskX, maskY) on.
std::vector<uint8_t> MaskBltBody(const BltSpec& s, const std::vector<uint8_t>& dib,
                                 const std::vector<uint8_t>& mask, int32_t maskX = 0, int32_t maskY = 0);
// EMR_PLGBLT (79) body: the three corners (upper left, upper right, lower
// left) and the whole bitmap as source, with an optional one-bit mask
// read from its origin.
std::vector<uint8_t> PlgBltBody(const int32_t points[6], const std::vector<uint8_t>& dib,
                                const std::vector<uint8_t>& mask = {});
// EMR_CREATEDIBPATTERNBRUSHPT (94) or EMR_CREATEMONOBRUSH (93) body.
std::vector<uint8_t> PatternBrushBody(uint32_t index, const std::vector<uint8_t>& dib);
// EMR_EXTCREATEPEN (95) body: a geometric solid pen of the width with a
// DIB pattern brush (brush style 5); round caps unless style says else.
std::vector<uint8_t> BitmapPenBody(uint32_t index, uint32_t width, const std::vector<uint8_t>& dib,
                                   uint32_t style = 0x10000);

}  // namespace zizi_test
