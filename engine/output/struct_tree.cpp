// Building the structure tree: tags opened in content streams and tagged
// annotations and fields, each with its parent-tree entry.
#include "output/struct_tree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "output/page.h"

namespace ZADADU {

const char* const kStructTypes[kStructTypeCount] = {
    "Art",   "Artifact", "Annot", "BibEntry", "BlockQuote", "Caption", "Code", "Div",   "Document", "Figure",
    "Form",  "Formula",  "H",     "H1",       "H2",         "H3",      "H4",   "H5",    "H6",       "Index",
    "Link",  "L",        "LI",    "LBody",    "Note",       "P",       "Part", "Quote", "Reference", "Sect",
    "Span",  "Table",    "TD",    "TH",       "TR",         "TOC",     "TOCI"};

const char* const kStructAttributeKeys[kStructAttributeKeyCount] = {
    "/BackgroundColor", "/BaselineShift", "/BBox", "/BlockAlign", "/BorderColor", "/BorderStyle",
    "/BorderThickness", "/checked", "/Color", "/ColSpan", "/ColumnCount", "/ColumnGap", "/ColumnWidths", "/Desc",
    "/EndIndent", "/GlyphOrientationVertical", "/Headers", "/Height", "/InlineAlign", "/LineHeight",
    "/ListNumbering", "/O", "/Padding", "/Placement", "/Role", "/RowSpan", "/RubyAlign", "/RubyPosition", "/Scope",
    "/SpaceAfter", "/SpaceBefore", "/StartIndent", "/Summary", "/TBorderStyle", "/TextAlign",
    "/TextDecorationColor", "/TextDecorationThickness", "/TextDecorationType", "/TextIndent", "/TPadding", "/Width",
    "/WritingMode"};

namespace {

// Room for one more element before anything changes, so that the pushes
// that follow cannot throw; grown by half at a time, so that a document of
// many tags does not copy its lists over and over.
template <class T>
void ReserveOneMore(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(list.size() + list.size() / 2 + 8);
}

}  // namespace

CStructTreeRoot::CStructTreeRoot(int32_t first) noexcept : StructNode(kRootNode), firstMCID(first) {}

CStructTreeRoot::~CStructTreeRoot() = default;

ParentTreeContentEntry* CStructTreeRoot::EntryOf(CPage* owner) {
  // One entry per stream: tagging that comes back to a stream (after a
  // template drawn in the page, or a page edited again) goes on with its
  // MCIDs under its key.
  if (auto found = ownerEntries_.find(owner); found != ownerEntries_.end()) return found->second;
  auto entry = std::make_unique<ParentTreeContentEntry>();
  // MCIDs that imported content uses stay without an element.
  entry->elements.assign(static_cast<size_t>(std::max(owner->importedMarkEnd, 0)), nullptr);
  entry->key = NextParentKey();
  ParentTreeContentEntry* raw = entry.get();
  ReserveOneMore(parentTree);
  ownerEntries_.emplace(owner, raw);
  parentTree.push_back(std::move(entry));
  owner->structParents = raw->key;
  return raw;
}

namespace {

const ParentTreeEntry* FindEntry(const std::vector<std::unique_ptr<ParentTreeEntry>>& tree, int32_t key,
                                 bool content) {
  if (key < 0) return nullptr;
  for (const auto& entry : tree)
    if (entry->key == key && entry->IsContent() == content) return entry.get();
  return nullptr;
}

}  // namespace

bool CStructTreeRoot::HoldsContentKey(int32_t key, const CPage* stream) const {
  const auto* entry = static_cast<const ParentTreeContentEntry*>(FindEntry(parentTree, key, true));
  if (entry == nullptr || stream == nullptr) return false;
  for (const CStructElement* e : entry->elements) {
    if (e == nullptr) continue;
    for (const StructKid* kid : e->kids) {
      if (kid->kind == StructKid::kMarkedContentId && e->page == stream) return true;
      if (kid->kind != StructKid::kMarkedContentRef) continue;
      const auto* ref = static_cast<const CMarkedContentRef*>(kid);
      const CPage* named = ref->owner != nullptr ? ref->owner : ref->page != nullptr ? ref->page : e->page;
      if (named == stream) return true;
    }
  }
  return false;
}

bool CStructTreeRoot::HoldsObjectKey(int32_t key, const void* object) const {
  const auto* entry = static_cast<const ParentTreeObjectEntry*>(FindEntry(parentTree, key, false));
  if (entry == nullptr || entry->element == nullptr || object == nullptr) return false;
  for (const StructKid* kid : entry->element->kids) {
    if (kid->kind != StructKid::kObjectRef) continue;
    const auto* ref = static_cast<const CObjectRef*>(kid);
    if (ref->object == object || ref->resource == object) return true;
  }
  return false;
}

int32_t CStructTreeRoot::NextParentKey() const {
  int32_t next = 0;
  for (const auto& entry : parentTree)
    if (entry->key >= next) next = entry->key < INT32_MAX ? entry->key + 1 : INT32_MAX;
  return next;
}

template <class Char>
EngineResult CStructTreeRoot::OpenTag(CStream& stream, CPage* owner, int32_t tag, const char* lang, const Char* alt,
                                      const Char* expansion) {
  if (tag == kStructArtifact) {
    stream.Write("/Artifact\nBMC\n", 14);
    return 0;
  }
  if (tag < 0 || tag >= kStructTypeCount || owner == nullptr) return kUnknownFailure;
  try {
    if (owner != currentOwner || currentEntry == nullptr) {
      currentEntry = EntryOf(owner);
      currentOwner = owner;
    }
    auto element = std::make_unique<CStructElement>();
    const auto mcid = static_cast<int32_t>(currentEntry->elements.size());
    // A page's element refers to its MCID; a template's to its stream.
    StructKid* kid;
    if (owner->kind == kPageKindPage) {
      kid = element->kids.Push(new (std::nothrow) CMarkedContentId(mcid));
      element->page = owner;
    } else {
      auto* ref = new (std::nothrow) CMarkedContentRef;
      if (ref != nullptr) {
        ref->mcid = mcid;
        ref->page = owner->FindOwningPage();
        ref->owner = owner;
      }
      kid = element->kids.Push(ref);
      element->page = ref != nullptr ? ref->page : nullptr;
    }
    const char* name = kStructTypes[tag];
    if (kid == nullptr || element->type.Set(name, static_cast<uint32_t>(std::strlen(name)), false) < 0 ||
        SetTextIfGiven(element->lang, lang) < 0 || SetTextIfGiven(element->alt, alt) < 0 ||
        SetTextIfGiven(element->expansion, expansion) < 0)
      return kOutOfMemory;
    element->parent = this;
    ReserveOneMore(elements);
    ReserveOneMore(kids);
    ReserveOneMore(currentEntry->elements);
    kids.push_back(element.get());
    currentEntry->elements.push_back(element.get());
    elements.push_back(std::move(element));
    stream.Printf("/%s<</MCID %d>>BDC\n", name, mcid);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

EngineResult CStructTreeRoot::OpenTagA(CStream& stream, CPage* owner, int32_t tag, const char* lang, const char* alt,
                                       const char* expansion) {
  return OpenTag(stream, owner, tag, lang, alt, expansion);
}

EngineResult CStructTreeRoot::OpenTagW(CStream& stream, CPage* owner, int32_t tag, const char* lang,
                                       const char16_t* alt, const char16_t* expansion) {
  return OpenTag(stream, owner, tag, lang, alt, expansion);
}

EngineResult CStructTreeRoot::AddObjectRef(const ObjectId* object, int32_t objectKind, CPage* page,
                                           int32_t* structParent) {
  if (objectKind != 4 && objectKind != 9) return kUnknownFailure;
  try {
    auto element = std::make_unique<CStructElement>();
    auto entry = std::make_unique<ParentTreeObjectEntry>();
    if (element->kids.Push(new (std::nothrow) CObjectRef(object, objectKind, page)) == nullptr ||
        element->type.Set("Annot", 5, false) < 0)
      return kOutOfMemory;
    element->parent = this;
    entry->element = element.get();
    entry->key = NextParentKey();
    ReserveOneMore(elements);
    ReserveOneMore(kids);
    ReserveOneMore(parentTree);
    kids.push_back(element.get());
    elements.push_back(std::move(element));
    *structParent = entry->key;
    parentTree.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

std::unordered_set<const CStructElement*> CStructTreeRoot::RemovePage(
    const CPage* page, const std::vector<std::pair<const ObjectId*, int32_t>>& objects) {
  auto shownThere = [&](const ObjectId* object) {
    return object != nullptr && std::any_of(objects.begin(), objects.end(),
                                            [object](const auto& entry) { return entry.first == object; });
  };
  // Its entries: the one its tagging made, or the one a file's tree holds
  // under the key the page brought; and those of its objects.
  const ParentTreeEntry* content = nullptr;
  if (auto found = ownerEntries_.find(page); found != ownerEntries_.end()) content = found->second;
  else if (HoldsContentKey(page->structParents, page)) content = FindEntry(parentTree, page->structParents, true);
  std::vector<const ParentTreeEntry*> dropped{content};
  for (const auto& [object, key] : objects)
    if (HoldsObjectKey(key, object)) dropped.push_back(FindEntry(parentTree, key, false));
  std::erase_if(parentTree, [&](const std::unique_ptr<ParentTreeEntry>& entry) {
    return std::find(dropped.begin(), dropped.end(), entry.get()) != dropped.end();
  });
  ownerEntries_.erase(page);
  if (currentOwner == page || currentEntry == content) {
    currentOwner = nullptr;
    currentEntry = nullptr;
  }

  std::vector<CStructElement*> emptied;
  for (const auto& e : elements) {
    const bool lost = DropKids(e->kids, [&](StructKid* kid) {
      bool drop = false;
      if (kid->kind == StructKid::kMarkedContentId) {
        drop = e->page == page;
      } else if (kid->kind == StructKid::kMarkedContentRef) {
        auto* ref = static_cast<CMarkedContentRef*>(kid);
        // Marked content of a template stays in the template; that of an
        // appearance goes with its annotation or field; the rest counts in
        // the page's content.
        if (ref->ownerId != nullptr) drop = shownThere(ref->ownerId);
        else if (ref->owner == nullptr) drop = (ref->page != nullptr ? ref->page : e->page) == page;
        if (!drop && ref->page == page) ref->page = nullptr;
      } else if (kid->kind == StructKid::kObjectRef) {
        auto* ref = static_cast<CObjectRef*>(kid);
        drop = shownThere(ref->object) || (ref->page != nullptr ? ref->page : e->page) == page;
      }
      return drop;
    });
    if (e->page == page) e->page = nullptr;
    if (lost && e->kids.GetCount() == 0) emptied.push_back(e.get());
  }
  return RemoveEmptied(std::move(emptied));
}

std::unordered_set<const CStructElement*> CStructTreeRoot::RemoveEmptied(std::vector<CStructElement*> emptied) {
  std::unordered_set<const CStructElement*> gone;
  if (emptied.empty()) return gone;
  // What goes is marked first, then each list is filtered once: a parent
  // of many kids that go is not searched and shifted for each of them. A
  // parent (by /P) goes once every kid it lists has gone; its list is read
  // once, for how often it names each kid.
  struct Parent {
    int32_t left = 0;  // kids not gone
    std::unordered_map<const CStructElement*, int32_t> named;
  };
  std::unordered_map<const CStructElement*, Parent> parents;
  while (!emptied.empty()) {
    CStructElement* e = emptied.back();
    emptied.pop_back();
    const auto counted = parents.find(e);
    if ((counted != parents.end() ? counted->second.left : e->kids.GetCount()) != 0 || !gone.insert(e).second)
      continue;
    if (e->parent == nullptr || e->parent->nodeKind != StructNode::kElementNode) continue;
    auto* up = static_cast<CStructElement*>(e->parent);
    auto [entry, fresh] = parents.try_emplace(up);
    Parent& parent = entry->second;
    if (fresh) {
      parent.left = up->kids.GetCount();
      for (const StructKid* kid : up->kids)
        if (kid->kind == StructKid::kElement) ++parent.named[static_cast<const CStructElementKid*>(kid)->element];
    }
    if (const auto named = parent.named.find(e); named != parent.named.end()) {
      parent.left -= named->second;
      named->second = 0;
    }
    if (parent.left == 0) emptied.push_back(up);
  }
  if (gone.empty()) return gone;
  // Entries of objects whose element went, and of streams left without
  // any element, go: no key names what is not there.
  std::unordered_set<const ParentTreeEntry*> emptiedEntries;
  for (const auto& entry : parentTree) {
    if (!entry->IsContent()) continue;
    bool lost = false, kept = false;
    for (CStructElement*& e : static_cast<ParentTreeContentEntry*>(entry.get())->elements) {
      if (gone.count(e) != 0) {
        e = nullptr;
        lost = true;
      }
      kept = kept || e != nullptr;
    }
    if (lost && !kept) emptiedEntries.insert(entry.get());
  }
  if (!emptiedEntries.empty()) {
    std::erase_if(ownerEntries_, [&](const auto& owned) { return emptiedEntries.count(owned.second) != 0; });
    if (emptiedEntries.count(currentEntry) != 0) {
      currentEntry = nullptr;
      currentOwner = nullptr;
    }
  }
  std::erase_if(parentTree, [&](const std::unique_ptr<ParentTreeEntry>& entry) {
    if (!entry->IsContent()) return gone.count(static_cast<ParentTreeObjectEntry*>(entry.get())->element) != 0;
    return emptiedEntries.count(entry.get()) != 0;
  });
  // The nearest ancestor that stays, kept for each gone element once it is
  // found: a chain of gone ancestors is walked once, not once per element
  // under it. A /P cycle of gone elements leads to the root.
  std::unordered_map<const CStructElement*, StructNode*> staying;
  std::vector<const CStructElement*> path;
  auto stays = [&](StructNode* up) {
    path.clear();
    while (up != nullptr && up->nodeKind == StructNode::kElementNode) {
      const auto* element = static_cast<const CStructElement*>(up);
      if (gone.count(element) == 0) break;
      const auto [known, fresh] = staying.try_emplace(element, this);
      if (!fresh) {
        up = known->second;
        break;
      }
      path.push_back(element);
      up = element->parent;
    }
    for (const CStructElement* element : path) staying[element] = up;
    return up;
  };
  for (const auto& e : elements) {
    if (gone.count(e.get()) != 0) continue;  // deleted below
    // Kids and parents that named them, also where the file named them twice.
    DropKids(e->kids, [&](const StructKid* kid) {
      return kid->kind == StructKid::kElement && gone.count(static_cast<const CStructElementKid*>(kid)->element) != 0;
    });
    e->parent = stays(e->parent);
  }
  std::erase_if(kids, [&](const CStructElement* e) { return gone.count(e) != 0; });
  if (idTree) std::erase_if(idTree->elements, [&](const CStructElement* e) { return gone.count(e) != 0; });
  std::erase_if(elements, [&](const std::unique_ptr<CStructElement>& e) { return gone.count(e.get()) != 0; });
  return gone;
}

}  // namespace ZADADU
