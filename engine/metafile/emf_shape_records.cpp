// Paths, point lists and shapes: the path bracket, current-position
// records, polylines, polygons and Beziers in 16- and 32-bit point form,
// rectangles, ellipses, arcs, chords and pies.
#include <cmath>

#include "foundation/device_color.h"
#include "metafile/emf_converter.h"

namespace ZADADU {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A quarter turn is the longest piece AddArcCurves gives to one Bezier segment.
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = 2 * kPi;

// Points of a point-list record, 32-bit POINTL or 16-bit POINTS.
struct PointReader {
  // Borrowed from the record. Nothing here checks an index against the list, so PointList tests
  // the whole list against the record size before it reads a point.
  const uint8_t* at;
  bool small;

  uint32_t Size() const { return small ? 4 : 8; }
  // Point 3 lies at byte 12 of a 16-bit list and at byte 24 of a 32-bit one. The 32-bit offsets
  // can't wrap as long as the list fits a record, whose size is itself a 32-bit number.
  int32_t X(uint32_t i) const { return small ? ReadI16(at + 4 * i) : ReadI32(at + 8 * i); }
  int32_t Y(uint32_t i) const { return small ? ReadI16(at + 4 * i + 2) : ReadI32(at + 8 * i + 4); }
};

// Merges runs of axis-parallel steps in one direction into one line.
class PolylineRun {
 public:
  explicit PolylineRun(CEMFSink* out) : out_(out) {}

  // From (0,0), the points (5,0), (9,0), (9,4) give two steps in direction 2, which are only held,
  // and then a turn, which writes the lines to (9,0) and (9,4). The end of a run stays unwritten
  // until a turn, Finish or Restart.
  void AddPoint(int32_t x, int32_t y) {
    // A repeated point adds no line, so a list whose points all coincide leaves just its move in
    // the path.
    if (x == lastX_ && y == lastY_) return;
    // 1 and 2 are steps to smaller and larger x, 3 and 4 to smaller and larger y, 0 is oblique. A
    // step back along the same axis has another number and isn't merged, or the turning point
    // would be lost.
    int32_t dir = 0;
    if (y == lastY_) dir = x < lastX_ ? 1 : 2;
    else if (x == lastX_) dir = y < lastY_ ? 3 : 4;
    if (dir != 0 && (direction_ == 0 || direction_ == dir)) {
      direction_ = dir;
      pending_ = true;
    } else {
      // The held end is the previous point and has to go in before the line that leaves it.
      if (pending_) out_->AppendLine(lastX_, lastY_);
      out_->AppendLine(x, y);
      // The turning step is already written, so the next axis-parallel step may start a run in
      // whatever direction it takes.
      direction_ = 0;
      pending_ = false;
    }
    lastX_ = x;
    lastY_ = y;
  }
  // Has to run before the path is closed, painted or moved, or the last held line would be missing
  // from it. A second call does nothing.
  void Finish() {
    if (pending_) out_->AppendLine(lastX_, lastY_);
    pending_ = false;
  }
  // The caller writes the move to (x, y).
  void Restart(int32_t x, int32_t y) {
    Finish();
    direction_ = 0;
    lastX_ = x;
    lastY_ = y;
  }
  int32_t LastX() const { return lastX_; }
  int32_t LastY() const { return lastY_; }

