// The operations that place annotations on the open page: text notes with
// their popups, stamps, text markup, attached files, and page, web and file
// links.
#include <cstring>

#include "document/pdf.h"
#include "foundation/alloc.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "output/annotation.h"
#include "output/color_space.h"
#include "output/embedded_file.h"
#include "output/named_dest.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Places annotations on the open page and returns their handles, which are indices into the
// document's annotation list. The A and W operations hand over to a template or helper shared by
// both text widths. Notes, stamps, markup and attached files check their arguments, create the
// annotation through NewAnnot, then set style, texts and, where they have one, popup or
// appearance, and are tagged last. Links go through NewLink, which tags them before the caller
// fills in the destination. Arguments are checked before NewAnnot because it puts the annotation
// on the page at once.
constexpr EngineResult kRgbOnly = MakeError(kErrFont, 133);

int32_t StrokePacked(const CPDF& d) { return static_cast<int32_t>(PackColor(d.gstate.strokeColor)); }

// A boxed note's colours, border width and opacity from the settings and
// the graphics state.
void TakeBoxStyle(const CPDF& d, CMarkupAnnot* a) {
  // The stroke colour goes into backColor; color takes the field background setting instead.
  a->color = d.fieldBackColor;
  a->backColor = StrokePacked(d);
  a->borderWidth = d.gstate.lineWidth;
  a->opacity = d.gstate.opacity;
}


}  // namespace

// Writes *error on both paths: 0 with a page, the reported code with a null result. Callers can
// therefore return error unchanged when no page comes back.
CPage* CPDF::AnnotTargetPage(const char* operation, EngineResult* error) {
  CPage* page = openPage != nullptr ? openPage->FindOwningPage() : nullptr;
  *error = page == nullptr ? ReportError(kNoOpenPage, operation) : 0;
  return page;
}

// Gives no result of its own. Success shows in annot->page, which is set only once the page has
// accepted the annotation; NewAnnot tests that field.
void CPDF::AddToOpenPage(CAnnotation* annot) {
  // A template drawn for a page puts its annotations on that page.
  CPage* target = openPage != nullptr ? openPage->FindOwningPage() : nullptr;
  if (target == nullptr || target->AddAnnotation(annot) < 0) return;
  annot->page = target;
}

// Creates an annotation of the given type, lists it in the document and places it on the open
// page. The caller casts the result to the class that belongs to type, so the two must agree. Null
// means that the list or the page did not take it.
CAnnotation* CPDF::NewAnnot(int32_t type, CPage* page, double x, double y, double w, double h) {
  CAnnotation* annot = annotations.Push(NewAnnotation(type));
  if (annot == nullptr) return nullptr;
  // The handle is the index just filled. Popups pass through here too and use up a handle: in an
  // empty list a text note gets 0, its popup 1 and the next annotation 2.
  annot->handle = annotations.GetCount() - 1;
  annot->flags = defAnnotFlags;
  double rect[4];
  // The corners come back ordered, x1 <= x2 and y1 <= y2, whatever the page's rotation. With x
  // 100, y 50, w 200, h 20, bottom-up coordinates and a page rotated by 90, the corners are (100,
  // 250) and (80, 50), giving 80, 50, 100, 250 before the content matrix is applied.
  CalcAnnotRect(rect, page, x, y, w, h);
  annot->x1 = rect[0], annot->y1 = rect[1], annot->x2 = rect[2], annot->y2 = rect[3];
  AddToOpenPage(annot);
  if (annot->page == nullptr) return nullptr;
  return annot;
}

// A device colour reports its own kind. Any other colour space is judged by its component count: 4
// gives CMYK, 1 gives gray, and every other count gives RGB.
int32_t CPDF::StrokeColorKind() const noexcept {
  const ColorValue& c = gstate.strokeColor;
  if (c.IsDevice()) return c.kind;
  return c.count == 4 ? kCsDeviceCMYK : c.count == 1 ? kCsDeviceGray : kCsDeviceRGB;
}

