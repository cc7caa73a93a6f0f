// What the heap holds at most, and the largest block it hands out, while a
// HeapWatch lives. The figures come from the sanitizer allocator (user
// bytes, without red zones), so they are the same on every run; builds
// without sanitizers have none (Known() is false).
#pragma once

#include <algorithm>
#include <cstddef>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
}

namespace zizi_test {

class HeapWatch {
 public:
  HeapWatch() {
    static const bool installed = Available() && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    known_ = installed;
    if (!known_) return;
    base_ = __sanitizer_get_current_allocated_bytes();
    State() = Counters{true, base_, 0};
  }
  ~HeapWatch() { State().active = false; }
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;

  bool Known() const { return known_; }
  // Bytes held above what was held when the watch began, at the most.
  size_t PeakGrowth() const { return State().peak > base_ ? State().peak - base_ : 0; }
  size_t LargestBlock() const { return State().largest; }

 private:
  struct Counters {
    bool active = false;
    size_t peak = 0;
    size_t largest = 0;
  };
  static bool Available() {
    return &__sanitizer_install_malloc_and_free_hooks != nullptr && &__sanitizer_get_current_allocated_bytes != nullptr;
  }
  static Counters& State() {
    static Counters counters;
    return counters;
  }
  static void OnMalloc(const volatile void*, size_t size) {
    Counters& c = State();
    if (!c.active) return;
    c.largest = std::max(c.largest, size);
    c.peak = std::max(c.peak, __sanitizer_get_current_allocated_bytes());
  }
  static void OnFree(const volatile void*) {}

  bool known_ = false;
  size_t base_ = 0;
};

}  // namespace zizi_test
