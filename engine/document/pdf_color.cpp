// The document's colour operations: fill and stroke colours, the choice
// of device or created colour spaces, their creation and queries, colour
// conversion, separation information, opacity and the dash pattern.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "document/pdf.h"
#include "foundation/alloc.h"
#include "foundation/color_convert.h"
#include "foundation/error_codes.h"
#include "foundation/number_parse.h"
#include "foundation/pdf_matrix.h"
#include "output/page.h"

namespace ZADADU {
namespace {

// Upper limit for the names passed to CreateDeviceNColorSpace; 33 names are refused.
constexpr int32_t kMaxColorants = 32;
// Size of the parse buffer in SetLineDashPattern. Both dash methods drop values past the 64th
// instead of reporting an error.
constexpr int32_t kMaxDashValues = 64;

bool IsDeviceNType(int32_t type) { return type == kCsDeviceN || type == kCsNChannel; }

// Binds a colour to a created space with its default components.
void SetColorSpaceDefaultColor(ColorValue& color, CColorSpace* space) {
  // The count is held within 0 to 32 whatever the space reports. The whole component array is
  // filled, not just the first count entries, with 255 (full ink) for CMYK, Separation and DeviceN
  // types and with 0 for the others.
  color.kind = space->type;
  color.colorSpace = space;
  color.count = std::min(std::max(space->GetComponentCount(), 0), 32);
  const bool ink = space->type == kCsDeviceCMYK || space->type == kCsSeparation || IsDeviceNType(space->type);
  std::memset(color.components, ink ? 255 : 0, sizeof color.components);
}

// Kinds other than CMYK and gray, unknown ones included, select RGB. Clearing colorSpace ends the
// link to a created space; the component bytes stay as they were.
void SelectDeviceKind(ColorValue& color, int32_t kind) {
  color.colorSpace = nullptr;
  if (kind == kCsDeviceCMYK) {
    color.kind = kCsDeviceCMYK;
    color.count = 4;
  } else if (kind == kCsDeviceGray) {
    color.kind = kCsDeviceGray;
    color.count = 1;
  } else {
    color.kind = kCsDeviceRGB;
    color.count = 3;
  }
}

// Gives a created space its name and puts it in the list; returns the
// handle, or kOutOfMemory (the space freed).
EngineResult AddSpace(DocumentColors& colors, ResourceNameSource& names, CColorSpace* space) {
  // Owns the space until the list takes it, so a failed MakeName frees it. Callers give up
  // ownership with the call and must not free the space after an error.
  std::unique_ptr<CColorSpace> owned(space);
  if (owned->MakeName(names, "CS") < 0) return kOutOfMemory;
  if (colors.spaces.Push(owned.release()) == nullptr) return kOutOfMemory;
  return colors.spaces.GetCount() - 1;
}

// The counterpart of AddSpace for functions, returning the index in the function list. A caller
// whose next step fails takes the function off again with PopDelete, which works only while it is
// still the last element.
EngineResult AddFunction(DocumentColors& colors, CPDFFunction* function) {
  if (colors.functions.Push(function) == nullptr) return kOutOfMemory;
  return colors.functions.GetCount() - 1;
}

// Removes the last element of the list when it is object.
template <class T>
void DropLast(CObjList<T>& list, const T* object) {
  if (list.Last() == object) list.PopDelete();
}

}  // namespace

// ---- Fill and stroke colours ----

EngineResult CPDF::SetFillColor(uint32_t color) {
  // A packed colour has 32 bits, room for four components of a byte each. A colour in a space with
  // more components has to be set through SetFillColorEx.
  if (gstate.fillColor.count > 4) return ReportError(kComponentMismatch, "SetFillColor");
  // A plain colour replaces a pattern, so the pattern and its colour are dropped before the new
  // value is stored. This happens only after the check above, so a refused call keeps the pattern.
  gstate.fillPattern = nullptr;
  gstate.fillPatternColor = 0;
  SetColorFromPacked(gstate.fillColor, color);
  return 0;
}

EngineResult CPDF::SetStrokeColor(uint32_t color) {
  if (gstate.strokeColor.count > 4) return ReportError(kComponentMismatch, "SetStrokeColor");
  gstate.strokePattern = nullptr;
  gstate.strokePatternColor = 0;
  SetColorFromPacked(gstate.strokeColor, color);
  return 0;
}

EngineResult CPDF::SetFillColorEx(const uint8_t* values, int32_t count) {
  // The count must match the current fill space exactly, for example 4 after CMYK was selected.
  // Null values with a matching count leave the colour as it is and still return 0.
  if (count != gstate.fillColor.count) return ReportError(kComponentMismatch, "SetFillColorEx");
  if (values != nullptr && count > 0) std::memcpy(gstate.fillColor.components, values, static_cast<size_t>(count));
  return 0;
}

EngineResult CPDF::SetStrokeColorEx(const uint8_t* values, int32_t count) {
  if (count != gstate.strokeColor.count) return ReportError(kComponentMismatch, "SetStrokeColorEx");
  if (values != nullptr && count > 0) std::memcpy(gstate.strokeColor.components, values, static_cast<size_t>(count));
  return 0;
}

EngineResult CPDF::SetColors(uint32_t color) {
  // The fill colour is set first, and a refusal there ends the call before the stroke colour is
  // touched.
  const EngineResult r = SetFillColor(color);
  if (r < 0) return r;
  return SetStrokeColor(color);
}

uint32_t CPDF::GetFillColor() const noexcept { return PackColor(gstate.fillColor); }
uint32_t CPDF::GetStrokeColor() const noexcept { return PackColor(gstate.strokeColor); }

// ---- Choosing spaces ----

EngineResult CPDF::SetFillColorSpace(int32_t kind) {
  SelectDeviceKind(gstate.fillColor, kind);
  // The transparent colour follows the fill space to that space's white: full RGB, no ink in CMYK,
  // 255 in gray. Another kind selects RGB above but leaves the transparent colour alone.
  if (kind == kCsDeviceRGB) transparentColor = 0xFFFFFF;
  if (kind == kCsDeviceCMYK) transparentColor = 0;
  if (kind == kCsDeviceGray) transparentColor = 255;
  return 0;
}

EngineResult CPDF::SetStrokeColorSpace(int32_t kind) {
  // Unlike the fill method, this one does not touch transparentColor, so SetColorSpace gets its
  // transparent colour from the fill call alone.
  SelectDeviceKind(gstate.strokeColor, kind);
  return 0;
}

EngineResult CPDF::SetColorSpace(int32_t kind) {
  SetFillColorSpace(kind);
  return SetStrokeColorSpace(kind);
}

// For callers that need both device spaces switched while the current transparent colour stays.
void CPDF::SetColorSpaceKeepTransparent(int32_t kind) noexcept {
  SelectDeviceKind(gstate.fillColor, kind);
  SelectDeviceKind(gstate.strokeColor, kind);
}

EngineResult CPDF::SetExtColorSpace(int32_t handle) {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "SetExtColorSpace");
  // The cast to unsigned catches negative handles in the same test: -1 becomes 4294967295, which
  // is never below the count. The other handle checks here work the same way.
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(colors.spaces.GetCount()))
    return ReportError(kInvalidHandle, "SetExtColorSpace");
  CColorSpace* space = colors.spaces[handle];
  // Fill and stroke take the space together. The colour values point at the space itself, which
  // the colour list owns, so FreeColors has to reset them before it deletes the spaces.
  SetColorSpaceDefaultColor(gstate.fillColor, space);
  SetColorSpaceDefaultColor(gstate.strokeColor, space);
  gstate.fillPattern = gstate.strokePattern = nullptr;
  // Chosen by family and not by type. A family that is not listed leaves the transparent colour as
  // it was.
  switch (space->GetFamily()) {
    case kCsDeviceCMYK:
    case kCsSeparation:
    case kCsDeviceN:
    case kCsNChannel: transparentColor = 0; break;
    case kCsDeviceGray:
    case kCsCalGray: transparentColor = 255; break;
    case kCsLab: transparentColor = 0x808064; break;
    case kCsDeviceRGB:
    case kCsCalRGB: transparentColor = 0xFFFFFF; break;
    case kCsICCBased: {
      // An ICC profile tells only its number of components here, so the choice follows that: 1 is
      // treated as gray, 3 as RGB and 4 as CMYK. Another count changes nothing.
      const int32_t n = space->GetComponentCount();
      if (n == 1) transparentColor = 255;
      if (n == 3) transparentColor = 0xFFFFFF;
      if (n == 4) transparentColor = 0;
      break;
    }
    default: break;
  }
  return 0;
}

