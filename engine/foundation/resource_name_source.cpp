/*
 * Draws letters from a 64-bit generator and keeps each accepted text in a set, repeating the draw
 * until the set takes the text as new. Names and subset tags share DrawNew, and so one generator
 * state and one set; MakeName only adds the allocation around FillName. The same seed with the
 * same order of calls gives the same results.
 */
#include "foundation/resource_name_source.h"

#include <cstring>
#include <new>

#include "foundation/alloc.h"

namespace ZADADU {

namespace {

const char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUWXYZabcdefghijklmnopqrstuvwxyz";
const char kTagLetters[] = "ABCDEFGHIJKLMNOPQRSTUWXYZ";
static_assert(sizeof kNameLetters - 1 == 51, "A-Z without V, then a-z");
static_assert(sizeof kTagLetters - 1 == 25, "A-Z without V");

}  // namespace

// splitmix64: fast and well mixed; the names are not secret.
uint64_t ResourceNameSource::Next() noexcept {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

bool ResourceNameSource::DrawNew(char* text, size_t at, const char* alphabet, uint64_t letters, int count) {
  // 51^8 and 25^6 are far below 2^64: one draw gives every letter.
  uint64_t value = Next();
  for (int i = 0; i < count; ++i) {
    // The letters are the digits of value in base letters, lowest first: with 51 letters, 53 gives
    // index 2 ('C') and leaves 1, which gives 'B'.
    text[at + static_cast<size_t>(i)] = alphabet[value % letters];
    value /= letters;
  }
  // The prefix is part of what must be new.
  return handedOut_.emplace(text, at + static_cast<size_t>(count)).second;
}

EngineResult ResourceNameSource::FillName(const char* prefix, char* dest) {
  size_t at = 0;
  dest[at++] = '/';
  for (int i = 0; i < 2 && prefix && prefix[i]; ++i) dest[at++] = prefix[i];
  // With a two-character prefix at is 3, so the zero lands at index 11, the last of the 12 bytes.
  dest[at + 8] = 0;
  try {
    while (!DrawNew(dest, at, kNameLetters, 51, 8)) {
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

EngineResult ResourceNameSource::MakeName(const char* prefix, char** nameRef) {
  MemFree(*nameRef);
  *nameRef = static_cast<char*>(MemAlloc(12));
  if (!*nameRef) return kOutOfMemory;
  const EngineResult r = FillName(prefix, *nameRef);
  if (r < 0) {
    MemFree(*nameRef);
    *nameRef = nullptr;
  }
  return r;
}

EngineResult ResourceNameSource::MakeSubsetTag(std::string& tag) {
  try {
    // The tag is built in a local array, so the caller's string is touched only once a new tag is
    // found.
    char letters[6];
    while (!DrawNew(letters, 0, kTagLetters, 25, 6)) {
    }
    tag.assign(letters, 6);
    tag += '+';
    return 0;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

}  // namespace ZADADU
