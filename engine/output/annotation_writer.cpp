// The annotations of a page in the numbering pass and in the writing pass:
// their dictionaries by type, the 3D streams and views, sound objects and
// appearance templates. Only numbered annotations are written or referred
// to, so a deleted or left-out annotation is named nowhere.
#include <cstring>

#include "document/pdf.h"
#include "output/annotation.h"
#include "output/embedded_file.h"
#include "output/file_writer.h"
#include "output/named_dest.h"
#include "output/optional_content.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Gives the annotations of the open page their object numbers and later writes them as PDF
// objects. NumberPageAnnots decides which annotations appear and numbers them along with the
// objects they bring; WritePageAnnots walks the same list, skips what has no number and picks a
// writer by type. Most writers open the object through WriteAnnotCommonKeys, add their own keys
// and close it with EndAnnotObject, and separate objects such as actions, templates, files and 3D
// views follow. Numbering must come first, because references are printed from numbers already
// assigned, often before the target is written. Written marks in the ids keep shared objects from
// going out twice.
constexpr EngineResult kUnknownError = MakeError(kErrFatal, 105);

void Put(CStream& out, const char* text) { out.Write(text, static_cast<uint32_t>(std::strlen(text))); }

// The table is indexed by the AnnotType value, so its order must match the enum. The three link
// types share one subtype: 2, 7 and 17 all give /Subtype/Link.
const char* SubtypeOf(int32_t type) {
  static const char* const kSubtypes[] = {
      "/Subtype/Caret",     "/Subtype/Circle",   "/Subtype/Link",     "/Subtype/FreeText", "/Subtype/Highlight",
      "/Subtype/Ink",       "/Subtype/Line",     "/Subtype/Link",     "/Subtype/Polygon",  "/Subtype/PolyLine",
      "/Subtype/Popup",     "/Subtype/Square",   "/Subtype/Squiggly", "/Subtype/Stamp",    "/Subtype/StrikeOut",
      "/Subtype/Text",      "/Subtype/Underline", "/Subtype/Link",    "/Subtype/Widget",   "/Subtype/3D",
      "/Subtype/Sound",     "/Subtype/FileAttachment"};
  // The upper bound is the last enum value. A type added after it needs a table entry and a new
  // bound here, or it gets an empty subtype.
  return type >= 0 && type <= kAnnotFileAttach ? kSubtypes[type] : "";
}

// Null and empty strings count the same: callers leave the key out for both.
bool Set(const std::unique_ptr<DualString>& text) { return text && !text->IsEmpty(); }

// "[v v ...]" with "%f" values.
void WriteFloats(CStream& out, const float* values, size_t n, const char* first, const char* more) {
  // The separators live in the two formats. With "%f" and " %f" the first value has no blank and
  // each later one brings its own in front, so no trailing blank is left.
  for (size_t i = 0; i < n; ++i) out.Printf(i == 0 ? first : more, static_cast<double>(values[i]));
}

// Four zeros mean no inset, and the key is left out; one nonzero value is enough to write all
// four.
void WriteRD(CStream& out, const double rd[4]) {
  if (rd[0] != 0 || rd[1] != 0 || rd[2] != 0 || rd[3] != 0) out.Printf("/RD[%f %f %f %f]", rd[0], rd[1], rd[2], rd[3]);
}

// Only effect 1 writes a border effect; for other values the intensity is ignored.
void WriteCloudy(CStream& out, int32_t effect, double intensity) {
  if (effect == 1) out.Printf("/BE<</S/C/I %.2f>>", intensity);
}

// Null for links and widgets, which lack the markup fields. The cast trusts the type field, so
// that must keep the value the object was built with.
CMarkupAnnot* Markup(CAnnotation* a) { return IsMarkupType(a->type) ? static_cast<CMarkupAnnot*>(a) : nullptr; }

}  // namespace

// ---- Numbering ----------------------------------------------------------------

