// The page tree of an import file: the page table in tree order, the nodes
// with the attributes pages inherit, and the page queries.
#include <algorithm>

#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_parser.h"

namespace ZADADU {

namespace {

// CountPageKids returns this in place of a kind, so it has to be negative to be told from 3 and 4.
constexpr EngineResult kBadPageType = MakeError(kErrFile, 186);

// Box codes: 0 art, 1 bleed, 2 crop, 3 trim, 4 media.
const char* const kBoxKeys[] = {"/ArtBox", "/BleedBox", "/CropBox", "/TrimBox", "/MediaBox"};

}  // namespace

// Builds the page table and the node list that the page queries rely on. The root may be a tree
// node with /Kids, which is walked, or a single page, which becomes a table of one entry. A tree
// that yields no page at all is refused.
EngineResult CPDFParser::LoadPageTree() {
  const uint8_t* p = SkipSpacesAndComments(pagesPos, catalogEnd);
  uint32_t rootNumber, generation;
  if (!ParseReference(p, catalogEnd, nullptr, &rootNumber, &generation)) return kBadPageTree;
  ObjectText root;
  if (!GetObject(rootNumber, &root) || root.body >= root.end || *root.body != '<') return kBadPageTree;
  root.end = SkipDictOrHexString(root.body, root.end);
  // Nodes are held by unique_ptr because the page table and the child nodes keep plain pointers to
  // them, which must stay valid while the vector grows.
  pageNodes.push_back(std::make_unique<PageTreeNode>());
  PageTreeNode* rootNode = pageNodes.back().get();
  // The kids count, whatever /Count says, as readers do.
  if (FindDictKey("/Kids", root.body, root.end) != nullptr) {
    // A file cannot hold more pages than objects.
    pageLimit = size;
    visitedNodes.assign(size, false);
    // The root is marked before the walk, so a kid that refers back to it is caught as a cycle.
    visitedNodes[rootNumber] = true;
    int32_t counter = 0;
    if (EngineResult r = ReadPageAttributes(root, &counter, rootNode, 0); r < 0) return r;
    if (counter == 0) return kBadPageTree;
    pageCount = counter;
    // Sorting may wait until the end because each entry carries its own page index; the position
    // in the table means nothing afterwards.
    SortPageTable();
    return 0;
  }
  const uint8_t* type = FindDictKey("/Type", root.body, root.end);
  if (type == nullptr || !IsKeywordAt("/Page", SkipSpacesAndComments(type, root.end), root.end))
    return kBadPageTree;
  // The node stays empty here: the only dictionary is the page itself, and its entries are read
  // from there directly.
  pageTable.push_back(PageTableEntry{rootNumber, 0, rootNode});
  pageCount = 1;
  return 0;
}

// Reads what one node passes on to its pages and goes down through /Kids by way of
// ImportPageTreeNode, which calls back here for each child node. The counter runs through the
// whole recursion and gives pages their index in tree order.
EngineResult CPDFParser::ReadPageAttributes(const ObjectText& dict, int32_t* counter, PageTreeNode* node,
                                            int32_t depth) {
  if (dict.body >= dict.end || *dict.body != '<') return kBadPageTree;
  // The first five follow the box codes, so the key serves as array index and as bit number:
  // "/CropBox" is 2 and sets bit value 4 in given.
  static const char* const kKeys[] = {"/ArtBox", "/BleedBox", "/CropBox", "/TrimBox", "/MediaBox",
                                      "/Rotate", "/Resources", "/Kids"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 8, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    if (key <= 4) {
      if (!node->boxes) node->boxes = std::make_unique<InheritedBoxes>();
      if (ReadBox(q, dict.end, node->boxes->box[key])) node->boxes->given |= 1u << key;
    } else if (key == 5) {
      int32_t rotation;
      if (ReadIntValue(q, dict.end, &rotation)) {
        node->rotation = rotation;
        node->hasRotation = true;
      }
    } else if (key == 6) {
      ObjectText resources;
      if (ResolveDictionary(q, dict.end, dict, &resources)) node->resources = resources;
    } else {
      // The kids may come before /Rotate or /Resources in the dictionary. That does no harm, since
      // pages only keep a pointer to the node and its values are looked up later.
      error = ImportPageTreeNode(q, dict.end, dict, counter, node, depth);
    }
    return SkipValueToken(q, dict.end);
  });
  return error;
}

