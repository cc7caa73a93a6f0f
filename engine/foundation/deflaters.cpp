/*
 * Keeps idle compressors in a list per level under one mutex; Take makes a new one only when its
 * list is empty.
 */
#include "foundation/deflaters.h"

#include <libdeflate.h>

#include <new>

namespace ZADADU {

Deflaters& Deflaters::Shared() {
  static Deflaters* all = new Deflaters;
  return *all;
}

libdeflate_compressor* Deflaters::Take(int level) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<libdeflate_compressor*>& free = idle_[level];
    if (!free.empty()) {
      libdeflate_compressor* c = free.back();
      free.pop_back();
      return c;
    }
  }
  // Allocated after the lock is released, so other threads need not wait.
  return libdeflate_alloc_compressor(level);
}

void Deflaters::Return(int level, libdeflate_compressor* c) {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    idle_[level].push_back(c);
    return;
  } catch (const std::bad_alloc&) {
  }
  // Reached when the list cannot grow.
  libdeflate_free_compressor(c);
}

}  // namespace ZADADU
