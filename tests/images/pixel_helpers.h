// Builds pixel buffers from literal bytes for the image tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "images/pixel_buffer.h"

namespace zizi_test {

// Describes an image for Fill. The constructor gives defaults for all but depth and size, so a
// test names only what it needs; the order of its arguments matters, as the three flags are
// neighbouring bools.
struct BufferSpec {
  BufferSpec(uint8_t bits_, uint32_t width_, uint32_t height_, int32_t stride_ = 0,
             bool reversed_ = false, bool cmyk_ = false, bool minIsWhite_ = false,
             std::vector<uint8_t> palette_ = {}, uint32_t paletteCount_ = 0)
      : bits(bits_), width(width_), height(height_), stride(stride_), reversed(reversed_),
        cmyk(cmyk_), minIsWhite(minIsWhite_), palette(std::move(palette_)),
        paletteCount(paletteCount_) {}
  uint8_t bits;
  uint32_t width;
  uint32_t height;
  int32_t stride;  // 0: the unpadded row size, top-down
  bool reversed;
  bool cmyk;
  bool minIsWhite;
  std::vector<uint8_t> palette;
  uint32_t paletteCount;  // 0: palette.size() / 3 (or / 4 with cmyk)
};

// Rows are given top row first; a negative stride stores them bottom-up.
inline ZADADU::EngineResult Fill(ZADADU::CPixelBuffer& buf, const BufferSpec& s,
                                 std::vector<uint8_t> rows) {
  // Rounds up to whole bytes: 12 pixels at 1 bit need 2.
  const uint32_t rowData = (uint32_t{s.bits} * s.width + 7) / 8;
  // Rows are packed without padding here, even when the stride is larger. A list that is too long
  // is cut without notice.
  rows.resize(size_t{rowData} * s.height);  // short literals are zero-padded
  const int32_t stride = s.stride ? s.stride : int32_t(rowData);
  const uint32_t abs = uint32_t(stride < 0 ? -stride : stride);
  uint32_t size = abs * s.height;
  // At least one byte is requested, since calloc(0) may return null. The zero fill gives padding
  // bytes a known value.
  uint8_t* block = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  for (uint32_t r = 0; r < s.height; ++r) {
    // For a negative stride the top row goes last in memory: with 3 rows, row 0 lands in slot 2.
    const uint32_t memRow = stride < 0 ? s.height - 1 - r : r;
    std::memcpy(block + memRow * abs, rows.data() + r * rowData, rowData);
  }
  uint8_t* pal = nullptr;
  uint32_t count = s.paletteCount;
  if (!s.palette.empty()) {
    pal = static_cast<uint8_t*>(std::malloc(s.palette.size()));
    std::memcpy(pal, s.palette.data(), s.palette.size());
    // An explicit paletteCount is passed on as given and is not checked against the palette bytes.
    if (!count) count = uint32_t(s.palette.size() / (s.cmyk ? 4 : 3));
  }
  return buf.Attach(block, size, false, s.width, s.height, stride, s.bits, s.reversed, s.cmyk,
                    s.minIsWhite, pal, count, false);
}

// The rows as bytes, top row first, unpadded.
inline std::vector<uint8_t> Rows(const ZADADU::CPixelBuffer& buf) {
  // Uses the buffer's current depth and width, so it stays right after a conversion or crop. Spare
  // low bits in the last byte of a row are returned as stored.
  const uint32_t rowData = (uint32_t{buf.BitsPerPixel()} * buf.Width() + 7) / 8;
  std::vector<uint8_t> out;
  const ZADADU::RowView v = buf.View();
  for (uint32_t r = 0; r < buf.Height(); ++r) {
    const uint8_t* p = v.Row(r);
    out.insert(out.end(), p, p + rowData);
  }
  return out;
}

}  // namespace zizi_test
