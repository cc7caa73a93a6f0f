/*
 * Keeps a contiguous block of pointers with a count and a capacity. Adding and inserting call
 * GrowTo when the block is full, and only the block itself is freed here, not what its items point
 * to. Removing an item just lowers the count, so the block keeps its size until it is cleared with
 * freeStorage, moved away or destroyed. MoveTo hands over the block itself, while AppendTo passes
 * the pointers one by one through the other array's Add.
 */
#include "foundation/ptr_array.h"

#include <cstring>

#include "foundation/alloc.h"

namespace ZADADU {

CPtrArray::~CPtrArray() { MemFree(items_); }

bool CPtrArray::GrowTo(int32_t needed) {
  if (needed <= capacity_) return true;
  int32_t step = growBy_ > 0 ? growBy_ : 10;
  // The capacity rises by one step or straight to needed, whichever is larger: with capacity 10
  // and step 10, needed 11 gives 20 and needed 35 gives 35. The sum is taken in 64 bits so that it
  // cannot overflow before the limit check.
  int64_t wanted = static_cast<int64_t>(capacity_) + step;
  if (wanted < needed) wanted = needed;
  if (wanted > INT32_MAX) return false;
  void* grown = MemRealloc(items_, sizeof(void*) * static_cast<size_t>(wanted));
  if (grown == nullptr) return false;
  items_ = static_cast<void**>(grown);
  capacity_ = static_cast<int32_t>(wanted);
  return true;
}

int32_t CPtrArray::Add(void* value) {
  if (count_ >= capacity_ && !GrowTo(count_ + 1)) return kOutOfMemory;
  items_[count_] = value;
  return count_++;
}

void CPtrArray::SetGrowBy(int32_t n) { growBy_ = n > 0 ? n : 10; }

int32_t CPtrArray::GetGrowBy() { return growBy_; }

void CPtrArray::MoveTo(CPtrArray* other) {
  if (count_ == 0 || other == this) return;
  other->Clear(true);
  other->count_ = count_;
  other->items_ = items_;
  other->growBy_ = growBy_;
  other->capacity_ = capacity_;
  count_ = 0;
  items_ = nullptr;
  capacity_ = 0;
}

void CPtrArray::Clear(bool freeStorage) {
  count_ = 0;
  if (freeStorage) {
    MemFree(items_);
    items_ = nullptr;
    capacity_ = 0;
  }
}

EngineResult CPtrArray::AppendTo(CPtrArray* other) {
  if (other == this) return 0;
  int32_t oldGrowBy = other->GetGrowBy();
  // One reallocation of other suffices for the whole run.
  other->SetGrowBy(count_);
  for (int32_t i = 0; i < count_; ++i) {
    if (other->Add(items_[i]) < 0) return kOutOfMemory;
    items_[i] = nullptr;
  }
  other->SetGrowBy(oldGrowBy);
  Clear(true);
  return 0;
}

void CPtrArray::RemoveAt(int32_t index) {
  // The unsigned comparison also rejects a negative index, which becomes a very large number.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) return;
  std::memmove(items_ + index, items_ + index + 1,
               sizeof(void*) * static_cast<size_t>(count_ - index - 1));
  --count_;
}

int32_t CPtrArray::DropLast() {
  if (count_ != 0) --count_;
  return count_;
}

// With duplicates the one nearest to an end wins, the front one on a tie: in A, B, C, B the search
// for B returns 3, not 1.
int32_t CPtrArray::IndexOf(const void* value) {
  for (int32_t lo = 0, hi = count_ - 1; lo <= hi; ++lo, --hi) {
    if (items_[lo] == value) return lo;
    if (items_[hi] == value) return hi;
  }
  return -1;
}

bool CPtrArray::InsertAt(int32_t index, void* value) {
  // An index equal to the count is refused, so an item can be put at the end only with Add.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) return false;
  if (count_ >= capacity_ && !GrowTo(count_ + 1)) return false;
  std::memmove(items_ + index + 1, items_ + index,
               sizeof(void*) * static_cast<size_t>(count_ - index));
  items_[index] = value;
  ++count_;
  return true;
}

}  // namespace ZADADU
