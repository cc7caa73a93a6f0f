// Serpentine error diffusion of 8-bit gray into 1-bit black and white.
#include <cstdlib>
#include <new>
#include <vector>

#include "images/image_errors.h"
#include "images/pixel_buffer.h"

namespace ZADADU {

namespace {

// One share of the diffused error, rounded as the weights of 16ths are.
inline int32_t Share(int32_t e, int32_t k) {
  return ((e * 100 * k >> 4) + 50) / 100;
}

}  // namespace

EngineResult CPixelBuffer::DitherTo1Bit(uint32_t alignment) {
  if (!IsValidAlignment(alignment)) return kImgInvalidValue;
  if (bitsPerPixel_ != 8 || (palette_ && paletteCount_ > 0)) return kImgColorCount;
  if (!pixels_) return 0;
  RowView target;
  const EngineResult size = AllocRows(1, alignment, target);
  if (size < 0) return size;
  try {
    // Error rows are used from index -1 to width, hence the offset of 1.
    std::vector<int32_t> rowA(size_t{width_} + 2, 0), rowB(size_t{width_} + 2, 0);
    int32_t* cur = rowA.data() + 1;
    int32_t* next = rowB.data() + 1;
    const RowView src = View();
    for (uint32_t y = 0; y < height_; ++y) {
      const uint8_t* s = src.Row(y);
      uint8_t* d = target.Row(y);
      const bool leftward = (y % 2) == 0;
      const int64_t dir = leftward ? -1 : 1;
      int64_t x = leftward ? int64_t(width_) - 1 : 0;
      for (uint32_t n = 0; n < width_; ++n, x += dir) {
        int32_t e = s[x] + cur[x];
        if (e > 140) {
          d[x >> 3] = uint8_t(d[x >> 3] | (0x80 >> (x & 7)));
          e -= 255;
        }
        cur[x + dir] += Share(e, 7);
        next[x - dir] += Share(e, 3);
        next[x] += Share(e, 5);
        next[x + dir] += Share(e, 1);
      }
      std::swap(cur, next);
      for (int64_t i = -1; i <= int64_t(width_); ++i) next[i] = 0;
    }
  } catch (const std::bad_alloc&) {
    std::free(scratch_);
    scratch_ = nullptr;
    return kOutOfMemory;
  }
  const bool minIsWhite = minIsWhite_;
  FinishConversion(target, static_cast<uint32_t>(size), 1, false);
  minIsWhite_ = minIsWhite;
  return 0;
}

}  // namespace ZADADU