// A page link without a live action and without an existing page is left
// out, so is a 3D annotation without artwork and a popup whose annotation
// is not written.
int32_t CPDF::NumberPageAnnots(int32_t next, bool mark, bool assign) {
  // The page is kept in a local, and its list is walked in order, so an annotation's number
  // depends on its place in that list.
  CPage* page = openPage;
  for (void* item : page->annotations) {
    // A negative value is an error code travelling in place of the next free number; it ends the
    // walk and goes back to the caller unchanged.
    if (next < 0) return next;
    auto* annot = static_cast<CAnnotation*>(item);
    if (!annot->id.InUse()) continue;
    // Passing an annotation over here is enough to drop it: without a number, IsWritten is false,
    // and the writing pass and the /Popup and /IRT references skip it.
    if (annot->type == kAnnotPageLink && static_cast<CLinkAnnot*>(annot)->leftOut) continue;
    if (annot->type == kAnnot3D && static_cast<C3DAnnot*>(annot)->stream == nullptr) continue;
    if (annot->type == kAnnotPopup) {
      const CAnnotation* parent = static_cast<CMarkupAnnot*>(annot)->parent;
      // Without assign the parent need only be in use, since it may have no number yet. With
      // assign it must already have one, so a popup standing ahead of its still unnumbered parent
      // in the list is passed over.
      if (parent == nullptr || !parent->id.InUse() || (assign && !parent->id.IsNumbered())) continue;
    }
    // Widgets get no number in this loop; the writing pass leaves them to WritePageFields.
    if (annot->type == kAnnotWidget) continue;
    // The annotation takes its number before its actions and other dependents, which continue from
    // the value returned.
    next = annot->id.AssignNumber(next, mark, assign);
    if (annot->actions != nullptr && next >= 0) next = annot->actions->AssignNumbers(next, mark, assign);
    switch (annot->type) {
      case kAnnotPageLink: {
        auto* link = static_cast<CLinkAnnot*>(annot);
        // The /PA chain is separate from the one in actions, so it needs numbers of its own.
        if (link->paAction != nullptr && next >= 0) next = link->paAction->AssignNumbers(next, mark, assign);
        break;
      }
      case kAnnot3D: {
        auto* a3d = static_cast<C3DAnnot*>(annot);
        C3DStream* stream = a3d->stream;
        // Numbers a view and the template laid over it. The default view, a listed view and the
        // annotation's own view can be one object, so the same id may be reached more than once.
        auto view = [&](View3D* v) {
          if (v == nullptr || next < 0) return;
          next = v->id.AssignNumber(next, mark, assign);
          if (v->overlay != nullptr && next >= 0) next = NumberTemplate(v->overlay, next, mark, assign);
        };
        next = stream->id.AssignNumber(next, mark, assign);
        // Only kind 0 refers to a view object. The other kinds name the view by a string or a
        // letter and have nothing to number.
        if (stream->defaultView && stream->defaultView->kind == 0) view(stream->defaultView->view);
        for (View3D* v : stream->views) view(v);
        for (const auto& [ahead, v] : stream->sharedViews) view(v);
        // Unlisted views stay out of /VA, but they are written as objects and can be referred to,
        // so they need numbers too.
        for (View3D* v : stream->unlisted) view(v);
        if (stream->onInstantiate && next >= 0) next = stream->onInstantiate->id.AssignNumber(next, mark, assign);
        if (a3d->view && a3d->view->kind == 0) view(a3d->view->view);
        // The poster.
        if (annot->appearance != nullptr && next >= 0) next = NumberTemplate(annot->appearance, next, mark, assign);
        break;
      }
      case kAnnotSound:
        // A sound annotation takes two objects: the annotation itself and the sound stream that
        // its /Sound key refers to.
        next = static_cast<CSoundAnnot*>(annot)->soundId.AssignNumber(next, mark, assign);
        break;
      case kAnnotFileAttach: {
        if (annot->appearance != nullptr && next >= 0) next = NumberTemplate(annot->appearance, next, mark, assign);
        if (annot->ocg != nullptr && next >= 0) next = annot->ocg->AssignNumbers(*this, next, mark, assign);
        // A file the EmbeddedFiles tree lists is numbered with the tree.
        FileSpec* file = static_cast<CFileAttachAnnot*>(annot)->file.get();
        // Several annotations may hold the same file through the shared pointer, so this block can
        // be reached again for one file.
        if (file != nullptr && !file->listed) {
          next = file->id.AssignNumber(next, mark, assign);
          // The collection item is written as an object of its own: it needs a number too.
          if (file->collectionItems) next = file->collectionItems->id.AssignNumber(next, mark, assign);
          // The streams with the file's data are objects apart from the file specification and
          // take their numbers after it.
          for (CEmbeddedFileStream* stream : file->streams) next = stream->id.AssignNumber(next, mark, assign);
        }
        break;
      }
      default:
        if (annot->appearance != nullptr && next >= 0) next = NumberTemplate(annot->appearance, next, mark, assign);
        if (annot->ocg != nullptr && next >= 0) next = annot->ocg->AssignNumbers(*this, next, mark, assign);
        break;
    }
  }
  return next;
}

// ---- The page pass ----------------------------------------------------------------

EngineResult CPDF::WritePageAnnots() {
  CPage* page = openPage;
  for (void* item : page->annotations) {
    auto* annot = static_cast<CAnnotation*>(item);
    // The order of the two tests matters: an annotation without a number must not be marked as
    // written. The second test also sets the mark, so another walk over the list does not repeat
    // the object.
    if (!annot->IsWritten() || annot->id.TestAndSetWritten()) continue;
    EngineResult r = 0;
    // Each case casts to the class NewAnnotation builds for that type. A type added there needs a
    // case here, or its number would have no object behind it.
    switch (annot->type) {
      case kAnnotCaret: r = WriteCaretAnnot(static_cast<CCaretAnnot*>(annot)); break;
      case kAnnotCircle:
      case kAnnotSquare: r = WriteCircleSquareAnnot(static_cast<CCircleSquareAnnot*>(annot)); break;
      case kAnnotFileLink:
      case kAnnotPageLink:
      case kAnnotWebLink: r = WriteLinkAnnot(static_cast<CLinkAnnot*>(annot)); break;
      case kAnnotFreeText: r = WriteFreeTextAnnot(static_cast<CFreeTextAnnot*>(annot)); break;
      case kAnnotInk: r = WriteInkAnnot(static_cast<CInkAnnot*>(annot)); break;
      case kAnnotLine: r = WriteLineAnnot(static_cast<CLineAnnot*>(annot)); break;
      case kAnnotPolygon:
      case kAnnotPolyLine: r = WritePolygonAnnot(static_cast<CPolygonAnnot*>(annot)); break;
      case kAnnotPopup: r = WritePopupAnnot(static_cast<CMarkupAnnot*>(annot)); break;
      case kAnnotStamp: r = WriteStampAnnot(static_cast<CStampAnnot*>(annot)); break;
      case kAnnotText: r = WriteTextAnnot(static_cast<CTextAnnot*>(annot)); break;
      case kAnnot3D: r = Write3DAnnot(static_cast<C3DAnnot*>(annot)); break;
      case kAnnotSound: r = WriteSoundAnnot(static_cast<CSoundAnnot*>(annot)); break;
      case kAnnotFileAttach: r = WriteFileAttachAnnot(static_cast<CFileAttachAnnot*>(annot)); break;
      case kAnnotHighlight:
      case kAnnotSquiggly:
      case kAnnotStrikeOut:
      case kAnnotUnderline: r = WriteTextMarkupAnnot(static_cast<CTextMarkupAnnot*>(annot)); break;
      default: break;
    }
    // Writers return a negative code on failure; zero or above lets the page go on.
    if (r < 0) return r;
    // A page link writes its chain itself, before its appearance.
    if (annot->type != kAnnotPageLink && annot->actions != nullptr && (r = WriteAction(annot->actions)) < 0) return r;
    // The appearance is an object of its own, so it can start only after the annotation's object
    // is closed. The scope makes the template the open object for WritePage, and the loop is not
    // disturbed because it holds its page in a local.
    if (annot->type != kAnnotPageLink && annot->appearance != nullptr) {
      OpenObjectScope scope(*this, annot->appearance);
      if ((r = WritePage(false)) < 0) return r;
    }
    if (annot->ocg != nullptr && (r = WriteOCG(annot->ocg)) < 0) return r;
  }
  // The widgets follow the annotations, as in /Annots.
  if (const EngineResult r = WritePageFields(); r < 0) return r;
  // Plain Write and Printf calls are not checked one by one; their failures are picked up here
  // from the stream's error state.
  return outputStream->GetError();
}

