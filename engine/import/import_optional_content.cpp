// Optional content of an imported file: the groups and membership
// dictionaries that forms, images and /Properties resources name become
// records of the document, one per source object, and the source's
// /OCProperties (configurations, order, locked and OFF lists) comes with
// the first of them. Groups may be merged by name with the document's.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/optional_content.h"

namespace ZADADU {

namespace {

// A single "<" would open a hex string, so both bytes are needed.
bool IsDictStart(const uint8_t* p, const uint8_t* end) { return end - p >= 2 && p[0] == '<' && p[1] == '<'; }

// Appends the group unless the list holds it (searched from both ends).
EngineResult AppendOnce(OCGroupRefs& list, OCGroup* group) {
  // Two positions move towards each other, so every slot is looked at in half as many rounds: a
  // list of 5 is tested as 0 and 4, 1 and 3, then 2. An empty list skips the loop.
  for (int32_t low = 0, high = list.GetCount() - 1; low <= high; ++low, --high)
    if (list[low] == group || list[high] == group) return 0;
  return list.Push(group) < 0 ? kOutOfMemory : 0;
}

// "/ON" 1, "/OFF" 0, else kOCUnset.
int32_t OnOffValue(const uint8_t* p, const uint8_t* end) {
  p = SkipSpacesAndComments(p, end);
  if (IsKeywordAt("/ON", p, end)) return 1;
  // The usage readers below test the result for 1, so any value other than /ON counts there as
  // off.
  if (IsKeywordAt("/OFF", p, end)) return 0;
  return kOCUnset;
}

// Nested order, radio-button and expression arrays go no deeper.
constexpr int32_t kMaxOCArrayDepth = 64;

// MCIDs of kept property lists up to here are left free for the engine's
// own tags of the stream; larger ones are left to chance.
constexpr uint32_t kMaxKeptMCID = 1u << 20;

}  // namespace

// The dictionary at p, directly or by reference: 1, 0 for a reference
// that leads nowhere, 173 for anything else.
EngineResult CPDFImport::OCDictionary(const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                                      ObjectText* dict) {
  // A copy is followed, so the caller's holder is left alone.
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return 0;
  return ResolveDictionary(p, end, in, dict) ? 1 : kObjectNotFound;
}

// Finds a group to merge with, or null. Where several bear the name, the one nearest either end of
// the list is taken, the front one first.
OCGroup* CPDFImport::FindOCGroupByName(const DualString& name) const {
  if (document == nullptr) return nullptr;
  const CObjList<OCGroup>& groups = document->optionalContent.groups;
  // The same list also holds membership records and kept property lists, so kind and use are
  // tested before the name.
  auto matches = [&](OCGroup* g) { return g->kind == kOCGroup && g->header.InUse() && g->name.Compare(name) == 0; };
  for (int32_t low = 0, high = groups.GetCount() - 1; low <= high; ++low, --high) {
    if (matches(groups[low])) return groups[low];
    if (matches(groups[high])) return groups[high];
  }
  return nullptr;
}

// Adds bits to what intent already holds and clears none, so a config read from two sources
// gathers the intents of both. Names it does not know are passed over.
void CPDFImport::ImportOCIntent(uint8_t& intent, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return;
  p = SkipSpacesAndComments(p, end);
  const uint8_t* stop = end;
  if (p < end && *p == '[') {
    stop = SkipArray(p, end);
    ++p;
  } else {
    // For a single name the scan stops behind that one token; otherwise the next key of the
    // dictionary would be read as another intent.
    stop = SkipValueToken(p, end);
  }
  // The writers' bits: 2 Design, 4 with View, 8 All (with 2).
  for (p = SkipSpacesAndComments(p, stop); p < stop && *p == '/'; p = SkipSpacesAndComments(SkipNameChars(p, stop), stop)) {
    if (IsKeywordAt("/All", p, stop)) intent |= OCConfig::kIntentAll | OCConfig::kIntentSet;
    else if (IsKeywordAt("/Design", p, stop)) intent |= OCConfig::kIntentSet;
    else if (IsKeywordAt("/View", p, stop)) intent |= OCConfig::kIntentDesignView;
  }
}

// Fills one usage record from its sub-dictionaries. A value that is no dictionary is skipped, and
// several parts are kept only when the entries they depend on are there.
EngineResult CPDFImport::ImportOCUsage(OCUsage& usage, const ObjectText& holder, const uint8_t* p,
                                       const uint8_t* end) {
  ObjectText dict;
  if (const EngineResult r = OCDictionary(holder, p, end, &dict); r <= 0) return r;
  static const char* const kKeys[] = {"/CreatorInfo", "/Export", "/Language", "/PageElement",
                                      "/Print",       "/User",   "/View",     "/Zoom"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 8, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    // Taken up front, so that every way out of the switch goes on behind the whole value.
    const uint8_t* behind = SkipValueToken(q, dict.end);
    ObjectText sub;
    if (error < 0 || !ResolveDictionary(q, dict.end, dict, &sub)) return behind;
    auto value = [&](const char* name) { return FindDictKey(name, sub.body, sub.end); };
    switch (key) {
      case 0: {
        auto info = std::make_unique<OCCreatorInfo>();
        const uint8_t* creator = value("/Creator");
        const uint8_t* subtype = value("/Subtype");
        if (creator != nullptr) ReadTextString(creator, sub.end, sub, info->creator);
        if (subtype != nullptr) {
          const uint8_t* s = SkipSpacesAndComments(subtype, sub.end);
          // The name is tried first; only if that fails is the value read as text.
          if (info->subtype.Parse(s, sub.end, nullptr) < 0) {
            // A subtype written as a string is taken as the name.
            DualString text;
            if (ReadTextString(s, sub.end, sub, text) && text.ansi != nullptr && text.length > 0) {
              // The parser expects a name as it stands in a file, so the slash is put in front:
              // the string (Artwork) is read as /Artwork.
              std::string name = "/";
              name.append(text.ansi, text.length);
              info->subtype.Parse(reinterpret_cast<const uint8_t*>(name.data()),
                                  reinterpret_cast<const uint8_t*>(name.data() + name.size()), nullptr);
            }
          }
        }
        // Creator and subtype are kept together or not at all.
        if (info->creator.length > 0 && !info->subtype.IsEmpty()) usage.creatorInfo = std::move(info);
        break;
      }
      case 1:
        // A present key always settles the state as 1 or 0; it stays unset only when the key is
        // absent.
        if (const uint8_t* v = value("/ExportState")) usage.exportState = OnOffValue(v, sub.end) == 1 ? 1 : 0;
        break;
      case 2: {
        auto language = std::make_unique<OCLanguage>();
        if (const uint8_t* v = value("/Lang")) ReadTextString(v, sub.end, sub, language->lang);
        if (const uint8_t* v = value("/Preferred")) language->preferred = OnOffValue(v, sub.end) == 1 ? 1 : 0;
        // A /Preferred entry without a language has nothing to apply to and is dropped with the
        // record.
        if (language->lang.length > 0) usage.language = std::move(language);
        break;
      }
      case 3: {
        const uint8_t* v = value("/Subtype");
        // The spelling /SubType is accepted too, but only when /Subtype is absent.
        if (v == nullptr) v = value("/SubType");
        if (v == nullptr) break;
        static const char* const kElements[] = {"/BG", "/FG", "/HF", "/L"};
        const int32_t element = FindKeywordInTable(kElements, 4, SkipSpacesAndComments(v, sub.end), sub.end);
        // An unknown element leaves the value as it was, which the caller reads as not given.
        if (element >= 0) usage.pageElement = element;
        break;
      }
      case 4: {
        auto print = std::make_unique<OCPrint>();
        if (const uint8_t* v = value("/Subtype")) {
          auto name = std::make_unique<PDFName>();
          if (name->Parse(SkipSpacesAndComments(v, sub.end), sub.end, nullptr) >= 0) print->subtype = std::move(name);
        }
        if (const uint8_t* v = value("/PrintState")) print->printState = OnOffValue(v, sub.end) == 1 ? 1 : 0;
        // Either entry is enough here: a subtype without a state is kept, and so is a state
        // without a subtype.
        if (print->subtype || print->printState != kOCUnset) usage.print = std::move(print);
        break;
      }
      case 5: {
        auto users = std::make_unique<CObjList<DualString>>(2);
        int32_t type = -1;
        if (const uint8_t* v = value("/Type")) {
          static const char* const kTypes[] = {"/Ind", "/Org", "/Ttl"};
          type = FindKeywordInTable(kTypes, 3, SkipSpacesAndComments(v, sub.end), sub.end);
        }
        if (const uint8_t* v = value("/Name")) {
          const uint8_t* n = v;
          const uint8_t* nEnd = sub.end;
          ObjectText in = sub;
          // /Name may be one string or an array of them. One loop serves both: for a single string
          // it starts at the value and stops behind it.
          if (Follow(&n, &nEnd, &in)) {
            n = SkipSpacesAndComments(n, nEnd);
            const bool several = n < nEnd && *n == '[';
            const uint8_t* stop = several ? SkipArray(n, nEnd) : SkipValueToken(n, nEnd);
            for (const uint8_t* at = several ? n + 1 : n; at < stop;) {
              at = SkipSpacesAndComments(at, stop);
              if (at >= stop || *at == ']') break;
              auto text = std::make_unique<DualString>();
              const uint8_t* next = SkipValueToken(at, stop);
              // An element that is no string is passed over. A string goes to the list, which
              // takes the object over.
              if (ReadTextString(at, stop, in, *text) && users->Push(text.release()) == nullptr) {
                error = kOutOfMemory;
                break;
              }
              // No progress ends the loop, so a malformed token can't hold it.
              if (next <= at) break;
              at = next;
            }
          }
        }
        // Names without a known type are dropped, and so is a type without names.
        if (type >= 0 && users->GetCount() > 0) {
          usage.userType = type;
          usage.user = std::move(users);
        }
        break;
      }
      case 6:
        if (const uint8_t* v = value("/ViewState")) usage.viewState = OnOffValue(v, sub.end) == 1 ? 1 : 0;
        break;
      default: {
        // The values -1 and 0 stay where /min or /max is missing or no number. The pair is kept in
        // either case.
        auto zoom = std::unique_ptr<float[]>(new (std::nothrow) float[2]{-1, 0});
        if (!zoom) {
          error = kOutOfMemory;
          break;
        }
        double v;
        if (const uint8_t* q2 = value("/min"); q2 != nullptr && ReadNumber(q2, sub.end, &v)) zoom[0] = static_cast<float>(v);
        if (const uint8_t* q2 = value("/max"); q2 != nullptr && ReadNumber(q2, sub.end, &v)) zoom[1] = static_cast<float>(v);
        usage.zoom = std::move(zoom);
        break;
      }
    }
    return behind;
  });
  return error;
}

