// CFont: text widths for callers, and shown strings back to Unicode.
#include <new>

#include "fonts/font.h"
#include "fonts/font_errors.h"

namespace ZADADU {

double CFont::GetTextWidth(const uint8_t* text, int32_t length, float charSpacing,
                           float wordSpacing, float hScaling) {
  if (text == nullptr || length <= 0) return 0;
  return charSpacing + GetTextWidthA(text, length, charSpacing, wordSpacing, hScaling);
}

double CFont::GetSpaceWidth(double size) {
  double saved = scale_;
  scale_ = size / emDivisor_;
  if (size == 0) scale_ = 0.000001;
  static const uint8_t kSpace[] = {' '};
  double width = GetTextWidthA(kSpace, 1, 0, 0, 100);
  // PDF descriptor flag 1: fixed pitch.
  if (width == 0) width = ((descriptorFlags_ & 1) ? 600 : 250) * scale_;
  scale_ = saved;
  return width;
}

double CFont::GetRunWidth(const uint16_t* text, int32_t count, bool glyphIds, double hScaling) {
  if (glyphIds) return GetGlyphRunWidth(text, count, hScaling);
  return GetTextWidthW(reinterpret_cast<const char16_t*>(text), count, 0, 0,
                       static_cast<float>(hScaling));
}

double CFont::GetGlyphRunWidth(const uint16_t* glyphs, int32_t count, double hScaling) {
  if (textMode_ != 1 || glyphs == nullptr || glyphMap_ == nullptr) return 0;
  uint64_t sum = 0;
  for (int32_t i = 0; i < count; ++i)
    if (glyphs[i] < numGlyphs_) sum += glyphMap_->GetGlyphWidth(glyphs[i]);
  return hScaling / 100.0 * static_cast<double>(sum) * scale_;
}

int32_t CFont::TranslateToUnicode(const uint8_t* bytes, int32_t length, double* width,
                                  std::u16string* out, int32_t* usedCodeMap, float charSpacing,
                                  float wordSpacing, float hScaling) {
  *usedCodeMap = 1;
  *width = 0;
  if (bytes == nullptr || length <= 0 || glyphMap_ == nullptr) return 1;
  uint64_t sum = 0;
  int32_t spaces = 0;
  int32_t n = length;
  try {
    if (textMode_ == 0) {
      for (int32_t i = 0; i < length; ++i) {
        uint32_t u = metrics_.Symbolic ? 0xF000u + bytes[i] : codeToUnicode_[bytes[i]];
        out->push_back(static_cast<char16_t>(u));
        if (u == (metrics_.Symbolic ? 0xF020u : 0x20u)) ++spaces;
        sum += CharWidth(u);
      }
    } else {
      n = length & ~1;  // an odd last byte is dropped
      for (int32_t i = 0; i < n; i += 2) {
        uint16_t glyph = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        if (GlyphRecord* r = glyphMap_->FindByGlyph(glyph)) {
          out->push_back(static_cast<char16_t>(r->unicode & 0xFFFF));
          sum += r->width;
        } else {
          out->push_back(0);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  *width = hScaling / 100.0 *
           (spaces * static_cast<double>(wordSpacing) + n * static_cast<double>(charSpacing) +
            static_cast<double>(sum) * scale_);
  return 1;
}

}  // namespace ZADADU
