/*
 * Turns drawing calls into PDF content stream operators. Path, clip and text each collect in a
 * buffer of their own and reach the output when something paints, places an object or ends the
 * text. Graphics state operators are written lazily: wanted values in gstate are compared with
 * written, the record of what the output already holds, and differences produce operators. While a
 * text run is open, textWritten plays that role for the text buffer, and FlushText merges it back.
 * SaveState pushes a copy of written, which RestoreState takes back when it writes Q, so buffers
 * must be flushed before the state changes.
 */
#include "output/content_writer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "document/pdf_color.h"
#include "output/color_space.h"
#include "output/page.h"
#include "output/struct_tree.h"

namespace ZADADU {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = 2 * kPi;
constexpr double kArcSlack = 1e-9;  // quarter turns
constexpr EngineResult kNoOpenTag = MakeError(kErrState, 375);

// NaN and infinity would print as words that are no PDF numbers, so coordinates are tested with
// this before they are formatted.
bool Finite(double v) { return std::isfinite(v); }
template <class... T>
bool Finite(double v, T... rest) {
  return std::isfinite(v) && Finite(rest...);
}

void Append(CStream& target, CStream& source) {
  if (source.GetBufferSize() > 0) target.Write(source.GetPointerAt(0), source.GetBufferSize());
}

// The write position goes back together with the length, so the next write starts at the beginning
// of the buffer.
void Empty(CStream& s) {
  s.Truncate(0);
  s.SetBufferPos(0);
}

// The stack holds untyped pointers, so the cast is needed for the snapshot's destructor to run and
// release its dash array.
void DestroySnapshot(void* p) { delete static_cast<GStateSnapshot*>(p); }

// Compares the dash values byte by byte. The count test comes first because an empty array may
// have no data pointer to hand to memcmp.
bool SameDash(const CValueArray<float>& a, int32_t phaseA, const CValueArray<float>& b, int32_t phaseB) {
  if (a.GetCount() != b.GetCount() || phaseA != phaseB) return false;
  return a.GetCount() == 0 || std::memcmp(a.GetData(), b.GetData(), sizeof(float) * static_cast<size_t>(a.GetCount())) == 0;
}

// These two tests must agree with the operator table in ClosePath: mode 5 is b, so it counts as
// both fill and stroke, while mode 8 is f* and counts as fill alone.
bool IsFillMode(int32_t mode) { return mode == 0 || mode == 2 || mode == 3 || (mode >= 5 && mode <= 9); }
bool IsStrokeMode(int32_t mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 5 || mode == 7 || mode == 9; }

// The saved and clip flags of the graphics state.
void SetSaved(CGraphicsState* g, bool on) { g->flagBytes[0] = on ? 1 : 0; }
void SetClip(CGraphicsState* g, bool on) { g->flagBytes[1] = on ? 1 : 0; }

}  // namespace

// ---- Snapshots ----

void GStateSnapshot::Reset() noexcept {
  charSpacing = kUnknown;
  dash.Clear();
  dashPhase = 0;
  reserved = 0;
  extGState = nullptr;
  fill = NoColor();
  fillPatternParam = 0;
  fillPattern = nullptr;
  lineCap = 0;
  lineJoin = 0;
  lineWidth = kUnknown;
  miterLimit = 1.414f;
  stroke = NoColor();
  strokePatternParam = 0;
  strokePattern = nullptr;
  renderMode = -1;
  textScaling = kUnknown;
  wordSpacing = kUnknown;
}

// The dash comes last because it is the one step that can fail. On kOutOfMemory the other fields
// are already copied, so the caller must treat the target as unreliable.
EngineResult GStateSnapshot::CopyFrom(const GStateSnapshot& o) {
  // Without this test a self copy would clear the dash and then append from the emptied array.
  if (this == &o) return 0;
  charSpacing = o.charSpacing;
  dashPhase = o.dashPhase;
  reserved = o.reserved;
  extGState = o.extGState;
  CopyFill(o);
  lineCap = o.lineCap;
  lineJoin = o.lineJoin;
  lineWidth = o.lineWidth;
  miterLimit = o.miterLimit;
  CopyStroke(o);
  renderMode = o.renderMode;
  textScaling = o.textScaling;
  wordSpacing = o.wordSpacing;
  dash.Clear();
  return dash.Append(o.dash.GetData(), o.dash.GetCount()) < 0 ? kOutOfMemory : 0;
}

void GStateSnapshot::CopyFill(const GStateSnapshot& o) noexcept {
  CopyColor(fill, o.fill);
  fillPatternParam = o.fillPatternParam;
  fillPattern = o.fillPattern;
}

void GStateSnapshot::CopyStroke(const GStateSnapshot& o) noexcept {
  CopyColor(stroke, o.stroke);
  strokePatternParam = o.strokePatternParam;
  strokePattern = o.strokePattern;
}

void GStateSnapshot::CopyDash(const CValueArray<float>& pattern, int32_t phase) {
  dash.Clear();
  // A failed append leaves an empty pattern rather than part of one, so a later dashed stroke sees
  // a difference and writes its pattern again.
  if (dash.Append(pattern.GetData(), pattern.GetCount()) < 0) dash.Clear();
  dashPhase = phase;
}

// ---- Life cycle ----

CContentWriter::CContentWriter(CPage* owner, CStream* out, CGraphicsState* gstate, CStructTreeRoot* structElem,
                               uint32_t docFlags) noexcept
    : gstate(gstate), owner(owner), docFlags(docFlags), out(out), structElem(structElem) {}

// Snapshots that were pushed and not popped still belong to the stack and are deleted here.
CContentWriter::~CContentWriter() { savedStates.Clear(DestroySnapshot); }

// Forgets what has been written and throws away buffered text. The path, the clip buffer, the
// saved states and the q count stay as they are.
void CContentWriter::Reset() noexcept {
  written.Reset();
  textWritten.Reset();
  std::memset(textChanged, 0, sizeof textChanged);
  Empty(text);
  flags &= ~(kHaveCurrentPoint | kBuildingText);
  flags |= kWriteTextMatrix;
  expectedX = expectedY = kUnknownPosition;
  lastTextX = lastTextY = 0;
  // Without a last font the next run writes Tf again, even for the font used before.
  lastFont = nullptr;
  lastFontSize = 0;
}

