// Bookmark: one item of the document outline. Its place in the document's
// list is its handle; the writer computes the links and counts from the
// parents on every close.
#pragma once

#include <cstdint>

#include "foundation/dual_string.h"
#include "output/dest_record.h"

namespace ZADADU {

struct CAction;
struct NamedDest;

// The open bit of Bookmark::flags; the low bits are the style (1 italic,
// 2 bold).
constexpr int32_t kBookmarkOpen = 0x10000000;
constexpr int32_t kBookmarkStyleBits = 3;

struct Bookmark {
  CAction* actions = nullptr;  // chain head, not owned; preferred over any destination
  uint32_t color = 0;          // packed RGB; 0 (black) is not written
  int32_t visibleCount = 0;    // descendants shown when the item is open
  DestRecord dest;
  int32_t firstChild = -1;  // object numbers, computed by the writer
  int32_t flags = 0;
  int32_t handle = -1;
  int32_t lastChild = -1;
  NamedDest* namedDest = nullptr;  // not owned
  int32_t nextSibling = -1;
  int32_t objectNumber = 0;
  int32_t parent = -1;  // any negative value: the top level
  int32_t prevSibling = -1;
  DualString title;
  bool pageFirst = false;  // a page given after the actions leads to it before they run
};

}  // namespace ZADADU
