// CValueArray<T>: a growable array of plain values (bytes, 16-bit values,
// 32-bit integers, floats, IntPair). It grows by a fixed step; a failed
// growth keeps the data and the capacity as they were.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/alloc.h"
#include "foundation/result.h"

namespace ZADADU {

struct IntPair {
  int32_t first;
  int32_t second;
};

template <class T>
class CValueArray {
  static_assert(std::is_trivially_copyable_v<T>, "CValueArray holds plain values");

 public:
  explicit CValueArray(int32_t growBy = 10) noexcept : growBy_(growBy > 0 ? growBy : 10) {}
  ~CValueArray() { FreeData(); }

  CValueArray(const CValueArray&) = delete;
  CValueArray& operator=(const CValueArray&) = delete;

  // Returns 0 or kOutOfMemory (the array unchanged).
  EngineResult Push(T value) {
    if (!Room(1)) return kOutOfMemory;
    data_[count_++] = value;
    return 0;
  }
  // A new uninitialised slot at the end, or null.
  T* AddSlot() {
    if (!Room(1)) return nullptr;
    return &data_[count_++];
  }
  // These throw CDrvException(kOutOfMemory) before changing anything.
  void PushThrow(T value) {
    if (!Room(1)) throw CDrvException(kOutOfMemory);
    data_[count_++] = value;
  }
  void Push2Throw(T a, T b) {
    if (growBy_ < 2) growBy_ = 2;
    if (!Room(2)) throw CDrvException(kOutOfMemory);
    data_[count_++] = a;
    data_[count_++] = b;
  }
  void Push6Throw(T a, T b, T c, T d, T e, T f) {
    if (growBy_ < 6) growBy_ = 6;
    if (!Room(6)) throw CDrvException(kOutOfMemory);
    const T values[6] = {a, b, c, d, e, f};
    std::memcpy(data_ + count_, values, sizeof values);
    count_ += 6;
  }
  // Appends n values; integer arrays grow by whole steps, others to exactly
  // the new count. Returns n or kOutOfMemory (the array unchanged).
  int32_t Append(const T* values, int32_t n) {
    if (n <= 0) return 0;
    int64_t needed = static_cast<int64_t>(count_) + n;
    if (needed > capacity_) {
      int64_t wanted = needed;
      if constexpr (std::is_integral_v<T>) {
        int64_t steps = (needed - capacity_ + growBy_ - 1) / growBy_;
        wanted = capacity_ + steps * growBy_;
      }
      if (!Resize(wanted)) return kOutOfMemory;
    }
    std::memcpy(data_ + count_, values, sizeof(T) * static_cast<size_t>(n));
    count_ += n;
    return n;
  }
  // Hands the data to other (its old data freed); this array is left empty.
  void MoveTo(CValueArray* other) {
    if (other == this) return;
    other->FreeData();
    other->data_ = data_;
    other->count_ = count_;
    other->capacity_ = capacity_;
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }
  void FreeData() {
    MemFree(data_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }
  void Clear() noexcept { count_ = 0; }
  // Keeps the first n values (fewer than held); the block keeps its room.
  void Truncate(int32_t n) noexcept {
    if (n >= 0 && n < count_) count_ = n;
  }

  int32_t GetCount() const noexcept { return count_; }
  int32_t GetCapacity() const noexcept { return capacity_; }
  int32_t GetGrowBy() const noexcept { return growBy_; }
  void SetGrowBy(int32_t n) noexcept { growBy_ = n > 0 ? n : 10; }
  T* GetData() const noexcept { return data_; }
  // The index of an element that matches, probing from both ends toward
  // the middle (first, last, second, ...); -1 when none does.
  template <class Match>
  int32_t FindFromBothEnds(Match match) const {
    for (int32_t lo = 0, hi = count_ - 1; lo <= hi; ++lo, --hi) {
      if (match(data_[lo])) return lo;
      if (match(data_[hi])) return hi;
    }
    return -1;
  }
  T& operator[](int32_t index) noexcept { return data_[index]; }
  const T& operator[](int32_t index) const noexcept { return data_[index]; }
  T* begin() const noexcept { return data_; }
  T* end() const noexcept { return data_ + count_; }

 private:
  // Room for k more values, growing by one step when needed.
  bool Room(int32_t k) {
    if (static_cast<int64_t>(count_) + k <= capacity_) return true;
    return Resize(static_cast<int64_t>(capacity_) + growBy_);
  }
  bool Resize(int64_t wanted) {
    if (wanted > INT32_MAX || static_cast<uint64_t>(wanted) > SIZE_MAX / sizeof(T)) return false;
    void* grown = MemRealloc(data_, sizeof(T) * static_cast<size_t>(wanted));
    if (grown == nullptr) return false;
    data_ = static_cast<T*>(grown);
    capacity_ = static_cast<int32_t>(wanted);
    return true;
  }

  int32_t growBy_;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  T* data_ = nullptr;
};

}  // namespace ZADADU