 private:
  int32_t direction_ = 0;
  bool pending_ = false;
  CEMFSink* out_;
  int32_t lastX_ = 0, lastY_ = 0;
};

// Holds because the 16-bit types 85 to 92 are contiguous.
bool IsSmall(uint32_t type) { return type >= kEmrPolyBezier16 && type <= kEmrPolyDraw16; }

const char* PointListTrace(uint32_t type) {
  switch (type) {
    case kEmrPolyBezier: return "PolyBezier32";
    case kEmrPolygon: return "Polygon32";
    case kEmrPolyline: return "Polyline32";
    case kEmrPolyBezierTo: return "PolyBezierTo32";
    case kEmrPolylineTo: return "PolylineTo32";
    case kEmrPolyPolyline: return "PolyPolyline32";
    case kEmrPolyPolygon: return "PolyPolygon32";
    case kEmrPolyDraw: return "PolyDraw32";
    case kEmrPolyBezier16: return "PolyBezier16";
    case kEmrPolygon16: return "Polygon16";
    case kEmrPolyline16: return "Polyline16";
    case kEmrPolyBezierTo16: return "PolyBezierTo16";
    case kEmrPolylineTo16: return "PolylineTo16";
    case kEmrPolyPolyline16: return "PolyPolyline16";
    case kEmrPolyPolygon16: return "PolyPolygon16";
    default: return "PolyDraw16";
  }
}

}  // namespace

// Afterwards left <= right and top <= bottom, so widths and heights taken from the result aren't
// negative: (10, 5, 2, 1) becomes (2, 1, 10, 5).
void CEMFConverter::NormalizeRect(int32_t r[4]) {
  if (r[0] > r[2]) std::swap(r[0], r[2]);
  if (r[1] > r[3]) std::swap(r[1], r[3]);
}

// ---- The path bracket ----

void CEMFConverter::BeginPath(const uint8_t*, uint32_t) {
  Debug("BeginPath32");
  sink_->BeginPath();
  // Text kept from an earlier bracket that was not painted must not show up with this one.
  pathTexts_.clear();
  // While this is set, text records are deferred and polygons are closed explicitly.
  inBracket_ = true;
}

// A polygon is a closed figure. Painting closes it on a page; in a path
// bracket, which paints nothing yet, it is closed here, so that stroking
// the bracket draws its last side.
void CEMFConverter::ClosePolygonInBracket() {
  if (inBracket_) sink_->AppendClose();
}

// The deferred text stays, because the record that paints the path comes later and replays it.
void CEMFConverter::EndPath(const uint8_t*, uint32_t) {
  Debug("EndPath32");
  sink_->EndPath();
  inBracket_ = false;
}

// Drops the deferred text with the path, or a later painter would draw letters of a path that is
// gone.
void CEMFConverter::AbortPath(const uint8_t*, uint32_t) {
  Debug("AbortPath32");
  sink_->AbortPath();
  pathTexts_.clear();
  inBracket_ = false;
}

void CEMFConverter::CloseFigure(const uint8_t*, uint32_t) { sink_->CloseFigure(); }

// Ends the bracket itself, so a path whose end record is absent is still painted. inBracket_ has
// to be false before the replay: the replay goes through the normal text handlers, which would
// otherwise defer the same records again while the list is being walked.
void CEMFConverter::FillPath(const uint8_t*, uint32_t) {
  Debug("FillPath32");
  sink_->EndPath();
  inBracket_ = false;
  sink_->FillPath();
  // The argument is the text render mode: 0 fills the letters, which are drawn after the path's
  // own fill.
  ReplayPathText(0);
}

void CEMFConverter::StrokePath(const uint8_t*, uint32_t) {
  Debug("StrokePath32");
  sink_->EndPath();
  inBracket_ = false;
  sink_->StrokePath();
  // Mode 1 strokes the outlines of the letters.
  ReplayPathText(1);
}

void CEMFConverter::StrokeAndFillPath(const uint8_t*, uint32_t) {
  Debug("StrokeFillPath32");
  sink_->EndPath();
  inBracket_ = false;
  sink_->StrokeAndFillPath();
  // Mode 2 fills the letters and strokes them.
  ReplayPathText(2);
}

// ---- Current position and single pixels ----

void CEMFConverter::MoveToEx(const uint8_t* rec, uint32_t size) {
  // Eight bytes of type and size, then x and y. A shorter record is ignored.
  if (size < 16) return;
  sink_->MoveTo(ReadI32(rec + 8), ReadI32(rec + 12));
}