// ---- Shared keys ----------------------------------------------------------------

void CPDF::WriteAnnotBorder(CAnnotation* a) {
  // Writes the structure parent and the border. Links use the /Border array, other types the /BS
  // dictionary, and a dash pattern takes precedence over borderStyle in both.
  CStream& out = *outputStream;
  // This stands ahead of the return for text annotations, so they keep their structure entry
  // although they get no border. The default of -1 means no entry.
  if (a->structParent >= 0) out.Printf("/StructParent %d", a->structParent);
  if (a->type == kAnnotText) return;
  const bool link = IsLinkType(a->type);
  const double width = a->borderWidth;
  if (!a->dash.empty()) {
    // This opens the array or dictionary without closing it. For a link of width 1 with dashes 3
    // and 2 the pieces join to the form /Border[0 0 1[3 2]], for other types to /BS<</W 1/S/D/D[3
    // 2]>>.
    out.Printf(link ? "/Border[0 0 %f" : "/BS<</W %f/S/D/D", width);
    out.Write("[", 1);
    for (size_t i = 0; i < a->dash.size(); ++i)
      out.Printf(i + 1 < a->dash.size() ? "%f " : "%f]", static_cast<double>(a->dash[i]));
    // The length must follow the text chosen: one byte for the bracket, two for the end of the
    // dictionary.
    out.Write(link ? "]" : ">>", link ? 1 : 2);
    return;
  }
  // A link's border is written even for width 0. Without the key a PDF viewer assumes a solid
  // border of width 1, so leaving it out would make the border appear.
  if (link) {
    out.Printf("/Border[0 0 %f]", width);
    return;
  }
  // Nothing is written without a positive width or a colour, nor for a solid border of width 1,
  // which is the PDF default. The negated comparison also catches a width that is not a number.
  if (!(width > 0) || a->color == kNoAnnotColor || (a->borderStyle == 0 && width == 1.0)) return;
  out.Write("/BS<<", 5);
  if (width != 1.0) out.Printf("/W %f", width);
  // Each case closes the /BS dictionary opened above, so a new style must end with >> as well.
  switch (a->borderStyle) {
    case 1: Put(out, "/S/B>>"); break;
    case 2: Put(out, "/S/I>>"); break;
    case 3: Put(out, "/S/U>>"); break;
    // A dashed style without its own pattern gets dashes three times as long as the border is
    // wide: width 2 gives a dash of 6.
    case 4: out.Printf("/S/D/D[%f]>>", width * 3); break;
    default: Put(out, "/S/S>>"); break;
  }
}

// Mode 0 writes no key, and 1 to 4 pick from the table. Other values, such as 5 or -1, give /H/N.
void CPDF::WriteAnnotHighlight(int32_t mode) {
  static const char* const kModes[] = {"", "/H/I", "/H/O", "/H/P", "/H/T"};
  if (mode != 0) Put(*outputStream, mode >= 1 && mode <= 4 ? kModes[mode] : "/H/N");
}

// The marker for no colour is tested before the cast, since as an unsigned value it would look
// like a real colour. The 0 selects RGB. FormatColorArray leaves its text in the shared
// textBuffer, so it is printed at once.
void CPDF::WriteAnnotColor(const char* key, int32_t color) {
  if (color == kNoAnnotColor) return;
  FormatColorArray(static_cast<uint32_t>(color), 0);
  outputStream->Printf("%s[%s]", key, textBuffer);
}

// The number must be that of the object the string stands in, because PDF encryption can derive
// the key from it. An unset or empty text writes nothing and counts as success.
EngineResult CPDF::WriteAnnotText(const char* key, const std::unique_ptr<DualString>& text, int32_t number) {
  if (!Set(text)) return 0;
  return text->WriteEncrypted(key, static_cast<uint32_t>(std::strlen(key)), *outputStream, security, number);
}