EngineResult CPDF::SetTransparentColor(uint32_t color) noexcept {
  transparentColor = static_cast<int32_t>(color);
  return 0;
}

// ---- Creating spaces ----

EngineResult CPDF::CreateCIEColorSpace(int32_t type, const float* whitePoint, const float* blackPoint,
                                       const float* gamma, const float* matrix) {
  static const char* const kOp = "CreateCIEColorSpace";
  // Written as !(x > 0) so that NaN is refused along with zero and negative values; infinity needs
  // the separate test. The middle value is not read, because PDF fixes the Y of a white point at
  // 1.
  if (whitePoint == nullptr || !(whitePoint[0] > 0) || !(whitePoint[2] > 0) || !std::isfinite(whitePoint[0]) ||
      !std::isfinite(whitePoint[2]))
    return ReportError(kBadParameter, kOp, "WhitePoint");
  if (blackPoint != nullptr)
    for (int i = 0; i < 3; ++i)
      if (!(blackPoint[i] >= 0) || !std::isfinite(blackPoint[i])) return ReportError(kBadParameter, kOp, "BlackPoint");
  // Holds the space as its base type, so that the white and black point can be set once below for
  // all three types and an early return frees it.
  std::unique_ptr<CCIEColorSpace> space;
  switch (type) {
    case kCsCalGray: {
      auto* calGray = new CCalGrayColorSpace();
      space.reset(calGray);
      if (gamma != nullptr) {
        // CalGray reads a single gamma value and ignores matrix. The flag records that a value was
        // given by the caller, apart from the default.
        calGray->gamma = gamma[0];
        calGray->cieFlags |= CCIEColorSpace::kGammaSet;
      }
      break;
    }
    case kCsCalRGB: {
      auto* calRgb = new CCalRGBColorSpace();
      space.reset(calRgb);
      if (gamma != nullptr) {
        // Here gamma must point to as many floats as the member array holds, since the copy takes
        // its size from the destination. The same goes for matrix.
        std::memcpy(calRgb->gamma, gamma, sizeof calRgb->gamma);
        calRgb->cieFlags |= CCIEColorSpace::kGammaSet;
      }
      if (matrix != nullptr) {
        std::memcpy(calRgb->matrix, matrix, sizeof calRgb->matrix);
        calRgb->cieFlags |= CCIEColorSpace::kMatrixSet;
      }
      break;
    }
    case kCsLab: {
      auto* lab = new CLabColorSpace();
      space.reset(lab);
      if (gamma != nullptr) {
        // For Lab the gamma parameter carries the range: the limits of a and b, four floats. A
        // caller passing fewer would have memory read past its array.
        std::memcpy(lab->range, gamma, sizeof lab->range);
        lab->cieFlags |= CCIEColorSpace::kRangeSet;
      }
      break;
    }
    default: return ReportError(kUndefinedEnum, kOp);
  }
  // Only X and Z are copied; the Y value stays as the constructor set it.
  space->whitePoint[0] = whitePoint[0];
  space->whitePoint[2] = whitePoint[2];
  if (blackPoint != nullptr) {
    std::memcpy(space->blackPoint, blackPoint, sizeof space->blackPoint);
    space->cieFlags |= CCIEColorSpace::kBlackPointSet;
  }
  const EngineResult handle = AddSpace(colors, names, space.release());
  if (handle < 0) return ReportError(handle, kOp);
  return handle;
}

