// The tagged structure of an import file as the document's structure tree:
// elements with their kids, attributes and classes, the class and role
// maps and the parent tree. Elements are filled from a work list, not by
// recursion, so an element chain as deep as the file costs no stack; each
// element object is made once (cycles end at the made element), and
// element dictionaries nested directly in each other at most
// kMaxImportNesting deep. Parent-tree nodes are followed at most
// kMaxNameTreeDepth deep and each node once. It is all or nothing: an
// error outside a single kid or attribute removes the tree.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/format.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "images/imported_image.h"
#include "import/dict_scan.h"
#include "import/pdf_import.h"
#include "output/annotation.h"
#include "output/field.h"
#include "output/page.h"
#include "output/shading.h"
#include "output/struct_tree.h"

namespace ZADADU {

namespace {

bool IsFatal(EngineResult r) noexcept { return r < 0 && (ErrorCategory(r) & kErrFatal) != 0; }
bool IsDictStart(const uint8_t* p, const uint8_t* end) { return end - p >= 2 && p[0] == '<' && p[1] == '<'; }

// Nesting of arrays inside one attribute value.
constexpr int32_t kMaxAttributeNesting = 8;

// The resource an import made of an object, for an object reference.
const CResource* ImportedResource(const ObjectCacheEntry& cache) {
  if (cache.object == nullptr) return nullptr;
  switch (cache.kind) {
    case kCacheImage: return &ImageResource(static_cast<CPDFImage*>(cache.object));
    case kCacheTemplate: return static_cast<const CPage*>(cache.object);
    case kCachePattern: return static_cast<const CPattern*>(cache.object);
    case kCacheShading: return static_cast<const CShading*>(cache.object);
    default: return nullptr;
  }
}

}  // namespace

// What the structure import keeps while it runs.
struct StructImport {
  CStructTreeRoot* root = nullptr;
  struct Work {
    CStructElement* element;
    ObjectText dict;  // body at "<<", end behind ">>"
    int32_t direct;   // levels of dictionaries nested directly, this one's included
  };
  std::vector<Work> work;
  int32_t filling = 0;  // the direct levels of the element being filled
  std::vector<uint32_t> cached;  // cache entries to clear when the tree goes
  std::unordered_set<uint32_t> parentNodes;
  // Elements that lost kids on pages that did not come: those left empty go.
  std::vector<CStructElement*> lostKids;
  void NoteLostKids(CStructElement& e) noexcept {
    try {
      if (lostKids.empty() || lostKids.back() != &e) lostKids.push_back(&e);
    } catch (const std::bad_alloc&) {
      // the element stays, empty
    }
  }
};

// A value as PDF syntax for writing back: numbers, names, strings (as
// hexadecimal text, decrypted), booleans, null, and arrays of them; false
// for anything else.
bool CPDFImport::StructValueSyntax(const ObjectText& holder, const uint8_t* p, const uint8_t* end, std::string& out,
                                   int32_t depth) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return false;
  p = SkipSpacesAndComments(p, end);
  if (p >= end) return false;
  try {
    if (*p == '/') {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(SkipNameChars(p, end) - p));
      return true;
    }
    if (*p == '(' || (*p == '<' && !IsDictStart(p, end))) {
      uint32_t length = 0;
      uint8_t* bytes = ReadString(p, end, in, &length, nullptr);
      out += '<';
      static const char kHex[] = "0123456789ABCDEF";
      for (uint32_t i = 0; i < length; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
      }
      std::free(bytes);
      out += '>';
      return true;
    }
    if (*p == '[') {
      if (depth >= kMaxAttributeNesting) return false;
      out += '[';
      const uint8_t* q = p + 1;
      bool first = true;
      for (;;) {
        q = SkipSpacesAndComments(q, end);
        if (q >= end || *q == ']') break;
        const uint8_t* behind = SkipValueToken(q, end);
        if (behind <= q) return false;
        if (!first) out += ' ';
        if (!StructValueSyntax(in, q, behind, out, depth + 1)) return false;
        first = false;
        q = behind;
      }
      out += ']';
      return true;
    }
    for (const char* word : {"true", "false", "null"}) {
      if (IsKeywordAt(word, p, end)) {
        out += word;
        return true;
      }
    }
    double number;
    if (ReadNumber(p, end, &number)) {
      char text[24];
      RealToText(text, number, 5);
      out += std::strcmp(text, "-0") == 0 ? "0" : text;
      return true;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return false;
}

// One attribute dictionary (or stream): its keys of the attribute-key table.
EngineResult CPDFImport::ImportStructAttributes(StructAttributeObject& object, const ObjectText& holder,
                                                const uint8_t* p, const uint8_t* end, bool withStream) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kObjectNotFound;
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kStructAttributeKeys, kStructAttributeKeyCount,
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    StructAttribute attribute;
    attribute.key = key;
    // A value that cannot be written back (nested too deep, say) costs
    // only its attribute.
    if (StructValueSyntax(dict, q, dict.end, attribute.value, 0)) {
      try {
        object.attributes.push_back(std::move(attribute));
      } catch (const std::bad_alloc&) {
        error = kOutOfMemory;
      }
    }
    return SkipValueToken(SkipSpacesAndComments(q, dict.end), dict.end);
  });
  if (error < 0) return error;
  // An attribute object that is a stream keeps its data.
  uint32_t n, g;
  if (withStream && ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &n, &g)) {
    ObjectText whole;
    if (GetObject(n, &whole) && FindDictKey("/Length", dict.body, dict.end) != nullptr) {
      auto data = std::make_unique<CStream>(128);
      const EngineResult r = ReadStreamObject(whole, *data);
      if (IsFatal(r)) return r;
      if (r > 0) object.stream = std::move(data);
    }
  }
  return 0;
}

