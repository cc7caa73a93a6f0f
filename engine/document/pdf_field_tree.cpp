// The field tree after creation: deleting fields (with their subtrees),
// dropping them from the actions that list them, unlinking actions left
// without fields, and finding fields by their qualified names.
#include <cstring>
#include <vector>

#include "document/pdf.h"
#include "foundation/encoding_tables.h"
#include "foundation/error_codes.h"
#include "output/annotation.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr EngineResult kFieldNotFound = MakeError(kErrArgument, 249);

CField* KidAt(const CField* field, int32_t i) { return static_cast<CField*>(field->kids[i]); }

bool HasKidInUse(const CField* field) {
  for (int32_t i = 0; i < field->kids.GetCount(); ++i)
    if (KidAt(field, i)->InUse()) return true;
  return false;
}

bool ListsFields(const CAction* action) {
  return action->type == kActHide || action->type == kActResetForm || action->type == kActSubmitForm;
}

// A name part: n units of 8-bit or UTF-16 text.
template <class Char>
bool NameIs(const DualString* name, const Char* text, uint32_t n) {
  if (name == nullptr || name->IsEmpty() || name->length != n) return false;
  for (uint32_t i = 0; i < n; ++i) {
    char16_t have = name->ansi != nullptr ? WinAnsiToUnicode[static_cast<uint8_t>(name->ansi[i])] : name->wide[i];
    char16_t want = sizeof(Char) == 1 ? WinAnsiToUnicode[static_cast<uint8_t>(text[i])] : static_cast<char16_t>(text[i]);
    if (have != want) return false;
  }
  return true;
}

// Visits the indexes from both ends towards the middle; stops at the first
// one test accepts and returns it, else -1.
template <class Test>
int32_t FromBothEnds(int32_t count, Test test) {
  for (int32_t lo = 0, hi = count - 1; lo <= hi; ++lo, --hi) {
    if (test(lo)) return lo;
    if (hi != lo && test(hi)) return hi;
  }
  return -1;
}

template <class Char>
size_t Length(const Char* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// As many fields without a name as a chain of imported parents may hold.
constexpr int32_t kMaxNameless = 32;

// The field of the qualified name text[start, n) followed down from the
// fields listed (the top fields when under is null): a field whose own name
// holds dots takes as many parts as it has, and one without a name takes
// none (the name goes on among its kids); null when nothing matches.
template <class Char>
CField* FindDownTheTree(CAcroForm& form, const CField* under, const Char* text, size_t start, size_t n,
                        int32_t nameless = 0) {
  CField* hit = nullptr;
  auto test = [&](CField* f) {
    if (!f->InUse() || (under == nullptr && f->parent != nullptr)) return false;
    if (!f->HasOwnName()) {
      if (f->kids.GetCount() == 0 || nameless >= kMaxNameless) return false;
      hit = FindDownTheTree(form, f, text, start, n, nameless + 1);
      return hit != nullptr;
    }
    const size_t stop = start + f->name->length;
    if (stop > n || (stop < n && text[stop] != '.') || !NameIs(f->name.get(), text + start, f->name->length))
      return false;
    hit = stop == n ? f : FindDownTheTree(form, f, text, stop + 1, n);
    return hit != nullptr;
  };
  if (under == nullptr)
    FromBothEnds(form.fields.GetCount(), [&](int32_t k) { return test(form.fields[k]); });
  else
    FromBothEnds(under->kids.GetCount(), [&](int32_t k) { return test(KidAt(under, k)); });
  return hit;
}

// The kid of that name, also under kids without a name (they add no part).
template <class Char>
CField* NamedKid(const CField* group, const Char* part, uint32_t length, int32_t nameless) {
  CField* hit = nullptr;
  FromBothEnds(group->kids.GetCount(), [&](int32_t k) {
    CField* f = KidAt(group, k);
    if (!f->InUse()) return false;
    if (f->HasOwnName()) hit = NameIs(f->name.get(), part, length) ? f : nullptr;
    else if (f->kids.GetCount() > 0 && nameless < kMaxNameless) hit = NamedKid(f, part, length, nameless + 1);
    return hit != nullptr;
  });
  return hit;
}

// The field of a qualified name: down the tree; else, for names the tree
// does not hold whole (a field whose own name has dots, a name without its
// top parts), the groups of the leading parts are looked up anywhere and
// the last part among the kids of the last group found.
template <class Char>
CField* FindQualified(CAcroForm& form, const Char* text) {
  const size_t n = Length(text);
  if (CField* field = FindDownTheTree(form, nullptr, text, 0, n)) return field;
  CField* group = nullptr;
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '.') continue;
    const Char* part = text + start;
    const auto partLength = static_cast<uint32_t>(i - start);
    const int32_t found = FromBothEnds(form.fields.GetCount(), [&](int32_t k) {
      const CField* f = form.fields[k];
      return f->InUse() && f->type == kFieldGroup && NameIs(f->name.get(), part, partLength);
    });
    if (found >= 0) group = form.fields[found];
    start = i + 1;
  }
  if (group != nullptr && start < n) return NamedKid(group, text + start, static_cast<uint32_t>(n - start), 0);
  const int32_t found = FromBothEnds(form.fields.GetCount(), [&](int32_t k) {
    const CField* f = form.fields[k];
    return f->InUse() && NameIs(f->name.get(), text, static_cast<uint32_t>(n));
  });
  return found >= 0 ? form.fields[found] : nullptr;
}

}  // namespace

// ---- Deleting -----------------------------------------------------------------

