#include "foundation/arena.h"

#include <cstring>

#include "foundation/alloc.h"

namespace ZADADU {

void* CArena::Alloc(size_t n) {
  // The request grows by its own three low bits, as the callers' sizes were
  // tuned for, and is then rounded to 8 so every piece suits doubles and
  // pointers.
  if (n > SIZE_MAX / 2 - 16) throw CDrvException(kOutOfMemory);
  n += n & 7;
  n = (n + 7) & ~static_cast<size_t>(7);
  if (blockIndex_ == tableCapacity_) {
    Grow(blockIndex_, n);
  } else if (offset_ + n > kBlockSize || offset_ + n > table_[blockIndex_].size) {
    Grow(blockIndex_ + 1, n);
  }
  void* piece = base_ + offset_;
  offset_ += n;
  return piece;
}

// Makes block `index` current with room for n bytes. Throws before changing
// the current block, so a failed Alloc leaves the arena as it was.
void CArena::Grow(uint32_t index, size_t n) {
  if (index == tableCapacity_) {
    uint32_t wanted = tableCapacity_ + 16;
    void* grown = MemRealloc(table_, sizeof(Block) * wanted);
    if (grown == nullptr) throw CDrvException(kOutOfMemory);
    table_ = static_cast<Block*>(grown);
    std::memset(table_ + blocksAllocated_, 0, sizeof(Block) * (wanted - blocksAllocated_));
    tableCapacity_ = wanted;
  }
  size_t size = n > kBlockSize ? n : kBlockSize;
  Block& block = table_[index];
  if (index == blocksAllocated_) {
    block.data = static_cast<uint8_t*>(MemAlloc(size));
    if (block.data == nullptr) throw CDrvException(kOutOfMemory);
    block.size = size;
    blocksAllocated_ = index + 1;
  } else if (block.size < size) {
    void* grown = MemRealloc(block.data, size);
    if (grown == nullptr) throw CDrvException(kOutOfMemory);
    block.data = static_cast<uint8_t*>(grown);
    block.size = size;
  }
  blockIndex_ = index;
  offset_ = 0;
  base_ = block.data;
}

void CArena::Reset() noexcept {
  offset_ = 0;
  blockIndex_ = 0;
  base_ = blocksAllocated_ > 0 ? table_[0].data : nullptr;
}

void CArena::FreeBlocks() noexcept {
  for (uint32_t i = 0; i < blocksAllocated_; ++i) MemFree(table_[i].data);
  MemFree(table_);
  table_ = nullptr;
  base_ = nullptr;
  offset_ = 0;
  blockIndex_ = 0;
  blocksAllocated_ = 0;
  tableCapacity_ = 0;
}

}  // namespace ZADADU
