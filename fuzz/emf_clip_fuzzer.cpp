// The metafile's polygon clipper on polygons read from the input: small
// integer coordinates, so that shared vertices, collinear and horizontal
// edges and touching contours come up often.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/arena.h"
#include "metafile/gpc_polygon.h"

namespace {

// Byte 0 of each contour: its vertex count (low 4 bits); then a pair of
// bytes per vertex.
void ReadPolygon(ZADADU::CArena& arena, const uint8_t*& p, const uint8_t* end, int contours,
                 ZADADU::GpcPolygon& out) {
  using ZADADU::GpcVertex;
  out = {0, nullptr};
  for (int c = 0; c < contours && p < end; ++c) {
    const int n = *p++ & 15;
    std::vector<GpcVertex> v;
    for (int i = 0; i < n && end - p >= 2; ++i, p += 2)
      v.push_back({static_cast<double>(p[0] % 32), static_cast<double>(p[1] % 32)});
    ZADADU::GpcAddContour(arena, out, {static_cast<int32_t>(v.size()), v.data()});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ZADADU;
  if (size < 2) return 0;
  const uint8_t* p = data + 2;
  const uint8_t* end = data + size;
  try {
    CArena arena;
    GpcPolygon subject, clip;
    ReadPolygon(arena, p, end, 1 + data[0] % 4, subject);
    ReadPolygon(arena, p, end, 1 + data[1] % 4, clip);
    for (int32_t op = 0; op < 4; ++op) {
      GpcPolygon result;
      GpcClipPolygons(arena, op, subject, clip, result);
      GpcClipPolygons(arena, op, result, subject, result);
    }
  } catch (const CDrvException&) {
  }
  return 0;
}
