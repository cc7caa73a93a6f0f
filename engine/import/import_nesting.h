// Helpers the object importers share: the depth guard of nested importers,
// the busy mark of an object being imported, and resource names.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/alloc.h"
#include "import/pdf_parser.h"
#include "output/resource.h"

namespace ZADADU {

// Counts one level of nesting for as long as it lives.
class NestingGuard {
 public:
  explicit NestingGuard(int32_t& depth) noexcept : depth_(depth) { ++depth_; }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool TooDeep() const noexcept { return depth_ > kMaxImportNesting; }

 private:
  int32_t& depth_;
};

// Marks a cache entry busy while its object is imported; unless Keep() is
// called the entry is cleared again, so a half-built object is never reused.
class CacheGuard {
 public:
  explicit CacheGuard(ObjectCacheEntry* entry) noexcept : entry_(entry) {
    if (entry_ != nullptr) entry_->busy = true;
  }
  ~CacheGuard() {
    if (entry_ == nullptr) return;
    if (kept_)
      entry_->busy = false;
    else
      *entry_ = ObjectCacheEntry{};
  }
  CacheGuard(const CacheGuard&) = delete;
  CacheGuard& operator=(const CacheGuard&) = delete;
  // The result of a successful import: kept for later uses.
  EngineResult Keep(EngineResult r) noexcept {
    if (r >= 0) kept_ = true;
    return r;
  }

 private:
  ObjectCacheEntry* entry_;
  bool kept_ = false;
};

// The resource's name becomes the n bytes of name (kept as given); n 0
// leaves it unnamed. 0 or kOutOfMemory.
inline EngineResult SetImportedName(CResource& resource, const char* name, uint32_t n) {
  if (name == nullptr || n == 0) return 0;
  auto* copy = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1));
  if (copy == nullptr) return kOutOfMemory;
  std::memcpy(copy, name, n);
  copy[n] = 0;
  MemFree(resource.header.name);
  resource.header.name = copy;
  resource.header.flags = (resource.header.flags & ~kObjNumberMask) | (n & kObjNumberMask);
  return 0;
}

// Fatal codes end an import; others may be passed over.
inline bool IsFatal(EngineResult r) noexcept { return r < 0 && (ErrorCategory(r) & kErrFatal) != 0; }

}  // namespace ZADADU
