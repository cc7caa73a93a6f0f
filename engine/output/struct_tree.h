// The logical structure of a tagged document: the structure tree root, its
// elements and their kids (marked-content ids and references, object
// references, child elements), the parent tree that maps content back to
// elements, the ID tree, the class and role maps and the mark
// information of the catalog. Tags opened in page or template content
// become direct kids of the root; the importer builds deeper trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/stream.h"
#include "output/name_tree.h"
#include "output/object_id.h"

namespace ZADADU {

class CPage;
class CPDF;
class CStructElement;

// The structure types 0-36 (the tag argument of OpenTag), without '/'.
constexpr int32_t kStructTypeCount = 37;
extern const char* const kStructTypes[kStructTypeCount];
constexpr int32_t kStructArtifact = 1;
constexpr int32_t kStructFigure = 9;
constexpr int32_t kStructParagraph = 25;

// The root and the elements: the element writer climbs parents up to a
// node that is no element.
struct StructNode {
  enum : int32_t { kElementNode = 0, kRootNode = 2 };
  explicit StructNode(int32_t kind) noexcept : nodeKind(kind) {}
  virtual ~StructNode() = default;
  ObjectId id;
  int32_t nodeKind;
};

class StructKid {
 public:
  enum : int32_t { kMarkedContentId = 0, kMarkedContentRef = 1, kObjectRef = 2, kElement = 3 };
  explicit StructKid(int32_t k) noexcept : kind(k) {}
  virtual ~StructKid() = default;
  // Only child elements take numbers.
  virtual int32_t AssignNumbers(int32_t next, bool /*mark*/, bool /*assign*/) { return next; }
  virtual void Write(CStream& out, bool leadingSpace) const = 0;
  // False for a reference to an object the file no longer holds.
  virtual bool IsWritten() const { return true; }
  int32_t kind;
};

class CMarkedContentId final : public StructKid {
 public:
  explicit CMarkedContentId(int32_t id) noexcept : StructKid(kMarkedContentId), mcid(id) {}
  void Write(CStream& out, bool leadingSpace) const override;
  int32_t mcid;
};

// Marked content of another stream than the element's page: a template's,
// or an annotation's or field's appearance (ownerId).
class CMarkedContentRef final : public StructKid {
 public:
  CMarkedContentRef() noexcept : StructKid(kMarkedContentRef) {}
  void Write(CStream& out, bool leadingSpace) const override;
  int32_t mcid = INT32_MAX;
  CPage* page = nullptr;
  CPage* owner = nullptr;              // a template
  const ObjectId* ownerId = nullptr;   // another stream object
  int32_t ownerKind = 0;
};

// An annotation (kind 4) or form field (kind 9), or an image, template,
// pattern or shading of an imported file (resource: its header).
class CObjectRef final : public StructKid {
 public:
  CObjectRef(const ObjectId* o, int32_t k, CPage* p) noexcept : StructKid(kObjectRef), object(o), objectKind(k), page(p) {}
  CObjectRef(const NumberedObject* r, int32_t k, CPage* p) noexcept
      : StructKid(kObjectRef), resource(r), objectKind(k), page(p) {}
  void Write(CStream& out, bool leadingSpace) const override;
  bool IsWritten() const override {
    if (resource != nullptr) return resource->InUse() && resource->IsNumbered();
    return object != nullptr && object->InUse() && object->IsNumbered();
  }
  const ObjectId* object = nullptr;
  const NumberedObject* resource = nullptr;
  int32_t objectKind;
  CPage* page;
};

class CStructElementKid final : public StructKid {
 public:
  explicit CStructElementKid(CStructElement* e) noexcept : StructKid(kElement), element(e) {}
  int32_t AssignNumbers(int32_t next, bool mark, bool assign) override;
  void Write(CStream& out, bool leadingSpace) const override;
  CStructElement* element;
};

// One attribute: its key (0-41 of kStructAttributeKeys) and its value as
// PDF syntax.
struct StructAttribute {
  int32_t key = 0;
  std::string value;
};
constexpr int32_t kStructAttributeKeyCount = 42;
extern const char* const kStructAttributeKeys[kStructAttributeKeyCount];

struct StructAttributeObject {
  ObjectId id;
  std::vector<StructAttribute> attributes;
  std::unique_ptr<CStream> stream;  // an attribute object with stream data
  int32_t revision = INT32_MAX;
};

struct StructClassName {
  PDFName name;
  int32_t revision = INT32_MAX;
};

class CStructElement final : public StructNode {
 public:
  CStructElement() noexcept : StructNode(kElementNode) {}
  std::vector<std::unique_ptr<StructAttributeObject>> attributes;  // /A
  std::unique_ptr<DualString> actualText, alt;
  CObjList<StructClassName> classes{1};  // /C
  std::unique_ptr<DualString> expansion, elementID;
  CObjList<StructKid> kids{1};  // /K
  std::unique_ptr<DualString> lang;
  StructNode* parent = nullptr;  // an element or the root
  CPage* page = nullptr;         // /Pg
  int32_t revision = INT32_MAX;
  PDFName type;  // /S
  std::unique_ptr<DualString> title;
};

// Entries of the parent tree, by their key (/StructParents, /StructParent).
class ParentTreeEntry {
 public:
  virtual ~ParentTreeEntry() = default;
  virtual int32_t AssignNumbers(int32_t next) = 0;
  virtual int32_t GetNumber() const = 0;
  virtual bool IsContent() const noexcept = 0;
  virtual void Write(CPDF& document) = 0;
  int32_t key = 0;
};

// The elements of one content stream by MCID.
class ParentTreeContentEntry final : public ParentTreeEntry {
 public:
  int32_t AssignNumbers(int32_t next) override { return id.AssignNumber(next, false, true); }
  int32_t GetNumber() const override { return id.Number(); }
  bool IsContent() const noexcept override { return true; }
  void Write(CPDF& document) override;
  ObjectId id;
  std::vector<CStructElement*> elements;  // index = MCID
};

// The element of one tagged annotation or field.
class ParentTreeObjectEntry final : public ParentTreeEntry {
 public:
  int32_t AssignNumbers(int32_t next) override;
  int32_t GetNumber() const override;
  bool IsContent() const noexcept override { return false; }
  void Write(CPDF&) override {}
  CStructElement* element = nullptr;
};

struct StructClass {
  PDFName name;
  std::vector<std::unique_ptr<StructAttributeObject>> objects;
};
struct StructClassMap {
  ObjectId id;
  std::vector<std::unique_ptr<StructClass>> classes;
};

struct StructRole {
  PDFName custom, standard;
};
struct StructRoleMap {
  ObjectId id;
  CObjList<StructRole> roles{4};
};

struct StructIDTree {
  std::vector<CStructElement*> elements;  // not owned
  NameTreeLayout layout;
};

struct MarkInfo {
  bool marked = false, suspects = false, userProperties = false;
  void Write(CStream& out) const;
};

class CStructTreeRoot final : public StructNode {
 public:
  explicit CStructTreeRoot(int32_t firstMCID) noexcept;
  ~CStructTreeRoot() override;

