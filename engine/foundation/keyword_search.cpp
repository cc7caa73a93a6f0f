/*
 * Finds a whole-token keyword in raw PDF bytes, scanning forward past comments and strings, or
 * stepping backward byte by byte without that skipping.
 */
#include "foundation/keyword_search.h"

#include <cstring>

#include "foundation/token_scanner.h"

namespace ZADADU {

const uint8_t* FindKeywordForward(const char* keyword, const uint8_t* start, const uint8_t* end) {
  if (!keyword || !*keyword || !start || !end) return nullptr;
  size_t n = std::strlen(keyword);
  const uint8_t* p = start;
  while (p < end) {
    if (*p == '%') {
      while (p < end && *p != '\r' && *p != '\n') ++p;
      continue;
    }
    // A keyword that itself begins with '(' must still be matched here, so strings are skipped
    // only for other keywords.
    if (*p == '(' && static_cast<uint8_t>(keyword[0]) != '(') {
      p = SkipStringToken(p, end);
      continue;
    }
    if (IsKeywordAt(keyword, p, end)) return p + n;
    ++p;
  }
  return nullptr;
}

const uint8_t* FindKeywordBackward(const char* keyword, const uint8_t* from, const uint8_t* start) {
  if (!keyword || !*keyword || !from || !start || from < start) return nullptr;
  size_t n = std::strlen(keyword);
  // Without this test from - n below could point before start.
  if (static_cast<size_t>(from - start) < n) return nullptr;
  for (const uint8_t* p = from - n;; --p) {
    if (IsKeywordAt(keyword, p, from)) return p + n;
    if (p == start) break;
  }
  return nullptr;
}

}  // namespace ZADADU
