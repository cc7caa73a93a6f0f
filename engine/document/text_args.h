// Texts a caller hands to an operation: 8-bit or UTF-16, zero-terminated,
// null counting as empty.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/dual_string.h"
#include "foundation/text_convert.h"

namespace ZADADU {

inline uint32_t TextLength(const char* text) { return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0; }
inline uint32_t TextLength(const char16_t* text) {
  return text != nullptr ? static_cast<uint32_t>(WStrLen(text)) : 0;
}

// Copies the text into target in its own form. 0 or kOutOfMemory.
template <class Char>
EngineResult SetText(DualString& target, const Char* text) {
  if constexpr (sizeof(Char) == 1)
    return target.SetA(text, TextLength(text));
  else
    return target.SetW(text, TextLength(text));
}

}  // namespace ZADADU