void CContentWriter::UpdateMatrixScale() {
  // A re operator can describe only an upright rectangle, so Rectangle falls back to four separate
  // corners while this flag is set.
  if (ctm.b != 0 || ctm.c != 0)
    flags |= kRotatingMatrix;
  else
    flags &= ~kRotatingMatrix;
  const double scale = ctm.GetMeanScale();
  if (scale != lineWidthScale) {
    lineWidthScale = scale;
    // SyncStroke multiplies the width by the scale when printing but remembers it unscaled. After
    // a scale change the same width would look unchanged, so the remembered value is replaced by
    // one unlikely to be asked for, and w goes out again.
    written.lineWidth = 1.1920929e-07f;
  }
}

// Declares the current colours as already written without producing an operator, so SyncPaint
// stays silent until they change.
void CContentWriter::SyncColors() noexcept {
  CopyColor(written.fill, gstate->fillColor);
  CopyColor(written.stroke, gstate->strokeColor);
}

// ---- Paths ----

bool CContentWriter::Transform(double& x, double& y) const {
  ctm.TransformPoint(x, y);
  return Finite(x, y);
}

// The coordinates are passed by value, so Transform changes the copies and the caller's point
// stays in user space.
bool CContentWriter::CanPlace(double x, double y) const { return Finite(x, y) && Transform(x, y); }

// Takes the path back to an earlier mark, undoing the segments added since. The text, clip and
// matrix flags are not part of the mark and keep their present values.
void CContentWriter::RewindPath(const PathMark& mark) {
  path.Truncate(mark.pathSize);
  path.SetBufferPos(mark.pathSize);
  segments = mark.segments;
  constexpr uint32_t kPathFlags = kHaveCurrentPoint | kClosedByRectangle | kPendingMove | kNewFigure;
  // Clears the path bits first and then takes them from the mark, so bits set after the mark do
  // not survive.
  flags = (flags & ~kPathFlags) | (mark.flags & kPathFlags);
  pendingX = mark.pendingX;
  pendingY = mark.pendingY;
}

bool CContentWriter::WriteMove(double x, double y) {
  if (!Transform(x, y)) {
    LosePoint();
    return false;
  }
  path.Printf("%.2f %.2f %s", x, y, "m\n");
  return true;
}

// Nothing is written yet: the start is kept in user space and goes out as m with the first
// segment. A second move in a row simply replaces it, and a move without a segment leaves no
// trace.
void CContentWriter::MoveTo(double x, double y) {
  if (!Finite(x, y)) {
    LosePoint();
    return;
  }
  pendingX = x;
  pendingY = y;
  flags |= kHaveCurrentPoint | kPendingMove;
}

void CContentWriter::LineTo(double x, double y) {
  // The end point is transformed before the pending move is written, so an end that cannot be
  // placed leaves no stray m in the path.
  double tx = x, ty = y;
  if (!Finite(x, y) || !Transform(tx, ty)) {
    LosePoint();
    return;
  }
  if (segments == 0 && !(flags & kHaveCurrentPoint)) {
    LosePoint();  // no start
    return;
  }
  if ((segments == 0 || (flags & kPendingMove)) && !WriteMove(pendingX, pendingY)) return;
  path.Printf("%.2f %.2f %s", tx, ty, "l\n");
  flags &= ~kPendingMove;
  // The untransformed point is kept, because WriteMove runs it through the ctm itself. Storing the
  // transformed one would apply the matrix twice.
  pendingX = x;
  pendingY = y;
  ++segments;
}

// A curve segment of count points (x, y pairs), the last one its end.
// Without a start (a move that was left out) it is left out too.
void CContentWriter::Segment(const char* op, const double* points, int32_t count) {
  // Works on a copy because the last point is needed again below in user space. The array has room
  // for three points, the largest count passed in.
  double p[6];
  for (int32_t i = 0; i < count; ++i) {
    p[2 * i] = points[2 * i];
    p[2 * i + 1] = points[2 * i + 1];
    if (!Finite(p[2 * i], p[2 * i + 1]) || !Transform(p[2 * i], p[2 * i + 1])) {
      LosePoint();
      return;
    }
  }
  if (flags & kPendingMove) {
    if (!WriteMove(pendingX, pendingY)) return;
    flags &= ~kPendingMove;
  } else if (segments == 0) {
    // A curve continues existing segments or starts from a pending move. With neither there is no
    // current point for the operator to start from.
    LosePoint();
    return;
  }
  // Three points select the full c operator and op is ignored, which is why CurveTo can pass null.
  // The two-point forms bring their own format ending in v or y.
  if (count == 3)
    path.Printf("%.3f %.3f %.3f %.3f %.3f %.3f c\n", p[0], p[1], p[2], p[3], p[4], p[5]);
  else
    path.Printf(op, p[0], p[1], p[2], p[3]);
  pendingX = points[2 * count - 2];
  pendingY = points[2 * count - 1];
  flags |= kHaveCurrentPoint;
  ++segments;
}

void CContentWriter::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double p[6] = {x1, y1, x2, y2, x3, y3};
  Segment(nullptr, p, 3);
}

// The v operator takes the current point as its first control point, so only the second control
// point and the end are passed.
void CContentWriter::CurveToV(double x2, double y2, double x3, double y3) {
  const double p[4] = {x2, y2, x3, y3};
  Segment("%.3f %.3f %.3f %.3f v\n", p, 2);
}

// The y operator uses the end point as its second control point as well.
void CContentWriter::CurveToY(double x1, double y1, double x3, double y3) {
  const double p[4] = {x1, y1, x3, y3};
  Segment("%.3f %.3f %.3f %.3f y\n", p, 2);
}

