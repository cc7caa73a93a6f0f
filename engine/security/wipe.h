// Overwriting secrets before their memory is released or goes out of scope.
#pragma once

#include <string.h>

#include <cstddef>

namespace ZADADU {

inline void Wipe(void* p, size_t n) noexcept {
  if (p && n) explicit_bzero(p, n);
}

// Wipes a local buffer when the scope ends, also when an exception leaves it.
class WipeOnExit {
 public:
  WipeOnExit(void* p, size_t n) noexcept : p_(p), n_(n) {}
  ~WipeOnExit() { Wipe(p_, n_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* p_;
  size_t n_;
};

}  // namespace ZADADU
