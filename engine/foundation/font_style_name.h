// The base name and style of a font name as files and callers write it:
// "ABCDEF+Arial,BoldItalic" is Arial, bold and italic.
#pragma once

#include <cstdint>

namespace ZADADU {

// Style bits of a font name.
enum FontStyleBit : uint32_t { kFontStyleItalic = 1, kFontStyleBold = 2 };

// The name without its subset tag ("ABCDEF+") and without what follows a
// comma, at most 64 bytes and a zero, into base (65 bytes). A style word
// after the comma (BoldItalic, Italic, Bold: the first the text begins
// with) adds its bits to *style. True when the name has a comma or,
// without one, a space.
bool ParseFontStyleName(const char* name, uint32_t length, char* base, uint32_t* style) noexcept;

}  // namespace ZADADU
