// The exported font helpers: they take a font object directly, no document.
#include <algorithm>
#include <string>

#include "fonts/font.h"
#include "kestrova.h"

using ZADADU::CFont;

namespace {

CFont* FontOf(PFNT font) { return reinterpret_cast<CFont*>(font); }

}  // namespace

extern "C" ZIZI_API double fntGetTextWidth(PFNT font, const uint8_t* text, int32_t length,
                                           float charSpacing, float wordSpacing, float textScale) {
  if (font == nullptr) return 0.0;
  try {
    return FontOf(font)->GetTextWidth(text, length, charSpacing, wordSpacing, textScale);
  } catch (...) {
    return 0.0;
  }
}

extern "C" ZIZI_API double fntGetSpaceWidth(PFNT font, double fontSize) {
  if (font == nullptr) return 0.0;
  try {
    return FontOf(font)->GetSpaceWidth(fontSize);
  } catch (...) {
    return 0.0;
  }
}

namespace {

// The string as UTF-16 into out, at most outLength units; the number of
// units the string gives, or 0 when out is missing or shorter than the
// string or the translation fails.
int32_t TranslateInto(PFNT font, const uint8_t* text, uint32_t length, uint16_t* out, uint32_t outLength,
                      float charSpacing, float wordSpacing, float textScale) {
  // A buffer shorter than the text gets nothing rather than a cut
  // translation.
  if (length > INT32_MAX || out == nullptr || outLength < length) return 0;
  try {
    std::u16string units;
    double width = 0;
    int32_t usedCodeMap = 0;
    if (FontOf(font)->TranslateToUnicode(text, static_cast<int32_t>(length), &width, &units, &usedCodeMap,
                                         charSpacing, wordSpacing, textScale) < 0)
      return 0;
    std::copy_n(units.begin(), std::min<size_t>(units.size(), outLength), out);
    return static_cast<int32_t>(units.size());
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" ZIZI_API int32_t fntTranslateString2(PFNT font, const uint8_t* text, uint32_t length,
                                                uint16_t* out, uint32_t outLength) {
  if (font == nullptr) return -1;
  return TranslateInto(font, text, length, out, outLength, 0, 0, 100);
}

extern "C" ZIZI_API int32_t fntTranslateString(const TPDFTextRecord* record, uint16_t* out, uint32_t outLength) {
  if (record == nullptr || record->Font == nullptr || record->Text == nullptr || record->Length <= 0) return 0;
  const int32_t n = TranslateInto(record->Font, record->Text, static_cast<uint32_t>(record->Length), out, outLength,
                                  record->CharSpacing, record->WordSpacing, record->TextScale);
  // The units written: never more than the buffer holds.
  return std::min<int32_t>(n, static_cast<int32_t>(std::min<uint32_t>(outLength, INT32_MAX)));
}

extern "C" ZIZI_API int32_t fntGetFont(PFNT font, TPDFFontInfo* info) {
  if (font == nullptr || info == nullptr) return 0;
  try {
    return FontOf(font)->GetFontInfo(info) == 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
