// The catalog, the viewer preferences, the catalog's /Dests and the Info
// dictionary of an import file, read when it is opened.
#include <algorithm>
#include <cstring>

#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_parser.h"

namespace ZADADU {

namespace {

// Reads the document-level dictionaries of an import file into the parser's fields: catalog,
// viewer preferences, named destinations and Info entries. ReadCatalog has to run before
// ReadCatalogDests and GetSigFlags, which start from the positions it records and do nothing when
// those are null. Optional values that do not read are mostly passed over, so that a damaged
// preference or destination does not stop the import. Names with a fixed set of values go through
// NameIndex, whose result is the place in the table or negative.
int32_t NameIndex(const char* const* table, int32_t count, const uint8_t* p, const uint8_t* end) {
  return FindKeywordInTable(table, count, SkipSpacesAndComments(p, end), end);
}

}  // namespace

EngineResult CPDFParser::ReadCatalog() {
  if (!GetObject(rootRef, &catalog)) return kBadCatalog;
  if (catalog.body >= catalog.end || *catalog.body != '<') return kBadCatalog;
  // The recorded positions point into the catalog's text, and catalogEnd is the limit that goes
  // with them whenever one is read later.
  catalogEnd = SkipDictOrHexString(catalog.body, catalog.end);
  static const char* const kKeys[] = {
      "/AA",       "/AcroForm",     "/Collection",  "/Dests",           "/Lang",       "/MarkInfo",
      "/Metadata", "/Names",        "/OCProperties", "/OpenAction",     "/Outlines",   "/OutputIntents",
      "/PageLabels", "/PageLayout", "/PageMode",    "/Pages",           "/Search",     "/StructTreeRoot",
      "/Threads",  "/ViewerPreferences"};
  // Runs parallel to kKeys, so both tables must change together. A null marks a key that is read
  // at once in the branches below by its index: 4 /Lang, 7 /Names, 13 /PageLayout, 14 /PageMode,
  // 19 /ViewerPreferences.
  const uint8_t** positions[] = {&aaPos,          &acroFormPos,    &collectionPos, &catalogDestsPos,
                                 nullptr,         &markInfoPos,    &metadataPos,   nullptr,
                                 &ocPropertiesPos, &openActionPos, &outlinesPos,   &outputIntentsPos,
                                 &pageLabelsPos,  nullptr,         nullptr,        &pagesPos,
                                 &searchPos,      &structTreeRootPos, &threadsPos, nullptr};
  EngineResult error = 0;
  ForEachKey(catalog.body, catalogEnd, kKeys, 20, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (positions[key] != nullptr) {
      *positions[key] = q;
    } else if (key == 4) {
      auto text = std::make_unique<DualString>();
      // lang is replaced only once the text has been read, so a value that fails leaves it as it
      // was.
      if (ReadTextString(q, catalogEnd, catalog, *text)) lang = std::move(text);
    } else if (key == 7) {
      ReadNamesDict(q, catalogEnd, catalog);
    } else if (key == 13) {
      ReadPageLayout(q, catalogEnd);
    } else if (key == 14) {
      ReadPageMode(q, catalogEnd);
    } else if (key == 19 && error == 0) {
      error = ReadViewerPreferences(q, catalogEnd, catalog);
    }
    return SkipValueToken(q, catalogEnd);
  });
  if (error < 0) return error;
  // /Pages is the one key the catalog cannot do without.
  if (pagesPos == nullptr) return kBadCatalog;
  if (acroFormPos != nullptr) {
    // Resolved here once for later readers. Clearing acroFormPos on failure keeps the rule that a
    // non-null acroFormPos means acroForm holds a dictionary. xfaPos points into that dictionary's
    // text, so its limit is acroForm.end, not catalogEnd.
    if (ResolveDictionary(acroFormPos, catalogEnd, catalog, &acroForm)) {
      xfaPos = FindDictKey("/XFA", acroForm.body, acroForm.end);
    } else {
      acroFormPos = nullptr;
    }
  }
  return 0;
}