// Returns a Lab space that the colour list owns, reusing one whose white point and range match
// byte for byte. A space with a black point is passed over, since this method creates spaces
// without one. Unlike the Create methods it throws when memory runs out, so callers need no null
// check.
CLabColorSpace* CPDF::FindOrCreateLabColorSpace(const float whitePoint[3], const float range[4]) {
  for (CColorSpace* space : colors.spaces) {
    if (space->type != kCsLab) continue;
    auto* lab = static_cast<CLabColorSpace*>(space);
    if ((lab->cieFlags & CCIEColorSpace::kBlackPointSet) == 0 &&
        std::memcmp(lab->whitePoint, whitePoint, sizeof lab->whitePoint) == 0 &&
        std::memcmp(lab->range, range, sizeof lab->range) == 0)
      return lab;
  }
  auto* lab = new CLabColorSpace();
  std::memcpy(lab->whitePoint, whitePoint, sizeof lab->whitePoint);
  std::memcpy(lab->range, range, sizeof lab->range);
  lab->cieFlags |= CCIEColorSpace::kRangeSet;
  if (AddSpace(colors, names, lab) < 0) throw CDrvException(kOutOfMemory);
  return lab;
}

namespace {

// The alternate (or base) of a new space: a device space for kinds 0-2,
// the space at handle for the created kinds; null with the code set.
CColorSpace* FindAlternate(DocumentColors& colors, int32_t kind, int32_t handle, bool allowTint,
                           EngineResult* code) {
  // The device spaces are tried first, and for them the handle is ignored.
  if (CColorSpace* device = colors.Device(kind)) return device;
  // Relies on the order of the kind constants, with CalGray to ICCBased and Separation to NChannel
  // each forming an unbroken run. Only an Indexed base may come from the second run; the alternate
  // of a Separation or DeviceN space may not, as PDF forbids special spaces there.
  const bool created = (kind >= kCsCalGray && kind <= kCsICCBased) ||
                       (allowTint && kind >= kCsSeparation && kind <= kCsNChannel);
  if (!created) {
    *code = allowTint ? kUndefinedEnum : kBadAlternateSpace;
    return nullptr;
  }
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(colors.spaces.GetCount())) {
    *code = kInvalidHandle;
    return nullptr;
  }
  CColorSpace* space = colors.spaces[handle];
  // The caller names both the kind and the handle, and they must agree, so a handle to a Lab space
  // passed with the ICCBased kind is refused.
  if (space->GetFamily() != kind) {
    *code = allowTint ? kBadAlternateSpace : kInvalidHandle;
    return nullptr;
  }
  return space;
}

}  // namespace

EngineResult CPDF::CreateIndexedColorSpace(int32_t baseKind, int32_t handle, const void* table, int32_t count) {
  static const char* const kOp = "CreateIndexedColorSpace";
  if (table == nullptr) return ReportError(kNullPointer, kOp);
  // An index is one byte, so a palette has at most 256 entries. The PDF entry stores the highest
  // index, so 256 colours give a hival of 255.
  if (count < 1 || count > 256) return ReportError(kInvalidValue, kOp);
  EngineResult code = 0;
  CColorSpace* base = FindAlternate(colors, baseKind, handle, true, &code);
  if (base == nullptr) return ReportError(code, kOp);
  auto space = std::make_unique<CIndexedColorSpace>();
  space->base = base;
  space->hival = count - 1;
  // The table must supply count times the component count in bytes: 16 colours over an RGB base
  // are 48 bytes. The product is formed in 64 bits, so it cannot overflow before it is used.
  const int64_t bytes = static_cast<int64_t>(count) * std::max(base->GetComponentCount(), 0);
  if (bytes > 0 && space->lookup.Write(table, static_cast<uint32_t>(bytes)) < 0)
    return ReportError(kOutOfMemory, kOp);
  const EngineResult result = AddSpace(colors, names, space.release());
  if (result < 0) return ReportError(result, kOp);
  // The base is marked only after the new space is in the list, so a failed call does not leave it
  // marked as used.
  base->MarkInUse();
  return result;
}

