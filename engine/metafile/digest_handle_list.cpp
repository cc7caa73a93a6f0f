/*
 * Pairs 16-byte digests with handles, so that a digest seen again finds its handle.
 */
#include "metafile/digest_handle_list.h"

#include <cstring>

namespace ZADADU {

// Does not look for an equal digest first; returns the new entry's index, not the handle.
int32_t DigestHandleList::Add(const uint8_t digest[16], int32_t handle) {
  Entry e;
  std::memcpy(e.digest, digest, 16);
  e.handle = handle;
  if (entries_.Push(e) < 0) return kOutOfMemory;
  return entries_.GetCount() - 1;
}

int32_t DigestHandleList::Find(const uint8_t* digest) const {
  if (digest == nullptr) return 0;
  const int32_t at = entries_.FindFromBothEnds([&](const Entry& e) { return std::memcmp(e.digest, digest, 16) == 0; });
  // A stored handle of 0 reads the same as no match.
  return at < 0 ? 0 : entries_[at].handle;
}

}  // namespace ZADADU
