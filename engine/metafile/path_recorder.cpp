#include "metafile/path_recorder.h"

#include <algorithm>
#include <cmath>

#include "foundation/bezier_flatten.h"
#include "foundation/format.h"
#include "foundation/stream.h"
#include "metafile/clip_region.h"

namespace ZADADU {

namespace {

// How many numbers each op takes.
int32_t OpArity(uint8_t op) {
  switch (op) {
    case kPathCurveY:
    case kPathCurveV:
    case kPathRect: return 4;
    case kPathCurve: return 6;
    case kPathMove:
    case kPathLine: return 2;
    default: return 0;
  }
}

// Flattening a clip path finer than this (in points, page space) only adds
// vertices: 0.05 pt is below one dot of a 1200 dpi device, and the region
// is written with two decimals. The flattener's own count (length / 16, at
// most 8192 steps) takes no account of curvature, so a huge ellipse gives
// 32768 vertices for an outline that a few hundred per quarter trace within
// this distance; each vertex costs the clipper and the written clip.
constexpr double kClipFlatness = 0.05;

// Units of the clip budget a flattened point costs: it is stored, cut to
// the page and copied into the region before the clipper meets it.
constexpr uint64_t kFlatPointUnits = 4;

// Uniform steps 1/n stay within tolerance of a cubic when n^2 >=
// max|B''| / (8 tolerance), with max|B''| <= 6 max(|p0 - 2 p1 + p2|,
// |p1 - 2 p2 + p3|).
double StepsForFlatness(const double c[8], double tolerance) {
  const double d = std::max(std::hypot(c[0] - 2 * c[2] + c[4], c[1] - 2 * c[3] + c[5]),
                            std::hypot(c[2] - 2 * c[4] + c[6], c[3] - 2 * c[5] + c[7]));
  return std::ceil(std::sqrt(0.75 * d / tolerance));
}

// Flattens the curve op from (cx, cy), passing every point after the start
// to emit; (cx, cy) becomes the curve's end. With a flatness, the steps
// are cut to what keeps the points within it (never below 2).
// The flattener of the curve op from (cx, cy), with its control points
// in c. With a flatness, the steps are cut to what keeps the points within
// it (never below 2).
BezierFlattener CurveFlattener(uint8_t op, const double* p, double cx, double cy, double flatness, double c[6]) {
  if (op == kPathCurve) {
    std::copy(p, p + 6, c);
  } else if (op == kPathCurveY) {
    c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = p[3], c[4] = p[2], c[5] = p[3];
  } else {
    c[0] = cx, c[1] = cy, c[2] = p[0], c[3] = p[1], c[4] = p[2], c[5] = p[3];
  }
  BezierFlattener f;
  f.Init(cx, cy, c[0], c[1], c[2], c[3], c[4], c[5]);
  if (flatness > 0) {
    const double curve[8] = {cx, cy, c[0], c[1], c[2], c[3], c[4], c[5]};
    const double steps = std::max(2.0, StepsForFlatness(curve, flatness));
    // Not finite (coordinates near the double range): the cap holds.
    if (steps < f.steps)
      f.InitSteps(static_cast<int32_t>(steps), cx, cy, c[0], c[1], c[2], c[3], c[4], c[5]);
  }
  return f;
}

// Flattens the curve op from (cx, cy), passing every point after the start
// to emit (one per step); (cx, cy) becomes the curve's end.
template <class Emit>
void ForEachCurvePoint(uint8_t op, const double* p, double& cx, double& cy, Emit emit,
                       double flatness = 0) {
  double c[6];
  BezierFlattener f = CurveFlattener(op, p, cx, cy, flatness, c);
  double x, y;
  for (int32_t r; (r = f.Next(&x, &y)) != 2;)
    if (r == 1) emit(x, y);
  cx = c[4];
  cy = c[5];
}

// Whether all n points (x, y pairs) lie beyond one side of box.
bool BeyondOneSide(const double* xy, int32_t n, const PDFRect& box) {
  bool left = true, right = true, below = true, above = true;
  for (int32_t i = 0; i < n; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    left = left && x < box.x1;
    right = right && x > box.x2;
    below = below && y < box.y1;
    above = above && y > box.y2;
  }
  return left || right || below || above;
}

// Flattens the cubic c (start, two controls, end) for a region cut to box,
// passing every point after the start to emit. A piece whose control points
// lie beyond one side of the box becomes its chord: the curve, the chord and
// the area between them lie in the hull, beyond that side, so the region
// inside the box stays the same. Other pieces are halved until few steps
// flatten them; a huge outline thus costs steps only where it nears the box.
template <class Emit>
void FlattenNearBox(const double c[8], const PDFRect& box, double flatness, int32_t depth, Emit& emit) {
  if (BeyondOneSide(c, 4, box)) {
    emit(c[6], c[7]);
    return;
  }
  const double steps = std::max(2.0, StepsForFlatness(c, flatness));
  if (!(steps > 64) || depth >= 40) {
    BezierFlattener f;
    f.InitSteps(static_cast<int32_t>(std::min<double>(steps, BezierFlattener::kMaxSteps)), c[0], c[1], c[2], c[3],
                c[4], c[5], c[6], c[7]);
    double x, y;
    for (int32_t r; (r = f.Next(&x, &y)) != 2;)
      if (r == 1) emit(x, y);
    return;
  }
  // De Casteljau halves.
  double a[8], b[8];
  const double x01 = (c[0] + c[2]) / 2, y01 = (c[1] + c[3]) / 2;
  const double x12 = (c[2] + c[4]) / 2, y12 = (c[3] + c[5]) / 2;
  const double x23 = (c[4] + c[6]) / 2, y23 = (c[5] + c[7]) / 2;
  const double xa = (x01 + x12) / 2, ya = (y01 + y12) / 2;
  const double xb = (x12 + x23) / 2, yb = (y12 + y23) / 2;
  const double xm = (xa + xb) / 2, ym = (ya + yb) / 2;
  const double first[8] = {c[0], c[1], x01, y01, xa, ya, xm, ym};
  const double second[8] = {xm, ym, xb, yb, x23, y23, c[6], c[7]};
  std::copy(first, first + 8, a);
  std::copy(second, second + 8, b);
  FlattenNearBox(a, box, flatness, depth + 1, emit);
  FlattenNearBox(b, box, flatness, depth + 1, emit);
}

// Sutherland-Hodgman: the n vertices of a contour cut to box, appended to
// out; returns how many. The contour's area inside the box stays; the cut
// adds edges along the box, which the even-odd rule leaves as they are.
// a and b are scratch.
int32_t CutContourToBox(const double* xy, int32_t n, const PDFRect& box, CValueArray<double>& out,
                        CValueArray<double>& a, CValueArray<double>& b) {
  a.Clear();
  for (int32_t i = 0; i < 2 * n; ++i) a.PushThrow(xy[i]);
  CValueArray<double>* from = &a;
  CValueArray<double>* to = &b;
  for (int side = 0; side < 4; ++side) {
    // side 0: x >= x1, 1: x <= x2, 2: y >= y1, 3: y <= y2.
    const int axis = side / 2;
    const double limit = side == 0 ? box.x1 : side == 1 ? box.x2 : side == 2 ? box.y1 : box.y2;
    const bool low = side % 2 == 0;
    auto inside = [&](const double* p) { return low ? p[axis] >= limit : p[axis] <= limit; };
    const int32_t count = from->GetCount() / 2;
    to->Clear();
    const double* v = from->GetData();
    for (int32_t i = 0; i < count; ++i) {
      const double* p = v + 2 * ((i + count - 1) % count);
      const double* q = v + 2 * i;
      const bool pin = inside(p), qin = inside(q);
      if (pin != qin) {
        const double t = (limit - p[axis]) / (q[axis] - p[axis]);
        double cut[2];
        cut[axis] = limit;
        cut[1 - axis] = p[1 - axis] + t * (q[1 - axis] - p[1 - axis]);
        to->Push2Throw(cut[0], cut[1]);
      }
      if (qin) to->Push2Throw(q[0], q[1]);
    }
    std::swap(from, to);
  }
  const int32_t kept = from->GetCount() / 2;
  for (int32_t i = 0; i < 2 * kept; ++i) out.PushThrow((*from)[i]);
  return kept;
}

}  // namespace

void PathData::Init() {
  curveCount = lineCount = rectCount = 0;
  ops.FreeData();
  ops.SetGrowBy(256);
  MemFree(coords);
  coords = nullptr;
  coordCount = coordCapacity = 0;
  coordGrowBy = 1024;
}

void PathData::ReserveCoords(int32_t k) {
  // Both arrays grow by half of what they hold (at least by their step), so
  // a path of millions of points is copied a few dozen times, not once per
  // thousand points.
  if (ops.GetCount() == ops.GetCapacity()) ops.SetGrowBy(std::max(ops.GetGrowBy(), ops.GetCapacity() / 2));
  if (static_cast<int64_t>(coordCount) + k <= coordCapacity) return;
  const int64_t limit = INT32_MAX / static_cast<int64_t>(sizeof(double));
  const int64_t step = std::max<int64_t>({coordGrowBy, k, coordCapacity / 2});
  const int64_t wanted = std::min(static_cast<int64_t>(coordCapacity) + step, limit);
  if (wanted < static_cast<int64_t>(coordCount) + k) throw CDrvException(kOutOfMemory);
  void* grown = MemRealloc(coords, sizeof(double) * static_cast<size_t>(wanted));
  if (!grown) throw CDrvException(kOutOfMemory);
  coords = static_cast<double*>(grown);
  coordCapacity = static_cast<int32_t>(wanted);
}

void PathRecorder::Append(uint8_t op, const double* values, int32_t n) {
  d_.ReserveCoords(n);
  d_.ops.PushThrow(op);
  std::copy(values, values + n, d_.coords + d_.coordCount);
  d_.coordCount += n;
  switch (op) {
    case kPathLine: ++d_.lineCount; break;
    case kPathRect: ++d_.rectCount; break;
    case kPathCurve:
    case kPathCurveY:
    case kPathCurveV: ++d_.curveCount; break;
    default: break;
  }
}

void PathRecorder::MoveTo(double x, double y) {
  const double v[2] = {x, y};
  Append(kPathMove, v, 2);
}

void PathRecorder::LineTo(double x, double y) {
  const double v[2] = {x, y};
  Append(kPathLine, v, 2);
}

void PathRecorder::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double v[6] = {x1, y1, x2, y2, x3, y3};
  Append(kPathCurve, v, 6);
}

