// The document's drawing operations: paths, shapes, painting and clipping,
// saving and restoring the graphics state, line attributes and the
// coordinate transformation. They change the graphics state and hand the
// work to the open object's content writer.
#include <cmath>
#include <cstring>
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_matrix.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {
namespace {

// Turns drawing calls into path pieces and painting on the open object's content writer, and keeps
// the graphics state they depend on. Shapes check their arguments, build through PlaceShape, and
// paint only when the whole path was placed. Saving pushes a copy of the state and a mark of the
// writer's position onto two stacks that must stay in step; restoring pops both and winds the
// writer back to the mark. Coordinate changes go to the document matrix or to the writer's own,
// depending on a graphics-state flag.
constexpr double kDegToRad = 0.017453292519943295;
// A quarter circle as one cubic curve: the control points lie this far
// (times the radius) from the end points along the tangents.
constexpr double kQuarterCurve = 0.55;

// Removes the rounding noise of sine and cosine: cos(90°) comes out near 6e-17 and becomes 0, so a
// quarter turn gives exact zeros. The price is that tiny angles vanish too: the sine for 0.005° is
// about 0.000087 and is dropped.
double Clean(double v) noexcept { return std::fabs(v) < 0.0001 ? 0 : v; }

PDFMatrix FromArray(const double m[6]) noexcept { return PDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]); }

// A transformation that is not finite would silently drop all later
// drawing of the page, so it is refused.
bool IsFinite(const PDFMatrix& m) noexcept {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

void ToArray(const PDFMatrix& m, double out[6]) noexcept {
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::memcpy(out, values, sizeof values);
}

// Set before the first arc by shapes that stand alone. DrawArc leaves the flag untouched, and
// DrawArcEx sets it only when there is no current point.
void BeginFigure(CContentWriter& w) noexcept { w.flags |= CContentWriter::kNewFigure; }

// 0 when a segment may extend the path (it has a start), else the code
// reported under operation.
EngineResult CanExtendPath(CPDF& d, const char* operation) {
  if (d.contentWriter == nullptr) return d.RequireContent(operation);
  const CContentWriter& w = *d.contentWriter;
  // Either sign of a start is enough: a current point, or segments already in the path.
  if ((w.flags & CContentWriter::kHaveCurrentPoint) != 0 || w.segments > 0) return 0;
  return d.ReportError(kNoStartPosition, operation);
}

// Builds a shape or path piece on the writer. One whose points cannot all
// be placed (they overflow, here or through the matrix) is taken back out
// whole and refused, so no piece is left without its start and no
// painting operator without its path.
template <class Build>
EngineResult PlaceShape(CPDF& d, const char* operation, Build&& build) {
  // The writer is used without a null test, so callers must have made sure of it first.
  CContentWriter& w = *d.contentWriter;
  // The mark has to be taken before anything is built: rewinding to it removes only this piece and
  // keeps the path that was there before.
  const CContentWriter::PathMark mark = w.MarkPath();
  build(w);
  if (w.PathIntact(mark)) return 0;
  w.RewindPath(mark);
  return d.ReportError(kInvalidValue, operation);
}

// One rounded corner around (cx, cy): from the centre plus r * (ux, uy) to
// the centre plus r * (vx, vy), starting with a move or a line.
void RoundCorner(CContentWriter& w, double cx, double cy, double r, double ux, double uy, double vx, double vy,
                 bool first) {
  // Worked for centre (0, 0), r = 10, u = (1, 0) and v = (0, 1): the curve starts at (10, 0) and
  // ends at (0, 10).
  const double sx = cx + r * ux, sy = cy + r * uy;
  const double ex = cx + r * vx, ey = cy + r * vy;
  if (first)
    w.MoveTo(sx, sy);
  else
    w.LineTo(sx, sy);
  // The tangent at the start runs along v, and the one at the end runs back along u. With r = 10,
  // k is 5.5, which puts the control points of that example at (10, 5.5) and (5.5, 10).
  const double k = kQuarterCurve * r;
  w.CurveTo(sx + k * vx, sy + k * vy, ex + k * ux, ey + k * uy, ex, ey);
}

}  // namespace

// ---- Paths ----

