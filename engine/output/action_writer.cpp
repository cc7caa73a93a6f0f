// The writers of actions and destinations.
#include <cctype>
#include <cstring>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/named_dest.h"
#include "output/optional_content.h"
#include "output/page.h"

namespace ZADADU {

namespace {

void Put(CStream& out, const char* text) { out.Write(text, static_cast<uint32_t>(std::strlen(text))); }

// The stream object of a long script. A UTF-16 script keeps its text: FE FF
// and the units in big-endian order.
EngineResult WriteScriptStream(CPDF& d, const DualString& script, int32_t number) {
  // The text is gathered in a stream of its own, so an error there returns before the object is
  // begun.
  CStream data(128);
  if (script.wide != nullptr && script.ansi == nullptr) {
    uint8_t bytes[2] = {0xFE, 0xFF};
    data.Write(bytes, 2);
    // The high byte goes first whatever the machine's byte order: the unit 0x20AC becomes 20 AC.
    for (uint32_t i = 0; i < script.length; ++i) {
      bytes[0] = static_cast<uint8_t>(script.wide[i] >> 8);
      bytes[1] = static_cast<uint8_t>(script.wide[i] & 0xFF);
      data.Write(bytes, 2);
    }
  } else if (script.ansi != nullptr) {
    data.Write(script.ansi, script.length);
  }
  if (const EngineResult r = data.GetError(); r < 0) return r;
  d.BeginObject(number);
  return d.WriteEncryptedStream(&data, number);
}

// A listed field is named only when it has an object: in use and numbered.
bool FieldWritten(const ObjectId* field) { return field != nullptr && field->InUse() && field->IsNumbered(); }

// "%d 0 R" for every field with an object, blank-separated.
void WriteFieldRefs(CStream& out, const CPtrArray& fields) {
  // The flag, not the index, decides about the blank, because fields can be left out: an unwritten
  // field followed by 7 and 9 gives "7 0 R 9 0 R" without a leading blank.
  bool first = true;
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    const auto* field = static_cast<const ObjectId*>(fields[i]);
    if (!FieldWritten(field)) continue;
    out.Printf(first ? "%d 0 R" : " %d 0 R", field->Number());
    first = false;
  }
}

// Uses the same test as WriteFieldRefs, so a true result means that the list will hold at least
// one reference.
bool AnyFieldInUse(const CPtrArray& fields) {
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    if (FieldWritten(static_cast<const ObjectId*>(fields[i]))) return true;
  }
  return false;
}

EngineResult WriteTransition(CStream& out, const TransitionParams* t) {
  // The transition dictionary stands under its key: "/S/Trans/Trans<<...>>".
  Put(out, "/Trans<<");
  if (t != nullptr) {
    static const char* const kStyles[] = {"/S/Split", "/S/Blinds",  "/S/Box",  "/S/Wipe", "/S/Dissolve", "/S/Glitter",
                                          "/S/R",     "/S/Fly",     "/S/Push", "/S/Cover", "/S/UnCover", "/S/Fade"};
    // Styles count from 1 and the table from 0: style 3 takes entry 2, /S/Box.
    if (t->style >= 1 && t->style <= 12) Put(out, kStyles[t->style - 1]);
    // A duration of 1 is the default in PDF and is left out; the scale below is treated the same
    // way.
    if (t->duration != 1.0) out.Printf("/D %f", t->duration);
    if (t->dimension == 1) Put(out, "/Dm/H");
    if (t->dimension == 2) Put(out, "/Dm/V");
    if (t->motion == 1) Put(out, "/M/I");
    if (t->motion == 2) Put(out, "/M/O");
    const int32_t di = t->direction;
    // Only these angles are written. A direction of 45 gives no /Di at all, while INT_MAX gives
    // the name /None.
    if (di == 0 || di == 90 || di == 180 || di == 270 || di == 315) out.Printf("/Di %d", di);
    if (di == INT_MAX) Put(out, "/Di/None");
    if (t->scale != 1.0) out.Printf("/SS %f", t->scale);
    if (t->opaque) Put(out, "/B true");
  }
  out.Write(">>", 2);
  return out.GetError();
}

}  // namespace