// An attribute dictionary, or an array of them each optionally followed by
// its revision number, into list.
EngineResult CPDFImport::ImportStructAttributeList(std::vector<std::unique_ptr<StructAttributeObject>>& list,
                                                   const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  bool followed = false;
  const uint8_t* v = p;
  const uint8_t* vEnd = end;
  if (!Follow(&v, &vEnd, &in, &followed)) return kObjectNotFound;
  if (!followed) in = holder;
  v = SkipSpacesAndComments(v, vEnd);
  auto add = [&](const uint8_t* at, const uint8_t* atEnd, const ObjectText& from) -> EngineResult {
    std::unique_ptr<StructAttributeObject> object(new (std::nothrow) StructAttributeObject);
    if (!object) return kOutOfMemory;
    object->id.word = 0x40000000;
    if (const EngineResult r = ImportStructAttributes(*object, from, at, atEnd, true); r < 0) return r;
    try {
      list.push_back(std::move(object));
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    return 0;
  };
  if (v >= vEnd || *v != '[') return add(p, end, holder);
  const uint8_t* q = v + 1;
  for (;;) {
    q = SkipSpacesAndComments(q, vEnd);
    if (q >= vEnd || *q == ']') return 0;
    const uint8_t* behind = SkipValueToken(q, vEnd);
    if (behind <= q) return kObjectNotFound;
    uint32_t n, g;
    const bool reference = ParseReference(q, vEnd, nullptr, &n, &g);
    int32_t revision;
    if (!reference && ParseInt(q, vEnd, &revision, nullptr)) {
      if (!list.empty()) list.back()->revision = revision;
    } else if (const EngineResult r = add(q, vEnd, in); r < 0) {
      return r;
    }
    q = behind;
  }
}

// The element made from the value at p (a reference or a direct
// dictionary): the one made before for a reference, else a new element
// whose keys wait in the work list.
EngineResult CPDFImport::StructElementFor(StructImport& s, const ObjectText& holder, const uint8_t* p,
                                          const uint8_t* end, CStructElement** out) {
  *out = nullptr;
  p = SkipSpacesAndComments(p, end);
  uint32_t n = 0, g;
  ObjectText dict;
  if (ParseReference(p, end, nullptr, &n, &g)) {
    ObjectCacheEntry* cache = CacheEntry(n);
    if (cache == nullptr) return kObjectNotFound;
    if (cache->kind == kCacheStructElement) {
      *out = static_cast<CStructElement*>(cache->object);
      return 0;
    }
    if (cache->kind != 0) return kObjectNotFound;
    ObjectText object;
    if (!GetObject(n, &object)) return kObjectNotFound;
    const uint8_t* body = SkipSpacesAndComments(object.body, object.end);
    if (!IsDictStart(body, object.end)) return kObjectNotFound;
    dict = object;
    dict.body = body;
    dict.end = SkipDictOrHexString(body, object.end);
  } else if (IsDictStart(p, end)) {
    // Each level of direct nesting scans all nested below it: the levels
    // are bounded, as an object's are.
    if (s.filling >= kMaxImportNesting) return kObjectNotFound;
    dict = holder;
    dict.body = p;
    dict.end = SkipDictOrHexString(p, end);
  } else {
    return kObjectNotFound;
  }
  std::unique_ptr<CStructElement> element(new (std::nothrow) CStructElement);
  if (!element) return kOutOfMemory;
  element->id.word = 0x40000000;
  try {
    s.work.push_back(StructImport::Work{element.get(), dict, n != 0 ? 0 : s.filling + 1});
    s.root->elements.push_back(std::move(element));
    if (n != 0) s.cached.push_back(n);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  *out = s.root->elements.back().get();
  if (n != 0) {
    ObjectCacheEntry* cache = CacheEntry(n);
    cache->kind = kCacheStructElement;
    cache->object = *out;
  }
  return 0;
}

// The document's page of a /Pg reference: the page its content went into
// (0), or none when the file's page did not come as page content or the
// value names no page (1): what counts in that page has nothing to count in.
EngineResult CPDFImport::StructPage(const uint8_t* p, const uint8_t* end, CPage** page) {
  *page = nullptr;
  uint32_t n, g;
  // A value that names no object of the file names no page either.
  if (!ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &n, &g)) return 1;
  if (const ImportedObjects* imported = document->importedObjects.Get();
      imported != nullptr && n < imported->pageTable.size()) {
    CPage* made = imported->pageTable[n];
    if (made != nullptr && made->kind == kPageKindPage) {
      *page = made;
      return 0;
    }
  }
  // A page that did not come, or an object that is no page at all: the
  // element has no page, and the tree's other elements keep theirs.
  return 1;
}

namespace {

// The kids of e that count in its own page (MCIDs; marked-content and
// object references without a page or stream of their own) are left out:
// e's page did not come. True when any was.
bool DropKidsOfMissingPage(CStructElement& e) {
  bool dropped = false;
  for (int32_t i = e.kids.GetCount() - 1; i >= 0; --i) {
    const StructKid* kid = e.kids[i];
    bool counts = kid->kind == StructKid::kMarkedContentId;
    if (kid->kind == StructKid::kMarkedContentRef) {
      const auto* ref = static_cast<const CMarkedContentRef*>(kid);
      counts = ref->page == nullptr && ref->owner == nullptr && ref->ownerId == nullptr;
    } else if (kid->kind == StructKid::kObjectRef) {
      counts = static_cast<const CObjectRef*>(kid)->page == nullptr;
    }
    if (!counts) continue;
    e.kids.RemoveAt(i);
    dropped = true;
  }
  return dropped;
}

}  // namespace

EngineResult CPDFImport::FillStructElement(StructImport& s, CStructElement& e, const ObjectText& dict) {
  static const char* const kKeys[] = {"/A", "/ActualText", "/Alt", "/C", "/E",  "/ID", "/K",
                                      "/Lang", "/P",       "/Pg",  "/R", "/S", "/T",  "/Type"};
  EngineResult error = 0;
  bool pageGone = false;
  auto text = [&](const uint8_t* v, std::unique_ptr<DualString>& slot) {
    auto value = std::make_unique<DualString>();
    if (ReadTextString(v, dict.end, dict, *value)) slot = std::move(value);
  };
  ForEachKey(dict.body, dict.end, kKeys, 14, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    switch (key) {
      case 0: error = ImportStructAttributeList(e.attributes, dict, v, dict.end); break;
      case 1: text(v, e.actualText); break;
      case 2: text(v, e.alt); break;
      case 3: error = ImportStructClasses(e, dict, v, dict.end); break;
      case 4: text(v, e.expansion); break;
      case 5:
        text(v, e.elementID);
        if (e.elementID) {
          if (!s.root->idTree) s.root->idTree.reset(new (std::nothrow) StructIDTree);
          if (!s.root->idTree) {
            error = kOutOfMemory;
            break;
          }
          try {
            s.root->idTree->elements.push_back(&e);
          } catch (const std::bad_alloc&) {
            error = kOutOfMemory;
          }
        }
        break;
      case 6: error = ImportStructKids(s, e, dict, v, dict.end); break;
      case 7: text(v, e.lang); break;
      case 8: {
        uint32_t n, g;
        if (!ParseReference(v, dict.end, nullptr, &n, &g)) {
          error = kObjectNotFound;
        } else if (n == rootStructNumber) {
          e.parent = s.root;
        } else {
          CStructElement* parent = nullptr;
          error = StructElementFor(s, dict, v, dict.end, &parent);
          e.parent = parent;
        }
        break;
      }
      case 9:
        error = StructPage(v, dict.end, &e.page);
        if (error == 1) {
          error = 0;
          pageGone = true;
        }
        break;
      case 10: {
        int32_t revision;
        if (ReadIntValue(v, dict.end, &revision)) e.revision = revision;
        break;
      }
      case 11:
        if (v < dict.end && *v == '/' && e.type.Parse(v, dict.end, nullptr) < 0) error = kObjectNotFound;
        break;
      case 12: text(v, e.title); break;
      default: break;
    }
    return SkipValueToken(v, dict.end);
  });
  if (error >= 0 && pageGone && DropKidsOfMissingPage(e)) s.NoteLostKids(e);
  return error;
}

