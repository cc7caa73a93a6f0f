#include "foundation/alloc.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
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
// The byte the marked block is to be handed out filled with.
std::atomic<int> g_fill{0};
std::mutex g_keptMutex;
void* g_kept = nullptr;    // guarded by g_keptMutex
size_t g_keptFilled = 0;   // its first bytes that hold g_fill; guarded too

// The kept block gives way to other large blocks: memory a job holds at
// once stays what it was without one kept.
constexpr size_t kGiveWayFrom = size_t{2} << 20;
// Below this, faulting pages in one by one costs too little to matter.
constexpr size_t kPrefaultFrom = size_t{256} << 10;

void GiveWay(size_t n) noexcept {
  if (n >= kGiveWayFrom) {
    void* p = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_keptMutex);
      p = std::exchange(g_kept, nullptr);
      g_keptFilled = 0;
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
    void* expected = p;
    if (g_marked.compare_exchange_strong(expected, nullptr)) {
      // Filled here, on the thread that is done with it (often a worker
      // that compressed it), not by the next page's drawer.
      const size_t filled = malloc_usable_size(p);
      std::memset(p, g_fill.load(std::memory_order_relaxed), filled);
      {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        std::swap(g_kept, p);
        g_keptFilled = filled;
      }
      std::free(p);  // the block kept before, if any
      return;
    }
  }
  std::free(p);
}

void* MemAllocKept(size_t n, uint8_t fill) noexcept {
  if (!Allowed()) return nullptr;
  void* p = nullptr;
  size_t filled = 0;
  {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    p = std::exchange(g_kept, nullptr);
    filled = std::exchange(g_keptFilled, 0);
  }
  if (fill != g_fill.load(std::memory_order_relaxed)) filled = 0;
  // The kept block serves a request within half its size either way; one
  // that shrank while it was in use grows back in place, where only the
  // pages it gains are new.
  if (p != nullptr) {
    const size_t size = malloc_usable_size(p);
    void* grown = size >= n / 2 && size / 2 <= n ? (size >= n ? p : std::realloc(p, n)) : nullptr;
    if (grown == nullptr) std::free(p);
    p = grown;
  }
  if (p == nullptr) {
    p = std::malloc(n ? n : 1);
    filled = 0;
  }
  if (p != nullptr) {
    g_fill.store(fill, std::memory_order_relaxed);
    void* none = nullptr;
    g_marked.compare_exchange_strong(none, p);
    if (filled < n) {
      Prefault(static_cast<uint8_t*>(p) + filled, n - filled);
      std::memset(static_cast<uint8_t*>(p) + filled, fill, n - filled);
    }
  }
  return p;
}

void Prefault(void* p, size_t n) noexcept {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (p == nullptr || n < kPrefaultFrom || page == 0 || (page & (page - 1)) != 0) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
  // Pages already there are left as they are; a kernel without the advice
  // refuses it, and the pages fault in as they are touched.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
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
