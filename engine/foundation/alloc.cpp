#include "foundation/alloc.h"

#include <cstdlib>

namespace ZADADU {
namespace {
thread_local int64_t g_allowed = -1;  // < 0: no failures

bool Allowed() noexcept {
  if (g_allowed < 0) return true;
  if (g_allowed == 0) return false;
  --g_allowed;
  return true;
}
}  // namespace

void* MemAlloc(size_t n) noexcept { return Allowed() ? std::malloc(n ? n : 1) : nullptr; }

void* MemRealloc(void* p, size_t n) noexcept {
  return Allowed() ? std::realloc(p, n ? n : 1) : nullptr;
}

void MemFree(void* p) noexcept { std::free(p); }

bool MemMayAllocate() noexcept { return Allowed(); }

namespace alloc_seam {
void FailAfter(int64_t succeed) noexcept { g_allowed = succeed < 0 ? -1 : succeed; }
void Reset() noexcept { g_allowed = -1; }
}  // namespace alloc_seam

}  // namespace ZADADU
