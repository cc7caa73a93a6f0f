// Extended graphics states: creation with sharing of equal states,
// selection for content, and the writers of the state and of the soft
// masks, halftones and transparency groups it refers to.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_name.h"
#include "images/pdf_image.h"
#include "output/color_space.h"
#include "output/content_writer.h"
#include "output/ext_gstate.h"
#include "output/halftone.h"
#include "output/page.h"
#include "output/pdf_function.h"
#include "output/soft_mask.h"
#include "output/transparency_group.h"

namespace ZADADU {

namespace {

// Each page of a separation set has a dictionary of its own that lists
// every page of the set. A listed page belongs to the set while it points
// at this entry, or at an entry that lists both that page and one pointing
// here; a page that lost its separation, or took one of another set, does
// not.
bool InSeparationSet(const CObjList<CPage>& pages, const DocumentColors& colors, const DeviceColorant& entry,
                     int32_t index) {
  // Page indexes stored in an entry may be out of range, so they are checked here before any page
  // is touched.
  if (index < 0 || index >= pages.GetCount() || pages[index]->separationInfo == nullptr) return false;
  const ObjectId* own = pages[index]->separationInfo;
  // Membership is decided by address: a page's separationInfo points at the id inside its own
  // DeviceColorant, not at a copy.
  if (own == &entry.id) return true;
  for (const DeviceColorant* other : colors.separations) {
    if (&other->id != own) continue;
    // Say this entry lists pages 0 and 1, page 0 points here and page 1 at its own entry. Page 1
    // belongs to the set if its entry lists 1 (itself) and 0 (a page pointing here). If its entry
    // lists only page 1, it does not.
    bool listsItself = false, listsThisSet = false;
    for (int32_t listed : other->pages) {
      if (listed < 0 || listed >= pages.GetCount()) continue;
      listsItself = listsItself || listed == index;
      listsThisSet = listsThisSet || pages[listed]->separationInfo == &entry.id;
    }
    return listsItself && listsThisSet;
  }
  return false;
}

// A holder carries either a predefined name or an object. Null comes back for a missing or named
// holder, which has no function object to write. The cast is unchecked, so pass only holders whose
// object is a function.
CPDFFunction* FunctionOf(const NameHolder* holder) {
  return holder != nullptr && !holder->HasName() ? static_cast<CPDFFunction*>(holder->object) : nullptr;
}

void WriteTransferEntry(CStream& out, const NameHolder* holder) {
  if (holder == nullptr) return;
  const CPDFFunction* f = FunctionOf(holder);
  // The number is 0 when the holder has a name, as there is no object to refer to.
  holder->WriteEntry(out, "/TransferFunction", f != nullptr ? f->id.Number() : 0);
}

}  // namespace

EngineResult CPDF::CreateExtGState(const ::ExtGStateRecord* record) {
  constexpr const char* kOp = "CreateExtGState";
  if (record == nullptr) return ReportError(kNullPointer, kOp);
  if (ExtGStateRecordEmpty(*record)) return ReportError(kNothingSet, kOp);
  // An equal state is shared: its existing handle is returned and no object is added. Calling
  // twice with the same record gives the same handle.
  for (int32_t i = 0; i < extGStates.GetCount(); ++i)
    if (extGStates[i]->EqualsUserRecord(*record)) return i;

  std::unique_ptr<CExtGState> made(new (std::nothrow) CExtGState());
  if (!made || made->MakeName(names, "GS") < 0 || made->SetFromUserRecord(*record) < 0) return ReportError(kOutOfMemory, kOp);
  // The index is taken before the push and so equals the position the state is about to get, which
  // is also the handle returned.
  made->index = extGStates.GetCount();
  if (extGStates.Push(made.release()) == nullptr) return ReportError(kOutOfMemory, kOp);
  return extGStates.GetCount() - 1;
}

EngineResult CPDF::SetExtGState(int32_t handle) {
  constexpr const char* kOp = "SetExtGState";
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  if (handle < 0 || handle >= extGStates.GetCount()) return ReportError(kInvalidHandle, kOp);
  CExtGState* state = extGStates[handle];
  // Text still waiting was set under the old state, so it has to go out before the state changes.
  contentWriter->FlushText();
  // Stored one higher than the handle: handle 0 becomes 1, so a stored 0 never stands for a state.
  gstate.extGState = handle + 1;
  if (openPage->AddResource(state) < 0) return ReportError(kOutOfMemory, kOp);
  // The operator goes out now, after what was drawn before it; a pending
  // path is still in the writer's path buffer and takes the new state.
  if (contentWriter->written.extGState != state) {
    contentWriter->out->Printf("%n gs\n", state->GetResourceName());
    contentWriter->written.extGState = state;
  }
  return 0;
}

EngineResult CPDF::WriteExtGState(CExtGState* state) {
  // The written mark is tested and set in one step, so a state used by several pages is written
  // once. The other writers below guard their objects in the same way.
  if (state == nullptr || state->header.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  BeginObject(state->header.number);
  EngineResult r = state->WriteDictionary(out);
  if (r < 0) return r;
  // The object is closed before anything it refers to is written, since PDF objects cannot be
  // nested. The references in the dictionary use object numbers, so their targets may follow later
  // in the file.
  out.Write(">>\rendobj\r", 10);
  if (state->font != nullptr && (r = WriteFont(static_cast<CFont*>(state->font))) < 0) return r;
  // Entries that are missing or predefined names reach WriteFunction as null, which it has to
  // accept. The same holds for the other function lists below.
  for (const NameHolder* holder : {state->blackGeneration.get(), state->blackGeneration2.get()})
    if ((r = WriteFunction(FunctionOf(holder))) < 0) return r;
  // A named halftone is complete in the dictionary; only one held as an object needs writing, and
  // only then is the cast valid.
  if (state->halftone && !state->halftone->HasName() &&
      (r = WriteHalftone(static_cast<CHalftone*>(state->halftone->object))) < 0)
    return r;
  if (state->softMask && !state->softMask->HasName() &&
      (r = WriteSoftMask(static_cast<CSoftMask*>(state->softMask->object))) < 0)
    return r;
  for (const CObjList<NameHolder>* list : {&state->transfer, &state->transfer2})
    for (const NameHolder* holder : *list)
      if ((r = WriteFunction(FunctionOf(holder))) < 0) return r;
  for (const NameHolder* holder : {state->underColorRemoval.get(), state->underColorRemoval2.get()})
    if ((r = WriteFunction(FunctionOf(holder))) < 0) return r;
  return out.GetError();
}

EngineResult CPDF::WritePageExtGStates() {
  CPage* page = openPage;
  // Works on the open page alone and does nothing when there is none.
  if (page == nullptr || !page->UsesExtGStates()) return 0;
  const EngineResult r =
      page->VisitResourcesOfKind<CExtGState>(kResExtGState, [&](CExtGState* state) { return WriteExtGState(state); });
  return r < 0 ? r : outputStream->GetError();
}

EngineResult CPDF::WriteSoftMask(CSoftMask* mask) {
  if (mask == nullptr || mask->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  BeginObject(mask->id.Number());
  // The lengths are counted by hand and must follow any change to the text: 23 characters for the
  // luminosity form, 18 for the alpha form.
  out.Write(mask->luminosity != 0 ? "/Type/Mask/S/Luminosity" : "/Type/Mask/S/Alpha",
            mask->luminosity != 0 ? 23 : 18);
  // The group comes from the first source that is set: an object, a template, then an image. The
  // writing further down must choose in the same order, or the reference would name an object that
  // was not the one written.
  if (mask->groupObject != nullptr)
    out.Printf("/G %d 0 R", mask->groupObject->Number());
  else if (mask->groupTemplate != nullptr)
    out.Printf("/G %d 0 R", mask->groupTemplate->header.number);
  else if (mask->groupImage != nullptr)
    out.Printf("/G %d 0 R", mask->groupImage->header.number);
  else
    return kUnknownFailure;
  if (mask->backdrop.GetCount() > 0) WriteFloatArray(out, "/BC[", mask->backdrop);
  if (mask->transfer) {
    const CPDFFunction* f = FunctionOf(mask->transfer.get());
    mask->transfer->WriteEntry(out, "/TR", f != nullptr ? f->id.Number() : 0);
  }
  out.Write(">>\rendobj\r", 10);
  EngineResult r = 0;
  // Only a template or an image is written here; for groupObject just the reference is given.
  // WritePage takes no page argument, so the scope makes the template the open object and must
  // live until the call returns.
  if (mask->groupObject == nullptr && mask->groupTemplate != nullptr) {
    OpenObjectScope scope(*this, mask->groupTemplate);
    if ((r = WritePage(false)) < 0) return r;
  } else if (mask->groupObject == nullptr && (r = WriteImage(mask->groupImage)) < 0) {
    return r;
  }
  if ((r = WriteFunction(FunctionOf(mask->transfer.get()))) < 0) return r;
  return out.GetError();
}

EngineResult CPDF::WriteHalftone(CHalftone* halftone) {
  if (halftone == nullptr || halftone->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  const int32_t number = halftone->id.Number();
  BeginObject(number);
  out.Printf("/Type/Halftone/HalftoneType %d", halftone->type);
  EngineResult r = 0;
  if (halftone->name) {
    out.Write("/HalftoneName", 13);
    // The string is encrypted under the number of the object it stands in, so the halftone's own
    // number is passed.
    if ((r = security.WriteEncryptedString(out, halftone->name.get(), halftone->nameLength, number)) < 0) return r;
  }
  switch (halftone->type) {
    case 1: {
      // Any value other than 1 is written as false. Angle and frequency are optional and appear
      // only when set.
      out.Printf("/AccurateScreens %s", halftone->accurateScreens == 1 ? "true" : "false");
      if (halftone->angle) out.Printf("/Angle %f", static_cast<double>(*halftone->angle));
      if (halftone->frequency) out.Printf("/Frequency %f", static_cast<double>(*halftone->frequency));
      if (halftone->spotFunction) {
        const CPDFFunction* f = FunctionOf(halftone->spotFunction.get());
        halftone->spotFunction->WriteEntry(out, "/SpotFunction", f != nullptr ? f->id.Number() : 0);
      }
      WriteTransferEntry(out, halftone->transfer.get());
      out.Write(">>\rendobj\r", 10);
      // The spot function has to wait until the halftone's object is closed; the transfer function
      // follows after the switch.
      if ((r = WriteFunction(FunctionOf(halftone->spotFunction.get()))) < 0) return r;
      break;
    }
    case 5:
      // Type 5 gathers one halftone per colorant, and PDF requires a default for the colorants not
      // listed.
      if (!halftone->defaultHalftone) return kUnknownFailure;
      out.Printf("/Default %d 0 R", halftone->defaultHalftone->id.Number());
      for (HalftoneComponent* component : halftone->components) {
        // A component without a halftone is left out of the dictionary. The writing loop below
        // still passes its null, which WriteHalftone answers with 0.
        if (!component->halftone) continue;
        component->colorant.Write(out);
        out.Printf(" %d 0 R", component->halftone->id.Number());
      }
      out.Write(">>\rendobj\r", 10);
      // The parts are written by recursion after this object is closed. A halftone shared by
      // several components is written once, thanks to the mark tested at the top.
      if ((r = WriteHalftone(halftone->defaultHalftone.get())) < 0) return r;
      for (HalftoneComponent* component : halftone->components)
        if ((r = WriteHalftone(component->halftone.get())) < 0) return r;
      break;
    case 6:
    case 10:
    case 16:
      if (!halftone->thresholds) return kUnknownFailure;
      // Type 10 describes its cell by two squares, so its sizes go under other keys than the width
      // and height of types 6 and 16.
      if (halftone->type == 10)
        out.Printf("/Xsquare %d/Ysquare %d", halftone->width, halftone->height);
      else
        out.Printf("/Width %d/Height %d", halftone->width, halftone->height);
      // The second rectangle is optional and exists for type 16 only.
      if (halftone->type == 16 && (halftone->width2 > 0 || halftone->height2 > 0))
        out.Printf("/Width2 %d/Height2 %d", halftone->width2, halftone->height2);
      WriteTransferEntry(out, halftone->transfer.get());
      // These types are streams rather than plain dictionaries: the thresholds are the stream
      // data, and this call takes over from the open dictionary, so no closing text is written
      // here.
      if ((r = WriteEncryptedStream(halftone->thresholds.get(), number)) < 0) return r;
      break;
    default:
      return kUnknownFailure;
  }
  if ((r = WriteFunction(FunctionOf(halftone->transfer.get()))) < 0) return r;
  return out.GetError();
}

EngineResult CPDF::WriteTransparencyGroup(CTransparencyGroup* group) {
  if (group == nullptr || group->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  BeginObject(group->id.Number());
  out.Write("/S/Transparency", 15);
  if (group->colorSpace != nullptr) {
    out.Write("/CS", 3);
    group->colorSpace->WriteReference(out);
  }
  // 0x7FFFFFFF marks a value that was never set. The key is then left out and the reader's default
  // applies; otherwise 1 gives true and any other value false.
  if (group->isolated != 0x7FFFFFFF) out.Printf("/I %s", group->isolated == 1 ? "true" : "false");
  if (group->knockout != 0x7FFFFFFF) out.Printf("/K %s", group->knockout == 1 ? "true" : "false");
  out.Write(">>\rendobj\r", 10);
  // Device spaces are referred to by name and have no object of their own to write.
  if (group->colorSpace != nullptr && !group->colorSpace->IsDeviceSpace()) {
    if (const EngineResult r = WriteColorSpace(group->colorSpace); r < 0) return r;
  }
  return out.GetError();
}

EngineResult CPDF::WriteSeparationInfo(ObjectId* entryId) {
  DeviceColorant* entry = nullptr;
  // The caller passes the id a page points at, and the entry is found by comparing addresses. An
  // id that belongs to no entry is quietly ignored.
  for (DeviceColorant* e : colors.separations)
    if (&e->id == entryId) entry = e;
  if (entry == nullptr || entry->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  BeginObject(entry->id.Number());
  out.Write("/Pages[", 7);
  // Pages of the set placed on one page (as templates) list it once.
  std::vector<int32_t> listed;
  for (int32_t index : entry->pages) {
    // Pages that have left the set since the entry was filled are dropped here, so the entry's own
    // list may be longer than what is written.
    if (!InSeparationSet(pages, colors, *entry, index)) continue;
    if (std::find(listed.begin(), listed.end(), index) != listed.end()) continue;
    // The separator depends on what was really written, not on the position in the list. For the
    // pages 2, 5, 2, all in the set, the references to 2 and 5 are written with one space between
    // them.
    out.Printf(listed.empty() ? "%d 0 R" : " %d 0 R", pages[index]->header.number);
    listed.push_back(index);
  }
  out.Write("]/DeviceColorant", 16);
  // Colorant names come from the caller (in its code page) or from an
  // import file (bytes kept); the name writer escapes them.
  PDFName colorant;
  const char* name = entry->name ? entry->name.get() : "";
  if (const EngineResult r = colorant.Set(name, static_cast<uint32_t>(std::strlen(name)), false); r < 0) return r;
  // The flag must be set before Write, which is where the name is escaped.
  if (entry->nameFromFile) colorant.lengthAndFlags |= PDFName::kFromFile;
  colorant.Write(out);
  out.Write(">>\rendobj\r", 10);
  return out.GetError();
}

}  // namespace ZADADU
