// The catalog's name trees, flattened when the file is opened, and the
// destinations that named destinations and destination arrays give.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_parser.h"
#include "import/text_strings.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Name-tree names are compared as stored: bytes, or UTF-16 units.
int32_t CompareNames(const DualString& a, const DualString& b) {
  // Every byte name sorts before every UTF-16 name, whatever the text, so a stored "Z" comes
  // before a wide "A" and the two kinds can't compare equal.
  if ((a.wide != nullptr) != (b.wide != nullptr)) return a.wide != nullptr ? 1 : -1;
  if (a.wide != nullptr) {
    // Only the shared prefix is compared here, since reading on would leave the shorter name.
    // Units compare as unsigned values.
    const uint32_t n = std::min(a.length, b.length);
    for (uint32_t i = 0; i < n; ++i)
      if (a.wide[i] != b.wide[i]) return a.wide[i] < b.wide[i] ? -1 : 1;
  } else if (a.length > 0 && b.length > 0) {
    // When either name is empty there are no bytes to compare, and the lengths below decide.
    if (const int c = std::memcmp(a.ansi, b.ansi, std::min(a.length, b.length))) return c < 0 ? -1 : 1;
  }
  // With equal prefixes the shorter name comes first: "Chap" before "Chap1". Both lookups and the
  // sort rest on this one order.
  return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
}

// A string's bytes as a name: UTF-16 when marked so, else the bytes.
void AdoptName(uint8_t* block, uint32_t length, DualString& name) {
  // Block and length go in by address, so the length used below is whatever the decoder leaves
  // there.
  if (char16_t* wide = DecodeTextString(&block, &length)) {
    name.AdoptW(&wide, length);
  } else if (block != nullptr) {
    // With no block the name stays as the caller passed it.
    auto* text = reinterpret_cast<char*>(block);
    name.AdoptA(&text, length, 1);
  }
}

}  // namespace

// Only notes where each tree begins. The trees are walked later by ReadCatalogNames, which skips
// the slots still null.
void CPDFParser::ReadNamesDict(const uint8_t* p, const uint8_t* end, const ObjectText& holder) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return;
  // A key's place in this table becomes its index in namesPos and namesHolder and is later cast to
  // NameTree, so table and enum must keep the same order.
  static const char* const kTrees[] = {"/AP", "/Dests", "/EmbeddedFiles", "/JavaScript", "/Pages", "/Templates",
                                       "/URLS"};
  ForEachKey(dict.body, dict.end, kTrees, kTreeCount, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    namesPos[key] = q;
    // The dictionary is kept with the position because a direct value lies inside it: its end
    // bounds the later scan, and references are resolved from it.
    namesHolder[key] = dict;
    return SkipValueToken(q, dict.end);
  });
}

// Must run before FindStringEntry or ReadNamedDest is used, since both rely on the sorted /Dests
// list it leaves behind.
EngineResult CPDFParser::ReadCatalogNames() {
  for (int32_t tree = 0; tree < kTreeCount; ++tree) {
    if (namesPos[tree] == nullptr) continue;
    nameTreeFailed = false;  // a broken tree ends itself, not the others
    // The marks are cleared for each tree, so a node that two trees share is read for both. There
    // is one mark per object number.
    visitedNodes.assign(size, false);
    ImportNameTreeNode(namesPos[tree], namesHolder[tree].end, namesHolder[tree], static_cast<NameTree>(tree), 0);
  }
  auto& dests = nameTrees[kTreeDests];
  // Files need not hold their names in order, but the lookup is a binary search. The stable sort
  // keeps equal names in reading order, so of two entries "A" the one read first is found. The
  // other trees stay in the order they were walked.
  std::stable_sort(dests.begin(), dests.end(),
                   [](const auto& a, const auto& b) { return CompareNames(a->name, b->name) < 0; });
  return 0;
}

