// CStdFontHandler: the fourteen base fonts every PDF viewer provides: their
// enumeration, the search by family and style or by full name, and the
// document's UseStdFonts switch.
#pragma once

#include <cstdint>

#include "kestrova.h"

namespace ZADADU {

struct StdFontEntry {
  const char* fullName;
  const char* family;
  const char16_t* familyW;
  int32_t style;  // 0 regular, 1 italic, 2 bold, 3 bold italic
};
extern const StdFontEntry kStdFonts[14];

// The 41 Unicode values above U+0191 that the Latin base fonts carry, ascending.
extern const uint16_t kStdLatinUnicodeList[41];
// Index of value in that list, or -1.
int32_t StdLatinUnicodeIndex(uint16_t value) noexcept;

// The enumeration's callback: user data, family (UTF-16), full name,
// style; non-zero stops.
using StdFontCallback = ::TEnumFontProc;

class CStdFontHandler {
 public:
  CStdFontHandler() noexcept = default;
  virtual ~CStdFontHandler() = default;
  // The index where the callback stopped, else 14.
  virtual int32_t EnumStdFonts(void* data, StdFontCallback callback);
  // The index 0-13 of the base font to use, or -1.
  virtual int32_t FindStdFontW(const char16_t* name, int32_t style, int32_t codePage, bool byFullName);
  virtual int32_t FindStdFontA(const char* name, int32_t style, int32_t codePage, bool byFullName);
  virtual bool GetUseStdFonts() const noexcept { return useStdFonts_; }
  virtual void SetUseStdFonts(bool value) noexcept { useStdFonts_ = value; }

 private:
  template <class Char>
  int32_t Find(const Char* name, int32_t style, int32_t codePage, bool byFullName);

  bool useStdFonts_ = true;
};

}  // namespace ZADADU
