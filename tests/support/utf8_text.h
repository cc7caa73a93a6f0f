// UTF-16 text of the tests as UTF-8, for comparing with what tools print.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/text_convert.h"

namespace zizi_test {

// UTF-16 units (surrogate pairs joined) as UTF-8.
inline std::string Utf8(const char16_t* units, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    uint8_t bytes[4];
    out.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(ZADADU::EncodeUtf8Char(bytes, c)));
  }
  return out;
}

inline std::string Utf8(const std::u16string& text) { return Utf8(text.data(), text.size()); }

}  // namespace zizi_test