// Links the annotation into the structure tree through its page, so it must run after NewAnnot has
// set annot->page. The addresses of id and structParent are passed, not their values. Results of 0
// and above all become 0.
EngineResult CPDF::TagAnnotation(CAnnotation* annot, const char* operation) {
  const EngineResult r = AddObjToStructElem(annot->page, &annot->id, 4, &annot->structParent);
  return r < 0 ? ReportError(r, operation) : 0;
}

// The popup is a full annotation with its own handle and place on the page, but callers return the
// handle of the note, not this one. The two point at each other through parent and popup.
CMarkupAnnot* CPDF::AddPopup(CMarkupAnnot* annot, CPage* page, double x, double y, double w, double h, bool open) {
  auto* popup = static_cast<CMarkupAnnot*>(NewAnnot(kAnnotPopup, page, x, y, w, h));
  if (popup == nullptr) return nullptr;
  popup->parent = annot;
  popup->open = open ? 1 : 0;
  annot->popup = popup;
  return popup;
}

namespace {

// The texts of a markup annotation; each is kept only when not empty.
template <class Char>
EngineResult SetMarkupTexts(CPDF& d, CMarkupAnnot* a, const Char* author, const Char* subject, const Char* text) {
  EngineResult r = d.SetAnnotString(a->author, author);
  // The first string that fails stops the rest and its code stays in r. The callers report any
  // failure here as out of memory. A null subject is skipped, which is how notes without a subject
  // call this.
  if (r >= 0 && subject != nullptr) r = d.SetAnnotString(a->subject, subject);
  if (r >= 0) r = d.SetAnnotString(a->contents, text);
  return r;
}

// The note itself has a fixed size of 24 by 24; w and h are the size of its popup, which opens at
// the same x and y.
template <class Char>
EngineResult TextAnnot(CPDF& d, double x, double y, double w, double h, const Char* author, const Char* text,
                       int32_t icon, bool open, const char* operation) {
  EngineResult error;
  CPage* page = d.AnnotTargetPage(operation, &error);
  if (page == nullptr) return error;
  if (!AllFinite(x, y, w, h)) return d.ReportError(kInvalidValue, operation);
  auto* a = static_cast<CTextAnnot*>(d.NewAnnot(kAnnotText, page, x, y, 24, 24));
  if (a == nullptr) return d.ReportError(kOutOfMemory, operation);
  a->color = d.iconColor;
  a->borderWidth = d.gstate.lineWidth;
  a->icon = icon;
  a->opacity = d.gstate.opacity;
  // The popup is made only after the texts are set, since a failure on the left ends the
  // condition.
  if (SetMarkupTexts<Char>(d, a, author, nullptr, text) < 0 || d.AddPopup(a, page, x, y, w, h, open) == nullptr)
    return d.ReportError(kOutOfMemory, operation);
  if (const EngineResult r = d.TagAnnotation(a, operation); r < 0) return r;
  return a->handle;
}

// Draws its text directly on the page, so it gets an appearance instead of a popup, and empty text
// is refused.
template <class Char>
EngineResult FreeTextAnnot(CPDF& d, double x, double y, double w, double h, const Char* author, const Char* text,
                           int32_t align, const char* operation) {
  EngineResult error;
  CPage* page = d.AnnotTargetPage(operation, &error);
  if (page == nullptr) return error;
  if (text == nullptr || *text == 0) return d.ReportError(kNullString, operation);
  if (!AllFinite(x, y, w, h)) return d.ReportError(kInvalidValue, operation);
  // Written as negated comparisons, so a value that is not greater than 1 fails, including 1
  // itself, zero and negative sizes. Together with the next limit, each side must be above 1 and
  // at most 1000000.
  if (!(w > 1) || !(h > 1)) return d.ReportError(kFieldTooSmall, operation);
  // The appearance is drawn at this size: it must be one that can be drawn.
  if (w > 1e6 || h > 1e6) return d.ReportError(kInvalidValue, operation);
  if (d.gstate.fillColor.kind != 0) return d.ReportError(kRgbOnly, operation);
  auto* a = static_cast<CFreeTextAnnot*>(d.NewAnnot(kAnnotFreeText, page, x, y, w, h));
  if (a == nullptr) return d.ReportError(kOutOfMemory, operation);
  TakeBoxStyle(d, a);
  a->quadding = align;
  // The dash pattern is copied value by value, so the annotation keeps the one in force at this
  // call.
  for (int32_t i = 0; i < d.gstate.dashPattern.GetCount(); ++i) a->dash.push_back(d.gstate.dashPattern[i]);
  if (SetMarkupTexts<Char>(d, a, author, nullptr, text) < 0) return d.ReportError(kOutOfMemory, operation);
  EngineResult r;
  // The character width decides which of the two text parameters is filled; the other is null.
  if constexpr (sizeof(Char) == 1)
    r = d.CreateFreeTextAppearance(a, d.StrokeColorKind(), w, h, text, nullptr);
  else
    r = d.CreateFreeTextAppearance(a, d.StrokeColorKind(), w, h, nullptr, text);
  // This code is passed on without a ReportError here, unlike the appearance error in
  // HighlightAnnot.
  if (r < 0) return r;
  if ((r = d.TagAnnotation(a, operation)) < 0) return r;
  return a->handle;
}

// The caller's w and h size the stamp. Its popup is fixed at 180 by 120, starts closed and shares
// the stamp's x and y.
template <class Char>
EngineResult StampAnnot(CPDF& d, int32_t icon, double x, double y, double w, double h, const Char* author,
                        const Char* subject, const Char* comment, const char* operation) {
  EngineResult error;
  CPage* page = d.AnnotTargetPage(operation, &error);
  if (page == nullptr) return error;
  if (!AllFinite(x, y, w, h)) return d.ReportError(kInvalidValue, operation);
  if (d.gstate.fillColor.kind != 0) return d.ReportError(kRgbOnly, operation);
  auto* a = static_cast<CStampAnnot*>(d.NewAnnot(kAnnotStamp, page, x, y, w, h));
  if (a == nullptr) return d.ReportError(kOutOfMemory, operation);
  TakeBoxStyle(d, a);
  a->icon = icon;
  if (SetMarkupTexts<Char>(d, a, author, subject, comment) < 0 || d.AddPopup(a, page, x, y, 180, 120, false) == nullptr)
    return d.ReportError(kOutOfMemory, operation);
  if (const EngineResult r = d.TagAnnotation(a, operation); r < 0) return r;
  return a->handle;
}

// Serves four markup types that share one class. The subtype is checked before NewAnnot because it
// is passed on as the annotation type and the result is cast to CTextMarkupAnnot.
template <class Char>
EngineResult HighlightAnnot(CPDF& d, int32_t subtype, double x, double y, double w, double h, uint32_t color,
                            const Char* author, const Char* subject, const Char* comment, const char* operation) {
  EngineResult error;
  CPage* page = d.AnnotTargetPage(operation, &error);
  if (page == nullptr) return error;
  if (subtype != kAnnotHighlight && subtype != kAnnotSquiggly && subtype != kAnnotStrikeOut &&
      subtype != kAnnotUnderline)
    return d.ReportError(kUndefinedEnum, operation);
  // Appearances are drawn at this size: it must be one that can be drawn.
  if (!AllFinite(x, y, w, h) || !(w > 0) || !(h > 0) || w > 1e6 || h > 1e6)
    return d.ReportError(kInvalidValue, operation);
  if (d.gstate.fillColor.kind != 0) return d.ReportError(kRgbOnly, operation);
  auto* a = static_cast<CTextMarkupAnnot*>(d.NewAnnot(subtype, page, x, y, w, h));
  if (a == nullptr) return d.ReportError(kOutOfMemory, operation);
  // Only the low 24 bits are kept: 0xFF336699 becomes 0x336699.
  a->color = static_cast<int32_t>(color & 0xFFFFFF);
  a->borderWidth = 0;
  a->opacity = d.gstate.opacity;
  const float x1 = static_cast<float>(a->x1), y1 = static_cast<float>(a->y1), x2 = static_cast<float>(a->x2),
              y2 = static_cast<float>(a->y2);
  // The four points follow the reading direction on the turned page, taken from the ordered
  // rectangle. For 10, 20, 110, 32 the default gives (10, 32), (110, 32), (10, 20), (110, 20): the
  // upper edge, then the lower. At 90 the first pair runs up the left edge and the second up the
  // right; at 270 the pairs run down the right edge, then the left.
  switch (page->rotate) {
    case 90:
    case -270: a->quadPoints = {x1, y1, x1, y2, x2, y1, x2, y2}; break;
    case 270:
    case -90: a->quadPoints = {x2, y2, x2, y1, x1, y2, x1, y1}; break;
    default: a->quadPoints = {x1, y2, x2, y2, x1, y1, x2, y1}; break;
  }
  if (SetMarkupTexts<Char>(d, a, author, subject, comment) < 0 || d.AddPopup(a, page, x, y, 180, 120, false) == nullptr)
    return d.ReportError(kOutOfMemory, operation);
  // Receives the caller's w and h, not the sides of the stored rectangle, which change places on a
  // page turned by 90 or 270; the rotation is passed beside them.
  if (const EngineResult r = d.CreateHighlightAppearance(a, page->rotate, w, h); r < 0)
    return d.ReportError(r, operation);
  if (const EngineResult r = d.TagAnnotation(a, operation); r < 0) return r;
  return a->handle;
}

// Takes no width or height: the icon decides the size. No popup is made.
template <class Char>
EngineResult FileAttachAnnot(CPDF& d, double x, double y, int32_t icon, const Char* author, const Char* description,
                             const Char* path, bool compress, const char* operation) {
  EngineResult error;
  CPage* page = d.AnnotTargetPage(operation, &error);
  if (page == nullptr) return error;
  if (!AllFinite(x, y)) return d.ReportError(kInvalidValue, operation);
  // The file is read first: a file that cannot be read leaves no annotation.
  std::unique_ptr<FileSpec> file;
  if (const EngineResult r = d.LoadFileSpec(path, static_cast<const Char*>(nullptr), compress, operation, file); r < 0)
    return r;
  // The sizes of Graph, Paperclip, PushPin and Tag; any other icon is a Paperclip.
  static const double kIconSizes[4][2] = {{20, 20}, {13, 22}, {14, 20}, {28, 20}};
  // Must come before the size table is indexed. An icon of 7 becomes 1 and gives a rectangle of 13
  // by 22.
  if (icon < 0 || icon > 3) icon = 1;
  auto* a = static_cast<CFileAttachAnnot*>(
      d.NewAnnot(kAnnotFileAttach, page, x, y, kIconSizes[icon][0], kIconSizes[icon][1]));
  if (a == nullptr) return d.ReportError(kOutOfMemory, operation);
  // The annotation owns the file from here on and the local pointer is empty, so the name below is
  // read through a->file.
  a->file = std::move(file);
  a->color = d.iconColor;
  a->borderWidth = 1.0f;
  a->icon = icon;
  a->opacity = d.gstate.opacity;
  // Without a description the file's name is the annotation's text.
  EngineResult r = d.SetAnnotString(a->author, author);
  if (r >= 0 && description != nullptr && *description != 0) {
    r = d.SetAnnotString(a->contents, description);
  } else if (r >= 0) {
    // The wide form of the name is preferred; the ansi form is used when there is no wide one.
    const DualString& name = a->file->unicodeFileName;
    r = name.wide != nullptr ? d.SetAnnotString(a->contents, name.wide) : d.SetAnnotString(a->contents, name.ansi);
  }
  if (r < 0) return d.ReportError(kOutOfMemory, operation);
  if ((r = d.TagAnnotation(a, operation)) < 0) return r;
  return a->handle;
}

}  // namespace

