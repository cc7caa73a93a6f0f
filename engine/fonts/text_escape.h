// Bytes inside PDF literal strings.
#pragma once

#include <cstdint>

namespace ZADADU {

// Writes one byte at the cursor and advances it: backspace, tab, line feed,
// form feed, carriage return, "(", ")" and "\" get a backslash escape; every
// other byte goes as it is. At most two bytes.
inline void PutEscapedByte(uint8_t*& out, uint8_t b) noexcept {
  char escaped = 0;
  switch (b) {
    case 0x08: escaped = 'b'; break;
    case 0x09: escaped = 't'; break;
    case 0x0A: escaped = 'n'; break;
    case 0x0C: escaped = 'f'; break;
    case 0x0D: escaped = 'r'; break;
    case '(':
    case ')':
    case '\\': escaped = static_cast<char>(b); break;
    default: *out++ = b; return;
  }
  *out++ = '\\';
  *out++ = static_cast<uint8_t>(escaped);
}

// The high byte, then the low byte. At most four bytes.
inline void PutEscapedWord(uint8_t*& out, uint16_t w) noexcept {
  PutEscapedByte(out, static_cast<uint8_t>(w >> 8));
  PutEscapedByte(out, static_cast<uint8_t>(w));
}

}  // namespace ZADADU
