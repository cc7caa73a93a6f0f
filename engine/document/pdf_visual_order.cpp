// Text in logical order turned into the visual order that a PDF string
// shows, before the font encodes it: at once for a text that is one line,
// line by line for formatted text.
#include <memory>
#include <new>

#include "document/ftext_tags.h"
#include "document/pdf.h"
#include "fonts/bidi.h"
#include "fonts/font.h"

namespace ZADADU {

namespace {

// Prepares text for right-to-left scripts in two ways, each for 8-bit text and for UTF-16.
// VisualOrder reorders the whole text through BidiReorder; ReadingOrder keeps the order, mirrors
// units at odd levels, drops those BidiRemoved picks out and hands back a level for each remaining
// unit if one is odd. Both point text and length at the new copy, which the caller must keep as
// long as text is used. When nothing applies they return 0 and leave text as it was.
constexpr int32_t kUnicodeCodePage = 39;

int32_t BaseLevel(int32_t bidiMode) { return bidiMode == 1 ? 1 : 0; }

// 8-bit text read through the table the font reads it by.
struct CodePageUnits {
  const uint16_t* table;

  char16_t ToUnit(char c) const {
    const auto byte = static_cast<uint8_t>(c);
    // An entry of 0 means the table has no value, and the byte then stands for itself.
    return table[byte] != 0 ? static_cast<char16_t>(table[byte]) : byte;
  }
  // Back to a byte through the same table (mirrored brackets are in it);
  // fallback when the code page has none.
  char ToChar(char16_t u, char fallback) const {
    // The unit's own byte is tried first, under the same rule as ToUnit; only then is the table
    // searched, and the lowest byte that maps to the unit wins.
    int byte = u < 256 && (table[u] == u || table[u] == 0) ? u : -1;
    for (int b = 0; byte < 0 && b < 256; ++b)
      if (table[b] == u) byte = b;
    return byte < 0 ? fallback : static_cast<char>(byte);
  }
};

struct Utf16Units {
  char16_t ToUnit(char16_t c) const { return c; }
  char16_t ToChar(char16_t u, char16_t) const { return u; }
};

template <class Char, class Units>
EngineResult ToVisualOrder(const Units& conv, int32_t base, const Char*& text, uint32_t& length,
                           std::unique_ptr<Char[]>& copy) {
  if (text == nullptr || length < 2 || length > INT32_MAX - 1) return 0;
  std::unique_ptr<char16_t[]> units(new (std::nothrow) char16_t[length + 1]);
  copy.reset(new (std::nothrow) Char[length + 1]);
  if (!units || !copy) return kOutOfMemory;
  for (uint32_t i = 0; i < length; ++i) units[i] = conv.ToUnit(text[i]);
  const EngineResult n = BidiReorder(units.get(), static_cast<int32_t>(length), base);
  if (n < 0) return n;
  // The count comes from BidiReorder and not from length; a unit the code page cannot express
  // becomes '?'.
  for (int32_t i = 0; i < n; ++i) copy[i] = conv.ToChar(units[i], '?');
  copy[n] = 0;
  // Changed only after everything succeeded, so on an error the caller's text and length are
  // untouched.
  text = copy.get();
  length = static_cast<uint32_t>(n);
  return 0;
}

// Levels are resolved over the units between the tags, which stay where
// they are; a unit at an odd level is mirrored where it stands.
template <class Char, class Units>
EngineResult ToReadingOrder(const Units& conv, int32_t base, const Char*& text, uint32_t& length,
                            std::unique_ptr<Char[]>& copy, std::unique_ptr<uint8_t[]>& levels) {
  if (text == nullptr || length == 0 || length > INT32_MAX - 1) return 0;
  std::unique_ptr<char16_t[]> units(new (std::nothrow) char16_t[length]);
  // Maps each collected unit back to its index in text: two letters, a tag of four and a letter
  // give 0, 1, 6.
  std::unique_ptr<uint32_t[]> at(new (std::nothrow) uint32_t[length]);
  std::unique_ptr<uint8_t[]> unitLevels(new (std::nothrow) uint8_t[length]);
  if (!units || !at || !unitLevels) return kOutOfMemory;
  uint32_t n = 0;
  bool odd = false, removed = false;
  for (uint32_t i = 0; i < length;) {
    FTextTag tag;
    if (text[i] == '\\' && ParseFTextTag(text + i, text + length, &tag)) {
      i += static_cast<uint32_t>(tag.length);
      continue;
    }
    units[n] = conv.ToUnit(text[i]);
    removed |= BidiRemoved(units[n]);
    at[n++] = i++;
  }
  if (const EngineResult r = BidiLevels(units.get(), static_cast<int32_t>(n), base, unitLevels.get()); r < 0)
    return r;
  for (uint32_t k = 0; k < n && !odd; ++k) odd = (unitLevels[k] & 1) != 0;
  // With no odd level and nothing to drop, the text needs no copy and levels is not set.
  if (!odd && !removed) return 0;
  copy.reset(new (std::nothrow) Char[length + 1]);
  if (odd) levels.reset(new (std::nothrow) uint8_t[length]);
  if (!copy || (odd && !levels)) return kOutOfMemory;
  uint32_t out = 0;
  for (uint32_t i = 0, k = 0; i < length; ++i) {
    Char c = text[i];
    uint8_t level = static_cast<uint8_t>(base);
    // The indices in at rise with k, so a match marks a text unit; anything else belongs to a tag
    // and gets the base level.
    if (k < n && at[k] == i) {
      const char16_t u = units[k];
      level = unitLevels[k++];
      // Skipping before the write lets out fall behind i, while levels and copy keep matching
      // indices.
      if (BidiRemoved(u)) continue;
      // At an odd level '(' becomes ')'; when the code page lacks the mirrored form, the original
      // character stays.
      if (const char16_t mirrored = BidiMirror(u); (level & 1) != 0 && mirrored != u) c = conv.ToChar(mirrored, c);
    }
    if (odd) levels[out] = level;
    copy[out++] = c;
  }
  copy[out] = 0;
  text = copy.get();
  length = out;
  return 0;
}

}  // namespace

EngineResult CPDF::VisualOrder(const char*& text, uint32_t& length, std::unique_ptr<char[]>& copy) {
  CFont* font = gstate.font;
  if (font == nullptr || !font->GetFlag20()) return 0;
  return ToVisualOrder(CodePageUnits{font->GetTextTable()}, BaseLevel(bidiMode), text, length, copy);
}

EngineResult CPDF::VisualOrder(const char16_t*& text, uint32_t& length, std::unique_ptr<char16_t[]>& copy) {
  CFont* font = gstate.font;
  if (font == nullptr || bidiMode == 2 || font->GetCodePage() != kUnicodeCodePage) return 0;
  return ToVisualOrder(Utf16Units{}, BaseLevel(bidiMode), text, length, copy);
}

EngineResult CPDF::ReadingOrder(const char*& text, uint32_t& length, std::unique_ptr<char[]>& copy,
                                std::unique_ptr<uint8_t[]>& levels, int32_t& baseLevel) {
  CFont* font = gstate.font;
  // Set before the early return, so the caller has a base level even when the text is left alone.
  baseLevel = BaseLevel(bidiMode);
  if (font == nullptr || !font->GetFlag20()) return 0;
  return ToReadingOrder(CodePageUnits{font->GetTextTable()}, baseLevel, text, length, copy, levels);
}

EngineResult CPDF::ReadingOrder(const char16_t*& text, uint32_t& length, std::unique_ptr<char16_t[]>& copy,
                                std::unique_ptr<uint8_t[]>& levels, int32_t& baseLevel) {
  CFont* font = gstate.font;
  baseLevel = BaseLevel(bidiMode);
  if (font == nullptr || bidiMode == 2 || font->GetCodePage() != kUnicodeCodePage) return 0;
  return ToReadingOrder(Utf16Units{}, baseLevel, text, length, copy, levels);
}

}  // namespace ZADADU
