// Whole-buffer deflate compressors of each level, shared by every thread.
#pragma once

#include <mutex>
#include <vector>

struct libdeflate_compressor;

namespace ZADADU {

// Kept for reuse by any thread: their tables are large, and streams are
// compressed by the thousand. As many of a level live as were ever in use
// at once, not one per thread.
class Deflaters {
 public:
  // A compressor of the level (0-9), owned by the caller until Return; null
  // when out of memory.
  libdeflate_compressor* Take(int level);
  void Return(int level, libdeflate_compressor* c);
  // Never destroyed: streams compress while the library's statics go.
  static Deflaters& Shared();

 private:
  Deflaters() = default;
  std::mutex mutex_;
  std::vector<libdeflate_compressor*> idle_[10];
};

// A compressor borrowed for one compression.
class DeflaterLease {
 public:
  explicit DeflaterLease(int level) : level_(level), compressor_(Deflaters::Shared().Take(level)) {}
  ~DeflaterLease() {
    if (compressor_ != nullptr) Deflaters::Shared().Return(level_, compressor_);
  }
  DeflaterLease(const DeflaterLease&) = delete;
  DeflaterLease& operator=(const DeflaterLease&) = delete;
  libdeflate_compressor* get() const { return compressor_; }

 private:
  int level_;
  libdeflate_compressor* compressor_;
};

}  // namespace ZADADU