// Begins the object and leaves its dictionary open: the caller adds its own keys and then calls
// EndAnnotObject. Free text, popup and link annotations write their shared keys themselves, so a
// key added here does not reach them.
EngineResult CPDF::WriteAnnotCommonKeys(CAnnotation* a) {
  CStream& out = *outputStream;
  const int32_t n = a->id.Number();
  // Null for types without markup fields; the tests of m below keep those keys away from them.
  CMarkupAnnot* m = Markup(a);
  BeginObject(n);
  Put(out, SubtypeOf(a->type));
  out.Printf("/Rect[%f %f %f %f]", a->x1, a->y1, a->x2, a->y2);
  EngineResult r = 0;
  if (m != nullptr && (r = WriteAnnotText("/CreationDate", m->creationDate, n)) < 0) return r;
  WriteAnnotBorder(a);
  WriteAnnotHighlight(a->highlightMode);
  WriteAnnotColor("/C", a->color);
  if (a->flags > 0) out.Printf("/F %d", a->flags);
  if (a->opacity != 1.0f) out.Printf("/CA %f", static_cast<double>(a->opacity));
  // The popup may come later in the page's list and still be named here, because numbering is
  // finished by now. A popup without a number is left out, so the reference cannot point at
  // nothing.
  if (m != nullptr && m->popup != nullptr && m->popup->IsWritten()) out.Printf("/Popup %d 0 R", m->popup->id.Number());
  if (a->page != nullptr && a->page->header.IsNumbered()) out.Printf("/P %d 0 R", a->page->header.number);
  if (m != nullptr && (r = WriteAnnotText("/T", m->author, n)) < 0) return r;
  if ((r = WriteAnnotText("/NM", a->uniqueName, n)) < 0) return r;
  if (m != nullptr && ((r = WriteAnnotText("/Contents", m->contents, n)) < 0 ||
                       (r = WriteAnnotText("/Subj", m->subject, n)) < 0))
    return r;
  if (a->appearance != nullptr) out.Printf("/AP<</N %d 0 R>>", a->appearance->header.number);
  if (m != nullptr && (r = WriteAnnotText("/RC", m->richContents, n)) < 0) return r;
  // The reply type only has meaning beside /IRT, so both depend on the target being written.
  if (m != nullptr && m->inReplyTo != nullptr && m->inReplyTo->IsWritten()) {
    out.Printf("/IRT %d 0 R", m->inReplyTo->id.Number());
    if (m->replyGroup) Put(out, "/RT/Group");
  }
  if (a->ocg != nullptr && a->ocg->IsListed()) out.Printf("/OC %d 0 R", a->ocg->header.number);
  WriteAnnotMouseUp(a);
  return out.GetError();
}

// Kinds without an /A entry run their actions when the mouse button is
// released over them, the trigger every annotation may carry.
void CPDF::WriteAnnotMouseUp(CAnnotation* a) {
  // Live() can return null even when actions is set. The test is on its result, so no reference is
  // printed without an action to point at.
  if (CAction* chain = a->actions != nullptr ? a->actions->Live() : nullptr)
    outputStream->Printf("/AA<</U %d 0 R>>", chain->id.Number());
}

// A date set on the annotation wins. Without one, orNow decides between the document's time and no
// /M at all.
EngineResult CPDF::WriteAnnotModDate(CAnnotation* a, bool orNow) {
  if (Set(a->modDate)) return WriteAnnotText("/M", a->modDate, a->id.Number());
  return orNow ? WriteDateEntry("/M", 2, documentTime, a->id.Number()) : 0;
}

// Closes the dictionary and the object. The length of 10 counts >> and endobj with a carriage
// return before and after the latter, and must change with the text.
EngineResult CPDF::EndAnnotObject() {
  outputStream->Write(">>\rendobj\r", 10);
  return outputStream->GetError();
}

// ---- Subtype writers ----------------------------------------------------------------

EngineResult CPDF::WriteCaretAnnot(CCaretAnnot* a) {
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  WriteRD(*outputStream, a->rd);
  // The symbol is written only when set; without the key the caret has none.
  if (a->symbolP) Put(*outputStream, "/Sy/P");
  return EndAnnotObject();
}

// Serves both types; which of the two it becomes is settled by the /Subtype that
// WriteAnnotCommonKeys takes from the type.
EngineResult CPDF::WriteCircleSquareAnnot(CCircleSquareAnnot* a) {
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  WriteRD(*outputStream, a->rd);
  WriteAnnotColor("/IC", a->interiorColor);
  if (const EngineResult r = WriteAnnotModDate(a, false); r < 0) return r;
  WriteCloudy(*outputStream, a->borderEffect, a->intensity);
  return EndAnnotObject();
}

EngineResult CPDF::WriteTextMarkupAnnot(CTextMarkupAnnot* a) {
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  if (const EngineResult r = WriteAnnotModDate(a, true); r < 0) return r;
  // Without points the key is left out, so no empty array is written.
  if (!a->quadPoints.empty()) {
    Put(*outputStream, "/QuadPoints[");
    WriteFloats(*outputStream, a->quadPoints.data(), a->quadPoints.size(), "%f", " %f");
    Put(*outputStream, "]");
  }
  return EndAnnotObject();
}

EngineResult CPDF::WriteInkAnnot(CInkAnnot* a) {
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  CStream& out = *outputStream;
  // The array of strokes is written even without paths. Two strokes (1,2),(3,4) and (5,6) give an
  // outer array holding two inner ones, of four and two numbers.
  Put(out, "/InkList[");
  for (const std::vector<float>& path : a->paths) {
    out.Write("[", 1);
    // Both formats are the same because each value brings its own trailing blank.
    WriteFloats(out, path.data(), path.size(), "%.2f ", "%.2f ");
    out.Write("]", 1);
  }
  out.Write("]", 1);
  if (const EngineResult r = WriteAnnotModDate(a, false); r < 0) return r;
  return EndAnnotObject();
}

EngineResult CPDF::WriteLineAnnot(CLineAnnot* a) {
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  CStream& out = *outputStream;
  out.Printf("/L[%f %f %f %f]", a->x1L, a->y1L, a->x2L, a->y2L);
  WriteAnnotColor("/IC", a->interiorColor);
  // /LE takes a pair of names, so a line with a start style but no end style gets /None as the
  // second.
  if (a->lineEndStart) {
    Put(out, "/LE[");
    a->lineEndStart->Write(out);
    if (a->lineEndEnd)
      a->lineEndEnd->Write(out);
    else
      Put(out, "/None");
    Put(out, "]");
  }
  return EndAnnotObject();
}

EngineResult CPDF::WritePolygonAnnot(CPolygonAnnot* a) {
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  CStream& out = *outputStream;
  WriteAnnotColor("/IC", a->interiorColor);
  WriteCloudy(out, a->borderEffect, a->intensity);
  if (!a->vertices.empty()) {
    Put(out, "/Vertices[");
    // The vertices lie flat as x and y in turn, and each pair is one corner.
    WriteFloats(out, a->vertices.data(), a->vertices.size(), "%f", " %f");
    Put(out, "]");
  }
  if (const EngineResult r = WriteAnnotModDate(a, false); r < 0) return r;
  return EndAnnotObject();
}

