// The document outline in the file: the root and one object per bookmark,
// each followed by its action chain. Links and counts come from one pass
// over the parents, never from a search per item, so that an outline of
// many thousand items costs time in proportion to its size.
#include <vector>

#include "document/pdf.h"

namespace ZADADU {

int32_t CPDF::NumberOutlines(int32_t next, bool onlyMark, bool mark) {
  if (next < 0 || bookmarks.GetCount() == 0) return next;
  if (onlyMark) {
    for (Bookmark* b : bookmarks)
      if (b->actions != nullptr && next >= 0) next = b->actions->AssignNumbers(next, true, false);
    return next;
  }
  catalog.outlineRoot = next++;
  for (Bookmark* b : bookmarks) {
    if (next < 0) return next;
    b->objectNumber = next++;
    if (b->actions != nullptr) next = b->actions->AssignNumbers(next, mark, true);
  }
  return next;
}

namespace {

// The children of every item (and of the root, index n) as linked lists in
// list order, and the counts of items shown when each is open.
struct OutlineShape {
  explicit OutlineShape(int32_t n)
      : first(static_cast<size_t>(n) + 1, -1), last(static_cast<size_t>(n) + 1, -1),
        next(static_cast<size_t>(n), -1), visible(static_cast<size_t>(n) + 1, 0) {}

  std::vector<int32_t> first, last, next, visible;
};

// Parents that do not name an item are the top level.
int32_t ParentSlot(const Bookmark& b, int32_t n) { return b.parent >= 0 && b.parent < n ? b.parent : n; }

void Link(OutlineShape& shape, const CObjList<Bookmark>& list) {
  const int32_t n = list.GetCount();
  for (int32_t i = 0; i < n; ++i) {
    const auto p = static_cast<size_t>(ParentSlot(*list[i], n));
    if (shape.first[p] < 0)
      shape.first[p] = i;
    else
      shape.next[static_cast<size_t>(shape.last[p])] = i;
    shape.last[p] = i;
  }
}

// The items reached from the root, parents before children; an item whose
// parents close a loop is never reached.
std::vector<int32_t> PreOrder(const OutlineShape& shape, int32_t n) {
  std::vector<int32_t> order;
  std::vector<int32_t> stack;
  order.reserve(static_cast<size_t>(n));
  for (int32_t c = shape.first[static_cast<size_t>(n)]; c >= 0; c = shape.next[static_cast<size_t>(c)])
    stack.push_back(c);
  while (!stack.empty()) {
    const int32_t i = stack.back();
    stack.pop_back();
    order.push_back(i);
    for (int32_t c = shape.first[static_cast<size_t>(i)]; c >= 0; c = shape.next[static_cast<size_t>(c)])
      stack.push_back(c);
  }
  return order;
}

}  // namespace

EngineResult CPDF::WriteOutlines() {
  const int32_t n = bookmarks.GetCount();
  if (n == 0 || catalog.outlineRoot <= 0) return 0;
  OutlineShape shape(n);
  Link(shape, bookmarks);
  std::vector<int32_t> order = PreOrder(shape, n);
  if (static_cast<int32_t>(order.size()) != n) {
    // Parents that close a loop: the items caught in it go to the top level.
    std::vector<bool> reached(static_cast<size_t>(n), false);
    for (int32_t i : order) reached[static_cast<size_t>(i)] = true;
    for (int32_t i = 0; i < n; ++i)
      if (!reached[static_cast<size_t>(i)]) bookmarks[i]->parent = -1;
    shape = OutlineShape(n);
    Link(shape, bookmarks);
    order = PreOrder(shape, n);
  }
  // An item without children is never open; children are counted before
  // their parents.
  for (int32_t i = 0; i < n; ++i) {
    Bookmark& b = *bookmarks[i];
    if (b.parent < 0) b.parent = -1;
    if (shape.first[static_cast<size_t>(i)] < 0) b.flags &= ~kBookmarkOpen;
  }
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const Bookmark& b = *bookmarks[*at];
    const int32_t shown = 1 + ((b.flags & kBookmarkOpen) != 0 ? shape.visible[static_cast<size_t>(*at)] : 0);
    shape.visible[static_cast<size_t>(ParentSlot(b, n))] += shown;
  }
  auto numberOf = [&](int32_t i) { return i >= 0 ? bookmarks[i]->objectNumber : -1; };
  for (int32_t i = 0; i < n; ++i) {
    Bookmark& b = *bookmarks[i];
    const auto at = static_cast<size_t>(i);
    b.visibleCount = shape.visible[at];
    b.firstChild = numberOf(shape.first[at]);
    b.lastChild = numberOf(shape.last[at]);
    b.nextSibling = numberOf(shape.next[at]);
    b.prevSibling = -1;
  }
  for (int32_t i = 0; i < n; ++i)
    if (shape.next[static_cast<size_t>(i)] >= 0) bookmarks[shape.next[static_cast<size_t>(i)]]->prevSibling = numberOf(i);