// Char is deduced from the string arguments. The A and W forms pass the same operation name, so
// their errors read alike.
EngineResult CPDF::TextAnnotA(double x, double y, double w, double h, const char* author, const char* text,
                              int32_t icon, bool open) {
  return TextAnnot(*this, x, y, w, h, author, text, icon, open, "TextAnnot");
}

EngineResult CPDF::TextAnnotW(double x, double y, double w, double h, const char16_t* author, const char16_t* text,
                              int32_t icon, bool open) {
  return TextAnnot(*this, x, y, w, h, author, text, icon, open, "TextAnnot");
}

EngineResult CPDF::FreeTextAnnotA(double x, double y, double w, double h, const char* author, const char* text,
                                  int32_t align) {
  return FreeTextAnnot(*this, x, y, w, h, author, text, align, "FreeTextAnnot");
}

EngineResult CPDF::FreeTextAnnotW(double x, double y, double w, double h, const char16_t* author,
                                  const char16_t* text, int32_t align) {
  return FreeTextAnnot(*this, x, y, w, h, author, text, align, "FreeTextAnnot");
}

EngineResult CPDF::StampAnnotA(int32_t icon, double x, double y, double w, double h, const char* author,
                               const char* subject, const char* comment) {
  return StampAnnot(*this, icon, x, y, w, h, author, subject, comment, "StampAnnot");
}

