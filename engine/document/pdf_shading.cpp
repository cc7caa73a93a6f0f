// Shadings and patterns: axial and radial shadings, painting them, tiling
// patterns, the standard hatch patterns and selecting a pattern as colour;
// the writers of shadings.
#include <cmath>
#include <memory>
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/color_space.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "output/pdf_function.h"
#include "output/shading.h"

namespace ZADADU {

namespace {

// Compared with backColor in CreateStdPattern, where it leaves out the background. The argument
// there is unsigned and carries this value as 0xFFFFFFF1, hence the cast before the comparison.
constexpr int32_t kNoColor = -15;

// The colour space of the fill colour's kind.
CColorSpace* FillSpace(CPDF& d) {
  // Device() is asked first; a kind it does not know falls back to the space kept with the fill
  // colour. That may be null too, which NewShading turns into kBadAlternateSpace.
  const int32_t kind = d.gstate.fillColor.kind;
  if (CColorSpace* device = d.colors.Device(kind)) return device;
  return d.gstate.fillColor.colorSpace;
}

// y in the page coordinates of the open object.
double PageY(const CPDF& d, double y) { return d.gstate.pageCoords == 1 ? d.originY - y : y + d.originY; }

// A new shading of type 2 or 3 with its exponential function, registered
// with the open object; *error tells why it is null.
CShading* NewShading(CPDF& d, int32_t type, const float* coords, int32_t n, double exponent, uint32_t startColor,
                     uint32_t endColor, bool extendStart, bool extendEnd, EngineResult* error) {
  *error = kOutOfMemory;
  // The start and end colours are read in the space of the current fill colour, so the caller has
  // to select that space before creating the shading.
  CColorSpace* space = FillSpace(d);
  if (space == nullptr) {
    *error = kBadAlternateSpace;
    return nullptr;
  }
  // The unique_ptr holds the shading until it is handed to the document's list, so the error
  // returns in between free it.
  std::unique_ptr<CShading> shading(new (std::nothrow) CShading());
  if (!shading || shading->MakeName(d.names, "SH") < 0) return nullptr;
  shading->shadingType = type;
  shading->coords.SetGrowBy(n);
  if (shading->coords.Append(coords, n) < 0) return nullptr;
  // The function goes into the document's list of functions, and the shading merely points to it.
  // WriteShading later writes it through that pointer.
  auto* function = static_cast<CExponentialFunction*>(
      d.colors.functions.Push(new (std::nothrow) CExponentialFunction()));
  if (function == nullptr) return nullptr;
  // The sign of the exponent is dropped, so -2 acts as 2. The function must yield one value for
  // each component of the shading's space, hence the component count.
  const EngineResult r = function->InitFromColors(static_cast<float>(std::fabs(exponent)), startColor, endColor,
                                                  space->GetComponentCount());
  if (r < 0) {
    *error = r;
    return nullptr;
  }
  shading->function = function;
  shading->colorSpace = space;
  // Device spaces are skipped here just as in WriteShading, which writes a separate colour space
  // for the other kinds alone.
  if (!space->IsDeviceSpace()) space->MarkInUse();
  // Bit 0 extends the start and bit 1 the end, so extending both gives 3.
  shading->extend = static_cast<uint8_t>((extendStart ? 1 : 0) | (extendEnd ? 2 : 0));
  // release() gives up ownership, so from here on the code works with kept and no longer with
  // shading.
  CShading* kept = d.shadings.Push(shading.release());
  if (kept == nullptr) return nullptr;
  // The content refers to the shading by name, so the open object has to list it as a resource.
  // WritePageShadings finds the shadings to write through the same list.
  if (d.openPage->AddResource(kept) < 0) return nullptr;
  return kept;
}

}  // namespace

CShading* CPDF::CreateAxialShadingObject(double x0, double y0, double x1, double y1, double exponent,
                                         uint32_t startColor, uint32_t endColor, bool extendStart, bool extendEnd,
                                         bool convert) {
  // Null carries no reason to the caller, so CreateAxialShading tests for an open page itself
  // before it comes here.
  if (openPage == nullptr) return nullptr;
  // Without convert, the coordinates are taken to be in page space already; converting them twice
  // would shift them by the origin again.
  if (convert) {
    x0 = ToPageX(x0);
    x1 = ToPageX(x1);
    // With originY at 800, a y of 100 becomes 700 when pageCoords is 1, and 900 otherwise.
    y0 = PageY(*this, y0);
    y1 = PageY(*this, y1);
  }
  const float coords[4] = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                           static_cast<float>(y1)};
  EngineResult error;
  return NewShading(*this, 2, coords, 4, exponent, startColor, endColor, extendStart, extendEnd, &error);
}

