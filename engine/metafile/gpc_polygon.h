// Polygon sets and the polygon clipper (difference, intersection,
// exclusive-or, union) used by the clip regions and the exported gpc*
// functions. Polygons use the even-odd rule; contours carry no hole flag.
// Every structure, the result included, lives in the caller's CArena.
#pragma once

#include <cstdint>

#include "foundation/arena.h"
#include "foundation/result.h"

namespace ZADADU {

struct GpcVertex {
  double x;
  double y;
};

struct GpcContour {
  int32_t count;
  GpcVertex* vertices;
};

// A count of 0 with a null array is the empty polygon.
struct GpcPolygon {
  int32_t count;
  GpcContour* contours;
};

enum GpcOperation : int32_t {
  kGpcDifference = 0,
  kGpcIntersection = 1,
  kGpcXor = 2,
  kGpcUnion = 3,
};

// Appends a copy of the contour to the polygon: a new contour array one
// entry longer (the old entries' vertices stay shared) and a new vertex
// copy. Throws CDrvException(kOutOfMemory) when the arena cannot grow.
void GpcAddContour(CArena& arena, GpcPolygon& polygon, const GpcContour& contour);
// The same for n contours at once, with one new contour array.
void GpcAddContours(CArena& arena, GpcPolygon& polygon, const GpcContour* list, int32_t n);

// The work a caller lets the polygon clipper (and the flattening of clip
// paths) do on this thread while a GpcBudgetScope of it is open: units are
// spent as the work goes, before it is done, and past the limit the
// refusal is thrown as CDrvException. Without an open scope (the exported
// gpc* functions, the import) the work is not counted.
class GpcBudget {
 public:
  GpcBudget(uint64_t limit, EngineResult refusal) noexcept : limit_(limit), refusal_(refusal) {}
  void SetLimit(uint64_t limit) noexcept { limit_ = limit; }
  // Throws CDrvException(refusal) when the units pass the limit.
  void Spend(uint64_t units);
  uint64_t Spent() const noexcept { return spent_; }

 private:
  uint64_t spent_ = 0;
  uint64_t limit_;
  EngineResult refusal_;
};

// Makes the budget the thread's own for the scope's life (scopes nest).
class GpcBudgetScope {
 public:
  explicit GpcBudgetScope(GpcBudget& budget) noexcept;
  ~GpcBudgetScope();
  GpcBudgetScope(const GpcBudgetScope&) = delete;
  GpcBudgetScope& operator=(const GpcBudgetScope&) = delete;

 private:
  GpcBudget* previous_;
};

// The budget of the innermost open scope on this thread, or null.
GpcBudget* GpcActiveBudget() noexcept;
// Spends from the active budget, if any.
inline void GpcSpend(uint64_t units) {
  if (GpcBudget* b = GpcActiveBudget()) b->Spend(units);
}

// result := subject <operation> clip. The inputs are only read (result may
// be one of them); the result's old storage is not released. Contours with
// a count below 1, no vertices or a coordinate that is not finite count as
// empty. Throws CDrvException(kOutOfMemory), or the active budget's refusal
// (see GpcBudget): 16 units a vertex it takes in, a crossing it finds and
// an output contour it starts, 4 a vertex it puts out, one for every 16
// edges it passes in a scanbeam.
void GpcClipPolygons(CArena& arena, int32_t operation, const GpcPolygon& subject,
                     const GpcPolygon& clip, GpcPolygon& result);

}  // namespace ZADADU
