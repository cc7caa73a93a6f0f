// Annotation queries and changes: the records the caller reads back, counts
// and searches, positions, names, link targets, default flags and deletion.
#include <strings.h>

#include <cstring>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "output/annotation.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// A URI action's text against a URL, ignoring ASCII case; a UTF-16 text
// (read so from a file) matches when all its units are ASCII.
bool SameURI(const DualString& text, const char* url, size_t n) {
  // Comparing lengths first rules out prefix matches and keeps both comparisons below within n
  // units.
  if (text.length != n) return false;
  if (text.ansi != nullptr) return strncasecmp(text.ansi, url, n) == 0;
  if (text.wide == nullptr) return false;
  auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (size_t i = 0; i < n; ++i) {
    const uint32_t unit = text.wide[i];
    // Units from 0x80 up are refused before the comparison, as a URL byte of 0xE9 would otherwise
    // equal the UTF-16 unit 0xE9 although the encodings differ.
    if (unit >= 0x80 || lower(unit) != lower(static_cast<unsigned char>(url[i]))) return false;
  }
  return true;
}

// Reported when a subject is given to a link or popup annotation.
constexpr EngineResult kLinkOrPopup = MakeError(kErrState, 345);

CMarkupAnnot* Markup(CAnnotation* a) { return IsMarkupType(a->type) ? static_cast<CMarkupAnnot*>(a) : nullptr; }

// Hands out pointers into the annotation's own string, not copies. They hold only until that
// string is replaced or removed, for instance by ChangeAnnotNameA. A missing string leaves the
// zeroed pointers null.
template <class Record>
void Texts(const std::unique_ptr<DualString>& text, const char*& ansi, const uint16_t*& wide) {
  if (!text) return;
  ansi = text->ansi;
  wide = reinterpret_cast<const uint16_t*>(text->wide);
}

// The fields both records share; the record was zeroed.
template <class Record>
void FillCommon(const CAnnotation* a, Record* r) {
  r->Type = a->type;
  // Deletion only clears the in-use bit, so a deleted annotation can still be read, and this field
  // tells the caller about it.
  r->Deleted = a->id.InUse() ? 0 : 1;
  r->BBox[0] = a->x1, r->BBox[1] = a->y1, r->BBox[2] = a->x2, r->BBox[3] = a->y2;
  r->BorderWidth = a->borderWidth;
  r->BorderColor = a->color;
  r->BorderStyle = a->borderStyle;
  r->Handle = a->handle;
  r->HighlightMode = a->highlightMode;
  Texts<Record>(a->uniqueName, r->NameA, r->NameW);
  r->PageNum = a->page != nullptr ? a->page->listIndex : 0;
  // Links are not CMarkupAnnot objects, so they must leave before the cast; their author, content
  // and subject stay null.
  if (IsLinkType(a->type)) {
    r->BackColor = kNoAnnotColor;
    return;
  }
  auto* m = static_cast<const CMarkupAnnot*>(a);
  r->BackColor = m->backColor;
  Texts<Record>(m->author, r->AuthorA, r->AuthorW);
  Texts<Record>(m->contents, r->ContentA, r->ContentW);
  Texts<Record>(m->subject, r->SubjectA, r->SubjectW);
}

// Only page links have their actions looked at; for other types the result is null, which the
// callers take as having no action.
CAction* FirstAction(const CAnnotation* a) {
  return a->type == kAnnotPageLink ? a->actions : nullptr;
}

}  // namespace

void CPDF::FillAnnotRecord(CAnnotation* a, ::AnnotationInfo* record) {
  std::memset(record, 0, sizeof *record);
  FillCommon(a, record);
}