EngineResult CPDF::CreateSeparationCS(const char* colorant, int32_t altKind, int32_t handle, uint32_t altColor) {
  static const char* const kOp = "CreateSeparationCS";
  if (colorant == nullptr || *colorant == 0) return ReportError(kNullString, kOp);
  EngineResult code = 0;
  CColorSpace* alternate = FindAlternate(colors, altKind, handle, false, &code);
  if (alternate == nullptr) return ReportError(code, kOp);
  auto space = std::make_unique<CSeparationColorSpace>();
  if (space->colorant.Set(colorant, static_cast<uint32_t>(std::strlen(colorant)), false) < 0)
    return ReportError(kOutOfMemory, kOp);
  auto tint = std::make_unique<CSampledFunction>();
  // The tint transform maps the single tint to the alternate space, so it needs the component
  // count of that space and whether it is Lab, where the components are encoded differently.
  const EngineResult r =
      tint->InitTintTransform(altColor, alternate->GetComponentCount(), alternate->GetFamily() == kCsLab);
  if (r < 0) return ReportError(r, kOp);
  space->alternate = alternate;
  // The space keeps a plain pointer while the function list becomes the owner in the next step.
  // The function must therefore live as long as the space.
  space->tintTransform = tint.get();
  if (AddFunction(colors, tint.release()) < 0) return ReportError(kOutOfMemory, kOp);
  const EngineResult result = AddSpace(colors, names, space.release());
  if (result < 0) {
    // The function was pushed just before and is still the last element. AddSpace has already
    // freed the space that pointed to it, so it can be deleted.
    colors.functions.PopDelete();
    return ReportError(result, kOp);
  }
  alternate->MarkInUse();
  return result;
}

EngineResult CPDF::CreateDeviceNColorSpace(const char* const* colorants, int32_t count, const char* postScript,
                                           int32_t altKind, int32_t handle) {
  static const char* const kOp = "CreateDeviceNColorSpace";
  if (colorants == nullptr || count < 1) return ReportError(kNullString, kOp);
  if (count > kMaxColorants) return ReportError(kTooManyColorants, kOp);
  // All names are checked before anything is allocated, so one empty name refuses the whole call.
  for (int32_t i = 0; i < count; ++i)
    if (colorants[i] == nullptr || *colorants[i] == 0) return ReportError(kNullString, kOp);
  EngineResult code = 0;
  CColorSpace* alternate = FindAlternate(colors, altKind, handle, false, &code);
  if (alternate == nullptr) return ReportError(code, kOp);
  auto space = std::make_unique<CDeviceNColorSpace>();
  space->colorants.SetGrowBy(count);
  for (int32_t i = 0; i < count; ++i)
    if (space->AddColorantName(colorants[i], static_cast<uint32_t>(std::strlen(colorants[i]))) < 0)
      return ReportError(kOutOfMemory, kOp);
  auto tint = std::make_unique<CPostScriptFunction>();
  if (postScript != nullptr && tint->program.Write(postScript, static_cast<uint32_t>(std::strlen(postScript))) < 0)
    return ReportError(kOutOfMemory, kOp);
  space->alternate = alternate;
  space->tintTransform = tint.get();
  // Both go into their lists first so that a failure removes them again.
  CPostScriptFunction* function = tint.get();
  if (AddFunction(colors, tint.release()) < 0) return ReportError(kOutOfMemory, kOp);
  const EngineResult result = AddSpace(colors, names, space.release());
  if (result < 0) {
    colors.functions.PopDelete();
    return ReportError(result, kOp);
  }
  // The function gets one input per colorant and one output per component of the alternate space:
  // three colorants over CMYK make 3 inputs and 4 outputs. The local pointer is needed because
  // tint gave up ownership above.
  const EngineResult r =
      function->InitDomainRange(count, alternate->GetComponentCount(), alternate->GetFamily() == kCsLab);
  if (r != 0) {
    // The space goes first because it points to the function. Both are still the last elements of
    // their lists, since nothing was added after them.
    colors.spaces.PopDelete();
    colors.functions.PopDelete();
    // A specific error code is passed on; -1 and positive results say nothing more and become
    // kCalculatorError.
    return ReportError(r < 0 && r != -1 ? r : kCalculatorError, kOp);
  }
  alternate->MarkInUse();
  return result;
}