EngineResult CPDF::MoveTo(double x, double y) {
  if (contentWriter == nullptr) return RequireContent("MoveTo");
  // The point is tested before the move, so a refused call leaves the path as it was and nothing
  // has to be rewound.
  if (!contentWriter->CanPlace(x, y)) return ReportError(kInvalidValue, "MoveTo");
  contentWriter->MoveTo(x, y);
  return 0;
}

EngineResult CPDF::LineTo(double x, double y) {
  if (const EngineResult r = CanExtendPath(*this, "LineTo"); r < 0) return r;
  if (!AllFinite(x, y)) return ReportError(kInvalidValue, "LineTo");
  // Finite arguments can still overflow once the matrix is applied, which is why the line goes
  // through PlaceShape as well.
  return PlaceShape(*this, "LineTo", [&](CContentWriter& w) { w.LineTo(x, y); });
}

EngineResult CPDF::Bezier_1_2_3(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (const EngineResult r = CanExtendPath(*this, "Bezier_1_2_3"); r < 0) return r;
  if (!AllFinite(x1, y1, x2, y2, x3, y3)) return ReportError(kInvalidValue, "Bezier_1_2_3");
  return PlaceShape(*this, "Bezier_1_2_3", [&](CContentWriter& w) { w.CurveTo(x1, y1, x2, y2, x3, y3); });
}

EngineResult CPDF::Bezier_1_3(double x1, double y1, double x3, double y3) {
  if (const EngineResult r = CanExtendPath(*this, "Bezier_1_3"); r < 0) return r;
  if (!AllFinite(x1, y1, x3, y3)) return ReportError(kInvalidValue, "Bezier_1_3");
  // The second control point is left out and coincides with the end point, as in PDF's "y" curve.
  return PlaceShape(*this, "Bezier_1_3", [&](CContentWriter& w) { w.CurveToY(x1, y1, x3, y3); });
}

EngineResult CPDF::Bezier_2_3(double x2, double y2, double x3, double y3) {
  if (const EngineResult r = CanExtendPath(*this, "Bezier_2_3"); r < 0) return r;
  if (!AllFinite(x2, y2, x3, y3)) return ReportError(kInvalidValue, "Bezier_2_3");
  // The first control point is left out and coincides with the current point, as in PDF's "v"
  // curve.
  return PlaceShape(*this, "Bezier_2_3", [&](CContentWriter& w) { w.CurveToV(x2, y2, x3, y3); });
}

EngineResult CPDF::ClosePath(int32_t mode) {
  static const char kOp[] = "ClosePath";
  if (contentWriter == nullptr) return RequireContent(kOp);
  // An empty path is an error only when the mode asks for painting; with kPaintNone the call goes
  // through to the writer.
  if (contentWriter->segments == 0 && mode != kPaintNone) return ReportError(kNoPathToClose, kOp);
  contentWriter->ClosePath(mode);
  return 0;
}

EngineResult CPDF::StrokePath() {
  static const char kOp[] = "StrokePath";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (contentWriter->segments == 0) return ReportError(kNoPathToStroke, kOp);
  contentWriter->StrokePath();
  return 0;
}

EngineResult CPDF::ClipPath(int32_t clipMode, int32_t mode) {
  if (contentWriter == nullptr) return RequireContent("ClipPath");
  // Clips wait together until the next painting; each one made keeps a
  // snapshot in the writer, which a restore must drop with it.
  const uint32_t before = contentWriter->clip.GetBufferSize();
  // An empty clip buffer means no earlier clip is still waiting, so an old count no longer applies
  // and starts again from zero.
  if (before == 0) pendingClips = 0;
  contentWriter->ClipPath(clipMode == 0, mode);
  // Counted only if the buffer grew, so a call that added no clip does not make a restore drop one
  // snapshot too many.
  if (contentWriter->clip.GetBufferSize() > before) ++pendingClips;
  return 0;
}

// ---- Shapes ----

EngineResult CPDF::Rectangle(double x, double y, double w, double h, int32_t mode) {
  if (contentWriter == nullptr) return RequireContent("Rectangle");
  if (!AllFinite(x, y, w, h)) return ReportError(kInvalidValue, "Rectangle");
  if (const EngineResult r = PlaceShape(*this, "Rectangle", [&](CContentWriter& cw) { cw.Rectangle(x, y, w, h); });
      r < 0)
    return r;
  // Painting comes after the path is known to be in place; a refused shape has already returned,
  // so no operator is written for it.
  contentWriter->ClosePathFill(mode);
  return 0;
}

