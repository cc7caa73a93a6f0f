/*
 * Translates between glyph names and Unicode values over one constant list sorted by name. Names
 * are looked up by binary search, and the hex spellings are parsed only when that misses. The way
 * back from a value is a linear scan, since the list is not ordered by value. The encoding,
 * Macintosh and CFF lookups turn a code into a list position and then into text. Returned names
 * point into the constant data, so callers must not free them.
 */
#include "fonts/glyph_names.h"

#include <cstddef>

#include "fonts/glyph_name_data.h"

namespace ZADADU {

static_assert(kGlyphNameCount == glyph_data::kGlyphCount);

namespace {

const char* NameAt(int i) { return glyph_data::kNameText + glyph_data::kNameOffset[i]; }

// Position of an exact name in the list, or -1.
int FindName(const char* name) {
  // The halving works only while the list is sorted in the order CompareStrUS gives with the list
  // name on the right.
  int low = 0;
  int high = kGlyphNameCount - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int c = CompareStrUS(name, NameAt(middle));
    if (c == 0) return middle;
    if (c < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return -1;
}

int HexUpper(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the run of upper-case hex digits at s.
int HexRun(const char* s) {
  int n = 0;
  while (HexUpper(s[n]) >= 0) ++n;
  return n;
}

uint16_t FourHex(const char* s) {
  // Callers check the four digits with HexRun first, as HexUpper gives -1 for other characters.
  return static_cast<uint16_t>(HexUpper(s[0]) << 12 | HexUpper(s[1]) << 8 | HexUpper(s[2]) << 4 |
                               HexUpper(s[3]));
}

// "uni" followed by a run of 4k upper-case hex digits gives the first four.
uint16_t UniForm(const char* s) {
  if (s[0] != 'u' || s[1] != 'n' || s[2] != 'i') return 0;
  int run = HexRun(s + 3);
  // "uni00410042" has a run of eight and gives 0x0041, while "uni00A" is refused.
  if (run < 4 || run % 4 != 0) return 0;
  return FourHex(s + 3);
}

}  // namespace

int CompareStrUS(const char* left, const char* right) {
  if (!left || !right) return -1;
  for (std::size_t i = 0;; ++i) {
    int l = static_cast<unsigned char>(left[i]);
    int r = static_cast<signed char>(right[i]);
    if (l == 0 && r == 0) return 0;
    if (l == 0) return -1;
    if (r == 0) return 1;
    int d = l - r;
    if (d < 0) return -1;
    if (d > 0) return 1;
  }
}

uint16_t GlyphNameToUnicode(const char* name) {
  if (!name) return 0;
  int at = FindName(name);
  if (at >= 0) return glyph_data::kNameUnicode[at];
  if (name[0] != 'u' || name[1] != 'n' || name[2] != 'i') return 0;
  // A suffixed name such as "uni0041.alt" gives 0 here; GlyphNameToUnicodeEx strips the suffix and
  // gets 0x0041.
  for (int i = 0; i < 127 && name[i]; ++i)
    if (name[i] == '.' || name[i] == '_') return 0;
  return UniForm(name);
}

uint16_t GlyphNameToUnicodeEx(const char* name) {
  if (!name) return 0;
  int at = FindName(name);
  if (at >= 0) return glyph_data::kNameUnicode[at];
  char base[128];
  int n = 0;
  // Stopping at 127 characters leaves room for the terminator in base.
  while (n < 127 && name[n] && name[n] != '.' && name[n] != '_') {
    base[n] = name[n];
    ++n;
  }
  base[n] = 0;
  if (n == 0) return 0;
  at = FindName(base);
  if (at >= 0) return glyph_data::kNameUnicode[at];
  if (base[0] == 'u' && base[1] == 'n' && base[2] == 'i') return UniForm(base);
  // Exactly four digits must end the name: "u0041" gives 0x0041, "u1F600" gives 0.
  if (base[0] == 'u' && HexRun(base + 1) == 4 && base[5] == 0) return FourHex(base + 1);
  return 0;
}

const char* UnicodeToGlyphName(uint32_t value) {
  for (int i = 0, j = kGlyphNameCount - 1; i <= j; ++i, --j) {
    if (glyph_data::kNameUnicode[i] == value) return NameAt(i);
    if (glyph_data::kNameUnicode[j] == value) return NameAt(j);
  }
  return nullptr;
}

const char* StandardEncodingName(uint32_t code) {
  uint16_t at = glyph_data::kStandardEncoding[code & 0xFF];
  return at ? NameAt(at) : nullptr;
}

const char* GlyphListName(int position) {
  if (position < 0 || position >= kGlyphNameCount) return nullptr;
  return NameAt(position);
}

const char* MacGlyphName(int glyphIndex) {
  if (glyphIndex < 0 || glyphIndex >= 258) return nullptr;
  return NameAt(glyph_data::kMacGlyphs[glyphIndex]);
}

const char* CffStandardString(int sid) {
  if (sid < 0 || sid >= 379) return nullptr;
  return NameAt(glyph_data::kCffStandardStrings[sid]);
}

}  // namespace ZADADU
