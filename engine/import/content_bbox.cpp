// The area the content of a page or template actually paints.
#include <algorithm>
#include <cmath>
#include <string>

#include "images/imported_image.h"
#include "import/content_consumers.h"
#include "import/content_image_ink.h"
#include "import/content_page_text.h"
#include "metafile/clip_region.h"
#include "output/color_space.h"
#include "output/page.h"
#include "output/shading.h"

namespace ZADADU {

namespace {

bool Finite(const double r[4]) {
  return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

// A clip rectangle that is set and not inverted, or the whole plane.
void ClipOf(const ContentGState& state, double out[4]) {
  if (state.hasClip) {
    std::copy(state.clip, state.clip + 4, out);
  } else {
    out[0] = out[1] = -1.7e308;
    out[2] = out[3] = 1.7e308;
  }
}

// Widens a path's box by the pen, a circle of the line width in user
// space, as far as it reaches along each page axis.
void WidenByPen(const ContentGState& state, double b[4]) {
  const PDFMatrix& m = state.matrix;
  const double half = std::fabs(state.lineWidth) / 2;
  const double hx = half * std::hypot(m.a, m.c), hy = half * std::hypot(m.b, m.d);
  if (!std::isfinite(hx) || !std::isfinite(hy)) return;
  b[0] -= hx;
  b[1] -= hy;
  b[2] += hx;
  b[3] += hy;
}

struct Point {
  double x, y;
};

// The box of a stroke, built segment by segment in user space, where the
// pen is round: each segment widened by half the line width at right
// angles at both ends, open ends capped by the line cap, corners joined
// by the line join (a miter's tip while within the miter limit). Points
// go to the page through the matrix; only the current subpath's first
// and last points and directions are kept.
class StrokeWalker {
 public:
  StrokeWalker(const ContentGState& state, double b[4])
      : m_(state.matrix), b_(b), half_(std::fabs(state.lineWidth) / 2), cap_(state.lineCap),
        join_(state.lineJoin), miterLimit_(state.miterLimit) {
    rx_ = half_ * std::hypot(m_.a, m_.c);
    ry_ = half_ * std::hypot(m_.b, m_.d);
  }
  bool Any() const { return any_; }
  Point Last() const { return last_; }

  void MoveTo(Point p) {
    End(false);
    start_ = last_ = p;
    open_ = true;
  }
  void LineTo(Point p) {
    if (!open_) MoveTo(last_);
    lined_ = true;
    Point u;
    if (!Unit(last_, p, &u)) return;  // no direction: nothing to draw
    const double nx = -u.y * half_, ny = u.x * half_;
    Add(last_.x + nx, last_.y + ny, 0);
    Add(last_.x - nx, last_.y - ny, 0);
    Add(p.x + nx, p.y + ny, 0);
    Add(p.x - nx, p.y - ny, 0);
    if (segments_ == 0) firstDir_ = u;
    else Join(last_, lastDir_, u);
    lastDir_ = u;
    last_ = p;
    ++segments_;
  }
  // Closes the subpath (back to its start) and ends it.
  void Close() {
    if (!open_) return;
    LineTo(start_);
    End(true);
    last_ = start_;  // a line that follows starts there
  }
  // Ends the subpath without closing it.
  void End(bool closed) {
    if (!open_) return;
    if (segments_ == 0) {
      // A line of no length, or a closed point, is a dot that only round
      // caps draw; a point moved to alone is none.
      if (lined_ && cap_ == 1) Add(start_.x, start_.y, 1);
    } else if (closed) {
      Join(start_, lastDir_, firstDir_);
    } else {
      Cap(start_, Point{-firstDir_.x, -firstDir_.y});
      Cap(last_, lastDir_);
    }
    open_ = lined_ = false;
    segments_ = 0;
  }

 private:
  static bool Unit(Point from, Point to, Point* u) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (!(length > 1e-9) || !std::isfinite(length)) return false;
    *u = Point{(to.x - from.x) / length, (to.y - from.y) / length};
    return true;
  }
  // (ux, uy) in user space, widened on the page by grow times the pen.
  void Add(double ux, double uy, double grow) {
    const double x = m_.a * ux + m_.c * uy + m_.e, y = m_.b * ux + m_.d * uy + m_.f;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    b_[0] = std::min(b_[0], x - grow * rx_);
    b_[1] = std::min(b_[1], y - grow * ry_);
    b_[2] = std::max(b_[2], x + grow * rx_);
    b_[3] = std::max(b_[3], y + grow * ry_);
    any_ = true;
  }
  // The cap at end, u pointing out of the path.
  void Cap(Point end, Point u) {
    if (cap_ == 1) {
      Add(end.x, end.y, 1);
    } else if (cap_ == 2) {
      const double cx = end.x + u.x * half_, cy = end.y + u.y * half_;
      Add(cx - u.y * half_, cy + u.x * half_, 0);
      Add(cx + u.y * half_, cy - u.x * half_, 0);
    }
  }
  // The corner at of a segment arriving along in and one leaving along out.
  void Join(Point at, Point in, Point out) {
    if (join_ == 1) {
      Add(at.x, at.y, 1);
    } else if (join_ == 0) {
      // The miter's length over the line width is 1 / sin(angle / 2).
      const double sine = std::sqrt(std::max(0.0, (1 + in.x * out.x + in.y * out.y) / 2));
      Point tip;
      if (sine > 1e-9 && 1 / sine <= miterLimit_ && Unit(out, in, &tip))
        Add(at.x + tip.x * half_ / sine, at.y + tip.y * half_ / sine, 0);
    }
  }

  const PDFMatrix& m_;
  double* b_;
  double half_, rx_ = 0, ry_ = 0;
  int32_t cap_, join_;
  double miterLimit_;
  bool any_ = false, open_ = false, lined_ = false;
  int64_t segments_ = 0;
  Point start_{0, 0}, last_{0, 0}, firstDir_{0, 0}, lastDir_{0, 0};
};

enum class Stroked { kPainted, kNothing, kNoInverse };

// Widens b by the box a stroke of the path covers (see StrokeWalker),
// curves cut into lines. kNothing when the stroke paints nothing (no
// points, or only points moved to and butt-capped lines of no length);
// kNoInverse when the matrix cannot be inverted, which leaves b as it was.
Stroked StrokeBox(const PathRecorder& path, const ContentGState& state, double b[4]) {
  const PDFMatrix& m = state.matrix;
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return Stroked::kNoInverse;
  // The path back in user space.
  auto user = [&](double x, double y) {
    x -= m.e;
    y -= m.f;
    return Point{(m.d * x - m.c * y) / det, (m.a * y - m.b * x) / det};
  };
  StrokeWalker walk(state, b);
  const uint8_t* ops = path.GetOps();
  const double* p = path.GetCoords();
  const double* end = p + path.GetCoordCount();
  for (int32_t i = 0; i < path.GetOpCount(); ++i) {
    const uint8_t op = ops[i];
    const int32_t arity = op == kPathCurve ? 6 : op == kPathClose ? 0 : op == kPathMove || op == kPathLine ? 2 : 4;
    if (end - p < arity) break;
    switch (op) {
      case kPathMove:
        walk.MoveTo(user(p[0], p[1]));
        break;
      case kPathLine:
        walk.LineTo(user(p[0], p[1]));
        break;
      case kPathRect: {
        // The corners of an upright rectangle.
        walk.MoveTo(user(p[0], p[1]));
        walk.LineTo(user(p[2], p[1]));
        walk.LineTo(user(p[2], p[3]));
        walk.LineTo(user(p[0], p[3]));
        walk.Close();
        break;
      }
      case kPathCurve:
      case kPathCurveY:
      case kPathCurveV: {
        // The control points: "v" starts at the current point, "y" ends
        // at the end point.
        const Point p0 = walk.Last();
        Point c1, c2, p3;
        if (op == kPathCurve) {
          c1 = user(p[0], p[1]);
          c2 = user(p[2], p[3]);
          p3 = user(p[4], p[5]);
        } else if (op == kPathCurveY) {
          c1 = user(p[0], p[1]);
          c2 = p3 = user(p[2], p[3]);
        } else {
          c1 = p0;
          c2 = user(p[0], p[1]);
          p3 = user(p[2], p[3]);
        }
        constexpr int kSteps = 16;
        for (int k = 1; k <= kSteps; ++k) {
          const double t = static_cast<double>(k) / kSteps, u = 1 - t;
          const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
          walk.LineTo(Point{w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p3.x, w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p3.y});
        }
        break;
      }
      case kPathClose:
        walk.Close();
        break;
      default:
        break;
    }
    p += arity;
  }
  walk.End(false);
  return walk.Any() ? Stroked::kPainted : Stroked::kNothing;
}

bool StrokeHasArea(const double b[4]) { return b[0] <= b[2] && b[1] <= b[3]; }

// The box a stroke of the path paints, from the subpaths that paint; false
// for none. bounds is the path's own box, false when it has none.
bool StrokedBox(const PathRecorder& path, const ContentGState& state, double b[4], double bounds[4]) {
  b[0] = b[1] = bounds[0] = bounds[1] = 1.7e308;
  b[2] = b[3] = bounds[2] = bounds[3] = -1.7e308;
  const bool bounded = path.GetBounds(nullptr, bounds) != 0;
  switch (StrokeBox(path, state, b)) {
    case Stroked::kNothing: return false;
    case Stroked::kNoInverse:
      if (!bounded) return false;
      std::copy(bounds, bounds + 4, b);
      WidenByPen(state, b);
      return true;
    default: return StrokeHasArea(b);
  }
}

// The box a painted path covers within the clip; false for no path.
bool PathBox(const PathRecorder& path, const ContentGState& state, bool stroked, double b[4]) {
  b[0] = b[1] = 1.7e308;
  b[2] = b[3] = -1.7e308;
  path.GetBounds(nullptr, b);
  if (stroked) {
    double pen[4], bounds[4];
    if (StrokedBox(path, state, pen, bounds)) {
      b[0] = std::min(b[0], pen[0]);
      b[1] = std::min(b[1], pen[1]);
      b[2] = std::max(b[2], pen[2]);
      b[3] = std::max(b[3], pen[3]);
    }
  }
  if (!StrokeHasArea(b)) return false;
  double clip[4];
  ClipOf(state, clip);
  ClipRectToRect(b, clip);
  return true;
}

}  // namespace

CBBoxConsumer::CBBoxConsumer(CPage* context, uint32_t flags) noexcept
    : CContentConsumer(kConsumerBBox, context), Flags(flags) {
  State.miterLimit = 10;  // a page starts with the miter limit 10
}

void CBBoxConsumer::SetClipRect(const double rect[4]) {
  State.hasClip = true;
  State.clip[0] = std::min(rect[0], rect[2]);
  State.clip[1] = std::min(rect[1], rect[3]);
  State.clip[2] = std::max(rect[0], rect[2]);
  State.clip[3] = std::max(rect[1], rect[3]);
}

bool CBBoxConsumer::GetBBox(double rect[4]) const {
  // Every paint was cut to the clip it met; a clip set after the last
  // paint (W S leaves the path's clip behind) takes nothing away.
  const double box[4] = {BBox[0], BBox[1], BBox[2], BBox[3]};
  if (!Finite(box) || box[0] > box[2] || box[1] > box[3] || BBox[0] >= 1.7e308 || BBox[1] >= 1.7e308) {
    std::fill(rect, rect + 4, 0.0);
    return false;
  }
  std::copy(box, box + 4, rect);
  return true;
}

void CBBoxConsumer::Add(const double r[4]) {
  // Inverted (clipped away) or infinite rectangles paint nothing.
  if (!Finite(r) || r[0] > r[2] || r[1] > r[3]) return;
  BBox[0] = std::min(BBox[0], r[0]);
  BBox[1] = std::min(BBox[1], r[1]);
  BBox[2] = std::max(BBox[2], r[2]);
  BBox[3] = std::max(BBox[3], r[3]);
}

void CBBoxConsumer::AddPoint(double x, double y) {
  const double r[4] = {x, y, x, y};
  Add(r);
}

bool CBBoxConsumer::IsWhite(bool fill) {
  if (!(Flags & kBBoxWhiteIsEmpty)) return false;
  uint8_t bytes[6];
  const int32_t n = SideToBytes(fill, bytes);
  bool& cached = fill ? FillIsWhite : StrokeIsWhite;
  if (n == 0) return cached;
  if (n == 1) cached = bytes[0] > 250;
  else if (n == 3) cached = bytes[0] > 250 && bytes[1] > 250 && bytes[2] > 250;
  else if (n == 4 && (fill ? State.fillSpace : State.strokeSpace) == 1)
    cached = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
  else cached = false;
  return cached;
}

EngineResult CBBoxConsumer::MoveTo(double x, double y) {
  Path.MoveToTransformed(State.matrix, x, y);
  return 0;
}

EngineResult CBBoxConsumer::LineTo(double x, double y) {
  Path.LineToTransformed(State.matrix, x, y);
  return 0;
}

EngineResult CBBoxConsumer::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Path.CurveToTransformed(State.matrix, x1, y1, x2, y2, x3, y3);
  return 0;
}

