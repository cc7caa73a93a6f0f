// Text in logical order turned into the visual order that a PDF string
// shows, before the font encodes it.
#include <memory>
#include <new>

#include "document/pdf.h"
#include "fonts/bidi.h"
#include "fonts/font.h"

namespace ZADADU {

namespace {

constexpr int32_t kUnicodeCodePage = 39;

int32_t BaseLevel(int32_t bidiMode) { return bidiMode == 1 ? 1 : 0; }

}  // namespace

EngineResult CPDF::VisualOrder(const char*& text, uint32_t& length, std::unique_ptr<char[]>& copy) {
  CFont* font = gstate.font;
  if (font == nullptr || !font->GetFlag20() || text == nullptr || length < 2 || length > INT32_MAX - 1) return 0;
  const uint16_t* table = font->GetCodeToUnicode();
  std::unique_ptr<char16_t[]> units(new (std::nothrow) char16_t[length + 1]);
  copy.reset(new (std::nothrow) char[length + 1]);
  if (!units || !copy) return kOutOfMemory;
  for (uint32_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    units[i] = table[byte] != 0 ? static_cast<char16_t>(table[byte]) : byte;
  }
  const EngineResult n = BidiReorder(units.get(), static_cast<int32_t>(length), BaseLevel(bidiMode));
  if (n < 0) return n;
  // Back to bytes through the same table; mirrored brackets are in it.
  for (int32_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    int byte = u < 256 && (table[u] == u || table[u] == 0) ? u : -1;
    for (int b = 0; byte < 0 && b < 256; ++b)
      if (table[b] == u) byte = b;
    copy[i] = static_cast<char>(byte < 0 ? '?' : byte);
  }
  copy[n] = 0;
  text = copy.get();
  length = static_cast<uint32_t>(n);
  return 0;
}

EngineResult CPDF::VisualOrder(const char16_t*& text, uint32_t& length, std::unique_ptr<char16_t[]>& copy) {
  CFont* font = gstate.font;
  if (font == nullptr || bidiMode == 2 || font->GetCodePage() != kUnicodeCodePage || text == nullptr ||
      length < 2 || length > INT32_MAX - 1)
    return 0;
  copy.reset(new (std::nothrow) char16_t[length + 1]);
  if (!copy) return kOutOfMemory;
  std::copy(text, text + length, copy.get());
  const EngineResult n = BidiReorder(copy.get(), static_cast<int32_t>(length), BaseLevel(bidiMode));
  if (n < 0) return n;
  text = copy.get();
  length = static_cast<uint32_t>(n);
  return 0;
}

}  // namespace ZADADU