EngineResult CPDF::Triangle(double x1, double y1, double x2, double y2, double x3, double y3, int32_t mode) {
  if (contentWriter == nullptr) return RequireContent("Triangle");
  if (!AllFinite(x1, y1, x2, y2, x3, y3)) return ReportError(kInvalidValue, "Triangle");
  // The direction flag only swaps the second and third corners. For (0, 0), (10, 0), (0, 10) the
  // order given runs counter-clockwise with y upward, and the swapped one clockwise. The winding
  // of the caller's points is not examined.
  const bool clockwise = gstate.drawDirection != 0;
  if (const EngineResult r = PlaceShape(*this, "Triangle",
                                        [&](CContentWriter& w) {
                                          w.MoveTo(x1, y1);
                                          w.LineTo(clockwise ? x3 : x2, clockwise ? y3 : y2);
                                          w.LineTo(clockwise ? x2 : x3, clockwise ? y2 : y3);
                                        });
      r < 0)
    return r;
  contentWriter->ClosePathFill(mode);
  return 0;
}

EngineResult CPDF::DrawCircle(double x, double y, double r, int32_t mode) {
  static const char kOp[] = "DrawCircle";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (!AllFinite(x, y, r)) return ReportError(kInvalidValue, kOp);
  if (!(r > 0)) return ReportError(kBadRadius, kOp);
  if (const EngineResult e = PlaceShape(*this, kOp,
                                        [&](CContentWriter& w) {
                                          BeginFigure(w);
                                          w.AppendArc(x, y, r, 0, 360.5);
                                        });
      e < 0)
    return e;
  contentWriter->ClosePathFill(mode);
  return 0;
}

EngineResult CPDF::Ellipse(double x, double y, double w, double h, int32_t mode) {
  if (contentWriter == nullptr) return RequireContent("Ellipse");
  if (!AllFinite(x, y, w, h)) return ReportError(kInvalidValue, "Ellipse");
  if (const EngineResult r = PlaceShape(*this, "Ellipse",
                                        [&](CContentWriter& cw) {
                                          BeginFigure(cw);
                                          // The arc takes a centre and the full width and height,
                                          // while the caller gives a corner: x = 10 and w = 40 put
                                          // the centre at 30.
                                          cw.AppendEllipseArc(x + w / 2, y + h / 2, w, h, 0, 360.5);
                                        });
      r < 0)
    return r;
  contentWriter->ClosePathFill(mode);
  return 0;
}

EngineResult CPDF::DrawArc(double x, double y, double r, double startAngle, double endAngle) {
  static const char kOp[] = "DrawArc";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (!AllFinite(x, y, r, startAngle, endAngle)) return ReportError(kInvalidValue, kOp);
  if (r == 0) return ReportError(kInvalidValue, kOp);
  // Nothing is painted here: the arc stays in the path for a later ClosePath, StrokePath or
  // ClipPath.
  return PlaceShape(*this, kOp, [&](CContentWriter& w) { w.AppendArc(x, y, r, startAngle, endAngle); });
}

EngineResult CPDF::DrawArcEx(double x, double y, double w, double h, double startAngle, double endAngle) {
  static const char kOp[] = "DrawArcEx";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (!AllFinite(x, y, w, h, startAngle, endAngle)) return ReportError(kInvalidValue, kOp);
  if (w == 0 || h == 0) return ReportError(kInvalidValue, kOp);
  return PlaceShape(*this, kOp, [&](CContentWriter& cw) {
    // With a current point the arc goes on with the path in progress; without one it has to begin
    // a figure of its own. Here x and y are already the centre, unlike in Ellipse.
    if (!(cw.flags & CContentWriter::kHaveCurrentPoint)) BeginFigure(cw);
    cw.AppendEllipseArc(x, y, w, h, startAngle, endAngle);
  });
}