EngineResult CPDFImport::ImportStructClasses(CStructElement& e, const ObjectText& holder, const uint8_t* p,
                                             const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return kObjectNotFound;
  p = SkipSpacesAndComments(p, end);
  const bool array = p < end && *p == '[';
  if (!array && (p >= end || *p != '/')) return kObjectNotFound;
  const uint8_t* q = array ? p + 1 : p;
  for (;;) {
    q = SkipSpacesAndComments(q, end);
    if (q >= end || *q == ']') break;
    const uint8_t* behind = SkipValueToken(q, end);
    if (behind <= q) break;
    int32_t revision;
    if (*q == '/') {
      StructClassName* c = e.classes.AddNew();
      if (c == nullptr) return kOutOfMemory;
      if (c->name.Parse(q, end, nullptr) < 0) e.classes.PopDelete();
    } else if (ParseInt(q, end, &revision, nullptr)) {
      if (e.classes.GetCount() > 0) e.classes[e.classes.GetCount() - 1]->revision = revision;
    } else {
      return kObjectNotFound;
    }
    if (!array) break;
    q = behind;
  }
  return 0;
}

EngineResult CPDFImport::ImportStructKids(StructImport& s, CStructElement& e, const ObjectText& holder,
                                          const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  bool followed = false;
  const uint8_t* v = p;
  const uint8_t* vEnd = end;
  if (!Follow(&v, &vEnd, &in, &followed)) return kObjectNotFound;
  if (!followed) in = holder;
  v = SkipSpacesAndComments(v, vEnd);
  // A single kid goes by its reference, so a kid element is cached under
  // its object number and found again through the /P of its own kids.
  if (v >= vEnd || *v != '[') return ImportStructKid(s, e, holder, p, end);
  end = vEnd;
  const uint8_t* q = v + 1;
  for (;;) {
    q = SkipSpacesAndComments(q, end);
    if (q >= end || *q == ']') return 0;
    const uint8_t* behind = SkipValueToken(q, end);
    if (behind <= q) return 0;
    if (const EngineResult r = ImportStructKid(s, e, in, q, behind); IsFatal(r)) return r;
    q = behind;
  }
}