EngineResult CPDF::AddDeviceNProcessColorants(int32_t handle, const char* const* names, int32_t count,
                                              int32_t processKind, int32_t processHandle) {
  static const char* const kOp = "AddDeviceNProcessColorants";
  const int32_t spaceCount = colors.spaces.GetCount();
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(spaceCount) || !IsDeviceNType(colors.spaces[handle]->type))
    return ReportError(kInvalidHandle, kOp);
  auto* deviceN = static_cast<CDeviceNColorSpace*>(colors.spaces[handle]);
  // A count of 0 or less removes the process information and leaves the other attributes of the
  // space in place.
  if (count <= 0) {
    if (deviceN->attributes) deviceN->attributes->process.reset();
    return 0;
  }
  // A device kind selects the built-in space. For any other kind the space comes from
  // processHandle alone, and the next test decides whether its type is allowed.
  CColorSpace* process = colors.Device(processKind);
  if (process == nullptr) {
    if (static_cast<uint32_t>(processHandle) >= static_cast<uint32_t>(spaceCount))
      return ReportError(kInvalidHandle, kOp);
    process = colors.spaces[processHandle];
  }
  if (!process->IsDeviceBased() && process->type != kCsICCBased) return ReportError(kBadAlternateSpace, kOp);
  // Each component of the process space needs a name, so a CMYK process space takes exactly four.
  if (count != process->GetComponentCount()) return ReportError(kComponentMismatch, kOp);
  if (names == nullptr) return ReportError(kNullString, kOp);
  for (int32_t i = 0; i < count; ++i)
    if (names[i] == nullptr || *names[i] == 0) return ReportError(kNullString, kOp);
  try {
    // The record is filled completely before it replaces the old one, so an error on the way
    // leaves the previous process information untouched.
    auto record = std::make_unique<DeviceNProcess>();
    record->space = process;
    for (int32_t i = 0; i < count; ++i) {
      PDFName* name = record->components.AddNew();
      if (name == nullptr || name->Set(names[i], static_cast<uint32_t>(std::strlen(names[i])), false) < 0)
        return ReportError(kOutOfMemory, kOp);
    }
    if (!deviceN->attributes) deviceN->attributes = std::make_unique<DeviceNAttributes>();
    deviceN->attributes->process = std::move(record);
  } catch (const std::bad_alloc&) {
    return ReportError(kOutOfMemory, kOp);
  }
  process->MarkInUse();
  return 0;
}

EngineResult CPDF::AddDeviceNSeparations(int32_t handle, const char* const* names, const int32_t* separations,
                                         int32_t count) {
  static const char* const kOp = "AddDeviceNSeparations";
  const int32_t spaceCount = colors.spaces.GetCount();
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(spaceCount) || !IsDeviceNType(colors.spaces[handle]->type))
    return ReportError(kInvalidHandle, kOp);
  auto* deviceN = static_cast<CDeviceNColorSpace*>(colors.spaces[handle]);
  if (count <= 0) {
    if (deviceN->attributes) deviceN->attributes->colorants.DeleteAll(true);
    return 0;
  }
  if (names == nullptr || separations == nullptr) return ReportError(kNullPointer, kOp);
  // This pass checks every pair before the second one builds the list. A name must be a colorant
  // of the DeviceN space, and its handle must lead to a Separation space for that same colorant.
  for (int32_t i = 0; i < count; ++i) {
    if (names[i] == nullptr || deviceN->FindColorant(names[i]) < 0)
      return ReportError(kUnknownColorant, kOp, names[i] != nullptr ? names[i] : "");
    if (static_cast<uint32_t>(separations[i]) >= static_cast<uint32_t>(spaceCount) ||
        colors.spaces[separations[i]]->type != kCsSeparation)
      return ReportError(kInvalidHandle, kOp);
    auto* separation = static_cast<CSeparationColorSpace*>(colors.spaces[separations[i]]);
    // The stored colorant begins with a slash, which is skipped, and a slash in the caller's name
    // is skipped too. So "/Gold" and "Gold" both match a Separation space created for Gold.
    const char* own = separation->colorant.text != nullptr ? separation->colorant.text + 1 : "";
    const char* wanted = names[i][0] == '/' ? names[i] + 1 : names[i];
    if (std::strcmp(own, wanted) != 0) return ReportError(kColorantMismatch, kOp, wanted, own);
  }
  try {
    // Built as a local list and moved over at the end, so a failure keeps the earlier colorant
    // entries. A successful call replaces them all and does not add to them.
    CObjList<ColorantEntry> list(count);
    for (int32_t i = 0; i < count; ++i) {
      ColorantEntry* entry = list.AddNew();
      const char* name = names[i][0] == '/' ? names[i] + 1 : names[i];
      if (entry == nullptr || entry->name.Set(name, static_cast<uint32_t>(std::strlen(name)), false) < 0)
        return ReportError(kOutOfMemory, kOp);
      entry->space = colors.spaces[separations[i]];
    }
    if (!deviceN->attributes) deviceN->attributes = std::make_unique<DeviceNAttributes>();
    list.MoveTo(&deviceN->attributes->colorants);
  } catch (const std::bad_alloc&) {
    return ReportError(kOutOfMemory, kOp);
  }
  // Marked in a loop of its own, once nothing can fail any more.
  for (int32_t i = 0; i < count; ++i) colors.spaces[separations[i]]->MarkInUse();
  return 0;
}

// ---- Queries and conversion ----

EngineResult CPDF::GetColorSpaceObj(int32_t handle, ::TPDFColorSpaceObj* description) {
  if (description == nullptr) return ReportError(kNullPointer, "GetColorSpaceObj");
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(colors.spaces.GetCount()))
    return ReportError(kInvalidHandle, "GetColorSpaceObj");
  DescribeColorSpace(colors.spaces[handle], description);
  return 0;
}

