/*
 * Fills a caller's 256-entry table with the Unicode values of a code page or symbol encoding, and
 * finds the character of a dingbat glyph name through the same symbol data. The loaders return
 * false for an index they have no table for and then leave the caller's table untouched.
 */
#include "fonts/code_pages.h"

#include "fonts/code_page_data.h"

namespace ZADADU {

namespace {
#include "fonts/symbol_encoding_data.inc"
}  // namespace

bool LoadCodePageTable(int32_t codePage, uint16_t table[256]) {
  if (codePage == 22 || codePage == 65) {
    // Symbol fonts show their codes in U+F0xx; code page 65 is Unicode.
    uint16_t base = codePage == 22 ? 0xF000 : 0;
    for (int c = 0; c < 256; ++c) table[c] = static_cast<uint16_t>(base + c);
    return true;
  }
  if (codePage < 0 || codePage >= 66) return false;
  int row = code_page_data::kRow[codePage];
  if (row < 0) return false;
  for (int c = 0; c < 256; ++c) table[c] = code_page_data::kTables[row][c];
  return true;
}

bool LoadSymbolEncodingTable(int32_t stdIndex, uint16_t table[256]) {
  if (stdIndex != 12 && stdIndex != 13) return false;
  for (int c = 0; c < 256; ++c) table[c] = kSymbolEncodingUnicode[stdIndex - 12][c];
  return true;
}

uint16_t DingbatNameToUnicode(const char* name) {
  // The first digit must be 1 to 9, so "a0" and "a01" are refused.
  if (name == nullptr || name[0] != 'a' || name[1] < '1' || name[1] > '9') return 0;
  uint32_t n = 0;
  for (const char* p = name + 1; *p != 0; ++p) {
    // Checking n before it grows bounds it by the table size, so a long row of digits cannot
    // overflow it.
    if (*p < '0' || *p > '9' || n >= sizeof kDingbatNameCode) return 0;
    n = n * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (n >= sizeof kDingbatNameCode || kDingbatNameCode[n] == 0) return 0;
  return kSymbolEncodingUnicode[1][kDingbatNameCode[n]];
}

}  // namespace ZADADU
