// The writers of the interactive form: the AcroForm dictionary with its
// default resources, and the field objects of a page with their parents.
// Only numbered fields are named anywhere: a field that never reached a
// page has no object.
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/error_codes.h"
#include "output/document_dictionaries.h"
#include "output/field.h"
#include "output/optional_content.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// The length comes from strlen, so this serves only zero-terminated text such as the literals
// here. Write errors are not returned; the callers read the stream's error at their end.
void Put(CStream& out, const char* text) { out.Write(text, static_cast<uint32_t>(std::strlen(text))); }

// "%d 0 R" for each written field of the list, blank-separated.
template <class List>
void WriteFieldList(CStream& out, const List& list) {
  // Stays true until a reference is really written, so skipped items leave no stray blank. With
  // three fields of which the first is not written and the others are 7 and 9, the output is "7 0
  // R 9 0 R".
  bool first = true;
  for (auto* item : list) {
    // The cast works for the void* items of a CPtrArray as well as for typed lists, but every item
    // must be a CField.
    const auto* field = static_cast<const CField*>(item);
    if (field == nullptr || !field->IsWritten()) continue;
    out.Printf(first ? "%d 0 R" : " %d 0 R", field->id.Number());
    first = false;
  }
}

// Accepts null, so a walk up the parent chain can use it as its one stop test: the walk ends at
// the root or at the first parent taken out of use.
bool InUse(const CField* field) { return field != nullptr && field->InUse(); }

}  // namespace

// ---- Numbering ----------------------------------------------------------------

int32_t CPDF::NumberFieldObject(CField* field, int32_t next, bool mark, bool assign) {
  // next is the running object number: each step takes it and returns the one that follows. A
  // negative next is an error; it passes through the guards below unchanged and reaches the
  // caller.
  next = field->id.AssignNumber(next, mark, assign);
  if (field->action != nullptr && next >= 0) next = field->action->AssignNumbers(next, mark, assign);
  next = NumberActionList(field->additionalActions.get(), next, mark, assign);
  // Skips absent templates and does nothing after an error, so the calls below need no checks of
  // their own.
  auto templ = [&](CPage* t) {
    if (t != nullptr && next >= 0) next = NumberTemplate(t, next, mark, assign);
  };
  templ(field->appearance);
  for (const FieldAppearance& entry : field->appearances.entries) {
    templ(entry.onTemplate);
    templ(entry.offTemplate);
  }
  // A push button's icons are written whether or not an appearance draws them.
  if (field->type == kFieldPushButton) {
    // The cast relies on every field of type kFieldPushButton having been created as a
    // CButtonField.
    auto* button = static_cast<CButtonField*>(field);
    for (CPage* icon : {button->normalIcon, button->downIcon, button->rolloverIcon}) templ(icon);
  }
  if (field->ocg != nullptr && next >= 0) next = field->ocg->AssignNumbers(*this, next, mark, assign);
  if (field->pmdObject != nullptr && next >= 0) next = field->pmdObject->AssignNumbers(next, mark, assign, false);
  // The signature dictionary is an object of its own. It needs its number before writing starts,
  // because WriteSignatureRef names it only when it is numbered.
  if (field->signature && next >= 0) next = field->signature->id.AssignNumber(next, mark, assign);
  return next;
}

// Works on the open page and returns next unchanged when that is a template. Groups and other
// parents lie on no page, so they are reached here only through the fields below them.
int32_t CPDF::NumberPageFields(int32_t next, bool mark, bool assign) {
  CPage* page = openPage;
  if (page->kind != kPageKindPage) return next;
  for (void* item : page->fields) {
    if (next < 0) return next;
    auto* field = static_cast<CField*>(item);
    // A field out of use is passed over before its parents are looked at, so a parent with no
    // other field in use gets no number from this page.
    if (!field->InUse()) continue;
    // The writer puts the parents first, nearest first.
    for (CField* p = field->parent; InUse(p) && next >= 0; p = p->parent) next = NumberFieldObject(p, next, mark, assign);
    // The field comes after its whole chain of parents. A parent with several kids is passed to
    // NumberFieldObject once for each of them, so that call has to bear repeats.
    if (next >= 0) next = NumberFieldObject(field, next, mark, assign);
  }
  return next;
}

