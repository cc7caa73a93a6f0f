// Signature fields: the caller's own text layer and the place of the
// validity icon in the signed appearance.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/pdf.h"
#include "foundation/alloc.h"
#include "foundation/error_codes.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// The field's width and height as its appearance sees them: turned fields
// swap the two.
void FieldSize(const CField* field, double* w, double* h) {
  *w = std::fabs(field->rect[2] - field->rect[0]);
  *h = std::fabs(field->rect[3] - field->rect[1]);
  // The sign and full turns do not matter: -90 and 450 both count as 90. A half turn leaves the
  // sides as they are.
  const int32_t turn = std::abs(field->orientation) % 360;
  if (turn == 90 || turn == 270) std::swap(*w, *h);
}

}  // namespace

EngineResult CPDF::NameSigLayer(CPage* templ, const char* name) {
  const size_t n = std::strlen(name);
  auto* copy = static_cast<char*>(MemAlloc(n + 1));
  if (copy == nullptr) return kOutOfMemory;
  std::memcpy(copy, name, n + 1);
  // The old name is freed after the copy exists, so a failed allocation leaves the layer with its
  // former name.
  MemFree(templ->header.name);
  templ->header.name = copy;
  // The masked bits carry the length of the name and must change with it; the other flags are
  // kept.
  templ->header.flags = (templ->header.flags & ~kObjNumberMask) | (static_cast<uint32_t>(n) & kObjNumberMask);
  return 0;
}

void CPDF::SigFieldSize(const CField* field, double* w, double* h) { FieldSize(field, w, h); }

EngineResult CPDF::CreateSigFieldAP(int32_t handle) {
  static const char kOp[] = "CreateSigFieldAP";
  CField* field = acroForm.At(handle);
  if (field == nullptr || field->type != kFieldSignature || !field->InUse()) return ReportError(kInvalidHandle, kOp);
  double w = 0, h = 0;
  const EngineResult templ = GetFieldRectSize(field, w, h);
  if (templ < 0) return templ;
  CPage* layer = templates[templ];
  if (NameSigLayer(layer, "/n2") < 0) return ReportError(kOutOfMemory, kOp);
  // The layer serves twice: as the whole face while the field is unsigned, and as layer n2 inside
  // the signed face.
  field->appearance = layer;
  field->sigTextLayer = layer;
  field->sigLayered = 0;
  // The template is still open here; the caller draws into it and then ends it.
  return templ;
}

EngineResult CPDF::PlaceSigFieldValidateIcon(int32_t handle, double x, double y, double width, double height) {
  static const char kOp[] = "PlaceSigFieldValidateIcon";
  CField* field = acroForm.At(handle);
  if (field == nullptr || !field->InUse()) return ReportError(kInvalidHandle, kOp);
  if (field->type != kFieldSignature) return ReportError(kWrongFieldType, kOp);
  double w = 0, h = 0;
  // The limits are those of the turned field: one of 200 by 50 turned by 90 takes an icon within
  // 50 by 200. Touching the far edge is allowed.
  FieldSize(field, &w, &h);
  if (!AllFinite(x, y, width, height) || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > w ||
      y + height > h)
    return ReportError(kInvalidValue, kOp);
  field->sigIconRect[0] = x;
  field->sigIconRect[1] = y;
  // Stored as corners, not as a size; CreateSigFieldAppearance subtracts x and y again to get
  // width and height.
  field->sigIconRect[2] = x + width;
  field->sigIconRect[3] = y + height;
  field->hasSigIconRect = 1;
  field->sigLayered = 0;
  return 0;
}

}  // namespace ZADADU
