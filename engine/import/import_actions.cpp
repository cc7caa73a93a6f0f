// Actions of an imported file: each action dictionary becomes one action of
// the document, shared by every object that names it. /Next chains are
// followed in a loop and each action object is imported once, so a chain as
// long as the file, or one that comes back, costs no stack and ends.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/pdf_name.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_import.h"
#include "import/text_strings.h"
#include "output/action.h"
#include "output/optional_content.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Turns action dictionaries of the import file into CAction objects of the document. ImportAction
// is the entry for a single value: a reference goes to ReadActionRef, which works through the
// object cache and links /Next, and a direct value goes straight to ImportOneAction. That method
// collects the positions of the known keys, fills the action by its kind and leaves targets that
// name fields or annotations in pendingActionTargets, to be resolved once those exist. The event
// readers further down pair such actions with event codes for the document, its pages and other
// holders.
const char* const kActionKinds[] = {"/GoTo",     "/GoTo3DView", "/GoToE",      "/GoToR", "/Hide",       "/ImportData",
                                    "/JavaScript", "/Launch",   "/Movie",      "/Named", "/Rendition",  "/ResetForm",
                                    "/SetOCGState", "/Sound",   "/SubmitForm", "/Thread", "/Trans",    "/URI"};
// The values are indices into kActionKinds, so both lists must keep the same entries in the same
// order.
enum ActionKind : int32_t {
  kSrcGoTo, kSrcGoTo3DView, kSrcGoToE, kSrcGoToR, kSrcHide, kSrcImportData, kSrcJavaScript, kSrcLaunch, kSrcMovie,
  kSrcNamed, kSrcRendition, kSrcResetForm, kSrcSetOCGState, kSrcSound, kSrcSubmitForm, kSrcThread, kSrcTrans, kSrcURI
};

const char* const kActionKeys[] = {"/D",  "/F",    "/Fields", "/Flags", "/H",    "/JS", "/N",   "/NewWindow",
                                   "/Next", "/PreserveRB", "/S", "/State", "/T", "/Type", "/URI", "/Win"};
// Indices into kActionKeys, in the same order. kActionKeyCount sizes the array of value positions
// in ImportOneAction.
enum ActionKey : int32_t {
  kKeyD, kKeyF, kKeyFields, kKeyFlags, kKeyH, kKeyJS, kKeyN, kKeyNewWindow, kKeyNext, kKeyPreserveRB, kKeyS,
  kKeyState, kKeyT, kKeyType, kKeyURI, kKeyWin, kActionKeyCount
};

// The index found here is stored as the action's param, so moving an entry changes what an
// imported /Named action does.
const char* const kNamedActions[] = {"/FirstPage", "/LastPage",     "/NextPage", "/PrevPage",  "/GoBack",
                                     "/Open",      "/Print",        "/GeneralInfo", "/FontsInfo", "/SaveAs",
                                     "/SecurityInfo", "/FitPage",   "/FullScreen", "/DeletePages"};

bool IsDictStart(const uint8_t* p, const uint8_t* end) { return end - p >= 2 && p[0] == '<' && p[1] == '<'; }
// One '<' opens a hex string and two open a dictionary, so both forms of string pass and a
// dictionary does not.
bool IsStringStart(const uint8_t* p, const uint8_t* end) {
  return p < end && (*p == '(' || (*p == '<' && !IsDictStart(p, end)));
}

