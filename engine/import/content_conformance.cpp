// The operator checks of the document conformance check: what PDF 1.4
// limits and the PDF/A and PDF/X levels forbid, and which device colour
// spaces the content uses.
#include <cmath>
#include <string_view>

#include "fonts/font.h"
#include "images/imported_image.h"
#include "import/content_consumers.h"
#include "import/decode_filters.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"
#include "output/page.h"
#include "output/shading.h"

namespace ZADADU {

namespace {

// "/SMask /None" turns soft masks off.
bool IsNoneName(const NameHolder& holder) {
  // A holder without a name, or with a name but no text, is not None, so the caller treats its
  // mask as a real one.
  if (!holder.HasName() || holder.name.text == nullptr) return false;
  const std::string_view name(holder.name.text, holder.name.Length());
  // The name matches with or without its slash; case counts.
  return name == "None" || name == "/None";
}

// Both ends are inside the limit: 32767 passes and 32767.5 does not. A NaN fails both comparisons
// and so counts as outside.
bool WithinLimit(double v) noexcept { return v >= -32767 && v <= 32767; }

// The font's codes are not tracked (flag bits 4 and 11 of its flag word).
constexpr uint32_t kUntrackedCodes = (1u << 4) | (1u << 11);

}  // namespace

// Takes the family of an alternate space, not its type. A null space, and a family other than RGB
// and CMYK, sets the gray bit.
void CConformanceConsumer::RecordFamily(CColorSpace* space) {
  switch (space != nullptr ? space->GetFamily() : kCsDeviceGray) {
    case kCsDeviceRGB: SpaceUse |= kUseObjectRGB; break;
    case kCsDeviceCMYK: SpaceUse |= kUseObjectCMYK; break;
    default: SpaceUse |= kUseGray; break;
  }
}

// Bits are only ever added to SpaceUse, so it sums up everything painted so far. For the device
// spaces a null object means the space was chosen directly: DeviceRGB sets 0x2 without an object
// and 0x400 with one. Callers rely on this when they pass null on purpose.
EngineResult CConformanceConsumer::RecordSpaceUse(int32_t space, CColorSpace* object) {
  switch (space) {
    case kCsDeviceRGB: SpaceUse |= object != nullptr ? kUseObjectRGB : kUseRGB; break;
    case kCsDeviceCMYK: SpaceUse |= object != nullptr ? kUseObjectCMYK : kUseCMYK; break;
    case kCsDeviceGray: SpaceUse |= kUseGray; break;
    case kCsCalGray: SpaceUse |= kUseCalGray; break;
    case kCsCalRGB: SpaceUse |= kUseCalRGB; break;
    case kCsLab: SpaceUse |= kUseLab; break;
    case kCsICCBased: SpaceUse |= kUseICC; break;
    case kCsPattern: {
      // An uncoloured pattern paints in its base space. A coloured one's
      // own content or shading records its spaces; the components of the
      // colour in force before it say nothing of them.
      CColorSpace* base = object != nullptr ? static_cast<CPatternColorSpace*>(object)->base : nullptr;
      // The recursion records the base as if it had been selected itself; a device base goes in
      // without its object, so a pattern over DeviceCMYK sets 0x4, not 0x800.
      if (base != nullptr)
        return RecordSpaceUse(base->type, base->IsDeviceSpace() ? nullptr : base);
      break;
    }
    case kCsIndexed:
      // The palette's colours lie in the alternate space, so that one is recorded: with an
      // alternate of the RGB family the result is 0x400.
      RecordFamily(object != nullptr ? object->GetAlternate() : nullptr);
      break;
    case kCsSeparation:
    case kCsDeviceN:
    case kCsNChannel:
      RecordFamily(object != nullptr ? object->GetAlternate() : nullptr);
      break;
    default:
      break;
  }
  return 0;
}

EngineResult CConformanceConsumer::RecordSide(bool fill) {
  return fill ? RecordSpaceUse(State.fillSpace, State.fillSpaceObject)
              : RecordSpaceUse(State.strokeSpace, State.strokeSpaceObject);
}

EngineResult CConformanceConsumer::PaintPath(int32_t code) {
  // Codes 10 and 11 paint nothing, so the colours in force at that moment are not counted as used.
  if (code > 9) return 0;
  // A code may paint both sides: 2 records fill and stroke, 3 the fill alone, 4 the stroke alone.
  if (PaintsFill(code))
    if (const EngineResult r = RecordSide(true); r < 0) return r;
  if (PaintsStroke(code)) return RecordSide(false);
  return 0;
}

// A pattern without a shading passes here with nothing recorded.
EngineResult CConformanceConsumer::SetShadingPattern(CPattern* pattern, bool) {
  auto* shading = pattern != nullptr ? static_cast<CShading*>(pattern->shading) : nullptr;
  return shading != nullptr ? DrawShading(shading) : 0;
}

EngineResult CConformanceConsumer::DrawShading(CShading* shading) {
  CColorSpace* space = shading->colorSpace;
  if (space == nullptr) return 0;
  // A device space is passed without its object so that it sets the direct bit, as a space chosen
  // by an operator would.
  return RecordSpaceUse(space->type, space->IsDeviceSpace() ? nullptr : space);
}

// The forbidden features are tested before any colour is recorded, so a refused image leaves
// SpaceUse unchanged. An image with an imported part is judged by that part alone; the others go
// by the traits the engine reports.
EngineResult CConformanceConsumer::DrawImage(CPDFImage* image, int32_t filterType, bool) {
  ImportedImage* imported = ImportedPartIfAny(image);
  if (imported != nullptr) {
    if (!imported->alternates.empty()) return kAlternateImage;
    if (imported->interpolate) return kInterpolatedImage;
    if (imported->softMask != nullptr) return kTransparency;
    // The filter may be named by the caller or sit anywhere in the image's filter chain, so both
    // sources are joined. JPX is reported first when both are found.
    bool jpx = filterType == kFilterJPX, lzw = filterType == kFilterLZW;
    for (const FilterEntry& entry : imported->filters.entries) {
      jpx |= entry.kind == kFilterJPX;
      lzw |= entry.kind == kFilterLZW;
    }
    if (jpx) return kJPXImage;
    if (lzw) return kLZWInlineImage;
    CColorSpace* space = imported->imageMask ? nullptr : imported->colorSpace;
    // An image mask has no colours of its own and paints in the current fill colour, so the fill
    // side is recorded. An image that has no space and is no mask adds nothing.
    if (space == nullptr) return imported->imageMask ? RecordSide(true) : 0;
    // Device families set the direct bits here although an object is at hand; RecordSpaceUse would
    // set the object bits for a device type passed with its object.
    switch (space->GetFamily()) {
      case kCsDeviceRGB: SpaceUse |= kUseRGB; return 0;
      case kCsDeviceCMYK: SpaceUse |= kUseCMYK; return 0;
      case kCsDeviceGray: SpaceUse |= kUseGray; return 0;
      default: return RecordSpaceUse(space->type, space);
    }
  }
  const EngineImageTraits traits = DescribeEngineImage(image);
  if (traits.space != nullptr) {
    switch (traits.space->GetFamily()) {
      case kCsDeviceRGB: SpaceUse |= kUseRGB; return 0;
      case kCsDeviceCMYK: SpaceUse |= kUseCMYK; return 0;
      case kCsDeviceGray: SpaceUse |= kUseGray; return 0;
      default: return RecordSpaceUse(traits.space->type, traits.space);
    }
  }
  // One bit per pixel without a space: a stencil paints in the fill colour, and another such image
  // records nothing.
  if (traits.bitsPerPixel == 1) return traits.stencil ? RecordSide(true) : 0;
  SpaceUse |= traits.colorKind == 0 ? kUseRGB : traits.colorKind == 1 ? kUseCMYK : kUseGray;
  return 0;
}

EngineResult CConformanceConsumer::MoveTo(double x, double y) {
  return WithinLimit(x) && WithinLimit(y) ? 0 : kCoordinateLimit;
}

EngineResult CConformanceConsumer::LineTo(double x, double y) { return MoveTo(x, y); }

EngineResult CConformanceConsumer::Rectangle(double x, double y, double w, double h) {
  return WithinLimit(x) && WithinLimit(y) && WithinLimit(w) && WithinLimit(h) ? 0 : kCoordinateLimit;
}

// Tests the six operands as they are given, not the product with earlier matrices.
EngineResult CConformanceConsumer::ConcatMatrix(const double* m) {
  for (int32_t i = 0; i < 6; ++i)
    if (!WithinLimit(m[i])) return kCoordinateLimit;
  return 0;
}

// There is no result to return, so the code that ConcatMatrix returns is thrown instead; the
// caller must be ready for CDrvException.
void CConformanceConsumer::SetBaseMatrix(const double* m) {
  for (int32_t i = 0; i < 6; ++i)
    if (!WithinLimit(m[i])) throw CDrvException(kCoordinateLimit);
}

EngineResult CConformanceConsumer::SaveGraphicState() {
  // PDF 1.4 allows 28 levels of saved states. What the file nests counts:
  // the save and restore the importer put around a page's content is one
  // level more that the stream may hold.
  const size_t limit = Context != nullptr && Context->wrapsImportedContent ? 29 : 28;
  // Only levels opened since StreamBase count. With a base of 3 and a limit of 28, a save at depth
  // 30 passes (27) and one at depth 31 is refused (28). RestoreGraphicState stops at StreamBase,
  // which keeps this unsigned difference from wrapping.
  if (SavedDepth() - StreamBase >= limit) return kNestingLimit;
  return CContentConsumer::SaveGraphicState();
}

EngineResult CConformanceConsumer::RestoreGraphicState(CFont** fontOut) {
  // A form's or pattern's restore without its save meets the save a
  // reader makes around it and is passed over; a page's is refused.
  if (SavedDepth() <= StreamBase) return OuterBases.empty() ? kInvalidRestore : 0;
  return CContentConsumer::RestoreGraphicState(fontOut);
}

// Opens a nesting level for a form or pattern. Each successful call needs one LeaveStream, or
// later saves are counted from the wrong base.
EngineResult CConformanceConsumer::EnterStream(CPage* object) {
  try {
    // Pushed before StreamBase changes, so running out of memory leaves the outer stream's count
    // intact.
    OuterBases.push_back(StreamBase);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // The stream starts again at zero: entered at depth 5, it may still save as many levels as a
  // stream entered at depth 0.
  StreamBase = SavedDepth();
  return Enter(object);
}

void CConformanceConsumer::LeaveStream(CPage* saved) {
  if (!OuterBases.empty()) {
    StreamBase = OuterBases.back();
    OuterBases.pop_back();
  }
  Context = saved;
}

EngineResult CConformanceConsumer::BeginPattern(CPattern* pattern) { return EnterStream(pattern); }
EngineResult CConformanceConsumer::BeginForm(CPage* templ) { return EnterStream(templ); }
void CConformanceConsumer::EndPattern(CPage* saved) { LeaveStream(saved); }
void CConformanceConsumer::EndForm(CPage* saved) { LeaveStream(saved); }

// Refuses whatever would make painting transparent. gs must not be null, unlike in the base
// method.
EngineResult CConformanceConsumer::SetExtGState(CExtGState* gs) {
  for (int32_t mode : gs->blendModes)
    if (mode != 1) return kTransparency;
  // A negative alpha passes untested; from 0 upward only exactly 1 is accepted, so 0.5 is refused.
  if (gs->fillAlpha >= 0 && gs->fillAlpha != 1) return kTransparency;
  if (gs->strokeAlpha >= 0 && gs->strokeAlpha != 1) return kTransparency;
  if (gs->softMask && !IsNoneName(*gs->softMask)) return kTransparency;
  return 0;
}

EngineResult CConformanceConsumer::SetRenderingIntent(int32_t index, const uint8_t*, const uint8_t*) {
  return index < 0 ? kInvalidIntent : 0;
}

EngineResult CConformanceConsumer::ShowTextArray(const TextRuns& runs) {
  CFont* font = State.font;
  const int32_t mode = State.textDrawMode;
  // Modes 3 (invisible) and 7 (clip only) put no ink on the page, so neither the font nor the
  // colours count as used.
  if (mode == 3 || mode == 7) return 0;
  if (font != nullptr) font->MarkUsedForVisibleText();
  // Modes 4 to 6 paint like 0 to 2 and also clip. Modes 2 and 6 paint both sides and so pass this
  // test and the next.
  if (mode == 0 || mode == 4 || mode == 2 || mode == 6)
    if (const EngineResult r = RecordSide(true); r < 0) return r;
  if (mode == 1 || mode == 5 || mode == 2 || mode == 6)
    if (const EngineResult r = RecordSide(false); r < 0) return r;
  // Comes after the colours, which count even when there is no font or its codes are not tracked.
  if (font == nullptr || (font->GetFlags() & kUntrackedCodes)) return 0;
  for (const TextRun& run : runs)
    if (const EngineResult r = font->AddUsedCodes(run.text, run.length); r < 0) return r;
  return 0;
}

}  // namespace ZADADU