namespace {

// The form's default fonts and XFA streams: marked in use, or numbered.
int32_t NumberFormParts(CPDF& doc, int32_t next, bool assign) {
  // Both passes mark the parts in use; assign alone decides whether they also get numbers.
  // MarkFormFonts runs it with false, NumberAcroForm with true.
  for (void* item : doc.acroForm.fonts) {
    if (next < 0) return next;
    next = static_cast<CFont*>(item)->AssignNumbers(doc, next, true, assign);
  }
  for (auto& xfa : doc.acroForm.xfaStreams) {
    if (next < 0) return next;
    next = xfa->id.AssignNumber(next, true, assign);
  }
  return next;
}

}  // namespace

// The marking pass: it gives out no numbers. Without a form it hands next back untouched.
int32_t CPDF::MarkFormFonts(int32_t next) {
  if (!acroForm.HasForm()) return next;
  return NumberFormParts(*this, next, false);
}

int32_t CPDF::NumberAcroForm(int32_t next) {
  if (!acroForm.HasForm() || next < 0) return next;
  // Starts from a fresh id, so that nothing of an earlier numbering stays in it. The form takes
  // its number first, then its fonts and XFA packets.
  acroForm.id = ObjectId();
  next = acroForm.id.AssignNumber(next, false, true);
  return NumberFormParts(*this, next, true);
}

// ---- Writing --------------------------------------------------------------------

EngineResult CPDF::WriteAcroForm() {
  // No form, or one that was not numbered, counts as success and writes nothing.
  if (!acroForm.HasForm() || !acroForm.id.IsNumbered()) return 0;
  CStream& out = *outputStream;
  BeginObject(acroForm.id.Number());
  // Tells the viewer to build the fields' appearances itself.
  if (needAppearances) Put(out, "/NeedAppearances true");
  if (acroForm.sigFlags != 0) out.Printf("/SigFlags %d", acroForm.sigFlags);
  Put(out, "/Fields[");
  bool first = true;
  for (CField* field : acroForm.fields) {
    // Only root fields belong in /Fields; a viewer finds the others through the /Kids of their
    // parents. The array is written even when it ends up empty.
    if (field->parent != nullptr || !field->IsWritten()) continue;
    out.Printf(first ? "%d 0 R" : " %d 0 R", field->id.Number());
    first = false;
  }
  out.Write("]", 1);
  // Looks ahead for at least one written field, so that /CO is left out rather than written as an
  // empty array.
  bool calculated = false;
  for (void* item : acroForm.calcOrder) calculated = calculated || static_cast<CField*>(item)->IsWritten();
  if (calculated) {
    Put(out, "/CO[");
    WriteFieldList(out, acroForm.calcOrder);
    out.Write("]", 1);
  }
  bool open = false;
  for (void* item : acroForm.fonts) {
    auto* font = static_cast<CFont*>(item);
    // /DR is opened by the first font that has both a number and a resource name. If none
    // qualifies, open stays false and the key is left out altogether.
    if (!font->header.IsNumbered() || font->header.name == nullptr) continue;
    if (!open) Put(out, "/DR<</Font<<");
    open = true;
    // Resource names of imported forms may hold any byte.
    PDFName name;
    if (name.Set(font->header.name, static_cast<uint32_t>(std::strlen(font->header.name)), false) < 0)
      return kOutOfMemory;
    name.lengthAndFlags |= PDFName::kFromFile;
    name.Write(out);
    out.Printf(" %d 0 R", font->header.number);
  }
  // Closes two dictionaries, /Font and the /DR around it.
  if (open) Put(out, ">>>>");
  const auto& xfa = acroForm.xfaStreams;
  // A single packet is named directly as a stream and its name is dropped. Two or more form an
  // array of name and stream pairs.
  if (xfa.size() == 1) {
    out.Printf("/XFA %d 0 R", xfa[0]->id.Number());
  } else if (!xfa.empty()) {
    Put(out, "/XFA[");
    for (const auto& packet : xfa) {
      // In the array each stream must be preceded by its name, so a packet without one ends the
      // write with an error.
      if (packet->name.IsEmpty()) return kUnknownFailure;
      // A string is encrypted with the number of the object it stands in: here the form's, not the
      // packet's.
      const EngineResult r = packet->name.WriteEncrypted("", 0, out, security, acroForm.id.Number());
      if (r < 0) return r;
      out.Printf("%d 0 R", packet->id.Number());
    }
    out.Write("]", 1);
  }
  // Ends the form's object. The fonts and packets below are objects of their own and cannot start
  // before this.
  out.Write(">>\rendobj\r", 10);
  for (void* item : acroForm.fonts) {
    auto* font = static_cast<CFont*>(item);
    if (!font->header.InUse()) continue;
    if (const EngineResult r = WriteFont(font); r < 0) return r;
  }
  for (const auto& packet : xfa) {
    BeginObject(packet->id.Number());
    if (const EngineResult r = WriteEncryptedStream(&packet->data, packet->id.Number()); r < 0) return r;
  }
  // The single Printf and Write calls above are not checked; a failure in any of them is reported
  // here.
  return out.GetError();
}

