// DigestHandleList: the document's cache of bitmap patterns, found again by
// the MD5 digest of the bitmap and its colours. It outlasts one conversion.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "foundation/value_array.h"

namespace ZADADU {

class DigestHandleList {
 public:
  // Appends an entry; its index, or kOutOfMemory (the list unchanged).
  int32_t Add(const uint8_t digest[16], int32_t handle);
  // The handle stored under the digest, probing from both ends at once;
  // 0 when absent or for a null digest (handles are never 0).
  int32_t Find(const uint8_t* digest) const;
  int32_t GetCount() const noexcept { return entries_.GetCount(); }

 private:
  struct Entry {
    uint8_t digest[16];
    int32_t handle;
  };
  CValueArray<Entry> entries_{16};
};

}  // namespace ZADADU
