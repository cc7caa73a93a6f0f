// Imported page fonts that need not come along as the file has them: a
// simple font without a program of its own becomes a standard font, a font
// the document holds already or an installed face, which the page's content
// then shows and the caller's text may use. What has a program, its own
// differences or a ToUnicode map stays as it is copied.
#include <algorithm>
#include <new>
#include <string>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "document/std_fonts_scope.h"
#include "fonts/font.h"
#include "fonts/font_manager.h"
#include "fonts/std_fonts.h"
#include "import/imported_face.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"

namespace ZADADU {

namespace {

bool HasDifferences(const ImportedFontRecord& r) { return r.encoding != nullptr && r.encoding->HasDifferences(); }

// A found font takes every code the imported one may show.
void Widen(CFont& font, const ImportedFontRecord& r) {
  int32_t first = 32, last = 255;
  if (r.hasWidths && r.lastChar >= r.firstChar) {
    first = std::min<int32_t>(font.GetMetrics().FirstChar, r.firstChar);
    last = std::max<int32_t>(font.GetMetrics().LastChar, r.lastChar);
  }
  font.UseFullCharset(first, last, nullptr, nullptr);
}

}  // namespace

ImportedFace ReadImportedFace(const ImportedFontRecord& r, bool forceBold) {
  ImportedFace face;
  face.embedded = r.embedded;
  if (const ImportedFontDescriptor* d = r.descriptor) {
    face.embedded = d->fontFile != nullptr;
    if (forceBold && (d->flags & kDescForceBold) != 0) face.style |= 2;
    if ((d->flags & kDescItalic) != 0 || d->italicAngle != 0) face.style |= 1;
  }
  // The family: the name without a subset tag, a style after a comma.
  std::string family = r.baseFont;
  family.erase(0, SubsetTagLength(family));
  const size_t comma = family.find(',');
  if (comma != std::string::npos) {
    const std::string text = family.substr(comma + 1);
    face.style |= text == "BoldItalic" ? 3 : text == "Italic" ? 1 : text == "Bold" ? 2 : 0;
    family.resize(comma);
  }
  if (family.size() > 64) family.resize(64);
  face.name = std::move(family);
  return face;
}

namespace {

bool SameToUnicode(const ImportedToUnicode* a, const ImportedToUnicode* b) {
  if (a == b) return true;
  return a != nullptr && b != nullptr && a->data == b->data;
}

}  // namespace

CFont* CPDFImport::FindImportedFont(const ImportedFontRecord& source, int32_t stdIndex) const {
  for (CFont* font : document->fonts) {
    const ImportedFontRecord* r = font->GetImported();
    if (r == nullptr || r == &source || r->encoding != source.encoding || r->formFont != source.formFont ||
        r->fontType != source.fontType || r->descriptor != nullptr)
      continue;
    if (stdIndex < 0 ? r->baseFont != source.baseFont : r->GetStdFontIndex() != stdIndex) continue;
    // The font found is written as its file has it: only one whose widths
    // and text map are the same can show the new one's codes.
    if (r->firstChar != source.firstChar || r->lastChar != source.lastChar || r->hasWidths != source.hasWidths ||
        r->widths != source.widths || r->hasToUnicode != source.hasToUnicode || !SameToUnicode(r->toUnicode.get(), source.toUnicode.get()))
      continue;
    return font;
  }
  return nullptr;
}

EngineResult CPDFImport::LoadImportedStdFont(CFont& source, int32_t index, CFont** out) {
  *out = nullptr;
  const ImportedFontRecord& r = *source.GetImported();
  // Differences of its own keep the font as the file has it, Symbol and
  // ZapfDingbats too: the standard font would show its own characters.
  if (HasDifferences(r)) {
    *out = FindImportedFont(r, index);
    return 0;
  }
  int32_t codePage = 63;  // the standard encoding: the font's own
  if (index > 11)
    codePage = 22;
  else if (r.encoding != nullptr)
    codePage = r.encoding->baseEncoding == 1 ? 62 : 2;
  CFontManager& manager = *document->fontManager;
  FontList& fonts = document->fonts;
  const char* name = kStdFonts[index].fullName;
  // A font of the document serves only when it measures the codes as the
  // file's widths do.
  CFont* font = manager.FindLoadedFont(fonts, name, false, true, 0, codePage, 1);
  if (font != nullptr && font->IsStandardFont() && font->GetStandardIndex() == index && font->MeasuresAsFile(source)) {
    *out = font;
    return 0;
  }
  font = new (std::nothrow) CFont(document->names);
  if (font == nullptr || fonts.Push(font) == nullptr) return kOutOfMemory;
  EngineResult e = font->InitStandardFont(manager.charsetMode, index, 0, codePage, manager.StdFonts());
  // The file's widths stay with the font (written when they are not the
  // built-in ones).
  if (e >= 0) e = font->AdoptFileWidths(source);
  if (e < 0) {
    fonts.DeleteLast();
    return IsFatal(e) ? e : 0;
  }
  font->SetHandle(fonts.GetCount() - 1);
  try {
    manager.RegisterFont(font, 10, 1, 0);
  } catch (const CDrvException& e) {
    return e.Code();
  }
  *out = font;
  return 0;
}

EngineResult CPDFImport::LoadImportedFont(CFont& source, CFont** out) {
  *out = nullptr;
  const ImportedFontRecord& r = *source.GetImported();
  // MMType1, Type 0 and Type 3 fonts stay as they are, and so does a font
  // whose ToUnicode map would go with its record.
  if ((r.fontType != 1 && r.fontType != 3) || r.hasToUnicode) return 0;
  const ImportedFontDescriptor* d = r.descriptor;
  const int32_t index = r.GetStdFontIndex();
  if (d != nullptr) {
    if (d->fontFile != nullptr || HasDifferences(r)) return 0;
    // Symbol and ZapfDingbats show the characters of their own encoding
    // whatever the descriptor says: a face found by the name would take
    // the codes for Latin letters.
    if (index > 11) return LoadImportedStdFont(source, index, out);
  } else {
    if (index >= 0) return LoadImportedStdFont(source, index, out);
    if (HasDifferences(r)) {
      *out = FindImportedFont(r, -1);
      return 0;
    }
  }
  const int32_t codePage = r.encoding != nullptr && r.encoding->baseEncoding == 1 ? 62 : 2;

  const ImportedFace face = ReadImportedFace(r, r.fontType == 3);
  const std::string& family = face.name;
  const int32_t style = face.style;
  if (family.empty()) return 0;
  const bool exact = r.baseFont.find(',') == std::string::npos && family.find(' ') == std::string::npos &&
                     r.fontType == 3;

  CFontManager& manager = *document->fontManager;
  FontList& fonts = document->fonts;
  const char* name = family.c_str();
  StdFontsScope restore(*document);
  try {
    // A font of the document serves only when it measures the codes as the
    // file's widths do.
    const auto fromDocument = [&](int32_t mode) -> CFont* {
      CFont* font = manager.FindLoadedFont(fonts, name, true, false, style, codePage, mode);
      if (font == nullptr || !font->MeasuresAsFile(source)) return nullptr;
      Widen(*font, r);
      return font;
    };
    // 1: found and fits, 0: nothing found, -1: found but unfit (the search
    // ends; a font made for it is taken out again).
    const auto fromManager = [&](int32_t mode, bool styleMatters) -> int32_t {
      const int32_t before = fonts.GetCount();
      EngineResult result = 0;
      CFont* font = manager.FindOrLoadFont(fonts, manager.charsetMode, name, true, false, style, -1, true, codePage,
                                           mode, &result);
      if (font == nullptr) return 0;
      const bool made = fonts.GetCount() > before && fonts[fonts.GetCount() - 1] == font;
      // Another font of the document keeps the widths it shows with.
      if ((styleMatters && font->GetRecordStyle() != style) || (!made && !font->MeasuresAsFile(source)) ||
          font->ApplyImportedMetrics(source) < 0) {
        if (made) fonts.DeleteLast();
        return -1;
      }
      *out = font;
      return 1;
    };
    manager.Finder().EnsureScanned();
    if ((*out = fromDocument(exact ? 1 : 0)) != nullptr) return 0;
    document->SetUseStdFonts(r.fontType == 3);
    if (int32_t found = fromManager(exact ? 1 : 0, false); found != 0) return 0;
    if (exact) {
      if (CFont* font = manager.FindLoadedFont(fonts, name, true, false, style, codePage, 0)) {
        if (font->GetRecordStyle() != style || !font->MeasuresAsFile(source)) return 0;
        Widen(*font, r);
        *out = font;
        return 0;
      }
    }
    if (int32_t found = fromManager(0, exact); found != 0) return 0;
    if (!document->GetUseStdFonts()) {
      document->SetUseStdFonts(true);
      fromManager(0, exact);
    }
  } catch (const CDrvException& e) {
    *out = nullptr;
    return IsFatal(e.Code()) ? e.Code() : 0;
  }
  return 0;
}

}  // namespace ZADADU