// Writes the open page's fields, each after its parents and before its templates. Numbering must
// be complete, since a field without a number is skipped.
EngineResult CPDF::WritePageFields() {
  CPage* page = openPage;
  for (void* item : page->fields) {
    auto* field = static_cast<CField*>(item);
    // The written flag is only tested here and set after the widget is out. The parents' writers
    // instead test and set theirs in one step on entry.
    if (!field->IsWritten() || (field->id.word & kObjWritten) != 0) continue;
    // Parents must go first for more than tidiness: WriteFieldParent takes the shared default
    // appearance out of its kids, which has no effect on a kid already written.
    EngineResult r = WriteFieldParents(field->parent);
    if (r < 0) return r;
    switch (field->type) {
      case kFieldPushButton: r = WritePushButton(static_cast<CButtonField*>(field)); break;
      case kFieldCheckBox: r = WriteCheckBox(field); break;
      case kFieldComboBox:
      case kFieldListBox: r = WriteChoiceField(field); break;
      case kFieldText: r = WriteTextField(field); break;
      case kFieldSignature: r = WriteSignatureField(field); break;
      default: break;
    }
    if (r < 0) return r;
    field->id.TestAndSetWritten();
    auto templ = [&](CPage* t) -> EngineResult {
      if (t == nullptr) return 0;
      // WritePage is given no page, so the scope opens the template for the length of the call.
      // Templates follow the widget because an object cannot be written inside another.
      OpenObjectScope scope(*this, t);
      return WritePage(false);
    };
    if ((r = templ(field->appearance)) < 0) return r;
    for (const FieldAppearance& entry : field->appearances.entries) {
      if ((r = templ(entry.onTemplate)) < 0 || (r = templ(entry.offTemplate)) < 0) return r;
    }
    if (field->type == kFieldPushButton) {
      auto* button = static_cast<CButtonField*>(field);
      for (CPage* icon : {button->normalIcon, button->downIcon, button->rolloverIcon})
        if ((r = templ(icon)) < 0) return r;
    }
  }
  return outputStream->GetError();
}

EngineResult CPDF::WriteFieldParents(CField* parent) {
  // A loop up the chain: each parent once, nearest first.
  for (CField* p = parent; InUse(p) && p->IsWritten(); p = p->parent) {
    // A written parent is stepped over and does not end the walk, so those above it are still
    // looked at. The walk does end at a parent that has no number.
    if ((p->id.word & kObjWritten) != 0) continue;
    const EngineResult r = p->type == kFieldRadioGroup ? WriteRadioGroup(p) : WriteFieldParent(p);
    if (r < 0) return r;
  }
  return 0;
}

// Completes the /Rect array that BeginWidget leaves open, so it has to be the very next write
// after it.
void CPDF::WriteFieldCommon(CField* field, bool highlight) {
  CStream& out = *outputStream;
  out.Printf("%f %f %f %f]", field->rect[0], field->rect[1], field->rect[2], field->rect[3]);
  if (highlight) WriteFieldHighlight(field);
  // Flags of 0 are left out, 0 being the default of both keys. The bits go out as one decimal
  // number: a sorted combo box, 0x20000 + 0x80000, gives /Ff 655360.
  if (field->annotFlags != 0) out.Printf("/F %d", static_cast<int32_t>(field->annotFlags));
  if (field->fieldFlags != 0) out.Printf("/Ff %d", static_cast<int32_t>(field->fieldFlags));
}

void CPDF::BeginWidget(CField* field, const char* typeKey) {
  CStream& out = *outputStream;
  BeginObject(field->id.Number());
  // Signature widgets name their type.
  if (field->type == kFieldSignature) Put(out, "/Type/Annot");
  Put(out, "/Subtype/Widget");
  // A bare widget leaves out /FT because the key is inherited; WriteFieldParent writes it for a
  // parent whose isWidget is set.
  if (!field->isWidget) Put(out, typeKey);
  Put(out, "/Rect[");
}

