// The action operations: creating actions, binding them to objects,
// querying and unlinking them, and what the close does with actions whose
// page is gone.
#include <cstring>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "output/annotation.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr EngineResult kInvalidAction = MakeError(kErrArgument, 235);
constexpr EngineResult kInvalidObject = MakeError(kErrArgument, 236);
constexpr EngineResult kUndefinedEvent = MakeError(kErrArgument, 237);
constexpr EngineResult kNotJavaScript = MakeError(kErrArgument, 238);
constexpr EngineResult kInvalidObjectType = MakeError(kErrArgument, 240);
constexpr EngineResult kInvalidField = MakeError(kErrArgument, 247);
constexpr EngineResult kInvalidActionIndex = MakeError(kErrArgument, 255);
// A destination whose page does not exist when the file is written.
constexpr EngineResult kMissingPageWarning = MakeError(kErrWarning, 188);

// The values callers pass as objType. 1 has no meaning here and is treated like any other unknown
// kind.
constexpr int32_t kObjAction = 0, kObjBookmark = 2, kObjDocument = 3, kObjField = 4, kObjPage = 5,
                  kObjAnnotation = 6;

bool Empty(const char* text) { return text == nullptr || *text == 0; }
bool Empty(const char16_t* text) { return text == nullptr || *text == 0; }
// Both overloads need a text that is not null, so callers test for that first.
uint32_t Length(const char* text) { return static_cast<uint32_t>(std::strlen(text)); }
uint32_t Length(const char16_t* text) { return static_cast<uint32_t>(WStrLen(text)); }

// The object kinds whose chains this family reaches.
bool HasHolder(int32_t objType) {
  // Keep this list in step with the switch in FindActionHolder. A kind missing here is reported as
  // an invalid type; one listed here but not handled there would be reported as an invalid object.
  return objType == kObjAction || objType == kObjBookmark || objType == kObjDocument || objType == kObjField ||
         objType == kObjPage || objType == kObjAnnotation;
}

// Field handles have an error of their own.
EngineResult HandleErrorOf(int32_t objType) { return objType == kObjField ? kInvalidField : kInvalidObject; }

}  // namespace

// Appends the action at the end of the list, which is why each creator returns GetCount() - 1 as
// its handle. Creators test their arguments before calling this, so a refused argument uses up no
// handle.
CAction* CPDF::NewAction(int32_t type) {
  CAction* action = actions.AddNew();
  if (action != nullptr) action->type = type;
  return action;
}

// ---- Creation -------------------------------------------------------------