// Works in turn with ImportNameTreeArray: a node hands its arrays down with depth + 1, and the
// array passes that depth unchanged to its kids, so each tree level costs one. Anything that can't
// be resolved is passed over without an error code.
void CPDFParser::ImportNameTreeNode(const uint8_t* p, const uint8_t* end, const ObjectText& holder, NameTree tree,
                                    int32_t depth) {
  if (nameTreeFailed || depth > kMaxNameTreeDepth) return;
  const uint8_t* q = SkipSpacesAndComments(p, end);
  uint32_t number, generation;
  // Only nodes named by reference can be marked as visited. A direct node lies inside its parent,
  // and the depth limit bounds those.
  if (ParseReference(q, end, nullptr, &number, &generation)) {
    // A node reached twice is a cycle (or a shared subtree read already).
    if (visitedNodes[number]) return;
    visitedNodes[number] = true;
  }
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return;
  // A /Dests value inside a node is walked as a further node of the same tree, which also takes in
  // a tree root wrapped in one more dictionary.
  static const char* const kKeys[] = {"/Dests", "/Kids", "/Names"};
  ForEachKey(dict.body, dict.end, kKeys, 3, [&](int32_t key, const uint8_t* v) -> const uint8_t* {
    // A failure met under an earlier key ends the whole tree, so the keys after it are not read.
    if (nameTreeFailed) return nullptr;
    if (key == 0)
      ImportNameTreeNode(v, dict.end, dict, tree, depth + 1);
    else
      ImportNameTreeArray(v, dict.end, dict, tree, key == 1, depth + 1);
    return SkipValueToken(v, dict.end);
  });
}

// Reads either the kids of a node or the name and value pairs of a leaf, as the kids flag says. A
// value that is no array is ignored.
void CPDFParser::ImportNameTreeArray(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                                     NameTree tree, bool kids, int32_t depth) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in) || p >= end || *p != '[') return;
  // A changed body shows that the array was reached by reference. The holder is then given the end
  // of that object, so that kids and entries are resolved within it and not within the node's
  // dictionary.
  if (in.body != holder.body) in.end = end;
  ++p;
  while (!nameTreeFailed) {
    p = SkipSpacesAndComments(p, end);
    if (p >= end || *p == ']') break;
    if (kids) {
      // The position behind the kid is taken from the array itself, because the kid may be a
      // reference whose node lies elsewhere. If it does not move forward the loop ends, which
      // keeps malformed input from spinning here.
      const uint8_t* behind = SkipValueToken(p, end);
      ImportNameTreeNode(p, end, in, tree, depth);
      if (behind <= p) break;
      p = behind;
    } else {
      // The entry reader moves over name and value together. Null ends this leaf, while other
      // leaves go on unless nameTreeFailed was set.
      p = ImportNameTreeEntry(p, end, in, tree);
      if (p == nullptr) break;
    }
  }
}

// Returns the position behind the pair, or null to end the leaf. Only a key that is not a string
// fails the whole tree; a name that can't be followed or that has no value ends just this array.
const uint8_t* CPDFParser::ImportNameTreeEntry(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                                               NameTree tree) {
  // Measured in the array before the name is followed, since a name given by reference moves s
  // into another object while the value still stands here.
  const uint8_t* behind = SkipValueToken(p, end);
  const uint8_t* s = p;
  const uint8_t* sEnd = end;
  ObjectText in = holder;
  if (!Follow(&s, &sEnd, &in)) return nullptr;
  if (s >= sEnd || (*s != '(' && *s != '<')) {
    nameTreeFailed = true;  // no string where the name should stand
    skippedNameTreeEntry = kObjectNotFound;
    return nullptr;
  }
  // The key is read only once its value is known to be kept.
  const uint8_t* v = SkipSpacesAndComments(behind, end);
  // A last name without a value is dropped.
  if (v >= end) return nullptr;
  auto entry = std::make_unique<NameTreeEntry>();
  uint32_t number, generation;
  const uint8_t* after = nullptr;
  // A direct array or dictionary is not parsed now, only its bounds are kept, and ResolveDestValue
  // reads it when asked. These are pointers into the file's bytes, so the entry is good only as
  // long as those bytes are.
  if (*v == '[' || (end - v >= 2 && v[0] == '<' && v[1] == '<')) {
    entry->arrayStart = v;
    entry->arrayEnd = after = *v == '[' ? SkipArray(v, end) : SkipDictOrHexString(v, end);
    // The value's holder is the one of the array, not the object the name may have come from.
    entry->holder = holder;
  } else if (IsKeywordAt("null", v, end)) {
    // A null value drops the pair without marking it as skipped, and reading goes on behind the
    // four letters.
    return v + 4;
  } else if (ParseReference(v, end, &after, &number, &generation)) {
    // A number other than 0 tells ResolveDestValue that the value is an object; direct values
    // leave it at 0.
    entry->objectNumber = number;
  } else {
    // A value no tree holds is passed over with its name, and told.
    skippedNameTreeEntry = kObjectNotFound;
    // Going on needs real progress. If the token can't be skipped, the leaf ends here.
    const uint8_t* next = SkipValueToken(v, end);
    return next > v ? next : nullptr;
  }
  uint32_t length = 0;
  // The string is read with the holder it was found in, which differs from the array's when the
  // name was a reference.
  uint8_t* block = ReadString(s, sEnd, in, &length, nullptr);
  AdoptName(block, length, entry->name);
  nameTrees[tree].push_back(std::move(entry));
  // For a reference this lies behind all three of its tokens, otherwise behind the closing bracket
  // of the array or dictionary.
  return after;
}

