// The memory of a page bitmap, handed from the raster sink that drew it to
// the image that compresses it, so that the page is never copied. A block
// from MemAllocKept: whoever ends up owning it releases it with MemFree,
// which keeps it for the next page bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/alloc.h"

namespace ZADADU {

struct RasterMemory {
  std::unique_ptr<uint8_t, MemFreeBlock> block;
  size_t size = 0;
};

}  // namespace ZADADU