// Imports the group object once and finds it in the cache afterwards. A negative result is an
// error, 0 or more is not, but 0 alone does not tell whether a group was made: a new one without a
// list gives 0 as well. Callers that need to know look at out, which is null when nothing was
// imported.
EngineResult CPDFImport::ImportOCGroup(uint32_t number, OCGroupRefs* list, OCGroup** out) {
  if (out != nullptr) *out = nullptr;
  ObjectCacheEntry* entry = CacheEntry(number);
  if (entry == nullptr || document == nullptr) return 0;
  if (entry->kind == kCacheOCGroup) {
    auto* group = static_cast<OCGroup*>(entry->object);
    if (out != nullptr) *out = group;
    if (list != nullptr) {
      // Several source groups may have been merged into one group of the document, so a merged
      // group is added once. Others are added as often as the source lists them.
      const bool merged = mergedGroups.count(group) != 0;
      if ((merged ? AppendOnce(*list, group) : list->Push(group) < 0 ? kOutOfMemory : 0) < 0) return kOutOfMemory;
    }
    return 1;
  }
  // The object was already imported as something else, so it can't serve as a group too.
  if (entry->kind != 0) return 0;
  ObjectText object;
  if (!GetObject(number, &object) || !IsDictStart(object.body, object.end)) return 0;
  const uint8_t* dictEnd = SkipDictOrHexString(object.body, object.end);
  // Narrowed to the dictionary, so the texts and usage read below are bounded by it.
  object.end = dictEnd;
  // This flag bit turns on merging by name. A group whose name can't be read is not imported, as
  // in the plain case further down.
  if ((importFlags2 & 1) != 0) {
    const uint8_t* v = FindDictKey("/Name", object.body, dictEnd);
    DualString name;
    if (v == nullptr || !ReadTextString(v, dictEnd, object, name)) return 0;
    if (OCGroup* same = FindOCGroupByName(name)) {
      *entry = ObjectCacheEntry{kCacheOCGroup, same, false};
      try {
        // Remembered so that later lists take this group in only once. The insertion may throw,
        // which is turned into the error code used here.
        mergedGroups.insert(same);
      } catch (const std::bad_alloc&) {
        return kOutOfMemory;
      }
      if (out != nullptr) *out = same;
      // Another source group of the same name may already have put it into this list.
      if (list != nullptr && AppendOnce(*list, same) < 0) return kOutOfMemory;
      return 1;
    }
  }
  auto group = std::make_unique<OCGroup>();
  group->kind = kOCGroup;
  static const char* const kKeys[] = {"/Intent", "/Name", "/Usage"};
  EngineResult error = 0;
  ForEachKey(object.body, dictEnd, kKeys, 3, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    if (key == 0) {
      uint8_t intent = 0;
      ImportOCIntent(intent, object, q, dictEnd);
      // Only the three intent bits a group has are taken over.
      group->intent = intent & (OCGroup::kIntentSet | OCGroup::kIntentDesignView | OCGroup::kIntentAll);
    } else if (key == 1) {
      ReadTextString(q, dictEnd, object, group->name);
    } else {
      auto usage = std::make_unique<OCUsage>();
      error = ImportOCUsage(*usage, object, q, dictEnd);
      // A usage dictionary that gave nothing leaves the group without a usage record instead of
      // with an empty one.
      if (usage->creatorInfo || usage->exportState != kOCUnset || usage->language || usage->pageElement >= 0 ||
          usage->print || usage->user || usage->viewState != kOCUnset || usage->zoom)
        group->usage = std::move(usage);
    }
    return SkipValueToken(q, dictEnd);
  });
  if (error < 0) return error;
  // A group without a name is not imported.
  if (group->name.length == 0) return 0;
  // Set only after the name test, so a group that is dropped takes no name from the document's
  // counter.
  group->header.flags |= kObjInUse;
  if (group->MakeName(document->names, "OC") < 0) return kOutOfMemory;
  // The document's list owns the group from here on. The cache entry is written after this, so it
  // refers to a group the document really holds.
  OCGroup* added = document->optionalContent.groups.Push(group.release());
  if (added == nullptr) return kOutOfMemory;
  *entry = ObjectCacheEntry{kCacheOCGroup, added, false};
  if (out != nullptr) *out = added;
  if (list == nullptr) return 0;
  // The count is at least 1, so callers that look only for negative values see success.
  return list->Push(added) < 0 ? kOutOfMemory : list->GetCount();
}