EngineResult CBBoxConsumer::CurveToV(double x2, double y2, double x3, double y3) {
  Path.CurveToVTransformed(State.matrix, x2, y2, x3, y3);
  return 0;
}

EngineResult CBBoxConsumer::CurveToY(double x1, double y1, double x3, double y3) {
  Path.CurveToYTransformed(State.matrix, x1, y1, x3, y3);
  return 0;
}

EngineResult CBBoxConsumer::Rectangle(double x, double y, double w, double h) {
  // A turned rectangle is four lines; an upright one its two corners.
  const PDFMatrix& m = State.matrix;
  if (m.b == 0 && m.c == 0) {
    Path.RectangleTransformed(m, x, y, x + w, y + h);
  } else {
    Path.MoveToTransformed(m, x, y);
    Path.LineToTransformed(m, x + w, y);
    Path.LineToTransformed(m, x + w, y + h);
    Path.LineToTransformed(m, x, y + h);
    Path.Close();
  }
  return 0;
}

void CBBoxConsumer::AddPathBounds() {
  double b[4];
  if (PathBox(Path, State, false, b)) Add(b);
}

EngineResult CBBoxConsumer::PaintPath(int32_t code) {
  if (code == kPaintCloseOnly) {
    Path.Close();
    return 0;
  }
  // "s", "b" and "b*" close the subpath before they paint it.
  if (code >= kPaintCloseFill && code <= kPaintCloseEvenOddFillStroke) Path.Close();
  if (code != kPaintNone) {
    const bool fills = PaintsFill(code), strokes = PaintsStroke(code);
    if (fills && !strokes) {
      if (!IsWhite(true)) AddPathBounds();
    } else if (fills && strokes) {
      const bool fillWhite = IsWhite(true);
      const bool strokeWhite = IsWhite(false);
      double b[4];
      if ((!fillWhite || !strokeWhite) && PathBox(Path, State, !strokeWhite, b)) Add(b);
    } else if (strokes && !IsWhite(false)) {
      // A stroke that paints nothing adds no box.
      double b[4], bounds[4];
      if (StrokedBox(Path, State, b, bounds)) {
        double clip[4];
        ClipOf(State, clip);
        const double* at = StrokeHasArea(bounds) ? bounds : b;
        const bool leftInside = at[0] >= clip[0] && at[0] <= clip[2];
        const bool verticalInside = at[1] >= clip[1] && at[3] <= clip[3];
        if (leftInside || verticalInside) {
          ClipRectToRect(b, clip);
          Add(b);
        }
      }
    }
  }
  Path.Clear();
  return 0;
}