// The event code of an /AA key (after its "/"), 0 when the key ends the walk.
int32_t EventCode(const uint8_t* key, const uint8_t* end, bool pageContext) {
  const uint8_t* stop = SkipNameChars(key, end);
  // A lone slash has no letter to go by.
  if (stop - key < 2) return 0;
  const uint8_t first = key[1];
  const uint8_t second = stop - key > 2 ? key[2] : 0;
  switch (first) {
    case 'O': return 1;
    // /C closes a page but calculates a field, so the caller has to say which of the two it is
    // reading.
    case 'C': return pageContext ? 2 : 11;
    case 'U': return 3;
    case 'E': return 4;
    case 'X': return 5;
    // The second letter separates keys that share the first: /DS gives 19, /DP gives 21 and plain
    // /D gives 6.
    case 'D': return second == 'S' ? 19 : second == 'P' ? 21 : 6;
    // /Fo, a field getting the focus, is 7; plain /F, its format action, is 10.
    case 'F': return second == 'o' ? 7 : 10;
    case 'B': return 8;
    case 'K': return 9;
    case 'V': return 12;
    case 'P': return second == 'V' ? 13 : second == 'I' ? 14 : second == 'O' ? 15 : second == 'C' ? 16 : 0;
    case 'W': return second == 'C' ? 17 : second == 'S' ? 18 : second == 'P' ? 20 : 0;
    default: return 0;
  }
}

}  // namespace

// On false, text is left as it was: the name is built in a local and moved over only at the end.
bool CPDFImport::ReadFileSpecName(DualString& text, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return false;
  p = SkipSpacesAndComments(p, end);
  DualString name;
  if (IsDictStart(p, end)) {
    // The name in Unicode where the dictionary has one, else its bytes.
    const uint8_t* dictEnd = SkipDictOrHexString(p, end);
    bool found = false;
    for (const char* key : {"/UF", "/F"}) {
      const uint8_t* v = FindDictKey(key, p, dictEnd);
      if (v != nullptr && ReadTextString(v, dictEnd, in, name) && name.length > 0) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  } else if (!ReadTextString(p, end, in, name) || name.length == 0) {
    return false;
  }
  name.MoveTo(text);
  return true;
}

// The parameters are built apart and given to the action last, so a false return leaves the action
// unchanged. /F is the one required key.
bool CPDFImport::ReadWinLaunchParams(CAction* action, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return false;
  const uint8_t* f = FindDictKey("/F", dict.body, dict.end);
  if (f == nullptr) return false;
  auto params = std::make_unique<LaunchParams>();
  {
    // Follow can lead into another object. It works on copies, so that dict still describes the
    // dictionary for the keys read below.
    ObjectText in = dict;
    const uint8_t* e = dict.end;
    if (!Follow(&f, &e, &in)) return false;
    uint32_t length = 0;
    uint8_t* bytes = ReadString(f, e, in, &length, nullptr);
    if (bytes == nullptr) return false;
    auto* text = reinterpret_cast<char*>(bytes);
    params->file.AdoptA(&text, length, 0);
  }
  static const char* const kKeys[] = {"/D", "/P", "/O"};
  ForEachKey(dict.body, dict.end, kKeys, 3, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    DualString value;
    if (ReadTextString(q, dict.end, dict, value)) {
      if (key == 2) {
        // The value is told by its length: "print" has five characters and gives 1, "open" has
        // four and gives 0.
        params->print = value.length == 5 ? 1 : 0;
      } else {
        auto& slot = key == 0 ? params->directory : params->parameters;
        slot = std::make_unique<DualString>();
        value.MoveTo(*slot);
      }
    }
    return SkipValueToken(q, dict.end);
  });
  action->launch = std::move(params);
  return true;
}

bool CPDFImport::ReadRemoteTarget(CAction& action, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  // Where the link opens the other file: a page number (counted from 0)
  // or a destination name. Without one it opens the first page.
  if (p == nullptr) return true;
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return true;
  p = SkipSpacesAndComments(p, end);
  if (p >= end) return true;
  if (*p == '[') {
    const uint8_t* q = SkipSpacesAndComments(p + 1, end);
    uint32_t n, g;
    int32_t page;
    // [4 /Fit] sets param to 4. The reference test comes first because "12 0 R" would otherwise
    // read as page 12. Page 0 needs no store, as it is the first page anyway.
    if (!ParseReference(q, end, nullptr, &n, &g) && ParseInt(q, end, &page, &q) && page > 0) action.param = page;
    return true;
  }
  auto name = std::make_unique<DualString>();
  if (*p == '/') {
    PDFName parsed;
    const uint8_t* after;
    if (parsed.Parse(p, end, &after) < 0) return true;
    // The text form loses the slash, while remoteDestKey keeps the name as it was parsed. A failed
    // copy is the one case in which this method returns false.
    if (name->SetA(parsed.text + 1, parsed.Length() - 1) < 0 || parsed.CopyTo(action.remoteDestKey) < 0) return false;
  } else if (!IsStringStart(p, end) || !ReadTextString(p, end, in, *name) || name->length == 0) {
    return true;
  }
  action.remoteDestName = std::move(name);
  return true;
}