// Takes an array of groups, a reference to such an array, or a reference to a single group. Other
// values add nothing and are no error.
EngineResult CPDFImport::ImportOCGroupList(OCGroupRefs& list, const ObjectText& holder, const uint8_t* p,
                                           const uint8_t* end) {
  p = SkipSpacesAndComments(p, end);
  uint32_t n, g;
  ObjectText in = holder;
  // The reference is resolved here by hand because the object's number is needed if it turns out
  // to be a group.
  if (ParseReference(p, end, nullptr, &n, &g)) {
    ObjectText object;
    if (!GetObject(n, &object)) return 0;
    const uint8_t* body = SkipSpacesAndComments(object.body, object.end);
    if (body >= object.end || *body != '[') {
      // No array, so the object is tried as the one group meant. The positive results of
      // ImportOCGroup are reduced to 0.
      const EngineResult r = ImportOCGroup(object.number, &list);
      return r < 0 ? r : 0;
    }
    in = object;
    p = body;
    end = object.end;
  }
  if (p >= end || *p != '[') return 0;
  const uint8_t* stop = SkipArray(p, end);
  // The list ends at the first element that is no reference: in "[5 0 R null 6 0 R]" only the
  // group of object 5 is taken.
  for (const uint8_t* q = SkipSpacesAndComments(p + 1, stop); ParseReference(q, stop, &q, &n, &g);
       q = SkipSpacesAndComments(q, stop)) {
    if (const EngineResult r = ImportOCGroup(n, &list); r < 0) return r;
  }
  return 0;
}

// Brings in the groups for their own sake, without adding them to a list. They reach the document
// through ImportOCGroup, so groups that no configuration names are kept too. A missing object is
// passed over, but a value that is no array is an error.
EngineResult CPDFImport::ImportOCGroupArray(const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return 0;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kObjectNotFound;
  const uint8_t* stop = SkipArray(p, end);
  uint32_t n, g;
  for (const uint8_t* q = SkipSpacesAndComments(p + 1, stop); ParseReference(q, stop, &q, &n, &g);
       q = SkipSpacesAndComments(q, stop)) {
    if (const EngineResult r = ImportOCGroup(n, nullptr); r < 0) return r;
  }
  return 0;
}