EngineResult CBBoxConsumer::ClipPath(bool, int32_t code) {
  double b[4] = {1.7e308, 1.7e308, -1.7e308, -1.7e308};
  const bool bounded = Path.GetBounds(nullptr, b);
  // The painting operator paints the path under the clip it met; the new
  // clip holds from the next operator on.
  EngineResult r = 0;
  if (code != kPaintNone && code != kPaintCloseOnly) r = PaintPath(code);
  if (bounded) {
    if (State.hasClip) {
      double clipped[4] = {std::max(State.clip[0], b[0]), std::max(State.clip[1], b[1]),
                           std::min(State.clip[2], b[2]), std::min(State.clip[3], b[3])};
      // An empty intersection collapses onto the clip's edge.
      if (clipped[0] > clipped[2]) clipped[2] = clipped[0] = std::clamp(b[0], State.clip[0], State.clip[2]);
      if (clipped[1] > clipped[3]) clipped[3] = clipped[1] = std::clamp(b[1], State.clip[1], State.clip[3]);
      std::copy(clipped, clipped + 4, State.clip);
    } else {
      SetClipRect(b);
    }
  }
  Path.Clear();
  return r;
}

void CBBoxConsumer::NarrowClip(const double rect[4]) {
  if (!State.hasClip) {
    SetClipRect(rect);
    return;
  }
  double clipped[4] = {State.clip[0], State.clip[1], State.clip[2], State.clip[3]};
  ClipRectToRect(clipped, rect);
  if (clipped[0] > clipped[2]) clipped[2] = clipped[0];
  if (clipped[1] > clipped[3]) clipped[3] = clipped[1];
  std::copy(clipped, clipped + 4, State.clip);
}