// Adds the last keys and closes the object. Nothing more can go into the widget's dictionary after
// this call.
EngineResult CPDF::EndWidget(CField* field) {
  WriteFieldPage(field);
  if (const EngineResult r = field->WriteNames(*outputStream, security); r < 0) return r;
  return CloseFieldObject(field);
}

void CPDF::WriteFieldHighlight(CField* field) {
  // Mode 0 writes no key, which leaves the viewer at its default highlight.
  if (field->highlightMode == 0) return;
  Put(*outputStream, "/H");
  Put(*outputStream, field->GetHighlightName());
}

// Leaves /MK open so that callers can add captions, icons or the check character. Each caller must
// write the closing ">>" itself.
void CPDF::WriteFieldColors(CField* field) {
  CStream& out = *outputStream;
  Put(out, "/MK<<");
  if (field->backColor != kNoAppearanceColor) {
    // A copy, because FormatColorComponents takes a pointer and could change the field's own
    // setting. Its text lands in the shared textBuffer, so it is printed before the next colour is
    // formatted.
    int32_t kind = field->backColorSpace;
    FormatColorComponents(field->backColor, &kind);
    out.Printf("/BG[%s]", textBuffer);
  }
  // A border of width 0 is not drawn, so its colour is left out even when one is set.
  if (field->borderColor != kNoAppearanceColor && field->borderWidth > 0) {
    int32_t kind = field->borderColorSpace;
    FormatColorComponents(field->borderColor, &kind);
    out.Printf("/BC[%s]", textBuffer);
  }
  if (field->orientation != 0) out.Printf("/R %d", field->orientation);
}

EngineResult CPDF::CloseFieldObject(CField* field) {
  // Zero stands for "no reference": a group that is not listed or a raw object without a number
  // must not be named in the field.
  const int32_t oc = field->ocg != nullptr && field->ocg->IsListed() ? field->ocg->header.number : 0;
  const int32_t pmd = field->pmdObject != nullptr && field->pmdObject->id.IsNumbered() ? field->pmdObject->id.Number() : 0;
  // The references go into the field first; the actions, the optional content group and the raw
  // object they name are written after it. The first failure skips the remaining steps.
  EngineResult r = WriteAdditionalActions(field->action, field->additionalActions.get(), oc, pmd);
  if (r >= 0) r = WriteFieldActions(field);
  if (r >= 0) r = WriteOCG(field->ocg);
  if (r >= 0 && pmd > 0) r = WriteRawObject(field->pmdObject, false);
  return r < 0 ? r : 0;
}

EngineResult CPDF::WriteFieldActions(CField* field) {
  EngineResult r = WriteAction(field->action);
  if (r >= 0 && field->additionalActions) {
    for (const EventAction& pair : field->additionalActions->pairs)
      if ((r = WriteAction(pair.chain)) < 0) break;
  }
  return r < 0 ? r : outputStream->GetError();
}

void CPDF::WriteFieldParentRef(CField* field) {
  // Without this test a kid could name a parent that has no object in the file.
  if (field->parent != nullptr && field->parent->IsWritten())
    outputStream->Printf("/Parent %d 0 R", field->parent->id.Number());
}

void CPDF::WriteFieldPage(CField* field) {
  if (field->page != nullptr) outputStream->Printf("/P %d 0 R", field->page->header.number);
}