// Takes the kids in order, turning each into a node or a page. The array may itself be a
// reference, in which case p, end and in move to the object it leads to.
EngineResult CPDFParser::ImportPageTreeNode(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                                            int32_t* counter, PageTreeNode* parent, int32_t depth) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in) || p >= end || *p != '[') return kBadPageTree;
  ++p;
  for (;;) {
    p = SkipSpacesAndComments(p, end);
    uint32_t kid, generation;
    if (!ParseReference(p, end, &p, &kid, &generation)) break;
    ObjectText kidDict;
    const int32_t kind = CountPageKids(kid, &kidDict);
    // A free or missing kid is null: nothing.
    if (kind < 0 && IsKeywordAt("null", kidDict.body, kidDict.end)) continue;
    if (kind == 3) {
      // A node met twice means a cycle; a deep tree is refused too.
      if (visitedNodes[kid] || depth + 1 > kMaxPageTreeDepth) return kBadPageTree;
      visitedNodes[kid] = true;
      pageNodes.push_back(std::make_unique<PageTreeNode>());
      PageTreeNode* node = pageNodes.back().get();
      node->parent = parent;
      if (EngineResult r = ReadPageAttributes(kidDict, counter, node, depth + 1); r < 0) return r;
    } else {
      // Whatever has no /Kids counts as a page, even a kid that is no dictionary: it keeps its
      // place in the numbering, and LocatePage reports it when asked for. Pages are not marked as
      // visited, so this limit bounds repeated ones; with a size of 10 the eleventh page is
      // refused.
      if (static_cast<uint32_t>(*counter) >= pageLimit) return kBadPageTree;
      pageTable.push_back(PageTableEntry{kid, *counter, parent});
      ++*counter;
    }
  }
  return 0;
}

// Gives 3 for a node and 4 for a page, judged by the presence of /Kids alone and not by /Type. The
// caller goes on with dict, whose end is cut to the dictionary.
int32_t CPDFParser::CountPageKids(uint32_t n, ObjectText* dict) {
  if (!GetObject(n, dict) || dict->body >= dict->end || *dict->body != '<') return kBadPageType;
  dict->end = SkipDictOrHexString(dict->body, dict->end);
  return FindDictKey("/Kids", dict->body, dict->end) != nullptr ? 3 : 4;
}

// LookupObjectMap searches by halves and needs this order. Lookups by page index cannot use it and
// go through the whole table.
void CPDFParser::SortPageTable() {
  // Introsort: its depth stays logarithmic whatever the order.
  std::sort(pageTable.begin(), pageTable.end(),
            [](const PageTableEntry& a, const PageTableEntry& b) { return a.objectNumber < b.objectNumber; });
}

// Gives the zero-based index of the page with this object number, or -1 if the object is not a
// page. CopyRawDictionary uses that to tell page references from others.
int32_t CPDFParser::LookupObjectMap(uint32_t objectNumber) const noexcept {
  auto it = std::lower_bound(pageTable.begin(), pageTable.end(), objectNumber,
                             [](const PageTableEntry& e, uint32_t n) { return e.objectNumber < n; });
  if (it == pageTable.end() || it->objectNumber != objectNumber) return -1;
  return it->pageIndex;
}

// Object 0 is never in use in a PDF file, so 0 can stand for an index that does not exist.
uint32_t CPDFParser::GetPageObjectNumber(int32_t pageIndex) const noexcept {
  for (const PageTableEntry& e : pageTable)
    if (e.pageIndex == pageIndex) return e.objectNumber;
  return 0;
}

