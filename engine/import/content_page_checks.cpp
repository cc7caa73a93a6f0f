// Whether the content of a page paints anything, and anything in colour.
// Both checks stop the parse with -1 once the answer is known.
#include <algorithm>
#include <string>

#include "images/image_errors.h"
#include "images/imported_image.h"
#include "import/content_consumers.h"
#include "import/content_image_info.h"
#include "output/color_space.h"
#include "output/page.h"
#include "output/shading.h"

namespace ZADADU {

namespace {

// The tests share one convention: 0 goes on with the walk, and kStop ends it with the answer
// "yes".
constexpr EngineResult kStop = -1;

// Runs that show anything but spaces; then draw decides.
template <class Test>
EngineResult TestVisibleRuns(const ContentGState& state, const TextRuns& runs, Test&& test) {
  // This buffer is scratch that ContentRunShowsInk works with for one run after another, so one
  // string serves the whole loop.
  std::u16string text;
  for (const TextRun& run : runs) {
    const int32_t visible = ContentRunShowsInk(state, run, text);
    if (visible < 0) return visible;
    if (visible == 0) continue;
    EngineResult r = 0;
    // Modes 0 and 4 test the fill, 1 and 5 the stroke, 2 and 6 both, fill first. Modes 3 and 7
    // fall to the default, since invisible text and text that just adds to the clip leave no ink.
    switch (state.textDrawMode) {
      case 0: case 4: r = test(true); break;
      case 1: case 5: r = test(false); break;
      case 2: case 6:
        r = test(true);
        if (r == 0) r = test(false);
        break;
      default: break;
    }
    if (r != 0) return r;
  }
  return 0;
}

// Paths: the painted sides, the fill first unless strokeFirst.
template <class Test>
EngineResult TestPaintedSides(int32_t code, bool strokeFirst, Test&& test) {
  // Codes above 9 have to leave here: below, a code that neither fills nor strokes would be tested
  // as a stroke, because fills alone picks the side.
  if (code > 9) return 0;
  const bool fills = PaintsFill(code), strokes = PaintsStroke(code);
  if (fills && strokes) {
    const EngineResult r = test(!strokeFirst);
    return r != 0 ? r : test(strokeFirst);
  }
  return test(fills);
}

}  // namespace

// ---- Colour page ----

int32_t CColorPageCheck::Side(bool fill) {
  uint8_t b[6];
  const int32_t n = SideToBytes(fill, b);
  // A colour that cannot be turned into bytes counts as colour, so a page is not reported as gray
  // on a failed conversion.
  if (n < 0) return kStop;
  switch (n) {
    case 0:
    case 1:
      return 0;
    case 3:
      // Equal channels are gray, so 128, 128, 128 passes here. With GrayIsColor the same bytes
      // stop the walk, and just pure black or pure white passes.
      if (!GrayIsColor) return b[0] == b[1] && b[1] == b[2] ? 0 : kStop;
      return (b[0] == 0 && b[1] == 0 && b[2] == 0) || (b[0] == 255 && b[1] == 255 && b[2] == 255) ? 0 : kStop;
    case 4:
      // Equal C, M and Y pass as gray; with GrayIsColor all three have to be 0. The fourth byte is
      // not looked at in either case, so black ink alone passes.
      if (!GrayIsColor) return b[0] == b[1] && b[1] == b[2] ? 0 : kStop;
      return b[0] == 0 && b[1] == 0 && b[2] == 0 ? 0 : kStop;
    default:
      return kStop;
  }
}

bool CColorPageCheck::SpaceIsColored(CColorSpace* space) {
  if (space == nullptr) return true;
  auto byFamily = [this](CColorSpace* s) -> bool {
    switch (s->type) {
      case kCsDeviceGray:
      case kCsCalGray:
        return false;
      case kCsICCBased:
        return s->GetComponentCount() != 1;
      case kCsIndexed: {
        auto* indexed = static_cast<CIndexedColorSpace*>(s);
        // A palette is judged by its base: one component cannot give colour. With GrayIsColor a
        // base of several components counts as coloured without a look at the entries.
        if (indexed->base == nullptr || indexed->base->GetComponentCount() == 1) return false;
        if (GrayIsColor) return true;
        // The index is one byte, so hival is held to 255. With hival 3 the entries 0 to 3 are
        // converted, and the first one with unequal channels settles the answer.
        for (int32_t i = 0; i <= std::min(indexed->hival, 255); ++i) {
          const uint8_t index = static_cast<uint8_t>(i);
          uint8_t rgb[CColorSpace::kMaxComponents] = {};
          indexed->ToRGB(&index, rgb);
          if (rgb[0] != rgb[1] || rgb[1] != rgb[2]) return true;
        }
        return false;
      }
      default:
        return true;
    }
  };
  // The range test needs the space kinds from Separation to NChannel to stay contiguous. Such a
  // space is judged by its alternate: a Separation over DeviceGray is not coloured, and one
  // without an alternate counts as coloured.
  if (space->type >= kCsSeparation && space->type <= kCsNChannel) {
    CColorSpace* alternate = space->GetAlternate();
    return alternate == nullptr ? true : byFamily(alternate);
  }
  return byFamily(space);
}

EngineResult CColorPageCheck::SetShadingPattern(CPattern* pattern, bool) {
  if (pattern == nullptr || pattern->patternType != 2 || pattern->shading == nullptr) return kStop;
  auto* shading = static_cast<CShading*>(pattern->shading);
  return shading->colorSpace == nullptr || SpaceIsColored(shading->colorSpace) ? kStop : 0;
}

EngineResult CColorPageCheck::PaintPath(int32_t code) {
  return TestPaintedSides(code, true, [this](bool fill) { return Side(fill); });
}

EngineResult CColorPageCheck::DrawShading(CShading* shading) {
  CColorSpace* space = shading->colorSpace;
  if (space == nullptr) return kStop;
  if (space->type == kCsDeviceGray) return GrayIsColor ? kStop : 0;
  if (space->type == kCsICCBased && space->GetComponentCount() == 1) return 0;
  return kStop;
}

EngineResult CColorPageCheck::DrawImage(CPDFImage* image, int32_t, bool) {
  ImportedImage* imported = ImportedPartIfAny(image);
  if (imported == nullptr) {
    const EngineImageTraits traits = DescribeEngineImage(image);
    // A stencil has no colour of its own and is painted in the fill colour, so the fill side
    // decides. Other one-bit images pass without a look at their colour space.
    if (traits.bitsPerPixel == 1) return traits.stencil ? Side(true) : 0;
    if (traits.space != nullptr) return SpaceIsColored(traits.space) ? kStop : 0;
    return traits.colorKind == 2 ? 0 : kStop;
  }
  if (ImportedImageIsMask(*imported)) return Side(true);
  if (imported->colorSpace == nullptr) {
    // JPEG 2000 data without a colour space: only the decoded codestream
    // tells gray from colour, as the hand-out and the ink measure see it.
    // Data that do not decode draw nothing.
    HandedPixels pixels;
    const EngineResult r = DecodeImportedPixels(*imported, pixels);
    if (r == kImgReadError || r > 0) return 0;
    if (r < 0) return r;
    return pixels.kind == 2 && pixels.palette.empty() ? 0 : kStop;
  }
  if (imported->bitsPerComponent == 1 && imported->colorSpace->type == kCsDeviceGray) return 0;
  return SpaceIsColored(imported->colorSpace) ? kStop : 0;
}

EngineResult CColorPageCheck::ShowTextArray(const TextRuns& runs) {
  return TestVisibleRuns(State, runs, [this](bool fill) { return Side(fill); });
}

// ---- Empty page ----

int32_t CEmptyPageCheck::Side(bool fill) {
  uint8_t b[6];
  const int32_t n = SideToBytes(fill, b);
  // Here a failed conversion counts as ink, so a page is not called empty by mistake.
  if (n < 0) return kStop;
  switch (n) {
    case 0:
      return 0;
    // White leaves no ink: 255 in gray and RGB, 0 in the four CMYK bytes. Gray 254 already stops
    // the walk.
    case 1:
      return b[0] == 255 ? 0 : kStop;
    case 3:
      return b[0] == 255 && b[1] == 255 && b[2] == 255 ? 0 : kStop;
    case 4:
      return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0 ? 0 : kStop;
    default:
      return kStop;
  }
}

EngineResult CEmptyPageCheck::PaintPath(int32_t code) {
  return TestPaintedSides(code, false, [this](bool fill) { return Side(fill); });
}

EngineResult CEmptyPageCheck::ShowTextArray(const TextRuns& runs) {
  return TestVisibleRuns(State, runs, [this](bool fill) { return Side(fill); });
}

}  // namespace ZADADU
