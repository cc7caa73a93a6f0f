// The catalog's document-level objects taken into the output document once
// per import file: the driver with its fixed order, and the XFA packets, the
// collection dictionary, output intents, page labels and the Info entries.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/pdf_name.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/keyed_entries.h"
#include "import/pdf_import.h"
#include "import/text_strings.h"
#include "output/embedded_file.h"
#include "output/field.h"
#include "output/icc_profile.h"
#include "output/output_intent.h"
#include "output/page.h"

namespace ZADADU {

namespace {

bool IsFatal(EngineResult r) noexcept { return r < 0 && (ErrorCategory(r) & kErrFatal) != 0; }

bool IsDictStart(const uint8_t* p, const uint8_t* end) { return end - p >= 2 && p[0] == '<' && p[1] == '<'; }

// Where an array begins, following a reference; in becomes the object
// that holds it. Null when no array stands there.
const uint8_t* ArrayStart(CPDFImport& importer, const uint8_t* p, const uint8_t** end, ObjectText* in) {
  bool followed = false;
  const ObjectText outer = *in;
  if (!importer.Follow(&p, end, in, &followed)) return nullptr;
  if (!followed) *in = outer;
  p = SkipSpacesAndComments(p, *end);
  return p < *end && *p == '[' ? p + 1 : nullptr;
}

}  // namespace

EngineResult CPDFImport::ImportCatalogObjects() {
  if ((state & kStateCatalogImported) != 0) return 0;
  state |= kStateCatalogImported;
  if (document == nullptr) return kNoImportFile;
  // Steps whose failure stops the run only when it is fatal.
  auto soft = [](EngineResult r) { return IsFatal(r) ? r : 0; };
  EngineResult r = ImportXFA();
  if (r < 0) return r;
  if (document->acroForm.fields.GetCount() > 0 && (r = ImportCalcOrder(document->acroForm)) < 0) return r;
  if ((r = soft(ImportBookmarks())) < 0) return r;
  if ((r = soft(ImportEmbeddedFiles())) < 0) return r;
  if ((r = ImportCollection()) < 0) return r;
  if ((r = soft(ImportJavaScripts())) < 0) return r;
  if (!ImportOpenAction()) return kOutOfMemory;
  if (GetNeedAppearances()) document->needAppearances = 1;
  if ((r = soft(ImportOutputIntents())) < 0) return r;
  if ((r = ImportNamedTemplates()) < 0) return r;
  if (document->acroForm.sigFieldIndex < 0) document->acroForm.sigFieldIndex = GetFirstSigField();
  if ((r = soft(RegisterImportedObjects())) < 0) return r;
  return ImportCopyObjects();
}

EngineResult CPDFImport::ImportCopyObjects() {
  if (document == nullptr) return kNoImportFile;
  if (const EngineResult r = ImportPageLabels(); IsFatal(r)) return r;
  return ImportStructTree();
}

bool CPDFImport::GetNeedAppearances() {
  if (acroFormPos == nullptr) return false;
  const uint8_t* p = FindDictKey("/NeedAppearances", acroForm.body, acroForm.end);
  return p != nullptr && ReadBoolean(p, acroForm.end);
}

EngineResult CPDFImport::RegisterImportedObjects() {
  if ((importFlags & 0x8000) == 0) return 0;
  for (int32_t i = 0; i < docInfo.entries.GetCount(); ++i)
    if (const EngineResult r = document->docInfo.AddImported(*docInfo.entries[i]); r < 0) return r;
  return 0;
}

EngineResult CPDFImport::ImportXFA() {
  if (xfaPos == nullptr) return 0;
  const uint8_t* p = xfaPos;
  const uint8_t* end = acroForm.end;
  ObjectText in = acroForm;
  bool followed = false;
  if (!Follow(&p, &end, &in, &followed)) return 0;
  if (!followed) in = acroForm;
  p = SkipSpacesAndComments(p, end);
  auto& packets = document->acroForm.xfaStreams;
  auto add = [&](uint32_t number, DualString* name) -> EngineResult {
    ObjectText object;
    if (!GetObject(number, &object)) return kObjectNotFound;
    std::unique_ptr<XfaStream> packet(new (std::nothrow) XfaStream);
    if (!packet) return kOutOfMemory;
    const EngineResult r = ReadStreamObject(object, packet->data);
    if (r < 0) return r;
    if (name != nullptr) name->MoveTo(packet->name);
    try {
      packets.push_back(std::move(packet));
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    return 0;
  };
  if (p >= end || *p != '[') {
    // One stream: the object itself when the value was a reference.
    if (!followed) return 0;
    uint32_t n, g;
    const uint8_t* q = SkipSpacesAndComments(xfaPos, acroForm.end);
    if (!ParseReference(q, acroForm.end, nullptr, &n, &g)) return 0;
    return add(n, nullptr);
  }
  ++p;
  for (;;) {
    p = SkipSpacesAndComments(p, end);
    if (p >= end || (*p != '(' && *p != '<')) break;
    DualString name;
    const uint8_t* behind = SkipValueToken(p, end);
    if (behind <= p) break;
    ReadTextString(p, end, in, name);
    p = SkipSpacesAndComments(behind, end);
    uint32_t n, g;
    if (!ParseReference(p, end, &p, &n, &g)) break;
    if (const EngineResult r = add(n, &name); r < 0) return r;
  }
  return 0;
}

EngineResult CPDFImport::ImportCollection() {
  if (collectionPos == nullptr || document->collection || (importFlags & 0x400000) == 0) return 0;
  if ((importFlags & 0x10000000) != 0) {
    document->flags.embeddedFilesDropped = true;
    return 0;
  }
  ObjectText dict;
  if (!ResolveDictionary(collectionPos, catalogEnd, catalog, &dict)) return 0;
  std::unique_ptr<Collection> collection(new (std::nothrow) Collection);
  if (!collection) return kOutOfMemory;
  collection->id.word = 0x40000000;
  static const char* const kKeys[] = {"/D", "/Schema", "/Sort", "/Type", "/View"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 5, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    switch (key) {
      case 0: {
        auto name = std::make_unique<DualString>();
        if (ReadTextString(v, dict.end, dict, *name)) collection->initialDocument = std::move(name);
        break;
      }
      case 1: error = ImportCollectionSchema(*collection, dict, v, dict.end); break;
      case 2: error = ImportCollectionSort(*collection, dict, v, dict.end); break;
      case 4:
        if (v + 1 < dict.end && *v == '/') {
          const uint8_t c = v[1];
          if (c == 'D') collection->view = 1;
          else if (c == 'T') collection->view = 2;
          else if (c == 'H') collection->view = 3;
        }
        break;
      default: break;
    }
    return SkipValueToken(v, dict.end);
  });
  if (error < 0) return error;
  document->collection = std::move(collection);
  return 0;
}

EngineResult CPDFImport::ImportCollectionSchema(Collection& collection, const ObjectText& holder, const uint8_t* p,
                                                const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return 0;
  std::unique_ptr<CObjList<CollectionField>> fields(new (std::nothrow) CObjList<CollectionField>(10));
  if (!fields) return kOutOfMemory;
  const EngineResult r = ReadKeyedEntries(dict.body, dict.end, *fields, [&](CollectionField& field, const uint8_t* v) {
    return ImportCollectionField(field, dict, v, dict.end);
  });
  if (r < 0) return r;
  collection.schema = std::move(fields);
  return 0;
}

EngineResult CPDFImport::ImportCollectionField(CollectionField& field, const ObjectText& holder, const uint8_t* p,
                                               const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return 0;
  static const char* const kKeys[] = {"/E", "/N", "/O", "/Subtype", "/Type", "/V"};
  static const char* const kSubtypes[] = {"/CreationDate", "/Desc", "/F", "/ModDate", "/Size", "/D", "/N", "/S"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 6, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    switch (key) {
      case 0: field.editable = ReadBoolean(v, dict.end); break;
      case 1: ReadTextString(v, dict.end, dict, field.name); break;
      case 2: {
        int32_t order;
        if (ReadIntValue(v, dict.end, &order)) field.column = order;
        break;
      }
      case 3: {
        const uint8_t* n = v;
        const int32_t type = MatchKeywordAdvance(kSubtypes, 8, &n, dict.end);
        if (type < 0) error = kReadError;
        else field.type = type;
        break;
      }
      case 5: field.visible = ReadBoolean(v, dict.end); break;
      default: break;
    }
    return SkipValueToken(v, dict.end);
  });
  return error;
}

