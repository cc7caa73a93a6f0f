// 3D annotations: U3D artwork embedded with a poster drawn from an image,
// its views, their projections and backgrounds, and the action that
// switches views. A view handle is the view record itself; only records
// this document holds are taken back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/annotation.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr EngineResult kRgbOnly = MakeError(kErrFont, 133);
// "Field of view (FOV) must be between 0 and 180 for perspective views, ..."
constexpr EngineResult kBadFieldOfView = MakeError(kErrState, 331);
// "The 3D View handle must not be NULL!"
constexpr EngineResult kNullView = MakeError(kErrState, 332);
// An exclusive bound: a file of exactly INT32_MAX bytes is already refused, so a size that passes
// fits the uint32_t that ReadFrom is given.
constexpr int64_t kMaxArtworkSize = INT32_MAX;

}  // namespace

// Compares addresses only and does not read through the handle, so a stale pointer can be tested
// without touching it. Default views are found in views3D, the others in the list of the stream
// they were added to; a new place to store views must be searched here too, or its handles are
// refused.
bool CPDF::Is3DView(const View3D* view) const noexcept {
  if (view == nullptr) return false;
  for (const View3D* v : views3D)
    if (v == view) return true;
  for (const C3DStream* stream : streams3D)
    for (const View3D* v : stream->views)
      if (v == view) return true;
  return false;
}

EngineResult CPDF::Create3DAnnot(double x, double y, double w, double h, const char* author, const char* name,
                                 const char* u3dFile, const char* imageFile) {
  static const char kOp[] = "Create3DAnnot";
  EngineResult error;
  CPage* page = AnnotTargetPage(kOp, &error);
  if (page == nullptr) return error;
  // The poster is drawn at this size: it must be one that can be drawn.
  if (!AllFinite(x, y, w, h) || !(w > 0) || !(h > 0) || w > 1e6 || h > 1e6) return ReportError(kInvalidValue, kOp);
  if (gstate.fillColor.kind != 0) return ReportError(kRgbOnly, kOp);
  // The argument checks stand above this line so that a refused value adds no annotation to the
  // page.
  auto* a = static_cast<C3DAnnot*>(NewAnnot(kAnnot3D, page, x, y, w, h));
  if (a == nullptr) return ReportError(kOutOfMemory, kOp);
  if (SetAnnotString(a->author, author) < 0 || SetAnnotString(a->contents, "3D Model") < 0 ||
      SetAnnotString(a->uniqueName, name) < 0)
    return ReportError(kOutOfMemory, kOp);
  // The look is copied from the graphics state as it is now; later changes to the dash pattern,
  // line width or colors do not reach this annotation.
  for (int32_t i = 0; i < gstate.dashPattern.GetCount(); ++i) a->dash.push_back(gstate.dashPattern[i]);
  a->borderWidth = gstate.lineWidth;
  a->backColor = static_cast<int32_t>(PackColor(gstate.strokeColor));
  a->color = fieldBackColor;
  a->opacity = gstate.opacity;

  // The artwork, read whole.
  C3DStream* stream = streams3D.Push(new (std::nothrow) C3DStream);
  if (stream == nullptr) return ReportError(kOutOfMemory, kOp);
  CStream file;
  if (u3dFile == nullptr || *u3dFile == 0 || !file.OpenA(u3dFile, "rb", 64)) return ReportError(kCannotOpenFile, kOp);
  const int64_t size = file.FileSize();
  if (size < 0) return ReportError(kCannotOpenFile, kOp);
  if (size >= kMaxArtworkSize) return ReportError(kInvalidValue, kOp);
  // An empty file is accepted: with size 0 nothing is read and the stream's data stays empty.
  if (size > 0 && stream->data.ReadFrom(&file, static_cast<uint32_t>(size)) < 0) return ReportError(kOutOfMemory, kOp);
  file.Close();
  // Linked only after the whole file was read. An earlier return leaves the annotation without a
  // stream, which is the case Create3DView tests for.
  a->stream = stream;
  a->refDict = 0;
  a->activation.reset(new (std::nothrow) Activation3D);
  if (!a->activation) return ReportError(kOutOfMemory, kOp);
  a->activation->deactiveState = 2;  // instantiated

  // The poster: the image inside the border, the box over it.
  const int32_t rotation = page->rotate;
  // The result is either a negative error or an index into templates. The template is still open
  // afterwards, so the box drawn below lands on top of the image, and EndTemplate has to follow.
  const EngineResult poster = ImageTemplateFromFile(w, h, a->borderWidth, imageFile);
  if (poster < 0) return poster;
  CPage* templ = templates[poster];
  if (rotation != 0) templ->SetRotationMatrix(rotation, w, h);
  a->appearance = templ;
  DrawAnnotBox(a, StrokeColorKind(), w, h, false);
  if (const EngineResult r = EndTemplate(); r < 0) return r;

  // Raises the version but never lowers it: a document at 3 goes to 5, one at 7 stays at 7.
  pdfVersion = std::max(pdfVersion, 5);
  if (const EngineResult r = TagAnnotation(a, kOp); r < 0) return r;
  return a->handle;
}