// One kid; an error drops only this kid (a fatal one is returned).
EngineResult CPDFImport::ImportStructKid(StructImport& s, CStructElement& e, const ObjectText& holder,
                                         const uint8_t* p, const uint8_t* end) {
  const uint8_t* v = p;
  const uint8_t* vEnd = end;
  ObjectText in = holder;
  bool followed = false;
  if (!Follow(&v, &vEnd, &in, &followed)) return 0;
  if (!followed) in = holder;
  v = SkipSpacesAndComments(v, vEnd);
  std::unique_ptr<StructKid> kid;
  EngineResult r = 0;
  if (IsDictStart(v, vEnd)) {
    const uint8_t* dictEnd = SkipDictOrHexString(v, vEnd);
    const uint8_t* type = FindDictKey("/Type", v, dictEnd);
    type = type != nullptr ? SkipSpacesAndComments(type, dictEnd) : nullptr;
    if (type != nullptr && IsKeywordAt("/MCR", type, dictEnd)) {
      auto ref = std::make_unique<CMarkedContentRef>();
      // The stream the MCID counts in: /Stm, a form this import made; a
      // form that did not come along leaves the kid out, as its MCID would
      // name the page's content.
      bool otherStream = false, pageGone = false;
      static const char* const kKeys[] = {"/MCID", "/Pg", "/Stm", "/StmOwn"};
      ForEachKey(v, dictEnd, kKeys, 4, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
        if (r < 0) return nullptr;
        if (key == 0) {
          int32_t mcid;
          if (ReadIntValue(q, dictEnd, &mcid)) ref->mcid = mcid;
          else r = kObjectNotFound;
        } else if (key == 1) {
          r = StructPage(q, dictEnd, &ref->page);
          pageGone = r == 1;
          if (pageGone) r = 0;
        } else {
          uint32_t n, g;
          const ObjectCacheEntry* cache = nullptr;
          if (!ParseReference(SkipSpacesAndComments(q, dictEnd), dictEnd, nullptr, &n, &g)) {
            r = kObjectNotFound;
          } else if ((cache = CacheEntry(n)) != nullptr && cache->kind == kCacheTemplate) {
            if (key == 2 || ref->owner == nullptr) ref->owner = static_cast<CPage*>(cache->object);
          } else if (key == 3 && cache != nullptr && cache->kind == kCacheAnnotation) {
            ref->ownerId = &static_cast<CAnnotation*>(cache->object)->id;
            ref->ownerKind = kCacheAnnotation;
          } else if (key == 3 && cache != nullptr && cache->kind == kCacheField) {
            ref->ownerId = &static_cast<CField*>(cache->object)->id;
            ref->ownerKind = kCacheField;
          }
          if (key == 2) otherStream = true;
        }
        return SkipValueToken(SkipSpacesAndComments(q, dictEnd), dictEnd);
      });
      if (r >= 0 && ref->mcid == INT32_MAX) r = kObjectNotFound;
      if (r >= 0 && otherStream && ref->owner == nullptr) r = kObjectNotFound;
      // Its MCID counts in a page that did not come, unless in a stream of
      // its own that came.
      if (r >= 0 && pageGone && ref->owner == nullptr && ref->ownerId == nullptr) r = 1;
      kid = std::move(ref);
    } else if (type != nullptr && IsKeywordAt("/OBJR", type, dictEnd)) {
      // Only objects already imported can be referred to: the annotations
      // and fields of the imported pages, and the images, forms, patterns
      // and shadings their content draws.
      const ObjectId* object = nullptr;
      const NumberedObject* resource = nullptr;
      int32_t objectKind = 0;
      CPage* page = nullptr;
      bool pageGone = false;
      static const char* const kKeys[] = {"/Obj", "/Pg"};
      ForEachKey(v, dictEnd, kKeys, 2, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
        if (r < 0) return nullptr;
        if (key == 1) {
          r = StructPage(q, dictEnd, &page);
          pageGone = r == 1;
          if (pageGone) r = 0;
        } else {
          uint32_t n, g;
          const ObjectCacheEntry* cache = nullptr;
          if (ParseReference(SkipSpacesAndComments(q, dictEnd), dictEnd, nullptr, &n, &g) &&
              (cache = CacheEntry(n)) != nullptr && !cache->busy) {
            if (cache->kind == kCacheAnnotation) {
              object = &static_cast<CAnnotation*>(cache->object)->id;
              objectKind = kCacheAnnotation;
            } else if (cache->kind == kCacheField) {
              object = &static_cast<CField*>(cache->object)->id;
              objectKind = kCacheField;
            } else if (const CResource* made = ImportedResource(*cache); made != nullptr) {
              resource = &made->header;
              objectKind = cache->kind;
            }
          }
        }
        return SkipValueToken(SkipSpacesAndComments(q, dictEnd), dictEnd);
      });
      if (r >= 0 && object == nullptr && resource == nullptr) r = kObjectNotFound;
      if (r >= 0 && pageGone) r = 1;
      if (r == 0 && resource != nullptr) kid = std::make_unique<CObjectRef>(resource, objectKind, page);
      else if (r == 0) kid = std::make_unique<CObjectRef>(object, objectKind, page);
    } else if (type == nullptr || IsKeywordAt("/StructElem", type, dictEnd)) {
      CStructElement* child = nullptr;
      r = StructElementFor(s, holder, p, end, &child);
      if (r >= 0) kid = std::make_unique<CStructElementKid>(child);
    } else {
      r = kObjectNotFound;
    }
  } else {
    int32_t mcid;
    if (ParseInt(v, vEnd, &mcid, nullptr)) kid = std::make_unique<CMarkedContentId>(mcid);
    else r = kObjectNotFound;
  }
  if (IsFatal(r)) return r;
  // A kid on a page that did not come, or naming an object or stream that
  // did not come along (or cannot be read), is left out; an element it
  // leaves empty goes with its parent-tree entry.
  if (r != 0) {
    s.NoteLostKids(e);
    return 0;
  }
  if (kid && e.kids.Push(kid.get()) == nullptr) return kOutOfMemory;
  kid.release();
  return 0;
}