// The whole rectangle or nothing: every corner is placed before any is
// written.
void CContentWriter::Rectangle(double x, double y, double w, double h) {
  // The far corner is tested too, since x + w can overflow to infinity although x and w are both
  // finite.
  if (!Finite(x, y, w, h, x + w, y + h)) {
    LosePoint();
    return;
  }
  if ((flags & kRotatingMatrix) || gstate->drawDirection != 0) {
    // The corners run x first, then y, when drawDirection is not zero, and y first otherwise. The
    // order decides the winding, which matters for nonzero fills and clips, and re offers no
    // choice of it.
    const bool clockwise = gstate->drawDirection != 0;
    double xs[4] = {x, clockwise ? x + w : x, x + w, clockwise ? x : x + w};
    double ys[4] = {y, clockwise ? y : y + h, y + h, clockwise ? y + h : y};
    for (int i = 0; i < 4; ++i) {
      if (!Transform(xs[i], ys[i])) {
        LosePoint();
        return;
      }
    }
    for (int i = 0; i < 4; ++i) path.Printf("%.2f %.2f %s", xs[i], ys[i], i == 0 ? "m\n" : "l\n");
  } else {
    double x1 = x, y1 = y, x2 = x + w, y2 = y + h;
    // The differences are tested as well: two finite corners far apart can still have a width or
    // height that overflows.
    if (!Transform(x1, y1) || !Transform(x2, y2) || !Finite(x2 - x1, y2 - y1)) {
      LosePoint();
      return;
    }
    // A matrix that flips y swaps the corners, so the lower one is chosen. With y 10, h 20 and a
    // ctm of d -1, f 800, the corners land at 790 and 770, giving y 770 and height 20.
    path.Printf("%.2f %.2f %.2f %.2f re\n", x1, std::fmin(y1, y2), x2 - x1, std::fabs(y2 - y1));
    // The re operator closes its own subpath, so ClosePathFill can skip the h. The four-corner
    // form above is left open and does not set this flag.
    flags |= kClosedByRectangle;
  }
  flags &= ~kPendingMove;
  flags |= kHaveCurrentPoint;
  // The start corner is the current point after a rectangle, so a following LineTo continues from
  // there without a new move.
  pendingX = x;
  pendingY = y;
  // Counting four segments keeps a rectangle clear of the single-line case in ClosePath and over
  // the minimum in ClipPath.
  segments += 4;
}

// ---- Arcs ----

void CContentWriter::ArcStart(double sx, double sy) {
  if (flags & kNewFigure) {
    MoveTo(sx, sy);
    flags &= ~kNewFigure;
  } else if ((flags & kHaveCurrentPoint) || segments > 0) {
    LineTo(sx, sy);
  } else {
    MoveTo(sx, sy);
  }
}

// Cubic pieces of at most a quarter turn from a0 to a1 (radians, already
// ordered by the drawing direction). The piece count is computed, not
// stepped, and capped, so no angle can make it loop for long.
void CContentWriter::ArcPieces(double cx, double cy, double rx, double ry, double a0, double a1) {
  // With pageCoords 1 the y axis runs the other way, so the sine terms change sign and the angles
  // keep their sense on the page.
  const double sign = gstate->pageCoords == 1 ? -1.0 : 1.0;
  const double step = a1 >= a0 ? kHalfPi : -kHalfPi;
  // Whole quarter turns, with room for the rounding of degrees to radians:
  // a sweep that is a whole number of turns gets no sliver piece at its end.
  const double turns = (a1 - a0) / step;
  double full = std::floor(turns + kArcSlack);
  // The cap is applied while the value is still a double, because converting one that does not fit
  // int32_t is undefined.
  if (full > kMaxArcPieces) full = kMaxArcPieces;
  const int32_t pieces = static_cast<int32_t>(full);
  auto piece = [&](double p, double q) {
    const double h = (q - p) / 2;
    // The control point distance for a piece with half angle h, relative to the radius. For a
    // quarter turn h is 45 degrees and k is about 0.5523.
    const double k = (1 - std::cos(h)) * 1.3333333333333333 / std::sin(h);
    CurveTo(cx + rx * (std::cos(p) - k * std::sin(p)), cy + sign * ry * (std::sin(p) + k * std::cos(p)),
            cx + rx * (std::cos(q) + k * std::sin(q)), cy + sign * ry * (std::sin(q) - k * std::cos(q)),
            cx + rx * std::cos(q), cy + sign * ry * std::sin(q));
  };
  for (int32_t i = 0; i < pieces; ++i) piece(a0 + i * step, a0 + (i + 1) * step);
  if (pieces < kMaxArcPieces && turns - pieces > kArcSlack) piece(a0 + pieces * step, a1);
}

namespace {

// The end angle raised (counter-clockwise) or the start raised (clockwise)
// by whole turns, computed rather than stepped; an empty sweep becomes a
// full circle.
void OrderAngles(bool clockwise, double& a0, double& a1) {
  if (!clockwise) {
    if (a1 < a0) a1 += std::ceil((a0 - a1) / kTwoPi) * kTwoPi;
    // The computed number of turns can fall just short through rounding, so one more is added if
    // the order is still wrong.
    if (a1 < a0) a1 += kTwoPi;
    if (a1 == a0) a1 += kTwoPi;
  } else {
    if (a0 < a1) a0 += std::ceil((a1 - a0) / kTwoPi) * kTwoPi;
    if (a0 < a1) a0 += kTwoPi;
    if (a0 == a1) a0 += kTwoPi;
  }
}

}  // namespace

void CContentWriter::AppendArc(double cx, double cy, double r, double startDeg, double endDeg) {
  if (!Finite(cx, cy, r, startDeg, endDeg)) {
    LosePoint();
    return;
  }
  double a0 = startDeg * kDegToRad, a1 = endDeg * kDegToRad;
  const double sign = gstate->pageCoords == 1 ? -1.0 : 1.0;
  // The start point is taken before the angles are ordered. Ordering adds whole turns, which do
  // not move the point.
  ArcStart(cx + r * std::cos(a0), cy + sign * r * std::sin(a0));
  OrderAngles(gstate->drawDirection != 0, a0, a1);
  ArcPieces(cx, cy, r, r, a0, a1);
}

namespace {

// Converts an angle seen from the centre into the parameter used with rx cos t and ry sin t. With
// rx 2 and ry 1, 45 degrees becomes atan(2), about 63.4 degrees. On a circle both are the same.
double ParametricAngle(double degrees, double rx, double ry) {
  const double rad = degrees * kDegToRad;
  if (rx == ry) return rad;
  const double d = std::round(std::fabs(degrees));
  // On the axes both angles agree and the tangent is zero or without bound, so the angle is used
  // as it is. Rounding extends this to half a degree on either side.
  if (d == 0 || d == 90 || d == 180 || d == 270 || d == 360) return rad < 0 ? rad + kTwoPi : rad;
  if (rad > kTwoPi) return rad;
  double t = std::atan(std::tan(rad) * rx / ry);
  // Since atan answers between -90 and 90 degrees, the result is moved to the quadrant of the
  // input. For 135 degrees with rx 2 and ry 1: -63.4, less 180 is -243.4, plus 360 is 116.6.
  if (d > 90 && d < 180) t -= kPi;
  if (d > 180 && d < 270) t += kPi;
  if (t < 0) t += kTwoPi;
  return t;
}

}  // namespace