EngineResult CPDF::CreateAxialShading(double x0, double y0, double x1, double y1, double exponent,
                                      uint32_t startColor, uint32_t endColor, bool extendStart, bool extendEnd) {
  constexpr const char* kOp = "CreateAxialShading";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (!AllFinite(x0, y0, x1, y1, exponent)) return ReportError(kInvalidValue, kOp);
  if (CreateAxialShadingObject(x0, y0, x1, y1, exponent, startColor, endColor, extendStart, extendEnd, true) ==
      nullptr)
    return ReportError(kOutOfMemory, kOp);
  // A handle is the index in the list, and the new shading is the last entry: the first one
  // created gets 0. Reordering the list would break handles already given out.
  return shadings.GetCount() - 1;
}

EngineResult CPDF::CreateRadialShading(double x0, double y0, double r0, double x1, double y1, double r1,
                                       double exponent, uint32_t startColor, uint32_t endColor, bool extendStart,
                                       bool extendEnd) {
  constexpr const char* kOp = "CreateRadialShading";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (!AllFinite(x0, y0, r0, x1, y1, r1, exponent)) return ReportError(kInvalidValue, kOp);
  // A radius below 0 makes a shading that readers reject.
  if (r0 < 0 || r1 < 0) return ReportError(kBadRadius, kOp);
  // The order is that of a type 3 shading: centre and radius of the start circle, then of the end
  // circle. The radii are lengths, so they are not moved by the page origin.
  const float coords[6] = {static_cast<float>(ToPageX(x0)), static_cast<float>(PageY(*this, y0)),
                           static_cast<float>(r0),          static_cast<float>(ToPageX(x1)),
                           static_cast<float>(PageY(*this, y1)), static_cast<float>(r1)};
  EngineResult error;
  if (NewShading(*this, 3, coords, 6, exponent, startColor, endColor, extendStart, extendEnd, &error) == nullptr)
    return ReportError(error, kOp);
  return shadings.GetCount() - 1;
}

EngineResult CPDF::ApplyShading(int32_t handle) {
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, "ApplyShading");
  if (handle < 0 || handle >= shadings.GetCount()) return ReportError(kInvalidHandle, "ShadHandle");
  if (const EngineResult r = contentWriter->PaintShading(shadings[handle]); r < 0)
    return ReportError(r, "ApplyShading");
  return 0;
}

