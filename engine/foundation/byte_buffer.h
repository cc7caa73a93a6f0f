// ByteBuffer: an owned byte block with its length. The block is a MemAlloc
// block, zero-terminated when it was set by copying.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class ByteBuffer {
 public:
  ByteBuffer() noexcept = default;
  ~ByteBuffer() { Free(); }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Null or n = 0 does nothing and returns 0. Otherwise copies n bytes and
  // a zero into a new block, frees the old one and returns n; on failure
  // returns kOutOfMemory, keeps the old block and sets size to 0.
  EngineResult Set(const uint8_t* bytes, uint32_t n);
  // Reallocates to n bytes; size = n. Returns 0 or kOutOfMemory (unchanged).
  EngineResult Resize(uint32_t n);
  // Hands block and size to other (its old block freed); this one is empty.
  void MoveTo(ByteBuffer& other) noexcept;
  // other.Set from this block (nothing for an empty buffer).
  EngineResult CopyTo(ByteBuffer& other) const;
  void Free() noexcept;

  uint8_t* data = nullptr;
  uint32_t size = 0;
};

}  // namespace ZADADU
