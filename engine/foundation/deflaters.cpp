#include "foundation/deflaters.h"

#include <libdeflate.h>

#include <new>

namespace ZADADU {

Deflaters& Deflaters::Shared() {
  static Deflaters* all = new Deflaters;
  return *all;
}

libdeflate_compressor* Deflaters::Take(int level) {
  libdeflate_compressor* other = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      std::vector<libdeflate_compressor*>& free = idle_[level];
      if (!free.empty()) {
        libdeflate_compressor* c = free.back();
        free.pop_back();
        return c;
      }
      if (alive_ < kAtMost) {
        ++alive_;
        break;
      }
      // An idle one of another level makes room for this one.
      for (std::vector<libdeflate_compressor*>& idle : idle_)
        if (!idle.empty()) {
          other = idle.back();
          idle.pop_back();
          break;
        }
      if (other != nullptr) break;
      returned_.wait(lock);
    }
  }
  if (other != nullptr) libdeflate_free_compressor(other);
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (c == nullptr) Forget();
  return c;
}

void Deflaters::Return(int level, libdeflate_compressor* c) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      idle_[level].push_back(c);
      c = nullptr;
    } catch (const std::bad_alloc&) {
    }
  }
  if (c != nullptr) {
    libdeflate_free_compressor(c);
    Forget();
  } else {
    returned_.notify_one();
  }
}

void Deflaters::Forget() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --alive_;
  }
  returned_.notify_one();
}

}  // namespace ZADADU