EngineResult WriteDestinationValues(CStream& out, const DestRecord& dest) {
  // The two tables run in parallel by fit type. Entries with no values, /Fit and /FitB, already
  // carry the closing bracket, so the function returns before the one written at the end.
  static const char* const kFits[] = {"/XYZ ", "/Fit]", "/FitH ", "/FitV ", "/FitR ", "/FitB]", "/FitBH ", "/FitBV "};
  static const int32_t kValues[] = {3, 0, 1, 1, 4, 0, 1, 1};
  const int32_t fit = dest.fitType >= 0 && dest.fitType <= 7 ? dest.fitType : 0;
  Put(out, kFits[fit]);
  if (kValues[fit] == 0) return out.GetError();
  // null means "keep the viewer's value", which a /FitR rectangle cannot
  // take: there a 0 stays a number.
  const bool numbersOnly = fit == 4;
  // A /FitH with 0 ends as "/FitH null]", while a /FitR with 0 0 200 100 writes both zeros as
  // numbers.
  for (int32_t i = 0; i < kValues[fit]; ++i) {
    const double v = dest.coords[i];
    if (v != 0 || numbersOnly)
      out.Printf(i == 0 ? "%f" : " %f", v);
    else
      Put(out, i == 0 ? "null" : " null");
  }
  out.Write("]", 1);
  return out.GetError();
}

EngineResult CPDF::WriteDestination(const DestRecord& dest) {
  // Destinations without page are never written: the close leaves them out.
  if (!PageExists(dest.pageIndex)) return kUnknownFailure;
  // Only the opening bracket is written here; WriteDestinationValues closes it, so nothing may
  // come between the two calls but the fit.
  outputStream->Printf("[%d 0 R", pages[dest.pageIndex]->header.number);
  return WriteDestinationValues(*outputStream, dest);
}

