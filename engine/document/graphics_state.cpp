/*
 * Sets, resets and copies the drawing state that a document works with and saves. Construction and
 * Reset share one set of starting values, which the member initialisers in the header repeat, so a
 * change must be made in both places. Fonts, patterns and colour spaces are held as plain
 * pointers: copying a state shares them, and resetting one drops the pointer without deleting the
 * object.
 */
#include "document/graphics_state.h"

#include <cstring>

namespace ZADADU {

// Components past count keep their old bytes, so readers must go by count. Packed RGB 0x00FF8000
// gives 0, 128, 255; packed CMYK 0x10203040 gives 0x10, 0x20, 0x30, 0x40.
void ColorValue::Set(int32_t newKind, uint32_t packed) noexcept {
  kind = newKind;
  colorSpace = nullptr;
  switch (newKind) {
    case 1:
      count = 4;
      components[0] = static_cast<uint8_t>(packed >> 24);
      components[1] = static_cast<uint8_t>(packed >> 16);
      components[2] = static_cast<uint8_t>(packed >> 8);
      components[3] = static_cast<uint8_t>(packed);
      break;
    case 2:
      count = 1;
      components[0] = static_cast<uint8_t>(packed);
      break;
    default:
      count = 3;
      components[0] = static_cast<uint8_t>(packed);
      components[1] = static_cast<uint8_t>(packed >> 8);
      components[2] = static_cast<uint8_t>(packed >> 16);
      break;
  }
}

CGraphicsState::CGraphicsState() noexcept {
  fillColor.Set(0, 0);
  strokeColor.Set(0, 0);
  Reset(false);
}

void CGraphicsState::Reset(bool keepCoords) noexcept {
  font = nullptr;
  charSpacing = 0;
  dashPattern.Clear();
  dashPhase = 0;
  drawDirection = 0;
  fontWeight = 700;
  extGState = 0;
  // A device colour survives the reset, so a CMYK fill stays as it was; this is why the
  // constructor sets both colours itself.
  if (!fillColor.IsDevice()) fillColor.Set(0, 0);
  fillPatternColor = 0;
  fillPattern = nullptr;
  if (!keepCoords) fontOrigin = 0;
  flagBytes[0] = flagBytes[1] = 0;
  leading = 0;
  lineCap = 0;
  lineJoin = 0;
  lineWidth = 1.0f;
  static constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(matrix, kIdentity, sizeof matrix);
  miterLimit = 1.414f;
  opacity = 1.0f;
  if (!keepCoords) pageCoords = 0;
  if (!strokeColor.IsDevice()) strokeColor.Set(0, 0);
  strokePatternColor = 0;
  strokePattern = nullptr;
  textDrawMode = 0;
  textRise = 0;
  textScaling = 100.0f;
  wordSpacing = 0;
}

EngineResult CGraphicsState::CopyFrom(const CGraphicsState& source) {
  // Without this check, copying a state onto itself would clear the dash pattern before reading
  // it.
  if (this == &source) return 0;
  font = source.font;
  charSpacing = source.charSpacing;
  dashPhase = source.dashPhase;
  drawDirection = source.drawDirection;
  fontWeight = source.fontWeight;
  extGState = source.extGState;
  fillColor = source.fillColor;
  fillPatternColor = source.fillPatternColor;
  fillPattern = source.fillPattern;
  fontOrigin = source.fontOrigin;
  leading = source.leading;
  lineCap = source.lineCap;
  lineJoin = source.lineJoin;
  lineWidth = source.lineWidth;
  std::memcpy(matrix, source.matrix, sizeof matrix);
  miterLimit = source.miterLimit;
  opacity = source.opacity;
  pageCoords = source.pageCoords;
  strokeColor = source.strokeColor;
  strokePatternColor = source.strokePatternColor;
  strokePattern = source.strokePattern;
  textDrawMode = source.textDrawMode;
  textRise = source.textRise;
  textScaling = source.textScaling;
  wordSpacing = source.wordSpacing;
  // Append adds to what is there, so the old pattern goes first. This step comes last because it
  // alone can fail.
  dashPattern.Clear();
  return dashPattern.Append(source.dashPattern.GetData(), source.dashPattern.GetCount()) < 0
             ? kOutOfMemory
             : 0;
}

}  // namespace ZADADU