EngineResult CPDF::WritePushButton(CButtonField* field) {
  CStream& out = *outputStream;
  BeginWidget(field, "/FT/Btn");
  WriteFieldCommon(field, true);
  field->WriteBorderStyle(out);
  EngineResult r = field->WriteDefaultAppearance(out, security);
  if (r < 0) return r;
  WriteFieldColors(field);
  // Used while /MK is still open. An icon that is not in use or not numbered is silently left out,
  // since its reference would lead nowhere.
  auto icon = [&](const char* key, CPage* t) {
    if (t != nullptr && t->header.InUse() && t->header.IsNumbered()) out.Printf("%s %d 0 R", key, t->header.number);
  };
  icon("/I", field->normalIcon);
  icon("/IX", field->downIcon);
  icon("/RI", field->rolloverIcon);
  if ((r = field->WriteCaptions(out, security)) < 0) return r;
  // Only what differs from the format's defaults is written: scale always, proportionally,
  // centred, inside the border. With type 'A' and position {0, 0.5}, /S and /A appear while /SW
  // and /FB do not.
  if (field->hasIconFit) {
    Put(out, "/IF<<");
    if (field->iconScaleWhen[0] != 'A') out.Printf("/SW/%s", field->iconScaleWhen);
    if (field->iconScaleType[0] != 'P') out.Printf("/S/%s", field->iconScaleType);
    if (field->iconPosition[0] != 0.5 || field->iconPosition[1] != 0.5)
      out.Printf("/A[%f %f]", field->iconPosition[0], field->iconPosition[1]);
    if (field->iconFitBounds) Put(out, "/FB true");
    out.Write(">>", 2);
  }
  if (field->captionPosition != 0) out.Printf("/TP %d", field->captionPosition);
  // Closes the /MK dictionary opened by WriteFieldColors.
  out.Write(">>", 2);
  if (!field->appearances.IsEmpty()) {
    Put(out, "/AP<<");
    static const char* const kStates[] = {"/N", "/D", "/R"};
    for (const FieldAppearance& entry : field->appearances.entries) {
      // A state outside 0 to 2 is written as the normal one, which also keeps the index inside
      // kStates.
      Put(out, kStates[entry.state >= 0 && entry.state <= 2 ? entry.state : 0]);
      if (entry.onTemplate != nullptr) out.Printf(" %d 0 R", entry.onTemplate->header.number);
      if (entry.offTemplate != nullptr) out.Printf(" %d 0 R", entry.offTemplate->header.number);
    }
    out.Write(">>", 2);
  }
  WriteFieldParentRef(field);
  return EndWidget(field);
}

// The on-state name of a check box: its own export value or its parent's.
static const PDFName* OnStateName(const CField* field) {
  // Looks at most one level up and returns a name the field or its parent still owns. Null means
  // neither has one: a check box then fails, while a radio group falls back to /Off.
  if (field->exportValue) return field->exportValue.get();
  if (field->parent != nullptr && field->parent->exportValue) return field->parent->exportValue.get();
  return nullptr;
}

EngineResult CPDF::WriteCheckBox(CField* field) {
  CStream& out = *outputStream;
  const PDFName* on = OnStateName(field);
  // Tested before BeginWidget, so that this failure leaves no half-written object behind.
  if (on == nullptr) return kUnknownFailure;
  BeginWidget(field, "/FT/Btn");
  WriteFieldCommon(field, true);
  field->WriteBorderStyle(out);
  EngineResult r = field->WriteDefaultAppearance(out, security);
  if (r < 0) return r;
  WriteFieldColors(field);
  if ((r = field->WriteCheckChar(out, security)) < 0) return r;
  Put(out, ">>/AP<<");
  static const char* const kStates[] = {"/N<<", "/D<<", "/R<<"};
  for (const FieldAppearance& entry : field->appearances.entries) {
    Put(out, kStates[entry.state >= 0 && entry.state <= 2 ? entry.state : 0]);
    if (entry.onTemplate != nullptr) {
      // The on state has the same name here, in /AS and in /V. A viewer picks the appearance by
      // matching that name, so the three must agree.
      on->Write(out);
      out.Printf(" %d 0 R", entry.onTemplate->header.number);
    }
    if (entry.offTemplate != nullptr) out.Printf("/Off %d 0 R", entry.offTemplate->header.number);
    out.Write(">>", 2);
  }
  out.Write(">>", 2);
  WriteFieldParentRef(field);
  // A box without a parent is treated like one in a plain group: both hold their own value.
  const int32_t parentGroup = field->parent != nullptr ? field->parent->groupType : kFieldGroup;
  auto state = [&](const char* key) {
    if (field->checked)
      on->WriteKeyed(key, out);
    else
      out.Printf("%s/Off", key);
  };
  // A box with a name of its own is a field and holds its own value.
  const bool ownField = field->HasOwnName();
  // An unnamed box under a check-box or radio parent writes no /V, for the parent carries the
  // value. An unchecked box with its own name writes /V/Off; otherwise it would inherit the
  // parent's, say /Yes, and show as on.
  if (field->parent == nullptr || parentGroup == kFieldGroup || ownField) {
    if (field->checked)
      on->WriteKeyed("/V", out);
    else if (ownField && field->parent != nullptr)
      Put(out, "/V/Off");
  }
  state("/AS");
  if (parentGroup == kFieldCheckBox || parentGroup == kFieldRadioGroup || parentGroup == kFieldGroup) {
    if (field->defaultState == 1) on->WriteKeyed("/DV", out);
    if (field->defaultState == 2) Put(out, "/DV/Off");
  }
  return EndWidget(field);
}