void CPDFParser::ReadPageLayout(const uint8_t* p, const uint8_t* end) {
  static const char* const kNames[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight",
                                       "/TwoPageLeft", "/TwoPageRight"};
  if (!Follow(&p, &end, nullptr)) return;
  const int32_t index = NameIndex(kNames, 6, p, end);
  // The index itself is the stored value, so the order of kNames is fixed: /TwoColumnLeft gives 2.
  // An unknown name leaves pageLayout unchanged.
  if (index >= 0) pageLayout = index;
}

void CPDFParser::ReadPageMode(const uint8_t* p, const uint8_t* end) {
  static const char* const kNames[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseOC",
                                       "/UseAttachments"};
  if (!Follow(&p, &end, nullptr)) return;
  const int32_t index = NameIndex(kNames, 6, p, end);
  // Stored as the index in kNames, as with the page layout: /FullScreen gives 3.
  if (index >= 0) pageMode = index;
}

// Collects the preferences into printSettings in one pass over the keys. Flag bits are only ever
// added here, and a value that does not fit its key is skipped, so the result is 0 in every case.
EngineResult CPDFParser::ReadViewerPreferences(const uint8_t* p, const uint8_t* end, const ObjectText& holder) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return 0;
  static const char* const kKeys[] = {"/CenterWindow", "/Direction",     "/DisplayDocTitle", "/Duplex",
                                      "/FitWindow",    "/HideMenubar",   "/HideToolbar",     "/HideWindowUI",
                                      "/NonFullScreenPageMode", "/NumCopies", "/PickTrayByPDFSize", "/PrintArea",
                                      "/PrintClip",    "/PrintPageRange", "/PrintScaling",   "/ViewArea",
                                      "/ViewClip"};
  static const char* const kBoxes[] = {"/ArtBox", "/BleedBox", "/CropBox", "/MediaBox", "/TrimBox"};
  ImportPrintSettings& s = printSettings;
  ForEachKey(dict.body, dict.end, kKeys, 17, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    const bool isTrue = IsKeywordAt("true", v, dict.end);
    switch (key) {
      case 0: if (isTrue) s.viewerFlags |= 0x10; break;
      case 2: if (isTrue) s.viewerFlags |= 0x20; break;
      case 4: if (isTrue) s.viewerFlags |= 0x8; break;
      case 5: if (isTrue) s.viewerFlags |= 0x2; break;
      case 6: if (isTrue) s.viewerFlags |= 0x1; break;
      case 7: if (isTrue) s.viewerFlags |= 0x4; break;
      case 1:
        // 0x80 records that a direction was given at all; whatever is not /R2L counts as left to
        // right.
        s.viewerFlags |= 0x80;
        s.furtherFlags |= IsKeywordAt("/R2L", v, dict.end) ? 0x10 : 0x8;
        break;
      case 3: {
        static const char* const kDuplex[] = {"/Simplex", "/DuplexFlipShortEdge", "/DuplexFlipLongEdge"};
        const int32_t i = NameIndex(kDuplex, 3, v, dict.end);
        // Shifted by one, so the names give 1 to 3 and /DuplexFlipLongEdge becomes 3.
        if (i >= 0) s.duplex = i + 1;
        break;
      }
      case 8: {
        static const char* const kModes[] = {"/UseNone", "/UseOC", "/UseOutlines", "/UseThumbs"};
        // Parallel to kModes: /UseOC at index 1 sets 0x400.
        static const uint32_t kFlags[] = {0x1, 0x400, 0x2, 0x4};
        const int32_t i = NameIndex(kModes, 4, v, dict.end);
        if (i >= 0) {
          s.viewerFlags |= 0x40;
          s.furtherFlags |= kFlags[i];
        }
        break;
      }
      case 9: {
        int32_t value;
        if (ReadIntValue(v, dict.end, &value)) s.numCopies = value;
        break;
      }
      // Unlike the flag keys, a value other than true is recorded too, as 0.
      case 10: s.pickTrayByPDFSize = isTrue ? 1 : 0; break;
      case 11: case 12: case 15: case 16: {
        const int32_t i = NameIndex(kBoxes, 5, v, dict.end);
        if (i >= 0) {
          // The box picks the bit by its index: /CropBox at 2 gives 0x20 << 2 = 0x80. The five
          // boxes fill 0x20 to 0x200, between the direction bits and the 0x400 of /UseOC.
          s.furtherFlags |= 0x20u << i;
          s.viewerFlags |= key == 11 ? 0x400 : key == 12 ? 0x800 : key == 15 ? 0x100 : 0x200;
        }
        break;
      }
      case 13: {
        const uint8_t* a = v;
        const uint8_t* aEnd = dict.end;
        // Cleared first so that a repeated key replaces the earlier range instead of adding to it.
        s.pageRange.clear();
        if (!Follow(&a, &aEnd, nullptr) || a >= aEnd || *a != '[') break;
        ++a;
        for (;;) {
          a = SkipSpacesAndComments(a, aEnd);
          int32_t value;
          if (!ParseInt(a, aEnd, &value, &a)) break;
          // Bounded by the bytes of the array.
          s.pageRange.push_back(value);
        }
        // The numbers count in pairs, so an odd or empty list is dropped whole: [1 3 5] leaves no
        // range, [1 3 5 7] keeps all four.
        if (s.pageRange.size() < 2 || s.pageRange.size() % 2 != 0) s.pageRange.clear();
        break;
      }
      case 14: {
        static const char* const kScaling[] = {"/AppDefault", "/None"};
        const int32_t i = NameIndex(kScaling, 2, v, dict.end);
        if (i >= 0) s.printScaling = i;
        break;
      }
      default: break;
    }
    return SkipValueToken(q, dict.end);
  });
  return 0;
}