EngineResult CPDF::StampAnnotW(int32_t icon, double x, double y, double w, double h, const char16_t* author,
                               const char16_t* subject, const char16_t* comment) {
  return StampAnnot(*this, icon, x, y, w, h, author, subject, comment, "StampAnnot");
}

// Unlike the other markup annotations here, the colour is a parameter and does not come from the
// settings or the graphics state.
EngineResult CPDF::HighlightAnnotA(int32_t subtype, double x, double y, double w, double h, uint32_t color,
                                   const char* author, const char* subject, const char* comment) {
  return HighlightAnnot(*this, subtype, x, y, w, h, color, author, subject, comment, "HighlightAnnot");
}

EngineResult CPDF::HighlightAnnotW(int32_t subtype, double x, double y, double w, double h, uint32_t color,
                                   const char16_t* author, const char16_t* subject, const char16_t* comment) {
  return HighlightAnnot(*this, subtype, x, y, w, h, color, author, subject, comment, "HighlightAnnot");
}

EngineResult CPDF::FileAttachAnnotA(double x, double y, int32_t icon, const char* author, const char* description,
                                    const char* path, bool compress) {
  return FileAttachAnnot(*this, x, y, icon, author, description, path, compress, "FileAttachAnnot");
}

EngineResult CPDF::FileAttachAnnotW(double x, double y, int32_t icon, const char16_t* author,
                                    const char16_t* description, const char16_t* path, bool compress) {
  return FileAttachAnnot(*this, x, y, icon, author, description, path, compress, "FileAttachAnnot");
}