void PathRecorder::CurveToY(double x1, double y1, double x3, double y3) {
  const double v[4] = {x1, y1, x3, y3};
  Append(kPathCurveY, v, 4);
}

void PathRecorder::CurveToV(double x2, double y2, double x3, double y3) {
  const double v[4] = {x2, y2, x3, y3};
  Append(kPathCurveV, v, 4);
}

void PathRecorder::Close() { Append(kPathClose, nullptr, 0); }

void PathRecorder::MoveToTransformed(const PDFMatrix& m, double x, double y) {
  m.TransformPoint(x, y);
  MoveTo(x, y);
}

void PathRecorder::LineToTransformed(const PDFMatrix& m, double x, double y) {
  m.TransformPoint(x, y);
  LineTo(x, y);
}

void PathRecorder::CurveToTransformed(const PDFMatrix& m, double x1, double y1, double x2,
                                      double y2, double x3, double y3) {
  m.TransformPoint(x1, y1);
  m.TransformPoint(x2, y2);
  m.TransformPoint(x3, y3);
  CurveTo(x1, y1, x2, y2, x3, y3);
}

void PathRecorder::CurveToYTransformed(const PDFMatrix& m, double x1, double y1, double x3,
                                       double y3) {
  m.TransformPoint(x1, y1);
  m.TransformPoint(x3, y3);
  CurveToY(x1, y1, x3, y3);
}

