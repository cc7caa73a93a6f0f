// Polygon sets and the polygon clipper (difference, intersection,
// exclusive-or, union) used by the clip regions and the exported gpc*
// functions. Polygons use the even-odd rule; contours carry no hole flag.
// Every structure, the result included, lives in the caller's CArena.
#pragma once

#include <cstdint>

#include "foundation/arena.h"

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

// result := subject <operation> clip. The inputs are only read (result may
// be one of them); the result's old storage is not released. Contours with
// a count below 1, no vertices or a coordinate that is not finite count as
// empty. Throws CDrvException(kOutOfMemory).
void GpcClipPolygons(CArena& arena, int32_t operation, const GpcPolygon& subject,
                     const GpcPolygon& clip, GpcPolygon& result);

}  // namespace ZADADU
