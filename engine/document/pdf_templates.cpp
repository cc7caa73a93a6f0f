// Templates (Form XObjects): beginning one inside the open page or
// template, ending it, placing it, and the queries; the opening and closing
// that templates and patterns share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_matrix.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "output/struct_tree.h"

namespace ZADADU {

namespace {

// The scale factors that place templ in a box of width by height: 0 keeps
// the aspect ratio of the other side, -1 the own size mirrored, a negative
// value mirrors.
void PlacementScales(const CPage& templ, double width, double height, double* sx, double* sy) {
  const double w0 = templ.mediaBox[2] - templ.mediaBox[0], h0 = templ.mediaBox[3] - templ.mediaBox[1];
  // Sizes 0 and -1 use a base of 1, so the divisions below turn them into plain factors: 0 by 0
  // gives 1 and 1, and a width of -1 gives -1 / 1 = -1.
  const double baseX = (width == 0 || width == -1) ? 1 : w0, baseY = (height == 0 || height == -1) ? 1 : h0;
  *sx = baseX;
  *sy = baseY;
  // One side given, the other 0: for a template of 200 by 50, width 0 and height 100 make both
  // factors 100 / 50 = 2. The absolute value keeps a mirrored side from mirroring the derived one
  // too.
  if (width == 0 && height != 0) *sx = std::fabs(height) / baseY;
  if (height == 0 && width != 0) *sy = std::fabs(width) / baseX;
  if (width != 0) *sx = width / baseX;
  if (height != 0) *sy = height / baseY;
}

}  // namespace

// Walks the templates and patterns that from uses, directly or through others, and tells whether
// target is among them. An object counts as drawing itself. The placing methods ask this before
// they add a resource, because that resource would otherwise close a cycle of objects drawing each
// other.
bool CPDF::Draws(const CPage* from, const CPage* target) {
  std::vector<const CPage*> pending{from}, seen;
  while (!pending.empty()) {
    const CPage* object = pending.back();
    pending.pop_back();
    if (object == target) return true;
    // A template reached by two ways is expanded once, which also ends the walk should the
    // resources already contain a loop.
    if (std::find(seen.begin(), seen.end(), object) != seen.end()) continue;
    seen.push_back(object);
    for (int32_t kind : {kResTemplate, kResPattern})
      object->VisitResourcesOfKind<CPage>(kind, [&](CPage* used) {
        pending.push_back(used);
        return 0;
      });
  }
  return false;
}

// Shared opening: the parent's graphics state and save marks go onto drawnFrames, then openPage,
// gstate and contentWriter switch to the new object. CloseDrawnObject undoes this in reverse, so
// objects must be closed innermost first.
EngineResult CPDF::OpenDrawnObject(CPage* object, const char* operation) {
  DrawnFrame frame;
  frame.state.reset(new (std::nothrow) CGraphicsState);
  if (!frame.state || frame.state->CopyFrom(gstate) < 0) return ReportError(kOutOfMemory, operation);
  try {
    // The swap leaves the object with the new frame's empty marks and keeps the parent's out of
    // its reach. If push_back throws, frame still owns them and the handler swaps them back.
    frame.saveMarks.swap(saveMarks);
    drawnFrames.push_back(std::move(frame));
  } catch (const std::bad_alloc&) {
    saveMarks.swap(frame.saveMarks);
    return ReportError(kOutOfMemory, operation);
  }
  // The link to the parent has to be set before openPage changes, as CloseDrawnObject finds its
  // way back only through it. It is null when nothing was open.
  object->parentObject = openPage;
  object->header.flags |= kObjInUse;
  object->content.SetBlockSize(allocBy);
  openPage = object;
  gstate.Reset(true);
  // Pattern cells are no content of the structure.
  contentWriter = object->GetContentWriter(&gstate, object->kind == kPageKindPattern ? nullptr : structElem, 0);
  // The frame is already pushed and openPage moved, so the way back is the normal close. With
  // contentWriter null it skips EndPage and only restores the parent.
  if (contentWriter == nullptr) {
    // Back to the parent as if the object had never been opened.
    CloseDrawnObject(operation);
    return ReportError(kOutOfMemory, operation);
  }
  ApplyPageCoords(gstate.pageCoords);
  return 0;
}

// Ends the object's content while openPage still points to it, then brings back the parent with
// its writer, graphics state and save marks. The first error is the one returned; later steps
// still run.
EngineResult CPDF::CloseDrawnObject(const char* operation) {
  CPage* object = openPage;
  EngineResult r = 0;
  if (contentWriter != nullptr) r = EndPage(operation, false);
  // With an abort pending nothing more is touched: openPage and the frame stay as they are.
  if (r < 0 && AbortPending()) return r;
  openPage = object->parentObject;
  contentWriter = openPage != nullptr ? openPage->GetContentWriterIfAny() : nullptr;
  if (!drawnFrames.empty()) {
    DrawnFrame& frame = drawnFrames.back();
    // The coordinate mode is the one setting that outlives the object. A switch to top-down made
    // inside a template stays in force in the parent, while the rest of gstate goes back to the
    // saved copy.
    const int32_t pageCoords = gstate.pageCoords;
    if (gstate.CopyFrom(*frame.state) < 0 && r == 0) r = ReportError(kOutOfMemory, operation);
    gstate.pageCoords = pageCoords;
    saveMarks.swap(frame.saveMarks);
    drawnFrames.pop_back();
  }
  // The mode may have changed and the open object certainly has, so the coordinates are applied
  // again for the parent.
  if (openPage != nullptr) ApplyPageCoords(gstate.pageCoords);
  return r;
}

// Lighter than BeginTemplate: it links the template in as the open object but pushes no frame,
// makes no writer and leaves gstate alone. Null means that the template could not be added or
// named, and openPage is then unchanged.
CPage* CPDF::BeginTemplateObject(bool named) {
  CPage* templ = templates.AddNew();
  if (templ == nullptr) return nullptr;
  templ->kind = kPageKindTemplate;
  templ->listIndex = templates.GetCount() - 1;
  if (named && templ->MakeName(names, "TL") < 0) return nullptr;
  templ->swapFile = swap.get();
  templ->parentObject = openPage;
  openPage = templ;
  return templ;
}

// Returns the template's index in templates, which is the handle the other calls take. The name
// and media box are set before OpenDrawnObject, so the object is complete when the coordinates are
// applied to it.
EngineResult CPDF::BeginTemplate(double width, double height) {
  constexpr const char* kOp = "BeginTemplate";
  if (!outputStream) return ReportError(kNoDocument, kOp);
  if (!AllFinite(width, height)) return ReportError(kInvalidValue, kOp);
  CPage* templ = templates.AddNew();
  if (templ == nullptr) return ReportError(kOutOfMemory, kOp);
  templ->kind = kPageKindTemplate;
  templ->listIndex = templates.GetCount() - 1;
  templ->swapFile = swap.get();
  const double box[4] = {0, 0, width, height};
  if (templ->MakeName(names, "TL") < 0 || templ->SetBox(kBoxMedia, box) < 0) return ReportError(kOutOfMemory, kOp);
  if (const EngineResult r = OpenDrawnObject(templ, kOp); r < 0) return r;
  return templ->listIndex;
}

EngineResult CPDF::BeginTemplateEx(const double* bbox, const PDFMatrix* matrix) {
  constexpr const char* kOp = "BeginTemplateEx";
  if (bbox == nullptr) return ReportError(kNullPointer, kOp);
  if (!AllFinite(bbox[0], bbox[1], bbox[2], bbox[3]) ||
      (matrix != nullptr && !AllFinite(matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f)))
    return ReportError(kInvalidValue, kOp);
  // A bbox of 10, 20, 110, 70 first opens a template of 100 by 50 at the origin; SetBox then moves
  // the box to its real corners. Errors from BeginTemplate are already reported and are passed on
  // as they are.
  const EngineResult handle = BeginTemplate(bbox[2] - bbox[0], bbox[3] - bbox[1]);
  if (handle < 0) return handle;
  CPage* templ = templates[handle];
  if (templ->SetBox(kBoxMedia, bbox) < 0) return ReportError(kOutOfMemory, kOp);
  if (matrix != nullptr) {
    const double m[6] = {matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f};
    if (const EngineResult r = templ->SetMatrix(m); r < 0) return ReportError(r, kOp);
  }
  // Opening applied the coordinates to the box at the origin, so they are applied again for the
  // final one.
  ApplyPageCoords(gstate.pageCoords);
  return handle;
}

EngineResult CPDF::EndTemplate() { return CloseTemplate(false); }

// With closeMarked the content is taken to be inside a marked section that started with /Tx BMC,
// and this closes it. EndTemplate passes false and leaves the content as written.
EngineResult CPDF::CloseTemplate(bool closeMarked) {
  constexpr const char* kOp = "EndTemplate";
  if (openPage == nullptr || openPage->kind != kPageKindTemplate) return ReportError(kNoOpenTemplate, kOp);
  if (closeMarked && contentWriter != nullptr) {
    contentWriter->Finish();
    CStream& content = openPage->content;
    // Eight bytes are just the opening line, so nothing was drawn: the section is dropped instead
    // of being left as an empty pair. Finish has to run before this comparison.
    if (content.GetBufferSize() == 8 && std::memcmp(content.GetPointerAt(0), "/Tx BMC\n", 8) == 0)
      content.SetSize(0);
    else
      content.Write("EMC\n", 4);
  }
  return CloseDrawnObject(kOp);
}

EngineResult CPDF::PlaceTemplate(int32_t handle, double x, double y, double width, double height) {
  constexpr const char* kOp = "PlaceTemplate";
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  if (handle < 0 || handle >= templates.GetCount()) return ReportError(kInvalidHandle, kOp);
  if (!AllFinite(x, y, width, height)) return ReportError(kInvalidValue, kOp);
  CPage* templ = templates[handle];
  // Draws would also be true here, so this test comes first to give the more exact error.
  if (templ == openPage) return ReportError(kSameTemplate, kOp);
  // An open ancestor may be placed into its child, but not the child back.
  if (Draws(templ, openPage)) return ReportError(kDrawsItself, kOp);
  if (openPage->AddResource(templ) < 0) return ReportError(kOutOfMemory, kOp);

  const double w0 = templ->mediaBox[2] - templ->mediaBox[0], h0 = templ->mediaBox[3] - templ->mediaBox[1];
  double sx, sy;
  PlacementScales(*templ, width, height, &sx, &sy);
  // A mirrored template stays inside the box that starts at (x, y).
  if (sx < 0) x -= sx * w0;
  // With sy = -1 and a height of 50, y = 100 becomes 150 and the template reaches back down to
  // 100.
  if (sy < 0) y -= sy * h0;
  // Top-down pages need the template flipped back upright. With y = 100, sy = 1 and a height of
  // 50, its lower edge lands at 150 and its upper edge at 100.
  const PDFMatrix m = gstate.pageCoords == 1 ? PDFMatrix(sx, 0, 0, -sy, x, y + sy * h0) : PDFMatrix(sx, 0, 0, sy, x, y);
  contentWriter->PlaceXObject(m, templ->GetResourceName(), false, false);
  // The placement is noted with the current matrix applied, not in the caller's coordinates.
  PDFMatrix onPage = m;
  onPage.Multiply(contentWriter->ctm);
  NoteTemplatePlaced(templ, onPage);
  return 0;
}

// Takes no position or size: PlaceXObjectInverse supplies the matrix. The placement is noted only
// when that call returns true, but the result is 0 either way.
EngineResult CPDF::PlaceTemplByMatrix(int32_t handle) {
  constexpr const char* kOp = "PlaceTemplByMatrix";
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  if (handle < 0 || handle >= templates.GetCount()) return ReportError(kInvalidHandle, kOp);
  CPage* templ = templates[handle];
  if (templ == openPage) return ReportError(kSameTemplate, kOp);
  if (Draws(templ, openPage)) return ReportError(kDrawsItself, kOp);
  if (openPage->AddResource(templ) < 0) return ReportError(kOutOfMemory, kOp);
  // Destinations into an imported page drawn here lead here, as for
  // PlaceTemplate.
  PDFMatrix onPage;
  if (contentWriter->PlaceXObjectInverse(templ->GetResourceName(), &onPage)) NoteTemplatePlaced(templ, onPage);
  return 0;
}

// Returns bare codes without reporting them, which is left to the caller, and writes the operators
// straight into the content stream.
EngineResult CPDF::PlaceTemplateObject(CPage* templ, double x, double y, double width, double height) {
  if (openPage == nullptr || templ == nullptr) return kNoOpenPage;
  if (Draws(templ, openPage)) return kDrawsItself;
  if (openPage->AddResource(templ) < 0) return kOutOfMemory;
  const double h0 = templ->mediaBox[3] - templ->mediaBox[1];
  double sx, sy;
  PlacementScales(*templ, width, height, &sx, &sy);
  x += originX;
  // Top-down, with originY 800, y 100, height 50 and sy 2, the lower edge is 800 - 100 - 100 =
  // 600, so the upper edge lies at 700, 100 below the origin.
  y = gstate.pageCoords == 1 ? originY - y - h0 * sy : y + originY;
  // What the writer still holds must reach the stream first, or it would come after the template.
  FlushContentWriter();
  openPage->content.Printf("q\n%f 0 0 %f %f %f cm\n%s Do\nQ\n", sx, sy, x, y, templ->GetResourceName());
  return openPage->content.GetError();
}

EngineResult CPDF::DrawTemplate(CPage* templ, const AppearanceColors& owner, const PDFMatrix& m) {
  if (openPage == nullptr || templ == nullptr) return kNoOpenPage;
  if (Draws(templ, openPage)) return kDrawsItself;
  if (openPage->AddResource(templ) < 0) return kOutOfMemory;
  CStream& out = openPage->content;
  // The colours set below end with the closing Q, so the writer's record of the page's colours
  // stays true.
  out.Write("q\n", 2);
  // The owner's colours become the defaults the template's content paints
  // with, where they differ from what the page has set.
  const struct {
    uint32_t color;
    int32_t kind;
    bool fill;
  } paints[] = {{owner.fill, owner.fillKind, true}, {owner.stroke, owner.strokeKind, false}};
  for (const auto& p : paints) {
    ColorValue wanted;
    wanted.Set(p.kind, p.color);
    // A missing colour is never skipped here; it is written as black, even if the page already
    // paints in black.
    if (contentWriter != nullptr && p.color != kNoAppearanceColor &&
        SameColor(wanted, p.fill ? contentWriter->Written().fill : contentWriter->Written().stroke))
      continue;
    if (p.color == kNoAppearanceColor)
      out.Write(p.fill ? "0 g\n" : "0 G\n", 4);
    else
      WriteColorOperatorsNL(out, p.color, p.kind, p.fill);
  }
  out.Printf("%f %f %f %f %f %f cm\n%s Do\nQ\n", m.a, m.b, m.c, m.d, m.e, m.f, templ->GetResourceName());
  return out.GetError();
}

// Only records the placement; nothing is drawn here. A template is listed once, and a repeated
// call succeeds without changing the first position or size.
EngineResult CPDF::AutoTemplate(int32_t handle, double x, double y, double width, double height) {
  constexpr const char* kOp = "AutoTemplate";
  if (handle < 0 || handle >= templates.GetCount()) return ReportError(kInvalidHandle, kOp);
  if (!AllFinite(x, y, width, height)) return ReportError(kInvalidValue, kOp);
  if (!autoTemplates) {
    autoTemplates.reset(new (std::nothrow) CValueArray<AutoTemplateEntry>(10));
    if (!autoTemplates) return ReportError(kOutOfMemory, kOp);
  }
  CPage* templ = templates[handle];
  for (const AutoTemplateEntry& entry : *autoTemplates)
    if (entry.templ == templ) return 0;  // placed where it was first given
  if (autoTemplates->Push({x, y, width, height, templ}) < 0) return ReportError(kOutOfMemory, kOp);
  return 0;
}

// Drops the whole list. The next AutoTemplate makes a new one, so a template can then be given
// another position.
EngineResult CPDF::ClearAutoTemplates() {
  autoTemplates.reset();
  return 0;
}

// Empties the template but keeps it in the list, so the handles of the others stay valid and
// content that already names it draws nothing. Its tagged content leaves the structure tree as
// well.
EngineResult CPDF::DeleteTemplate(int32_t handle) {
  if (handle < 0 || handle >= templates.GetCount()) return ReportError(kInvalidHandle, "DeleteTemplate");
  CPage* templ = templates[handle];
  templ->content.SetSize(0);
  templ->ClearResources();
  if (structTree) structTree->RemoveStreamContent([templ](const CPage* owner) { return owner == templ; });
  return 0;
}

// Counts the templates among the open object's resources, not those of the document.
EngineResult CPDF::GetTemplCount() {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "GetTemplCount");
  int32_t pos = 0, count = 0;
  while (openPage->NextResourceOfKind(&pos, kResTemplate) != nullptr) ++count;
  return count;
}

EngineResult CPDF::GetTemplHandle() {
  if (openPage == nullptr || openPage->kind != kPageKindTemplate)
    return ReportError(kNoOpenTemplate, "GetTemplHandle");
  return openPage->listIndex;
}

// Errors come back through the same double as negative codes, so callers must test the sign before
// using the width.
double CPDF::GetTemplWidth(int32_t handle) {
  constexpr const char* kOp = "GetTemplWidth";
  if (!outputStream) return ReportError(kNoDocument, kOp);
  if (handle < 0 || handle >= templates.GetCount()) return ReportError(kInvalidHandle, kOp);
  return templates[handle]->mediaBox[2] - templates[handle]->mediaBox[0];
}

double CPDF::GetTemplHeight(int32_t handle) {
  constexpr const char* kOp = "GetTemplHeight";
  if (!outputStream) return ReportError(kNoDocument, kOp);
  if (handle < 0 || handle >= templates.GetCount()) return ReportError(kInvalidHandle, kOp);
  return templates[handle]->mediaBox[3] - templates[handle]->mediaBox[1];
}

}  // namespace ZADADU
