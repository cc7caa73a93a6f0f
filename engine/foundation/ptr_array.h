// CPtrArray: a growable array of pointers it does not own, growing by a
// fixed step. A failed growth returns kOutOfMemory and keeps every item.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class CPtrArray {
 public:
  CPtrArray() noexcept = default;
  explicit CPtrArray(int32_t growBy) noexcept : growBy_(growBy) {}
  virtual ~CPtrArray();

  CPtrArray(const CPtrArray&) = delete;
  CPtrArray& operator=(const CPtrArray&) = delete;

  // Returns the new item's index or kOutOfMemory.
  virtual int32_t Add(void* value);
  virtual void SetGrowBy(int32_t n);  // <= 0 becomes 10
  virtual int32_t GetGrowBy();
  // Hands the items and storage to other (cleared first); this array is left
  // empty without storage. An empty array moves nothing.
  virtual void MoveTo(CPtrArray* other);
  virtual void Clear(bool freeStorage);
  // Appends every item to other, zeroing them here, then clears this array.
  // Returns 0 or kOutOfMemory (items moved so far stay in other).
  virtual EngineResult AppendTo(CPtrArray* other);
  virtual void RemoveAt(int32_t index);
  // Drops the last item; returns the new count (0 for an empty array).
  virtual int32_t DropLast();
  // Probes from both ends toward the middle; -1 when absent.
  virtual int32_t IndexOf(const void* value);
  // Only for 0 <= index < count; false when out of range or growth fails.
  virtual bool InsertAt(int32_t index, void* value);

  int32_t GetCount() const noexcept { return count_; }
  int32_t GetCapacity() const noexcept { return capacity_; }
  void* operator[](int32_t index) const noexcept { return items_[index]; }
  void*& operator[](int32_t index) noexcept { return items_[index]; }
  void** GetItems() const noexcept { return items_; }
  void** begin() const noexcept { return items_; }
  void** end() const noexcept { return items_ + count_; }

 private:
  bool GrowTo(int32_t needed);

  int32_t count_ = 0;
  void** items_ = nullptr;
  int32_t growBy_ = 10;
  int32_t capacity_ = 0;
};

}  // namespace ZADADU