void CEMFConverter::LineTo(const uint8_t* rec, uint32_t size) {
  if (size < 16) return;
  sink_->LineTo(ReadI32(rec + 8), ReadI32(rec + 12));
}

void CEMFConverter::SetPixelV(const uint8_t* rec, uint32_t size) {
  if (size < 20) return;
  sink_->SetPixel(ReadI32(rec + 8), ReadI32(rec + 12), ColorFromRef(ReadU32(rec + 16)));
}

// ---- Point lists ----

void CEMFConverter::PointList(uint32_t type, const uint8_t* rec, uint32_t size) {
  const bool small = IsSmall(type);
  const uint64_t pointSize = small ? 4 : 8;
  // Brings both forms to one numbering: Polygon16 is 86, and 86 - 83 gives 3, kEmrPolygon. For 92
  // the same step would give 9, kEmrSetWindowExtEx, hence the separate case below.
  const uint32_t kind = small ? type - (kEmrPolyBezier16 - kEmrPolyBezier) : type;
  // POLYDRAW16 (92) does not follow the numbering of the others.
  const uint32_t base = type == kEmrPolyDraw16 ? kEmrPolyDraw : kind;
  // Record head (8), bounds (16) and the count at offset 24.
  if (size < 28) return;
  Debug(PointListTrace(type));

  if (base == kEmrPolyPolygon || base == kEmrPolyPolyline) {
    if (size < 32) return;
    const uint32_t polys = ReadU32(rec + 24);
    const uint32_t total = ReadU32(rec + 28);
    const bool polygon = base == kEmrPolyPolygon;
    if (polygon ? total < 2 : total < 1) return;
    // The counts of the single polygons start at offset 32 and the points follow them. The sum is
    // made in 64 bits: a polys of 0x40000000 times 4 would wrap to 0 in 32 bits and pass. Two
    // polygons with seven 32-bit points need 32 + 8 + 56 = 96 bytes.
    if (32 + 4 * static_cast<uint64_t>(polys) + total * pointSize > size) return;
    // Keeps lines still pending out of the figures painted below. A 32-bit polypolyline skips this
    // and adds its figures to the pending path.
    if (polygon || small) sink_->StrokePending();
    const PointReader pts{rec + 32 + 4 * static_cast<uint64_t>(polys), small};
    PolylineRun run(sink_);
    // Index into the one point list that all figures share; the loop also ends when the points run
    // out before the figures do.
    uint32_t next = 0;
    for (uint32_t k = 0; k < polys && next < total; ++k) {
      const uint32_t n = ReadU32(rec + 32 + 4 * static_cast<uint64_t>(k));
      if (n == 0) continue;
      // The held line belongs to the figure before, so it must be written ahead of the close and
      // the move.
      run.Finish();
      // Each further polygon closes the one before it; the last is left to ClosePolygonInBracket
      // or to the painting.
      if (polygon && k > 0) sink_->AppendClose();
      sink_->AppendMove(pts.X(next), pts.Y(next));
      run.Restart(pts.X(next), pts.Y(next));
      // Compared by subtraction, since next + n could wrap. With total 7, next 4 and n 5, 5 > 3
      // gives last = 7.
      const uint32_t last = n > total - next ? total : next + n;
      // The first point went out as the move, so the lines start one further on.
      for (uint32_t i = next + 1; i < last; ++i) run.AddPoint(pts.X(i), pts.Y(i));
      next = last;
    }
    run.Finish();
    if (polygon) {
      ClosePolygonInBracket();
      sink_->PaintShape();
    } else {
      sink_->StrokePending();
    }
    return;
  }

  const uint32_t count = ReadU32(rec + 24);
  const PointReader pts{rec + 28, small};
  // PolyDraw stores one type byte per point behind the points: ten 32-bit points need 28 + 10 * 9
  // = 118 bytes.
  const uint64_t perPoint = base == kEmrPolyDraw ? pointSize + 1 : pointSize;
  // At least one point is needed because the cases below read point 0 and point count - 1.
  if (count < 1 || 28 + count * perPoint > size) return;

  switch (base) {
    case kEmrPolygon:
    case kEmrPolyline: {
      if (base == kEmrPolygon) sink_->StrokePending();
      PolylineRun run(sink_);
      sink_->AppendMove(pts.X(0), pts.Y(0));
      run.Restart(pts.X(0), pts.Y(0));
      for (uint32_t i = 1; i < count; ++i) run.AddPoint(pts.X(i), pts.Y(i));
      run.Finish();
      if (base == kEmrPolygon) {
        ClosePolygonInBracket();
        sink_->PaintShape();
      } else {
        sink_->StrokePending();
      }
      break;
    }
    case kEmrPolylineTo: {
      // The first point is joined to the current position, which the sink knows; the run then
      // starts from that point without a move of its own.
      sink_->LineTo(pts.X(0), pts.Y(0));
      PolylineRun run(sink_);
      run.Restart(pts.X(0), pts.Y(0));
      for (uint32_t i = 1; i < count; ++i) run.AddPoint(pts.X(i), pts.Y(i));
      run.Finish();
      // The next line record continues from the last point of the list.
      sink_->SetPosition(pts.X(count - 1), pts.Y(count - 1));
      sink_->StrokePending();
      break;
    }
    case kEmrPolyBezier:
    case kEmrPolyBezierTo: {
      // One curve takes two control points and an end point.
      if (count < 3) return;
      // Draws the curve whose control points are i and i + 1 and whose end is i + 2, starting from
      // wherever the path stands.
      auto curve = [&](uint32_t i) {
        const double x1 = pts.X(i), y1 = pts.Y(i), x2 = pts.X(i + 1), y2 = pts.Y(i + 1);
        const double x3 = pts.X(i + 2), y3 = pts.Y(i + 2);
        // The second control point coincides with the end, so the shorter curve form with one
        // control point describes the same curve.
        if (x2 == x3 && y2 == y3)
          sink_->CurveToY(x1, y1, x3, y3);
        else
          sink_->CurveTo(x1, y1, x2, y2, x3, y3);
      };
      uint32_t first;
      // A PolyBezier of exactly three points has none to spare for a start, so it is drawn like
      // PolyBezierTo, from the position the sink has.
      if (base == kEmrPolyBezierTo || count == 3) {
        sink_->EnsureStartPoint(pts.X(0), pts.Y(0));
        first = 0;
      } else {
        sink_->AppendMove(pts.X(0), pts.Y(0));
        first = 1;
      }
      uint32_t i = first;
      // With seven points and first = 1 the curves start at 1 and 4. Points left over that don't
      // make a full group of three are ignored. The 64-bit sum can't wrap near the top of the
      // range.
      for (; static_cast<uint64_t>(i) + 3 <= count; i += 3) curve(i);
      // i - 1 is the end of the last curve drawn, which may lie before the last point of the list.
      // Plain PolyBezier leaves the current position alone.
      if (base == kEmrPolyBezierTo && i > first) sink_->SetPosition(pts.X(i - 1), pts.Y(i - 1));
      sink_->StrokePending();
      break;
    }
    case kEmrPolyDraw: {
      const uint8_t* types = rec + 28 + count * pointSize;
      double bez[6];
      // Number of Bezier points held in bez. It returns to 0 at three, so the index stays within
      // the six values; a line or a move drops an unfinished group.
      int32_t collected = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t t = types[i];
        const double x = pts.X(i), y = pts.Y(i);
        // Bit 0 is the close flag and is masked off: 2 is a line, 4 a Bezier point, 6 a move, and
        // 3 is a line that then closes its figure.
        switch (t & ~1u) {
          case 2:
            sink_->EnsureStartPoint(x, y);
            sink_->AppendLine(x, y);
            sink_->SetPosition(x, y);
            collected = 0;
            break;
          case 4:
            bez[2 * collected] = x;
            bez[2 * collected + 1] = y;
            if (++collected == 3) {
              sink_->EnsureStartPoint(bez[0], bez[1]);
              sink_->CurveTo(bez[0], bez[1], bez[2], bez[3], bez[4], bez[5]);
              sink_->SetPosition(x, y);
              collected = 0;
            }
            break;
          case 6:
            sink_->AppendMove(x, y);
            sink_->SetPosition(x, y);
            collected = 0;
            break;
          default: break;
        }
        // Comes after the switch, because the closing segment has to start from the point just
        // added.
        if (t & 1) sink_->AppendClose();
      }
      sink_->StrokePending();
      break;
    }
    default: break;
  }
}

