// Fonts of imported pages. A font comes along as the file wrote it: its
// dictionary and every object it refers to (descriptor, embedded program,
// encoding, widths, CMaps, a Type 3 font's glyph procedures and resources)
// are copied as stored syntax, so programs stay untouched. A font used by
// several pages of one file is one font of the document.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "document/raw_object_edit.h"
#include "fonts/font.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/imported_face.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/ext_gstate.h"
#include "output/page.h"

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

EngineResult CPDFImport::RewriteSymbolicFlags(ImportedFontRecord& record, bool hasEncoding) {
  if (record.fontType != 1 || record.descriptor == nullptr) return 0;
  uint32_t& flags = record.descriptor->flags;
  if ((importFlags & 0x10000000) != 0) {
    // A symbolic TrueType font maps codes through its own cmap.
    if ((flags & kDescSymbolic) == 0 || !hasEncoding) return 0;
    record.encoding = nullptr;
    return kEncodingDropped;
  }
  // Without an encoding a nonsymbolic font has no codes to go by.
  if (record.encoding != nullptr || (flags & kDescNonsymbolic) == 0) return 0;
  // The font gets a descriptor of its own: other fonts may share the one
  // the file gives it.
  ImportedObjects& imported = *document->Imported();
  const ImportedFontDescriptor& shared = *record.descriptor;
  try {
    auto own = std::make_unique<ImportedFontDescriptor>();
    ImportedFontDescriptor& d = *own;
    d.ascent = shared.ascent, d.capHeight = shared.capHeight, d.descent = shared.descent;
    d.italicAngle = shared.italicAngle, d.stemV = shared.stemV, d.missingWidth = shared.missingWidth;
    d.hasMissingWidth = shared.hasMissingWidth;
    std::copy(shared.fontBBox, shared.fontBBox + 4, d.fontBBox);
    d.fontName = shared.fontName;
    if (shared.fontFile != nullptr) d.fontFile = std::make_unique<FontFileImport>(*shared.fontFile);
    d.useCount = 1;
    d.flags = (shared.flags & ~kDescNonsymbolic) | kDescSymbolic;
    imported.descriptors.push_back(std::move(own));
  } catch (const std::bad_alloc&) {
    return 0;  // the flags stay as they are
  }
  --record.descriptor->useCount;
  record.descriptor = imported.descriptors.back().get();
  record.flags = record.descriptor->flags;
  return kFlagsRewritten;
}

EngineResult CPDFImport::CopyDictionaryRewriting(const ObjectText& dict, const char* key, const char* value,
                                                 RawObject& raw) {
  const uint8_t* close = dict.end - 2 >= dict.body ? dict.end - 2 : dict.end;
  const uint8_t* at = FindDictKey(key, dict.body, dict.end);
  const uint8_t* keyStart = at != nullptr ? at - std::strlen(key) : close;
  const uint8_t* behind = at != nullptr ? SkipValueToken(SkipSpacesAndComments(at, dict.end), dict.end) : close;
  if (const EngineResult r = CopyRawDictionary(dict, dict.body, keyStart, raw); r < 0) return r;
  if (value != nullptr) {
    ImportedDataChunk* chunk = raw.chunks.AddNew();
    const std::string text = std::string(" ") + key + " " + value + " ";
    if (chunk == nullptr || chunk->SetData(text.data(), static_cast<uint32_t>(text.size())) < 0) return kOutOfMemory;
    chunk->kind = ImportedDataChunk::kVerbatim;
  }
  return CopyRawDictionary(dict, behind, dict.end, raw);
}

