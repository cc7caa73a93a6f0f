/*
 * Appends handles to an array and finds them again by comparing three keys.
 */
#include "metafile/keyed_handle_list.h"

namespace ZADADU {

int32_t KeyedHandleList::Add(int32_t handle, int32_t key1, int32_t key2, int32_t key3) {
  // Entry's fields are declared in another order than the parameters; duplicate keys are not
  // checked.
  if (entries_.Push(Entry{key3, key2, handle, key1}) < 0) return kOutOfMemory;
  return entries_.GetCount() - 1;
}

int32_t KeyedHandleList::Find(int32_t key1, int32_t key2, int32_t key3) const {
  const int32_t at =
      entries_.FindFromBothEnds([&](const Entry& e) { return e.key1 == key1 && e.key2 == key2 && e.key3 == key3; });
  return at < 0 ? 0 : entries_[at].handle;
}

}  // namespace ZADADU