EngineResult CPDF::WriteShading(CShading* shading) {
  // The test also sets the mark, so a shading used on several pages is written once and later
  // calls return 0. Null counts as nothing to do.
  if (shading == nullptr || shading->header.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  // The object takes the number it already holds, because the resources of the pages refer to it
  // by that number.
  BeginObject(shading->header.number);
  EngineResult r = shading->Write(out);
  if (r < 0) return r;
  // Types 1 to 3 are plain dictionaries; from 4 on, a shading is a stream carrying mesh data. The
  // data is written under the shading's own number, since PDF encryption derives a key from the
  // number of the object.
  if (shading->shadingType > 3 && (r = WriteEncryptedStream(shading->meshData.get(), shading->header.number)) < 0)
    return r;
  // A device space is given by its name inside the shading and needs no object of its own.
  if (shading->colorSpace != nullptr && !shading->colorSpace->IsDeviceSpace() &&
      (r = WriteColorSpace(shading->colorSpace)) < 0)
    return r;
  // The single function and the list are both written. NewShading fills just the single one.
  if ((r = WriteFunction(shading->function)) < 0) return r;
  for (int32_t i = 0; i < shading->functions.GetCount(); ++i)
    if ((r = WriteFunction(shading->functions[i])) < 0) return r;
  // Picks up a stream failure that none of the calls above returned.
  return out.GetError();
}

EngineResult CPDF::WritePageShadings() {
  CPage* page = openPage;
  if (page == nullptr || !page->UsesShadings()) return 0;
  return page->VisitResourcesOfKind<CShading>(kResShading, [&](CShading* shading) { return WriteShading(shading); });
}

// ---- Patterns ---------------------------------------------------------------

CPattern* CPDF::BeginPatternObject() {
  CPattern* pattern = patterns.AddNew();
  if (pattern == nullptr) return nullptr;
  // AddNew has put the pattern at the end of the list, so its index is the count less 1. That
  // index is the handle BeginPattern returns and ApplyPattern takes.
  pattern->listIndex = patterns.GetCount() - 1;
  pattern->swapFile = swap.get();
  // The object open until now is remembered before openPage is replaced; in the other order the
  // pattern would become its own parent.
  pattern->parentObject = openPage;
  openPage = pattern;
  return pattern;
}

EngineResult CPDF::BeginPattern(int32_t paintKind, int32_t tilingType, double width, double height) {
  constexpr const char* kOp = "BeginPattern";
  // Only tiling patterns are drawn; a shading pattern (2) has no content.
  if (paintKind != 0 && paintKind != 1) return ReportError(kUndefinedEnum, kOp);
  CPattern* pattern = patterns.AddNew();
  if (pattern == nullptr || pattern->MakeName(names, "PT") < 0) return ReportError(kOutOfMemory, kOp);
  pattern->listIndex = patterns.GetCount() - 1;
  pattern->SetParams(swap.get(), paintKind, tilingType, width, height);
  if (paintKind == 1) {
    // An uncoloured pattern paints in a Pattern space over the fill colour's family.
    CPatternColorSpace* space = nullptr;
    // Patterns over the same colour family share one Pattern space. A second uncoloured pattern
    // with the same kind of fill colour finds the space here and creates no new one.
    for (CColorSpace* existing : colors.spaces)
      if (existing->type == kCsPattern && existing->GetFamily() == gstate.fillColor.kind) {
        space = static_cast<CPatternColorSpace*>(existing);
        break;
      }
    if (space == nullptr) {
      space = static_cast<CPatternColorSpace*>(colors.spaces.Push(new (std::nothrow) CPatternColorSpace()));
      if (space == nullptr || space->MakeName(names, "PT") < 0) return ReportError(kOutOfMemory, kOp);
      // An uncoloured pattern has no colour of its own, so the space must say in which colour
      // space the values given at its use are to be read.
      space->base = FillSpace(*this);
    }
    pattern->colorSpace = space;
  }
  // Opening comes last, after name, parameters and space are set, so the earlier error returns
  // leave the current page open as it was.
  if (const EngineResult r = OpenDrawnObject(pattern, kOp); r < 0) return r;
  if (paintKind == 1) {
    // The colour comes with the pattern where it is used, never from its content.
    contentWriter->written.fill = gstate.fillColor;
    // With the written colours equal to the current ones, the writer sees no difference and has no
    // colour to put out. This has to follow OpenDrawnObject, which sets up the writer for the
    // pattern.
    contentWriter->written.stroke = gstate.strokeColor;
  }
  return pattern->listIndex;
}

EngineResult CPDF::EndPattern() {
  // The kind is tested so that this call cannot close a page or template opened by another method.
  if (openPage == nullptr || openPage->kind != kPageKindPattern) return ReportError(kNoOpenPattern, "EndPattern");
  return CloseDrawnObject("EndPattern");
}

EngineResult CPDF::CreateStdPattern(int32_t type, double lineWidth, double distance, uint32_t lineColor,
                                    uint32_t backColor) {
  constexpr const char* kOp = "CreateStdPattern";
  if (type < 0 || type > 5) return ReportError(kUndefinedEnum, kOp);
  // Written as a negation so that a NaN fails as well; distance <= 0 would let it pass.
  if (!(distance > 0)) return ReportError(kInvalidValue, kOp);
  // A line must be thinner than half the spacing: with a distance of 10, a width of 4.9 passes and
  // 5 is refused. NaN fails here too.
  if (!(lineWidth < distance / 2)) return ReportError(kLineTooWide, kOp);
  // The tile is a square of 16 spacings: a distance of 5 gives 80 by 80. The line helpers below
  // rely on this factor for lines that continue across tile edges.
  const double s = 16 * distance;
  const EngineResult handle = BeginPattern(0, 1, s, s);
  if (handle < 0) return handle;
  // The hatch is built in coordinates mode 0, whatever the caller uses; the caller's mode is put
  // back once the lines are stroked.
  const int32_t savedCoords = gstate.pageCoords;
  ApplyPageCoords(0);
  SetStrokeColor(lineColor);
  SetLineWidth(lineWidth);
  // The background is painted before the lines; afterwards it would cover them.
  if (static_cast<int32_t>(backColor) != kNoColor) {
    SetFillColor(backColor);
    Rectangle(0, 0, s, s, kPaintFill);
  }
  const double d = distance, w = lineWidth;
  auto straight = [&](bool horizontal) {
    for (int32_t k = 0; k < 17; ++k) {
      // Lines start half a spacing in, so the gap across a tile edge equals the others. With d 10
      // the tile is 160 wide and the lines lie at 5, 15 and so on to 155; the next tile goes on at
      // what would be 165.
      const double at = d / 2 + k * d;
      if (horizontal) {
        MoveTo(0, at);
        LineTo(s, at);
      } else {
        MoveTo(at, 0);
        LineTo(at, s);
      }
    }
  };
  auto diagonal = [&](bool ascending, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
      // Each line covers s + 2w both across and up, which makes it 45 degrees, and runs w past the
      // tile so that its ends are not seen. With s = 16d, k 0 passes the left corner, k 8 is the
      // tile's diagonal and k 16 reaches the right corner, so 17 lines cover the tile.
      const double x0 = -w - s + 2 * d * k, x1 = w + 2 * d * k;
      if (ascending) {
        MoveTo(x0, -w);
        LineTo(x1, w + s);
      } else {
        MoveTo(x0, w + s);
        LineTo(x1, -w);
      }
    }
  };
  // Types 0 to 3 are single sets: horizontal, vertical, falling and rising lines. Type 4 crosses
  // the two straight sets and type 5 the two diagonal ones; there the first set is stroked before
  // the second is built.
  switch (type) {
    case 0: straight(true); break;
    case 1: straight(false); break;
    case 2: diagonal(false, 17); break;
    case 3: diagonal(true, 17); break;
    case 4:
      straight(true);
      StrokePath();
      straight(false);
      break;
    case 5:
      diagonal(false, 17);
      StrokePath();
      diagonal(true, 33);
      break;
  }
  StrokePath();
  ApplyPageCoords(savedCoords);
  if (const EngineResult r = EndPattern(); r < 0) return r;
  return handle;
}

EngineResult CPDF::ApplyPattern(int32_t handle, int32_t side, uint32_t value) {
  constexpr const char* kOp = "ApplyPattern";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  // The list can also hold shading patterns, type 2, which are refused here.
  if (handle < 0 || handle >= patterns.GetCount() || patterns[handle]->patternType == 2)
    return ReportError(kInvalidHandle, kOp);
  if (side < 0 || side > 2) return ReportError(kUndefinedEnum, kOp);
  CPattern* pattern = patterns[handle];
  // A pattern painting with itself, directly or through what it draws.
  if (Draws(pattern, openPage)) return ReportError(kDrawsItself, kOp);
  // The tests exclude the other side, so 0 sets the fill, 1 the stroke, and 2 passes both. Only
  // the graphics state changes here; value is kept beside the pattern without a check.
  if (side != 1) {
    gstate.fillPattern = pattern;
    gstate.fillPatternColor = static_cast<int32_t>(value);
  }
  if (side != 0) {
    gstate.strokePattern = pattern;
    gstate.strokePatternColor = static_cast<int32_t>(value);
  }
  return 0;
}

}  // namespace ZADADU