// ---- Links ----------------------------------------------------------------

CLinkAnnot* CPDF::NewLink(int32_t type, double x, double y, double w, double h, const char* operation,
                          EngineResult* error) {
  // Sets *error itself when there is no page. Every null return from this method leaves a code in
  // *error, and the link operations return it as it is.
  CPage* page = AnnotTargetPage(operation, error);
  if (page == nullptr) return nullptr;
  if (!AllFinite(x, y, w, h)) {
    *error = ReportError(kInvalidValue, operation);
    return nullptr;
  }
  // The colour check applies only to a link with a border. With a line width of 0 any fill colour
  // kind is accepted.
  if (gstate.lineWidth > 0 && gstate.fillColor.kind != 0) {
    *error = ReportError(kRgbOnly, operation);
    return nullptr;
  }
  auto* link = static_cast<CLinkAnnot*>(NewAnnot(type, page, x, y, w, h));
  if (link == nullptr) {
    *error = ReportError(kOutOfMemory, operation);
    return nullptr;
  }
  link->color = StrokePacked(*this);
  link->borderWidth = gstate.lineWidth;
  link->highlightMode = linkHighlightMode;
  for (int32_t i = 0; i < gstate.dashPattern.GetCount(); ++i) link->dash.push_back(gstate.dashPattern[i]);
  // On success this leaves 0 in *error. The destination or target is still unset at this point;
  // the caller adds it to the returned link.
  if ((*error = TagAnnotation(link, operation)) < 0) return nullptr;
  return link;
}