EngineResult CPDF::DrawChord(double x, double y, double w, double h, double startAngle, double endAngle,
                             int32_t mode) {
  if (contentWriter == nullptr) return RequireContent("DrawChord");
  if (!AllFinite(x, y, w, h, startAngle, endAngle)) return ReportError(kInvalidValue, "DrawChord");
  if (const EngineResult r = PlaceShape(*this, "DrawChord",
                                        [&](CContentWriter& cw) {
                                          BeginFigure(cw);
                                          // Only the arc is placed; the straight side of the chord
                                          // is not a segment of its own.
                                          cw.AppendEllipseArc(x, y, w, h, startAngle, endAngle);
                                        });
      r < 0)
    return r;
  contentWriter->ClosePathFill(mode);
  return 0;
}

EngineResult CPDF::DrawPie(double x, double y, double w, double h, double startAngle, double endAngle,
                           int32_t mode) {
  static const char kOp[] = "DrawPie";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (!AllFinite(x, y, w, h, startAngle, endAngle)) return ReportError(kInvalidValue, kOp);
  if (!(w > 0) || !(h > 0)) return ReportError(kInvalidValue, kOp);
  if (const EngineResult r = PlaceShape(*this, kOp,
                                        [&](CContentWriter& cw) {
                                          // The figure starts at the centre, so the arc that
                                          // follows continues from there and BeginFigure is not
                                          // called.
                                          cw.MoveTo(x, y);
                                          cw.AppendEllipseArc(x, y, w, h, startAngle, endAngle);
                                        });
      r < 0)
    return r;
  contentWriter->ClosePathFill(mode);
  return 0;
}

EngineResult CPDF::RoundRect(double x, double y, double w, double h, double r, int32_t mode) {
  static const char kOp[] = "RoundRect";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (!AllFinite(x, y, w, h, r)) return ReportError(kInvalidValue, kOp);
  // The radius may reach half the shorter side but not pass it: for 100 by 40, 20 is accepted and
  // 21 refused. A zero or negative width or height fails here too, since r is above zero.
  if (!(r > 0) || r > w / 2 || r > h / 2) return ReportError(kInvalidValue, kOp);
  // These are the centre lines of the corner circles: x = 0, w = 100 and r = 10 give left 10 and
  // right 90.
  const double left = x + r, right = x + w - r, bottom = y + r, top = y + h - r;
  const bool clockwise = gstate.drawDirection != 0;
  if (const EngineResult e = PlaceShape(*this, kOp,
                                        [&](CContentWriter& cw) {
                                          if (clockwise) {
                                            // Each corner after the first begins with a line,
                                            // which draws the straight edge leading to it.
                                            // Starting on the top edge and going clockwise, the
                                            // path ends at the other end of that edge, so only the
                                            // top edge is left for closing.
                                            RoundCorner(cw, right, top, r, 0, 1, 1, 0, true);
                                            RoundCorner(cw, right, bottom, r, 1, 0, 0, -1, false);
                                            RoundCorner(cw, left, bottom, r, 0, -1, -1, 0, false);
                                            RoundCorner(cw, left, top, r, -1, 0, 0, 1, false);
                                          } else {
                                            // Counter-clockwise, the path starts on the right edge
                                            // instead, and that is the edge left open at the end.
                                            RoundCorner(cw, right, top, r, 1, 0, 0, 1, true);
                                            RoundCorner(cw, left, top, r, 0, 1, -1, 0, false);
                                            RoundCorner(cw, left, bottom, r, -1, 0, 0, -1, false);
                                            RoundCorner(cw, right, bottom, r, 0, -1, 1, 0, false);
                                          }
                                        });
      e < 0)
    return e;
  contentWriter->ClosePathFill(mode);
  return 0;
}