EngineResult CPDF::WriteStampAnnot(CStampAnnot* a) {
  static const char* const kIcons[] = {"Approved",   "AsIs",  "Confidential", "Departmental",     "Draft",
                                       "Experimental", "Expired", "Final",    "ForComment",       "ForPublicRelease",
                                       "NotApproved",  "NotForPublicRelease", "Sold", "TopSecret"};
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  CStream& out = *outputStream;
  // A custom name that is empty counts as unset, so the icon applies. An icon outside 0 to 13
  // writes no /Name, which also keeps the index inside the table.
  if (a->customName && !a->customName->IsEmpty())
    a->customName->WriteKeyed("/Name", out);
  else if (a->icon >= 0 && a->icon <= 13)
    out.Printf("/Name/%s", kIcons[a->icon]);
  if (const EngineResult r = WriteAnnotModDate(a, true); r < 0) return r;
  return EndAnnotObject();
}

EngineResult CPDF::WriteTextAnnot(CTextAnnot* a) {
  static const char* const kIcons[] = {"Comment", "Help", "Insert", "Key", "NewParagraph", "Note", "Paragraph"};
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  const int32_t n = a->id.Number();
  // The state model says how to read the state, so it is written only together with one.
  if (Set(a->state)) {
    EngineResult r = WriteAnnotText("/State", a->state, n);
    if (r >= 0) r = WriteAnnotText("/StateModel", a->stateModel, n);
    if (r < 0) return r;
  }
  // The icon name is written only for a note with a popup. A number outside 0 to 6 falls back to
  // Note.
  if (a->popup != nullptr) outputStream->Printf("/Name/%s", a->icon >= 0 && a->icon <= 6 ? kIcons[a->icon] : "Note");
  if (const EngineResult r = WriteAnnotModDate(a, true); r < 0) return r;
  return EndAnnotObject();
}

EngineResult CPDF::WriteSoundAnnot(CSoundAnnot* a) {
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  CStream& out = *outputStream;
  if (const EngineResult r = WriteAnnotModDate(a, false); r < 0) return r;
  out.Printf("/Sound %d 0 R", a->soundId.Number());
  if (a->iconName && !a->iconName->IsEmpty()) a->iconName->WriteKeyed("/Name", out);
  // The annotation's object must be closed before the sound object begins, since PDF objects do
  // not nest.
  if (const EngineResult r = EndAnnotObject(); r < 0) return r;
  BeginObject(a->soundId.Number());
  out.Printf("/Type/Sound/R %f", a->rate);
  // 8 bits and one channel are the PDF defaults, so only other values are written.
  if (a->bitsPerSample != 8) out.Printf("/B %d", a->bitsPerSample);
  if (a->channels != 1) out.Printf("/C %d", a->channels);
  if (a->encoding && !a->encoding->IsEmpty()) a->encoding->WriteKeyed("/E", out);
  if (a->compression && !a->compression->IsEmpty()) a->compression->WriteKeyed("/CO", out);
  // The sound dictionary is still open here; WriteEncryptedStream completes it with the data. It
  // gets the number of the sound object, not of the annotation, as the data belongs to the former.
  return WriteEncryptedStream(&a->sound, a->soundId.Number());
}

EngineResult CPDF::WriteFileAttachAnnot(CFileAttachAnnot* a) {
  static const char* const kIcons[] = {"Graph", "Paperclip", "PushPin", "Tag"};
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  CStream& out = *outputStream;
  FileSpec* file = a->file.get();
  // The file specification may not be written yet, or may go out with the EmbeddedFiles tree; its
  // number is enough for the reference.
  if (file != nullptr) out.Printf("/FS %d 0 R", file->id.Number());
  if (a->icon >= 0 && a->icon <= 3) out.Printf("/Name/%s", kIcons[a->icon]);
  if (const EngineResult r = WriteAnnotModDate(a, true); r < 0) return r;
  if (const EngineResult r = EndAnnotObject(); r < 0) return r;
  if (a->appearance != nullptr) {
    OpenObjectScope scope(*this, a->appearance);
    if (const EngineResult r = WritePage(false); r < 0) return r;
  }
  // An /FS dictionary shared by several annotations goes out once; one the
  // EmbeddedFiles tree lists goes out with the tree.
  if (file == nullptr || file->listed || (file->id.word & kObjWritten) != 0) return 0;
  // The specification goes out first, then the streams it refers to. Both got their numbers in
  // NumberPageAnnots, under the same condition that the file is not listed.
  if (const EngineResult r = WriteEmbeddedFileSpec(file); r < 0) return r;
  return WriteEmbeddedFileStreams(file);
}