// Turns each entry of the old-style /Dests dictionary into a CatalogDest, whose value is an array
// or a dictionary leading to one, and leaves the list sorted by name.
EngineResult CPDFParser::ReadCatalogDests() {
  if (catalogDestsPos == nullptr) return 0;
  ObjectText dict;
  if (!ResolveDictionary(catalogDestsPos, catalogEnd, catalog, &dict)) return 0;
  const uint8_t* q = dict.body;
  int32_t depth = 0;
  // A value that gives no destination costs its name only.
  while (NextKey(&q, dict.end, &depth)) {
    auto record = std::make_unique<CatalogDest>();
    if (record->name.Parse(q, dict.end, &q) < 0) {
      q = SkipNameChars(q, dict.end);
      continue;
    }
    const uint8_t* value = SkipSpacesAndComments(q, dict.end);
    const uint8_t* behind = SkipValueToken(value, dict.end);
    // A value that takes up no bytes would hold the loop in place, so reading ends there.
    // Otherwise q moves behind the value before it is examined, and each later continue resumes at
    // the next key.
    if (behind <= value) break;
    q = behind;
    const uint8_t* valueEnd = dict.end;
    // Starts as the dictionary itself, the holder of a direct value; Follow is handed it to update
    // for a reference.
    ObjectText in = dict;
    if (!Follow(&value, &valueEnd, &in)) continue;
    value = SkipSpacesAndComments(value, valueEnd);
    if (valueEnd - value >= 2 && value[0] == '<' && value[1] == '<') {
      // A dictionary holds the destination under /D.
      in.body = value;
      in.end = SkipDictOrHexString(value, valueEnd);
      if (!DictionaryDest(&in, &value, false)) continue;
      valueEnd = in.end;
      value = SkipSpacesAndComments(value, valueEnd);
    }
    if (value >= valueEnd || *value != '[') continue;
    const uint8_t* a = SkipSpacesAndComments(value + 1, valueEnd);
    int32_t page;
    // Moves a past the page element, so ReadDestArray begins at the fit type.
    if (!ReadSourcePage(&a, valueEnd, &page)) continue;
    // The file's own page index (negative: no page of it); where it leads
    // is found on use.
    record->dest.pageIndex = page;
    ReadDestArray(a, valueEnd, &record->dest.fitType, record->dest.coords);
    catalogDests.push_back(std::move(record));
  }
  // Ordered by the bytes of the name; being stable, the sort keeps equal names in file order.
  std::stable_sort(catalogDests.begin(), catalogDests.end(), [](const auto& a, const auto& b) {
    return std::strcmp(a->name.text, b->name.text) < 0;
  });
  return 0;
}