EngineResult CPDF::RoundRectEx(double x, double y, double w, double h, double rx, double ry, int32_t mode) {
  static const char kOp[] = "RoundRectEx";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (!AllFinite(x, y, w, h, rx, ry)) return ReportError(kInvalidValue, kOp);
  // The doubled radii are the full axes handed to the arcs. A radius so large that doubling
  // overflows becomes infinite and is refused as wider than the shape.
  if (!(2 * rx > 0) || !(2 * ry > 0) || 2 * rx > w || 2 * ry > h) return ReportError(kInvalidValue, kOp);
  const double left = x + rx, right = x + w - rx;
  // For y = 0, h = 40 and ry = 10, upper is 30 and lower 10; with top-down coordinates the swap
  // below makes them 10 and 30.
  double upper = y + h - ry, lower = y + ry;
  // Top-down arcs turn the other way, so the rows change places.
  if (gstate.pageCoords == 1) std::swap(upper, lower);
  const bool clockwise = gstate.drawDirection != 0;
  if (const EngineResult r = PlaceShape(*this, kOp,
                                        [&](CContentWriter& cw) {
                                          // Called once for all four arcs, so that they form a
                                          // single figure.
                                          BeginFigure(cw);
                                          if (clockwise) {
                                            // The angles run down from 180 to -180, each arc
                                            // starting at the angle where the last one ended.
                                            // Reordering the arcs would break that chain; the
                                            // other branch climbs from 0 to 360 in the same way.
                                            cw.AppendEllipseArc(left, upper, 2 * rx, 2 * ry, 180, 90);
                                            cw.AppendEllipseArc(right, upper, 2 * rx, 2 * ry, 90, 0);
                                            cw.AppendEllipseArc(right, lower, 2 * rx, 2 * ry, 0, -90);
                                            cw.AppendEllipseArc(left, lower, 2 * rx, 2 * ry, -90, -180);
                                          } else {
                                            cw.AppendEllipseArc(right, upper, 2 * rx, 2 * ry, 0, 90);
                                            cw.AppendEllipseArc(left, upper, 2 * rx, 2 * ry, 90, 180);
                                            cw.AppendEllipseArc(left, lower, 2 * rx, 2 * ry, 180, 270);
                                            cw.AppendEllipseArc(right, lower, 2 * rx, 2 * ry, 270, 360);
                                          }
                                        });
      r < 0)
    return r;
  contentWriter->ClosePathFill(mode);
  return 0;
}

// ---- Saving and restoring the graphics state ----

EngineResult CPDF::SaveGraphicState() {
  static const char kOp[] = "SaveGraphicState";
  if (contentWriter == nullptr) return RequireContent(kOp);
  // The copy is completed before either stack is touched, so running out of memory here leaves the
  // saved states unchanged.
  auto* copy = new (std::nothrow) CGraphicsState;
  if (copy == nullptr || copy->CopyFrom(gstate) < 0) {
    delete copy;
    return ReportError(kOutOfMemory, kOp);
  }
  CContentWriter& w = *contentWriter;
  const uint32_t clipSize = w.clip.GetBufferSize();
  // pendingClips is reset only by the next ClipPath, so it may be out of date while the clip
  // buffer is empty; the mark then records 0 instead.
  saveMarks.push_back({w.qDepth, clipSize, clipSize > 0 ? pendingClips : 0,
                       (w.flags & CContentWriter::kPendingClip) != 0});
  if (savedStates.Push(copy) < 0) {
    // The mark went in first and must come out again, or the next restore would pair it with the
    // wrong state.
    saveMarks.pop_back();
    delete copy;
    return ReportError(kOutOfMemory, kOp);
  }
  return 0;
}

EngineResult CPDF::RestoreGraphicState() {
  static const char kOp[] = "RestoreGraphicState";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (saveMarks.empty()) return ReportError(kNotSaved, kOp);
  // State and mark are popped together, even when the state turns out to be null, so the two
  // stacks keep the same depth.
  auto* saved = static_cast<CGraphicsState*>(savedStates.Pop());
  const SaveMark mark = saveMarks.back();
  saveMarks.pop_back();
  if (saved == nullptr) return ReportError(kUnknownFailure, kOp);

  CContentWriter& w = *contentWriter;
  // A clip made since the save and not yet written is dropped; every "q"
  // written since is closed, which also undoes the clips it holds.
  if (w.clip.GetBufferSize() > mark.clipSize) {
    // Each waiting clip has one snapshot on the writer's stack. If the save saw one clip and two
    // more followed, the count goes from 3 back to 1 and two snapshots are deleted.
    for (; pendingClips > mark.pendingClips; --pendingClips) delete static_cast<GStateSnapshot*>(w.savedStates.Pop());
    w.clip.Truncate(mark.clipSize);
    if (mark.clipFlag)
      w.flags |= CContentWriter::kPendingClip;
    else
      w.flags &= ~CContentWriter::kPendingClip;
    if (mark.clipSize == 0) gstate.flagBytes[1] = 0;
  }
  // Noted before the loop, which brings the depth back to the mark; the answer is needed again for
  // extGState below.
  const bool closed = w.qDepth > mark.qDepth;
  while (w.qDepth > mark.qDepth) w.RestoreState();

  // These three are set aside because the copy overwrites them, and each may have to outlive the
  // restore.
  const int32_t pageCoords = gstate.pageCoords;
  const int32_t fontOrigin = gstate.fontOrigin;
  const int32_t extGState = gstate.extGState;
  const EngineResult copied = gstate.CopyFrom(*saved);
  delete saved;
  // The flag is read after the copy. Unless it is set, the coordinate direction in use before the
  // restore stays in force.
  if (!(gstate.gstateFlags & 1)) gstate.pageCoords = pageCoords;
  // If no "q" was closed, the content still has the current extended graphics state in effect, so
  // its record must not go back to the saved one.
  if (!closed) gstate.extGState = extGState;
  gstate.fontOrigin = fontOrigin;
  ApplyPageCoords(gstate.pageCoords);
  // A failed copy is reported only now, after the kept values are back and the page coordinates
  // applied.
  if (copied < 0) return ReportError(copied, kOp);

  if (gstate.font != nullptr) {
    // A font that cannot be activated is reported, but the call still returns 0, since the rest of
    // the state has been restored.
    if (const EngineResult r = ActivateFont(gstate.font); r < 0) ReportError(r, kOp);
  }
  return 0;
}