// Builds one action and does not follow /Next; the number of the next object goes out through next
// for the caller to link. Null means that the document got no new action. Until Push is called the
// unique_ptr owns the action, so the early returns free it.
CAction* CPDFImport::ImportOneAction(const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                                     uint32_t* next) {
  *next = 0;
  if (document == nullptr) return nullptr;
  p = SkipSpacesAndComments(p, end);
  if (p >= end) return nullptr;
  auto action = std::make_unique<CAction>();
  // Remembered so that a failed Push can take back the targets parked for this action, which would
  // otherwise keep a pointer to a deleted object.
  const size_t pendingBefore = pendingActionTargets.size();
  // An array in place of a dictionary is a destination, a form PDF allows for the open action. It
  // becomes a plain go-to action.
  if (*p == '[') {
    auto dest = std::make_unique<DestRecord>();
    if (!ReadDestination(p, end, holder, dest.get())) return nullptr;
    action->type = kActGoTo;
    action->dest = std::move(dest);
  } else {
    if (!IsDictStart(p, end)) return nullptr;
    const uint8_t* dictEnd = SkipDictOrHexString(p, end);
    const uint8_t* at[kActionKeyCount] = {};
    ForEachKey(p, dictEnd, kActionKeys, kActionKeyCount, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
      // With duplicate keys the first one counts.
      if (at[key] == nullptr) at[key] = q;
      return SkipValueToken(q, dictEnd);
    });
    if (at[kKeyS] == nullptr) return nullptr;
    uint32_t n, g;
    // A chain continues through a reference only; any other value under /Next leaves *next at 0.
    if (at[kKeyNext] != nullptr &&
        ParseReference(SkipSpacesAndComments(at[kKeyNext], dictEnd), dictEnd, nullptr, &n, &g))
      *next = n;
    const uint8_t* s = SkipSpacesAndComments(at[kKeyS], dictEnd);
    const int32_t kind = FindKeywordInTable(kActionKinds, static_cast<int32_t>(std::size(kActionKinds)), s, dictEnd);
    auto readText = [&](int32_t key) -> bool {
      if (at[key] == nullptr) return false;
      auto text = std::make_unique<DualString>();
      if (!ReadTextString(at[key], dictEnd, holder, *text)) return false;
      action->text = std::move(text);
      return true;
    };
    auto fileName = [&]() -> bool {
      if (at[kKeyF] == nullptr) return false;
      auto text = std::make_unique<DualString>();
      if (!ReadFileSpecName(*text, holder, at[kKeyF], dictEnd)) return false;
      action->text = std::move(text);
      return true;
    };
    // Keeps the position of the value, not its meaning, because the fields or annotations it names
    // may not be imported yet. The holder's number, generation and kind go along so that the text
    // can later be read as part of its own object.
    auto pending = [&](const uint8_t* q, const uint8_t* qEnd) {
      pendingActionTargets.push_back(
          PendingActionTarget{action.get(), q, qEnd, holder.number, holder.generation, holder.kind});
    };
    auto flags = [&]() {
      int32_t value = 0;
      if (at[kKeyFlags] != nullptr && ReadIntValue(at[kKeyFlags], dictEnd, &value)) action->param = value;
    };
    switch (kind) {
      case kSrcGoTo: {
        auto dest = std::make_unique<DestRecord>();
        if (at[kKeyD] == nullptr || !ReadDestination(at[kKeyD], dictEnd, holder, dest.get())) return nullptr;
        action->type = kActGoTo;
        action->dest = std::move(dest);
        break;
      }
      case kSrcGoToR: {
        // /F may be a string or a /Filespec dictionary.
        if (!fileName()) return nullptr;
        action->type = kActGoToR;
        if (!ReadRemoteTarget(*action, holder, at[kKeyD], dictEnd)) return nullptr;
        // param has two uses. With a named destination it holds the new-window choice; without one
        // it holds the page number just read, so the window choice goes to flag.
        if (action->remoteDestName) {
          action->param = at[kKeyNewWindow] != nullptr && ReadBoolean(at[kKeyNewWindow], dictEnd) ? 1 : 0;
        } else if (at[kKeyNewWindow] != nullptr &&
                   IsKeywordAt("false", SkipSpacesAndComments(at[kKeyNewWindow], dictEnd), dictEnd)) {
          action->flag = 1;  // a page opened in the same window stays so
        }
        break;
      }
      case kSrcHide:
        action->type = kActHide;
        // /H counts as true when it is missing.
        action->flag = at[kKeyH] == nullptr || ReadBoolean(at[kKeyH], dictEnd) ? 1 : 0;
        if (at[kKeyT] != nullptr) pending(at[kKeyT], SkipValueToken(at[kKeyT], dictEnd));
        break;
      case kSrcImportData:
        if (!fileName()) return nullptr;
        action->type = kActImportData;
        break;
      case kSrcJavaScript: {
        if (at[kKeyJS] == nullptr) return nullptr;
        const uint8_t* js = at[kKeyJS];
        const uint8_t* jsEnd = dictEnd;
        ObjectText in = holder;
        if (!Follow(&js, &jsEnd, &in)) return nullptr;
        if (IsDictStart(js, jsEnd)) {
          // A script stream: its decoded bytes are the text.
          FilterBuffer data;
          if (ReadObjectStream(in, data, false) < 0) return nullptr;
          const auto length = static_cast<uint32_t>(data.data != nullptr ? data.length : 0);
          // The extra byte is for the terminator, which length does not count. With no data at all
          // realloc allocates just that byte, so an empty script still becomes a text.
          auto* block = static_cast<uint8_t*>(std::realloc(data.data, length + 1u));
          if (block == nullptr) {
            // A failed realloc leaves the old block allocated, so it has to be freed here.
            std::free(data.data);
            return nullptr;
          }
          block[length] = 0;
          action->text = std::make_unique<DualString>();
          if (AdoptTextString(block, length, *action->text) < 0) return nullptr;
        } else if (!IsStringStart(js, jsEnd) || !readText(kKeyJS)) {
          return nullptr;
        }
        action->type = kActJavaScript;
        break;
      }
      case kSrcLaunch:
        // /Win is looked at only when /F is absent; an /F that cannot be read refuses the action
        // without trying /Win.
        if (at[kKeyF] != nullptr) {
          if (!fileName()) return nullptr;
        } else if (at[kKeyWin] == nullptr || !ReadWinLaunchParams(action.get(), holder, at[kKeyWin], dictEnd)) {
          return nullptr;
        }
        action->type = kActLaunch;
        action->flag = at[kKeyNewWindow] != nullptr && ReadBoolean(at[kKeyNewWindow], dictEnd) ? 1 : 0;
        break;
      case kSrcNamed: {
        if (at[kKeyN] == nullptr) return nullptr;
        const uint8_t* name = SkipSpacesAndComments(at[kKeyN], dictEnd);
        const int32_t code =
            FindKeywordInTable(kNamedActions, static_cast<int32_t>(std::size(kNamedActions)), name, dictEnd);
        if (code < 0) return nullptr;
        action->type = kActNamed;
        // The index in the table is the code, so /NextPage is stored as 2.
        action->param = code;
        break;
      }
      case kSrcResetForm:
        action->type = kActResetForm;
        // The flags of a reset say how its field list is meant, so without /Fields they are not
        // read.
        if (at[kKeyFields] != nullptr) {
          pending(at[kKeyFields], SkipValueToken(at[kKeyFields], dictEnd));
          flags();
        }
        break;
      case kSrcSetOCGState:
        if (at[kKeyState] == nullptr || ImportOCStateArray(action->ocgStates, holder, at[kKeyState], dictEnd) < 0 ||
            !action->ocgStates)
          return nullptr;
        action->type = kActSetOCGState;
        // Like /H above, /PreserveRB counts as true when it is missing.
        action->ocgStates->preserveRB =
            at[kKeyPreserveRB] == nullptr || ReadBoolean(at[kKeyPreserveRB], dictEnd) ? 1 : 0;
        break;
      case kSrcSubmitForm:
        action->type = kActSubmitForm;
        // The result is not needed: a submit action is kept without a file name too, and its text
        // then stays unset.
        fileName();
        if (at[kKeyFields] != nullptr) pending(at[kKeyFields], SkipValueToken(at[kKeyFields], dictEnd));
        flags();
        break;
      case kSrcURI: {
        const uint8_t* u = at[kKeyURI] != nullptr ? SkipSpacesAndComments(at[kKeyURI], dictEnd) : nullptr;
        if (u == nullptr || !readText(kKeyURI)) return nullptr;
        action->type = kActURI;
        break;
      }
      case kSrcGoTo3DView:
        // Its annotation and view are known only once the page's
        // annotations are in; until then it is not written.
        action->type = kActGoTo3DView;
        action->id.word &= ~kObjInUse;
        // Here the whole dictionary is parked, not a single value as for the kinds that name
        // fields.
        pending(p, dictEnd);
        break;
      // Kinds that are in the table but have no case, such as /Thread or /Sound, end here together
      // with unknown names.
      default:
        return nullptr;
    }
  }
  CObjList<CAction>& list = document->actions;
  // A full list grows by its own size but by at least 64: at 64 entries by 64, at 200 by 200. Long
  // imports therefore reallocate rarely.
  if (list.GetCount() == list.GetCapacity()) list.SetGrowBy(list.GetCount() > 64 ? list.GetCount() : 64);
  CAction* added = list.Push(action.get());
  if (added == nullptr) {
    action.release();  // Push deleted it
    pendingActionTargets.resize(pendingBefore);
    return nullptr;
  }
  // The document's list owns the action from here on.
  action.release();
  return added;
}

