// CArena: many small allocations from 4096-byte blocks, freed all at once.
// Pieces are aligned for doubles and pointers (8 bytes). Allocation failure
// throws CDrvException(kOutOfMemory).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class CArena {
 public:
  CArena() noexcept = default;
  ~CArena() { FreeBlocks(); }

  CArena(const CArena&) = delete;
  CArena& operator=(const CArena&) = delete;

  // Throws CDrvException(kOutOfMemory).
  void* Alloc(size_t n);
  // Forgets every piece; the blocks stay for reuse.
  void Reset() noexcept;
  void FreeBlocks() noexcept;

  uint32_t GetBlocksAllocated() const noexcept { return blocksAllocated_; }
  size_t GetBlockSize(uint32_t index) const noexcept {
    return index < blocksAllocated_ ? table_[index].size : 0;
  }

  static constexpr size_t kBlockSize = 4096;

 private:
  struct Block {
    size_t size;
    uint8_t* data;
  };
  void Grow(uint32_t index, size_t n);

  size_t offset_ = 0;
  uint32_t blockIndex_ = 0;
  uint32_t blocksAllocated_ = 0;
  uint32_t tableCapacity_ = 0;
  uint8_t* base_ = nullptr;
  Block* table_ = nullptr;
};

}  // namespace ZADADU
