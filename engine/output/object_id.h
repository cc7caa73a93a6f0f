// Object identity words. No object gets its PDF object number while the
// document is built; the numbering pass gives numbers to the objects in use,
// in the order in which the file writer writes them.
#pragma once

#include <cstdint>

namespace ZADADU {

enum : uint32_t {
  kObjNumberMask = 0x0FFFFFFF,  // bits 0-27: the number (or a name length)
  kObjNumbered = 1u << 28,
  kObjMarked = 1u << 29,  // belongs to the front section
  kObjInUse = 1u << 30,   // is to be written; new objects are in use
  kObjWritten = 1u << 31,
};

// One numbering step on an object's flag word: marks it (mark set, not yet
// marked), numbers it (assign set and, with mark, marked before; without
// mark, not marked) or leaves it. `store` receives the number. Returns the
// new running counter. A negative counter (an error of an earlier step)
// comes back unchanged: numbering never counts on from an error.
template <class Store>
int32_t NumberStep(uint32_t& flags, int32_t next, bool mark, bool assign, Store store) {
  if (next < 0) return next;
  if ((flags & kObjNumbered) || !(flags & kObjInUse)) return next;
  if (mark && !(flags & kObjMarked)) {
    flags |= kObjMarked;
    return next;
  }
  if (!mark && (flags & kObjMarked)) return next;
  if (!assign) return next;
  store(next);
  flags |= kObjNumbered;
  return next + 1;
}

// The identity word that is the first member of every writable object
// without a NumberedObject header.
struct ObjectId {
  uint32_t word = kObjInUse;

  int32_t AssignNumber(int32_t next, bool mark, bool assign) {
    return NumberStep(word, next, mark, assign, [this](int32_t n) {
      word = (word & ~kObjNumberMask) | (static_cast<uint32_t>(n) & kObjNumberMask);
    });
  }
  int32_t Number() const noexcept { return static_cast<int32_t>(word & kObjNumberMask); }
  bool InUse() const noexcept { return (word & kObjInUse) != 0; }
  bool IsNumbered() const noexcept { return (word & kObjNumbered) != 0; }
  bool IsMarked() const noexcept { return (word & kObjMarked) != 0; }
  // For writers of shared objects: true when the object was written
  // already; otherwise marks it written and returns false.
  bool TestAndSetWritten() noexcept {
    if (word & kObjWritten) return true;
    word |= kObjWritten;
    return false;
  }
};

// The header of pages, templates, patterns and other resource objects.
// Bits 0-27 of flags hold the length of the resource name.
struct NumberedObject {
  uint32_t flags = kObjInUse;
  char* name = nullptr;  // with its leading '/'; owned by the object
  int32_t number = 0;

  int32_t AssignNumber(int32_t next, bool mark, bool assign) {
    return NumberStep(flags, next, mark, assign, [this](int32_t n) { number = n; });
  }
  bool InUse() const noexcept { return (flags & kObjInUse) != 0; }
  bool IsNumbered() const noexcept { return (flags & kObjNumbered) != 0; }
  bool IsMarked() const noexcept { return (flags & kObjMarked) != 0; }
  bool TestAndSetWritten() noexcept {
    if (flags & kObjWritten) return true;
    flags |= kObjWritten;
    return false;
  }
};

}  // namespace ZADADU
