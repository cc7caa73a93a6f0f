// The bookmark operations: building the outline, changing and searching
// it. Handles are list indices; parents are handles, so every operation
// that moves bookmarks keeps the parents pointing at the same items.
#include <new>
#include <utility>

#include "document/pdf.h"
#include "document/text_args.h"
#include "foundation/error_codes.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// "%s: Parent bookmark does not exist!"
constexpr EngineResult kNoParent = MakeError(kErrArgument, 197);
// "%s: Destination type does not exist!"
constexpr EngineResult kNoDestType = MakeError(kErrArgument, 198);

// The list's own storage holds the pointers; two of them change places.
void SwapSlots(CObjList<Bookmark>& list, int32_t i, int32_t j) noexcept {
  Bookmark** slots = const_cast<Bookmark**>(list.begin());
  std::swap(slots[i], slots[j]);
}

// The destination a bookmark leads to for the queries: its first action's
// when that is a GoTo to a page, else its named destination's or its own.
// Null when its first action goes elsewhere.
const DestRecord* TargetOf(const Bookmark& b) noexcept {
  if (b.pageFirst) return &b.dest;
  if (b.actions != nullptr) {
    if (b.actions->type == kActGoTo && b.actions->dest) return b.actions->dest.get();
    return nullptr;
  }
  return b.namedDest != nullptr ? &b.namedDest->dest : &b.dest;
}

}  // namespace

CPage* CPDF::OpenPageOwner() const noexcept { return openPage != nullptr ? openPage->FindOwningPage() : nullptr; }

void CPDF::ConvertDestValues(DestRecord& dest, int32_t destType, double a, double b, double c,
                             double d) const noexcept {
  auto y = [&](double v) { return GetPageCoords() == 1 ? originY - v : originY + v; };
  dest.fitType = destType;
  for (double& v : dest.coords) v = 0;
  switch (destType) {
    case 0:
      dest.coords[0] = ToPageX(a), dest.coords[1] = y(b), dest.coords[2] = c;
      break;
    case 2:
    case 6:
      dest.coords[0] = y(a);
      break;
    case 3:
    case 7:
      dest.coords[0] = ToPageX(a);
      break;
    default:
      dest.coords[0] = ToPageX(a), dest.coords[1] = y(b), dest.coords[2] = ToPageX(c), dest.coords[3] = y(d);
      break;
  }
}

