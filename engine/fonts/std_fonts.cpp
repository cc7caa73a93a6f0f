// CStdFontHandler: the base-font table and its searches.
#include "fonts/std_fonts.h"

#include <algorithm>

#include "foundation/text_convert.h"

namespace ZADADU {

// Holds the fourteen base fonts in a fixed table and answers searches with an index into it. The
// narrow and wide entry points both go through the Find template, which picks the matching Compare
// overload; the UseStdFonts switch turns off the searches but not the enumeration. Find relies on
// the row order: four styles for each of three families, then the two symbol fonts at 12 and 13.
// Reordering the rows would break that arithmetic.
const StdFontEntry kStdFonts[14] = {
    {"Courier", "Courier", u"Courier", 0},
    {"Courier-Bold", "Courier", u"Courier", 2},
    {"Courier-Oblique", "Courier", u"Courier", 1},
    {"Courier-BoldOblique", "Courier", u"Courier", 3},
    {"Helvetica", "Helvetica", u"Helvetica", 0},
    {"Helvetica-Bold", "Helvetica", u"Helvetica", 2},
    {"Helvetica-Oblique", "Helvetica", u"Helvetica", 1},
    {"Helvetica-BoldOblique", "Helvetica", u"Helvetica", 3},
    {"Times-Roman", "Times", u"Times", 0},
    {"Times-Bold", "Times", u"Times", 2},
    {"Times-Italic", "Times", u"Times", 1},
    {"Times-BoldItalic", "Times", u"Times", 3},
    {"Symbol", "Symbol", u"Symbol", 0},
    {"ZapfDingbats", "ZapfDingbats", u"ZapfDingbats", 0},
};

const uint16_t kStdLatinUnicodeList[41] = {
    0x0192, 0x0218, 0x0219, 0x02C6, 0x02C7, 0x02D8, 0x02D9, 0x02DA, 0x02DB, 0x02DC, 0x02DD,
    0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022,
    0x2026, 0x2030, 0x2039, 0x203A, 0x2044, 0x20AC, 0x2122, 0x2202, 0x2206, 0x2211, 0x2212,
    0x221A, 0x2260, 0x2264, 0x2265, 0x25CA, 0xF6C3, 0xFB01, 0xFB02};

int32_t StdLatinUnicodeIndex(uint16_t value) noexcept {
  const uint16_t* end = kStdLatinUnicodeList + 41;
  // The binary search needs the list kept ascending. 0x20AC is found at index 27; 0x2027 lands on
  // 0x2030, which differs, and gives -1.
  const uint16_t* at = std::lower_bound(kStdLatinUnicodeList, end, value);
  return at != end && *at == value ? static_cast<int32_t>(at - kStdLatinUnicodeList) : -1;
}

namespace {

int32_t Compare(const char* a, const char* b) { return CompareTextA(a, b); }
int32_t Compare(const char16_t* a, const char* b) { return WStrCmpA(a, b); }

// The text code pages of the Latin base fonts: WinAnsi and MacRoman.
bool LatinCodePage(int32_t codePage) { return codePage == 2 || codePage == 62; }

}  // namespace

int32_t CStdFontHandler::EnumStdFonts(void* data, StdFontCallback callback) {
  if (callback == nullptr) return 14;
  for (int32_t i = 0; i < 14; ++i) {
    const auto* family = reinterpret_cast<const uint16_t*>(kStdFonts[i].familyW);
    if (callback(data, family, kStdFonts[i].fullName, kStdFonts[i].style) != 0) return i;
  }
  return 14;
}

template <class Char>
int32_t CStdFontHandler::Find(const Char* name, int32_t style, int32_t codePage, bool byFullName) {
  if (!useStdFonts_ || codePage == 65 || name == nullptr) return -1;
  if (!byFullName) {
    static const char* const kFamilies[] = {"Courier", "Helvetica", "Times"};
    for (int32_t f = 0; f < 3; ++f) {
      if (Compare(name, kFamilies[f]) != 0) continue;
      if (!LatinCodePage(codePage)) return -1;
      // Styles are stored in the order 0, 2, 1, 3, so the family's rows are searched by style:
      // Helvetica with style 1 scans from row 4 and returns 6. A style outside 0 to 3 gives -1.
      for (int32_t i = 4 * f; i < 4 * f + 4; ++i)
        if (kStdFonts[i].style == style) return i;
      return -1;
    }
    if (Compare(name, "Symbol") == 0) return 12;
    if (Compare(name, "ZapfDingbats") == 0) return 13;
    return -1;
  }
  // Rows are tried from both ends, (0,13), (1,12) and so on up to (6,7), which covers all
  // fourteen. The style plays no part in a full-name search.
  for (int32_t i = 0, j = 13; i <= j; ++i, --j) {
    for (int32_t k : {i, j}) {
      if (Compare(name, kStdFonts[k].fullName) != 0) continue;
      return (k >= 12 || LatinCodePage(codePage)) ? k : -1;
    }
  }
  return -1;
}

int32_t CStdFontHandler::FindStdFontW(const char16_t* name, int32_t style, int32_t codePage, bool byFullName) {
  return Find(name, style, codePage, byFullName);
}

int32_t CStdFontHandler::FindStdFontA(const char* name, int32_t style, int32_t codePage, bool byFullName) {
  return Find(name, style, codePage, byFullName);
}

}  // namespace ZADADU
