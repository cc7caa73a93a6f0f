// CPDF: the fonts the document uses, its own and those imported pages brought.
#include <initializer_list>
#include <string>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/imported_font.h"

namespace ZADADU {

EngineResult CPDF::EnumDocFonts(int32_t, void* data, ::TEnumDocFontProc callback) {
  const std::initializer_list<ForeignList<CFont>*> lists = {&fonts, &formFonts};
  int32_t count = 0;
  if (callback == nullptr) {
    for (ForeignList<CFont>* list : lists)
      for (CFont* font : *list) count += font->header.InUse() ? 1 : 0;
    return count;
  }
  // A font whose tables cannot be built is told of and still passed: it
  // may be the one the caller wants to replace.
  if (const EngineResult r = PrepareFontsForParsing(); r < 0) {
    const EngineResult reported = ReportError(r, "EnumDocFonts");
    if ((ErrorCategory(r) & kErrFatal) != 0) return reported;
  }
  for (ForeignList<CFont>* list : lists)
    for (CFont* font : *list) {
      if (!font->header.InUse()) continue;
      const ImportedFontRecord* imported = font->GetImported();
      if (imported != nullptr && imported->fontType == 4) continue;
      const int32_t formFont = font->IsFormFont() || (imported != nullptr && imported->formFont) ? 1 : 0;
      int32_t stop;
      if (imported != nullptr) {
        const uint32_t flags = imported->flags | (imported->italicAngle != 0 ? 0x40u : 0u);
        stop = callback(data, reinterpret_cast<PFNT>(font), imported->fontType, imported->baseFont.c_str(),
                        imported->baseFont.c_str() + SubsetTagLength(imported->baseFont), imported->embedded ? 1 : 0, formFont,
                        flags);
      } else {
        const std::string base =
            (font->IsEmbedded() ? font->GetSubsetTag() : std::string()) + font->GetFontName();
        stop = callback(data, reinterpret_cast<PFNT>(font), font->GetFontType(), base.c_str(), font->GetFontName(),
                        font->IsEmbedded() ? 1 : 0, formFont, font->GetDescriptorFlags());
      }
      ++count;
      if (stop != 0) return count;
    }
  return count;
}

EngineResult CPDF::PrepareFontsForParsing() {
  if (flags.fontsPrepared) return 0;
  for (ForeignList<CFont>* list : {&fonts, &formFonts})
    for (CFont* font : *list)
      if (const EngineResult r = font->LoadEncodingTables(); r < 0) return r;
  flags.fontsPrepared = true;
  return 0;
}

}  // namespace ZADADU