// Goes upward from the page's parent node, so the nearest one that gives the box wins. If none
// does, rect is left untouched, which GetPageBBox relies on for its zeros.
bool InheritedAttributes::Box(int32_t code, double rect[4]) const {
  for (const PageTreeNode* n = node; n != nullptr; n = n->parent) {
    if (!n->boxes || (n->boxes->given & (1u << code)) == 0) continue;
    for (int i = 0; i < 4; ++i) rect[i] = n->boxes->box[code][i];
    return true;
  }
  return false;
}

int32_t InheritedAttributes::Rotation() const {
  for (const PageTreeNode* n = node; n != nullptr; n = n->parent)
    if (n->hasRotation) return n->rotation;
  return 0;
}

// Without any resources on the way up the result has a null body, which the caller has to test
// for.
ObjectText InheritedAttributes::Resources() const {
  for (const PageTreeNode* n = node; n != nullptr; n = n->parent)
    if (n->resources.body != nullptr) return n->resources;
  return ObjectText{};
}

// Null means an unknown index or an object that could not be read. A result that is not null may
// still be something other than a dictionary, so callers check the first character themselves.
const uint8_t* CPDFParser::GetPageObject(int32_t pageIndex, ObjectText* page, InheritedAttributes* inherited) {
  const PageTableEntry* entry = nullptr;
  for (const PageTableEntry& e : pageTable)
    if (e.pageIndex == pageIndex) entry = &e;
  if (entry == nullptr) return nullptr;
  inherited->node = entry->node;
  if (!GetObject(entry->objectNumber, page)) return nullptr;
  if (page->body < page->end && *page->body == '<') page->end = SkipDictOrHexString(page->body, page->end);
  return page->body;
}

// Page numbers from outside start at 1 and table indexes at 0: page 1 is looked up as index 0.
EngineResult CPDFParser::LocatePage(int32_t pageNumber, ObjectText* page, InheritedAttributes* inherited) {
  if (pageNumber < 1 || pageNumber > pageCount) return kPageMissing;
  if (GetPageObject(pageNumber - 1, page, inherited) == nullptr) return kObjectNotFound;
  if (page->body >= page->end || *page->body != '<') return kOffsetMismatch;
  return 0;
}

// The page's own box comes first, then the nearest ancestor's. An own box that cannot be read is
// an error and does not fall back to the inherited one; a box given nowhere succeeds with four
// zeros.
EngineResult CPDFParser::GetPageBBox(int32_t pageNumber, int32_t boxCode, double rect[4]) {
  for (int i = 0; i < 4; ++i) rect[i] = 0;
  ObjectText page;
  InheritedAttributes inherited;
  if (EngineResult r = LocatePage(pageNumber, &page, &inherited); r < 0) return r;
  if (boxCode < 0 || boxCode > 4) return kNoBoundingBox;
  if (const uint8_t* q = FindDictKey(kBoxKeys[boxCode], page.body, page.end)) {
    if (!ReadBox(q, page.end, rect)) return kReadError;
    return 0;
  }
  inherited.Box(boxCode, rect);
  return 0;
}

// The page's own /Rotate replaces the inherited value only if it can be read. A value of 450 comes
// back as 90.
EngineResult CPDFParser::GetPageRotate(int32_t pageNumber) {
  ObjectText page;
  InheritedAttributes inherited;
  if (EngineResult r = LocatePage(pageNumber, &page, &inherited); r < 0) return r;
  int32_t rotate = inherited.Rotation();
  if (const uint8_t* q = FindDictKey("/Rotate", page.body, page.end)) {
    int32_t own;
    if (ReadIntValue(q, page.end, &own)) rotate = own;
  }
  // Reduced to one turn: no value of the file may read as an error code.
  return rotate % 360;
}

}  // namespace ZADADU
