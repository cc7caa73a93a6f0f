/*
 * Finds a script by its name, comparing 8-bit or UTF-16 names with a plain C string. Find relies
 * on EqualsNoCase, which folds only the letters a to z, so accented letters must match in case.
 */
#include "output/javascript_tree.h"

#include <cstring>

#include "foundation/encoding_tables.h"

namespace ZADADU {

namespace {

uint32_t FoldAscii(uint32_t c) noexcept { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace

bool EqualsNoCase(const DualString& text, const char* name) {
  const size_t n = std::strlen(name);
  if (text.length != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto byte = static_cast<uint8_t>(name[i]);
    uint32_t mine;
    uint32_t theirs = byte;
    if (text.ansi != nullptr) {
      mine = static_cast<uint8_t>(text.ansi[i]);
    } else if (text.wide != nullptr) {
      mine = text.wide[i];
      // The 8-bit name is mapped to Unicode before comparing: byte 0x80 has to match the euro
      // sign, U+20AC.
      theirs = WinAnsiToUnicode[byte];
    } else {
      return false;
    }
    if (FoldAscii(mine) != FoldAscii(theirs)) return false;
  }
  return true;
}

// Entries without a name are skipped. If several match, the one nearest either end wins, the front
// one on a tie.
int32_t JavaScriptNameTree::Find(const char* name) const {
  // From both ends at once: recent names are found as fast as early ones.
  for (int32_t i = 0, j = entries.GetCount() - 1; i <= j; ++i, --j) {
    if (entries[i]->nameText && EqualsNoCase(*entries[i]->nameText, name)) return i;
    if (entries[j]->nameText && EqualsNoCase(*entries[j]->nameText, name)) return j;
  }
  return -1;
}

}  // namespace ZADADU