void CContentWriter::AppendEllipseArc(double cx, double cy, double width, double height, double startDeg,
                                      double endDeg) {
  if (!Finite(cx, cy, width, height, startDeg, endDeg)) {
    LosePoint();
    return;
  }
  const double rx = width / 2, ry = height / 2;
  double a0 = ParametricAngle(startDeg, rx, ry), a1 = ParametricAngle(endDeg, rx, ry);
  const double sign = gstate->pageCoords == 1 ? -1.0 : 1.0;
  ArcStart(cx + rx * std::cos(a0), cy + sign * ry * std::sin(a0));
  OrderAngles(gstate->drawDirection != 0, a0, a1);
  ArcPieces(cx, cy, rx, ry, a0, a1);
}

// ---- Painting and clipping ----

void CContentWriter::DiscardPath() noexcept {
  Empty(path);
  flags &= ~kPendingMove;
  segments = 0;
}

// A painting operator goes out only with a path to paint.
void CContentWriter::Paint(const char* op, bool fill, bool stroke) {
  if (segments > 0) {
    // PDF allows no state operators between building a path and painting it, so the clip, colours
    // and line settings go out first, then the buffered path and its operator.
    FlushClip(false, false);
    if (fill) SyncPaint(*out, written, true);
    if (stroke) SyncStroke(*out, written);
    Append(*out, path);
    out->Write(op, static_cast<uint32_t>(std::strlen(op)));
  }
  Empty(path);
  segments = 0;
  flags &= ~(kHaveCurrentPoint | kClosedByRectangle | kPendingMove);
}

void CContentWriter::ClosePath(int32_t mode) {
  if (segments == 0) return;
  // One segment encloses no area, so it is stroked whatever the mode asks for.
  if (segments == 1) {
    StrokePath();
    return;
  }
  FlushText();
  // Indexed by mode and paired with IsFillMode and IsStrokeMode. A changed entry needs the same
  // change there, or the colour for the new operator will not be written.
  static const char* const kOps[] = {"f\n", "S\n", "B\n", "f\n", "s\n", "b\n", "f*\n", "b*\n", "f*\n", "B*\n"};
  if (mode == kPaintCloseOnly) {
    // Only the subpath is closed. The path stays in its buffer and can take further segments or a
    // later painting call.
    path.Write("h\n", 2);
    return;
  }
  if (mode < 0 || mode >= kPaintNone) {
    DiscardPath();
    flags &= ~(kHaveCurrentPoint | kClosedByRectangle);
    return;
  }
  Paint(kOps[mode], IsFillMode(mode), IsStrokeMode(mode));
}

// Uses the closing forms s, b and b* where a stroke is involved. Fills need none, because PDF
// closes open subpaths for filling by itself.
void CContentWriter::ClosePathFill(int32_t mode) {
  FlushText();
  switch (mode) {
    case 0: case 3: Paint("f\n", true, false); return;
    case 1: case 4: Paint("s\n", false, true); return;
    case 2: case 5: Paint("b\n", true, true); return;
    case 6: case 8: Paint("f*\n", true, false); return;
    case 7: case 9: Paint("b*\n", true, true); return;
    case kPaintNone:
    case kPaintCloseOnly:
      if (segments > 0 && !(flags & kClosedByRectangle)) path.Write("h\n", 2);
      flags &= ~kClosedByRectangle;
      return;
    default:
      DiscardPath();
      return;
  }
}

void CContentWriter::StrokePath() {
  if (segments > 0) {
    FlushText();
    FlushClip(false, false);
    SyncStroke(*out, written);
    Append(*out, path);
    out->Write("S\n", 2);
  }
  Empty(path);
  flags &= ~(kHaveCurrentPoint | kPendingMove | kClosedByRectangle);
  segments = 0;
}

void CContentWriter::ClipPath(bool evenOdd, int32_t mode) {
  // The snapshot is taken before the colours are synchronised below, because those operators end
  // up inside the q that FlushClip opens and are undone by its Q.
  if (segments > 1 && SaveState(true) == 0) {
    flags |= kPendingClip;
    const char* op;
    switch (mode) {
      case 1: case 4:
        // State operators go to the clip buffer ahead of the path, while written already counts
        // them as done. The clip buffer must therefore reach the output before anything else that
        // relies on written.
        SyncStroke(clip, written);
        op = evenOdd ? "W* s\n" : "W s\n";
        break;
      case 2: case 5:
        SyncPaint(clip, written, true);
        SyncStroke(clip, written);
        op = evenOdd ? "W* B\n" : "W B\n";
        break;
      case 7: case 9:
        SyncPaint(clip, written, true);
        SyncStroke(clip, written);
        op = evenOdd ? "W* b*\n" : "W b*\n";
        break;
      case kPaintNone: case kPaintCloseOnly:
        op = evenOdd ? "W* n\n" : "W n\n";
        // A clip that paints nothing has no effect if Q follows at once, so FlushClip may drop it
        // on a restore. The painting forms keep the flag and are written even then.
        flags &= ~kPendingClip;
        break;
      default:
        SyncPaint(clip, written, true);
        op = evenOdd ? "W* f\n" : "W f\n";
        break;
    }
    path.Write(op, static_cast<uint32_t>(std::strlen(op)));
    SetClip(gstate, true);
    Append(clip, path);
  }
  DiscardPath();
  flags &= ~(kHaveCurrentPoint | kClosedByRectangle);
}

// Writes q and counts it. The matching snapshot comes from SaveState, which writes nothing itself,
// and RestoreState ends both.
void CContentWriter::OpenQ() {
  out->Write("q\n", 2);
  ++qDepth;
  SetSaved(gstate, true);
  SetClip(gstate, false);
}

// Moves the waiting clip to the output inside a new q. On a restore it is written only if it also
// paints; otherwise a non-empty buffer is enough. The form field marker goes out even without a
// clip.
void CContentWriter::FlushClip(bool onSave, bool fieldMarker) {
  if (onSave) {
    if (flags & kPendingClip) {
      OpenQ();
      Append(*out, clip);
    }
  } else if (clip.GetBufferSize() == 0) {
    if (fieldMarker) out->Write("/Tx BMC\n", 8);
  } else {
    if (fieldMarker) out->Write("/Tx BMC\n", 8);
    OpenQ();
    Append(*out, clip);
  }
  Empty(clip);
  flags &= ~(kPendingClip | kHaveCurrentPoint);
}

// ---- Colours and line state ----