void PathRecorder::CurveToVTransformed(const PDFMatrix& m, double x2, double y2, double x3,
                                       double y3) {
  m.TransformPoint(x2, y2);
  m.TransformPoint(x3, y3);
  CurveToV(x2, y2, x3, y3);
}

void PathRecorder::ReTransformed(const PDFMatrix& m, double x1, double y1, double x2, double y2) {
  m.TransformPoint(x1, y1);
  m.TransformPoint(x2, y2);
  const double v[4] = {x1, std::min(y1, y2), x2 - x1, std::fabs(y2 - y1)};
  Append(kPathRect, v, 4);
}

void PathRecorder::RectangleTransformed(const PDFMatrix& m, double x1, double y1, double x2,
                                        double y2) {
  m.TransformPoint(x1, y1);
  m.TransformPoint(x2, y2);
  const double v[4] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  Append(kPathRect, v, 4);
}

void PathRecorder::Clear() noexcept {
  d_.ops.Clear();
  d_.coordCount = 0;
  d_.curveCount = d_.lineCount = d_.rectCount = 0;
}

void PathRecorder::TakeData(PathData& data) noexcept {
  data.ops.FreeData();
  d_.ops.MoveTo(&data.ops);
  MemFree(data.coords);
  data.coords = d_.coords;
  data.coordCount = d_.coordCount;
  data.coordCapacity = d_.coordCapacity;
  data.coordGrowBy = d_.coordGrowBy;
  data.curveCount = d_.curveCount;
  data.lineCount = d_.lineCount;
  data.rectCount = d_.rectCount;
  d_.coords = nullptr;
  d_.coordCount = d_.coordCapacity = 0;
  d_.curveCount = d_.lineCount = d_.rectCount = 0;
}