// ---- Shapes ----

void CEMFConverter::Rectangle(const uint8_t* rec, uint32_t size) {
  if (size < 24) return;
  Debug("Rectangle32");
  sink_->StrokePending();
  const int32_t cap = dc_.lineCap, join = dc_.lineJoin;
  // The sink reads the live state when it paints, so the plain cap and join must be in place
  // before PaintShape, and the pen's own values must come back after it for the next record.
  dc_.lineCap = dc_.lineJoin = 0;
  sink_->AddRectangle(ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16), ReadI32(rec + 20));
  sink_->PaintShape();
  dc_.lineCap = cap;
  dc_.lineJoin = join;
}

void CEMFConverter::Ellipse(const uint8_t* rec, uint32_t size) {
  if (size < 24) return;
  Debug("Ellipse32");
  int32_t r[4] = {ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16), ReadI32(rec + 20)};
  NormalizeRect(r);
  const double l = r[0], t = r[1], rt = r[2], b = r[3];
  const double w = rt - l, h = b - t, cx = l + w / 2, cy = t + h / 2;
  // Length of the control handles, 0.55 of each radius, close to the value that makes a Bezier
  // quarter look circular. A width of 200 has radius 100 and handles of 55.
  const double ox = 0.275 * w, oy = 0.275 * h;
  sink_->StrokePending();
  // Both branches trace the same four quarters, one from the right end and the other from the
  // left, turning opposite ways. The direction counts where figures overlap under a winding fill.
  if (!dc_.clockwise) {
    sink_->AppendMove(rt, cy);
    sink_->CurveTo(rt, cy + oy, cx + ox, b, cx, b);
    sink_->CurveTo(cx - ox, b, l, cy + oy, l, cy);
    sink_->CurveTo(l, cy - oy, cx - ox, t, cx, t);
    sink_->CurveTo(cx + ox, t, rt, cy - oy, rt, cy);
  } else {
    sink_->AppendMove(l, cy);
    sink_->CurveTo(l, cy + oy, cx - ox, b, cx, b);
    sink_->CurveTo(cx + ox, b, rt, cy + oy, rt, cy);
    sink_->CurveTo(rt, cy - oy, cx + ox, t, cx, t);
    sink_->CurveTo(cx - ox, t, l, cy - oy, l, cy);
  }
  sink_->AppendClose();
  sink_->PaintShape();
}

