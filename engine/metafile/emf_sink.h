// What the record walk asks of whatever draws its output. The PDF content
// writer (CEMFOutput) is one implementation; a raster sink replays the same
// walk into pixels. The walk never writes page bytes itself: handlers
// change the emulated device context and call these operations, which read
// the live state (colours, pen, brush, regions) when they draw.
#pragma once

#include <cstdint>

#include "foundation/pdf_matrix.h"

namespace ZADADU {

class CClipRegion;
class CDCState;
struct GpcPolygon;
struct MetafileBitmap;

// One vertex of a gradient: metafile coordinates and a Windows RGB colour.
struct GradientVertex {
  double x, y;
  uint32_t colour;
};

class CEMFSink {
 public:
  virtual ~CEMFSink() = default;

  // ---- Bindings ----
  // The live device-context state the drawing operations read.
  virtual void SetLiveState(CDCState* live) = 0;
  // The colour kind of fills and strokes: 0 RGB, 1 CMYK, 2 gray.
  virtual void SetColorKind(int32_t kind) = 0;
  // A debug line: "%", the text, a line feed (flag 0x1 only).
  virtual void Comment(const char* text, uint32_t n) = 0;
  // The combined matrix from metafile units to user space changed.
  virtual void SetMatrix(const PDFMatrix& combined) = 0;
  // The mean scale of the combined matrix (1 near 1, for 0 and NaN).
  virtual double GetUnit() const = 0;
  // The state whose clip levels the sink counts (the newest saved copy, or
  // the live state when nothing is saved); may be null after a failed save.
  virtual void SetBaseState(CDCState* base) = 0;
  virtual void SetArcDirection(bool clockwise) = 0;

  // ---- Closing what is open ----
  // Draws the pending immediate path, if any.
  virtual void StrokePending() = 0;
  // Writes the collected text block, if any.
  virtual void FlushText() = 0;
  // Closes the levels opened for clips while the base state was current.
  virtual void PopClipStates() = 0;
  // Closes every level the sink opened.
  virtual void PopAllStates() = 0;
  // Whether levels opened before the base state was saved are still open.
  virtual bool HasOuterLevels() const = 0;
  // The levels the sink has open, of every state.
  virtual int32_t OpenLevels() const = 0;
  // Flag 0x1000000: everything inside the rectangle (user space).
  virtual void BeginBoundsClip(const PDFRect& r) = 0;
  virtual void EndBoundsClip() = 0;

  // ---- Paths (metafile coordinates, mapped by the combined matrix) ----
  // The bracket recorder becomes current (after a flush); EndPath keeps
  // its path for a painter or a clip, AbortPath drops it.
  virtual void BeginPath() = 0;
  virtual void EndPath() = 0;
  virtual void AbortPath() = 0;
  // Closes the current figure of the bracket path.
  virtual void CloseFigure() = 0;
  // The deferred current position.
  virtual void MoveTo(double x, double y) = 0;
  // A line from the current position; long runs are cut into pieces.
  virtual void LineTo(double x, double y) = 0;
  // A line from the current position, else (no position yet) a move.
  virtual void LineToOrMove(double x, double y) = 0;
  // The current position after a record that drew up to it (no move).
  virtual void SetPosition(double x, double y) = 0;
  // Makes sure a curve has a start point.
  virtual void EnsureStartPoint(double x, double y) = 0;
  // Straight into the current path, never cut: point lists and arcs.
  virtual void AppendMove(double x, double y) = 0;
  virtual void AppendLine(double x, double y) = 0;
  virtual void AppendClose() = 0;
  virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual void CurveToY(double x1, double y1, double x3, double y3) = 0;
  // A rectangle into the current path, in the arc direction.
  virtual void AddRectangle(double left, double top, double right, double bottom) = 0;
  // A rectangle of a region (or a colour blt) into the immediate path.
  virtual void AddRegionRect(double x1, double y1, double x2, double y2) = 0;
  // The contours of a polygon (metafile coordinates) into the immediate path.
  virtual void AddRegionContours(const GpcPolygon& polygon) = 0;
  // One device pixel in the given colour.
  virtual void SetPixel(double x, double y, uint32_t colour) = 0;

