// The memory of a page bitmap, handed from one page's raster sink to the
// next: fresh memory costs a page fault for every 4 KiB the bitmap's white
// fill touches, and the page bitmaps of one job are of one size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ZADADU {

struct RasterMemory {
  struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeBlock> block;
  size_t size = 0;

  void Release() {
    block.reset();
    size = 0;
  }
};

}  // namespace ZADADU