void CBBoxConsumer::AddPolygon(const double* xy, int32_t n) {
  double clip[4] = {};
  ClipOf(State, clip);
  bool inside = true;
  for (int32_t i = 0; i < n && inside; ++i)
    inside = xy[2 * i] >= clip[0] && xy[2 * i] <= clip[2] && xy[2 * i + 1] >= clip[1] && xy[2 * i + 1] <= clip[3];
  if (inside) {
    for (int32_t i = 0; i < n; ++i) AddPoint(xy[2 * i], xy[2 * i + 1]);
    return;
  }
  for (int32_t i = 0; i < 2 * n; ++i)
    if (!std::isfinite(xy[i])) return;
  CClipRegion region;
  region.AddContour(xy, 2 * n);
  region.ClipRectToRect(PDFRect{clip[0], clip[1], clip[2], clip[3]});
  const GpcPolygon& polygon = region.GetPolygon();
  for (int32_t i = 0; i < polygon.count; ++i) {
    const GpcContour& c = polygon.contours[i];
    double b[4] = {1.7e308, 1.7e308, -1.7e308, -1.7e308};
    for (int32_t k = 0; k < c.count; ++k) {
      b[0] = std::min(b[0], c.vertices[k].x);
      b[1] = std::min(b[1], c.vertices[k].y);
      b[2] = std::max(b[2], c.vertices[k].x);
      b[3] = std::max(b[3], c.vertices[k].y);
    }
    // Nothing left of the polygon leaves a contour without area.
    if (b[0] < b[2] || b[1] < b[3]) Add(b);
  }
}