// Flattens nested arrays into one list of entries with depths. From "[A [(L) B] C]" come three
// entries: one with A, one that opens at depth 1 with label L and group B, and one with C that has
// the depth of A's entry and opens nothing.
EngineResult CPDFImport::ImportOCOrderList(std::unique_ptr<CObjList<OCGroupList>>& list, const ObjectText& holder,
                                           const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return 0;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kObjectNotFound;
  const uint8_t* stop = SkipArray(p, end);
  // The code below goes on from the last entry, so a list that exists must not be empty.
  if (list && list->GetCount() == 0) return kUnknownFailure;
  if (!list) {
    list.reset(new (std::nothrow) CObjList<OCGroupList>(4));
    if (!list || list->AddNew() == nullptr) return kOutOfMemory;
  } else {
    // A second array goes on behind what the first left.
    OCGroupList* rest = list->AddNew();
    if (rest == nullptr) return kOutOfMemory;
    // It carries on at the outer level, so it must not count as the start of a nested array.
    rest->opens = false;
  }
  // The arrays open one after the other, each a new entry of the flat
  // list, and what follows a nested array starts an entry of its own; the
  // stack holds the entries of the arrays still open.
  std::vector<OCGroupList*> open{(*list)[list->GetCount() - 1]};
  bool atStart = false;  // right after a nested array's "["
  const uint8_t* q = p + 1;
  while (q < stop && !open.empty()) {
    q = SkipSpacesAndComments(q, stop);
    if (q >= stop) break;
    const uint8_t c = *q;
    if (c == ']') {
      // Closing the outermost array empties the stack, which ends the loop.
      open.pop_back();
      atStart = false;
      ++q;
      // What follows the nested array goes behind it, in a list of its own.
      const uint8_t* next = SkipSpacesAndComments(q, stop);
      // No entry is made when the enclosing array ends at once, so "[A [B]]" gives two entries and
      // not three.
      if (!open.empty() && next < stop && *next != ']') {
        OCGroupList* rest = list->AddNew();
        if (rest == nullptr) return kOutOfMemory;
        rest->depth = open.back()->depth;
        rest->opens = false;
        // It takes the place of the enclosing array's entry on the stack, so the number of open
        // arrays stays right while later groups go behind the nested ones.
        open.back() = rest;
      }
      continue;
    }
    if (c == '[') {
      // The outermost array counts as one, so 64 may be open and the next bracket is refused.
      if (static_cast<int32_t>(open.size()) >= kMaxOCArrayDepth) return kObjectNotFound;
      OCGroupList* entry = list->AddNew();
      if (entry == nullptr) return kOutOfMemory;
      // Taken before the push: the first nested array sees one open array and gets depth 1.
      entry->depth = static_cast<int32_t>(open.size());
      open.push_back(entry);
      atStart = true;
      ++q;
      continue;
    }
    if (c == '(' || (c == '<' && !IsDictStart(q, stop))) {
      const uint8_t* behind = SkipValueToken(q, stop);
      // Only a string directly behind the bracket of a nested array is its label. Strings in the
      // outermost array or further on are skipped.
      if (atStart && open.size() > 1 && !open.back()->label) {
        auto label = std::make_unique<DualString>();
        if (ReadTextString(q, stop, in, *label)) open.back()->label = std::move(label);
      }
      atStart = false;
      q = behind > q ? behind : q + 1;
      continue;
    }
    // Any other token ends the chance of a label, so a string behind the first group is not taken
    // for one.
    atStart = false;
    uint32_t n, g;
    const uint8_t* behind = SkipValueToken(q, stop);
    // ParseReference moves behind past the whole reference. If it is none, the position from
    // SkipValueToken is used.
    if (ParseReference(q, stop, &behind, &n, &g)) {
      ObjectText object;
      // Only dictionaries can be groups; a reference to anything else is passed over without an
      // error.
      if (GetObject(n, &object) && IsDictStart(SkipSpacesAndComments(object.body, object.end), object.end)) {
        if (const EngineResult r = ImportOCGroup(n, &open.back()->groups); r < 0) return r;
      }
    }
    // Moves at least one byte, so an unreadable token can't stop the loop.
    q = behind > q ? behind : q + 1;
  }
  return 0;
}

// Adds one record for every element of the array, even one that is no dictionary, which then keeps
// its defaults.
EngineResult CPDFImport::ImportOCUsageApps(CObjList<OCUsageApp>& apps, const ObjectText& holder, const uint8_t* p,
                                           const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return 0;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kObjectNotFound;
  const uint8_t* stop = SkipArray(p, end);
  for (const uint8_t* q = SkipSpacesAndComments(p + 1, stop); q < stop && *q != ']';
       q = SkipSpacesAndComments(q, stop)) {
    // Taken before the element is read, since its dictionary may lie in another object.
    const uint8_t* behind = SkipValueToken(q, stop);
    OCUsageApp* app = apps.AddNew();
    if (app == nullptr) return kOutOfMemory;
    ObjectText dict;
    if (ResolveDictionary(q, stop, in, &dict)) {
      static const char* const kKeys[] = {"/Category", "/Event", "/OCGs"};
      EngineResult error = 0;
      ForEachKey(dict.body, dict.end, kKeys, 3, [&](int32_t key, const uint8_t* v) -> const uint8_t* {
        if (error < 0) return nullptr;
        const uint8_t* vEnd = dict.end;
        ObjectText vin = dict;
        // Follow below may move v into another object, so the place where the key scan goes on is
        // fixed first.
        const uint8_t* behindValue = SkipValueToken(v, dict.end);
        if (key == 0 && Follow(&v, &vEnd, &vin)) {
          v = SkipSpacesAndComments(v, vEnd);
          // A single name and an array of names share one loop: the single one is bounded by its
          // own token.
          const bool several = v < vEnd && *v == '[';
          const uint8_t* vStop = several ? SkipArray(v, vEnd) : SkipValueToken(v, vEnd);
          for (const uint8_t* at = SkipSpacesAndComments(several ? v + 1 : v, vStop); at < vStop && *at == '/';
               at = SkipSpacesAndComments(at, vStop)) {
            auto name = std::make_unique<PDFName>();
            const uint8_t* after = at;
            // A name that can't be parsed, or that does not move the position, ends the categories
            // but not the record.
            if (name->Parse(at, vStop, &after) < 0 || after <= at) break;
            if (app->categories.Push(name.release()) == nullptr) {
              error = kOutOfMemory;
              break;
            }
            at = after;
          }
        } else if (key == 1) {
          static const char* const kEvents[] = {"/Export", "/Print", "/View"};
          // An unknown event leaves the default in place.
          const int32_t event = FindKeywordInTable(kEvents, 3, SkipSpacesAndComments(v, vEnd), vEnd);
          if (event >= 0) app->event = event;
        } else if (key == 2) {
          app->groups.reset(new (std::nothrow) OCGroupRefs(4));
          if (!app->groups) error = kOutOfMemory;
          else error = ImportOCGroupList(*app->groups, dict, v, dict.end);
        }
        return behindValue;
      });
      if (error < 0) return error;
    }
    if (behind <= q) break;
    q = behind;
  }
  return 0;
}

