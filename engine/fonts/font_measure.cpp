// CFont: text widths for callers, and shown strings back to Unicode.
#include <new>
#include <string>

#include "fonts/font.h"
#include "fonts/font_errors.h"

namespace ZADADU {

double CFont::ImportedWidthSum(const uint8_t* text, int32_t length, int32_t* spaces) const {
  *spaces = 0;
  if (imported_->fontType == 2)
    return imported_->descendant != nullptr ? imported_->descendant->GetTextWidth(text, length, *tables_->cmapCodes)
                                            : 0;
  double sum = 0;
  for (int32_t i = 0; i < length; ++i) {
    sum += tables_->widths[text[i]];
    if (text[i] == tables_->spaceCode) ++*spaces;
  }
  return sum;
}

int32_t CFont::CodeCount(const uint8_t* text, int32_t length) const {
  return tables_->cmapCodes->ForEachCode(text, length, [](uint32_t, uint32_t) {});
}

double CFont::GetTextWidth(const uint8_t* text, int32_t length, float charSpacing,
                           float wordSpacing, float hScaling) {
  if (text == nullptr || length <= 0) return 0;
  // A font that took a file's font over is handed the file's codes.
  if (imported_ == nullptr && showsFileCodes_ && textMode_ == 0)
    return GetShownWidth(text, length, charSpacing, wordSpacing, hScaling);
  if (imported_ == nullptr) return charSpacing + GetTextWidthA(text, length, charSpacing, wordSpacing, hScaling);
  // Measured from the file's own widths; a font whose tables cannot be
  // built measures nothing.
  if (LoadEncodingTables() < 0 || tables_ == nullptr) return 0;
  int32_t spaces = 0;
  const double sum = ImportedWidthSum(text, length, &spaces);
  const int32_t n = imported_->fontType == 2 ? CodeCount(text, length) : length;
  return hScaling / 100.0 * (n * static_cast<double>(charSpacing) + spaces * static_cast<double>(wordSpacing) +
                             sum * scale_);
}

double CFont::GetShownWidth(const uint8_t* text, int32_t length, float charSpacing, float wordSpacing,
                            float hScaling) {
  if (imported_ != nullptr) return GetTextWidth(text, length, charSpacing, wordSpacing, hScaling);
  // Read back as the shown codes are, so width and text agree code by code.
  std::u16string scratch;
  double width = 0;
  int32_t used = 0;
  if (TranslateToUnicode(text, length, &width, &scratch, &used, charSpacing, wordSpacing, hScaling) < 0) return 0;
  return width;
}

double CFont::GetSpaceWidth(double size) {
  double saved = scale_;
  scale_ = size / emDivisor_;
  if (size == 0) scale_ = 0.000001;
  double width = 0;
  if (imported_ == nullptr && showsFileCodes_) {
    // As the file's font measured it, not by the face's own space.
    width = fileSpaceWidth_ * scale_;
  } else if (imported_ == nullptr) {
    static const uint8_t kSpace[] = {' '};
    width = GetTextWidthA(kSpace, 1, 0, 0, 100);
  } else if (LoadEncodingTables() >= 0 && tables_ != nullptr) {
    if (imported_->fontType == 2) {
      uint32_t code = 0;
      if (tables_->map->FindFirstUnit(u' ', &code) && imported_->descendant != nullptr)
        width = imported_->descendant->CodeWidth(tables_->cmapCodes->CIDOfCode(code)) * scale_;
    } else {
      width = FileSpaceWidth(*tables_) * scale_;
    }
  }
  // PDF descriptor flag 1: fixed pitch.
  const uint32_t flags = imported_ != nullptr ? imported_->flags : descriptorFlags_;
  if (width == 0) width = ((flags & 1) ? 600 : 250) * scale_;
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
  if (imported_ != nullptr) return TranslateImported(bytes, length, width, out, usedCodeMap, charSpacing, wordSpacing,
                                                     hScaling);
  if (bytes == nullptr || length <= 0 || glyphMap_ == nullptr) return 1;
  uint64_t sum = 0;
  int32_t spaces = 0;
  int32_t n = length;
  try {
    if (textMode_ == 0) {
      for (int32_t i = 0; i < length; ++i) {
        uint32_t u = metrics_.Symbolic ? 0xF000u + bytes[i] : codeToUnicode_[bytes[i]];
        // A font that took a file's font over reads as the file's text did;
        // a code the file named .notdef, or gave no character, reads as
        // nothing.
        if (fileText_ != nullptr && !(*fileText_)[bytes[i]].empty())
          out->append((*fileText_)[bytes[i]]);
        else if (!notdefCodes_[bytes[i]] && (fileText_ == nullptr || NamesCharacter(u)))
          out->push_back(static_cast<char16_t>(u));
        if (u == (metrics_.Symbolic ? 0xF020u : 0x20u)) ++spaces;
        // Each code at its own record's width: codes reading as one
        // character (a space on another code among them) keep their own.
        const GlyphRecord* record = glyphMap_->FindByCode(bytes[i]);
        sum += record != nullptr ? record->width : CharWidth(u);
      }
    } else {
      n = length & ~1;  // an odd last byte is dropped
      for (int32_t i = 0; i < n; i += 2) {
        uint16_t glyph = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        if (GlyphRecord* r = glyphMap_->FindByGlyph(glyph)) {
          out->push_back(static_cast<char16_t>(RecordText(*r) & 0xFFFF));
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

int32_t CFont::TranslateImported(const uint8_t* bytes, int32_t length, double* width, std::u16string* out,
                                 int32_t* usedCodeMap, float charSpacing, float wordSpacing, float hScaling) {
  if (bytes == nullptr || length <= 0) return 1;
  // As it measures nothing, a font whose tables cannot be built reads as
  // nothing: its error is the font's, not the walk's.
  if (const EngineResult r = LoadEncodingTables(); r == kOutOfMemory) return r;
  if (tables_ == nullptr) return 1;
  const CodeMap& map = *tables_->map;
  if (imported_->fontType == 2) {
    *usedCodeMap = map.IsEmpty() ? 0 : 1;
    if (imported_->descendant == nullptr) return 1;
    double sum = 0;
    const EngineResult r = imported_->descendant->TranslateText(bytes, length, &sum, out, map, *tables_->cmapCodes);
    if (r < 0) return r;
    *width = hScaling / 100.0 * (CodeCount(bytes, length) * static_cast<double>(charSpacing) + sum * scale_);
    return r;
  }
  *usedCodeMap = map.IsEmpty() ? 0 : 1;
  int32_t spaces = 0;
  const double sum = ImportedWidthSum(bytes, length, &spaces);
  try {
    const ImportedEncoding* encoding = imported_->encoding;
    std::u16string text;
    for (int32_t i = 0; i < length; ++i) {
      if (map.IsEmpty()) {
        const std::string* name = encoding != nullptr ? encoding->DifferenceName(bytes[i]) : nullptr;
        if (name == nullptr || *name != ".notdef") out->push_back(static_cast<char16_t>(tables_->codes[bytes[i]]));
      } else if (map.FindText(bytes[i], text)) {
        out->append(text);
      } else if (NamesCharacter(tables_->codes[bytes[i]])) {
        // A code the map leaves out reads by the encoding, as readers take
        // it; one the encoding gives no character reads as nothing.
        out->push_back(static_cast<char16_t>(tables_->codes[bytes[i]]));
      }
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  *width = hScaling / 100.0 *
           (spaces * static_cast<double>(wordSpacing) + length * static_cast<double>(charSpacing) + sum * scale_);
  return 1;
}

}  // namespace ZADADU