void CContentWriter::WriteColor(CStream& target, GStateSnapshot& state, const ColorValue& wanted, bool fill) {
  ColorValue& last = fill ? state.fill : state.stroke;
  CColorSpace* space = wanted.colorSpace;
  // The space must be selected before its components are set. Device colours skip this, and a
  // space that is already current is not selected again.
  if (space != nullptr && !wanted.IsDevice() && space != last.colorSpace) {
    space->MarkInUse();
    space->MarkInUse();
    if (owner != nullptr) owner->AddResource(space);
    target.Printf(fill ? "%s cs\n" : "%s CS\n", space->GetResourceName());
  }
  if (fill)
    WriteFillOperator(wanted, target, KeepRgb());
  else
    WriteStrokeOperator(wanted, target, KeepRgb());
  // Recording the colour in the state passed in keeps the page output, the clip buffer and the
  // text buffer consistent with whichever record their caller uses.
  CopyColor(last, wanted);
}

void CContentWriter::WritePatternColor(CStream& target, GStateSnapshot& state, CPattern* pattern, int32_t param,
                                       bool fill) {
  if (owner != nullptr) owner->AddResource(pattern);
  const char* name = pattern->GetResourceName();
  const char* paint = fill ? "scn" : "SCN";
  auto* space = static_cast<CPatternColorSpace*>(pattern->colorSpace);
  if (pattern->patternType == 1 && space != nullptr && space->base != nullptr) {
    // An uncoloured pattern paints in the colour that comes with it.
    space->MarkInUse();
    if (owner != nullptr) owner->AddResource(space);
    // Takes one byte of the packed colour and scales it to 0 to 1. For three components the lowest
    // byte comes first: 0x00FF8000 gives 0, about 0.5 and 1. Four components are read from the
    // highest byte down.
    const auto channel = [param](int shift) { return (static_cast<uint32_t>(param) >> shift & 0xFF) / 255.0; };
    target.Printf(fill ? "%s cs\n" : "%s CS\n", space->GetResourceName());
    switch (space->base->GetComponentCount()) {
      case 4:
        target.Printf("%f %f %f %f %s %s\n", channel(24), channel(16), channel(8), channel(0), name, paint);
        break;
      case 1:
        target.Printf("%f %s %s\n", channel(0), name, paint);
        break;
      default:
        target.Printf("%f %f %f %s %s\n", channel(0), channel(8), channel(16), name, paint);
        break;
    }
  } else {
    target.Printf(fill ? "/Pattern cs\n%s scn\n" : "/Pattern CS\n%s SCN\n", name);
  }
  (fill ? state.fillPattern : state.strokePattern) = pattern;
  (fill ? state.fillPatternParam : state.strokePatternParam) = param;
  (fill ? state.fill : state.stroke) = GStateSnapshot::NoColor();  // the colour space is Pattern now
}

void CContentWriter::SyncPaint(CStream& target, GStateSnapshot& state, bool fill) {
  const ColorValue& wanted = fill ? gstate->fillColor : gstate->strokeColor;
  CPattern* pattern = fill ? gstate->fillPattern : gstate->strokePattern;
  const int32_t param = fill ? gstate->fillPatternColor : gstate->strokePatternColor;
  CPattern*& lastPattern = fill ? state.fillPattern : state.strokePattern;
  if (pattern != nullptr) {
    if (pattern != lastPattern || param != (fill ? state.fillPatternParam : state.strokePatternParam))
      WritePatternColor(target, state, pattern, param, fill);
  } else if (lastPattern != nullptr) {
    // Leaving a pattern needs the plain colour written even if it is the one used before, because
    // the current colour space in the output is still Pattern.
    lastPattern = nullptr;
    WriteColor(target, state, wanted, fill);
  } else if (!SameColor(wanted, fill ? state.fill : state.stroke)) {
    WriteColor(target, state, wanted, fill);
  }
}

void CContentWriter::WriteDash(CStream& target, GStateSnapshot& state) {
  const CValueArray<float>& dash = gstate->dashPattern;
  if (dash.GetCount() > 0) {
    if (SameDash(dash, gstate->dashPhase, state.dash, state.dashPhase)) return;
    target.Write("[", 1);
    // The last value is printed apart from the others so that no space stands before the bracket:
    // a dash of 3 and 2 with phase 0 comes out as [3 2]0 d, decimals aside.
    for (int32_t i = 0; i + 1 < dash.GetCount(); ++i) target.Printf("%f ", static_cast<double>(dash[i]));
    target.Printf("%f]%d d\n", static_cast<double>(dash[dash.GetCount() - 1]), gstate->dashPhase);
    state.CopyDash(dash, gstate->dashPhase);
  } else if (state.dash.GetCount() > 0) {
    // An empty wanted dash needs an operator only if a pattern is in force, and then solid lines
    // are restored.
    target.Write("[]0 d\n", 6);
    state.dash.Clear();
    state.dashPhase = 0;
  }
}

// Brings dash, stroke colour, cap, join, width and miter limit up to date in the target. The
// record passed as state must belong to that target, or needed operators would be skipped.
void CContentWriter::SyncStroke(CStream& target, GStateSnapshot& state) {
  WriteDash(target, state);
  SyncPaint(target, state, false);
  if (gstate->lineCap != state.lineCap) {
    target.Printf("%d J\n", gstate->lineCap);
    state.lineCap = gstate->lineCap;
  }
  if (gstate->lineJoin != state.lineJoin) {
    target.Printf("%d j\n", gstate->lineJoin);
    state.lineJoin = gstate->lineJoin;
  }
  if (gstate->lineWidth != state.lineWidth) {
    target.Printf("%f w\n", static_cast<double>(gstate->lineWidth) * lineWidthScale);
    state.lineWidth = gstate->lineWidth;
  }
  if (gstate->miterLimit != state.miterLimit) {
    target.Printf("%f M\n", static_cast<double>(gstate->miterLimit));
    state.miterLimit = gstate->miterLimit;
  }
}

// ---- Objects ----

EngineResult CContentWriter::PaintShading(CResource* shading) {
  // The sh operator fills the whole current clip, so a waiting clip must be in the output before
  // it.
  FlushClip(false, false);
  FlushText();
  if (owner != nullptr && owner->AddResource(shading) < 0) return kOutOfMemory;
  out->Printf("%s sh\n", shading->GetResourceName());
  return 0;
}

