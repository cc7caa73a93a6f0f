// Fixed code tables between Windows-1252 (WinAnsiEncoding), PDFDocEncoding
// and UTF-16. The data is generated (scripts/gen_encoding_tables.py).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZADADU {

// Windows-1252 to UTF-16; 0x7F and the five codes Windows-1252 leaves
// undefined map to U+2022.
extern const char16_t WinAnsiToUnicode[256];

// Windows-1252 byte to the PDFDocEncoding byte of the same character; the
// undefined codes carry the PDFDocEncoding characters Windows-1252 lacks.
extern const uint8_t WinAnsiToPdfDoc[256];

// The inverse; 0 for dotlessi, lslash and the undefined 0x9F.
extern const uint8_t PdfDocToWinAnsi[256];

struct UnicodeBytePair {
  char16_t code;
  uint8_t byte;
};

// The upper half of Windows-1252 by UTF-16 code, sorted for binary search;
// U+00A0 gives a space and U+00AD a hyphen.
constexpr size_t kUnicodeToWinAnsiCount = 123;
extern const UnicodeBytePair UnicodeToWinAnsi[kUnicodeToWinAnsiCount];

}  // namespace ZADADU
