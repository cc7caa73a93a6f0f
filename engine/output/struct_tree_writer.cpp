// Numbering and writing the structure tree. Elements are numbered and
// written in one order: from each element of the list, its subtree depth
// first, then each parent not yet reached with its own subtree. The walk
// keeps its own stack, as an imported tree can be deep.
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/page.h"
#include "output/struct_tree.h"

namespace ZADADU {

namespace {

// Calls visit for every element in the numbering and writing order;
// reached(e) tells an element already numbered or written. Stops at the
// first negative result of visit.
EngineResult WalkElements(CStructTreeRoot& root, const std::function<bool(CStructElement*)>& reached,
                          const std::function<EngineResult(CStructElement*)>& visit) {
  // One stack serves every subtree and is reset at each start. An element may wait on it more than
  // once, so reached is asked when it is popped, not when it is pushed.
  std::vector<CStructElement*> stack;
  auto subtree = [&](CStructElement* top) -> EngineResult {
    stack.assign(1, top);
    while (!stack.empty()) {
      CStructElement* e = stack.back();
      stack.pop_back();
      if (reached(e)) continue;
      // visit must make reached true for e, as both callers do by numbering or writing it.
      // Otherwise elements that name each other as kids would keep the loop going.
      if (const EngineResult r = visit(e); r < 0) return r;
      // Pushed last to first, so the first kid is popped first and document order holds.
      for (int32_t i = e->kids.GetCount() - 1; i >= 0; --i)
        if (e->kids[i]->kind == StructKid::kElement)
          stack.push_back(static_cast<CStructElementKid*>(e->kids[i])->element);
    }
    return 0;
  };
  // With a list of A, P, where P is the parent of A and has the kids A and B, the order is A, P,
  // B: A comes from the list, P from the climb, and A is skipped when P's kids are walked.
  for (const std::unique_ptr<CStructElement>& element : root.elements) {
    if (const EngineResult r = subtree(element.get()); r < 0) return r;
    for (StructNode* up = element->parent; up != nullptr && up->nodeKind == StructNode::kElementNode;) {
      auto* parent = static_cast<CStructElement*>(up);
      // Ending the climb here loses no listed element, because the outer loop still gives each one
      // its own turn.
      if (reached(parent)) break;
      if (const EngineResult r = subtree(parent); r < 0) return r;
      up = parent->parent;
    }
  }
  return 0;
}

// Takes the next free object number and returns the one after the last used, like the other
// numbering steps.
int32_t NumberAttributes(std::vector<std::unique_ptr<StructAttributeObject>>& objects, int32_t next) {
  for (auto& object : objects) next = object->id.AssignNumber(next, false, true);
  return next;
}

// An absent or empty text leaves its key out altogether. number is that of the object the string
// stands in, as PDF encryption can depend on it. A failure is thrown, so callers need not test
// each string.
void WriteString(CPDF& d, const char* key, DualString* text, int32_t number) {
  if (text == nullptr || text->IsEmpty()) return;
  if (const EngineResult r = text->WriteEncrypted(key, static_cast<uint32_t>(std::strlen(key)), *d.outputStream,
                                                  d.security, number);
      r < 0)
    throw CDrvException(r);
}

// Writes bare key and value pairs without "<<" or ">>", so the same code serves an attribute
// object of its own and a class dictionary written inline.
void WriteAttributes(CStream& out, const StructAttributeObject& object) {
  for (const StructAttribute& attribute : object.attributes) {
    // The key indexes a fixed table, so a value outside 0-41 ends the writing before the table is
    // read.
    if (attribute.key < 0 || attribute.key >= kStructAttributeKeyCount) throw CDrvException(kUnknownFailure);
    const char* key = kStructAttributeKeys[attribute.key];
    out.Write(key, static_cast<uint32_t>(std::strlen(key)));
    // A value that begins with a letter or digit needs a separator.
    if (!attribute.value.empty() && std::strchr("/[(<", attribute.value[0]) == nullptr) out.Write(" ", 1);
    out.Write(attribute.value.data(), static_cast<uint32_t>(attribute.value.size()));
  }
}

// The written flag is tested and set in one step, so a second call for the same object writes
// nothing.
void WriteAttributeObject(CPDF& d, StructAttributeObject& object) {
  if (object.id.TestAndSetWritten()) return;
  const int32_t n = object.id.Number();
  d.BeginObject(n);
  WriteAttributes(*d.outputStream, object);
  // With stream data the dictionary is still open here: the closing bytes below are skipped and
  // the rest of the object is left to WriteEncryptedStream.
  if (object.stream) {
    if (const EngineResult r = d.WriteEncryptedStream(object.stream.get(), n); r < 0) throw CDrvException(r);
    return;
  }
  d.outputStream->Write(">>\rendobj\r", 10);
}

// open carries the key, if any, and the bracket. With revisions, objects 12 (revision 3) and 13
// (INT32_MAX, none) under "/A[" give "/A[12 0 R 3 13 0 R]".
void WriteReferences(CStream& out, const char* open, const std::vector<std::unique_ptr<StructAttributeObject>>& objects,
                     bool revisions) {
  out.Write(open, static_cast<uint32_t>(std::strlen(open)));
  for (size_t i = 0; i < objects.size(); ++i) {
    out.Printf(i == 0 ? "%d 0 R" : " %d 0 R", objects[i]->id.Number());
    if (revisions && objects[i]->revision != INT32_MAX) out.Printf(" %d", objects[i]->revision);
  }
  out.Write("]", 1);
}

void WriteElement(CPDF& d, CStructElement& e) {
  CStream& out = *d.outputStream;
  // Sets the flag that the writing walk tests as reached. The result is not needed, since the walk
  // hands over only elements not yet written.
  e.id.TestAndSetWritten();
  const int32_t n = e.id.Number();
  d.BeginObject(n);
  if (e.attributes.size() == 1)
    out.Printf("/A %d 0 R", e.attributes[0]->id.Number());
  else if (e.attributes.size() > 1)
    WriteReferences(out, "/A[", e.attributes, true);
  WriteString(d, "/ActualText", e.actualText.get(), n);
  WriteString(d, "/Alt", e.alt.get(), n);
  if (e.classes.GetCount() == 1) {
    e.classes[0]->name.WriteKeyed("/C", out);
  } else if (e.classes.GetCount() > 1) {
    out.Write("/C[", 3);
    for (StructClassName* c : e.classes) {
      c->name.Write(out);
      if (c->revision != INT32_MAX) out.Printf(" %d", c->revision);
    }
    out.Write("]", 1);
  }
  WriteString(d, "/E", e.expansion.get(), n);
  WriteString(d, "/ID", e.elementID.get(), n);
  // Object references to deleted annotations or fields are left out.
  int32_t written = 0;
  // Counts first, because the number of kids really written picks the form: none gives no /K, one
  // a bare value, more an array. Three kids with two deleted annotations among them give the bare
  // value.
  for (int32_t i = 0; i < e.kids.GetCount(); ++i) written += e.kids[i]->IsWritten();
  if (written == 1) {
    out.Write("/K", 2);
    for (int32_t i = 0; i < e.kids.GetCount(); ++i)
      if (e.kids[i]->IsWritten()) e.kids[i]->Write(out, true);
  } else if (written > 1) {
    out.Write("/K[", 3);
    bool first = true;
    for (int32_t i = 0; i < e.kids.GetCount(); ++i) {
      if (!e.kids[i]->IsWritten()) continue;
      // first follows the kids written, not the index, so a skipped kid at the front leaves no
      // leading space after the bracket.
      e.kids[i]->Write(out, !first);
      first = false;
    }
    out.Write("]", 1);
  }
  WriteString(d, "/Lang", e.lang.get(), n);
  // The parent may be the root or an element; both keep their id in StructNode, so no cast is
  // needed.
  if (e.parent != nullptr) out.Printf("/P %d 0 R", e.parent->id.Number());
  if (e.page != nullptr) out.Printf("/Pg %d 0 R", e.page->header.number);
  if (e.revision != INT32_MAX) out.Printf("/R %d", e.revision);
  e.type.WriteKeyed("/S", out);
  WriteString(d, "/T", e.title.get(), n);
  out.Write(">>\rendobj\r", 10);
  // Attribute objects are indirect objects of their own, so they can start only after the
  // element's "endobj".
  for (auto& object : e.attributes) WriteAttributeObject(d, *object);
}

}  // namespace

// The space matters after "/K": without it "/K" and 5 would run together into the name "/K5". In
// an array it parts neighbouring numbers.
void CMarkedContentId::Write(CStream& out, bool leadingSpace) const { out.Printf(leadingSpace ? " %d" : "%d", mcid); }

// leadingSpace is ignored because "<<" is itself a delimiter in PDF syntax.
void CMarkedContentRef::Write(CStream& out, bool) const {
  out.Printf("<</Type/MCR/MCID %d", mcid);
  if (page != nullptr) out.Printf("/Pg %d 0 R", page->header.number);
  // A template's content is the stream itself; an annotation or field
  // owns the appearance stream.
  if (owner != nullptr) out.Printf("/Stm %d 0 R", owner->header.number);
  // An owner without an object number is left out, as there would be nothing to refer to.
  if (ownerId != nullptr && ownerId->IsNumbered()) out.Printf("/StmOwn %d 0 R", ownerId->Number());
  out.Write(">>", 2);
}

void CObjectRef::Write(CStream& out, bool) const {
  out.Write("<</Type/OBJR", 12);
  // resource is taken before object, in the same order as in IsWritten, so the object tested there
  // is the one named here.
  if (resource != nullptr) out.Printf("/Obj %d 0 R", resource->number);
  else if (object != nullptr) out.Printf("/Obj %d 0 R", object->Number());
  if (page != nullptr) out.Printf("/Pg %d 0 R", page->header.number);
  out.Write(">>", 2);
}

int32_t CStructElementKid::AssignNumbers(int32_t next, bool mark, bool assign) {
  return element->id.AssignNumber(next, mark, assign);
}

void CStructElementKid::Write(CStream& out, bool leadingSpace) const {
  out.Printf(leadingSpace ? " %d 0 R" : "%d 0 R", element->id.Number());
}

// The position in the array is the MCID, so a gap must be filled with null or later ids would
// shift. Elements numbered 20 and 22 at MCIDs 0 and 2 give "[20 0 R null 22 0 R]".
void ParentTreeContentEntry::Write(CPDF& d) {
  CStream& out = *d.outputStream;
  d.BeginObjectNoDict(id.Number());
  out.Write("[", 1);
  for (size_t i = 0; i < elements.size(); ++i) {
    const bool numbered = elements[i] != nullptr && elements[i]->id.IsNumbered();
    if (numbered)
      out.Printf(i == 0 ? "%d 0 R" : " %d 0 R", elements[i]->id.Number());
    else
      out.Write(i == 0 ? "null" : " null", i == 0 ? 4 : 5);
  }
  out.Write("]\rendobj\r", 9);
}

// An object entry has no object of its own: its number is the element's, so the parent tree points
// straight at the element. element must be set before numbering.
int32_t ParentTreeObjectEntry::AssignNumbers(int32_t next) { return element->id.AssignNumber(next, false, true); }

int32_t ParentTreeObjectEntry::GetNumber() const { return element->id.Number(); }

// /Marked is written with either value; the other two keys appear only when true.
void MarkInfo::Write(CStream& out) const {
  const char* head = marked ? "/MarkInfo<</Marked true" : "/MarkInfo<</Marked false";
  out.Write(head, static_cast<uint32_t>(std::strlen(head)));
  if (suspects) out.Write("/Suspects true", 14);
  if (userProperties)
    out.Write("/UserProperties true>>", 22);
  else
    out.Write(">>", 2);
}

int32_t CStructTreeRoot::AssignNumbers(int32_t next) {
  // The pages have reached every template they draw: the content of one
  // that none draws is not written, and nothing may name it.
  try {
    // Must run before any number is given out, since it deletes elements that would otherwise be
    // numbered and referred to. A reference with a null owner, such as one into an annotation's
    // appearance, is kept.
    RemoveStreamContent([](const CPage* owner) {
      return owner != nullptr && owner->kind == kPageKindTemplate && !owner->header.IsNumbered() &&
             !owner->header.IsMarked();
    });
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  next = id.AssignNumber(next, false, true);
  // An empty map is dropped here, so Write emits neither the object nor a /ClassMap naming it.
  if (classMap && classMap->classes.empty()) classMap.reset();
  if (classMap) {
    next = classMap->id.AssignNumber(next, false, true);
    for (auto& c : classMap->classes)
      if (c->objects.size() > 1) next = NumberAttributes(c->objects, next);
  }
  if (next < 0) return next;
  // Giving an element its number is what marks it as reached. The lambda returns the running
  // number, so a negative one stops the walk as an error.
  const EngineResult walked = WalkElements(
      *this, [](CStructElement* e) { return e->id.IsNumbered(); },
      [&](CStructElement* e) {
        next = e->id.AssignNumber(next, false, true);
        // The attribute objects take the numbers right after their element, the order in which
        // WriteElement writes them.
        next = NumberAttributes(e->attributes, next);
        return next;
      });
  if (walked < 0) return walked;
  if (idTree) {
    // The ID tree's keys are the elements' IDs, sorted and unique.
    std::vector<NameKey> keys;
    std::vector<int32_t> order;
    std::vector<bool> renamed;
    // keys runs parallel to idTree->elements; an element without an ID enters with an empty key.
    for (CStructElement* e : idTree->elements) keys.push_back(e->elementID ? KeyOf(*e->elementID) : NameKey());
    OrderNameKeys(keys, order, renamed);
    std::vector<CStructElement*> sorted;
    for (size_t i = 0; i < keys.size(); ++i) {
      CStructElement* e = idTree->elements[i];
      // A key changed by OrderNameKeys is stored back in the element, because Write takes both the
      // element's /ID and the tree's key from elementID and the two must agree.
      if (renamed[i]) {
        if (!e->elementID) e->elementID.reset(new (std::nothrow) DualString);
        if (!e->elementID || SetKey(*e->elementID, keys[i]) < 0) return kOutOfMemory;
      }
    }
    // order lists old positions in sorted sequence: {2, 0, 1} turns a, b, c into c, a, b.
    for (int32_t index : order) sorted.push_back(idTree->elements[static_cast<size_t>(index)]);
    idTree->elements = std::move(sorted);
    next = idTree->layout.Number(next, static_cast<int32_t>(idTree->elements.size()));
  }
  // A PDF number tree needs its keys in ascending order. Being stable, the sort keeps entries with
  // equal keys in their former sequence.
  std::stable_sort(parentTree.begin(), parentTree.end(),
                   [](const auto& a, const auto& b) { return a->key < b->key; });
  if (!parentTree.empty()) next = parentLayout.Number(next, static_cast<int32_t>(parentTree.size()));
  for (auto& entry : parentTree) {
    if (next < 0) return next;
    next = entry->AssignNumbers(next);
  }
  if (roleMap && next >= 0) next = roleMap->id.AssignNumber(next, false, true);
  return next;
}

// Relies on AssignNumbers having run: the root refers to objects that are written only further
// down, so their numbers must be known already.
EngineResult CStructTreeRoot::Write(CPDF& d) {
  CStream& out = *d.outputStream;
  if (id.TestAndSetWritten()) return 0;
  d.BeginObject(id.Number());
  out.Write("/Type/StructTreeRoot", 20);
  if (classMap) out.Printf("/ClassMap %d 0 R", classMap->id.Number());
  if (kids.size() == 1) {
    out.Printf("/K %d 0 R", kids[0]->id.Number());
  } else if (kids.size() > 1) {
    for (size_t i = 0; i < kids.size(); ++i) out.Printf(i == 0 ? "/K[%d 0 R" : " %d 0 R", kids[i]->id.Number());
    out.Write("]", 1);
  }
  if (idTree) out.Printf("/IDTree %d 0 R", idTree->layout.rootNumber);
  if (!parentTree.empty())
    out.Printf("/ParentTree %d 0 R/ParentTreeNextKey %d", parentLayout.rootNumber, NextParentKey());
  if (roleMap) out.Printf("/RoleMap %d 0 R", roleMap->id.Number());
  out.Write(">>\rendobj\r", 10);

  if (classMap) {
    d.BeginObject(classMap->id.Number());
    for (auto& c : classMap->classes) {
      c->name.Write(out);
      // A class with one attribute object holds it inline, which is why AssignNumbers numbers only
      // the objects of classes with more than one.
      if (c->objects.size() == 1) {
        out.Write("<<", 2);
        WriteAttributes(out, *c->objects[0]);
        out.Write(">>", 2);
      } else {
        WriteReferences(out, "[", c->objects, false);
      }
    }
    out.Write(">>\rendobj\r", 10);
    for (auto& c : classMap->classes)
      if (c->objects.size() > 1)
        for (auto& object : c->objects) WriteAttributeObject(d, *object);
  }

  // The same walk as in AssignNumbers, now with the written flag as the mark, so elements come out
  // in the order they were numbered. A stream error after an element ends it.
  const EngineResult walked = WalkElements(
      *this, [](CStructElement* e) { return (e->id.word & kObjWritten) != 0; },
      [&](CStructElement* e) {
        WriteElement(d, *e);
        return out.GetError();
      });
  if (walked < 0) return walked;

  if (idTree) {
    const EngineResult r = WriteNameTree(
        d, idTree->layout, static_cast<int32_t>(idTree->elements.size()),
        [&](int32_t i, int32_t node) -> EngineResult {
          // The key string is written again inside a tree node, so it is encrypted under the
          // node's number, not the element's. A missing ID becomes an empty string, which keeps
          // the key and value pairs complete.
          DualString* key = idTree->elements[static_cast<size_t>(i)]->elementID.get();
          if (key == nullptr) return d.security.WriteEncryptedString(out, nullptr, 0, node);
          return key->WriteEncrypted(nullptr, 0, out, d.security, node);
        },
        [&](int32_t i) { return idTree->elements[static_cast<size_t>(i)]->id.Number(); });
    if (r < 0) return r;
  }
  if (!parentTree.empty()) {
    const EngineResult r = WriteNameTree(
        d, parentLayout, static_cast<int32_t>(parentTree.size()),
        [&](int32_t i, int32_t) { return out.Printf(" %d ", parentTree[static_cast<size_t>(i)]->key); },
        [&](int32_t i) { return parentTree[static_cast<size_t>(i)]->GetNumber(); }, true);
    if (r < 0) return r;
    // Only content entries write something here, their arrays; object entries point at elements
    // already written.
    for (auto& entry : parentTree) entry->Write(d);
  }
  if (roleMap) {
    d.BeginObject(roleMap->id.Number());
    // The two names form one dictionary pair: the custom type is the key and the standard type its
    // value.
    for (StructRole* role : roleMap->roles) {
      role->custom.Write(out);
      role->standard.Write(out);
    }
    out.Write(">>\rendobj\r", 10);
  }
  // Most writes above ignore their result, so the stream's error state is reported once at the
  // end.
  return out.GetError();
}

}  // namespace ZADADU