void CContentWriter::PlaceXObject(const PDFMatrix& matrix, const char* name, bool syncFill, bool tagged) {
  FlushClip(false, false);
  FlushText();
  if (syncFill) SyncPaint(*out, written, true);
  PDFMatrix m = matrix;
  // The object's matrix is applied first and the ctm after it. The result goes out in a cm of its
  // own, as the ctm is otherwise applied to coordinates here and not written.
  m.Multiply(ctm);
  // Tested before the tag is opened, so leaving here cannot leave a tag without its EMC.
  if (!Finite(m.a, m.b, m.c, m.d, m.e, m.f)) return;
  // A figure of its own unless the caller's tag holds it.
  tagged = tagged && structElem != nullptr && markedDepth == 0 &&
           structElem->OpenTagA(*out, owner, kStructFigure, nullptr, nullptr, nullptr) == 0;
  m.Write(*out, "q\n%f %f %f %f %f %f cm\n");
  out->Printf(tagged ? "%s Do\nQ\nEMC\n" : "%s Do\nQ\n", name);
}

bool CContentWriter::PlaceXObjectInverse(const char* name, PDFMatrix* placed) {
  FlushClip(false, false);
  FlushText();
  // The translation that undoes where the ctm puts the origin.
  const double det = ctm.a * ctm.d - ctm.b * ctm.c;
  if (det == 0 || !Finite(det)) return false;
  // Solves for the user space point that the ctm sends to the origin, then negates it below. For a
  // ctm of 2 0 0 2 10 20, det is 4, x0 is -5 and y0 is -10, so the matrix written is 2 0 0 2 5 10.
  const double x0 = (ctm.c * ctm.f - ctm.d * ctm.e) / det;
  const double y0 = (ctm.b * ctm.e - ctm.a * ctm.f) / det;
  const PDFMatrix m(ctm.a, ctm.b, ctm.c, ctm.d, -x0, -y0);
  if (!Finite(m.e, m.f)) return false;
  m.Write(*out, "q\n%f %f %f %f %f %f cm\n");
  out->Printf("%s Do\nQ\n", name);
  if (placed != nullptr) *placed = m;
  return true;
}

template <class Char>
int32_t CContentWriter::BeginMarkedContent(int32_t tagKind, const char* lang, const Char* alt, const Char* expansion) {
  if (structElem == nullptr) return -1;
  // Marked content cannot begin inside an unfinished path or text object, so both are finished
  // first and stay outside the new tag.
  if (segments > 0) StrokePath();
  FlushText();
  EngineResult r;
  if constexpr (std::is_same_v<Char, char>)
    r = structElem->OpenTagA(*out, owner, tagKind, lang, alt, expansion);
  else
    r = structElem->OpenTagW(*out, owner, tagKind, lang, alt, expansion);
  // While the depth is above zero, FlushText and PlaceXObject open no tags of their own. A failed
  // open is not counted, so it must not be ended either.
  if (r == 0) ++markedDepth;
  return r;
}

int32_t CContentWriter::BeginMarkedContentA(int32_t tagKind, const char* lang, const char* alt,
                                            const char* expansion) {
  return BeginMarkedContent(tagKind, lang, alt, expansion);
}

int32_t CContentWriter::BeginMarkedContentW(int32_t tagKind, const char* lang, const char16_t* alt,
                                            const char16_t* expansion) {
  return BeginMarkedContent(tagKind, lang, alt, expansion);
}

EngineResult CContentWriter::EndMarkedContent() {
  if (markedDepth == 0) return kNoOpenTag;
  if (segments > 0) StrokePath();
  FlushText();
  // Lowered after the text is flushed. Earlier, FlushText would see depth zero and wrap the
  // caller's text in a second tag.
  --markedDepth;
  out->Write("EMC\n", 4);
  return 0;
}

// ---- Saving ----

EngineResult CContentWriter::SaveState(bool flushText) {
  if (flushText) FlushText();
  auto* copy = new (std::nothrow) GStateSnapshot();
  if (copy == nullptr || copy->CopyFrom(written) < 0 || savedStates.Push(copy) < 0) {
    delete copy;
    return kOutOfMemory;
  }
  return 0;
}

void CContentWriter::RestoreState() {
  if (qDepth == 0) return;
  FlushClip(true, false);
  // Buffered text belongs inside the q that is about to close, and flushing it changes written, so
  // this must come before the snapshot replaces written.
  FlushText();
  if (auto* saved = static_cast<GStateSnapshot*>(savedStates.Pop())) {
    if (written.CopyFrom(*saved) < 0) written.Reset();  // unknown: everything is written again
    delete saved;
  }
  // Q also brings back the earlier font in the output, so the font is treated as unknown and the
  // next run writes Tf.
  lastFont = nullptr;
  out->Write("Q\n", 2);
  --qDepth;
  SetSaved(gstate, false);
  DiscardPath();
}

// Gives up a saved state without writing Q, and throws away the clip that was still waiting for
// its q.
void CContentWriter::DropSavedState() noexcept {
  delete static_cast<GStateSnapshot*>(savedStates.Pop());
  SetSaved(gstate, false);
  Empty(clip);
  SetClip(gstate, false);
}

// Text goes first because a clipping run opens a q of its own, which the loop then closes along
// with the others.
void CContentWriter::Finish() {
  FlushText();
  if (flags & kPendingClip) FlushClip(false, false);
  while (qDepth > 0) RestoreState();
}

// ---- Text ----

void CContentWriter::CloseArray() {
  if (textChanged[5]) {
    text.Write("]TJ\n", 4);
    textChanged[5] = 0;
  }
}

void CContentWriter::BeginTextRun() {
  FlushClip(false, false);
  // Holds FlushText off until ShowText is done, so that strokes drawn for this run do not end it
  // halfway.
  flags |= kBuildingText;
  // An unfinished buffer is continued with its own record. Only a fresh one starts from the state
  // of the page output.
  if (text.GetBufferSize() > 0) return;
  flags |= kWriteTextMatrix;
  textWritten.renderMode = written.renderMode;
  textWritten.charSpacing = written.charSpacing;
  textWritten.CopyFill(written);
  textWritten.CopyStroke(written);
  textWritten.lineCap = written.lineCap;
  textWritten.lineJoin = written.lineJoin;
  textWritten.lineWidth = written.lineWidth;
  textWritten.textScaling = written.textScaling;
  textWritten.CopyDash(written.dash, written.dashPhase);
  std::memset(textChanged, 0, sizeof textChanged);
  const int32_t mode = gstate->textDrawMode;
  // Emulated bold strokes the glyphs in mode 0 without synchronising the dash, so a pattern left
  // in force would break up their outlines. It is cancelled in the output, before BT.
  if (written.dash.GetCount() > 0 && (mode == 0 || mode == 4 || mode == 7)) {
    out->Write("[]0 d\n", 6);
    written.dash.Clear();
    written.dashPhase = 0;
    textWritten.dash.Clear();
    textWritten.dashPhase = 0;
  }
}

