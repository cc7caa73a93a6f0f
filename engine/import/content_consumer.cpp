/*
 * Follows the state that content operators set and turns the current colours into bytes on
 * request. The setters write into State, and those for colour also raise the changed flag of their
 * side. SideToBytes passes that side to ColorToBytes, which lowers the flag once it delivers, so a
 * colour is handed out once until something raises the flag again. Saves keep copies of State with
 * a repeat count; a restore brings one back and raises both flags.
 */
#include "import/content_consumer.h"

#include <algorithm>
#include <new>

#include "fonts/font.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"

namespace ZADADU {

// Keeps lineX and steps down by the leading: from lineY 700 with leading 12 to 688. The advance
// restarts because it is measured within one line.
void CContentConsumer::NextLine() {
  State.lineAdvance = 0;
  State.lineY -= State.leading;
}

void CContentConsumer::MoveTextPos(double tx, double ty) {
  State.lineAdvance = 0;
  State.lineX += tx;
  State.lineY += ty;
}

void CContentConsumer::SetTextPos(double x, double y) {
  State.lineAdvance = 0;
  State.lineX = x;
  State.lineY = y;
}

EngineResult CContentConsumer::SaveGraphicState() {
  // Compares the whole state. Three saves in a row with no change between them make one entry with
  // count 3, while the depth still grows by 3.
  if (!savedStates_.empty() && savedStates_.back().state == State) {
    ++savedStates_.back().count;
    ++savedDepth_;
    return 0;
  }
  // Limits the entries, not the depth: a repeated save was already accepted above even when the
  // stack is full.
  if (savedStates_.size() >= kMaxSavedStates) return kSavedStatesLimit;
  try {
    savedStates_.push_back(SavedState{State, 1});
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  ++savedDepth_;
  return 0;
}

EngineResult CContentConsumer::RestoreGraphicState(CFont** fontOut) {
  if (savedStates_.empty()) return kUnbalancedRestore;
  SavedState& top = savedStates_.back();
  // While further saves share the entry, its state must stay and is copied; the last restore may
  // move it out.
  if (--top.count > 0) {
    State = top.state;
  } else {
    State = std::move(top.state);
    savedStates_.pop_back();
  }
  --savedDepth_;
  if (fontOut != nullptr) *fontOut = State.font;
  // Raised even if the colours are the same as before, since they are not compared; without this
  // ColorToBytes could answer 0 for a colour that did change.
  FillColorChanged = StrokeColorChanged = 1;
  return 0;
}

// Applies only what the dictionary sets. The marks for an unset value differ: kUnsetInt for cap
// and join, a negative width (0 is a valid one), and 0 or less for the miter limit.
EngineResult CContentConsumer::SetExtGState(CExtGState* gs) {
  if (gs == nullptr) return 0;
  if (gs->lineCap != kUnsetInt) State.lineCap = gs->lineCap;
  if (gs->lineJoin != kUnsetInt) State.lineJoin = gs->lineJoin;
  if (gs->lineWidth >= 0) State.lineWidth = gs->lineWidth;
  if (gs->miterLimit > 0) State.miterLimit = gs->miterLimit;
  // The kind is checked first because the cast below is valid only for a font resource.
  if (gs->font != nullptr && gs->font->kind == kResFont) {
    State.font = static_cast<CFont*>(gs->font);
    State.fontSize = gs->fontSize;
  }
  return 0;
}

namespace {

void StoreComponents(float* target, uint8_t* count, const double* components, int32_t n) {
  // Six is the size of the state's arrays. Entries past n keep their old values, and the
  // comparison of states sees them too.
  n = std::clamp(n, 0, 6);
  for (int32_t i = 0; i < n; ++i) target[i] = static_cast<float>(components[i]);
  *count = static_cast<uint8_t>(n);
}

}  // namespace

void CContentConsumer::SetFillColor(const double* components, int32_t count, const uint8_t*, uint8_t*) {
  FillColorChanged = 1;
  StoreComponents(State.fillComponents, &State.fillComponentCount, components, count);
}

void CContentConsumer::SetStrokeColor(const double* components, int32_t count, const uint8_t*, uint8_t*) {
  StrokeColorChanged = 1;
  StoreComponents(State.strokeComponents, &State.strokeComponentCount, components, count);
}

EngineResult CContentConsumer::SetFillColorSpaceObject(CColorSpace* space) {
  State.fillSpaceObject = space;
  // No object means gray, the state's initial space.
  State.fillSpace = space != nullptr ? space->type : 2;
  FillColorChanged = 1;
  return 0;
}

EngineResult CContentConsumer::SetStrokeColorSpaceObject(CColorSpace* space) {
  State.strokeSpaceObject = space;
  State.strokeSpace = space != nullptr ? space->type : 2;
  StrokeColorChanged = 1;
  return 0;
}

void CContentConsumer::SetFillColorSpace(int32_t code) {
  State.fillSpace = code;
  // The object of the former space must go, or it would be used with the new code.
  State.fillSpaceObject = nullptr;
  FillColorChanged = 1;
}

void CContentConsumer::SetStrokeColorSpace(int32_t code) {
  State.strokeSpace = code;
  State.strokeSpaceObject = nullptr;
  StrokeColorChanged = 1;
}

void CContentConsumer::SetFont(CFont* font, double size) {
  State.font = font;
  State.fontSize = size;
}

// out needs room for six bytes, as a pattern colour may have that many components.
int32_t CContentConsumer::ColorToBytes(const float* components, int32_t count, int32_t space,
                                       CColorSpace* spaceObject, uint8_t* out, uint8_t* changed) {
  if (*changed == 0) return 0;
  if (space == 0 || space == 1 || space == 2 || space == 7) {
    static const int32_t kCounts[3] = {3, 4, 1};
    // Pattern is tested first since the table ends at code 2. A wrong count leaves the flag
    // raised, so the next call reports it again.
    if (space != 7 && count != kCounts[space]) return kBadContentOperator;
    count = std::clamp(count, 0, 6);
    for (int32_t i = 0; i < count; ++i) {
      // Rounds to the nearest byte: 0.5 gives 128, and 1.0 gives 255.5, which is cut to 255.
      const float c = std::clamp(components[i] * 255.0f + 0.5f, 0.0f, 255.0f);
      out[i] = static_cast<uint8_t>(c);
    }
    *changed = 0;
    return count;
  }
  if (spaceObject == nullptr) return kBadContentOperator;
  *changed = 0;
  uint8_t bytes[CColorSpace::kMaxComponents] = {};
  const int32_t n = ContentColorToRGB(spaceObject, components, count, bytes);
  // A negative n is a code: nothing is copied and the code is returned.
  std::copy(bytes, bytes + std::clamp(n, 0, 4), out);
  return n;
}

int32_t ContentColorToRGB(CColorSpace* space, const float* components, int32_t count, uint8_t* out) {
  // The space reads as many components as it has; the rest are 0.
  float all[CColorSpace::kMaxComponents] = {};
  std::copy(components, components + std::clamp(count, 0, 6), all);
  // Content gives a palette index as a number, the space takes it as a
  // fraction of 255.
  if (space->type == kCsIndexed) all[0] /= 255.0f;
  // A palette index of 51 arrives here as 0.2.
  return space->ToRGB(all, out);
}

// Each side has its own flag, so asking for the fill leaves a stroke change pending.
int32_t CContentConsumer::SideToBytes(bool fill, uint8_t* out) {
  if (fill)
    return ColorToBytes(State.fillComponents, State.fillComponentCount, State.fillSpace, State.fillSpaceObject, out,
                        &FillColorChanged);
  return ColorToBytes(State.strokeComponents, State.strokeComponentCount, State.strokeSpace, State.strokeSpaceObject,
                      out, &StrokeColorChanged);
}

}  // namespace ZADADU