// Returns the first action of the chain, or null when that one cannot be read. For objects 5 and 6
// that name each other, 5 is imported and linked to 6, then 5 is met again in the cache, 6 is
// linked back to it and the loop ends. The linked actions then form a ring.
CAction* CPDFImport::ReadActionRef(uint32_t number) {
  CAction* head = nullptr;
  CAction* last = nullptr;
  // One link per turn: the chain never nests.
  while (number != 0) {
    ObjectCacheEntry* entry = CacheEntry(number);
    if (entry == nullptr) break;
    CAction* action = nullptr;
    uint32_t next = 0;
    bool metAgain = entry->kind == kCacheAction;
    if (metAgain) {
      action = static_cast<CAction*>(entry->object);
    } else {
      ObjectText object;
      // An entry of any other kind belongs to an object imported as something else, and the chain
      // stops before it.
      if (entry->kind != 0 || !GetObject(number, &object)) break;
      // The cache is asked again under the number of the object that was found, since that is the
      // number the action is stored under.
      entry = CacheEntry(object.number);
      if (entry == nullptr) break;
      metAgain = entry->kind == kCacheAction;
      if (metAgain) {
        action = static_cast<CAction*>(entry->object);
      } else {
        if (entry->kind != 0) break;
        action = ImportOneAction(object, object.body, object.end, &next);
        if (action == nullptr) break;
        *entry = ObjectCacheEntry{kCacheAction, action, false};
      }
    }
    if (last == nullptr)
      head = action;
    else
      last->next = action;
    // An action met again keeps the chain it has.
    if (metAgain || next == 0) break;
    last = action;
    number = next;
  }
  // A link that could not be read has ended the loop by now, and what was linked before it is
  // still returned.
  return head;
}