// Writes the shared keys itself in place of WriteAnnotCommonKeys, so a change to those keys has to
// be made here too.
EngineResult CPDF::WriteFreeTextAnnot(CFreeTextAnnot* a) {
  CStream& out = *outputStream;
  const int32_t n = a->id.Number();
  BeginObject(n);
  out.Printf("/Subtype/FreeText/Rect[%f %f %f %f]", a->x1, a->y1, a->x2, a->y2);
  WriteRD(out, a->rd);
  WriteAnnotColor("/C", a->color);
  if (a->opacity != 1.0f) out.Printf("/CA %f", static_cast<double>(a->opacity));
  if (a->flags != 0) out.Printf("/F %d", a->flags);
  WriteAnnotBorder(a);
  EngineResult r;
  if ((r = WriteAnnotText("/T", a->author, n)) < 0 || (r = WriteAnnotText("/NM", a->uniqueName, n)) < 0 ||
      (r = WriteAnnotText("/Contents", a->contents, n)) < 0 || (r = WriteAnnotModDate(a, true)) < 0)
    return r;
  WriteCloudy(out, a->borderEffect, a->intensity);
  CStream& da = a->defaultAppearance;
  // The appearance string is passed as bytes with a length, straight from the buffer, and is
  // encrypted under this annotation's number. The key is written without testing for an empty
  // buffer.
  if ((r = security.WriteKeyAndString(out, "/DA", 3, da.GetPointerAt(0), static_cast<uint32_t>(da.GetSize()), n)) < 0) return r;
  out.Printf("/Q %d", a->quadding == 3 ? 0 : a->quadding);
  if (a->appearance != nullptr) out.Printf("/AP<</N %d 0 R>>", a->appearance->header.number);
  if (a->ocg != nullptr && a->ocg->IsListed()) out.Printf("/OC %d 0 R", a->ocg->header.number);
  WriteAnnotMouseUp(a);
  return EndAnnotObject();
}

EngineResult CPDF::WritePopupAnnot(CMarkupAnnot* a) {
  // The numbering pass gives no number to a popup without a parent, so this guards the dereference
  // below.
  if (a->parent == nullptr) return kUnknownError;
  CStream& out = *outputStream;
  const int32_t n = a->id.Number();
  BeginObject(n);
  out.Printf("/Subtype/Popup/Rect[%f %f %f %f]", a->x1, a->y1, a->x2, a->y2);
  out.Printf("/Open %s", a->open ? "true" : "false");
  if (a->flags > 0) out.Printf("/F %d", a->flags);
  if (const EngineResult r = WriteAnnotText("/Contents", a->contents, n); r < 0) return r;
  // Together with the /Popup entry in WriteAnnotCommonKeys this links note and popup both ways.
  // The parent's number is there because a popup is numbered only after its parent.
  out.Printf("/Parent %d 0 R", a->parent->id.Number());
  return EndAnnotObject();
}

// A file or web link carries its action inside its own dictionary. A page link uses the first that
// applies: live actions, no destination at all, a named destination, or the destination record.
EngineResult CPDF::WriteLinkAnnot(CLinkAnnot* a) {
  CStream& out = *outputStream;
  const int32_t n = a->id.Number();
  BeginObject(n);
  out.Printf("/Subtype/Link/Rect[%f %f %f %f]", a->x1, a->y1, a->x2, a->y2);
  WriteAnnotHighlight(a->highlightMode);
  // The colour of a link is that of its border, so it is written only when the border has a width.
  if (a->borderWidth > 0) WriteAnnotColor("/C", a->color);
  if (a->flags > 0) out.Printf("/F %d", a->flags);
  if (a->opacity != 1.0f) out.Printf("/CA %f", static_cast<double>(a->opacity));
  WriteAnnotBorder(a);
  EngineResult r;
  if ((r = WriteAnnotText("/NM", a->uniqueName, n)) < 0) return r;
  if (a->ocg != nullptr && a->ocg->IsListed()) out.Printf("/OC %d 0 R", a->ocg->header.number);
  const auto* target = reinterpret_cast<const uint8_t*>(a->target.c_str());
  // The length comes from size() and not from a search for the end, so a zero byte inside the
  // target does not cut it short.
  const auto length = static_cast<uint32_t>(a->target.size());
  CAction* chain = a->actions != nullptr ? a->actions->Live() : nullptr;
  // A file or web link's own action runs first, the caller's after it.
  if (a->type == kAnnotFileLink || a->type == kAnnotWebLink) {
    // The opening text stops just before the string. A file link is completed as
    // /A<</S/Launch/F<</F(path)>>/NewWindow true>> and a web link as /A<</S/URI/URI(address)>>,
    // each with /Next before the last brackets when a chain is live.
    Put(out, a->type == kAnnotFileLink ? "/A<</S/Launch/F<</F" : "/A<</S/URI/URI");
    if ((r = security.WriteEncryptedString(out, target, length, n)) < 0) return r;
    if (a->type == kAnnotFileLink) Put(out, ">>/NewWindow true");
    // Only the reference goes here; WritePageAnnots writes the chain's objects after this writer
    // returns.
    if (chain != nullptr) out.Printf("/Next %d 0 R", chain->id.Number());
    Put(out, ">>");
    return EndAnnotObject();
  }
  CAction* pa = a->paAction != nullptr ? a->paAction->Live() : nullptr;
  // One live chain, in either place, is enough to end the link here without a /Dest.
  if (chain != nullptr || pa != nullptr) {
    if (chain != nullptr) out.Printf("/A %d 0 R", chain->id.Number());
    if (pa != nullptr) out.Printf("/PA %d 0 R", pa->id.Number());
    // Actions are objects of their own, so the link is closed before they are written.
    // WritePageAnnots skips its own action step for page links, which leaves the chain to this
    // branch.
    if ((r = EndAnnotObject()) < 0) return r;
    if (chain != nullptr && (r = WriteAction(chain)) < 0) return r;
    if (pa != nullptr && (r = WriteAction(pa)) < 0) return r;
    return out.GetError();
  }
  if (a->noDest) {
    // Nowhere to go: a jump to the first page would be wrong.
  } else if (a->namedDest != nullptr) {
    // A named destination is written as its name, a string, and a viewer looks it up.
    if ((r = a->namedDest->name.WriteEncrypted("/Dest", 5, out, security, n)) < 0) return r;
  } else {
    out.Write("/Dest", 5);
    if ((r = WriteDestination(a->dest)) < 0) return r;
  }
  return EndAnnotObject();
}

// ---- 3D ----------------------------------------------------------------

