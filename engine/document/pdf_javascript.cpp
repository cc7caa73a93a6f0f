// The document-level scripts: the JavaScript name tree's operations.
#include <cstring>
#include <new>

#include "document/pdf.h"
#include "document/text_args.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"

namespace ZADADU {

namespace {

// Keeps a document's named scripts as actions in a tree that is created when the first script is
// added. A handle is a script's index in the tree's entries, so adding yields the handle that the
// change and get calls take, while GetJavaScriptEx looks a script up by name instead. Templates
// over the character type serve the 8-bit and UTF-16 variants. Failures go through ReportError,
// with results below zero meaning an error.
constexpr EngineResult kDuplicateName = MakeError(kErrArgument, 243);

// Builds the action completely before pushing it, so a failure on the way leaves the entries as
// they were, though a newly created tree stays. Both public variants report errors under the one
// name AddJavaScript.
template <class Char>
EngineResult AddJavaScript(CPDF& d, const char* name, const Char* script) {
  static const char kOp[] = "AddJavaScript";
  if (TextLength(name) == 0 || TextLength(script) == 0) return d.ReportError(kNullString, kOp);
  if (!d.javaScript) {
    d.javaScript.reset(new (std::nothrow) JavaScriptNameTree);
    if (!d.javaScript) return d.ReportError(kOutOfMemory, kOp);
  }
  JavaScriptNameTree& tree = *d.javaScript;
  // Find gives an index, so 0 is already a match; a name in use is refused before anything is
  // allocated for the new action.
  if (tree.Find(name) >= 0) return d.ReportError(kDuplicateName, kOp);
  std::unique_ptr<CAction> action(new (std::nothrow) CAction);
  if (!action) return d.ReportError(kOutOfMemory, kOp);
  action->type = kActJavaScript;
  action->nameText.reset(new (std::nothrow) DualString);
  if (!action->nameText || action->nameText->SetA(name, TextLength(name)) < 0) return d.ReportError(kOutOfMemory, kOp);
  EngineResult set;
  // Must be decided at compile time: the branch not taken would pass the wrong pointer type to its
  // setter and fail to compile.
  if constexpr (sizeof(Char) == 1)
    set = action->SetTextA(script, TextLength(script));
  else
    set = action->SetTextW(script, TextLength(script));
  if (set < 0 || tree.entries.Push(action.get()) == nullptr) return d.ReportError(kOutOfMemory, kOp);
  // Ownership is given up only after Push has succeeded; until then the unique_ptr frees the
  // action on an early return.
  action.release();
  // The new entry is the last one: the first script gets handle 0, the third gets 2.
  return tree.entries.GetCount() - 1;
}

template <class Char>
EngineResult ChangeScript(CPDF& d, int32_t handle, const Char* script, const char* operation) {
  // This range check also guards the dereference below, which relies on the count being 0 while no
  // tree exists.
  if (handle < 0 || handle >= d.GetJavaScriptCount()) return d.ReportError(kInvalidHandle, operation);
  CAction* action = d.javaScript->entries[handle];
  EngineResult r;
  if constexpr (sizeof(Char) == 1)
    r = action->SetTextA(script, TextLength(script));
  else
    r = action->SetTextW(script, TextLength(script));
  // Unlike adding, which reports a setter failure as out of memory, this passes on the setter's
  // own code; success is always 0.
  return r < 0 ? d.ReportError(r, operation) : 0;
}

template <class Char>
EngineResult ChangeName(CPDF& d, int32_t handle, const Char* name, const char* operation) {
  if (TextLength(name) == 0) return d.ReportError(kNullString, operation);
  if (handle < 0 || handle >= d.GetJavaScriptCount()) return d.ReportError(kInvalidHandle, operation);
  CAction* action = d.javaScript->entries[handle];
  // An action may have no name text yet, so it is created on demand.
  if (!action->nameText) {
    action->nameText.reset(new (std::nothrow) DualString);
    if (!action->nameText) return d.ReportError(kOutOfMemory, operation);
  }
  const EngineResult r = SetText(*action->nameText, name);
  return r < 0 ? d.ReportError(r, operation) : 0;
}

}  // namespace

EngineResult CPDF::AddJavaScriptA(const char* name, const char* script) { return AddJavaScript(*this, name, script); }

EngineResult CPDF::AddJavaScriptW(const char* name, const char16_t* script) {
  return AddJavaScript(*this, name, script);
}

EngineResult CPDF::ChangeJavaScriptA(int32_t handle, const char* script) {
  return ChangeScript(*this, handle, script, "ChangeJavaScriptA");
}

EngineResult CPDF::ChangeJavaScriptW(int32_t handle, const char16_t* script) {
  return ChangeScript(*this, handle, script, "ChangeJavaScriptW");
}

EngineResult CPDF::ChangeJavaScriptNameA(int32_t handle, const char* name) {
  return ChangeName(*this, handle, name, "ChangeJavaScriptNameA");
}

EngineResult CPDF::ChangeJavaScriptNameW(int32_t handle, const char16_t* name) {
  return ChangeName(*this, handle, name, "ChangeJavaScriptNameW");
}

const void* CPDF::GetJavaScript(int32_t handle, int32_t* length, int32_t* unicode) {
  static const char kOp[] = "GetJavaScript";
  if (handle < 0 || handle >= GetJavaScriptCount()) {
    ReportError(kInvalidHandle, kOp);
    return nullptr;
  }
  if (length == nullptr || unicode == nullptr) {
    ReportError(kNullPointer, kOp);
    return nullptr;
  }
  return QueryText(javaScript->entries[handle]->text.get(), length, unicode);
}

const void* CPDF::GetJavaScriptName(int32_t handle, int32_t* length, int32_t* unicode) {
  static const char kOp[] = "GetJavaScriptName";
  if (handle < 0 || handle >= GetJavaScriptCount()) {
    ReportError(kInvalidHandle, kOp);
    return nullptr;
  }
  if (length == nullptr || unicode == nullptr) {
    ReportError(kNullPointer, kOp);
    return nullptr;
  }
  return QueryText(javaScript->entries[handle]->nameText.get(), length, unicode);
}

const void* CPDF::GetJavaScriptEx(const char* name, int32_t* length, int32_t* unicode) {
  static const char kOp[] = "GetJavaScriptEx";
  if (TextLength(name) == 0) {
    ReportError(kNullString, kOp);
    return nullptr;
  }
  if (length == nullptr || unicode == nullptr) {
    ReportError(kNullPointer, kOp);
    return nullptr;
  }
  *length = *unicode = 0;
  // An unknown name is no error here: the caller gets null with both outputs already zeroed, and
  // nothing is reported.
  if (GetJavaScriptCount() == 0) return nullptr;
  const int32_t index = javaScript->Find(name);
  if (index < 0) return nullptr;
  return QueryText(javaScript->entries[index]->text.get(), length, unicode);
}

}  // namespace ZADADU