  // Opens a tag in the stream of owner (a page or template): writes its
  // "BDC" (or, for type 1, "BMC") and, but for artifacts, adds an element
  // as a kid of the root. 0 or kOutOfMemory.
  EngineResult OpenTagA(CStream& stream, CPage* owner, int32_t tag, const char* lang, const char* alt,
                        const char* expansion);
  EngineResult OpenTagW(CStream& stream, CPage* owner, int32_t tag, const char* lang, const char16_t* alt,
                        const char16_t* expansion);
  // Tags an annotation (kind 4) or field (kind 9) on page; its parent-tree
  // key is stored in *structParent. 0, kOutOfMemory or kUnknownFailure.
  EngineResult AddObjectRef(const ObjectId* object, int32_t objectKind, CPage* page, int32_t* structParent);
  int32_t AssignNumbers(int32_t next);
  EngineResult Write(CPDF& document);
  // True when the stream of owner has a parent-tree entry.
  bool HasEntryFor(const CPage* owner) const { return ownerEntries_.count(owner) != 0; }
  // True when the content entry under key holds an element of stream's
  // marked content (a page's by /Pg, a form's by an MCR naming it): a key
  // of another file, or of a tree since deleted, names other streams.
  bool HoldsContentKey(int32_t key, const CPage* stream) const;
  // True when the object entry under key is the element of object: an
  // annotation's or field's id, or a form's or image's header.
  bool HoldsObjectKey(int32_t key, const void* object) const;
  // One above the largest key in use: the next free key.
  int32_t NextParentKey() const;
  // Takes out of the tree the elements of emptied that hold no kid, and up
  // the tree each parent they leave without kids; returns those taken out
  // (deleted already: only to be compared). An element whose /P named
  // one of them takes the nearest ancestor that stays.
  std::unordered_set<const CStructElement*> RemoveEmptied(std::vector<CStructElement*> emptied);
  // Takes out the marked content that lives in the streams gone names (a
  // template's, by its MCR kids), and the elements left without kids
  // (as RemoveEmptied). The rest of the tagging stays.
  template <class Gone>
  std::unordered_set<const CStructElement*> RemoveStreamContent(Gone gone);
  // Takes out what lives on page, which leaves the document: the
  // parent-tree entries of its content and of objects (each with its key)
  // shown on it, the kids that count in its content or name those objects,
  // and the elements left without kids (as RemoveEmptied). Nothing
  // names the page afterwards; the rest of the tree stays.
  std::unordered_set<const CStructElement*> RemovePage(const CPage* page,
                                                       const std::vector<std::pair<const ObjectId*, int32_t>>& objects);