EngineResult CPDFImport::ImportCollectionSort(Collection& collection, const ObjectText& holder, const uint8_t* p,
                                              const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return 0;
  std::unique_ptr<CObjList<CollectionSortKey>> keys(new (std::nothrow) CObjList<CollectionSortKey>(10));
  if (!keys) return kOutOfMemory;
  bool creating = true;  // the first of /S and /A creates the keys
  bool surplus = false;
  static const char* const kKeys[] = {"/A", "/S"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 2, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0 || surplus) return nullptr;
    const uint8_t* v = q;
    const uint8_t* vEnd = dict.end;
    if (!Follow(&v, &vEnd, nullptr)) return SkipValueToken(q, dict.end);
    v = SkipSpacesAndComments(v, vEnd);
    const bool array = v < vEnd && *v == '[';
    const uint8_t* a = array ? v + 1 : v;
    const bool fill = !creating;
    creating = false;
    int32_t index = 0;
    for (;;) {
      a = SkipSpacesAndComments(a, vEnd);
      if (a >= vEnd || *a == ']') break;
      CollectionSortKey* target = nullptr;
      if (fill) {
        if (index >= keys->GetCount()) {
          surplus = true;
          break;
        }
        target = (*keys)[index];
      } else {
        target = keys->AddNew();
        if (target == nullptr) {
          error = kOutOfMemory;
          break;
        }
      }
      ++index;
      const uint8_t* behind = SkipValueToken(a, vEnd);
      if (key == 0) {
        target->ascending = IsKeywordAt("true", a, vEnd);
      } else if (*a == '/') {
        if (target->key.Parse(a, vEnd, nullptr) < 0 && !fill) keys->PopDelete();
      }
      if (!array || behind <= a) break;
      a = behind;
    }
    return SkipValueToken(q, dict.end);
  });
  if (error < 0) return error;
  collection.sortKeys = std::move(keys);
  return 0;
}

