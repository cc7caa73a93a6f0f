// The constant glyph-name tables (generated into glyph_name_data.cpp).
#pragma once

#include <cstdint>

namespace ZADADU::glyph_data {

constexpr int kGlyphCount = 4282;

// Names in ascending byte order, NUL-separated; kNameOffset[i] is where
// name i starts, kNameUnicode[i] its value.
extern const char kNameText[];
extern const uint32_t kNameOffset[kGlyphCount];
extern const uint16_t kNameUnicode[kGlyphCount];
// Positions in the list; 0 in kStandardEncoding means "no glyph".
extern const uint16_t kStandardEncoding[256];
extern const uint16_t kMacGlyphs[258];
extern const uint16_t kCffStandardStrings[379];

}  // namespace ZADADU::glyph_data