  // ---- Painting ----
  // The immediate path with the live pen and brush.
  virtual void PaintShape() = 0;
  // The immediate path filled with the brush (FillShapeAlways: also when
  // the brush is null).
  virtual void FillShape() = 0;
  virtual void FillShapeAlways() = 0;
  // The bracket path.
  virtual void FillPath() = 0;
  virtual void StrokePath() = 0;
  virtual void StrokeAndFillPath() = 0;

  // Rectangles between pairs of vertices (upper left, lower right), each
  // filled with a gradient running across (horizontal) or down. 0, -1 for
  // a vertex index out of range, or kOutOfMemory.
  virtual int32_t GradientFillRect(const GradientVertex* vertices, uint32_t count,
                                   const uint32_t* pairs, uint32_t pairCount, bool horizontal) = 0;

  // ---- Bitmaps ----
  // The bitmap over the unit square mapped by matrix (to user space);
  // sourceRect (left, top, right, bottom in bitmap pixels) or null.
  // 0 or more, or a negative code.
  virtual int32_t DrawBitmap(const MetafileBitmap& bitmap, const int32_t* sourceRect,
                             const PDFMatrix& matrix) = 0;

  // ---- Clipping ----
  // Writes the live clip (and meta) region after a change, in a new level.
  virtual void WriteClip() = 0;
  // The live regions were narrowed while the page held them as they were:
  // the piece is written in a new level inside the kept ones, so that the
  // page holds them again.
  virtual void WriteClipPiece(CClipRegion& piece) = 0;
  // The box in the space of the clip regions outside which nothing drawn
  // shows; false when the sink knows none.
  virtual bool GetClipBox(PDFRect& box) const = 0;
  // Combines the bracket path into the clip region by the region mode
  // (1 AND, 2 OR, 3 XOR, 4 DIFF, 5 COPY); everything is the metafile's
  // bounds in page space, taken where a mode needs a region to start from.
  // Without letters the caller writes the clip. With letters, the bracket
  // held text: the clip is written and a level is opened for the clip its
  // letters make (render mode 7), which EndClipText closes. Returns the
  // vertices the polygon clipper met.
  virtual uint64_t SelectClipPath(int32_t mode, const CClipRegion& everything, bool letters) = 0;
  // The letters drawn since SelectClipPath with letters become the clip.
  virtual void EndClipText() = 0;

  // ---- Text (the live state's font, colours and text render mode) ----
  // Clips the next run only to a rectangle in metafile coordinates.
  virtual void SetTextClip(double left, double top, double right, double bottom) = 0;
  // One run at the text matrix (text space to user space) whose origin
  // lies at (x, y) in metafile coordinates: UTF-16 units or glyph ids of
  // the font, with the advances wanted (text-space units, may be null) and
  // the run's width. A run of no characters draws its underline and
  // strike-out lines only.
  virtual void DrawText(const PDFMatrix& textMatrix, double x, double y, const uint16_t* text,
                        const double* advances, int32_t count, bool glyphIds, double width) = 0;
  // The same for one string the font has encoded already; text holds the
  // count characters (UTF-16) it encodes, for a sink that draws letters
  // rather than writing strings.
  virtual void DrawEncodedText(const PDFMatrix& textMatrix, double x, double y,
                               const uint8_t* bytes, uint32_t length, const uint16_t* text,
                               int32_t count, double width) = 0;
  // The current position; false when none is known.
  virtual bool GetPosition(double& x, double& y) const = 0;

  // ---- Raster operations ----
  // Whether the sink combines colours with what lies below by the live
  // ROP2 mode and by the ternary operations of blts (a sink of pixels);
  // the walk then hands it every operation instead of refusing some.
  virtual bool AppliesRasterOps() const { return false; }
  // The immediate path filled by a colour blt: the brush combined with
  // what lies below by the ternary operation.
  virtual void PaintBlt(uint32_t /*rop*/) { FillShapeAlways(); }
};

}  // namespace ZADADU