namespace {

// "()" or "<>", spaces allowed inside.
bool IsEmptyString(const uint8_t* p, const uint8_t* end) {
  if (p >= end || (*p != '(' && *p != '<')) return false;
  const uint8_t close = *p == '(' ? ')' : '>';
  if (*p == '<' && p + 1 < end && p[1] == '<') return false;
  p = SkipSpacesAndComments(p + 1, end);
  return p < end && *p == close;
}

}  // namespace

EngineResult CPDFImport::ImportOutputIntents() {
  if (outputIntentsPos == nullptr || document->outputIntents.GetCount() > 0) return 0;
  const uint8_t* end = catalogEnd;
  ObjectText in = catalog;
  const uint8_t* p = ArrayStart(*this, outputIntentsPos, &end, &in);
  if (p == nullptr) return 0;
  // One intent; what it lacks or cannot read leaves it out.
  auto importOne = [&](const ObjectText& dict) -> EngineResult {
    const uint8_t* id = FindDictKey("/OutputConditionIdentifier", dict.body, dict.end);
    if (id == nullptr) return 0;
    CObjList<COutputIntent>& intents = document->outputIntents;
    COutputIntent* intent = intents.AddNew();
    if (intent == nullptr) return kOutOfMemory;
    // Every intent keeps an identifier: one given as a name by its text,
    // an empty string (or one that does not read as text) as empty text.
    if (!ReadTextString(id, dict.end, dict, intent->outputConditionId)) {
      PDFName name;
      const uint8_t* v = SkipSpacesAndComments(id, dict.end);
      const EngineResult r = v < dict.end && *v == '/' ? name.Parse(v, dict.end, nullptr) : kNullString;
      if (r == kOutOfMemory || (r >= 0 ? intent->outputConditionId.SetA(name.text + 1, name.Length() - 1)
                                       : intent->outputConditionId.SetA("", 0)) < 0) {
        intents.PopDelete();
        return kOutOfMemory;
      }
    }
    // An empty description stays one rather than falling back to the
    // identifier.
    if (const uint8_t* q = FindDictKey("/Info", dict.body, dict.end);
        q != nullptr && (!ReadTextString(q, dict.end, dict, intent->info) || intent->info.IsEmpty()) &&
        IsEmptyString(SkipSpacesAndComments(q, dict.end), dict.end) && intent->info.SetA("", 0) < 0) {
      intents.PopDelete();
      return kOutOfMemory;
    }
    if (const uint8_t* q = FindDictKey("/OutputCondition", dict.body, dict.end))
      ReadTextString(q, dict.end, dict, intent->outputCondition);
    if (const uint8_t* q = FindDictKey("/RegistryName", dict.body, dict.end))
      ReadTextString(q, dict.end, dict, intent->registryName);
    if (const uint8_t* q = FindDictKey("/S", dict.body, dict.end)) {
      q = SkipSpacesAndComments(q, dict.end);
      if (q < dict.end && *q == '/' && intent->subtype.Parse(q, dict.end, nullptr) == kOutOfMemory) {
        intents.PopDelete();
        return kOutOfMemory;
      }
    }
    // Without a profile the condition is known by its identifier in the
    // registry; a profile that is there but cannot be read leaves it out.
    const uint8_t* q = FindDictKey("/DestOutputProfile", dict.body, dict.end);
    if (q == nullptr) return 0;
    uint32_t n = 0, g = 0;
    ObjectText profile;
    if (!ParseReference(SkipSpacesAndComments(q, dict.end), dict.end, nullptr, &n, &g) || !GetObject(n, &profile)) {
      intents.PopDelete();
      return 0;
    }
    if (const EngineResult r = ReadStreamObject(profile, intent->profile); r <= 0) {
      intents.PopDelete();
      return IsFatal(r) ? r : 0;
    }
    ICCProfileHeader header;
    intent->profile.Seek(0);
    if (header.ReadFromBuffer(intent->profile) < 0) {
      intents.PopDelete();
      return 0;
    }
    intent->colorKind = header.colorKind;
    int32_t components = 0;
    const uint8_t* dictEnd =
        profile.body < profile.end && *profile.body == '<' ? SkipDictOrHexString(profile.body, profile.end) : profile.end;
    const uint8_t* np = FindDictKey("/N", profile.body, dictEnd);
    if (np == nullptr || !ReadIntValue(np, dictEnd, &components)) {
      intents.PopDelete();
      return 0;
    }
    intent->n = components;
    intent->profile.Seek(intent->profile.GetBufferSize());
    return 0;
  };
  for (;;) {
    p = SkipSpacesAndComments(p, end);
    if (p >= end || *p == ']') return 0;
    const uint8_t* behind = SkipValueToken(p, end);
    if (behind <= p) return 0;
    ObjectText dict;
    const bool isDict = ResolveDictionary(p, end, in, &dict);
    p = behind;
    // An intent that cannot come is left out; the ones after it still come.
    if (isDict)
      if (const EngineResult r = importOne(dict); r < 0) return r;
  }
}