  std::unique_ptr<StructClassMap> classMap;
  ParentTreeContentEntry* currentEntry = nullptr;
  CPage* currentOwner = nullptr;
  std::unique_ptr<StructIDTree> idTree;
  std::vector<CStructElement*> kids;  // the root's /K
  MarkInfo markInfo;
  std::vector<std::unique_ptr<ParentTreeEntry>> parentTree;
  NameTreeLayout parentLayout;
  int32_t firstMCID;
  std::unique_ptr<StructRoleMap> roleMap;
  std::vector<std::unique_ptr<CStructElement>> elements;  // every element

 private:
  template <class Char>
  EngineResult OpenTag(CStream& stream, CPage* owner, int32_t tag, const char* lang, const Char* alt,
                       const Char* expansion);
  // The content entry of owner's stream, made on first use.
  ParentTreeContentEntry* EntryOf(CPage* owner);
  std::unordered_map<const CPage*, ParentTreeContentEntry*> ownerEntries_;
};

// Deletes the kids for which drop(kid) holds in one pass over the list;
// the others keep their order. True when any went.
template <class Drop>
bool DropKids(CObjList<StructKid>& kids, Drop drop) {
  StructKid** items = kids.GetItems();
  const int32_t count = kids.GetCount();
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i)
    if (!drop(items[i])) std::swap(items[kept++], items[i]);
  while (kids.GetCount() > kept) kids.PopDelete();
  return kept < count;
}

template <class Gone>
std::unordered_set<const CStructElement*> CStructTreeRoot::RemoveStreamContent(Gone gone) {
  std::vector<CStructElement*> emptied;
  for (const auto& e : elements) {
    const bool lost = DropKids(e->kids, [&](const StructKid* kid) {
      return kid->kind == StructKid::kMarkedContentRef && gone(static_cast<const CMarkedContentRef*>(kid)->owner);
    });
    if (lost && e->kids.GetCount() == 0) emptied.push_back(e.get());
  }
  return RemoveEmptied(std::move(emptied));
}

}  // namespace ZADADU
