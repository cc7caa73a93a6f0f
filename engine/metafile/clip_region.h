// CClipRegion: a clip or meta region of the emulated device context, as a
// polygon set in page space on its own arena, written into content as
// "re" rectangles or m/l contours followed by "W n".
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/arena.h"
#include "foundation/pdf_matrix.h"
#include "metafile/gpc_polygon.h"

namespace ZADADU {

class CStream;

enum ClipRegionFlag : uint32_t {
  kRegionRects = 0x1,    // every contour of four vertices is a rectangle
  kRegionWritten = 0x2,  // written since its last change
};

// Limits rect (left, bottom, right, top) to limit.
void ClipRectToRect(double rect[4], const double limit[4]);

// Copies share their contours until one of them changes (copy on write):
// a device context saved many times under a large clip holds it once.
class CClipRegion {
 public:
  CClipRegion() noexcept;
  ~CClipRegion() = default;
  CClipRegion(const CClipRegion&) = delete;
  CClipRegion& operator=(const CClipRegion&) = delete;

  // Everything below may throw CDrvException(kOutOfMemory).
  void Clear() noexcept;
  // n doubles: n / 2 vertices.
  void AddContour(const double* xy, int32_t n);
  // Copies of the n contours, entered at once.
  void AddContours(const GpcContour* list, int32_t n);
  // The region becomes the rectangle (left, top, right, bottom). One
  // without width or height is a zero-area contour, which clips everything.
  void SetRect(const int32_t rect[4]);
  // The same for an upright box in page space (x1 <= x2, y1 <= y2).
  void SetBox(const PDFRect& box);
  // The box when the region is one upright rectangle; false otherwise.
  bool GetBox(PDFRect& box) const noexcept;
  void SetRectTransformed(const int32_t rect[4], const PDFMatrix& m);
  void BuildFromRects(const int32_t* rects, int32_t count, const PDFMatrix& m, bool reverse);
  // The region combined with the rectangles. Difference takes the
  // rectangles away from the region; an empty intersection clips all.
  // Returns the vertices handed to the polygon clipper: a region of upright
  // rectangles cut by one is cut rectangle by rectangle, and contours that
  // the rectangles cannot reach are kept as they are (or, for an
  // intersection, dropped) without it.
  uint64_t CombineRects(const int32_t* rects, int32_t count, int32_t operation, const PDFMatrix& m,
                        bool reverse);
  // this := this <operation> other; an empty region becomes a copy of other
  // (for a difference it stays empty: nothing minus anything is nothing).
  // Returns the vertices handed to the polygon clipper, which meets only
  // the contours other can reach; a region of upright rectangles cut by one
  // stays rectangles.
  uint64_t Combine(const CClipRegion& other, int32_t operation);
  // Without contours a copy of other; an empty intersection clips all.
  void Intersect(const CClipRegion& other);
  // Whether part lies wholly inside this region (part less this region is
  // nothing); false when either is empty. Only this region's contours near
  // part meet the polygon clipper.
  bool Covers(const CClipRegion& part) const;
  // The contours (shared until either region changes) and the flags
  // without the written bit.
  void CopyTo(CClipRegion& target) const;
  void Offset(double dx, double dy);
  // this := this xor (this scaled by sx, sy about cx, cy).
  void XorWithScaled(double sx, double sy, double cx = 0, double cy = 0);
  // Cut to r (x1 <= x2, y1 <= y2) when it reaches outside; nothing left
  // clips everything. A region of upright rectangles is cut rectangle by
  // rectangle, without the polygon clipper.
  void ClipRectToRect(const PDFRect& r);
  // "W n" after the region; 0 without writing when empty or written.
  int32_t Write(CStream& out);

  bool IsEmpty() const noexcept { return !body_ || body_->polygon.count == 0; }
  // Whether both regions hold the same contours, shared (copies that
  // neither changed since).
  bool SharesContours(const CClipRegion& other) const noexcept { return body_ && body_ == other.body_; }
  uint64_t VertexCount() const noexcept;
  uint32_t GetFlags() const noexcept { return flags_; }
  void SetWritten(bool on) noexcept { flags_ = on ? flags_ | kRegionWritten : flags_ & ~kRegionWritten; }
  const GpcPolygon& GetPolygon() const noexcept { return body_ ? body_->polygon : kEmpty; }
  const int32_t* GetRect() const noexcept { return rect_; }

 private:
  void SetCorners(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                  double y4);
  // polygon := result of the clipper, or unchanged when the result is empty
  // and keepOnEmpty is set. Returns whether the result was empty.
  bool Apply(int32_t operation, const GpcPolygon& subject, const GpcPolygon& clip,
             bool keepOnEmpty);
  // this := this <operation> other, the contours whose boxes miss other's
  // box set apart from the clipper: an intersection drops them, the other
  // operations keep them as they are. Returns the vertices the clipper met.
  uint64_t CombineNear(int32_t operation, const GpcPolygon& other);
  // The rectangles of a region of upright rectangles cut to the upright
  // rectangle r, without the clipper; false when either is not upright.
  bool CutRectsToRect(const GpcPolygon& r);
  // The contours cut to the box one by one (a region of even-odd contours
  // cut to a box is its contours cut to it): those inside stay, those
  // beyond go, upright rectangles are cut where they lie, and only the
  // other contours that cross the box meet the clipper.
  void CutContoursToBox(const PDFRect& r);

  // The contours and the arena they live in.
  struct Body {
    CArena arena;
    GpcPolygon polygon{0, nullptr};
  };
  static constexpr GpcPolygon kEmpty{0, nullptr};
  // A new empty body; throws CDrvException(kOutOfMemory).
  static std::shared_ptr<Body> NewBody();
  // The body, made or unshared first: call before any change.
  Body& Own();
  // A fresh body holding a compact copy of the contours.
  void Rebuild();

  uint32_t flags_ = 0;
  std::shared_ptr<Body> body_;
  int32_t rect_[4] = {};
  GpcPolygon operand_{0, nullptr};
  GpcVertex corners_[4] = {};
  GpcContour corner_{4, corners_};
};

}  // namespace ZADADU