EngineResult CPDFImport::CopyFontObjects(const ObjectText& dict, uint32_t number, ImportedFont& record,
                                         int32_t rewrites) {
  ImportedObjects& imported = *document->Imported();
  const auto referenced = [&](const char* key, uint32_t* n) {
    const uint8_t* q = FindDictKey(key, dict.body, dict.end);
    uint32_t g = 0;
    return q != nullptr && ParseReference(SkipSpacesAndComments(q, dict.end), dict.end, nullptr, n, &g) &&
           *n != 0 && *n < imported.rawTable.size();
  };
  // A rewritten descriptor is the font's own object.
  uint32_t descriptor = 0;
  RawObject* ownDescriptor = nullptr;
  if ((rewrites & kFlagsRewritten) != 0 && referenced("/FontDescriptor", &descriptor)) {
    ObjectText d;
    if (ResolveDictionary(FindDictKey("/FontDescriptor", dict.body, dict.end), dict.end, dict, &d)) {
      ownDescriptor = document->NewRawObject();
      if (ownDescriptor == nullptr) return kOutOfMemory;
      const std::string flags = std::to_string(record.descriptor->flags);
      if (const EngineResult r = CopyDictionaryRewriting(d, "/Flags", flags.c_str(), *ownDescriptor); r < 0) {
        ownDescriptor->id.word = 0;  // dropped: the descriptor is copied as it is
        ownDescriptor->chunks.DeleteAll(true);
        ownDescriptor = nullptr;
        if (IsFatal(r)) return r;
      }
    }
  }
  // Fonts with equal encodings refer to one stored encoding, whichever file
  // they came from.
  uint32_t encoding = 0;
  const bool sharedEncoding = record.encoding != nullptr && (rewrites & kEncodingDropped) == 0 &&
                              referenced("/Encoding", &encoding);
  if (sharedEncoding && imported.rawTable[encoding] == nullptr) {
    auto stored = imported.encodingObjects.find(record.encoding);
    if (stored != imported.encodingObjects.end() && stored->second->chunks.GetCount() > 0)
      imported.rawTable[encoding] = stored->second;
  }

  // The dictionary: the object stored already when another imported object
  // referred to it, else copied now.
  RawObject* raw = number != 0 && number < imported.rawTable.size() ? imported.rawTable[number] : nullptr;
  if (raw == nullptr) {
    raw = document->NewRawObject();
    if (raw == nullptr) return kOutOfMemory;
    EngineResult r;
    if ((rewrites & kEncodingDropped) != 0)
      r = CopyDictionaryRewriting(dict, "/Encoding", nullptr, *raw);
    else
      r = number != 0 ? ImportRawObject(number, *raw) : CopyRawDictionary(dict, dict.body, dict.end, *raw);
    if (r < 0 || r == 20) {
      raw->id.word = 0;  // dropped
      raw->chunks.DeleteAll(true);
      return r < 0 ? r : kBadDictionary;
    }
    if (number != 0 && number < imported.rawTable.size()) imported.rawTable[number] = raw;
    if (ownDescriptor != nullptr) {
      for (ImportedDataChunk* chunk : raw->chunks)
        if (chunk->kind == ImportedDataChunk::kReference && chunk->target == nullptr &&
            chunk->sourceNumber == descriptor) {
          chunk->target = ownDescriptor;
          chunk->sourceNumber = 0;
        }
      if (const EngineResult pending = document->ImportPendingObjects(ownDescriptor); pending < 0) return pending;
    }
    if (const EngineResult pending = document->ImportPendingObjects(raw); pending < 0) return pending;
  } else if (ownDescriptor != nullptr) {
    ownDescriptor->id.word = 0;  // the dictionary was stored before: it keeps the file's descriptor
    ownDescriptor->chunks.DeleteAll(true);
  }
  record.dict = raw;
  if (sharedEncoding && imported.rawTable[encoding] != nullptr)
    imported.encodingObjects.emplace(record.encoding, imported.rawTable[encoding]);
  return 0;
}

EngineResult CPDFImport::ImportFont(CFont** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                                    bool form, ImportedFace* face) {
  *out = nullptr;
  ImportedObjects* imported = document != nullptr ? document->Imported() : nullptr;
  if (imported == nullptr) return kOutOfMemory;
  p = SkipSpacesAndComments(p, end);
  uint32_t number = 0, generation = 0;
  if (ParseReference(p, end, nullptr, &number, &generation) && number < imported->fontTable.size() &&
      imported->fontTable[number] != nullptr) {
    *out = imported->fontTable[number];
    if (const auto named = standInFaces.find(number); face != nullptr && named != standInFaces.end())
      *face = named->second;
    return 1;
  }
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return number != 0 ? kObjectNotFound : kBadDictionary;

  ImportedFont* record = imported->fonts.AddNew();
  if (record == nullptr) return kOutOfMemory;
  if (const EngineResult r = ReadFontFacts(dict, *record); r < 0) return r;
  // What the records cannot take in is told; the font still comes along as
  // the file has it.
  bool readable = true;
  if (const EngineResult r = ReadFontRecord(dict, *record); IsFatal(r)) {
    return r;
  } else if (r < 0) {
    NoteSkipped(r);
    readable = false;
  }
  const int32_t rewrites =
      readable ? RewriteSymbolicFlags(*record, FindDictKey("/Encoding", dict.body, dict.end) != nullptr) : 0;

  std::unique_ptr<CFont> font(new (std::nothrow) CFont(document->names));
  if (font == nullptr) return kOutOfMemory;
  font->SetImported(record);
  if (readable && !form) {
    // A font without a program of its own may be one the document can
    // write itself.
    CFont* replacement = nullptr;
    if (const EngineResult r = LoadImportedFont(*font, &replacement); r < 0) return r;
    if (replacement != nullptr) {
      // The caller's walk of the page is told the face the file names; it
      // goes with the page's resource, as other pages share the font.
      ImportedFace named = ReadImportedFace(*record, true);
      if (number != 0) {
        try {
          standInFaces[number] = named;
        } catch (const std::bad_alloc&) {
          return kOutOfMemory;
        }
      }
      if (face != nullptr) *face = std::move(named);
      font.reset();
      if (imported->fonts.GetCount() > 0 && imported->fonts[imported->fonts.GetCount() - 1] == record)
        imported->fonts.PopDelete();
      replacement->MarkUsed();
      if (number != 0 && number < imported->fontTable.size()) imported->fontTable[number] = replacement;
      *out = replacement;
      return 1;
    }
  }
  if (const EngineResult r = CopyFontObjects(dict, number, *record, rewrites); r < 0) return r;

  ForeignList<CFont>& list = form ? document->formFonts : document->fonts;
  CFont* kept = list.Push(font.release());
  if (kept == nullptr) return kOutOfMemory;
  kept->SetSize(10);  // the size of the engine's own fonts until one is set
  kept->SetNameFixed(true);
  kept->MarkUsed();  // the page's content or the form shows it
  kept->SetHandle(list.GetCount() - 1);
  if (form) {
    record->formFont = true;
    kept->SetFormFont(true);
  }
  if (number != 0 && number < imported->fontTable.size()) imported->fontTable[number] = kept;
  *out = kept;
  return 0;
}