void CBBoxConsumer::AddMappedRect(const PDFMatrix& m, double x1, double y1, double x2, double y2) {
  double xy[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
  for (int32_t i = 0; i < 4; ++i) m.TransformPoint(xy[2 * i], xy[2 * i + 1]);
  AddPolygon(xy, 4);
}

EngineResult CBBoxConsumer::SetShadingPattern(CPattern*, bool) {
  AddPathBounds();
  Path.Clear();
  return 0;
}

EngineResult CBBoxConsumer::BeginPattern(CPattern*) {
  AddPathBounds();
  Path.Clear();
  return 1;
}

EngineResult CBBoxConsumer::BeginForm(CPage* templ) {
  Context = templ;
  if (const double* m = templ->GetMatrix(); m != nullptr) State.matrix.Concat(m[0], m[1], m[2], m[3], m[4], m[5]);
  return 0;
}

EngineResult CBBoxConsumer::ConcatMatrix(const double* m) {
  State.matrix.Concat(m[0], m[1], m[2], m[3], m[4], m[5]);
  return 0;
}

void CBBoxConsumer::SetBaseMatrix(const double* m) {
  TextLineMatrix = TextMatrix;
  TextLineMatrix.Multiply(PDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]));
}

void CBBoxConsumer::SetTextMatrix(const double* m) { TextMatrix = PDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]); }