// Binary search in the order ReadCatalogNames sorted by. Of equal names it gives the first one
// read, and null when there is none.
const NameTreeEntry* CPDFParser::FindStringEntry(const DualString& name) const {
  const auto& dests = nameTrees[kTreeDests];
  auto it = std::lower_bound(dests.begin(), dests.end(), name,
                             [](const auto& e, const DualString& n) { return CompareNames(e->name, n) < 0; });
  // The lower bound is merely the first name not less than the one sought, so equality still has
  // to be tested.
  if (it == dests.end() || CompareNames((*it)->name, name) != 0) return nullptr;
  return it->get();
}

// The name is given as bytes with a length. The search needs catalogDests sorted by bytes and then
// by length, the order the comparison below spells out.
const CatalogDest* CPDFParser::FindCatalogDest(const char* name, uint32_t length) const {
  auto it = std::lower_bound(catalogDests.begin(), catalogDests.end(), std::make_pair(name, length),
                             [](const auto& e, const std::pair<const char*, uint32_t>& n) {
                               // Comparing only the common length keeps memcmp inside both names.
                               const uint32_t m = std::min(e->name.Length(), n.second);
                               const int c = std::memcmp(e->name.text, n.first, m);
                               // Equal over the common part, the shorter name is the lesser: "Ch"
                               // stands before "Ch1".
                               return c < 0 || (c == 0 && e->name.Length() < n.second);
                             });
  // The lengths are compared first, so memcmp runs only over names of the same length.
  if (it == catalogDests.end() || (*it)->name.Length() != length ||
      std::memcmp((*it)->name.text, name, length) != 0)
    return nullptr;
  return it->get();
}

// Finds the /D value of a destination dictionary or, with viaAction, that of its /A action. On
// success p stands at the value, and dict has become the object holding it, with the matching end.
// On false dict may already have changed and should not be used further.
bool CPDFParser::DictionaryDest(ObjectText* dict, const uint8_t** p, bool viaAction) {
  const uint8_t* d = FindDictKey("/D", dict->body, dict->end);
  if (d == nullptr) {
    // A /D of the dictionary itself wins; /A is looked at only when there is none and the caller
    // allows it.
    const uint8_t* a = viaAction ? FindDictKey("/A", dict->body, dict->end) : nullptr;
    ObjectText action;
    if (a == nullptr || !ResolveDictionary(a, dict->end, *dict, &action)) return false;
    d = FindDictKey("/D", action.body, action.end);
    if (d == nullptr) return false;
    *dict = action;
  }
  // The dictionary's own end and holder are passed in, so a /D given by reference moves both to
  // the object it names.
  if (!Follow(&d, &dict->end, dict)) return false;
  *p = d;
  return true;
}

