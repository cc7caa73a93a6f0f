/*
 * Walks the bytes of a PDF dictionary between two pointers and keeps no state of its own: a caller
 * passes a position in and goes on from the one it gets back. FindDictKey steps over each value
 * whole and so stays at the top level, while NextKey stops at a slash at whatever depth it meets
 * it. Both count single angle brackets, so an opening "<<" counts two and its ">>" brings the
 * count back to 0.
 */
#include "import/dict_scan.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/token_scanner.h"

namespace ZADADU {

namespace {

const uint8_t* SkipCommentLine(const uint8_t* p, const uint8_t* end) {
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

}  // namespace

const uint8_t* SkipSpacesAndComments(const uint8_t* p, const uint8_t* end) {
  p = SkipSpaces(p, end);
  while (p < end && *p == '%') p = SkipSpaces(SkipCommentLine(p, end), end);
  return p;
}

const uint8_t* FindDictKey(const char* key, const uint8_t* p, const uint8_t* end) {
  if (key == nullptr || p == nullptr || end == nullptr || end <= p) return nullptr;
  const size_t keyLength = std::strlen(key);
  int32_t depth = 0;
  while (p < end) {
    switch (*p) {
      case '%':
        p = SkipSpacesAndComments(p, end);
        break;
      case '(':
        p = SkipStringToken(p, end);
        break;
      case '<':
        // The two brackets of the outer "<<" take depth to 2; a later one opens a nested value,
        // which is skipped whole.
        if (depth < 2) {
          ++depth;
          ++p;
        } else {
          p = SkipDictOrHexString(p, end);
        }
        break;
      case '>':
        if (--depth <= 0) return nullptr;
        ++p;
        break;
      case '[':
        p = SkipArray(p, end);
        break;
      case '/': {
        if (static_cast<size_t>(end - p) >= keyLength && std::memcmp(p, key, keyLength) == 0 &&
            (p + keyLength == end || IsTokenEnd(p[keyLength])))
          return p + keyLength;
        // The value is passed whole, so nothing inside it is taken for a key.
        p = SkipValueToken(SkipNameChars(p, end), end);
        break;
      }
      default:
        ++p;
        break;
    }
  }
  return nullptr;
}

bool NextKey(const uint8_t** cursor, const uint8_t* end, int32_t* depth) {
  const uint8_t* p = *cursor;
  while (p < end) {
    const uint8_t c = *p;
    if (c == '%') {
      p = SkipSpacesAndComments(p, end);
      continue;
    }
    // The cursor is left on the slash itself, so the caller must move it before the next call or
    // the same key comes back.
    if (c == '/') {
      *cursor = p;
      return true;
    }
    if (c == '<') {
      ++*depth;
    } else if (c == '>') {
      if (--*depth <= 0) {
        *cursor = p;
        return false;
      }
    }
    ++p;
  }
  *cursor = p;
  return false;
}

const uint8_t* SkipValueToken(const uint8_t* p, const uint8_t* end) {
  p = SkipSpacesAndComments(p, end);
  if (p >= end) return p;
  switch (*p) {
    case '(': return SkipStringToken(p, end);
    case '/': return SkipNameChars(p, end);
    case '<': return SkipDictOrHexString(p, end);
    case '[': return SkipArray(p, end);
    default: break;
  }
  // A number, a keyword, or a reference "n g R".
  const uint8_t* q = p;
  while (q < end && !IsTokenEnd(*q)) ++q;
  // In "12 0 R" q stops behind 12, r at 0, and the match returns the position behind R; in "12 0
  // 5" no R follows and only 12 is passed.
  const uint8_t* r = SkipSpaces(q, end);
  if (r < end && *r >= '0' && *r <= '9') {
    const uint8_t* s = r;
    while (s < end && *s >= '0' && *s <= '9') ++s;
    s = SkipSpaces(s, end);
    if (s < end && *s == 'R' && (s + 1 == end || IsTokenEnd(s[1]))) return s + 1;
  }
  return q;
}

bool BytesEqual(const char* text, const uint8_t* p, uint32_t count) {
  if (text == nullptr || p == nullptr || count == 0) return false;
  return std::memcmp(text, p, count) == 0;
}

bool ReadName(const uint8_t* p, const uint8_t* end, std::string& out) {
  out.clear();
  if (p >= end || *p != '/') return false;
  const uint8_t* stop = SkipNameChars(p, end);
  for (const uint8_t* q = p + 1; q < stop; ++q) {
    // An escape needs both hex digits inside the name: "/A#20B" gives "A B", while the "#4" ending
    // "/A#4" is kept as it stands.
    if (*q == '#' && stop - q > 2 && std::isxdigit(q[1]) && std::isxdigit(q[2])) {
      const char hex[3] = {static_cast<char>(q[1]), static_cast<char>(q[2]), 0};
      out.push_back(static_cast<char>(std::strtoul(hex, nullptr, 16)));
      q += 2;
    } else {
      out.push_back(static_cast<char>(*q));
    }
  }
  return true;
}

}  // namespace ZADADU
