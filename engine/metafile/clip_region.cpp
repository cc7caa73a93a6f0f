#include "metafile/clip_region.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/stream.h"
#include "foundation/value_array.h"

namespace ZADADU {

void ClipRectToRect(double rect[4], const double limit[4]) {
  rect[0] = std::max(rect[0], limit[0]);
  rect[1] = std::max(rect[1], limit[1]);
  rect[2] = std::min(rect[2], limit[2]);
  rect[3] = std::min(rect[3], limit[3]);
}

namespace {

void Order(int32_t r[4]) {
  if (r[0] > r[2]) std::swap(r[0], r[2]);
  if (r[1] > r[3]) std::swap(r[1], r[3]);
}

// A contour of four vertices whose edges run along the axes.
bool IsAxisRect(const GpcContour& c) {
  if (c.count != 4 || !c.vertices) return false;
  for (int i = 0; i < 4; ++i) {
    const GpcVertex& a = c.vertices[i];
    const GpcVertex& b = c.vertices[(i + 1) % 4];
    if (a.x != b.x && a.y != b.y) return false;
  }
  return true;
}

bool AllAxisRects(const GpcPolygon& p) {
  for (int32_t i = 0; i < p.count; ++i)
    if (!IsAxisRect(p.contours[i])) return false;
  return p.count > 0;
}

}  // namespace

CClipRegion::CClipRegion() noexcept = default;

std::shared_ptr<CClipRegion::Body> CClipRegion::NewBody() {
  try {
    return std::make_shared<Body>();
  } catch (const std::bad_alloc&) {
    throw CDrvException(kOutOfMemory);
  }
}

CClipRegion::Body& CClipRegion::Own() {
  if (!body_) {
    body_ = NewBody();
  } else if (body_.use_count() > 1) {
    Rebuild();
  }
  return *body_;
}

void CClipRegion::Rebuild() {
  std::shared_ptr<Body> fresh = NewBody();
  if (body_) GpcAddContours(fresh->arena, fresh->polygon, body_->polygon.contours, body_->polygon.count);
  body_ = std::move(fresh);
  operand_ = GpcPolygon{0, nullptr};
}

void CClipRegion::Clear() noexcept {
  // A body of its own keeps its blocks for reuse; a shared one is left to
  // the other regions.
  if (body_ && body_.use_count() == 1) {
    body_->arena.Reset();
    body_->polygon = GpcPolygon{0, nullptr};
  } else {
    body_.reset();
  }
  flags_ = 0;
  operand_ = GpcPolygon{0, nullptr};
}

void CClipRegion::AddContour(const double* xy, int32_t n) {
  const int32_t count = n / 2;
  if (count < 1 || !xy) return;
  Body& b = Own();
  auto* v = static_cast<GpcVertex*>(b.arena.Alloc(sizeof(GpcVertex) * static_cast<size_t>(count)));
  for (int32_t i = 0; i < count; ++i) v[i] = GpcVertex{xy[2 * i], xy[2 * i + 1]};
  GpcAddContour(b.arena, b.polygon, GpcContour{count, v});
  flags_ &= ~kRegionWritten;
}

void CClipRegion::AddContours(const GpcContour* list, int32_t n) {
  Body& b = Own();
  GpcAddContours(b.arena, b.polygon, list, n);
  flags_ &= ~kRegionWritten;
}

void CClipRegion::SetCorners(double x1, double y1, double x2, double y2, double x3, double y3,
                             double x4, double y4) {
  corners_[0] = {x1, y1};
  corners_[1] = {x2, y2};
  corners_[2] = {x3, y3};
  corners_[3] = {x4, y4};
  corner_ = GpcContour{4, corners_};
}

void CClipRegion::SetRect(const int32_t rect[4]) {
  std::copy(rect, rect + 4, rect_);
  const double l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  Clear();
  SetCorners(l, t, l, b, r, b, r, t);
  Body& body = Own();
  GpcAddContour(body.arena, body.polygon, corner_);
  if (body.polygon.count == 1 && body.polygon.contours[0].count == 4)
    flags_ |= kRegionRects;
  else
    flags_ &= ~kRegionRects;
  flags_ &= ~kRegionWritten;
}

void CClipRegion::SetBox(const PDFRect& box) {
  Clear();
  SetCorners(box.x1, box.y1, box.x1, box.y2, box.x2, box.y2, box.x2, box.y1);
  Body& body = Own();
  GpcAddContour(body.arena, body.polygon, corner_);
  flags_ = kRegionRects;
}

bool CClipRegion::GetBox(PDFRect& box) const noexcept {
  const GpcPolygon& p = GetPolygon();
  if (p.count != 1 || !IsAxisRect(p.contours[0])) return false;
  const GpcVertex* v = p.contours[0].vertices;
  box = PDFRect{std::min(v[0].x, v[2].x), std::min(v[0].y, v[2].y), std::max(v[0].x, v[2].x),
                std::max(v[0].y, v[2].y)};
  return true;
}

void CClipRegion::SetRectTransformed(const int32_t rect[4], const PDFMatrix& m) {
  int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
  Order(r);
  std::copy(r, r + 4, rect_);
  double x[4] = {double(r[0]), double(r[0]), double(r[2]), double(r[2])};
  double y[4] = {double(r[1]), double(r[3]), double(r[3]), double(r[1])};
  for (int i = 0; i < 4; ++i) m.TransformPoint(x[i], y[i]);
  Clear();
  SetCorners(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
  Body& body = Own();
  GpcAddContour(body.arena, body.polygon, corner_);
  // Only rectangles that stay upright after mapping can be written as "re".
  if (body.polygon.count == 1 && IsAxisRect(body.polygon.contours[0]))
    flags_ |= kRegionRects;
  else
    flags_ &= ~kRegionRects;
  flags_ &= ~kRegionWritten;
}

void CClipRegion::BuildFromRects(const int32_t* rects, int32_t count, const PDFMatrix& m,
                                 bool reverse) {
  // The contours are collected first and entered in one step.
  CValueArray<GpcContour> list(count > 0 && count < 4096 ? count : 4096);
  for (int32_t i = 0; i < count; ++i) {
    int32_t r[4] = {rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]};
    Order(r);
    std::copy(r, r + 4, rect_);
    const double l = r[0], t = r[1], rt = r[2], b = r[3];
    const double cx[2][4] = {{l, l, rt, rt}, {rt, rt, l, l}};
    const double cy[2][4] = {{t, b, b, t}, {b, t, t, b}};
    if (r[2] == r[0] || r[3] == r[1]) {
      Clear();
      list.Clear();
    }
    auto* v = static_cast<GpcVertex*>(Own().arena.Alloc(sizeof(GpcVertex) * 4));
    for (int k = 0; k < 4; ++k) {
      double x = cx[reverse][k], y = cy[reverse][k];
      m.TransformPoint(x, y);
      v[k] = GpcVertex{x, y};
    }
    list.PushThrow(GpcContour{4, v});
  }
  Body& body = Own();
  GpcAddContours(body.arena, body.polygon, list.GetData(), list.GetCount());
  // Rotated rectangles are contours, not "re" operators.
  if (AllAxisRects(body.polygon))
    flags_ |= kRegionRects;
  else
    flags_ &= ~kRegionRects;
  flags_ &= ~kRegionWritten;
}

bool CClipRegion::Apply(int32_t operation, const GpcPolygon& subject, const GpcPolygon& clip,
                        bool keepOnEmpty) {
  // A shared body stays as it is for the other regions and holds the
  // inputs meanwhile; the result goes to a body of this region's own.
  // Only a shared body is held apart: holding an own one would make Own()
  // copy it and drop operand_, which may be the clip.
  std::shared_ptr<Body> inputs;
  if (body_ && body_.use_count() > 1) inputs = std::move(body_);
  const bool shared = inputs != nullptr;
  Body& b = Own();
  GpcPolygon out{0, nullptr};
  GpcClipPolygons(b.arena, operation, subject, clip, out);
  const bool empty = out.count == 0;
  if (!empty || !keepOnEmpty) {
    b.polygon = out;
  } else if (shared) {
    GpcAddContours(b.arena, b.polygon, inputs->polygon.contours, inputs->polygon.count);
  }
  // Every operation leaves its inputs in the arena: a page of many clip
  // records would grow it without end, so the region moves to a fresh copy.
  if (b.arena.GetBlocksAllocated() > 4) Rebuild();
  return empty;
}

namespace {

struct Box {
  double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
  void Add(const GpcContour& c) {
    for (int32_t k = 0; k < c.count; ++k) {
      x1 = std::min(x1, c.vertices[k].x);
      y1 = std::min(y1, c.vertices[k].y);
      x2 = std::max(x2, c.vertices[k].x);
      y2 = std::max(y2, c.vertices[k].y);
    }
  }
  // Boxes that only touch still meet: the clipper decides what an edge keeps.
  bool Meets(const Box& o) const { return x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2; }
};

bool Usable(const GpcContour& c) { return c.count > 0 && c.vertices; }

}  // namespace

uint64_t CClipRegion::VertexCount() const noexcept {
  const GpcPolygon& p = GetPolygon();
  uint64_t n = 0;
  for (int32_t i = 0; i < p.count; ++i) n += p.contours[i].count > 0 ? static_cast<uint64_t>(p.contours[i].count) : 0;
  return n;
}

uint64_t CClipRegion::CombineNear(int32_t operation, const GpcPolygon& other) {
  Box reach;
  uint64_t work = 0;
  for (int32_t i = 0; i < other.count; ++i) {
    if (!Usable(other.contours[i])) continue;
    reach.Add(other.contours[i]);
    work += static_cast<uint64_t>(other.contours[i].count);
  }
  // Under the even-odd rule a contour that other cannot reach adds the same
  // to the result as to the region (nothing, for an intersection): the
  // clipper meets only the others.
  const GpcPolygon& mine = GetPolygon();
  CValueArray<GpcContour> near(mine.count < 4096 ? mine.count + 1 : 4096);
  CValueArray<GpcContour> apart(mine.count < 4096 ? mine.count + 1 : 4096);
  for (int32_t i = 0; i < mine.count; ++i) {
    const GpcContour& c = mine.contours[i];
    if (!Usable(c)) continue;
    Box box;
    box.Add(c);
    if (box.Meets(reach)) {
      near.PushThrow(c);
      work += static_cast<uint64_t>(c.count);
    } else if (operation != kGpcIntersection) {
      apart.PushThrow(c);
    }
  }
  // The old body holds the inputs until the new one is made.
  const std::shared_ptr<Body> inputs = body_;
  std::shared_ptr<Body> fresh = NewBody();
  const GpcPolygon nearPolygon{near.GetCount(), near.GetData()};
  GpcPolygon out{0, nullptr};
  if (operation == kGpcDifference)
    GpcClipPolygons(fresh->arena, operation, nearPolygon, other, out);
  else
    GpcClipPolygons(fresh->arena, operation, other, nearPolygon, out);
  fresh->polygon = out;
  GpcAddContours(fresh->arena, fresh->polygon, apart.GetData(), apart.GetCount());
  body_ = std::move(fresh);
  operand_ = GpcPolygon{0, nullptr};
  return work;
}

bool CClipRegion::CutRectsToRect(const GpcPolygon& r) {
  if (r.count != 1 || !IsAxisRect(r.contours[0]) || !(flags_ & kRegionRects) || !AllAxisRects(GetPolygon()))
    return false;
  Box cut;
  cut.Add(r.contours[0]);
  const GpcPolygon& mine = GetPolygon();
  CValueArray<double> kept(mine.count < 1024 ? 8 * mine.count + 8 : 8192);
  for (int32_t i = 0; i < mine.count; ++i) {
    Box box;
    box.Add(mine.contours[i]);
    const double l = std::max(box.x1, cut.x1), t = std::max(box.y1, cut.y1);
    const double rt = std::min(box.x2, cut.x2), b = std::min(box.y2, cut.y2);
    if (!(l < rt && t < b)) continue;
    const double corners[8] = {l, t, l, b, rt, b, rt, t};
    for (int k = 0; k < 8; k += 2) kept.Push2Throw(corners[k], corners[k + 1]);
  }
  CValueArray<GpcContour> list(kept.GetCount() / 8 + 1);
  for (int32_t i = 0; i < kept.GetCount(); i += 8)
    list.PushThrow(GpcContour{4, reinterpret_cast<GpcVertex*>(const_cast<double*>(kept.GetData()) + i)});
  // A body of its own: copies made before keep the uncut rectangles.
  body_.reset();
  operand_ = GpcPolygon{0, nullptr};
  if (list.GetCount() > 0) AddContours(list.GetData(), list.GetCount());
  return true;
}

void CClipRegion::CutContoursToBox(const PDFRect& r) {
  Box cut;
  cut.x1 = r.x1, cut.y1 = r.y1, cut.x2 = r.x2, cut.y2 = r.y2;
  const GpcPolygon& mine = GetPolygon();
  CValueArray<GpcContour> kept(mine.count < 4096 ? mine.count + 1 : 4096);
  CValueArray<GpcContour> crossing(64);
  CValueArray<double> rects(256);
  for (int32_t i = 0; i < mine.count; ++i) {
    const GpcContour& c = mine.contours[i];
    if (!Usable(c)) continue;
    Box box;
    box.Add(c);
    if (box.x1 >= cut.x1 && box.x2 <= cut.x2 && box.y1 >= cut.y1 && box.y2 <= cut.y2) {
      kept.PushThrow(c);
    } else if (!box.Meets(cut)) {
      continue;
    } else if (IsAxisRect(c)) {
      const double l = std::max(box.x1, cut.x1), t = std::max(box.y1, cut.y1);
      const double rt = std::min(box.x2, cut.x2), b = std::min(box.y2, cut.y2);
      if (!(l < rt && t < b)) continue;
      const double corners[8] = {l, t, l, b, rt, b, rt, t};
      for (int k = 0; k < 8; k += 2) rects.Push2Throw(corners[k], corners[k + 1]);
    } else {
      crossing.PushThrow(c);
    }
  }
  for (int32_t i = 0; i < rects.GetCount(); i += 8)
    kept.PushThrow(GpcContour{4, reinterpret_cast<GpcVertex*>(const_cast<double*>(rects.GetData()) + i)});
  // The old body holds the inputs until the new one is made.
  const std::shared_ptr<Body> inputs = body_;
  std::shared_ptr<Body> fresh = NewBody();
  if (crossing.GetCount() > 0) {
    SetCorners(r.x1, r.y1, r.x1, r.y2, r.x2, r.y2, r.x2, r.y1);
    const GpcPolygon box{1, &corner_};
    const GpcPolygon subject{crossing.GetCount(), crossing.GetData()};
    GpcPolygon out{0, nullptr};
    GpcClipPolygons(fresh->arena, kGpcIntersection, subject, box, out);
    fresh->polygon = out;
  }
  GpcAddContours(fresh->arena, fresh->polygon, kept.GetData(), kept.GetCount());
  body_ = std::move(fresh);
  operand_ = GpcPolygon{0, nullptr};
}

uint64_t CClipRegion::CombineRects(const int32_t* rects, int32_t count, int32_t operation,
                                   const PDFMatrix& m, bool reverse) {
  if (count <= 0 || !rects) return 0;
  if (IsEmpty()) {
    BuildFromRects(rects, count, m, reverse);
    return 0;
  }
  CClipRegion list;
  list.BuildFromRects(rects, count, m, reverse);
  uint64_t work = 0;
  if (operation != kGpcIntersection || !CutRectsToRect(list.GetPolygon()))
    work = CombineNear(operation, list.GetPolygon());
  if (IsEmpty()) {
    // Nothing left: a zero rectangle clips everything away.
    const int32_t zero[4] = {0, 0, 0, 0};
    SetRect(zero);
  } else if (AllAxisRects(GetPolygon()) && (flags_ & kRegionRects)) {
    std::copy(list.rect_, list.rect_ + 4, rect_);
  } else {
    flags_ &= ~kRegionRects;
  }
  flags_ &= ~kRegionWritten;
  return work;
}

uint64_t CClipRegion::Combine(const CClipRegion& other, int32_t operation) {
  if (IsEmpty()) {
    other.CopyTo(*this);
    return 0;
  }
  uint64_t work = 0;
  if (operation == kGpcIntersection && CutRectsToRect(other.GetPolygon())) {
    flags_ &= ~kRegionWritten;
  } else {
    work = CombineNear(operation, other.GetPolygon());
    flags_ &= ~(kRegionRects | kRegionWritten);
  }
  if (IsEmpty()) {
    const int32_t zero[4] = {0, 0, 0, 0};
    SetRect(zero);
  }
  return work;
}

void CClipRegion::Intersect(const CClipRegion& other) {
  if (other.IsEmpty()) return;
  if (IsEmpty()) {
    other.CopyTo(*this);
    return;
  }
  if (!CutRectsToRect(other.GetPolygon())) CombineNear(kGpcIntersection, other.GetPolygon());
  if (IsEmpty()) {
    const int32_t zero[4] = {0, 0, 0, 0};
    SetRect(zero);
  } else if (!AllAxisRects(GetPolygon())) {
    flags_ &= ~kRegionRects;
  }
  flags_ &= ~kRegionWritten;
}

bool CClipRegion::Covers(const CClipRegion& part) const {
  if (IsEmpty() || part.IsEmpty()) return false;
  CClipRegion rest;
  part.CopyTo(rest);
  rest.CombineNear(kGpcDifference, GetPolygon());
  return rest.IsEmpty();
}

void CClipRegion::CopyTo(CClipRegion& target) const {
  if (&target == this) return;
  target.body_ = IsEmpty() ? nullptr : body_;
  target.operand_ = GpcPolygon{0, nullptr};
  target.flags_ = flags_ & ~kRegionWritten;
}

void CClipRegion::Offset(double dx, double dy) {
  if (IsEmpty()) return;
  GpcPolygon& polygon = Own().polygon;
  for (int32_t i = 0; i < polygon.count; ++i) {
    GpcContour& c = polygon.contours[i];
    for (int32_t k = 0; k < c.count; ++k) {
      c.vertices[k].x += dx;
      c.vertices[k].y += dy;
    }
  }
  // The stored rectangle saturates rather than wraps.
  auto add = [](int32_t a, double b) {
    const double v = std::trunc(a + b);
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
  };
  rect_[0] = add(rect_[0], dx);
  rect_[2] = add(rect_[2], dx);
  rect_[1] = add(rect_[1], dy);
  rect_[3] = add(rect_[3], dy);
}

void CClipRegion::XorWithScaled(double sx, double sy, double cx, double cy) {
  Body& b = Own();
  operand_ = GpcPolygon{0, nullptr};
  GpcAddContours(b.arena, operand_, b.polygon.contours, b.polygon.count);
  for (int32_t i = 0; i < operand_.count; ++i) {
    GpcContour& c = operand_.contours[i];
    for (int32_t k = 0; k < c.count; ++k)
      c.vertices[k] = GpcVertex{cx + (c.vertices[k].x - cx) * sx, cy + (c.vertices[k].y - cy) * sy};
  }
  Apply(kGpcXor, b.polygon, operand_, false);
}

void CClipRegion::ClipRectToRect(const PDFRect& r) {
  if (IsEmpty()) return;
  const GpcPolygon& polygon = body_->polygon;
  bool inside = true;
  for (int32_t i = 0; i < polygon.count && inside; ++i) {
    const GpcContour& c = polygon.contours[i];
    for (int32_t k = 0; k < c.count && inside; ++k)
      inside = c.vertices[k].x >= r.x1 && c.vertices[k].x <= r.x2 && c.vertices[k].y >= r.y1 &&
               c.vertices[k].y <= r.y2;
  }
  if (inside) return;
  SetCorners(r.x1, r.y1, r.x1, r.y2, r.x2, r.y2, r.x2, r.y1);
  // The box is read where it lies, and a shared body is read by Apply, not
  // copied first: a region of millions of vertices is cut without a copy.
  const GpcPolygon box{1, &corner_};
  // A region of many contours (a clip written again and again) is cut
  // contour by contour: most lie inside.
  const bool many = polygon.count > 1;
  bool cut = CutRectsToRect(box);
  if (!cut && many) {
    CutContoursToBox(r);
    cut = true;
  }
  if (cut) {
    if (IsEmpty()) {
      const int32_t zero[4] = {0, 0, 0, 0};
      SetRect(zero);
    } else if (!AllAxisRects(GetPolygon())) {
      flags_ &= ~kRegionRects;
    }
  } else if (Apply(kGpcIntersection, body_->polygon, box, false)) {
    const int32_t zero[4] = {0, 0, 0, 0};
    SetRect(zero);
  } else if (!AllAxisRects(GetPolygon())) {
    flags_ &= ~kRegionRects;
  }
  flags_ &= ~kRegionWritten;
}

int32_t CClipRegion::Write(CStream& out) {
  if (IsEmpty() || (flags_ & kRegionWritten)) return 0;
  const GpcPolygon& polygon = body_->polygon;
  int32_t written = 0;
  if (flags_ & kRegionRects) {
    for (int32_t i = 0; i < polygon.count; ++i) {
      const GpcContour& c = polygon.contours[i];
      if (c.count != 4) continue;
      const GpcVertex& a = c.vertices[0];
      const GpcVertex& b = c.vertices[2];
      const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
      out.PrintfMem("%.2f %.2f %.2f %.2f re\n", x, y, std::max(a.x, b.x) - x,
                    std::max(a.y, b.y) - y);
      ++written;
    }
  } else {
    // One growth for the whole outline rather than one per block of the
    // stream: a region of flattened curves writes megabytes. Each vertex
    // takes two numbers of at most `digits` digits, a sign and 2 decimals.
    int64_t vertices = 0;
    double largest = 0;
    for (int32_t i = 0; i < polygon.count; ++i) {
      const GpcContour& c = polygon.contours[i];
      vertices += c.count;
      for (int32_t k = 0; k < c.count; ++k)
        largest = std::max({largest, std::fabs(c.vertices[k].x), std::fabs(c.vertices[k].y)});
    }
    if (out.IsMemory()) {
      const int64_t digits = largest < 1 ? 1 : largest < 1e20 ? int64_t(std::log10(largest)) + 1 : 20;
      const int64_t wanted =
          out.GetSize() + vertices * (2 * (digits + 4) + 3) + 3 * int64_t{polygon.count} + 16;
      // At least half the stream again: thousands of clips written into one
      // stream would otherwise copy it whole at each clip.
      const int64_t capacity = out.GetCapacity();
      const int64_t grown = std::min<int64_t>(std::max(wanted, capacity + capacity / 2), UINT32_MAX);
      if (wanted > capacity && wanted <= UINT32_MAX) out.Reserve(static_cast<uint32_t>(grown));
    }
    for (int32_t i = 0; i < polygon.count; ++i) {
      const GpcContour& c = polygon.contours[i];
      if (c.count < 2) continue;
      if (written++ > 0) out.WriteMem("h\n", 2);
      out.PrintfMem("%.2f %.2f m\n", c.vertices[0].x, c.vertices[0].y);
      for (int32_t k = 1; k < c.count; ++k)
        out.PrintfMem("%.2f %.2f l\n", c.vertices[k].x, c.vertices[k].y);
    }
  }
  // A region of degenerate contours has no inside.
  if (written == 0) out.WriteMem("0 0 0 0 re\n", 11);
  flags_ |= kRegionWritten;
  // The polygons follow the even-odd rule: holes of a difference and the
  // pieces of an exclusive-or stay holes only under "W*".
  if (written > 1) return out.WriteMem("W* n\n", 5);
  return out.WriteMem("W n\n", 4);
}

}  // namespace ZADADU
