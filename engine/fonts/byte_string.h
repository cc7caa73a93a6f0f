// ByteString: an owned byte string whose length word keeps 28 bits of
// length and 4 flag bits.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class ByteString {
 public:
  static constexpr uint32_t kLengthMask = 0x0FFFFFFF;

  ByteString() noexcept = default;
  ~ByteString() { Free(); }
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;

  // Replaces the text with a copy of n bytes plus a terminating zero; keeps
  // the flag bits. n = 0 leaves it empty. Returns 0 or kOutOfMemory (then
  // unchanged).
  EngineResult Set(const void* bytes, uint32_t n);
  // Frees the text; the length word stays.
  void Free() noexcept;

  uint32_t Length() const noexcept { return word_ & kLengthMask; }
  uint32_t Flags() const noexcept { return word_ >> 28; }
  void SetFlags(uint32_t flags) noexcept { word_ = (word_ & kLengthMask) | (flags << 28); }
  // Null while empty.
  const char* Text() const noexcept { return text_; }

 private:
  uint32_t word_ = 0;
  char* text_ = nullptr;
};

}  // namespace ZADADU
