// Font lookups that switch the standard fonts off and on: the caller's
// setting is back when the scope ends, however it ends.
#pragma once

#include "document/pdf.h"

namespace ZADADU {

class StdFontsScope {
 public:
  explicit StdFontsScope(CPDF& document) noexcept : document_(document), saved_(document.GetUseStdFonts()) {}
  ~StdFontsScope() { document_.SetUseStdFonts(saved_); }
  StdFontsScope(const StdFontsScope&) = delete;
  StdFontsScope& operator=(const StdFontsScope&) = delete;

 private:
  CPDF& document_;
  bool saved_;
};

}  // namespace ZADADU
