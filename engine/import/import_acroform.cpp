// The AcroForm of an import file: its default fonts, NeedAppearances and
// SigFlags, and its calculation order.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/number_parse.h"
#include "foundation/pdf_name.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/field_names.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "import/text_strings.h"
#include "output/action.h"
#include "output/field.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Reads what an import file's form defines for its fields as a whole. ImportAcroFormDict takes the
// form's flags and hands /DR to ImportFormFonts, which imports the usable entries under /Font and
// records each in formFontNames under the form's own name for it. ImportCalcOrder works on the
// same acroForm text but has to run after the fields are in, because it finds them through the
// object cache. Parts that are missing or unreadable end their step with 0, so a damaged form does
// not stop the import.
const uint8_t* Skip(const uint8_t* p, const uint8_t* end) { return SkipSpacesAndComments(p, end); }

}  // namespace

// ---- The AcroForm ----

EngineResult CPDFImport::ImportFormFonts(const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText dr;
  if (!ResolveDictionary(p, end, holder, &dr)) return 0;
  const uint8_t* f = FindDictKey("/Font", dr.body, dr.end);
  ObjectText fonts;
  if (f == nullptr || !ResolveDictionary(f, dr.end, dr, &fonts)) return 0;
  const uint8_t* q = fonts.body;
  int32_t depth = 0;
  std::string name;
  while (NextKey(&q, fonts.end, &depth)) {
    const uint8_t* value = q;
    if (!DecodeName(q, fonts.end, name, &value) || name.empty()) {
      // Without a usable name the key and its value are stepped over, which leaves q where NextKey
      // expects it.
      q = SkipValueToken(SkipNameChars(q, fonts.end), fonts.end);
      continue;
    }
    value = Skip(value, fonts.end);
    // q moves behind the value before the entry is judged, so none of the continues below can read
    // it twice.
    q = SkipValueToken(value, fonts.end);
    ObjectText fontDict;
    // An entry that is no font dictionary names nothing a field could use.
    if (!ResolveDictionary(value, fonts.end, fonts, &fontDict) ||
        FindDictKey("/Subtype", fontDict.body, fontDict.end) == nullptr)
      continue;
    CFont* font = nullptr;
    const EngineResult r = ImportFont(&font, fonts, value, fonts.end, true);
    if (r < 0) {
      if (IsFatal(r)) return r;
      NoteSkipped(r);
      continue;
    }
    if (font == nullptr) continue;
    // A font that has a resource name already keeps it; only a nameless one is named here.
    if (font->header.name == nullptr) {
      // The form's name for it, unless another form font has that name.
      CFont* other = FindFormFont(name);
      const std::string resource = "/" + name;
      const EngineResult named = other == nullptr || other == font
                                     ? font->SetResourceName(resource.data(), static_cast<uint32_t>(resource.size()))
                                     : font->MakeName(document->names, "FT");
      if (named < 0) return kOutOfMemory;
    }
    try {
      formFontNames[name] = font;
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
  }
  return 0;
}

EngineResult CPDFImport::ImportAcroFormDict() {
  if (acroFormImported || acroFormPos == nullptr || document == nullptr) return 0;
  if (const uint8_t* p = FindDictKey("/NeedAppearances", acroForm.body, acroForm.end))
    needAppearances = IsNameValue("true", p, acroForm.end);
  int32_t flags;
  if (ReadFieldInt(acroForm, "/SigFlags", &flags)) sigFlags = flags;
  const uint8_t* dr = FindDictKey("/DR", acroForm.body, acroForm.end);
  if (dr == nullptr) return 0;
  if (const EngineResult r = ImportFormFonts(acroForm, dr, acroForm.end); r < 0) return IsFatal(r) ? r : 0;
  // Set once the fonts are in. Later pages ask again and then return at the first test.
  acroFormImported = true;
  return 0;
}

EngineResult CPDFImport::ImportCalcOrder(CAcroForm& form) {
  if (acroFormPos == nullptr) return 0;
  const uint8_t* p = FindDictKey("/CO", acroForm.body, acroForm.end);
  if (p == nullptr) return 0;
  return ForEachArrayReference(p, acroForm.end, [&](uint32_t n, uint32_t) -> EngineResult {
    const ObjectCacheEntry* cache = CacheEntry(n);
    // A reference to something that did not become a field is passed over, and the rest keep their
    // order.
    if (cache == nullptr || cache->kind != kCacheField) return 0;
    auto* field = static_cast<CField*>(cache->object);
    // 11 is the code EventCode gives /C outside a page. A field without that calculate action has
    // nothing to run in this order.
    if (!field->InUse() || !field->additionalActions || field->additionalActions->Find(11) < 0) return 0;
    // A field listed twice in /CO keeps its first place.
    if (form.calcOrder.IndexOf(field) >= 0) return 0;
    if (form.calcOrder.Add(field) < 0) return kOutOfMemory;
    field->inCalcOrder = 1;
    return 0;
  });
}

}  // namespace ZADADU