// Converts one colour to a packed value for destKind 0 (RGB), 1 (CMYK) or 2 (gray). A wrong count
// or kind gives 0, which is also a valid colour, so the caller must check its arguments itself.
// Components the caller leaves out count as 0.
uint32_t ConvertColorComponents(const double* components, int32_t count, CColorSpace* space, int32_t destKind) {
  if (components == nullptr || count < 0 || count > CColorSpace::kMaxComponents) return 0;
  if (space == nullptr) return ColorComponentsToBytes(components, count, destKind);
  float values[CColorSpace::kMaxComponents] = {};
  for (int32_t i = 0; i < count; ++i) values[i] = static_cast<float>(components[i]);
  uint8_t out[CColorSpace::kMaxComponents] = {};
  switch (destKind) {
    case 0:
      space->ToRGB(values, out);
      // Red is in the lowest byte: 255, 128, 0 becomes 0x0080FF.
      return out[0] | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16;
    case 1:
      space->ToCMYK(values, out);
      // Cyan is in the highest byte and black in the lowest, so full cyan alone is 0xFF000000.
      return static_cast<uint32_t>(out[0]) << 24 | static_cast<uint32_t>(out[1]) << 16 |
             static_cast<uint32_t>(out[2]) << 8 | out[3];
    case 2:
      space->ToGray(values, out);
      return out[0];
    default: return 0;
  }
}

// The third parameter is unnamed and has no effect on the result.
uint32_t CPDF::ConvColor(const double* components, int32_t count, int32_t, CColorSpace* space, int32_t destKind) {
  return ConvertColorComponents(components, count, space, destKind);
}

namespace {

// An ICCBased space of n components converting through the device family.
CColorSpace* FindDefaultSpace(DocumentColors& colors, int32_t n, int32_t family) {
  const int32_t count = colors.spaces.GetCount();
  // Searches from both ends towards the middle. With five spaces the order is 0, 4, 1, 3, 2, so
  // among several matches the one closest to either end wins, and the lower index when the
  // distance is equal.
  for (int32_t lo = 0, hi = count - 1; lo <= hi; ++lo, --hi) {
    for (CColorSpace* space : {colors.spaces[lo], colors.spaces[hi]})
      if (space->type == kCsICCBased && space->GetComponentCount() == n && space->GetAlternateFamily() == family)
        return space;
  }
  return nullptr;
}

}  // namespace

// Finds or makes the default space of one device family. It tries the cached space, then a
// matching ICCBased space of the document, and last a new space that the callback has to fill with
// a profile. It returns 0 on success and -1 when there is none; the latter is not reported, so the
// caller can go on without a default space.
static EngineResult DefaultSpace(CPDF& d, CColorSpace*& cached, int32_t n, int32_t family, const char* name,
                                 int32_t kind, void* userData, DefaultSpaceCallback callback, CColorSpace** out) {
  // cached refers to the member in the document's colours, so a space found here is returned
  // directly by the next call.
  if (cached == nullptr) {
    cached = FindDefaultSpace(d.colors, n, family);
    if (cached != nullptr) cached->MarkInUse();
  }
  if (cached != nullptr) {
    if (out != nullptr) *out = cached;
    return 0;
  }
  if (callback == nullptr) return -1;
  auto space = std::make_unique<CICCBasedColorSpace>();
  space->n = n;
  space->alternate = d.colors.Device(family);
  const size_t length = std::strlen(name);
  // Name and terminator: "/DefaultRGB" has 11 characters and takes 12 bytes. The name is fixed
  // because PDF readers look for the default spaces under exactly these resource names, so
  // MakeName is not used.
  space->header.name = static_cast<char*>(MemAlloc(length + 1));
  if (space->header.name == nullptr) throw CDrvException(kOutOfMemory);
  std::memcpy(space->header.name, name, length + 1);
  // The length of the name is kept in the low bits of flags; the mask clears the old number and
  // leaves the other bits alone.
  space->header.flags = (space->header.flags & ~kObjNumberMask) | static_cast<uint32_t>(length);
  CICCBasedColorSpace* icc = space.get();
  if (d.colors.spaces.Push(space.release()) == nullptr) throw CDrvException(kOutOfMemory);
  const int32_t handle = d.colors.spaces.GetCount() - 1;
  // The space is in the list before the call because the callback works with its handle. At this
  // point the space has no profile yet.
  callback(userData, kind, handle);
  // The callback may have closed the document, which frees its colour spaces. This test must come
  // before icc is used again.
  if (!d.HaveOpenDoc()) return d.lastError;
  // Profile data is the sign that the callback did its work. Only then is the space cached and
  // marked as used.
  if (icc->profile.GetBufferSize() > 0) {
    cached = icc;
    icc->MarkInUse();
    if (out != nullptr) *out = icc;
    return 0;
  }
  // The index is looked up again, since the callback may have changed the list and the old handle
  // may no longer fit. The empty space is removed so that it is not left among the document's
  // spaces.
  const int32_t index = d.colors.IndexOf(icc);
  if (index >= 0) d.colors.spaces.RemoveAt(index);
  return -1;
}

// Wants three components with RGB as the alternate; the callback receives kind 1, against 2 in the
// CMYK method.
EngineResult CPDF::GetDefaultRGBSpace(void* userData, DefaultSpaceCallback callback, CColorSpace** space) {
  return DefaultSpace(*this, colors.defaultRGB, 3, kCsDeviceRGB, "/DefaultRGB", 1, userData, callback, space);
}

EngineResult CPDF::GetDefaultCMYKSpace(void* userData, DefaultSpaceCallback callback, CColorSpace** space) {
  return DefaultSpace(*this, colors.defaultCMYK, 4, kCsDeviceCMYK, "/DefaultCMYK", 2, userData, callback, space);
}

// ---- Separation information ----

