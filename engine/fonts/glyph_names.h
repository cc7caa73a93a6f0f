// Lookups between glyph names, Unicode values, standard codes and the
// positions of the shared glyph-name list. Stateless; never throw.
#pragma once

#include <cstdint>

namespace ZADADU {

constexpr int kGlyphNameCount = 4282;

// Three-way compare of two NUL-terminated texts, left byte unsigned and right
// byte signed; -1 when either is null; the shorter of two equal prefixes is
// the smaller.
int CompareStrUS(const char* left, const char* right);

// The value of a name in the list, or of a "uniXXXX" name; 0 otherwise.
uint16_t GlyphNameToUnicode(const char* name);
// As GlyphNameToUnicode, also trying the base name (up to "." or "_") and
// the "uXXXX" form.
uint16_t GlyphNameToUnicodeEx(const char* name);
// The list's name for a value (nearest either end of the list), or null.
const char* UnicodeToGlyphName(uint32_t value);
// The StandardEncoding name of the code's low byte, or null.
const char* StandardEncodingName(uint32_t code);
// The name of list entry `position` (0 to 4281), or null outside.
const char* GlyphListName(int position);
// The standard Macintosh name of glyph index 0 to 257, or null outside.
const char* MacGlyphName(int glyphIndex);
// The CFF standard string of SID 0 to 378, or null outside.
const char* CffStandardString(int sid);

}  // namespace ZADADU