void CContentWriter::TextState() {
  CGraphicsState& g = *gstate;
  // A clipping text object ends where the render mode changes.
  const int32_t previous = textWritten.renderMode;
  if (g.textDrawMode != previous && previous >= 4 && previous <= 7 && text.GetBufferSize() > 0) {
    // FlushText does nothing while this flag is set, so it is cleared first. BeginTextRun sets it
    // again and starts a fresh buffer.
    flags &= ~kBuildingText;
    FlushText();
    BeginTextRun();
  }
  if (g.charSpacing != textWritten.charSpacing) {
    CloseArray();
    text.Printf("%f Tc\n", static_cast<double>(g.charSpacing));
    textWritten.charSpacing = g.charSpacing;
  }
  if (g.wordSpacing != textWritten.wordSpacing) {
    CloseArray();
    text.Printf("%f Tw\n", static_cast<double>(g.wordSpacing));
    textWritten.wordSpacing = g.wordSpacing;
  }
  if (g.textScaling != textWritten.textScaling) {
    CloseArray();
    text.Printf("%f Tz\n", static_cast<double>(g.textScaling));
    textWritten.textScaling = g.textScaling;
  }
  // Whether the colour and stroke calls below write anything is known only afterwards, so the
  // start of their output is remembered.
  const uint32_t before = static_cast<uint32_t>(text.GetBufferSize());
  auto fillColor = [&]() {
    const uint32_t size = text.GetBufferSize();
    SyncPaint(text, textWritten, true);
    if (text.GetBufferSize() != size) textChanged[0] = 1;
  };
  const int32_t mode = g.textDrawMode;
  if ((flags & kEmulateBold) && mode == 0) {
    CloseArray();
    const double weight = font_ != nullptr ? font_->GetWeight() : 400;
    // The outline grows with the missing weight: 700 wanted from a font of 400 at scale 1 gives a
    // line width of 0.3.
    const float width = static_cast<float>((g.fontWeight - weight) / 1000.0 * lineWidthScale);
    if (width != textWritten.lineWidth) {
      text.Printf("%f w\n", static_cast<double>(width));
      textWritten.lineWidth = width;
      textChanged[3] = 1;
    }
    fillColor();
    if (!SameColor(textWritten.stroke, g.fillColor)) {
      // The outline takes the fill colour, not the stroke colour of the graphics state, so that
      // the glyphs merely look heavier.
      WriteColor(text, textWritten, g.fillColor, false);
      textChanged[4] = 1;
    }
    if (textWritten.renderMode != 2) {
      text.Printf("%d Tr\n", 2);
      textWritten.renderMode = 2;
    }
  } else {
    if (mode == 0 || mode == 4 || mode == 2 || mode == 6) fillColor();
    if (mode == 1 || mode == 5 || mode == 2 || mode == 6) {
      const uint32_t size = text.GetBufferSize();
      SyncStroke(text, textWritten);
      if (text.GetBufferSize() != size) {
        // SyncStroke does not tell which setting it wrote, so all four are marked. Copying an
        // unchanged one back does no harm, as the record began as a copy of written.
        textChanged[1] = textChanged[2] = textChanged[3] = textChanged[4] = 1;
        flags |= kWriteTextMatrix;
      }
    }
    if (mode != textWritten.renderMode) {
      text.Printf("%d Tr\n", mode);
      textWritten.renderMode = mode;
    }
  }
  // A state operator cannot stand inside a TJ array: move it in front.
  if (textChanged[5] && text.GetBufferSize() > before) {
    const uint32_t end = text.GetBufferSize();
    const uint32_t n = end - before;
    uint8_t* data = text.GetPointerAt(0);
    uint8_t* moved = new (std::nothrow) uint8_t[n];
    if (moved != nullptr) {
      // The new operators are cut from the end, the array is closed with ]TJ, and they are put
      // back behind it.
      std::memcpy(moved, data + before, n);
      text.Truncate(before);
      text.SetBufferPos(before);
      CloseArray();
      text.Write(moved, n);
      delete[] moved;
    }
  }
  if (font_ != nullptr && (font_ != lastFont || font_->GetSize() != lastFontSize)) {
    CloseArray();
    font_->MarkUsed();
    if (owner != nullptr && font_->GetFontResource() != nullptr) owner->AddResource(font_->GetFontResource());
    // A font keeps its own name, which may be long: written, not formatted.
    const char* name = font_->GetResourceName();
    text.Write(name, static_cast<uint32_t>(std::strlen(name)));
    text.Printf(" %f Tf\n", font_->GetSize());
    lastFont = font_;
    lastFontSize = font_->GetSize();
    // A new font makes the next SetTextPosition write a full Tm, so no adjustment is worked out
    // from the previous font's size.
    flags |= kWriteTextMatrix;
  }
}

