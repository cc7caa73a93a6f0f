// CObjList<T>: an owning list of pointers to heap objects made with new.
// The list deletes its elements (through T's virtual destructor when T has
// one). It grows by a fixed step, or by half its size once that is more, so
// that long lists (a document of a million pages) are not copied over and
// over; a failed growth leaves it unchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/alloc.h"
#include "foundation/result.h"

namespace ZADADU {

template <class T>
class CObjList {
 public:
  explicit CObjList(int32_t growBy = 10) noexcept : growBy_(growBy > 0 ? growBy : 10) {}
  ~CObjList() { Free(); }

  CObjList(const CObjList&) = delete;
  CObjList& operator=(const CObjList&) = delete;

  // Appends a new T made from args; null when the list cannot grow or the
  // element cannot be allocated (the larger capacity then stays).
  template <class... Args>
  T* AddNew(Args&&... args) {
    if (!MakeRoom()) return nullptr;
    if (!MemMayAllocate()) return nullptr;
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr) return nullptr;
    items_[count_++] = object;
    return object;
  }

  // Takes ownership of object; when the list cannot grow the object is
  // deleted and null is returned (also for a null object).
  T* Push(T* object) {
    if (object == nullptr) return nullptr;
    if (!MakeRoom()) {
      delete object;
      return nullptr;
    }
    items_[count_++] = object;
    return object;
  }
  // Same as Push: C++ objects are always released through their destructor.
  T* PushOrFree(T* object) { return Push(object); }
  // Appends without releasing anything on failure. Returns the new count or
  // kOutOfMemory.
  int32_t PushRaw(T* object) {
    if (!MakeRoom()) return kOutOfMemory;
    items_[count_++] = object;
    return count_;
  }

  // Deletes the last element; nothing for an empty list.
  void PopDelete() {
    if (count_ == 0) return;
    --count_;
    delete items_[count_];
    items_[count_] = nullptr;
  }
  int32_t PopDeleteVirtual() {
    PopDelete();
    return count_;
  }
  void PopDeletePlain() { PopDelete(); }

  // Deletes the element at index and closes the gap; ignored when out of range.
  void RemoveAt(int32_t index) {
    T* object = Detach(index);
    delete object;
  }
  void RemoveAtVirtual(int32_t index) { RemoveAt(index); }
  // Removes the element at index without deleting it; returns it (null when
  // out of range).
  T* Detach(int32_t index) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) return nullptr;
    T* object = items_[index];
    std::memmove(items_ + index, items_ + index + 1,
                 sizeof(T*) * static_cast<size_t>(count_ - index - 1));
    --count_;
    items_[count_] = nullptr;
    return object;
  }

  void DeleteAll(bool freeStorage) {
    // Elements are deleted last first so that a destructor that looks back
    // into the list sees only live elements.
    while (count_ > 0) PopDelete();
    if (freeStorage) {
      MemFree(items_);
      items_ = nullptr;
      capacity_ = 0;
    }
  }
  void DeleteAllVirtual(bool freeStorage) { DeleteAll(freeStorage); }
  void Free() { DeleteAll(true); }
  void FreePlain() { DeleteAll(true); }

  // Deletes other's elements, then hands this list's elements and storage
  // to it; this list is left empty without storage.
  void MoveTo(CObjList* other) {
    if (other == this) return;
    other->DeleteAll(true);
    other->count_ = count_;
    other->items_ = items_;
    other->growBy_ = growBy_;
    other->capacity_ = capacity_;
    count_ = 0;
    items_ = nullptr;
    capacity_ = 0;
  }

  int32_t GetCount() const noexcept { return count_; }
  int32_t GetCapacity() const noexcept { return capacity_; }
  int32_t GetGrowBy() const noexcept { return growBy_; }
  void SetGrowBy(int32_t n) noexcept { growBy_ = n > 0 ? n : 10; }
  T* operator[](int32_t index) const noexcept { return items_[index]; }
  // The element array itself, for sorting in place.
  T** GetItems() const noexcept { return items_; }
  T* Last() const noexcept { return count_ > 0 ? items_[count_ - 1] : nullptr; }
  T* const* begin() const noexcept { return items_; }
  T* const* end() const noexcept { return items_ + count_; }

 private:
  bool MakeRoom() {
    if (count_ < capacity_) return true;
    int64_t wanted = static_cast<int64_t>(capacity_) + std::max(growBy_, capacity_ / 2);
    if (wanted > INT32_MAX) return false;
    void* grown = MemRealloc(items_, sizeof(T*) * static_cast<size_t>(wanted));
    if (grown == nullptr) return false;
    items_ = static_cast<T**>(grown);
    capacity_ = static_cast<int32_t>(wanted);
    return true;
  }

  int32_t count_ = 0;
  T** items_ = nullptr;
  int32_t growBy_;
  int32_t capacity_ = 0;
};

}  // namespace ZADADU
