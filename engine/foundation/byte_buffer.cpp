/*
 * Owns one heap block and its length, replacing the block only once a new one is in hand, so a
 * failed allocation never loses the old bytes.
 */
#include "foundation/byte_buffer.h"

#include <cstring>

#include "foundation/alloc.h"

namespace ZADADU {

EngineResult ByteBuffer::Set(const uint8_t* bytes, uint32_t n) {
  if (!bytes || n == 0) return 0;
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n) + 1));
  if (!block) {
    size = 0;
    return kOutOfMemory;
  }
  // Copied before the old block is freed, so bytes may point into it.
  std::memcpy(block, bytes, n);
  block[n] = 0;
  MemFree(data);
  data = block;
  size = n;
  return static_cast<EngineResult>(n);
}

EngineResult ByteBuffer::Resize(uint32_t n) {
  auto* block = static_cast<uint8_t*>(MemRealloc(data, n ? n : 1));
  if (!block) return kOutOfMemory;
  data = block;
  size = n;
  return 0;
}

void ByteBuffer::MoveTo(ByteBuffer& other) noexcept {
  // Without this, Free would drop the very block about to be moved.
  if (&other == this) return;
  other.Free();
  other.data = data;
  other.size = size;
  data = nullptr;
  size = 0;
}

EngineResult ByteBuffer::CopyTo(ByteBuffer& other) const {
  if (&other == this) return 0;
  return other.Set(data, size);
}

void ByteBuffer::Free() noexcept {
  MemFree(data);
  data = nullptr;
  size = 0;
}

}  // namespace ZADADU