EngineResult CPDF::Write3DSelector(const ViewSelector& selector, const char* key, int32_t number) {
  // Writes the key with the view in one of three forms: a reference, a string or a name. A
  // selector of kind 0 or 1 without its view or name is an error, because the key would have no
  // value.
  CStream& out = *outputStream;
  switch (selector.kind) {
    case 0:
      if (selector.view == nullptr) return kUnknownError;
      out.Printf("%s %d 0 R", key, selector.view->id.Number());
      return 0;
    case 1:
      if (!selector.name) return kUnknownError;
      return selector.name->WriteEncrypted(key, static_cast<uint32_t>(std::strlen(key)), out, security, number);
    default:
      // Letters are kept to name characters, so they need no escapes.
      Put(out, key);
      out.Write("/", 1);
      for (const char* c = selector.letter; *c != 0 && c < selector.letter + sizeof selector.letter; ++c)
        if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) out.Write(c, 1);
      return 0;
  }
}

EngineResult CPDF::Write3DAnnot(C3DAnnot* a) {
  // The numbering pass skips such an annotation as well; the test keeps the stream's dereferences
  // below valid.
  if (a->stream == nullptr) return 0;
  if (const EngineResult r = WriteAnnotCommonKeys(a); r < 0) return r;
  CStream& out = *outputStream;
  // With refDict the artwork is reached through a 3DRef dictionary, otherwise by a direct
  // reference. Both formats take the same single number.
  out.Printf(a->refDict ? "/3DD<</Type/3DRef/3DD %d 0 R>>" : "/3DD %d 0 R", a->stream->id.Number());
  if (a->view)
    if (const EngineResult r = Write3DSelector(*a->view, "/3DV", a->id.Number()); r < 0) return r;
  // The dictionary is written only when at least one of the four settings is nonzero. Zero leaves
  // a key out, and each range test keeps a larger number from running past its table.
  if (const Activation3D* act = a->activation.get();
      act != nullptr && (act->activate != 0 || act->activeState != 0 || act->deactivate != 0 || act->deactiveState != 0)) {
    static const char* const kA[] = {"", "/A/PO", "/A/PV", "/A/XA"};
    static const char* const kAIS[] = {"", "/AIS/I", "/AIS/L"};
    static const char* const kD[] = {"", "/D/PC", "/D/PI", "/D/XD"};
    static const char* const kDIS[] = {"", "/DIS/U", "/DIS/I", "/DIS/L"};
    Put(out, "/3DA<<");
    if (act->activate >= 1 && act->activate <= 3) Put(out, kA[act->activate]);
    if (act->activeState >= 1 && act->activeState <= 2) Put(out, kAIS[act->activeState]);
    if (act->deactivate >= 1 && act->deactivate <= 3) Put(out, kD[act->deactivate]);
    if (act->deactiveState >= 1 && act->deactiveState <= 3) Put(out, kDIS[act->deactiveState]);
    Put(out, ">>");
  }
  if (!a->interactive) Put(out, "/3DI false");
  if (a->box) out.Printf("/3DB[%f %f %f %f]", a->box[0], a->box[1], a->box[2], a->box[3]);
  if (const EngineResult r = EndAnnotObject(); r < 0) return r;
  // The artwork and its views follow once the annotation is closed. The annotation's own view may
  // have gone out with them already; Write3DView then returns without writing it again.
  if (const EngineResult r = Write3DStream(a->stream); r < 0) return r;
  if (a->view && a->view->kind == 0) return Write3DView(a->view->view);
  return out.GetError();
}

