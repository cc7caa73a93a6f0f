#include "fonts/code_pages.h"

#include "foundation/encoding_tables.h"

namespace ZADADU {

bool LoadCodePageTable(int32_t codePage, uint16_t table[256]) {
  switch (codePage) {
    case 2:
      for (int c = 0; c < 256; ++c) table[c] = WinAnsiToUnicode[c];
      return true;
    case 22:
      for (int c = 0; c < 256; ++c) table[c] = static_cast<uint16_t>(0xF000 + c);
      return true;
    case 65:
      for (int c = 0; c < 256; ++c) table[c] = static_cast<uint16_t>(c);
      return true;
    default:
      return false;
  }
}

}  // namespace ZADADU
