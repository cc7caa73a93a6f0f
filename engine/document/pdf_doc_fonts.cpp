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
  EngineResult fontError = 0;
  if (const EngineResult r = PrepareFontsForParsing(&fontError); r < 0) return ReportError(r, "EnumDocFonts");
  if (fontError < 0) {
    const EngineResult reported = ReportError(fontError, "EnumDocFonts");
    if ((ErrorCategory(fontError) & kErrFatal) != 0) return reported;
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

EngineResult CPDF::PrepareFontsForParsing(EngineResult* fontError) {
  if (fontError != nullptr) *fontError = 0;
  // A caller that asks for the failures is told of them every time; the
  // fonts built before answer at once.
  if (flags.fontsPrepared && fontError == nullptr) return 0;
  for (ForeignList<CFont>* list : {&fonts, &formFonts})
    for (CFont* font : *list) {
      const EngineResult r = font->LoadEncodingTables();
      if (r == kOutOfMemory) return r;
      if (r < 0 && fontError != nullptr && *fontError == 0) *fontError = r;
    }
  flags.fontsPrepared = true;
  return 0;
}

}  // namespace ZADADU