// ---- Line attributes ----

EngineResult CPDF::SetLineCapStyle(int32_t style) {
  // PDF defines three caps: 0 butt, 1 round, 2 projecting square. The value is kept in the
  // graphics state and nothing is drawn here.
  if (style < 0 || style > 2) return ReportError(kInvalidValue, "SetLineCapStyle");
  gstate.lineCap = style;
  return 0;
}

EngineResult CPDF::SetLineJoinStyle(int32_t style) {
  if (style < 0 || style > 2) return ReportError(kInvalidValue, "SetLineJoinStyle");
  gstate.lineJoin = style;
  return 0;
}

EngineResult CPDF::SetLineWidth(double width) {
  // Written as a negated test so that NaN is refused too. The upper bound keeps the value within
  // float range: 1e39 would not survive the cast below. Zero is allowed.
  if (!(width >= 0) || width > 3.4e38) return ReportError(kInvalidValue, "SetLineWidth");
  gstate.lineWidth = static_cast<float>(width);
  return 0;
}

void CPDF::SetMiterLimit(double limit) noexcept {
  // There is no result to report an error with, so a value below 1, too large or NaN falls back to
  // 1; 0.5 becomes 1, for instance.
  gstate.miterLimit = limit >= 1 && limit < 3.4e38 ? static_cast<float>(limit) : 1.0f;
}

// ---- The coordinate transformation ----

EngineResult CPDF::SetMatrix(const PDFMatrix* m) {
  static const char kOp[] = "SetMatrix";
  if (m == nullptr) return ReportError(kNullPointer, kOp);
  if (openPage == nullptr) return RequirePage(kOp);
  PDFMatrix doc = FromArray(gstate.matrix);
  // The given matrix is combined with the one in force and does not replace it, so repeated calls
  // add up.
  doc.PreMultiply(*m);
  // Tested on a local copy, so a refused matrix leaves the graphics state unchanged.
  if (!IsFinite(doc)) return ReportError(kInvalidValue, kOp);
  ToArray(doc, gstate.matrix);
  SetPageCoords(0);
  return 0;
}

EngineResult CPDF::GetMatrix(PDFMatrix* out) {
  if (out == nullptr) return ReportError(kNullPointer, "GetMatrix");
  *out = FromArray(gstate.matrix);
  return 0;
}

EngineResult CPDF::ConcatMatrix(const PDFMatrix& m) {
  PDFMatrix doc = FromArray(gstate.matrix);
  // The factors are combined in the opposite order to SetMatrix, which uses PreMultiply.
  doc.Multiply(m);
  ToArray(doc, gstate.matrix);
  SetPageCoords(0);
  return 0;
}