EngineResult CPDF::CreateSeparationInfo(int32_t handle) {
  // Returns its error codes without reporting them; SetSeparationInfo reports them under its own
  // name.
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(colors.spaces.GetCount())) return kInvalidHandle;
  CColorSpace* space = colors.spaces[handle];
  const PDFName* name = nullptr;
  if (space->type == kCsSeparation) {
    // A Separation space names its colorant directly. A DeviceN space qualifies only with a single
    // component, because a separated page belongs to one colorant.
    name = &static_cast<CSeparationColorSpace*>(space)->colorant;
  } else if (IsDeviceNType(space->type) && space->GetComponentCount() == 1) {
    name = static_cast<CDeviceNColorSpace*>(space)->colorants[0];
  } else {
    return kInvalidHandle;
  }
  // There is one entry per space, so a second call for the same handle returns the existing index.
  for (int32_t i = 0; i < colors.separations.GetCount(); ++i)
    if (colors.separations[i]->space == space) return i;
  auto entry = std::make_unique<DeviceColorant>();
  const size_t length = name->text != nullptr ? std::strlen(name->text) : 0;
  // The entry keeps a copy of the name as stored, slash included; GetSeparationInfo skips the
  // slash when it hands the name out. An absent name becomes an empty string.
  entry->name.reset(new char[length + 1]);
  if (length > 0) std::memcpy(entry->name.get(), name->text, length);
  entry->name[length] = 0;
  entry->space = space;
  if (colors.separations.Push(entry.release()) == nullptr) return kOutOfMemory;
  space->MarkInUse();
  return colors.separations.GetCount() - 1;
}

namespace {

// A page refers to its entry by the address of the entry's id, not by an index. An entry must
// therefore stay at its address as long as a page points to it.
DeviceColorant* EntryOfPage(DocumentColors& colors, const CPage* page) {
  for (DeviceColorant* entry : colors.separations)
    if (page->separationInfo == &entry->id) return entry;
  return nullptr;
}

// Closes the gaps in place, then copies the kept part into a new array that replaces the old one.
// With pages 0, 2, 5 and page 2 to forget, the kept values are 0 and 5.
void ForgetPage(DeviceColorant* entry, int32_t pageIndex) {
  CValueArray<int32_t>& pages = entry->pages;
  int32_t kept = 0;
  for (int32_t i = 0; i < pages.GetCount(); ++i)
    if (pages[i] != pageIndex) pages[kept++] = pages[i];
  CValueArray<int32_t> rest(4);
  if (rest.Append(pages.GetData(), kept) == kept) rest.MoveTo(&pages);
}

}  // namespace

EngineResult CPDF::SetSeparationInfo(int32_t handle) {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "SetSeparationInfo");
  const EngineResult index = CreateSeparationInfo(handle);
  if (index < 0) return ReportError(index, "SetSeparationInfo");
  DeviceColorant* entry = colors.separations[index];
  // Lists hold page indexes, which follow the pages as they are deleted
  // and moved; a template is in no list.
  const int32_t at = openPage->kind == kPageKindPage ? openPage->listIndex - 1 : kNoPage;
  // Must run before separationInfo is overwritten, since the old entry is found through it. When
  // the page already has this entry, nothing is removed.
  if (DeviceColorant* old = EntryOfPage(colors, openPage); old != nullptr && old != entry) ForgetPage(old, at);
  // Templates get the link as well, although they appear in no page list.
  openPage->separationInfo = &entry->id;
  if (at == kNoPage) return 0;
  // A repeated call for the same page must not list it twice.
  for (int32_t page : entry->pages)
    if (page == at) return 0;
  if (entry->pages.Push(at) < 0) return ReportError(kOutOfMemory, "SetSeparationInfo");
  return 0;
}

EngineResult CPDF::GetSeparationInfo(const char** name, int32_t* kind) {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "GetSeparationInfo");
  if (name == nullptr || kind == nullptr) return ReportError(kNullPointer, "GetSeparationInfo");
  DeviceColorant* entry = EntryOfPage(colors, openPage);
  // Having no separation information is not an error: the call returns 1 with a null name and
  // Separation as the kind. Otherwise the name points into the entry and is valid only until the
  // entry is deleted.
  if (entry == nullptr) {
    *name = nullptr;
    *kind = kCsSeparation;
    return 1;
  }
  *name = entry->name[0] == '/' ? entry->name.get() + 1 : entry->name.get();
  *kind = entry->space != nullptr ? entry->space->GetFamily() : kCsSeparation;
  return 0;
}

EngineResult CPDF::DeleteSeparationInfo(bool all) {
  if (all) {
    // The pages point into the entries, so these links are cleared before the entries are deleted.
    // The test through EntryOfPage leaves alone a link that does not lead to one of them.
    for (CPage* page : pages)
      if (EntryOfPage(colors, page) != nullptr) page->separationInfo = nullptr;
    for (CPage* page : templates)
      if (EntryOfPage(colors, page) != nullptr) page->separationInfo = nullptr;
    // The open page is handled separately, so its link is cleared even when it is in neither list.
    if (openPage != nullptr && EntryOfPage(colors, openPage) != nullptr) openPage->separationInfo = nullptr;
    colors.separations.DeleteAll(true);
    return 0;
  }
  if (openPage == nullptr) return ReportError(kNoOpenPage, "DeleteSeparationInfo");
  // Without all, only the open page loses its link. The entry stays in the list, even with no page
  // left, and can be used again through CreateSeparationInfo.
  if (DeviceColorant* entry = EntryOfPage(colors, openPage)) {
    if (openPage->kind == kPageKindPage) ForgetPage(entry, openPage->listIndex - 1);
    openPage->separationInfo = nullptr;
  }
  return 0;
}