void CPDF::RemoveFieldFromUse(CField* field) {
  // The whole subtree leaves use, walked with a list of its own.
  std::vector<CField*> pending{field};
  while (!pending.empty()) {
    CField* f = pending.back();
    pending.pop_back();
    f->TakeOutOfUse();
    for (CPage* page : pages) {
      const int32_t at = page->fields.IndexOf(f);
      if (at >= 0) page->fields.RemoveAt(at);
    }
    for (int32_t i = 0; i < f->kids.GetCount(); ++i) {
      CField* kid = KidAt(f, i);
      kid->parent = nullptr;
      pending.push_back(kid);
    }
    f->kids.Clear(true);
    f->checkedKid = nullptr;
  }
  // Parents left without a field in use leave use too, up the chain.
  for (CField* child = field; CField* parent = child->parent; child = parent) {
    const int32_t at = parent->kids.IndexOf(child);
    if (at >= 0) parent->kids.RemoveAt(at);
    if (parent->checkedKid == child) parent->checkedKid = nullptr;
    child->parent = nullptr;
    if (HasKidInUse(parent)) break;
    parent->TakeOutOfUse();
    if (parent->parent == nullptr) break;
  }
  if (acroForm.sigFieldIndex >= 0) {
    acroForm.sigFieldIndex = -1;
    for (CField* f : acroForm.fields) {
      if (f->type == kFieldSignature && f->InUse()) {
        acroForm.sigFieldIndex = f->index;
        break;
      }
    }
  }
  PruneActionFields();
}

void CPDF::PruneActionFields() {
  std::vector<CAction*> emptied;
  for (CAction* action : actions) {
    if (!ListsFields(action) || action->fields.GetCount() == 0) continue;
    for (int32_t i = action->fields.GetCount() - 1; i >= 0; --i) {
      const auto* id = static_cast<const ObjectId*>(action->fields[i]);
      if (id == nullptr || !id->InUse()) action->fields.RemoveAt(i);
    }
    // Without a field, a form action would act on every field.
    if (action->fields.GetCount() == 0) emptied.push_back(action);
  }
  for (CAction* action : emptied) UnlinkAction(action);
}

void CPDF::UnlinkAction(CAction* target) {
  CAction* next = target->next != target ? target->next : nullptr;
  auto replace = [&](CAction*& link) {
    if (link == target) link = next;
  };
  for (CAction* action : actions) replace(action->next);
  replace(openAction);
  auto events = [&](EventActionList* list) {
    if (list == nullptr) return;
    for (size_t i = list->pairs.size(); i-- > 0;) {
      replace(list->pairs[i].chain);
      if (list->pairs[i].chain == nullptr) list->pairs.erase(list->pairs.begin() + static_cast<std::ptrdiff_t>(i));
    }
  };
  events(documentEvents.get());
  if (documentEvents && documentEvents->IsEmpty()) documentEvents.reset();
  for (CField* field : acroForm.fields) {
    replace(field->action);
    events(field->additionalActions.get());
  }
  for (CPage* page : pages) {
    // Kept entries go back in order; they fit in the room they had.
    std::vector<PageAction> kept;
    for (PageAction entry : page->actions) {
      if (CAction::FromId(entry.action) == target) {
        if (next == nullptr) continue;
        entry.action = &next->id;
      }
      kept.push_back(entry);
    }
    page->actions.Clear();
    for (const PageAction& entry : kept) page->actions.Push(entry);
  }
  for (CAnnotation* annot : annotations) {
    replace(annot->actions);
    if (annot->type == kAnnotPageLink) replace(static_cast<CLinkAnnot*>(annot)->paAction);
  }
  // A bookmark that had only this action goes with it.
  for (int32_t i = bookmarks.GetCount() - 1; i >= 0; --i) {
    Bookmark* b = bookmarks[i];
    if (b->actions != target) continue;
    b->actions = next;
    if (next == nullptr) DeleteBookmark(i);
  }
}

EngineResult CPDF::DeleteField(int32_t handle) {
  CField* field = acroForm.At(handle);
  if (field == nullptr) return ReportError(kInvalidHandle, "DeleteField");
  DeleteStructureTree();
  if (!field->InUse()) return 0;
  RemoveFieldFromUse(field);
  return 0;
}

EngineResult CPDF::DeleteFieldEx(const char* name) {
  DeleteStructureTree();
  CField* field = nullptr;
  if (name != nullptr) {
    field = FindQualified(acroForm, name);
  } else {
    const int32_t found = FromBothEnds(acroForm.fields.GetCount(), [&](int32_t k) {
      const CField* f = acroForm.fields[k];
      return f->InUse() && (!f->name || f->name->IsEmpty());
    });
    if (found >= 0) field = acroForm.fields[found];
  }
  if (field == nullptr) return ReportError(kFieldNotFound, "DeleteFieldEx");
  RemoveFieldFromUse(field);
  return 0;
}

// ---- Finding ------------------------------------------------------------------

EngineResult CPDF::FindFieldA(const char* name) {
  if (name == nullptr || *name == 0) return ReportError(kNullString, "FindFieldA");
  const CField* field = FindQualified(acroForm, name);
  return field != nullptr ? field->index : -1;
}

EngineResult CPDF::FindFieldW(const char16_t* name) {
  if (name == nullptr || *name == 0) return ReportError(kNullString, "FindFieldW");
  const CField* field = FindQualified(acroForm, name);
  return field != nullptr ? field->index : -1;
}

EngineResult CPDF::CheckFieldNames() {
  const int32_t count = acroForm.fields.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const CField* a = acroForm.fields[i];
    if (!a->name || a->name->IsEmpty()) continue;
    for (int32_t j = 0; j < count; ++j) {
      const CField* b = acroForm.fields[j];
      if (j == i || !b->name || b->parent != a->parent) continue;
      if (a->name->Compare(*b->name) == 0) return j;
    }
  }
  return -1;
}

}  // namespace ZADADU