// Chooses the shortest way to the new position: a number in the open TJ array if the run continues
// its line, Td if the matrix is unchanged and upright, and a full Tm otherwise.
void CContentWriter::SetTextPosition(const PDFMatrix& tm, double advance) {
  PDFMatrix m;
  // The shear comes before the text matrix and the ctm, so the slant follows the glyphs through
  // rotation and scaling.
  if (flags & kEmulateItalic) m = PDFMatrix(1, 0, 0.2679491, 1, 0, 0);
  m.Multiply(tm);
  m.Multiply(ctm);
  const double xs = m.a != 0 ? m.a : m.c;
  const double ys = m.GetYScale();
  const double angle = m.GetAngle();
  const double x = m.e, y = m.f;
  auto writeTm = [&]() {
    flags &= ~kWriteTextMatrix;
    CloseArray();
    text.Printf("%f %f %f %f %.2f %.2f Tm\n", m.a, m.b, m.c, m.d, x, y);
    lastTextX = x;
    lastTextY = y;
    // Where the pen should stand after this run. The next call compares its start with this to
    // find the gap.
    expectedX = xs * advance + x;
    expectedY = ys * advance + y;
  };
  const double size = lastFontSize > 1e-6 ? lastFontSize : 1.0;
  const double scaling = gstate->textScaling != 0 ? gstate->textScaling : 100.0;
  if ((flags & kWriteTextMatrix) || m.a != textMatrix[0] || m.b != textMatrix[1] || m.c != textMatrix[2] ||
      m.d != textMatrix[3]) {
    writeTm();
  } else if (std::fabs(x - lastTextX) > 16384 || std::fabs(lastTextY - y) > 16384) {
    writeTm();
  } else if (textChanged[5]) {
    bool joined = false;
    if (angle == 0 && y == lastTextY && expectedX != kUnknownPosition && xs != 0) {
      // TJ numbers are thousandths of the font size and are subtracted from the position. With
      // size 10, scaling 100 and xs 1, an expected 150 and an actual 152 give -200, which moves 2
      // units forward.
      const double adj = (expectedX - x) / (size / 1000) * (100 / scaling) / xs;
      if (std::fabs(adj) < 1020) {
        text.Printf("%.0f", adj);
        // The last text position stays untouched here: Td counts from the start of the line, which
        // an adjustment inside the array does not move.
        expectedX = xs * advance + x;
        expectedY = kUnknownPosition;
        joined = true;
      }
    } else if (angle != 0 && x == lastTextX && expectedY != kUnknownPosition && ys != 0) {
      // Not negated: like the horizontal case, a run that starts further
      // along its line needs a negative adjustment.
      const double adj = (expectedY - y) / (size / 1000) * (100 / scaling) / ys;
      if (std::fabs(adj) < 1020) {
        text.Printf("%.0f", adj);
        expectedX = kUnknownPosition;
        expectedY = ys * advance + y;
        joined = true;
      }
    }
    if (!joined) writeTm();
  } else if (m.b == 0 && m.c == 0 && xs != 0 && ys != 0) {
    // Td works in text space, so the page distance is divided by the scale: 10 units at xs 2
    // become 5.
    text.Printf("%.2f %.2f Td\n", (x - lastTextX) / xs, -((lastTextY - y) / ys));
    lastTextX = x;
    lastTextY = y;
    expectedX = xs * advance + x;
    expectedY = kUnknownPosition;
  } else {
    writeTm();
  }
  // Kept for the comparison in the next call, which is exact, so even a tiny change leads to a new
  // Tm.
  textMatrix[0] = m.a;
  textMatrix[1] = m.b;
  textMatrix[2] = m.c;
  textMatrix[3] = m.d;
}

// The order matters: the state may close the array or change the font, the position depends on
// both, and the array opens last. It stays open so that the next run can join it.
void CContentWriter::ShowText(const PDFMatrix& tm, const char* glyphs, uint32_t length, double advance) {
  if (!Finite(tm.a, tm.b, tm.c, tm.d, tm.e, tm.f) || !Finite(advance)) return;
  BeginTextRun();
  TextState();
  SetTextPosition(tm, advance);
  if (!textChanged[5]) {
    text.Write("[", 1);
    textChanged[5] = 1;
  }
  // The bytes go into the array as they are, so they must already be in PDF string form.
  if (glyphs != nullptr && length > 0) text.Write(glyphs, length);
  DrawDecorations(tm, advance);
  flags &= ~kBuildingText;
}

// Draws underline (style 4) and strikeout (style 8) as stroked lines by borrowing the graphics
// state, which is put back at the end. The lines go straight to the output, ahead of the text that
// is still buffered.
void CContentWriter::DrawDecorations(const PDFMatrix& tm, double advance) {
  if (font_ == nullptr || !(font_->GetStyle() & 12)) return;
  CGraphicsState& g = *gstate;
  const int32_t cap = g.lineCap, join = g.lineJoin;
  const float width = g.lineWidth;
  const int32_t phase = g.dashPhase;
  CValueArray<float> dash(4);
  g.dashPattern.MoveTo(&dash);
  ColorValue stroke;
  CopyColor(stroke, g.strokeColor);
  CPattern* strokePattern = g.strokePattern;
  // A stroke pattern would win over the stroke colour in SyncPaint, so it is removed for the lines
  // to take the fill colour.
  g.strokePattern = nullptr;
  g.lineCap = 0;
  g.lineJoin = 0;
  g.dashPhase = 0;
  CopyColor(g.strokeColor, g.fillColor);
  for (int line = 0; line < 2; ++line) {
    const bool wanted = line == 0 ? (font_->GetStyle() & 4) : (font_->GetStyle() & 8);
    if (!wanted) continue;
    const double pos = line == 0 ? font_->GetUnderlinePosition() : font_->GetStrikeoutPosition();
    g.lineWidth = static_cast<float>(line == 0 ? font_->GetUnderlineThickness() : font_->GetStrikeoutSize());
    double x0 = 0, y0 = pos, x1 = advance, y1 = pos;
    // Only the text matrix is applied here, since LineTo applies the ctm itself.
    tm.TransformPoint(x0, y0);
    tm.TransformPoint(x1, y1);
    const uint32_t saved = flags & kBuildingText;
    MoveTo(x0, y0);
    LineTo(x1, y1);
    StrokePath();
    flags |= saved;
  }
  g.lineCap = cap;
  g.lineJoin = join;
  g.lineWidth = width;
  dash.MoveTo(&g.dashPattern);
  g.dashPhase = phase;
  CopyColor(g.strokeColor, stroke);
  g.strokePattern = strokePattern;
}

void CContentWriter::FlushText() {
  if ((flags & kBuildingText) || text.GetBufferSize() == 0) return;
  CloseArray();
  const int32_t mode = textWritten.renderMode;
  // Clipping text keeps its effect after ET, so it gets a q that a later RestoreState closes. The
  // snapshot is pushed before the text's settings are merged into written, because Q will undo
  // them.
  if (mode >= 4 && mode <= 7) {
    OpenQ();
    SaveState(false);
  }
  // Text outside the caller's tags is a paragraph of its own.
  const bool tagged = structElem != nullptr && markedDepth == 0 &&
                      structElem->OpenTagA(*out, owner, kStructParagraph, nullptr, nullptr, nullptr) == 0;
  out->Write("BT\n", 3);
  // Settings made inside a text object stay in force after ET, so those that were written there
  // are carried over to the record of the page output.
  if (textChanged[0]) written.CopyFill(textWritten);
  if (textChanged[1]) written.lineCap = textWritten.lineCap;
  if (textChanged[2]) written.lineJoin = textWritten.lineJoin;
  if (textChanged[3]) written.lineWidth = textWritten.lineWidth;
  if (textChanged[4]) written.CopyStroke(textWritten);
  written.charSpacing = textWritten.charSpacing;
  written.renderMode = textWritten.renderMode;
  written.textScaling = textWritten.textScaling;
  written.wordSpacing = textWritten.wordSpacing;
  written.CopyDash(textWritten.dash, textWritten.dashPhase);
  Append(*out, text);
  Empty(text);
  if (tagged)
    out->Write("ET\nEMC\n", 7);
  else
    out->Write("ET\n", 3);
  std::memset(textChanged, 0, sizeof textChanged);
}

}  // namespace ZADADU