EngineResult CPDF::WriteAction(CAction* first) {
  CStream& out = *outputStream;
  // A loop along the chain: each action is written once, so a chain that
  // closes on itself ends where it comes back.
  for (CAction* action = first != nullptr ? first->Live() : nullptr; action != nullptr;) {
    // The walk that set the mark went on along the same next pointers, so the rest of the chain is
    // left to it.
    if (action->id.TestAndSetWritten()) return 0;
    const int32_t number = action->id.Number();
    BeginObject(number);
    // A missing text writes neither key nor value and counts as success, so optional entries need
    // no test of their own. The key may hold whole entries before the last name, as "/S/GoTo/D"
    // does. The object number goes along for the encryption.
    auto string = [&](const char* key, DualString* text) -> EngineResult {
      if (text == nullptr) return 0;
      return text->WriteEncrypted(key, static_cast<uint32_t>(std::strlen(key)), out, security, number);
    };
    EngineResult r = 0;
    // A script object can begin only after this action's object has ended, so the switch just
    // notes that one is due.
    bool scriptStream = false;
    switch (action->type) {
      case kActGoTo:
        // A named destination wins over a direct one; a GoTo with neither is an error.
        if (action->namedDest != nullptr) {
          r = string("/S/GoTo/D", &action->namedDest->name);
        } else if (action->dest) {
          Put(out, "/S/GoTo/D");
          r = WriteDestination(*action->dest);
        } else {
          r = kUnknownFailure;
        }
        break;
      case kActGoToR:
        Put(out, "/S/GoToR");
        r = string("/F", action->text.get());
        // param has two meanings here. With a destination name, nonzero asks for a new window;
        // without one it is the page index and flag chooses the window, so param 4 with flag 1
        // gives "/D[4/FitH null]/NewWindow false".
        if (r >= 0 && action->remoteDestName) {
          // A name stays a name: it is looked up where a string is not.
          if (action->remoteDestKey.IsEmpty()) {
            r = string("/D", action->remoteDestName.get());
          } else {
            Put(out, "/D");
            if (const int32_t written = action->remoteDestKey.Write(out); written < 0) r = written;
          }
          if (action->param != 0) Put(out, "/NewWindow true");
        } else if (r >= 0) {
          out.Printf("/D[%d/FitH null]/NewWindow %s", action->param, action->flag != 0 ? "false" : "true");
        }
        break;
      case kActHide:
        Put(out, "/S/Hide/T[");
        WriteFieldRefs(out, action->fields);
        out.Printf("]/H %s", action->flag ? "true" : "false");
        break;
      case kActImportData:
        Put(out, "/S/ImportData");
        r = string("/F", action->text.get());
        break;
      case kActJavaScript:
        // The test for a missing text also protects the stream step after the switch, which
        // dereferences text.
        if (action->scriptId == INT_MAX || !action->text) {
          Put(out, "/S/JavaScript");
          r = string("/JS", action->text.get());
        } else {
          out.Printf("/S/JavaScript/JS %d 0 R", action->scriptId);
          scriptStream = true;
        }
        break;
      case kActLaunch:
        Put(out, "/S/Launch");
        if (!action->launch) {
          r = string("/F", action->text.get());
        } else {
          LaunchParams& p = *action->launch;
          // The key opens the /Win dictionary together with its file entry; the matching >>
          // follows the operation.
          r = string("/Win<</F", &p.file);
          if (r >= 0) r = string("/D", p.directory.get());
          if (r >= 0) r = string("/P", p.parameters.get());
          out.Printf("/NewWindow %s", action->flag ? "true" : "false");
          if (r >= 0) {
            const char* operation = p.print ? "print" : "open";
            // The operation is a plain literal and not a DualString, so it goes to the security
            // object directly, with the same object number as the other strings.
            r = security.WriteKeyAndString(out, "/O", 2, reinterpret_cast<const uint8_t*>(operation),
                                           static_cast<uint32_t>(std::strlen(operation)), number);
          }
          out.Write(">>", 2);
        }
        if (action->flag) Put(out, "/NewWindow true");
        break;
      case kActMovie: {
        Put(out, "/S/Movie");
        // An annotation that is not written is named nowhere.
        if (action->targetAnnot != nullptr && action->targetAnnot->InUse() && action->targetAnnot->IsNumbered())
          out.Printf("/Annotation %d 0 R", action->targetAnnot->Number());
        else
          r = string("/T", action->text.get());
        static const char* const kOperations[] = {"/Operation/Play", "/Operation/Stop", "/Operation/Pause",
                                                  "/Operation/Resume"};
        // A param outside 0 to 3 falls back to /Play; 2 gives /Pause.
        Put(out, kOperations[action->param >= 0 && action->param <= 3 ? action->param : 0]);
        break;
      }
      case kActNamed: {
        static const char* const kNames[] = {"/N/FirstPage",   "/N/LastPage",  "/N/NextPage",     "/N/PrevPage",
                                             "/N/GoBack",      "/N/Open",      "/N/Print",        "/N/GeneralInfo",
                                             "/N/FontsInfo",   "/N/SaveAs",    "/N/SecurityInfo", "/N/FitPage",
                                             "/N/FullScreen",  "/N/DeletePages"};
        Put(out, "/S/Named");
        // The table follows the codes 0 to 13, so 3 gives /N/PrevPage. A code outside them writes
        // no /N.
        if (action->param >= 0 && action->param <= 13) Put(out, kNames[action->param]);
        break;
      }
      case kActResetForm:
      case kActSubmitForm:
        if (action->type == kActResetForm) {
          Put(out, "/S/ResetForm");
        } else {
          Put(out, "/S/SubmitForm");
          if (action->text) {
            // The text is a URL file specification: the key opens its dictionary and the next line
            // closes it.
            r = string("/F<</FS/URL/F", action->text.get());
            out.Write(">>", 2);
          }
          // A submit writes param as it stands, with or without fields.
          if (action->param != 0) out.Printf("/Flags %d", action->param);
        }
        // Without a written field the key is left out, which in PDF stands for all fields of the
        // form.
        if (AnyFieldInUse(action->fields)) {
          Put(out, "/Fields[");
          WriteFieldRefs(out, action->fields);
          out.Write("]", 1);
          // A reset reduces a nonzero param to 1 and writes it only beside a field list, since
          // that bit says the listed fields are the ones to leave alone.
          if (action->type == kActResetForm && action->param != 0) Put(out, "/Flags 1");
        }
        break;
      case kActSetOCGState:
        Put(out, "/S/SetOCGState");
        if (action->ocgStates) r = action->ocgStates->Write(out);
        break;
      case kActThread:
        Put(out, "/S/Thread");
        r = string("/F", action->text.get());
        if (r >= 0) r = string("/D", action->nameText.get());
        // INT_MAX marks a missing bead, because 0 is a valid index.
        if (action->param != INT_MAX) out.Printf("/B %d", action->param);
        break;
      case kActTrans:
        Put(out, "/S/Trans");
        r = WriteTransition(out, action->transition.get());
        break;
      case kActURI:
        Put(out, "/S/URI");
        r = string("/URI", action->text.get());
        break;
      case kActGoTo3DView:
        Put(out, "/S/GoTo3DView");
        if (action->targetAnnot != nullptr && action->targetAnnot->InUse() && action->targetAnnot->IsNumbered())
          out.Printf("/TA %d 0 R", action->targetAnnot->Number());
        // A view goes out with its annotation; one left out is not named.
        if (action->view != nullptr) {
          // A view that is set but not written also blocks the two fallbacks below, so the action
          // then has no /V.
          if (action->view->InUse() && action->view->IsNumbered()) out.Printf("/V %d 0 R", action->view->Number());
        } else if (action->text) {
          r = string("/V", action->text.get());  // a view's internal name
        } else if (action->param > 0 && action->param < 128 && std::isalnum(action->param) != 0) {
          // The range is tested before isalnum, which is defined only for unsigned char values and
          // EOF. A param of 70, the letter F, gives "/V/F".
          const char letter[4] = {'/', 'V', '/', static_cast<char>(action->param)};
          out.Write(letter, 4);
        }
        break;
      default:
        break;  // codes 8 and 11 have no kind of their own
    }
    if (r < 0) return r;
    // The same result is named in /Next and written in the next round, so actions that are not
    // written drop out of the chain in the file.
    CAction* next = action->LiveNext();
    if (next != nullptr) out.Printf("/Next %d 0 R", next->id.Number());
    // The 10 bytes are the two brackets, a carriage return, "endobj" and another carriage return.
    out.Write(">>\rendobj\r", 10);
    if (scriptStream && (r = WriteScriptStream(*this, *action->text, action->scriptId)) < 0) return r;
    if ((r = out.GetError()) < 0) return r;
    action = next;
  }
  return out.GetError();
}

