// The heap functions the foundation's containers and streams allocate
// through. They are malloc, realloc and free; a test can make them fail on
// purpose to show that a failed growth leaves every container consistent.
// Internal: never exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZADADU {

// Blocks from MemAlloc/MemRealloc may be released with free().
void* MemAlloc(size_t n) noexcept;
void* MemRealloc(void* p, size_t n) noexcept;
void MemFree(void* p) noexcept;

// For a unique_ptr that owns a block from these functions.
struct MemFreeBlock {
  void operator()(void* p) const noexcept { MemFree(p); }
};

// A block for a whole-page bitmap, every byte of it `fill`. MemFree keeps
// it (one block at most) for the next such allocation until another large
// block is asked for: the pages of memory the process keeps cost nothing
// to touch again, while fresh ones fault in one by one. The thread that
// frees it fills it, so the next page starts at once. MemReleaseKept gives
// the kept block back and lets the one in use go when it is freed.
void* MemAllocKept(size_t n, uint8_t fill) noexcept;
void MemReleaseKept() noexcept;

// Makes the pages of a block the caller is about to write whole present
// in one step: each page faulting in on its own costs far more on a
// virtual machine. Small blocks, and kernels without the advice, are left
// to fault.
void Prefault(void* p, size_t n) noexcept;

// For objects made with new: false when the test seam says this allocation
// fails (then the caller behaves as if new had returned null).
bool MemMayAllocate() noexcept;

namespace alloc_seam {
// The next `succeed` allocations of this thread succeed, every later one
// fails, until Reset. A negative count turns failures off.
void FailAfter(int64_t succeed) noexcept;
// The block MemFree keeps for the next page bitmap, if any.
const void* Kept() noexcept;
void Reset() noexcept;
}  // namespace alloc_seam

}  // namespace ZADADU
