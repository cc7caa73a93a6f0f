/*
 * Keeps an owned, zero-terminated copy of some bytes. The new copy is complete before the old
 * block is freed, so the source may lie inside the current text.
 */
#include "fonts/byte_string.h"

#include <cstring>

#include "foundation/alloc.h"

namespace ZADADU {

EngineResult ByteString::Set(const void* bytes, uint32_t n) {
  if (n == 0 || bytes == nullptr) return 0;
  if (n > kLengthMask) return kOutOfMemory;
  char* copy = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1));
  if (copy == nullptr) return kOutOfMemory;
  std::memcpy(copy, bytes, n);
  copy[n] = 0;
  MemFree(text_);
  text_ = copy;
  word_ = (word_ & ~kLengthMask) | n;
  return 0;
}

void ByteString::Free() noexcept {
  MemFree(text_);
  text_ = nullptr;
}

}  // namespace ZADADU