EngineResult CPDF::WriteChoiceField(CField* field) {
  CStream& out = *outputStream;
  BeginWidget(field, "/FT/Ch");
  // The highlight is turned off here and written by the next call instead, so /H appears once.
  WriteFieldCommon(field, false);
  WriteFieldHighlight(field);
  field->WriteBorderStyle(out);
  EngineResult r = field->WriteDefaultAppearance(out, security);
  if (r < 0) return r;
  WriteFieldColors(field);
  out.Write(">>", 2);
  // A widget with a name of its own is a field: it holds its own value.
  if ((!field->isWidget || field->HasOwnName()) && (r = field->WriteOptions(out, security)) < 0) return r;
  WriteFieldParentRef(field);
  if (field->appearance != nullptr) out.Printf("/AP<</N %d 0 R>>", field->appearance->header.number);
  return EndWidget(field);
}

EngineResult CPDF::WriteTextField(CField* field) {
  CStream& out = *outputStream;
  BeginWidget(field, "/FT/Tx");
  WriteFieldCommon(field, false);
  // INT_MAX marks the entry as not set, so that 0 remains a value that can be written.
  if (field->dataPrep != INT_MAX) out.Printf("/DataPrep %d", field->dataPrep);
  WriteFieldParentRef(field);
  field->WriteBorderStyle(out);
  // A length of 0 means no limit of the field's own.
  if (field->maxLen != 0) out.Printf("/MaxLen %d", field->maxLen);
  EngineResult r = field->WriteDefaultAppearance(out, security);
  if (r >= 0) r = field->WriteValues(out, security);
  if (r < 0) return r;
  if (field->textAlign != 0) out.Printf("/Q %d", field->textAlign);
  WriteFieldColors(field);
  out.Write(">>", 2);
  if (field->appearance != nullptr) out.Printf("/AP<</N %d 0 R>>", field->appearance->header.number);
  return EndWidget(field);
}

EngineResult CPDF::WriteSignatureField(CField* field) {
  CStream& out = *outputStream;
  const int32_t number = field->id.Number();
  BeginWidget(field, "/FT/Sig");
  WriteFieldCommon(field, true);
  // The date is a string of this widget's object, hence the widget's number.
  EngineResult r = WriteDateEntry("/M", 2, documentTime, number);
  if (r < 0) return r;
  field->WriteBorderStyle(out);
  if ((r = field->WriteDefaultAppearance(out, security)) < 0) return r;
  WriteFieldColors(field);
  out.Write(">>", 2);
  if (field->appearance != nullptr) out.Printf("/AP<</N %d 0 R>>", field->appearance->header.number);
  WriteFieldParentRef(field);
  WriteSignatureRef(out, field);
  if ((r = EndWidget(field)) < 0) return r;
  // The widget names the dictionary in /V, but it is a separate object and has to wait until
  // EndWidget has closed this one. An unsigned field passes null, which writes nothing.
  return WriteSignatureDict(field->signature.get());
}