View3D* CPDF::Create3DView(int32_t handle, const char* name, bool isDefault, const double* c2w, double centerOfOrbit,
                           int32_t renderMode, int32_t lighting) {
  static const char kOp[] = "Create3DView";
  CAnnotation* annot = AnnotAt(handle);
  // An annotation whose artwork could not be read has no views.
  if (annot == nullptr || annot->type != kAnnot3D || static_cast<C3DAnnot*>(annot)->stream == nullptr) {
    ReportError(kInvalidHandle, kOp);
    return nullptr;
  }
  auto* a = static_cast<C3DAnnot*>(annot);
  if (name == nullptr || *name == 0) {
    ReportError(kNullString, kOp);
    return nullptr;
  }
  bool finite = AllFinite(centerOfOrbit);
  // A matrix, when given, must have 12 readable values. They are tested before any view is made or
  // changed, so a refused matrix leaves an existing default view as it was.
  for (int i = 0; c2w != nullptr && i < 12; ++i) finite = finite && AllFinite(c2w[i]);
  if (!finite) {
    ReportError(kInvalidValue, kOp);
    return nullptr;
  }
  View3D* view = nullptr;
  if (isDefault) {
    // One default view per annotation: later calls change it.
    if (!a->view) {
      a->view.reset(new (std::nothrow) ViewSelector);
      if (a->view) a->view->letter[0] = 'D';
    }
    // A selector that already holds a view of kind 0 keeps it, so a second default call for the
    // same annotation returns the same handle with new values. Otherwise a new record is made in
    // views3D.
    if (a->view && (a->view->kind != 0 || a->view->view == nullptr)) {
      a->view->kind = 0;
      a->view->view = views3D.Push(new (std::nothrow) View3D);
    }
    view = a->view ? a->view->view : nullptr;
  } else {
    view = a->stream->views.AddNew();
  }
  if (view == nullptr) {
    ReportError(kOutOfMemory, kOp);
    return nullptr;
  }
  if (c2w != nullptr) {
    view->matrixSource = 1;
    // The array of an earlier call is reused. The values are copied, so the caller's matrix need
    // not outlive the call.
    if (!view->c2w) view->c2w.reset(new (std::nothrow) double[12]);
    if (!view->c2w) {
      ReportError(kOutOfMemory, kOp);
      return nullptr;
    }
    std::memcpy(view->c2w.get(), c2w, 12 * sizeof(double));
  } else {
    view->matrixSource = 2;  // the artwork's own
    // A default view that is changed may still hold a matrix from an earlier call; it is dropped
    // to agree with matrixSource.
    view->c2w.reset();
  }
  if (view->externalName.SetA(name, static_cast<uint32_t>(std::strlen(name))) < 0) {
    ReportError(kOutOfMemory, kOp);
    return nullptr;
  }
  view->centerOfOrbit = centerOfOrbit;
  view->renderMode = renderMode;
  view->lighting = lighting;
  return view;
}

EngineResult CPDF::Create3DProjection(View3D* view, int32_t type, int32_t scaleType, double scale, double angle) {
  static const char kOp[] = "Create3DProjection";
  if (view == nullptr) return ReportError(kNullView, kOp);
  if (!Is3DView(view)) return ReportError(kInvalidHandle, kOp);
  if (!AllFinite(scale, angle)) return ReportError(kInvalidValue, kOp);
  // Type 1 takes 0 to 180, both ends included; other types take any value from 0 up. An angle of
  // 200 is refused for type 1 but becomes an orthoScale of 200 for type 0.
  if (type == 1 ? !(angle >= 0 && angle <= 180) : !(angle >= 0)) return ReportError(kBadFieldOfView, kOp);
  if (!view->projection) view->projection.reset(new (std::nothrow) Projection3D);
  // The scaling is allocated before any value is set, so running out of memory leaves the values
  // of an existing projection unchanged.
  std::unique_ptr<Projection3D::Scaling> scaling(new (std::nothrow) Projection3D::Scaling);
  if (!view->projection || !scaling) return ReportError(kOutOfMemory, kOp);
  Projection3D& p = *view->projection;
  p.clipping = 0;
  // Only type 1 is a perspective projection.
  p.perspective = type == 1 ? 1 : 0;
  (type == 1 ? p.fov : p.orthoScale) = angle;
  scaling->kind = scaleType;
  scaling->value = scale;
  p.scaling = std::move(scaling);
  return 0;
}

EngineResult CPDF::Create3DBackground(View3D* view, uint32_t color) {
  static const char kOp[] = "Create3DBackground";
  if (view == nullptr) return ReportError(kNullView, kOp);
  if (!Is3DView(view)) return ReportError(kInvalidHandle, kOp);
  // A second call reuses the record and replaces its color.
  if (!view->background) view->background.reset(new (std::nothrow) Background3D);
  if (!view->background) return ReportError(kOutOfMemory, kOp);
  view->background->colorKind = 0;
  view->background->color = color;
  return 0;
}

EngineResult CPDF::Create3DGotoViewAction(int32_t handle, View3D* view, int32_t namedView) {
  static const char kOp[] = "Create3DGotoViewAction";
  CAnnotation* annot = AnnotAt(handle);
  if (annot == nullptr) return ReportError(kInvalidHandle, kOp);
  if (view != nullptr && !Is3DView(view)) return ReportError(kInvalidHandle, kOp);
  CAction* action = NewAction(kActGoTo3DView);
  if (action == nullptr) return ReportError(kOutOfMemory, kOp);
  // The action keeps the address of the id, not its value, so the annotation record must stay in
  // place as long as the action is used. The same holds for the view's id below.
  action->targetAnnot = &annot->id;
  if (view != nullptr) {
    action->view = &view->id;
  } else {
    static const char kLetters[] = "DFLNP";
    // Used only without a view: 0 gives D, 1 F, 2 L, 3 N and 4 P; any other number is stored as 0
    // and raises no error.
    action->param = namedView >= 0 && namedView <= 4 ? kLetters[namedView] : 0;
  }
  return actions.GetCount() - 1;
}

}  // namespace ZADADU
