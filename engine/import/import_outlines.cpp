// The outline tree of an imported file as bookmarks of the document:
// items in document order, parents before children, walked with a stack
// of pending successors, so neither depth nor length costs stack. The map
// from item object numbers to bookmark indices is a hash table, so a
// hundred thousand items cost no search per item.
#include <cmath>
#include <new>
#include <vector>

#include "document/pdf.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_import.h"
#include "output/outline.h"

namespace ZADADU {

namespace {

// Successors that wait while the walk descends; a deeper item's following
// siblings are dropped.
constexpr size_t kMaxPendingSuccessors = 15;

enum Link : int32_t { kLinkFirst, kLinkNext, kLinkParent };

}  // namespace

int32_t CPDFImport::FindOutlineIndex(uint32_t number) const {
  const auto it = outlineMap.find(number);
  return it != outlineMap.end() ? it->second : -1;
}

EngineResult CPDFImport::ImportOutlineItem(uint32_t number, Bookmark** out) {
  CObjList<Bookmark>& list = document->bookmarks;
  if (list.GetCount() == list.GetCapacity()) list.SetGrowBy(list.GetCount() > 256 ? list.GetCount() : 256);
  Bookmark* b = list.AddNew();
  if (b == nullptr) return kOutOfMemory;
  const int32_t index = list.GetCount() - 1;
  b->handle = index;
  // An item without a destination leads nowhere, not to the first page.
  b->dest.pageIndex = kNoPage;
  *out = b;
  outlineLinks[kLinkFirst] = outlineLinks[kLinkNext] = outlineLinks[kLinkParent] = 0;
  ObjectText item;
  if (!GetObject(number, &item)) return index;
  const uint8_t* p = SkipSpacesAndComments(item.body, item.end);
  if (item.end - p < 2 || p[0] != '<' || p[1] != '<') return index;
  const uint8_t* end = SkipDictOrHexString(p, item.end);
  item.body = p;
  item.end = end;
  static const char* const kKeys[] = {"/A", "/C", "/Count", "/Dest", "/F", "/First", "/Next", "/Parent", "/Title", "/SE"};
  int32_t count = 0, style = 0;
  ForEachKey(p, end, kKeys, 10, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    q = SkipSpacesAndComments(q, end);
    uint32_t n, g;
    switch (key) {
      case 0:
        b->actions = ImportAction(item, q, end, nullptr);
        break;
      case 1: {
        float rgb[3];
        if (ReadNumbers(q, end, rgb, 3) == 3) {
          uint32_t color = 0;
          for (int i = 0; i < 3; ++i) {
            const float v = rgb[i] < 0 ? 0 : rgb[i] > 1 ? 1 : rgb[i];
            color |= static_cast<uint32_t>(std::lround(v * 255.0f)) << (8 * i);
          }
          b->color = color;
        }
        break;
      }
      case 2:
        ReadIntValue(q, end, &count);
        break;
      case 3:
        if (!ReadDestination(q, end, item, &b->dest)) {
          b->dest = DestRecord{};
          b->dest.pageIndex = kNoPage;
        }
        break;
      case 4:
        ReadIntValue(q, end, &style);
        break;
      case 5:
      case 6:
      case 7:
        if (ParseReference(q, end, nullptr, &n, &g)) outlineLinks[key - 5] = n;
        break;
      case 8:
        ReadTextString(q, end, item, b->title);
        break;
      default:
        break;
    }
    return SkipValueToken(q, end);
  });
  b->flags = (style & ~kBookmarkOpen) | (count > 0 ? kBookmarkOpen : 0);
  return index;
}

EngineResult CPDFImport::ImportOutlineTree(uint32_t first) {
  std::vector<uint32_t> successors;
  uint32_t child = 0;
  // Imports item n; child becomes its /First, *next its /Next.
  auto take = [&](uint32_t n, uint32_t* next) -> EngineResult {
    Bookmark* b = nullptr;
    const EngineResult index = ImportOutlineItem(n, &b);
    if (index < 0) return index;
    b->parent = outlineLinks[kLinkParent] != 0 ? FindOutlineIndex(outlineLinks[kLinkParent]) : -1;
    try {
      outlineMap.emplace(n, index);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    child = outlineLinks[kLinkFirst];
    *next = outlineLinks[kLinkNext];
    return 0;
  };
  uint32_t next = 0;
  if (const EngineResult r = take(first, &next); r < 0) return r;
  if (next != 0) successors.push_back(next);
  for (;;) {
    // Down along /First while it leads to items not met yet.
    while (child != 0 && outlineMap.count(child) == 0) {
      if (const EngineResult r = take(child, &next); r < 0) return r;
      if (next != 0 && successors.size() < kMaxPendingSuccessors) successors.push_back(next);
    }
    child = 0;
    // Then the next successor that brings children.
    while (!successors.empty() && child == 0) {
      const uint32_t n = successors.back();
      successors.pop_back();
      if (outlineMap.count(n) != 0) continue;
      if (const EngineResult r = take(n, &next); r < 0) return r;
      if (next != 0) successors.push_back(next);
    }
    if (child == 0) return 0;
  }
}

EngineResult CPDFImport::ImportBookmarks() {
  if ((importFlags & 8) == 0 || outlinesPos == nullptr || document == nullptr) return 0;
  // The outline comes once per import file, as the catalog's other objects
  // do: asked for again, its items are all met already.
  if (!outlineMap.empty()) return 0;
  const uint8_t* p = SkipSpacesAndComments(outlinesPos, catalogEnd);
  uint32_t n, g;
  ObjectText root;
  if (!ParseReference(p, catalogEnd, nullptr, &n, &g) || !GetObject(n, &root)) return 0;
  const uint8_t* body = SkipSpacesAndComments(root.body, root.end);
  if (root.end - body < 2 || body[0] != '<' || body[1] != '<') return 0;
  const uint8_t* end = SkipDictOrHexString(body, root.end);
  const uint8_t* first = FindDictKey("/First", body, end);
  if (first == nullptr || !ParseReference(SkipSpacesAndComments(first, end), end, nullptr, &n, &g)) return 0;
  if (const EngineResult r = ImportOutlineTree(n); r < 0) return r;
  // Go-to-view actions of bookmarks find their annotations now, or with a
  // page imported later.
  if (const EngineResult r = Park3DViewTargets(); r < 0) return r;
  return Resolve3DViewTargets();
}

}  // namespace ZADADU