EngineResult CPDFImport::ImportParentTreeEntry(StructImport& s, int32_t key, const ObjectText& holder,
                                               const uint8_t* p, const uint8_t* end) {
  const uint8_t* v = p;
  const uint8_t* vEnd = end;
  ObjectText in = holder;
  bool followed = false;
  if (!Follow(&v, &vEnd, &in, &followed)) return kObjectNotFound;
  if (!followed) in = holder;
  v = SkipSpacesAndComments(v, vEnd);
  try {
    if (v < vEnd && *v == '[') {
      auto entry = std::make_unique<ParentTreeContentEntry>();
      entry->id.word = 0x40000000;
      entry->key = key;
      const uint8_t* q = v + 1;
      for (;;) {
        q = SkipSpacesAndComments(q, vEnd);
        if (q >= vEnd || *q == ']') break;
        const uint8_t* behind = SkipValueToken(q, vEnd);
        if (behind <= q) break;
        CStructElement* element = nullptr;
        // An element that cannot be read leaves its place empty, as null.
        if (!IsKeywordAt("null", q, vEnd))
          if (const EngineResult r = StructElementFor(s, in, q, behind, &element); r < 0) {
            if (IsFatal(r)) return r;
            element = nullptr;
          }
        entry->elements.push_back(element);
        q = behind;
      }
      s.root->parentTree.push_back(std::move(entry));
      return 0;
    }
    auto entry = std::make_unique<ParentTreeObjectEntry>();
    entry->key = key;
    // An entry whose element cannot be read is left out.
    if (const EngineResult r = StructElementFor(s, holder, p, end, &entry->element); r < 0)
      return IsFatal(r) ? r : 0;
    s.root->parentTree.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

EngineResult CPDFImport::ImportStructMaps(StructImport& s, const ObjectText& root) {
  static const char* const kKeys[] = {"/ClassMap", "/K", "/ParentTree", "/RoleMap"};
  EngineResult error = 0;
  ForEachKey(root.body, root.end, kKeys, 4, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* v = SkipSpacesAndComments(q, root.end);
    const uint8_t* behind = SkipValueToken(v, root.end);
    if (key == 0 || key == 3) {
      ObjectText dict;
      if (!ResolveDictionary(v, root.end, root, &dict)) {
        error = kObjectNotFound;
        return nullptr;
      }
      const uint8_t* k = dict.body;
      int32_t depth = 0;
      while (error >= 0 && NextKey(&k, dict.end, &depth)) {
        PDFName name;
        if (name.Parse(k, dict.end, &k) < 0) {
          error = kObjectNotFound;
          break;
        }
        const uint8_t* value = SkipSpacesAndComments(k, dict.end);
        if (key == 0) {
          if (!s.root->classMap) s.root->classMap.reset(new (std::nothrow) StructClassMap);
          std::unique_ptr<StructClass> c(new (std::nothrow) StructClass);
          if (!s.root->classMap || !c) {
            error = kOutOfMemory;
            break;
          }
          s.root->classMap->id.word = 0x40000000;
          name.CopyTo(c->name);
          if ((error = ImportStructAttributeList(c->objects, dict, value, dict.end)) < 0) break;
          try {
            s.root->classMap->classes.push_back(std::move(c));
          } catch (const std::bad_alloc&) {
            error = kOutOfMemory;
          }
        } else {
          if (!s.root->roleMap) s.root->roleMap.reset(new (std::nothrow) StructRoleMap);
          StructRole* role = s.root->roleMap ? s.root->roleMap->roles.AddNew() : nullptr;
          if (role == nullptr) {
            error = kOutOfMemory;
            break;
          }
          s.root->roleMap->id.word = 0x40000000;
          name.CopyTo(role->custom);
          const uint8_t* r = value;
          const uint8_t* rEnd = dict.end;
          if (!Follow(&r, &rEnd, nullptr) || role->standard.Parse(SkipSpacesAndComments(r, rEnd), rEnd, nullptr) < 0) {
            error = kObjectNotFound;
            break;
          }
        }
        k = SkipValueToken(value, dict.end);
      }
    } else if (key == 1) {
      ObjectText in = root;
      const uint8_t* a = v;
      const uint8_t* aEnd = root.end;
      bool followed = false;
      if (!Follow(&a, &aEnd, &in, &followed)) {
        error = kObjectNotFound;
        return nullptr;
      }
      if (!followed) in = root;
      a = SkipSpacesAndComments(a, aEnd);
      auto addKid = [&](const uint8_t* at, const uint8_t* atEnd, const ObjectText& from) {
        CStructElement* element = nullptr;
        if ((error = StructElementFor(s, from, at, atEnd, &element)) < 0) return;
        try {
          s.root->kids.push_back(element);
        } catch (const std::bad_alloc&) {
          error = kOutOfMemory;
        }
      };
      if (a < aEnd && *a == '[') {
        ++a;
        for (;;) {
          a = SkipSpacesAndComments(a, aEnd);
          if (error < 0 || a >= aEnd || *a == ']') break;
          const uint8_t* next = SkipValueToken(a, aEnd);
          if (next <= a) break;
          addKid(a, next, in);
          a = next;
        }
      } else {
        addKid(v, behind, root);
      }
    } else {
      error = WalkNumberTree(root, v, behind, 0, s.parentNodes,
                             [&](int32_t number, const ObjectText& in, const uint8_t* at, const uint8_t* atEnd) {
                               return ImportParentTreeEntry(s, number, in, at, atEnd);
                             });
    }
    return behind;
  });
  return error;
}

void CPDFImport::ForgetStructElements(const std::unordered_set<const CStructElement*>& gone) noexcept {
  if (gone.empty()) return;
  for (ObjectCacheEntry& entry : objectCache)
    if (entry.kind == kCacheStructElement && gone.count(static_cast<const CStructElement*>(entry.object)) != 0)
      entry = ObjectCacheEntry{};
}

EngineResult CPDFImport::ImportStructTree() {
  if (structTreeRootPos == nullptr || (importFlags & 0x400) == 0 || document == nullptr) return 0;
  uint32_t n, g;
  if (!ParseReference(SkipSpacesAndComments(structTreeRootPos, catalogEnd), catalogEnd, nullptr, &n, &g)) return 0;
  ObjectText root;
  if (!ResolveDictionary(structTreeRootPos, catalogEnd, catalog, &root)) return 0;
  ObjectCacheEntry* rootCache = CacheEntry(n);
  if (rootCache == nullptr || rootCache->kind != 0) return 0;
  document->structTree.reset(new (std::nothrow) CStructTreeRoot(0));
  if (!document->structTree) return kOutOfMemory;
  StructImport s;
  s.root = document->structTree.get();
  s.root->id.word = 0x40000000;
  rootCache->kind = kCacheStructRoot;
  rootCache->object = s.root;
  rootStructNumber = n;
  EngineResult r = ImportStructMaps(s, root);
  // The elements met so far, and those their keys lead to.
  while (r >= 0 && !s.work.empty()) {
    const StructImport::Work item = s.work.back();
    s.work.pop_back();
    s.filling = item.direct;
    r = FillStructElement(s, *item.element, item.dict);
  }
  s.filling = 0;
  for (size_t i = 0; r >= 0 && i < s.root->elements.size(); ++i)
    if (s.root->elements[i]->parent == nullptr) r = kObjectNotFound;  // an element needs its /P
  if (r >= 0 && !s.lostKids.empty()) {
    // Elements of pages that did not come read nothing: they go, and with
    // them what the cache knew of them.
    try {
      const std::unordered_set<const CStructElement*> gone = s.root->RemoveEmptied(std::move(s.lostKids));
      for (uint32_t number : s.cached)
        if (ObjectCacheEntry* cache = CacheEntry(number); cache != nullptr && gone.count(static_cast<const CStructElement*>(cache->object)) != 0)
          *cache = ObjectCacheEntry{};
    } catch (const std::bad_alloc&) {
      r = kOutOfMemory;
    }
  }
  if (r >= 0) {
    if (s.root->idTree) {
      auto& ids = s.root->idTree->elements;
      std::stable_sort(ids.begin(), ids.end(), [](const CStructElement* a, const CStructElement* b) {
        return a->elementID->Compare(*b->elementID) < 0;
      });
    }
    ObjectText mark;
    if (markInfoPos != nullptr && ResolveDictionary(markInfoPos, catalogEnd, catalog, &mark)) {
      auto flag = [&](const char* key) {
        const uint8_t* q = FindDictKey(key, mark.body, mark.end);
        return q != nullptr && ReadBoolean(q, mark.end);
      };
      s.root->markInfo.marked = flag("/Marked");
      s.root->markInfo.userProperties = flag("/UserProperties");
      s.root->markInfo.suspects = flag("/Suspects");
    }
    return 0;
  }
  // All or nothing: the tree goes, and what the cache knew of it.
  for (uint32_t number : s.cached)
    if (ObjectCacheEntry* cache = CacheEntry(number)) *cache = ObjectCacheEntry{};
  *rootCache = ObjectCacheEntry{};
  document->structTree.reset();
  structTreeRootPos = nullptr;
  return IsFatal(r) ? r : 0;
}

}  // namespace ZADADU
