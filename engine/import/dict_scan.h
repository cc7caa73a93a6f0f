// Scanning PDF dictionaries in place: finding a key at a dictionary's top
// level, walking keys one by one, skipping white space and comments. Every
// scan is bounded by its end pointer and never reads at or past it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/token_scanner.h"

namespace ZADADU {

// White space (bytes up to 0x20), then whole comment lines.
const uint8_t* SkipSpacesAndComments(const uint8_t* p, const uint8_t* end);

// The position right behind the key's name (the key includes its '/') among
// the top-level keys of the dictionary whose "<<" p points at, or null.
const uint8_t* FindDictKey(const char* key, const uint8_t* p, const uint8_t* end);

// Moves *p to the next '/' (true), or stops at the end of the dictionary or
// the text (false). The caller starts with *depth 0 at the first '<'.
bool NextKey(const uint8_t** p, const uint8_t* end, int32_t* depth);

// The position behind one whole value at p: a string, name, dictionary,
// array, or a number or reference with its "g R".
const uint8_t* SkipValueToken(const uint8_t* p, const uint8_t* end);

// Walks the keys of the dictionary at dict (its "<<") in order; for a key
// of the table, handle(index, value position) reads the value and returns
// the position behind it, and the walk goes on from there.
template <class Handler>
void ForEachKey(const uint8_t* dict, const uint8_t* end, const char* const* table, int32_t count,
                Handler&& handle) {
  const uint8_t* q = dict;
  int32_t depth = 0;
  while (NextKey(&q, end, &depth)) {
    const int32_t key = MatchKeywordAdvance(table, count, &q, end);
    if (key < 0) continue;
    const uint8_t* behind = handle(key, q);
    if (behind != nullptr && behind > q && behind <= end) q = behind;
  }
}

// The name token at p (its '/'), "#" escapes decoded, into out without its
// slash; false when p holds no name.
bool ReadName(const uint8_t* p, const uint8_t* end, std::string& out);

// The count bytes at p equal text (false for null or count 0).
bool BytesEqual(const char* text, const uint8_t* p, uint32_t count);

}  // namespace ZADADU
