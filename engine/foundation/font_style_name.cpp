/*
 * Splits a font name into base name and style in one pass: the subset tag is skipped, the first
 * comma divides the rest, and the part behind it is compared with a short list of style words.
 * Lengths are counted throughout, so the name needs no terminating zero.
 */
#include "foundation/font_style_name.h"

#include <cstring>

namespace ZADADU {

namespace {

// Longer names are cut here; base needs one byte more for the zero.
constexpr uint32_t kMaxBase = 64;

// The first n bytes of text (at most kMaxBase) and a zero.
void CopyBase(char* base, const char* text, uint32_t n) {
  if (n > kMaxBase) n = kMaxBase;
  std::memcpy(base, text, n);
  base[n] = 0;
}

}  // namespace

// Bits are only added to *style, so the caller must set it beforehand.
bool ParseFontStyleName(const char* name, uint32_t length, char* base, uint32_t* style) noexcept {
  // Only the '+' at position 6 is tested, not the six characters before it. A bare "ABCDEF+" of
  // length 7 is kept, so the name never becomes empty here.
  if (length > 7 && name[6] == '+') {
    name += 7;
    length -= 7;
  }
  const auto* comma = static_cast<const char*>(std::memchr(name, ',', length));
  if (comma == nullptr) {
    CopyBase(base, name, length);
    return std::memchr(name, ' ', length) != nullptr;
  }
  const char* rest = comma + 1;
  const uint32_t restLength = length - static_cast<uint32_t>(rest - name);
  static const struct {
    const char* word;
    uint32_t bits;
  } kWords[] = {{"BoldItalic", kFontStyleBold | kFontStyleItalic}, {"Italic", kFontStyleItalic}, {"Bold", kFontStyleBold}};
  // The first match ends the loop, so BoldItalic must stand before Bold, which would match its
  // beginning and lose the italic bit. Case matters, and an unknown word adds nothing.
  for (const auto& w : kWords) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(w.word));
    if (restLength >= n && std::memcmp(rest, w.word, n) == 0) {
      *style |= w.bits;
      break;
    }
  }
  CopyBase(base, name, static_cast<uint32_t>(comma - name));
  return true;
}

}  // namespace ZADADU