EngineResult CPDF::WriteSignatureDict(SignatureDict* signature) {
  // Both a signature widget and its parent may call this; the flag makes sure the dictionary goes
  // out once. The order of the tests matters: the flag is set only on a dictionary that has a
  // number.
  if (signature == nullptr || !signature->id.IsNumbered() || signature->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  const int32_t number = signature->id.Number();
  BeginObject(number);
  Put(out, "/Type/Sig/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached");
  EngineResult r = 0;
  if (signature->name) r = signature->name->WriteEncrypted("/Name", 5, out, security, number);
  if (r >= 0 && signature->reason) r = signature->reason->WriteEncrypted("/Reason", 7, out, security, number);
  if (r >= 0 && signature->location) r = signature->location->WriteEncrypted("/Location", 9, out, security, number);
  if (r >= 0) r = WriteDateEntry("/M", 2, documentTime, number);
  if (r < 0) return r;
  // /Contents is never encrypted: the signature goes in after the write,
  // from its start, and the rest stays "0".
  Put(out, "/Contents<");
  // The "<" was the last byte written, so its offset is one less than the current position.
  const int64_t open = out.Tell() - 1;
  // Keeps the offsets within 32 bits. The 64 bytes cover what follows the reserved digits:
  // ">/ByteRange[0 ", the 35 blanks and the end of the object come to 59.
  if (open < 0 || open > INT32_MAX - signing.reserved - 64) return kErrorWritingFile;
  signing.contentsPos = static_cast<int32_t>(open);
  char zeros[256];
  std::memset(zeros, '0', sizeof zeros);
  // Writes the filler in blocks of 256: 600 reserved digits go out as 256, 256 and 88.
  for (int32_t left = signing.reserved; left > 0; left -= static_cast<int32_t>(sizeof zeros))
    out.Write(zeros, static_cast<uint32_t>(std::min<int32_t>(left, sizeof zeros)));
  Put(out, ">/ByteRange[0 ");
  // The second range starts after "<", the digits and ">". With contentsPos 1000 and 600 reserved,
  // the digits fill 1001 to 1600, ">" is at 1601 and the range starts at 1602. The first blank of
  // the number field is then at 1615, 13 further on.
  signing.range2Start = signing.contentsPos + signing.reserved + 2;
  signing.byteRangePos = signing.range2Start + 13;
  // Room for the three numbers, patched in after the write.
  out.Write("                                   ", 35);
  // The "]" of /ByteRange is not written here and has to come with the patched numbers. Three
  // numbers of ten digits, two blanks and the bracket need 33 of the 35 places.
  out.Write(">>\rendobj\r", 10);
  return out.GetError();
}

void CPDF::WriteSignatureRef(CStream& out, CField* field) {
  if (field->signature && field->signature->id.IsNumbered()) out.Printf("/V %d 0 R", field->signature->id.Number());
}

EngineResult CPDF::WriteRadioGroup(CField* field) {
  // Sets the flag on entry, so the group is written once however many of its buttons lead here.
  if (field->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  BeginObject(field->id.Number());
  Put(out, "/FT/Btn");
  if (field->annotFlags != 0) out.Printf("/F %d", static_cast<int32_t>(field->annotFlags));
  if (field->fieldFlags != 0) out.Printf("/Ff %d", static_cast<int32_t>(field->fieldFlags));
  WriteFieldParentRef(field);
  const CField* on = nullptr;
  bool listed = false;
  for (void* item : field->kids) {
    auto* kid = static_cast<CField*>(item);
    if (!kid->IsWritten()) continue;
    // The first written kid also opens the array, so a group with none gets no /Kids. Kids 12 and
    // 15 give "/Kids[12 0 R 15 0 R]".
    out.Printf(listed ? " %d 0 R" : "/Kids[%d 0 R", kid->id.Number());
    listed = true;
    // If several written buttons are checked, the last one decides the group's value.
    if (kid->checked) on = kid;
  }
  if (listed) out.Write("]", 1);
  EngineResult r = 0;
  if (field->options.GetCount() > 0 && (field->fieldFlags & kFfRadiosInUnison) == 0 &&
      (r = field->WriteOptions(out, security)) < 0)
    return r;
  // Without a button that is on, the group is off.
  const PDFName* value = on != nullptr ? OnStateName(on) : nullptr;
  // Also falls to /Off when the checked button has no on-state name, neither its own nor its
  // parent's.
  if (value != nullptr)
    value->WriteKeyed("/V", out);
  else
    Put(out, "/V/Off");
  // An imported group keeps the default its file names.
  if (field->fileDefault && field->defaultState == 1 && field->defaultName) field->defaultName->WriteKeyed("/DV", out);
  if (field->fileDefault && field->defaultState == 2) Put(out, "/DV/Off");
  if ((r = field->WriteNames(out, security)) < 0) return r;
  return CloseFieldObject(field);
}

EngineResult CPDF::WriteFieldParent(CField* field) {
  if (field->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  BeginObject(field->id.Number());
  if (field->isWidget) {
    // The widgets' common /DA moves up to the parent.
    if (field->kids.GetCount() > 0) {
      auto* first = static_cast<CField*>(field->kids[0]);
      // The first kid's stream is moved, not copied, so that kid inherits it from now on. n is
      // taken after the move and is therefore the length of the shared text.
      first->defaultAppearance.MoveTo(&field->defaultAppearance);
      const uint32_t n = field->defaultAppearance.GetBufferSize();
      for (int32_t i = 1; i < field->kids.GetCount(); ++i) {
        // A kid whose text is byte for byte the same gives it up; any other keeps its own, which
        // overrides the parent's. With kids A, A and B, the parent gets A and only the third keeps
        // a text. An empty first text (n of 0) clears nothing.
        CStream& da = static_cast<CField*>(field->kids[i])->defaultAppearance;
        if (n > 0 && da.GetBufferSize() == n &&
            std::memcmp(da.GetPointerAt(0), field->defaultAppearance.GetPointerAt(0), n) == 0)
          da.Close();
      }
    }
    // The type comes from groupType, the kind of field the parent stands for, and not from its own
    // type.
    switch (field->groupType) {
      case kFieldPushButton:
      case kFieldCheckBox: Put(out, "/FT/Btn"); break;
      case kFieldComboBox:
      case kFieldListBox: Put(out, "/FT/Ch"); break;
      case kFieldText: Put(out, "/FT/Tx"); break;
      case kFieldSignature: Put(out, "/FT/Sig"); break;
      default: break;
    }
  }
  EngineResult r = field->WriteDefaultAppearance(out, security);
  if (r < 0) return r;
  WriteFieldHighlight(field);
  if (field->annotFlags != 0) out.Printf("/F %d", static_cast<int32_t>(field->annotFlags));
  if (field->fieldFlags != 0) out.Printf("/Ff %d", static_cast<int32_t>(field->fieldFlags));
  bool listed = false;
  for (void* item : field->kids) {
    auto* kid = static_cast<CField*>(item);
    if (!kid->IsWritten()) continue;
    out.Printf(listed ? " %d 0 R" : "/Kids[%d 0 R", kid->id.Number());
    listed = true;
  }
  if (listed) out.Write("]", 1);
  WriteFieldParentRef(field);
  switch (field->groupType) {
    case kFieldCheckBox: {
      // Its state: the box on among its kids, else its own (a middle
      // field's, read from its file or set), named as its widgets name it.
      CField* kid = field->checkedKid;
      // checkedKid alone is not enough: it counts only while that box is still checked.
      const PDFName* on = kid != nullptr && kid->checked ? kid->exportValue.get() : nullptr;
      const std::vector<CField*> widgets = field->CheckWidgets();
      if (on == nullptr && field->checked) {
        // The parent's own name comes first, then that of the first checked widget that has one.
        on = field->exportValue.get();
        for (size_t i = 0; on == nullptr && i < widgets.size(); ++i)
          if (widgets[i]->checked) on = widgets[i]->exportValue.get();
      }
      // Without an on state, /V/Off is written only when the parent holds a state of its own;
      // otherwise /V is left out.
      if (on != nullptr)
        on->WriteKeyed("/V", out);
      else if (field->holdsState)
        Put(out, "/V/Off");
      // The parent keeps the default state of its same-named boxes, by the
      // name its file gave it, else by its boxes' name.
      const int32_t byDefault = field->defaultState != 0 ? field->defaultState : kid != nullptr ? kid->defaultState : 0;
      // The name is sought in three places: the parent's own default name, the checked kid's, then
      // the first widget that has one. If all fail, a default of "on" writes no /DV, while "off"
      // needs no name.
      const PDFName* name = field->defaultName.get();
      if (name == nullptr && kid != nullptr) name = kid->exportValue.get();
      for (size_t i = 0; name == nullptr && i < widgets.size(); ++i) name = widgets[i]->exportValue.get();
      if (byDefault == 1 && name != nullptr) name->WriteKeyed("/DV", out);
      if (byDefault == 2) Put(out, "/DV/Off");
      break;
    }
    case kFieldComboBox:
    case kFieldListBox: r = field->WriteOptions(out, security); break;
    case kFieldText:
      // The widgets inherit the parent's alignment and length with its value.
      if (field->textAlign != 0) out.Printf("/Q %d", field->textAlign);
      if (field->maxLen != 0) out.Printf("/MaxLen %d", field->maxLen);
      r = field->WriteValues(out, security);
      break;
    case kFieldSignature: WriteSignatureRef(out, field); break;
    default: break;
  }
  if (r < 0 || (r = field->WriteNames(out, security)) < 0) return r;
  if ((r = CloseFieldObject(field)) < 0) return r;
  // Has to follow CloseFieldObject, since the dictionary is a new object. For a parent without a
  // signature it does nothing.
  return WriteSignatureDict(field->signature.get());
}

}  // namespace ZADADU