// Reads into a configuration that may already hold entries. Lists grow, while single values are
// replaced only where the source gives one that can be read. The first error ends the reading, and
// what was read before it stays.
EngineResult CPDFImport::ImportOCConfig(OCConfig& config, const ObjectText& holder, const uint8_t* p,
                                        const uint8_t* end) {
  ObjectText dict;
  if (const EngineResult r = OCDictionary(holder, p, end, &dict); r <= 0) return r;
  static const char* const kKeys[] = {"/AS", "/BaseState", "/Creator", "/Intent", "/ListMode", "/Locked",
                                      "/Name", "/OFF",     "/ON",      "/Order",  "/RBGroups"};
  EngineResult error = 0;
  // An existing list is reused, so the groups of this source are added behind those already there.
  auto groupList = [&](std::unique_ptr<OCGroupRefs>& slot, const uint8_t* q) {
    if (!slot) slot.reset(new (std::nothrow) OCGroupRefs(4));
    error = slot ? ImportOCGroupList(*slot, dict, q, dict.end) : kOutOfMemory;
  };
  // The new text is read apart and put in place only on success, so a bad value does not wipe the
  // old one.
  auto text = [&](std::unique_ptr<DualString>& slot, const uint8_t* q) {
    auto value = std::make_unique<DualString>();
    if (ReadTextString(q, dict.end, dict, *value)) slot = std::move(value);
  };
  ForEachKey(dict.body, dict.end, kKeys, 11, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    switch (key) {
      case 0:
        if (!config.usageApps) config.usageApps.reset(new (std::nothrow) CObjList<OCUsageApp>(2));
        error = config.usageApps ? ImportOCUsageApps(*config.usageApps, dict, q, dict.end) : kOutOfMemory;
        break;
      case 1: {
        static const char* const kStates[] = {"/OFF", "/ON", "/Unchanged"};
        // The index is stored as the state: 0 for /OFF, 1 for /ON, 2 for /Unchanged.
        const int32_t state = FindKeywordInTable(kStates, 3, v, dict.end);
        if (state >= 0) config.baseState = state;
        break;
      }
      case 2: text(config.creator, q); break;
      case 3: ImportOCIntent(config.intent, dict, q, dict.end); break;
      case 4:
        // Mode 0 is all pages and 1 the visible ones; another value changes nothing.
        if (IsKeywordAt("/AllPages", v, dict.end)) config.listMode = 0;
        else if (IsKeywordAt("/VisiblePages", v, dict.end)) config.listMode = 1;
        break;
      case 5: groupList(config.locked, q); break;
      case 6: text(config.name, q); break;
      case 7: groupList(config.off, q); break;
      case 8: groupList(config.on, q); break;
      case 9: error = ImportOCOrderList(config.order, dict, q, dict.end); break;
      // Radio-button groups are an array of arrays, which the order reader flattens as well: each
      // inner array becomes an entry of depth 1.
      default: error = ImportOCOrderList(config.rbGroups, dict, q, dict.end); break;
    }
    return SkipValueToken(q, dict.end);
  });
  return error;
}

// Adds the source's further configurations behind those the document has. Each element gets a new
// record, so none is merged with an earlier one.
EngineResult CPDFImport::ImportOCConfigs(const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return 0;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kObjectNotFound;
  OCProperties& properties = document->optionalContent;
  if (!properties.configs) {
    properties.configs.reset(new (std::nothrow) CObjList<OCConfig>(2));
    if (!properties.configs) return kOutOfMemory;
  }
  const uint8_t* stop = SkipArray(p, end);
  for (const uint8_t* q = SkipSpacesAndComments(p + 1, stop); q < stop && *q != ']';
       q = SkipSpacesAndComments(q, stop)) {
    // The end of the element is taken from the array, as the configuration itself may be a
    // reference.
    const uint8_t* behind = SkipValueToken(q, stop);
    OCConfig* config = properties.configs->AddNew();
    if (config == nullptr) return kOutOfMemory;
    if (const EngineResult r = ImportOCConfig(*config, in, q, stop); r < 0) return r;
    if (behind <= q) break;
    q = behind;
  }
  return 0;
}