namespace {

// The top of the page a new bookmark leads to: its crop box when that is
// wider than 1, else its media box; the defaults for a page yet to come.
double TopOfPage(const CPDF& d, int32_t index) noexcept {
  const double* crop = d.defaultCropBox;
  const double* media = d.defaultPageBox;
  if (d.PageExists(index)) {
    crop = d.pages[index]->cropBox;
    media = d.pages[index]->mediaBox;
  }
  return crop[2] - crop[0] > 1 ? crop[3] : media[3];
}

template <class Char>
EngineResult AddBookmark(CPDF& d, const char* operation, const Char* title, int32_t parent, int32_t destPage,
                         NamedDest* namedDest, bool open) {
  if (parent >= d.bookmarks.GetCount()) return d.ReportError(kNoParent, operation);
  if (namedDest == nullptr && destPage < 1) return d.ReportError(kPageDoesNotExist, operation);
  std::unique_ptr<Bookmark> b(new (std::nothrow) Bookmark);
  if (!b || SetText(b->title, title) < 0) return d.ReportError(kOutOfMemory, operation);
  if (namedDest != nullptr) {
    b->namedDest = namedDest;
  } else {
    b->dest.pageIndex = destPage - 1;
    b->dest.coords[1] = TopOfPage(d, destPage - 1);
  }
  b->flags = open ? kBookmarkOpen : 0;
  b->parent = parent < 0 ? -1 : parent;
  b->handle = d.bookmarks.GetCount();
  if (d.bookmarks.Push(b.release()) == nullptr) return d.ReportError(kOutOfMemory, operation);
  d.catalog.pageMode = 1;
  return d.bookmarks.GetCount() - 1;
}

NamedDest* NamedDestAt(CPDF& d, int32_t handle) noexcept {
  if (!d.namedDests || handle < 0 || handle >= d.namedDests->entries.GetCount()) return nullptr;
  return d.namedDests->entries[handle];
}

template <class Char>
EngineResult AddBookmarkEx(CPDF& d, const Char* title, int32_t parent, int32_t namedDest, bool open) {
  static const char kOp[] = "AddBookmarkEx";
  NamedDest* target = NamedDestAt(d, namedDest);
  if (target == nullptr) return d.ReportError(kInvalidHandle, kOp);
  return AddBookmark(d, kOp, title, parent, 0, target, open);
}

// True when item lies under (or is) ancestor. Parents form a forest, so the
// walk up ends; the bound only guards against a damaged list.
bool IsUnder(const CPDF& d, int32_t item, int32_t ancestor) noexcept {
  const int32_t count = d.bookmarks.GetCount();
  for (int32_t steps = 0; item >= 0 && item < count && steps <= count; ++steps) {
    if (item == ancestor) return true;
    item = d.bookmarks[item]->parent;
  }
  return false;
}

template <class Char>
EngineResult ChangeBookmark(CPDF& d, const char* operation, int32_t handle, const Char* title, int32_t parent,
                            int32_t destPage, bool open) {
  if (handle < 0 || handle >= d.bookmarks.GetCount()) return d.ReportError(kInvalidHandle, operation);
  // A parent under the bookmark itself would close a loop.
  if (parent >= d.bookmarks.GetCount() || (parent >= 0 && IsUnder(d, parent, handle)))
    return d.ReportError(kNoParent, operation);
  if (destPage < 1) return d.ReportError(kPageDoesNotExist, operation);
  Bookmark& b = *d.bookmarks[handle];
  if (SetText(b.title, title) < 0) return d.ReportError(kOutOfMemory, operation);
  b.flags = open ? b.flags | kBookmarkOpen : b.flags & ~kBookmarkOpen;
  b.parent = parent < 0 ? -1 : parent;
  // The new page replaces a named destination, and goes before actions.
  if (b.namedDest != nullptr) {
    b.namedDest = nullptr;
    b.dest = DestRecord();
    b.dest.coords[1] = TopOfPage(d, destPage - 1);
  }
  b.dest.pageIndex = destPage - 1;
  if (b.actions != nullptr) b.pageFirst = true;
  return 0;
}

}  // namespace

EngineResult CPDF::AddBookmarkA(const char* title, int32_t parent, int32_t destPage, bool open) {
  return AddBookmark(*this, "AddBookmarkA", title, parent, destPage, nullptr, open);
}

EngineResult CPDF::AddBookmarkW(const char16_t* title, int32_t parent, int32_t destPage, bool open) {
  return AddBookmark(*this, "AddBookmarkW", title, parent, destPage, nullptr, open);
}

EngineResult CPDF::AddBookmarkExA(const char* title, int32_t parent, int32_t namedDest, bool open) {
  return AddBookmarkEx(*this, title, parent, namedDest, open);
}

EngineResult CPDF::AddBookmarkExW(const char16_t* title, int32_t parent, int32_t namedDest, bool open) {
  return AddBookmarkEx(*this, title, parent, namedDest, open);
}

EngineResult CPDF::ChangeBookmarkA(int32_t handle, const char* title, int32_t parent, int32_t destPage, bool open) {
  return ChangeBookmark(*this, "ChangeBookmarkA", handle, title, parent, destPage, open);
}

EngineResult CPDF::ChangeBookmarkW(int32_t handle, const char16_t* title, int32_t parent, int32_t destPage,
                                   bool open) {
  return ChangeBookmark(*this, "ChangeBookmarkW", handle, title, parent, destPage, open);
}

