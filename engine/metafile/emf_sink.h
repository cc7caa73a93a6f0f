// What the record walk asks of whatever draws its output. The PDF content
// writer (CEMFOutput) is one implementation; a raster sink replays the same
// walk into pixels. The walk never writes page bytes itself.
#pragma once

#include <cstdint>

#include "foundation/pdf_matrix.h"

namespace ZADADU {

class CDCState;

class CEMFSink {
 public:
  virtual ~CEMFSink() = default;

  // A debug line: "%", the text, a line feed (flag 0x1 only).
  virtual void Comment(const char* text, uint32_t n) = 0;
  // The combined matrix from metafile units to user space changed.
  virtual void SetMatrix(const PDFMatrix& combined) = 0;
  // The state whose clip levels the sink counts (the newest saved copy, or
  // the live state when nothing is saved); may be null after a failed save.
  virtual void SetBaseState(CDCState* base) = 0;
  virtual void SetArcDirection(bool clockwise) = 0;
  // Draws the pending immediate path, if any.
  virtual void StrokePending() = 0;
  // Writes the collected text block, if any.
  virtual void FlushText() = 0;
  // Closes the levels opened for clips while the base state was current.
  virtual void PopClipStates() = 0;
  // Closes every level the sink opened.
  virtual void PopAllStates() = 0;
  // Flag 0x1000000: everything inside the rectangle (user space).
  virtual void BeginBoundsClip(const PDFRect& r) = 0;
  virtual void EndBoundsClip() = 0;
};

}  // namespace ZADADU