EngineResult CPDF::Write3DStream(C3DStream* s) {
  // Several annotations may show the same artwork; only the first to get here writes it.
  if (s->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  const int32_t n = s->id.Number();
  BeginObject(n);
  Put(out, "/Subtype/U3D");
  if (s->defaultView)
    if (const EngineResult r = Write3DSelector(*s->defaultView, "/DV", n); r < 0) return r;
  const int32_t count = s->views.GetCount();
  // Own and shared views in the order the file listed them.
  const auto& shared = s->sharedViews;
  // The separator starts as the opening of the array, so the first view listed opens it and no
  // view means no /VA.
  const char* separator = "/VA[";
  const auto list = [&](const View3D* v) {
    out.Printf("%s%d 0 R", separator, v->id.Number());
    separator = " ";
  };
  size_t next = 0;
  // One round more than there are own views, to take shared views that follow the last one. Own
  // views A and B with a shared S counted 1 give A in round 0, then S and B in round 1. The shared
  // list must be sorted by count, and no count may exceed the number of own views, or the entry is
  // not listed.
  for (int32_t i = 0; i <= count; ++i) {
    for (; next < shared.size() && shared[next].first <= i; ++next) list(shared[next].second);
    if (i < count) list(s->views[i]);
  }
  if (count > 0 || !shared.empty()) Put(out, "]");
  if (s->resources != nullptr) out.Printf("/Resources %d 0 R ", s->resources->header.number);
  if (s->onInstantiate) out.Printf("/OnInstantiate %d 0 R ", s->onInstantiate->id.Number());
  // This completes the artwork's object; views and script follow as separate objects. The test of
  // r in each step stops the rest after a failure and keeps the first error.
  EngineResult r = WriteEncryptedStream(&s->data, n);
  if (r >= 0 && s->defaultView && s->defaultView->kind == 0) r = Write3DView(s->defaultView->view);
  for (int32_t i = 0; r >= 0 && i < count; ++i) r = Write3DView(s->views[i]);
  for (size_t i = 0; r >= 0 && i < shared.size(); ++i) r = Write3DView(shared[i].second);
  for (int32_t i = 0; r >= 0 && i < s->unlisted.GetCount(); ++i) r = Write3DView(s->unlisted[i]);
  // The script is marked when tested, so it is written once, as a stream encrypted under its own
  // number.
  if (r >= 0 && s->onInstantiate && !s->onInstantiate->id.TestAndSetWritten()) {
    BeginObject(s->onInstantiate->id.Number());
    r = WriteEncryptedStream(&s->onInstantiate->data, s->onInstantiate->id.Number());
  }
  return r;
}

EngineResult CPDF::Write3DView(View3D* v) {
  // A view can be reached as default view, from a list and from an annotation; the mark lets the
  // first call write it and makes later ones do nothing.
  if (v == nullptr || v->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  const int32_t n = v->id.Number();
  BeginObject(n);
  // The type is written along with the first key; 15 is the length of that whole text.
  EngineResult r = v->externalName.WriteEncrypted("/Type/3DView/XN", 15, out, security, n);
  if (r >= 0) r = WriteAnnotText("/IN", v->internalName, n);
  if (r < 0) return r;
  // The paths and the centre of orbit are written inside this block too, so without a matrix
  // source they are left out.
  if (v->matrixSource != 0) {
    Put(out, "/MS");
    if (v->matrixSource == 1) {
      Put(out, "/M");
      if (v->c2w) {
        Put(out, "/C2W[");
        // The matrix has exactly 12 values; the last one, at index 11, closes the array instead of
        // adding a blank.
        for (int i = 0; i < 12; ++i) out.Printf(i < 11 ? "%.9f " : "%.9f]", v->c2w[i]);
      }
    } else if (v->matrixSource == 2) {
      Put(out, "/U3D");
    }
    const int32_t paths = v->u3dPath.GetCount();
    // A single path is written as a plain string, two or more as an array. The strings in the
    // array are written with an empty key.
    if (paths == 1) {
      r = v->u3dPath[0]->WriteEncrypted("/U3DPath", 8, out, security, n);
    } else if (paths > 1) {
      Put(out, "/U3DPath[");
      for (int32_t i = 0; r >= 0 && i < paths; ++i) r = v->u3dPath[i]->WriteEncrypted("", 0, out, security, n);
      Put(out, "]");
    }
    if (r < 0) return r;
    // The small threshold treats zero, negative and almost zero distances as unset.
    if (v->centerOfOrbit > 0.0001) out.Printf("/CO %f", v->centerOfOrbit);
  }
  // 15 leaves the render mode out; a number outside the table, such as 20, is written as /Solid.
  if (v->renderMode != 15) {
    static const char* const kModes[] = {"/BoundingBox",   "/HiddenWireframe", "/Illustration",  "/ShadedIllustration",
                                         "/ShadedVertices", "/ShadedWireframe", "/Solid",         "/SolidOutline",
                                         "/SolidWireframe", "/Transparent",     "/TransparentBoundingBox",
                                         "/TransparentBoundingBoxOutline",      "/TransparentWireframe",
                                         "/Vertices",       "/Wireframe"};
    out.Printf("/RM<</Type/3DRenderMode/Subtype%s>>",
               v->renderMode >= 0 && v->renderMode <= 14 ? kModes[v->renderMode] : "/Solid");
  }
  // 12 leaves the key out, while 8 writes the scheme named /None. Numbers outside the table also
  // give /None.
  if (v->lighting != 12) {
    static const char* const kSchemes[] = {"/Artwork", "/Blue", "/CAD",  "/Cube",    "/Day", "/Hard",
                                           "/Headlamp", "/Night", "/None", "/Primary", "/Red", "/White"};
    out.Printf("/LS<</Type/3DLightingScheme/Subtype%s>>",
               v->lighting >= 0 && v->lighting <= 11 ? kSchemes[v->lighting] : "/None");
  }
  if (const Projection3D* p = v->projection.get()) {
    static const char* const kFits[] = {"", "/W", "/H", "/Min", "/Max"};
    // -1 stands for no scaling record and matches none of the tests below, so p->scaling is
    // dereferenced only when it exists.
    const int32_t kind = p->scaling ? p->scaling->kind : -1;
    // A perspective view takes a field of view and /PS, as a number or a fit name. An orthographic
    // one takes a scale and /OB, and there a scaling of kind 0 writes nothing.
    if (p->perspective) {
      out.Printf("/P<</Subtype/P/FOV %f", p->fov);
      if (kind == 0) out.Printf("/PS %f", p->scaling->value);
      else if (kind >= 1 && kind <= 4) out.Printf("/PS%s", kFits[kind]);
    } else {
      Put(out, "/P<</Subtype/O");
      if (p->orthoScale != 0) out.Printf("/OS %f", p->orthoScale);
      if (kind >= 1 && kind <= 4) out.Printf("/OB%s", kFits[kind]);
    }
    // Planes are written only for explicit clipping, and a plane at 0 counts as unset.
    if (p->clipping == 1) {
      Put(out, "/CS/XNF");
      if (p->farPlane != 0) out.Printf("/F %f", p->farPlane);
      if (p->nearPlane != 0) out.Printf("/N %f", p->nearPlane);
    }
    Put(out, ">>");
  }
  if (v->overlay != nullptr) out.Printf("/O %d 0 R", v->overlay->header.number);
  if (const Background3D* bg = v->background.get()) {
    Put(out, "/BG<<");
    // RGB is the default colour space, so it needs no /CS.
    if (bg->colorKind == 1) Put(out, "/CS/DeviceCMYK");
    if (bg->colorKind == 2) Put(out, "/CS/DeviceGray");
    // An unknown colour kind is formatted as RGB, which matches the missing /CS above.
    FormatColorArray(bg->color, bg->colorKind >= 0 && bg->colorKind <= 2 ? bg->colorKind : 0);
    out.Printf("/C[%s]", textBuffer);
    if (bg->entireAnnot) Put(out, "/EA true");
    Put(out, ">>");
  }
  if ((r = EndAnnotObject()) < 0) return r;
  // The overlay template is written right after the view that refers to it. The view's written
  // mark means this view brings it only once.
  if (v->overlay != nullptr) {
    OpenObjectScope scope(*this, v->overlay);
    return WritePage(false);
  }
  return 0;
}

}  // namespace ZADADU