// Turns a tree entry into a position, end and holder that ReadDestination can read. Whether the
// value is a usable destination is not decided here.
bool CPDFParser::ResolveDestValue(const NameTreeEntry& entry, const uint8_t** p, const uint8_t** end,
                                  ObjectText* holder, bool viaAction) {
  // Object number 0 marks a value that stood directly in the leaf, so its kept bounds are used.
  if (entry.objectNumber == 0) {
    *holder = entry.holder;
    *end = entry.arrayEnd;
    // A direct value that does not open with a bracket is a dictionary, as ImportNameTreeEntry
    // keeps no other kind.
    if (*entry.arrayStart != '[') {
      ObjectText dict = entry.holder;
      // The holder is narrowed to this one dictionary, so that the key search can't find a /D
      // belonging to a neighbouring entry.
      dict.body = entry.arrayStart;
      dict.end = entry.arrayEnd;
      if (!DictionaryDest(&dict, p, viaAction)) return false;
      *end = dict.end;
      *holder = dict;
      return true;
    }
    *p = entry.arrayStart;
    return true;
  }
  ObjectText object;
  // An empty object would leave nothing to look at in the next test.
  if (!GetObject(entry.objectNumber, &object) || object.body >= object.end) return false;
  if (*object.body == '<') {
    object.end = SkipDictOrHexString(object.body, object.end);
    // DictionaryDest may replace the object, so end and holder are copied from it only after this
    // call.
    if (!DictionaryDest(&object, p, viaAction)) return false;
  } else {
    *p = object.body;
  }
  *end = object.end;
  *holder = object;
  return true;
}

// The index counts in sorted order, not in the order of the file. The name returned points into
// the tree entry, so it is borrowed, not copied.
EngineResult CPDFParser::ReadNamedDest(int32_t index, const DualString** name, DestRecord* dest) {
  // A question about the file: its own pages, wherever they went.
  struct OwnPages {
    // Restores the former setting on every way out, including the error returns below.
    CPDFParser& parser;
    bool saved;
    ~OwnPages() { parser.ownPages = saved; }
  } ownPagesScope{*this, ownPages};
  ownPages = true;
  const auto& dests = nameTrees[kTreeDests];
  if (index < 0 || static_cast<size_t>(index) >= dests.size()) return kReadError;
  // The name is handed out before the destination is read, so the caller has it even when
  // kReadError follows.
  const NameTreeEntry& entry = *dests[index];
  *name = &entry.name;
  const uint8_t *p, *end;
  ObjectText holder;
  if (!ResolveDestValue(entry, &p, &end, &holder)) return kReadError;
  if (!ReadDestination(p, end, holder, dest)) return kReadError;
  return 0;
}

// The cursor moves only on success. A page reference is looked up in the object map, while a plain
// integer is taken as the page index itself.
bool CPDFParser::ReadSourcePage(const uint8_t** cursor, const uint8_t* end, int32_t* index) {
  const uint8_t* p = *cursor;
  uint32_t number, generation;
  // The reference has to be tried first: "12 0 R" also begins with a valid integer and would
  // otherwise be read as page index 12.
  if (ParseReference(p, end, &p, &number, &generation)) {
    *index = LookupObjectMap(number);
  } else if (!ParseInt(p, end, index, &p)) {
    return false;
  }
  *cursor = p;
  return true;
}

// Gives the page index through pageIndex, and returns a landing only where coordinates can be
// placed now. A null result may still come with a usable or waiting index, so callers must not
// take null as failure.
const PageLanding* CPDFParser::LandingOf(int32_t index, int32_t* pageIndex) {
  *pageIndex = kNoImportedPage;
  if (index < 0 || index >= GetPageCount()) return nullptr;
  ImportedObjects* imported = document->Imported();
  if (imported == nullptr) return nullptr;
  const auto at = static_cast<size_t>(index);
  // The landing table may be shorter than the page count, so the index is tested against its size
  // as well.
  const bool landed = at < imported->landedOn.size() && imported->landedOn[at].page != nullptr;
  if (imported->readingPage && !imported->runs.empty()) {
    // A page's own objects lead within its copy: to the page of its run,
    // and where that page came in an earlier run, to where it lands in
    // this one (its first landing if it never does).
    std::vector<RunLanding>& run = imported->runs.back();
    // The page has already landed in this run, so its own landing is preferred to an earlier one.
    // Page indexes count from 0 and listIndex from 1, so a listIndex of 3 gives page 2.
    if (at < run.size() && run[at].page != nullptr) {
      *pageIndex = run[at].page->listIndex - 1;
      return &run[at];
    }
    // The page came in an earlier run but not yet in this one. A waiting index is returned without
    // a landing; if none is to be had, the first landing below is used.
    if (landed) {
      *pageIndex = RunWaitPage(*imported, imported->runs.size() - 1, index);
      if (*pageIndex != kNoImportedPage) return nullptr;
    }
  }
  if (landed) {
    *pageIndex = imported->landedOn[at].page->listIndex - 1;
    return &imported->landedOn[at];
  }
  // The page may still come (a template when it is placed): decided when
  // it does, or when the file is done with.
  imported->pendingPages = imported->pendingDestinations = true;
  *pageIndex = kPendingPage - index;
  // Source page 4 is noted as kPendingPage - 4, so the index can be recovered when the page comes.
  // Without a landing the coordinates stay in the source page's terms.
  return nullptr;
}

