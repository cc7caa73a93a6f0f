// The engine's glue to libpng: read and write callbacks on a CStream,
// silent error and warning functions (an error jumps back to the setjmp of
// the caller's guarded function) and the engine's allocator.
#pragma once

#include <png.h>

#include "foundation/stream.h"

namespace ZADADU {

// A read or write struct with its info struct, destroyed with the holder.
// `png` is null when the library could not create it.
class CPNGHandle {
 public:
  enum Mode { kRead, kWrite };
  CPNGHandle(Mode mode, CStream& stream);
  ~CPNGHandle();
  CPNGHandle(const CPNGHandle&) = delete;
  CPNGHandle& operator=(const CPNGHandle&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;

 private:
  Mode mode_;
};

}  // namespace ZADADU