void CPDF::FillAnnotRecordEx(CAnnotation* a, ::AnnotationInfoEx* record) {
  std::memset(record, 0, sizeof *record);
  FillCommon(a, record);
  // Zeroing would leave 0 here, so -1 marks the types without an icon. Stamps, text notes and file
  // attachments overwrite it below.
  record->Icon = -1;
  if (IsLinkType(a->type)) {
    auto* link = static_cast<CLinkAnnot*>(a);
    // Page indexes are stored from 0 and reported from 1: index 0 reads as page 1, and a negative
    // index reads as 0, no page.
    record->DestPage = link->dest.pageIndex >= 0 ? link->dest.pageIndex + 1 : 0;
    for (int i = 0; i < 4; ++i) record->DestPos[i] = link->dest.coords[i];
    record->DestType = link->dest.fitType;
    if (!link->target.empty()) record->DestFile = link->target.c_str();
    // A page link's action overrides the link's own destination. With a remote or URI action even
    // the reported type changes, so this record may say web link where GetAnnotType still returns
    // page link. An action text held only in UTF-16 is passed over here.
    if (CAction* first = FirstAction(a)) {
      if (first->type == kActGoTo && first->dest) {
        record->DestPage = first->dest->pageIndex >= 0 ? first->dest->pageIndex + 1 : 0;
        for (int i = 0; i < 4; ++i) record->DestPos[i] = first->dest->coords[i];
        record->DestType = first->dest->fitType;
      } else if ((first->type == kActGoToR || first->type == kActURI) && first->text && first->text->ansi) {
        record->Type = first->type == kActGoToR ? kAnnotFileLink : kAnnotWebLink;
        record->DestFile = first->text->ansi;
      }
    }
    return;
  }
  switch (a->type) {
    case kAnnotStamp: {
      auto* stamp = static_cast<CStampAnnot*>(a);
      record->Icon = stamp->icon;
      // The reported stamp name starts after the first character of the stored one; the check for
      // an empty name keeps the pointer inside the text.
      if (stamp->customName && !stamp->customName->IsEmpty()) record->StampName = stamp->customName->text + 1;
      break;
    }
    case kAnnotText: record->Icon = static_cast<CTextAnnot*>(a)->icon; break;
    case kAnnotFileAttach: record->Icon = static_cast<CFileAttachAnnot*>(a)->icon; break;
    default: break;
  }
}

// A handle is the annotation's position in the document's list. Deleted annotations are returned
// as well, so a caller that cares must test the in-use bit itself.
CAnnotation* CPDF::AnnotAt(int32_t handle) const noexcept {
  return handle >= 0 && handle < annotations.GetCount() ? annotations[handle] : nullptr;
}

EngineResult CPDF::GetAnnot(int32_t handle, ::AnnotationInfo* record) {
  static const char kOp[] = "GetAnnot";
  CAnnotation* a = AnnotAt(handle);
  if (a == nullptr) return ReportError(kInvalidHandle, kOp);
  if (record == nullptr) return ReportError(kNullPointer, kOp);
  FillAnnotRecord(a, record);
  return 0;
}

EngineResult CPDF::GetAnnotEx(int32_t handle, ::AnnotationInfoEx* record) {
  static const char kOp[] = "GetAnnotEx";
  CAnnotation* a = AnnotAt(handle);
  if (a == nullptr) return ReportError(kInvalidHandle, kOp);
  if (record == nullptr) return ReportError(kNullPointer, kOp);
  FillAnnotRecordEx(a, record);
  return 0;
}

// Annotations marked by DeleteAnnotation still count, because they stay in the page's list.
EngineResult CPDF::GetPageAnnotCount() {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "GetPageAnnotCount");
  return openPage->annotations.GetCount();
}

// The index here is a position in the open page's list, not a document-wide handle, and it shifts
// when entries are removed. A null result comes with an error that has already been reported, so
// callers just return it.
CAnnotation* CPDF::PageAnnotAt(int32_t index, const char* operation, EngineResult* error) {
  *error = 0;
  if (openPage == nullptr) {
    *error = ReportError(kNoOpenPage, operation);
    return nullptr;
  }
  if (index < 0 || index >= openPage->annotations.GetCount()) {
    *error = ReportError(kInvalidHandle, operation);
    return nullptr;
  }
  return static_cast<CAnnotation*>(openPage->annotations[index]);
}

EngineResult CPDF::GetPageAnnot(int32_t index, ::AnnotationInfo* record) {
  static const char kOp[] = "GetPageAnnot";
  EngineResult error;
  CAnnotation* a = PageAnnotAt(index, kOp, &error);
  if (a == nullptr) return error;
  if (record == nullptr) return ReportError(kNullPointer, kOp);
  FillAnnotRecord(a, record);
  return 0;
}

EngineResult CPDF::GetPageAnnotEx(int32_t index, ::AnnotationInfoEx* record) {
  static const char kOp[] = "GetPageAnnotEx";
  EngineResult error;
  CAnnotation* a = PageAnnotAt(index, kOp, &error);
  if (a == nullptr) return error;
  if (record == nullptr) return ReportError(kNullPointer, kOp);
  FillAnnotRecordEx(a, record);
  return 0;
}