// With an offset, index 2 and a pageOffset of 10 give page 12, while a negative index gives page 0
// and not a page before the offset.
int32_t CPDFParser::DocumentPageIndex(int32_t index) {
  if (pagesByOffset || document == nullptr) return index < 0 ? 0 : index + pageOffset;
  int32_t pageIndex;
  LandingOf(index, &pageIndex);
  return pageIndex;
}

// Call this only once fit type and coordinates are in dest, because placing changes them according
// to both.
void CPDFParser::LeadToPage(DestRecord* dest, int32_t index) {
  // For questions about the file itself the coordinates are left as the file gives them.
  if (ownPages) {
    dest->pageIndex = FilePage(index);
    return;
  }
  if (pagesByOffset || document == nullptr) {
    dest->pageIndex = index < 0 ? 0 : index + pageOffset;
    return;
  }
  // LandingOf sets the page index even when it returns null; just the placing of coordinates
  // depends on the landing.
  if (const PageLanding* landing = LandingOf(index, &dest->pageIndex)) PlaceDestination(*dest, *landing);
}

// For callers that want the page alone: fit type and coordinates are left untouched.
bool CPDFParser::ReadDestPage(const uint8_t** cursor, const uint8_t* end, DestRecord* dest) {
  int32_t index;
  if (!ReadSourcePage(cursor, end, &index)) return false;
  dest->pageIndex = DocumentPageIndex(index);
  return true;
}

// Accepts an explicit array, a string looked up in the name tree, a name looked up in the
// catalog's list, or a reference to one of these. A dictionary is accepted behind a reference only
// with viaDictionaries. False means that no destination was found.
bool CPDFParser::ReadDestination(const uint8_t* p, const uint8_t* end, const ObjectText& holder, DestRecord* dest,
                                 int32_t depth, bool viaDictionaries) {
  // Named destinations may name each other; a chain that comes back
  // stops here.
  if (depth > kMaxReferenceChain) return false;
  p = SkipSpacesAndComments(p, end);
  if (p >= end) return false;
  if (*p == '[') {
    const uint8_t* q = SkipSpacesAndComments(p + 1, end);
    int32_t index;
    if (!ReadSourcePage(&q, end, &index)) return false;
    // The coordinates must be read before LeadToPage, which moves them in place.
    ReadDestArray(q, end, &dest->fitType, dest->coords);
    LeadToPage(dest, index);
    return true;
  }
  // A single "<" opens a hex string, two open a dictionary, so the second byte decides.
  if (*p == '(' || (*p == '<' && !(end - p >= 2 && p[1] == '<'))) {
    uint32_t length = 0;
    uint8_t* block = ReadString(p, end, holder, &length, nullptr);
    if (block == nullptr) return false;
    DualString name;
    AdoptName(block, length, name);
    const NameTreeEntry* entry = FindStringEntry(name);
    const uint8_t* a;
    const uint8_t* aEnd;
    ObjectText in;
    if (entry == nullptr || !ResolveDestValue(*entry, &a, &aEnd, &in, viaDictionaries)) return false;
    // The value found may itself be a name, so it goes through the same tests one level deeper.
    return ReadDestination(a, aEnd, in, dest, depth + 1, viaDictionaries);
  }
  if (*p == '/') {
    PDFName name;
    const uint8_t* after;
    if (name.Parse(p, end, &after) < 0) return false;
    const CatalogDest* found = FindCatalogDest(name.text, name.Length());
    if (found == nullptr) return false;
    *dest = found->dest;
    // The stored record holds a source page index. Page and coordinates are worked out on the
    // copy, which leaves the catalog's record fit for the next lookup.
    LeadToPage(dest, found->dest.pageIndex);
    return true;
  }
  ObjectText object = holder;
  const uint8_t* q = p;
  bool followed = false;
  // Only a reference is left as a valid form. Without the followed test, an unknown direct token
  // would be tried again at the same place until the depth ran out.
  if (!Follow(&q, &end, &object, &followed) || !followed) return false;
  if (q < end && *q == '<' && end - q >= 2 && q[1] == '<') {
    if (!viaDictionaries) return false;
    // The object is narrowed to its dictionary, so /D and /A are searched for inside it alone.
    object.body = q;
    object.end = SkipDictOrHexString(q, end);
    if (!DictionaryDest(&object, &q, true)) return false;
    // DictionaryDest may have moved to another object, whose end now bounds the value.
    end = object.end;
  }
  return ReadDestination(q, end, object, dest, depth + 1, viaDictionaries);
}

