// The generated resource names and font subset tags of one document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "foundation/result.h"

namespace ZADADU {

// Each document draws from a generator of its own, so that documents built
// at the same time (on other threads, or interleaved on one) never restart
// each other's sequence; and a name or tag it has handed out is never handed
// out again by it.
class ResourceNameSource {
 public:
  explicit ResourceNameSource(uint64_t seed) noexcept : state_(seed) {}
  ResourceNameSource(const ResourceNameSource&) = delete;
  ResourceNameSource& operator=(const ResourceNameSource&) = delete;

  // '/', the first two characters of prefix, eight letters from A-Z without
  // V and a-z, and a zero: 12 bytes in dest. Returns 0 or kOutOfMemory.
  EngineResult FillName(const char* prefix, char* dest);
  // Frees *nameRef, then stores a new 12-byte block filled as above.
  // Returns 0 or kOutOfMemory (*nameRef null).
  EngineResult MakeName(const char* prefix, char** nameRef);
  // Six letters from A-Z without V and '+'. Returns 0 or kOutOfMemory.
  EngineResult MakeSubsetTag(std::string& tag);

 private:
  uint64_t Next() noexcept;
  // Fills count letters of text from at on; true (and the text up to them
  // kept) when it was never handed out.
  bool DrawNew(char* text, size_t at, const char* alphabet, uint64_t letters, int count);

  uint64_t state_;
  std::unordered_set<std::string> handedOut_;
};

}  // namespace ZADADU