EngineResult CPDFParser::ReadInfoDict() {
  if (infoPos == nullptr) return 0;
  uint32_t n, g;
  // Only an indirect Info dictionary is read; one written in place is ignored.
  if (!ParseReference(infoPos, infoEnd, nullptr, &n, &g)) return 0;
  ObjectText dict;
  if (!ResolveDictionary(infoPos, infoEnd, ObjectText{}, &dict)) return 0;
  static const char* const kKnown[] = {"/Author",   "/Company",  "/Creator", "/GTS_PDFXConformance",
                                       "/GTS_PDFXVersion", "/Keywords", "/Producer", "/Subject", "/Title"};
  // Parallel to kKnown; -1 marks a key that is recognised but not taken over.
  static const int32_t kKinds[] = {kInfoAuthor, kInfoCompany, kInfoCreator, -1, 7, kInfoKeywords,
                                   kInfoProducer, kInfoSubject, kInfoTitle};
  static const char* const kDates[] = {"/CreationDate", "/ModDate", "/SourceModified", "/Trapped"};
  const uint8_t* q = dict.body;
  int32_t depth = 0;
  while (NextKey(&q, dict.end, &depth)) {
    int32_t kind = FindKeywordInTable(kKnown, 9, q, dict.end);
    // These keys, /Trapped among them, are recognised only to be skipped; otherwise they would
    // come in as custom entries.
    const bool date = kind < 0 && FindKeywordInTable(kDates, 4, q, dict.end) >= 0;
    const uint8_t* nameStart = q;
    q = SkipNameChars(q, dict.end);
    const uint8_t* value = SkipSpacesAndComments(q, dict.end);
    const uint8_t* behind = SkipValueToken(value, dict.end);
    if (date || (kind >= 0 && kKinds[kind] < 0)) {
      q = behind;
      continue;
    }
    auto* entry = docInfo.entries.AddNew();
    if (entry == nullptr) return kOutOfMemory;
    if (kind >= 0) {
      entry->key = kKinds[kind];
    } else {
      entry->key = kInfoCustom;
      const uint8_t* after;
      // A custom key that does not parse ends the reading without an error, and the entries before
      // it stay. A value that does not read as text costs only its own entry.
      if (entry->customKey.Parse(nameStart, dict.end, &after) < 0) {
        docInfo.entries.PopDelete();
        return 0;
      }
    }
    if (!ReadTextString(value, dict.end, dict, entry->value)) {
      docInfo.entries.PopDelete();
    } else if (entry->key == kInfoCustom) {
      // Control characters in a custom key become spaces. The cast keeps bytes from 0x80 up from
      // comparing as negative where char is signed.
      for (uint32_t i = 0; i < entry->customKey.Length(); ++i)
        if (static_cast<uint8_t>(entry->customKey.text[i]) < 0x20) entry->customKey.text[i] = ' ';
    }
    q = behind;
  }
  return 0;
}

// Keeps the whole number in sigFlags but returns only its lowest bit: /SigFlags 3 stores 3 and
// returns 1, while 2 returns 0. Without a readable entry the value already held decides.
int32_t CPDFParser::GetSigFlags() {
  if (acroFormPos == nullptr) return 0;
  if (const uint8_t* p = FindDictKey("/SigFlags", acroForm.body, acroForm.end)) {
    int32_t value;
    if (ReadIntValue(p, acroForm.end, &value)) sigFlags = value;
  }
  return sigFlags & 1;
}

}  // namespace ZADADU