void CBBoxConsumer::SetFont(CFont* font, double size) { CContentConsumer::SetFont(font, size); }

EngineResult CBBoxConsumer::DrawShading(CShading* shading) {
  double clip[4];
  ClipOf(State, clip);
  const CValueArray<float>& c = shading->coords;
  const PDFMatrix& m = State.matrix;
  if (shading->shadingType == 1 && shading->domain.GetCount() == 4) {
    PDFMatrix full;
    if (shading->matrix) {
      const double* s = shading->matrix.get();
      full = PDFMatrix(s[0], s[1], s[2], s[3], s[4], s[5]);
    }
    full.Multiply(m);
    AddMappedRect(full, shading->domain[0], shading->domain[2], shading->domain[1], shading->domain[3]);
  } else if (shading->shadingType == 2 && c.GetCount() >= 4) {
    double x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3];
    m.TransformPoint(x0, y0);
    m.TransformPoint(x1, y1);
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    if (!(length >= 1e-8) || !std::isfinite(length)) return 0;
    const double ux = dx / length, uy = dy / length;
    if (shading->extend & 1) x0 -= ux * 1e5, y0 -= uy * 1e5;
    if (shading->extend & 2) x1 += ux * 1e5, y1 += uy * 1e5;
    // A band 1e5 wide across the axis, cut by the clip.
    const double nx = -uy * 1e5, ny = ux * 1e5;
    double band[8] = {x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny};
    AddPolygon(band, 4);
  } else if (shading->shadingType == 3 && c.GetCount() >= 6) {
    for (int32_t i = 0; i < 2; ++i) {
      const double x = c[3 * i], y = c[3 * i + 1], r = std::fabs(c[3 * i + 2]);
      AddMappedRect(m, x - r, y - r, x + r, y + r);
    }
  } else {
    Add(clip);
  }
  return 0;
}

EngineResult CBBoxConsumer::DrawImage(CPDFImage* image, int32_t, bool) {
  ImageInkQuery ink;
  if (const EngineResult r = FindImageInk(image, Flags, &ink); r < 0) return r;
  if (!ink.measured) {
    AddMappedRect(State.matrix, 0, 0, 1, 1);
    return 0;
  }
  if (!ink.hasInk) return 0;
  // Pixel rows run from the top of the unit square down.
  const double w = ink.width, h = ink.height;
  AddMappedRect(State.matrix, ink.left / w, 1 - ink.bottom / h, ink.right / w, 1 - ink.top / h);
  return 0;
}

