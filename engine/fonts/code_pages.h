// The 8-bit code pages of fonts: code-to-Unicode tables by code-page number.
#pragma once

#include <cstdint>

namespace ZADADU {

// Fills table with the code page's 256 Unicode values and returns true, or
// returns false (table unchanged) for a code page without a table.
bool LoadCodePageTable(int32_t codePage, uint16_t table[256]);

// Fills table with the characters of the built-in encoding of a standard
// symbol font (index 12 Symbol, 13 ZapfDingbats; 0 for a code without a
// glyph) and returns true, or returns false for another index.
bool LoadSymbolEncodingTable(int32_t stdIndex, uint16_t table[256]);

// The character of a ZapfDingbats glyph name ("a1" to "a206"), 0 for any
// other name.
uint16_t DingbatNameToUnicode(const char* name);

}  // namespace ZADADU