// Does its work on the first call that finds an /OCProperties position and a document; later calls
// return 0 at once, so ImportOptionalContent can call it each time.
EngineResult CPDFImport::ImportOCProperties() {
  if (ocPropertiesPos == nullptr || ocPropertiesRead || document == nullptr) return 0;
  // Read once per import file and document, whatever comes of it.
  ocPropertiesRead = true;
  ObjectText dict;
  // The position was noted when the catalog was read, so it is resolved with the catalog as
  // holder.
  if (!ResolveDictionary(ocPropertiesPos, catalogEnd, catalog, &dict)) return 0;
  OCProperties& properties = document->optionalContent;
  static const char* const kKeys[] = {"/Configs", "/D", "/OCGs"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 3, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    if (key == 0) {
      error = ImportOCConfigs(dict, q, dict.end);
    } else if (key == 1) {
      // The document has one default configuration. It is made if there is none, and otherwise the
      // source's entries are added to it.
      if (!properties.defaultConfig) properties.defaultConfig.reset(new (std::nothrow) OCConfig);
      error = properties.defaultConfig ? ImportOCConfig(*properties.defaultConfig, dict, q, dict.end) : kOutOfMemory;
    } else {
      // These keys may stand in any order: a group first met through /D is in the cache by the
      // time /OCGs lists it, so it is not made twice.
      error = ImportOCGroupArray(dict, q, dict.end);
    }
    return SkipValueToken(q, dict.end);
  });
  return error;
}

// The membership gets the expression only when all of it was read. On an error it is freed here
// and the membership keeps what it had.
EngineResult CPDFImport::ImportOCVisibilityExpr(OCMembership& membership, const ObjectText& holder,
                                                const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return 0;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kObjectNotFound;
  auto expression = std::make_unique<OCVisibilityExpression>();
  // The outermost array counts as level 1 against the depth limit.
  if (const EngineResult r = ImportOCExpression(*expression, in, p, end, 1); r < 0) return r;
  membership.expression = std::move(expression);
  return 0;
}

// The expression of the array at p: its operator, then every operand in
// order, groups and nested arrays alike. An array named by reference is
// read once: every expression naming it shares it. A group or array an
// /And or /Or names again changes nothing and is left out, so that
// readers that follow each operand do not follow it twice.
EngineResult CPDFImport::ImportOCExpression(OCVisibilityExpression& expression, const ObjectText& holder,
                                            const uint8_t* p, const uint8_t* end, int32_t depth) {
  if (depth > kMaxOCArrayDepth) {
    // Counts refusals for depth. ImportSharedOCExpression compares the count to tell an array
    // named too deep from one that is broken in itself.
    ++ocTooDeep;
    return kReadError;
  }
  static const char* const kOps[] = {"/And", "/Not", "/Or"};
  const uint8_t* stop = SkipArray(p, end);
  const uint8_t* q = SkipSpacesAndComments(p + 1, stop);
  // The index is the operator: 0 /And, 1 /Not, 2 /Or. Other code here relies on these values.
  expression.op = FindKeywordInTable(kOps, 3, q, stop);
  if (expression.op < 0) return kReadError;
  // Holds the addresses of the groups and shared arrays already taken as operands of this one
  // expression.
  std::unordered_set<const void*> named;
  auto again = [&](const void* operand) {
    // For /Not no operand is left out, since the rule about repeated operands holds just for /And
    // and /Or.
    if (expression.op == 1) return false;
    try {
      return !named.insert(operand).second;
    } catch (const std::bad_alloc&) {
      // Without memory for the note the operand is taken as new. It may then stand twice, which
      // does not change the result.
      return false;
    }
  };
  for (q = SkipNameChars(q, stop); (q = SkipSpacesAndComments(q, stop)) < stop && *q != ']';) {
    const uint8_t* behind = SkipValueToken(q, stop);
    uint32_t n, g;
    if (*q != '[' && ParseReference(q, stop, &behind, &n, &g)) {
      ObjectText object;
      // A reference to a missing object is left out and the other operands still count.
      if (!GetObject(n, &object)) {
        q = behind;
        continue;
      }
      const uint8_t* body = SkipSpacesAndComments(object.body, object.end);
      if (body < object.end && *body == '[') {
        OCVisibilityExpression* shared = nullptr;
        if (const EngineResult r = ImportSharedOCExpression(object, body, depth + 1, &shared); r < 0) return r;
        // Done before the test for repetition and for each nested array, so that levels is one
        // more than the deepest below: an operand with 3 levels makes this at least 4. The depth
        // test for shared arrays depends on it.
        expression.levels = std::max(expression.levels, shared->levels + 1);
        if (!again(shared)) {
          OCVisibilityOperand* operand = expression.operands.AddNew();
          if (operand == nullptr) return kOutOfMemory;
          operand->shared = shared;
        }
      } else {
        // A reference to anything else is a group.
        OCGroup* group = nullptr;
        if (const EngineResult r = ImportOCGroup(n, nullptr, &group); r < 0) return r;
        // The group is null when the object could not be imported as one, for example because it
        // has no name. It is then no operand.
        if (group != nullptr && !again(group)) {
          OCVisibilityOperand* operand = expression.operands.AddNew();
          if (operand == nullptr) return kOutOfMemory;
          operand->group = group;
        }
      }
    } else if (*q == '[') {
      OCVisibilityOperand* operand = expression.operands.AddNew();
      if (operand == nullptr) return kOutOfMemory;
      // An array written in place belongs to its operand alone, so it is neither cached nor tested
      // for repetition.
      operand->expression = std::make_unique<OCVisibilityExpression>();
      if (const EngineResult r = ImportOCExpression(*operand->expression, holder, q, stop, depth + 1); r < 0)
        return r;
      expression.levels = std::max(expression.levels, operand->expression->levels + 1);
    }
    // The step forward is at least one byte, also for tokens that are no operand.
    q = behind > q ? behind : q + 1;
  }
  return 0;
}

