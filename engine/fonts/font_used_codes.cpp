// The codes content shows in a font, checked and entered for embedding.
#include "fonts/font.h"
#include "fonts/glyph_map.h"

namespace ZADADU {

namespace {

// Flag word bit 14: the font collects the codes content shows.
constexpr uint32_t kCollectCodes = 1u << 14;
// "%s: Missing glyph or glyph index 0 used!"
constexpr EngineResult kGlyphMissing = MakeError(kErrFatal, 309);

}  // namespace

EngineResult CFont::AddUsedCodes(const uint8_t* bytes, int32_t length) {
  // Imported fonts are checked against their own programs once those are
  // read; engine fonts only while they collect codes.
  if (imported_ != nullptr || !(flags_ & kCollectCodes) || glyphMap_ == nullptr || bytes == nullptr) return 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t code = bytes[i];
    if (glyphMap_->FindByCode(code) != nullptr) continue;
    const uint32_t unicode = metrics_.Symbolic ? 0xF000u + code : codeToUnicode_[code];
    const uint16_t glyph = glyphMap_->LookupGlyph(unicode);
    if (glyph == 0) return kGlyphMissing;
    if (code < 32) metrics_.FirstChar = 0;
    else if (code < metrics_.FirstChar) metrics_.FirstChar = code;
    if (code > metrics_.LastChar) metrics_.LastChar = code;
    glyphMap_->AddRecord(unicode, glyph, static_cast<uint16_t>(glyphMap_->GetGlyphWidth(glyph)), code);
  }
  return 0;
}

}  // namespace ZADADU