// behind, when given, receives the position after the value even if no action comes of it. An
// action written directly in its holder has no object number and so no cache entry; reading it
// again makes another action.
CAction* CPDFImport::ImportAction(const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                                  const uint8_t** behind) {
  p = SkipSpacesAndComments(p, end);
  if (behind != nullptr) *behind = SkipValueToken(p, end);
  uint32_t n, g;
  if (ParseReference(p, end, nullptr, &n, &g)) return ReadActionRef(n);
  uint32_t next = 0;
  CAction* action = ImportOneAction(holder, p, end, &next);
  if (action != nullptr && next != 0) action->next = ReadActionRef(next);
  return action;
}

// False means that target.Add failed; a dictionary that cannot be resolved counts as having no
// events. The walk ends at the first key for which EventCode gives 0, and keys behind it are not
// read.
bool CPDFImport::ImportAdditionalActions(EventActionList& target, const ObjectText& holder, const uint8_t* p,
                                         const uint8_t* end, bool pageContext, bool* calculate) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return true;
  const uint8_t* q = dict.body;
  int32_t depth = 0;
  while (NextKey(&q, dict.end, &depth)) {
    const int32_t code = EventCode(q, dict.end, pageContext);
    if (code == 0) return true;
    const uint8_t* value = SkipSpacesAndComments(SkipNameChars(q, dict.end), dict.end);
    // Done before the tests below, so an entry that is skipped still moves the walk on.
    q = SkipValueToken(value, dict.end);
    uint32_t n, g;
    // Only actions that are objects of their own are taken.
    if (!ParseReference(value, dict.end, nullptr, &n, &g)) continue;
    CAction* action = ReadActionRef(n);
    if (action == nullptr) continue;
    // Tells the caller that there is something to calculate. In page context this cannot happen,
    // as /C is 2 there.
    if (code == 11 && calculate != nullptr) *calculate = true;
    if (target.Add(action, code) < 0) return false;
  }
  return true;
}