  CStream& out = *outputStream;
  const int32_t root = catalog.outlineRoot;
  BeginObject(root);
  if (shape.visible[static_cast<size_t>(n)] != 0) out.Printf("/Count %d", shape.visible[static_cast<size_t>(n)]);
  out.Printf("/First %d 0 R/Last %d 0 R>>\rendobj\r", numberOf(shape.first[static_cast<size_t>(n)]),
             numberOf(shape.last[static_cast<size_t>(n)]));
  for (Bookmark* b : bookmarks) {
    const int32_t number = b->objectNumber;
    BeginObject(number);
    if ((b->flags & kBookmarkStyleBits) != 0) out.Printf("/F %d", b->flags & kBookmarkStyleBits);
    if (b->color != 0) {
      const int32_t length = FormatColorArray(b->color, 0);
      out.Write("/C[", 3);
      out.Write(textBuffer, static_cast<uint32_t>(length));
      out.Write("]", 1);
    }
    out.Printf("/Parent %d 0 R", b->parent < 0 ? root : bookmarks[b->parent]->objectNumber);
    // The target: the actions, else the named destination, else the page;
    // none when its page is gone.
    CAction* head = b->actions != nullptr ? b->actions->Live() : nullptr;
    EngineResult r = 0;
    if (head != nullptr && b->pageFirst && PageExists(b->dest.pageIndex)) {
      out.Write("/A<</S/GoTo/D", 13);
      if ((r = WriteDestination(b->dest)) >= 0) out.Printf("/Next %d 0 R>>", head->id.Number());
    } else if (head != nullptr) {
      out.Printf("/A %d 0 R", head->id.Number());
    } else if (b->namedDest != nullptr) {
      if (PageExists(b->namedDest->dest.pageIndex)) r = b->namedDest->name.WriteEncrypted("/Dest", 5, out, security, number);
    } else if (PageExists(b->dest.pageIndex)) {
      out.Write("/Dest", 5);
      r = WriteDestination(b->dest);
    }
    if (r < 0) return r;
    if (!b->title.IsEmpty())
      r = b->title.WriteEncrypted("/Title", 6, out, security, number);
    else if (out.Write("/Title", 6) >= 0)
      r = security.WriteEncryptedString(out, nullptr, 0, number);
    if (r < 0) return r;
    if (b->visibleCount > 0) {
      out.Printf("/Count %d", (b->flags & kBookmarkOpen) != 0 ? b->visibleCount : -b->visibleCount);
      out.Printf("/First %d 0 R/Last %d 0 R", b->firstChild, b->lastChild);
    }
    if (b->nextSibling > 0) out.Printf("/Next %d 0 R", b->nextSibling);
    if (b->prevSibling > 0) out.Printf("/Prev %d 0 R", b->prevSibling);
    out.Write(">>\rendobj\r", 10);
    if (head != nullptr && (r = WriteAction(head)) < 0) return r;
  }
  return out.GetError();
}

}  // namespace ZADADU