bool PathRecorder::GetLastPoint(double& x, double& y) const noexcept {
  if (d_.coordCount < 2) return false;
  x = d_.coords[d_.coordCount - 2];
  y = d_.coords[d_.coordCount - 1];
  return true;
}

int32_t PathRecorder::Write(CStream& out) const {
  if (d_.coordCount == 0) return out.GetError();
  // Operators are formatted into a block of text written when nearly full:
  // paths of millions of points are common in printed drawings.
  char text[8192];
  int32_t used = 0;
  auto numbers = [&](const double* v, int32_t n, int32_t decimals, const char* op) {
    // Each number takes at most 32 characters.
    if (used > static_cast<int32_t>(sizeof(text)) - 6 * 33 - 4) {
      out.WriteMem(text, static_cast<uint32_t>(used));
      used = 0;
    }
    for (int32_t k = 0; k < n; ++k) {
      used += RealToText(text + used, v[k], decimals);
      text[used++] = ' ';
    }
    while (*op) text[used++] = *op++;
    text[used++] = '\n';
  };
  const double* p = d_.coords;
  const double* end = d_.coords + d_.coordCount;
  for (int32_t i = 0; i < d_.ops.GetCount(); ++i) {
    const uint8_t op = d_.ops[i];
    if (end - p < OpArity(op)) break;
    switch (op) {
      case kPathCurveY: numbers(p, 4, 3, "y"); break;
      case kPathCurveV: numbers(p, 4, 3, "v"); break;
      case kPathCurve: numbers(p, 6, 3, "c"); break;
      case kPathMove: numbers(p, 2, 2, "m"); break;
      case kPathLine: numbers(p, 2, 2, "l"); break;
      case kPathRect: numbers(p, 4, 2, "re"); break;
      case kPathClose: numbers(p, 0, 0, "h"); break;
      default: break;
    }
    p += OpArity(op);
  }
  if (used > 0) out.WriteMem(text, static_cast<uint32_t>(used));
  return out.GetError();
}

int32_t PathRecorder::WriteAndPaint(CStream& out, const char* op) const {
  Write(out);
  out.PrintfMem("%s\n", op);
  return out.GetError();
}

