// Dictionaries whose every key but /Type names one entry of a list: a
// collection's schema fields, a file's collection items.
#pragma once

#include "foundation/result.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"

namespace ZADADU {

// For each key but /Type a new list element takes the key's name as its
// key and read(element, value) reads the value; the first error of read is
// returned, out of memory as kOutOfMemory.
template <class List, class Read>
EngineResult ReadKeyedEntries(const uint8_t* dict, const uint8_t* end, List& list, Read&& read) {
  const uint8_t* q = dict;
  int32_t depth = 0;
  while (NextKey(&q, end, &depth)) {
    if (IsKeywordAt("/Type", q, end)) {
      q = SkipValueToken(SkipNameChars(q, end), end);
      continue;
    }
    auto* element = list.AddNew();
    if (element == nullptr) return kOutOfMemory;
    if (element->key.Parse(q, end, &q) < 0) {
      list.PopDelete();
      q = SkipNameChars(q, end);
      continue;
    }
    const uint8_t* v = SkipSpacesAndComments(q, end);
    if (const EngineResult r = read(*element, v); r < 0) return r;
    q = SkipValueToken(v, end);
  }
  return 0;
}

}  // namespace ZADADU
