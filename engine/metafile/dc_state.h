// One emulated device-context state of the metafile converter. The
// converter holds the live state and heap copies of saved ones.
#pragma once

#include <cstdint>

#include "foundation/pdf_matrix.h"
#include "foundation/value_array.h"
#include "metafile/clip_region.h"
#include "metafile/map_mode_state.h"

namespace ZADADU {

class CFont;

// Bits of CDCState::flags.
enum DCStateFlag : uint32_t {
  kDcOpaque = 0x1,
  kDcBoldEmulated = 0x2,
  kDcItalicEmulated = 0x4,
  kDcAlternateFill = 0x8,
  kDcFontSizeKnown = 0x10,
  kDcStockFont = 0x40,
  kDcPatternColour = 0x80,
  kDcNullBrush = 0x100,
  kDcNullPen = 0x200,
};

// A double as a state float: beyond the float range it saturates (a cast
// would be undefined), NaN becomes 0.
inline float ToStateFloat(double v) {
  if (!(v == v)) return 0.0f;
  if (v > 3.0e38) return 3.0e38f;
  if (v < -3.0e38) return -3.0e38f;
  return static_cast<float>(v);
}

// A brush whose hatch pattern depends on the background mode.
struct PendingHatchBrush {
  const uint8_t* record = nullptr;
  uint32_t size = 0;
  uint32_t index = 0x7FFFFFFF;
};

class CDCState {
 public:
  CDCState() = default;
  // Copies every field, a private copy of the dash text and both regions
  // (their written bits clear); out of memory throws
  // CDrvException(kOutOfMemory).
  CDCState(const CDCState& other);
  CDCState& operator=(const CDCState& other);
  ~CDCState() = default;

  uint32_t backgroundColor = 0xFFFFFF;
  float charSpacing = 0;
  CValueArray<uint8_t> dashText{32};  // PDF dash operator of the pen; empty = solid
  bool clockwise = false;
  uint32_t brushColor = 0xFFFFFF;
  uint32_t flags = kDcOpaque | kDcAlternateFill;
  uint16_t clipLevels = 0;
  PendingHatchBrush pendingHatch;
  CFont* activeFont = nullptr;
  // The face the selected logical font asked for: an index of the
  // converter's requested faces, -1 for a stock or fallback font.
  int32_t requestedFace = -1;
  uint8_t pitchAndFamily = 0;
  double fontHeight = 0;
  uint32_t fontStyle = 0;
  int32_t lineCap = 1;
  int32_t lineJoin = 1;
  float penWidth = 1.0f;
  int32_t mapMode = 1;
  PDFMatrix worldTransform;
  float miterLimit = 2.0f;
  // Pattern fields: the handle or the one-bit bitmap, and which pattern
  // fills or strokes (0 none, 1 hatch brush, 2 hatch or bitmap pen,
  // 3 bitmap brush, 4 one-bit DIB brush, 5 monochrome brush).
  int32_t patternHandle = 0;
  const uint8_t* patternBitmap = nullptr;
  uint32_t patternBitmapSize = 0;
  int32_t patternMode = 0;
  // A pen pattern (mode 2) of a bitmap, not a hatch: a sink that keeps the
  // two apart reads the handle as a bitmap's.
  bool penBitmap = false;
  int32_t rop2 = 0;
  double savedFontSize = 0;
  int32_t stretchMode = 0;
  uint32_t penColor = 0;
  uint32_t textAlign = 0;
  int32_t escapement = 0;
  uint32_t textColor = 0;
  int32_t textRenderMode = 0;
  float horizontalScaling = 100.0f;
  MapModeState mapping;
  // Page-space regions; empty means no clip and no meta region.
  CClipRegion clipRegion;
  CClipRegion metaRegion;

 private:
  void CopyFields(const CDCState& other);
};

}  // namespace ZADADU