void PathRecorder::FlattenCurves(double flatness, const PDFRect* box) {
  if (d_.curveCount == 0) return;
  PathData old;
  TakeData(old);
  // The flattened path is counted first and made room for at once: a path
  // of huge curves becomes millions of points, which growing arrays would
  // copy again and again.
  int64_t points = 0, ops = 0, spentPoints = 0;
  auto walk = [&](bool counting) {
    double cx = 0, cy = 0;
    const double* p = old.coords;
    const double* end = old.coords + old.coordCount;
    for (int32_t i = 0; i < old.ops.GetCount(); ++i) {
      const uint8_t op = old.ops[i];
      if (end - p < OpArity(op)) break;
      switch (op) {
        case kPathMove:
        case kPathLine:
          if (counting)
            ++points;
          else
            Append(op, p, 2);
          cx = p[0];
          cy = p[1];
          break;
        case kPathCurve:
        case kPathCurveY:
        case kPathCurveV:
          // Spent curve by curve while counting: the points of a huge
          // outline are refused before the counting goes on, and before a
          // byte of them is stored.
          if (counting && points > spentPoints) {
            GpcSpend(kFlatPointUnits * static_cast<uint64_t>(points - spentPoints));
            spentPoints = points;
          }
          if (box) {
            double c[6];
            CurveFlattener(op, p, cx, cy, 0, c);
            const double curve[8] = {cx, cy, c[0], c[1], c[2], c[3], c[4], c[5]};
            auto count = [&points](double, double) { ++points; };
            auto line = [this](double x, double y) { LineTo(x, y); };
            if (counting)
              FlattenNearBox(curve, *box, flatness, 0, count);
            else
              FlattenNearBox(curve, *box, flatness, 0, line);
            cx = c[4];
            cy = c[5];
          } else if (counting) {
            double c[6];
            points += CurveFlattener(op, p, cx, cy, flatness, c).steps;
            cx = c[4];
            cy = c[5];
          } else {
            ForEachCurvePoint(
                op, p, cx, cy, [this](double x, double y) { LineTo(x, y); }, flatness);
          }
          break;
        case kPathRect:
          if (counting) {
            points += 4;
            ops += 2;  // the closes around it
          } else {
            if (d_.lineCount > 0) Close();
            MoveTo(p[0], p[1]);
            LineTo(p[0], p[1] + p[3]);
            LineTo(p[0] + p[2], p[1] + p[3]);
            LineTo(p[0] + p[2], p[1]);
            Close();
          }
          break;
        case kPathClose:
          if (counting)
            ++ops;
          else
            Close();
          break;
        default:
          if (counting) ++ops;
          break;
      }
      p += OpArity(op);
    }
  };
  walk(true);
  GpcSpend(kFlatPointUnits * static_cast<uint64_t>(points - spentPoints));
  const int64_t limit = INT32_MAX / static_cast<int64_t>(sizeof(double));
  d_.ops.SetGrowBy(static_cast<int32_t>(std::clamp<int64_t>(points + ops, 4096, limit)));
  d_.coordGrowBy = 4096;
  // Beyond what an array may hold this throws before allocating.
  d_.ReserveCoords(static_cast<int32_t>(std::min<int64_t>(2 * points, INT32_MAX)));
  walk(false);
}

int32_t PathRecorder::GetBounds(const double* clip, double bounds[4]) const {
  if (GetWeight() == 0) return 0;
  auto widen = [bounds](double x, double y) {
    bounds[0] = std::min(bounds[0], x);
    bounds[1] = std::min(bounds[1], y);
    bounds[2] = std::max(bounds[2], x);
    bounds[3] = std::max(bounds[3], y);
  };
  double cx = 0, cy = 0;
  // A point moved to counts once a line or curve starts there: a lone
  // move paints nothing.
  bool moved = false;
  auto start = [&] {
    if (moved) widen(cx, cy);
    moved = false;
  };
  const double* p = d_.coords;
  const double* end = d_.coords + d_.coordCount;
  for (int32_t i = 0; i < d_.ops.GetCount(); ++i) {
    const uint8_t op = d_.ops[i];
    if (end - p < OpArity(op)) break;
    switch (op) {
      case kPathMove:
        cx = p[0];
        cy = p[1];
        moved = true;
        break;
      case kPathLine:
        start();
        cx = p[0];
        cy = p[1];
        widen(cx, cy);
        break;
      case kPathCurve:
      case kPathCurveY:
      case kPathCurveV: {
        start();
        ForEachCurvePoint(op, p, cx, cy, widen);
        break;
      }
      case kPathRect:
        // A subpath of its own: a move before it stays alone.
        moved = false;
        widen(p[0], p[1]);
        widen(p[2], p[3]);
        break;
      default: break;
    }
    p += OpArity(op);
  }
  if (clip) ClipRectToRect(bounds, clip);
  return 1;
}

