// The area the content of a page or template actually paints.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "images/imported_image.h"
#include "import/content_consumers.h"
#include "import/content_image_ink.h"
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

// The box a stroke of the path covers, worked out in user space where the
// pen is round: every segment widened by half the line width at right
// angles at both ends, open ends capped by the line cap, corners joined by
// the line join (a miter's tip while within the miter limit). Curves are
// cut into lines. False when the path has no points or the matrix cannot
// be inverted.
bool StrokeBox(const PathRecorder& path, const ContentGState& state, double b[4]) {
  const PDFMatrix& m = state.matrix;
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  const double half = std::fabs(state.lineWidth) / 2;
  const double rx = half * std::hypot(m.a, m.c), ry = half * std::hypot(m.b, m.d);
  bool any = false;
  auto add = [&](double ux, double uy, double grow) {
    const double x = m.a * ux + m.c * uy + m.e, y = m.b * ux + m.d * uy + m.f;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    b[0] = std::min(b[0], x - grow * rx);
    b[1] = std::min(b[1], y - grow * ry);
    b[2] = std::max(b[2], x + grow * rx);
    b[3] = std::max(b[3], y + grow * ry);
    any = true;
  };
  auto unit = [](Point from, Point to, Point* u) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (!(length > 1e-9) || !std::isfinite(length)) return false;
    *u = Point{(to.x - from.x) / length, (to.y - from.y) / length};
    return true;
  };
  auto subpath = [&](std::vector<Point>& pts, bool closed) {
    // Points that repeat the one before add no direction.
    std::vector<Point> v;
    for (const Point& p : pts)
      if (v.empty() || std::hypot(p.x - v.back().x, p.y - v.back().y) > 1e-9) v.push_back(p);
    if (closed && v.size() > 1 && std::hypot(v[0].x - v.back().x, v[0].y - v.back().y) <= 1e-9) v.pop_back();
    pts.clear();
    if (v.empty()) return;
    if (v.size() == 1) {
      // A dot: round and square caps draw it.
      if (state.lineCap == 1) add(v[0].x, v[0].y, 1);
      else if (state.lineCap == 2) add(v[0].x, v[0].y, std::sqrt(2.0));
      else add(v[0].x, v[0].y, 0);
      return;
    }
    const size_t n = v.size();
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
      const Point p = v[i], q = v[(i + 1) % n];
      Point u;
      if (!unit(p, q, &u)) continue;
      const double nx = -u.y * half, ny = u.x * half;
      add(p.x + nx, p.y + ny, 0);
      add(p.x - nx, p.y - ny, 0);
      add(q.x + nx, q.y + ny, 0);
      add(q.x - nx, q.y - ny, 0);
    }
    if (!closed) {
      // The caps: u points out of the path at each end.
      const Point ends[2][2] = {{v[0], v[1]}, {v[n - 1], v[n - 2]}};
      for (const auto& end : ends) {
        Point u;
        if (!unit(end[1], end[0], &u)) continue;
        if (state.lineCap == 1) {
          add(end[0].x, end[0].y, 1);
        } else if (state.lineCap == 2) {
          const double cx = end[0].x + u.x * half, cy = end[0].y + u.y * half;
          add(cx - u.y * half, cy + u.x * half, 0);
          add(cx + u.y * half, cy - u.x * half, 0);
        }
      }
    }
    const size_t first = closed ? 0 : 1, last = closed ? n : n - 1;
    for (size_t i = first; i < last; ++i) {
      const Point at = v[i], before = v[(i + n - 1) % n], after = v[(i + 1) % n];
      Point in, out;
      if (!unit(before, at, &in) || !unit(at, after, &out)) continue;
      if (state.lineJoin == 1) {
        add(at.x, at.y, 1);
      } else if (state.lineJoin == 0) {
        // The miter's length over the line width is 1 / sin(angle / 2).
        const double sine = std::sqrt(std::max(0.0, (1 + in.x * out.x + in.y * out.y) / 2));
        Point tip;
        if (sine > 1e-9 && 1 / sine <= state.miterLimit && unit(Point{out.x, out.y}, Point{in.x, in.y}, &tip))
          add(at.x + tip.x * half / sine, at.y + tip.y * half / sine, 0);
      }
    }
  };
  // The path back in user space.
  auto user = [&](double x, double y) {
    x -= m.e;
    y -= m.f;
    return Point{(m.d * x - m.c * y) / det, (m.a * y - m.b * x) / det};
  };
  std::vector<Point> pts;
  bool restarted = false;  // pts holds only where a closed subpath began
  auto finish = [&] {
    if (restarted) pts.clear();
    restarted = false;
    subpath(pts, false);
  };
  const uint8_t* ops = path.GetOps();
  const double* p = path.GetCoords();
  const double* end = p + path.GetCoordCount();
  try {
    for (int32_t i = 0; i < path.GetOpCount(); ++i) {
      switch (ops[i]) {
        case kPathMove:
          if (end - p < 2) return any;
          finish();
          pts.push_back(user(p[0], p[1]));
          p += 2;
          break;
        case kPathLine:
          if (end - p < 2) return any;
          if (pts.empty()) pts.push_back(user(p[0], p[1]));
          pts.push_back(user(p[0], p[1]));
          restarted = false;
          p += 2;
          break;
        case kPathRect: {
          if (end - p < 4) return any;
          finish();
          pts = {user(p[0], p[1]), user(p[2], p[1]), user(p[2], p[3]), user(p[0], p[3])};
          subpath(pts, true);
          p += 4;
          break;
        }
        case kPathCurve:
        case kPathCurveY:
        case kPathCurveV: {
          const int32_t arity = ops[i] == kPathCurve ? 6 : 4;
          if (end - p < arity || pts.empty()) return any;
          // The control points: "v" starts at the current point, "y" ends
          // at the end point.
          const Point p0 = pts.back();
          Point c1, c2, p3;
          if (ops[i] == kPathCurve) {
            c1 = user(p[0], p[1]);
            c2 = user(p[2], p[3]);
            p3 = user(p[4], p[5]);
          } else if (ops[i] == kPathCurveY) {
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
            pts.push_back(Point{w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p3.x,
                                w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p3.y});
          }
          restarted = false;
          p += arity;
          break;
        }
        case kPathClose:
          if (!pts.empty() && !restarted) {
            const Point start = pts.front();
            subpath(pts, true);
            pts.push_back(start);  // what follows starts where the subpath began
            restarted = true;
          }
          break;
        default:
          return any;
      }
    }
    finish();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return any;
}

// The box a painted path covers within the clip; false for no path.
bool PathBox(const PathRecorder& path, const ContentGState& state, bool stroked, double b[4]) {
  b[0] = b[1] = 1.7e308;
  b[2] = b[3] = -1.7e308;
  if (!path.GetBounds(nullptr, b)) return false;
  if (stroked && !StrokeBox(path, state, b)) WidenByPen(state, b);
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
      double b[4] = {1.7e308, 1.7e308, -1.7e308, -1.7e308};
      if (Path.GetBounds(nullptr, b)) {
        double clip[4];
        ClipOf(State, clip);
        const bool leftInside = b[0] >= clip[0] && b[0] <= clip[2];
        const bool verticalInside = b[1] >= clip[1] && b[3] <= clip[3];
        if (leftInside || verticalInside) {
          if (!StrokeBox(Path, State, b)) WidenByPen(State, b);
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
  PDFMatrix line(1, 0, 0, 1, State.lineX + State.lineAdvance, State.lineY + State.textRise);
  line.Multiply(TextMatrix);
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