EngineResult CPDF::DeleteBookmark(int32_t handle) {
  if (handle < 0 || handle >= bookmarks.GetCount()) return ReportError(kInvalidHandle, "DeleteBookmark");
  // Its children take its parent, which itself may lie behind it.
  int32_t inherited = bookmarks[handle]->parent;
  if (inherited > handle) --inherited;
  bookmarks.RemoveAt(handle);
  for (int32_t i = 0; i < bookmarks.GetCount(); ++i) {
    Bookmark& b = *bookmarks[i];
    b.handle = i;
    if (b.parent == handle)
      b.parent = inherited;
    else if (b.parent > handle)
      --b.parent;
  }
  if (bookmarkSearchIndex > 0) --bookmarkSearchIndex;
  return bookmarks.GetCount();
}

EngineResult CPDF::ExchangeBookmarks(int32_t first, int32_t second) {
  const int32_t count = bookmarks.GetCount();
  if (first < 0 || first >= count || second < 0 || second >= count)
    return ReportError(kInvalidHandle, "ExchangeBookmarks");
  Bookmark& a = *bookmarks[first];
  Bookmark& b = *bookmarks[second];
  // The shape and the styles stay with the places.
  std::swap(a.parent, b.parent);
  std::swap(a.flags, b.flags);
  std::swap(a.handle, b.handle);
  SwapSlots(bookmarks, first, second);
  return 0;
}

namespace {

bool Matches(const CPDF& d, const Bookmark& b) {
  if (d.bookmarkSearchPage < 0) return b.title.ContainsNoCase(*d.bookmarkSearchText);
  const DestRecord* target = TargetOf(b);
  return target != nullptr && target->pageIndex == d.bookmarkSearchPage;
}

// The first match from index on, or -1 (the current index then the count).
int32_t SearchFrom(CPDF& d, int32_t index) {
  for (; index < d.bookmarks.GetCount(); ++index) {
    if (Matches(d, *d.bookmarks[index])) return d.bookmarkSearchIndex = index;
  }
  d.bookmarkSearchIndex = d.bookmarks.GetCount();
  return -1;
}

}  // namespace

EngineResult CPDF::FindBookmark(int32_t destPage, const void* text, bool unicode) {
  static const char kOp[] = "FindBookmark";
  if (bookmarks.GetCount() == 0) return -1;
  if (!bookmarkSearchText) {
    bookmarkSearchText.reset(new (std::nothrow) DualString);
    if (!bookmarkSearchText) return ReportError(kOutOfMemory, kOp);
  }
  bookmarkSearchPage = bookmarkSearchIndex = -1;
  if (destPage <= 0) {
    const EngineResult set = unicode ? SetText(*bookmarkSearchText, static_cast<const char16_t*>(text))
                                     : SetText(*bookmarkSearchText, static_cast<const char*>(text));
    if (set < 0) return ReportError(kOutOfMemory, kOp);
  } else {
    bookmarkSearchPage = destPage - 1;
  }
  return SearchFrom(*this, 0);
}

EngineResult CPDF::FindNextBookmark() {
  if (bookmarkSearchIndex < 0 || !bookmarkSearchText || bookmarks.GetCount() == 0 ||
      bookmarkSearchIndex >= bookmarks.GetCount())
    return -1;
  return SearchFrom(*this, bookmarkSearchIndex + 1);
}