// Pages count from 1 for the caller and from 0 in the destination, so page 5 is stored as 4. No
// upper limit is tested here, so the number may lie beyond the pages that exist so far.
EngineResult CPDF::PageLink(double x, double y, double w, double h, int32_t page) {
  static const char kOp[] = "PageLink";
  if (page < 1) return ReportError(kPageDoesNotExist, kOp);
  EngineResult error;
  CLinkAnnot* link = NewLink(kAnnotPageLink, x, y, w, h, kOp, &error);
  if (link == nullptr) return error;
  link->dest.pageIndex = page - 1;
  return link->handle;
}

EngineResult CPDF::PageLink2(double x, double y, double w, double h, int32_t namedDest) {
  static const char kOp[] = "PageLink2";
  // The list of named destinations may not exist yet, so its pointer is tested before its count.
  if (!namedDests || namedDest < 0 || namedDest >= namedDests->entries.GetCount())
    return ReportError(kInvalidHandle, kOp);
  EngineResult error;
  CLinkAnnot* link = NewLink(kAnnotPageLink, x, y, w, h, kOp, &error);
  if (link == nullptr) return error;
  // The link points at the list's entry instead of copying its page and position, so the entry
  // must outlive the link's use of it.
  link->namedDest = namedDests->entries[namedDest];
  return link->handle;
}

EngineResult CPDF::PageLinkEx(double x, double y, double w, double h, int32_t destType, int32_t page, double a,
                              double b, double c, double dv) {
  static const char kOp[] = "PageLinkEx";
  if (page < 1) return ReportError(kPageDoesNotExist, kOp);
  // Covers the destination values only; NewLink checks the rectangle.
  if (!AllFinite(a, b, c, dv)) return ReportError(kInvalidValue, kOp);
  EngineResult error;
  CLinkAnnot* link = NewLink(kAnnotPageLink, x, y, w, h, kOp, &error);
  if (link == nullptr) return error;
  link->dest.pageIndex = page - 1;
  // Sets the fit type, clears the four coordinates and fills those that destType uses, converted
  // with the page coordinates in force now. With top-down coordinates, type 2 and a = 100 store
  // originY - 100 in the first and 0 in the others. The page index is left alone.
  ConvertDestValues(link->dest, destType, a, b, c, dv);
  return link->handle;
}

// Shared by web and file links; type tells them apart. A null target is refused before a link
// exists, while an empty one is accepted.
EngineResult CPDF::TargetLink(int32_t type, double x, double y, double w, double h, const char* target,
                              const char* operation) {
  if (target == nullptr) return ReportError(kNullString, operation);
  EngineResult error;
  CLinkAnnot* link = NewLink(type, x, y, w, h, operation, &error);
  if (link == nullptr) return error;
  // This has to take a copy of the characters, because TargetLinkW frees its buffer right after
  // the call.
  link->target = target;
  return link->handle;
}

EngineResult CPDF::WebLinkA(double x, double y, double w, double h, const char* url) {
  return TargetLink(kAnnotWebLink, x, y, w, h, url, "WebLink");
}

EngineResult CPDF::FileLinkA(double x, double y, double w, double h, const char* path) {
  return TargetLink(kAnnotFileLink, x, y, w, h, path, "FileLink");
}

// Converts the target to single-byte text and continues in TargetLink. Null is refused first,
// since the length is measured before the conversion.
EngineResult CPDF::TargetLinkW(int32_t type, double x, double y, double w, double h, const char16_t* target,
                               const char* operation) {
  if (target == nullptr) return ReportError(kNullString, operation);
  // Targets are written in Windows-1252.
  char* ansi = WToAnsi(target, static_cast<uint32_t>(WStrLen(target)));
  if (ansi == nullptr) return ReportError(kOutOfMemory, operation);
  // The result is held so that the buffer is freed whether or not the link was made.
  const EngineResult r = TargetLink(type, x, y, w, h, ansi, operation);
  MemFree(ansi);
  return r;
}

EngineResult CPDF::WebLinkW(double x, double y, double w, double h, const char16_t* url) {
  return TargetLinkW(kAnnotWebLink, x, y, w, h, url, "WebLink");
}

EngineResult CPDF::FileLinkW(double x, double y, double w, double h, const char16_t* path) {
  return TargetLinkW(kAnnotFileLink, x, y, w, h, path, "FileLink");
}

}  // namespace ZADADU