const uint8_t* CPDFParser::ReadDestArray(const uint8_t* p, const uint8_t* end, int32_t* fitType, double coords[4]) {
  // Coordinates the array leaves out are thus 0, the value PlaceDestination treats as null.
  for (int i = 0; i < 4; ++i) coords[i] = 0;
  p = SkipSpacesAndComments(p, end);
  // Each longer name stands before the names it begins with: /FitBH before /FitB, and /Fit last.
  static const char* const kNames[] = {"/XYZ", "/FitH", "/FitV", "/FitR", "/FitBH", "/FitBV", "/FitB", "/Fit"};
  static const int32_t kTypes[] = {0, 2, 3, 4, 6, 7, 5, 1};
  // The three tables run in parallel. /FitR at index 3 gives type 4 and four numbers, /FitB at
  // index 6 gives type 5 and none.
  static const int32_t kCounts[] = {3, 1, 1, 4, 1, 1, 0, 0};
  int32_t found = -1;
  for (int32_t i = 0; i < 8 && found < 0; ++i)
    if (IsKeywordAt(kNames[i], p, end)) found = i;
  // An unknown or absent fit name is treated like /FitB, and the coordinates stay 0.
  if (found < 0) {
    *fitType = 5;
    return p;
  }
  *fitType = kTypes[found];
  bool tooLarge = false;
  p = ReadDestCoords(p + std::strlen(kNames[found]), end, kCounts[found], coords, &tooLarge);
  // A rectangle with one edge lost would show the wrong part, so all of it is dropped. For "/FitR
  // 0 0 40000 500" the 40000 is out of range and all four values become 0.
  if (*fitType == 4 && tooLarge)
    for (int i = 0; i < 4; ++i) coords[i] = 0;
  return p;
}

// Fills up to count coordinates and returns the position reached. Each round uses up one
// coordinate, whether or not a number stood there.
const uint8_t* CPDFParser::ReadDestCoords(const uint8_t* p, const uint8_t* end, int32_t count, double coords[4],
                                          bool* tooLarge) {
  for (int32_t i = 0; i < count && i < 4; ++i) {
    p = SkipSpacesAndComments(p, end);
    double v = 0;
    // The word null is skipped whole and any other stray token one byte at a time. A closing
    // bracket stays where it is, so "/XYZ 100]" gives 100, 0, 0.
    if (!ParseDouble(p, end, &v, &p)) {
      v = 0;
      if (IsKeywordAt("null", p, end))
        p += 4;
      else if (p < end && *p != ']')
        ++p;
    }
    // The bound holds for both signs: 32766 is kept, 32767 and -40000 become 0.
    if (std::fabs(v) > 32766) {
      v = 0;
      if (tooLarge != nullptr) *tooLarge = true;
    }
    coords[i] = v;
  }
  return p;
}

