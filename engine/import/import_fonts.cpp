// Fonts of imported pages. A font comes along as the file wrote it: its
// dictionary and every object it refers to (descriptor, embedded program,
// encoding, widths, CMaps, a Type 3 font's glyph procedures and resources)
// are copied as stored syntax, so programs stay untouched. A font used by
// several pages of one file is one font of the document.
#include <cstring>
#include <new>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/ext_gstate.h"

namespace ZADADU {

namespace {

const char* const kFontKeys[] = {"/BaseFont", "/DescendantFonts", "/FontDescriptor", "/Subtype"};
const char* const kDescriptorKeys[] = {"/Flags", "/FontFile", "/FontFile2", "/FontFile3", "/ItalicAngle"};

// The 14 fonts every reader has, which need no program.
const char* const kStandardNames[] = {
    "Courier",     "Courier-Bold",     "Courier-BoldOblique",     "Courier-Oblique",
    "Helvetica",   "Helvetica-Bold",   "Helvetica-BoldOblique",   "Helvetica-Oblique",
    "Times-Roman", "Times-Bold",       "Times-BoldItalic",        "Times-Italic",
    "Symbol",      "ZapfDingbats"};

bool IsStandardName(const std::string& name) {
  for (const char* s : kStandardNames)
    if (name == s) return true;
  return false;
}

// The name token at p without its slash, "#" escapes as written.
bool ReadNameText(const uint8_t* p, const uint8_t* end, std::string& out) {
  if (p >= end || *p != '/') return false;
  const uint8_t* stop = SkipNameChars(p, end);
  out.assign(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(stop - p - 1));
  return true;
}

}  // namespace

EngineResult CPDFImport::ReadFontDescriptorFacts(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                                                 ImportedFontRecord& record) {
  ObjectText descriptor;
  if (!ResolveDictionary(p, end, holder, &descriptor)) return 0;
  ForEachKey(descriptor.body, descriptor.end, kDescriptorKeys, static_cast<int32_t>(std::size(kDescriptorKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    q = SkipSpacesAndComments(q, descriptor.end);
    if (key == 0) {
      int32_t flags = 0;
      if (ReadIntValue(q, descriptor.end, &flags)) record.flags = static_cast<uint32_t>(flags);
    } else if (key == 4) {
      double angle = 0;
      if (ReadNumber(q, descriptor.end, &angle)) record.italicAngle = angle;
    } else {
      record.embedded = true;
    }
    return SkipValueToken(q, descriptor.end);
  });
  return 0;
}

EngineResult CPDFImport::ReadFontFacts(const ObjectText& dict, ImportedFontRecord& record) {
  const uint8_t* descriptor = nullptr;
  const uint8_t* descendants = nullptr;
  ForEachKey(dict.body, dict.end, kFontKeys, static_cast<int32_t>(std::size(kFontKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    q = SkipSpacesAndComments(q, dict.end);
    switch (key) {
      case 0: {
        const uint8_t* v = q;
        const uint8_t* e = dict.end;
        if (Follow(&v, &e, nullptr)) ReadNameText(SkipSpacesAndComments(v, e), e, record.baseFont);
        break;
      }
      case 1:
        descendants = q;
        break;
      case 2:
        descriptor = q;
        break;
      default: {
        std::string subtype;
        const uint8_t* v = q;
        const uint8_t* e = dict.end;
        if (!Follow(&v, &e, nullptr) || !ReadNameText(SkipSpacesAndComments(v, e), e, subtype)) break;
        if (subtype == "TrueType")
          record.fontType = 1;
        else if (subtype == "Type0")
          record.fontType = 2;
        else if (subtype == "Type1")
          record.fontType = 3;
        else if (subtype == "Type3")
          record.fontType = 4;
        else
          record.fontType = 0;  // MMType1
        break;
      }
    }
    return SkipValueToken(q, dict.end);
  });
  if (descriptor != nullptr) {
    ReadFontDescriptorFacts(descriptor, dict.end, dict, record);
  } else if (descendants != nullptr) {
    // The descendant font of a composite font holds the descriptor.
    const uint8_t* p = descendants;
    const uint8_t* end = dict.end;
    ObjectText holder = dict;
    ObjectText descendant;
    if (Follow(&p, &end, &holder) && p < end && *p == '[') {
      const uint8_t* stop = SkipArray(p, end);
      if (ResolveDictionary(SkipSpacesAndComments(p + 1, stop), stop, holder, &descendant)) {
        const uint8_t* d = FindDictKey("/FontDescriptor", descendant.body, descendant.end);
        if (d != nullptr) ReadFontDescriptorFacts(d, descendant.end, descendant, record);
      }
    }
  }
  record.standard = record.fontType == 3 && !record.embedded && IsStandardName(record.baseFont);
  return 0;
}

EngineResult CPDFImport::ImportFont(CFont** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                                    bool form) {
  *out = nullptr;
  ImportedObjects* imported = document != nullptr ? document->Imported() : nullptr;
  if (imported == nullptr) return kOutOfMemory;
  p = SkipSpacesAndComments(p, end);
  uint32_t number = 0, generation = 0;
  if (ParseReference(p, end, nullptr, &number, &generation) && number < imported->fontTable.size() &&
      imported->fontTable[number] != nullptr) {
    *out = imported->fontTable[number];
    return 1;
  }
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return number != 0 ? kObjectNotFound : kBadDictionary;

  ImportedFont* record = imported->fonts.AddNew();
  if (record == nullptr) return kOutOfMemory;
  if (const EngineResult r = ReadFontFacts(dict, *record); r < 0) return r;
  // What the records cannot take in is told; the font still comes along as
  // the file has it.
  if (const EngineResult r = ReadFontRecord(dict, *record); IsFatal(r))
    return r;
  else if (r < 0)
    NoteSkipped(r);

  // The dictionary: the object stored already when another imported object
  // referred to it, else copied now.
  RawObject* raw = number != 0 && number < imported->rawTable.size() ? imported->rawTable[number] : nullptr;
  if (raw == nullptr) {
    raw = document->NewRawObject();
    if (raw == nullptr) return kOutOfMemory;
    const EngineResult r = number != 0 ? ImportRawObject(number, *raw) : CopyRawDictionary(dict, dict.body, dict.end, *raw);
    if (r < 0 || r == 20) {
      raw->id.word = 0;  // dropped
      raw->chunks.DeleteAll(true);
      return r < 0 ? r : kBadDictionary;
    }
    if (number != 0 && number < imported->rawTable.size()) imported->rawTable[number] = raw;
    if (const EngineResult pending = document->ImportPendingObjects(raw); pending < 0) return pending;
  }
  record->dict = raw;

  ForeignList<CFont>& list = form ? document->formFonts : document->fonts;
  CFont* font = list.Push(new (std::nothrow) CFont());
  if (font == nullptr) return kOutOfMemory;
  font->SetImported(record);
  font->SetSize(10);  // the size of the engine's own fonts until one is set
  font->SetNameFixed(true);
  font->MarkUsed();  // the page's content or the form shows it
  font->SetHandle(list.GetCount() - 1);
  if (form) {
    record->formFont = true;
    font->SetFormFont(true);
  }
  if (number != 0 && number < imported->fontTable.size()) imported->fontTable[number] = font;
  *out = font;
  return 0;
}

EngineResult CPDFImport::ReadGStateFont(CExtGState* state, const ObjectText& holder, const uint8_t* p,
                                        const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return kBadGStateFont;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kBadGStateFont;
  const uint8_t* stop = SkipArray(p, end);
  const uint8_t* q = SkipSpacesAndComments(p + 1, stop);
  CFont* font = nullptr;
  if (const EngineResult r = ImportFont(&font, in, q, stop); r < 0) return IsFatal(r) ? r : kBadGStateFont;
  double size = 0;
  q = SkipSpacesAndComments(SkipValueToken(q, stop), stop);
  if (!ReadNumber(q, stop, &size)) return kBadGStateFont;
  state->font = font;
  state->fontSize = static_cast<float>(size);
  return 0;
}

EngineResult CPDFImport::ImportFontResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder) {
  return WalkResources(p, end, holder,
                       [this](const std::string&, const uint8_t* value, const uint8_t* stop, const ObjectText& in,
                              CResource** made) -> EngineResult {
    CFont* font = nullptr;
    const EngineResult r = ImportFont(&font, in, value, stop);
    *made = font;
    // A font that cannot be read is left out: its text does not show.
    return IsFatal(r) ? r : 0;
  });
}

}  // namespace ZADADU
