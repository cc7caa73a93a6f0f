// Makes the engine's container and stream allocations fail for the life of
// the guard: the first `succeed` allocations go through, later ones fail.
#pragma once

#include <cstdint>

#include "foundation/alloc.h"

namespace zizi_test {

class FailAllocations {
 public:
  explicit FailAllocations(int64_t succeed = 0) { ZADADU::alloc_seam::FailAfter(succeed); }
  ~FailAllocations() { ZADADU::alloc_seam::Reset(); }
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;
};

}  // namespace zizi_test