// Maps a destination from source page space to where the page was placed, by x' = a*x + c*y + e
// and y' = b*x + d*y + f. It works in place, so it must run just once for a destination.
void PlaceDestination(DestRecord& dest, const PageLanding& landing) noexcept {
  double* c = dest.coords;
  const PageLanding& m = landing;
  // A position of 0 stands for null (keep the viewer's) as often as for
  // the page's edge: it is scaled, not moved, and a coordinate made of a
  // null one stays null.
  auto to = [](double x, double y, double kx, double ky, double t) {
    // With factor 2 and shift 50, a position of 10 becomes 70, but 0 stays 0 and is not moved to
    // 50. A coordinate whose factor is 0 plays no part, so its being 0 does not make the result
    // null.
    return (kx != 0 && x == 0) || (ky != 0 && y == 0) ? 0 : kx * x + ky * y + t;
  };
  // Turned or mirrored into a template of known box: a view given by one
  // edge cannot follow the turn, so it takes the edge that holds all of the
  // page the original view held (the target's top stays in view).
  const bool turned = (m.b != 0 || m.c != 0 || m.a < 0 || m.d < 0) && m.box[2] > m.box[0] && m.box[3] > m.box[1];
  // The least and greatest x and y of the placed corners of the part of
  // the page from (x0, y0) to (x1, y1).
  auto corners = [&](double x0, double y0, double x1, double y1, double* lo, double* hi) {
    // Infinite starting values let the first corner set both bounds.
    lo[0] = lo[1] = INFINITY;
    hi[0] = hi[1] = -INFINITY;
    for (const double x : {x0, x1})
      for (const double y : {y0, y1}) {
        // All four corners are needed, since after a turn any of them may be the outermost.
        const double p[2] = {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
        for (int i = 0; i < 2; ++i) {
          lo[i] = std::min(lo[i], p[i]);
          hi[i] = std::max(hi[i], p[i]);
        }
      }
  };
  double lo[2], hi[2];
  switch (dest.fitType) {
    case 0: {
      // Both values are saved first, because c[0] is overwritten before c[1] is worked out from
      // the same pair.
      const double left = c[0], top = c[1];
      c[0] = to(left, top, m.a, m.c, m.e);
      c[1] = to(left, top, m.b, m.d, m.f);
      // A page placed at half size needs twice the zoom to look the same: scale 0.5 turns zoom 1
      // into 2. A zoom of 0 stays 0.
      if (const double scale = std::hypot(m.a, m.b); scale != 0) c[2] /= scale;
      break;
    }
    case 2: case 6:
      if (!turned) {
        c[0] = to(0, c[0], 0, m.d, m.f);
      } else if (c[0] != 0) {
        // The view showed the page from its bottom edge up to the top given. For a half turn with
        // d = -1 and f = 800, a box from y 0 to 800 and a top of 700, those edges land at 800 and
        // 100, so the new top is 800.
        corners(m.box[0], m.box[1], m.box[2], c[0], lo, hi);
        c[0] = hi[1];
      }
      break;
    case 3: case 7:
      if (!turned) {
        c[0] = to(c[0], 0, m.a, 0, m.e);
      } else if (c[0] != 0) {
        // The same for a view given by its left edge: the part from there to the right edge of the
        // box is placed, and its least x is the new left.
        corners(c[0], m.box[1], m.box[2], m.box[3], lo, hi);
        c[0] = lo[0];
      }
      break;
    case 4:
      // Without a turn each edge can be moved alone, and an edge of 0 stays null.
      if (!turned) {
        c[0] = to(c[0], 0, m.a, 0, m.e);
        c[1] = to(0, c[1], 0, m.d, m.f);
        c[2] = to(c[2], 0, m.a, 0, m.e);
        c[3] = to(0, c[3], 0, m.d, m.f);
      } else {
        // The rectangle turned: the one holding its corners.
        corners(c[0], c[1], c[2], c[3], lo, hi);
        c[0] = lo[0];
        c[1] = lo[1];
        c[2] = hi[0];
        c[3] = hi[1];
      }
      break;
    default: break;
  }
  bool tooLarge = false;
  for (int i = 0; i < 4; ++i) {
    // The finite test is there for a NaN, which no comparison with the bound would catch.
    if (std::fabs(c[i]) > 32767 || !std::isfinite(c[i])) {
      c[i] = 0;
      tooLarge = true;
    }
  }
  // Same rule as in ReadDestArray: a rectangle is kept whole or not at all.
  if (dest.fitType == 4 && tooLarge)
    for (int i = 0; i < 4; ++i) c[i] = 0;
}

}  // namespace ZADADU