// The expression of the array object at body, from the cache once read;
// one that names itself, through any others, cannot be read. One read
// before is held to the depth bound where it is named again, as if read
// there, so that no chain of shared arrays runs deeper than the bound. An
// array that cannot be read wherever it is named (an unknown operator, a
// cycle, one such below it) is remembered as such and not read again.
EngineResult CPDFImport::ImportSharedOCExpression(const ObjectText& object, const uint8_t* body, int32_t depth,
                                                  OCVisibilityExpression** out) {
  ObjectCacheEntry* cache = CacheEntry(object.number);
  if (cache == nullptr) return kReadError;
  if (cache->kind != 0) {
    // A busy entry is an array still being read further up, so it names itself. A null object
    // marks one found unreadable before.
    if (cache->kind != kCacheOCExpression || cache->busy || cache->object == nullptr) return kReadError;
    auto* read = static_cast<OCVisibilityExpression*>(cache->object);
    // An array with 10 levels named at depth 55 reaches 55 + 10 - 1 = 64 and is allowed; at depth
    // 56 it would reach 65 and is refused.
    if (depth + read->levels - 1 > kMaxOCArrayDepth) {
      ++ocTooDeep;
      return kReadError;
    }
    *out = read;
    return 0;
  }
  // The document's list owns the shared expression, and operands merely point to it.
  OCVisibilityExpression* shared = document->optionalContent.expressions.AddNew();
  if (shared == nullptr) return kOutOfMemory;
  *cache = ObjectCacheEntry{kCacheOCExpression, shared, false};
  // The guard marks the entry busy while the array is read, which is how a cycle is noticed. The
  // entry has to be filled first, because the guard clears it again unless Keep is called with
  // success.
  CacheGuard guard(cache);
  // The count before reading; if it has risen afterwards, the depth limit was hit somewhere below.
  const uint32_t tooDeep = ocTooDeep;
  const EngineResult r = guard.Keep(ImportOCExpression(*shared, object, body, object.end, depth));
  if (r >= 0) {
    *out = shared;
    return r;
  }
  // One that cannot be read is never numbered, so never written.
  shared->id.word = 0;
  // Lack of memory and excess depth say nothing about the array itself: it may be readable where
  // it is named higher up. In those cases the guard clears the entry and a later use tries again.
  if (r != kOutOfMemory && ocTooDeep == tooDeep) {
    cache->object = nullptr;
    // Keeps the entry with its kind but no object, which is the mark for unreadable tested at the
    // top.
    guard.Keep(0);
  }
  return r;
}

// Reads a run of states, each followed by the groups it applies to: "[/ON 5 0 R 6 0 R /OFF 7 0 R]"
// gives two entries, the first with two groups. Here an unresolved reference is an error too, and
// out changes only on success.
EngineResult CPDFImport::ImportOCStateArray(std::unique_ptr<OCStateList>& out, const ObjectText& holder,
                                            const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return kObjectNotFound;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kObjectNotFound;
  auto states = std::make_unique<OCStateList>();
  const uint8_t* stop = SkipArray(p, end);
  static const char* const kStates[] = {"/OFF", "/ON", "/Toggle"};
  OCStateEntry* entry = nullptr;
  for (const uint8_t* q = SkipSpacesAndComments(p + 1, stop); q < stop && *q != ']';
       q = SkipSpacesAndComments(q, stop)) {
    uint32_t n, g;
    const uint8_t* behind = q;
    // References belong to the state before them. One that comes before any state falls through to
    // the keyword test and fails there.
    if (entry != nullptr && ParseReference(q, stop, &behind, &n, &g)) {
      if (const EngineResult r = ImportOCGroup(n, &entry->groups); r < 0) return r;
      q = behind;
      continue;
    }
    const int32_t state = FindKeywordInTable(kStates, 3, q, stop);
    if (state < 0) return kReadError;
    entry = states->entries.AddNew();
    if (entry == nullptr) return kOutOfMemory;
    entry->state = state;
    q = SkipNameChars(q, stop);
  }
  // Handed over only when the whole array was read.
  out = std::move(states);
  return 0;
}