EngineResult CPDF::GetAnnotBBox(int32_t handle, ::TPDFRect* rect) {
  static const char kOp[] = "GetAnnotBBox";
  CAnnotation* a = AnnotAt(handle);
  if (a == nullptr) return ReportError(kInvalidHandle, kOp);
  if (rect == nullptr) return ReportError(kNullPointer, kOp);
  // The corners go out as stored, without conversion to the caller's coordinate mode.
  rect->Left = a->x1, rect->Bottom = a->y1, rect->Right = a->x2, rect->Top = a->y2;
  return 0;
}

// Types and error codes share the return value; a negative one is an error.
EngineResult CPDF::GetAnnotType(int32_t handle) {
  CAnnotation* a = AnnotAt(handle);
  return a == nullptr ? ReportError(kInvalidHandle, "GetAnnotType") : a->type;
}

// Null has two meanings: a link with an empty target or no action text returns it quietly, while a
// bad handle or an unsuitable type also reports an error. The pointer belongs to the annotation
// and may not outlive a ChangeLinkAnnot.
const char* CPDF::GetAnnotLink(int32_t handle) {
  CAnnotation* a = AnnotAt(handle);
  if (a != nullptr && (a->type == kAnnotFileLink || a->type == kAnnotWebLink)) {
    const std::string& target = static_cast<CLinkAnnot*>(a)->target;
    return target.empty() ? nullptr : target.c_str();
  }
  CAction* first = a != nullptr ? FirstAction(a) : nullptr;
  if (first != nullptr && first->type == kActURI) {
    // A URI read from a file as UTF-16 has no 8-bit form: its units go out.
    const DualString* text = first->text.get();
    if (text == nullptr) return nullptr;
    return text->ansi != nullptr ? text->ansi : reinterpret_cast<const char*>(text->wide);
  }
  ReportError(kInvalidHandle, "GetAnnotLink");
  return nullptr;
}

// Returns the handle of the first match in list order, skipping deleted annotations, or -1. A miss
// or a null URL is not reported as an error.
EngineResult CPDF::FindLinkAnnot(const char* url) {
  if (url == nullptr) return -1;
  const size_t n = std::strlen(url);
  for (CAnnotation* a : annotations) {
    if (!a->id.InUse()) continue;
    if (a->type == kAnnotFileLink || a->type == kAnnotWebLink) {
      if (static_cast<CLinkAnnot*>(a)->target == url) return a->handle;
    } else if (CAction* first = FirstAction(a); first != nullptr && first->type == kActURI && first->text) {
      if (SameURI(*first->text, url, n)) return a->handle;
    }
  }
  return -1;
}

EngineResult CPDF::ChangeLinkAnnot(int32_t handle, const char* url) {
  static const char kOp[] = "ChangeLinkAnnot";
  CAnnotation* a = AnnotAt(handle);
  if (a == nullptr) return ReportError(kInvalidHandle, kOp);
  // An empty URL is refused, so this call cannot be used to clear a link.
  if (url == nullptr || *url == 0) return ReportError(kNullString, kOp);
  if (a->type == kAnnotFileLink || a->type == kAnnotWebLink) {
    static_cast<CLinkAnnot*>(a)->target = url;
    return 0;
  }
  CAction* first = FirstAction(a);
  // Apart from file and web links, only a page link whose first action is a URI can be changed.
  if (first == nullptr || first->type != kActURI) return ReportError(kInvalidHandle, kOp);
  if (first->SetTextA(url, static_cast<uint32_t>(std::strlen(url))) < 0) return ReportError(kOutOfMemory, kOp);
  // Set only once SetTextA has succeeded, since the text object is dereferenced here.
  first->text->pdfDocEncoded = 1;
  return 0;
}

