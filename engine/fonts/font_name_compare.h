// Comparisons of font names with the two switches of a font request:
// blanks ignored or significant, case (A-Z only) ignored or not. 8-bit
// bytes count as signed values, so a byte above 0x7F never equals a UTF-16
// unit. Three-way (-1, 0, 1); -1 when either text is null.
#pragma once

#include <cstdint>

namespace ZADADU {

namespace font_name_detail {
inline int32_t Unit(char c) noexcept { return static_cast<signed char>(c); }
inline int32_t Unit(char16_t c) noexcept { return static_cast<int32_t>(c); }
inline int32_t Fold(int32_t c, bool caseSensitive) noexcept {
  return (!caseSensitive && c >= 'A' && c <= 'Z') ? c + 32 : c;
}
}  // namespace font_name_detail

// Blanks are skipped while both texts go on; once one ends, anything left
// on the other, a blank too, makes them unequal ("Arial " is not "Arial").
template <class A, class B>
int32_t CompareFontNames(const A* a, const B* b, bool ignoreBlanks, bool caseSensitive) noexcept {
  using namespace font_name_detail;
  if (a == nullptr || b == nullptr) return -1;
  while (*a != 0 && *b != 0) {
    if (ignoreBlanks && *a == ' ') {
      ++a;
      continue;
    }
    if (ignoreBlanks && *b == ' ') {
      ++b;
      continue;
    }
    const int32_t ca = Fold(Unit(*a), caseSensitive), cb = Fold(Unit(*b), caseSensitive);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++a;
    ++b;
  }
  if (*a == 0 && *b == 0) return 0;
  return *a == 0 ? -1 : 1;
}

}  // namespace ZADADU