bool CPDFImport::ImportOpenAction() {
  if ((importFlags & 2) == 0 || document == nullptr) return true;
  // An open action the document has already is kept, so the first import to bring one decides.
  if (openActionPos != nullptr && document->openAction == nullptr)
    document->openAction = ImportAction(catalog, openActionPos, catalogEnd, nullptr);
  if (aaPos != nullptr) {
    if (!document->documentEvents) {
      document->documentEvents.reset(new (std::nothrow) EventActionList);
      if (!document->documentEvents) return false;
    }
    ImportAdditionalActions(*document->documentEvents, catalog, aaPos, catalogEnd, true, nullptr);
    // An empty list is dropped again, so that a documentEvents that exists has at least one event.
    if (document->documentEvents->IsEmpty()) document->documentEvents.reset();
  }
  // Go-to-view actions among them find their annotations now, or with a
  // page imported later.
  return Park3DViewTargets() >= 0 && Resolve3DViewTargets() >= 0;
}

// Works on a copy: the page's present pairs go in first, the file's pairs follow, and the outcome
// replaces the page's list only at the end. When memory runs out on the way, the page keeps the
// list it had.
EngineResult CPDFImport::ImportPageActions(const ObjectText& page, const uint8_t* p, const uint8_t* end) {
  EventActionList events;
  try {
    for (const PageAction& entry : outputPage->actions)
      events.pairs.push_back(EventAction{CAction::FromId(entry.action), entry.trigger});
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // An action the page has already (the page imported again) is refused
  // and the page keeps its chain.
  ImportAdditionalActions(events, page, p, end, true, nullptr);
  CValueArray<PageAction> stored(1);
  for (const EventAction& pair : events.pairs) {
    // A page opens (1) and closes (2); it has no other events.
    if (pair.event != 1 && pair.event != 2) continue;
    // The entry holds the address of the action's id, so an action must not move or go while a
    // page names it.
    if (stored.Push(PageAction{&pair.chain->id, pair.event}) < 0) return kOutOfMemory;
  }
  stored.MoveTo(&outputPage->actions);
  return 0;
}

}  // namespace ZADADU