namespace {

// The range that labels page, null when none does.
const PageLabel* LabelRangeOf(const CObjList<PageLabel>& ranges, int32_t page) {
  const PageLabel* found = nullptr;
  for (const PageLabel* range : ranges)
    if (range->startPage <= page && (found == nullptr || range->startPage >= found->startPage)) found = range;
  return found;
}

// What a page shows: a range's style and prefix with a number, or (no
// range) its decimal page number.
struct ShownLabel {
  const PageLabel* range = nullptr;
  int64_t number = 0;
};

ShownLabel LabelShown(const CObjList<PageLabel>& ranges, int32_t page, int32_t pageNumber) {
  const PageLabel* range = LabelRangeOf(ranges, page);
  if (range == nullptr) return ShownLabel{nullptr, pageNumber};
  const int64_t first = range->firstNumber >= 1 ? range->firstNumber : 1;
  return ShownLabel{range, first + (page - range->startPage)};
}

bool SameLabelStyle(const ShownLabel& a, const ShownLabel& b) {
  const int32_t styleA = a.range != nullptr ? a.range->style : 0, styleB = b.range != nullptr ? b.range->style : 0;
  const bool prefixA = a.range != nullptr && !a.range->prefix.IsEmpty();
  const bool prefixB = b.range != nullptr && !b.range->prefix.IsEmpty();
  if (styleA != styleB || prefixA != prefixB) return false;
  return !prefixA || a.range->prefix.Equals(b.range->prefix);
}

}  // namespace