// Returns the parameter t at which (rx cos t, ry sin t) lies on the ray (dx, dy), with y counted
// upwards. On a circle this is the plain angle of the ray; on an ellipse the two differ away from
// the axes.
double CEMFConverter::CalcArcAngle(double dx, double dy, double rx, double ry) {
  const double len = std::sqrt(dx * dx + dy * dy);
  // A radial point on the centre has no direction: taken as angle 0.
  if (!(len > 0)) return 0;
  // Rounding can push the quotient just past 1, where acos gives NaN. acos covers the upper half
  // only, so the sign of dy selects the lower one.
  double t = std::acos(std::fmax(-1.0, std::fmin(1.0, dx / len)));
  if (dy < 0) t = -t;
  if (rx == ry) return t;
  // On the axes the angle and the parameter agree while the tangent has its poles there, so rays
  // that round to a whole quarter turn are returned unscaled.
  const double degrees = std::round(std::fabs(t) * 180 / kPi);
  if (degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270 || degrees == 360)
    return t < 0 ? t + kTwoPi : t;
  // With rx = 200, ry = 100 and a ray at 45 degrees, atan(2) gives 63.4 degrees, and the point
  // (89.4, 89.4) does lie on the ray.
  double result = std::atan((rx / ry) * std::tan(t));
  // atan answers for the right half only; rays into the left half are moved by half a turn, and
  // the next line brings the result into 0 to 2 pi.
  if (degrees > 90 && degrees < 180) result -= kPi;
  if (result < 0) result += kTwoPi;
  return result;
}

