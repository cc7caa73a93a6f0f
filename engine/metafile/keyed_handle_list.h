// KeyedHandleList: the document's cache of hatch patterns (and other
// handles found again by three integer keys). It outlasts one conversion.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "foundation/value_array.h"

namespace ZADADU {

class KeyedHandleList {
 public:
  // Appends an entry; its index, or kOutOfMemory (the list unchanged).
  int32_t Add(int32_t handle, int32_t key1, int32_t key2, int32_t key3);
  // The handle stored under the keys, probing from both ends at once;
  // 0 when absent (handles are never 0).
  int32_t Find(int32_t key1, int32_t key2, int32_t key3) const;
  int32_t GetCount() const noexcept { return entries_.GetCount(); }
  void Clear() noexcept { entries_.FreeData(); }

 private:
  struct Entry {
    int32_t key3, key2, handle, key1;
  };
  CValueArray<Entry> entries_{16};
};

}  // namespace ZADADU