CFont* CPDFImport::StandInFont() {
  ImportedObjects* imported = document != nullptr ? document->Imported() : nullptr;
  if (imported == nullptr) return nullptr;
  if (imported->standInFont != nullptr) return imported->standInFont;
  // A Type 3 font whose every code is an empty .notdef glyph of no width:
  // readers draw nothing, advance nothing and read no character, as they
  // do for text under a font they cannot find.
  std::string head =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0] /Resources << >> "
      "/FirstChar 0 /LastChar 255 /Widths [";
  std::string tail = " >> /Encoding << /Type /Encoding /Differences [0";
  try {
    for (int i = 0; i < 256; ++i) {
      head += i == 0 ? "0" : " 0";
      tail += " /.notdef";
    }
    head += "] /CharProcs << /.notdef ";
    tail += "] >> >>";
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  static const uint8_t kEmptyGlyph[] = "0 0 d0";
  RawObject* glyph = document->NewRawObject();
  RawObject* dict = document->NewRawObject();
  if (glyph == nullptr || dict == nullptr ||
      ReplaceRawStream(*glyph, "", kEmptyGlyph, sizeof kEmptyGlyph - 1, 0) < 0)
    return nullptr;
  const auto add = [&](int32_t kind, const std::string* text) {
    ImportedDataChunk* chunk = dict->chunks.AddNew();
    if (chunk == nullptr) return false;
    chunk->kind = kind;
    if (text == nullptr) {
      chunk->target = glyph;
      return true;
    }
    return chunk->SetData(text->data(), static_cast<uint32_t>(text->size())) >= 0;
  };
  if (!add(ImportedDataChunk::kVerbatim, &head) || !add(ImportedDataChunk::kReference, nullptr) ||
      !add(ImportedDataChunk::kVerbatim, &tail))
    return nullptr;

  ImportedFont* record = imported->fonts.AddNew();
  if (record == nullptr) return nullptr;
  record->fontType = 4;
  record->embedded = true;
  record->standIn = true;
  record->dict = dict;
  std::unique_ptr<CFont> font(new (std::nothrow) CFont(document->names));
  if (font == nullptr) return nullptr;
  font->SetImported(record);
  CFont* kept = document->fonts.Push(font.release());
  if (kept == nullptr) return nullptr;
  kept->SetSize(10);
  kept->SetNameFixed(true);
  kept->MarkUsed();
  kept->SetHandle(document->fonts.GetCount() - 1);
  imported->standInFont = kept;
  return kept;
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
  ImportedFace face;
  if (const EngineResult r = ImportFont(&font, in, q, stop, false, &face); r < 0)
    return IsFatal(r) ? r : kBadGStateFont;
  double size = 0;
  q = SkipSpacesAndComments(SkipValueToken(q, stop), stop);
  if (!ReadNumber(q, stop, &size)) return kBadGStateFont;
  state->font = font;
  state->fontSize = static_cast<float>(size);
  try {
    state->fileFace = face.name;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  state->fileFaceStyle = face.style;
  return 0;
}

EngineResult CPDFImport::ImportFontResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder) {
  return WalkResources(p, end, holder,
                       [this](const std::string& name, const uint8_t* value, const uint8_t* stop, const ObjectText& in,
                              CResource** made) -> EngineResult {
    CFont* font = nullptr;
    ImportedFace face;
    const EngineResult r = ImportFont(&font, in, value, stop, false, &face);
    if (font != nullptr && !face.name.empty() && outputTemplate != nullptr) {
      // Listed now, so that the name carries the face the file gave it.
      if (AddToOutput(font, name) < 0) return kOutOfMemory;
      ResourceNameList* entry = outputTemplate->FindResourceEntry(font);
      if (entry != nullptr &&
          entry->SetFileFace(name.data(), static_cast<uint32_t>(name.size()), face.name.c_str(), face.style) < 0)
        return kOutOfMemory;
    }
    if (IsFatal(r)) return r;
    // A font that cannot be read is left out: its text does not show. A
    // stand-in that shows nothing keeps its name, so that neither the walks
    // nor a reader of the written page fall back to the font before it.
    if (font == nullptr && (font = StandInFont()) == nullptr) return kOutOfMemory;
    *made = font;
    return 0;
  });
}

}  // namespace ZADADU