// One Bezier from angle a to b, assuming that the path already stands at a. The handle length k
// follows from half the sweep: a quarter turn gives 0.5523. A falling angle makes k negative,
// which turns the handles round, so both directions use the same formula. y is subtracted because
// angles count upwards.
void CEMFConverter::AddArcSegment(double cx, double cy, double rx, double ry, double a, double b) {
  const double g = (b - a) / 2;
  const double s = std::sin(g);
  // An empty sweep has nothing to draw and would divide by zero.
  if (s == 0) return;
  const double k = (4.0 / 3.0) * (1 - std::cos(g)) / s;
  sink_->CurveTo(cx + rx * (std::cos(a) - k * std::sin(a)), cy - ry * (std::sin(a) + k * std::cos(a)),
                 cx + rx * (k * std::sin(b) + std::cos(b)), cy - ry * (std::sin(b) - k * std::cos(b)),
                 cx + rx * std::cos(b), cy - ry * std::sin(b));
}

// Adds curves only: the caller has put the start point into the path. The sweep is cut into
// quarter turns and a rest, since one Bezier follows a longer arc badly.
void CEMFConverter::AddArcCurves(double cx, double cy, double rx, double ry, double start,
                                 double end, bool clockwise) {
  // Adding turns would never bring a finite angle up to an infinite one, so the loops need this
  // test.
  if (!std::isfinite(start) || !std::isfinite(end)) return;
  // Callers give angles within a few turns; the loops below stay short.
  if (!clockwise) {
    while (end < start) end += kTwoPi;
    // Equal angles mean the whole ellipse, not an empty arc.
    if (end == start) end += kTwoPi;
    double a = start;
    // An arc from 0 to 200 degrees gives pieces of 90 and 90, and the last 20 come from the line
    // after the loop.
    while (end - a >= kHalfPi) {
      AddArcSegment(cx, cy, rx, ry, a, a + kHalfPi);
      a += kHalfPi;
    }
    if (a != end) AddArcSegment(cx, cy, rx, ry, a, end);
  } else {
    while (start < end) start += kTwoPi;
    // Here the start is raised above the end, so that each segment runs from a larger to a smaller
    // angle.
    if (start == end) start += kTwoPi;
    double a = start;
    while (a - end >= kHalfPi) {
      AddArcSegment(cx, cy, rx, ry, a, a - kHalfPi);
      a -= kHalfPi;
    }
    if (a != end) AddArcSegment(cx, cy, rx, ry, a, end);
  }
}