// Adds the last entries of an object the caller has already begun and then ends that object, so
// the caller must write its other entries before this call.
EngineResult CPDF::WriteAdditionalActions(CAction* own, const EventActionList* events, int32_t ocNumber,
                                          int32_t pmdNumber) {
  CStream& out = *outputStream;
  if (CAction* head = own != nullptr ? own->Live() : nullptr) out.Printf("/A %d 0 R", head->id.Number());
  if (events != nullptr) {
    static const char* const kKeys[] = {"/E", "/X", "/D", "/Fo", "/Bl", "/K", "/F", "/C", "/V", "/PV", "/PI", "/PO", "/PC"};
    // The /AA dictionary is opened by the first chain with a written action, so events whose
    // chains have none leave no empty dictionary.
    bool open = false;
    for (const EventAction& pair : events->pairs) {
      CAction* head = pair.chain != nullptr ? pair.chain->Live() : nullptr;
      if (head == nullptr) continue;
      if (!open) out.Write("/AA<<", 5);
      open = true;
      // Event 4 takes entry 0, /E, and event 16 the last, /PC; other events stand under /U.
      Put(out, pair.event >= 4 && pair.event <= 16 ? kKeys[pair.event - 4] : "/U");
      out.Printf(" %d 0 R", head->id.Number());
    }
    if (open) out.Write(">>", 2);
  }
  // Numbers of 0 or less mean that there is no such object to name.
  if (ocNumber > 0) out.Printf("/OC %d 0 R", ocNumber);
  if (pmdNumber > 0) out.Printf("/PMD %d 0 R", pmdNumber);
  out.Write(">>\rendobj\r", 10);
  return out.GetError();
}

EngineResult CPDF::WriteCatalogActions() {
  if (!documentEvents) return 0;
  CStream& out = *outputStream;
  static const char* const kKeys[] = {"/WC", "/WS", "/DS", "/WP", "/DP"};
  bool open = false;
  // One mark for each key. Events 17 and 22 both map to /WC, and the first of them in list order
  // with a written action keeps it.
  bool written[5] = {};
  for (const EventAction& pair : documentEvents->pairs) {
    CAction* head = pair.chain != nullptr ? pair.chain->Live() : nullptr;
    // Events beyond 21 stand under /WC; a dictionary holds each key once.
    const int32_t key = pair.event >= 17 && pair.event <= 21 ? pair.event - 17 : 0;
    // A chain without a written action does not use up its key, so a later event can still take
    // it.
    if (head == nullptr || written[key]) continue;
    written[key] = true;
    if (!open) out.Write("/AA<<", 5);
    open = true;
    Put(out, kKeys[key]);
    out.Printf(" %d 0 R", head->id.Number());
  }
  // Only /AA is closed here; the dictionary around it stays open for the caller.
  if (open) out.Write(">>", 2);
  return out.GetError();
}

int32_t CPDF::NumberActionList(const EventActionList* list, int32_t next, bool mark, bool assign) {
  if (list == nullptr) return next;
  for (const EventAction& pair : list->pairs) {
    // A negative next is an error from an earlier step and is handed back unchanged, with no
    // further chain touched.
    if (next < 0) return next;
    if (pair.chain != nullptr) next = pair.chain->AssignNumbers(next, mark, assign);
  }
  return next;
}

}  // namespace ZADADU