// Applies m before the current transformation: to the content writer's
// matrix alone when the graphics-state flags ask for it, else to the
// document matrix, which leaves bottom-up coordinates in force.
EngineResult CPDF::ChangeCoords(const PDFMatrix& m, const char* operation) {
  if (openPage == nullptr) return RequirePage(operation);
  if (gstate.gstateFlags & 2) {
    // Without a writer there is no matrix to change, and the call succeeds without effect.
    if (contentWriter != nullptr) {
      PDFMatrix ctm = contentWriter->ctm;
      ctm.PreMultiply(m);
      if (!IsFinite(ctm)) return ReportError(kInvalidValue, operation);
      contentWriter->ctm = ctm;
      // Has to follow the new matrix, so that the scale the writer derives from it does not stay
      // at the old value.
      contentWriter->UpdateMatrixScale();
    }
    return 0;
  }
  PDFMatrix doc = FromArray(gstate.matrix);
  // With a scale of 2 in force, moving by 10 takes the point 1 to 22: the move is applied first,
  // then the scale.
  doc.PreMultiply(m);
  if (!IsFinite(doc)) return ReportError(kInvalidValue, operation);
  ToArray(doc, gstate.matrix);
  SetPageCoords(0);
  return 0;
}

// The origin arguments in page space (the content writer's own matrix
// takes them as they are).
static void ToPageOrigin(const CPDF& d, double& x, double& y) noexcept {
  if (d.gstate.gstateFlags & 2) return;
  x += d.originX;
  // Top-down y is measured from the origin downward: with originY at 800, y = 100 becomes 700.
  // Bottom-up, the origin is simply added.
  y = d.gstate.pageCoords == 1 ? d.originY - y : y + d.originY;
}

EngineResult CPDF::TranslateCoords(double x, double y) {
  // Must come before ChangeCoords, which may switch to bottom-up coordinates; the arguments are
  // still meant in the system the caller was using.
  ToPageOrigin(*this, x, y);
  return ChangeCoords(PDFMatrix(1, 0, 0, 1, x, y), "TranslateCoords");
}

EngineResult CPDF::RotateCoords(double angle, double x, double y) {
  ToPageOrigin(*this, x, y);
  PDFMatrix m;
  MakeRotationMatrix(angle, m);
  // The new origin goes into the same matrix as the turn, so the axes rotate around it. At 90
  // degrees the point (1, 0) lands at (x, y + 1).
  m.e = x;
  m.f = y;
  return ChangeCoords(m, "RotateCoords");
}

EngineResult CPDF::ScaleCoords(double sx, double sy) {
  static const char kOp[] = "ScaleCoords";
  // A zero factor would flatten all later drawing onto a line or point. Negative factors pass and
  // mirror the axis.
  if (sx == 0 || sy == 0) return ReportError(kInvalidValue, kOp);
  return ChangeCoords(PDFMatrix(sx, 0, 0, sy, 0, 0), kOp);
}

EngineResult CPDF::SkewCoords(double alpha, double beta, double x, double y) {
  static const char kOp[] = "SkewCoords";
  for (double angle : {alpha, beta}) {
    // The absolute value lets one list cover both signs, so -90 is refused like 90, where the
    // tangent has no value. 180 and 360 are refused too, although their tangent is zero.
    const double size = std::fabs(angle);
    if (size == 90 || size == 180 || size == 270 || size == 360) return ReportError(kInvalidValue, kOp);
  }
  // Top-down coordinates turn the sense of the angles round, but not when the writer's own matrix
  // is the target. This is read before ChangeCoords can reset pageCoords.
  const bool topDown = gstate.pageCoords == 1 && !(gstate.gstateFlags & 2);
  const double sign = topDown ? -1 : 1;
  ToPageOrigin(*this, x, y);
  // alpha tilts the x axis and beta the y axis. An alpha of 45 gives 1 bottom-up, taking (10, 0)
  // up by 10, and -1 top-down.
  const PDFMatrix m(1, std::tan(sign * alpha * kDegToRad), std::tan(sign * beta * kDegToRad), 1, x, y);
  return ChangeCoords(m, kOp);
}

void CPDF::MakeRotationMatrix(double degrees, PDFMatrix& out) noexcept {
  const double radians = degrees * kDegToRad;
  const double c = Clean(std::cos(radians)), s = Clean(std::sin(radians));
  // The translation is left at zero; RotateCoords fills it in afterwards.
  out = PDFMatrix(c, s, -s, c, 0, 0);
}

}  // namespace ZADADU