EngineResult CPDF::CreateGoToAction(int32_t destType, int32_t pageNum, double a, double b, double c, double d) {
  static const char kOp[] = "CreateGoToAction";
  // Only the lower bound is tested, so an action can point to a page that is added later.
  // PrepareActions looks at the close whether the page exists.
  if (pageNum < 1) return ReportError(kPageDoesNotExist, kOp);
  if (!AllFinite(a, b, c, d)) return ReportError(kInvalidValue, kOp);
  std::unique_ptr<DestRecord> dest(new (std::nothrow) DestRecord);
  if (!dest) return ReportError(kOutOfMemory, kOp);
  // Callers count pages from 1, the record from 0: page 5 is stored as 4.
  dest->pageIndex = pageNum - 1;
  ConvertDestValues(*dest, destType, a, b, c, d);
  CAction* action = NewAction(kActGoTo);
  if (action == nullptr) return ReportError(kOutOfMemory, kOp);
  action->dest = std::move(dest);
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateGoToRAction(const char* file, int32_t pageIndex) {
  static const char kOp[] = "CreateGoToRAction";
  if (Empty(file)) return ReportError(kNullString, kOp);
  // The page of the remote file counts from 0.
  if (pageIndex < 0) return ReportError(kInvalidValue, kOp);
  CAction* action = NewAction(kActGoToR);
  // The order of the test matters: SetTextA runs only on an action that was created, and a stored
  // text is what lets the next line use action->text.
  if (action == nullptr || action->SetTextA(file, Length(file)) < 0) return ReportError(kOutOfMemory, kOp);
  action->text->pdfDocEncoded = 1;
  // Here param is the page index. CreateGoToREx uses the same field of the same action type for
  // its window flag, and sets remoteDestName as well.
  action->param = pageIndex;
  return actions.GetCount() - 1;
}

namespace {

// Shared by the A and W entry points, which differ only in the character type of the destination
// name; the file name is narrow in both. Errors of both are reported under the one name without a
// suffix.
template <class Char>
EngineResult CreateGoToREx(CPDF& d, const char* file, const Char* destName, bool newWindow) {
  static const char kOp[] = "CreateGoToRActionEx";
  if (Empty(file) || Empty(destName)) return d.ReportError(kNullString, kOp);
  CAction* action = d.NewAction(kActGoToR);
  if (action == nullptr || action->SetTextA(file, Length(file)) < 0) return d.ReportError(kOutOfMemory, kOp);
  action->text->pdfDocEncoded = 1;
  action->remoteDestName.reset(new (std::nothrow) DualString);
  if (!action->remoteDestName) return d.ReportError(kOutOfMemory, kOp);
  EngineResult set;
  // Has to be decided at compile time: with a plain if, both branches would be compiled for each
  // type, and SetA would be handed a char16_t text.
  if constexpr (sizeof(Char) == 1)
    set = action->remoteDestName->SetA(destName, Length(destName));
  else
    set = action->remoteDestName->SetW(destName, Length(destName));
  if (set < 0) return d.ReportError(kOutOfMemory, kOp);
  action->param = newWindow ? 1 : 0;
  return d.actions.GetCount() - 1;
}

}  // namespace

EngineResult CPDF::CreateGoToRActionExA(const char* file, const char* destName, bool newWindow) {
  return CreateGoToREx(*this, file, destName, newWindow);
}

EngineResult CPDF::CreateGoToRActionExW(const char* file, const char16_t* destName, bool newWindow) {
  return CreateGoToREx(*this, file, destName, newWindow);
}

EngineResult CPDF::CreateImpDataActionA(const char* file) {
  static const char kOp[] = "CreateImpDataActionA";
  if (Empty(file)) return ReportError(kNullString, kOp);
  CAction* action = NewAction(kActImportData);
  if (action == nullptr || action->SetTextA(file, Length(file)) < 0) return ReportError(kOutOfMemory, kOp);
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateImpDataActionW(const char16_t* file) {
  static const char kOp[] = "CreateImpDataActionW";
  if (Empty(file)) return ReportError(kNullString, kOp);
  // The wide text is stored first and then converted in place by ToAnsi, so the action ends up
  // with narrow text like the one from CreateImpDataActionA.
  CAction* action = NewAction(kActImportData);
  // File names are written in Windows-1252.
  if (action == nullptr || action->SetTextW(file, Length(file)) < 0 || action->text->ToAnsi() < 0)
    return ReportError(kOutOfMemory, kOp);
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateJSActionA(const char* script) {
  // Errors carry this longer name, not the name of the method; the W variant does the same.
  static const char kOp[] = "CreateJavaScriptActionA";
  if (Empty(script)) return ReportError(kNullString, kOp);
  CAction* action = NewAction(kActJavaScript);
  if (action == nullptr || action->SetTextA(script, Length(script)) < 0) return ReportError(kOutOfMemory, kOp);
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateJSActionW(const char16_t* script) {
  static const char kOp[] = "CreateJavaScriptActionW";
  if (Empty(script)) return ReportError(kNullString, kOp);
  CAction* action = NewAction(kActJavaScript);
  if (action == nullptr || action->SetTextW(script, Length(script)) < 0) return ReportError(kOutOfMemory, kOp);
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateLaunchAction(int32_t operation, const char* file, const char* directory,
                                      const char* parameters, bool newWindow) {
  static const char kOp[] = "CreateLaunchAction";
  if (Empty(file)) return ReportError(kNullString, kOp);
  CAction* action = NewAction(kActLaunch);
  // Only the file is required. The directory and the parameters are handed on without a test.
  if (action == nullptr || action->SetLaunchParams(operation, file, directory, parameters) < 0)
    return ReportError(kOutOfMemory, kOp);
  // The window choice goes into flag here, while CreateGoToREx keeps it in param.
  action->flag = newWindow ? 1 : 0;
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateNamedAction(int32_t name) {
  static const char kOp[] = "CreateNamedAction";
  // Without a known name the action would have no /N.
  if (name < 0 || name > 13) return ReportError(kUndefinedEnum, kOp);
  CAction* action = NewAction(kActNamed);
  if (action == nullptr) return ReportError(kOutOfMemory, kOp);
  action->param = name;
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateResetAction() {
  if (NewAction(kActResetForm) == nullptr) return ReportError(kOutOfMemory, "CreateResetAction");
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateSubmitAction(int32_t flags, const char* url) {
  static const char kOp[] = "CreateSubmitAction";
  if (Empty(url)) return ReportError(kNullString, kOp);
  CAction* action = NewAction(kActSubmitForm);
  if (action == nullptr || action->SetTextA(url, Length(url)) < 0) return ReportError(kOutOfMemory, kOp);
  // The flags are stored as given, without a range check.
  action->param = flags;
  return actions.GetCount() - 1;
}

EngineResult CPDF::CreateURIAction(const char* url) {
  static const char kOp[] = "CreateURIAction";
  if (Empty(url)) return ReportError(kNullString, kOp);
  CAction* action = NewAction(kActURI);
  if (action == nullptr || action->SetTextA(url, Length(url)) < 0) return ReportError(kOutOfMemory, kOp);
  action->text->pdfDocEncoded = 1;
  return actions.GetCount() - 1;
}

// ---- Holders ----------------------------------------------------------------

bool CPDF::FindActionHolder(int32_t objType, int32_t objHandle, bool create, ActionHolder& holder) {
  // Resolves an object to the places its actions hang from. own is the address of the head
  // pointer, so a caller can put a first action into an empty chain; events is the list of event
  // and chain pairs. create matters only for fields and the document; without it their events may
  // come back null. False means the handle is not valid.
  switch (objType) {
    case kObjAction:
      if (objHandle < 0 || objHandle >= actions.GetCount()) return false;
      // An action has no stored head: it is the head of its own chain. own then points into the
      // holder itself, so the holder must not be copied or moved while it is in use.
      holder.target = actions[objHandle];
      holder.own = &holder.target;
      return true;
    case kObjBookmark:
      if (objHandle < 0 || objHandle >= bookmarks.GetCount()) return false;
      holder.own = &bookmarks[objHandle]->actions;
      return true;
    case kObjAnnotation:
      if (objHandle < 0 || objHandle >= annotations.GetCount()) return false;
      holder.own = &annotations[objHandle]->actions;
      return true;
    case kObjField: {
      CField* field = acroForm.At(objHandle);
      if (field == nullptr) return false;
      holder.own = &field->action;
      if (!field->additionalActions && create) field->additionalActions.reset(new EventActionList);
      holder.events = field->additionalActions.get();
      holder.field = field;
      return true;
    }
    case kObjDocument:
      // The document is a single object, so objHandle is ignored and this case cannot fail.
      holder.own = &openAction;
      if (!documentEvents && create) documentEvents.reset(new EventActionList);
      holder.events = documentEvents.get();
      return true;
    case kObjPage: {
      // Page handles count from 1, unlike the other handles checked in this switch: handle 1 is
      // pages[0], and 0 is refused.
      if (objHandle < 1 || objHandle > pages.GetCount()) return false;
      CPage* page = pages[objHandle - 1];
      if (page->kind != kPageKindPage) return false;
      holder.page = page;
      // A page stores ids and triggers, not chains, so its entries are translated into a temporary
      // list inside the holder. Changes to that list reach the page only through
      // StoreObjectEvents.
      for (const PageAction& entry : page->actions)
        holder.pageEvents.pairs.push_back(EventAction{CAction::FromId(entry.action), entry.trigger});
      holder.events = &holder.pageEvents;
      return true;
    }
    default:
      return false;
  }
}

EngineResult CPDF::StoreObjectEvents(ActionHolder& holder) {
  // A field whose calculate chain is gone leaves the calculation order.
  if (CField* field = holder.field; field != nullptr && field->inCalcOrder &&
                                    (!field->additionalActions || field->additionalActions->Find(11) < 0)) {
    // Event 11 is the calculate event. The flag is cleared together with the entry, so that a
    // later calculate action can put the field back into the order.
    const int32_t at = acroForm.calcOrder.IndexOf(field);
    if (at >= 0) acroForm.calcOrder.RemoveAt(at);
    field->inCalcOrder = 0;
  }
  if (holder.page != nullptr) {
    // The new list is built aside and moved to the page only when complete; running out of memory
    // leaves the page's actions as they were.
    CValueArray<PageAction> stored(1);
    for (const EventAction& pair : holder.pageEvents.pairs)
      if (stored.Push(PageAction{&pair.chain->id, pair.event}) < 0) return kOutOfMemory;
    stored.MoveTo(&holder.page->actions);
  }
  // An empty event list of the document is dropped, whether its last action was removed or it was
  // created for an Add that failed. holder.events points to freed memory after that, so this call
  // must be the last use of the holder.
  if (holder.events == documentEvents.get() && documentEvents && documentEvents->IsEmpty()) documentEvents.reset();
  return 0;
}

// ---- Binding ----------------------------------------------------------------

EngineResult CPDF::AddActionToObj(int32_t objType, int32_t event, int32_t actHandle, int32_t objHandle) {
  static const char kOp[] = "AddActionToObj";
  // Event 0 is refused for every kind of object, also for an action as target, where the event is
  // otherwise not used.
  if (event == 0) return ReportError(kUndefinedEvent, kOp);
  if (actHandle < 0 || actHandle >= actions.GetCount()) return ReportError(kInvalidAction, kOp);
  CAction* action = actions[actHandle];
  EngineResult result = 0;
  ActionHolder holder;
  switch (objType) {
    case kObjAction: {
      if (!FindActionHolder(objType, objHandle, false, holder)) return ReportError(kInvalidObject, kOp);
      // The target is the head of its own chain, so the new action is appended behind it. No
      // stored pointer has to change, and a local copy of the head is enough.
      CAction* head = *holder.own;
      result = AppendToChain(head, action);
      break;
    }
    case kObjDocument:
      // Event 1 is the open action and has a chain of its own; events from 17 up go into the event
      // list. Anything else, such as 2 or 16, is undefined for the document.
      if (event == 1) {
        FindActionHolder(objType, objHandle, false, holder);
        result = AppendToChain(openAction, action);
      } else if (event >= 17) {
        // create is true here because the next line uses documentEvents without a test.
        FindActionHolder(objType, objHandle, true, holder);
        result = documentEvents->Add(action, event);
        StoreObjectEvents(holder);
      } else {
        return ReportError(kUndefinedEvent, kOp);
      }
      break;
    case kObjPage:
      if ((event != 1 && event != 2) || !FindActionHolder(objType, objHandle, false, holder))
        return ReportError(kInvalidObject, kOp);
      // Add changes only the holder's temporary list; without the store that follows, the page
      // would not get the action.
      result = holder.events->Add(action, event);
      if (result >= 0) result = StoreObjectEvents(holder);
      break;
    case kObjBookmark:
    case kObjAnnotation:
      if (!FindActionHolder(objType, objHandle, false, holder)) return ReportError(kInvalidObject, kOp);
      // A popup opens with its annotation and a widget acts through its
      // field: neither has actions of its own.
      if (objType == kObjAnnotation &&
          (annotations[objHandle]->type == kAnnotPopup || annotations[objHandle]->type == kAnnotWidget))
        return ReportError(kInvalidObject, kOp);
      // Bookmarks and annotations have a single chain and no event list, so 3 is the only event
      // they take.
      if (event != 3) return ReportError(kUndefinedEvent, kOp);
      result = AppendToChain(*holder.own, action);
      break;
    case kObjField: {
      // create stays false because the list may belong to another field: for events from 9 up,
      // field is replaced by its value holder below. Creating it here would leave an empty list on
      // the widget.
      if (!FindActionHolder(objType, objHandle, false, holder)) return ReportError(kInvalidField, kOp);
      if (event < 3 || event > 12) return ReportError(kUndefinedEvent, kOp);
      CField* field = holder.field;
      // Keystroke, format, calculate and validate are events of the field a
      // reader sees: for a widget of fields that share a name, their parent,
      // which has the kind of its widgets. The others are a widget's own.
      if (event >= 9) field = field->ValueHolder();
      // A group has no kind of its own that decides the events, so for events from 9 up the kind
      // of its widgets, groupType, is used. For lower events a group stays a group and is refused
      // on the next line.
      const int32_t kind = field->type == kFieldGroup && event >= 9 ? field->groupType : field->type;
      if (kind == kFieldRadioGroup || kind == kFieldGroup) return ReportError(kInvalidObjectType, kOp);
      // Event 3 goes to the field's own chain; events 4 to 12 go to the list of additional
      // actions.
      if (event == 3) {
        result = AppendToChain(*holder.own, action);
        break;
      }
      // A push button takes 4 to 8 here, a check box everything except 11, the remaining kinds 4
      // to 12. So event 12 is accepted for a check box and refused for a push button.
      if ((kind == kFieldPushButton && event > 8) ||
          (event == 11 && (kind == kFieldPushButton || kind == kFieldCheckBox)))
        return ReportError(kUndefinedEvent, kOp);
      if (!field->additionalActions) field->additionalActions.reset(new EventActionList);
      result = field->additionalActions->Add(action, event);
      // A calculated field joins the calculation order once.
      if (result >= 0 && event == 11 && !field->inCalcOrder) {
        // The flag is set only after the field has entered the order. StoreObjectEvents relies on
        // the flag to decide whether there is an entry to remove.
        if (acroForm.calcOrder.Add(field) < 0) return ReportError(kOutOfMemory, kOp);
        field->inCalcOrder = 1;
      }
      break;
    }
    default:
      return ReportError(kInvalidObjectType, kOp);
  }
  // Success is always 0; a positive result of the binding is not passed on.
  return result < 0 ? ReportError(result, kOp) : 0;
}

EngineResult CPDF::DeleteActionFromObj(int32_t objType, int32_t actHandle, int32_t objHandle) {
  static const char kOp[] = "DeleteActionFromObj";
  if (actHandle < 0 || actHandle >= actions.GetCount()) return ReportError(kInvalidAction, kOp);
  // An unknown kind returns -1 without a report, the same answer as for an action that is not
  // bound to the object.
  if (!HasHolder(objType)) return -1;
  ActionHolder holder;
  if (!FindActionHolder(objType, objHandle, false, holder)) return ReportError(HandleErrorOf(objType), kOp);
  // A bookmark without actions has nothing to lose.
  if (objType == kObjBookmark && *holder.own == nullptr) return 0;
  // The list covers the object's own chain and the chains of its events. Its entries refer to this
  // holder, so both have to be used together.
  const auto list = ListObjectActions(holder.own, holder.events);
  // The target of an action's chain cannot be taken out of it.
  for (size_t i = objType == kObjAction ? 1 : 0; i < list.size(); ++i) {
    // Only the first match is unlinked. An action bound twice to the same object, for instance to
    // two events, needs a second call. The action itself stays in the document and its handle
    // remains valid.
    if (list[i].action != actions[actHandle]) continue;
    UnlinkEntry(list[i], holder.events);
    if (const EngineResult r = StoreObjectEvents(holder); r < 0) return ReportError(r, kOp);
    return 0;
  }
  return -1;
}

EngineResult CPDF::DeleteActionFromObjEx(int32_t objType, int32_t objHandle, int32_t actIndex) {
  static const char kOp[] = "DeleteActionFromObjEx";
  if (!HasHolder(objType))
    return ReportError(kInvalidObjectType, kOp);
  ActionHolder holder;
  if (!FindActionHolder(objType, objHandle, false, holder)) return ReportError(HandleErrorOf(objType), kOp);
  const auto list = ListObjectActions(holder.own, holder.events);
  // Index 0 of an action's own list is the action itself: the one behind
  // it goes.
  if (objType == kObjAction && actIndex == 0) actIndex = 1;
  // Tested after the shift above: an action with nothing behind it has a list of one entry, so
  // index 0 becomes 1 and is reported as invalid. With two entries, 0 and 1 remove the same
  // action.
  if (actIndex < 0 || static_cast<size_t>(actIndex) >= list.size()) return ReportError(kInvalidActionIndex, kOp);
  // The list is built anew by each call, so an index obtained before a deletion may name another
  // action afterwards.
  UnlinkEntry(list[static_cast<size_t>(actIndex)], holder.events);
  if (const EngineResult r = StoreObjectEvents(holder); r < 0) return ReportError(r, kOp);
  return 0;
}

// ---- Queries ------------------------------------------------------------------

EngineResult CPDF::GetActionType(int32_t actHandle) {
  if (actHandle < 0 || actHandle >= actions.GetCount()) return ReportError(kInvalidHandle, "GetActionType");
  return actions[actHandle]->type;
}

EngineResult CPDF::GetActionTypeEx(int32_t objType, int32_t objHandle, int32_t actIndex) {
  static const char kOp[] = "GetActionTypeEx";
  if (!HasHolder(objType))
    return ReportError(kInvalidObjectType, kOp);
  ActionHolder holder;
  if (!FindActionHolder(objType, objHandle, false, holder)) return ReportError(HandleErrorOf(objType), kOp);
  const auto list = ListObjectActions(holder.own, holder.events);
  // Indexes run from 0 to GetObjActionCount - 1, because both methods count the same list. For an
  // action as object, index 0 is the action itself.
  if (actIndex < 0 || static_cast<size_t>(actIndex) >= list.size()) return ReportError(kInvalidActionIndex, kOp);
  return list[static_cast<size_t>(actIndex)].action->type;
}

EngineResult CPDF::GetObjActionCount(int32_t objType, int32_t objHandle) {
  static const char kOp[] = "GetObjActionCount";
  // An unknown kind counts as having no actions and is not an error here, while GetActionTypeEx
  // reports it.
  if (!HasHolder(objType)) return 0;
  ActionHolder holder;
  if (!FindActionHolder(objType, objHandle, false, holder)) return ReportError(HandleErrorOf(objType), kOp);
  return static_cast<int32_t>(ListObjectActions(holder.own, holder.events).size());
}

const void* CPDF::GetJavaScriptAction(int32_t actHandle, int32_t* length, int32_t* unicode) {
  static const char kOp[] = "GetJavaScriptAction";
  if (actHandle < 0 || actHandle >= actions.GetCount()) {
    ReportError(kInvalidHandle, kOp);
    return nullptr;
  }
  // Both outputs are required. They are set to 0 before the type is tested, so a caller that gets
  // null for another kind of action does not read old values.
  if (length == nullptr || unicode == nullptr) {
    ReportError(kNullPointer, kOp);
    return nullptr;
  }
  *length = *unicode = 0;
  const CAction* action = actions[actHandle];
  if (action->type != kActJavaScript) {
    ReportError(kNotJavaScript, kOp);
    return nullptr;
  }
  return QueryText(action->text.get(), length, unicode);
}

const void* CPDF::GetJavaScriptAction2(int32_t objType, int32_t objHandle, int32_t actIndex, int32_t* length,
                                       int32_t* unicode, int32_t* event) {
  static const char kOp[] = "GetJavaScriptAction2";
  if (length == nullptr || unicode == nullptr || event == nullptr) {
    ReportError(kNullPointer, kOp);
    return nullptr;
  }
  *length = *unicode = 0;
  *event = 3;
  // The kind has to be tested before the holder is looked up: FindActionHolder also returns false
  // for an unknown kind, which would then be reported as a bad handle.
  EngineResult error = 0;
  ActionHolder holder;
  if (!HasHolder(objType))
    error = kInvalidObjectType;
  else if (!FindActionHolder(objType, objHandle, false, holder))
    error = HandleErrorOf(objType);
  if (error < 0) {
    ReportError(error, kOp);
    return nullptr;
  }
  const auto list = ListObjectActions(holder.own, holder.events);
  if (actIndex < 0 || static_cast<size_t>(actIndex) >= list.size()) {
    ReportError(kInvalidActionIndex, kOp);
    return nullptr;
  }
  // event is replaced only once the entry is known to be a script; on the errors above it keeps
  // its default of 3.
  const ObjectActionEntry& entry = list[static_cast<size_t>(actIndex)];
  if (entry.action->type != kActJavaScript) {
    ReportError(kNotJavaScript, kOp);
    return nullptr;
  }
  *event = entry.event;
  return QueryText(entry.action->text.get(), length, unicode);
}

namespace {

// Replaces the script inside the existing action. Chains and events refer to the action itself, so
// every object it is bound to gets the new script, and its handle stays the same.
template <class Char>
EngineResult ChangeScript(CPDF& d, int32_t actHandle, const Char* script, const char* operation) {
  if (actHandle < 0 || actHandle >= d.actions.GetCount()) return d.ReportError(kInvalidHandle, operation);
  CAction* action = d.actions[actHandle];
  if (action->type != kActJavaScript) return d.ReportError(kNotJavaScript, operation);
  // Unlike on creation, a null or empty script is allowed here; null is passed on with length 0,
  // because Length cannot take it.
  EngineResult r;
  if constexpr (sizeof(Char) == 1)
    r = action->SetTextA(script, script != nullptr ? Length(script) : 0);
  else
    r = action->SetTextW(script, script != nullptr ? Length(script) : 0);
  return r < 0 ? d.ReportError(r, operation) : 0;
}

}  // namespace

EngineResult CPDF::ChangeJavaScriptActionA(int32_t actHandle, const char* script) {
  return ChangeScript(*this, actHandle, script, "ChangeJavaScriptActionA");
}

EngineResult CPDF::ChangeJavaScriptActionW(int32_t actHandle, const char16_t* script) {
  return ChangeScript(*this, actHandle, script, "ChangeJavaScriptActionW");
}

// ---- The close ----------------------------------------------------------------

EngineResult CPDF::PrepareActions() {
  // Collects whether something that would be written points to a page that does not exist, so that
  // one warning covers the whole document.
  bool missing = false;
  // A named destination takes precedence over the action's own. The result is null when the action
  // has neither.
  auto destOf = [](const CAction* action) {
    return action->namedDest != nullptr ? &action->namedDest->dest : action->dest.get();
  };
  // This pass has to finish before the chains are checked, because check reads the skipped mark.
  // The mark is set anew for each action: a GoTo to page 5 has index 4 and is skipped when no such
  // page exists, while actions of other types are never skipped.
  for (CAction* action : actions) {
    const DestRecord* dest = destOf(action);
    action->skipped = action->type == kActGoTo && dest != nullptr && !PageExists(dest->pageIndex);
  }
  // Only what a holder reaches is written; that is what the report is about.
  // A page of an import file that did not come is no page gone.
  auto check = [&](CAction* head) {
    // destOf needs no null test in this walk, because skipped is set only for actions that have a
    // destination.
    ChainWalk walk(head);
    while (CAction* action = walk.Next())
      missing = missing || (action->id.InUse() && action->skipped && destOf(action)->pageIndex != kNoImportedPage);
  };
  check(openAction);
  if (documentEvents)
    for (const EventAction& pair : documentEvents->pairs) check(pair.chain);
  for (CPage* page : pages)
    for (const PageAction& entry : page->actions) check(CAction::FromId(entry.action));
  for (Bookmark* b : bookmarks) check(b->actions);
  // A page link writes its chain when one of its actions is written, else
  // its own destination; without either it is left out.
  for (CAnnotation* annot : annotations) {
    // Links that are not in use or belong to no page are passed over and keep their leftOut value.
    if (annot->type != kAnnotPageLink || !annot->id.InUse() || annot->page == nullptr) continue;
    auto* link = static_cast<CLinkAnnot*>(annot);
    check(link->actions);
    check(link->paAction);
    // One live action in either chain is enough to keep the link, even when its own destination is
    // gone.
    const bool chain = (link->actions != nullptr && link->actions->Live() != nullptr) ||
                       (link->paAction != nullptr && link->paAction->Live() != nullptr);
    const DestRecord& target = link->namedDest != nullptr ? link->namedDest->dest : link->dest;
    // With no live chain, a link to a missing page is left out. A link marked noDest is kept,
    // since it has no destination that could be missing.
    link->leftOut = !chain && !link->noDest && !PageExists(target.pageIndex);
    missing = missing || (link->leftOut && target.pageIndex != kNoImportedPage);
  }
  // NamesMissingPage is asked only when nothing was found so far; one missing page is enough for
  // the warning.
  if (!missing && !NamesMissingPage()) return 0;
  const EngineResult r = ReportError(kMissingPageWarning, "CloseFile");
  // The warning is reported in any case, but its code is returned only when an abort is pending;
  // otherwise the close goes on with 0.
  return AbortPending() ? r : 0;
}

void CPDF::FreeActions() noexcept {
  // openAction only points to a record that the actions list holds, so it is cleared and not
  // deleted. The event list goes before the actions as well, so that neither refers to a deleted
  // record.
  openAction = nullptr;
  documentEvents.reset();
  javaScript.reset();
  namedTemplates.DeleteAll(true);
  templatesTree.Clear();
  actions.DeleteAll(true);
}

}  // namespace ZADADU
