// Ownership of objects whose classes other subsystems define, so that the
// document's header needs only their forward declarations: the deleter is
// made where an object is handed over, where its class is complete.
// Polymorphic elements are deleted through T's virtual destructor.
#pragma once

#include <cstdint>

#include "foundation/ptr_array.h"

namespace ZADADU {

template <class T>
class ForeignOwned {
 public:
  ForeignOwned() noexcept = default;
  ~ForeignOwned() { Reset(); }
  ForeignOwned(const ForeignOwned&) = delete;
  ForeignOwned& operator=(const ForeignOwned&) = delete;

  // Deletes the held object and takes object (may be null).
  void Reset(T* object) noexcept {
    Reset();
    object_ = object;
    destroy_ = [](T* p) { delete p; };
  }
  void Reset() noexcept {
    T* object = object_;
    object_ = nullptr;
    if (object != nullptr) destroy_(object);
  }
  // Gives up ownership without deleting.
  T* Release() noexcept {
    T* object = object_;
    object_ = nullptr;
    return object;
  }
  T* Get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
  void (*destroy_)(T*) = nullptr;
};

// An owning list like CObjList, for elements of a class defined elsewhere.
template <class T>
class ForeignList {
 public:
  explicit ForeignList(int32_t growBy) noexcept : items_(growBy) {}
  ~ForeignList() { DeleteAll(); }
  ForeignList(const ForeignList&) = delete;
  ForeignList& operator=(const ForeignList&) = delete;

  // Takes object; when the list cannot grow it is deleted and null returned.
  T* Push(T* object) {
    if (object == nullptr) return nullptr;
    destroy_ = [](T* p) { delete p; };
    if (items_.Add(object) < 0) {
      delete object;
      return nullptr;
    }
    return object;
  }
  // Deletes every element, last first, and frees the storage.
  void DeleteAll() noexcept {
    while (items_.GetCount() > 0) DeleteLast();
    items_.Clear(true);
  }
  // Removes the last element and deletes it.
  void DeleteLast() noexcept {
    if (items_.GetCount() == 0) return;
    T* object = static_cast<T*>(items_[items_.GetCount() - 1]);
    items_.DropLast();
    destroy_(object);
  }
  int32_t GetCount() const noexcept { return items_.GetCount(); }
  T* operator[](int32_t index) const noexcept { return static_cast<T*>(items_[index]); }

  class Iterator {
   public:
    explicit Iterator(void* const* at) noexcept : at_(at) {}
    T* operator*() const noexcept { return static_cast<T*>(*at_); }
    Iterator& operator++() noexcept {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const noexcept { return at_ != other.at_; }

   private:
    void* const* at_;
  };
  Iterator begin() const noexcept { return Iterator(items_.begin()); }
  Iterator end() const noexcept { return Iterator(items_.end()); }

 private:
  CPtrArray items_;
  void (*destroy_)(T*) = nullptr;
};

}  // namespace ZADADU
