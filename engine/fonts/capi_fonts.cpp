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
  // An exception must not leave a C function, so a failure inside the font shows up here as width
  // 0.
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

// A null font gives -1, every other refusal 0. The length limit is needed because
// TranslateToUnicode is given a signed 32-bit length.
extern "C" ZIZI_API int32_t fntTranslateString2(PFNT font, const uint8_t* text, uint32_t length,
                                                uint16_t* out, uint32_t outLength) {
  if (font == nullptr) return -1;
  // As for content-parser records: a buffer shorter than the text gets
  // nothing rather than a cut translation.
  if (length > INT32_MAX || out == nullptr || outLength < length) return 0;
  try {
    std::u16string units;
    double width = 0;
    int32_t usedCodeMap = 0;
    if (FontOf(font)->TranslateToUnicode(text, static_cast<int32_t>(length), &width, &units,
                                         &usedCodeMap, 0, 0, 100) < 0)
      return 0;
    // Copies at most outLength units but returns the full count: 12 units with room for 10 copy 10
    // and return 12. No closing 0 is added.
    std::copy_n(units.begin(), std::min<size_t>(units.size(), outLength), out);
    return static_cast<int32_t>(units.size());
  } catch (...) {
    return 0;
  }
}

extern "C" ZIZI_API int32_t fntGetFont(PFNT font, TPDFFontInfo* info) {
  if (font == nullptr || info == nullptr) return 0;
  try {
    // GetFontInfo reports success as 0; the exported function turns that into 1, and a failure or
    // an exception into 0.
    return FontOf(font)->GetFontInfo(info) == 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