EngineResult CPDF::GetBookmark(int32_t handle, ::BookmarkInfo* info) {
  static const char kOp[] = "GetBookmark";
  if (handle < 0 || handle >= bookmarks.GetCount()) return ReportError(kInvalidHandle, kOp);
  if (info == nullptr) return ReportError(kNullPointer, kOp);
  const Bookmark& b = *bookmarks[handle];
  // The named destination or the bookmark's own, unless a GoTo action
  // leads elsewhere.
  const DestRecord* dest = b.namedDest != nullptr ? &b.namedDest->dest : &b.dest;
  if (b.actions != nullptr && b.actions->type == kActGoTo && b.actions->dest) dest = b.actions->dest.get();
  info->Color = static_cast<int32_t>(b.color);
  info->DestPage = dest->pageIndex >= 0 ? dest->pageIndex + 1 : 0;
  info->DestPos.Left = dest->coords[0];
  info->DestPos.Bottom = dest->coords[1];
  info->DestPos.Right = dest->coords[2];
  info->DestPos.Top = dest->coords[3];
  info->DestType = dest->fitType;
  info->Open = (b.flags & kBookmarkOpen) != 0 ? 1 : 0;
  info->Parent = b.parent;
  info->Style = b.flags & ~kBookmarkOpen;
  info->Title = QueryText(&b.title, &info->TitleLen, &info->Unicode);
  return 0;
}

EngineResult CPDF::SetBookmarkDest(int32_t handle, int32_t destType, double a, double b, double c, double d) {
  static const char kOp[] = "SetBookmarkDest";
  if (handle < 0 || handle >= bookmarks.GetCount()) return ReportError(kInvalidHandle, kOp);
  if (destType < 0 || destType > 7) return ReportError(kNoDestType, kOp);
  if (!AllFinite(a, b, c, d)) return ReportError(kInvalidValue, kOp);
  ConvertDestValues(bookmarks[handle]->dest, destType, a, b, c, d);
  return 0;
}

EngineResult CPDF::SetBookmarkStyle(int32_t handle, int32_t style, uint32_t color) {
  if (handle < 0 || handle >= bookmarks.GetCount()) return ReportError(kInvalidHandle, "SetBookmarkStyle");
  Bookmark& b = *bookmarks[handle];
  b.flags = style < 0 ? 0 : style > kBookmarkStyleBits ? kBookmarkStyleBits : style;
  b.color = color;
  return 0;
}

namespace {

// Whether the chain's actions all go to what an import file did not
// bring, pages or the annotations of go-to-view actions: the item leads
// nowhere by design.
bool GoesToNoImportedPage(CAction* head) {
  try {
    ChainWalk walk(head);
    bool any = false;
    while (CAction* action = walk.Next()) {
      // An imported go-to-view whose annotation never came is never written.
      if (action->type == kActGoTo3DView && action->targetAnnot == nullptr && !action->id.InUse()) {
        any = true;
        continue;
      }
      if (!action->id.InUse()) continue;
      const DestRecord* dest = action->namedDest != nullptr ? &action->namedDest->dest : action->dest.get();
      if (action->type != kActGoTo || dest == nullptr || dest->pageIndex != kNoImportedPage) return false;
      any = true;
    }
    return any;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool CPDF::NamesMissingPage() {
  for (const Bookmark* b : bookmarks) {
    if (!b->pageFirst && b->actions != nullptr && (b->actions->Live() != nullptr || GoesToNoImportedPage(b->actions)))
      continue;
    const DestRecord& dest = b->namedDest != nullptr ? b->namedDest->dest : b->dest;
    if (!PageExists(dest.pageIndex) && dest.pageIndex != kNoImportedPage) return true;
  }
  // A page of an import file that did not come is no page gone.
  if (namedDests)
    for (const NamedDest* entry : namedDests->entries)
      if (!PageExists(entry->dest.pageIndex) && entry->dest.pageIndex != kNoImportedPage) return true;
  return false;
}

void CPDF::FreeOutlinesAndThreads() noexcept {
  bookmarks.DeleteAll(true);
  namedDests.reset();
  openThread = nullptr;
  threads.DeleteAll(true);
  fileComment.reset();
  bookmarkSearchText.reset();
  bookmarkSearchPage = bookmarkSearchIndex = -1;
}

}  // namespace ZADADU
