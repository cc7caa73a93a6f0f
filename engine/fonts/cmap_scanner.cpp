// The tokens of a CMap stream.
#include "fonts/cmap_scanner.h"

#include <cstring>

namespace ZADADU {

namespace {

// Hex digits of a "<...>" token; false when the token is not one.
bool HexDigits(const uint8_t*& p, const uint8_t* end, std::vector<uint8_t>& digits) {
  digits.clear();
  if (p >= end || *p != '<') return false;
  ++p;
  for (; p < end && *p != '>'; ++p) {
    const uint8_t c = *p;
    // Each digit is stored on its own, not paired into bytes, so <004> gives 0, 0, 4 and an odd
    // count stays visible to the caller.
    if (c >= '0' && c <= '9') digits.push_back(c - '0');
    else if (c >= 'a' && c <= 'f') digits.push_back(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digits.push_back(c - 'A' + 10);
    else if (c > ' ') return false;
  }
  // Steps over the closing '>'. A string cut off by the end of the stream still counts, with the
  // digits read so far.
  if (p < end) ++p;
  return true;
}

}  // namespace

void CMapScanner::SkipSpace() {
  while (p < end) {
    if (*p <= ' ') {
      ++p;
    } else if (*p == '%') {
      while (p < end && *p != '\n' && *p != '\r') ++p;
    } else {
      break;
    }
  }
}

int CMapScanner::Next(std::string& word) {
  SkipSpace();
  if (p >= end) return 0;
  if (*p == '<' && p + 1 < end && p[1] != '<') return HexDigits(p, end, digits) ? '<' : 'x';
  if (*p == '[' || *p == ']') return *p++;
  if (*p == '(') {  // a string: skipped with its nesting
    int depth = 0;
    for (; p < end; ++p) {
      if (*p == '\\') {
        // A backslash hides the next byte from the nesting count, so an escaped parenthesis leaves
        // depth alone; as the last byte it ends the scan.
        if (end - p < 2) {
          p = end;
          break;
        }
        ++p;
        continue;
      }
      if (*p == '(') ++depth;
      if (*p == ')' && --depth == 0) {
        ++p;
        break;
      }
    }
    return 'x';
  }
  const uint8_t* start = p;
  if (*p == '<' || *p == '>' || *p == '{' || *p == '}' || *p == '/') ++p;
  while (p < end && *p > ' ' && !std::strchr("<>[](){}/%", *p)) ++p;
  // Only a stray ')' gets here without having moved p; taking it as a one-byte word keeps Next
  // from stopping at the same byte forever.
  if (p == start) ++p;
  word.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
  return 'w';
}

}  // namespace ZADADU