// Glyph space to user space: the font matrix, the text size, scaling and
// rise, the position on the line (a TJ number moves the run's first glyph),
// the text matrix; the parser adds the current matrix.
void PlaceType3Glyph(const ContentGState& state, const PDFMatrix& textMatrix, const TextRun& run, int32_t index,
                     const double* fontMatrix, double* out) {
  const double advance = state.lineAdvance - (index == 0 ? run.offset : 0);
  PDFMatrix m(fontMatrix[0], fontMatrix[1], fontMatrix[2], fontMatrix[3], fontMatrix[4], fontMatrix[5]);
  m.Multiply(PDFMatrix(state.fontSize * state.textScaling / 100, 0, 0, state.fontSize, 0, state.textRise));
  m.Multiply(PDFMatrix(1, 0, 0, 1, state.lineX + advance, state.lineY));
  m.Multiply(textMatrix);
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::copy(values, values + 6, out);
}

void AdvanceType3Glyph(ContentGState& state, const TextRun& run, int32_t index) {
  const TextRun glyph{0, run.text + index, 1};
  state.lineAdvance += ContentRunWidth(state, glyph) - (index == 0 ? run.offset : 0);
}

void CBBoxConsumer::PlaceGlyph(const TextRun& run, int32_t index, const double* fontMatrix, double* out) {
  PlaceType3Glyph(State, TextMatrix, run, index, fontMatrix, out);
}

void CBBoxConsumer::AdvanceGlyph(const TextRun& run, int32_t index) { AdvanceType3Glyph(State, run, index); }

EngineResult CBBoxConsumer::ShowTextArray(const TextRuns& runs) {
  PDFMatrix line = ZADADU::TextLineMatrix(State, TextMatrix);
  line.Multiply(State.matrix);
  double width = 0;
  for (const TextRun& run : runs) width += ContentRunWidth(State, run) - run.offset;
  State.lineAdvance += width;
  if (runs.empty()) return 0;
  // Spaces move the line but leave no ink.
  bool ink = false;
  std::u16string text;
  for (const TextRun& run : runs) {
    const int32_t shows = ContentRunShowsInk(State, run, text);
    if (shows < 0) return shows;
    if (shows > 0) ink = true;
  }
  const double size = State.fontSize;
  double xy[8] = {0, 0, width, 0, width, size, 0, size};
  if (ContentRunsDown(State)) {
    // Glyphs hang centred below their origins, an em wide.
    const double half = std::fabs(size) / 2;
    const double down[8] = {-half, 0, half, 0, half, width, -half, width};
    std::copy(down, down + 8, xy);
  }
  for (int32_t i = 0; i < 4; ++i) line.TransformPoint(xy[2 * i], xy[2 * i + 1]);
  double rect[4] = {1.7e308, 1.7e308, -1.7e308, -1.7e308};
  for (int32_t i = 0; i < 4; ++i) {
    rect[0] = std::min(rect[0], xy[2 * i]);
    rect[1] = std::min(rect[1], xy[2 * i + 1]);
    rect[2] = std::max(rect[2], xy[2 * i]);
    rect[3] = std::max(rect[3], xy[2 * i + 1]);
  }
  if (!Finite(rect)) return 0;
  double clip[4];
  ClipOf(State, clip);
  double clipped[4] = {rect[0], rect[1], rect[2], rect[3]};
  ClipRectToRect(clipped, clip);
  switch (State.textDrawMode) {
    case 0:
    case 4:
      if (State.textDrawMode == 4) NarrowClip(rect);
      if (ink && !IsWhite(true)) Add(clipped);
      break;
    case 1:
    case 5:
      if (State.textDrawMode == 5) NarrowClip(rect);
      if (ink && !IsWhite(false)) Add(clipped);
      break;
    case 2:
    case 6: {
      if (State.textDrawMode == 6) NarrowClip(rect);
      const bool fillWhite = IsWhite(true);
      const bool strokeWhite = IsWhite(false);
      if (ink && (!fillWhite || !strokeWhite)) Add(clipped);
      break;
    }
    case 7:
      NarrowClip(rect);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace ZADADU