void CEMFConverter::ArcRecord(uint32_t type, const uint8_t* rec, uint32_t size) {
  if (size < 40) return;
  Debug(type == kEmrArc ? "Arc32" : type == kEmrArcTo ? "ArcTo32" : type == kEmrChord ? "Chord32" : "Pie32");
  int32_t r[4] = {ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16), ReadI32(rec + 20)};
  NormalizeRect(r);
  const double xs = ReadI32(rec + 24), ys = ReadI32(rec + 28);
  const double xe = ReadI32(rec + 32), ye = ReadI32(rec + 36);
  // The conversion comes before the subtraction, because the width of an extreme rectangle doesn't
  // fit 32 bits. The height is taken one unit smaller: the box (0, 0, 200, 101) gives rx = 100, ry
  // = 50 and the centre (100, 50).
  const double rx = (static_cast<double>(r[2]) - r[0]) / 2;
  const double ry = (static_cast<double>(r[3]) - r[1] - 1) / 2;
  const double cx = r[0] + rx, cy = r[1] + ry;
  const bool open = type == kEmrArc || type == kEmrArcTo;
  // A flat arc draws nothing; chords and pies carry on.
  if (open && (rx < 0.01 || ry < 0.01)) return;
  // The vertical differences are centre minus point, which turns the downward y of the record into
  // the upward one CalcArcAngle expects.
  const double start = CalcArcAngle(xs - cx, cy - ys, rx, ry);
  const double end = CalcArcAngle(xe - cx, cy - ye, rx, ry);
  const double sx = cx + rx * std::cos(start), sy = cy - ry * std::sin(start);
  switch (type) {
    case kEmrArc:
      sink_->StrokePending();
      sink_->AppendMove(sx, sy);
      AddArcCurves(cx, cy, rx, ry, start, end, dc_.clockwise);
      sink_->StrokePending();
      break;
    case kEmrArcTo:
      // Unlike kEmrArc, this form is joined to the current position and moves it to the end of the
      // arc.
      sink_->LineToOrMove(sx, sy);
      AddArcCurves(cx, cy, rx, ry, start, end, dc_.clockwise);
      sink_->SetPosition(cx + rx * std::cos(end), cy - ry * std::sin(end));
      sink_->StrokePending();
      break;
    case kEmrChord:
      sink_->StrokePending();
      sink_->AppendMove(sx, sy);
      AddArcCurves(cx, cy, rx, ry, start, end, dc_.clockwise);
      // The closing line is the chord itself.
      sink_->AppendClose();
      sink_->PaintShape();
      break;
    default:
      sink_->StrokePending();
      // Starting at the centre makes the closing line the second straight side of the pie.
      sink_->AppendMove(cx, cy);
      sink_->AppendLine(sx, sy);
      AddArcCurves(cx, cy, rx, ry, start, end, dc_.clockwise);
      sink_->AppendClose();
      sink_->PaintShape();
      break;
  }
}

void CEMFConverter::AngleArc(const uint8_t* rec, uint32_t size) {
  if (size < 28) return;
  Debug("Arc32");
  const double cx = ReadI32(rec + 8), cy = ReadI32(rec + 12);
  const double radius = ReadU32(rec + 16);
  // One turn is as much as a sweep can show; the start angle only matters
  // modulo a turn.
  const double startDeg = std::fmod(SanitizeFloat(ReadF32(rec + 20)), 360.0);
  const double sweepDeg = std::fmax(-360.0, std::fmin(360.0, SanitizeFloat(ReadF32(rec + 24))));
  // The end may pass a full turn or fall below zero: 350 with a sweep of 30 ends at 380, and 0
  // with -90 ends at -90. AddArcCurves needs just the order of the two.
  const double s = startDeg * kPi / 180, e = (startDeg + sweepDeg) * kPi / 180;
  sink_->LineToOrMove(cx + radius * std::cos(s), cy - radius * std::sin(s));
  // The sweep's sign gives the direction, whatever the arc direction says.
  if (sweepDeg != 0) AddArcCurves(cx, cy, radius, radius, s, e, sweepDeg < 0);
  sink_->SetPosition(cx + radius * std::cos(e), cy - radius * std::sin(e));
  sink_->StrokePending();
}

