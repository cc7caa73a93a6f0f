#include "platform/font_config.h"

#include <fontconfig/fcfreetype.h>

namespace ZADADU {

FcConfig* CurrentFontConfig() {
  static FcConfig* const config = [] {
    FcInit();
    FcConfig* current = FcConfigReference(nullptr);
    // One match makes what a match reads lazily: the default language,
    // program name and object names, with the one cairo asks patterns for
    // (fontconfig adds names it does not know to a list of its own).
    if (FcPattern* want = FcPatternCreate()) {
      FcValue face;
      FcPatternGet(want, FC_FT_FACE, 0, &face);
      FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
      FcConfigSubstitute(current, want, FcMatchPattern);
      FcDefaultSubstitute(want);
      FcResult result;
      if (FcPattern* found = FcFontMatch(current, want, &result)) FcPatternDestroy(found);
      FcPatternDestroy(want);
    }
    return current;
  }();
  return config;
}

}  // namespace ZADADU