uint64_t PathRecorder::AddToClipRegion(CClipRegion& region, int32_t operation, const PDFRect* box) {
  if (d_.coordCount == 0) return 0;
  FlattenCurves(kClipFlatness, box);
  // Vertex runs as (start, count) in one array of doubles; the contours are
  // entered in one step at the end. Without rectangles the path's own
  // coordinates are that array (two numbers per move or line, none per
  // close); rectangles are spelled out in a copy.
  const bool direct = d_.rectCount == 0;
  const int64_t numbers = static_cast<int64_t>(d_.coordCount) + 4 * static_cast<int64_t>(d_.rectCount);
  CValueArray<double> xy(direct ? 1 : static_cast<int32_t>(std::clamp<int64_t>(numbers, 1024, INT32_MAX)));
  CValueArray<IntPair> runs(64);
  int32_t start = 0, at = 0;
  auto endRun = [&]() {
    if (at > start) runs.PushThrow(IntPair{start, at - start});
    start = at;
  };
  auto push = [&](double x, double y) {
    if (!direct) xy.Push2Throw(x, y);
    at += 2;
  };
  const double* p = d_.coords;
  const double* end = d_.coords + d_.coordCount;
  for (int32_t i = 0; i < d_.ops.GetCount(); ++i) {
    const uint8_t op = d_.ops[i];
    if (end - p < OpArity(op)) break;
    switch (op) {
      case kPathMove:
      case kPathLine: push(p[0], p[1]); break;
      case kPathClose: endRun(); break;
      case kPathRect:
        endRun();
        push(p[0], p[1]);
        push(p[0], p[1] + p[3]);
        push(p[0] + p[2], p[1] + p[3]);
        push(p[0] + p[2], p[1]);
        endRun();
        break;
      default: break;
    }
    p += OpArity(op);
  }
  endRun();
  const double* source = direct ? d_.coords : xy.GetData();
  // With a box every contour is cut to it first: the clipper then meets
  // only what reaches near the page, however far the outlines run.
  CValueArray<double> cut(4096), a(4096), b(4096);
  if (box) {
    CValueArray<IntPair> kept(64);
    for (const IntPair& r : runs) {
      const int32_t first = cut.GetCount();
      const int32_t n = CutContourToBox(source + r.first, r.second / 2, *box, cut, a, b);
      if (n > 0) kept.PushThrow(IntPair{first, 2 * n});
    }
    // Nothing near the page: a contour of no area clips everything.
    if (kept.GetCount() == 0 && runs.GetCount() > 0) {
      for (int i = 0; i < 4; ++i) cut.Push2Throw(box->x1, box->y1);
      kept.PushThrow(IntPair{0, 8});
    }
    runs.Clear();
    for (const IntPair& r : kept) runs.PushThrow(r);
    source = cut.GetData();
  }
  CValueArray<GpcContour> contours(runs.GetCount() > 0 ? runs.GetCount() : 1);
  for (const IntPair& r : runs)
    contours.PushThrow(GpcContour{r.second / 2, reinterpret_cast<GpcVertex*>(const_cast<double*>(source) + r.first)});
  CClipRegion path;
  path.AddContours(contours.GetData(), contours.GetCount());
  return region.Combine(path, operation);
}

}  // namespace ZADADU