namespace {

// Sets or (null or empty text) removes a string of an annotation.
template <class Char>
EngineResult SetText(std::unique_ptr<DualString>& slot, const Char* text) {
  if (text == nullptr || *text == 0) {
    slot.reset();
    return 0;
  }
  // The new string is built completely before it replaces the old one, so a failure leaves the
  // annotation as it was. The nothrow form turns a failed allocation into an error code instead of
  // an exception.
  std::unique_ptr<DualString> value(new (std::nothrow) DualString);
  if (!value) return kOutOfMemory;
  EngineResult r;
  // Both lengths are counted in units of Char, without the terminator; the branch is chosen at
  // compile time, so each instance compiles only the setter that fits its text.
  if constexpr (sizeof(Char) == 1)
    r = value->SetA(text, static_cast<uint32_t>(std::strlen(text)));
  else
    r = value->SetW(text, static_cast<uint32_t>(WStrLen(text)));
  if (r < 0) return r;
  slot = std::move(value);
  return 0;
}

// Works for every annotation type, as the name is a field they all share; a null or empty name
// removes it.
template <class Char>
EngineResult ChangeName(CPDF& d, int32_t handle, const Char* name, const char* operation) {
  CAnnotation* a = d.AnnotAt(handle);
  if (a == nullptr) return d.ReportError(kInvalidHandle, operation);
  const EngineResult r = SetText(a->uniqueName, name);
  return r < 0 ? d.ReportError(r, operation) : 0;
}

template <class Char>
EngineResult SetSubject(CPDF& d, int32_t handle, const Char* subject, const char* operation) {
  CAnnotation* a = d.AnnotAt(handle);
  if (a == nullptr) return d.ReportError(kInvalidHandle, operation);
  const bool empty = subject == nullptr || *subject == 0;
  // Links and popups hold no subject, so clearing it there succeeds without doing anything, and
  // only a real text is refused.
  if (IsLinkType(a->type) || a->type == kAnnotPopup) return empty ? 0 : d.ReportError(kLinkOrPopup, operation);
  if (const EngineResult r = SetText(static_cast<CMarkupAnnot*>(a)->subject, subject); r < 0)
    return d.ReportError(r, operation);
  // A subject raises the document's version to at least 5. Clearing one leaves the version alone,
  // and a higher version is never lowered.
  if (!empty && d.pdfVersion < 5) d.pdfVersion = 5;
  return 0;
}

}  // namespace

// SetText is local to this file; these two overloads offer it to the rest of the class for both
// character types.
EngineResult CPDF::SetAnnotString(std::unique_ptr<DualString>& slot, const char* text) { return SetText(slot, text); }
EngineResult CPDF::SetAnnotString(std::unique_ptr<DualString>& slot, const char16_t* text) {
  return SetText(slot, text);
}

EngineResult CPDF::ChangeAnnotNameA(int32_t handle, const char* name) {
  return ChangeName(*this, handle, name, "ChangeAnnotNameA");
}

EngineResult CPDF::ChangeAnnotNameW(int32_t handle, const char16_t* name) {
  return ChangeName(*this, handle, name, "ChangeAnnotNameW");
}

EngineResult CPDF::SetAnnotSubjectA(int32_t handle, const char* subject) {
  return SetSubject(*this, handle, subject, "SetAnnotSubjectA");
}

EngineResult CPDF::SetAnnotSubjectW(int32_t handle, const char16_t* subject) {
  return SetSubject(*this, handle, subject, "SetAnnotSubjectW");
}

// The coordinates are converted with the open page and not with a->page, so the page that holds
// the annotation must be open. Only the rectangle changes: an existing appearance is kept and is
// scaled to the new box when it is flattened.
EngineResult CPDF::ChangeAnnotPos(int32_t handle, double x, double y, double width, double height) {
  static const char kOp[] = "ChangeAnnotPos";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  CAnnotation* a = AnnotAt(handle);
  if (a == nullptr) return ReportError(kInvalidHandle, kOp);
  if (!AllFinite(x, y, width, height)) return ReportError(kInvalidValue, kOp);
  double rect[4];
  CalcAnnotRect(rect, openPage->FindOwningPage(), x, y, width, height);
  a->x1 = rect[0], a->y1 = rect[1], a->x2 = rect[2], a->y2 = rect[3];
  return 0;
}

EngineResult CPDF::SetAnnotFlags(int32_t flags) noexcept {
  // Flags add up over several calls: 4 and then 2 gives 6. Single flags cannot be taken back;
  // passing 0 clears them all.
  defAnnotFlags = flags != 0 ? defAnnotFlags | flags : 0;
  return 0;
}

// Nothing is freed or taken out of a list, so handles and page indexes keep their meaning.
EngineResult CPDF::MarkAnnotDeleted(CAnnotation* a) noexcept {
  a->id.word &= ~kObjInUse;
  if (!IsLinkType(a->type) && a->type != kAnnotPopup) {
    // The popup goes with its parent, but not the other way round: deleting a popup leaves its
    // parent in use.
    if (CMarkupAnnot* popup = Markup(a)->popup) popup->id.word &= ~kObjInUse;
  }
  return 0;
}

// Deleting the same annotation twice returns 0 both times, because the handle still resolves and
// the bit is merely cleared again.
EngineResult CPDF::DeleteAnnotation(int32_t handle) {
  CAnnotation* a = AnnotAt(handle);
  if (a == nullptr) return ReportError(kInvalidHandle, "DeleteAnnotation");
  return MarkAnnotDeleted(a);
}

}  // namespace ZADADU
