// The exported polygon clipper: a context is an arena that holds every
// polygon built or computed through it.
#include <cstddef>
#include <new>

#include "foundation/alloc.h"
#include "foundation/arena.h"
#include "kestrova.h"
#include "metafile/gpc_polygon.h"

using namespace ZADADU;

// The exported structs are reinterpreted in place as the internal ones, never converted, so a size
// or array pointer offset that drifts apart must stop the build.
static_assert(sizeof(TGpcVertex) == sizeof(GpcVertex) && sizeof(TGpcContour) == sizeof(GpcContour) &&
              sizeof(TGpcPolygon) == sizeof(GpcPolygon));
static_assert(offsetof(TGpcContour, vertices) == offsetof(GpcContour, vertices) &&
              offsetof(TGpcPolygon, contours) == offsetof(GpcPolygon, contours));

namespace {

constexpr EngineResult kNullPointer = MakeError(kErrArgument, 232);
constexpr EngineResult kInvalidValue = MakeError(kErrArgument, 115);
constexpr EngineResult kUndefinedEnum = MakeError(kErrArgument, 234);

// The handle is the arena's own address, so only a pointer from gpcNewGPC that has not been
// deleted may come in.
CArena* ArenaOf(PGPC gpc) { return reinterpret_cast<CArena*>(gpc); }

EngineResult CheckContour(const TGpcContour& c) {
  if (c.count < 0) return kInvalidValue;
  if (c.count > 0 && !c.vertices) return kNullPointer;
  return 0;
}

// Stops at the first bad contour. A count of 0 passes even with a null array, so an empty polygon
// is valid input; coordinates are not looked at.
EngineResult CheckPolygon(const TGpcPolygon* p) {
  if (!p) return kNullPointer;
  if (p->count < 0) return kInvalidValue;
  if (p->count > 0 && !p->contours) return kNullPointer;
  for (int32_t i = 0; i < p->count; ++i)
    if (const EngineResult r = CheckContour(p->contours[i]); r < 0) return r;
  return 0;
}

// Engine codes pass through; anything else counts as memory running out.
template <class Op>
int32_t Guarded(Op&& op) {
  // No exception may cross the C boundary, so each one becomes a return code here.
  try {
    op();
    return 0;
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace

extern "C" {

ZIZI_API PGPC gpcNewGPC(void) {
  if (!MemMayAllocate()) return nullptr;
  return reinterpret_cast<PGPC>(new (std::nothrow) CArena());
}

ZIZI_API int32_t gpcAddVertex(PGPC gpc, TGpcPolygon* polygon, const TGpcContour* contour) {
  if (!gpc || !contour) return kNullPointer;
  // The polygon's existing contours are checked too, not just the new one.
  if (const EngineResult r = CheckPolygon(polygon); r < 0) return r;
  if (const EngineResult r = CheckContour(*contour); r < 0) return r;
  return Guarded([&] {
    GpcAddContour(*ArenaOf(gpc), *reinterpret_cast<GpcPolygon*>(polygon),
                  *reinterpret_cast<const GpcContour*>(contour));
  });
}

ZIZI_API int32_t gpcClipPoly(PGPC gpc, int32_t operation, const TGpcPolygon* subject,
                             const TGpcPolygon* clip, TGpcPolygon* result) {
  // Only the result pointer is checked; its old count and contours are not validated.
  if (!gpc || !result) return kNullPointer;
  // Relies on the operations running without gaps from 0 to 3: -1 and 4 are both refused.
  if (operation < kGpcDifference || operation > kGpcUnion) return kUndefinedEnum;
  if (const EngineResult r = CheckPolygon(subject); r < 0) return r;
  if (const EngineResult r = CheckPolygon(clip); r < 0) return r;
  return Guarded([&] {
    GpcClipPolygons(*ArenaOf(gpc), operation, *reinterpret_cast<const GpcPolygon*>(subject),
                    *reinterpret_cast<const GpcPolygon*>(clip),
                    *reinterpret_cast<GpcPolygon*>(result));
  });
}

// Polygons built through the context keep their contours in this arena, so they must not be used
// afterwards. A null context also returns 0.
ZIZI_API int32_t gpcReset(PGPC gpc) {
  if (gpc) ArenaOf(gpc)->Reset();
  return 0;
}

// Ends the life of those polygons as well; null does nothing.
ZIZI_API void gpcDeleteGPC(PGPC gpc) { delete ArenaOf(gpc); }

}  // extern "C"