// Makes the record for one property value: a group, a membership dictionary or a kept property
// list. A result of 0 or more with out still null means that there was nothing to import, which
// callers have to allow for.
EngineResult CPDFImport::ImportOptionalContent(OCGroup** out, const ObjectText& holder, const char* name,
                                               uint32_t nameLength, const uint8_t* p, const uint8_t* end) {
  *out = nullptr;
  if (document == nullptr) return 0;
  p = SkipSpacesAndComments(p, end);
  uint32_t n, g;
  ObjectText object = holder;
  ObjectCacheEntry* cache = nullptr;
  const bool isReference = ParseReference(p, end, nullptr, &n, &g);
  if (isReference) {
    // From here object is the referenced one; for a direct value it stays the caller's holder.
    if (!GetObject(n, &object)) return 0;
    cache = CacheEntry(object.number);
    if (cache != nullptr && cache->kind != 0) {
      // Group and membership records are both OCGroup objects, so either can be returned. An
      // object cached as anything else can't be used here.
      if (cache->kind != kCacheOCGroup && cache->kind != kCacheOCMembership) return kObjectNotFound;
      *out = static_cast<OCGroup*>(cache->object);
      return 1;
    }
    p = SkipSpacesAndComments(object.body, object.end);
    end = object.end;
  }
  // Comes before the object itself is imported. It may bring in this very group, and ImportOCGroup
  // then finds it in the cache and makes no second one.
  if (const EngineResult r = ImportOCProperties(); r < 0) return r;
  const bool isDict = IsDictStart(p, end);
  const uint8_t* dictEnd = isDict ? SkipDictOrHexString(p, end) : end;
  const uint8_t* type = isDict ? FindDictKey("/Type", p, dictEnd) : nullptr;
  type = type != nullptr ? SkipSpacesAndComments(type, dictEnd) : nullptr;
  // A group is known by its object number, so a direct dictionary with this type is not taken as
  // one and goes on to the cases below.
  if (isReference && type != nullptr && IsKeywordAt("/OCG", type, dictEnd)) {
    OCGroup* group = nullptr;
    const EngineResult r = ImportOCGroup(object.number, nullptr, &group);
    if (r < 0 || group == nullptr) return r < 0 ? r : 0;
    *out = group;
    return r;
  }
  // A membership may be direct. It then has no cache entry, so every place that gives one gets a
  // record of its own.
  if (type != nullptr && IsKeywordAt("/OCMD", type, dictEnd)) {
    // The holder is cut down to the dictionary, so its entries are resolved within it.
    object.body = p;
    object.end = dictEnd;
    auto group = std::make_unique<OCGroup>();
    group->kind = kOCMembership;
    group->membership = std::make_unique<OCMembership>();
    OCMembership& membership = *group->membership;
    // The table below gives 0 to 3, so 4 remains when there is no known /P.
    membership.policy = 4;
    static const char* const kKeys[] = {"/OCGs", "/P", "/VE"};
    EngineResult error = 0;
    ForEachKey(p, dictEnd, kKeys, 3, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
      if (error < 0) return nullptr;
      if (key == 0) {
        error = ImportOCGroupList(membership.groups, object, q, dictEnd);
      } else if (key == 1) {
        static const char* const kPolicies[] = {"/AllOff", "/AllOn", "/AnyOff", "/AnyOn"};
        const int32_t policy = FindKeywordInTable(kPolicies, 4, SkipSpacesAndComments(q, dictEnd), dictEnd);
        if (policy >= 0) membership.policy = policy;
      } else if (const EngineResult r = ImportOCVisibilityExpr(membership, object, q, dictEnd); r < 0) {
        // An expression that cannot be read (no array, an unknown operator,
        // one nested in itself) is left out: the groups and policy decide,
        // and the name the content gives still resolves.
        if (r == kOutOfMemory) error = r;
        // Whatever happened, no expression stays behind; only lack of memory ends the import.
        membership.expression.reset();
      }
      return SkipValueToken(q, dictEnd);
    });
    if (error < 0) return error;
    group->header.flags |= kObjInUse;
    if (group->MakeName(document->names, "MC") < 0) return kOutOfMemory;
    // The list takes the record over, and the cache is set only afterwards, so a failed push
    // leaves no entry behind.
    OCGroup* added = document->optionalContent.groups.Push(group.release());
    if (added == nullptr) return kOutOfMemory;
    if (cache != nullptr) *cache = ObjectCacheEntry{kCacheOCMembership, added, false};
    *out = added;
    return 0;
  }
  // Any other property list of a resource dictionary (the attributes of
  // marked content) is kept as stored, every key as it is, under the name
  // the content gives it.
  if (nameLength == 0) return 0;
  RawObject* properties = nullptr;
  // A value that is no dictionary still gets a record under its name below, but without properties
  // and without the in-use flag.
  if (isDict) {
    // Number 0 says that the dictionary is direct, so its copy can't be shared.
    if (const EngineResult r = ImportPropertyList(isReference ? object.number : 0, object, p, dictEnd, &properties);
        r < 0)
      return r;
  }
  auto record = std::make_unique<OCGroup>();
  if (SetImportedName(*record, name, nameLength) < 0) return kOutOfMemory;
  if (properties != nullptr) {
    record->properties = properties;
    // Only a record that really has properties is marked as in use.
    record->header.flags |= kObjInUse;
  }
  OCGroup* added = document->optionalContent.groups.Push(record.release());
  if (added == nullptr) return kOutOfMemory;
  *out = added;
  return 0;
}

// The dictionary from p to dictEnd (object number, 0 for a direct one) as
// stored syntax with the objects it refers to, one copy per source
// object. An MCID it gives is one the content of the form or page uses.
EngineResult CPDFImport::ImportPropertyList(uint32_t number, const ObjectText& holder, const uint8_t* p,
                                            const uint8_t* dictEnd, RawObject** out) {
  ImportedObjects* imported = document->Imported();
  if (imported == nullptr) return kOutOfMemory;
  // Each object number has one slot in the table. A direct dictionary, or a number beyond the
  // table, has none and is copied anew each time.
  RawObject** slot = number != 0 && number < imported->rawTable.size() ? &imported->rawTable[number] : nullptr;
  if (slot != nullptr && *slot != nullptr) {
    *out = *slot;
  } else {
    RawObject* raw = document->NewRawObject();
    if (raw == nullptr) return kOutOfMemory;
    if (const EngineResult r = CopyRawDictionary(holder, p, dictEnd, *raw, true); r < 0) {
      // The raw object stays in the document's list, so its id and data are cleared instead of the
      // object being removed.
      raw->id.word = 0;  // dropped
      raw->chunks.DeleteAll(true);
      return r;
    }
    // Entered before the objects it refers to are brought in, so the table already has this copy
    // while they are read.
    if (slot != nullptr) *slot = raw;
    bool refers = false;
    // Only a copy with reference chunks has further objects to fetch.
    for (const ImportedDataChunk* chunk : raw->chunks) refers = refers || chunk->kind == ImportedDataChunk::kReference;
    if (refers)
      if (const EngineResult r = document->ImportPendingObjects(raw); r < 0) return r;
    *out = raw;
  }
  uint32_t mcid = 0;
  // Looked up even when the copy was reused, because the form or page being filled now may be
  // another one than before.
  const uint8_t* value = FindDictKey("/MCID", p, dictEnd);
  // An MCID of 7 raises the end mark to at least 8, and a smaller one never lowers it. The limit
  // also keeps the cast and the added 1 within a signed 32-bit number.
  if (value != nullptr && outputTemplate != nullptr && ReadInt(value, dictEnd, &mcid) && mcid < kMaxKeptMCID)
    outputTemplate->importedMarkEnd = std::max(outputTemplate->importedMarkEnd, static_cast<int32_t>(mcid) + 1);
  return 0;
}

// Hands every entry of the /Properties resources to ImportOptionalContent under its resource name.
// The group passed back may be null when nothing was imported.
EngineResult CPDFImport::ImportPropertiesResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder) {
  return WalkResources(p, end, holder,
                       [&](const std::string& name, const uint8_t* v, const uint8_t* e, const ObjectText& in,
                           CResource** made) -> EngineResult {
    OCGroup* group = nullptr;
    const EngineResult r =
        ImportOptionalContent(&group, in, name.data(), static_cast<uint32_t>(name.size()), v, e);
    *made = group;
    return r;
  });
}

}  // namespace ZADADU
