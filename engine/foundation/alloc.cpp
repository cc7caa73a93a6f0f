#include "foundation/alloc.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace ZADADU {
namespace {
thread_local int64_t g_allowed = -1;  // < 0: no failures

bool Allowed() noexcept {
  if (g_allowed < 0) return true;
  if (g_allowed == 0) return false;
  --g_allowed;
  return true;
}
// The block handed out by MemAllocKept and not freed yet (a block freed
// with free() leaves it stale: sizes are always asked of the heap, so a
// stale match only keeps another block), and the one kept for reuse.
std::atomic<void*> g_marked{nullptr};
std::mutex g_keptMutex;
void* g_kept = nullptr;  // guarded by g_keptMutex

// The kept block gives way to other large blocks: memory a job holds at
// once stays what it was without one kept.
constexpr size_t kGiveWayFrom = size_t{2} << 20;

void GiveWay(size_t n) noexcept {
  if (n >= kGiveWayFrom) {
    void* p = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_keptMutex);
      p = std::exchange(g_kept, nullptr);
    }
    std::free(p);
  }
}
}  // namespace

void* MemAlloc(size_t n) noexcept {
  if (!Allowed()) return nullptr;
  GiveWay(n);
  return std::malloc(n ? n : 1);
}

void* MemRealloc(void* p, size_t n) noexcept {
  if (!Allowed()) return nullptr;
  GiveWay(n);
  // The mark follows its block.
  const bool marked = p != nullptr && p == g_marked.load(std::memory_order_relaxed);
  void* moved = std::realloc(p, n ? n : 1);
  if (marked && moved != nullptr) g_marked.store(moved);
  return moved;
}

void MemFree(void* p) noexcept {
  if (p != nullptr && p == g_marked.load(std::memory_order_relaxed)) {
    std::unique_lock<std::mutex> lock(g_keptMutex);
    void* expected = p;
    if (g_marked.compare_exchange_strong(expected, nullptr)) {
      std::swap(g_kept, p);
      lock.unlock();
      std::free(p);  // the block kept before, if any
      return;
    }
  }
  std::free(p);
}

void* MemAllocKept(size_t n) noexcept {
  if (!Allowed()) return nullptr;
  void* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    p = std::exchange(g_kept, nullptr);
  }
  // The kept block serves a request within half its size either way; one
  // that shrank while it was in use grows back in place, where only the
  // pages it gains are new.
  if (p != nullptr) {
    const size_t size = malloc_usable_size(p);
    void* grown = size >= n / 2 && size / 2 <= n ? (size >= n ? p : std::realloc(p, n)) : nullptr;
    if (grown == nullptr) std::free(p);
    p = grown;
  }
  if (p == nullptr) p = std::malloc(n ? n : 1);
  if (p != nullptr) {
    void* none = nullptr;
    g_marked.compare_exchange_strong(none, p);
  }
  return p;
}

void MemReleaseKept() noexcept {
  g_marked.store(nullptr);  // a block in use is freed when it comes back
  GiveWay(kGiveWayFrom);
}

bool MemMayAllocate() noexcept { return Allowed(); }

namespace alloc_seam {
const void* Kept() noexcept {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  return g_kept;
}
void FailAfter(int64_t succeed) noexcept { g_allowed = succeed < 0 ? -1 : succeed; }
void Reset() noexcept { g_allowed = -1; }
}  // namespace alloc_seam

}  // namespace ZADADU