// ---- Opacity and dash pattern ----

EngineResult CPDF::SetOpacity(double value) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(value >= 0.0 && value <= 1.0)) return ReportError(kInvalidValue, "SetOpacity");
  gstate.opacity = static_cast<float>(value);
  return 0;
}

namespace {

// The factor that turns dash lengths given in the current user space into the lengths that are
// stored. It is applied when the pattern is set, so a later change of the matrix does not alter
// stored dashes.
double MeanScale(const double m[6]) { return PDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]).GetMeanScale(); }

}  // namespace

namespace {

// A dash whose every length is written as 0 (five decimals) is refused by
// readers: it would dash forever without drawing.
bool DrawsNothing(const CValueArray<float>& dash) {
  // One length that survives rounding to five decimals is enough: 0 and 3 pass, while 0.000004 and
  // 0.000004 are refused. An empty array also counts as drawing nothing.
  for (float v : dash)
    if (v >= 0.000005f) return false;
  return true;
}

}  // namespace

// Reads the pattern from text with numbers separated by spaces or control characters. Empty text
// restores the solid line. The stored pattern changes only after all checks have passed, so a
// refused text keeps the previous one.
EngineResult CPDF::SetLineDashPattern(const char* text, int32_t phase) {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "SetLineDashPattern");
  if (text == nullptr || *text == 0) return ResetLineDashPattern();
  double values[kMaxDashValues];
  int32_t count = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* end = p + std::strlen(text);
  while (count < kMaxDashValues) {
    while (p < end && *p < 33) ++p;
    if (p >= end) break;
    double v = 0;
    const uint8_t* cursor = p;
    // Reading ends at the first thing that is not a number, and the values before it count: "3 2
    // x" gives 3 and 2. The cursor test also keeps the loop from standing still.
    if (!ParseDouble(p, end, &v, &cursor) || cursor == p) break;
    values[count++] = v;
    p = cursor;
  }
  for (int32_t i = 0; i < count; ++i)
    if (!(values[i] >= 0) || !std::isfinite(values[i])) return ReportError(kInvalidValue, "SetLineDashPattern");
  // A pattern needs at least a dash and a gap, so "3" alone is refused.
  if (count < 2) return ReportError(kInvalidValue, "SetLineDashPattern");
  const double scale = MeanScale(gstate.matrix);
  CValueArray<float> dash(count);
  // With a mean scale of 2 the values 4 and 2 are stored as 8 and 4.
  for (int32_t i = 0; i < count; ++i)
    if (dash.Push(static_cast<float>(values[i] * scale)) < 0) return ReportError(kOutOfMemory, "SetLineDashPattern");
  if (DrawsNothing(dash)) return ReportError(kInvalidValue, "SetLineDashPattern");
  dash.MoveTo(&gstate.dashPattern);
  gstate.dashPhase = phase;
  return 0;
}

EngineResult CPDF::SetLineDashPatternEx(const double* values, int32_t count, int32_t phase) {
  static const char* const kOp = "SetLineDashPatternEx";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  // No values means a solid line, as empty text does in SetLineDashPattern. This test comes before
  // the one for the count, so null with a negative count also resets the pattern.
  if (values == nullptr || count == 0) return ResetLineDashPattern();
  if (count == 1 || count < 0) return ReportError(kInvalidValue, kOp);
  // Cut before the values are checked, so an invalid value past the 64th is not noticed.
  if (count > kMaxDashValues) count = kMaxDashValues;
  for (int32_t i = 0; i < count; ++i)
    if (!(values[i] >= 0) || !std::isfinite(values[i])) return ReportError(kInvalidValue, kOp);
  const double scale = MeanScale(gstate.matrix);
  CValueArray<float> dash(count);
  for (int32_t i = 0; i < count; ++i)
    if (dash.Push(static_cast<float>(values[i] * scale)) < 0) return ReportError(kOutOfMemory, kOp);
  if (DrawsNothing(dash)) return ReportError(kInvalidValue, kOp);
  dash.MoveTo(&gstate.dashPattern);
  gstate.dashPhase = phase;
  return 0;
}

EngineResult CPDF::ResetLineDashPattern() noexcept {
  // An empty dash array is the PDF form of a solid line.
  gstate.dashPattern.Clear();
  gstate.dashPhase = 0;
  return 0;
}

// ---- Life cycle ----

void CPDF::FreeColors() noexcept {
  // Colours bound to a created space are reset first, because they hold pointers to spaces that
  // are deleted below.
  if (!gstate.fillColor.IsDevice()) gstate.fillColor.Set(0, 0);
  if (!gstate.strokeColor.IsDevice()) gstate.strokeColor.Set(0, 0);
  // The order follows the pointers: separation entries refer to spaces, and spaces refer to their
  // tint functions, so what refers to something goes before what it refers to.
  colors.separations.DeleteAll(true);
  colors.spaces.DeleteAll(true);
  colors.functions.DeleteAll(true);
  // These members only point to spaces and own none. Cleared, they make the next request search or
  // create again instead of returning a deleted space.
  colors.labAlternate = nullptr;
  colors.defaultRGB = colors.defaultCMYK = nullptr;
}

}  // namespace ZADADU
