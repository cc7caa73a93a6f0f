#include "metafile/dc_state.h"

namespace ZADADU {

CDCState::CDCState(const CDCState& other) { CopyFields(other); }

CDCState& CDCState::operator=(const CDCState& other) {
  if (this != &other) CopyFields(other);
  return *this;
}

void CDCState::CopyFields(const CDCState& o) {
  // The dash text first: when it throws, this state is left as it was.
  CValueArray<uint8_t> dash(32);
  if (dash.Append(o.dashText.GetData(), o.dashText.GetCount()) < 0)
    throw CDrvException(kOutOfMemory);
  dash.MoveTo(&dashText);

  backgroundColor = o.backgroundColor;
  charSpacing = o.charSpacing;
  clockwise = o.clockwise;
  brushColor = o.brushColor;
  flags = o.flags;
  clipLevels = o.clipLevels;
  pendingHatch = o.pendingHatch;
  activeFont = o.activeFont;
  requestedFace = o.requestedFace;
  pitchAndFamily = o.pitchAndFamily;
  fontHeight = o.fontHeight;
  fontStyle = o.fontStyle;
  lineCap = o.lineCap;
  lineJoin = o.lineJoin;
  penWidth = o.penWidth;
  mapMode = o.mapMode;
  worldTransform = o.worldTransform;
  miterLimit = o.miterLimit;
  patternHandle = o.patternHandle;
  patternBitmap = o.patternBitmap;
  patternBitmapSize = o.patternBitmapSize;
  patternMode = o.patternMode;
  penBitmap = o.penBitmap;
  rop2 = o.rop2;
  savedFontSize = o.savedFontSize;
  stretchMode = o.stretchMode;
  penColor = o.penColor;
  textAlign = o.textAlign;
  escapement = o.escapement;
  textColor = o.textColor;
  textRenderMode = o.textRenderMode;
  horizontalScaling = o.horizontalScaling;
  mapping = o.mapping;
  o.clipRegion.CopyTo(clipRegion);
  o.metaRegion.CopyTo(metaRegion);
  // Whether the page holds the regions travels with a saved state: after a
  // restore closes the levels opened since the save, it holds them again.
  clipRegion.SetWritten((o.clipRegion.GetFlags() & kRegionWritten) != 0);
  metaRegion.SetWritten((o.metaRegion.GetFlags() & kRegionWritten) != 0);
}

}  // namespace ZADADU