// Each page of the file that came, one by one, as a template placed or with
// its whole file, takes the label it has in the file to where it went. The
// file's labels are read once: pages that came before are labelled then,
// later ones as they come.
EngineResult CPDFImport::ImportPageLabels() {
  ImportedObjects* imported = document->Imported();
  if (imported == nullptr) return kOutOfMemory;
  if (!imported->fileLabels) {
    if ((importFlags & 0x20) == 0) return 0;
    // The file's ranges are read into the document's list for a moment.
    CObjList<PageLabel>& labels = document->pageLabels;
    CObjList<PageLabel> own(4);
    labels.MoveTo(&own);
    EngineResult r = 0;
    if (pageLabelsPos != nullptr) {
      std::unordered_set<uint32_t> visited;
      bool first = true;
      r = WalkNumberTree(catalog, pageLabelsPos, catalogEnd, 0, visited,
                         [&](int32_t key, const ObjectText& in, const uint8_t* p, const uint8_t* end) {
                           // The first range starts on the first page.
                           if (key < 0 || (first && key != 0)) return kBadDictionary;
                           first = false;
                           return ImportPageLabel(key, in, p, end);
                         });
    }
    std::shared_ptr<CObjList<PageLabel>> file(new (std::nothrow) CObjList<PageLabel>(4));
    if (file) labels.MoveTo(file.get());
    labels.DeleteAll(true);
    own.MoveTo(&labels);
    if (!file) return kOutOfMemory;
    if (r < 0) {
      file->DeleteAll(true);
      if (IsFatal(r)) return r;
    }
    imported->fileLabels = std::move(file);
  }
  // The pages of the file's runs that have not taken their label yet.
  std::vector<std::pair<const CPage*, int32_t>> landed;
  try {
    // In the order they came (a page drawn there again comes again), each
    // not labelled before.
    std::vector<RunLanding*> due;
    for (const auto& [run, index] : imported->unlabelled) {
      if (run >= imported->runs.size() || static_cast<size_t>(index) >= imported->runs[run].size()) continue;
      RunLanding& landing = imported->runs[run][static_cast<size_t>(index)];
      if (landing.page == nullptr || landing.labelled) continue;
      landed.emplace_back(landing.page, index);
      due.push_back(&landing);
    }
    for (RunLanding* landing : due) landing->labelled = true;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  imported->unlabelled.clear();
  return LabelImportedPages(*document, *imported->fileLabels, landed);
}

EngineResult LabelImportedPages(CPDF& document, const CObjList<PageLabel>& file,
                                const std::vector<std::pair<const CPage*, int32_t>>& landed) {
  CObjList<PageLabel>& labels = document.pageLabels;
  // Neither labels anything: every page shows its number.
  if (landed.empty() || (labels.GetCount() == 0 && file.GetCount() == 0)) return 0;
  const int32_t count = document.pages.GetCount();
  if (count == 0) return 0;
  // Where what the pages show changes: from each such page on, the label
  // goes on by one a page. The document's ranges in page order (of two
  // starting on one page the later holds; own), each landed page and the
  // page behind it (changes).
  struct Change {
    int32_t page = 0;
    ShownLabel shown;
    int32_t own = -1;  // the document's range starting here unchanged: its index in labels
  };
  std::vector<Change> own, landings, changes;
  std::vector<PageLabel*> made;  // owned until they join the list
  struct FreeMade {
    std::vector<PageLabel*>& made;
    ~FreeMade() {
      for (PageLabel* range : made) delete range;
    }
  } freeMade{made};
  try {
    std::vector<int32_t> starts;
    for (int32_t i = 0; i < labels.GetCount(); ++i)
      if (labels[i]->startPage < count) starts.push_back(i);
    auto earlier = [&](int32_t a, int32_t b) { return labels[a]->startPage < labels[b]->startPage; };
    if (!std::is_sorted(starts.begin(), starts.end(), earlier)) std::stable_sort(starts.begin(), starts.end(), earlier);
    if (starts.empty() || labels[starts.front()]->startPage > 0) own.push_back(Change{0, ShownLabel{nullptr, 1}});
    for (const int32_t i : starts) {
      const PageLabel* range = labels[i];
      const Change change{range->startPage, ShownLabel{range, range->firstNumber >= 1 ? range->firstNumber : 1}, i};
      if (!own.empty() && own.back().page == range->startPage)
        own.back() = change;
      else
        own.push_back(change);
    }
    for (const auto& [page, source] : landed) {
      const int32_t at = page->listIndex - 1;
      if (at < 0 || at >= count || document.pages[at] != page) continue;
      landings.push_back(Change{at, LabelShown(file, source, at + 1)});
    }
    // Of two landings on one page the later holds.
    std::stable_sort(landings.begin(), landings.end(), [](const Change& a, const Change& b) { return a.page < b.page; });
    size_t kept = 0;
    for (const Change& c : landings) {
      if (kept > 0 && landings[kept - 1].page == c.page) --kept;
      landings[kept++] = c;
    }
    landings.resize(kept);
    // Both walked in page order: a landed page, the page behind it as its
    // own range shows it, and the own range starts.
    size_t o = 0, l = 0;
    int32_t behind = -1;  // the page behind the last landing, still to add
    for (;;) {
      int32_t i = INT32_MAX;
      if (o < own.size()) i = own[o].page;
      if (l < landings.size()) i = std::min(i, landings[l].page);
      if (behind >= 0) i = std::min(i, behind);
      if (i == INT32_MAX) break;
      if (l < landings.size() && landings[l].page == i) {
        changes.push_back(landings[l]);
        behind = i + 1 < count ? i + 1 : -1;
        ++l;
        while (o < own.size() && own[o].page <= i) ++o;
        continue;
      }
      if (o < own.size() && own[o].page == i) {
        changes.push_back(own[o++]);
      } else {
        const Change& c = own[o - 1];  // the own range holding page i
        changes.push_back(Change{i, ShownLabel{c.shown.range, c.shown.number + (i - c.page)}});
      }
      if (behind == i) behind = -1;
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // The ranges anew: one where a page does not go on from the one before.
  // A range of the document that stays as it was moves over; its others go.
  std::vector<PageLabel*> result;
  std::vector<bool> moved;
  try {
    moved.assign(static_cast<size_t>(labels.GetCount()), false);
    for (size_t k = 0; k < changes.size(); ++k) {
      const int32_t i = changes[k].page;
      const ShownLabel& s = changes[k].shown;
      if (k > 0) {
        const ShownLabel before{changes[k - 1].shown.range,
                                changes[k - 1].shown.number + (i - 1 - changes[k - 1].page)};
        if (SameLabelStyle(s, before) &&
            (s.number == before.number + 1 || (s.range != nullptr && s.range->style == kPageLabelNoNumbers)))
          continue;
      }
      PageLabel fresh;
      fresh.startPage = i;
      if (s.range == nullptr) {
        fresh.firstNumber = static_cast<int32_t>(s.number);
      } else {
        fresh.style = s.range->style;
        const bool numbered = s.range->style != kPageLabelNoNumbers && s.number <= INT32_MAX;
        // A range that starts at its own first number keeps it as it was given.
        const bool asGiven = s.number == 1 && s.range->firstNumber < 1;
        fresh.firstNumber = numbered && !asGiven ? static_cast<int32_t>(s.number) : -1;
      }
      const int32_t same = changes[k].own;
      if (same >= 0 && labels[same]->style == fresh.style && labels[same]->firstNumber == fresh.firstNumber) {
        moved[static_cast<size_t>(same)] = true;
        result.push_back(labels[same]);
        continue;
      }
      made.reserve(made.size() + 1);
      std::unique_ptr<PageLabel> range(MemMayAllocate() ? new (std::nothrow) PageLabel : nullptr);
      if (!range) return kOutOfMemory;
      range->startPage = fresh.startPage;
      range->style = fresh.style;
      range->firstNumber = fresh.firstNumber;
      if (s.range != nullptr && !s.range->prefix.IsEmpty() && s.range->prefix.CopyTo(range->prefix) < 0)
        return kOutOfMemory;
      result.push_back(range.get());
      made.push_back(range.release());
    }
    // Ranges the document keeps for pages to come stay.
    for (int32_t i = 0; i < labels.GetCount(); ++i) {
      if (labels[i]->startPage < count) continue;
      moved[static_cast<size_t>(i)] = true;
      result.push_back(labels[i]);
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // The new list holds all from its first growth on; only then do the
  // ranges change hands.
  CObjList<PageLabel> ranges(static_cast<int32_t>(result.size()) + 1);
  for (PageLabel* range : result)
    if (ranges.PushRaw(range) < 0) {
      while (ranges.GetCount() > 0) ranges.Detach(ranges.GetCount() - 1);
      return kOutOfMemory;
    }
  made.clear();
  CObjList<PageLabel> old;
  labels.MoveTo(&old);
  for (int32_t i = old.GetCount() - 1; i >= 0; --i) {
    PageLabel* range = old.Detach(i);
    if (!moved[static_cast<size_t>(i)]) delete range;
  }
  // Plain numbers from 1 on are what no labels show.
  const PageLabel* only = ranges.GetCount() == 1 ? ranges[0] : nullptr;
  if (only != nullptr && only->style == 0 && only->firstNumber <= 1 && only->prefix.IsEmpty()) ranges.DeleteAll(true);
  ranges.MoveTo(&labels);
  return 0;
}

EngineResult CPDFImport::ImportPageLabel(int32_t firstPage, const ObjectText& holder, const uint8_t* p,
                                         const uint8_t* end) {
  ObjectText dict;
  if (IsBrokenReference(p, end)) return kObjectNotFound;
  if (!ResolveDictionary(p, end, holder, &dict)) return kBadDictionary;
  if (firstPage < 0) return kBadDictionary;
  PageLabel* label = document->pageLabels.AddNew();
  if (label == nullptr) return kOutOfMemory;
  label->startPage = firstPage;
  label->style = kPageLabelNoNumbers;
  static const char* const kKeys[] = {"/P", "/S", "/St", "/Type"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 4, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    if (key == 0) {
      ReadTextString(v, dict.end, dict, label->prefix);
    } else if (key == 1) {
      static const char kLetters[] = "DRrAa";
      const char* found = v + 1 < dict.end && *v == '/' && v[1] != 0 ? std::strchr(kLetters, v[1]) : nullptr;
      if (found == nullptr) error = kBadDictionary;
      else label->style = static_cast<int32_t>(found - kLetters);
    } else if (key == 2) {
      int32_t start;
      if (!ReadIntValue(v, dict.end, &start)) error = kBadDictionary;
      else label->firstNumber = start < 1 ? -1 : start;
    }
    return SkipValueToken(v, dict.end);
  });
  return error;
}

EngineResult CPDFImport::ReadThreadTitle(uint32_t number, DualString& title) {
  ObjectText thread;
  if (!GetObject(number, &thread)) return kObjectNotFound;
  const uint8_t* body = SkipSpacesAndComments(thread.body, thread.end);
  if (!IsDictStart(body, thread.end)) return kBadObject;
  const uint8_t* end = SkipDictOrHexString(body, thread.end);
  const uint8_t* info = FindDictKey("/I", body, end);
  ObjectText dict;
  if (info == nullptr || !ResolveDictionary(info, end, thread, &dict)) return kBadObject;
  const uint8_t* t = FindDictKey("/Title", dict.body, dict.end);
  if (t == nullptr || !ReadTextString(t, dict.end, dict, title)) return kBadObject;
  return 0;
}

}  // namespace ZADADU
