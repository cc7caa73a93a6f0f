// The current graphics and text state of a document, and each saved copy.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "foundation/value_array.h"

namespace ZADADU {

class CColorSpace;
class CFont;
class CPattern;

// A fill or stroke colour: a device colour (kind 0 RGB, 1 CMYK, 2 gray)
// or a colour of a colour-space object (any other kind).
struct ColorValue {
  int32_t kind = 0;
  CColorSpace* colorSpace = nullptr;
  uint8_t components[32] = {};
  int32_t count = 3;

  // A device colour from a packed value: CMYK 0xCCMMYYKK, gray in the low
  // byte, anything else RGB 0x00BBGGRR (the kind keeps the value passed).
  void Set(int32_t newKind, uint32_t packed) noexcept;
  bool IsDevice() const noexcept { return kind >= 0 && kind <= 2; }
};

class CGraphicsState {
 public:
  CGraphicsState() noexcept;
  CGraphicsState(const CGraphicsState&) = delete;
  CGraphicsState& operator=(const CGraphicsState&) = delete;

  // Back to the initial values; keepCoords keeps fontOrigin and pageCoords.
  // A colour of a colour-space object becomes RGB black; gstateFlags stay.
  void Reset(bool keepCoords) noexcept;
  // Copies every value of source except the flag bytes and gstateFlags.
  // Returns 0 or kOutOfMemory (the dash pattern could not be copied; the
  // other values are copied and the dash pattern is left empty).
  EngineResult CopyFrom(const CGraphicsState& source);

  CFont* font = nullptr;
  float charSpacing = 0;
  CValueArray<float> dashPattern{4};
  int32_t dashPhase = 0;
  int32_t drawDirection = 0;
  int32_t fontWeight = 700;
  int32_t extGState = 0;
  ColorValue fillColor;
  int32_t fillPatternColor = 0;
  CPattern* fillPattern = nullptr;
  int32_t fontOrigin = 0;
  uint8_t flagBytes[2] = {};
  float leading = 0;
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  float lineWidth = 1.0f;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  float miterLimit = 1.414f;
  float opacity = 1.0f;
  int32_t pageCoords = 0;
  ColorValue strokeColor;
  int32_t strokePatternColor = 0;
  CPattern* strokePattern = nullptr;
  int32_t textDrawMode = 0;
  float textRise = 0;
  float textScaling = 100.0f;
  float wordSpacing = 0;
  int32_t gstateFlags = 0;
};

}  // namespace ZADADU