void CEMFConverter::RoundRect(const uint8_t* rec, uint32_t size) {
  if (size < 32) return;
  Debug("RoundRectangle32");
  const double l = ReadI32(rec + 8), t = ReadI32(rec + 12), r = ReadI32(rec + 16), b = ReadI32(rec + 20);
  // The record gives the full width and height of the corner ellipse, so half of each is the
  // radius.
  const double rx = ReadI32(rec + 24) / 2.0, ry = ReadI32(rec + 28) / 2.0;
  sink_->StrokePending();
  // Starts on the right side below the upper corner and goes round over the top; the other branch
  // starts on the left side and goes round the opposite way. In both, the close at the end draws
  // the side the walk started on.
  if (!dc_.clockwise) {
    sink_->AppendMove(r, t + ry);
    AddArcCurves(r - rx, t + ry, rx, ry, 0, kHalfPi, false);
    sink_->AppendLine(l + rx, t);
    AddArcCurves(l + rx, t + ry, rx, ry, kHalfPi, kPi, false);
    sink_->AppendLine(l, b - ry);
    AddArcCurves(l + rx, b - ry, rx, ry, kPi, 3 * kHalfPi, false);
    sink_->AppendLine(r - rx, b);
    AddArcCurves(r - rx, b - ry, rx, ry, 3 * kHalfPi, kTwoPi, false);
  } else {
    sink_->AppendMove(l, t + ry);
    AddArcCurves(l + rx, t + ry, rx, ry, kPi, kHalfPi, true);
    sink_->AppendLine(r - rx, t);
    AddArcCurves(r - rx, t + ry, rx, ry, kHalfPi, 0, true);
    sink_->AppendLine(r, b - ry);
    // The angles keep falling below zero, so the end stays under the start as the clockwise form
    // needs.
    AddArcCurves(r - rx, b - ry, rx, ry, 0, -kHalfPi, true);
    sink_->AppendLine(l + rx, b);
    AddArcCurves(l + rx, b - ry, rx, ry, -kHalfPi, -kPi, true);
  }
  sink_->AppendClose();
  sink_->PaintShape();
}

// ---- Gradients ----

void CEMFConverter::GradientFill(const uint8_t* rec, uint32_t size) {
  if (size < 36) return;
  const uint32_t nVertices = ReadU32(rec + 24);
  const uint32_t nMeshes = ReadU32(rec + 28);
  const uint32_t mode = ReadU32(rec + 32);
  // Mode 2 means triangles, which GradientFillRect doesn't take.
  if (nVertices < 2 || nMeshes == 0 || nMeshes < nVertices / 2 || mode == 2 || mode == 255) return;
  // A vertex takes 16 bytes and a rectangle two 4-byte indexes: four vertices and two rectangles
  // need 36 + 64 + 16 = 116. Passing this also bounds both counts, so the casts to int32_t and 2 *
  // nMeshes below can't overflow.
  if (36 + 16 * static_cast<uint64_t>(nVertices) + 8 * static_cast<uint64_t>(nMeshes) > size) return;
  CValueArray<GradientVertex> vertices(static_cast<int32_t>(nVertices));
  for (uint32_t i = 0; i < nVertices; ++i) {
    const uint8_t* v = rec + 36 + 16 * static_cast<uint64_t>(i);
    // The high bytes of the 16-bit channels.
    const uint32_t colour = PackRgb(ReadU16(v + 8) >> 8, ReadU16(v + 10) >> 8, ReadU16(v + 12) >> 8);
    vertices.PushThrow(GradientVertex{static_cast<double>(ReadI32(v)), static_cast<double>(ReadI32(v + 4)), colour});
  }
  CValueArray<uint32_t> pairs(static_cast<int32_t>(nMeshes < 0x3FFFFFFF ? 2 * nMeshes : 1024));
  const uint8_t* p = rec + 36 + 16 * static_cast<uint64_t>(nVertices);
  for (uint32_t i = 0; i < 2 * nMeshes; ++i) pairs.PushThrow(ReadU32(p + 4 * static_cast<uint64_t>(i)));
  // The vertex indexes go on as read; the sink answers -1 for one out of range.
  lastResult_ = sink_->GradientFillRect(vertices.GetData(), nVertices, pairs.GetData(), nMeshes, mode == 0);
}

}  // namespace ZADADU
